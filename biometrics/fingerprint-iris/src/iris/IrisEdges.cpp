/*
 * Provides the image operations behind iris edge detection: smoothing, convolution, gradients,
 * normalising, thinning and edge tracing. There are two gradient routes: IrisSegmenterGradient
 * works in integers with directions of 0 to 359 degrees and squared magnitudes,
 * IrisExtractorGradient in floats with directions folded into a half turn. Each kind of direction
 * has its own suppression entry point, while normalising and hysteresis are shared. Work arrays
 * hold their rows back to back, whereas images are reached through the IrisPixels view.
 * Normalising, suppression and hysteresis overwrite the caller's magnitude array.
 */
#include "iris/IrisEdges.h"

#include "fingerprint/WindowSums.h"

#include <cmath>

namespace Biometrics
{

namespace
{

// Whole degrees of atan(i / 256), from 0 to 45. Ratios up to 1 are enough because
// IrisDirectionDegrees folds each vector into one octant.
struct AtanTable
{
	NInt32 entries[257];
	AtanTable() noexcept
	{
		for (int i = 0; i <= 256; ++i) entries[i] = IrisRound(std::atan(i / 256.0) * 180.0 / M_PI);
	}
};

// The 450 entries cover a full turn plus 90 degrees, so the cosine of d degrees can be read at d +
// 90 without wrapping.
struct SineTable
{
	float entries[450];
	SineTable() noexcept
	{
		for (int k = 0; k < 450; ++k) entries[k] = static_cast<float>(std::sin(k * M_PI / 180.0));
	}
};

// T(num / den) for 0 <= num <= den, den > 0: the entry at trunc(256 q + 0.5).
NInt32 AtanOfRatio(NInt64 num, NInt64 den) noexcept
{
	// For 1 / 2 the index is (512 + 2) / 4 = 128. The 64-bit type keeps 512 * num from overflowing
	// for 32-bit inputs.
	return IrisAtanTable()[(512 * num + den) / (2 * den)];
}

NSizeType CountOf(NInt32 width, NInt32 height) noexcept
{
	return static_cast<NSizeType>(width) * static_cast<NSizeType>(height);
}

NResult SizeOf(HNImage hImage, NInt32 *pWidth, NInt32 *pHeight) noexcept
{
	IrisPixels pixels;
	N_CHECK(IrisPixelsOf(hImage, &pixels));
	*pWidth = pixels.width;
	*pHeight = pixels.height;
	return N_OK;
}

// Bilinear interpolation of a float array at an integer position plus a
// fraction in [0, 1) on each axis.
float Bilinear(const float *values, NInt32 width, NInt32 x, NInt32 y, float fx, float fy) noexcept
{
	const float *row = values + static_cast<NSizeType>(y) * width + x;
	const float top = row[0] + (row[1] - row[0]) * fx;
	const float bottom = row[width] + (row[width + 1] - row[width]) * fx;
	return top + (bottom - top) * fy;
}

struct NmsOffset
{
	NInt32 ix, iy;
	float fx, fy;
};

NmsOffset SplitOffset(double dx, double dy) noexcept
{
	const double fx = std::floor(dx), fy = std::floor(dy);
	return {static_cast<NInt32>(fx), static_cast<NInt32>(fy), static_cast<float>(dx - fx), static_cast<float>(dy - fy)};
}

// Keeps a pixel's magnitude only when it is strictly greater than the
// interpolated magnitudes at the distance forward and backward along its
// direction (angleOf(i) in whole degrees 0..180).
template <typename TAngleOf>
NResult SuppressNonMaxima(HNImage hImage, float *magnitude, float distance, TAngleOf angleOf) noexcept
{
	N_CHECK_NULL(magnitude);
	NInt32 width = 0, height = 0;
	N_CHECK(SizeOf(hImage, &width, &height));
	NmsOffset forward[181], backward[181];
	for (int a = 0; a <= 180; ++a)
	{
		const double dx = distance * std::cos(a * M_PI / 180.0), dy = -distance * std::sin(a * M_PI / 180.0);
		forward[a] = SplitOffset(dx, dy);
		backward[a] = SplitOffset(-dx, -dy);
	}
	const NInt32 margin = static_cast<NInt32>(std::ceil(distance));
	// Results go to a second array so that each comparison sees the original magnitudes. A border
	// ceil(distance) wide is not examined and ends as 0.
	IrisArray<float> kept;
	N_CHECK(kept.Alloc(CountOf(width, height)));
	for (NInt32 y = margin; y < height - margin; ++y)
	{
		for (NInt32 x = margin; x < width - margin; ++x)
		{
			const NSizeType i = static_cast<NSizeType>(y) * width + x;
			const float c = magnitude[i];
			if (c <= 0) continue;
			const NInt32 a = angleOf(i);
			const NmsOffset &f = forward[a], &b = backward[a];
			const float ahead = Bilinear(magnitude, width, x + f.ix, y + f.iy, f.fx, f.fy);
			const float behind = Bilinear(magnitude, width, x + b.ix, y + b.iy, b.fx, b.fy);
			// Being strict, the test drops both of two equal neighbours that lie along each
			// other's direction at distance 1.
			if (c > ahead && c > behind) kept[i] = c;
		}
	}
	return NCopyRowRaw(magnitude, kept.Get(), CountOf(width, height), sizeof(float));
}

// Maps the range m to M onto 0 to 1; a positive gamma then raises the result to 1 / gamma. With m
// = 2 and M = 10 a value of 4 becomes 0.25, or 0.5 at gamma 2.
NResult Normalize(HNImage hImage, float *magnitude, float gamma) noexcept
{
	N_CHECK_NULL(magnitude);
	NInt32 width = 0, height = 0;
	N_CHECK(SizeOf(hImage, &width, &height));
	const NSizeType count = CountOf(width, height);
	if (count == 0) return N_OK;
	float m = magnitude[0], M = magnitude[0];
	for (NSizeType i = 1; i < count; ++i)
	{
		m = magnitude[i] < m ? magnitude[i] : m;
		M = magnitude[i] > M ? magnitude[i] : M;
	}
	// A uniform image has no contrast to normalise: 0/0 would make every
	// magnitude NaN.
	if (!(M > m))
	{
		for (NSizeType i = 0; i < count; ++i) magnitude[i] = 0;
		return N_OK;
	}
	const float scale = 1 / (M - m);
	for (NSizeType i = 0; i < count; ++i)
	{
		if (gamma > 0) magnitude[i] = std::pow((magnitude[i] - m) / (M - m), 1 / gamma);
		else magnitude[i] = (magnitude[i] - m) * scale;
	}
	return N_OK;
}

// Marks pixels above high, then spreads to their eight neighbours above low. With low 0.2 and high
// 0.5, a line of 0.6, 0.3, 0.3, 0.1 keeps its first three pixels, while a 0.3 with no link to a
// strong pixel is dropped. magnitude must have the size of hEdges, and its border is zeroed along
// the way.
NResult Hysteresis(HNImage hEdges, float *magnitude, float low, float high) noexcept
{
	N_CHECK_NULL(magnitude);
	if (low < 0 || high < 0 || high < low) return NSetError(N_E_ARGUMENT);
	IrisPixels edges;
	N_CHECK(IrisPixelsOf(hEdges, &edges));
	const NInt32 width = edges.width, height = edges.height;
	const NSizeType count = edges.Count();
	IrisArray<NByte> flags;
	IrisArray<NSizeType> stack;
	N_CHECK(flags.Alloc(count));
	N_CHECK(stack.Alloc(2 * count, false));
	NSizeType top = 0;
	for (NSizeType i = 0; i < count; ++i)
	{
		if (magnitude[i] > high)
		{
			// Flagging a pixel as it is pushed means it enters the stack at most once.
			flags[i] = 255;
			stack[top++] = i;
		}
	}
	// Seeds are collected before this, so a strong border pixel is still marked. The zeros keep
	// growth from entering the border, since low is at least 0.
	for (NInt32 x = 0; x < width; ++x)
	{
		magnitude[x] = 0;
		if (height > 0) magnitude[static_cast<NSizeType>(height - 1) * width + x] = 0;
	}
	for (NInt32 y = 0; y < height; ++y)
	{
		magnitude[static_cast<NSizeType>(y) * width] = 0;
		if (width > 0) magnitude[static_cast<NSizeType>(y) * width + width - 1] = 0;
	}
	const NInt64 w = width;
	const NInt64 neighbours[8] = {-w - 1, -w, -w + 1, -1, 1, w - 1, w, w + 1};
	while (top > 0)
	{
		const NSizeType i = stack[--top];
		const NInt32 x = static_cast<NInt32>(i % width), y = static_cast<NInt32>(i / width);
		// Only a border pixel could reach outside; its neighbours inside
		// are still reached from theirs.
		if (x == 0 || y == 0 || x == width - 1 || y == height - 1) continue;
		for (NInt64 offset : neighbours)
		{
			const NSizeType j = static_cast<NSizeType>(static_cast<NInt64>(i) + offset);
			if (flags[j] || !(magnitude[j] > low)) continue;
			flags[j] = 255;
			stack[top++] = j;
		}
	}
	for (NInt32 y = 0; y < height; ++y)
		N_CHECK(NCopy(edges.Row(y), flags.Get() + static_cast<NSizeType>(y) * width, static_cast<NSizeType>(width)));
	return N_OK;
}

// The pixels as an array of T, rows back to back.
template <typename T>
NResult CopyOf(const IrisPixels &image, IrisArray<T> &array) noexcept
{
	N_CHECK(array.Alloc(image.Count(), false));
	for (NInt32 y = 0; y < image.height; ++y)
	{
		const NByte *row = image.Row(y);
		T *out = array.Get() + static_cast<NSizeType>(y) * image.width;
		for (NInt32 x = 0; x < image.width; ++x) out[x] = static_cast<T>(row[x]);
	}
	return N_OK;
}

// The first failure is the one returned, and it stops further allocations.
template <typename... TArrays>
NResult AllocZeroed(NSizeType count, TArrays &...arrays) noexcept
{
	NResult result = N_OK;
	((result = N_FAILED(result) ? result : arrays.Alloc(count)), ...);
	return result;
}

// value(x, y) reads the source.
template <typename TValue>
NResult Convolve(NInt32 width, NInt32 height, float *dst, const float *kernel, NInt32 n, TValue value) noexcept
{
	N_CHECK_NULL(dst);
	N_CHECK_NULL(kernel);
	if (n < 1 || n % 2 == 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, nullptr, "n");
	const NInt32 h = n / 2;
	IrisArray<float> rows;
	N_CHECK(rows.Alloc(CountOf(width, height)));
	for (NInt32 y = 0; y < height; ++y)
	{
		for (NInt32 x = h; x < width - h; ++x)
		{
			float sum = 0;
			for (NInt32 i = -h; i <= h; ++i) sum += value(x + i, y) * kernel[i + h];
			rows[static_cast<NSizeType>(y) * width + x] = sum;
		}
	}
	for (NInt32 y = 0; y < height; ++y)
	{
		for (NInt32 x = 0; x < width; ++x)
		{
			float sum = 0;
			if (x >= h && y >= h && x < width - h && y < height - h)
			{
				for (NInt32 j = -h; j <= h; ++j) sum += rows[static_cast<NSizeType>(y + j) * width + x] * kernel[j + h];
			}
			else
			{
				// Only the part of the kernel inside the image counts, and dividing by its weight
				// keeps a flat image flat up to the border. With {0.25, 0.5, 0.25} a corner has
				// weight 0.75 * 0.75 = 0.5625. Interior sums are not divided, so the kernel has to
				// add up to 1 for both to agree.
				float weight = 0;
				for (NInt32 j = -h; j <= h; ++j)
				{
					if (y + j < 0 || y + j >= height) continue;
					for (NInt32 i = -h; i <= h; ++i)
					{
						if (x + i < 0 || x + i >= width) continue;
						const float k = kernel[i + h] * kernel[j + h];
						sum += value(x + i, y + j) * k;
						weight += k;
					}
				}
				sum = weight != 0 ? sum / weight : 0;
			}
			dst[static_cast<NSizeType>(y) * width + x] = sum;
		}
	}
	return N_OK;
}

} // namespace

NResult IrisConvolveBytes(float *dst, HNImage hImage, const float *kernel, NInt32 n) noexcept
{
	IrisPixels image;
	N_CHECK(IrisPixelsOf(hImage, &image));
	return Convolve(image.width, image.height, dst, kernel, n,
		[&](NInt32 x, NInt32 y) { return static_cast<float>(image.At(x, y)); });
}

// src and dst must be different arrays, because border pixels read src again after parts of dst
// have been written.
NResult IrisConvolveFloat(NInt32 width, NInt32 height, const float *src, float *dst, const float *kernel,
	NInt32 n) noexcept
{
	N_CHECK_NULL(src);
	return Convolve(width, height, dst, kernel, n,
		[&](NInt32 x, NInt32 y) { return src[static_cast<NSizeType>(y) * width + x]; });
}

// Gives a view, not a copy: the pixel pointer comes from the image, so the view must not outlive
// it. Larger sizes are refused because the view stores them as NInt32.
NResult IrisPixelsOf(HNImage hImage, IrisPixels *pPixels) noexcept
{
	NUInt32 width = 0, height = 0;
	NSizeType stride = 0;
	void *pixels = nullptr;
	N_CHECK(NImageGetWidth(hImage, &width));
	N_CHECK(NImageGetHeight(hImage, &height));
	N_CHECK(NImageGetStride(hImage, &stride));
	N_CHECK(NImageGetPixels(hImage, &pixels));
	if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return NSetError(N_E_ARGUMENT, nullptr, "hImage");
	*pPixels = {static_cast<NInt32>(width), static_cast<NInt32>(height), stride, static_cast<NByte *>(pixels)};
	return N_OK;
}

const NInt32 *IrisAtanTable() noexcept
{
	static const AtanTable table;
	return table.entries;
}

const float *IrisSineTable() noexcept
{
	static const SineTable table;
	return table.entries;
}

// Returns 0 to 359 degrees, counter-clockwise as seen on screen, for dy measured down the rows:
// straight down gives 270, and equal positive dy and dx give 315. Each branch divides the smaller
// component by the larger, which keeps the ratio within the table and the divisor non-zero.
NInt32 IrisDirectionDegrees(NInt32 dy, NInt32 dx) noexcept
{
	const NInt64 y = dy, x = dx;
	if (y >= 0 && x >= 0)
	{
		if (y == 0 && x == 0) return 0;
		if (y <= x)
		{
			const NInt32 t = AtanOfRatio(y, x);
			return t == 0 ? 0 : 360 - t;
		}
		return 270 + AtanOfRatio(x, y);
	}
	if (y >= 0) return y >= -x ? 270 - AtanOfRatio(-x, y) : 180 + AtanOfRatio(y, -x);
	if (x < 0) return y <= x ? 90 + AtanOfRatio(x, y) : 180 - AtanOfRatio(y, x);
	return -y <= x ? AtanOfRatio(-y, x) : 90 - AtanOfRatio(x, -y);
}

// Windows cut by the border are scaled up to full size with rounding. With r = 3 a corner sees 16
// of 49 cells, so a sum of 160 becomes (160 * 49 + 8) / 16 = 490, the same as an interior window
// over a constant 10.
NResult IrisBoxSum(NInt32 width, NInt32 height, const NInt32 *src, NInt32 *dst, NInt32 r) noexcept
{
	N_CHECK_NULL(src);
	N_CHECK_NULL(dst);
	const NInt64 full = (2 * static_cast<NInt64>(r) + 1) * (2 * static_cast<NInt64>(r) + 1);
	return FingerWindowSums<NInt64>(
		width, height, r,
		[&](NInt32 y, NInt64 *row) {
			const NInt32 *in = src + static_cast<NSizeType>(y) * width;
			for (NInt32 x = 0; x < width; ++x) row[x] = in[x];
		},
		[&](NInt32 y, const NInt64 *sums, NInt32 rows) {
			NInt32 *out = dst + static_cast<NSizeType>(y) * width;
			for (NInt32 x = 0; x < width; ++x)
			{
				const NInt64 n = static_cast<NInt64>(rows) * ClippedSpan(x, r, width);
				out[x] = static_cast<NInt32>(n == full ? sums[x] : (sums[x] * full + n / 2) / n);
			}
		});
}

// Divides by the number of pixels the window really covers, so borders need no padding. With dst
// null or equal to src, the result is built in scratch and copied back, so that no input is
// overwritten while it is still needed.
NResult IrisBoxMeanFloat(NInt32 width, NInt32 height, float *src, float *dst, NInt32 r) noexcept
{
	N_CHECK_NULL(src);
	IrisArray<float> scratch;
	if (!dst || dst == src)
	{
		N_CHECK(scratch.Alloc(CountOf(width, height), false));
		dst = scratch.Get();
	}
	N_CHECK(FingerWindowSums<double>(
		width, height, r,
		[&](NInt32 y, double *row) {
			const float *in = src + static_cast<NSizeType>(y) * width;
			for (NInt32 x = 0; x < width; ++x) row[x] = in[x];
		},
		[&](NInt32 y, const double *sums, NInt32 rows) {
			float *out = dst + static_cast<NSizeType>(y) * width;
			for (NInt32 x = 0; x < width; ++x)
				out[x] = static_cast<float>(sums[x] / (static_cast<double>(rows) * ClippedSpan(x, r, width)));
		}));
	if (scratch.Get()) N_CHECK(NCopyRowRaw(src, scratch.Get(), CountOf(width, height), sizeof(float)));
	return N_OK;
}

NResult IrisSegmenterGradient(HNImage hImage, IrisSegmenterGradients &g) noexcept
{
	IrisPixels image;
	N_CHECK(IrisPixelsOf(hImage, &image));
	const NInt32 width = image.width, height = image.height;
	const NSizeType count = image.Count();
	IrisArray<NInt32> scratch;
	N_CHECK(CopyOf(image, scratch));
	N_CHECK(AllocZeroed(count, g.smoothed, g.magnitude, g.direction, g.gx, g.gy));
	// Three passes swap between the two arrays so that the last lands in g.smoothed. No pass
	// divides, so values grow 49 times each: 255 ends as 30,000,495, which fits in 32 bits.
	N_CHECK(IrisBoxSum(width, height, scratch.Get(), g.smoothed.Get(), 3));
	N_CHECK(IrisBoxSum(width, height, g.smoothed.Get(), scratch.Get(), 3));
	N_CHECK(IrisBoxSum(width, height, scratch.Get(), g.smoothed.Get(), 3));
	const NInt32 *s = g.smoothed.Get();
	float largest = 0;
	for (NInt32 y = 1; y < height - 1; ++y)
	{
		for (NInt32 x = 1; x < width - 1; ++x)
		{
			const NSizeType i = static_cast<NSizeType>(y) * width + x;
			const NInt32 gx = s[i + 1] - s[i - 1], gy = s[i + width] - s[i - width];
			g.gx[i] = gx;
			g.gy[i] = gy;
			// The magnitude stays squared, and is computed in float because the squares can exceed
			// a 32-bit integer.
			const float m = static_cast<float>(gx) * static_cast<float>(gx) + static_cast<float>(gy) * static_cast<float>(gy);
			g.magnitude[i] = m;
			largest = m > largest ? m : largest;
		}
	}
	// On squared values 0.0064 means 8 percent of the strongest gradient, as 0.08 * 0.08 = 0.0064.
	const float weak = 0.0064f * largest;
	for (NInt32 y = 1; y < height - 1; ++y)
	{
		for (NInt32 x = 1; x < width - 1; ++x)
		{
			const NSizeType i = static_cast<NSizeType>(y) * width + x;
			if (g.magnitude[i] < weak)
			{
				g.magnitude[i] = 0;
				g.gx[i] = g.gy[i] = 0;
				continue;
			}
			g.direction[i] = static_cast<NInt16>(IrisDirectionDegrees(g.gy[i], g.gx[i]));
		}
	}
	return N_OK;
}

NResult IrisExtractorGradient(HNImage hImage, IrisExtractorGradients &g) noexcept
{
	IrisPixels image;
	N_CHECK(IrisPixelsOf(hImage, &image));
	const NInt32 width = image.width, height = image.height;
	const NSizeType count = image.Count();
	IrisArray<float> s;
	N_CHECK(CopyOf(image, s));
	N_CHECK(AllocZeroed(count, g.magnitude, g.direction, g.gx, g.gy, g.rawAngle));
	for (int pass = 0; pass < 6; ++pass) N_CHECK(IrisBoxMeanFloat(width, height, s.Get(), nullptr, 2));
	const NInt32 w = width;
	for (NInt32 y = 1; y < height - 1; ++y)
	{
		for (NInt32 x = 1; x < width - 1; ++x)
		{
			const NSizeType i = static_cast<NSizeType>(y) * width + x;
			// A Sobel kernel at half scale; gx and gy are built from the same two diagonal
			// differences.
			const float gx = (s[i + 1] - s[i - 1]) + 0.5f * ((s[i - w + 1] - s[i + w - 1]) + (s[i + w + 1] - s[i - w - 1]));
			if (gx == 0) continue;
			const float gy = (s[i + w] - s[i - w]) + 0.5f * ((s[i + w + 1] - s[i - w - 1]) - (s[i - w + 1] - s[i + w - 1]));
			g.gx[i] = gx;
			g.gy[i] = gy;
			g.magnitude[i] = std::sqrt(gx * gx + gy * gy);
			// gy is negated because rows grow downwards. rawAngle keeps the full turn in radians,
			// while direction joins opposite angles, so -pi / 4 becomes 135 degrees.
			const float a = std::atan2(-gy, gx);
			g.rawAngle[i] = a;
			float degrees = static_cast<float>((a < 0 ? a + M_PI : a) * (180.0 / M_PI));
			// An angle of exactly pi folds onto 0.
			if (degrees >= 180) degrees -= 180;
			g.direction[i] = degrees;
		}
	}
	return N_OK;
}

NResult IrisNormalizeMagnitude(HNImage hImage, float *magnitude) noexcept
{
	return Normalize(hImage, magnitude, 0);
}

NResult IrisNormalizeMagnitudeGamma(HNImage hImage, float *magnitude, float gamma) noexcept
{
	// A gamma of 0 would select the linear mapping in Normalize, so it is refused here.
	if (!(gamma > 0)) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, nullptr, "gamma");
	return Normalize(hImage, magnitude, gamma);
}

NResult IrisNonMaximumSuppression(HNImage hImage, float *magnitude, const NInt16 *direction, float distance) noexcept
{
	N_CHECK_NULL(direction);
	return SuppressNonMaxima(hImage, magnitude, distance, [&](NSizeType i) {
		// Suppression compares both ways along the direction, so 200 degrees serves as well as 20.
		const NInt32 a = direction[i];
		return a >= 180 ? a - 180 : a;
	});
}

NResult IrisNonMaximumSuppressionF(HNImage hImage, float *magnitude, const float *direction, float distance) noexcept
{
	N_CHECK_NULL(direction);
	return SuppressNonMaxima(hImage, magnitude, distance, [&](NSizeType i) {
		const NInt32 a = static_cast<NInt32>(direction[i] + 0.5f);
		// Rounding can turn 179.6 into 180, which has its own entry; the clamp keeps other values
		// within the 181 entries.
		return a < 0 ? 0 : a > 180 ? 180 : a;
	});
}

NResult IrisHysteresis(HNImage hEdges, float *magnitude, float low, float high) noexcept
{
	return Hysteresis(hEdges, magnitude, low, high);
}

NResult IrisHysteresisF(HNImage hEdges, float *magnitude, float low, float high) noexcept
{
	return Hysteresis(hEdges, magnitude, low, high);
}

}
