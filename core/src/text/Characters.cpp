// Character classes and digits: ASCII only, the same for both widths.

#include <NCharacters.h>

#include "text/AsciiChars.h"

using namespace NText;

// Classifies single characters and converts between digit characters and their values. Each digit
// test asks AsciiDigitValue for the digit's value in base 10, 16, 8 or 2 and accepts the character
// when the answer is not negative, so the tests and the value getters cannot disagree. The ToChar
// functions go the other way through AsciiDigitChar. The functions hold no state and need no order
// of calls.
NBool NCharIsWhiteSpaceA(NAChar value) noexcept { return IsAsciiWhiteSpace(UnitOf(value)); }
NBool NCharIsWhiteSpaceW(NWChar value) noexcept { return IsAsciiWhiteSpace(UnitOf(value)); }
// Where plain char is signed, a byte such as 0xC3 would compare as a negative number and pass this
// test, so the comparison must be made on the unit and not on the raw value.
NBool NCharIsAsciiA(NAChar value) noexcept { return UnitOf(value) < 0x80; }
NBool NCharIsAsciiW(NWChar value) noexcept { return UnitOf(value) < 0x80; }
NBool NCharIsDigitA(NAChar value) noexcept { return AsciiDigitValue(UnitOf(value), 10) >= 0; }
NBool NCharIsDigitW(NWChar value) noexcept { return AsciiDigitValue(UnitOf(value), 10) >= 0; }
NBool NCharIsHexDigitA(NAChar value) noexcept { return AsciiDigitValue(UnitOf(value), 16) >= 0; }
NBool NCharIsHexDigitW(NWChar value) noexcept { return AsciiDigitValue(UnitOf(value), 16) >= 0; }
NBool NCharIsOctDigitA(NAChar value) noexcept { return AsciiDigitValue(UnitOf(value), 8) >= 0; }
NBool NCharIsOctDigitW(NWChar value) noexcept { return AsciiDigitValue(UnitOf(value), 8) >= 0; }
NBool NCharIsBinDigitA(NAChar value) noexcept { return AsciiDigitValue(UnitOf(value), 2) >= 0; }
NBool NCharIsBinDigitW(NWChar value) noexcept { return AsciiDigitValue(UnitOf(value), 2) >= 0; }

// The result is negative for a character that is no digit of the base, so check the sign before
// accumulating a number from it.
NInt NCharGetDecDigitValueA(NAChar value) noexcept { return AsciiDigitValue(UnitOf(value), 10); }
NInt NCharGetDecDigitValueW(NWChar value) noexcept { return AsciiDigitValue(UnitOf(value), 10); }
NInt NCharGetHexDigitValueA(NAChar value) noexcept { return AsciiDigitValue(UnitOf(value), 16); }
NInt NCharGetHexDigitValueW(NWChar value) noexcept { return AsciiDigitValue(UnitOf(value), 16); }
NInt NCharGetOctDigitValueA(NAChar value) noexcept { return AsciiDigitValue(UnitOf(value), 8); }
NInt NCharGetOctDigitValueW(NWChar value) noexcept { return AsciiDigitValue(UnitOf(value), 8); }
NInt NCharGetBinDigitValueA(NAChar value) noexcept { return AsciiDigitValue(UnitOf(value), 2); }
NInt NCharGetBinDigitValueW(NWChar value) noexcept { return AsciiDigitValue(UnitOf(value), 2); }

NAChar NDecDigitToCharA(NInt value) noexcept { return AsciiDigitChar<NAChar>(value, 10); }
NWChar NDecDigitToCharW(NInt value) noexcept { return AsciiDigitChar<NWChar>(value, 10); }
// Only the hexadecimal forms take a letter case: the values 10 to 15 are letters, while the digits
// of bases 10, 8 and 2 have none.
NAChar NHexDigitToCharA(NInt value, NBool bLowerCase) noexcept { return AsciiDigitChar<NAChar>(value, 16, bLowerCase); }
NWChar NHexDigitToCharW(NInt value, NBool bLowerCase) noexcept { return AsciiDigitChar<NWChar>(value, 16, bLowerCase); }
NAChar NOctDigitToCharA(NInt value) noexcept { return AsciiDigitChar<NAChar>(value, 8); }
NWChar NOctDigitToCharW(NInt value) noexcept { return AsciiDigitChar<NWChar>(value, 8); }
NAChar NBinDigitToCharA(NInt value) noexcept { return AsciiDigitChar<NAChar>(value, 2); }
NWChar NBinDigitToCharW(NInt value) noexcept { return AsciiDigitChar<NWChar>(value, 2); }
