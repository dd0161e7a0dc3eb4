/*
 * Shortcuts that load or save an image as PNG through a file, a memory block or a stream. Each
 * wraps the matching general image call in a lambda and gives it to Load or Save along with
 * NImageFormatGetPng. The lambda receives the format handle, and for saving also an info, so the
 * caller handles neither.
 */
#include <NPngFormat.h>

#include "FormatShortcuts.h"

using FormatShortcuts::Load;
using FormatShortcuts::Save;

// The A form takes an NAChar name, the W form below an NWChar one; otherwise they are alike.
NResult NImageCreateFromPngFileA(const NAChar *szFileName, HNImage *phImage) noexcept
{
	return Load(NImageFormatGetPng, phImage,
		[&](HNImageFormat f) { return NImageCreateFromFileA(szFileName, f, 0, nullptr, phImage); });
}

NResult NImageCreateFromPngFileW(const NWChar *szFileName, HNImage *phImage) noexcept
{
	return Load(NImageFormatGetPng, phImage,
		[&](HNImageFormat f) { return NImageCreateFromFileW(szFileName, f, 0, nullptr, phImage); });
}

// Size is in bytes. The general memory call has one more pointer parameter than the file and
// stream calls, passed as null.
NResult NImageCreateFromPngMemory(const void *pBuffer, NSizeType bufferSize, HNImage *phImage) noexcept
{
	return Load(NImageFormatGetPng, phImage,
		[&](HNImageFormat f) { return NImageCreateFromMemory(pBuffer, bufferSize, f, 0, nullptr, nullptr, phImage); });
}

NResult NImageCreateFromPngStream(HNStream hStream, HNImage *phImage) noexcept
{
	return Load(NImageFormatGetPng, phImage,
		[&](HNImageFormat f) { return NImageCreateFromStream(hStream, f, 0, nullptr, phImage); });
}

// The level goes along with its setter, PngInfoSetCompressionLevel, which accepts 0 to 9 and
// returns an error for other values.
NResult NImageSaveToPngFileA(HNImage hImage, NInt compressionLevel, const NAChar *szFileName) noexcept
{
	return Save(NImageFormatGetPng, hImage, PngInfoSetCompressionLevel, compressionLevel,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToFileA(hImage, szFileName, f, i, 0); });
}

NResult NImageSaveToPngFileW(HNImage hImage, NInt compressionLevel, const NWChar *szFileName) noexcept
{
	return Save(NImageFormatGetPng, hImage, PngInfoSetCompressionLevel, compressionLevel,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToFileW(hImage, szFileName, f, i, 0); });
}

// Both output pointers are passed straight on to NImageSaveToMemory, which does the work on them.
NResult NImageSaveToPngMemory(HNImage hImage, NInt compressionLevel, void **ppBuffer, NSizeType *pBufferSize) noexcept
{
	return Save(NImageFormatGetPng, hImage, PngInfoSetCompressionLevel, compressionLevel,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToMemory(hImage, f, i, 0, ppBuffer, pBufferSize); });
}

NResult NImageSaveToPngStream(HNImage hImage, NInt compressionLevel, HNStream hStream) noexcept
{
	return Save(NImageFormatGetPng, hImage, PngInfoSetCompressionLevel, compressionLevel,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToStream(hImage, hStream, f, i, 0); });
}
