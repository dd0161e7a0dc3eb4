#include "modules/ModuleRegistry.h"

#include <NCore.h>
#include <NList.h>
#include <NMemory.h>
#include <NMonitor.h>

#include "NCheck.h"
#include "modules/ModuleRecord.h"

namespace {

NMonitor modulesLock;
// Read without the lock by registration and the module list copy, so that a
// call before core start-up fails instead of touching a lock that is not there.
NBool modulesLockExists;
NList moduleList; // of HNModule *: the modules' handle variables
bool moduleListExists;

bool LockExists() noexcept
{
	return __atomic_load_n(&modulesLockExists, __ATOMIC_ACQUIRE) != 0;
}

// The handle variable of a module-of function is read without a lock.
void PublishHandle(HNModule *phModule, HNModule hModule) noexcept
{
	__atomic_store_n(phModule, hModule, __ATOMIC_RELEASE);
}

HNModule *EntryAt(NInt index) noexcept
{
	return static_cast<HNModule **>(moduleList.items)[index];
}

class ModulesLock
{
public:
	ModulesLock() noexcept { NMonitorEnter(&modulesLock); }
	~ModulesLock() { NMonitorExit(&modulesLock); }
	ModulesLock(const ModulesLock &) = delete;
	ModulesLock &operator=(const ModulesLock &) = delete;
};

// Uninitialises and frees a module that counted as registered.
void DropModule(HNModule hModule, NBool flag) noexcept
{
	NModuleInstance *module = NModuleFromHandle(hModule);
	if (module->pThreadUninit)
		module->pThreadUninit(flag);
	if (module->pUninit)
	{
		NResult result = module->pUninit(flag);
		if (N_FAILED(result))
			NErrorSuppress(result);
	}
	NObjectFreeOwned(hModule, hModule);
}

// Steps 2 to 8 of registration, under the modules lock.
NResult RegisterLocked(NModuleCreateProc pCreate, HNModule *phModule) noexcept
{
	if (*phModule)
		return N_OK;
	HNModule hModule = nullptr;
	NResult result = pCreate(&hModule);
	if (N_SUCCEEDED(result))
		result = NModuleValidate(hModule);
	if (N_FAILED(result))
	{
		NObjectFree(hModule);
		return result;
	}

	NModuleInstance *module = NModuleFromHandle(hModule);
	module->isLocked = NTrue;
	PublishHandle(phModule, hModule);
	if (module->pInit)
		result = module->pInit();
	if (N_SUCCEEDED(result) && module->pThreadInit)
		result = module->pThreadInit();
	if (N_SUCCEEDED(result))
		result = NObjectOwn(hModule, hModule);
	if (N_SUCCEEDED(result))
		result = NListAdd(&moduleList, sizeof(HNModule *), &phModule);
	if (N_FAILED(result))
	{
		DropModule(hModule, NFalse);
		PublishHandle(phModule, nullptr);
	}
	return result;
}

bool RemoveEntry(HNModule *phModule) noexcept
{
	for (NInt i = moduleList.count - 1; i >= 0; i--)
		if (EntryAt(i) == phModule)
			return N_SUCCEEDED(NListRemoveAt(&moduleList, sizeof(HNModule *), i));
	return false;
}

} // namespace

NResult NModuleRegistryCreate() noexcept
{
	NMonitorInit(&modulesLock);
	__atomic_store_n(&modulesLockExists, NTrue, __ATOMIC_RELEASE);
	N_CHECK(NListInit(&moduleList, sizeof(HNModule *)));
	moduleListExists = true;
	return N_OK;
}

void NModuleRegistryRelease() noexcept
{
	if (moduleListExists)
	{
		NListDispose(&moduleList);
		moduleListExists = false;
	}
	if (LockExists())
	{
		__atomic_store_n(&modulesLockExists, NFalse, __ATOMIC_RELEASE);
		NMonitorDispose(&modulesLock);
	}
}

bool NModuleRegistryExists() noexcept
{
	return LockExists();
}

NResult NModuleRegister(NModuleCreateProc pCreate, HNModule *phModule) noexcept
{
	N_CHECK_NULL(pCreate);
	N_CHECK_NULL(phModule);
	if (!LockExists())
		return NSetError(N_E_INVALID_OPERATION, "NCore is not initialized");
	ModulesLock lock;
	N_CHECK(RegisterLocked(pCreate, phModule));
	return N_OK;
}

void NModuleUnregister(HNModule *phModule) noexcept
{
	if (!phModule || !LockExists())
		return;
	HNError hSavedError = NErrorRelease();
	bool removed;
	{
		ModulesLock lock;
		removed = RemoveEntry(phModule);
	}
	if (removed)
	{
		HNModule hModule = *phModule;
		NResult result = NCheckInstance(hModule, NModuleTypeOf(), "hModule");
		if (N_FAILED(result))
			NErrorSuppress(result);
		else
		{
			DropModule(hModule, NFalse);
			PublishHandle(phModule, nullptr);
		}
	}
	NErrorSetAgain(hSavedError);
}

NResult NModuleCheckInit(HNModule hModule, NBool bInit) noexcept
{
	if (!hModule)
		return NSetError(N_E_INVALID_OPERATION, "The module is not initialized");
	N_CHECK_TYPE(hModule, NModuleTypeOf);
	NModuleInstance *module = NModuleFromHandle(hModule);
	if (!bInit || __atomic_load_n(&module->isInitialized, __ATOMIC_ACQUIRE))
		return N_OK;
	if (!LockExists())
		return NSetError(N_E_INVALID_OPERATION, "NCore is not initialized");

	ModulesLock lock;
	if (!module->isInitialized)
	{
		if (module->pDeferredInit)
			N_CHECK(module->pDeferredInit());
		__atomic_store_n(&module->isInitialized, NTrue, __ATOMIC_RELEASE);
	}
	return N_OK;
}

NResult NModulesThreadInit() noexcept
{
	// Each entry is read under the lock (another thread may be registering and
	// growing the list); the procedures run outside it.
	for (NInt i = 0;; i++)
	{
		HNModule hModule;
		{
			ModulesLock lock;
			if (i >= moduleList.count)
				return N_OK;
			hModule = *EntryAt(i);
		}
		NModuleInitProc pThreadInit = NModuleFromHandle(hModule)->pThreadInit;
		if (pThreadInit)
			N_CHECK(pThreadInit());
	}
}

void NModulesThreadUninit(NBool flag) noexcept
{
	if (LockExists())
	{
		ModulesLock lock;
		for (NInt i = moduleList.count - 1; i >= 0; i--)
		{
			NModuleThreadUninitProc pThreadUninit = NModuleFromHandle(*EntryAt(i))->pThreadUninit;
			if (pThreadUninit)
				pThreadUninit(flag);
		}
	}
	if (!flag)
		NThreadLocalRunDestructors();
}

NResult NModulesUninit(NBool flag) noexcept
{
	NResult result = N_OK;
	while (LockExists())
	{
		HNModule *phModule;
		{
			ModulesLock lock;
			if (moduleList.count == 0)
				break;
			phModule = EntryAt(moduleList.count - 1);
			NListRemoveAt(&moduleList, sizeof(HNModule *), moduleList.count - 1);
		}
		NModuleInstance *module = NModuleFromHandle(*phModule);
		if (module->pUninit)
			result = module->pUninit(flag);
		if (!flag)
		{
			NObjectFreeOwned(*phModule, *phModule);
			PublishHandle(phModule, nullptr);
		}
	}
	return result;
}

NResult NCoreGetModules(HNModule **parhModules, NInt32 *pCount) noexcept
{
	N_CHECK_NULL(parhModules);
	N_CHECK_NULL(pCount);
	*parhModules = nullptr;
	*pCount = 0;
	if (!LockExists())
		return NSetError(N_E_INVALID_OPERATION, "NCore is not initialized");
	ModulesLock lock;
	void *block;
	N_CHECK(NAllocRowRaw(static_cast<NSizeType>(moduleList.count), sizeof(HNModule), &block));
	HNModule *arhModules = static_cast<HNModule *>(block);
	for (NInt i = 0; i < moduleList.count; i++)
		arhModules[i] = *EntryAt(i);
	*parhModules = arhModules;
	*pCount = moduleList.count;
	return N_OK;
}
