/*
 * Grades an eye image by the sharpness of its edges and, when scores are wanted, locates the pupil
 * and iris circles. IrisSegmentImage makes a working image (half size when deinterlacing), fills
 * its highlights and derives gradients and an edge map from it. IrisSegmenterCircleSearch then
 * votes for centres on a grid of 2 x 2 pixel cells, picks two radii and erases edge pixels away
 * from both boundaries. The edge width is measured last, on the pruned map, so asking for scores
 * can change it.
 */
#include "iris/IrisSegmentation.h"

#include "iris/IrisCircleSearch.h"
#include "iris/IrisEdges.h"
#include "iris/IrisHighlights.h"
#include "iris/IrisSharpness.h"

#include <NParameters.h>
#include <NPixelFormat.h>
#include <NScoped.hpp>

#include <cmath>

namespace Biometrics
{

namespace
{

constexpr float segmenterLow = 0.006166447f;
constexpr float segmenterHigh = 0.010534624f;

template <typename T>
NResult ReadParameter(HNObject hParameters, NUInt32 id, NInt typeId, T *pValue) noexcept
{
	// The size passed on is a fixed 4 bytes, so a type of another size must not compile.
	static_assert(sizeof(T) == 4);
	const NInt result = NObjectGetParameterW(hParameters, id, typeId, pValue, 4);
	if (result < 0) return NPassError(static_cast<NResult>(result));
	return N_OK;
}

// The edge test shared by the histogram, the coverage and the pruning: the
// pixel's gradient points within 30 degrees of the way out from the centre
// cell; f gets that way in degrees.
bool PointsOutward(NInt32 x, NInt32 y, NInt32 cy, NInt32 cx, NInt32 gradient, NInt32 *pF) noexcept
{
	// Both offsets are in 2 x 2 cells, as the centre is; only their direction matters. The angles
	// are compared the short way round: 350 against 10 differs by 340, which becomes 20 and
	// passes.
	const NInt32 f = IrisDirectionDegrees(y / 2 - cy, x / 2 - cx);
	NInt32 e = f - gradient;
	e = e < 0 ? -e : e;
	if (e >= 180) e = 360 - e;
	*pF = f;
	return e < 30;
}

// A pixel in the centre's own cell has a zero offset and so no direction; callers test this before
// PointsOutward.
bool InCentreCell(NInt32 x, NInt32 y, NInt32 cy, NInt32 cx) noexcept
{
	return y / 2 == cy && x / 2 == cx;
}

NInt64 Squared(NInt64 v) noexcept
{
	return v * v;
}

// On equal counts the lowest index wins; last is inclusive.
NInt32 FirstMaximum(const NInt32 *values, NInt32 first, NInt32 last) noexcept
{
	NInt32 best = first;
	for (NInt32 i = first + 1; i <= last; ++i)
		if (values[i] > values[best]) best = i;
	return best;
}

} // namespace

// E is pruned in place, so the caller's edge image changes. D must hold 0..359 at edge pixels, as
// it indexes the offset tables directly. a..b bound the pupil radius and c..d the iris radius, in
// pixels of E; G must match E in size.
NResult IrisSegmenterCircleSearch(const IrisPixels &G, const IrisPixels &E, const NInt16 *D, const NInt32 *V,
	NInt32 a, NInt32 b, NInt32 c, NInt32 d, float p, IrisSegmenterSearch *pResult) noexcept
{
	N_CHECK_NULL(pResult);
	pResult->found = false;
	pResult->score = 0;
	// Crossed or negative limits are a result, not an error: the call succeeds with found false
	// and E untouched.
	if (d < c || b < a || d < a || a < 0) return N_OK;
	const NInt32 width = E.width, height = E.height;
	// The histogram has N bins, one per radius from a to d, while the voting steps the radius by
	// 2. With a 20 and d 100, N is 81 and T is 41 (20, 22 .. 100).
	const NInt32 N = d - a + 1, T = (d - a + 2) / 2;
	const NInt32 H2 = (height + 1) / 2, W2 = (width + 1) / 2;
	IrisArray<NInt32> accumulator, offsetX, offsetY, histogram, smoothedHistogram;
	N_CHECK(accumulator.Alloc(static_cast<NSizeType>(H2) * W2));
	N_CHECK(offsetX.Alloc(360 * static_cast<NSizeType>(T), false));
	N_CHECK(offsetY.Alloc(360 * static_cast<NSizeType>(T), false));
	N_CHECK(histogram.Alloc(static_cast<NSizeType>(N)));
	N_CHECK(smoothedHistogram.Alloc(static_cast<NSizeType>(N)));
	for (NInt32 angle = 0; angle < 360; ++angle)
	{
		for (NInt32 t = 0; t < T; ++t)
		{
			const double r = a + 2 * t, theta = angle * M_PI / 180.0;
			offsetX[static_cast<NSizeType>(angle) * T + t] = IrisRound(r * std::cos(theta));
			offsetY[static_cast<NSizeType>(angle) * T + t] = IrisRound(r * std::sin(theta));
		}
	}
	auto gradientAt = [&](NInt32 x, NInt32 y) { return static_cast<NInt32>(D[static_cast<NSizeType>(y) * width + x]); };
	for (NInt32 y = 0; y < height; ++y)
	{
		for (NInt32 x = 0; x < width; ++x)
		{
			if (!E.At(x, y)) continue;
			const NSizeType o = static_cast<NSizeType>(gradientAt(x, y)) * T;
			for (NInt32 t = 0; t < T; ++t)
			{
				// The centre lies r pixels back against the gradient; angles run anticlockwise
				// while rows grow downwards, hence plus for rows and minus for columns. Division
				// rounds toward zero, so a centre one pixel above or left of the image still votes
				// in the first cell.
				const NInt32 row = (y + offsetY[o + t]) / 2, column = (x - offsetX[o + t]) / 2;
				if (row < 0 || column < 0 || row >= H2 || column >= W2) continue;
				++accumulator[static_cast<NSizeType>(row) * W2 + column];
			}
		}
	}

	NInt32 cy = 0, cx = 0, K = 0, J = 0, lastMedian = 0;
	// Three peaks are tried, the most voted first. A later one replaces the choice only when its
	// disc is much darker, so a dark pupil can win over a brighter round shape with more votes.
	for (int iteration = 0; iteration < 3; ++iteration)
	{
		const NInt32 peak = FirstMaximum(accumulator.Get(), 0, H2 * W2 - 1);
		const NInt32 py = peak / W2, px = peak % W2;
		for (NInt32 i = 0; i < N; ++i) histogram[i] = 0;
		for (NInt32 y = 0; y < height; ++y)
		{
			for (NInt32 x = 0; x < width; ++x)
			{
				NInt32 f;
				if (!E.At(x, y) || InCentreCell(x, y, py, px) || !PointsOutward(x, y, py, px, gradientAt(x, y), &f)) continue;
				const double distance = std::sqrt(static_cast<double>(Squared(y - 2 * py) + Squared(x - 2 * px)));
				const NInt32 bin = static_cast<NInt32>(distance - a + 0.5);
				if (bin >= 0 && bin < N) ++histogram[bin];
			}
		}
		// The second pass writes back into histogram, so the radius searches below read smoothed
		// counts.
		N_CHECK(IrisBoxSum(N, 1, histogram.Get(), smoothedHistogram.Get(), 1));
		N_CHECK(IrisBoxSum(N, 1, smoothedHistogram.Get(), histogram.Get(), 1));
		const NInt32 k = FirstMaximum(histogram.Get(), 0, b - a);
		const NInt32 rp = a + k, C = rp / 2;
		NInt32 grey[256] = {};
		NInt32 n = 0;
		const NInt64 reach2 = Squared(k + a / 2);
		for (NInt32 row = py - C; row <= py + C; ++row)
		{
			for (NInt32 column = px - C; column < px + C; ++column)
			{
				if (row < 0 || column < 0 || row >= H2 || column >= W2) continue;
				// Clearing the votes around this peak lets the next round find another centre. It
				// comes before the disc test so that the corners of the square are cleared too.
				accumulator[static_cast<NSizeType>(row) * W2 + column] = 0;
				if (Squared(row - py) + Squared(column - px) > reach2) continue;
				++grey[G.At(2 * column, 2 * row)];
				++n;
			}
		}
		const NInt32 median = IrisHistogramMedian(grey, n);
		// After a first median of 80, a later disc must come out below 40. A rejected peak leaves
		// the kept centre, radii and lastMedian alone.
		if (iteration > 0 && median >= lastMedian / 2) continue;
		lastMedian = median;
		// The iris is sought from 1.2 times the pupil radius or from c, whichever is larger:
		// radius 40 with c at 45 starts at 48.
		const NInt32 g = static_cast<NInt32>(1.2 * rp) > c ? static_cast<NInt32>(1.2 * rp) : c;
		// A pupil so large that no iris radius is left above it keeps the
		// iris at the last bin.
		J = g - a <= N - 1 ? FirstMaximum(histogram.Get(), g - a, N - 1) : N - 1;
		cy = py;
		cx = px;
		K = k;
	}
	const NInt32 rp = a + K, ri = a + J;

	NInt32 pupilFrom = static_cast<NInt32>(0.8 * rp), pupilTo = static_cast<NInt32>(1.2 * rp + 1);
	NInt32 irisFrom = static_cast<NInt32>(0.8 * ri), irisTo = static_cast<NInt32>(1.2 * ri + 1);
	// Overlapping bands are made to meet halfway. Radii 40 and 50 give 32..49 and 40..61, which
	// become 32..44 and 44..61; a pixel at exactly 44 counts for the pupil.
	if (irisFrom < pupilTo) pupilTo = irisFrom = (irisFrom + pupilTo) / 2;
	bool pupilSectors[90] = {}, irisSectors[90] = {};
	const NInt32 y2 = 2 * cy, x2 = 2 * cx;
	for (NInt32 y = 0; y < height; ++y)
	{
		for (NInt32 x = 0; x < width; ++x)
		{
			NInt32 f;
			if (!E.At(x, y) || InCentreCell(x, y, cy, cx) || !PointsOutward(x, y, cy, cx, gradientAt(x, y), &f)) continue;
			const NInt64 d2 = Squared(y - y2) + Squared(x - x2);
			// A sector spans 4 degrees, so coverage tells how far round the circle the edge
			// reaches, not how many edge pixels it has.
			if (d2 >= Squared(pupilFrom) && d2 <= Squared(pupilTo)) pupilSectors[f / 4] = true;
			else if (d2 >= Squared(irisFrom) && d2 <= Squared(irisTo)) irisSectors[f / 4] = true;
		}
	}
	NInt32 Np = 0, Ni = 0;
	for (int s = 0; s < 90; ++s)
	{
		Np += pupilSectors[s];
		Ni += irisSectors[s];
	}

	bool levels[512] = {};
	const NInt32 rowFrom = y2 - ri < 0 ? 0 : y2 - ri, rowTo = y2 + ri > height ? height : y2 + ri;
	const NInt32 columnFrom = x2 - ri < 0 ? 0 : x2 - ri, columnTo = x2 + ri > width ? width : x2 + ri;
	for (NInt32 y = rowFrom; y < rowTo; ++y)
	{
		for (NInt32 x = columnFrom; x < columnTo; ++x)
		{
			// Takes the 49^3 scale off again with rounding: 11764900 gives level 100. Clamping
			// keeps the index inside levels.
			const NInt32 level = (V[static_cast<NSizeType>(y) * width + x] + 58824) / 117649;
			levels[level < 0 ? 0 : level > 511 ? 511 : level] = true;
		}
	}
	NInt32 Ng = 0;
	for (bool level : levels) Ng += level;

	// With p 0.25 a pupil radius of 40 keeps distances 30 to 51. Unlike the coverage bands, these
	// two may overlap.
	const NInt32 keepPupilFrom = static_cast<NInt32>((1 - p) * rp), keepPupilTo = static_cast<NInt32>((1 + p) * rp + 1);
	const NInt32 keepIrisFrom = static_cast<NInt32>(0.75 * ri), keepIrisTo = static_cast<NInt32>(1.25 * ri + 1);
	for (NInt32 y = 0; y < height; ++y)
	{
		for (NInt32 x = 0; x < width; ++x)
		{
			if (!E.At(x, y)) continue;
			NInt32 f;
			bool keep = !InCentreCell(x, y, cy, cx) && PointsOutward(x, y, cy, cx, gradientAt(x, y), &f);
			if (keep)
			{
				const NInt32 L = static_cast<NInt32>(std::sqrt(static_cast<double>(Squared(y - y2) + Squared(x - x2))) + 0.5);
				keep = (L >= keepPupilFrom && L <= keepPupilTo) || (L >= keepIrisFrom && L <= keepIrisTo);
			}
			if (!keep) E.At(x, y) = 0;
		}
	}

	pResult->found = true;
	// One is added to each count so that an empty one contributes 0, not minus infinity. All 90
	// sectors on both circles and 99 levels give 4 ln 91 + ln 100, about 22.65.
	pResult->score = static_cast<float>(2 * (std::log(1.0 + Ni) + std::log(1.0 + Np)) + std::log(1.0 + Ng));
	pResult->circles = {rp, y2, x2, ri};
	pResult->pupilCoverage = static_cast<float>(Np) / 90;
	pResult->irisCoverage = static_cast<float>(Ni) / 90;
	return N_OK;
}

NResult IrisSegmentImage(HNObject hParameters, HNImage hImage, float *pScore, float *pEdgeWidth, IrisCircles *pCircles,
	IrisSegmentationScores *pScores) noexcept
{
	if (!hParameters || !hImage || !pScore || !pEdgeWidth) return NSetError(N_E_ARGUMENT_NULL);
	IrisPixels image;
	N_CHECK(IrisPixelsOf(hImage, &image));
	NBool deinterlace;
	NInt32 a, b, c, d;
	NFloat p;
	N_CHECK(ReadParameter(hParameters, irisDeinterlace, nptBoolean, &deinterlace));
	N_CHECK(ReadParameter(hParameters, irisInnerBoundaryFrom, nptInt32, &a));
	N_CHECK(ReadParameter(hParameters, irisInnerBoundaryTo, nptInt32, &b));
	N_CHECK(ReadParameter(hParameters, irisOuterBoundaryFrom, nptInt32, &c));
	N_CHECK(ReadParameter(hParameters, irisOuterBoundaryTo, nptInt32, &d));
	N_CHECK(ReadParameter(hParameters, irisPibLeavePercent, nptSingle, &p));
	// Below 2 x 2 the half-size working image would be empty.
	if (image.width < 2 || image.height < 2) return NSetError(N_E_ARGUMENT, "hImage is too small", "hImage");

	NHalfMadeObject working;
	if (deinterlace)
	{
		const NUInt32 w = static_cast<NUInt32>(image.width / 2), h = static_cast<NUInt32>(image.height / 2);
		N_CHECK(NImageCreate(npfGrayscale, w, h, w, 0, reinterpret_cast<HNImage *>(working.Out())));
		IrisPixels half;
		N_CHECK(IrisPixelsOf(working.Get(), &half));
		// Takes the even rows only and averages column pairs, so 640 x 480 becomes 320 x 240 with
		// its proportions kept. An odd last row or column is dropped.
		for (NInt32 y = 0; y < half.height; ++y)
		{
			const NByte *in = image.Row(2 * y);
			NByte *out = half.Row(y);
			for (NInt32 x = 0; x < half.width; ++x) out[x] = static_cast<NByte>((in[2 * x] + in[2 * x + 1]) / 2);
		}
	}
	else
	{
		// Later steps change pixels in place, so they work on a clone instead of the caller's
		// image.
		N_CHECK(NObjectClone(hImage, working.Out()));
	}
	IrisPixels grey;
	N_CHECK(IrisPixelsOf(working.Get(), &grey));
	N_CHECK(IrisFillHighlightsSegmenter(grey));

	IrisSegmenterGradients gradients;
	N_CHECK(IrisSegmenterGradient(working.Get(), gradients));
	N_CHECK(IrisNormalizeMagnitude(working.Get(), gradients.magnitude.Get()));
	NHalfMadeObject edgeImage;
	N_CHECK(NImageCreate(npfGrayscale, static_cast<NUInt32>(grey.width), static_cast<NUInt32>(grey.height), grey.stride,
		0, reinterpret_cast<HNImage *>(edgeImage.Out())));
	N_CHECK(IrisNonMaximumSuppression(working.Get(), gradients.magnitude.Get(), gradients.direction.Get(), 1.3f));
	N_CHECK(IrisHysteresis(edgeImage.Get(), gradients.magnitude.Get(), segmenterLow, segmenterHigh));
	IrisPixels edges;
	N_CHECK(IrisPixelsOf(edgeImage.Get(), &edges));

	IrisSegmenterSearch search = {};
	if (pScores)
	{
		const NInt32 divisor = deinterlace ? 2 : 1;
		// Limits come in input pixels and are halved along with the image; the circles are doubled
		// back below, while the coverages are ratios and need no scaling.
		N_CHECK(IrisSegmenterCircleSearch(grey, edges, gradients.direction.Get(), gradients.smoothed.Get(),
			a / divisor, b / divisor, c / divisor, d / divisor, p, &search));
		if (search.found && deinterlace)
		{
			search.circles.pupilRadius *= 2;
			search.circles.row *= 2;
			search.circles.column *= 2;
			search.circles.irisRadius *= 2;
		}
	}
	float width = 0;
	// Has to follow the circle search, because it smooths the working image from which the search
	// takes its grey medians. It yields half the distance between turning points, hence the
	// doubling below.
	N_CHECK(IrisEdgeWidth(working.Get(), edgeImage.Get(), gradients.direction.Get(), &width));
	const float edgeWidth = 2 * width;
	*pEdgeWidth = edgeWidth;
	*pScore = search.score;
	if (pScores)
	{
		// Without circles the coverages and *pCircles keep what the caller put there; edgeWidth is
		// written either way.
		if (search.found)
		{
			pScores->pupilCoverage = search.pupilCoverage;
			pScores->irisCoverage = search.irisCoverage;
			if (pCircles) *pCircles = search.circles;
		}
		pScores->edgeWidth = edgeWidth;
	}
	return N_OK;
}

}
