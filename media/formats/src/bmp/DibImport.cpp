// Device-independent bitmaps held in memory, through the BMP decoder.

#include <NDib.h>
#include <NErrors.h>

#include <new>

#include "MediaCheck.h"
#include "bmp/BmpCodec.h"
#include "bmp/BmpImage.h"

NResult NImageCreateFromDib(const void *pBitmapInfo, NSizeType bitmapInfoSize, const void *pBits,
	NSizeType bitsSize, NUInt32, HNImage *phImage) noexcept
{
	NErrorClear();
	N_CHECK_NULL(pBitmapInfo);
	if (!pBits && bitsSize) return NSetErrorArgNull("pBits");
	N_CHECK_NULL(phImage);
	*phImage = nullptr;
	try
	{
		const auto *info = static_cast<const uint8_t *>(pBitmapInfo);
		std::string error;
		NBmp::Header header;
		size_t pixelStart = 0;
		if (!NBmp::DecodeHeader(info, bitmapInfoSize, NBmp::Layout::Dib, header, pixelStart, error))
			return NSetErrorFileFormat(error.c_str());
		// Without bits of their own the pixels follow the colour table: a packed DIB.
		const auto *bits = pBits ? static_cast<const uint8_t *>(pBits) : info + pixelStart;
		const size_t size = pBits ? bitsSize : bitmapInfoSize - pixelStart;
		NBmp::Picture picture;
		if (!NBmp::DecodePixels(header, bits, size, picture, error)) return NSetErrorFileFormat(error.c_str());
		N_CHECK(NBmpPictureToImage(picture, phImage));
		return N_OK;
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
}
