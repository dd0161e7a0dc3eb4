// NCaptureDevice and its two kinds, NCamera and NMicrophone: capture through
// the module, formats, media type and the capturing-changed listeners.

#include <NCheck.h>
#include <NDevices.h>
#include <NScoped.hpp>
#include <NTypeDefinition.h>

#include "objects/DeviceObjects.h"

#include <mutex>

namespace
{

NCaptureDeviceTypeRecord captureDeviceTypeRecord;
NCaptureDeviceTypeRecord cameraTypeRecord;
NCaptureDeviceTypeRecord microphoneTypeRecord;
HNType hNCaptureDeviceType;
HNType hNCameraType;
HNType hNMicrophoneType;

NCaptureDeviceInstance *CaptureDeviceOf(HNDevice hDevice) noexcept
{
	return reinterpret_cast<NCaptureDeviceInstance *>(hDevice);
}

// The capture devices a module may call back.  A module keeps the object a
// start gave it and calls it back when the capture ends, also from a thread
// of its own after the library let go of the object: a camera that went
// while its manager was released ends its capture as its module destroys
// the device, and the record was unavailable by then, so the object never
// told the module that it went.  So the callback reaches only listed
// objects that started capturing on the device that calls back: an object
// made later at a freed one's address is no target of the freed one's
// callbacks.
//
// A listener may call anything of the library, free the object's manager
// included, and the freeing thread may hold the library's locks that the
// listener of another thread waits for.  So freeing never waits for the
// listeners: an object freed while its listeners are being raised leaves the
// list at once and stays in memory, whole, until the last of those raises
// ends, which frees it.
struct CallbackTargets
{
	std::mutex mutex;
	NCaptureDeviceInstance *pFirst = nullptr;
};

CallbackTargets &Targets() noexcept
{
	static CallbackTargets targets;
	return targets;
}

NTypeFreeProc baseFree;

bool IsListed(const CallbackTargets &targets, HNDevice hDevice) noexcept
{
	for (const NCaptureDeviceInstance *device = targets.pFirst; device; device = device->pNextListed)
		if (reinterpret_cast<HNDevice>(const_cast<NCaptureDeviceInstance *>(device)) == hDevice) return true;
	return false;
}

NResult CaptureDeviceInit(HNObject hObject) noexcept
{
	CallbackTargets &targets = Targets();
	std::lock_guard<std::mutex> held(targets.mutex);
	CaptureDeviceOf(hObject)->pNextListed = targets.pFirst;
	targets.pFirst = CaptureDeviceOf(hObject);
	return N_OK;
}

// Takes the object off the list; true when it may be freed now, false when
// raises of its listeners are running, the last of which frees it.
bool Unlist(HNObject hObject) noexcept
{
	CallbackTargets &targets = Targets();
	std::lock_guard<std::mutex> held(targets.mutex);
	for (NCaptureDeviceInstance **ppDevice = &targets.pFirst; *ppDevice; ppDevice = &(*ppDevice)->pNextListed)
		if (*ppDevice == CaptureDeviceOf(hObject))
		{
			*ppDevice = (*ppDevice)->pNextListed;
			break;
		}
	CaptureDeviceOf(hObject)->isFreed = NTrue;
	return CaptureDeviceOf(hObject)->raising == 0;
}

void CaptureDeviceFree(HNObject hObject) noexcept
{
	CaptureDeviceStopForGood(hObject);
	if (Unlist(hObject)) baseFree(hObject);
}

void CaptureDeviceDispose(HNObject hObject) noexcept
{
	Unlist(hObject);
	NCallbackListDispose(&CaptureDeviceOf(hObject)->capturingChanged);
}

NResult RefuseStart(HNDevice) noexcept
{
	return NSetError(N_E_NOT_IMPLEMENTED);
}

NResult AllowStart(HNDevice) noexcept
{
	return N_OK;
}

void SetCaptureDeviceSlots(NCaptureDeviceTypeRecord &record) noexcept
{
	record.type.pInit = CaptureDeviceInit;
	record.type.pDispose = CaptureDeviceDispose;
	baseFree = record.type.pFree;
	record.type.pFree = CaptureDeviceFree;
	record.pCheckStart = RefuseStart;
}

void SetKindSlots(NCaptureDeviceTypeRecord &record) noexcept
{
	record.pCheckStart = AllowStart;
}

NCallbackList *CapturingChangedListeners(HNDevice hDevice) noexcept
{
	return &CaptureDeviceOf(hDevice)->capturingChanged;
}

// Whether the module's callback reaches a listed object that started on the
// calling device; counted as raising when it does.
NResult BeginRaise(NModuleDeviceHandle hModuleDevice, HNDevice hDevice) noexcept
{
	if (!hDevice) return NSetError(N_E_NULL_REFERENCE);
	CallbackTargets &targets = Targets();
	std::lock_guard<std::mutex> held(targets.mutex);
	NCaptureDeviceInstance *device = CaptureDeviceOf(hDevice);
	if (!IsListed(targets, hDevice) || !device->hasStarted || device->device.pInfo->hDevice != hModuleDevice)
		return NSetError(N_E_INVALID_CAST);
	++device->raising;
	return N_OK;
}

// The next listener to call, read afresh each time so that listeners may add
// and remove others (themselves included) meanwhile; none once the object
// was freed.
bool NextListener(HNDevice hDevice, NInt32 *pIndex, NCallbackEntry *pEntry) noexcept
{
	CallbackTargets &targets = Targets();
	std::lock_guard<std::mutex> held(targets.mutex);
	const NCaptureDeviceInstance *device = CaptureDeviceOf(hDevice);
	if (device->isFreed) return false;
	NMonitorLock lock(&hDevice->lock);
	return NCallbackListNext(&device->capturingChanged, pIndex, pEntry);
}

// The walk's mark on the list, set and cleared under the object's lock; the
// object is in memory until the raise ends (BeginRaise).
void MarkRaising(HNDevice hDevice, bool begin) noexcept
{
	NMonitorLock lock(&hDevice->lock);
	NCallbackList *pList = &CaptureDeviceOf(hDevice)->capturingChanged;
	if (begin) NCallbackListBeginRaise(pList);
	else NCallbackListEndRaise(pList);
}

// The module's answer to a capturing change: the listeners of the device
// object, if it is still there.  Anything else is no capture device (-18).
// Listeners run without any lock of the library held.
NResult CapturingChanged(NModuleDeviceHandle hModuleDevice, void *pParam) noexcept
{
	NKeptError keptError;
	const HNDevice hDevice = static_cast<HNDevice>(pParam);
	const NResult result = BeginRaise(hModuleDevice, hDevice);
	if (N_FAILED(result))
	{
		NErrorSuppress(result);
		return result;
	}
	MarkRaising(hDevice, true);
	NCallbackEntry entry;
	for (NInt32 i = 0; NextListener(hDevice, &i, &entry); ++i)
		reinterpret_cast<NCaptureDeviceCapturingChangedCallback>(entry.pCallback)(hDevice, entry.pParam);
	MarkRaising(hDevice, false);
	bool free;
	{
		CallbackTargets &targets = Targets();
		std::lock_guard<std::mutex> held(targets.mutex);
		NCaptureDeviceInstance *device = CaptureDeviceOf(hDevice);
		free = --device->raising == 0 && device->isFreed;
	}
	if (free) baseFree(hDevice);
	return N_OK;
}

// A new object the module makes for the caller (a frame, a sound sample);
// nothing is handed out on failure.
using NTakeEntry = NResult (*NDeviceModuleOperations::*)(NModuleDeviceHandle, HNObject *, HNDevice);

NResult TakeFromModule(HNDevice hDevice, HNType (*typeOf)(void), NTakeEntry entry, HNObject *phValue,
	const char *name) noexcept
{
	N_CHECK(NCheckInstance(hDevice, typeOf(), "hDevice"));
	if (!phValue) return NSetErrorArgNull(name);
	*phValue = nullptr;
	NHalfMadeObject value;
	N_CHECK(DeviceWithModule(hDevice, typeOf, [&](const NDeviceModuleTable &table, NModuleDeviceHandle h) {
		return (table.pOperations->*entry)(h, value.Out(), hDevice);
	}));
	value.Release(phValue);
	return N_OK;
}

template <bool add>
NResult ChangeListeners(HNDevice hDevice, NCaptureDeviceCapturingChangedCallback pCallback, void *pParam) noexcept
{
	return DeviceChangeListeners<add>(hDevice, NCaptureDeviceTypeOf, CapturingChangedListeners, pCallback, pParam);
}

}

// A capture device that still reaches its module stops capturing when it
// goes; the module learns of it only through this call.
void CaptureDeviceStopForGood(HNDevice hDevice) noexcept
{
	const NDeviceInstance *device = DeviceOf(hDevice);
	if (!device->pInfo || DeviceIsGone(device) || !DeviceInfoIsAvailable(device->pInfo)) return;
	NKeptError keptError;
	NDeviceModuleTable table;
	NModuleDeviceHandle hModuleDevice;
	NResult result = DeviceReachModule(hDevice, &table, &hModuleDevice);
	if (N_SUCCEEDED(result)) result = table.pOperations->StopCameraCapturing(hModuleDevice, hDevice);
	if (N_FAILED(result)) NErrorSuppress(result);
}

HNType NCaptureDeviceTypeOf(void) noexcept
{
	return NTypeDefine<NCaptureDeviceInstance, NDeviceInstance, NType>(captureDeviceTypeRecord,
		{.pModuleOf = NDevicesModuleOf, .pBaseTypeOf = NDeviceTypeOf, .szName = u"NCaptureDevice",
			.pSetSlots = SetCaptureDeviceSlots, .phGlobal = &hNCaptureDeviceType});
}

HNType NCameraTypeOf(void) noexcept
{
	return NTypeDefine<NCaptureDeviceInstance, NCaptureDeviceInstance, NCaptureDeviceTypeRecord>(cameraTypeRecord,
		{.pModuleOf = NDevicesModuleOf, .pBaseTypeOf = NCaptureDeviceTypeOf, .szName = u"NCamera",
			.pSetSlots = SetKindSlots, .phGlobal = &hNCameraType});
}

HNType NMicrophoneTypeOf(void) noexcept
{
	return NTypeDefine<NCaptureDeviceInstance, NCaptureDeviceInstance, NCaptureDeviceTypeRecord>(
		microphoneTypeRecord, {.pModuleOf = NDevicesModuleOf, .pBaseTypeOf = NCaptureDeviceTypeOf,
			.szName = u"NMicrophone", .pSetSlots = SetKindSlots, .phGlobal = &hNMicrophoneType});
}

NResult NCaptureDeviceStartCapturing(HNDevice hDevice) noexcept
{
	N_CHECK_TYPE(hDevice, NCaptureDeviceTypeOf);
	N_CHECK(reinterpret_cast<const NCaptureDeviceTypeRecord *>(hDevice->hType)->pCheckStart(hDevice));
	{
		std::lock_guard<std::mutex> held(Targets().mutex);
		CaptureDeviceOf(hDevice)->hasStarted = NTrue;
	}
	return DeviceWithModule(hDevice, NCaptureDeviceTypeOf, [&](const NDeviceModuleTable &table, NModuleDeviceHandle h) {
		return table.pOperations->StartCameraCapturing(h, CapturingChanged, hDevice);
	});
}

NResult NCaptureDeviceStopCapturing(HNDevice hDevice) noexcept
{
	return DeviceWithModule(hDevice, NCaptureDeviceTypeOf, [&](const NDeviceModuleTable &table, NModuleDeviceHandle h) {
		return table.pOperations->StopCameraCapturing(h, hDevice);
	});
}

NResult NCaptureDeviceIsCapturing(HNDevice hDevice, NBool *pValue) noexcept
{
	N_CHECK_TYPE(hDevice, NCaptureDeviceTypeOf);
	N_CHECK_NULL(pValue);
	*pValue = NFalse;
	const NResult result = DeviceWithModule(hDevice, NCaptureDeviceTypeOf,
		[&](const NDeviceModuleTable &table, NModuleDeviceHandle h) {
			return table.pOperations->IsCameraCapturing(h, pValue, hDevice);
		});
	if (N_FAILED(result)) *pValue = NFalse;
	return result;
}

NResult NCaptureDeviceGetFormats(HNDevice hDevice, HNMediaFormat **parhFormats, NInt *pFormatCount) noexcept
{
	N_CHECK_TYPE(hDevice, NCaptureDeviceTypeOf);
	N_CHECK_NULL(parhFormats);
	N_CHECK_NULL(pFormatCount);
	*parhFormats = nullptr;
	*pFormatCount = 0;
	const NResult result = DeviceWithModule(hDevice, NCaptureDeviceTypeOf,
		[&](const NDeviceModuleTable &table, NModuleDeviceHandle h) {
			if (table.minor < 1 || !table.pOperations->GetCaptureDeviceFormats) return N_OK;
			return table.pOperations->GetCaptureDeviceFormats(h, parhFormats, pFormatCount);
		});
	if (N_FAILED(result))
	{
		*parhFormats = nullptr;
		*pFormatCount = 0;
	}
	return result;
}

NResult NCaptureDeviceGetCurrentFormat(HNDevice hDevice, HNMediaFormat *phFormat) noexcept
{
	N_CHECK_TYPE(hDevice, NCaptureDeviceTypeOf);
	N_CHECK_NULL(phFormat);
	*phFormat = nullptr;
	const NResult result = DeviceWithModule(hDevice, NCaptureDeviceTypeOf,
		[&](const NDeviceModuleTable &table, NModuleDeviceHandle h) {
			if (table.minor < 1 || !table.pOperations->GetCaptureDeviceCurrentFormat) return N_OK;
			return table.pOperations->GetCaptureDeviceCurrentFormat(h, phFormat);
		});
	if (N_FAILED(result)) *phFormat = nullptr;
	return result;
}

NResult NCaptureDeviceSetCurrentFormat(HNDevice hDevice, HNMediaFormat hFormat) noexcept
{
	return DeviceWithModule(hDevice, NCaptureDeviceTypeOf, [&](const NDeviceModuleTable &table, NModuleDeviceHandle h) {
		if (table.minor < 1 || !table.pOperations->SetCaptureDeviceCurrentFormat)
			return NSetError(N_E_NOT_SUPPORTED, "The specified device does not support change of camera video formats");
		return table.pOperations->SetCaptureDeviceCurrentFormat(h, hFormat, hDevice);
	});
}

NResult NCaptureDeviceGetMediaType(HNDevice hDevice, NMediaType *pValue) noexcept
{
	N_CHECK_TYPE(hDevice, NCaptureDeviceTypeOf);
	N_CHECK_NULL(pValue);
	return DeviceWithModule(hDevice, NCaptureDeviceTypeOf, [&](const NDeviceModuleTable &table, NModuleDeviceHandle h) {
		NMediaType value = static_cast<NMediaType>(0);
		if (table.minor >= 1 && table.pOperations->GetCaptureDeviceMediaType)
		{
			N_CHECK(table.pOperations->GetCaptureDeviceMediaType(h, &value));
			if (value != 1 && value != 2) value = static_cast<NMediaType>(0);
		}
		if (value == 0)
		{
			const NDeviceType kind = DeviceOf(hDevice)->pInfo->deviceType;
			value = static_cast<NMediaType>(((kind & ndtMicrophone) ? 1 : 0) | ((kind & ndtCamera) ? 2 : 0));
		}
		*pValue = value;
		return N_OK;
	});
}

NResult NCaptureDeviceAddCapturingChangedCallback(HNDevice hDevice, NCaptureDeviceCapturingChangedCallback pCallback,
	void *pParam) noexcept
{
	return ChangeListeners<true>(hDevice, pCallback, pParam);
}

NResult NCaptureDeviceRemoveCapturingChangedCallback(HNDevice hDevice,
	NCaptureDeviceCapturingChangedCallback pCallback, void *pParam) noexcept
{
	return ChangeListeners<false>(hDevice, pCallback, pParam);
}

NResult NCameraGetFrame(HNDevice hDevice, HNImage *phImage) noexcept
{
	return TakeFromModule(hDevice, NCameraTypeOf, &NDeviceModuleOperations::GetCameraFrame, phImage, "phImage");
}

NResult NMicrophoneGetSoundSample(HNDevice hDevice, HNSoundBuffer *phSoundBuffer) noexcept
{
	return TakeFromModule(hDevice, NMicrophoneTypeOf, &NDeviceModuleOperations::GetMicrophoneSoundSample,
		phSoundBuffer, "phSoundBuffer");
}
