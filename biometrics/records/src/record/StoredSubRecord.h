#ifndef STORED_SUB_RECORD_H_INCLUDED
#define STORED_SUB_RECORD_H_INCLUDED

// The stored blocks of one sub-record: its minutiae and its neighbour part.
// Version 3 blocks carry their own size; version 2 blocks follow from their
// content, and only the main one holds the minutia size and ridge-counts
// type.  Finger records and version 2 keep ridge counts in nibbles (the
// compact part), version 3 palm records in bytes with 16-bit indexes (the
// wide part).

#include "record/StoredBytes.h"
#include "subrecord/SubRecordInternal.h"

namespace Biometrics
{

// How a record is being written.
struct StoredLayout
{
	NInt32 majorVersion;     // 2 or 3
	bool palm;
	NInt32 ridgeCountsType;  // written; 0 when ridge counts are skipped
	NInt32 minutiaFormat;    // written bits
};

inline NInt32 MinutiaSizeV2(NInt32 minutiaFormat) noexcept
{
	return 4 + (minutiaFormat & 1) + (minutiaFormat >> 1 & 1) + (minutiaFormat >> 2 & 1);
}

// The largest neighbour part of count minutiae: every minutia with its
// fullest entry (16 neighbours for the any-neighbours form), rounded as the
// version rounds.
NUInt64 MaxNeighborPartSize(NInt32 ridgeCountsType, const StoredLayout &layout, NUInt64 count) noexcept;

// Writes (or measures, without a buffer) the block of a sub-record.
NResult WriteSubRecordBlock(StoredWriter &writer, NFSubRecordData &subRecord, const NFRecordData &record,
	const StoredLayout &layout, bool isMain) noexcept;

// Checks a version 3 block at the reader and, when load is set, leaves the
// sub-record pending on its bytes; the reader goes on after the block.
NResult ReadSubRecordBlockV3(StoredReader &reader, bool palm, NFSubRecordData *pSubRecord) noexcept;
// Checks a version 2 block (the fields before the minutiae already read)
// and leaves the sub-record pending on its bytes.
NResult ReadSubRecordBodyV2(StoredReader &reader, NByte quality, NInt32 count, NInt32 minutiaSize, bool isMain,
	NInt32 *pStoredRidgeCountsType, NFSubRecordData &subRecord) noexcept;

}

#endif
