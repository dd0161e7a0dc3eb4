/*
 * Checks the module's registration and version data, the rounded integer square root, and the
 * argument checks shared by the handle and raw-pointer forms of the grayscale operations. The
 * argument tests pass several bad values at once and see which one is reported, which fixes the
 * order of the checks as well as their messages. The last error is read right after the failing
 * call whose code it must match.
 */
#include "ProcTestImages.h"

#include <NGrayscaleImageFilters.h>
#include <NGrayscaleImageStatistics.h>
#include <NMediaProc.h>
#include <NModules.h>

#include "NumericRules.h"

#include <string>

namespace ModuleAndFormsCases
{

using namespace ProcTest;

namespace
{

// Two calls must return the same handle, so the module is created once and then shared.
TEST(MediaProcModule, RegistersOnceWithItsNameOptionsAndVersion)
{
	HNModule hModule = NMediaProcModuleOf();
	ASSERT_NE(hModule, nullptr);
	EXPECT_EQ(NMediaProcModuleOf(), hModule);
	char name[16];
	// The return value is the length of the name without its terminator, 10 here, so the 16-byte
	// buffer has room to spare.
	ASSERT_EQ(NModuleGetNameA(hModule, name, sizeof(name)), 10);
	EXPECT_STREQ(name, "NMediaProc");
	NUInt32 options = 0;
	ASSERT_EQ(NModuleGetOptions(hModule, &options), 0);
	EXPECT_EQ(options, 36u);
	EXPECT_EQ(NMediaProcModuleCreate(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "phModule is NULL", "phModule");
}

TEST(MediaProcModule, InfoGivesTitleAndVersionInBothWidths)
{
	NLibraryInfoW infoW{};
	ASSERT_EQ(NMediaProcGetInfoW(&infoW), 0);
	// GoogleTest's C-string comparisons do not take char16_t, so the wide title is compared as a
	// std::u16string.
	EXPECT_EQ(std::u16string(infoW.Title), u"Kelvarith Media Processing 4.0");
	EXPECT_EQ(infoW.VersionMajor, 4);
	EXPECT_EQ(infoW.VersionMinor + infoW.VersionBuild + infoW.VersionRevision, 0);
	NLibraryInfoA infoA{};
	ASSERT_EQ(NMediaProcGetInfoA(&infoA), 0);
	EXPECT_STREQ(infoA.Product, "Kelvarith Media Processing");
	EXPECT_STREQ(infoA.Company, "Kelvarith");
}

// Since (c + 0.5)² = c² + c + 0.25, no integer root lies exactly on a half, and the result steps
// up at c² + c + 1. For c = 2 that makes 6 give 2 and 7 give 3; for c = 255, 65280 gives 255 and
// 65281 gives 256. The last case is 65535 squared.
TEST(MediaProcNumerics, RoundedSquareRootRoundsHalfUpAtCSquaredPlusCPlusOne)
{
	const std::pair<uint64_t, uint32_t> cases[] = {
		{0, 0}, {1, 1}, {2, 1}, {3, 2}, {6, 2}, {7, 3}, {16256, 127}, {65280, 255}, {65281, 256}, {4294836225u, 65535}};
	for (const auto &[x, root] : cases) EXPECT_EQ(MediaProc::RoundedSqrt(x), root) << x;
}

TEST(MediaProcForms, CreateLikeCopiesRangeAndResolutionWithDefaultStride)
{
	// MakeGray pads each row by 5 bytes, so this source has a stride of 10. The copy's stride of 8
	// shows that it is not taken over from the source.
	Image src(MakeGray(5, 3, Pixels(15, 7), 16, 235));
	ASSERT_EQ(NImageSetHorzResolution(src.get(), 300.0f), 0);
	ASSERT_EQ(NImageSetVertResolution(src.get(), 150.0f), 0);
	ASSERT_EQ(NImageSetResolutionIsAspectRatio(src.get(), NTrue), 0);
	Image like;
	ASSERT_EQ(NGrayscaleImageCreateLike(src.get(), like.out()), 0);
	NSizeType stride = 0;
	NFloat horz = 0, vert = 0;
	NBool aspect = NFalse, similar = NFalse;
	NByte maxValue = 0;
	NImageGetStride(like.get(), &stride);
	NImageGetHorzResolution(like.get(), &horz);
	NImageGetVertResolution(like.get(), &vert);
	NImageGetResolutionIsAspectRatio(like.get(), &aspect);
	NImageGetMaxValue(like.get(), &maxValue, 1);
	EXPECT_EQ(stride, 8u);
	EXPECT_EQ(horz, 300.0f);
	EXPECT_EQ(vert, 150.0f);
	EXPECT_TRUE(aspect);
	EXPECT_EQ(maxValue, 235);
	// The two images count as similar although their strides are 10 and 8.
	ASSERT_EQ(NGrayscaleImageIsSimilar(src.get(), like.get(), &similar), 0);
	EXPECT_TRUE(similar);
	EXPECT_EQ(NGrayscaleImageCreateLike(src.get(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pHResultImage is NULL", "pHResultImage");
	EXPECT_EQ(NGrayscaleImageIsSimilar(src.get(), like.get(), nullptr), N_E_ARGUMENT_NULL);
}

TEST(MediaProcForms, HandleChecksComeInTheirOrderWithTheirMessages)
{
	Image src(MakeGray(4, 4, Pixels(16, 1)));
	// Each of these two differs from src in one property, the maximum value or the width, so each
	// alone must be enough to make the images dissimilar.
	Image narrowRange(MakeGray(4, 4, Pixels(16, 1), 0, 254));
	Image smaller(MakeGray(3, 4, Pixels(12, 1)));
	HNImage hRgb = nullptr;
	ASSERT_EQ(NImageCreate(0x303003, 4, 4, 0, 0, &hRgb), 0);
	Image rgb(hRgb);

	// The result pointer is null as well, so the error shows that the source is checked before the
	// result. The RGB image then fails the same way, and only a valid source lets the null result
	// be reported.
	EXPECT_EQ(NGrayscaleImageLocalMean(nullptr, 1, nullptr), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hImage type is not the one that is expected", "hImage");
	EXPECT_EQ(NGrayscaleImageLocalMean(rgb.get(), 1, nullptr), N_E_ARGUMENT);
	EXPECT_EQ(NGrayscaleImageLocalMean(src.get(), 1, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pHResultImage is NULL", "pHResultImage");
	EXPECT_EQ(NGrayscaleImageLocalMeanDst(src.get(), nullptr, 1), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hDstImage type is not the one that is expected", "hDstImage");
	for (HNImage hDst : {narrowRange.get(), smaller.get()})
	{
		EXPECT_EQ(NGrayscaleImageLocalMeanDst(src.get(), hDst, 1), N_E_ARGUMENT);
		EXPECT_LAST_ERROR(N_E_ARGUMENT, "Images specified by hImage and hDstImage are not similar", nullptr);
	}
	Image result;
	EXPECT_EQ(NGrayscaleImageLocalMean(src.get(), -1, result.out()), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "window is less than zero", "window");
	// A failed call must leave the output handle unset.
	EXPECT_EQ(result.get(), nullptr);
}

TEST(MediaProcForms, RawChecksComeInTheirOrderWithTheirMessages)
{
	// Holds source and destination together: two rows of 4 bytes each, with the destination
	// starting at byte 8.
	uint8_t pixels[16] = {};
	// The fields stand in the order in which the arguments are checked, so dstStride comes before
	// dst, while the call takes dst first.
	struct Case
	{
		NUInt32 width;
		NSizeType stride;
		const void *src;
		NSizeType dstStride;
		void *dst;
		NInt32 window;
		NResult code;
		const char *message;
		const char *param;
	};
	// Each row mends the fault reported by the row before and keeps the later ones. The first has
	// a short stride, null pointers and a negative window, yet only the stride is reported; by the
	// last row the window is all that is left.
	const Case cases[] = {
		{4, 3, nullptr, 0, nullptr, -1, N_E_ARGUMENT, "stride is less than width", nullptr},
		{4, 4, nullptr, 0, nullptr, -1, N_E_ARGUMENT_NULL, "pPixels is NULL", "pPixels"},
		{4, 4, pixels, 3, nullptr, -1, N_E_ARGUMENT, "dstStride is less than width", nullptr},
		{4, 4, pixels, 4, nullptr, -1, N_E_ARGUMENT_NULL, "pDstPixels is NULL", "pDstPixels"},
		{4, 4, pixels, 4, pixels + 8, -1, N_E_ARGUMENT_OUT_OF_RANGE, "window is less than zero", "window"},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(NGrayscaleImageLocalDeviationRaw(c.width, 2, c.src, c.stride, c.dst, c.dstStride, c.window), c.code);
		EXPECT_LAST_ERROR(c.code, c.message, c.param);
	}
	EXPECT_EQ(NGrayscaleImageLocalLowerPercentileRaw(4, 2, pixels, 4, pixels + 8, 4, 1, 101), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "percent is greater than 100", "percent");
	// The null result pointer goes unreported, so percent is checked before it.
	EXPECT_EQ(NGrayscaleImageGetLowerPercentileRaw(4, 2, pixels, 4, -1, nullptr), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "percent is less than zero", "percent");
	// Here the null pValue wins over both the null pixels and the stride of 3 for a width of 4.
	EXPECT_EQ(NGrayscaleImageGetMeanRaw(4, 2, nullptr, 3, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pValue is NULL", "pValue");
}

} // namespace

} // namespace ModuleAndFormsCases
