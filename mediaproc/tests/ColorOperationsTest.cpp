/*
 * Tests the RGB image operations: brightness and contrast, inversion, colour matrices, blends and
 * overlays. Results are compared with OpenCV where it has an equivalent, and with hand-worked
 * pixels where the fixed-point rounding matters. Operations that truncate are allowed one level of
 * difference from OpenCV, which rounds; table lookups and inversion must match exactly. The
 * remaining tests check that the calling forms agree and that bad arguments yield the expected
 * code, message and parameter name.
 */
#include "ProcTestImages.h"

#include <NGrayscaleImagePointOperations.h>
#include <NRgbImageOperations.h>

#include <opencv2/core.hpp>

#include <array>
#include <cmath>

namespace ColorOperationsCases
{

using namespace ProcTest;

namespace
{

using Matrix = std::array<NDouble, 16>;

// Wraps the bytes without copying, as tightly packed rows, so the vector must outlive the Mat and
// keep its size. The parameter is not const because the Mat constructor takes a writable pointer.
cv::Mat AsMat(uint32_t width, uint32_t height, Pixels &bytes)
{
	return cv::Mat(static_cast<int>(height), static_cast<int>(width), CV_8UC3, bytes.data());
}

// Leaves the last element 0: the colour matrix passes pixels through unchanged, while an overlay
// reads that element as its constant opacity and so becomes fully transparent.
Matrix Identity()
{
	return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
}

// A row of 23 pixels is 69 bytes, not a multiple of four, so confusing row width with an aligned
// stride can show up.
constexpr uint32_t W = 23, H = 7;

// Every colour operation through its new-image, Dst and InPlace forms gives
// the same image.
struct FormsCase
{
	const char *name;
	// These are plain function pointers, so the lambdas in the table cannot capture; mixing is
	// usable there because it has namespace scope.
	NResult (*newForm)(HNImage, HNImage *);
	NResult (*dstForm)(HNImage, HNImage);
	NResult (*inPlaceForm)(HNImage);
};

// Rows stand for input channels and columns for output channels, with the constants in the last
// row: output 0 is 0.5 c0 + 0.3 c1 + 0.25 c2 + 10.
const Matrix mixing = {0.5, 0.25, -0.1, 0, 0.3, 0.9, 0.2, 0, 0.25, -0.2, 1.5, 0, 10, -5, 3, 0};

const FormsCase formsCases[] = {
	{"brightness/contrast",
		[](HNImage h, HNImage *p) { return NRgbImageBrightnessContrast(h, 0.2, 0.3, p); },
		[](HNImage h, HNImage d) { return NRgbImageBrightnessContrastDst(h, d, 0.2, 0.3); },
		[](HNImage h) { return NRgbImageBrightnessContrastInPlace(h, 0.2, 0.3); }},
	{"channels",
		[](HNImage h, HNImage *p) { return NRgbImageBrightnessContrastChannels(h, 0.2, 0.3, -0.4, 0, 0, 0.5, p); },
		[](HNImage h, HNImage d) { return NRgbImageBrightnessContrastChannelsDst(h, d, 0.2, 0.3, -0.4, 0, 0, 0.5); },
		[](HNImage h) { return NRgbImageBrightnessContrastChannelsInPlace(h, 0.2, 0.3, -0.4, 0, 0, 0.5); }},
	{"invert", NRgbImageInvert, NRgbImageInvertDst, NRgbImageInvertInPlace},
	{"matrix",
		[](HNImage h, HNImage *p) { return NRgbImageApplyColorMatrix(h, mixing.data(), p); },
		[](HNImage h, HNImage d) { return NRgbImageApplyColorMatrixDst(h, d, mixing.data()); },
		[](HNImage h) { return NRgbImageApplyColorMatrixInPlace(h, mixing.data()); }},
};

// The in-place form has to run last because it overwrites the source; before that, the source is
// compared with the original bytes to show that the other two forms left it alone.
TEST(MediaProcColor, NewDstAndInPlaceFormsAgree)
{
	const Pixels bytes = RandomPixels(W * H * 3, 4);
	for (const FormsCase &c : formsCases)
	{
		Image src(MakeRgb(W, H, bytes)), dst(MakeRgb(W, H, Pixels(W * H * 3, 0))), result;
		ASSERT_EQ(c.newForm(src.get(), result.out()), 0) << c.name;
		ASSERT_EQ(c.dstForm(src.get(), dst.get()), 0) << c.name;
		EXPECT_EQ(ReadRgb(src.get()), bytes) << c.name;
		ASSERT_EQ(c.inPlaceForm(src.get()), 0) << c.name;
		EXPECT_EQ(ReadRgb(dst.get()), ReadRgb(result.get())) << c.name;
		EXPECT_EQ(ReadRgb(src.get()), ReadRgb(result.get())) << c.name;
	}
}

TEST(MediaProcColor, BrightnessContrastMapsEachChannelThroughItsOwnTable)
{
	Pixels bytes = RandomPixels(W * H * 3, 6);
	// Each channel has its own range, and each pair of arguments below belongs to one channel, so
	// mixed-up channels or swapped pairs would change the result.
	const NRgb lo{0, 16, 30}, hi{255, 235, 200};
	Image src(MakeRgb(W, H, bytes, lo, hi)), result;
	ASSERT_EQ(NRgbImageBrightnessContrastChannels(src.get(), 0.1, -0.3, 0.5, 0.2, -0.6, 0.7, result.out()), 0);
	// OpenCV's per-channel lookup through the grayscale tables.
	uint8_t tables[3][256];
	ASSERT_EQ(NGrayscaleImageMakeBrightnessContrastTable(tables[0], 0, 255, 0.1, -0.3), 0);
	ASSERT_EQ(NGrayscaleImageMakeBrightnessContrastTable(tables[1], 16, 235, 0.5, 0.2), 0);
	ASSERT_EQ(NGrayscaleImageMakeBrightnessContrastTable(tables[2], 30, 200, -0.6, 0.7), 0);
	cv::Mat lut(1, 256, CV_8UC3), expected;
	// A three-channel table makes cv::LUT look up each channel in its own column of values.
	for (int v = 0; v < 256; ++v) lut.at<cv::Vec3b>(0, v) = cv::Vec3b(tables[0][v], tables[1][v], tables[2][v]);
	cv::LUT(AsMat(W, H, bytes), lut, expected);
	Pixels out = ReadRgb(result.get());
	EXPECT_EQ(cv::norm(AsMat(W, H, out), expected, cv::NORM_INF), 0.0);
}

TEST(MediaProcColor, InversionUsesEachChannelsDeclaredRange)
{
	Pixels bytes = RandomPixels(W * H * 3, 8);
	Image full(MakeRgb(W, H, bytes)), result;
	ASSERT_EQ(NRgbImageInvert(full.get(), result.out()), 0);
	cv::Mat expected;
	// With the full range declared, inversion is 255 - v, which is the same as flipping every bit.
	cv::bitwise_not(AsMat(W, H, bytes), expected);
	Pixels out = ReadRgb(result.get());
	EXPECT_EQ(cv::norm(AsMat(W, H, out), expected, cv::NORM_INF), 0.0);
	// Channel 1 declared 16..235 maps 235 to 0, 16 to 219 and 240 to 251;
	// channel 2 declared 200..100 inverts against 200.
	Image narrow(MakeRgb(3, 1, {0, 235, 200, 0, 16, 0, 0, 240, 201}, {0, 16, 200}, {255, 235, 100}));
	// The expected bytes are the larger bound minus the value, modulo 256: 235 - 240 = -5 becomes
	// 251, and 200 - 201 = -1 becomes 255.
	ASSERT_EQ(NRgbImageInvertInPlace(narrow.get()), 0);
	EXPECT_EQ(ReadRgb(narrow.get()), (Pixels{255, 0, 0, 255, 219, 200, 255, 251, 255}));
}

TEST(MediaProcColor, ColorMatrixIdentityConstantAndClamping)
{
	const Pixels bytes = RandomPixels(W * H * 3, 10);
	Image src(MakeRgb(W, H, bytes)), result;
	const Matrix identity = Identity();
	ASSERT_EQ(NRgbImageApplyColorMatrix(src.get(), identity.data(), result.out()), 0);
	EXPECT_EQ(ReadRgb(result.get()), bytes);
	// With every coefficient zero, only the constant row contributes, so each channel becomes 10
	// whatever the input.
	Matrix constant{};
	constant[12] = constant[13] = constant[14] = 10;
	ASSERT_EQ(NRgbImageApplyColorMatrix(src.get(), constant.data(), result.out()), 0);
	EXPECT_EQ(ReadRgb(result.get()), Pixels(bytes.size(), 10));
	Image pixel(MakeRgb(1, 1, {200, 100, 50})), out;
	// Output 0 is 2 * 200 = 400, clamped to 255; output 1 is -3 * 200 = -600, clamped to 0; output
	// 2 is the constant 7.5, truncated to 7.
	const Matrix clamping = {2, -3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7.5, 0};
	ASSERT_EQ(NRgbImageApplyColorMatrix(pixel.get(), clamping.data(), out.out()), 0);
	EXPECT_EQ(ReadRgb(out.get()), (Pixels{255, 0, 7}));
}

TEST(MediaProcColor, ColorMatrixAgreesWithOpenCvTransformWithinOneLevel)
{
	// cv::transform rounds the float result; the kit truncates 16.16 sums.
	Pixels bytes = RandomPixels(W * H * 3, 12);
	Image src(MakeRgb(W, H, bytes)), result;
	ASSERT_EQ(NRgbImageApplyColorMatrix(src.get(), mixing.data(), result.out()), 0);
	cv::Matx34d m;
	for (int c = 0; c < 3; ++c)
	{
		// OpenCV wants one row per output channel with the constant last, so the kit's matrix is
		// transposed here.
		for (int r = 0; r < 3; ++r) m(c, r) = mixing[static_cast<size_t>(r * 4 + c)];
		m(c, 3) = mixing[static_cast<size_t>(12 + c)];
	}
	cv::Mat expected;
	cv::transform(AsMat(W, H, bytes), expected, m);
	Pixels out = ReadRgb(result.get());
	EXPECT_LE(cv::norm(AsMat(W, H, out), expected, cv::NORM_INF), 1.0);
}

TEST(MediaProcColor, ColorMatrixChecksItsArgumentsAndTheDestinationSize)
{
	Image src(MakeRgb(4, 3, RandomPixels(36, 1))), gray(MakeGray(4, 3, Pixels(12, 0))), result;
	const Matrix identity = Identity();
	EXPECT_EQ(NRgbImageApplyColorMatrix(gray.get(), identity.data(), result.out()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hImage type is not the one that is expected", "hImage");
	// Both the matrix and the destination are wrong here; the error shows that the null matrix is
	// reported first.
	EXPECT_EQ(NRgbImageApplyColorMatrixDst(src.get(), gray.get(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pColorMatrix is NULL", "pColorMatrix");
	EXPECT_EQ(NRgbImageApplyColorMatrixDst(src.get(), gray.get(), identity.data()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hDstImage type is not the one that is expected", "hDstImage");
	EXPECT_EQ(NRgbImageApplyColorMatrix(src.get(), identity.data(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pHResultImage is NULL", "pHResultImage");
	// A smaller destination would be written past its end; a larger one
	// takes the source in its top-left corner.
	Image narrow(MakeRgb(3, 3, Pixels(27, 0))), large(MakeRgb(5, 4, Pixels(60, 9)));
	EXPECT_EQ(NRgbImageApplyColorMatrixDst(src.get(), narrow.get(), identity.data()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hDstImage is smaller than hImage", "hDstImage");
	// The refused call must not have written anything.
	EXPECT_EQ(ReadRgb(narrow.get()), Pixels(27, 0));
	ASSERT_EQ(NRgbImageApplyColorMatrixDst(src.get(), large.get(), identity.data()), 0);
	const Pixels in = ReadRgb(src.get()), out = ReadRgb(large.get());
	// Rows are 15 bytes in the destination and 12 in the source. The fifth column and fourth row
	// must keep their initial 9.
	for (uint32_t y = 0; y < 4; ++y)
		for (uint32_t x = 0; x < 15; ++x)
			EXPECT_EQ(out[y * 15 + x], y < 3 && x < 12 ? in[y * 12 + x] : 9) << x << "," << y;
}

TEST(MediaProcColor, BlendsFollowTheFixedPointRules)
{
	Image a(MakeRgb(2, 1, {0, 0, 0, 10, 20, 30})), b(MakeRgb(2, 1, {255, 255, 255, 200, 100, 0})), d;
	ASSERT_EQ(NRgbImageBlend(a.get(), b.get(), 0.0, d.out()), 0);
	EXPECT_EQ(ReadRgb(d.get()), ReadRgb(a.get()));
	ASSERT_EQ(NRgbImageBlend(a.get(), b.get(), 1.0, d.out()), 0);
	EXPECT_EQ(ReadRgb(d.get()), ReadRgb(b.get()));
	ASSERT_EQ(NRgbImageBlend(a.get(), b.get(), 0.5, d.out()), 0);
	// The blend truncates: halfway between 0 and 255 is 127.5, stored as 127.
	EXPECT_EQ(ReadRgb(d.get()), (Pixels{127, 127, 127, 105, 60, 15}));
	// The three tints scale B's channels one by one, so 1, 0, 0 keeps only channel 0 of B at full
	// opacity.
	ASSERT_EQ(NRgbImageBlendTinted(a.get(), b.get(), 1.0, 1.0, 0.0, 0.0, d.out()), 0);
	EXPECT_EQ(ReadRgb(d.get()), (Pixels{255, 0, 0, 200, 0, 0}));
	// Opacity and tints outside 0..1 are clamped rather than wrapped.
	ASSERT_EQ(NRgbImageBlendTinted(a.get(), b.get(), 2.0, 1.0, -1.0, 0.5, d.out()), 0);
	EXPECT_EQ(ReadRgb(d.get()), (Pixels{255, 0, 127, 200, 0, 0}));
	// A grayscale B stands for all three channels.
	Image g(MakeGray(2, 1, {255, 100}));
	ASSERT_EQ(NRgbImageBlendInPlace(a.get(), g.get(), 0.25), 0);
	// The first pixel is 255 / 4 = 63.75, cut to 63. The second mixes 100 into 10, 20 and 30: 7.5
	// + 25 = 32.5, 15 + 25 = 40 and 22.5 + 25 = 47.5, cut to 32, 40 and 47.
	EXPECT_EQ(ReadRgb(a.get()), (Pixels{63, 63, 63, 32, 40, 47}));
}

TEST(MediaProcColor, BlendAgreesWithAddWeightedWithinOneLevel)
{
	Pixels bytesA = RandomPixels(W * H * 3, 20), bytesB = RandomPixels(W * H * 3, 21);
	Image a(MakeRgb(W, H, bytesA)), b(MakeRgb(W, H, bytesB)), d(MakeRgb(W, H, Pixels(W * H * 3, 0)));
	for (double alpha : {0.1, 0.37, 0.5, 0.9})
	{
		ASSERT_EQ(NRgbImageBlendDst(a.get(), b.get(), d.get(), alpha), 0);
		cv::Mat expected;
		// alpha is the weight of B, so A takes the remainder.
		cv::addWeighted(AsMat(W, H, bytesA), 1.0 - alpha, AsMat(W, H, bytesB), alpha, 0.0, expected);
		Pixels out = ReadRgb(d.get());
		EXPECT_LE(cv::norm(AsMat(W, H, out), expected, cv::NORM_INF), 1.0) << alpha;
	}
}

// The fourth column of the matrix yields the opacity: elements 3, 7 and 11 weight B's channels and
// element 15 is a constant. The other columns give the colour laid over A.
TEST(MediaProcColor, OverlayTakesItsOpacityFromColumnThree)
{
	const Pixels bytesA = RandomPixels(W * H * 3, 30), bytesB = RandomPixels(W * H * 3, 31);
	Image a(MakeRgb(W, H, bytesA)), b(MakeRgb(W, H, bytesB)), d;
	Matrix matrix = Identity();
	ASSERT_EQ(NRgbImageOverlay(a.get(), b.get(), matrix.data(), d.out()), 0);
	EXPECT_EQ(ReadRgb(d.get()), bytesA);
	// Full opacity is 65 280 of 65 536: D is t with 1/256 of A.
	matrix[15] = 1.0;
	ASSERT_EQ(NRgbImageOverlay(a.get(), b.get(), matrix.data(), d.out()), 0);
	const Pixels out = ReadRgb(d.get());
	// Unlike a blend at opacity 1, a full overlay does not reproduce B exactly: A = 0 and B = 255
	// give 65280 * 255 >> 16 = 254.
	for (size_t i = 0; i < out.size(); ++i)
		ASSERT_EQ(out[i], (bytesA[i] * 256u + 65280u * bytesB[i]) >> 16) << i;
	// Opacity from B's channel 0 (half weight), B inverted by the matrix with
	// a constant row in units of the full range; grayscale B.
	const Matrix inverting = {-1, -1, -1, 0.5, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0};
	Image one(MakeRgb(1, 1, {100, 0, 255})), gray(MakeGray(1, 1, {200}));
	// The expected pixel below works out to 82, 21 and 176.
	ASSERT_EQ(NRgbImageOverlayInPlace(one.get(), gray.get(), inverting.data()), 0);
	// a = 200 * 32768 >> 8 = 25600; t = 255 - 200 = 55;
	// D = (A (65536 - 25600) + 25600 * 55) >> 16.
	EXPECT_EQ(ReadRgb(one.get()), (Pixels{(100 * 39936 + 25600 * 55) >> 16, (25600 * 55) >> 16,
		(255 * 39936 + 25600 * 55) >> 16}));
}

TEST(MediaProcColor, CombinationsCheckTheirImages)
{
	Image a(MakeRgb(4, 3, RandomPixels(36, 1))), b(MakeRgb(4, 3, RandomPixels(36, 2))), d;
	Image gray(MakeGray(4, 3, Pixels(12, 0))), small(MakeRgb(3, 3, Pixels(27, 0)));
	Image wide(nullptr);
	// Has the size of the other images but a different format, so its refusal further down cannot
	// come from the dimensions.
	ASSERT_EQ(NImageCreate(0x403003, 4, 3, 0, 0, wide.out()), 0);
	const Matrix identity = Identity();
	EXPECT_EQ(NRgbImageBlend(gray.get(), b.get(), 0.5, d.out()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hImageA type is not the one that is expected", "hImageA");
	EXPECT_EQ(NRgbImageBlendTinted(a.get(), nullptr, 0.5, 1, 1, 1, d.out()), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hImageB is NULL", "hImageB");
	EXPECT_EQ(NRgbImageOverlayDst(a.get(), b.get(), gray.get(), identity.data()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hImageD type is not the one that is expected", "hImageD");
	EXPECT_EQ(NRgbImageOverlay(a.get(), b.get(), nullptr, d.out()), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pColorMatrix is NULL", "pColorMatrix");
	// The mismatched size is tried as B and then as the destination; both must match A.
	EXPECT_EQ(NRgbImageBlendDst(a.get(), small.get(), b.get(), 0.5), N_E_ARGUMENT);
	EXPECT_EQ(NRgbImageBlendDst(a.get(), b.get(), small.get(), 0.5), N_E_ARGUMENT);
	EXPECT_EQ(NRgbImageBlendInPlace(a.get(), wide.get(), 0.5), N_E_ARGUMENT);
	EXPECT_EQ(NRgbImageBlend(a.get(), b.get(), 0.5, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pHImageD is NULL", "pHImageD");
	EXPECT_EQ(NRgbImageOverlay(a.get(), b.get(), identity.data(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pHResultImage is NULL", "pHResultImage");
}

TEST(MediaProcColor, HandleFormsCheckTypeAndSimilarity)
{
	Image src(MakeRgb(4, 3, RandomPixels(36, 1))), result;
	// Differs from the source only in the maximum of channel 1, 254 instead of 255, which is
	// enough for the images not to count as similar.
	Image otherRange(MakeRgb(4, 3, Pixels(36, 0), {0, 0, 0}, {255, 254, 255}));
	// A null source handle is reported as a wrong type here, not as a null argument.
	EXPECT_EQ(NRgbImageInvert(nullptr, result.out()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hImage type is not the one that is expected", "hImage");
	EXPECT_EQ(NRgbImageInvertDst(src.get(), otherRange.get()), N_E_ARGUMENT);
	// No parameter name is expected, since the message concerns two arguments at once.
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "Images specified by hImage and hDstImage are not similar", nullptr);
	EXPECT_EQ(NRgbImageBrightnessContrast(src.get(), 0, 0, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pHResultImage is NULL", "pHResultImage");
}

TEST(MediaProcColor, RawFormsCheckInOrder)
{
	uint8_t pixels[12] = {}, out[12] = {};
	const NRgb lo{0, 0, 0}, hi{255, 255, 255};
	// Each row breaks a single argument and leaves the rest valid. Four RGB pixels need 12 bytes,
	// so a stride of 11 is the largest that must be refused.
	struct Case
	{
		NSizeType stride;
		const void *src;
		const NRgb *minValue, *maxValue;
		NSizeType dstStride;
		void *dst;
		NResult code;
		const char *message;
		const char *param;
	};
	const Case cases[] = {
		{11, pixels, &lo, &hi, 12, out, N_E_ARGUMENT, "stride is less than width", nullptr},
		{12, nullptr, &lo, &hi, 12, out, N_E_ARGUMENT_NULL, "pPixels is NULL", "pPixels"},
		{12, pixels, nullptr, &hi, 12, out, N_E_ARGUMENT_NULL, "pMinValue is NULL", "pMinValue"},
		{12, pixels, &lo, nullptr, 12, out, N_E_ARGUMENT_NULL, "pMaxValue is NULL", "pMaxValue"},
		{12, pixels, &lo, &hi, 11, out, N_E_ARGUMENT, "dstStride is less than width", nullptr},
		{12, pixels, &lo, &hi, 12, nullptr, N_E_ARGUMENT_NULL, "pDstPixels is NULL", "pDstPixels"},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(NRgbImageInvertRaw(4, 1, c.stride, c.src, c.minValue, c.maxValue, c.dstStride, c.dst), c.code);
		EXPECT_LAST_ERROR(c.code, c.message, c.param);
		// The same cases go through a second raw function, where only the returned code is
		// compared.
		EXPECT_EQ(NRgbImageBrightnessContrastRaw(4, 1, c.stride, c.src, c.minValue, c.maxValue, c.dstStride, c.dst,
			0, 0, 0, 0, 0, 0), c.code);
	}
}

} // namespace

} // namespace ColorOperationsCases
