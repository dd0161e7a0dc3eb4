/*
 * Finds corners as local maxima of a Harris response and thins them out by distance. Both detect
 * methods compute the response for the whole image, then let Collect fill candidates_ with refined
 * points, strongest first. SelectSpread depends on that order, since it judges each candidate
 * against those before it.
 */
#include "tracking/FeaturePointDetector.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr double kHarrisK = static_cast<double>(0.04f);

bool Admits(const cv::Mat &mask, int x, int y)
{
	return mask.empty() || mask.at<uchar>(y, x) != 0;
}

}

void FeaturePointDetector::ComputeResponse(const cv::Mat &image, NInt32 blockSize)
{
	cv::cornerHarris(image, response_, blockSize, 3, kHarrisK, cv::BORDER_REFLECT_101);
}

void FeaturePointDetector::Detect(const cv::Mat &image, NInt32 blockSize, float quality, const cv::Rect &rect,
	const cv::Mat &mask)
{
	candidates_.clear();
	candidates_.reserve(static_cast<std::size_t>(std::max(rect.area(), 0)));
	ComputeResponse(image, blockSize);
	// Starting from 0 ignores negative responses; if nothing exceeds 0 there are no candidates.
	maximum_ = 0;
	for (int y = rect.y; y < rect.y + rect.height; ++y)
	{
		const float *row = response_.ptr<float>(y);
		for (int x = rect.x; x < rect.x + rect.width; ++x)
			if (Admits(mask, x, y) && row[x] > maximum_) maximum_ = row[x];
	}
	if (maximum_ == 0) return;
	Collect(rect, mask, quality * maximum_);
}

// Leaves maximum_ as the last Detect set it. A zero reference yields an empty list without
// computing a response.
void FeaturePointDetector::DetectWithReference(const cv::Mat &image, NInt32 blockSize, float quality,
	float referenceMaximum, const cv::Rect &rect, const cv::Mat &mask)
{
	candidates_.clear();
	candidates_.reserve(static_cast<std::size_t>(std::max(rect.area(), 0)));
	if (referenceMaximum == 0) return;
	ComputeResponse(image, blockSize);
	Collect(rect, mask, quality * referenceMaximum);
}

void FeaturePointDetector::Collect(const cv::Rect &rect, const cv::Mat &mask, float threshold)
{
	// The outermost ring of the rectangle is skipped because the maximum test and the refinement
	// read all neighbours: x = 0 with width 10 visits 1 to 8. Detect's maximum does include that
	// ring.
	for (int y = rect.y + 1; y <= rect.y + rect.height - 2; ++y)
	{
		const float *row = response_.ptr<float>(y);
		for (int x = rect.x + 1; x <= rect.x + rect.width - 2; ++x)
		{
			const float r = row[x];
			if (r >= threshold && Admits(mask, x, y) && IsLocalMaximum(x, y, r))
			{
				const cv::Point2f p = RefineSubPixel(x, y);
				candidates_.push_back({r, p.x, p.y});
			}
		}
	}
	// Stable, so equal responses keep their scan order and the selection is repeatable.
	std::stable_sort(candidates_.begin(), candidates_.end(),
		[](const Candidate &a, const Candidate &b) { return a.response > b.response; });
}

// Equal neighbours are allowed, so a flat top can yield several candidates. Neighbours outside the
// mask or rectangle still count.
bool FeaturePointDetector::IsLocalMaximum(int x, int y, float value) const noexcept
{
	for (int i = y - 1; i <= y + 1; ++i)
	{
		const float *row = response_.ptr<float>(i);
		for (int j = x - 1; j <= x + 1; ++j)
			if (row[j] > value) return false;
	}
	return true;
}

cv::Point2f FeaturePointDetector::RefineSubPixel(int x, int y) const noexcept
{
	const float *above = response_.ptr<float>(y - 1);
	const float *row = response_.ptr<float>(y);
	const float *below = response_.ptr<float>(y + 1);
	// The centroid of three samples; a sum that is not positive (negative
	// neighbours beside a weak peak) has no centroid, and the pixel stays.
	cv::Point2f p(static_cast<float>(x), static_cast<float>(y));
	// Samples 2, 4, 3 from left to right move x by (3 - 2) / 9, about 0.11 towards the stronger
	// side.
	const float sumX = row[x - 1] + row[x + 1] + row[x];
	if (sumX > 0) p.x += (row[x + 1] - row[x - 1]) / sumX;
	const float sumY = above[x] + below[x] + row[x];
	if (sumY > 0) p.y += (below[x] - above[x]) / sumY;
	return p;
}

void FeaturePointDetector::SelectSpread(const std::vector<Candidate> &candidates, std::vector<cv::Point2f> &points,
	std::vector<float> &scores, NInt32 maxCount, NInt32 minDistance)
{
	points.clear();
	scores.clear();
	if (maxCount <= 0) return;
	points.reserve(static_cast<std::size_t>(maxCount));
	scores.reserve(static_cast<std::size_t>(maxCount));
	const std::size_t n = std::min(static_cast<std::size_t>(maxCount), candidates.size());
	// Squared to compare without a root, and multiplied in 64 bits so a large distance does not
	// overflow. With minDistance 0 nothing is rejected.
	const float limit = static_cast<float>(static_cast<NInt64>(minDistance) * minDistance);
	for (std::size_t i = 0; i < candidates.size() && points.size() < n; ++i)
	{
		const Candidate &c = candidates[i];
		bool rejected = false;
		// With minDistance 5 and candidates at x = 0, 4 and 8, the second is too near the first
		// and the third too near the second, so just the first is taken. A distance of exactly 5
		// passes.
		for (std::size_t j = 0; j < i && !rejected; ++j)
		{
			const float dy = candidates[j].y - c.y;
			const float dx = candidates[j].x - c.x;
			rejected = dy * dy + dx * dx < limit;
		}
		if (rejected) continue;
		points.emplace_back(c.x, c.y);
		scores.push_back(c.response);
	}
}

}
