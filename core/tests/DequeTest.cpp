/*
 * Runs the C deque beside a std::deque that serves as the model: both get the same operations and
 * must hand back the same items. A second test fills a deque that may not grow by itself and
 * checks that refused calls leave its contents alone. Callers pass the item size on each access,
 * and it has to match the one given at initialisation.
 */
#include <NDeque.h>

#include "KitMessages.h"
#include "KitTest.h"

#include <deque>
#include <memory>

namespace DequeCases
{

namespace {

namespace M = KitMessages::Streams;

// Lets a unique_ptr dispose a deque that lives on the stack: it releases what the deque holds and
// does not delete the struct. The guard is set up only after a successful initialisation.
struct DequeDisposer
{
	void operator()(NDeque *pDeque) const { NDequeDispose(pDeque); }
};

TEST(Deque, QueueAndStackOrderAcrossWrapAndGrowth)
{
	NDeque deque;
	ASSERT_EQ(NDequeInit(&deque, sizeof(int)), N_OK);
	std::unique_ptr<NDeque, DequeDisposer> guard(&deque);
	EXPECT_EQ(deque.capacity, 16);
	std::deque<int> model;
	int next = 0;
	// Take from the front while adding at the back, so the entries wrap
	// around the end of the storage before it has to grow.
	for (int round = 0; round < 40; round++)
	{
		for (int i = 0; i < 3; i++)
		{
			ASSERT_EQ(NDequeAddLast(&deque, sizeof(int), &next), N_OK);
			model.push_back(next++);
		}
		int taken = -1;
		ASSERT_EQ(NDequeRemoveFirst(&deque, sizeof(int), &taken), N_OK);
		EXPECT_EQ(taken, model.front());
		model.pop_front();
		if (round % 5 == 0)
		{
			ASSERT_EQ(NDequeRemoveLast(&deque, sizeof(int), &taken), N_OK);
			EXPECT_EQ(taken, model.back());
			model.pop_back();
		}
	}
	EXPECT_EQ(deque.count, static_cast<NInt>(model.size()));
	// 40 rounds add 120 items and take 40 from the front and 8 from the back, leaving 72. That is
	// more than 64, so doubling from 16 ends at 128.
	EXPECT_EQ(deque.capacity, 128);
	void *pItem = nullptr;
	ASSERT_EQ(NDequePeekFirst(&deque, sizeof(int), &pItem), N_OK);
	EXPECT_EQ(*static_cast<int *>(pItem), model.front());
	ASSERT_EQ(NDequePeekLast(&deque, sizeof(int), &pItem), N_OK);
	EXPECT_EQ(*static_cast<int *>(pItem), model.back());
	while (!model.empty())
	{
		int taken = -1;
		ASSERT_EQ(NDequeRemoveFirst(&deque, sizeof(int), &taken), N_OK);
		EXPECT_EQ(taken, model.front());
		model.pop_front();
	}
}

TEST(Deque, RefusalsKeepTheDeque)
{
	NDeque deque;
	// With these arguments the deque starts at 16 entries although 0 is passed, may be set to at
	// most 20, and does not grow when it is full.
	ASSERT_EQ(NDequeInitEx(&deque, sizeof(int), 0, 20, 0), N_OK);
	std::unique_ptr<NDeque, DequeDisposer> guard(&deque);
	EXPECT_EQ(deque.capacity, 16);
	void *pItem;
	// Being empty is reported even though the output pointer is null.
	EXPECT_EQ(NDequeRemoveFirst(&deque, sizeof(int), nullptr), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, M::DequeIsEmpty, nullptr);
	EXPECT_EQ(NDequePeekLast(&deque, sizeof(int), &pItem), N_E_INVALID_OPERATION);
	for (int i = 0; i < 16; i++) ASSERT_EQ(NDequeAddLast(&deque, sizeof(int), &i), N_OK);
	// A full deque is refused before the null item matters.
	EXPECT_EQ(NDequeAddLast(&deque, sizeof(int), nullptr), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, M::DequeIsNotGrowable, nullptr);
	EXPECT_EQ(NDequeSetCapacity(&deque, sizeof(int), 21), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, M::ValueIsGreaterThanDequeMaxCapacity, nullptr);
	EXPECT_EQ(NDequeSetCapacity(&deque, sizeof(int), 15), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, M::ValueIsLessThanDequeCount, nullptr);
	EXPECT_EQ(NDequeSetCapacity(&deque, sizeof(int), -1), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, KitMessages::ValueIsLessThanZero, nullptr);
	EXPECT_EQ(deque.count, 16);
	int first = -1;
	ASSERT_EQ(NDequeRemoveFirst(&deque, sizeof(int), &first), N_OK);
	EXPECT_EQ(first, 0);
	// A deque that does not grow by itself can still be enlarged by hand up to its limit, and the
	// items keep their order: after 0 was taken, 1 is in front.
	ASSERT_EQ(NDequeSetCapacity(&deque, sizeof(int), 20), N_OK);
	ASSERT_EQ(NDequePeekFirst(&deque, sizeof(int), &pItem), N_OK);
	EXPECT_EQ(*static_cast<int *>(pItem), 1);
	NDequeClear(&deque);
	EXPECT_EQ(NDequeRemoveLast(&deque, sizeof(int), nullptr), N_E_INVALID_OPERATION);
	ASSERT_EQ(NDequeSetCapacity(&deque, sizeof(int), 3), N_OK);
	// A request below 16 succeeds but leaves the capacity at 16.
	EXPECT_EQ(deque.capacity, 16);
}

}

} // namespace DequeCases
