/*
 * Runs the extractor on media objects that wrap OpenCV images and checks the templates it fills. A
 * type tag tells the extractor whether a medium carries a mask, and the fixture gives it a
 * quantizer before each test, which the codes and histogram come from. The tests compare masked
 * with unmasked extraction, check that a run without keypoints leaves an earlier template alone,
 * and check which media and null arguments are refused.
 */
#include "FeatureTestSupport.h"
#include <FtrExtractorNMSF.hpp>
#include <KitClassTest.h>
#include <LVMedia.hpp>
#include <LVQuantizer.hpp>
#include <opencv2/imgproc.hpp>
#include <cmath>

namespace ExtractorNMSFCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;

namespace
{

constexpr LVTypeTag ImageTag = LVMakeTag('S', 'I', 'M', 1, 0);
constexpr LVTypeTag MaskedTag = LVMakeTag('S', 'I', 'A', 1, 0);
constexpr LVTypeTag OtherTag = LVMakeTag('S', 'X', 'X', 1, 0);

// A media object over OpenCV images, as the engine's media are over its own.
class MatMedia : public IMedia
{
public:
	// The matrices are taken by value and moved, which shares the caller's pixels instead of
	// copying them. The tag is passed on as a pointer, so it should outlive the object, as the
	// namespace constants do.
	MatMedia(const LVTypeTag *pTag, cv::Mat image, cv::Mat mask = {})
		: IMedia(pTag), image_(std::move(image)), mask_(std::move(mask))
	{
	}
	// Hands out a header that shares the pixels; no image data is copied.
	void GetImageAsCvImage(cv::Mat *pHeader) const override { *pHeader = image_; }
	void GetMaskAsCvImage(cv::Mat *pHeader) const override { *pHeader = mask_; }

private:
	cv::Mat image_, mask_;
};

class ExtractorNMSFTest : public ::testing::Test
{
protected:
	// The extractor is new for each test while the quantizer is static, so the address given here
	// stays valid for the extractor's whole life.
	void SetUp() override { extractor.SetQuantizer(&quantizer); }

	NInt32 Extract(const MatMedia &media, FtrTemplateNMSF &keypoints)
	{
		// Starts at a value that is neither 0 nor 1, so a call that never writes the result cannot
		// pass for either outcome.
		NInt32 extracted = -1;
		// Extract takes a non-const pointer; the cast lets the tests pass temporary media.
		extractor.Extract(const_cast<MatMedia *>(&media), &keypoints, &extracted);
		return extracted;
	}

	static LVQuantizer quantizer;
	FtrExtractorNMSF extractor;
};

LVQuantizer ExtractorNMSFTest::quantizer;

TEST_F(ExtractorNMSFTest, AMaskKeepsTheBestSeventyPercentAboveTwoHundred)
{
	const cv::Mat scene = FeatureTest::LoadGrey("box_in_scene.png");
	ASSERT_FALSE(scene.empty());
	// Crops of 478, 269, 214, 190, 147 and 26 keypoints.
	for (const cv::Rect crop : {cv::Rect(0, 0, 512, 384), cv::Rect(0, 0, 330, 310), cv::Rect(0, 0, 300, 280), cv::Rect(0, 0, 290, 260),
			 cv::Rect(0, 0, 250, 250), cv::Rect(0, 0, 120, 110)})
	{
		// A crop keeps the row stride of the full scene; the clone packs its rows together.
		const cv::Mat image = scene(crop).clone();
		FtrTemplateNMSF plain, masked;
		ASSERT_EQ(Extract(MatMedia(&ImageTag, image), plain), 1);
		const NInt32 all = plain.GetKeypointCount();
		// A mask of ones hides nothing, so any drop in the count comes from the limit that applies
		// when a mask is present.
		ASSERT_EQ(Extract(MatMedia(&MaskedTag, image, cv::Mat(image.size(), CV_8U, cv::Scalar(1))), masked), 1);
		// 478 keypoints give 334. For 269 the share would be 188, which the floor raises to 200.
		// Below 200 nothing is dropped, so 190 stays 190.
		const NInt32 expected = all >= 200 ? std::max(200, 7 * all / 10) : all;
		EXPECT_EQ(masked.GetKeypointCount(), expected) << all << " keypoints in " << crop;
		// The best ones first, identically in both.
		EXPECT_EQ(std::memcmp(masked.descriptors, plain.descriptors, static_cast<size_t>(expected) * 64), 0);
		ASSERT_NE(plain.codes, nullptr);
		double sum = 0;
		for (NUInt32 k = 0; k < plain.codebookSize; k++) sum += plain.histogram[k];
		EXPECT_NEAR(sum, 1.0, 1e-9);
		EXPECT_EQ(plain.codebookSize, 110u);
	}
}

TEST_F(ExtractorNMSFTest, KeypointsOutsideTheMaskAreDropped)
{
	const cv::Mat image = FeatureTest::LoadGrey("box.png");
	cv::Mat mask(image.size(), CV_8U, cv::Scalar(0));
	mask(cv::Rect(0, 0, image.cols / 2, image.rows)).setTo(255);
	FtrTemplateNMSF keypoints;
	ASSERT_EQ(Extract(MatMedia(&MaskedTag, image, mask), keypoints), 1);
	// The position is rounded to a whole pixel before the comparison, so 161.6 counts as column
	// 162.
	for (NInt32 i = 0; i < keypoints.GetKeypointCount(); i++) EXPECT_LT(std::lround(keypoints.x[i]), image.cols / 2);

	// A mask that hides everything leaves the template as it was.
	const NInt32 before = keypoints.GetKeypointCount();
	// The result is 0 and no exception is thrown: finding nothing is a normal outcome, and the
	// template keeps its earlier keypoints.
	EXPECT_EQ(Extract(MatMedia(&MaskedTag, image, cv::Mat(image.size(), CV_8U, cv::Scalar(0))), keypoints), 0);
	EXPECT_EQ(keypoints.GetKeypointCount(), before);
	// So does an image without keypoints.
	EXPECT_EQ(Extract(MatMedia(&ImageTag, cv::Mat(64, 64, CV_8U, cv::Scalar(90))), keypoints), 0);
	EXPECT_EQ(keypoints.GetKeypointCount(), before);
}

TEST_F(ExtractorNMSFTest, ColourImagesAreConvertedAsStoredAndBadMediaRefused)
{
	const cv::Mat grey = FeatureTest::LoadGrey("box.png");
	cv::Mat colour;
	// The three channels are equal, so conversion back to grey should lead to the same number of
	// keypoints.
	cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
	FtrTemplateNMSF fromGrey, fromColour;
	ASSERT_EQ(Extract(MatMedia(&ImageTag, grey), fromGrey), 1);
	ASSERT_EQ(Extract(MatMedia(&ImageTag, colour), fromColour), 1);
	EXPECT_EQ(fromColour.GetKeypointCount(), fromGrey.GetKeypointCount());

	FtrTemplateNMSF keypoints;
	NInt32 extracted = 0;
	const MatMedia other(&OtherTag, grey);
	// The image is one that extraction accepts under ImageTag, so the tag alone causes the
	// refusal.
	EXPECT_THROW_N(extractor.Extract(const_cast<MatMedia *>(&other), &keypoints, &extracted), NArgumentException,
		N_E_ARGUMENT);
	const MatMedia smallMask(&MaskedTag, grey, cv::Mat(10, 10, CV_8U, cv::Scalar(1)));
	// A mask must match the image in size, and the next case shows that it must have a single
	// channel too.
	EXPECT_THROW_N(extractor.Extract(const_cast<MatMedia *>(&smallMask), &keypoints, &extracted), NArgumentException,
		N_E_ARGUMENT);
	const MatMedia colourMask(&MaskedTag, grey, cv::Mat(grey.size(), CV_8UC3, cv::Scalar(1, 1, 1)));
	EXPECT_THROW_N(extractor.Extract(const_cast<MatMedia *>(&colourMask), &keypoints, &extracted),
		NArgumentException, N_E_ARGUMENT);
	EXPECT_THROW_N(extractor.Extract(nullptr, &keypoints, &extracted), NArgumentNullException, N_E_ARGUMENT_NULL);
	// The medium also has a refused tag, so getting the null exception shows that null arguments
	// are checked before the tag.
	EXPECT_THROW_N(extractor.Extract(const_cast<MatMedia *>(&other), &keypoints, nullptr), NArgumentNullException,
		N_E_ARGUMENT_NULL);

	NUInt32 size = 0;
	extractor.GetTemplateSize(&size);
	EXPECT_EQ(size, 240016u);
	EXPECT_EQ(extractor.DescriptorGridLength(), 64);
}

}

} // namespace ExtractorNMSFCases
