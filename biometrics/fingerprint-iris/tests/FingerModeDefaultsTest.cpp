// The extractor blocks' layout and the defaults every scanner mode gives
// them.

#include <gtest/gtest.h>

#include "fingerprint/ModeDefaults.h"

#include <cstring>
#include <set>

namespace FingerModeDefaultsCases
{

using namespace Biometrics::NFExtractorBlocks;

namespace
{

// Kept as plain data, because the tests fill it with memset and compare its blocks with memcmp.
struct Blocks
{
	Params params;
	LightParams light;
	NByte cropMaxVariance;
};

// Blocks filled with a marker, then given the mode's defaults.
Blocks DefaultsOf(NUInt32 mode)
{
	Blocks blocks;
	// A member that no default reaches keeps 0xA5 bytes and fails its check, where a zeroed block
	// could hide the gap. The same marker also fills any padding, so whole blocks can be compared
	// byte for byte.
	memset(&blocks, 0xA5, sizeof blocks);
	// Cleared after the marker, so the later checks for 0 show that the default setters leave
	// these two at zero.
	blocks.light.Unused1 = blocks.light.Unused2 = 0;
	SetCreationDefaults(blocks.params, blocks.light);
	SetParamsDefaults(mode, blocks.params, blocks.cropMaxVariance);
	SetLightParamsDefaults(mode, blocks.light);
	return blocks;
}

} // namespace

TEST(FingerModeDefaults, MembersCoverBothBlocksOnce)
{
	NInt32 count = 0;
	const Member *members = Members(&count);
	int full = 0, light = 0;
	std::set<NInt32> fullOffsets, lightOffsets;
	for (NInt32 i = 0; i < count; ++i)
	{
		const Member &member = members[i];
		if (member.paramsId != noMember)
		{
			++full;
			// The insertion reports false for an offset that is already in the set, so two members
			// sharing storage are caught by name.
			EXPECT_TRUE(fullOffsets.insert(member.paramsOffset).second) << member.name;
		}
		if (member.lightId != noMember)
		{
			++light;
			EXPECT_TRUE(lightOffsets.insert(member.lightOffset).second) << member.name;
		}
		// A member found in both blocks has its light identifier exactly 10000 above the full one;
		// members of a single block are exempt.
		if (member.paramsId != noMember && member.lightId != noMember)
		{
			EXPECT_EQ(member.lightId, member.paramsId + 10000) << member.name;
		}
	}
	// These totals are fixed on purpose: a member added to or dropped from the table has to be
	// matched here.
	EXPECT_EQ(full, 65);
	EXPECT_EQ(light, 57);
	// Storage follows table order.
	NInt32 lastFull = -1, lastLight = -1;
	// Starting from -1 lets offset 0 pass. Each later offset must be strictly greater than the
	// last one in the same block, with members absent from that block skipped.
	for (NInt32 i = 0; i < count; ++i)
	{
		if (members[i].paramsOffset != noMember)
		{
			EXPECT_GT(members[i].paramsOffset, lastFull) << members[i].name;
			lastFull = members[i].paramsOffset;
		}
		if (members[i].lightOffset != noMember)
		{
			EXPECT_GT(members[i].lightOffset, lastLight) << members[i].name;
			lastLight = members[i].lightOffset;
		}
	}
	NInt32 modeCount = 0;
	Modes(&modeCount);
	EXPECT_EQ(modeCount, 26);
	EXPECT_TRUE(IsMode(811));
	EXPECT_FALSE(IsMode(150));
}

TEST(FingerModeDefaults, EveryModeInBothGroups)
{
	struct Row
	{
		// The values after mode follow the initialisers below by position: five for the full
		// block, then five for the light one. Moving a field would silently shift the expected
		// numbers.
		NUInt32 mode;
		int orientsMinModule, badAreaMinCoherence, threshold1, threshold2, tweaks;
		int lightOrientsMinModule, lightBadAreaMinCoherence, lightTweaks, lightOrientsWindow, lightFilteringWindow;
	};
	// The expected values of a mode without overrides, copied below for each such mode with just
	// the number replaced.
	const Row general = {0, 70, 60, 130, 115, 0, 70, 70, 0, 6, 6};
	std::vector<Row> rows = {
		{100, 70, 60, 130, 115, 1, 80, 70, 1, 8, 8},
		{200, 50, 60, 130, 115, 0, 70, 70, 0, 6, 6},
		{201, 70, 70, 130, 115, 0, 60, 70, 0, 6, 6},
		{300, 50, 80, 102, 92, 0, 70, 70, 0, 6, 6},
		{400, 70, 30, 145, 115, 0, 70, 70, 0, 6, 6},
		{500, 70, 70, 130, 115, 0, 70, 70, 0, 6, 6},
		{600, 60, 70, 130, 115, 0, 70, 70, 0, 6, 6},
		{700, 70, 60, 147, 126, 0, 70, 70, 0, 6, 6},
		{800, 40, 40, 130, 115, 0, 70, 70, 0, 6, 6},
		{810, 40, 40, 130, 115, 0, 40, 40, 0, 6, 6},
		{1000, 60, 60, 130, 115, 0, 50, 60, 0, 6, 6},
		{1100, 40, 50, 130, 115, 0, 60, 80, 0, 6, 6},
	};
	// These 14 modes and the 12 rows above give the 26 modes that the table test counts. A new
	// mode needs a row or an entry here.
	for (NUInt32 mode : {0u, 401u, 811u, 900u, 1200u, 1300u, 1400u, 1500u, 1600u, 1700u, 1800u, 1900u, 2000u, 2100u})
	{
		Row row = general;
		row.mode = mode;
		rows.push_back(row);
	}
	ASSERT_EQ(rows.size(), 26u);
	for (const Row &row : rows)
	{
		// Adds the mode number to each failure, since the same checks run for every row.
		SCOPED_TRACE(row.mode);
		const Blocks blocks = DefaultsOf(row.mode);
		EXPECT_EQ(blocks.params.OrientsMinModule, row.orientsMinModule);
		EXPECT_EQ(blocks.params.BadAreaMinCoherence, row.badAreaMinCoherence);
		EXPECT_EQ(blocks.params.BinarizationThreshold1, row.threshold1);
		EXPECT_EQ(blocks.params.BinarizationThreshold2, row.threshold2);
		EXPECT_EQ(blocks.params.UareU4KTweaks, row.tweaks);
		EXPECT_EQ(blocks.params.OrientsWindow, 12);
		EXPECT_EQ(blocks.light.OrientsMinModule, row.lightOrientsMinModule);
		EXPECT_EQ(blocks.light.BadAreaMinCoherence, row.lightBadAreaMinCoherence);
		EXPECT_EQ(blocks.light.UareU4KTweaks, row.lightTweaks);
		EXPECT_EQ(blocks.light.OrientsWindow, row.lightOrientsWindow);
		EXPECT_EQ(blocks.light.OrientFilteringWindow, row.lightFilteringWindow);
		EXPECT_EQ(blocks.cropMaxVariance, 50);
		EXPECT_EQ(blocks.light.Unused1, 0);
		EXPECT_EQ(blocks.light.Unused2, 0);
	}
	// Modes without overrides give the general defaults byte for byte.
	const Blocks zero = DefaultsOf(0), plain = DefaultsOf(401);
	// This works because both blocks began with the same marker bytes, so a difference can come
	// from the default setters alone.
	EXPECT_EQ(memcmp(&zero.params, &plain.params, sizeof zero.params), 0);
	EXPECT_EQ(memcmp(&zero.light, &plain.light, sizeof zero.light), 0);
}

TEST(FingerModeDefaults, GeneralDefaultsOfEveryMember)
{
	// Spot checks across the blocks, the packed bytes among them.
	const Blocks blocks = DefaultsOf(0);
	const Params &p = blocks.params;
	const LightParams &l = blocks.light;
	// Several names occur in both blocks with separate defaults, such as a NormalizationWindow of
	// 128 here and 64 in the light block, so each has to be checked in its own block.
	EXPECT_EQ(p.UareU4KEdgesMinWhite, 230);
	EXPECT_EQ(p.NormalizationWindow, 128);
	EXPECT_EQ(l.NormalizationWindow, 64);
	EXPECT_EQ(p.FilteringMaxCoherence, 255);
	EXPECT_EQ(p.FilteringMinCoherence, 245);
	EXPECT_EQ(p.FilteringAdditionalIterations, 4);
	EXPECT_EQ(p.EyesEliminationDir1, 117);
	EXPECT_EQ(p.EyesEliminationDir5, 32);
	EXPECT_EQ(l.EyesEliminationLength2, 8);
	EXPECT_EQ(p.BadMinutiaeDirDiff, 21);
	EXPECT_EQ(l.BadMinutiaeTwoDistance, 3);
	EXPECT_EQ(l.BadMinutiaeEdgeDistance, 5);
	EXPECT_EQ(p.RidgeCountsEdge, 10);
	EXPECT_EQ(p.UseBranchHeuristics, 1);
	EXPECT_EQ(l.RidgeCountsPWA, 1);
	EXPECT_EQ(p.UseOldOrients, 0);
	EXPECT_EQ(l.DoNotInvertInvertedMinutiaTypes, 0);
}

TEST(FingerModeDefaults, ModeChangesDiscardGroupValuesButNotCreationValues)
{
	Blocks blocks = DefaultsOf(0);
	// These are values a caller might have set. The first two and cropMaxVariance belong to the
	// mode's group and must be lost, while UseOldOrients is set at creation and must survive.
	blocks.params.BinarizationThreshold1 = 100;
	blocks.params.BadAreaWindow = 20;
	blocks.params.UseOldOrients = 1;
	blocks.light.UseOldOrients = 1;
	blocks.cropMaxVariance = 9;
	// Mode 300 brings its own threshold, 102. Going back to mode 0 must give 130, neither the 102
	// of the mode just left nor the 100 set by hand.
	SetParamsDefaults(300, blocks.params, blocks.cropMaxVariance);
	SetLightParamsDefaults(300, blocks.light);
	EXPECT_EQ(blocks.params.BinarizationThreshold1, 102);
	SetParamsDefaults(0, blocks.params, blocks.cropMaxVariance);
	SetLightParamsDefaults(0, blocks.light);
	EXPECT_EQ(blocks.params.BinarizationThreshold1, 130);
	EXPECT_EQ(blocks.params.BinarizationThreshold2, 115);
	// No override of mode 300 is involved in the check for 16: the 20 set by hand is gone because
	// the setter writes the whole group, not just what differs between modes.
	EXPECT_EQ(blocks.params.BadAreaWindow, 16);
	EXPECT_EQ(blocks.cropMaxVariance, 50);
	EXPECT_EQ(blocks.params.UseOldOrients, 1);
	EXPECT_EQ(blocks.light.UseOldOrients, 1);
	// Mode 100 changes the light OrientsWindow only.
	const Blocks scanner = DefaultsOf(100);
	EXPECT_EQ(scanner.light.OrientsWindow, 8);
	EXPECT_EQ(scanner.params.OrientsWindow, 12);
}

} // namespace FingerModeDefaultsCases
