/*
 * Estimates, frame by frame, the transform that carries an outline from its first frame to the
 * current one. Initialize stores edge samples, normals, corner points and a centre in first-frame
 * coordinates; Track must come after it, on frames of the same size. In Track the caller's
 * transform seeds a fit to the corner points, the result goes into current_ for the edge passes,
 * and KeepShape may undo the last of them before the transform is returned. The mapped corner
 * points and their descriptors are kept for the next call.
 */
#include "tracking/ContourTracker.h"

#include "tracking/ContourCorners.h"
#include "tracking/EdgeComponents.h"
#include "tracking/OutlineGeometry.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr float kTwoPi = 6.2831854820251465f;
constexpr float kPi = 3.14159265358979f;
// A full turn is 512 units: 512 * pi / 256 = 2 pi.
constexpr float kOrientationUnit = kPi / 256;

float ColumnLength0(const TransformMatrix &t) noexcept { return std::sqrt(t.m[0] * t.m[0] + t.m[3] * t.m[3]); }
float ColumnLength1(const TransformMatrix &t) noexcept { return std::sqrt(t.m[1] * t.m[1] + t.m[4] * t.m[4]); }

// Makes shrinking and growing comparable: 0.8 and 1.2 both give 1.2, so a larger result means a
// larger change either way.
float FoldBelowOne(float ratio) noexcept { return ratio < 1 ? 2 - ratio : ratio; }

// atan2(m1, m4) brought into [0, 2 pi).
float Heading(const TransformMatrix &t) noexcept
{
	float angle = std::atan2(t.m[1], t.m[4]);
	if (angle < 0) angle += kTwoPi;
	return angle;
}

}

MotionChange MotionChange::Measure(const TransformMatrix &a, const TransformMatrix &b, cv::Point2f c) noexcept
{
	MotionChange change;
	// Each bracket is how far one transform moves the centre, so the difference is the shift
	// between the two.
	change.dx = (b.m[0] * c.x + b.m[3] * c.y - c.x + b.m[6]) - (a.m[0] * c.x + a.m[3] * c.y - c.x + a.m[6]);
	change.dy = (b.m[1] * c.x + b.m[4] * c.y - c.y + b.m[7]) - (a.m[1] * c.x + a.m[4] * c.y - c.y + a.m[7]);
	change.xScaleRatio = FoldBelowOne(ColumnLength0(b) / ColumnLength0(a));
	change.yScaleRatio = FoldBelowOne(ColumnLength1(b) / ColumnLength1(a));
	const float d = std::fabs(Heading(b) - Heading(a));
	// The shorter way round: headings 0.1 and 6.2 differ by 6.1, but the turn is about 0.18.
	change.angleChange = std::min(d, kTwoPi - d);
	return change;
}

void ContourTracker::Smooth(const cv::Mat &image)
{
	image.convertTo(floatFrame_, CV_32F, 1, 0);
	cv::GaussianBlur(floatFrame_, floatFrame_, cv::Size(0, 0), 1.0);
	describer_.SetFrame(floatFrame_);
}

void ContourTracker::Initialize(const std::vector<cv::Point2f> &vertices, const cv::Mat &image)
{
	CV_Assert(image.type() == CV_8UC1);
	width_ = image.cols;
	height_ = image.rows;
	Smooth(image);
	FillOutlineMask(vertices, image.size(), mask_);

	samples_.clear();
	normals_.clear();
	featurePoints_.clear();
	predictedPoints_.clear();
	trackedPoints_.clear();
	kalmanPoints_.clear();
	flow_.Prepare(width_, height_, kFlowWindow);

	// Until edges are found there is nothing to follow, whatever an earlier
	// start left behind.
	initialised_ = false;
	sampleCount_ = 0;
	// Reads the gradients and the mask, so Smooth and FillOutlineMask have to run first.
	SampleComponents(image, vertices);
	if (samples_.empty()) return;
	sampleCount_ = static_cast<NInt32>(samples_.size());

	SelectCornerPoints(image, samples_, featurePoints_, kCornerSpacing, kCornerLimit);
	const std::size_t n = featurePoints_.size();
	kalman_.Start(featurePoints_);
	// Stores this frame as the flow's previous one; the output means nothing.
	flow_.Compute(image, featurePoints_, trackedPoints_, flowStatus_, flowErrors_);
	flowErrors_.assign(n, 0.0f);
	flowStatus_.assign(n, 0);
	descriptors_.assign(n, Descriptor{});
	predictedPoints_ = featurePoints_;
	trackedPoints_ = featurePoints_;
	kalmanPoints_ = featurePoints_;

	// Taken from the samples, not the given vertices; the motion measures and the fits all refer
	// to this point.
	centre_ = BoundingBoxCentre(samples_);
	history_.clear();
	initialised_ = true;
}

void ContourTracker::SampleComponents(const cv::Mat &image, const std::vector<cv::Point2f> &vertices)
{
	if (vertices.empty()) return;
	// The thresholds are 60 and 140 here, stricter than the 40 and 120 in Track, so the reference
	// samples rest on stronger edges than those later matched against.
	cv::Canny(image, edges_, kCannyLow + 20, kCannyHigh + 20, 3, false);
	cv::bitwise_and(edges_, mask_, edges_);
	std::vector<EdgeComponent> components;
	LabelEdgeComponents(edges_, components);
	if (components.empty()) return;

	struct Ranked
	{
		float strength;
		const EdgeComponent *component;
	};
	// Holds pointers into components, which must not change while this list is in use.
	std::vector<Ranked> ranked;
	ranked.reserve(components.size());
	for (const EdgeComponent &component : components)
	{
		// The upper 16 bits of each gradient word are summed over the list. Long pieces gain from
		// their length, and a pixel listed twice counts twice.
		float strength = 0;
		for (const cv::Point &p : component)
			strength += static_cast<float>(static_cast<std::uint32_t>(describer_.Gradients().at<std::int32_t>(p.y, p.x)) >> 16);
		ranked.push_back({strength, &component});
	}
	std::sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) { return a.strength > b.strength; });

	// The square root of the count, cut to a whole number: 10 components give 3 pieces. It cannot
	// exceed the count, so the index into ranked stays in range.
	const std::size_t pieces =
		std::max<std::size_t>(1, static_cast<std::size_t>(std::sqrt(static_cast<float>(components.size()))));
	for (std::size_t k = 0; k < pieces; ++k)
	{
		const EdgeComponent &component = *ranked[k].component;
		// Stronger pieces are sampled more densely: every 8th entry of the first, every 10th of
		// the second. Index 0 is taken in each, so even a single-pixel piece yields a sample.
		const std::size_t step = 8 + 2 * k;
		for (std::size_t i = 0; i < component.size(); i += step)
		{
			const cv::Point p = component[i];
			const std::uint32_t word = static_cast<std::uint32_t>(describer_.Gradients().at<std::int32_t>(p.y, p.x));
			// Reverses the sense of the stored angle: low bits of 128 are pi / 2, which becomes 3
			// pi / 2 and the normal (0, -1).
			const float angle = kTwoPi - static_cast<float>(word & 0xFFFF) * kOrientationUnit;
			samples_.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
			normals_.emplace_back(std::cos(angle), std::sin(angle));
		}
	}
}

// Uses the angle and scale last set by FollowFeaturePoints. Both calls within one frame therefore
// share them, which keeps their descriptors comparable.
void ContourTracker::Describe(const std::vector<cv::Point2f> &points, std::vector<Descriptor> &out)
{
	out.resize(points.size());
	for (std::size_t i = 0; i < points.size(); ++i)
		describer_.Describe(descriptorScale_, points[i].x, points[i].y, descriptorAngle_,
			out[i].data());
}

void ContourTracker::FollowFeaturePoints(const cv::Mat &image, const TransformMatrix &previous,
	TransformMatrix &estimate)
{
	const std::size_t n = featurePoints_.size();
	// The flow helper still takes this frame, so that it is the previous one
	// next time even when there are no points to follow.
	if (n > 0) kalman_.Predict(kalmanPoints_);
	// predictedPoints_ holds the corner points as the last accepted transform placed them, or
	// their original positions on the first call.
	flow_.Compute(image, predictedPoints_, trackedPoints_, flowStatus_, flowErrors_);
	if (n == 0) return;
	for (std::size_t i = 0; i < n; ++i)
	{
		// A lost point stays in the lists at its Kalman position with the highest error, so the
		// indices keep matching featurePoints_ and the history sets.
		if (flowErrors_[i] > kLostError || !flowStatus_[i])
		{
			trackedPoints_[i] = kalmanPoints_[i];
			flowErrors_[i] = kLostError;
			flowStatus_[i] = 0;
		}
	}

	float angle = std::atan2(previous.m[1], previous.m[4]);
	if (angle < 0) angle += kTwoPi;
	if (angle > kPi) angle -= kTwoPi;
	descriptorAngle_ = -angle;
	// Four times the mean column length, but at least 2: an unscaled outline gives 4, and anything
	// at half size or below gives 2.
	descriptorScale_ = std::max(2.0f, 4 * ((ColumnLength0(previous) + ColumnLength1(previous)) / 2));

	// Leaves at most five sets to compare with; Track adds the sixth after the fit.
	if (history_.size() > kHistoryLength - 1) history_.pop_front();
	Describe(trackedPoints_, descriptors_);
	float largest = 0;
	for (std::size_t i = 0; i < n; ++i)
	{
		float distance = 0;
		for (const std::vector<Descriptor> &set : history_)
			distance += std::sqrt(
				MeanSquaredDifference(set[i].data(), descriptors_[i].data(), kPointDescriptorLength));
		// A point whose look has drifted from the history gets a larger error. A lost point with a
		// summed distance of 20 ends at 21, a followed one with flow error 10 at 0.21. With no
		// history the sum is 0.
		flowErrors_[i] = (distance + 1) * flowErrors_[i] / kLostError;
		largest = std::max(largest, flowErrors_[i]);
	}
	// Brings the errors to 1 or below: 30, 60 and 120 become 0.3, 0.5 and 1. The test avoids
	// dividing by zero when all errors are 0.
	if (largest != 0)
		for (float &error : flowErrors_) error = error < 50 ? error / 100 : error / largest;

	// From the simplest motion to the next, with the same estimate passed through all three.
	const Transform *const kinds[] = {&translation_, &rotation_, &uniformScale_};
	for (const Transform *kind : kinds)
		weighted_.Estimate(featurePoints_, centre_, trackedPoints_, flowErrors_, flowStatus_, *kind, estimate);
}

void ContourTracker::OrientedPass(const Transform &kind, NInt32 iterations)
{
	oriented_.Estimate(samples_, centre_, normals_, edges_, kind, current_, iterations);
}

void ContourTracker::AlignToEdges(const MotionChange &motion)
{
	// Puts the three motions on one scale, where 1 means a shift of 40 pixels, a turn of 0.15
	// radians or a mean size change of 10 percent.
	const float t = std::sqrt(motion.dx * motion.dx + motion.dy * motion.dy) / 40;
	const float r = motion.angleChange / 0.15f;
	const float s = ((motion.xScaleRatio + motion.yScaleRatio) / 2 - 1) / 0.1f;
	// The pass lengths depend on the size change alone. With s = 0 they sit at their minimums of
	// 5, 5, 10 and 5; s = 0.5 already reaches the maximums of 25, 25, 25 and 20.
	const NInt32 n = Truncate(100 * s), h = Truncate(50 * s);
	const NInt32 nT = std::clamp<NInt32>(n, 5, 25), nS = std::clamp<NInt32>(n, 5, 25);
	const NInt32 nR = std::clamp<NInt32>(n, 10, 25), nA = std::clamp<NInt32>(h, 5, 20);

	OrientedPass(translation_, 20);
	// Small motion needs one round. Otherwise the dominant motion is fitted early and again at the
	// end, once the others have settled. An exact tie for the largest takes no branch and goes
	// straight on to the affine pass.
	if (t < 0.25f && r < 0.25f && s < 0.25f)
	{
		OrientedPass(rotation_, nR);
		OrientedPass(uniformScale_, nS);
	}
	else if (t > r && t > s)
	{
		OrientedPass(rotation_, nR);
		OrientedPass(uniformScale_, nS);
		OrientedPass(translation_, nT);
	}
	else if (r > t && r > s)
	{
		OrientedPass(rotation_, nR);
		OrientedPass(translation_, 20);
		OrientedPass(uniformScale_, nS);
		OrientedPass(rotation_, nR);
	}
	else if (s > t && s > r)
	{
		OrientedPass(uniformScale_, nS);
		OrientedPass(translation_, 20);
		OrientedPass(rotation_, nR);
		OrientedPass(uniformScale_, nS);
	}
	// Saved before the affine pass, so that KeepShape has a result to fall back on.
	preAffine_ = current_;
	OrientedPass(affine_, nA);
}

// An affine result that stretches or shears the outline more than motion
// between two frames can is replaced by the similarity it started from.
void ContourTracker::KeepShape(const TransformMatrix &previous)
{
	const MotionChange change = MotionChange::Measure(previous, current_, centre_);
	const TransformMatrix &c = current_;
	// q1 is the outline's present stretch of one axis against the other; q2 is how much that
	// stretch changed since the previous frame, and has the tighter limit.
	const float q1 = FoldBelowOne(ColumnLength0(c) / ColumnLength1(c));
	const float q2 = FoldBelowOne(change.xScaleRatio / change.yScaleRatio);
	// Zero for a rotation with uniform scale, whose off-diagonal terms differ in sign alone. Terms
	// of 0.6 and -0.2 give 0.36 - 0.04 = 0.32, which is rejected.
	const float shear = std::fabs(c.m[1] * c.m[1] - c.m[3] * c.m[3]);
	if (!(q2 > 1.2f || q1 > 1.5f || shear > 0.2f)) return;
	const TransformMatrix &p = preAffine_;
	const float cx = centre_.x, cy = centre_.y;
	// Rebuilt from the heading, the column lengths and the centre's shift. The last two arguments
	// are where preAffine_ takes the centre, less the centre itself.
	current_.SetSimilarity(Heading(p), cx, cy, ColumnLength0(p), ColumnLength1(p),
		p.m[0] * cx + p.m[3] * cy + p.m[6] - cx, p.m[1] * cx + p.m[4] * cy + p.m[7] - cy);
}

float ContourTracker::Track(const cv::Mat &image, TransformMatrix &transform)
{
	// Returns before the flow, the Kalman state or the history is touched, so a refused frame
	// leaves no trace.
	if (!initialised_ || image.cols != width_ || image.rows != height_ || sampleCount_ < 1) return 0;
	CV_Assert(image.type() == CV_8UC1);
	Smooth(image);
	// A separate copy, because transform must stay the previous frame's result for the motion
	// measure and KeepShape.
	TransformMatrix estimate = transform;
	cv::GaussianBlur(image, blurred_, cv::Size(0, 0), kTrackBlurSigma);
	cv::Canny(blurred_, edges_, kCannyLow, kCannyHigh, 3, false);

	FollowFeaturePoints(image, transform, estimate);
	const MotionChange motion = MotionChange::Measure(transform, estimate, centre_);
	current_ = estimate;
	AlignToEdges(motion);
	KeepShape(transform);

	if (!featurePoints_.empty())
	{
		predictedPoints_.resize(featurePoints_.size());
		// The fitted transform, not the flow, decides where the points are now. This pulls points
		// that drifted or were lost back onto the object before the next frame.
		current_.MapPoints(featurePoints_.data(), predictedPoints_.data(), featurePoints_.size());
		kalman_.Correct(predictedPoints_);
		// Replaces the descriptors taken at the flow positions, so the history records the look at
		// the fitted positions.
		Describe(predictedPoints_, descriptors_);
		history_.push_back(descriptors_);
	}
	transform = current_;

	// A mean distance of 5 scores 0.75 and one of 20 or more scores 0. An outline shrunk below a
	// tenth of its first size also scores 0, however close its edges.
	const float d = oriented_.MeanEdgeDistance(samples_, normals_, edges_) / 20;
	float f;
	if (d > 1)
		f = 1;
	else if ((ColumnLength0(transform) + ColumnLength1(transform)) / 2 < 0.1f)
		f = 1;
	else
		f = d;
	const float score = 1 - f;
	// A distance that is not a number says nothing about the edges: lost.
	return std::isfinite(score) ? score : 0.0f;
}

}
