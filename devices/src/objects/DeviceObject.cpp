// NDevice: the type family's root, its names, kind, availability and links.

#include <NBiometricDevices.h>
#include <NCheck.h>
#include <NDevices.h>
#include <NMemory.h>
#include <NScoped.hpp>
#include <NStrings.h>
#include <NTypeDefinition.h>

#include "objects/DeviceObjects.h"

namespace
{

// Starts empty: NDeviceTypeOf hands it to NTypeDefine together with SetDeviceSlots, which puts the
// four functions below into its slots.
NType deviceTypeRecord;
HNType hNDeviceType;

// The element size given here has to match the one passed in each later call on this list, because
// the list stores raw bytes and does not know it holds handles.
NResult DeviceInit(HNObject hObject) noexcept
{
	return NListInit(&DeviceOf(hObject)->children, sizeof(HNDevice));
}

void DeviceDispose(HNObject hObject) noexcept
{
	NDeviceInstance *device = DeviceOf(hObject);
	// Frees only the array of handles. The children themselves are borrowed, so nothing is
	// released on them here.
	NListDispose(&device->children);
	NFree(device->szIdA);
	NFree(device->szIdW);
	NFree(device->szDisplayNameA);
	NFree(device->szDisplayNameW);
	device->szIdA = device->szDisplayNameA = nullptr;
	device->szIdW = device->szDisplayNameW = nullptr;
	// Gives back the reference DeviceObjectCreate took. The pointer is cleared afterwards because
	// CaptureDeviceStopForGood takes a null record as a sign that there is no module to reach.
	DeviceInfoRelease(device->pInfo);
	device->pInfo = nullptr;
}

// The format argument is ignored. The text comes from the name cached at creation, so the module
// is not called and a device that is gone still has its text.
NInt DeviceToStringA(HNObject hObject, const NAChar *, NAChar *szValue, NInt valueSize) noexcept
{
	return NStrOrCharsFromStrOrCharsDstA(DeviceOf(hObject)->szDisplayNameA, -1, szValue, valueSize, NTrue);
}

NInt DeviceToStringW(HNObject hObject, const NWChar *, NWChar *szValue, NInt valueSize) noexcept
{
	return NStrOrCharsFromStrOrCharsDstW(DeviceOf(hObject)->szDisplayNameW, -1, szValue, valueSize, NTrue);
}

void SetDeviceSlots(NType &type) noexcept
{
	type.pInit = DeviceInit;
	type.pDispose = DeviceDispose;
	type.pToStringA = DeviceToStringA;
	type.pToStringW = DeviceToStringW;
}

// The type for a reported kind, first match wins.
HNType TypeForKind(NDeviceType t) noexcept
{
	// Each test below wants at least one bit of its family and no bit of its exclusion mask, so a
	// mixed kind falls through to a wider type. For 0xC1 the camera test fails on 0x80 and the
	// microphone test on 0x01, and the third test gives NCaptureDevice. Likewise 0x1C fails the
	// finger and palm tests and becomes an NFScanner. Bit 31 is in every exclusion mask; bits 8 to
	// 30 are in none and do not affect the choice.
	if (t == ndtNone) return NDeviceTypeOf();
	if ((t & ndtCamera) && !(t & 0x800000BEu)) return NCameraTypeOf();
	if ((t & ndtMicrophone) && !(t & 0x8000003Fu)) return NMicrophoneTypeOf();
	if ((t & 0xC1u) && !(t & 0x8000003Eu)) return NCaptureDeviceTypeOf();
	if ((t & ndtFingerScanner) && !(t & 0x800000F1u)) return NFingerScannerTypeOf();
	if ((t & ndtPalmScanner) && !(t & 0x800000E9u)) return NPalmScannerTypeOf();
	if ((t & 0x1Cu) && !(t & 0x800000E1u)) return NFScannerTypeOf();
	if ((t & ndtIrisScanner) && !(t & 0x800000DDu)) return NIrisScannerTypeOf();
	if ((t & 0x3Eu) && !(t & 0x800000C1u)) return NBiometricDeviceTypeOf();
	// Reached by kinds that mix the capture and biometric families: 0x42 has 0x02, which the
	// capture tests exclude, and 0x40, which the biometric ones exclude.
	return NDeviceTypeOf();
}

// One name from a measuring text entry: length first, then the text.
template <typename TChar>
NResult ReadName(NInt (*pEntry)(NModuleDeviceHandle, TChar *, NInt), NModuleDeviceHandle hDevice,
	TChar **pszValue) noexcept
{
	// The call without a buffer only measures. A negative answer is an error code, not a length.
	const NInt length = pEntry(hDevice, nullptr, 0);
	if (length < 0) return NPassError(length);
	void *pBlock;
	// One element more than the length, for the terminator. The block is stored in the caller's
	// field before the second call, so if that call fails the object's dispose still frees it.
	N_CHECK(NAllocRowRaw(static_cast<NSizeType>(length) + 1, sizeof(TChar), &pBlock));
	*pszValue = static_cast<TChar *>(pBlock);
	(*pszValue)[0] = 0;
	// The text may have changed since it was measured, so the terminator goes at the smaller of
	// the two lengths. With 5 measured and 8 reported now, it lands at index 5, the last of the 6
	// elements.
	const NInt written = pEntry(hDevice, *pszValue, length + 1);
	if (written < 0) return NPassError(written);
	(*pszValue)[written < length ? written : length] = 0;
	return N_OK;
}

// Needs pInfo to be set already, since DeviceReachModule reads it. A failure midway leaves the
// names read so far in the object, and DeviceDispose frees them.
NResult ReadNames(HNDevice hDevice) noexcept
{
	NDeviceInstance *device = DeviceOf(hDevice);
	NDeviceModuleTable table;
	NModuleDeviceHandle hModuleDevice;
	N_CHECK(DeviceReachModule(hDevice, &table, &hModuleDevice));
	const NDeviceModuleOperations &ops = *table.pOperations;
	// A module has to supply these four entries: they are called without a test, while AskText
	// accepts an empty one.
	N_CHECK(ReadName(ops.GetDeviceIdA, hModuleDevice, &device->szIdA));
	N_CHECK(ReadName(ops.GetDeviceIdW, hModuleDevice, &device->szIdW));
	N_CHECK(ReadName(ops.GetDeviceDisplayNameA, hModuleDevice, &device->szDisplayNameA));
	N_CHECK(ReadName(ops.GetDeviceDisplayNameW, hModuleDevice, &device->szDisplayNameW));
	return N_OK;
}

// Reads without a lock, because the cached names are written only while the object is being
// created. It also answers for a device that is gone.
template <typename TChar>
NInt CopyCached(HNDevice hDevice, TChar *NDeviceInstance::*field, TChar *szValue, NInt valueSize) noexcept
{
	N_CHECK_TYPE(hDevice, NDeviceTypeOf);
	const TChar *szText = DeviceOf(hDevice)->*field;
	NInt result;
	if constexpr (sizeof(TChar) == 1)
		result = NStrOrCharsFromStrOrCharsDstA(szText, -1, szValue, valueSize, NTrue);
	else
		result = NStrOrCharsFromStrOrCharsDstW(szText, -1, szValue, valueSize, NTrue);
	// A result of zero or more goes back to the caller unchanged; only a negative one is passed on
	// as an error.
	return result < 0 ? NPassError(result) : result;
}

// A text the module is asked for each time; an empty entry is the empty text.
template <typename TChar>
NInt AskText(HNDevice hDevice, NInt (*NDeviceModuleOperations::*entry)(NModuleDeviceHandle, TChar *, NInt),
	TChar *szValue, NInt valueSize) noexcept
{
	N_CHECK_TYPE(hDevice, NDeviceTypeOf);
	NDeviceModuleTable table;
	NModuleDeviceHandle hModuleDevice = nullptr;
	// Comes before the look at the entry, so an unavailable device fails here even when the module
	// has no such entry.
	N_CHECK(DeviceReachModule(hDevice, &table, &hModuleDevice));
	const auto pEntry = table.pOperations->*entry;
	NInt result;
	if (pEntry)
		result = pEntry(hModuleDevice, szValue, valueSize);
	else if constexpr (sizeof(TChar) == 1)
		result = NStrOrCharsFromStrOrCharsDstA(nullptr, -1, szValue, valueSize, NTrue);
	else
		result = NStrOrCharsFromStrOrCharsDstW(nullptr, -1, szValue, valueSize, NTrue);
	return result < 0 ? NPassError(result) : result;
}

// Shared by the simple getters: the handle is checked before the output pointer, and read runs
// only once both are good. Any lock a value needs is taken inside read.
template <typename TValue, typename TRead>
NResult ReadDevice(HNDevice hDevice, TValue *pValue, const char *name, TRead read) noexcept
{
	N_CHECK_TYPE(hDevice, NDeviceTypeOf);
	if (!pValue) return NSetErrorArgNull(name);
	*pValue = read(DeviceOf(hDevice));
	return N_OK;
}

}

HNType NDeviceTypeOf(void) noexcept
{
	return NTypeDefine<NDeviceInstance>(deviceTypeRecord, {.pModuleOf = NDevicesModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NDevice", .pSetSlots = SetDeviceSlots, .phGlobal = &hNDeviceType});
}

std::mutex &DeviceListsLock() noexcept
{
	// Built on the first call, which C++ makes safe between threads, so it does not depend on the
	// order in which globals are set up.
	static std::mutex lock;
	return lock;
}

void DeviceLetGoOfModule(HNDevice hDevice) noexcept
{
	// The stop has to come before the mark: CaptureDeviceStopForGood returns at once for an object
	// that is gone, and the module would never be told to stop.
	NBool isCapture = NFalse;
	if (N_SUCCEEDED(NTypeIsInstance(NCaptureDeviceTypeOf(), hDevice, &isCapture)) && isCapture)
		CaptureDeviceStopForGood(hDevice);
	// Pairs with the acquire load in DeviceIsGone: a thread that sees the mark also sees what was
	// written before it.
	__atomic_store_n(&DeviceOf(hDevice)->isGone, 1, __ATOMIC_RELEASE);
}

NResult DeviceReachModule(HNDevice hDevice, NDeviceModuleTable *pTable, NModuleDeviceHandle *phModuleDevice) noexcept
{
	const NDeviceInfo *pInfo = DeviceOf(hDevice)->pInfo;
	// Two separate conditions: the object may have left its manager, or the record may have become
	// unavailable while the object is still listed.
	if (DeviceIsGone(DeviceOf(hDevice)) || !DeviceInfoIsAvailable(pInfo)) return NSetError(N_E_INVALID_OPERATION, "Device is not available");
	N_CHECK(DeviceModuleTableOf(pInfo->hPlugin, pTable));
	*phModuleDevice = pInfo->hDevice;
	return N_OK;
}

NResult DeviceObjectCreate(NDeviceInfo *pInfo, NBool isPrivate, HNDevice *phDevice) noexcept
{
	if (!pInfo) return NSetErrorArgNull("pDeviceInfo");
	if (!phDevice) return NSetErrorArgNull("phDevice");
	*phDevice = nullptr;
	const HNType hType = TypeForKind(pInfo->deviceType);
	if (!hType) return NSetError(N_E_FAILED, "Device type is not registered");
	// Owns the new object until Release, so each early return below also disposes of it.
	NHalfMadeObject device;
	N_CHECK(NObjectCreate(hType, device.Out()));
	NDeviceInstance *instance = device.As<NDeviceInstance>();
	// The object's own reference, balanced in DeviceDispose. Both this and the assignment must
	// precede ReadNames, which reaches the module through pInfo.
	DeviceInfoRetain(pInfo);
	instance->pInfo = pInfo;
	instance->isPrivate = isPrivate;
	const NResult result = ReadNames(device.Get());
	// A device that cannot be named is skipped rather than treated as an error: the result is N_OK
	// with a null handle, so callers must test the handle as well as the result.
	if (N_FAILED(result))
	{
		NErrorSuppress(result);
		NErrorClear();
		return N_OK;
	}
	device.Release(phDevice);
	return N_OK;
}

NResult DeviceAppendChild(HNDevice hParent, HNDevice hChild) noexcept
{
	std::lock_guard<std::mutex> lists(DeviceListsLock());
	// The parent is set only after the add succeeded, so a failed add leaves neither side linked.
	N_CHECK(NListAdd(&DeviceOf(hParent)->children, sizeof(HNDevice), &hChild));
	DeviceOf(hChild)->hParent = hParent;
	return N_OK;
}

void DeviceDetachFromParent(HNDevice hDevice) noexcept
{
	NDeviceInstance *device = DeviceOf(hDevice);
	std::lock_guard<std::mutex> lists(DeviceListsLock());
	// Tested under the lock, since the parent may be cleared by another linking call. An object
	// without a parent is left as it is.
	if (!device->hParent) return;
	NList &siblings = DeviceOf(device->hParent)->children;
	const HNDevice *items = static_cast<const HNDevice *>(siblings.items);
	for (NInt i = siblings.count - 1; i >= 0; --i)
		if (items[i] == hDevice)
		{
			NListRemoveAt(&siblings, sizeof(HNDevice), i);
			break;
		}
	device->hParent = nullptr;
}

void DeviceOrphanChildren(HNDevice hDevice) noexcept
{
	NList &children = DeviceOf(hDevice)->children;
	std::lock_guard<std::mutex> lists(DeviceListsLock());
	const HNDevice *items = static_cast<const HNDevice *>(children.items);
	// Both sides are cut under one hold of the lock, so no reader finds a child that still names
	// this object as parent after the list was emptied.
	for (NInt i = 0; i < children.count; ++i) DeviceOf(items[i])->hParent = nullptr;
	NListSetCount(&children, sizeof(HNDevice), 0);
}

// Clears this object's side only. Unlike the two functions above, it leaves the links of its
// parent and children as they are, so they may still name this object and must be cleared or
// dropped as well.
void DeviceClearLinks(HNDevice hDevice) noexcept
{
	std::lock_guard<std::mutex> lists(DeviceListsLock());
	DeviceOf(hDevice)->hParent = nullptr;
	NListSetCount(&DeviceOf(hDevice)->children, sizeof(HNDevice), 0);
}

NInt NDeviceGetIdA(HNDevice hDevice, NAChar *szValue, NInt valueSize) noexcept
{
	return CopyCached(hDevice, &NDeviceInstance::szIdA, szValue, valueSize);
}

NInt NDeviceGetIdW(HNDevice hDevice, NWChar *szValue, NInt valueSize) noexcept
{
	return CopyCached(hDevice, &NDeviceInstance::szIdW, szValue, valueSize);
}

NInt NDeviceGetDisplayNameA(HNDevice hDevice, NAChar *szValue, NInt valueSize) noexcept
{
	return CopyCached(hDevice, &NDeviceInstance::szDisplayNameA, szValue, valueSize);
}

NInt NDeviceGetDisplayNameW(HNDevice hDevice, NWChar *szValue, NInt valueSize) noexcept
{
	return CopyCached(hDevice, &NDeviceInstance::szDisplayNameW, szValue, valueSize);
}

// Make, model and serial number are not cached: each call goes to the module, so unlike the id and
// display name they fail once the device is gone.
NInt NDeviceGetMakeA(HNDevice hDevice, NAChar *szValue, NInt valueSize) noexcept
{
	return AskText(hDevice, &NDeviceModuleOperations::GetDeviceMakeA, szValue, valueSize);
}

NInt NDeviceGetMakeW(HNDevice hDevice, NWChar *szValue, NInt valueSize) noexcept
{
	return AskText(hDevice, &NDeviceModuleOperations::GetDeviceMakeW, szValue, valueSize);
}

NInt NDeviceGetModelA(HNDevice hDevice, NAChar *szValue, NInt valueSize) noexcept
{
	return AskText(hDevice, &NDeviceModuleOperations::GetDeviceModelA, szValue, valueSize);
}

NInt NDeviceGetModelW(HNDevice hDevice, NWChar *szValue, NInt valueSize) noexcept
{
	return AskText(hDevice, &NDeviceModuleOperations::GetDeviceModelW, szValue, valueSize);
}

NInt NDeviceGetSerialNumberA(HNDevice hDevice, NAChar *szValue, NInt valueSize) noexcept
{
	return AskText(hDevice, &NDeviceModuleOperations::GetDeviceSerialNumberA, szValue, valueSize);
}

NInt NDeviceGetSerialNumberW(HNDevice hDevice, NWChar *szValue, NInt valueSize) noexcept
{
	return AskText(hDevice, &NDeviceModuleOperations::GetDeviceSerialNumberW, szValue, valueSize);
}

NResult NDeviceGetDeviceType(HNDevice hDevice, NDeviceType *pValue) noexcept
{
	return ReadDevice(hDevice, pValue, "pValue", [](const NDeviceInstance *d) noexcept {
		const NDeviceType t = d->pInfo->deviceType;
		// Any bit from 8 to 30 turns the answer into the low byte combined with ndtAll: 0x141
		// gives 0x41 | ndtAll. A kind without such bits is returned unchanged, bit 31 included, as
		// with 0x80000001.
		return (t & 0x7FFFFF00u) ? ((t & 0xFFu) | ndtAll) : t;
	});
}

// A snapshot: the device may go right after the answer, so a later call to the module can still
// fail.
NResult NDeviceIsAvailable(HNDevice hDevice, NBool *pValue) noexcept
{
	return ReadDevice(hDevice, pValue, "pValue",
		[](const NDeviceInstance *d) noexcept { return !DeviceIsGone(d) && DeviceInfoIsAvailable(d->pInfo) ? NTrue : NFalse; });
}

NResult NDeviceIsPrivate(HNDevice hDevice, NBool *pValue) noexcept
{
	return ReadDevice(hDevice, pValue, "pValue", [](const NDeviceInstance *d) noexcept { return d->isPrivate; });
}

NResult NDeviceGetParent(HNDevice hDevice, HNDevice *phValue) noexcept
{
	return ReadDevice(hDevice, phValue, "phValue", [](const NDeviceInstance *d) noexcept {
		std::lock_guard<std::mutex> lists(DeviceListsLock());
		// The handle is returned without taking a reference, so the lock covers the read but not
		// the parent's lifetime.
		return d->hParent;
	});
}

// The count may change before the caller uses it; a loop over NDeviceGetChild must expect an index
// to fail.
NResult NDeviceGetChildCount(HNDevice hDevice, NInt *pValue) noexcept
{
	return ReadDevice(hDevice, pValue, "pValue", [](const NDeviceInstance *d) noexcept {
		std::lock_guard<std::mutex> lists(DeviceListsLock());
		return d->children.count;
	});
}

NResult NDeviceGetChild(HNDevice hDevice, NInt index, HNDevice *phValue) noexcept
{
	N_CHECK_TYPE(hDevice, NDeviceTypeOf);
	N_CHECK_NULL(phValue);
	std::lock_guard<std::mutex> lists(DeviceListsLock());
	void *pItem;
	// The item pointer leads into the list's own storage, so the handle is copied out while the
	// lock is still held. When the index is refused, *phValue is left untouched.
	N_CHECK(NListGet(&DeviceOf(hDevice)->children, sizeof(HNDevice), index, &pItem));
	*phValue = *static_cast<HNDevice *>(pItem);
	return N_OK;
}

NResult NDeviceGetPlugin(HNDevice hDevice, HNPlugin *phValue) noexcept
{
	// Needs no module call: the object holds its record until it is disposed, so this also works
	// for a device that is gone.
	return ReadDevice(hDevice, phValue, "phValue", [](const NDeviceInstance *d) noexcept { return d->pInfo->hPlugin; });
}
