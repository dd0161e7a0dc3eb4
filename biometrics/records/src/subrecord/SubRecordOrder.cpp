/*
 * Reorders or drops minutiae while keeping the neighbour entries in step. Both operations move
 * minutia i together with entry i, record where each old index went, and rewrite the low 16 bits
 * of the slots through that map, leaving distance and direction bits alone. Sorting ends there,
 * whereas removal from a sector type also rebuilds the entries, since a vacated sector may have
 * another neighbour to take. The truncations bring the sub-record up to date, flag what must go
 * and pass the flags to RemoveMinutiae.
 */
#include <NCheck.h>
#include <NErrorBoundary.hpp>

#include "subrecord/SubRecordInternal.h"

#include <algorithm>
#include <vector>

// Sorting, truncation and the removal of several minutiae at once.  Work
// memory is held in vectors; the error boundary turns a failed allocation
// into -4.

using namespace Biometrics;
using Tessivar::NErrorBoundary;

namespace
{

// Sorted ascending by key1, then key2, then oldIndex. A descending order is expressed by mirrored
// key values, so ties still fall back to the original ascending position.
struct SortKey
{
	NInt32 oldIndex;
	NInt64 key1;
	NInt64 key2;
};

// The rounded mean of the coordinates: (n + 2 * sum) / (2n).
NInt64 RoundedMean(NInt64 sum, NInt64 n) noexcept
{
	// Adding n before dividing by 2n rounds a half upwards for sums of zero or more: sum 5 over n
	// 2 gives 12 / 4 = 3. n must not be zero.
	return (n + 2 * sum) / (2 * n);
}

NInt64 SquaredDistance(const NFMinutia &minutia, NInt64 centreX, NInt64 centreY) noexcept
{
	const NInt64 dx = minutia.X - centreX, dy = minutia.Y - centreY;
	return dx * dx + dy * dy;
}

// Fills the keys of order; -5 for an unknown key.
NResult MakeSortKeys(const NFMinutia *arMinutiae, NInt count, NUInt32 order, SortKey *arKeys) noexcept
{
	// The two low bits of order hold the sort direction, the remaining bits the key.
	const NUInt32 key = order & ~3u;
	const bool descending = (order & 3u) == NFMO_DESCENDING;
	// Mirroring turns the ascending sort into a descending one: qualities 200 and 50 become 55 and
	// 205, so 200 comes first. A squared distance above 0x7FFFFFFF goes negative in 64 bits and
	// still sorts correctly.
	const auto coordinate = [descending](NInt64 value) noexcept { return descending ? 0x7FFFFFFF - value : value; };
	const auto byte = [descending](NInt64 value) noexcept { return descending ? 255 - value : value; };
	NInt64 centreX = 0, centreY = 0;
	// The count test also keeps RoundedMean from dividing by zero.
	if (key == NFMO_DISTANCE_FROM_CENTER && count > 0)
	{
		NInt64 sumX = 0, sumY = 0;
		for (NInt i = 0; i < count; ++i)
		{
			sumX += arMinutiae[i].X;
			sumY += arMinutiae[i].Y;
		}
		centreX = RoundedMean(sumX, count);
		centreY = RoundedMean(sumY, count);
	}
	for (NInt i = 0; i < count; ++i)
	{
		const NFMinutia &m = arMinutiae[i];
		SortKey &k = arKeys[i];
		k.oldIndex = i;
		switch (key)
		{
		case NFMO_X: k.key1 = coordinate(m.X); k.key2 = coordinate(m.Y); break;
		case NFMO_Y: k.key1 = coordinate(m.Y); k.key2 = coordinate(m.X); break;
		case NFMO_DIRECTION: k.key1 = byte(m.Direction); k.key2 = 0; break;
		case NFMO_DISTANCE_FROM_CENTER:
			k.key1 = coordinate(SquaredDistance(m, centreX, centreY));
			k.key2 = byte(m.Direction);
			break;
		case NFMO_QUALITY: k.key1 = byte(m.Quality); k.key2 = 0; break;
		// The type itself sorts ascending in both directions; only the direction value that breaks
		// ties is mirrored.
		case static_cast<NUInt32>(NFMO_TYPE): k.key1 = static_cast<NUInt32>(m.Type); k.key2 = byte(m.Direction); break;
		// Reached only with at least one minutia, so an empty sub-record accepts an unknown key.
		default: return NSetError(N_E_NOT_IMPLEMENTED);
		}
	}
	return N_OK;
}

} // namespace

namespace Biometrics
{

NResult RemoveMinutiae(NFSubRecordData *pSubRecord, const NBool *arAreMinutiaRemoved) noexcept
{
	N_CHECK_NULL(pSubRecord);
	N_CHECK_NULL(arAreMinutiaRemoved);
	return NErrorBoundary([&]() -> NResult {
		NFSubRecordData &subRecord = *pSubRecord;
		const NInt count = subRecord.minutiae.count;
		// Allocated before the first change, so running out of memory here leaves the sub-record
		// whole.
		std::vector<NInt32> newIndexes(static_cast<size_t>(count));
		NFMinutia *arMinutiae = MinutiaeOf(subRecord);
		NFMinutiaNeighbors *arEntries = EntriesOf(subRecord);
		NInt kept = 0;
		// Survivors slide down in place, which works because kept never exceeds i. With minutiae 1
		// and 3 of five removed, newIndexes becomes 0, -1, 1, -1, 2, and a slot naming minutia 4
		// will name 2.
		for (NInt i = 0; i < count; ++i)
		{
			if (arAreMinutiaRemoved[i])
			{
				newIndexes[i] = emptyIndex;
				continue;
			}
			newIndexes[i] = kept;
			arMinutiae[kept] = arMinutiae[i];
			arEntries[kept] = arEntries[i];
			++kept;
		}
		subRecord.minutiae.count = kept;
		subRecord.neighbors.count = kept;

		const NInt32 type = subRecord.ridgeCountsType;
		if (type == nfrctNone) return N_OK;
		for (NInt i = 0; i < kept; ++i)
		{
			NFMinutiaNeighbors &entry = arEntries[i];
			for (NInt32 k = 0; k < entry.count; ++k)
			{
				NFMinutiaNeighbor &slot = entry.slots[k];
				if (slot.Index == emptyIndex) continue;
				const NInt32 target = SlotTarget(slot.Index);
				// A target beyond the old count is treated like a removed one, and its slot is
				// emptied.
				const NInt32 moved = target < count ? newIndexes[target] : emptyIndex;
				if (moved == emptyIndex)
					slot = {emptyIndex, unknownRidgeCount};
				else
					slot.Index = (slot.Index & ~0xFFFF) | moved;
			}
		}
		// Lists of any neighbours keep their used slots first, as after
		// removing one minutia.
		if (type == nfrctAnyNeighborsWithIndexes)
		{
			CompactEntries(subRecord);
			return N_OK;
		}
		// The slots had to be renumbered first: the rebuild finds the ridge counts to keep by
		// comparing old and new targets, which must use the same numbering.
		return RebuildNeighbors(subRecord, type, true);
	});
}

}

NResult NFSubRecordSortMinutiae(HNFSubRecord hSubRecord, NFMinutiaOrder order, NInt *arIndexes) noexcept
{
	N_CHECK_TYPE(hSubRecord, NFSubRecordTypeOf);
	return NErrorBoundary([&]() -> NResult {
		NFSubRecordData &subRecord = SubRecordOf(hSubRecord);
		const NInt count = subRecord.minutiae.count;
		std::vector<SortKey> keys(static_cast<size_t>(count));
		NFMinutia *arMinutiae = MinutiaeOf(subRecord);
		// The keys are finished before anything moves, so an unknown order returns with the
		// minutiae untouched.
		N_CHECK(MakeSortKeys(arMinutiae, count, static_cast<NUInt32>(order), keys.data()));
		// The old index as last criterion makes every pair distinct, so the result does not depend
		// on how std::sort treats equal elements.
		std::sort(keys.begin(), keys.end(), [](const SortKey &a, const SortKey &b) noexcept {
			if (a.key1 != b.key1) return a.key1 < b.key1;
			if (a.key2 != b.key2) return a.key2 < b.key2;
			return a.oldIndex < b.oldIndex;
		});

		NFMinutiaNeighbors *arEntries = EntriesOf(subRecord);
		// Positions are overwritten in new order while later ones may still need the old values,
		// so the moves read from copies.
		std::vector<NFMinutia> minutiae(arMinutiae, arMinutiae + count);
		std::vector<NFMinutiaNeighbors> entries(arEntries, arEntries + count);
		std::vector<NInt32> newIndexes(static_cast<size_t>(count));
		// The inverse of the sorted order: old indexes 2, 0, 1 give newIndexes 1, 2, 0. It must be
		// complete before the next loop, whose slots may refer to any minutia.
		for (NInt i = 0; i < count; ++i) newIndexes[keys[i].oldIndex] = i;
		for (NInt i = 0; i < count; ++i)
		{
			const NInt32 oldIndex = keys[i].oldIndex;
			arMinutiae[i] = minutiae[oldIndex];
			arEntries[i] = entries[oldIndex];
			for (NInt32 k = 0; k < arEntries[i].count; ++k)
			{
				NInt32 &slotIndex = arEntries[i].slots[k].Index;
				const NInt32 target = SlotTarget(slotIndex);
				if (target != emptyIndex && target < count) slotIndex = (slotIndex & ~0xFFFF) | newIndexes[target];
			}
			// The optional output tells for each new position where the minutia came from, and
			// needs room for count values.
			if (arIndexes) arIndexes[i] = oldIndex;
		}
		return N_OK;
	});
}

namespace
{

// The truncations' frame: brings the sub-record up to date and, when it
// holds more than maxCount minutiae, lets flag mark the ones to remove.
template <typename TFlag>
NResult Truncate(HNFSubRecord hSubRecord, NInt maxCount, TFlag flag) noexcept
{
	N_CHECK_TYPE(hSubRecord, NFSubRecordTypeOf);
	NFSubRecordData &subRecord = SubRecordOf(hSubRecord);
	// Done before flagging so that the removal works on entries already in the record's
	// ridge-counts type. It also means that truncating fails for a sub-record without an owner,
	// even when nothing would be removed.
	N_CHECK(UpdateSubRecord(subRecord));
	const NInt count = subRecord.minutiae.count;
	if (count <= maxCount) return N_OK;
	return NErrorBoundary([&]() -> NResult {
		std::vector<NBool> removed(static_cast<size_t>(count), NFalse);
		// The cap matters for a negative maxCount: 5 minutiae with a maxCount of -2 would ask for
		// 7 removals and get 5.
		const NInt64 toRemove = std::min<NInt64>(static_cast<NInt64>(count) - maxCount, count);
		if (flag(MinutiaeOf(subRecord), count, toRemove, removed.data()) == 0) return N_OK;
		return RemoveMinutiae(&subRecord, removed.data());
	});
}

}

NResult NFSubRecordTruncateMinutiaeByQuality(HNFSubRecord hSubRecord, NByte qualityThreshold, NInt maxCount) noexcept
{
	return Truncate(hSubRecord, maxCount,
		[qualityThreshold](const NFMinutia *arMinutiae, NInt count, NInt64 toRemove, NBool *arRemoved) {
			std::vector<NInt32> order(static_cast<size_t>(count));
			for (NInt i = 0; i < count; ++i) order[i] = i;
			std::sort(order.begin(), order.end(), [arMinutiae](NInt32 a, NInt32 b) noexcept {
				return arMinutiae[a].Quality != arMinutiae[b].Quality ? arMinutiae[a].Quality < arMinutiae[b].Quality
																	  : a < b;
			});
			NInt64 flagged = 0;
			// Walks from the lowest quality up and stops at the threshold even if too many remain.
			// Qualities 10, 30, 50, 70 with threshold 40 and maxCount 1 ask for three removals,
			// but only 10 and 30 go.
			for (NInt i = 0; i < count && flagged < toRemove && arMinutiae[order[i]].Quality < qualityThreshold; ++i)
			{
				arRemoved[order[i]] = NTrue;
				++flagged;
			}
			return flagged;
		});
}

NResult NFSubRecordTruncateMinutiae(HNFSubRecord hSubRecord, NInt maxCount) noexcept
{
	return Truncate(hSubRecord, maxCount, [](const NFMinutia *arMinutiae, NInt count, NInt64 toRemove, NBool *arRemoved) {
		NInt64 sumX = 0, sumY = 0;
		for (NInt i = 0; i < count; ++i)
		{
			sumX += arMinutiae[i].X;
			sumY += arMinutiae[i].Y;
		}
		// Drops one minutia per step, the farthest from the centre of those still present. The
		// sums shrink with each removal, so an outlier stops pulling the centre: X values 0, 0, 30
		// on one line give centre 10, 30 goes, and the next centre is 0. The work grows with count
		// times toRemove.
		for (NInt64 step = 0; step < toRemove; ++step)
		{
			const NInt64 remaining = count - step;
			const NInt64 centreX = RoundedMean(sumX, remaining), centreY = RoundedMean(sumY, remaining);
			NInt farthest = 0;
			// Starting at -1 lets a minutia lying exactly on the centre be chosen; the strict
			// comparison below gives ties to the lowest index.
			NInt64 farthestDistance = -1;
			for (NInt i = 0; i < count; ++i)
			{
				if (arRemoved[i]) continue;
				const NInt64 distance = SquaredDistance(arMinutiae[i], centreX, centreY);
				if (distance > farthestDistance)
				{
					farthestDistance = distance;
					farthest = i;
				}
			}
			arRemoved[farthest] = NTrue;
			sumX -= arMinutiae[farthest].X;
			sumY -= arMinutiae[farthest].Y;
		}
		return toRemove;
	});
}
