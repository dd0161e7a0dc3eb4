#ifndef NF_SUB_RECORD_INTERNAL_H_INCLUDED
#define NF_SUB_RECORD_INTERNAL_H_INCLUDED

// The steps the sub-record operations share: lists, owner, neighbour
// construction and conversion, removal of several minutiae.

#include "subrecord/SubRecordData.h"

namespace Biometrics
{

inline constexpr NInt32 emptyIndex = -1;
inline constexpr NByte unknownRidgeCount = 255;

inline NFMinutia *MinutiaeOf(NFSubRecordData &subRecord) noexcept
{
	return static_cast<NFMinutia *>(subRecord.minutiae.items);
}

inline NFMinutiaNeighbors *EntriesOf(NFSubRecordData &subRecord) noexcept
{
	return static_cast<NFMinutiaNeighbors *>(subRecord.neighbors.items);
}

inline bool IsMatchingForm(const NFSubRecordData &subRecord) noexcept
{
	return (subRecord.header.flags & NFR_MATCHING_FORM) != 0;
}

inline bool HasIndexes(NInt32 ridgeCountsType) noexcept
{
	return (ridgeCountsType & 4) != 0;
}

inline bool IsRidgeCountsType(NInt32 value) noexcept
{
	return value == nfrctNone || value == nfrctFourNeighbors || value == nfrctEightNeighbors
		|| value == nfrctFourNeighborsWithIndexes || value == nfrctEightNeighborsWithIndexes
		|| value == nfrctAnyNeighborsWithIndexes;
}

inline bool IsSectorType(NInt32 ridgeCountsType) noexcept
{
	return ridgeCountsType == nfrctFourNeighbors || ridgeCountsType == nfrctEightNeighbors
		|| ridgeCountsType == nfrctFourNeighborsWithIndexes || ridgeCountsType == nfrctEightNeighborsWithIndexes;
}

// The minutia index a slot refers to, without distance and direction bits;
// -1 for an empty slot.
inline NInt32 SlotTarget(NInt32 index) noexcept
{
	return index == emptyIndex ? emptyIndex : (index & 0xFFFF);
}

void ClearEntry(NFMinutiaNeighbors &entry) noexcept;
// Moves the used slots of every entry to its front.
void CompactEntries(NFSubRecordData &subRecord) noexcept;

// The record that owns the sub-record: -3 without an owner, -18 when the
// owner is not an NFRecord.
NResult OwnerOf(const NFSubRecordData &subRecord, const NFRecordData **ppRecord) noexcept;
bool IsPalmRecord(const NFRecordData &record) noexcept;
// Whether a feature at (x, y) obeys the coordinate limits of the record's
// kind: below 2048 and, unless allowed otherwise, inside the image for
// fingers; up to 16383 for palms.
bool FeatureWithinLimits(const NFRecordData &record, bool allowOutOfBounds, NInt64 x, NInt64 y) noexcept;

// Builds the neighbours of a sector type (1, 2, 5, 6) into the entries as
// they stand.
void BuildNeighbors(NFSubRecordData &subRecord, NInt32 ridgeCountsType) noexcept;
// Empties the entries and builds them for a sector type; with
// keepRidgeCounts a new slot whose neighbour was in the old entry keeps its
// ridge count.
NResult RebuildNeighbors(NFSubRecordData &subRecord, NInt32 ridgeCountsType, bool keepRidgeCounts) noexcept;
// The matching-form index of neighbour j of minutia i, or -1 when it is too
// far for the distance table.
NInt32 MatchingIndex(const NFMinutia *arMinutiae, NInt32 i, NInt32 j) noexcept;
// Parses pending stored bytes and converts the entries to the record's
// ridge-counts type.
NResult UpdateSubRecord(NFSubRecordData &subRecord) noexcept;
// Parses the stored blocks of a deferred read.
NResult ParseStoredSubRecord(NFSubRecordData &subRecord, const NFRecordData &record) noexcept;

// Removes the flagged minutiae, their entries and the slots that point at
// them; rebuilds the entries of sector types keeping known ridge counts.
NResult RemoveMinutiae(NFSubRecordData *pSubRecord, const NBool *arAreMinutiaRemoved) noexcept;

// Sets up an unowned sub-record's lists and empty state.
NResult InitSubRecord(NFSubRecordData &subRecord) noexcept;
void ClearSubRecord(NFSubRecordData &subRecord) noexcept;

}

#endif
