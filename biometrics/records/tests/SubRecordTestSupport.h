/*
 * Sets up a finger or palm record for neighbour tests and turns neighbour entries into nested
 * index lists. StoredIndexes reads what the sub-record holds, ReferenceIndexes builds the same
 * shape from a plain list of minutiae, and both give one inner list per entry, so a test can
 * compare them with one equality check. Neighbors and NeighborIndexes go through the handle API
 * instead, one minutia at a time.
 */
#ifndef SUB_RECORD_TEST_SUPPORT_H_INCLUDED
#define SUB_RECORD_TEST_SUPPORT_H_INCLUDED

// A record that owns the sub-records under test, with its ridge-counts type
// and minutia format set directly, and helpers to read entries back.

#include <KitTest.h>
#include <NFRecord.h>

#include "NeighborReference.h"
#include "subrecord/SubRecordData.h"

#include <vector>

namespace SubRecordTest
{

class Record
{
public:
	explicit Record(NUInt32 flags = NFR_ALLOW_OUT_OF_BOUNDS_FEATURES, bool palm = false, NUInt16 width = 1000,
		NUInt16 height = 1000)
	{
		// EXPECT_EQ and not ASSERT_EQ, because the latter returns from the function with a void
		// expression, which a constructor may not do.
		EXPECT_EQ(NFRecordCreateEx(palm ? NTrue : NFalse, width, height, 500, 500, flags, &h_), N_OK);
	}
	~Record() { NObjectFree(h_); }
	// The destructor frees h_, so a copy would free the same handle a second time.
	Record(const Record &) = delete;
	Record &operator=(const Record &) = delete;

	NFRecordData &data() { return RecordOf(h_); }
	HNFSubRecord sub(int i = 0) { return SubRecordHandle(data().subRecords[i]); }
	// The record's type; the sub-records follow at their next update.
	void SetRidgeCountsType(NInt32 type) { data().ridgeCountsType = type; }
	void SetMinutiaFormat(NInt32 format) { data().minutiaFormat = format; }

private:
	HNFRecord h_ = nullptr;
};

// Takes ints so that tests can pass computed values. The casts wrap silently: a direction of 256
// becomes 0 and an x of -1 becomes 65535.
inline NFMinutia Minutia(int x, int y, int direction, int quality = 0, int type = nfmtEnd)
{
	return NFMinutia{static_cast<NUInt16>(x), static_cast<NUInt16>(y), static_cast<NFMinutiaType>(type),
		static_cast<NByte>(direction), static_cast<NByte>(quality), 255, 255};
}

// Adds minutiae while the record has no neighbours, so nothing is built.
inline void AddAll(Record &record, const std::vector<NFMinutia> &minutiae, int sub = 0)
{
	const NInt32 type = record.data().ridgeCountsType;
	record.SetRidgeCountsType(nfrctNone);
	for (const NFMinutia &m : minutiae) ASSERT_EQ(NFSubRecordAddMinutia(record.sub(sub), &m), N_OK);
	record.SetRidgeCountsType(type);
}

// The slot indexes of every entry as the sub-record keeps them.
inline std::vector<std::vector<NInt32>> StoredIndexes(HNFSubRecord hSubRecord)
{
	NFSubRecordData &subRecord = SubRecordOf(hSubRecord);
	const auto *arEntries = static_cast<const NFMinutiaNeighbors *>(subRecord.neighbors.items);
	std::vector<std::vector<NInt32>> indexes;
	for (NInt i = 0; i < subRecord.neighbors.count; ++i)
	{
		// Only the first count slots of an entry are filled in, so the inner lists differ in
		// length.
		indexes.emplace_back();
		for (NInt32 k = 0; k < arEntries[i].count; ++k) indexes.back().push_back(arEntries[i].slots[k].Index);
	}
	return indexes;
}

inline std::vector<std::vector<NInt32>> ReferenceIndexes(const std::vector<NFMinutia> &minutiae, int type,
	bool matchingForm)
{
	std::vector<std::vector<NInt32>> indexes;
	for (const auto &entry : NeighborReference::Build(minutiae, type, matchingForm))
	{
		indexes.emplace_back();
		for (const auto &slot : entry) indexes.back().push_back(slot.index);
	}
	return indexes;
}

// One minutia's neighbours through the handle API.
inline std::vector<NFMinutiaNeighbor> Neighbors(HNFSubRecord hSubRecord, int minutia)
{
	std::vector<NFMinutiaNeighbor> slots(NF_MAX_MINUTIA_NEIGHBOR_COUNT);
	const NResult count = NFSubRecordGetMinutiaNeighbors(hSubRecord, minutia, slots.data(),
		static_cast<NInt>(slots.size()));
	EXPECT_GE(count, 0);
	// A negative count is an error code. Cast to size_t it would ask for a huge vector, so it
	// becomes an empty result after the failed expectation.
	slots.resize(count < 0 ? 0 : static_cast<size_t>(count));
	return slots;
}

inline std::vector<NInt32> NeighborIndexes(HNFSubRecord hSubRecord, int minutia)
{
	std::vector<NInt32> indexes;
	for (const NFMinutiaNeighbor &slot : Neighbors(hSubRecord, minutia)) indexes.push_back(slot.Index);
	return indexes;
}

inline std::vector<NFMinutia> MinutiaeOf(HNFSubRecord hSubRecord)
{
	// With a null buffer the call returns the number of minutiae, which sizes the buffer for the
	// second call.
	std::vector<NFMinutia> minutiae(static_cast<size_t>(NFSubRecordGetMinutiae(hSubRecord, nullptr, 0)));
	EXPECT_EQ(NFSubRecordGetMinutiae(hSubRecord, minutiae.data(), static_cast<NInt>(minutiae.size())),
		static_cast<NResult>(minutiae.size()));
	return minutiae;
}

}

#endif
