#ifndef LV_ENGINE_CLASS_H_INCLUDED
#define LV_ENGINE_CLASS_H_INCLUDED

// The recognition engine behind an HLVEngine handle.  It owns everything
// learning and recognition work with: the feature extractors and one
// matcher of each kind per recognition worker, the codebook, the
// aggregator, the tracker, the recognition set, the results of the last
// pass and fifteen typed parameters (the engine type's parameter table).
//
// The recognition set is six lists in step, one entry per model in the
// order of adding: models, modelIds, nmsfModelDetails, nefModelDetails,
// aggregationSlots, and modelIndexById mapping each id to its position.  A
// model in the set has the engine as its owner, which is what "locked"
// means for a model.
//
// One engine serves one calling thread at a time; it takes no lock.

#include <FtrExtractorNMSF.hpp>
#include <FtrMatcherNMSF.hpp>
#include <FtrTemplateNMSF.hpp>
#include <LVContainers.hpp>
#include <LVEngine.h>
#include <LVQuantizer.hpp>
#include <MatchHypAgregator.hpp>
#include <MatchingDetailsNMSF.hpp>
#include <FtrExtractorNEF.hpp>
#include <FtrMatcherNEF.hpp>
#include <FtrTemplateNEF.hpp>
#include <MatchingDetailsNEF.hpp>
#include <FtrExtractorTexture.hpp>
#include <FtrTemplateTexture.hpp>
#include <NImage.h>
#include <NNativeObject.hpp>
#include <ObjectColorModel.hpp>

#include "engine/LVRecognitionDetails.h"
#include "engine/NodeMatchingDetails.h"
#include "engine/RecognitionWorkers.h"
#include "tracking/LVTrackingState.h"

#include <opencv2/core/types.hpp>

#include <map>
#include <vector>

namespace Tessivar::Lumivane::Internal
{

class LVModel;
class LVNode;

struct LVImageSize
{
	NInt32 width = 0;
	NInt32 height = 0;
};

class LVEngine : public Tessivar::Internal::NNativeObject
{
public:
	// One matcher of each kind per recognition worker.
	static constexpr NInt32 MatcherCount = 8;
	// AddModel's statuses.
	static constexpr NInt32 ModelAdded = 1;
	static constexpr NInt32 ModelHasNoNodes = 5;
	static constexpr NInt32 ModelNotGeneralized = 6;
	// UpdateModel's statuses per object.
	static constexpr NInt32 LearnedStatus = 1;
	static constexpr NInt32 NoMaskStatus = 2;
	static constexpr NInt32 InvalidOutlineStatus = 3;
	static constexpr NInt32 NoFeaturesStatus = 4;

	static HNType TypeOf() noexcept { return LVEngineTypeOf(); }

	// 2 with SSSE3, 1 with SSE2 only; every matcher runs at this level.
	NInt32 simdLevel = 0;
	NInt32 lrnMode = 0;
	// The bits of lrnFeatureType and recFeatureType.
	static constexpr NInt32 KeypointFeatures = 1;
	static constexpr NInt32 EdgeFeatures = 2;
	NInt32 lrnFeatureType = 0;
	NInt32 recFeatureType = 0;
	NInt32 recSpeed = 0;
	NInt32 recTransformType = 0;
	NInt32 recShapeScalingLevel = 0;
	NInt32 lrnShapeScalingLevel = 0;

	// Segmentation's background and object colours.
	ObjectColorModel colorModel;
	MatchHypAgregator aggregator;
	FtrExtractorNMSF nmsfExtractor;
	FtrMatcherNMSF nmsfMatchers[MatcherCount];
	FtrExtractorNEF nefExtractor;
	FtrMatcherNEF nefMatchers[MatcherCount];
	// Texture templates for learning mode 2 and the check of fast passes.
	FtrExtractorTexture textureExtractor;
	LVTrackingState trackingState;
	LVQuantizer quantizer;
	FtrTemplateNEF nefTestTemplate;
	FtrTemplateNMSF nmsfLearnTemplate;
	FtrTemplateNMSF nmsfTestTemplate;
	FtrTemplateTexture textureLearnTemplate;
	// The recognition workers, kept from pass to pass; the keypoint
	// extractor borrows them for the scene's bands.
	RecognitionWorkerPool workers;

	// Segmentation's work images, owned by the engine.
	std::vector<HNImage> colorImages;
	std::vector<HNImage> maskImages;

	// The results of the last pass; the objects stay for reuse.
	GrowablePtrVector<LVRecognitionDetails> results;

	std::vector<LVModel *> models;
	std::vector<NUInt32> modelIds;
	std::map<NUInt32, NInt32> modelIndexById;
	std::vector<NodeMatchingDetails> nmsfModelDetails;
	std::vector<NodeMatchingDetails> nefModelDetails;
	// Each model as the aggregator reads it; filled by every pass.
	std::vector<IModelAccess *> aggregationSlots;

	LVImageSize trackingImageSize;
	LVImageSize segmentationImageSize;
	// The tracker score below which a tracked object counts as lost.
	float trackingScoreFloor = 0.5f;
	NInt32 segmentationSizeSet = 0;
	NInt32 trackingSizeSet = 0;
	NInt32 useTracking = 0;
	NInt32 trackerNeedsInit = 1;
	NInt32 enhanceMask = 0;
	NInt32 backgroundReady = 0;
	NInt32 adaptingSep = 0;
	double recognitionThreshold = 0.0;
	// Kept and reported only: nothing in the engine reads it.
	double generalizationThreshold = 0.0;
	NInt32 numThreads = 0;
	double lrnImageRescaleFactor = 1.0;
	double recImageRescaleFactor = 1.0;
	// Counts the changes of the recognition set; results are read against
	// the set of the pass that built them.
	NUInt32 recognitionSetVersion = 0;
	NUInt32 resultsSetVersion = 0;
	// Keypoint matcher 0 holds a reference model's template as its test
	// template (SetReferenceModel); a pass that gives matcher 0 its own
	// test template clears it.
	NInt32 hasReferenceModel = 0;

	LVEngine();
	~LVEngine() override;
	N_CLASS_INFO_DECLARE

	void SetDefaultParameters();
	void SetUseTracking(NInt32 value) noexcept;
	// -1 stands for the processor count; 0 is refused.
	void SetNumThreads(NInt32 value);
	// How many recognition workers a pass runs: numThreads, but never more
	// than there are matchers.
	NInt32 GetWorkerCount() const noexcept;
	// Nothing to check beyond the handle.
	void Validate() const noexcept {}

	// The recognition set.
	void AddModel(LVModel *pModel, NUInt32 modelId, NInt32 *pStatus);
	void RemoveModel(NUInt32 modelId);
	void ClearModels();
	// The number of models; with arModelIds (room for that many), their ids
	// in set order.
	NInt32 GetModelIds(NUInt32 *arModelIds) const;
	NInt32 GetModelCount() const noexcept { return static_cast<NInt32>(models.size()); }
	// The index, within its model, of the node whose keypoint template the
	// result matched; -7 for a result without a keypoint part or one that
	// the aggregator's lists no longer hold.
	NInt32 GetModelTemplateIndex(const LVRecognitionDetails &details) const;
	// The keypoint template of the model's first node becomes keypoint
	// matcher 0's test template; -7 for a model without nodes or whose first
	// node has no keypoint template.
	void SetReferenceModel(LVModel *pModel);
	// The best score of the model's nodes against the reference, truncated;
	// -7 without a reference.
	NInt32 GetModelSimilarity(LVModel *pModel);

	// The processor count, asked once per process.
	static NInt32 GetProcessorCount();

	// Learning (LVEngineLearning.cpp).  A new empty, unowned model.
	LVModel *CreateModel();
	// Learns count objects of the image into the model, each given by its
	// mask, its outline, or neither (the whole image); arMasks and
	// arOutlines may be NULL, as may their entries.  Per object a status
	// and, for status 1, the new node's reference id.
	void UpdateModel(LVModel &model, HNImage hImage, NInt32 count, const HNImage *arMasks,
		LVShape *const *arOutlines, NUInt32 *arRefIds, NInt32 *arStatuses);
	// Status 1 generalised, 5 nothing to generalise (no nodes).
	void GeneralizeModel(LVModel &model, NInt32 *pStatus);
	// A generalised, unowned copy, or NULL when the status is not 1.
	LVModel *CreateGeneralizedModel(LVModel &model, NInt32 *pStatus);
	// Removes the node, keeping the model generalised where its data allow.
	void RemoveFromModel(LVModel &model, NUInt32 refId);

	// Recognition (LVEngineRecognition.cpp).  pThreshold NULL: the
	// recognitionThreshold parameter.
	void Recognize(HNImage hImage, const double *pThreshold, NBool *pRecognized);
	void MatchModels(FtrTemplateNMSF *pNmsfTest, FtrTemplateNEF *pNefTest, HNImage hImage, double threshold,
		NBool *pRecognized);
	void BuildResults(const FtrTemplateNMSF *pNmsfTest, const FtrTemplateNEF *pNefTest, HNImage hImage,
		double threshold);
	// How well the texture of the square region of the grey image fits the
	// model's nodes (LVEngineTexture.cpp).
	float ComputeTextureScore(HNImage hGrayImage, const cv::Rect &region, const LVModel &model);
	// A new image of the same pixel format, its sides times factor
	// (truncated), resized bicubically; the caller frees it.
	static HNImage RescaleImage(HNImage hImage, double factor);
	void SetTrackingImageSize(NInt32 width, NInt32 height);
	void GetTrackingImageSize(NInt32 *pWidth, NInt32 *pHeight) const noexcept;
	NInt32 GetDetailsCount() const noexcept;
	LVRecognitionDetails *GetDetails(NInt32 index) const;
	// Writes the results' handles (room for GetDetailsCount()).
	NInt32 GetAllDetails(HLVRecognitionDetails *arhRecognitionDetails) const;

	// The keypoint match behind a result of the last pass.  -7 when the
	// recognition set changed since, when the object is no longer among the
	// results, or when the result was found by edge features alone.
	struct ResultMatch
	{
		LVModel *pModel = nullptr;
		LVNode *pNode = nullptr;
		NInt32 nodeIndex = -1;
		const SimilarityInstance *pHypothesis = nullptr;
	};
	ResultMatch GetResultMatch(const LVRecognitionDetails &details) const;
	bool IsCurrentResult(const LVRecognitionDetails &details) const noexcept;

	// Segmentation (LVEngineSegmentation.cpp).  The images handed out are
	// the engine's own work images: borrowed, overwritten by the next call
	// and freed by the next change of size.
	void SetSegmentationImageSize(NInt32 width, NInt32 height);
	void GetSegmentationImageSize(NInt32 *pWidth, NInt32 *pHeight) const noexcept;
	void LearnBackground(HNImage hImage, HNImage *phBackground, NInt32 *pNeedMoreFrames);
	void SegmentImage(HNImage hImage, HNImage *phMask, HNImage *phBackground, HNImage *phSegmented,
		NInt32 *pIsForeground);
	void ResetObjectModel();
	void ResetHolderModel();
	void ResetBackgroundModel();
	NInt32 GetObjectModelSize() const noexcept;
	// Each returns the colour model's blob size, the bytes read or written.
	NInt32 LoadObjectModel(const void *pBuffer, NSizeType bufferSize);
	NInt32 LoadHolderModel(const void *pBuffer, NSizeType bufferSize);
	NInt32 SaveObjectModel(void *pBuffer, NSizeType bufferSize);

private:
	void FreeSegmentationImages() noexcept;
	// A frame of the segmentation size in 24-bit RGB; segmenting selects
	// the failures of segmentation, else those of background learning.
	void CheckSegmentationFrame(HNImage hImage, const NChar *szSizeMessage, bool segmenting) const;
	void LearnObject(LVModel &model, HNImage hImage, HNImage hMask, const LVShape *pOutline, NUInt32 *pRefId,
		NInt32 *pStatus);
	// A new texture template of the media's image, or NULL when none could
	// be made (LVEngineTexture.cpp).
	IFtrTemplate *ExtractTexture(LVObject *pMedia);
	// Matches the image against the models worker's share (its block of
	// the set) with the matchers of its index.
	void RunRecognitionWorker(NInt32 worker, NInt32 workerCount, FtrTemplateNMSF *pNmsfTest,
		FtrTemplateNEF *pNefTest);
	// The tracker may follow the single result of the single model.
	bool CanTrack() const noexcept;
	// A hypothesis of a pass and the two point sets its pairs index: the
	// image's (from) and the matched node's (to).
	struct PartMatch
	{
		const SimilarityInstance *pHypothesis = nullptr;
		const float *fromX = nullptr, *fromY = nullptr, *toX = nullptr, *toY = nullptr;
	};
	PartMatch MatchOfPart(NInt32 model, const InstanceRef &ref, bool keypointPart, const FtrTemplateNMSF *pNmsfTest,
		const FtrTemplateNEF *pNefTest) const;
	void PlaceResult(LVRecognitionDetails &result, const PartMatch &match) const;
	float TextureVoteOf(HNImage hImage, const LVRecognitionDetails &result, const SimilarityInstance &hypothesis,
		const LVModel &model);
};
N_CLASS_INFO_DEFINE(LVEngine, Tessivar::Internal::NNativeObject)

}

#endif
