#ifndef TIFF_ENTRIES_H_INCLUDED
#define TIFF_ENTRIES_H_INCLUDED

// The binary reader of a TIFF file as the parser uses it, and the readers of
// one IFD entry.  Each entry reader is called with the cursor just behind
// the entry's tag and leaves it on the next entry.  Faults leave as
// NMediaCodecs::CodecFailure.

#include "tiff/TiffTypes.h"

#include <vector>

namespace NTiff
{

// Positions count from the stream position at which the reader was opened.
// Every count that reaches an allocation is checked against the bytes the
// stream holds first.
class Cursor
{
public:
	Cursor(HNBinaryReader hReader, NInt64 start);

	NUInt16 ReadUInt16();
	NUInt32 ReadUInt32();
	void Read(void *pBuffer, NSizeType count);
	NInt64 Position();
	void SetPosition(NInt64 position);
	// Moves to start + offset; fails with -15 when fewer than size bytes
	// follow there.
	void SeekTo(NUInt32 offset, NUInt64 size);
	// Bytes from the current position to the end of the stream.
	NUInt64 Remaining();
	NInt64 Start() const { return start_; }
	NInt64 Length() const { return length_; }
	bool NeedsSwap() const { return needsSwap_; }

private:
	HNBinaryReader hReader_;
	NInt64 start_;
	NInt64 length_;
	bool needsSwap_;
};

// The entry's type and count, read behind its tag.
struct EntryHeader
{
	NUInt32 type;
	NUInt32 count;
	NInt64 valueField; // position of the 4-byte value field
};

EntryHeader TiffReadEntryHeader(Cursor &cursor);
// With the cursor on an entry's value field, moves to its size bytes of
// values: they are the field itself when they fit in it, else they lie at
// the offset it holds.
void TiffSeekToValue(Cursor &cursor, NUInt64 size);

// BYTE, SHORT or LONG with count 1.
NUInt32 TiffReadValue(Cursor &cursor);
Rational TiffReadRational(Cursor &cursor);
// BYTE, SHORT or LONG values widened; expectedCount 0 takes any count.
std::vector<NUInt32> TiffReadIntegerArray(Cursor &cursor, NUInt32 expectedCount = 0);
Text TiffReadAscii(Cursor &cursor);
// With pField NULL the entry is only skipped.
void TiffReadField(Cursor &cursor, Field *pField);

}

#endif
