/*
 * Measures how wide the edges of an image are from grey profiles taken across them. IrisEdgeWidth
 * smooths the image, samples nine points along the gradient at each edge pixel away from the
 * border, has a cubic fitted to them and picks a low rank among the resulting widths. Smaller
 * results mean sharper edges.
 */
#include "iris/IrisSharpness.h"

#include "iris/IrisEdges.h"

#include <cmath>
#include <utility>

namespace Biometrics
{

// Rows are smoothed into t, then columns from t back into the image, so no pixel is read after
// being overwritten. The first and last rows get no vertical pass. Images narrower than 2 stay as
// they are.
void IrisSmooth121(const IrisPixels &grey, NInt32 *t) noexcept
{
	const NInt32 width = grey.width, height = grey.height;
	if (width < 2 || height < 1) return;
	for (NInt32 y = 0; y < height; ++y)
	{
		const NByte *p = grey.Row(y);
		NInt32 *row = t + static_cast<NSizeType>(y) * width;
		row[0] = (p[0] + p[1]) / 2;
		for (NInt32 x = 1; x < width - 1; ++x) row[x] = (p[x - 1] + 2 * p[x] + p[x + 1]) / 4;
		row[width - 1] = (p[width - 2] + p[width - 1]) / 2;
	}
	for (NInt32 y = 0; y < height; ++y)
	{
		NByte *p = grey.Row(y);
		const NInt32 *row = t + static_cast<NSizeType>(y) * width;
		const bool edgeRow = y == 0 || y == height - 1;
		for (NInt32 x = 0; x < width; ++x)
			p[x] = static_cast<NByte>(edgeRow ? row[x] : (row[x - width] + 2 * row[x] + row[x + width]) / 4);
	}
}

float IrisSampleBilinear(const IrisPixels &grey, float y, float x) noexcept
{
	// Truncation is a floor only from 0 upwards, and the neighbours to the right and below must
	// exist.
	const NInt32 x0 = static_cast<NInt32>(x), y0 = static_cast<NInt32>(y);
	const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
	const float p00 = grey.At(x0, y0), p10 = grey.At(x0 + 1, y0), p01 = grey.At(x0, y0 + 1), p11 = grey.At(x0 + 1, y0 + 1);
	const float top = p00 + (p10 - p00) * fx;
	const float bottom = p01 + (p11 - p01) * fx;
	return top + (bottom - top) * fy;
}

float IrisEdgeProfileWidth(const float *s) noexcept
{
	const float *c = s + 4; // c[-4] .. c[4]
	const float a3 = (-14 * c[-4] + 7 * c[-3] + 13 * c[-2] + 9 * c[-1] - 9 * c[1] - 13 * c[2] - 7 * c[3] + 14 * c[4]) / 1188;
	if (std::fabs(a3) < 0.0001f) return -1;
	const float a2 =
		(28 * c[-4] + 7 * c[-3] - 8 * c[-2] - 17 * c[-1] - 20 * c[0] - 17 * c[1] - 8 * c[2] + 7 * c[3] + 28 * c[4]) / 924;
	// The inflection has to lie within one sample of the edge pixel, or the cubic describes
	// something else.
	const float x0 = -a2 / (3 * a3);
	if (x0 < -1 || x0 > 1) return -1;
	const float a1 =
		(86 * c[-4] - 142 * c[-3] - 193 * c[-2] - 126 * c[-1] + 126 * c[1] + 193 * c[2] + 142 * c[3] - 86 * c[4]) / 1188;
	const float slope = a1 + 3 * a3 * x0 * x0 + 2 * a2 * x0;
	if (std::fabs(slope) < 0.0001f) return -1;
	// The turning points lie sqrt(-slope / (3 a3)) either side of x0. Samples of 27x - x^3 have a3
	// -1 and slope 27, so q is 9 and the result 3. A negative q means there are none.
	const float q = -2 * slope / (6 * a3);
	return q < 0 ? -1 : std::sqrt(q);
}

// Quickselect: each partition keeps only the side holding rank k, so k stays within lo..hi - 1.
// Needs 0 <= k < n.
float IrisSelectKth(float *v, NInt n, NInt k) noexcept
{
	NInt lo = 0, hi = n;
	while (hi - lo > 1)
	{
		const NInt mid = (lo + hi - 1) / 2, last = hi - 1;
		if (v[mid] < v[lo]) std::swap(v[mid], v[lo]);
		if (v[last] < v[lo]) std::swap(v[last], v[lo]);
		if (v[last] < v[mid]) std::swap(v[last], v[mid]);
		std::swap(v[mid], v[last]); // the median of the three sits last
		const float pivot = v[last];
		NInt j = lo;
		for (NInt i = lo; i < last; ++i)
			if (v[i] < pivot) std::swap(v[i], v[j++]);
		std::swap(v[j], v[last]);
		if (j == k) break;
		if (k < j) hi = j;
		else lo = j + 1;
	}
	return v[k];
}

NResult IrisEdgeWidth(HNImage hGreyImage, HNImage hEdgeImage, const NInt16 *direction, float *pWidth) noexcept
{
	N_CHECK_NULL(direction);
	N_CHECK_NULL(pWidth);
	IrisPixels grey, edges;
	N_CHECK(IrisPixelsOf(hGreyImage, &grey));
	N_CHECK(IrisPixelsOf(hEdgeImage, &edges));
	const NInt32 width = grey.width, height = grey.height;
	IrisArray<NInt32> scratch;
	N_CHECK(scratch.Alloc(grey.Count(), false));
	IrisSmooth121(grey, scratch.Get());
	NInt counted = 0;
	// Must use the same bounds and test as the loop below, which fills the arrays sized from this
	// count. The margin of 5 covers profile points 4 pixels out plus their bilinear neighbour.
	for (NInt32 y = 5; y < height - 5; ++y)
		for (NInt32 x = 5; x < width - 5; ++x) counted += edges.At(x, y) ? 1 : 0;
	IrisArray<float> profiles, widths;
	N_CHECK(profiles.Alloc(static_cast<NSizeType>(counted) * 9, false));
	N_CHECK(widths.Alloc(static_cast<NSizeType>(counted), false));
	const float *sine = IrisSineTable();
	NInt n = 0;
	for (NInt32 y = 5; y < height - 5; ++y)
	{
		for (NInt32 x = 5; x < width - 5; ++x)
		{
			if (!edges.At(x, y)) continue;
			const NInt32 d = direction[static_cast<NSizeType>(y) * width + x];
			// The cosine is read 90 entries on, so the table has to reach index 449.
			const float cosine = sine[d + 90], sinus = sine[d];
			float *profile = profiles.Get() + static_cast<NSizeType>(n) * 9;
			for (int k = -4; k <= 4; ++k)
				profile[k + 4] = IrisSampleBilinear(grey, static_cast<float>(y) - k * sinus, static_cast<float>(x) + k * cosine);
			const float w = IrisEdgeProfileWidth(profile);
			// A failed fit counts as a wide edge instead of being left out.
			widths[static_cast<NSizeType>(n++)] = w == -1 ? 16 : w;
		}
	}
	*pWidth = n == 0 ? 0 : IrisSelectKth(widths.Get(), n, n / 4);
	return N_OK;
}

}
