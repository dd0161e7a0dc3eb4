// The TIFF load shortcuts over the generic load calls.

#include <NTiff.h>

#include "FormatShortcuts.h"

using FormatShortcuts::Load;

// The format getter is handed to Load uncalled, and the lambda takes the resulting format as f.
// The lambda captures the parameters by reference, so it may run only while this call is active.
NResult TiffLoadFromFileA(const NAChar *szFileName, HNImage *phImage) noexcept
{
	return Load(NImageFormatGetTiff, phImage,
		[&](HNImageFormat f) { return NImageCreateFromFileA(szFileName, f, 0, nullptr, phImage); });
}

NResult TiffLoadFromFileW(const NWChar *szFileName, HNImage *phImage) noexcept
{
	return Load(NImageFormatGetTiff, phImage,
		[&](HNImageFormat f) { return NImageCreateFromFileW(szFileName, f, 0, nullptr, phImage); });
}

NResult TiffLoadFromMemory(const void *pBuffer, NSizeType bufferSize, HNImage *phImage) noexcept
{
	// The memory call takes one more null argument before phImage than the file and stream calls
	// do.
	return Load(NImageFormatGetTiff, phImage,
		[&](HNImageFormat f) { return NImageCreateFromMemory(pBuffer, bufferSize, f, 0, nullptr, nullptr, phImage); });
}

NResult TiffLoadFromStream(HNStream hStream, HNImage *phImage) noexcept
{
	return Load(NImageFormatGetTiff, phImage,
		[&](HNImageFormat f) { return NImageCreateFromStream(hStream, f, 0, nullptr, phImage); });
}
