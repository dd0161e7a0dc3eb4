#include "CameraModule.h"

#include <NCheck.h>
#include <NMedia.h>
#include <NModules.h>
#include <NScoped.hpp>

#include <algorithm>
#include <string>
#include <thread>

NResult CameraModule::Init() noexcept
{
	// The media module goes on the list before this one, so that the core's
	// end, last registered first, ends this module first: its clean-up stops
	// the devices and waits for every camera job while the media readers
	// they hold and the images they hand out still exist, whichever library
	// the program used first.
	if (!NMediaModuleOf()) return NSetError(N_E_FAILED, "The media module cannot be registered");
	NMonitorInit(&lock_);
	lockCreated_ = true;
	return N_OK;
}

void CameraModule::Uninit(NBool flag) noexcept
{
	if (flag) return;
	if (plugged_)
	{
		NMonitorEnter(&lock_);
		UnplugLocked();
		NMonitorExit(&lock_);
	}
	// The calls its devices gave up on may still be waiting for a camera,
	// in libraries that clean up after this one.
	CameraJob::WaitForAll();
	if (lockCreated_)
	{
		NMonitorDispose(&lock_);
		lockCreated_ = false;
	}
	Uninitialized();
}

NResult CameraModule::Plug(HNModule (*moduleOf)(), const NWChar *szPath, NUInt32 interfaceVersion,
	const void *pHostInterface, HNPlugin hPlugin) noexcept
{
	const NResult result = TryPlug(moduleOf, szPath, interfaceVersion, pHostInterface, hPlugin);
	// The plug-in keeps the failure for whoever asks it; the error-report
	// callbacks hear of it too, as of every camera a module leaves out, or a
	// module that cannot plug would go unnoticed.  A module whose
	// configuration file is absent was simply given no cameras: out of the
	// box that is so for two modules, and saying so at every start would
	// bury the reports that matter.
	if (result < 0 && !NothingSetUp(szPath)) NErrorSuppress(result);
	return result;
}

NResult CameraModule::TryPlug(HNModule (*moduleOf)(), const NWChar *szPath, NUInt32 interfaceVersion,
	const void *pHostInterface, HNPlugin hPlugin) noexcept
{
	HNModule hModule = moduleOf();
	if (!hModule) return NSetError(N_E_FAILED, (std::string(name_) + " cannot be registered").c_str());
	N_CHECK(NModuleCheckInit(hModule, NFalse));
	N_CHECK(BeforePlug());
	NMonitorEnter(&lock_);
	++plugs_;
	interfaceVersion_ = interfaceVersion;
	hPlugin_ = hPlugin;
	plugged_ = true;
	NResult result;
	if ((interfaceVersion >> 8) != 1)
		result = NSetError(N_E_NOT_IMPLEMENTED);
	else
	{
		pCallbacks_ = static_cast<const NDeviceManagerCallbacks *>(pHostInterface);
		result = PlugSteps(szPath);
		if (result >= 0)
		{
			result = Refresh(false, true);
			if (result >= 0) return result;
		}
	}
	// A plug that failed leaves nothing behind: the module is as before it.
	// The module lock was held from the start, so no vendor thread has gone
	// past it to report (and so to wait for the plug-in lock that this plug
	// holds): those that wait for it find the module being unplugged.
	{
		NKeptError kept;
		UnplugLocked();
	}
	NMonitorExit(&lock_);
	return result;
}

void CameraModule::Unplug() noexcept
{
	NMonitorEnter(&lock_);
	UnplugLocked();
	NMonitorExit(&lock_);
}

void CameraModule::UnplugLocked() noexcept
{
	unplugging_ = true;
	BeforeDevicesDestroyed();
	std::vector<CameraDevice *> devices;
	devices.swap(devices_);
	NMonitorExit(&lock_);
	for (auto it = devices.rbegin(); it != devices.rend(); ++it) Retire(*it);
	NMonitorEnter(&lock_);
	// A device that a refresh on another thread still reports stays in
	// memory until those reports end.
	for (CameraDevice *&pDevice : devices)
		if (pDevice->inReport)
		{
			pDevice->leftToReporter = true;
			pDevice = nullptr;
		}
	NMonitorExit(&lock_);
	for (CameraDevice *pDevice : devices) Free(pDevice);
	NMonitorEnter(&lock_);
	UnplugSteps();
	pCallbacks_ = nullptr;
	interfaceVersion_ = 0;
	hPlugin_ = nullptr;
	plugged_ = false;
	unplugging_ = false;
}

void CameraModule::RefreshDevicesEntry() noexcept
{
	NKeptError kept;
	NMonitorEnter(&lock_);
	if (!plugged_)
	{
		NMonitorExit(&lock_);
		NErrorSuppress(NotPlugged());
		return;
	}
	const NResult result = Refresh(false);
	if (result < 0) NErrorSuppress(result);
}

NResult CameraModule::NotPlugged() const noexcept
{
	return NSetError(N_E_INVALID_OPERATION, (std::string(name_) + " is not plugged").c_str());
}

bool CameraModule::Contains(const CameraDevice *pDevice) const noexcept
{
	return std::find(devices_.begin(), devices_.end(), pDevice) != devices_.end();
}

NResult CameraModule::Enter(NModuleDeviceHandle hDevice, Hold hold, CameraDevice **ppDevice) noexcept
{
	NMonitorEnter(&lock_);
	NResult result = N_OK;
	CameraDevice *pDevice = static_cast<CameraDevice *>(hDevice);
	if (!plugged_) result = NotPlugged();
	else if (!hDevice) result = NSetErrorArgNull("hDevice");
	else if (!Contains(pDevice))
		result = NSetError(N_E_ARGUMENT, (std::string(name_) + " device handle is invalid").c_str());
	if (result < 0)
	{
		NMonitorExit(&lock_);
		return result;
	}
	if (hold == Hold::device)
	{
		// The device's holder may wait for its camera (a stop's reader end);
		// the module lock is let go first, and the pin keeps the device.
		pDevice->pins.fetch_add(1);
		NMonitorExit(&lock_);
		NMonitorEnter(&pDevice->lock);
		const bool retired = pDevice->retired;
		if (retired) NMonitorExit(&pDevice->lock);
		pDevice->pins.fetch_sub(1);
		// Gone meanwhile: as if the handle had been looked up after.
		if (retired) return NSetError(N_E_ARGUMENT, (std::string(name_) + " device handle is invalid").c_str());
	}
	*ppDevice = pDevice;
	return N_OK;
}

bool CameraModule::StillPlugged(unsigned plug) noexcept
{
	NMonitorEnter(&lock_);
	const bool result = IsPlugged() && plugs_ == plug;
	NMonitorExit(&lock_);
	return result;
}

NResult CameraModule::Refresh(bool deferLosses, bool atPlug) noexcept
{
	const NDeviceManagerCallbacks *pCallbacks = pCallbacks_;
	HNPlugin hPlugin = hPlugin_;
	const unsigned plug = plugs_;
	std::vector<CameraDevice *> added, lost, going;
	bool lossesLeft = false;
	NResult result = N_OK;
	try
	{
		std::vector<const void *> candidates;
		const size_t initialCount = devices_.size();
		std::vector<bool> present(initialCount, false);
		result = GatherCandidates(candidates);
		// Room first: once a device is listed, nothing may keep it from its
		// announcement, nor a going device from its report.
		devices_.reserve(initialCount + candidates.size());
		added.reserve(candidates.size());
		std::vector<CameraDevice *> kept;
		kept.reserve(initialCount + candidates.size());
		lost.reserve(initialCount);
		going.reserve(initialCount);
		const auto begin = devices_.begin(), end = begin + static_cast<std::ptrdiff_t>(initialCount);
		for (size_t c = 0; result >= 0 && c < candidates.size(); ++c)
		{
			auto match = std::find_if(begin, end,
				[&](const CameraDevice *pDevice) { return !pDevice->going && Matches(pDevice, candidates[c]); });
			if (match != end)
			{
				present[static_cast<size_t>(match - begin)] = true;
				continue;
			}
			CameraDevice *pDevice = nullptr;
			result = CreateDevice(candidates[c], &pDevice);
			if (result < 0 || !pDevice) continue;
			devices_.push_back(pDevice);
			added.push_back(pDevice);
		}
		for (size_t i = 0; result >= 0 && i < devices_.size(); ++i)
		{
			CameraDevice *pDevice = devices_[i];
			// A going device is another thread's, unless left to this refresh.
			const bool gone = pDevice->going ? pDevice->lossDue : i < initialCount && !present[i];
			pDevice->lossDue = false;
			if (gone && (!pDevice->announced || deferLosses))
			{
				// Reported later, by the thread announcing it or by this one;
				// while a plug announces, by a refresh after it (a vendor
				// thread's report would wait for the plug-in lock that the
				// plug holds, and the plug's thread may be waiting for this
				// one: a listener there calling the vendor library, whose call
				// returns once this event's refresh does).
				pDevice->going = true;
				if (pDevice->announced && plugAnnouncing_ > 0)
				{
					pDevice->lossDue = true;
					lossesLeft = true;
				}
				else if (pDevice->announced)
					going.push_back(pDevice);
			}
			else if (gone)
			{
				if (pCallbacks) pCallbacks->ReportDeviceLost(pDevice, hPlugin, nullptr);
				lost.push_back(pDevice);
				continue;
			}
			kept.push_back(pDevice);
		}
		if (result >= 0) devices_.swap(kept);
	}
	catch (...)
	{
		result = NSetError(N_E_OUT_OF_MEMORY);
	}
	ReleaseCandidates();
	if (atPlug && result < 0) return result;
	for (CameraDevice *pDevice : added) pDevice->inReport = true;
	for (CameraDevice *pDevice : going) pDevice->inReport = true;
	if (atPlug) ++plugAnnouncing_;
	NMonitorExit(&lock_);
	if (lossesLeft) RefreshAfterPlug(plug);
	for (CameraDevice *pDevice : lost) Retire(pDevice);
	// A listener that a destruction or a report reached on this thread may
	// have unplugged the module meanwhile: its unplug reported every device
	// of its own, and a report now would outlive it.
	if (pCallbacks)
		for (CameraDevice *pDevice : lost)
			if (StillPlugged(plug)) pCallbacks->ReportDeviceRemoved(pDevice, hPlugin, nullptr);
	for (CameraDevice *pDevice : lost) Free(pDevice);
	ReportGone(std::move(going), pCallbacks, hPlugin, plug);
	Announce(std::move(added), pCallbacks, hPlugin, plug, atPlug);
	return result;
}

bool CameraModule::Owns(const CameraDevice *pDevice, unsigned plug) const noexcept
{
	return IsPlugged() && plugs_ == plug && Contains(pDevice);
}

void CameraModule::ReportGone(std::vector<CameraDevice *> going, const NDeviceManagerCallbacks *pCallbacks,
	HNPlugin hPlugin, unsigned plug) noexcept
{
	if (going.empty()) return;
	if (pCallbacks)
		for (CameraDevice *pDevice : going)
			if (pDevice && StillPlugged(plug)) pCallbacks->ReportDeviceLost(pDevice, hPlugin, nullptr);
	// An unplug meanwhile retired what it found listed, and left it here.
	NMonitorEnter(&lock_);
	for (CameraDevice *pDevice : going)
		if (pDevice && Owns(pDevice, plug))
		{
			devices_.erase(std::find(devices_.begin(), devices_.end(), pDevice));
			pDevice->inReport = false;
		}
	NMonitorExit(&lock_);
	for (CameraDevice *&pDevice : going)
		if (pDevice && pDevice->inReport)
		{
			EndReports(pDevice);
			pDevice = nullptr;
		}
	for (CameraDevice *pDevice : going)
		if (pDevice) Retire(pDevice);
	if (pCallbacks)
		for (CameraDevice *pDevice : going)
			if (pDevice && StillPlugged(plug)) pCallbacks->ReportDeviceRemoved(pDevice, hPlugin, nullptr);
	for (CameraDevice *pDevice : going) Free(pDevice);
}

void CameraModule::Announce(std::vector<CameraDevice *> added, const NDeviceManagerCallbacks *pCallbacks,
	HNPlugin hPlugin, unsigned plug, bool atPlug) noexcept
{
	bool anyGoing = false, lossLeft = false;
	for (CameraDevice *&pDevice : added)
	{
		CameraDevice *const device = pDevice;
		if (pCallbacks && StillPlugged(plug)) pCallbacks->ReportDeviceAdded(pDevice, hPlugin, nullptr);
		NMonitorEnter(&lock_);
		const bool owned = Owns(pDevice, plug);
		if (owned)
			pDevice->announced = true;
		else
			pDevice = nullptr;
		// Found gone by another refresh meanwhile: this thread reports that,
		// except inside a plug, which may run within the library's making
		// of a manager, where a loss would be refused as a report of
		// another kind: a refresh after the plug reports it again, with the
		// removal (RefreshAfterPlug).  The loss is told now all the same, so
		// that the library marks the device unavailable at once.
		const bool lossDue = pDevice && pDevice->going && atPlug;
		if (lossDue) pDevice->lossDue = true;
		lossLeft = lossLeft || lossDue;
		if (pDevice && (!pDevice->going || atPlug))
		{
			pDevice->inReport = false;
			pDevice = nullptr;
		}
		anyGoing = anyGoing || pDevice;
		NMonitorExit(&lock_);
		if (!owned) EndReports(device);
		if (lossDue && pCallbacks && StillPlugged(plug)) pCallbacks->ReportDeviceLost(device, hPlugin, nullptr);
	}
	if (atPlug)
	{
		NMonitorEnter(&lock_);
		--plugAnnouncing_;
		NMonitorExit(&lock_);
	}
	if (anyGoing) ReportGone(std::move(added), pCallbacks, hPlugin, plug);
	if (lossLeft) RefreshAfterPlug(plug);
}

void CameraModule::RefreshAfterPlug(unsigned plug) noexcept
{
	// The vendor's event that found the camera gone has returned, and the
	// cameras may stop coming and going now: no refresh may follow on its
	// own.  The job's reports wait for the plug-in lock, so they run once the
	// plug is over; nothing waits for the job but the module's clean-up, and
	// an unplug meanwhile (or a later plug) leaves it nothing to report.
	const NResult result = CameraJob::Detach([this, plug] {
		NKeptError kept;
		NMonitorEnter(&lock_);
		if (!IsPlugged() || plugs_ != plug)
		{
			NMonitorExit(&lock_);
			return;
		}
		const NResult refreshed = Refresh(true);
		if (refreshed < 0) NErrorSuppress(refreshed);
	});
	// Without its thread the removal waits for the module's next refresh.
	if (result < 0) NErrorSuppress(result);
}

void CameraModule::EndReports(CameraDevice *pDevice) noexcept
{
	NMonitorEnter(&lock_);
	pDevice->inReport = false;
	const bool left = pDevice->leftToReporter;
	NMonitorExit(&lock_);
	if (left) Free(pDevice);
}

void CameraModule::Retire(CameraDevice *pDevice) noexcept
{
	NKeptError kept;
	NMonitorEnter(&pDevice->lock);
	pDevice->retired = true;
	EndWaits(pDevice, true);
	LeaveDeviceNotifying(pDevice, StopDevice(pDevice));
}

void CameraModule::Free(CameraDevice *pDevice) noexcept
{
	if (!pDevice) return;
	// A pinned entry that took the lock after the retirement lets it go at
	// once, and unpins after.
	while (pDevice->pins.load() > 0) std::this_thread::yield();
	delete pDevice;
}

void CameraModule::LeaveDeviceNotifying(CameraDevice *pDevice, bool notify) noexcept
{
	const NDeviceCapturingChangedProc pCapturingChanged = notify ? pDevice->pCapturingChanged : nullptr;
	const HNDevice hObject = pDevice->hObject;
	LeaveDevice(pDevice);
	if (pCapturingChanged)
	{
		NKeptError kept;
		pCapturingChanged(pDevice, hObject);
	}
}

NResult CameraModule::BeginStart(CameraDevice *pDevice, NDeviceCapturingChangedProc pCapturingChanged,
	void *pParam) noexcept
{
	if (pDevice->capturing) return NSetError(N_E_INVALID_OPERATION, "Capture device is already capturing");
	if (pDevice->startWait) return NSetError(N_E_INVALID_OPERATION, "Capture device is already starting");
	pDevice->pCapturingChanged = pCapturingChanged;
	pDevice->hObject = static_cast<HNDevice>(pParam);
	return N_OK;
}

bool CameraModule::AwaitCamera(NModuleDeviceHandle hDevice, CameraDevice *&pDevice,
	const std::shared_ptr<CameraWait> &wait, NInt milliseconds, CameraWait::Outcome *pOutcome) noexcept
{
	LeaveDevice(pDevice);
	pDevice = nullptr;
	*pOutcome = wait->Wait(milliseconds);
	if (*pOutcome == CameraWait::Outcome::ended) return false;
	{
		// A device gone meanwhile ended its waits first; one made since at
		// the same address has none of this call's.
		NKeptError kept;
		if (Enter(hDevice, Hold::device, &pDevice) < 0) return false;
	}
	if (pDevice->startWait == wait)
	{
		pDevice->startWait.reset();
		return true;
	}
	for (auto it = pDevice->waits.begin(); it != pDevice->waits.end(); ++it)
		if (*it == wait)
		{
			pDevice->waits.erase(it);
			return true;
		}
	LeaveDevice(pDevice);
	pDevice = nullptr;
	return false;
}

NResult CameraModule::Stopped() noexcept
{
	return NSetError(N_E_INVALID_OPERATION, "The device was stopped while it waited for its camera");
}

void CameraModule::EndWaits(CameraDevice *pDevice, bool withStart) noexcept
{
	for (const auto &wait : pDevice->waits) wait->End();
	pDevice->waits.clear();
	if (withStart && pDevice->startWait)
	{
		pDevice->startWait->End();
		pDevice->startWait.reset();
	}
}

NResult CameraModule::StopEntry(NModuleDeviceHandle hDevice, HNDevice hObject) noexcept
{
	CameraDevice *pDevice;
	N_CHECK(Enter(hDevice, Hold::device, &pDevice));
	bool wasCapturing = false;
	// A start waiting for the camera ends at once, and so does any other
	// call waiting for it; another object's start goes on, as its capture
	// would.
	EndWaits(pDevice, pDevice->hObject == hObject);
	if (pDevice->hObject == hObject) wasCapturing = StopDevice(pDevice);
	LeaveDeviceNotifying(pDevice, wasCapturing);
	return N_OK;
}

NResult CameraModule::IsCapturingEntry(NModuleDeviceHandle hDevice, NBool *pValue, HNDevice hObject) noexcept
{
	if (pValue) *pValue = NFalse;
	CameraDevice *pDevice;
	N_CHECK(Enter(hDevice, Hold::device, &pDevice));
	NResult result = N_OK;
	if (!pValue)
		result = NSetErrorArgNull("pValue");
	else
		*pValue = pDevice->hObject == hObject && CapturesNow(pDevice) ? NTrue : NFalse;
	LeaveDevice(pDevice);
	return result;
}
