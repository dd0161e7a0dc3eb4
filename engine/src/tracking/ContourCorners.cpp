/*
 * Turns contour samples into a sparse set of textured points. SelectCornerPoints computes one
 * Harris response for the whole frame, rounds each sample to a pixel, lets FindLocalMaximum look
 * for a peak nearby and hands the sample position and peak strength to SelectSpacedCandidates.
 * That step sorts the candidates in place and appends the survivors to the output, so points
 * already in the output also keep new ones away.
 */
#include "tracking/ContourCorners.h"

#include "tracking/EdgeComponents.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr int kHarrisBlock = 5;
constexpr int kHarrisAperture = 17;
constexpr float kHarrisK = 0.01f;
constexpr int kPeakDepth = 3;

bool Inside(const cv::Mat &image, cv::Point p) noexcept
{
	return p.x >= 0 && p.x < image.cols && p.y >= 0 && p.y < image.rows;
}

// Rounded as the samples are: to nearest, halves to even.
cv::Point RoundPoint(cv::Point2f p) noexcept
{
	return {static_cast<int>(std::nearbyint(p.x)), static_cast<int>(std::nearbyint(p.y))};
}

float Distance(cv::Point a, cv::Point b) noexcept
{
	const NInt64 dx = a.x - b.x, dy = a.y - b.y;
	return std::sqrt(static_cast<float>(dx * dx + dy * dy));
}

}

// p must lie inside the response, because it is read before any bounds test; the recursion keeps
// this by checking each neighbour first. An equal neighbour denies a peak, so a flat area has
// none. *value is written just when the result is true.
bool FindLocalMaximum(const cv::Mat &response, cv::Point p, int depth, float *value)
{
	const float centre = response.at<float>(p.y, p.x);
	bool peak = true;
	for (const NeighbourOffset &offset : kNeighbourOrder)
	{
		const cv::Point q(p.x + offset.dx, p.y + offset.dy);
		if (Inside(response, q) && !(centre > response.at<float>(q.y, q.x)))
		{
			peak = false;
			break;
		}
	}
	if (peak)
	{
		*value = centre;
		return true;
	}
	if (depth <= 0) return false;
	for (const NeighbourOffset &offset : kNeighbourOrder)
	{
		const cv::Point q(p.x + offset.dx, p.y + offset.dy);
		if (Inside(response, q) && FindLocalMaximum(response, q, depth - 1, value)) return true;
	}
	return false;
}

void SelectSpacedCandidates(std::vector<CornerCandidate> &candidates, std::vector<cv::Point2f> &out,
	NInt32 cornerSpacing, NInt32 cornerLimit)
{
	std::sort(candidates.begin(), candidates.end(),
		[](const CornerCandidate &a, const CornerCandidate &b) { return a.response > b.response; });
	const float spacing = static_cast<float>(cornerSpacing);
	// The limit caps the candidates looked at, not the points taken; a negative limit counts as 0.
	const std::size_t examined = std::min<std::size_t>(static_cast<std::size_t>(std::max(cornerLimit, 0)),
		candidates.size());
	for (std::size_t k = 0; k < examined; ++k)
	{
		const CornerCandidate &c = candidates[k];
		const cv::Point position(c.x, c.y);
		// Rejected candidates still suppress weaker ones. With spacing 10 and strengths 9, 5 and 3
		// at x = 0, 8 and 16, the 5 falls to the 9 and the 3 to the 5, so one point remains.
		const bool outshone = std::any_of(candidates.begin(), candidates.end(), [&](const CornerCandidate &o) {
			return o.response > c.response && Distance({o.x, o.y}, position) <= spacing;
		});
		if (outshone) continue;
		// Equal strengths pass the test above; here the first one taken keeps the others away.
		const bool crowded = std::any_of(out.begin(), out.end(),
			[&](const cv::Point2f &p) { return Distance(RoundPoint(p), position) <= spacing; });
		if (crowded) continue;
		out.emplace_back(static_cast<float>(c.x), static_cast<float>(c.y));
	}
}

void SelectCornerPoints(const cv::Mat &frame, const std::vector<cv::Point2f> &samples, std::vector<cv::Point2f> &out,
	NInt32 cornerSpacing, NInt32 cornerLimit)
{
	CV_Assert(frame.type() == CV_8UC1);
	if (samples.empty() || frame.empty()) return;
	cv::Mat response;
	cv::cornerHarris(frame, response, kHarrisBlock, kHarrisAperture, static_cast<double>(kHarrisK));
	std::vector<CornerCandidate> candidates;
	for (const cv::Point2f &sample : samples)
	{
		const cv::Point p = RoundPoint(sample);
		float value;
		// Samples come from inside the frame; one that does not is skipped.
		if (Inside(response, p) && FindLocalMaximum(response, p, kPeakDepth, &value))
			candidates.push_back({value, p.x, p.y});
	}
	SelectSpacedCandidates(candidates, out, cornerSpacing, cornerLimit);
}

}
