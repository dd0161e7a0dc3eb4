#ifndef IRIS_SEGMENTATION_H_INCLUDED
#define IRIS_SEGMENTATION_H_INCLUDED

// The segmenter's grading of an eye image: its edge width (how sharp the
// image is) and, when scores are asked for, the pupil and iris circles
// with their boundary coverage and a segmentation score.

#include "iris/IrisWork.h"

namespace Biometrics
{

// Pupil radius, centre row, centre column, iris radius (input pixels).
struct IrisCircles
{
	NInt32 pupilRadius;
	NInt32 row;
	NInt32 column;
	NInt32 irisRadius;
};

struct IrisSegmentationScores
{
	float pupilCoverage;
	float irisCoverage;
	float edgeWidth;
};

struct IrisSegmenterSearch
{
	float score;
	bool found; // false: crossed limits, nothing written
	IrisCircles circles;
	float pupilCoverage;
	float irisCoverage;
};

// The Hough search between the two edge-map stages: finds the circles on
// the edge map and prunes it to the two boundaries.  smoothed: the 49^3
// scaled box sums of the gradient stage; direction: degrees 0..359.
NResult IrisSegmenterCircleSearch(const IrisPixels &grey, const IrisPixels &edges, const NInt16 *direction,
	const NInt32 *smoothed, NInt32 a, NInt32 b, NInt32 c, NInt32 d, float p, IrisSegmenterSearch *pResult) noexcept;

// hParameters: an object carrying the iris extractor's Segment group.
// pCircles and pScores may be NULL; without pScores no circle search runs
// and *pScore is 0.
NResult IrisSegmentImage(HNObject hParameters, HNImage hImage, float *pScore, float *pEdgeWidth,
	IrisCircles *pCircles, IrisSegmentationScores *pScores) noexcept;

// The segmenter's defaults (-11 for NULL, -10 for another type): its own,
// the extractor's, and the extractor's InnerBoundaryFrom at 10.
NResult NESegmenterParameterReset(HNObject hSegmenter) noexcept;

}

#endif
