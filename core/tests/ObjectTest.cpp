/*
 * Checks the life of an object from creation through ownership, cloning and dispose callbacks to
 * its release, and the helpers that turn objects and getters into strings. Init, dispose, clone
 * and callback steps of the test types append to the shared TestTypes::events, so a test typically
 * creates its objects, clears that log, acts, and compares the log with the expected order.
 * Objects made with the fixture's Create are freed in TearDown unless the test hands them to Free
 * or Forget. TestTypes also holds result codes that make a step fail on demand, which SetUp
 * resets.
 */
#include <KitMessages.h>
#include <KitTest.h>
#include <messages/ObjectsMessages.h>
#include <NMemory.h>
#include <NObject.h>
#include <atomic>
#include <cstring>
#include <thread>
#include "ObjectTestTypes.h"

namespace ObjectCases
{

using namespace KitMessages;
using Events = std::vector<std::string>;

namespace
{

// Keeps the handles that a test creates, so that they are freed even when a fatal assertion ends
// the test early.
class ObjectTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		TestTypes::events.clear();
		TestTypes::derivedInitResult = N_OK;
		TestTypes::cloneResult = N_OK;
		NErrorClear();
	}

	void TearDown() override
	{
		// An object that still has an owner would survive this call, so a test that sets an owner
		// has to disown or free the child itself. A null left by a failed Create does no harm.
		for (HNObject hObject : created_) NObjectFree(hObject);
	}

	// A new object, freed at the end of the test unless the test frees it.
	HNObject Create(HNType hType)
	{
		HNObject hObject = nullptr;
		// Not an ASSERT, because a fatal assertion can only be used in a function that returns
		// void.
		EXPECT_EQ(N_OK, NObjectCreate(hType, &hObject));
		created_.push_back(hObject);
		return hObject;
	}

	// Frees an object made by Create now.
	bool Free(HNObject hObject)
	{
		// Comes first so that TearDown cannot free the same handle again once its memory is gone.
		Forget(hObject);
		return NObjectFree(hObject) != NFalse;
	}

	// For objects made by Create that the test frees another way.
	void Forget(HNObject hObject)
	{
		// Does nothing when the handle is not in the list.
		std::erase(created_, hObject);
	}

private:
	// Handles that TearDown still has to free.
	std::vector<HNObject> created_;
};

// A value that is neither null nor a real object. Put into an out-parameter before a call, it
// shows whether the call wrote null there; it must never be dereferenced.
HNObject const garbageHandle = reinterpret_cast<HNObject>(static_cast<NUIntPtr>(0x1));

}

TEST_F(ObjectTest, CreateInitialisesBaseLevelsFirstAndFreeDisposesDerivedLevelsFirst)
{
	HNObject hObject = Create(TestDerivedTypeOf());
	ASSERT_NE(nullptr, hObject);
	EXPECT_EQ(1, hObject->live);
	EXPECT_EQ(TestDerivedTypeOf(), hObject->hType);
	EXPECT_EQ(nullptr, hObject->hOwner);
	EXPECT_EQ(0u, hObject->flags);
	// The base level sets 1 and the derived level 2, so both inits ran on the same object. The
	// casts rely on the object header being at the start of the test types.
	EXPECT_EQ(1, reinterpret_cast<TestDerived *>(hObject)->base.value);
	EXPECT_EQ(2, reinterpret_cast<TestDerived *>(hObject)->derivedValue);
	EXPECT_TRUE(Free(hObject));
	EXPECT_EQ((Events{"base init", "derived init", "derived dispose", "base dispose"}), TestTypes::events);
}

TEST_F(ObjectTest, FailingInitDisposesEveryLevelAndLeavesNoObject)
{
	// Makes the second of the two init levels fail, after the base level has succeeded.
	TestTypes::derivedInitResult = N_E_INVALID_OPERATION;
	HNObject hObject = garbageHandle;
	EXPECT_EQ(N_E_INVALID_OPERATION, NObjectCreate(TestDerivedTypeOf(), &hObject));
	EXPECT_EQ(nullptr, hObject);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "derived init failed", nullptr);
	// The derived level is disposed although its own init failed, so a dispose procedure must cope
	// with a level that is only partly set up.
	EXPECT_EQ((Events{"base init", "derived init", "derived dispose", "base dispose"}), TestTypes::events);
}

TEST_F(ObjectTest, InitAndDisposeWorkInCallerMemory)
{
	// The object lives on the stack, so it is ended with NObjectDispose, which runs the dispose
	// steps and leaves the memory to the caller.
	TestDerived memory = {};
	HNObject hObject = &memory.base.object;
	ASSERT_EQ(N_OK, NObjectInit(TestDerivedTypeOf(), hObject));
	EXPECT_EQ(2, memory.derivedValue);
	// The log shows the parameter as a number, so a null parameter appears as "callback 0".
	EXPECT_EQ(1, NObjectAddDisposeCallback(hObject, TestTypes::LogCallback, nullptr));
	EXPECT_EQ(N_OK, NObjectDispose(hObject));
	EXPECT_EQ((Events{"base init", "derived init", "derived dispose", "base dispose", "callback 0"}), TestTypes::events);
	EXPECT_EQ(0, memory.base.object.isLockInitialized);
	EXPECT_EQ(N_OK, NObjectDispose(nullptr));
}

// Refused arguments leave the caller's memory untouched (init) or NULL in
// the out-handle once it is known (create).
TEST_F(ObjectTest, InitAndCreateRefuseBadArgumentsAndAbstractTypes)
{
	// One refused call: create selects NObjectCreate over NObjectInit, and withTarget false passes
	// null in place of the object or out-handle.
	struct Case
	{
		bool create;
		HNType hType;
		bool withTarget;
		NResult code;
		const char *message;
		const char *param;
	};
	// A valid object that is not a type, for the rows that must fail the type test.
	HNObject hPlain = Create(TestBaseTypeOf());
	const Case cases[] = {
		{false, nullptr, true, N_E_ARGUMENT_NULL, HTypeIsNull, "hType"},
		{false, hPlain, true, N_E_ARGUMENT, HTypeTypeIsNotExpected, "hType"},
		{false, TestBaseTypeOf(), false, N_E_ARGUMENT_NULL, HObjectIsNull, "hObject"},
		{false, TestAbstractTypeOf(), true, N_E_ARGUMENT, HTypeIsAnAbstractNType, "hType"},
		{false, NObjectTypeOf(), true, N_E_ARGUMENT, HTypeIsAnAbstractNType, "hType"},
		{true, nullptr, true, N_E_ARGUMENT_NULL, HTypeIsNull, "hType"},
		{true, hPlain, true, N_E_ARGUMENT, HTypeTypeIsNotExpected, "hType"},
		{true, TestBaseTypeOf(), false, N_E_ARGUMENT_NULL, PhObjectIsNull, "phObject"},
		{true, NObjectTypeOf(), true, N_E_ARGUMENT, HTypeIsAnAbstractNType, "hType"},
		{true, TestAbstractTypeOf(), true, N_E_ARGUMENT, HTypeIsAnAbstractNType, "hType"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(std::string(c.create ? "create: " : "init: ") + c.message);
		if (c.create)
		{
			HNObject hObject = garbageHandle;
			EXPECT_EQ(c.code, NObjectCreate(c.hType, c.withTarget ? &hObject : nullptr));
			// Every failure leaves a given out-handle NULL, whichever argument is wrong.
			EXPECT_EQ(c.withTarget ? nullptr : garbageHandle, hObject);
		}
		else
		{
			TestBase memory = {};
			EXPECT_EQ(c.code, NObjectInit(c.hType, c.withTarget ? &memory.object : nullptr));
			// Comparing the whole memory with zeros catches any header field that was set before
			// the arguments were refused.
			const TestBase zero = {};
			EXPECT_EQ(0, std::memcmp(&zero, &memory, sizeof(memory)));
		}
		EXPECT_LAST_ERROR(c.code, c.message, c.param);
	}
}

TEST_F(ObjectTest, OwnedObjectSurvivesFreeUntilDisowned)
{
	HNObject hOwner = Create(TestBaseTypeOf());
	HNObject hChild = Create(TestBaseTypeOf());
	ASSERT_EQ(N_OK, NObjectOwn(hOwner, hChild));
	// The refused free returns false and leaves the child usable, as the owner query after it
	// shows.
	EXPECT_FALSE(NObjectFree(hChild));
	HNObject hValue = nullptr;
	ASSERT_EQ(N_OK, NObjectGetOwner(hChild, &hValue));
	EXPECT_EQ(hOwner, hValue);

	NObjectDisown(hChild, hChild); // not its owner: nothing happens
	EXPECT_EQ(hOwner, hChild->hOwner);
	NObjectDisown(hOwner, hChild);
	EXPECT_EQ(nullptr, hChild->hOwner);
	// Drops the init entries of both objects, so that only the dispose remains to be compared.
	TestTypes::events.clear();
	EXPECT_TRUE(Free(hChild));
	EXPECT_EQ((Events{"base dispose"}), TestTypes::events);
}

TEST_F(ObjectTest, FreeOwnedFreesOnlyChildrenOfThatOwnerOrOfNobody)
{
	HNObject hOwner = Create(TestBaseTypeOf());
	HNObject hOther = Create(TestBaseTypeOf());
	HNObject hChild = Create(TestBaseTypeOf());
	ASSERT_EQ(N_OK, NObjectOwn(hOwner, hChild));
	TestTypes::events.clear();

	// The child belongs to hOwner, so a call in the name of another object must leave it alone.
	NObjectFreeOwned(hOther, hChild);
	EXPECT_TRUE(TestTypes::events.empty());
	EXPECT_EQ(hOwner, hChild->hOwner);

	// The next call really frees the child, so TearDown must no longer know it.
	Forget(hChild);
	NObjectFreeOwned(hOwner, hChild);
	EXPECT_EQ((Events{"base dispose"}), TestTypes::events);

	HNObject hUnowned = Create(TestBaseTypeOf());
	Forget(hUnowned);
	TestTypes::events.clear();
	// An object without an owner is freed whichever owner is named.
	NObjectFreeOwned(hOwner, hUnowned);
	EXPECT_EQ((Events{"base dispose"}), TestTypes::events);
}

TEST_F(ObjectTest, OwnRefusesAnObjectThatAlreadyHasAnOwnerItselfIncluded)
{
	HNObject hOwner = Create(TestBaseTypeOf());
	HNObject hChild = Create(TestBaseTypeOf());
	// An object may own itself, and that counts as having an owner: the next call is refused
	// although hOwner is a different object.
	ASSERT_EQ(N_OK, NObjectOwn(hChild, hChild));
	EXPECT_EQ(N_E_ARGUMENT, NObjectOwn(hOwner, hChild));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, AlreadyHasAnOwner, nullptr);
	EXPECT_EQ(hChild, hChild->hOwner);
	// Without this the child would still own itself and survive the free in TearDown.
	NObjectDisown(hChild, hChild);

	struct Case
	{
		HNObject hObject, hOtherObject;
		NResult code;
		const char *message;
		const char *param;
	};
	const Case cases[] = {
		{nullptr, hChild, N_E_ARGUMENT_NULL, HObjectIsNull, "hObject"},
		{hOwner, nullptr, N_E_ARGUMENT_NULL, HOtherObjectIsNull, "hOtherObject"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.message);
		EXPECT_EQ(c.code, NObjectOwn(c.hObject, c.hOtherObject));
		EXPECT_LAST_ERROR(c.code, c.message, c.param);
	}
}

TEST_F(ObjectTest, SecondFreeDoesNothing)
{
	// SetUp does not reset this counter, so the tests that use it do so themselves.
	TestTypes::arenaFrees = 0;
	// Stack memory stays valid after the first free, so the second call can still look at the
	// header. With a heap object it would read released memory.
	NObject memory = {};
	ASSERT_EQ(N_OK, NObjectInit(TestArenaTypeOf(), &memory));
	EXPECT_TRUE(NObjectFree(&memory));
	EXPECT_FALSE(NObjectFree(&memory));
	EXPECT_EQ(1, TestTypes::arenaFrees);
	// Null counts as freed and gives true, whereas the type objects below refuse to be freed and
	// give false.
	EXPECT_TRUE(NObjectFree(nullptr));
	EXPECT_FALSE(NObjectFree(NObjectTypeOf()));
	EXPECT_FALSE(NObjectFree(TestBaseTypeOf()));
}

TEST_F(ObjectTest, RacingFreesFreeEachObjectOnce)
{
	constexpr int iterations = 2000;
	TestTypes::arenaFrees = 0;
	// Sized once before any object is initialised, because growing the vector later would move
	// live objects to other addresses.
	std::vector<NObject> objects(iterations);
	for (NObject &object : objects) ASSERT_EQ(N_OK, NObjectInit(TestArenaTypeOf(), &object));

	// For each thread, how many objects it has reached, as index plus one.
	std::atomic<int> next[2] = {0, 0};
	std::atomic<int> wins = 0;
	// Each thread announces the object it has reached and waits for the other before freeing it.
	// For i = 0 both store 1 and spin until they see at least 1 from the other, so the two frees
	// of objects[0] start close together.
	auto freeAll = [&](int self) {
		for (int i = 0; i < iterations; ++i)
		{
			// Both threads reach each object together.
			next[self].store(i + 1, std::memory_order_release);
			while (next[1 - self].load(std::memory_order_acquire) < i + 1) std::this_thread::yield();
			if (NObjectFree(&objects[i])) wins.fetch_add(1, std::memory_order_relaxed);
		}
	};
	std::thread first(freeAll, 0), second(freeAll, 1);
	first.join();
	second.join();
	// The threads make 4000 calls on 2000 objects; one call of each pair must win and the other
	// must return false.
	EXPECT_EQ(iterations, wins.load());
	EXPECT_EQ(iterations, __atomic_load_n(&TestTypes::arenaFrees, __ATOMIC_RELAXED));
}

TEST_F(ObjectTest, DisposeCallbacksRunLastAddedFirstAfterTheOtherLevels)
{
	HNObject hObject = Create(TestDerivedTypeOf());
	// The parameter carries the number that the log shows, so the order of the callbacks can be
	// read from it.
	for (NIntPtr i = 1; i <= 3; ++i)
		EXPECT_EQ(1, NObjectAddDisposeCallback(hObject, TestTypes::LogCallback, reinterpret_cast<void *>(i)));
	TestTypes::events.clear();
	EXPECT_TRUE(Free(hObject));
	EXPECT_EQ((Events{"derived dispose", "base dispose", "callback 3", "callback 2", "callback 1"}), TestTypes::events);
}

TEST_F(ObjectTest, CallbackListGrowsByHalfAfterFour)
{
	HNObject hObject = Create(TestBaseTypeOf());
	// The first callback allocates room for 4. The fifth finds the list full and grows it to 4 + 4
	// / 2 = 6, and the seventh to 6 + 6 / 2 = 9.
	const NInt32 expectedCapacity[] = {4, 4, 4, 4, 6, 6, 9};
	for (NIntPtr i = 0; i < 7; ++i)
	{
		EXPECT_EQ(1, NObjectAddDisposeCallback(hObject, TestTypes::LogCallback, reinterpret_cast<void *>(i)));
		EXPECT_EQ(expectedCapacity[i], hObject->callbackCapacity) << "after callback " << i + 1;
	}
	EXPECT_EQ(7, hObject->callbackCount);
}

TEST_F(ObjectTest, RemoveTakesTheLaterOfEqualPairsAndKeepsTheOrder)
{
	HNObject hObject = Create(TestBaseTypeOf());
	void *const one = reinterpret_cast<void *>(1);
	void *const two = reinterpret_cast<void *>(2);
	void *const three = reinterpret_cast<void *>(3);
	for (void *pParam : {one, two, one, three}) NObjectAddDisposeCallback(hObject, TestTypes::LogCallback, pParam);
	// Two entries match; the third one goes, leaving one, two, three. Removing the first instead
	// would leave two, one, three and log 3, 1, 2.
	EXPECT_EQ(1, NObjectRemoveDisposeCallback(hObject, TestTypes::LogCallback, one));
	// A pair that is not in the list gives 0, which is not an error.
	EXPECT_EQ(0, NObjectRemoveDisposeCallback(hObject, TestTypes::LogCallback, reinterpret_cast<void *>(9)));
	TestTypes::events.clear();
	EXPECT_TRUE(Free(hObject));
	// Left: one, two, three; run last-added first.
	EXPECT_EQ((Events{"base dispose", "callback 3", "callback 2", "callback 1"}), TestTypes::events);
}

// A dispose callback that registers another one on the object being disposed.
static void AddAnotherCallback(HNObject hObject, void *)
{
	TestTypes::events.push_back("adder");
	NObjectAddDisposeCallback(hObject, TestTypes::LogCallback, reinterpret_cast<void *>(7));
}

TEST_F(ObjectTest, CallbackMayAddCallbacksWhileTheObjectIsDisposed)
{
	HNObject hObject = Create(TestBaseTypeOf());
	NObjectAddDisposeCallback(hObject, AddAnotherCallback, nullptr);
	TestTypes::events.clear();
	EXPECT_TRUE(Free(hObject));
	// The new callback still runs, and after its adder, so disposal has to go on until the list is
	// empty and not stop at the count it started with.
	EXPECT_EQ((Events{"base dispose", "adder", "callback 7"}), TestTypes::events);
}

TEST_F(ObjectTest, DisposeCallbackArgumentsAndTypeObjects)
{
	HNObject hObject = Create(TestBaseTypeOf());
	// Type objects take no callbacks; an empty list removes nothing, without
	// looking at pCallback.
	EXPECT_EQ(0, NObjectAddDisposeCallback(TestBaseTypeOf(), TestTypes::LogCallback, nullptr));
	EXPECT_EQ(0, NObjectRemoveDisposeCallback(TestBaseTypeOf(), TestTypes::LogCallback, nullptr));
	EXPECT_EQ(0, NObjectRemoveDisposeCallback(hObject, nullptr, nullptr));

	EXPECT_EQ(N_E_ARGUMENT_NULL, NObjectAddDisposeCallback(hObject, nullptr, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PCallbackIsNull, nullptr);
	// With an entry in the list the null callback is now checked, so the call that returned 0
	// above fails here.
	NObjectAddDisposeCallback(hObject, TestTypes::LogCallback, nullptr);
	EXPECT_EQ(N_E_ARGUMENT_NULL, NObjectRemoveDisposeCallback(hObject, nullptr, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PCallbackIsNull, nullptr);

	EXPECT_EQ(N_E_ARGUMENT_NULL, NObjectAddDisposeCallback(nullptr, TestTypes::LogCallback, nullptr));
	// A null object is reported with its parameter name, unlike the null callback above.
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, HObjectIsNull, "hObject");
	EXPECT_EQ(N_E_ARGUMENT_NULL, NObjectRemoveDisposeCallback(nullptr, TestTypes::LogCallback, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, HObjectIsNull, "hObject");
}

TEST_F(ObjectTest, CallbackGrowthFailureLeavesTheListAsItWas)
{
	HNObject hObject = Create(TestBaseTypeOf());
	// Fills the first block of four, so the next add has to allocate.
	for (NIntPtr i = 0; i < 4; ++i) NObjectAddDisposeCallback(hObject, TestTypes::LogCallback, reinterpret_cast<void *>(i));
	{
		// Makes the next allocation fail. The inner block ends this before the checks below, which
		// may need memory themselves.
		auto failure = KitTest::AllocationFailure::After(0);
		EXPECT_EQ(N_E_OUT_OF_MEMORY, NObjectAddDisposeCallback(hObject, TestTypes::LogCallback, nullptr));
	}
	EXPECT_LAST_ERROR(N_E_OUT_OF_MEMORY, nullptr, nullptr);
	// Count and capacity are unchanged, so the four callbacks are still there to run when TearDown
	// frees the object.
	EXPECT_EQ(4, hObject->callbackCount);
	EXPECT_EQ(4, hObject->callbackCapacity);
}

TEST_F(ObjectTest, CloneRefusesTypesThatAreNotCloneable)
{
	HNObject hObject = Create(TestBaseTypeOf());
	HNObject hClone = garbageHandle;
	EXPECT_EQ(N_E_NOT_SUPPORTED, NObjectClone(hObject, &hClone));
	EXPECT_EQ(nullptr, hClone);
	EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, DoesNotSupportCloning, nullptr);

	EXPECT_EQ(N_E_ARGUMENT_NULL, NObjectClone(hObject, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PhClonedObjectIsNull, "phClonedObject");
}

TEST_F(ObjectTest, CloneCopiesAndFreesTheCopyOfAFailedClone)
{
	HNObject hObject = Create(TestCloneableTypeOf());
	// Differs from the 1 that init sets, so finding 42 in the clone proves that the value was
	// copied and not just initialised.
	reinterpret_cast<TestBase *>(hObject)->value = 42;
	HNObject hClone = nullptr;
	ASSERT_EQ(N_OK, NObjectClone(hObject, &hClone));
	EXPECT_EQ(TestCloneableTypeOf(), hClone->hType);
	EXPECT_EQ(42, reinterpret_cast<TestBase *>(hClone)->value);
	// The clone did not come from Create, so TearDown does not know it.
	NObjectFree(hClone);

	TestTypes::cloneResult = N_E_INVALID_OPERATION;
	TestTypes::events.clear();
	hClone = garbageHandle;
	EXPECT_EQ(N_E_INVALID_OPERATION, NObjectClone(hObject, &hClone));
	EXPECT_EQ(nullptr, hClone);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "clone failed", nullptr);
	// The copy had already been created when the clone step failed, so it must be disposed; the
	// source object is not touched.
	EXPECT_EQ((Events{"clone", "base init", "base dispose"}), TestTypes::events);
}

TEST_F(ObjectTest, EqualsIsIdentityAndHashIsTheHandle)
{
	HNObject hObject = Create(TestBaseTypeOf());
	HNObject hOther = Create(TestBaseTypeOf());
	// Neither NTrue nor NFalse, so the first check also shows that the result was written.
	NBool result = -1;
	ASSERT_EQ(N_OK, NObjectEquals(hObject, hObject, &result));
	EXPECT_EQ(NTrue, result);
	ASSERT_EQ(N_OK, NObjectEquals(hObject, hOther, &result));
	EXPECT_EQ(NFalse, result);
	// A null second object is a valid question with the answer false, not an argument error.
	ASSERT_EQ(N_OK, NObjectEquals(hObject, nullptr, &result));
	EXPECT_EQ(NFalse, result);
	EXPECT_EQ(N_E_ARGUMENT_NULL, NObjectEquals(hObject, hOther, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PResultIsNull, "pResult");

	NInt hash = 0;
	ASSERT_EQ(N_OK, NObjectGetHashCode(hObject, &hash));
	EXPECT_EQ(static_cast<NInt>(reinterpret_cast<NUIntPtr>(hObject)), hash);
	EXPECT_EQ(N_E_ARGUMENT_NULL, NObjectGetHashCode(hObject, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PValueIsNull, "pValue");
}

TEST_F(ObjectTest, ToStringOfAPlainObjectIsItsTypeName)
{
	HNObject hObject = Create(TestDerivedTypeOf());
	// A null buffer measures: "TestDerived" has 11 characters, and the terminator is not counted.
	EXPECT_EQ(11, NObjectToStringW(hObject, nullptr, nullptr, 0));
	NWChar wide[16] = {};
	EXPECT_EQ(11, NObjectToStringW(hObject, u"ignored", wide, 16));
	EXPECT_EQ(std::u16string(u"TestDerived"), wide);
	NAChar narrow[16] = {};
	// 12 is the exact fit, 11 characters and the terminator; the call below with 11 is one short
	// and is refused, not truncated.
	EXPECT_EQ(11, NObjectToStringA(hObject, nullptr, narrow, 12));
	EXPECT_STREQ("TestDerived", narrow);

	EXPECT_EQ(N_E_ARGUMENT, NObjectToStringA(hObject, nullptr, narrow, 11));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, ValueSizeIsInsufficient, "valueSize");
	EXPECT_EQ(N_E_ARGUMENT_NULL, NObjectToStringW(nullptr, nullptr, wide, 16));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, HObjectIsNull, "hObject");
	// A type object is itself an object whose type is NType, so it gives that name and not the
	// name of the type it describes.
	EXPECT_EQ(5, NObjectToStringW(NTypeTypeOf(), nullptr, wide, 16));
	EXPECT_EQ(std::u16string(u"NType"), wide);
}

TEST_F(ObjectTest, HeaderGettersCheckTheirArguments)
{
	HNObject hObject = Create(TestBaseTypeOf());
	HNType hType = nullptr;
	ASSERT_EQ(N_OK, NObjectGetType(hObject, &hType));
	EXPECT_EQ(TestBaseTypeOf(), hType);
	// Starts at a value other than the expected 0, so that a getter that writes nothing is
	// noticed.
	NUInt flags = 7;
	ASSERT_EQ(N_OK, NObjectGetFlags(hObject, &flags));
	EXPECT_EQ(0u, flags);

	EXPECT_EQ(N_E_ARGUMENT_NULL, NObjectGetType(nullptr, &hType));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, HObjectIsNull, "hObject");
	EXPECT_EQ(N_E_ARGUMENT_NULL, NObjectGetOwner(hObject, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PValueIsNull, "pValue");
}

TEST_F(ObjectTest, FreeArrayFreesEveryItemThenTheArray)
{
	void *pBlock = nullptr;
	// NObjectFreeArray releases the array as well as its items, so the block comes from the
	// library's allocator and not from new or a vector.
	ASSERT_EQ(N_OK, NAllocRowRaw(3, sizeof(HNObject), &pBlock));
	HNObject *arhObjects = static_cast<HNObject *>(pBlock);
	arhObjects[0] = Create(TestBaseTypeOf());
	// An empty slot must be skipped: the log below has two disposals for three items.
	arhObjects[1] = nullptr;
	arhObjects[2] = Create(TestBaseTypeOf());
	// The array call frees both objects, so TearDown must not free them again.
	Forget(arhObjects[0]);
	Forget(arhObjects[2]);
	TestTypes::events.clear();
	EXPECT_EQ(N_OK, NObjectFreeArray(arhObjects, 3));
	EXPECT_EQ((Events{"base dispose", "base dispose"}), TestTypes::events);
	EXPECT_EQ(N_OK, NObjectFreeArray(nullptr, 3));
}

namespace
{

// A measuring getter over the text that pArg points to, as the kit's
// getters behave: NULL measures, a short buffer fails.
template <typename TChar>
NInt GetText(void *pArg, TChar *szValue, NInt valueSize)
{
	// pArg carries no type, so the caller must pass a string of the same character type as the
	// chosen instance.
	const auto &text = *static_cast<const std::basic_string<TChar> *>(pArg);
	const NInt length = static_cast<NInt>(text.size());
	if (!szValue) return length;
	// The size must leave room for the terminator: "value" needs 6, and 5 is refused. The error
	// code is returned in place of a length.
	if (valueSize <= length) return NErrorSetLastA(N_E_ARGUMENT, ValueSizeIsInsufficient, "valueSize", 0, nullptr, NFalse);
	std::copy(text.begin(), text.end(), szValue);
	szValue[length] = 0;
	return length;
}

// Builds the joined text anew on every call, so both strings must stay unchanged between measuring
// and filling.
NInt GetJoined(void *pFirst, void *pSecond, NAChar *szValue, NInt valueSize)
{
	std::string text = *static_cast<const std::string *>(pFirst) + *static_cast<const std::string *>(pSecond);
	return GetText<NAChar>(&text, szValue, valueSize);
}

// Counts the calls of the two getters below; a test resets it before use.
NInt measuredCalls = 0;

// Measures the largest possible length, so adding one for the terminator cannot be represented.
// The fill branch is not expected to run.
NInt GetLongestMeasure(NAChar *szValue, NInt)
{
	++measuredCalls;
	return szValue ? 0 : N_INT_MAX;
}

// Promises 4 characters when measured, then fails once it is given a buffer.
NInt GetFailingSecondTime(NWChar *szValue, NInt)
{
	++measuredCalls;
	return szValue ? NErrorSetLastA(N_E_IO, "second call failed", nullptr, 0, nullptr, NFalse) : 4;
}

}

TEST_F(ObjectTest, StringFromGetterAllocatesTheMeasuredText)
{
	std::u16string empty;
	NWChar *szWide = nullptr;
	EXPECT_EQ(0, NStrFromGetStringW(GetText<NWChar>, &empty, &szWide));
	// An empty text still gives an allocated string holding just the terminator, which the caller
	// has to free.
	ASSERT_NE(nullptr, szWide);
	EXPECT_EQ(0, szWide[0]);
	NFree(szWide);

	std::string text = "value";
	NAChar *szNarrow = nullptr;
	EXPECT_EQ(5, NStrFromGetStringWithParamA(GetText<NAChar>, &text, &szNarrow));
	EXPECT_STREQ("value", szNarrow);
	NFree(szNarrow);

	std::string second = "s";
	// The two strings join to "values", 6 characters.
	EXPECT_EQ(6, NStrFromGetStringWithParamsA(GetJoined, &text, &second, &szNarrow));
	EXPECT_STREQ("values", szNarrow);
	NFree(szNarrow);
}

TEST_F(ObjectTest, StringFromGetterFailures)
{
	// Not null, so the null check after the failing getter proves that the function cleared the
	// pointer.
	NWChar *szWide = reinterpret_cast<NWChar *>(garbageHandle);
	EXPECT_EQ(N_E_ARGUMENT_NULL, NStrFromGetStringNoParamW(nullptr, &szWide));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PGetStringIsNull, "pGetString");
	EXPECT_EQ(N_E_ARGUMENT_NULL, NStrFromGetStringNoParamW(GetFailingSecondTime, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PszValueIsNull, "pszValue");

	measuredCalls = 0;
	EXPECT_EQ(N_E_IO, NStrFromGetStringNoParamW(GetFailingSecondTime, &szWide));
	EXPECT_EQ(nullptr, szWide);
	// One call to measure and one to fill: the error comes from the second, after the length was
	// already known.
	EXPECT_EQ(2, measuredCalls);
	EXPECT_LAST_ERROR(N_E_IO, "second call failed", nullptr);

	// A text that its buffer size cannot count with the terminator.
	measuredCalls = 0;
	NAChar *szNarrow = reinterpret_cast<NAChar *>(garbageHandle);
	EXPECT_EQ(N_E_OVERFLOW, NStrFromGetStringNoParamA(GetLongestMeasure, &szNarrow));
	EXPECT_EQ(nullptr, szNarrow);
	// The overflow is found right after measuring, before the getter is called with a buffer.
	EXPECT_EQ(1, measuredCalls);

	// Created before the failure is switched on, so that the allocation that fails is the helper's
	// own.
	std::u16string text = u"abc";
	auto failure = KitTest::AllocationFailure::After(0);
	EXPECT_EQ(N_E_OUT_OF_MEMORY, NStrFromGetStringW(GetText<NWChar>, &text, &szWide));
	EXPECT_EQ(nullptr, szWide);
}

} // namespace ObjectCases
