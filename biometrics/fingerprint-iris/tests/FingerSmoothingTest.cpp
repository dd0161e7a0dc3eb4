// Oriented smoothing and its kernels, adaptive pass counts, and singular
// points from the orientation field.

#include "FingerTestImages.h"
#include "../tools/kernels/KernelCount.h"

#include <FingerSynth.h>
#include <KitOwned.h>
#include <KitTest.h>
#include <NFRecord.h>

#include "fingerprint/Enhance.h"
#include "fingerprint/OrientedKernels.h"
#include "fingerprint/Orientation.h"
#include "fingerprint/SingularPoints.h"
#include "fingerprint/Smoothing.h"

#include <map>
#include <random>

namespace FingerSmoothingCases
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

// A row's weights by offset, both taps of each pair.
std::map<std::pair<int, int>, long> Weights(const OrientedKernelRow &row)
{
	// The table keeps one tap of each pair and the centre apart, so the opposite tap is filled in
	// here with the same weight. A map ordered by offset lets two rows compare equal whatever
	// order their taps are in.
	std::map<std::pair<int, int>, long> weights{{{0, 0}, row.centre}};
	for (int k = 0; k < row.count; ++k)
	{
		weights[{row.taps[k].dx, row.taps[k].dy}] = row.taps[k].weight;
		weights[{-row.taps[k].dx, -row.taps[k].dy}] = row.taps[k].weight;
	}
	return weights;
}

// The ridge orientation (0..127) of a zero-pole field at (x, y).
int FieldOrientation(double x, double y, const std::vector<FingerSynth::SingularPoint> &points)
{
	double theta = 0;
	for (const auto &point : points)
	{
		// One turn round a point changes the winding by 2 pi and theta by pi, which is the 128
		// steps after which an orientation repeats. The jump of atan2 on the negative x axis
		// therefore does not show. A delta turns the opposite way, hence the minus sign.
		const double winding = std::atan2(y - point.y, x - point.x);
		theta += point.core ? winding / 2 : -winding / 2;
	}
	// The first remainder can be negative, so 128 is added before the second one: theta = -pi / 4
	// gives -32 and ends as 96.
	return static_cast<int>(std::lround(theta * 128 / M_PI) % 128 + 128) % 128;
}

// Owns a candidate list for one scope: created in the constructor and freed in the destructor,
// also when a failed ASSERT leaves the test early. Hand it on by the address of its list, as the
// tests do; a copy of the struct would hold the same items and release them again.
struct Candidates
{
	NList list{};
	Candidates() { EXPECT_EQ(FingerCandidateListCreate(&list), N_OK); }
	~Candidates() { FingerCandidateListFree(&list); }
	void Add(int column, int row, int kind)
	{
		const FingerCandidate candidate{static_cast<NUInt16>(column), static_cast<NUInt16>(row), kind};
		EXPECT_EQ(NListAdd(&list, sizeof candidate, &candidate), N_OK);
	}
	const FingerCandidate &operator[](int i) const { return static_cast<const FingerCandidate *>(list.items)[i]; }
};

// Takes either the core or the delta getter. The start value -1 keeps a failed call from passing
// as a count of 0, which several cases expect.
NInt Count(HNFRecord hRecord, NResult (*get)(HNFRecord, NInt *))
{
	NInt count = -1;
	EXPECT_EQ(get(hRecord, &count), N_OK);
	return count;
}

} // namespace

TEST(FingerKernels, TableSumsSymmetriesAndGivenRows)
{
	struct Kernel
	{
		const OrientedKernelRow *rows;
		long total, fullWeight;
		FingerKernels::Band band;
	} kernels[] = {{fingerMainKernel, fingerMainKernelTotal, 10201, FingerKernels::mainBand},
		{fingerLightKernel, fingerLightKernelTotal, 5151, FingerKernels::lightBand}};
	for (const Kernel &kernel : kernels)
	{
		for (int m = 0; m < 128; ++m)
		{
			SCOPED_TRACE(m);
			const auto weights = Weights(kernel.rows[m]);
			long sum = 0;
			for (const auto &[offset, weight] : weights) sum += weight;
			EXPECT_EQ(sum, kernel.total);
			// Row 128 - m mirrors row m in y; row 64 - m swaps x and y.
			if (m > 0)
			{
				// Mirroring in y turns orientation m into -m, which is the same as 128 - m. For m
				// = 0 that would ask for row 128, one past the last, so row 0 is skipped.
				std::map<std::pair<int, int>, long> mirrored;
				for (const auto &[offset, weight] : weights) mirrored[{offset.first, -offset.second}] = weight;
				EXPECT_EQ(Weights(kernel.rows[128 - m]), mirrored);
			}
			if (m <= 64)
			{
				// Exchanging the axes turns orientation m into 64 - m: row 0 pairs with row 64 and
				// row 32 with itself. Above 64 the index would be negative; those rows are tied in
				// through the mirror check.
				std::map<std::pair<int, int>, long> swapped;
				for (const auto &[offset, weight] : weights) swapped[{offset.second, offset.first}] = weight;
				EXPECT_EQ(Weights(kernel.rows[64 - m]), swapped);
			}
		}
		// The rows kept as given agree with counting the band within 1 % of
		// a full pixel's weight.
		for (int m : {0, 8, 32, 64})
		{
			if (kernel.rows == fingerLightKernel && m == 8) continue;
			const auto counts = FingerKernels::CountBand(kernel.band, m);
			long points = 0;
			for (const auto &count : counts) points += count.points;
			// Left non-const because looking up an offset that the row lacks inserts a weight of
			// 0, so a pixel the band covers but the table leaves out is compared as 0.
			auto weights = Weights(kernel.rows[m]);
			for (const auto &count : counts)
			{
				// The counted points are scaled so that they add up to the table's total. The
				// tolerance is 102.01 for the main kernel and 51.51 for the light one.
				const double expected = static_cast<double>(count.points) * kernel.total / points;
				EXPECT_LE(std::fabs(weights[{count.dx, count.dy}] - expected), kernel.fullWeight / 100.0)
					<< "row " << m << " at " << count.dx << "," << count.dy;
			}
		}
	}
	EXPECT_EQ(fingerMainKernel[32].centre, 9343);
	EXPECT_EQ(fingerMainKernel[8].taps[0].weight, 105);
	EXPECT_EQ(fingerLightKernel[32].taps[0].weight, 1288);
}

TEST(FingerSmoothing, ConstantImagesStayAndThinImagesUseTheirOwnColumn)
{
	const Image constant(30, 25, [](int, int) { return 93; });
	std::mt19937 random(4);
	const Image orientations(30, 25, [&](int, int) { return static_cast<int>(random() % 256); });
	Image smoothed(constant), light(constant), iterated(constant), adaptive(constant);
	// A weighted mean of equal values is that value with no remainder, at the border as well, so a
	// single changed pixel means that the sum and its divisor do not cover the same taps.
	ASSERT_EQ(FingerOrientedSmooth(30, 25, smoothed.Rows(), orientations.Rows()), N_OK);
	ASSERT_EQ(FingerOrientedSmoothLight(30, 25, light.Rows(), orientations.Rows()), N_OK);
	ASSERT_EQ(FingerIterativeOrientedSmooth(30, 25, iterated.Rows(), 4, 2, NFalse), N_OK);
	Image counts(30, 25, [](int x, int y) { return (x + y) % 8; });
	ASSERT_EQ(FingerAdaptiveOrientedSmooth(30, 25, adaptive.Rows(), orientations.Rows(), counts.Rows()), N_OK);
	for (const Image *image : {&smoothed, &light, &iterated, &adaptive}) EXPECT_EQ(image->Pixels(), constant.Pixels());
	EXPECT_EQ(counts.Pixels(), std::vector<uint8_t>(30 * 25, 0));

	// One pixel wide: across the image there is nothing to take.
	const Image column(1, 20, [](int, int y) { return y % 2 ? 200 : 0; });
	Image across(column), along(column);
	ASSERT_EQ(FingerOrientedSmooth(1, 20, across.Rows(), Image(1, 20, [](int, int) { return 0; }).Rows()), N_OK);
	EXPECT_EQ(across.Pixels(), column.Pixels());
	ASSERT_EQ(FingerOrientedSmooth(1, 20, along.Rows(), Image(1, 20, [](int, int) { return 64; }).Rows()), N_OK);
	// Along the column eleven pixels, rows 5 to 15, count alike. Six of them lie in an odd row and
	// hold 200, so the mean is 1200 / 11 = 109 toward zero.
	EXPECT_EQ(along.At(0, 10), 200 * 6 / 11);
}

TEST(FingerSmoothing, EveryPixelFollowsItsKernelRow)
{
	// Each pixel against the plain rule on the image as it was: the weighted
	// sum of the row's taps that fall inside over their weights, toward zero.
	// The orientations come in runs of every length from 1 to 12, some
	// flagged bad, so that lanes meet runs shorter and longer than they are
	// wide, and the odd sizes put runs against every border; both kernels,
	// the main one also adaptively, both lane widths.
	std::mt19937 random(17);
	const int width = 61, height = 37;
	const Image source(width, height, [&](int, int) { return static_cast<int>(random() % 256); });
	std::vector<int> values;
	while (values.size() < static_cast<size_t>(width * height))
	{
		const int orientation = static_cast<int>(random() % 256);
		values.insert(values.end(), 1 + random() % 12, orientation);
	}
	const Image orientations(width, height, [&](int x, int y) { return values[static_cast<size_t>(y * width + x)]; });
	const struct
	{
		const OrientedKernelRow *rows;
		NResult (*smooth)(NInt32, NInt32, FingerImage, const FingerImage);
	} kernels[] = {{fingerMainKernel, FingerOrientedSmooth}, {fingerLightKernel, FingerOrientedSmoothLight}};
	for (const auto &kernel : kernels)
	{
		Image expected(width, height);
		for (int y = 0; y < height; ++y)
		{
			for (int x = 0; x < width; ++x)
			{
				long sum = 0, weights = 0;
				for (const auto &[offset, weight] : Weights(kernel.rows[orientations.At(x, y) & fingerOrientationMask]))
				{
					const int u = x + offset.first, v = y + offset.second;
					// A tap outside drops out of both sums, which keeps the brightness level at
					// the border. The pixel itself is always inside, so its own weight keeps the
					// divisor from being 0.
					if (u < 0 || v < 0 || u >= width || v >= height) continue;
					sum += weight * source.At(u, v);
					weights += weight;
				}
				expected.At(x, y) = static_cast<NByte>(sum / weights);
			}
		}
		FingerTest::ForEachLaneWidth([&]
		{
			Image smoothed(source);
			ASSERT_EQ(kernel.smooth(width, height, smoothed.Rows(), orientations.Rows()), N_OK);
			for (int y = 0; y < height; ++y)
			{
				for (int x = 0; x < width; ++x)
					ASSERT_EQ(smoothed.At(x, y), expected.At(x, y)) << x << "," << y << " orientation " << int(orientations.At(x, y));
			}
			if (kernel.rows != fingerMainKernel) return;
			// The adaptive pass with one pass left on some pixels (in runs, long
			// and short, and bits above the count set on some) smooths those by
			// the same rule, leaves the others and counts every pass off.
			Image adaptive(source);
			Image counts(width, height, [&](int x, int y)
			{
				const bool left = (x / 3 + y) % 4 == 0 || (y % 2 && x > 17 && x < 40);
				// The conditional binds last: the value is either 0, or 1 with 0x48 added on some
				// pixels. 0x48 sets bits 3 and 6, above the three count bits, so 0x49 still means
				// one pass and must come out as 0x48.
				return left ? 0 : 1 | ((x + y) % 5 == 0 ? 0x48 : 0);
			});
			const Image countsBefore(counts);
			ASSERT_EQ(FingerAdaptiveOrientedSmooth(width, height, adaptive.Rows(), orientations.Rows(), counts.Rows()), N_OK);
			for (int y = 0; y < height; ++y)
			{
				for (int x = 0; x < width; ++x)
				{
					const bool selected = countsBefore.At(x, y) & 7;
					ASSERT_EQ(adaptive.At(x, y), selected ? expected.At(x, y) : source.At(x, y)) << x << "," << y;
					ASSERT_EQ(counts.At(x, y), countsBefore.At(x, y) & ~7) << x << "," << y;
				}
			}
		});
	}
}

TEST(FingerSmoothing, AlongTheRidgesNoiseGoesAndContrastStays)
{
	const Image clean(64, 64, Grating(9, M_PI / 2));
	std::mt19937 random(9);
	Image noisy(64, 64, [&](int x, int y) { return std::clamp(clean.At(x, y) + static_cast<int>(random() % 61) - 30, 0, 255); });
	const Image orientations(64, 64, [](int, int) { return 64; });
	long before = 0;
	for (int y = 8; y < 56; ++y)
		for (int x = 8; x < 56; ++x) before += std::abs(noisy.At(x, y) - clean.At(x, y));
	ASSERT_EQ(FingerOrientedSmooth(64, 64, noisy.Rows(), orientations.Rows()), N_OK);
	long after = 0;
	for (int y = 8; y < 56; ++y)
		for (int x = 8; x < 56; ++x) after += std::abs(noisy.At(x, y) - clean.At(x, y));
	EXPECT_LT(after * 2, before);
	int low = 255, high = 0;
	// Row 32 crosses the stripes, so its range shows the contrast that is left. This check belongs
	// with the one on the noise: averaging across the ridges would lower the noise as well, but
	// would flatten the stripes.
	for (int x = 0; x < 64; ++x)
	{
		low = std::min<int>(low, noisy.At(x, 32));
		high = std::max<int>(high, noisy.At(x, 32));
	}
	EXPECT_GT(high - low, 150);
}

TEST(FingerSmoothing, PassCounts)
{
	struct Case
	{
		int coherence, passes;
	} cases[] = {{0, 5}, {100, 5}, {150, 3}, {200, 1}, {255, 1}};
	// At coherence 200 or more only the 1 necessary pass is left, at 100 or less all 4 additional
	// ones come on top, and in between they fall off linearly: 150 gives 1 + 4 * 50 / 100 = 3.
	for (const Case &c : cases) EXPECT_EQ(FingerPassCount(c.coherence, 200, 100, 1, 4), c.passes) << c.coherence;
	// Necessary and additional may add up to 14: the count keeps to 3 bits.
	EXPECT_EQ(FingerPassCount(0, 255, 245, 7, 7), 7);
	// With equal bounds a linear part would divide by 0, so this case checks that edge: coherence
	// 100 reaches the upper bound and gets the necessary 2 alone.
	EXPECT_EQ(FingerPassCount(100, 100, 100, 2, 7), 2);

	// Over a whole image: counts only in the low bits, none for bad pixels
	// or pixels near a singular point.
	const Image grating(64, 64, Grating(9, M_PI / 3));
	Image orientations(64, 64, [](int x, int) { return x < 8 ? fingerBadFlag : 0; });
	Image counts(64, 64, [](int x, int y) { return ((x * 7 + y) % 32) << 3; });
	const std::vector<uint8_t> upper = counts.Pixels();
	KitTest::OwnedHandle record = MakeRecord(64, 64);
	const NFCore core{40, 40, 0};
	ASSERT_EQ(NFRecordAddCore(record, &core), N_OK);
	// Seven necessary passes already fill the count, so each pixel that is not exempt must get 7
	// whatever its coherence, and the expected counts do not depend on the grating.
	ASSERT_EQ(FingerFilteringPasses(64, 64, grating.Rows(), orientations.Rows(), counts.Rows(), record, 12, 255, 245, 7,
				  7, 10, NFalse),
		N_OK);
	for (int y = 0; y < 64; ++y)
	{
		for (int x = 0; x < 64; ++x)
		{
			const int count = counts.At(x, y) & 7;
			ASSERT_EQ(counts.At(x, y) & ~7, upper[y * 64 + x]);
			// The comparison is strict: at (50, 40) the squared distance is exactly 100, and that
			// pixel still gets its 7 passes.
			const bool exempt = x < 8 || (x - 40) * (x - 40) + (y - 40) * (y - 40) < 100;
			ASSERT_EQ(count, exempt ? 0 : 7) << x << "," << y;
			ASSERT_EQ((orientations.At(x, y) & fingerBadFlag) != 0, x < 8);
		}
	}
	Image smoothed(grating);
	ASSERT_EQ(FingerAdaptiveOrientedSmooth(64, 64, smoothed.Rows(), orientations.Rows(), counts.Rows()), N_OK);
	EXPECT_EQ(counts.Pixels(), upper);
	EXPECT_EQ(FingerFilteringPasses(64, 64, grating.Rows(), orientations.Rows(), counts.Rows(), nullptr, 12, 255, 245, 7,
				  7, 10, NFalse),
		N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hRecord is NULL", "hRecord");
}

TEST(FingerSmoothing, AdaptiveCountsGiveThatManyPasses)
{
	std::mt19937 random(2);
	const Image source(40, 40, [&](int, int) { return static_cast<int>(random() % 256); });
	const Image orientations(40, 40, [](int x, int y) { return (x * 3 + y) % 128; });
	Image counts(40, 40, [](int, int) { return 2; });
	Image adaptive(source), twice(source);
	// Equality with two plain runs can be asked because every pixel has the same count: the second
	// pass reads neighbours that have all been through the first one.
	ASSERT_EQ(FingerAdaptiveOrientedSmooth(40, 40, adaptive.Rows(), orientations.Rows(), counts.Rows()), N_OK);
	ASSERT_EQ(FingerOrientedSmooth(40, 40, twice.Rows(), orientations.Rows()), N_OK);
	ASSERT_EQ(FingerOrientedSmooth(40, 40, twice.Rows(), orientations.Rows()), N_OK);
	EXPECT_EQ(adaptive.Pixels(), twice.Pixels());
	// Iterated smoothing re-estimates the orientations: on a grating it
	// smooths along the ridges, as one pass along the true field does.
	const Image grating(48, 48, Grating(9, M_PI / 4));
	Image iterated(grating), along(grating);
	ASSERT_EQ(FingerIterativeOrientedSmooth(48, 48, iterated.Rows(), 6, 1, NFalse), N_OK);
	ASSERT_EQ(FingerOrientedSmooth(48, 48, along.Rows(), Image(48, 48, [](int, int) { return 32; }).Rows()), N_OK);
	for (int y = 8; y < 40; ++y)
		for (int x = 8; x < 40; ++x) ASSERT_NEAR(iterated.At(x, y), along.At(x, y), 1) << x << "," << y;
}

TEST(FingerSingularPoints, PoincareIndex)
{
	// The steps round the ring, the closing one included, are taken the short way and summed, and
	// 128 makes an index of 1. In the first ring 112 to 0 counts as +16, so eight steps of 16 make
	// 128. The last ring opens with a step of 64, equally far both ways: counted as +64 it would
	// bring the sum to 128, so the expected 0 pins down that it is not.
	struct Case
	{
		std::vector<NByte> ring;
		int index;
	} cases[] = {
		{{0, 16, 32, 48, 64, 80, 96, 112}, 1},
		{{112, 96, 80, 64, 48, 32, 16, 0}, -1},
		{{0, 32, 64, 96, 0, 32, 64, 96}, 2},
		{{10, 12, 14, 12, 10, 8, 6, 8}, 0},
		{{0, 64, 70, 80, 90, 100, 110, 120}, 0},
	};
	for (const Case &c : cases) EXPECT_EQ(FingerPoincareIndex(static_cast<NInt32>(c.ring.size()), c.ring.data()), c.index);
}

TEST(FingerSingularPoints, CandidatesAndDetectionOnAZeroPoleField)
{
	// A core and a delta planted in a 256 x 256 field.
	const std::vector<FingerSynth::SingularPoint> planted = {{150, 90, true}, {100, 190, false}};
	const int size = 256, columns = size / 16;
	std::vector<NByte> blocks(columns * columns);
	for (int j = 0; j < columns; ++j)
		for (int i = 0; i < columns; ++i) blocks[j * columns + i] = static_cast<NByte>(FieldOrientation(16 * i + 8, 16 * j + 8, planted));
	Candidates candidates;
	ASSERT_EQ(FingerSingularCandidates(columns, columns, blocks.data(), &candidates.list), N_OK);
	ASSERT_GT(candidates.list.count, 0);
	bool core = false, delta = false;
	for (int k = 0; k < candidates.list.count; ++k)
	{
		const FingerCandidate &c = candidates[k];
		// Kind 1 is a core and kind 3 a delta. A candidate matches when its block centre lies
		// within one block size, 16 pixels, of the planted point on each axis; further candidates
		// are allowed.
		core = core || (c.kind == 1 && std::abs(16 * c.column + 8 - 150) <= 16 && std::abs(16 * c.row + 8 - 90) <= 16);
		delta = delta || (c.kind == 3 && std::abs(16 * c.column + 8 - 100) <= 16 && std::abs(16 * c.row + 8 - 190) <= 16);
	}
	EXPECT_TRUE(core);
	EXPECT_TRUE(delta);

	const Image pixels(size, size, [&](int x, int y) { return FieldOrientation(x, y, planted); });
	KitTest::OwnedHandle record = MakeRecord(size, size);
	ASSERT_EQ(FingerDetectSingularPoints(size, size, pixels.Rows(), &candidates.list, record, 2, 40, size, size), N_OK);
	ASSERT_EQ(Count(record, NFRecordGetCoreCount), 1);
	ASSERT_EQ(Count(record, NFRecordGetDeltaCount), 1);
	NFCore foundCore{};
	NFDelta foundDelta{};
	ASSERT_EQ(NFRecordGetCore(record, 0, &foundCore), N_OK);
	ASSERT_EQ(NFRecordGetDelta(record, 0, &foundDelta), N_OK);
	EXPECT_LE(std::hypot(foundCore.X - 150, foundCore.Y - 90), 3);
	EXPECT_LE(std::hypot(foundDelta.X - 100, foundDelta.Y - 190), 3);
	EXPECT_NE(foundCore.Direction, -1);
	EXPECT_EQ(foundDelta.Direction1, -1);

	// A core whose point lies right of max x is dropped.
	ASSERT_EQ(FingerDetectSingularPoints(size, size, pixels.Rows(), &candidates.list, record, 2, 40, 140, size), N_OK);
	// The record already held a core from the first call, so the count of 0 also shows that
	// detection starts its points afresh rather than adding to them. The delta at x = 100 is left
	// of 140 and stays.
	EXPECT_EQ(Count(record, NFRecordGetCoreCount), 0);
	EXPECT_EQ(Count(record, NFRecordGetDeltaCount), 1);
}

TEST(FingerSingularPoints, Clusters)
{
	const std::vector<FingerSynth::SingularPoint> planted = {{100, 90, true}};
	const Image pixels(256, 256, [&](int x, int y) { return FieldOrientation(x, y, planted); });
	struct Case
	{
		std::vector<std::array<int, 3>> candidates;
		int cores, deltas;
	} cases[] = {
		{{{6, 5, 1}, {5, 6, 1}}, 1, 0},           // diagonal neighbours: one cluster
		{{{6, 5, 1}, {8, 5, 1}}, 2, 0},           // two blocks apart: two
		{{{6, 5, 1}, {7, 5, 3}}, 0, 0},           // a core and a delta together: nothing
		{{{6, 5, 0}}, 0, 0},                      // no kind
		{{{6, 5, 1}, {7, 5, 1}, {9, 9, 3}}, 1, 1},
	};
	// The field holds a single core, inside block (6, 5), yet the last case expects a delta as
	// well: the kind of a point comes from its candidates, not from the pixels.
	for (const Case &c : cases)
	{
		Candidates candidates;
		for (const auto &[column, row, kind] : c.candidates) candidates.Add(column, row, kind);
		KitTest::OwnedHandle record = MakeRecord(256, 256);
		ASSERT_EQ(FingerDetectSingularPoints(256, 256, pixels.Rows(), &candidates.list, record, 2, 40, 255, 255), N_OK);
		EXPECT_EQ(Count(record, NFRecordGetCoreCount), c.cores) << c.candidates.size();
		EXPECT_EQ(Count(record, NFRecordGetDeltaCount), c.deltas) << c.candidates.size();
	}
}

TEST(FingerSingularPoints, WideCurvatureWindowsAndBorderPointsStayInside)
{
	// Candidates in the corner blocks and a window far wider than the
	// margin: everything read lies inside the image.
	const std::vector<FingerSynth::SingularPoint> planted = {{4, 4, true}, {60, 60, false}};
	const Image pixels(64, 64, [&](int x, int y) { return FieldOrientation(x, y, planted); });
	Candidates candidates;
	candidates.Add(0, 0, 1);
	candidates.Add(3, 3, 3);
	KitTest::OwnedHandle record = MakeRecord(64, 64);
	ASSERT_EQ(FingerDetectSingularPoints(64, 64, pixels.Rows(), &candidates.list, record, 40, 70, 63, 63), N_OK);
	EXPECT_EQ(Count(record, NFRecordGetCoreCount), 1);
	ASSERT_EQ(FingerDetectSingularPointsLight(64, 64, pixels.Rows(), &candidates.list, record, 40, 70, 63, 63), N_OK);
	EXPECT_EQ(Count(record, NFRecordGetDeltaCount), 1);
	// From the corner a window of 64 already covers the whole 64 x 64 image, so an equal result
	// for 1000 shows that the window is cut at the border.
	EXPECT_EQ(FingerOrientationCurvature(64, 64, 0, 0, 1000, pixels.Rows()), FingerOrientationCurvature(64, 64, 0, 0, 64, pixels.Rows()));
}

TEST(FingerSingularPoints, FoundOnGeneratedMasters)
{
	// The planted cores and deltas of generated fingers, from the master's
	// block and pixel orientations.
	int planted = 0, found = 0;
	for (uint64_t seed : {3u, 4u, 5u, 8u, 13u})
	{
		const FingerSynth::Finger finger = FingerSynth::MakeFinger(seed, 320, 400);
		const Image master(320, 400, FingerSynth::MasterImage(finger));
		Image smoothed(master);
		ASSERT_EQ(FingerBoxMean(320, 400, smoothed.Rows(), 1), N_OK);
		const int columns = 320 / 16, rows = 400 / 16;
		std::vector<NByte> blocks(columns * rows), coherences(columns * rows);
		ASSERT_EQ(FingerBlockOrientations16(320, 400, smoothed.Rows(), columns, rows, blocks.data(), coherences.data(), 70, NFalse), N_OK);
		// Flagging comes before the candidate search, so that blocks without a reliable
		// orientation, such as plain background, are already marked when the search reads them.
		FingerFlagBadBlocks(columns, rows, blocks.data(), coherences.data(), 60);
		Candidates candidates;
		ASSERT_EQ(FingerSingularCandidates(columns, rows, blocks.data(), &candidates.list), N_OK);
		Image orientation(320, 400), coherence(smoothed);
		ASSERT_EQ(FingerPixelOrientations(320, 400, coherence.Rows(), orientation.Rows(), 12, 70, NFalse), N_OK);
		KitTest::OwnedHandle record = MakeRecord(320, 400);
		ASSERT_EQ(FingerDetectSingularPoints(320, 400, orientation.Rows(), &candidates.list, record, 2, 40, 319, 399), N_OK);
		for (const auto &point : finger.singularPoints)
		{
			if ((point.x - finger.centerX) * (point.x - finger.centerX) / (finger.radiusX * finger.radiusX)
					+ (point.y - finger.centerY) * (point.y - finger.centerY) / (finger.radiusY * finger.radiusY)
				> 0.5)
				continue;
			++planted;
			bool hit = false;
			// Only points of the planted kind are looked at, so a delta found where a core was
			// planted is no hit.
			const NInt n = Count(record, point.core ? NFRecordGetCoreCount : NFRecordGetDeltaCount);
			for (NInt k = 0; k < n; ++k)
			{
				NFCore c{};
				NFDelta d{};
				if (point.core) ASSERT_EQ(NFRecordGetCore(record, k, &c), N_OK);
				else ASSERT_EQ(NFRecordGetDelta(record, k, &d), N_OK);
				const double x = point.core ? c.X : d.X, y = point.core ? c.Y : d.Y;
				hit = hit || std::hypot(x - point.x, y - point.y) <= 16;
			}
			if (hit) ++found;
		}
	}
	// Points near the rim were skipped above, so this makes sure that enough remain; otherwise 0
	// found of 0 planted would pass the next check.
	EXPECT_GE(planted, 4);
	EXPECT_EQ(found, planted);
}

} // namespace FingerSmoothingCases
