/*
 * Drives the sub-record functions through a Record wrapper and checks the returned code, the
 * last-error text and the state left behind. The usual path sets a format or ridge counts type on
 * the record, adds minutiae, runs one operation and compares StoredIndexes with ReferenceIndexes,
 * computed from a plain vector that the test edits in the same way. Two tests write neighbour
 * entries straight into the list's memory, and call NFSubRecordUpdate before taking the pointer.
 * The tests share no state, since each builds its own records or handles.
 */
#include "SubRecordTestSupport.h"

#include <NBiometricTypes.h>

#include <algorithm>

namespace SubRecordCases
{

// The sub-record's own operations: values, limits, removal and insertion
// with neighbour upkeep, sorting, truncation, copying and the owner rules.

using namespace SubRecordTest;

namespace
{

TEST(SubRecordMinutiae, ValuesAreCheckedAgainstTheRecordsKindAndFormat)
{
	// A 500 by 400 record takes coordinates up to 499 and 399, so the first minutia sits on the
	// last valid corner.
	Record finger(0, false, 500, 400);
	NFMinutia m = Minutia(499, 399, 0);
	EXPECT_EQ(NFSubRecordAddMinutia(finger.sub(), &m), N_OK);
	// Each value breaks one rule: X equal to the width, Y equal to the height, and a fifth
	// argument of 4.
	for (const NFMinutia &bad : {Minutia(500, 10, 0), Minutia(10, 400, 0), Minutia(10, 10, 0, 0, 4)})
	{
		EXPECT_EQ(NFSubRecordAddMinutia(finger.sub(), &bad), N_E_ARGUMENT);
		EXPECT_LAST_ERROR(N_E_ARGUMENT, "Value pValue points to is invalid", "pValue");
	}
	// With this flag the 500 by 400 size no longer limits coordinates. The bound becomes 2047, the
	// largest 11-bit value, and 2048 is refused.
	Record outOfBounds(NFR_ALLOW_OUT_OF_BOUNDS_FEATURES, false, 500, 400);
	m = Minutia(2047, 2047, 0);
	EXPECT_EQ(NFSubRecordAddMinutia(outOfBounds.sub(), &m), N_OK);
	m = Minutia(2048, 10, 0);
	EXPECT_EQ(NFSubRecordAddMinutia(outOfBounds.sub(), &m), N_E_ARGUMENT);
	// The palm record needs no flag to go past its 100 by 100 size: 16383, the largest 14-bit
	// value, is accepted and 16384 is not.
	Record palm(0, true, 100, 100);
	m = Minutia(16383, 16383, 0);
	EXPECT_EQ(NFSubRecordAddMinutia(palm.sub(), &m), N_OK);
	m = Minutia(16384, 0, 0);
	EXPECT_EQ(NFSubRecordAddMinutia(palm.sub(), &m), N_E_ARGUMENT);

	// Values the format does not keep are forced before the check.
	m = Minutia(10, 10, 0, 101);
	m.Curvature = 7;
	m.G = 8;
	// The quality of 101 passes here because the format has no quality: it becomes 0 before the
	// range check, while Curvature and G become 255. The read below proves that the forced values,
	// not 7 and 8, were stored.
	ASSERT_EQ(NFSubRecordSetMinutia(finger.sub(), 0, &m), N_OK);
	NFMinutia stored{};
	ASSERT_EQ(NFSubRecordGetMinutia(finger.sub(), 0, &stored), N_OK);
	EXPECT_EQ(std::make_tuple(stored.Quality, stored.Curvature, stored.G), std::make_tuple(0, 255, 255));
	// Once the format keeps all three values nothing is forced, so the same 101 now fails the
	// check. 100 is the highest quality accepted, and 7 and 8 come back unchanged.
	finger.SetMinutiaFormat(NFMF_HAS_QUALITY | NFMF_HAS_CURVATURE | NFMF_HAS_G);
	EXPECT_EQ(NFSubRecordSetMinutia(finger.sub(), 0, &m), N_E_ARGUMENT);
	m.Quality = 100;
	ASSERT_EQ(NFSubRecordSetMinutia(finger.sub(), 0, &m), N_OK);
	ASSERT_EQ(NFSubRecordGetMinutia(finger.sub(), 0, &stored), N_OK);
	EXPECT_EQ(std::make_tuple(stored.Quality, stored.Curvature, stored.G), std::make_tuple(100, 7, 8));
}

TEST(SubRecordMinutiae, AFingerSubRecordHolds255)
{
	Record finger;
	finger.SetRidgeCountsType(nfrctFourNeighbors);
	AddAll(finger, NeighborReference::RandomMinutiae(3, 255, 900));
	NFMinutia m = Minutia(1, 1, 0);
	// The limit depends on the count, not on the value, so the code is N_E_INVALID_OPERATION
	// rather than N_E_ARGUMENT. The refused call must leave the count at 255.
	EXPECT_EQ(NFSubRecordAddMinutia(finger.sub(), &m), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, nullptr, nullptr);
	NInt count = 0;
	ASSERT_EQ(NFSubRecordGetMinutiaCount(finger.sub(), &count), N_OK);
	EXPECT_EQ(count, 255);
	Record palm(0, true);
	// One more than a finger holds, to show that the 255 limit does not apply to a palm
	// sub-record.
	AddAll(palm, NeighborReference::RandomMinutiae(3, 256, 900));
	ASSERT_EQ(NFSubRecordGetMinutiaCount(palm.sub(), &count), N_OK);
	EXPECT_EQ(count, 256);
}

TEST(SubRecordMinutiae, IndexesAndListAccessorsUseTheListRules)
{
	Record record;
	AddAll(record, {Minutia(1, 1, 0), Minutia(2, 2, 0)});
	NFMinutia m = Minutia(3, 3, 0);
	// Insertion allows an index equal to the count, which appends, so with two minutiae the first
	// bad index is 3. Setting needs an existing element, so there 2 is already out of range, with
	// a different message.
	EXPECT_EQ(NFSubRecordInsertMinutia(record.sub(), 3, &m), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "index is greater than NList.Count", nullptr);
	EXPECT_EQ(NFSubRecordSetMinutia(record.sub(), 2, &m), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "index is greater than or equal to NList.Count", nullptr);
	EXPECT_EQ(NFSubRecordRemoveMinutia(record.sub(), -1), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "index is less than zero", nullptr);
	EXPECT_EQ(NFSubRecordGetMinutia(record.sub(), 0, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pValue is NULL", "pValue");

	// A null destination of length 0 asks for the size: the return value is the count, 2. A real
	// buffer that is too short, one place for two minutiae, is refused instead of being partly
	// filled and reported as a success.
	EXPECT_EQ(NFSubRecordGetMinutiae(record.sub(), nullptr, 0), 2);
	NFMinutia one[1];
	EXPECT_EQ(NFSubRecordGetMinutiae(record.sub(), one, 1), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "dstLength is insufficient", nullptr);

	// Capacity cannot drop below the two minutiae already held. Raising it to 300 is allowed
	// although a finger sub-record holds at most 255, and the neighbour list must grow to the same
	// capacity because it runs parallel to the minutiae.
	EXPECT_EQ(NFSubRecordSetMinutiaCapacity(record.sub(), 1), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "value is less than NList.Count", nullptr);
	ASSERT_EQ(NFSubRecordSetMinutiaCapacity(record.sub(), 300), N_OK);
	NInt capacity = 0;
	ASSERT_EQ(NFSubRecordGetMinutiaCapacity(record.sub(), &capacity), N_OK);
	EXPECT_EQ(capacity, 300);
	EXPECT_EQ(SubRecordOf(record.sub()).neighbors.capacity, 300);
}

// Adding and updating depend on the owning record, so they fail on a sub-record created alone.
// Reading the count needs nothing from the owner and still works.
TEST(SubRecordOwner, OperationsThatNeedTheRecordRefuseWithoutOne)
{
	HNFSubRecord hLoose = nullptr;
	ASSERT_EQ(NObjectCreate(NFSubRecordTypeOf(), &hLoose), N_OK);
	NFMinutia m = Minutia(1, 1, 0);
	EXPECT_EQ(NFSubRecordAddMinutia(hLoose, &m), N_E_NULL_REFERENCE);
	EXPECT_LAST_ERROR(N_E_NULL_REFERENCE, nullptr, nullptr);
	EXPECT_EQ(NFSubRecordUpdate(hLoose), N_E_NULL_REFERENCE);
	// Starts at -1 so that a result of 0 shows the call really wrote the count.
	NInt count = -1;
	EXPECT_EQ(NFSubRecordGetMinutiaCount(hLoose, &count), N_OK);
	EXPECT_EQ(count, 0);

	// An owner of another type.
	HNFSubRecord hOwned = nullptr;
	ASSERT_EQ(NObjectCreate(NFSubRecordTypeOf(), &hOwned), N_OK);
	// The owner here is itself a sub-record, so an owner exists but is not a record. That gives
	// N_E_INVALID_CAST, where a missing owner gives N_E_NULL_REFERENCE.
	ASSERT_EQ(NObjectOwn(hLoose, hOwned), N_OK);
	EXPECT_EQ(NFSubRecordClearMinutiae(hOwned), N_E_INVALID_CAST);
	EXPECT_LAST_ERROR(N_E_INVALID_CAST, nullptr, nullptr);
	// The owned object is freed through its owner, and so before the owner itself is freed.
	NObjectFreeOwned(hLoose, hOwned);
	NObjectFree(hLoose);

	EXPECT_EQ(NFSubRecordUpdate(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hSubRecord is NULL", "hSubRecord");
	Record record;
	// Passes the record's own handle where a sub-record is expected: a valid object of the wrong
	// type must be caught by the type check.
	EXPECT_EQ(NFSubRecordUpdate(SubRecordOf(record.sub()).header.hOwner), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hSubRecord type is not the one that is expected", "hSubRecord");
	// A record's sub-records are parts: freeing one does nothing.
	EXPECT_FALSE(NObjectFree(record.sub()));
}

TEST(SubRecordRemoval, RemovingMinutia2Of5KeepsTheRidgeCountsOfNeighboursThatStay)
{
	Record record;
	record.SetRidgeCountsType(nfrctEightNeighborsWithIndexes);
	const std::vector<NFMinutia> minutiae = {Minutia(100, 100, 0), Minutia(140, 100, 64), Minutia(120, 120, 128),
		Minutia(100, 140, 192), Minutia(60, 100, 32)};
	for (const NFMinutia &m : minutiae) ASSERT_EQ(NFSubRecordAddMinutia(record.sub(), &m), N_OK);
	// Ridge count 10 * minutia + neighbour on every used slot.
	for (int i = 0; i < 5; ++i)
	{
		// This is a copy taken before the writes below, so the indexes read in the loop are those
		// from before any ridge count was set. The counts encode both ends of the pair: minutia 4
		// with neighbour 3 gets 43, and no pair reaches 255.
		const auto slots = Neighbors(record.sub(), i);
		for (int k = 0; k < 8; ++k)
		{
			if (slots[k].Index == -1) continue;
			const NFMinutiaNeighbor counted{slots[k].Index, static_cast<NByte>(10 * i + slots[k].Index)};
			ASSERT_EQ(NFSubRecordSetMinutiaNeighbor(record.sub(), i, k, &counted), N_OK);
		}
	}
	// The neighbour sets before the removal are needed later to tell a neighbour that stayed from
	// one that newly filled a slot.
	const auto before = ReferenceIndexes(minutiae, nfrctEightNeighbors, false);
	ASSERT_EQ(NFSubRecordRemoveMinutia(record.sub(), 2), N_OK);

	std::vector<NFMinutia> rest = minutiae;
	rest.erase(rest.begin() + 2);
	EXPECT_EQ(MinutiaeOf(record.sub()).size(), 4u);
	EXPECT_EQ(StoredIndexes(record.sub()), ReferenceIndexes(rest, nfrctEightNeighbors, false));
	// Maps positions after the removal to those before it. New minutia 3 was 4 and new neighbour 2
	// was 3, so if they were neighbours before, the slot must still hold 43.
	const int oldIndexOf[] = {0, 1, 3, 4};
	for (int i = 0; i < 4; ++i)
	{
		const int oldI = oldIndexOf[i];
		for (const NFMinutiaNeighbor &slot : Neighbors(record.sub(), i))
		{
			if (slot.Index == -1)
			{
				EXPECT_EQ(slot.RidgeCount, 255);
				continue;
			}
			const int oldNeighbor = oldIndexOf[slot.Index];
			// A minutia that became a neighbour through the removal has no earlier ridge count to
			// carry over, so its slot must hold 255, the same value as in an empty slot.
			const bool wasNeighbor = std::count(before[oldI].begin(), before[oldI].end(), oldNeighbor) != 0;
			EXPECT_EQ(slot.RidgeCount, wasNeighbor ? 10 * oldI + oldNeighbor : 255) << i << " " << slot.Index;
		}
	}
}

TEST(SubRecordRemoval, AnyNeighboursDropSlotsOfTheRemovedMinutia)
{
	Record record;
	AddAll(record, {Minutia(10, 10, 0), Minutia(20, 10, 0), Minutia(30, 10, 0), Minutia(40, 10, 0)});
	record.SetRidgeCountsType(nfrctAnyNeighborsWithIndexes);
	ASSERT_EQ(NFSubRecordUpdate(record.sub()), N_OK);
	NFSubRecordData &subRecord = SubRecordOf(record.sub());
	auto *arEntries = static_cast<NFMinutiaNeighbors *>(subRecord.neighbors.items);
	// The entry of minutia 0 is filled by hand with three neighbours. Removing minutia 1 drops {1,
	// 5}, and the other two close the gap and are renumbered: {2, 6} becomes {1, 6} and {3, 7}
	// becomes {2, 7}. The freed third slot must go back to index -1.
	arEntries[0].count = 3;
	arEntries[0].slots[0] = {1, 5};
	arEntries[0].slots[1] = {2, 6};
	arEntries[0].slots[2] = {3, 7};
	ASSERT_EQ(NFSubRecordRemoveMinutia(record.sub(), 1), N_OK);
	const auto slots = Neighbors(record.sub(), 0);
	ASSERT_EQ(slots.size(), 2u);
	EXPECT_EQ(std::make_pair(slots[0].Index, slots[0].RidgeCount), std::make_pair(1, NByte(6)));
	EXPECT_EQ(std::make_pair(slots[1].Index, slots[1].RidgeCount), std::make_pair(2, NByte(7)));
	EXPECT_EQ(arEntries[0].slots[2].Index, -1);
}

TEST(SubRecordInsertion, InsertingAndMovingKeepTheNeighboursOfTheRecordsType)
{
	for (const NInt32 type : {nfrctFourNeighbors, nfrctEightNeighborsWithIndexes})
	{
		Record record;
		record.SetRidgeCountsType(type);
		std::vector<NFMinutia> minutiae = NeighborReference::RandomMinutiae(5, 40, 300);
		for (const NFMinutia &m : minutiae) ASSERT_EQ(NFSubRecordAddMinutia(record.sub(), &m), N_OK);
		const NFMinutia inserted = Minutia(150, 150, 77);
		// Inserting at 3 shifts every later minutia by one, so stored indexes must be renumbered
		// as well as recomputed around the new point.
		ASSERT_EQ(NFSubRecordInsertMinutia(record.sub(), 3, &inserted), N_OK);
		minutiae.insert(minutiae.begin() + 3, inserted);
		EXPECT_EQ(StoredIndexes(record.sub()), ReferenceIndexes(minutiae, type, false));
		// The new position is one unit from the minutia inserted at 3, so minutia 10 leaves its
		// old surroundings and joins new ones. Neighbours must be corrected at both places.
		const NFMinutia moved = Minutia(151, 150, 77);
		ASSERT_EQ(NFSubRecordSetMinutia(record.sub(), 10, &moved), N_OK);
		minutiae[10] = moved;
		EXPECT_EQ(StoredIndexes(record.sub()), ReferenceIndexes(minutiae, type, false));
	}
	// With any neighbours, insertion only renumbers.
	Record record;
	AddAll(record, {Minutia(10, 10, 0), Minutia(20, 10, 0)});
	record.SetRidgeCountsType(nfrctAnyNeighborsWithIndexes);
	ASSERT_EQ(NFSubRecordUpdate(record.sub()), N_OK);
	auto *arEntries = static_cast<NFMinutiaNeighbors *>(SubRecordOf(record.sub()).neighbors.items);
	// Minutia 0 points to 1. After an insertion at the front it is minutia 1 and must point to 2,
	// while the new minutia 0 starts with no neighbours.
	arEntries[0].count = 1;
	arEntries[0].slots[0] = {1, 3};
	const NFMinutia front = Minutia(5, 5, 0);
	ASSERT_EQ(NFSubRecordInsertMinutia(record.sub(), 0, &front), N_OK);
	EXPECT_EQ(NeighborIndexes(record.sub(), 1), std::vector<NInt32>{2});
	EXPECT_TRUE(Neighbors(record.sub(), 0).empty());
}

TEST(SubRecordNeighbors, SlotRulesFollowTheRecordsType)
{
	Record record;
	record.SetRidgeCountsType(nfrctFourNeighbors);
	for (const NFMinutia &m : {Minutia(100, 100, 0), Minutia(150, 100, 0), Minutia(100, 150, 0)})
		ASSERT_EQ(NFSubRecordAddMinutia(record.sub(), &m), N_OK);
	// Slot 0 of minutia 0 belongs to minutia 1. Naming minutia 2 would change the index, which
	// this type refuses, while {1, 4} names the same neighbour and changes just the ridge count.
	NFMinutiaNeighbor slot{2, 4};
	// Without stored indexes only the ridge count can change.
	EXPECT_EQ(NFSubRecordSetMinutiaNeighbor(record.sub(), 0, 0, &slot), N_E_INVALID_OPERATION);
	slot = {1, 4};
	ASSERT_EQ(NFSubRecordSetMinutiaNeighbor(record.sub(), 0, 0, &slot), N_OK);
	NFMinutiaNeighbor read{};
	ASSERT_EQ(NFSubRecordGetMinutiaNeighbor(record.sub(), 0, 0, &read), N_OK);
	EXPECT_EQ(std::make_pair(read.Index, read.RidgeCount), std::make_pair(1, NByte(4)));
	// Two ranges are checked with different messages: the slot, 0 to 3 for this type, and the
	// minutia, 0 to 2 here.
	EXPECT_EQ(NFSubRecordGetMinutiaNeighbor(record.sub(), 0, 4, &read), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "index is out of range", "index");
	EXPECT_EQ(NFSubRecordGetMinutiaNeighbor(record.sub(), 3, 0, &read), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "index is greater than or equal to NList.Count", nullptr);
	// Index 3 names no minutia, so the value itself is invalid. That differs from the earlier
	// index 2, which was a valid minutia in the wrong slot.
	slot = {3, 4};
	EXPECT_EQ(NFSubRecordSetMinutiaNeighbor(record.sub(), 0, 0, &slot), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "Value pValue points to is invalid", "pValue");
	EXPECT_EQ(NFSubRecordSetMinutiaNeighbor(record.sub(), 0, 0, nullptr), N_E_ARGUMENT_NULL);

	record.SetRidgeCountsType(nfrctFourNeighborsWithIndexes);
	// With stored indexes a slot may be emptied, but an empty slot must carry ridge count 255.
	// Emptying keeps the slot, so the count is still 4.
	slot = {-1, 4};
	EXPECT_EQ(NFSubRecordSetMinutiaNeighbor(record.sub(), 0, 0, &slot), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "pValue is invalid", "pValue");
	slot = {-1, 255};
	EXPECT_EQ(NFSubRecordSetMinutiaNeighbor(record.sub(), 0, 0, &slot), N_OK);
	NInt count = 0;
	ASSERT_EQ(NFSubRecordGetMinutiaNeighborCount(record.sub(), 0, &count), N_OK);
	EXPECT_EQ(count, 4);

	// Changing to any neighbours drops empty slots: slot 0 was emptied above, so the remaining
	// neighbour 2 moves to the front. The slot variable still holds {-1, 255}, which this type
	// refuses because its lists have no empty slots.
	record.SetRidgeCountsType(nfrctAnyNeighborsWithIndexes);
	ASSERT_EQ(NFSubRecordUpdate(record.sub()), N_OK);
	EXPECT_EQ(NeighborIndexes(record.sub(), 0), std::vector<NInt32>{2});
	EXPECT_EQ(NFSubRecordSetMinutiaNeighbor(record.sub(), 0, 0, &slot), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "Value pValue points to is invalid", "pValue");
}

TEST(SubRecordNeighbors, MatchingFormKeepsDistanceAndTurnInsideTheIndex)
{
	Record record(NFR_ALLOW_OUT_OF_BOUNDS_FEATURES | NFR_MATCHING_FORM);
	record.SetRidgeCountsType(nfrctFourNeighborsWithIndexes);
	for (const NFMinutia &m : {Minutia(100, 100, 10), Minutia(130, 140, 250)})
		ASSERT_EQ(NFSubRecordAddMinutia(record.sub(), &m), N_OK);
	// 50 away; 250 - 10 = 240.
	const auto stored = StoredIndexes(record.sub());
	// The index takes the low 16 bits, the distance the next 8 and the turn the top 8. The offsets
	// 30 and 40 give 50, so the value is 0xF0320001. The unsigned 240 keeps the shift into the top
	// bit from overflowing a signed int.
	EXPECT_EQ(stored[0][0], static_cast<NInt32>(1 | 50 << 16 | 240u << 24));
	EXPECT_EQ(NeighborIndexes(record.sub(), 0), (std::vector<NInt32>{1, -1, -1, -1}));
	// The caller passes the plain index 1, and the packed distance and turn must survive the
	// write.
	NFMinutiaNeighbor slot{1, 9};
	ASSERT_EQ(NFSubRecordSetMinutiaNeighbor(record.sub(), 0, 0, &slot), N_OK);
	EXPECT_EQ(StoredIndexes(record.sub())[0][0], stored[0][0]);
}

TEST(SubRecordSort, OrdersMinutiaeAndRenumbersNeighbours)
{
	Record record;
	record.SetMinutiaFormat(NFMF_HAS_QUALITY);
	record.SetRidgeCountsType(nfrctEightNeighborsWithIndexes);
	const std::vector<NFMinutia> minutiae = {Minutia(30, 5, 200, 40, 2), Minutia(10, 9, 100, 60, 1),
		Minutia(30, 1, 50, 40, 2), Minutia(20, 7, 0, 20, 1)};
	for (const NFMinutia &m : minutiae) ASSERT_EQ(NFSubRecordAddMinutia(record.sub(), &m), N_OK);
	const struct
	{
		NFMinutiaOrder order;
		// The old index of the minutia at each new position. For ascending X, {1, 3, 2, 0} means X
		// runs 10, 20, 30, 30, and the tie at 30 is settled by Y, 1 before 5. For distance, the
		// centre is the mean position, about (22.5, 5.5), to which minutia 3 at (20, 7) is
		// closest.
		std::vector<NInt> expected;
	} cases[] = {{NFMO_X | NFMO_ASCENDING, {1, 3, 2, 0}}, {NFMO_X | NFMO_DESCENDING, {0, 2, 3, 1}},
		{NFMO_Y | NFMO_ASCENDING, {2, 0, 3, 1}}, {NFMO_DIRECTION | NFMO_DESCENDING, {0, 1, 2, 3}},
		{NFMO_QUALITY | NFMO_ASCENDING, {3, 0, 2, 1}}, {NFMO_TYPE | NFMO_DESCENDING, {1, 3, 0, 2}},
		{NFMO_DISTANCE_FROM_CENTER | NFMO_ASCENDING, {3, 0, 2, 1}}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.order);
		Record sorted;
		sorted.SetMinutiaFormat(NFMF_HAS_QUALITY);
		sorted.SetRidgeCountsType(nfrctEightNeighborsWithIndexes);
		for (const NFMinutia &m : minutiae) ASSERT_EQ(NFSubRecordAddMinutia(sorted.sub(), &m), N_OK);
		std::vector<NInt> oldIndexes(4);
		ASSERT_EQ(NFSubRecordSortMinutiae(sorted.sub(), c.order, oldIndexes.data()), N_OK);
		EXPECT_EQ(oldIndexes, c.expected);
		std::vector<NFMinutia> reordered;
		for (NInt old : c.expected) reordered.push_back(minutiae[old]);
		const auto now = MinutiaeOf(sorted.sub());
		// X and Y are below 1000 here, so the sum identifies the position uniquely.
		for (size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i].X * 1000 + now[i].Y, reordered[i].X * 1000 + reordered[i].Y);
		// The neighbours follow their minutiae to the new positions.
		EXPECT_EQ(StoredIndexes(sorted.sub()), ReferenceIndexes(reordered, nfrctEightNeighbors, false));
	}
	EXPECT_EQ(NFSubRecordSortMinutiae(record.sub(), 20 | NFMO_ASCENDING, nullptr), N_E_NOT_IMPLEMENTED);
	EXPECT_LAST_ERROR(N_E_NOT_IMPLEMENTED, nullptr, nullptr);
}

TEST(SubRecordTruncation, ByQualityStopsAtTheThreshold)
{
	Record record;
	record.SetMinutiaFormat(NFMF_HAS_QUALITY);
	record.SetRidgeCountsType(nfrctFourNeighbors);
	std::vector<NFMinutia> minutiae;
	// Minutiae 4 and 9 get qualities 10 and 29, and the others run from 30 to 44.
	for (int i = 0; i < 15; ++i) minutiae.push_back(Minutia(20 * i + 5, 10 + i, 8 * i, i == 4 ? 10 : i == 9 ? 29 : 30 + i));
	for (const NFMinutia &m : minutiae) ASSERT_EQ(NFSubRecordAddMinutia(record.sub(), &m), N_OK);
	// Going from 15 to 10 would allow five removals, but just two minutiae are below 30. A quality
	// equal to the threshold stays, so 13 remain.
	ASSERT_EQ(NFSubRecordTruncateMinutiaeByQuality(record.sub(), 30, 10), N_OK);
	std::vector<NFMinutia> rest = minutiae;
	// Erases the higher index first so that index 4 still names the same element.
	rest.erase(rest.begin() + 9);
	rest.erase(rest.begin() + 4);
	EXPECT_EQ(MinutiaeOf(record.sub()).size(), 13u);
	EXPECT_EQ(StoredIndexes(record.sub()), ReferenceIndexes(rest, nfrctFourNeighbors, false));
	// At most Count - maxCount go, the worst first.
	ASSERT_EQ(NFSubRecordTruncateMinutiaeByQuality(record.sub(), 100, 12), N_OK);
	const auto left = MinutiaeOf(record.sub());
	ASSERT_EQ(left.size(), 12u);
	EXPECT_EQ(left.front().Quality, 31);
}

TEST(SubRecordTruncation, ByDistanceDropsTheFarthestFromTheCentreOfTheRest)
{
	Record record;
	record.SetRidgeCountsType(nfrctEightNeighbors);
	AddAll(record, {Minutia(100, 100, 0), Minutia(110, 100, 0), Minutia(100, 110, 0), Minutia(300, 300, 0),
		Minutia(110, 110, 0), Minutia(105, 80, 0)});
	ASSERT_EQ(NFSubRecordUpdate(record.sub()), N_OK);
	ASSERT_EQ(NFSubRecordTruncateMinutiae(record.sub(), 4), N_OK);
	// (300, 300) first; then the centre of the five is (105, 100) and
	// (105, 80) is farthest from it.
	const auto left = MinutiaeOf(record.sub());
	std::vector<int> xs;
	for (const NFMinutia &m : left) xs.push_back(m.X * 1000 + m.Y);
	// The survivors keep their original order, written as X * 1000 + Y.
	EXPECT_EQ(xs, (std::vector<int>{100100, 110100, 100110, 110110}));
	EXPECT_EQ(StoredIndexes(record.sub()), ReferenceIndexes(left, nfrctEightNeighbors, false));
	// A limit above the current count removes nothing and still succeeds.
	ASSERT_EQ(NFSubRecordTruncateMinutiae(record.sub(), 10), N_OK);
	EXPECT_EQ(MinutiaeOf(record.sub()).size(), 4u);
}

TEST(SubRecordCopyAndClear, CopyFillsAnEmptyTarget)
{
	Record source, target;
	source.SetRidgeCountsType(nfrctFourNeighborsWithIndexes);
	target.SetRidgeCountsType(nfrctFourNeighborsWithIndexes);
	const auto minutiae = NeighborReference::RandomMinutiae(9, 20, 200);
	for (const NFMinutia &m : minutiae) ASSERT_EQ(NFSubRecordAddMinutia(source.sub(), &m), N_OK);
	SubRecordOf(source.sub()).quality = 42;
	ASSERT_EQ(NFSubRecordCopy(target.sub(3), source.sub()), N_OK);
	EXPECT_EQ(StoredIndexes(target.sub(3)), StoredIndexes(source.sub()));
	EXPECT_EQ(SubRecordOf(target.sub(3)).quality, 42);
	EXPECT_EQ(SubRecordOf(target.sub(3)).ridgeCountsType, nfrctFourNeighborsWithIndexes);
	// The target now holds minutiae, so a second copy is refused rather than merged or
	// overwritten. The null source is reported first even though the target is not empty.
	EXPECT_EQ(NFSubRecordCopy(target.sub(3), source.sub()), N_E_INVALID_OPERATION);
	EXPECT_EQ(NFSubRecordCopy(target.sub(3), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hSrcSubRecord is NULL", "hSrcSubRecord");

	// Clearing the minutiae keeps the ridge counts type, while NFSubRecordClear also resets the
	// type to nfrctNone and the quality from 42 to 255.
	ASSERT_EQ(NFSubRecordClearMinutiae(target.sub(3)), N_OK);
	EXPECT_TRUE(MinutiaeOf(target.sub(3)).empty());
	EXPECT_EQ(SubRecordOf(target.sub(3)).ridgeCountsType, nfrctFourNeighborsWithIndexes);
	ASSERT_EQ(NFSubRecordClear(source.sub()), N_OK);
	EXPECT_TRUE(MinutiaeOf(source.sub()).empty());
	EXPECT_EQ(SubRecordOf(source.sub()).ridgeCountsType, nfrctNone);
	EXPECT_EQ(SubRecordOf(source.sub()).quality, 255);
}

} // namespace

} // namespace SubRecordCases
