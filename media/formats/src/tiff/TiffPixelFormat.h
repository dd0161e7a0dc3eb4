#ifndef TIFF_PIXEL_FORMAT_H_INCLUDED
#define TIFF_PIXEL_FORMAT_H_INCLUDED

#include "tiff/TiffTypes.h"

#include <NPixelFormat.h>

namespace NTiff
{

// The pixel format of the image an IFD describes; content the reader does
// not handle fails with -6 (as a CodecFailure).
NPixelFormat PixelFormatOf(const Ifd &ifd, NUInt32 flags);

}

#endif
