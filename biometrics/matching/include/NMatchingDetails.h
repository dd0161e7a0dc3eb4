#ifndef N_MATCHING_DETAILS_H_INCLUDED
#define N_MATCHING_DETAILS_H_INCLUDED

/* The details of a whole template comparison: the fused score, and for each
   modality its score and one per-modality details object for every probe
   record (fingers, faces, irises, palms, voices).  The object owns its
   elements.  Its stored form keeps every part except the voices and the raw
   score; face scores are kept as similarities, so they read back rounded. */

#include <NFMatchingDetails.h>

typedef HNObject HNMatchingDetails;

N_BEGIN_C

N_API HNType NMatchingDetailsTypeOf(void) N_NOEXCEPT;
N_API NResult NMatchingDetailsCreate(HNMatchingDetails *phMatchingDetails) N_NOEXCEPT;

N_API NResult NMatchingDetailsGetFingerScore(HNMatchingDetails hMatchingDetails, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NMatchingDetailsGetFingerCount(HNMatchingDetails hMatchingDetails, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NMatchingDetailsGetFaceScore(HNMatchingDetails hMatchingDetails, NInt32 *pValue) N_NOEXCEPT;
/* The probe face last recorded; -1 after a clear. */
N_API NResult NMatchingDetailsGetFaceIndex(HNMatchingDetails hMatchingDetails, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NMatchingDetailsGetFaceCount(HNMatchingDetails hMatchingDetails, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NMatchingDetailsGetIrisScore(HNMatchingDetails hMatchingDetails, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NMatchingDetailsGetIrisCount(HNMatchingDetails hMatchingDetails, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NMatchingDetailsGetPalmScore(HNMatchingDetails hMatchingDetails, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NMatchingDetailsGetPalmCount(HNMatchingDetails hMatchingDetails, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NMatchingDetailsGetVoiceScore(HNMatchingDetails hMatchingDetails, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NMatchingDetailsGetVoiceCount(HNMatchingDetails hMatchingDetails, NInt32 *pValue) N_NOEXCEPT;

/* Elements stay owned by the object. */
N_API NResult NMatchingDetailsGetFinger(HNMatchingDetails hMatchingDetails, NInt index,
	HNFMatchingDetails *pValue) N_NOEXCEPT;
N_API NResult NMatchingDetailsGetFace(HNMatchingDetails hMatchingDetails, NInt index,
	HNLMatchingDetails *pValue) N_NOEXCEPT;
N_API NResult NMatchingDetailsGetIris(HNMatchingDetails hMatchingDetails, NInt index,
	HNEMatchingDetails *pValue) N_NOEXCEPT;
N_API NResult NMatchingDetailsGetPalm(HNMatchingDetails hMatchingDetails, NInt index,
	HNFMatchingDetails *pValue) N_NOEXCEPT;
N_API NResult NMatchingDetailsGetVoice(HNMatchingDetails hMatchingDetails, NInt index,
	HNSMatchingDetails *pValue) N_NOEXCEPT;

/* Any matching-details object writes its own stored form. */
N_API NResult NMatchingDetailsSaveToStream(HNMatchingDetailsBase hMatchingDetails, HNStream hStream,
	NUInt32 flags) N_NOEXCEPT;
/* The buffer is the caller's, freed with NFree. */
N_API NResult NMatchingDetailsSaveToMemory(HNMatchingDetailsBase hMatchingDetails, NUInt32 flags, void **ppBuffer,
	NSizeType *pBufferSize) N_NOEXCEPT;
N_API NResult NMatchingDetailsLoadFromStream(HNStream hStream, NUInt32 flags,
	HNMatchingDetails *phMatchingDetails) N_NOEXCEPT;
/* *pSize (when given) gets the bytes the stored form took. */
N_API NResult NMatchingDetailsLoadFromMemory(const void *pBuffer, NSizeType bufferSize, NUInt32 flags,
	NSizeType *pSize, HNMatchingDetails *phMatchingDetails) N_NOEXCEPT;

N_END_C

#endif
