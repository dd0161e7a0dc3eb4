#include <NGrayscaleImageFft.h>

#include "ImageForms.h"

#include <cmath>
#include <complex>
#include <memory>
#include <new>
#include <vector>

using namespace MediaProc;

namespace
{

constexpr NPixelFormat floatGrayscale = 0x521001;
constexpr NPixelFormat byteGrayscale = 0x301001;

using Complex = std::complex<double>;

bool IsPowerOfTwo(NUInt32 value) noexcept
{
	return value != 0 && (value & (value - 1)) == 0;
}

// In-place radix-2 transforms of length n (a power of two) with the sign
// sigma in the exponent, over a twiddle table built once for the longest
// length: table[k] = exp(sigma 2 pi i k / longest).
class Transform
{
public:
	Transform(NUInt32 longest, int sigma) : longest_(longest), twiddles_(longest / 2 + 1)
	{
		for (NUInt32 k = 0; k < twiddles_.size(); ++k)
		{
			const double angle = sigma * 2.0 * M_PI * k / longest;
			twiddles_[k] = Complex(std::cos(angle), std::sin(angle));
		}
	}

	void Run(Complex *a, NUInt32 n) const noexcept
	{
		for (NUInt32 i = 1, j = 0; i < n; ++i)
		{
			NUInt32 bit = n >> 1;
			for (; j & bit; bit >>= 1) j ^= bit;
			j |= bit;
			if (i < j) std::swap(a[i], a[j]);
		}
		for (NUInt32 length = 2; length <= n; length <<= 1)
		{
			const NUInt32 half = length / 2, step = longest_ / length;
			for (NUInt32 start = 0; start < n; start += length)
				for (NUInt32 k = 0; k < half; ++k)
				{
					// Written out: the library product checks for infinities
					// and is many times slower.
					const Complex w = twiddles_[k * step], b = a[start + k + half], c = a[start + k];
					const double re = w.real() * b.real() - w.imag() * b.imag();
					const double im = w.real() * b.imag() + w.imag() * b.real();
					a[start + k + half] = Complex(c.real() - re, c.imag() - im);
					a[start + k] = Complex(c.real() + re, c.imag() + im);
				}
		}
	}

private:
	NUInt32 longest_;
	std::vector<Complex> twiddles_;
};

// Rows first, then columns, over a height x width array.
void Transform2D(std::vector<Complex> &data, NUInt32 width, NUInt32 height, int sigma)
{
	const Transform transform(width > height ? width : height, sigma);
	for (NUInt32 y = 0; y < height; ++y) transform.Run(data.data() + static_cast<size_t>(y) * width, width);
	// Columns go through in bands of adjacent columns, copied out together,
	// so each row of the array is read and written once per band.
	constexpr NUInt32 band = 8;
	std::vector<Complex> columns(static_cast<size_t>(height) * band);
	for (NUInt32 x0 = 0; x0 < width; x0 += band)
	{
		const NUInt32 count = width - x0 < band ? width - x0 : band;
		for (NUInt32 y = 0; y < height; ++y)
			for (NUInt32 i = 0; i < count; ++i)
				columns[static_cast<size_t>(i) * height + y] = data[static_cast<size_t>(y) * width + x0 + i];
		for (NUInt32 i = 0; i < count; ++i) transform.Run(columns.data() + static_cast<size_t>(i) * height, height);
		for (NUInt32 y = 0; y < height; ++y)
			for (NUInt32 i = 0; i < count; ++i)
				data[static_cast<size_t>(y) * width + x0 + i] = columns[static_cast<size_t>(i) * height + y];
	}
}

struct FloatImage
{
	NUInt32 width = 0;
	NUInt32 height = 0;
	NSizeType stride = 0;
	NPixelFormat format = 0;
	NByte *pixels = nullptr;

	float *Row(NUInt32 y) const noexcept { return reinterpret_cast<float *>(pixels + y * stride); }
};

NResult ReadFloat(HNImage hImage, FloatImage &image) noexcept
{
	void *pixels = nullptr;
	N_CHECK(NImageGetWidth(hImage, &image.width));
	N_CHECK(NImageGetHeight(hImage, &image.height));
	N_CHECK(NImageGetStride(hImage, &image.stride));
	N_CHECK(NImageGetPixelFormat(hImage, &image.format));
	N_CHECK(NImageGetPixels(hImage, &pixels));
	image.pixels = static_cast<NByte *>(pixels);
	return N_OK;
}

// A new image of the given format and size with hFrom's resolutions.
NResult CreateWithResolutionOf(HNImage hFrom, NPixelFormat format, NUInt32 width, NUInt32 height,
	HNImage *phImage) noexcept
{
	NFloat horz = 0, vert = 0;
	NBool aspect = NFalse;
	N_CHECK(NImageGetHorzResolution(hFrom, &horz));
	N_CHECK(NImageGetVertResolution(hFrom, &vert));
	N_CHECK(NImageGetResolutionIsAspectRatio(hFrom, &aspect));
	HNImage hImage = nullptr;
	N_CHECK(NImageCreate(format, width, height, 0, 0, &hImage));
	NResult result = NImageSetHorzResolution(hImage, horz);
	if (N_SUCCEEDED(result)) result = NImageSetVertResolution(hImage, vert);
	if (N_SUCCEEDED(result)) result = NImageSetResolutionIsAspectRatio(hImage, aspect);
	if (N_FAILED(result))
	{
		NObjectFree(hImage);
		return NPassError(result);
	}
	*phImage = hImage;
	return N_OK;
}

NResult PowerOfTwoError() noexcept
{
	return NSetError(N_E_ARGUMENT, "Image width/height must be power of 2");
}

NResult CheckSpectrum(HNImage hSrcReal, HNImage hSrcImaginary, FloatImage &real, FloatImage &imaginary) noexcept
{
	N_CHECK_NULL(hSrcReal);
	N_CHECK_NULL(hSrcImaginary);
	N_CHECK(ReadFloat(hSrcReal, real));
	N_CHECK(ReadFloat(hSrcImaginary, imaginary));
	return N_OK;
}

bool SameShape(const FloatImage &a, const FloatImage &b) noexcept
{
	return a.width == b.width && a.height == b.height && a.format == b.format;
}

template <typename Work>
NResult Guarded(Work work) noexcept
{
	try
	{
		return work();
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
}

} // namespace

NResult NGrayscaleImageFft(HNImage hSrc, HNImage *pHDstReal, HNImage *pHDstImaginary) noexcept
{
	GrayImage src;
	N_CHECK(CheckAndReadGray(hSrc, "hSrc", src));
	N_CHECK_NULL(pHDstReal);
	N_CHECK_NULL(pHDstImaginary);
	*pHDstReal = nullptr;
	*pHDstImaginary = nullptr;
	if (!IsPowerOfTwo(src.width) || !IsPowerOfTwo(src.height)) return PowerOfTwoError();
	return Guarded([&]() -> NResult {
		std::vector<Complex> data(static_cast<size_t>(src.width) * src.height);
		for (NUInt32 y = 0; y < src.height; ++y)
			for (NUInt32 x = 0; x < src.width; ++x)
				data[static_cast<size_t>(y) * src.width + x] = src.pixels[y * src.stride + x] / 255.0;
		Transform2D(data, src.width, src.height, +1);
		HNImage hReal = nullptr, hImaginary = nullptr;
		N_CHECK(CreateWithResolutionOf(hSrc, floatGrayscale, src.width, src.height, &hReal));
		NResult result = CreateWithResolutionOf(hSrc, floatGrayscale, src.width, src.height, &hImaginary);
		FloatImage real, imaginary;
		if (N_SUCCEEDED(result)) result = ReadFloat(hReal, real);
		if (N_SUCCEEDED(result)) result = ReadFloat(hImaginary, imaginary);
		if (N_FAILED(result))
		{
			NObjectFree(hReal);
			NObjectFree(hImaginary);
			return NPassError(result);
		}
		for (NUInt32 y = 0; y < src.height; ++y)
			for (NUInt32 x = 0; x < src.width; ++x)
			{
				const Complex z = data[static_cast<size_t>(y) * src.width + x];
				real.Row(y)[x] = static_cast<float>(z.real());
				imaginary.Row(y)[x] = static_cast<float>(z.imag());
			}
		*pHDstReal = hReal;
		*pHDstImaginary = hImaginary;
		return N_OK;
	});
}

NResult NGrayscaleImageInverseFft(HNImage hSrcReal, HNImage hSrcImaginary, HNImage *pHDst) noexcept
{
	FloatImage real, imaginary;
	N_CHECK(CheckSpectrum(hSrcReal, hSrcImaginary, real, imaginary));
	N_CHECK_NULL(pHDst);
	*pHDst = nullptr;
	if (!SameShape(real, imaginary))
		return NSetError(N_E_ARGUMENT, "Either image sizes or pixel formats do not match");
	if (real.format != floatGrayscale) return NSetError(N_E_ARGUMENT, "Wrong pixel format");
	if (!IsPowerOfTwo(real.width) || !IsPowerOfTwo(real.height)) return PowerOfTwoError();
	return Guarded([&]() -> NResult {
		const NUInt32 width = real.width, height = real.height;
		std::vector<Complex> data(static_cast<size_t>(width) * height);
		for (NUInt32 y = 0; y < height; ++y)
			for (NUInt32 x = 0; x < width; ++x)
				data[static_cast<size_t>(y) * width + x] = Complex(real.Row(y)[x], imaginary.Row(y)[x]);
		Transform2D(data, width, height, -1);
		const double scale = 1.0 / (static_cast<double>(width) * height);
		double lo = 1.0, hi = -1.0;
		for (Complex &z : data)
		{
			z *= scale;
			lo = z.real() < lo ? z.real() : lo;
			hi = z.real() > hi ? z.real() : hi;
		}
		HNImage hDst = nullptr;
		N_CHECK(CreateWithResolutionOf(hSrcReal, byteGrayscale, width, height, &hDst));
		GrayImage dst;
		const NResult result = ReadGray(hDst, dst);
		if (N_FAILED(result))
		{
			NObjectFree(hDst);
			return NPassError(result);
		}
		// Real parts all 0 leave no range to map: the image is then 0.
		const double range = hi - lo;
		for (NUInt32 y = 0; y < height; ++y)
			for (NUInt32 x = 0; x < width; ++x)
			{
				const double re = data[static_cast<size_t>(y) * width + x].real();
				dst.pixels[y * dst.stride + x] = range > 0 ? static_cast<NByte>(255.0 * (re - lo) / range) : 0;
			}
		*pHDst = hDst;
		return N_OK;
	});
}

NResult NGrayscaleImageFftMask(HNImage hSrcReal, HNImage hSrcImaginary, HNImage hMask) noexcept
{
	FloatImage real, imaginary;
	N_CHECK(CheckSpectrum(hSrcReal, hSrcImaginary, real, imaginary));
	GrayImage mask;
	N_CHECK(CheckAndReadGray(hMask, "hMask", mask));
	if (!SameShape(real, imaginary) || real.format != floatGrayscale || real.width != mask.width ||
		real.height != mask.height)
		return NSetError(N_E_ARGUMENT, "Either image sizes do not match or wrong pixel format");
	for (NUInt32 y = 0; y < real.height; ++y)
		for (NUInt32 x = 0; x < real.width; ++x)
		{
			const float factor = mask.pixels[y * mask.stride + x] / 255.0f;
			real.Row(y)[x] *= factor;
			imaginary.Row(y)[x] *= factor;
		}
	return N_OK;
}

NResult NGrayscaleImageFftMagnitude(HNImage hSrcReal, HNImage hSrcImaginary, HNImage *pHMagnitude) noexcept
{
	FloatImage real, imaginary;
	N_CHECK(CheckSpectrum(hSrcReal, hSrcImaginary, real, imaginary));
	N_CHECK_NULL(pHMagnitude);
	*pHMagnitude = nullptr;
	if (!SameShape(real, imaginary))
		return NSetError(N_E_ARGUMENT, "Either image sizes or pixel formats do not match");
	// The values are read as single precision whatever the format says, so
	// the format must at least hold one float a pixel.
	if (real.format != floatGrayscale) return NSetError(N_E_ARGUMENT, "Wrong pixel format");
	const auto logMagnitude = [&](NUInt32 x, NUInt32 y) {
		const double re = real.Row(y)[x], im = imaginary.Row(y)[x];
		return std::log(std::sqrt(re * re + im * im) + 1.0);
	};
	float smallest = 1.0e32f, largest = -1.0e32f;
	for (NUInt32 y = 0; y < real.height; ++y)
		for (NUInt32 x = 0; x < real.width; ++x)
		{
			const float g = static_cast<float>(logMagnitude(x, y));
			smallest = g < smallest ? g : smallest;
			largest = g > largest ? g : largest;
		}
	HNImage hMagnitude = nullptr;
	N_CHECK(CreateWithResolutionOf(hSrcReal, byteGrayscale, real.width, real.height, &hMagnitude));
	GrayImage dst;
	const NResult result = ReadGray(hMagnitude, dst);
	if (N_FAILED(result))
	{
		NObjectFree(hMagnitude);
		return NPassError(result);
	}
	const double range = static_cast<double>(largest) - smallest;
	for (NUInt32 y = 0; y < real.height; ++y)
		for (NUInt32 x = 0; x < real.width; ++x)
		{
			const double value = range > 0 ? (logMagnitude(x, y) - smallest) * 255.0 / range : 0.0;
			dst.pixels[y * dst.stride + x] = static_cast<NByte>(value < 0 ? 0 : value > 255 ? 255 : value);
		}
	*pHMagnitude = hMagnitude;
	return N_OK;
}

NResult NGrayscaleImageGetFftSize(HNImage hSrc, NUInt32 *pWidth, NUInt32 *pHeight) noexcept
{
	N_CHECK_NULL(hSrc);
	N_CHECK_NULL(pWidth);
	N_CHECK_NULL(pHeight);
	NUInt32 width = 0, height = 0;
	N_CHECK(NImageGetWidth(hSrc, &width));
	N_CHECK(NImageGetHeight(hSrc, &height));
	const auto powerOfTwo = [](NUInt32 value) {
		uint64_t size = 1;
		while (size < value && size < (1ull << 31)) size <<= 1;
		return static_cast<NUInt32>(size);
	};
	*pWidth = powerOfTwo(width);
	*pHeight = powerOfTwo(height);
	return N_OK;
}
