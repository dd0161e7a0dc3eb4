#ifndef LV_ITRACKER_H_INCLUDED
#define LV_ITRACKER_H_INCLUDED

// What the tracking record asks of a tracker: start on an outline in one
// grey frame, then follow it into each next frame of the same size.

#include "tracking/TransformMatrix.h"

#include <opencv2/core/mat.hpp>

#include <vector>

namespace Tessivar::Lumivane::Internal
{

class ITracker
{
public:
	virtual ~ITracker() = default;

	// vertices: the outline in outline order; image: 8-bit, one channel.
	virtual void Initialize(const std::vector<cv::Point2f> &vertices, const cv::Mat &image) = 0;

	// transform maps the initial frame into the previous one on entry and
	// into this one on return.  A score below 0.5 means the object is lost.
	virtual float Track(const cv::Mat &image, TransformMatrix &transform) = 0;
};

}

#endif
