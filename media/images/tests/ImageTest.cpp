/*
 * Exercises the image C API through its handles: creation and stride rules, planes, wrappers over
 * caller memory, value bounds, palettes, resolution and getters. A test creates its image into an
 * ImageScope, so the handle is released even when a failed ASSERT leaves the test early. The calls
 * return a negative code on failure and zero or a count on success. EXPECT_LAST_ERROR then
 * compares the code, message and parameter name that the failure recorded, which is why it stands
 * right behind the failing call.
 */
#include <KitTest.h>
#include <NImage.h>
#include <NMedia.h>
#include <NMemory.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

namespace ImageCases
{

namespace
{

// Frees an image at the end of a test.
struct ImageScope
{
	// Holds null until a create call fills it through its address, and the destructor hands over
	// whatever is here. A scope must stay the single owner: a copy would hold the same handle and
	// free it again.
	HNImage hImage = nullptr;
	~ImageScope()
	{
		NObjectFree(hImage);
	}
};

// Uses EXPECT rather than ASSERT because a fatal assertion cannot be used in a function that
// returns a value. If the query fails, the test is marked as failed and the caller still gets a
// handle to compare.
HNType TypeOf(HNImage hImage)
{
	HNType hType = nullptr;
	EXPECT_EQ(NObjectGetType(hImage, &hType), 0);
	return hType;
}

TEST(Image, OwnPlanesWithTheDefaultStride)
{
	struct Case
	{
		NPixelFormat format;
		NUInt32 width;
		// Expected bytes per row, padding included.
		NSizeType stride;
		// The type is fetched through a function because type handles are obtained at run time,
		// not as constants.
		HNType (*pTypeOf)(void);
	};
	// The default stride is the packed row rounded up to a multiple of 4. Three RGB pixels take 9
	// bytes and give 12, nine 1-bit pixels take 2 and give 4, five gray bytes give 8, and five
	// 16-bit samples take 10 and give 12. The 16-bit gray case expects the general image type, not
	// a type of its own.
	const Case cases[] = {
		{npfRgb, 3, 12, NRgbImageTypeOf},
		{npfMonochrome, 9, 4, NMonochromeImageTypeOf},
		{npfGrayscale, 5, 8, NGrayscaleImageTypeOf},
		{npfGrayscale16U, 5, 12, NImageTypeOf},
	};
	for (const Case &c : cases)
	{
		ImageScope image;
		ASSERT_EQ(NImageCreate(c.format, c.width, 7, 0, 0, &image.hImage), 0);
		NSizeType stride = 0, size = 0;
		ASSERT_EQ(NImageGetStride(image.hImage, &stride), 0);
		EXPECT_EQ(stride, c.stride);
		ASSERT_EQ(NImageGetSize(image.hImage, &size), 0);
		// Padding counts in every row, the last one included: the RGB case gives 12 * 7 = 84
		// bytes.
		EXPECT_EQ(size, c.stride * 7);
		EXPECT_EQ(TypeOf(image.hImage), c.pTypeOf());
		void *pPixels = nullptr;
		ASSERT_EQ(NImageGetPixels(image.hImage, &pPixels), 0);
		// Every byte of the plane is the image's to write.
		memset(pPixels, 0x5A, size);
	}
}

TEST(Image, SeparatedPlanes)
{
	ImageScope image;
	ASSERT_EQ(NImageCreate(0x10303003, 4, 2, 0, 0, &image.hImage), 0);
	NInt count = 0;
	ASSERT_EQ(NImageGetPlaneCount(image.hImage, &count), 0);
	EXPECT_EQ(count, 3);
	void *planes[3] = {};
	// A null array of length 0 asks for the number of planes without storing pointers.
	EXPECT_EQ(NImageGetPlanes(image.hImage, nullptr, 0), 3);
	EXPECT_EQ(NImageGetPlanes(image.hImage, planes, 3), 3);
	EXPECT_NE(planes[2], nullptr);
	// Room for two pointers when there are three planes is an error, not a shortened result.
	EXPECT_EQ(NImageGetPlanes(image.hImage, planes, 2), -10);
	void *pPixels = nullptr;
	// This getter can hand out one pointer, so an image with several planes has to be read through
	// NImageGetPlanes.
	EXPECT_EQ(NImageGetPixels(image.hImage, &pPixels), -7);
	EXPECT_LAST_ERROR(-7, "hImage contains more than one plane", nullptr);
}

TEST(Image, CreateChecks)
{
	// A non-null marker that is never dereferenced. The null check after the first failure shows
	// that a refused create clears the output handle.
	HNImage hImage = reinterpret_cast<HNImage>(1);
	EXPECT_EQ(NImageCreate(0x2001, 1, 1, 0, 0, &hImage), -10);
	EXPECT_LAST_ERROR(-10, "pixelFormat is invalid", "pixelFormat");
	EXPECT_EQ(hImage, nullptr);
	EXPECT_EQ(NImageCreate(npfRgb, 0, 1, 0, 0, &hImage), -12);
	EXPECT_LAST_ERROR(-12, "width is zero", "width");
	EXPECT_EQ(NImageCreate(npfRgb, 1, 0, 0, 0, &hImage), -12);
	EXPECT_LAST_ERROR(-12, "height is zero", "height");
	// Four RGB pixels need 12 bytes, so a stride of 11 is one byte short.
	EXPECT_EQ(NImageCreate(npfRgb, 4, 1, 11, 0, &hImage), -10);
	EXPECT_LAST_ERROR(-10, "stride is less than expected for pixelFormat and width", nullptr);
	// 65536 x 65536 bytes do not fit in 32 bits: refused before allocating.
	EXPECT_EQ(NImageCreate(npfGrayscale, 65536, 65536, 65536, 0, &hImage), -8);
	EXPECT_LAST_ERROR(-8, nullptr, nullptr);
	EXPECT_EQ(NImageCreate(npfRgb, 1, 1, 0, 0, nullptr), -11);
	EXPECT_LAST_ERROR(-11, "phImage is NULL", "phImage");
	// A palette on a format that is not indexed.
	const NByte entry[3] = {};
	// The palette itself is well formed, one entry of 3 bytes, so the refusal comes from the
	// format. It is reported against the length because a format without indices leaves no room
	// for entries.
	EXPECT_EQ(NImageCreateEx(npfRgb, nullptr, 0, nullptr, 0, entry, 3, 1, 1, 1, 0, 0, &hImage), -12);
	EXPECT_LAST_ERROR(-12, "paletteLength is out of range", "paletteLength");
}

TEST(Image, Wrappers)
{
	// Two rows of 12 bytes: 9 for three RGB pixels and 3 of padding. The vector is declared before
	// the image, so it is destroyed after the wrapper that points into it.
	std::vector<NByte> pixels(12 * 2);
	ImageScope image;
	ASSERT_EQ(NImageCreateWrapper(npfRgb, 3, 2, 12, pixels.data(), pixels.size(), NFalse, 0, &image.hImage), 0);
	void *pPixels = nullptr;
	ASSERT_EQ(NImageGetPixels(image.hImage, &pPixels), 0);
	EXPECT_EQ(pPixels, pixels.data());

	HNImage hImage = nullptr;
	// The size has to match exactly. 25 bytes for 12 * 2 = 24 is refused although the buffer would
	// be large enough by that figure.
	EXPECT_EQ(NImageCreateWrapper(npfRgb, 3, 2, 12, pixels.data(), pixels.size() + 1, NFalse, 0, &hImage), -10);
	EXPECT_LAST_ERROR(-10, "One of arPlaneSizes elements is not equal to stride * height", nullptr);
	// Zero does not select a default stride here as it does in NImageCreate, since the layout of
	// existing memory has to be given.
	EXPECT_EQ(NImageCreateWrapper(npfRgb, 3, 2, 0, pixels.data(), pixels.size(), NFalse, 0, &hImage), -12);
	EXPECT_LAST_ERROR(-12, "stride is zero", "stride");
	EXPECT_EQ(NImageCreateWrapper(npfRgbIndexed8, 3, 2, 12, pixels.data(), pixels.size(), NFalse, 0, &hImage), -10);
	EXPECT_LAST_ERROR(-10, "pixelFormat is indexed", "pixelFormat");
	EXPECT_EQ(NImageCreateWrapper(0x10303003, 3, 2, 12, pixels.data(), pixels.size(), NFalse, 0, &hImage), -10);
	EXPECT_LAST_ERROR(-10, "pixelFormat specifies more than one plane", "pixelFormat");
	EXPECT_EQ(NImageCreateWrapper(npfRgb, 3, 2, 12, nullptr, 0, NFalse, 0, &hImage), -11);
	EXPECT_LAST_ERROR(-11, "pPixels is NULL", "pPixels");

	// With ownsPixels the image frees a core block.
	void *pBlock = nullptr;
	// The block is not freed here because ownership passes to the image; freeing it as well would
	// release it twice.
	ASSERT_EQ(NAlloc(8, &pBlock), 0);
	ImageScope owning;
	ASSERT_EQ(NImageCreateWrapper(npfGrayscale, 8, 1, 8, pBlock, 8, NTrue, 0, &owning.hImage), 0);
}

TEST(Image, BoundsInCanonicalOrder)
{
	// Given in blue, green, red order to match nifReverseChannels below. The getter returns the
	// canonical order, so {3, 2, 1} reads back as {1, 2, 3}.
	const NByte bgrMin[3] = {3, 2, 1};
	ImageScope image;
	ASSERT_EQ(NImageCreateEx(npfRgb, bgrMin, 3, nullptr, 0, nullptr, 0, 0, 2, 2, 0, nifReverseChannels,
		&image.hImage), 0);
	NByte value[3] = {};
	// A null buffer of size 0 asks for the number of bytes needed, one for each channel.
	EXPECT_EQ(NImageGetMinValue(image.hImage, nullptr, 0), 3);
	ASSERT_EQ(NImageGetMinValue(image.hImage, value, 3), 3);
	EXPECT_EQ(std::vector<NByte>(value, value + 3), (std::vector<NByte>{1, 2, 3}));
	// No maximum was passed at creation, so the default of 255 in each channel is expected.
	ASSERT_EQ(NImageGetMaxValue(image.hImage, value, 3), 3);
	EXPECT_EQ(std::vector<NByte>(value, value + 3), (std::vector<NByte>{255, 255, 255}));
	EXPECT_EQ(NImageGetMaxValue(image.hImage, value, 2), -10);
	EXPECT_LAST_ERROR(-10, "valueSize is invalid", "valueSize");
}

TEST(Image, Palettes)
{
	ImageScope image;
	ASSERT_EQ(NImageCreate(npfRgbIndexed4, 5, 1, 0, 0, &image.hImage), 0);
	NInt length = 0;
	ASSERT_EQ(NImageGetPaletteLength(image.hImage, &length), 0);
	EXPECT_EQ(length, 16); // the default colour palette
	// Two entries of 3 bytes, fewer than the 16 that 4-bit indices can address, which is accepted.
	const NByte two[6] = {1, 2, 3, 4, 5, 6};
	ASSERT_EQ(NImageSetPalette(image.hImage, two, 6, 2), 0);
	const void *pPalette = nullptr;
	ASSERT_EQ(NImageGetPalette(image.hImage, &pPalette), 0);
	EXPECT_EQ(memcmp(pPalette, two, 6), 0);
	// Two entries need 6 bytes, so 5 is a mismatch.
	EXPECT_EQ(NImageSetPalette(image.hImage, two, 5, 2), -10);
	EXPECT_LAST_ERROR(-10, "paletteSize do not match paletteLength and hImage pixel format", nullptr);
	// 17 is one more than 4-bit indices can reach. The 6 bytes do not match 17 entries either, so
	// the reported error shows that the range is checked ahead of the size.
	EXPECT_EQ(NImageSetPalette(image.hImage, two, 6, 17), -12);
	EXPECT_LAST_ERROR(-12, "paletteLength is out of range", "paletteLength");
	// An empty palette is allowed.
	EXPECT_EQ(NImageSetPalette(image.hImage, nullptr, 0, 0), 0);
	ASSERT_EQ(NImageGetPaletteLength(image.hImage, &length), 0);
	EXPECT_EQ(length, 0);
}

TEST(Image, Resolution)
{
	ImageScope image;
	// The two values differ so that a swap of horizontal and vertical would show.
	ASSERT_EQ(NImageCreateWithResolution(npfGrayscale, 2, 2, 0, 300.0f, 150.0f, &image.hImage), 0);
	NFloat value = 0;
	ASSERT_EQ(NImageGetVertResolution(image.hImage, &value), 0);
	EXPECT_EQ(value, 150.0f);
	EXPECT_EQ(NImageSetHorzResolution(image.hImage, -1.0f), -12);
	EXPECT_LAST_ERROR(-12, "value is less than zero", "value");
	EXPECT_EQ(NImageSetHorzResolution(image.hImage, 0.0f), 0);
	// Both arguments are null, and the error names the handle: it is checked before the out
	// pointer. The next call shows the same order for a handle of the wrong type.
	EXPECT_EQ(NImageGetWidth(nullptr, nullptr), -11);
	EXPECT_LAST_ERROR(-11, "hImage is NULL", "hImage");
	EXPECT_EQ(NImageGetWidth(NMediaModuleOf(), nullptr), -10);
	EXPECT_LAST_ERROR(-10, "hImage type is not the one that is expected", "hImage");
}

TEST(Image, GettersNameTheirOwnOutPointer)
{
	ImageScope image;
	// An indexed format, so that the palette getters run on an image that has a palette.
	ASSERT_EQ(NImageCreate(npfRgbIndexed8, 2, 2, 0, 0, &image.hImage), 0);
	const HNImage h = image.hImage;
	struct Getter
	{
		const char *name;
		// The getters take out pointers of different types, so each is wrapped in a lambda with
		// one common signature.
		std::function<NResult()> call;
		// Expected parameter name: pValue for plain values and ppValue where the getter returns a
		// pointer.
		const char *outName;
	};
	const Getter getters[] = {
		{"PixelFormat", [h] { return NImageGetPixelFormat(h, nullptr); }, "pValue"},
		{"Width", [h] { return NImageGetWidth(h, nullptr); }, "pValue"},
		{"Stride", [h] { return NImageGetStride(h, nullptr); }, "pValue"},
		{"Size", [h] { return NImageGetSize(h, nullptr); }, "pValue"},
		{"PaletteLength", [h] { return NImageGetPaletteLength(h, nullptr); }, "pValue"},
		{"HorzResolution", [h] { return NImageGetHorzResolution(h, nullptr); }, "pValue"},
		{"ResolutionIsAspectRatio", [h] { return NImageGetResolutionIsAspectRatio(h, nullptr); }, "pValue"},
		{"Palette", [h] { return NImageGetPalette(h, nullptr); }, "ppValue"},
		{"Pixels", [h] { return NImageGetPixels(h, nullptr); }, "ppValue"},
	};
	for (const Getter &getter : getters)
	{
		// Adds the getter's name to a failure message, since all rows share the same assertions.
		SCOPED_TRACE(getter.name);
		EXPECT_EQ(getter.call(), -11);
		EXPECT_LAST_ERROR(-11, (std::string(getter.outName) + " is NULL").c_str(), getter.outName);
	}
}

}

} // namespace ImageCases
