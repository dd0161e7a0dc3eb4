#include <KeypointDetector.hpp>
#include <LVMemory.hpp>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr NInt32 MinimumResponseBand = 32;

}

void KeypointScratch::Release() noexcept
{
	LVFreeAligned(pBuffer);
	pBuffer = nullptr;
	rows = cols = 0;
}

void KeypointScratch::ComputeResponse(const FloatImage *pLevel, FloatImage *pResponse, float sigma2,
	LVParallelRunner *pRunner)
{
	const NInt32 levelRows = pLevel->rows, levelCols = pLevel->cols;
	if (levelRows > rows || levelCols > cols)
	{
		const NInt32 newRows = levelRows > rows ? levelRows : rows, newCols = levelCols > cols ? levelCols : cols;
		float *pNew =
			LVAllocateAlignedArray<float>(static_cast<NSizeType>(newRows) * static_cast<NSizeType>(newCols) + 4);
		Release();
		pBuffer = pNew;
		rows = newRows;
		cols = newCols;
	}
	if (levelRows < 3 || levelCols < 3) return;

	// Sums of three along the rows first, then of three of those down the
	// columns: the 3 × 3 sum with six additions.  The second step reads the
	// rows around its own, so every band finishes the first step before.
	const NSizeType pitch = static_cast<NSizeType>(levelCols);
	float *const pSums = pBuffer;
	RunBands(pRunner, levelRows, MinimumResponseBand, 1, [&](NInt32, NInt32 first, NInt32 last) {
		for (NInt32 y = first; y < last; y++)
		{
			const float *g = pLevel->Row(y);
			float *h = pSums + y * pitch;
			for (NInt32 x = 1; x < levelCols - 1; x++) h[x] = g[x - 1] + g[x] + g[x + 1];
		}
	});
	const float nine = 9.0f * sigma2;
	RunBands(pRunner, levelRows - 2, MinimumResponseBand, 1, [&](NInt32, NInt32 first, NInt32 last) {
		for (NInt32 y = first + 1; y < last + 1; y++)
		{
			const float *above = pSums + (y - 1) * pitch, *row = pSums + y * pitch, *below = pSums + (y + 1) * pitch;
			const float *g = pLevel->Row(y);
			float *r = pResponse->Row(y);
			for (NInt32 x = 1; x < levelCols - 1; x++) r[x] = sigma2 * (above[x] + row[x] + below[x]) - nine * g[x];
		}
	});
}

}
