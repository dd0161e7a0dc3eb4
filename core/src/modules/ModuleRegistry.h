#ifndef N_MODULE_REGISTRY_H_INCLUDED
#define N_MODULE_REGISTRY_H_INCLUDED

#include <NModules.h>

// The process-wide module registry: a recursive lock and the list of the
// registered modules' handle variables, in registration order.  The list is
// part of the core state, created and released by core start-up and
// clean-up; the lock always exists.  Core start-up and clean-up are
// serialised by a lock of their own, taken before this one.

// Holds the registry lock for the scope.
class NModuleRegistryLock
{
public:
	NModuleRegistryLock() noexcept;
	~NModuleRegistryLock();
	NModuleRegistryLock(const NModuleRegistryLock &) = delete;
	NModuleRegistryLock &operator=(const NModuleRegistryLock &) = delete;
};

// Creates the lock, then the list with its first 16 places.
NResult NModuleRegistryCreate() noexcept;
// Frees the list and deletes the lock; safe after a partial create.
void NModuleRegistryRelease() noexcept;
bool NModuleRegistryExists() noexcept;
// The module's handle once published; during its registration, also for
// the registering thread (its init may ask for it).  NULL otherwise.
HNModule NModuleRegistryFind(HNModule *phModule) noexcept;

// The thread-init procedure of every registered module, in registration
// order, stopping at the first failure.
NResult NModulesThreadInit() noexcept;
// The thread-uninit procedure of every registered module, last registered
// first; with flag 0 the calling thread's thread-local destructors follow.
void NModulesThreadUninit(NBool flag) noexcept;
// Takes the modules off the list, last registered first, and runs their
// uninit procedures with flag; with flag 0 it also frees them and clears
// their handle variables.  Returns the result of the last uninit procedure.
NResult NModulesUninit(NBool flag) noexcept;

#endif
