#include "SubRecordTestSupport.h"

#include <algorithm>

namespace NeighborBuildCases
{

// Neighbours built through the distance and angle table equal, slot for
// slot, those of the floating-point reference.

using namespace SubRecordTest;

namespace
{

const NInt32 sectorTypes[] = {nfrctFourNeighbors, nfrctEightNeighbors, nfrctFourNeighborsWithIndexes,
	nfrctEightNeighborsWithIndexes};

TEST(NeighborBuild, EqualsTheFloatReferenceOnRandomSets)
{
	for (uint32_t seed = 1; seed <= 200; ++seed)
	{
		// Sets of 40 to 119 minutiae, every tenth a full finger set of 255 or a
		// tiny one (empty included).
		const int n = seed % 20 == 0 ? 255 : seed % 10 == 0 ? static_cast<int>(seed % 7) : 40 + static_cast<int>(seed % 80);
		const std::vector<NFMinutia> minutiae = NeighborReference::RandomMinutiae(seed, n);
		// Every type in the ordinary form; matching form on every fourth set.
		for (const bool matchingForm : {false, true})
		{
			if (matchingForm && seed % 4 != 0) continue;
			Record record(NFR_ALLOW_OUT_OF_BOUNDS_FEATURES | (matchingForm ? NFR_MATCHING_FORM : 0));
			AddAll(record, minutiae);
			for (const NInt32 type : sectorTypes)
			{
				SCOPED_TRACE(testing::Message() << "type " << type << " seed " << seed << " matching " << matchingForm);
				ASSERT_EQ(NFSubRecordClearMinutiae(record.sub()), N_OK);
				AddAll(record, minutiae);
				ASSERT_EQ(NFSubRecordBuildNeighbors(record.sub(), static_cast<NFRidgeCountsType>(type)), N_OK);
				ASSERT_EQ(StoredIndexes(record.sub()), ReferenceIndexes(minutiae, type, matchingForm));
			}
		}
	}
}

TEST(NeighborBuild, TheDistanceTableFollowsItsRule)
{
	// Through matching form the table's distance shows in the index.
	Record matching(NFR_ALLOW_OUT_OF_BOUNDS_FEATURES | NFR_MATCHING_FORM);
	AddAll(matching, {Minutia(0, 0, 0), Minutia(3, 4, 10), Minutia(183, 184, 0)});
	ASSERT_EQ(NFSubRecordBuildNeighbors(matching.sub(), nfrctEightNeighbors), N_OK);
	const auto indexes = StoredIndexes(matching.sub());
	// (3, 4) is 5 away at 0.927 rad = 37.8 -> 38 (sector 1); (183, 184) is
	// 259.5 from the first and 180 x 180 = 254.56 -> 255 from the second:
	// out of range from both.
	EXPECT_EQ(indexes[0][1], 1 | 5 << 16 | 10 << 24);
	EXPECT_EQ(indexes[2], std::vector<NInt32>(8, -1));
}

TEST(NeighborBuild, FourNeighborSectorsAroundAMinutiaFacingRight)
{
	Record record;
	record.SetRidgeCountsType(nfrctFourNeighbors);
	for (const NFMinutia &m : {Minutia(100, 100, 0), Minutia(150, 100, 0), Minutia(100, 150, 0), Minutia(50, 100, 0),
			 Minutia(100, 50, 0)})
		ASSERT_EQ(NFSubRecordAddMinutia(record.sub(), &m), N_OK);
	EXPECT_EQ(NeighborIndexes(record.sub(), 0), (std::vector<NInt32>{1, 2, 3, 4}));
	for (const NFMinutiaNeighbor &slot : Neighbors(record.sub(), 0)) EXPECT_EQ(slot.RidgeCount, 255);
	// Turned to face down (64), the same minutiae move one sector on.
	NFMinutia turned = Minutia(100, 100, 64);
	ASSERT_EQ(NFSubRecordSetMinutia(record.sub(), 0, &turned), N_OK);
	EXPECT_EQ(NeighborIndexes(record.sub(), 0), (std::vector<NInt32>{2, 3, 4, 1}));
}

TEST(NeighborBuild, AmongEquallyNearTheLowerIndexWins)
{
	Record record;
	record.SetRidgeCountsType(nfrctEightNeighbors);
	// 20.02 and 20 both round to 20: minutia 1 wins although it is farther.
	for (const NFMinutia &m : {Minutia(100, 100, 0), Minutia(120, 101, 0), Minutia(120, 100, 0)})
		ASSERT_EQ(NFSubRecordAddMinutia(record.sub(), &m), N_OK);
	EXPECT_EQ(NeighborIndexes(record.sub(), 0)[0], 1);
}

TEST(NeighborBuild, NoNeighbour255OrMoreApartInXOrY)
{
	Record record;
	record.SetRidgeCountsType(nfrctFourNeighbors);
	for (const NFMinutia &m : {Minutia(100, 100, 0), Minutia(355, 100, 0), Minutia(100, 354, 0)})
		ASSERT_EQ(NFSubRecordAddMinutia(record.sub(), &m), N_OK);
	// 254 below is in reach, 255 to the right is not.
	EXPECT_EQ(NeighborIndexes(record.sub(), 0), (std::vector<NInt32>{-1, 2, -1, -1}));
	EXPECT_EQ(NeighborIndexes(record.sub(), 1), (std::vector<NInt32>{-1, -1, -1, -1}));
}

TEST(NeighborBuild, OnlySectorTypesCanBeBuilt)
{
	Record record;
	for (NInt32 type : {0, 3, 4, 132})
	{
		EXPECT_EQ(NFSubRecordBuildNeighbors(record.sub(), static_cast<NFRidgeCountsType>(type)), N_E_INVALID_ENUM_ARGUMENT);
		EXPECT_LAST_ERROR(N_E_INVALID_ENUM_ARGUMENT, "ridgeCountsType is an invalid enum value", "ridgeCountsType");
	}
}

TEST(NeighborConversion, EightToFourKeepsTheNearerOctantOfEachQuadrant)
{
	for (uint32_t seed = 1; seed <= 20; ++seed)
	{
		for (const bool matchingForm : {false, true})
		{
			SCOPED_TRACE(seed);
			const auto minutiae = NeighborReference::RandomMinutiae(seed, 60, 400);
			Record record(NFR_ALLOW_OUT_OF_BOUNDS_FEATURES | (matchingForm ? NFR_MATCHING_FORM : 0));
			AddAll(record, minutiae);
			record.SetRidgeCountsType(nfrctEightNeighborsWithIndexes);
			ASSERT_EQ(NFSubRecordUpdate(record.sub()), N_OK);
			record.SetRidgeCountsType(nfrctFourNeighborsWithIndexes);
			ASSERT_EQ(NFSubRecordUpdate(record.sub()), N_OK);
			EXPECT_EQ(StoredIndexes(record.sub()), ReferenceIndexes(minutiae, nfrctFourNeighbors, matchingForm));
			EXPECT_EQ(SubRecordOf(record.sub()).ridgeCountsType, nfrctFourNeighborsWithIndexes);
		}
	}
}

TEST(NeighborConversion, IndexesAddedRemovedOrDroppedKeepTheSlots)
{
	const auto minutiae = NeighborReference::RandomMinutiae(7, 40, 300);
	Record record;
	AddAll(record, minutiae);
	record.SetRidgeCountsType(nfrctFourNeighbors);
	ASSERT_EQ(NFSubRecordUpdate(record.sub()), N_OK);
	const auto four = StoredIndexes(record.sub());
	EXPECT_EQ(four, ReferenceIndexes(minutiae, nfrctFourNeighbors, false));

	record.SetRidgeCountsType(nfrctFourNeighborsWithIndexes);
	ASSERT_EQ(NFSubRecordUpdate(record.sub()), N_OK);
	EXPECT_EQ(StoredIndexes(record.sub()), four);

	// To any neighbours: the used slots move to the front.
	record.SetRidgeCountsType(nfrctAnyNeighborsWithIndexes);
	ASSERT_EQ(NFSubRecordUpdate(record.sub()), N_OK);
	const auto any = StoredIndexes(record.sub());
	for (size_t i = 0; i < four.size(); ++i)
	{
		std::vector<NInt32> used;
		for (NInt32 index : four[i])
			if (index != -1) used.push_back(index);
		EXPECT_EQ(any[i], used) << i;
	}

	// Back to eight sectors: rebuilt from the minutiae.
	record.SetRidgeCountsType(nfrctEightNeighbors);
	ASSERT_EQ(NFSubRecordUpdate(record.sub()), N_OK);
	EXPECT_EQ(StoredIndexes(record.sub()), ReferenceIndexes(minutiae, nfrctEightNeighbors, false));

	record.SetRidgeCountsType(nfrctNone);
	ASSERT_EQ(NFSubRecordUpdate(record.sub()), N_OK);
	for (const auto &entry : StoredIndexes(record.sub())) EXPECT_TRUE(entry.empty());
}

TEST(NeighborConversion, RebuildingKeepsKnownRidgeCounts)
{
	const auto minutiae = NeighborReference::RandomMinutiae(11, 30, 250);
	Record record;
	AddAll(record, minutiae);
	record.SetRidgeCountsType(nfrctFourNeighborsWithIndexes);
	ASSERT_EQ(NFSubRecordUpdate(record.sub()), N_OK);
	// Ridge count = neighbour index + 1 on every used slot.
	for (int i = 0; i < 30; ++i)
	{
		const auto slots = Neighbors(record.sub(), i);
		for (int k = 0; k < 4; ++k)
		{
			if (slots[k].Index == -1) continue;
			const NFMinutiaNeighbor counted{slots[k].Index, static_cast<NByte>(slots[k].Index + 1)};
			ASSERT_EQ(NFSubRecordSetMinutiaNeighbor(record.sub(), i, k, &counted), N_OK);
		}
	}
	record.SetRidgeCountsType(nfrctEightNeighborsWithIndexes);
	ASSERT_EQ(NFSubRecordUpdate(record.sub()), N_OK);
	for (int i = 0; i < 30; ++i)
	{
		for (const NFMinutiaNeighbor &slot : Neighbors(record.sub(), i))
		{
			if (slot.Index == -1) continue;
			// A neighbour the four sectors already had keeps its count.
			const auto four = ReferenceIndexes(minutiae, nfrctFourNeighbors, false)[i];
			const bool known = std::find(four.begin(), four.end(), slot.Index) != four.end();
			EXPECT_EQ(slot.RidgeCount, known ? slot.Index + 1 : 255) << i << " " << slot.Index;
		}
	}
}

} // namespace

} // namespace NeighborBuildCases
