/*
 * Checks how the C++ image classes wrap native handles: which class a handle gets, who owns it
 * afterwards, and what becomes of a handle that is refused. ImageScope frees a test's handle at
 * the end of its scope, so wrappers made over such a handle must not own it. The format collection
 * test starts and stops the statics itself and uses the collection's objects only between those
 * two calls.
 */
#include <KitClassTest.h>
#include <KitTest.h>
#include <NImageClasses.hpp>
#include <NMedia.h>

#include <memory>

namespace ImageClassesCases
{

using namespace Tessivar;
using Tessivar::Images::NImage;

namespace
{

struct ImageScope
{
	HNImage hImage = nullptr;
	~ImageScope()
	{
		NObjectFree(hImage);
	}
};

TEST(ImageClasses, FromHandleChoosesTheClassByType)
{
	struct Case
	{
		NPixelFormat format;
		const NClassInfo *pClass;
	};
	// The last two rows expect the plain class: 16-bit gray does not count as the grayscale class,
	// nor indexed colour as the RGB one.
	const Case cases[] = {
		{npfMonochrome, &Images::NMonochromeImage::ClassInfo},
		{npfGrayscale, &Images::NGrayscaleImage::ClassInfo},
		{npfRgb, &Images::NRgbImage::ClassInfo},
		{npfGrayscale16U, &NImage::ClassInfo},
		{npfRgbIndexed8, &NImage::ClassInfo},
	};
	for (const Case &c : cases)
	{
		// Declared before pImage, so the wrapper is destroyed first and the handle is freed after
		// it.
		ImageScope image;
		ASSERT_EQ(NImageCreate(c.format, 2, 2, 0, 0, &image.hImage), 0);
		std::unique_ptr<NImage> pImage(NImage::FromHandle(image.hImage, false));
		ASSERT_NE(pImage, nullptr);
		EXPECT_EQ(pImage->GetClassInfo(), c.pClass) << c.format;
		EXPECT_EQ(pImage->GetHandle(), image.hImage);
	}
	// A null handle gives a null wrapper even when ownership is asked for, while the NImage
	// constructor throws on it.
	EXPECT_EQ(NImage::FromHandle(nullptr, true), nullptr);
}

TEST(ImageClasses, PlainImageRefusesTypedHandlesWithoutFreeingThem)
{
	ImageScope gray;
	ASSERT_EQ(NImageCreate(npfGrayscale, 2, 2, 0, 0, &gray.hImage), 0);
	// Ownership is asked for, yet the throw must leave the handle with gray; a claim here would
	// lead to a second free at the end of the test.
	EXPECT_THROW_N(NImage(gray.hImage, true), NArgumentException, N_E_ARGUMENT);
	// Still alive: the refused handle was not claimed.
	NUInt32 width = 0;
	EXPECT_EQ(NImageGetWidth(gray.hImage, &width), 0);
	EXPECT_EQ(width, 2u);
	const NExceptionPtr pException = KitClassTest::Catch([&] { NImage image(gray.hImage, false); });
	ASSERT_NE(pException, nullptr);
	EXPECT_EQ(KitClassTest::Text(pException->GetMessage()), u"handle type is not NImage");

	EXPECT_THROW_N(Images::NRgbImage(gray.hImage, false), NArgumentException, N_E_ARGUMENT);
	EXPECT_THROW_N(NImage(nullptr, false), NArgumentNullException, N_E_ARGUMENT_NULL);
	EXPECT_THROW_N(NImage(NMediaModuleOf(), false), NArgumentException, N_E_ARGUMENT);
}

TEST(ImageClasses, CloneOwnsATypedCopy)
{
	HNImage hImage = nullptr;
	ASSERT_EQ(NImageCreate(npfRgb, 3, 2, 0, 0, &hImage), 0);
	// pImage takes the handle over, so the test has no free of its own.
	std::unique_ptr<NImage> pImage(NImage::FromHandle(hImage, true));
	std::unique_ptr<Tessivar::NObject> pClone(pImage->Clone());
	ASSERT_NE(pClone, nullptr);
	EXPECT_EQ(pClone->GetClassInfo(), &Images::NRgbImage::ClassInfo);
	EXPECT_NE(pClone->GetHandle(), hImage);
	NUInt32 width = 0;
	EXPECT_EQ(NImageGetWidth(pClone->GetHandle(), &width), 0);
	EXPECT_EQ(width, 3u);
}

TEST(ImageClasses, ImageFormatCollection)
{
	using Images::NImageFormat;
	NImageFormat::InitStatics();
	NImageFormat::ImageFormatCollection *pFormats = NImageFormat::GetImageFormats();
	ASSERT_NE(pFormats, nullptr);
	NInt count = 0;
	ASSERT_EQ(NImageFormatGetCount(&count), 0);
	ASSERT_EQ(pFormats->GetCount(), count);
	HNImageFormat hPng = nullptr;
	ASSERT_EQ(NImageFormatGetPng(&hPng), 0);
	// Keeps the wrapper addresses from before Refresh, which must leave the same objects in place
	// so that pointers already handed out stay good.
	std::vector<NImageFormat *> first;
	for (NInt i = 0; i < count; i++)
	{
		HNImageFormat hFormat = nullptr;
		ASSERT_EQ(NImageFormatGet(i, &hFormat), 0);
		EXPECT_EQ(pFormats->Get(i)->GetHandle(), hFormat);
		first.push_back(pFormats->Get(i));
	}
	EXPECT_EQ(NImageFormat::FromHandle(hPng)->GetHandle(), hPng);
	pFormats->Refresh();
	for (NInt i = 0; i < count; i++) EXPECT_EQ(pFormats->Get(i), first[static_cast<size_t>(i)]);
	EXPECT_EQ(NImageFormat::FromHandle(nullptr), nullptr);
	ImageScope image;
	ASSERT_EQ(NImageCreate(npfGrayscale, 1, 1, 0, 0, &image.hImage), 0);
	EXPECT_THROW_N(NImageFormat::FromHandle(image.hImage), NArgumentException, N_E_ARGUMENT);
	NImageFormat::UninitStatics();
	EXPECT_EQ(NImageFormat::GetImageFormats(), nullptr);
}

}

} // namespace ImageClassesCases
