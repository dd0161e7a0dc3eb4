// What the configuration reader gives of its current item: names compared
// ignoring case, copies of the section, key and value, and the value parsed.

#include <NCharacters.h>
#include <NConfigReader.h>
#include <NMemory.h>
#include <NNumbers.h>
#include <NStrings.h>

#include "readers/ConfigReaderInstance.h"
#include "text/TextOut.h"

namespace {

using ItemField = NWChar *ConfigReaderInstance::*;

// NULL counts as length 0, because key and value are NULL whenever the current item is not a pair,
// and section is NULL outside sections.
NSizeType LengthOf(const NWChar *text) noexcept
{
	NSizeType length = 0;
	if (text)
		while (text[length]) length++;
	return length;
}

// The field is chosen by a pointer to member, so section and key share one comparison. Both
// lengths are given as -1 because the texts are terminated, and a field that is NULL is passed on
// as it is.
NResult IsNamed(HNConfigReader hReader, ItemField field, const NWChar *szName, NBool *pResult) noexcept
{
	N_CHECK(CheckConfigReader(hReader));
	N_CHECK(NStrOrCharsEqualsW(ConfigReaderOf(hReader)->*field, -1, szName, -1, NTrue, NSizeType(-1), pResult));
	return N_OK;
}

// Widens the name and leaves the comparison to the wide overload, so both widths follow the same
// rules.
NResult IsNamed(HNConfigReader hReader, ItemField field, const NAChar *szName, NBool *pResult) noexcept
{
	// Checked ahead of the conversion, so that a wrong handle costs no allocation.
	N_CHECK(CheckConfigReader(hReader));
	NWChar *name = nullptr;
	N_CHECK(NStrOrCharsWFromStrOrCharsA(szName, -1, &name, NTrue));
	// The result is held rather than passed through N_CHECK, which would return on failure and
	// leak the converted name.
	const NResult result = IsNamed(hReader, field, name, pResult);
	NFree(name);
	return result;
}

// Errors and the outcome of the copy share the NInt returned, so callers have to test for failure
// before using it as a number.
template <typename TChar>
NInt GetText(HNConfigReader hReader, ItemField field, TChar *szValue, NInt valueSize, bool terminate) noexcept
{
	N_CHECK(CheckConfigReader(hReader));
	// This points into the reader's own memory, and the next read may free it; callers therefore
	// get a copy in their buffer.
	const NWChar *text = ConfigReaderOf(hReader)->*field;
	return NText::TextToDst(NText::FromWide<TChar>(text, LengthOf(text)), szValue, valueSize, terminate,
		"valueSize is insufficient", "valueSize");
}

// Parse fails as its parser fails; TryParse tells through *pResult.
template <typename TValue, typename TParse>
NResult ParseValue(HNConfigReader hReader, TValue *pValue, TParse parse) noexcept
{
	N_CHECK(CheckConfigReader(hReader));
	N_CHECK_NULL(pValue);
	// The value is NULL unless the last read reported ncrsKeyValue, and it reaches the parser
	// unchanged. The parser writes *pValue itself through the pointer its lambda captured, which
	// is why pValue is checked before the call.
	N_CHECK(parse(ConfigReaderOf(hReader)->value));
	return N_OK;
}

// Text that does not parse is told through *pResult, while an error code still means that the call
// itself failed. Both outputs are checked first, since the lambda writes through them unseen by
// this function.
template <typename TValue, typename TTryParse>
NResult TryParseValue(HNConfigReader hReader, TValue *pValue, NBool *pResult, TTryParse tryParse) noexcept
{
	N_CHECK(CheckConfigReader(hReader));
	N_CHECK_NULL(pValue);
	N_CHECK_NULL(pResult);
	N_CHECK(tryParse(ConfigReaderOf(hReader)->value));
	return N_OK;
}

}

// The type of szName picks the narrow overload of IsNamed, which converts the name first.
NResult NConfigReaderIsSectionA(HNConfigReader hReader, const NAChar *szName, NBool *pResult) noexcept
{
	return IsNamed(hReader, &ConfigReaderInstance::section, szName, pResult);
}

NResult NConfigReaderIsSectionW(HNConfigReader hReader, const NWChar *szName, NBool *pResult) noexcept
{
	return IsNamed(hReader, &ConfigReaderInstance::section, szName, pResult);
}

// There is a key to compare only while the current item is a pair; the next read drops it.
NResult NConfigReaderIsKeyA(HNConfigReader hReader, const NAChar *szName, NBool *pResult) noexcept
{
	return IsNamed(hReader, &ConfigReaderInstance::key, szName, pResult);
}

NResult NConfigReaderIsKeyW(HNConfigReader hReader, const NWChar *szName, NBool *pResult) noexcept
{
	return IsNamed(hReader, &ConfigReaderInstance::key, szName, pResult);
}

// The section outlives single items: it can be read at its start, at each pair under it and at its
// end.
NInt NConfigReaderGetSectionA(HNConfigReader hReader, NAChar *szValue, NInt valueSize) noexcept
{
	return GetText(hReader, &ConfigReaderInstance::section, szValue, valueSize, true);
}

NInt NConfigReaderGetSectionW(HNConfigReader hReader, NWChar *szValue, NInt valueSize) noexcept
{
	return GetText(hReader, &ConfigReaderInstance::section, szValue, valueSize, true);
}

NInt NConfigReaderGetKeyA(HNConfigReader hReader, NAChar *szValue, NInt valueSize) noexcept
{
	return GetText(hReader, &ConfigReaderInstance::key, szValue, valueSize, true);
}

NInt NConfigReaderGetKeyW(HNConfigReader hReader, NWChar *szValue, NInt valueSize) noexcept
{
	return GetText(hReader, &ConfigReaderInstance::key, szValue, valueSize, true);
}

// The value comes without its comment and outer spaces: the line "Width = 640 ; px" gives "640".
NInt NConfigReaderGetValueA(HNConfigReader hReader, NAChar *szValue, NInt valueSize) noexcept
{
	return GetText(hReader, &ConfigReaderInstance::value, szValue, valueSize, true);
}

NInt NConfigReaderGetValueW(HNConfigReader hReader, NWChar *szValue, NInt valueSize) noexcept
{
	return GetText(hReader, &ConfigReaderInstance::value, szValue, valueSize, true);
}

// Unlike NConfigReaderGetValueA, this asks for no terminator, so the caller has to rely on the
// returned length.
NInt NConfigReaderGetValueCharsA(HNConfigReader hReader, NAChar *arValue, NInt valueSize) noexcept
{
	return GetText(hReader, &ConfigReaderInstance::value, arValue, valueSize, false);
}

NInt NConfigReaderGetValueCharsW(HNConfigReader hReader, NWChar *arValue, NInt valueSize) noexcept
{
	return GetText(hReader, &ConfigReaderInstance::value, arValue, valueSize, false);
}

// From the line "Width = 640 ; px" the parser is given "640". The length -1 tells it to stop at
// the terminator that trimming placed inside the line.
NResult NConfigReaderGetValueAsInt32(HNConfigReader hReader, NInt32 *pValue) noexcept
{
	return ParseValue(hReader, pValue, [=](const NWChar *value) noexcept {
		return NInt32ParseW(value, -1, nnsDefault, pValue);
	});
}

// The lambda captures both output pointers by value, and the parser fills them directly.
NResult NConfigReaderTryGetValueAsInt32(HNConfigReader hReader, NInt32 *pValue, NBool *pResult) noexcept
{
	return TryParseValue(hReader, pValue, pResult, [=](const NWChar *value) noexcept {
		return NInt32TryParseW(value, -1, nnsDefault, pValue, pResult);
	});
}

NResult NConfigReaderGetValueAsDouble(HNConfigReader hReader, NDouble *pValue) noexcept
{
	return ParseValue(hReader, pValue, [=](const NWChar *value) noexcept {
		return NDoubleParseW(value, -1, nnsDefault, pValue);
	});
}

NResult NConfigReaderTryGetValueAsDouble(HNConfigReader hReader, NDouble *pValue, NBool *pResult) noexcept
{
	return TryParseValue(hReader, pValue, pResult, [=](const NWChar *value) noexcept {
		return NDoubleTryParseW(value, -1, nnsDefault, pValue, pResult);
	});
}

NResult NConfigReaderGetValueAsBoolean(HNConfigReader hReader, NBool *pValue) noexcept
{
	return ParseValue(hReader, pValue, [=](const NWChar *value) noexcept {
		return NBooleanParseW(value, -1, nullptr, pValue);
	});
}

NResult NConfigReaderTryGetValueAsBoolean(HNConfigReader hReader, NBool *pValue, NBool *pResult) noexcept
{
	return TryParseValue(hReader, pValue, pResult, [=](const NWChar *value) noexcept {
		return NBooleanTryParseW(value, -1, nullptr, pValue, pResult);
	});
}
