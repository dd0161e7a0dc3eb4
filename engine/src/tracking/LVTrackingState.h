#ifndef LV_TRACKING_STATE_H_INCLUDED
#define LV_TRACKING_STATE_H_INCLUDED

// The engine's tracking record: owns the tracker of the chosen mode (0
// point tracker, 1 contour tracker), fixes the size of the frames that may
// be tracked, turns each frame into the grey image the trackers work on,
// keeps the outline as it was when tracking started and the transform that
// maps it into the current frame, and gives the tracked outline.
//
// Frames are images viewed through OpenCV headers over their own pixels (no
// copy): 8-bit with three or four channels, converted in blue-green-red
// order, or one grey channel, tracked as it is.

#include "shapes/LVShape.h"
#include "tracking/ITracker.h"
#include "tracking/TransformMatrix.h"

#include <NImage.h>
#include <NTypes.h>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types_c.h>

#include <memory>
#include <span>
#include <vector>

namespace Tessivar::Lumivane::Internal
{

class LVTrackingState
{
public:
	static constexpr NInt32 kPointMode = 0;
	static constexpr NInt32 kContourMode = 1;

	LVTrackingState();
	~LVTrackingState();
	LVTrackingState(const LVTrackingState &) = delete;
	LVTrackingState &operator=(const LVTrackingState &) = delete;

	void SetImageSize(NInt32 width, NInt32 height);
	// Mode 0 or 1 makes a new tracker unless that mode's tracker is already
	// there; another mode keeps the current tracker.  Either way the next
	// Track needs an Initialize first.
	void SetMode(NInt32 mode);
	// Throws NInvalidOperationException without a size or a mode (or with a
	// mode that has no tracker), NArgumentException for a frame of another
	// size or format; nothing changes then.
	void Initialize(const LVShape &outline, HNImage hFrame);
	void Initialize(std::span<const cv::Point2d> outline, const cv::Mat &frame);
	// The score, and in trackedOutline the start outline mapped into this
	// frame (valid until the next call).  Throws NInvalidOperationException
	// without a size or an Initialize since the last SetMode,
	// NArgumentException for a frame of another size or format.
	float Track(HNImage hFrame);
	float Track(const cv::Mat &frame);

	// The tracked outline as a shape: the points of TrackedOutline() after the
	// last Track(HNImage), with the initial heading.
	const LVShape &TrackedShape() const noexcept { return trackedShape_; }
	const std::vector<cv::Point2d> &TrackedOutline() const noexcept { return trackedOutline_; }
	const TransformMatrix &Transform() const noexcept { return transform_; }
	const std::vector<cv::Point2f> &InitialPoints() const noexcept { return initialPoints_; }
	ITracker *Tracker() const noexcept { return tracker_.get(); }
	NInt32 Mode() const noexcept { return trackerMode_; }
	NInt32 ImageWidth() const noexcept { return imageWidth_; }
	NInt32 ImageHeight() const noexcept { return imageHeight_; }
	const cv::Mat &GreyImage() const noexcept { return greyImage_; }
	bool IsSizeSet() const noexcept { return sizeSet_; }
	bool IsInitialised() const noexcept { return initialised_; }
	bool IsModeSet() const noexcept { return modeSet_; }

private:
	void CheckFrame(const cv::Mat &frame) const;
	void ConvertFrame(const cv::Mat &frame);

	std::unique_ptr<ITracker> tracker_;
	NInt32 trackerMode_ = kPointMode;
	std::vector<cv::Point2f> initialPoints_;
	std::vector<cv::Point2d> trackedOutline_;
	LVShape trackedShape_;
	IplImage colourHeader_{};
	TransformMatrix transform_;
	cv::Mat greyImage_;
	NInt32 imageWidth_ = 0, imageHeight_ = 0;
	bool sizeSet_ = false;
	bool initialised_ = false;
	bool modeSet_ = false;
};

}

#endif
