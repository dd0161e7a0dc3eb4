/*
 * Tests the image wrappers on real kit objects: which class a handle is given, which handles are
 * refused, and how pixels reach a wxImage. The fixture sets up the statics and the image classes,
 * and the format wrappers compared below exist only between its SetUp and TearDown. Tests make a
 * handle in an OwnedHandle and then either release it to a wrapper or keep it, where the wrapper
 * is expected to refuse it.
 */
#include "WxTestSupport.h"
#include <KitOwned.h>
#include <NTypeDefinition.h>
#include <NMedia.h>
#include <wxNDisplayImage.h>
#include <wxNImages.h>
#include <wxNStatics.h>
#include <algorithm>
#include <memory>
#include <vector>

namespace ImagesCases
{

using namespace Tessivar;
using namespace Tessivar::Images;

namespace
{

// An image type of its own, derived from NImage; room for the image's
// fields, which the base type's disposal reads.
struct OtherImageInstance
{
	::NObject base;
	unsigned char fields[1024];
};
::NType otherImageTypeRecord;

HNType OtherImageTypeOf() noexcept
{
	// Naming NImageTypeOf as the base makes the type pass as a kind of NImage without being NImage
	// itself, which is the case FromHandle must tell apart.
	return NTypeDefine<OtherImageInstance, OtherImageInstance>(otherImageTypeRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NImageTypeOf, .szName = u"WxTestOtherImage"});
}

class ImagesTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		wxNStaticsInit();
		wxNImagesInit();
	}
	void TearDown() override
	{
		wxNImagesExit();
		wxNStaticsExit();
	}

	static KitTest::OwnedHandle NewImage(NPixelFormat format)
	{
		KitTest::OwnedHandle image;
		// Uses EXPECT, as ASSERT needs a function that returns void. The image is 4 wide and 3
		// high, the sizes the tests count on.
		EXPECT_EQ(NImageCreate(format, 4, 3, 0, 0, image.out()), N_OK);
		return image;
	}
};

TEST_F(ImagesTest, FromHandlePicksTheClassOfThePixelType)
{
	const std::pair<NPixelFormat, wxClassInfo *> cases[] = {{npfGrayscale, wxCLASSINFO(wxNGrayscaleImage)},
		{npfMonochrome, wxCLASSINFO(wxNMonochromeImage)}, {npfRgb, wxCLASSINFO(wxNRgbImage)}};
	for (const auto &[format, pClass] : cases)
	{
		KitTest::OwnedHandle image = NewImage(format);
		// The handle is released to the wrapper, so that it has one owner and is freed once.
		std::unique_ptr<wxNImage> pImage(wxNImage::FromHandle(image.release()));
		EXPECT_EQ(pImage->GetClassInfo(), pClass);
		EXPECT_EQ(pImage->GetWidth(), 4u);
		EXPECT_EQ(pImage->GetHeight(), 3u);
	}
	EXPECT_EQ(wxNImage::FromHandle(nullptr), nullptr);
}

TEST_F(ImagesTest, DisplayImageHoldsTheKitPixelsAsRgb)
{
	KitTest::OwnedHandle image = NewImage(npfGrayscale);
	unsigned char *pPixels = nullptr;
	NSizeType stride = 0;
	ASSERT_EQ(NImageGetPixels(image.get(), reinterpret_cast<void **>(&pPixels)), N_OK);
	ASSERT_EQ(NImageGetStride(image.get(), &stride), N_OK);
	// Rows are found by the stride, since they may be longer than their four pixels. The values
	// are 1 to 4, 11 to 14 and 21 to 24: all differ and none is 0, so a swapped row or a misread
	// stride shows up.
	for (int y = 0; y < 3; ++y)
		for (int x = 0; x < 4; ++x) pPixels[y * stride + x] = static_cast<unsigned char>(10 * y + x + 1);
	std::unique_ptr<wxNImage> pImage(wxNImage::FromHandle(image.release()));
	const wxImage shown = Gui::ToDisplayImage(*pImage);
	ASSERT_EQ(shown.GetSize(), wxSize(4, 3));
	for (int y = 0; y < 3; ++y)
		for (int x = 0; x < 4; ++x)
		{
			// A grey value must appear in all three channels; at x 3 and y 2 that is 24.
			const int v = 10 * y + x + 1;
			EXPECT_EQ(std::vector<int>({shown.GetRed(x, y), shown.GetGreen(x, y), shown.GetBlue(x, y)}),
				std::vector<int>({v, v, v}))
				<< x << "," << y;
		}
}

TEST_F(ImagesTest, AnotherImageTypeIsRefusedAndStaysTheCallers)
{
	KitTest::OwnedHandle image;
	ASSERT_EQ(NObjectCreate(OtherImageTypeOf(), image.out()), N_OK);
	int disposals = 0;
	ASSERT_EQ(NObjectAddDisposeCallback(image, [](HNObject, void *p) noexcept { ++*static_cast<int *>(p); },
				  &disposals),
		1);
	// The handle is passed without release, so the test stays its owner; the count of 0 then shows
	// that the refusal did not free it.
	EXPECT_THROW_WX(wxNImage::FromHandle(image), wxNArgumentException, "handle type is not NImage");
	EXPECT_EQ(disposals, 0);
}

TEST_F(ImagesTest, FormatCollectionHoldsTheStaticWrappersInRegistryOrder)
{
	ImageFormatCollection *pFormats = wxNImageFormat::GetFormats();
	ASSERT_TRUE(pFormats);
	NInt count = 0;
	ASSERT_EQ(NImageFormatGetCount(&count), N_OK);
	ASSERT_EQ(pFormats->GetCount(), count);
	// Read after wxNImagesInit, which the fixture has already called. Finding a collection entry
	// among these pointers shows that no second wrapper was made for the format.
	const wxNImageFormat *statics[] = {wxNImageFormat::Tiff, wxNImageFormat::Jpeg, wxNImageFormat::Png,
		wxNImageFormat::Wsq, wxNImageFormat::Jpeg2K, wxNImageFormat::Bmp, wxNImageFormat::IHead};
	for (NInt i = 0; i < count; ++i)
	{
		HNImageFormat hFormat = nullptr;
		ASSERT_EQ(NImageFormatGet(i, &hFormat), N_OK);
		wxNImageFormat *pFormat = pFormats->Get(i);
		// Compares position by position, so the same formats in another order would fail.
		EXPECT_EQ(pFormat->GetHandle(), hFormat);
		EXPECT_NE(std::find(std::begin(statics), std::end(statics), pFormat), std::end(statics)) << i;
	}
	KitTest::OwnedHandle other;
	// A newly made format is valid but has no static wrapper, so the lookup must refuse it.
	ASSERT_EQ(NImageFormatCreate(other.out()), N_OK);
	EXPECT_THROW_WX(wxNImageFormat::FromStaticHandle(other), wxNArgumentException, "Unknown NImageFormat handle");
}

TEST_F(ImagesTest, InformationOfAnUnknownTypeIsRefused)
{
	KitTest::OwnedHandle image = NewImage(npfGrayscale);
	// An image handle is a valid object of the wrong type and is refused, while null just gives
	// null.
	EXPECT_THROW_WX(wxNImageInfo::FromHandle(image), wxNArgumentException,
		"The NImageInfo handle native type is unknown");
	EXPECT_EQ(wxNImageInfo::FromHandle(nullptr), nullptr);
}

}

} // namespace ImagesCases
