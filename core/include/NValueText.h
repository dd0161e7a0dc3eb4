#ifndef N_VALUE_TEXT_H_INCLUDED
#define N_VALUE_TEXT_H_INCLUDED

/* The text of the value records, as narrow (A) and wide (W) twins.  The
   writers return the length of the text without terminator; a NULL szValue
   measures; the text is always terminated within valueSize characters. */

#include <NValueTypes.h>

N_BEGIN_C

/* szFormat: one letter, N (32 digits), D (8-4-4-4-12 with dashes; NULL or
   empty), B (D in braces) or P (D in parentheses); a lower-case letter gives
   lower-case digits. */
N_API NResult NGuidToStringA(const NGuid *pValue, const NAChar *szFormat, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NGuidToStringW(const NGuid *pValue, const NWChar *szFormat, NWChar *szValue, NInt valueSize) N_NOEXCEPT;
/* Any of the four layouts, digits of either case, white space around.
   szFormat is not used. */
N_API NResult NGuidParseA(const NAChar *szValue, const NAChar *szFormat, NGuid *pValue) N_NOEXCEPT;
N_API NResult NGuidParseW(const NWChar *szValue, const NWChar *szFormat, NGuid *pValue) N_NOEXCEPT;
N_API NResult NGuidTryParseA(const NAChar *szValue, const NAChar *szFormat, NGuid *pValue, NBool *pResult) N_NOEXCEPT;
N_API NResult NGuidTryParseW(const NWChar *szValue, const NWChar *szFormat, NGuid *pValue, NBool *pResult) N_NOEXCEPT;

/* szFormat is the separator; NULL or empty gives "/", and the numerator
   alone when the denominator is 1. */
N_API NResult NURationalToStringA(const NURational *pValue, const NAChar *szFormat, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NURationalToStringW(const NURational *pValue, const NWChar *szFormat, NWChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NRationalToStringA(const NRational *pValue, const NAChar *szFormat, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NRationalToStringW(const NRational *pValue, const NWChar *szFormat, NWChar *szValue, NInt valueSize) N_NOEXCEPT;

/* "first, second" and "from-to"; szFormat is not used. */
N_API NResult NInt32PairToStringA(const NInt32Pair *pValue, const NAChar *szFormat, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NInt32PairToStringW(const NInt32Pair *pValue, const NWChar *szFormat, NWChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NInt32RangeToStringA(const NInt32Range *pValue, const NAChar *szFormat, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NInt32RangeToStringW(const NInt32Range *pValue, const NWChar *szFormat, NWChar *szValue, NInt valueSize) N_NOEXCEPT;

/* "major.minor", and "lowest-highest" for a range of two versions;
   szFormat is not used. */
N_API NResult NVersionToStringA(NVersion value, const NAChar *szFormat, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NVersionToStringW(NVersion value, const NWChar *szFormat, NWChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NVersionRangeToStringA(NVersionRange value, const NAChar *szFormat, NAChar *szValue, NInt valueSize) N_NOEXCEPT;
N_API NResult NVersionRangeToStringW(NVersionRange value, const NWChar *szFormat, NWChar *szValue, NInt valueSize) N_NOEXCEPT;

N_END_C

#endif
