/*
 * Checks which palette NPixelFormatConvertPalette gives for a destination format: its own entries,
 * the source's entries when they fit, or a built-in default. Most cases go through
 * ConvertedPalette, which makes the call with preset outputs, copies the returned block into a
 * Palette and frees it, so the tests compare plain vectors. The last test also calls
 * NPixelFormatGetConvertedPalette directly, because it has to leave out one output pointer.
 */
#include <KitTest.h>
#include <NMemory.h>
#include <NPixelFormat.h>

#include <vector>

namespace PaletteCases
{

using Bytes8 = std::vector<NByte>;

namespace
{

struct Palette
{
	NResult result;
	Bytes8 entries;
	NInt length;
	NBool useDst;
};

Palette ConvertedPalette(NPixelFormat dst, const Bytes8 &dstPalette, NInt dstLength, NPixelFormat src,
	const Bytes8 &srcPalette, NInt srcLength, bool outReversed = false)
{
	// The outputs start at marker values, so a test can tell a written output from an untouched
	// one. The call has to write pPalette on failure too: a leftover 1 would be read from and
	// freed below.
	void *pPalette = reinterpret_cast<void *>(1);
	NSizeType size = 99;
	NInt length = 99;
	NBool useDst = 7;
	Palette result;
	result.result = NPixelFormatConvertPalette(dst, nullptr, 0, nullptr, 0, dstPalette.empty() ? nullptr : dstPalette.data(),
		dstPalette.size(), dstLength, NFalse, NFalse, src, nullptr, 0, nullptr, 0,
		srcPalette.empty() ? nullptr : srcPalette.data(), srcPalette.size(), srcLength, NFalse, NFalse, outReversed,
		NFalse, &pPalette, &size, &length, &useDst);
	// The bytes are copied before the block is freed, so the result owns them. A null block leaves
	// entries empty.
	if (pPalette) result.entries.assign(static_cast<NByte *>(pPalette), static_cast<NByte *>(pPalette) + size);
	NFree(pPalette);
	result.length = length;
	result.useDst = useDst;
	return result;
}

// An entry is three equal bytes of i * step: 16 entries with step 17 run from 0 to 15 * 17 = 255.
// A product above 255 would wrap in the cast.
Bytes8 GrayRamp(int count, int step)
{
	Bytes8 entries;
	for (int i = 0; i < count; i++)
		for (int c = 0; c < 3; c++) entries.push_back(static_cast<NByte>(i * step));
	return entries;
}

TEST(Palette, DefaultPalettes)
{
	Palette gray4 = ConvertedPalette(npfRgbIndexed4, {}, 0, npfGrayscale, {}, 0);
	ASSERT_EQ(gray4.result, 0);
	EXPECT_EQ(gray4.entries, GrayRamp(16, 17));
	EXPECT_EQ(gray4.length, 16);
	EXPECT_EQ(gray4.useDst, NFalse);

	Palette mono = ConvertedPalette(npfRgbIndexed1, {}, 0, npfRgb, {}, 0);
	EXPECT_EQ(mono.entries, (Bytes8{0, 0, 0, 255, 255, 255}));
	// 0x2303003 has 2-bit indices, hence four entries and twelve bytes.
	Palette colour2 = ConvertedPalette(0x2303003, {}, 0, npfRgb, {}, 0);
	EXPECT_EQ(colour2.entries, (Bytes8{0, 0, 0, 128, 128, 0, 0, 128, 128, 255, 255, 255}));
	Palette gray8 = ConvertedPalette(npfRgbIndexed8, {}, 0, npfGrayscale, {}, 0);
	EXPECT_EQ(gray8.entries, GrayRamp(256, 1));

	Palette colour8 = ConvertedPalette(npfRgbIndexed8, {}, 0, npfRgb, {}, 0);
	ASSERT_EQ(colour8.entries.size(), 768u);
	// Entry n starts at byte 3 * n, so offset 27 is entry 9 and offset 738 further down is entry
	// 246.
	EXPECT_EQ(Bytes8(colour8.entries.begin() + 27, colour8.entries.begin() + 30), (Bytes8{166, 202, 240}));
	// Entry 100: red 32 * 4, green 32 * 4, blue 64 * 1.
	EXPECT_EQ(Bytes8(colour8.entries.begin() + 300, colour8.entries.begin() + 303), (Bytes8{128, 128, 64}));
	EXPECT_EQ(Bytes8(colour8.entries.begin() + 738, colour8.entries.begin() + 741), (Bytes8{255, 251, 240}));
	EXPECT_EQ(Bytes8(colour8.entries.end() - 3, colour8.entries.end()), (Bytes8{255, 255, 255}));
}

TEST(Palette, SourcePaletteWhenItFits)
{
	// With step 3, entry 1 is (3, 3, 3). The gray default has 17s there and the colour default
	// (128, 0, 0), so equality shows that the source palette was taken.
	const Bytes8 sixteen = GrayRamp(16, 3);
	Palette fromSource = ConvertedPalette(npfRgbIndexed4, {}, 0, npfRgbIndexed8, sixteen, 16);
	EXPECT_EQ(fromSource.entries, sixteen);
	EXPECT_EQ(fromSource.useDst, NFalse);
	// 256 entries do not fit 4 bits: the 16-colour default.
	Palette fallback = ConvertedPalette(npfRgbIndexed4, {}, 0, npfRgbIndexed8, GrayRamp(256, 1), 256);
	ASSERT_EQ(fallback.entries.size(), 48u);
	EXPECT_EQ(Bytes8(fallback.entries.begin() + 3, fallback.entries.begin() + 6), (Bytes8{128, 0, 0}));
}

TEST(Palette, OwnPaletteInTheOutOrder)
{
	const Bytes8 own = {1, 2, 3, 4, 5, 6};
	// The reversal works inside an entry, turning 1, 2, 3 into 3, 2, 1; the entries themselves
	// keep their order.
	Palette reversed = ConvertedPalette(npfRgbIndexed1, own, 2, npfGrayscale, {}, 0, true);
	ASSERT_EQ(reversed.result, 0);
	EXPECT_EQ(reversed.entries, (Bytes8{3, 2, 1, 6, 5, 4}));
	EXPECT_EQ(reversed.useDst, NTrue);
	// A length without entries: a block for the caller to fill.
	Palette empty = ConvertedPalette(npfRgbIndexed1, {}, 2, npfGrayscale, {}, 0);
	EXPECT_EQ(empty.entries.size(), 6u);
	EXPECT_EQ(empty.length, 2);
}

TEST(Palette, NotIndexedGetsNone)
{
	// A destination without indices is no error even though the source brings four entries: the
	// block is null and the length 0.
	Palette none = ConvertedPalette(npfRgb, {}, 0, npfRgbIndexed8, GrayRamp(4, 1), 4);
	ASSERT_EQ(none.result, 0);
	EXPECT_TRUE(none.entries.empty());
	EXPECT_EQ(none.length, 0);
	EXPECT_EQ(none.useDst, 7); // left as it was
}

TEST(Palette, Checks)
{
	// A 1-bit index reaches two entries, so a length of 3 is refused, and the length output is
	// cleared from its marker 99 to 0.
	Palette bad = ConvertedPalette(npfRgbIndexed1, {}, 3, npfGrayscale, {}, 0);
	EXPECT_EQ(bad.result, -12);
	EXPECT_LAST_ERROR(-12, "paletteLength is out of range", "paletteLength");
	EXPECT_EQ(bad.length, 0);
	// The source is not indexed, so even one source entry is too many.
	bad = ConvertedPalette(npfRgbIndexed1, {}, 0, npfGrayscale, {}, 1);
	EXPECT_EQ(bad.result, -12);
	EXPECT_LAST_ERROR(-12, "srcPaletteLength is out of range", "srcPaletteLength");
	bad = ConvertedPalette(npfRgbIndexed1, {}, 0, 0x2001, {}, 0);
	EXPECT_LAST_ERROR(-10, "srcPixelFormat is invalid", "srcPixelFormat");
	// Two entries of three bytes need 6 bytes, and 5 are given.
	bad = ConvertedPalette(npfRgbIndexed1, {}, 0, npfRgbIndexed8, Bytes8(5, 0), 2);
	EXPECT_LAST_ERROR(-10, "srcPaletteSize do not match srcPaletteLength and srcPixelFormat", nullptr);

	void *pPalette = nullptr;
	NSizeType size = 0;
	NInt length = 0;
	NBool useDst = NFalse;
	// Just the length output is null here. The same call with it supplied succeeds below and
	// returns the two-entry default, which the test frees itself.
	EXPECT_EQ(NPixelFormatGetConvertedPalette(npfRgbIndexed1, nullptr, 0, nullptr, 0, npfGrayscale, nullptr, 0, nullptr,
		0, nullptr, 0, 0, NFalse, NFalse, NFalse, NFalse, &pPalette, &size, nullptr, &useDst), -11);
	EXPECT_LAST_ERROR(-11, "pDstPaletteLength is NULL", "pDstPaletteLength");
	ASSERT_EQ(NPixelFormatGetConvertedPalette(npfRgbIndexed1, nullptr, 0, nullptr, 0, npfGrayscale, nullptr, 0, nullptr,
		0, nullptr, 0, 0, NFalse, NFalse, NFalse, NFalse, &pPalette, &size, &length, &useDst), 0);
	EXPECT_EQ(length, 2);
	NFree(pPalette);
}

}

} // namespace PaletteCases
