#include "geometry/Similarity.h"

#include <NExceptions.hpp>
#include <cmath>
#include <numbers>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr double fullTurn = 2.0 * std::numbers::pi;

struct Affine2x3
{
	float m[2][3];

	void Store(cv::Mat *pMatrix) const
	{
		if (!pMatrix) ThrowArgumentNullException(u"pMatrix");
		pMatrix->create(2, 3, CV_32F);
		for (int r = 0; r < 2; r++)
			for (int c = 0; c < 3; c++) pMatrix->at<float>(r, c) = m[r][c];
	}
};

Affine2x3 Forward(double angle, double cx, double cy, double k, double tx, double ty) noexcept
{
	const float a = static_cast<float>(angle), x0 = static_cast<float>(cx), y0 = static_cast<float>(cy);
	const float kf = static_cast<float>(k), txf = static_cast<float>(tx), tyf = static_cast<float>(ty);
	const float c = std::cos(a), s = std::sin(a);
	return {{{kf * c, -kf * s, kf * (x0 + s * y0 - c * x0) + txf},
		{kf * s, kf * c, kf * (y0 - s * x0 - c * y0) + tyf}}};
}

}

cv::Rect CenterSquareRect(int x, int y, int width, int height) noexcept
{
	if (width == height) return {x, y, width, height};
	const int side = std::min(width, height);
	const int d = (std::max(width, height) - side) / 2;
	if (width > height) return {x + d, y, side, side};
	return {x, y + d, side, side};
}

void SimilarityMatrix(cv::Mat *pMatrix, double angle, double cx, double cy, double k, double tx, double ty)
{
	Forward(angle, cx, cy, k, tx, ty).Store(pMatrix);
}

void InverseSimilarityMatrix(cv::Mat *pMatrix, double angle, double cx, double cy, double k, double tx, double ty)
{
	const float a = static_cast<float>(angle), txf = static_cast<float>(tx), tyf = static_cast<float>(ty);
	const float kf = static_cast<float>(k);
	const float c = std::cos(a), s = std::sin(a);
	const float o = 1.0f / kf, r = kf * static_cast<float>(cx), m = kf * static_cast<float>(cy);
	const Affine2x3 inverse{{{c * o, s * o, o * ((1.0f - c) * r - s * (m + tyf) - c * txf)},
		{-s * o, c * o, o * (s * (r + txf) + (1.0f - c) * m - c * tyf)}}};
	inverse.Store(pMatrix);
}

double WrapAngle(double angle) noexcept
{
	if (angle < 0.0) angle += fullTurn;
	if (angle >= fullTurn) angle -= fullTurn;
	return angle;
}

MinAreaRect TransformBoxSimilarity(double angle, double cx, double cy, double k, double tx, double ty,
	const MinAreaRect &box)
{
	const Affine2x3 f = Forward(angle, cx, cy, k, tx, ty);
	MinAreaRect result;
	result.centerX = double(f.m[0][0]) * box.centerX + double(f.m[0][1]) * box.centerY + double(f.m[0][2]);
	result.centerY = double(f.m[1][0]) * box.centerX + double(f.m[1][1]) * box.centerY + double(f.m[1][2]);
	result.width = k * box.width;
	result.height = k * box.height;
	result.angle = WrapAngle(angle + box.angle);
	return result;
}

void TransformShapeSimilarity(double angle, double cx, double cy, double k, double tx, double ty, LVShape *pOutline)
{
	if (!pOutline) ThrowArgumentNullException(u"pOutline");
	const Affine2x3 f = Forward(angle, cx, cy, k, tx, ty);
	std::vector<NPointD> points = pOutline->Points();
	for (NPointD &p : points)
	{
		const double x = p.X, y = p.Y;
		p.X = double(f.m[0][0]) * x + double(f.m[0][1]) * y + double(f.m[0][2]);
		p.Y = double(f.m[1][0]) * x + double(f.m[1][1]) * y + double(f.m[1][2]);
	}
	NDouble heading = 0.0;
	pOutline->GetHeading(&heading);
	pOutline->Assign(std::move(points), WrapAngle(heading + angle));
}

}
