#ifndef OBJECT_TEST_TYPES_H_INCLUDED
#define OBJECT_TEST_TYPES_H_INCLUDED

// Types registered for the object and type tests:
//   TestBase (NObject) with its own init, dispose and an operation it adds
//   after the slot area;
//   TestDerived (TestBase), whose init can be made to fail;
//   TestCloneable (TestBase), cloneable, whose clone can be made to fail
//   after it built the copy;
//   TestAbstract (TestBase), abstract;
//   TestArena (NObject), whose free disposes but leaves the memory to the
//   test, so that frees after the winning one stay observable;
//   TestParameters (NObject) with a parameter table and part procedures;
//   TestPartZero (NObject) whose part with id 0 claims every parameter but
//   which has no part procedures.

#include <NObject.h>
#include <string>
#include <vector>

struct TestBaseType
{
	NType type;
	// An operation the base adds after the slot area; derived types inherit it.
	NInt (*pDescribe)(HNObject hObject);
};

struct TestBase
{
	NObject object;
	NInt value;
};

struct TestDerived
{
	TestBase base;
	NInt derivedValue;
};

HNType TestBaseTypeOf();
HNType TestDerivedTypeOf();
HNType TestCloneableTypeOf();
HNType TestAbstractTypeOf();
HNType TestArenaTypeOf();
HNType TestParametersTypeOf();
HNType TestPartZeroTypeOf();

namespace TestTypes
{

// Events of init, dispose and clone procedures and dispose callbacks, in order.
extern std::vector<std::string> events;
// The result TestDerived's init returns (0: success).
extern NResult derivedInitResult;
// The result TestCloneable's clone returns after building its copy.
extern NResult cloneResult;
// How many times TestArena's free ran.
extern int arenaFrees;

// The last call of a TestParameters procedure.
struct ParameterCall
{
	std::string procedure;
	HNObject hObject;
	NInt part;
	NUInt32 parameterId;
};
extern std::vector<ParameterCall> parameterCalls;
extern NResult checkBeforeSetResult;

// A dispose callback that logs "callback <pParam as number>".
void LogCallback(HNObject hObject, void *pParam);

}

#endif
