// Decoded BMP pixels as an image of their own layout.

#include <NImage.h>
#include <NPixelFormat.h>

#include <algorithm>

#include "MediaCheck.h"
#include "bmp/BmpImage.h"

NResult NBmpPictureToImage(const NBmp::Picture &picture, HNImage *phImage) noexcept
{
	const NBmp::Header &header = picture.header;
	const NPixelFormat pixelFormat = picture.channels == 1 ? npfRgbIndexed8 : picture.channels == 4 ? npfRgbA : npfRgb;
	HNImage hImage = nullptr;
	N_CHECK(NImageCreateWithResolution(pixelFormat, header.width, header.height, 0,
		static_cast<NFloat>(header.xPixelsPerMetre * NBmp::metresPerInch),
		static_cast<NFloat>(header.yPixelsPerMetre * NBmp::metresPerInch), &hImage));
	const auto fail = [hImage](NResult result) {
		NObjectFree(hImage);
		return NPassError(result);
	};
	NResult result = N_OK;
	if (picture.channels == 1)
	{
		result = NImageSetPalette(hImage, header.palette.data(), header.palette.size(),
			static_cast<NInt>(header.palette.size() / 3));
		if (N_FAILED(result)) return fail(result);
	}
	NSizeType stride = 0;
	void *pPixels = nullptr;
	if (N_FAILED(result = NImageGetStride(hImage, &stride)) || N_FAILED(result = NImageGetPixels(hImage, &pPixels)))
		return fail(result);
	const size_t rowBytes = static_cast<size_t>(header.width) * picture.channels;
	for (uint32_t y = 0; y < header.height; ++y)
		std::copy_n(picture.pixels.data() + y * rowBytes, rowBytes, static_cast<uint8_t *>(pPixels) + y * stride);
	*phImage = hImage;
	return N_OK;
}
