/*
 * Registers small object types whose slot procedures leave traces a test can read back. A TypeOf
 * function hands NTypeDefine a static record, its base type's function and, for types other than
 * TestAbstract, a procedure that fills in slots. Init, dispose and clone procedures append to
 * TestTypes::events, and parameter procedures append to parameterCalls. Some of them also fail
 * when derivedInitResult, cloneResult or checkBeforeSetResult holds a failure code. Nothing here
 * clears these globals, so a test has to set them up before it acts and reads its results.
 */
#include "ObjectTestTypes.h"
#include <NErrors.h>
#include <NMemory.h>
#include <NTypeDefinition.h>

namespace TestTypes
{

std::vector<std::string> events;
NResult derivedInitResult = N_OK;
NResult cloneResult = N_OK;
int arenaFrees = 0;
std::vector<ParameterCall> parameterCalls;
NResult checkBeforeSetResult = N_OK;

void LogCallback(HNObject, void *pParam)
{
	// The pointer is logged as a plain decimal number, so a pParam made from 7 gives "callback 7".
	events.push_back("callback " + std::to_string(reinterpret_cast<NIntPtr>(pParam)));
}

}

// TestBase

static TestBaseType testBaseTypeRecord;

static NResult BaseInit(HNObject hObject) noexcept
{
	// The cast holds because NObject is the first member of TestBase; keep it first.
	reinterpret_cast<TestBase *>(hObject)->value = 1;
	TestTypes::events.push_back("base init");
	return N_OK;
}

static void BaseDispose(HNObject) noexcept
{
	TestTypes::events.push_back("base dispose");
}

static NInt BaseDescribe(HNObject hObject)
{
	return reinterpret_cast<TestBase *>(hObject)->value;
}

// Takes the whole TestBaseType, not just its NType, because pDescribe lies after the common slots.
static void SetBaseSlots(TestBaseType &record) noexcept
{
	record.type.pInit = BaseInit;
	record.type.pDispose = BaseDispose;
	record.pDescribe = BaseDescribe;
}

HNType TestBaseTypeOf()
{
	return NTypeDefine<TestBase>(testBaseTypeRecord, {.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NObjectTypeOf,
		.szName = u"TestBase", .pSetSlots = SetBaseSlots});
}

// TestDerived

static TestBaseType testDerivedTypeRecord;

static NResult DerivedInit(HNObject hObject) noexcept
{
	TestTypes::events.push_back("derived init");
	// The event is logged before this test, so a failed init still shows up as "derived init",
	// while derivedValue is left unwritten.
	if (N_FAILED(TestTypes::derivedInitResult))
		return NErrorSetLastA(TestTypes::derivedInitResult, "derived init failed", nullptr, 0, nullptr, NFalse);
	reinterpret_cast<TestDerived *>(hObject)->derivedValue = 2;
	return N_OK;
}

static void DerivedDispose(HNObject) noexcept
{
	TestTypes::events.push_back("derived dispose");
}

// Leaves pDescribe alone, as this type relies on the one from TestBase.
static void SetDerivedSlots(TestBaseType &record) noexcept
{
	record.type.pInit = DerivedInit;
	record.type.pDispose = DerivedDispose;
}

HNType TestDerivedTypeOf()
{
	return NTypeDefine<TestDerived, TestBase, TestBaseType>(testDerivedTypeRecord, {.pModuleOf = NCoreModuleOf,
		.pBaseTypeOf = TestBaseTypeOf, .szName = u"TestDerived", .pSetSlots = SetDerivedSlots});
}

// TestCloneable

static TestBaseType testCloneableTypeRecord;

static NResult CloneableClone(HNObject hObject, HNObject *phClonedObject) noexcept
{
	TestTypes::events.push_back("clone");
	// Creating from the source's own hType, not from a fixed type, gives the copy the same type as
	// its source.
	NResult result = NObjectCreate(hObject->hType, phClonedObject);
	if (N_FAILED(result)) return result;
	reinterpret_cast<TestBase *>(*phClonedObject)->value = reinterpret_cast<TestBase *>(hObject)->value;
	// Failure is reported only after the new object is in *phClonedObject and has its value; the
	// handle is neither cleared nor freed here.
	if (N_FAILED(TestTypes::cloneResult)) return NErrorSetLastA(TestTypes::cloneResult, "clone failed", nullptr, 0, nullptr, NFalse);
	return N_OK;
}

static void SetCloneableSlots(TestBaseType &record) noexcept
{
	record.type.isCloneable = NTrue;
	record.type.pClone = CloneableClone;
}

HNType TestCloneableTypeOf()
{
	return NTypeDefine<TestBase, TestBase, TestBaseType>(testCloneableTypeRecord, {.pModuleOf = NCoreModuleOf,
		.pBaseTypeOf = TestBaseTypeOf, .szName = u"TestCloneable", .pSetSlots = SetCloneableSlots});
}

// TestAbstract

static TestBaseType testAbstractTypeRecord;

HNType TestAbstractTypeOf()
{
	return NTypeDefine<TestBase, TestBase, TestBaseType>(testAbstractTypeRecord, {.pModuleOf = NCoreModuleOf,
		.pBaseTypeOf = TestBaseTypeOf, .szName = u"TestAbstract", .isAbstract = NTrue});
}

// TestArena

static NType testArenaTypeRecord;

// Disposes the object and counts the call, but releases no memory, so the storage must belong to
// whoever placed the object there. The atomic add keeps the count exact when frees run on several
// threads; relaxed order is enough for a bare counter and orders no other data.
static void ArenaFree(HNObject hObject) noexcept
{
	NObjectDispose(hObject);
	__atomic_add_fetch(&TestTypes::arenaFrees, 1, __ATOMIC_RELAXED);
}

// Always refuses and leaves the output handle unwritten, since objects of this type are placed in
// memory the test supplies.
static NResult ArenaCreate(HNType, HNObject *) noexcept
{
	return NErrorSetLastA(N_E_NOT_SUPPORTED, "arena objects live in test memory", nullptr, 0, nullptr, NFalse);
}

static void SetArenaSlots(NType &type) noexcept
{
	type.pCreate = ArenaCreate;
	type.pFree = ArenaFree;
}

HNType TestArenaTypeOf()
{
	return NTypeDefine<NObject>(testArenaTypeRecord, {.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NObjectTypeOf,
		.szName = u"TestArena", .pSetSlots = SetArenaSlots});
}

// TestParameters

static NType testParametersTypeRecord;

// Reset and copy have no part or id to report, so their entries carry the default zeros.
static void Record(const char *procedure, HNObject hObject, NInt part = 0, NUInt32 parameterId = 0)
{
	TestTypes::parameterCalls.push_back({procedure, hObject, part, parameterId});
}

static void ParametersReset(HNObject hObject) noexcept
{
	Record("reset", hObject);
}

static NResult ParametersCheckBeforeSet(HNObject hObject, NInt part, NUInt32 parameterId) noexcept
{
	// Recording comes before the result is looked at, so a refused set still leaves a "check"
	// entry.
	Record("check", hObject, part, parameterId);
	if (N_FAILED(TestTypes::checkBeforeSetResult))
		return NErrorSetLastA(TestTypes::checkBeforeSetResult, "check failed", nullptr, 0, nullptr, NFalse);
	return N_OK;
}

// Returns 11 where the W getter returns 22, so the result alone tells which one ran. Neither
// getter writes to the caller's buffer.
static NInt ParametersGetA(HNObject hObject, NInt part, NUInt32 parameterId, NInt, void *, NInt) noexcept
{
	Record("getA", hObject, part, parameterId);
	return 11;
}

static NInt ParametersGetW(HNObject hObject, NInt part, NUInt32 parameterId, NInt, void *, NInt) noexcept
{
	Record("getW", hObject, part, parameterId);
	return 22;
}

// Both setters return 5 instead of N_OK, so a caller can tell whether the setter's own result was
// passed on. Only the logged name tells A from W.
static NResult ParametersSetA(HNObject hObject, NInt part, NUInt32 parameterId, NInt, const void *, NInt) noexcept
{
	Record("setA", hObject, part, parameterId);
	return 5;
}

static NResult ParametersSetW(HNObject hObject, NInt part, NUInt32 parameterId, NInt, const void *, NInt) noexcept
{
	Record("setW", hObject, part, parameterId);
	return 5;
}

static NResult ParametersCopy(HNObject hDstObject, HNObject) noexcept
{
	// Only the destination is logged; the source handle is ignored.
	Record("copy", hDstObject);
	return N_OK;
}

// Entries are matched by position. The leading null means this type has no descriptor tree and
// works through its procedures alone.
static const NTypeParameters testParameters = {nullptr, ParametersReset, ParametersCheckBeforeSet, ParametersGetA,
	ParametersGetW, ParametersSetA, ParametersSetW, ParametersCopy};

static void SetParametersSlots(NType &type) noexcept
{
	type.pParameters = &testParameters;
}

HNType TestParametersTypeOf()
{
	return NTypeDefine<NObject>(testParametersTypeRecord, {.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NObjectTypeOf,
		.szName = u"TestParameters", .pSetSlots = SetParametersSlots});
}

// TestPartZero: one part whose id has zero low bits, so that every
// parameter goes to part procedures, of which it has none.

static NType testPartZeroTypeRecord;
static const NTypePart testPartZeroParts[] = {{0x50000, u"All"}};
// Empty braces make every pointer null: no descriptor tree and no procedures.
static const NTypeParameters testPartZeroParameters = {};

static void SetPartZeroSlots(NType &type) noexcept
{
	type.arParts = testPartZeroParts;
	// Must equal the number of entries in testPartZeroParts.
	type.partCount = 1;
	type.pParameters = &testPartZeroParameters;
}

HNType TestPartZeroTypeOf()
{
	return NTypeDefine<NObject>(testPartZeroTypeRecord, {.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NObjectTypeOf,
		.szName = u"TestPartZero", .pSetSlots = SetPartZeroSlots});
}
