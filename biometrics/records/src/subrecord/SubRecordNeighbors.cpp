/*
 * Keeps each minutia's list of nearby minutiae in the form the owning record asks for. Sector
 * types split the full turn around a minutia into four or eight equal parts and hold the nearest
 * neighbour in each; the list of any neighbours is packed to the front instead. UpdateSubRecord
 * drives the flow: it finds the owner, parses pending bytes, completes unfinished entries and then
 * lets ConvertNeighbors change their type. A slot's Index packs the target minutia in bits 0 to
 * 15, the distance from bit 16 and, in matching form, the direction difference in bits 24 to 31.
 * Entry i belongs to minutia i, so both lists must be equally long before a build.
 */
#include <NCheck.h>
#include <NMemory.h>

#include "geometry/GeometryTables.h"
#include "subrecord/SubRecordInternal.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

// Neighbour lists: built from the distance and angle table, one visit per
// pair of minutiae, and converted between ridge-counts types.

using namespace Biometrics;

namespace
{

constexpr NUInt32 distanceShift = 16;

// The table entry of the vector from a to b, or out of range when either
// coordinate is 255 or more apart.
NUInt16 DistanceAngle(const NUInt16 (&table)[256][256], const NFMinutia &a, const NFMinutia &b) noexcept
{
	// The subtraction is done on 32-bit values so that a negative offset survives until abs. The
	// table is addressed by row y, then column x, and yields the distance in the high byte and an
	// angle in the low byte.
	const NInt32 adx = abs(static_cast<NInt32>(b.X) - a.X);
	const NInt32 ady = abs(static_cast<NInt32>(b.Y) - a.Y);
	if (adx >= 255 || ady >= 255) return distanceAngleOutOfRange;
	return table[ady][adx];
}

// Keeps the nearer neighbour in a slot whose Index carries its distance in
// bits 16 and up; an empty slot (-1) reads as the largest distance (0xFFFF,
// which no offer beats), and among equally near neighbours the first one
// offered stays.
inline void OfferNeighbor(NFMinutiaNeighbor &slot, NUInt32 distance, NInt32 index) noexcept
{
	if (distance < (static_cast<NUInt32>(slot.Index) >> distanceShift))
		slot.Index = static_cast<NInt32>(distance << distanceShift | static_cast<NUInt32>(index));
}

// Replaces the top byte with the direction of j relative to i, modulo 256, and leaves distance and
// target alone. Directions 10 for j and 250 for i give -240, which wraps to 16. The low 16 bits
// must name an existing minutia, because they are used as an array index here.
NInt32 WithDirectionDifference(NInt32 index, const NFMinutia *arMinutiae, NInt32 i) noexcept
{
	const NInt32 j = index & 0xFFFF;
	const NUInt32 difference = static_cast<NUInt8>(arMinutiae[j].Direction - arMinutiae[i].Direction);
	return static_cast<NInt32>((static_cast<NUInt32>(index) & 0x00FFFFFFu) | difference << 24);
}

// Eight sectors to four: slot k takes the nearer of slots 2k and 2k + 1
// (the lower index on a tie; an empty slot loses).
void MergeOctants(NFSubRecordData &subRecord) noexcept
{
	const NUInt16(&table)[256][256] = Geometry().distanceAngle;
	const NFMinutia *arMinutiae = MinutiaeOf(subRecord);
	const NInt32 count = subRecord.minutiae.count;
	const bool matchingForm = IsMatchingForm(subRecord);
	NFMinutiaNeighbors *arEntries = EntriesOf(subRecord);
	for (NInt32 i = 0; i < subRecord.neighbors.count; ++i)
	{
		NFMinutiaNeighbors &entry = arEntries[i];
		// An empty slot gets 0x10000, above any 8-bit distance, so it loses even to a target
		// outside the list, which counts as 0xFF. In matching form the distance is read from the
		// slot; otherwise the slot holds a bare index and the distance has to be looked up again.
		const auto distance = [&](const NFMinutiaNeighbor &slot) noexcept -> NUInt32 {
			if (slot.Index == emptyIndex) return 0x10000;
			if (matchingForm) return (static_cast<NUInt32>(slot.Index) >> distanceShift) & 0xFF;
			const NInt32 j = SlotTarget(slot.Index);
			if (j >= count || i >= count) return 0xFF;
			return DistanceAngle(table, arMinutiae[i], arMinutiae[j]) >> 8;
		};
		// Merging in place works because slot k is written only after slots 2k and 2k + 1 were
		// read, and later rounds read higher slots. Copying whole slots carries the ridge count
		// along with its neighbour.
		for (NInt32 k = 0; k < 4; ++k)
		{
			const NFMinutiaNeighbor first = entry.slots[2 * k], second = entry.slots[2 * k + 1];
			const NUInt32 firstDistance = distance(first), secondDistance = distance(second);
			bool takeSecond = secondDistance < firstDistance;
			if (secondDistance == firstDistance && second.Index != emptyIndex)
				takeSecond = SlotTarget(second.Index) < SlotTarget(first.Index);
			entry.slots[k] = takeSecond ? second : first;
		}
		for (NInt32 k = 4; k < NF_MAX_MINUTIA_NEIGHBOR_COUNT; ++k) entry.slots[k] = {emptyIndex, unknownRidgeCount};
		entry.count = 4;
	}
}

// Also resets each entry's count to 0, so the slots stay out of reach of loops bounded by count
// until a build or parse sets it again.
void ClearEntries(NFSubRecordData &subRecord) noexcept
{
	NFMinutiaNeighbors *arEntries = EntriesOf(subRecord);
	for (NInt32 i = 0; i < subRecord.neighbors.count; ++i) ClearEntry(arEntries[i]);
}

// Gives every slot left empty an unknown ridge count.
void ForgetEmptyRidgeCounts(NFSubRecordData &subRecord) noexcept
{
	NFMinutiaNeighbors *arEntries = EntriesOf(subRecord);
	for (NInt32 i = 0; i < subRecord.neighbors.count; ++i)
		for (NFMinutiaNeighbor &slot : arEntries[i].slots)
			if (slot.Index == emptyIndex) slot.RidgeCount = unknownRidgeCount;
}

// Adds distance and direction difference to every used slot of entries
// that came without them.
void AddMatchingData(NFSubRecordData &subRecord) noexcept
{
	const NFMinutia *arMinutiae = MinutiaeOf(subRecord);
	const NInt32 count = subRecord.minutiae.count;
	NFMinutiaNeighbors *arEntries = EntriesOf(subRecord);
	for (NInt32 i = 0; i < subRecord.neighbors.count && i < count; ++i)
	{
		NFMinutiaNeighbors &entry = arEntries[i];
		for (NInt32 k = 0; k < entry.count; ++k)
		{
			const NInt32 j = SlotTarget(entry.slots[k].Index);
			// The bare index is replaced by one with distance and direction difference. A target
			// beyond the list, or one too far away for the table, leaves the slot empty.
			if (j != emptyIndex) entry.slots[k].Index = j < count ? MatchingIndex(arMinutiae, i, j) : emptyIndex;
		}
	}
}

// Picks the cheapest route that keeps known ridge counts. Eight sectors to four can merge, except
// from eight with indexes to four without, which is rebuilt like the remaining sector targets.
// Starting from no neighbours there are no ridge counts to carry over, so the rebuild skips saving
// the old entries.
NResult ConvertNeighbors(NFSubRecordData &subRecord, NInt32 to) noexcept
{
	const NInt32 from = subRecord.ridgeCountsType;
	if (to == nfrctNone)
	{
		ClearEntries(subRecord);
	}
	else if ((from == nfrctFourNeighbors && to == nfrctFourNeighborsWithIndexes)
		|| (from == nfrctEightNeighbors && to == nfrctEightNeighborsWithIndexes))
	{
		// The indexes are there already.
	}
	else if ((from == nfrctEightNeighbors || from == nfrctEightNeighborsWithIndexes)
		&& (to == nfrctFourNeighbors || to == nfrctFourNeighborsWithIndexes)
		&& !(from == nfrctEightNeighborsWithIndexes && to == nfrctFourNeighbors))
	{
		MergeOctants(subRecord);
	}
	else if (to == nfrctAnyNeighborsWithIndexes)
	{
		if (from != nfrctNone) CompactEntries(subRecord);
	}
	else
	{
		N_CHECK(RebuildNeighbors(subRecord, to, from != nfrctNone));
	}
	// Set only after the entries were converted. If the rebuild cannot get its work memory, it
	// returns before touching an entry, and the old type still describes them.
	subRecord.ridgeCountsType = to;
	return N_OK;
}

} // namespace

namespace Biometrics
{

// Packs in place: used never runs ahead of k, so no unread slot is overwritten, and the order is
// kept. Slots holding 7, empty, 9, empty become 7, 9 with a count of 2.
void CompactEntries(NFSubRecordData &subRecord) noexcept
{
	NFMinutiaNeighbors *arEntries = EntriesOf(subRecord);
	for (NInt32 i = 0; i < subRecord.neighbors.count; ++i)
	{
		NFMinutiaNeighbors &entry = arEntries[i];
		NInt32 used = 0;
		for (NInt32 k = 0; k < entry.count; ++k)
			if (entry.slots[k].Index != emptyIndex) entry.slots[used++] = entry.slots[k];
		for (NInt32 k = used; k < NF_MAX_MINUTIA_NEIGHBOR_COUNT; ++k) entry.slots[k] = {emptyIndex, unknownRidgeCount};
		entry.count = used;
	}
}

// The result is ready to store in a slot of entry i: j in the low 16 bits, distance above it,
// direction difference on top. Both indexes must be within the minutiae.
NInt32 MatchingIndex(const NFMinutia *arMinutiae, NInt32 i, NInt32 j) noexcept
{
	const NUInt16 entry = DistanceAngle(Geometry().distanceAngle, arMinutiae[i], arMinutiae[j]);
	if (entry >= distanceAngleOutOfRange) return emptyIndex;
	return WithDirectionDifference(static_cast<NInt32>(static_cast<NUInt32>(entry >> 8) << distanceShift) | j,
		arMinutiae, i);
}

void BuildNeighbors(NFSubRecordData &subRecord, NInt32 ridgeCountsType) noexcept
{
	const NUInt16(&table)[256][256] = Geometry().distanceAngle;
	const NFMinutia *arMinutiae = MinutiaeOf(subRecord);
	NFMinutiaNeighbors *arEntries = EntriesOf(subRecord);
	const NInt32 count = subRecord.minutiae.count;
	// Masking out 4, the bit HasIndexes tests, lets both four-sector types share one branch. The
	// shifts match the counts: 256 angle steps shifted by 6 give sectors 0 to 3, shifted by 5 give
	// 0 to 7.
	const bool fourSectors = (ridgeCountsType & ~4) == nfrctFourNeighbors;
	const NInt32 sectorCount = fourSectors ? 4 : 8;
	const NInt32 sectorShift = fourSectors ? 6 : 5;
	for (NInt32 i = 0; i < count; ++i) arEntries[i].count = sectorCount;

	for (NInt32 i = 0; i < count; ++i)
	{
		const NInt32 xi = arMinutiae[i].X, yi = arMinutiae[i].Y;
		const NUInt8 directionI = arMinutiae[i].Direction;
		NFMinutiaNeighbor *arSlotsI = arEntries[i].slots;
		// Each pair is visited once and offered to both sides. Minutia m thus gets its offers in
		// ascending order of the other index, first from the outer loop and then from its own
		// inner loop, so on equal distance the lower index wins, the same rule MergeOctants
		// follows.
		for (NInt32 j = i + 1; j < count; ++j)
		{
			const NFMinutia &b = arMinutiae[j];
			const NInt32 dx = b.X - xi, dy = b.Y - yi;
			// 255 or more apart in x or y reads row or column 255, which is out
			// of range; an out-of-range pair offers a distance no slot takes,
			// so the loop needs no branch for it.
			const NInt32 adx = std::min(dx < 0 ? -dx : dx, 255), ady = std::min(dy < 0 ? -dy : dy, 255);
			const NUInt32 entry = table[ady][adx];
			const NUInt32 distance = entry >= distanceAngleOutOfRange ? 0xFFFFu : entry >> 8;
			const NUInt8 angle = FullTurnAngle(dx, dy, static_cast<NInt32>(entry & 0xFF));
			// The sector is measured from the minutia's own direction. Angle 200 with direction 40
			// gives 160, which is sector 2 of four or sector 5 of eight. The other side sees the
			// line reversed, hence the extra 128, half a turn, for sectorJ.
			const NUInt8 sectorI = static_cast<NUInt8>(angle - directionI) >> sectorShift;
			const NUInt8 sectorJ = static_cast<NUInt8>(angle - b.Direction - 128) >> sectorShift;
			OfferNeighbor(arSlotsI[sectorI], distance, j);
			OfferNeighbor(arEntries[j].slots[sectorJ], distance, i);
		}
	}

	// The distances in the upper bits were needed to compare offers. Matching form keeps them and
	// adds the direction difference; any other sub-record is left with plain indexes.
	const bool matchingForm = IsMatchingForm(subRecord);
	for (NInt32 i = 0; i < count; ++i)
	{
		for (NInt32 k = 0; k < sectorCount; ++k)
		{
			NInt32 &index = arEntries[i].slots[k].Index;
			if (index == emptyIndex) continue;
			if (matchingForm && (index & 0xFFFF) < count)
				index = WithDirectionDifference(index, arMinutiae, i);
			else
				index &= 0xFFFF;
		}
	}
	subRecord.neighborsValid = NTrue;
	subRecord.ridgeCountsType = ridgeCountsType;
}

NResult RebuildNeighbors(NFSubRecordData &subRecord, NInt32 ridgeCountsType, bool keepRidgeCounts) noexcept
{
	const NInt32 count = subRecord.neighbors.count;
	NFMinutiaNeighbors *arOld = nullptr;
	if (keepRidgeCounts && count != 0)
	{
		// The copy is made before anything is cleared, so a failed allocation leaves the
		// sub-record as it was.
		N_CHECK(NAllocRowRaw(static_cast<NSizeType>(count), sizeof(NFMinutiaNeighbors), reinterpret_cast<void **>(&arOld)));
		memcpy(arOld, subRecord.neighbors.items, static_cast<NSizeType>(count) * sizeof(NFMinutiaNeighbors));
	}
	// Clearing has to come before the build: a slot still filled would enter the comparison with
	// its upper bits read as a distance and could block nearer neighbours.
	ClearEntries(subRecord);
	BuildNeighbors(subRecord, ridgeCountsType);
	if (arOld)
	{
		NFMinutiaNeighbors *arEntries = EntriesOf(subRecord);
		for (NInt32 i = 0; i < count; ++i)
		{
			const NFMinutiaNeighbors &old = arOld[i];
			for (NInt32 k = 0; k < arEntries[i].count; ++k)
			{
				NFMinutiaNeighbor &slot = arEntries[i].slots[k];
				if (slot.Index == emptyIndex) continue;
				for (NInt32 m = 0; m < old.count && m < NF_MAX_MINUTIA_NEIGHBOR_COUNT; ++m)
				{
					// Neighbours are matched by target alone, since sector and upper bits may
					// differ between the types. If old slot 6 held minutia 7 with ridge count 3,
					// the new slot holding minutia 7 gets 3 wherever it sits. Neighbours without a
					// match keep the unknown count from the clearing.
					if (old.slots[m].Index != emptyIndex && SlotTarget(old.slots[m].Index) == SlotTarget(slot.Index))
					{
						slot.RidgeCount = old.slots[m].RidgeCount;
						break;
					}
				}
			}
		}
		NFree(arOld);
	}
	return N_OK;
}

NResult UpdateSubRecord(NFSubRecordData &subRecord) noexcept
{
	const NFRecordData *pRecord = nullptr;
	N_CHECK(OwnerOf(subRecord, &pRecord));
	if (!subRecord.parsed) N_CHECK(ParseStoredSubRecord(subRecord, *pRecord));
	const NInt32 recordType = pRecord->ridgeCountsType;
	// Entries still to be completed are handled first, under the sub-record's own type, because
	// the conversion below relies on finished slots. When the record wants no neighbours this work
	// is skipped and the conversion simply empties the entries.
	if (!subRecord.neighborsValid)
	{
		const NInt32 ownType = subRecord.ridgeCountsType;
		if (recordType != nfrctNone && (ownType == nfrctFourNeighbors || ownType == nfrctEightNeighbors))
		{
			// The build writes only Index and count, so ridge counts already in the slots stay
			// with their sectors; those whose sector found no neighbour are then reset.
			BuildNeighbors(subRecord, ownType);
			ForgetEmptyRidgeCounts(subRecord);
		}
		else if (recordType != nfrctNone && IsMatchingForm(subRecord))
		{
			AddMatchingData(subRecord);
		}
		subRecord.neighborsValid = NTrue;
	}
	if (subRecord.ridgeCountsType != recordType) N_CHECK(ConvertNeighbors(subRecord, recordType));
	return N_OK;
}

}

NResult NFSubRecordUpdate(HNFSubRecord hSubRecord) noexcept
{
	N_CHECK_TYPE(hSubRecord, NFSubRecordTypeOf);
	return UpdateSubRecord(SubRecordOf(hSubRecord));
}

// Works on the sub-record alone and needs no owner, unlike NFSubRecordUpdate. Types without
// sectors are refused because there is no rule here for choosing their neighbours.
NResult NFSubRecordBuildNeighbors(HNFSubRecord hSubRecord, NFRidgeCountsType ridgeCountsType) noexcept
{
	N_CHECK_TYPE(hSubRecord, NFSubRecordTypeOf);
	if (!IsSectorType(ridgeCountsType))
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "ridgeCountsType is an invalid enum value", "ridgeCountsType");
	BuildNeighbors(SubRecordOf(hSubRecord), ridgeCountsType);
	return N_OK;
}
