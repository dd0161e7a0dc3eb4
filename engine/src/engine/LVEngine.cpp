#include "engine/LVEngine.h"

#include <NExceptions.hpp>
#include <NProcessorInfo.h>
#include <SimdLevel.hpp>

#include <algorithm>

namespace Tessivar::Lumivane::Internal
{

using Tessivar::Internal::Check;

namespace
{

NInt32 SupportedSimdLevel()
{
	NBool supported = NFalse;
	Check(NProcessorInfoIsSsse3Supported(&supported));
	if (supported) return SimdLevelSsse3;
	Check(NProcessorInfoIsSse2Supported(&supported));
	if (supported) return SimdLevelSse2;
	throw new NNotSupportedException(u"Processor does not supports at least sse2");
}

}

LVEngine::LVEngine()
	: NNativeObject(LVEngineTypeOf()), results(LVNew<LVRecognitionDetails::AllocatorWithOwner>(this))
{
	// The members start empty, with the tracker and segmentation sizes unset
	// and the tracker to be started by a full recognition.
	simdLevel = SupportedSimdLevel();
	SetDefaultParameters();
	for (FtrMatcherNMSF &matcher : nmsfMatchers) matcher.simdLevel = simdLevel;
	nmsfExtractor.SetQuantizer(&quantizer);
	// The keypoints of scenes and learned images are found on the workers.
	nmsfExtractor.GetDetector().pRunner = &workers;
}

LVEngine::~LVEngine()
{
	// Models leave the set unlocked: they belong to their callers.
	ClearModels();
	for (HNImage hImage : colorImages) NObjectFreeOwned(GetHandle(), hImage);
	for (HNImage hImage : maskImages) NObjectFreeOwned(GetHandle(), hImage);
	// The results die before the engine's own header is disposed.
	results.Free();
}

NInt32 LVEngine::GetProcessorCount()
{
	static const NInt32 count = [] {
		NInt value = 0;
		Check(NProcessorInfoGetCount(&value));
		return static_cast<NInt32>(std::max<NInt>(value, 1));
	}();
	return count;
}

void LVEngine::SetDefaultParameters()
{
	useTracking = 0;
	enhanceMask = 0;
	adaptingSep = 0;
	recSpeed = 256;
	lrnMode = 0;
	recTransformType = 0;
	lrnFeatureType = 1;
	recFeatureType = 1;
	generalizationThreshold = 0.0;
	recognitionThreshold = 100000.0;
	lrnShapeScalingLevel = 0;
	recShapeScalingLevel = 0;
	numThreads = GetProcessorCount();
	recImageRescaleFactor = 1.0;
	lrnImageRescaleFactor = 1.0;
	trackingState.SetMode(LVTrackingState::kPointMode);
	trackerNeedsInit = 1;
}

void LVEngine::SetUseTracking(NInt32 value) noexcept
{
	useTracking = value;
	trackerNeedsInit = 1;
}

void LVEngine::SetNumThreads(NInt32 value)
{
	if (value == 0) ThrowArgumentException(nullptr);
	numThreads = value == -1 ? GetProcessorCount() : value;
}

NInt32 LVEngine::GetWorkerCount() const noexcept
{
	return std::clamp(numThreads, 1, MatcherCount);
}

}
