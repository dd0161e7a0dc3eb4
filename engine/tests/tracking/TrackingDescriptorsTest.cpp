/*
 * Checks the 32-byte descriptors of image windows and the distance between them. An image is
 * smoothed and set as the frame, then a window is described at a position, scale and angle. The
 * tests look at the length of the result, its behaviour under rotation and the way the distance is
 * averaged.
 */
#include "tracking/TrackingDescriptors.h"
#include "tracking/TransformMatrix.h"

#include "TrackingImages.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <array>

namespace TrackingDescriptorsCases
{

namespace
{

using namespace Tessivar::Lumivane::Internal;

// Converts to float before the blur, so the smoothed values keep their fractions, and sets the
// frame before describing.
std::array<NByte, 32> Describe(const cv::Mat &grey, cv::Point2f at, float scale, float angle)
{
	cv::Mat smooth;
	grey.convertTo(smooth, CV_32F);
	cv::GaussianBlur(smooth, smooth, cv::Size(0, 0), 1.0);
	TrackingDescriptors describer;
	describer.SetFrame(smooth);
	std::array<NByte, 32> d{};
	describer.Describe(scale, at.x, at.y, angle, d.data());
	return d;
}

TEST(TrackingDescriptors, FlatWindowGivesZerosAndTextureIsNormalised)
{
	const cv::Mat flat(64, 64, CV_8UC1, cv::Scalar(90));
	EXPECT_EQ(Describe(flat, {32, 32}, 4, 0), (std::array<NByte, 32>{}));
	cv::Mat texture;
	cv::resize(TrackingImages::SampleGrey("graf1.png"), texture, {200, 160});
	const std::array<NByte, 32> d = Describe(texture, {100, 80}, 4, 0);
	double sum = 0;
	// The bytes hold the components times 512, so 0.25 is stored as 128. Dividing again gives a
	// sum of squares near 1.
	for (NByte v : d) sum += (v / 512.0) * (v / 512.0);
	EXPECT_NEAR(sum, 1.0, 0.1); // unit length before the byte rounding
}

// An object turned by a transform of angle a is described at angle -a, as
// the tracker does: the descriptor then stays what it was.
TEST(TrackingDescriptors, FollowsTheTransformAngle)
{
	cv::Mat texture;
	cv::resize(TrackingImages::SampleGrey("graf1.png"), texture, {200, 160});
	const cv::Point2f centre(100, 80);
	const std::array<NByte, 32> upright = Describe(texture, centre, 4, 0);
	const float angle = 0.5f;
	TransformMatrix turn;
	turn.SetSimilarity(angle, centre.x, centre.y, 1, 1, 0, 0);
	cv::Mat turned;
	// The transform is stored column by column while Matx23f is filled row by row, hence the order
	// 0, 3, 6, 1, 4, 7.
	cv::warpAffine(texture, turned, cv::Matx23f(turn.m[0], turn.m[3], turn.m[6], turn.m[1], turn.m[4], turn.m[7]),
		texture.size());
	const float same = MeanSquaredDifference(upright.data(), Describe(turned, centre, 4, -angle).data(), 32);
	const float unturned = MeanSquaredDifference(upright.data(), Describe(turned, centre, 4, 0).data(), 32);
	EXPECT_LT(same, 200);
	EXPECT_LT(same * 4, unturned);
}

TEST(TrackingDescriptors, MeanSquaredDifferenceUsesWholeBlocksOf16)
{
	std::array<NByte, 40> a{}, b{};
	b[0] = 4;  // 16 after squaring
	b[35] = 9; // beyond the last whole block of 16: not counted
	EXPECT_FLOAT_EQ(MeanSquaredDifference(a.data(), b.data(), 32), 0.5f);
	// The sum stays 16 but is divided by the full 40, giving 0.4. Counting b[35] would give (16 +
	// 81) / 40 = 2.425.
	EXPECT_FLOAT_EQ(MeanSquaredDifference(a.data(), b.data(), 40), 0.4f);
}

}

} // namespace TrackingDescriptorsCases
