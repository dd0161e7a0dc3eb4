/*
 * Runs the texture extractor on a scaled-down sample picture and checks its window sizes, its
 * choice of square under a mask, its measured values and its refusal of bad arguments.
 * SampleColour loads the picture and MakeImage copies the pixels into an engine image, which then
 * goes to Extract inside a media object or straight to Build and BuildFromImage. The extraction
 * case compares these routes byte for byte, so they must pick the same square and the same grey
 * pixels.
 */
#include "media/ImageMedia.h"
#include <FtrExtractorTexture.hpp>
#include <FtrTemplateNMSF.hpp>
#include <KitClassTest.h>
#include <KitOwned.h>
#include <NImage.h>
#include <NObject.h>
#include <NPixelFormat.h>
#include <opencv2/core/core_c.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <cstring>

namespace TextureExtractorCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;

namespace
{

// The matrix shares the engine image's pixels instead of copying them, so it can be written
// through but must not be used after hImage is released. The local header may go, since the matrix
// keeps its own copy of the fields.
cv::Mat Header(HNImage hImage)
{
	IplImage header;
	NImageToCvImage(hImage, &header);
	return cv::cvarrToMat(&header);
}

// An engine image holding the pixels of an 8-bit matrix of 1 or 3 channels.
void MakeImage(KitTest::OwnedHandle &image, const cv::Mat &pixels)
{
	const NPixelFormat format = pixels.channels() == 3 ? npfRgb : npfGrayscale;
	ASSERT_GE(NImageCreate(format, static_cast<NUInt32>(pixels.cols), static_cast<NUInt32>(pixels.rows), 0, 0, image.out()),
		0);
	cv::Mat destination = Header(image.get());
	// copyTo writes in place only while size and type already match. Otherwise OpenCV would give
	// destination new memory and the engine image would stay unfilled.
	pixels.copyTo(destination);
}

cv::Mat SampleColour()
{
	cv::Mat image = cv::imread("/usr/share/doc/opencv-doc/examples/data/graf1.png", cv::IMREAD_COLOR);
	EXPECT_FALSE(image.empty());
	cv::Mat small;
	cv::resize(image, small, cv::Size(200, 160), 0, 0, cv::INTER_AREA);
	return small;
}

}

TEST(FtrExtractorTexture, WindowsAndSizes)
{
	// The values equal 4 * 2^(i/4) rounded down, so they double every four scales: i = 5 gives
	// 9.51, hence 9.
	const NInt32 windows[16] = {4, 4, 5, 6, 8, 9, 11, 13, 16, 19, 22, 26, 32, 38, 45, 53};
	for (NInt32 i = 0; i < 16; i++) EXPECT_EQ(FtrExtractorTexture::WindowSize(i), windows[i]) << i;
	FtrExtractorTexture extractor;
	EXPECT_EQ(extractor.bank.GetSide(), 256);
	NUInt32 size = 0;
	extractor.GetTemplateSize(&size);
	// 96 floats take 384 bytes, which leaves 12 for the rest of the template.
	EXPECT_EQ(size, 396u);
	EXPECT_THROW_N(extractor.GetTemplateSize(nullptr), NArgumentNullException, N_E_ARGUMENT_NULL);
	NUInt32 typeId = 0;
	extractor.GetTypeId(&typeId);
	EXPECT_EQ(typeId, static_cast<NUInt32>('S' | 'E' << 8 | 'T' << 16));
}

TEST(FtrExtractorTexture, MaskSquare)
{
	cv::Mat mask = cv::Mat::zeros(60, 80, CV_8UC1);
	cv::Rect bounds, square;
	// A mask with no set pixel counts as the whole image. The square takes the shorter side, 60,
	// and is centred along the longer one: (80 - 60) / 2 = 10.
	TextureMaskSquare(mask, &bounds, &square);
	EXPECT_EQ(bounds, cv::Rect(0, 0, 80, 60));
	EXPECT_EQ(square, cv::Rect(10, 0, 60, 60));
	mask.at<NByte>(20, 10) = 1;
	mask.at<NByte>(40, 50) = 255;
	mask.at<NByte>(30, 30) = 7;
	TextureMaskSquare(mask, &bounds, &square);
	// Any nonzero pixel counts, whether 1, 7 or 255. Width and height are the differences between
	// the outermost coordinates, without adding one: columns 10 to 50 give 40 and rows 20 to 40
	// give 20.
	EXPECT_EQ(bounds, cv::Rect(10, 20, 40, 20));
	EXPECT_EQ(square, cv::Rect(20, 20, 20, 20));
	mask.setTo(0);
	mask(cv::Rect(5, 3, 4, 30)).setTo(255);
	TextureMaskSquare(mask, &bounds, &square);
	EXPECT_EQ(bounds, cv::Rect(5, 3, 3, 29));
	// Columns 5 to 8 give a side of 3 and rows 3 to 32 a height of 29, so the square starts at row
	// 3 + (29 - 3) / 2 = 16.
	EXPECT_EQ(square, cv::Rect(5, 16, 3, 3));
}

TEST(FtrExtractorTexture, ExtractFromImageAndMask)
{
	const cv::Mat colour = SampleColour();
	KitTest::OwnedHandle image, greyImage;
	MakeImage(image, colour);
	ASSERT_GE(NImageCreateFromImage(npfGrayscale, 0, image.get(), 0, greyImage.out()), 0);

	FtrExtractorTexture extractor;
	ImageMedia media;
	media.image = image.get();
	FtrTemplateTexture texture;
	NInt32 extracted = -1;
	extractor.Extract(&media, &texture, &extracted);
	EXPECT_EQ(extracted, 1);
	EXPECT_EQ(texture.header->size, 396u);
	bool someTexture = false;
	for (NUInt32 i = 0; i < 96; i++)
	{
		EXPECT_GE(texture.values[i], 0.0f);
		EXPECT_LE(texture.values[i], 10000.0f);
		// A blank result would also pass the range checks, so at least one value has to be above
		// zero.
		someTexture |= texture.values[i] > 0;
	}
	EXPECT_TRUE(someTexture);

	// The same as the whole grey image, resampled.
	FtrTemplateTexture whole;
	extractor.BuildFromImage(&whole, greyImage.get());
	EXPECT_EQ(std::memcmp(whole.values, texture.values, 96 * sizeof(float)), 0);

	// With a mask: the centred square of the mask's bounds.
	cv::Mat maskPixels = cv::Mat::zeros(colour.rows, colour.cols, CV_8UC1);
	// The odd sizes 121 and 61 give bounds of 120 by 60. The centred square then starts at x = 30
	// + (120 - 60) / 2 = 60 and y = 40, which are the arguments passed to Build below.
	maskPixels(cv::Rect(30, 40, 121, 61)).setTo(255);
	KitTest::OwnedHandle mask;
	MakeImage(mask, maskPixels);
	ImageMediaWithMask masked;
	masked.image = image.get();
	masked.mask = mask.get();
	extractor.Extract(&masked, &texture, &extracted);
	EXPECT_EQ(extracted, 1);
	FtrTemplateTexture square;
	extractor.Build(&square, greyImage.get(), 60, 40, 60, 60);
	EXPECT_EQ(std::memcmp(square.values, texture.values, 96 * sizeof(float)), 0);

	// Two calls on the same image agree: the bank keeps no state between them.
	extractor.Build(&whole, greyImage.get(), 60, 40, 60, 60);
	EXPECT_EQ(std::memcmp(square.values, whole.values, 96 * sizeof(float)), 0);
}

TEST(FtrExtractorTexture, RefusesBadMedia)
{
	const cv::Mat colour = SampleColour();
	KitTest::OwnedHandle image, colourMask;
	MakeImage(image, colour);
	// The mask has the same size as the image, so its pixel format is the only thing wrong with
	// it.
	MakeImage(colourMask, cv::Mat(colour.rows, colour.cols, CV_8UC3, cv::Scalar::all(255)));
	FtrExtractorTexture extractor;
	FtrTemplateTexture texture;
	NInt32 extracted = -1;

	ImageMediaWithMask masked;
	masked.image = image.get();
	masked.mask = colourMask.get();
	NExceptionPtr p = KitClassTest::Catch([&] { extractor.Extract(&masked, &texture, &extracted); });
	ASSERT_TRUE(KitClassTest::IsException(p.get(), NArgumentException::ClassInfo, N_E_ARGUMENT));
	EXPECT_EQ(KitClassTest::Text(p->GetMessage()), u"pMedia: mask image shoud have npfGrayscale pixel format");
	// The count started at -1, so 0 shows that a refused call still writes it.
	EXPECT_EQ(extracted, 0);

	FtrTemplateNMSF notMedia;
	p = KitClassTest::Catch([&] { extractor.Extract(&notMedia, &texture, &extracted); });
	ASSERT_TRUE(KitClassTest::IsException(p.get(), NArgumentException::ClassInfo, N_E_ARGUMENT));
	EXPECT_EQ(KitClassTest::Text(p->GetMessage()), u"pMedia: invalid media type");

	ImageMedia media;
	media.image = image.get();
	// One argument is null at a time, and the exception has to name that parameter.
	const struct
	{
		LVObject *pMedia;
		IFtrTemplate *pTemplate;
		NInt32 *pExtracted;
		const char16_t *param;
	} nulls[] = {
		{nullptr, &texture, &extracted, u"pMedia"},
		{&media, nullptr, &extracted, u"pTemplate"},
		{&media, &texture, nullptr, u"pExtracted"},
	};
	for (const auto &c : nulls)
	{
		p = KitClassTest::Catch([&] { extractor.Extract(c.pMedia, c.pTemplate, c.pExtracted); });
		// This check must stop the test on a mismatch, because the cast below relies on the
		// exception being of this class.
		ASSERT_TRUE(KitClassTest::IsException(p.get(), NArgumentNullException::ClassInfo, N_E_ARGUMENT_NULL));
		EXPECT_EQ(KitClassTest::Text(static_cast<NArgumentNullException *>(p.get())->GetParamName()), c.param);
	}
	EXPECT_THROW_N(extractor.BuildFromImage(nullptr, image.get()), NArgumentNullException, N_E_ARGUMENT_NULL);
	EXPECT_THROW_N(extractor.Build(nullptr, image.get(), 0, 0, 10, 10), NArgumentNullException, N_E_ARGUMENT_NULL);
	// Only grey images are measured.
	EXPECT_THROW_N(extractor.BuildFromImage(&texture, image.get()), NArgumentException, N_E_ARGUMENT);
}

} // namespace TextureExtractorCases
