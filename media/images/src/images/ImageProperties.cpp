#include "images/ImageRecord.h"

#include <NMemory.h>

#include "MediaCheck.h"

#include <string.h>

namespace
{

// The handle check and the out-pointer check of every getter; each getter
// names its own out pointer (pValue, ppValue).
template <typename T, typename TGet>
NResult GetField(HNImage hImage, T *pOut, const char *outName, TGet get) noexcept
{
	N_CHECK_TYPE(hImage, NImageTypeOf);
	if (!pOut) return NSetErrorArgNull(outName);
	*pOut = get(ImageOf(hImage));
	return N_OK;
}

NInt GetValueCopy(HNImage hImage, NByte *NImageInstance::*value, NUInt32 NImageInstance::*valueSize,
	void *pValue, NSizeType size) noexcept
{
	N_CHECK_TYPE(hImage, NImageTypeOf);
	const NImageInstance &image = ImageOf(hImage);
	const NUInt32 actual = image.*valueSize;
	if (!pValue) return static_cast<NInt>(actual);
	if (size != actual) return NSetError(N_E_ARGUMENT, "valueSize is invalid", "valueSize");
	memcpy(pValue, image.*value, actual);
	return static_cast<NInt>(actual);
}

// The checks both palette-entry functions share; on success the entry's
// size, and *ppEntry points at the entry.
NInt PaletteEntryOf(HNImage hImage, NInt index, const void *pValue, NSizeType valueSize, bool valueRequired,
	NByte **ppEntry) noexcept
{
	N_CHECK_TYPE(hImage, NImageTypeOf);
	const NImageInstance &image = ImageOf(hImage);
	if (index < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "index is less than zero", "index");
	if (index >= image.paletteLength)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "index is greater than or equal to palette length", "index");
	if (valueRequired) N_CHECK_NULL(pValue);
	const NUInt32 entrySize = NSampleFormatGetValueSize(image.pixelFormat);
	*ppEntry = image.palette + static_cast<NSizeType>(index) * entrySize;
	if (!pValue) return static_cast<NInt>(entrySize);
	if (valueSize != entrySize) return NSetError(N_E_ARGUMENT, "valueSize is invalid", "valueSize");
	return static_cast<NInt>(entrySize);
}

NResult SetResolution(HNImage hImage, NFloat value, NFloat NImageInstance::*field) noexcept
{
	N_CHECK_TYPE(hImage, NImageTypeOf);
	// 0, -0 and NaN are stored; only a negative number is refused.
	if (value < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "value is less than zero", "value");
	ImageOf(hImage).*field = value;
	return N_OK;
}

} // namespace

NResult NImageGetPixelFormat(HNImage hImage, NPixelFormat *pValue) noexcept
{
	return GetField(hImage, pValue, "pValue", [](const NImageInstance &image) { return image.pixelFormat; });
}

NResult NImageGetWidth(HNImage hImage, NUInt32 *pValue) noexcept
{
	return GetField(hImage, pValue, "pValue", [](const NImageInstance &image) { return image.width; });
}

NResult NImageGetHeight(HNImage hImage, NUInt32 *pValue) noexcept
{
	return GetField(hImage, pValue, "pValue", [](const NImageInstance &image) { return image.height; });
}

NResult NImageGetStride(HNImage hImage, NSizeType *pValue) noexcept
{
	return GetField(hImage, pValue, "pValue", [](const NImageInstance &image) { return NSizeType{image.stride}; });
}

NResult NImageGetPlaneCount(HNImage hImage, NInt *pValue) noexcept
{
	return GetField(hImage, pValue, "pValue", [](const NImageInstance &image) { return NInt{image.planeCount}; });
}

NResult NImageGetPlaneSize(HNImage hImage, NSizeType *pValue) noexcept
{
	return GetField(hImage, pValue, "pValue",
		[](const NImageInstance &image) { return static_cast<NSizeType>(image.stride) * image.height; });
}

NResult NImageGetSize(HNImage hImage, NSizeType *pValue) noexcept
{
	return GetField(hImage, pValue, "pValue", [](const NImageInstance &image) {
		return static_cast<NSizeType>(NSampleFormatGetPlaneCount(image.pixelFormat)) * image.stride * image.height;
	});
}

NInt NImageGetPlanes(HNImage hImage, void **arpValues, NInt valuesLength) noexcept
{
	N_CHECK_TYPE(hImage, NImageTypeOf);
	const NImageInstance &image = ImageOf(hImage);
	if (!arpValues) return image.planeCount;
	if (valuesLength < image.planeCount) return NSetError(N_E_ARGUMENT, "dstLength is insufficient", "dstLength");
	for (NInt32 p = 0; p < image.planeCount; p++) arpValues[p] = image.planes[p];
	return image.planeCount;
}

NResult NImageGetPixels(HNImage hImage, void **ppValue) noexcept
{
	N_CHECK_TYPE(hImage, NImageTypeOf);
	N_CHECK_NULL(ppValue);
	const NImageInstance &image = ImageOf(hImage);
	if (image.planeCount > 1) return NSetError(N_E_INVALID_OPERATION, "hImage contains more than one plane");
	*ppValue = image.planes[0];
	return N_OK;
}

NInt NImageGetMinValue(HNImage hImage, void *pValue, NSizeType valueSize) noexcept
{
	return GetValueCopy(hImage, &NImageInstance::minValue,
		&NImageInstance::minValueSize, pValue, valueSize);
}

NInt NImageGetMaxValue(HNImage hImage, void *pValue, NSizeType valueSize) noexcept
{
	return GetValueCopy(hImage, &NImageInstance::maxValue,
		&NImageInstance::maxValueSize, pValue, valueSize);
}

NResult NImageGetPaletteLength(HNImage hImage, NInt *pValue) noexcept
{
	return GetField(hImage, pValue, "pValue", [](const NImageInstance &image) { return NInt{image.paletteLength}; });
}

NResult NImageGetPaletteSize(HNImage hImage, NSizeType *pValue) noexcept
{
	return GetField(hImage, pValue, "pValue", [](const NImageInstance &image) { return NSizeType{image.paletteSize}; });
}

NResult NImageGetPalette(HNImage hImage, const void **ppValue) noexcept
{
	return GetField(hImage, ppValue, "ppValue",
		[](const NImageInstance &image) { return static_cast<const void *>(image.palette); });
}

NInt NImageGetPaletteCopy(HNImage hImage, void *pValue, NSizeType paletteSize) noexcept
{
	N_CHECK_TYPE(hImage, NImageTypeOf);
	const NImageInstance &image = ImageOf(hImage);
	if (!pValue) return static_cast<NInt>(image.paletteSize);
	if (paletteSize != image.paletteSize) return NSetError(N_E_ARGUMENT, "paletteSize is invalid", "paletteSize");
	if (image.paletteSize != 0) memcpy(pValue, image.palette, image.paletteSize);
	return static_cast<NInt>(image.paletteSize);
}

NInt NImageGetPaletteEntry(HNImage hImage, NInt index, void *pValue, NSizeType valueSize) noexcept
{
	NByte *pEntry = nullptr;
	const NInt entrySize = PaletteEntryOf(hImage, index, pValue, valueSize, false, &pEntry);
	if (entrySize > 0 && pValue) memcpy(pValue, pEntry, static_cast<NSizeType>(entrySize));
	return entrySize;
}

NInt NImageSetPaletteEntry(HNImage hImage, NInt index, const void *pValue, NSizeType valueSize) noexcept
{
	NByte *pEntry = nullptr;
	const NInt entrySize = PaletteEntryOf(hImage, index, pValue, valueSize, true, &pEntry);
	if (entrySize > 0) memcpy(pEntry, pValue, static_cast<NSizeType>(entrySize));
	return entrySize;
}

NResult NImageSetPalette(HNImage hImage, const void *pPalette, NSizeType paletteSize, NInt paletteLength) noexcept
{
	N_CHECK_TYPE(hImage, NImageTypeOf);
	NImageInstance &image = ImageOf(hImage);
	if (!pPalette && paletteSize != 0) return NSetErrorArgNull("pPalette");
	if (paletteLength < 0)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "paletteLength is less than zero", "paletteLength");
	if (static_cast<NUInt32>(paletteLength) > NSampleFormatGetMaxPaletteLength(image.pixelFormat))
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "paletteLength is out of range", "paletteLength");
	NSizeType expected;
	N_CHECK(NPixelFormatGetPaletteSize(image.pixelFormat, paletteLength, &expected));
	if (expected != paletteSize)
		return NSetError(N_E_ARGUMENT, "paletteSize do not match paletteLength and hImage pixel format");
	void *pBlock = nullptr;
	N_CHECK(NAlloc(paletteSize, &pBlock));
	if (paletteSize != 0) memcpy(pBlock, pPalette, paletteSize);
	NFree(image.palette);
	image.palette = static_cast<NByte *>(pBlock);
	image.paletteSize = static_cast<NUInt32>(paletteSize);
	image.paletteLength = paletteLength;
	return N_OK;
}

NResult NImageGetHorzResolution(HNImage hImage, NFloat *pValue) noexcept
{
	return GetField(hImage, pValue, "pValue", [](const NImageInstance &image) { return image.horzResolution; });
}

NResult NImageGetVertResolution(HNImage hImage, NFloat *pValue) noexcept
{
	return GetField(hImage, pValue, "pValue", [](const NImageInstance &image) { return image.vertResolution; });
}

NResult NImageSetHorzResolution(HNImage hImage, NFloat value) noexcept
{
	return SetResolution(hImage, value, &NImageInstance::horzResolution);
}

NResult NImageSetVertResolution(HNImage hImage, NFloat value) noexcept
{
	return SetResolution(hImage, value, &NImageInstance::vertResolution);
}

NResult NImageGetResolutionIsAspectRatio(HNImage hImage, NBool *pValue) noexcept
{
	return GetField(hImage, pValue, "pValue", [](const NImageInstance &image) { return image.resolutionIsAspectRatio; });
}

NResult NImageSetResolutionIsAspectRatio(HNImage hImage, NBool value) noexcept
{
	N_CHECK_TYPE(hImage, NImageTypeOf);
	ImageOf(hImage).resolutionIsAspectRatio = value;
	return N_OK;
}
