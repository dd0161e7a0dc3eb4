#ifndef FACE_GABOR_H_INCLUDED
#define FACE_GABOR_H_INCLUDED

// Complex Gabor responses of a normalised face image at a fixed grid of
// sample points, made blind to the local mean grey level: each kernel's
// mean over the part of its window inside the image is taken out.  Only the
// sample points are evaluated, separably (a row pass per column, a column
// pass per point).

#include <NImage.h>

namespace Biometrics
{

// d exp(-d (u^2 + v^2) / 2) exp(i k (u cos theta + v sin theta)) with
// d = k^2 / (4 pi^2) (sigma 2 pi), the product of an x and a y factor.
struct FaceGaborKernel
{
	double *Real;
	double *Imaginary;
	double *XCosine;
	double *XSine;
	double *YCosine;
	double *YSine;
	NInt32 Width;
	NInt32 Height;
	double Theta;
	double K;
};

// Kernels scale-major; means nest scale, orientation, sample row, column.
struct FaceFilterBank
{
	FaceGaborKernel **Kernels;
	NInt32 ScaleCount;
	NInt32 OrientationCount;
	NInt32 XCount;
	NInt32 YCount;
	NInt32 *XPositions;
	NInt32 *YPositions;
	NInt32 ImageWidth;
	NInt32 ImageHeight;
	double *RealMeans;
	double *ImaginaryMeans;
};

// -1 for a NULL out pointer or a kernel that cannot be built.
NResult FaceGaborKernelCreate(double k, double theta, FaceGaborKernel **ppKernel) noexcept;
void FaceGaborKernelFree(FaceGaborKernel *pKernel) noexcept;
// Scale i has k = pi 2^-(i/4 + 1), orientation j theta = j pi / count.
NResult FaceFilterBankCreate(NInt32 firstScale, NInt32 scaleCount, NInt32 orientationCount,
	FaceFilterBank **ppBank) noexcept;
void FaceFilterBankFree(FaceFilterBank *pBank) noexcept;
// The sample points are all pairs of the given columns and rows.
NResult FaceFilterBankSelect(FaceFilterBank *pBank, const NInt32 *pXPositions, NInt32 xCount,
	const NInt32 *pYPositions, NInt32 yCount, NInt32 imageWidth, NInt32 imageHeight) noexcept;
// Complex responses in the means' nesting.  -1 NULL argument, -2 another
// image size, -3 no sample points.  Rows are width pixels apart.
NResult FaceFilterBankRespond(const FaceFilterBank *pBank, NInt32 imageWidth, NInt32 imageHeight, const NByte *pPixels,
	double *pReal, double *pImaginary) noexcept;
// Per point, row-major: the norm, then the magnitudes scale-major.
NResult FaceFilterBankGetResponses(HNImage hImage, const FaceFilterBank *pBank, double *pResponses) noexcept;

}

#endif
