#ifndef NF_RECORD_H_INCLUDED
#define NF_RECORD_H_INCLUDED

/* The feature record of one fingerprint or palmprint: image geometry,
   position and impression, and six minutia sets (NFSubRecord), index 0 the
   main one.  A record is a palm record exactly when its impression type is
   of palm kind. */

#include <NBiometricTypes.h>
#include <NFSubRecord.h>

typedef HNObject HNFRecord;

#define NFR_MAX_FINGER_MINUTIA_COUNT 255
#define NFR_MAX_PALM_MINUTIA_COUNT 65535
#define NFR_SUB_RECORD_COUNT 6
#define NFR_MAX_FINGER_CORE_COUNT 15
#define NFR_MAX_FINGER_DELTA_COUNT 15
#define NFR_MAX_FINGER_DOUBLE_CORE_COUNT 15
#define NFR_MAX_PALM_CORE_COUNT 255
#define NFR_MAX_PALM_DELTA_COUNT 255
#define NFR_MAX_PALM_DOUBLE_CORE_COUNT 255
#define NFR_MAX_BLOCK_ORIENTATIONS_SIZE 128

/* Singular points; directions are 0 to 255 in 256ths of a full turn, -1
   when not known. */
typedef struct NFCore_
{
	NUInt16 X;
	NUInt16 Y;
	NInt32 Direction;
} NFCore;

typedef struct NFDelta_
{
	NUInt16 X;
	NUInt16 Y;
	NInt32 Direction1;
	NInt32 Direction2;
	NInt32 Direction3;
} NFDelta;

typedef struct NFDoubleCore_
{
	NUInt16 X;
	NUInt16 Y;
} NFDoubleCore;

/* Record flags: one word for creation, reading and saving. */
#define NFR_SKIP_RIDGE_COUNTS 0x00010000
#define NFR_SKIP_SINGULAR_POINTS 0x00020000
#define NFR_SKIP_BLOCKED_ORIENTS 0x00040000
#define NFR_SAVE_BLOCKED_ORIENTS 0x00040000
#define NFR_ALLOW_OUT_OF_BOUNDS_FEATURES 0x00080000
#define NFR_SKIP_QUALITIES 0x00100000
#define NFR_SKIP_CURVATURES 0x00200000
#define NFR_SKIP_GS 0x00400000
#define NFR_MAIN_SUB_RECORD_ONLY 0x01000000
#define NFR_MATCHING_FORM 0x04000000
#define NFR_DEFER_PARSING 0x08000000

N_BEGIN_C

N_API HNType NFRecordTypeOf(void) N_NOEXCEPT;
/* Keeps only NFR_ALLOW_OUT_OF_BOUNDS_FEATURES and NFR_MATCHING_FORM of
   flags, for the record and its sub-records; none of the four numbers may
   be 0. */
N_API NResult NFRecordCreateEx(NBool isPalm, NUInt16 width, NUInt16 height, NUInt16 horzResolution,
	NUInt16 vertResolution, NUInt32 flags, HNFRecord *phRecord) N_NOEXCEPT;
N_API NResult NFRecordCreate(NUInt16 width, NUInt16 height, NUInt16 horzResolution, NUInt16 vertResolution,
	NUInt32 flags, HNFRecord *phRecord) N_NOEXCEPT;

N_API NResult NFRecordGetWidth(HNFRecord hRecord, NUInt16 *pValue) N_NOEXCEPT;
N_API NResult NFRecordGetHeight(HNFRecord hRecord, NUInt16 *pValue) N_NOEXCEPT;
N_API NResult NFRecordGetHorzResolution(HNFRecord hRecord, NUInt16 *pValue) N_NOEXCEPT;
N_API NResult NFRecordGetVertResolution(HNFRecord hRecord, NUInt16 *pValue) N_NOEXCEPT;
/* Position and impression type keep the record's kind and stay compatible
   with each other. */
N_API NResult NFRecordGetPosition(HNFRecord hRecord, NFPosition *pValue) N_NOEXCEPT;
N_API NResult NFRecordSetPosition(HNFRecord hRecord, NFPosition value) N_NOEXCEPT;
N_API NResult NFRecordGetImpressionType(HNFRecord hRecord, NFImpressionType *pValue) N_NOEXCEPT;
N_API NResult NFRecordSetImpressionType(HNFRecord hRecord, NFImpressionType value) N_NOEXCEPT;
/* 0 to 12 or 15 for fingers, 0 for palms. */
N_API NResult NFRecordGetPatternClass(HNFRecord hRecord, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NFRecordSetPatternClass(HNFRecord hRecord, NInt32 value) N_NOEXCEPT;
N_API NResult NFRecordGetQuality(HNFRecord hRecord, NByte *pValue) N_NOEXCEPT;
N_API NResult NFRecordSetQuality(HNFRecord hRecord, NByte value) N_NOEXCEPT;
N_API NResult NFRecordGetG(HNFRecord hRecord, NByte *pValue) N_NOEXCEPT;
N_API NResult NFRecordSetG(HNFRecord hRecord, NByte value) N_NOEXCEPT;
/* A product type whose high byte no longer allows the optional sub-records
   in use clears them. */
N_API NResult NFRecordGetCbeffProductType(HNFRecord hRecord, NUInt16 *pValue) N_NOEXCEPT;
N_API NResult NFRecordSetCbeffProductType(HNFRecord hRecord, NUInt16 value) N_NOEXCEPT;
/* Converts the neighbour lists of all six sub-records (in matching form at
   their next update). */
N_API NResult NFRecordGetRidgeCountsType(HNFRecord hRecord, NFRidgeCountsType *pValue) N_NOEXCEPT;
N_API NResult NFRecordSetRidgeCountsType(HNFRecord hRecord, NFRidgeCountsType value) N_NOEXCEPT;
/* Clearing a bit resets that value in every minutia. */
N_API NResult NFRecordGetMinutiaFormat(HNFRecord hRecord, NFMinutiaFormat *pValue) N_NOEXCEPT;
N_API NResult NFRecordSetMinutiaFormat(HNFRecord hRecord, NFMinutiaFormat value) N_NOEXCEPT;

/* The block-orientation grid, row by row: 0 to 119 an orientation in 120
   steps to a half turn, 255 no orientation.  0 by 0 means none. */
N_API NResult NFRecordGetBoWidth(HNFRecord hRecord, NInt *pValue) N_NOEXCEPT;
N_API NResult NFRecordGetBoHeight(HNFRecord hRecord, NInt *pValue) N_NOEXCEPT;
/* The cells are not initialised. */
N_API NResult NFRecordSetBlockOrientationsSize(HNFRecord hRecord, NInt boWidth, NInt boHeight) N_NOEXCEPT;
N_API NResult NFRecordSetBlockOrientations(HNFRecord hRecord, NInt boWidth, NInt boHeight, const NByte *pValue) N_NOEXCEPT;
/* Valid until the grid is resized or the record freed. */
N_API NResult NFRecordGetBlockOrientations(HNFRecord hRecord, NByte **ppValue) N_NOEXCEPT;
N_API NResult NFRecordSetBlockOrientationsData(HNFRecord hRecord, const NByte *pValue) N_NOEXCEPT;

/* The minutiae of the main sub-record, as the NFSubRecord operations of the
   same names. */
N_API NResult NFRecordGetMinutiaCount(HNFRecord hRecord, NInt *pValue) N_NOEXCEPT;
N_API NResult NFRecordGetMinutia(HNFRecord hRecord, NInt index, NFMinutia *pValue) N_NOEXCEPT;
N_API NResult NFRecordSetMinutia(HNFRecord hRecord, NInt index, const NFMinutia *pValue) N_NOEXCEPT;
N_API NResult NFRecordGetMinutiae(HNFRecord hRecord, NFMinutia *arValues, NInt valuesLength) N_NOEXCEPT;
N_API NResult NFRecordGetMinutiaCapacity(HNFRecord hRecord, NInt *pValue) N_NOEXCEPT;
N_API NResult NFRecordSetMinutiaCapacity(HNFRecord hRecord, NInt value) N_NOEXCEPT;
N_API NResult NFRecordAddMinutia(HNFRecord hRecord, const NFMinutia *pValue) N_NOEXCEPT;
N_API NResult NFRecordInsertMinutia(HNFRecord hRecord, NInt index, const NFMinutia *pValue) N_NOEXCEPT;
N_API NResult NFRecordRemoveMinutia(HNFRecord hRecord, NInt index) N_NOEXCEPT;
N_API NResult NFRecordClearMinutiae(HNFRecord hRecord) N_NOEXCEPT;
N_API NResult NFRecordGetMinutiaNeighborCount(HNFRecord hRecord, NInt minutiaIndex, NInt *pValue) N_NOEXCEPT;
N_API NResult NFRecordGetMinutiaNeighbor(HNFRecord hRecord, NInt minutiaIndex, NInt neighborIndex,
	NFMinutiaNeighbor *pValue) N_NOEXCEPT;
N_API NResult NFRecordSetMinutiaNeighbor(HNFRecord hRecord, NInt minutiaIndex, NInt neighborIndex,
	const NFMinutiaNeighbor *pValue) N_NOEXCEPT;
N_API NResult NFRecordGetMinutiaNeighbors(HNFRecord hRecord, NInt minutiaIndex, NFMinutiaNeighbor *arValues,
	NInt valuesLength) N_NOEXCEPT;

/* Singular points: coordinates within the limits of the record's kind,
   directions -1 to 255; at most 15 of each in a finger record, 255 in a palm
   record.  The array getters return the count; a NULL array measures. */
#define N_FRECORD_POINT_API(Name, Names, TValue) \
	N_API NResult NFRecordGet##Name##Count(HNFRecord hRecord, NInt *pValue) N_NOEXCEPT; \
	N_API NResult NFRecordGet##Name(HNFRecord hRecord, NInt index, TValue *pValue) N_NOEXCEPT; \
	N_API NResult NFRecordSet##Name(HNFRecord hRecord, NInt index, const TValue *pValue) N_NOEXCEPT; \
	N_API NResult NFRecordGet##Names(HNFRecord hRecord, TValue *arValues, NInt valuesLength) N_NOEXCEPT; \
	N_API NResult NFRecordGet##Name##Capacity(HNFRecord hRecord, NInt *pValue) N_NOEXCEPT; \
	N_API NResult NFRecordSet##Name##Capacity(HNFRecord hRecord, NInt value) N_NOEXCEPT; \
	N_API NResult NFRecordAdd##Name(HNFRecord hRecord, const TValue *pValue) N_NOEXCEPT; \
	N_API NResult NFRecordInsert##Name(HNFRecord hRecord, NInt index, const TValue *pValue) N_NOEXCEPT; \
	N_API NResult NFRecordRemove##Name(HNFRecord hRecord, NInt index) N_NOEXCEPT; \
	N_API NResult NFRecordClear##Names(HNFRecord hRecord) N_NOEXCEPT;
N_FRECORD_POINT_API(Core, Cores, NFCore)
N_FRECORD_POINT_API(Delta, Deltas, NFDelta)
N_FRECORD_POINT_API(DoubleCore, DoubleCores, NFDoubleCore)
#undef N_FRECORD_POINT_API

/* Whole-record operations, on the main and every optional sub-record in
   use; each brings the sub-records up to date first. */
N_API NResult NFRecordSortMinutiae(HNFRecord hRecord, NFMinutiaOrder order) N_NOEXCEPT;
N_API NResult NFRecordTruncateMinutiaeByQuality(HNFRecord hRecord, NByte qualityThreshold, NInt maxCount) N_NOEXCEPT;
N_API NResult NFRecordTruncateMinutiae(HNFRecord hRecord, NInt maxCount) N_NOEXCEPT;
N_API NResult NFRecordUpdate(HNFRecord hRecord) N_NOEXCEPT;
/* New records from the light pass minutiae (optional sub-records 4 and 5)
   of a large record of the full extractor. */
/* Stored records: versions 2 (finger only, written as 2.4) and 3 (written
   as 3.0).  Saving with a NULL buffer measures; bits 28 to 31 of the save
   flags choose the version, 0 by kind.  With NFR_DEFER_PARSING the
   sub-records keep pointers into the buffer until their first use: it must
   stay unchanged and alive until then, or until the record is read into
   again or freed.  Reading again needs a record in matching form. */
N_API NResult NFRecordSaveToMemory(HNFRecord hRecord, void *pBuffer, NSizeType bufferSize, NUInt32 flags,
	NSizeType *pSize) N_NOEXCEPT;
N_API NResult NFRecordGetSize(HNFRecord hRecord, NUInt32 flags, NSizeType *pSize) N_NOEXCEPT;
N_API NResult NFRecordCreateFromMemory(const void *pBuffer, NSizeType bufferSize, NUInt32 flags, NSizeType *pSize,
	HNFRecord *phRecord) N_NOEXCEPT;
N_API NResult NFRecordReadFromMemory(HNFRecord hRecord, const void *pBuffer, NSizeType bufferSize, NUInt32 flags,
	NSizeType *pSize) N_NOEXCEPT;

/* Checks the signature and the least length of the stored version and gives
   the version (either out may be NULL); a buffer without the signature is
   version 1. */
N_API NResult NFRecordCheck(const void *pBuffer, NSizeType bufferSize, NByte *pMajorVersion,
	NByte *pMinorVersion) N_NOEXCEPT;
/* Whether the buffer holds a readable record. */
N_API NResult NFRecordValidateMemory(const void *pBuffer, NSizeType bufferSize) N_NOEXCEPT;

/* One header field of a stored record, read without making a record;
   version 1 buffers give the values a version 1 read starts from. */
N_API NResult NFRecordGetWidthMem(const void *pBuffer, NSizeType bufferSize, NUInt16 *pValue) N_NOEXCEPT;
N_API NResult NFRecordGetHeightMem(const void *pBuffer, NSizeType bufferSize, NUInt16 *pValue) N_NOEXCEPT;
N_API NResult NFRecordGetHorzResolutionMem(const void *pBuffer, NSizeType bufferSize, NUInt16 *pValue) N_NOEXCEPT;
N_API NResult NFRecordGetVertResolutionMem(const void *pBuffer, NSizeType bufferSize, NUInt16 *pValue) N_NOEXCEPT;
N_API NResult NFRecordGetPositionMem(const void *pBuffer, NSizeType bufferSize, NFPosition *pValue) N_NOEXCEPT;
N_API NResult NFRecordGetImpressionTypeMem(const void *pBuffer, NSizeType bufferSize, NFImpressionType *pValue) N_NOEXCEPT;
N_API NResult NFRecordGetPatternClassMem(const void *pBuffer, NSizeType bufferSize, NInt32 *pValue) N_NOEXCEPT;
N_API NResult NFRecordGetQualityMem(const void *pBuffer, NSizeType bufferSize, NByte *pValue) N_NOEXCEPT;
N_API NResult NFRecordGetGMem(const void *pBuffer, NSizeType bufferSize, NByte *pValue) N_NOEXCEPT;
N_API NResult NFRecordGetCbeffProductTypeMem(const void *pBuffer, NSizeType bufferSize, NUInt16 *pValue) N_NOEXCEPT;

/* The largest stored size of a record with these counts in every one of
   its six sub-records; version 0 chooses by kind.  Version 2 counts an
   uncoded grid, version 3 takes none. */
N_API NResult NFRecordGetMaxSize(NInt32 version, NBool isPalm, NFMinutiaFormat minutiaFormat, NInt minutiaCount,
	NFRidgeCountsType ridgeCountsType, NInt coreCount, NInt deltaCount, NInt doubleCoreCount, NInt boWidth,
	NInt boHeight, NSizeType *pSize) N_NOEXCEPT;
/* Sizes of the first layout, which is read but never written. */
N_API NResult NFRecordGetMaxSizeV1(NFMinutiaFormat minutiaFormat, NInt minutiaCount, NInt coreCount,
	NInt deltaCount, NInt doubleCoreCount, NInt boWidth, NInt boHeight, NSizeType *pSize) N_NOEXCEPT;
/* -10 when the size would not fit 16 bits. */
N_API NResult NFRecordGetSizeV1(HNFRecord hRecord, NUInt32 flags, NSizeType *pSize) N_NOEXCEPT;

N_API NResult NFRecordCreateLightRecord(HNFRecord hRecord, NBool noSecondSubRecord, NBool keepRidgeCounts,
	HNFRecord *phLightRecord) N_NOEXCEPT;
N_API NResult NFRecordCreateSmallRecord(HNFRecord hRecord, HNFRecord *phSmallRecord) N_NOEXCEPT;

N_END_C

#endif
