/*
 * Checks how engine images are seen by OpenCV, and that feature extraction gives the same template
 * whether its input comes through a media object or as plain matrices. The views share the image's
 * memory, so the second test draws its picture and mask through them before it extracts. Layouts
 * that a header cannot describe must be refused with an exception.
 */
#include "media/ImageMedia.h"
#include <FtrExtractorNMSF.hpp>
#include <KitClassTest.h>
#include <KitOwned.h>
#include <LVQuantizer.hpp>
#include <NObject.h>
#include <NPixelFormat.h>
#include <opencv2/imgproc.hpp>
#include <cstring>

namespace EngineMediaCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;

namespace
{

// The assertion leaves only this helper, not the test that called it. A stride of 0 asks for the
// default row length.
void Create(KitTest::OwnedHandle &image, NPixelFormat pixelFormat, NUInt32 width, NUInt32 height, NSizeType stride = 0)
{
	ASSERT_GE(NImageCreate(pixelFormat, width, height, stride, 0, image.out()), 0);
}

TEST(EngineMediaTest, HeadersDescribeThePixelsOrAreRefused)
{
	NPixelFormat float32 = 0;
	ASSERT_GE(NPixelFormatMake(nptGrayscale, necNone, 1, ncfFloatingPoint, 32, 0, false, &float32), 0);
	const struct
	{
		const char *name;
		NPixelFormat pixelFormat;
		NUInt32 width;
		NSizeType stride; // 0: the default, the row size aligned to 4
		// The expected step is the padded row in bytes: five RGB pixels take 15 and become 16,
		// five 16-bit pixels take 10 and become 12, and five floats fill 20 exactly.
		int depth, channels, step;
	} accepted[] = {
		{"grey of width 5", npfGrayscale, 5, 0, 8, 1, 8},
		{"colour of width 5", npfRgb, 5, 0, 8, 3, 16},
		{"16-bit grey", npfGrayscale16U, 5, 0, 16, 1, 12},
		{"float grey", float32, 5, 0, 32, 1, 20},
		{"palette indices", npfRgbIndexed8, 5, 0, 8, 1, 8},
	};
	for (const auto &c : accepted)
	{
		SCOPED_TRACE(c.name);
		KitTest::OwnedHandle image;
		Create(image, c.pixelFormat, c.width, 3, c.stride);
		IplImage header;
		NImageToCvImage(image.get(), &header);
		void *pPixels = nullptr;
		NImageGetPixels(image.get(), &pPixels);
		EXPECT_EQ(header.depth, c.depth);
		EXPECT_EQ(header.nChannels, c.channels);
		EXPECT_EQ(header.widthStep, c.step);
		EXPECT_EQ(header.width, 5);
		EXPECT_EQ(header.height, 3);
		// The header points at the image's own pixels; nothing is copied.
		EXPECT_EQ(header.imageData, pPixels);
	}

	KitTest::OwnedHandle odd;
	// 15 bytes hold the row exactly but are not a multiple of 4. The 12 used for the grey image
	// below is a multiple of 4, but longer than the 8 that width 5 needs. Both are refused.
	Create(odd, npfRgb, 5, 3, 15);
	IplImage header;
	EXPECT_THROW_N(NImageToCvImage(odd.get(), &header), NArgumentException, N_E_ARGUMENT);
	KitTest::OwnedHandle wide;
	Create(wide, npfGrayscale, 5, 3, 12);
	EXPECT_THROW_N(NImageToCvImage(wide.get(), &header), NArgumentException, N_E_ARGUMENT);
	EXPECT_THROW_N(NImageToCvImage(nullptr, &header), NArgumentNullException, N_E_ARGUMENT_NULL);

	// A matrix has no 1-bit type: OpenCV would take the packed rows for bytes.
	KitTest::OwnedHandle bits;
	Create(bits, npfMonochrome, 40, 3);
	cv::Mat view;
	EXPECT_THROW_N(NImageToCvMat(bits.get(), &view), NArgumentException, N_E_ARGUMENT);
	// The refusal comes before the output is touched.
	EXPECT_TRUE(view.empty());
}

TEST(EngineMediaTest, ExtractionFromMediaMatchesExtractionFromPixels)
{
	cv::Mat pixels(240, 320, CV_8U, cv::Scalar(40));
	for (int i = 0; i < 12; i++)
		cv::circle(pixels, cv::Point(25 + 23 * i, 40 + (i * 37) % 160), 6 + i % 5, cv::Scalar(60 + 15 * i), -1);
	cv::rectangle(pixels, cv::Rect(60, 120, 90, 50), cv::Scalar(220), -1);
	KitTest::OwnedHandle image, mask;
	Create(image, npfGrayscale, 320, 240);
	Create(mask, npfGrayscale, 320, 240);
	cv::Mat imageView, maskView;
	ImageMediaWithMask media;
	media.image = image.get();
	media.mask = mask.get();
	media.GetImageAsCvImage(&imageView);
	media.GetMaskAsCvImage(&maskView);
	// copyTo reallocates a destination of another size or type. The view matches in both, so the
	// pixels land in the image itself.
	pixels.copyTo(imageView);
	maskView.setTo(cv::Scalar(0));
	maskView(cv::Rect(0, 0, 160, 240)).setTo(cv::Scalar(255));

	LVQuantizer quantizer;
	FtrExtractorNMSF extractor;
	extractor.SetQuantizer(&quantizer);
	FtrTemplateNMSF fromMedia, fromPixels;
	NInt32 extracted = 0, extractedToo = 0;
	extractor.Extract(&media, &fromMedia, &extracted);
	const cv::Mat left = cv::Mat(240, 320, CV_8U, cv::Scalar(0));
	// This mask uses 1 where the media's mask uses 255; equal templates show that only zero
	// against non-zero matters.
	left(cv::Rect(0, 0, 160, 240)).setTo(cv::Scalar(1));
	extractor.ExtractFromImage(pixels, &left, &fromPixels, &extractedToo);
	ASSERT_EQ(extracted, 1);
	ASSERT_EQ(extractedToo, 1);
	ASSERT_EQ(fromMedia.GetKeypointCount(), fromPixels.GetKeypointCount());
	// The counts were asserted equal first because one of them sets the length of this byte
	// comparison.
	EXPECT_EQ(std::memcmp(fromMedia.x, fromPixels.x, static_cast<size_t>(fromMedia.GetKeypointCount()) * 80), 0);

	// A media of the kind "SIM" has no mask, whatever else it is.
	ImageMedia plain;
	plain.image = image.get();
	cv::Mat none;
	EXPECT_THROW_N(plain.GetMaskAsCvImage(&none), NInvalidOperationException, N_E_INVALID_OPERATION);
	extractor.Extract(&plain, &fromMedia, &extracted);
	EXPECT_EQ(extracted, 1);
	// With no mask the right half contributes keypoints as well.
	EXPECT_GT(fromMedia.GetKeypointCount(), fromPixels.GetKeypointCount());
}

}

} // namespace EngineMediaCases
