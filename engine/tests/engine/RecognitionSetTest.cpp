/*
 * Checks the engine's set of models through AddModel, RemoveModel, ClearModels and GetModelIds,
 * and through the engine's own lists. The fixture holds one engine and three generalised models,
 * and the tests add, remove or clear them and then compare the ids, the locks and the internal
 * lists. ExpectConsistent ties these together: it is run after a change and also after a refusal,
 * so a failed call that left one list longer than the others would show. The models must outlive
 * the engine, which unlocks them when it is freed.
 */
#include <KitClassTest.h>
#include <KitTest.h>
#include <string>

#include "EngineTestEngine.h"

namespace RecognitionSetCases
{

using namespace EngineTest;
using Tessivar::NArgumentException;
using Tessivar::NExceptionPtr;
using Tessivar::NInvalidOperationException;

namespace
{

std::u16string MessageOf(const NExceptionPtr &exception)
{
	return exception ? KitClassTest::Text(exception->GetMessage()) : u"(nothing thrown)";
}

class RecognitionSetTest : public ::testing::Test
{
protected:
	NInt32 Add(LVModel &model, NUInt32 id)
	{
		NInt32 status = 0;
		engine->AddModel(&model, id, &status);
		return status;
	}

	// Catches the exception instead of letting it end the test, so that its type and message can
	// be examined; an empty pointer means that nothing was thrown.
	NExceptionPtr AddFails(LVModel &model, NUInt32 id)
	{
		NInt32 status = 0;
		return KitClassTest::Catch([&] { engine->AddModel(&model, id, &status); });
	}

	// Reads the set in two calls: a null buffer asks for the count, then a buffer of that size is
	// filled. The second call must return the same count.
	std::vector<NUInt32> Ids()
	{
		std::vector<NUInt32> ids(static_cast<size_t>(engine->GetModelIds(nullptr)));
		EXPECT_EQ(engine->GetModelIds(ids.data()), static_cast<NInt32>(ids.size()));
		return ids;
	}

	// The six lists stay in step and the map names every position.
	void ExpectConsistent()
	{
		const size_t n = engine->models.size();
		EXPECT_EQ(engine->modelIds.size(), n);
		EXPECT_EQ(engine->nmsfModelDetails.size(), n);
		EXPECT_EQ(engine->nefModelDetails.size(), n);
		EXPECT_EQ(engine->aggregationSlots.size(), n);
		// With as many map entries as positions, and each position found below, no id of a removed
		// model can linger in the map.
		EXPECT_EQ(engine->modelIndexById.size(), n);
		for (size_t i = 0; i < n; i++)
		{
			// at() throws for an id that is missing, where operator[] would quietly insert it with
			// position 0.
			EXPECT_EQ(engine->modelIndexById.at(engine->modelIds[i]), static_cast<NInt32>(i));
			EXPECT_EQ(engine->nmsfModelDetails[i].Count(), engine->models[i]->nodes.count);
			EXPECT_EQ(engine->nefModelDetails[i].Count(), engine->models[i]->nodes.count);
			EXPECT_TRUE(engine->models[i]->IsLocked());
		}
	}

	// Declared first, freed last: the engine lets its models go first.
	ModelPtr first = NewModel(2, true);
	ModelPtr second = NewModel(1, true);
	ModelPtr third = NewModel(3, true);
	EnginePtr engine = NewEngine();
};

}

TEST_F(RecognitionSetTest, AddingLocksTheModelUnderItsId)
{
	// Cleared first, so that the 1 expected below can only come from AddModel.
	engine->trackerNeedsInit = 0;
	EXPECT_EQ(Add(*first, 7), LVEngine::ModelAdded);
	EXPECT_TRUE(first->IsLocked());
	EXPECT_EQ(engine->trackerNeedsInit, 1);
	EXPECT_EQ(Ids(), std::vector<NUInt32>{7});
	ExpectConsistent();

	// A model in the set can be neither changed nor freed by its caller.
	EXPECT_THROW_N(first->Clear(), NInvalidOperationException, N_E_INVALID_OPERATION);
	EXPECT_FALSE(NObjectFree(first->GetHandle()));
	EXPECT_EQ(first->nodes.count, 2);
}

TEST_F(RecognitionSetTest, ModelsWithoutNodesOrNotGeneralisedAreNotAdded)
{
	ModelPtr empty = NewModel(0, true);
	ModelPtr raw = NewModel(2, false);
	EXPECT_EQ(Add(*empty, 1), LVEngine::ModelHasNoNodes);
	EXPECT_EQ(Add(*raw, 2), LVEngine::ModelNotGeneralized);
	EXPECT_FALSE(empty->IsLocked());
	EXPECT_FALSE(raw->IsLocked());
	EXPECT_EQ(engine->GetModelIds(nullptr), 0);
	ExpectConsistent();
}

TEST_F(RecognitionSetTest, IdsAndModelsAreUsedOnce_TheIdIsTestedFirst)
{
	ASSERT_EQ(Add(*first, 1), LVEngine::ModelAdded);
	// The first two cases break one rule each. The last breaks both, and its message shows that
	// the id is tested before the model.
	struct
	{
		LVModel *pModel;
		NUInt32 id;
		const char16_t *message;
	} cases[] = {
		{second.get(), 1, u"Specified modelID is already used"},
		{first.get(), 2, u"The model is already added"},
		{first.get(), 1, u"Specified modelID is already used"},
	};
	for (const auto &c : cases)
	{
		const NExceptionPtr failure = AddFails(*c.pModel, c.id);
		EXPECT_TRUE(KitClassTest::IsException(failure.get(), NInvalidOperationException::ClassInfo,
			N_E_INVALID_OPERATION));
		EXPECT_EQ(MessageOf(failure), c.message);
	}
	EXPECT_FALSE(second->IsLocked());
	EXPECT_EQ(Ids(), std::vector<NUInt32>{1});
	ExpectConsistent();
}

TEST_F(RecognitionSetTest, RemovingCloseTheGapAndKeepsTheOrder)
{
	ASSERT_EQ(Add(*first, 30), LVEngine::ModelAdded);
	ASSERT_EQ(Add(*second, 10), LVEngine::ModelAdded);
	ASSERT_EQ(Add(*third, 20), LVEngine::ModelAdded);
	// Adding sets this flag too, so it is cleared to make the removal show.
	engine->trackerNeedsInit = 0;

	engine->RemoveModel(30);
	EXPECT_FALSE(first->IsLocked());
	EXPECT_EQ(engine->trackerNeedsInit, 1);
	EXPECT_EQ(Ids(), (std::vector<NUInt32>{10, 20}));
	// Positions were 0, 1, 2 for ids 30, 10, 20. With 30 gone, 10 moves from 1 to 0 and 20 from 2
	// to 1, and the map has to follow.
	EXPECT_EQ(engine->modelIndexById.at(10), 0);
	EXPECT_EQ(engine->modelIndexById.at(20), 1);
	EXPECT_EQ(engine->models[0], second.get());
	EXPECT_EQ(engine->models[1], third.get());
	ExpectConsistent();

	// The removed model is the caller's again and takes the id back.
	first->RemoveNode(first->nodes[0]->refId);
	// Set by hand, because AddModel turns down a model that is not marked generalised. One of the
	// two nodes is left, so the model is not refused as empty either.
	first->isGeneralized = 1;
	EXPECT_EQ(Add(*first, 30), LVEngine::ModelAdded);
	EXPECT_EQ(Ids(), (std::vector<NUInt32>{10, 20, 30}));
	ExpectConsistent();
}

TEST_F(RecognitionSetTest, RemovingAnUnknownIdFails)
{
	ASSERT_EQ(Add(*first, 1), LVEngine::ModelAdded);
	const NExceptionPtr failure = KitClassTest::Catch([&] { engine->RemoveModel(2); });
	EXPECT_TRUE(KitClassTest::IsException(failure.get(), NArgumentException::ClassInfo, N_E_ARGUMENT));
	EXPECT_EQ(MessageOf(failure), u"modelID");
	EXPECT_EQ(Ids(), std::vector<NUInt32>{1});
	ExpectConsistent();
}

TEST_F(RecognitionSetTest, ClearingUnlocksEveryModel)
{
	ASSERT_EQ(Add(*first, 1), LVEngine::ModelAdded);
	ASSERT_EQ(Add(*second, 2), LVEngine::ModelAdded);
	engine->trackerNeedsInit = 0;
	engine->ClearModels();
	EXPECT_EQ(engine->GetModelIds(nullptr), 0);
	EXPECT_EQ(engine->trackerNeedsInit, 1);
	ExpectConsistent();
	for (LVModel *pModel : {first.get(), second.get()})
	{
		EXPECT_FALSE(pModel->IsLocked());
		// Clear throws on a locked model, so getting through it proves the unlocking a second
		// time.
		pModel->Clear();
		EXPECT_EQ(pModel->nodes.count, 0);
	}
}

TEST_F(RecognitionSetTest, FreeingTheEngineHandsTheModelsBack)
{
	ASSERT_EQ(Add(*first, 1), LVEngine::ModelAdded);
	ASSERT_EQ(Add(*third, 2), LVEngine::ModelAdded);
	engine.reset();
	EXPECT_FALSE(first->IsLocked());
	EXPECT_FALSE(third->IsLocked());
}

} // namespace RecognitionSetCases
