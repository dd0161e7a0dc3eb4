/*
 * Fits a transform to point data by repeated Gauss-Newton steps. An Estimate call hands Run a
 * lambda that reports points; Begin loads running_ and the box corners, and each step then goes
 * through StartStep, some AddPoint calls and FinishStep, in that order. AddPoint sums into
 * gradient_ and hessian_, FinishStep solves them and rewrites running_, and the next step maps the
 * source points afresh with it. The oriented kind first searches an edge image to find the
 * residuals it reports.
 */
#include "tracking/FindTransform.h"

#include "tracking/LinearSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tessivar::Lumivane::Internal
{

// The work buffers are sized once for maxParameters: two Jacobian rows, one for x and one for y,
// and a square hessian_. StartStep caps n_ at the same number, so the loops over n_ stay inside
// them.
FindTransform::FindTransform(NInt32 maxIterations, double tolerance, NInt32 maxParameters)
	: maxIterations_(maxIterations), tolerance_(tolerance), maxParameters_(maxParameters),
	  params_(maxParameters), increment_(maxParameters), jacobian_(2 * maxParameters), row_(maxParameters),
	  solution_(maxParameters), gradient_(maxParameters), hessian_(maxParameters * maxParameters)
{
}

void FindTransform::Begin(std::span<const cv::Point2f> source, const TransformMatrix &matrix) noexcept
{
	// A caller may pass running_ itself, which needs no copy. Otherwise all nine entries are read,
	// while End writes back no more than matrix.count of them.
	if (&matrix != &running_)
		for (int i = 0; i < 9; ++i) running_.m[i] = matrix.m[i];
	// The limits start reversed so that the first point sets all four. With no points the box
	// stays reversed.
	float minX = std::numeric_limits<float>::max(), minY = minX;
	float maxX = std::numeric_limits<float>::lowest(), maxY = maxX;
	for (const cv::Point2f &p : source)
	{
		minX = std::min(minX, p.x);
		minY = std::min(minY, p.y);
		maxX = std::max(maxX, p.x);
		maxY = std::max(maxY, p.y);
	}
	corners_[0] = {minX, minY};
	corners_[1] = {minX, maxY};
	corners_[2] = {maxX, maxY};
	corners_[3] = {maxX, minY};
}

// Prepares one step. The sums must be cleared here, or the points of the step before would count
// again.
void FindTransform::StartStep(const Transform &transform, cv::Point2f centre) noexcept
{
	pTransform_ = &transform;
	n_ = std::min(transform.ParameterCount(), maxParameters_);
	transform.InitParameters(params_.data(), {0, 0});
	// The corners are mapped before the step because FinishStep overwrites running_ and then needs
	// the old positions to measure the movement.
	running_.MapPoints(corners_, before_, 4);
	stepCentre_ = running_.Map(centre);
	std::fill(gradient_.begin(), gradient_.end(), 0.0);
	std::fill(hessian_.begin(), hessian_.end(), 0.0);
}

// Adds factor * J^T r to the gradient and J^T J to the matrix, so the factor shortens the step
// instead of reweighting the fit. Take one parameter with derivative 1 in x and 0 in y, and ten
// points with r.x = 4 and factor 0.5: the gradient is 20, the matrix 10 and the step 2, half the
// residual.
void FindTransform::AddPoint(cv::Point2f p, cv::Point2f r, float factor) noexcept
{
	const int n = n_;
	const float *j0 = jacobian_.data();
	// The Jacobian is packed by the current n, not by maxParameters_: n derivatives of x, then n
	// of y.
	const float *j1 = j0 + n;
	pTransform_->Jacobian(p, stepCentre_, params_.data(), jacobian_.data());
	for (int k = 0; k < n; ++k)
	{
		row_[k] = r.x * j0[k] + r.y * j1[k];
		gradient_[k] += static_cast<double>(factor * row_[k]);
	}
	// The Gauss-Newton matrix takes every point in full, whatever its factor.
	for (int a = 0; a < n; ++a)
		for (int b = 0; b < n; ++b)
			hessian_[a * n + b] += static_cast<double>(j0[a]) * j0[b] + static_cast<double>(j1[a]) * j1[b];
}

// Solves the summed system, folds the step into running_ and tells Run whether to stop.
bool FindTransform::FinishStep(const Transform &transform)
{
	const int n = n_;
	// A singular system is not an error: the step is then whatever the solver
	// left, which is no move.
	SolveLinearSystem(hessian_.data(), n, n, gradient_.data(), n, 1, solution_.data(), n, 1);
	for (int k = 0; k < n; ++k)
	{
		increment_[k] = static_cast<float>(solution_[k]);
		// StartStep resets params_ for each step, so what builds up from step to step is running_,
		// not the parameters.
		params_[k] = params_[k] + increment_[k];
	}
	transform.ToMatrix3x3(running_, params_.data(), stepCentre_);
	running_.MapPoints(corners_, after_, 4);
	for (int i = 0; i < 4; ++i)
	{
		const float moveX = std::fabs(after_[i].x - before_[i].x);
		const float moveY = std::fabs(after_[i].y - before_[i].y);
		// Written as a negated test so that a NaN movement counts as not converged.
		if (!(moveX <= tolerance_ && moveY <= tolerance_)) return false;
	}
	return true;
}

void FindTransform::End(TransformMatrix &matrix) const noexcept
{
	if (&matrix == &running_) return;
	// The clamp keeps a count above 9 from reading past the nine entries of running_.
	const int n = std::clamp<NInt32>(matrix.count, 0, 9);
	for (int i = 0; i < n; ++i) matrix.m[i] = running_.m[i];
}

// Procrustes kinds

void FindTransformProcrustes::Estimate(std::span<const cv::Point2f> source, cv::Point2f centre,
	std::span<const cv::Point2f> target, std::span<const NByte> mask, const Transform &transform,
	TransformMatrix &matrix)
{
	// The shortest span sets the number of points used, though the corner box in Begin still
	// covers the whole source.
	const std::size_t n = std::min({source.size(), target.size(), mask.size()});
	Run(source, centre, transform, matrix, maxIterations_, [&] {
		for (std::size_t i = 0; i < n; ++i)
		{
			if (!mask[i]) continue;
			// Mapped inside the lambda because running_ changes after each step.
			const cv::Point2f p = running_.Map(source[i]);
			AddPoint(p, target[i] - p, 0.5f);
		}
	});
}

void FindTransformWeightedProcrustes::Estimate(std::span<const cv::Point2f> source, cv::Point2f centre,
	std::span<const cv::Point2f> target, std::span<const float> weights, std::span<const NByte> mask,
	const Transform &transform, TransformMatrix &matrix)
{
	const std::size_t n = std::min({source.size(), target.size(), mask.size(), weights.size()});
	Run(source, centre, transform, matrix, maxIterations_, [&] {
		for (std::size_t i = 0; i < n; ++i)
		{
			if (!mask[i]) continue;
			const cv::Point2f p = running_.Map(source[i]);
			// A weight of 0.25 gives the factor 0.75. A weight of 1 gives no pull, yet the point
			// still adds to the matrix and so holds the step back.
			AddPoint(p, target[i] - p, 1.0f - weights[i]);
		}
	});
}

// Oriented kind

void FindTransformOriented::Estimate(std::span<const cv::Point2f> source, cv::Point2f centre,
	std::span<const cv::Point2f> normals, const cv::Mat &edges, const Transform &transform, TransformMatrix &matrix,
	NInt32 iterations)
{
	CV_Assert(edges.type() == CV_8UC1);
	// The size is kept after the estimate because MeanEdgeDistance uses it again.
	width_ = edges.cols;
	height_ = edges.rows;
	const std::size_t n = source.size();
	// Sized for all source points; Step may use fewer when there are fewer normals.
	mapped_.resize(n);
	residuals_.resize(n);
	distances_.resize(n);
	ranking_.resize(n);
	Run(source, centre, transform, matrix, iterations, [&] { Step(source, normals, edges); });
}

// Takes the angle from two entries of running_ and keeps its cosine and sine for SearchEdge. It
// has to run again whenever running_ has changed.
void FindTransformOriented::Orient() noexcept
{
	float angle = std::atan2(running_.m[1], running_.m[4]);
	if (angle < 0) angle += 6.2831854820251465f;
	cos_ = std::cos(angle);
	sin_ = std::sin(angle);
}

bool FindTransformOriented::InImage(cv::Point2f p) const noexcept
{
	return p.x >= 0 && p.x < width_ && p.y >= 0 && p.y < height_;
}

// Walks both directions in lockstep and gives up as soon as either side ends or leaves the image.
// A point 5 pixels from the left border with a horizontal normal therefore does not reach an edge
// 8 pixels to its right.
bool FindTransformOriented::SearchEdge(const cv::Mat &edges, cv::Point2f p, cv::Point2f normal, int reach,
	int &hitX, int &hitY) noexcept
{
	const float rx = normal.x * cos_ - normal.y * sin_;
	const float ry = normal.x * sin_ + normal.y * cos_;
	// Adding 0.5 and truncating rounds to nearest only for coordinates that are not negative; the
	// callers make sure of that with InImage. A coordinate close to the far border can round to
	// the image width, so outside() is tested before a pixel is read.
	const int sx = static_cast<int>(p.x + 0.5f);
	const int sy = static_cast<int>(p.y + 0.5f);
	const float reachF = static_cast<float>(reach);
	plus_.Init(sx, sy, static_cast<int>(sx + reachF * rx), static_cast<int>(sy + reachF * ry));
	minus_.Init(sx, sy, static_cast<int>(sx - reachF * rx), static_cast<int>(sy - reachF * ry));
	const auto outside = [&](int x, int y) { return x < 0 || x >= width_ || y < 0 || y >= height_; };
	for (;;)
	{
		int px, py, mx, my;
		if (!plus_.Next(px, py) || outside(px, py)) return false;
		if (!minus_.Next(mx, my) || outside(mx, my)) return false;
		if (edges.at<uchar>(py, px) == 255)
		{
			hitX = px;
			hitY = py;
			return true;
		}
		if (edges.at<uchar>(my, mx) == 255)
		{
			hitX = mx;
			hitY = my;
			return true;
		}
	}
}

void FindTransformOriented::Step(std::span<const cv::Point2f> source, std::span<const cv::Point2f> normals,
	const cv::Mat &edges)
{
	Orient();
	const std::size_t n = std::min(source.size(), normals.size());
	double sum = 0;
	NInt32 count = 0;
	for (std::size_t i = 0; i < n; ++i)
	{
		const cv::Point2f p = running_.Map(source[i]);
		mapped_[i] = p;
		ranking_[i].index = static_cast<NInt32>(i);
		if (!InImage(p)) continue;
		int hx, hy;
		if (!SearchEdge(edges, p, normals[i], kSearchReach, hx, hy)) continue;
		residuals_[i] = {hx - p.x, hy - p.y};
		distances_[i] = std::sqrt(residuals_[i].x * residuals_[i].x + residuals_[i].y * residuals_[i].y);
		sum += distances_[i];
		++count;
	}
	// No edge within reach of any point: nothing to align with in this step.
	if (count == 0) return;
	meanDistance_ = sum / count;
	// The largest float sorts points outside the image to the end, so the loop below can stop at
	// the first such key.
	constexpr float kOutside = std::numeric_limits<float>::max();
	for (std::size_t i = 0; i < n; ++i)
		ranking_[i].key = InImage(mapped_[i]) ? static_cast<float>(std::fabs(meanDistance_ - distances_[i])) : kOutside;
	std::sort(ranking_.begin(), ranking_.begin() + n,
		[](const RankEntry &a, const RankEntry &b) { return a.key < b.key; });
	// The share is taken of all n points, also those outside the image: 7 points give k = 4, and
	// if just 3 of them are inside, the loop ends after 3.
	const std::size_t k = static_cast<std::size_t>(std::floor(n * 0.6f));
	for (std::size_t e = 0; e < k; ++e)
	{
		if (ranking_[e].key == kOutside) break;
		const NInt32 i = ranking_[e].index;
		AddPoint(mapped_[i], residuals_[i], 0.5f);
	}
}

float FindTransformOriented::MeanEdgeDistance(std::span<const cv::Point2f> source,
	std::span<const cv::Point2f> normals, const cv::Mat &edges)
{
	CV_Assert(edges.type() == CV_8UC1);
	// The recorded size, but never beyond the pixels actually given.
	const int recordedWidth = width_, recordedHeight = height_;
	// InImage and SearchEdge read the size from the members, so it is narrowed there for this call
	// and put back before returning.
	width_ = std::min(width_, edges.cols);
	height_ = std::min(height_, edges.rows);
	// The last FinishStep changed running_ after Step had called Orient, so the cosine and sine
	// are out of date here.
	Orient();
	const std::size_t n = std::min(source.size(), normals.size());
	float sum = 0;
	NInt32 count = 0;
	for (std::size_t i = 0; i < n; ++i)
	{
		const cv::Point2f p = running_.Map(source[i]);
		if (!InImage(p)) continue;
		int hx, hy;
		if (!SearchEdge(edges, p, normals[i], kMeanDistanceReach, hx, hy)) continue;
		const float rx = hx - p.x, ry = hy - p.y;
		sum += std::sqrt(rx * rx + ry * ry);
		++count;
	}
	width_ = recordedWidth;
	height_ = recordedHeight;
	return count ? sum / count : static_cast<float>(kMeanDistanceReach);
}

}
