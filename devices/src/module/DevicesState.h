#ifndef N_DEVICES_STATE_H_INCLUDED
#define N_DEVICES_STATE_H_INCLUDED

// The process-wide state of the device library: made by the module's init,
// freed by its uninit; the record list and the update machinery live only
// while at least one device manager does.
//
// Lock order, whenever more than one is held: lifecycle lock, update lock,
// plug-in lock, then a manager's or device's object lock or the
// manager-list lock; the device-lists lock (objects/DeviceObjects.h) comes
// last of all and is held for no call out.  The lifecycle lock serialises device-manager creation
// and destruction only; the update worker never takes it.  Every change the
// lifecycle and update locks guard is made under the plug-in lock too, so a
// thread that already holds the plug-in lock (a manager's listener, a
// module's report) makes and frees managers under that lock alone: the
// holders of the other two may be waiting for it.  No thread waits for
// another while it holds any of these locks, except an unplug, which holds
// the plug-in lock while the module waits for its own threads: their
// reports give way rather than wait for it (manager/ReportGate.h); and a
// plug, which holds it while its module's earlier unplug ends in the same
// way.  Reports go first (ReportsGoFirst) only for a thread that holds
// none.

#include <NDeviceModule.h>
#include <NList.h>
#include <NMonitor.h>
#include <NPluginManager.h>
#include <NThreads.h>

struct NDeviceInfo;
struct NUpdateWorker;

struct NDevicesState
{
	NMonitor lifecycleLock;
	NMonitor updateLock;
	NMonitor pluginLock; // also the plug-in manager's monitor
	NMonitor managerListLock;
	HNPluginManager hPluginManager;
	NList managers; // HNDeviceManager, in creation order
	NList records; // NDeviceInfo *, devices reported for every manager
	NInt32 typeCounters[32];
	NInt32 wantedTypes; // negative: some manager wants every kind
	NInt32 managerCount;
	// Reports of each kind in progress (under the plug-in lock).
	NInt32 additionCount;
	NInt32 lossCount;
	NInt32 removalCount;
	NInt32 stopping; // read without locks: atomic
	// The running update worker, and the stopped ones not yet joined
	// (update/UpdateWorker.cpp; under the plug-in lock).
	NUpdateWorker *pWorker;
	NUpdateWorker *pRetiredWorkers;
	NInt32 refreshPeriodMilliseconds;
};

extern NDevicesState theDevices;

// The plug-in lock.  Whether this thread holds it, whoever took it, decides
// how managers are made and freed.
void DevicesEnterPluginLock() noexcept;
void DevicesExitPluginLock() noexcept;
bool DevicesPluginLockHeldHere() noexcept;

// How long a wait for a library lock that may have to give way (a report's
// for the plug-in lock, a capture thread's) stays queued with the lock's
// other takers before it looks again: as long as the thread it gives way to
// takes at most to notice.
constexpr NInt32 devicesGiveWaySliceMicroseconds = 500;

// Enters one of the library's locks.  A legacy capture thread whose
// collection a holder of the plug-in lock waits for (LegacyThread.h) would
// wait for ever: its wait gives way and fails at once (-7) instead.
NResult DevicesEnterLock(NMonitor *pMonitor) noexcept;
// The plug-in lock as DevicesEnterLock takes it.
NResult DevicesTryEnterPluginLock() noexcept;

// The plug-in lock for a scope, unless the calling capture thread's wait
// gave way (Result() then says why).
class NPluginLockHold
{
public:
	NPluginLockHold() noexcept : result_(DevicesTryEnterPluginLock()) {}
	NPluginLockHold(const NPluginLockHold &) = delete;
	NPluginLockHold &operator=(const NPluginLockHold &) = delete;
	~NPluginLockHold()
	{
		if (N_SUCCEEDED(result_)) DevicesExitPluginLock();
	}
	NResult Result() const noexcept { return result_; }

private:
	NResult result_;
};

inline bool DevicesStopping() noexcept
{
	return __atomic_load_n(&theDevices.stopping, __ATOMIC_ACQUIRE) != 0;
}

inline void SetDevicesStopping(bool value) noexcept
{
	__atomic_store_n(&theDevices.stopping, value ? 1 : 0, __ATOMIC_RELEASE);
}

// The module registered and initialised (-7 otherwise).
NResult DevicesCheckModule() noexcept;

// A {counter} raised for the scope (under the plug-in lock).
class NReportCounter
{
public:
	explicit NReportCounter(NInt32 &counter) noexcept : counter_(counter) { ++counter_; }
	NReportCounter(const NReportCounter &) = delete;
	NReportCounter &operator=(const NReportCounter &) = delete;
	~NReportCounter() { --counter_; }

private:
	NInt32 &counter_;
};

// The legacy managers' release at module clean-up: each is uninitialised
// after it, as by its last uninitialisation.
void FPScannerManRelease() noexcept;
void CameraManRelease() noexcept;
void IrisCameraManRelease() noexcept;

#endif
