// The recognition functions of the handle API: the recognition set, one
// pass of recognition, its results and the tracking image size.

#include <LVEngine.h>

#include <vector>

#include "api/LVApiObjects.h"

using namespace Tessivar::Lumivane::Internal;

// Model ids are the caller's int32 values; the engine keys them as u32.

NResult LVRecAddModel(HLVEngine hEngine, HLVModel hModel, NInt32 modelID, NInt32 *pStatus) noexcept
{
	return LVApiFrame([&] {
		CheckPointer(pStatus, u"pStatus");
		LVModel &model = ModelOf(hModel);
		// The outcome is in *pStatus: 1 added, 5 no nodes, 6 not generalized. The result code
		// alone therefore does not tell whether the model is in the set. An id of -1 is keyed as
		// 4294967295 and reads back as -1.
		EngineOf(hEngine).AddModel(&model, static_cast<NUInt32>(modelID), pStatus);
	});
}

NResult LVRecRemoveModel(HLVEngine hEngine, NInt32 modelID) noexcept
{
	// The cast must match the one in LVRecAddModel, or a negative id would not be found again.
	return LVApiFrame([&] { EngineOf(hEngine).RemoveModel(static_cast<NUInt32>(modelID)); });
}

NResult LVRecClearModels(HLVEngine hEngine) noexcept
{
	// The models themselves survive: they leave the set unlocked and stay with their callers.
	return LVApiFrame([&] { EngineOf(hEngine).ClearModels(); });
}

NResult LVRecGetModelIds(HLVEngine hEngine, NInt32 *arModelIds) noexcept
{
	// This body returns a value, so LVCatchAll passes on the number of models in place of N_OK:
	// with three models the function returns 3. A caller can pass NULL first to learn the count,
	// then call again with an array of that length. The ids come in set order.
	return LVApiFrame([&] { return EngineOf(hEngine).GetModelIds(reinterpret_cast<NUInt32 *>(arModelIds)); });
}

NResult LVRecSetReferenceModel(HLVEngine hEngine, HLVModel hModel) noexcept
{
	return LVApiFrame([&] {
		LVModel &model = ModelOf(hModel);
		// The reference occupies keypoint matcher 0 as its test template. A later recognition that
		// gives this matcher its own template ends it, so the reference must then be set again
		// before LVRecGetModelSimilarity.
		EngineOf(hEngine).SetReferenceModel(&model);
	});
}

NResult LVRecGetModelSimilarity(HLVEngine hEngine, HLVModel hModel, NInt32 *pScore) noexcept
{
	return LVApiFrame([&] {
		CheckPointer(pScore, u"pScore");
		LVModel &model = ModelOf(hModel);
		// Fails with -7 when no reference is set, and *pScore then keeps its old value.
		const NInt32 score = EngineOf(hEngine).GetModelSimilarity(&model);
		*pScore = score;
	});
}

NResult LVRecRecognize(HLVEngine hEngine, HNImage hImage, NBool *pIsRecognized) noexcept
{
	return LVApiFrame([&] {
		CheckPointer(pIsRecognized, u"pIsRecognized");
		const ImageObject image = ImageOf(hImage);
		LVEngine &engine = EngineOf(hEngine);
		NBool isRecognized = NFalse;
		// The nullptr threshold selects the engine's recognitionThreshold parameter. The results
		// stay in the engine, where LVRecGetDetailsCount and LVRecGetDetails read them until the
		// next pass.
		engine.Recognize(image->GetHandle(), nullptr, &isRecognized);
		*pIsRecognized = isRecognized;
	});
}

NResult LVRecGetDetailsCount(HLVEngine hEngine, NInt32 *pCount) noexcept
{
	return LVApiFrame([&] {
		CheckPointer(pCount, u"pCount");
		const NInt32 count = EngineOf(hEngine).GetDetailsCount();
		*pCount = count;
	});
}

NResult LVRecGetDetails(HLVEngine hEngine, NInt32 index, HLVRecognitionDetails *phRecognitionDetails) noexcept
{
	return LVApiFrame([&] {
		CheckPointer(phRecognitionDetails, u"phRecognitionDetails");
		// The details object belongs to the engine and is reused by later passes, so its handle
		// should be read before the next recognition.
		LVRecognitionDetails *pDetails = EngineOf(hEngine).GetDetails(index);
		*phRecognitionDetails = pDetails->GetHandle();
	});
}

NResult LVRecGetAllDetails(HLVEngine hEngine, HLVRecognitionDetails *arhRecognitionDetails) noexcept
{
	return LVApiFrame([&] {
		CheckPointer(arhRecognitionDetails, u"arhRecognitionDetails");
		const LVEngine &engine = EngineOf(hEngine);
		// Collected in a local array so that the caller's array changes only if the whole fetch
		// succeeds.
		std::vector<HLVRecognitionDetails> handles(static_cast<size_t>(engine.GetDetailsCount()));
		// No results is a success that leaves the caller's array untouched.
		if (handles.empty()) return;
		engine.GetAllDetails(handles.data());
		// There is no length argument: the caller must have room for as many handles as
		// LVRecGetDetailsCount reports.
		std::copy(handles.begin(), handles.end(), arhRecognitionDetails);
	});
}

NResult LVRecGetModelTemplateIndex(HLVEngine hEngine, HLVRecognitionDetails hDetails, NInt32 *pTemplateIndex) noexcept
{
	return LVApiFrame([&] {
		CheckPointer(pTemplateIndex, u"pTemplateIndex");
		// The name is passed explicitly because this function calls its parameter hDetails, not
		// hRecognitionDetails as DetailsOf assumes.
		const LVRecognitionDetails &details = DetailsOf(hDetails, u"hDetails");
		// Gives -7 for a result without a keypoint part, for instance one found by edge features
		// alone.
		const NInt32 index = EngineOf(hEngine).GetModelTemplateIndex(details);
		*pTemplateIndex = index;
	});
}

NResult LVRecGetTrackingImageSize(HLVEngine hEngine, LVSize *pValue) noexcept
{
	return LVApiFrame([&] {
		CheckPointer(pValue, u"pValue");
		LVSize size{};
		EngineOf(hEngine).GetTrackingImageSize(&size.Width, &size.Height);
		*pValue = size;
	});
}

NResult LVRecSetTrackingImageSize(HLVEngine hEngine, const LVSize *pValue) noexcept
{
	return LVApiFrame([&] {
		CheckPointer(pValue, u"pValue");
		EngineOf(hEngine).SetTrackingImageSize(pValue->Width, pValue->Height);
	});
}
