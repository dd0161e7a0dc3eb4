// Neighbour lists of 50 and 255 minutiae, built through the distance and
// angle table (the library) and by the floating-point reference of the
// tests (atan2 and sqrt per pair), in one run.  The ratio of the two is the
// gain of the table.

#include <benchmark/benchmark.h>
#include <NCore.h>
#include <NFRecord.h>

#include "../tests/NeighborReference.h"
#include "subrecord/SubRecordInternal.h"

#include <stdexcept>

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

std::vector<NFMinutia> Minutiae(int count)
{
	// A finger's worth of minutiae over about 500 x 500 units.
	return NeighborReference::RandomMinutiae(2026, count, 500);
}

void TableBuild(benchmark::State &state)
{
	CoreScope core;
	HNFRecord hRecord = nullptr;
	if (NFRecordCreate(1000, 1000, 500, 500, NFR_ALLOW_OUT_OF_BOUNDS_FEATURES, &hRecord) < 0)
		throw std::runtime_error("record creation failed");
	NFSubRecordData &subRecord = RecordOf(hRecord).subRecords[0];
	for (const NFMinutia &m : Minutiae(static_cast<int>(state.range(0))))
		if (NFSubRecordAddMinutia(SubRecordHandle(subRecord), &m) < 0) throw std::runtime_error("minutia refused");
	const NInt32 type = static_cast<NInt32>(state.range(1));
	for (auto _ : state)
	{
		if (Biometrics::RebuildNeighbors(subRecord, type, false) < 0) throw std::runtime_error("build failed");
		benchmark::DoNotOptimize(subRecord.neighbors.items);
		benchmark::ClobberMemory();
	}
	NObjectFree(hRecord);
}

void FloatReference(benchmark::State &state)
{
	const std::vector<NFMinutia> minutiae = Minutiae(static_cast<int>(state.range(0)));
	const int type = static_cast<int>(state.range(1));
	for (auto _ : state)
	{
		auto slots = NeighborReference::Build(minutiae, type, false);
		benchmark::DoNotOptimize(slots.data());
	}
}

} // namespace

BENCHMARK(TableBuild)->ArgsProduct({{50, 255}, {nfrctFourNeighbors, nfrctEightNeighbors}})->Unit(benchmark::kMicrosecond);
BENCHMARK(FloatReference)->ArgsProduct({{50, 255}, {nfrctFourNeighbors, nfrctEightNeighbors}})->Unit(benchmark::kMicrosecond);
