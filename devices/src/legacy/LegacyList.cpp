// The counted object list behind CameraMan, IrisCameraMan and FPScannerMan.

#include "legacy/LegacyList.h"
#include "legacy/LegacyThread.h"

#include "manager/DeviceManagers.h"
#include "module/DevicesState.h"

#include <NCheck.h>
#include <NDevice.h>
#include <NMemory.h>
#include <NObject.h>
#include <NStrings.h>

#include <optional>
#include <utility>

namespace
{

// Holds the objects of one legacy manager for as long as its reference count is above zero. The
// first initialisation runs the manager's build, which stores a device manager and then turns its
// devices into objects; the getters hand out those same handles, not copies. An object whose
// device goes moves from items to gone, and is freed from there or by the final teardown. The
// getters test referenceCount before they take the mutex, so the count itself is not protected
// against a concurrent teardown.
const HNObject *Items(const LegacyList &list) noexcept
{
	return static_cast<const HNObject *>(list.items.items);
}

// Whether the calling thread is the capture thread of one of the objects.
bool OnOwnThread(LegacyList &list) noexcept
{
	// Matches by address: the start parameter of the current capture thread is compared with each
	// listed object. It is null on a thread that is not a capture thread.
	const void *pObject = LegacyThreadCurrentObject();
	if (!pObject) return false;
	std::lock_guard<std::mutex> lock(list.lock);
	for (NInt i = 0; i < LegacyCount(list); ++i)
		if (Items(list)[i] == pObject) return true;
	return false;
}

}

NResult LegacyNotInitialized(const LegacyList &list, bool ownText) noexcept
{
	return NSetError(N_E_INVALID_OPERATION, ownText ? list.szNotInitialized : nullptr);
}

NResult LegacyFreeAll(LegacyList &list) noexcept
{
	// The lists are swapped into these locals so that the objects are freed without list.lock.
	// Freeing can wait for a capture thread, and that thread may be inside a getter that needs the
	// lock.
	NList items{};
	NList gone{};
	bool hadList;
	HNDeviceManager hDeviceManager;
	{
		// The objects borrow the manager's devices, which a report frees as
		// it removes them from a manager that follows the reports: none does
		// while the plug-in lock is held.
		NBool followsReports = NFalse;
		// A failed query does not stop the teardown; its error is dropped.
		if (list.hDeviceManager && N_FAILED(NDeviceManagerGetAutoUpdate(list.hDeviceManager, &followsReports)))
			NErrorClear();
		// Optional, so that the lock is taken only when needed. It lasts to the end of this block,
		// covering the frees below but not the release of the manager.
		std::optional<NPluginLockHold> plugins;
		if (followsReports) plugins.emplace();
		if (plugins) N_CHECK(plugins->Result());
		{
			std::lock_guard<std::mutex> lock(list.lock);
			hadList = list.hasList;
			std::swap(items, list.items);
			std::swap(gone, list.gone);
			list.hasList = false;
			hDeviceManager = list.hDeviceManager;
			list.hDeviceManager = nullptr;
			list.referenceCount = 0;
		}
		for (NList *pObjects : {&items, &gone})
		{
			const HNObject *objects = static_cast<const HNObject *>(pObjects->items);
			for (NInt i = pObjects->count - 1; hadList && i >= 0; --i) NObjectFreeOwned(objects[i], objects[i]);
		}
	}
	if (hadList)
	{
		NListDispose(&items);
		NListDispose(&gone);
	}
	// Last, because the objects freed above borrow devices that belong to this manager.
	NObjectFree(hDeviceManager);
	return N_OK;
}

NResult LegacyInitialize(LegacyList &list, NResult (*build)(LegacyList &list, const void *pContext),
	const void *pContext) noexcept
{
	// A count of 2 becomes 3 and build does not run again, so a repeated initialisation does not
	// rescan the devices.
	if (list.referenceCount > 0)
	{
		++list.referenceCount;
		return N_OK;
	}
	const NResult result = build(list, pContext);
	if (N_FAILED(result))
	{
		// The build's error is set aside because the clean-up can set or clear the current one; it
		// is put back so that the caller sees the original failure.
		HNError hError = NErrorRelease();
		if (N_FAILED(LegacyFreeAll(list))) NErrorClear();
		NErrorSetAgain(hError);
		return result;
	}
	list.referenceCount = 1;
	return N_OK;
}

NResult LegacyUninitialize(LegacyList &list) noexcept
{
	// Surplus calls succeed and never take the count below zero.
	if (list.referenceCount <= 0) return N_OK;
	// Only the last reference is refused: with a count of 2, a capture thread may still lower it
	// to 1.
	if (list.referenceCount == 1 && list.szOnOwnThread && OnOwnThread(list))
		return NSetError(N_E_INVALID_OPERATION, list.szOnOwnThread);
	// LegacyFreeAll resets the count itself. If it fails, the count stays 1 and the call can be
	// repeated.
	if (list.referenceCount == 1) return LegacyFreeAll(list);
	--list.referenceCount;
	return N_OK;
}

NResult LegacyCreateManager(LegacyList &list, NDeviceType deviceTypes, NBool plugAll, NBool autoUpdate) noexcept
{
	HNDeviceManager hDeviceManager = nullptr;
	// Created before list.lock is taken, so the lock is held only to store the handle.
	N_CHECK(NDeviceManagerCreate(deviceTypes, plugAll, autoUpdate, &hDeviceManager));
	std::lock_guard<std::mutex> lock(list.lock);
	list.hDeviceManager = hDeviceManager;
	return N_OK;
}

NResult LegacyFill(LegacyList &list, LegacyCreateProc create) noexcept
{
	// Reports change a manager's list under the plug-in lock, and free the
	// device objects they take out.
	NPluginLockHold plugins;
	N_CHECK(plugins.Result());
	// Taken after the plug-in lock, the same order as in LegacyFreeAll; the reverse order could
	// deadlock.
	std::lock_guard<std::mutex> lock(list.lock);
	NInt count = 0;
	// Before any object borrows a device: the list frees the gone ones.
	DeviceManagerKeepAllGone(list.hDeviceManager);
	N_CHECK(NDeviceManagerGetDeviceCount(list.hDeviceManager, &count));
	if (count < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "capacity is less than zero", "capacity");
	N_CHECK(NListInit(&list.items, sizeof(HNObject)));
	N_CHECK(NListInit(&list.gone, sizeof(HNObject)));
	// Set before the loop: LegacyAppend refuses a list without it, and LegacyFreeAll needs it to
	// free the objects of a build that stops halfway.
	list.hasList = true;
	N_CHECK(NListSetCapacity(&list.items, sizeof(HNObject), count < N_LIST_MIN_CAPACITY ? N_LIST_MIN_CAPACITY : count));
	for (NInt i = 0; i < count; ++i)
	{
		HNDevice hDevice;
		N_CHECK(NDeviceManagerGetDevice(list.hDeviceManager, i, &hDevice));
		HNObject hObject = nullptr;
		N_CHECK(create(hDevice, &hObject));
		// Skipped devices leave no gap, so list and device indexes can differ: if the second of
		// three devices is passed over, the third gets index 1.
		if (hObject) N_CHECK(LegacyAppend(list, hObject));
	}
	return N_OK;
}

// Takes ownership whatever the outcome: on failure the object is already freed, and the caller
// must not touch it again.
NResult LegacyAppend(LegacyList &list, HNObject hObject) noexcept
{
	const NResult result = list.hasList ? NListAdd(&list.items, sizeof(HNObject), &hObject)
										: NSetError(N_E_INVALID_OPERATION, list.szNotInitialized);
	if (N_FAILED(result))
	{
		NObjectFreeOwned(hObject, hObject);
		return NPassError(result);
	}
	return N_OK;
}

bool LegacyRetire(LegacyList &list, HNObject hObject) noexcept
{
	for (NInt i = 0; list.hasList && i < list.items.count; ++i)
		if (Items(list)[i] == hObject)
		{
			// Added to gone before it leaves items, so that a failed add cannot leave the object
			// in neither list.
			if (N_FAILED(NListAdd(&list.gone, sizeof(HNObject), &hObject))) return false;
			return N_SUCCEEDED(NListRemoveAt(&list.items, sizeof(HNObject), i));
		}
	return false;
}

void LegacyFreeOldestGone(LegacyList &list, HNDeviceManager hDeviceManager, LegacyDeviceProc deviceOf) noexcept
{
	if (DeviceManagerOf(hDeviceManager)->raising > 1) return;
	// Each pass takes out one object under the lock and frees it after letting go. With two
	// objects too many, two passes free them and the third returns.
	for (;;)
	{
		HNObject hOldest;
		{
			std::lock_guard<std::mutex> lock(list.lock);
			// Checked again on each pass, because the lock was released in between.
			if (!list.hasList || list.hDeviceManager != hDeviceManager || list.gone.count <= devicesGoneKept) return;
			hOldest = static_cast<const HNObject *>(list.gone.items)[0];
			NListRemoveAt(&list.gone, sizeof(HNObject), 0);
		}
		// Read before the object is freed, since the object is what knows its device.
		const HNDevice hDevice = deviceOf(hOldest);
		NObjectFreeOwned(hOldest, hOldest);
		DeviceManagerFreeGoneDevice(hDeviceManager, hDevice);
	}
}

NInt LegacyCount(const LegacyList &list) noexcept
{
	return list.hasList ? list.items.count : 0;
}

// Neither locks nor checks the range: index must lie between 0 and LegacyCount - 1.
HNObject LegacyAt(const LegacyList &list, NInt index) noexcept
{
	return Items(list)[index];
}

NResult LegacyGetCount(const LegacyList &list, NInt *pValue) noexcept
{
	if (!LegacyIsInitialized(list)) return LegacyNotInitialized(list);
	N_CHECK_NULL(pValue);
	std::lock_guard<std::mutex> lock(list.lock);
	*pValue = LegacyCount(list);
	return N_OK;
}

NResult LegacyGet(const LegacyList &list, NInt index, HNObject *phValue, const char *szValueName) noexcept
{
	if (!LegacyIsInitialized(list) || !list.hasList) return LegacyNotInitialized(list);
	if (!phValue) return NSetErrorArgNull(szValueName);
	std::lock_guard<std::mutex> lock(list.lock);
	void *pItem;
	// On failure, such as an index the list rejects, *phValue is left unchanged.
	N_CHECK(NListGet(&list.items, sizeof(HNObject), index, &pItem));
	*phValue = *static_cast<HNObject *>(pItem);
	return N_OK;
}

// An identifier that is not found is no error: the result is success with *pValue null, so callers
// must test both.
NResult LegacyFindW(const LegacyList &list, LegacyIdProc idOf, const NWChar *szId, HNObject *pValue) noexcept
{
	if (!LegacyIsInitialized(list)) return LegacyNotInitialized(list, false);
	N_CHECK_NULL(pValue);
	*pValue = nullptr;
	std::lock_guard<std::mutex> lock(list.lock);
	for (NInt i = 0; i < LegacyCount(list); ++i)
	{
		NBool equal = NFalse;
		N_CHECK(NStrOrCharsEqualsW(idOf(Items(list)[i]), -1, szId, -1, NFalse, static_cast<NSizeType>(-1), &equal));
		if (equal)
		{
			*pValue = Items(list)[i];
			break;
		}
	}
	return N_OK;
}

NResult LegacyFindA(const LegacyList &list, LegacyIdProc idOf, const NAChar *szId, HNObject *pValue) noexcept
{
	if (!LegacyIsInitialized(list)) return LegacyNotInitialized(list, false);
	NWChar *szWide = nullptr;
	N_CHECK(NStrOrCharsWFromStrOrCharsA(szId, -1, &szWide, NTrue));
	// The result is kept rather than checked at once, because szWide has to be freed on failure
	// too. A null pValue is also caught in here.
	const NResult result = LegacyFindW(list, idOf, szWide, pValue);
	NFree(szWide);
	return result < 0 ? NPassError(result) : N_OK;
}

NResult LegacyCopyDeviceId(HNDevice hDevice, NWChar **pszId) noexcept
{
	// The first call only measures. A length of 5 leads to a block of 6 characters, the last for
	// the terminator.
	const NInt length = NDeviceGetIdW(hDevice, nullptr, 0);
	if (length < 0) return NPassError(length);
	void *pBlock;
	N_CHECK(NAllocRowRaw(static_cast<NSizeType>(length) + 1, sizeof(NWChar), &pBlock));
	*pszId = static_cast<NWChar *>(pBlock);
	const NInt written = NDeviceGetIdW(hDevice, *pszId, length + 1);
	return written < 0 ? NPassError(written) : N_OK;
}

// For an identifier of 5 characters this returns 5 with or without a buffer, but writes 6, so
// szValue needs room for one more than the result.
NInt LegacyGetIdW(const NWChar *szId, NWChar *szValue) noexcept
{
	const NInt length = NStrOrCharsGetLengthW(szId, -1);
	if (length < 0 || !szValue) return length < 0 ? NPassError(length) : length;
	N_CHECK(NStrOrCharsFromStrOrCharsDstW(szId, -1, szValue, length + 1, NTrue));
	return length;
}

NInt LegacyGetIdA(const NWChar *szId, NAChar *szValue) noexcept
{
	// Measured by a trial conversion, since the narrow form can differ in length from the wide
	// one.
	const NInt length = NStrOrCharsAFromStrOrCharsWDst(szId, -1, nullptr, 0, NTrue);
	if (length < 0 || !szValue) return length < 0 ? NPassError(length) : length;
	N_CHECK(NStrOrCharsAFromStrOrCharsWDst(szId, -1, szValue, length + 1, NTrue));
	return length;
}

// Unlike LegacyGetIdA, this passes on the caller's buffer size instead of relying on an earlier
// length call.
NInt LegacyIdToStringA(const NWChar *szId, NAChar *szValue, NInt valueSize) noexcept
{
	return NStrOrCharsAFromStrOrCharsWDst(szId, -1, szValue, valueSize, NTrue);
}

NInt LegacyIdToStringW(const NWChar *szId, NWChar *szValue, NInt valueSize) noexcept
{
	return NStrOrCharsFromStrOrCharsDstW(szId, -1, szValue, valueSize, NTrue);
}
