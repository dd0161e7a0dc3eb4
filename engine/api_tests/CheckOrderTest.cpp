// Which argument each handle API function refuses first, and with what:
// the pointers the function requires, in argument order, then the handles
// from the last back to the first, then what the engine operation checks.
// One table for all of them; each case names the argument it expects.

#include <functional>

#include "ApiTestSupport.h"

namespace CheckOrderCases
{

using namespace ApiTest;

namespace
{

// Follows the argument's name in the message, as in "hEngine type is not the one that is
// expected". Arguments that must be images have a message of their own, so those cases are written
// out in full.
const char *const WrongType = " type is not the one that is expected";

// One refused call and the error it has to leave. The call is kept as a function so that it runs
// inside Expect, where its error can be read before the next call replaces it.
struct Case
{
	const char *call;
	std::function<NResult()> run;
	// Expected twice: as the returned result and as the code of the last error.
	NResult code;
	// When empty, Expect passes null to the error check in place of a text.
	std::string message;
	// Null for errors that name no parameter. A zero image size is such a case: "value" is then
	// the message, not the parameter.
	const char *param;
};

// Expects a null argument: for phEngine the message is "phEngine is NULL" and the parameter is
// phEngine.
Case Null(const char *call, std::function<NResult()> run, const char *name)
{
	return {call, std::move(run), N_E_ARGUMENT_NULL, std::string(name) + " is NULL", name};
}

// Expects a live handle of the wrong kind. The code is the general argument error, which sets it
// apart from a missing handle.
Case Typed(const char *call, std::function<NResult()> run, const char *name)
{
	return {call, std::move(run), N_E_ARGUMENT, std::string(name) + WrongType, name};
}

// Gives each test a live engine, model, image and shape. They serve as valid arguments and, put in
// another's place, as handles of the wrong type. The tables capture these members and the tests'
// locals by reference, so they must run while both exist, as Expect does.
class CheckOrderTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The engine comes first because the model is created from it. A failed ASSERT here keeps
		// the test body from running with missing handles.
		ASSERT_EQ(LVEngineCreate(engine.out()), N_OK);
		ASSERT_EQ(LVEngineCreateModel(engine, 0, model.out()), N_OK);
		ASSERT_EQ(NImageCreate(npfGrayscale, 16, 16, 0, 0, image.out()), N_OK);
		ASSERT_EQ(LVShapeCreate(shape.out()), N_OK);
	}
	// The last error outlives the call that set it, so it is cleared before another test can see
	// it.
	void TearDown() override { NErrorClear(); }

	// Runs the cases in order on the same handles. A difference is reported and the table goes on,
	// so one run shows all the wrong cases.
	void Expect(const std::vector<Case> &cases)
	{
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.call);
			EXPECT_EQ(c.run(), c.code);
			// Read straight after the call, while the last error is still the one this case
			// caused.
			EXPECT_LAST_ERROR(c.code, c.message.empty() ? nullptr : c.message.c_str(), c.param);
		}
	}

	Handle engine, model, image, shape;
	// Targets for output pointers that have to be valid for a later argument to be reached. They
	// start at zero or null, and the tests look at some of them again to see that refused calls
	// left nothing there.
	NInt32 value = 0;
	NBool flag = 0;
	NDouble number = 0;
	NDouble matrix[9] = {};
	HNObject out = nullptr;
	// Both sides are zero, which passes the pointer check and is then refused by the engine as a
	// value.
	LVSize size{};
	// Zeros, which are no saved model: loads from it get past the pointer check and must still
	// fail.
	NByte buffer[64] = {};
};

}

// Successive cases for one function supply one more valid argument, which moves the refusal on to
// the next check. SegmentImage shows the whole path: phMask, phBackground, phSegmented,
// pIsForeground, then hImage and at last hEngine.
TEST_F(CheckOrderTest, EngineFunctions)
{
	HNImage hMask = nullptr, hBackground = nullptr, hSegmented = nullptr;
	// Not all outputs come before the handles. GeneralizeModel names hModel, then hEngine, and
	// pStatus last, while CreateGeneralizedModel wants phGenModel first and pStatus after its
	// handles. For SaveObjectModel the order is pSize, hEngine, pBuffer.
	Expect({
		Null("Create", [&] { return LVEngineCreate(nullptr); }, "phEngine"),
		Null("Validate", [&] { return LVEngineValidate(nullptr); }, "hEngine"),
		Typed("Validate model", [&] { return LVEngineValidate(model); }, "hEngine"),
		Null("CreateModel", [&] { return LVEngineCreateModel(nullptr, 0, nullptr); }, "phModel"),
		Typed("CreateModel shape", [&] { return LVEngineCreateModel(shape, 0, &out); }, "hEngine"),
		Null("RemoveFromModel", [&] { return LVEngineRemoveFromModel(nullptr, nullptr, 0); }, "hModel"),
		Typed("RemoveFromModel engine", [&] { return LVEngineRemoveFromModel(model, engine, 0); }, "hModel"),
		Null("GeneralizeModel", [&] { return LVEngineGeneralizeModel(nullptr, nullptr, nullptr); }, "hModel"),
		Null("GeneralizeModel engine", [&] { return LVEngineGeneralizeModel(nullptr, model, nullptr); }, "hEngine"),
		Null("GeneralizeModel status", [&] { return LVEngineGeneralizeModel(engine, model, nullptr); }, "pStatus"),
		Null("CreateGeneralizedModel",
			[&] { return LVEngineCreateGeneralizedModel(nullptr, nullptr, nullptr, nullptr); }, "phGenModel"),
		Null("CreateGeneralizedModel model",
			[&] { return LVEngineCreateGeneralizedModel(nullptr, nullptr, nullptr, &out); }, "hModel"),
		Null("CreateGeneralizedModel status",
			[&] { return LVEngineCreateGeneralizedModel(engine, model, nullptr, &out); }, "pStatus"),
		Null("ResetObjectModel", [&] { return LVEngineResetObjectModel(nullptr); }, "hEngine"),
		Null("ResetHolderModel", [&] { return LVEngineResetHolderModel(nullptr); }, "hEngine"),
		Typed("ResetBackgroundModel", [&] { return LVEngineResetBackgroundModel(image); }, "hEngine"),
		Null("GetObjectModelSize", [&] { return LVEngineGetObjectModelSize(nullptr, 0, nullptr); }, "pSize"),
		Null("GetObjectModelSize engine", [&] { return LVEngineGetObjectModelSize(nullptr, 0, &value); }, "hEngine"),
		Null("LoadHolderModel", [&] { return LVEngineLoadHolderModel(nullptr, nullptr, 0, 0, nullptr); }, "hEngine"),
		Null("LoadHolderModel buffer", [&] { return LVEngineLoadHolderModel(engine, nullptr, 0, 0, nullptr); },
			"pBuffer"),
		Null("LoadObjectModel", [&] { return LVEngineLoadObjectModel(nullptr, buffer, 64, 0, &value); }, "hEngine"),
		Null("SaveObjectModel", [&] { return LVEngineSaveObjectModel(nullptr, nullptr, 0, 0, nullptr); }, "pSize"),
		Null("SaveObjectModel engine", [&] { return LVEngineSaveObjectModel(nullptr, nullptr, 0, 0, &value); },
			"hEngine"),
		Null("SaveObjectModel buffer", [&] { return LVEngineSaveObjectModel(engine, nullptr, 0, 0, &value); },
			"pBuffer"),
		Null("GetSegmentationImageSize", [&] { return LVEngineGetSegmentationImageSize(nullptr, nullptr); }, "pValue"),
		Null("SetSegmentationImageSize", [&] { return LVEngineSetSegmentationImageSize(nullptr, nullptr); }, "pValue"),
		Null("SetSegmentationImageSize engine", [&] { return LVEngineSetSegmentationImageSize(nullptr, &size); },
			"hEngine"),
		{"SetSegmentationImageSize zero", [&] { return LVEngineSetSegmentationImageSize(engine, &size); },
			N_E_ARGUMENT, "value", nullptr},
		Null("SegmentImage", [&] { return LVEngineSegmentImage(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
			"phMask"),
		Null("SegmentImage background",
			[&] { return LVEngineSegmentImage(nullptr, nullptr, &hMask, nullptr, nullptr, nullptr); }, "phBackground"),
		Null("SegmentImage segmented",
			[&] { return LVEngineSegmentImage(nullptr, nullptr, &hMask, &hBackground, nullptr, nullptr); },
			"phSegmented"),
		Null("SegmentImage foreground",
			[&] { return LVEngineSegmentImage(nullptr, nullptr, &hMask, &hBackground, &hSegmented, nullptr); },
			"pIsForeground"),
		Null("SegmentImage image",
			[&] { return LVEngineSegmentImage(nullptr, nullptr, &hMask, &hBackground, &hSegmented, &flag); },
			"hImage"),
		{"SegmentImage not an image",
			[&] { return LVEngineSegmentImage(nullptr, model, &hMask, &hBackground, &hSegmented, &flag); },
			N_E_ARGUMENT, "handle type is not NImage", "handle"},
		Null("SegmentImage engine",
			[&] { return LVEngineSegmentImage(nullptr, image, &hMask, &hBackground, &hSegmented, &flag); }, "hEngine"),
		Null("LearnBackground", [&] { return LVEngineLearnBackground(nullptr, nullptr, nullptr, nullptr); },
			"phBackground"),
		Null("LearnBackground more", [&] { return LVEngineLearnBackground(nullptr, nullptr, &hBackground, nullptr); },
			"pNeedMoreFrames"),
		Null("LearnBackground image", [&] { return LVEngineLearnBackground(nullptr, nullptr, &hBackground, &flag); },
			"hImage"),
		Null("LearnBackground engine", [&] { return LVEngineLearnBackground(nullptr, image, &hBackground, &flag); },
			"hEngine"),
	});
	// Nothing was handed out on the way.
	EXPECT_EQ(out, nullptr);
	EXPECT_EQ(hMask, nullptr);
	EXPECT_EQ(hBackground, nullptr);
	// value was the size pointer of several calls here. A load that sets its size to 0 would pass
	// this check as well; LoadsClearTheirSizeFirst starts from another number to see that.
	EXPECT_EQ(value, 0);
}

// Follows UpdateModelWithShapes through its checks: the mask and outline arrays, arRefIds,
// arUpdateStatuses, the model, the image, the engine, and finally the count as the engine sees it.
TEST_F(CheckOrderTest, LearningFunctions)
{
	// Filled with -5 so that a write by a refused call would show at the end.
	NInt32 refIds[2] = {-5, -5}, statuses[2] = {-5, -5};
	// The first entry is a live handle of the wrong type, so the call is refused there, before the
	// null entry matters.
	const HLVShape engineAndNone[] = {engine, nullptr};
	// Valid masks, for the cases that have to get through the reading of the arrays.
	const HNImage masks[] = {image, image};
	const HNImage notAnImage[] = {shape};
	// The count of -1 appears twice with different results. With masks it fails while the array is
	// read, as out of memory; without arrays it gets as far as the engine and is out of range.
	Expect({
		// The arrays of masks and outlines are read before anything else.
		Typed("outline of another type",
			[&] {
				// Engine, model, image and both output arrays are null too, yet the outline is
				// named. The parameter is the literal text "arhShapes[i]", without the position of
				// the entry.
				return LVEngineUpdateModelWithShapes(nullptr, nullptr, nullptr, 2, nullptr, engineAndNone, nullptr,
					nullptr);
			},
			"arhShapes[i]"),
		{"mask of another type",
			[&] {
				// A shape in place of a mask is reported under the name "handle", not under the
				// name of the mask array.
				return LVEngineUpdateModelWithShapes(nullptr, nullptr, nullptr, 1, notAnImage, nullptr, nullptr,
					nullptr);
			},
			N_E_ARGUMENT, "handle type is not NImage", "handle"},
		{"negative count with masks",
			[&] { return LVEngineUpdateModelWithShapes(engine, model, image, -1, masks, nullptr, refIds, statuses); },
			N_E_OUT_OF_MEMORY, "", nullptr},
		Null("ref ids",
			[&] {
				// Both arrays may be null, and then nothing is read from them, so the first
				// refusal is for the missing arRefIds.
				return LVEngineUpdateModelWithShapes(nullptr, nullptr, nullptr, 1, nullptr, nullptr, nullptr, nullptr);
			},
			"arRefIds"),
		Null("statuses",
			[&] {
				// refIds is valid now, which leaves arUpdateStatuses as the first missing pointer
				// although the three handles are null as well.
				return LVEngineUpdateModelWithShapes(nullptr, nullptr, nullptr, 1, nullptr, nullptr, refIds, nullptr);
			},
			"arUpdateStatuses"),
		Null("model",
			[&] {
				// The mask is valid and gets through. Of the three null handles the model is named
				// first; the next cases supply it and reach the image, then the engine.
				return LVEngineUpdateModelWithShapes(nullptr, nullptr, nullptr, 1, masks, nullptr, refIds, statuses);
			},
			"hModel"),
		Null("image",
			[&] { return LVEngineUpdateModelWithShapes(nullptr, model, nullptr, 1, nullptr, nullptr, refIds, statuses); },
			"hImage"),
		Null("engine",
			[&] { return LVEngineUpdateModelWithShapes(nullptr, model, image, 1, nullptr, nullptr, refIds, statuses); },
			"hEngine"),
		Typed("engine of another type",
			[&] { return LVEngineUpdateModelWithShapes(model, model, image, 1, nullptr, nullptr, refIds, statuses); },
			"hEngine"),
		// Without arrays a negative count reaches the engine as it is.
		{"negative count alone",
			[&] {
				// All handles and output arrays are valid here, so nothing but the count is left
				// to refuse.
				return LVEngineUpdateModelWithShapes(engine, model, image, -1, nullptr, nullptr, refIds, statuses);
			},
			N_E_ARGUMENT_OUT_OF_RANGE, "count is less than zero", "count"},
		Null("UpdateModel", [&] { return LVEngineUpdateModel(nullptr, nullptr, nullptr, refIds, nullptr); },
			"arUpdateStatuses"),
		Null("UpdateModel image", [&] { return LVEngineUpdateModel(engine, model, nullptr, refIds, statuses); },
			"hImage"),
	});
	// The arrays are filled by successful learning alone: their first entries still hold the -5
	// from the start.
	EXPECT_EQ(refIds[0], -5);
	EXPECT_EQ(statuses[0], -5);
}

// Most functions here want their output pointer first, then the model, image or details, and the
// engine last. AddModel shows it with pStatus, hModel and hEngine.
TEST_F(CheckOrderTest, RecognitionFunctions)
{
	// Some cases depend on the state of a new engine. GetModelSimilarity gets valid arguments and
	// fails for want of a reference model, since the SetReferenceModel cases before it were
	// refused. GetDetails finds index 0 out of range because nothing has been recognised.
	Expect({
		// With every argument NULL the first required pointer is named.
		Null("AddModel", [&] { return LVRecAddModel(nullptr, nullptr, 1, nullptr); }, "pStatus"),
		Null("AddModel model", [&] { return LVRecAddModel(nullptr, nullptr, 1, &value); }, "hModel"),
		Typed("AddModel engine", [&] { return LVRecAddModel(model, model, 1, &value); }, "hEngine"),
		Null("RemoveModel", [&] { return LVRecRemoveModel(nullptr, 1); }, "hEngine"),
		Null("ClearModels", [&] { return LVRecClearModels(nullptr); }, "hEngine"),
		Null("GetModelIds", [&] { return LVRecGetModelIds(nullptr, nullptr); }, "hEngine"),
		Null("SetReferenceModel", [&] { return LVRecSetReferenceModel(nullptr, nullptr); }, "hModel"),
		Null("SetReferenceModel engine", [&] { return LVRecSetReferenceModel(nullptr, model); }, "hEngine"),
		Null("GetModelSimilarity", [&] { return LVRecGetModelSimilarity(nullptr, nullptr, nullptr); }, "pScore"),
		Null("GetModelSimilarity model", [&] { return LVRecGetModelSimilarity(nullptr, nullptr, &value); }, "hModel"),
		{"GetModelSimilarity without reference", [&] { return LVRecGetModelSimilarity(engine, model, &value); },
			N_E_INVALID_OPERATION, "Reference model is not set", nullptr},
		Null("Recognize", [&] { return LVRecRecognize(nullptr, nullptr, nullptr); }, "pIsRecognized"),
		Null("Recognize image", [&] { return LVRecRecognize(nullptr, nullptr, &flag); }, "hImage"),
		{"Recognize not an image", [&] { return LVRecRecognize(nullptr, engine, &flag); }, N_E_ARGUMENT,
			"handle type is not NImage", "handle"},
		Null("Recognize engine", [&] { return LVRecRecognize(nullptr, image, &flag); }, "hEngine"),
		Null("GetDetailsCount", [&] { return LVRecGetDetailsCount(nullptr, nullptr); }, "pCount"),
		Null("GetDetailsCount engine", [&] { return LVRecGetDetailsCount(nullptr, &value); }, "hEngine"),
		Null("GetDetails", [&] { return LVRecGetDetails(nullptr, 0, nullptr); }, "phRecognitionDetails"),
		Null("GetDetails engine", [&] { return LVRecGetDetails(nullptr, 0, &out); }, "hEngine"),
		{"GetDetails index", [&] { return LVRecGetDetails(engine, 0, &out); }, N_E_ARGUMENT_OUT_OF_RANGE,
			"index is out of range", "index"},
		Null("GetAllDetails", [&] { return LVRecGetAllDetails(engine, nullptr); }, "arhRecognitionDetails"),
		Null("GetAllDetails engine", [&] { return LVRecGetAllDetails(nullptr, &out); }, "hEngine"),
		Null("GetModelTemplateIndex", [&] { return LVRecGetModelTemplateIndex(nullptr, nullptr, nullptr); },
			"pTemplateIndex"),
		Null("GetModelTemplateIndex details", [&] { return LVRecGetModelTemplateIndex(nullptr, nullptr, &value); },
			"hDetails"),
		Typed("GetModelTemplateIndex details type", [&] { return LVRecGetModelTemplateIndex(engine, model, &value); },
			"hDetails"),
		Null("GetTrackingImageSize", [&] { return LVRecGetTrackingImageSize(nullptr, nullptr); }, "pValue"),
		Null("SetTrackingImageSize", [&] { return LVRecSetTrackingImageSize(nullptr, nullptr); }, "pValue"),
		Null("SetTrackingImageSize engine", [&] { return LVRecSetTrackingImageSize(nullptr, &size); }, "hEngine"),
		{"SetTrackingImageSize zero", [&] { return LVRecSetTrackingImageSize(engine, &size); }, N_E_ARGUMENT, "value",
			nullptr},
	});
	EXPECT_EQ(out, nullptr);
	EXPECT_EQ(value, 0);
	// flag was the valid output of the Recognize cases, which failed on their image or engine and
	// must not have reported a result.
	EXPECT_EQ(flag, 0);
}

// Covers functions that take a model or recognition details and no engine. The fixture has no
// recognition details, so those cases stop at the handle or, for GetShape, at the output pointer
// before it.
TEST_F(CheckOrderTest, ModelAndDetailsFunctions)
{
	// Save is followed furthest: pSize, hModel, pBuffer, then the size of the buffer. 8 bytes are
	// too few for the model, and -1 gives the same error, so a negative size is not taken for a
	// huge one. The details getters are given null outputs and still name the handle, which shows
	// that it is tested first.
	Expect({
		Null("IsEmpty", [&] { return LVModelIsEmpty(nullptr, nullptr); }, "pIsEmpty"),
		Typed("IsEmpty engine", [&] { return LVModelIsEmpty(engine, &flag); }, "hModel"),
		Null("IsLocked", [&] { return LVModelIsLocked(nullptr, nullptr); }, "pIsLocked"),
		Null("IsGeneralized", [&] { return LVModelIsGeneralized(nullptr, nullptr); }, "pIsGeneralized"),
		Null("IsGeneralized model", [&] { return LVModelIsGeneralized(nullptr, &flag); }, "hModel"),
		Null("Clear", [&] { return LVModelClear(nullptr); }, "hModel"),
		// The size's pointer is the model's to test, after the handle.
		Null("GetSize", [&] { return LVModelGetSize(nullptr, 0, nullptr); }, "hModel"),
		Null("GetSize size", [&] { return LVModelGetSize(model, 0, nullptr); }, "pSize"),
		// Saving needs the size's pointer before anything else.
		Null("Save", [&] { return LVModelSave(model, buffer, 64, 0, nullptr); }, "pSize"),
		Null("Save model", [&] { return LVModelSave(nullptr, buffer, 64, 0, &value); }, "hModel"),
		Null("Save buffer", [&] { return LVModelSave(model, nullptr, 64, 0, &value); }, "pBuffer"),
		{"Save small buffer", [&] { return LVModelSave(model, buffer, 8, 0, &value); }, N_E_ARGUMENT, "bufferSize",
			nullptr},
		{"Save negative buffer", [&] { return LVModelSave(model, buffer, -1, 0, &value); }, N_E_ARGUMENT,
			"bufferSize", nullptr},
		Null("Load", [&] { return LVModelLoad(nullptr, buffer, 64, 0, nullptr); }, "hModel"),
		Null("Load buffer", [&] { return LVModelLoad(model, nullptr, 64, 0, nullptr); }, "pBuffer"),
		Null("GetShape", [&] { return LVRecognitionDetailsGetShape(nullptr, nullptr); }, "phShape"),
		Typed("GetShape engine", [&] { return LVRecognitionDetailsGetShape(engine, &out); }, "hRecognitionDetails"),
		Null("GetScore", [&] { return LVRecognitionDetailsGetScore(nullptr, nullptr); }, "hRecognitionDetails"),
		Null("IsTracked", [&] { return LVRecognitionDetailsIsTracked(nullptr, nullptr); }, "hRecognitionDetails"),
		Null("GetModelId", [&] { return LVRecognitionDetailsGetModelId(nullptr, nullptr); }, "hRecognitionDetails"),
		Typed("GetTransformType", [&] { return LVRecognitionDetailsGetTransformType(model, nullptr); },
			"hRecognitionDetails"),
		Null("GetTransformMatrix", [&] { return LVRecognitionDetailsGetTransformMatrix(nullptr, nullptr); },
			"hRecognitionDetails"),
		Null("GetInverseTransformMatrix",
			[&] { return LVRecognitionDetailsGetInverseTransformMatrix(nullptr, nullptr); }, "hRecognitionDetails"),
		Null("GetTransformMatrixEx", [&] { return LVRecognitionDetailsGetTransformMatrixEx(nullptr, 0, nullptr); },
			"hRecognitionDetails"),
		Null("GetInverseTransformMatrixEx",
			[&] { return LVRecognitionDetailsGetInverseTransformMatrixEx(nullptr, 0, nullptr); },
			"hRecognitionDetails"),
		Typed("GetTransformedShape", [&] { return LVRecognitionDetailsGetTransformedShape(shape, 0, nullptr); },
			"hRecognitionDetails"),
	});
	EXPECT_EQ(out, nullptr);
	EXPECT_EQ(flag, 0);
}

// A caller that looks at the loaded size after a failure must find 0, whether the handle, the size
// or the content was refused.
TEST_F(CheckOrderTest, LoadsClearTheirSizeFirst)
{
	// Each load takes the size pointer as its argument, so the same failing call can be made once
	// with a pointer and once without.
	const std::vector<std::pair<const char *, std::function<NResult(NInt32 *)>>> loads = {
		{"model without handle", [&](NInt32 *pSize) { return LVModelLoad(nullptr, buffer, 64, 0, pSize); }},
		{"model from nothing", [&](NInt32 *pSize) { return LVModelLoad(model, buffer, 64, 0, pSize); }},
		{"holder without handle", [&](NInt32 *pSize) { return LVEngineLoadHolderModel(nullptr, buffer, 64, 0, pSize); }},
		{"object colours from too few bytes",
			[&](NInt32 *pSize) { return LVEngineLoadObjectModel(engine, buffer, 4, 0, pSize); }},
		{"holder from a negative size",
			[&](NInt32 *pSize) { return LVEngineLoadHolderModel(engine, buffer, -64, 0, pSize); }},
	};
	for (const auto &[name, load] : loads)
	{
		SCOPED_TRACE(name);
		// Any number but 0 would do; it shows that the load itself wrote the 0.
		NInt32 loaded = 12345;
		EXPECT_LT(load(&loaded), 0);
		EXPECT_EQ(loaded, 0);
		// The size pointer is optional: without it the load still has to fail with an error
		// result, and must not write through the null.
		EXPECT_LT(load(nullptr), 0);
	}
}

TEST_F(CheckOrderTest, ASucceedingCallLeavesNoError)
{
	// Sets an error on purpose. Without it the check at the end would pass even if a successful
	// call left the last error as it was.
	EXPECT_EQ(LVEngineValidate(model), N_E_ARGUMENT);
	EXPECT_EQ(LVEngineValidate(engine), N_OK);
	EXPECT_NO_LAST_ERROR();
}

} // namespace CheckOrderCases
