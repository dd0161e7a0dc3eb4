/*
 * Builds the tracking tests' frames from sample images. Drawing the patch and computing where its
 * points land share one matrix, so the expected positions match the pixels.
 */
#include "TrackingImages.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace TrackingImages
{

namespace
{

cv::Matx23f PatchMatrix(const cv::Mat &patch, float angle, float scale, cv::Point2f centre)
{
	const float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
	const cv::Point2f half(patch.cols * 0.5f, patch.rows * 0.5f);
	// The offsets bring the patch middle to centre: an unturned 100 by 60 patch at (300, 250) gets
	// the offset (250, 220).
	return {c, -s, centre.x - (c * half.x - s * half.y), s, c, centre.y - (s * half.x + c * half.y)};
}

}

cv::Mat SampleGrey(const std::string &name)
{
	const std::string path = "/usr/share/doc/opencv-doc/examples/data/" + name;
	cv::Mat image = cv::imread(path, cv::IMREAD_GRAYSCALE);
	// EXPECT does not stop the test, so the empty image is still returned.
	EXPECT_FALSE(image.empty()) << "cannot read " << path;
	return image;
}

cv::Mat Frame(const cv::Mat &background, const cv::Mat &patch, float angle, float scale, cv::Point2f centre)
{
	cv::Mat frame = background.clone();
	const cv::Matx23f m = PatchMatrix(patch, angle, scale, centre);
	cv::Mat warped, mask;
	cv::warpAffine(patch, warped, m, frame.size(), cv::INTER_LINEAR);
	// Nearest neighbour keeps the mask at 0 or 255; interpolated edge values would be non-zero and
	// copy extra pixels darkened by the black surround.
	cv::warpAffine(cv::Mat(patch.size(), CV_8UC1, cv::Scalar(255)), mask, m, frame.size(), cv::INTER_NEAREST);
	warped.copyTo(frame, mask);
	return frame;
}

cv::Point2f PatchToFrame(cv::Point2f p, const cv::Mat &patch, float angle, float scale, cv::Point2f centre)
{
	const cv::Matx23f m = PatchMatrix(patch, angle, scale, centre);
	return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2)};
}

}
