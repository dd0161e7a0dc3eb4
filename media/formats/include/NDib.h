#ifndef N_DIB_H_INCLUDED
#define N_DIB_H_INCLUDED

/* Images exchanged as Windows bitmaps.  Pixel formats, palettes, bit fields,
   resolutions and row orders are those of the BMP format. */

#include <NImage.h>

/* A bitmap of the platform's bitmap interface: HBITMAP of NPlatformGdi.h
   is this pointer.  Only the tag is named here, so that including this
   header brings none of that interface's Windows names. */
struct NGdiObject;

N_BEGIN_C

/* An information header (any BMP header version) with its masks and colour
   table, followed by the pixels in the same block (a packed DIB, pBits NULL
   and bitsSize 0) or given apart. */
N_API NResult NImageCreateFromDib(const void *pBitmapInfo, NSizeType bitmapInfoSize, const void *pBits,
	NSizeType bitsSize, NUInt32 flags, HNImage *phImage) N_NOEXCEPT;
/* A new DIB section holding the image, bottom row first; the caller deletes
   it with DeleteObject. */
N_API NResult NImageToHBitmap(HNImage hImage, struct NGdiObject **phBitmap) N_NOEXCEPT;
/* An image from a DIB section (with its colour table) or from a device
   bitmap without a palette.  The bitmap is not changed. */
N_API NResult NImageCreateFromHBitmap(struct NGdiObject *hBitmap, NUInt32 flags, HNImage *phImage) N_NOEXCEPT;

N_END_C

#endif
