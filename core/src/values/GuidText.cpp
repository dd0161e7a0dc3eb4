// NGuid to text in its four layouts.

#include <NCheck.h>
#include "format/FormatDst.h"
#include "text/Literal.h"
#include "text/Utf.h"
#include "values/GuidLayout.h"
#include "values/ValueMessages.h"

#include <NValueText.h>

using namespace NValues;

namespace
{

// Six strings around the groups: opening bracket, four separators, closing bracket.
#define N_GUID_FORMAT(x) \
	"{S}{UI:" x "8}{S}{US:" x "4}{S}{US:" x "4}{S}{BT:" x "2}{BT:" x "2}{S}" \
	"{BT:" x "2}{BT:" x "2}{BT:" x "2}{BT:" x "2}{BT:" x "2}{BT:" x "2}{S}"

// Returns just the length, without the terminator, when szValue is null, so a caller can size its
// buffer first. The format is checked before that, so a bad letter fails in either case.
template <typename TChar>
NResult GuidToString(const NGuid *pValue, const TChar *szFormat, TChar *szValue, NInt valueSize) noexcept
{
	N_CHECK_NULL(pValue);
	if (NText::TextLength(szFormat) > 1) return NSetError(N_E_FORMAT, Messages::GuidFormatTooLong);
	// A null or empty format means the dashed form without brackets.
	const TChar letter = szFormat && *szFormat ? *szFormat : TChar('D');
	// The case of the letter sets the case of the hexadecimal digits, and the switch folds it to
	// upper case to choose the layout: b and B both give braces, with digits such as 3f and 3F.
	const bool lower = letter >= 'a' && letter <= 'z';
	const TChar *none = N_LITERAL(TChar, ""), *dash = N_LITERAL(TChar, "-");
	const TChar *open = none, *close = none, *separator = dash;
	NInt length = kDashedGuidLength;
	switch (lower ? letter - ('a' - 'A') : letter)
	{
	case 'N':
		separator = none;
		length = kGuidDigits;
		break;
	case 'D': break;
	case 'B':
		open = N_LITERAL(TChar, "{");
		close = N_LITERAL(TChar, "}");
		length = kBracketedGuidLength;
		break;
	case 'P':
		open = N_LITERAL(TChar, "(");
		close = N_LITERAL(TChar, ")");
		length = kBracketedGuidLength;
		break;
	default: return NSetError(N_E_FORMAT, Messages::GuidFormatInvalid);
	}
	if (!szValue) return length;
	// Equality fails as well, because the terminator needs a place: the 36 characters of the
	// dashed form need a valueSize of at least 37.
	if (length >= valueSize) return NSetError(N_E_ARGUMENT, Messages::ValueSizeInsufficient, "valueSize");
	// The first two bytes of Data4 are the fourth group and the other six are the last.
	const NByte *d = pValue->Data4;
	return NFormatting::StrFormatDst(szValue, valueSize,
		lower ? N_LITERAL(TChar, N_GUID_FORMAT("x")) : N_LITERAL(TChar, N_GUID_FORMAT("X")), open, pValue->Data1,
		separator, pValue->Data2, separator, pValue->Data3, separator, d[0], d[1], separator, d[2], d[3], d[4], d[5],
		d[6], d[7], close);
}

} // namespace

NResult NGuidToStringA(const NGuid *pValue, const NAChar *szFormat, NAChar *szValue, NInt valueSize) noexcept
{
	return GuidToString(pValue, szFormat, szValue, valueSize);
}

NResult NGuidToStringW(const NGuid *pValue, const NWChar *szFormat, NWChar *szValue, NInt valueSize) noexcept
{
	return GuidToString(pValue, szFormat, szValue, valueSize);
}
