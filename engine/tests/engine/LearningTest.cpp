/*
 * Learns models from a sample picture and checks the status, reference id, outline and templates
 * that each learned object receives. The usual order is to learn, which adds nodes, then to
 * generalise, then to add the model to the engine's set. Joining the set locks the model, after
 * which learning, generalising and removing nodes are refused and only a generalised copy can be
 * made. The last group starts from a model of three views and takes nodes away again.
 */
#include <KitClassTest.h>
#include <KitTest.h>

#include <cmath>

#include "RecognitionTestSupport.h"
#include "api/LVApiFrame.h"
#include "models/LVModel.h"

namespace LearningCases
{

using namespace RecognitionTest;
using Tessivar::Lumivane::Internal::LVCatchAll;

namespace
{

// The corners run from the top left through the top right and bottom right to the bottom left, the
// same order in which the whole-image border is stored, so point lists can be compared directly.
std::vector<NPointD> Corners(double left, double top, double right, double bottom)
{
	return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

using ShapePtr = KitTest::Owned<LVShape>;

ShapePtr Outline(const std::vector<NPointD> &points)
{
	ShapePtr shape(new LVShape());
	for (const NPointD &p : points) shape->AddPoint(&p);
	return shape;
}

class LearningTest : public ::testing::Test
{
protected:
	// What UpdateModel reported, with one status and one reference id for each object, in the
	// order the objects were given.
	struct Learned
	{
		std::vector<NInt32> statuses;
		std::vector<NUInt32> refIds;
	};

	// Learns one object for each position in the two lists. The shorter list is padded with nulls,
	// and an object with neither mask nor outline stands for the whole image.
	Learned Learn(const cv::Mat &pixels, std::vector<HNImage> masks, std::vector<LVShape *> outlines)
	{
		const size_t n = std::max(masks.size(), outlines.size());
		masks.resize(n, nullptr);
		outlines.resize(n, nullptr);
		// -1 and 77 are filler values: an entry that UpdateModel left unwritten would keep them
		// and fail the comparisons.
		Learned learned{std::vector<NInt32>(n, -1), std::vector<NUInt32>(n, 77)};
		const ImagePtr image = ToImage(pixels);
		engine->UpdateModel(*model, image.get(), static_cast<NInt32>(n), masks.data(), outlines.data(),
			learned.refIds.data(), learned.statuses.data());
		return learned;
	}

	// Returns the status: 1 when the model was generalised, 5 when it has no nodes.
	NInt32 Generalize(LVModel &target)
	{
		NInt32 status = 0;
		engine->GeneralizeModel(target, &status);
		return status;
	}

	const cv::Mat boxPixels = Sample("box.png");
	// Models outlive the engine, which lets them go first.
	ModelPtr model{new LVModel()};
	EnginePtr engine = NewEngine();
};

TEST_F(LearningTest, TheWholeImageBecomesOneNodeWithTheImageBorder)
{
	const Learned learned = Learn(boxPixels, {nullptr}, {nullptr});
	EXPECT_EQ(learned.statuses, std::vector<NInt32>{LVEngine::LearnedStatus});
	EXPECT_EQ(learned.refIds, std::vector<NUInt32>{0});
	ASSERT_EQ(model->nodes.count, 1);
	// The border runs along the last pixel's index and not the pixel count: a picture 200 pixels
	// wide has its right side at x = 199.
	const double w = boxPixels.cols - 1, h = boxPixels.rows - 1;
	EXPECT_EQ(PointsOf(*model->nodes[0]->outline), (std::vector<cv::Point2d>{{0, 0}, {w, 0}, {w, h}, {0, h}}));
	EXPECT_NE(model->nodes[0]->keypointTemplate, nullptr);
	EXPECT_EQ(model->nodes[0]->edgeTemplate, nullptr);
	EXPECT_EQ(model->nodes[0]->textureTemplate, nullptr);
	// Learning alone leaves the model ungeneralised; that takes the separate call below.
	EXPECT_EQ(model->isGeneralized, 0u);
	EXPECT_EQ(Generalize(*model), 1);
	EXPECT_EQ(model->isGeneralized, 1u);
}

TEST_F(LearningTest, EachObjectGetsItsStatus)
{
	// Object 0: an empty mask; 1: an outline of two points; 2: the right
	// half outlined; 3: the whole image; 4: a mask over the left half; 5:
	// an empty mask and a bad outline.
	cv::Mat zeros(boxPixels.size(), CV_8UC1, cv::Scalar(0)), leftHalf = zeros.clone();
	leftHalf(cv::Rect(0, 0, boxPixels.cols / 2, boxPixels.rows)).setTo(255);
	const ImagePtr emptyMask = ToImage(zeros), halfMask = ToImage(leftHalf);
	const ShapePtr line = Outline({{1, 1}, {50, 50}});
	const ShapePtr right = Outline(Corners(boxPixels.cols / 2.0, 0, boxPixels.cols - 1.0, boxPixels.rows - 1.0));
	const Learned learned =
		Learn(boxPixels, {emptyMask.get(), nullptr, nullptr, nullptr, halfMask.get(), emptyMask.get()},
			{nullptr, line.get(), right.get(), nullptr, nullptr, line.get()});
	// The outline test comes after the mask test and wins (object 5).
	EXPECT_EQ(learned.statuses, (std::vector<NInt32>{2, 3, 1, 1, 1, 3}));
	// Ids are handed out to learned objects only, so objects 2, 3 and 4 get 0, 1 and 2. A failed
	// object also reads 0, the same as the first node, so the status has to be looked at before
	// the id.
	EXPECT_EQ(learned.refIds, (std::vector<NUInt32>{0, 0, 0, 1, 2, 0}));
	ASSERT_EQ(model->nodes.count, 3);
	EXPECT_EQ(PointsOf(*model->nodes[0]->outline), PointsOf(*right));
	// A mask's outline is the hull of its set pixels.
	const std::vector<cv::Point2d> hull = PointsOf(*model->nodes[2]->outline);
	ASSERT_FALSE(hull.empty());
	// The mask's set columns end one pixel before cols / 2, so every hull point lies strictly to
	// the left of it.
	for (const cv::Point2d &p : hull) EXPECT_LT(p.x, boxPixels.cols / 2.0);
}

// A picture of one even grey has nothing for the extractor to find. The object gets a status
// instead of an exception, and no node is added.
TEST_F(LearningTest, AnImageWithoutFeaturesGivesStatusFour)
{
	const cv::Mat flat(200, 200, CV_8UC1, cv::Scalar(90));
	const Learned learned = Learn(flat, {nullptr}, {nullptr});
	EXPECT_EQ(learned.statuses, std::vector<NInt32>{LVEngine::NoFeaturesStatus});
	EXPECT_EQ(model->nodes.count, 0);
}

TEST_F(LearningTest, MasksMustBeGrey)
{
	const ImagePtr colourMask = ToImage(cv::Mat(boxPixels.size(), CV_8UC3, cv::Scalar(255, 255, 255)));
	HNImage masks[1] = {colourMask.get()};
	NUInt32 refIds[1] = {};
	NInt32 statuses[1] = {};
	const ImagePtr image = ToImage(boxPixels);
	// LVCatchAll turns the exception thrown by the engine into its result code, which is what the
	// tests compare. The mask is refused for its three channels, although every pixel is set.
	EXPECT_EQ(LVCatchAll([&] { engine->UpdateModel(*model, image.get(), 1, masks, nullptr, refIds, statuses); }),
		N_E_ARGUMENT);
	EXPECT_EQ(LVCatchAll([&] { engine->UpdateModel(*model, image.get(), 1, nullptr, nullptr, nullptr, statuses); }),
		N_E_ARGUMENT_NULL);
	EXPECT_EQ(LVCatchAll([&] { engine->UpdateModel(*model, image.get(), 1, nullptr, nullptr, refIds, nullptr); }),
		N_E_ARGUMENT_NULL);
	EXPECT_EQ(LVCatchAll([&] { engine->UpdateModel(*model, nullptr, 1, nullptr, nullptr, refIds, statuses); }),
		N_E_ARGUMENT_NULL);
	// None of the refused calls may leave a node behind.
	EXPECT_EQ(model->nodes.count, 0);
}

TEST_F(LearningTest, RescalingLearnsTheOutlineAtTheWorkingScale)
{
	engine->lrnImageRescaleFactor = 0.5;
	const ShapePtr leftPart = Outline(Corners(20, 30, 150, 200));
	const Learned learned = Learn(boxPixels, {nullptr}, {leftPart.get()});
	ASSERT_EQ(learned.statuses, std::vector<NInt32>{1});
	// The caller's outline is left as it was; the node holds it at half size.
	EXPECT_EQ(leftPart->Points()[1].X, 150.0);
	// Every coordinate is halved: (150, 200) becomes (75, 100). Halves are exact in binary, so the
	// points can be compared by equality.
	const std::vector<cv::Point2d> outline = PointsOf(*model->nodes[0]->outline);
	EXPECT_EQ(outline, (std::vector<cv::Point2d>{{10, 15}, {75, 15}, {75, 100}, {10, 100}}));
	// Every keypoint lies under the mask drawn from it.
	const auto &keypoints = *model->nodes[0]->keypointTemplate;
	ASSERT_GT(keypoints.GetKeypointCount(), 0);
	for (NInt32 i = 0; i < keypoints.GetKeypointCount(); i++)
	{
		// Half a pixel of tolerance on each side: an outline from x = 10 to x = 75 admits
		// keypoints from 9.5 to 75.5.
		EXPECT_GE(keypoints.x[i], 9.5f);
		EXPECT_LE(keypoints.x[i], 75.5f);
		EXPECT_GE(keypoints.y[i], 14.5f);
		EXPECT_LE(keypoints.y[i], 100.5f);
	}
}

TEST_F(LearningTest, TheThirdLearningModeAddsTextures)
{
	engine->lrnMode = 2;
	const ShapePtr left = Outline(Corners(0, 0, 160, 222));
	// Object 0 is the whole picture and object 1 its left part, so that two different regions
	// yield textures to compare.
	const Learned learned = Learn(boxPixels, {nullptr, nullptr}, {nullptr, left.get()});
	EXPECT_EQ(learned.statuses, (std::vector<NInt32>{1, 1}));
	ASSERT_EQ(model->nodes.count, 2);
	for (NInt32 i = 0; i < 2; i++)
	{
		const auto *pTexture =
			static_cast<const Tessivar::Lumivane::Internal::FtrTemplateTexture *>(model->nodes[i]->textureTemplate);
		ASSERT_NE(pTexture, nullptr);
		ASSERT_NE(pTexture->header, nullptr);
		EXPECT_EQ(pTexture->header->count, 96u);
	}
	// The two regions differ, and so do their textures.
	const auto *pWhole = static_cast<const Tessivar::Lumivane::Internal::FtrTemplateTexture *>(
		model->nodes[0]->textureTemplate);
	const auto *pLeft = static_cast<const Tessivar::Lumivane::Internal::FtrTemplateTexture *>(
		model->nodes[1]->textureTemplate);
	EXPECT_FALSE(std::equal(pWhole->values, pWhole->values + 96, pLeft->values));

	// Mode 1 learns no texture. The model keeps its two earlier nodes, so the new one is at index
	// 2.
	engine->lrnMode = 1;
	Learn(boxPixels, {nullptr}, {nullptr});
	EXPECT_EQ(model->nodes[2]->textureTemplate, nullptr);
}

TEST_F(LearningTest, EdgeFeaturesAloneMakeNodesToo)
{
	engine->lrnFeatureType = 2;
	const Learned learned = Learn(boxPixels, {nullptr}, {nullptr});
	EXPECT_EQ(learned.statuses, std::vector<NInt32>{1});
	ASSERT_EQ(model->nodes.count, 1);
	EXPECT_EQ(model->nodes[0]->keypointTemplate, nullptr);
	EXPECT_NE(model->nodes[0]->edgeTemplate, nullptr);
}

// Shows the lock from both sides: generalising works before the model joins the set and is refused
// afterwards, as is learning. The generalised copy starts out unlocked, while its source stays
// locked in the set.
TEST_F(LearningTest, GeneralisingAModelInTheSetIsRefusedButACopyCanBeMade)
{
	Learn(boxPixels, {nullptr}, {nullptr});
	EXPECT_EQ(Generalize(*model), 1);
	NInt32 status = 0;
	engine->AddModel(model.get(), 1, &status);
	ASSERT_EQ(status, LVEngine::ModelAdded);
	EXPECT_EQ(LVCatchAll([&] { Generalize(*model); }), N_E_INVALID_OPERATION);
	EXPECT_EQ(LVCatchAll([&] { Learn(boxPixels, {nullptr}, {nullptr}); }), N_E_INVALID_OPERATION);
	ModelPtr copy(engine->CreateGeneralizedModel(*model, &status));
	EXPECT_EQ(status, 1);
	ASSERT_NE(copy, nullptr);
	EXPECT_FALSE(copy->IsLocked());
	EXPECT_EQ(copy->isGeneralized, 1u);
	EXPECT_EQ(copy->nodes.count, 1);
	EXPECT_TRUE(model->IsLocked());
}

TEST_F(LearningTest, AModelWithoutNodesHasNothingToGeneralise)
{
	EXPECT_EQ(Generalize(*model), 5);
	NInt32 status = 0;
	EXPECT_EQ(engine->CreateGeneralizedModel(*model, &status), nullptr);
	EXPECT_EQ(status, 5);
	// Not generalised, it cannot join the set.
	Learn(boxPixels, {nullptr}, {nullptr});
	// The model now has a node but has not been generalised, so the engine answers with a status
	// and does not add it.
	engine->AddModel(model.get(), 1, &status);
	EXPECT_EQ(status, LVEngine::ModelNotGeneralized);
}

// Three views of the box: as it is, turned and smaller.
class NodeRemovalTest : public LearningTest
{
protected:
	// The views are learned in turn and receive the ids 0, 1 and 2, which the tests use to name
	// the node to remove. Generalising comes last, because the tests look at how removal updates a
	// generalised model.
	void SetUp() override
	{
		cv::Mat turned, smaller;
		const cv::Point2f centre(boxPixels.cols / 2.0f, boxPixels.rows / 2.0f);
		cv::warpAffine(boxPixels, turned, cv::getRotationMatrix2D(centre, 25.0, 1.0), boxPixels.size());
		cv::resize(boxPixels, smaller, cv::Size(), 0.8, 0.8, cv::INTER_AREA);
		for (const cv::Mat &view : {boxPixels, turned, smaller}) Learn(view, {nullptr}, {nullptr});
		ASSERT_EQ(model->nodes.count, 3);
		ASSERT_EQ(Generalize(*model), 1);
	}
};

TEST_F(NodeRemovalTest, RemovingANodeKeepsTheModelGeneralised)
{
	// The argument is a reference id and not a position. The remaining nodes keep their ids, 0 and
	// 2, although the second moves to index 1.
	engine->RemoveFromModel(*model, 1);
	ASSERT_EQ(model->nodes.count, 2);
	EXPECT_EQ(model->nodes[0]->refId, 0u);
	EXPECT_EQ(model->nodes[1]->refId, 2u);
	EXPECT_EQ(model->isGeneralized, 1u);
	// Each of the two nodes is counted against both nodes, itself included: 2 x 2 = 4. The
	// per-node rows and the keypoint templates must shrink to match.
	EXPECT_EQ(model->pairCount, 4u);
	EXPECT_TRUE(std::isfinite(model->generalizationScore));
	for (NInt32 i = 0; i < 2; i++)
	{
		EXPECT_EQ(model->nodes[i]->crossRows.GetLength(), 2);
		EXPECT_EQ(model->nodes[i]->keypointTemplate->pairCount, 4u);
	}
	// The matcher's settings came back.
	EXPECT_EQ(engine->nmsfMatchers[0].exploreAllPeaks, 0);
	// The model still joins the set and is still found.
	NInt32 status = 0;
	engine->AddModel(model.get(), 3, &status);
	EXPECT_EQ(status, LVEngine::ModelAdded);
	EXPECT_TRUE(Recognize(*engine, Sample("box_in_scene.png")));
}

TEST_F(NodeRemovalTest, AModelInTheSetKeepsItsNodes)
{
	NInt32 status = 0;
	engine->AddModel(model.get(), 3, &status);
	// The refusal comes as an exception, and its message stays readable through the last error
	// afterwards.
	const NResult result = LVCatchAll([&] { engine->RemoveFromModel(*model, 1); });
	EXPECT_EQ(result, N_E_INVALID_OPERATION);
	EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), "Model is locked");
	EXPECT_EQ(model->nodes.count, 3);
}

// Takes the model down to no nodes at all. With a single node left there is no second view to
// compare it with, and the score must still be a finite number.
TEST_F(NodeRemovalTest, TheLastNodesGoWithoutDividingByZero)
{
	engine->RemoveFromModel(*model, 0);
	engine->RemoveFromModel(*model, 2);
	ASSERT_EQ(model->nodes.count, 1);
	EXPECT_TRUE(std::isfinite(model->generalizationScore));
	// One node left: removed without an update, so no longer generalised.
	engine->RemoveFromModel(*model, 1);
	EXPECT_EQ(model->nodes.count, 0);
	EXPECT_EQ(model->isGeneralized, 0u);
	// With the node gone its id is unknown, and asking for it again is an argument error.
	EXPECT_EQ(LVCatchAll([&] { engine->RemoveFromModel(*model, 1); }), N_E_ARGUMENT);
}

}

} // namespace LearningCases
