/*
 * Exercises class objects that wrap a separately allocated core object, either borrowed or
 * claimed. The fixture creates the core objects and learns of their disposal through a callback,
 * so a case can tell whether deleting a wrapper also freed its handle. Ownership exists on two
 * levels, the core's owner handle and the owner recorded in the class object, and many cases
 * change one and check the other. Wrappers are locals of the test body, so they are gone before
 * TearDown frees the core objects that are left.
 */
#include <KitClassTest.h>
#include <KitMessages.h>
#include <KitTest.h>
#include <NObjectClass.hpp>
#include <NTypeDefinition.h>
#include <atomic>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

namespace ObjectClassCases
{

using namespace Tessivar;
using KitClassTest::MarkDisposed;
using KitClassTest::Text;
namespace Messages = KitMessages::Classes;

namespace
{

::NType thingTypeRecord;
::NType otherTypeRecord;

// cloneCount goes up with each created clone, while liveClones also goes down when one is
// disposed. Together they tell "never cloned" (0 and 0) from "cloned and freed" (1 and 0).
int cloneCount = 0;
int liveClones = 0;

void ForgetClone(HNObject, void *) noexcept
{
	--liveClones;
}

// Creates a fresh object of the source's own type and copies no state. Both counters rise only
// after the creation has succeeded, so a failed one leaves them balanced, and the callback takes
// liveClones down again on disposal.
NResult CloneThing(HNObject hObject, HNObject *phClonedObject) noexcept
{
	const NResult result = NObjectCreate(hObject->hType, phClonedObject);
	if (N_FAILED(result)) return result;
	++cloneCount;
	++liveClones;
	return NObjectAddDisposeCallback(*phClonedObject, ForgetClone, nullptr);
}

// Makes the type cloneable. OtherTypeOf passes no such function, and cloning one of its objects is
// expected to fail as not supported.
void SetThingSlots(::NType &type) noexcept
{
	type.isCloneable = NTrue;
	type.pClone = CloneThing;
}

HNType ThingTypeOf() noexcept
{
	return NTypeDefine<::NObject>(thingTypeRecord,
		{.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NObjectTypeOf, .szName = u"ClassTestThing", .pSetSlots = SetThingSlots});
}

// A sibling of ClassTestThing: both derive directly from the NObject type, so an object of one is
// never an instance of the other. The type check cases need such a pair.
HNType OtherTypeOf() noexcept
{
	return NTypeDefine<::NObject>(otherTypeRecord,
		{.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NObjectTypeOf, .szName = u"ClassTestOther"});
}

// Core objects that note their own disposal; those still alive are freed
// at the end.
class ObjectClassTest : public ::testing::Test
{
protected:
	HNObject NewObject(HNType hType)
	{
		HNObject hObject = nullptr;
		EXPECT_EQ(NObjectCreate(hType, &hObject), N_OK);
		// The entry must exist before the callback is registered, because the callback gets the
		// address of its disposed flag.
		objects_.push_back({hObject, false});
		EXPECT_GE(NObjectAddDisposeCallback(hObject, MarkDisposed, &objects_.back().disposed), 0);
		return hObject;
	}
	HNObject NewThing() { return NewObject(ThingTypeOf()); }
	int Alive() const
	{
		// An object counts as alive until its dispose callback has set the flag; the handle itself
		// is not read, as it may already be freed.
		int alive = 0;
		for (const Tracked &object : objects_) alive += object.disposed ? 0 : 1;
		return alive;
	}

	void TearDown() override
	{
		// Goes backwards, so a child created after its owner is freed before it. Disposed entries
		// are skipped because even reading hOwner would touch freed memory. An object that still
		// has an owner is disowned first, since freeing is meant for objects without one.
		for (auto it = objects_.rbegin(); it != objects_.rend(); ++it)
			if (!it->disposed)
			{
				NObjectDisown(it->handle->hOwner, it->handle);
				NObjectFree(it->handle);
			}
		NErrorClear();
	}

	struct Tracked
	{
		HNObject handle;
		bool disposed;
	};
	// A deque keeps its elements in place when one is added at the end. A vector could move them
	// and leave earlier dispose callbacks writing to a stale flag.
	std::deque<Tracked> objects_;
};

template <typename T>
using Owned = std::unique_ptr<T>;

}

TEST_F(ObjectClassTest, HandleAndRequiredType)
{
	NExceptionPtr exception = KitClassTest::Catch([] { Tessivar::NObject(nullptr, ThingTypeOf(), false); });
	ASSERT_TRUE(KitClassTest::IsException(exception.get(), NArgumentNullException::ClassInfo, -11));
	EXPECT_EQ(Text(static_cast<NArgumentException *>(exception.get())->GetParamName()), u"handle");

	// Handle and required type go together: both null is accepted and gives an object without a
	// handle, while null for just one of them throws.
	Tessivar::NObject nativeLike(nullptr, nullptr, false);
	EXPECT_EQ(nativeLike.GetHandle(), nullptr);

	HNObject hThing = NewThing();
	exception = KitClassTest::Catch([&] { Tessivar::NObject(hThing, nullptr, false); });
	ASSERT_TRUE(KitClassTest::IsException(exception.get(), NArgumentException::ClassInfo, -10));
	EXPECT_EQ(Text(exception->GetMessage()), Messages::HandleIsNotNull);
	EXPECT_EQ(Text(static_cast<NArgumentException *>(exception.get())->GetParamName()), u"handle");

	exception = KitClassTest::Catch([&] { Tessivar::NObject(hThing, OtherTypeOf(), false); });
	ASSERT_TRUE(KitClassTest::IsException(exception.get(), NArgumentException::ClassInfo, -10));
	EXPECT_EQ(Text(exception->GetMessage()), Messages::HandleIsNotAnInstance);
	EXPECT_EQ(Alive(), 1) << "a borrowed handle is left alone";

	// With true the constructor takes over the handle even when it throws, so a caller must not
	// free it after a failure.
	EXPECT_THROW_N(Tessivar::NObject(hThing, OtherTypeOf(), true), NArgumentException, -10);
	EXPECT_EQ(Alive(), 0) << "a claimed handle is freed when the type check fails";
}

TEST_F(ObjectClassTest, ClaimedHandleIsFreedWithTheObject)
{
	HNObject hBorrowed = NewThing();
	// Wraps the same handle twice in turn. The borrowing wrapper leaves the object alive, so the
	// claiming one can still use it and then free it.
	delete new Tessivar::NObject(hBorrowed, ThingTypeOf(), false);
	EXPECT_EQ(Alive(), 1);
	delete new Tessivar::NObject(hBorrowed, ThingTypeOf(), true);
	EXPECT_EQ(Alive(), 0);
}

TEST_F(ObjectClassTest, ClaimedHandleOfAnOwnedObjectIsLeftToTheOwner)
{
	HNObject hOwner = NewThing(), hChild = NewThing();
	ASSERT_EQ(NObjectOwn(hOwner, hChild), N_OK);
	// A claim does not override a core owner: deleting the wrapper leaves both objects alive, and
	// the child is freed later through its owner.
	delete new Tessivar::NObject(hChild, ThingTypeOf(), true);
	EXPECT_EQ(Alive(), 2);
	// The child no longer calls into the deleted class object.
	NObjectFreeOwned(hOwner, hChild);
	EXPECT_EQ(Alive(), 1);
}

TEST_F(ObjectClassTest, DisposalByOthersIsNoticed)
{
	HNObject hThing = NewThing();
	Owned<Tessivar::NObject> object(new Tessivar::NObject(hThing, ThingTypeOf(), false));
	NObjectFree(hThing);
	// The unary plus turns each captureless lambda into a plain function pointer, which gives the
	// braced list the single element type it needs.
	for (auto operation : {+[](Tessivar::NObject *p) { p->GetHandle(); }, +[](Tessivar::NObject *p) { p->ReleaseHandle(); },
			 +[](Tessivar::NObject *p) { p->GetOwner(); }, +[](Tessivar::NObject *p) { p->GetType(); }})
	{
		NExceptionPtr exception = KitClassTest::Catch([&] { operation(object.get()); });
		ASSERT_TRUE(KitClassTest::IsException(exception.get(), NInvalidOperationException::ClassInfo, -7));
		EXPECT_EQ(Text(exception->GetMessage()), Messages::NativeObjectIsDisposed);
	}
	EXPECT_THROW_N(Tessivar::NObject::CheckDisposed(nullptr), NNullReferenceException, -3);
}

TEST_F(ObjectClassTest, ClaimAndRelease)
{
	HNObject hThing = NewThing();
	Owned<Tessivar::NObject> object(new Tessivar::NObject(hThing, ThingTypeOf(), false));
	// The wrapper only borrows so far, so it has nothing to release.
	NExceptionPtr exception = KitClassTest::Catch([&] { object->ReleaseHandle(); });
	ASSERT_TRUE(KitClassTest::IsException(exception.get(), NInvalidOperationException::ClassInfo, -7));
	EXPECT_EQ(Text(exception->GetMessage()), Messages::DoesNotOwnItsHandle);

	object->ClaimHandle();
	exception = KitClassTest::Catch([&] { object->ClaimHandle(); });
	ASSERT_TRUE(KitClassTest::IsException(exception.get(), NInvalidOperationException::ClassInfo, -7));
	EXPECT_EQ(Text(exception->GetMessage()), Messages::HandleIsAlreadyClaimed);

	// Releasing turns the wrapper back into a borrower. That is why a second release throws and
	// why the reset below leaves the object alive.
	EXPECT_EQ(object->ReleaseHandle(), hThing);
	EXPECT_THROW_N(object->ReleaseHandle(), NInvalidOperationException, -7);
	object.reset();
	EXPECT_EQ(Alive(), 1) << "a released handle stays the caller's";
}

TEST_F(ObjectClassTest, OwnersOfTypesAndOwnedObjects)
{
	Owned<Tessivar::NType> type(Tessivar::NType::Create(ThingTypeOf()));
	EXPECT_EQ(type->GetOwner(), type.get());
	EXPECT_EQ(Tessivar::NType::Create(nullptr), nullptr);

	HNObject hOwner = NewThing(), hChild = NewThing();
	Owned<Tessivar::NObject> owner(new Tessivar::NObject(hOwner, ThingTypeOf(), false));
	Owned<Tessivar::NObject> child(new Tessivar::NObject(hChild, ThingTypeOf(), false));
	EXPECT_EQ(child->GetOwner(), nullptr);
	EXPECT_FALSE(child->HasOwner());
	// Links the two in the core only; neither wrapper is told. The earlier null answer from
	// GetOwner must therefore not have been cached.
	ASSERT_EQ(NObjectOwn(hOwner, hChild), N_OK);

	// The child has no class object recorded as its owner, although one exists for that handle.
	// GetOwner therefore makes an NDummyObject around the owner's handle and returns the same one
	// next time.
	Tessivar::NObject *pDummy = child->GetOwner();
	ASSERT_NE(pDummy, nullptr);
	EXPECT_EQ(pDummy->GetClassInfo(), &NDummyObject::ClassInfo);
	EXPECT_EQ(pDummy->GetHandle(), hOwner);
	EXPECT_EQ(child->GetOwner(), pDummy) << "cached";

	// SetOwner is checked against the core's link: null is refused while the core has an owner,
	// and so is an object with a different handle.
	NExceptionPtr exception = KitClassTest::Catch([&] { child->SetOwner(nullptr); });
	ASSERT_TRUE(KitClassTest::IsException(exception.get(), NArgumentException::ClassInfo, -10));
	EXPECT_EQ(Text(exception->GetMessage()), Messages::HasOwnerAndPValueIsNull);
	exception = KitClassTest::Catch([&] { child->SetOwner(type.get()); });
	ASSERT_TRUE(KitClassTest::IsException(exception.get(), NArgumentException::ClassInfo, -10));
	EXPECT_EQ(Text(exception->GetMessage()), Messages::NotOwnedByPValue);

	// pDummy points to a deleted object from here on and must not be used.
	owner->Own(child.get()); // replaces (and deletes) the dummy
	EXPECT_EQ(child->GetOwner(), owner.get());
	EXPECT_TRUE(child->HasOwner());

	// An object destroyed while it holds a dummy owner deletes it.
	HNObject hOther = NewThing();
	ASSERT_EQ(NObjectOwn(hOwner, hOther), N_OK);
	Owned<Tessivar::NObject> other(new Tessivar::NObject(hOther, ThingTypeOf(), false));
	EXPECT_EQ(other->GetOwner()->GetClassInfo(), &NDummyObject::ClassInfo);
	other.reset();
	NObjectDisown(hOwner, hChild);
	NObjectDisown(hOwner, hOther);
}

TEST_F(ObjectClassTest, OwnAndDisown)
{
	HNObject hOwner = NewThing(), hChild = NewThing();
	Owned<Tessivar::NObject> owner(new Tessivar::NObject(hOwner, ThingTypeOf(), false));
	// Claims its handle, so the core object is freed together with this wrapper. The dispose
	// callback marks the entry, and TearDown then skips it.
	Owned<Tessivar::NObject> stranger(new Tessivar::NObject(NewThing(), ThingTypeOf(), true));
	Owned<Tessivar::NObject> child(new Tessivar::NObject(hChild, ThingTypeOf(), false));

	NExceptionPtr exception = KitClassTest::Catch([&] { owner->Own(nullptr); });
	ASSERT_TRUE(KitClassTest::IsException(exception.get(), NArgumentNullException::ClassInfo, -11));
	EXPECT_EQ(Text(static_cast<NArgumentException *>(exception.get())->GetParamName()), u"pObject");

	// Unlike Own, Disown takes null without an error.
	owner->Disown(nullptr);
	owner->Disown(child.get()); // no recorded owner: nothing happens

	// The core link comes first; Own then records the matching owner in the class object.
	ASSERT_EQ(NObjectOwn(hOwner, hChild), N_OK);
	owner->Own(child.get());
	exception = KitClassTest::Catch([&] { stranger->Disown(child.get()); });
	ASSERT_TRUE(KitClassTest::IsException(exception.get(), NArgumentException::ClassInfo, -10));
	EXPECT_EQ(Text(exception->GetMessage()), Messages::PObjectIsNotOwned);

	owner->Disown(child.get());
	HNObject hNativeOwner = nullptr;
	NObjectGetOwner(hChild, &hNativeOwner);
	EXPECT_EQ(hNativeOwner, hOwner) << "the core's owner is not touched";
	// Disown cleared only the class-level owner, so the core link has to be ended separately.
	NObjectDisown(hOwner, hChild);
}

TEST_F(ObjectClassTest, CloneWithoutCreateFromHandleFreesTheClone)
{
	HNObject hThing = NewThing();
	Owned<Tessivar::NObject> object(new Tessivar::NObject(hThing, ThingTypeOf(), false));
	cloneCount = 0;
	// The core clone is made first, which brings cloneCount to 1. Wrapping it then fails because a
	// plain NObject does not implement that step, and Clone must free the new handle before the
	// exception leaves it.
	EXPECT_THROW_N(object->Clone(), NNotImplementedException, -5);
	EXPECT_EQ(cloneCount, 1);
	EXPECT_EQ(liveClones, 0) << "the clone is freed";
	EXPECT_EQ(object->GetHandle(), hThing);

	// This type has no clone slot, so the call fails as not supported, a different exception from
	// the one above.
	Owned<Tessivar::NObject> plain(new Tessivar::NObject(NewObject(OtherTypeOf()), OtherTypeOf(), true));
	EXPECT_THROW_N(plain->Clone(), NNotSupportedException, -6);
}

TEST_F(ObjectClassTest, TypesAreCachedAndCompared)
{
	HNObject hThing = NewThing();
	Owned<Tessivar::NObject> object(new Tessivar::NObject(hThing, ThingTypeOf(), false));
	Tessivar::NType *pType = object->GetType();
	ASSERT_NE(pType, nullptr);
	EXPECT_EQ(pType->GetHandle(), ThingTypeOf());
	EXPECT_EQ(object->GetType(), pType);

	Owned<Tessivar::NType> same(Tessivar::NType::Create(ThingTypeOf())), other(Tessivar::NType::Create(OtherTypeOf()));
	EXPECT_TRUE(pType->Equals(pType));
	// Two separate class objects over one type handle are equal, so Equals goes by more than the
	// address of the object.
	EXPECT_TRUE(pType->Equals(same.get()));
	EXPECT_FALSE(pType->Equals(other.get()));
	EXPECT_FALSE(pType->Equals(nullptr));
	EXPECT_TRUE(pType->IsInstance(hThing));
	EXPECT_FALSE(other->IsInstance(hThing));
	EXPECT_EQ(pType->GetClassInfo(), &Tessivar::NType::ClassInfo);
}

// Class objects are shared between threads: the lazy caches are filled once,
// and a disposal on one thread is seen by a reader on another.
TEST_F(ObjectClassTest, ConcurrentCacheReadsAndDisposal)
{
	HNObject hThing = NewThing();
	Owned<Tessivar::NObject> object(new Tessivar::NObject(hThing, ThingTypeOf(), false));
	Tessivar::NType *seen[2] = {};
	std::atomic<int> ready{0};
	std::vector<std::thread> readers;
	// pSeen refers to an array element, so each lambda writes its own slot even after the loop has
	// moved on. The slots are read only after both joins.
	for (Tessivar::NType *&pSeen : seen)
		readers.emplace_back([&] {
			// A small barrier: both threads spin until the count is 2, so that their first GetType
			// calls overlap and compete to fill the cache.
			ready++;
			while (ready < 2) std::this_thread::yield();
			pSeen = object->GetType();
		});
	for (std::thread &reader : readers) reader.join();
	EXPECT_NE(seen[0], nullptr);
	EXPECT_EQ(seen[0], seen[1]);

	// If the disposal never became visible to this thread, the loop would not end and the test
	// would hang instead of failing an expectation.
	std::thread watcher([&] {
		while (!object->IsDisposed()) std::this_thread::yield();
	});
	std::thread freeing([&] { NObjectFree(hThing); });
	freeing.join();
	watcher.join();
	EXPECT_TRUE(object->IsDisposed());
}

TEST_F(ObjectClassTest, ModulesAreWrappedByTheirHandle)
{
	EXPECT_EQ(NModule::FromHandle(nullptr), nullptr);
	Owned<NModule> core(NModule::FromHandle(NCoreModuleOf()));
	ASSERT_NE(core, nullptr);
	EXPECT_EQ(core->GetClassInfo(), &NModule::ClassInfo);
	EXPECT_EQ(core->GetHandle(), NCoreModuleOf());
	EXPECT_EQ(core->GetOwner(), core.get()) << "a module owns itself";
	// Deletes only the wrapper; the core module must outlive it.
	core.reset();
	EXPECT_NE(NModuleTypeOf(), nullptr) << "the module stays registered";

	EXPECT_THROW_N(NModule::FromHandle(NewThing()), NArgumentException, -10);
}

} // namespace ObjectClassCases
