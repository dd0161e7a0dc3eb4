#ifndef LV_TRACKING_IMAGES_H_INCLUDED
#define LV_TRACKING_IMAGES_H_INCLUDED

// Grey test frames for the tracking tests, made from the sample images that
// the opencv-doc package installs.

#include <opencv2/core/mat.hpp>

#include <string>

namespace TrackingImages
{

// A sample image as 8-bit grey; fails the test when it cannot be read.
cv::Mat SampleGrey(const std::string &name);

// A frame of the given size: a smooth background with the patch pasted
// through the similarity (angle about the patch centre, scale, then the
// patch centre placed at centre).
cv::Mat Frame(const cv::Mat &background, const cv::Mat &patch, float angle, float scale, cv::Point2f centre);

// Where that similarity puts a point of the patch.
cv::Point2f PatchToFrame(cv::Point2f p, const cv::Mat &patch, float angle, float scale, cv::Point2f centre);

}

#endif
