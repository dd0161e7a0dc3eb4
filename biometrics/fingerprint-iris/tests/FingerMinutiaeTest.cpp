// Skeletons, ridge tracing and minutiae: by construction on drawn ridges
// and against the generator's ground truth.

#include "FingerTestImages.h"

#include <FingerSynth.h>
#include <KitOwned.h>
#include <KitTest.h>
#include <NFRecord.h>

#include "fingerprint/Enhance.h"
#include "fingerprint/Minutiae.h"
#include "fingerprint/ModeDefaults.h"
#include "fingerprint/Orientation.h"
#include "fingerprint/Skeleton.h"
#include "subrecord/SubRecordInternal.h"

#include <cmath>
#include <random>

namespace FingerMinutiaeCases
{

using namespace Biometrics;
using FingerTest::Image;

namespace
{

// Value 255 is background and 0 is ridge. The tests that draw on this image rely on it holding no
// ridge pixel, since BlackCount and the column checks count every 0 they meet.
Image White(int width, int height)
{
	return Image(width, height, [](int, int) { return 255; });
}

// Owns one record and lends out handles to its sub-records. A handle from operator[] belongs to
// the record, so it must not outlive this object. Minutia positions have to fit the width and
// height given here, which is why the print test passes 320 by 400 instead of the defaults.
struct SubRecords
{
	KitTest::OwnedHandle record;
	SubRecords(int width = 500, int height = 500)
	{
		EXPECT_EQ(NFRecordCreate(static_cast<NUInt16>(width), static_cast<NUInt16>(height), 500, 500, 0, record.out()), N_OK);
	}
	HNFSubRecord operator[](int i) { return SubRecordHandle(RecordOf(record).subRecords[i]); }
	// Copies the list out, so a vector taken before a call that changes the sub-record keeps its
	// old content and has to be fetched again to see the change.
	std::vector<NFMinutia> Minutiae(int i)
	{
		NFSubRecordData &data = RecordOf(record).subRecords[i];
		return std::vector<NFMinutia>(MinutiaeOf(data), MinutiaeOf(data) + data.minutiae.count);
	}
	// Direction is narrowed to a byte, where 256 units make a full turn. A failed add is reported
	// but does not stop the test, so later counts in the same test would then be off as well.
	void Add(int i, int x, int y, NFMinutiaType type, int direction)
	{
		const NFMinutia minutia{static_cast<NUInt16>(x), static_cast<NUInt16>(y), type, static_cast<NByte>(direction), 0, 255, 255};
		EXPECT_EQ(NFSubRecordAddMinutia((*this)[i], &minutia), N_OK);
	}
};

// Runs detection with the trace lengths and switches of scanner mode 0, so the drawn images are
// judged by the same settings as the prints. The skeleton is passed as writable rows, and the
// result code goes back to the caller for its own assertion.
NResult Detect(Image &skeleton, const Image &orientations, HNFSubRecord hSubRecord)
{
	NFExtractorBlocks::Params p{};
	NFExtractorBlocks::LightParams l{};
	NByte crop;
	// Both calls are needed, in this order: the mode defaults leave creation values such as
	// UseOldOrients as they find them. The light block and crop are there just because the two
	// signatures ask for them.
	NFExtractorBlocks::SetCreationDefaults(p, l);
	NFExtractorBlocks::SetParamsDefaults(0, p, crop);
	return FingerDetectMinutiae(skeleton.Width(), skeleton.Height(), skeleton.Rows(), orientations.Rows(), nullptr,
		nullptr, hSubRecord, p.LineTraceLength, p.EndMinLength, p.BranchMinLength, p.TraceCorrectLength,
		p.UseOldDirCompute, p.UseBranchHeuristics, p.MinutiaQualityWindow, -1);
}

// Counts exact zeros, so a pixel left at an in-between grey would not pass as ridge.
int BlackCount(const Image &image)
{
	int count = 0;
	for (uint8_t p : image.Pixels()) count += p == 0;
	return count;
}

} // namespace

TEST(FingerSkeleton, ThinningBarsAndLines)
{
	// The bar covers 36 columns, 5 to 40, in three rows, 108 pixels in all.
	Image bar = White(50, 24);
	for (int y = 10; y <= 12; ++y)
		for (int x = 5; x <= 40; ++x) bar.At(x, y) = 0;
	ASSERT_EQ(FingerSkeletonize(50, 24, bar.Rows(), 6), N_OK);
	// Three columns at either end are left out, because thinning may shorten or bend the tips. In
	// between, one pixel must remain in each column: zero would be a broken ridge and two an
	// unfinished one.
	for (int x = 8; x <= 37; ++x)
	{
		int black = 0;
		for (int y = 0; y < 24; ++y) black += bar.At(x, y) == 0 && y >= 10 && y <= 12;
		EXPECT_EQ(black, 1) << x;
	}
	// One pixel for each of the 36 columns is the upper limit. This also catches leftovers outside
	// rows 10 to 12, which the loop above does not count.
	EXPECT_EQ(BlackCount(bar) <= 36, true);

	// A ridge seven pixels thick thins to one line too: rows inside it
	// must be visited again once the rows around them lost pixels.
	Image thick = White(60, 30);
	for (int y = 11; y <= 17; ++y)
		for (int x = 0; x < 60; ++x) thick.At(x, y) = 0;
	ASSERT_EQ(FingerSkeletonize(60, 30, thick.Rows(), 6), N_OK);
	for (int x = 4; x <= 55; ++x)
	{
		int black = 0;
		for (int y = 0; y < 30; ++y) black += thick.At(x, y) == 0;
		EXPECT_EQ(black, 1) << x;
	}

	// A line already one pixel wide must come through unchanged. If thinning shortened it, ridge
	// endings would move with the number of passes.
	Image line = White(40, 20);
	FingerDrawLine(40, 20, line.Rows(), 3, 4, 35, 15);
	const std::vector<uint8_t> before = line.Pixels();
	ASSERT_EQ(FingerSkeletonize(40, 20, line.Rows(), 6), N_OK);
	EXPECT_EQ(line.Pixels(), before);
	// With zero iterations the call must still succeed and leave the image alone.
	Image untouched(bar);
	ASSERT_EQ(FingerSkeletonize(50, 24, untouched.Rows(), 0), N_OK);
	EXPECT_EQ(untouched.Pixels(), bar.Pixels());
}

TEST(FingerSkeleton, EveryDeletionFollowsTheTable)
{
	// Thinning against the plain rule: each sub-iteration decides every
	// inner ridge pixel on the image as the sub-iteration found it, by the
	// table, on the ring read from neighbour 0 (first) or 4 (second); passes
	// stop once neither deletes.  Ridges of several widths with holes and
	// specks, a width that no lane count divides, both lane widths.
	const int width = 203, height = 67;
	// The fixed seed makes the specks the same in each run, so a mismatch can be reproduced.
	std::mt19937 random(5);
	const Image source(width, height, [&](int x, int y)
	{
		// Where the wave sum exceeds 0.4 the pixel is ridge; elsewhere about one pixel in 23
		// becomes a speck. The y % 5 term changes the stripe period from row to row, which gives
		// ragged edges and varied neighbour rings.
		const double stripes = std::sin(x / (2.0 + y % 5) + y / 7.0) + std::cos(y / 3.0 - x / 11.0);
		return stripes > 0.4 || random() % 23 == 0 ? 0 : 255;
	});
	std::vector<uint8_t> expected = source.Pixels();
	auto at = [&](int x, int y) -> uint8_t & { return expected[static_cast<size_t>(y * width + x)]; };
	for (int pass = 0; pass < 6; ++pass)
	{
		bool deleted = false;
		for (const int first : {0, 4})
		{
			// Deletions are gathered first and applied after the scan. Clearing pixels at once
			// would let one removal change the ring of the next pixel, and the result would depend
			// on scan order.
			std::vector<std::pair<int, int>> deletions;
			// The outermost rows and columns are skipped because their rings would reach outside
			// the image, so ridge pixels on the border stay.
			for (int y = 1; y < height - 1; ++y)
			{
				for (int x = 1; x < width - 1; ++x)
				{
					if (at(x, y) != 0) continue;
					int ring = 0;
					for (int i = 0; i < 8; ++i) ring |= (at(x + fingerRingX[i], y + fingerRingY[i]) == 0) << i;
					// Bit i of ring is set when neighbour i is ridge. The rotation moves bit first
					// to bit 0 and wraps the low bits round: with first 4, ring 0x13 becomes 0x31;
					// with first 0 the mask drops the shifted copy and the ring is unchanged.
					if (FingerThinningDeletable(((ring >> first) | (ring << (8 - first))) & 0xFF)) deletions.push_back({x, y});
				}
			}
			for (const auto &[x, y] : deletions) at(x, y) = 255;
			deleted = deleted || !deletions.empty();
		}
		// The flag covers both sub-iterations, so a pass in which just one of them deletes
		// something is followed by another.
		if (!deleted) break;
	}
	// Without this check, a reference that deleted nothing would let a thinning that does nothing
	// pass as well.
	ASSERT_NE(expected, source.Pixels());
	FingerTest::ForEachLaneWidth([&]
	{
		// Thinning works in place, so each lane width starts from a fresh copy of the source. The
		// limit of 6 equals the pass limit of the reference loop above.
		Image thinned(source);
		ASSERT_EQ(FingerSkeletonize(width, height, thinned.Rows(), 6), N_OK);
		EXPECT_EQ(thinned.Pixels(), expected);
	});
}

TEST(FingerSkeleton, CrossingNumbersTreatTheOutsideAsBackground)
{
	Image image = White(20, 20);
	// The two lines form a T that meets at (6, 5). Its left tip (0, 5) and lower tip (6, 19) lie
	// on the image border, where part of the ring falls outside; both must still count as endings
	// with crossing number 1. A point along a line gives 2 and the junction 3.
	FingerDrawLine(20, 20, image.Rows(), 0, 5, 12, 5);
	FingerDrawLine(20, 20, image.Rows(), 6, 5, 6, 19);
	EXPECT_EQ(FingerCrossingNumber(20, 20, image.Rows(), 0, 5, nullptr), 1);
	EXPECT_EQ(FingerCrossingNumber(20, 20, image.Rows(), 12, 5, nullptr), 1);
	EXPECT_EQ(FingerCrossingNumber(20, 20, image.Rows(), 3, 5, nullptr), 2);
	EXPECT_EQ(FingerCrossingNumber(20, 20, image.Rows(), 6, 5, nullptr), 3);
	EXPECT_EQ(FingerCrossingNumber(20, 20, image.Rows(), 6, 19, nullptr), 1);
	// The ring needs nine entries: the eight neighbours and the first one again, which closes the
	// circle so that each neighbour can be compared with the next. The corner (0, 0) is the
	// hardest place to fill it, with five neighbours outside.
	NByte ring[9];
	FingerCrossingNumber(20, 20, image.Rows(), 0, 0, ring);
	EXPECT_EQ(ring[8], ring[0]);
}

TEST(FingerSkeleton, EndingsAndTheirDirections)
{
	const Image good(80, 40);
	Image line = White(80, 40);
	FingerDrawLine(80, 40, line.Rows(), 10, 20, 70, 20);
	SubRecords records;
	ASSERT_EQ(Detect(line, good, records[0]), N_OK);
	const auto minutiae = records.Minutiae(0);
	ASSERT_EQ(minutiae.size(), 2u);
	// An ending's direction points along its ridge, away from the tip: 0 at the left end, where
	// the ridge runs right, and 128, half a turn, at the right end.
	EXPECT_EQ(std::vector<int>({minutiae[0].X, minutiae[0].Y, minutiae[0].Type, minutiae[0].Direction}), std::vector<int>({10, 20, 1, 0}));
	EXPECT_EQ(std::vector<int>({minutiae[1].X, minutiae[1].Y, minutiae[1].Type, minutiae[1].Direction}), std::vector<int>({70, 20, 1, 128}));
	// Columns 10 to 70 make 61 pixels, so detection must leave this skeleton as it was drawn.
	EXPECT_EQ(BlackCount(line), 61);

	// An ending closer to a bifurcation than the minimum length gives none.
	Image tee = White(80, 60);
	FingerDrawLine(80, 60, tee.Rows(), 40, 3, 40, 57);
	// The stub covers columns 28 to 39 and touches the vertical ridge at column 40, so a trace
	// from its tip reaches the junction after 12 pixels.
	FingerDrawLine(80, 60, tee.Rows(), 28, 30, 39, 30);
	SubRecords teeRecords;
	ASSERT_EQ(Detect(tee, Image(80, 60), teeRecords[0]), N_OK);
	for (const NFMinutia &m : teeRecords.Minutiae(0)) EXPECT_FALSE(m.X == 28 && m.Y == 30);
}

TEST(FingerSkeleton, BifurcationDirections)
{
	EXPECT_EQ(FingerCombineBranches(0, 10, 128, true), 5);
	// Directions 250 and 6 lie 12 units apart across the wrap, so their middle is 0. A plain
	// average would give 128, the opposite way.
	EXPECT_EQ(FingerCombineBranches(250, 6, 128, false), 0);
	// Two branches in the same direction: no minutia with the heuristics.
	EXPECT_EQ(FingerCombineBranches(0, 0, 128, true), -1);
	// Without the heuristics two equal branches are accepted and give their shared direction.
	EXPECT_EQ(FingerCombineBranches(0, 0, 128, false), 0);

	// A ridge forking down-right off a vertical one.
	Image fork = White(80, 80);
	FingerDrawLine(80, 80, fork.Rows(), 30, 4, 30, 76);
	FingerDrawLine(80, 80, fork.Rows(), 31, 31, 70, 70);
	SubRecords records;
	ASSERT_EQ(Detect(fork, Image(80, 80), records[0]), N_OK);
	int bifurcations = 0;
	for (const NFMinutia &m : records.Minutiae(0))
	{
		if (m.Type != nfmtBifurcation) continue;
		++bifurcations;
		EXPECT_LE(std::abs(m.X - 30) + std::abs(m.Y - 30), 2);
		// Directions grow from right towards down. The fork's branches run down-right at 32 and
		// down at 64, and the middle is 48. The slack of 6 allows for the steps of drawn lines.
		EXPECT_LE(FingerDirectionDifference(m.Direction, 48), 6) << int(m.Direction);
	}
	EXPECT_EQ(bifurcations, 1);
}

TEST(FingerSkeleton, EyesAreOpened)
{
	// The last five arguments are the same direction limits that FingerEliminateEyes receives
	// below, so these classes are decided under the settings of the drawn case.
	EXPECT_EQ(FingerClassifyEye(120, 60, 70, 117, 100, 75, 53, 32), 1);
	EXPECT_EQ(FingerClassifyEye(110, 40, 90, 117, 100, 75, 53, 32), 2);
	EXPECT_EQ(FingerClassifyEye(60, 60, 60, 117, 100, 75, 53, 32), 0);

	// A ridge that splits around a small loop and joins again.
	Image eye = White(100, 60);
	FingerDrawLine(100, 60, eye.Rows(), 15, 30, 40, 30);
	FingerDrawLine(100, 60, eye.Rows(), 40, 30, 45, 25);
	FingerDrawLine(100, 60, eye.Rows(), 45, 25, 52, 30);
	FingerDrawLine(100, 60, eye.Rows(), 40, 30, 45, 35);
	FingerDrawLine(100, 60, eye.Rows(), 45, 35, 52, 30);
	FingerDrawLine(100, 60, eye.Rows(), 52, 30, 85, 30);
	// Counts ridge pixels where three or more branches meet. A split and its rejoining each show
	// up here, so a count of zero means that the loop no longer hangs together.
	auto junctions = [](const Image &image)
	{
		int count = 0;
		for (int y = 1; y < image.Height() - 1; ++y)
			for (int x = 1; x < image.Width() - 1; ++x)
				count += image.At(x, y) == 0 && FingerCrossingNumber(image.Width(), image.Height(), image.Rows(), x, y, nullptr) >= 3;
		return count;
	};
	// Guards the test itself: if the drawing had no junction, finding none afterwards would prove
	// nothing.
	ASSERT_GT(junctions(eye), 0);
	const int before = BlackCount(eye);
	ASSERT_EQ(FingerEliminateEyes(100, 60, eye.Rows(), Image(100, 60).Rows(), 30, NFalse, 117, 100, 75, 53, 32, 10, 15, 5, 3, 43), N_OK);
	EXPECT_EQ(junctions(eye), 0);
	EXPECT_LT(BlackCount(eye), before);
	EXPECT_EQ(eye.At(15, 30), 0);
	EXPECT_EQ(eye.At(85, 30), 0);
	// What remains is one ridge with two endings.
	SubRecords records;
	ASSERT_EQ(Detect(eye, Image(100, 60), records[0]), N_OK);
	ASSERT_EQ(records.Minutiae(0).size(), 2u);
	EXPECT_EQ(records.Minutiae(0)[0].Type, nfmtEnd);
}

TEST(FingerSkeleton, BrokenRidgesAreJoined)
{
	Image broken = White(80, 40);
	FingerDrawLine(80, 40, broken.Rows(), 10, 20, 30, 20);
	FingerDrawLine(80, 40, broken.Rows(), 36, 20, 66, 20);
	// The gap is columns 31 to 35, so the two tips are 6 pixels apart, within the window of 15.
	// The joined ridge spans columns 10 to 66, which is 57 pixels: 21 and 31 drawn plus 5 filled.
	// The count below thus also rules out stray pixels.
	ASSERT_EQ(FingerJoinBrokenRidges(80, 40, broken.Rows(), Image(80, 40).Rows(), 10, 4, NFalse, NFalse, 15, 117), N_OK);
	for (int x = 10; x <= 66; ++x) EXPECT_EQ(broken.At(x, 20), 0) << x;
	EXPECT_EQ(BlackCount(broken), 57);
	// Across a window too small nothing is joined and nothing else changes.
	Image apart = White(80, 40);
	FingerDrawLine(80, 40, apart.Rows(), 10, 20, 30, 20);
	FingerDrawLine(80, 40, apart.Rows(), 36, 20, 66, 20);
	const std::vector<uint8_t> before = apart.Pixels();
	ASSERT_EQ(FingerJoinBrokenRidges(80, 40, apart.Rows(), Image(80, 40).Rows(), 10, 4, NFalse, NFalse, 5, 117), N_OK);
	EXPECT_EQ(apart.Pixels(), before);
}

TEST(FingerMinutiaeRemoval, PairsCrowdsAndEdges)
{
	const Image good(200, 200);
	SubRecords records;
	records.Add(0, 50, 50, nfmtEnd, 10);
	// Directions 10 and 140 differ by 126 the short way round, 2 short of the half turn of two
	// tips that face each other. That fits the direction tolerance of 3 passed below, and the 3
	// pixels between them fit the ending distance of 4.
	records.Add(0, 53, 50, nfmtEnd, 140);   // facing the first, 3 pixels away
	records.Add(0, 120, 120, nfmtEnd, 10);  // alone
	records.Add(0, 197, 100, nfmtEnd, 0);   // at the edge
	records.Add(0, 150, 60, nfmtBifurcation, 0); // right of max x
	ASSERT_EQ(FingerRemoveBadMinutiae(200, 200, good.Rows(), records[0], 15, 5, 4, 6, 3, 10, 140, 199), N_OK);
	auto kept = records.Minutiae(0);
	ASSERT_EQ(kept.size(), 1u);
	EXPECT_EQ(kept[0].X, 120);
	NInt neighbors = -1;
	// The survivor has moved from index 2 to index 0, and the neighbour query must accept it
	// there.
	ASSERT_EQ(NFSubRecordGetMinutiaNeighborCount(records[0], 0, &neighbors), N_OK);

	// Crowding: seven minutiae within 15 pixels of each other all go.
	SubRecords crowd;
	// The seven stand at x 100 to 112, so each has six others within 15 pixels, more than the
	// count of 5 passed below.
	for (int k = 0; k < 7; ++k) crowd.Add(0, 100 + 2 * k, 100, nfmtBifurcation, 30 * k);
	crowd.Add(0, 40, 40, nfmtEnd, 0);
	ASSERT_EQ(FingerRemoveBadMinutiae(200, 200, good.Rows(), crowd[0], 15, 5, 3, 6, 21, 10, 199, 199), N_OK);
	EXPECT_EQ(crowd.Minutiae(0).size(), 1u);

	// Near a bad area: gone.
	Image partlyBad(200, 200, [](int x, int) { return x > 150 ? fingerBadFlag : 0; });
	SubRecords near;
	near.Add(0, 145, 100, nfmtEnd, 0);
	near.Add(0, 100, 100, nfmtEnd, 0);
	ASSERT_EQ(FingerRemoveBadMinutiae(200, 200, partlyBad.Rows(), near[0], 15, 5, 3, 6, 21, 10, 199, 199), N_OK);
	ASSERT_EQ(near.Minutiae(0).size(), 1u);
	EXPECT_EQ(near.Minutiae(0)[0].X, 100);

	// The light rule: any two within the square of side 2T go together.
	SubRecords light;
	light.Add(0, 60, 60, nfmtEnd, 0);
	// This one is 2 and 1 pixels from the first and of the other type, which does not save either
	// of them. The third is 30 pixels off and stays.
	light.Add(0, 62, 61, nfmtBifurcation, 0);
	light.Add(0, 90, 60, nfmtEnd, 0);
	ASSERT_EQ(FingerRemoveBadMinutiaeLight(200, 200, good.Rows(), light[0], 8, 5, 3, 5, 199, 199), N_OK);
	ASSERT_EQ(light.Minutiae(0).size(), 1u);
	EXPECT_EQ(light.Minutiae(0)[0].X, 90);
}

TEST(FingerMinutiaeRemoval, TypesExchangeAndInvert)
{
	SubRecords records;
	records.Add(0, 10, 10, nfmtEnd, 0);
	records.Add(0, 20, 20, nfmtBifurcation, 0);
	records.Add(1, 30, 30, nfmtEnd, 0);
	records.Add(1, 40, 40, nfmtBifurcation, 0);
	// Both sub-records keep their endings and trade their bifurcations, and each list then has its
	// own ending first.
	ASSERT_EQ(FingerExchangeMinutiaeByType(records[0], records[1], nfmtEnd), N_OK);
	auto a = records.Minutiae(0), b = records.Minutiae(1);
	ASSERT_EQ(a.size(), 2u);
	ASSERT_EQ(b.size(), 2u);
	EXPECT_EQ(std::vector<int>({a[0].X, a[1].X, b[0].X, b[1].X}), std::vector<int>({10, 40, 30, 20}));
	// An ending found in the inverted image is a bifurcation of the print.
	ASSERT_EQ(FingerSwapMinutiaTypes(records[1]), N_OK);
	b = records.Minutiae(1);
	EXPECT_EQ(b[0].Type, nfmtBifurcation);
	EXPECT_EQ(b[1].Type, nfmtEnd);
	EXPECT_EQ(FingerSwapMinutiaTypes(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hSubRecord is NULL", "hSubRecord");
}

TEST(FingerMinutiaeRemoval, TracesStopAtTheBorder)
{
	// Ridges running off every side of a small image.
	Image image = White(30, 30);
	FingerDrawLine(30, 30, image.Rows(), 0, 0, 29, 29);
	FingerDrawLine(30, 30, image.Rows(), 0, 15, 29, 15);
	FingerDrawLine(30, 30, image.Rows(), 15, 0, 15, 29);
	SubRecords records;
	// The trace length of 40 is longer than the image is wide, so a trace along these ridges comes
	// to the border before its length runs out. The calls below use 100 for the same reason, one
	// starting on the border itself and one at the crossing.
	ASSERT_EQ(FingerJoinBrokenRidges(30, 30, image.Rows(), Image(30, 30).Rows(), 40, 1, NTrue, NFalse, 40, 0), N_OK);
	ASSERT_EQ(Detect(image, Image(30, 30), records[0]), N_OK);
	NInt32 direction;
	ASSERT_EQ(FingerRidgeDirection(30, 30, image.Rows(), 0, 15, 100, 0, true, false, &direction), N_OK);
	ASSERT_EQ(FingerBifurcationDirection(30, 30, image.Rows(), 15, 15, 100, 0, NTrue, NFalse, NFalse, &direction), N_OK);
}

TEST(FingerMinutiaeOnPrints, SkeletonFindsTheGroundTruth)
{
	// The counts run over all five prints, so the limits at the end hold for the total and a
	// single print may do worse.
	int truth = 0, matched = 0, detected = 0, spurious = 0;
	for (uint64_t seed : {3u, 6u, 9u, 12u, 15u})
	{
		const FingerSynth::Finger finger = FingerSynth::MakeFinger(seed, 320, 400);
		Image skeleton(320, 400, FingerSynth::MasterImage(finger));
		// The background around the finger is the only bad area.
		Image coherence(skeleton), orientation(320, 400);
		ASSERT_EQ(FingerPixelOrientations(320, 400, coherence.Rows(), orientation.Rows(), 12, 70, NFalse), N_OK);
		for (int y = 0; y < 400; ++y)
		{
			for (int x = 0; x < 320; ++x)
			{
				const double u = (x - finger.centerX) / finger.radiusX, v = (y - finger.centerY) / finger.radiusY;
				// Points outside the unit ellipse lie off the finger. The flag is or-ed in so the
				// orientation bits of the pixel stay.
				if (u * u + v * v > 1) orientation.At(x, y) |= fingerBadFlag;
			}
		}
		SubRecords records(320, 400);
		NFExtractorBlocks::Params p{};
		NFExtractorBlocks::LightParams l{};
		NByte crop;
		NFExtractorBlocks::SetCreationDefaults(p, l);
		NFExtractorBlocks::SetParamsDefaults(0, p, crop);
		// The order matters: joining, eye removal and detection follow ridges one pixel wide, and
		// each step works on the skeleton the one before left. Breaks and eyes have to be repaired
		// before detection, or they would be reported as minutiae.
		ASSERT_EQ(FingerSkeletonize(320, 400, skeleton.Rows(), p.SkeletonizationMaxIterations), N_OK);
		ASSERT_EQ(FingerJoinBrokenRidges(320, 400, skeleton.Rows(), orientation.Rows(), p.LinesEliminationTraceLength,
					  p.LinesEliminationMinLength, p.TraceCorrectLength, p.UseOldDirCompute, p.LinesEliminationWindow,
					  p.LinesEliminationDirDiff),
			N_OK);
		ASSERT_EQ(FingerEliminateEyes(320, 400, skeleton.Rows(), orientation.Rows(), p.EyesEliminationTraceLength,
					  p.UseOldDirCompute, p.EyesEliminationDir1, p.EyesEliminationDir2, p.EyesEliminationDir3,
					  p.EyesEliminationDir4, p.EyesEliminationDir5, p.EyesEliminationLength1, p.EyesEliminationLength2,
					  p.EyesEliminationLength3, p.EyesEliminationLengthT, p.EyesEliminationDirDiff),
			N_OK);
		ASSERT_EQ(Detect(skeleton, orientation, records[0]), N_OK);
		ASSERT_EQ(FingerRemoveBadMinutiae(320, 400, orientation.Rows(), records[0], p.BadMinutiaeDistance, p.BadMinutiaeCount,
					  p.BadMinutiaeEndsDistance, p.BadMinutiaeBifurcationsDistance, p.BadMinutiaeDirDiff,
					  p.BadMinutiaeEdgeDistance, 319, 399),
			N_OK);
		const auto found = records.Minutiae(0);
		// Shrinks the ellipse by 16 pixels along its shorter radius and by more along the longer
		// one. A radius of 128 gives 0.875. Findings in the rim beyond it are not held against the
		// detector.
		const double margin = 1 - 16.0 / std::min(finger.radiusX, finger.radiusY);
		auto inside = [&](double x, double y)
		{
			const double u = (x - finger.centerX) / finger.radiusX, v = (y - finger.centerY) / finger.radiusY;
			return std::sqrt(u * u + v * v) <= margin;
		};
		// A match may be 8 pixels and 24 direction units off, about 34 degrees.
		auto near = [](double x, double y, int direction, const NFMinutia &m)
		{ return std::hypot(m.X - x, m.Y - y) <= 8 && FingerDirectionDifference(m.Direction, direction) <= 24; };
		for (const auto &t : finger.minutiae)
		{
			++truth;
			for (const NFMinutia &m : found)
			{
				if (near(t.x, t.y, t.direction, m))
				{
					// Stopping at the first hit counts each true minutia at most once, so matched
					// cannot exceed truth.
					++matched;
					break;
				}
			}
		}
		for (const NFMinutia &m : found)
		{
			if (!inside(m.X, m.Y)) continue;
			++detected;
			// A detection of a feature the generator could not tell apart
			// is no noise either.
			bool hit = false;
			for (const auto &t : finger.minutiae) hit = hit || near(t.x, t.y, t.direction, m);
			// Uncertain features are compared by position alone, and they excuse a finding without
			// adding to truth.
			for (const auto &t : finger.uncertainMinutiae) hit = hit || std::hypot(m.X - t.x, m.Y - t.y) <= 8;
			if (!hit) ++spurious;

		}
	}
	// Most of the sure minutiae are found and few found ones are noise.
	EXPECT_GE(matched * 10, truth * 9) << matched << " of " << truth;
	EXPECT_LE(spurious * 10, detected) << spurious << " of " << detected;
}

} // namespace FingerMinutiaeCases
