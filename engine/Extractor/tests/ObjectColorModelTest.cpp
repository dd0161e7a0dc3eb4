/*
 * Checks a colour model that learns a background from frames and then segments an object that
 * enters the scene. The usual path is SetImageSize, InitBackground on a first frame, Segment calls
 * in mode 0 until the model stops asking for more frames, then SetMode(1) and further Segment
 * calls. Segmentation bundles the model with the images it writes, so a test reads masks and
 * pictures straight after each Run. Frames are synthetic and come from fixed seeds, which lets
 * results be compared exactly or against a known rectangle. Further cases cover saving and loading
 * histograms, the per-pixel helpers, and the Segment overload for engine image handles.
 */
#include <ObjectColorModel.hpp>
#include "media/ImageMedia.h"
#include <NImage.h>
#include <NObject.h>
#include <NPixelFormat.h>
#include <opencv2/core/core_c.h>
#include <ColorPixelOps.hpp>
#include <KitClassTest.h>
#include <opencv2/imgproc.hpp>
#include <functional>
#include <string>
#include <vector>

namespace ObjectColorModelCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;

namespace
{

// The default frame size, which Background() has built in. A Segmentation of another size needs
// its own frames, as the moving bar test does.
constexpr int Width = 160, Height = 120;
// Four bytes for each of the 181 x 255 histogram bins plus 30 more: 184620 + 30 = 184650 bytes. It
// has to follow the bin counts that ConstructionAndModes checks.
constexpr NSizeType ModelBlobSize = 30 + 4 * 181 * 255;

// The caller's nine images and the model, sized for Width x Height.
struct Segmentation
{
	ObjectColorModel model;
	// After a run, colour[0] holds the smoothed input, colour[1] the segmented picture and
	// colour[2] a picture that matches the smoothed input to within 1 once a static scene is
	// learned.
	cv::Mat colour[3];
	// grey[1] receives the background mask and grey[2] the object mask. The tests check that
	// grey[0] is empty after a quiet frame.
	cv::Mat grey[6];
	// Both start at -1, a value the tests never expect back, so a result that Segment did not
	// write makes the check fail.
	NInt32 foreground = -1, more = -1;

	explicit Segmentation(int width = Width, int height = Height)
	{
		NInt32 colourCount = 0, greyCount = 0;
		// The model has to know the size before InitBackground or Segment. The counts it returns
		// are the array lengths that Segment insists on.
		model.SetImageSize(width, height, &colourCount, &greyCount);
		EXPECT_EQ(colourCount, 3);
		EXPECT_EQ(greyCount, 6);
		// The pixels start at 1 rather than 0, so a refused call can be shown to have left the
		// images untouched, and a mask expected to be zero must really have been written.
		for (cv::Mat &image : colour) image = cv::Mat(height, width, CV_8UC3, cv::Scalar::all(1));
		for (cv::Mat &image : grey) image = cv::Mat(height, width, CV_8UC1, cv::Scalar(1));
	}

	// Each call overwrites the images, foreground and more, so a test must read the results of one
	// frame before running the next.
	void Run(const cv::Mat &frame, bool adapting = false)
	{
		model.Segment(frame, colour, 3, grey, 6, &foreground, 0, &more, adapting ? 1 : 0);
	}

	const cv::Mat &ObjectMask() const { return grey[2]; }
};

// A static, textured, rather grey background (red, green, blue).
cv::Mat Background()
{
	cv::Mat noise(Height, Width, CV_8UC3);
	// The fixed seed gives the same picture on each call. The upper bound is exclusive, so the
	// noise runs from 40 to 199 and stays clear of black and white.
	cv::RNG(12).fill(noise, cv::RNG::UNIFORM, 40, 200);
	cv::Mat textured;
	cv::GaussianBlur(noise, textured, cv::Size(7, 7), 2.0);
	cv::Mat grey;
	// Grey goes down to one channel and back to three because addWeighted needs both inputs to
	// have the same channel count.
	cv::cvtColor(textured, grey, cv::COLOR_RGB2GRAY);
	cv::cvtColor(grey, grey, cv::COLOR_GRAY2RGB);
	cv::Mat result;
	// Mixing in 70 percent grey shrinks the colour casts to about a third: a channel 20 above the
	// grey value ends 6 above it. The orange object then stands out by its saturation.
	cv::addWeighted(textured, 0.3, grey, 0.7, 0, result);
	return result;
}

// The background with a saturated orange, shaded object in rect.
cv::Mat WithObject(const cv::Mat &background, cv::Rect rect)
{
	// A cv::Mat copy shares its pixels, so without the clone the object would be painted into the
	// caller's background, which is reused for later frames.
	cv::Mat frame = background.clone();
	for (int y = rect.y; y < rect.y + rect.height; y++)
		for (int x = rect.x; x < rect.x + rect.width; x++)
		{
			// The shade runs diagonally from 150 to 249 and green follows at two fifths, 60 to 99,
			// so brightness varies while the hue stays near 22 degrees. The rectangle must lie
			// inside the frame, because at() does not check its indices in a release build.
			const int shade = 150 + (x - rect.x + y - rect.y) % 100;
			frame.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<NByte>(shade), static_cast<NByte>(shade * 2 / 5), 10);
		}
	return frame;
}

// A dark bar 24 columns wide crossing a wall of two greys, 7 columns a
// frame, in 97 frames that each put it somewhere else: frame k of them.
cv::Mat MovingBar(int k)
{
	constexpr int wallWidth = 320, bar = 24, step = 7;
	cv::Mat frame(240, wallWidth, CV_8UC3, cv::Scalar::all(150));
	frame.colRange(wallWidth / 2, wallWidth).setTo(cv::Scalar::all(110));
	// Since 7 and 320 share no factor, the 97 positions are distinct. Frame 45 starts at column
	// 315 and frame 46, after the wrap, at column 2.
	const int left = step * (k % 97) % wallWidth;
	// The bar wraps as well: from column 315 it covers 315 to 319 and then 0 to 18, so 24 columns
	// are dark in each frame.
	for (int i = 0; i < bar; i++) frame.col((left + i) % wallWidth).setTo(cv::Scalar::all(0));
	return frame;
}

// Only mask pixels of exactly 255 count as object. The truth image must hold just 0 and 255,
// because it is combined bit by bit with the comparison result. Two empty masks give 0, so finding
// nothing cannot pass as a match.
double IntersectionOverUnion(const cv::Mat &mask, const cv::Mat &truth)
{
	const double both = cv::countNonZero((mask == 255) & truth), either = cv::countNonZero((mask == 255) | truth);
	return either ? both / either : 0;
}

}

TEST(ObjectColorModel, ConstructionAndModes)
{
	// Mode 0 learns at rate 0.2 and mode 1 at 0.005. The new model is checked before any size is
	// set, so the histograms and the blob size do not depend on the image size.
	ObjectColorModel model;
	EXPECT_EQ(model.GetMode(), 0);
	EXPECT_EQ(model.background.rate, 0.2);
	EXPECT_EQ(model.objectHistogram.hueBins, 181);
	EXPECT_EQ(model.holderHistogram.saturationBins, 255);
	EXPECT_EQ(model.GetObjectModelSize(), ModelBlobSize);

	// Filling both histograms with ones shows which one a mode change clears: entering mode 1
	// empties the object histogram and keeps the background one, and going back to mode 0 empties
	// the background one.
	model.objectHistogram.histogram.setTo(1);
	model.backgroundHistogram.histogram.setTo(1);
	model.SetMode(1);
	EXPECT_EQ(model.background.rate, 0.005);
	EXPECT_EQ(cv::countNonZero(model.objectHistogram.histogram), 0);
	EXPECT_NE(cv::countNonZero(model.backgroundHistogram.histogram), 0);
	model.SetMode(0);
	EXPECT_EQ(model.background.rate, 0.2);
	EXPECT_EQ(cv::countNonZero(model.backgroundHistogram.histogram), 0);
	// A mode other than 0 and 1 is stored as given and gets the rate of mode 0.
	model.SetMode(5);
	EXPECT_EQ(model.GetMode(), 5);
	EXPECT_EQ(model.background.rate, 0.2);

	// The size is kept: the counts are not written again.
	NInt32 colourCount = 0, greyCount = 0;
	model.SetImageSize(64, 48, &colourCount, &greyCount);
	EXPECT_EQ(colourCount, 3);
	// Zeroed so that a second write would show. A caller must therefore keep the counts from the
	// first call with a given size.
	colourCount = greyCount = 0;
	model.SetImageSize(64, 48, &colourCount, &greyCount);
	EXPECT_EQ(colourCount, 0);
	model.ReleasePlanes();
	EXPECT_TRUE(model.objectPlane.empty());
}

TEST(ObjectColorModel, SegmentRefusesTooFewImages)
{
	Segmentation s;
	const cv::Mat frame = Background();
	// Each case is one image short in one group and sufficient in the other, so the message has to
	// name the count that is at fault.
	struct Case
	{
		NInt32 colourCount, greyCount;
		const char16_t *message;
	} cases[] = {{2, 6, u"imgs3ChCount"}, {3, 5, u"imgs1ChCount"}};
	for (const Case &c : cases)
	{
		NExceptionPtr pException = KitClassTest::Catch(
			[&] { s.model.Segment(frame, s.colour, c.colourCount, s.grey, c.greyCount, &s.foreground, 0, &s.more, 0); });
		ASSERT_TRUE(KitClassTest::IsException(pException.get(), NArgumentException::ClassInfo, N_E_ARGUMENT));
		EXPECT_EQ(KitClassTest::Text(pException->GetMessage()), c.message);
	}
	// Still the fill value from the constructor, so neither refused call wrote to the first grey
	// image.
	EXPECT_EQ(s.grey[0].at<NByte>(0, 0), 1);
	// An image of the wrong size is refused before anything is written.
	cv::Mat grey[6];
	// These copies share pixels with s.grey, so a write through grey[0] would show in s.grey[0].
	// Only the last image is of the wrong size, which means the sizes have to be checked before
	// the first output is written.
	for (int i = 0; i < 6; i++) grey[i] = s.grey[i];
	grey[5] = cv::Mat(10, 10, CV_8UC1);
	EXPECT_THROW(s.model.Segment(frame, s.colour, 3, grey, 6, &s.foreground, 0, &s.more, 0), cv::Exception);
	EXPECT_EQ(s.grey[0].at<NByte>(0, 0), 1);
	// InitBackground depends on an earlier SetImageSize and reports an invalid operation without
	// it.
	ObjectColorModel unsized;
	EXPECT_THROW_N(unsized.InitBackground(frame), NInvalidOperationException, N_E_INVALID_OPERATION);
}

TEST(ObjectColorModel, IdenticalFramesEndBackgroundLearning)
{
	Segmentation s;
	const cv::Mat frame = Background();
	// The first frame becomes the background, so running the same frame again gives no difference
	// and learning can end after one call.
	s.model.InitBackground(frame);
	s.Run(frame);
	EXPECT_EQ(s.foreground, 0);
	EXPECT_EQ(s.more, 0);
	// A new model has rate 0.2; after initialisation and one segmented frame it stands at 0.6.
	EXPECT_EQ(s.model.background.rate, 0.6);
	EXPECT_EQ(cv::countNonZero(s.grey[0]), 0);
	EXPECT_EQ(cv::countNonZero(s.ObjectMask()), 0);
	EXPECT_EQ(cv::countNonZero(s.grey[1]), Width * Height);
	// The input comes back smoothed and in red, green, blue order.
	cv::Mat smoothed;
	// Zero sigmas make OpenCV derive them from the kernel size. The border mode has to match the
	// model's too, or the exact comparison would fail along the edges.
	cv::GaussianBlur(frame, smoothed, cv::Size(3, 3), 0, 0, cv::BORDER_REPLICATE);
	EXPECT_EQ(cv::norm(s.colour[0], smoothed, cv::NORM_INF), 0);
	EXPECT_LE(cv::norm(s.colour[2], smoothed, cv::NORM_INF), 1);

	// In object mode a quiet frame segments nothing.
	s.model.SetMode(1);
	// The switch comes after learning has ended, and the frame equals the learned background, so
	// the segmented picture is black throughout instead of showing grey around an object.
	s.Run(frame);
	EXPECT_EQ(s.foreground, 0);
	EXPECT_EQ(cv::countNonZero(s.ObjectMask()), 0);
	EXPECT_EQ(cv::norm(s.colour[1], cv::NORM_INF), 0);
	// Background colours have been gathered by now although no object has been seen.
	EXPECT_GT(cv::sum(s.model.backgroundHistogram.histogram)[0], 0);
}

// Background learning over the moving bar, taking every pace-th of its
// frames as a reader slower than the camera does; the bar stops after
// movingFrames taken frames (never when 0).
struct BarCase
{
	// Becomes the last part of the test name, so it must be unique and hold only letters, digits
	// and underscores.
	const char *name;
	int pace;
	// Counts the frame given to InitBackground too: with 60, frame 0 initialises the background
	// and 59 more are run.
	int movingFrames;
};

// GoogleTest finds this through the argument's namespace, so it must stay next to BarCase. Without
// it a failure would print the raw bytes of the struct.
void PrintTo(const BarCase &c, std::ostream *os)
{
	*os << c.name;
}

class BackgroundLearningTest : public ::testing::TestWithParam<BarCase>
{
};

// Something moving over a quiet wall keeps the learning asking for frames,
// frame after frame, whichever of them it is given; once it stops, the
// learning ends by itself about as soon as a change of full contrast fades
// below notice (141 frames).
TEST_P(BackgroundLearningTest, AsksForFramesExactlyWhileSomethingMoves)
{
	const BarCase &c = GetParam();
	const cv::Mat first = MovingBar(0);
	// Sized from the bar's frames, 320 x 240, not from the default Width and Height.
	Segmentation s(first.cols, first.rows);
	// The bar is already in the first frame, so the learned background starts with a dark stripe
	// that has to fade as the bar moves on.
	s.model.InitBackground(first);
	// Three rounds of the bar's frames.
	constexpr int rounds = 3 * 97;
	const int moving = c.movingFrames ? c.movingFrames : rounds;
	for (int n = 1; n < moving; n++)
	{
		// MovingBar reduces the index modulo 97, so n * pace may run past a round. As 97 is prime,
		// paces of 2 and 3 still visit each position once before repeating; at pace 2, n = 49
		// gives frame 98, which is frame 1.
		s.Run(MovingBar(n * c.pace));
		ASSERT_EQ(s.more, 1) << "learning ended on frame " << n << " while the bar moved";
	}
	if (!c.movingFrames) return;
	// Repeats the last frame taken while moving, so the bar stops where it was instead of jumping
	// once more.
	const cv::Mat still = MovingBar((moving - 1) * c.pace);
	int after = 0;
	// Setting more to 1 lets the loop start, and the bound of 291 ends it if learning never does.
	// The run that clears more is counted in after.
	for (s.more = 1; s.more && after < rounds; after++) s.Run(still);
	EXPECT_EQ(s.more, 0);
	EXPECT_LE(after, 150) << "frames after the bar stopped";
}

// One stop falls inside the first round and the other at the end of the second, so the end of
// learning is tested with the bar having crossed the wall for different lengths of time.
INSTANTIATE_TEST_SUITE_P(Paces, BackgroundLearningTest,
	::testing::Values(BarCase{"EveryFrame", 1, 0}, BarCase{"EverySecondFrame", 2, 0}, BarCase{"EveryThirdFrame", 3, 0},
		BarCase{"StoppingAfterSixtyFrames", 1, 60}, BarCase{"StoppingAfterTwoRounds", 1, 2 * 97}),
	[](const ::testing::TestParamInfo<BarCase> &info) { return std::string(info.param.name); });

TEST(ObjectColorModel, SegmentsAnObjectEnteringTheScene)
{
	// The sequence is repeated with a new model for each setting of the adapting flag, so nothing
	// learned in one pass helps the other.
	for (bool adapting : {false, true})
	{
		Segmentation s;
		const cv::Mat background = Background();
		s.model.InitBackground(background);
		s.Run(background);
		// Object mode is entered only after learning has ended. If it had not, the checks below
		// would say little about segmentation.
		ASSERT_EQ(s.more, 0);
		s.model.SetMode(1);
		for (int i = 0; i < 3; i++) s.Run(background, adapting);

		double iou = 0;
		cv::Rect rect;
		for (int step = 0; step < 12; step++)
		{
			// The object slides in from the left by 8 columns a frame. At step 0 the clipped
			// rectangle is a strip 10 columns wide, from step 7 it is fully inside, and at step 11
			// it spans columns 38 to 97. The clipping also keeps WithObject inside the frame.
			rect = cv::Rect(-50 + 8 * step, 30, 60, 50) & cv::Rect(0, 0, Width, Height);
			s.Run(WithObject(background, rect), adapting);
			// Expected from the first strip on, not just once the whole object is in view.
			EXPECT_EQ(s.foreground, 1);
		}
		// The truth is built from the last rectangle alone, so the overlap is judged once, after
		// the final frame.
		cv::Mat truth = cv::Mat::zeros(Height, Width, CV_8UC1);
		truth(rect).setTo(255);
		iou = IntersectionOverUnion(s.ObjectMask(), truth);
		EXPECT_GT(iou, 0.8) << "adapting " << adapting;
		// The segmented image shows the object and grey elsewhere.
		EXPECT_EQ(s.colour[1].at<cv::Vec3b>(5, 5), cv::Vec3b(128, 128, 128));
		// The middle of the last rectangle, column 68 and row 55, well away from edges where the
		// mask may be off by a few pixels.
		const cv::Point inside(rect.x + rect.width / 2, rect.y + rect.height / 2);
		EXPECT_EQ(s.colour[1].at<cv::Vec3b>(inside), s.colour[0].at<cv::Vec3b>(inside));
	}
}

TEST(ObjectColorModel, ModelBlobs)
{
	ObjectColorModel model;
	// Random contents make a swapped or shifted bin visible, which a uniform histogram would hide.
	cv::RNG(2).fill(model.objectHistogram.histogram, cv::RNG::UNIFORM, 0.0f, 1.0f);
	std::vector<NByte> blob(ModelBlobSize);
	NSizeType size = 0;
	model.SaveObjectModel(blob.data(), blob.size(), &size);
	EXPECT_EQ(size, ModelBlobSize);

	ObjectColorModel other;
	// The blob was saved from an object histogram. Both loaders accept it, so the object and
	// holder models share one format.
	other.LoadHolderModel(blob.data(), blob.size(), &size);
	EXPECT_EQ(size, ModelBlobSize);
	EXPECT_EQ(cv::norm(other.holderHistogram.histogram, model.objectHistogram.histogram, cv::NORM_INF), 0);
	other.LoadObjectModel(blob.data(), blob.size(), &size);
	EXPECT_EQ(cv::norm(other.objectHistogram.histogram, model.objectHistogram.histogram, cv::NORM_INF), 0);

	struct Case
	{
		// The calls are stored here and run later in the loop. They capture blob, size and both
		// models by reference, so these must outlive the loop.
		std::function<void()> call;
		const char16_t *message;
	} cases[] = {
		{[&] { other.LoadObjectModel(blob.data(), blob.size() - 1, &size); }, u"Can not deserialize object model"},
		{[&] { other.LoadHolderModel(blob.data(), 10, &size); }, u"Can not deserialize holder model"},
		{[&] { model.SaveObjectModel(blob.data(), blob.size() - 1, &size); }, u"Can not serialize object model"},
	};
	for (const Case &c : cases)
	{
		// Set to a value that is neither zero nor the blob size, so the check below proves that a
		// failed call resets the reported size to 0.
		size = 99;
		NExceptionPtr pException = KitClassTest::Catch(c.call);
		ASSERT_TRUE(KitClassTest::IsException(pException.get(), NException::ClassInfo, N_E_FAILED));
		EXPECT_EQ(KitClassTest::Text(pException->GetMessage()), c.message);
		EXPECT_EQ(size, 0u);
	}
	EXPECT_THROW_N(model.SaveObjectModel(blob.data(), blob.size(), nullptr), NArgumentNullException, N_E_ARGUMENT_NULL);
	EXPECT_THROW_N(model.LoadObjectModel(nullptr, blob.size(), &size), NArgumentNullException, N_E_ARGUMENT_NULL);
}

TEST(ColorPixelOps, PerPixelSteps)
{
	cv::Mat bytes = (cv::Mat_<NByte>(1, 4) << 10, 200, 255, 0);
	cv::Mat floats = (cv::Mat_<float>(1, 4) << 5.9f, 400.0f, 257.0f, 0.0f), out(1, 4, CV_8UC1);
	// The float is cut to an integer, added to the byte and halved. A sum of 512 would halve to
	// 256, which a byte cannot hold, so sums from 512 up give 255.
	AddFloatToByteImage(bytes, floats, out);
	EXPECT_EQ(out.at<NByte>(0, 0), 7);   // (5 + 10) >> 1
	EXPECT_EQ(out.at<NByte>(0, 1), 255); // 600 reaches 512
	EXPECT_EQ(out.at<NByte>(0, 2), 255); // exactly 512
	EXPECT_EQ(out.at<NByte>(0, 3), 0);

	cv::Mat a = (cv::Mat_<float>(1, 2) << 1.0f, 5.0f), b = (cv::Mat_<float>(1, 2) << 2.0f, 1.5f), c(1, 2, CV_32FC1);
	// Negative differences are held at zero: 1 - 2 gives 0, while 5 - 1.5 gives 3.5.
	CombineFloatImages(a, b, c);
	EXPECT_EQ(c.at<float>(0, 0), 0.0f);
	EXPECT_EQ(c.at<float>(0, 1), 3.5f);

	cv::Mat values = (cv::Mat_<float>(1, 3) << 2.0f, 2.0f, 0.5f), candidates = (cv::Mat_<NByte>(1, 3) << 255, 0, 255);
	cv::Mat moved(1, 3, CV_8UC1, cv::Scalar(9));
	// A pixel moves when it is a candidate and its value exceeds the limit. The first one moves
	// and is cleared from the candidates, the second was no candidate, and the third, at 0.5,
	// stays one. The starting 9s show that the output is written for unmoved pixels too.
	ThresholdIntoMask(values, candidates, moved, 1.0f);
	EXPECT_EQ(cv::countNonZero(moved != (cv::Mat_<NByte>(1, 3) << 255, 0, 0)), 0);
	EXPECT_EQ(cv::countNonZero(candidates != (cv::Mat_<NByte>(1, 3) << 0, 0, 255)), 0);

	cv::Mat image = (cv::Mat_<NByte>(1, 3) << 253, 254, 255);
	// The limit itself is kept: 254 survives and 253 becomes 0.
	ThresholdToZero8u(image, 254);
	EXPECT_EQ(cv::countNonZero(image != (cv::Mat_<NByte>(1, 3) << 0, 254, 255)), 0);

	cv::Mat frame(4, 4, CV_8UC3, cv::Scalar(10, 20, 30)), background(4, 4, CV_8UC3, cv::Scalar(5, 20, 40));
	cv::Mat mask(4, 4, CV_8UC1, cv::Scalar(254));
	double mean2 = 1, mean1 = 1, mean0 = 1;
	// A mask value of 254 does not count as set. With no pixel selected the means come out as 0
	// instead of a division by zero.
	MaskedColorMeans(frame, background, mask, &mean2, &mean1, &mean0);
	EXPECT_EQ(mean0 + mean1 + mean2, 0);
	mask.at<NByte>(1, 1) = 255;
	// One selected pixel gives frame minus background for each channel: 10 - 5, 20 - 20 and 30 -
	// 40. The outputs are passed with channel 2 first.
	MaskedColorMeans(frame, background, mask, &mean2, &mean1, &mean0);
	EXPECT_EQ(mean0, 5);
	EXPECT_EQ(mean1, 0);
	EXPECT_EQ(mean2, -10);

	cv::Mat small(8, 8, CV_8UC3), large(16, 16, CV_8UC3), expected;
	cv::RNG(1).fill(small, cv::RNG::UNIFORM, 0, 256);
	const void *pPixels = large.data;
	// The flag picks nearest-neighbour when true and cubic when false. The result must land in the
	// pixels the destination already has, since a caller may hold them through another header.
	ResizeImage(small, large, true);
	EXPECT_EQ(large.data, pPixels);
	cv::resize(small, expected, large.size(), 0, 0, cv::INTER_NEAREST);
	EXPECT_EQ(cv::norm(large, expected, cv::NORM_INF), 0);
	ResizeImage(small, large, false);
	cv::resize(small, expected, large.size(), 0, 0, cv::INTER_CUBIC);
	EXPECT_EQ(cv::norm(large, expected, cv::NORM_INF), 0);
}

TEST(ObjectColorModel, SegmentsEngineImages)
{
	struct Images
	{
		HNImage h[10] = {};
		// Runs on each way out, including the early return of a failed ASSERT, so the handles are
		// released in one place.
		~Images()
		{
			for (HNImage image : h) NObjectFree(image);
		}
	} images;
	// Frame, three colour images, six grey ones.
	for (int i = 0; i < 10; i++)
		ASSERT_GE(NImageCreate(i < 4 ? npfRgb : npfGrayscale, Width, Height, 0, 0, &images.h[i]), 0);
	// The returned matrix is only a header over the engine image's pixels: nothing is copied, and
	// the image must outlive it. The local IplImage may go, as the matrix keeps the pixel pointer
	// and not the struct.
	auto header = [](HNImage hImage) {
		IplImage ipl;
		NImageToCvImage(hImage, &ipl);
		return cv::cvarrToMat(&ipl);
	};
	cv::Mat frame = header(images.h[0]);
	// Frame already has the right size and type, so copyTo writes into the engine image. On a
	// mismatch it would allocate new pixels and leave the image as it was.
	Background().copyTo(frame);
	ObjectColorModel model;
	NInt32 colourCount = 0, greyCount = 0, foreground = -1, more = -1;
	model.SetImageSize(Width, Height, &colourCount, &greyCount);
	EXPECT_THROW_N(model.Segment(images.h[0], images.h + 1, 2, images.h + 4, 6, &foreground, 0, &more, 0),
		NArgumentException, N_E_ARGUMENT);
	model.InitBackground(images.h[0]);
	// The handle array is passed in slices: index 0 is the frame, 1 to 3 the colour images and 4
	// to 9 the grey ones, so h[5] below is the second grey image.
	model.Segment(images.h[0], images.h + 1, 3, images.h + 4, 6, &foreground, 0, &more, 0);
	EXPECT_EQ(foreground, 0);
	EXPECT_EQ(more, 0);
	cv::Mat smoothed;
	cv::GaussianBlur(frame, smoothed, cv::Size(3, 3), 0, 0, cv::BORDER_REPLICATE);
	EXPECT_EQ(cv::norm(header(images.h[1]), smoothed, cv::NORM_INF), 0);
	EXPECT_EQ(cv::countNonZero(header(images.h[5])), Width * Height); // background mask
}

} // namespace ObjectColorModelCases
