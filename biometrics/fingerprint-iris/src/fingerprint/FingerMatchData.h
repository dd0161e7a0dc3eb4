#ifndef FINGER_MATCH_DATA_H_INCLUDED
#define FINGER_MATCH_DATA_H_INCLUDED

// Fingerprint and palmprint matching: one identification data object per
// probe record keeps the probe read, sorted and indexed, and every work
// buffer a comparison needs, so that comparing a gallery record allocates
// nothing once the buffers have grown.  One thread at a time uses it.

#include <NFMatchingDetails.h>

#include "fingerprint/MinutiaBestPairs.h"
#include "fingerprint/MinutiaMatchScore.h"
#include "fingerprint/MinutiaSimilarity.h"
#include "subrecord/SubRecordData.h"

namespace Biometrics
{

// A growable block that keeps no contents across growth and refuses more
// than the matrix limit.
struct FingerWorkBlock
{
	void *pBlock;
	NSizeType size;
};

// No work block of a comparison may exceed this; a palm sub-record of
// 65,535 minutiae would otherwise ask for 16 GiB a matrix.
inline constexpr NSizeType fingerWorkBlockLimit = NSizeType{256} << 20;

NResult FingerWorkBlockReserve(FingerWorkBlock &block, NUInt64 count, NSizeType elementSize) noexcept;
void FingerWorkBlockFree(FingerWorkBlock &block) noexcept;

template <typename T>
T *BlockItems(const FingerWorkBlock &block) noexcept
{
	return static_cast<T *>(block.pBlock);
}

// Minutiae grouped by the grid points of a square lattice of spacing r
// that lie within r of them.
struct MinutiaPartGrid
{
	NInt32 columns;
	NInt32 rows;
	FingerWorkBlock starts; // NInt32, columns x rows + 1
	FingerWorkBlock items;  // NInt32 minutia indexes
};

// One prepared probe sub-record: sorted by type, then direction; the
// descriptors of the sorted minutiae; where each type and direction begins.
struct FingerProbeIndex
{
	NFSubRecordData *pSubRecord;
	NInt32 count;
	FingerWorkBlock order;       // NInt: index before sorting, per position
	FingerWorkBlock descriptors; // MinutiaDescriptor
	// First position of type t with a direction of at least d, d 0 to 256.
	NInt32 directionStart[4][257];
	MinutiaPartGrid parts;
	bool sorted; // prepared for the indexed method
	bool partsBuilt;
};

using MinutiaSimilarityProc = NInt32 (*)(const MinutiaDescriptor &gallery, const MinutiaDescriptor &probe,
	bool typesKnown, bool sameType, int slots, const FingerMatchParams &params) noexcept;

// The work area of one comparison: matrices with one row per gallery
// minutia (indexed method) or per probe minutia (plain method).
struct FingerMatchWork
{
	FingerWorkBlock a;          // NInt32
	FingerWorkBlock b;          // NInt32
	FingerWorkBlock descriptors; // MinutiaDescriptor, both sets (plain method)
	FingerWorkBlock rows;       // NInt32: rows to scan
	FingerWorkBlock rowBest;    // NInt32
	FingerWorkBlock columnBest; // MinutiaColumnBest
	FingerWorkBlock pairs;      // MinutiaCandidatePair
	FingerWorkBlock pairIndexes; // MinutiaPairIndexes
	MinutiaDescriptor gallery;  // the current gallery minutia
	MinutiaPartGrid galleryParts;
};

struct FingerMatchData
{
	NBool palm;
	NBool probeLoaded;
	HNFRecord hProbe;
	FingerProbeIndex probeIndexes[NFR_SUB_RECORD_COUNT];
	NInt32 probeRidgeCountsType; // as stored
	HNFRecord hGallery;
	NInt32 galleryRidgeCountsType; // as stored
	FingerMatchWork work;
	HNFMatchingDetails hDetails;
	MinutiaSimilarityProc pSimilarity; // the SSE2 form where the processor has it
};

NResult FingerMatchDataCreate(NBool palm, FingerMatchData **ppData) noexcept;
void FingerMatchDataFree(FingerMatchData *pData) noexcept;
NResult FingerMatchDataLoadProbe(FingerMatchData *pData, NBool palm, const void *pBuffer, NSizeType bufferSize,
	const FingerMatchParams &params, HNFMatchingDetails *phMatchingDetails) noexcept;
// Leaves the record score as the score of pData->hDetails, and each
// compared slot's details in its sub-details.
NResult FingerMatchRecords(FingerMatchData *pData, NBool palm, const void *pBuffer, NSizeType bufferSize,
	const FingerMatchParams &params, NByte maximalRotation, NBool fillDetails) noexcept;

// The sub-record steps behind them.
NResult FingerProbeIndexBuild(FingerMatchData *pData, NFSubRecordData &subRecord, FingerProbeIndex &index,
	const FingerMatchParams &params) noexcept;
NResult FingerMatchSubRecords(FingerMatchData *pData, FingerProbeIndex &probe, NFSubRecordData &gallery,
	const FingerMatchParams &params, NByte maximalRotation, HNFSubMatchingDetails hDetails, NBool fillDetails) noexcept;

// Shared by both comparison methods: the preparation of a sub-record before
// it is compared, the descriptor of one minutia (k slots of 4 or 8), the
// part grid of a minutia set, and the details and score of a comparison.
NResult FingerPrepareSubRecord(NFSubRecordData &subRecord, const FingerMatchParams &params) noexcept;
void FingerDescribeMinutia(const NFSubRecordData &subRecord, NInt32 index, int slots,
	MinutiaDescriptor *pDescriptor) noexcept;
int FingerNeighborSlots(NInt32 ridgeCountsType) noexcept;
NResult MinutiaPartGridBuild(MinutiaPartGrid &grid, const NFMinutia *arMinutiae, NInt32 count, NInt32 radius) noexcept;

struct FingerComparisonResult
{
	NInt64 consistencySum;
	NInt64 candidateSum;
	NInt32 couples;
	NInt32 pairCount; // final pairs in work.pairs
};

// Writes score, raw score and couples, and with fillDetails the pairs and
// geometry; arOrder maps probe positions to indexes before sorting (NULL:
// the same).
NResult FingerFinishComparison(FingerMatchData *pData, const NFSubRecordData &probe, const NInt *arOrder,
	const NFSubRecordData &gallery, const FingerComparisonResult &result, const FingerMatchParams &params,
	HNFSubMatchingDetails hDetails, NBool fillDetails) noexcept;

// The plain method's comparison; arOrder as above.
NResult FingerMatchSubRecordsPlain(FingerMatchData *pData, NFSubRecordData &probe, const NInt *arOrder,
	NFSubRecordData &gallery, const FingerMatchParams &params, NByte maximalRotation, HNFSubMatchingDetails hDetails,
	NBool fillDetails) noexcept;

// Both forms of the neighbourhood similarity, for the seam in tests.
NInt32 MinutiaSimilaritySse2(const MinutiaDescriptor &gallery, const MinutiaDescriptor &probe, bool typesKnown,
	bool sameType, int slots, const FingerMatchParams &params) noexcept;

}

#endif
