#ifndef IRIS_CONTOUR_H_INCLUDED
#define IRIS_CONTOUR_H_INCLUDED

// The contour model of an eye: one centre and one stretch shared by the
// pupil (inner) and iris (outer) contour, each a radius given as a Fourier
// series of the angle with up to 16 harmonics.  Angles run counter-clockwise
// from +x with y up; image rows grow downwards.  IrisRefineContours fits the
// model to the edges of an eye image, starting from the record's circles.

#include "iris/IrisBoundaries.h"

namespace Biometrics
{

constexpr NInt32 irisHarmonics = 16;

// Indexes into the model's 74 floats.
enum IrisContourIndex : NInt32
{
	irisCentreX = 0,
	irisCentreY = 1,
	irisInner = 2, // c0, then s1..s16, then c1..c16
	irisOuter = 35,
	irisStretchAngle = 68,
	irisStretchFactor = 69,
	irisCarried = 70 // four values carried along
};

struct IrisContourModel
{
	float values[74];
};

// r(t) = c0 + sum of s_k sin kt + c_k cos kt; coefficients points at c0.
double IrisContourRadius(const float *coefficients, double t) noexcept;
// The stretch along the model's angle: (u, v) relative to the centre.
void IrisStretchPoint(const IrisContourModel &model, double u, double v, double *pX, double *pY) noexcept;
void IrisUnstretchPoint(const IrisContourModel &model, double x, double y, double *pU, double *pV) noexcept;

// The model of the record's pupil and iris squares (circles, no stretch).
void IrisContourInit(HNERecord hRecord, IrisContourModel &model) noexcept;
// Multiplies every length of the model.
void IrisContourScale(float factor, IrisContourModel &model) noexcept;

// The edge weights of a smoothed image: a logistic of the gradient
// magnitude around the threshold that splits its histogram (inside a border
// of margin + 1), 0 for no gradient; with unit the unit gradient goes to ux
// and uy.  No split fails with -1.
NResult IrisEdgeWeights(const float *smoothed, NInt32 width, NInt32 height, double k, NInt32 margin, bool unit,
	float *ux, float *uy, float *weights) noexcept;
NResult IrisEdgeThreshold(const float *values, NInt32 width, NInt32 height, NInt32 border, double *pThreshold,
	double *pSpread) noexcept;
// The split of a histogram of nb bins that maximises
// w0^x w1^y (m1 - m0)^2, and its spread in bins.
NResult IrisSplitThreshold(const NInt32 *histogram, NInt32 nb, double x, double y, NInt32 *pSplit,
	double *pSpread) noexcept;

// Fits the contours and stores the model in the record.  hMask is not used.
// A fit that becomes invalid is no failure: code 0, no model in the record.
NResult IrisRefineContours(HNImage hImage, HNImage hMask, NEExtractionDetails *pDetails, HNERecord hRecord) noexcept;

}

#endif
