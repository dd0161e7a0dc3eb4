/*
 * Exercises the two growing containers, one of plain values and one that owns objects behind
 * pointers. The tests pin down when capacity grows, when objects are reused or freed, and what
 * survives a refused call or a failed allocation.
 */
#include <KitClassTest.h>
#include <KitTest.h>
#include <LVContainers.hpp>

namespace ContainersCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;

namespace
{

struct Record
{
	SimpleVector<NInt32> members;
	NInt32 id = 0;
};

TEST(ContainersTest, SimpleVectorGrowsByTheStepAndKeepsItsValues)
{
	SimpleVector<NInt32> vector;
	// Growing reserves 20 more than was asked for: 1 gives 21 and 22 gives 42. A count of 21 still
	// fits and changes nothing, and shrinking keeps the memory.
	vector.Resize(1);
	EXPECT_EQ(vector.capacity, 21);
	vector[0] = 42;
	vector.Resize(21);
	EXPECT_EQ(vector.capacity, 21);
	vector.Resize(22);
	EXPECT_EQ(vector.capacity, 42);
	EXPECT_EQ(vector[0], 42);
	vector.Resize(0);
	EXPECT_EQ(vector.capacity, 42);
	EXPECT_NE(vector.data, nullptr);
}

TEST(ContainersTest, GrowablePtrVectorHandsOutItsObjectsAgainWithTheirContent)
{
	GrowablePtrVector<Record> vector;
	vector.Resize(5);
	EXPECT_EQ(vector.capacity, 25);
	Record *pFirst = vector[0];
	pFirst->id = 7;
	pFirst->members.Resize(3);
	// Clear resets the count but keeps the objects, so the next Add returns the first one with its
	// old id and members. Callers must reset what they reuse.
	vector.Clear();
	Record *pAdded = nullptr;
	vector.Add(&pAdded);
	EXPECT_EQ(pAdded, pFirst);
	EXPECT_EQ(pAdded->id, 7);
	EXPECT_EQ(pAdded->members.count, 3);
	EXPECT_EQ(vector.count, 1);
	EXPECT_NE(vector.items[4], nullptr);
	// Objects exist only for slots that were once in use; the spare capacity holds null pointers.
	EXPECT_EQ(vector.items[5], nullptr);
}

TEST(ContainersTest, RemoveAtFreesTheObjectAndClosesTheGap)
{
	GrowablePtrVector<Record> vector;
	vector.Resize(3);
	for (NInt32 i = 0; i < 3; i++) vector[i]->id = i;
	vector.RemoveAt(1);
	EXPECT_EQ(vector.count, 2);
	EXPECT_EQ(vector[0]->id, 0);
	EXPECT_EQ(vector[1]->id, 2);
	EXPECT_THROW_N(vector.RemoveAt(2), NArgumentOutOfRangeException, N_E_ARGUMENT_OUT_OF_RANGE);
}

TEST(ContainersTest, AddWithoutResultPointerIsRefused)
{
	GrowablePtrVector<Record> vector;
	EXPECT_THROW_N(vector.Add(nullptr), NArgumentNullException, N_E_ARGUMENT_NULL);
	EXPECT_EQ(vector.count, 0);
}

TEST(ContainersTest, FreeReleasesEverythingAndTheVectorStaysUsable)
{
	GrowablePtrVector<Record> vector;
	vector.Resize(30);
	vector.Free();
	EXPECT_EQ(vector.items, nullptr);
	EXPECT_EQ(vector.capacity, 0);
	Record *pRecord = nullptr;
	vector.Add(&pRecord);
	EXPECT_NE(pRecord, nullptr);
}

TEST(ContainersTest, FailedGrowthKeepsTheOldArrayAndCount)
{
	SimpleVector<NInt32> values;
	values.Resize(2);
	values[1] = 5;
	GrowablePtrVector<Record> records;
	records.Resize(2);
	Record **pOldItems = records.items;
	{
		// The forced failure is confined to this block, so the checks after it run with normal
		// allocation.
		auto failure = KitTest::AllocationFailure::After(0);
		EXPECT_THROW_N(values.Resize(100), NOutOfMemoryException, N_E_OUT_OF_MEMORY);
		EXPECT_THROW_N(records.Resize(100), NOutOfMemoryException, N_E_OUT_OF_MEMORY);
	}
	EXPECT_EQ(values.count, 2);
	EXPECT_EQ(values[1], 5);
	EXPECT_EQ(records.count, 2);
	EXPECT_EQ(records.items, pOldItems);
}

}

} // namespace ContainersCases
