/*
 * Exercises thread-local slots, giving each test three of them: two with a destructor and one
 * without. The destructors append a label and the destroyed value to one shared list, from which a
 * test reads which ran, in what order and with what value. That list has no lock, so it may be
 * read only once the thread that wrote to it has been joined.
 */
#include <KitTest.h>
#include <NThreadLocal.h>
#include <string>
#include <thread>
#include <vector>

namespace ThreadLocalCases
{

namespace
{

std::vector<std::string> destroyed;

void DestroyFirst(void *pValue)
{
	destroyed.push_back("first " + std::to_string(reinterpret_cast<NIntPtr>(pValue)));
}

void DestroySecond(void *pValue)
{
	destroyed.push_back("second " + std::to_string(reinterpret_cast<NIntPtr>(pValue)));
}

class ThreadLocalTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		destroyed.clear();
		// The creation order matters: the test that leaves expects second_ to be destroyed before
		// first_.
		ASSERT_TRUE(NThreadLocalCreate(DestroyFirst, &first_));
		ASSERT_TRUE(NThreadLocalCreate(nullptr, &plain_));
		ASSERT_TRUE(NThreadLocalCreate(DestroySecond, &second_));
	}

	void TearDown() override
	{
		NThreadLocalFree(second_);
		NThreadLocalFree(plain_);
		NThreadLocalFree(first_);
	}

	static void *Value(NIntPtr value)
	{
		return reinterpret_cast<void *>(value);
	}

	HNThreadLocal first_ = nullptr, plain_ = nullptr, second_ = nullptr;
};

TEST_F(ThreadLocalTest, NullSlotsReadNullAndStoreNothing)
{
	EXPECT_FALSE(NThreadLocalCreate(nullptr, nullptr));
	EXPECT_EQ(nullptr, NThreadLocalGetValue(nullptr));
	EXPECT_FALSE(NThreadLocalSetValue(nullptr, Value(1)));
	NThreadLocalFree(nullptr);
}

TEST_F(ThreadLocalTest, LeavingRunsDestructorsNewestSlotFirstAndClearsTheValues)
{
	ASSERT_TRUE(NThreadLocalSetValue(first_, Value(1)));
	ASSERT_TRUE(NThreadLocalSetValue(plain_, Value(2)));
	ASSERT_TRUE(NThreadLocalSetValue(second_, Value(3)));
	NThreadLocalRunDestructors();
	EXPECT_EQ((std::vector<std::string>{"second 3", "first 1"}), destroyed);
	EXPECT_EQ(nullptr, NThreadLocalGetValue(first_));
	EXPECT_EQ(nullptr, NThreadLocalGetValue(plain_));
	EXPECT_EQ(nullptr, NThreadLocalGetValue(second_));
	// The first run cleared the values, so a second one has nothing to destroy and the count stays
	// at 2.
	NThreadLocalRunDestructors();
	EXPECT_EQ(2u, destroyed.size());
}

TEST_F(ThreadLocalTest, ValuesArePerThreadAndDestroyedWhenAThreadEnds)
{
	ASSERT_TRUE(NThreadLocalSetValue(first_, Value(1)));
	// Starts as non-null, so that the null checked below must come from the worker's read.
	void *seenByWorker = Value(99);
	std::thread([&] {
		seenByWorker = NThreadLocalGetValue(first_);
		NThreadLocalSetValue(first_, Value(7));
	}).join();
	EXPECT_EQ(nullptr, seenByWorker);
	EXPECT_EQ((std::vector<std::string>{"first 7"}), destroyed);
	EXPECT_EQ(Value(1), NThreadLocalGetValue(first_));
	NThreadLocalSetValue(first_, nullptr);
}

}

} // namespace ThreadLocalCases
