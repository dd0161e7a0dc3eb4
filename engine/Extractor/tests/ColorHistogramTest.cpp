/*
 * Compares the colour histogram classes with OpenCV's own functions and with hand-worked numbers.
 * Images go through ColorPlaneSet first, after SetSize, and the resulting HSV planes feed the
 * histogram's Update and BackProject as well as the region filter. The remaining tests cover the
 * histogram's stored form, the density calculation with its errors, and the labelling and
 * filtering of foreground regions. Random input has fixed seeds, so every run sees the same
 * pixels.
 */
#include <ColorHistHSF.hpp>
#include <KitClassTest.h>
#include <opencv2/imgproc.hpp>
#include <cstring>
#include <random>
#include <vector>

namespace ColorHistogramCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;

namespace
{

// A 30-byte header and one float per bin: 30 + 4 * 46155 = 184650 bytes.
constexpr NSizeType ModelBlobSize = 30 + 4 * 181 * 255;

cv::Mat RandomColourImage(int rows, int cols, unsigned seed)
{
	cv::Mat image(rows, cols, CV_8UC3);
	cv::RNG random(seed);
	// The upper bound of a uniform fill is exclusive, so 256 gives byte values 0..255.
	random.fill(image, cv::RNG::UNIFORM, 0, 256);
	return image;
}

// With 181 bins over [0, 180), a whole hue h lands at h * 181 / 180, whose integer part is h: hue
// 179 gives 179.99 and bin 179. Saturation bins are exactly 1 wide, and 255 itself falls outside
// the range.
void CreateModelShape(ColorHistHSF &histogram)
{
	histogram.Create(181, 255, 0.0f, 180.0f, 0.0f, 255.0f);
}

std::vector<NByte> Saved(const ColorHistHSF &histogram)
{
	std::vector<NByte> blob(histogram.GetSize());
	NSizeType size = 0;
	EXPECT_TRUE(histogram.Save(blob.data(), blob.size(), &size));
	EXPECT_EQ(size, blob.size());
	return blob;
}

// The infinity norm is the largest difference of any element, so a tolerance of 0 asks for
// equality. Size and type come first because cv::norm raises an error when they differ. A failed
// assertion leaves only this helper, and the calling test goes on.
void ExpectMatNear(const cv::Mat &a, const cv::Mat &b, double tolerance)
{
	ASSERT_EQ(a.size(), b.size());
	ASSERT_EQ(a.type(), b.type());
	EXPECT_LE(cv::norm(a, b, cv::NORM_INF), tolerance);
}

}

TEST(ColorPlaneSet, ComputesOpenCvsHsvPlanes)
{
	const cv::Mat image = RandomColourImage(37, 53, 1);
	ColorPlaneSet planes;
	// SetSize takes width then height, the reverse of cv::Mat's rows and columns.
	planes.SetSize(53, 37);
	const void *pKept = planes.H.data;
	// Asking for the same size again must keep the buffers, which the unchanged pointer shows.
	planes.SetSize(53, 37);
	EXPECT_EQ(planes.H.data, pKept);
	planes.Compute(image);

	cv::Mat hsv, expected[3];
	// For 8-bit input OpenCV halves the hue to 0..179, and the float planes are expected to hold
	// these same whole numbers, not a finer hue.
	cv::cvtColor(image, hsv, cv::COLOR_BGR2HSV);
	cv::Mat hsvFloat;
	hsv.convertTo(hsvFloat, CV_32F);
	cv::split(hsvFloat, expected);
	ExpectMatNear(planes.H, expected[0], 0);
	ExpectMatNear(planes.S, expected[1], 0);
	ExpectMatNear(planes.V, expected[2], 0);
	// The array entries and the named planes must be headers over the same pixels, not copies.
	EXPECT_EQ(planes.planes[0].data, planes.H.data);
	EXPECT_EQ(planes.planes[2].data, planes.V.data);
}

TEST(ColorHistHSF, BlobSizeSaveAndLoad)
{
	ColorHistHSF histogram;
	EXPECT_EQ(histogram.hueBins, 16);
	CreateModelShape(histogram);
	EXPECT_EQ(histogram.GetSize(), ModelBlobSize);
	cv::RNG(7).fill(histogram.histogram, cv::RNG::UNIFORM, 0.0f, 3.0f);

	// One byte too few: Save must answer false and touch neither the buffer nor the size, hence
	// the recognisable 0xAB and 77.
	std::vector<NByte> shortBuffer(ModelBlobSize - 1, 0xAB);
	NSizeType size = 77;
	EXPECT_FALSE(histogram.Save(shortBuffer.data(), shortBuffer.size(), &size));
	EXPECT_EQ(size, 77u);
	EXPECT_EQ(shortBuffer[0], 0xAB);

	const std::vector<NByte> blob = Saved(histogram);
	EXPECT_EQ(std::memcmp(blob.data(), "v1r1ch", 6), 0);
	NInt32 hueBins;
	float hueHigh;
	// The six letters put the numbers at offsets that are not multiples of 4, so they are copied
	// out instead of being read through a cast pointer. The hue count is at 6, the saturation
	// count at 10, and the hue limits are at 14 and 18.
	std::memcpy(&hueBins, &blob[6], 4);
	std::memcpy(&hueHigh, &blob[18], 4);
	EXPECT_EQ(hueBins, 181);
	EXPECT_EQ(hueHigh, 180.0f);
	float bin;
	// Bins are stored row by row with hue as the row: bin (3, 7) is number 3 * 255 + 7 = 772, at
	// byte 30 + 3088 = 3118.
	std::memcpy(&bin, &blob[30 + 4 * (3 * 255 + 7)], 4);
	EXPECT_EQ(bin, histogram.histogram.at<float>(3, 7));

	ColorHistHSF loaded;
	ASSERT_TRUE(loaded.Load(blob.data(), blob.size()));
	EXPECT_EQ(loaded.hueBins, 181);
	EXPECT_EQ(loaded.saturationBins, 255);
	ExpectMatNear(loaded.histogram, histogram.histogram, 0);
}

TEST(ColorHistHSF, LoadReshapesAndRefusesBadBlobs)
{
	ColorHistHSF small;
	cv::RNG(3).fill(small.histogram, cv::RNG::UNIFORM, 0.0f, 1.0f);
	const std::vector<NByte> blob = Saved(small);
	ASSERT_EQ(blob.size(), 30u + 4 * 16 * 16);

	ColorHistHSF histogram;
	CreateModelShape(histogram);
	// The target has 181 x 255 bins and the blob 16 x 16, so Load has to take its shape from the
	// blob.
	ASSERT_TRUE(histogram.Load(blob.data(), blob.size()));
	EXPECT_EQ(histogram.histogram.rows, 16);
	EXPECT_EQ(histogram.histogram.cols, 16);
	ExpectMatNear(histogram.histogram, small.histogram, 0);

	struct Case
	{
		const char *what;
		std::vector<NByte> bytes;
		NSizeType bufferSize;
	};
	std::vector<Case> cases;
	// Each case changes a copy of the good blob. The size told to Load is kept apart from the
	// vector, so a case can claim fewer bytes than are really there.
	auto with = [&](const char *what, auto change, NSizeType bufferSize) {
		std::vector<NByte> bad = blob;
		change(bad);
		cases.push_back({what, bad, bufferSize});
	};
	auto none = [](std::vector<NByte> &) {};
	with("letters v1r1cH", [](std::vector<NByte> &b) { b[5] = 'H'; }, blob.size());
	with("bins beyond the buffer", none, blob.size() - 1);
	with("shorter than the header", none, 29);
	// Byte 9 is the top byte of the hue count: 16 becomes 0xFF000010, which is negative.
	with("negative hue count", [](std::vector<NByte> &b) { b[9] = 0xFF; }, blob.size());
	with("zero saturation count", [](std::vector<NByte> &b) { std::memset(&b[10], 0, 4); }, blob.size());
	with("counts overflowing 32 bits", [](std::vector<NByte> &b) {
		// The product of the counts is 2^60, or 2^62 bytes of floats, whose low 32 bits are 0. A
		// size worked out in 32 bits would come to just the 30 header bytes and seem to fit.
		const NInt32 huge = 0x40000000;
		std::memcpy(&b[6], &huge, 4);
		std::memcpy(&b[10], &huge, 4);
	}, blob.size());
	with("empty hue range", [](std::vector<NByte> &b) { std::memcpy(&b[18], &b[14], 4); }, blob.size());
	for (const Case &c : cases)
	{
		ColorHistHSF target;
		// clone takes a real copy; a plain assignment would share the bins, and the comparison
		// after the refused Load could not fail.
		cv::Mat before = target.histogram.clone();
		EXPECT_FALSE(target.Load(c.bytes.data(), c.bufferSize)) << c.what;
		ExpectMatNear(target.histogram, before, 0);
	}
}

TEST(ColorHistHSF, UpdateOfEmptyHistogramMatchesCalcHist)
{
	const int rows = 40, cols = 50;
	const cv::Mat image = RandomColourImage(rows, cols, 11);
	ColorPlaneSet planes;
	planes.SetSize(cols, rows);
	planes.Compute(image);
	// 100 pixels, chosen among those bright enough to count.
	cv::Mat mask = cv::Mat::zeros(rows, cols, CV_8UC1);
	int chosen = 0;
	// Steps of 7 spread the chosen pixels over many rows; i / cols and i % cols turn the running
	// number into a position, so 105 is row 2, column 5.
	for (int i = 0; i < rows * cols && chosen < 100; i += 7)
		if (planes.hsv8.at<cv::Vec3b>(i / cols, i % cols)[2] >= 30)
		{
			mask.at<NByte>(i / cols, i % cols) = 255;
			chosen++;
		}
	ASSERT_EQ(chosen, 100);

	ColorHistHSF histogram;
	CreateModelShape(histogram);
	histogram.Update(planes, mask, 30, 20.0);
	// However few pixels the mask lets through, Update scales the bins to sum to the frame's pixel
	// count, here 2000.
	EXPECT_NEAR(cv::sum(histogram.histogram)[0], rows * cols, 1e-2);

	// OpenCV straight from the 8-bit HSV image.
	const int channels[2] = {0, 1}, histSize[2] = {181, 255};
	const float hueRange[2] = {0, 180}, saturationRange[2] = {0, 255};
	const float *ranges[2] = {hueRange, saturationRange};
	cv::Mat expected;
	cv::calcHist(&planes.hsv8, 1, channels, mask, expected, 2, histSize, ranges);
	const double counted = cv::sum(expected)[0];
	// The divisor is the sum of the bins and not 100, because chosen pixels with saturation 255
	// fall outside the range and are not counted.
	expected *= rows * cols / counted;
	ExpectMatNear(histogram.histogram, expected, 1e-3);

	// Dark pixels are left out, and the past keeps 20 frames' weight.
	const cv::Mat before = histogram.histogram.clone();
	cv::Mat full(rows, cols, CV_8UC1, cv::Scalar(255));
	// The histogram is no longer empty, so this call exercises the blend of old bins and new
	// counts.
	histogram.Update(planes, full, 30, 20.0);
	cv::Mat bright = full.clone();
	bright.setTo(0, planes.V < 30);
	cv::Mat current;
	cv::calcHist(&planes.hsv8, 1, channels, bright, current, 2, histSize, ranges);
	cv::Mat blended = before * 20.0 + current;
	// The old bins sum to 2000, so the blend sums to 40000 plus the newly counted pixels, and it
	// is brought back to 2000.
	blended *= rows * cols / cv::sum(blended)[0];
	ExpectMatNear(histogram.histogram, blended, 1e-3);
}

TEST(ColorHistHSF, BackProjectionMatchesCalcBackProject)
{
	const cv::Mat image = RandomColourImage(30, 20, 5);
	ColorPlaneSet planes;
	planes.SetSize(20, 30);
	planes.Compute(image);
	ColorHistHSF histogram;
	CreateModelShape(histogram);
	cv::RNG(9).fill(histogram.histogram, cv::RNG::UNIFORM, 0.0f, 5.0f);

	// No bin is negative, so a pixel left at -1 would show that it was never written. The pointer
	// check below makes sure the result went into this buffer and not a new one.
	cv::Mat projected(30, 20, CV_32FC1, cv::Scalar(-1));
	const void *pPixels = projected.data;
	histogram.BackProject(planes, projected);
	EXPECT_EQ(projected.data, pPixels);

	const int channels[2] = {0, 1};
	const float hueRange[2] = {0, 180}, saturationRange[2] = {0, 255};
	const float *ranges[2] = {hueRange, saturationRange};
	cv::Mat hsvFloat, expected;
	// calcBackProject gives its result the depth of its input; with 8-bit planes the expected
	// values would be rounded to bytes.
	planes.hsv8.convertTo(hsvFloat, CV_32F);
	cv::calcBackProject(&hsvFloat, 1, channels, histogram.histogram, expected, ranges);
	ExpectMatNear(projected, expected, 0);
	// Saturation 255 lies outside [0, 255): 0.
	for (int y = 0; y < 30; y++)
		for (int x = 0; x < 20; x++)
		{
			if (planes.hsv8.at<cv::Vec3b>(y, x)[1] == 255)
			{
				EXPECT_EQ(projected.at<float>(y, x), 0.0f);
			}
		}
}

TEST(ColorHistHSF, ProbabilityDensity)
{
	ColorHistHSF background, object, destination;
	for (ColorHistHSF *p : {&background, &object, &destination}) p->Create(1, 3, 0, 180, 0, 255);
	// Bin 0 has less object than background and gives 0, bin 1 has more and gives 1.5 * 255 =
	// 382.5, so results are not cut off at the scale. Bin 2 is empty in both and must give 0
	// without a division by zero.
	const float objectBins[3] = {0.5f, 2.0f, 0.0f}, backgroundBins[3] = {1.0f, 1.0f, 0.0f};
	for (int i = 0; i < 3; i++)
	{
		object.histogram.at<float>(0, i) = objectBins[i];
		background.histogram.at<float>(0, i) = backgroundBins[i];
	}
	ColorHistHSF::CalcProbDensityMinHistVal(&background, &object, &destination, 255.0, 1.1920928955078125e-07);
	EXPECT_EQ(destination.histogram.at<float>(0, 0), 0.0f);
	EXPECT_EQ(destination.histogram.at<float>(0, 1), 382.5f);
	EXPECT_EQ(destination.histogram.at<float>(0, 2), 0.0f);

	// No object colour above the background: every bin 0, not NaN.
	background.histogram.setTo(5.0f);
	ColorHistHSF::CalcProbDensityMinHistVal(&background, &object, &destination, 255.0, 1.1920928955078125e-07);
	EXPECT_EQ(cv::countNonZero(destination.histogram), 0);
	EXPECT_TRUE(cv::checkRange(destination.histogram));

	// Keeps the default 16 x 16 shape, which does not fit the 1 x 3 of the others. Each case below
	// has just this one kind of fault, so the code it expects is unambiguous.
	ColorHistHSF other;
	struct Case
	{
		const ColorHistHSF *pBackground;
		ColorHistHSF *pDestination;
		double scale;
		int code;
	} cases[] = {
		{&background, &destination, 0.0, cv::Error::StsOutOfRange},
		{nullptr, &destination, 255.0, cv::Error::StsBadArg},
		{&background, nullptr, 255.0, cv::Error::StsBadArg},
		{&other, &destination, 255.0, cv::Error::StsError},
	};
	for (const Case &c : cases)
	{
		try
		{
			ColorHistHSF::CalcProbDensityMinHistVal(c.pBackground, &object, c.pDestination, c.scale, 1e-7);
			ADD_FAILURE() << "no error for code " << c.code;
		}
		catch (const cv::Exception &e)
		{
			// The error code and the reported function name are both part of what callers see.
			EXPECT_EQ(e.code, c.code);
			EXPECT_EQ(e.func, "ColorHistHSF::CalcProbDensityMinHistVal");
		}
	}
}

TEST(ForegroundRegionFilter, LabelsFourConnectedRegionsInOrderOfAppearance)
{
	// Two arms that meet only at the bottom (one region), a diagonal
	// neighbour (its own region) and a later region.
	const char *rows[] = {
		"#.#..#",
		"#.#.#.",
		"###...",
		"......",
		"...##.",
	};
	cv::Mat mask(5, 6, CV_8UC1);
	for (int y = 0; y < 5; y++)
		for (int x = 0; x < 6; x++) mask.at<NByte>(y, x) = rows[y][x] == '#' ? 255 : 0;
	ForegroundRegionFilter filter;
	filter.SetSize(6, 5);
	// The two arms start as separate runs and join in the third row. The numbers must still have
	// no gaps afterwards, so the top right pixel is region 2 and its diagonal neighbour 3.
	ASSERT_EQ(filter.Label(mask), 4);
	const int expected[5][6] = {
		{1, 0, 1, 0, 0, 2},
		{1, 0, 1, 0, 3, 0},
		{1, 1, 1, 0, 0, 0},
		{0, 0, 0, 0, 0, 0},
		{0, 0, 0, 4, 4, 0},
	};
	for (int y = 0; y < 5; y++)
		for (int x = 0; x < 6; x++) EXPECT_EQ(filter.labels.at<NInt32>(y, x), expected[y][x]) << y << "," << x;
}

TEST(ForegroundRegionFilter, MarksSmallAndFaintRegionsDoubtful)
{
	const int rows = 40, cols = 60;
	// A frame whose brightness spans 0..255, so the colour limit is
	// (246 - 8) * 56 / 200 = 66.
	cv::Mat image(rows, cols, CV_8UC3), background;
	for (int y = 0; y < rows; y++)
		for (int x = 0; x < cols; x++)
		{
			// Column 2 has 510 / 59, cut to 8, and column 57 has 246. These third values from
			// either end are the low and high brightness expected below, so the extremes 0 and 255
			// are passed over.
			const NByte v = static_cast<NByte>((x * 255) / (cols - 1));
			image.at<cv::Vec3b>(y, x) = cv::Vec3b(v, v, v);
		}
	background = image.clone();
	cv::Mat objectMask = cv::Mat::zeros(rows, cols, CV_8UC1);
	// Region A: 29 pixels, far from the background.  Region B: 30 pixels,
	// far from it.  Region C: 30 pixels that equal the background.
	objectMask(cv::Rect(2, 2, 29, 1)).setTo(255);
	objectMask(cv::Rect(2, 10, 30, 1)).setTo(255);
	objectMask(cv::Rect(2, 20, 30, 1)).setTo(255);
	for (int x = 2; x < 32; x++)
	{
		// Adding to a Vec3b saturates at 255 instead of wrapping. In column 31 the image has 133,
		// so the background becomes 255 and still differs by 122, well above the limit of 66.
		background.at<cv::Vec3b>(2, x) = image.at<cv::Vec3b>(2, x) + cv::Vec3b(150, 150, 150);
		background.at<cv::Vec3b>(10, x) = image.at<cv::Vec3b>(10, x) + cv::Vec3b(150, 150, 150);
	}
	ColorPlaneSet planes;
	planes.SetSize(cols, rows);
	planes.Compute(image);
	cv::Mat backgroundMask(rows, cols, CV_8UC1, cv::Scalar(255)), holderMask = cv::Mat::zeros(rows, cols, CV_8UC1);
	backgroundMask.at<NByte>(30, 30) = 0;
	ForegroundRegionFilter filter;
	filter.SetSize(cols, rows);
	// The masks are changed in place: accepted pixels stay 255, doubtful ones become 100 and the
	// rest stay 0. Region A is one pixel short of the 30 that keep B, while C is large enough but
	// has the background's colours.
	filter.Filter(image, planes, objectMask, holderMask, backgroundMask, background, 30, 55, 0.0);

	EXPECT_EQ(filter.lowBrightness, 8);
	EXPECT_EQ(filter.highBrightness, 246);
	EXPECT_EQ(objectMask.at<NByte>(2, 5), 100);
	EXPECT_EQ(objectMask.at<NByte>(10, 5), 255);
	EXPECT_EQ(objectMask.at<NByte>(20, 5), 100);
	EXPECT_EQ(objectMask.at<NByte>(0, 0), 0);
	// Three 3 x 3 erosions grow the one hole to 7 x 7.
	EXPECT_EQ(cv::countNonZero(backgroundMask == 0), 49);
	// The grown hole spans 27..33 both ways, so (27, 27) is its corner and (26, 26) the first
	// pixel outside.
	EXPECT_EQ(backgroundMask.at<NByte>(27, 27), 0);
	EXPECT_EQ(backgroundMask.at<NByte>(26, 26), 255);
}

} // namespace ColorHistogramCases
