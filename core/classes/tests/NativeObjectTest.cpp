/*
 * Exercises class objects that carry their core header inside the same allocation, so the handle
 * and the class object live and die together. TestNative supplies a concrete type, and the cases
 * reach it from both sides: through core calls on the handle and through class calls on the
 * pointer. The destructor counter and the last error are shared between cases, so the fixture
 * resets the first before each case and clears the second after it.
 */
#include <KitClassTest.h>
#include <KitMessages.h>
#include <KitTest.h>
#include <NNativeObject.hpp>
#include <NTypeDefinition.h>
#include <memory>

namespace NativeObjectCases
{

using namespace Tessivar;
using Internal::NNativeObject;
using Internal::NNativeObjectInstance;
using KitClassTest::MarkDisposed;
using KitClassTest::Text;
namespace Messages = KitMessages::Classes;

namespace
{

int destroyedNatives = 0;

// A native class as the engine writes them: its type derives from the
// NNativeObject type and its class object carries the header.
class TestNative : public NNativeObject
{
public:
	TestNative();
	~TestNative() override { ++destroyedNatives; }
	// Builds a default object and does not copy value. The clone test relies on this: a source
	// holding 3 yields a clone holding 7, which shows that the core went through this method.
	Tessivar::NObject *Clone() override { return new TestNative(); }
	int value = 7;
};

::NType testNativeTypeRecord;

HNType TestNativeTypeOf() noexcept
{
	// The same static record is passed on every call, and the tests expect each call to give the
	// same handle. nativeOffset is the distance from the class object to its header, which is
	// needed to get from a handle back to the object.
	return NTypeDefine<NNativeObjectInstance<TestNative>, NNativeObjectInstance<NNativeObject>>(testNativeTypeRecord,
		{.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NNativeObjectTypeOf, .szName = u"TestNative",
			.nativeOffset = NNativeObject::NativeOffset()});
}

TestNative::TestNative() : NNativeObject(TestNativeTypeOf())
{
}

class NativeObjectTest : public ::testing::Test
{
protected:
	void SetUp() override { destroyedNatives = 0; }
	void TearDown() override { NErrorClear(); }
};

}

TEST_F(NativeObjectTest, EmbeddedHeaderIsTheHandle)
{
	std::unique_ptr<TestNative> native(new TestNative());
	HNObject handle = native->GetHandle();
	// Distance in bytes from the start of the class object to its embedded header. It must equal
	// sizeof(NObject), so the header sits directly behind the base part, and the type record must
	// hold the same number.
	const auto offset = reinterpret_cast<char *>(handle) - reinterpret_cast<char *>(native.get());
	EXPECT_EQ(offset, NNativeObject::NativeOffset());
	EXPECT_EQ(static_cast<size_t>(offset), sizeof(Tessivar::NObject));
	EXPECT_EQ(reinterpret_cast<::NType *>(NNativeObjectTypeOf())->nativeOffset, offset);
	EXPECT_EQ(NNativeObject::FromHandle(handle), native.get());
	EXPECT_EQ(native->CreateFromHandle(handle), native.get());
	EXPECT_EQ(NNativeObject::FromHandle(nullptr), nullptr);

	HNType hType = nullptr;
	ASSERT_EQ(NObjectGetType(handle, &hType), N_OK);
	EXPECT_EQ(hType, TestNativeTypeOf());
	EXPECT_TRUE(native->GetType()->IsInstance(handle));
	EXPECT_EQ(native->GetClassInfo()->pBase, &Tessivar::NObject::ClassInfo);
	// Ownership of an embedded header cannot be moved: claiming is not supported, and releasing is
	// an invalid operation.
	EXPECT_THROW_N(native->ClaimHandle(), NNotSupportedException, -6);
	EXPECT_THROW_N(native->ReleaseHandle(), NInvalidOperationException, -7);
}

TEST_F(NativeObjectTest, FreeingTheHandleDeletesTheClassObject)
{
	// Held by a raw pointer because freeing the handle runs the destructor; a unique_ptr would
	// delete the object a second time.
	TestNative *pNative = new TestNative();
	bool disposed = false;
	ASSERT_EQ(NObjectAddDisposeCallback(pNative->GetHandle(), MarkDisposed, &disposed), 1);
	EXPECT_TRUE(NObjectFree(pNative->GetHandle()));
	EXPECT_EQ(destroyedNatives, 1);
	EXPECT_TRUE(disposed);
}

TEST_F(NativeObjectTest, DeletingTheClassObjectDisposesTheCoreObject)
{
	TestNative *pNative = new TestNative();
	bool disposed = false;
	ASSERT_EQ(NObjectAddDisposeCallback(pNative->GetHandle(), MarkDisposed, &disposed), 1);
	// The borrower wraps the same handle without owning it. After the delete it must throw from
	// GetHandle instead of returning a pointer to freed memory.
	std::unique_ptr<Tessivar::NObject> borrower(new Tessivar::NObject(pNative->GetHandle(), NNativeObjectTypeOf(), false));
	delete pNative;
	EXPECT_TRUE(disposed);
	EXPECT_THROW_N(borrower->GetHandle(), NInvalidOperationException, -7);
}

TEST_F(NativeObjectTest, AbstractBaseCannotBeInstantiated)
{
	// The constructor throws, so the delete is never reached; it only matters if construction
	// wrongly succeeds.
	NExceptionPtr exception = KitClassTest::Catch([] { delete new NNativeObject(NNativeObjectTypeOf()); });
	ASSERT_TRUE(KitClassTest::IsException(exception.get(), NArgumentException::ClassInfo, -10));
	EXPECT_EQ(Text(exception->GetMessage()), u"hType is an abstract NType");
}

TEST_F(NativeObjectTest, CoreCannotCreateNativeObjects)
{
	HNObject hObject = nullptr;
	EXPECT_EQ(NObjectCreate(TestNativeTypeOf(), &hObject), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, Messages::NativeObjectNeedsNew, nullptr);
	EXPECT_EQ(hObject, nullptr);
}

TEST_F(NativeObjectTest, CoreClonesThroughTheClass)
{
	TestNative *pNative = new TestNative();
	pNative->value = 3;
	HNObject hClone = nullptr;
	EXPECT_EQ(NObjectClone(pNative->GetHandle(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "phClonedObject is NULL", "phClonedObject");

	ASSERT_EQ(NObjectClone(pNative->GetHandle(), &hClone), N_OK);
	auto *pClone = dynamic_cast<TestNative *>(NNativeObject::FromHandle(hClone));
	ASSERT_NE(pClone, nullptr);
	EXPECT_NE(pClone, pNative);
	EXPECT_EQ(pClone->value, 7);
	EXPECT_TRUE(NObjectFree(hClone));
	EXPECT_TRUE(NObjectFree(pNative->GetHandle()));
	// One destruction for the clone and one for the source.
	EXPECT_EQ(destroyedNatives, 2);
}

TEST_F(NativeObjectTest, CloneSlotChecksItsArguments)
{
	// Takes the slot straight from the type record, so that its own argument checks run and not
	// those of NObjectClone.
	const NTypeCloneProc clone = reinterpret_cast<::NType *>(NNativeObjectTypeOf())->pClone;
	HNObject hClone = nullptr;
	EXPECT_EQ(clone(nullptr, &hClone), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hObject is NULL", "hObject");
	// A type is a core object, but not a native one.
	EXPECT_EQ(clone(NObjectTypeOf(), &hClone), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hObject type is not the one that is expected", "hObject");
}

TEST_F(NativeObjectTest, NativeOwnership)
{
	std::unique_ptr<TestNative> parent(new TestNative()), stranger(new TestNative()), child(new TestNative());
	EXPECT_THROW_N(parent->Own(nullptr), NArgumentNullException, -11);
	// For native objects Own alone sets both links: the core's owner handle and the class-level
	// owner.
	parent->Own(child.get());
	HNObject hOwner = nullptr;
	ASSERT_EQ(NObjectGetOwner(child->GetHandle(), &hOwner), N_OK);
	EXPECT_EQ(hOwner, parent->GetHandle());
	EXPECT_EQ(child->GetOwner(), parent.get());

	NExceptionPtr exception = KitClassTest::Catch([&] { stranger->Own(child.get()); });
	ASSERT_TRUE(KitClassTest::IsException(exception.get(), NArgumentException::ClassInfo, -10));
	EXPECT_EQ(Text(exception->GetMessage()), Messages::PObjectAlreadyHasAnOwner);
	exception = KitClassTest::Catch([&] { stranger->Disown(child.get()); });
	ASSERT_TRUE(KitClassTest::IsException(exception.get(), NArgumentException::ClassInfo, -10));
	EXPECT_EQ(Text(exception->GetMessage()), Messages::PObjectIsNotOwned);

	parent->Disown(child.get());
	ASSERT_EQ(NObjectGetOwner(child->GetHandle(), &hOwner), N_OK);
	EXPECT_EQ(hOwner, nullptr);

	// SetOwner accepts only the owner the object already has: null here, and stranger once Own has
	// run.
	child->SetOwner(nullptr);
	stranger->Own(child.get());
	child->SetOwner(stranger.get());
	EXPECT_EQ(child->GetOwner(), stranger.get());
	// Ends the ownership before the unique pointers delete child and stranger one by one.
	stranger->Disown(child.get());
}

} // namespace NativeObjectCases
