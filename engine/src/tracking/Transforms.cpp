/*
 * Implements five point transforms as functions of a caller-owned parameter array, so the objects
 * keep nothing between calls. Within a kind, MapPoints, Jacobian and ToMatrix3x3 read the same
 * parameter layout that InitParameters fills, and a change to the layout must be made in all of
 * them together. Parameters start from InitParameters, are evaluated through MapPoints and
 * Jacobian, and end in ToMatrix3x3, which adds the step to an accumulated matrix. Parameters or
 * arguments that a kind has no use for are left unnamed.
 */
#include "tracking/Transforms.h"

#include <cmath>

namespace Tessivar::Lumivane::Internal
{

// Affine

void TransformAffine::InitParameters(float *params, cv::Point2f point) const noexcept
{
	// The linear part is stored column by column, so the identity has its ones at 0 and 3; the
	// point becomes the shift.
	params[0] = 1;
	params[1] = 0;
	params[2] = 0;
	params[3] = 1;
	params[4] = point.x;
	params[5] = point.y;
}

void TransformAffine::MapPoints(const cv::Point2f *source, cv::Point2f *destination, std::size_t n, cv::Point2f,
	const float *a) const noexcept
{
	for (std::size_t i = 0; i < n; ++i)
	{
		// Both coordinates are copied before the write, which is what lets source and destination
		// be the same array.
		const float x = source[i].x;
		const float y = source[i].y;
		destination[i] = {a[0] * x + a[2] * y + a[4], a[1] * x + a[3] * y + a[5]};
	}
}

void TransformAffine::Jacobian(cv::Point2f point, cv::Point2f, const float *, float *out) const noexcept
{
	const float x = point.x;
	const float y = point.y;
	// The mapping is linear in its parameters, so the derivatives depend on the point alone. For
	// (3, 5) the rows are 3 0 5 0 1 0 and 0 3 0 5 0 1.
	const float rows[12] = {x, 0, y, 0, 1, 0, 0, x, 0, y, 0, 1};
	for (int i = 0; i < 12; ++i) out[i] = rows[i];
}

void TransformAffine::ToMatrix3x3(TransformMatrix &matrix, const float *a, cv::Point2f) const noexcept
{
	TransformMatrix step;
	// Each column of the 3 x 3 matrix takes two parameters and then its bottom-row element: 0, 0
	// and 1.
	const float m[9] = {a[0], a[1], 0, a[2], a[3], 0, a[4], a[5], 1};
	for (int i = 0; i < 9; ++i) step.m[i] = m[i];
	matrix.Compose(step);
}

// Perspective

void TransformPerspective::InitParameters(float *params, cv::Point2f point) const noexcept
{
	params[0] = 1;
	params[1] = 0;
	params[2] = 0;
	params[3] = 0;
	params[4] = 1;
	params[5] = 0;
	params[6] = point.x;
	params[7] = point.y;
}

void TransformPerspective::MapPoints(const cv::Point2f *source, cv::Point2f *destination, std::size_t n, cv::Point2f,
	const float *p) const noexcept
{
	for (std::size_t i = 0; i < n; ++i)
	{
		const float x = source[i].x;
		const float y = source[i].y;
		// The divisor must not be zero for a mapped point; nothing here tests for it.
		const float d = p[2] * x + p[5] * y + 1.0f;
		destination[i] = {(p[0] * x + p[3] * y + p[6]) / d, (p[1] * x + p[4] * y + p[7]) / d};
	}
}

void TransformPerspective::Jacobian(cv::Point2f point, cv::Point2f, const float *p, float *out) const noexcept
{
	const float x = point.x;
	const float y = point.y;
	const float d = p[2] * x + p[5] * y + 1.0f;
	const float d2 = d * d;
	const float nx = p[0] * x + p[3] * y + p[6];
	const float ny = p[1] * x + p[4] * y + p[7];
	// Quotient rule: p2 and p5 occur only in d, so their columns carry the minus sign and d
	// squared. At the starting values for (0, 0), d is 1 and nx is x, so the third element is -x *
	// x.
	const float rows[16] = {x / d, 0, -x * nx / d2, y / d, 0, -y * nx / d2, 1 / d, 0,
		0, x / d, -x * ny / d2, 0, y / d, -y * ny / d2, 0, 1 / d};
	for (int i = 0; i < 16; ++i) out[i] = rows[i];
}

void TransformPerspective::ToMatrix3x3(TransformMatrix &matrix, const float *p, cv::Point2f) const noexcept
{
	TransformMatrix step;
	// The parameters have the same order as the first eight matrix elements, so they copy straight
	// across.
	for (int i = 0; i < 8; ++i) step.m[i] = p[i];
	step.m[8] = 1;
	matrix.Compose(step);
	// Element 8 is divided last, so the eight before it all see the same divisor.
	for (int i = 0; i < 9; ++i) matrix.m[i] = matrix.m[i] / matrix.m[8];
}

// Translation

void TransformTranslation::InitParameters(float *params, cv::Point2f point) const noexcept
{
	params[0] = point.x;
	params[1] = point.y;
}

void TransformTranslation::MapPoints(const cv::Point2f *source, cv::Point2f *destination, std::size_t n, cv::Point2f,
	const float *t) const noexcept
{
	for (std::size_t i = 0; i < n; ++i) destination[i] = {source[i].x + t[0], source[i].y + t[1]};
}

void TransformTranslation::Jacobian(cv::Point2f, cv::Point2f, const float *, float *out) const noexcept
{
	out[0] = 1;
	out[1] = 0;
	out[2] = 0;
	out[3] = 1;
}

void TransformTranslation::ToMatrix3x3(TransformMatrix &matrix, const float *t, cv::Point2f) const noexcept
{
	// Composes in place without a temporary: the shift adds t times the bottom row to the upper
	// two rows. The bottom row m2, m5, m8 is only read, and m8 counts as 1, hence the plain sums
	// for m6 and m7.
	float *m = matrix.m;
	m[0] += t[0] * m[2];
	m[1] += t[1] * m[2];
	m[3] += t[0] * m[5];
	m[4] += t[1] * m[5];
	m[6] += t[0];
	m[7] += t[1];
}

// Rotation

void TransformRotation::InitParameters(float *params, cv::Point2f) const noexcept
{
	params[0] = 0;
}

void TransformRotation::MapPoints(const cv::Point2f *source, cv::Point2f *destination, std::size_t n, cv::Point2f centre,
	const float *t) const noexcept
{
	const float c = std::cos(t[0]);
	const float s = std::sin(t[0]);
	for (std::size_t i = 0; i < n; ++i)
	{
		const float dx = source[i].x - centre.x;
		const float dy = source[i].y - centre.y;
		destination[i] = {centre.x + c * dx - s * dy, centre.y + s * dx + c * dy};
	}
}

void TransformRotation::Jacobian(cv::Point2f point, cv::Point2f centre, const float *t, float *out) const noexcept
{
	const float c = std::cos(t[0]);
	const float s = std::sin(t[0]);
	// These offsets run from the point to the centre, opposite to those in MapPoints, and the
	// signs below allow for it. At angle 0 about (0, 0), the point (2, 0) gives (0, 2).
	const float dx = centre.x - point.x;
	const float dy = centre.y - point.y;
	out[0] = s * dx + c * dy;
	out[1] = s * dy - c * dx;
}

void TransformRotation::ToMatrix3x3(TransformMatrix &matrix, const float *t, cv::Point2f centre) const noexcept
{
	TransformMatrix step;
	step.SetSimilarity(t[0], centre.x, centre.y, 1, 1, 0, 0);
	matrix.Compose(step);
}

// Uniform scale

void TransformUniformScale::InitParameters(float *params, cv::Point2f) const noexcept
{
	params[0] = 1;
}

void TransformUniformScale::MapPoints(const cv::Point2f *source, cv::Point2f *destination, std::size_t n,
	cv::Point2f centre, const float *s) const noexcept
{
	for (std::size_t i = 0; i < n; ++i)
		destination[i] = {centre.x + (source[i].x - centre.x) * s[0], centre.y + (source[i].y - centre.y) * s[0]};
}

void TransformUniformScale::Jacobian(cv::Point2f point, cv::Point2f centre, const float *, float *out) const noexcept
{
	// The derivative by the factor is the offset from the centre, so a point at the centre gives
	// zeros and tells nothing about the scale.
	out[0] = point.x - centre.x;
	out[1] = point.y - centre.y;
}

void TransformUniformScale::ToMatrix3x3(TransformMatrix &matrix, const float *s, cv::Point2f centre) const noexcept
{
	TransformMatrix step;
	step.SetSimilarity(0, centre.x, centre.y, s[0], s[0], 0, 0);
	matrix.Compose(step);
}

}
