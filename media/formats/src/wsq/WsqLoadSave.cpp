// The WSQ shortcuts over the generic load and save calls, with the bit rate.

#include <NWsq.h>

#include "FormatShortcuts.h"

using FormatShortcuts::Load;
using FormatShortcuts::Save;

// The lambda gets the WSQ format object from Load, so the file is read as WSQ instead of having
// its format detected.
NResult NImageCreateFromWsqFileA(const NAChar *szFileName, HNImage *phImage) noexcept
{
	return Load(NImageFormatGetWsq, phImage,
		[&](HNImageFormat f) { return NImageCreateFromFileA(szFileName, f, 0, nullptr, phImage); });
}

NResult NImageCreateFromWsqFileW(const NWChar *szFileName, HNImage *phImage) noexcept
{
	return Load(NImageFormatGetWsq, phImage,
		[&](HNImageFormat f) { return NImageCreateFromFileW(szFileName, f, 0, nullptr, phImage); });
}

NResult NImageCreateFromWsqMemory(const void *pBuffer, NSizeType bufferSize, HNImage *phImage) noexcept
{
	return Load(NImageFormatGetWsq, phImage,
		[&](HNImageFormat f) { return NImageCreateFromMemory(pBuffer, bufferSize, f, 0, nullptr, nullptr, phImage); });
}

// Reading starts at the current position. The WSQ reader then leaves hStream just past the bytes
// it decoded.
NResult NImageCreateFromWsqStream(HNStream hStream, HNImage *phImage) noexcept
{
	return Load(NImageFormatGetWsq, phImage,
		[&](HNImageFormat f) { return NImageCreateFromStream(hStream, f, 0, nullptr, phImage); });
}

// Save is handed WsqInfoSetBitRate together with the rate. That setter accepts rates above 0 and
// up to 8 and refuses the rest. The lambda then receives the info object along with the format.
NResult NImageSaveToWsqFileA(HNImage hImage, NFloat bitRate, const NAChar *szFileName) noexcept
{
	return Save(NImageFormatGetWsq, hImage, WsqInfoSetBitRate, bitRate,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToFileA(hImage, szFileName, f, i, 0); });
}

NResult NImageSaveToWsqFileW(HNImage hImage, NFloat bitRate, const NWChar *szFileName) noexcept
{
	return Save(NImageFormatGetWsq, hImage, WsqInfoSetBitRate, bitRate,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToFileW(hImage, szFileName, f, i, 0); });
}

// The buffer pointer and its size come straight from the generic call.
NResult NImageSaveToWsqMemory(HNImage hImage, NFloat bitRate, void **ppBuffer, NSizeType *pBufferSize) noexcept
{
	return Save(NImageFormatGetWsq, hImage, WsqInfoSetBitRate, bitRate,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToMemory(hImage, f, i, 0, ppBuffer, pBufferSize); });
}

// The WSQ writer encodes in memory first, so an encoding error leaves hStream without partial
// data.
NResult NImageSaveToWsqStream(HNImage hImage, NFloat bitRate, HNStream hStream) noexcept
{
	return Save(NImageFormatGetWsq, hImage, WsqInfoSetBitRate, bitRate,
		[&](HNImageFormat f, HNImageInfo i) { return NImageSaveToStream(hImage, hStream, f, i, 0); });
}
