#ifndef N_WSQ_H_INCLUDED
#define N_WSQ_H_INCLUDED

/* WSQ grey-scale fingerprint images: the format's info object and its
   load and save shortcuts.  WSQ images are always 8-bit grey; saving
   converts any image first.

   Flags of reads and writes through the WSQ format:
     0x10000  write: no table segments; read without an image: the stream
              holds tables only
     0x20000  write: no image data (a tables-only stream)
     0x40000  read: keep the subbands and quantised coefficients in the info */

#include <NImageIO.h>

N_BEGIN_C

#define WSQ_TABLES_ONLY ((NUInt32)0x10000)
#define WSQ_NO_IMAGE_DATA ((NUInt32)0x20000)
#define WSQ_KEEP_COEFFICIENTS ((NUInt32)0x40000)

typedef struct WsqSubband_
{
	NInt32 x;
	NInt32 y;
	NInt32 width;
	NInt32 height;
} WsqSubband;

N_API HNType WsqInfoTypeOf(void) N_NOEXCEPT;

N_API NResult WsqInfoGetBitRate(HNImageInfo hInfo, NFloat *pValue) N_NOEXCEPT;
/* 0 < value <= 8. */
N_API NResult WsqInfoSetBitRate(HNImageInfo hInfo, NFloat value) N_NOEXCEPT;
N_API NResult WsqInfoGetUseNistCom(HNImageInfo hInfo, NBool *pValue) N_NOEXCEPT;
N_API NResult WsqInfoSetUseNistCom(HNImageInfo hInfo, NBool value) N_NOEXCEPT;
/* The array getters return the element count; a NULL array only counts. */
N_API NInt WsqInfoGetSubbands(HNImageInfo hInfo, WsqSubband *arValues, NInt valuesLength) N_NOEXCEPT;
N_API NInt WsqInfoGetBinWidths(HNImageInfo hInfo, NDouble *arValues, NInt valuesLength) N_NOEXCEPT;
N_API NInt WsqInfoGetZeroBinWidths(HNImageInfo hInfo, NDouble *arValues, NInt valuesLength) N_NOEXCEPT;
/* 0 until a read with WSQ_KEEP_COEFFICIENTS. */
N_API NInt WsqInfoGetCoefficients(HNImageInfo hInfo, NInt16 *arValues, NInt valuesLength) N_NOEXCEPT;

/* Checks an info (its frame size) and an image for WSQ; either may be NULL. */
N_API NResult WsqInfoCheck(HNImageInfo hInfo, HNImage hImage) N_NOEXCEPT;

N_API NResult NImageCreateFromWsqFileA(const NAChar *szFileName, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateFromWsqFileW(const NWChar *szFileName, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateFromWsqMemory(const void *pBuffer, NSizeType bufferSize, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageCreateFromWsqStream(HNStream hStream, HNImage *phImage) N_NOEXCEPT;
N_API NResult NImageSaveToWsqFileA(HNImage hImage, NFloat bitRate, const NAChar *szFileName) N_NOEXCEPT;
N_API NResult NImageSaveToWsqFileW(HNImage hImage, NFloat bitRate, const NWChar *szFileName) N_NOEXCEPT;
N_API NResult NImageSaveToWsqMemory(HNImage hImage, NFloat bitRate, void **ppBuffer, NSizeType *pBufferSize) N_NOEXCEPT;
N_API NResult NImageSaveToWsqStream(HNImage hImage, NFloat bitRate, HNStream hStream) N_NOEXCEPT;

N_END_C

#endif
