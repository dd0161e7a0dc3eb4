// The configuration reader: one item per read, from the lines of a stream
// reader.

#include <NErrors.h>
#include <NMemory.h>
#include <NStreamReader.h>
#include <NStrings.h>
#include <NTypeDefinition.h>

#include "readers/ConfigLine.h"
#include "readers/ConfigReaderInstance.h"
#include "readers/OverFile.h"
#include "streams/StreamKind.h"

namespace {

// NTypeDefine fills this record through NConfigReaderTypeOf, so code that needs the type goes
// through that function and not through the record.
NType configReaderTypeRecord;

// Takes ownership of value and gives up what target held. The old string is freed first, so value
// must not be the string that target already holds.
void ReplaceString(NWChar *&target, NWChar *value) noexcept
{
	NFree(target);
	target = value;
}

// The key and value point inside the line, so they are reset together with it; freeing the line
// alone would leave both dangling.
void ClearLine(ConfigReaderInstance *reader) noexcept
{
	ReplaceString(reader->line, nullptr);
	reader->key = nullptr;
	reader->value = nullptr;
}

// Each field is set to NULL once its object or string is freed, so that nothing released here
// stays reachable through the instance.
void ConfigReaderDispose(HNObject hObject) noexcept
{
	ConfigReaderInstance *reader = ConfigReaderOf(hObject);
	NObjectFree(reader->hTextReader);
	reader->hTextReader = nullptr;
	ClearLine(reader);
	ReplaceString(reader->section, nullptr);
	ReplaceString(reader->pendingSection, nullptr);
}

void SetConfigReaderSlots(NType &type) noexcept
{
	type.pDispose = ConfigReaderDispose;
}

// Reads lines until one holds an item, and reports it.
NResult ReadItem(ConfigReaderInstance *reader, NConfigReaderState *pState) noexcept
{
	for (;;)
	{
		// A success code is also the line's length. An empty line comes back as a string of length
		// 0, and only the end of the text gives NULL, so the end is tested by the pointer and not
		// by the length.
		const NResult length = NTextReaderReadLineW(reader->hTextReader, &reader->line);
		N_CHECK(length);
		if (!reader->line)
		{
			// The end takes two reads: this one reports a section end, even when no section was
			// ever started, and the next reports ncrsEnd. The section name stays readable in
			// between.
			reader->endReached = NTrue;
			*pState = ncrsSectionEnd;
			return N_OK;
		}
		const ConfigLine item = ParseConfigLine(reader->line, static_cast<NSizeType>(length));
		if (item.kind == ConfigLineKind::Pair)
		{
			reader->key = item.first;
			reader->value = item.second;
			*pState = ncrsKeyValue;
			return N_OK;
		}
		if (item.kind == ConfigLineKind::Section)
		{
			// The name is copied because item.first lies inside the line, which the next read
			// frees, while the section has to outlive all the lines under it.
			NWChar *name = nullptr;
			N_CHECK(NStrOrCharsFromStrOrCharsW(item.first, -1, &name, NTrue));
			// A new section first ends the current one.
			const bool sectionEnds = reader->section != nullptr;
			// With "a" current and the line "[b]" read, "b" waits in pendingSection and this read
			// reports the end of "a", whose name is still in section. The next read makes "b"
			// current and reports its start without touching the stream.
			ReplaceString(sectionEnds ? reader->pendingSection : reader->section, name);
			*pState = sectionEnds ? ncrsSectionEnd : ncrsSectionStart;
			return N_OK;
		}
		// The line must go before the next pass, because reading a line overwrites the pointer
		// without freeing what it held.
		ClearLine(reader);
	}
}

template <typename TChar>
NResult CreateFromFile(const TChar *szFileName, HNConfigReader *phReader) noexcept
{
	NErrorClear();
	// The handle is cleared before the file is opened, since a failed open never reaches
	// NConfigReaderCreate, which would otherwise clear it.
	NClearOutHandle(phReader);
	N_CHECK_NULL(phReader);
	return CreateOverFile(szFileName, [&](HNStream hStream) noexcept {
		return NConfigReaderCreate(hStream, NTrue, phReader);
	});
}

}

HNType NConfigReaderTypeOf(void) noexcept
{
	return NTypeDefine<ConfigReaderInstance>(configReaderTypeRecord, {.pModuleOf = NCoreModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NConfigReader", .pSetSlots = SetConfigReaderSlots});
}

NResult NConfigReaderCreate(HNStream hStream, NBool ownsStream, HNConfigReader *phConfigReader) noexcept
{
	NClearOutHandle(phConfigReader);
	N_CHECK_NULL(hStream);
	N_CHECK_NULL(phConfigReader);
	NHalfMadeObject reader;
	N_CHECK(NObjectCreate(NConfigReaderTypeOf(), reader.Out()));
	// The text reader comes last: when it fails, the stream is nobody's.
	N_CHECK(NStreamReaderCreate(hStream, ownsStream, &reader.As<ConfigReaderInstance>()->hTextReader));
	reader.Release(phConfigReader);
	return N_OK;
}

NResult NConfigReaderCreateFromFileA(const NAChar *szFileName, HNConfigReader *phReader) noexcept
{
	return CreateFromFile(szFileName, phReader);
}

NResult NConfigReaderCreateFromFileW(const NWChar *szFileName, HNConfigReader *phReader) noexcept
{
	return CreateFromFile(szFileName, phReader);
}

NResult NConfigReaderRead(HNConfigReader hReader, NConfigReaderState *pState) noexcept
{
	N_CHECK(CheckConfigReader(hReader));
	N_CHECK_NULL(pState);
	ConfigReaderInstance *reader = ConfigReaderOf(hReader);
	*pState = static_cast<NConfigReaderState>(0);
	// From here on, the key and value of the previous item are gone, even if this read fails.
	ClearLine(reader);
	if (reader->endReached)
	{
		// Every read after the end comes here again, finds no section left to free and reports
		// ncrsEnd.
		ReplaceString(reader->section, nullptr);
		*pState = ncrsEnd;
		return N_OK;
	}
	if (reader->pendingSection)
	{
		ReplaceString(reader->section, reader->pendingSection);
		// The string now belongs to section, so the pointer is only reset; freeing it here would
		// destroy the current section's name.
		reader->pendingSection = nullptr;
		*pState = ncrsSectionStart;
		return N_OK;
	}
	const NResult result = ReadItem(reader, pState);
	// ReadItem can fail after any number of skipped lines; the caller then sees state 0 next to
	// the error code.
	if (N_FAILED(result)) *pState = static_cast<NConfigReaderState>(0);
	return result;
}
