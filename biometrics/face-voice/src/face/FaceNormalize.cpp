/*
 * Fills an output image by working backwards: for each output pixel it computes the source point
 * and samples there, so the output has no holes. FaceNormalizeByEyes supplies the fixed output
 * eyes and radius, and FaceWarpCylinder folds all turns, shifts and scaling into one 4 x 4 matrix
 * before the pixel loop. Matrices act on column vectors, so in a product the right-hand factor is
 * applied first.
 */
#include <NCheck.h>

#include "face/FaceGrayImage.h"
#include "face/FaceNormalize.h"

#include <algorithm>
#include <cmath>

using namespace Biometrics;

namespace
{

FaceMatrix4 Identity() noexcept
{
	return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// The shift sits in the last column and takes effect through the fourth vector component, which
// must therefore be 1.
FaceMatrix4 Translate(double x, double y) noexcept
{
	FaceMatrix4 m = Identity();
	m[3] = x;
	m[7] = y;
	return m;
}

} // namespace

FaceVector4 Biometrics::FaceMatrixMultiplyVector(const FaceMatrix4 &m, const FaceVector4 &v) noexcept
{
	FaceVector4 r{};
	for (int i = 0; i < 4; ++i) r[i] = m[4 * i] * v[0] + m[4 * i + 1] * v[1] + m[4 * i + 2] * v[2] + m[4 * i + 3] * v[3];
	return r;
}

FaceMatrix4 Biometrics::FaceMatrixMultiply(const FaceMatrix4 &a, const FaceMatrix4 &b) noexcept
{
	FaceMatrix4 r{};
	for (int i = 0; i < 4; ++i)
	{
		for (int j = 0; j < 4; ++j)
		{
			r[4 * i + j] = a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j] + a[4 * i + 3] * b[12 + j];
		}
	}
	return r;
}

NResult Biometrics::FaceWarpCylinder(HNImage hSrcImage, const double *pInputEyes, double yaw, double pitch,
	double radiusCoef, const double *pOutputEyes, HNImage hDstImage) noexcept
{
	N_CHECK_NULL(pInputEyes);
	N_CHECK_NULL(pOutputEyes);
	// A coefficient of at least 0.5 makes the radius no less than half the eye distance, so both
	// output eyes lie on the cylinder. The negated form also rejects NaN.
	if (!(radiusCoef >= 0.5)) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "radiusCoef is out of range", "radiusCoef");
	FaceGray src, dst;
	N_CHECK(FaceGrayRead(hSrcImage, &src));
	N_CHECK(FaceGrayRead(hDstImage, &dst));
	const double *o = pOutputEyes, *in = pInputEyes;
	const double radius = radiusCoef * std::hypot(o[2] - o[0], o[3] - o[1]);
	const double cx = (o[0] + o[2]) / 2, cy = (o[1] + o[3]) / 2;
	const double cyaw = std::cos(yaw), syaw = std::sin(yaw), cpitch = std::cos(pitch), spitch = std::sin(pitch);
	const FaceMatrix4 yawTurn = {cyaw, 0, syaw, 0, 0, 1, 0, 0, -syaw, 0, cyaw, 0, 0, 0, 0, 1};
	const FaceMatrix4 pitchTurn = {1, 0, 0, 0, 0, cpitch, spitch, 0, 0, -spitch, cpitch, 0, 0, 0, 0, 1};
	const FaceMatrix4 turn = FaceMatrixMultiply(pitchTurn, yawTurn);
	// Puts an output point on the cylinder's front, relative to the eye midpoint, and turns it.
	// The clamp at 0 keeps rounding at the very edge from giving the root of a negative number.
	auto lift = [&](double x, double y) {
		const double dx = x - cx;
		return FaceMatrixMultiplyVector(turn, {dx, y - cy, std::sqrt(std::max(radius * radius - dx * dx, 0.0)), 1});
	};
	const FaceVector4 e1 = lift(o[0], o[1]), e2 = lift(o[2], o[3]);
	// t and k are the rotation and scale that carry the turned output eye line onto the input one.
	// With no turn, output eyes 75 apart and level input eyes 150 apart give t = 0 and k = 2.
	const double t = std::atan2(in[3] - in[1], in[2] - in[0]) - std::atan2(e2[1] - e1[1], e2[0] - e1[0]);
	const double k = std::hypot(in[2] - in[0], in[3] - in[1]) / std::hypot(e2[0] - e1[0], e2[1] - e1[1]);
	FaceMatrix4 scale = Identity(), rotation = Identity();
	scale[0] = scale[5] = k;
	rotation[0] = rotation[5] = std::cos(t);
	rotation[1] = -std::sin(t);
	rotation[4] = std::sin(t);
	// Read from right to left, the product applies yaw, pitch, a shift of the first turned eye to
	// the origin, rotation, scale, and a shift to the first input eye. Changing the order would
	// move the eyes off their targets.
	FaceMatrix4 map = FaceMatrixMultiply(Translate(in[0], in[1]), scale);
	for (const FaceMatrix4 &m : {rotation, Translate(-e1[0], -e1[1]), pitchTurn, yawTurn}) map = FaceMatrixMultiply(map, m);
	const double lastX = static_cast<double>(src.width) - 1, lastY = static_cast<double>(src.height) - 1;
	for (NUInt32 v = 0; v < dst.height; ++v)
	{
		NByte *pOut = dst.Row(v);
		for (NUInt32 u = 0; u < dst.width; ++u)
		{
			// Written before the tests below, so each skipped pixel is left black.
			pOut[u] = 0;
			const double dx = u - cx, dy = v - cy;
			if (std::fabs(dx) > radius) continue;
			const double z = std::sqrt(radius * radius - dx * dx);
			// This is the depth after the yaw turn, the third row of yawTurn; a negative value
			// means the point has turned to the far side. Pitch plays no part in the test.
			if (-syaw * dx + cyaw * z < 0) continue;
			const FaceVector4 s = FaceMatrixMultiplyVector(map, {dx, dy, z, 1});
			// Truncation toward zero, as the sampling's cell; a point just
			// left of or above the image still takes cell 0.
			const double ix = std::trunc(s[0]), iy = std::trunc(s[1]);
			// The last column and row are excluded because the sampling also reads the neighbours
			// to the right and below.
			if (!(ix >= 0 && ix < lastX && iy >= 0 && iy < lastY)) continue;
			const double fx = s[0] - ix, fy = s[1] - iy;
			const NByte *p0 = src.Row(static_cast<NSizeType>(iy)) + static_cast<NSizeType>(ix), *p1 = p0 + src.stride;
			const double value = p0[0] + (p0[1] - p0[0]) * fx + (p1[0] - p0[0]) * fy + (p1[1] - p1[0] - p0[1] + p0[0]) * fx * fy;
			// In cell 0 a fraction can be negative, which extrapolates, so the value may leave the
			// byte range and is clamped.
			pOut[u] = static_cast<NByte>(std::clamp(std::trunc(value), 0.0, 255.0));
		}
	}
	return N_OK;
}

NResult Biometrics::FaceNormalizeByEyes(HNImage hSrcImage, HNImage hDstImage, const FacePoint *pFirst,
	const FacePoint *pSecond, double yaw, double pitch) noexcept
{
	N_CHECK_NULL(pFirst);
	N_CHECK_NULL(pSecond);
	const double input[4] = {static_cast<double>(pFirst->X), static_cast<double>(pFirst->Y),
		static_cast<double>(pSecond->X), static_cast<double>(pSecond->Y)};
	// The eyes are 75 apart, so the radius is 112.5 about x = 74.5, and all columns of a 151-wide
	// output fall on the cylinder.
	const double output[4] = {37, 85, 112, 85};
	return FaceWarpCylinder(hSrcImage, input, yaw, pitch, 1.5, output, hDstImage);
}
