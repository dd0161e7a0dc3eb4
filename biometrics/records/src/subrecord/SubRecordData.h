#ifndef NF_SUB_RECORD_DATA_H_INCLUDED
#define NF_SUB_RECORD_DATA_H_INCLUDED

// The sub-record instance, and the record that owns it.  A record embeds
// its six sub-records; each sub-record's header keeps the record's flags
// (out-of-bounds features, matching form) and names the record as owner.

#include <NFRecord.h>
#include <NList.h>

// One minutia's neighbours.  While neighbours are built, and for good in
// matching form, bits 16 to 23 of a non-empty Index hold the distance to the
// neighbour; in matching form bits 24 to 31 hold the neighbour's direction
// minus the minutia's.  Only bits 0 to 15 are the index then; -1 is empty.
struct NFMinutiaNeighbors
{
	NInt32 count;
	NFMinutiaNeighbor slots[NF_MAX_MINUTIA_NEIGHBOR_COUNT];
};

struct NFSubRecordData
{
	NObject header;
	NBool parsed; // 0 while stored bytes wait to be parsed
	NByte pendingQuality;
	NUInt16 pendingCount;
	NInt32 pendingNeighborSize;
	const NByte *pPendingMinutiae;
	const NByte *pPendingNeighbors;
	NByte quality;
	NList minutiae;  // NFMinutia
	NBool neighborsValid;
	NInt32 ridgeCountsType;
	NList neighbors; // NFMinutiaNeighbors, one per minutia
};

// What the last read of a stored record left for deferred sub-record
// parsing.
struct NFRecordStoredContext
{
	NInt32 majorVersion;
	NInt32 minorVersion;
	NInt32 maxX;
	NInt32 maxY;
	NInt32 storedMinutiaSize;
	NInt32 requiredMinutiaSize;
	NBool storedHasQuality, storedHasCurvature, storedHasG;
	NBool discardQuality, discardCurvature, discardG;
	NBool skippedRidgeCounts;
	NInt32 storedRidgeCountsType;
};

struct NFRecordData
{
	NObject header;
	NUInt16 width;
	NUInt16 height;
	NUInt16 horzResolution;
	NUInt16 vertResolution;
	NInt32 position;
	NInt32 impressionType;
	NInt32 patternClass;
	NByte quality;
	NByte g;
	NUInt16 cbeffProductType;
	NByte subRecordPresence;
	NInt32 ridgeCountsType;
	NInt32 minutiaFormat;
	NFRecordStoredContext stored;
	NFSubRecordData subRecords[NFR_SUB_RECORD_COUNT];
	NList cores;       // NFCore
	NList deltas;      // NFDelta
	NList doubleCores; // NFDoubleCore
	NInt32 boWidth;
	NInt32 boHeight;
	NInt32 boCapacity;
	NByte *blockOrientations;
};

inline NFRecordData &RecordOf(HNFRecord hRecord) noexcept
{
	return *reinterpret_cast<NFRecordData *>(hRecord);
}

inline NFSubRecordData &SubRecordOf(HNFSubRecord hSubRecord) noexcept
{
	return *reinterpret_cast<NFSubRecordData *>(hSubRecord);
}

inline HNFSubRecord SubRecordHandle(NFSubRecordData &subRecord) noexcept
{
	return &subRecord.header;
}

#endif
