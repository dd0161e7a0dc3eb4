/*
 * Carries out the calls that change minutiae and that read or set neighbour slots. A call checks
 * its handle, has UpdateSubRecord parse and refresh what is waiting, then works on two parallel
 * lists in which entry i belongs to minutia i. Inserts and removals must keep those lists in step
 * and the slot indexes pointing at the right minutiae. The fixed four and eight neighbour forms
 * depend on minutia positions and are rebuilt after an insert or a move, while any-neighbours
 * entries are kept. Clearing alone skips the update.
 */
#include <NBiometricTypes.h>
#include <NCheck.h>
#include <NErrorBoundary.hpp>
#include <NMemory.h>

#include "subrecord/SubRecordInternal.h"

#include <vector>

// Changing minutiae and neighbour slots.  Every operation here brings the
// sub-record up to date first, so its neighbour entries are in the record's
// ridge-counts type.

using namespace Biometrics;

namespace
{

// Forces the values the record's format does not keep, then checks the
// minutia against the limits of the record's kind.
NResult CheckMinutia(const NFRecordData &record, bool allowOutOfBounds, NFMinutia &minutia) noexcept
{
	// Forcing comes before checking, so a Quality above the maximum is accepted when the record
	// keeps no quality.
	if (!(record.minutiaFormat & NFMF_HAS_QUALITY)) minutia.Quality = 0;
	if (!(record.minutiaFormat & NFMF_HAS_CURVATURE)) minutia.Curvature = 255;
	if (!(record.minutiaFormat & NFMF_HAS_G)) minutia.G = 255;
	// The unsigned cast makes a negative Type fail as well.
	bool valid = static_cast<NUInt32>(minutia.Type) <= 3 && minutia.Quality <= N_BIOMETRIC_QUALITY_MAX
		&& FeatureWithinLimits(record, allowOutOfBounds, minutia.X, minutia.Y);
	if (!valid) return NSetError(N_E_ARGUMENT, "Value pValue points to is invalid", "pValue");
	return N_OK;
}

// Checks the handle and *pValue, brings the sub-record up to date and gives
// the checked copy of the value that may go into it, with its record.
NResult PrepareMinutia(HNFSubRecord hSubRecord, const NFMinutia *pValue, NFSubRecordData **ppSubRecord,
	NFMinutia *pChecked, const NFRecordData **ppRecord) noexcept
{
	N_CHECK_TYPE(hSubRecord, NFSubRecordTypeOf);
	NFSubRecordData &subRecord = SubRecordOf(hSubRecord);
	N_CHECK_NULL(pValue);
	// The value is checked against the record before the update below, so a refused value does not
	// cause a parse.
	N_CHECK(OwnerOf(subRecord, ppRecord));
	*pChecked = *pValue;
	// Works on the copy, leaving the caller's value as it was; the flags are those the sub-record
	// keeps from its record.
	N_CHECK(CheckMinutia(**ppRecord, (subRecord.header.flags & NFR_ALLOW_OUT_OF_BOUNDS_FEATURES) != 0, *pChecked));
	N_CHECK(UpdateSubRecord(subRecord));
	*ppSubRecord = &subRecord;
	return N_OK;
}

// The entry of an existing minutia, with the list's index messages.
NResult EntryAt(NFSubRecordData &subRecord, NInt minutiaIndex, NFMinutiaNeighbors **ppEntry) noexcept
{
	// The result points into the list's own storage, so changes through it reach the entry, and it
	// must not be used after the list grows.
	void *pItem = nullptr;
	N_CHECK(NListGet(&subRecord.neighbors, sizeof(NFMinutiaNeighbors), minutiaIndex, &pItem));
	*ppEntry = static_cast<NFMinutiaNeighbors *>(pItem);
	return N_OK;
}

// The bound is the entry's count, not the size of its slots array.
NResult CheckSlotIndex(const NFMinutiaNeighbors &entry, NInt neighborIndex) noexcept
{
	if (neighborIndex < 0 || neighborIndex >= entry.count)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "index is out of range", "index");
	return N_OK;
}

// A slot as callers see it: the bare index.
NFMinutiaNeighbor Shown(const NFMinutiaNeighbor &slot) noexcept
{
	// Bits 16 and up may hold distance and direction: 0x00050007 is shown as 7, and an empty slot
	// stays -1.
	return {SlotTarget(slot.Index), slot.RidgeCount};
}

// True for the fixed four and eight neighbour forms, with or without indexes, whose entries must
// be rebuilt when a minutia moves.
bool KeepsSectorNeighbors(NInt32 ridgeCountsType) noexcept
{
	return ridgeCountsType != nfrctNone && ridgeCountsType != nfrctAnyNeighborsWithIndexes;
}

// Checks the handle, brings the sub-record up to date and hands it to work
// with its record.
template <typename TWork>
NResult WithCurrentSubRecord(HNFSubRecord hSubRecord, TWork work) noexcept
{
	// The handle's type is checked before the cast, and work runs only when the update and the
	// owner lookup have succeeded; its result is passed on unchanged.
	N_CHECK_TYPE(hSubRecord, NFSubRecordTypeOf);
	NFSubRecordData &subRecord = SubRecordOf(hSubRecord);
	N_CHECK(UpdateSubRecord(subRecord));
	const NFRecordData *pRecord = nullptr;
	N_CHECK(OwnerOf(subRecord, &pRecord));
	return work(subRecord, *pRecord);
}

} // namespace

NResult NFSubRecordSetMinutia(HNFSubRecord hSubRecord, NInt index, const NFMinutia *pValue) noexcept
{
	NFSubRecordData *pSubRecord = nullptr;
	NFMinutia minutia;
	const NFRecordData *pRecord = nullptr;
	N_CHECK(PrepareMinutia(hSubRecord, pValue, &pSubRecord, &minutia, &pRecord));
	NFSubRecordData &subRecord = *pSubRecord;
	void *pItem = nullptr;
	N_CHECK(NListGet(&subRecord.minutiae, sizeof(NFMinutia), index, &pItem));
	NFMinutia &stored = *static_cast<NFMinutia *>(pItem);
	// Position and direction are compared before the overwrite below; a change of type, quality,
	// curvature or G alone leaves the neighbours as they are.
	const bool moved = stored.X != minutia.X || stored.Y != minutia.Y || stored.Direction != minutia.Direction;
	stored = minutia;
	// The new value has to be in the list by now, as the rebuild works from the sub-record.
	if (moved && KeepsSectorNeighbors(pRecord->ridgeCountsType))
		N_CHECK(RebuildNeighbors(subRecord, pRecord->ridgeCountsType, true));
	return N_OK;
}

NResult NFSubRecordAddMinutia(HNFSubRecord hSubRecord, const NFMinutia *pValue) noexcept
{
	N_CHECK_TYPE(hSubRecord, NFSubRecordTypeOf);
	N_CHECK_NULL(pValue);
	// Until a pending sub-record is parsed its list count is not the real one, so the update must
	// precede reading the count as the insert position.
	N_CHECK(UpdateSubRecord(SubRecordOf(hSubRecord)));
	return NFSubRecordInsertMinutia(hSubRecord, SubRecordOf(hSubRecord).minutiae.count, pValue);
}

NResult NFSubRecordInsertMinutia(HNFSubRecord hSubRecord, NInt index, const NFMinutia *pValue) noexcept
{
	NFSubRecordData *pSubRecord = nullptr;
	NFMinutia minutia;
	const NFRecordData *pRecord = nullptr;
	N_CHECK(PrepareMinutia(hSubRecord, pValue, &pSubRecord, &minutia, &pRecord));
	NFSubRecordData &subRecord = *pSubRecord;
	// The limit is tested before the insert, so a full sub-record is refused unchanged.
	const NInt limit = IsPalmRecord(*pRecord) ? NFR_MAX_PALM_MINUTIA_COUNT : NFR_MAX_FINGER_MINUTIA_COUNT;
	if (subRecord.minutiae.count >= limit) return NSetError(N_E_INVALID_OPERATION);
	// Room in both lists first, so a failure changes neither.
	N_CHECK(NListEnsureCapacity(&subRecord.neighbors, sizeof(NFMinutiaNeighbors), subRecord.neighbors.count + 1));
	// A bad index fails here, before either list has changed.
	N_CHECK(NListInsert(&subRecord.minutiae, sizeof(NFMinutia), index, &minutia));
	NFMinutiaNeighbors empty;
	ClearEntry(empty);
	// Same index as the minutia, to keep the lists parallel; the room was reserved above.
	N_CHECK(NListInsert(&subRecord.neighbors, sizeof(NFMinutiaNeighbors), index, &empty));

	const NInt32 type = pRecord->ridgeCountsType;
	if (type == nfrctNone) return N_OK;
	// The count already includes the new minutia, so appending has index equal to count - 1 and no
	// slot needs shifting.
	if (index < subRecord.minutiae.count - 1)
	{
		NFMinutiaNeighbors *arEntries = EntriesOf(subRecord);
		for (NInt32 i = 0; i < subRecord.neighbors.count; ++i)
			for (NInt32 k = 0; k < arEntries[i].count; ++k)
			{
				NInt32 &slotIndex = arEntries[i].slots[k].Index;
				// Slots naming a minutia at or after the insert now mean the next one: inserting
				// at 2 leaves 1 alone and turns 2 into 3. Adding to the whole Index keeps its
				// upper bits, so 0x00050002 becomes 0x00050003.
				if (slotIndex != emptyIndex && SlotTarget(slotIndex) >= index) ++slotIndex;
			}
	}
	// A new minutia may belong among the neighbours of others, so fixed forms are rebuilt; an
	// any-neighbours entry for it stays empty until filled.
	if (type != nfrctAnyNeighborsWithIndexes) N_CHECK(RebuildNeighbors(subRecord, type, true));
	return N_OK;
}

NResult NFSubRecordRemoveMinutia(HNFSubRecord hSubRecord, NInt index) noexcept
{
	return WithCurrentSubRecord(hSubRecord, [&](NFSubRecordData &subRecord, const NFRecordData &) noexcept {
		void *pItem = nullptr;
		// Serves to check the index, which is used unchecked in the vector below; the item itself
		// is not needed.
		N_CHECK(NListGet(&subRecord.minutiae, sizeof(NFMinutia), index, &pItem));
		// The vector may throw when it allocates, and this function is noexcept, so the boundary
		// has to turn that into a result.
		return Tessivar::NErrorBoundary([&]() -> NResult {
			// RemoveMinutiae takes one flag per minutia; a single removal sets just one.
			std::vector<NBool> removed(static_cast<size_t>(subRecord.minutiae.count), NFalse);
			removed[index] = NTrue;
			return RemoveMinutiae(&subRecord, removed.data());
		});
	});
}

// Does not parse pending bytes, so even a malformed pending sub-record can be cleared.
NResult NFSubRecordClearMinutiae(HNFSubRecord hSubRecord) noexcept
{
	N_CHECK_TYPE(hSubRecord, NFSubRecordTypeOf);
	NFSubRecordData &subRecord = SubRecordOf(hSubRecord);
	const NFRecordData *pRecord = nullptr;
	N_CHECK(OwnerOf(subRecord, &pRecord));
	subRecord.minutiae.count = 0;
	subRecord.neighbors.count = 0;
	// Stored bytes still waiting would bring the minutiae back.
	subRecord.parsed = NTrue;
	// Empty lists are right for any ridge-counts type, so they are marked current in the record's
	// type.
	subRecord.neighborsValid = NTrue;
	subRecord.ridgeCountsType = pRecord->ridgeCountsType;
	return N_OK;
}

// The result is written after the entry has been found, so a bad index leaves *pValue untouched.
NResult NFSubRecordGetMinutiaNeighborCount(HNFSubRecord hSubRecord, NInt minutiaIndex, NInt *pValue) noexcept
{
	return WithCurrentSubRecord(hSubRecord, [&](NFSubRecordData &subRecord, const NFRecordData &) noexcept {
		N_CHECK_NULL(pValue);
		NFMinutiaNeighbors *pEntry = nullptr;
		N_CHECK(EntryAt(subRecord, minutiaIndex, &pEntry));
		*pValue = pEntry->count;
		return N_OK;
	});
}

NResult NFSubRecordGetMinutiaNeighbor(HNFSubRecord hSubRecord, NInt minutiaIndex, NInt neighborIndex,
	NFMinutiaNeighbor *pValue) noexcept
{
	return WithCurrentSubRecord(hSubRecord, [&](NFSubRecordData &subRecord, const NFRecordData &) noexcept {
		N_CHECK_NULL(pValue);
		NFMinutiaNeighbors *pEntry = nullptr;
		N_CHECK(EntryAt(subRecord, minutiaIndex, &pEntry));
		// Slots past the entry's count are refused, even though the array has room for them.
		N_CHECK(CheckSlotIndex(*pEntry, neighborIndex));
		*pValue = Shown(pEntry->slots[neighborIndex]);
		return N_OK;
	});
}

NResult NFSubRecordGetMinutiaNeighbors(HNFSubRecord hSubRecord, NInt minutiaIndex, NFMinutiaNeighbor *arValues,
	NInt valuesLength) noexcept
{
	return WithCurrentSubRecord(hSubRecord, [&](NFSubRecordData &subRecord, const NFRecordData &) noexcept {
		NFMinutiaNeighbors *pEntry = nullptr;
		N_CHECK(EntryAt(subRecord, minutiaIndex, &pEntry));
		// Copies the slots as they are kept, packed bits included, and gives the number of them or
		// an error code.
		const NResult count = NCopyRowRawDst(pEntry->slots, pEntry->count, sizeof(NFMinutiaNeighbor), arValues,
			valuesLength);
		if (N_FAILED(count)) return NPassError(count);
		// Strips the packed bits in the caller's array, not in the entry, which still needs them.
		// Without an array the count alone is returned.
		if (arValues)
			for (NInt k = 0; k < count; ++k) arValues[k] = Shown(arValues[k]);
		return count;
	});
}

NResult NFSubRecordSetMinutiaNeighbor(HNFSubRecord hSubRecord, NInt minutiaIndex, NInt neighborIndex,
	const NFMinutiaNeighbor *pValue) noexcept
{
	N_CHECK_TYPE(hSubRecord, NFSubRecordTypeOf);
	N_CHECK_NULL(pValue);
	return WithCurrentSubRecord(hSubRecord, [&](NFSubRecordData &subRecord, const NFRecordData &record) noexcept {
		NFMinutiaNeighbors *pEntry = nullptr;
		N_CHECK(EntryAt(subRecord, minutiaIndex, &pEntry));
		N_CHECK(CheckSlotIndex(*pEntry, neighborIndex));
		const NFMinutiaNeighbor value = *pValue;
		const NInt32 count = subRecord.minutiae.count;
		// The range runs from -1, an empty slot, to the last minutia; the rules below narrow it by
		// ridge-counts type.
		if (value.Index < emptyIndex || value.Index >= count)
			return NSetError(N_E_ARGUMENT, "Value pValue points to is invalid", "pValue");
		NFMinutiaNeighbor &slot = pEntry->slots[neighborIndex];
		const NInt32 type = record.ridgeCountsType;
		if (!HasIndexes(type))
		{
			// Without stored indexes the caller may change the ridge count alone, so the index
			// must equal the one the slot already shows.
			if (value.Index != SlotTarget(slot.Index)) return NSetError(N_E_INVALID_OPERATION);
		}
		else if (type == nfrctAnyNeighborsWithIndexes)
		{
			// An any-neighbours entry has a count of its own, so a slot within it may not be
			// emptied.
			if (value.Index == emptyIndex) return NSetError(N_E_ARGUMENT, "Value pValue points to is invalid", "pValue");
		}
		else if (value.Index == emptyIndex && value.RidgeCount != unknownRidgeCount)
		{
			// In the fixed forms with indexes an empty slot must have an unknown ridge count: -1
			// with unknown passes, -1 with 3 does not.
			return NSetError(N_E_ARGUMENT, "pValue is invalid", "pValue");
		}
		// Stores the bare index, dropping the distance and direction bits of the former neighbour.
		slot.Index = value.Index;
		slot.RidgeCount = value.RidgeCount;
		// Matching form keeps distance and direction in the upper bits, so they are worked out
		// anew for the chosen neighbour; an empty slot has none.
		if (IsMatchingForm(subRecord) && slot.Index != emptyIndex)
			slot.Index = MatchingIndex(MinutiaeOf(subRecord), minutiaIndex, slot.Index);
		return N_OK;
	});
}
