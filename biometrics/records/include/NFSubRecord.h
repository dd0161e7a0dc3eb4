#ifndef NF_SUB_RECORD_H_INCLUDED
#define NF_SUB_RECORD_H_INCLUDED

/* One minutia set of a fingerprint or palmprint record: the minutiae and,
   per minutia, its neighbour minutiae with the ridge counts between them.
   A sub-record belongs to an NFRecord, which gives it its kind, image
   geometry, ridge-counts type and minutia format; operations that need
   these fail with -3 without an owner and -18 with an owner that is no
   NFRecord.  Coordinates are in 500 ppi units; directions are bytes of 256
   steps to a full turn from +x toward +y, y growing downwards. */

#include <NObject.h>

typedef HNObject HNFSubRecord;

typedef enum NFMinutiaType_ N_ENUM_INT32
{
	nfmtUnknown = 0,
	nfmtEnd = 1,
	nfmtBifurcation = 2
	/* 3 is a further type without a name. */
} NFMinutiaType;

typedef struct NFMinutia_
{
	NUInt16 X;
	NUInt16 Y;
	NFMinutiaType Type;
	NByte Direction;
	NByte Quality;   /* 0 to 100; 0 when not known */
	NByte Curvature; /* 255 when not known */
	NByte G;         /* 255 when not known */
} NFMinutia;

/* One neighbour slot: the neighbour's minutia index (-1: empty) and the
   ridges crossed on the way to it (255 when not known). */
typedef struct NFMinutiaNeighbor_
{
	NInt32 Index;
	NByte RidgeCount;
} NFMinutiaNeighbor;

#define NF_MAX_MINUTIA_NEIGHBOR_COUNT 16

/* Which neighbours the lists hold; bit 2 (4) means the indexes are kept in
   stored records.  With four or eight neighbours, slot k holds the nearest
   minutia in angular sector k, counted from the minutia's own direction. */
typedef enum NFRidgeCountsType_ N_ENUM_INT32
{
	nfrctNone = 0,
	nfrctFourNeighbors = 1,
	nfrctEightNeighbors = 2,
	nfrctFourNeighborsWithIndexes = 5,
	nfrctEightNeighborsWithIndexes = 6,
	nfrctAnyNeighborsWithIndexes = 132
} NFRidgeCountsType;

/* Which optional minutia values a record keeps. */
typedef NInt32 NFMinutiaFormat;
#define NFMF_HAS_QUALITY 1
#define NFMF_HAS_CURVATURE 2
#define NFMF_HAS_G 4

/* Sort order: a key | a direction (2 descending, anything else
   ascending). */
typedef NInt32 NFMinutiaOrder;
#define NFMO_ASCENDING 1
#define NFMO_DESCENDING 2
#define NFMO_X 4                       /* X, then Y */
#define NFMO_Y 8                       /* Y, then X */
#define NFMO_DIRECTION 12
#define NFMO_DISTANCE_FROM_CENTER 16   /* squared distance from the mean, then Direction */
#define NFMO_QUALITY 0x01000000
#define NFMO_TYPE ((NFMinutiaOrder)0x80000000) /* Type ascending, then Direction */

N_BEGIN_C

N_API HNType NFSubRecordTypeOf(void) N_NOEXCEPT;

/* Minutiae as the lists stand, without parsing stored bytes first. */
N_API NResult NFSubRecordGetMinutiaCount(HNFSubRecord hSubRecord, NInt *pValue) N_NOEXCEPT;
N_API NResult NFSubRecordGetMinutia(HNFSubRecord hSubRecord, NInt index, NFMinutia *pValue) N_NOEXCEPT;
/* Copies every minutia and returns their number; a NULL array measures. */
N_API NResult NFSubRecordGetMinutiae(HNFSubRecord hSubRecord, NFMinutia *arValues, NInt valuesLength) N_NOEXCEPT;
N_API NResult NFSubRecordGetMinutiaCapacity(HNFSubRecord hSubRecord, NInt *pValue) N_NOEXCEPT;
N_API NResult NFSubRecordSetMinutiaCapacity(HNFSubRecord hSubRecord, NInt value) N_NOEXCEPT;

/* Changing minutiae keeps the neighbour lists of the record's type: they
   are rebuilt, and ridge counts to neighbours that stay are kept. */
N_API NResult NFSubRecordSetMinutia(HNFSubRecord hSubRecord, NInt index, const NFMinutia *pValue) N_NOEXCEPT;
N_API NResult NFSubRecordAddMinutia(HNFSubRecord hSubRecord, const NFMinutia *pValue) N_NOEXCEPT;
N_API NResult NFSubRecordInsertMinutia(HNFSubRecord hSubRecord, NInt index, const NFMinutia *pValue) N_NOEXCEPT;
N_API NResult NFSubRecordRemoveMinutia(HNFSubRecord hSubRecord, NInt index) N_NOEXCEPT;
N_API NResult NFSubRecordClearMinutiae(HNFSubRecord hSubRecord) N_NOEXCEPT;

N_API NResult NFSubRecordGetMinutiaNeighborCount(HNFSubRecord hSubRecord, NInt minutiaIndex, NInt *pValue) N_NOEXCEPT;
N_API NResult NFSubRecordGetMinutiaNeighbor(HNFSubRecord hSubRecord, NInt minutiaIndex, NInt neighborIndex,
	NFMinutiaNeighbor *pValue) N_NOEXCEPT;
N_API NResult NFSubRecordSetMinutiaNeighbor(HNFSubRecord hSubRecord, NInt minutiaIndex, NInt neighborIndex,
	const NFMinutiaNeighbor *pValue) N_NOEXCEPT;
N_API NResult NFSubRecordGetMinutiaNeighbors(HNFSubRecord hSubRecord, NInt minutiaIndex, NFMinutiaNeighbor *arValues,
	NInt valuesLength) N_NOEXCEPT;

/* arIndexes (may be NULL) receives, for each new position, the old index. */
N_API NResult NFSubRecordSortMinutiae(HNFSubRecord hSubRecord, NFMinutiaOrder order, NInt *arIndexes) N_NOEXCEPT;
/* Removes minutiae below qualityThreshold, the worst first, until at most
   maxCount remain or none below the threshold is left. */
N_API NResult NFSubRecordTruncateMinutiaeByQuality(HNFSubRecord hSubRecord, NByte qualityThreshold,
	NInt maxCount) N_NOEXCEPT;
/* Removes the minutiae farthest from the centre of the others until
   maxCount remain. */
N_API NResult NFSubRecordTruncateMinutiae(HNFSubRecord hSubRecord, NInt maxCount) N_NOEXCEPT;

N_API NResult NFSubRecordClear(HNFSubRecord hSubRecord) N_NOEXCEPT;
/* Appends the source to an empty target. */
N_API NResult NFSubRecordCopy(HNFSubRecord hSubRecord, HNFSubRecord hSrcSubRecord) N_NOEXCEPT;
/* Parses stored bytes still pending and brings the neighbour lists to the
   record's ridge-counts type. */
N_API NResult NFSubRecordUpdate(HNFSubRecord hSubRecord) N_NOEXCEPT;
/* Fills the slots' indexes for nfrctFourNeighbors, nfrctEightNeighbors and
   their WithIndexes forms; the ridge counts stay as they are. */
N_API NResult NFSubRecordBuildNeighbors(HNFSubRecord hSubRecord, NFRidgeCountsType ridgeCountsType) N_NOEXCEPT;

N_END_C

#endif
