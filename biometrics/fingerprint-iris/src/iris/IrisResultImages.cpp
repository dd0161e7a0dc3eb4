/*
 * Builds the grayscale images derived from an eye image, and rates the noise of a pixel block. The
 * canvas, crop and eyelid functions each take a zeroed image from NewImage, fill it and hand it to
 * the caller only when finished. The eyelid mask works on a crop centred on the iris and relies on
 * that zero fill, because 0 marks pixels not yet decided. IrisNoiseMeasure stands apart and reads
 * plain bytes.
 */
#include "iris/IrisResultImages.h"

#include <NPixelFormat.h>
#include <NScoped.hpp>

#include <cmath>
#include <cstring>

namespace Biometrics
{

namespace
{

constexpr NInt32 smoothWeights[7] = {1, 6, 15, 20, 15, 6, 1};

NResult NewImage(NInt32 width, NInt32 height, NHalfMadeObject &image, IrisPixels *pPixels) noexcept
{
	N_CHECK(NImageCreate(npfGrayscale, static_cast<NUInt32>(width), static_cast<NUInt32>(height),
		static_cast<NSizeType>(width), 0, image.Out()));
	N_CHECK(IrisPixelsOf(image.Get(), pPixels));
	// Pixels the callers never write, such as canvas borders or crop areas outside the source,
	// must come out as 0.
	for (NInt32 y = 0; y < height; ++y) memset(pPixels->Row(y), 0, static_cast<NSizeType>(width));
	return N_OK;
}

// The centred ranges of one axis: source size n onto canvas size N.
void CentredRange(NInt32 n, NInt32 N, NInt32 *pSource, NInt32 *pTarget, NInt32 *pLength) noexcept
{
	// Halving rounds up, so an odd size first yields one pixel too many: n = 5 on N = 640 gives
	// source -1..5 and target 317..323. Trimming both ranges together to 0..5 and 318..323 keeps
	// their lengths equal.
	const NInt32 c = ((n < N ? n : N) + 1) / 2;
	NInt32 s0 = n / 2 - c, s1 = n / 2 + c, t0 = N / 2 - c, t1 = N / 2 + c;
	if (s0 < 0 || t0 < 0)
	{
		++s0;
		++t0;
	}
	if (s1 > n || t1 > N)
	{
		--s1;
		--t1;
	}
	*pSource = s0;
	*pTarget = t0;
	*pLength = s1 - s0;
}

struct Point
{
	NInt32 x, y;
};

} // namespace

NResult IrisCanvasImage(HNImage hImage, HNImage *phResult) noexcept
{
	N_CHECK_NULL(phResult);
	IrisPixels source, canvas;
	N_CHECK(IrisPixelsOf(hImage, &source));
	NHalfMadeObject result;
	N_CHECK(NewImage(640, 480, result, &canvas));
	NInt32 sx, tx, columns, sy, ty, rows;
	CentredRange(source.width, 640, &sx, &tx, &columns);
	CentredRange(source.height, 480, &sy, &ty, &rows);
	for (NInt32 y = 0; y < rows; ++y)
		if (columns > 0) memcpy(canvas.Row(ty + y) + tx, source.Row(sy + y) + sx, static_cast<NSizeType>(columns));
	result.Release(phResult);
	return N_OK;
}

NResult IrisCropImage(HNImage hImage, double cx, double cy, double R, double horizontalMargin, double verticalMargin,
	HNImage *phResult) noexcept
{
	N_CHECK_NULL(phResult);
	IrisPixels source, crop;
	N_CHECK(IrisPixelsOf(hImage, &source));
	// Clamped in floating point before any conversion.
	const auto half = [](double margin, double radius) noexcept {
		// R = 100 with margin 0.25 gives 125, hence a side of 251 unless the source is smaller. A
		// NaN fails v > 0 and becomes 0.
		const double v = std::trunc(margin * radius + radius + 0.5);
		return v > 0 ? (v < 65535 ? static_cast<NInt32>(v) : 65535) : 0;
	};
	const NInt32 hw = half(horizontalMargin, R), hh = half(verticalMargin, R);
	const NInt32 cw = 2 * hw + 1 < source.width ? 2 * hw + 1 : source.width;
	const NInt32 ch = 2 * hh + 1 < source.height ? 2 * hh + 1 : source.height;
	const auto rounded = [](double v) noexcept {
		const double r = v < 0 ? v - 0.5 : v + 0.5;
		return r > -1e9 ? (r < 1e9 ? static_cast<NInt32>(r) : 1000000000) : -1000000000;
	};
	// The centre is not moved to fit the source, so the window may start at negative coordinates.
	// The limit of 1e9 keeps the following integer sums from overflowing.
	const NInt32 left = rounded(cx) - cw / 2, top = rounded(cy) - ch / 2;
	NHalfMadeObject result;
	N_CHECK(NewImage(cw, ch, result, &crop));
	for (NInt32 y = 0; y < ch; ++y)
		for (NInt32 x = 0; x < cw; ++x)
			if (source.Inside(left + x, top + y)) crop.At(x, y) = source.At(left + x, top + y);
	result.Release(phResult);
	return N_OK;
}

NResult IrisMaskEyelids(HNImage hCrop, double R, NByte upperValue, NByte lowerValue, HNImage *phResult) noexcept
{
	N_CHECK_NULL(phResult);
	IrisPixels crop, mask;
	N_CHECK(IrisPixelsOf(hCrop, &crop));
	const NInt32 cw = crop.width, ch = crop.height;
	NHalfMadeObject result;
	N_CHECK(NewImage(cw, ch, result, &mask));
	IrisArray<Point> upper, lower, ring;
	N_CHECK(upper.Alloc(static_cast<NSizeType>(cw)));
	N_CHECK(lower.Alloc(static_cast<NSizeType>(cw)));
	N_CHECK(ring.Alloc(crop.Count()));
	const double halfWidth = cw / 2, halfHeight = ch / 2;
	// Each lid edge is a parabola R from the middle row at the centre column and R / 2 from it at
	// the sides. With cw = 201, ch = 161, R = 60, the upper curve is at 20 in column 100 and at 50
	// in column 0; the lower one at 141 and 111.
	for (NInt32 x = 0; x < cw; ++x)
	{
		// A crop one pixel wide has no sides to bend towards: flat curves.
		const double p = halfWidth > 0 ? std::trunc((x - halfWidth) * (x - halfWidth) * (R / 2) / (halfWidth * halfWidth) + 0.5) : 0;
		const double v = p + halfHeight - R;
		const double r = v < 0 ? v - 0.5 : v + 0.5;
		const NInt32 yu = r > -1e9 ? (r < 1e9 ? static_cast<NInt32>(r) : 1000000000) : -1000000000;
		upper[x] = {x, yu};
		lower[x] = {x, ch - yu};
	}
	for (NInt32 x = 0; x < cw; ++x)
	{
		// Starting rows are clamped because curves may lie outside the crop. Where the two areas
		// overlap, the lower value wins.
		for (NInt32 y = upper[x].y < ch - 1 ? upper[x].y : ch - 1; y >= 0; --y) mask.At(x, y) = upperValue;
		for (NInt32 y = lower[x].y > 0 ? lower[x].y : 0; y < ch; ++y) mask.At(x, y) = lowerValue;
	}
	NSizeType ringCount = 0;
	for (const IrisArray<Point> *curve : {&upper, &lower})
		for (NInt32 i = 0; i < cw; ++i)
		{
			const Point p = (*curve)[static_cast<NSizeType>(i)];
			for (NInt32 dy = -1; dy <= 1; ++dy)
				for (NInt32 dx = -1; dx <= 1; ++dx)
				{
					if (!dx && !dy) continue;
					const NInt32 x = p.x + dx, y = p.y + dy;
					// Collects unpainted pixels touching a curve. Marking them with 1 keeps a
					// pixel from entering twice, so ring never needs more than crop.Count()
					// entries; the marks go back to 0 below so that the crop's pixels get copied
					// there.
					if (!mask.Inside(x, y) || mask.At(x, y) != 0) continue;
					ring[ringCount++] = {x, y};
					mask.At(x, y) = 1;
				}
		}
	for (NSizeType i = 0; i < ringCount; ++i) mask.At(ring[i].x, ring[i].y) = 0;
	for (NInt32 y = 0; y < ch; ++y)
		for (NInt32 x = 0; x < cw; ++x)
			if (!mask.At(x, y)) mask.At(x, y) = crop.At(x, y);
	for (NSizeType i = 0; i < ringCount; ++i)
	{
		// Binomial smoothing softens the seam in place, so later ring pixels see earlier results
		// and the order matters. S is 4096 for a full window and shrinks at the border, but the
		// centre alone adds 400, so it is never 0.
		NInt64 S = 0, sum = 0;
		for (NInt32 dy = -3; dy <= 3; ++dy)
			for (NInt32 dx = -3; dx <= 3; ++dx)
			{
				const NInt32 x = ring[i].x + dx, y = ring[i].y + dy;
				if (!mask.Inside(x, y)) continue;
				const NInt64 w = static_cast<NInt64>(smoothWeights[dx + 3]) * smoothWeights[dy + 3];
				S += w;
				sum += w * mask.At(x, y);
			}
		mask.At(ring[i].x, ring[i].y) = static_cast<NByte>((S / 2 + sum) / S);
	}
	result.Release(phResult);
	return N_OK;
}

float IrisNoiseMeasure(NInt32 width, NInt32 height, const NByte *pPixels) noexcept
{
	const NInt32 Hr = height / 8 * 8, Wr = width / 4 * 4;
	const auto p = [&](NInt32 x, NInt32 y) noexcept {
		return static_cast<float>(pPixels[static_cast<NSizeType>(y) * width + x]);
	};
	float fine = 0, coarse = 0;
	for (NInt32 k = 0; 4 * k < Hr; ++k)
		for (NInt32 t = 0; t < 2; ++t)
			for (NInt32 c = 0; c < Wr; c += 2)
			{
				const float a = p(c, 4 * k + t), b = p(c + 1, 4 * k + t), d = p(c, 4 * k + t + 2), e = p(c + 1, 4 * k + t + 2);
				const float s = a + b + d + e;
				// Four times the sum of squares minus the squared sum equals the sum of all
				// squared pairwise differences: 10, 10, 10, 14 gives 48.
				fine += 4 * (a * a + b * b + d * d + e * e) - s * s;
			}
	for (NInt32 g = 0; 8 * g < Hr; ++g)
		for (NInt32 t = 0; t < 2; ++t)
			for (NInt32 c = 0; c < Wr; c += 4)
			{
				const NInt32 r0 = 8 * g + t;
				const auto block = [&](NInt32 column, NInt32 row) noexcept {
					return p(column, row) + p(column + 1, row) + p(column, row + 2) + p(column + 1, row + 2);
				};
				const float h = block(c, r0), l = block(c + 2, r0), m = block(c, r0 + 4), o = block(c + 2, r0 + 4);
				const float s = h + l + m + o;
				// The same energy for sums of 2 x 2 samples. Independent noise makes both energies
				// about equal, so the measure is near 0; a smooth horizontal ramp makes coarse 16
				// times fine, giving 4 - 1 = 3.
				coarse += 4 * (h * h + l * l + m * m + o * o) - s * s;
			}
	// No fine energy (a uniform image) has no noise to speak of.
	if (!(fine > 0)) return 0;
	const float measure = std::sqrt(coarse) / std::sqrt(fine) - 1;
	// Rounding can push coarse slightly below 0, whose root is NaN; that also ends as 0.
	return std::isfinite(measure) ? measure : 0;
}

}
