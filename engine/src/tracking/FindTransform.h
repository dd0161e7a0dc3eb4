#ifndef LV_FIND_TRANSFORM_H_INCLUDED
#define LV_FIND_TRANSFORM_H_INCLUDED

// Iterative estimation of a transform between point sets, for any transform
// kind.  Each Gauss-Newton step solves for the kind's parameters about the
// centre as the running matrix maps it, and composes the step onto the
// running matrix; the estimate stops when no corner of the source points'
// bounding box moves by more than the tolerance, or at the iteration limit.
// The kinds differ only in where each point's residual comes from:
// - FindTransformProcrustes: target minus mapped source, steps halved;
// - FindTransformWeightedProcrustes: the same with a per-point error weight
//   w that scales the point's pull by 1 - w;
// - FindTransformOriented: the nearest edge pixel along each point's normal,
//   only the 60 % of points whose edge distances lie nearest the mean.
// The running matrix is kept between estimates, but each estimate starts
// from the matrix the caller passes.

#include "LineWalker.h"
#include "tracking/Transforms.h"

#include <NTypes.h>

#include <opencv2/core/mat.hpp>

#include <span>
#include <vector>

namespace Tessivar::Lumivane::Internal
{

class FindTransform
{
public:
	virtual ~FindTransform() = default;
	FindTransform(const FindTransform &) = delete;
	FindTransform &operator=(const FindTransform &) = delete;

	const TransformMatrix &RunningMatrix() const noexcept { return running_; }

protected:
	FindTransform(NInt32 maxIterations, double tolerance, NInt32 maxParameters = 9);

	// One estimate: gather() is called once per step and reports each
	// contributing point through AddPoint.
	template <typename TGather>
	void Run(std::span<const cv::Point2f> source, cv::Point2f centre, const Transform &transform,
		TransformMatrix &matrix, NInt32 limit, TGather &&gather)
	{
		Begin(source, matrix);
		for (NInt32 iteration = 0; iteration < limit; ++iteration)
		{
			StartStep(transform, centre);
			gather();
			if (FinishStep(transform)) break;
		}
		End(matrix);
	}

	// p: the source point as the running matrix maps it; r: the residual.
	void AddPoint(cv::Point2f p, cv::Point2f r, float factor) noexcept;

	NInt32 maxIterations_;
	TransformMatrix running_;

private:
	void Begin(std::span<const cv::Point2f> source, const TransformMatrix &matrix) noexcept;
	void StartStep(const Transform &transform, cv::Point2f centre) noexcept;
	bool FinishStep(const Transform &transform);
	void End(TransformMatrix &matrix) const noexcept;

	double tolerance_;
	NInt32 maxParameters_;
	NInt32 n_ = 0; // parameter count of the transform of this step
	const Transform *pTransform_ = nullptr;
	cv::Point2f stepCentre_;
	std::vector<float> params_, increment_, jacobian_, row_;
	std::vector<double> solution_, gradient_, hessian_;
	cv::Point2f corners_[4], before_[4], after_[4];
};

class FindTransformProcrustes final : public FindTransform
{
public:
	FindTransformProcrustes(NInt32 maxIterations, double tolerance) : FindTransform(maxIterations, tolerance) {}

	// Points i with mask[i] != 0 pull source[i] towards target[i].
	void Estimate(std::span<const cv::Point2f> source, cv::Point2f centre, std::span<const cv::Point2f> target,
		std::span<const NByte> mask, const Transform &transform, TransformMatrix &matrix);
};

class FindTransformWeightedProcrustes final : public FindTransform
{
public:
	FindTransformWeightedProcrustes(NInt32 maxIterations, double tolerance) : FindTransform(maxIterations, tolerance)
	{
	}

	void Estimate(std::span<const cv::Point2f> source, cv::Point2f centre, std::span<const cv::Point2f> target,
		std::span<const float> weights, std::span<const NByte> mask, const Transform &transform,
		TransformMatrix &matrix);
};

class FindTransformOriented final : public FindTransform
{
public:
	FindTransformOriented(NInt32 maxIterations, double tolerance) : FindTransform(maxIterations, tolerance) {}

	// edges: 8-bit, one channel, 255 marks an edge pixel.  normals: one
	// direction per source point, in source coordinates.
	void Estimate(std::span<const cv::Point2f> source, cv::Point2f centre, std::span<const cv::Point2f> normals,
		const cv::Mat &edges, const Transform &transform, TransformMatrix &matrix, NInt32 iterations);

	// The mean distance from the mapped source points to the nearest edge
	// along their normals, with the matrix and image size of the last
	// estimate.  Points with no edge within reach do not count; when no
	// point finds one the result is the reach itself, the least distance
	// that such points can have.
	float MeanEdgeDistance(std::span<const cv::Point2f> source, std::span<const cv::Point2f> normals,
		const cv::Mat &edges);

	static constexpr int kSearchReach = 25;
	static constexpr int kMeanDistanceReach = 50;

private:
	struct RankEntry
	{
		float key;
		NInt32 index;
	};

	void Step(std::span<const cv::Point2f> source, std::span<const cv::Point2f> normals, const cv::Mat &edges);
	void Orient() noexcept;
	bool InImage(cv::Point2f p) const noexcept;
	// The first edge pixel from the mapped point along +normal or -normal,
	// the + side winning at equal distance.
	bool SearchEdge(const cv::Mat &edges, cv::Point2f p, cv::Point2f normal, int reach, int &hitX, int &hitY) noexcept;

	std::vector<cv::Point2f> mapped_, residuals_;
	std::vector<float> distances_;
	std::vector<RankEntry> ranking_;
	LineWalker plus_, minus_;
	float cos_ = 1, sin_ = 0;
	int width_ = 0, height_ = 0;
	double meanDistance_ = 0;
};

}

#endif
