// NDeviceManager: creation and attachment, destruction and detachment, the
// getters and listener lists, and the device list operations that reports,
// plug-in hooks and refresh share.

#include <NCheck.h>
#include <NDevices.h>
#include <NMemory.h>
#include <NScoped.hpp>
#include <NStrings.h>
#include <NTypeDefinition.h>

#include "legacy/LegacyThread.h"
#include "manager/DeviceManagers.h"
#include "manager/ReportGate.h"
#include "module/DevicesState.h"
#include "objects/DeviceObjects.h"

namespace
{

NType deviceManagerTypeRecord;
HNType hNDeviceManagerType;

NTypeFreeProc baseFree;

NResult DeviceManagerInit(HNObject hObject) noexcept
{
	return NListInit(&DeviceManagerOf(hObject)->devices, sizeof(HNDevice));
}

// A registered manager is detached by its free (DeviceManagerFree).
void DeviceManagerDispose(HNObject hObject) noexcept
{
	NDeviceManagerInstance *manager = DeviceManagerOf(hObject);
	DeviceManagerFreeDevices(hObject);
	NListDispose(&manager->devices);
	NCallbackListDispose(&manager->devicesChanging);
	NCallbackListDispose(&manager->devicesChanged);
	NCallbackListDispose(&manager->deviceAdded);
	NCallbackListDispose(&manager->deviceRemoved);
	NCallbackListDispose(&manager->devicesRefreshed);
}

void DeviceManagerFree(HNObject hObject) noexcept;

void SetDeviceManagerSlots(NType &type) noexcept
{
	type.pInit = DeviceManagerInit;
	type.pDispose = DeviceManagerDispose;
	baseFree = type.pFree;
	type.pFree = DeviceManagerFree;
}

// Listeners run under the plug-in lock (the caller keeps the manager, see
// NDeviceManagerHold); a manager freed meanwhile calls no more of them.
void TrimGone(HNDeviceManager hDeviceManager) noexcept;

// While they run the manager frees no gone object (TrimGone).
template <typename TProc, typename... TArgs>
void Raise(HNDeviceManager hDeviceManager, NCallbackList &list, TArgs... args) noexcept
{
	NDeviceManagerInstance *manager = DeviceManagerOf(hDeviceManager);
	if (manager->isFreed) return;
	++manager->raising;
	NCallbackListRaiseLocked<TProc>(list, &hDeviceManager->lock, hDeviceManager, args...);
	--manager->raising;
	TrimGone(hDeviceManager);
}

void RaiseDeviceListeners(HNDeviceManager hDeviceManager, NCallbackList &list, HNDevice hDevice) noexcept
{
	Raise<NDeviceManagerDeviceCallback>(hDeviceManager, list, hDevice);
}

void RaiseListeners(HNDeviceManager hDeviceManager, NCallbackList &list) noexcept
{
	Raise<NDeviceManagerCallback>(hDeviceManager, list);
}

// The locks of a manager's creation and destruction, in order.  A thread
// that holds the plug-in lock already (a manager's listener, a report, an
// unplug) takes that one alone: whoever holds the other two may be waiting
// for it, and every change they guard is made under it too.  The outer
// holder joins the workers stopped meanwhile once it has let go of all.  A
// creation's and a destruction's waits may give way as DevicesEnterLock
// says (Result()).
class LifecycleLocks
{
public:
	explicit LifecycleLocks(bool mayGiveWay) noexcept : outer_(!DevicesPluginLockHeldHere())
	{
		// Before the first lock: none is held while the reports go first.
		if (outer_) ReportsGoFirst();
		if (!mayGiveWay)
		{
			if (outer_)
			{
				NMonitorEnter(&theDevices.lifecycleLock);
				NMonitorEnter(&theDevices.updateLock);
			}
			DevicesEnterPluginLock();
			return;
		}
		if (outer_ && N_FAILED(result_ = DevicesEnterLock(&theDevices.lifecycleLock))) return;
		if (outer_ && N_FAILED(result_ = DevicesEnterLock(&theDevices.updateLock)))
		{
			NMonitorExit(&theDevices.lifecycleLock);
			return;
		}
		if (N_SUCCEEDED(result_ = DevicesTryEnterPluginLock()) || !outer_) return;
		NMonitorExit(&theDevices.updateLock);
		NMonitorExit(&theDevices.lifecycleLock);
	}
	LifecycleLocks(const LifecycleLocks &) = delete;
	LifecycleLocks &operator=(const LifecycleLocks &) = delete;
	~LifecycleLocks()
	{
		if (N_FAILED(result_)) return;
		DevicesExitPluginLock();
		if (!outer_) return;
		NMonitorExit(&theDevices.updateLock);
		NMonitorExit(&theDevices.lifecycleLock);
		NKeptError keptError;
		DevicesJoinStoppedWorkers();
	}
	NResult Result() const noexcept { return result_; }

private:
	bool outer_;
	NResult result_ = N_OK;
};

// Each manager adds one to the counter of every bit of its mask; the wanted
// kinds are the bits whose counter is not zero.
void CountMask(NDeviceType mask, NInt32 step) noexcept
{
	NDeviceType wanted = 0;
	for (int bit = 0; bit < 32; ++bit)
	{
		if (mask & (1u << bit)) theDevices.typeCounters[bit] += step;
		if (theDevices.typeCounters[bit] != 0) wanted |= 1u << bit;
	}
	theDevices.wantedTypes = static_cast<NInt32>(wanted);
}

HNDevice FindParent(const NDeviceManagerInstance *manager, const NDeviceInfo *pInfo) noexcept
{
	if (!pInfo->hParentPlugin && !pInfo->hParentDevice) return nullptr;
	for (NInt i = 0; i < DeviceManagerCount(manager); ++i)
	{
		const HNDevice hCandidate = DeviceManagerDeviceAt(manager, i);
		if (DeviceInfoNames(DeviceOf(hCandidate)->pInfo, pInfo->hParentPlugin, pInfo->hParentDevice)) return hCandidate;
	}
	return nullptr;
}

// A new object adopts the objects that name it as parent, then finds its own.
NResult LinkSingle(const NDeviceManagerInstance *manager, HNDevice hDevice) noexcept
{
	const NDeviceInfo *pInfo = DeviceOf(hDevice)->pInfo;
	for (NInt i = 0; i < DeviceManagerCount(manager); ++i)
	{
		const HNDevice hOther = DeviceManagerDeviceAt(manager, i);
		const NDeviceInfo *pOther = DeviceOf(hOther)->pInfo;
		if (hOther != hDevice && DeviceInfoNames(pInfo, pOther->hParentPlugin, pOther->hParentDevice)
			&& (pOther->hParentPlugin || pOther->hParentDevice))
			N_CHECK(DeviceAppendChild(hDevice, hOther));
	}
	const HNDevice hParent = FindParent(manager, pInfo);
	if (hParent && hParent != hDevice) N_CHECK(DeviceAppendChild(hParent, hDevice));
	return N_OK;
}

NResult AppendListed(NDeviceManagerInstance *manager, HNDevice hDevice) noexcept
{
	std::lock_guard<std::mutex> lists(DeviceListsLock());
	return NListAdd(&manager->devices, sizeof(HNDevice), &hDevice);
}

void RemoveListedAt(NDeviceManagerInstance *manager, NInt index) noexcept
{
	std::lock_guard<std::mutex> lists(DeviceListsLock());
	NListRemoveAt(&manager->devices, sizeof(HNDevice), index);
}

// Takes the last listed object out of the list for the caller to retire
// or free: emptying a whole list needs no family links undone first.
HNDevice TakeLastListed(NDeviceManagerInstance *manager) noexcept
{
	const NInt last = DeviceManagerCount(manager) - 1;
	const HNDevice hDevice = DeviceManagerDeviceAt(manager, last);
	RemoveListedAt(manager, last);
	return hDevice;
}

// Takes the object at index out of the list and out of its family: its
// children lose their parent, its parent loses the child.
void TakeOut(NDeviceManagerInstance *manager, NInt index) noexcept
{
	const HNDevice hDevice = DeviceManagerDeviceAt(manager, index);
	RemoveListedAt(manager, index);
	DeviceOrphanChildren(hDevice);
	DeviceDetachFromParent(hDevice);
}

// Frees the gone objects that follow *pLink in the chain.
void FreeGoneAfter(HNDeviceManager hDeviceManager, HNDevice *pLink) noexcept
{
	NDeviceManagerInstance *manager = DeviceManagerOf(hDeviceManager);
	while (const HNDevice hDevice = *pLink)
	{
		*pLink = DeviceOf(hDevice)->hNextGone;
		--manager->goneCount;
		NObjectFreeOwned(hDeviceManager, hDevice);
	}
}

// The gone objects past the newest devicesGoneKept are freed, unless a
// listener of the manager runs (DeviceManagers.h).  The newest is never
// among them, so the object a listener is about to be handed stays.
void TrimGone(HNDeviceManager hDeviceManager) noexcept
{
	NDeviceManagerInstance *manager = DeviceManagerOf(hDeviceManager);
	if (manager->keepsAllGone || manager->raising > 0 || manager->goneCount <= devicesGoneKept) return;
	HNDevice *pLink = &manager->hFirstGone;
	for (NInt kept = 0; kept < devicesGoneKept; ++kept) pLink = &DeviceOf(*pLink)->hNextGone;
	FreeGoneAfter(hDeviceManager, pLink);
}

// An object out of the list counts among the manager's gone ones, as the
// newest (DeviceManagers.h).
void JoinGone(NDeviceManagerInstance *manager, HNDevice hDevice) noexcept
{
	DeviceOf(hDevice)->hNextGone = manager->hFirstGone;
	manager->hFirstGone = hDevice;
	++manager->goneCount;
}

// The link in the gone chain that holds the object, or NULL when it is not
// among the manager's gone ones.
HNDevice *GoneLink(NDeviceManagerInstance *manager, HNDevice hDevice) noexcept
{
	for (HNDevice *pLink = &manager->hFirstGone; *pLink; pLink = &DeviceOf(*pLink)->hNextGone)
		if (*pLink == hDevice) return pLink;
	return nullptr;
}

void LetGoOfDevice(HNDevice hDevice) noexcept
{
	DeviceClearLinks(hDevice);
	DeviceLetGoOfModule(hDevice);
}

// An object out of the list joins the manager's gone ones (DeviceManagers.h).
void Retire(HNDeviceManager hDeviceManager, HNDevice hDevice) noexcept
{
	LetGoOfDevice(hDevice);
	JoinGone(DeviceManagerOf(hDeviceManager), hDevice);
	TrimGone(hDeviceManager);
}

// Retires every listed object (a failed refresh).
void RetireListed(HNDeviceManager hDeviceManager) noexcept
{
	NDeviceManagerInstance *manager = DeviceManagerOf(hDeviceManager);
	while (DeviceManagerCount(manager) > 0) Retire(hDeviceManager, TakeLastListed(manager));
}

void FreeGone(HNDeviceManager hDeviceManager) noexcept
{
	FreeGoneAfter(hDeviceManager, &DeviceManagerOf(hDeviceManager)->hFirstGone);
}

// The program's refresh frees the gone objects, unless a report or refresh
// of the manager runs further up this thread: its listeners may still be
// handed one of them.  Under the plug-in lock, with the refresh's own hold.
void FreeGoneAtRefresh(HNDeviceManager hDeviceManager) noexcept
{
	if (DeviceManagerOf(hDeviceManager)->holds == 1) FreeGone(hDeviceManager);
}

void RemoveFromManagerList(HNDeviceManager hDeviceManager) noexcept
{
	NMonitorLock lock(&theDevices.managerListLock);
	const HNDeviceManager *items = static_cast<const HNDeviceManager *>(theDevices.managers.items);
	for (NInt i = theDevices.managers.count - 1; i >= 0; --i)
		if (items[i] == hDeviceManager)
		{
			NListRemoveAt(&theDevices.managers, sizeof(HNDeviceManager), i);
			return;
		}
}

// What detachment does under the lifecycle locks; the last manager stops
// the update machinery.
void DetachLocked(HNDeviceManager hDeviceManager) noexcept
{
	NDeviceManagerInstance *manager = DeviceManagerOf(hDeviceManager);
	NReportCounter removal(theDevices.removalCount);
	manager->isRegistered = NFalse;
	manager->isClosing = NTrue;
	DeviceManagerFreeDevices(hDeviceManager);
	CountMask(manager->deviceTypes, -1);
	--theDevices.managerCount;
	if (theDevices.managerCount == 0)
		DevicesStopUpdates();
	else
	{
		const NResult result = NPluginManagerRefresh(theDevices.hPluginManager);
		if (N_FAILED(result)) NErrorSuppress(result);
	}
	RemoveFromManagerList(hDeviceManager);
}

// Detaches a registered manager and frees it, lifecycle locks held.
void FreeNow(HNDeviceManager hDeviceManager) noexcept
{
	NKeptError keptError;
	if (DeviceManagerOf(hDeviceManager)->isRegistered) DetachLocked(hDeviceManager);
	baseFree(hDeviceManager);
}

// The end of a hold: the last one frees a manager freed meanwhile.
void LetGo(HNDeviceManager hDeviceManager) noexcept
{
	NDeviceManagerInstance *manager = DeviceManagerOf(hDeviceManager);
	if (--manager->holds == 0 && manager->isFreed) FreeNow(hDeviceManager);
}

// A manager that reports, refreshes or hooks are working on (one of its
// listeners frees it, or one of another manager's) is only marked; the last
// of them frees it (NDeviceManagerHold).
void FreeLocked(HNObject hObject) noexcept
{
	NDeviceManagerInstance *manager = DeviceManagerOf(hObject);
	if (manager->holds > 0)
	{
		manager->isFreed = NTrue;
		manager->isClosing = NTrue;
		return;
	}
	FreeNow(hObject);
}

// A legacy capture thread that a holder of the plug-in lock waits for
// cannot wait for the locks: that holder frees the manager once the thread
// has ended (LegacyThreadDeferFree).
void DeviceManagerFree(HNObject hObject) noexcept
{
	{
		NKeptError keptError;
		LifecycleLocks locks(true);
		if (N_SUCCEEDED(locks.Result()))
		{
			FreeLocked(hObject);
			return;
		}
		if (LegacyThreadDeferFree(hObject, DeviceManagerFree)) return;
	}
	LifecycleLocks locks(false);
	FreeLocked(hObject);
}

// Steps 2 to 6 of attachment; the caller detaches on failure.
NResult AttachSteps(HNDeviceManager hDeviceManager, NBool plugAll) noexcept
{
	NDeviceManagerInstance *manager = DeviceManagerOf(hDeviceManager);
	if (theDevices.managerCount == 1) N_CHECK(DevicesStartUpdates());
	N_CHECK(plugAll ? NPluginManagerPlugAll(theDevices.hPluginManager)
		: NPluginManagerRefresh(theDevices.hPluginManager));
	for (NInt i = 0; i < DevicesRecordCount(); ++i)
	{
		NDeviceInfo *pInfo = DevicesRecordAt(i);
		if (DeviceInfoIsListable(pInfo) && DeviceManagerWants(manager, pInfo->deviceType))
			N_CHECK(DeviceManagerAddDevice(hDeviceManager, pInfo, NFalse));
	}
	N_CHECK(DeviceManagerRelinkAll(hDeviceManager));
	{
		NMonitorLock lock(&theDevices.managerListLock);
		N_CHECK(NListAdd(&theDevices.managers, sizeof(HNDeviceManager), &hDeviceManager));
	}
	manager->isClosing = NFalse;
	manager->isRegistered = NTrue;
	return N_OK;
}

NResult Attach(HNDeviceManager hDeviceManager, NBool plugAll) noexcept
{
	NResult result;
	{
		LifecycleLocks locks(true);
		N_CHECK(locks.Result());
		NReportCounter addition(theDevices.additionCount);
		if (theDevices.managerCount == N_INT32_MAX) return NSetError(N_E_OVERFLOW);
		++theDevices.managerCount;
		CountMask(DeviceManagerOf(hDeviceManager)->deviceTypes, 1);
		result = AttachSteps(hDeviceManager, plugAll);
		if (N_FAILED(result))
		{
			HNError hError = NErrorRelease();
			DetachLocked(hDeviceManager);
			NErrorSetAgain(hError);
		}
	}
	return result < 0 ? NPassError(result) : N_OK;
}

NResult CheckManager(HNDeviceManager hDeviceManager) noexcept
{
	return NCheckInstance(hDeviceManager, NDeviceManagerTypeOf(), "hDeviceManager");
}

template <typename TValue, typename TRead>
NResult ReadManager(HNDeviceManager hDeviceManager, TValue *pValue, const char *name, TRead read) noexcept
{
	N_CHECK(CheckManager(hDeviceManager));
	if (!pValue) return NSetErrorArgNull(name);
	*pValue = read(DeviceManagerOf(hDeviceManager));
	return N_OK;
}

template <NCallbackList NDeviceManagerInstance::*list, bool add, typename TProc>
NResult ChangeListeners(HNDeviceManager hDeviceManager, TProc pCallback, void *pParam) noexcept
{
	N_CHECK(CheckManager(hDeviceManager));
	NMonitorLock lock(&hDeviceManager->lock);
	NCallbackList *pList = &(DeviceManagerOf(hDeviceManager)->*list);
	const NResult result = add ? NCallbackListAdd(pList, pCallback, pParam) : NCallbackListRemove(pList, pCallback, pParam);
	return result < 0 ? NPassError(result) : N_OK;
}

template <typename TChar>
NResult GetDeviceById(HNDeviceManager hDeviceManager, const TChar *szId, HNDevice *phValue) noexcept
{
	N_CHECK(CheckManager(hDeviceManager));
	N_CHECK_NULL(szId);
	if (!phValue) return NSetErrorArgNull("phValue");
	*phValue = nullptr;
	const NDeviceManagerInstance *manager = DeviceManagerOf(hDeviceManager);
	std::lock_guard<std::mutex> lists(DeviceListsLock());
	for (NInt i = 0; i < DeviceManagerCount(manager); ++i)
	{
		const HNDevice hDevice = DeviceManagerDeviceAt(manager, i);
		NBool equal = NFalse;
		if constexpr (sizeof(TChar) == 1)
			N_CHECK(NStrOrCharsEqualsA(DeviceOf(hDevice)->szIdA, -1, szId, -1, NFalse, static_cast<NSizeType>(-1), &equal));
		else
			N_CHECK(NStrOrCharsEqualsW(DeviceOf(hDevice)->szIdW, -1, szId, -1, NFalse, static_cast<NSizeType>(-1), &equal));
		if (equal)
		{
			*phValue = hDevice;
			break;
		}
	}
	return N_OK;
}

// Refresh steps 2 to 5 over the saved objects; slots taken back are cleared.
NResult RebuildList(HNDeviceManager hDeviceManager, HNDevice *arhSaved, NInt savedCount) noexcept
{
	NDeviceManagerInstance *manager = DeviceManagerOf(hDeviceManager);
	for (NInt r = 0; r < DevicesRecordCount(); ++r)
	{
		NDeviceInfo *pInfo = DevicesRecordAt(r);
		if (!DeviceInfoIsListable(pInfo) || !DeviceManagerWants(manager, pInfo->deviceType)) continue;
		NInt found = -1;
		for (NInt s = 0; s < savedCount && found < 0; ++s)
			if (arhSaved[s] && DeviceOf(arhSaved[s])->pInfo == pInfo) found = s;
		if (found < 0)
			N_CHECK(DeviceManagerAddDevice(hDeviceManager, pInfo, NFalse));
		else
		{
			N_CHECK(AppendListed(manager, arhSaved[found]));
			arhSaved[found] = nullptr;
		}
	}
	for (NInt s = 0; s < savedCount; ++s)
	{
		const NDeviceInstance *device = arhSaved[s] ? DeviceOf(arhSaved[s]) : nullptr;
		if (!device || !device->isPrivate || !DeviceInfoIsAvailable(device->pInfo)) continue;
		N_CHECK(AppendListed(manager, arhSaved[s]));
		arhSaved[s] = nullptr;
	}
	for (NInt i = 0; i < DeviceManagerCount(manager); ++i) DeviceClearLinks(DeviceManagerDeviceAt(manager, i));
	N_CHECK(DeviceManagerRelinkAll(hDeviceManager));
	return N_OK;
}

NResult Refresh(HNDeviceManager hDeviceManager) noexcept
{
	NDeviceManagerInstance *manager = DeviceManagerOf(hDeviceManager);
	manager->isClosing = NTrue;
	RaiseListeners(hDeviceManager, manager->devicesChanging);
	if (manager->isFreed) return N_OK;
	const NInt savedCount = DeviceManagerCount(manager);
	HNDevice *arhSaved = nullptr;
	NResult result = N_OK;
	if (savedCount > 0)
	{
		void *pBlock = nullptr;
		result = NCloneRowRaw(manager->devices.items, savedCount, sizeof(HNDevice), &pBlock);
		arhSaved = static_cast<HNDevice *>(pBlock);
	}
	if (N_SUCCEEDED(result))
	{
		{
			std::lock_guard<std::mutex> lists(DeviceListsLock());
			NListSetCount(&manager->devices, sizeof(HNDevice), 0);
		}
		result = RebuildList(hDeviceManager, arhSaved, savedCount);
		if (N_FAILED(result)) RetireListed(hDeviceManager);
		for (NInt s = 0; s < savedCount; ++s)
			if (arhSaved[s]) Retire(hDeviceManager, arhSaved[s]);
	}
	NFree(arhSaved);
	if (N_SUCCEEDED(result))
	{
		RaiseListeners(hDeviceManager, manager->devicesRefreshed);
		RaiseListeners(hDeviceManager, manager->devicesChanged);
	}
	manager->isClosing = manager->isFreed;
	return result;
}

}

HNType NDeviceManagerTypeOf(void) noexcept
{
	return NTypeDefine<NDeviceManagerInstance>(deviceManagerTypeRecord, {.pModuleOf = NDevicesModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NDeviceManager", .pSetSlots = SetDeviceManagerSlots,
		.phGlobal = &hNDeviceManagerType});
}

NDeviceManagerHold::NDeviceManagerHold(HNDeviceManager hDeviceManager) noexcept : hDeviceManager_(hDeviceManager)
{
	++DeviceManagerOf(hDeviceManager)->holds;
}

NDeviceManagerHold::~NDeviceManagerHold()
{
	LetGo(hDeviceManager_);
}

NHeldManagers::~NHeldManagers()
{
	for (NInt i = 0; i < count_; ++i) LetGo(arhManagers_[i]);
	NFree(arhManagers_);
}

NResult NHeldManagers::Take() noexcept
{
	const NInt count = DevicesManagerCount();
	if (count == 0) return N_OK;
	void *pBlock = nullptr;
	N_CHECK(NCloneRowRaw(theDevices.managers.items, count, sizeof(HNDeviceManager), &pBlock));
	arhManagers_ = static_cast<HNDeviceManager *>(pBlock);
	count_ = count;
	for (NInt i = 0; i < count_; ++i) ++DeviceManagerOf(arhManagers_[i])->holds;
	return N_OK;
}

void DeviceManagerRaiseChanging(HNDeviceManager hDeviceManager) noexcept
{
	RaiseListeners(hDeviceManager, DeviceManagerOf(hDeviceManager)->devicesChanging);
}

void DeviceManagerRaiseChanged(HNDeviceManager hDeviceManager) noexcept
{
	RaiseListeners(hDeviceManager, DeviceManagerOf(hDeviceManager)->devicesChanged);
}

NResult DeviceManagerAddDevice(HNDeviceManager hDeviceManager, NDeviceInfo *pInfo, NBool isPrivate) noexcept
{
	NDeviceManagerInstance *manager = DeviceManagerOf(hDeviceManager);
	NHalfMadeObject device;
	N_CHECK(DeviceObjectCreate(pInfo, isPrivate, device.Out()));
	if (!device.Get()) return N_OK;
	N_CHECK(NObjectOwn(hDeviceManager, device.Get()));
	const HNDevice hDevice = device.Get();
	const NResult result = AppendListed(manager, hDevice);
	if (N_FAILED(result))
	{
		NObjectFreeOwned(hDeviceManager, device.Release());
		return NPassError(result);
	}
	device.Release();
	if (manager->isClosing) return N_OK;
	const NResult linked = LinkSingle(manager, hDevice);
	if (N_FAILED(linked))
	{
		// Unannounced, the object goes again with the links it made; a
		// program's thread may have read it from the list meanwhile.
		TakeOut(manager, DeviceManagerCount(manager) - 1);
		Retire(hDeviceManager, hDevice);
		return NPassError(linked);
	}
	RaiseDeviceListeners(hDeviceManager, manager->deviceAdded, hDevice);
	return N_OK;
}

void DeviceManagerRemoveDeviceAt(HNDeviceManager hDeviceManager, NInt index) noexcept
{
	NDeviceManagerInstance *manager = DeviceManagerOf(hDeviceManager);
	const HNDevice hDevice = DeviceManagerDeviceAt(manager, index);
	if (manager->isClosing)
	{
		RemoveListedAt(manager, index);
		Retire(hDeviceManager, hDevice);
		return;
	}
	TakeOut(manager, index);
	// Counted gone before its listeners run: devices a listener makes go
	// (an unplug) go after it, in the order the listeners are told.  It is
	// let go of once they return, unless the bound freed it meanwhile (they
	// made 64 more go).
	JoinGone(manager, hDevice);
	RaiseDeviceListeners(hDeviceManager, manager->deviceRemoved, hDevice);
	if (!GoneLink(manager, hDevice)) return;
	LetGoOfDevice(hDevice);
	TrimGone(hDeviceManager);
}

NResult DeviceManagerRelinkAll(HNDeviceManager hDeviceManager) noexcept
{
	const NDeviceManagerInstance *manager = DeviceManagerOf(hDeviceManager);
	for (NInt i = 0; i < DeviceManagerCount(manager); ++i)
	{
		const HNDevice hDevice = DeviceManagerDeviceAt(manager, i);
		const HNDevice hParent = FindParent(manager, DeviceOf(hDevice)->pInfo);
		if (hParent && hParent != hDevice) N_CHECK(DeviceAppendChild(hParent, hDevice));
	}
	return N_OK;
}

NInt DeviceManagerFindDevice(const NDeviceManagerInstance *manager, const NDeviceInfo *pInfo) noexcept
{
	for (NInt i = DeviceManagerCount(manager) - 1; i >= 0; --i)
		if (DeviceOf(DeviceManagerDeviceAt(manager, i))->pInfo == pInfo) return i;
	return -1;
}

void DeviceManagerFreeDevices(HNDeviceManager hDeviceManager) noexcept
{
	NDeviceManagerInstance *manager = DeviceManagerOf(hDeviceManager);
	while (DeviceManagerCount(manager) > 0) NObjectFreeOwned(hDeviceManager, TakeLastListed(manager));
	FreeGone(hDeviceManager);
}

void DeviceManagerKeepAllGone(HNDeviceManager hDeviceManager) noexcept
{
	DeviceManagerOf(hDeviceManager)->keepsAllGone = NTrue;
}

void DeviceManagerFreeGoneDevice(HNDeviceManager hDeviceManager, HNDevice hDevice) noexcept
{
	NDeviceManagerInstance *manager = DeviceManagerOf(hDeviceManager);
	HNDevice *pLink = GoneLink(manager, hDevice);
	if (!pLink) return;
	*pLink = DeviceOf(hDevice)->hNextGone;
	--manager->goneCount;
	NObjectFreeOwned(hDeviceManager, hDevice);
}

NInt DevicesManagerCount() noexcept
{
	return theDevices.managers.count;
}

HNDeviceManager DevicesManagerAt(NInt index) noexcept
{
	return static_cast<HNDeviceManager *>(theDevices.managers.items)[index];
}

void DevicesFreeAllManagers() noexcept
{
	for (;;)
	{
		HNDeviceManager hDeviceManager;
		{
			NMonitorLock lock(&theDevices.managerListLock);
			if (theDevices.managers.count == 0) return;
			hDeviceManager = DevicesManagerAt(theDevices.managers.count - 1);
		}
		NObjectFree(hDeviceManager);
	}
}

NResult NDeviceManagerCreate(NDeviceType deviceTypes, NBool plugAll, NBool autoUpdate,
	HNDeviceManager *phDeviceManager) noexcept
{
	if (deviceTypes == 0 || (deviceTypes & 0x7FFFFF00u))
		return NSetError(N_E_ARGUMENT, "deviceTypes is invalid", "deviceTypes");
	const NDeviceType mask = DeviceTypeNormalizeMask(deviceTypes);
	N_CHECK_NULL(phDeviceManager);
	*phDeviceManager = nullptr;
	N_CHECK(DevicesCheckModule());
	NHalfMadeObject hManager;
	N_CHECK(NObjectCreate(NDeviceManagerTypeOf(), hManager.Out()));
	NDeviceManagerInstance *manager = hManager.As<NDeviceManagerInstance>();
	manager->autoUpdate = autoUpdate ? NTrue : NFalse;
	manager->isClosing = NTrue;
	manager->deviceTypes = mask;
	N_CHECK(Attach(hManager.Get(), plugAll));
	hManager.Release(phDeviceManager);
	return N_OK;
}

NResult NDeviceManagerGetDeviceCount(HNDeviceManager hDeviceManager, NInt *pValue) noexcept
{
	return ReadManager(hDeviceManager, pValue, "pValue", [](const NDeviceManagerInstance *m) noexcept {
		std::lock_guard<std::mutex> lists(DeviceListsLock());
		return DeviceManagerCount(m);
	});
}

NResult NDeviceManagerGetDevice(HNDeviceManager hDeviceManager, NInt index, HNDevice *phValue) noexcept
{
	N_CHECK(CheckManager(hDeviceManager));
	if (!phValue) return NSetErrorArgNull("phValue");
	std::lock_guard<std::mutex> lists(DeviceListsLock());
	void *pItem;
	N_CHECK(NListGet(&DeviceManagerOf(hDeviceManager)->devices, sizeof(HNDevice), index, &pItem));
	*phValue = *static_cast<HNDevice *>(pItem);
	return N_OK;
}

NResult NDeviceManagerGetDeviceByIdA(HNDeviceManager hDeviceManager, const NAChar *szId, HNDevice *phValue) noexcept
{
	return GetDeviceById(hDeviceManager, szId, phValue);
}

NResult NDeviceManagerGetDeviceByIdW(HNDeviceManager hDeviceManager, const NWChar *szId, HNDevice *phValue) noexcept
{
	return GetDeviceById(hDeviceManager, szId, phValue);
}

NResult NDeviceManagerRefresh(HNDeviceManager hDeviceManager) noexcept
{
	N_CHECK(CheckManager(hDeviceManager));
	NDeviceManagerInstance *manager = DeviceManagerOf(hDeviceManager);
	NPluginLockHold plugins;
	N_CHECK(plugins.Result());
	NDeviceManagerHold hold(hDeviceManager);
	if (manager->autoUpdate)
	{
		FreeGoneAtRefresh(hDeviceManager);
		return N_OK;
	}
	// One of its own listeners: the list it would rebuild is being rebuilt.
	if (manager->isRefreshing)
		return NSetError(N_E_INVALID_OPERATION, "The device manager cannot be refreshed from its own refresh's listener");
	manager->isRefreshing = NTrue;
	const NResult result = Refresh(hDeviceManager);
	manager->isRefreshing = NFalse;
	if (!manager->isFreed) FreeGoneAtRefresh(hDeviceManager);
	N_CHECK(result);
	return N_OK;
}

NResult NDeviceManagerGetDeviceTypes(HNDeviceManager hDeviceManager, NDeviceType *pValue) noexcept
{
	return ReadManager(hDeviceManager, pValue, "pValue",
		[](const NDeviceManagerInstance *m) noexcept { return m->deviceTypes; });
}

NResult NDeviceManagerGetAutoUpdate(HNDeviceManager hDeviceManager, NBool *pValue) noexcept
{
	return ReadManager(hDeviceManager, pValue, "pValue",
		[](const NDeviceManagerInstance *m) noexcept { return m->autoUpdate; });
}

NResult NDeviceManagerAddDevicesChangingCallback(HNDeviceManager hDeviceManager, NDeviceManagerCallback pCallback,
	void *pParam) noexcept
{
	return ChangeListeners<&NDeviceManagerInstance::devicesChanging, true>(hDeviceManager, pCallback, pParam);
}

NResult NDeviceManagerRemoveDevicesChangingCallback(HNDeviceManager hDeviceManager, NDeviceManagerCallback pCallback,
	void *pParam) noexcept
{
	return ChangeListeners<&NDeviceManagerInstance::devicesChanging, false>(hDeviceManager, pCallback, pParam);
}

NResult NDeviceManagerAddDevicesChangedCallback(HNDeviceManager hDeviceManager, NDeviceManagerCallback pCallback,
	void *pParam) noexcept
{
	return ChangeListeners<&NDeviceManagerInstance::devicesChanged, true>(hDeviceManager, pCallback, pParam);
}

NResult NDeviceManagerRemoveDevicesChangedCallback(HNDeviceManager hDeviceManager, NDeviceManagerCallback pCallback,
	void *pParam) noexcept
{
	return ChangeListeners<&NDeviceManagerInstance::devicesChanged, false>(hDeviceManager, pCallback, pParam);
}

NResult NDeviceManagerAddDeviceAddedCallback(HNDeviceManager hDeviceManager, NDeviceManagerDeviceCallback pCallback,
	void *pParam) noexcept
{
	return ChangeListeners<&NDeviceManagerInstance::deviceAdded, true>(hDeviceManager, pCallback, pParam);
}

NResult NDeviceManagerRemoveDeviceAddedCallback(HNDeviceManager hDeviceManager,
	NDeviceManagerDeviceCallback pCallback, void *pParam) noexcept
{
	return ChangeListeners<&NDeviceManagerInstance::deviceAdded, false>(hDeviceManager, pCallback, pParam);
}

NResult NDeviceManagerAddDeviceRemovedCallback(HNDeviceManager hDeviceManager,
	NDeviceManagerDeviceCallback pCallback, void *pParam) noexcept
{
	return ChangeListeners<&NDeviceManagerInstance::deviceRemoved, true>(hDeviceManager, pCallback, pParam);
}

NResult NDeviceManagerRemoveDeviceRemovedCallback(HNDeviceManager hDeviceManager,
	NDeviceManagerDeviceCallback pCallback, void *pParam) noexcept
{
	return ChangeListeners<&NDeviceManagerInstance::deviceRemoved, false>(hDeviceManager, pCallback, pParam);
}

NResult NDeviceManagerAddDevicesRefreshedCallback(HNDeviceManager hDeviceManager, NDeviceManagerCallback pCallback,
	void *pParam) noexcept
{
	return ChangeListeners<&NDeviceManagerInstance::devicesRefreshed, true>(hDeviceManager, pCallback, pParam);
}

NResult NDeviceManagerRemoveDevicesRefreshedCallback(HNDeviceManager hDeviceManager,
	NDeviceManagerCallback pCallback, void *pParam) noexcept
{
	return ChangeListeners<&NDeviceManagerInstance::devicesRefreshed, false>(hDeviceManager, pCallback, pParam);
}
