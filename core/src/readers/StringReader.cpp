// The text reader over an array of text in memory, decoded whole at the
// first read of each width.

#include <NTypeDefinition.h>

#include "readers/ReaderCharacters.h"
#include "readers/TextReaderKind.h"
#include "streams/StreamKind.h"
#include "text/CharEncoding.h"
#include "text/EncodedText.h"

namespace {

struct StringReaderInstance
{
	// Stands first so that a reader handle and the instance share one address; the cast in
	// StringReaderOf depends on it.
	NTextReader base;
	NEncoding encoding;
	// The source text as raw bytes, whatever width it was created from; encoding tells how to
	// decode them.
	const void *arValues;
	NBool ownsValues;
	NInt valueLength; // bytes, or -1: up to the first zero character
	ReaderCharacters characters;
};

StringReaderInstance *StringReaderOf(HNObject hObject) noexcept
{
	return reinterpret_cast<StringReaderInstance *>(hObject);
}

struct WholeText
{
	static ReaderCharacters &Characters(HNTextReader hReader) noexcept { return StringReaderOf(hReader)->characters; }

	// The chars pointer of a width also serves as its "already decoded" mark: a later call finds
	// it set and returns at once, leaving count and position as the reads have moved them.
	template <typename TChar>
	static NResult Prepare(HNTextReader hReader) noexcept
	{
		StringReaderInstance *reader = StringReaderOf(hReader);
		TChar *&chars = CharsOf<TChar>(reader->characters);
		if (chars) return N_OK;
		// The result is either a failure code or the number of characters decoded, so it must be
		// tested before it is stored as count.
		const NResult count = NText::TextToAllocated(NText::EncodedText<NByte, TChar>(reader->encoding,
			static_cast<const NByte *>(reader->arValues), reader->valueLength, NText::EncodingOf<TChar>), &chars, true);
		if (N_FAILED(count)) return count;
		reader->characters.count = count;
		reader->characters.position = 0;
		return N_OK;
	}

	// The whole text was decoded at once.
	template <typename TChar>
	static NResult NextPiece(HNTextReader) noexcept
	{
		return N_OK;
	}
};

NTextReaderType stringReaderTypeRecord;

void StringReaderDispose(HNObject hObject) noexcept
{
	StringReaderInstance *reader = StringReaderOf(hObject);
	FreeCharacters(reader->characters);
	// An owned array is released with NFree, so a caller that passes ownsValues must have
	// allocated it to match.
	if (reader->ownsValues) NFree(const_cast<void *>(reader->arValues));
	reader->arValues = nullptr;
}

void SetStringReaderSlots(NTextReaderType &record) noexcept
{
	record.type.pDispose = StringReaderDispose;
	SetCharacterSlots<WholeText>(record);
}

// valueLength is stored unchanged and counts bytes for wide text too: three characters of two
// bytes each are passed as 6. Nothing is decoded here, so malformed text shows up at the first
// read, not at creation.
template <typename TChar>
NResult Create(const TChar *arValues, NInt valueLength, NBool ownsValues, HNStringReader *phReader) noexcept
{
	NClearOutHandle(phReader);
	N_CHECK_NULL(arValues);
	N_CHECK_NULL(phReader);
	NHalfMadeObject reader;
	// A failure here returns before arValues is stored, so the array still belongs to the caller
	// even when ownsValues is set.
	N_CHECK(NObjectCreate(NStringReaderTypeOf(), reader.Out()));
	StringReaderInstance *instance = reader.As<StringReaderInstance>();
	instance->encoding = NText::EncodingOf<TChar>;
	instance->arValues = arValues;
	instance->ownsValues = ownsValues;
	instance->valueLength = valueLength;
	reader.Release(phReader);
	return N_OK;
}

}

HNType NStringReaderTypeOf(void) noexcept
{
	return NTypeDefine<StringReaderInstance, NTextReader, NTextReaderType>(stringReaderTypeRecord,
		{.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NTextReaderTypeOf, .szName = u"NStringReader",
			.pSetSlots = SetStringReaderSlots});
}

NResult NStringReaderCreateA(const NAChar *arValues, NInt valueLength, NBool ownsValues, HNStringReader *phReader) noexcept
{
	return Create(arValues, valueLength, ownsValues, phReader);
}

NResult NStringReaderCreateW(const NWChar *arValues, NInt valueLength, NBool ownsValues, HNStringReader *phReader) noexcept
{
	return Create(arValues, valueLength, ownsValues, phReader);
}
