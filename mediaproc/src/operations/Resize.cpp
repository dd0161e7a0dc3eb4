/*
 * Scales a rectangle of one 8-bit grayscale image into a rectangle of another. The two public
 * handle functions check the image types and then share NGrayscaleImageResizeCore, which checks
 * the mode and both rectangles, turns them into pixel pointers and either copies rows or calls a
 * Raw resizer. The bilinear Raw function picks an exact halving, an exact doubling or a general
 * fixed-point interpolation by comparing the sizes. NGrayscaleImageResize also creates the
 * destination, and owns it until the resize has succeeded.
 */
#include <NGrayscaleImageResize.h>

#include "ImageForms.h"

#include <cstring>

using namespace MediaProc;

namespace
{

// Tests run in the order source stride, source pointer, destination stride, destination pointer,
// and the first failure is the one reported. Heights are not looked at, so empty images are left
// to the callers.
NResult CheckResizeRaw(NUInt32 srcWidth, NSizeType srcStride, const void *pSrcPixels, NUInt32 dstWidth,
	NSizeType dstStride, const void *pDstPixels) noexcept
{
	if (srcStride < srcWidth) return NSetError(N_E_ARGUMENT, "srcStride is less than srcWidth");
	N_CHECK_NULL(pSrcPixels);
	if (dstStride < dstWidth) return NSetError(N_E_ARGUMENT, "dstStride is less than dstWidth");
	N_CHECK_NULL(pDstPixels);
	return N_OK;
}

// Averages each 2 x 2 source block, adding 2 before dividing by 4 to round halves up: 1, 2, 2, 1
// sum to 6 and give 2. The source must be exactly twice the destination in both directions, or the
// reads do not match the image.
void Halve(NUInt32 dstWidth, NUInt32 dstHeight, const NByte *src, NSizeType srcStride, NByte *dst,
	NSizeType dstStride) noexcept
{
	for (NUInt32 y = 0; y < dstHeight; ++y)
	{
		// 2 * y is a 32-bit product, but it stays below the source height, which itself fits 32
		// bits.
		const NByte *top = src + 2 * y * srcStride;
		const NByte *bottom = top + srcStride;
		NByte *out = dst + y * dstStride;
		for (NUInt32 x = 0; x < dstWidth; ++x)
			out[x] = static_cast<NByte>((top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1] + 2) / 4);
	}
}

// Each source pixel D spreads over a 2 x 2 block with its upper and left
// neighbours A, B, C in 9-3-3-1 weights; blocks on the border repeat D.
void Double(NUInt32 srcWidth, NUInt32 srcHeight, const NByte *src, NSizeType srcStride, NByte *dst,
	NSizeType dstStride) noexcept
{
	for (NUInt32 i = 0; i < srcHeight; ++i)
	{
		NByte *out0 = dst + 2 * i * dstStride;
		NByte *out1 = out0 + dstStride;
		const NByte *row = src + i * srcStride;
		for (NUInt32 j = 0; j < srcWidth; ++j)
		{
			const int d = row[j];
			// The first row and column have no upper or left neighbour, so reading A, B or C there
			// would leave the image. The last row and column take the same path.
			if (i == 0 || j == 0 || i == srcHeight - 1 || j == srcWidth - 1)
			{
				out0[2 * j] = out0[2 * j + 1] = out1[2 * j] = out1[2 * j + 1] = static_cast<NByte>(d);
				continue;
			}
			const NByte *above = row - srcStride;
			const int a = above[j - 1], b = above[j], c = row[j - 1];
			// The weights add up to 16 and the 8 rounds to nearest. With A, B and C at 0 and D at
			// 160, the block becomes 10, 30, 30, 90: the closer an output pixel lies to D, the
			// more of D it gets.
			out0[2 * j] = static_cast<NByte>((9 * a + 3 * b + 3 * c + d + 8) / 16);
			out0[2 * j + 1] = static_cast<NByte>((3 * a + 9 * b + c + 3 * d + 8) / 16);
			out1[2 * j] = static_cast<NByte>((3 * a + b + 9 * c + 3 * d + 8) / 16);
			out1[2 * j + 1] = static_cast<NByte>((a + 3 * b + 3 * c + 9 * d + 8) / 16);
		}
	}
}

// Source index and weight (the fraction x 256 rounded half up) of
// destination position i; a sample exactly on a source pixel is averaged
// with the next one when the sizes differ.
struct Tap
{
	NUInt32 index;
	// Equals index on the last source pixel, so a tap never reads past the end.
	NUInt32 next;
	// The share of next out of 256; index gets the rest. It can round up to a full 256 once
	// dstSize is 512 or more.
	uint32_t weight;
};

// For srcSize 2 and dstSize 3, position 1 gives scaled = 2: index 0, remainder 2 and weight 1027 /
// 6 = 171, which is 2/3 of 256. Position 2 gives index 1 and weight 85, with next held at 1.
// dstSize must not be 0 and i must be below it.
Tap TapOf(NUInt32 i, NUInt32 srcSize, NUInt32 dstSize) noexcept
{
	// Widened first, since the product of two 32-bit sizes can exceed 32 bits.
	const uint64_t scaled = static_cast<uint64_t>(i) * srcSize;
	Tap tap;
	tap.index = static_cast<NUInt32>(scaled / dstSize);
	tap.weight = static_cast<uint32_t>((dstSize + (scaled % dstSize) * 512) / (2 * static_cast<uint64_t>(dstSize)));
	// Fractions below 1/512 round to weight 0 and land here as well. With equal sizes the weight
	// stays 0, so an axis that is not scaled passes its pixels through unchanged.
	if (tap.weight == 0 && srcSize != dstSize) tap.weight = 128;
	tap.next = tap.index + 1 < srcSize ? tap.index + 1 : srcSize - 1;
	return tap;
}

void Interpolate(NUInt32 srcWidth, NUInt32 srcHeight, const NByte *src, NSizeType srcStride, NUInt32 dstWidth,
	NUInt32 dstHeight, NByte *dst, NSizeType dstStride) noexcept
{
	for (NUInt32 y = 0; y < dstHeight; ++y)
	{
		const Tap ty = TapOf(y, srcHeight, dstHeight);
		const NByte *row0 = src + ty.index * srcStride;
		const NByte *row1 = src + ty.next * srcStride;
		NByte *out = dst + y * dstStride;
		for (NUInt32 x = 0; x < dstWidth; ++x)
		{
			const Tap tx = TapOf(x, srcWidth, dstWidth);
			const uint32_t wy = ty.weight, wx = tx.weight;
			// The four weights add up to 65 536, so the sum is at most 255 * 65 536 + 32 768,
			// which fits 32 bits and shifts down to 255 at most. The 32 768 rounds to nearest:
			// weights of 128 on both axes over 0, 0, 0, 255 give 64.
			const uint32_t sum = (256 - wy) * (256 - wx) * row0[tx.index] + (256 - wy) * wx * row0[tx.next] +
				wy * (256 - wx) * row1[tx.index] + wy * wx * row1[tx.next] + 32768;
			out[x] = static_cast<NByte>(sum >> 16);
		}
	}
}

// A false return has two meanings, told apart by result: a failed code means the size could not be
// read, a successful one means the rectangle sticks out. Callers have to test result before
// choosing the error.
bool InsideImage(HNImage hImage, NUInt32 left, NUInt32 top, NUInt32 width, NUInt32 height, NResult &result) noexcept
{
	NUInt32 imageWidth = 0, imageHeight = 0;
	result = NImageGetWidth(hImage, &imageWidth);
	if (N_SUCCEEDED(result)) result = NImageGetHeight(hImage, &imageHeight);
	// Added in 64 bits because left 4 294 967 295 plus width 2 would wrap to 1 and pass. A
	// rectangle may end exactly on the image edge.
	return N_SUCCEEDED(result) && static_cast<uint64_t>(left) + width <= imageWidth &&
		static_cast<uint64_t>(top) + height <= imageHeight;
}

} // namespace

NResult NGrayscaleImageResizeNearestRaw(NUInt32 srcWidth, NUInt32 srcHeight, NSizeType srcStride,
	const void *pSrcPixels, NUInt32 dstWidth, NUInt32 dstHeight, NSizeType dstStride, void *pDstPixels) noexcept
{
	N_CHECK(CheckResizeRaw(srcWidth, srcStride, pSrcPixels, dstWidth, dstStride, pDstPixels));
	const NByte *src = static_cast<const NByte *>(pSrcPixels);
	NByte *dst = static_cast<NByte *>(pDstPixels);
	// An empty source has no pixel to repeat, so the destination stays as it was and the call
	// succeeds. An empty destination needs no test, as the loops that divide by its size never
	// run.
	if (srcWidth == 0 || srcHeight == 0) return N_OK;
	for (NUInt32 y = 0; y < dstHeight; ++y)
	{
		// The division must come before the multiplication by the stride, so that the offset is a
		// whole number of rows. Going from 2 rows to 4 picks rows 0, 0, 1, 1.
		const NByte *row = src + static_cast<uint64_t>(y) * srcHeight / dstHeight * srcStride;
		NByte *out = dst + y * dstStride;
		for (NUInt32 x = 0; x < dstWidth; ++x) out[x] = row[static_cast<uint64_t>(x) * srcWidth / dstWidth];
	}
	return N_OK;
}

NResult NGrayscaleImageResizeBilinearRaw(NUInt32 srcWidth, NUInt32 srcHeight, NSizeType srcStride,
	const void *pSrcPixels, NUInt32 dstWidth, NUInt32 dstHeight, NSizeType dstStride, void *pDstPixels) noexcept
{
	N_CHECK(CheckResizeRaw(srcWidth, srcStride, pSrcPixels, dstWidth, dstStride, pDstPixels));
	const NByte *src = static_cast<const NByte *>(pSrcPixels);
	NByte *dst = static_cast<NByte *>(pDstPixels);
	// Without this, an empty source would make srcSize - 1 wrap in TapOf and send the reads far
	// outside the buffer.
	if (dstWidth == 0 || dstHeight == 0 || srcWidth == 0 || srcHeight == 0) return N_OK;
	// The doubled sizes are computed in 64 bits so that a wrapped product cannot match by
	// accident. Both axes must have the exact ratio: 100 x 100 to 50 x 60 goes to Interpolate.
	if (srcWidth == 2 * static_cast<uint64_t>(dstWidth) && srcHeight == 2 * static_cast<uint64_t>(dstHeight))
		Halve(dstWidth, dstHeight, src, srcStride, dst, dstStride);
	else if (dstWidth == 2 * static_cast<uint64_t>(srcWidth) && dstHeight == 2 * static_cast<uint64_t>(srcHeight))
		Double(srcWidth, srcHeight, src, srcStride, dst, dstStride);
	else
		Interpolate(srcWidth, srcHeight, src, srcStride, dstWidth, dstHeight, dst, dstStride);
	return N_OK;
}

NResult NGrayscaleImageResizeCore(HNImage hSrcImage, NUInt32 srcLeft, NUInt32 srcTop, NUInt32 srcWidth,
	NUInt32 srcHeight, HNImage hDstImage, NUInt32 dstLeft, NUInt32 dstTop, NUInt32 dstWidth, NUInt32 dstHeight,
	NInterpolationMode interpolationMode) noexcept
{
	// The range test relies on nimBilinear being the lowest mode and nimNearestNeighbor the
	// highest.
	if (interpolationMode < nimBilinear || interpolationMode > nimNearestNeighbor)
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "interpolationMode is an invalid enum value", "interpolationMode");
	N_CHECK_NULL(hSrcImage);
	N_CHECK_NULL(hDstImage);
	NResult result = N_OK;
	if (!InsideImage(hSrcImage, srcLeft, srcTop, srcWidth, srcHeight, result))
		return N_FAILED(result) ? NPassError(result) : NSetError(N_E_ARGUMENT, "Source rectangle is outside image bounds");
	if (!InsideImage(hDstImage, dstLeft, dstTop, dstWidth, dstHeight, result))
		return N_FAILED(result) ? NPassError(result)
								: NSetError(N_E_ARGUMENT, "Destination rectangle is outside image bounds");
	GrayImage src, dst;
	N_CHECK(ReadGray(hSrcImage, src));
	N_CHECK(ReadGray(hDstImage, dst));
	// Only the start moves to the rectangle's corner; the strides remain those of the whole
	// images.
	const NByte *srcPixels = src.pixels + srcTop * src.stride + srcLeft;
	NByte *dstPixels = dst.pixels + dstTop * dst.stride + dstLeft;
	// Equal sizes are a plain copy in every valid mode, so even bicubic succeeds here. The test
	// has to stay ahead of the bicubic refusal.
	if (srcWidth == dstWidth && srcHeight == dstHeight)
	{
		for (NUInt32 y = 0; y < srcHeight; ++y)
			memmove(dstPixels + y * dst.stride, srcPixels + y * src.stride, srcWidth);
		return N_OK;
	}
	if (interpolationMode == nimBicubic)
		return NSetError(N_E_NOT_IMPLEMENTED, "Bicubic interpolation mode is not implemented");
	if (interpolationMode == nimBilinear)
		N_CHECK(NGrayscaleImageResizeBilinearRaw(srcWidth, srcHeight, src.stride, srcPixels, dstWidth, dstHeight,
			dst.stride, dstPixels));
	else
		N_CHECK(NGrayscaleImageResizeNearestRaw(srcWidth, srcHeight, src.stride, srcPixels, dstWidth, dstHeight,
			dst.stride, dstPixels));
	return N_OK;
}

NResult NGrayscaleImageResizeDst(HNImage hSrcImage, NUInt32 srcLeft, NUInt32 srcTop, NUInt32 srcWidth,
	NUInt32 srcHeight, HNImage hDstImage, NUInt32 dstLeft, NUInt32 dstTop, NUInt32 dstWidth, NUInt32 dstHeight,
	NInterpolationMode interpolationMode) noexcept
{
	NErrorClear();
	N_CHECK(CheckGray(hSrcImage, "hSrcImage"));
	N_CHECK(CheckGray(hDstImage, "hDstImage"));
	N_CHECK(NGrayscaleImageResizeCore(hSrcImage, srcLeft, srcTop, srcWidth, srcHeight, hDstImage, dstLeft, dstTop,
		dstWidth, dstHeight, interpolationMode));
	return N_OK;
}

NResult NGrayscaleImageResize(HNImage hSrcImage, NUInt32 srcLeft, NUInt32 srcTop, NUInt32 srcWidth,
	NUInt32 srcHeight, NUInt32 dstWidth, NUInt32 dstHeight, NInterpolationMode interpolationMode,
	HNImage *pHResultImage) noexcept
{
	NErrorClear();
	N_CHECK(CheckGray(hSrcImage, "hSrcImage"));
	if (!pHResultImage) return NSetErrorArgNull("pHResultImage");
	*pHResultImage = nullptr;
	// The result takes over the source's value bounds and resolution. They are read before the
	// image is created, so a failure up to here has nothing to free.
	NByte minValue = 0, maxValue = 255;
	NFloat horz = 0, vert = 0;
	NBool aspect = NFalse;
	N_CHECK(NImageGetMinValue(hSrcImage, &minValue, 1));
	N_CHECK(NImageGetMaxValue(hSrcImage, &maxValue, 1));
	N_CHECK(NImageGetHorzResolution(hSrcImage, &horz));
	N_CHECK(NImageGetVertResolution(hSrcImage, &vert));
	N_CHECK(NImageGetResolutionIsAspectRatio(hSrcImage, &aspect));
	HNImage hResult = nullptr;
	N_CHECK(NImageCreateEx(0x301001, &minValue, 1, &maxValue, 1, nullptr, 0, 0, dstWidth, dstHeight, 0, 0, &hResult));
	// The same area in more pixels has a finer resolution, whether the
	// values are real resolutions or only their ratio.
	NResult result = NImageSetResolutionIsAspectRatio(hResult, aspect);
	// An empty source side would divide by zero, so that resolution is then not set. Otherwise 200
	// columns at 100 stretched to 400 columns become 200.
	if (N_SUCCEEDED(result) && srcWidth != 0)
		result = NImageSetHorzResolution(hResult, horz * static_cast<NFloat>(dstWidth) / static_cast<NFloat>(srcWidth));
	if (N_SUCCEEDED(result) && srcHeight != 0)
		result = NImageSetVertResolution(hResult, vert * static_cast<NFloat>(dstHeight) / static_cast<NFloat>(srcHeight));
	if (N_SUCCEEDED(result))
		result = NGrayscaleImageResizeCore(hSrcImage, srcLeft, srcTop, srcWidth, srcHeight, hResult, 0, 0, dstWidth,
			dstHeight, interpolationMode);
	// Steps after the creation collect their code in result, since returning early through N_CHECK
	// would leak hResult. The caller's pointer stays null unless everything succeeded.
	if (N_FAILED(result))
	{
		NObjectFree(hResult);
		return NPassError(result);
	}
	*pHResultImage = hResult;
	return N_OK;
}
