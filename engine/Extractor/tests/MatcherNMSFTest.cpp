/*
 * Drives the matcher with synthetic templates whose matches are known in advance, and checks its
 * distance routines, scores, argument handling and copied details. MakeModel builds keypoints with
 * low descriptor values, and MakeTest copies them and spoils the descriptors after a chosen
 * number, so that number fixes how many pairs can form. Since positions are copied unchanged, a
 * correct match is the identity transform. MatchOnce sets the test template and then matches the
 * model, an order the matcher needs.
 */
#include "NibbleDistance.h"
#include <FtrMatcherNMSF.hpp>
#include <KitClassTest.h>
#include <LVMemory.hpp>
#include <SimdLevel.hpp>
#include <random>
#include <vector>

namespace MatcherNMSFCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;

namespace
{

using Instance = MatchingDetailsNMSF::MatchedInstance;

// count keypoints at integer positions; keypoint k has a descriptor of
// small nibbles of its own pattern.
void MakeModel(FtrTemplateNMSF &keypoints, NInt32 count)
{
	// A descriptor takes 64 bytes and each byte holds two components of four bits, so there are
	// 128 components.
	keypoints.Allocate(count, 64);
	for (NInt32 k = 0; k < count; k++)
	{
		// The product is reduced before the offset is added: for k = 6, 222 % 200 = 22 gives x =
		// 42. The keypoints are thus scattered instead of lying on one line.
		keypoints.x[k] = static_cast<float>(20 + 37 * k % 200);
		keypoints.y[k] = static_cast<float>(15 + 53 * k % 150);
		keypoints.direction[k] = 0.3f * static_cast<float>(k % 7);
		keypoints.scale[k] = 2.0f + static_cast<float>(k % 5);
		// Both halves of each byte stay in 0 to 3. Against the 15s that MakeTest writes, each
		// component differs by at least 12, which keeps spoiled keypoints far from all of the
		// model's.
		for (NInt32 j = 0; j < 64; j++)
			keypoints.descriptors[k * 64 + j] = static_cast<NByte>(((k * 7 + j) % 4) | (((k + j * 3) % 4) << 4));
	}
}

// The same keypoints, of which only the first matching ones keep their
// descriptors; the others are far from every model descriptor.
void MakeTest(FtrTemplateNMSF &keypoints, const FtrTemplateNMSF &model, NInt32 matching)
{
	keypoints.CopyFrom(model);
	// With matching equal to the keypoint count the loop does nothing, and the test template stays
	// a full copy.
	for (NInt32 k = matching; k < keypoints.GetKeypointCount(); k++)
		for (NInt32 j = 0; j < 64; j++) keypoints.descriptors[k * 64 + j] = 0xFF;
}

const IMatchingDetails *MatchOnce(FtrMatcherNMSF &matcher, FtrTemplateNMSF &test, FtrTemplateNMSF &model)
{
	matcher.SetTestTemplate(&test);
	IMatchingDetails *pDetails = nullptr;
	matcher.Match(&model, &pDetails);
	return pDetails;
}

TEST(MatcherNMSFTest, DistanceRoutinesAgree)
{
	// A fixed seed makes every run use the same 200 descriptor pairs, so a failure can be
	// repeated.
	std::mt19937 random(5);
	std::vector<NByte> a(64), b(64);
	for (int round = 0; round < 200; round++)
	{
		for (auto &v : a) v = static_cast<NByte>(random());
		for (auto &v : b) v = static_cast<NByte>(random());
		FtrTemplateNMSF packed, expanded;
		packed.Allocate(1, 64);
		std::copy(a.begin(), a.end(), packed.descriptors);
		// Only the first operand is expanded; the second stays packed in all the routines.
		expanded.CopyExpanded(packed);
		// The plain routine is the reference for the others. They must agree exactly, or the match
		// result would depend on the processor.
		const NInt32 plain = PackedDistancePlain(a.data(), b.data(), 64);
		EXPECT_EQ(PackedDistanceSse2(a.data(), b.data(), 64), plain);
		EXPECT_EQ(ExpandedDistancePlain(expanded.descriptors, b.data(), 64), plain);
		// Running the SSSE3 routine on a processor without those instructions would crash the
		// test.
		if (ProcessorSimdLevel() >= SimdLevelSsse3)
		{
			EXPECT_EQ(ExpandedDistanceSsse3(expanded.descriptors, b.data(), 64), plain);
		}
	}
	// Squared component differences of 253 (15² · 1 + 14² · 1 + 6² + 3² + ...):
	// 225 + 16 + 9 + 1 + 1 + 1 = 253.
	std::vector<NByte> zero(64, 0), near(64, 0);
	near[0] = 0x0F;
	near[1] = 0x34;
	near[2] = 0x11;
	near[3] = 0x01;
	// The result carries a factor of 256 over the sum of squared component differences. Byte 0x34,
	// for instance, adds 3² + 4² = 25 to that sum.
	EXPECT_EQ(PackedDistancePlain(zero.data(), near.data(), 64), 253 * 256);
}

TEST(MatcherNMSFTest, InlierCountsFeatureCountsAndTheScore)
{
	FtrTemplateNMSF model, test;
	MakeModel(model, 10);
	FtrMatcherNMSF matcher;
	for (const NInt32 level : {SimdLevelPlain, SimdLevelSse2, SimdLevelSsse3})
	{
		if (level > ProcessorSimdLevel()) continue;
		SCOPED_TRACE(level);
		// Set before MatchOnce, because setting the test template already depends on the level.
		matcher.simdLevel = level;
		// Four perfect pairs with a model of ten keypoints: 4 · 1 · 20 / 10 · 1000.
		MakeTest(test, model, 4);
		const IMatchingDetails *pDetails = MatchOnce(matcher, test, model);
		ASSERT_EQ(pDetails->GetCount(), 1);
		const auto *pInstance = static_cast<const Instance *>(pDetails->GetInstance(0));
		ASSERT_TRUE(pInstance->IsValid());
		EXPECT_EQ(pInstance->pairs.count, 4);
		EXPECT_EQ(pInstance->score, 8000.0);
		// Exact comparisons are possible because both templates have identical positions,
		// directions and scales.
		EXPECT_EQ(pInstance->angle, 0.0);
		EXPECT_EQ(pInstance->scale, 1.0);
		EXPECT_EQ(pInstance->shiftX, 0.0);
		EXPECT_EQ(pInstance->shiftY, 0.0);
		for (NInt32 p = 0; p < 4; p++)
		{
			EXPECT_EQ(pInstance->pairs[p].testIndex, p);
			EXPECT_EQ(pInstance->pairs[p].modelIndex, p);
		}

		// Three pairs are too few.
		MakeTest(test, model, 3);
		pDetails = MatchOnce(matcher, test, model);
		// A failed match still returns one instance, so callers must ask IsValid and not rely on
		// the count.
		ASSERT_EQ(pDetails->GetCount(), 1);
		EXPECT_FALSE(pDetails->GetInstance(0)->IsValid());
	}

	// Too few keypoints on either side give the empty instance only.
	FtrTemplateNMSF small;
	// Nine keypoints are one below what the model above had when it matched. The test template
	// keeps all ten descriptors, so only the count can be the reason for failure.
	MakeModel(small, 9);
	MakeTest(test, model, 10);
	// The small template takes the model's role first and the test's role second, since each side
	// has to be checked by itself.
	for (const auto &[pTest, pModel] : {std::pair{&test, &small}, std::pair{&small, &model}})
	{
		const IMatchingDetails *pDetails = MatchOnce(matcher, *pTest, *pModel);
		ASSERT_EQ(pDetails->GetCount(), 1);
		const auto *pInstance = static_cast<const Instance *>(pDetails->GetInstance(0));
		EXPECT_FALSE(pInstance->IsValid());
		EXPECT_EQ(pInstance->score, 0.0);
	}
}

TEST(MatcherNMSFTest, WeightedScoreNeverDividesByZero)
{
	FtrTemplateNMSF model, test;
	MakeModel(model, 10);
	// Three codewords are dealt out in turn, so keypoints 0, 3, 6 and 9 share code 0. The codes
	// are in place before MakeTest copies the model, because sameCodewordOnly needs them on both
	// sides.
	model.codebookSize = 3;
	model.codes = LVAllocateArray<NInt32>(10);
	model.weights = LVAllocateArray<NInt32>(10);
	model.histogram = LVAllocateArray<double>(3);
	for (NInt32 k = 0; k < 10; k++)
	{
		model.codes[k] = k % 3;
		model.weights[k] = 0; // never set by the codebook: counts as 1
	}
	model.histogram[0] = model.histogram[1] = model.histogram[2] = 1.0 / 3;
	MakeTest(test, model, 4);
	FtrMatcherNMSF matcher;
	matcher.weightedScore = 1;
	matcher.sameCodewordOnly = 1;
	const IMatchingDetails *pDetails = MatchOnce(matcher, test, model);
	const auto *pInstance = static_cast<const Instance *>(pDetails->GetInstance(0));
	ASSERT_TRUE(pInstance->IsValid());
	// The same score as four perfect pairs give without weighting, as all the zero weights count
	// as 1.
	EXPECT_EQ(pInstance->score, 8000.0);
}

TEST(MatcherNMSFTest, ArgumentsAndSimdLevels)
{
	FtrTemplateNMSF model, test;
	MakeModel(model, 10);
	MakeTest(test, model, 10);
	FtrMatcherNMSF matcher;
	matcher.SetTestTemplate(&test);
	EXPECT_THROW_N(matcher.Match(&model, nullptr), NArgumentNullException, N_E_ARGUMENT_NULL);
	// An unsupported level is refused by SetTestTemplate already. The level goes back to 0 and the
	// template is set again before -1 is tried, so that the next exception comes from Match
	// itself.
	matcher.simdLevel = 3;
	EXPECT_THROW_N(matcher.SetTestTemplate(&test), NNotSupportedException, N_E_NOT_SUPPORTED);
	matcher.simdLevel = 0;
	matcher.SetTestTemplate(&test);
	matcher.simdLevel = -1;
	IMatchingDetails *pDetails = nullptr;
	EXPECT_THROW_N(matcher.Match(&model, &pDetails), NNotSupportedException, N_E_NOT_SUPPORTED);
	// The output pointer is filled even though Match threw, so it can be read after the exception.
	EXPECT_EQ(pDetails->GetCount(), 1); // the empty instance
	EXPECT_THROW_N(matcher.MatchExtended(), NNotImplementedException, N_E_NOT_IMPLEMENTED);
	// Without a supported level the calls below would throw too.
	matcher.simdLevel = 0;

	// Without a test template or a model: the empty instance.
	matcher.SetTestTemplate(nullptr);
	matcher.Match(&model, &pDetails);
	ASSERT_EQ(pDetails->GetCount(), 1);
	EXPECT_FALSE(pDetails->GetInstance(0)->IsValid());
	FtrTemplateNMSF *pOwn = nullptr;
	matcher.GetTestTemplate(&pOwn);
	// Clearing the test template leaves an empty one in its place: the pointer returned can be
	// used and has no keypoints.
	EXPECT_EQ(pOwn->GetKeypointCount(), 0);
	// Puts a usable test template back, so that the null model alone accounts for the invalid
	// instance.
	matcher.SetTestTemplate(&test);
	matcher.Match(nullptr, &pDetails);
	EXPECT_FALSE(pDetails->GetInstance(0)->IsValid());

	// Details copy into another details object of their kind.
	matcher.Match(&model, &pDetails);
	MatchingDetailsNMSF copy;
	copy.CopyFrom(pDetails);
	ASSERT_EQ(copy.GetCount(), pDetails->GetCount());
	EXPECT_EQ(copy.GetInstance(0)->pairs.count, static_cast<const Instance *>(pDetails->GetInstance(0))->pairs.count);
}

}

} // namespace MatcherNMSFCases
