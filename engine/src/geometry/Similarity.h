#ifndef LV_GEOMETRY_SIMILARITY_H_INCLUDED
#define LV_GEOMETRY_SIMILARITY_H_INCLUDED

// Similarity transforms as recognition reports them (SimilarityTransform.h,
// shared with the aggregation's box placement), as 2 x 3 single-precision
// OpenCV matrices and applied to the engine's boxes and outlines.

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <OutlineGeometry.hpp>

#include "SimilarityTransform.h"
#include "shapes/LVShape.h"

namespace Tessivar::Lumivane::Internal
{

// The largest square centred in the rectangle (sides' difference halved in
// integer division).
cv::Rect CenterSquareRect(int x, int y, int width, int height) noexcept;

// *pMatrix becomes the forward similarity, a 2 x 3 CV_32F matrix.
void SimilarityMatrix(cv::Mat *pMatrix, double angle, double cx, double cy, double k, double tx, double ty);
// *pMatrix becomes its inverse (k must not be 0).
void InverseSimilarityMatrix(cv::Mat *pMatrix, double angle, double cx, double cy, double k, double tx, double ty);

// The box mapped by the similarity: centre through the matrix, sides times
// k, angle plus the transform's angle.
MinAreaRect TransformBoxSimilarity(double angle, double cx, double cy, double k, double tx, double ty,
	const MinAreaRect &box);
// Maps the outline's points and turns its heading, whatever its lock.
void TransformShapeSimilarity(double angle, double cx, double cy, double k, double tx, double ty, LVShape *pOutline);

}

#endif
