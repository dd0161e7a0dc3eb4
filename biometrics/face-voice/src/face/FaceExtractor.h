#ifndef FACE_EXTRACTOR_H_INCLUDED
#define FACE_EXTRACTOR_H_INCLUDED

// The face extractor object's data as its type, its parameter table and
// the extraction, generalisation and stream operations see it.

#include <NLExtractor.h>

#include "face/FaceRecords.h"

namespace Biometrics
{

struct FaceStreamParams
{
	NInt32 BestRecordCount;
	NBool UseLivenessCheck;
	double LivenessThreshold;
	NInt32 MaxRecordsPerTemplate;
	// The running stream; not parameters.
	NBool StreamActive;
	NInt32 FramesSeen;
	NInt32 DurationInFrames; // -1 when no stream runs
	NList KeptImages;        // HNImage, owned
	NList KeptDetails;       // FaceDetectionDetails
	NList KeptTemplates;     // HNLTemplate, owned
	NInt32 WorstStatus;
};

struct FaceExtractorData
{
	NObject header;
	FaceDetectionParams detection;
	FaceEyesParams eyes;
	FaceExtractParams extract;
	FaceStreamParams stream;
	NInt32 generalizationUnused;
};

inline FaceExtractorData &FaceExtractorOf(HNObject hObject) noexcept
{
	return *reinterpret_cast<FaceExtractorData *>(hObject);
}

extern const NTypeParameters faceExtractorTypeParameters;

NResult FaceExtractorSetDefaults(FaceExtractorData &extractor) noexcept;
// Frees what a stream kept and leaves no stream running.
void FaceStreamClear(FaceStreamParams &stream) noexcept;
NResult FaceScannersRebuild(FaceDetectionParams *pParams) noexcept;
NResult FaceScannersSetScales(FaceDetectionParams *pParams) noexcept;
void FaceScannersFree(FaceDetectionParams &params) noexcept;
NResult FaceClassifierInit(FaceClassifier *pClassifier, NFloat minScale, NFloat step, NFloat maxScale) noexcept;

// An 8-bit grayscale image declaring the sample range 0..255, at most
// 65535 pixels wide and high.
NResult FaceCheckImage(HNImage hImage) noexcept;

// Fills hRecord from the image and the details; refusals are statuses.
NResult FaceExtractRecord(const FaceExtractParams *pParams, HNImage hImage, const FaceDetectionDetails *pDetails,
	NInt32 *pStatus, HNLRecord hRecord) noexcept;
// The face box around two eyes: 2 d square, the eyes d / 2 from its top
// and sides.
DetectedFace FaceBoxFromEyes(const FacePoint &first, const FacePoint &second) noexcept;

// Ascending keys by a selection sort, which fixes the order of equal keys.
void FaceSortByKey(DetectedFace *pFaces, NInt32 *pKeys, NInt32 count) noexcept;

NResult FaceTemplateCompress(HNLTemplate hSrcTemplate, NInt32 dstTemplateSize, HNLTemplate *phDstTemplate) noexcept;
// The template takes the record over.
NResult FaceTemplateAddRecord(HNLRecord hRecord, HNLTemplate hTemplate) noexcept;

// Generalisation of records (the extractor's MaxRecordsPerTemplate decides
// the grouping) into hTemplate.
NResult FaceGeneralizeRecords(HNLExtractor hExtractor, NInt32 recordCount, const HNLRecord *arhRecords,
	HNLTemplate hTemplate) noexcept;
NResult FaceRecordsMajorityVote(const HNLRecord *ppRecords, HNLRecord hGeneralized, NInt32 recordCount) noexcept;
void FaceCountRecordBits(NSizeType bytePosition, NUInt16 *pCounts, NInt32 blockIndex, NInt32 recordCount,
	const HNLRecord *ppRecords) noexcept;

// Ward's agglomerative clustering of a condensed distance vector; the tree
// holds the first members, the second members and the heights, n - 1 each,
// members numbered from 1.  The distances are squared in place.
NResult ClusterLinkage(float *pDistances, NSizeType distanceCount, float **ppTree, NInt32 *pTreeLength) noexcept;
NResult ClusterCut(const float *pTree, NInt32 treeLength, NInt32 clusterCount, NInt32 *pLabels,
	NInt32 recordCount) noexcept;

// The background stillness of the frames around their faces: 30 less the
// mean change of 4 x 4 block means outside the faces; 0 under 10 frames.
NResult FaceStreamMotionScore(const HNImage *phImages, const DetectedFace *pFaces, NInt32 count,
	NInt32 *pScore) noexcept;
NResult FaceBlockMeans(HNImage hImage, NInt32 length, NInt32 *pAverages) noexcept;
void FaceMotionRegion(const DetectedFace *pFaces, NInt32 a, NInt32 b, NInt32 *pLeft, NInt32 *pRight, NInt32 *pTop,
	NInt32 *pBottom) noexcept;
NInt32 FaceBackgroundDifference(const NInt32 *pA, const NInt32 *pB, NInt32 left, NInt32 right, NInt32 top,
	NInt32 bottom, NInt32 width, NInt32 height) noexcept;
// On the full n x n similarity matrix.
bool FaceStreamConsistencyCheck(const double *pSimilarities, NInt32 count) noexcept;

}

#endif
