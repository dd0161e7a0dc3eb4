/*
 * Computes a grayscale pixel from the square of pixels around it: local mean, deviation,
 * normalisation, threshold and a 3 x 3 smoothing. The public functions pick a kernel and pass it
 * through a raw, in-place or image-handle adapter to one sliding-window routine, which supplies
 * the pixel count, the sums and the centre pixel. The adapters check the arguments, so the routine
 * itself relies on valid strides and pointers. The window argument is a reach, not a side: the
 * square is 2 * window + 1 pixels wide, clipped at the image's edges.
 */
#include <NGrayscaleImageFilters.h>

#include "ImageForms.h"
#include "NumericRules.h"
#include "SourceRows.h"

using namespace MediaProc;

namespace
{

// Running column sums over the rows in the window and a horizontal sum of
// them slid along the row: a constant cost per pixel whatever the window.
// kernel(n, s, q, v) gives the output of a window of n pixels with sum s and
// sum of squares q around the pixel v.
template <bool Squares, typename Kernel>
NResult RunWindow(NUInt32 width, NUInt32 height, const NByte *src, NSizeType stride, NByte *dst, NSizeType dstStride,
	NUInt32 window, bool inPlace, Kernel kernel) noexcept
{
	if (width == 0 || height == 0) return N_OK;
	SourceRows rows;
	N_CHECK(rows.Init(width, height, src, stride, window, inPlace));
	uint64_t *sums = nullptr;
	// One block holds both arrays, so a single NFree releases them. addRow accumulates without
	// clearing first, so the memory has to come back zeroed.
	N_CHECK(NCAllocRowRaw(Squares ? 2 * static_cast<NSizeType>(width) : width, sizeof(uint64_t),
		reinterpret_cast<void **>(&sums)));
	uint64_t *squares = Squares ? sums + width : nullptr;
	const auto addRow = [&](NUInt32 y, bool add) {
		// Rows are read through rows, not src: in place, row y - w - 1 has already been
		// overwritten by the time it is subtracted, and the sums need its original values.
		const NByte *row = rows.Row(y);
		for (NUInt32 x = 0; x < width; ++x)
		{
			const uint64_t v = row[x];
			if (add)
			{
				sums[x] += v;
				if constexpr (Squares) squares[x] += v * v;
			}
			else
			{
				sums[x] -= v;
				if constexpr (Squares) squares[x] -= v * v;
			}
		}
	};
	// Widened to 64 bits so that w + 1 and y + w below cannot wrap.
	const uint64_t w = window;
	const NUInt32 firstRows = static_cast<NUInt32>(w < height ? w + 1 : height);
	for (NUInt32 y = 0; y < firstRows; ++y)
	{
		rows.Load(y);
		addRow(y, true);
	}
	for (NUInt32 y = 0; y < height; ++y)
	{
		if (y > 0)
		{
			// The leaving row is taken out before the next is loaded, so no more than 2w + 1 rows
			// are needed at a time. With w = 1 and four rows, y = 2 drops row 0 and adds row 3,
			// while y = 3 only drops row 1.
			if (y >= w + 1) addRow(static_cast<NUInt32>(y - w - 1), false);
			if (y + w < height)
			{
				rows.Load(static_cast<NUInt32>(y + w));
				addRow(static_cast<NUInt32>(y + w), true);
			}
		}
		// Clipping makes the count vary: with w = 1 a corner of a larger image averages 4 pixels,
		// an edge 6 and the interior 9.
		const uint64_t top = y >= w ? y - w : 0;
		const uint64_t bottom = y + w < height ? y + w : height - 1;
		const uint64_t rowCount = bottom - top + 1;
		uint64_t s = 0, q = 0;
		const NUInt32 firstColumns = static_cast<NUInt32>(w < width ? w + 1 : width);
		for (NUInt32 x = 0; x < firstColumns; ++x)
		{
			s += sums[x];
			if constexpr (Squares) q += squares[x];
		}
		const NByte *centre = rows.Row(y);
		NByte *out = dst + y * dstStride;
		for (NUInt32 x = 0; x < width; ++x)
		{
			if (x > 0)
			{
				// The same sliding step as for the rows, now over column sums. A column is
				// subtracted only after it was added, so the unsigned sums do not go below zero.
				if (x >= w + 1)
				{
					s -= sums[x - w - 1];
					if constexpr (Squares) q -= squares[x - w - 1];
				}
				if (x + w < width)
				{
					s += sums[x + w];
					if constexpr (Squares) q += squares[x + w];
				}
			}
			const uint64_t left = x >= w ? x - w : 0;
			const uint64_t right = x + w < width ? x + w : width - 1;
			out[x] = kernel(rowCount * (right - left + 1), s, q, centre[x]);
		}
	}
	// Nothing between the allocation and here returns early; a new exit in between would have to
	// free sums too.
	NFree(sums);
	return N_OK;
}

// The window's variance rounded half up, (n^2 + 2 (q n - s^2)) / (2 n^2),
// held as the 16-bit value it always fits.
NUInt16 WindowVariance(uint64_t n, uint64_t s, uint64_t q) noexcept
{
	using Wide = unsigned __int128;
	// Since q can reach 65025 n, q * n passes 64 bits once n exceeds about 16.8 million. The
	// spread is not negative, as q n >= s^2 for any set of values. Pixels 0 and 255 give n = 2, s
	// = 255, q = 65025, a spread of 65025 and (4 + 130050) / 8 = 16256, the largest result.
	const Wide nn = static_cast<Wide>(n) * n;
	const Wide spread = static_cast<Wide>(q) * n - static_cast<Wide>(s) * s;
	return static_cast<NUInt16>((nn + 2 * spread) / (2 * nn));
}

// With squares false, RunWindow keeps no sums of squares and passes q as 0, which is why the third
// argument is ignored.
struct MeanKernel
{
	static constexpr bool squares = false;
	NByte operator()(uint64_t n, uint64_t s, uint64_t, NByte) const noexcept
	{
		return static_cast<NByte>(RoundedMean(s, n));
	}
};

// The root is taken from the variance after rounding. That is at most 16256, so the result fits a
// byte with room to spare.
struct DeviationKernel
{
	static constexpr bool squares = true;
	NByte operator()(uint64_t n, uint64_t s, uint64_t q, NByte) const noexcept
	{
		return static_cast<NByte>(RoundedSqrt(WindowVariance(n, s, q)));
	}
};

// mean and deviation are the caller's parameters, the same for every pixel; the window's own mean
// and variance are worked out per call.
struct NormalizeKernel
{
	static constexpr bool squares = true;
	NByte mean;
	NByte deviation;
	NByte operator()(uint64_t n, uint64_t s, uint64_t q, NByte v) const noexcept
	{
		return NormalizedValue(v, static_cast<int64_t>(RoundedMean(s, n)), WindowVariance(n, s, q), mean, deviation);
	}
};

// Compares v with the window's mean without dividing, so nothing is lost to rounding: with n = 9
// and s = 901, v = 100 gives 900 and becomes 0. Equality gives 255, so a flat area turns white.
struct ThresholdKernel
{
	static constexpr bool squares = false;
	NByte operator()(uint64_t n, uint64_t s, uint64_t, NByte v) const noexcept
	{
		return n * v >= s ? 255 : 0;
	}
};

// Checks source, destination and window in that order, so the first bad argument decides the
// error. An image with no rows or columns still has its arguments checked, then succeeds without a
// write.
template <typename Kernel>
NResult WindowRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride, void *pDstPixels,
	NSizeType dstStride, NInt32 window, Kernel kernel, bool checkWindow = true) noexcept
{
	N_CHECK(CheckSource(width, stride, pPixels));
	N_CHECK(CheckDestination(width, dstStride, pDstPixels));
	if (checkWindow) N_CHECK(CheckWindow(window));
	N_CHECK(RunWindow<Kernel::squares>(width, height, static_cast<const NByte *>(pPixels), stride,
		static_cast<NByte *>(pDstPixels), dstStride, static_cast<NUInt32>(window), false, kernel));
	return N_OK;
}

// Passes the same buffer as source and destination and sets inPlace, which RunWindow forwards to
// the row reader.
template <typename Kernel>
NResult WindowRawInPlace(NUInt32 width, NUInt32 height, void *pPixels, NSizeType stride, NInt32 window,
	Kernel kernel, bool checkWindow = true) noexcept
{
	N_CHECK(CheckSource(width, stride, pPixels));
	if (checkWindow) N_CHECK(CheckWindow(window));
	NByte *pixels = static_cast<NByte *>(pPixels);
	N_CHECK(RunWindow<Kernel::squares>(width, height, pixels, stride, pixels, stride, static_cast<NUInt32>(window),
		true, kernel));
	return N_OK;
}

// Captures by value, so the returned callable stays valid after this function ends. The window is
// checked when the callable runs, not here.
template <typename Kernel>
auto WindowForm(NInt32 window, Kernel kernel) noexcept
{
	return [=](const GrayImage &src, const GrayImage &dst) {
		return WindowRaw(src.width, src.height, src.pixels, src.stride, dst.pixels, dst.stride, window, kernel);
	};
}

// The second image is ignored: the first one is both read and overwritten.
template <typename Kernel>
auto WindowInPlaceForm(NInt32 window, Kernel kernel) noexcept
{
	return [=](const GrayImage &image, const GrayImage &) {
		return WindowRawInPlace(image.width, image.height, image.pixels, image.stride, window, kernel);
	};
}

} // namespace

// Local mean

NResult NGrayscaleImageLocalMeanRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	void *pDstPixels, NSizeType dstStride, NInt32 window) noexcept
{
	return WindowRaw(width, height, pPixels, stride, pDstPixels, dstStride, window, MeanKernel{});
}

NResult NGrayscaleImageLocalMeanRawInPlace(NUInt32 width, NUInt32 height, void *pPixels, NSizeType stride,
	NInt32 window) noexcept
{
	return WindowRawInPlace(width, height, pPixels, stride, window, MeanKernel{});
}

NResult NGrayscaleImageLocalMean(HNImage hImage, NInt32 window, HNImage *pHResultImage) noexcept
{
	return GrayNew(hImage, pHResultImage, WindowForm(window, MeanKernel{}));
}

NResult NGrayscaleImageLocalMeanDst(HNImage hImage, HNImage hDstImage, NInt32 window) noexcept
{
	return GrayDst(hImage, hDstImage, WindowForm(window, MeanKernel{}));
}

NResult NGrayscaleImageLocalMeanInPlace(HNImage hImage, NInt32 window) noexcept
{
	return GrayInPlace(hImage, WindowInPlaceForm(window, MeanKernel{}));
}

// Local deviation

NResult NGrayscaleImageLocalDeviationRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	void *pDstPixels, NSizeType dstStride, NInt32 window) noexcept
{
	return WindowRaw(width, height, pPixels, stride, pDstPixels, dstStride, window, DeviationKernel{});
}

NResult NGrayscaleImageLocalDeviationRawInPlace(NUInt32 width, NUInt32 height, void *pPixels, NSizeType stride,
	NInt32 window) noexcept
{
	return WindowRawInPlace(width, height, pPixels, stride, window, DeviationKernel{});
}

NResult NGrayscaleImageLocalDeviation(HNImage hImage, NInt32 window, HNImage *pHResultImage) noexcept
{
	return GrayNew(hImage, pHResultImage, WindowForm(window, DeviationKernel{}));
}

NResult NGrayscaleImageLocalDeviationDst(HNImage hImage, HNImage hDstImage, NInt32 window) noexcept
{
	return GrayDst(hImage, hDstImage, WindowForm(window, DeviationKernel{}));
}

NResult NGrayscaleImageLocalDeviationInPlace(HNImage hImage, NInt32 window) noexcept
{
	return GrayInPlace(hImage, WindowInPlaceForm(window, DeviationKernel{}));
}

// Local normalisation

NResult NGrayscaleImageNormalizeLocalRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	void *pDstPixels, NSizeType dstStride, NInt32 window, NByte mean, NByte deviation) noexcept
{
	return WindowRaw(width, height, pPixels, stride, pDstPixels, dstStride, window, NormalizeKernel{mean, deviation});
}

NResult NGrayscaleImageNormalizeLocalRawInPlace(NUInt32 width, NUInt32 height, void *pPixels, NSizeType stride,
	NInt32 window, NByte mean, NByte deviation) noexcept
{
	return WindowRawInPlace(width, height, pPixels, stride, window, NormalizeKernel{mean, deviation});
}

NResult NGrayscaleImageNormalizeLocal(HNImage hImage, NInt32 window, NByte mean, NByte deviation,
	HNImage *pHResultImage) noexcept
{
	return GrayNew(hImage, pHResultImage, WindowForm(window, NormalizeKernel{mean, deviation}));
}

NResult NGrayscaleImageNormalizeLocalDst(HNImage hImage, HNImage hDstImage, NInt32 window, NByte mean,
	NByte deviation) noexcept
{
	return GrayDst(hImage, hDstImage, WindowForm(window, NormalizeKernel{mean, deviation}));
}

NResult NGrayscaleImageNormalizeLocalInPlace(HNImage hImage, NInt32 window, NByte mean, NByte deviation) noexcept
{
	return GrayInPlace(hImage, WindowInPlaceForm(window, NormalizeKernel{mean, deviation}));
}

// Local threshold

NResult NGrayscaleImageThresholdLocalRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	void *pDstPixels, NSizeType dstStride, NInt32 window) noexcept
{
	return WindowRaw(width, height, pPixels, stride, pDstPixels, dstStride, window, ThresholdKernel{});
}

NResult NGrayscaleImageThresholdLocalRawInPlace(NUInt32 width, NUInt32 height, void *pPixels, NSizeType stride,
	NInt32 window) noexcept
{
	return WindowRawInPlace(width, height, pPixels, stride, window, ThresholdKernel{});
}

NResult NGrayscaleImageThresholdLocal(HNImage hImage, NInt32 window, HNImage *pHResultImage) noexcept
{
	return GrayNew(hImage, pHResultImage, WindowForm(window, ThresholdKernel{}));
}

NResult NGrayscaleImageThresholdLocalDst(HNImage hImage, HNImage hDstImage, NInt32 window) noexcept
{
	return GrayDst(hImage, hDstImage, WindowForm(window, ThresholdKernel{}));
}

NResult NGrayscaleImageThresholdLocalInPlace(HNImage hImage, NInt32 window) noexcept
{
	return GrayInPlace(hImage, WindowInPlaceForm(window, ThresholdKernel{}));
}

// 3 x 3 mean: the local mean of window 1, with no window to check.

NResult NGrayscaleImageSmoothRaw(NUInt32 width, NUInt32 height, const void *pPixels, NSizeType stride,
	void *pDstPixels, NSizeType dstStride) noexcept
{
	// The window is the constant 1, so the check is switched off.
	return WindowRaw(width, height, pPixels, stride, pDstPixels, dstStride, 1, MeanKernel{}, false);
}

NResult NGrayscaleImageSmoothRawInPlace(NUInt32 width, NUInt32 height, void *pPixels, NSizeType stride) noexcept
{
	return WindowRawInPlace(width, height, pPixels, stride, 1, MeanKernel{}, false);
}

// Unlike the raw forms, the handle forms leave checkWindow at its default, so the constant 1
// passes through CheckWindow.
NResult NGrayscaleImageSmooth(HNImage hImage, HNImage *pHResultImage) noexcept
{
	return GrayNew(hImage, pHResultImage, WindowForm(1, MeanKernel{}));
}

NResult NGrayscaleImageSmoothDst(HNImage hImage, HNImage hDstImage) noexcept
{
	return GrayDst(hImage, hDstImage, WindowForm(1, MeanKernel{}));
}

NResult NGrayscaleImageSmoothInPlace(HNImage hImage) noexcept
{
	return GrayInPlace(hImage, WindowInPlaceForm(1, MeanKernel{}));
}
