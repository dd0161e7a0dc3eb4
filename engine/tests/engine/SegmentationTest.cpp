/*
 * Drives the engine's segmentation calls on a photograph shrunk to 320 by 240. The fixture gives
 * each test a new engine and a clean background; a test sets the image size first, teaches the
 * background frame by frame, and then segments. Masks and colour images come back as handles to
 * work images the engine keeps, so they are compared by handle and read in place. Refusals are
 * checked by result code and in places by the text of the last error.
 */
#include <KitClassTest.h>
#include <KitTest.h>

#include <random>

#include "../EngineTestSupport.h"
#include "RecognitionTestSupport.h"
#include "api/LVApiFrame.h"

namespace SegmentationCases
{

using namespace RecognitionTest;
using Tessivar::Lumivane::Internal::LVCatchAll;

namespace
{

constexpr int Width = 320, Height = 240;

// Wraps the image's own pixels without copying them, so the matrix is valid only while the image
// keeps its buffer. The stride is passed on because rows may be padded. A format other than
// npfGrayscale is taken to have three 8-bit channels.
cv::Mat MatOf(HNImage hImage)
{
	NUInt32 width = 0, height = 0;
	NSizeType stride = 0;
	void *pPixels = nullptr;
	NPixelFormat pixelFormat = 0;
	EXPECT_EQ(NImageGetWidth(hImage, &width), N_OK);
	EXPECT_EQ(NImageGetHeight(hImage, &height), N_OK);
	EXPECT_EQ(NImageGetStride(hImage, &stride), N_OK);
	EXPECT_EQ(NImageGetPixels(hImage, &pPixels), N_OK);
	EXPECT_EQ(NImageGetPixelFormat(hImage, &pixelFormat), N_OK);
	return cv::Mat(static_cast<int>(height), static_cast<int>(width), pixelFormat == npfGrayscale ? CV_8UC1 : CV_8UC3,
		pPixels, stride);
}

class SegmentationTest : public ::testing::Test
{
protected:
	SegmentationTest()
	{
		cv::resize(Sample("fruits.jpg", true), background, cv::Size(Width, Height), 0, 0, cv::INTER_AREA);
	}

	// The background with a little camera noise.
	cv::Mat NoisyBackground()
	{
		// Signed 16-bit values let the noise go below zero before the sum. The conversion back to
		// 8 bits clamps, so a pixel of 1 with noise -3 ends at 0 and does not wrap round to 254.
		cv::Mat noise(background.size(), CV_16SC3), frame;
		cv::randn(noise, 0, 2);
		background.convertTo(frame, CV_16SC3);
		frame += noise;
		frame.convertTo(frame, CV_8UC3);
		return frame;
	}

	// Feeds one frame to the engine and returns its answer: 1 while more frames are wanted, 0 once
	// the background is learned. The -1 set beforehand would show that the flag was not written.
	NInt32 LearnBackground(const cv::Mat &frame, HNImage *phBackground = nullptr)
	{
		const ImagePtr image = ToImage(frame);
		HNImage hBackground = nullptr;
		NInt32 needMore = -1;
		engine->LearnBackground(image.get(), &hBackground, &needMore);
		if (phBackground) *phBackground = hBackground;
		return needMore;
	}

	cv::Mat background;
	EnginePtr engine = NewEngine();
};

TEST_F(SegmentationTest, AnObjectEnteringTheLearnedBackgroundIsSeparated)
{
	engine->SetSegmentationImageSize(Width, Height);
	HNImage hBackground = nullptr;
	EXPECT_EQ(LearnBackground(NoisyBackground(), &hBackground), 1);
	EXPECT_EQ(hBackground, engine->colorImages[2]);
	NInt32 needMore = 1;
	// Stops at the first 0. The limit of 200 frames ends the loop for a model that does not
	// settle, and the check below then fails.
	for (int frame = 0; frame < 200 && needMore; frame++) needMore = LearnBackground(NoisyBackground());
	EXPECT_EQ(needMore, 0);

	// A blue object with a pattern of its own enters.
	const cv::Rect object(100, 60, 110, 90);
	cv::Mat scene = NoisyBackground(), truth(scene.size(), CV_8UC1, cv::Scalar(0));
	cv::Mat patch;
	cv::resize(Sample("baboon.jpg", true), patch, object.size());
	cv::Mat blue(object.size(), CV_8UC3, cv::Scalar(230, 60, 20));
	// scene(object) is a view with the size and type of the inputs, so the blend is written
	// straight into the scene. Blue dominates: 0.7 of 230 gives 161 before the patch adds its
	// part.
	cv::addWeighted(patch, 0.3, blue, 0.7, 0, scene(object));
	truth(object).setTo(255);

	const ImagePtr image = ToImage(scene);
	HNImage hMask = nullptr, hSegmented = nullptr;
	NInt32 foreground = 0;
	for (int i = 0; i < 3; i++) engine->SegmentImage(image.get(), &hMask, &hBackground, &hSegmented, &foreground);
	EXPECT_EQ(foreground, 1);
	EXPECT_EQ(hMask, engine->maskImages[2]);
	EXPECT_EQ(hBackground, engine->colorImages[2]);
	EXPECT_EQ(hSegmented, engine->colorImages[1]);
	const cv::Mat mask = MatOf(hMask) > 0;
	// Intersection over union, so missed and surplus pixels both lower it. The object covers 110 *
	// 90 = 9900 pixels; a mask of the whole frame would hit them all and still score only 9900 /
	// 76800, about 0.13.
	const double overlap = cv::countNonZero(mask & truth), all = cv::countNonZero(mask | truth);
	EXPECT_GT(overlap / all, 0.8) << overlap << " of " << all;
}

TEST_F(SegmentationTest, TheSameSizeKeepsTheWorkImagesAndANewSizeReplacesThemAll)
{
	EXPECT_EQ(LVCatchAll([&] { engine->SetSegmentationImageSize(0, 10); }), N_E_ARGUMENT);
	// The refused size must leave nothing behind: both values have to change from -1 to 0, the
	// state before a size is set.
	NInt32 width = -1, height = -1;
	engine->GetSegmentationImageSize(&width, &height);
	EXPECT_EQ(width, 0);
	EXPECT_EQ(height, 0);

	engine->SetSegmentationImageSize(Width, Height);
	ASSERT_EQ(engine->colorImages.size(), 3u);
	ASSERT_EQ(engine->maskImages.size(), 6u);
	// The handles are copied because the engine's own vectors may change in the next call.
	std::vector<HNImage> before(engine->colorImages);
	before.insert(before.end(), engine->maskImages.begin(), engine->maskImages.end());
	engine->SetSegmentationImageSize(Width, Height);
	std::vector<HNImage> same(engine->colorImages);
	same.insert(same.end(), engine->maskImages.begin(), engine->maskImages.end());
	EXPECT_EQ(same, before);
	for (HNImage hImage : same)
	{
		HNObject hOwner = nullptr;
		EXPECT_EQ(NObjectGetOwner(hImage, &hOwner), N_OK);
		EXPECT_EQ(hOwner, engine->GetHandle());
	}

	engine->SetSegmentationImageSize(160, 120);
	ASSERT_EQ(engine->colorImages.size() + engine->maskImages.size(), 9u);
	for (HNImage hImage : engine->maskImages) EXPECT_EQ(MatOf(hImage).size(), cv::Size(160, 120));
	engine->GetSegmentationImageSize(&width, &height);
	EXPECT_EQ(width, 160);
	EXPECT_EQ(height, 120);
}

TEST_F(SegmentationTest, FramesOfAnotherSizeOrFormatAreRefused)
{
	HNImage hMask = nullptr, hBackground = nullptr, hSegmented = nullptr;
	NInt32 flag = 0;
	// A good colour frame, so these two refusals come from the missing size and not from the
	// argument.
	const ImagePtr frame = ToImage(background);
	EXPECT_EQ(LVCatchAll([&] { engine->SegmentImage(frame.get(), &hMask, &hBackground, &hSegmented, &flag); }),
		N_E_INVALID_OPERATION);
	EXPECT_EQ(LVCatchAll([&] { engine->LearnBackground(frame.get(), &hBackground, &flag); }), N_E_INVALID_OPERATION);
	EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), "Image size is not set");

	engine->SetSegmentationImageSize(Width / 2, Height / 2);
	EXPECT_EQ(LVCatchAll([&] { engine->SegmentImage(frame.get(), &hMask, &hBackground, &hSegmented, &flag); }),
		N_E_ARGUMENT);
	// Error texts are compared letter for letter, and are read before another call can replace the
	// last error.
	EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), "hImage has invalide size");
	EXPECT_EQ(LVCatchAll([&] { engine->LearnBackground(frame.get(), &hBackground, &flag); }), N_E_ARGUMENT);
	EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), "Image size differs from set");

	// Only 24-bit RGB frames reach the colour model.
	engine->SetSegmentationImageSize(Width, Height);
	// The size now matches the frame, which leaves the format as the reason for the refusal.
	cv::Mat grey;
	cv::cvtColor(background, grey, cv::COLOR_BGR2GRAY);
	const ImagePtr greyFrame = ToImage(grey);
	EXPECT_EQ(LVCatchAll([&] { engine->SegmentImage(greyFrame.get(), &hMask, &hBackground, &hSegmented, &flag); }),
		N_E_ARGUMENT);
	EXPECT_EQ(LVCatchAll([&] { engine->LearnBackground(greyFrame.get(), &hBackground, &flag); }), N_E_ARGUMENT);
	EXPECT_EQ(LVCatchAll([&] { engine->LearnBackground(nullptr, &hBackground, &flag); }), N_E_ARGUMENT_NULL);
}

TEST_F(SegmentationTest, ResettingTheBackgroundStartsItAgain)
{
	engine->SetSegmentationImageSize(Width, Height);
	EXPECT_EQ(LearnBackground(background), 1);
	LearnBackground(background);
	// The size is not set again afterwards, so the reset has to keep it; without a size the next
	// call would be refused.
	engine->ResetBackgroundModel();
	EXPECT_EQ(LearnBackground(background), 1);
}

TEST_F(SegmentationTest, ColourModelBlobsNeedTheirWholeSize)
{
	const NInt32 size = engine->GetObjectModelSize();
	ASSERT_GT(size, 0);
	std::vector<NByte> blob(static_cast<size_t>(size));
	EXPECT_EQ(engine->SaveObjectModel(blob.data(), blob.size()), size);
	EXPECT_EQ(LVCatchAll([&] { engine->LoadObjectModel(blob.data(), blob.size() - 1); }), N_E_ARGUMENT);
	EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), "bufferSize");
	EXPECT_EQ(LVCatchAll([&] { engine->LoadHolderModel(nullptr, blob.size()); }), N_E_ARGUMENT_NULL);
	EXPECT_EQ(engine->LoadObjectModel(blob.data(), blob.size()), size);
	// A blob saved from the object model is accepted for the holder model too.
	EXPECT_EQ(engine->LoadHolderModel(blob.data(), blob.size()), size);
}

}

} // namespace SegmentationCases
