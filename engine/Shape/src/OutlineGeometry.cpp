#include <OutlineGeometry.hpp>

#include <NExceptions.hpp>
#include <cmath>
#include <numbers>

namespace Tessivar::Lumivane::Internal
{

void TransformPointsSimilarity(double angle, double centreX, double centreY, double scale, double shiftX,
	double shiftY, const OutlineRect &rect, OutlineRect *pResult)
{
	if (!pResult) ThrowArgumentNullException(u"pResult");
	const float a = static_cast<float>(angle), cx = static_cast<float>(centreX), cy = static_cast<float>(centreY);
	const float s = static_cast<float>(scale), tx = static_cast<float>(shiftX), ty = static_cast<float>(shiftY);
	const float c = std::cos(a), n = std::sin(a);
	const float m00 = s * c, m01 = -s * n, m02 = s * (cx - cx * c + cy * n) + tx;
	const float m10 = s * n, m11 = s * c, m12 = s * (cy - cx * n - cy * c) + ty;
	const float x = static_cast<float>(rect.centreX), y = static_cast<float>(rect.centreY);
	OutlineRect result;
	result.centreX = m00 * x + m01 * y + m02;
	result.centreY = m10 * x + m11 * y + m12;
	result.width = rect.width * scale;
	result.height = rect.height * scale;
	constexpr double fullTurn = 2.0 * std::numbers::pi;
	result.angle = angle + rect.angle;
	if (result.angle >= fullTurn) result.angle -= fullTurn;
	else if (result.angle < 0.0) result.angle += fullTurn;
	*pResult = result;
}

}
