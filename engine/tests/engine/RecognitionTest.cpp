/*
 * Runs whole recognition passes on sample images and checks what the engine reports. SetUp learns
 * the box and adds it to the engine's set; a test then changes settings, calls Recognize and reads
 * the results through GetDetails. Placement is judged against an independent SIFT placement by
 * OpenCV, while repeated passes are compared with one another exactly. Results belong to the
 * engine and depend on its current set and last pass, so the tests also pin down when they stay,
 * when they are replaced and when their geometry is refused.
 */
#include <KitClassTest.h>
#include <KitTest.h>

#include <cmath>

#include "../../Extractor/tests/BlobTestSupport.h"
#include "RecognitionTestSupport.h"
#include "api/LVApiFrame.h"
#include "engine/ResultRules.h"
#include "models/LVModel.h"

namespace RecognitionCases
{

using namespace RecognitionTest;
using Tessivar::Lumivane::Internal::LVCatchAll;
using Tessivar::Lumivane::Internal::LVRecognitionDetails;
using Tessivar::Lumivane::Internal::SimilarityInstance;

namespace
{

constexpr NUInt32 BoxId = 41;

// The box learned from box.png (whole image) in the set of one engine.
class BoxRecognitionTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		box = LearnWhole(*engine, boxPixels);
		NInt32 status = 0;
		engine->AddModel(box.get(), BoxId, &status);
		ASSERT_EQ(status, LVEngine::ModelAdded);
	}

	// A copy of the values of one result, so that passes can be compared after the engine has
	// moved on to later ones.
	struct Result
	{
		NUInt32 modelId;
		double score;
		NInt32 transformType;
		std::vector<cv::Point2d> outline;
	};

	std::vector<Result> Results()
	{
		std::vector<Result> found;
		for (NInt32 i = 0; i < engine->GetDetailsCount(); i++)
		{
			const LVRecognitionDetails &details = *engine->GetDetails(i);
			found.push_back({details.modelId, details.score, details.transformType, PointsOf(details.outline)});
		}
		return found;
	}

	const cv::Mat boxPixels = Sample("box.png");
	const cv::Mat scenePixels = Sample("box_in_scene.png");
	// Models outlive the engine, which lets them go first.
	ModelPtr box;
	// Keeps further models alive for tests that learn their own; like box, it is declared before
	// the engine and so destroyed after it.
	std::vector<ModelPtr> more;
	EnginePtr engine = NewEngine();
};

TEST_F(BoxRecognitionTest, TheBoxIsFoundWhereSiftPlacesIt)
{
	ASSERT_TRUE(Recognize(*engine, scenePixels));
	ASSERT_EQ(engine->GetDetailsCount(), 1);
	const LVRecognitionDetails &result = *engine->GetDetails(0);
	EXPECT_EQ(result.modelId, BoxId);
	EXPECT_EQ(result.tracked, 0);
	EXPECT_GE(result.score, 100000.0);

	const std::vector<cv::Point2d> sift = SiftPlacement(boxPixels, scenePixels);
	ASSERT_EQ(sift.size(), 4u);
	const std::vector<cv::Point2d> ours = PointsOf(result.outline);
	ASSERT_EQ(ours.size(), 4u);
	// Compares centres in scene pixels, then the areas as a ratio: the position may be off by 10
	// pixels and the size by 15 percent.
	EXPECT_LE(cv::norm(Centre(ours) - Centre(sift)), 10.0) << Centre(ours) << " against " << Centre(sift);
	EXPECT_NEAR(Area(ours) / Area(sift), 1.0, 0.15);

	// The transform type follows from the match: a perspective only for
	// enough pairs spread evenly over the model.
	const auto match = engine->GetResultMatch(result);
	// The pairs hold indices, not coordinates: modelIndex selects a point in the x and y arrays of
	// the matched node's keypoint template.
	const SimilarityInstance &hypothesis = *match.pHypothesis;
	std::vector<cv::Point2f> modelPoints;
	for (NInt32 p = 0; p < hypothesis.pairs.count; p++)
	{
		const NInt32 index = hypothesis.pairs[p].modelIndex;
		modelPoints.emplace_back(match.pNode->keypointTemplate->x[index], match.pNode->keypointTemplate->y[index]);
	}
	// fitEllipse needs at least five points and throws on fewer.
	ASSERT_GE(modelPoints.size(), 5u);
	const cv::RotatedRect ellipse = cv::fitEllipse(modelPoints);
	// Long axis over short axis, so never below 1; the nearer to 1, the rounder the spread of the
	// points.
	const double ratio = std::max(ellipse.size.width, ellipse.size.height) /
		std::min(ellipse.size.width, ellipse.size.height);
	// Twelve pairs with a ratio of 1.2 give a perspective; twelve with 1.6, or nine with 1.2, give
	// a similarity. The score also takes part in the automatic choice, but the expectation above
	// already puts it at the limit of 100000 or more.
	const bool perspective = modelPoints.size() >= 10 && ratio < 1.5;
	EXPECT_EQ(result.transformType, perspective ? LVRecognitionDetails::TransformPerspective
											   : LVRecognitionDetails::TransformSimilarity);
}

TEST_F(BoxRecognitionTest, TheSimilaritySettingPlacesBySimilarity)
{
	// Has to be set before the pass, since the pass stores the transform type and the outline in
	// the result.
	engine->recTransformType = 3;
	ASSERT_TRUE(Recognize(*engine, scenePixels));
	ASSERT_EQ(engine->GetDetailsCount(), 1);
	EXPECT_EQ(engine->GetDetails(0)->transformType, LVRecognitionDetails::TransformSimilarity);
	const std::vector<cv::Point2d> ours = PointsOf(engine->GetDetails(0)->outline);
	const std::vector<cv::Point2d> sift = SiftPlacement(boxPixels, scenePixels);
	EXPECT_LE(cv::norm(Centre(ours) - Centre(sift)), 15.0);
}

TEST_F(BoxRecognitionTest, ScenesWithoutTheBoxGiveNoResult)
{
	for (const char *name : {"graf1.png", "building.jpg", "fruits.jpg", "messi5.jpg", "starry_night.jpg", "baboon.jpg",
			 "home.jpg", "aero1.jpg"})
	{
		SCOPED_TRACE(name);
		EXPECT_FALSE(Recognize(*engine, Sample(name)));
		EXPECT_EQ(engine->GetDetailsCount(), 0);
	}
}

TEST_F(BoxRecognitionTest, ColourScenesAreRecognisedToo)
{
	ASSERT_TRUE(Recognize(*engine, Sample("box_in_scene.png", true)));
	EXPECT_EQ(engine->GetDetailsCount(), 1);
}

TEST_F(BoxRecognitionTest, AThresholdAtTheScoreStillFinds)
{
	ASSERT_TRUE(Recognize(*engine, scenePixels));
	// Copied out of the result, because the passes below replace the results while the threshold
	// is still needed.
	const double score = engine->GetDetails(0)->score;
	const ImagePtr scene = ToImage(scenePixels);
	NBool recognized = NFalse;
	engine->Recognize(scene.get(), &score, &recognized);
	EXPECT_TRUE(recognized);
	// The next double above the score; 1e300 merely gives the direction. The two passes therefore
	// differ by the smallest possible step, which shows that a score equal to the threshold is
	// accepted.
	const double above = std::nextafter(score, 1e300);
	engine->Recognize(scene.get(), &above, &recognized);
	EXPECT_FALSE(recognized);
	EXPECT_EQ(engine->GetDetailsCount(), 0);
}

TEST_F(BoxRecognitionTest, AFeaturelessImageKeepsThePreviousResultsButReportsNothing)
{
	ASSERT_TRUE(Recognize(*engine, scenePixels));
	// Kept as a pointer: the comparison at the end asks for the very same result object, not for
	// an equal one found again.
	const LVRecognitionDetails *pBefore = engine->GetDetails(0);
	const cv::Mat flat(240, 320, CV_8UC1, cv::Scalar(128));
	EXPECT_FALSE(Recognize(*engine, flat));
	ASSERT_EQ(engine->GetDetailsCount(), 1);
	EXPECT_EQ(engine->GetDetails(0), pBefore);
}

TEST_F(BoxRecognitionTest, TheSameFeaturesAndResultsWithOneTwoFourAndEightWorkers)
{
	// Three models, so that workers share them out unevenly.
	more.push_back(LearnWhole(*engine, Sample("graf1.png")));
	more.push_back(LearnWhole(*engine, Sample("fruits.jpg")));
	NInt32 status = 0;
	engine->AddModel(more[0].get(), 7, &status);
	engine->AddModel(more[1].get(), 9, &status);
	// The first round uses keypoints alone, the second keypoints and edges together, the two flags
	// being combined with a bitwise or.
	for (const NInt32 features : {LVEngine::KeypointFeatures, LVEngine::KeypointFeatures | LVEngine::EdgeFeatures})
	{
		SCOPED_TRACE(features);
		engine->recFeatureType = features;
		struct Run
		{
			std::vector<NByte> keypoints, edges;
			std::vector<Result> results;
		};
		// One entry per worker count; entry 0, from the single worker, is the reference for the
		// others.
		std::vector<Run> runs;
		for (NInt32 workers : {1, 2, 4, 8})
		{
			engine->numThreads = workers;
			Recognize(*engine, scenePixels);
			// The templates are saved to bytes, so any difference in content or order counts.
			// Without edge features the edge bytes stay empty and the comparison below holds
			// trivially for them.
			runs.push_back({BlobTest::Saved(engine->nmsfTestTemplate),
				features & LVEngine::EdgeFeatures ? BlobTest::Saved(engine->nefTestTemplate) : std::vector<NByte>(), Results()});
		}
		EXPECT_GT(engine->nmsfTestTemplate.GetKeypointCount(), 100);
		if (features & LVEngine::EdgeFeatures)
		{
			EXPECT_GT(engine->nefTestTemplate.GetTemplateCount(), 0);
		}
		// The single result is demanded for keypoints alone. With edges added, the passes merely
		// have to agree with one another, whatever they find.
		if (features == LVEngine::KeypointFeatures)
		{
			ASSERT_EQ(runs[0].results.size(), 1u);
		}
		for (size_t r = 1; r < runs.size(); r++)
		{
			EXPECT_EQ(runs[r].keypoints, runs[0].keypoints);
			EXPECT_EQ(runs[r].edges, runs[0].edges);
			// Asserted, not just expected, because the loop below indexes both lists by the length
			// of one.
			ASSERT_EQ(runs[r].results.size(), runs[0].results.size());
			for (size_t i = 0; i < runs[r].results.size(); i++)
			{
				EXPECT_EQ(runs[r].results[i].modelId, runs[0].results[i].modelId);
				// Compared without tolerance: a score that depended on the order in which workers
				// finish could differ in its last bits and fail here.
				EXPECT_EQ(runs[r].results[i].score, runs[0].results[i].score);
				EXPECT_EQ(runs[r].results[i].transformType, runs[0].results[i].transformType);
				EXPECT_EQ(runs[r].results[i].outline, runs[0].results[i].outline);
			}
		}
	}
	// The pool keeps the threads of the widest pass; the calling thread is
	// its eighth worker.
	EXPECT_EQ(engine->workers.GetThreadCount(), 7);
}

// A fast pass checks the texture under the result against the model's.
TEST_F(BoxRecognitionTest, FastPassesWeighTheTextureIn)
{
	// The box from SetUp was learned under the default mode, so it leaves the set and the same
	// pixels are learned again after lrnMode has changed. The id can be used again once the set is
	// empty.
	engine->ClearModels();
	engine->lrnMode = 2;
	more.push_back(LearnWhole(*engine, boxPixels));
	NInt32 status = 0;
	engine->AddModel(more.back().get(), BoxId, &status);
	engine->recSpeed = 0;
	ASSERT_TRUE(Recognize(*engine, scenePixels));
	ASSERT_EQ(engine->GetDetailsCount(), 1);
	const LVRecognitionDetails &result = *engine->GetDetails(0);
	// The score is the mean of the match score and the texture vote, which
	// is 0 at worst and 10 x 100000 at best; the box's own texture votes.
	const auto &instance = *engine->aggregator.GetCandidates(0)[result.instanceIndex];
	// Recomputes the match score from the candidate behind the result. A bestNefMember below 0
	// stands for a match without an edge part.
	const float matchScore = Tessivar::Lumivane::Internal::ResultScore(true, instance.bestNmsfScore,
		instance.bestNefMember >= 0, instance.bestNefScore, engine->GetResultMatch(result).pNode->keypointTemplate->meanEdgeMeasure);
	// The mean solved for the vote: from score = (match + vote) / 2 follows vote = 2 x score -
	// match. A score of 400000 with a match score of 200000 would mean a vote of 600000.
	const double vote = 2.0 * result.score - matchScore;
	EXPECT_GT(vote, 0.0) << result.score << " from " << matchScore;
	EXPECT_LE(vote, 1000000.0);
}

TEST_F(BoxRecognitionTest, MoreThreadsThanMatchersRunEightWorkers)
{
	// More than the engine has matchers for: the worker count is cut to MatcherCount, and a pass
	// must still work with that setting.
	engine->numThreads = 64;
	EXPECT_EQ(engine->GetWorkerCount(), LVEngine::MatcherCount);
	EXPECT_TRUE(Recognize(*engine, scenePixels));
}

TEST_F(BoxRecognitionTest, ResultsOfAnEarlierSetAreOutOfDate)
{
	ASSERT_TRUE(Recognize(*engine, scenePixels));
	const LVRecognitionDetails &result = *engine->GetDetails(0);
	// The same call succeeds before the removal, so the failure below is due to the changed set
	// alone.
	EXPECT_EQ(engine->GetModelTemplateIndex(result), 0);
	engine->RemoveModel(BoxId);
	EXPECT_EQ(LVCatchAll([&] { engine->GetModelTemplateIndex(result); }), N_E_INVALID_OPERATION);
	EXPECT_EQ(LVCatchAll([&] { engine->GetResultMatch(result); }), N_E_INVALID_OPERATION);
	// The result object itself stays readable.
	EXPECT_EQ(result.modelId, BoxId);
}

TEST_F(BoxRecognitionTest, AnEmptySetExtractsAndFindsNothing)
{
	engine->ClearModels();
	EXPECT_FALSE(Recognize(*engine, scenePixels));
	EXPECT_EQ(engine->GetDetailsCount(), 0);
	// The keypoints of the image are extracted even though there is no model to match them
	// against.
	EXPECT_GT(engine->nmsfTestTemplate.GetKeypointCount(), 0);
}

TEST_F(BoxRecognitionTest, ResultAccessChecksItsArguments)
{
	ASSERT_TRUE(Recognize(*engine, scenePixels));
	EXPECT_EQ(LVCatchAll([&] { engine->GetDetails(-1); }), N_E_ARGUMENT_OUT_OF_RANGE);
	// With one result the only valid index is 0, so 1 is the first one past the end.
	EXPECT_EQ(LVCatchAll([&] { engine->GetDetails(1); }), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_EQ(LVCatchAll([&] { engine->GetAllDetails(nullptr); }), N_E_ARGUMENT_NULL);
	NBool recognized = NFalse;
	EXPECT_EQ(LVCatchAll([&] { engine->Recognize(nullptr, nullptr, &recognized); }), N_E_ARGUMENT_NULL);
	// The refused calls above, the null image included, have left the earlier result in place.
	ASSERT_EQ(engine->GetDetailsCount(), 1);
	HLVRecognitionDetails handles[1] = {};
	EXPECT_EQ(engine->GetAllDetails(handles), 1);
	// The array receives the handles of the engine's own result objects, the same ones that
	// GetDetails leads to.
	EXPECT_EQ(handles[0], engine->GetDetails(0)->GetHandle());
}

TEST_F(BoxRecognitionTest, LearningAndRecognitionAtAReducedScaleFindTheBox)
{
	engine->ClearModels();
	// Both factors are set before learning, so that the model and the scene are reduced alike.
	engine->lrnImageRescaleFactor = 0.75;
	engine->recImageRescaleFactor = 0.75;
	more.push_back(LearnWhole(*engine, boxPixels));
	LVModel *smallBox = more.back().get();
	// The reduced size is cut to whole pixels and the last pixel is one less: 101 columns give
	// 75.75, then 75, and the corner lies at 74.
	const double w = static_cast<int>(boxPixels.cols * 0.75) - 1, h = static_cast<int>(boxPixels.rows * 0.75) - 1;
	EXPECT_EQ(PointsOf(*smallBox->nodes[0]->outline), (std::vector<cv::Point2d>{{0, 0}, {w, 0}, {w, h}, {0, h}}));
	NInt32 status = 0;
	engine->AddModel(smallBox, BoxId, &status);
	ASSERT_TRUE(Recognize(*engine, scenePixels));
	ASSERT_EQ(engine->GetDetailsCount(), 1);
	// The outline lies in the reduced working image.
	const std::vector<cv::Point2d> sift = SiftPlacement(boxPixels, scenePixels);
	const std::vector<cv::Point2d> ours = PointsOf(engine->GetDetails(0)->outline);
	// Dividing by 0.75 takes the centre back to full-size pixels, in which the SIFT placement is
	// given: 75 becomes 100.
	EXPECT_LE(cv::norm(Centre(ours) / 0.75 - Centre(sift)), 15.0);
}

// The scene moved by a few pixels each frame, then the box taken away.
TEST_F(BoxRecognitionTest, TrackingFollowsTheBoxUntilItIsGone)
{
	engine->SetUseTracking(1);
	// The tracker takes images of exactly this size, and a pass without it set is refused, so it
	// comes before the first Recognize.
	engine->SetTrackingImageSize(scenePixels.cols, scenePixels.rows);
	ASSERT_TRUE(Recognize(*engine, scenePixels));
	ASSERT_EQ(engine->GetDetailsCount(), 1);
	// Cleared by the full pass that found the box: the tracker has been started, and the next pass
	// can track.
	EXPECT_EQ(engine->trackerNeedsInit, 0);
	const double score = engine->GetDetails(0)->score;
	const cv::Point2d start = Centre(PointsOf(engine->GetDetails(0)->outline));

	for (int frame = 1; frame <= 4; frame++)
	{
		SCOPED_TRACE(frame);
		// Grows with the frame and is applied to the original scene: frame 1 is shifted by (3,
		// -2), frame 4 by (12, -8). The expected centre is thus always start plus shift, with no
		// errors adding up between frames.
		const cv::Point2d shift(3.0 * frame, -2.0 * frame);
		const cv::Mat move = (cv::Mat_<double>(2, 3) << 1, 0, shift.x, 0, 1, shift.y);
		cv::Mat moved;
		cv::warpAffine(scenePixels, moved, move, scenePixels.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
		ASSERT_TRUE(Recognize(*engine, moved));
		ASSERT_EQ(engine->GetDetailsCount(), 1);
		const LVRecognitionDetails &result = *engine->GetDetails(0);
		EXPECT_EQ(result.tracked, 1);
		EXPECT_EQ(result.modelId, BoxId);
		// Tracking does not score anew; the result carries the score of the full pass unchanged.
		EXPECT_EQ(result.score, score);
		EXPECT_LE(cv::norm(Centre(PointsOf(result.outline)) - (start + shift)), 3.0);
	}

	// The box gone: the tracker loses it and the same pass recognises
	// afresh, finding nothing.
	cv::Mat empty;
	// Brought to the scene's size, because a tracking pass refuses other sizes.
	cv::resize(Sample("building.jpg"), empty, scenePixels.size());
	EXPECT_FALSE(Recognize(*engine, empty));
	EXPECT_EQ(engine->GetDetailsCount(), 0);
	EXPECT_EQ(engine->trackerNeedsInit, 1);

	// And found again by the next full pass.
	ASSERT_TRUE(Recognize(*engine, scenePixels));
	// Zero shows that the box came from a full recognition and not from a tracker still running.
	EXPECT_EQ(engine->GetDetails(0)->tracked, 0);
}

TEST_F(BoxRecognitionTest, TrackingNeedsTheTrackingSize)
{
	engine->SetUseTracking(1);
	// The kind of error tells the two cases apart: no size set at all is an invalid operation, a
	// size that differs from the image's is a bad argument.
	EXPECT_EQ(LVCatchAll([&] { Recognize(*engine, scenePixels); }), N_E_INVALID_OPERATION);
	engine->SetTrackingImageSize(320, 240);
	EXPECT_EQ(LVCatchAll([&] { Recognize(*engine, scenePixels); }), N_E_ARGUMENT);
	// At high speed there is no tracking and no size check.
	engine->recSpeed = 0;
	EXPECT_TRUE(Recognize(*engine, scenePixels));
	// Still waiting for a start although the box was found, so the fast pass has not touched the
	// tracker.
	EXPECT_EQ(engine->trackerNeedsInit, 1);
}

}

} // namespace RecognitionCases
