#ifndef N_WAIT_OBJECT_H_INCLUDED
#define N_WAIT_OBJECT_H_INCLUDED

// The record and instance layouts of NWaitObject and its derived types, and
// what the derived types share.

#include "NThreads.h"
#include "NTypeDefinition.h"
#include <NCreateVerified.h>
#include "files/SystemErrors.h"
#include "threads/WaitHandle.h"

typedef NResult (*NWaitObjectWaitProc)(HNWaitObject hWaitObject, NInt timeOutMilliseconds, NBool *pResult);

struct NWaitObjectType
{
	NType base;
	// Inherited by derived types, each of which may put its own in front.
	NWaitObjectWaitProc pWait;
};

struct NWaitObjectInstance
{
	NObject header;
	WaitHandle *pHandle; // NULL until a create function stores it
};

inline WaitHandle *NWaitObjectHandleOf(HNObject hWaitObject) noexcept
{
	return reinterpret_cast<NWaitObjectInstance *>(hWaitObject)->pHandle;
}

// A derived type's wait slot: runs the wait slot of the base of the type
// TypeOf returns.
template <HNType (*TypeOf)(void)>
NResult NWaitObjectForwardWait(HNWaitObject hWaitObject, NInt timeOutMilliseconds, NBool *pResult) noexcept
{
	HNType hBase = reinterpret_cast<NType *>(TypeOf())->hBaseType;
	N_CHECK(reinterpret_cast<NWaitObjectType *>(hBase)->pWait(hWaitObject, timeOutMilliseconds, pResult));
	return N_OK;
}

// Registers a type derived from NWaitObject with no fields of its own and
// the forwarding wait slot.
template <HNType (*TypeOf)(void)>
HNType NWaitObjectDefineDerived(NWaitObjectType &record, const NChar *szName) noexcept
{
	return NTypeDefine<NWaitObjectInstance, NWaitObjectInstance, NWaitObjectType>(record,
		{.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NWaitObjectTypeOf, .szName = szName,
		 .pSetSlots = [](NWaitObjectType &type) noexcept { type.pWait = NWaitObjectForwardWait<TypeOf>; }});
}

// Creates a wait object of hType over the kernel object createHandle makes
// (0 or an errno value), recording a failure with callSite.
template <typename TCreateHandle>
NResult NWaitObjectCreate(HNType hType, HNObject *phObject, const char *callSite, TCreateHandle createHandle) noexcept
{
	return NCreateVerified(hType, phObject, [&](HNObject hObject) noexcept
	{
		int err = createHandle(&reinterpret_cast<NWaitObjectInstance *>(hObject)->pHandle);
		return err ? NSetErrorFromErrno(err, callSite) : N_OK;
	});
}

// Runs a change of the kernel object of a wait object of the type TypeOf
// returns; the argument is named hName in failures.
template <typename TChange>
NResult NWaitObjectChange(HNObject hObject, HNType hType, const char *name, const char *callSite,
	TChange change) noexcept
{
	N_CHECK(NCheckInstance(hObject, hType, name));
	int err = change(NWaitObjectHandleOf(hObject));
	return err ? NSetErrorFromErrno(err, callSite) : N_OK;
}

#endif
