// libFuzzer target: any bytes through the TIFF reader, every image of the
// file with both reader flags.  A second reader parses each directory first
// so that images whose pixels alone would pass the fuzzer's memory limit are
// skipped rather than reported: the reader's own budget admits them.

#include "tiff/TiffTypes.h"

#include <NCore.h>
#include <NErrors.h>
#include <NImage.h>
#include <NImageIO.h>
#include <NObject.h>

namespace
{

constexpr NUInt64 kMaxFuzzBytes = NUInt64{64} << 20;

bool SmallEnough(HNImageInfo hInfo)
{
	const NTiff::Ifd &ifd = NTiff::IfdOf(hInfo);
	const NUInt64 bitsPerPixel = static_cast<NUInt64>(ifd.samples[0].bits) * ifd.SampleCount();
	const NUInt64 blockWidth = ifd.layout == NTiff::layoutTiles ? ifd.tileWidth : ifd.width;
	const NUInt64 blockHeight = ifd.layout == NTiff::layoutTiles ? ifd.tileLength : ifd.length;
	return static_cast<NUInt64>(ifd.width) * ifd.length * bitsPerPixel / 8 <= kMaxFuzzBytes &&
		blockWidth * blockHeight * bitsPerPixel / 8 <= kMaxFuzzBytes;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t size)
{
	static const NResult started = NCoreInit();
	HNImageFormat hFormat = nullptr;
	if (N_FAILED(started) || N_FAILED(NImageFormatGetTiff(&hFormat))) return 0;
	const NUInt32 flags = size > 0 && (pData[size - 1] & 1) ? TIFF_READ_UNKNOWN_PHOTOMETRIC | TIFF_READ_KEEP_UNKNOWN_TAGS : 0;
	HNImageReader hParser = nullptr, hReader = nullptr;
	if (N_SUCCEEDED(NImageFormatCreateReaderFromMemory(hFormat, pData, size, flags, &hParser)) &&
		N_SUCCEEDED(NImageFormatCreateReaderFromMemory(hFormat, pData, size, flags, &hReader)))
	{
		for (int frame = 0; frame < 8; frame++)
		{
			HNImageInfo hInfo = nullptr;
			if (N_FAILED(NImageReaderReadInfo(hParser, flags, &hInfo)) || !hInfo) break;
			const bool small = SmallEnough(hInfo);
			NObjectFree(hInfo);
			if (!small) break;
			HNImage hImage = nullptr;
			if (N_FAILED(NImageReaderRead(hReader, flags, nullptr, &hImage)) || !hImage) break;
			NObjectFree(hImage);
		}
	}
	NObjectFree(hParser);
	NObjectFree(hReader);
	NErrorClear();
	return 0;
}
