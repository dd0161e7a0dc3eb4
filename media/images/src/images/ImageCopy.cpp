/*
 * Copies a rectangle between two plane sets, converting the pixel format row by row. Both sides
 * are checked first, then each start is moved left to a pixel that begins on a byte. If the
 * rectangle fills whole bytes on both sides, the conversion writes straight into the destination.
 * Otherwise each row is converted into temporary rows, and only the wanted pixels are moved on
 * from there.
 */
#include "images/ImageCopy.h"

#include <NMemory.h>
#include <NPixelFormatConversion.h>

#include "MediaCheck.h"

#include <stdio.h>
#include <string.h>

namespace
{

// Argument names and messages for one side of the copy, so the same checks can serve source and
// destination and still name the caller's own parameter.
struct SideNames
{
	const char *pixelFormat;
	const char *planes;
	const char *planeSizes;
	const char *planeCount;
	const char *leftPlusWidth;
	const char *topPlusHeight;
	const char *stride;
	const char *planeNull;
	const char *planeSize;
};

constexpr SideNames srcNames{"srcPixelFormat", "arpSrcPlanes", "arSrcPlaneSizes",
	"srcPlaneCount do not match srcPixelFormat", "srcLeft plus width is greater than srcWidth",
	"srcTop plus height is greater than srcHeight", "srcStride is less than expected for srcPixelFormat and srcWidth",
	"One of arpSrcPlanes elements is NULL", "One of arSrcPlaneSizes elements is not equal to srcStride * srcHeight"};
constexpr SideNames dstNames{"dstPixelFormat", "arpDstPlanes", "arDstPlaneSizes",
	"dstPlaneCount do not match dstPixelFormat", "dstLeft plus width is greater than dstWidth",
	"dstTop plus height is greater than dstHeight", "dstStride is less than expected for dstPixelFormat and dstWidth",
	"One of arpDstPlanes elements is NULL", "One of arDstPlaneSizes elements is not equal to dstStride * dstHeight"};

NResult CheckSide(const NImagePlaneSet &side, const SideNames &names, NUInt32 width, NUInt32 height) noexcept
{
	if (!NPixelFormatIsValid(side.pixelFormat))
	{
		char message[64];
		snprintf(message, sizeof(message), "%s is invalid", names.pixelFormat);
		return NSetError(N_E_ARGUMENT, message, names.pixelFormat);
	}
	if (!side.arpPlanes) return NSetErrorArgNull(names.planes);
	if (!side.arPlaneSizes) return NSetErrorArgNull(names.planeSizes);
	// The fixed arrays of 15 rows used below rely on the plane count being the format's own.
	if (side.planeCount != static_cast<NInt>(NSampleFormatGetPlaneCount(side.pixelFormat)))
		return NSetError(N_E_ARGUMENT, names.planeCount);
	// Summed in 64 bits: a left of 4294967295 plus a width of 1 would wrap to 0 in 32 bits and
	// pass the comparison with the side's width.
	const NUInt64 right = static_cast<NUInt64>(side.left) + width, bottom = static_cast<NUInt64>(side.top) + height;
	if (right > N_UINT32_MAX || bottom > N_UINT32_MAX) return NSetError(N_E_OVERFLOW);
	if (right > side.width) return NSetError(N_E_ARGUMENT, names.leftPlusWidth);
	if (bottom > side.height) return NSetError(N_E_ARGUMENT, names.topPlusHeight);
	NSizeType rowSize;
	// Measured for the side's full width, not the rectangle's, since the stride describes whole
	// rows.
	N_CHECK(NPixelFormatGetRowSize(side.pixelFormat, side.width, 1, &rowSize));
	if (side.stride < rowSize) return NSetError(N_E_ARGUMENT, names.stride);
	// Keeps stride * height within 32 bits, which CheckPlanes relies on when it multiplies them
	// again. CheckSide must therefore run first.
	if (static_cast<NUInt64>(side.stride) * side.height > N_UINT32_MAX) return NSetError(N_E_OVERFLOW);
	return N_OK;
}

NResult CheckPlanes(const NImagePlaneSet &side, const SideNames &names) noexcept
{
	for (NInt p = 0; p < side.planeCount; p++)
	{
		if (!side.arpPlanes[p]) return NSetError(N_E_ARGUMENT_NULL, names.planeNull, names.planes);
		if (side.arPlaneSizes[p] != side.stride * side.height) return NSetError(N_E_ARGUMENT, names.planeSize);
	}
	return N_OK;
}

// Rounds left down to a pixel that starts on a byte. At 1 bit, 13 becomes 13 / 8 * 8 = 8; at 4
// bits, 5 gives 20 bits, cut to 16, so pixel 4. The product is 64-bit so that a large left can't
// overflow.
NUInt32 AlignedLeft(NUInt32 left, NUInt32 bitsPerPixel) noexcept
{
	if (bitsPerPixel >= 8) return left;
	return static_cast<NUInt32>(static_cast<NUInt64>(left) * bitsPerPixel / 8 * 8 / bitsPerPixel);
}

// The first row of each plane of a side, at its aligned left, and the
// signed stride that walks its rows.
void RowStarts(const NImagePlaneSet &side, NUInt32 alignedLeft, NUInt32 height, bool bottomToTop, NByte **rows,
	NSSizeType *pStride) noexcept
{
	NSizeType leftBytes = 0;
	NPixelFormatGetRowSize(side.pixelFormat, alignedLeft, 1, &leftBytes);
	// Bottom to top starts at the rectangle's last row, not the plane's: top 10 and height 5 give
	// row 14, then the negative stride walks back to 10. The height must not be zero here.
	const NSizeType firstRow = side.top + (bottomToTop ? height - 1 : 0);
	for (NInt p = 0; p < side.planeCount; p++)
		rows[p] = static_cast<NByte *>(side.arpPlanes[p]) + firstRow * side.stride + leftBytes;
	*pStride = bottomToTop ? -static_cast<NSSizeType>(side.stride) : static_cast<NSSizeType>(side.stride);
}

// Copies width pixels of bits each from bit offset fromBit of a row into
// bit offset toBit of another, most significant bits first, leaving every
// other bit of the destination as it was.
void MergeBits(const NByte *from, NSizeType fromBit, NByte *to, NSizeType toBit, NUInt32 width, NUInt32 bits) noexcept
{
	// Works for fewer than 8 bits per pixel, with pixels that don't straddle two bytes. For 4 bits
	// the mask is 15.
	const NUInt32 mask = (1u << bits) - 1;
	for (NUInt32 j = 0; j < width; j++, fromBit += bits, toBit += bits)
	{
		// Bit 0 is the top bit of the byte. With 1-bit pixels, fromBit 10 reads byte 1 and shifts
		// right by 8 - 1 - 2 = 5.
		const NUInt32 value = (from[fromBit / 8] >> (8 - bits - fromBit % 8)) & mask;
		const NUInt32 shift = 8 - bits - static_cast<NUInt32>(toBit % 8);
		NByte &target = to[toBit / 8];
		// Clears just this pixel's bits before setting them, so its neighbours in the byte
		// survive.
		target = static_cast<NByte>((target & ~(mask << shift)) | (value << shift));
	}
}

// Frees the copy's conversion and temporary rows on every path.
struct CopyResources
{
	HNObject hConversion = nullptr;
	// Filled one plane at a time, so after a failed allocation the remaining entries are still
	// null.
	NByte *temporary[15] = {};

	~CopyResources()
	{
		// The conversion was created over the temporary rows, so it goes before them.
		NObjectFree(hConversion);
		for (NByte *row : temporary) NFree(row);
	}
};

} // namespace

// Widens the image's 32-bit plane sizes into the holder's own array. The set points into that
// array and at the image's plane pointers, so the image must outlive the holder, and a plain copy
// of the holder would still point at the first one's sizes.
NImagePlanesOf::NImagePlanesOf(const NImageInstance &image, NUInt32 left, NUInt32 top) noexcept
	: sizes{}, set{image.pixelFormat, image.minValue, image.minValueSize, image.maxValue, image.maxValueSize,
		image.palette, image.paletteSize, image.paletteLength, image.stride,
		reinterpret_cast<void *const *>(image.planes), sizes, image.planeCount, image.width, image.height, left, top}
{
	for (NInt32 p = 0; p < image.planeCount; p++) sizes[p] = image.planeSizes[p];
}

NResult NImageCopyPlanes(const NImagePlaneSet &dst, const NImagePlaneSet &src, NUInt32 width, NUInt32 height,
	NBool bMatchColors, NUInt32 flags) noexcept
{
	N_CHECK(CheckSide(src, srcNames, width, height));
	N_CHECK(CheckSide(dst, dstNames, width, height));
	N_CHECK(CheckPlanes(src, srcNames));
	N_CHECK(CheckPlanes(dst, dstNames));
	if (src.stride > N_INT32_MAX || dst.stride > N_INT32_MAX) return NSetError(N_E_OVERFLOW);
	// An empty rectangle succeeds, but only after the arguments were checked. Leaving here also
	// keeps height - 1 in RowStarts from wrapping.
	if (width == 0 || height == 0) return N_OK;

	const NUInt32 srcBits = NPixelFormatGetBitsPerPixel(src.pixelFormat);
	const NUInt32 dstBits = NPixelFormatGetBitsPerPixel(dst.pixelFormat);
	const NUInt32 srcAligned = AlignedLeft(src.left, srcBits), dstAligned = AlignedLeft(dst.left, dstBits);
	// Unwanted pixels converted ahead of the rectangle. At 1 bit, left 13 is aligned to 8, so
	// there are 5 extra, and a width of 10 makes rows of 15 pixels.
	const NUInt32 srcExtra = src.left - srcAligned;
	const NUInt32 rowPixels = width + srcExtra;
	// Writing straight to the destination needs both sides to start on a byte and the row to end
	// on one. Ten 1-bit pixels would end inside the second byte, and its other 6 bits belong to
	// pixels that must stay.
	const bool direct = srcExtra == 0 && dstAligned == dst.left && (static_cast<NUInt64>(width) * dstBits) % 8 == 0;

	NByte *srcRows[15], *dstRows[15];
	NSSizeType srcStride, dstStride;
	RowStarts(src, srcAligned, height, (flags & nifSrcBottomToTop) != 0, srcRows, &srcStride);
	RowStarts(dst, dstAligned, height, (flags & nifBottomToTop) != 0, dstRows, &dstStride);

	CopyResources resources;
	const void *srcPlanes[15];
	for (NInt p = 0; p < src.planeCount; p++) srcPlanes[p] = srcRows[p];
	void *conversionRows[15];
	for (NInt p = 0; p < dst.planeCount; p++) conversionRows[p] = dstRows[p];
	if (!direct)
	{
		NSizeType rowSize;
		N_CHECK(NPixelFormatGetRowSize(dst.pixelFormat, rowPixels, 1, &rowSize));
		for (NInt p = 0; p < dst.planeCount; p++)
		{
			void *pRow = nullptr;
			N_CHECK(NAlloc(rowSize, &pRow));
			resources.temporary[p] = static_cast<NByte *>(pRow);
			// Points the conversion at the temporary row; dstRows still holds the real target for
			// the copy afterwards.
			conversionRows[p] = pRow;
		}
	}
	// With temporary rows the destination stride is 0, so each converted row lands on the same
	// buffer. The source always moves by its signed stride.
	N_CHECK(NPixelFormatConversionCreate(dst.pixelFormat, dst.pMinValue, dst.minValueSize, dst.pMaxValue,
		dst.maxValueSize, dst.pPalette, dst.paletteSize, dst.paletteLength, conversionRows, dst.planeCount,
		direct ? dstStride : 0, (flags & nifReverseChannels) != 0, (flags & nifExtraChannelFirst) != 0,
		src.pixelFormat, src.pMinValue, src.minValueSize, src.pMaxValue, src.maxValueSize, src.pPalette,
		src.paletteSize, src.paletteLength, srcPlanes, src.planeCount, srcStride,
		(flags & nifSrcReverseChannels) != 0, (flags & nifSrcExtraChannelFirst) != 0, static_cast<NInt>(rowPixels),
		bMatchColors, &resources.hConversion));

	for (NUInt32 y = 0; y < height; y++)
	{
		// Converts one row per call, with the strides given at creation moving it along. The
		// direct path therefore has nothing more to do.
		N_CHECK(NPixelFormatConversionConvert(resources.hConversion));
		if (direct) continue;
		for (NInt p = 0; p < dst.planeCount; p++)
		{
			// Skips the extra pixels in whole bytes: one extra pixel at 24 bits means 3 bytes.
			// Below 8 bits the offsets are counted in bits, and the destination has its own offset
			// from its aligned left.
			if (dstBits >= 8)
				memcpy(dstRows[p], resources.temporary[p] + static_cast<NSizeType>(srcExtra) * dstBits / 8,
					static_cast<NSizeType>(width) * dstBits / 8);
			else
				MergeBits(resources.temporary[p], static_cast<NSizeType>(srcExtra) * dstBits, dstRows[p],
					static_cast<NSizeType>(dst.left - dstAligned) * dstBits, width, dstBits);
			dstRows[p] += dstStride;
		}
	}
	return N_OK;
}
