#ifndef LV_CONTOUR_CORNERS_H_INCLUDED
#define LV_CONTOUR_CORNERS_H_INCLUDED

// The well-textured points near an outline that the contour tracker follows
// by optical flow: from every contour sample a bounded search for a peak of
// the Harris response, the candidates ranked by their peak, and at most
// cornerLimit of them examined; a candidate is taken when no stronger
// candidate and no point already taken lies within cornerSpacing.  A
// candidate keeps the position of its sample, not of its peak.

#include <NTypes.h>

#include <opencv2/core/mat.hpp>

#include <vector>

namespace Tessivar::Lumivane::Internal
{

// Whether some pixel within depth steps of p (p included) is a strict peak
// over its in-image neighbours; the first found in neighbour order, depth
// first, gives *value.  Exhaustive up to the depth, not a climb.
bool FindLocalMaximum(const cv::Mat &response, cv::Point p, int depth, float *value);

// frame: 8-bit, one channel; samples inside the frame.  Appends the chosen
// points, at integer positions, to out.
void SelectCornerPoints(const cv::Mat &frame, const std::vector<cv::Point2f> &samples, std::vector<cv::Point2f> &out,
	NInt32 cornerSpacing, NInt32 cornerLimit);

// The ranking and spacing step on candidates already found.
struct CornerCandidate
{
	float response;
	NInt32 x, y;
};
void SelectSpacedCandidates(std::vector<CornerCandidate> &candidates, std::vector<cv::Point2f> &out,
	NInt32 cornerSpacing, NInt32 cornerLimit);

}

#endif
