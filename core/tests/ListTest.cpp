#include <KitMessages.h>
#include <KitTest.h>
#include <NList.h>
#include <functional>
#include <vector>

namespace ListCases
{

using namespace KitMessages;

namespace
{

class ListTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		NErrorClear();
		ASSERT_EQ(N_OK, NListInit(&list_, sizeof(NInt)));
	}

	void TearDown() override
	{
		NListDispose(&list_);
	}

	void Reinit(NInt maxCapacity, NInt growth, NInt alignment = 0)
	{
		NListDispose(&list_);
		ASSERT_EQ(N_OK, NListInitEx(&list_, sizeof(NInt), maxCapacity, growth, alignment));
	}

	void Add(NInt value)
	{
		ASSERT_EQ(N_OK, NListAdd(&list_, sizeof(NInt), &value));
	}

	void Fill(NInt count)
	{
		for (NInt i = 0; i < count; ++i) Add(i);
	}

	std::vector<NInt> Items() const
	{
		const NInt *items = static_cast<const NInt *>(list_.items);
		return std::vector<NInt>(items, items + list_.count);
	}

	NList list_ = {};
};

TEST_F(ListTest, StartsWithRoomFor16)
{
	EXPECT_EQ(N_INT32_MAX, list_.maxCapacity);
	EXPECT_EQ(-1, list_.growth);
	EXPECT_EQ(16, list_.capacity);
	EXPECT_EQ(0, list_.count);
	EXPECT_EQ(0, list_.alignment);
	EXPECT_NE(nullptr, list_.items);
}

TEST_F(ListTest, GrowsByTheGrowthRule)
{
	struct Case
	{
		NInt growth;
		NInt itemsAdded;
		NInt expectedCapacity;
	};
	const Case cases[] = {
		{-1, 17, 32},
		{-1, 33, 64},
		{-2, 17, 24},
		{5, 17, 21},
		{5, 22, 26},
		// A step of capacity / 100 is 0; the list still grows, one place at a time.
		{-100, 17, 17},
		{-100, 18, 18},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << "growth " << c.growth << ", " << c.itemsAdded << " items");
		Reinit(N_INT32_MAX, c.growth);
		Fill(c.itemsAdded);
		EXPECT_EQ(c.expectedCapacity, list_.capacity);
		std::vector<NInt> expected(static_cast<size_t>(c.itemsAdded));
		for (NInt i = 0; i < c.itemsAdded; ++i) expected[static_cast<size_t>(i)] = i;
		EXPECT_EQ(expected, Items());
	}
}

TEST_F(ListTest, GrowthLimits)
{
	Reinit(N_INT32_MAX, 0);
	Fill(16);
	NInt value = 0;
	EXPECT_EQ(N_E_INVALID_OPERATION, NListAdd(&list_, sizeof(NInt), &value));
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, ListIsNotGrowable, nullptr);
	EXPECT_EQ(16, list_.count);

	Reinit(20, -1);
	Fill(16);
	EXPECT_EQ(N_E_ARGUMENT_OUT_OF_RANGE, NListAdd(&list_, sizeof(NInt), &value));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, ValueIsGreaterThanListMaxCapacity, nullptr);
	EXPECT_EQ(16, list_.capacity);
}

TEST_F(ListTest, CapacityBeyond32BitsWrapsBelowZero)
{
	// Items of size 0 let the list reach huge counts without memory.
	NList list;
	ASSERT_EQ(N_OK, NListInit(&list, 0));
	ASSERT_EQ(N_OK, NListSetCount(&list, 0, 0x40000000));
	ASSERT_EQ(0x40000000, list.capacity);
	EXPECT_EQ(N_E_ARGUMENT_OUT_OF_RANGE, NListAdd(&list, 0, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, ValueIsLessThanZero, nullptr);
	NListDispose(&list);
}

TEST_F(ListTest, InsertRemoveGetAndSet)
{
	Fill(4);
	NInt value = 100;
	ASSERT_EQ(N_OK, NListInsert(&list_, sizeof(NInt), 1, &value));
	ASSERT_EQ(N_OK, NListInsert(&list_, sizeof(NInt), 5, nullptr));
	ASSERT_EQ(N_OK, NListInsert(&list_, sizeof(NInt), 0, &value));
	EXPECT_EQ((std::vector<NInt>{100, 0, 100, 1, 2, 3, 0}), Items());

	ASSERT_EQ(N_OK, NListRemoveRange(&list_, sizeof(NInt), 1, 2));
	EXPECT_EQ((std::vector<NInt>{100, 1, 2, 3, 0}), Items());
	ASSERT_EQ(N_OK, NListRemoveAt(&list_, sizeof(NInt), 4));
	ASSERT_EQ(N_OK, NListRemoveRange(&list_, sizeof(NInt), 4, 0));
	EXPECT_EQ((std::vector<NInt>{100, 1, 2, 3}), Items());

	value = 42;
	ASSERT_EQ(N_OK, NListSet(&list_, sizeof(NInt), 3, &value));
	void *pItem = nullptr;
	ASSERT_EQ(N_OK, NListGet(&list_, sizeof(NInt), 3, &pItem));
	EXPECT_EQ(42, *static_cast<NInt *>(pItem));
}

TEST_F(ListTest, IndexAndCountErrors)
{
	Fill(3);
	NInt value = 0;
	void *pItem;
	struct Case
	{
		const char *name;
		std::function<NResult()> call;
		NResult code;
		const char *message;
	};
	const Case cases[] = {
		{"get below zero", [&] { return NListGet(&list_, sizeof(NInt), -1, &pItem); }, N_E_ARGUMENT_OUT_OF_RANGE,
			IndexIsLessThanZero},
		{"get at count", [&] { return NListGet(&list_, sizeof(NInt), 3, &pItem); }, N_E_ARGUMENT_OUT_OF_RANGE,
			IndexIsGreaterThanOrEqualToListCount},
		{"set at count", [&] { return NListSet(&list_, sizeof(NInt), 3, &value); }, N_E_ARGUMENT_OUT_OF_RANGE,
			IndexIsGreaterThanOrEqualToListCount},
		{"remove at count", [&] { return NListRemoveAt(&list_, sizeof(NInt), 3); }, N_E_ARGUMENT_OUT_OF_RANGE,
			IndexIsGreaterThanOrEqualToListCount},
		{"insert below zero", [&] { return NListInsert(&list_, sizeof(NInt), -1, &value); },
			N_E_ARGUMENT_OUT_OF_RANGE, IndexIsLessThanZero},
		{"insert past count", [&] { return NListInsert(&list_, sizeof(NInt), 4, &value); },
			N_E_ARGUMENT_OUT_OF_RANGE, IndexIsGreaterThanListCount},
		{"remove range past count", [&] { return NListRemoveRange(&list_, sizeof(NInt), 4, 0); },
			N_E_ARGUMENT_OUT_OF_RANGE, IndexIsGreaterThanListCount},
		{"remove negative count", [&] { return NListRemoveRange(&list_, sizeof(NInt), 0, -1); },
			N_E_ARGUMENT_OUT_OF_RANGE, CountIsLessThanZero},
		{"remove beyond the end", [&] { return NListRemoveRange(&list_, sizeof(NInt), 2, 2); }, N_E_ARGUMENT,
			IndexPlusCountIsGreaterThanListCount},
		{"negative count", [&] { return NListSetCount(&list_, sizeof(NInt), -1); }, N_E_ARGUMENT_OUT_OF_RANGE,
			CountIsLessThanZero},
		{"negative capacity to ensure", [&] { return NListEnsureCapacity(&list_, sizeof(NInt), -1); },
			N_E_ARGUMENT_OUT_OF_RANGE, CapacityIsLessThanZero},
		{"capacity below zero", [&] { return NListSetCapacity(&list_, sizeof(NInt), -1); },
			N_E_ARGUMENT_OUT_OF_RANGE, ValueIsLessThanZero},
		{"capacity below count", [&] { return NListSetCapacity(&list_, sizeof(NInt), 2); },
			N_E_ARGUMENT_OUT_OF_RANGE, ValueIsLessThanListCount},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		NErrorClear();
		EXPECT_EQ(c.code, c.call());
		EXPECT_LAST_ERROR(c.code, c.message, nullptr);
		EXPECT_EQ((std::vector<NInt>{0, 1, 2}), Items());
	}
	EXPECT_EQ(N_E_ARGUMENT_NULL, NListAdd(nullptr, sizeof(NInt), &value));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pList is NULL", "pList");
}

TEST_F(ListTest, SetCapacityAndCount)
{
	Fill(3);
	ASSERT_EQ(N_OK, NListSetCapacity(&list_, sizeof(NInt), 100));
	EXPECT_EQ(100, list_.capacity);
	ASSERT_EQ(N_OK, NListSetCapacity(&list_, sizeof(NInt), 5));
	EXPECT_EQ(16, list_.capacity);
	EXPECT_EQ((std::vector<NInt>{0, 1, 2}), Items());

	Reinit(40, -1);
	EXPECT_EQ(N_E_ARGUMENT_OUT_OF_RANGE, NListSetCapacity(&list_, sizeof(NInt), 41));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, ValueIsGreaterThanListMaxCapacity, nullptr);

	ASSERT_EQ(N_OK, NListSetCount(&list_, sizeof(NInt), 20));
	EXPECT_EQ(std::vector<NInt>(20, 0), Items());
	EXPECT_EQ(32, list_.capacity);
	ASSERT_EQ(N_OK, NListSetCount(&list_, sizeof(NInt), 2));
	EXPECT_EQ(2, list_.count);
	ASSERT_EQ(N_OK, NListEnsureCapacity(&list_, sizeof(NInt), 32));
	EXPECT_EQ(N_E_ARGUMENT_OUT_OF_RANGE, NListEnsureCapacity(&list_, sizeof(NInt), 33)) << "doubling 32 passes 40";
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, ValueIsGreaterThanListMaxCapacity, nullptr);
}

TEST_F(ListTest, AlignedItemsStayAlignedAndKeepTheirValues)
{
	Reinit(N_INT32_MAX, -1, 64);
	EXPECT_EQ(0u, reinterpret_cast<NUIntPtr>(list_.items) % 64);
	Fill(40);
	EXPECT_EQ(64, list_.capacity);
	EXPECT_EQ(0u, reinterpret_cast<NUIntPtr>(list_.items) % 64);
	EXPECT_EQ(39, Items().back());
	EXPECT_EQ(0, Items().front());
}

TEST_F(ListTest, FailedGrowthKeepsTheItems)
{
	for (NInt alignment : {0, 32})
	{
		SCOPED_TRACE(testing::Message() << "alignment " << alignment);
		Reinit(N_INT32_MAX, -1, alignment);
		Fill(16);
		void *items = list_.items;
		{
			auto failure = KitTest::AllocationFailure::After(0);
			NInt value = 16;
			EXPECT_EQ(N_E_OUT_OF_MEMORY, NListAdd(&list_, sizeof(NInt), &value));
		}
		EXPECT_LAST_ERROR(N_E_OUT_OF_MEMORY, OutOfMemory, nullptr);
		EXPECT_EQ(items, list_.items);
		EXPECT_EQ(16, list_.capacity);
		EXPECT_EQ(15, Items().back());
	}
}

TEST_F(ListTest, ADisposedListCanBeUsedAgain)
{
	Fill(20);
	NListDispose(&list_);
	EXPECT_EQ(nullptr, list_.items);
	EXPECT_EQ(0, list_.count);
	Add(7);
	EXPECT_EQ(16, list_.capacity);
	EXPECT_EQ((std::vector<NInt>{7}), Items());
}

}

} // namespace ListCases
