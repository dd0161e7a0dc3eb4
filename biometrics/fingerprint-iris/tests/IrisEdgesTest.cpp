// Iris edge maps, edge sharpness and the extractor's circle search, checked
// by rule on small made images.

#include "IrisTestSupport.h"

#include <KitTest.h>

#include "iris/IrisCircleSearch.h"
#include "iris/IrisEdges.h"
#include "iris/IrisSharpness.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace IrisEdgesCases
{

using namespace Biometrics;
using IrisTest::MakeImage;
using IrisTest::PixelsOf;

namespace
{

// The extractor's edge map of an image, with its gradient arrays.
struct ExtractorEdges
{
	// Kept as the unchanged input, because the passes rewrite edges while the circle search needs
	// the brightness beside the edge map.
	KitTest::OwnedHandle grey;
	// Starts as a second copy of the input pixels and ends as the edge map, where non-zero marks
	// an edge.
	KitTest::OwnedHandle edges;
	// The search reads rawAngle and direction from here after the map is made, so the arrays must
	// live as long as the handles.
	IrisExtractorGradients gradients;
};

// Returns void because the ASSERT macros leave the function with a plain return. A failure stops
// only this helper: the caller goes on with out partly filled.
void MakeExtractorEdges(int width, int height, const std::vector<uint8_t> &pixels, ExtractorEdges &out)
{
	out.grey = MakeImage(width, height, pixels);
	out.edges = MakeImage(width, height, pixels);
	// The order is fixed: this fills magnitude and direction, and the three passes below rework or
	// read those same arrays.
	ASSERT_EQ(IrisExtractorGradient(out.edges, out.gradients), N_OK);
	ASSERT_EQ(IrisNormalizeMagnitudeGamma(out.edges, out.gradients.magnitude.Get(), 1.2f), N_OK);
	ASSERT_EQ(IrisNonMaximumSuppressionF(out.edges, out.gradients.magnitude.Get(), out.gradients.direction.Get(), 1.3f), N_OK);
	// The low threshold comes before the high one, and both are fixed numbers, so they fit only a
	// magnitude that has been through the normalisation above.
	ASSERT_EQ(IrisHysteresisF(out.edges, out.gradients.magnitude.Get(), 0.12f, 0.15f), N_OK);
}

// Draws a disc with a soft rim, so that the edge has a position finer than a pixel and the
// gradient does not follow a staircase.
std::vector<uint8_t> Disc(int width, int height, double cx, double cy, double r, int inside = 40, int outside = 200)
{
	std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
		{
			// Cover falls from 1 to 0 over one pixel across the rim: at distance r - 0.5 it is 1,
			// at r it is 0.5 and at r + 0.5 it is 0.
			const double cover = std::clamp(0.5 - (std::hypot(x - cx, y - cy) - r), 0.0, 1.0);
			// With the default greys a pixel exactly on the rim gets 200 - 160 * 0.5 = 120.
			pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(std::lround(outside + (inside - outside) * cover));
		}
	return pixels;
}

int CountEdges(HNImage hImage)
{
	const IrisPixels p = PixelsOf(hImage);
	int count = 0;
	for (int y = 0; y < p.height; ++y)
		for (int x = 0; x < p.width; ++x) count += p.At(x, y) != 0;
	return count;
}

} // namespace

TEST(IrisEdges, DirectionDegreesFollowsTheVectorCounterClockwise)
{
	struct Case
	{
		// The vertical part comes first, in the order of the function's arguments.
		NInt32 dy, dx, degrees;
	};
	// Rows grow downwards, so a negative dy points up and gives 90. The last three check rounding
	// near the axis: (-1, 100) is 0.57 degrees and gives 1, (1, 1000) is 359.94 and wraps to 0,
	// and (1, 100) is 359.43 and gives 359.
	const Case cases[] = {{0, 5, 0}, {-5, 0, 90}, {0, -5, 180}, {5, 0, 270}, {0, 0, 0}, {-5, 5, 45}, {-5, -5, 135},
		{5, -5, 225}, {5, 5, 315}, {-1, 100, 1}, {1, 1000, 0}, {1, 100, 359}};
	for (const Case &c : cases)
	{
		EXPECT_EQ(IrisDirectionDegrees(c.dy, c.dx), c.degrees) << c.dy << ", " << c.dx;
		// The integer direction stays within a degree of the true angle.
		const double truth = std::fmod(std::atan2(-c.dy, c.dx) * 180 / M_PI + 360, 360);
		// The remainder folds the difference into -180..180, so 0 against 359.94 counts as 0.06
		// and not as almost a full turn.
		const double error = std::fabs(std::remainder(IrisDirectionDegrees(c.dy, c.dx) - truth, 360));
		EXPECT_LE(error, 1.0) << c.dy << ", " << c.dx;
	}
	for (int a = 0; a < 360; a += 7)
	{
		// Rounding a vector of length 1000 to whole numbers turns it by less than 0.05 degrees,
		// which leaves nearly all of the allowed degree to the function itself. The sine is
		// negated because rows grow downwards.
		const NInt32 dx = IrisRound(1000 * std::cos(a * M_PI / 180)), dy = -IrisRound(1000 * std::sin(a * M_PI / 180));
		EXPECT_LE(std::fabs(std::remainder(IrisDirectionDegrees(dy, dx) - a, 360)), 1.0) << a;
	}
}

TEST(IrisEdges, BoxSumKeepsTheFullWindowScaleAtTheBorder)
{
	for (NInt32 v : {0, 1, 7, 255})
	{
		const int width = 11, height = 9;
		// The output starts at -1, a sum that none of these inputs can give, so an element left
		// unwritten fails.
		std::vector<NInt32> src(static_cast<size_t>(width) * height, v), dst(src.size(), -1);
		ASSERT_EQ(IrisBoxSum(width, height, src.data(), dst.data(), 3), N_OK);
		// Radius 3 means a 7 x 7 window of 49 pixels. Near the border fewer lie inside, and the
		// sum is scaled up to 49 again.
		for (NInt32 s : dst) EXPECT_EQ(s, 49 * v);
		std::vector<float> f(src.begin(), src.end());
		// With no destination array given, f is the one place to read the means from.
		ASSERT_EQ(IrisBoxMeanFloat(width, height, f.data(), nullptr, 2), N_OK);
		for (float m : f) EXPECT_FLOAT_EQ(m, static_cast<float>(v));
	}
	// A clipped window: corner of a 1..n ramp.
	std::vector<NInt32> ramp = {1, 2, 3, 4}, out(4);
	// One row and radius 1: the full window has 9 pixels, but at most 3 of them exist.
	ASSERT_EQ(IrisBoxSum(4, 1, ramp.data(), out.data(), 1), N_OK);
	// The sum 3 stands for 2 of 9 pixels, so 3 * 9 / 2 = 13.5. Adding half the divisor rounds it
	// to 14.
	EXPECT_EQ(out[0], (3 * 9 + 1) / 2); // (1 + 2) over 2 pixels
	EXPECT_EQ(out[1], 6 * 3);           // (1 + 2 + 3) over 3 of 9
}

TEST(IrisEdges, NormalisedConvolutionKeepsConstantsAndMatchesTheDirectSum)
{
	const int width = 13, height = 11;
	const float kernel[5] = {0.1f, 0.2f, 0.4f, 0.2f, 0.1f};
	std::vector<float> out(static_cast<size_t>(width) * height);
	KitTest::OwnedHandle flat = MakeImage(width, height, std::vector<uint8_t>(out.size(), 77));
	// The kernel is cut off at the border, so 77 survives there only if the result is divided by
	// the weight that was inside.
	ASSERT_EQ(IrisConvolveBytes(out.data(), flat, kernel, 5), N_OK);
	for (float v : out) EXPECT_NEAR(v, 77, 1e-3);
	std::mt19937 random(3);
	std::vector<float> src(out.size());
	for (float &v : src) v = static_cast<float>(random() % 256);
	ASSERT_EQ(IrisConvolveFloat(width, height, src.data(), out.data(), kernel, 5), N_OK);
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
		{
			double sum = 0, weight = 0;
			for (int j = -2; j <= 2; ++j)
				for (int i = -2; i <= 2; ++i)
				{
					// A tap outside the image adds neither value nor weight. At a corner the
					// weight left is (0.4 + 0.2 + 0.1) squared, or 0.49, and the sum is divided by
					// that.
					if (x + i < 0 || y + j < 0 || x + i >= width || y + j >= height) continue;
					sum += src[static_cast<size_t>(y + j) * width + x + i] * kernel[i + 2] * kernel[j + 2];
					weight += kernel[i + 2] * kernel[j + 2];
				}
			EXPECT_NEAR(out[static_cast<size_t>(y) * width + x], sum / weight, 1e-2) << x << " " << y;
		}
	// A kernel of even length has no centre tap and is refused.
	EXPECT_EQ(IrisConvolveFloat(width, height, src.data(), out.data(), kernel, 4), N_E_ARGUMENT_OUT_OF_RANGE);
}

TEST(IrisEdges, UniformImageHasNoEdgesInEitherVariant)
{
	const int width = 40, height = 30;
	const std::vector<uint8_t> flat(static_cast<size_t>(width) * height, 117);
	ExtractorEdges extractor;
	MakeExtractorEdges(width, height, flat, extractor);
	EXPECT_EQ(CountEdges(extractor.edges), 0);

	// Only the hysteresis call receives edges, which starts at 117 everywhere, so a count of 0
	// also proves that the call cleared every pixel.
	KitTest::OwnedHandle image = MakeImage(width, height, flat), edges = MakeImage(width, height, flat);
	IrisSegmenterGradients g;
	ASSERT_EQ(IrisSegmenterGradient(image, g), N_OK);
	ASSERT_EQ(IrisNormalizeMagnitude(image, g.magnitude.Get()), N_OK);
	ASSERT_EQ(IrisNonMaximumSuppression(image, g.magnitude.Get(), g.direction.Get(), 1.3f), N_OK);
	ASSERT_EQ(IrisHysteresis(edges, g.magnitude.Get(), 0.006166447f, 0.010534624f), N_OK);
	EXPECT_EQ(CountEdges(edges), 0);
}

TEST(IrisEdges, HysteresisRefusesNegativeOrCrossedThresholds)
{
	const std::vector<uint8_t> flat(100, 1);
	KitTest::OwnedHandle edges = MakeImage(10, 10, flat);
	std::vector<float> magnitude(100, 0.5f);
	// In turn: a negative low threshold, a negative high one, and a low one above the high one.
	for (auto [low, high] : {std::pair{-0.1f, 0.2f}, std::pair{0.1f, -0.2f}, std::pair{0.3f, 0.2f}})
		EXPECT_EQ(IrisHysteresis(edges, magnitude.data(), low, high), N_E_ARGUMENT);
}

TEST(IrisEdges, StepEdgeIsOnePixelThickInBothVariants)
{
	const int width = 48, height = 40;
	std::vector<uint8_t> step(static_cast<size_t>(width) * height);
	// Column 24 holds 115, the mean of 50 and 180, so the gradient is symmetric about that column
	// and has a single peak. A bare step between two columns would give two equal neighbours and
	// no clear winner.
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x) step[static_cast<size_t>(y) * width + x] = x < 24 ? 50 : x == 24 ? 115 : 180;
	ExtractorEdges extractor;
	MakeExtractorEdges(width, height, step, extractor);
	const IrisPixels e = PixelsOf(extractor.edges);
	KitTest::OwnedHandle image = MakeImage(width, height, step), edges = MakeImage(width, height, step);
	IrisSegmenterGradients g;
	ASSERT_EQ(IrisSegmenterGradient(image, g), N_OK);
	ASSERT_EQ(IrisNormalizeMagnitude(image, g.magnitude.Get()), N_OK);
	ASSERT_EQ(IrisNonMaximumSuppression(image, g.magnitude.Get(), g.direction.Get(), 1.3f), N_OK);
	ASSERT_EQ(IrisHysteresis(edges, g.magnitude.Get(), 0.006166447f, 0.010534624f), N_OK);
	const IrisPixels s = PixelsOf(edges);
	// The outer 8 rows are left out, to keep the effects of cut-off windows at the border out of
	// the count.
	for (int y = 8; y < height - 8; ++y)
	{
		int extractorCount = 0, segmenterCount = 0;
		for (int x = 0; x < width; ++x)
		{
			extractorCount += e.At(x, y) != 0;
			segmenterCount += s.At(x, y) != 0;
		}
		EXPECT_EQ(extractorCount, 1) << y;
		EXPECT_EQ(segmenterCount, 1) << y;
		// The gradient points to the bright side: 0 degrees.
		for (int x = 0; x < width; ++x)
		{
			if (s.At(x, y)) { EXPECT_EQ(g.direction[static_cast<size_t>(y) * width + x], 0); }
		}
	}
}

TEST(IrisSharpness, SelectionGivesTheElementOfRank)
{
	std::vector<float> six = {5, 1, 4, 2, 6, 3};
	// Ranks count from 0: 6 / 4 is 1 in whole numbers, so the second smallest value, 2, is
	// expected.
	EXPECT_EQ(IrisSelectKth(six.data(), 6, 6 / 4), 2.0f);
	std::mt19937 random(7);
	for (int n : {1, 2, 3, 10, 101})
	{
		std::vector<float> values(static_cast<size_t>(n));
		// Only 20 different values are drawn, so the run of 101 must contain ties.
		for (float &v : values) v = static_cast<float>(random() % 20);
		for (int k = 0; k < n; ++k)
		{
			// Each rank gets a fresh copy, since the selection takes a writable array and may
			// reorder it.
			std::vector<float> copy = values, sorted = values;
			std::sort(sorted.begin(), sorted.end());
			EXPECT_EQ(IrisSelectKth(copy.data(), n, k), sorted[static_cast<size_t>(k)]) << n << " " << k;
		}
	}
}

TEST(IrisSharpness, ProfileWidthOfFlatAndOfSteps)
{
	const float flat[9] = {80, 80, 80, 80, 80, 80, 80, 80, 80};
	// A width of -1 means that no usable edge was found in the nine samples.
	EXPECT_EQ(IrisEdgeProfileWidth(flat), -1);
	// Inflection more than a pixel off centre.
	const float offCentre[9] = {10, 10, 10, 10, 10, 10, 10, 60, 200};
	// The steepest rise, 60 to 200, lies between samples 7 and 8, while the centre is sample 4.
	EXPECT_EQ(IrisEdgeProfileWidth(offCentre), -1);
	float previous = 0;
	for (double sigma : {0.8, 1.5, 2.5})
	{
		float samples[9];
		// A step from 20 to 180 blurred by a Gaussian of the given sigma, sampled at four pixels
		// to each side of its centre.
		for (int k = -4; k <= 4; ++k) samples[k + 4] = static_cast<float>(100 + 80 * std::erf(k / (sigma * M_SQRT2)));
		const float width = IrisEdgeProfileWidth(samples);
		// Only the order is checked: more blur must give a larger width. As previous starts at 0,
		// the first width must be positive, which rules out -1.
		EXPECT_GT(width, previous) << sigma;
		previous = width;
	}
}

TEST(IrisSharpness, EdgeWidthIsZeroWithoutEdgesInsideTheBorder)
{
	for (auto [width, height] : {std::pair{40, 10}, std::pair{10, 40}, std::pair{40, 40}})
	{
		std::vector<uint8_t> grey(static_cast<size_t>(width) * height, 90), edges(grey.size(), 0);
		for (int x = 0; x < width; ++x) edges[x] = 255; // row 0 only: outside the border
		KitTest::OwnedHandle g = MakeImage(width, height, grey), e = MakeImage(width, height, edges);
		std::vector<NInt16> direction(grey.size(), 0);
		// Starts at -1 so that the expected 0 has to be written by the call.
		float result = -1;
		ASSERT_EQ(IrisEdgeWidth(g, e, direction.data(), &result), N_OK);
		EXPECT_EQ(result, 0);
	}
}

TEST(IrisCircleSearch, FindsADarkDiscAndReportsNothingWithoutEdges)
{
	const int width = 160, height = 140;
	ExtractorEdges disc;
	// The centre lies 3 rows off the middle of the image, more than the tolerance of 2, so a
	// search that merely returned the middle would fail.
	MakeExtractorEdges(width, height, Disc(width, height, 81, 67, 31), disc);
	for (bool refine : {false, true})
	{
		IrisCircle circle;
		// The three -1 values stand for no hint column, no hint row and no tolerance, so the whole
		// image is searched.
		ASSERT_EQ(IrisCircleSearch(&circle, disc.grey, disc.edges, disc.gradients.rawAngle.Get(),
					  disc.gradients.direction.Get(), 20, 50, refine, -1, -1, -1, refine),
			N_OK);
		EXPECT_NEAR(circle.radius, 31, 2) << refine;
		EXPECT_NEAR(circle.column, 81, 2) << refine;
		EXPECT_NEAR(circle.row, 67, 2) << refine;
	}
	struct NoneCase
	{
		NInt32 rmin, rmax, hintColumn, hintRow, tolerance;
	};
	// Crossed radii; a tolerance of 0 at the origin; a hint whose tolerance
	// circle lies outside the image.
	const NoneCase none[] = {{50, 20, -1, -1, -1}, {20, 50, 0, 0, 0}, {20, 50, 81, 67, 0}, {20, 50, 900, 900, 10}};
	for (const NoneCase &c : none)
	{
		// The 7s must all be replaced by -1: finding nothing is a normal result, reported through
		// the circle and not through the return code.
		IrisCircle circle = {7, 7, 7};
		EXPECT_EQ(IrisCircleSearch(&circle, disc.grey, disc.edges, disc.gradients.rawAngle.Get(),
					  disc.gradients.direction.Get(), c.rmin, c.rmax, false, c.hintColumn, c.hintRow, c.tolerance, false),
			N_OK);
		EXPECT_EQ(circle.radius, -1);
		EXPECT_EQ(circle.row, -1);
		EXPECT_EQ(circle.column, -1);
	}
	ExtractorEdges flat;
	MakeExtractorEdges(width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height, 99), flat);
	IrisCircle circle;
	ASSERT_EQ(IrisCircleSearch(&circle, flat.grey, flat.edges, flat.gradients.rawAngle.Get(),
				  flat.gradients.direction.Get(), 20, 50, false, -1, -1, -1, false),
		N_OK);
	EXPECT_EQ(circle.radius, -1);
}

TEST(IrisCircleSearch, RightHalfArcIsRefusedCoarseAndFoundRefined)
{
	const int width = 160, height = 140;
	ExtractorEdges arc;
	MakeExtractorEdges(width, height, Disc(width, height, 80, 70, 30), arc);
	const IrisPixels e = PixelsOf(arc.edges);
	// The arc within 58 degrees of +x: every vote lands left of its pixel.
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < 96; ++x) e.At(x, y) = 0;
	// Allows 2 pixels in the radius and in each coordinate of the centre.
	auto near = [](const IrisCircle &c) {
		return std::abs(c.radius - 30) <= 2 && std::abs(c.column - 80) <= 2 && std::abs(c.row - 70) <= 2;
	};
	IrisCircle coarse, refined;
	ASSERT_EQ(IrisCircleSearch(&coarse, arc.grey, arc.edges, arc.gradients.rawAngle.Get(),
				  arc.gradients.direction.Get(), 20, 50, false, -1, -1, -1, false),
		N_OK);
	// With votes from one side only, the coarse form must not settle on the true circle.
	EXPECT_FALSE(near(coarse)) << coarse.radius << " " << coarse.column << " " << coarse.row;
	// The refined form is given the true centre as a hint, with a tolerance of 15 pixels around
	// it.
	ASSERT_EQ(IrisCircleSearch(&refined, arc.grey, arc.edges, arc.gradients.rawAngle.Get(),
				  arc.gradients.direction.Get(), 20, 50, true, 80, 70, 15, true),
		N_OK);
	EXPECT_TRUE(near(refined)) << refined.radius << " " << refined.column << " " << refined.row;
}

TEST(IrisCircleSearch, CoarseFormPrefersTheClearlyDarkerInterior)
{
	// Two discs of equal size: a mid-grey one and a dark one.
	const int width = 240, height = 120;
	std::vector<uint8_t> pixels = Disc(width, height, 60, 60, 30, 120, 220);
	const std::vector<uint8_t> dark = Disc(width, height, 170, 60, 30, 20, 220);
	// The discs are 110 columns apart with radius 30, so they do not overlap. Taking the minimum
	// keeps each disc's own grey on the shared background of 220.
	for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::min(pixels[i], dark[i]);
	ExtractorEdges two;
	MakeExtractorEdges(width, height, pixels, two);
	IrisCircle circle;
	ASSERT_EQ(IrisCircleSearch(&circle, two.grey, two.edges, two.gradients.rawAngle.Get(),
				  two.gradients.direction.Get(), 20, 50, false, -1, -1, -1, false),
		N_OK);
	// Both circles fit the radius range equally well, so only brightness can decide. Choosing the
	// lighter disc at column 60 would miss by 110.
	EXPECT_NEAR(circle.column, 170, 2);
	EXPECT_NEAR(circle.row, 60, 2);
}

} // namespace IrisEdgesCases
