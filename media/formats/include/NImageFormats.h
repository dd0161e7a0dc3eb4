#ifndef N_IMAGE_FORMATS_H_INCLUDED
#define N_IMAGE_FORMATS_H_INCLUDED

/* The creators of the seven built-in image file formats; the media module's
   registry calls them once, in this order. */

#include <NImageFormat.h>

N_BEGIN_C

N_API NResult NImageFormatCreateTiff(HNImageFormat *phImageFormat) N_NOEXCEPT;
N_API NResult NImageFormatCreateJpeg(HNImageFormat *phImageFormat) N_NOEXCEPT;
N_API NResult NImageFormatCreatePng(HNImageFormat *phImageFormat) N_NOEXCEPT;
N_API NResult NImageFormatCreateWsq(HNImageFormat *phImageFormat) N_NOEXCEPT;
N_API NResult NImageFormatCreateJpeg2K(HNImageFormat *phImageFormat) N_NOEXCEPT;
N_API NResult NImageFormatCreateBmp(HNImageFormat *phImageFormat) N_NOEXCEPT;
N_API NResult NImageFormatCreateIHead(HNImageFormat *phImageFormat) N_NOEXCEPT;

N_END_C

#endif
