/*
 * Checks the forward and inverse Fourier transforms of 8-bit grayscale images, and the mask and
 * magnitude operations on their spectra. Forward turns an image into a Spectrum, a pair of float
 * images, and FloatRow gives direct access to their coefficients for comparison or editing.
 * Expected values come from hand-worked sums, from OpenCV and FFTW run on the same pixels divided
 * by 255, and from round trips. The forward sum is unscaled, so the division by the pixel count
 * belongs to the inverse.
 */
#include "ProcTestImages.h"

#include <NGrayscaleImageFft.h>

#include <fftw3.h>
#include <opencv2/core.hpp>

#include <cmath>

namespace FftCases
{

using namespace ProcTest;

namespace
{

// The two parts of a transform as separate single-channel float images of the same size. Both must
// be filled by the same Forward call before FloatRow can read them.
struct Spectrum
{
	Image real;
	Image imaginary;
};

// The stride counts bytes, so the row offset is added to a byte pointer before the cast to float.
// EXPECT is used because the fatal ASSERT macros need a function that returns void.
float *FloatRow(HNImage h, uint32_t y)
{
	void *p = nullptr;
	NSizeType stride = 0;
	EXPECT_EQ(NImageGetPixels(h, &p), 0);
	EXPECT_EQ(NImageGetStride(h, &stride), 0);
	return reinterpret_cast<float *>(static_cast<uint8_t *>(p) + y * stride);
}

// A failed ASSERT here leaves only this helper; the calling test carries on with whatever the
// spectrum then holds.
void Forward(HNImage hImage, Spectrum &spectrum)
{
	ASSERT_EQ(NGrayscaleImageFft(hImage, spectrum.real.out(), spectrum.imaginary.out()), 0);
}

TEST(MediaProcFft, UniformWhiteImageHasOnlyTheDcTerm)
{
	Image white(MakeGray(8, 4, Pixels(32, 255)));
	Spectrum spectrum;
	Forward(white.get(), spectrum);
	for (uint32_t y = 0; y < 4; ++y)
		for (uint32_t x = 0; x < 8; ++x)
		{
			// White is 255 / 255 = 1, so the 8 * 4 pixels add up to 32 at (0, 0). At every other
			// frequency the equal samples cancel.
			EXPECT_NEAR(FloatRow(spectrum.real.get(), y)[x], x == 0 && y == 0 ? 32.0f : 0.0f, 1e-5) << x << "," << y;
			EXPECT_NEAR(FloatRow(spectrum.imaginary.get(), y)[x], 0.0f, 1e-5);
		}
}

// Our forward transform has the positive exponent, OpenCV's inverse one
// (unscaled) too: the two must agree to float precision.
TEST(MediaProcFft, AgreesWithOpenCvDft)
{
	const uint32_t width = 32, height = 16;
	const Pixels pixels = ScenePixels(width, height, 12);
	Image image(MakeGray(width, height, pixels));
	Spectrum spectrum;
	Forward(image.get(), spectrum);
	// The sides are powers of two, as the transform requires. The planes are double, so the
	// reference adds hardly any rounding error of its own to the comparison.
	cv::Mat planes[2] = {cv::Mat(height, width, CV_64F), cv::Mat::zeros(height, width, CV_64F)}, complex, expected;
	for (uint32_t y = 0; y < height; ++y)
		for (uint32_t x = 0; x < width; ++x) planes[0].at<double>(y, x) = pixels[y * width + x] / 255.0;
	cv::merge(planes, 2, complex);
	// Without DFT_SCALE OpenCV leaves the inverse undivided, which matches our unscaled forward
	// sum; with it each coefficient would be 512 times smaller.
	cv::dft(complex, expected, cv::DFT_INVERSE | cv::DFT_COMPLEX_OUTPUT);
	for (uint32_t y = 0; y < height; ++y)
		for (uint32_t x = 0; x < width; ++x)
		{
			const cv::Vec2d z = expected.at<cv::Vec2d>(y, x);
			ASSERT_NEAR(FloatRow(spectrum.real.get(), y)[x], z[0], 1e-4) << x << "," << y;
			ASSERT_NEAR(FloatRow(spectrum.imaginary.get(), y)[x], z[1], 1e-4) << x << "," << y;
		}
}

// FFTW computes every coefficient independently of our row/column passes
// and of the real-input packing; its backward transform has our forward
// sign.  Sides of 1 and 2 exercise the edges of the packing.
TEST(MediaProcFft, AgreesWithFftw)
{
	const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {1, 8}, {8, 1}, {2, 2}, {2, 16}, {64, 32}, {16, 128}};
	for (const auto &[width, height] : sizes)
	{
		// The seed depends on the shape, so transposed sizes get different noise: 1 x 8 uses 139
		// and 8 x 1 uses 1049.
		const Pixels pixels = RandomPixels(static_cast<size_t>(width) * height, width * 131 + height);
		Image image(MakeGray(width, height, pixels));
		Spectrum spectrum;
		Forward(image.get(), spectrum);
		fftw_complex *data = fftw_alloc_complex(static_cast<size_t>(width) * height);
		// FFTW takes the slowest-varying dimension first, hence height before width. Passing data
		// twice makes the transform in place, so the input is gone after execution.
		fftw_plan plan = fftw_plan_dft_2d(static_cast<int>(height), static_cast<int>(width), data, data, FFTW_BACKWARD,
			FFTW_ESTIMATE);
		// The buffer is filled after planning, because planners other than FFTW_ESTIMATE may
		// overwrite the arrays they are given.
		for (size_t i = 0; i < pixels.size(); ++i)
		{
			data[i][0] = pixels[i] / 255.0;
			data[i][1] = 0.0;
		}
		fftw_execute(plan);
		for (uint32_t y = 0; y < height; ++y)
			for (uint32_t x = 0; x < width; ++x)
			{
				const double *z = data[y * width + x];
				// The tolerance grows with the coefficient, since float precision is relative:
				// near 0 it is 1e-6, near 1000 about 1e-3. EXPECT rather than ASSERT lets a
				// mismatch still reach the plan and buffer cleanup below.
				EXPECT_NEAR(FloatRow(spectrum.real.get(), y)[x], z[0], 1e-6 * (1 + std::fabs(z[0])))
					<< width << "x" << height << " at " << x << "," << y;
				EXPECT_NEAR(FloatRow(spectrum.imaginary.get(), y)[x], z[1], 1e-6 * (1 + std::fabs(z[1])))
					<< width << "x" << height << " at " << x << "," << y;
			}
		fftw_destroy_plan(plan);
		fftw_free(data);
	}
}

TEST(MediaProcFft, ForwardThenInverseGivesTheImageBack)
{
	const std::pair<uint32_t, uint32_t> sizes[] = {{8, 8}, {32, 8}, {1, 16}, {64, 64}};
	for (const auto &[width, height] : sizes)
	{
		Pixels pixels = RandomPixels(static_cast<size_t>(width) * height, 3);
		// The inverse stretches the values it finds to 0..255, so the original levels return only
		// if the image holds both extremes. With 0 and 255 present the restored range is 0 to 1;
		// noise spanning, say, 3 to 250 would come back stretched.
		pixels[0] = 0;
		pixels[1] = 255;
		Image image(MakeGray(width, height, pixels));
		Spectrum spectrum;
		Forward(image.get(), spectrum);
		Image back;
		ASSERT_EQ(NGrayscaleImageInverseFft(spectrum.real.get(), spectrum.imaginary.get(), back.out()), 0);
		const Pixels out = ReadGray(back.get());
		// One level of difference is allowed for rounding on the way through float and back to
		// bytes.
		for (size_t i = 0; i < pixels.size(); ++i) ASSERT_NEAR(out[i], pixels[i], 1) << width << "x" << height << " " << i;
	}
}

TEST(MediaProcFft, InverseRangeIsSeededWithPlusMinusOne)
{
	// The spectrum of 2 + g / 255 for g in {0, 255}: real parts 2 and 3 come
	// back, and the range starts at 1, so 2 maps to 127 and 3 to 255.
	Image pattern(MakeGray(4, 4, {0, 255, 0, 255, 255, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255}));
	Spectrum spectrum;
	Forward(pattern.get(), spectrum);
	// The inverse divides by the 16 pixels, so adding 32 to the DC term raises each restored value
	// by 2 and leaves the pattern itself alone.
	FloatRow(spectrum.real.get(), 0)[0] += 2.0f * 16;
	Image back;
	ASSERT_EQ(NGrayscaleImageInverseFft(spectrum.real.get(), spectrum.imaginary.get(), back.out()), 0);
	EXPECT_EQ(ReadGray(back.get()), (Pixels{127, 255, 127, 255, 255, 127, 255, 127, 127, 127, 127, 127, 255, 255, 255, 255}));
}

TEST(MediaProcFft, MaskAndMagnitude)
{
	Image image(MakeGray(4, 4, RandomPixels(16, 5)));
	Spectrum spectrum;
	Forward(image.get(), spectrum);
	// Remembered so that the comparison after the 255 mask can be exact: full mask values must not
	// alter a coefficient at all. The mask works on the spectrum in place.
	const float before = FloatRow(spectrum.real.get(), 1)[2];
	Image keep(MakeGray(4, 4, Pixels(16, 255))), clear(MakeGray(4, 4, Pixels(16, 0)));
	ASSERT_EQ(NGrayscaleImageFftMask(spectrum.real.get(), spectrum.imaginary.get(), keep.get()), 0);
	EXPECT_EQ(FloatRow(spectrum.real.get(), 1)[2], before);
	Image magnitude;
	ASSERT_EQ(NGrayscaleImageFftMagnitude(spectrum.real.get(), spectrum.imaginary.get(), magnitude.out()), 0);
	// The DC term is the largest; its double-precision value may lie a hair
	// below the single-precision maximum.
	EXPECT_GE(ReadGray(magnitude.get())[0], 254);
	ASSERT_EQ(NGrayscaleImageFftMask(spectrum.real.get(), spectrum.imaginary.get(), clear.get()), 0);
	for (uint32_t y = 0; y < 4; ++y)
		for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(FloatRow(spectrum.imaginary.get(), y)[x], 0.0f);
	// A spectrum of one magnitude everywhere has no range: all 0.
	ASSERT_EQ(NGrayscaleImageFftMagnitude(spectrum.real.get(), spectrum.imaginary.get(), magnitude.out()), 0);
	EXPECT_EQ(ReadGray(magnitude.get()), Pixels(16, 0));
	Image back;
	ASSERT_EQ(NGrayscaleImageInverseFft(spectrum.real.get(), spectrum.imaginary.get(), back.out()), 0);
	// With every coefficient cleared all pixels restore to the same value 0, and the inverse must
	// give a black image rather than fail on the empty range.
	EXPECT_EQ(ReadGray(back.get()), Pixels(16, 0));
	EXPECT_EQ(NGrayscaleImageFftMask(spectrum.real.get(), spectrum.imaginary.get(), image.get()), 0);
	// The grayscale image has the right 4 x 4 size, so it is its pixel format that makes it
	// unacceptable as an imaginary part.
	EXPECT_EQ(NGrayscaleImageFftMask(spectrum.real.get(), image.get(), keep.get()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "Either image sizes do not match or wrong pixel format", nullptr);
}

TEST(MediaProcFft, SizesAndArgumentChecks)
{
	Image odd(MakeGray(6, 8, Pixels(48, 1)));
	Spectrum spectrum;
	EXPECT_EQ(NGrayscaleImageFft(odd.get(), spectrum.real.out(), spectrum.imaginary.out()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "Image width/height must be power of 2", nullptr);
	NUInt32 width = 0, height = 0;
	// The suggested size rounds each side up to a power of two and keeps one that already is: 6
	// becomes 8 and 8 stays 8.
	ASSERT_EQ(NGrayscaleImageGetFftSize(odd.get(), &width, &height), 0);
	EXPECT_EQ(width, 8u);
	EXPECT_EQ(height, 8u);
	EXPECT_EQ(NGrayscaleImageGetFftSize(odd.get(), nullptr, &height), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pWidth is NULL", "pWidth");
	// A null source is reported here as a wrong type, whereas the inverse below reports a null
	// real part as a null argument.
	EXPECT_EQ(NGrayscaleImageFft(nullptr, spectrum.real.out(), spectrum.imaginary.out()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hSrc type is not the one that is expected", "hSrc");
	Image square(MakeGray(8, 8, Pixels(64, 1)));
	EXPECT_EQ(NGrayscaleImageFft(square.get(), spectrum.real.out(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pHDstImaginary is NULL", "pHDstImaginary");
	Image back;
	// Passing one image twice satisfies the matching check, so the pixel format check is reached.
	EXPECT_EQ(NGrayscaleImageInverseFft(square.get(), square.get(), back.out()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "Wrong pixel format", nullptr);
	// Both images also have the wrong format, yet the mismatch of 8 x 8 with 6 x 8 is reported, so
	// matching is tested before the format.
	EXPECT_EQ(NGrayscaleImageInverseFft(square.get(), odd.get(), back.out()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "Either image sizes or pixel formats do not match", nullptr);
	EXPECT_EQ(NGrayscaleImageInverseFft(nullptr, square.get(), back.out()), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hSrcReal is NULL", "hSrcReal");
}

} // namespace

} // namespace FftCases
