/*
 * Declares functions that read and write JPEG images through files, memory blocks and streams, and
 * accessors for the options held in an info object. Apart from the type getters, they return an
 * NResult and hand results back through pointer arguments. The shortcuts take the quality
 * directly, so a caller needs an info only when working with the options themselves.
 */
#ifndef N_JPEG_FORMAT_H_INCLUDED
#define N_JPEG_FORMAT_H_INCLUDED

/* The JPEG image format (lossy, and lossless for ".jpl" files): its info's
   options and the load and save shortcuts over the registered JPEG format. */

#include <NImageIO.h>

N_BEGIN_C

N_API HNType JpegInfoTypeOf(void) N_NOEXCEPT;
N_API HNType JpegReaderTypeOf(void) N_NOEXCEPT;
N_API HNType JpegWriterTypeOf(void) N_NOEXCEPT;

/* Lossy quality 1..100 (75 by default). */
N_API NResult JpegInfoGetQuality(HNImageInfo hInfo, NInt *pValue) N_NOEXCEPT;
N_API NResult JpegInfoSetQuality(HNImageInfo hInfo, NInt value) N_NOEXCEPT;
/* A separate option from the quality, which describes lossy coding. */
N_API NResult JpegInfoGetIsLossless(HNImageInfo hInfo, NBool *pValue) N_NOEXCEPT;
N_API NResult JpegInfoSetIsLossless(HNImageInfo hInfo, NBool value) N_NOEXCEPT;

/* The A and W forms differ only in the character type of the file name. */
N_API NResult NImageCreateFromJpegFileA(const NAChar *szFileName, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateFromJpegFileW(const NWChar *szFileName, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateFromJpegMemory(const void *pBuffer, NSizeType bufferSize, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateFromJpegStream(HNStream hStream, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageSaveToJpegFileA(HNImage hImage, NInt quality, const NAChar *szFileName) N_NOEXCEPT;
N_API NResult NImageSaveToJpegFileW(HNImage hImage, NInt quality, const NWChar *szFileName) N_NOEXCEPT;
/* Returns the encoded block and its size through the last two arguments. */
N_API NResult NImageSaveToJpegMemory(HNImage hImage, NInt quality, void **ppBuffer, NSizeType *pBufferSize) N_NOEXCEPT;
N_API NResult NImageSaveToJpegStream(HNImage hImage, NInt quality, HNStream hStream) N_NOEXCEPT;
/* The lossless saves take no quality, as there is no loss to control. */
N_API NResult NImageSaveToLosslessJpegFileA(HNImage hImage, const NAChar *szFileName) N_NOEXCEPT;
N_API NResult NImageSaveToLosslessJpegFileW(HNImage hImage, const NWChar *szFileName) N_NOEXCEPT;
N_API NResult NImageSaveToLosslessJpegMemory(HNImage hImage, void **ppBuffer, NSizeType *pBufferSize) N_NOEXCEPT;
N_API NResult NImageSaveToLosslessJpegStream(HNImage hImage, HNStream hStream) N_NOEXCEPT;

N_END_C

#endif
