// One second of 48 kHz sound through prepared sound-format conversions, next
// to the plain loops a caller would write: Stereo 16-bit to Mono 32-bit
// floating point (-1 ... 1) against an averaging scalar loop, and a copy-only
// conversion against memcpy.

#include <NCore.h>
#include <NSoundFormat.h>

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string.h>
#include <vector>

namespace
{

constexpr NInt samples = 48000;
constexpr NSoundFormat stereo16S = 0x412002, mono32F = 0x521001;

struct CoreScope
{
	CoreScope()
	{
		if (NCoreInit() < 0) throw std::runtime_error("core start-up failed");
	}
	~CoreScope()
	{
		NCoreUninit(NFalse);
	}
};

// Interleaved pairs, 96000 values in all. The product wraps to 16 bits, which spreads the values
// over both signs: index 4 gives 31676, index 5 gives 39595 - 65536 = -25941.
std::vector<NInt16> StereoSamples()
{
	std::vector<NInt16> values(2 * samples);
	for (size_t i = 0; i < values.size(); i++) values[i] = static_cast<NInt16>(i * 7919);
	return values;
}

// Prepares one conversion of all 48000 samples and repeats it over the same buffers, so set-up
// stays outside the timed loop. Both buffers must stay alive until the function returns.
void Run(benchmark::State &state, NSoundFormat dstFormat, void *pDst, NSoundFormat srcFormat, const void *pSrc)
{
	CoreScope core;
	void *const dstPlanes[1] = {pDst};
	const void *const srcPlanes[1] = {pSrc};
	HNSoundFormatConversion h = nullptr;
	if (NSoundFormatConversionCreate(dstFormat, nullptr, 0, nullptr, 0, dstPlanes, 1, 0, 0, srcFormat, nullptr, 0,
			nullptr, 0, srcPlanes, 1, 0, 0, samples, &h) < 0)
		throw std::runtime_error("conversion refused");
	for (auto _ : state)
	{
		NSoundFormatConversionConvert(h);
		// Nothing reads the destination, so this makes the compiler treat the written memory as
		// used.
		benchmark::ClobberMemory();
	}
	NObjectFree(h);
	// Counts samples per channel, as the plain loops do, so the reported rates can be compared.
	state.SetItemsProcessed(state.iterations() * samples);
}

void StereoToMonoFloat(benchmark::State &state)
{
	const std::vector<NInt16> src = StereoSamples();
	std::vector<float> dst(samples);
	Run(state, mono32F, dst.data(), stereo16S, src.data());
}

void StereoToMonoFloatPlainLoop(benchmark::State &state)
{
	const std::vector<NInt16> src = StereoSamples();
	std::vector<float> dst(samples);
	for (auto _ : state)
	{
		// Adding 32768 moves each channel to 0 ... 65535, so the sum divided by 65535 lies in 0
		// ... 2 and ends in -1 ... 1. Two values of -32768 give -1, two of 32767 give 1.
		for (NInt i = 0; i < samples; i++)
			dst[i] = static_cast<float>((src[2 * i] + 32768.0 + src[2 * i + 1] + 32768.0) / 65535.0 - 1.0);
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * samples);
}

// The same format on both sides, so no sample has to change.
void CopyOnly(benchmark::State &state)
{
	const std::vector<NInt16> src = StereoSamples();
	std::vector<NInt16> dst(src.size());
	Run(state, stereo16S, dst.data(), stereo16S, src.data());
}

void CopyMemcpy(benchmark::State &state)
{
	const std::vector<NInt16> src = StereoSamples();
	std::vector<NInt16> dst(src.size());
	for (auto _ : state)
	{
		// The size is in bytes: 96000 values of 2 bytes are 192000.
		memcpy(dst.data(), src.data(), src.size() * sizeof(NInt16));
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * samples);
}

}

BENCHMARK(StereoToMonoFloat);
BENCHMARK(StereoToMonoFloatPlainLoop);
BENCHMARK(CopyOnly);
BENCHMARK(CopyMemcpy);
// Supplies main, so a program can contain this line only once.
BENCHMARK_MAIN();
