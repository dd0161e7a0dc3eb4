#ifndef N_BMP_IMAGE_H_INCLUDED
#define N_BMP_IMAGE_H_INCLUDED

#include <NImage.h>

#include <vector>

#include "bmp/BmpCodec.h"

namespace NBmp
{
constexpr double metresPerInch = 0.0254;
}

// Indexed pixels become indexed RGB of the stored index size with the
// palette, the others RGB or RGB with alpha; resolutions in dots per inch.
// A bitmap of width or height 0 gives a 1 x 1 image of zeros.
NResult NBmpPictureToImage(const NBmp::Picture &picture, HNImage *phImage) noexcept;

// Fails with the format's error for an image that BMP cannot hold.
NResult NBmpCheckImage(HNImage hImage) noexcept;
// The image as a BMP file or packed DIB: indexed and grey images as 1-, 4-
// or 8-bit indices with their palette, images with alpha as 32-bit bit
// fields, the others as 24-bit RGB.
NResult NBmpEncodeImage(HNImage hImage, bool withFileHeader, std::vector<uint8_t> &out) noexcept;

#endif
