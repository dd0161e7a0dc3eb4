/*
 * Provides the texture filter steps with SSE intrinsics, one register per four-lane pixel, behind
 * the same table type as the scalar set. Loads and stores are the aligned kind, so image, scratch
 * and kernel buffers must start on a 16-byte boundary; rows are whole pixels, so each row then
 * starts aligned and no remainder loop is needed. To match the scalar results bit for bit,
 * additions keep the same order and true divisions are used instead of reciprocal estimates.
 */
#include "TextureKernels.h"
#include <xmmintrin.h>

namespace Tessivar::Lumivane::Internal
{

namespace
{

using namespace TextureLayout;

// The pixel to the right is Lanes floats further on, so both loads of a row stay on a 16-byte
// boundary.
void PyramidDown(const float *pSource, NInt32 side, float *pDestination) noexcept
{
	const NInt32 half = side / 2;
	const __m128 quarter = _mm_set1_ps(0.25f);
	for (NInt32 y = 0; y < half; y++)
		for (NInt32 x = 0; x < half; x++)
		{
			const float *p0 = pSource + PixelIndex(side, 2 * y, 2 * x), *p1 = pSource + PixelIndex(side, 2 * y + 1, 2 * x);
			const __m128 sum = _mm_add_ps(
				_mm_add_ps(_mm_add_ps(_mm_load_ps(p0), _mm_load_ps(p0 + Lanes)), _mm_load_ps(p1)), _mm_load_ps(p1 + Lanes));
			_mm_store_ps(pDestination + PixelIndex(half, y, x), _mm_mul_ps(sum, quarter));
		}
}

// Finishes all averaged rows before smoothing, because output pair r draws on averaged rows r - 4
// to r + 4. pHalf therefore needs side / 2 full rows and must not overlap the other images.
void SmoothRowPairs(const float *pSource, NInt32 side, const float *pWeights, float *pHalf,
	float *pDestination) noexcept
{
	const NInt32 rows = side / 2;
	const NSizeType rowLength = static_cast<NSizeType>(side) * Lanes;
	const __m128 half = _mm_set1_ps(0.5f);
	for (NInt32 r = 0; r < rows; r++)
	{
		const float *p0 = pSource + 2 * r * rowLength, *p1 = p0 + rowLength;
		float *pOut = pHalf + r * rowLength;
		for (NSizeType j = 0; j < rowLength; j += Lanes)
			_mm_store_ps(pOut + j, _mm_mul_ps(_mm_add_ps(_mm_load_ps(p0 + j), _mm_load_ps(p1 + j)), half));
	}
	for (NInt32 r = 0; r < rows; r++)
	{
		float *pOut = pDestination + 2 * r * rowLength;
		for (NSizeType j = 0; j < rowLength; j += Lanes)
		{
			// Starting from zero, as the scalar form does, also keeps the sign of a zero result
			// the same.
			__m128 sum = _mm_setzero_ps();
			for (NInt32 t = -4; t <= 4; t++)
				if (r + t >= 0 && r + t < rows)
					sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(pWeights[t + 4]), _mm_load_ps(pHalf + (r + t) * rowLength + j)));
			_mm_store_ps(pOut + j, sum);
			_mm_store_ps(pOut + rowLength + j, sum);
		}
	}
}

// Columns are independent, so four floats of a row advance together while the recursion runs from
// row to row. The first pass leaves its rows in pDestination, the boundary step turns the last
// three into the start of the second pass, and that pass overwrites them from the bottom up.
// pScratch supplies one row for the start above the image, two for below it and one for the new
// last row.
void RecursiveColumns(const float *pSource, NInt32 side, const TextureRecursiveFilter &f, float *pScratch,
	float *pDestination) noexcept
{
	const NInt32 n = side;
	const NSizeType rowLength = static_cast<NSizeType>(side) * Lanes;
	float *pInitial = pScratch, *pAfter1 = pScratch + rowLength, *pAfter2 = pScratch + 2 * rowLength,
		  *pLast = pScratch + 3 * rowLength;
	const __m128 a1 = _mm_set1_ps(f.a1), a2 = _mm_set1_ps(f.a2), a3 = _mm_set1_ps(f.a3), b = _mm_set1_ps(f.b);
	for (NSizeType j = 0; j < rowLength; j += Lanes) _mm_store_ps(pInitial + j, _mm_div_ps(_mm_load_ps(pSource + j), b));
	// Any row above the image resolves to the same start row, so rows 0 to 2 need no special case.
	auto w = [&](NInt32 row) { return row < 0 ? pInitial : pDestination + row * rowLength; };
	for (NInt32 row = 0; row < n; row++)
	{
		const float *pX = pSource + row * rowLength, *pW1 = w(row - 1), *pW2 = w(row - 2), *pW3 = w(row - 3);
		float *pOut = pDestination + row * rowLength;
		for (NSizeType j = 0; j < rowLength; j += Lanes)
		{
			__m128 sum = _mm_add_ps(_mm_load_ps(pX + j), _mm_mul_ps(a1, _mm_load_ps(pW1 + j)));
			sum = _mm_add_ps(sum, _mm_mul_ps(a2, _mm_load_ps(pW2 + j)));
			_mm_store_ps(pOut + j, _mm_add_ps(sum, _mm_mul_ps(a3, _mm_load_ps(pW3 + j))));
		}
	}
	// Computed in scalar floats with the same grouping and then spread to four lanes, so the
	// divisor has the same bits as in the scalar form.
	const __m128 denominator = _mm_set1_ps(((1.0f - f.a1) - f.a2) - f.a3);
	const __m128 b2 = _mm_set1_ps(f.b * f.b);
	__m128 m[9];
	for (int i = 0; i < 9; i++) m[i] = _mm_set1_ps(f.pMatrix[i]);
	const float *pX = pSource + (n - 1) * rowLength, *pW0 = w(n - 1), *pW1 = w(n - 2), *pW2 = w(n - 3);
	for (NSizeType j = 0; j < rowLength; j += Lanes)
	{
		const __m128 u = _mm_div_ps(_mm_load_ps(pX + j), denominator);
		const __m128 v = _mm_div_ps(u, denominator);
		const __m128 e0 = _mm_sub_ps(_mm_load_ps(pW0 + j), u), e1 = _mm_sub_ps(_mm_load_ps(pW1 + j), u),
					 e2 = _mm_sub_ps(_mm_load_ps(pW2 + j), u);
		// Matrix row 0 gives the last image row, and rows 1 and 2 give the two virtual rows below
		// it.
		float *pOut[3] = {pLast, pAfter1, pAfter2};
		for (int r = 0; r < 3; r++)
		{
			const __m128 product =
				_mm_add_ps(_mm_add_ps(_mm_mul_ps(m[3 * r], e0), _mm_mul_ps(m[3 * r + 1], e1)), _mm_mul_ps(m[3 * r + 2], e2));
			_mm_store_ps(pOut[r] + j, _mm_mul_ps(b2, _mm_add_ps(v, product)));
		}
	}
	float *pEnd = pDestination + (n - 1) * rowLength;
	// Copied only now, after the boundary step has finished reading the first pass's last row.
	for (NSizeType j = 0; j < rowLength; j += Lanes) _mm_store_ps(pEnd + j, _mm_load_ps(pLast + j));
	auto y = [&](NInt32 row) {
		return row == n ? pAfter1 : row == n + 1 ? pAfter2 : pDestination + row * rowLength;
	};
	// Starts at n - 2, as row n - 1 is already final; for that first step y returns row n - 1,
	// pAfter1 and pAfter2.
	for (NInt32 row = n - 2; row >= 0; row--)
	{
		float *pOut = pDestination + row * rowLength;
		const float *pY1 = y(row + 1), *pY2 = y(row + 2), *pY3 = y(row + 3);
		for (NSizeType j = 0; j < rowLength; j += Lanes)
		{
			__m128 sum = _mm_add_ps(_mm_mul_ps(b2, _mm_load_ps(pOut + j)), _mm_mul_ps(a1, _mm_load_ps(pY1 + j)));
			sum = _mm_add_ps(sum, _mm_mul_ps(a2, _mm_load_ps(pY2 + j)));
			_mm_store_ps(pOut + j, _mm_add_ps(sum, _mm_mul_ps(a3, _mm_load_ps(pY3 + j))));
		}
	}
}

// A tap takes 8 floats, or 32 bytes, so pCentre + 8 * t is aligned and loads the four copies of
// the even coefficient. The centre tap is handled apart because it has no mirrored partner.
void GaborRows(const float *pSource, NInt32 side, const float *pKernel, NInt32 halfWidth,
	float *pDestination) noexcept
{
	const float *pCentre = pKernel + 8 * halfWidth;
	for (NInt32 row = 0; row < side; row++)
	{
		const float *pRow = pSource + PixelIndex(side, row, 0);
		float *pOut = pDestination + PixelIndex(side, row, 0);
		// With side 1024 and halfWidth 8, columns 8 to 1015 are written; the others keep what the
		// caller put there.
		for (NInt32 x = halfWidth; x < side - halfWidth; x++)
		{
			__m128 sum = _mm_mul_ps(_mm_load_ps(pCentre), _mm_load_ps(pRow + x * Lanes));
			for (NInt32 t = 1; t <= halfWidth; t++)
				sum = _mm_add_ps(sum, _mm_mul_ps(_mm_load_ps(pCentre + 8 * t),
										  _mm_add_ps(_mm_load_ps(pRow + (x - t) * Lanes), _mm_load_ps(pRow + (x + t) * Lanes))));
			_mm_store_ps(pOut + x * Lanes, sum);
		}
	}
}

void Transpose(float *const *ppImages, NInt32 side) noexcept
{
	const NSizeType pixels = static_cast<NSizeType>(side) * static_cast<NSizeType>(side);
	for (NSizeType i = 0; i < pixels; i++)
	{
		// All four registers are loaded before the first store, so the exchange can work in place.
		// The four images must be distinct.
		__m128 r0 = _mm_load_ps(ppImages[0] + i * Lanes), r1 = _mm_load_ps(ppImages[1] + i * Lanes),
			   r2 = _mm_load_ps(ppImages[2] + i * Lanes), r3 = _mm_load_ps(ppImages[3] + i * Lanes);
		_MM_TRANSPOSE4_PS(r0, r1, r2, r3);
		_mm_store_ps(ppImages[0] + i * Lanes, r0);
		_mm_store_ps(ppImages[1] + i * Lanes, r1);
		_mm_store_ps(ppImages[2] + i * Lanes, r2);
		_mm_store_ps(ppImages[3] + i * Lanes, r3);
	}
}

}

const TextureKernelSet &TextureKernelsSse() noexcept
{
	// Members are filled by position, so the order has to follow the declaration of
	// TextureKernelSet.
	static const TextureKernelSet kernels{PyramidDown, SmoothRowPairs, RecursiveColumns, GaborRows, Transpose};
	return kernels;
}

}
