/*
 * Reads and writes the fields of a module record through its handle, checking the lock state
 * before a field is touched. The typed setters and getters only name a member pointer; SetField,
 * GetField and GetText do the work, and they reach NModuleCheckLocked through GetUnlocked or
 * GetLocked. A module is therefore created and filled first, then registered, and only then read
 * through the getters. No mutex is taken here, so a module must not be shared between threads
 * while it is being filled.
 */
#include "modules/ModuleRecord.h"

#include <NCheck.h>
#include "text/TextOut.h"

// Setters refuse a registered (locked) module, getters an unregistered one:
// a module never changes once the registry publishes it.

namespace {

// *ppModule is written even when the check fails, so callers must test the result before they use
// the pointer.
NResult GetUnlocked(HNModule hModule, NModuleInstance **ppModule) noexcept
{
	const NResult result = NModuleCheckLocked(hModule, NModuleTypeOf(), false);
	*ppModule = NModuleFromHandle(hModule);
	return result;
}

NResult GetLocked(HNModule hModule, NModuleInstance **ppModule) noexcept
{
	const NResult result = NModuleCheckLocked(hModule, NModuleTypeOf(), true);
	*ppModule = NModuleFromHandle(hModule);
	return result;
}

// The field is a template argument and T is deduced from the value, so one body serves numbers,
// procedures and text pointers. The value is stored as given, with no range check.
template <auto field, typename T>
NResult SetField(HNModule hModule, T value) noexcept
{
	NModuleInstance *module = nullptr;
	N_CHECK(GetUnlocked(hModule, &module));
	module->*field = value;
	return N_OK;
}

// The handle is checked before pValue, so an unregistered module is reported even if pValue is
// null too. On either failure nothing is written.
template <auto field, typename T>
NResult GetField(HNModule hModule, T *pValue) noexcept
{
	NModuleInstance *module = nullptr;
	N_CHECK(GetLocked(hModule, &module));
	N_CHECK_NULL(pValue);
	*pValue = module->*field;
	return N_OK;
}

template <auto field, typename TChar>
NResult GetText(HNModule hModule, TChar *szValue, NInt valueSize) noexcept
{
	NModuleInstance *module = nullptr;
	N_CHECK(GetLocked(hModule, &module));
	const NWChar *text = module->*field;
	// Returned as it comes, not reduced to N_OK, so the caller sees the exact value of the text
	// routine.
	return NText::WideTextToDst(text, szValue, valueSize, "valueSize is insufficient", "valueSize");
}

} // namespace

// The instance check must come first, because isLocked can only be read from a real module record.
NResult NModuleCheckLocked(HNModule hModule, HNType hType, bool mustBeLocked) noexcept
{
	N_CHECK(NCheckInstance(hModule, hType, "hModule"));
	// Registration sets isLocked before it runs pInit, so a module's own init can already use the
	// getters but no longer the setters.
	const bool isLocked = NModuleFromHandle(hModule)->isLocked != NFalse;
	if (isLocked && !mustBeLocked) return NSetError(N_E_INVALID_OPERATION, "The NModule is locked");
	if (!isLocked && mustBeLocked) return NSetError(N_E_INVALID_OPERATION, "The NModule is not locked");
	return N_OK;
}

NResult NModuleCreate(HNModule *phModule) noexcept
{
	N_CHECK_NULL(phModule);
	*phModule = nullptr;
	N_CHECK(NObjectCreate(NModuleTypeOf(), phModule));
	return N_OK;
}

NResult NModuleSetFlags(HNModule hModule, NUInt32 flags) noexcept
{
	NModuleInstance *module = nullptr;
	N_CHECK(GetUnlocked(hModule, &module));
	// Written out by hand because a member pointer cannot name a field nested inside header, which
	// SetField would need.
	module->header.flags = flags;
	return N_OK;
}

NResult NModuleSetOptions(HNModule hModule, NUInt32 options) noexcept
{
	return SetField<&NModuleInstance::options>(hModule, options);
}

NResult NModuleSetInit(HNModule hModule, NModuleInitProc pInit) noexcept
{
	return SetField<&NModuleInstance::pInit>(hModule, pInit);
}

// Run by NModuleCheckInit when bInit is set. A failure leaves isInitialized unset, so the next
// such call runs the procedure again.
NResult NModuleSetDeferredInit(HNModule hModule, NModuleInitProc pDeferredInit) noexcept
{
	return SetField<&NModuleInstance::pDeferredInit>(hModule, pDeferredInit);
}

// Registration calls this procedure on the registering thread right after pInit;
// NModulesThreadInit calls it for modules already on the list.
NResult NModuleSetThreadInit(HNModule hModule, NModuleInitProc pThreadInit) noexcept
{
	return SetField<&NModuleInstance::pThreadInit>(hModule, pThreadInit);
}

NResult NModuleSetThreadUninit(HNModule hModule, NModuleThreadUninitProc pThreadUninit) noexcept
{
	return SetField<&NModuleInstance::pThreadUninit>(hModule, pThreadUninit);
}

// Also run when pInit or pThreadInit fails during registration, since the registry then drops the
// module the same way. The procedure must cope with an init that stopped halfway.
NResult NModuleSetUninit(HNModule hModule, NModuleUninitProc pUninit) noexcept
{
	return SetField<&NModuleInstance::pUninit>(hModule, pUninit);
}

// Only the pointer is kept, so the text must outlive the module; the same holds for the other text
// setters.
NResult NModuleSetName(HNModule hModule, const NWChar *szValue) noexcept
{
	return SetField<&NModuleInstance::szName>(hModule, szValue);
}

NResult NModuleSetTitle(HNModule hModule, const NWChar *szValue) noexcept
{
	return SetField<&NModuleInstance::szTitle>(hModule, szValue);
}

NResult NModuleSetProduct(HNModule hModule, const NWChar *szValue) noexcept
{
	return SetField<&NModuleInstance::szProduct>(hModule, szValue);
}

NResult NModuleSetCompany(HNModule hModule, const NWChar *szValue) noexcept
{
	return SetField<&NModuleInstance::szCompany>(hModule, szValue);
}

NResult NModuleSetCopyright(HNModule hModule, const NWChar *szValue) noexcept
{
	return SetField<&NModuleInstance::szCopyright>(hModule, szValue);
}

// A negative number is accepted here and refused later: setting -1 returns N_OK, but
// ValidateModule then fails the registration.
NResult NModuleSetVersionMajor(HNModule hModule, NInt32 value) noexcept
{
	return SetField<&NModuleInstance::versionMajor>(hModule, value);
}

NResult NModuleSetVersionMinor(HNModule hModule, NInt32 value) noexcept
{
	return SetField<&NModuleInstance::versionMinor>(hModule, value);
}

NResult NModuleSetVersionBuild(HNModule hModule, NInt32 value) noexcept
{
	return SetField<&NModuleInstance::versionBuild>(hModule, value);
}

NResult NModuleSetVersionRevision(HNModule hModule, NInt32 value) noexcept
{
	return SetField<&NModuleInstance::versionRevision>(hModule, value);
}

NResult NModuleGetOptions(HNModule hModule, NUInt32 *pValue) noexcept
{
	return GetField<&NModuleInstance::options>(hModule, pValue);
}

NResult NModuleGetVersionMajor(HNModule hModule, NInt32 *pValue) noexcept
{
	return GetField<&NModuleInstance::versionMajor>(hModule, pValue);
}

NResult NModuleGetVersionMinor(HNModule hModule, NInt32 *pValue) noexcept
{
	return GetField<&NModuleInstance::versionMinor>(hModule, pValue);
}

NResult NModuleGetVersionBuild(HNModule hModule, NInt32 *pValue) noexcept
{
	return GetField<&NModuleInstance::versionBuild>(hModule, pValue);
}

NResult NModuleGetVersionRevision(HNModule hModule, NInt32 *pValue) noexcept
{
	return GetField<&NModuleInstance::versionRevision>(hModule, pValue);
}

// The A and W getters read the same wide field; TChar, deduced from szValue, selects the form in
// which the text is delivered.
NResult NModuleGetNameA(HNModule hModule, NAChar *szValue, NInt valueSize) noexcept
{
	return GetText<&NModuleInstance::szName>(hModule, szValue, valueSize);
}

NResult NModuleGetNameW(HNModule hModule, NWChar *szValue, NInt valueSize) noexcept
{
	return GetText<&NModuleInstance::szName>(hModule, szValue, valueSize);
}

NResult NModuleGetTitleA(HNModule hModule, NAChar *szValue, NInt valueSize) noexcept
{
	return GetText<&NModuleInstance::szTitle>(hModule, szValue, valueSize);
}

NResult NModuleGetTitleW(HNModule hModule, NWChar *szValue, NInt valueSize) noexcept
{
	return GetText<&NModuleInstance::szTitle>(hModule, szValue, valueSize);
}

NResult NModuleGetProductA(HNModule hModule, NAChar *szValue, NInt valueSize) noexcept
{
	return GetText<&NModuleInstance::szProduct>(hModule, szValue, valueSize);
}

NResult NModuleGetProductW(HNModule hModule, NWChar *szValue, NInt valueSize) noexcept
{
	return GetText<&NModuleInstance::szProduct>(hModule, szValue, valueSize);
}

NResult NModuleGetCompanyA(HNModule hModule, NAChar *szValue, NInt valueSize) noexcept
{
	return GetText<&NModuleInstance::szCompany>(hModule, szValue, valueSize);
}

NResult NModuleGetCompanyW(HNModule hModule, NWChar *szValue, NInt valueSize) noexcept
{
	return GetText<&NModuleInstance::szCompany>(hModule, szValue, valueSize);
}

NResult NModuleGetCopyrightA(HNModule hModule, NAChar *szValue, NInt valueSize) noexcept
{
	return GetText<&NModuleInstance::szCopyright>(hModule, szValue, valueSize);
}

NResult NModuleGetCopyrightW(HNModule hModule, NWChar *szValue, NInt valueSize) noexcept
{
	return GetText<&NModuleInstance::szCopyright>(hModule, szValue, valueSize);
}
