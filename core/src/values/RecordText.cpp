// The text of rationals, pairs, ranges, versions and version ranges.

#include <NCheck.h>
#include "format/FormatDst.h"
#include "text/Literal.h"

#include <NValueText.h>

#include <type_traits>

using NFormatting::StrFormatDst;

namespace
{

// One body serves both the signed and the unsigned rational. The format text is not a pattern
// here: it is written as it stands between the two numbers.
template <typename TChar, typename TRational>
NResult RationalToString(const TRational *pValue, const TChar *szFormat, TChar *szValue, NInt valueSize) noexcept
{
	N_CHECK_NULL(pValue);
	// The numerator's type decides the placeholders for both numbers, so the denominator must have
	// the same signedness.
	constexpr bool isSigned = std::is_signed_v<decltype(pValue->Numerator)>;
	const bool noSeparator = !szFormat || !*szFormat;
	// A whole number drops its denominator only under the default format: 3 over 1 gives 3, but
	// with a colon as the format it gives 3:1.
	if (noSeparator && pValue->Denominator == 1)
		return StrFormatDst(szValue, valueSize, isSigned ? N_LITERAL(TChar, "{I}") : N_LITERAL(TChar, "{UI}"),
			pValue->Numerator);
	// The caller's separator is passed as an argument and not joined into the pattern, so braces
	// in it are not read as placeholders.
	return StrFormatDst(szValue, valueSize, isSigned ? N_LITERAL(TChar, "{I}{S}{I}") : N_LITERAL(TChar, "{UI}{S}{UI}"),
		pValue->Numerator, noSeparator ? N_LITERAL(TChar, "/") : szFormat, pValue->Denominator);
}

template <typename TChar>
NResult PairToString(const NInt32Pair *pValue, TChar *szValue, NInt valueSize) noexcept
{
	N_CHECK_NULL(pValue);
	return StrFormatDst(szValue, valueSize, N_LITERAL(TChar, "{I}, {I}"), pValue->First, pValue->Second);
}

// The dash is a plain separator and negative ends keep their own sign, so -5 to -2 is written
// -5--2.
template <typename TChar>
NResult RangeToString(const NInt32Range *pValue, TChar *szValue, NInt valueSize) noexcept
{
	N_CHECK_NULL(pValue);
	return StrFormatDst(szValue, valueSize, N_LITERAL(TChar, "{I}-{I}"), pValue->From, pValue->To);
}

// A version packs the major number in the high byte and the minor in the low byte, so 0x020A has
// major 2 and minor 10.
NInt MajorOf(NVersion version) noexcept { return version >> 8; }
NInt MinorOf(NVersion version) noexcept { return version & 0xFF; }

// Both numbers are written in decimal without padding: 0x020A becomes 2.10, which is a later
// version than 2.9.
template <typename TChar>
NResult VersionToString(NVersion value, TChar *szValue, NInt valueSize) noexcept
{
	return StrFormatDst(szValue, valueSize, N_LITERAL(TChar, "{I}.{I}"), MajorOf(value), MinorOf(value));
}

template <typename TChar>
NResult VersionRangeToString(NVersionRange value, TChar *szValue, NInt valueSize) noexcept
{
	// A range of a single version is written as that version alone, so 2.1 to 2.1 gives 2.1 and
	// not 2.1-2.1.
	if (value.Lowest == value.Highest) return VersionToString(value.Lowest, szValue, valueSize);
	// The lowest version is written first, whatever order the fields have in the structure:
	// 1.0-2.5.
	return StrFormatDst(szValue, valueSize, N_LITERAL(TChar, "{I}.{I}-{I}.{I}"), MajorOf(value.Lowest),
		MinorOf(value.Lowest), MajorOf(value.Highest), MinorOf(value.Highest));
}

} // namespace

NResult NURationalToStringA(const NURational *pValue, const NAChar *szFormat, NAChar *szValue, NInt valueSize) noexcept
{
	return RationalToString(pValue, szFormat, szValue, valueSize);
}

NResult NURationalToStringW(const NURational *pValue, const NWChar *szFormat, NWChar *szValue, NInt valueSize) noexcept
{
	return RationalToString(pValue, szFormat, szValue, valueSize);
}

NResult NRationalToStringA(const NRational *pValue, const NAChar *szFormat, NAChar *szValue, NInt valueSize) noexcept
{
	return RationalToString(pValue, szFormat, szValue, valueSize);
}

NResult NRationalToStringW(const NRational *pValue, const NWChar *szFormat, NWChar *szValue, NInt valueSize) noexcept
{
	return RationalToString(pValue, szFormat, szValue, valueSize);
}

// The format argument is accepted but has no effect, here and in the range and version functions
// below.
NResult NInt32PairToStringA(const NInt32Pair *pValue, const NAChar *, NAChar *szValue, NInt valueSize) noexcept
{
	return PairToString(pValue, szValue, valueSize);
}

NResult NInt32PairToStringW(const NInt32Pair *pValue, const NWChar *, NWChar *szValue, NInt valueSize) noexcept
{
	return PairToString(pValue, szValue, valueSize);
}

NResult NInt32RangeToStringA(const NInt32Range *pValue, const NAChar *, NAChar *szValue, NInt valueSize) noexcept
{
	return RangeToString(pValue, szValue, valueSize);
}

NResult NInt32RangeToStringW(const NInt32Range *pValue, const NWChar *, NWChar *szValue, NInt valueSize) noexcept
{
	return RangeToString(pValue, szValue, valueSize);
}

NResult NVersionToStringA(NVersion value, const NAChar *, NAChar *szValue, NInt valueSize) noexcept
{
	return VersionToString(value, szValue, valueSize);
}

NResult NVersionToStringW(NVersion value, const NWChar *, NWChar *szValue, NInt valueSize) noexcept
{
	return VersionToString(value, szValue, valueSize);
}

NResult NVersionRangeToStringA(NVersionRange value, const NAChar *, NAChar *szValue, NInt valueSize) noexcept
{
	return VersionRangeToString(value, szValue, valueSize);
}

NResult NVersionRangeToStringW(NVersionRange value, const NWChar *, NWChar *szValue, NInt valueSize) noexcept
{
	return VersionRangeToString(value, szValue, valueSize);
}
