#ifndef LV_CONTOUR_TRACKER_H_INCLUDED
#define LV_CONTOUR_TRACKER_H_INCLUDED

// Follows an object with little texture by its outline.  At the start it
// samples the strongest edge pieces inside the outline, with their gradient
// normals, and picks a few corner points near them.  In each later frame it
// moves the corner points by optical flow with a Kalman prediction for the
// ones the flow loses, weights them by how well their descriptors still
// match, fits translation, rotation and scale to them, then pulls the
// samples onto the frame's edges along their normals in passes chosen by
// how the object moved, ends with an affine pass that is kept only when it
// does not distort the shape, and scores the frame by how close the samples
// lie to edges.

#include "tracking/FindTransform.h"
#include "tracking/ITracker.h"
#include "tracking/KalmanPointSmoother.h"
#include "tracking/TrackingDescriptors.h"
#include "tracking/PyramidalFlow.h"
#include "tracking/Transforms.h"

#include <array>
#include <deque>
#include <vector>

namespace Tessivar::Lumivane::Internal
{

// How transform b differs from transform a about a centre: the centre's
// shift, the change of angle and the ratios of the two column lengths, each
// ratio r below 1 taken as 2 - r.
struct MotionChange
{
	float dx = 0, dy = 0;
	float angleChange = 0;
	float xScaleRatio = 1, yScaleRatio = 1;

	static MotionChange Measure(const TransformMatrix &a, const TransformMatrix &b, cv::Point2f centre) noexcept;
};

class ContourTracker final : public ITracker
{
public:
	using Descriptor = std::array<NByte, kPointDescriptorLength>;

	static constexpr NInt32 kCornerSpacing = 10;
	static constexpr NInt32 kCornerLimit = 50;
	static constexpr float kTrackBlurSigma = 1.6f;
	static constexpr NInt32 kCannyLow = 40;
	static constexpr NInt32 kCannyHigh = 120;
	static constexpr NInt32 kLostError = 1000;
	static constexpr NInt32 kFlowWindow = 17;
	static constexpr std::size_t kHistoryLength = 6;

	void Initialize(const std::vector<cv::Point2f> &vertices, const cv::Mat &image) override;
	// 0, with the transform untouched, for a tracker that found no edges to
	// follow or a frame of another size.
	float Track(const cv::Mat &image, TransformMatrix &transform) override;

	bool IsInitialised() const noexcept { return initialised_; }
	NInt32 SampleCount() const noexcept { return sampleCount_; }
	const std::vector<cv::Point2f> &Samples() const noexcept { return samples_; }
	const std::vector<cv::Point2f> &Normals() const noexcept { return normals_; }
	const std::vector<cv::Point2f> &FeaturePoints() const noexcept { return featurePoints_; }
	const std::vector<cv::Point2f> &TrackedPoints() const noexcept { return trackedPoints_; }
	const std::vector<NByte> &FlowStatus() const noexcept { return flowStatus_; }
	cv::Point2f Centre() const noexcept { return centre_; }

private:
	void Smooth(const cv::Mat &image);
	void SampleComponents(const cv::Mat &image, const std::vector<cv::Point2f> &vertices);
	void FollowFeaturePoints(const cv::Mat &image, const TransformMatrix &previous, TransformMatrix &estimate);
	void AlignToEdges(const MotionChange &motion);
	void KeepShape(const TransformMatrix &previous);
	void Describe(const std::vector<cv::Point2f> &points, std::vector<Descriptor> &out);
	void OrientedPass(const Transform &kind, NInt32 iterations);

	TrackingDescriptors describer_;
	cv::Mat floatFrame_, blurred_, edges_, mask_;
	std::vector<cv::Point2f> samples_, normals_;
	std::vector<cv::Point2f> featurePoints_, predictedPoints_, trackedPoints_, kalmanPoints_;
	std::vector<float> flowErrors_;
	std::vector<NByte> flowStatus_;
	std::deque<std::vector<Descriptor>> history_;
	std::vector<Descriptor> descriptors_;
	KalmanPointSmoother kalman_;
	PyramidalFlow flow_;
	TransformMatrix current_, preAffine_;
	TransformTranslation translation_;
	TransformRotation rotation_;
	TransformUniformScale uniformScale_;
	TransformAffine affine_;
	FindTransformOriented oriented_{25, static_cast<double>(0.05f)};
	FindTransformWeightedProcrustes weighted_{25, static_cast<double>(0.05f)};
	cv::Point2f centre_{0, 0};
	float descriptorAngle_ = 0, descriptorScale_ = 2;
	NInt32 width_ = 0, height_ = 0;
	NInt32 sampleCount_ = -1;
	bool initialised_ = false;
};

}

#endif
