/*
 * Declares functions that load and save PNG images through files, memory blocks and streams, and
 * accessors for the compression level held in an info object. Apart from the type getters, they
 * report success or failure as an NResult.
 */
#ifndef N_PNG_FORMAT_H_INCLUDED
#define N_PNG_FORMAT_H_INCLUDED

/* The PNG image format: its info's options and the load and save shortcuts
   over the registered PNG format. */

#include <NImageIO.h>

N_BEGIN_C

N_API HNType PngInfoTypeOf(void) N_NOEXCEPT;
N_API HNType PngReaderTypeOf(void) N_NOEXCEPT;
N_API HNType PngWriterTypeOf(void) N_NOEXCEPT;

/* The zlib level of writing, 0..9 (6 by default). */
N_API NResult PngInfoGetCompressionLevel(HNImageInfo hInfo, NInt *pValue) N_NOEXCEPT;
/* In zlib, 0 stores without compressing and 9 tries hardest, at the cost of time. */
N_API NResult PngInfoSetCompressionLevel(HNImageInfo hInfo, NInt value) N_NOEXCEPT;

N_API NResult NImageCreateFromPngFileA(const NAChar *szFileName, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateFromPngFileW(const NWChar *szFileName, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateFromPngMemory(const void *pBuffer, NSizeType bufferSize, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateFromPngStream(HNStream hStream, HNImage *phImage) N_NOEXCEPT;
/* PNG is lossless, so the level changes the size and speed of a save but not the pixels read back. */
N_API NResult NImageSaveToPngFileA(HNImage hImage, NInt compressionLevel, const NAChar *szFileName) N_NOEXCEPT;
N_API NResult NImageSaveToPngFileW(HNImage hImage, NInt compressionLevel, const NWChar *szFileName) N_NOEXCEPT;
N_API NResult NImageSaveToPngMemory(HNImage hImage, NInt compressionLevel, void **ppBuffer,
	NSizeType *pBufferSize) N_NOEXCEPT;
N_API NResult NImageSaveToPngStream(HNImage hImage, NInt compressionLevel, HNStream hStream) N_NOEXCEPT;

N_END_C

#endif
