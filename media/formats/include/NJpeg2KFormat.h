#ifndef N_JPEG2K_FORMAT_H_INCLUDED
#define N_JPEG2K_FORMAT_H_INCLUDED

/* The JPEG 2000 image format (JP2 files): its info's write options and the
   load and save shortcuts over the registered JPEG 2000 format.

   Write profiles:
     0     one quality layer at the info's compression ratio (indexed images:
           one lossless layer), reversible 5-3 wavelet, LRCP order
     1000  8-bit grey, nine layers of fixed ratios, irreversible 9-7, RPCL
     2000  8- or 16-bit colours, ten layers of fixed ratios, irreversible 9-7,
           RLCP, resolution levels from the image size
     2001  as 2000 but one lossless layer and the reversible 5-3 wavelet */

#include <NImageIO.h>

N_BEGIN_C

N_API HNType Jpeg2KInfoTypeOf(void) N_NOEXCEPT;
N_API HNType Jpeg2KReaderTypeOf(void) N_NOEXCEPT;
N_API HNType Jpeg2KWriterTypeOf(void) N_NOEXCEPT;

/* 0 (the default), 1000, 2000 or 2001. */
N_API NResult Jpeg2KInfoGetProfile(HNImageInfo hInfo, NInt *pValue) N_NOEXCEPT;
N_API NResult Jpeg2KInfoSetProfile(HNImageInfo hInfo, NInt value) N_NOEXCEPT;
/* The compression ratio of profile 0 (10 by default; 0 is lossless);
   setting it selects profile 0. */
N_API NResult Jpeg2KInfoGetRatio(HNImageInfo hInfo, NFloat *pValue) N_NOEXCEPT;
N_API NResult Jpeg2KInfoSetRatio(HNImageInfo hInfo, NFloat value) N_NOEXCEPT;

N_API NResult NImageCreateFromJpeg2KFileA(const NAChar *szFileName, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateFromJpeg2KFileW(const NWChar *szFileName, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateFromJpeg2KMemory(const void *pBuffer, NSizeType bufferSize, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateFromJpeg2KStream(HNStream hStream, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageSaveToJpeg2KFileA(HNImage hImage, NFloat ratio, const NAChar *szFileName) N_NOEXCEPT;
N_API NResult NImageSaveToJpeg2KFileW(HNImage hImage, NFloat ratio, const NWChar *szFileName) N_NOEXCEPT;
N_API NResult NImageSaveToJpeg2KMemory(HNImage hImage, NFloat ratio, void **ppBuffer,
	NSizeType *pBufferSize) N_NOEXCEPT;
N_API NResult NImageSaveToJpeg2KStream(HNImage hImage, NFloat ratio, HNStream hStream) N_NOEXCEPT;
N_API NResult NImageSaveToJpeg2KProfileFileA(HNImage hImage, NInt profile, const NAChar *szFileName) N_NOEXCEPT;
N_API NResult NImageSaveToJpeg2KProfileFileW(HNImage hImage, NInt profile, const NWChar *szFileName) N_NOEXCEPT;
N_API NResult NImageSaveToJpeg2KProfileMemory(HNImage hImage, NInt profile, void **ppBuffer,
	NSizeType *pBufferSize) N_NOEXCEPT;
N_API NResult NImageSaveToJpeg2KProfileStream(HNImage hImage, NInt profile, HNStream hStream) N_NOEXCEPT;

N_END_C

#endif
