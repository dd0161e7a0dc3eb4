/*
 * Exercises the NFRecord functions on records in memory: creation, setters, singular points, the
 * orientation grid, cloning, and derivation of light and small records. MakeRecord and Minutia
 * supply the inputs, and OwnedHandle releases what the library hands out. Calls go through the
 * public functions, while RecordOf opens the data behind a handle so that a test can prepare or
 * inspect state directly. Refusals are checked by code and often by the last error, which has to
 * be read before another call can replace it.
 */
#include <KitOwned.h>
#include <KitTest.h>
#include <NBiometricTypes.h>
#include <NFRecord.h>

#include "subrecord/SubRecordData.h"

#include <vector>

namespace RecordCases
{

using KitTest::OwnedHandle;

namespace
{

// The defaults give a 500 by 500 finger record, so coordinates from 0 to 499 lie inside it. It
// uses EXPECT because a function returning a value cannot use ASSERT.
OwnedHandle MakeRecord(bool palm = false, NUInt32 flags = 0, NUInt16 width = 500)
{
	OwnedHandle record;
	EXPECT_EQ(NFRecordCreateEx(palm ? NTrue : NFalse, width, 500, 500, 500, flags, record.out()), N_OK);
	return record;
}

// The casts are needed because braces refuse narrowing from int. Curvature 40 and G 90 differ from
// 255, the value a cleared field takes, so a reset is visible.
NFMinutia Minutia(int x, int y, int direction, int quality = 0)
{
	return NFMinutia{static_cast<NUInt16>(x), static_cast<NUInt16>(y), nfmtEnd, static_cast<NByte>(direction),
		static_cast<NByte>(quality), 40, 90};
}

} // namespace

TEST(Record, CreationAndDefaultsOfEachKind)
{
	OwnedHandle earlier = MakeRecord();
	// Starts as a copy of a live handle, so the null check below proves that a failed creation
	// clears the output. The copy owns nothing; earlier still releases the record.
	HNFRecord hRecord = earlier;
	EXPECT_EQ(NFRecordCreate(0, 480, 500, 500, 0, &hRecord), N_E_ARGUMENT);
	EXPECT_EQ(hRecord, nullptr);

	OwnedHandle finger = MakeRecord();
	NFPosition position{};
	NFImpressionType impression{};
	NByte quality = 0, g = 0;
	// These start values differ from the expected 0, as quality and g above differ from 255, so a
	// getter that succeeds without writing is caught.
	NInt count = -1, boWidth = -1;
	ASSERT_EQ(NFRecordGetPosition(finger, &position), N_OK);
	ASSERT_EQ(NFRecordGetImpressionType(finger, &impression), N_OK);
	ASSERT_EQ(NFRecordGetQuality(finger, &quality), N_OK);
	ASSERT_EQ(NFRecordGetG(finger, &g), N_OK);
	ASSERT_EQ(NFRecordGetMinutiaCount(finger, &count), N_OK);
	ASSERT_EQ(NFRecordGetBoWidth(finger, &boWidth), N_OK);
	EXPECT_EQ(position, 0);
	EXPECT_EQ(impression, 0);
	EXPECT_EQ(quality, 255);
	EXPECT_EQ(g, 255);
	EXPECT_EQ(count, 0);
	EXPECT_EQ(boWidth, 0);

	OwnedHandle palm = MakeRecord(true);
	// The variables still hold the finger's zeros, so 20 and 10 must come from the palm record.
	ASSERT_EQ(NFRecordGetPosition(palm, &position), N_OK);
	ASSERT_EQ(NFRecordGetImpressionType(palm, &impression), N_OK);
	EXPECT_EQ(position, 20);
	EXPECT_EQ(impression, 10);

	NUInt16 width = 0;
	EXPECT_EQ(NFRecordGetWidth(nullptr, &width), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hRecord is NULL", "hRecord");
	EXPECT_EQ(NFRecordGetWidth(finger, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pValue is NULL", "pValue");
}

// What a setter accepts depends on the kind of record. Impression type 10, the default of a palm,
// is refused for a finger, and pattern class 1 is refused for a palm, which here takes only 0.
TEST(Record, HeaderSettersKeepKindAndCompatibility)
{
	OwnedHandle finger = MakeRecord();
	ASSERT_EQ(NFRecordSetImpressionType(finger, static_cast<NFImpressionType>(1)), N_OK);
	EXPECT_EQ(NFRecordSetImpressionType(finger, static_cast<NFImpressionType>(10)), N_E_INVALID_ENUM_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_INVALID_ENUM_ARGUMENT, "value is an invalid enum value", "value");
	EXPECT_EQ(NFRecordSetPosition(finger, static_cast<NFPosition>(11)), N_E_INVALID_ENUM_ARGUMENT);
	EXPECT_EQ(NFRecordSetPosition(finger, static_cast<NFPosition>(3)), N_OK);

	struct Case
	{
		bool palm;
		NInt32 patternClass;
		NResult result;
	};
	// For fingers the accepted classes have a gap: 12 and 15 pass while 13 does not, so a plain
	// range check would be wrong.
	for (const Case &c : {Case{false, 12, N_OK}, Case{false, 15, N_OK}, Case{false, 13, N_E_INVALID_ENUM_ARGUMENT},
			 Case{false, -1, N_E_INVALID_ENUM_ARGUMENT}, Case{true, 0, N_OK}, Case{true, 1, N_E_INVALID_ENUM_ARGUMENT}})
	{
		OwnedHandle record = MakeRecord(c.palm);
		EXPECT_EQ(NFRecordSetPatternClass(record, c.patternClass), c.result) << c.patternClass;
	}
	EXPECT_EQ(NFRecordSetRidgeCountsType(finger, static_cast<NFRidgeCountsType>(3)), N_E_INVALID_ENUM_ARGUMENT);
	// The format is a set of three bits, so 7 is its largest value and 8 the first unknown bit.
	EXPECT_EQ(NFRecordSetMinutiaFormat(finger, 8), N_E_INVALID_ENUM_ARGUMENT);
}

// Setting 0x0200 over 0x0100 must drop the optional sub-records with their minutiae; setting
// 0x0100 again is the control that must keep them.
TEST(Record, ProductTypeClearsOptionalSubRecordsItNoLongerAllows)
{
	for (NUInt16 product : {NUInt16(0x0200), NUInt16(0x0100)})
	{
		OwnedHandle record = MakeRecord();
		NFRecordData &data = RecordOf(record);
		ASSERT_EQ(NFRecordSetCbeffProductType(record, 0x0100), N_OK);
		// Written straight into the data, after the product type, since changing the type may
		// clear it. Bit k stands for sub-record k + 1, so 7 announces sub-records 1 to 3, and
		// number 2 used below is one of them.
		data.subRecordPresence = 7;
		NFMinutia m = Minutia(100, 100, 10);
		ASSERT_EQ(NFSubRecordAddMinutia(SubRecordHandle(data.subRecords[2]), &m), N_OK);
		ASSERT_EQ(NFRecordSetCbeffProductType(record, product), N_OK);
		bool kept = product == 0x0100;
		EXPECT_EQ(data.subRecordPresence, kept ? 7 : 0);
		EXPECT_EQ(data.subRecords[2].minutiae.count, kept ? 1 : 0);
	}
}

TEST(Record, ClearingAFormatBitResetsThatValueEverywhere)
{
	OwnedHandle record = MakeRecord();
	ASSERT_EQ(NFRecordSetMinutiaFormat(record, NFMF_HAS_QUALITY | NFMF_HAS_CURVATURE | NFMF_HAS_G), N_OK);
	NFMinutia m = Minutia(100, 100, 10, 50);
	NFRecordData &data = RecordOf(record);
	ASSERT_EQ(NFRecordAddMinutia(record, &m), N_OK);
	ASSERT_EQ(NFSubRecordAddMinutia(SubRecordHandle(data.subRecords[5]), &m), N_OK);
	// Drops only the G bit. G must go from 90 to 255 in the main sub-record and also in number 5,
	// although this test sets no presence bit for it, while quality 50 and curvature 40 survive.
	ASSERT_EQ(NFRecordSetMinutiaFormat(record, NFMF_HAS_QUALITY | NFMF_HAS_CURVATURE), N_OK);
	for (int sub : {0, 5})
	{
		NFMinutia got{};
		ASSERT_EQ(NFSubRecordGetMinutia(SubRecordHandle(data.subRecords[sub]), 0, &got), N_OK);
		EXPECT_EQ(got.G, 255);
		EXPECT_EQ(got.Quality, 50);
		EXPECT_EQ(got.Curvature, 40);
	}
}

// A finger record takes 15 cores and a palm 255; one more is an invalid operation, not an invalid
// argument. The later parts move on to coordinates, directions, indexes and destination sizes.
TEST(Record, SingularPointLimitsByKind)
{
	OwnedHandle finger = MakeRecord();
	NFCore core{100, 100, -1};
	for (int i = 0; i < 15; ++i) ASSERT_EQ(NFRecordAddCore(finger, &core), N_OK);
	EXPECT_EQ(NFRecordAddCore(finger, &core), N_E_INVALID_OPERATION);
	OwnedHandle palm = MakeRecord(true);
	for (int i = 0; i < 255; ++i) ASSERT_EQ(NFRecordAddCore(palm, &core), N_OK);
	EXPECT_EQ(NFRecordAddCore(palm, &core), N_E_INVALID_OPERATION);

	struct Case
	{
		NUInt32 flags;
		NUInt16 x;
		NResult result;
	};
	// Without the flag a coordinate must lie inside the 500 wide record. With it the limit becomes
	// 2047, the largest 11-bit value, so 2048 is refused even then.
	for (const Case &c : {Case{0, 2047, N_E_ARGUMENT}, Case{NFR_ALLOW_OUT_OF_BOUNDS_FEATURES, 2047, N_OK},
			 Case{NFR_ALLOW_OUT_OF_BOUNDS_FEATURES, 2048, N_E_ARGUMENT}, Case{0, 499, N_OK}})
	{
		OwnedHandle record = MakeRecord(false, c.flags);
		NFCore first{10, 10, 0};
		ASSERT_EQ(NFRecordAddCore(record, &first), N_OK);
		NFCore moved{c.x, 10, 0};
		EXPECT_EQ(NFRecordSetCore(record, 0, &moved), c.result) << c.x;
	}
	// 256 is one past the largest direction, while the -1 put in its place is accepted.
	NFDelta delta{10, 10, 0, 255, 256};
	EXPECT_EQ(NFRecordAddDelta(finger, &delta), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "Value pValue points to is invalid", "pValue");
	delta.Direction3 = -1;
	EXPECT_EQ(NFRecordInsertDelta(finger, 0, &delta), N_OK);
	// One delta is stored, so 2 lies beyond the end. Inserting refuses only an index greater than
	// the count, whereas reading, as with the empty double-core list below, also refuses one equal
	// to it.
	EXPECT_EQ(NFRecordInsertDelta(finger, 2, &delta), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "index is greater than NList.Count", "index");
	NFDoubleCore doubleCore{};
	EXPECT_EQ(NFRecordGetDoubleCore(finger, 0, &doubleCore), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "index is greater than or equal to NList.Count", nullptr);
	std::vector<NFCore> cores(14);
	// A null destination of length 0 asks for the count. A destination of 14 for 15 cores is
	// refused rather than filled in part.
	EXPECT_EQ(NFRecordGetCores(finger, nullptr, 0), 15);
	EXPECT_EQ(NFRecordGetCores(finger, cores.data(), 14), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "dstLength is insufficient", nullptr);
}

TEST(Record, BlockOrientationGrid)
{
	OwnedHandle record = MakeRecord();
	EXPECT_EQ(NFRecordSetBlockOrientationsSize(record, 129, 1), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "boWidth is out of range", "boWidth");
	EXPECT_EQ(NFRecordSetBlockOrientationsSize(record, 1, -1), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "boHeight is less than zero", "boHeight");
	EXPECT_EQ(NFRecordSetBlockOrientations(record, 2, 2, nullptr), N_E_ARGUMENT_NULL);
	NInt boWidth = -1;
	// None of the three refused calls may leave a partial size behind. A null grid is then
	// accepted for 0 by 0, because there are no cells to read.
	ASSERT_EQ(NFRecordGetBoWidth(record, &boWidth), N_OK);
	EXPECT_EQ(boWidth, 0);
	EXPECT_EQ(NFRecordSetBlockOrientations(record, 0, 0, nullptr), N_OK);
}

// Compares each part of the clone with its source, then changes the clone to show that the two
// share no grid.
TEST(Record, CloneCopiesEverythingAndLeavesTheSource)
{
	OwnedHandle source = MakeRecord(false, NFR_ALLOW_OUT_OF_BOUNDS_FEATURES);
	ASSERT_EQ(NFRecordSetMinutiaFormat(source, NFMF_HAS_QUALITY), N_OK);
	ASSERT_EQ(NFRecordSetRidgeCountsType(source, nfrctEightNeighborsWithIndexes), N_OK);
	for (int i = 0; i < 6; ++i)
	{
		NFMinutia m = Minutia(40 + 50 * i, 60 + 30 * i, 20 * i, 10 + i);
		ASSERT_EQ(NFRecordAddMinutia(source, &m), N_OK);
	}
	NFCore core{10, 20, 30};
	NFDelta delta{30, 40, 1, 2, -1};
	ASSERT_EQ(NFRecordAddCore(source, &core), N_OK);
	ASSERT_EQ(NFRecordAddDelta(source, &delta), N_OK);
	std::vector<NByte> grid(120);
	for (size_t i = 0; i < grid.size(); ++i) grid[i] = static_cast<NByte>(i);
	ASSERT_EQ(NFRecordSetBlockOrientations(source, 10, 12, grid.data()), N_OK);

	OwnedHandle clone;
	ASSERT_EQ(NObjectClone(source, clone.out()), N_OK);
	NFRecordData &a = RecordOf(source);
	NFRecordData &b = RecordOf(clone);
	EXPECT_EQ(b.header.flags, a.header.flags);
	EXPECT_EQ(b.minutiaFormat, a.minutiaFormat);
	EXPECT_EQ(b.ridgeCountsType, a.ridgeCountsType);
	std::vector<NFMinutia> ma(6), mb(6);
	ASSERT_EQ(NFRecordGetMinutiae(source, ma.data(), 6), 6);
	ASSERT_EQ(NFRecordGetMinutiae(clone, mb.data(), 6), 6);
	EXPECT_EQ(memcmp(ma.data(), mb.data(), sizeof(NFMinutia) * 6), 0);
	for (int i = 0; i < 6; ++i)
	{
		std::vector<NFMinutiaNeighbor> na(16), nb(16);
		// The return value is the number of neighbours, so it serves both as the expected result
		// for the clone and as the loop bound.
		NResult count = NFRecordGetMinutiaNeighbors(source, i, na.data(), 16);
		ASSERT_EQ(NFRecordGetMinutiaNeighbors(clone, i, nb.data(), 16), count);
		for (NResult k = 0; k < count; ++k) EXPECT_EQ(na[k].Index, nb[k].Index);
	}
	EXPECT_EQ(NFRecordGetCores(clone, nullptr, 0), 1);
	EXPECT_EQ(NFRecordGetDeltas(clone, nullptr, 0), 1);
	NByte *pGrid = nullptr;
	ASSERT_EQ(NFRecordGetBlockOrientations(clone, &pGrid), N_OK);
	EXPECT_EQ(std::vector<NByte>(pGrid, pGrid + 120), grid);
	// The pointer leads into the clone's own grid. Its first cell becomes 99 while the source's
	// must still read 0, which a shared grid would not give.
	pGrid[0] = 99;
	ASSERT_EQ(NFRecordGetBlockOrientations(source, &pGrid), N_OK);
	EXPECT_EQ(pGrid[0], 0);
}

// A light record can be made only from a source of product type 0x0100 with all five optional
// sub-records. Presence 7 and product type 0x0200 each fail, with separate messages.
TEST(Record, LightAndSmallRecords)
{
	OwnedHandle record = MakeRecord();
	HNFRecord hLight = nullptr;
	ASSERT_EQ(NFRecordSetCbeffProductType(record, 0x0100), N_OK);
	RecordOf(record).subRecordPresence = 7;
	EXPECT_EQ(NFRecordCreateLightRecord(record, NFalse, NTrue, &hLight), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "The specified hRecord is not large", nullptr);
	OwnedHandle other = MakeRecord();
	ASSERT_EQ(NFRecordSetCbeffProductType(other, 0x0200), N_OK);
	EXPECT_EQ(NFRecordCreateLightRecord(other, NFalse, NTrue, &hLight), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "The specified hRecord is not generated with non-light extractor", nullptr);

	NFRecordData &data = RecordOf(record);
	data.subRecordPresence = 31;
	ASSERT_EQ(NFRecordSetRidgeCountsType(record, nfrctFourNeighborsWithIndexes), N_OK);
	// Sub-record 4 gets 7 minutiae and sub-record 5 gets 8, so the counts reveal which source
	// block ended up where.
	for (int sub : {4, 5})
		for (int i = 0; i < 3 + sub; ++i)
		{
			NFMinutia m = Minutia(30 + 40 * i, 50 + 20 * i, 7 * i);
			ASSERT_EQ(NFSubRecordAddMinutia(SubRecordHandle(data.subRecords[sub]), &m), N_OK);
		}
	OwnedHandle light;
	ASSERT_EQ(NFRecordCreateLightRecord(record, NFalse, NFalse, light.out()), N_OK);
	NFRecordData &l = RecordOf(light);
	EXPECT_EQ(l.cbeffProductType, 0x0200);
	EXPECT_EQ(l.subRecordPresence, 1);
	EXPECT_EQ(l.ridgeCountsType, nfrctNone);
	// Sub-records 4 and 5 of the source have become the main one and the first optional one, which
	// is why the presence is 1.
	EXPECT_EQ(l.subRecords[0].minutiae.count, 7);
	EXPECT_EQ(l.subRecords[1].minutiae.count, 8);
	OwnedHandle small;
	ASSERT_EQ(NFRecordCreateSmallRecord(record, small.out()), N_OK);
	NFRecordData &s = RecordOf(small);
	EXPECT_EQ(s.subRecordPresence, 0);
	EXPECT_EQ(s.ridgeCountsType, nfrctFourNeighborsWithIndexes);
	NInt neighborCount = 0;
	// The source's main sub-record was given no minutiae, so minutia 0 of the small record has to
	// stem from an optional one. It keeps the ridge-counts type and thus four slots.
	ASSERT_EQ(NFRecordGetMinutiaNeighborCount(small, 0, &neighborCount), N_OK);
	EXPECT_EQ(neighborCount, 4);
}

TEST(Record, WholeRecordOperationArguments)
{
	OwnedHandle record = MakeRecord();
	// A sort order needs a key and a direction: the key alone is refused, and so is 20 as a key.
	// The truncation limits follow the same pattern, with 256 minutiae and quality 101 both
	// refused. An empty record is fine for the valid calls.
	EXPECT_EQ(NFRecordSortMinutiae(record, NFMO_X | NFMO_ASCENDING), N_OK);
	EXPECT_EQ(NFRecordSortMinutiae(record, NFMO_X), N_E_ARGUMENT);
	EXPECT_EQ(NFRecordSortMinutiae(record, 20 | NFMO_ASCENDING), N_E_ARGUMENT);
	EXPECT_EQ(NFRecordTruncateMinutiae(record, 256), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_EQ(NFRecordTruncateMinutiaeByQuality(record, 101, 10), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_EQ(NFRecordTruncateMinutiaeByQuality(record, 30, 10), N_OK);
}

} // namespace RecordCases
