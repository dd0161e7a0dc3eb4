#include "modules/ModuleRegistry.h"

#include <NCore.h>
#include <NList.h>
#include <NMemory.h>
#include <NProcessEnd.hpp>
#include <NScoped.hpp>

#include <pthread.h>

#include <NCheck.h>
#include "modules/ModuleRecord.h"

namespace {

// Statically made, so that it exists before core start-up and after core
// clean-up.  Start-up and registration run under it; clean-up takes it only
// while it touches the list, since a module's uninit may wait for a thread
// that leaves the core.
pthread_mutex_t modulesLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
// Whether the registry (the core state) exists; read without the lock by
// the module-of fast paths.
NBool registryExists;
NList moduleList; // of HNModule *: the modules' handle variables
bool moduleListExists;

bool RegistryExists() noexcept
{
	return __atomic_load_n(&registryExists, __ATOMIC_ACQUIRE) != 0;
}

// The handle variable of a module-of function is read without a lock, so a
// handle is published only once its module is fully set up.
void PublishHandle(HNModule *phModule, HNModule hModule) noexcept
{
	__atomic_store_n(phModule, hModule, __ATOMIC_RELEASE);
}

// Modules being registered, innermost first.  Only the registering thread
// sees them (it holds the lock), so a module's own init can reach its
// handle through the module-of helper before the handle is published.
struct Pending
{
	HNModule *phModule;
	HNModule hModule;
	Pending *pOuter;
};
Pending *pendingModules;

HNModule PendingHandle(HNModule *phModule) noexcept
{
	for (Pending *pEntry = pendingModules; pEntry; pEntry = pEntry->pOuter)
		if (pEntry->phModule == phModule)
			return pEntry->hModule;
	return nullptr;
}

// The handle of a published or pending module; call under the lock.
HNModule KnownHandle(HNModule *phModule) noexcept
{
	HNModule hModule = __atomic_load_n(phModule, __ATOMIC_ACQUIRE);
	return hModule ? hModule : PendingHandle(phModule);
}

HNModule *EntryAt(NInt index) noexcept
{
	return static_cast<HNModule **>(moduleList.items)[index];
}

using ModulesLock = NModuleRegistryLock;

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
	if (KnownHandle(phModule))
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
	Pending pending{phModule, hModule, pendingModules};
	pendingModules = &pending;
	if (module->pInit)
		result = module->pInit();
	if (N_SUCCEEDED(result) && module->pThreadInit)
		result = module->pThreadInit();
	if (N_SUCCEEDED(result))
		result = NObjectOwn(hModule, hModule);
	if (N_SUCCEEDED(result))
		result = NListAdd(&moduleList, sizeof(HNModule *), &phModule);
	pendingModules = pending.pOuter;
	if (N_FAILED(result))
		DropModule(hModule, NFalse);
	else
		PublishHandle(phModule, hModule);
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

NModuleRegistryLock::NModuleRegistryLock() noexcept
{
	pthread_mutex_lock(&modulesLock);
}

NModuleRegistryLock::~NModuleRegistryLock()
{
	pthread_mutex_unlock(&modulesLock);
}

NResult NModuleRegistryCreate() noexcept
{
	ModulesLock lock;
	__atomic_store_n(&registryExists, NTrue, __ATOMIC_RELEASE);
	N_CHECK(NListInit(&moduleList, sizeof(HNModule *)));
	moduleListExists = true;
	return N_OK;
}

void NModuleRegistryRelease() noexcept
{
	ModulesLock lock;
	if (moduleListExists)
	{
		NListDispose(&moduleList);
		moduleListExists = false;
	}
	__atomic_store_n(&registryExists, NFalse, __ATOMIC_RELEASE);
}

bool NModuleRegistryExists() noexcept
{
	return RegistryExists();
}

HNModule NModuleRegistryFind(HNModule *phModule) noexcept
{
	ModulesLock lock;
	return KnownHandle(phModule);
}

NResult NModuleRegister(NModuleCreateProc pCreate, HNModule *phModule) noexcept
{
	N_CHECK_NULL(pCreate);
	N_CHECK_NULL(phModule);
	ModulesLock lock;
	if (!RegistryExists())
		return NSetError(N_E_INVALID_OPERATION, "NCore is not initialized");
	N_CHECK(RegisterLocked(pCreate, phModule));
	return N_OK;
}

HNModule NModuleOf(NModuleCreateProc pCreate, HNModule *phModule) noexcept
{
	// Every use of a library's types passes here, on every thread that uses
	// the kit: the process-end mark follows threads made from main on.
	NProcessEndWatch();
	if (!phModule)
		return nullptr;
	HNModule hModule = __atomic_load_n(phModule, __ATOMIC_ACQUIRE);
	if (hModule)
		return hModule;
	NKeptError keptError;
	ModulesLock lock;
	const NResult result = NModuleRegister(pCreate, phModule);
	if (N_FAILED(result))
		NErrorSuppress(NPassError(result));
	return KnownHandle(phModule);
}

void NModuleUnregister(HNModule *phModule) noexcept
{
	if (!phModule || !RegistryExists())
		return;
	NKeptError keptError;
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
			PublishHandle(phModule, nullptr);
			DropModule(hModule, NFalse);
		}
	}
}

NResult NModuleCheckInit(HNModule hModule, NBool bInit) noexcept
{
	if (!hModule)
		return NSetError(N_E_INVALID_OPERATION, "The module is not initialized");
	N_CHECK_TYPE(hModule, NModuleTypeOf);
	NModuleInstance *module = NModuleFromHandle(hModule);
	if (!bInit || __atomic_load_n(&module->isInitialized, __ATOMIC_ACQUIRE))
		return N_OK;
	if (!RegistryExists())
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
	if (RegistryExists())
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
	while (RegistryExists())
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
			HNModule hModule = *phModule;
			PublishHandle(phModule, nullptr);
			NObjectFreeOwned(hModule, hModule);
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
	if (!RegistryExists())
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
