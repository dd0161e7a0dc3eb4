#include <KitOwned.h>
#include <KitTest.h>

#include "fingerprint/MinutiaBestPairs.h"
#include "fingerprint/MinutiaMatchScore.h"
#include "fingerprint/MinutiaPairConsistency.h"
#include "fingerprint/MinutiaSimilarity.h"
#include "matching/MatcherData.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace FingerMinutiaMatchCases
{

using namespace Biometrics;

namespace
{

// The finger group's block as a new matcher holds it.
FingerMatchParams DefaultFingerParams()
{
	KitTest::OwnedHandle matcher;
	EXPECT_EQ(NMatcherCreate(matcher.out()), N_OK);
	return MatcherOf(matcher).fingers.Params;
}

} // namespace

TEST(FingerMinutiaMatch, ScoreFromTheSums)
{
	const FingerMatchParams defaults = DefaultFingerParams();
	FingerMatchParams plain = defaults;
	plain.NormalizeScore = NFalse;
	FingerMatchParams gain = plain;
	gain.UseEerGain = NTrue;
	struct Case
	{
		MinutiaMatchTotals totals;
		const FingerMatchParams *pParams;
		NInt32 score;
	};
	// Worked by hand: small sets keep the sum; 20 minutiae of quality 100
	// weigh as 8; (X Y)^0.3 of 10^6 is 63 and of 10^8 is 251; then the
	// quality, ridge-count and K factors of the defaults.
	const Case cases[] = {
		{{1000, 0, 5, 5, 255, 255, 0, 0}, &defaults, 14},  // 63 -> 77 x 887 -> 68 x 200 -> 14
		{{1000, 0, 20, 20, 100, 100, 2, 6}, &defaults, 13}, // 63 -> 63 x 1050 -> 66 x 200 -> 13
		{{1000, 0, 20, 20, 100, 100, 1, 6}, &defaults, 12}, // 63 x 962 -> 61 x 200 -> 12
		{{40000, 0, 20, 20, 255, 255, 2, 2}, &plain, 251},
		{{40000, 400, 20, 20, 255, 255, 2, 2}, &gain, 151}, // (20 x 10 x 100 / 400 + 251 + 1) / 2
		{{40000, 400, 5, 1, 255, 255, 2, 2}, &gain, 389},   // small sets: (200 + 577 + 1) / 2
		{{0, 0, 20, 20, 255, 255, 0, 0}, &defaults, 0},
		{{1000, 0, 0, 0, 0, 0, 0, 0}, &defaults, 11},       // known quality 0: no minutiae to divide by
	};
	for (const Case &entry : cases)
		EXPECT_EQ(MinutiaMatchScore(entry.totals, *entry.pParams), entry.score) << entry.totals.consistencySum;
}

TEST(FingerMinutiaMatch, GeometryOfTurnedAndMovedPairs)
{
	std::mt19937 random(75);
	std::uniform_int_distribution<int> coordinate(60, 400), direction(0, 255);
	const double turn = 16 * std::numbers::pi / 128;
	for (int round = 0; round < 20; ++round)
	{
		std::vector<NFMinutia> gallery(30), probe(30);
		std::vector<MinutiaPairIndexes> pairs;
		double centerX = 0, centerY = 0;
		for (NFMinutia &minutia : gallery)
		{
			minutia = {};
			minutia.X = static_cast<NUInt16>(coordinate(random));
			minutia.Y = static_cast<NUInt16>(coordinate(random));
			minutia.Direction = static_cast<NByte>(direction(random));
			centerX += minutia.X;
			centerY += minutia.Y;
		}
		centerX /= 30;
		centerY /= 30;
		for (int i = 0; i < 30; ++i)
		{
			const double dx = gallery[i].X - centerX, dy = gallery[i].Y - centerY;
			probe[i] = gallery[i];
			probe[i].X = static_cast<NUInt16>(std::lround(centerX + dx * std::cos(turn) - dy * std::sin(turn) + 30));
			probe[i].Y = static_cast<NUInt16>(std::lround(centerY + dx * std::sin(turn) + dy * std::cos(turn) - 20));
			probe[i].Direction = static_cast<NByte>(gallery[i].Direction + 16);
			pairs.push_back({(i * 7) % 30, (i * 7) % 30});
		}
		const MinutiaMatchGeometry geometry = MinutiaPairsGeometry(probe.data(), gallery.data(), pairs.data(), 30);
		EXPECT_EQ(geometry.rotation, 16);
		EXPECT_NEAR(geometry.centerX, centerX, 0.5);
		EXPECT_NEAR(geometry.centerY, centerY, 0.5);
		EXPECT_NEAR(geometry.translationX, 30, 1);
		EXPECT_NEAR(geometry.translationY, -20, 1);
	}

	// Turns of every quarter are placed by the signs of the sums.
	for (int rotation : {0, 64, 100, 128, 192, 250})
	{
		NFMinutia gallery{}, probe{};
		gallery.X = gallery.Y = probe.X = probe.Y = 100;
		probe.Direction = static_cast<NByte>(rotation);
		const MinutiaPairIndexes pair{0, 0};
		const MinutiaMatchGeometry geometry = MinutiaPairsGeometry(&probe, &gallery, &pair, 1);
		EXPECT_EQ(geometry.rotation, rotation);
		EXPECT_EQ(geometry.centerX, 100);
		EXPECT_EQ(geometry.translationX, 0);
		EXPECT_EQ(geometry.translationY, 0);
	}
}

TEST(FingerMinutiaMatch, PairConsistency)
{
	const FingerMatchParams params = DefaultFingerParams();
	// With MaxDistDiff 14 and MaxAngleDiff 13 a perfect couple weighs
	// 21 x 15 + 28 x 23 = 959, which adds 59.
	std::mt19937 random(70);
	std::uniform_int_distribution<int> coordinate(100, 300), direction(0, 255);
	std::vector<NFMinutia> gallery(12), probe(12);
	std::vector<MinutiaCandidatePair> pairs;
	for (int i = 0; i < 12; ++i)
	{
		gallery[i] = {};
		gallery[i].X = static_cast<NUInt16>(coordinate(random));
		gallery[i].Y = static_cast<NUInt16>(coordinate(random));
		gallery[i].Direction = static_cast<NByte>(direction(random));
		probe[i] = gallery[i];
		probe[i].X = static_cast<NUInt16>(probe[i].X + 40);
		probe[i].Y = static_cast<NUInt16>(probe[i].Y - 25);
		pairs.push_back({11 - i, 11 - i, i + 1});
	}
	std::reverse(probe.begin(), probe.end());
	std::reverse(gallery.begin(), gallery.end());
	std::vector<NInt32> matrix(12 * 12, 0);
	const MinutiaConsistency moved =
		MinutiaPairConsistency(probe.data(), gallery.data(), pairs.data(), 12, params, matrix.data(), 12);
	EXPECT_EQ(moved.couples, 12 * 11 / 2);
	NInt64 values = 0;
	for (int i = 1; i <= 12; ++i) values += i;
	EXPECT_EQ(moved.sum, 59 * values * 11); // each pair meets eleven others
	for (int i = 0; i < 12; ++i)
	{
		EXPECT_EQ(matrix[i * 12 + i], 59 * 11);
		EXPECT_EQ(matrix[i * 12 + (i + 1) % 12], 0);
	}

	// Turning every probe direction by a quarter breaks every couple; so does
	// turning the probe positions alone.
	std::vector<NFMinutia> turned = probe;
	for (NFMinutia &minutia : turned) minutia.Direction = static_cast<NByte>(minutia.Direction + 64);
	EXPECT_EQ(MinutiaPairConsistency(turned.data(), gallery.data(), pairs.data(), 12, params, nullptr, 0).couples, 0);

	// Minutiae 300 pixels apart never make a couple.
	NFMinutia far[2] = {}, near[2] = {};
	far[1].X = 300;
	near[1].X = 300;
	const MinutiaCandidatePair farPairs[] = {{0, 0, 1}, {1, 1, 1}};
	EXPECT_EQ(MinutiaPairConsistency(far, near, farPairs, 2, params, nullptr, 0).couples, 0);
	far[1].X = near[1].X = 255;
	EXPECT_EQ(MinutiaPairConsistency(far, near, farPairs, 2, params, nullptr, 0).couples, 0);
	far[1].X = near[1].X = 254;
	EXPECT_EQ(MinutiaPairConsistency(far, near, farPairs, 2, params, nullptr, 0).couples, 1);
	far[1].X = near[1].X = 180;
	far[1].Y = near[1].Y = 180; // 254.6 long: too far for the table
	EXPECT_EQ(MinutiaPairConsistency(far, near, farPairs, 2, params, nullptr, 0).couples, 0);
	EXPECT_EQ(CircularDifference(250, 6), 12);
	EXPECT_EQ(CircularDifference(0, 128), 128);
	EXPECT_EQ(CircularDifference(3, 200), 59);
}

TEST(FingerMinutiaMatch, MutualBestPairs)
{
	// Rows are gallery minutiae, columns probe minutiae.
	const NInt32 select[4 * 5] = {
		9, 3, 0, 0, 0,  //
		9, 8, 0, 0, 0,  // ties row 0 in column 0, which row 0 keeps
		0, 7, 7, 0, -4, // equal values: the row takes column 1, held by row 1
		0, 0, 0, 0, 6,
	};
	NInt32 values[4 * 5];
	for (int i = 0; i < 20; ++i) values[i] = 100 + i;
	const NInt32 rows[] = {0, 1, 2, 3};
	MinutiaColumnBest columns[5];
	NInt32 rowBest[4];
	MinutiaCandidatePair pairs[4];
	NInt32 pairCount = -1;
	auto all = [](NInt32, auto visit) noexcept {
		for (NInt32 column = 0; column < 5; ++column) visit(column);
	};
	const NInt64 sum =
		MinutiaMutualBestPairs(select, values, 5, rows, 4, all, columns, rowBest, pairs, &pairCount);
	EXPECT_EQ(sum, 9 + 3 + 9 + 8 + 7 + 7 + 6);
	ASSERT_EQ(pairCount, 2);
	EXPECT_EQ(pairs[0].gallery, 0);
	EXPECT_EQ(pairs[0].probe, 0);
	EXPECT_EQ(pairs[0].value, 100);
	EXPECT_EQ(pairs[1].gallery, 3);
	EXPECT_EQ(pairs[1].probe, 4);
	EXPECT_EQ(pairs[1].value, 119);

	// Candidates in another order decide ties the other way (row 2 now takes
	// column 2); positions that are no candidates are never read.
	auto backwards = [](NInt32 row, auto visit) noexcept {
		for (NInt32 column = 4; column >= 0; --column)
			if (row != 1 || column != 1) visit(column);
	};
	MinutiaMutualBestPairs(select, values, 5, rows, 4, backwards, columns, rowBest, pairs, &pairCount);
	ASSERT_EQ(pairCount, 3);
	EXPECT_EQ(pairs[1].gallery, 2);
	EXPECT_EQ(pairs[1].probe, 2);
	const NInt32 someRows[] = {1, 3};
	MinutiaMutualBestPairs(select, values, 5, someRows, 2, all, columns, rowBest, pairs, &pairCount);
	ASSERT_EQ(pairCount, 2);
	EXPECT_EQ(pairs[0].gallery, 1);
	EXPECT_EQ(pairs[0].probe, 0);
}

namespace
{

// A neighbourhood of eight present neighbours, every value known.
MinutiaDescriptor FullNeighbourhood()
{
	MinutiaDescriptor descriptor{};
	descriptor.type = 1;
	descriptor.typeKnown = descriptor.curvatureKnown = descriptor.gKnown = -1;
	descriptor.curvature = 20;
	descriptor.g = 50;
	for (int s = 0; s < minutiaDescriptorSlots; ++s)
	{
		descriptor.neighborType[s] = 2;
		descriptor.neighborTypeKnown[s] = -1;
		descriptor.ridgeCount[s] = 3;
		descriptor.ridgeCountKnown[s] = -1;
		descriptor.distance[s] = static_cast<NInt16>(20 + 7 * s);
		descriptor.angle[s] = static_cast<NInt16>(31 * s);
	}
	return descriptor;
}

} // namespace

TEST(FingerMinutiaMatch, NeighbourhoodSimilarity)
{
	const FingerMatchParams params = DefaultFingerParams();
	const MinutiaDescriptor full = FullNeighbourhood();
	// Perfect neighbourhoods: 1200 x (1456 x 96 + 1092 x 128) / 2^20, and
	// with same-type slots the type weights 1601 and 1201.
	EXPECT_EQ(MinutiaSimilarity(full, full, false, false, 8, params), 320);
	EXPECT_EQ(MinutiaSimilarity(full, full, true, true, 8, params), 352);
	EXPECT_EQ(MinutiaSimilarity(full, full, false, false, 4, params), 320);

	// Ridge counts a count apart agree unless both types are known and equal
	// on both levels.
	MinutiaDescriptor other = full;
	for (NInt16 &count : other.ridgeCount) count = 4;
	EXPECT_EQ(MinutiaSimilarity(full, other, false, false, 8, params), 320);
	EXPECT_EQ(MinutiaSimilarity(full, other, true, true, 8, params), 0);
	for (NInt16 &count : other.ridgeCount) count = 5;
	EXPECT_EQ(MinutiaSimilarity(full, other, false, false, 8, params), 0);

	// Known central types that differ drop slots whose neighbour types are
	// known and differ.
	other = full;
	for (int s = 0; s < 4; ++s) other.neighborType[s] = 1;
	EXPECT_EQ(MinutiaSimilarity(full, other, true, false, 8, params), 160);
	EXPECT_EQ(MinutiaSimilarity(full, other, false, false, 8, params), 320);

	// Slots beyond the tolerances, absent neighbours and far curvatures.
	other = full;
	other.distance[0] = static_cast<NInt16>(full.distance[0] + 16);
	other.angle[1] = static_cast<NInt16>(full.angle[1] - 12);
	other.distance[2] = -1;
	EXPECT_EQ(MinutiaSimilarity(full, other, false, false, 8, params), (1200 * (1456 * 60 + 1092 * 80) + 524288) >> 20);
	other = full;
	other.curvature = 50;
	EXPECT_EQ(MinutiaSimilarity(full, other, false, false, 8, params), 0);
	other.curvatureKnown = 0;
	EXPECT_EQ(MinutiaSimilarity(full, other, false, false, 8, params), 320);
	other.g = 89;
	EXPECT_EQ(MinutiaSimilarity(full, other, false, false, 8, params), (30 * 1 * 279552 + 524288) >> 20);
	FingerMatchParams zero = params;
	zero.MinutiaGDiffMax = 0;
	EXPECT_EQ(MinutiaSimilarity(full, full, false, false, 8, zero), 0);
}

} // namespace FingerMinutiaMatchCases
