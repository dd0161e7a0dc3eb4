// The media library as a C program sees it: only the shared libraries and
// their public headers, so every function called here must be exported.

#include <KitTest.h>
#include <NBmp.h>
#include <NCore.h>
#include <NDib.h>
#include <NImage.h>
#include <NImageFormat.h>
#include <NImageIO.h>
#include <NMedia.h>
#include <NModules.h>
#include <NObject.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace MediaExportsCases
{

// The bitmap exchange header brings no Windows names to those who include
// it: these would clash with them.
using BOOL = bool;
[[maybe_unused]] static const char *GetLastError()
{
	return "";
}

namespace
{

struct FreeObject
{
	void operator()(HNObject hObject) const noexcept { NObjectFree(hObject); }
};
using Owned = std::unique_ptr<std::remove_pointer_t<HNObject>, FreeObject>;

constexpr NPixelFormat grayscale = npfGrayscale;
constexpr NPixelFormat rgb = npfRgb;
constexpr NPixelFormat indexed8 = npfRgbIndexed8;

// The media module's record under another name and without its procedures,
// so that registering it leaves the library's own registry alone.
NResult CreateMediaModuleCopy(HNModule *phModule) noexcept
{
	NResult result = NMediaModuleCreate(phModule);
	if (result >= 0) result = NModuleSetName(*phModule, u"NMediaCopy");
	if (result >= 0) result = NModuleSetInit(*phModule, nullptr);
	if (result >= 0) result = NModuleSetDeferredInit(*phModule, nullptr);
	if (result >= 0) result = NModuleSetUninit(*phModule, nullptr);
	return result;
}

TEST(MediaExports, ModuleCreateAndDefineFillTheLibrarysRecord)
{
	HNModule hModule = nullptr;
	ASSERT_EQ(NModuleRegister(CreateMediaModuleCopy, &hModule), 0);
	ASSERT_NE(hModule, nullptr);
	char title[32];
	ASSERT_GT(NModuleGetTitleA(hModule, title, sizeof(title)), 0);
	EXPECT_STREQ(title, "Kelvarith Media 4.0");
	NUInt32 options = 0;
	ASSERT_EQ(NModuleGetOptions(hModule, &options), 0);
	EXPECT_EQ(options, 0x24u);
	NInt32 major = 0;
	ASSERT_EQ(NModuleGetVersionMajor(hModule, &major), 0);
	EXPECT_EQ(major, 4);
	// A registered module is locked: defining it again is refused.
	EXPECT_EQ(NMediaModuleDefine(hModule), -7);
	NModuleUnregister(&hModule);

	EXPECT_EQ(NMediaModuleCreate(nullptr), -11);
	EXPECT_LAST_ERROR(-11, "phModule is NULL", "phModule");
	HNModule hBare = nullptr;
	ASSERT_EQ(NModuleCreate(&hBare), 0);
	Owned bare(hBare);
	EXPECT_EQ(NMediaModuleDefine(hBare), 0);
}

TEST(MediaExports, InitAndUninitBuildAndFreeTheFormatRegistry)
{
	ASSERT_NE(NMediaModuleOf(), nullptr);
	NInt count = 0;
	ASSERT_EQ(NImageFormatGetCount(&count), 0);
	ASSERT_EQ(count, 7);
	// A nonzero flag (the process is ending) keeps everything.
	EXPECT_EQ(NMediaModuleUninit(1), 0);
	ASSERT_EQ(NImageFormatGetCount(&count), 0);
	EXPECT_EQ(count, 7);
	// Freed and built again, the registry holds the same seven formats.
	EXPECT_EQ(NMediaModuleUninit(0), 0);
	ASSERT_EQ(NMediaModuleInit(), 0);
	ASSERT_EQ(NImageFormatGetCount(&count), 0);
	EXPECT_EQ(count, 7);
	EXPECT_EQ(NMediaModuleDeferredInit(), 0);
}

// Tells on stderr, for the death test's report, whether the registry
// holds the seven formats.
bool HoldsTheSevenFormats(const char *when)
{
	NInt count = -1;
	if (NImageFormatGetCount(&count) == 0 && count == 7) return true;
	fprintf(stderr, "%s: %d formats\n", when, static_cast<int>(count));
	return false;
}

// A program that starts the module itself, before anything registered it,
// and again once it stands: one registry, and nothing left at clean-up.
TEST(MediaExportsDeathTest, AProgramsOwnInitBuildsTheRegistryOnce)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
		{
			// A core of its own: no media module registered yet.
			if (NCoreUninit(NFalse) != 0 || NCoreInit() != 0) std::_Exit(10);
			bool whole = NMediaModuleInit() == 0 && HoldsTheSevenFormats("first init");
			whole = NMediaModuleInit() == 0 && HoldsTheSevenFormats("second init") && whole;
			if (NCoreUninit(NFalse) != 0) std::_Exit(11);
#ifdef __SANITIZE_ADDRESS__
			if (__lsan_do_recoverable_leak_check() != 0) std::_Exit(12);
#endif
			std::_Exit(whole ? 0 : 13);
		},
		::testing::ExitedWithCode(0), "");
}

TEST(MediaExports, BmpTypesAreTheBmpFormatsTypes)
{
	HNImageFormat hFormat = nullptr;
	ASSERT_EQ(NImageFormatGetBmp(&hFormat), 0);
	HNImageInfo hInfo = nullptr;
	ASSERT_EQ(NImageFormatCreateInfo(hFormat, &hInfo), 0);
	Owned info(hInfo);
	NBool isBmp = NFalse;
	ASSERT_EQ(NTypeIsInstance(BmpInfoTypeOf(), hInfo, &isBmp), 0);
	EXPECT_TRUE(isBmp);
	const HNType types[] = {BmpInfoTypeOf(), BmpReaderTypeOf(), BmpWriterTypeOf()};
	const HNType bases[] = {NImageInfoTypeOf(), NImageReaderTypeOf(), NImageWriterTypeOf()};
	for (int i = 0; i < 3; i++)
	{
		ASSERT_NE(types[i], nullptr);
		HNType hBase = nullptr;
		ASSERT_EQ(NTypeGetBaseType(types[i], &hBase), 0);
		EXPECT_EQ(hBase, bases[i]);
	}
}

TEST(MediaExports, DibExchangeThroughItsOwnHeader)
{
	// A 2 x 1 24-bit packed DIB: 40-byte header, one padded row.
	NByte dib[40 + 8] = {40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0};
	const NByte pixels[6] = {10, 20, 30, 40, 50, 60}; // blue, green, red
	memcpy(dib + 40, pixels, sizeof(pixels));
	HNImage hImage = nullptr;
	ASSERT_EQ(NImageCreateFromDib(dib, sizeof(dib), nullptr, 0, 0, &hImage), 0);
	Owned image(hImage);
	NByte rgb[3] = {};
	ASSERT_EQ(NImageGetPixel(hImage, 1, 0, rgb, 3), 3);
	EXPECT_EQ(rgb[0], 60);
	EXPECT_EQ(rgb[2], 40);
	struct NGdiObject *hBitmap = nullptr;
	EXPECT_EQ(NImageToHBitmap(nullptr, &hBitmap), -11);
	EXPECT_EQ(NImageCreateFromHBitmap(nullptr, 0, &hImage), -11);
}

TEST(MediaExports, PaletteCopyAndEntries)
{
	HNImage hImage = nullptr;
	ASSERT_EQ(NImageCreate(indexed8, 4, 2, 0, 0, &hImage), 0);
	Owned image(hImage);
	NByte palette[3 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
	ASSERT_EQ(NImageSetPalette(hImage, palette, sizeof(palette), 3), 0);

	EXPECT_EQ(NImageGetPaletteCopy(hImage, nullptr, 0), 9);
	NByte copy[9] = {};
	EXPECT_EQ(NImageGetPaletteCopy(hImage, copy, 8), -10);
	EXPECT_LAST_ERROR(-10, "paletteSize is invalid", "paletteSize");
	ASSERT_EQ(NImageGetPaletteCopy(hImage, copy, sizeof(copy)), 9);
	EXPECT_EQ(memcmp(copy, palette, sizeof(palette)), 0);

	NByte entry[3] = {};
	EXPECT_EQ(NImageGetPaletteEntry(hImage, 1, nullptr, 0), 3);
	ASSERT_EQ(NImageGetPaletteEntry(hImage, 1, entry, 3), 3);
	EXPECT_EQ(entry[0], 4);
	EXPECT_EQ(entry[2], 6);
	const NByte red[3] = {255, 0, 0};
	ASSERT_EQ(NImageSetPaletteEntry(hImage, 2, red, 3), 3);
	ASSERT_EQ(NImageGetPaletteEntry(hImage, 2, entry, 3), 3);
	EXPECT_EQ(memcmp(entry, red, 3), 0);
	ASSERT_EQ(NImageGetPaletteEntry(hImage, 0, entry, 3), 3);
	EXPECT_EQ(entry[0], 1) << "only the chosen entry changes";

	struct Refusal
	{
		NInt result;
		NResult code;
		const char *message;
		const char *param;
	};
	const Refusal refusals[] = {
		{NImageGetPaletteEntry(hImage, -1, entry, 3), -12, "index is less than zero", "index"},
		{NImageGetPaletteEntry(hImage, 3, entry, 3), -12, "index is greater than or equal to palette length", "index"},
		{NImageGetPaletteEntry(hImage, 0, entry, 4), -10, "valueSize is invalid", "valueSize"},
		{NImageSetPaletteEntry(hImage, 3, nullptr, 3), -12, "index is greater than or equal to palette length",
			"index"},
		{NImageSetPaletteEntry(hImage, 0, nullptr, 3), -11, "pValue is NULL", "pValue"},
		{NImageSetPaletteEntry(hImage, 0, red, 2), -10, "valueSize is invalid", "valueSize"},
	};
	for (const Refusal &r : refusals) EXPECT_EQ(r.result, r.code) << r.message;
	// The last refusal's record is the thread's current error.
	EXPECT_LAST_ERROR(-10, "valueSize is invalid", "valueSize");
	EXPECT_EQ(NImageGetPaletteEntry(nullptr, 0, entry, 3), -11);
	EXPECT_LAST_ERROR(-11, "hImage is NULL", "hImage");

	// An image without palette has no entries and an empty palette.
	HNImage hGray = nullptr;
	ASSERT_EQ(NImageCreate(grayscale, 2, 2, 0, 0, &hGray), 0);
	Owned gray(hGray);
	EXPECT_EQ(NImageGetPaletteCopy(hGray, nullptr, 0), 0);
	EXPECT_EQ(NImageGetPaletteEntry(hGray, 0, nullptr, 0), -12);
}

// Reads every pixel of a grayscale or RGB image into rows of width *
// channels bytes.
std::vector<NByte> PixelsOf(HNImage hImage, NUInt32 channels)
{
	NUInt32 width = 0, height = 0;
	NImageGetWidth(hImage, &width);
	NImageGetHeight(hImage, &height);
	std::vector<NByte> pixels(static_cast<size_t>(width) * height * channels);
	for (NUInt32 y = 0; y < height; y++)
		for (NUInt32 x = 0; x < width; x++)
			NImageGetPixel(hImage, static_cast<NInt>(x), static_cast<NInt>(y), &pixels[(y * width + x) * channels],
				channels);
	return pixels;
}

TEST(MediaExports, CopiesWithResolution)
{
	// A 5 x 4 block with 8 bytes a row; the rectangle (2, 1, 3, 3) ends at
	// its last row.
	NByte block[8 * 4];
	for (size_t i = 0; i < sizeof(block); i++) block[i] = static_cast<NByte>(i);

	struct Made
	{
		const char *form;
		NResult result;
		HNImage hImage;
		NUInt32 width, height;
		NByte firstPixel;
	};
	HNImage hData = nullptr, hRect = nullptr;
	const NResult dataResult = NImageCreateFromDataWithResolution(grayscale, 5, 4, 0, 300, 200, 8, block, &hData);
	const NResult rectResult =
		NImageCreateFromDataRectWithResolution(grayscale, 3, 3, 0, 300, 200, 8, block, 2, 1, &hRect);
	Owned data(hData), rect(hRect);
	ASSERT_EQ(dataResult, 0);
	ASSERT_EQ(rectResult, 0);

	// The source's resolution is an aspect ratio; the copies' are not.
	ASSERT_EQ(NImageSetResolutionIsAspectRatio(hData, NTrue), 0);
	HNImage hFromImage = nullptr, hFromRect = nullptr;
	const NResult imageResult = NImageCreateFromImageWithResolution(rgb, 0, 72, 96, hData, &hFromImage);
	const NResult imageRectResult =
		NImageCreateFromImageRectWithResolution(grayscale, 0, 72, 96, hData, 2, 1, 3, 3, &hFromRect);
	Owned fromImage(hFromImage), fromRect(hFromRect);
	ASSERT_EQ(imageResult, 0);
	ASSERT_EQ(imageRectResult, 0);

	const Made made[] = {
		{"data", dataResult, hData, 5, 4, 0},
		{"data rect", rectResult, hRect, 3, 3, 10},
		{"image", imageResult, hFromImage, 5, 4, 0},
		{"image rect", imageRectResult, hFromRect, 3, 3, 10},
	};
	for (const Made &m : made)
	{
		SCOPED_TRACE(m.form);
		NUInt32 width = 0, height = 0;
		NImageGetWidth(m.hImage, &width);
		NImageGetHeight(m.hImage, &height);
		EXPECT_EQ(width, m.width);
		EXPECT_EQ(height, m.height);
		NByte first[3] = {};
		NPixelFormat pixelFormat = 0;
		NImageGetPixelFormat(m.hImage, &pixelFormat);
		ASSERT_GT(NImageGetPixel(m.hImage, 0, 0, first, pixelFormat == rgb ? 3 : 1), 0);
		EXPECT_EQ(first[0], m.firstPixel);
		NFloat horz = 0, vert = 0;
		NImageGetHorzResolution(m.hImage, &horz);
		NImageGetVertResolution(m.hImage, &vert);
		const bool fromImageForm = m.hImage == hFromImage || m.hImage == hFromRect;
		EXPECT_EQ(horz, fromImageForm ? 72 : 300);
		EXPECT_EQ(vert, fromImageForm ? 96 : 200);
		NBool aspect = NTrue;
		NImageGetResolutionIsAspectRatio(m.hImage, &aspect);
		if (m.hImage != hData) { EXPECT_FALSE(aspect); }
	}
	// The rectangle copies hold exactly the block's rectangle.
	const std::vector<NByte> rectPixels = PixelsOf(hRect, 1);
	EXPECT_EQ(rectPixels, (std::vector<NByte>{10, 11, 12, 18, 19, 20, 26, 27, 28}));
	EXPECT_EQ(PixelsOf(hFromRect, 1), rectPixels);
	// Grey to RGB repeats the level in every channel.
	const std::vector<NByte> rgbPixels = PixelsOf(hFromImage, 3);
	EXPECT_EQ(rgbPixels[3 * 6 + 0], 9);
	EXPECT_EQ(rgbPixels[3 * 6 + 2], 9);

	// Refusals leave no image: a negative resolution, a rectangle past the
	// 32-bit range, a missing source.
	HNImage hRefused = reinterpret_cast<HNImage>(&block);
	EXPECT_EQ(NImageCreateFromDataWithResolution(grayscale, 5, 4, 0, -1, 200, 8, block, &hRefused), -12);
	EXPECT_LAST_ERROR(-12, "value is less than zero", "value");
	EXPECT_EQ(hRefused, nullptr);
	hRefused = reinterpret_cast<HNImage>(&block);
	EXPECT_EQ(NImageCreateFromDataRectWithResolution(grayscale, 3, 3, 0, 1, 1, 8, block, 0xFFFFFFFFu, 1, &hRefused),
		-8);
	EXPECT_EQ(hRefused, nullptr);
	EXPECT_EQ(NImageCreateFromImageRectWithResolution(grayscale, 0, 1, 1, hData, 3, 0, 3, 1, &hRefused), -10);
	EXPECT_LAST_ERROR(-10, "left plus width is greater than hSrcImage width", nullptr);
	EXPECT_EQ(hRefused, nullptr);
	EXPECT_EQ(NImageCreateFromImageWithResolution(grayscale, 0, 1, 1, nullptr, &hRefused), -11);
	EXPECT_LAST_ERROR(-11, "hSrcImage is NULL", "hSrcImage");
}

} // namespace

} // namespace MediaExportsCases
