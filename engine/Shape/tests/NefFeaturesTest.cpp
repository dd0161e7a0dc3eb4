/*
 * Tests edge-pair features from the single ray up to matching. The lower tests use flat gradient
 * images and key points laid out on one row, so that single descriptor bytes can be computed by
 * hand. The upper ones draw a scene, extract templates from it and match warped copies against the
 * original, which exercises extractor and matcher together. As the warp is known, the match can be
 * judged against it: first by where the paired model features land, then by angle and scale.
 */
#include <FtrExtractorNEF.hpp>
#include <FtrMatcherNEF.hpp>
#include <NefFeatures.hpp>

#include "LineWalker.h"

#include <KitClassTest.h>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace NefFeaturesCases
{

using namespace Tessivar::Lumivane::Internal;

namespace
{

TEST(NefFeaturesTest, RaysStepLikeBresenham)
{
	const struct
	{
		cv::Point from, to;
		std::vector<cv::Point> steps;
	} cases[] = {{{0, 0}, {3, 1}, {{1, 0}, {2, 1}, {3, 1}}}, {{2, 2}, {2, 2}, {}},
		{{3, 1}, {0, 0}, {{2, 1}, {1, 0}, {0, 0}}}};
	// The start pixel is not returned but the end pixel is, so equal ends give no step at all.
	// Walked backwards, the line from (0, 0) to (3, 1) passes the same inner pixels.
	for (const auto &c : cases)
	{
		LineWalker walker;
		walker.Init(c.from.x, c.from.y, c.to.x, c.to.y);
		std::vector<cv::Point> steps;
		int x, y;
		while (walker.Next(x, y)) steps.emplace_back(x, y);
		EXPECT_EQ(steps, c.steps) << c.from << " -> " << c.to;
	}
}

TEST(NefFeaturesTest, PairDirectionsAndMasks)
{
	const struct
	{
		cv::Point p, q;
		float ux, uy, distance;
	} cases[] = {{{0, 0}, {0, -5}, 0, 1, 5}, {{0, 0}, {-4, 0}, 1, 0, 4}, {{0, 0}, {3, 4}, 0.6f, 0.8f, 5},
		{{0, 0}, {-3, -4}, -0.6f, -0.8f, 5}};
	// The two axis-parallel pairs give a positive unit vector although q lies above or to the left
	// of p, while the slanted pair (-3, -4) keeps its signs. The returned distance is the plain
	// length in each case.
	for (const auto &c : cases)
	{
		cv::Point2f u;
		EXPECT_FLOAT_EQ(PairDirection(c.p, c.q, &u), c.distance);
		EXPECT_NEAR(u.x, c.ux, 1e-6);
		EXPECT_NEAR(u.y, c.uy, 1e-6);
	}
	cv::Mat mask(4, 4, CV_8U, cv::Scalar(0));
	// at takes the row before the column, so the second pixel is the point x 3, y 2 used below.
	mask.at<uchar>(1, 1) = mask.at<uchar>(2, 3) = 1;
	// An empty mask lets the pair through; with a mask, both ends have to lie on non-zero pixels.
	EXPECT_TRUE(InsideMask(cv::Mat(), {0, 0}, {1, 1}));
	EXPECT_TRUE(InsideMask(mask, {1, 1}, {3, 2}));
	EXPECT_FALSE(InsideMask(mask, {1, 1}, {0, 0}));
}

// Corner key points on one chain at the given x positions of row 50.
struct KeyPointLine
{
	// Each corner keeps a pointer to this chain, so the object has to stay where it was built for
	// as long as its key points are used.
	EdgeChain chain;
	NefKeyPoints keyPoints;

	explicit KeyPointLine(const std::vector<int> &xs)
	{
		std::vector<cv::Point> points;
		for (int x : xs) points.emplace_back(x, 50);
		chain.Init(points);
		for (int i = 0; i < static_cast<int>(xs.size()); i++)
		{
			auto point = std::make_unique<ChainPoint>();
			// No coordinates are stored in the point itself; its place is the entry of the chain
			// at this index.
			point->index = i;
			point->chain = &chain;
			point->value = 0.5f;
			point->support = 10;
			keyPoints.corners.push_back(std::move(point));
		}
	}
};

TEST(NefFeaturesTest, OnlyKeyPointsMoreThan25PixelsApartArePaired)
{
	const cv::Mat magnitude(100, 100, CV_32F, cv::Scalar(1)), orientation(100, 100, CV_32F, cv::Scalar(0));
	const struct
	{
		int secondX;
		size_t pairs;
	} cases[] = {{35, 0}, {36, 2}};
	// From x 10 to 35 is exactly 25 pixels and gives nothing. To 36 it is 26 and gives two
	// features, one for each order of the points.
	for (const auto &c : cases)
	{
		KeyPointLine line({10, c.secondX});
		NefFeatureGroups groups;
		PairNefKeyPoints(line.keyPoints, magnitude, orientation, groups);
		EXPECT_EQ(groups[0].size(), c.pairs) << c.secondX;
		// Only corners were supplied, so the other three groups have nothing to pair.
		EXPECT_TRUE(groups[1].empty() && groups[2].empty() && groups[3].empty());
	}
	KeyPointLine line({10, 40});
	NefFeatureGroups groups;
	PairNefKeyPoints(line.keyPoints, magnitude, orientation, groups);
	ASSERT_EQ(groups[0].size(), 2u);
	const EdgePairFeature &f = groups[0][0];
	// The feature sits midway between 10 and 40 and its scale is their distance. The swapped pair
	// points the opposite way, hence pi below.
	EXPECT_FLOAT_EQ(f.x, 25.0f);
	EXPECT_FLOAT_EQ(f.scale, 30.0f);
	EXPECT_FLOAT_EQ(f.direction, 0.0f);
	EXPECT_NEAR(groups[0][1].direction, 3.14159265f, 1e-6);
	// The corner value 0.5 is scaled from [0, pi] to a byte range, about 40.6, then weighted by
	// 0.625 and cut to 25. The support of 10 over the distance of 30 gives 85.
	EXPECT_EQ(f.descriptor[0], static_cast<NByte>(0.5f * 255.0f / 3.14159265f * 0.625f));
	EXPECT_EQ(f.descriptor[2], static_cast<NByte>(10.0f / 30.0f * 255.0f));
	// Equal strengths on every ray normalise to 0.
	for (int k = 25; k < 32; k++) EXPECT_EQ(f.descriptor[k], 0) << k;
	// A mask that leaves out one point leaves out its pairs.
	cv::Mat mask(100, 100, CV_8U, cv::Scalar(255));
	mask.at<uchar>(50, 40) = 0;
	line.keyPoints.mask = mask;
	NefFeatureGroups masked;
	PairNefKeyPoints(line.keyPoints, magnitude, orientation, masked);
	EXPECT_TRUE(masked[0].empty());
}

TEST(NefFeaturesTest, RaysWithoutEdgesGiveNoFeature)
{
	cv::Mat magnitude(100, 100, CV_32F, cv::Scalar(0)), orientation(100, 100, CV_32F, cv::Scalar(0));
	KeyPointLine line({10, 60});
	EdgePairFeature feature;
	// With zero strength everywhere the rays meet no edge, and the pair is turned down instead of
	// getting a descriptor of zeros.
	EXPECT_FALSE(DescribePair(*line.keyPoints.corners[0], *line.keyPoints.corners[1], magnitude, orientation, &feature));
	magnitude.setTo(0.5);
	EXPECT_TRUE(DescribePair(*line.keyPoints.corners[0], *line.keyPoints.corners[1], magnitude, orientation, &feature));
	// The first strongest pixel of a ray wins: here its first step.
	EXPECT_EQ(feature.descriptor[18], static_cast<NByte>(1.0f / 25.0f * 255.0f * 0.4375f));
}

// A low-texture object: a filled outline with straight and round parts on
// a plain background.
cv::Mat OutlineScene(double angleDegrees, double scale)
{
	cv::Mat object(480, 640, CV_8U, cv::Scalar(30));
	const std::vector<cv::Point> polygon{{200, 120}, {420, 140}, {460, 260}, {380, 360}, {300, 300}, {230, 350},
		{180, 250}};
	cv::fillPoly(object, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar(200));
	cv::circle(object, cv::Point(320, 230), 40, cv::Scalar(90), cv::FILLED);
	cv::rectangle(object, cv::Rect(250, 170, 30, 60), cv::Scalar(140), cv::FILLED);
	// Turns about the image centre. The matching test builds the same matrix again to predict
	// positions, so the centre must be the same in both places.
	const cv::Mat warp = cv::getRotationMatrix2D(cv::Point2f(320, 240), angleDegrees, scale);
	cv::Mat scene;
	// Areas that the warp uncovers are filled with the background's 30, so that it adds no edges
	// of its own.
	cv::warpAffine(object, scene, warp, object.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(30));
	return scene;
}

TEST(NefFeaturesTest, ExtractorFillsOneTemplatePerLevelAndRefusesBadInput)
{
	FtrExtractorNEF extractor;
	FtrTemplateNEF nefTemplate;
	NInt32 extracted = -1;
	const cv::Mat scene = OutlineScene(0, 1);
	// Two extra levels beside the base allow at most three templates.
	extractor.parameters.extraLevels = 2;
	extractor.ExtractFromImage(scene, nullptr, &nefTemplate, &extracted);
	EXPECT_EQ(extracted, 1);
	EXPECT_GE(nefTemplate.GetTemplateCount(), 1);
	EXPECT_LE(nefTemplate.GetTemplateCount(), 3);
	for (NInt32 i = 0; i < nefTemplate.GetTemplateCount(); i++)
	{
		const ShapeFeatureTemplate &level = nefTemplate.GetTemplate(i);
		EXPECT_EQ(level.GetGroupCount(), 4);
		for (NInt32 f = 0; f < level.Count(); f++)
		{
			ASSERT_GE(level.x[f], 0);
			ASSERT_LT(level.x[f], 640);
			// Follows from the pairing rule, which drops points that are 25 pixels or less apart.
			ASSERT_GT(level.scale[f], 25.0f);
		}
	}
	// Too small for any level, or blank: nothing, and no failure.
	const cv::Mat images[] = {cv::Mat(100, 100, CV_8U, cv::Scalar(0)), cv::Mat(300, 300, CV_8U, cv::Scalar(90))};
	for (const cv::Mat &image : images)
	{
		FtrTemplateNEF empty;
		extractor.ExtractFromImage(image, nullptr, &empty, &extracted);
		// On the first pass extracted still holds 1 from the scene above, so the 0 must have been
		// written by this call.
		EXPECT_EQ(extracted, 0);
		EXPECT_EQ(empty.GetTemplateCount(), 0);
	}
	// A colour image is converted as stored; a mask must match the image.
	cv::Mat colour;
	cv::cvtColor(scene, colour, cv::COLOR_GRAY2BGR);
	FtrTemplateNEF fromColour;
	extractor.parameters.extraLevels = 0;
	extractor.ExtractFromImage(colour, nullptr, &fromColour, &extracted);
	EXPECT_EQ(extracted, 1);
	const cv::Mat smallMask(10, 10, CV_8U, cv::Scalar(1));
	EXPECT_THROW_N(extractor.ExtractFromImage(scene, &smallMask, &fromColour, &extracted), Tessivar::NArgumentException,
		N_E_ARGUMENT);
	// An empty mask region gives no pairs.
	const cv::Mat zeroMask(scene.size(), CV_8U, cv::Scalar(0));
	FtrTemplateNEF masked;
	extractor.ExtractFromImage(scene, &zeroMask, &masked, &extracted);
	EXPECT_EQ(extracted, 0);
}

// The mean distance between the test features of an instance's pairs and
// their model features carried by the known warp.
double PairMisfit(const MatchingDetailsNEF::MatchedInstance &instance, const ShapeFeatureTemplate &test,
	const ShapeFeatureTemplate &model, const cv::Mat &warp)
{
	double sum = 0;
	for (NInt32 k = 0; k < instance.pairs.count; k++)
	{
		const auto &pair = instance.pairs[k];
		const double mx = model.x[pair.modelIndex], my = model.y[pair.modelIndex];
		const double ex = warp.at<double>(0, 0) * mx + warp.at<double>(0, 1) * my + warp.at<double>(0, 2);
		const double ey = warp.at<double>(1, 0) * mx + warp.at<double>(1, 1) * my + warp.at<double>(1, 2);
		sum += std::hypot(test.x[pair.testIndex] - ex, test.y[pair.testIndex] - ey);
	}
	// Needs at least one pair, or this would divide 0 by 0; the caller passes only an instance
	// that reports itself valid.
	return sum / instance.pairs.count;
}

TEST(NefFeaturesTest, EdgeOnlyMatchingRecoversRotationAndScale)
{
	const struct
	{
		double angle, scale;
	} cases[] = {{0, 1}, {20, 1.0}, {-30, 1.15}, {10, 0.9}};
	FtrExtractorNEF extractor;
	FtrTemplateNEF model;
	NInt32 extracted = 0;
	// The model comes once from the unturned scene, and each case is matched against it.
	extractor.ExtractFromImage(OutlineScene(0, 1), nullptr, &model, &extracted);
	ASSERT_EQ(extracted, 1);
	for (const auto &c : cases)
	{
		FtrTemplateNEF test;
		extractor.ExtractFromImage(OutlineScene(c.angle, c.scale), nullptr, &test, &extracted);
		ASSERT_EQ(extracted, 1) << c.angle;
		FtrMatcherNEF matcher;
		matcher.SetTestTemplate(&test);
		IMatchingDetails *pDetails = nullptr;
		matcher.Match(&model, &pDetails);
		auto *pResults = static_cast<MatchingDetailsNEF *>(pDetails);
		const MatchingDetailsNEF::MatchedInstance *pBest = nullptr;
		for (NInt32 i = 0; i < pResults->GetCount(); i++)
		{
			const auto *pInstance = pResults->GetInstance(i);
			// Strictly greater, so the earlier of two equal scores stays.
			if (pInstance->IsValid() && (!pBest || pInstance->score > pBest->score)) pBest = pInstance;
		}
		ASSERT_NE(pBest, nullptr) << c.angle;
		const cv::Mat warp = cv::getRotationMatrix2D(cv::Point2f(320, 240), c.angle, c.scale);
		const double misfit = PairMisfit(*pBest, test.GetTemplate(pBest->testTemplateIndex),
			model.GetTemplate(pBest->modelTemplateIndex), warp);
		// The mean error in pixels also depends on the direction of the turn, which the angle
		// check below leaves out.
		EXPECT_LT(misfit, 6.0) << c.angle << " " << c.scale;
		const double pi = 3.14159265358979323846;
		// Drops the sign and folds the angle into [0, 180]: 340 degrees becomes 20, and -30
		// becomes 30, hence the comparison with the absolute value of the case.
		double angle = std::fmod(std::fabs(pBest->angle) * 180 / pi, 360.0);
		if (angle > 180) angle = 360 - angle;
		EXPECT_NEAR(angle, std::fabs(c.angle), 4.0) << pBest->angle;
		// Either the scale or its inverse may fit: for 1.15, a reported 0.87 passes as 1 / 0.87 is
		// 1.149.
		EXPECT_TRUE(std::fabs(pBest->scale - c.scale) < 0.08 || std::fabs(1 / pBest->scale - c.scale) < 0.08)
			<< pBest->scale;
	}
}

}

} // namespace NefFeaturesCases
