// NCaptureDevice and its two kinds, NCamera and NMicrophone: capture through
// the module, formats, media type and the capturing-changed listeners.

#include <NCheck.h>
#include <NDevices.h>
#include <NScoped.hpp>
#include <NTypeDefinition.h>

#include "objects/DeviceObjects.h"

#include <condition_variable>
#include <mutex>
#include <thread>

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
// objects, and an object leaves the list before it is freed, waiting for the
// callbacks that raise its listeners on other threads meanwhile.
struct Raising
{
	HNDevice hDevice;
	std::thread::id thread;
	Raising *pNext;
};

struct CallbackTargets
{
	std::mutex mutex;
	std::condition_variable raised;
	NCaptureDeviceInstance *pFirst = nullptr;
	Raising *pRaising = nullptr;
};

CallbackTargets &Targets() noexcept
{
	static CallbackTargets targets;
	return targets;
}

bool IsListed(const CallbackTargets &targets, HNDevice hDevice) noexcept
{
	for (const NCaptureDeviceInstance *device = targets.pFirst; device; device = device->pNextListed)
		if (reinterpret_cast<HNDevice>(const_cast<NCaptureDeviceInstance *>(device)) == hDevice) return true;
	return false;
}

bool RaisedElsewhere(const CallbackTargets &targets, HNDevice hDevice) noexcept
{
	for (const Raising *pRaising = targets.pRaising; pRaising; pRaising = pRaising->pNext)
		if (pRaising->hDevice == hDevice && pRaising->thread != std::this_thread::get_id()) return true;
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

void Unlist(HNObject hObject) noexcept
{
	CallbackTargets &targets = Targets();
	std::unique_lock<std::mutex> held(targets.mutex);
	for (NCaptureDeviceInstance **ppDevice = &targets.pFirst; *ppDevice; ppDevice = &(*ppDevice)->pNextListed)
		if (*ppDevice == CaptureDeviceOf(hObject))
		{
			*ppDevice = (*ppDevice)->pNextListed;
			break;
		}
	targets.raised.wait(held, [&] { return !RaisedElsewhere(targets, hObject); });
}

// A capture device whose record is still available stops capturing when it
// goes; the module learns of it only through this call.
void CaptureDeviceDispose(HNObject hObject) noexcept
{
	NCaptureDeviceInstance *device = CaptureDeviceOf(hObject);
	if (device->device.pInfo && DeviceInfoIsAvailable(device->device.pInfo))
	{
		NKeptError keptError;
		NDeviceModuleTable table;
		NModuleDeviceHandle hModuleDevice;
		NResult result = DeviceReachModule(hObject, &table, &hModuleDevice);
		if (N_SUCCEEDED(result)) result = table.pOperations->StopCameraCapturing(hModuleDevice, hObject);
		if (N_FAILED(result)) NErrorSuppress(result);
	}
	Unlist(hObject);
	NCallbackListDispose(&device->capturingChanged);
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

// The module's answer to a capturing change: the listeners of the device
// object, if it is still there.  Anything else is no capture device (-18).
NResult CapturingChanged(NModuleDeviceHandle, void *pParam) noexcept
{
	const HNDevice hDevice = static_cast<HNDevice>(pParam);
	CallbackTargets &targets = Targets();
	Raising raising{hDevice, std::this_thread::get_id(), nullptr};
	if (hDevice)
	{
		std::lock_guard<std::mutex> held(targets.mutex);
		if (!IsListed(targets, hDevice))
		{
			NKeptError keptError;
			const NResult result = NSetError(N_E_INVALID_CAST);
			NErrorSuppress(result);
			return result;
		}
		raising.pNext = targets.pRaising;
		targets.pRaising = &raising;
	}
	const NResult result = DeviceRaiseListeners<NCaptureDeviceCapturingChangedCallback>(hDevice,
		NCaptureDeviceTypeOf, CapturingChangedListeners);
	if (hDevice)
	{
		{
			std::lock_guard<std::mutex> held(targets.mutex);
			for (Raising **ppRaising = &targets.pRaising; *ppRaising; ppRaising = &(*ppRaising)->pNext)
				if (*ppRaising == &raising)
				{
					*ppRaising = raising.pNext;
					break;
				}
		}
		targets.raised.notify_all();
	}
	return result;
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
