#ifndef N_TIFF_H_INCLUDED
#define N_TIFF_H_INCLUDED

/* The TIFF image format, read only and multi-frame: every image file
   directory of a file is one image, read in file order.  Strips and tiles,
   uncompressed or compressed with PackBits, LZW or CCITT Group 3 and 4. */

#include <NImageIO.h>
#include <NPixelFormat.h>

/* Flags of a TIFF read: admit unknown photometric interpretations as images
   of undefined pixel type, and keep the tags the reader does not know in the
   info. */
#define TIFF_READ_UNKNOWN_PHOTOMETRIC 0x1
#define TIFF_READ_KEEP_UNKNOWN_TAGS 0x10000

N_BEGIN_C

N_API HNType TiffInfoTypeOf(void) N_NOEXCEPT;
N_API HNType TiffReaderTypeOf(void) N_NOEXCEPT;

/* The pixel format of the image an info describes; flags as for a read. */
N_API NResult TiffInfoGetPixelFormat(HNImageInfo hInfo, NUInt32 flags, NPixelFormat *pPixelFormat) N_NOEXCEPT;

/* The first image of a file, block or stream; on failure *phImage is NULL. */
N_API NResult TiffLoadFromFileA(const NAChar *szFileName, HNImage *phImage) N_NOEXCEPT;
N_API NResult TiffLoadFromFileW(const NWChar *szFileName, HNImage *phImage) N_NOEXCEPT;
N_API NResult TiffLoadFromMemory(const void *pBuffer, NSizeType bufferSize, HNImage *phImage) N_NOEXCEPT;
N_API NResult TiffLoadFromStream(HNStream hStream, HNImage *phImage) N_NOEXCEPT;

N_END_C

#endif
