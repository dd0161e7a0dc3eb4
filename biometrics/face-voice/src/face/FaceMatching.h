#ifndef FACE_MATCHING_H_INCLUDED
#define FACE_MATCHING_H_INCLUDED

// Comparing two face records by the equal bits of their feature blocks: the
// K-th best block-pair similarity, mapped to a score by calibrated
// quadratics chosen by how many blocks each side gave and by block size.
// One context serves one identification on one thread.

#include <NFMatchingDetails.h>
#include <NLRecord.h>

#include "face/ScoreUtilities.h"

namespace Biometrics
{

struct FaceNormalizationParams
{
	NBool Use;
	NDouble ScoreLow;
	NDouble ScoreHigh;
	NDouble InverseScoreRange; // kept by the setters of the two above
};

// The face Params block of the matcher's face group, handed to matching
// whole.
struct FaceMatchParams
{
	NInt32 LimitProbeSubrecordCountTo;
	NInt32 LimitGallerySubrecordCountTo;
	NDouble QuickRejectRatio; // set by the group's MatchingSpeed
	NInt32 MaximumsCount;     // K; 0 chooses
	FaceNormalizationParams Normalization;
};

struct FaceMatchData
{
	HNLRecord hProbe;
	HNLRecord hGallery; // borrows the gallery buffer
	EqualBitsCountProc pCompare;
	void *pCompareContext;
	EqualBitsSse2Table *pSse2Table;
	NUInt32 kthSimilarity;
	NInt32 score;
};

NResult FaceMatchDataCreate(FaceMatchData **ppData) noexcept;
void FaceMatchDataFree(FaceMatchData *pData) noexcept;
// With phMatchingDetails, new face details are made into it.
NResult FaceMatchSetProbe(FaceMatchData *pData, const void *pBuffer, NSizeType bufferSize,
	HNLMatchingDetails *phMatchingDetails) noexcept;
// Leaves the score of the probe against this gallery record in pData.
NResult FaceMatchNext(FaceMatchData *pData, const void *pBuffer, NSizeType bufferSize,
	const FaceMatchParams *pParams) noexcept;
// The score of a K-th similarity of probeCount x galleryCount blocks.
void FaceMatchScore(const FaceMatchData *pData, NInt32 galleryCount, NInt32 *pScore, const FaceMatchParams *pParams,
	NUInt32 kthSimilarity, NInt32 probeCount) noexcept;

}

#endif
