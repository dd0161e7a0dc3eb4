/*
 * Builds a bank of complex Gabor kernels and measures how strongly a grayscale image answers to
 * them at a grid of points. FaceFilterBankCreate makes the kernels by scale and orientation;
 * FaceFilterBankSelect must then fix the grid and image size, and stores each kernel's mean over
 * the part of it that falls inside the image. FaceFilterBankRespond filters with the separable row
 * and column factors and uses those means to cancel plain brightness. FaceFilterBankGetResponses
 * turns the complex results into one vector of magnitudes per point. Select and Respond share one
 * array layout, by scale, orientation, grid row and grid column, and must change together.
 */
#include <NCheck.h>
#include <NMemory.h>

#include "face/FaceGabor.h"
#include "face/FaceGrayImage.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

using namespace Biometrics;

namespace
{

constexpr double pi = 3.141592653589793;

// The trailing parentheses zero the array, so pointer arrays start out null and half-built objects
// can be freed. Failure is reported as false, not thrown.
template <typename T>
bool Allocate(T **pp, size_t count) noexcept
{
	*pp = new (std::nothrow) T[count]();
	return *pp != nullptr;
}

// Width is 2f + 1, so the integer division gives back f: 17 / 2 = 8.
NInt32 HalfSize(const FaceGaborKernel &kernel) noexcept
{
	return kernel.Width / 2;
}

// Summed-area table of a width x height array, (width + 1) x (height + 1).
template <typename T, typename S>
void SummedArea(const T *pValues, NInt32 width, NInt32 height, std::vector<S> &table)
{
	const size_t stride = static_cast<size_t>(width) + 1;
	// The extra first row and column stay zero, which lets BoxSum handle boxes touching the edge
	// without a special case.
	table.assign(stride * (static_cast<size_t>(height) + 1), S{});
	for (NInt32 y = 0; y < height; ++y)
	{
		S running{};
		for (NInt32 x = 0; x < width; ++x)
		{
			running += static_cast<S>(pValues[static_cast<size_t>(y) * width + x]);
			table[(y + 1) * stride + x + 1] = table[y * stride + x + 1] + running;
		}
	}
}

// The corners are inclusive. On a 3 x 3 array of ones, the box from (1, 1) to (2, 2) gives 9 - 3 -
// 3 + 1 = 4.
template <typename S>
S BoxSum(const std::vector<S> &table, NInt32 width, NInt32 left, NInt32 top, NInt32 right, NInt32 bottom) noexcept
{
	const size_t stride = static_cast<size_t>(width) + 1;
	return table[(bottom + 1) * stride + right + 1] - table[top * stride + right + 1] - table[(bottom + 1) * stride + left] +
		table[top * stride + left];
}

// The clipped window of half size h around a point, in image coordinates.
struct Window
{
	// All four bounds are inclusive, so the width is right - left + 1.
	NInt32 left, top, right, bottom;
};

// The point must lie inside the image. With h = 8, x = 3 and width 10 the columns run from 0 to 3
// + min(8, 6) = 9.
Window ClippedWindow(NInt32 h, NInt32 x, NInt32 y, NInt32 width, NInt32 height) noexcept
{
	return {x - std::min(h, x), y - std::min(h, y), x + std::min(h, width - 1 - x), y + std::min(h, height - 1 - y)};
}

} // namespace

NResult Biometrics::FaceGaborKernelCreate(double k, double theta, FaceGaborKernel **ppKernel) noexcept
{
	if (!ppKernel) return N_E_FAILED;
	*ppKernel = nullptr;
	const double d = k * k / 39.47841760435743;
	// The kernel reaches two standard deviations of its Gaussian envelope: k = pi / 2 gives d =
	// 0.0625, a deviation of 1 / sqrt(d) = 4 and a half size of 8, so 17 cells a side.
	const double half = std::ceil(12.566370614359172 / k);
	// Tested before the cast below. The negated forms also reject NaN, and k = 0 is refused
	// although it was already used as a divisor.
	if (!(k > 0) || !(half >= 0 && half <= 4096)) return N_E_FAILED;
	const NInt32 f = static_cast<NInt32>(half), size = 2 * f + 1;
	FaceGaborKernel *p = new (std::nothrow) FaceGaborKernel{};
	if (!p) return N_E_FAILED;
	const size_t cells = static_cast<size_t>(size) * size;
	if (!Allocate(&p->Real, cells) || !Allocate(&p->Imaginary, cells) || !Allocate(&p->XCosine, size) ||
		!Allocate(&p->XSine, size) || !Allocate(&p->YCosine, size) || !Allocate(&p->YSine, size))
	{
		// The kernel was zeroed when created, so arrays that were not reached are null and this
		// frees just what exists.
		FaceGaborKernelFree(p);
		return N_E_FAILED;
	}
	p->Width = p->Height = size;
	p->Theta = theta;
	p->K = k;
	const double kx = k * std::cos(theta), ky = k * std::sin(theta);
	for (NInt32 u = -f; u <= f; ++u)
	{
		// The factor d sits in the x part only, so a product of an x and a y factor carries it
		// once.
		const double gx = d * std::exp(-0.5 * d * u * u), gy = std::exp(-0.5 * d * u * u);
		p->XCosine[u + f] = gx * std::cos(u * kx);
		p->XSine[u + f] = gx * std::sin(u * kx);
		p->YCosine[u + f] = gy * std::cos(u * ky);
		p->YSine[u + f] = gy * std::sin(u * ky);
	}
	for (NInt32 v = 0; v < size; ++v)
	{
		for (NInt32 u = 0; u < size; ++u)
		{
			// Sum formulas for cosine and sine: the row and column factors multiply to one wave
			// along u * kx + v * ky. The full arrays serve the means in FaceFilterBankSelect,
			// while the factors serve FaceFilterBankRespond.
			p->Real[v * size + u] = p->YCosine[v] * p->XCosine[u] - p->YSine[v] * p->XSine[u];
			p->Imaginary[v * size + u] = p->YSine[v] * p->XCosine[u] + p->YCosine[v] * p->XSine[u];
		}
	}
	*ppKernel = p;
	return N_OK;
}

// Accepts null and partly built kernels, which the creation code relies on when it fails halfway.
void Biometrics::FaceGaborKernelFree(FaceGaborKernel *pKernel) noexcept
{
	if (!pKernel) return;
	for (double *p : {pKernel->Real, pKernel->Imaginary, pKernel->XCosine, pKernel->XSine, pKernel->YCosine, pKernel->YSine})
		delete[] p;
	delete pKernel;
}

NResult Biometrics::FaceFilterBankCreate(NInt32 firstScale, NInt32 scaleCount, NInt32 orientationCount,
	FaceFilterBank **ppBank) noexcept
{
	if (!ppBank) return N_E_FAILED;
	*ppBank = nullptr;
	if (scaleCount < 1 || orientationCount < 1 || scaleCount > 64 || orientationCount > 256) return N_E_FAILED;
	FaceFilterBank *p = new (std::nothrow) FaceFilterBank{};
	if (!p || !Allocate(&p->Kernels, static_cast<size_t>(scaleCount) * orientationCount))
	{
		delete p;
		return N_E_FAILED;
	}
	// The counts must be set before the kernels are made, because FaceFilterBankFree uses them to
	// walk the array; entries not yet made are null.
	p->ScaleCount = scaleCount;
	p->OrientationCount = orientationCount;
	for (NInt32 s = 0; s < scaleCount; ++s)
	{
		// Four scales halve the frequency: with firstScale 0, k is pi / 2 at s = 0 and pi / 4 at s
		// = 4, so the kernels double in size.
		const double k = pi * std::pow(2.0, -((firstScale + s) / 4.0 + 1));
		for (NInt32 o = 0; o < orientationCount; ++o)
		{
			// The orientations divide a half circle evenly; 8 of them lie 22.5 degrees apart.
			if (FaceGaborKernelCreate(k, o * pi / orientationCount, &p->Kernels[s * orientationCount + o]) != N_OK)
			{
				FaceFilterBankFree(p);
				return N_E_FAILED;
			}
		}
	}
	*ppBank = p;
	return N_OK;
}

void Biometrics::FaceFilterBankFree(FaceFilterBank *pBank) noexcept
{
	if (!pBank) return;
	if (pBank->Kernels)
	{
		for (NInt32 i = 0; i < pBank->ScaleCount * pBank->OrientationCount; ++i) FaceGaborKernelFree(pBank->Kernels[i]);
	}
	delete[] pBank->Kernels;
	delete[] pBank->XPositions;
	delete[] pBank->YPositions;
	delete[] pBank->RealMeans;
	delete[] pBank->ImaginaryMeans;
	delete pBank;
}

// Everything is validated and computed in local arrays first, so a failure leaves the bank's
// earlier grid untouched.
NResult Biometrics::FaceFilterBankSelect(FaceFilterBank *pBank, const NInt32 *pXPositions, NInt32 xCount,
	const NInt32 *pYPositions, NInt32 yCount, NInt32 imageWidth, NInt32 imageHeight) noexcept
{
	N_CHECK_NULL(pBank);
	N_CHECK_NULL(pXPositions);
	N_CHECK_NULL(pYPositions);
	if (xCount < 1 || yCount < 1 || imageWidth < 1 || imageHeight < 1)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "The sample grid or the image size is out of range");
	// ClippedWindow and the pixel reads in FaceFilterBankRespond depend on positions inside the
	// image.
	for (NInt32 i = 0; i < xCount; ++i)
	{
		if (pXPositions[i] < 0 || pXPositions[i] >= imageWidth)
			return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "pXPositions is out of range", "pXPositions");
	}
	for (NInt32 i = 0; i < yCount; ++i)
	{
		if (pYPositions[i] < 0 || pYPositions[i] >= imageHeight)
			return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "pYPositions is out of range", "pYPositions");
	}
	const NInt32 kernels = pBank->ScaleCount * pBank->OrientationCount;
	const size_t points = static_cast<size_t>(xCount) * yCount;
	std::unique_ptr<NInt32[]> xs(new (std::nothrow) NInt32[xCount]), ys(new (std::nothrow) NInt32[yCount]);
	std::unique_ptr<double[]> real(new (std::nothrow) double[kernels * points]);
	std::unique_ptr<double[]> imaginary(new (std::nothrow) double[kernels * points]);
	if (!xs || !ys || !real || !imaginary) return NSetError(N_E_OUT_OF_MEMORY);
	std::copy_n(pXPositions, xCount, xs.get());
	std::copy_n(pYPositions, yCount, ys.get());
	// The function is noexcept, so a vector's bad_alloc must be caught here or it would end the
	// program.
	try
	{
		std::vector<double> realTable, imaginaryTable;
		for (NInt32 i = 0; i < kernels; ++i)
		{
			const FaceGaborKernel &kernel = *pBank->Kernels[i];
			const NInt32 h = HalfSize(kernel);
			SummedArea(kernel.Real, kernel.Width, kernel.Height, realTable);
			SummedArea(kernel.Imaginary, kernel.Width, kernel.Height, imaginaryTable);
			for (NInt32 yi = 0; yi < yCount; ++yi)
			{
				for (NInt32 xi = 0; xi < xCount; ++xi)
				{
					const NInt32 x = xs[xi], y = ys[yi];
					const Window w = ClippedWindow(h, x, y, imageWidth, imageHeight);
					// The window in kernel cells.
					const NInt32 l = w.left - x + h, t = w.top - y + h, r = w.right - x + h, b = w.bottom - y + h;
					const double cells = static_cast<double>(r - l + 1) * (b - t + 1);
					const size_t at = (static_cast<size_t>(i) * yCount + yi) * xCount + xi;
					real[at] = BoxSum(realTable, kernel.Width, l, t, r, b) / cells;
					imaginary[at] = BoxSum(imaginaryTable, kernel.Width, l, t, r, b) / cells;
				}
			}
		}
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	// The old arrays go only now that nothing can fail any more; the new positions are copies, so
	// the caller keeps its own.
	delete[] pBank->XPositions;
	delete[] pBank->YPositions;
	delete[] pBank->RealMeans;
	delete[] pBank->ImaginaryMeans;
	pBank->XPositions = xs.release();
	pBank->YPositions = ys.release();
	pBank->RealMeans = real.release();
	pBank->ImaginaryMeans = imaginary.release();
	pBank->XCount = xCount;
	pBank->YCount = yCount;
	pBank->ImageWidth = imageWidth;
	pBank->ImageHeight = imageHeight;
	return N_OK;
}

NResult Biometrics::FaceFilterBankRespond(const FaceFilterBank *pBank, NInt32 imageWidth, NInt32 imageHeight,
	const NByte *pPixels, double *pReal, double *pImaginary) noexcept
{
	if (!pBank || !pPixels || !pReal || !pImaginary) return N_E_FAILED;
	if (imageWidth != pBank->ImageWidth || imageHeight != pBank->ImageHeight) return -2;
	if (pBank->XCount < 1 || pBank->YCount < 1 || !pBank->XPositions) return -3;
	const NInt32 scales = pBank->ScaleCount, orientations = pBank->OrientationCount, half = orientations / 2;
	const NInt32 xCount = pBank->XCount, yCount = pBank->YCount, w = imageWidth, h = imageHeight;
	NInt32 reach = 0;
	// A kernel's size depends on k alone, so the first orientation stands for its whole scale.
	for (NInt32 s = 0; s < scales; ++s) reach = std::max(reach, HalfSize(*pBank->Kernels[s * orientations]));
	// Row responses of one sample column: per scale and orientation up to
	// the half turn, a cosine and a sine value for every padded row.
	const size_t paddedRows = static_cast<size_t>(h) + 2 * static_cast<size_t>(reach);
	try
	{
		std::vector<double> even(static_cast<size_t>(reach) + 1), odd(static_cast<size_t>(reach) + 1);
		std::vector<double> rowCos(static_cast<size_t>(scales) * (half + 1) * paddedRows);
		std::vector<double> rowSin(rowCos.size());
		std::vector<NInt64> pixelTable;
		// Pixel sums are kept as 64-bit integers and so are exact.
		SummedArea(pPixels, w, h, pixelTable);
		for (NInt32 xi = 0; xi < xCount; ++xi)
		{
			const NInt32 x = pBank->XPositions[xi];
			std::fill(rowCos.begin(), rowCos.end(), 0.0);
			std::fill(rowSin.begin(), rowSin.end(), 0.0);
			for (NInt32 y = 0; y < h; ++y)
			{
				const NByte *pRow = pPixels + static_cast<size_t>(y) * w;
				even[0] = odd[0] = pRow[x];
				for (NInt32 t = 1; t <= reach; ++t)
				{
					// Pixels beyond the left or right edge count as 0; the padded rows do the same
					// above and below.
					const double right = x + t < w ? pRow[x + t] : 0.0, left = x - t >= 0 ? pRow[x - t] : 0.0;
					// The cosine factor is even in t and the sine factor odd, so adding and
					// subtracting the two sides first halves the multiplications.
					even[t] = right + left;
					odd[t] = right - left;
				}
				for (NInt32 s = 0; s < scales; ++s)
				{
					for (NInt32 o = 0; o <= half && o < orientations; ++o)
					{
						const FaceGaborKernel &kernel = *pBank->Kernels[s * orientations + o];
						const NInt32 f = HalfSize(kernel);
						double c = 0, sn = 0;
						for (NInt32 t = 0; t <= f; ++t) c += even[t] * kernel.XCosine[f + t];
						// At the half turn the x frequency is 0 and the sines vanish.
						if (o != half || 2 * half != orientations)
						{
							// An odd count has no orientation exactly on the half turn: of 5,
							// index 2 lies at 72 degrees and still needs its sines.
							for (NInt32 t = 1; t <= f; ++t) sn += odd[t] * kernel.XSine[f + t];
						}
						// The offset by reach leaves that many zero rows on both sides, so y - t
						// and y + t need no bounds test later.
						const size_t at = (static_cast<size_t>(s) * (half + 1) + o) * paddedRows + reach + y;
						rowCos[at] = c;
						rowSin[at] = sn;
					}
				}
			}
			for (NInt32 s = 0; s < scales; ++s)
			{
				for (NInt32 o = 0; o < orientations; ++o)
				{
					const FaceGaborKernel &kernel = *pBank->Kernels[s * orientations + o];
					const NInt32 f = HalfSize(kernel);
					// Orientations past the half turn mirror the x frequency:
					// same cosine row responses, negated sines.
					const NInt32 source = o <= half ? o : orientations - o;
					const double sign = o <= half ? 1.0 : -1.0;
					const double *pCos = rowCos.data() + (static_cast<size_t>(s) * (half + 1) + source) * paddedRows + reach;
					const double *pSin = rowSin.data() + (static_cast<size_t>(s) * (half + 1) + source) * paddedRows + reach;
					for (NInt32 yi = 0; yi < yCount; ++yi)
					{
						const NInt32 y = pBank->YPositions[yi];
						double re = 0, im = 0;
						for (NInt32 t = 0; t <= f; ++t)
						{
							// At t = 0 both terms of the sums are the same row, so half the weight
							// counts it once.
							const double weight = t == 0 ? 0.5 : 1.0;
							const double yc = weight * kernel.YCosine[f + t], ys = weight * kernel.YSine[f + t];
							const double cSum = pCos[y + t] + pCos[y - t], cDiff = pCos[y + t] - pCos[y - t];
							const double sSum = sign * (pSin[y + t] + pSin[y - t]), sDiff = sign * (pSin[y + t] - pSin[y - t]);
							re += yc * cSum - ys * sDiff;
							im += ys * cDiff + yc * sSum;
						}
						// Must be the same window as in FaceFilterBankSelect, or the stored means
						// would not fit the pixel sum.
						const Window win = ClippedWindow(f, x, y, w, h);
						const double pixels = static_cast<double>(BoxSum(pixelTable, w, win.left, win.top, win.right, win.bottom));
						const size_t at = ((static_cast<size_t>(s) * orientations + o) * yCount + yi) * xCount + xi;
						// Equals filtering with a kernel whose mean over the visible window is
						// zero. A uniform patch therefore gives 0 up to rounding, even where the
						// image edge cuts the kernel.
						pReal[at] = re - pixels * pBank->RealMeans[at];
						pImaginary[at] = im - pixels * pBank->ImaginaryMeans[at];
					}
				}
			}
		}
	}
	catch (const std::bad_alloc &)
	{
		return N_E_OUT_OF_MEMORY;
	}
	return N_OK;
}

NResult Biometrics::FaceFilterBankGetResponses(HNImage hImage, const FaceFilterBank *pBank, double *pResponses) noexcept
{
	FaceGray image;
	N_CHECK(FaceGrayRead(hImage, &image));
	N_CHECK_NULL(pBank);
	N_CHECK_NULL(pResponses);
	// FaceFilterBankRespond steps from row to row by the width alone, so an image with padded rows
	// is refused.
	if (image.stride != image.width) return NSetError(N_E_ARGUMENT, "hImage is invalid", "hImage");
	if (static_cast<NInt64>(image.width) != pBank->ImageWidth || static_cast<NInt64>(image.height) != pBank->ImageHeight)
		return NSetError(N_E_ARGUMENT, "hImage is invalid", "hImage");
	const size_t kernels = static_cast<size_t>(pBank->ScaleCount) * pBank->OrientationCount;
	const size_t points = static_cast<size_t>(pBank->XCount) * pBank->YCount;
	std::vector<double> real, imaginary;
	try
	{
		real.resize(kernels * points);
		imaginary.resize(kernels * points);
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	const NResult result = FaceFilterBankRespond(pBank, pBank->ImageWidth, pBank->ImageHeight, image.pPixels, real.data(),
		imaginary.data());
	// The bare codes -2 and -3 have no meaning to callers here, so all failures but lack of memory
	// become N_E_FAILED.
	if (result < 0) return NSetError(result == N_E_OUT_OF_MEMORY ? N_E_OUT_OF_MEMORY : N_E_FAILED);
	for (size_t p = 0; p < points; ++p)
	{
		// Regroups from kernel by kernel to point by point. The caller's array needs kernels + 1
		// values per point, 41 for 40 kernels.
		double *pVector = pResponses + p * (kernels + 1);
		double energy = 0;
		for (size_t k = 0; k < kernels; ++k)
		{
			const double re = real[k * points + p], im = imaginary[k * points + p];
			pVector[k + 1] = std::sqrt(re * re + im * im);
			energy += pVector[k + 1] * pVector[k + 1];
		}
		// Slot 0 holds the length of the magnitude vector, 5 for magnitudes 3 and 4; the
		// magnitudes themselves are left unscaled.
		pVector[0] = std::sqrt(energy);
	}
	return N_OK;
}
