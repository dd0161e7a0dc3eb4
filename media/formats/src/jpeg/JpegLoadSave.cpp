/*
 * Offers one-call loading and saving of JPEG images for files, memory buffers and streams. The
 * functions pass the JPEG format getter and a small lambda to the shared Load and Save helpers,
 * and the lambda makes the general image call with the format it is given. Saving also passes a
 * setter and its value, which is how the lossy functions supply a quality and the lossless ones
 * the isLossless flag, before the general writer chooses a codec.
 */
#include <NJpegFormat.h>

#include "FormatShortcuts.h"

using FormatShortcuts::Load;
using FormatShortcuts::Save;

NResult NImageCreateFromJpegFileA(const NAChar *szFileName, HNImage *phImage) noexcept
{
	// The lambda captures by reference, so it is usable only until this function returns.
	return Load(NImageFormatGetJpeg, phImage,
		[&](HNImageFormat f) { return NImageCreateFromFileA(szFileName, f, 0, nullptr, phImage); });
}

NResult NImageCreateFromJpegFileW(const NWChar *szFileName, HNImage *phImage) noexcept
{
	return Load(NImageFormatGetJpeg, phImage,
		[&](HNImageFormat f) { return NImageCreateFromFileW(szFileName, f, 0, nullptr, phImage); });
}

NResult NImageCreateFromJpegMemory(const void *pBuffer, NSizeType bufferSize, HNImage *phImage) noexcept
{
	return Load(NImageFormatGetJpeg, phImage,
		[&](HNImageFormat f) { return NImageCreateFromMemory(pBuffer, bufferSize, f, 0, nullptr, nullptr, phImage); });
}

NResult NImageCreateFromJpegStream(HNStream hStream, HNImage *phImage) noexcept
{
	return Load(NImageFormatGetJpeg, phImage,
		[&](HNImageFormat f) { return NImageCreateFromStream(hStream, f, 0, nullptr, phImage); });
}

NResult NImageSaveToJpegFileA(HNImage hImage, NInt quality, const NAChar *szFileName) noexcept
{
	// JpegInfoSetQuality enforces the range: 1 and 100 are accepted, while 0 or 101 yields
	// N_E_ARGUMENT_OUT_OF_RANGE.
	return Save(NImageFormatGetJpeg, hImage, JpegInfoSetQuality, quality,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToFileA(hImage, szFileName, f, i, 0); });
}

NResult NImageSaveToJpegFileW(HNImage hImage, NInt quality, const NWChar *szFileName) noexcept
{
	return Save(NImageFormatGetJpeg, hImage, JpegInfoSetQuality, quality,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToFileW(hImage, szFileName, f, i, 0); });
}

NResult NImageSaveToJpegMemory(HNImage hImage, NInt quality, void **ppBuffer, NSizeType *pBufferSize) noexcept
{
	// The encoded bytes come back through ppBuffer and pBufferSize, which the lambda passes on
	// unchanged.
	return Save(NImageFormatGetJpeg, hImage, JpegInfoSetQuality, quality,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToMemory(hImage, f, i, 0, ppBuffer, pBufferSize); });
}

NResult NImageSaveToJpegStream(HNImage hImage, NInt quality, HNStream hStream) noexcept
{
	return Save(NImageFormatGetJpeg, hImage, JpegInfoSetQuality, quality,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToStream(hImage, hStream, f, i, 0); });
}

NResult NImageSaveToLosslessJpegFileA(HNImage hImage, const NAChar *szFileName) noexcept
{
	// The flag takes the place of a quality: with it set, the JPEG writer calls JpegWriteLossless
	// and ignores the stored quality. NBool(NTrue) gives the value the setter's own parameter
	// type.
	return Save(NImageFormatGetJpeg, hImage, JpegInfoSetIsLossless, NBool(NTrue),
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToFileA(hImage, szFileName, f, i, 0); });
}

NResult NImageSaveToLosslessJpegFileW(HNImage hImage, const NWChar *szFileName) noexcept
{
	return Save(NImageFormatGetJpeg, hImage, JpegInfoSetIsLossless, NBool(NTrue),
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToFileW(hImage, szFileName, f, i, 0); });
}

NResult NImageSaveToLosslessJpegMemory(HNImage hImage, void **ppBuffer, NSizeType *pBufferSize) noexcept
{
	return Save(NImageFormatGetJpeg, hImage, JpegInfoSetIsLossless, NBool(NTrue),
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToMemory(hImage, f, i, 0, ppBuffer, pBufferSize); });
}

NResult NImageSaveToLosslessJpegStream(HNImage hImage, HNStream hStream) noexcept
{
	// Takes the same lossless route as the file versions, with the caller's stream as the target.
	return Save(NImageFormatGetJpeg, hImage, JpegInfoSetIsLossless, NBool(NTrue),
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToStream(hImage, hStream, f, i, 0); });
}
