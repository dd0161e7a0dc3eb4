/*
 * Unrolls the iris ring into a strip of W angles by H steps from pupil to iris boundary, with a
 * mask that is 255 where a cell has no usable pixel. IrisUnwrapCircles works backwards, sampling
 * the image for each cell between two circles that need not share a centre. IrisUnwrapContours
 * works forwards, adding each image pixel to the cells it falls on, then samples backwards for
 * cells left empty; on the way it gathers grey histograms for its contrast measures.
 */
#include "iris/IrisUnwrap.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace Biometrics
{

namespace
{

constexpr double minimalCosine = 2.2204e-16;

// The bilinear value at (x, y), truncated; the four pixels from (x0, y0) on
// lie inside the image.
NByte Bilinear(const IrisPixels &image, NInt32 x0, NInt32 y0, double x, double y) noexcept
{
	const double fx = x - x0, fy = y - y0;
	const NByte *top = image.Row(y0) + x0, *bottom = image.Row(y0 + 1) + x0;
	const double value =
		(1 - fy) * ((1 - fx) * top[0] + fx * top[1]) + fy * ((1 - fx) * bottom[0] + fx * bottom[1]);
	return static_cast<NByte>(value);
}

// One set pixel among the four is enough, since the bilinear value would mix it in.
bool AnySet(const IrisPixels *mask, NInt32 x0, NInt32 y0) noexcept
{
	if (!mask) return false;
	return mask->At(x0, y0) || mask->At(x0 + 1, y0) || mask->At(x0, y0 + 1) || mask->At(x0 + 1, y0 + 1);
}

// No image is a success with *ppUsed null; otherwise *ppUsed points at the caller's own pPixels,
// which must outlive it.
NResult OptionalPixels(HNImage hImage, IrisPixels *pPixels, const IrisPixels **ppUsed) noexcept
{
	*ppUsed = nullptr;
	if (!hImage) return N_OK;
	N_CHECK(IrisPixelsOf(hImage, pPixels));
	*ppUsed = pPixels;
	return N_OK;
}

} // namespace

// Gives the lower median: grey values 10 and 20, once each, give 10. An empty histogram gives 0.
NInt32 IrisHistogramMedian(const NInt32 *histogram) noexcept
{
	NInt64 total = 0;
	for (NInt32 i = 0; i < 256; ++i) total += histogram[i];
	if (total == 0) return 0;
	NInt64 cumulative = 0;
	for (NInt32 i = 0; i < 256; ++i)
	{
		cumulative += histogram[i];
		if (2 * cumulative >= total) return i;
	}
	return 255;
}

NResult IrisUnwrapCircles(HNImage hImage, HNImage hMask, const NEBoundarySquare &pupil, const NEBoundarySquare &iris, NInt32 W,
	NInt32 H, NByte *pImage, NByte *pMask) noexcept
{
	if (!pImage || !pMask) return NSetError(N_E_ARGUMENT_NULL);
	if (W < 2 || W % 2 != 0 || H < 1) return NSetError(N_E_ARGUMENT, nullptr, "W");
	IrisPixels image, maskPixels;
	const IrisPixels *mask = nullptr;
	N_CHECK(IrisPixelsOf(hImage, &image));
	N_CHECK(OptionalPixels(hMask, &maskPixels, &mask));
	const NSizeType cells = static_cast<NSizeType>(W) * H;
	memset(pImage, 0, cells);
	memset(pMask, 0, cells);

	const NInt32 px = pupil.Left + pupil.Width / 2, py = pupil.Top + pupil.Height / 2;
	// A quarter of width plus height is the mean radius of the square.
	const NInt32 D = (pupil.Width + pupil.Height) / 4;
	const NInt32 ix = iris.Left + iris.Width / 2, iy = iris.Top + iris.Height / 2;
	const NInt32 R = (iris.Width + iris.Height) / 4;
	const double ex = ix - px, ey = iy - py;
	for (NInt32 j = 0;; ++j)
	{
		// One line through the pupil centre serves two opposite columns, so the angle stops short
		// of 180 and W must be even.
		const double degrees = 180.0 / W + j * 360.0 / W;
		if (degrees >= 180) break;
		const double a = degrees * M_PI / 180;
		// A vertical line has no finite slope. W = 6 reaches 90 degrees at j = 1 and fails; a W
		// divisible by 4 never meets it.
		if (std::fabs(std::cos(a)) < minimalCosine) return NSetError(N_E_FAILED);
		const double m = std::tan(a);
		// Puts the point (t, m t), relative to the pupil centre, into the equation of the iris
		// circle; the roots are its two crossings. A line that misses the circle has its negative
		// discriminant taken as 0.
		const double qa = 1 + m * m, qb = -2 * (ex + m * ey), qc = ex * ex + ey * ey - static_cast<double>(R) * R;
		const double root = std::sqrt(std::fmax(qb * qb - 4 * qa * qc, 0.0));
		const double t1 = (-qb + root) / (2 * qa), t2 = (-qb - root) / (2 * qa);
		// t1 is the larger root, to the right when the pupil centre lies inside the iris circle.
		// The swap at 90 degrees keeps the columns in one continuous turn: left, top, right,
		// bottom.
		const NInt32 columns[2] = {degrees < 90 ? j + W / 2 : j, degrees < 90 ? j : j + W / 2};
		const double ts[2] = {t1, t2};
		for (int side = 0; side < 2; ++side)
		{
			const double bx = ts[side], by = m * ts[side];
			const double d = std::sqrt(bx * bx + by * by);
			for (NInt32 k = 0; k < H; ++k)
			{
				// Rows divide the way between the boundaries without touching either: D 30, d 100
				// and H 6 give radii 40, 50 .. 90. With d 0 the pupil centre is sampled, avoiding
				// a division by zero.
				const double fraction = d > 0 ? (D + (k + 1) * (d - D) / (H + 1)) / d : 0;
				const double x = px + fraction * bx, y = py + fraction * by;
				const NInt32 x0 = static_cast<NInt32>(std::floor(x)), y0 = static_cast<NInt32>(std::floor(y));
				const NSizeType cell = static_cast<NSizeType>(k) * W + columns[side];
				if (x0 < 0 || y0 < 0 || x0 >= image.width - 1 || y0 >= image.height - 1 || AnySet(mask, x0, y0))
					pMask[cell] = 255;
				else
					pImage[cell] = Bilinear(image, x0, y0, x, y);
			}
		}
	}
	return N_OK;
}

NResult IrisUnwrapContours(HNImage hImage, HNImage hStatsImage, HNImage hMask, const IrisContourModel &model, NInt32 W,
	NInt32 H, NByte *pImage, NByte *pMask, NInt32 *pIrisPupilContrast, NInt32 *pScleraIrisContrast,
	NInt32 *pIrisLevels, NInt32 *pMaskedCount) noexcept
{
	if (!pImage || !pMask) return NSetError(N_E_ARGUMENT_NULL);
	if (W < 1 || H < 1) return NSetError(N_E_ARGUMENT, nullptr, "W");
	IrisPixels image, stats, maskPixels;
	const IrisPixels *mask = nullptr;
	N_CHECK(IrisPixelsOf(hImage, &image));
	N_CHECK(IrisPixelsOf(hStatsImage ? hStatsImage : hImage, &stats));
	N_CHECK(OptionalPixels(hMask, &maskPixels, &mask));
	if (stats.width != image.width || stats.height != image.height ||
		(mask && (mask->width != image.width || mask->height != image.height)))
		return NSetError(N_E_ARGUMENT, nullptr, "hStatsImage");

	const NSizeType cells = static_cast<NSizeType>(W) * H;
	IrisArray<NInt32> counts, sums, histograms;
	IrisArray<float> inner, outer;
	N_CHECK(counts.Alloc(cells));
	N_CHECK(sums.Alloc(cells));
	N_CHECK(histograms.Alloc(3 * 256));
	N_CHECK(inner.Alloc(static_cast<NSizeType>(W)));
	N_CHECK(outer.Alloc(static_cast<NSizeType>(W)));
	NInt32 *pupilHistogram = histograms.Get(), *irisHistogram = pupilHistogram + 256,
		   *scleraHistogram = irisHistogram + 256;

	const double cx = model.values[irisCentreX], cy = model.values[irisCentreY];
	double rmax = 0;
	for (NInt32 h = 0; h < W; ++h)
	{
		const double t = 2 * M_PI * h / W;
		inner[h] = static_cast<float>(IrisContourRadius(model.values + irisInner, t));
		outer[h] = static_cast<float>(IrisContourRadius(model.values + irisOuter, t));
		if (h == 0 || outer[h] > rmax) rmax = outer[h];
	}
	if (model.values[irisStretchFactor] > 0) rmax *= 1 + model.values[irisStretchFactor];
	// The sclera histogram reaches out to 1.2 times the outer radius, so the scanned box grows
	// when that contrast is wanted.
	if (pScleraIrisContrast) rmax *= 1.2;
	memset(pMask, 0, cells);
	memset(pImage, 0, cells);

	NInt32 x0 = IrisRound(cx - rmax), x1 = IrisRound(cx + rmax + 1);
	NInt32 y0 = IrisRound(cy - rmax), y1 = IrisRound(cy + rmax + 1);
	if (x0 < 1) x0 = 0;
	if (y0 < 1) y0 = 0;
	if (x1 >= image.width) x1 = image.width;
	if (y1 >= image.height) y1 = image.height;
	for (NInt32 y = y0; y < y1; ++y)
		for (NInt32 x = x0; x < x1; ++x)
		{
			// Next to the centre the angle is undefined or unstable.
			if (std::fabs(x - cx) < 1 && std::fabs(y - cy) < 1) continue;
			double u, v;
			IrisUnstretchPoint(model, x - cx, y - cy, &u, &v);
			const double p = std::atan2(-v, u), q = std::sqrt(u * u + v * v);
			// The nearest column; adding W first keeps negative angles in range. With W 256, p =
			// -pi/2 gives 192.
			const NInt32 K = static_cast<NInt32>(W + W * p / (2 * M_PI) + 0.5) % W;
			const double rIn = inner[K], rOut = outer[K];
			if (rIn <= q && q <= rOut && rOut > rIn)
			{
				const double s = (H - 1) * (q - rIn) / (rOut - rIn);
				// One masked pixel masks its cells whatever else was summed there, as the second
				// pass skips them.
				const bool masked = mask && mask->At(x, y);
				// A pixel is entered four times, with column and row each rounded down and to
				// nearest. Row position 2.3 counts twice for row 2, while 2.7 counts once for row
				// 2 and once for row 3, which leaves fewer cells empty.
				for (double o : {0.0, 0.5})
					for (double e : {0.0, 0.5})
					{
						const NInt32 column = static_cast<NInt32>(W * (p / (2 * M_PI) + 1) + o) % W;
						const NInt32 row = static_cast<NInt32>(s + e);
						if (row >= H) continue;
						const NSizeType cell = static_cast<NSizeType>(row) * W + column;
						if (masked)
							pMask[cell] = 255;
						else
						{
							++counts[cell];
							sums[cell] += image.At(x, y);
						}
					}
			}
			// Only the quarters left and right of the centre feed the histograms; the mask plays
			// no part here.
			if (std::fabs(p) < M_PI / 4 || std::fabs(p) > 3 * M_PI / 4)
			{
				const NByte grey = stats.At(x, y);
				if (q < rIn) ++pupilHistogram[grey];
				else if (q < rOut) ++irisHistogram[grey];
				else if (q < 1.2 * rOut) ++scleraHistogram[grey];
			}
		}

	for (NInt32 h = 0; h < W; ++h)
	{
		const double t = 2 * M_PI * h / W;
		for (NInt32 k = 0; k < H; ++k)
		{
			const NSizeType cell = static_cast<NSizeType>(k) * W + h;
			if (pMask[cell] == 255) continue;
			const NInt32 n = counts[cell];
			if (n > 0)
			{
				// The mean rounded to nearest: a sum of 5 over 2 pixels gives 12 / 4 = 3.
				pImage[cell] = static_cast<NByte>((n + 2 * sums[cell]) / (2 * n));
				continue;
			}
			// No pixel landed in this cell, so its position is worked out from the two radii and
			// sampled. Rows grow downwards, hence the minus for y.
			const double rho = inner[h] + (k + 1) * (outer[h] - inner[h]) / (H + 1);
			const double x = cx + rho * std::cos(t), y = cy - rho * std::sin(t);
			// Negated so that a NaN position is masked as well, before the casts below.
			if (!(x >= 0 && y >= 0 && x < image.width && y < image.height))
			{
				pMask[cell] = 255;
				continue;
			}
			const NInt32 sx = static_cast<NInt32>(x), sy = static_cast<NInt32>(y);
			if (sx + 1 >= image.width || sy + 1 >= image.height)
				pMask[cell] = 255;
			else
				pImage[cell] = Bilinear(image, sx, sy, x, y);
		}
	}

	if (pMaskedCount)
	{
		NInt32 masked = 0;
		for (NSizeType i = 0; i < cells; ++i) masked += pMask[i] == 255;
		*pMaskedCount = masked;
	}
	const NInt32 irisMedian = IrisHistogramMedian(irisHistogram);
	if (pIrisPupilContrast) *pIrisPupilContrast = irisMedian - IrisHistogramMedian(pupilHistogram);
	if (pScleraIrisContrast) *pScleraIrisContrast = IrisHistogramMedian(scleraHistogram) - irisMedian;
	if (pIrisLevels)
	{
		NInt32 levels = 0;
		// Counts how many different grey values occur, not how often.
		for (NInt32 i = 0; i < 256; ++i) levels += irisHistogram[i] > 0;
		*pIrisLevels = levels;
	}
	return N_OK;
}

}
