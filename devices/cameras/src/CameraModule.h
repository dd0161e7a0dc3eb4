#ifndef CAMERA_MODULE_H_INCLUDED
#define CAMERA_MODULE_H_INCLUDED

// What every camera module shares: its process-wide record, plugging and
// unplugging, the module lock, the device list and its refresh, the guard
// each entry passes before it touches a device, and the capturing-changed
// callback.  A module derives from CameraModule and fills the hooks; its
// entries of the operation table are thin functions over one instance.
//
// Lock order: module lock, then one device lock.  No thread waits for a
// device lock while it holds the module lock: an entry pins its device
// under the module lock and waits for the device lock without it, so that a
// call that holds one device (a stop that ends a stream) never holds up
// the module's refresh, plugging or other devices.  Reports to the device
// library other than a loss, device destruction and capturing-changed
// callbacks run without the module lock.

#include "CameraWait.h"

#include <NDeviceModule.h>
#include <NErrors.h>
#include <NMonitor.h>
#include <NPlugins.h>

#include <atomic>
#include <memory>
#include <vector>

struct CameraDevice
{
	NMonitor lock;
	// Under the module lock.  A refresh announces a device after letting go
	// of that lock, so another thread's refresh may meanwhile find its camera
	// gone: the device is then marked going and left to the announcing
	// thread, which reports it lost and removed after its addition.  A
	// device also stays listed, going, until its loss is reported, so that
	// the library can still name a device whose record is available.
	bool announced = false;
	bool going = false;
	bool lossDue = false; // going, its loss told again with its removal at the next refresh
	// A refresh reports the device after letting go of the module lock (its
	// addition, or its loss and removal): such a report may wait for the
	// library's plug-in lock through a whole unplug and the next plug.  An
	// unplug meanwhile retires the device and leaves its memory to that
	// refresh (leftToReporter), so that no device of a later plug takes its
	// address, the name by which the late report would reach the new device.
	bool inReport = false;
	bool leftToReporter = false;
	bool capturing = false;
	// Under the device lock: set once the device is taken off the list and
	// stopped; an entry that waited for the lock meanwhile finds it so.
	bool retired = false;
	// Entries between their check under the module lock and their look at
	// retired: the device is freed only once none is.
	std::atomic<int> pins{0};
	NDeviceCapturingChangedProc pCapturingChanged = nullptr;
	HNDevice hObject = nullptr;
	// Under the device lock: the start waiting for the camera, if any (the
	// device is starting meanwhile, and not capturing), and other calls
	// waiting for it.  A stop or the device's end ends them.
	std::shared_ptr<CameraWait> startWait;
	std::vector<std::shared_ptr<CameraWait>> waits;

	CameraDevice() noexcept { NMonitorInit(&lock); }
	virtual ~CameraDevice() { NMonitorDispose(&lock); }
	CameraDevice(const CameraDevice &) = delete;
	CameraDevice &operator=(const CameraDevice &) = delete;
};

class CameraModule
{
public:
	enum class Hold
	{
		module, // string and type entries: the module lock stays held
		device  // every other entry: the device lock replaces it
	};

	explicit CameraModule(const char *name) noexcept : name_(name) {}
	virtual ~CameraModule() = default;

	const char *Name() const noexcept { return name_; }

	// Module callbacks.
	NResult Init() noexcept;
	void Uninit(NBool flag) noexcept;
	NResult Plug(HNModule (*moduleOf)(), const NWChar *szPath, NUInt32 interfaceVersion, const void *pHostInterface,
		HNPlugin hPlugin) noexcept;
	void Unplug() noexcept;
	void RefreshDevicesEntry() noexcept;

	// The entry guard; on success the lock named by hold is held and *ppDevice
	// is the device.  On failure no lock is held.
	NResult Enter(NModuleDeviceHandle hDevice, Hold hold, CameraDevice **ppDevice) noexcept;
	void LeaveModule() noexcept { NMonitorExit(&lock_); }
	static void LeaveDevice(CameraDevice *pDevice) noexcept { NMonitorExit(&pDevice->lock); }

	// Entered with the module lock held; returns with it released, except
	// for the plug's own refresh when it fails (atPlug): then it keeps the
	// lock and reports nothing, and the failed plug destroys what it made.
	// deferLosses reports losses after the lock is let go too (vendor threads
	// must never call into the library under the module lock).
	NResult Refresh(bool deferLosses, bool atPlug = false) noexcept;

	// -7 "<name> is not plugged", recorded.
	NResult NotPlugged() const noexcept;
	void LockModule() noexcept { NMonitorEnter(&lock_); }
	// Plugged and not being unplugged: a vendor thread that waited for the
	// module lock while an unplug let it go finds the module gone, so the
	// unplug's wait for that thread ends.
	bool IsPlugged() const noexcept { return plugged_ && !unplugging_; }

	// Lets go of the device lock and then, when notify is set, calls the
	// capturing-changed callback.  The callback and its object are taken
	// while the lock is held: once it is let go, a refresh or a link event
	// may destroy the device.
	static void LeaveDeviceNotifying(CameraDevice *pDevice, bool notify) noexcept;
	// The common head of a start: -7 while capturing or starting, then keeps
	// the callback.
	static NResult BeginStart(CameraDevice *pDevice, NDeviceCapturingChangedProc pCapturingChanged,
		void *pParam) noexcept;

	// Waiting for the camera without the device lock.  The caller, holding
	// the device lock, has put wait on the device (as its startWait, or in
	// its waits); this lets go of the lock, waits at most milliseconds
	// (negative: until it comes or ends) and takes the device again through
	// the entry guard.  true: the device lock is held, the wait is off the
	// device and *pOutcome tells whether it came or timed out.  false: a stop
	// or the device's end ended the wait, or the device is gone; no lock is
	// held, and the caller returns Stopped().
	bool AwaitCamera(NModuleDeviceHandle hDevice, CameraDevice *&pDevice, const std::shared_ptr<CameraWait> &wait,
		NInt milliseconds, CameraWait::Outcome *pOutcome) noexcept;
	// What a call that a stop ended while it waited for the camera returns:
	// -7, recorded.
	static NResult Stopped() noexcept;
	// Ends the calls waiting for the device's camera (device lock held); the
	// start's too when withStart is set.
	static void EndWaits(CameraDevice *pDevice, bool withStart) noexcept;

	// StopCameraCapturing: for the device object that started, stops the
	// device and calls back once it no longer captures.
	NResult StopEntry(NModuleDeviceHandle hDevice, HNDevice hObject) noexcept;
	// IsCameraCapturing for the device object that started, as CapturesNow
	// tells it.
	NResult IsCapturingEntry(NModuleDeviceHandle hDevice, NBool *pValue, HNDevice hObject) noexcept;

protected:
	// Run before a plug takes the module lock; a failure fails the plug,
	// which has changed nothing yet.
	virtual NResult BeforePlug() noexcept { return N_OK; }
	// Run at the end of the module's clean-up.
	virtual void Uninitialized() noexcept {}
	// Module-wide objects of a plugged module, made after the version check
	// with the module lock held.  Failures are undone by UnplugSteps.
	virtual NResult PlugSteps(const NWChar *szPath) noexcept = 0;
	// Whether the module was given nothing to look for (its configuration
	// file is absent), asked after a failed plug.
	virtual bool NothingSetUp(const NWChar *) const noexcept { return false; }
	// Run with the module lock held after the devices are gone; every step
	// must tolerate a partial plug.  May let go of the lock meanwhile.
	virtual void UnplugSteps() noexcept = 0;
	// Run with the module lock held before the devices are destroyed.
	virtual void BeforeDevicesDestroyed() noexcept {}
	// Refresh hooks, module lock held.  Gather fills the candidates; Matches
	// compares one with a device; Create makes a device for it (nullptr and
	// success: left out this time); ReleaseCandidates frees them.
	virtual NResult GatherCandidates(std::vector<const void *> &candidates) noexcept = 0;
	virtual bool Matches(const CameraDevice *pDevice, const void *pCandidate) noexcept = 0;
	virtual NResult CreateDevice(const void *pCandidate, CameraDevice **ppDevice) noexcept = 0;
	virtual void ReleaseCandidates() noexcept = 0;
	// Stops a device as StopCameraCapturing would, its lock held; tells
	// whether it was capturing.
	virtual bool StopDevice(CameraDevice *pDevice) noexcept = 0;
	// Whether the device captures now, its lock held: the capturing flag,
	// unless the module learns of an end that no entry has seen yet (a
	// stream that ended, a camera that went).
	virtual bool CapturesNow(CameraDevice *pDevice) noexcept { return pDevice->capturing; }

	NMonitor &ModuleLock() noexcept { return lock_; }
	const NDeviceManagerCallbacks *Callbacks() const noexcept { return pCallbacks_; }
	HNPlugin PluginHandle() const noexcept { return hPlugin_; }

private:
	NResult TryPlug(HNModule (*moduleOf)(), const NWChar *szPath, NUInt32 interfaceVersion,
		const void *pHostInterface, HNPlugin hPlugin) noexcept;
	void UnplugLocked() noexcept;
	// Stops the device and calls back; Release frees it.  A refresh frees a
	// device only after reporting its removal, so that no device made
	// meanwhile takes its address (the name the library knows it by).
	void Retire(CameraDevice *pDevice) noexcept;
	// Frees a retired device once no entry is pinned to it (NULL: nothing).
	static void Free(CameraDevice *pDevice) noexcept;
	// Reports the going devices lost (without the module lock), takes those
	// still listed out, retires them, reports them removed and frees them;
	// NULL entries are passed over.
	void ReportGone(std::vector<CameraDevice *> going, const NDeviceManagerCallbacks *pCallbacks, HNPlugin hPlugin,
		unsigned plug) noexcept;
	// Reports each added device, marks it announced, and then reports those
	// that another refresh found gone meanwhile as ReportGone does.
	void Announce(std::vector<CameraDevice *> added, const NDeviceManagerCallbacks *pCallbacks, HNPlugin hPlugin,
		unsigned plug, bool atPlug) noexcept;
	// Refreshes, on a job thread, the list of a plug that left a device's
	// removal to the next refresh (a loss found while it announced the
	// device, or by a vendor thread while it announced): the removal is
	// reported once the plug is over, even when no vendor event or rescan
	// follows.
	void RefreshAfterPlug(unsigned plug) noexcept;
	// A refresh's reports of a device that an unplug took meanwhile are
	// over: the device's memory goes now, unless the unplug still retires it
	// (then the unplug frees it).
	void EndReports(CameraDevice *pDevice) noexcept;
	// Still listed by the plug a refresh began under (module lock held).
	bool Owns(const CameraDevice *pDevice, unsigned plug) const noexcept;
	bool Contains(const CameraDevice *pDevice) const noexcept;
	bool StillPlugged(unsigned plug) noexcept;

	const char *name_;
	NMonitor lock_{};
	bool lockCreated_ = false;
	bool plugged_ = false;
	bool unplugging_ = false;
	unsigned plugs_ = 0; // plugs so far: a refresh reports only for its own
	int plugAnnouncing_ = 0; // plugs reporting their additions (module lock)
	NUInt32 interfaceVersion_ = 0;
	const NDeviceManagerCallbacks *pCallbacks_ = nullptr;
	HNPlugin hPlugin_ = nullptr;
	std::vector<CameraDevice *> devices_;
};

// Every module's one instance, made on first use (a plug-in library's
// load-time registration may come before its static objects are built) and
// never destroyed when the program ends: the program may end, by a return
// from main, exit or from a callback, while its threads are inside any entry
// of the module, a rescan or a callback, and those threads keep running
// while the process ends.  The slot is the module's: only a plug-in
// library's unload, which the program asks for once nothing runs, may free
// the instance and empty the slot.
template <class TModule>
TModule *&CameraModuleSlot() noexcept
{
	static TModule *pModule = new TModule;
	return pModule;
}

// The callbacks and entries every module fills alike, over its one instance.
template <CameraModule &(*module)(), HNModule (*moduleOf)()>
struct CameraModuleEntries
{
	static NResult Init() noexcept { return module().Init(); }
	static NResult Uninit(NBool flag) noexcept
	{
		module().Uninit(flag);
		return N_OK;
	}
	static NResult Plug(const NWChar *szPath, NUInt32 interfaceVersion, const void *pHostInterface,
		HNPlugin hPlugin) noexcept
	{
		return module().Plug(moduleOf, szPath, interfaceVersion, pHostInterface, hPlugin);
	}
	static void Unplug() noexcept { module().Unplug(); }
	static void RefreshDevices() noexcept { module().RefreshDevicesEntry(); }
	static NResult StopCapturing(NModuleDeviceHandle hDevice, HNDevice hObject) noexcept
	{
		return module().StopEntry(hDevice, hObject);
	}
	static NResult IsCapturing(NModuleDeviceHandle hDevice, NBool *pValue, HNDevice hObject) noexcept
	{
		return module().IsCapturingEntry(hDevice, pValue, hObject);
	}
};

#endif
