#ifndef KIT_SIFT_HOMOGRAPHY_H_INCLUDED
#define KIT_SIFT_HOMOGRAPHY_H_INCLUDED

// OpenCV's own placement of one image in another, against which tests check
// the engine's: SIFT, ratio-tested brute-force matches, RANSAC homography.
// Header-only: the tests that use it link OpenCV themselves.

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>

#include <string>
#include <vector>

namespace KitTest
{

// The homography from the object image onto the scene image.
inline cv::Mat SiftHomography(const std::string &objectPath, const std::string &scenePath)
{
	const cv::Mat object = cv::imread(objectPath, cv::IMREAD_GRAYSCALE);
	const cv::Mat scene = cv::imread(scenePath, cv::IMREAD_GRAYSCALE);
	auto sift = cv::SIFT::create();
	std::vector<cv::KeyPoint> objectPoints, scenePoints;
	cv::Mat objectDescriptors, sceneDescriptors;
	sift->detectAndCompute(object, cv::noArray(), objectPoints, objectDescriptors);
	sift->detectAndCompute(scene, cv::noArray(), scenePoints, sceneDescriptors);
	std::vector<std::vector<cv::DMatch>> matches;
	cv::BFMatcher(cv::NORM_L2).knnMatch(objectDescriptors, sceneDescriptors, matches, 2);
	std::vector<cv::Point2f> from, to;
	for (const auto &pair : matches)
		if (pair.size() == 2 && pair[0].distance < 0.75f * pair[1].distance)
		{
			from.push_back(objectPoints[static_cast<size_t>(pair[0].queryIdx)].pt);
			to.push_back(scenePoints[static_cast<size_t>(pair[0].trainIdx)].pt);
		}
	return cv::findHomography(from, to, cv::RANSAC, 3.0);
}

}

#endif
