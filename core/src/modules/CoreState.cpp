#include <NCore.h>
#include <NErrors.h>
#include <NProcessEnd.hpp>
#include <NScoped.hpp>
#include <NThreadLocal.h>

#include <pthread.h>

#include <NCheck.h>
#include "errors/ErrorsInit.h"
#include "modules/CoreModule.h"
#include "modules/ModuleRegistry.h"

// The monitor holds the platform's recursive mutex in place.
static_assert(N_MONITOR_SIZE == sizeof(pthread_mutex_t), "N_MONITOR_SIZE != sizeof(pthread_mutex_t)");

namespace {

// Serialises core start-up and clean-up, whichever thread runs them.  It is
// not the registry lock: module clean-up may wait for threads of the
// module's own (a device manager's update worker, say) that leave the core
// on their way out and so need the registry lock meanwhile.  Taken before
// the registry lock, never after it.
pthread_mutex_t startLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

class StartLock
{
public:
	StartLock() noexcept { pthread_mutex_lock(&startLock); }
	~StartLock() { pthread_mutex_unlock(&startLock); }
	StartLock(const StartLock &) = delete;
	StartLock &operator=(const StartLock &) = delete;
};

// Changed under the start lock only; the core module's handle is also read
// without it by NCoreModuleOf.
NInt32 coreInitCount;
HNModule hCoreModule;

// Each thread's core-entry count (NCoreThreadInit), stored as the value.
HNThreadLocal threadInitSlot;
bool errorSlotsExist;
bool reportCallbacksExist;

NInt32 ThreadEntryCount() noexcept
{
	return static_cast<NInt32>(reinterpret_cast<NIntPtr>(NThreadLocalGetValue(threadInitSlot)));
}

bool SetThreadEntryCount(NInt32 count) noexcept
{
	return NThreadLocalSetValue(threadInitSlot, reinterpret_cast<void *>(static_cast<NIntPtr>(count)));
}

// Core state in start-up order; a failure leaves what was made for
// ReleaseCoreState.
NResult CreateCoreState() noexcept
{
	if (N_FAILED(NErrorInitTls()))
		return N_E_FAILED;
	errorSlotsExist = true;
	if (!NThreadLocalCreate(nullptr, &threadInitSlot))
		return NSetError(N_E_FAILED, "Failed to create thread initialization TLS");
	N_CHECK(NErrorReportCallbacksInit());
	reportCallbacksExist = true;
	N_CHECK(NModuleRegistryCreate());
	return N_OK;
}

void ReleaseCoreState() noexcept
{
	NModuleRegistryRelease();
	if (reportCallbacksExist)
	{
		NErrorReportCallbacksUninit();
		reportCallbacksExist = false;
	}
	// Whatever was recorded on this thread since its thread clean-up goes with
	// the slots.
	NThreadLocalRunDestructors();
	NThreadLocalFree(threadInitSlot);
	threadInitSlot = nullptr;
	if (errorSlotsExist)
	{
		NErrorUninitTls();
		errorSlotsExist = false;
	}
}

// Brings the core up: state, the thread-init pass of modules registered so
// far, and the core module.  *pCreatedState tells whether this call made the
// state (and so has to take it down again on failure).
NResult StartCore(bool *pCreatedState) noexcept
{
	// The mark is armed here, and again by threads using the kit later
	// (NProcessEnd.hpp).
	NProcessEndWatch();
	*pCreatedState = !NModuleRegistryExists();
	if (*pCreatedState)
		N_CHECK(CreateCoreState());
	N_CHECK(NModulesThreadInit());
	N_CHECK(NModuleRegister(NCoreModuleCreate, &hCoreModule));
	return N_OK;
}

// Thread clean-up, modules clean-up and, with flag 0, release of the state.
NResult StopCore(NBool flag) noexcept
{
	NModulesThreadUninit(flag);
	NResult result = NModulesUninit(flag);
	if (flag)
		return result;
	ReleaseCoreState();
	return N_OK;
}

} // namespace

NResult NCoreInit(void) noexcept
{
	StartLock start;
	NModuleRegistryLock lock;
	if (coreInitCount == N_INT32_MAX)
	{
		NResult result = NSetError(N_E_OVERFLOW);
		NErrorReport(result);
		return result;
	}
	if (coreInitCount++ > 0 || __atomic_load_n(&hCoreModule, __ATOMIC_ACQUIRE))
		return N_OK;
	bool createdState;
	NResult result = StartCore(&createdState);
	if (N_FAILED(result))
	{
		NErrorReport(result);
		if (--coreInitCount == 0)
			StopCore(NFalse);
	}
	return result;
}

NResult NCoreUninit(NBool flag) noexcept
{
	// The clean-up steps take the registry lock only while they touch the
	// list: module uninit procedures run without it.
	StartLock start;
	if (coreInitCount == 0)
		return N_OK;
	if (--coreInitCount > 0)
		return N_OK;
	return StopCore(flag);
}

HNModule NCoreModuleOf(void) noexcept
{
	HNModule hModule = __atomic_load_n(&hCoreModule, __ATOMIC_ACQUIRE);
	if (hModule)
		return hModule;
	// Once only: the first caller starts the core under the lock, the others
	// wait for it; the core module's own init finds its pending handle.
	StartLock start;
	NModuleRegistryLock lock;
	hModule = NModuleRegistryFind(&hCoreModule);
	if (hModule)
		return hModule;
	NKeptError keptError;
	bool createdState;
	NResult result = StartCore(&createdState);
	if (N_FAILED(result))
	{
		NErrorSuppress(result);
		if (createdState)
			StopCore(NFalse);
	}
	return NModuleRegistryFind(&hCoreModule);
}

NResult NCoreThreadInit(void) noexcept
{
	NProcessEndWatch();
	const NInt32 count = ThreadEntryCount();
	bool stored = false;
	NResult result;
	if (count == N_INT32_MAX)
		result = NSetError(N_E_OVERFLOW);
	else if (!SetThreadEntryCount(count + 1))
		result = NSetError(N_E_FAILED, "Failed to set value to thread initialization TLS value");
	else
	{
		stored = true;
		result = count == 0 ? NModulesThreadInit() : N_OK;
	}
	if (N_FAILED(result))
	{
		NErrorReport(result);
		if (stored)
		{
			SetThreadEntryCount(count);
			if (count == 0)
				NModulesThreadUninit(NFalse);
		}
	}
	return result;
}

void NCoreThreadUninit(void) noexcept
{
	const NInt32 count = ThreadEntryCount();
	if (count == 1)
		NModulesThreadUninit(NFalse);
	else if (count > 1)
		SetThreadEntryCount(count - 1);
}
