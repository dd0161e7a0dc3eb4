// Reading a stored record of six 50-minutia sub-records with eight
// neighbours each, fully and deferred with only the main sub-record used,
// in one run: the ratio is what deferred parsing saves a matcher that
// needs one sub-record (the aim is a quarter or less).

#include <benchmark/benchmark.h>
#include <NCore.h>
#include <NFRecord.h>

#include "../tests/NeighborReference.h"
#include "subrecord/SubRecordData.h"

#include <stdexcept>
#include <vector>

namespace
{

struct CoreScope
{
	CoreScope()
	{
		if (NCoreInit() < 0) throw std::runtime_error("core start-up failed");
	}
	~CoreScope() { NCoreUninit(NFalse); }
};

std::vector<NByte> StoredRecord()
{
	HNFRecord hRecord = nullptr;
	if (NFRecordCreate(1000, 1000, 500, 500, NFR_ALLOW_OUT_OF_BOUNDS_FEATURES, &hRecord) < 0)
		throw std::runtime_error("record creation failed");
	NFRecordData &record = RecordOf(hRecord);
	NFRecordSetCbeffProductType(hRecord, 0x0100);
	record.subRecordPresence = 31;
	for (int sub = 0; sub < NFR_SUB_RECORD_COUNT; ++sub)
		for (const NFMinutia &m : NeighborReference::RandomMinutiae(2026 + sub, 50, 500))
			if (NFSubRecordAddMinutia(SubRecordHandle(record.subRecords[sub]), &m) < 0)
				throw std::runtime_error("minutia refused");
	NFRecordSetRidgeCountsType(hRecord, nfrctEightNeighborsWithIndexes);
	NSizeType size = 0;
	NFRecordGetSize(hRecord, 0, &size);
	std::vector<NByte> bytes(size);
	if (NFRecordSaveToMemory(hRecord, bytes.data(), size, 0, &size) < 0) throw std::runtime_error("save failed");
	NObjectFree(hRecord);
	return bytes;
}

void ReadRecord(benchmark::State &state)
{
	CoreScope core;
	const std::vector<NByte> bytes = StoredRecord();
	const bool deferred = state.range(0) != 0;
	HNFRecord hRecord = nullptr;
	NFRecordCreate(1, 1, 1, 1, NFR_MATCHING_FORM, &hRecord);
	for (auto _ : state)
	{
		if (NFRecordReadFromMemory(hRecord, bytes.data(), bytes.size(), deferred ? NFR_DEFER_PARSING : 0, nullptr) < 0)
			throw std::runtime_error("read failed");
		if (deferred && NFSubRecordUpdate(SubRecordHandle(RecordOf(hRecord).subRecords[0])) < 0)
			throw std::runtime_error("parse failed");
		benchmark::ClobberMemory();
	}
	NObjectFree(hRecord);
}

} // namespace

BENCHMARK(ReadRecord)->Arg(0)->Arg(1)->ArgNames({"deferred"})->Unit(benchmark::kMicrosecond);
