#ifndef N_READERS_TEXT_READER_KIND_H_INCLUDED
#define N_READERS_TEXT_READER_KIND_H_INCLUDED

// What the text reader kinds share: the record cast and the operations of a
// reader that is always at the end.

#include <NTextReaders.h>

#include <NCheck.h>

inline const NTextReaderType *TextReaderTypeRecordOf(HNTextReader hReader) noexcept
{
	return reinterpret_cast<const NTextReaderType *>(hReader->hType);
}

// Every operation succeeds as at the end: characters -1, nothing read, NULL
// lines and rest of the text with the result 0.
void NTextReaderSetAtEndSlots(NTextReaderType &record) noexcept;

#endif
