/*
 * Checks edge extraction first stage by stage, then as a whole. The stage functions for direction
 * class, inhibition kernels, gradient, suppression and component strength are called directly on
 * small matrices whose results can be worked out by hand. The faster suppression is also compared
 * with a plain reference on random input. After that, sample and drawn images take the full path,
 * where Init fixes the size and settings, Extract fills the levels and GetEdges reads them back.
 * The whole-image tests judge by counts and closeness to Canny edges, not by exact pixels.
 */
#include "FeatureTestSupport.h"

#include <EdgeExtractor.hpp>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>

namespace EdgeExtractorCases
{

using namespace Tessivar::Lumivane::Internal;

namespace
{

TEST(EdgeExtractorTest, LevelCountsFollowTheImageSize)
{
	const struct
	{
		// A level counts while its sides stay above the minimum: 480 halves to 240, 120 and 60, so
		// three levels exceed 100. The comparison is strict, as 100 gives no level and 101 gives
		// one. A minimum of 0 gives a single level instead of halving 10 down to nothing.
		int width, height, minimum, levels;
	} cases[] = {{640, 480, 100, 3}, {200, 200, 100, 1}, {100, 100, 100, 0}, {101, 101, 100, 1}, {10, 10, 0, 1}};
	for (const auto &c : cases)
	{
		EXPECT_EQ(EdgeExtractor::CountLevels(cv::Size(c.width, c.height), c.minimum), c.levels)
			<< c.width << "x" << c.height;
		EdgeExtractor extractor;
		extractor.Init(cv::Size(c.width, c.height), c.minimum, 1.0, 30.0, 5.0, false, true);
		EXPECT_EQ(extractor.GetScaleCount(), c.levels);
	}
	EdgeExtractor extractor;
	extractor.Init(cv::Size(640, 480), 100, 1.0, 30.0, 5.0, false, true);
	// Level 2 has been halved twice: 640 / 4 = 160 and 480 / 4 = 120.
	EXPECT_EQ(extractor.GetMagnitude(2).size(), cv::Size(160, 120));
	// With three levels the valid indices are 0 to 2, so 3 is the first one that must be refused.
	EXPECT_THROW(extractor.GetEdges(3), std::out_of_range);
}

TEST(EdgeExtractorTest, DirectionClassesAndGradientNeighbours)
{
	const double pi = 3.14159265358979323846;
	const struct
	{
		double angle;
		int cls;
	} cases[] = {{0, 0}, {pi / 4, 3}, {pi / 2, 2}, {3 * pi / 4, 1}, {pi, 0}, {5 * pi / 4, 3}, {3 * pi / 2, 2},
		{7 * pi / 4, 1}, {2 * pi - 0.01, 0}};
	// Opposite directions share a class, since an edge looks the same from both sides: pi / 4 and
	// 5 pi / 4 both give 3. An angle just below 2 pi must wrap back to class 0 and not open a
	// fifth one.
	for (const auto &c : cases) EXPECT_EQ(EdgeDirectionClass(static_cast<float>(c.angle)), c.cls) << c.angle;
	// Class 3 belongs to pi / 4, up and to the right. Rows grow downwards, so the step is dx = 1,
	// dy = -1.
	const GradientNeighbours diagonal = EdgeGradientNeighbours(3);
	EXPECT_EQ(diagonal.dx1, 1);
	EXPECT_EQ(diagonal.dy1, -1);
}

TEST(EdgeExtractorTest, InhibitionKernelsAreHalvesOfABandedAnnulus)
{
	const InhibitionKernels kernels = BuildInhibitionKernels(1.0);
	// ASSERT, because the loops below index 17 x 17 values with the centre at 8.
	ASSERT_EQ(kernels.size, 17);
	EXPECT_EQ(kernels.bandWidth, 3);
	for (int k = 0; k < 4; k++)
	{
		const cv::Mat &a = kernels.sideA[k], &b = kernels.sideB[k];
		// Both halves together weigh 1 and are balanced, so each sums to 0.5 in every one of the
		// four directions.
		EXPECT_NEAR(cv::sum(a)[0] + cv::sum(b)[0], 1.0, 1e-5);
		EXPECT_NEAR(cv::sum(a)[0], cv::sum(b)[0], 1e-5) << k;
		for (int y = 0; y < 17; y++)
			for (int x = 0; x < 17; x++)
			{
				const int dy = y - 8, dx = x - 8, r2 = dx * dx + dy * dy;
				const float total = a.at<float>(y, x) + b.at<float>(y, x);
				// The ring runs from radius 2 to radius 8, and cells outside it must be exactly
				// zero, not merely small.
				if (r2 > 64 || r2 < 4) { EXPECT_EQ(total, 0.0f) << k << " " << dx << "," << dy; }
				// The band of width 3 along the edge is cut out.
				const int across = k == 0 ? dx : k == 2 ? dy : k == 1 ? dx + dy : dx - dy;
				// A diagonal step of dx + dy = 2 lies 2 / sqrt(2) = 1.41 from the edge line, still
				// inside half the band width of 1.5. On the straight directions 1 is the last
				// whole step inside it.
				const int limit = (k == 0 || k == 2) ? 1 : 2;
				if (std::abs(across) <= limit) { EXPECT_EQ(total, 0.0f) << k << " " << dx << "," << dy; }
				// Offsets between the band limit and 3 are left unasserted, so the exact fall-off
				// beside the band may change without failing here.
				if (r2 >= 4 && r2 <= 64 && std::abs(across) > 3) { EXPECT_GT(total, 0.0f) << k << " " << dx << "," << dy; }
			}
	}
}

TEST(EdgeExtractorTest, GradientBordersAreZeroAndOrientationPointsUp)
{
	cv::Mat ramp(8, 8, CV_32F);
	for (int r = 0; r < 8; r++)
		for (int c = 0; c < 8; c++) ramp.at<float>(r, c) = static_cast<float>(8 - r); // brighter upwards
	cv::Mat magnitude, orientation;
	// The outermost rows and columns have no neighbour on one side, so their magnitude is defined
	// as zero.
	ComputeEdgeGradient(ramp, magnitude, orientation);
	for (int i = 0; i < 8; i++)
	{
		EXPECT_EQ(magnitude.at<float>(0, i), 0.0f);
		EXPECT_EQ(magnitude.at<float>(i, 7), 0.0f);
	}
	// Row 2 holds 6 and row 4 holds 4, so the vertical difference is 2. It is not halved, and the
	// horizontal one is 0.
	EXPECT_FLOAT_EQ(magnitude.at<float>(3, 3), 2.0f);
	// Brightness grows towards smaller rows and the angle is +pi / 2, so angles count upwards
	// although rows count downwards. The direction classes rely on this sign.
	EXPECT_NEAR(orientation.at<float>(3, 3), 3.14159265f / 2, 1e-6);
}

TEST(EdgeExtractorTest, PlateausAreSuppressedAndMaximaScoreTheirReach)
{
	cv::Mat magnitude(5, 9, CV_32F, cv::Scalar(0)), orientation(5, 9, CV_32F, cv::Scalar(0));
	magnitude.at<float>(2, 4) = 1.0f; // a lone maximum across a horizontal gradient
	// Each of the two equal values fails the strict comparison with the other, so neither
	// survives.
	magnitude.at<float>(0, 1) = magnitude.at<float>(0, 2) = 2.0f; // a plateau
	cv::Mat suppressed;
	SuppressNonMaxima(magnitude, orientation, 4, suppressed);
	// Nothing larger lies within the scan of 4, so the reach is the full 4 / 4. The score is 0.4
	// for the reach plus 0.6 times the magnitude 1.
	EXPECT_FLOAT_EQ(suppressed.at<float>(2, 4), 0.4f + 0.6f);
	EXPECT_EQ(suppressed.at<float>(0, 1), 0.0f);
	EXPECT_EQ(suppressed.at<float>(0, 2), 0.0f);
	// A larger value 2 steps away limits the reach on that side only.
	magnitude.at<float>(2, 6) = 5.0f;
	// The score uses the longer of the two reaches, so both sides have to be blocked before it
	// drops. With larger values at distance 2 on each side it becomes 2 / 4 * 0.4 + 0.6 = 0.8.
	magnitude.at<float>(2, 2) = 5.0f;
	SuppressNonMaxima(magnitude, orientation, 4, suppressed);
	EXPECT_FLOAT_EQ(suppressed.at<float>(2, 4), 2.0f / 4 * 0.4f + 0.6f);
}

// The suppression as first written, pixel by pixel with bounds-checked
// reads, for checking the faster form bit for bit.
cv::Mat PlainSuppression(const cv::Mat &magnitude, const cv::Mat &orientation, int scanLength)
{
	// Reads outside the image count as 0. A positive pixel on the border can therefore still be a
	// maximum, while a negative one loses to the outside.
	auto valueAt = [&](int row, int col) {
		if (row < 0 || col < 0 || row >= magnitude.rows || col >= magnitude.cols) return 0.0f;
		return magnitude.at<float>(row, col);
	};
	cv::Mat suppressed(magnitude.size(), CV_32F, cv::Scalar(0));
	for (int r = 0; r < magnitude.rows; r++)
		for (int c = 0; c < magnitude.cols; c++)
		{
			const float g = magnitude.at<float>(r, c);
			const GradientNeighbours nb = EdgeGradientNeighbours(EdgeDirectionClass(orientation.at<float>(r, c)));
			// Both direct neighbours must be strictly smaller; otherwise the pixel keeps the zero
			// it was filled with.
			if (!(valueAt(r + nb.dy1, c + nb.dx1) < g && valueAt(r + nb.dy2, c + nb.dx2) < g)) continue;
			// The full scan length stands when no larger value turns up at distances 1 to
			// scanLength - 1. Equal values do not end a scan.
			int lenPos = scanLength, lenNeg = scanLength;
			for (int k = 1; k < scanLength; k++)
				if (valueAt(r + k * nb.dy2, c + k * nb.dx2) > g)
				{
					lenPos = k;
					break;
				}
			// The other side is reached by negating the same offset, so both scans lie on one
			// straight line through the pixel.
			for (int k = 1; k < scanLength; k++)
				if (valueAt(r - k * nb.dy2, c - k * nb.dx2) > g)
				{
					lenNeg = k;
					break;
				}
			// The result is compared by its bits, so the float type and the order of the
			// operations matter here. A reach of 10 in a scan of 50 with g = 0.5 gives 10 / 50 *
			// 0.4 + 0.5 * 0.6 = 0.38.
			suppressed.at<float>(r, c) = static_cast<float>(std::max(lenNeg, lenPos)) /
					static_cast<float>(scanLength) * 1.0f * 0.4f +
				g * 1.0f * 0.6f;
		}
	return suppressed;
}

TEST(EdgeExtractorTest, SuppressionMatchesThePlainScanBitForBit)
{
	// Negative magnitudes make the zeros read past the border count; scans
	// longer than the image reach past every border.
	const struct
	{
		cv::Size size;
		double low;
		// A scan of 50 exceeds the 48 rows of the first size, 25 exceeds both sides of 17 x 9, and
		// 6 stays well inside 33 x 40.
		int scanLength;
	} cases[] = {{{64, 48}, 0.0, 50}, {{64, 48}, -1.0, 50}, {{17, 9}, -0.5, 25}, {{33, 40}, 0.0, 6}};
	// The fixed seed makes a failing case repeatable.
	cv::RNG rng(7);
	for (const auto &c : cases)
	{
		cv::Mat magnitude(c.size, CV_32F), orientation(c.size, CV_32F), suppressed;
		rng.fill(magnitude, cv::RNG::UNIFORM, c.low, 1.0);
		rng.fill(orientation, cv::RNG::UNIFORM, 0.0, 2 * 3.14159265358979);
		SuppressNonMaxima(magnitude, orientation, c.scanLength, suppressed);
		const cv::Mat expected = PlainSuppression(magnitude, orientation, c.scanLength);
		// One memcmp over the whole block needs both matrices to be stored without gaps between
		// rows, as freshly allocated ones are. It also tells 0.0 from -0.0, which a float
		// comparison would not.
		EXPECT_EQ(std::memcmp(expected.data, suppressed.data, expected.total() * sizeof(float)), 0)
			<< c.size << " from " << c.low << ", scan " << c.scanLength;
	}
}

TEST(EdgeExtractorTest, OnlyStrongComponentsWithNeighboursStay)
{
	// Uniform magnitude and orientation leave the size of a component as the thing that decides
	// its strength.
	cv::Mat binary(10, 20, CV_32F, cv::Scalar(0)), magnitude(10, 20, CV_32F, cv::Scalar(1)),
		orientation(10, 20, CV_32F, cv::Scalar(0));
	for (int c = 2; c < 12; c++) binary.at<float>(3, c) = 1; // ten pixels
	binary.at<float>(7, 16) = 1;                              // isolated
	for (int c = 2; c < 4; c++) binary.at<float>(8, c) = 1;  // weak pair
	cv::Mat edges;
	// A pixel contributes at most 3 here, itself and two neighbours of magnitude 1. The pair can
	// thus reach no more than 6, below the threshold of 10, while the row of ten passes.
	KeepStrongComponents(binary, magnitude, orientation, 10.0f, edges);
	for (int c = 2; c < 12; c++) EXPECT_EQ(edges.at<float>(3, c), 1.0f) << c;
	EXPECT_EQ(edges.at<float>(7, 16), 0.0f);
	EXPECT_EQ(edges.at<float>(8, 2), 0.0f);
	// The total shows that nothing outside the row of ten was set.
	EXPECT_EQ(cv::countNonZero(edges), 10);
}

TEST(EdgeExtractorTest, ManyComponentsAreEachJudgedByTheirOwnStrength)
{
	// More than 65535 components: a late strong component must not take an
	// early weak one's sum.
	const int rows = 3 * 260, cols = 3 * 260;
	// One pair of pixels per 3 x 3 cell gives 260 * 260 = 67600 components, with an empty column
	// and two empty rows keeping them apart.
	cv::Mat binary(rows, cols, CV_32F, cv::Scalar(0)), magnitude(rows, cols, CV_32F, cv::Scalar(0.1)),
		orientation(rows, cols, CV_32F, cv::Scalar(0));
	for (int r = 0; r < rows; r += 3)
		for (int c = 0; c + 1 < cols; c += 3) binary.at<float>(r, c) = binary.at<float>(r, c + 1) = 1;
	// This pixel is in the last pair in scan order. A 16-bit label for component 67600 would wrap
	// to 2064 and mix its sum with that of an early pair.
	magnitude.at<float>(rows - 3, cols - 3) = 100.0f;
	cv::Mat edges;
	KeepStrongComponents(binary, magnitude, orientation, 50.0f, edges);
	EXPECT_EQ(edges.at<float>(rows - 3, cols - 3), 1.0f);
	// The two pixels are the strong pair itself; every weak pair has to be gone.
	EXPECT_EQ(cv::countNonZero(edges), 2);
}

// The extractor's configuration for the edge-pair features.
cv::Mat EdgesOf(const cv::Mat &grey, EdgeExtractor &extractor, int levels)
{
	cv::Mat src;
	// Brings grey values from 0 .. 255 to about 0 .. 1 before extraction.
	grey.convertTo(src, CV_32F, 0.003921568859368563);
	extractor.Init(grey.size(), 100, 1.0, 30.0, 5.0, false, true);
	extractor.Extract(src, levels);
	return extractor.GetEdges(0);
}

TEST(EdgeExtractorTest, AHugeComponentIsSummedWhole)
{
	// 22500 pixels push far more neighbours than the growth queue keeps at
	// once.  Each pixel adds at most 3 (itself and two unit neighbours): a
	// component split in parts would leave at most one of them over 60000.
	const int side = 150;
	cv::Mat magnitude(200, 200, CV_32F, cv::Scalar(1)), orientation(200, 200, CV_32F, cv::Scalar(0));
	const struct
	{
		float threshold;
		// The sum cannot exceed 22500 * 3 = 67500. The first threshold needs nearly all of it in
		// one component, and the second sits at that bound, so nothing is kept.
		int kept;
	} cases[] = {{60000.0f, side * side}, {67500.0f, 0}};
	for (const auto &c : cases)
	{
		cv::Mat binary(200, 200, CV_32F, cv::Scalar(0)), edges;
		binary(cv::Rect(20, 30, side, side)).setTo(1);
		KeepStrongComponents(binary, magnitude, orientation, c.threshold, edges);
		EXPECT_EQ(cv::countNonZero(edges), c.kept) << c.threshold;
	}
}

TEST(EdgeExtractorTest, EdgesLieOnCannyEdges)
{
	for (const char *name : {"box.png", "graf1.png", "opencv-logo.png"})
	{
		const cv::Mat grey = FeatureTest::LoadGrey(name);
		ASSERT_FALSE(grey.empty());
		EdgeExtractor extractor;
		const cv::Mat edges = EdgesOf(grey, extractor, 3);
		cv::Mat canny, near;
		cv::Canny(grey, canny, 50, 150);
		// Growing the Canny edges by one pixel in each direction accepts an edge that is one pixel
		// off.
		cv::dilate(canny, near, cv::Mat::ones(3, 3, CV_8U));
		int ours = 0, close = 0;
		for (int r = 0; r < edges.rows; r++)
			for (int c = 0; c < edges.cols; c++)
				if (edges.at<float>(r, c) != 0)
				{
					ours++;
					close += near.at<std::uint8_t>(r, c) != 0;
				}
		EXPECT_GT(ours, 200) << name;
		// More than 80 percent must lie close, so of 1000 edge pixels at least 801. The count
		// above guards against passing on a nearly empty result.
		EXPECT_GT(close, ours * 8 / 10) << name << ": " << close << " of " << ours;
		EXPECT_EQ(cv::countNonZero(edges.row(0)) + cv::countNonZero(edges.col(0)), 0) << name;
		// The number of levels depends on the image size, so the loop asks the extractor instead
		// of assuming the three levels requested.
		for (int level = 1; level < extractor.GetScaleCount(); level++)
			EXPECT_GT(cv::countNonZero(extractor.GetEdges(level)), 0) << name << " level " << level;
	}
}

TEST(EdgeExtractorTest, TextureIsInhibitedAndRepeatedCallsAgree)
{
	// Fine stripes inside a square: the stripes are texture, the square's
	// outline stays.
	cv::Mat grey(200, 200, CV_8U, cv::Scalar(40));
	cv::rectangle(grey, cv::Rect(50, 50, 100, 100), cv::Scalar(200), cv::FILLED);
	for (int c = 70; c < 130; c += 4) cv::line(grey, cv::Point(c, 70), cv::Point(c, 129), cv::Scalar(120), 2);
	EdgeExtractor extractor;
	// Copying a cv::Mat shares its pixels. Without the clone, the second run on the same extractor
	// could overwrite this result and the comparison would prove nothing.
	const cv::Mat first = EdgesOf(grey, extractor, 1).clone();
	int inside = cv::countNonZero(first(cv::Rect(75, 75, 50, 50)));
	// A strip of 10 rows around the square's top side at row 50. That side is 100 pixels long, so
	// more than half of it must be found.
	int outline = cv::countNonZero(first(cv::Rect(45, 45, 110, 10)));
	EXPECT_GT(outline, 50);
	EXPECT_LT(inside, outline);
	const cv::Mat second = EdgesOf(grey, extractor, 1);
	EXPECT_EQ(cv::norm(first, second, cv::NORM_INF), 0.0);
}

TEST(EdgeExtractorTest, DoGModeFindsTheOutline)
{
	cv::Mat grey(200, 200, CV_8U, cv::Scalar(40));
	cv::rectangle(grey, cv::Rect(50, 50, 100, 100), cv::Scalar(200), cv::FILLED);
	cv::Mat src;
	grey.convertTo(src, CV_32F, 1.0 / 255);
	EdgeExtractor extractor;
	// The sixth argument is true here and false in the other Init calls of these tests, so this
	// covers the other smoothing path on a plain outline.
	extractor.Init(grey.size(), 100, 1.0, 30.0, 5.0, true, true);
	extractor.Extract(src, 1);
	EXPECT_GT(cv::countNonZero(extractor.GetEdges(0)(cv::Rect(45, 45, 110, 10))), 50);
}

}

} // namespace EdgeExtractorCases
