// Equal-bit counting of 9 x 9 face feature blocks of 3996 bytes, the
// whole pair comparison of a large face template, against OpenCV's Hamming
// norm of the same blocks in the same run (the aim: within 1.2x of it).

#include <benchmark/benchmark.h>
#include "face/FaceMatching.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

namespace
{

using namespace Biometrics;

constexpr int blockCount = 9;
constexpr size_t blockSize = 3996;

struct Blocks
{
	Blocks()
	{
		std::mt19937 random(2026);
		for (auto *pSide : {&probe, &gallery})
		{
			pSide->resize(blockCount * stride);
			for (NByte &value : *pSide) value = static_cast<NByte>(random());
			if (reinterpret_cast<std::uintptr_t>(pSide->data()) % 16 != 0) throw std::runtime_error("unaligned blocks");
		}
	}
	// Blocks start on 16-byte boundaries, as a matching-form record keeps them.
	static constexpr size_t stride = (blockSize + 15) / 16 * 16;
	std::vector<NByte> probe, gallery;
	const NByte *Probe(int i) const { return probe.data() + i * stride; }
	const NByte *Gallery(int j) const { return gallery.data() + j * stride; }
};

const Blocks &TheBlocks()
{
	static const Blocks blocks;
	return blocks;
}

// The kit's counter: the SSE2 one with its table, or the table-driven one.
void Counter(benchmark::State &state, bool sse2)
{
	const Blocks &blocks = TheBlocks();
	EqualBitsSse2Table *pTable = nullptr;
	if (sse2 && EqualBitsSse2TableCreate(&pTable) < 0) throw std::runtime_error("table");
	const EqualBitsCountProc pCount = sse2 ? EqualBitsCountSse2 : EqualBitsCount;
	for (auto _ : state)
	{
		NInt64 total = 0;
		for (int i = 0; i < blockCount; ++i)
			for (int j = 0; j < blockCount; ++j) total += pCount(blocks.Probe(i), blocks.Gallery(j), blockSize, pTable);
		benchmark::DoNotOptimize(total);
	}
	EqualBitsSse2TableFree(pTable);
	state.SetBytesProcessed(state.iterations() * blockCount * blockCount * static_cast<int64_t>(blockSize));
}

void OpenCvHamming(benchmark::State &state)
{
	const Blocks &blocks = TheBlocks();
	std::vector<cv::Mat> probe, gallery;
	for (int i = 0; i < blockCount; ++i)
	{
		probe.emplace_back(1, static_cast<int>(blockSize), CV_8U, const_cast<NByte *>(blocks.Probe(i)));
		gallery.emplace_back(1, static_cast<int>(blockSize), CV_8U, const_cast<NByte *>(blocks.Gallery(i)));
	}
	for (auto _ : state)
	{
		double total = 0;
		for (int i = 0; i < blockCount; ++i)
			for (int j = 0; j < blockCount; ++j) total += 8.0 * blockSize - cv::norm(probe[i], gallery[j], cv::NORM_HAMMING);
		benchmark::DoNotOptimize(total);
	}
	state.SetBytesProcessed(state.iterations() * blockCount * blockCount * static_cast<int64_t>(blockSize));
}

} // namespace

BENCHMARK_CAPTURE(Counter, Sse2, true);
BENCHMARK_CAPTURE(Counter, Table, false);
BENCHMARK(OpenCvHamming);
