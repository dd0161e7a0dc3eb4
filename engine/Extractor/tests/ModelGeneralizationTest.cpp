/*
 * Cross-matches models made of several views of one picture and checks how the support weight of
 * each keypoint changes. View warps a sample image, AddView extracts a template from it, and each
 * model node points to one template. GeneralizeModel then scores the nodes in ordered pairs, keeps
 * the scores in the nodes' rows and adds to the weights through the pairs it applies. Stored
 * scores are reused by later passes, so the tests change them between passes to steer the outcome.
 * ExpectedWeights works the weights out again from the applied flags.
 */
#include "FeatureTestSupport.h"
#include "ModelTestSupport.h"
#include <FtrExtractorNMSF.hpp>
#include <KitClassTest.h>
#include <LVQuantizer.hpp>
#include <ModelGeneralization.hpp>
#include <opencv2/imgproc.hpp>
#include <cmath>
#include <memory>
#include <vector>

namespace ModelGeneralizationCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;

namespace
{

FtrExtractorNMSF &Extractor()
{
	// Declared before the extractor, which keeps its address, and therefore destroyed after it.
	static LVQuantizer quantizer;
	static FtrExtractorNMSF extractor;
	extractor.SetQuantizer(&quantizer);
	return extractor;
}

// A sample image turned by degrees and scaled about its centre, on a canvas
// large enough for every view; pWarp receives the map from the sample.
cv::Mat View(double degrees, double scale, cv::Mat *pWarp = nullptr, const char *name = "box.png")
{
	const cv::Mat box = FeatureTest::LoadGrey(name);
	cv::Mat warp = cv::getRotationMatrix2D(cv::Point2f(box.cols / 2.0f, box.rows / 2.0f), degrees, scale);
	// The 60 pixels are half of what the canvas gains, so the sample's centre lands on the canvas
	// centre: a width of 300 moves it from 150 to 210, half of 420.
	warp.at<double>(0, 2) += 60;
	warp.at<double>(1, 2) += 60;
	cv::Mat view;
	// A mid grey border gives a weaker edge around the sample than black would against bright
	// content.
	cv::warpAffine(box, view, warp, cv::Size(box.cols + 120, box.rows + 120), cv::INTER_LINEAR,
		cv::BORDER_CONSTANT, cv::Scalar(128));
	if (pWarp) *pWarp = warp;
	return view;
}

// A model of one node per template.
struct Views
{
	// Owns the templates, while the model's nodes hold plain pointers to them. Those pointers stay
	// valid when this vector grows, because only the unique_ptrs move.
	std::vector<std::unique_ptr<FtrTemplateNMSF>> templates;
	ModelTest::Model model;

	void Add(std::unique_ptr<FtrTemplateNMSF> keypoints)
	{
		// The address must be taken before the pointer is moved into templates, which leaves the
		// parameter null.
		model.nodes.emplace_back().pKeypoints = keypoints.get();
		templates.push_back(std::move(keypoints));
	}
	void AddView(const cv::Mat &image)
	{
		auto keypoints = std::make_unique<FtrTemplateNMSF>();
		NInt32 extracted = 0;
		Extractor().ExtractFromImage(image, nullptr, keypoints.get(), &extracted);
		// Returns from AddView only: on failure no node is added and the calling test goes on.
		ASSERT_EQ(extracted, 1);
		Add(std::move(keypoints));
	}
	std::vector<NInt32> Weights(size_t node) const
	{
		const FtrTemplateNMSF &keypoints = *templates[node];
		// A copy, so that weights taken before a pass can be compared with those after it.
		return {keypoints.weights, keypoints.weights + keypoints.GetKeypointCount()};
	}
};

// Support counts as the applied pairs of the rows say, matched afresh.
std::vector<std::vector<NInt32>> ExpectedWeights(Views &views)
{
	std::vector<std::vector<NInt32>> weights;
	for (const auto &keypoints : views.templates)
		weights.emplace_back(static_cast<size_t>(keypoints->GetKeypointCount()), 1);
	FtrMatcherNMSF matcher;
	const NInt32 n = views.model.GetNodeCount();
	for (NInt32 a = 0; a < n; a++)
		for (NInt32 b = 0; b < n; b++)
		{
			// The flag at row a, column b belongs to the ordered pair (a, b), so (b, a) is looked
			// at separately. Pairs that were scored but not applied add nothing.
			if (views.model.nodes[static_cast<size_t>(a)].rows.Applied(b) != 1) continue;
			// The row's node is the test side and the column's node the model side. Swapping them
			// could give other pairs and so other weights.
			matcher.SetTestTemplate(views.templates[static_cast<size_t>(a)].get());
			IMatchingDetails *pDetails = nullptr;
			matcher.Match(views.templates[static_cast<size_t>(b)].get(), &pDetails);
			const auto &instance = *static_cast<const SimilarityInstance *>(pDetails->GetInstance(0));
			for (NInt32 k = 0; k < instance.pairs.count; k++)
			{
				// Both ends of a pair gain one. When a equals b, both increments go to the same
				// template, so a keypoint paired with itself gains two.
				weights[static_cast<size_t>(a)][static_cast<size_t>(instance.pairs[k].testIndex)]++;
				weights[static_cast<size_t>(b)][static_cast<size_t>(instance.pairs[k].modelIndex)]++;
			}
		}
	return weights;
}

}

TEST(ModelGeneralizationTest, NoNodesAndNodesWithoutEnoughKeypoints)
{
	FtrMatcherNMSF matcher;
	matcher.exploreAllPeaks = 1;
	ModelTest::Model model;
	NInt32 status = 0;
	GeneralizeModel(&matcher, &model, &status);
	// An empty model is reported by its own status and is not marked as generalized.
	EXPECT_EQ(status, 5);
	EXPECT_FALSE(model.state.isGeneralized);
	// The caller's setting has to be the same after the call, here and after the longer pass
	// below.
	EXPECT_EQ(matcher.exploreAllPeaks, 1);

	// Ten keypoints are too few; a node without template takes no part.
	FtrTemplateNMSF few;
	few.Allocate(10, 64);
	model.nodes.emplace_back().pKeypoints = &few;
	model.nodes.emplace_back();
	GeneralizeModel(&matcher, &model, &status);
	// Having nothing to match is still a completed pass once the model has nodes.
	EXPECT_EQ(status, 1);
	EXPECT_TRUE(model.state.isGeneralized);
	EXPECT_EQ(model.state.pairCount, 0u);
	// Nothing was ever matched: the mean stays a number.
	EXPECT_EQ(model.state.generalizationScore, 0.0f);
	EXPECT_EQ(few.pairCount, 0u);
	// No row is created for a node that takes no part.
	EXPECT_FALSE(model.nodes[0].rows.IsCreated());
	EXPECT_EQ(matcher.exploreAllPeaks, 1);

	// Zero covers a template with too few keypoints, a node without a template and indices on both
	// sides of the valid range.
	EXPECT_EQ(ModelNodeHasFeatures(&model, 0), 0);
	EXPECT_EQ(ModelNodeHasFeatures(&model, 1), 0);
	EXPECT_EQ(ModelNodeHasFeatures(&model, -1), 0);
	EXPECT_EQ(ModelNodeHasFeatures(&model, 2), 0);
	EXPECT_FALSE(IsNodeCrossMatched(&model, 0, 1));
	EXPECT_THROW_N(GeneralizeModel(nullptr, &model, &status), NArgumentNullException, N_E_ARGUMENT_NULL);
	EXPECT_THROW_N(GeneralizeModel(&matcher, &model, nullptr), NArgumentNullException, N_E_ARGUMENT_NULL);
}

TEST(ModelGeneralizationTest, NewNodesAreMatchedStoredScoresReused)
{
	Views views;
	views.AddView(View(0, 1.0));
	views.AddView(View(12, 0.9));
	views.AddView(View(-20, 1.15));
	FtrMatcherNMSF matcher;
	NInt32 status = 0;
	GeneralizeModel(&matcher, &views.model, &status);
	EXPECT_EQ(status, 1);
	// Ordered pairs including each node with itself: 3 * 3 = 9.
	EXPECT_EQ(views.model.state.pairCount, 9u);
	// Each template takes part in the three pairs of its row and the three of its column. The self
	// pair is in both and counts twice.
	for (const auto &keypoints : views.templates) EXPECT_EQ(keypoints->pairCount, 6u);
	double sum = 0.0;
	for (NInt32 a = 0; a < 3; a++)
	{
		ASSERT_EQ(views.model.nodes[static_cast<size_t>(a)].rows.GetLength(), 3);
		for (NInt32 b = 0; b < 3; b++) sum += views.model.nodes[static_cast<size_t>(a)].rows.Score(b);
	}
	// The mean runs over all nine scores, self pairs included.
	EXPECT_FLOAT_EQ(views.model.state.generalizationScore, static_cast<float>(sum / 9));
	for (size_t node = 0; node < 3; node++) EXPECT_EQ(views.Weights(node), ExpectedWeights(views)[node]) << node;
	// Node 2 is the last of three; index 3 does not exist yet.
	EXPECT_TRUE(IsNodeCrossMatched(&views.model, 2, 3));
	EXPECT_FALSE(IsNodeCrossMatched(&views.model, 3, 3));

	// A fourth node: the 9 stored scores are reused, 7 pairs matched.
	views.AddView(View(30, 0.8));
	const std::vector<double> stored = {views.model.nodes[0].rows.Score(1), views.model.nodes[2].rows.Score(0)};
	// A stored score is what the reuse reads, not a new match.
	views.model.nodes[0].rows.Score(1) = stored[0] + 0.5;
	GeneralizeModel(&matcher, &views.model, &status);
	// Of the 4 * 4 pairs, the new ones are three in the new column, three in the new row and the
	// self pair.
	EXPECT_EQ(views.model.state.pairCount, 16u);
	for (const auto &keypoints : views.templates) EXPECT_EQ(keypoints->pairCount, 8u);
	// The added 0.5 is still there, so this pair was not matched again; a new match would have
	// overwritten it.
	EXPECT_EQ(views.model.nodes[0].rows.Score(1), stored[0] + 0.5);
	EXPECT_EQ(views.model.nodes[2].rows.Score(0), stored[1]);
	EXPECT_EQ(views.model.nodes[3].rows.GetLength(), 4);
	// The fourth view moves the mean, so pairs may gain or lose their applied state. The weights
	// must follow the flags as they stand now.
	for (size_t node = 0; node < 4; node++) EXPECT_EQ(views.Weights(node), ExpectedWeights(views)[node]) << node;
}

TEST(ModelGeneralizationTest, APairAtTheMeanIsRevoked)
{
	Views views;
	views.AddView(View(0, 1.0));
	FtrMatcherNMSF matcher;
	NInt32 status = 0;
	GeneralizeModel(&matcher, &views.model, &status);
	// With one node the self pair is the only pair, so its score is the mean.
	ASSERT_EQ(views.model.state.pairCount, 1u);
	ModelTest::Node &node = views.model.nodes[0];
	const std::vector<NInt32> before = views.Weights(0);

	// The self pair, applied, scored just above the mean: it stays.
	CrossMatchPair pair{0, 0, {}, -1, 0.0};
	// Applied by hand, so that the passes below start from a pair whose support is already in the
	// weights.
	ApplyPair(&matcher, &views.model, pair);
	EXPECT_GT(pair.pairListCount, 10);
	EXPECT_EQ(node.rows.Applied(0), 1u);
	const std::vector<NInt32> applied = views.Weights(0);
	// Makes sure that applying changed something; otherwise the later return to the old weights
	// would prove nothing.
	EXPECT_NE(applied, before);
	const float mean = views.model.state.generalizationScore;
	node.rows.Score(0) = static_cast<double>(mean) + 1.0;
	GeneralizeModel(&matcher, &views.model, &status);
	EXPECT_EQ(node.rows.Applied(0), 1u);
	EXPECT_EQ(views.Weights(0), applied);

	// At the mean it is withdrawn, and not applied again.
	node.rows.Score(0) = static_cast<double>(mean);
	GeneralizeModel(&matcher, &views.model, &status);
	// The mean is a float and widens to double exactly, so the score set above equals it without
	// rounding.
	EXPECT_EQ(views.model.state.generalizationScore, mean);
	EXPECT_EQ(node.rows.Applied(0), 0u);
	// Revoking has to take back exactly what ApplyPair added, or support would drift with each
	// pass.
	EXPECT_EQ(views.Weights(0), before);
}

namespace
{

// Keypoints that every view sees gather support from the cross-matches;
// those that only one view has get none from them.
void ExpectSupportFollowsViews(const char *name)
{
	// The first view is neither turned nor scaled; the others differ little enough for most of the
	// sample to stay in sight.
	const double views[][2] = {{0, 1.0}, {8, 0.95}, {-6, 1.05}, {15, 1.0}, {-12, 0.9}};
	Views model;
	std::vector<cv::Mat> warps;
	for (const auto &view : views)
	{
		cv::Mat warp;
		model.AddView(View(view[0], view[1], &warp, name));
		// Added in the same order as the templates, so index v names one view in both lists.
		warps.push_back(warp);
	}
	FtrMatcherNMSF matcher;
	NInt32 status = 0;
	GeneralizeModel(&matcher, &model.model, &status);
	ASSERT_EQ(status, 1);

	// Node 0's keypoints, mapped into every other view: seen there when a
	// keypoint lies within 2 pixels.
	const FtrTemplateNMSF &first = *model.templates[0];
	cv::Mat toBox;
	// Positions go from view 0 back to the sample and from there into view v. View 0 is only
	// shifted by 60, so its point (100, 80) is (40, 20) in the sample.
	cv::invertAffineTransform(warps[0], toBox);
	double everySum = 0, onceSum = 0;
	int every = 0, once = 0;
	for (NInt32 k = 0; k < first.GetKeypointCount(); k++)
	{
		const cv::Point2d inBox(toBox.at<double>(0, 0) * first.x[k] + toBox.at<double>(0, 1) * first.y[k] +
				toBox.at<double>(0, 2),
			toBox.at<double>(1, 0) * first.x[k] + toBox.at<double>(1, 1) * first.y[k] + toBox.at<double>(1, 2));
		// Counts views and not keypoints: the break leaves a view after its first close keypoint,
		// so seen is at most 4.
		int seen = 0;
		for (size_t v = 1; v < warps.size(); v++)
		{
			const cv::Mat &w = warps[v];
			const double x = w.at<double>(0, 0) * inBox.x + w.at<double>(0, 1) * inBox.y + w.at<double>(0, 2);
			const double y = w.at<double>(1, 0) * inBox.x + w.at<double>(1, 1) * inBox.y + w.at<double>(1, 2);
			const FtrTemplateNMSF &other = *model.templates[v];
			for (NInt32 j = 0; j < other.GetKeypointCount(); j++)
				if (std::hypot(other.x[j] - x, other.y[j] - y) < 2.0)
				{
					seen++;
					break;
				}
		}
		// Only the two extremes are compared. Keypoints seen in one to three other views belong to
		// neither group.
		if (seen == static_cast<int>(warps.size()) - 1)
		{
			everySum += first.weights[k];
			every++;
		}
		else if (seen == 0)
		{
			onceSum += first.weights[k];
			once++;
		}
	}
	EXPECT_GT(every, 10);
	EXPECT_GT(once, 5);
	// The expectations above don't stop the function, so an empty group must be caught before the
	// divisions.
	if (every == 0 || once == 0) return;
	// The gap must exceed one whole unit of support, so a slight difference between the means is
	// not enough.
	EXPECT_GT(everySum / every, onceSum / once + 1.0)
		<< "mean support " << everySum / every << " of " << every << " keypoints seen everywhere, "
		<< onceSum / once << " of " << once << " seen once";
}

}

TEST(ModelGeneralizationTest, KeypointsSeenInEveryViewGainSupport)
{
	ExpectSupportFollowsViews("box.png");
}

} // namespace ModelGeneralizationCases
