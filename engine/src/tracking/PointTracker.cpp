/*
 * Carries an outlined object from frame to frame in parallel per-point arrays, where index i means
 * the same point in each. Initialize fills them from the first frame and must find points before
 * Track can return anything but 0. Track then moves the points by flow, lets Verify confirm or
 * replace them by descriptor, and fits a transform from referencePoints_ to currentPoints_ with
 * estimator_. Its last step writes previousPoints_, where the next frame's flow starts, so frames
 * must be passed in order.
 */
#include "tracking/PointTracker.h"

#include "tracking/OutlineGeometry.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr float kTwoPi = 6.2831854820251465f;
constexpr float kPi = 3.14159265358979f;

}

PointTracker::PointTracker() = default;

// Corners (100, 50) and (140, 90) give a region that starts at (80, 30) and measures 80 x 80. The
// sums are 64-bit because Truncate can return 2^30 for each term.
cv::Rect PointTracker::SearchRegion(const std::vector<cv::Point2f> &points, NInt32 width, NInt32 height)
{
	const std::array<cv::Point2f, 4> corners = BoundingBoxCorners(points);
	const float x0 = corners[0].x, y0 = corners[0].y, x1 = corners[2].x, y1 = corners[2].y;
	NInt64 x = Truncate(x0 - (x1 - x0) * 0.5f);
	NInt64 y = Truncate(y0 - (y1 - y0) * 0.5f);
	NInt64 w = Truncate((x1 - x0) * 2);
	NInt64 h = Truncate((y1 - y0) * 2);
	w = std::max<NInt64>(w, 32);
	h = std::max<NInt64>(h, 32);
	x = std::max<NInt64>(x, 2);
	y = std::max<NInt64>(y, 2);
	// The 32-pixel minimum was applied before this cut, so a region at the right or bottom edge
	// can be smaller. In a frame 150 wide, x = 80 and w = 80 give w = 69, ending at column 148.
	if (x + w >= width) w = width - x - 1;
	if (y + h >= height) h = height - y - 1;
	// Points that drifted past the right or bottom edge leave no region.
	if (w <= 0 || h <= 0) return {};
	return {static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
}

// The blur runs in place on the float copy, and the empty kernel size makes OpenCV derive one from
// sigma 1. The describer's frame can share this buffer, so SetFrame must follow before the next
// Describe.
void PointTracker::Smooth(const cv::Mat &image)
{
	image.convertTo(smoothedImage_, CV_32F, 1, 0);
	cv::GaussianBlur(smoothedImage_, smoothedImage_, cv::Size(0, 0), 1.0);
}

void PointTracker::Initialize(const std::vector<cv::Point2f> &vertices, const cv::Mat &image)
{
	CV_Assert(image.type() == CV_8UC1);
	Smooth(image);
	imageWidth_ = image.cols;
	imageHeight_ = image.rows;
	flow_.Prepare(imageWidth_, imageHeight_, kFlowWindow);

	// Cleared before the early returns, so that a start without points keeps nothing of an earlier
	// object. A pointCount_ of 0 makes Track return 0 even if initialised_ is still set from
	// before.
	referencePoints_.clear();
	previousPoints_.clear();
	currentPoints_.clear();
	pointValid_.clear();
	flowErrors_.clear();
	sampleMask_.clear();
	inlierMask_.clear();
	bestInlierMask_.clear();
	initialDescriptors_.clear();
	latestDescriptors_.clear();
	candidatePoints_.clear();
	candidateDescriptors_.clear();
	candidateScores_.clear();
	pointCount_ = 0;
	// An outline of fewer than three vertices encloses nothing to follow.
	if (vertices.size() < 3) return;

	cv::Mat mask;
	FillOutlineMask(vertices, image.size(), mask);

	detector_.Detect(image, kHarrisBlockSize, static_cast<float>(kHarrisQuality),
		cv::Rect(0, 0, imageWidth_, imageHeight_), mask);
	const std::array<cv::Point2f, 4> outline = BoundingBoxCorners(vertices);
	const float dy = outline[0].y - outline[2].y;
	const float dx = outline[0].x - outline[2].x;
	// A 300 x 400 bounding box has a diagonal of 500 and gives 25 pixels; a diagonal below 220
	// gives the floor of 10.
	minDistance_ = std::max<NInt32>(10, Truncate(std::sqrt(dy * dy + dx * dx) / 20));
	detector_.Select(referencePoints_, candidateScores_, kMaxPoints, minDistance_);
	pointCount_ = static_cast<NInt32>(referencePoints_.size());
	if (pointCount_ == 0) return;

	const std::size_t n = referencePoints_.size();
	previousPoints_ = referencePoints_;
	pointValid_.assign(n, 0);
	flowErrors_.assign(n, 0.0f);
	currentPoints_.assign(n, cv::Point2f(0, 0));
	initialDescriptors_.assign(n, Descriptor{});
	// Stores this frame and its pyramid as the flow's previous frame.
	flow_.Compute(image, previousPoints_, currentPoints_, pointValid_, flowErrors_);

	objectCentre_ = BoundingBoxCentre(referencePoints_);
	currentCentre_ = objectCentre_;

	// The reference descriptors are taken at angle 0 and scale 4, so Track has to turn and scale
	// its own by the current transform to compare with them.
	describer_.SetFrame(smoothedImage_);
	for (std::size_t i = 0; i < n; ++i)
		describer_.Describe(kDescriptorScale, referencePoints_[i].x, referencePoints_[i].y, 0,
			initialDescriptors_[i].data());
	// Pruning comes before the masks and latestDescriptors_ are filled, because RemovePoint does
	// not erase from those.
	PruneByUniqueness();
	sampleMask_.assign(static_cast<std::size_t>(pointCount_), 0);
	inlierMask_.assign(static_cast<std::size_t>(pointCount_), 0);
	bestInlierMask_.assign(static_cast<std::size_t>(pointCount_), 0);
	latestDescriptors_ = initialDescriptors_;
	initialised_ = true;
}

// Keeps the points whose descriptors are most alike: with many points only
// about uniquenessTarget of the distance range survives.
void PointTracker::PruneByUniqueness()
{
	const std::size_t n = initialDescriptors_.size();
	std::vector<double> nearest(n, std::numeric_limits<double>::max());
	for (std::size_t i = 0; i < n; ++i)
		for (std::size_t j = 0; j < n; ++j)
		{
			if (i == j) continue;
			const double d =
				MeanSquaredDifference(initialDescriptors_[i].data(), initialDescriptors_[j].data(), kPointDescriptorLength);
			if (d < nearest[i]) nearest[i] = d;
		}
	const auto [minIt, maxIt] = std::minmax_element(nearest.begin(), nearest.end());
	const double zMin = *minIt, zMax = *maxIt;
	// All distances equal (one or two points, say) leave the relative
	// distance undefined, and nothing is removed.
	if (!(zMax > zMin)) return;
	// With 200 points the target is 0.25, so nearest distances spanning 100 to 500 keep the points
	// up to 200. Fifty points or fewer give a target of 1 and lose none. The point at zMin has
	// relative distance 0, so at least one survives.
	const float target = std::min(1.0f, static_cast<float>(kUniquenessTarget) / static_cast<float>(pointCount_));
	// Runs from the back, so that erasing an entry leaves the lower indices matching nearest.
	for (std::size_t i = n; i-- > 0;)
		if ((nearest[i] - zMin) / (zMax - zMin) > target) RemovePoint(i);
}

void PointTracker::RemovePoint(std::size_t index)
{
	const auto at = [index](auto &v) { v.erase(v.begin() + static_cast<std::ptrdiff_t>(index)); };
	at(referencePoints_);
	at(previousPoints_);
	at(currentPoints_);
	at(initialDescriptors_);
	at(pointValid_);
	at(flowErrors_);
	--pointCount_;
}

float PointTracker::Track(const cv::Mat &image, TransformMatrix &transform)
{
	if (!initialised_ || image.cols != imageWidth_ || image.rows != imageHeight_ || pointCount_ == 0) return 0.0f;
	// Nothing can be followed from a transform that is not a number.
	if (!transform.IsFinite()) return 0.0f;

	// Flow works on the unsmoothed image, while the descriptors below use the smoothed one.
	flow_.Compute(image, previousPoints_, currentPoints_, pointValid_, flowErrors_);
	Smooth(image);
	describer_.SetFrame(smoothedImage_);

	// SetSimilarity stores s * sy and c * sy in these two elements, so for a positive scale atan2
	// gives back its angle. The corrections bring it into (-pi, pi], turning -pi into pi.
	float angle = std::atan2(transform.m[1], transform.m[4]);
	if (angle < 0) angle += kTwoPi;
	if (angle > kPi) angle -= kTwoPi;
	descriptorAngle_ = -angle;
	transformScale_ = transform.GetScale();

	searchRect_ = SearchRegion(currentPoints_, imageWidth_, imageHeight_);
	// A neighbourhood larger than the frame means nothing (and a degenerate
	// scale must not ask the filters for one).
	const NInt32 blockSize = std::clamp<NInt32>(Truncate(kHarrisBlockSize * transformScale_), 3,
		std::max<NInt32>(3, std::max(imageWidth_, imageHeight_)));
	// With minDistance_ 10 and scale 0.25 the product truncates to 2, and the floor makes it 5.
	const NInt32 distance = std::max<NInt32>(5, Truncate(minDistance_ * transformScale_));
	const float descriptorScale = std::max(2.0f, kDescriptorScale * transformScale_);

	// Read before Select overwrites the scores, so the reference comes from the preceding
	// detection, which for the first Track is Initialize's. After an empty region has cleared the
	// scores, the older reference stays in use.
	if (!candidateScores_.empty()) referenceMaximum_ = candidateScores_[0];
	if (searchRect_.empty())
	{
		candidatePoints_.clear();
		candidateScores_.clear();
	}
	else
	{
		detector_.DetectWithReference(image, blockSize, static_cast<float>(kHarrisQuality), referenceMaximum_,
			searchRect_, cv::Mat());
		detector_.Select(candidatePoints_, candidateScores_, kMaxPoints, distance);
	}
	candidateDescriptors_.resize(candidatePoints_.size());
	for (std::size_t j = 0; j < candidatePoints_.size(); ++j)
		describer_.Describe(descriptorScale, candidatePoints_[j].x, candidatePoints_[j].y,
			descriptorAngle_, candidateDescriptors_[j].data());

	Verify(distance, descriptorScale);

	// Counted after Verify but before the fit, so points that the random fit rejects still count
	// in the returned score.
	const NInt32 valid = static_cast<NInt32>(std::count(pointValid_.begin(), pointValid_.end(), NByte(1)));
	// Fitting a copy leaves the caller's transform untouched on a failing return. The two branches
	// that call Refine directly start from the previous transform, while the random fit starts
	// from identity.
	TransformMatrix fitted = transform;
	// The fraction aims at four points or more per sample: 8 valid points give 0.5 and a sample of
	// 4, 40 give 0.25 and a sample of 10.
	if (valid > 4)
		FitTransformRansac(fitted, 20, std::max(0.25f, 4.0f / static_cast<float>(valid)),
			2.0f * static_cast<float>(distance), 0.9f);
	else if (valid >= 3)
		Refine(fitted, pointValid_, {&translation_, &rotation_, &uniformScale_});
	else if (valid >= 1)
		Refine(fitted, pointValid_, {&translation_});
	else
		return 0.0f;
	// A degenerate fit must not move the outline: the frame counts as lost.
	if (!fitted.IsFinite()) return 0.0f;

	for (int i = 0; i < 9; ++i) transform.m[i] = fitted.m[i];
	currentCentre_ = transform.Map(objectCentre_);
	// Valid points continue from where they were found. Lost ones restart from the mapped
	// reference position, which gives flow another try at them in the next frame.
	for (std::size_t i = 0; i < previousPoints_.size(); ++i)
		previousPoints_[i] = pointValid_[i] ? currentPoints_[i] : transform.Map(referencePoints_[i]);
	return static_cast<float>(valid) / static_cast<float>(pointCount_);
}

// A point moved by flow stays valid if it resembles its latest accepted or its initial descriptor.
// Otherwise, or if flow lost it, the most similar candidate within reach may replace it. Comparing
// with both descriptors allows a gradual change of look as well as a return to the first one.
void PointTracker::Verify(NInt32 distance, float descriptorScale)
{
	// This limits the squared distance: for distance 10 it is 320, so a candidate 17 pixels away
	// (289) qualifies and one 18 away (324) does not.
	const NInt64 reachSquared = 32 * static_cast<NInt64>(distance);
	Descriptor scratch;
	for (std::size_t i = 0; i < currentPoints_.size(); ++i)
	{
		if (pointValid_[i])
		{
			describer_.Describe(descriptorScale, currentPoints_[i].x, currentPoints_[i].y,
				descriptorAngle_, scratch.data());
			const float e =
				std::min(MeanSquaredDifference(latestDescriptors_[i].data(), scratch.data(), kPointDescriptorLength),
					MeanSquaredDifference(initialDescriptors_[i].data(), scratch.data(), kPointDescriptorLength));
			// Thirty-two bytes each off by 31 average 961 and pass; off by 32 they average 1024
			// and fail. A rejected point keeps its last accepted descriptor for the search below.
			if (e <= kDescriptorDistanceLimit)
				latestDescriptors_[i] = scratch;
			else
				pointValid_[i] = 0;
		}
		if (pointValid_[i]) continue;

		const NInt64 px = cvRound(currentPoints_[i].x), py = cvRound(currentPoints_[i].y);
		float best = std::numeric_limits<float>::max();
		std::ptrdiff_t bestIndex = -1;
		for (std::size_t j = 0; j < candidatePoints_.size(); ++j)
		{
			const NInt64 qx = cvRound(candidatePoints_[j].x), qy = cvRound(candidatePoints_[j].y);
			if ((qx - px) * (qx - px) + (qy - py) * (qy - py) > reachSquared) continue;
			const float e = std::min(
				MeanSquaredDifference(candidateDescriptors_[j].data(), latestDescriptors_[i].data(),
					kPointDescriptorLength),
				MeanSquaredDifference(candidateDescriptors_[j].data(), initialDescriptors_[i].data(),
					kPointDescriptorLength));
			// The strict comparison lets the first of equally similar candidates win.
			if (e < best)
			{
				best = e;
				bestIndex = static_cast<std::ptrdiff_t>(j);
			}
		}
		if (bestIndex >= 0 && best < kDescriptorDistanceLimit)
		{
			currentPoints_[i] = candidatePoints_[bestIndex];
			latestDescriptors_[i] = candidateDescriptors_[bestIndex];
			pointValid_[i] = 1;
		}
	}
}

void PointTracker::FitTransformRansac(TransformMatrix &result, int iterations, float fraction, float inlierDistance,
	float stopScore)
{
	result.SetIdentity();
	TransformMatrix sampleFit;
	float bestScore = 0;
	sampleIndices_.clear();
	for (std::size_t i = 0; i < pointValid_.size(); ++i)
		if (pointValid_[i] == 1) sampleIndices_.push_back(static_cast<NInt32>(i));
	const std::size_t n = sampleIndices_.size();
	const float sampleSize = fraction * static_cast<float>(n);
	const float limit = inlierDistance * inlierDistance;

	for (int iteration = 0; iteration < iterations; ++iteration)
	{
		std::fill(sampleMask_.begin(), sampleMask_.end(), NByte(0));
		std::shuffle(sampleIndices_.begin(), sampleIndices_.end(), random_);
		// The comparison rounds a fractional size up: 17 valid points at 0.25 give 4.25 and so a
		// sample of 5.
		for (std::size_t k = 0; k < n && static_cast<float>(k) < sampleSize; ++k) sampleMask_[sampleIndices_[k]] = 1;

		sampleFit.SetIdentity();
		estimator_.Estimate(referencePoints_, objectCentre_, currentPoints_, sampleMask_, affine_, sampleFit);

		double sum = 0;
		for (std::size_t i = 0; i < pointValid_.size(); ++i)
		{
			inlierMask_[i] = 0;
			if (pointValid_[i] != 1) continue;
			const cv::Point2f d = sampleFit.Map(referencePoints_[i]) - currentPoints_[i];
			const float q = d.x * d.x + d.y * d.y;
			if (q <= limit)
			{
				inlierMask_[i] = 1;
				// An exact fit adds 1, a point at half the inlier distance 0.75 and one at the
				// limit 0, so the mean rewards closeness as well as the number of inliers.
				sum += 1.0 - static_cast<double>(q / limit);
			}
		}
		// Track calls this only with more than 4 valid points, so n is not zero.
		const float score = static_cast<float>(sum / static_cast<double>(n));
		if (score > bestScore)
		{
			result = sampleFit;
			bestScore = score;
			bestInlierMask_ = inlierMask_;
		}
		if (bestScore > stopScore) break;
	}

	// The refinement starts over from identity and takes only the inlier mask from the best
	// sample. Each step continues from the matrix that the step before it left.
	result.SetIdentity();
	Refine(result, bestInlierMask_, {&translation_, &rotation_, &uniformScale_, &translation_, &affine_, &translation_});
	// Outliers lose their validity here, so Track predicts their next starting position instead of
	// using the measured one.
	pointValid_ = bestInlierMask_;
}

void PointTracker::Refine(TransformMatrix &matrix, std::span<const NByte> mask,
	std::initializer_list<const Transform *> kinds)
{
	for (const Transform *kind : kinds)
		estimator_.Estimate(referencePoints_, objectCentre_, currentPoints_, mask, *kind, matrix);
}

}
