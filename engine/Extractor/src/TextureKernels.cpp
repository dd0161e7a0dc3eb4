/*
 * Implements the texture filter steps in portable scalar code and hands them out as a table of
 * function pointers. The steps share no state: callers pass in the buffers, and for each sub-band
 * the smoothing output becomes the input of the Gabor step, with the transpose last. The order and
 * bracketing of the sums matter, since the SSE set repeats the same float operations and
 * regrouping them here would make the two sets round differently.
 */
#include "TextureKernels.h"

namespace Tessivar::Lumivane::Internal
{

namespace
{

using namespace TextureLayout;

// Output pixel (1, 2) averages source rows 2 and 3 over columns 4 and 5, lane by lane.
void PyramidDown(const float *pSource, NInt32 side, float *pDestination) noexcept
{
	const NInt32 half = side / 2;
	for (NInt32 y = 0; y < half; y++)
		for (NInt32 x = 0; x < half; x++)
		{
			const float *p0 = pSource + PixelIndex(side, 2 * y, 2 * x), *p1 = pSource + PixelIndex(side, 2 * y + 1, 2 * x);
			float *pOut = pDestination + PixelIndex(half, y, x);
			for (NInt32 l = 0; l < Lanes; l++) pOut[l] = (((p0[l] + p0[Lanes + l]) + p1[l]) + p1[Lanes + l]) * 0.25f;
		}
}

void SmoothRowPairs(const float *pSource, NInt32 side, const float *pWeights, float *pHalf,
	float *pDestination) noexcept
{
	const NInt32 rows = side / 2;
	const NSizeType rowLength = static_cast<NSizeType>(side) * Lanes;
	for (NInt32 r = 0; r < rows; r++)
	{
		const float *p0 = pSource + 2 * r * rowLength, *p1 = p0 + rowLength;
		float *pOut = pHalf + r * rowLength;
		for (NSizeType j = 0; j < rowLength; j++) pOut[j] = (p0[j] + p1[j]) * 0.5f;
	}
	// This needs its own loop, because pair r reads averaged rows up to r + 4, which must be
	// complete.
	for (NInt32 r = 0; r < rows; r++)
	{
		float *pOut = pDestination + 2 * r * rowLength;
		for (NSizeType j = 0; j < rowLength; j++)
		{
			float sum = 0.0f;
			// The weights are not rescaled near the edges: with the bank's weights, the first pair
			// gets taps 0..4 only, about 0.60 of the total.
			for (NInt32 t = -4; t <= 4; t++)
				if (r + t >= 0 && r + t < rows) sum = sum + pWeights[t + 4] * pHalf[(r + t) * rowLength + j];
			pOut[j] = sum;
			pOut[rowLength + j] = sum;
		}
	}
}

// Filters in two passes, downward into pDestination and then upward over the same rows. The source
// must be a different image, because its last row is read again after the first pass. Constant
// input x settles at x / b going down, and the factor b * b brings it back to x going up.
void RecursiveColumns(const float *pSource, NInt32 side, const TextureRecursiveFilter &f, float *pScratch,
	float *pDestination) noexcept
{
	const NInt32 n = side;
	const NSizeType rowLength = static_cast<NSizeType>(side) * Lanes;
	float *pInitial = pScratch, *pAfter1 = pScratch + rowLength, *pAfter2 = pScratch + 2 * rowLength,
		  *pLast = pScratch + 3 * rowLength;
	// Rows before the first hold the steady state of the first input row.
	for (NSizeType j = 0; j < rowLength; j++) pInitial[j] = pSource[j] / f.b;
	auto w = [&](NInt32 row) { return row < 0 ? pInitial : pDestination + row * rowLength; };
	for (NInt32 row = 0; row < n; row++)
	{
		const float *pX = pSource + row * rowLength, *pW1 = w(row - 1), *pW2 = w(row - 2), *pW3 = w(row - 3);
		float *pOut = pDestination + row * rowLength;
		for (NSizeType j = 0; j < rowLength; j++)
			pOut[j] = ((pX[j] + f.a1 * pW1[j]) + f.a2 * pW2[j]) + f.a3 * pW3[j];
	}
	const float denominator = ((1.0f - f.a1) - f.a2) - f.a3;
	const float b2 = f.b * f.b;
	const float *m = f.pMatrix;
	const float *pX = pSource + (n - 1) * rowLength, *pW0 = w(n - 1), *pW1 = w(n - 2), *pW2 = w(n - 3);
	for (NSizeType j = 0; j < rowLength; j++)
	{
		// u is the level the first pass would settle at if the last input row went on forever, and
		// v that of the second pass before b2 is applied.
		const float u = pX[j] / denominator;
		const float v = u / denominator;
		const float e0 = pW0[j] - u, e1 = pW1[j] - u, e2 = pW2[j] - u;
		pLast[j] = b2 * (v + ((m[0] * e0 + m[1] * e1) + m[2] * e2));
		pAfter1[j] = b2 * (v + ((m[3] * e0 + m[4] * e1) + m[5] * e2));
		pAfter2[j] = b2 * (v + ((m[6] * e0 + m[7] * e1) + m[8] * e2));
	}
	float *pEnd = pDestination + (n - 1) * rowLength;
	for (NSizeType j = 0; j < rowLength; j++) pEnd[j] = pLast[j];
	auto y = [&](NInt32 row) {
		return row == n ? pAfter1 : row == n + 1 ? pAfter2 : pDestination + row * rowLength;
	};
	// Going upward, pOut still holds the first pass's value while the rows below it are final.
	for (NInt32 row = n - 2; row >= 0; row--)
	{
		float *pOut = pDestination + row * rowLength;
		const float *pY1 = y(row + 1), *pY2 = y(row + 2), *pY3 = y(row + 3);
		for (NSizeType j = 0; j < rowLength; j++)
			pOut[j] = ((b2 * pOut[j] + f.a1 * pY1[j]) + f.a2 * pY2[j]) + f.a3 * pY3[j];
	}
}

// Uses the symmetry of the even taps: each coefficient is applied once, to the sum of the pixels t
// to the left and t to the right. If side is at most 2 * halfWidth, nothing is written.
void GaborRows(const float *pSource, NInt32 side, const float *pKernel, NInt32 halfWidth,
	float *pDestination) noexcept
{
	const float *pCentre = pKernel + 8 * halfWidth;
	for (NInt32 row = 0; row < side; row++)
	{
		const float *pRow = pSource + PixelIndex(side, row, 0);
		float *pOut = pDestination + PixelIndex(side, row, 0);
		for (NInt32 x = halfWidth; x < side - halfWidth; x++)
			for (NInt32 l = 0; l < Lanes; l++)
			{
				float sum = pCentre[l] * pRow[x * Lanes + l];
				for (NInt32 t = 1; t <= halfWidth; t++)
					sum = sum + pCentre[8 * t + l] * (pRow[(x - t) * Lanes + l] + pRow[(x + t) * Lanes + l]);
				pOut[x * Lanes + l] = sum;
			}
	}
}

void Transpose(float *const *ppImages, NInt32 side) noexcept
{
	const NSizeType pixels = static_cast<NSizeType>(side) * static_cast<NSizeType>(side);
	for (NSizeType i = 0; i < pixels; i++)
	{
		// All 16 values are copied first, since the images are overwritten in place.
		float m[4][4];
		for (NInt32 k = 0; k < 4; k++)
			for (NInt32 l = 0; l < 4; l++) m[k][l] = ppImages[k][i * Lanes + l];
		for (NInt32 k = 0; k < 4; k++)
			for (NInt32 l = 0; l < 4; l++) ppImages[l][i * Lanes + k] = m[k][l];
	}
}

}

const TextureKernelSet &TextureKernelsPlain() noexcept
{
	static const TextureKernelSet kernels{PyramidDown, SmoothRowPairs, RecursiveColumns, GaborRows, Transpose};
	return kernels;
}

}
