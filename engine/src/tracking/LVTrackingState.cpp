/*
 * Runs one tracking session from set-up to tracked outline. The caller sets a size and a mode,
 * calls Initialize with the outline, then Track for each frame. The HNImage overloads wrap the
 * image and pass it to the cv::Mat overloads, which check it, convert it into greyImage_ and call
 * the tracker. transform_ carries the result of one frame into the next.
 */
#include "tracking/LVTrackingState.h"

#include "tracking/TrackingFrame.h"
#include "tracking/ContourTracker.h"
#include "tracking/PointTracker.h"

#include <NExceptions.hpp>

#include <opencv2/imgproc.hpp>

namespace Tessivar::Lumivane::Internal
{

LVTrackingState::LVTrackingState() = default;
LVTrackingState::~LVTrackingState() = default;

void LVTrackingState::SetImageSize(NInt32 width, NInt32 height)
{
	if (sizeSet_ && width == imageWidth_ && height == imageHeight_) return;
	imageWidth_ = width;
	imageHeight_ = height;
	sizeSet_ = true;
	greyImage_.create(height, width, CV_8UC1);
}

void LVTrackingState::SetMode(NInt32 mode)
{
	// trackerMode_ starts as the point mode before a tracker exists, so modeSet_ is needed to make
	// the first SetMode(0) create one.
	const bool fresh = trackerMode_ != mode || !modeSet_;
	if (mode == kPointMode && fresh)
	{
		// The old tracker is destroyed before the new one is built, so the two do not exist
		// together.
		tracker_.reset();
		tracker_ = std::make_unique<PointTracker>();
	}
	else if (mode == kContourMode && fresh)
	{
		tracker_.reset();
		tracker_ = std::make_unique<ContourTracker>();
	}
	// A mode without a tracker is recorded too. Going from 0 to 5 and back to 0 therefore builds a
	// new point tracker, although the old one was still there.
	trackerMode_ = mode;
	SetImageSize(imageWidth_, imageHeight_);
	initialised_ = false;
	modeSet_ = true;
}

// Called before ConvertFrame, so a refused frame leaves greyImage_ and the transform untouched.
void LVTrackingState::CheckFrame(const cv::Mat &frame) const
{
	if (frame.cols != imageWidth_ || frame.rows != imageHeight_)
		ThrowArgumentException(u"Message size differs from set");
	// Grey frames are tracked as they are; anything but 8-bit grey or
	// colour is refused before a tracker sees it.
	const int channels = frame.channels();
	if (frame.depth() != CV_8U || (channels != 1 && channels != 3 && channels != 4))
		ThrowArgumentException(u"Not supported image format");
}

void LVTrackingState::Initialize(const LVShape &outline, HNImage hFrame)
{
	if (!sizeSet_) ThrowInvalidOperationException(u"Tracker is not Initialized");
	if (!modeSet_ || !tracker_) ThrowInvalidOperationException(u"Tracking mode not set");
	const cv::Mat frame = ViewTrackingFrame(hFrame, imageWidth_, imageHeight_, &colourHeader_);
	std::vector<cv::Point2d> points;
	points.reserve(outline.Points().size());
	for (const NPointD &p : outline.Points()) points.emplace_back(p.X, p.Y);
	Initialize(points, frame);
}

float LVTrackingState::Track(HNImage hFrame)
{
	if (!sizeSet_) ThrowInvalidOperationException(u"Tracker is not Initialized");
	if (!initialised_) ThrowInvalidOperationException(u"Tracking oject is not set");
	// This call fills trackedOutline_, which the loop below copies. If it throws, trackedShape_
	// still holds the earlier outline.
	const float score = Track(ViewTrackingFrame(hFrame, imageWidth_, imageHeight_, &colourHeader_));
	trackedShape_.Reset();
	for (const cv::Point2d &p : trackedOutline_)
	{
		const NPointD point{p.x, p.y};
		trackedShape_.AddPoint(&point);
	}
	return score;
}

// Expects a frame that CheckFrame has accepted. The size then matches greyImage_, so its buffer is
// reused, and the BGR conversion takes three or four channels, ignoring the fourth.
void LVTrackingState::ConvertFrame(const cv::Mat &frame)
{
	if (frame.channels() == 1)
		frame.copyTo(greyImage_);
	else
		cv::cvtColor(frame, greyImage_, cv::COLOR_BGR2GRAY);
}

void LVTrackingState::Initialize(std::span<const cv::Point2d> outline, const cv::Mat &frame)
{
	if (!sizeSet_) ThrowInvalidOperationException(u"Tracker is not Initialized");
	if (!modeSet_ || !tracker_) ThrowInvalidOperationException(u"Tracking mode not set");
	CheckFrame(frame);
	ConvertFrame(frame);
	initialPoints_.clear();
	initialPoints_.reserve(outline.size());
	for (const cv::Point2d &p : outline) initialPoints_.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
	// The first frame maps onto itself; Track refines the transform from there.
	transform_.SetIdentity();
	tracker_->Initialize(initialPoints_, greyImage_);
	// Set last, so that a first start whose tracker throws does not count as initialised.
	initialised_ = true;
}

float LVTrackingState::Track(const cv::Mat &frame)
{
	if (!sizeSet_) ThrowInvalidOperationException(u"Tracker is not Initialized");
	if (!initialised_) ThrowInvalidOperationException(u"Tracking oject is not set");
	CheckFrame(frame);
	ConvertFrame(frame);
	// transform_ goes in as the estimate for the previous frame and comes back as the one for this
	// frame.
	const float score = tracker_->Track(greyImage_, transform_);
	trackedOutline_.clear();
	trackedOutline_.reserve(initialPoints_.size());
	for (const cv::Point2f &p : initialPoints_)
	{
		// Maps the start points, not the last outline, so rounding in the outline does not build
		// up over frames. This happens whatever the score is.
		const cv::Point2f q = transform_.Map(p);
		trackedOutline_.emplace_back(q.x, q.y);
	}
	return score;
}

}
