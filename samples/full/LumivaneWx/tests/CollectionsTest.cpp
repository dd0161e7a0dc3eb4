/*
 * Runs the collection wrappers against a fake native list, so that their own logic is tested
 * without a real native collection. The free functions serve as the native function pointers: they
 * work on nativeList, and RemoveAt and Clear also write to calls. The fixture lists five shape
 * handles before a test, which then calls a collection and compares its results, its exceptions or
 * the log. Both globals outlive a test, so SetUp has to reset them.
 */
#include "WxTestSupport.h"
#include <KitOwned.h>
#include <LVShape.h>
#include <wxNCollections.h>
#include <wxNObject.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace CollectionsCases
{

using namespace Tessivar;

namespace
{

// A native list of handles behind the function pointers, and the calls
// they received.
std::vector<HNObject> nativeList;
std::vector<std::string> calls;

NResult GetCount(HNObject, NInt *pCount)
{
	*pCount = static_cast<NInt>(nativeList.size());
	return N_OK;
}
NResult RemoveAt(HNObject, NInt index)
{
	calls.push_back("RemoveAt " + std::to_string(index));
	// The index goes to erase unchecked, so it must lie inside the list; the range checks of the
	// collection have to come first.
	nativeList.erase(nativeList.begin() + index);
	return N_OK;
}
NResult Clear(HNObject)
{
	calls.push_back("Clear");
	nativeList.clear();
	return N_OK;
}
NResult GetItem(HNObject, NInt index, HNObject *phItem)
{
	*phItem = nativeList[static_cast<size_t>(index)];
	return N_OK;
}
NResult StaticGetCount(NInt *pCount)
{
	// A static collection has no owner handle to pass; GetCount ignores that argument, so null
	// will do.
	return GetCount(nullptr, pCount);
}
NResult StaticGetItem(NInt index, HNObject *phItem)
{
	return GetItem(nullptr, index, phItem);
}
// The value is the index itself, so Get(3) has to give 3 whatever the list holds.
NResult GetInt(HNObject, NInt index, NInt *pValue)
{
	*pValue = static_cast<NInt>(index);
	return N_OK;
}
NResult GetAllInts(HNObject, NInt *, NInt)
{
	return static_cast<NInt>(nativeList.size());
}
NResult SetInt(HNObject, NInt, const NInt *)
{
	return N_OK;
}
NResult AddInt(HNObject, const NInt *)
{
	// The value is dropped and a null handle appended: the tests only need the count to grow.
	nativeList.push_back(nullptr);
	return N_OK;
}
NResult InsertInt(HNObject, NInt, const NInt *)
{
	return N_OK;
}

class Item : public wxNObject
{
public:
	explicit Item(HNObject handle) : wxNObject(handle, NObjectTypeOf(), false) {}
	// Makes a new wrapper for each non-null handle, so an unchanged pointer after Refresh tells
	// that the old wrapper was kept.
	static Item *FromHandle(HNObject handle) { return handle ? new Item(handle) : nullptr; }
};

using IntCollection = wxNStructCollection<NInt>;

class CollectionsTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		nativeList.clear();
		calls.clear();
		for (auto &handle : handles_)
		{
			ASSERT_EQ(LVShapeCreate(handle.out()), N_OK);
			nativeList.push_back(handle);
		}
		owner_ = std::make_unique<Item>(handles_[0]);
	}
	std::unique_ptr<IntCollection> NewInts(IntCollection::ClearProc pClear = Clear)
	{
		return std::make_unique<IntCollection>(owner_.get(), GetCount, GetInt, GetAllInts, SetInt, AddInt, nullptr,
			InsertInt, RemoveAt, nullptr, pClear);
	}

	// Declared before owner_, so the handles are destroyed after the wrapper that refers to the
	// first of them.
	KitTest::OwnedHandle handles_[5];
	std::unique_ptr<Item> owner_;
};

TEST_F(CollectionsTest, RemoveRangeWithoutItsPointerFallsBackInOrder)
{
	struct Case
	{
		NInt index, count;
		std::vector<std::string> expected;
	};
	// Removing all five items becomes one Clear. A part is removed from its last index down, 2 + 3
	// - 1 = 4 first, so that the indexes still to come do not shift.
	const Case cases[] = {
		{0, 5, {"Clear"}},
		{2, 3, {"RemoveAt 4", "RemoveAt 3", "RemoveAt 2"}},
		{1, 1, {"RemoveAt 1"}},
	};
	for (const Case &c : cases)
	{
		// The case before has shortened the list and filled the log, so each case starts again
		// from five handles and no calls.
		SetUp();
		NewInts()->RemoveRange(c.index, c.count);
		EXPECT_EQ(calls, c.expected) << c.index << "," << c.count;
	}
}

TEST_F(CollectionsTest, RemoveRangeRefusesRangesOutsideTheList)
{
	auto ints = NewInts();
	EXPECT_THROW_WX(ints->RemoveRange(-1, 2), wxNArgumentOutOfRangeException, "index is less than zero");
	EXPECT_THROW_WX(ints->RemoveRange(1, -2), wxNArgumentOutOfRangeException, "count is less than zero");
	// 4 + 2 = 6 is more than the five items, though each number alone is in range.
	EXPECT_THROW_WX(ints->RemoveRange(4, 2), wxNArgumentException, "index plus count is greater than GetCount()");
	EXPECT_TRUE(calls.empty());
}

TEST_F(CollectionsTest, StructCollectionChecksItsPointersAndAddsAtTheEnd)
{
	EXPECT_THROW_WX(IntCollection(owner_.get(), GetCount, GetInt, GetAllInts, nullptr, AddInt, nullptr, InsertInt,
						RemoveAt, nullptr, Clear),
		wxNArgumentNullException, "pSet is NULL");
	EXPECT_THROW_WX(IntCollection(nullptr, GetCount, GetInt, GetAllInts, SetInt, AddInt, nullptr, InsertInt,
						RemoveAt, nullptr, Clear),
		wxNArgumentNullException, "pOwner is NULL");
	// Without pClear the collection can still be built; the exception comes only when Clear is
	// called. Add returns 5, the index of the new item behind the five old ones.
	auto ints = NewInts(nullptr);
	EXPECT_EQ(ints->Add(7), 5);
	EXPECT_EQ(ints->Get(3), 3);
	EXPECT_THROW_WX(ints->Clear(), wxNNotSupportedException, WxTest::DefaultText(N_E_NOT_SUPPORTED));
	EXPECT_THROW_WX(ints->IndexOf(1), wxNNotSupportedException, WxTest::DefaultText(N_E_NOT_SUPPORTED));
}

TEST_F(CollectionsTest, RefreshKeepsTheWrappersOfItemsStillListed)
{
	wxNObjectStaticReadOnlyCollection<Item> items(StaticGetCount, StaticGetItem, Item::FromHandle, true);
	ASSERT_EQ(items.GetCount(), 5);
	std::vector<Item *> before(5);
	items.GetAll(before.data(), 5);
	const NInt changes = items.GetChangeCount();

	// Takes out the third handle behind the collection's back; until Refresh the wrappers are
	// those of the old list.
	nativeList.erase(nativeList.begin() + 2);
	items.Refresh();

	std::vector<Item *> after(4);
	// A null buffer of length 0 asks for the count alone, while a real buffer that is too short, 3
	// for 4 items, is refused.
	EXPECT_EQ(items.GetAll(nullptr, 0), 4);
	EXPECT_THROW_WX(items.GetAll(after.data(), 3), wxNArgumentException, "valueLength is insufficient");
	items.GetAll(after.data(), 4);
	EXPECT_EQ(after, (std::vector<Item *>{before[0], before[1], before[3], before[4]}));
	EXPECT_EQ(items.IndexOf(before[4]), 3);
	EXPECT_EQ(items.IndexOf(nullptr), -1);
	EXPECT_EQ(items.GetChangeCount(), changes + 1);
}

TEST_F(CollectionsTest, GetOutsideTheCacheGivesTwoMessages)
{
	wxNObjectStaticReadOnlyCollection<Item> items(StaticGetCount, StaticGetItem, Item::FromHandle, true);
	EXPECT_THROW_WX(items.Get(-1), wxNArgumentOutOfRangeException, "index is less than zero");
	// Five items have the indexes 0 to 4, so 5 is the first one past the end.
	EXPECT_THROW_WX(items.Get(5), wxNArgumentOutOfRangeException, "is greater than or equal to GetCount()");
	EXPECT_THROW_WX(wxNObjectStaticReadOnlyCollection<Item>(StaticGetCount, StaticGetItem, nullptr, true),
		wxNArgumentNullException, "pFromHandle is NULL");
}

}

} // namespace CollectionsCases
