/*
 * Scores how alike two grayscale images are around each pixel and writes the local correlation
 * coefficient as a byte. The image forms go through CorrelationForm, which picks the destination,
 * and then through the raw function, which checks the arguments and calls RunCorrelation. There,
 * column sums move down a row at a time and a window sum moves along them, so the work per pixel
 * does not grow with the window.
 */
#include <NGrayscaleImageTwoImageOperations.h>

#include "ImageForms.h"
#include "SourceRows.h"

#include <cmath>

using namespace MediaProc;

namespace
{

// (r + 1) * 127.5 rounded, r the correlation coefficient of the sums; 0 when
// either side is uniform.
NByte CorrelationByte(double n, double sx, double sy, double sxx, double syy, double sxy) noexcept
{
	// Each is n times the standard deviation of its side, so n cancels out in the quotient below.
	const double fx = std::sqrt(n * sxx - sx * sx), fy = std::sqrt(n * syy - sy * sy);
	// The negated tests also catch NaN, which sqrt gives for a negative argument.
	if (!(fx > 0) || !(fy > 0)) return 0;
	// The last 0.5 makes the cast round: r = 1 gives 255.5 and so 255, r = 0 gives 128, and r = -1
	// gives 0.5 and so 0, the same byte as a uniform side.
	const double mapped = ((n * sxy - sx * sy) / (fx * fy) + 1) * 255 * 0.5 + 0.5;
	return static_cast<NByte>(mapped < 0 ? 0 : mapped > 255 ? 255 : mapped);
}

struct Sums
{
	// Integers, so that what was added can be subtracted again exactly, with no drift along a row
	// or down the image.
	uint64_t x, y, xx, yy, xy;
};

// Column sums of the five quantities over the window's rows, slid along the
// row; a destination that is one of the sources is read from row copies.
NResult RunCorrelation(NUInt32 width, NUInt32 height, const NByte *src1, NSizeType stride1, const NByte *src2,
	NSizeType stride2, NByte *dst, NSizeType dstStride, NUInt32 window) noexcept
{
	if (width == 0 || height == 0) return N_OK;
	SourceRows rows1, rows2;
	// A row is needed again when it leaves the window, after its place in a shared destination has
	// been overwritten. Only equal start addresses switch on the copies.
	N_CHECK(rows1.Init(width, height, src1, stride1, window, src1 == dst));
	N_CHECK(rows2.Init(width, height, src2, stride2, window, src2 == dst));
	Sums *columns = nullptr;
	// addRow adds to these without setting them first, so they have to start at zero.
	N_CHECK(NCAllocRowRaw(width, sizeof(Sums), reinterpret_cast<void **>(&columns)));
	const auto addRow = [&](NUInt32 y, bool add) {
		const NByte *a = rows1.Row(y), *b = rows2.Row(y);
		for (NUInt32 x = 0; x < width; ++x)
		{
			const uint64_t p = a[x], q = b[x];
			Sums &c = columns[x];
			if (add) c = {c.x + p, c.y + q, c.xx + p * p, c.yy + q * q, c.xy + p * q};
			else c = {c.x - p, c.y - q, c.xx - p * p, c.yy - q * q, c.xy - p * q};
		}
	};
	const uint64_t w = window;
	const auto load = [&](NUInt32 y) {
		rows1.Load(y);
		rows2.Load(y);
		addRow(y, true);
	};
	for (NUInt32 y = 0; y < (w < height ? w + 1 : height); ++y) load(y);
	for (NUInt32 y = 0; y < height; ++y)
	{
		if (y > 0)
		{
			// Subtracting the leaving row before loading the new one means that at most 2w + 1
			// rows are needed at a time.
			if (y >= w + 1) addRow(static_cast<NUInt32>(y - w - 1), false);
			if (y + w < height) load(static_cast<NUInt32>(y + w));
		}
		// Rows of the window inside the image: with height 10 and w = 2, row 0 has 2 - 0 + 1 = 3,
		// row 5 has 7 - 3 + 1 = 5 and row 9 has 9 - 7 + 1 = 3.
		const uint64_t rowCount = (y + w < height ? y + w : height - 1) - (y >= w ? y - w : 0) + 1;
		Sums s{};
		const auto add = [&](const Sums &c, bool plus) {
			if (plus) s = {s.x + c.x, s.y + c.y, s.xx + c.xx, s.yy + c.yy, s.xy + c.xy};
			else s = {s.x - c.x, s.y - c.y, s.xx - c.xx, s.yy - c.yy, s.xy - c.xy};
		};
		for (NUInt32 x = 0; x < (w < width ? w + 1 : width); ++x) add(columns[x], true);
		NByte *out = dst + y * dstStride;
		for (NUInt32 x = 0; x < width; ++x)
		{
			if (x > 0)
			{
				if (x >= w + 1) add(columns[x - w - 1], false);
				if (x + w < width) add(columns[x + w], true);
			}
			const uint64_t columnCount = (x + w < width ? x + w : width - 1) - (x >= w ? x - w : 0) + 1;
			out[x] = CorrelationByte(static_cast<double>(rowCount * columnCount), static_cast<double>(s.x),
				static_cast<double>(s.y), static_cast<double>(s.xx), static_cast<double>(s.yy), static_cast<double>(s.xy));
		}
	}
	NFree(columns);
	return N_OK;
}

NResult CheckPair(NUInt32 width, NSizeType stride1, const void *pPixels1, NSizeType stride2,
	const void *pPixels2) noexcept
{
	if (stride1 < width) return NSetError(N_E_ARGUMENT, "stride1 is less than width");
	N_CHECK_NULL(pPixels1);
	if (stride2 < width) return NSetError(N_E_ARGUMENT, "stride2 is less than width");
	N_CHECK_NULL(pPixels2);
	return N_OK;
}

// Where CorrelationForm puts its output: a new image, a given one, or over either source.
enum class Into
{
	result,
	destination,
	first,
	second
};

NResult CorrelationForm(HNImage hImage1, HNImage hImage2, HNImage hDstImage, NInt32 window, HNImage *pHResultImage,
	Into into) noexcept
{
	GrayImage a, b, d, ignored;
	N_CHECK(CheckGray(hImage1, "hImage1"));
	N_CHECK(CheckGray(hImage2, "hImage2"));
	if (into == Into::destination) N_CHECK(CheckGray(hDstImage, "hDstImage"));
	// The handles are checked one by one first, so a bad handle is reported ahead of a mismatch
	// between images.
	N_CHECK(CheckAndReadGrayPair(hImage1, "hImage1", hImage2, "hImage2", a, b));
	if (into == Into::destination) N_CHECK(CheckAndReadGrayPair(hImage1, "hImage1", hDstImage, "hDstImage", ignored, d));
	HNImage hResult = nullptr;
	if (into == Into::result)
	{
		// The caller's handle is cleared here and set only after the correlation succeeds, so a
		// later failure leaves it null.
		if (!pHResultImage) return NSetErrorArgNull("pHResultImage");
		*pHResultImage = nullptr;
		N_CHECK(NGrayscaleImageCreateLike(hImage1, &hResult));
		const NResult result = ReadGray(hResult, d);
		if (N_FAILED(result))
		{
			NObjectFree(hResult);
			return NPassError(result);
		}
	}
	// Sharing the source's pixel pointer is what makes RunCorrelation read that source from row
	// copies.
	if (into == Into::first) d = a;
	if (into == Into::second) d = b;
	const NResult result = NGrayscaleImageCorrelationLocalRaw(a.width, a.height, a.pixels, a.stride, b.pixels,
		b.stride, d.pixels, d.stride, window);
	if (N_FAILED(result))
	{
		NObjectFree(hResult);
		return NPassError(result);
	}
	if (hResult) *pHResultImage = hResult;
	return N_OK;
}

} // namespace

NResult NGrayscaleImageCorrelationLocalRaw(NUInt32 width, NUInt32 height, const void *pPixels1, NSizeType stride1,
	const void *pPixels2, NSizeType stride2, void *pDstPixels, NSizeType dstStride, NInt32 window) noexcept
{
	N_CHECK(CheckPair(width, stride1, pPixels1, stride2, pPixels2));
	N_CHECK(CheckDestination(width, dstStride, pDstPixels));
	N_CHECK(CheckWindow(window));
	// A destination that is one of the sources is recognised and read from
	// row copies, so the in-place forms give the same image.
	N_CHECK(RunCorrelation(width, height, static_cast<const NByte *>(pPixels1), stride1,
		static_cast<const NByte *>(pPixels2), stride2, static_cast<NByte *>(pDstPixels), dstStride,
		static_cast<NUInt32>(window)));
	return N_OK;
}

NResult NGrayscaleImageCorrelationLocalRawInPlace(NUInt32 width, NUInt32 height, void *pPixels1, NSizeType stride1,
	const void *pPixels2, NSizeType stride2, NInt32 window) noexcept
{
	return NGrayscaleImageCorrelationLocalRaw(width, height, pPixels1, stride1, pPixels2, stride2, pPixels1, stride1,
		window);
}

NResult NGrayscaleImageCorrelationLocal(HNImage hImage1, HNImage hImage2, NInt32 window, HNImage *pHResultImage) noexcept
{
	return CorrelationForm(hImage1, hImage2, nullptr, window, pHResultImage, Into::result);
}

NResult NGrayscaleImageCorrelationLocalDst(HNImage hImage1, HNImage hImage2, HNImage hDstImage, NInt32 window) noexcept
{
	return CorrelationForm(hImage1, hImage2, hDstImage, window, nullptr, Into::destination);
}

NResult NGrayscaleImageCorrelationLocalInPlace(HNImage hImage1, HNImage hImage2, NInt32 window) noexcept
{
	return CorrelationForm(hImage1, hImage2, nullptr, window, nullptr, Into::first);
}

NResult NGrayscaleImageCorrelationLocalInPlaceSecond(HNImage hImage1, HNImage hImage2, NInt32 window) noexcept
{
	return CorrelationForm(hImage1, hImage2, nullptr, window, nullptr, Into::second);
}
