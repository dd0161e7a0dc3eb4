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
		NBmp::Picture picture;
		if (!pBits)
		{
			if (!NBmp::Decode(info, bitmapInfoSize, false, picture, error)) return NSetErrorFileFormat(error.c_str());
		}
		else
		{
			// The header with its masks and colour table, then the bits: one block for the decoder.
			size_t pixelStart = 0;
			if (!NBmp::DecodeHeader(info, bitmapInfoSize, false, picture.header, pixelStart, error))
				return NSetErrorFileFormat(error.c_str());
			std::vector<uint8_t> block(info, info + pixelStart);
			const auto *bits = static_cast<const uint8_t *>(pBits);
			block.insert(block.end(), bits, bits + bitsSize);
			if (!NBmp::Decode(block.data(), block.size(), false, picture, error))
				return NSetErrorFileFormat(error.c_str());
		}
		N_CHECK(NBmpPictureToImage(picture, phImage));
		return N_OK;
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
}
