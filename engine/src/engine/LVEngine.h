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
#include "tracking/LVTrackingState.h"

#include <map>
#include <vector>

namespace Tessivar::Lumivane::Internal
{

class LVModel;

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

	static HNType TypeOf() noexcept { return LVEngineTypeOf(); }

	// 2 with SSSE3, 1 with SSE2 only; every matcher runs at this level.
	NInt32 simdLevel = 0;
	NInt32 lrnMode = 0;
	// Bit 0 keypoint features, bit 1 edge features.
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
	FtrExtractorTexture textureExtractor;
	LVTrackingState trackingState;
	LVQuantizer quantizer;
	FtrTemplateNEF nefTestTemplate;
	FtrTemplateNMSF nmsfLearnTemplate;
	FtrTemplateNMSF nmsfTestTemplate;
	FtrTemplateTexture textureLearnTemplate;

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
};
N_CLASS_INFO_DEFINE(LVEngine, Tessivar::Internal::NNativeObject)

}

#endif
