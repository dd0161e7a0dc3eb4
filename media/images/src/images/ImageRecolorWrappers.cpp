// Images shown through another pixel format without copying their pixels:
// an indexed wrapper over the source's planes whose palette maps each stored
// value to the requested range, or a converted copy where no palette can.

#include "images/ImageRecord.h"

#include <NMemory.h>

#include "MediaCheck.h"

#include <string.h>

namespace
{

// A block of the core allocator freed when it goes out of scope.
struct NOwnedBlock
{
	// Every exit from the owning scope frees this block, so code that hands it to another owner
	// must null p first, as CreateRecoloredCopy does.
	void *p = nullptr;
	NSizeType size = 0;

	~NOwnedBlock() { NFree(p); }
};

enum class NRecolor
{
	// No palette can show the stored values as requested. The caller then has to copy or fail.
	impossible,
	// The stored values serve as they are, with the palette in its converted order, if there is
	// one.
	direct,
	// The palette is reversed after the wrapper is made, because the source's low stored values
	// stand for the top of its range.
	inverted
};

// Compares raw bytes. Sizes are tested first, so memcmp reads no further than either block.
bool SameValue(const void *a, NSizeType aSize, const void *b, NSizeType bSize) noexcept
{
	return aSize == bSize && memcmp(a, b, aSize) == 0;
}

// The flag minimum picks which default end to test against, not which value is passed. CanRecolor
// relies on this to test a source's minimum against the default maximum.
NResult IsDefault(const void *pValue, NSizeType size, NPixelFormat pixelFormat, bool minimum, bool *pResult) noexcept
{
	NBool result = NFalse;
	N_CHECK(minimum ? NPixelFormatIsDefaultMinValue(pValue, size, pixelFormat, &result)
					: NPixelFormatIsDefaultMaxValue(pValue, size, pixelFormat, &result));
	*pResult = result != 0;
	return N_OK;
}

// Whether the source's stored values can be shown in pixelFormat with the
// range [min, max] by a palette alone, and whether that palette runs
// backwards because the source's own range is inverted.
NResult CanRecolor(const NImageInstance &source, NPixelFormat pixelFormat, const NOwnedBlock &min,
	const NOwnedBlock &max, NRecolor *pResult) noexcept
{
	*pResult = NRecolor::impossible;
	// An identical format and range needs no mapping, so this is the one case in which a
	// non-indexed target can be a wrapper.
	if (pixelFormat == source.pixelFormat && SameValue(min.p, min.size, source.minValue, source.minValueSize)
		&& SameValue(max.p, max.size, source.maxValue, source.maxValueSize))
	{
		*pResult = NRecolor::direct;
		return N_OK;
	}
	// Any other change has to be made by a palette, which a non-indexed target does not have.
	if (!NSampleFormatIsIndexed(pixelFormat)) return N_OK;
	const NUInt32 bitsPerIndex = NSampleFormatGetBitsPerIndex(pixelFormat);
	const NPixelFormat sourceFormat = source.pixelFormat;
	if (NSampleFormatIsIndexed(sourceFormat))
	{
		// The planes are reused untouched, so both formats must pack their indices at the same
		// width. The differing colours are left to the converted palette.
		if (NSampleFormatGetBitsPerIndex(sourceFormat) == bitsPerIndex) *pResult = NRecolor::direct;
		return N_OK;
	}
	// A grayscale sample is about to be read as a palette index, so it must be a lone unsigned
	// channel exactly as wide as the index. An 8-bit sample of 200 then picks entry 200.
	if (NPixelFormatGetPixelType(sourceFormat) != nptGrayscale
		|| NSampleFormatGetExtraChannel(sourceFormat) != necNone
		|| NSampleFormatGetChannelFormat(sourceFormat) != ncfUnsigned
		|| NSampleFormatGetBitsPerChannel(sourceFormat) != bitsPerIndex)
		return N_OK;
	// Both ends must sit on the format's defaults, either straight or swapped. With defaults of 0
	// and 255, a source range of 0 to 255 is direct, 255 to 0 is inverted, and 10 to 200 stays
	// impossible.
	bool minIsMin = false, maxIsMax = false, minIsMax = false, maxIsMin = false;
	N_CHECK(IsDefault(source.minValue, source.minValueSize, sourceFormat, true, &minIsMin));
	N_CHECK(IsDefault(source.maxValue, source.maxValueSize, sourceFormat, false, &maxIsMax));
	N_CHECK(IsDefault(source.minValue, source.minValueSize, sourceFormat, false, &minIsMax));
	N_CHECK(IsDefault(source.maxValue, source.maxValueSize, sourceFormat, true, &maxIsMin));
	if (minIsMin && maxIsMax) *pResult = NRecolor::direct;
	else if (minIsMax && maxIsMin) *pResult = NRecolor::inverted;
	return N_OK;
}

// Swaps whole entries end for end in place. The bytes inside an entry keep their order, so colour
// channels are not mixed up.
void ReversePalette(NImageInstance &image) noexcept
{
	// Nothing to swap, and a length of zero must not reach the division below.
	if (image.paletteLength < 2) return;
	// Bytes per entry: a palette of 768 bytes with 256 entries gives 3.
	const NSizeType entry = image.paletteSize / static_cast<NUInt32>(image.paletteLength);
	NByte *left = image.palette, *right = image.palette + (image.paletteLength - 1) * entry;
	// The two ends walk towards each other and an odd middle entry stays put. With four 3-byte
	// entries the offsets swapped are 0 with 9, then 3 with 6.
	for (; left < right; left += entry, right -= entry)
		for (NSizeType i = 0; i < entry; i++)
		{
			const NByte t = left[i];
			left[i] = right[i];
			right[i] = t;
		}
}

// A converted copy that reports its format's default range.
NResult CreateRecoloredCopy(HNImage hImage, NPixelFormat pixelFormat, const NOwnedBlock &min, const NOwnedBlock &max,
	HNImage *phDstImage) noexcept
{
	HNImage hCopy = nullptr;
	// The requested range steers the conversion of the pixels. It is replaced in the finished copy
	// further down.
	N_CHECK(NImageCreateFromImageEx(pixelFormat, min.p, min.size, max.p, max.size, nullptr, 0, 0, 0, hImage, 0,
		&hCopy));
	NImageInstance &copy = ImageOf(hCopy);
	NOwnedBlock defaultMin, defaultMax;
	// Both defaults are prepared before the copy is touched, so a failure leaves it whole for
	// NObjectFree.
	NResult result = NPixelFormatPrepareMinValue(&defaultMin.p, &defaultMin.size, NFalse, NFalse, nullptr, 0, NFalse,
		NFalse, pixelFormat);
	if (N_SUCCEEDED(result))
		result = NPixelFormatPrepareMaxValue(&defaultMax.p, &defaultMax.size, NFalse, NFalse, nullptr, 0, NFalse,
			NFalse, pixelFormat);
	if (N_FAILED(result))
	{
		NObjectFree(hCopy);
		return result;
	}
	// The record owns its range blocks, so the old ones go before their pointers are overwritten.
	NFree(copy.minValue);
	NFree(copy.maxValue);
	copy.minValue = static_cast<NByte *>(defaultMin.p);
	copy.minValueSize = static_cast<NUInt32>(defaultMin.size);
	copy.maxValue = static_cast<NByte *>(defaultMax.p);
	copy.maxValueSize = static_cast<NUInt32>(defaultMax.size);
	// The copy owns both blocks now. Without this line the destructors would free memory the image
	// still points to.
	defaultMin.p = defaultMax.p = nullptr;
	*phDstImage = hCopy;
	return N_OK;
}

NResult CreateWrapper(const NImageInstance &source, NPixelFormat pixelFormat, const NOwnedBlock &min,
	const NOwnedBlock &max, bool inverted, HNImage *phDstImage) noexcept
{
	NOwnedBlock palette;
	NInt paletteLength = 0;
	NBool useDstPalette = NFalse;
	// Builds the target's palette over [min, max] from the source's format, range and palette. The
	// local block frees it on return.
	N_CHECK(NPixelFormatConvertPalette(pixelFormat, min.p, min.size, max.p, max.size, nullptr, 0, 0, NFalse, NFalse,
		source.pixelFormat, source.minValue, source.minValueSize, source.maxValue, source.maxValueSize, source.palette,
		source.paletteSize, source.paletteLength, NFalse, NFalse, NFalse, NFalse, &palette.p, &palette.size,
		&paletteLength, &useDstPalette));
	// The record keeps plane sizes as NUInt32 while the wrapper call takes NSizeType, so they are
	// widened into a local array as long as the record's own.
	NSizeType sizes[15];
	for (NInt p = 0; p < source.planeCount; p++) sizes[p] = source.planeSizes[p];
	// An indexed view reports its format's default range, which its palette
	// maps; a view in the source's own format keeps the source's range.
	const bool ownRange = !NSampleFormatIsIndexed(pixelFormat);
	// The source's own plane pointers are passed on, so its pixels must outlive the wrapper.
	N_CHECK(NImageCreateWrapperEx(pixelFormat, ownRange ? min.p : nullptr, ownRange ? min.size : 0,
		ownRange ? max.p : nullptr, ownRange ? max.size : 0, palette.p, palette.size, paletteLength, source.width,
		source.height, source.stride, reinterpret_cast<void *const *>(source.planes), sizes, source.planeCount, NFalse,
		0, phDstImage));
	// Works on the palette held by the new image, so the source's palette is unaffected. Entry 0
	// trades places with the last one.
	if (inverted) ReversePalette(ImageOf(*phDstImage));
	return N_OK;
}

} // namespace

// With requireWrapper the result is a wrapper or an error, and this flag wins when both are set.
// With preferWrapper alone a copy stands in where no wrapper is possible. With neither, a copy is
// made without trying.
NResult NImageCreateRecolorWrapper(HNImage hImage, NPixelFormat pixelFormat, const void *pMinValue,
	NSizeType minValueSize, const void *pMaxValue, NSizeType maxValueSize, NBool requireWrapper, NBool preferWrapper,
	HNImage *phDstImage) noexcept
{
	NErrorClear();
	if (phDstImage) *phDstImage = nullptr;
	N_CHECK_TYPE(hImage, NImageTypeOf);
	N_CHECK_NULL(phDstImage);
	if (!NPixelFormatIsValid(pixelFormat)) return NSetError(N_E_ARGUMENT, "pixelFormat is invalid", "pixelFormat");
	const NImageInstance &source = ImageOf(hImage);
	NOwnedBlock min, max;
	// From here min and max own the prepared range, and each return below frees it.
	N_CHECK(NPixelFormatPrepareMinValue(&min.p, &min.size, NFalse, NFalse, pMinValue, minValueSize, NFalse, NFalse,
		pixelFormat));
	N_CHECK(NPixelFormatPrepareMaxValue(&max.p, &max.size, NFalse, NFalse, pMaxValue, maxValueSize, NFalse, NFalse,
		pixelFormat));
	HNImage hResult = nullptr;
	if (!requireWrapper && !preferWrapper) N_CHECK(CreateRecoloredCopy(hImage, pixelFormat, min, max, &hResult));
	else
	{
		NRecolor recolor;
		N_CHECK(CanRecolor(source, pixelFormat, min, max, &recolor));
		if (recolor != NRecolor::impossible)
			N_CHECK(CreateWrapper(source, pixelFormat, min, max, recolor == NRecolor::inverted, &hResult));
		else if (requireWrapper)
			return NSetError(N_E_ARGUMENT, "The specified hImage is not suitable for recolor wrapper", "hImage");
		else N_CHECK(CreateRecoloredCopy(hImage, pixelFormat, min, max, &hResult));
	}
	// Wrapper and copy alike take the source's resolution here. The caller's pointer is set last,
	// so it stays null on failure.
	NImageInstance &result = ImageOf(hResult);
	result.horzResolution = source.horzResolution;
	result.vertResolution = source.vertResolution;
	result.resolutionIsAspectRatio = source.resolutionIsAspectRatio;
	*phDstImage = hResult;
	return N_OK;
}

NResult NImageCreateColorWrapper(HNImage hImage, const void *pMinColor, const void *pMaxColor,
	HNImage *phDstImage) noexcept
{
	NErrorClear();
	if (phDstImage) *phDstImage = nullptr;
	N_CHECK_TYPE(hImage, NImageTypeOf);
	N_CHECK_NULL(phDstImage);
	const NPixelFormat sourceFormat = ImageOf(hImage).pixelFormat;
	const NUInt32 bitsPerChannel = NSampleFormatGetBitsPerChannel(sourceFormat);
	// Wider samples are refused, which keeps the palette to 256 entries at most. Signed samples or
	// an extra channel are not tested here but in CanRecolor.
	if (NPixelFormatGetPixelType(sourceFormat) != nptGrayscale || bitsPerChannel > 8)
		return NSetError(N_E_ARGUMENT, "The specified hImage is not grayscale or is not suitable for color wrapper",
			"hImage");
	NPixelFormat pixelFormat;
	// The index width is the source's sample width, as CanRecolor demands: 4-bit gray gives 8-bit
	// RGB colours behind 4-bit indices, 16 entries in all.
	N_CHECK(NPixelFormatMake(nptRgb, necNone, 3, ncfUnsigned, 8, static_cast<NInt>(bitsPerChannel), NFalse,
		&pixelFormat));
	// A colour is three bytes, and a null one is passed with size 0. Since a wrapper is required,
	// the call fails rather than return a copy.
	return NImageCreateRecolorWrapper(hImage, pixelFormat, pMinColor, pMinColor ? 3 : 0, pMaxColor,
		pMaxColor ? 3 : 0, NTrue, NTrue, phDstImage);
}
