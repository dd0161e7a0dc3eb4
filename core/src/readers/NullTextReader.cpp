// The text reader that is always at the end.

#include <NTypeDefinition.h>

#include "readers/TextReaderKind.h"

namespace {

NTextReaderType nullTextReaderTypeRecord;

// Returns -1 because 0 is a valid character. Peeking and reading share this function, as there is
// nothing to consume.
NResult NoChar(HNTextReader, NInt *pValue) noexcept
{
	*pValue = -1;
	return N_OK;
}

// The caller's buffer is left untouched, so only the count of 0 tells what it holds.
template <typename TChar>
NResult NothingRead(HNTextReader, TChar *, NInt, NInt *pCharsRead) noexcept
{
	*pCharsRead = 0;
	return N_OK;
}

// The string is NULL with a length of 0, the same answer a reader over characters gives for a line
// at its end.
template <typename TChar>
NResult NoString(HNTextReader, TChar **pszValue) noexcept
{
	*pszValue = nullptr;
	return N_OK;
}

}

// Not in the unnamed namespace, because the null stream reader fills its text reader part with it
// too. Every character operation is set, in both widths.
void NTextReaderSetAtEndSlots(NTextReaderType &record) noexcept
{
	record.pPeekCharA = NoChar;
	record.pPeekCharW = NoChar;
	record.pReadCharA = NoChar;
	record.pReadCharW = NoChar;
	record.pReadA = NothingRead<NAChar>;
	record.pReadW = NothingRead<NWChar>;
	record.pReadLineA = NoString<NAChar>;
	record.pReadLineW = NoString<NWChar>;
	record.pReadToEndA = NoString<NAChar>;
	record.pReadToEndW = NoString<NWChar>;
}

HNType NNullTextReaderTypeOf(void) noexcept
{
	return NTypeDefine<NTextReader, NTextReader, NTextReaderType>(nullTextReaderTypeRecord, {.pModuleOf = NCoreModuleOf,
		.pBaseTypeOf = NTextReaderTypeOf, .szName = u"NNullTextReader", .pSetSlots = NTextReaderSetAtEndSlots});
}
