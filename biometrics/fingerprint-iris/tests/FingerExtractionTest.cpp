// Binarisation, the G image, majority filters, ridge counts and the two
// extraction passes: by construction on drawn images, and on generator
// prints against their ground truth.

#include "FingerTestImages.h"

#include <FingerSynth.h>
#include <KitOwned.h>
#include <KitTest.h>
#include <NFRecord.h>

#include "fingerprint/Binarize.h"
#include "fingerprint/FingerExtraction.h"
#include "fingerprint/ModeDefaults.h"
#include "fingerprint/Orientation.h"
#include "fingerprint/RidgeCounts.h"
#include "fingerprint/Skeleton.h"
#include "subrecord/SubRecordInternal.h"

#include <random>

namespace FingerExtractionCases
{

using namespace Biometrics;
using FingerTest::Image;

namespace
{

// The C++ standard fixes the output of mt19937 for a given seed, so the noise is the same on each
// platform and a failing pixel can be reproduced.
Image Noise(int width, int height, unsigned seed)
{
	std::mt19937 random(seed);
	return Image(width, height, [&](int, int) { return static_cast<int>(random() % 256); });
}

// Compares the pixel data alone, so it is meant for images of equal size.
bool Same(const Image &a, const Image &b)
{
	return a.Pixels() == b.Pixels();
}

// A record for the passes, with the optional values and ridge counts they
// fill and the given sub-records wanted.
struct Record
{
	// The wrapper frees the record when the test object goes out of scope. The handles that Sub
	// returns belong to sub-records inside it and must not be used after that.
	KitTest::OwnedHandle handle;
	Record(int width, int height, NByte presence, NInt32 ridgeCountsType = nfrctEightNeighbors)
	{
		EXPECT_EQ(NFRecordCreate(static_cast<NUInt16>(width), static_cast<NUInt16>(height), 500, 500, 0, handle.out()), N_OK);
		EXPECT_EQ(NFRecordSetMinutiaFormat(handle, NFMF_HAS_QUALITY | NFMF_HAS_CURVATURE | NFMF_HAS_G), N_OK);
		// As the extractor makes it: sub-records beyond the first need its
		// product type.
		RecordOf(handle).cbeffProductType = 0x0100;
		// The wanted sub-records are written straight into the record's data. Bit 0 asks for
		// sub-record 1, bit 1 for 2 and bit 2 for 3, while sub-record 0 is filled in any case. The
		// extraction passes read this to decide what to fill.
		RecordOf(handle).subRecordPresence = presence;
		RecordOf(handle).ridgeCountsType = ridgeCountsType;
	}
	NFRecordData &Data() { return RecordOf(handle); }
	HNFSubRecord Sub(int i) { return SubRecordHandle(Data().subRecords[i]); }
	// Returns a copy, so a caller can keep the minutiae from before a second pass over the same
	// record and compare them afterwards.
	std::vector<NFMinutia> Minutiae(int i)
	{
		NFSubRecordData &data = Data().subRecords[i];
		return std::vector<NFMinutia>(MinutiaeOf(data), MinutiaeOf(data) + data.minutiae.count);
	}
	std::vector<NFMinutiaNeighbors> Neighbors(int i)
	{
		NFSubRecordData &data = Data().subRecords[i];
		return std::vector<NFMinutiaNeighbors>(EntriesOf(data), EntriesOf(data) + data.neighbors.count);
	}
	// Coordinates and direction are narrowed without a check, so callers have to keep the
	// direction within 0 to 255. Opposite directions are 128 apart.
	void Add(int i, int x, int y, NFMinutiaType type, int direction)
	{
		const NFMinutia minutia{static_cast<NUInt16>(x), static_cast<NUInt16>(y), type, static_cast<NByte>(direction), 0, 255, 255};
		EXPECT_EQ(NFSubRecordAddMinutia(Sub(i), &minutia), N_OK);
	}
	// Asks for the size first and then saves into a buffer of exactly that size. The bytes serve
	// as a full comparison of two records and as input to the checksum.
	std::vector<uint8_t> Saved()
	{
		NSizeType size = 0;
		EXPECT_EQ(NFRecordGetSize(handle, 0, &size), N_OK);
		std::vector<uint8_t> bytes(size);
		EXPECT_EQ(NFRecordSaveToMemory(handle, bytes.data(), size, 0, &size), N_OK);
		return bytes;
	}
};

// The creation defaults fill both parameter sets before the two specific calls refine them, so the
// order of the three calls has to stay. The crop value is demanded by the interface but not used
// in these tests.
struct Blocks
{
	NFExtractorBlocks::Params params{};
	NFExtractorBlocks::LightParams light{};
	Blocks()
	{
		NByte crop;
		NFExtractorBlocks::SetCreationDefaults(params, light);
		NFExtractorBlocks::SetParamsDefaults(0, params, crop);
		NFExtractorBlocks::SetLightParamsDefaults(0, light);
	}
};

// Counts what only the one stage sees: the pass's defaults otherwise.
struct Extraction
{
	NBool returnSkeleton = NFalse;
	NBool update = NFalse;
	NBool singularPoints = NTrue;
	NInt32 maxMinutiae = 1000;
	NInt32 split = 0;
	Blocks blocks;
	// The pass writes its binary or skeleton image back into the pixels it was given, so a test
	// that needs the print again has to pass a copy. The two sizes less one are the last valid
	// column and row.
	NResult Main(Image &image, HNFRecord hRecord) const
	{
		return FingerExtractFeatures(image.Width(), image.Height(), image.Rows(), returnSkeleton, hRecord, update,
			singularPoints, maxMinutiae, 2, 2, 2, blocks.params, image.Width() - 1, image.Height() - 1, split);
	}
	// The light pass takes neither the skeleton flag nor the singular point flag, so setting those
	// members has no effect on it.
	NResult Light(Image &image, HNFRecord hRecord) const
	{
		return FingerExtractFeaturesLight(image.Width(), image.Height(), image.Rows(), hRecord, update, maxMinutiae,
			blocks.light, image.Width() - 1, image.Height() - 1, split);
	}
};

// The print is determined by the arguments alone. The impression gets its own seed, 100 above that
// of the finger, so that the two random sequences differ. Callers that need the ground truth pass
// pointers, and null means it is not wanted.
Image Print(uint64_t seed, int width, int height, double noise = 8, FingerSynth::Finger *pFinger = nullptr,
	FingerSynth::Impression *pImpression = nullptr)
{
	const FingerSynth::Finger finger = FingerSynth::MakeFinger(seed, width, height);
	FingerSynth::ImpressionSettings settings;
	settings.noiseSigma = noise;
	settings.maxDistortion = 2;
	const FingerSynth::Impression impression = FingerSynth::MakeImpression(finger, seed + 100, settings);
	if (pFinger) *pFinger = finger;
	if (pImpression) *pImpression = impression;
	return Image(width, height, impression.pixels);
}

}

TEST(FingerBinarization, LocalMeanAndTwoMeans)
{
	// Uniform: every pixel equals its mean, so all are background.
	Image uniform(20, 10, [](int, int) { return 77; });
	ASSERT_EQ(FingerBinarizeLocalMean(20, 10, uniform.Rows(), 3), N_OK);
	for (uint8_t v : uniform.Pixels()) EXPECT_EQ(v, 255);
	// Against a brute-force clipped mean.
	const Image source = Noise(23, 17, 1);
	// The sizes include the extremes. With 0 the mean is the pixel itself, so the whole image
	// turns white. With 30 the window is larger than the 23 x 17 image and each mean covers all of
	// it.
	for (int w : {0, 1, 4, 30})
	{
		Image binary(source);
		ASSERT_EQ(FingerBinarizeLocalMean(23, 17, binary.Rows(), w), N_OK);
		Image two(23, 17);
		ASSERT_EQ(FingerBinarizeTwoMeans(23, 17, source.Rows(), two.Rows(), w, w + 2), N_OK);
		for (int y = 0; y < 17; ++y)
		{
			for (int x = 0; x < 23; ++x)
			{
				// Only pixels inside the image are summed and counted, with 16 and 22 as the last
				// row and column. The division drops the fraction, and the filters must round in
				// the same way for the comparison to match exactly.
				auto mean = [&](int r)
				{
					int sum = 0, count = 0;
					for (int v = std::max(0, y - r); v <= std::min(16, y + r); ++v)
						for (int u = std::max(0, x - r); u <= std::min(22, x + r); ++u, ++count) sum += source.At(u, v);
					return sum / count;
				};
				EXPECT_EQ(binary.At(x, y), source.At(x, y) >= mean(w) ? 255 : 0) << x << "," << y << " w " << w;
				// The threshold is the average of two means that are each rounded down already,
				// and the shift rounds down again. Means of 101 and 104 give 205, halved to 102,
				// and a pixel of 102 is white because equality counts as background.
				EXPECT_EQ(two.At(x, y), source.At(x, y) >= ((mean(w) + mean(w + 2)) >> 1) ? 255 : 0);
			}
		}
	}
}

TEST(FingerBinarization, AdaptiveWindowFollowsTheGImage)
{
	const Image source = Noise(40, 30, 2);
	const int windows[3] = {1, 4, 9};
	// G values at and around the thresholds 100 and 50.
	const struct
	{
		// Both thresholds are inclusive: 100 still takes the first window and 50 the second, while
		// 99 and 49 drop to the next wider one.
		int g;
		int window;
	} cases[] = {{255, 0}, {100, 0}, {99, 1}, {50, 1}, {49, 2}, {0, 2}};
	for (const auto &c : cases)
	{
		Image adaptive(source);
		const Image g(40, 30, [&](int, int) { return c.g; });
		ASSERT_EQ(FingerBinarizeAdaptive(40, 30, adaptive.Rows(), g.Rows(), 100, 50, windows[0], windows[1], windows[2]), N_OK);
		// The result is compared with all three plain filters and must equal exactly one. That
		// also proves the noise tells the windows apart, as otherwise a wrong choice could pass
		// unseen.
		for (int k = 0; k < 3; ++k)
		{
			Image plain(source);
			ASSERT_EQ(FingerBinarizeLocalMean(40, 30, plain.Rows(), windows[k]), N_OK);
			EXPECT_EQ(Same(adaptive, plain), k == c.window) << "G " << c.g << " window " << k;
		}
	}
}

TEST(FingerBinarization, EdgeDensity)
{
	for (int orientation : {0, 32, 96, 64 + 20})
	{
		// On a one-pixel checkerboard each pixel differs from its direct neighbours, so the raw
		// density is at its full 255. What remains in the result is the correction for the
		// orientation, in percent.
		Image checker(16, 16, [](int x, int y) { return (x + y) % 2 ? 255 : 0; });
		const Image orientations(16, 16, [&](int, int) { return orientation; });
		ASSERT_EQ(FingerRidgeEdgeDensity(16, 16, checker.Rows(), orientations.Rows(), 3), N_OK);
		for (uint8_t v : checker.Pixels()) EXPECT_EQ(v, 255 * FingerEdgeDensityCorrection(orientation) / 100);
	}
	EXPECT_EQ(FingerEdgeDensityCorrection(0), 100);
	EXPECT_EQ(FingerEdgeDensityCorrection(32), 78);
	EXPECT_EQ(FingerEdgeDensityCorrection(96), 78);
	// The correction mirrors around 32, so 30 and 34 agree, and 8 and 72, which lie 64 apart,
	// agree as well.
	EXPECT_EQ(FingerEdgeDensityCorrection(30), FingerEdgeDensityCorrection(34));
	EXPECT_EQ(FingerEdgeDensityCorrection(8), FingerEdgeDensityCorrection(72));
	// A one-pixel checkerboard at orientation 32: 255 * 78 div 100.
	Image checker(8, 8, [](int x, int y) { return (x + y) % 2 ? 255 : 0; });
	// The temporary orientation image lives until the end of the whole statement, so its row
	// pointers are valid for the duration of the call.
	ASSERT_EQ(FingerRidgeEdgeDensity(8, 8, checker.Rows(), Image(8, 8, [](int, int) { return 32; }).Rows(), 2), N_OK);
	EXPECT_EQ(checker.At(4, 4), 198);
	// White and bad areas have no edges.
	for (bool light : {false, true})
	{
		Image white(12, 12, [](int, int) { return 255; });
		Image half(12, 12, [](int x, int y) { return (x + y) % 2 ? 255 : 0; });
		// Columns 0 to 5 are flagged bad and the rest have orientation 0. The two probes below, at
		// columns 1 and 9, sit deep enough in their halves that a window setting of 1 does not mix
		// bad and good pixels.
		const Image orientations(12, 12, [](int x, int) { return x < 6 ? fingerBadFlag : 0; });
		auto density = light ? FingerRidgeEdgeDensityLight : FingerRidgeEdgeDensity;
		ASSERT_EQ(density(12, 12, white.Rows(), orientations.Rows(), 3), N_OK);
		for (uint8_t v : white.Pixels()) EXPECT_EQ(v, 0);
		ASSERT_EQ(density(12, 12, half.Rows(), orientations.Rows(), 1), N_OK);
		EXPECT_EQ(half.At(1, 5), 0) << "a window all bad";
		EXPECT_GT(half.At(9, 5), 0);
	}
}

TEST(FingerBinarization, MajorityFilters)
{
	// A one-pixel line goes, a three-pixel band stays (its edges too).
	Image image(20, 20, [](int x, int y) { return x == 5 || (y >= 10 && y <= 12) ? 0 : 255; });
	ASSERT_EQ(FingerMajority3x3(20, 20, image.Rows()), N_OK);
	for (int y = 1; y < 19; ++y)
	{
		// Rows 9 to 13 are left out by testing row 3 in their place, since line and band meet
		// there. At (5, 9) the window holds three black pixels of the band and two of the line,
		// five of nine, so that pixel turns black. Further away the line has only three of nine
		// and vanishes.
		EXPECT_EQ(image.At(5, y < 9 || y > 13 ? y : 3), 255);
		for (int x = 1; x < 19; ++x)
		{
			// At the band's outer rows, 10 and 12, two of the three window rows are black. That
			// makes six of nine, so the band keeps its full thickness.
			if (y >= 10 && y <= 12) { EXPECT_EQ(image.At(x, y), 0) << x << "," << y; }
		}
	}
	// The filter cannot centre a window on the border and leaves it white. That holds even for
	// rows 10 to 12, where the band ran right up to columns 0 and 19.
	for (int i = 0; i < 20; ++i)
	{
		EXPECT_EQ(image.At(i, 0), 255);
		EXPECT_EQ(image.At(0, i), 255);
		EXPECT_EQ(image.At(i, 19), 255);
		EXPECT_EQ(image.At(19, i), 255);
	}
	// The weighted one keeps uniform images, corners and edges included, and
	// keeps the band while dropping a lone pixel.
	for (int value : {0, 255})
	{
		const Image uniform(7, 5, [&](int, int) { return value; });
		// The output starts as the opposite value, so a pixel the filter fails to write shows up
		// as a difference. Unlike the plain majority filter, this one writes to a second image and
		// also covers the border.
		Image out(7, 5, [&](int, int) { return 255 - value; });
		FingerWeightedMajority3x3(7, 5, uniform.Rows(), out.Rows());
		EXPECT_TRUE(Same(uniform, out)) << value;
	}
	const Image band(20, 20, [](int x, int y) { return (x == 4 && y == 4) || (y >= 10 && y <= 12) ? 0 : 255; });
	Image out(20, 20);
	FingerWeightedMajority3x3(20, 20, band.Rows(), out.Rows());
	EXPECT_EQ(out.At(4, 4), 255);
	// The middle row of the band must stay black from column 0 to column 19, which covers the
	// border columns that the plain filter would have turned white.
	for (int x = 0; x < 20; ++x) EXPECT_EQ(out.At(x, 11), 0);
}

TEST(FingerBinarization, ContourShiftThinsDiagonalSteps)
{
	// A staircase band two pixels thick: shifting only ever touches black
	// pixels with four black neighbours and keeps the band connected.
	Image stairs(24, 24, [](int x, int y) { return (x - y == 0 || x - y == 1 || x - y == -1) ? 0 : 255; });
	const Image before(stairs);
	ASSERT_EQ(FingerShiftContourPixels(24, 24, stairs.Rows()), N_OK);
	for (int y = 0; y < 24; ++y)
	{
		for (int x = 0; x < 24; ++x)
		{
			// Pixels may go from black to white but not the other way, so the shift never adds
			// ridge where there was background.
			if (before.At(x, y) == 255) { EXPECT_EQ(stairs.At(x, y), 255); }
		}
	}
	// Works on a copy, because thinning overwrites its image and both bands are still needed. A
	// ridge end is a black pixel with crossing number 1, and counting those shows whether the
	// shift has caused extra spurs.
	auto endsAfterThinning = [](const Image &band)
	{
		Image thinned(band);
		EXPECT_EQ(FingerSkeletonize(24, 24, thinned.Rows(), 20), N_OK);
		int ends = 0;
		for (int y = 0; y < 24; ++y)
		{
			for (int x = 0; x < 24; ++x)
				ends += thinned.At(x, y) == 0 && FingerCrossingNumber(24, 24, thinned.Rows(), x, y, nullptr) == 1;
		}
		return ends;
	};
	EXPECT_LE(endsAfterThinning(stairs), endsAfterThinning(before)) << "no new spurs";
	// A solid block has no corner links: nothing moves.
	Image block(10, 10, [](int x, int y) { return x > 2 && x < 7 && y > 2 && y < 7 ? 0 : 255; });
	const Image blockBefore(block);
	ASSERT_EQ(FingerShiftContourPixels(10, 10, block.Rows()), N_OK);
	EXPECT_TRUE(Same(block, blockBefore));
}

namespace
{

// A skeleton with a vertical ridge at x = 20 (when crossed) and two short
// horizontal ridges ending at (10, 20) and (30, 20), facing each other.
Image Ridges(bool crossed)
{
	return Image(40, 40, [=](int x, int y)
	{
		if (crossed && x == 20) return 0;
		if (y == 20 && ((x >= 3 && x <= 10) || (x >= 30 && x <= 37))) return 0;
		return 255;
	});
}

// A slot index of -1 marks an empty slot. Other values carry more than the target's number, so
// SlotTarget has to extract it before comparing. All matches are returned, which lets the caller
// check that the pair is linked exactly once.
std::vector<int> CountsBetween(Record &record, int from, int to)
{
	std::vector<int> counts;
	const std::vector<NFMinutiaNeighbors> entries = record.Neighbors(0);
	for (const NFMinutiaNeighbor &slot : entries[static_cast<size_t>(from)].slots)
	{
		if (slot.Index != -1 && SlotTarget(slot.Index) == to) counts.push_back(slot.RidgeCount);
	}
	return counts;
}

}

TEST(FingerRidgeCounts, CrossedRidgesCount)
{
	Blocks blocks;
	const auto &p = blocks.params;
	// The stored value is the number of crossed ridges plus one: 2 with the vertical ridge between
	// the endings and 1 without it. 255 is kept for a pair whose connection is blocked, so it is
	// not a real count.
	const struct
	{
		bool crossed;
		bool badPixel;
		NBool pwa;
		int expected;
	} cases[] = {
		{true, false, NFalse, 2},
		{true, false, NTrue, 2},
		{false, false, NFalse, 1},
		{false, false, NTrue, 1},
		{true, true, NFalse, 255}, // blocked from both sides
		{true, true, NTrue, 2},    // plain counting ignores bad areas
	};
	for (const auto &c : cases)
	{
		const Image skeleton = Ridges(c.crossed);
		Image orientations(40, 40, [](int, int) { return 0; });
		// The pixel (25, 20) lies on the segment between the endings at x = 10 and x = 30. The
		// flag is combined with the orientation and does not replace it.
		if (c.badPixel) orientations.At(25, 20) |= fingerBadFlag;
		Image work(40, 40);
		Record record(40, 40, 0);
		record.Add(0, 10, 20, nfmtEnd, 128);
		record.Add(0, 30, 20, nfmtEnd, 0);
		ASSERT_EQ(FingerComputeRidgeCounts(40, 40, skeleton.Rows(), orientations.Rows(), work.Rows(), record.handle,
					  record.Sub(0), c.pwa, p.RidgeCountsWindow, p.RidgeCountsEdge),
			N_OK);
		// Counting runs once from each ending, and both must arrive at the same value whichever
		// side the count starts from.
		const std::vector<int> there = CountsBetween(record, 0, 1), back = CountsBetween(record, 1, 0);
		ASSERT_EQ(there.size(), 1u);
		ASSERT_EQ(back.size(), 1u);
		EXPECT_EQ(there[0], c.expected) << c.crossed << c.badPixel << c.pwa;
		EXPECT_EQ(back[0], c.expected);
		// The work image ends as it was built: no erased pixel left behind.
		Image again(40, 40);
		// Plain counting works on a copy of the skeleton, the other way on a mask built from
		// skeleton and orientations. Ridges are erased in the work image during counting, so the
		// expected image is built afresh and compared.
		if (c.pwa) ASSERT_EQ(FingerCopyImage(40, 40, again.Rows(), skeleton.Rows()), N_OK);
		else ASSERT_EQ(FingerRidgeCountMask(40, skeleton.Rows(), 40, orientations.Rows(), again.Rows(), p.RidgeCountsWindow), N_OK);
		EXPECT_TRUE(Same(work, again));
	}
}

TEST(FingerRidgeCounts, OneSideBlockedTakesTheOther)
{
	// A third ending near the segment masks it; the mask lifted around the
	// pair's own ends does not reach it.
	Blocks blocks;
	FingerErasePath path;
	ASSERT_EQ(path.Alloc(10), N_OK);
	Image skeleton(60, 40, [](int x, int y) { return (x == 30 && y >= 5) || (y == 20 && x >= 3 && x <= 10) ? 0 : 255; });
	const Image orientations(60, 40, [](int, int) { return 0; });
	Image work(60, 40);
	// Mind the argument order: this function takes the width first and the height after the
	// skeleton, while FingerCountRidgesBetween below takes the height first and then the width.
	ASSERT_EQ(FingerRidgeCountMask(60, skeleton.Rows(), 40, orientations.Rows(), work.Rows(), 4), N_OK);
	// The ridge at x = 30 ends at (30, 5): a segment at y = 8 is masked.
	EXPECT_EQ(FingerCountRidgesBetween(40, 60, skeleton.Rows(), work.Rows(), 10, 8, 0, 50, 8, 0, NFalse, 4, 10, 510, path), -1);
	// At y = 30 the segment is far from the ridge's end and crosses only the ridge at x = 30,
	// which gives one crossing plus one. A point paired with itself gives 0, below, and not 1.
	EXPECT_EQ(FingerCountRidgesBetween(40, 60, skeleton.Rows(), work.Rows(), 10, 30, 0, 50, 30, 0, NFalse, 4, 10, 510, path), 2);
	EXPECT_EQ(FingerCountRidgesBetween(40, 60, skeleton.Rows(), work.Rows(), 10, 30, 0, 10, 30, 0, NFalse, 4, 10, 510, path), 0);
	// An erase path too small for the ridge: the pair counts as blocked and
	// the image is restored.
	FingerErasePath tiny;
	ASSERT_EQ(tiny.Alloc(0), N_OK);
	// The ridge at x = 30 has far more than three pixels, so recording its erasure runs out of
	// room. The call must then report -1, set the overflow flag and put the erased pixels back.
	tiny.capacity = 3;
	const Image before(work);
	EXPECT_EQ(FingerCountRidgesBetween(40, 60, skeleton.Rows(), work.Rows(), 10, 30, 0, 50, 30, 0, NFalse, 4, 10, 510, tiny), -1);
	EXPECT_TRUE(tiny.overflowed);
	EXPECT_TRUE(Same(work, before));
}

TEST(FingerRidgeCounts, LargeCountsAreCapped)
{
	// Every pixel a ridge, and a box one row high: each point of a long
	// segment is a crossing, whose erasure ends on the box border at once.
	Blocks blocks;
	const Image skeleton(270, 9, [](int, int) { return 0; });
	const Image orientations(270, 9, [](int, int) { return 0; });
	Image work(270, 9);
	Record record(270, 9, 0);
	record.Add(0, 5, 4, nfmtUnknown, 0);
	record.Add(0, 258, 4, nfmtUnknown, 128);
	ASSERT_EQ(FingerComputeRidgeCounts(270, 9, skeleton.Rows(), orientations.Rows(), work.Rows(), record.handle,
				  record.Sub(0), NTrue, 4, 0),
		N_OK);
	const std::vector<int> there = CountsBetween(record, 0, 1);
	ASSERT_EQ(there.size(), 1u);
	// The direct call below yields 255 for the same pair. Stored in a slot that number would read
	// as a blocked pair, so the stored count stops at 254.
	EXPECT_EQ(there[0], 254);
	FingerErasePath path;
	ASSERT_EQ(path.Alloc(0), N_OK);
	EXPECT_EQ(FingerCountRidgesBetween(9, 270, skeleton.Rows(), work.Rows(), 5, 4, 0, 258, 4, 0, NTrue, 4, 0, 510, path), 255);
}

TEST(FingerRidgeCounts, HandleChecks)
{
	const Image image(8, 8);
	Record record(8, 8, 0);
	EXPECT_EQ(FingerComputeRidgeCounts(8, 8, image.Rows(), image.Rows(), image.Rows(), nullptr, record.Sub(0), NTrue, 4, 10),
		N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hRecord is NULL", "hRecord");
	// A sub-record handle is a valid object of the wrong type, which has to be told apart from a
	// null handle by both code and message.
	EXPECT_EQ(FingerComputeRidgeCounts(8, 8, image.Rows(), image.Rows(), image.Rows(), record.Sub(0), record.Sub(0), NTrue, 4, 10),
		N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hRecord type is not the one that is expected", "hRecord");
	EXPECT_EQ(FingerComputeRidgeCounts(8, 8, image.Rows(), image.Rows(), image.Rows(), record.handle, nullptr, NTrue, 4, 10),
		N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hSubRecord is NULL", "hSubRecord");
}

namespace
{

// The half-resolution image of the light pass: 2 x 2 means.
Image Half(const Image &image)
{
	return Image(image.Width() / 2, image.Height() / 2, [&](int x, int y)
	{
		// Adding 2 before dividing rounds to the nearest value: pixels 10, 10, 11 and 11 sum to 42
		// and give 44 / 4 = 11. With an odd width or height the last column or row is dropped.
		return (image.At(2 * x, 2 * y) + image.At(2 * x + 1, 2 * y) + image.At(2 * x, 2 * y + 1) + image.At(2 * x + 1, 2 * y + 1) + 2) / 4;
	});
}

// A point of the finger where the impression shows it (rotation about the
// image centre, then the shift).
std::pair<double, double> Moved(const FingerSynth::Impression &impression, double x, double y)
{
	// Needed for the uncertain minutiae, which are listed in the coordinates of the finger. The
	// impression's own list is compared with detected points directly and must not go through
	// here.
	const double cx = impression.width / 2.0, cy = impression.height / 2.0;
	const double c = std::cos(impression.rotation), s = std::sin(impression.rotation);
	return {cx + c * (x - cx) - s * (y - cy) + impression.shiftX, cy + s * (x - cx) + c * (y - cy) + impression.shiftY};
}

// Tests nine points, the centre and those at the margin around it, and not the full square. The
// bounds check has to stay before the contact lookup, since points near the border would otherwise
// index outside the array.
bool WellInside(const FingerSynth::Impression &impression, int x, int y, int margin)
{
	for (int dy : {-margin, 0, margin})
	{
		for (int dx : {-margin, 0, margin})
		{
			const int u = x + dx, v = y + dy;
			if (u < 0 || v < 0 || u >= impression.width || v >= impression.height) return false;
			if (!impression.contact[static_cast<size_t>(v) * impression.width + u]) return false;
		}
	}
	return true;
}

}

TEST(FingerExtraction, SubRecordsFollowTheTemplateSize)
{
	const Image print = Print(21, 224, 288);
	const struct
	{
		NByte presence;
		std::vector<int> filled;
	} cases[] = {{0, {0}}, {1, {0, 1}}, {7, {0, 1, 2, 3}}};
	for (const auto &c : cases)
	{
		Image image(print);
		Record record(224, 288, c.presence);
		ASSERT_EQ(Extraction().Main(image, record.handle), N_OK);
		for (int i = 0; i < 6; ++i)
		{
			const bool wanted = std::find(c.filled.begin(), c.filled.end(), i) != c.filled.end();
			// More than five minutiae counts as filled, so a wanted sub-record holding only a few
			// stray points fails. All six sub-records are checked, which also catches a pass that
			// fills one nobody asked for.
			EXPECT_EQ(record.Minutiae(i).size() > 5, wanted) << int(c.presence) << " sub-record " << i;
		}
		EXPECT_GT(record.Data().quality, 0);
		EXPECT_GT(record.Data().g, 0);
	}
	// The light pass fills sub-records 0 and 1 of its own record.
	Image half = Half(print);
	Record light(112, 144, 1);
	ASSERT_EQ(Extraction().Light(half, light.handle), N_OK);
	EXPECT_GT(light.Minutiae(0).size(), 5u);
	EXPECT_GT(light.Minutiae(1).size(), 5u);
	// The counts cannot be negative, so a sum of 0 means that each of the three lists is empty:
	// the light pass stores no singular points.
	EXPECT_EQ(light.Data().cores.count + light.Data().deltas.count + light.Data().doubleCores.count, 0);
	EXPECT_GT(light.Data().g, 0);
	// Inverted sub-records hold the print's types: endings of the inverse
	// are bifurcations.
	NInt32 ends = 0, all = 0;
	// The comma lets one statement update both counters. A list made up only of endings, or
	// without any, would mean that the types had not been carried over.
	for (const NFMinutia &m : light.Minutiae(1)) ends += m.Type == nfmtEnd, ++all;
	EXPECT_GT(ends, 0);
	EXPECT_LT(ends, all);
}

TEST(FingerExtraction, SingularPointsAndReturnedImage)
{
	FingerSynth::Finger finger;
	const Image print = Print(4, 256, 320, 6, &finger);
	Extraction on, off;
	off.singularPoints = NFalse;
	Image a(print), b(print);
	Record withPoints(256, 320, 0), without(256, 320, 0);
	ASSERT_EQ(on.Main(a, withPoints.handle), N_OK);
	ASSERT_EQ(off.Main(b, without.handle), N_OK);
	EXPECT_GT(withPoints.Data().cores.count + withPoints.Data().deltas.count, 0);
	EXPECT_EQ(without.Data().cores.count + without.Data().deltas.count + without.Data().doubleCores.count, 0);
	// The points were still found: they kept their surroundings the same.
	EXPECT_EQ(withPoints.Data().quality, without.Data().quality);
	EXPECT_EQ(withPoints.Minutiae(0).size(), without.Minutiae(0).size());
	EXPECT_TRUE(Same(a, b));

	// The binary image is returned unless the skeleton is asked for; both
	// have the same white bad areas.
	Extraction skeleton;
	skeleton.returnSkeleton = NTrue;
	Image c(print);
	Record third(256, 320, 0);
	ASSERT_EQ(skeleton.Main(c, third.handle), N_OK);
	int thick = 0, thickSkeleton = 0, blackBinary = 0, blackSkeleton = 0;
	// Both loops stop one short of the size because each step looks at a 2 x 2 block. A block adds
	// up to 0 only if all four pixels are black, which a binary ridge has in plenty and a
	// one-pixel skeleton nowhere.
	for (int y = 0; y + 1 < 320; ++y)
	{
		for (int x = 0; x + 1 < 256; ++x)
		{
			thick += a.At(x, y) + a.At(x + 1, y) + a.At(x, y + 1) + a.At(x + 1, y + 1) == 0;
			thickSkeleton += c.At(x, y) + c.At(x + 1, y) + c.At(x, y + 1) + c.At(x + 1, y + 1) == 0;
			blackBinary += a.At(x, y) == 0;
			blackSkeleton += c.At(x, y) == 0;
		}
	}
	EXPECT_GT(thick, 1000);
	EXPECT_EQ(thickSkeleton, 0);
	EXPECT_LT(blackSkeleton * 2, blackBinary);
	// Bad areas: the corners of the image lie outside the finger.
	EXPECT_EQ(a.At(2, 2), 255);
	EXPECT_EQ(c.At(2, 2), 255);
}

TEST(FingerExtraction, UpdateRewritesQualityGAndRidgeCounts)
{
	const Image print = Print(8, 224, 288);
	Image first(print);
	Record record(224, 288, 7);
	ASSERT_EQ(Extraction().Main(first, record.handle), N_OK);
	// Taken as copies before the second pass, since that pass works on the same record and would
	// change references along with it.
	std::vector<std::vector<NFMinutia>> minutiae;
	std::vector<std::vector<NFMinutiaNeighbors>> neighbors;
	for (int i = 0; i < 4; ++i)
	{
		minutiae.push_back(record.Minutiae(i));
		neighbors.push_back(record.Neighbors(i));
	}
	const NInt cores = record.Data().cores.count, deltas = record.Data().deltas.count;
	const NByte quality = record.Data().quality, g = record.Data().g;
	// Quality, G and ridge counts are spoilt on purpose with 1, 2 and 7. Without this, an update
	// that did nothing would pass, because the old values would still be there.
	record.Data().quality = 1;
	record.Data().g = 2;
	for (int i = 0; i < 4; ++i)
	{
		NFSubRecordData &sub = record.Data().subRecords[i];
		for (NInt k = 0; k < sub.neighbors.count; ++k)
			for (NFMinutiaNeighbor &slot : EntriesOf(sub)[k].slots) slot.RidgeCount = 7;
	}
	Extraction update;
	update.update = NTrue;
	Image second(print);
	ASSERT_EQ(update.Main(second, record.handle), N_OK);
	EXPECT_EQ(record.Data().quality, quality);
	EXPECT_EQ(record.Data().g, g);
	// An update must not add the singular points a second time, so the counts of cores and deltas
	// have to stay as they were.
	EXPECT_EQ(record.Data().cores.count, cores);
	EXPECT_EQ(record.Data().deltas.count, deltas);
	for (int i = 0; i < 4; ++i)
	{
		const std::vector<NFMinutia> now = record.Minutiae(i);
		ASSERT_EQ(now.size(), minutiae[i].size()) << i;
		const std::vector<NFMinutiaNeighbors> slots = record.Neighbors(i);
		for (size_t k = 0; k < now.size(); ++k)
		{
			EXPECT_EQ(now[k].X, minutiae[i][k].X);
			EXPECT_EQ(now[k].Type, minutiae[i][k].Type) << "sub-record " << i;
			for (int s = 0; s < slots[k].count; ++s)
			{
				// The ridge count must be back at its first value in place of the 7, while the
				// neighbour it belongs to stays the same. The update recounts and does not relink.
				EXPECT_EQ(slots[k].slots[s].RidgeCount, neighbors[i][k].slots[s].RidgeCount);
				EXPECT_EQ(slots[k].slots[s].Index, neighbors[i][k].slots[s].Index);
			}
		}
	}
	EXPECT_TRUE(Same(first, second));
}

TEST(FingerExtraction, MinutiaeMeetTheGroundTruth)
{
	// The four numbers are summed over all seeds before any limit is applied, so one weaker print
	// can be balanced by the others.
	int truth = 0, found = 0, detected = 0, right = 0;
	for (uint64_t seed : {31u, 32u, 33u, 34u})
	{
		FingerSynth::Finger finger;
		FingerSynth::Impression impression;
		Image image = Print(seed, 320, 400, 10, &finger, &impression);
		Record record(320, 400, 0);
		ASSERT_EQ(Extraction().Main(image, record.handle), N_OK);
		const std::vector<NFMinutia> minutiae = record.Minutiae(0);
		// Ten pixels is the tolerance for a match. Matches are not made one to one: a single
		// detected point may serve two true ones that lie close together.
		auto near = [](double x, double y, const NFMinutia &m) { return std::hypot(m.X - x, m.Y - y) <= 10; };
		for (const FingerSynth::Minutia &t : impression.minutiae)
		{
			// Points less than 16 pixels from the edge of the contact area are left out on both
			// sides, since ridges cut off there look like endings.
			if (!WellInside(impression, static_cast<int>(t.x), static_cast<int>(t.y), 16)) continue;
			++truth;
			found += std::any_of(minutiae.begin(), minutiae.end(), [&](const NFMinutia &m) { return near(t.x, t.y, m); });
		}
		for (const NFMinutia &m : minutiae)
		{
			if (!WellInside(impression, m.X, m.Y, 16)) continue;
			++detected;
			bool hit = std::any_of(impression.minutiae.begin(), impression.minutiae.end(),
				[&](const FingerSynth::Minutia &t) { return near(t.x, t.y, m); });
			// Uncertain minutiae may be found without counting as an error, but they are not added
			// to the truth, so missing them costs nothing either.
			for (const FingerSynth::Minutia &u : finger.uncertainMinutiae)
			{
				const auto [x, y] = Moved(impression, u.x, u.y);
				hit = hit || near(x, y, m);
			}
			right += hit;
		}
	}
	// Both sides are scaled so that integers suffice: finding 40 of 50 gives 400 against 400 and
	// just passes the 80 percent limit.
	EXPECT_GE(found * 10, truth * 8) << "recall " << found << " of " << truth;
	EXPECT_GE(right * 10, detected * 8) << "precision " << right << " of " << detected;
}

TEST(FingerExtraction, ShiftMovesTheMinutiaeAndRunsRepeat)
{
	const Image print = Print(41, 256, 320);
	// Each pixel is fetched from 7 columns to the left and 5 rows up, so a minutia at (100, 100)
	// is expected at (107, 105). The strip that opens at the top and left is white.
	const Image shifted(256, 320, [&](int x, int y)
	{
		const int u = x - 7, v = y - 5;
		return u >= 0 && v >= 0 ? print.At(u, v) : 255;
	});
	Image a(print), b(shifted), again(print);
	Record ra(256, 320, 1), rb(256, 320, 1), rc(256, 320, 1);
	ASSERT_EQ(Extraction().Main(a, ra.handle), N_OK);
	ASSERT_EQ(Extraction().Main(b, rb.handle), N_OK);
	ASSERT_EQ(Extraction().Main(again, rc.handle), N_OK);
	// The same print run twice must give identical bytes, so the pass may not depend on leftover
	// memory or earlier runs.
	EXPECT_EQ(ra.Saved(), rc.Saved());
	const std::vector<NFMinutia> before = ra.Minutiae(0), after = rb.Minutiae(0);
	int kept = 0, inside = 0;
	for (const NFMinutia &m : before)
	{
		// Minutiae that end up within 16 pixels of the right or lower edge are skipped, because
		// the shift pushes part of their surroundings out of the image. The limits 240 and 304 are
		// 256 and 320 less 16.
		if (m.X + 7 > 240 || m.Y + 5 > 304) continue;
		++inside;
		kept += std::any_of(after.begin(), after.end(), [&](const NFMinutia &n)
			{ return std::hypot(n.X - (m.X + 7.0), n.Y - (m.Y + 5.0)) <= 2; });
	}
	EXPECT_GE(kept * 10, inside * 9) << kept << " of " << inside;
}

TEST(FingerExtraction, WorkImagesFreedOnEveryPath)
{
	const Image print = Print(51, 64, 72);
	const Image half = Half(print);
	for (bool light : {false, true})
	{
		NResult result = N_E_OUT_OF_MEMORY;
		int n = 0;
		// Each round allows one more allocation than the last, so the failure moves through the
		// whole pass until a run gets by without one. The limit of 5000 keeps a pass that never
		// succeeds from looping forever.
		for (; result == N_E_OUT_OF_MEMORY && n < 5000; ++n)
		{
			Image image(light ? half : print);
			Record record(image.Width(), image.Height(), light ? 1 : 7);
			{
				// The inner block confines the forced failure to the pass itself. Image and record
				// are built before it and the checks run after it, so their own allocations are
				// neither counted nor refused.
				const KitTest::AllocationFailure failure = KitTest::AllocationFailure::After(n);
				result = light ? Extraction().Light(image, record.handle) : Extraction().Main(image, record.handle);
			}
			if (result != N_OK) { EXPECT_EQ(result, N_E_OUT_OF_MEMORY) << n; }
		}
		EXPECT_EQ(result, N_OK) << "after " << n << " allocations";
		EXPECT_GT(n, 20) << "the pass allocates its work images one by one";
	}
}

TEST(FingerExtraction, RecordHandleChecks)
{
	Image image(40, 40);
	EXPECT_EQ(Extraction().Main(image, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hRecord is NULL", "hRecord");
	Record record(40, 40, 0);
	// The light pass gets the sub-record handle and the main pass the null one, so each entry
	// point has its record check exercised once.
	EXPECT_EQ(Extraction().Light(image, record.Sub(0)), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hRecord type is not the one that is expected", "hRecord");
}

namespace
{

// FNV-1a over bytes, to pin pass outputs.
struct Checksum
{
	uint64_t value = 14695981039346656037ull;
	// The exclusive or comes before the multiplication, which is the FNV-1a order, and the product
	// is meant to wrap at 64 bits. The state carries over between calls, so adding two arrays
	// equals adding them joined, and their order matters.
	void Add(const std::vector<uint8_t> &bytes)
	{
		for (uint8_t b : bytes) value = (value ^ b) * 1099511628211ull;
	}
};

}

// The exact output of both passes on seeded prints: every sub-record's
// minutiae, neighbours and ridge counts, the singular points, quality and G
// (the saved records) and the image each pass leaves, on both lane widths.
// Speed work must keep these numbers; they were taken before any of it.
TEST(FingerExtraction, SeededPrintsKeepTheirFeatures)
{
	const struct
	{
		uint64_t seed;
		int width, height;
		double noise;
		size_t minutiae, lightMinutiae;
		uint64_t main, light;
	} cases[] = {
		{71, 416, 560, 8, 73, 75, 0x2aced3312d3e74e0ull, 0x854e4e76cc68e8ebull},
		{72, 320, 400, 4, 37, 43, 0x8bdf6d6b4181101cull, 0x914141472b2bddffull},
		{73, 320, 400, 14, 52, 49, 0xea73615b068ef732ull, 0x2673bb3109cf1e76ull},
	};
	FingerTest::ForEachLaneWidth([&]
	{
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.seed);
			Image image = Print(c.seed, c.width, c.height, c.noise);
			// The half-size image has to be made before the main pass runs, because that pass
			// overwrites the print with its result.
			Image half = Half(image);
			Record main(c.width, c.height, 7), light(c.width / 2, c.height / 2, 1);
			ASSERT_EQ(Extraction().Main(image, main.handle), N_OK);
			ASSERT_EQ(Extraction().Light(half, light.handle), N_OK);
			Checksum mainSum, lightSum;
			mainSum.Add(main.Saved());
			mainSum.Add(image.Pixels());
			lightSum.Add(light.Saved());
			lightSum.Add(half.Pixels());
			// The minutia counts add nothing the checksums miss, but when something changes they
			// show whether points were gained or lost, which a differing hash cannot tell.
			EXPECT_EQ(main.Minutiae(0).size(), c.minutiae);
			EXPECT_EQ(light.Minutiae(0).size(), c.lightMinutiae);
			EXPECT_EQ(mainSum.value, c.main) << std::hex << "0x" << mainSum.value;
			EXPECT_EQ(lightSum.value, c.light) << std::hex << "0x" << lightSum.value;
		}
	});
}

TEST(FingerExtraction, RidgeCountsMeetTheMaster)
{
	// The ridges crossed on the generator's master between two minutiae
	// found on it: the runs of ridge along the segment, less the runs the
	// two ends stand on, plus one.
	int slots = 0, close = 0;
	for (uint64_t seed : {61u, 62u})
	{
		const FingerSynth::Finger finger = FingerSynth::MakeFinger(seed, 320, 400);
		// The input is the generator's master and not an impression, so no shift, rotation or
		// noise lies between the minutiae found and the ridges they are compared with.
		Image image(320, 400, FingerSynth::MasterImage(finger));
		Record record(320, 400, 0);
		ASSERT_EQ(Extraction().Main(image, record.handle), N_OK);
		const std::vector<NFMinutia> minutiae = record.Minutiae(0);
		const std::vector<NFMinutiaNeighbors> entries = record.Neighbors(0);
		auto ridge = [&](double x, double y)
		{
			const int u = static_cast<int>(std::lround(x)), v = static_cast<int>(std::lround(y));
			return finger.master[static_cast<size_t>(v) * 320 + u] > 0;
		};
		for (size_t i = 0; i < minutiae.size(); ++i)
		{
			for (int s = 0; s < entries[i].count; ++s)
			{
				const NFMinutiaNeighbor &slot = entries[i].slots[s];
				// Empty slots and blocked pairs carry no count and are left out. Each remaining
				// link is measured from the end that lists it, so a pair listed by both ends
				// counts twice.
				if (slot.Index == -1 || slot.RidgeCount == 255) continue;
				const NFMinutia &a = minutiae[i], &b = minutiae[static_cast<size_t>(SlotTarget(slot.Index))];
				const double length = std::hypot(b.X - a.X, b.Y - a.Y);
				// About four samples per pixel keep narrow ridges and gaps from being stepped
				// over. The added 1 keeps the number of steps above zero, so the division below is
				// defined even for two points at the same place.
				const int steps = static_cast<int>(length * 4) + 1;
				std::vector<bool> along;
				for (int t = 0; t <= steps; ++t)
					along.push_back(ridge(a.X + (b.X - a.X) * double(t) / steps, a.Y + (b.Y - a.Y) * double(t) / steps));
				int runs = 0;
				// A run is counted where a ridge sample follows a valley or opens the segment. The
				// pattern ridge, valley, ridge, valley, ridge therefore has three runs.
				for (size_t t = 0; t < along.size(); ++t) runs += along[t] && (t == 0 || !along[t - 1]);
				runs -= along.front();
				// The run under the far end is taken off too, unless both ends stand on the same
				// single run, which the line above has already removed. Three runs with both ends
				// on ridges leave 1, so the expected count is 2.
				runs -= along.back() && (runs > 0 || !along.front());
				++slots;
				close += std::abs(slot.RidgeCount - (std::max(runs, 0) + 1)) <= 1;
			}
		}
	}
	// The minimum number of slots keeps the ratio below from passing on an empty or nearly empty
	// sample.
	EXPECT_GT(slots, 100);
	EXPECT_GE(close * 10, slots * 8) << close << " of " << slots;
}

} // namespace FingerExtractionCases
