#ifndef N_BMP_IMAGE_H_INCLUDED
#define N_BMP_IMAGE_H_INCLUDED

#include <NImage.h>

#include "bmp/BmpCodec.h"

namespace NBmp
{
constexpr double metresPerInch = 0.0254;
}

// Indexed pixels become 8-bit indexed RGB with the palette, the others RGB
// or RGB with alpha; resolutions in dots per inch.
NResult NBmpPictureToImage(const NBmp::Picture &picture, HNImage *phImage) noexcept;

#endif
