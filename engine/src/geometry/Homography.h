#ifndef LV_GEOMETRY_HOMOGRAPHY_H_INCLUDED
#define LV_GEOMETRY_HOMOGRAPHY_H_INCLUDED

// Perspective placement from matched keypoints: the normalised direct
// linear transform over index pairs, an ellipse through the matched points
// (how elongated the matched area is), and outlines mapped through a 3 x 3
// matrix.  An index pair's first index names a point of the from-set (the
// test side), its second a point of the to-set (the model side).

#include <FtrTemplateNMSF.hpp>
#include <MatchingDetailsList.hpp>
#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include "shapes/LVShape.h"

namespace Tessivar::Lumivane::Internal
{

// Mean and sample standard deviation of n values (n >= 2 for a deviation).
void MeanAndDeviation(const double *values, NInt32 n, double *pMean, double *pDeviation);

// *pHomography (3 x 3 CV_32F, bottom-right 1) maps each pair's from-point
// onto its to-point.  false, with *pHomography untouched, when the points
// cannot be normalised (a set without spread along an axis: fewer than two
// pairs, or all x or all y equal) or the estimate is not finite; callers
// then place by the similarity instead.  Indices are the caller's to keep
// within the arrays.
bool EstimateHomographyFromArrays(cv::Mat *pHomography, const float *fromX, const float *fromY, const float *toX,
	const float *toY, const MatchedPair *pairs, NInt32 n);
// The same over two keypoint templates' coordinates; indices outside a
// template raise the out-of-range error.
bool EstimateHomography(cv::Mat *pHomography, const FtrTemplateNMSF &fromSet, const FtrTemplateNMSF &toSet,
	const MatchedPair *pairs, NInt32 n);

// The least-squares ellipse through the points named by each pair's second
// index (OpenCV refuses fewer than five points with its own error).
cv::RotatedRect FitEllipseToPairsFromArrays(const float *x, const float *y, const MatchedPair *pairs, NInt32 n);
cv::RotatedRect FitEllipseToPairs(const FtrTemplateNMSF &pointSet, const MatchedPair *pairs, NInt32 n);

// Maps the outline's points through the 3 x 3 matrix and turns its heading
// with it, whatever the outline's lock.  false, with the outline untouched,
// when a point (or the centre or heading point) lies on the matrix's
// vanishing line or maps to no finite point.
bool TransformShapePerspective(const cv::Mat &homography, LVShape *pOutline);

}

#endif
