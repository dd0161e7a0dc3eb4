#ifndef PROSILLICA_MODULE_H_INCLUDED
#define PROSILLICA_MODULE_H_INCLUDED

// The Prosillica module's shared parts: the vendor procedure table, the
// device record, the format table and the error mapping.  Discovery and
// naming live in ProsillicaModule.cpp, capturing in ProsillicaCapture.cpp.

#include <CameraModule.h>
#include <NErrors.h>
#include <NImage.h>
#include <NMediaFormat.h>
#include <NThreads.h>
#include <PvApi.h>

#include <vector>

struct PvProcedures
{
	decltype(&PvInitialize) Initialize;
	decltype(&PvUnInitialize) UnInitialize;
	decltype(&PvLinkCallbackRegister) LinkCallbackRegister;
	decltype(&PvLinkCallbackUnRegister) LinkCallbackUnRegister;
	decltype(&PvCameraListEx) CameraListEx;
	decltype(&PvCameraCount) CameraCount;
	decltype(&PvCameraOpen) CameraOpen;
	decltype(&PvCameraClose) CameraClose;
	decltype(&PvAttrUint32Get) AttrUint32Get;
	decltype(&PvAttrEnumGet) AttrEnumGet;
	decltype(&PvAttrEnumSet) AttrEnumSet;
	decltype(&PvAttrFloat32Get) AttrFloat32Get;
	decltype(&PvCaptureAdjustPacketSize) CaptureAdjustPacketSize;
	decltype(&PvCaptureStart) CaptureStart;
	decltype(&PvCaptureQueueFrame) CaptureQueueFrame;
	decltype(&PvCommandRun) CommandRun;
	decltype(&PvCaptureQueueClear) CaptureQueueClear;
	decltype(&PvCaptureEnd) CaptureEnd;
	decltype(&PvCaptureWaitForFrameDone) CaptureWaitForFrameDone;
	// Optional: NULL with a library that lacks it.
	decltype(&PvLeftOutCameraGet) LeftOutCameraGet;
};

extern PvProcedures thePv;

constexpr int prosillicaFrameCount = 3;

struct ProsillicaDevice : CameraDevice
{
	std::vector<HNVideoFormat> formats;
	HNVideoFormat hCurrentFormat = nullptr;
	tPvCameraInfoEx info{};
	tPvFrame frames[prosillicaFrameCount]{};
	HNImage hOlderImage = nullptr;
	HNImage hNewerImage = nullptr;
	NMonitor frameLock{};
	HNSyncEvent hFrameEvent = nullptr;
	bool cameraGone = false;
	bool stopping = false;
	NResult frameErrorCode = N_OK;
	HNError hFrameError = nullptr;
	tPvHandle hCamera = nullptr;

	ProsillicaDevice() noexcept { NMonitorInit(&frameLock); }
	~ProsillicaDevice() override;
};

struct ProsillicaFormat
{
	NPixelFormat pixelFormat;
	tPvUint32 cameraFormat;
	const char *name;
	NUInt32 mediaSubtype;
};

// Probe order: 48-bit RGB, 24-bit RGB, 16-bit and 8-bit grayscale.
extern const ProsillicaFormat prosillicaFormats[4];

// Records a failing vendor call and returns its result code.
NResult ProsillicaError(tPvErr code, const char *function) noexcept;

// Capturing (device lock held unless said otherwise).
NResult ProsillicaStartCapturing(NModuleDeviceHandle hDevice, NDeviceCapturingChangedProc pCapturingChanged,
	void *pParam) noexcept;
NResult ProsillicaGetFrame(NModuleDeviceHandle hDevice, HNImage *phImage, HNDevice hObject) noexcept;
NResult ProsillicaSetCurrentFormat(NModuleDeviceHandle hDevice, HNMediaFormat hFormat, HNDevice hObject) noexcept;
// Stops a device being destroyed; tells whether it captured.
bool ProsillicaStopDevice(ProsillicaDevice *pDevice) noexcept;
// Whether the device captures: started, and its camera not gone.
bool ProsillicaCaptures(ProsillicaDevice &device) noexcept;

CameraModule &ProsillicaModule() noexcept;

// The longest GetCameraFrame waits for a frame, in milliseconds (5000);
// tests shorten it.
void ProsillicaSetFrameWait(NInt milliseconds) noexcept;

// Tests: after the next `count` device records are made, the one that comes
// next fails as memory that runs out would; a negative count (the default)
// fails none.
void ProsillicaFailDeviceRecordAfter(NInt count) noexcept;

#endif
