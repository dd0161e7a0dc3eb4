// The IHead shortcuts over the generic load and save calls.

#include <NIHead.h>

#include "FormatShortcuts.h"

using FormatShortcuts::Load;
using FormatShortcuts::Save;

// The lambda captures the parameters by reference, so it is valid only while this call runs. The
// output pointer goes both to Load and into the lambda.
NResult NImageCreateFromIHeadFileA(const NAChar *szFileName, HNImage *phImage) noexcept
{
	return Load(NImageFormatGetIHead, phImage,
		[&](HNImageFormat f) { return NImageCreateFromFileA(szFileName, f, 0, nullptr, phImage); });
}

// The wide name is handed on as it is, with no conversion to the narrow form.
NResult NImageCreateFromIHeadFileW(const NWChar *szFileName, HNImage *phImage) noexcept
{
	return Load(NImageFormatGetIHead, phImage,
		[&](HNImageFormat f) { return NImageCreateFromFileW(szFileName, f, 0, nullptr, phImage); });
}

// Buffer and size are passed on unchecked here; the memory call takes one more null argument than
// the file and stream calls.
NResult NImageCreateFromIHeadMemory(const void *pBuffer, NSizeType bufferSize, HNImage *phImage) noexcept
{
	return Load(NImageFormatGetIHead, phImage,
		[&](HNImageFormat f) { return NImageCreateFromMemory(pBuffer, bufferSize, f, 0, nullptr, nullptr, phImage); });
}

NResult NImageCreateFromIHeadStream(HNStream hStream, HNImage *phImage) noexcept
{
	return Load(NImageFormatGetIHead, phImage,
		[&](HNImageFormat f) { return NImageCreateFromStream(hStream, f, 0, nullptr, phImage); });
}

// Unlike loading, saving hands the lambda an image info as well as the format, and both go into
// the generic call.
NResult NImageSaveToIHeadFileA(HNImage hImage, const NAChar *szFileName) noexcept
{
	return Save(NImageFormatGetIHead, hImage,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToFileA(hImage, szFileName, f, i, 0); });
}

NResult NImageSaveToIHeadFileW(HNImage hImage, const NWChar *szFileName) noexcept
{
	return Save(NImageFormatGetIHead, hImage,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToFileW(hImage, szFileName, f, i, 0); });
}

// ppBuffer and pBufferSize are outputs of the generic call, reached through the lambda's captures.
NResult NImageSaveToIHeadMemory(HNImage hImage, void **ppBuffer, NSizeType *pBufferSize) noexcept
{
	return Save(NImageFormatGetIHead, hImage,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToMemory(hImage, f, i, 0, ppBuffer, pBufferSize); });
}

NResult NImageSaveToIHeadStream(HNImage hImage, HNStream hStream) noexcept
{
	return Save(NImageFormatGetIHead, hImage,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToStream(hImage, hStream, f, i, 0); });
}
