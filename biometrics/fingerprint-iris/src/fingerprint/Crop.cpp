/*
 * Finds the part of an image worth processing. FingerCropByVariance trims flat borders.
 * FingerFitCropWindow then fits a window of wanted size into the crop: it reshapes and centres it,
 * and if the crop leaves enough room, sums local pixel differences into a coarse grid and has
 * FingerFindBestWindow try several shapes on it for the strongest total.
 */
#include "fingerprint/Preparation.h"

#include <NCheck.h>
#include <NMemory.h>

#include <math.h>

namespace Biometrics
{

namespace
{

// The rounded variance of n pixels read by pixel(i), 0 for none.
template <typename TPixel>
NInt64 LineVariance(NInt32 n, TPixel pixel) noexcept
{
	if (n <= 0) return 0;
	NInt64 sum = 0;
	for (NInt32 i = 0; i < n; ++i) sum += pixel(i);
	// The mean is rounded before squaring, so results are whole-number approximations: pixels 10
	// and 11 give mean 11 and variance 1.
	const NInt64 mean = (sum + n / 2) / n;
	NInt64 squares = 0;
	for (NInt32 i = 0; i < n; ++i)
	{
		const NInt64 d = pixel(i) - mean;
		squares += d * d;
	}
	return (squares + n / 2) / n;
}

// Rounds half up; values are capped before rounding, as the window sizes
// of the crop are 32-bit.
NInt32 RoundCapped(double value) noexcept
{
	// Written as a negation so that NaN also gives 0.
	if (!(value > 0)) return 0;
	if (value > 2147483647.0) value = 2147483647.0;
	return static_cast<NInt32>(floor(value + 0.5));
}

NInt32 Absolute(NInt32 value) noexcept
{
	return value < 0 ? -value : value;
}

}

void FingerCropByVariance(NInt32 width, NInt32 height, NSizeType stride, const NByte *pixels, NInt32 *pX,
	NInt32 *pY, NInt32 *pWidth, NInt32 *pHeight, NByte maxVariance) noexcept
{
	NInt32 left = 0, right = width - 1, top = 0, bottom = height - 1;
	auto at = [&](NInt32 x, NInt32 y) -> NInt64 { return pixels[static_cast<NSizeType>(y) * stride + x]; };
	// The bounds are captured by reference, so a column is measured only over the rows still kept,
	// and rows likewise over the kept columns.
	auto columnVariance = [&](NInt32 x)
	{ return LineVariance(bottom - top + 1, [&](NInt32 i) { return at(x, top + i); }); };
	auto rowVariance = [&](NInt32 y)
	{ return LineVariance(right - left + 1, [&](NInt32 i) { return at(left + i, y); }); };
	// Trimming rows changes the column variances and the reverse, so passes repeat until one moves
	// no side. In a flat image the columns run out first; empty rows then have variance 0 and go
	// too, giving a size of 0 by 0.
	for (;;)
	{
		const NInt32 oldLeft = left, oldRight = right, oldTop = top, oldBottom = bottom;
		while (left <= right && columnVariance(left) <= maxVariance) ++left;
		while (right >= left && columnVariance(right) <= maxVariance) --right;
		while (top <= bottom && rowVariance(top) <= maxVariance) ++top;
		while (bottom >= top && rowVariance(bottom) <= maxVariance) --bottom;
		if (left == oldLeft && right == oldRight && top == oldTop && bottom == oldBottom) break;
	}
	*pX = left;
	*pY = top;
	*pWidth = right < left ? 0 : right - left + 1;
	*pHeight = bottom < top ? 0 : bottom - top + 1;
}

NResult FingerFindBestWindow(NInt32 gridWidth, NInt32 gridHeight, const NInt32 *grid, NInt32 columns, NInt32 rows,
	NInt32 *pColumn, NInt32 *pRow, NInt64 *pValue) noexcept
{
	N_CHECK_NULL(pValue);
	*pColumn = 0;
	*pRow = 0;
	*pValue = 0;
	if (gridWidth <= 0 || gridHeight <= 0 || rows > gridHeight) return N_OK;
	NInt64 *sums = nullptr;
	N_CHECK(NCAllocRowRaw(static_cast<NSizeType>(gridWidth), sizeof(NInt64), reinterpret_cast<void **>(&sums)));
	for (NInt32 r = 0; r < rows; ++r)
	{
		// Each sums[c] holds column c over the current band of rows. The additions rely on the
		// allocation being zeroed.
		for (NInt32 c = 0; c < gridWidth; ++c) sums[c] += grid[static_cast<NSizeType>(r) * gridWidth + c];
	}
	NInt64 best = 0;
	NInt32 bestColumn = 0, bestRow = 0;
	for (NInt32 i = 0; i < gridHeight - rows; ++i)
	{
		NInt64 running = 0;
		for (NInt32 j = 0; j < gridWidth; ++j)
		{
			// Tested before column j is added, so running covers the columns up to j - 1 and
			// bestColumn is one past the window's end. With 3 columns, a best seen at j = 5 covers
			// 2 to 4 and is returned as column 2. Ties keep the first window found.
			if (running > best)
			{
				best = running;
				bestRow = i;
				bestColumn = j;
			}
			running += sums[j];
			if (j >= columns) running -= sums[j - columns];
		}
		// Slides the band down one row without summing it again.
		const NInt32 *entering = grid + static_cast<NSizeType>(i + rows) * gridWidth;
		const NInt32 *leaving = grid + static_cast<NSizeType>(i) * gridWidth;
		for (NInt32 c = 0; c < gridWidth; ++c) sums[c] += entering[c] - leaving[c];
	}
	NFree(sums);
	*pColumn = bestColumn < columns ? 0 : bestColumn - columns;
	*pRow = bestRow;
	*pValue = best;
	return N_OK;
}

NResult FingerFitCropWindow(NInt32 cropWidth, NInt32 cropHeight, NSizeType stride, const NByte *pixels,
	NInt32 *pX, NInt32 *pY, NInt32 *pWidth, NInt32 *pHeight) noexcept
{
	const NInt32 a = cropWidth, b = cropHeight;
	const double entryW = *pWidth, entryH = *pHeight;
	NInt32 width = *pWidth, height = *pHeight;
	// Too wide a window keeps its area by growing taller: 400 x 300 in a crop 300 wide becomes 300
	// x 400. If that exceeds a crop height of 350, it ends as 300 x 350, the width being capped at
	// the crop.
	if (width > a)
	{
		width = a;
		height = a == 0 ? height : RoundCapped(entryH * entryW / a);
	}
	if (height > b)
	{
		height = b;
		width = b == 0 ? *pWidth : RoundCapped(fmin(entryW * entryH / b, a));
	}
	*pWidth = width;
	*pHeight = height;
	*pX = (a - width) / 2;
	*pY = (b - height) / 2;

	// A grid cell stands for 2 x 3 pixels; the margins taken off keep the pixel reads below inside
	// the crop.
	const NInt32 t = (a - 10) / 2, u = (b - 14) / 3;
	// A crop too small for one grid cell has nothing to search.
	if ((static_cast<NInt64>(width) + 20 >= a && static_cast<NInt64>(height) + 20 >= b) || t <= 0 || u <= 0) return N_OK;
	NInt32 *grid = nullptr;
	N_CHECK(NCAllocRowRaw(static_cast<NSizeType>(t) * u, sizeof(NInt32), reinterpret_cast<void **>(&grid)));
	auto P = [&](NInt32 x, NInt32 y) -> NInt32 { return pixels[static_cast<NSizeType>(y) * stride + x]; };
	auto cell = [&](NInt32 r, NInt32 c) -> NInt32 & { return grid[static_cast<NSizeType>(r) * t + c]; };
	for (NInt32 y = 7; y < b - 13; y += 3)
	{
		const NInt32 r = (y - 7) / 3 + 1;
		if (r >= u) break;
		for (NInt32 c = 1; c < t; ++c)
		{
			const NInt32 x = 2 * c + 7;
			// Compares the corners of a patch spanning 4 x 6 pixels: both diagonals count for this
			// cell, the top edge for the cell above and the left edge for the cell to the left.
			cell(r, c) += Absolute(P(x - 4, y) - P(x, y + 6)) + Absolute(P(x, y) - P(x - 4, y + 6));
			cell(r - 1, c) += Absolute(P(x, y) - P(x - 4, y));
			cell(r, c - 1) += Absolute(P(x - 4, y) - P(x - 4, y + 6));
		}
	}
	// The fourth root of two: over five tries the columns shrink from about 1.41 to 0.71 times the
	// wanted width while the rows grow in step, so the shape goes from wide to tall at nearly
	// constant area.
	const double step = 1.189207115002721;
	NInt32 columns = RoundCapped(sqrt(2.0) * ((width + 1) / 2));
	NInt32 rows = RoundCapped(((height + 1) / 3) / sqrt(2.0));
	NInt64 best = 0;
	NInt32 bestColumn = 0, bestRow = 0, bestWidth = width, bestHeight = height;
	NResult result = N_OK;
	for (NInt32 i = 0; i < 5 && result >= 0; ++i)
	{
		// A shape larger than the grid is skipped, but the next may still fit.
		if (columns <= t && rows <= u)
		{
			NInt32 column, row;
			NInt64 sum;
			result = FingerFindBestWindow(t, u, grid, columns, rows, &column, &row, &sum);
			if (result >= 0 && sum > best)
			{
				best = sum;
				bestColumn = column;
				bestRow = row;
				bestWidth = 2 * columns < a ? 2 * columns : a;
				bestHeight = 3 * rows < b ? 3 * rows : b;
			}
		}
		columns = RoundCapped(columns / step);
		rows = RoundCapped(rows * step);
	}
	// Freed before the check, which returns on failure.
	NFree(grid);
	N_CHECK(result);
	// Cell indexes become pixels at the centre of the cell's patch: column 10, row 4 gives x = 25,
	// y = 19. With no differences found, the centred window stands.
	if (best > 0)
	{
		*pX = 2 * bestColumn + 5;
		*pY = 3 * bestRow + 7;
		*pWidth = bestWidth;
		*pHeight = bestHeight;
	}
	return N_OK;
}

}
