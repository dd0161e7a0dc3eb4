// The BMP shortcuts over the generic load and save calls.

#include <NBmp.h>

#include "FormatShortcuts.h"

using FormatShortcuts::Load;
using FormatShortcuts::Save;

// Load is given the getter for the BMP format and a lambda that makes the generic call with the
// format handle it receives. The lambda captures the arguments by reference, so it must not be
// kept beyond this call. The other load functions differ only in their source.
NResult BmpLoadFromFileA(const NAChar *szFileName, HNImage *phImage) noexcept
{
	return Load(NImageFormatGetBmp, phImage,
		[&](HNImageFormat f) { return NImageCreateFromFileA(szFileName, f, 0, nullptr, phImage); });
}

NResult BmpLoadFromFileW(const NWChar *szFileName, HNImage *phImage) noexcept
{
	return Load(NImageFormatGetBmp, phImage,
		[&](HNImageFormat f) { return NImageCreateFromFileW(szFileName, f, 0, nullptr, phImage); });
}

NResult BmpLoadFromMemory(const void *pBuffer, NSizeType bufferSize, HNImage *phImage) noexcept
{
	return Load(NImageFormatGetBmp, phImage,
		[&](HNImageFormat f) { return NImageCreateFromMemory(pBuffer, bufferSize, f, 0, nullptr, nullptr, phImage); });
}

NResult BmpLoadFromStream(HNStream hStream, HNImage *phImage) noexcept
{
	return Load(NImageFormatGetBmp, phImage,
		[&](HNImageFormat f) { return NImageCreateFromStream(hStream, f, 0, nullptr, phImage); });
}

// Saving works the same way, but the lambda also receives an image info handle, which it forwards
// to the generic save call together with the format.
NResult BmpSaveToFileA(HNImage hImage, const NAChar *szFileName) noexcept
{
	return Save(NImageFormatGetBmp, hImage,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToFileA(hImage, szFileName, f, i, 0); });
}

NResult BmpSaveToFileW(HNImage hImage, const NWChar *szFileName) noexcept
{
	return Save(NImageFormatGetBmp, hImage,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToFileW(hImage, szFileName, f, i, 0); });
}

NResult BmpSaveToMemory(HNImage hImage, void **ppBuffer, NSizeType *pBufferSize) noexcept
{
	// The generic call gets the caller's ppBuffer and pBufferSize directly; nothing is copied or
	// adjusted here.
	return Save(NImageFormatGetBmp, hImage,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToMemory(hImage, f, i, 0, ppBuffer, pBufferSize); });
}

NResult BmpSaveToStream(HNImage hImage, HNStream hStream) noexcept
{
	return Save(NImageFormatGetBmp, hImage,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToStream(hImage, hStream, f, i, 0); });
}
