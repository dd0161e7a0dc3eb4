/*
 * Runs whole pictures through the extractor and the matcher and checks where the best instance
 * puts the model. The first test warps one picture by known similarities, so the expected angle,
 * scale and corners follow from the warp matrix. The second looks for a box in a photographed
 * scene and takes the corners found through OpenCV's SIFT as the reference. Extract makes the
 * templates, MatchBest sets the test template before it matches the model, and Map carries model
 * points into the test image. The extractor and the matcher are static objects shared by the
 * tests, so settings made through one reference are seen by all its users.
 */
#include "FeatureTestSupport.h"
#include <FtrExtractorNMSF.hpp>
#include <FtrMatcherNMSF.hpp>
#include <KitClassTest.h>
#include <LVQuantizer.hpp>
#include <SimdLevel.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <cmath>
#include <memory>
#include <vector>

namespace KeypointMatchingCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;

namespace
{

constexpr double Pi = 3.14159265358979323846;

using Instance = MatchingDetailsNMSF::MatchedInstance;

// One extractor with the built-in codebook for the whole program.
FtrExtractorNMSF &Extractor()
{
	// Built on the first call and kept until the program ends. The quantizer comes first because
	// statics are destroyed in reverse order, so it outlives the extractor that holds its address.
	static LVQuantizer quantizer;
	static FtrExtractorNMSF extractor;
	extractor.SetQuantizer(&quantizer);
	return extractor;
}

std::unique_ptr<FtrTemplateNMSF> Extract(const cv::Mat &image, const cv::Mat *pMask = nullptr)
{
	auto keypoints = std::make_unique<FtrTemplateNMSF>();
	NInt32 extracted = 0;
	Extractor().ExtractFromImage(image, pMask, keypoints.get(), &extracted);
	// EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
	// returns a value. After a failure the caller still gets a template.
	EXPECT_EQ(extracted, 1);
	return keypoints;
}

// The model point (x, y) in the test image under an instance's transform.
cv::Point2d Map(const Instance &instance, double x, double y)
{
	// The centre and the offset from it are both cut to whole pixels, towards zero. The scale then
	// applies to the whole rotated position and not just to the offset, so the shift is not the
	// movement of the centre. With centre (100, 50), angle 0, scale 2 and shift (5, 0), the point
	// (110, 50) has dx = 10 and x1 = 110, and lands on (225, 100).
	const double cx = std::trunc(instance.centreX), cy = std::trunc(instance.centreY);
	const double dx = std::trunc(x - cx), dy = std::trunc(y - cy);
	const double x1 = cx + std::cos(instance.angle) * dx - std::sin(instance.angle) * dy;
	const double y1 = cy + std::sin(instance.angle) * dx + std::cos(instance.angle) * dy;
	return {instance.scale * x1 + instance.shiftX, instance.scale * y1 + instance.shiftY};
}

// The valid instance of the highest score, or NULL.
const Instance *Best(const IMatchingDetails *pDetails)
{
	const Instance *pBest = nullptr;
	for (NInt32 i = 0; i < pDetails->GetCount(); i++)
	{
		const auto *pInstance = static_cast<const Instance *>(pDetails->GetInstance(i));
		// The list can hold an invalid instance, so IsValid decides before the score does. The
		// comparison is strict, so the first of several equal scores wins.
		if (pInstance->IsValid() && (!pBest || pInstance->score > pBest->score)) pBest = pInstance;
	}
	return pBest;
}

const Instance *MatchBest(FtrMatcherNMSF &matcher, FtrTemplateNMSF &test, FtrTemplateNMSF &model)
{
	// The test template must be in place before Match, which takes only the model. The instance
	// found maps model coordinates to test coordinates, so swapping the two templates would give
	// the inverse transform.
	matcher.SetTestTemplate(&test);
	IMatchingDetails *pDetails = nullptr;
	matcher.Match(&model, &pDetails);
	EXPECT_EQ(pDetails->GetCount() > 0, true);
	return Best(pDetails);
}

FtrMatcherNMSF &RecognitionMatcher(NInt32 simdLevel)
{
	// Each call returns the same object and overwrites its level. The level has to be set before
	// SetTestTemplate, which checks it too.
	static FtrMatcherNMSF matcher;
	matcher.simdLevel = simdLevel;
	matcher.sameCodewordOnly = 1;
	matcher.weightedScore = 1;
	matcher.exploreAllPeaks = 1;
	return matcher;
}

std::vector<cv::Point2d> Corners(const cv::Mat &image)
{
	// The corners are the outermost pixel positions, so a 640 by 480 image gives 639 and 479. The
	// order is top left, top right, bottom right, bottom left; callers compare corner lists index
	// by index and depend on it.
	const double w = image.cols - 1, h = image.rows - 1;
	return {{0, 0}, {w, 0}, {w, h}, {0, h}};
}

double AngleBetween(double a, double b)
{
	// The result lies in 0 to Pi whatever number of full turns the inputs differ by. For 0.1 and 2
	// Pi - 0.1 the remainder is 2 Pi - 0.2, which is above Pi, so the result is 0.2.
	double d = std::fmod(std::fabs(a - b), 2 * Pi);
	return d > Pi ? 2 * Pi - d : d;
}

TEST(KeypointMatchingTest, WarpedCopiesAreRecoveredAtEverySimdLevel)
{
	const cv::Mat model = FeatureTest::LoadGrey("box_in_scene.png");
	ASSERT_FALSE(model.empty());
	auto modelTemplate = Extract(model);
	const struct
	{
		double degrees, scale, shiftX, shiftY;
	} cases[] = {{0, 1.0, 0, 0}, {20, 1.0, 15, -10}, {-35, 0.8, 30, 40}, {90, 1.25, -20, 60}, {170, 0.9, 10, 10}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.degrees << " degrees, scale " << c.scale);
		// A positive angle turns the picture counter-clockwise on the screen. With y pointing
		// down, the angle read from the first matrix column therefore has the opposite sign: 20
		// degrees here gives -20 degrees below.
		cv::Mat affine = cv::getRotationMatrix2D(cv::Point2f(model.cols / 2.0f, model.rows / 2.0f), c.degrees, c.scale);
		affine.at<double>(0, 2) += c.shiftX;
		affine.at<double>(1, 2) += c.shiftY;
		cv::Mat warped;
		cv::warpAffine(model, warped, affine, model.size() + cv::Size(200, 200), cv::INTER_LINEAR);
		auto testTemplate = Extract(warped);
		// The rotation in image coordinates, y down.
		const double angle = std::atan2(affine.at<double>(1, 0), affine.at<double>(0, 0));
		// The first column is the image of the unit x vector, so its length is the scale whatever
		// the rotation.
		const double scale = std::hypot(affine.at<double>(0, 0), affine.at<double>(1, 0));

		std::vector<double> scores;
		for (const NInt32 level : {SimdLevelPlain, SimdLevelSse2, SimdLevelSsse3})
		{
			// A level above the processor's can't be run here, so scores may end up with fewer
			// than three entries.
			if (level > ProcessorSimdLevel()) continue;
			const Instance *pBest = MatchBest(RecognitionMatcher(level), *testTemplate, *modelTemplate);
			// Stops the test before the null pointer would be read below.
			ASSERT_NE(pBest, nullptr) << "level " << level;
			scores.push_back(pBest->score);
			// Compared around the circle, since the matcher may report an equal angle a full turn
			// away.
			EXPECT_LE(AngleBetween(pBest->angle, angle) * 180 / Pi, 3.0);
			EXPECT_NEAR(pBest->scale / scale, 1.0, 0.03);
			for (const cv::Point2d &corner : Corners(model))
			{
				// The corner under the true warp matrix. It may lie outside the warped canvas,
				// which doesn't matter, as no pixel is read there.
				const cv::Point2d expected(affine.at<double>(0, 0) * corner.x + affine.at<double>(0, 1) * corner.y +
						affine.at<double>(0, 2),
					affine.at<double>(1, 0) * corner.x + affine.at<double>(1, 1) * corner.y + affine.at<double>(1, 2));
				// Angle, scale and shift act together here, so a wrong shift or centre convention
				// shows up even when the two checks above pass.
				EXPECT_LE(cv::norm(Map(*pBest, corner.x, corner.y) - expected), 3.0);
			}
		}
		// The vector routines change the speed only.
		for (double score : scores) EXPECT_EQ(score, scores[0]);
	}
}

// The box's corners in the scene by OpenCV's SIFT, a brute-force matcher
// with the ratio test and a RANSAC homography.
std::vector<cv::Point2d> SiftQuadrilateral(const cv::Mat &object, const cv::Mat &scene)
{
	auto sift = cv::SIFT::create();
	std::vector<cv::KeyPoint> objectPoints, scenePoints;
	cv::Mat objectDescriptors, sceneDescriptors;
	sift->detectAndCompute(object, cv::noArray(), objectPoints, objectDescriptors);
	sift->detectAndCompute(scene, cv::noArray(), scenePoints, sceneDescriptors);
	cv::BFMatcher matcher(cv::NORM_L2);
	std::vector<std::vector<cv::DMatch>> matches;
	// The two nearest scene descriptors of each box descriptor are needed for the ratio test. A
	// nearest distance of 150 passes against a second of 210 (0.75 * 210 = 157.5) but fails
	// against 190 (142.5).
	matcher.knnMatch(objectDescriptors, sceneDescriptors, matches, 2);
	std::vector<cv::Point2f> from, to;
	for (const auto &pair : matches)
		if (pair.size() == 2 && pair[0].distance < 0.75f * pair[1].distance)
		{
			from.push_back(objectPoints[static_cast<size_t>(pair[0].queryIdx)].pt);
			to.push_back(scenePoints[static_cast<size_t>(pair[0].trainIdx)].pt);
		}
	EXPECT_GE(from.size(), 10u);
	// RANSAC discards wrong pairs that survived the ratio test; a pair counts as an inlier up to 3
	// pixels from its predicted place.
	const cv::Mat homography = cv::findHomography(from, to, cv::RANSAC, 3.0);
	EXPECT_FALSE(homography.empty());
	std::vector<cv::Point2d> corners = Corners(object), mapped;
	cv::perspectiveTransform(corners, mapped, homography);
	return mapped;
}

TEST(KeypointMatchingTest, TheBoxIsFoundInTheSceneWhereSiftPutsIt)
{
	const cv::Mat box = FeatureTest::LoadGrey("box.png");
	const cv::Mat scene = FeatureTest::LoadGrey("box_in_scene.png");
	ASSERT_FALSE(box.empty());
	ASSERT_FALSE(scene.empty());
	auto boxTemplate = Extract(box);
	auto sceneTemplate = Extract(scene);
	FtrMatcherNMSF &matcher = RecognitionMatcher(ProcessorSimdLevel());
	const Instance *pFound = MatchBest(matcher, *sceneTemplate, *boxTemplate);
	ASSERT_NE(pFound, nullptr);
	// Copied out now, because the same matcher goes on to match the unrelated scenes below.
	const double boxScore = pFound->score;
	const std::vector<cv::Point2d> sift = SiftQuadrilateral(box, scene);
	const std::vector<cv::Point2d> corners = Corners(box);
	// The box is seen at a slant: its similarity is close, and the
	// homography of the instance's pairs (the engine's placement) closer.
	std::vector<cv::Point2f> from, to;
	for (NInt32 p = 0; p < pFound->pairs.count; p++)
	{
		// modelIndex counts in the box template and testIndex in the scene template, following the
		// roles given to MatchBest above.
		const MatchedPair pair = pFound->pairs[p];
		from.emplace_back(boxTemplate->x[pair.modelIndex], boxTemplate->y[pair.modelIndex]);
		to.emplace_back(sceneTemplate->x[pair.testIndex], sceneTemplate->y[pair.testIndex]);
	}
	// A homography has eight degrees of freedom and each pair fixes two, so four pairs are the
	// minimum.
	ASSERT_GE(from.size(), 4u);
	// Method 0 is a least squares fit over all the pairs without outlier rejection, so a wrong
	// pair in the instance would pull the corners away.
	const cv::Mat homography = cv::findHomography(from, to, 0);
	ASSERT_FALSE(homography.empty());
	std::vector<cv::Point2d> placed;
	cv::perspectiveTransform(corners, placed, homography);
	// All the corner lists come from Corners(box), so index i names the same corner in each. The
	// similarity gets twice the tolerance of the homography because it can't express the slant.
	for (size_t i = 0; i < 4; i++)
	{
		const cv::Point2d similar = Map(*pFound, corners[i].x, corners[i].y);
		EXPECT_LE(cv::norm(similar - sift[i]), 20.0) << "corner " << i << ": ours " << similar << ", SIFT's " << sift[i];
		EXPECT_LE(cv::norm(placed[i] - sift[i]), 10.0) << "corner " << i << ": ours " << placed[i] << ", SIFT's " << sift[i];
	}

	// Unrelated scenes: nothing, or far weaker.
	for (const char *name : {"fruits.jpg", "baboon.jpg", "graf1.png"})
	{
		SCOPED_TRACE(name);
		auto other = Extract(FeatureTest::LoadGrey(name));
		const Instance *pOther = MatchBest(matcher, *other, *boxTemplate);
		// A null result is a pass: a match that finds nothing still returns an invalid instance,
		// which Best skips.
		if (pOther)
		{
			EXPECT_LT(pOther->score, boxScore / 3) << pOther->pairs.count << " pairs";
		}
	}
}

}

} // namespace KeypointMatchingCases
