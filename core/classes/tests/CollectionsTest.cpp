/*
 * Checks the collection templates against lists that live in this test. Value collections get
 * plain functions over the global texts, and calls records which removals reach them. Object
 * collections get functions over the global handles, and liveItems shows how many Item wrappers
 * exist at a given moment. The fixtures refill these globals before each test, so no test depends
 * on what another one left behind.
 */
#include <KitClassTest.h>
#include <KitMessages.h>
#include <KitTest.h>
#include <NCollections.hpp>

#include <functional>
#include <string>
#include <vector>

namespace CollectionsCases
{

using namespace Tessivar;
using namespace Tessivar::Collections;
using KitClassTest::Catch;
using KitClassTest::Text;

namespace
{

// A list kept by the test in place of a core object's list.
std::vector<std::u16string> texts;
// Records removals and clears in order, so a test can tell one Clear from a series of RemoveAt
// calls.
std::vector<std::string> calls;

NResult CountTexts(HNObject, NInt *pCount)
{
	*pCount = static_cast<NInt>(texts.size());
	return 0;
}

// Works in two steps: a null buffer asks for the length, and a second call with a buffer fetches
// the characters. Both return the length without the terminator.
NResult GetText(HNObject, NInt index, NWChar *szValue, NInt valueSize)
{
	const std::u16string &text = texts.at(static_cast<size_t>(index));
	if (szValue)
	{
		// The buffer needs room for the terminator too: "dddd" is refused with a valueSize of 4
		// and fits with 5.
		if (valueSize <= static_cast<NInt>(text.size())) return N_E_ARGUMENT;
		std::copy(text.begin(), text.end(), szValue);
		szValue[text.size()] = 0;
	}
	return static_cast<NInt>(text.size());
}

// Reports the position of the new text, which is 5 when five texts were there before.
NResult AddText(HNObject, const NWChar *szValue, NInt *pIndex)
{
	texts.emplace_back(szValue);
	*pIndex = static_cast<NInt>(texts.size()) - 1;
	return 0;
}

NResult RemoveTextAt(HNObject, NInt index)
{
	calls.push_back("RemoveAt " + std::to_string(index));
	texts.erase(texts.begin() + index);
	return 0;
}

NResult ClearTexts(HNObject)
{
	calls.push_back("Clear");
	texts.clear();
	return 0;
}

// Stands in as a non-null function for the constructor checks and writes no capacity.
NResult GetCapacity(HNObject, NInt *)
{
	return 0;
}

NResult SetCapacity(HNObject, NInt)
{
	return 0;
}

class Texts : public NStringCollection<Tessivar::NObject>
{
public:
	// Leaves the capacity pair and the other optional functions null. Passing null for pClear as
	// well gives a collection that cannot clear its list.
	explicit Texts(Tessivar::NObject *pOwner, ClearProc pClear = ClearTexts)
		: NStringCollection(pOwner, CountTexts, nullptr, nullptr, GetText, AddText, nullptr, RemoveTextAt, nullptr, pClear)
	{
	}
};

class CollectionsTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		texts = {u"a", u"bb", u"ccc", u"dddd", u"e"};
		calls.clear();
		ASSERT_EQ(NModuleCreate(&hOwner_), 0);
		owner_.reset(NModule::FromHandle(hOwner_));
	}
	void TearDown() override
	{
		// The wrapper goes first, while the handle it was made from is still valid.
		owner_.reset();
		NObjectFree(hOwner_);
		NErrorClear();
	}

	HNModule hOwner_ = nullptr;
	std::unique_ptr<Tessivar::NObject> owner_;
};

TEST_F(CollectionsTest, ValueCollectionsCheckTheirFunctions)
{
	EXPECT_THROW_N(Texts(nullptr), NArgumentNullException, N_E_ARGUMENT_NULL);
	// Builds a collection and drops it at once, since only the checks in the constructor matter
	// here. The functions that are not parameters of the lambda stay null.
	const auto make = [&](auto pGetCount, auto pGetCapacity, auto pSetCapacity, auto pGet, auto pAddWithIndex,
						  auto pRemoveAt) {
		NStringCollection<Tessivar::NObject> collection(owner_.get(), pGetCount, pGetCapacity, pSetCapacity, pGet, pAddWithIndex,
			nullptr, pRemoveAt, nullptr, nullptr);
	};
	// Each case breaks one rule: count, get, add and remove functions are required, and the two
	// capacity functions come both or not at all. A getter without a setter reports a null
	// argument, whereas a setter without a getter reports a plain argument exception.
	const struct
	{
		std::function<void()> construct;
		const NClassInfo *info;
		const char16_t *text; // parameter name, or message for the argument exception
	} cases[] = {
		{[&] { make(nullptr, nullptr, nullptr, GetText, AddText, RemoveTextAt); }, &NArgumentNullException::ClassInfo,
			u"pGetCount"},
		{[&] { make(CountTexts, GetCapacity, nullptr, GetText, AddText, RemoveTextAt); }, &NArgumentNullException::ClassInfo,
			u"pSetCapacity"},
		{[&] { make(CountTexts, nullptr, SetCapacity, GetText, AddText, RemoveTextAt); }, &NArgumentException::ClassInfo,
			u"pSetCapacity is not NULL when pGetCapacity is NULL"},
		{[&] { make(CountTexts, nullptr, nullptr, GetText, AddText, nullptr); }, &NArgumentNullException::ClassInfo,
			u"pRemoveAt"},
		{[&] { make(CountTexts, nullptr, nullptr, nullptr, AddText, RemoveTextAt); }, &NArgumentNullException::ClassInfo,
			u"pGet"},
		{[&] { make(CountTexts, nullptr, nullptr, GetText, nullptr, RemoveTextAt); }, &NArgumentNullException::ClassInfo,
			u"pAddWithIndex"},
	};
	for (const auto &c : cases)
	{
		NExceptionPtr pException = Catch(c.construct);
		ASSERT_NE(pException, nullptr);
		EXPECT_EQ(pException->GetClassInfo(), c.info);
		const std::u16string details = Text(pException->GetMessage());
		// Looks for the text inside the message, because some cases give only the parameter name.
		EXPECT_NE(details.find(c.text), std::u16string::npos) << std::string(details.begin(), details.end());
	}
	// With the full set of functions the constructor must not throw.
	make(CountTexts, GetCapacity, SetCapacity, GetText, AddText, RemoveTextAt);
}

TEST_F(CollectionsTest, ValueCollectionsForwardToTheList)
{
	Texts collection(owner_.get());
	EXPECT_EQ(collection.GetCount(), 5);
	EXPECT_EQ(Text(collection.Get(3)), u"dddd");
	// A null array with length 0 just asks for the count.
	EXPECT_EQ(collection.GetAll(nullptr, 0), 5);
	NWString values[5];
	// Four places are too few for five texts, and the call fails instead of filling in part of
	// them.
	NExceptionPtr pException = Catch([&] { collection.GetAll(values, 4); });
	ASSERT_TRUE(KitClassTest::IsException(pException.get(), NArgumentException::ClassInfo, N_E_ARGUMENT));
	EXPECT_EQ(Text(pException->GetMessage()), u"valueLength is insufficient");
	EXPECT_EQ(collection.GetAll(values, 5), 5);
	EXPECT_EQ(Text(values[1]), u"bb");
	EXPECT_EQ(collection.Add(u"ff"), 5);

	// The functions behind these four calls were passed as null, so each call reports that it is
	// not supported.
	EXPECT_THROW_N(collection.IndexOf(u"a"), NNotSupportedException, N_E_NOT_SUPPORTED);
	EXPECT_THROW_N(collection.Remove(u"a"), NNotSupportedException, N_E_NOT_SUPPORTED);
	EXPECT_THROW_N(collection.Set(0, u"a"), NNotSupportedException, N_E_NOT_SUPPORTED);
	EXPECT_THROW_N(collection.Insert(0, u"a"), NNotSupportedException, N_E_NOT_SUPPORTED);

	// Removal runs from the highest index down, so the indexes still to come do not shift. Of the
	// six texts, "a", "e" and "ff" remain.
	collection.RemoveRange(1, 3);
	EXPECT_EQ(calls, (std::vector<std::string>{"RemoveAt 3", "RemoveAt 2", "RemoveAt 1"}));
	calls.clear();
	collection.RemoveRange(1, 1);
	EXPECT_EQ(calls, (std::vector<std::string>{"RemoveAt 1"}));
	EXPECT_THROW_N(collection.RemoveRange(-1, 0), NArgumentOutOfRangeException, N_E_ARGUMENT_OUT_OF_RANGE);
	// Only "a" and "ff" are left, so a count of 5 from index 0 runs past the end.
	pException = Catch([&] { collection.RemoveRange(0, 5); });
	ASSERT_NE(pException, nullptr);
	EXPECT_EQ(Text(pException->GetMessage()), u"index plus count is greater than GetCount()");
	calls.clear();
	// A range that covers the whole list goes to the clear function in one call.
	collection.RemoveRange(0, collection.GetCount());
	EXPECT_EQ(calls, (std::vector<std::string>{"Clear"}));

	Texts withoutClear(owner_.get(), nullptr);
	// The list is empty by now, so even a range of 0 items is the whole list and needs the clear
	// function, which is null here.
	EXPECT_THROW_N(withoutClear.RemoveRange(0, 0), NNotSupportedException, N_E_NOT_SUPPORTED);
}

// Item objects that count themselves.
int liveItems = 0;

class Item : public Tessivar::NObject
{
public:
	explicit Item(HNObject hObject) : Tessivar::NObject(hObject, NModuleTypeOf(), false) { ++liveItems; }
	~Item() override { --liveItems; }
	// Makes a new object on every call, even for a handle seen before. Equal pointers after a
	// refresh therefore prove that the collection reused its item.
	static Item *FromHandle(HNObject hObject) { return new Item(hObject); }
};

// The handles the object collections read; changing them has no effect on a collection until it
// refreshes.
std::vector<HNObject> handles;

NResult GetHandleCount(NInt *pCount)
{
	*pCount = static_cast<NInt>(handles.size());
	return 0;
}

NResult GetHandle(NInt index, HNObject *phItem)
{
	*phItem = handles.at(static_cast<size_t>(index));
	return 0;
}

class ObjectCollectionsTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Three of the four modules are listed at first; the fourth is kept for a test to bring in
		// as a new item.
		for (HNModule &hModule : modules_) ASSERT_EQ(NModuleCreate(&hModule), 0);
		handles = {modules_[0], modules_[1], modules_[2]};
		liveItems = 0;
	}
	void TearDown() override
	{
		for (HNModule hModule : modules_) NObjectFree(hModule);
		NErrorClear();
	}

	HNModule modules_[4] = {};
};

TEST_F(ObjectCollectionsTest, RefreshKeepsTheSurvivors)
{
	NObjectStaticReadOnlyCollection<Item> collection(GetHandleCount, GetHandle, Item::FromHandle, true, true);
	ASSERT_EQ(collection.GetCount(), 3);
	EXPECT_EQ(collection.GetChangeCount(), 1);
	Item *pFirst = collection.Get(0);
	Item *pThird = collection.Get(2);
	// Module 2 moves to the front, module 0 to the end, and module 3 replaces module 1. One item
	// is deleted and one created, so three stay alive.
	handles = {modules_[2], modules_[3], modules_[0]};
	collection.Refresh();
	EXPECT_EQ(collection.GetChangeCount(), 2);
	EXPECT_EQ(liveItems, 3);
	// The same pointers as before, now at their new positions.
	EXPECT_EQ(collection.Get(0), pThird);
	EXPECT_EQ(collection.Get(2), pFirst);
	EXPECT_EQ(collection.Get(1)->GetHandle(), modules_[3]);
	EXPECT_EQ(collection.IndexOf(pFirst), 2);
	EXPECT_EQ(collection.IndexOf(nullptr), -1);

	NExceptionPtr pException = Catch([&] { collection.Get(-1); });
	ASSERT_TRUE(KitClassTest::IsException(pException.get(), NArgumentOutOfRangeException::ClassInfo,
		N_E_ARGUMENT_OUT_OF_RANGE));
	EXPECT_EQ(Text(pException->GetMessage()), u"index is less than zero");
	pException = Catch([&] { collection.Get(3); });
	ASSERT_NE(pException, nullptr);
	EXPECT_EQ(Text(pException->GetMessage()), u"is greater than or equal to GetCount()");
	Item *all[3] = {};
	EXPECT_EQ(collection.GetAll(all, 3), 3);
	EXPECT_EQ(all[2], pFirst);
	// This deletes the items the collection owns, so pFirst, pThird and the array must not be used
	// afterwards.
	collection.ClearItems();
	EXPECT_EQ(liveItems, 0);
}

TEST_F(ObjectCollectionsTest, ItemsOfOthersAreNeverDeleted)
{
	// Owns the items in this test, because the collection is built with false as its fourth
	// argument.
	std::vector<std::unique_ptr<Item>> kept;
	{
		NObjectStaticReadOnlyCollection<Item> collection(GetHandleCount, GetHandle, Item::FromHandle, false, true);
		for (NInt i = 0; i < collection.GetCount(); ++i) kept.emplace_back(collection.Get(i));
		// The refresh drops the third item from the collection, but the object itself must live
		// on.
		handles.pop_back();
		collection.Refresh();
		EXPECT_EQ(liveItems, 3);
		collection.ClearItems();
		EXPECT_EQ(liveItems, 3);
	}
	// The end of the collection has not deleted anything either; only clearing kept does.
	EXPECT_EQ(liveItems, 3);
	kept.clear();
	EXPECT_EQ(liveItems, 0);
}

// Fails as a core function would: it sets the thread's error record and returns the code of that
// record.
NResult FailingCount(NInt *)
{
	return NErrorSetLastA(N_E_IO, "no list", nullptr, 0, nullptr, NFalse);
}

TEST_F(ObjectCollectionsTest, FailedRefreshLeavesAnEmptyCache)
{
	EXPECT_THROW_N((NObjectStaticReadOnlyCollection<Item>(nullptr, GetHandle, Item::FromHandle, true, false)),
		NArgumentNullException, N_E_ARGUMENT_NULL);
	// The false at the end keeps the constructor from reading the list, so the failure first shows
	// in the explicit Refresh.
	NObjectStaticReadOnlyCollection<Item> collection(FailingCount, GetHandle, Item::FromHandle, true, false);
	EXPECT_THROW_N(collection.Refresh(), IO::NIOException, N_E_IO);
	// After the failure the count is 0, and asking for it does not throw again.
	EXPECT_EQ(collection.GetCount(), 0);
	EXPECT_EQ(liveItems, 0);
}

}

} // namespace CollectionsCases
