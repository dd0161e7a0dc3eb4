#include <KeypointDetector.hpp>
#include <LVMemory.hpp>

namespace Tessivar::Lumivane::Internal
{

void KeypointScratch::Release() noexcept
{
	LVFreeAligned(pBuffer);
	pBuffer = nullptr;
	rows = cols = 0;
}

void KeypointScratch::ComputeResponse(const FloatImage *pLevel, FloatImage *pResponse, float sigma2)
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
	// columns: the 3 × 3 sum with six additions.
	const NSizeType pitch = static_cast<NSizeType>(levelCols);
	for (NInt32 y = 0; y < levelRows; y++)
	{
		const float *g = pLevel->Row(y);
		float *h = pBuffer + y * pitch;
		for (NInt32 x = 1; x < levelCols - 1; x++) h[x] = g[x - 1] + g[x] + g[x + 1];
	}
	const float nine = 9.0f * sigma2;
	for (NInt32 y = 1; y < levelRows - 1; y++)
	{
		const float *above = pBuffer + (y - 1) * pitch, *row = pBuffer + y * pitch, *below = pBuffer + (y + 1) * pitch;
		const float *g = pLevel->Row(y);
		float *r = pResponse->Row(y);
		for (NInt32 x = 1; x < levelCols - 1; x++) r[x] = sigma2 * (above[x] + row[x] + below[x]) - nine * g[x];
	}
}

}
