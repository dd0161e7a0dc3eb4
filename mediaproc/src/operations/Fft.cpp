/*
 * Takes a grayscale image to its Fourier spectrum and back, and masks or displays that spectrum.
 * The spectrum travels between calls as two single-precision images, one of real and one of
 * imaginary parts, which must agree in size and format. The forward and inverse transforms need
 * sides that are powers of two, and NGrayscaleImageGetFftSize tells a caller which size to bring
 * an image to. Functions that make images hand them over only once they are filled, and free them
 * if a step in between fails.
 */
#include <NGrayscaleImageFft.h>

#include "FourierTransform.h"
#include "ImageForms.h"

#include <cmath>
#include <memory>
#include <new>

using namespace MediaProc;

namespace
{

constexpr NPixelFormat floatGrayscale = 0x521001;
constexpr NPixelFormat byteGrayscale = 0x301001;

// The transform's work array; every element is written before it is read.
std::unique_ptr<Complex[]> WorkArray(NUInt32 width, NUInt32 height)
{
	// The cast makes the product a size_t before it can overflow 32 bits. new throws when memory
	// runs out, so call this only inside Guarded.
	return std::unique_ptr<Complex[]>(new Complex[static_cast<size_t>(width) * height]);
}

bool IsPowerOfTwo(NUInt32 value) noexcept
{
	// Subtracting 1 flips the lowest set bit and those below it, so only a single-bit value gives
	// 0: 8 & 7 is 0, but 6 & 5 is 4. Zero would pass that test and is ruled out first.
	return value != 0 && (value & (value - 1)) == 0;
}

struct FloatImage
{
	NUInt32 width = 0;
	NUInt32 height = 0;
	NSizeType stride = 0;
	NPixelFormat format = 0;
	NByte *pixels = nullptr;

	// Valid only for images whose format is floatGrayscale; the stride counts bytes, so it is
	// applied before the cast.
	float *Row(NUInt32 y) const noexcept { return reinterpret_cast<float *>(pixels + y * stride); }
};

// Records the format without judging it. Callers must compare it with floatGrayscale before they
// use Row.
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
	// The resolutions are read before the image exists, so a failure up to here has nothing to
	// free.
	N_CHECK(NImageGetHorzResolution(hFrom, &horz));
	N_CHECK(NImageGetVertResolution(hFrom, &vert));
	N_CHECK(NImageGetResolutionIsAspectRatio(hFrom, &aspect));
	HNImage hImage = nullptr;
	N_CHECK(NImageCreate(format, width, height, 0, 0, &hImage));
	NResult result = NImageSetHorzResolution(hImage, horz);
	if (N_SUCCEEDED(result)) result = NImageSetVertResolution(hImage, vert);
	if (N_SUCCEEDED(result)) result = NImageSetResolutionIsAspectRatio(hImage, aspect);
	// One place frees the image for whichever setter failed. The caller's handle is written only
	// on success and otherwise keeps its old value.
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

// Shape and format are left to the callers, which report them with messages of their own.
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

// The functions here are noexcept, so an exception that got out would end the process. This turns
// a failed allocation into an error code; work arrays are released by their unique_ptr as the
// stack unwinds.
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
	// By now both outputs are null, so a caller that ignores this error does not see stale
	// handles.
	if (!IsPowerOfTwo(src.width) || !IsPowerOfTwo(src.height)) return PowerOfTwoError();
	return Guarded([&]() -> NResult {
		// A real image has a symmetric spectrum, so only columns 0 to width / 2 are computed. For
		// width 8 that is 5 columns; columns 5 to 7 are filled in below.
		const NUInt32 halfWidth = src.width / 2 + 1;
		const std::unique_ptr<Complex[]> half = WorkArray(halfWidth, src.height);
		FourierTransformOfBytes2D(src.pixels, src.stride, 255.0, src.width, src.height, +1, half.get());
		HNImage hReal = nullptr, hImaginary = nullptr;
		N_CHECK(CreateWithResolutionOf(hSrc, floatGrayscale, src.width, src.height, &hReal));
		// N_CHECK would return from here with hReal still held, so the result is carried down to
		// the shared cleanup.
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
		// The right half of each row is the conjugate of the left half of the
		// row opposite (-y modulo the height), read backwards.
		for (NUInt32 y = 0; y < src.height; ++y)
		{
			const Complex *left = half.get() + static_cast<size_t>(y) * halfWidth;
			// The mask brings row 0 back to itself and relies on a power-of-two height. For height
			// 8, row 0 gives 8 & 7 = 0 and row 3 gives 5.
			const Complex *opposite = half.get() + static_cast<size_t>((src.height - y) & (src.height - 1)) * halfWidth;
			float *outReal = real.Row(y), *outImaginary = imaginary.Row(y);
			for (NUInt32 x = 0; x < halfWidth; ++x)
			{
				outReal[x] = static_cast<float>(left[x].re);
				outImaginary[x] = static_cast<float>(left[x].im);
			}
			for (NUInt32 x = halfWidth; x < src.width; ++x)
			{
				// For width 8, column 5 takes its value from column 3 and column 7 from column 1.
				outReal[x] = static_cast<float>(opposite[src.width - x].re);
				outImaginary[x] = static_cast<float>(-opposite[src.width - x].im);
			}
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
	// Testing one image is enough, since SameShape has already shown that both formats are equal.
	if (real.format != floatGrayscale) return NSetError(N_E_ARGUMENT, "Wrong pixel format");
	if (!IsPowerOfTwo(real.width) || !IsPowerOfTwo(real.height)) return PowerOfTwoError();
	return Guarded([&]() -> NResult {
		const NUInt32 width = real.width, height = real.height;
		const size_t count = static_cast<size_t>(width) * height;
		const std::unique_ptr<Complex[]> data = WorkArray(width, height);
		for (NUInt32 y = 0; y < height; ++y)
		{
			const float *inReal = real.Row(y), *inImaginary = imaginary.Row(y);
			Complex *out = data.get() + static_cast<size_t>(y) * width;
			for (NUInt32 x = 0; x < width; ++x) out[x] = {inReal[x], inImaginary[x]};
		}
		// The sign is the opposite of the forward transform's, and the result is divided by the
		// pixel count below; for 4 x 2 pixels the scale is 0.125.
		FourierTransform2D(data.get(), width, height, -1);
		// Only the real parts are used from here on.
		const double scale = 1.0 / (static_cast<double>(width) * height);
		double lo = 1.0, hi = -1.0;
		for (size_t i = 0; i < count; ++i)
		{
			const double re = data[i].re * scale;
			data[i].re = re;
			lo = re < lo ? re : lo;
			hi = re > hi ? re : hi;
		}
		HNImage hDst = nullptr;
		// No image is held yet and the work array frees itself, so a plain return is enough here.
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
				const double re = data[static_cast<size_t>(y) * width + x].re;
				// Stretches the values between lo and hi over 0 to 255 and truncates: halfway
				// between them is 127.5, stored as 127. The output therefore shows relative, not
				// absolute, levels.
				dst.pixels[y * dst.stride + x] = range > 0 ? static_cast<NByte>(255.0 * (re - lo) / range) : 0;
			}
		*pHDst = hDst;
		return N_OK;
	});
}

// Scales the spectrum in place, so the caller's two images are changed. All checks come before the
// first write, and the sides need not be powers of two.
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
			// A mask value of 255 keeps a coefficient, 0 removes it and 51 leaves a fifth. Real
			// and imaginary parts get the same factor, which changes the magnitude but not the
			// phase.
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
	// Adding 1 before the logarithm makes a zero coefficient 0 rather than minus infinity. The
	// logarithm keeps a few very large coefficients from pushing the rest to black.
	const auto logMagnitude = [&](NUInt32 x, NUInt32 y) {
		const double re = real.Row(y)[x], im = imaginary.Row(y)[x];
		return std::log(std::sqrt(re * re + im * im) + 1.0);
	};
	// The start values lie beyond the logarithm of any finite float magnitude, so the first pixel
	// replaces both.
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
			// The magnitude is computed again in double, while smallest and largest were rounded
			// to float. The scaled value can thus fall slightly outside 0 to 255, which the clamp
			// below catches. A uniform spectrum has no range and gives 0.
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
	// Both sizes are read into locals first, so the outputs stay untouched if either read fails.
	NUInt32 width = 0, height = 0;
	N_CHECK(NImageGetWidth(hSrc, &width));
	N_CHECK(NImageGetHeight(hSrc, &height));
	// Rounds up to a power of two: 300 gives 512, 512 stays, and 0 gives 1. The doubling stops at
	// 2^31, the largest power of two that fits the 32-bit result.
	const auto powerOfTwo = [](NUInt32 value) {
		uint64_t size = 1;
		while (size < value && size < (1ull << 31)) size <<= 1;
		return static_cast<NUInt32>(size);
	};
	*pWidth = powerOfTwo(width);
	*pHeight = powerOfTwo(height);
	return N_OK;
}
