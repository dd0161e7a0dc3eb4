/*
 * Checks how the wrapper classes share the lifetime of kit objects: claiming and releasing
 * handles, noticing disposal, owner links, cloning, type comparison, the static type table and the
 * class records. Two kit types defined here, one cloneable and one not, supply the objects. The
 * fixture creates them and attaches a disposal counter to each, so a test can tell whether a
 * wrapper freed its handle or left it alone. Clones are made by the kit outside the fixture and
 * are counted separately in a global.
 */
#include "WxTestSupport.h"
#include <NTypeDefinition.h>
#include <wxNObject.h>
#include <wxNStatics.h>
#include <memory>
#include <vector>

namespace ObjectCases
{

using namespace Tessivar;
using WxTest::Catch;

namespace
{

::NType thingTypeRecord;
::NType otherTypeRecord;

// Raised by CloneThing and lowered by ForgetClone when a clone is disposed, so it is back at 0
// once no copy has leaked.
int liveClones = 0;

void ForgetClone(HNObject, void *) noexcept
{
	--liveClones;
}

// Makes a fresh object of the source's own type; nothing else is copied. The dispose callback goes
// on the clone, not on the source, so only the end of a copy lowers the count.
NResult CloneThing(HNObject hObject, HNObject *phClonedObject) noexcept
{
	const NResult result = NObjectCreate(hObject->hType, phClonedObject);
	if (N_FAILED(result)) return result;
	++liveClones;
	return NObjectAddDisposeCallback(*phClonedObject, ForgetClone, nullptr);
}

void SetThingSlots(::NType &type) noexcept
{
	type.isCloneable = NTrue;
	type.pClone = CloneThing;
}

// A kit type whose objects can be cloned, and one whose objects cannot.
HNType ThingTypeOf() noexcept
{
	// Called again and again with the same record, and the tests rely on getting the same handle
	// each time, as when a clone's type is compared with ThingTypeOf().
	return NTypeDefine<::NObject>(thingTypeRecord, {.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NObjectTypeOf,
		.szName = u"WxTestThing", .pSetSlots = SetThingSlots});
}

// Sets no slots, so its objects lack the clone function and the kit answers Clone() with
// N_E_NOT_SUPPORTED.
HNType OtherTypeOf() noexcept
{
	return NTypeDefine<::NObject>(otherTypeRecord,
		{.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NObjectTypeOf, .szName = u"WxTestOther"});
}

// A wrapper class that wraps further handles of its kind.
class Thing : public wxNObject
{
public:
	Thing(HNObject handle, bool claim) : wxNObject(handle, ThingTypeOf(), claim) {}
	// The new wrapper claims the handle, so deleting the result of Clone() also frees the kit
	// copy.
	wxNObject *CreateFromHandle(HNObject handle) override { return new Thing(handle, true); }
};

void CountDisposal(HNObject, void *pParam) noexcept
{
	++*static_cast<int *>(pParam);
}

class ObjectTest : public ::testing::Test
{
protected:
	// A new kit object that counts its disposals; what the test leaves
	// alive is freed at the end.
	HNObject NewObject(HNType hType)
	{
		// The index passed to Disposed() is the order of these calls: the first object of a test
		// is 0, the next 1.
		HNObject hObject = nullptr;
		EXPECT_EQ(NObjectCreate(hType, &hObject), N_OK);
		// Each counter has its own heap allocation because the callback keeps its address; plain
		// ints in the vector would move when it grows.
		disposals_.push_back(std::make_unique<int>(0));
		EXPECT_EQ(NObjectAddDisposeCallback(hObject, CountDisposal, disposals_.back().get()), 1);
		objects_.push_back(hObject);
		return hObject;
	}
	bool Disposed(size_t index) const { return *disposals_[index] != 0; }
	void TearDown() override
	{
		// Goes from the newest object to the oldest and skips those already disposed, since
		// freeing them again would touch dead memory.
		for (size_t i = objects_.size(); i-- > 0;)
			if (!Disposed(i)) NObjectFree(objects_[i]);
		// Drops any error a refused call has recorded, so that it does not carry over into the
		// next test.
		NErrorClear();
	}

	// Runs parallel to disposals_: the same index means the same object in both.
	std::vector<HNObject> objects_;
	std::vector<std::unique_ptr<int>> disposals_;
};

TEST_F(ObjectTest, WrongTypeIsRefusedAndAClaimedHandleFreed)
{
	HNObject hOther = NewObject(OtherTypeOf());
	EXPECT_THROW_WX(wxNObject(hOther, ThingTypeOf(), false), wxNArgumentException,
		"handle is not an instance of hRequiredType");
	// Without a claim the refused constructor must leave the handle alone, which also keeps it
	// valid for the second attempt.
	EXPECT_FALSE(Disposed(0));
	// Claimed, the handle is gone with the failed constructor: the test's
	// clean-up would free it a second time otherwise (AddressSanitizer).
	EXPECT_THROW_WX(wxNObject(hOther, ThingTypeOf(), true), wxNArgumentException,
		"handle is not an instance of hRequiredType");
	EXPECT_TRUE(Disposed(0));

	EXPECT_THROW_WX(wxNObject(nullptr, ThingTypeOf(), false), wxNArgumentNullException, "handle is NULL");
	// A handle without a required type is refused, while a null handle with a null type, just
	// below, makes an empty wrapper that can be deleted.
	EXPECT_THROW_WX(wxNObject(NewObject(ThingTypeOf()), nullptr, false), wxNArgumentException,
		"handle is not NULL");
	delete new wxNObject(nullptr, nullptr, false);
}

TEST_F(ObjectTest, ClaimedHandlesAreFreedWithTheWrapperOnce)
{
	HNObject hThing = NewObject(ThingTypeOf());
	// Starts unclaimed, so the later disposal can only come from the explicit ClaimHandle().
	auto wrapper = std::make_unique<Thing>(hThing, false);
	wrapper->ClaimHandle();
	EXPECT_THROW_WX(wrapper->ClaimHandle(), wxNInvalidOperationException, "Handle is already claimed");
	wrapper.reset();
	EXPECT_TRUE(Disposed(0));

	// Released, the handle stays with the caller.
	hThing = NewObject(ThingTypeOf());
	wrapper = std::make_unique<Thing>(hThing, true);
	EXPECT_EQ(wrapper->ReleaseHandle(), hThing);
	EXPECT_THROW_WX(wrapper->ReleaseHandle(), wxNInvalidOperationException, "The NObject does not own its handle");
	// Releasing gives up ownership only: the wrapper still refers to the handle, but its end no
	// longer frees it.
	EXPECT_EQ(wrapper->GetHandle(), hThing);
	wrapper.reset();
	EXPECT_FALSE(Disposed(1));
}

TEST_F(ObjectTest, DisposedObjectsAreNoticed)
{
	HNObject hOwner = NewObject(ThingTypeOf());
	HNObject hChild = NewObject(ThingTypeOf());
	ASSERT_EQ(NObjectOwn(hOwner, hChild), N_OK);
	// Claimed, but the kit object has an owner, which frees it.
	auto wrapper = std::make_unique<Thing>(hChild, true);
	NObjectFreeOwned(hOwner, hChild);
	EXPECT_TRUE(Disposed(1));
	EXPECT_TRUE(wrapper->IsDisposed());
	EXPECT_THROW_WX(wrapper->GetHandle(), wxNInvalidOperationException, "Native object is disposed");
	EXPECT_THROW_WX(wrapper->ReleaseHandle(), wxNInvalidOperationException, "Native object is disposed");
	EXPECT_THROW_WX(wrapper->GetNativeType(), wxNInvalidOperationException, "Native object is disposed");
	wrapper.reset(); // touches nothing of the freed object (AddressSanitizer)

	EXPECT_THROW_WX(wxNObject::HandleOf(nullptr), wxNNullReferenceException,
		WxTest::DefaultText(N_E_NULL_REFERENCE));
}

TEST_F(ObjectTest, OwnerLinksFollowTheKitObjects)
{
	HNObject hOwner = NewObject(ThingTypeOf());
	HNObject hChild = NewObject(ThingTypeOf());
	HNObject hStranger = NewObject(ThingTypeOf());
	Thing owner(hOwner, false), child(hChild, false), stranger(hStranger, false);

	EXPECT_THROW_WX(owner.Own(nullptr), wxNArgumentNullException, "pObject is NULL");
	// Own() does not create the kit ownership, it only mirrors it, so it is refused until
	// NObjectOwn has linked the two objects.
	EXPECT_THROW_WX(owner.Own(&child), wxNArgumentException,
		"The native NObject wrapped by this is not owned by native NObject wrapped by pValue");
	ASSERT_EQ(NObjectOwn(hOwner, hChild), N_OK);
	EXPECT_THROW_WX(child.SetOwner(nullptr), wxNArgumentException,
		"The native NObject wrapped by this has an owner and pValue is NULL");
	EXPECT_THROW_WX(stranger.Own(&child), wxNArgumentException,
		"The native NObject wrapped by this is not owned by native NObject wrapped by pValue");
	owner.Own(&child);
	EXPECT_EQ(child.GetOwnerLink(), &owner);
	EXPECT_TRUE(child.IsOwnerSet());

	// Disowning NULL is accepted silently, as is disowning a child whose link is already gone,
	// further down.
	owner.Disown(nullptr);
	EXPECT_THROW_WX(stranger.Disown(&child), wxNArgumentException,
		"The specified pObject is not owned by this NObject");
	owner.Disown(&child);
	EXPECT_EQ(child.GetOwnerLink(), nullptr);
	owner.Disown(&child);
	// Disown() cleared just the link between the wrappers; the kit owner still holds the child and
	// frees it here.
	NObjectFreeOwned(hOwner, hChild);
}

TEST_F(ObjectTest, DummyOwnersGoWithTheLinkToThem)
{
	HNObject hOwner = NewObject(ThingTypeOf());
	HNObject hChild = NewObject(ThingTypeOf());
	ASSERT_EQ(NObjectOwn(hOwner, hChild), N_OK);
	{
		Thing child(hChild, false);
		child.SetOwner(new wxNDummyObject(hOwner));
		// Replacing the link deletes the placeholder (LeakSanitizer).
		child.SetOwner(new wxNDummyObject(hOwner));
	} // and so does the wrapper's end
	// The placeholder does not own the handle it stands for: deleting both placeholders left the
	// owner alive.
	EXPECT_FALSE(Disposed(0));
	NObjectFreeOwned(hOwner, hChild);
}

TEST_F(ObjectTest, CloneMakesAClaimedCopyOrNothing)
{
	Thing thing(NewObject(ThingTypeOf()), true);
	std::unique_ptr<wxNObject> copy(thing.Clone());
	ASSERT_TRUE(copy);
	EXPECT_TRUE(dynamic_cast<Thing *>(copy.get()));
	EXPECT_NE(copy->GetHandle(), thing.GetHandle());
	HNType hType = nullptr;
	ASSERT_EQ(NObjectGetType(copy->GetHandle(), &hType), N_OK);
	EXPECT_EQ(hType, ThingTypeOf());
	EXPECT_EQ(liveClones, 1);
	copy.reset(); // frees its copy
	EXPECT_EQ(liveClones, 0);

	// A class that cannot wrap further handles leaves no copy behind.
	wxNObject plain(NewObject(ThingTypeOf()), ThingTypeOf(), true);
	EXPECT_THROW_WX(plain.Clone(), wxNNotImplementedException,
		WxTest::DefaultText(N_E_NOT_IMPLEMENTED));
	EXPECT_EQ(liveClones, 0);
	// Kit types that cannot be cloned are refused by the kit.
	wxNObject other(NewObject(OtherTypeOf()), OtherTypeOf(), true);
	// Caught by hand because only the code is checked here, whereas EXPECT_THROW_WX would also
	// need the exact message.
	WxTest::ExceptionPtr refused = Catch([&] { other.Clone(); });
	ASSERT_TRUE(refused);
	EXPECT_EQ(refused->GetCode(), N_E_NOT_SUPPORTED);
}

TEST_F(ObjectTest, TypeWrappersCompareAndTestInstances)
{
	Thing thing(NewObject(ThingTypeOf()), true);
	// Asking twice gives the same wrapper, which the test does not delete. Equals() compares the
	// types behind the wrappers, so the separately built thingType matches too.
	wxNType *pType = thing.GetNativeType();
	EXPECT_EQ(thing.GetNativeType(), pType);
	wxNType thingType(ThingTypeOf()), objectType(NObjectTypeOf()), otherType(OtherTypeOf());
	EXPECT_TRUE(pType->Equals(&thingType));
	EXPECT_TRUE(pType->Equals(pType));
	EXPECT_FALSE(pType->Equals(&otherType));
	EXPECT_FALSE(pType->Equals(nullptr));
	EXPECT_TRUE(objectType.IsInstance(thing.GetHandle()));
	EXPECT_FALSE(otherType.IsInstance(thing.GetHandle()));
	EXPECT_THROW_WX(wxNType(nullptr), wxNArgumentNullException, "handle is NULL");
}

TEST(StaticsTest, TheTableBuildsAndFreesTheTypeWrappers)
{
	wxNStaticsInit();
	ASSERT_TRUE(wxNObject::NativeType);
	ASSERT_TRUE(wxNType::NativeType);
	EXPECT_EQ(wxNObject::NativeType->GetHandle(), NObjectTypeOf());
	// Type handles are kit objects themselves, so the type of NObject counts as an instance of
	// NType.
	EXPECT_TRUE(wxNType::NativeType->IsInstance(NObjectTypeOf()));
	wxNStaticsExit();
	EXPECT_EQ(wxNObject::NativeType, nullptr);
	EXPECT_EQ(wxNType::NativeType, nullptr);
}

TEST(ClassRecordsTest, EveryWrapperClassHasItsRecord)
{
	// Pairs of a class and its direct base. For wxNPalmScanner the record must name wxNFScanner,
	// and IsKindOf then follows the chain up to wxNObject.
	const std::pair<const char *, const char *> records[] = {{"wxNObject", "wxObject"},
		{"wxNDummyObject", "wxNObject"}, {"wxNType", "wxNObject"}, {"wxNMutex", "wxNWaitObject"},
		{"wxNEMatchingDetails", "wxNXMatchingDetails"}, {"wxNXMatchingDetails", "wxNMatchingDetailsBase"},
		{"wxNPalmScanner", "wxNFScanner"}, {"wxNIrisScanner", "wxNBiometricDevice"}, {"wxIrisCamera", "wxNObject"}};
	for (const auto &[name, base] : records)
	{
		const wxClassInfo *pClass = wxClassInfo::FindClass(name);
		ASSERT_TRUE(pClass) << name;
		// The record holds the base name as toolkit text, so the narrow literal is converted first
		// and the characters are compared, not the pointers.
		EXPECT_STREQ(pClass->GetBaseClassName1(), wxString(base).wc_str()) << name;
		EXPECT_TRUE(pClass->IsKindOf(wxCLASSINFO(wxNObject))) << name;
	}
}

}

} // namespace ObjectCases
