// Images exchanged as GDI bitmaps: images become DIB sections and come back
// from them and from device bitmaps, with the layouts of BMP files.

#include "CodecTestSupport.h"

#include <KitOwned.h>
#include <NDib.h>
#include <NErrors.h>
#include <NImage.h>
#include <NImageLoadSave.h>
#include <NPixelFormat.h>
#include <NPlatformGdi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace GdiExchangeCases
{

namespace
{

using CodecTest::Bytes;
using CodecTest::PackedPixels;
using CodecTest::SampleImage;

// Deletes the bitmap at the end of the scope and expects that to succeed. A bitmap that is still
// selected into a device context cannot be deleted, so a test must select it out before its holder
// goes away.
struct BitmapHolder
{
	HBITMAP hBitmap = nullptr;
	~BitmapHolder()
	{
		if (hBitmap)
		{
			EXPECT_TRUE(DeleteObject(hBitmap));
		}
	}
};

// Makes a 19 x 13 BMP of the sample picture, with convert options choosing its kind, and loads it
// from memory, so the scratch folder may vanish on return. The exclamation mark forces the exact
// size, and a width of 19 makes 24-bit rows of 57 bytes that need padding to 60. The caller owns
// the returned image.
HNImage LoadSample(const std::string &options)
{
	CodecTest::ScratchFolder folder;
	const std::string file = folder.Path("sample.bmp");
	EXPECT_TRUE(
		CodecTest::RunTool("convert " + SampleImage("graf1.png") + " -resize 19x13! " + options + " BMP3:" + file));
	HNImageFormat hFormat = nullptr;
	NImageFormatGetBmp(&hFormat);
	const Bytes bytes = CodecTest::ReadFileBytes(file);
	HNImage hImage = nullptr;
	EXPECT_EQ(NImageCreateFromMemory(bytes.data(), bytes.size(), hFormat, 0, nullptr, nullptr, &hImage), 0);
	return hImage;
}

TEST(GdiExchange, RgbBecomesBottomUpBgrRows)
{
	const NByte pixels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
	KitTest::OwnedHandle image;
	ASSERT_EQ(NImageCreateFromDataEx(npfRgb, 3, 2, 9, 9, pixels, sizeof pixels, 0, image.out()), 0);
	BitmapHolder bitmap;
	ASSERT_EQ(NImageToHBitmap(image.get(), &bitmap.hBitmap), 0);
	DIBSECTION section{};
	ASSERT_EQ(GetObjectW(bitmap.hBitmap, sizeof section, &section), static_cast<int>(sizeof section));
	// Nine bytes of pixels are rounded up to a multiple of four.
	EXPECT_EQ(section.dsBm.bmWidthBytes, 12);
	EXPECT_EQ(section.dsBmih.biBitCount, 24);
	// A positive height means that the bottom row is stored first.
	EXPECT_GT(section.dsBmih.biHeight, 0);
	const auto *bits = static_cast<const NByte *>(section.dsBm.bmBits);
	const Bytes bottom(bits, bits + 12), top(bits + 12, bits + 24);
	// The first stored row is the second row of the source, with each 10, 11, 12 turned into 12,
	// 11, 10 and three zero bytes of padding.
	EXPECT_EQ(bottom, (Bytes{12, 11, 10, 15, 14, 13, 18, 17, 16, 0, 0, 0}));
	EXPECT_EQ(top, (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0}));
}

// Through a DIB section and back: the same pixels, palettes included.
// Alpha does not survive: a DIB section keeps no alpha mask.
TEST(GdiExchange, ImagesRoundTripThroughDibSections)
{
	struct Case
	{
		const char *name;
		const char *options;
		NPixelFormat convertTo; // 0: as loaded
		NPixelFormat readBack;
	};
	// DIBs describe grey and monochrome pictures through a palette, so these two formats come back
	// as indexed ones of 8 bits and 1 bit.
	const Case cases[] = {
		{"Rgb", "", 0, npfRgb},
		{"Indexed8", "-colors 100 -type Palette", 0, npfRgbIndexed8},
		{"Indexed4", "-colors 16 -type Palette", 0, npfRgbIndexed4},
		{"Indexed1", "-monochrome", 0, npfRgbIndexed1},
		{"Gray", "", npfGrayscale, npfRgbIndexed8},
		{"Monochrome", "", npfMonochrome, npfRgbIndexed1},
		{"RgbA", "", npfRgbA, npfRgb},
	};
	for (const Case &c : cases)
	{
		KitTest::OwnedHandle loaded, image, back;
		loaded.reset(LoadSample(c.options));
		ASSERT_NE(loaded.get(), nullptr) << c.name;
		// A borrowed handle to whichever image is tested; loaded or image above keeps the
		// ownership.
		HNImage hImage = loaded.get();
		if (c.convertTo)
		{
			ASSERT_EQ(NImageCreateFromImage(c.convertTo, 0, loaded.get(), 0, image.out()), 0) << c.name;
			hImage = image.get();
		}
		BitmapHolder bitmap;
		ASSERT_EQ(NImageToHBitmap(hImage, &bitmap.hBitmap), 0) << c.name;
		ASSERT_EQ(NImageCreateFromHBitmap(bitmap.hBitmap, 0, back.out()), 0) << c.name;
		NPixelFormat pixelFormat = 0;
		NImageGetPixelFormat(back.get(), &pixelFormat);
		EXPECT_EQ(pixelFormat, c.readBack) << c.name;
		// Both sides are converted to RGB first, so what is compared is the colours and not the
		// palette indices, and the alpha of the RgbA case drops out.
		EXPECT_EQ(PackedPixels(back.get(), npfRgb, 3), PackedPixels(hImage, npfRgb, 3)) << c.name;
	}
}

// Device bitmaps are top-down with word-aligned rows; 16-bit ones are 5-6-5.
TEST(GdiExchange, DeviceBitmapsWithoutPalette)
{
	const uint16_t rgb565[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF}; // 2 x 2, rows of 4 bytes
	BitmapHolder bitmap;
	bitmap.hBitmap = CreateBitmap(2, 2, 1, 16, rgb565);
	ASSERT_NE(bitmap.hBitmap, nullptr);
	KitTest::OwnedHandle image;
	ASSERT_EQ(NImageCreateFromHBitmap(bitmap.hBitmap, 0, image.out()), 0);
	// The four values are pure red, green, blue and white. Full 5-bit and 6-bit channels must
	// widen to 255, not to 248 or 252.
	EXPECT_EQ(PackedPixels(image.get(), npfRgb, 3), (Bytes{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}));

	const NByte bgr[] = {1, 2, 3, 0, 4, 5, 6, 0}; // 1 x 2, rows padded to 4 bytes
	BitmapHolder rgb;
	rgb.hBitmap = CreateBitmap(1, 2, 1, 24, bgr);
	KitTest::OwnedHandle rgbImage;
	ASSERT_EQ(NImageCreateFromHBitmap(rgb.hBitmap, 0, rgbImage.out()), 0);
	// The first row in memory is the top one here, unlike in a DIB section, so only the channels
	// are swapped and not the rows.
	EXPECT_EQ(PackedPixels(rgbImage.get(), npfRgb, 3), (Bytes{3, 2, 1, 6, 5, 4}));
}

TEST(GdiExchange, RefusesWhatItCannotRead)
{
	BitmapHolder indexed;
	// An 8-bit device bitmap carries indices but no colours of its own, so there is nothing to
	// build a palette from.
	indexed.hBitmap = CreateBitmap(4, 4, 1, 8, nullptr);
	// Starts as a non-null value, so the null check below proves that the failing call cleared it.
	HNImage hImage = reinterpret_cast<HNImage>(1);
	EXPECT_EQ(NImageCreateFromHBitmap(indexed.hBitmap, 0, &hImage), N_E_NOT_SUPPORTED);
	EXPECT_EQ(hImage, nullptr);
	char message[128] = {};
	NErrorGetMessageA(NErrorGetLast(), message, sizeof message);
	// The text is compared letter by letter, with the spelling the library uses.
	EXPECT_STREQ(message, "Retreival of BITMAP palette is not supported");

	EXPECT_EQ(NImageCreateFromHBitmap(nullptr, 0, &hImage), N_E_ARGUMENT_NULL);
	EXPECT_EQ(NImageCreateFromHBitmap(indexed.hBitmap, 0, nullptr), N_E_ARGUMENT_NULL);
	// With both arguments null, the message shows that the output pointer is the one reported.
	EXPECT_EQ(NImageToHBitmap(nullptr, nullptr), N_E_ARGUMENT_NULL);
	NErrorGetMessageA(NErrorGetLast(), message, sizeof message);
	EXPECT_STREQ(message, "phBitmap is NULL");

	// A deleted bitmap is an invalid handle, not memory to follow.
	HBITMAP hGone = CreateBitmap(1, 1, 1, 24, nullptr);
	// This handle has no holder, because a holder would try to delete it a second time.
	ASSERT_TRUE(DeleteObject(hGone));
	EXPECT_LT(NImageCreateFromHBitmap(hGone, 0, &hImage), 0);
	// The system's last error must still be the one set by the failed lookup of the handle.
	EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
	EXPECT_EQ(hImage, nullptr);
}

// A packed DIB and one with its bits apart; bits given without a pointer.
TEST(GdiExchange, DibArgumentsAsDocumented)
{
	KitTest::OwnedHandle image;
	const NByte gray[] = {0, 100, 200, 255};
	ASSERT_EQ(NImageCreateFromDataEx(npfGrayscale, 2, 2, 2, 2, gray, sizeof gray, 0, image.out()), 0);
	BitmapHolder bitmap;
	ASSERT_EQ(NImageToHBitmap(image.get(), &bitmap.hBitmap), 0);
	DIBSECTION section{};
	ASSERT_EQ(GetObjectW(bitmap.hBitmap, sizeof section, &section), static_cast<int>(sizeof section));
	// Grey pixels are stored as 8-bit indices, with a full table of 256 colours.
	EXPECT_EQ(section.dsBmih.biBitCount, 8);
	EXPECT_EQ(section.dsBmih.biClrUsed, 256u);
	HNImage hImage = nullptr;
	// A size of 10 promises bits, so the null pointer is an error here and does not mean that the
	// bits follow the header.
	EXPECT_EQ(NImageCreateFromDib(&section.dsBmih, sizeof section.dsBmih, nullptr, 10, 0, &hImage), N_E_ARGUMENT_NULL);
	char message[64] = {};
	NErrorGetMessageA(NErrorGetLast(), message, sizeof message);
	EXPECT_STREQ(message, "pBits is NULL");
}

// The stand-in keeps Windows' rules for selection, deletion and records.
TEST(GdiStandIn, SelectionDeletionAndRecords)
{
	// The colour table has to lie directly behind the header, as in BITMAPINFO, whose own
	// declaration has room for one colour only. The height of -2 asks for a top-down section.
	// RGBQUAD starts with blue, so {1, 2, 3} is red 3, green 2, blue 1.
	struct
	{
		BITMAPINFOHEADER header;
		RGBQUAD colours[2];
	} info{{40, 3, -2, 1, 1, BI_RGB, 0, 0, 0, 2, 0}, {{1, 2, 3, 0}, {4, 5, 6, 0}}};
	void *pBits = nullptr;
	BitmapHolder section;
	section.hBitmap = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO *>(&info), DIB_RGB_COLORS, &pBits,
		nullptr, 0);
	ASSERT_NE(section.hBitmap, nullptr);
	ASSERT_NE(pBits, nullptr);
	// Without a buffer, GetObjectW returns the size it would need, which for a section is that of
	// a DIBSECTION.
	EXPECT_EQ(GetObjectW(section.hBitmap, 0, nullptr), static_cast<int>(sizeof(DIBSECTION)));
	BITMAP bitmap{};
	// A buffer of just BITMAP size gets that part of the record alone.
	ASSERT_EQ(GetObjectW(section.hBitmap, sizeof bitmap, &bitmap), static_cast<int>(sizeof bitmap));
	// Three pixels of one bit need one byte, and DIB rows are rounded up to four.
	EXPECT_EQ(bitmap.bmWidthBytes, 4);
	// The record gives the height as a positive number even though the header had -2.
	EXPECT_EQ(bitmap.bmHeight, 2);
	EXPECT_EQ(bitmap.bmBits, pBits);

	const HDC hdc = CreateCompatibleDC(nullptr), other = CreateCompatibleDC(nullptr);
	ASSERT_NE(hdc, nullptr);
	const HGDIOBJ previous = SelectObject(hdc, section.hBitmap);
	ASSERT_NE(previous, nullptr);
	// A bitmap can be selected into one device context at a time.
	EXPECT_EQ(SelectObject(other, section.hBitmap), HGDI_ERROR);
	EXPECT_FALSE(DeleteObject(section.hBitmap));
	RGBQUAD colours[4] = {};
	// Four entries are asked for from index 1, but the table has two colours, so one is returned:
	// {4, 5, 6}, with red 6.
	EXPECT_EQ(GetDIBColorTable(hdc, 1, 4, colours), 1u);
	EXPECT_EQ(colours[0].rgbRed, 6);
	// Putting the old bitmap back releases the section; the image exchange and the holder's
	// deletion below come after this.
	EXPECT_EQ(SelectObject(hdc, previous), section.hBitmap);
	EXPECT_TRUE(DeleteDC(hdc));
	EXPECT_TRUE(DeleteDC(other));
	// The second deletion of the same context must fail and set the last error.
	EXPECT_FALSE(DeleteDC(hdc));
	EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

	// A top-down one-bit section reads back through the image exchange.
	static_cast<NByte *>(pBits)[0] = 0xA0; // top row: 1 0 1
	KitTest::OwnedHandle image;
	ASSERT_EQ(NImageCreateFromHBitmap(section.hBitmap, 0, image.out()), 0);
	// The bits 1 0 1 pick colours 1, 0, 1, which are 6 5 4, 3 2 1 and 6 5 4 as RGB. The second row
	// was never written, so its zero bits give colour 0 three times.
	EXPECT_EQ(PackedPixels(image.get(), npfRgb, 3), (Bytes{6, 5, 4, 3, 2, 1, 6, 5, 4, 3, 2, 1, 3, 2, 1, 3, 2, 1}));
}

} // namespace

} // namespace GdiExchangeCases
