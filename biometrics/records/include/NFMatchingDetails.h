#ifndef NF_MATCHING_DETAILS_H_INCLUDED
#define NF_MATCHING_DETAILS_H_INCLUDED

/* Matching details: how a comparison came out beside its score.  The
   family's root NMatchingDetailsBase (biometric type, raw score, score; its
   type record adds clear, copy, read and write) and the abstract per-modality
   NXMatchingDetails (the index of the best gallery record); the finger and
   palm details NFMatchingDetails with one NFSubMatchingDetails for each
   sub-record slot; the face, voice and iris details. */

#include <NBinaryIO.h>
#include <NFRecord.h>

typedef HNObject HNMatchingDetailsBase;
typedef HNObject HNXMatchingDetails;
typedef HNObject HNFSubMatchingDetails;
typedef HNObject HNFMatchingDetails;
typedef HNObject HNLMatchingDetails;
typedef HNObject HNSMatchingDetails;
typedef HNObject HNEMatchingDetails;

/* One matched pair of minutiae: indexes in the probe and gallery sub-records. */
typedef struct NFMatchedPair_
{
	NInt32 ProbeIndex;
	NInt32 GalleryIndex;
} NFMatchedPair;

N_BEGIN_C

N_API HNType NMatchingDetailsBaseTypeOf(void) N_NOEXCEPT;
N_API HNType NXMatchingDetailsTypeOf(void) N_NOEXCEPT;
N_API NResult NMatchingDetailsBaseClear(HNMatchingDetailsBase hMatchingDetails) N_NOEXCEPT;
N_API NResult NMatchingDetailsBaseCopyFrom(HNMatchingDetailsBase hMatchingDetails,
	HNMatchingDetailsBase hSrcMatchingDetails) N_NOEXCEPT;
/* The stored block of the details, through the object's own operation;
   version tells which fields the block has. */
N_API NResult NMatchingDetailsBaseRead(HNMatchingDetailsBase hMatchingDetails, HNBinaryReader hReader, NUInt32 flags,
	NInt32 version) N_NOEXCEPT;
N_API NResult NMatchingDetailsBaseWrite(HNMatchingDetailsBase hMatchingDetails, HNBinaryWriter hWriter, NUInt32 flags,
	NInt32 version) N_NOEXCEPT;
N_API NResult NMatchingDetailsBaseGetBiometricType(HNMatchingDetailsBase hMatchingDetails,
	NBiometricType *pValue) N_NOEXCEPT;
N_API NResult NMatchingDetailsBaseGetScore(HNMatchingDetailsBase hMatchingDetails, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NXMatchingDetailsGetMatchedIndex(HNXMatchingDetails hMatchingDetails, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NXMatchingDetailsSetBiometricType(HNXMatchingDetails hMatchingDetails,
	NBiometricType biometricType) N_NOEXCEPT;

N_API HNType NFSubMatchingDetailsTypeOf(void) N_NOEXCEPT;
N_API HNType NFMatchingDetailsTypeOf(void) N_NOEXCEPT;
N_API HNType NLMatchingDetailsTypeOf(void) N_NOEXCEPT;
N_API HNType NSMatchingDetailsTypeOf(void) N_NOEXCEPT;
N_API HNType NEMatchingDetailsTypeOf(void) N_NOEXCEPT;

/* Finger (or palm) details whose six slots hold that many pairs (-1: a
   slot that will not be used). */
N_API NResult NFMatchingDetailsCreate(NBool isPalm, NInt mainCount, NInt count1, NInt count2, NInt count3, NInt count4,
	NInt count5, HNFMatchingDetails *phMatchingDetails) N_NOEXCEPT;
/* Initialises sub-details embedded in their owner's memory. */
N_API NResult NFSubMatchingDetailsInit(HNFSubMatchingDetails hSubMatchingDetails, HNFMatchingDetails hOwner,
	NInt minutiaCount) N_NOEXCEPT;
N_API NResult NFSubMatchingDetailsGetCenterX(HNFSubMatchingDetails hMatchingDetails, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NFSubMatchingDetailsGetCenterY(HNFSubMatchingDetails hMatchingDetails, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NFSubMatchingDetailsGetRotation(HNFSubMatchingDetails hMatchingDetails, NByte *pValue) N_NOEXCEPT;
N_API NResult NFSubMatchingDetailsGetTranslationX(HNFSubMatchingDetails hMatchingDetails, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NFSubMatchingDetailsGetTranslationY(HNFSubMatchingDetails hMatchingDetails, NInt32 *pValue) N_NOEXCEPT;
/* A NULL array measures; returns the pairs copied. */
N_API NResult NFSubMatchingDetailsGetMatchedPairs(HNFSubMatchingDetails hMatchingDetails, NFMatchedPair *arPairs,
	NInt length) N_NOEXCEPT;
/* The same for slot 0 of finger details. */
N_API NResult NFMatchingDetailsGetCenterX(HNFMatchingDetails hMatchingDetails, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NFMatchingDetailsGetCenterY(HNFMatchingDetails hMatchingDetails, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NFMatchingDetailsGetRotation(HNFMatchingDetails hMatchingDetails, NByte *pValue) N_NOEXCEPT;
N_API NResult NFMatchingDetailsGetTranslationX(HNFMatchingDetails hMatchingDetails, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NFMatchingDetailsGetTranslationY(HNFMatchingDetails hMatchingDetails, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NFMatchingDetailsGetMatchedPairs(HNFMatchingDetails hMatchingDetails, NFMatchedPair *arPairs,
	NInt length) N_NOEXCEPT;

N_API NResult NLMatchingDetailsCreate(HNLMatchingDetails *phMatchingDetails) N_NOEXCEPT;
N_API NResult NSMatchingDetailsCreate(HNSMatchingDetails *phMatchingDetails) N_NOEXCEPT;
/* Iris details: iris matching stores its raw score and score in them. */
N_API NResult NEMatchingDetailsCreate(HNEMatchingDetails *phMatchingDetails) N_NOEXCEPT;
/* A byte beside the score that clear resets and copy carries over. */
N_API NResult NEMatchingDetailsGetExtraValue(HNEMatchingDetails hMatchingDetails, NByte *pValue) N_NOEXCEPT;

/* Whether sub-records 1 to 5 are all absent. */
N_API NResult NFRecordHasNoSubRecords(HNFRecord hRecord, NBool *pValue) N_NOEXCEPT;

N_END_C

#endif
