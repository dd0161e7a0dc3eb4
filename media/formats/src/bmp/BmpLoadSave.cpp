// The BMP shortcuts over the generic load and save calls.

#include <NBmp.h>
#include <NImageIO.h>
#include <NImageLoadSave.h>

#include "MediaCheck.h"

namespace
{

template <typename F>
NResult Load(HNImage *phImage, F &&load) noexcept
{
	N_CHECK_NULL(phImage);
	*phImage = nullptr;
	HNImageFormat hFormat = nullptr;
	N_CHECK(NImageFormatGetBmp(&hFormat));
	N_CHECK(load(hFormat));
	return N_OK;
}

// The write info is made once here so that a file save does not derive it
// from the file name.
template <typename F>
NResult Save(HNImage hImage, F &&save) noexcept
{
	HNImageFormat hFormat = nullptr;
	N_CHECK(NImageFormatGetBmp(&hFormat));
	HNImageInfo hInfo = nullptr;
	N_CHECK(NImageFormatCreateWriteInfo(hFormat, hImage, 0, &hInfo));
	const NResult result = save(hFormat, hInfo);
	NObjectFree(hInfo);
	N_CHECK(result);
	return N_OK;
}

} // namespace

NResult BmpLoadFromFileA(const NAChar *szFileName, HNImage *phImage) noexcept
{
	return Load(phImage, [&](HNImageFormat f) { return NImageCreateFromFileA(szFileName, f, 0, nullptr, phImage); });
}

NResult BmpLoadFromFileW(const NWChar *szFileName, HNImage *phImage) noexcept
{
	return Load(phImage, [&](HNImageFormat f) { return NImageCreateFromFileW(szFileName, f, 0, nullptr, phImage); });
}

NResult BmpLoadFromMemory(const void *pBuffer, NSizeType bufferSize, HNImage *phImage) noexcept
{
	return Load(phImage, [&](HNImageFormat f) {
		return NImageCreateFromMemory(pBuffer, bufferSize, f, 0, nullptr, nullptr, phImage);
	});
}

NResult BmpLoadFromStream(HNStream hStream, HNImage *phImage) noexcept
{
	return Load(phImage, [&](HNImageFormat f) { return NImageCreateFromStream(hStream, f, 0, nullptr, phImage); });
}

NResult BmpSaveToFileA(HNImage hImage, const NAChar *szFileName) noexcept
{
	return Save(hImage, [&](HNImageFormat f, HNImageInfo i) { return NImageSaveToFileA(hImage, szFileName, f, i, 0); });
}

NResult BmpSaveToFileW(HNImage hImage, const NWChar *szFileName) noexcept
{
	return Save(hImage, [&](HNImageFormat f, HNImageInfo i) { return NImageSaveToFileW(hImage, szFileName, f, i, 0); });
}

NResult BmpSaveToMemory(HNImage hImage, void **ppBuffer, NSizeType *pBufferSize) noexcept
{
	return Save(hImage, [&](HNImageFormat f, HNImageInfo i) {
		return NImageSaveToMemory(hImage, f, i, 0, ppBuffer, pBufferSize);
	});
}

NResult BmpSaveToStream(HNImage hImage, HNStream hStream) noexcept
{
	return Save(hImage, [&](HNImageFormat f, HNImageInfo i) { return NImageSaveToStream(hImage, hStream, f, i, 0); });
}
