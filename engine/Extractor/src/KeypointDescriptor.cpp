// The descriptor: gradient samples of a rotated square window, spread over a
// grid of n × n cells and 8 direction bins with bilinear weights in 14-bit
// fixed point, weighted per cell, normalised, clamped and normalised again.
#include <KeypointDetector.hpp>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr NInt32 Bins = 8;
constexpr NInt32 FixedOne = 16384; // 14 fractional bits

NInt64 FloorDiv(NInt64 a, NInt64 b) noexcept // b > 0
{
	return a >= 0 ? a / b : -((-a + b - 1) / b);
}

NInt64 CeilDiv(NInt64 a, NInt64 b) noexcept // b > 0
{
	return -FloorDiv(-a, b);
}

// Narrows [first, last) to the steps k at which start + k · step lies in
// [0, limit): the samples that can fall inside the grid.
void ClipSteps(NInt32 start, NInt32 step, NInt32 limit, NInt64 &first, NInt64 &last) noexcept
{
	NInt64 low, high; // inclusive
	if (step > 0)
	{
		low = CeilDiv(-static_cast<NInt64>(start), step);
		high = FloorDiv(static_cast<NInt64>(limit) - 1 - start, step);
	}
	else if (step < 0)
	{
		low = CeilDiv(static_cast<NInt64>(start) - limit + 1, -static_cast<NInt64>(step));
		high = FloorDiv(start, -static_cast<NInt64>(step));
	}
	else if (start >= 0 && start < limit)
		return;
	else
	{
		last = first;
		return;
	}
	first = std::max(first, low);
	last = std::min(last, high + 1);
}

// Multiplies every element by 1 / length; false when all are 0.
bool Normalise(float *pValues, NInt32 count) noexcept
{
	float sum = 0.0f;
	for (NInt32 i = 0; i < count; i++) sum += pValues[i] * pValues[i];
	if (!(sum > 0.0f)) return false;
	const float inverse = 1.0f / std::sqrt(sum);
	for (NInt32 i = 0; i < count; i++) pValues[i] *= inverse;
	return true;
}

}

void KeypointDetector::BuildDescriptor(const NUInt32 *pGradients, NInt32 rows, NInt32 cols, float sigma, float yc,
	float xc, float angle, NInt32 angleUnits, NByte *pOut, float *pScratch) const
{
	const NInt32 n = gridSize;
	const NInt32 length = n * n * Bins;
	float *histogram = pScratch;
	std::memset(histogram, 0, static_cast<NSizeType>(length) * sizeof(float));

	const float hw = static_cast<float>(windowFactor) * sigma;
	// Saturated, so that an absurd scale cannot overflow; only the rows of
	// the window inside the image are visited, which is all that can count.
	const float radiusValue = static_cast<float>(hw * 1.414 * (n + 1) * 0.5) + 0.5f;
	const NInt32 radius = radiusValue < 1073741824.0f ? static_cast<NInt32>(radiusValue) : 1 << 30;
	const NInt32 Y = static_cast<NInt32>(yc + 0.5f), X = static_cast<NInt32>(xc + 0.5f);
	const float dy = yc - static_cast<float>(Y), dx = xc - static_cast<float>(X);
	const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
	const NInt32 stepRow = static_cast<NInt32>(s / hw * FixedOne), stepCol = static_cast<NInt32>(c / hw * FixedOne);
	const float centre = 0.5f * static_cast<float>(n) - 0.5f;
	const float rowStart = static_cast<float>(radius) * s / hw, colStart = static_cast<float>(radius) * c / hw;
	const NInt32 limit = n * FixedOne;

	const NInt32 firstRow = static_cast<NInt32>(std::max<NInt64>(-radius, -static_cast<NInt64>(Y)));
	const NInt32 lastRow = static_cast<NInt32>(std::min<NInt64>(radius, static_cast<NInt64>(rows) - 1 - Y));
	for (NInt32 i = firstRow; i <= lastRow; i++)
	{
		const float fi = static_cast<float>(i);
		const NInt32 rho = static_cast<NInt32>(((fi * c - dy) / hw - rowStart + centre) * FixedOne);
		const NInt32 kappa = static_cast<NInt32>(((-fi * s - dx) / hw - colStart + centre) * FixedOne);
		const NInt32 row = Y + i;
		if (row < 0 || row >= rows) continue;
		// Only the columns whose sample lands in the grid and in the image;
		// the fixed-point coordinates at step k are exact integer sums.
		NInt64 first = std::max<NInt64>(0, static_cast<NInt64>(radius) - X);
		NInt64 last = std::min<NInt64>(2 * static_cast<NInt64>(radius) + 1, static_cast<NInt64>(cols) + radius - X);
		ClipSteps(rho, stepRow, limit, first, last);
		ClipSteps(kappa, stepCol, limit, first, last);
		const NInt64 rowBase = static_cast<NInt64>(row) * cols + X - radius;
		for (NInt64 k = first; k < last; k++)
		{
			const NInt32 rhoK = rho + static_cast<NInt32>(k) * stepRow;
			const NInt32 kappaK = kappa + static_cast<NInt32>(k) * stepCol;
			const NUInt32 entry = pGradients[rowBase + k];
			const NInt32 m = static_cast<NInt32>((entry >> 16) & 0xFFFF);
			const NInt32 o = static_cast<NInt32>((entry - static_cast<NUInt32>(angleUnits) - 256u) & 511u);
			const NInt32 r0 = rhoK >> 14, c0 = kappaK >> 14;
			const NInt32 fr = (rhoK >> 6) & 255, fc = (kappaK >> 6) & 255;
			const NInt32 o0 = o >> 6, o1 = (o0 + 1) & 7, fo = o & 63;
			const NInt32 q = (fc * fr) >> 8;
			const NInt32 weights[2][2] = {{256 - fc - fr + q, fc - q}, {fr - q, q}};
			for (NInt32 a = 0; a < 2; a++)
			{
				if (r0 + a >= n) break;
				for (NInt32 b = 0; b < 2; b++)
				{
					if (c0 + b >= n) break;
					const NInt32 w = weights[a][b];
					float *cell = histogram + ((r0 + a) * n + (c0 + b)) * Bins;
					cell[o0] += static_cast<float>((w * (64 - fo) * m) >> 14);
					cell[o1] += static_cast<float>((w * fo * m) >> 14);
				}
			}
		}
	}

	float *values = pScratch + length;
	for (NInt32 cell = 0; cell < n * n; cell++)
		for (NInt32 k = 0; k < Bins; k++) values[cell * Bins + k] = histogram[cell * Bins + k] * pCellWeights_[cell];

	if (!Normalise(values, length))
	{
		std::memset(pOut, 0, static_cast<NSizeType>(length));
		return;
	}
	bool clamped = false;
	for (NInt32 i = 0; i < length; i++)
		if (values[i] > clampValue)
		{
			values[i] = clampValue;
			clamped = true;
		}
	if (clamped) Normalise(values, length);
	for (NInt32 i = 0; i < length; i++)
		pOut[i] = static_cast<NByte>(std::min(255, static_cast<NInt32>(values[i] * 512.0f)));
}

}
