/*
 * Builds similarity matrices and applies similarities to boxes and outlines. The forward matrix
 * comes from ForwardSimilarity, which the outline mapping uses as well, so both follow one
 * definition; the inverse is written out in closed form here. Store turns either into an OpenCV
 * matrix.
 */
#include "geometry/Similarity.h"

#include <NExceptions.hpp>
#include <cmath>

namespace Tessivar::Lumivane::Internal
{

namespace
{

void Store(const SimilarityAffine &affine, cv::Mat *pMatrix)
{
	if (!pMatrix) ThrowArgumentNullException(u"pMatrix");
	// The type must stay CV_32F, because at<float> below reads and writes elements of that size.
	pMatrix->create(2, 3, CV_32F);
	for (int r = 0; r < 2; r++)
		for (int c = 0; c < 3; c++) pMatrix->at<float>(r, c) = affine.m[r][c];
}

}

cv::Rect CenterSquareRect(int x, int y, int width, int height) noexcept
{
	if (width == height) return {x, y, width, height};
	const int side = std::min(width, height);
	// An odd difference leaves the extra pixel on the right or bottom: 100 x 61 gives side 61 and
	// d = 19, with 20 columns left over.
	const int d = (std::max(width, height) - side) / 2;
	if (width > height) return {x + d, y, side, side};
	return {x, y + d, side, side};
}

void SimilarityMatrix(cv::Mat *pMatrix, double angle, double cx, double cy, double k, double tx, double ty)
{
	Store(ForwardSimilarity(angle, cx, cy, k, tx, ty), pMatrix);
}

void InverseSimilarityMatrix(cv::Mat *pMatrix, double angle, double cx, double cy, double k, double tx, double ty)
{
	const float a = static_cast<float>(angle), txf = static_cast<float>(tx), tyf = static_cast<float>(ty);
	const float kf = static_cast<float>(k);
	const float c = std::cos(a), s = std::sin(a);
	// Here (r, m) is the centre after scaling. The inverse takes off the translation, turns back
	// about (r, m) and divides by k. With angle 0, k = 2 and tx = 4, x becomes 0.5 x - 2.
	const float o = 1.0f / kf, r = kf * static_cast<float>(cx), m = kf * static_cast<float>(cy);
	const SimilarityAffine inverse{{{c * o, s * o, o * ((1.0f - c) * r - s * (m + tyf) - c * txf)},
		{-s * o, c * o, o * (s * (r + txf) + (1.0f - c) * m - c * tyf)}}};
	Store(inverse, pMatrix);
}

MinAreaRect TransformBoxSimilarity(double angle, double cx, double cy, double k, double tx, double ty,
	const MinAreaRect &box)
{
	OutlineRect placed;
	TransformPointsSimilarity(angle, cx, cy, k, tx, ty, {box.centerX, box.centerY, box.width, box.height, box.angle},
		&placed);
	return {placed.centreX, placed.centreY, placed.width, placed.height, placed.angle};
}

void TransformShapeSimilarity(double angle, double cx, double cy, double k, double tx, double ty, LVShape *pOutline)
{
	if (!pOutline) ThrowArgumentNullException(u"pOutline");
	const SimilarityAffine f = ForwardSimilarity(angle, cx, cy, k, tx, ty);
	std::vector<NPointD> points = pOutline->Points();
	for (NPointD &p : points) f.Apply(p.X, p.Y, &p.X, &p.Y);
	NDouble heading = 0.0;
	pOutline->GetHeading(&heading);
	// Scale and translation do not affect a direction, so only the angle is added to the heading.
	pOutline->Assign(std::move(points), WrapAngle(heading + angle));
}

}
