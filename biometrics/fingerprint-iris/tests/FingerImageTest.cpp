// The image front end of fingerprint extraction: enhancement and
// normalisation, then cropping, resampling and coordinate conversion.

#include "FingerTestImages.h"

#include <KitOwned.h>
#include <KitTest.h>
#include <NFRecord.h>

#include "fingerprint/Enhance.h"
#include "fingerprint/Preparation.h"
#include "subrecord/SubRecordData.h"

#include <algorithm>
#include <random>

namespace FingerImageCases
{

using namespace Biometrics;
using FingerTest::Image;

namespace
{

Image Noise(int width, int height, unsigned seed)
{
	std::mt19937 random(seed);
	return Image(width, height, [&](int, int) { return static_cast<int>(random() % 256); });
}

// The clipped window mean, pixel by pixel.
std::vector<uint8_t> ReferenceMean(const Image &image, int w)
{
	std::vector<uint8_t> out;
	for (int y = 0; y < image.Height(); ++y)
	{
		for (int x = 0; x < image.Width(); ++x)
		{
			long sum = 0, count = 0;
			for (int v = std::max(0, y - w); v <= std::min(image.Height() - 1, y + w); ++v)
			{
				for (int u = std::max(0, x - w); u <= std::min(image.Width() - 1, x + w); ++u, ++count) sum += image.At(u, v);
			}
			out.push_back(static_cast<uint8_t>(sum / count));
		}
	}
	return out;
}

} // namespace

TEST(FingerEnhance, WindowMeansInPlaceMatchThePixelByPixelMean)
{
	struct Case
	{
		int width, height, w;
	} cases[] = {{1, 1, 1}, {1, 9, 1}, {9, 1, 2}, {17, 13, 0}, {17, 13, 1}, {17, 13, 4}, {40, 30, 12}, {12, 7, 50}, {9, 6, 5},
		{10, 4, 5}, {11, 8, 6}};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " w " << c.w);
		const Image source = Noise(c.width, c.height, static_cast<unsigned>(c.width * 100 + c.w));
		Image inPlace(source);
		ASSERT_EQ(FingerBoxMean(c.width, c.height, inPlace.Rows(), c.w), N_OK);
		EXPECT_EQ(inPlace.Pixels(), ReferenceMean(source, c.w));
		if (c.w != 1) continue;
		Image destination(c.width, c.height);
		ASSERT_EQ(FingerMean3x3(c.width, c.height, source.Rows(), destination.Rows()), N_OK);
		EXPECT_EQ(destination.Pixels(), ReferenceMean(source, 1));
		ASSERT_EQ(FingerMean3x3InPlace(c.width, c.height, destination.Rows()), N_OK);
		EXPECT_EQ(destination.Pixels(), ReferenceMean(Image(c.width, c.height, ReferenceMean(source, 1)), 1));
	}
	// A window larger than the image averages all of it into every pixel.
	Image whole(3, 2, [](int x, int y) { return 10 * (x + 3 * y); });
	ASSERT_EQ(FingerBoxMean(3, 2, whole.Rows(), 1000), N_OK);
	EXPECT_EQ(whole.Pixels(), std::vector<uint8_t>(6, 25));
}

TEST(FingerEnhance, LocalRangeNormalisation)
{
	// Around the centre of a 3 x 3 image the smoothed value is 100 and the
	// mean distance of the input from it 50.
	struct Case
	{
		int centre, others, last, expected;
	} cases[] = {{200, 144, 142, 255}, {120, 154, 153, 178}};
	for (const Case &c : cases)
	{
		Image input(3, 3, [&](int x, int y) { return x == 1 && y == 1 ? c.centre : x == 2 && y == 2 ? c.last : c.others; });
		Image smoothed(3, 3, [](int, int) { return 100; });
		if (c.centre == 120)
		{
			// 6 x 54 + 2 x 53 + 20 = 450.
			input.At(0, 0) = 153;
		}
		ASSERT_EQ(FingerNormalizeLocalRange(3, 3, input.Rows(), smoothed.Rows(), 1), N_OK);
		EXPECT_EQ(smoothed.At(1, 1), c.expected) << c.centre;
	}
	// A flat area is left as it is.
	Image flat(8, 8, [](int, int) { return 77; });
	Image same(flat);
	ASSERT_EQ(FingerNormalizeLocalRange(8, 8, flat.Rows(), same.Rows(), 3), N_OK);
	EXPECT_EQ(same.Pixels(), flat.Pixels());
}

TEST(FingerEnhance, LocalRangeNormalisationFollowsTheRuleAtEveryPixel)
{
	// Each pixel against the rule on its clipped window: the mean distance g
	// of the input from the smoothed image, the input stretched from s - g
	// to s + g (clamped to 0..255) around the smoothed value s; windows
	// inside, across and wider than the image.
	for (const int w : {0, 2, 7, 40})
	{
		SCOPED_TRACE(w);
		const int width = 37, height = 23;
		const Image input = Noise(width, height, 11u + static_cast<unsigned>(w));
		Image smoothed(width, height, [&](int x, int y) { return std::clamp(input.At(x, y) / 2 + 60 + (x * y) % 40, 0, 255); });
		const Image before(smoothed);
		std::vector<uint8_t> expected;
		for (int y = 0; y < height; ++y)
		{
			for (int x = 0; x < width; ++x)
			{
				long sum = 0, count = 0;
				for (int v = std::max(0, y - w); v <= std::min(height - 1, y + w); ++v)
				{
					for (int u = std::max(0, x - w); u <= std::min(width - 1, x + w); ++u, ++count)
						sum += std::abs(before.At(u, v) - input.At(u, v));
				}
				const int g = static_cast<int>(sum / count), s = before.At(x, y), v = input.At(x, y);
				const int low = std::max(0, s - g), high = std::min(255, s + g);
				expected.push_back(static_cast<uint8_t>(
					low == high ? v : v <= low ? 0 : v >= high ? 255 : (v - low) * 255 / (high - low)));
			}
		}
		ASSERT_EQ(FingerNormalizeLocalRange(width, height, input.Rows(), smoothed.Rows(), w), N_OK);
		EXPECT_EQ(smoothed.Pixels(), expected);
	}
}

TEST(FingerEnhance, SmallFiltersKeepConstantImagesAndTinyOnes)
{
	Image constant(6, 5, [](int, int) { return 90; });
	Image out(6, 5), mean(6, 5), deviation(6, 5);
	ASSERT_EQ(FingerSmooth3x3Weighted(6, 5, constant.Rows(), out.Rows()), N_OK);
	EXPECT_EQ(out.Pixels(), constant.Pixels());
	ASSERT_EQ(FingerDeviation3x3(6, 5, constant.Rows(), constant.Rows(), out.Rows()), N_OK);
	EXPECT_EQ(out.Pixels(), std::vector<uint8_t>(30, 0));
	EXPECT_EQ(FingerWienerFilter(6, 5, constant.Rows(), mean.Rows(), deviation.Rows(), out.Rows()), 0);
	EXPECT_EQ(out.Pixels(), constant.Pixels());

	Image single(1, 1, [](int, int) { return 42; });
	Image singleOut(1, 1);
	ASSERT_EQ(FingerMean3x3(1, 1, single.Rows(), singleOut.Rows()), N_OK);
	EXPECT_EQ(singleOut.At(0, 0), 42);

	// One row or one column: no interior to measure the noise on; copied.
	for (const auto &[width, height] : {std::pair{7, 1}, std::pair{1, 7}})
	{
		const Image line = Noise(width, height, 5);
		Image lineOut(width, height), m(width, height), d(width, height);
		EXPECT_EQ(FingerWienerFilter(width, height, line.Rows(), m.Rows(), d.Rows(), lineOut.Rows()), 0);
		EXPECT_EQ(lineOut.Pixels(), line.Pixels());
	}
}

TEST(FingerEnhance, WienerFilterSmoothsNoiseAndKeepsEdges)
{
	// A step with mild noise: the flat sides move toward their means, the
	// step itself stays sharp.
	std::mt19937 random(3);
	Image source(40, 20, [&](int x, int) { return (x < 20 ? 60 : 190) + static_cast<int>(random() % 9) - 4; });
	Image mean(40, 20), deviation(40, 20), out(40, 20);
	const NResult noise = FingerWienerFilter(40, 20, source.Rows(), mean.Rows(), deviation.Rows(), out.Rows());
	ASSERT_GT(noise, 0);
	long before = 0, after = 0;
	for (int y = 2; y < 18; ++y)
	{
		for (int x = 3; x < 17; ++x)
		{
			before += std::abs(source.At(x, y) - 60);
			after += std::abs(out.At(x, y) - 60);
		}
	}
	EXPECT_LT(after, before);
	EXPECT_LT(out.At(18, 10), 80);
	EXPECT_GT(out.At(21, 10), 170);
}

TEST(FingerEnhance, ScannerEdgeRepair)
{
	// Rows: bright margins of two pixels, edges at columns 2 and 6, inner
	// pixels 100, 110, ..., 140.
	auto margins = [](int x, int y)
	{
		static const int row[8] = {250, 250, 245, 0, 0, 0, 245, 250};
		return x >= 3 && x <= 5 ? 100 + 10 * y : row[x];
	};
	struct Case
	{
		int percent, expected;
	} cases[] = {{0, 140}, {50, 120}, {100, 100}};
	for (const Case &c : cases)
	{
		Image image(8, 5, margins);
		ASSERT_EQ(FingerFixScannerEdges(8, 5, image.Rows(), 230, 5, c.percent, 2), N_OK);
		for (int y = 0; y < 5; ++y)
		{
			for (int x : {0, 1, 2, 6, 7}) EXPECT_EQ(image.At(x, y), c.expected) << c.percent << " at " << x << "," << y;
			EXPECT_EQ(image.At(4, y), 100 + 10 * y);
		}
	}
	// A first row dark at both ends stops both searches: nothing changes.
	Image closed(8, 5, margins);
	closed.At(0, 0) = closed.At(7, 0) = 100;
	const std::vector<uint8_t> before = closed.Pixels();
	ASSERT_EQ(FingerFixScannerEdges(8, 5, closed.Rows(), 230, 5, 0, 2), N_OK);
	EXPECT_EQ(closed.Pixels(), before);
	// Dark only at its first pixel: the left side stays, the right is repaired.
	Image half(8, 5, margins);
	half.At(0, 0) = 100;
	ASSERT_EQ(FingerFixScannerEdges(8, 5, half.Rows(), 230, 5, 0, 2), N_OK);
	EXPECT_EQ(half.At(1, 2), 250);
	EXPECT_EQ(half.At(2, 2), 245);
	EXPECT_EQ(half.At(6, 2), 140);
	EXPECT_EQ(half.At(7, 2), 140);
}

TEST(FingerPrepare, CropByVariance)
{
	Image uniform(30, 20, [](int, int) { return 200; });
	NInt32 x, y, width, height;
	FingerCropByVariance(30, 20, 30, uniform.Pixels().data(), &x, &y, &width, &height, 50);
	EXPECT_EQ(std::vector<NInt32>({x, y, width, height}), std::vector<NInt32>({30, 20, 0, 0}));

	// A textured print on a flat background crops to the texture.
	Image print(60, 50, [](int u, int v) { return u >= 12 && u < 40 && v >= 9 && v < 45 ? ((u / 2 + v / 2) % 2 ? 20 : 220) : 200; });
	const std::vector<uint8_t> pixels = print.Pixels();
	FingerCropByVariance(60, 50, 60, pixels.data(), &x, &y, &width, &height, 50);
	EXPECT_EQ(std::vector<NInt32>({x, y, width, height}), std::vector<NInt32>({12, 9, 28, 36}));
}

TEST(FingerPrepare, CropWindowFitAndSearch)
{
	struct Case
	{
		int cropWidth, cropHeight, maxWidth, maxHeight;
		std::vector<NInt32> expected; // x, y, width, height
	} cases[] = {
		// The area is kept; an even crop has no richer place.
		{300, 800, 400, 500, {0, 66, 300, 667}},
		{300, 600, 400, 500, {0, 0, 300, 600}},
		// Within 20 pixels both ways: centred, no search.
		{300, 600, 290, 590, {5, 5, 290, 590}},
		// The grid would have no columns: the search is skipped.
		{8, 800, 8, 100, {0, 350, 8, 100}},
		{300, 12, 100, 12, {100, 0, 100, 12}},
		{2147483647, 0, 2147483647, 2147483647, {0, 0, 2147483647, 0}},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.cropWidth << "x" << c.cropHeight);
		const size_t stride = c.cropWidth > 1000 ? 1 : static_cast<size_t>(c.cropWidth);
		std::vector<uint8_t> pixels(c.cropWidth > 1000 ? 1 : stride * c.cropHeight, 128);
		NInt32 x, y, width = c.maxWidth, height = c.maxHeight;
		ASSERT_EQ(FingerFitCropWindow(c.cropWidth, c.cropHeight, stride, pixels.data(), &x, &y, &width, &height), N_OK);
		EXPECT_EQ(std::vector<NInt32>({x, y, width, height}), c.expected);
	}
	// Ridges only low in a large crop draw the window down.
	Image crop(600, 800, [](int u, int v) { return v >= 450 ? (((u + v) / 4) % 2 ? 30 : 220) : 128; });
	const std::vector<uint8_t> pixels = crop.Pixels();
	NInt32 x, y, width = 400, height = 500;
	ASSERT_EQ(FingerFitCropWindow(600, 800, 600, pixels.data(), &x, &y, &width, &height), N_OK);
	EXPECT_GT(y, 300);
	EXPECT_LE(x + width, 600);
	EXPECT_LE(y + height, 800);
}

TEST(FingerPrepare, BestWindowOfAGrid)
{
	// One rich cell at (column 6, row 3) of a 10 x 6 grid.
	std::vector<NInt32> grid(60, 1);
	grid[3 * 10 + 6] = 100;
	NInt32 column, row;
	NInt64 best;
	ASSERT_EQ(FingerFindBestWindow(10, 6, grid.data(), 2, 2, &column, &row, &best), N_OK);
	EXPECT_EQ(best, 103);
	EXPECT_EQ(column, 5);
	EXPECT_EQ(row, 2);
	EXPECT_EQ(FingerFindBestWindow(10, 6, grid.data(), 2, 2, &column, &row, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pValue is NULL", "pValue");
}

TEST(FingerPrepare, GeometryScaling)
{
	NInt32 x, y, width, height;
	FingerScaleGeometry(100, 101, 416, 560, 500, 500, 250, 250, &x, &y, &width, &height);
	EXPECT_EQ(std::vector<NInt32>({x, y, width, height}), std::vector<NInt32>({50, 51, 208, 280}));
	FingerScaleGeometry(10, 10, 300, 300, 1000, 0, 500, 500, &x, &y, &width, &height);
	EXPECT_EQ(std::vector<NInt32>({x, y, width, height}), std::vector<NInt32>({5, 0, 150, 0}));
}

TEST(FingerPrepare, Resampling)
{
	// 2:1 up of a 1 x 1 source: four copies.
	const uint8_t one = 77;
	Image up(2, 2);
	ASSERT_EQ(FingerResampleImage(0, 0, 1, 1, 1, &one, 2, 2, up.Rows()), N_OK);
	EXPECT_EQ(up.Pixels(), std::vector<uint8_t>(4, 77));

	// Copy, 2:1 and 4:1 down from a rectangle inside a larger image.
	Image source(12, 10, [](int x, int y) { return 10 * x + y; });
	const std::vector<uint8_t> pixels = source.Pixels();
	Image copy(4, 4), half(4, 2), quarter(2, 1);
	ASSERT_EQ(FingerResampleImage(2, 1, 4, 4, 12, pixels.data(), 4, 4, copy.Rows()), N_OK);
	EXPECT_EQ(copy.At(3, 2), 10 * 5 + 3);
	ASSERT_EQ(FingerResampleImage(2, 1, 8, 4, 12, pixels.data(), 4, 2, half.Rows()), N_OK);
	EXPECT_EQ(half.At(1, 1), (40 + 3 + 50 + 3 + 40 + 4 + 50 + 4 + 2) >> 2);
	ASSERT_EQ(FingerResampleImage(0, 0, 8, 4, 12, pixels.data(), 2, 1, quarter.Rows()), N_OK);
	EXPECT_EQ(quarter.At(1, 0), (4 * (40 + 50 + 60 + 70) + 4 * (0 + 1 + 2 + 3) + 8) >> 4);

	// 1:2 up: interior pixels blend their upper-left neighbours 9:3:3:1.
	Image small(3, 3, [](int x, int y) { return x == 1 && y == 1 ? 160 : 0; });
	Image doubled(6, 6);
	const std::vector<uint8_t> smallPixels = small.Pixels();
	ASSERT_EQ(FingerResampleImage(0, 0, 3, 3, 3, smallPixels.data(), 6, 6, doubled.Rows()), N_OK);
	EXPECT_EQ(doubled.At(2, 2), (160 + 8) >> 4);
	EXPECT_EQ(doubled.At(3, 3), (9 * 160 + 8) >> 4);
	EXPECT_EQ(doubled.At(0, 0), 0);

	// Bilinear: a target row on a source row of a differently sized image
	// takes the mean of that row and the next.
	Image rows(4, 3, [](int, int y) { return 10 + 40 * y; });
	const std::vector<uint8_t> rowPixels = rows.Pixels();
	Image stretched(6, 6);
	ASSERT_EQ(FingerResampleImage(0, 0, 4, 3, 4, rowPixels.data(), 6, 6, stretched.Rows()), N_OK);
	EXPECT_EQ(stretched.At(3, 2), 70);
	EXPECT_EQ(stretched.At(3, 0), 30);
}

TEST(FingerPrepare, ReturnedImageRendering)
{
	Image processed(2, 2, [](int x, int y) { return 10 * (x + 2 * y + 1); });
	std::vector<uint8_t> out(6 * 5, 0);
	ASSERT_EQ(FingerRenderReturnedImage(2, 2, processed.Rows(), 1, 1, 4, 4, 6, 5, 6, out.data(), 255), N_OK);
	const std::vector<uint8_t> expected = {
		255, 255, 255, 255, 255, 255,
		255, 10, 10, 20, 20, 255,
		255, 10, 10, 20, 20, 255,
		255, 30, 30, 40, 40, 255,
		255, 30, 30, 40, 40, 255};
	EXPECT_EQ(out, expected);
}

TEST(FingerPrepare, CoordinateConversion)
{
	KitTest::OwnedHandle record;
	ASSERT_EQ(NFRecordCreate(600, 600, 500, 500, 0, record.out()), N_OK);
	NFRecordData &data = RecordOf(record);
	NFMinutia minutia{10, 20, nfmtEnd, 0, 0, 255, 255};
	ASSERT_EQ(NFRecordAddMinutia(record, &minutia), N_OK);
	NFMinutia halfMinutia{5, 6, nfmtEnd, 0, 0, 255, 255};
	ASSERT_EQ(NFSubRecordAddMinutia(SubRecordHandle(data.subRecords[4]), &halfMinutia), N_OK);
	const NFCore core{3, 4, 10};
	ASSERT_EQ(NFRecordAddCore(record, &core), N_OK);

	// Processing x 10 at offset 90 and 500 ppi is 100 standard units.
	FingerRecordToStandardCoords(record, 90, 0, 500, 500, 45, 0, 250, 250);
	NFMinutia read{};
	ASSERT_EQ(NFRecordGetMinutia(record, 0, &read), N_OK);
	EXPECT_EQ(read.X, 100);
	EXPECT_EQ(read.Y, 20);
	EXPECT_EQ(static_cast<NFMinutia *>(data.subRecords[4].minutiae.items)[0].X, 100);
	NFCore readCore{};
	ASSERT_EQ(NFRecordGetCore(record, 0, &readCore), N_OK);
	EXPECT_EQ(readCore.X, 93);

	FingerRecordToProcessingCoords(record, 500, 500, 90, 0, 250, 250, 45, 0);
	ASSERT_EQ(NFRecordGetMinutia(record, 0, &read), N_OK);
	EXPECT_EQ(read.X, 10);
	EXPECT_EQ(static_cast<NFMinutia *>(data.subRecords[4].minutiae.items)[0].X, 5);

	// A processing resolution of 1 halves to 0: the half-grid features stay.
	FingerRecordToStandardCoords(record, 0, 0, 1, 1, 0, 0, 0, 0);
	EXPECT_EQ(static_cast<NFMinutia *>(data.subRecords[4].minutiae.items)[0].X, 5);
	ASSERT_EQ(NFRecordGetMinutia(record, 0, &read), N_OK);
	EXPECT_EQ(read.X, 5000);

	// The crop grows to hold every feature, in source pixels.
	NInt32 x = 20, y = 20, width = 10, height = 10;
	FingerExpandCropToRecord(record, 250, 250, &x, &y, &width, &height);
	EXPECT_EQ(std::vector<NInt32>({x, y, width, height}), std::vector<NInt32>({2, 3, 2499, 4998}));
}

} // namespace FingerImageCases
