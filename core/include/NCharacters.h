#ifndef N_CHARACTERS_H_INCLUDED
#define N_CHARACTERS_H_INCLUDED

/* Character classes, case mapping, digits and boolean text, as narrow (A) and
   wide (W) twins.  White space, digits and hexadecimal digits are ASCII only;
   narrow case mapping is ASCII, wide case mapping follows Unicode. */

#include <NTypes.h>

N_BEGIN_C

N_API NBool NCharIsWhiteSpaceA(NAChar value) N_NOEXCEPT;
N_API NBool NCharIsWhiteSpaceW(NWChar value) N_NOEXCEPT;
N_API NBool NCharIsAsciiA(NAChar value) N_NOEXCEPT;
N_API NBool NCharIsAsciiW(NWChar value) N_NOEXCEPT;
N_API NBool NCharIsDigitA(NAChar value) N_NOEXCEPT;
N_API NBool NCharIsDigitW(NWChar value) N_NOEXCEPT;
N_API NBool NCharIsHexDigitA(NAChar value) N_NOEXCEPT;
N_API NBool NCharIsHexDigitW(NWChar value) N_NOEXCEPT;
N_API NBool NCharIsOctDigitA(NAChar value) N_NOEXCEPT;
N_API NBool NCharIsOctDigitW(NWChar value) N_NOEXCEPT;
N_API NBool NCharIsBinDigitA(NAChar value) N_NOEXCEPT;
N_API NBool NCharIsBinDigitW(NWChar value) N_NOEXCEPT;
N_API NBool NCharIsLowerA(NAChar value) N_NOEXCEPT;
N_API NBool NCharIsLowerW(NWChar value) N_NOEXCEPT;
N_API NBool NCharIsUpperA(NAChar value) N_NOEXCEPT;
N_API NBool NCharIsUpperW(NWChar value) N_NOEXCEPT;

N_API NAChar NCharToUpperA(NAChar value) N_NOEXCEPT;
N_API NWChar NCharToUpperW(NWChar value) N_NOEXCEPT;
N_API NAChar NCharToLowerA(NAChar value) N_NOEXCEPT;
N_API NWChar NCharToLowerW(NWChar value) N_NOEXCEPT;

/* The digit's value, or -1 for any other character. */
N_API NInt NCharGetDecDigitValueA(NAChar value) N_NOEXCEPT;
N_API NInt NCharGetDecDigitValueW(NWChar value) N_NOEXCEPT;
N_API NInt NCharGetHexDigitValueA(NAChar value) N_NOEXCEPT;
N_API NInt NCharGetHexDigitValueW(NWChar value) N_NOEXCEPT;
N_API NInt NCharGetOctDigitValueA(NAChar value) N_NOEXCEPT;
N_API NInt NCharGetOctDigitValueW(NWChar value) N_NOEXCEPT;
N_API NInt NCharGetBinDigitValueA(NAChar value) N_NOEXCEPT;
N_API NInt NCharGetBinDigitValueW(NWChar value) N_NOEXCEPT;

/* The digit's character, or 0 for a digit out of range (negative included). */
N_API NAChar NDecDigitToCharA(NInt value) N_NOEXCEPT;
N_API NWChar NDecDigitToCharW(NInt value) N_NOEXCEPT;
N_API NAChar NHexDigitToCharA(NInt value, NBool bLowerCase) N_NOEXCEPT;
N_API NWChar NHexDigitToCharW(NInt value, NBool bLowerCase) N_NOEXCEPT;
N_API NAChar NOctDigitToCharA(NInt value) N_NOEXCEPT;
N_API NWChar NOctDigitToCharW(NInt value) N_NOEXCEPT;
N_API NAChar NBinDigitToCharA(NInt value) N_NOEXCEPT;
N_API NWChar NBinDigitToCharW(NInt value) N_NOEXCEPT;

/* "True" / "False", or with szFormat "TrueText/FalseText" (the false text is
   everything after the first slash). */
N_API NResult NBooleanToStringDstA(NBool value, const NAChar *szFormat, NAChar *arValue, NInt valueLength,
	NBool bTerminate) N_NOEXCEPT;
N_API NResult NBooleanToStringDstW(NBool value, const NWChar *szFormat, NWChar *arValue, NInt valueLength,
	NBool bTerminate) N_NOEXCEPT;
N_API NResult NBooleanToStringA(NBool value, const NAChar *szFormat, NBool bTerminate, NAChar **parValue) N_NOEXCEPT;
N_API NResult NBooleanToStringW(NBool value, const NWChar *szFormat, NBool bTerminate, NWChar **parValue) N_NOEXCEPT;

/* Text to boolean: the true or false text of szFormat (NULL: "True" and
   "False"), ignoring case and the white space around the value.  Parse
   records a text that is neither; TryParse gives *pResult false for it and
   leaves *pValue as it was. */
N_API NResult NBooleanParseA(const NAChar *arValue, NInt valueLength, const NAChar *szFormat, NBool *pValue) N_NOEXCEPT;
N_API NResult NBooleanParseW(const NWChar *arValue, NInt valueLength, const NWChar *szFormat, NBool *pValue) N_NOEXCEPT;
N_API NResult NBooleanTryParseA(const NAChar *arValue, NInt valueLength, const NAChar *szFormat, NBool *pValue,
	NBool *pResult) N_NOEXCEPT;
N_API NResult NBooleanTryParseW(const NWChar *arValue, NInt valueLength, const NWChar *szFormat, NBool *pValue,
	NBool *pResult) N_NOEXCEPT;

N_END_C

#endif
