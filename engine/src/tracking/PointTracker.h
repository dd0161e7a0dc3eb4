#ifndef LV_POINT_TRACKER_H_INCLUDED
#define LV_POINT_TRACKER_H_INCLUDED

// Follows an outlined object by the corner points inside it.  At the start
// it selects up to 500 well-spread corners in the outline and keeps a
// 32-byte descriptor of each.  In each later frame it moves the points by
// optical flow, checks every moved point against its descriptors, looks for
// lost points again among fresh corners near their flow position, fits the
// transform from the starting positions to the current ones (random-sample
// affine fit and refinement with 5 or more points, rotation, scale and
// translation with 3 or 4, translation only with 1 or 2), predicts the
// positions of points still lost, and scores the frame by the fraction of
// points found.

#include "tracking/FeaturePointDetector.h"
#include "tracking/FindTransform.h"
#include "tracking/ITracker.h"
#include "tracking/TrackingDescriptors.h"
#include "tracking/PyramidalFlow.h"
#include "tracking/Transforms.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <span>
#include <vector>

namespace Tessivar::Lumivane::Internal
{

class PointTracker final : public ITracker
{
public:
	using Descriptor = std::array<NByte, kPointDescriptorLength>;

	static constexpr NInt32 kMaxPoints = 500;
	static constexpr std::uint32_t kDefaultSeed = 5489u;

	PointTracker();

	void Initialize(const std::vector<cv::Point2f> &vertices, const cv::Mat &image) override;
	float Track(const cv::Mat &image, TransformMatrix &transform) override;

	// The sample shuffle of the random fit draws from this generator, so a
	// run can be repeated.
	void SeedShuffle(std::uint32_t seed) { random_.seed(seed); }

	NInt32 PointCount() const noexcept { return pointCount_; }
	NInt32 MinDistance() const noexcept { return minDistance_; }
	const std::vector<cv::Point2f> &ReferencePoints() const noexcept { return referencePoints_; }
	const std::vector<cv::Point2f> &CurrentPoints() const noexcept { return currentPoints_; }
	const std::vector<NByte> &PointValid() const noexcept { return pointValid_; }
	const cv::Rect &SearchRect() const noexcept { return searchRect_; }

	// Twice the points' bounding box about its centre, at least 32 x 32, kept
	// 2 pixels from the top and left and 1 from the right and bottom edge;
	// empty when nothing of it lies in the image.
	static cv::Rect SearchRegion(const std::vector<cv::Point2f> &points, NInt32 width, NInt32 height);

private:
	void Smooth(const cv::Mat &image);
	void PruneByUniqueness();
	void RemovePoint(std::size_t index);
	void Verify(NInt32 distance, float descriptorScale);
	// The affine fit of random samples of the valid points, refined on the
	// inliers of the best sample; pointValid_ becomes those inliers.
	void FitTransformRansac(TransformMatrix &result, int iterations, float fraction, float inlierDistance,
		float stopScore);
	void Refine(TransformMatrix &matrix, std::span<const NByte> mask, std::initializer_list<const Transform *> kinds);

	cv::Mat smoothedImage_;
	TrackingDescriptors describer_;
	PyramidalFlow flow_;
	FeaturePointDetector detector_;
	std::vector<cv::Point2f> referencePoints_, previousPoints_, currentPoints_;
	std::vector<float> candidateScores_;
	std::vector<cv::Point2f> candidatePoints_;
	cv::Point2f objectCentre_, currentCentre_;
	std::vector<NByte> pointValid_, sampleMask_, inlierMask_, bestInlierMask_;
	std::vector<float> flowErrors_;
	std::vector<Descriptor> latestDescriptors_, initialDescriptors_, candidateDescriptors_;
	std::vector<NInt32> sampleIndices_;
	cv::Rect searchRect_;
	FindTransformProcrustes estimator_{50, static_cast<double>(0.05f)};
	TransformTranslation translation_;
	TransformRotation rotation_;
	TransformUniformScale uniformScale_;
	TransformAffine affine_;
	std::mt19937 random_{kDefaultSeed};
	NInt32 imageWidth_ = 0, imageHeight_ = 0;
	NInt32 pointCount_ = 0;
	NInt32 minDistance_ = 0;
	float descriptorAngle_ = 0;
	float transformScale_ = 1;
	float referenceMaximum_ = 0;
	bool initialised_ = false;

	static constexpr double kHarrisQuality = 0.01;
	static constexpr NInt32 kHarrisBlockSize = 17;
	static constexpr NInt32 kFlowWindow = 10;
	static constexpr NInt32 kDescriptorDistanceLimit = 1000;
	static constexpr float kDescriptorScale = 4.0f;
	static constexpr NInt32 kUniquenessTarget = 50;
};

}

#endif
