/*
 * Checks the matcher for a single pair of shape templates, from the least number of matching
 * features to its handling of arguments and SIMD levels. A model is made first, and the test
 * template is copied from it with some descriptors spoiled. Positions stay the same, so a good
 * match has angle 0 and scale 1. Match reports one instance even when nothing fits, and an invalid
 * one then stands for no match.
 */
#include "ShapeTestSupport.h"
#include <KitClassTest.h>
#include <ShapeMatcher.hpp>
#include <SimdLevel.hpp>
#include <cstring>

namespace ShapeMatcherCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;
using ShapeTest::MakeShapes;

namespace
{

using Instance = MatchingDetailsNEF::MatchedInstance;

// A test template of the model's features of which only the first
// matching keep their descriptors (in their group); the others are far
// from every model descriptor.
void MakeTest(ShapeFeatureTemplate &test, const ShapeFeatureTemplate &model, NInt32 matching)
{
	const NInt32 count = model.Count();
	test.Reserve(count, 32);
	for (NInt32 i = 0; i < count; i++)
	{
		EdgePairFeature feature{model.x[i], model.y[i], model.direction[i], model.direction2[i], model.direction3[i],
			model.scale[i], {}};
		std::memcpy(feature.descriptor, model.descriptors + static_cast<size_t>(i) * 32, 32);
		// Inverting turns 0 into 255 and 200 into 55. Against the twelve descriptors of MakeModel
		// the nearest then still differs by 55 in each byte, 32 * 55 = 1760 in all.
		if (i >= matching)
			for (auto &b : feature.descriptor) b = static_cast<NByte>(b ^ 0xFF);
		test.SetFeature(feature, i, model.group[i]);
	}
	// Comes after the last SetFeature, when the groups are complete.
	test.BuildGroupMatrices();
}

// count features of one group whose descriptors are 0 or 255 in blocks,
// far apart from each other.
void MakeModel(ShapeFeatureTemplate &model, NInt32 count)
{
	MakeShapes(model, std::vector<NInt32>(static_cast<size_t>(count), 0), 11);
	// Replaces the random descriptors by a pattern of 0 and 200 that shifts by one byte per
	// feature. With 12 features, neighbours differ in 5 or 6 of the 32 bytes, by 200 each, so no
	// two are closer than 1000.
	for (NInt32 i = 0; i < count; i++)
		for (NInt32 j = 0; j < 32; j++) model.descriptors[i * 32 + j] = ((j + i) % count) < count / 2 ? 0 : 200;
}

const Instance *MatchOnce(ShapeMatcher &matcher, const ShapeFeatureTemplate &test, const ShapeFeatureTemplate &model,
	NInt32 *pCount)
{
	matcher.SetTestTemplate(&test);
	MatchingDetailsNEF *pDetails = nullptr;
	matcher.Match(&model, &pDetails);
	*pCount = pDetails->GetCount();
	// Reads instance 0 without looking at the count, which relies on Match giving an instance even
	// for no match.
	return pDetails->GetInstance(0);
}

TEST(ShapeMatcherTest, EightPerfectInliersScoreEightHundred)
{
	ShapeFeatureTemplate model, test;
	MakeModel(model, 12);
	ShapeMatcher matcher;
	for (const NInt32 level : {SimdLevelPlain, SimdLevelSse2})
	{
		matcher.simdLevel = level;
		// Eight matching features are just enough, and each perfect one adds 100 to the score. The
		// run with seven below reuses the matcher, so nothing of the valid result may remain.
		MakeTest(test, model, 8);
		NInt32 count = 0;
		const Instance *pInstance = MatchOnce(matcher, test, model, &count);
		ASSERT_EQ(count, 1);
		ASSERT_TRUE(pInstance->IsValid());
		EXPECT_EQ(pInstance->pairs.count, 8);
		EXPECT_DOUBLE_EQ(pInstance->score, 800.0);
		EXPECT_EQ(pInstance->angle, 0.0);
		EXPECT_EQ(pInstance->scale, 1.0);

		MakeTest(test, model, 7);
		pInstance = MatchOnce(matcher, test, model, &count);
		ASSERT_EQ(count, 1);
		EXPECT_FALSE(pInstance->IsValid());
		EXPECT_EQ(pInstance->testTemplateIndex, -1);
		EXPECT_EQ(pInstance->modelTemplateIndex, -1);
	}
}

TEST(ShapeMatcherTest, TooFewFeaturesOrNoCloseDescriptorGiveTheEmptyInstance)
{
	ShapeFeatureTemplate model, test, small;
	MakeModel(model, 12);
	MakeShapes(small, std::vector<NInt32>(9, 0), 3);
	MakeTest(test, model, 0);
	ShapeMatcher matcher;
	// In turn: twelve features with no close descriptor, a test template of nine features, and a
	// model of nine.
	for (const auto &[pTest, pModel] : {std::pair{&test, &model}, std::pair{&small, &model}, std::pair{&model, &small}})
	{
		NInt32 count = 0;
		const Instance *pInstance = MatchOnce(matcher, *pTest, *pModel, &count);
		EXPECT_EQ(count, 1);
		EXPECT_FALSE(pInstance->IsValid());
		EXPECT_EQ(pInstance->score, 0.0);
	}
}

TEST(ShapeMatcherTest, IndexAndExhaustiveSearchFindTheSameCopy)
{
	ShapeFeatureTemplate model;
	MakeShapes(model, ShapeTest::Groups(300, 4), 21);
	ShapeFeatureTemplate test;
	MakeTest(test, model, 300);
	ShapeMatcher matcher;
	matcher.exploreAllPeaks = 1;
	NInt32 count = 0;
	// This match must come before BuildIndex, as the index changes how the model is searched.
	const Instance *pExhaustive = MatchOnce(matcher, test, model, &count);
	ASSERT_TRUE(pExhaustive->IsValid());
	// Copied now, so that the comparison does not depend on the first result outliving the second
	// match.
	const NInt32 exhaustivePairs = pExhaustive->pairs.count;
	EXPECT_EQ(exhaustivePairs, 300);
	model.BuildIndex();
	const Instance *pIndexed = MatchOnce(matcher, test, model, &count);
	ASSERT_TRUE(pIndexed->IsValid());
	// The indexed search is approximate: 285 of the 300 pairs are enough.
	EXPECT_GE(pIndexed->pairs.count, exhaustivePairs * 95 / 100);
	EXPECT_EQ(pIndexed->angle, 0.0);
	EXPECT_EQ(pIndexed->scale, 1.0);
}

TEST(ShapeMatcherTest, ArgumentsAndLevels)
{
	ShapeFeatureTemplate model, test;
	MakeModel(model, 12);
	MakeTest(test, model, 12);
	ShapeMatcher matcher;
	// Starts as a real address to show that GetTestTemplate writes null when no template is set.
	const ShapeFeatureTemplate *pCurrent = &model;
	matcher.GetTestTemplate(&pCurrent);
	EXPECT_EQ(pCurrent, nullptr);
	matcher.SetTestTemplate(&test);
	matcher.SetTestTemplate(nullptr); // kept
	matcher.GetTestTemplate(&pCurrent);
	EXPECT_EQ(pCurrent, &test);
	EXPECT_THROW_N(matcher.Match(&model, nullptr), NArgumentNullException, N_E_ARGUMENT_NULL);
	EXPECT_THROW_N(matcher.MatchExtended(), NNotImplementedException, N_E_NOT_IMPLEMENTED);
	matcher.simdLevel = 3;
	MatchingDetailsNEF *pDetails = nullptr;
	EXPECT_THROW_N(matcher.Match(&model, &pDetails), NNotSupportedException, N_E_NOT_SUPPORTED);
	// The details are handed out before the level is refused, so the pointer can be used after the
	// exception.
	EXPECT_EQ(pDetails->GetCount(), 1);
	// A supported level must be restored first, or the next call would throw for the level. A null
	// model gives the invalid instance, not an exception.
	matcher.simdLevel = 0;
	matcher.Match(nullptr, &pDetails);
	EXPECT_FALSE(pDetails->GetInstance(0)->IsValid());

	// The distance is the sum of absolute byte differences: 255 + 255 + 2 = 512. Both versions
	// must treat bytes as unsigned and not saturate.
	const NByte a[32] = {0, 255, 7}, b[32] = {255, 0, 9};
	EXPECT_EQ(ShapeDistancePlain(a, b), 512);
	EXPECT_EQ(ShapeDistanceSse2(a, b), 512);
}

}

} // namespace ShapeMatcherCases
