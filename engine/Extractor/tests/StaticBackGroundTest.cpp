/*
 * Checks a background model that keeps a float image and compares byte frames with it. A frame
 * usually goes through Difference, which fills a difference image, its histogram and an Otsu
 * threshold, and then Classify, which turns these into background and object masks. Update blends
 * a frame into the background at the current rate. The cases use flat or seeded images whose
 * results can be worked out by hand or compared with OpenCV, and they also cover the hue-based
 * difference, composing an output picture and filling small holes.
 */
#include <StaticBackGround.hpp>
#include <KitClassTest.h>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

namespace StaticBackGroundCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;

namespace
{

// Rows comes first here, as in the cv::Mat constructor, whereas SetSize takes the width first and
// is called with Cols, Rows.
constexpr int Rows = 24, Cols = 32;

cv::Mat Frame(cv::Scalar colour)
{
	return cv::Mat(Rows, Cols, CV_8UC3, colour);
}

cv::Mat Grey(int value = 0)
{
	return cv::Mat(Rows, Cols, CV_8UC1, cv::Scalar(value));
}

}

TEST(StaticBackGround, SetSizeKeepsOrReplacesTheImage)
{
	StaticBackGround model;
	EXPECT_TRUE(model.background.empty());
	EXPECT_EQ(model.rate, 0.005);
	model.SetSize(320, 240, 3);
	ASSERT_EQ(model.background.type(), CV_32FC3);
	// Filled with 7 to show what a second call of the same size does: it keeps the pixel memory
	// but resets the values to zero, so a learned background is lost.
	model.background.setTo(7);
	const void *pPixels = model.background.data;
	model.SetSize(320, 240, 3);
	EXPECT_EQ(model.background.data, pPixels);
	EXPECT_EQ(cv::norm(model.background, cv::NORM_INF), 0);
	model.SetSize(240, 240, 3);
	EXPECT_EQ(model.background.cols, 240);
	EXPECT_EQ(model.background.rows, 240);
}

TEST(StaticBackGround, EqualFrameIsAllBackground)
{
	StaticBackGround model;
	model.SetSize(Cols, Rows, 3);
	cv::Mat frame(Rows, Cols, CV_8UC3);
	cv::RNG(4).fill(frame, cv::RNG::UNIFORM, 0, 256);
	model.SetBackground(frame);
	cv::Mat copy;
	// The assignment runs before the call, so the method gets an image that already has the right
	// size and type to write into.
	model.GetBackground8U(copy = Frame(cv::Scalar::all(0)));
	// Bytes survive the trip through float exactly, so no tolerance is needed.
	EXPECT_EQ(cv::norm(copy, frame, cv::NORM_INF), 0);

	// The difference and object images start with nonzero values, so the zeros expected below must
	// have been written.
	cv::Mat difference = Grey(9), backgroundMask = Grey(), objectMask = Grey(7);
	NInt32 threshold = -1;
	EXPECT_EQ(model.Difference(frame, difference, &threshold), 0);
	EXPECT_EQ(threshold, 0);
	EXPECT_EQ(cv::countNonZero(difference), 0);
	// With no difference anywhere, the 24 * 32 = 768 pixels fall into bin 0.
	EXPECT_EQ(model.GetHistogram()[0], Rows * Cols);
	NInt32 found = 5;
	model.Classify(difference, backgroundMask, objectMask, 1, threshold, &found);
	EXPECT_EQ(found, 0);
	EXPECT_EQ(cv::countNonZero(objectMask), 0);
	EXPECT_EQ(cv::countNonZero(backgroundMask), Rows * Cols);

	// An empty image is accepted and sets the background to zero.
	model.SetBackground(cv::Mat());
	EXPECT_EQ(cv::norm(model.background, cv::NORM_INF), 0);
}

TEST(StaticBackGround, DifferenceIsTheLargestChannelDifference)
{
	StaticBackGround model;
	model.SetSize(Cols, Rows, 3);
	// The fractions are cut off before the comparison, so 100.9 counts as 100.
	model.background.setTo(cv::Scalar(100.9, 50.2, 10.5));
	cv::Mat frame = Frame(cv::Scalar(90, 70, 10)), difference = Grey();
	NInt32 threshold;
	model.Difference(frame, difference, &threshold);
	// |90 - 100| = 10, |70 - 50| = 20, |10 - 10| = 0.
	EXPECT_EQ(difference.at<NByte>(0, 0), 20);
	// The green difference of 20 alone squares to 400, beyond a byte, so the result is held at
	// 255.
	model.DifferenceSquared(frame, difference, &threshold);
	EXPECT_EQ(difference.at<NByte>(0, 0), 255);
	// A background far outside the byte range makes the difference 990. It must be held at 255,
	// because plain truncation to a byte would leave 222.
	model.background.setTo(cv::Scalar(-900, 0, 0));
	model.DifferenceMax(frame, difference, &threshold);
	EXPECT_EQ(difference.at<NByte>(0, 0), 255);
}

TEST(StaticBackGround, OtsuOfTwoGroupsAndClassification)
{
	StaticBackGround model;
	model.SetSize(Cols, Rows, 3);
	cv::Mat frame = Frame(cv::Scalar::all(10));
	frame(cv::Rect(0, 0, Cols / 2, Rows)).setTo(cv::Scalar::all(200));
	cv::Mat difference = Grey(), backgroundMask = Grey(), objectMask = Grey();
	NInt32 threshold;
	// The differences are 200 in the left half and 10 in the right, and Otsu's threshold falls on
	// the lower group, at 10. With a threshold that low Classify reports no object, although half
	// of the frame differs strongly.
	EXPECT_EQ(model.Difference(frame, difference, &threshold), 10);
	NInt32 found;
	model.Classify(difference, backgroundMask, objectMask, 1, threshold, &found);
	EXPECT_EQ(found, 0);
	EXPECT_EQ(cv::countNonZero(objectMask), 0);

	// Threshold 20: 17 is both object (above 16) and background (not above
	// 20); 21 is object only; 16 background only.  Disabled: all background.
	difference.setTo(17);
	difference.at<NByte>(0, 1) = 21;
	difference.at<NByte>(0, 2) = 16;
	// The two masks use different limits, so a pixel between them is set in both. They are not
	// complements, and code that reads them must not derive one from the other.
	model.Classify(difference, backgroundMask, objectMask, 1, 20, &found);
	EXPECT_EQ(found, 1);
	EXPECT_EQ(objectMask.at<NByte>(0, 0), 255);
	EXPECT_EQ(backgroundMask.at<NByte>(0, 0), 255);
	EXPECT_EQ(objectMask.at<NByte>(0, 1), 255);
	EXPECT_EQ(backgroundMask.at<NByte>(0, 1), 0);
	EXPECT_EQ(objectMask.at<NByte>(0, 2), 0);
	EXPECT_EQ(backgroundMask.at<NByte>(0, 2), 255);
	// With the flag at 0 the difference is ignored: each pixel becomes background, even the one at
	// 21.
	model.Classify(difference, backgroundMask, objectMask, 0, 20, &found);
	EXPECT_EQ(found, 0);
	EXPECT_EQ(cv::countNonZero(backgroundMask), Rows * Cols);
	EXPECT_THROW_N(model.Classify(difference, backgroundMask, objectMask, 1, 20, nullptr), NArgumentNullException,
		N_E_ARGUMENT_NULL);
}

// Histograms of a few difference values, each held by some pixels.
struct GapCase
{
	std::vector<int> values;
	// The expected threshold, and the expected point midway between it and the next occupied bin.
	NInt32 otsu, middle;
};

void PrintTo(const GapCase &c, std::ostream *os)
{
	*os << ::testing::PrintToString(c.values) << ", Otsu " << c.otsu << ", middle " << c.middle;
}

// Carries the parameter type only. Each case builds its own model, so no histogram is shared.
class GapMiddleTest : public ::testing::TestWithParam<GapCase>
{
};

TEST_P(GapMiddleTest, LiesHalfWayAcrossTheEmptyBinsAboveOtsu)
{
	const GapCase &c = GetParam();
	StaticBackGround model;
	// The bins are filled directly. No image or size is needed, since both methods work from the
	// histogram.
	for (int value : c.values) model.histogram[value] = 10;
	EXPECT_EQ(model.OtsuThreshold(), c.otsu);
	// For values 10 and 200 the middle is (10 + 200) / 2 = 105, and for 15 and 70 it is 85 / 2,
	// cut to 42. Where the next bin is occupied, as with 4 and 5, the threshold itself comes back,
	// and the same holds when nothing lies above it.
	EXPECT_EQ(model.GapMiddle(c.otsu), c.middle);
}

INSTANTIATE_TEST_SUITE_P(Histograms, GapMiddleTest,
	::testing::Values(GapCase{{10, 200}, 10, 105}, GapCase{{8, 9, 10, 11, 12, 13, 15, 70, 100}, 15, 42},
		GapCase{{3, 4, 5, 6, 7}, 4, 4}, GapCase{{0}, 0, 0}, GapCase{{254, 255}, 254, 254}));

TEST(StaticBackGround, OtsuMatchesOpenCvOnRandomDifferences)
{
	StaticBackGround model;
	model.SetSize(Cols * 4, Rows * 4, 3);
	std::mt19937 random(21);
	cv::Mat difference(Rows * 4, Cols * 4, CV_8UC1);
	for (int trial = 0; trial < 40; trial++)
	{
		// Two or three noisy groups of random weights and spreads.
		std::normal_distribution<double> groups[3] = {
			std::normal_distribution<double>(random() % 40, 1 + random() % 10),
			std::normal_distribution<double>(60 + random() % 150, 1 + random() % 30),
			std::normal_distribution<double>(random() % 256, 1 + random() % 50)};
		// Alternates between two and three groups. The third is drawn for each trial but sampled
		// only in the odd ones.
		const unsigned groupCount = 2 + trial % 2;
		cv::Mat frame(difference.size(), CV_8UC3);
		for (int y = 0; y < frame.rows; y++)
			for (int x = 0; x < frame.cols; x++)
			{
				const double v = groups[random() % groupCount](random);
				// The values vary in channel 0 alone, so that channel shapes the difference image.
				// Saturation piles the tails of the distributions up at 0 and 255.
				frame.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<NByte>(v), 0, 0);
			}
		NInt32 threshold;
		// Has to come before the OpenCV call, which thresholds the difference image written here.
		model.Difference(frame, difference, &threshold);
		cv::Mat ignored;
		// With the Otsu flag, OpenCV ignores the 0 passed as threshold and returns the one it
		// computed.
		const double expected = cv::threshold(difference, ignored, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
		EXPECT_EQ(threshold, static_cast<NInt32>(expected)) << "trial " << trial;
	}
}

TEST(StaticBackGround, UpdateIsOpenCvsRunningAverage)
{
	StaticBackGround model;
	model.SetSize(Cols, Rows, 3);
	model.background.setTo(100);
	model.rate = 0.6;
	// The rate is the weight of the new frame: 0.4 * 100 + 0.6 * 200 = 160.
	model.Update(Frame(cv::Scalar::all(200)), Grey(255));
	EXPECT_FLOAT_EQ(model.background.at<cv::Vec3f>(3, 4)[1], 160.0f);

	cv::Mat frame(Rows, Cols, CV_8UC3), mask(Rows, Cols, CV_8UC1);
	cv::RNG random(8);
	random.fill(frame, cv::RNG::UNIFORM, 0, 256);
	// The upper bound is exclusive, so the mask holds 0 and 1. Any nonzero value lets a pixel be
	// updated here, while Compose asks for a full 255.
	random.fill(mask, cv::RNG::UNIFORM, 0, 2);
	// A deep copy is needed: a shared matrix would be updated twice and the comparison would prove
	// nothing.
	cv::Mat expected = model.background.clone();
	model.rate = 0.005;
	model.Update(frame, mask);
	cv::accumulateWeighted(frame, expected, 0.005, mask);
	EXPECT_EQ(cv::norm(model.background, expected, cv::NORM_INF), 0);
	// An empty mask means that the whole image is updated.
	model.Update(frame, cv::Mat());
	cv::accumulateWeighted(frame, expected, 0.005);
	EXPECT_EQ(cv::norm(model.background, expected, cv::NORM_INF), 0);

	// Adds one offset to each channel, here to the result of the two updates before it, which
	// expected still mirrors.
	model.Shift(1.5, -2, 0);
	EXPECT_FLOAT_EQ(model.background.at<cv::Vec3f>(0, 0)[0], expected.at<cv::Vec3f>(0, 0)[0] + 1.5f);
	EXPECT_FLOAT_EQ(model.background.at<cv::Vec3f>(0, 0)[1], expected.at<cv::Vec3f>(0, 0)[1] - 2.0f);
	// A frame of another size is refused with OpenCV's own exception, not one of the engine's.
	EXPECT_THROW(model.Update(Frame(cv::Scalar::all(0))(cv::Rect(0, 0, 4, 4)), cv::Mat()), cv::Exception);
}

TEST(StaticBackGround, ComposeCopiesOnlyFullMaskPixels)
{
	StaticBackGround model;
	cv::Mat mask = Grey(255), output = Frame(cv::Scalar::all(0));
	mask.at<NByte>(1, 1) = 254;
	// A mask of 254 counts as outside, so that pixel gets the fill colour. Its 128.9 is cut to
	// 128, not rounded up.
	model.Compose(mask, Frame(cv::Scalar(1, 2, 3)), output, 128.9, 20, 30);
	EXPECT_EQ(output.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
	EXPECT_EQ(output.at<cv::Vec3b>(1, 1), cv::Vec3b(128, 20, 30));
}

TEST(StaticBackGround, HsvDifference)
{
	StaticBackGround model;
	model.SetSize(Cols, Rows, 3);
	model.background.setTo(cv::Scalar(0, 0, 200)); // red: hue 0, saturation 255, value 200
	cv::Mat hsv(Rows, Cols, CV_8UC3, cv::Scalar(0, 255, 200)), difference = Grey();
	// OpenCV's 8-bit hue runs from 0 to 179, so 170 is 10 steps from 0 going through the wrap and
	// not 170.
	hsv.at<cv::Vec3b>(0, 1) = cv::Vec3b(170, 255, 150); // hue distance 10 across the wrap
	hsv.at<cv::Vec3b>(0, 2) = cv::Vec3b(0, 205, 200);   // saturation only
	model.HsvDifference(hsv, difference);
	// A pixel equal to the background comes out at 255 and not at 0, so a high value here does not
	// mean a large colour change.
	EXPECT_EQ(difference.at<NByte>(0, 0), 255);
	EXPECT_EQ(difference.at<NByte>(0, 1), 255); // 50 * 512 / 10 saturates
	EXPECT_EQ(difference.at<NByte>(0, 2), 255); // |0 - 50| * 512 / 50
	hsv.at<cv::Vec3b>(0, 3) = cv::Vec3b(30, 255, 199);
	model.HsvDifference(hsv, difference);
	// The value differs by 1 and the hue by 30: 512 / 30 is 17.07, cut to 17. A larger hue
	// distance makes the result smaller.
	EXPECT_EQ(difference.at<NByte>(0, 3), 17); // 1 * 512 / 30
	// Hue 250 lies outside OpenCV's 8-bit range, and the image is refused as a bad argument.
	hsv.at<cv::Vec3b>(0, 3) = cv::Vec3b(250, 255, 199);
	EXPECT_THROW_N(model.HsvDifference(hsv, difference), NArgumentException, N_E_ARGUMENT);
}

TEST(StaticBackGround, FillRegionsClosesSmallGaps)
{
	StaticBackGround model;
	// A disc with pin holes: the holes close, the rest stays empty.
	cv::Mat mask = cv::Mat::zeros(240, 200, CV_8UC1);
	cv::circle(mask, cv::Point(60, 60), 40, cv::Scalar(255), cv::FILLED);
	// The holes run from row 45, column 50 to row 72, column 68. They lie inside both the disc and
	// the square that is checked below.
	for (int i = 0; i < 10; i++) mask.at<NByte>(45 + 3 * i, 50 + 2 * i) = 0;
	model.FillRegions(mask);
	// The 30 x 30 square lies wholly inside the disc, so 900 set pixels mean that no hole is left.
	EXPECT_EQ(cv::countNonZero(mask(cv::Rect(45, 45, 30, 30))), 900);
	EXPECT_EQ(mask.at<NByte>(5, 195), 0);
	// The mask must stay binary, because other code such as Compose tests for exactly 255.
	EXPECT_EQ(cv::countNonZero((mask != 0) & (mask != 255)), 0);
}

} // namespace StaticBackGroundCases
