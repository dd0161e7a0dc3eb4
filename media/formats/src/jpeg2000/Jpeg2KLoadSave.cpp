/*
 * One-call loading and saving of JPEG 2000 images for files (narrow and wide names), memory and
 * streams. Each function hands the shared Load or Save helper the format getter and a lambda that
 * makes the matching general image call with the format it is given. The save functions also pass
 * an info setter with its value, so the lambda gets an info to write with. They come in two
 * families, one setting the compression ratio and one the profile, and differ otherwise only in
 * where the bytes go.
 */
#include <NJpeg2KFormat.h>

#include "FormatShortcuts.h"

using FormatShortcuts::Load;
using FormatShortcuts::Save;

// The lambda only picks the source; the four load functions are otherwise the same, so a change to
// one belongs in all of them.
NResult NImageCreateFromJpeg2KFileA(const NAChar *szFileName, HNImage *phImage) noexcept
{
	return Load(NImageFormatGetJpeg2K, phImage,
		[&](HNImageFormat f) { return NImageCreateFromFileA(szFileName, f, 0, nullptr, phImage); });
}

NResult NImageCreateFromJpeg2KFileW(const NWChar *szFileName, HNImage *phImage) noexcept
{
	return Load(NImageFormatGetJpeg2K, phImage,
		[&](HNImageFormat f) { return NImageCreateFromFileW(szFileName, f, 0, nullptr, phImage); });
}

NResult NImageCreateFromJpeg2KMemory(const void *pBuffer, NSizeType bufferSize, HNImage *phImage) noexcept
{
	return Load(NImageFormatGetJpeg2K, phImage,
		[&](HNImageFormat f) { return NImageCreateFromMemory(pBuffer, bufferSize, f, 0, nullptr, nullptr, phImage); });
}

NResult NImageCreateFromJpeg2KStream(HNStream hStream, HNImage *phImage) noexcept
{
	return Load(NImageFormatGetJpeg2K, phImage,
		[&](HNImageFormat f) { return NImageCreateFromStream(hStream, f, 0, nullptr, phImage); });
}

// Goes through Jpeg2KInfoSetRatio, which also resets the profile to 0, so the image is written
// without a profile.
NResult NImageSaveToJpeg2KFileA(HNImage hImage, NFloat ratio, const NAChar *szFileName) noexcept
{
	return Save(NImageFormatGetJpeg2K, hImage, Jpeg2KInfoSetRatio, ratio,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToFileA(hImage, szFileName, f, i, 0); });
}

NResult NImageSaveToJpeg2KFileW(HNImage hImage, NFloat ratio, const NWChar *szFileName) noexcept
{
	return Save(NImageFormatGetJpeg2K, hImage, Jpeg2KInfoSetRatio, ratio,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToFileW(hImage, szFileName, f, i, 0); });
}

NResult NImageSaveToJpeg2KMemory(HNImage hImage, NFloat ratio, void **ppBuffer, NSizeType *pBufferSize) noexcept
{
	return Save(NImageFormatGetJpeg2K, hImage, Jpeg2KInfoSetRatio, ratio,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToMemory(hImage, f, i, 0, ppBuffer, pBufferSize); });
}

NResult NImageSaveToJpeg2KStream(HNImage hImage, NFloat ratio, HNStream hStream) noexcept
{
	return Save(NImageFormatGetJpeg2K, hImage, Jpeg2KInfoSetRatio, ratio,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToStream(hImage, hStream, f, i, 0); });
}

// Goes through Jpeg2KInfoSetProfile, which accepts 0, 1000, 2000 and 2001 and fails on other
// values. The ratio in the info is not touched by it.
NResult NImageSaveToJpeg2KProfileFileA(HNImage hImage, NInt profile, const NAChar *szFileName) noexcept
{
	return Save(NImageFormatGetJpeg2K, hImage, Jpeg2KInfoSetProfile, profile,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToFileA(hImage, szFileName, f, i, 0); });
}

NResult NImageSaveToJpeg2KProfileFileW(HNImage hImage, NInt profile, const NWChar *szFileName) noexcept
{
	return Save(NImageFormatGetJpeg2K, hImage, Jpeg2KInfoSetProfile, profile,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToFileW(hImage, szFileName, f, i, 0); });
}

NResult NImageSaveToJpeg2KProfileMemory(HNImage hImage, NInt profile, void **ppBuffer, NSizeType *pBufferSize) noexcept
{
	return Save(NImageFormatGetJpeg2K, hImage, Jpeg2KInfoSetProfile, profile,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToMemory(hImage, f, i, 0, ppBuffer, pBufferSize); });
}

NResult NImageSaveToJpeg2KProfileStream(HNImage hImage, NInt profile, HNStream hStream) noexcept
{
	return Save(NImageFormatGetJpeg2K, hImage, Jpeg2KInfoSetProfile, profile,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToStream(hImage, hStream, f, i, 0); });
}
