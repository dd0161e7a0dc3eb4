/*
 * Tests the result object of a recognition pass: its defaults, getters, errors, ownership and type
 * registration. Results come from the result list of the fixture's engine, which ties them to that
 * engine and lets their objects be used again after Clear. The tests write the fields directly, in
 * place of a pass, and read them back through the getters. A getter that refuses throws, and
 * LVCatchAll turns the exception into the result code and last error that are checked.
 */
#include <KitClassTest.h>
#include <KitTest.h>
#include <Lumivane.h>
#include <NNativeObject.hpp>
#include <functional>

#include "EngineTestEngine.h"
#include "api/LVApiFrame.h"

namespace RecognitionDetailsCases
{

using namespace EngineTest;
using Tessivar::Lumivane::Internal::LVCatchAll;
using Tessivar::Lumivane::Internal::LVRecognitionDetails;

namespace
{

class RecognitionDetailsTest : public ::testing::Test
{
protected:
	// A result as a pass leaves it: made by the engine's result list.
	LVRecognitionDetails &NewResult()
	{
		LVRecognitionDetails *pDetails = nullptr;
		// The list keeps the object and only hands out its address, so callers must not free it.
		engine->results.Add(&pDetails);
		return *pDetails;
	}

	EnginePtr engine = NewEngine();
};

}

TEST_F(RecognitionDetailsTest, ANewResultIsEmptyAndPlacedBySimilarity)
{
	LVRecognitionDetails &details = NewResult();
	// Start values such as -1 and 99 differ from the expected defaults, so a getter that writes
	// nothing is caught.
	double score = -1;
	NBool tracked = NTrue;
	NUInt32 modelId = 99;
	NInt32 transformType = 0;
	details.GetScore(&score);
	details.IsTracked(&tracked);
	details.GetModelId(&modelId);
	details.GetTransformType(&transformType);
	EXPECT_EQ(score, 0.0);
	EXPECT_EQ(tracked, NFalse);
	EXPECT_EQ(modelId, 0u);
	EXPECT_EQ(transformType, LVRecognitionDetails::TransformSimilarity);
	NInt32 points = -1;
	details.outline.GetPointCount(&points);
	EXPECT_EQ(points, 0);
	EXPECT_EQ(details.modelIndex, 0);
	EXPECT_EQ(details.instanceIndex, 0);

	NBool isDetails = NFalse;
	ASSERT_EQ(NTypeIsInstance(LVRecognitionDetailsTypeOf(), details.GetHandle(), &isDetails), N_OK);
	EXPECT_TRUE(isDetails);
}

TEST_F(RecognitionDetailsTest, GettersGiveWhatThePassWrote)
{
	LVRecognitionDetails &details = NewResult();
	details.score = 123456.5;
	details.modelId = 42;
	details.transformType = LVRecognitionDetails::TransformPerspective;
	double score = 0;
	NUInt32 modelId = 0;
	NInt32 transformType = 0;
	details.GetScore(&score);
	details.GetModelId(&modelId);
	details.GetTransformType(&transformType);
	EXPECT_EQ(score, 123456.5);
	EXPECT_EQ(modelId, 42u);
	EXPECT_EQ(transformType, LVRecognitionDetails::TransformPerspective);
}

TEST_F(RecognitionDetailsTest, NullOutPointersAreNamed)
{
	const LVRecognitionDetails &details = NewResult();
	struct
	{
		const char *name;
		std::function<void()> call;
	} cases[] = {
		{"pScore", [&] { details.GetScore(nullptr); }},
		{"pValue", [&] { details.IsTracked(nullptr); }},
		{"pModelId", [&] { details.GetModelId(nullptr); }},
		{"pTransformType", [&] { details.GetTransformType(nullptr); }},
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(LVCatchAll(c.call), N_E_ARGUMENT_NULL);
		// The name is checked twice: inside the message, as in "pScore is NULL", and as the
		// separate parameter name of the error.
		EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, (std::string(c.name) + " is NULL").c_str(), c.name);
	}
}

TEST_F(RecognitionDetailsTest, ATrackedResultHasNoTransformType)
{
	LVRecognitionDetails &details = NewResult();
	details.tracked = 1;
	details.score = 7.0;
	// Still -1 after the refused call, which shows that the output is left untouched on failure.
	NInt32 transformType = -1;
	EXPECT_EQ(LVCatchAll([&] { details.GetTransformType(&transformType); }), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Operation can not be performed on the tracked object", nullptr);
	EXPECT_EQ(transformType, -1);
	// The pointer is tested before the tracked flag.
	EXPECT_EQ(LVCatchAll([&] { details.GetTransformType(nullptr); }), N_E_ARGUMENT_NULL);

	// Only the transform type is refused for a tracked result; the score and the flag itself stay
	// readable.
	double score = 0;
	NBool tracked = NFalse;
	details.GetScore(&score);
	details.IsTracked(&tracked);
	EXPECT_EQ(score, 7.0);
	EXPECT_EQ(tracked, NTrue);
}

TEST_F(RecognitionDetailsTest, ResultsAndTheirOutlinesBelongToTheEngine)
{
	LVRecognitionDetails &details = NewResult();
	HNObject hOwner = nullptr;
	// Ownership forms a chain: the engine owns the result, and the result owns its outline.
	ASSERT_EQ(NObjectGetOwner(details.GetHandle(), &hOwner), N_OK);
	EXPECT_EQ(hOwner, engine->GetHandle());
	ASSERT_EQ(NObjectGetOwner(details.outline.GetHandle(), &hOwner), N_OK);
	EXPECT_EQ(hOwner, details.GetHandle());
	EXPECT_TRUE(details.outline.IsLocked());

	// Freeing an owned object directly must be refused. Reading the score afterwards checks that
	// the result still works.
	EXPECT_FALSE(NObjectFree(details.GetHandle()));
	EXPECT_FALSE(NObjectFree(details.outline.GetHandle()));
	double score = -1;
	details.GetScore(&score);
	EXPECT_EQ(score, 0.0);
}

TEST_F(RecognitionDetailsTest, ResultObjectsAreKeptForTheNextPass)
{
	LVRecognitionDetails *pFirst = &NewResult();
	// With two results made before Clear, getting the first address back shows that reuse starts
	// again at the front of the list. The count is then 1, as it covers results in use and not the
	// objects kept.
	NewResult();
	engine->results.Clear();
	EXPECT_EQ(&NewResult(), pFirst);
	EXPECT_EQ(engine->results.count, 1);
}

TEST(RecognitionDetailsTypeTest, TheTypeIsRegisteredOnceUnderTheEngineModule)
{
	const HNType hType = LVRecognitionDetailsTypeOf();
	ASSERT_NE(hType, nullptr);
	// A second call must give the same handle, not register the type again.
	EXPECT_EQ(LVRecognitionDetailsTypeOf(), hType);
	NChar name[32] = {};
	// The returned length of 20 leaves out the terminator, which still fits in the 32 characters.
	EXPECT_EQ(NTypeGetNameW(hType, name, 32), 20);
	EXPECT_EQ(std::u16string(name), u"LVRecognitionDetails");
	HNType hBase = nullptr;
	ASSERT_EQ(NTypeGetBaseType(hType, &hBase), N_OK);
	EXPECT_EQ(hBase, NNativeObjectTypeOf());
	// Starts as true so that the expected false has to come from the call.
	NBool supports = NTrue;
	ASSERT_EQ(NTypeSupportsParameters(hType, &supports), N_OK);
	EXPECT_FALSE(supports);
	EXPECT_EQ(reinterpret_cast<const NType *>(hType)->pModuleOf, LumivaneModuleOf);
}

} // namespace RecognitionDetailsCases
