/*
 * Evaluates and converts the contour model: it starts as two circles from the record's squares,
 * gives the radius at an angle, and maps points through the shared stretch and back.
 */
#include "iris/IrisContour.h"

#include "features/NERecordData.h"

#include <cmath>

namespace Biometrics
{

double IrisContourRadius(const float *coefficients, double t) noexcept
{
	double r = coefficients[0];
	for (NInt32 k = 1; k <= irisHarmonics; ++k)
		r += coefficients[k] * std::sin(k * t) + coefficients[irisHarmonics + k] * std::cos(k * t);
	return r;
}

// Lengthens the part along the angle by 1 + f and keeps the part across it. With angle 0 and f
// 0.5, (2, 3) becomes (3, 3).
void IrisStretchPoint(const IrisContourModel &model, double u, double v, double *pX, double *pY) noexcept
{
	const double a = model.values[irisStretchAngle], f = model.values[irisStretchFactor];
	const double ca = std::cos(a), sa = std::sin(a);
	*pX = (1 + f * ca * ca) * u + f * sa * ca * v;
	*pY = (1 + f * sa * sa) * v + f * sa * ca * u;
}

// Inverts IrisStretchPoint; the matrix has determinant 1 + f, so f must not be -1.
void IrisUnstretchPoint(const IrisContourModel &model, double x, double y, double *pU, double *pV) noexcept
{
	const double a = model.values[irisStretchAngle], f = model.values[irisStretchFactor];
	const double ca = std::cos(a), sa = std::sin(a);
	*pU = ((1 + f * sa * sa) * x - f * sa * ca * y) / (1 + f);
	*pV = ((1 + f * ca * ca) * y - f * sa * ca * x) / (1 + f);
}

// The centre is the midpoint of the two squares' centres, and each radius is a quarter of width
// plus height: 60 x 64 gives 31.
void IrisContourInit(HNERecord hRecord, IrisContourModel &model) noexcept
{
	const NERecordData &record = IrisRecordOf(hRecord);
	const NEBoundarySquare &pupil = record.pupilBoundary, &iris = record.irisBoundary;
	model = {};
	model.values[irisCentreX] =
		((static_cast<float>(iris.Left) + iris.Width / 2.0f) + (static_cast<float>(pupil.Left) + pupil.Width / 2.0f)) / 2;
	model.values[irisCentreY] =
		((static_cast<float>(iris.Top) + iris.Height / 2.0f) + (static_cast<float>(pupil.Top) + pupil.Height / 2.0f)) / 2;
	model.values[irisInner] = static_cast<float>(pupil.Width + pupil.Height) / 4;
	model.values[irisOuter] = static_cast<float>(iris.Width + iris.Height) / 4;
}

void IrisContourScale(float factor, IrisContourModel &model) noexcept
{
	// Covers the centre and both series, and stops before the angle and the factor, which have no
	// length.
	for (NInt32 i = irisCentreX; i < irisStretchAngle; ++i) model.values[i] *= factor;
	model.values[irisCarried] *= factor;
	model.values[irisCarried + 2] *= factor;
}

}
