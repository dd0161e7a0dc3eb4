// Character classes and digits: ASCII only, the same for both widths.

#include <NCharacters.h>

namespace
{

// A narrow character counts as its low 8 bits, a wide one as its 16 bits.
constexpr unsigned UnitOf(NAChar c) noexcept { return static_cast<unsigned char>(c); }
constexpr unsigned UnitOf(NWChar c) noexcept { return c; }

constexpr bool IsWhiteSpace(unsigned u) noexcept { return u == '\t' || u == '\n' || u == '\r' || u == ' '; }

constexpr NInt DigitValue(unsigned u, unsigned radix) noexcept
{
	NInt value = -1;
	if (u >= '0' && u <= '9')
		value = static_cast<NInt>(u - '0');
	else if (u >= 'A' && u <= 'F')
		value = static_cast<NInt>(u - 'A' + 10);
	else if (u >= 'a' && u <= 'f')
		value = static_cast<NInt>(u - 'a' + 10);
	return value >= 0 && static_cast<unsigned>(value) < radix ? value : -1;
}

template <typename TChar>
constexpr TChar DigitChar(NInt value, unsigned radix, bool lowerCase = false) noexcept
{
	const unsigned digit = static_cast<unsigned>(value);
	if (digit >= radix)
		return 0;
	return static_cast<TChar>(digit < 10 ? '0' + digit : (lowerCase ? 'a' : 'A') + digit - 10);
}

} // namespace

NBool NCharIsWhiteSpaceA(NAChar value) noexcept { return IsWhiteSpace(UnitOf(value)); }
NBool NCharIsWhiteSpaceW(NWChar value) noexcept { return IsWhiteSpace(UnitOf(value)); }
NBool NCharIsAsciiA(NAChar value) noexcept { return UnitOf(value) < 0x80; }
NBool NCharIsAsciiW(NWChar value) noexcept { return UnitOf(value) < 0x80; }
NBool NCharIsDigitA(NAChar value) noexcept { return DigitValue(UnitOf(value), 10) >= 0; }
NBool NCharIsDigitW(NWChar value) noexcept { return DigitValue(UnitOf(value), 10) >= 0; }
NBool NCharIsHexDigitA(NAChar value) noexcept { return DigitValue(UnitOf(value), 16) >= 0; }
NBool NCharIsHexDigitW(NWChar value) noexcept { return DigitValue(UnitOf(value), 16) >= 0; }
NBool NCharIsOctDigitA(NAChar value) noexcept { return DigitValue(UnitOf(value), 8) >= 0; }
NBool NCharIsOctDigitW(NWChar value) noexcept { return DigitValue(UnitOf(value), 8) >= 0; }
NBool NCharIsBinDigitA(NAChar value) noexcept { return DigitValue(UnitOf(value), 2) >= 0; }
NBool NCharIsBinDigitW(NWChar value) noexcept { return DigitValue(UnitOf(value), 2) >= 0; }

NInt NCharGetDecDigitValueA(NAChar value) noexcept { return DigitValue(UnitOf(value), 10); }
NInt NCharGetDecDigitValueW(NWChar value) noexcept { return DigitValue(UnitOf(value), 10); }
NInt NCharGetHexDigitValueA(NAChar value) noexcept { return DigitValue(UnitOf(value), 16); }
NInt NCharGetHexDigitValueW(NWChar value) noexcept { return DigitValue(UnitOf(value), 16); }
NInt NCharGetOctDigitValueA(NAChar value) noexcept { return DigitValue(UnitOf(value), 8); }
NInt NCharGetOctDigitValueW(NWChar value) noexcept { return DigitValue(UnitOf(value), 8); }
NInt NCharGetBinDigitValueA(NAChar value) noexcept { return DigitValue(UnitOf(value), 2); }
NInt NCharGetBinDigitValueW(NWChar value) noexcept { return DigitValue(UnitOf(value), 2); }

NAChar NDecDigitToCharA(NInt value) noexcept { return DigitChar<NAChar>(value, 10); }
NWChar NDecDigitToCharW(NInt value) noexcept { return DigitChar<NWChar>(value, 10); }
NAChar NHexDigitToCharA(NInt value, NBool bLowerCase) noexcept { return DigitChar<NAChar>(value, 16, bLowerCase); }
NWChar NHexDigitToCharW(NInt value, NBool bLowerCase) noexcept { return DigitChar<NWChar>(value, 16, bLowerCase); }
NAChar NOctDigitToCharA(NInt value) noexcept { return DigitChar<NAChar>(value, 8); }
NWChar NOctDigitToCharW(NInt value) noexcept { return DigitChar<NWChar>(value, 8); }
NAChar NBinDigitToCharA(NInt value) noexcept { return DigitChar<NAChar>(value, 2); }
NWChar NBinDigitToCharW(NInt value) noexcept { return DigitChar<NWChar>(value, 2); }
