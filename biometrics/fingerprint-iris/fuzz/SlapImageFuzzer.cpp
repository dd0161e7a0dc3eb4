// libFuzzer entry for images from a scanner: the first bytes choose the
// image size (small and odd sizes included), the position and the missing
// fingers; the rest are the pixels, repeated to fill the image.  The image
// goes through slap segmentation, the cut-out of every segment, and one
// frame of finger presence detection.

#include "FuzzCore.h"

#include <NFDetector.h>
#include <NFSegment.h>
#include <NMemory.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 6) return 0;
	const NUInt32 width = 1 + data[0] % 160 + (data[1] & 3) * 160;
	const NUInt32 height = 1 + data[2] % 160 + (data[3] & 3) * 160;
	const NFPosition position = static_cast<NFPosition>(data[4] % 16);
	const NFPosition missing = static_cast<NFPosition>(1 + data[5] % 10);
	std::vector<NByte> pixels(static_cast<std::size_t>(width) * height, 255);
	if (size > 6)
	{
		for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = data[6 + i % (size - 6)];
	}
	HNImage hImage = nullptr;
	if (NImageCreateFromDataEx(npfGrayscale, width, height, width, width, pixels.data(), pixels.size(), 0, &hImage) < 0)
		return 0;

	HNFSegment *arhSegments = nullptr;
	NInt count = 0;
	if (NFSegmentCreateFromImageEx(hImage, position, &missing, data[5] & 0x80 ? 1 : 0, &arhSegments, &count) >= 0 &&
		count > 0)
	{
		HNImage *arhImages = nullptr;
		if (NFSegmentGetImages(hImage, arhSegments, count, &arhImages) >= 0) NObjectFreeArray(arhImages, count);
		NObjectFreeArray(arhSegments, count);
	}

	HNFDetector hDetector = nullptr;
	if (NFDetectorCreate(&hDetector) >= 0 &&
		NFDetectorStart(hDetector, nfitLiveScanPlain, position, &missing, 1, -1) >= 0)
		NFDetectorNext(hDetector, hImage, nullptr, nullptr, nullptr, nullptr);
	NObjectFree(hDetector);
	NObjectFree(hImage);
	return 0;
}
