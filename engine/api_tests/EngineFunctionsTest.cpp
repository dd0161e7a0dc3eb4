// What the engine functions of the handle API hand out and keep: models
// made, learned, generalised and shared with the recognition set, results
// read as arrays, the colour models' buffers and the image sizes.

#include <cstring>

#include "ApiTestSupport.h"

namespace EngineFunctionsCases
{

using namespace ApiTest;

namespace
{

// Returns what the getter wrote, or -1 when it wrote nothing. As -1 is neither NTrue nor NFalse, a
// getter that returns N_OK without filling its result still fails the caller's comparison.
NBool Flag(NResult (*pGet)(HLVModel, NBool *), HLVModel hModel)
{
	NBool value = -1;
	EXPECT_EQ(pGet(hModel, &value), N_OK);
	return value;
}

// Every test gets a fresh engine, so models, sets and image sizes left by one test cannot reach
// the next.
class EngineFunctionsTest : public ::testing::Test
{
protected:
	// A fatal failure here makes googletest skip the test body, so no test runs on a null engine.
	void SetUp() override { ASSERT_EQ(LVEngineCreate(engine.out()), N_OK); }
	// Several tests provoke errors on purpose. Clearing the last error keeps it from failing a
	// later EXPECT_NO_LAST_ERROR.
	void TearDown() override { NErrorClear(); }

	// Models are declared first so that the engine, which holds those of
	// its set, goes before them.
	Handle model, other, engine;
};

}

TEST_F(EngineFunctionsTest, NewModelsAreEmptyWhateverTheReservedArgument)
{
	ASSERT_EQ(LVEngineCreateModel(engine, 12345, model.out()), N_OK);
	EXPECT_EQ(Flag(LVModelIsEmpty, model), NTrue);
	EXPECT_EQ(Flag(LVModelIsLocked, model), NFalse);
	EXPECT_EQ(Flag(LVModelIsGeneralized, model), NFalse);
	EXPECT_EQ(LVModelClear(model), N_OK);
	EXPECT_NO_LAST_ERROR();
}

TEST_F(EngineFunctionsTest, ModelsWithNothingToGeneraliseAreNeitherCopiedNorAdded)
{
	ASSERT_EQ(LVEngineCreateModel(engine, 0, model.out()), N_OK);
	NInt32 status = -1;
	// Starts as a handle that is not null, so the nullptr expected below must have been written by
	// the call.
	HLVModel hGenModel = engine;
	EXPECT_EQ(LVEngineCreateGeneralizedModel(engine, model, &status, &hGenModel), N_OK);
	EXPECT_EQ(hGenModel, nullptr);
	EXPECT_EQ(status, 5);
	// Having nothing to generalise is not an error: the call returns N_OK and the outcome is told
	// by the status alone. The same holds for a refused add to the set.
	EXPECT_EQ(LVEngineGeneralizeModel(engine, model, &status), N_OK);
	EXPECT_EQ(status, 5);
	EXPECT_EQ(LVRecAddModel(engine, model, 1, &status), N_OK);
	EXPECT_EQ(status, LV_REC_MODEL_EMPTY);
	// A refused add must not leave the lock behind, or the caller could no longer teach the model.
	EXPECT_EQ(Flag(LVModelIsLocked, model), NFalse);
	EXPECT_EQ(LVRecGetModelIds(engine, nullptr), 0);

	// Learned but not generalised.
	Handle box(LoadSample("box.png"));
	NInt32 refId = -1;
	ASSERT_EQ(LVEngineUpdateModel(engine, model, box, &refId, &status), N_OK);
	EXPECT_EQ(status, LV_UPDATE_LEARNED);
	EXPECT_EQ(LVRecAddModel(engine, model, 1, &status), N_OK);
	EXPECT_EQ(status, LV_REC_MODEL_NOT_GENERALIZED);
	EXPECT_EQ(Flag(LVModelIsLocked, model), NFalse);
}

TEST_F(EngineFunctionsTest, LearningObjectsByMaskOutlineOrNeither)
{
	ASSERT_EQ(LVEngineCreateModel(engine, 0, model.out()), N_OK);
	Handle box(LoadSample("box.png"));
	const NUInt32 width = static_cast<NUInt32>(ImageWidth(box)), height = static_cast<NUInt32>(ImageHeight(box));
	Handle fullMask(MakeImage(npfGrayscale, width, height, 255)), emptyMask(MakeImage(npfGrayscale, width, height, 0));
	Handle outline(MakeShape(BoxOutline(box))), line(MakeShape({{1, 1}, {40, 40}}));
	// Masks and shapes are parallel arrays, one column for each object: a full mask, a box
	// outline, an empty mask, a two-point line, and neither. The last one shows that an object
	// given without mask or shape is still learned.
	const HNImage masks[] = {fullMask, nullptr, emptyMask, nullptr, nullptr};
	const HLVShape shapes[] = {nullptr, outline, nullptr, line, nullptr};
	NInt32 refIds[5], statuses[5];
	ASSERT_EQ(LVEngineUpdateModelWithShapes(engine, model, box, 5, masks, shapes, refIds, statuses), N_OK);
	EXPECT_EQ(std::vector<NInt32>(statuses, statuses + 5),
		(std::vector<NInt32>{LV_UPDATE_LEARNED, LV_UPDATE_LEARNED, LV_UPDATE_MASK_EMPTY, LV_UPDATE_SHAPE_INVALID,
			LV_UPDATE_LEARNED}));
	EXPECT_EQ(refIds[0], 0);
	EXPECT_EQ(refIds[1], 1);
	// Refused objects use up no reference id: the objects at 0, 1 and 4 are learned and get 0, 1
	// and 2. The entries for 2 and 3 are not looked at, as the array was never initialised.
	EXPECT_EQ(refIds[4], 2);

	// A generalised copy for the caller; the model itself stays as it was.
	NInt32 status = -1;
	ASSERT_EQ(LVEngineCreateGeneralizedModel(engine, model, &status, other.out()), N_OK);
	EXPECT_EQ(status, 1);
	ASSERT_NE(static_cast<HNObject>(other), nullptr);
	EXPECT_EQ(Flag(LVModelIsGeneralized, other), NTrue);
	EXPECT_EQ(Flag(LVModelIsGeneralized, model), NFalse);

	// Nodes go by reference id; an unknown one is refused.
	for (NInt32 refId : {0, 1, 2}) EXPECT_EQ(LVEngineRemoveFromModel(engine, model, refId), N_OK) << refId;
	// The three learned nodes were all the model had, so removing them makes it empty again.
	EXPECT_EQ(Flag(LVModelIsEmpty, model), NTrue);
	EXPECT_EQ(LVEngineRemoveFromModel(engine, model, 7), N_E_ARGUMENT);

	// A model in the set is locked against every change.
	ASSERT_EQ(LVRecAddModel(engine, other, 3, &status), N_OK);
	ASSERT_EQ(status, LV_REC_MODEL_ADDED);
	const NInt32 sentinel = -9;
	NInt32 refId = sentinel;
	status = sentinel;
	EXPECT_EQ(LVEngineUpdateModel(engine, other, box, &refId, &status), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Model is locked", nullptr);
	EXPECT_EQ(LVEngineRemoveFromModel(engine, other, 0), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Model is locked", nullptr);
	EXPECT_EQ(LVEngineGeneralizeModel(engine, other, &status), N_E_INVALID_OPERATION);
	NInt32 size = 0;
	ASSERT_EQ(LVModelGetSize(other, 0, &size), N_OK);
	std::vector<NByte> blob(static_cast<size_t>(size));
	NInt32 written = 0, read = 77;
	// The lock stops changes only; reading the size and saving still work on a model in the set.
	EXPECT_EQ(LVModelSave(other, blob.data(), size, 0, &written), N_OK);
	EXPECT_EQ(LVModelLoad(other, blob.data(), written, 0, &read), N_E_INVALID_OPERATION);
	// A refused load resets the count: 77 went in and 0 comes out.
	EXPECT_EQ(read, 0);
	EXPECT_EQ(LVRecClearModels(engine), N_OK);
	EXPECT_EQ(Flag(LVModelIsLocked, other), NFalse);
}

TEST_F(EngineFunctionsTest, TheSetKeepsItsIdsInOrderAndAPassWithoutResultsWritesNothing)
{
	*model.out() = LearnBox(engine);
	ASSERT_EQ(LVEngineCreateModel(engine, 0, other.out()), N_OK);
	NInt32 status = 0, generalizedSize = 0;
	// The second model: the first one stored and loaded again.
	ASSERT_EQ(LVModelGetSize(model, 0, &generalizedSize), N_OK);
	std::vector<NByte> blob(static_cast<size_t>(generalizedSize));
	NInt32 written = 0;
	ASSERT_EQ(LVModelSave(model, blob.data(), generalizedSize, 0, &written), N_OK);
	ASSERT_EQ(LVModelLoad(other, blob.data(), written, 0, nullptr), N_OK);
	ASSERT_EQ(LVRecAddModel(engine, model, -3, &status), N_OK);
	ASSERT_EQ(LVRecAddModel(engine, other, 12, &status), N_OK);
	// The id 13 is free, but the model is already in the set under 12. One model cannot be held
	// under two ids.
	EXPECT_EQ(LVRecAddModel(engine, other, 13, &status), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "The model is already added", nullptr);
	// The third slot is a guard: with two models in the set, 99 must survive the call.
	NInt32 ids[3] = {0, 0, 99};
	// A null array asks for the count only, which lets a caller size the array first.
	ASSERT_EQ(LVRecGetModelIds(engine, nullptr), 2);
	EXPECT_EQ(LVRecGetModelIds(engine, ids), 2);
	EXPECT_EQ(std::vector<NInt32>(ids, ids + 3), (std::vector<NInt32>{-3, 12, 99}));

	Handle nothing(LoadSample("graf1.png"));
	NBool recognized = -1;
	ASSERT_EQ(LVRecRecognize(engine, nothing, &recognized), N_OK);
	EXPECT_EQ(recognized, NFalse);
	// Seeded with the engine's handle, so any write to the slot by a pass without results would
	// show.
	HLVRecognitionDetails results[1] = {engine};
	EXPECT_EQ(LVRecGetAllDetails(engine, results), N_OK);
	EXPECT_EQ(results[0], static_cast<HNObject>(engine));
	NInt32 count = -1;
	EXPECT_EQ(LVRecGetDetailsCount(engine, &count), N_OK);
	EXPECT_EQ(count, 0);

	EXPECT_EQ(LVRecRemoveModel(engine, -3), N_OK);
	EXPECT_EQ(Flag(LVModelIsLocked, model), NFalse);
	EXPECT_EQ(LVRecRemoveModel(engine, -3), N_E_ARGUMENT);
	EXPECT_EQ(LVRecGetModelIds(engine, ids), 1);
	// The remaining id moves to the front: -3 stood here before the removal.
	EXPECT_EQ(ids[0], 12);
	EXPECT_EQ(LVRecClearModels(engine), N_OK);
	EXPECT_EQ(LVRecGetModelIds(engine, nullptr), 0);
}

TEST_F(EngineFunctionsTest, AModelIsMostSimilarToItself)
{
	*model.out() = LearnBox(engine);
	ASSERT_EQ(LVEngineCreateModel(engine, 0, other.out()), N_OK);
	NInt32 score = -1;
	// An empty model is refused as the reference, yet further down it is accepted as the model
	// compared and merely scores lower.
	EXPECT_EQ(LVRecSetReferenceModel(engine, other), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Model is empty", nullptr);
	ASSERT_EQ(LVRecSetReferenceModel(engine, model), N_OK);
	ASSERT_EQ(LVRecGetModelSimilarity(engine, model, &score), N_OK);
	EXPECT_GT(score, 0);
	NInt32 emptyScore = -1;
	ASSERT_EQ(LVRecGetModelSimilarity(engine, other, &emptyScore), N_OK);
	EXPECT_LT(emptyScore, score);
}

TEST_F(EngineFunctionsTest, ColourModelsTravelThroughBuffers)
{
	NInt32 size = 0;
	ASSERT_EQ(LVEngineGetObjectModelSize(engine, 0, &size), N_OK);
	ASSERT_GT(size, 0);
	// Eight bytes more than needed, so that the written count is shown to be the model's size and
	// not the buffer's.
	std::vector<NByte> buffer(static_cast<size_t>(size) + 8);
	NInt32 written = -1, read = -1;
	ASSERT_EQ(LVEngineSaveObjectModel(engine, buffer.data(), static_cast<NInt32>(buffer.size()), 0, &written), N_OK);
	EXPECT_EQ(written, size);
	// Bytes saved from the object model load as the holder model too, so both share one format.
	EXPECT_EQ(LVEngineLoadHolderModel(engine, buffer.data(), written, 0, &read), N_OK);
	EXPECT_EQ(read, size);
	// Reset because the holder load left the same size here, which would hide a count that was not
	// written.
	read = -1;
	EXPECT_EQ(LVEngineLoadObjectModel(engine, buffer.data(), written, 0, &read), N_OK);
	EXPECT_EQ(read, size);
	EXPECT_EQ(LVEngineLoadObjectModel(engine, buffer.data(), written, 0, nullptr), N_OK);

	// Too little room: refused, and the load's count says nothing was read.
	EXPECT_EQ(LVEngineLoadObjectModel(engine, buffer.data(), size - 1, 0, &read), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "bufferSize", nullptr);
	// The earlier load left the full size in the count, so the 0 comes from the refused call.
	EXPECT_EQ(read, 0);
	written = -1;
	EXPECT_LT(LVEngineSaveObjectModel(engine, buffer.data(), size - 1, 0, &written), 0);
	// Unlike the refused load, a refused save leaves its count untouched.
	EXPECT_EQ(written, -1);
	EXPECT_EQ(LVEngineResetObjectModel(engine), N_OK);
	EXPECT_EQ(LVEngineResetHolderModel(engine), N_OK);
	EXPECT_EQ(LVEngineResetBackgroundModel(engine), N_OK);
}

TEST_F(EngineFunctionsTest, ImageSizesAndSegmentation)
{
	LVSize size{-1, -1};
	EXPECT_EQ(LVEngineGetSegmentationImageSize(engine, &size), N_OK);
	EXPECT_EQ(size.Width, 0);
	EXPECT_EQ(size.Height, 0);
	EXPECT_EQ(LVRecGetTrackingImageSize(engine, &size), N_OK);
	EXPECT_EQ(size.Width, 0);
	EXPECT_EQ(size.Height, 0);
	// Two different sizes, so that a setter storing into the other's place would be noticed.
	const LVSize tracking{320, 240}, segmentation{32, 24};
	EXPECT_EQ(LVRecSetTrackingImageSize(engine, &tracking), N_OK);
	EXPECT_EQ(LVRecGetTrackingImageSize(engine, &size), N_OK);
	EXPECT_EQ(size.Width, 320);
	EXPECT_EQ(size.Height, 240);
	EXPECT_EQ(LVEngineSetSegmentationImageSize(engine, &segmentation), N_OK);
	EXPECT_EQ(LVEngineGetSegmentationImageSize(engine, &size), N_OK);
	EXPECT_EQ(size.Width, 32);
	EXPECT_EQ(size.Height, 24);

	// The images handed out are the engine's own.
	Handle frame(MakeImage(npfRgb, 32, 24, 90)), grey(MakeImage(npfGrayscale, 32, 24, 90));
	// Plain handles rather than Handle, because the caller does not own these images.
	HNImage hBackground = nullptr, hMask = nullptr, hSegmented = nullptr;
	NBool needMore = -1, foreground = -1;
	ASSERT_EQ(LVEngineLearnBackground(engine, frame, &hBackground, &needMore), N_OK);
	EXPECT_NE(hBackground, nullptr);
	// A single frame is not enough to finish learning the background.
	EXPECT_EQ(needMore, NTrue);
	ASSERT_EQ(LVEngineSegmentImage(engine, frame, &hMask, &hBackground, &hSegmented, &foreground), N_OK);
	EXPECT_NE(hMask, nullptr);
	EXPECT_NE(hSegmented, nullptr);
	// Either answer is accepted for this uniform frame; the check is only that the initial -1 was
	// replaced.
	EXPECT_TRUE(foreground == NTrue || foreground == NFalse);
	// Freeing an image the engine owns has no effect, so its width can still be read afterwards.
	NObjectFree(hMask);
	EXPECT_EQ(ImageWidth(hMask), 32u);

	HNImage hUntouched = nullptr;
	// The grey image has the frame's size and fill value, so the pixel format alone causes the
	// refusal.
	EXPECT_EQ(LVEngineLearnBackground(engine, grey, &hUntouched, &needMore), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "Pixel format of hImage is not npfRgb", nullptr);
	EXPECT_EQ(hUntouched, nullptr);
}

} // namespace EngineFunctionsCases
