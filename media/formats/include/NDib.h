#ifndef N_DIB_H_INCLUDED
#define N_DIB_H_INCLUDED

/* Images from device-independent bitmaps: an information header (any BMP
   header version) with its masks and colour table, followed by the pixels
   in the same block (a packed DIB, pBits NULL and bitsSize 0) or given
   apart. */

#include <NImage.h>

N_BEGIN_C

N_API NResult NImageCreateFromDib(const void *pBitmapInfo, NSizeType bitmapInfoSize, const void *pBits,
	NSizeType bitsSize, NUInt32 flags, HNImage *phImage) N_NOEXCEPT;

N_END_C

#endif
