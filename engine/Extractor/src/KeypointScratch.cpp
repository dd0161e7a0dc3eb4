/*
 * Fills a response image from a level image: each inner pixel becomes sigma2 times the difference
 * between its 3 × 3 sum and nine times itself, so a flat area gives about 0. ComputeResponse first
 * sizes one shared float buffer, then splits the rows into bands that may run in parallel. Each
 * band works in its own slice of that buffer, found by band number.
 */
#include <KeypointDetector.hpp>
#include <LVMemory.hpp>

#include <algorithm>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr NInt32 MinimumResponseBand = 32;
constexpr NInt32 SumRows = 3;

}

void KeypointScratch::Release() noexcept
{
	LVFreeAligned(pBuffer);
	pBuffer = nullptr;
	bands = cols = 0;
}

// Both dimensions only grow, and the old contents are not carried over.
void KeypointScratch::Reserve(NInt32 bandCount, NInt32 levelCols)
{
	if (bandCount <= bands && levelCols <= cols) return;
	const NInt32 newBands = std::max(bandCount, bands), newCols = std::max(levelCols, cols);
	// Allocating before Release means a throw here keeps the old buffer and its sizes.
	float *pNew = LVAllocateAlignedArray<float>(
		static_cast<NSizeType>(newBands) * SumRows * static_cast<NSizeType>(newCols) + 4);
	Release();
	pBuffer = pNew;
	bands = newBands;
	cols = newCols;
}

void KeypointScratch::ComputeResponse(const FloatImage *pLevel, FloatImage *pResponse, float sigma2,
	LVParallelRunner *pRunner)
{
	// Same runner, length and minimum as the RunBands call below, so band numbers stay within the
	// reserved count.
	Reserve(CountBands(pRunner, pLevel->rows, MinimumResponseBand), pLevel->cols);
	RunBands(pRunner, pLevel->rows, MinimumResponseBand, 1, [&](NInt32 band, NInt32 first, NInt32 last) {
		ComputeResponseRows(pLevel, pResponse, sigma2, band, first, last);
	});
}

// Sums of three along the rows first, then of three of those down the
// columns: the 3 × 3 sum with six additions.  A band sums the rows around
// its own itself, in a ring of three rows, so bands need nothing of each
// other.
void KeypointScratch::ComputeResponseRows(const FloatImage *pLevel, FloatImage *pResponse, float sigma2,
	NInt32 band, NInt32 first, NInt32 last) noexcept
{
	const NInt32 levelRows = pLevel->rows, levelCols = pLevel->cols;
	if (levelRows < 3 || levelCols < 3) return;
	// The outermost rows and columns lack neighbours and stay unwritten in the response.
	first = std::max(first, 1);
	last = std::min(last, levelRows - 1);
	if (first >= last) return;
	const NSizeType pitch = static_cast<NSizeType>(cols);
	float *const pRing = pBuffer + static_cast<NSizeType>(band) * SumRows * pitch;
	const auto sums = [&](NInt32 y) { return pRing + static_cast<NSizeType>(y % SumRows) * pitch; };
	const auto sumRow = [&](NInt32 y) {
		const float *g = pLevel->Row(y);
		float *h = sums(y);
		for (NInt32 x = 1; x < levelCols - 1; x++) h[x] = g[x - 1] + g[x] + g[x + 1];
	};
	sumRow(first - 1);
	sumRow(first);
	const float nine = 9.0f * sigma2;
	for (NInt32 y = first; y < last; y++)
	{
		// Takes over the slot of row y - 2, no longer needed: row 4 replaces row 1 in slot 1.
		sumRow(y + 1);
		const float *above = sums(y - 1), *row = sums(y), *below = sums(y + 1);
		const float *g = pLevel->Row(y);
		float *r = pResponse->Row(y);
		for (NInt32 x = 1; x < levelCols - 1; x++) r[x] = sigma2 * (above[x] + row[x] + below[x]) - nine * g[x];
	}
}

}
