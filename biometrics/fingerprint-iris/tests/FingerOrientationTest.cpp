// Orientation field, coherence, bad areas, record quality and G, checked by
// rule, against OpenCV's structure tensor and on generated prints.

#include "FingerTestImages.h"

#include <FingerSynth.h>
#include <KitOwned.h>
#include <KitTest.h>
#include <NFRecord.h>

#include "fingerprint/Enhance.h"
#include "fingerprint/ModeDefaults.h"
#include "fingerprint/Orientation.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace FingerOrientationCases
{

using namespace Biometrics;
using FingerTest::Grating;
using FingerTest::Image;

namespace
{

KitTest::OwnedHandle MakeRecord(int width, int height)
{
	KitTest::OwnedHandle record;
	EXPECT_EQ(NFRecordCreate(static_cast<NUInt16>(width), static_cast<NUInt16>(height), 500, 500, 0, record.out()), N_OK);
	return record;
}

// Pixel orientations of a copy: the orientation image and the coherence
// image.
std::pair<Image, Image> Orientations(const Image &image, int window = 12, NByte minModule = 70, NBool useOld = NFalse)
{
	// The estimator reads its input from the same rows that it fills with coherences, so the
	// coherence image starts as a copy of the print and the caller's image stays unchanged.
	Image coherence(image), orientation(image.Width(), image.Height());
	EXPECT_EQ(FingerPixelOrientations(image.Width(), image.Height(), coherence.Rows(), orientation.Rows(), window,
				  minModule, useOld),
		N_OK);
	return {std::move(orientation), std::move(coherence)};
}

// The processing of the main pass up to the bad areas, with the default
// blocks; returns the orientation image and the record's quality.
std::pair<Image, NByte> FrontEnd(const Image &print, HNFRecord hRecord)
{
	NFExtractorBlocks::Params params{};
	NByte cropMaxVariance;
	NFExtractorBlocks::SetParamsDefaults(0, params, cropMaxVariance);
	const int width = print.Width(), height = print.Height();
	// p holds the smoothed print and e a copy of it averaged over the default box. The
	// normalization takes both, and the steps after it go on with e alone, so the order of these
	// calls decides what the orientations are computed from.
	Image p(print), e(width, height), o(width, height);
	EXPECT_EQ(FingerMean3x3InPlace(width, height, p.Rows()), N_OK);
	EXPECT_EQ(FingerCopyImage(width, height, e.Rows(), p.Rows()), N_OK);
	EXPECT_EQ(FingerBoxMean(width, height, e.Rows(), params.NormalizationSmoothingWindow), N_OK);
	EXPECT_EQ(FingerNormalizeLocalRange(width, height, p.Rows(), e.Rows(), params.NormalizationWindow), N_OK);
	EXPECT_EQ(FingerMean3x3InPlace(width, height, e.Rows()), N_OK);
	// After this call e no longer holds grey values: they have been replaced by coherences, which
	// is what the bad area step below expects in that place.
	EXPECT_EQ(FingerPixelOrientations(width, height, e.Rows(), o.Rows(), params.OrientsWindow, params.OrientsMinModule,
				  params.UseOldOrients),
		N_OK);
	NByte quality = 0;
	EXPECT_EQ(FingerFlagBadAreas(width, height, o.Rows(), e.Rows(), hRecord, params.BadAreaWindow,
				  params.BadAreaMinCoherence, params.BadAreaSPDistance, &quality),
		N_OK);
	return {std::move(o), quality};
}

} // namespace

TEST(FingerOrientation, TablesAndDirections)
{
	// Results are in steps of which 128 make half a turn. Equal arguments stand for 45 degrees,
	// halved to 22.5, and 22.5 * 128 / 180 = 16. With both arguments zero there is no angle, and
	// the fixed answer is 32, the value a flat image gets in the next test.
	EXPECT_EQ(FingerHalfAngle(0, 0), 32);
	EXPECT_EQ(FingerHalfAngle(0, 63), 0);
	EXPECT_EQ(FingerHalfAngle(63, 0), 32);
	EXPECT_EQ(FingerHalfAngle(10, 10), 16);
	EXPECT_EQ(FingerISqrt(65535), 255);
	EXPECT_EQ(FingerISqrt(65536), 255);
	EXPECT_EQ(FingerISqrt(24), 4);
	for (NInt64 m = 0; m <= 65535; ++m)
	{
		const NInt64 r = FingerISqrt(m);
		ASSERT_TRUE(r * r <= m && (r + 1) * (r + 1) > m) << m;
	}
	// This root rounds to nearest instead of down: 4.5 squared is 20.25, so 20 still gives 4 and
	// 21 already gives 5.
	EXPECT_EQ(FingerRSqrt(20), 4);
	EXPECT_EQ(FingerRSqrt(21), 5);
	// Orientations repeat after 128 steps and directions after 256, and the shorter way round
	// counts: 120 - 2 = 118 leaves 128 - 118 = 10, and 250 - 6 = 244 leaves 256 - 244 = 12.
	EXPECT_EQ(FingerOrientationDifference(2, 120), 10);
	EXPECT_EQ(FingerDirectionDifference(250, 6), 12);
	struct Case
	{
		int dx, dy, direction;
	} cases[] = {{1, 0, 0}, {0, 1, 64}, {-1, 0, 128}, {0, -1, 192}, {0, 0, 192}, {5, 5, 32}, {1000, -1000, 224}, {-3, 3, 96}};
	// Directions go through the full turn in 256 steps: (1000, -1000) points at 315 degrees, and
	// 315 * 256 / 360 = 224. The zero vector has no direction but must still give 192, and both
	// values of the last argument must agree on every case.
	for (const Case &c : cases)
	{
		EXPECT_EQ(FingerVectorDirection(c.dx, c.dy, false), c.direction) << c.dx << "," << c.dy;
		EXPECT_EQ(FingerVectorDirection(c.dx, c.dy, true), c.direction) << c.dx << "," << c.dy;
	}
}

TEST(FingerOrientation, StripesFlatAndCoherence)
{
	struct Case
	{
		const char *name;
		double angle;
		int orientation;
	} cases[] = {{"stripes along y", M_PI / 2, 64}, {"stripes along x", 0, 0}, {"diagonal x = y", M_PI / 4, 32}};
	for (const Case &c : cases)
	{
		const Image grating(64, 64, Grating(9, c.angle));
		auto [orientation, coherence] = Orientations(grating);
		EXPECT_EQ(orientation.At(32, 32), c.orientation) << c.name;
		EXPECT_GT(coherence.At(32, 32), 240) << c.name;
		if (c.orientation != 32)
		{
			// A perfectly coherent window gives 255.
			EXPECT_EQ(coherence.At(32, 32), 255) << c.name;
		}
		NInt32 columns, rows;
		FingerBlockGrid16(64, 64, &columns, &rows);
		std::vector<NByte> blockOrientations(16), blockCoherences(16);
		ASSERT_EQ(FingerBlockOrientations16(64, 64, grating.Rows(), columns, rows, blockOrientations.data(),
					  blockCoherences.data(), 70, NFalse),
			N_OK);
		EXPECT_EQ(blockOrientations[5], c.orientation) << c.name;
		FingerFlagBadBlocks(columns, rows, blockOrientations.data(), blockCoherences.data(), 60);
		EXPECT_EQ(blockOrientations[5], c.orientation) << c.name;
	}
	const Image flat(40, 40, [](int, int) { return 128; });
	auto [orientation, coherence] = Orientations(flat);
	// Without any gradient the estimate falls back to 32 with coherence 0, so it is the coherence,
	// not the orientation, that tells a flat area from a true diagonal.
	EXPECT_EQ(orientation.At(20, 20), 32);
	EXPECT_EQ(coherence.At(20, 20), 0);
	std::vector<NByte> blockOrientations(25), blockCoherences(25);
	ASSERT_EQ(FingerBlockOrientations8(40, 40, flat.Rows(), 5, 5, blockOrientations.data(), blockCoherences.data(), 70, NFalse), N_OK);
	FingerFlagBadBlocks(5, 5, blockOrientations.data(), blockCoherences.data(), 60);
	EXPECT_EQ(blockOrientations[12], 32 | fingerBadFlag);
}

TEST(FingerOrientation, WindowOfOnePixelReadsTheInputBeforeItIsOverwritten)
{
	// Each pixel's coherence comes from its own gradient only: every row of
	// vertical stripes gives the same coherence, which needs the rows above
	// as they were.
	const Image grating(24, 12, Grating(6, M_PI / 2));
	auto [orientation, coherence] = Orientations(grating, 0, 0);
	for (int y = 2; y < 10; ++y) EXPECT_EQ(coherence.At(7, y), coherence.At(7, 1)) << y;
}

TEST(FingerOrientation, EveryPixelFollowsItsWindowSums)
{
	// Each pixel against the plain rule on its window's gradient sums over
	// the nominal area: noise, the sharpest edges and a flat field, odd and
	// even widths, the 32-bit and the 64-bit window sums (windows up to 14
	// and above), both angle scalings, several minimum modules and both
	// lane widths; in place, into separate images and without coherences.
	uint32_t state = 2026;
	auto noise = [&](int, int)
	{
		state = state * 1664525u + 1013904223u;
		return static_cast<int>(state >> 24);
	};
	const Image images[] = {Image(41, 33, noise), Image(40, 31, [](int x, int y) { return (x / 2 + y) % 2 ? 255 : 0; }),
		Image(38, 29, [](int x, int y) { return x < 19 ? (y < 14 ? 0 : 255) : (y % 3 ? 40 : 220); }),
		Image(39, 30, [](int, int) { return 128; })};
	for (const Image &image : images)
	{
		const int width = image.Width(), height = image.Height();
		// Gradient products summed from the top left corner.
		std::vector<std::array<int64_t, 3>> prefix(static_cast<size_t>((width + 1) * (height + 1)));
		// The table has one row and one column more than the image, and those at index 0 stay
		// zero, so windows touching the top or left border need no special case. at(x, y) holds
		// the sums over the pixels left of x and above y.
		auto at = [&](int x, int y) -> std::array<int64_t, 3> & { return prefix[static_cast<size_t>(y * (width + 1) + x)]; };
		for (int y = 0; y < height; ++y)
		{
			for (int x = 0; x < width; ++x)
			{
				int64_t gx = 0, gy = 0;
				if (x > 0 && y > 0 && x < width - 1 && y < height - 1)
				{
					auto p = [&](int dx, int dy) { return static_cast<int64_t>(image.At(x + dx, y + dy)); };
					// The middle row or column weighs 4 and the outer ones 1, so a gradient
					// reaches at most 6 * 255 = 1530 and its square 2340900.
					gx = 4 * (p(1, 0) - p(-1, 0)) + p(1, -1) + p(1, 1) - p(-1, -1) - p(-1, 1);
					gy = 4 * (p(0, 1) - p(0, -1)) + p(-1, 1) + p(1, 1) - p(-1, -1) - p(1, -1);
				}
				const int64_t products[3] = {gx * gx, gy * gy, gx * gy};
				for (int k = 0; k < 3; ++k)
					at(x + 1, y + 1)[k] = products[k] + at(x, y + 1)[k] + at(x + 1, y)[k] - at(x, y)[k];
			}
		}
		// Both lane widths, each against the rule.
		FingerTest::ForEachLaneWidth([&]
		{
			// With 2340900 as the largest product, window 14 sums 29 * 29 = 841 of them to
			// 1968696900, which still fits a signed 32-bit integer, while window 15 sums 961 to
			// 2249604900, which does not. Both sides of that step need to stay in this list.
			for (const int window : {0, 1, 6, 12, 14, 15, 20})
			{
				for (const NBool useOld : {NFalse, NTrue})
				{
					for (const NByte minModule : {0, 70, 255})
					{
						auto [orientation, coherence] = Orientations(image, window, minModule, useOld);
						// The same into their own images, or the orientations alone,
						// with the image left as it was.
						const std::vector<uint8_t> before = image.Pixels();
						Image apart(width, height), coherenceApart(width, height), alone(width, height);
						ASSERT_EQ(FingerRidgeOrientations(width, height, image.Rows(), apart.Rows(), coherenceApart.Rows(),
									  window, minModule, useOld),
							N_OK);
						ASSERT_EQ(FingerRidgeOrientations(width, height, image.Rows(), alone.Rows(), nullptr, window,
									  minModule, useOld),
							N_OK);
						ASSERT_EQ(image.Pixels(), before);
						ASSERT_EQ(apart.Pixels(), orientation.Pixels());
						ASSERT_EQ(coherenceApart.Pixels(), coherence.Pixels());
						ASSERT_EQ(alone.Pixels(), orientation.Pixels());
						// The area is that of the full window even where the border cuts it: at
						// (0, 0) with window 12 only 13 * 13 = 169 pixels are summed, but 25 * 25
						// = 625 goes in as the area.
						const int64_t area = static_cast<int64_t>(2 * window + 1) * (2 * window + 1);
						for (int y = 0; y < height; ++y)
						{
							for (int x = 0; x < width; ++x)
							{
								const int x0 = std::max(0, x - window), x1 = std::min(width, x + window + 1);
								const int y0 = std::max(0, y - window), y1 = std::min(height, y + window + 1);
								int64_t sums[3];
								// Four corners of the table give the window's sum: the two strips
								// taken away overlap in the top left part, which is therefore
								// added back once.
								for (int k = 0; k < 3; ++k) sums[k] = at(x1, y1)[k] - at(x0, y1)[k] - at(x1, y0)[k] + at(x0, y0)[k];
								NByte expectedOrientation = 0, expectedCoherence = 0;
								FingerOrientationFromSums(sums[0], sums[1], sums[2], area, minModule, useOld != 0,
									&expectedOrientation, &expectedCoherence);
								ASSERT_EQ(orientation.At(x, y), expectedOrientation)
									<< width << "x" << height << " window " << window << " old " << useOld << " module "
									<< int(minModule) << " at " << x << "," << y;
								ASSERT_EQ(coherence.At(x, y), expectedCoherence)
									<< width << "x" << height << " window " << window << " old " << useOld << " module "
									<< int(minModule) << " at " << x << "," << y;
							}
						}
					}
				}
			}
		});
	}
}

TEST(FingerOrientation, AgreesWithTheStructureTensor)
{
	const int size = 96, window = 12;
	for (int step = 0; step < 16; ++step)
	{
		const double angle = step * M_PI / 16;
		const Image grating(size, size, Grating(9, angle));
		auto [orientation, coherence] = Orientations(grating, window);
		KitTest::OwnedHandle record = MakeRecord(size, size);
		NByte quality = 0;
		ASSERT_EQ(FingerFlagBadAreas(size, size, orientation.Rows(), coherence.Rows(), record, 16, 60, 16, &quality), N_OK);

		// cv::Mat wraps this buffer without copying it, so the vector must outlive the matrix. A
		// copy of the pixels is needed because the constructor wants a pointer to non-const data.
		std::vector<uint8_t> pixels = grating.Pixels();
		cv::Mat image(size, size, CV_8U, pixels.data()), gx, gy;
		cv::Sobel(image, gx, CV_32F, 1, 0, 3);
		cv::Sobel(image, gy, CV_32F, 0, 1, 3);
		cv::Mat gxx, gyy, gxy;
		const cv::Size box(2 * window + 1, 2 * window + 1);
		cv::boxFilter(gx.mul(gx), gxx, CV_32F, box);
		cv::boxFilter(gy.mul(gy), gyy, CV_32F, box);
		cv::boxFilter(gx.mul(gy), gxy, CV_32F, box);
		int good = 0;
		// Starting at window + 1 keeps each window off the outermost pixels, where the estimator
		// has no gradient but OpenCV extrapolates the border.
		for (int y = window + 1; y < size - window - 1; ++y)
		{
			for (int x = window + 1; x < size - window - 1; ++x)
			{
				if (orientation.At(x, y) & fingerBadFlag) continue;
				++good;
				const double gradient = 0.5 * std::atan2(2 * gxy.at<float>(y, x), gxx.at<float>(y, x) - gyy.at<float>(y, x));
				// The ridge runs at a right angle to the gradient, hence the added quarter turn. A
				// gradient along x, angle 0, gives (pi / 2) * 128 / pi = 64, the value for stripes
				// along y; the remainder folds 128 back to 0.
				const int expected = static_cast<int>(std::lround((gradient + M_PI / 2) * 128 / M_PI) + 256) % 128;
				// OpenCV's Sobel kernel weighs 1, 2, 1 where the estimator uses 1, 4, 1, so exact
				// equality cannot be asked; two steps are about 2.8 degrees.
				ASSERT_LE(FingerOrientationDifference(orientation.At(x, y), expected), 2)
					<< "step " << step << " at " << x << "," << y;
			}
		}
		// Skipping bad pixels would let the loop pass with nothing compared, so more than half of
		// the 70 * 70 = 4900 inner pixels must have been good.
		EXPECT_GT(good, (size - 2 * window - 2) * (size - 2 * window - 2) / 2) << "step " << step;
	}
}

TEST(FingerOrientation, BadAreasSpareSingularPointsAndSetQuality)
{
	const Image flat(64, 64, [](int, int) { return 128; });
	auto [orientation, coherence] = Orientations(flat);
	KitTest::OwnedHandle record = MakeRecord(64, 64);
	const NFCore core{20, 30, 0};
	ASSERT_EQ(NFRecordAddCore(record, &core), N_OK);
	NByte quality = 99;
	ASSERT_EQ(FingerFlagBadAreas(64, 64, orientation.Rows(), coherence.Rows(), record, 16, 60, 16, &quality), N_OK);
	EXPECT_EQ(quality, 0);
	for (int y = 0; y < 64; ++y)
	{
		for (int x = 0; x < 64; ++x)
		{
			// The spared disc excludes its rim: at (36, 30) the squared distance is exactly 256,
			// and that pixel must be flagged.
			const bool near = (x - 20) * (x - 20) + (y - 30) * (y - 30) < 256;
			ASSERT_EQ((orientation.At(x, y) & fingerBadFlag) == 0, near) << x << "," << y;
		}
	}
	EXPECT_EQ(FingerFlagBadAreas(64, 64, orientation.Rows(), coherence.Rows(), nullptr, 16, 60, 16, &quality), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hRecord is NULL", "hRecord");

	// A coherent grating is good everywhere; its quality is its coherence.
	const Image grating(64, 64, Grating(9, M_PI / 2));
	auto [gratingOrientation, gratingCoherence] = Orientations(grating);
	ASSERT_EQ(FingerFlagBadAreas(64, 64, gratingOrientation.Rows(), gratingCoherence.Rows(), record, 16, 60, 16, &quality), N_OK);
	EXPECT_GT(quality, 240);
}

TEST(FingerOrientation, RecordG)
{
	const Image good(20, 16, [](int, int) { return 0; });
	const Image white(20, 16, [](int, int) { return 255; });
	const Image checkerboard(20, 16, [](int x, int y) { return (x + y) % 2 ? 255 : 0; });
	EXPECT_EQ(FingerRecordG(20, 16, white.Rows(), good.Rows()), 0);
	EXPECT_EQ(FingerRecordG(20, 16, checkerboard.Rows(), good.Rows()), 255);
	EXPECT_EQ(FingerRecordGLight(20, 16, white.Rows(), good.Rows()), 0);
	EXPECT_EQ(FingerRecordGLight(20, 16, checkerboard.Rows(), good.Rows()), 255);
	// Stripes five pixels wide: three of every ten columns hold an edge; the
	// right half is bad and does not count.
	const Image halfBad(20, 16, [](int x, int) { return x >= 10 ? fingerBadFlag : 0; });
	const Image edge(20, 16, [](int x, int) { return x % 10 < 5 ? 0 : 255; });
	// The inner area of the good half is columns 1 to 9 over 14 rows, 126 pixels. Columns 4, 5 and
	// 9 lie next to a change of grey value, so G is 3 * 14 * 255 / 126 = 85; column 9 counts
	// although its neighbour 10 is bad.
	EXPECT_EQ(FingerRecordG(20, 16, edge.Rows(), halfBad.Rows()), 3 * 14 * 255 / (9 * 14));
	const Image allBad(20, 16, [](int, int) { return fingerBadFlag; });
	// With no good pixel there is nothing to divide by, and the result must be 0.
	EXPECT_EQ(FingerRecordG(20, 16, checkerboard.Rows(), allBad.Rows()), 0);
}

TEST(FingerSynthPrints, EqualSeedsGiveEqualBytes)
{
	const FingerSynth::Finger a = FingerSynth::MakeFinger(11, 120, 150), b = FingerSynth::MakeFinger(11, 120, 150);
	EXPECT_EQ(FingerSynth::MasterImage(a), FingerSynth::MasterImage(b));
	FingerSynth::ImpressionSettings settings;
	settings.noiseSigma = 10;
	EXPECT_EQ(FingerSynth::MakeImpression(a, 5, settings).pixels, FingerSynth::MakeImpression(b, 5, settings).pixels);
	EXPECT_NE(FingerSynth::MakeImpression(a, 6, settings).pixels, FingerSynth::MakeImpression(b, 5, settings).pixels);
	EXPECT_NE(FingerSynth::MasterImage(FingerSynth::MakeFinger(12, 120, 150)), FingerSynth::MasterImage(a));
}

TEST(FingerSynthPrints, MasterRidgesFollowTheirField)
{
	// The generator's field and the orientation estimate agree on the
	// master: a check of both.
	const FingerSynth::Finger finger = FingerSynth::MakeFinger(3, 208, 280);
	EXPECT_GE(finger.minutiae.size(), 8u);
	const Image master(208, 280, FingerSynth::MasterImage(finger));
	auto [orientation, coherence] = Orientations(master);
	int inside = 0, agreeing = 0;
	for (int y = 0; y < 280; ++y)
	{
		for (int x = 0; x < 208; ++x)
		{
			// u and v are distances from the centre in units of the radii, so 1 would be the rim
			// of the ellipse. Stopping at 0.6 keeps away from the rim, where a window would take
			// in background.
			const double u = (x - finger.centerX) / finger.radiusX, v = (y - finger.centerY) / finger.radiusY;
			if (u * u + v * v > 0.6) continue;
			const int expected = static_cast<int>(std::lround(finger.orientation[static_cast<size_t>(y) * 208 + x] * 128 / M_PI)) % 128;
			bool near = false;
			// A window of 12 averages 25 pixels each way, and round a singular point the ridges
			// turn within that span, so pixels closer than 24 are left out.
			for (const auto &point : finger.singularPoints) near = near || std::hypot(point.x - x, point.y - y) < 24;
			if (near) continue;
			++inside;
			if (FingerOrientationDifference(orientation.At(x, y), expected) <= 6) ++agreeing;
		}
	}
	// Six steps of tolerance are about 8.4 degrees. The strict comparison also fails when no pixel
	// was inside, since 0 is not greater than 0.
	EXPECT_GT(agreeing, inside * 9 / 10) << agreeing << " of " << inside;
}

TEST(FingerSynthPrints, QualityFallsWithNoiseAndTheBackgroundIsBad)
{
	const FingerSynth::Finger finger = FingerSynth::MakeFinger(21, 208, 280);
	// The quality must drop strictly from one noise level to the next, and this start value asks
	// even the noiseless print to stay below 255.
	NByte previous = 255;
	for (double noise : {0.0, 10.0, 20.0, 40.0})
	{
		FingerSynth::ImpressionSettings settings;
		settings.noiseSigma = noise;
		settings.blurRadius = 0;
		settings.contrast = 0.7;
		const FingerSynth::Impression impression = FingerSynth::MakeImpression(finger, 77, settings);
		KitTest::OwnedHandle record = MakeRecord(208, 280);
		auto [orientation, quality] = FrontEnd(Image(208, 280, impression.pixels), record);
		EXPECT_LT(quality, previous) << "noise " << noise;
		previous = quality;

		// Background well away from the finger is flagged bad.
		int background = 0, flagged = 0;
		for (int y = 0; y < 280; ++y)
		{
			for (int x = 0; x < 208; ++x)
			{
				bool far = true;
				for (int v = std::max(0, y - 24); v <= std::min(279, y + 24) && far; v += 4)
				{
					for (int u = std::max(0, x - 24); u <= std::min(207, x + 24) && far; u += 4)
						far = !impression.contact[static_cast<size_t>(v) * 208 + u];
				}
				if (!far) continue;
				++background;
				if (orientation.At(x, y) & fingerBadFlag) ++flagged;
			}
		}
		EXPECT_GT(background, 1000) << "noise " << noise;
		EXPECT_GT(flagged, background * 95 / 100) << "noise " << noise;
	}
}

} // namespace FingerOrientationCases
