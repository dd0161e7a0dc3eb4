/*
 * Builds, combines and applies 3 x 3 plane transforms, stored so that x maps to m[0] * x + m[3] *
 * y + m[6] before the division by w. Map takes m[8] as 1, which is why Compose divides by it.
 */
#include "tracking/TransformMatrix.h"

#include <cmath>

namespace Tessivar::Lumivane::Internal
{

void TransformMatrix::SetSimilarity(float angle, float cx, float cy, float sx, float sy, float tx, float ty) noexcept
{
	const float c = std::cos(angle);
	const float s = std::sin(angle);
	count = 9;
	m[0] = c * sx;
	m[1] = s * sy;
	m[2] = 0;
	m[3] = -s * sx;
	m[4] = c * sy;
	m[5] = 0;
	// Keeps (cx, cy) fixed before tx and ty are added: angle 0, scale 2 and centre 10 give -10, so
	// x = 12 maps to 14.
	m[6] = cx + sx * (s * cy - c * cx) + tx;
	m[7] = cy + sy * (-s * cx - c * cy) + ty;
	m[8] = 1;
}

void TransformMatrix::Compose(const TransformMatrix &other) noexcept
{
	// Row-major products of the stored arrays are the column-vector
	// product other * this, which applies this matrix first.
	float q[9];
	for (int r = 0; r < 3; ++r)
	{
		for (int i = 0; i < 3; ++i)
		{
			float sum = m[3 * r] * other.m[i];
			sum = sum + m[3 * r + 1] * other.m[3 + i];
			sum = sum + m[3 * r + 2] * other.m[6 + i];
			q[3 * r + i] = sum;
		}
	}
	// Elements from count onward keep their old values. A zero w makes the divided ones
	// non-finite, which IsFinite detects.
	const int n = count < 9 ? (count > 0 ? count : 0) : 9;
	for (int i = 0; i < n; ++i) m[i] = q[i];
	const float w = q[8];
	for (int i = 0; i < n; ++i) m[i] = m[i] / w;
}

void TransformMatrix::MapPoints(const cv::Point2f *source, cv::Point2f *destination, std::size_t n) const noexcept
{
	for (std::size_t i = 0; i < n; ++i) destination[i] = Map(source[i]);
}

cv::Point2f TransformMatrix::Map(cv::Point2f point) const noexcept
{
	const float x = point.x;
	const float y = point.y;
	const float w = m[2] * x + m[5] * y + 1.0f;
	return {(m[0] * x + m[3] * y + m[6]) / w, (m[1] * x + m[4] * y + m[7]) / w};
}

float TransformMatrix::GetScale() const noexcept
{
	// Averages the two axis scales without their signs: sx = 2 and sy = -1 give 1.5.
	return 0.5f * (std::sqrt(m[0] * m[0] + m[3] * m[3]) + std::sqrt(m[1] * m[1] + m[4] * m[4]));
}

bool TransformMatrix::IsFinite() const noexcept
{
	for (float v : m)
		if (!std::isfinite(v)) return false;
	return true;
}

}
