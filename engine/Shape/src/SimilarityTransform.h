#ifndef LV_SIMILARITY_TRANSFORM_H_INCLUDED
#define LV_SIMILARITY_TRANSFORM_H_INCLUDED

// The similarity transform as recognition places things with it: a rotation
// by angle (radians) about the centre (cx, cy), then a scaling by k about
// the origin, then a shift by (tx, ty):  p -> k (R (p - C) + C) + T.  The
// matrix is computed in single precision and applied in double, so that a
// box placed during aggregation and an outline placed by the engine agree
// to the bit.

#include <cmath>
#include <numbers>

namespace Tessivar::Lumivane::Internal
{

struct SimilarityAffine
{
	float m[2][3];

	void Apply(double x, double y, double *pX, double *pY) const noexcept
	{
		*pX = double(m[0][0]) * x + double(m[0][1]) * y + double(m[0][2]);
		*pY = double(m[1][0]) * x + double(m[1][1]) * y + double(m[1][2]);
	}
};

inline SimilarityAffine ForwardSimilarity(double angle, double cx, double cy, double k, double tx, double ty) noexcept
{
	const float a = static_cast<float>(angle), x0 = static_cast<float>(cx), y0 = static_cast<float>(cy);
	const float kf = static_cast<float>(k), txf = static_cast<float>(tx), tyf = static_cast<float>(ty);
	const float c = std::cos(a), s = std::sin(a);
	return {{{kf * c, -kf * s, kf * (x0 + s * y0 - c * x0) + txf}, {kf * s, kf * c, kf * (y0 - s * x0 - c * y0) + tyf}}};
}

// Angle sums brought back into [0, 2 pi) by one turn either way.
inline double WrapAngle(double angle) noexcept
{
	constexpr double fullTurn = 2.0 * std::numbers::pi;
	if (angle < 0.0) angle += fullTurn;
	if (angle >= fullTurn) angle -= fullTurn;
	return angle;
}

}

#endif
