// Learning and recognition with edge features (feature type 2) alone, and
// with both kinds, on the box sample.

#include <KitTest.h>

#include <FtrTemplateNEF.hpp>

#include <cmath>

#include "RecognitionTestSupport.h"
#include "engine/LVRecognitionDetails.h"

namespace EdgeRecognitionCases
{

using namespace RecognitionTest;
using Tessivar::Lumivane::Internal::FtrTemplateNEF;
using Tessivar::Lumivane::Internal::LVRecognitionDetails;
using Tessivar::Lumivane::Internal::MatchHypAgregator;

namespace
{

constexpr NInt32 KeypointFeatures = 1;
constexpr NInt32 EdgeFeatures = 2;
constexpr NInt32 SpeedHigh = 0;
constexpr NInt32 SpeedLow = 256;

// box.png turned 8 degrees clockwise, 0.8 times its size, its centre at
// the centre of a 512 x 384 image.  (In box_in_scene.png the box is turned
// as far at 0.556 times the size; edge matches at that size are few and
// depend on the exact position, so the plain-ground cases use a larger one.)
cv::Matx23d PlainGroundPose()
{
	const double angle = 8.0 * CV_PI / 180.0, scale = 0.8;
	const double c = scale * std::cos(angle), s = scale * std::sin(angle);
	const double boxCentreX = 323.0 / 2, boxCentreY = 222.0 / 2;
	return cv::Matx23d(c, -s, 256.0 - (c * boxCentreX - s * boxCentreY), s, c, 192.0 - (s * boxCentreX + c * boxCentreY));
}

class EdgeRecognitionTest : public ::testing::Test
{
protected:
	// The box learned from the whole of box.png with the given feature kinds,
	// in the set, recognised with the same kinds.
	void LearnBox(NInt32 featureType)
	{
		engine->lrnFeatureType = featureType;
		engine->recFeatureType = featureType;
		box = LearnWhole(*engine, boxPixels);
		NInt32 status = 0;
		engine->AddModel(box.get(), 5, &status);
		ASSERT_EQ(status, LVEngine::ModelAdded);
	}

	bool RecognizeAnything(const cv::Mat &pixels)
	{
		const ImagePtr image = ToImage(pixels);
		const double anyScore = -1e30;
		NBool recognized = NFalse;
		engine->Recognize(image.get(), &anyScore, &recognized);
		return recognized != NFalse;
	}

	const MatchHypAgregator::AgregatorDetailsInstance &FirstCandidate() const
	{
		return *engine->aggregator.GetCandidates(0)[0];
	}

	// The box drawn at PlainGroundPose on a mid-grey ground.
	cv::Mat BoxOnPlainGround() const
	{
		cv::Mat ground(384, 512, CV_8U, cv::Scalar(128));
		cv::warpAffine(boxPixels, ground, PlainGroundPose(), ground.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
		return ground;
	}

	const cv::Mat boxPixels = Sample("box.png");
	const cv::Mat scenePixels = Sample("box_in_scene.png");
	// Models outlive the engine, which lets them go first.
	ModelPtr box;
	EnginePtr engine = NewEngine();
};

TEST_F(EdgeRecognitionTest, EdgeLearningStoresShapeTemplatesOnly)
{
	LearnBox(EdgeFeatures);
	ASSERT_EQ(box->nodes.count, 1);
	EXPECT_EQ(box->nodes[0]->keypointTemplate, nullptr);
	const auto *pEdges = static_cast<const FtrTemplateNEF *>(box->nodes[0]->edgeTemplate);
	ASSERT_NE(pEdges, nullptr);
	ASSERT_GE(pEdges->GetTemplateCount(), 1);
	// Enough features for the shape matcher, which needs 10 and 8 inliers.
	EXPECT_GE(pEdges->GetTemplate(0).Count(), 100);
}

// Both aggregation modes: best-of for the thorough speed, clusters for the
// fast one.
class EdgeOnlySpeedTest : public EdgeRecognitionTest, public ::testing::WithParamInterface<NInt32>
{
};

TEST_P(EdgeOnlySpeedTest, TheBoxOnAPlainGroundIsFoundByItsEdgesAlone)
{
	LearnBox(EdgeFeatures);
	engine->recSpeed = GetParam();
	ASSERT_TRUE(RecognizeAnything(BoxOnPlainGround()));
	ASSERT_EQ(engine->GetDetailsCount(), 1);

	const MatchHypAgregator::AgregatorDetailsInstance &candidate = FirstCandidate();
	EXPECT_EQ(candidate.bestNmsfMember, -1);
	ASSERT_GE(candidate.bestNefMember, 0);
	// The pose the edge match found: the angle is the image-frame turn, the
	// scale the size ratio.
	const auto &edgeRef = candidate.members[candidate.bestNefMember];
	const auto &hypothesis = *static_cast<const Tessivar::Lumivane::Internal::SimilarityInstance *>(
		engine->nefModelDetails[0][edgeRef.nodeIndex]->GetInstance(edgeRef.instanceIndex));
	const cv::Matx23d pose = PlainGroundPose();
	EXPECT_NEAR(hypothesis.angle, std::atan2(pose(1, 0), pose(0, 0)), 0.06);
	EXPECT_NEAR(hypothesis.scale, std::hypot(pose(0, 0), pose(1, 0)), 0.03);
	EXPECT_GE(hypothesis.pairs.count, 8);

	const LVRecognitionDetails &result = *engine->GetDetails(0);
	EXPECT_EQ(result.modelId, 5u);
	// An edge part alone scores (e - 615.23) x 33.93595 + 14295.88, with the
	// constants as single-precision numbers and the result rounded to one.
	const double edgeScore = candidate.bestNefScore;
	const float expected =
		static_cast<float>((edgeScore - 615.22998046875) * 33.935951232910156 + 14295.8798828125);
	EXPECT_EQ(result.score, static_cast<double>(expected));
	EXPECT_GT(result.score, 100000.0);

	// The outline lands on the box: the whole image's outline moved by the pose.
	const double w = boxPixels.cols - 1, h = boxPixels.rows - 1;
	std::vector<cv::Point2d> corners{{0, 0}, {w, 0}, {w, h}, {0, h}}, placed;
	cv::transform(corners, placed, pose);
	const std::vector<cv::Point2d> ours = PointsOf(result.outline);
	ASSERT_EQ(ours.size(), 4u);
	EXPECT_LE(cv::norm(Centre(ours) - Centre(placed)), 6.0) << Centre(ours) << " against " << Centre(placed);
	EXPECT_NEAR(Area(ours) / Area(placed), 1.0, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Speeds, EdgeOnlySpeedTest, ::testing::Values(SpeedLow, SpeedHigh));

// In the photograph the box's edges do not survive extraction as they do in
// box.png: with the image's adaptive threshold at its cap of 40, the
// half-surround inhibition and chains of at least 32 points, none of the
// scene's 45 key points lies on the box, so no edge pair of the scene can
// correspond to one of the model's and no match reaches 8 inliers.  The
// pass then reports nothing rather than a misplaced box, even with no
// score threshold.
TEST_F(EdgeRecognitionTest, TheBoxInTheClutteredPhotographGivesNoEdgeResult)
{
	LearnBox(EdgeFeatures);
	for (const NInt32 speed : {SpeedLow, SpeedHigh})
	{
		SCOPED_TRACE(speed);
		engine->recSpeed = speed;
		EXPECT_FALSE(RecognizeAnything(scenePixels));
		EXPECT_EQ(engine->GetDetailsCount(), 0);
		// The scene had edge features; none of them matched.
		EXPECT_GE(engine->nefTestTemplate.GetTemplateCount(), 1);
	}
}

TEST_F(EdgeRecognitionTest, BothKindsFindThePhotographedBoxThroughItsKeypoints)
{
	LearnBox(KeypointFeatures | EdgeFeatures);
	ASSERT_NE(box->nodes[0]->edgeTemplate, nullptr);
	ASSERT_NE(box->nodes[0]->keypointTemplate, nullptr);
	ASSERT_TRUE(RecognizeAnything(scenePixels));
	ASSERT_EQ(engine->GetDetailsCount(), 1);
	const MatchHypAgregator::AgregatorDetailsInstance &candidate = FirstCandidate();
	EXPECT_GE(candidate.bestNmsfMember, 0);
	EXPECT_EQ(candidate.bestNefMember, -1);

	const std::vector<cv::Point2d> ours = PointsOf(engine->GetDetails(0)->outline);
	const std::vector<cv::Point2d> sift = SiftPlacement(boxPixels, scenePixels);
	EXPECT_LE(cv::norm(Centre(ours) - Centre(sift)), 10.0);
}

TEST_F(EdgeRecognitionTest, BothKindsOnAPlainGroundScoreTheEdgePartToo)
{
	LearnBox(KeypointFeatures | EdgeFeatures);
	ASSERT_TRUE(RecognizeAnything(BoxOnPlainGround()));
	ASSERT_EQ(engine->GetDetailsCount(), 1);
	const MatchHypAgregator::AgregatorDetailsInstance &candidate = FirstCandidate();
	ASSERT_GE(candidate.bestNmsfMember, 0);
	ASSERT_GE(candidate.bestNefMember, 0);
	const double w = box->nodes[0]->keypointTemplate->meanEdgeMeasure;
	const float expected = static_cast<float>(
		((w * candidate.bestNmsfScore * 0.25 + candidate.bestNefScore) / 10 - 463.4200134277344) *
			60.865638732910156 +
		14295.8798828125);
	EXPECT_EQ(engine->GetDetails(0)->score, static_cast<double>(expected));
}

}

} // namespace EdgeRecognitionCases
