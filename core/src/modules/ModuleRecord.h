#ifndef N_MODULE_RECORD_H_INCLUDED
#define N_MODULE_RECORD_H_INCLUDED

#include <NModules.h>
#include <NObject.h>

// A module: its description and procedures.  Filled through the setters while
// unlocked; locked by registration, after which it never changes and is read
// without a lock.
struct NModuleInstance
{
	NObject header;
	NBool isLocked;
	NUInt32 options;
	NModuleInitProc pInit;
	NBool isInitialized; // the deferred init has run (or there is none)
	NModuleInitProc pDeferredInit;
	NModuleInitProc pThreadInit;
	NModuleThreadUninitProc pThreadUninit;
	NModuleUninitProc pUninit;
	// Static texts: kept by pointer, never copied or freed.
	const NWChar *szName;
	const NWChar *szTitle;
	const NWChar *szProduct;
	const NWChar *szCompany;
	const NWChar *szCopyright;
	NInt32 versionMajor;
	NInt32 versionMinor;
	NInt32 versionBuild;
	NInt32 versionRevision;
};

typedef NResult (*NModuleValidateProc)(HNModule hModule);

// The NModule type adds the validation run at registration.
struct NModuleType
{
	NType type;
	NModuleValidateProc pValidate;
};

// Runs the validation of the module's type (hModule checked as usual).
NResult NModuleValidate(HNModule hModule) noexcept;

// Checks hModule as an instance of hType ("hModule") that is locked (a
// registered module, for getters) or not (for setters): -7 "The NModule is
// not locked" / "The NModule is locked".
NResult NModuleCheckLocked(HNModule hModule, HNType hType, bool mustBeLocked) noexcept;

inline NModuleInstance *NModuleFromHandle(HNModule hModule) noexcept
{
	return reinterpret_cast<NModuleInstance *>(hModule);
}

#endif
