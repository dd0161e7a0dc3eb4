/*
 * Drives the runtime type system through its C functions: base links and ownership of type
 * objects, instance and subclass queries, names, registration of new type records, and the routing
 * of parameter calls to a type's procedures. TypeTest gives each test one base and one derived
 * object; ParameterTest adds an object whose type logs the calls it receives in
 * TestTypes::parameterCalls, which the tests then read back. Refusals are checked by the returned
 * code and by the recorded last error. Two types are defined here on first use and keep static
 * records, so a process goes through their first successful definition just once.
 */
#include <KitMessages.h>
#include <KitTest.h>
#include <messages/ObjectsMessages.h>
#include <NMemory.h>
#include <NObject.h>
#include <NTypeDefinition.h>
#include <cstring>
#include <thread>
#include "ObjectTestTypes.h"

namespace TypeCases
{

using namespace KitMessages;

namespace
{

class TypeTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Starts each test without a recorded error, so that later checks see only what the test
		// itself caused.
		NErrorClear();
		hObject_ = nullptr;
		ASSERT_EQ(N_OK, NObjectCreate(TestBaseTypeOf(), &hObject_));
		hDerived_ = nullptr;
		ASSERT_EQ(N_OK, NObjectCreate(TestDerivedTypeOf(), &hDerived_));
	}

	void TearDown() override
	{
		NObjectFree(hObject_);
		NObjectFree(hDerived_);
	}

	HNObject hObject_;  // a TestBase
	HNObject hDerived_; // a TestDerived
};

}

TEST_F(TypeTest, RootTypesAreSelfOwnedTypesOfTypeNType)
{
	HNType hObjectType = NObjectTypeOf();
	HNType hTypeType = NTypeTypeOf();
	EXPECT_EQ(hTypeType, hObjectType->hType);
	EXPECT_EQ(hTypeType, hTypeType->hType);
	EXPECT_EQ(hTypeType, TestBaseTypeOf()->hType);
	// A type object names itself as its owner and has a live count of 1 once it is registered.
	for (HNType hType : {hObjectType, hTypeType, TestBaseTypeOf()})
	{
		EXPECT_EQ(hType, hType->hOwner);
		EXPECT_EQ(1, hType->live);
	}
	// The handle points at the object header that opens the NType record, so the cast reaches the
	// fields behind it.
	const NType &objectType = *reinterpret_cast<const NType *>(hObjectType);
	// size is the size of the type's own record, while instanceSize is the size of the objects
	// made from it. For NObject these are sizeof(NType) and sizeof(NObject).
	EXPECT_EQ(sizeof(NType), objectType.size);
	EXPECT_EQ(sizeof(NObject), objectType.instanceSize);
	EXPECT_EQ(reinterpret_cast<NModuleOfProc>(NCoreModuleOf), objectType.pModuleOf);
	const NType &typeType = *reinterpret_cast<const NType *>(hTypeType);
	// The instances of NType are type records themselves, so here the instance size is
	// sizeof(NType).
	EXPECT_EQ(sizeof(NType), typeType.instanceSize);
	EXPECT_EQ(hObjectType, typeType.hBaseType);
}

TEST_F(TypeTest, IsInstanceFollowsBaseLinks)
{
	struct Case
	{
		const char *name;
		HNType hType;
		HNObject hObject;
		NBool expected;
	};
	// A type object counts as an instance of NType and, through the base link of NType, of
	// NObject. A null object is an instance of nothing, not even of the root, and asking about it
	// is no error.
	const Case cases[] = {
		{"NObject, object", NObjectTypeOf(), hObject_, NTrue},
		{"NObject, type object", NObjectTypeOf(), NTypeTypeOf(), NTrue},
		{"NType, type object", NTypeTypeOf(), TestBaseTypeOf(), NTrue},
		{"NType, object", NTypeTypeOf(), hObject_, NFalse},
		{"base, derived object", TestBaseTypeOf(), hDerived_, NTrue},
		{"derived, base object", TestDerivedTypeOf(), hObject_, NFalse},
		{"sibling", TestCloneableTypeOf(), hDerived_, NFalse},
		{"NULL object", TestBaseTypeOf(), nullptr, NFalse},
		{"NULL object, root", NObjectTypeOf(), nullptr, NFalse},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		// Starts at a value that no row expects, so a call that returned N_OK without writing its
		// result would fail the comparison.
		NBool result = -1;
		EXPECT_EQ(N_OK, NTypeIsInstance(c.hType, c.hObject, &result));
		EXPECT_EQ(c.expected, result);
	}
}

TEST_F(TypeTest, IsInstanceChecksTypeThenResult)
{
	NBool result;
	EXPECT_EQ(N_E_ARGUMENT_NULL, NTypeIsInstance(nullptr, hObject_, &result));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, HTypeIsNull, "hType");
	// An object handle can be passed where a type handle is wanted without a cast, so this mistake
	// compiles and has to be caught at run time.
	EXPECT_EQ(N_E_ARGUMENT, NTypeIsInstance(hObject_, hObject_, &result));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, HTypeTypeIsNotExpected, "hType");
	EXPECT_EQ(N_E_ARGUMENT_NULL, NTypeIsInstance(TestBaseTypeOf(), hObject_, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PValueIsNull, "pValue");
	// Repeats the null check with the root type, whose answer needs no walk along the base links.
	// A shortcut for the root must not skip the check of pValue.
	EXPECT_EQ(N_E_ARGUMENT_NULL, NTypeIsInstance(NObjectTypeOf(), hObject_, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PValueIsNull, "pValue");
}

TEST_F(TypeTest, SubclassAndAssignability)
{
	struct Case
	{
		const char *name;
		HNType hType, hOtherType;
		NBool isSubclass, isAssignable;
	};
	// The two queries look in opposite directions. With hType as the derived type and hOtherType
	// as its base, hType is a subclass but is not assignable from the base; swapping the two swaps
	// both answers. Only the subclass test is strict: a type is assignable from itself but is not
	// its own subclass.
	const Case cases[] = {
		{"itself", TestBaseTypeOf(), TestBaseTypeOf(), NFalse, NTrue},
		{"derived of base", TestDerivedTypeOf(), TestBaseTypeOf(), NTrue, NFalse},
		{"base of derived", TestBaseTypeOf(), TestDerivedTypeOf(), NFalse, NTrue},
		{"derived of root", TestDerivedTypeOf(), NObjectTypeOf(), NTrue, NFalse},
		{"root of derived", NObjectTypeOf(), TestDerivedTypeOf(), NFalse, NTrue},
		{"siblings", TestCloneableTypeOf(), TestDerivedTypeOf(), NFalse, NFalse},
		{"NType of NObject", NTypeTypeOf(), NObjectTypeOf(), NTrue, NFalse},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		NBool value = -1;
		ASSERT_EQ(N_OK, NTypeIsSubclassOf(c.hType, c.hOtherType, &value));
		EXPECT_EQ(c.isSubclass, value);
		ASSERT_EQ(N_OK, NTypeIsAssignableFrom(c.hType, c.hOtherType, &value));
		EXPECT_EQ(c.isAssignable, value);
	}
}

TEST_F(TypeTest, TwoTypeQueriesCheckTypeOtherTypeThenValue)
{
	using Query = NResult (*)(HNType, HNType, NBool *);
	struct Case
	{
		HNType hType, hOtherType;
		bool withValue;
		NResult code;
		const char *message;
		const char *param;
	};
	// Every argument after the faulty one is bad as well, so the reported parameter shows which
	// check runs first. In the second row hOtherType and pValue are both null, yet the error names
	// hType.
	const Case cases[] = {
		{nullptr, nullptr, false, N_E_ARGUMENT_NULL, HTypeIsNull, "hType"},
		{hObject_, nullptr, false, N_E_ARGUMENT, HTypeTypeIsNotExpected, "hType"},
		{TestBaseTypeOf(), nullptr, false, N_E_ARGUMENT_NULL, HOtherTypeIsNull, "hOtherType"},
		{TestBaseTypeOf(), hObject_, false, N_E_ARGUMENT, HOtherTypeTypeIsNotExpected, "hOtherType"},
		{TestBaseTypeOf(), TestBaseTypeOf(), false, N_E_ARGUMENT_NULL, PValueIsNull, "pValue"},
	};
	// Both queries have the same signature and must make the same checks in the same order, so one
	// table serves for both.
	for (Query query : {Query(NTypeIsSubclassOf), Query(NTypeIsAssignableFrom)})
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.message);
			NBool value;
			EXPECT_EQ(c.code, query(c.hType, c.hOtherType, c.withValue ? &value : nullptr));
			EXPECT_LAST_ERROR(c.code, c.message, c.param);
		}
}

TEST_F(TypeTest, TypeFlagsAndBase)
{
	struct Case
	{
		const char *name;
		HNType hType;
		HNType hBase;
		NBool isAbstract, isCloneable, supportsParameters;
	};
	// Each flag is true in at least one row and false in others, so an answer that never changes
	// would fail. TestAbstract and TestCloneable share a base and differ in two flags, which shows
	// that the flags belong to the type asked about.
	const Case cases[] = {
		{"NObject", NObjectTypeOf(), nullptr, NTrue, NFalse, NFalse},
		{"NType", NTypeTypeOf(), NObjectTypeOf(), NFalse, NFalse, NFalse},
		{"TestAbstract", TestAbstractTypeOf(), TestBaseTypeOf(), NTrue, NFalse, NFalse},
		{"TestCloneable", TestCloneableTypeOf(), TestBaseTypeOf(), NFalse, NTrue, NFalse},
		{"TestParameters", TestParametersTypeOf(), NObjectTypeOf(), NFalse, NFalse, NTrue},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		// Starts as a non-null handle that no row expects, so the null base of NObject passes only
		// if the call really writes it.
		HNType hBase = hObject_;
		NBool value = -1;
		ASSERT_EQ(N_OK, NTypeGetBaseType(c.hType, &hBase));
		EXPECT_EQ(c.hBase, hBase);
		ASSERT_EQ(N_OK, NTypeIsAbstract(c.hType, &value));
		EXPECT_EQ(c.isAbstract, value);
		ASSERT_EQ(N_OK, NTypeIsCloneable(c.hType, &value));
		EXPECT_EQ(c.isCloneable, value);
		ASSERT_EQ(N_OK, NTypeSupportsParameters(c.hType, &value));
		EXPECT_EQ(c.supportsParameters, value);
	}
	EXPECT_EQ(N_E_ARGUMENT_NULL, NTypeGetBaseType(NTypeTypeOf(), nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PhValueIsNull, "phValue");
	// Both arguments are bad here, and the error for hType wins over the one for the null result
	// pointer.
	EXPECT_EQ(N_E_ARGUMENT, NTypeIsAbstract(hObject_, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, HTypeTypeIsNotExpected, "hType");
}

TEST_F(TypeTest, NamesInBothWidthsWithTheCallerBufferConvention)
{
	// A null buffer only measures. The returned length leaves out the terminator, so "NObject"
	// gives 7, while the size passed in must count it, which makes 8 the smallest buffer that will
	// do.
	EXPECT_EQ(7, NTypeGetNameW(NObjectTypeOf(), nullptr, 0));
	NWChar wide[8];
	EXPECT_EQ(7, NTypeGetNameW(NObjectTypeOf(), wide, 8));
	EXPECT_EQ(std::u16string(u"NObject"), wide);
	NAChar narrow[9];
	EXPECT_EQ(8, NTypeGetNameA(TestBaseTypeOf(), narrow, 9));
	EXPECT_STREQ("TestBase", narrow);
	// "TestBase" has 8 characters and needs 9 with its terminator, so a size of 8 is refused
	// rather than filled with a shortened name.
	EXPECT_EQ(N_E_ARGUMENT, NTypeGetNameA(TestBaseTypeOf(), narrow, 8));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, ValueSizeIsInsufficient, "valueSize");
	EXPECT_EQ(N_E_ARGUMENT, NTypeGetNameW(hObject_, wide, 8));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, HTypeTypeIsNotExpected, "hType");
}

TEST_F(TypeTest, GetNameDiscardsTheCallersError)
{
	// Plants an error that the successful call below must clear. Type definition behaves the other
	// way round and keeps the caller's error, as
	// FailedRegistrationKeepsTheCallersErrorAndIsRetried shows.
	NErrorSetLastA(N_E_FAILED, "earlier", nullptr, 0, nullptr, NFalse);
	EXPECT_EQ(5, NTypeGetNameW(NTypeTypeOf(), nullptr, 0));
	EXPECT_NO_LAST_ERROR();
}

TEST_F(TypeTest, DerivedTypesInheritTheOperationsTheirBaseAdded)
{
	// The record of a derived type begins with the layout of its base's record, so it can be read
	// as a TestBaseType to reach pDescribe, the operation added behind the plain NType fields.
	const auto &derived = *reinterpret_cast<const TestBaseType *>(TestDerivedTypeOf());
	// Has to be fatal, because the next line calls through this pointer.
	ASSERT_NE(nullptr, derived.pDescribe);
	EXPECT_EQ(1, derived.pDescribe(hDerived_));
	// Init and dispose are each level's own.
	const auto &abstract = *reinterpret_cast<const TestBaseType *>(TestAbstractTypeOf());
	EXPECT_EQ(nullptr, abstract.type.pInit);
	EXPECT_EQ(nullptr, abstract.type.pDispose);
	EXPECT_EQ(derived.pDescribe, abstract.pDescribe);
}

namespace
{

// Stands for a loaded module. It is used here for its address, which only has to be non-null.
NObject fakeModule;
// What OtherModuleOf reports. FailedRegistrationKeepsTheCallersErrorAndIsRetried sets it to null
// for a while and must set it back, since the registration table relies on a non-null module.
HNModule loadedModule = &fakeModule;

// Passing this function instead of NCoreModuleOf marks a type as coming from another library than
// its base. The sizes claimed for the base are then compared with the base's real ones.
HNModule OtherModuleOf()
{
	return loadedModule;
}

HNModule UnloadedModuleOf()
{
	return nullptr;
}

// One refused call of NTypeRegister. The fields from pModuleOf to baseInstanceSize are its
// arguments after the record, in the same order, and the last three are the expected error.
struct Registration
{
	const char *name;
	NModuleOfProc pModuleOf;
	NUInt32 size, instanceSize;
	HNType hBaseType;
	NUInt32 baseSize, baseInstanceSize;
	NResult code;
	const char *message;
	const char *param;
};

}

TEST_F(TypeTest, RegistrationChecksTheBaseAndTheSizes)
{
	constexpr NUInt32 typeSize = sizeof(NType), objectSize = sizeof(NObject);
	// Each row breaks one rule and keeps the rest valid. In the first, the caller claims a base
	// record 8 bytes larger than the real one and raises its own size by 8 too, so that the size
	// is not below the claimed base size and only the mismatch with the base is left to report.
	// The two rows with NCoreModuleOf and a base claim the right base sizes but ask for 8 bytes
	// less themselves.
	const Registration cases[] = {
		{"other library, record size", OtherModuleOf, typeSize + 8, objectSize, NObjectTypeOf(), typeSize + 8, objectSize,
			N_E_ARGUMENT, IsNotCompatibleWithBase, "hType"},
		{"other library, instance size", OtherModuleOf, typeSize, objectSize, NObjectTypeOf(), typeSize, objectSize - 8,
			N_E_ARGUMENT, IsNotCompatibleWithBase, "hType"},
		{"other library, module not loaded", UnloadedModuleOf, typeSize, objectSize, NObjectTypeOf(), typeSize, objectSize,
			N_E_ARGUMENT, ModuleIsNotInitialized, "hType"},
		{"size below base size", NCoreModuleOf, typeSize - 8, objectSize, NObjectTypeOf(), typeSize, objectSize,
			N_E_ARGUMENT, SizeIsLessThanBaseSize, nullptr},
		{"instance size below base", NCoreModuleOf, typeSize, objectSize - 8, NObjectTypeOf(), typeSize, objectSize,
			N_E_ARGUMENT, InstanceSizeIsLessThanBase, nullptr},
		{"no base", NCoreModuleOf, typeSize, objectSize, nullptr, 0, 0, N_E_ARGUMENT, HasNullBaseType, "hType"},
	};
	for (const Registration &c : cases)
	{
		SCOPED_TRACE(c.name);
		// A fresh zeroed record for each row, so that the live count below can only come from this
		// call.
		NType record = {};
		EXPECT_EQ(c.code, NTypeRegister(&record.object, c.pModuleOf, c.size, c.instanceSize, c.hBaseType, c.baseSize,
			c.baseInstanceSize));
		EXPECT_LAST_ERROR(c.code, c.message, c.param);
		// A refused record must not look registered; a registered one has a live count of 1.
		EXPECT_EQ(0, record.object.live);
	}
}

TEST_F(TypeTest, RootRegistrationRefusesBaseSizes)
{
	// NObject is the one type that may have no base, so the null base is not what is refused here.
	// With no base there is nothing to measure, and a base size of 1 contradicts that. The live
	// root record is passed in, so a call that got through would change the type all the others
	// derive from.
	EXPECT_EQ(N_E_ARGUMENT, NTypeRegister(NObjectTypeOf(), NCoreModuleOf, sizeof(NType), sizeof(NObject), nullptr, 1, 0));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, BaseSizeIsNotZero, "baseSize");
	EXPECT_EQ(N_E_ARGUMENT, NTypeRegister(NObjectTypeOf(), NCoreModuleOf, sizeof(NType), sizeof(NObject), nullptr, 0, 1));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, BaseInstanceSizeIsNotZero, "baseInstanceSize");
}

TEST_F(TypeTest, BaseInTheSameLibraryIsTrustedAndItsRecordIsNotOverrun)
{
	// Sizes claimed beyond the base's real record: the registration succeeds
	// and copies no more than the base has.
	struct Padded
	{
		NType type;
		// Lies right behind the NType part, where a copy of the claimed size would land.
		char tail[64];
	} padded;
	// The pattern makes each byte that registration writes visible. It also leaves the pointers
	// non-null, so the null pInit checked below must have been written by the call.
	std::memset(&padded, 0x5A, sizeof(padded));
	ASSERT_EQ(N_OK, NTypeRegister(&padded.type.object, NCoreModuleOf, sizeof(Padded), sizeof(NObject), NObjectTypeOf(),
		sizeof(Padded), sizeof(NObject)));
	EXPECT_EQ(NObjectTypeOf(), padded.type.hBaseType);
	EXPECT_EQ(NTypeTypeOf(), padded.type.object.hType);
	EXPECT_EQ(&padded.type.object, padded.type.object.hOwner);
	// The operations are inherited from the base's record, while pInit is left empty for the new
	// type.
	EXPECT_EQ(reinterpret_cast<const NType *>(NObjectTypeOf())->pEquals, padded.type.pEquals);
	EXPECT_EQ(nullptr, padded.type.pInit);
	// The claimed base size is larger than NObject's record by at least the 64 bytes of the tail.
	// Copying that many bytes would read past the end of NObject's record and overwrite this first
	// byte of the tail.
	EXPECT_EQ(0x5A, padded.tail[0]);
}

TEST_F(TypeTest, RegistrationRefusesATypeInItsOwnBaseChain)
{
	NType first = {}, second = {};
	ASSERT_EQ(N_OK, NTypeRegister(&first.object, NCoreModuleOf, sizeof(NType), sizeof(NObject), NObjectTypeOf(),
		sizeof(NType), sizeof(NObject)));
	ASSERT_EQ(N_OK, NTypeRegister(&second.object, NCoreModuleOf, sizeof(NType), sizeof(NObject), &first.object,
		sizeof(NType), sizeof(NObject)));
	// The chain so far runs from second to first to NObject. Giving first the base second would
	// close it into a loop, and a walk along the base links would never reach the null that ends
	// it.
	EXPECT_EQ(N_E_ARGUMENT, NTypeRegister(&first.object, NCoreModuleOf, sizeof(NType), sizeof(NObject), &second.object,
		sizeof(NType), sizeof(NObject)));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, HasItselfInItsBaseChain, "hType");
	// The refusal must come before the record is changed, so first still has its old base.
	EXPECT_EQ(NObjectTypeOf(), first.hBaseType);
}

namespace
{

NType lateTypeRecord;
HNType hLateType;

// Defines the type when first called with a loaded module. OtherModuleOf ties the outcome to
// loadedModule, and hLateType receives the handle only after success, so a failed call can be
// repeated.
HNType LateTypeOf()
{
	return NTypeDefine<NObject>(lateTypeRecord, {.pModuleOf = OtherModuleOf, .pBaseTypeOf = NObjectTypeOf,
		.szName = u"Late", .phGlobal = &hLateType});
}

std::vector<NResult> suppressed;

// Report callback that notes the code of each reported error, including one that never becomes the
// caller's last error.
void CollectSuppressed(NResult code, void *)
{
	suppressed.push_back(code);
}

}

TEST_F(TypeTest, FailedRegistrationKeepsTheCallersErrorAndIsRetried)
{
	// Recorded before the callback is added, so this error does not end up in the collected codes.
	NErrorSetLastA(N_E_FAILED, "the caller's error", "caller", 0, nullptr, NFalse);
	// The callback may be refused; the check of the collected codes is then left out and the rest
	// of the test still holds.
	const bool reporting = N_SUCCEEDED(NErrorAddReportCallback(CollectSuppressed, nullptr));
	suppressed.clear();
	// Without a module the registration inside LateTypeOf fails with N_E_ARGUMENT, the same case
	// as the "module not loaded" row of the registration table.
	loadedModule = nullptr;
	EXPECT_EQ(nullptr, LateTypeOf());
	EXPECT_LAST_ERROR(N_E_FAILED, "the caller's error", "caller");
	if (reporting)
	{
		// The failure is reported exactly once, although the last error still holds the caller's
		// own.
		EXPECT_EQ(std::vector<NResult>{N_E_ARGUMENT}, suppressed);
	}
	EXPECT_EQ(nullptr, hLateType);

	// The same function must now succeed. Had the first failure been remembered, the type would
	// stay undefined for the rest of the process.
	loadedModule = &fakeModule;
	HNType hType = LateTypeOf();
	ASSERT_NE(nullptr, hType);
	EXPECT_EQ(hType, hLateType);
	EXPECT_EQ(1, hType->live);
	EXPECT_LAST_ERROR(N_E_FAILED, "the caller's error", "caller");
	if (reporting) NErrorRemoveReportCallback(CollectSuppressed, nullptr);
}

namespace
{

NType racedTypeRecord;

// Runs as part of the type's definition. The flag serves as a marker: a thread that reads it as
// false was given the type before its slots were set.
void SetRacedSlots(NType &type) noexcept
{
	type.isCloneable = NTrue;
}

// Must not be called from another test, or the definition would already be done when the threads
// below start to race for it.
HNType RacedTypeOf()
{
	return NTypeDefine<NObject>(racedTypeRecord, {.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NObjectTypeOf,
		.szName = u"Raced", .pSetSlots = SetRacedSlots});
}

}

TEST_F(TypeTest, RacingFirstCallsAllSeeTheCompleteType)
{
	constexpr int threadCount = 8;
	std::atomic<int> ready = 0;
	HNType results[threadCount] = {};
	NBool cloneable[threadCount] = {};
	std::vector<std::thread> threads;
	for (int i = 0; i < threadCount; ++i)
		threads.emplace_back([&, i] {
			// Each thread counts itself in and then spins until all 8 have arrived, so that the
			// first calls fall as close together as possible.
			ready.fetch_add(1);
			while (ready.load() < threadCount) std::this_thread::yield();
			results[i] = RacedTypeOf();
			// Reads the record directly and at once, without another call into the library that
			// might wait for the definition to finish. Each thread writes only its own array
			// elements, so no lock is needed.
			cloneable[i] = reinterpret_cast<const NType *>(results[i])->isCloneable;
		});
	// The results are compared only after all threads have ended.
	for (std::thread &thread : threads) thread.join();
	for (int i = 0; i < threadCount; ++i)
	{
		EXPECT_EQ(&racedTypeRecord.object, results[i]);
		EXPECT_EQ(NTrue, cloneable[i]);
	}
	EXPECT_EQ(&racedTypeRecord.object, racedTypeRecord.object.hOwner);
}

namespace
{

class ParameterTest : public TypeTest
{
protected:
	void SetUp() override
	{
		// The base fixture comes first, because it clears the last error before anything else is
		// created.
		TypeTest::SetUp();
		// The call log and the check result are globals shared by all tests, so what an earlier
		// test left must go. N_OK lets sets pass unless a test changes it.
		TestTypes::parameterCalls.clear();
		TestTypes::checkBeforeSetResult = N_OK;
		hParameters_ = nullptr;
		ASSERT_EQ(N_OK, NObjectCreate(TestParametersTypeOf(), &hParameters_));
		hPartZero_ = nullptr;
		ASSERT_EQ(N_OK, NObjectCreate(TestPartZeroTypeOf(), &hPartZero_));
	}

	void TearDown() override
	{
		NObjectFree(hParameters_);
		NObjectFree(hPartZero_);
		TypeTest::TearDown();
	}

	// Reduces the log to procedure names in call order, so that one comparison covers which
	// procedures ran, how often and in what order.
	std::vector<std::string> Procedures() const
	{
		std::vector<std::string> names;
		for (const auto &call : TestTypes::parameterCalls) names.push_back(call.procedure);
		return names;
	}

	HNObject hParameters_;
	HNObject hPartZero_;
};

}

TEST_F(ParameterTest, PartsGoToThePartProceduresOfTheirWidth)
{
	NInt value;
	// The results 11 and 22 come from the narrow and the wide get procedure and tell the two
	// apart. The part value 0x30002 must reach the procedure unchanged.
	EXPECT_EQ(11, NObjectGetParameterWithPartA(hParameters_, 0x30002, 7, -1, &value, 4));
	// The type form accepts a null object and hands it on as null.
	EXPECT_EQ(22, NTypeGetParameterWithPartW(TestParametersTypeOf(), nullptr, 2, 7, -1, &value, 4));
	EXPECT_EQ(N_OK, NObjectSetParameterWithPartA(hParameters_, 2, 8, -1, &value, 4));
	EXPECT_EQ(N_OK, NTypeSetParameterWithPartW(TestParametersTypeOf(), hParameters_, 2, 9, -1, &value, 4));
	// A get goes straight to its procedure, while each set is preceded by the check. This puts the
	// wide set at index 5, where parameter 9 is looked up below.
	EXPECT_EQ((std::vector<std::string>{"getA", "getW", "check", "setA", "check", "setW"}), Procedures());
	const auto &calls = TestTypes::parameterCalls;
	EXPECT_EQ(hParameters_, calls[0].hObject);
	EXPECT_EQ(0x30002, calls[0].part);
	EXPECT_EQ(7u, calls[0].parameterId);
	EXPECT_EQ(nullptr, calls[1].hObject);
	EXPECT_EQ(9u, calls[5].parameterId);
}

TEST_F(ParameterTest, FailedCheckStopsTheSet)
{
	// Makes the check refuse. Its code and its recorded error must reach the caller as they are,
	// and the log must end with the check, without a set.
	TestTypes::checkBeforeSetResult = N_E_PARAMETER_READ_ONLY;
	NInt value = 0;
	EXPECT_EQ(N_E_PARAMETER_READ_ONLY, NObjectSetParameterWithPartW(hParameters_, 1, 3, -1, &value, 4));
	EXPECT_LAST_ERROR(N_E_PARAMETER_READ_ONLY, "check failed", nullptr);
	EXPECT_EQ(std::vector<std::string>{"check"}, Procedures());
}

TEST_F(ParameterTest, PartZeroClaimsEveryParameterForMissingProcedures)
{
	NInt value;
	// No part is given, yet this type claims the call for its part procedures. As it has none, the
	// message speaks of the missing procedure, unlike NoParameters, which a type without a
	// parameter table gives.
	EXPECT_EQ(N_E_NOT_SUPPORTED, NObjectGetParameterA(hPartZero_, 1, -1, &value, 4));
	EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, NoGetWithPart, nullptr);
	EXPECT_EQ(N_E_NOT_SUPPORTED, NObjectSetParameterW(hPartZero_, 1, -1, &value, 4));
	EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, NoSetWithPart, nullptr);
}

TEST_F(ParameterTest, RoutingChecksTypeObjectAndTable)
{
	NInt value;
	EXPECT_EQ(N_E_ARGUMENT_NULL, NTypeGetParameterWithPartA(nullptr, hParameters_, 1, 1, -1, &value, 4));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, HTypeIsNull, "hType");
	EXPECT_EQ(N_E_ARGUMENT, NTypeSetParameterWithPartA(hParameters_, hParameters_, 1, 1, -1, &value, 4));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, HTypeTypeIsNotExpected, "hType");
	// The type is valid, but the object is not an instance of it, so its procedures must not be
	// handed that object.
	EXPECT_EQ(N_E_ARGUMENT, NTypeGetParameterWithPartW(TestParametersTypeOf(), hPartZero_, 1, 1, -1, &value, 4));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, ObjectTypeIsNotHType, nullptr);
	EXPECT_EQ(N_E_NOT_SUPPORTED, NObjectGetParameterW(hObject_, 1, -1, &value, 4));
	EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, NoParameters, nullptr);
	EXPECT_EQ(N_E_NOT_SUPPORTED, NTypeResetParameters(TestBaseTypeOf(), nullptr));
	EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, NoParameters, nullptr);
	EXPECT_EQ(N_E_ARGUMENT_NULL, NObjectSetParameterA(nullptr, 1, -1, &value, 4));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, HObjectIsNull, "hObject");
	// All of these refusals come before any procedure is called.
	EXPECT_TRUE(TestTypes::parameterCalls.empty());
}

TEST_F(ParameterTest, ResetCallsTheTablesResetWithTheObject)
{
	EXPECT_EQ(N_OK, NObjectResetParameters(hParameters_));
	// A reset through the type may go without an object; the procedure is still called and
	// receives null.
	EXPECT_EQ(N_OK, NTypeResetParameters(TestParametersTypeOf(), nullptr));
	ASSERT_EQ((std::vector<std::string>{"reset", "reset"}), Procedures());
	EXPECT_EQ(hParameters_, TestTypes::parameterCalls[0].hObject);
	EXPECT_EQ(nullptr, TestTypes::parameterCalls[1].hObject);
}

TEST_F(ParameterTest, CopyChecksBothObjectsAgainstTheType)
{
	struct Case
	{
		HNType hType;
		HNObject hDstObject, hSrcObject;
		NResult code;
		const char *message;
		const char *param;
	};
	HNType hParametersType = TestParametersTypeOf();
	// The type is checked before the objects. The last row passes objects that match their type,
	// so the missing parameter table is the only thing left to refuse.
	const Case cases[] = {
		{nullptr, hParameters_, hParameters_, N_E_ARGUMENT_NULL, HTypeIsNull, "hType"},
		{hParametersType, nullptr, hParameters_, N_E_ARGUMENT_NULL, HDstObjectIsNull, "hDstObject"},
		{hParametersType, hParameters_, nullptr, N_E_ARGUMENT_NULL, HSrcObjectIsNull, "hSrcObject"},
		{hParametersType, hPartZero_, hParameters_, N_E_ARGUMENT, DstTypeIsNotHType, nullptr},
		{hParametersType, hParameters_, hPartZero_, N_E_ARGUMENT, SrcTypeIsNotHType, nullptr},
		{TestBaseTypeOf(), hObject_, hObject_, N_E_NOT_SUPPORTED, NoParameters, nullptr},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.message);
		EXPECT_EQ(c.code, NTypeCopyParameters(c.hType, c.hDstObject, c.hSrcObject));
		EXPECT_LAST_ERROR(c.code, c.message, c.param);
	}
	// No type is passed here, so the two objects are compared with each other, which gives a
	// message of its own.
	EXPECT_EQ(N_E_ARGUMENT, NObjectCopyParameters(hParameters_, hPartZero_));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, DifferentTypes, nullptr);
	EXPECT_TRUE(TestTypes::parameterCalls.empty());
}

TEST_F(ParameterTest, CopyOfAPartZeroTypeNeedsNoGenericCopy)
{
	EXPECT_EQ(N_OK, NObjectCopyParameters(hPartZero_, hPartZero_));
}

} // namespace TypeCases
