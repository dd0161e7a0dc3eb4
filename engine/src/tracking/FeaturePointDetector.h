#ifndef LV_FEATURE_POINT_DETECTOR_H_INCLUDED
#define LV_FEATURE_POINT_DETECTOR_H_INCLUDED

// Corner points for the point tracker: the Harris response of a grey image,
// the local maxima inside a rectangle (and mask) that reach a threshold,
// refined to the response-weighted centroid of their neighbours and ranked
// strongest first; then a spread-out selection.  The threshold is a quality
// factor times the strongest response in the rectangle (Detect) or times a
// reference from an earlier frame (DetectWithReference).

#include <NTypes.h>

#include <opencv2/core/mat.hpp>

#include <vector>

namespace Tessivar::Lumivane::Internal
{

class FeaturePointDetector
{
public:
	struct Candidate
	{
		float response;
		float x, y;
	};

	// image: 8-bit, one channel.  rect must keep a margin of one pixel around
	// its interior inside the image.  mask: 8-bit of the image size, or empty
	// for none.
	void Detect(const cv::Mat &image, NInt32 blockSize, float quality, const cv::Rect &rect, const cv::Mat &mask);
	void DetectWithReference(const cv::Mat &image, NInt32 blockSize, float quality, float referenceMaximum,
		const cv::Rect &rect, const cv::Mat &mask);

	// At most maxCount candidates, strongest first, each at least minDistance
	// from every stronger candidate, whether that one was taken or not.
	void Select(std::vector<cv::Point2f> &points, std::vector<float> &scores, NInt32 maxCount,
		NInt32 minDistance) const
	{
		SelectSpread(candidates_, points, scores, maxCount, minDistance);
	}
	static void SelectSpread(const std::vector<Candidate> &candidates, std::vector<cv::Point2f> &points,
		std::vector<float> &scores, NInt32 maxCount, NInt32 minDistance);

	float Maximum() const noexcept { return maximum_; }
	const std::vector<Candidate> &Candidates() const noexcept { return candidates_; }
	const cv::Mat &Response() const noexcept { return response_; }

private:
	void ComputeResponse(const cv::Mat &image, NInt32 blockSize);
	void Collect(const cv::Rect &rect, const cv::Mat &mask, float threshold);
	bool IsLocalMaximum(int x, int y, float value) const noexcept;
	cv::Point2f RefineSubPixel(int x, int y) const noexcept;

	cv::Mat response_;
	float maximum_ = 0;
	std::vector<Candidate> candidates_;
};

}

#endif
