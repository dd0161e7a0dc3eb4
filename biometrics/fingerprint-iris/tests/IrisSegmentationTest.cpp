// Iris segmentation and boundary localisation on made eyes: the segmenter's
// circles, coverages, score and edge width, the highlight fills, the
// deinterlacing, and the extractor's boundaries on generated eyes next to
// OpenCV's Hough circles.

#include "IrisTestSupport.h"

#include <KitTest.h>
#include <NERecord.h>

#include "features/NERecordData.h"
#include "iris/IrisBoundaries.h"
#include "iris/IrisHighlights.h"
#include "iris/IrisSegmentation.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace IrisSegmentationCases
{

using namespace Biometrics;
using IrisTest::DefaultSegment;
using IrisTest::MakeImage;
using IrisTest::MakeSegmentObject;
using IrisTest::PixelsOf;
using IrisTest::PlainEye;

namespace
{

// The two radius ranges, 20 to 50 and 60 to 120, do not meet, and both circles of the made eyes
// (30 and 80, or 25 and 60) lie within them. The other fields keep their DefaultSegment values.
IrisSegmentParameters PartEyeLimits(bool deinterlace)
{
	IrisSegmentParameters segment = DefaultSegment();
	segment.Deinterlace = deinterlace ? NTrue : NFalse;
	segment.InnerBoundaryFrom = 20;
	segment.InnerBoundaryTo = 50;
	segment.OuterBoundaryFrom = 60;
	segment.OuterBoundaryTo = 120;
	return segment;
}

// A circle in image pixels. The values are doubles because a square of odd width has its centre
// and radius on half pixels.
struct Found
{
	double column, row, radius;
};

// What FindBoundaries copies out of the record. The two circles mean something only if their
// present flags are set, so tests check the flags first.
struct Boundaries
{
	NResult result;
	bool pupilPresent, irisPresent;
	Found pupil, iris;
	NEExtractionDetails details;
};

// A boundary is stored as the square around its circle: Left 130 and Width 60 give column 160 and
// radius 30. The radius comes from the width alone; the height only places the centre's row.
Found FoundOf(const NEBoundarySquare &b)
{
	return {b.Left + b.Width / 2.0, b.Top + b.Height / 2.0, b.Width / 2.0};
}

// Runs the extractor's boundary search without an extractor. The record is 640 x 480 whatever the
// size of the image, as it only has to carry the boundaries. A failure is returned in result; the
// checks here are EXPECT, since ASSERT cannot be used in a function that returns a value.
Boundaries FindBoundaries(HNImage hImage, const IrisSegmentParameters &segment)
{
	KitTest::OwnedHandle record;
	EXPECT_EQ(NERecordCreate(640, 480, 0, record.out()), N_OK);
	Boundaries b = {};
	b.result = IrisFindBoundaries(hImage, nullptr, &b.details, record, &segment);
	// This refers into the record, whose handle ends with this function, so the values are copied
	// to b rather than handed out by reference.
	const NERecordData &data = IrisRecordOf(record);
	b.pupilPresent = data.pupilBoundary.present != 0;
	b.irisPresent = data.irisBoundary.present != 0;
	b.pupil = FoundOf(data.pupilBoundary);
	b.iris = FoundOf(data.irisBoundary);
	return b;
}

// The tolerance is inclusive and holds for column, row and radius separately: with 3, a centre off
// by 3 both ways still passes though it is about 4.2 pixels away.
bool Within(const Found &found, double column, double row, double radius, double tolerance)
{
	return std::fabs(found.column - column) <= tolerance && std::fabs(found.row - row) <= tolerance
		&& std::fabs(found.radius - radius) <= tolerance;
}

} // namespace

TEST(IrisSegmentation, PartEyeGivesBothCirclesAndFullCoverage)
{
	const int width = 320, height = 240;
	KitTest::OwnedHandle image = MakeImage(width, height, PlainEye(width, height, 30, 80));
	for (bool deinterlace : {false, true})
	{
		KitTest::OwnedHandle parameters = MakeSegmentObject(PartEyeLimits(deinterlace));
		float score = -1, edgeWidth = -1;
		IrisCircles circles = {};
		IrisSegmentationScores scores = {};
		ASSERT_EQ(IrisSegmentImage(parameters, image, &score, &edgeWidth, &circles, &scores), N_OK);
		// One working pixel of the half-resolution search covers two image pixels, so the allowed
		// error doubles with it.
		const double tolerance = deinterlace ? 4 : 2;
		EXPECT_NEAR(circles.pupilRadius, 30, tolerance) << deinterlace;
		EXPECT_NEAR(circles.irisRadius, 80, tolerance) << deinterlace;
		EXPECT_NEAR(circles.row, height / 2, tolerance) << deinterlace;
		EXPECT_NEAR(circles.column, width / 2, tolerance) << deinterlace;
		// Sectors are told at half resolution: a pupil of 15 working pixels
		// leaves gaps among them.
		if (!deinterlace)
		{
			EXPECT_GE(scores.pupilCoverage, 0.9f);
			EXPECT_GE(scores.irisCoverage, 0.9f);
		}
		EXPECT_EQ(scores.edgeWidth, edgeWidth);
		EXPECT_GT(edgeWidth, 0);
		// The bound is 4 ln 82, about 17.6; the score is not on a 0 to 1 scale like the coverages.
		EXPECT_GT(score, 2 * 2 * std::log(1.0 + 81));
		if (deinterlace)
		{
			// Circles found at half resolution are doubled on the way out, so an odd value would
			// mean that the scaling was left out.
			for (NInt32 v : {circles.pupilRadius, circles.row, circles.column, circles.irisRadius}) EXPECT_EQ(v % 2, 0);
		}
		// Without scores no search runs: the edge map is not pruned and
		// the score is 0.
		float plainScore = -1, plainWidth = -1;
		ASSERT_EQ(IrisSegmentImage(parameters, image, &plainScore, &plainWidth, nullptr, nullptr), N_OK);
		EXPECT_EQ(plainScore, 0);
		EXPECT_GT(plainWidth, 0);
	}

	Boundaries b = FindBoundaries(image, PartEyeLimits(false));
	ASSERT_EQ(b.result, N_OK);
	ASSERT_TRUE(b.pupilPresent && b.irisPresent);
	EXPECT_TRUE(Within(b.pupil, width / 2, height / 2, 30, 2)) << b.pupil.column << " " << b.pupil.row << " " << b.pupil.radius;
	EXPECT_TRUE(Within(b.iris, width / 2, height / 2, 80, 2)) << b.iris.column << " " << b.iris.row << " " << b.iris.radius;
	// The refine searches drop the near-horizontal edges above and below
	// the centre, a third of the angles.
	EXPECT_GE(b.details.innerBoundaryCoverage, 0.6f);
	// With a third of the angles dropped at most about 0.67 can be reached, so 0.6 leaves room for
	// only a few missed angles.
	EXPECT_GE(b.details.outerBoundaryCoverage, 0.6f);
}

// Limits that allow no pupil inside an iris are no error: the call succeeds with score 0 and
// leaves the caller's circles and coverages as they were.
TEST(IrisSegmentation, CrossedLimitsScoreZeroAndWriteNoCircles)
{
	const int width = 200, height = 160;
	KitTest::OwnedHandle image = MakeImage(width, height, PlainEye(width, height, 25, 60));
	struct Limits
	{
		NInt32 a, b, c, d;
	};
	// In turn: an inner range that ends before it starts, an outer one that does so, and two
	// ranges in proper order of which the inner lies wholly above the outer.
	for (const Limits &l : {Limits{50, 20, 60, 120}, Limits{20, 50, 120, 60}, Limits{60, 70, 30, 40}})
	{
		IrisSegmentParameters segment = PartEyeLimits(false);
		segment.InnerBoundaryFrom = l.a;
		segment.InnerBoundaryTo = l.b;
		segment.OuterBoundaryFrom = l.c;
		segment.OuterBoundaryTo = l.d;
		KitTest::OwnedHandle parameters = MakeSegmentObject(segment);
		float score = -1, edgeWidth = -1;
		// The search cannot produce -5 as a radius or a coverage, so finding it afterwards shows
		// that the field was not written.
		IrisCircles circles = {-5, -5, -5, -5};
		IrisSegmentationScores scores = {-5, -5, -5};
		ASSERT_EQ(IrisSegmentImage(parameters, image, &score, &edgeWidth, &circles, &scores), N_OK);
		EXPECT_EQ(score, 0);
		EXPECT_EQ(circles.pupilRadius, -5);
		EXPECT_EQ(circles.irisRadius, -5);
		EXPECT_EQ(scores.pupilCoverage, -5);
		EXPECT_EQ(scores.irisCoverage, -5);
		// The edge width does not depend on the limits. The two variables started at -1 and -5, so
		// they can only agree if the call wrote to them.
		EXPECT_EQ(scores.edgeWidth, edgeWidth);
	}
}

TEST(IrisSegmentation, RefusesMissingArgumentsAndImagesBelowTwoByTwo)
{
	KitTest::OwnedHandle parameters = MakeSegmentObject(DefaultSegment());
	KitTest::OwnedHandle image = MakeImage(20, 20, std::vector<uint8_t>(400, 9));
	float score, edgeWidth;
	// One argument is NULL at a time and the others are valid, so the code can only come from that
	// one. The circles and scores are optional and may be NULL.
	EXPECT_EQ(IrisSegmentImage(nullptr, image, &score, &edgeWidth, nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_EQ(IrisSegmentImage(parameters, nullptr, &score, &edgeWidth, nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_EQ(IrisSegmentImage(parameters, image, nullptr, &edgeWidth, nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_EQ(IrisSegmentImage(parameters, image, &score, nullptr, nullptr, nullptr), N_E_ARGUMENT_NULL);
	// Both shapes have five pixels, so one buffer size serves them, and each tests one side below
	// 2 while the other is large enough.
	for (auto [w, h] : {std::pair{1, 5}, std::pair{5, 1}})
	{
		KitTest::OwnedHandle tiny = MakeImage(w, h, std::vector<uint8_t>(5, 9));
		EXPECT_EQ(IrisSegmentImage(parameters, tiny, &score, &edgeWidth, nullptr, nullptr), N_E_ARGUMENT);
		EXPECT_EQ(IrisDeinterlace(tiny), N_E_ARGUMENT);
	}
	// An object without the Segment group cannot be read.
	KitTest::OwnedHandle other = MakeImage(2, 2, std::vector<uint8_t>(4, 0));
	// An image stands in for the extractor. Only the sign is checked, so the test does not depend
	// on which failure code the lookup gives.
	EXPECT_LT(IrisSegmentImage(other, image, &score, &edgeWidth, nullptr, nullptr), 0);

	KitTest::OwnedHandle record;
	ASSERT_EQ(NERecordCreate(20, 20, 0, record.out()), N_OK);
	const IrisSegmentParameters segment = DefaultSegment();
	EXPECT_EQ(IrisFindBoundaries(image, nullptr, nullptr, record, &segment), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pDetails is NULL", "pDetails");
}

// The two fills have different limits: the segmenter's lies between sizes 10 and 20, the
// extractor's between 20 and 40. Size 20 is given to both and must come out differently.
TEST(IrisSegmentation, HighlightsUpToTheLongestRunAreFilled)
{
	const int width = 200, height = 160;
	struct Case
	{
		double size;
		bool extractor;
		bool filled;
	};
	const Case cases[] = {{10, false, true}, {20, false, false}, {20, true, true}, {40, true, false}};
	for (const Case &c : cases)
	{
		const std::vector<uint8_t> eye = PlainEye(width, height, 30, 70, {{100, 80, c.size}});
		// The extractor's fill takes two images and the segmenter's works on one. Both start from
		// the same eye, and the result is read from out in either case.
		KitTest::OwnedHandle image = MakeImage(width, height, eye), out = MakeImage(width, height, eye);
		if (c.extractor) ASSERT_EQ(IrisFillHighlightsExtractor(PixelsOf(image), PixelsOf(out)), N_OK);
		else ASSERT_EQ(IrisFillHighlightsSegmenter(PixelsOf(out)), N_OK);
		const IrisPixels p = PixelsOf(out);
		// Pixels above 220 are counted over the whole image, so a count of 0 also relies on the
		// rest of the eye being darker than that.
		int bright = 0;
		for (int y = 0; y < height; ++y)
			for (int x = 0; x < width; ++x) bright += p.At(x, y) > 220;
		if (c.filled) EXPECT_EQ(bright, 0) << c.size << " " << c.extractor;
		else EXPECT_GT(bright, 0) << c.size << " " << c.extractor;
	}
	// A filled highlight inside the pupil leaves the boundaries where they were.
	KitTest::OwnedHandle eye = MakeImage(320, 240, PlainEye(320, 240, 30, 80, {{150, 112, 20}}));
	// The highlight has size 20, which the extractor's fill still removes in the cases above. Of
	// the iris only its presence is checked, while the pupil must keep its place.
	Boundaries b = FindBoundaries(eye, PartEyeLimits(false));
	ASSERT_TRUE(b.pupilPresent && b.irisPresent);
	EXPECT_TRUE(Within(b.pupil, 160, 120, 30, 2)) << b.pupil.column << " " << b.pupil.row << " " << b.pupil.radius;
}

TEST(IrisBoundaries, DeinterlaceAndHints)
{
	// An odd and an even height, because they differ in whether the last row has a row below it.
	for (int height : {5, 6})
	{
		const int width = 4;
		std::vector<uint8_t> stripes(static_cast<size_t>(width) * height);
		for (int y = 0; y < height; ++y)
			for (int x = 0; x < width; ++x) stripes[static_cast<size_t>(y) * width + x] = y % 2 ? 200 : 0;
		KitTest::OwnedHandle image = MakeImage(width, height, stripes);
		ASSERT_EQ(IrisDeinterlace(image), N_OK);
		const IrisPixels p = PixelsOf(image);
		for (int y = 0; y < height; ++y)
		{
			// Odd rows are remade from the even ones around them, which are 0. At height 6 rows 1
			// and 3 become 0, but row 5 has no row below and keeps its 200; at height 5 the last
			// row is even, so the whole image becomes 0.
			const int expected = y % 2 == 1 && y == height - 1 ? 200 : 0;
			for (int x = 0; x < width; ++x) EXPECT_EQ(p.At(x, y), expected) << height << " " << y;
		}
	}
	IrisSegmentParameters segment = DefaultSegment();
	segment.Circle0 = 5;
	segment.Circle1 = 200;
	segment.Circle2 = 300;
	NInt32 hints[3];
	// The default group deinterlaces, so hints given in image pixels are halved for the
	// half-resolution search, rounding down: 5 becomes 2, 200 becomes 100.
	IrisSegmentHints(segment, hints);
	EXPECT_EQ(hints[0], 2);
	EXPECT_EQ(hints[1], 100);
	EXPECT_EQ(hints[2], 150);
	segment.Circle0 = 0;
	segment.Circle1 = -1;
	IrisSegmentHints(segment, hints);
	EXPECT_EQ(hints[0], 0);
	// The default -1 has to pass through unhalved: integer division would make it 0, which is a
	// hint of its own as the check before shows.
	EXPECT_EQ(hints[1], -1);
	segment.Deinterlace = NFalse;
	segment.Circle0 = 5;
	IrisSegmentHints(segment, hints);
	EXPECT_EQ(hints[0], 5);
	EXPECT_EQ(hints[2], 300);
}

// A flat image is not a failure: the result is N_OK, and callers learn from the present flags that
// nothing was found. Without a pupil no iris is reported either.
TEST(IrisBoundaries, NoDarkDiscFindsNoPupil)
{
	KitTest::OwnedHandle image = MakeImage(200, 160, std::vector<uint8_t>(200 * 160, 150));
	Boundaries b = FindBoundaries(image, PartEyeLimits(false));
	EXPECT_EQ(b.result, N_OK);
	EXPECT_FALSE(b.pupilPresent);
	EXPECT_FALSE(b.irisPresent);
	EXPECT_EQ(b.details.innerBoundaryCoverage, 0);
}

TEST(IrisBoundaries, BoundaryOffsetsIgnoreTheEyelidSectorsForTheFit)
{
	// Four angles with a hit in the middle row but at 90 degrees: the
	// 90-degree point moves nothing.
	const NInt32 angles = 4, radii = 5;
	NByte grid[radii * angles] = {};
	// The grid has a row per radius and a column per angle, in steps of 90 degrees. These two
	// cells are row 2, the middle one, at angle 0, and row 4 at angle 1.
	grid[2 * angles + 0] = 255;
	grid[4 * angles + 1] = 255;
	double px[angles], py[angles];
	NByte flags[angles];
	NInt32 hits = 0;
	IrisBoundaryOffsets(grid, angles, radii, px, py, flags, 10, &hits);
	EXPECT_EQ(hits, 2);
	// The flags tell which angles take part in the fit, not which have a hit: angle 1 has a hit
	// and is left out, angle 2 has none and stays in. The hit count includes angle 1 all the same.
	EXPECT_EQ(flags[0], 1);
	EXPECT_EQ(flags[1], 0);
	EXPECT_EQ(flags[2], 1);
	EXPECT_EQ(flags[3], 0);
	EXPECT_DOUBLE_EQ(px[0], 10 + 2 - 1); // set middle row: offset -(0 + 1)
	EXPECT_NEAR(py[1], -(10 + 2 + 3), 1e-9); // row 4 = n + 2, a run of 1
	// Without a hit the point stays on the middle radius, 10 + 2 = 12. The hits move theirs to 11
	// and 15.
	EXPECT_NEAR(px[2], -(10 + 2), 1e-9);
	NByte wrong[4] = {};
	// The temporary image lives until the whole expression is evaluated, so its pixels stay valid
	// during the call.
	EXPECT_EQ(IrisPolarEdges(wrong, 2, 2, PixelsOf(MakeImage(4, 4, std::vector<uint8_t>(16, 0))), 1, 1, 0, 3),
		N_E_ARGUMENT);
}

// Generated eyes with eyelids, lashes, highlights, blur and noise, half of
// them interlaced and deinterlaced: the boundaries within 3 pixels on every
// eye, and on no fewer eyes than OpenCV's Hough circles find.  Forty take
// minutes under AddressSanitizer on a loaded machine: there the first eight
// are checked, and the forty in the optimised stage of the test command.
TEST(IrisBoundaries, GeneratedEyesAgainstHoughCircles)
{
#ifdef __SANITIZE_ADDRESS__
	const uint64_t eyes = 8;
#else
	const uint64_t eyes = 40;
#endif
	// The same radius ranges are given to the Hough search below, so neither side has the easier
	// task.
	IrisSegmentParameters segment = DefaultSegment();
	segment.InnerBoundaryFrom = 20;
	segment.InnerBoundaryTo = 50;
	segment.OuterBoundaryFrom = 70;
	segment.OuterBoundaryTo = 130;
	int ours = 0, hough = 0;
	for (uint64_t seed = 1; seed <= eyes; ++seed)
	{
		const bool deinterlace = seed % 2 == 0;
		EyeSynth::Scene scene = EyeSynth::RandomScene(seed, true);
		scene.interlaced = deinterlace;
		const std::vector<uint8_t> pixels = EyeSynth::Render(EyeSynth::MakeEye(seed), scene);
		KitTest::OwnedHandle image = MakeImage(scene.width, scene.height, pixels);
		// The image is deinterlaced in place before either search, so OpenCV is not handed the
		// interlaced rows.
		if (deinterlace) { ASSERT_EQ(IrisDeinterlace(image), N_OK); }
		segment.Deinterlace = deinterlace ? NTrue : NFalse;
		const Boundaries b = FindBoundaries(image, segment);
		ASSERT_EQ(b.result, N_OK);
		const bool found = b.pupilPresent && b.irisPresent
			&& Within(b.pupil, scene.pupilX, scene.pupilY, scene.pupilRadius, 3)
			&& Within(b.iris, scene.irisX, scene.irisY, scene.irisRadius, 3);
		ours += found;
		// This failure does not end the test, so the remaining eyes are still counted and each bad
		// seed is named with its found and true circles.
		if (!found)
			ADD_FAILURE() << "seed " << seed << ": pupil " << b.pupil.column << " " << b.pupil.row << " " << b.pupil.radius
						  << " for " << scene.pupilX << " " << scene.pupilY << " " << scene.pupilRadius << "; iris "
						  << b.iris.column << " " << b.iris.row << " " << b.iris.radius << " for " << scene.irisX << " "
						  << scene.irisY << " " << scene.irisRadius;

		const IrisPixels p = PixelsOf(image);
		// The view shares the image's pixels without a copy, using its stride, and must not
		// outlive it. The blur writes to a Mat of its own.
		cv::Mat view(p.height, p.width, CV_8UC1, p.pixels, p.stride), smoothed;
		cv::medianBlur(view, smoothed, 5);
		auto strongest = [&](int rmin, int rmax) {
			std::vector<cv::Vec3f> circles;
			cv::HoughCircles(smoothed, circles, cv::HOUGH_GRADIENT, 1, 10, 60, 20, rmin, rmax);
			// OpenCV returns the circles with the most votes first. If there are none, a radius of
			// -100 can never come within 3 pixels of a real one, so the eye counts as missed.
			return circles.empty() ? Found{-100, -100, -100} : Found{circles[0][0], circles[0][1], circles[0][2]};
		};
		// An eye counts for Hough only if both circles fit, the same condition as for ours; the
		// iris search is skipped when the pupil is already wrong.
		hough += Within(strongest(20, 50), scene.pupilX, scene.pupilY, scene.pupilRadius, 3)
			&& Within(strongest(70, 130), scene.irisX, scene.irisY, scene.irisRadius, 3);
	}
	RecordProperty("boundaries", ours);
	RecordProperty("hough", hough);
	std::printf("boundaries within 3 px: %d of %d; OpenCV Hough circles: %d of %d\n", ours, int(eyes), hough,
		int(eyes));
	EXPECT_EQ(ours, int(eyes));
	EXPECT_GE(ours, hough);
}

TEST(IrisSegmentation, EdgeWidthGrowsWithBlur)
{
	const int width = 320, height = 240;
	const std::vector<uint8_t> eye = PlainEye(width, height, 30, 80);
	KitTest::OwnedHandle parameters = MakeSegmentObject(PartEyeLimits(false));
	// Starting from 0 also demands that the first width is positive; after that each must be
	// strictly larger than the one before.
	float previous = 0;
	for (double sigma : {0.5, 1.0, 2.0, 3.0})
	{
		// The Mat constructor takes only a non-const pointer; the blur just reads from the source,
		// so eye stays unchanged for the next sigma.
		cv::Mat source(height, width, CV_8UC1, const_cast<uint8_t *>(eye.data())), blurred;
		// With an empty kernel size OpenCV derives the kernel from sigma. The Mat it allocates has
		// no gaps between rows, so the copy below may take its bytes in one run.
		cv::GaussianBlur(source, blurred, cv::Size(0, 0), sigma);
		KitTest::OwnedHandle image = MakeImage(width, height, std::vector<uint8_t>(blurred.data, blurred.data + eye.size()));
		float score, edgeWidth = 0;
		ASSERT_EQ(IrisSegmentImage(parameters, image, &score, &edgeWidth, nullptr, nullptr), N_OK);
		EXPECT_GT(edgeWidth, previous) << sigma;
		previous = edgeWidth;
	}
}

// Every allocation of both pipelines may fail: the failure is passed up and
// nothing made on the way is kept (the leak checker watches).
TEST(IrisSegmentation, AllocationFailuresArePassedUp)
{
	const int width = 64, height = 56;
	KitTest::OwnedHandle image = MakeImage(width, height, PlainEye(width, height, 7, 18));
	// The pupil of 7 and the iris of 18 are far below the usual test limits, so the ranges are set
	// anew around them.
	IrisSegmentParameters segment = PartEyeLimits(false);
	segment.InnerBoundaryFrom = 5;
	segment.InnerBoundaryTo = 10;
	segment.OuterBoundaryFrom = 12;
	segment.OuterBoundaryTo = 24;
	KitTest::OwnedHandle parameters = MakeSegmentObject(segment);
	KitTest::OwnedHandle record;
	ASSERT_EQ(NERecordCreate(width, height, 0, record.out()), N_OK);
	for (int stage = 0; stage < 2; ++stage)
	{
		NResult result = N_E_OUT_OF_MEMORY;
		int successes = 0;
		// Each run lets one more allocation through than the last, until a run no longer reports
		// lack of memory. The cap of 400 stops a pipeline that never gets through; its result is
		// then still N_E_OUT_OF_MEMORY and fails the check below.
		for (; result == N_E_OUT_OF_MEMORY && successes < 400; ++successes)
		{
			// The object belongs to the loop body, so it is gone again before the checks after the
			// loop run.
			auto failure = KitTest::AllocationFailure::After(successes);
			float score, edgeWidth;
			IrisCircles circles;
			IrisSegmentationScores scores;
			NEExtractionDetails details = {};
			result = stage == 0 ? IrisSegmentImage(parameters, image, &score, &edgeWidth, &circles, &scores)
								: IrisFindBoundaries(image, nullptr, &details, record, &segment);
		}
		EXPECT_EQ(result, N_OK) << stage;
		// The counter also steps after the final run, so more than 3 means that at least three
		// runs failed on an allocation before one succeeded. Otherwise the test would pass without
		// having tried any failure.
		EXPECT_GT(successes, 3) << stage;
	}
}

} // namespace IrisSegmentationCases
