// The face steps from image to feature bits: the bordered integral image,
// cascades bound to a geometry and their scan, the built-in cascades
// (checked against OpenCV's cascade file and detector), the merge of
// detections, the interlace measures, the detection driver (against
// OpenCV's detector), the roll correction and eyes (against OpenCV's eye
// cascade), the eye-frame warp, quality grades, photometric filters, Gabor
// responses and feature bits (against numpy).

#include <KitOwned.h>
#include <KitPython.h>
#include <KitScratchFolder.h>
#include <KitTest.h>

#include "face/FaceClassifier.h"
#include "face/FaceDetector.h"
#include "face/FaceEncode.h"
#include "face/FaceFeatures.h"
#include "face/FaceGabor.h"
#include "face/FaceIntegral.h"
#include "face/FaceInterlace.h"
#include "face/FaceMerge.h"
#include "face/FaceNormalize.h"
#include "face/FacePhotometric.h"
#include "face/FaceQuality.h"
#include "face/FaceRecords.h"
#include "features/NLRecordData.h"

#include <NGrayscaleImageFilters.h>
#include <NGrayscaleImageStatistics.h>
#include <NGrayscaleImageWarp.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace FaceDetectionCases
{

using namespace Biometrics;

namespace
{

const char *const cascadeXml = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";

struct Gray
{
	int width = 0, height = 0;
	std::vector<NByte> pixels;
	// No range check: x and y must lie inside the image, since the index is taken from the vector
	// as it is.
	NByte &At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The standard fixes the output of mt19937 for a given seed, and the remainder is taken directly
// instead of through a distribution, so a seed gives the same image with any standard library.
// Tests may therefore rely on exact values from it.
Gray Noise(int width, int height, unsigned seed)
{
	std::mt19937 random(seed);
	Gray g{width, height, std::vector<NByte>(static_cast<size_t>(width) * height)};
	for (NByte &p : g.pixels) p = static_cast<NByte>(random() % 256);
	return g;
}

// The handle works on the pixels of g itself with rows exactly width bytes apart. Filters that
// write through the handle change g.pixels, which several tests read back afterwards, and g has to
// outlive the handle without its vector being resized.
KitTest::Owned<NObject_> Wrap(Gray &g)
{
	KitTest::Owned<NObject_> image;
	EXPECT_EQ(NImageCreateWrapper(npfGrayscale, static_cast<NUInt32>(g.width), static_cast<NUInt32>(g.height),
				  static_cast<NSizeType>(g.width), g.pixels.data(), g.pixels.size(), NFalse, 0, image.out()),
		N_OK);
	return image;
}

struct IntegralDeleter
{
	void operator()(NInt32 *p) const noexcept { FaceIntegralImageFree(p); }
};
using Integral = std::unique_ptr<NInt32, IntegralDeleter>;

// The result has (width + 2 * borderX + 1) by (height + 2 * borderY + 1) entries, with a leading
// row and column of zeros. The image handle ends with this function while callers go on reading
// the integral. If the call fails, the expectation is recorded and the returned pointer stays as
// the call left it, null at the start.
Integral MakeIntegral(Gray &g, int borderX, int borderY)
{
	NInt32 *p = nullptr;
	auto image = Wrap(g);
	EXPECT_EQ(FaceIntegralImageCreate(image.get(), borderX, borderY, &p), N_OK);
	return Integral(p);
}

struct ClassifierDeleter
{
	void operator()(FaceClassifier *p) const noexcept { FaceClassifierFree(p); }
};
using Classifier = std::unique_ptr<FaceClassifier, ClassifierDeleter>;

// Owns one NList for the length of a test and disposes it at the end. It must not be copied,
// because two destructors would then dispose the same list.
struct DetectionList
{
	NList list{};
	DetectionList() { EXPECT_EQ(FaceDetectionListInit(&list), N_OK); }
	// Delegating to the default constructor initialises the list before the first item is added.
	explicit DetectionList(const std::vector<FaceDetection> &items) : DetectionList()
	{
		for (const FaceDetection &d : items) EXPECT_EQ(FaceDetectionListAdd(&list, d), N_OK);
	}
	~DetectionList() { NListDispose(&list); }
	// Returns a copy, so the detections can still be used after the list is gone, as Detect does.
	std::vector<FaceDetection> Items() const
	{
		return {FaceDetectionsOf(list), FaceDetectionsOf(list) + list.count};
	}
};

// Classifier bound to a cascade and to the integral of g with the given
// borders, at one scale.
Classifier Bind(const FaceCascadeDescriptor &cascade, Gray &g, const Integral &integral, int border, float scale)
{
	FaceClassifier *p = nullptr;
	EXPECT_EQ(FaceClassifierCreate(640, 480, &p), N_OK);
	Classifier c(p);
	EXPECT_EQ(FaceClassifierSetCascade(p, cascade), N_OK);
	// Prepare takes the size of the integral, not of the image, hence the two borders and the
	// extra entry. Passing the same value as smallest and largest scale leaves one level. The
	// classifier goes on reading the integral and the cascade's tables, so both have to outlive
	// it.
	EXPECT_EQ(FaceClassifierPrepare(p, static_cast<NUInt32>(g.width + 2 * border + 1),
				  static_cast<NUInt32>(g.height + 2 * border + 1), border, border, integral.get(), scale, 1.25f, scale),
		N_OK);
	return c;
}

// Builds a square window with both other angles at 0; the coordinates count from the corner of the
// bordered canvas when it is used for a scan, and from the image when it describes a face.
FaceDetection Window(NInt32 x, NInt32 y, NInt32 w, NInt16 roll = 0, NUInt32 confidence = 0)
{
	return {x, y, w, w, 0, 0, roll, confidence};
}

} // namespace

TEST(FaceIntegral, SinglePixelWithBordersFillsTheLowerRightBlock)
{
	// The single pixel lies at (1, 1) of the 3 x 3 canvas. An integral entry sums what lies
	// strictly above and to the left, so the value 200 first shows at index 2 of either axis and
	// stays there to the lower right corner.
	Gray g{1, 1, {200}};
	Integral integral = MakeIntegral(g, 1, 1);
	for (int y = 0; y < 4; ++y)
	{
		for (int x = 0; x < 4; ++x) EXPECT_EQ(integral.get()[y * 4 + x], x >= 2 && y >= 2 ? 200 : 0) << x << "," << y;
	}
}

TEST(FaceIntegral, RandomImagesEqualAZeroPaddedCumulativeSum)
{
	// The cases cover no border, different borders on the two axes, an image one pixel wide and
	// one that is one pixel high.
	struct Case
	{
		int width, height, bx, by;
	} cases[] = {{7, 5, 0, 0}, {13, 9, 4, 3}, {1, 6, 2, 0}, {20, 1, 0, 7}};
	// One numpy run: a line per case, the padded canvas's cumulative sums.
	std::ostringstream script;
	script << "import numpy as np\nfor w,h,bx,by,p in [";
	std::vector<Gray> images;
	for (const Case &c : cases)
	{
		images.push_back(Noise(c.width, c.height, static_cast<unsigned>(c.width * 31 + c.bx)));
		script << "(" << c.width << "," << c.height << "," << c.bx << "," << c.by << ",[";
		// Without the cast a byte would be streamed as a character instead of a number.
		for (NByte v : images.back().pixels) script << int(v) << ",";
		script << "]),";
	}
	// The canvas gets one more leading row and column, so pixel (0, 0) goes to [by + 1, bx + 1]
	// and the cumulative sums start with zeros, the layout expected of the integral. One output
	// line per case holds the whole table row after row.
	script << "]:\n"
			  "    c=np.zeros((h+2*by+1,w+2*bx+1),dtype=np.int64)\n"
			  "    c[by+1:by+1+h,bx+1:bx+1+w]=np.array(p,dtype=np.int64).reshape(h,w)\n"
			  "    print(' '.join(str(v) for v in c.cumsum(0).cumsum(1).ravel()))\n";
	const auto rows = KitTest::PythonRows(script.str());
	ASSERT_EQ(rows.size(), std::size(cases));
	for (size_t k = 0; k < std::size(cases); ++k)
	{
		const Case &c = cases[k];
		SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " borders " << c.bx << "," << c.by);
		Integral integral = MakeIntegral(images[k], c.bx, c.by);
		const size_t count = static_cast<size_t>(c.width + 2 * c.bx + 1) * (c.height + 2 * c.by + 1);
		// The size is checked first, since the loop below indexes the numpy row by the same count.
		ASSERT_EQ(rows[k].size(), count);
		for (size_t i = 0; i < count; ++i) ASSERT_EQ(integral.get()[i], rows[k][i]) << "entry " << i;
	}
}

TEST(FaceIntegral, DeinterlacingAveragesOnlyInnerOddLines)
{
	// With two rows the odd line has no line below it to average with, so the image has to come
	// back unchanged.
	Gray two = Noise(5, 2, 1), twoCopy = two;
	EXPECT_EQ(FaceImageDeinterlace(Wrap(two).get(), NFalse), N_OK);
	EXPECT_EQ(two.pixels, twoCopy.pixels);

	Gray four = Noise(3, 4, 2), expected = four;
	for (int x = 0; x < 3; ++x) expected.At(x, 1) = static_cast<NByte>((four.At(x, 0) + four.At(x, 2) + 1) >> 1);
	EXPECT_EQ(FaceImageDeinterlace(Wrap(four).get(), NFalse), N_OK);
	EXPECT_EQ(four.pixels, expected.pixels);

	// The last argument selects columns. In a width of 5, columns 1 and 3 both have a neighbour on
	// either side, and the height of 2 shows that no lines are averaged in this mode.
	Gray wide = Noise(5, 2, 3);
	expected = wide;
	for (int y = 0; y < 2; ++y)
	{
		for (int x : {1, 3}) expected.At(x, y) = static_cast<NByte>((wide.At(x - 1, y) + wide.At(x + 1, y) + 1) >> 1);
	}
	EXPECT_EQ(FaceImageDeinterlace(Wrap(wide).get(), NTrue), N_OK);
	EXPECT_EQ(wide.pixels, expected.pixels);
}

namespace
{

// One stage of one left-minus-right feature over the whole 24 x 24 window.
struct HandCascade
{
	NUInt32 featureCounts[1] = {1};
	NUInt32 thresholds[1] = {5};
	NUInt32 totalErrors[1] = {102400};
	FaceCalcFeature calc[1] = {{0, 21, 0, 0, {12, 12, 24, 0, 0, 0}, {}}};
	// The last four numbers are the start of the interval, its width, the votes inside and the
	// votes outside: a value from 10 to 15 gives 7, any other 3. With the default threshold of 5
	// the interval alone decides whether the window passes.
	FaceHiddenFeature hidden[1] = {{21, 8, 10, 5, 7, 3}};

	// The descriptor points into this object, so the cascade has to stay alive, and in place, as
	// long as a classifier uses it.
	FaceCascadeDescriptor Descriptor() const
	{
		return {0, 24, 24, 1, 1, featureCounts, thresholds, totalErrors, calc, hidden, nullptr};
	}
};

// Scans the single window that covers a 24 x 24 image of left half left and
// right half right; best starts at Confidence 0.
NUInt32 ScanHalves(const HandCascade &cascade, int left, int right, int *pAccepted, FaceDetection *pBest)
{
	Gray g{24, 24, std::vector<NByte>(24 * 24)};
	for (int y = 0; y < 24; ++y)
	{
		for (int x = 0; x < 24; ++x) g.At(x, y) = static_cast<NByte>(x < 12 ? left : right);
	}
	// A border of 8 puts the image's first pixel at (8, 8) of the canvas, which is where the
	// window of interest starts.
	Integral integral = MakeIntegral(g, 8, 8);
	Classifier c = Bind(cascade.Descriptor(), g, integral, 8, 1.0f);
	DetectionList results;
	// A region one pixel wide and high limits the scan to the window whose corner is at (8, 8),
	// the one that covers the image exactly.
	const FaceDetection region = Window(8, 8, 1);
	EXPECT_EQ(c->Scanner(c.get(), 0, &region, &results.list, pBest), N_OK);
	*pAccepted = results.list.count;
	// An empty list gives 0, which the caller reads only after looking at the accepted count.
	return results.list.count ? results.Items()[0].Confidence : 0;
}

} // namespace

TEST(FaceClassifier, IntervalEndsAreInsideAndStageSumsMustExceedTheirThreshold)
{
	struct Case
	{
		int left, right;
		NUInt32 threshold;
		int accepted;
	} cases[] = {
		{110, 100, 5, 1},  // value 10 = low: inside, 7 > 5
		{115, 100, 5, 1},  // value 15 = low + width
		{109, 100, 5, 0},  // value 9 below low: outside, 3
		{116, 100, 5, 0},  // above the interval
		{90, 100, 5, 0},   // -10: the unsigned difference wraps
		{110, 100, 7, 0},  // sum equal to the threshold rejects
		{110, 100, 6, 1},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.left << " - " << c.right << " threshold " << c.threshold);
		HandCascade cascade;
		cascade.thresholds[0] = c.threshold;
		// An X of -1 cannot come from the scan of this region, so it shows whether the best window
		// was replaced.
		FaceDetection best = Window(-1, -1, 0);
		int accepted = 0;
		const NUInt32 total = ScanHalves(cascade, c.left, c.right, &accepted, &best);
		EXPECT_EQ(accepted, c.accepted);
		if (accepted)
		{
			EXPECT_EQ(total, 7u);
			// Window positions are reported on the bordered canvas: the image's corner is 8, not
			// 0.
			EXPECT_EQ(best.X, 8);
			EXPECT_EQ(best.Confidence, 7u);
		}
		else
		{
			// A first-stage reject totals 0 and never replaces a best of 0.
			EXPECT_EQ(best.X, -1);
			EXPECT_EQ(best.Confidence, 0u);
		}
	}
}

TEST(FaceClassifier, NormaliserLevelsAndPreparation)
{
	HandCascade cascade;
	FaceClassifier *p = nullptr;
	ASSERT_EQ(FaceClassifierCreate(640, 480, &p), N_OK);
	Classifier c(p);
	EXPECT_EQ(c->BorderX, 80);
	// 640 pixels, a border of 80 on each side and the leading column make 801.
	EXPECT_EQ(c->IntegralWidth, 801u);
	// The normaliser is the cascade's total divided by 102400 and rounded, and the first two
	// totals sit on either side of the step from 0 to 1. The last product, 745472000, still fits
	// 32 bits.
	for (auto [total, normaliser] : {std::pair<NUInt32, NUInt32>{102349, 0}, {102350, 1}, {7280 * 102400u, 7280}})
	{
		cascade.totalErrors[0] = total;
		ASSERT_EQ(FaceClassifierSetCascade(p, cascade.Descriptor()), N_OK);
		EXPECT_EQ(c->ScoreNormalizer, normaliser) << total;
	}
	EXPECT_EQ(c->Scanner, &FaceClassifierScan);
	// The stage now claims two features while the descriptor holds one. The two counts have to
	// agree, or a scan would read past the feature tables.
	cascade.featureCounts[0] = 2;
	EXPECT_EQ(FaceClassifierSetCascade(p, cascade.Descriptor()), N_E_ARGUMENT);
	cascade.featureCounts[0] = 1;
	// The valid cascade is set again so that the level checks below start from a known state.
	ASSERT_EQ(FaceClassifierSetCascade(p, cascade.Descriptor()), N_OK);

	// A 1 x 1 image with borders 20: the first level's x range is empty, so
	// the count drops to -1 and the detector's level loop does nothing.
	ASSERT_EQ(FaceClassifierPrepare(p, 42, 42, 20, 20, nullptr, 1.0f, 1.25f, 4.0f), N_OK);
	EXPECT_EQ(c->LevelCount, -1);
	DetectionList results;
	// A level count of -1 leaves no valid index, so even level 0 is refused.
	EXPECT_EQ(FaceClassifierScan(p, 0, nullptr, &results.list, nullptr), N_E_ARGUMENT_OUT_OF_RANGE);

	// 100 x 80 with borders 33, 26: scales 1, 1.25, ... while the window fits.
	ASSERT_EQ(FaceClassifierPrepare(p, 167, 133, 33, 26, nullptr, 1.0f, 1.25f, 3.0f), N_OK);
	ASSERT_GT(c->LevelCount, 1);
	const NInt32 levels = c->LevelCount;
	EXPECT_EQ(c->Levels[0].WindowWidth, 24);
	// At scale 1 the scan starts 8 pixels before the image, a third of the 24 pixel window, so
	// faces cut by the image's edge can still be covered.
	EXPECT_EQ(c->Levels[0].XStart, 33 - 8);
	// The second scale is 1.25 and the window 24 * 1.25 = 30.
	EXPECT_EQ(c->Levels[1].WindowWidth, 30);
	// The same geometry keeps the levels, whatever the scales say.
	ASSERT_EQ(FaceClassifierPrepare(p, 167, 133, 33, 26, nullptr, 2.0f, 1.5f, 2.0f), N_OK);
	EXPECT_EQ(c->LevelCount, levels);
	// A rebuild would have started at the new smallest scale of 2; the 1 shows that the old levels
	// are still in place.
	EXPECT_EQ(c->Levels[0].Scale, 1.0f);
	// A minimum above the maximum makes no level.
	ASSERT_EQ(FaceClassifierPrepare(p, 168, 133, 33, 26, nullptr, 2.0f, 1.25f, 1.0f), N_OK);
	// The width of 168 differs from the 167 before it, which forces new levels; with the same
	// geometry the old ones would have stayed. The next call goes back to 167 for the same reason.
	EXPECT_EQ(c->LevelCount, 0);
	// A step that does not grow the scale makes one level instead of counting forever.
	ASSERT_EQ(FaceClassifierPrepare(p, 167, 133, 33, 26, nullptr, 1.0f, 1.0f, 2.0f), N_OK);
	EXPECT_EQ(c->LevelCount, 1);
}

namespace
{

// The cascade file's features as (rectangles, weights).
struct XmlFeature
{
	std::vector<cv::Rect> rects;
	std::vector<int> weights;
};

// Results go out through a parameter because gtest's ASSERT macros need a function that returns
// void. The position of a feature in the vector is its identifier in the file, which the
// comparison below uses for its lookup.
void ReadXmlFeatures(std::vector<XmlFeature> &out)
{
	cv::FileStorage fs(cascadeXml, cv::FileStorage::READ);
	ASSERT_TRUE(fs.isOpened());
	for (const cv::FileNode &f : fs["cascade"]["features"])
	{
		XmlFeature x;
		for (const cv::FileNode &r : f["rects"])
		{
			// The file stores each rectangle as "x y width height weight".
			ASSERT_EQ(r.size(), 5u);
			const int a = static_cast<int>(r[0]), b = static_cast<int>(r[1]), w = static_cast<int>(r[2]),
					  h = static_cast<int>(r[3]);
			// The weight is read as a double and then made an integer, so the comparison with
			// pixel sums can be exact.
			const double weight = static_cast<double>(r[4]);
			x.rects.emplace_back(a, b, w, h);
			x.weights.push_back(static_cast<int>(weight));
		}
		out.push_back(x);
	}
}

// Adds the pixels one by one instead of using an integral image, which keeps the expected value
// independent of the code under test.
NInt64 RectSum(Gray &g, const cv::Rect &r)
{
	NInt64 sum = 0;
	for (int y = r.y; y < r.y + r.height; ++y)
	{
		for (int x = r.x; x < r.x + r.width; ++x) sum += g.At(x, y);
	}
	return sum;
}

// The bottom left pixel of the source becomes the top left one: for a 3 x 2 image, t(0, 0) is g(0,
// 1). Width and height change places, and four turns give the first image again.
Gray TurnClockwise(Gray &g)
{
	Gray t{g.height, g.width, std::vector<NByte>(g.pixels.size())};
	for (int y = 0; y < t.height; ++y)
	{
		for (int x = 0; x < t.width; ++x) t.At(x, y) = g.At(y, g.height - 1 - x);
	}
	return t;
}

// Copies the decoded image into tightly packed rows, the layout that Wrap promises. A file that
// cannot be read is recorded as a failure and gives an image of size 0.
Gray ReadGray(const std::string &path)
{
	cv::Mat m = cv::imread(path, cv::IMREAD_GRAYSCALE);
	EXPECT_FALSE(m.empty()) << path;
	Gray g{m.cols, m.rows, std::vector<NByte>(static_cast<size_t>(m.cols) * m.rows)};
	for (int y = 0; y < m.rows; ++y)
	{
		for (int x = 0; x < m.cols; ++x) g.At(x, y) = m.at<NByte>(y, x);
	}
	return g;
}

const char *const portrait = "/usr/share/doc/opencv-doc/opencv4/html/227943776_1.jpg";

// The largest face OpenCV's own detector finds with the same cascade file.
cv::Rect OracleFace(Gray &image)
{
	cv::CascadeClassifier oracle(cascadeXml);
	EXPECT_FALSE(oracle.empty());
	// The matrix uses the image's own pixels without a copy, so the image must stay unchanged
	// while the detector runs.
	cv::Mat m(image.height, image.width, CV_8U, image.pixels.data());
	std::vector<cv::Rect> faces;
	oracle.detectMultiScale(m, faces);
	EXPECT_FALSE(faces.empty());
	// EXPECT does not end the function, so an empty list has to be caught here before
	// max_element's result is dereferenced.
	if (faces.empty()) return {};
	return *std::max_element(faces.begin(), faces.end(), [](const cv::Rect &a, const cv::Rect &b) { return a.area() < b.area(); });
}

} // namespace

TEST(FaceCascades, GeneratorReproducesTheCommittedTables)
{
	// The generator and the committed sources are found through this variable, so the test fails
	// at once where it is not set.
	const char *root = std::getenv("KIT_SOURCE_DIR");
	ASSERT_NE(root, nullptr);
	const std::string folder = std::string(root) + "/biometrics/face-voice/";
	KitTest::ScratchFolder scratch;
	const std::string command = "python3 " + folder + "tools/face_cascades.py " + cascadeXml + " " + scratch.Path("t.cpp") +
		" " + scratch.Path("m.cpp");
	// The tool writes the cascade tables to t.cpp and the cluster models to m.cpp, both in the
	// scratch folder, so the source tree is not touched.
	ASSERT_EQ(std::system(command.c_str()), 0);
	auto read = [](const std::string &path) {
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), {});
	};
	for (auto [written, committed] : {std::pair{"t.cpp", "FaceCascadeTables.cpp"}, {"m.cpp", "FaceClusterModels.cpp"}})
	{
		const std::string expected = read(folder + "src/face/" + committed);
		// A file that cannot be opened reads as an empty string, and two of those would compare
		// equal; this check keeps that from passing.
		EXPECT_FALSE(expected.empty()) << committed;
		// Comparing inside EXPECT_TRUE keeps a mismatch from printing both whole files.
		EXPECT_TRUE(read(scratch.Path(written)) == expected) << committed;
	}
}

TEST(FaceCascades, ConvertedFeaturesEqualTheFileWeightedSumsUpToSignAndScale)
{
	std::vector<XmlFeature> xml;
	ReadXmlFeatures(xml);
	ASSERT_EQ(xml.size(), 2913u);
	const FaceCascadeDescriptor &upright = faceCascades[0];
	// The second cascade's stages follow, their identifiers from 10000 on.
	ASSERT_GT(upright.FeatureCount, 2913u);
	std::vector<Gray> images = {Noise(24, 24, 11), Noise(24, 24, 12), Noise(24, 24, 13)};
	// Our rectangles from the classifier's own offsets at scale 1 on a
	// 24 x 24 integral without borders.
	FaceClassifier *p = nullptr;
	ASSERT_EQ(FaceClassifierCreate(24, 24, &p), N_OK);
	Classifier c(p);
	ASSERT_EQ(FaceClassifierSetCascade(p, upright), N_OK);
	// The integral of a 24 x 24 image without borders is 25 x 25, and equal scale limits leave one
	// level whose offsets are the unscaled ones.
	ASSERT_EQ(FaceClassifierPrepare(p, 25, 25, 0, 0, nullptr, 1.0f, 1.25f, 1.0f), N_OK);
	ASSERT_EQ(c->LevelCount, 1);
	for (Gray &image : images)
	{
		Integral table = MakeIntegral(image, 0, 0);
		// Read as unsigned, so differences of corners are well defined even if an intermediate
		// step goes below zero.
		const NUInt32 *t = reinterpret_cast<const NUInt32 *>(table.get());
		NUInt32 checked = 0;
		for (NUInt32 n = 0; n < upright.FeatureCount; ++n)
		{
			const FaceCalcFeature &f = upright.CalcFeatures[n];
			// Features of the second cascade have no counterpart in this file and are passed over;
			// the count below makes sure that none of the first cascade's 2913 is passed over with
			// them.
			if (f.Id >= 10000) continue;
			++checked;
			const XmlFeature &x = xml.at(f.Id);
			NInt64 weighted = 0;
			for (size_t k = 0; k < x.rects.size(); ++k) weighted += x.weights[k] * RectSum(image, x.rects[k]);
			const FaceFeatureOffsets &o = c->LevelFeatures[0][n];
			auto rect = [&](int k) { return static_cast<NInt64>(t[o.Corners[4 * k]] - t[o.Corners[4 * k + 1]] - t[o.Corners[4 * k + 2]] + t[o.Corners[4 * k + 3]]); };
			// A feature has two or three rectangles of four corners each. With more than 8 corners
			// the third belongs to the same part as the second, so their sums are added.
			const NInt64 a = rect(0), b = rect(1) + (upright.HiddenFeatures[n].CornerCount > 8 ? rect(2) : 0);
			// value = (a - b) / Area0 - b / Area1; the file's sum is
			// +-Area0 times it (Area0 is the negative part's area).
			const NInt64 scaled = (a - b) * o.Area1 - b * o.Area0;
			// Multiplying by both areas keeps the comparison in whole numbers. With a = 500, b =
			// 200, Area0 = 4 and Area1 = 2 the value is 75 - 100 = -25 and scaled is 600 - 800 =
			// -200. The file's sum is then 100 or -100, and times Area1 it matches up to sign.
			ASSERT_TRUE(weighted * o.Area1 == scaled || weighted * o.Area1 == -scaled) << "feature " << n;
		}
		EXPECT_EQ(checked, 2913u);
	}
}

TEST(FaceCascades, QuarterTurnsScoreTurnedFacesAlike)
{
	Gray image = ReadGray(portrait);
	const cv::Rect face = OracleFace(image);
	// A square around the face whose centred window is the face at an
	// integral scale, which keeps every rounded size exact under the turns.
	const int k = std::max(1, (face.width + 12) / 24), w = 24 * k, margin = w / 4, side = w + 2 * margin;
	// A face 100 pixels wide gives k = 4, a window of 96, a margin of 24 and a square of 144. The
	// square is centred on the face, and the next check makes sure that the copy stays inside the
	// photo.
	const int left = face.x + face.width / 2 - side / 2, top = face.y + face.height / 2 - side / 2;
	ASSERT_TRUE(left >= 0 && top >= 0 && left + side <= image.width && top + side <= image.height);
	Gray turned[4] = {{side, side, std::vector<NByte>(static_cast<size_t>(side) * side)}};
	for (int y = 0; y < side; ++y)
	{
		for (int x = 0; x < side; ++x) turned[0].At(x, y) = image.At(left + x, top + y);
	}
	// Each image is the one before it turned by another 90 degrees, so index t also counts the
	// turns and lines up with the cascade entries below.
	for (int t = 1; t < 4; ++t) turned[t] = TurnClockwise(turned[t - 1]);
	const int entries[4] = {0, 5, 11, 6};  // 0, 90, 180, -90 degrees
	const int border = w / 2;
	NUInt32 scores[4] = {};
	int accepted[4] = {};
	for (int t = 0; t < 4; ++t)
	{
		Integral integral = MakeIntegral(turned[t], border, border);
		// The scale is the whole number k, so the window of 24 * k pixels has no rounding that
		// could differ between the turns.
		Classifier c = Bind(faceCascades[entries[t]], turned[t], integral, border, static_cast<float>(k));
		ASSERT_GE(c->LevelCount, 1);
		ASSERT_EQ(c->Levels[0].WindowWidth, w);
		FaceDetection best = Window(0, 0, 0);
		DetectionList results;
		// Border plus margin is the corner of the square's middle window. That window maps onto
		// itself under a quarter turn, so all four scans look at the same pixels.
		const FaceDetection region = Window(border + margin, border + margin, 1);
		ASSERT_EQ(c->Scanner(c.get(), 0, &region, &results.list, &best), N_OK);
		EXPECT_EQ(best.RollAngle, faceCascades[entries[t]].RollAngle);
		scores[t] = best.Confidence;
		accepted[t] = results.list.count;
	}
	// Four scores of 0 would also be equal, so the upright one has to be above 0 for the
	// comparison to mean anything.
	EXPECT_GT(scores[0], 0u);
	for (int t = 1; t < 4; ++t)
	{
		// The turned cascades hold the same features turned, so the totals have to agree exactly,
		// not just closely.
		EXPECT_EQ(scores[t], scores[0]) << "turn " << t;
		EXPECT_EQ(accepted[t], accepted[0]) << "turn " << t;
	}
}

namespace
{

// The scan of one level as the cascade's rules state it: every feature of
// every stage with integer divisions, no early rejection inside a stage.
void PlainScan(const FaceClassifier &c, NInt32 level, std::vector<FaceDetection> &passed, FaceDetection &best)
{
	// Serves as the reference for the classifier's scan. It visits the level's windows row by row
	// with the level's own step, so the accepted windows come out in an order that can be compared
	// index by index.
	const FaceScanLevel &l = c.Levels[level];
	const NUInt32 *t = reinterpret_cast<const NUInt32 *>(c.Integral);
	for (NInt32 y = l.YStart; y < l.YEnd; y += l.Step)
	{
		for (NInt32 x = l.XStart; x < l.XEnd; x += l.Step)
		{
			// Points at the window's corner in the integral; the corner offsets of the level's
			// features are relative to it.
			const NUInt32 *p = t + static_cast<size_t>(y) * c.IntegralWidth + x;
			// The features of all stages lie one after another, so n runs on from stage to stage
			// and is reset for the next window.
			NUInt32 total = 0, n = 0;
			bool accepted = true;
			for (NUInt32 s = 0; s < c.StageCount && accepted; ++s)
			{
				NUInt32 sum = 0;
				for (NUInt32 end = n + c.FeatureCounts[s]; n < end; ++n)
				{
					const FaceFeatureOffsets &o = c.LevelFeatures[level][n];
					const FaceHiddenFeature &h = c.HiddenFeatures[n];
					auto rect = [&](int k) { return static_cast<NInt32>(p[o.Corners[4 * k]] - p[o.Corners[4 * k + 1]] - p[o.Corners[4 * k + 2]] + p[o.Corners[4 * k + 3]]); };
					const NInt32 a = rect(0), b = rect(1) + (h.CornerCount > 8 ? rect(2) : 0);
					// Both integer divisions drop the remainder towards zero, separately. A single
					// division of the combined sum could differ by one and move a value across the
					// end of an interval.
					const NInt32 value = (a - b) / o.Area0 - b / o.Area1;
					// One unsigned comparison tests both ends. With Low 10 and Width 5, a value of
					// 15 gives 5 and is inside, while 9 gives -1, which wraps to 4294967295 and is
					// outside.
					sum += static_cast<NUInt32>(value) - static_cast<NUInt32>(h.Low) <= h.Width ? h.Inside : h.Outside;
				}
				// The sum has to exceed the threshold. A failing stage adds nothing, so a rejected
				// window keeps the total of the stages it passed.
				if (sum <= c.Thresholds[s]) accepted = false;
				else total += sum;
			}
			if (accepted) passed.push_back({x, y, l.WindowWidth, l.WindowHeight, 0, 0, c.RollAngle, total});
			// Rejected windows compete as well, with the total they reached. The strict comparison
			// keeps the first of equal windows in scan order.
			if (total > best.Confidence) best = {x, y, l.WindowWidth, l.WindowHeight, 0, 0, c.RollAngle, total};
		}
	}
}

} // namespace

// The scan divides by multiplying and turns a window away as soon as its
// stage cannot pass: on a photo, every level of the upright and a turned
// cascade still gives the windows, totals and best window of the plain rules.
TEST(FaceClassifier, ScanEqualsThePlainEvaluationOnAPhoto)
{
	Gray image = ReadGray(portrait);
	const int border = 40;
	Integral integral = MakeIntegral(image, border, border);
	// Entry 0 is the upright cascade and entry 5 the one for faces turned by 90 degrees.
	for (int entry : {0, 5})
	{
		FaceClassifier *p = nullptr;
		ASSERT_EQ(FaceClassifierCreate(640, 480, &p), N_OK);
		Classifier c(p);
		ASSERT_EQ(FaceClassifierSetCascade(p, faceCascades[entry]), N_OK);
		ASSERT_EQ(FaceClassifierPrepare(p, static_cast<NUInt32>(image.width + 2 * border + 1),
					  static_cast<NUInt32>(image.height + 2 * border + 1), border, border, integral.get(), 2.0f, 1.5f, 9.0f),
			N_OK);
		// The scales 2, 3, 4.5 and 6.75 lie within the limits, so several different windows are
		// scanned unless the photo is too small for them.
		ASSERT_GE(c->LevelCount, 3);
		size_t accepted = 0;
		for (NInt32 level = 0; level < c->LevelCount; ++level)
		{
			SCOPED_TRACE(testing::Message() << "entry " << entry << " level " << level);
			DetectionList results;
			FaceDetection best{};
			// A null region scans the whole level.
			ASSERT_EQ(c->Scanner(c.get(), level, nullptr, &results.list, &best), N_OK);
			std::vector<FaceDetection> plain;
			FaceDetection plainBest{};
			PlainScan(*c, level, plain, plainBest);
			const std::vector<FaceDetection> items = results.Items();
			// The sizes must match before the loop indexes both lists together.
			ASSERT_EQ(items.size(), plain.size());
			for (size_t i = 0; i < plain.size(); ++i)
			{
				EXPECT_EQ(items[i].X, plain[i].X);
				EXPECT_EQ(items[i].Y, plain[i].Y);
				EXPECT_EQ(items[i].Confidence, plain[i].Confidence);
			}
			EXPECT_EQ(best.X, plainBest.X);
			EXPECT_EQ(best.Y, plainBest.Y);
			EXPECT_EQ(best.Confidence, plainBest.Confidence);
			accepted += plain.size();
		}
		// Without an accepted window at any level the lists would agree by being empty.
		EXPECT_GT(accepted, 0u) << "the face passes somewhere";
	}
}

TEST(FaceCascades, ObliqueEntriesAcceptNothingAndUprightOnesFindOpenCVsFace)
{
	// Entries 0, 5, 6 and 11 are the quarter turns; the eight listed here have angles in between.
	for (int e : {1, 2, 3, 4, 7, 8, 9, 10}) EXPECT_EQ(faceCascades[e].RollAngle % 90 != 0, true) << e;
	Gray image = ReadGray(portrait);
	const cv::Rect face = OracleFace(image);
	ASSERT_GT(face.width, 0);
	// The borders are about a third of the image, rounded: a width of 100 gives 33. Windows can
	// then reach beyond the picture without leaving the integral.
	const int bx = static_cast<int>(image.width * 0.33 + 0.5), by = static_cast<int>(image.height * 0.33 + 0.5);
	Integral integral = MakeIntegral(image, bx, by);
	// The one level scanned has windows as large as the face that OpenCV reports.
	const float scale = static_cast<float>(face.width) / 24.0f;
	for (int e : {0, 1})
	{
		FaceClassifier *p = nullptr;
		ASSERT_EQ(FaceClassifierCreate(640, 480, &p), N_OK);
		Classifier c(p);
		ASSERT_EQ(FaceClassifierSetCascade(p, faceCascades[e]), N_OK);
		ASSERT_EQ(FaceClassifierPrepare(p, static_cast<NUInt32>(image.width + 2 * bx + 1),
					  static_cast<NUInt32>(image.height + 2 * by + 1), bx, by, integral.get(), scale, 1.1f, scale),
			N_OK);
		ASSERT_EQ(c->LevelCount, 1);
		DetectionList results;
		ASSERT_EQ(c->Scanner(c.get(), 0, nullptr, &results.list, nullptr), N_OK);
		double bestIou = 0;
		for (const FaceDetection &d : results.Items())
		{
			// Scan positions count from the corner of the canvas, so the borders come off before
			// the window is compared with a position in the photo.
			const cv::Rect r(d.X - bx, d.Y - by, d.Width, d.Height);
			const double inter = (r & face).area();
			// Overlap as intersection over union: 1 for equal rectangles, 0 for separate ones.
			bestIou = std::max(bestIou, inter / (r.area() + face.area() - inter));
		}
		if (e == 0)
		{
			EXPECT_GE(bestIou, 0.7) << results.list.count << " windows";
		}
		else
		{
			// The oblique entry runs over the same integral and scale as the upright one, so its
			// empty list comes from the cascade and not from the set-up.
			EXPECT_EQ(results.list.count, 0);
		}
	}
}

TEST(FaceCascades, DefaultConfidenceThresholdSeparatesFacesFromNonFaces)
{
	struct Case
	{
		const char *file;
		bool face;
	} cases[] = {{"opencv4/html/227943776_1.jpg", true}, {"examples/data/messi5.jpg", true},
		{"examples/data/building.jpg", false}, {"examples/data/board.jpg", false}, {"examples/data/baboon.jpg", false}};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.file);
		Gray image = ReadGray(std::string("/usr/share/doc/opencv-doc/") + c.file);
		const int bx = static_cast<int>(image.width * 0.33 + 0.5), by = static_cast<int>(image.height * 0.33 + 0.5);
		Integral integral = MakeIntegral(image, bx, by);
		FaceClassifier *p = nullptr;
		ASSERT_EQ(FaceClassifierCreate(640, 480, &p), N_OK);
		Classifier classifier(p);
		ASSERT_EQ(FaceClassifierSetCascade(p, faceCascades[0]), N_OK);
		ASSERT_EQ(FaceClassifierPrepare(p, static_cast<NUInt32>(image.width + 2 * bx + 1),
					  static_cast<NUInt32>(image.height + 2 * by + 1), bx, by, integral.get(), 1.5f, 1.2599211f, 20.0f),
			N_OK);
		DetectionList results;
		// The levels run from the largest windows to the smallest and add to one list, from which
		// the highest score is taken.
		for (NInt32 level = p->LevelCount - 1; level >= 0; --level)
		{
			ASSERT_EQ(p->Scanner(p, level, nullptr, &results.list, nullptr), N_OK);
		}
		NUInt32 best = 0;
		for (const FaceDetection &d : results.Items()) best = std::max(best, d.Confidence);
		// The extractor's confidence of the normalised score.
		const NUInt32 n = p->ScoreNormalizer;
		// The raw score is divided by the normaliser with rounding, then scaled so that a
		// normalised 51200 gives 2 * (50 - 25) = 50, the threshold tested below. Without any
		// window best stays 0 and the confidence is -50.
		const double confidence = 2.0 * ((best + n / 2) / n / 1024.0 - 25.0);
		if (c.face)
		{
			EXPECT_GT(confidence, 50.0);
		}
		else
		{
			EXPECT_LT(confidence, 50.0);
		}
	}
}

TEST(FaceMerge, Predicates)
{
	// The narrower window must be more than two thirds of the wider one: 20 of 30 is exactly two
	// thirds and fails, 67 of 100 passes and 66 fails. The offset may reach a third of the wider
	// window, so 33 of 100 is allowed and 34 is not.
	EXPECT_FALSE(FaceDetectionsSimilar(Window(0, 0, 20), Window(0, 0, 30)));
	EXPECT_TRUE(FaceDetectionsSimilar(Window(0, 0, 67), Window(33, 33, 100)));
	EXPECT_FALSE(FaceDetectionsSimilar(Window(0, 0, 67), Window(34, 0, 100)));
	EXPECT_FALSE(FaceDetectionsSimilar(Window(0, 0, 66), Window(0, 0, 100)));
	// Roll differences are taken around the circle: 170 and -170 are 20 degrees apart, not 340.
	EXPECT_TRUE(FaceDetectionsSimilarRoll(Window(0, 0, 50, 170), Window(0, 0, 50, -170)));
	EXPECT_FALSE(FaceDetectionsSimilarRoll(Window(0, 0, 50, 0), Window(0, 0, 50, 46)));
	// Windows that share just an edge have no common area.
	EXPECT_EQ(FaceRectIntersectionArea(Window(0, 0, 10), Window(10, 0, 10)), 0);
	EXPECT_EQ(FaceRectIntersectionArea(Window(0, 0, 10), Window(5, 5, 10)), 25);
	EXPECT_TRUE(FaceDetectionsOverlap(Window(0, 0, 10), Window(0, 0, 100)));  // all of the small one
	EXPECT_FALSE(FaceDetectionsOverlap(Window(0, 0, 10), Window(5, 5, 10)));  // a quarter
}

TEST(FaceMerge, ClustersChainAndAverage)
{
	// A merged window is the mean of its cluster with the highest confidence among its members,
	// not their sum. In the chain the x values 0, 10 and 20 give 10, with confidence 3. In the
	// weighted mean 33 * 51 / 52 is 32.4 and becomes 32. With equal weights 0 and 11 give 5.5 and
	// become 5. Rolls are averaged around the circle, which is why 170 and -170 give 180 and not
	// 0.
	struct Case
	{
		const char *name;
		std::vector<FaceDetection> in;
		NBool weighted;
		std::vector<FaceDetection> out;
	} cases[] = {
		{"empty", {}, NTrue, {}},
		{"single stays", {Window(5, 6, 30, 17, 9)}, NFalse, {Window(5, 6, 30, 17, 9)}},
		// A-C and C-D similar, A-D not: one cluster, numbered by A.
		{"chain", {Window(0, 0, 30, 0, 1), Window(100, 0, 30), Window(10, 0, 30, 0, 3), Window(20, 0, 30, 0, 2)},
			NFalse, {Window(10, 0, 30, 0, 3), Window(100, 0, 30)}},
		{"rolls 30 and 60", {Window(0, 0, 40, 30), Window(2, 2, 40, 60)}, NTrue, {Window(1, 1, 40, 45)}},
		{"rolls 10 and -10", {Window(0, 0, 40, 10), Window(2, 2, 40, -10)}, NTrue, {Window(1, 1, 40, 0)}},
		{"rolls 170 and -170", {Window(0, 0, 40, 170), Window(2, 2, 40, -170)}, NTrue, {Window(1, 1, 40, 180)}},
		// 76800 weighs 101, 46080 weighs 1.
		{"weights", {Window(0, 0, 40, 0, 76800), Window(102, 0, 40, 0, 46080), Window(10, 0, 40, 0, 46080)}, NTrue,
			{Window(0, 0, 40, 0, 76800), Window(102, 0, 40, 0, 46080)}},
		// Weights 1 and 51: equal weights would give 16.
		{"weighted mean", {Window(0, 0, 100, 0, 46080), Window(33, 0, 100, 0, 61440)}, NTrue, {Window(32, 0, 100, 0, 61440)}},
		{"low scores weigh alike", {Window(0, 0, 40, 0, 5), Window(11, 0, 40, 0, 7)}, NTrue, {Window(5, 0, 40, 0, 7)}},
		// Not similar (widths) but overlapping: the weaker goes, equals both stay.
		{"suppress", {Window(0, 0, 100, 0, 9), Window(10, 10, 40, 0, 8)}, NTrue, {Window(0, 0, 100, 0, 9)}},
		{"equal scores stay", {Window(0, 0, 100, 0, 9), Window(10, 10, 40, 0, 9)}, NTrue,
			{Window(0, 0, 100, 0, 9), Window(10, 10, 40, 0, 9)}},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		DetectionList source(c.in), merged;
		ASSERT_EQ(FaceDetectionMerge(&source.list, &merged.list, c.weighted), N_OK);
		const std::vector<FaceDetection> got = merged.Items();
		// The count is fatal because the loop indexes both vectors; the order matters too, as
		// clusters come out in the order of their first member.
		ASSERT_EQ(got.size(), c.out.size());
		for (size_t i = 0; i < got.size(); ++i)
		{
			const FaceDetection &g = got[i], &e = c.out[i];
			// Comparing all geometry as one vector prints every differing field in a single
			// message.
			EXPECT_EQ(std::vector<int>({g.X, g.Y, g.Width, g.Height, g.Angle1, g.Angle2, g.RollAngle}),
				std::vector<int>({e.X, e.Y, e.Width, e.Height, e.Angle1, e.Angle2, e.RollAngle}))
				<< "entry " << i;
			EXPECT_EQ(g.Confidence, e.Confidence) << "entry " << i;
		}
	}
}

TEST(FaceMerge, TenThousandWindowsMergeWithoutASquareMatrix)
{
	// A chain along x: every window joins its neighbour, so all are one face.
	std::vector<FaceDetection> windows;
	// Neighbours are 10 apart in x and at most 10 in y, within a third of the width of 40, so the
	// windows link up from end to end although the first and last are far apart.
	for (int i = 0; i < 10000; ++i) windows.push_back(Window(i * 10, (i % 3) * 5, 40, 0, static_cast<NUInt32>(i)));
	DetectionList source(windows), merged;
	ASSERT_EQ(FaceDetectionMerge(&source.list, &merged.list, NFalse), N_OK);
	ASSERT_EQ(merged.list.count, 1);
	EXPECT_EQ(merged.Items()[0].Confidence, 9999u);
	// The mean of 0, 10, ..., 99990.
	EXPECT_EQ(merged.Items()[0].X, 49995);
}

TEST(FaceRecords, TemplateSizesSetTheTranslationTypes)
{
	// Sizes with 0 kept blocks are the ones for which no compression is expected, and the helper
	// has to report that through its return value. The values of -1 mark kinds of translation that
	// the size leaves out.
	struct Case
	{
		NInt32 size, center, corner, side, keptBlocks;
		NUInt32 blockBytes;
	} cases[] = {{0, 0, -1, -1, 1, 0}, {1, 0, -1, -1, 1, 2268}, {64, 2, -1, -1, 5, 0}, {128, 2, -1, 0, 9, 0},
		{256, 2, 2, -1, 0, 0}};
	for (const Case &c : cases)
	{
		FaceExtractParams params{};
		ASSERT_EQ(FaceTemplateSizeApply(&params, c.size), N_OK) << c.size;
		EXPECT_EQ(std::vector<NInt32>({params.TemplateSize, params.CenterTranslType, params.CornerTranslType, params.SideTranslType}),
			std::vector<NInt32>({c.size, c.center, c.corner, c.side}));
		FaceCompression compression{};
		// The return value says whether blocks are dropped or cut, so the structure is looked at
		// only when it is true.
		EXPECT_EQ(FaceTemplateSizeCompression(c.size, &compression), c.keptBlocks > 0) << c.size;
		if (c.keptBlocks)
		{
			EXPECT_EQ(std::make_pair(compression.blockCount, compression.blockBytes), std::make_pair(c.keptBlocks, c.blockBytes));
		}
	}
	FaceExtractParams params{};
	ASSERT_EQ(FaceTemplateSizeApply(&params, 256), N_OK);
	// 3 is not a known size. The settings made for 256 just before have to survive the refused
	// call, which the last comparison checks field by field.
	EXPECT_EQ(FaceTemplateSizeApply(&params, 3), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "templateSize is out of range", "templateSize");
	EXPECT_EQ(std::vector<NInt32>({params.TemplateSize, params.CenterTranslType, params.CornerTranslType, params.SideTranslType}),
		std::vector<NInt32>({256, 2, 2, -1}));
}

namespace
{

// The interlace measures in numpy: the columns form is the rows form of the
// transposed image; the smoothing is summed window by window.
const char *const interlaceScript = R"(
import sys, math
import numpy as np
lines = sys.stdin.read().split('\n')
W, H = map(int, lines[0].split())
img = np.array(list(map(int, lines[1].split())), dtype=np.int64).reshape(H, W)
def pairs(img, x, y, w, h, cols):
    x0 = max(x, 0); x1 = min(x0 + w, img.shape[1]); y0 = max(y, 0); y1 = min(y0 + h, img.shape[0])
    s = 0; c = 0
    if not cols:
        for r in range(y0, y1 - 1, 2):
            for q in range(x0, x1): s += abs(img[r + 1, q] - img[r, q]); c += 1
    else:
        for r in range(y0, y1):
            for q in range(x0 + 1, x1 - 1, 2): s += abs(img[r, q - 1] - img[r, q]); c += 1
    return (c // 2 + s) // c if c else 0
def clip(o, e, size):
    return (o, min(o + e, size)) if o >= 0 else (0, min(2 * o + e, size))
def smooth(f):
    K, L = f.shape; out = np.zeros_like(f)
    for k in range(K):
        for i in range(L):
            k0, k1, i0, i1 = max(0, k - 2), min(K, k + 3), max(0, i - 2), min(L, i + 3)
            S = int(f[k0:k1, i0:i1].sum()); c = (k1 - k0) * (i1 - i0)
            out[k, i] = S if c == 25 else (S * 25 + c // 2) // c
    return out
def measure(img, x, y, w, h):
    x0, x1 = clip(x, w, img.shape[1]); y0, y1 = clip(y, h, img.shape[0])
    n = max(y1 - y0, 0) // 2 * 2; half = n // 2; L = x1 - x0
    if half <= 14 or L <= 0: return np.float32(1.0)
    A = img[y0:y0 + n:2, x0:x1]; B = img[y0 + 1:y0 + n:2, x0:x1]
    for _ in range(3): A = smooth(A); B = smooth(B)
    G = 0.0; C = 0.0
    for k in range(7, half - 7):
        for i in range(7, L - 7):
            dy = int(A[k + 1, i] - A[k - 1, i]); dx = int(A[k, i + 1] - A[k, i - 1]); q = 4 * int(B[k, i] - A[k, i])
            G += float(16 * (dy * dy + dx * dx)); C += float((q - dy) ** 2)
    if G < 1: return np.float32(1.0)
    return np.float32(2) * np.float32(math.sqrt(C / G)) - np.float32(0.5)
for line in lines[2:]:
    if not line.strip(): continue
    x, y, w, h, cols = map(int, line.split())
    m = measure(img.T, y, x, h, w) if cols else measure(img, x, y, w, h)
    print(pairs(img, x, y, w, h, cols), repr(float(m)))
)";

// One rectangle to measure, which may reach beyond the image. With columns set, neighbouring
// columns are compared instead of lines.
struct Region
{
	NInt32 x, y, width, height;
	NBool columns;
};

// A bright disc that moved between the fields: even lines see it at
// (cx, cy), odd lines shifted by shift pixels to the right.
Gray Combed(int width, int height, int shift)
{
	Gray g{width, height, std::vector<NByte>(static_cast<size_t>(width) * height)};
	for (int y = 0; y < height; ++y)
	{
		// Shifting the disc on odd lines alone gives the comb edges of an interlaced picture of
		// something moving; a shift of 0 gives the same picture without them.
		const int cx = width / 2 + (y % 2 ? shift : 0), cy = height / 2;
		for (int x = 0; x < width; ++x)
		{
			const double r = std::hypot(x - cx, y - cy);
			// The weak pattern in the background keeps the area around the disc from being
			// perfectly flat.
			g.At(x, y) = static_cast<NByte>(r < height / 4 ? 200 : 40 + (x + y) % 7);
		}
	}
	return g;
}

} // namespace

TEST(FaceInterlace, MeasuresEqualNumpyOnRandomAndCombedImages)
{
	std::vector<Gray> images = {Noise(100, 90, 5), Combed(100, 90, 6), Combed(100, 90, 0)};
	// Besides the full image the regions include negative corners, an odd number of lines, 29
	// lines, which make too few pairs for the measure, a region over the lower right corner, an
	// empty width and a single line. Both directions are covered.
	const std::vector<Region> regions = {{0, 0, 100, 90, NFalse}, {-10, 5, 100, 70, NFalse}, {7, 3, 60, 61, NFalse},
		{10, 20, 50, 29, NFalse}, {0, 0, 100, 90, NTrue}, {3, -4, 80, 90, NTrue}, {90, 80, 40, 40, NFalse},
		{20, 20, 0, 10, NFalse}, {20, 20, 10, 1, NFalse}};
	for (size_t n = 0; n < images.size(); ++n)
	{
		SCOPED_TRACE("image " + std::to_string(n));
		Gray &g = images[n];
		// The script reads the size from the first line, the pixels from the second and one region
		// from each line after that. The second is left empty here and filled below.
		std::vector<std::string> input = {std::to_string(g.width) + " " + std::to_string(g.height), ""};
		for (NByte p : g.pixels) input[1] += std::to_string(p) + " ";
		for (const Region &r : regions)
		{
			std::ostringstream line;
			line << r.x << " " << r.y << " " << r.width << " " << r.height << " " << (r.columns ? 1 : 0);
			input.push_back(line.str());
		}
		const KitTest::PythonOutput reference = KitTest::RunPython(interlaceScript, input);
		ASSERT_TRUE(reference.succeeded);
		// One line comes back per region, so a shorter answer would otherwise shift or overrun the
		// comparison.
		ASSERT_EQ(reference.lines.size(), regions.size());
		auto image = Wrap(g);
		for (size_t i = 0; i < regions.size(); ++i)
		{
			const Region &r = regions[i];
			NInt32 pairs = -1;
			NFloat measure = -1;
			ASSERT_EQ(FaceImageLinePairDifference(image.get(), r.x, r.y, r.width, r.height, &pairs, r.columns), N_OK);
			ASSERT_EQ(FaceImageInterlaceMeasure(image.get(), r.x, r.y, r.width, r.height, &measure, r.columns), N_OK);
			std::istringstream expected(reference.lines[i]);
			int expectedPairs = 0;
			double expectedMeasure = 0;
			expected >> expectedPairs >> expectedMeasure;
			EXPECT_EQ(pairs, expectedPairs) << "region " << i;
			// The script rounds to single precision itself and prints the value in full, so the
			// two results can be compared for equality.
			EXPECT_EQ(measure, static_cast<NFloat>(expectedMeasure)) << "region " << i;
		}
	}
}

TEST(FaceInterlace, EdgeCases)
{
	Gray combed = Combed(120, 100, 8), still = Combed(120, 100, 0);
	auto combedImage = Wrap(combed), stillImage = Wrap(still);
	NFloat comb = 0, progressive = 0;
	ASSERT_EQ(FaceImageInterlaceMeasure(combedImage.get(), 10, 10, 100, 80, &comb, NFalse), N_OK);
	ASSERT_EQ(FaceImageInterlaceMeasure(stillImage.get(), 10, 10, 100, 80, &progressive, NFalse), N_OK);
	// The moving disc has to stand out on the absolute scale and also against the still picture
	// measured over the same region.
	EXPECT_GT(comb, 0.5f);
	EXPECT_LT(progressive, comb);
	// 29 rows, and a uniform region, give 1.0.
	NFloat measure = 0;
	ASSERT_EQ(FaceImageInterlaceMeasure(combedImage.get(), 10, 10, 100, 29, &measure, NFalse), N_OK);
	EXPECT_EQ(measure, 1.0f);
	Gray flat{100, 100, std::vector<NByte>(100 * 100, 77)};
	auto flatImage = Wrap(flat);
	ASSERT_EQ(FaceImageInterlaceMeasure(flatImage.get(), 0, 0, 100, 100, &measure, NFalse), N_OK);
	EXPECT_EQ(measure, 1.0f);
	// x = -10, width 100 covers columns 0..79: what lies beyond does not count.
	Gray changed = combed;
	for (int y = 0; y < changed.height; ++y)
	{
		// Columns 80 and up get new values while the first 80 stay as they were.
		for (int x = 80; x < changed.width; ++x) changed.At(x, y) = static_cast<NByte>(x * y);
	}
	auto changedImage = Wrap(changed);
	NFloat a = 0, b = 0, c = 0;
	// A region that starts before the image loses as much at its far end, which keeps its centre:
	// from -10 to 90 becomes from 0 to 80. It therefore has to equal the region of width 80
	// measured directly, and the changed columns must not matter.
	ASSERT_EQ(FaceImageInterlaceMeasure(combedImage.get(), -10, 0, 100, 100, &a, NFalse), N_OK);
	ASSERT_EQ(FaceImageInterlaceMeasure(changedImage.get(), -10, 0, 100, 100, &b, NFalse), N_OK);
	ASSERT_EQ(FaceImageInterlaceMeasure(combedImage.get(), 0, 0, 80, 100, &c, NFalse), N_OK);
	EXPECT_EQ(a, b);
	EXPECT_EQ(a, c);
	// Odd rows equal to the row above: no difference inside the pairs; a
	// region without a pair gives 0.
	Gray doubled = Noise(40, 40, 9);
	for (int y = 1; y < doubled.height; y += 2)
	{
		for (int x = 0; x < doubled.width; ++x) doubled.At(x, y) = doubled.At(x, y - 1);
	}
	auto doubledImage = Wrap(doubled);
	NInt32 pairs = -1;
	ASSERT_EQ(FaceImageLinePairDifference(doubledImage.get(), 0, 0, 40, 40, &pairs, NFalse), N_OK);
	EXPECT_EQ(pairs, 0);
	// The region lies wholly outside the 40 x 40 image. There is no pair to average over, and the
	// result has to be 0 instead of a division by zero.
	ASSERT_EQ(FaceImageLinePairDifference(doubledImage.get(), 50, 50, 10, 10, &pairs, NFalse), N_OK);
	EXPECT_EQ(pairs, 0);
}

namespace
{

// Detection settings together with the classifier array that they point to. The block refers to
// the array inside the same object, so a copy would still use the array of the first one.
struct Params
{
	FaceClassifier *classifiers[12] = {};
	FaceDetectionParams block{};

	explicit Params(float minScale = 1.0f, float maxScale = 1000.0f)
	{
		block.ConfidenceThreshold = 50.0;
		block.ClassifierCount = 1;
		block.Classifiers = classifiers;
		block.MinScale = minScale;
		// About the cube root of 2, so three steps double the window.
		block.ImageRatioStep = 1.2599211f;
		block.MaxScale = maxScale;
	}
};

// The extractor's scales for a smallest eye distance: the window of scale s
// holds eyes 8 s apart.
float MinScaleForIod(int minIod)
{
	// Rounds down to a power of the step. For 20 pixels, 20 / 8 = 2.5 lies between the third
	// power, 2.0, and the fourth, 2.52, so the scale is 2 and the window 48 pixels wide. The tiny
	// addend keeps the logarithm finite for a distance of 0.
	const double step = static_cast<double>(1.2599211f);
	return static_cast<float>(std::pow(step, std::floor(std::log((minIod + 0x1p-52) / 8.0) / std::log(step))));
}

// Sets the cascade but prepares no levels, because FaceDetectFaces does that for the image it is
// given. The descriptor's tables have to outlive the classifier.
Classifier MakeClassifier(const FaceCascadeDescriptor &cascade)
{
	FaceClassifier *p = nullptr;
	EXPECT_EQ(FaceClassifierCreate(640, 480, &p), N_OK);
	Classifier c(p);
	EXPECT_EQ(FaceClassifierSetCascade(p, cascade), N_OK);
	return c;
}

// The settings are not const because the block is passed on by address. The result is a copy that
// stays valid after the list is disposed.
std::vector<FaceDetection> Detect(Gray &g, Params &params, NBool favorLargest = NFalse)
{
	auto image = Wrap(g);
	DetectionList faces;
	EXPECT_EQ(FaceDetectFaces(image.get(), &params.block, favorLargest, &faces.list), N_OK);
	return faces.Items();
}

// Two 10 x 10 squares shifted by 5 along one axis share 50 of 150 pixels and give a third.
double Iou(const cv::Rect &a, const cv::Rect &b)
{
	const double inter = (a & b).area();
	return inter / (a.area() + b.area() - inter);
}

cv::Rect MiddleTwoThirds(const cv::Rect &r)
{
	// The detector reports the middle of a window as the face, so OpenCV's rectangles are cut in
	// the same way before they are compared. A square of 24 loses 4 on each side and leaves 16.
	return {r.x + (r.width + 3) / 6, r.y + (r.height + 3) / 6, r.width - (r.width + 1) / 3, r.height - (r.height + 1) / 3};
}

// A frame of the opencv-doc cartoon clip, decoded by ffmpeg.
Gray MegamindFrame(int index)
{
	KitTest::ScratchFolder scratch;
	const std::string out = scratch.Path("frame.pgm");
	// The backslash keeps ffmpeg from reading the comma inside eq() as the end of the filter. The
	// frame is written as an 8-bit grey file and read before the scratch folder goes out of scope.
	const std::string command = "ffmpeg -loglevel error -i /usr/share/doc/opencv-doc/examples/data/Megamind.avi -vf "
								"\"select=eq(n\\," + std::to_string(index) + ")\" -vframes 1 -pix_fmt gray -y " + out;
	EXPECT_EQ(std::system(command.c_str()), 0);
	return ReadGray(out);
}

const char *const facePhotos[] = {"opencv4/html/227943776_1.jpg", "opencv4/html/230501201_1.jpg",
	"opencv4/html/face_swapped.jpg", "opencv4/html/faceDetection.png", "examples/data/messi5.jpg"};

} // namespace

TEST(FaceDetector, ArgumentsReductionAndWindowConversion)
{
	Gray g = Noise(100, 80, 3);
	auto image = Wrap(g);
	DetectionList faces;
	Params params;
	// The count is checked before the array: with both wrong, the error names the count. Once the
	// count is valid the null array is reported.
	params.block.ClassifierCount = 0;
	params.block.Classifiers = nullptr;
	EXPECT_EQ(FaceDetectFaces(image.get(), &params.block, NFalse, &faces.list), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "pParams->ClassifierCount is out of range", "pParams->ClassifierCount");
	params.block.ClassifierCount = 1;
	EXPECT_EQ(FaceDetectFaces(image.get(), &params.block, NFalse, &faces.list), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pParams->Classifiers is NULL", "pParams->Classifiers");
	params.block.Classifiers = params.classifiers;
	const HandCascade cascade;  // the classifier borrows its tables
	Classifier c = MakeClassifier(cascade.Descriptor());
	params.classifiers[0] = c.get();
	EXPECT_EQ(FaceDetectFaces(image.get(), &params.block, NFalse, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pFaces is NULL", "pFaces");

	// Below a smallest scale of 4 the image is scanned at full size; from there on it is shrunk
	// first by a whole factor.
	EXPECT_EQ(FaceDetectionReduction(3.99f), 1);
	EXPECT_EQ(FaceDetectionReduction(4.0f), 2);
	EXPECT_EQ(FaceDetectionReduction(5.5f), 3);
	// 3.99 scans the image as it is; 4.0 the 50 x 40 block means at scale 2.
	struct Case
	{
		// Block means of 2 x 2 turn 100 pixels into 50, with borders of 17 in place of 33. Halving
		// the smallest scale from 4 to 2 makes the window cover the same part of the photo.
		float minScale, levelScale;
		NUInt32 integralWidth;
	} cases[] = {{3.99f, 3.99f, 100 + 2 * 33 + 1}, {4.0f, 2.0f, 50 + 2 * 17 + 1}};
	for (const Case &k : cases)
	{
		Params p(k.minScale, 8.0f);
		p.classifiers[0] = c.get();
		Detect(g, p);
		// Detection prepares the classifier it is given, so the integral's width and the first
		// level can be read from it afterwards.
		EXPECT_EQ(c->IntegralWidth, k.integralWidth) << k.minScale;
		ASSERT_GE(c->LevelCount, 1) << k.minScale;
		EXPECT_EQ(c->Levels[0].Scale, k.levelScale) << k.minScale;
	}
	// A factor wider than the image leaves nothing to scan.
	Params huge(120.0f, 200.0f);
	huge.classifiers[0] = c.get();
	EXPECT_TRUE(Detect(g, huge).empty());

	// The corner at (33, 26) is the image's origin once the borders are taken off. The middle two
	// thirds of 24 pixels start at 4 and are 16 wide, the roll is the one passed in, and the score
	// is divided by the normaliser: 7280 * 40 becomes 40.
	FaceDetection window = Window(33, 26, 24, 0, 7280 * 40);
	FaceDetectionWindowToFace(&window, 33, 26, 1, -90, 7280);
	EXPECT_EQ(std::vector<int>({window.X, window.Y, window.Width, window.Height, window.RollAngle}),
		std::vector<int>({4, 4, 16, 16, -90}));
	EXPECT_EQ(window.Confidence, 40u);
}

TEST(FaceDetector, TheFurthestWindowStandsInWhenNonePasses)
{
	// Stage 0 always passes with 1, stage 1 never (a sum of 1 is not above
	// its threshold): every window scores 1 and none is accepted.
	struct TwoStages
	{
		NUInt32 featureCounts[2] = {1, 1};
		// The sum of 1 exceeds the first threshold and not the second, so a window keeps the first
		// stage's vote as its total but is not accepted.
		NUInt32 thresholds[2] = {0, 1};
		NUInt32 totalErrors[2] = {102400, 0};
		FaceCalcFeature calc[2] = {{0, 21, 0, 0, {12, 12, 24, 0, 0, 0}, {}}, {1, 21, 0, 0, {12, 12, 24, 0, 0, 0}, {}}};
		// The interval from -300 to 300 holds any difference of two grey means, so the votes do
		// not depend on the noise.
		FaceHiddenFeature hidden[2] = {{21, 8, -300, 600, 1, 1}, {21, 8, -300, 600, 1, 1}};
	} cascade;
	const FaceCascadeDescriptor descriptor = {0, 24, 24, 2, 2, cascade.featureCounts, cascade.thresholds,
		cascade.totalErrors, cascade.calc, cascade.hidden, nullptr};
	Gray g = Noise(60, 50, 4);
	Classifier c = MakeClassifier(descriptor);
	Params params(1.0f, 1.0f);
	params.classifiers[0] = c.get();
	std::vector<FaceDetection> faces = Detect(g, params);
	// One window is returned although none passed: the best total seen is used as the face.
	ASSERT_EQ(faces.size(), 1u);
	EXPECT_EQ(faces[0].Confidence, 1u);
	EXPECT_EQ(faces[0].Width, 16);
	// With the first stage failing too, no window scores and nothing is found.
	cascade.thresholds[0] = 1;
	// The classifier reads the cascade's own threshold array, so the change above takes effect
	// without setting the cascade again.
	EXPECT_TRUE(Detect(g, params).empty());
}

TEST(FaceDetector, FindsEveryFaceOpenCVFinds)
{
	const float minScale = MinScaleForIod(20);
	// Scale 2 gives 48 pixels. OpenCV gets the same smallest window and the same step between
	// sizes below, so both detectors look for the same range of faces.
	const int smallest = static_cast<int>(24 * minScale + 0.5f);
	cv::CascadeClassifier oracle(cascadeXml);
	ASSERT_FALSE(oracle.empty());
	Classifier c = MakeClassifier(faceCascades[0]);
	std::vector<std::pair<std::string, Gray>> images;
	for (const char *file : facePhotos) images.emplace_back(file, ReadGray(std::string("/usr/share/doc/opencv-doc/") + file));
	for (int frame : {40, 100, 160, 220}) images.emplace_back("Megamind frame " + std::to_string(frame), MegamindFrame(frame));
	int total = 0;
	for (auto &[name, image] : images)
	{
		SCOPED_TRACE(name);
		cv::Mat m(image.height, image.width, CV_8U, image.pixels.data());
		std::vector<cv::Rect> expected;
		oracle.detectMultiScale(m, expected, std::pow(2.0, 1.0 / 3), 3, 0, cv::Size(smallest, smallest));
		Params params(minScale);
		params.classifiers[0] = c.get();
		// The cartoon's dim second face needs the percentile stretch: the
		// converted cascade compares mean differences with fixed intervals
		// where OpenCV's divides by the window's deviation.
		params.block.StretchContrast = NTrue;
		const std::vector<FaceDetection> faces = Detect(image, params);
		for (const cv::Rect &e : expected)
		{
			// A detection matches when it covers the middle of OpenCV's rectangle, since that is
			// the part our detector reports.
			const cv::Rect target = MiddleTwoThirds(e);
			double best = 0;
			for (const FaceDetection &d : faces) best = std::max(best, Iou(target, cv::Rect(d.X, d.Y, d.Width, d.Height)));
			EXPECT_GE(best, 0.7) << "OpenCV's face at " << target.x << ", " << target.y << ", " << target.width;
			++total;
		}
	}
	// Fixes how many faces were compared; with fewer, or none, the loop above would check less and
	// still pass.
	EXPECT_EQ(total, 9);  // the test photos' faces
}

TEST(FaceDetector, EarlyStopKeepsTheLargestFaceAndTheCallersImageStaysAsItWas)
{
	Gray photo = ReadGray(std::string("/usr/share/doc/opencv-doc/") + facePhotos[1]);
	const Gray before = photo;
	Classifier c = MakeClassifier(faceCascades[0]);
	Params params(MinScaleForIod(20));
	params.classifiers[0] = c.get();
	// Both options change pixels before the scan, which is what makes the check of the caller's
	// photo below worth doing.
	params.block.Deinterlace = NTrue;
	params.block.StretchContrast = NTrue;
	// The same settings with and without favouring the largest face, which is the one difference
	// between the two calls.
	const std::vector<FaceDetection> all = Detect(photo, params), largest = Detect(photo, params, NTrue);
	EXPECT_TRUE(photo.pixels == before.pixels);
	ASSERT_FALSE(all.empty());
	ASSERT_FALSE(largest.empty());
	auto widest = [](const std::vector<FaceDetection> &v) {
		return *std::max_element(v.begin(), v.end(), [](const FaceDetection &a, const FaceDetection &b) { return a.Width < b.Width; });
	};
	const FaceDetection a = widest(all), b = widest(largest);
	// Overlap is compared instead of coordinates, so the two runs may differ slightly in position
	// and size.
	EXPECT_GE(Iou(cv::Rect(a.X, a.Y, a.Width, a.Height), cv::Rect(b.X, b.Y, b.Width, b.Height)), 0.7);
	EXPECT_LE(largest.size(), all.size());
}

namespace
{

FaceEyesParams DefaultEyes()
{
	// The frontal classifier is off and null by default. Tests that want it set both fields
	// together, as RollCorrection does.
	return {NTrue, 63, 42, 10, 12, 200000, 0.15707964f, 0.13f, NFalse, nullptr};
}

DetectedFace ToDetected(const FaceDetection &d)
{
	// The raw score is dropped and the confidence set to 0; position, size and roll are what the
	// steps after detection are given here.
	return {d.X, d.Y, d.Width, d.Height, 0, 0, d.RollAngle, 0.0};
}

// Our most confident face of a photo.
DetectedFace BestFace(Gray &image)
{
	Classifier c = MakeClassifier(faceCascades[0]);
	Params params(MinScaleForIod(20));
	params.classifiers[0] = c.get();
	const std::vector<FaceDetection> faces = Detect(image, params);
	EXPECT_FALSE(faces.empty());
	// The zero face has a width of 0, which callers check before they use it.
	if (faces.empty()) return {};
	return ToDetected(*std::max_element(faces.begin(), faces.end(),
		[](const FaceDetection &a, const FaceDetection &b) { return a.Confidence < b.Confidence; }));
}

// Gives the change in roll, not the new roll, so a result of 0 means that the face was already
// upright.
NInt16 RollCorrection(Gray &image, const DetectedFace &face, FaceClassifier *pFrontal = nullptr)
{
	auto handle = Wrap(image);
	FaceEyesParams eyes = DefaultEyes();
	eyes.UseFrontalFaceClassifier = pFrontal != nullptr;
	eyes.FrontalClassifier = pFrontal;
	// The outputs start at values that a correct call has to overwrite, so the zeros expected
	// below cannot be left over from here.
	NInt16 angle1 = 5, angle2 = 6, roll = face.RollAngle;
	double a = -1, b = -1, symmetry = -1;
	EXPECT_EQ(FaceDetectFeatures(handle.get(), &face, &eyes, &angle1, &angle2, &roll, &a, &b, &symmetry), N_OK);
	EXPECT_EQ(std::vector<double>({double(angle1), double(angle2), a, b}), std::vector<double>({0, 0, 0, 0}));
	EXPECT_GE(symmetry, 0.0);
	return static_cast<NInt16>(roll - face.RollAngle);
}

// The photo made mirror-symmetric about the face's centre column.
Gray MirroredAbout(const Gray &image, int axis)
{
	Gray out = image;
	for (int y = 0; y < out.height; ++y)
	{
		// The left side is copied over the right: with the axis at 100, column 101 takes column
		// 99. The copy stops where the mirrored column would lie before the image, and the columns
		// after that keep their pixels.
		for (int x = axis + 1; x < out.width && 2 * axis - x >= 0; ++x) out.At(x, y) = out.At(2 * axis - x, y);
	}
	return out;
}

} // namespace

TEST(FaceFeatures, DefaultEyesAreTheRotatedQuarterPoints)
{
	Gray g = Noise(300, 200, 8);
	auto image = Wrap(g);
	// The face is centred on (140, 98). Its quarter points, before any roll, are (120, 74) and
	// (160, 74).
	const DetectedFace face = {100, 50, 80, 96, 0, 0, 30, 0.0};
	FaceEyesParams eyes = DefaultEyes();
	for (int variant = 0; variant < 2; ++variant)
	{
		// Off, or a crop too small for the vote: the defaults stay.
		if (variant == 0) eyes.UseRadialSymmetry = NFalse;
		else eyes.ObserveX = 2;
		FacePoint left{}, right{};
		double leftConfidence = 0, rightConfidence = 0;
		ASSERT_EQ(FaceLocateEyes(image.get(), &face, 0, 0, 30, &eyes, &left, &right, &leftConfidence, &rightConfidence), N_OK);
		const double a = 30 * 3.141592653589793 / 180, cx = 140, cy = 98;
		auto turned = [&](double x, double y) {
			// Turns the points about the face's centre. At 30 degrees (120, 74) goes to (135, 67)
			// and (160, 74) to (169, 87), each rounded to whole pixels.
			return std::vector<long>({std::lround(cx + (x - cx) * std::cos(a) - (y - cy) * std::sin(a)),
				std::lround(cy + (x - cx) * std::sin(a) + (y - cy) * std::cos(a))});
		};
		EXPECT_EQ(std::vector<long>({left.X, left.Y}), turned(120, 74));
		EXPECT_EQ(std::vector<long>({right.X, right.Y}), turned(160, 74));
		// 25 is the confidence of an eye that was placed by default; one found by the search has
		// 50, which the comparison with OpenCV counts.
		EXPECT_EQ(leftConfidence, 25.0);
		EXPECT_EQ(rightConfidence, 25.0);
	}
	// Faces whose size would divide the pre-scales by 0 or overflow them.
	for (NInt32 width : {0, 70000})
	{
		const DetectedFace bad = {10, 10, width, 50, 0, 0, 0, 0.0};
		FacePoint left{}, right{};
		double lc = 0, rc = 0;
		NInt16 a1 = 0, a2 = 0, roll = 0;
		double va = 0, vb = 0, symmetry = 0;
		// A size that cannot be used has to come back as an error from both entry points, before
		// any scaling is done with it.
		EXPECT_EQ(FaceLocateEyes(image.get(), &bad, 0, 0, 0, &eyes, &left, &right, &lc, &rc), N_E_ARGUMENT) << width;
		EXPECT_EQ(FaceDetectFeatures(image.get(), &bad, &eyes, &a1, &a2, &roll, &va, &vb, &symmetry), N_E_ARGUMENT) << width;
	}
}

TEST(FaceFeatures, RollCorrectionFindsTheMirrorAxis)
{
	Gray photo = ReadGray(portrait);
	const DetectedFace face = BestFace(photo);
	ASSERT_GT(face.Width, 0);
	// A photo mirrored about the face's centre is symmetric at roll 0, so the best correction is
	// known without another detector.
	Gray mirrored = MirroredAbout(photo, static_cast<int>(std::lround(face.X + face.Width / 2.0)));
	EXPECT_EQ(RollCorrection(mirrored, face), 0);
	// The frontal classifier as the extractor makes it: the upright face is
	// among the rolls it accepts best.
	FaceClassifier *p = nullptr;
	ASSERT_EQ(FaceClassifierCreate(2993, 73, &p), N_OK);
	// The size of 3000 x 82 in the next calls is 2993 x 73 with borders of 3 and 4 and the leading
	// entry. Equal scale limits of 3 leave a single level with a window of 72 pixels.
	Classifier frontal(p);
	ASSERT_EQ(FaceClassifierSetCascade(p, faceCascades[0]), N_OK);
	ASSERT_EQ(FaceClassifierPrepare(p, 3000, 82, 3, 4, nullptr, 3.0f, 3.0f, 3.0f), N_OK);
	EXPECT_EQ(RollCorrection(mirrored, face, p), 0);
	// The same face turned by 10 degrees about its centre, which lands in
	// the middle of the turned image.
	for (int degrees : {10, -10})
	{
		SCOPED_TRACE(degrees);
		Gray rolled{mirrored.width, mirrored.height, std::vector<NByte>(mirrored.pixels.size())};
		auto source = Wrap(mirrored), target = Wrap(rolled);
		const int cx = static_cast<int>(std::lround(face.X + face.Width / 2.0));
		const int cy = static_cast<int>(std::lround(face.Y + face.Height / 2.0));
		// The warp puts the face's centre at the middle of the image and turns the picture about
		// it, so the box below just has to be centred there.
		ASSERT_EQ(NGrayscaleImageWarp(source.get(), target.get(), 1.0, cx, cy, -degrees * 3.141592653589793 / 180,
					  rolled.width / 2, rolled.height / 2, -1),
			N_OK);
		const DetectedFace moved = {rolled.width / 2 - face.Width / 2, rolled.height / 2 - face.Height / 2, face.Width,
			face.Height, 0, 0, 0, 0.0};
		const int correction = RollCorrection(rolled, moved);
		// The warp resamples the picture and angles come in whole degrees, so two degrees of
		// difference are accepted.
		EXPECT_LE(std::abs(correction - degrees), 2) << correction;
	}
}

TEST(FaceFeatures, EyesLieOnOpenCVsEyes)
{
	cv::CascadeClassifier oracle("/usr/share/opencv4/haarcascades/haarcascade_eye.xml");
	ASSERT_FALSE(oracle.empty());
	int refined = 0;
	for (const char *file : {facePhotos[0], facePhotos[1], facePhotos[2], facePhotos[3]})
	{
		SCOPED_TRACE(file);
		Gray photo = ReadGray(std::string("/usr/share/doc/opencv-doc/") + file);
		DetectedFace face = BestFace(photo);
		ASSERT_GT(face.Width, 0);
		// The eyes are searched along the corrected roll, the order in which the two steps depend
		// on each other.
		face.RollAngle = static_cast<NInt16>(face.RollAngle + RollCorrection(photo, face));
		auto image = Wrap(photo);
		const FaceEyesParams eyes = DefaultEyes();
		FacePoint ours[2] = {};
		double confidence[2] = {};
		ASSERT_EQ(FaceLocateEyes(image.get(), &face, 0, 0, face.RollAngle, &eyes, &ours[0], &ours[1], &confidence[0],
					  &confidence[1]),
			N_OK);
		const cv::Mat m(photo.height, photo.width, CV_8U, photo.pixels.data());
		// Eyes lie in the upper half of the face. The crop is cut to the photo, because a matrix
		// view must not reach outside its image.
		const cv::Rect upper = cv::Rect(face.X, face.Y, face.Width, face.Height / 2) & cv::Rect(0, 0, m.cols, m.rows);
		std::vector<cv::Rect> found;
		oracle.detectMultiScale(m(upper), found);
		const double d = std::hypot(ours[1].X - ours[0].X, ours[1].Y - ours[0].Y);
		// OpenCV may miss an eye; each one it finds is near one of ours.
		ASSERT_FALSE(found.empty());
		for (const cv::Rect &r : found)
		{
			// Found rectangles count from the corner of the crop, so its offset is added before
			// they are compared with eyes in photo coordinates.
			const double x = upper.x + r.x + r.width / 2.0, y = upper.y + r.y + r.height / 2.0;
			const double nearest = std::min(std::hypot(x - ours[0].X, y - ours[0].Y), std::hypot(x - ours[1].X, y - ours[1].Y));
			// A quarter of the distance between our eyes keeps a match on one side from being
			// mistaken for the other.
			EXPECT_LE(nearest, d / 4) << "OpenCV's eye at " << x << ", " << y;
		}
		refined += confidence[0] == 50.0;
	}
	// At least one photo has to get its first eye from the search, so default positions alone
	// cannot carry the test.
	EXPECT_GE(refined, 1);
}

TEST(FaceFeatures, RadialSymmetryFindsADarkDisc)
{
	// A dark disc of radius 11 on a bright, partly saturated crop.
	Gray g{63, 42, std::vector<NByte>(63 * 42)};
	for (int y = 0; y < g.height; ++y)
	{
		// The disc is 40, the band left of column 15 is 250 and the rest 180.
		for (int x = 0; x < g.width; ++x) g.At(x, y) = std::hypot(x - 30, y - 20) <= 11 ? 40 : x < 15 ? 250 : 180;
	}
	auto image = Wrap(g);
	NInt32 x = -1, y = -1, value = -1;
	ASSERT_EQ(FaceRadialSymmetryPeak(image.get(), 10, 12, &x, &y, &value), N_OK);
	EXPECT_LE(std::abs(x - 30), 1);
	EXPECT_LE(std::abs(y - 20), 1);
	EXPECT_GT(value, 200000);
	// The brightest pixels were 250 before the call, so the search has lowered them to 220 in the
	// image it was given. Callers must pass a crop that may be changed.
	EXPECT_EQ(*std::max_element(g.pixels.begin(), g.pixels.end()), 220);
	// The box mean against a brute force of its clipped windows.
	std::vector<NInt32> values(7 * 5);
	// Some values are negative, which also checks how the mean is rounded below zero.
	for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<NInt32>(i * i % 23) - 5;
	std::vector<NInt32> filtered = values;
	ASSERT_EQ(FaceBoxMeanFilter(filtered.data(), 7, 5, nullptr, 2), N_OK);
	for (int r = 0; r < 5; ++r)
	{
		for (int c = 0; c < 7; ++c)
		{
			NInt64 sum = 0, count = 0;
			for (int rr = std::max(0, r - 2); rr <= std::min(4, r + 2); ++rr)
			{
				// The window is cut at the borders and divided by the number of entries it really
				// holds: 9 in a corner and 25 in the middle.
				for (int cc = std::max(0, c - 2); cc <= std::min(6, c + 2); ++cc, ++count) sum += values[rr * 7 + cc];
			}
			EXPECT_EQ(filtered[r * 7 + c], sum / count) << r << "," << c;
		}
	}
	double asymmetry = -1;
	// Nineteen columns on either side of 30 reach from 11 to 49, so columns 11 to 14 of the bright
	// band have no equal on the right.
	ASSERT_EQ(FaceMirrorAsymmetry(image.get(), 30, 19, 0, 41, &asymmetry), N_OK);
	EXPECT_GT(asymmetry, 0.0);  // the saturated band on the left only
	// A half width of 31 would need column -1, and the call is refused instead of being cut down.
	EXPECT_EQ(FaceMirrorAsymmetry(image.get(), 30, 31, 0, 41, &asymmetry), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_EQ(FaceMirrorAsymmetry(image.get(), 30, 19, 0, 41, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pValue is NULL", "pValue");
}

namespace
{

Gray Blank(int width, int height)
{
	return {width, height, std::vector<NByte>(static_cast<size_t>(width) * height)};
}

std::string PixelLine(const Gray &g)
{
	std::string line = std::to_string(g.width) + " " + std::to_string(g.height);
	// to_string turns the byte into a number, where streaming it would give a character.
	for (NByte p : g.pixels) line += " " + std::to_string(p);
	return line;
}

// Few grey levels in blocks, so some windows are flat and some not.
Gray Patchy(int width, int height, unsigned seed)
{
	std::mt19937 random(seed);
	Gray g = Blank(width, height);
	for (int y = 0; y < height; ++y)
	{
		// Blocks of 7 x 5 pixels take the levels 0, 60 and 120, and about one pixel in nine gets a
		// little noise on top.
		for (int x = 0; x < width; ++x) g.At(x, y) = static_cast<NByte>((x / 7 + y / 5) % 3 * 60 + (random() % 9 == 0 ? random() % 40 : 0));
	}
	return g;
}

} // namespace

TEST(FaceNormalize, CylinderWarpPutsTheEyesInPlace)
{
	Gray source = Noise(252, 312, 21);
	Gray frame = Blank(151, 226);
	auto src = Wrap(source), dst = Wrap(frame);
	// The eyes are 75 pixels apart, the same as in the output frame at (37, 85) and (112, 85).
	// Without turning, the warp is then a plain shift by 100 and 85 and the pixels have to match
	// exactly.
	const FacePoint first = {137, 170}, second = {212, 170};
	ASSERT_EQ(FaceNormalizeByEyes(src.get(), dst.get(), &first, &second, 0, 0), N_OK);
	for (int y = 0; y < frame.height; ++y)
	{
		for (int x = 0; x < frame.width; ++x) ASSERT_EQ(frame.At(x, y), source.At(x + 100, y + 85)) << x << "," << y;
	}
	const double eyes[4] = {137, 170, 212, 170}, out[4] = {37, 85, 112, 85};
	// Called with the same output eyes as the frame above, so the radius of 0.4 is the one
	// argument that can be refused.
	EXPECT_EQ(FaceWarpCylinder(src.get(), eyes, 0, 0, 0.4, out, dst.get()), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "radiusCoef is out of range", "radiusCoef");
	EXPECT_EQ(FaceNormalizeByEyes(src.get(), dst.get(), nullptr, &second, 0, 0), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pFirst is NULL", "pFirst");
	// Turned by 15 degrees the output eyes still sample the input eyes: on
	// images whose value is x - 100, then y - 100, bilinear sampling returns
	// the coordinates (truncated).
	const FacePoint tilted1 = {140, 160}, tilted2 = {208, 176};
	for (int axis = 0; axis < 2; ++axis)
	{
		Gray ramp = Blank(252, 312);
		for (int y = 0; y < ramp.height; ++y)
		{
			// Taking 100 off keeps the coordinates around the eyes within a byte: x = 140 is
			// stored as 40 and x = 208 as 108.
			for (int x = 0; x < ramp.width; ++x) ramp.At(x, y) = static_cast<NByte>(std::clamp((axis ? y : x) - 100, 0, 255));
		}
		auto rampImage = Wrap(ramp);
		ASSERT_EQ(FaceNormalizeByEyes(rampImage.get(), dst.get(), &tilted1, &tilted2, 0.2617993877991494, 0), N_OK);
		const int expected1 = (axis ? tilted1.Y : tilted1.X) - 100, expected2 = (axis ? tilted2.Y : tilted2.X) - 100;
		// One grey level of tolerance allows for the truncated sample and for rounding of the
		// mapped position.
		EXPECT_LE(std::abs(frame.At(37, 85) - expected1), 1) << axis;
		EXPECT_LE(std::abs(frame.At(112, 85) - expected2), 1) << axis;
	}
	// Eyes at the border: what maps outside the source is 0.
	const FacePoint corner1 = {0, 0}, corner2 = {75, 0};
	ASSERT_EQ(FaceNormalizeByEyes(src.get(), dst.get(), &corner1, &corner2, 0, 0), N_OK);
	EXPECT_EQ(frame.At(0, 0), 0);
	// This pixel maps to (-1, -1), just outside the source.
	EXPECT_EQ(frame.At(36, 84), 0);
	// Ten pixels right of and below the output eye is source pixel (10, 10), which shows that the
	// inside of the frame is still sampled.
	EXPECT_EQ(frame.At(37 + 10, 85 + 10), source.At(10, 10));
}

TEST(FaceQuality, GradesAndANumpyReference)
{
	struct Case
	{
		const char *name;
		Gray image;
		std::vector<int> grades;  // grey levels, flat area, sharpness, overall
	};
	Gray levels = Blank(64, 64);
	// 7 and 256 have no common factor, so any 256 consecutive pixels hold all the grey levels.
	for (size_t i = 0; i < levels.pixels.size(); ++i) levels.pixels[i] = static_cast<NByte>(i * 7 % 256);
	std::vector<Case> cases = {{"constant", Gray{40, 30, std::vector<NByte>(1200, 90)}, {0, 0, 0, 0}}};
	for (const Case &c : cases)
	{
		// The wrapper takes a mutable image, while the quality measures are only expected to read
		// it.
		auto image = Wrap(const_cast<Gray &>(c.image));
		FaceQualityDetails q{};
		ASSERT_EQ(FaceGetQualityDetails(image.get(), &q), N_OK);
		EXPECT_EQ(std::vector<int>({q.GrayLevels, q.FlatArea, q.Sharpness, q.Overall}), c.grades) << c.name;
	}
	auto levelsImage = Wrap(levels);
	NInt32 count = 0;
	NByte quality = 0;
	ASSERT_EQ(FaceQualityCountGrayLevels(levelsImage.get(), &count), N_OK);
	EXPECT_EQ(count, 256);
	ASSERT_EQ(FaceQualityFromGrayLevels(levelsImage.get(), count, &quality), N_OK);
	EXPECT_EQ(quality, 255);
	// The points show two slopes: 0 to 128 between 0.5 and 1.0, then 128 to 255 between 1.0 and
	// 4.0, where 2.0 gives 170.
	for (auto [sharpness, grade] : {std::pair{0.5, 0}, {1.0, 128}, {4.0, 255}, {0.75, 64}, {2.0, 170}})
	{
		ASSERT_EQ(FaceQualityFromSharpness(levelsImage.get(), sharpness, &quality), N_OK);
		EXPECT_EQ(quality, grade) << sharpness;
	}
	EXPECT_EQ(FaceQualityFromSharpness(nullptr, 1.0, &quality), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hImage is NULL", "hImage");
	EXPECT_EQ(FaceGetQualityDetails(levelsImage.get(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pFaceQualityDetails is NULL", "pFaceQualityDetails");

	// The three measures in numpy, window by window.
	const char *script = R"(
import sys
import numpy as np
for line in sys.stdin.read().split('\n'):
    if not line.strip(): continue
    v = list(map(int, line.split())); W, H = v[0], v[1]
    img = np.array(v[2:], dtype=np.int64).reshape(H, W)
    flat = 0
    for y in range(H):
        for x in range(W):
            win = img[max(0, y - 4):y + 5, max(0, x - 4):x + 5]
            if 100 * np.bincount(win.ravel(), minlength=256).max() >= 50 * win.size + 50: flat += 1
    s = 0.0
    for y in range(1, H - 1):
        for x in range(1, W - 1):
            s += abs(img[y, x] - img[y - 1:y + 2, x - 1:x + 2].sum() / 9.0)
    print(len(np.unique(img)), flat, repr(s / (W * H)))
)";
	// The sizes are small and not square, so many windows are cut at the borders and a mix-up of
	// width and height would show.
	std::vector<Gray> images = {Noise(31, 23, 1), Patchy(40, 33, 2), Patchy(17, 50, 3)};
	std::vector<std::string> input;
	for (const Gray &g : images) input.push_back(PixelLine(g));
	const KitTest::PythonOutput reference = KitTest::RunPython(script, input);
	ASSERT_TRUE(reference.succeeded);
	ASSERT_EQ(reference.lines.size(), images.size());
	for (size_t i = 0; i < images.size(); ++i)
	{
		auto image = Wrap(images[i]);
		NInt32 grey = 0, flat = 0;
		double sharpness = 0;
		ASSERT_EQ(FaceQualityCountGrayLevels(image.get(), &grey), N_OK);
		// Radius 4 makes windows of 9 x 9. With 50 percent the script calls a full window flat
		// when one level fills at least 41 of its 81 pixels.
		ASSERT_EQ(FaceQualityCountFlatPixels(image.get(), 4, 50, &flat), N_OK);
		ASSERT_EQ(FaceQualityGetSharpness(image.get(), &sharpness), N_OK);
		std::istringstream expected(reference.lines[i]);
		NInt32 expectedGrey = 0, expectedFlat = 0;
		double expectedSharpness = 0;
		expected >> expectedGrey >> expectedFlat >> expectedSharpness;
		EXPECT_EQ(std::make_pair(grey, flat), std::make_pair(expectedGrey, expectedFlat)) << "image " << i;
		// The sum of many fractions depends on the order of the additions, so this one is compared
		// with a tolerance while the two counts have to be equal.
		EXPECT_NEAR(sharpness, expectedSharpness, 1e-12 * expectedSharpness) << "image " << i;
	}
}

TEST(FacePhotometric, WindowFiltersAndTheirCombination)
{
	Gray a = Noise(30, 20, 31), b = Blank(30, 20), narrow = Blank(29, 20);
	auto src = Wrap(a), dst = Wrap(b), small = Wrap(narrow);
	// Both filters share one signature and one set of argument checks, so the loop holds them to
	// the same messages.
	for (auto filter : {FaceImageSelfQuotient, FaceImageLocalHistogramEqualize})
	{
		EXPECT_EQ(filter(src.get(), dst.get(), 0), N_E_ARGUMENT_OUT_OF_RANGE);
		EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "window is out of range", "window");
		EXPECT_EQ(filter(src.get(), small.get(), 2), N_E_ARGUMENT);
		EXPECT_LAST_ERROR(N_E_ARGUMENT, "hDstImage is invalid", "hDstImage");
		EXPECT_EQ(filter(nullptr, dst.get(), 2), N_E_ARGUMENT_NULL);
		EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hSrcImage is NULL", "hSrcImage");
	}
	// A flat full 3 x 3 window: 255 x 4 / 9.
	Gray flat{5, 5, std::vector<NByte>(25, 9)}, out = Blank(5, 5);
	auto flatImage = Wrap(flat), outImage = Wrap(out);
	ASSERT_EQ(FaceImageLocalHistogramEqualize(flatImage.get(), outImage.get(), 1), N_OK);
	// All nine pixels are equal, so the rank is half of them rounded down: 255 * 4 / 9 + 0.5 is
	// 113.8, cut to 113.
	EXPECT_EQ(out.At(2, 2), 113);
	// In the corner two of four pixels count: 127.5 + 0.5 gives 128.
	EXPECT_EQ(out.At(0, 0), 128);  // four pixels
	// A uniform image's ratios are all 1: every quantised value is 0.
	ASSERT_EQ(FaceImageSelfQuotient(flatImage.get(), outImage.get(), 1), N_OK);
	EXPECT_EQ(out.pixels, std::vector<NByte>(25, 255));

	const char *script = R"(
import sys
import numpy as np
for line in sys.stdin.read().split('\n'):
    if not line.strip(): continue
    v = list(map(int, line.split())); r, W, H = v[0], v[1], v[2]
    img = np.array(v[3:], dtype=np.int64).reshape(H, W); out = []
    for y in range(H):
        for x in range(W):
            win = img[max(0, y - r):y + r + 1, max(0, x - r):x + r + 1]
            below = int((win < img[y, x]).sum()); equal = int((win == img[y, x]).sum())
            out.append(int(0.5 + 255 * (below + equal // 2) / win.size))
    print(' '.join(map(str, out)))
)";
	// The last image is 5 pixels wide and its window 7, so no window there has its full width.
	std::vector<std::pair<int, Gray>> cases = {{1, Noise(13, 9, 5)}, {4, Patchy(30, 25, 6)}, {3, Noise(5, 40, 7)}};
	std::vector<std::string> input;
	for (const auto &[radius, g] : cases) input.push_back(std::to_string(radius) + " " + PixelLine(g));
	const KitTest::PythonOutput reference = KitTest::RunPython(script, input);
	ASSERT_TRUE(reference.succeeded);
	ASSERT_EQ(reference.lines.size(), cases.size());
	for (size_t i = 0; i < cases.size(); ++i)
	{
		Gray &g = cases[i].second;
		auto image = Wrap(g);
		// In place: the source is read in full before any pixel is written.
		ASSERT_EQ(FaceImageLocalHistogramEqualize(image.get(), image.get(), cases[i].first), N_OK);
		std::string got;
		for (NByte p : g.pixels) got += (got.empty() ? "" : " ") + std::to_string(p);
		// Text is compared with text, since the script prints one line of numbers per image.
		EXPECT_EQ(got, reference.lines[i]) << "case " << i;
	}

	// The combination: chained with every filter off is the stretch alone;
	// summed with one filter on is that filter of the stretched image.
	Gray face = Patchy(151, 226, 8), result = Blank(151, 226), expected = Blank(151, 226), stretched = Blank(151, 226);
	Gray thinner = Blank(150, 226);
	auto faceImage = Wrap(face), resultImage = Wrap(result), expectedImage = Wrap(expected);
	auto stretchedImage = Wrap(stretched), thinnerImage = Wrap(thinner);
	// The normalisation starts with this stretch, so the expected results below are built from the
	// stretched image and not from the face.
	ASSERT_EQ(NGrayscaleImageStretchPercentileDst(faceImage.get(), stretchedImage.get(), 1), N_OK);
	FaceExtractParams params{};
	params.PhnSqiBlurRadius = params.PhnLocalHistogramEqualizationRadius = params.PhnLocalVarianceNormalizationRadius = 4;
	params.SumPhotometricNormalizations = NTrue;
	// Summing with no filter switched on has no outputs to average and is refused.
	EXPECT_EQ(FacePhotometricNormalize(faceImage.get(), resultImage.get(), &params), N_E_NOT_IMPLEMENTED);
	EXPECT_EQ(FacePhotometricNormalize(faceImage.get(), thinnerImage.get(), &params), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "Source and destination images must have the same width and height", nullptr);
	params.SumPhotometricNormalizations = NFalse;
	ASSERT_EQ(FacePhotometricNormalize(faceImage.get(), resultImage.get(), &params), N_OK);
	EXPECT_TRUE(result.pixels == stretched.pixels);
	params.SumPhotometricNormalizations = NTrue;
	params.UsePhnLocalHistogramEqualization = NTrue;
	ASSERT_EQ(FacePhotometricNormalize(faceImage.get(), resultImage.get(), &params), N_OK);
	// The expected image comes from the same filter called directly; the loop above has checked
	// that filter against numpy.
	ASSERT_EQ(FaceImageLocalHistogramEqualize(stretchedImage.get(), expectedImage.get(), 4), N_OK);
	EXPECT_TRUE(result.pixels == expected.pixels);
	// All three summed: the rounded mean of the three outputs.
	params.UsePhnSqiWithGlobalHistEq = params.UsePhnLocalVarianceNormalization = NTrue;
	ASSERT_EQ(FacePhotometricNormalize(faceImage.get(), resultImage.get(), &params), N_OK);
	Gray sqi = Blank(151, 226);
	auto sqiImage = Wrap(sqi);
	ASSERT_EQ(FaceImageSelfQuotient(stretchedImage.get(), sqiImage.get(), 4), N_OK);
	KitTest::Owned<NObject_> local;
	// The result is a new image that the call makes, so its rows are read below with its own
	// stride instead of the face's width.
	ASSERT_EQ(NGrayscaleImageNormalizeLocal(stretchedImage.get(), 4, 128, 32, local.out()), N_OK);
	void *pLocal = nullptr;
	NSizeType localStride = 0;
	ASSERT_EQ(NImageGetPixels(local.get(), &pLocal), N_OK);
	ASSERT_EQ(NImageGetStride(local.get(), &localStride), N_OK);
	// A coarse grid of pixels is enough here, because the formula is the same at every pixel.
	for (int y = 0; y < 226; y += 15)
	{
		for (int x = 0; x < 151; x += 7)
		{
			const int sum = sqi.At(x, y) + expected.At(x, y) + static_cast<const NByte *>(pLocal)[y * localStride + x];
			// Adding 1 before the division by 3 rounds to the nearest whole number: a sum of 4
			// gives 1 and a sum of 5 gives 2.
			ASSERT_EQ(result.At(x, y), (sum + 1) / 3) << x << "," << y;
		}
	}
}

namespace
{

struct BankDeleter
{
	void operator()(FaceFilterBank *p) const noexcept { FaceFilterBankFree(p); }
};
using Bank = std::unique_ptr<FaceFilterBank, BankDeleter>;

// The extractor's dense grid over a 151 x 226 face.
Bank DenseBank()
{
	// Nine scales and sixteen orientations. The grid has 27 columns from 10 to 140 and 42 rows
	// from 10 to 215, five pixels apart, which makes 1134 points. Tests below use these counts to
	// find a point's values.
	FaceFilterBank *p = nullptr;
	EXPECT_EQ(FaceFilterBankCreate(0, 9, 16, &p), N_OK);
	Bank bank(p);
	std::vector<NInt32> xs, ys;
	for (NInt32 x = 10; x <= 140; x += 5) xs.push_back(x);
	for (NInt32 y = 10; y <= 215; y += 5) ys.push_back(y);
	EXPECT_EQ(FaceFilterBankSelect(p, xs.data(), static_cast<NInt32>(xs.size()), ys.data(), static_cast<NInt32>(ys.size()), 151, 226), N_OK);
	return bank;
}

// One overall magnitude followed by 9 * 16 = 144 filter magnitudes, grouped by scale.
constexpr size_t gaborValues = 145;

std::vector<double> Responses(Gray &g, const FaceFilterBank *pBank)
{
	// Points lie row after row, so the values of column c in row r start at (r * XCount + c) *
	// 145.
	std::vector<double> out(static_cast<size_t>(pBank->XCount) * pBank->YCount * gaborValues);
	auto image = Wrap(g);
	EXPECT_EQ(FaceFilterBankGetResponses(image.get(), pBank, out.data()), N_OK);
	return out;
}

} // namespace

TEST(FaceGabor, KernelsConstantImagesAndStrides)
{
	Bank bank = DenseBank();
	ASSERT_TRUE(bank);
	std::vector<int> widths;
	for (int s = 0; s < 9; ++s) widths.push_back(bank->Kernels[s * 16]->Width);
	// Each width is twice a half width plus 1, where the half width is 8 * 2^(s / 4) rounded up:
	// scale 1 has 9.51, so 10 and a width of 21.
	EXPECT_EQ(widths, std::vector<int>({17, 21, 25, 29, 33, 41, 47, 55, 65}));
	Gray flat{151, 226, std::vector<NByte>(151 * 226, 173)};
	double largest = 0;
	// The kernels have their mean taken out, also where the border cuts them, so a flat image
	// leaves nothing but rounding.
	for (double v : Responses(flat, bank.get())) largest = std::max(largest, std::fabs(v));
	EXPECT_LT(largest, 1e-9);
	// Rows that are not width pixels apart.
	std::vector<NByte> padded(152 * 226);
	KitTest::Owned<NObject_> strided;
	ASSERT_EQ(NImageCreateWrapper(npfGrayscale, 151, 226, 152, padded.data(), padded.size(), NFalse, 0, strided.out()), N_OK);
	std::vector<double> out(27 * 42 * gaborValues);
	// The filters run over the pixels as one block of 151 per row, so an image with a stride of
	// 152 has to be refused instead of being read askew.
	EXPECT_EQ(FaceFilterBankGetResponses(strided.get(), bank.get(), out.data()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hImage is invalid", "hImage");
	// The bank was selected for a width of 151, and the lower level call answers 150 with its own
	// code.
	EXPECT_EQ(FaceFilterBankRespond(bank.get(), 150, 226, padded.data(), out.data(), out.data()), -2);
}

TEST(FaceGabor, SeparableResponsesEqualTheDirectDefinition)
{
	Bank bank = DenseBank();
	Gray face = Noise(151, 226, 41);
	const std::vector<double> ours = Responses(face, bank.get());
	// 50 random grid points, near the borders too, against numpy's sums of
	// the kernel formula over the clipped windows.
	std::mt19937 random(7);
	std::vector<std::pair<int, int>> points;  // (column, row) of the grid
	for (int i = 0; i < 50; ++i) points.emplace_back(static_cast<int>(random() % 27), static_cast<int>(random() % 42));
	const char *script = R"(
import sys, math
import numpy as np
lines = sys.stdin.read().split('\n')
v = list(map(int, lines[0].split())); W, H = v[0], v[1]
img = np.array(v[2:], dtype=np.float64).reshape(H, W)
for line in lines[1:]:
    if not line.strip(): continue
    x, y = map(int, line.split()); mags = []
    for i in range(9):
        k = math.pi * 2 ** -(i / 4 + 1); d = k * k / (4 * math.pi ** 2); f = math.ceil(4 * math.pi / k)
        t0, t1, l0, l1 = y - min(f, y), y + min(f, H - 1 - y), x - min(f, x), x + min(f, W - 1 - x)
        vv, uu = np.mgrid[t0 - y:t1 - y + 1, l0 - x:l1 - x + 1]
        win = img[t0:t1 + 1, l0:l1 + 1]
        for j in range(16):
            th = j * math.pi / 16
            K = d * np.exp(-d * (uu ** 2 + vv ** 2) / 2) * np.exp(1j * k * (uu * math.cos(th) + vv * math.sin(th)))
            r = (win * K).sum() - win.sum() * K.mean()
            mags.append(abs(r))
    print(repr(math.sqrt(sum(m * m for m in mags))), ' '.join(map(repr, mags)))
)";
	std::vector<std::string> input = {PixelLine(face)};
	// Grid indexes become pixels here, with the start of 10 and the step of 5 used in DenseBank.
	for (auto [c, r] : points) input.push_back(std::to_string(10 + 5 * c) + " " + std::to_string(10 + 5 * r));
	const KitTest::PythonOutput reference = KitTest::RunPython(script, input);
	ASSERT_TRUE(reference.succeeded);
	ASSERT_EQ(reference.lines.size(), points.size());
	for (size_t i = 0; i < points.size(); ++i)
	{
		std::istringstream expected(reference.lines[i]);
		const double *pOurs = ours.data() + (static_cast<size_t>(points[i].second) * 27 + points[i].first) * gaborValues;
		for (size_t k = 0; k < gaborValues; ++k)
		{
			double value = 0;
			expected >> value;
			// The tolerance is relative to the value, with a small part of the point's overall
			// magnitude added, because a response near zero is a difference of large sums.
			ASSERT_NEAR(pOurs[k], value, 1e-9 * std::fabs(value) + 1e-12 * pOurs[0]) << "point " << i << " value " << k;
		}
	}
}

TEST(FaceGabor, MirroredOrientationsAgreeOnTheMirrorAxis)
{
	FaceFilterBank *p = nullptr;
	ASSERT_EQ(FaceFilterBankCreate(0, 9, 16, &p), N_OK);
	Bank bank(p);
	// Column 75 is the middle of 151, so the windows around it are cut alike on both sides.
	const NInt32 xs[] = {75}, ys[] = {40, 113, 190};
	ASSERT_EQ(FaceFilterBankSelect(p, xs, 1, ys, 3, 151, 226), N_OK);
	Gray face = Noise(151, 226, 43);
	for (int y = 0; y < face.height; ++y)
	{
		// The right side takes the left one's pixels about column 75: 76 from 74 and 150 from 0.
		for (int x = 76; x < face.width; ++x) face.At(x, y) = face.At(150 - x, y);
	}
	const std::vector<double> r = Responses(face, p);
	for (size_t point = 0; point < 3; ++point)
	{
		const double *v = r.data() + point * gaborValues + 1;
		for (int s = 0; s < 9; ++s)
		{
			for (int j = 1; j < 8; ++j)
			{
				// Mirroring turns orientation j into 16 - j. Orientations 0 and 8 are their own
				// mirror images and are left out of the loop.
				EXPECT_NEAR(v[s * 16 + j], v[s * 16 + 16 - j], 1e-9 * v[s * 16 + j]) << point << " " << s << " " << j;
			}
		}
	}
}

namespace
{

// Banks, settings and made-up responses for the encoder. The settings borrow both banks, so they
// are valid as long as this object lives.
struct EncodingSetup
{
	Bank coarse, dense;
	FaceExtractParams params{};
	std::vector<double> coarseResponses, denseResponses;

	EncodingSetup()
	{
		FaceFilterBank *p = nullptr;
		EXPECT_EQ(FaceFilterBankCreate(0, 9, 16, &p), N_OK);
		coarse.reset(p);
		const NInt32 coarseXs[] = {15, 30, 45, 60, 75, 90, 105, 120, 135};
		const NInt32 coarseYs[] = {15, 30, 45, 60, 65, 75, 80, 90, 96, 105, 110, 120, 125, 135, 140, 150, 155, 165, 170, 180,
			185, 195, 210};
		EXPECT_EQ(FaceFilterBankSelect(p, coarseXs, 9, coarseYs, 23, 151, 226), N_OK);
		dense = DenseBank();
		params.ScaleCount = 9;
		params.OrientationCount = 16;
		params.CoarseBank = coarse.get();
		params.DenseBank = dense.get();
		params.UseDiffsBetweenDirections = params.UseDiffsBetweenScales = NTrue;
		// Random magnitudes stand for the filter output, since the encoder just compares numbers.
		// The fixed seed keeps the bits the same within a build.
		std::mt19937_64 random(99);
		std::uniform_real_distribution<double> magnitude(0.0, 100.0);
		// 207 is the coarse grid of 9 columns and 23 rows, and 1134 is the dense grid of 27 by 42.
		coarseResponses.resize(207 * gaborValues);
		denseResponses.resize(1134 * gaborValues);
		for (double &v : coarseResponses) v = magnitude(random);
		for (double &v : denseResponses) v = magnitude(random);
	}

	// The record's blocks as hex strings, each of the record's block size.
	std::vector<std::string> Encode(int type)
	{
		KitTest::Owned<NObject_> record;
		EXPECT_EQ(NLRecordCreate(0, record.out()), N_OK);
		// Type 0 encodes the coarse responses into one block; other types are passed on as the
		// kind of translation and use the dense ones.
		if (type == 0) EXPECT_EQ(FaceEncodeCoarseBlock(&params, coarseResponses.data(), record.get()), N_OK);
		else EXPECT_EQ(FaceEncodeTranslatedBlocks(&params, denseResponses.data(), type, record.get()), N_OK);
		NLRecordData &data = FaceRecordOf(record.get());
		std::vector<std::string> blocks;
		for (NInt b = 0; b < data.subrecords.count; ++b)
		{
			static const char digits[] = "0123456789abcdef";
			std::string hex;
			const NByte *pData = SubrecordsOf(data)[b].pData;
			for (NUInt32 i = 0; i < data.subrecordSize; ++i) hex += std::string{digits[pData[i] >> 4], digits[pData[i] & 15]};
			blocks.push_back(hex);
		}
		return blocks;
	}
};

std::string ValuesLine(const std::vector<double> &values)
{
	std::ostringstream line;
	// Seventeen significant digits bring a double back exactly, so the script compares the same
	// numbers as the encoder.
	line.precision(17);
	for (double v : values) line << v << ' ';
	return line.str();
}

} // namespace

TEST(FaceEncode, BlockSizesTranslationsAndSkippedRows)
{
	EncodingSetup setup;
	// A block has 81 vectors of 8 scales and 54 of 9. Directions give 81 * 128 + 54 * 144 bits,
	// which is 2268 bytes. Scale differences skip one scale, so they add 81 * 96 + 54 * 112 bits
	// or 1728 bytes, together 3996. With both off the block is still there but empty.
	struct Case
	{
		NBool directions, scales;
		size_t bytes;
	} sizes[] = {{NTrue, NTrue, 3996}, {NTrue, NFalse, 2268}, {NFalse, NFalse, 0}};
	for (const Case &c : sizes)
	{
		setup.params.UseDiffsBetweenDirections = c.directions;
		setup.params.UseDiffsBetweenScales = c.scales;
		const std::vector<std::string> blocks = setup.Encode(0);
		ASSERT_EQ(blocks.size(), 1u);
		EXPECT_EQ(blocks[0].size(), 2 * c.bytes);
	}
	// The loop ended with both kinds of bits off, so they are switched on again before blocks are
	// compared.
	setup.params.UseDiffsBetweenDirections = setup.params.UseDiffsBetweenScales = NTrue;
	const std::vector<std::string> type1 = setup.Encode(1), type2 = setup.Encode(2), type3 = setup.Encode(3);
	// Types 1 and 2 hold the centre and four shifted blocks each, and type 3 holds the centre with
	// both sets of four.
	EXPECT_EQ(std::vector<size_t>({type1.size(), type2.size(), type3.size()}), std::vector<size_t>({5, 5, 9}));
	EXPECT_EQ(type3[0], type1[0]);  // centre first
	EXPECT_EQ(std::vector<std::string>(type3.begin(), type3.begin() + 5), type2);
	EXPECT_EQ(std::vector<std::string>(type3.begin() + 5, type3.end()), std::vector<std::string>(type1.begin() + 1, type1.end()));
	// Random responses make shifted blocks differ; equal ones would mean that the shift was
	// ignored.
	EXPECT_NE(type3[0], type3[1]);
	// Neutral models leave the bits as they were.
	setup.params.UseClusterNormalization = NTrue;
	EXPECT_EQ(setup.Encode(3), type3);
	// Second-window vectors 36 to 107 are coarse rows 5, 7, ..., 19.
	const std::vector<std::string> before = setup.Encode(0);
	// The first window uses the even rows from 4 to 20, so these odd rows belong to the second
	// window alone.
	for (int row = 5; row <= 19; row += 2)
	{
		// Taking the values from 100 reverses each comparison between them, so the bits would
		// change if these rows were encoded.
		for (size_t i = row * 9 * gaborValues; i < (row + 1) * 9 * gaborValues; ++i) setup.coarseResponses[i] = 100 - setup.coarseResponses[i];
	}
	EXPECT_EQ(setup.Encode(0), before);
	// The record is null and the type of 4 is not one of the three used above; the null record is
	// what gets reported.
	EXPECT_EQ(FaceEncodeTranslatedBlocks(&setup.params, setup.denseResponses.data(), 4, nullptr), N_E_ARGUMENT_NULL);
	std::vector<double> vectors(3 * 145, 1.0);
	std::vector<NByte> output(10);
	NSizeType written = 0;
	// Three vectors need 96 bytes with both kinds of differences, and the buffer has 10.
	EXPECT_EQ(FaceEncodeVectors(vectors.data(), 3, 9, 16, 0, -1, NFalse, nullptr, 0, NTrue, NTrue, output.data(), 10, &written), N_E_FAILED);
}

TEST(FaceEncode, BitsEqualANumpyReEncoding)
{
	EncodingSetup setup;
	// Switched on although the models are neutral, so the path through the normalisation is
	// compared with numpy too.
	setup.params.UseClusterNormalization = NTrue;
	const std::vector<std::string> coarse = setup.Encode(0), translated = setup.Encode(2);
	const char *script = R"(
import sys
import numpy as np
lines = sys.stdin.read().split('\n')
def vectors(line):
    return np.array(list(map(float, line.split()))).reshape(-1, 145)
def encode(vecs, S, O, skip):
    out = bytearray()
    for g, v in enumerate(vecs):
        if skip[0] <= g <= skip[1]: continue
        x = v[1:]; n = S * O
        means = [sum(x[s * O:(s + 1) * O].tolist()) / O for s in range(S)]
        bits = [x[i] - x[i // O * O + (i % O + 1) % O] > 0 for i in range(n)]
        bits += [(x[l] - means[l // O]) - (x[l + 2 * O] - means[l // O + 2]) > 0 for l in range(O * (S - 2))]
        for k in range(0, len(bits), 8):
            out.append(sum(1 << j for j, b in enumerate(bits[k:k + 8]) if b))
    return out
def block(points, first, second):
    one = [np.concatenate(([0.0], points[p][1:129])) for p in first]
    return (encode(one, 8, 16, (0, -1)) + encode([points[p] for p in second], 9, 16, (36, 107))).hex()
coarse, dense = vectors(lines[0]), vectors(lines[1])
rows = [0, 1, 2, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 22]
print(block(coarse, [(4 + 2 * i) * 9 + j for i in range(9) for j in range(9)], [r * 9 + j for r in rows for j in range(9)]))
for s1, s2 in zip([298, 270, 272, 324, 326], [28, 0, 2, 54, 56]):
    print(block(dense, [s1 + 81 * i + 3 * j for i in range(9) for j in range(9)], [s2 + 81 * i + 3 * j for i in range(14) for j in range(9)]))
)";
	// The first input line holds the coarse responses and the second the dense ones, 145 values
	// per point.
	const KitTest::PythonOutput reference =
		KitTest::RunPython(script, {ValuesLine(setup.coarseResponses), ValuesLine(setup.denseResponses)});
	ASSERT_TRUE(reference.succeeded);
	// One line for the coarse block and five for the translated ones.
	ASSERT_EQ(reference.lines.size(), 6u);
	ASSERT_EQ(coarse.size(), 1u);
	EXPECT_EQ(coarse[0], reference.lines[0]);
	ASSERT_EQ(translated.size(), 5u);
	// The blocks come centre first, then the four corners. Dense point 298 is row 11, column 1,
	// which is pixel (15, 65), the start of the coarse first window. The other starts lie one grid
	// step, or 5 pixels, away in both directions, and points within a block are three steps apart.
	for (size_t b = 0; b < 5; ++b) EXPECT_EQ(translated[b], reference.lines[b + 1]) << "block " << b;
}

} // namespace FaceDetectionCases
