/*
 * Estimates a homography from matched point pairs by a normalised direct linear transform, fits an
 * ellipse to the matched model points, and maps an outline through a homography. The overloads
 * taking templates check every pair index against the keypoint counts and then hand the coordinate
 * arrays to the array versions, which index them unchecked. Unusable geometry is reported by
 * returning false with the output left as it was, while bad arguments throw.
 */
#include "geometry/Homography.h"

#include <NExceptions.hpp>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace Tessivar::Lumivane::Internal
{

namespace
{

// Scales and shifts one point set so that both coordinates have comparable size in the linear
// system; without it the products of coordinates would dominate the constant columns. Matrix and
// Inverse divide by or rely on the scales, so they are meaningful only after Fit has returned
// true.
struct Normaliser
{
	double sx, sy, tx, ty;

	// Each axis scaled on its own to a deviation of sqrt(2) about its mean.
	// false when an axis has no spread to scale.
	bool Fit(const std::vector<double> &xs, const std::vector<double> &ys)
	{
		const auto n = static_cast<NInt32>(xs.size());
		double meanX = 0, devX = 0, meanY = 0, devY = 0;
		MeanAndDeviation(xs.data(), n, &meanX, &devX);
		MeanAndDeviation(ys.data(), n, &meanY, &devY);
		// Rounding leaves a constant coordinate a deviation of a few ulps of
		// its square, not 0; such a spread normalises nothing.
		auto spread = [](double mean, double dev) {
			return std::isfinite(dev) && dev > 1e-7 * std::max(1.0, std::fabs(mean));
		};
		if (!spread(meanX, devX) || !spread(meanY, devY)) return false;
		sx = std::numbers::sqrt2 / devX;
		sy = std::numbers::sqrt2 / devY;
		tx = -sx * meanX;
		ty = -sy * meanY;
		return true;
	}

	cv::Matx33d Matrix() const { return {sx, 0, tx, 0, sy, ty, 0, 0, 1}; }
	// Solves u = sx * x + tx for x, giving x = u / sx - tx / sx, and likewise for y.
	cv::Matx33d Inverse() const { return {1 / sx, 0, -tx / sx, 0, 1 / sy, -ty / sy, 0, 0, 1}; }
};

void CheckPairs(const MatchedPair *pairs, NInt32 n)
{
	if (n < 0) ThrowArgumentLessThanZeroException(u"n");
	if (n > 0 && !pairs) ThrowArgumentNullException(u"pairs");
}

void CheckIndex(NInt32 index, NInt32 count)
{
	if (index < 0 || index >= count) ThrowArgumentOutOfRangeException(u"pairs", u"pairs is out of range");
}

}

// The deviation is the sample one, dividing by n - 1: the values 1 and 3 give mean 2 and deviation
// sqrt(2). With n = 1 it is 0 / 0, and rounding can push the radicand slightly below zero; both
// yield NaN, which Normaliser::Fit rejects through its finite test.
void MeanAndDeviation(const double *values, NInt32 n, double *pMean, double *pDeviation)
{
	if (!pMean) ThrowArgumentNullException(u"pMean");
	if (!pDeviation) ThrowArgumentNullException(u"pDeviation");
	double sum = 0.0, sumSquares = 0.0;
	for (NInt32 i = 0; i < n; i++)
	{
		sum += values[i];
		sumSquares += values[i] * values[i];
	}
	const double count = n;
	*pMean = sum / count;
	*pDeviation = std::sqrt(count * (sumSquares / count - (sum * sum) / (count * count)) / (count - 1.0));
}

bool EstimateHomographyFromArrays(cv::Mat *pHomography, const float *fromX, const float *fromY, const float *toX,
	const float *toY, const MatchedPair *pairs, NInt32 n)
{
	if (!pHomography) ThrowArgumentNullException(u"pHomography");
	CheckPairs(pairs, n);
	// A single pair has no deviation to normalise by.
	if (n < 2) return false;
	const auto count = static_cast<size_t>(n);
	std::vector<double> x(count), y(count), X(count), Y(count);
	for (size_t i = 0; i < count; i++)
	{
		// The from side is read through testIndex and the to side through modelIndex; swapping
		// them would estimate the wrong direction or read outside the arrays.
		x[i] = fromX[pairs[i].testIndex];
		y[i] = fromY[pairs[i].testIndex];
		X[i] = toX[pairs[i].modelIndex];
		Y[i] = toY[pairs[i].modelIndex];
	}
	Normaliser from{}, to{};
	if (!from.Fit(x, y) || !to.Fit(X, Y)) return false;

	cv::Mat a(2 * n, 9, CV_64F);
	for (size_t i = 0; i < count; i++)
	{
		const double u = from.sx * x[i] + from.tx, v = from.sy * y[i] + from.ty;
		const double U = to.sx * X[i] + to.tx, V = to.sy * Y[i] + to.ty;
		// Each pair gives two equations linear in the nine entries: U * (h6 * u + h7 * v + h8) =
		// h0 * u + h1 * v + h2, and the same for V with h3 to h5.
		const double rows[2][9] = {{u, v, 1, 0, 0, 0, -U * u, -U * v, -U}, {0, 0, 0, u, v, 1, -V * u, -V * v, -V}};
		std::copy(rows[0], rows[0] + 9, a.ptr<double>(static_cast<int>(2 * i)));
		std::copy(rows[1], rows[1] + 9, a.ptr<double>(static_cast<int>(2 * i + 1)));
	}
	// The null direction is the right singular vector of the smallest
	// singular value; with fewer rows than columns it needs the full V.
	cv::Mat w, uMatrix, vt;
	// Four pairs make 8 rows, for which the reduced form returns only 8 right vectors and leaves
	// out the null direction; from five pairs on there are 10 rows and the reduced form has all 9.
	cv::SVD::compute(a, w, uMatrix, vt, a.rows < 9 ? cv::SVD::FULL_UV : 0);
	cv::Matx33d hn;
	for (int i = 0; i < 9; i++) hn.val[i] = vt.at<double>(vt.rows - 1, i);
	// Read from right to left: normalise the source point, apply the normalised solution, then
	// undo the target's normalisation.
	const cv::Matx33d h = to.Inverse() * hn * from.Matrix();
	const double last = h(2, 2);
	cv::Matx33f result;
	for (int i = 0; i < 9; i++)
	{
		// The solution is known only up to a factor, so it is scaled to make the last entry 1. A
		// last entry of 0 gives infinity or NaN here and is refused by the test below.
		result.val[i] = static_cast<float>(h.val[i] / last);
		if (!std::isfinite(result.val[i])) return false;
	}
	cv::Mat(result).copyTo(*pHomography);
	return true;
}

bool EstimateHomography(cv::Mat *pHomography, const FtrTemplateNMSF &fromSet, const FtrTemplateNMSF &toSet,
	const MatchedPair *pairs, NInt32 n)
{
	CheckPairs(pairs, n);
	for (NInt32 i = 0; i < n; i++)
	{
		CheckIndex(pairs[i].testIndex, fromSet.GetKeypointCount());
		CheckIndex(pairs[i].modelIndex, toSet.GetKeypointCount());
	}
	return EstimateHomographyFromArrays(pHomography, fromSet.x, fromSet.y, toSet.x, toSet.y, pairs, n);
}

// Only modelIndex is used, so x and y must be the model side's arrays. OpenCV's fit raises an
// error for fewer than five points, so callers need a minimum pair count first.
cv::RotatedRect FitEllipseToPairsFromArrays(const float *x, const float *y, const MatchedPair *pairs, NInt32 n)
{
	CheckPairs(pairs, n);
	cv::Mat points(1, n, CV_32FC2);
	for (NInt32 i = 0; i < n; i++) points.at<cv::Point2f>(0, i) = {x[pairs[i].modelIndex], y[pairs[i].modelIndex]};
	return cv::fitEllipse(points);
}

cv::RotatedRect FitEllipseToPairs(const FtrTemplateNMSF &pointSet, const MatchedPair *pairs, NInt32 n)
{
	CheckPairs(pairs, n);
	for (NInt32 i = 0; i < n; i++) CheckIndex(pairs[i].modelIndex, pointSet.GetKeypointCount());
	return FitEllipseToPairsFromArrays(pointSet.x, pointSet.y, pairs, n);
}

// The outline is written only by the final Assign, so after false the caller can still place the
// untouched outline by another transform.
bool TransformShapePerspective(const cv::Mat &homography, LVShape *pOutline)
{
	if (!pOutline) ThrowArgumentNullException(u"pOutline");
	const std::vector<NPointD> &points = pOutline->Points();
	const size_t count = points.size();
	NPointD centre{};
	pOutline->GetCenter(&centre);
	NDouble heading = 0.0;
	pOutline->GetHeading(&heading);
	// The outline's points, then its centre and a point 10 pixels ahead of
	// it along the heading: the mapped pair gives the new heading.
	std::vector<cv::Point2f> source(count + 2), mapped;
	for (size_t i = 0; i < count; i++) source[i] = {static_cast<float>(points[i].X), static_cast<float>(points[i].Y)};
	source[count] = {static_cast<float>(centre.X), static_cast<float>(centre.Y)};
	source[count + 1] = {static_cast<float>(centre.X + 10.0 * std::cos(heading)),
		static_cast<float>(centre.Y + 10.0 * std::sin(heading))};
	// OpenCV maps a point on the vanishing line to (0, 0) instead of
	// failing; such an outline is no placement at all.
	cv::Matx33d h;
	// The temporary matrix is a header over h's own storage; size and type already match, so the
	// conversion writes straight into h.
	homography.convertTo(cv::Mat(h, false), CV_64F);
	for (const cv::Point2f &p : source)
		if (!(std::fabs(h(2, 0) * p.x + h(2, 1) * p.y + h(2, 2)) > FLT_EPSILON)) return false;
	cv::perspectiveTransform(source, mapped, homography);
	std::vector<NPointD> result(count);
	for (size_t i = 0; i < count + 2; i++)
		if (!std::isfinite(mapped[i].x) || !std::isfinite(mapped[i].y)) return false;
	for (size_t i = 0; i < count; i++) result[i] = {mapped[i].x, mapped[i].y};
	// atan2 returns -pi to pi, and negative angles are moved up one turn: -pi / 2 becomes 3 * pi /
	// 2.
	float newHeading = std::atan2(mapped[count + 1].y - mapped[count].y, mapped[count + 1].x - mapped[count].x);
	if (newHeading < 0.0f) newHeading += static_cast<float>(2.0 * std::numbers::pi);
	pOutline->Assign(std::move(result), newHeading);
	return true;
}

}
