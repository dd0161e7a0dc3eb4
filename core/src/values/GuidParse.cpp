// Text to NGuid: any of the written layouts, white space around.

#include <NCheck.h>
#include "text/AsciiChars.h"
#include "text/Utf.h"
#include "values/GuidLayout.h"
#include "values/ValueMessages.h"

#include <NValueText.h>

#include <string.h>

using namespace NValues;

namespace
{

// These characters pass the first scan wherever they stand; the length, dash and digit steps of
// ReadGuid then turn away those out of place.
template <typename TChar>
bool IsGuidPunctuation(TChar c) noexcept
{
	return c == '(' || c == ')' || c == '-' || c == '{' || c == '}';
}

// Reads the GUID, or gives the message of the text's fault.
template <typename TChar>
const char *ReadGuid(const TChar *szValue, NGuid *guid) noexcept
{
	const TChar *text = szValue;
	NSizeType length = NText::TextLength(szValue);
	while (length > 0 && NText::IsAsciiWhiteSpace(NText::UnitOf(*text))) ++text, --length;
	while (length > 0 && NText::IsAsciiWhiteSpace(NText::UnitOf(text[length - 1]))) --length;

	bool dashed = false;
	for (NSizeType i = 0; i < length; ++i)
	{
		if (NText::AsciiDigitValue(NText::UnitOf(text[i]), 16) < 0 && !IsGuidPunctuation(text[i])) return Messages::NonHexCharacter;
		dashed = dashed || text[i] == '-';
	}
	if (dashed)
	{
		const TChar first = length > 0 ? text[0] : TChar(0), last = length > 0 ? text[length - 1] : TChar(0);
		// Brackets count only as a matching pair around the dashed form. A mixed pair such as {
		// with ) keeps its length of 38 and fails the length test, as do brackets around 32 plain
		// digits.
		if (length == kBracketedGuidLength && ((first == '{' && last == '}') || (first == '(' && last == ')')))
		{
			++text;
			length = kDashedGuidLength;
		}
		else if (length != kDashedGuidLength) return Messages::InvalidGuidLength;
		for (NInt position : kGuidDashPositions)
			if (text[position] != '-') return Messages::MisplacedDashes;
	}
	else if (length != kGuidDigits) return Messages::InvalidGuidLength;

	NByte bytes[kGuidDigits / 2] = {};
	NInt digits = 0;
	for (NSizeType i = 0; i < length; ++i)
	{
		if (dashed && IsGuidDashPosition(i)) continue;
		const int value = NText::AsciiDigitValue(NText::UnitOf(text[i]), 16);
		// Catches punctuation standing where a digit belongs, such as a fifth dash or a bracket
		// inside a group.
		if (value < 0) return Messages::NonHexCharacter;
		// Two digits fill a byte, high half first: A then 7 gives 0x0A and then 0xA7. Both
		// accepted lengths leave exactly 32 digits, so the index stays within the 16 bytes.
		bytes[digits / 2] = static_cast<NByte>(bytes[digits / 2] << 4 | value);
		++digits;
	}
	// Shifts build the numbers from the written order whatever the host's byte order, so 12345678
	// becomes 0x12345678. Data4 is an array of bytes and keeps the order of the text.
	guid->Data1 = NUInt32(bytes[0]) << 24 | NUInt32(bytes[1]) << 16 | NUInt32(bytes[2]) << 8 | bytes[3];
	guid->Data2 = static_cast<NUInt16>(bytes[4] << 8 | bytes[5]);
	guid->Data3 = static_cast<NUInt16>(bytes[6] << 8 | bytes[7]);
	memcpy(guid->Data4, bytes + 8, sizeof(guid->Data4));
	return nullptr;
}

// The value is zero after any parse failure. The try form reports bad text through pResult and
// still returns N_OK, while the plain form returns N_E_FORMAT with the message.
template <typename TChar>
NResult GuidParse(const TChar *szValue, NGuid *pValue, NBool *pResult, bool isTry) noexcept
{
	N_CHECK_NULL(pValue);
	if (isTry) N_CHECK_NULL(pResult);
	memset(pValue, 0, sizeof(*pValue));
	if (isTry) *pResult = NFalse;
	if (const char *failure = ReadGuid(szValue, pValue))
	{
		memset(pValue, 0, sizeof(*pValue));
		return isTry ? N_OK : NSetError(N_E_FORMAT, failure);
	}
	if (isTry) *pResult = NTrue;
	return N_OK;
}

} // namespace

NResult NGuidParseA(const NAChar *szValue, const NAChar *, NGuid *pValue) noexcept
{
	return GuidParse(szValue, pValue, nullptr, false);
}

NResult NGuidParseW(const NWChar *szValue, const NWChar *, NGuid *pValue) noexcept
{
	return GuidParse(szValue, pValue, nullptr, false);
}

NResult NGuidTryParseA(const NAChar *szValue, const NAChar *, NGuid *pValue, NBool *pResult) noexcept
{
	return GuidParse(szValue, pValue, pResult, true);
}

NResult NGuidTryParseW(const NWChar *szValue, const NWChar *, NGuid *pValue, NBool *pResult) noexcept
{
	return GuidParse(szValue, pValue, pResult, true);
}
