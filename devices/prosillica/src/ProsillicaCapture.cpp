// Capturing: the continuous acquisition, the frame-done callback on the
// vendor's threads and the two-slot hand-over to GetCameraFrame, emptied
// whenever an acquisition starts (after a stop or a format change).
//
// The callback takes only the frame lock.  GetCameraFrame waits for the
// frame event with the device lock held, at most frameWait milliseconds.

#include "ProsillicaModule.h"

#include <NCheck.h>
#include <NErrors.h>
#include <NMemory.h>
#include <NObject.h>
#include <NScoped.hpp>

#include <atomic>
#include <cstring>

namespace
{

// Runs a camera's continuous acquisition and passes its pictures from the vendor's threads to
// ProsillicaGetFrame. StartAcquisition configures the camera, sizes the buffers and queues them;
// FrameDone makes an image of a good buffer, puts it in one of two slots and queues the buffer
// again. The slots, the kept error, cameraGone and stopping are shared under frameLock, and
// hFrameEvent wakes the taker. Starting, stopping and changing the format happen under the device
// hold. StopAcquisition has to precede CloseCamera, because it works through the open handle.
std::atomic<NInt> frameWait{5000};

void FrameDone(tPvFrame *pFrame);

ProsillicaDevice *Device(NModuleDeviceHandle hDevice) noexcept
{
	return static_cast<ProsillicaDevice *>(hDevice);
}

// Returns null both when the subtype cannot be read and when no row of prosillicaFormats has it.
const char *FormatName(HNVideoFormat hFormat) noexcept
{
	NUInt32 subtype = 0;
	if (NMediaFormatGetMediaSubtype(hFormat, &subtype) < 0) return nullptr;
	for (const ProsillicaFormat &row : prosillicaFormats)
		if (row.mediaSubtype == subtype) return row.name;
	return nullptr;
}

// Works after a start that failed at any step: each vendor failure is suppressed and the later
// steps are still tried.
void StopAcquisition(ProsillicaDevice &device) noexcept
{
	NKeptError kept;
	{
		// Once stopping is set, FrameDone queues no more buffers, so the queue can run empty. The
		// lock is let go before the vendor calls, because clearing the queue waits for callbacks
		// that need this same lock; holding it would deadlock.
		NMonitorLock frames(&device.frameLock);
		device.stopping = true;
	}
	tPvErr code = thePv.CommandRun(device.hCamera, "AcquisitionAbort");
	// A failed abort skips the stop command, and its code then decides whether the queue is
	// cleared.
	if (!code) code = thePv.CommandRun(device.hCamera, "AcquisitionStop");
	if (code) NErrorSuppress(ProsillicaError(code, "PvCommandRun"));
	// A camera that went refuses the commands while its frame callbacks may
	// still be running: its queue is cleared all the same, which waits for
	// them.
	if ((!code || code == ePvErrUnplugged) && (code = thePv.CaptureQueueClear(device.hCamera)))
		NErrorSuppress(ProsillicaError(code, "PvCaptureQueueClear"));
	if ((code = thePv.CaptureEnd(device.hCamera))) NErrorSuppress(ProsillicaError(code, "PvCaptureEnd"));
}

// What the frame callbacks left from an acquisition that ended (its frame
// callbacks all returned): the next one starts with empty slots, so that no
// frame of another acquisition, or of another format, is handed out.
void FlushHandOver(ProsillicaDevice &device) noexcept
{
	NMonitorLock frames(&device.frameLock);
	NObjectFree(device.hOlderImage);
	NObjectFree(device.hNewerImage);
	device.hOlderImage = device.hNewerImage = nullptr;
	NObjectFree(device.hFrameError);
	device.hFrameError = nullptr;
	device.frameErrorCode = N_OK;
	device.cameraGone = false;
	// StopAcquisition leaves this set; without the reset FrameDone would queue no buffer again in
	// the next acquisition.
	device.stopping = false;
}

NResult StartAcquisition(ProsillicaDevice &device) noexcept
{
	// The event and the slots are cleared before CaptureStart. Done later, this could wipe out the
	// signal of the first new frame.
	N_CHECK(NSyncEventReset(device.hFrameEvent));
	FlushHandOver(device);
	tPvHandle hCamera = device.hCamera;
	// Builds the error before stopping, then returns that first failure and not one met while
	// cleaning up.
	auto fail = [&](tPvErr code, const char *function) {
		const NResult result = ProsillicaError(code, function);
		{
			NKeptError kept;
			StopAcquisition(device);
		}
		return result;
	};
	// With no current format chosen, the camera keeps the pixel format it has.
	if (device.hCurrentFormat)
	{
		const char *name = FormatName(device.hCurrentFormat);
		if (tPvErr code = thePv.AttrEnumSet(hCamera, "PixelFormat", name ? name : ""))
			return fail(code, "PvAttrEnumSet");
	}
	tPvUint32 packetSize = 0, frameSize = 0;
	if (tPvErr code = thePv.AttrUint32Get(hCamera, "PacketSize", &packetSize)) return fail(code, "PvAttrUint32Get");
	if (tPvErr code = thePv.CaptureAdjustPacketSize(hCamera, packetSize))
		return fail(code, "PvCaptureAdjustPacketSize");
	// Read after PixelFormat is set, since the size of a frame depends on it.
	if (tPvErr code = thePv.AttrUint32Get(hCamera, "TotalBytesPerFrame", &frameSize))
		return fail(code, "PvAttrUint32Get");
	static const char *const settings[][2] = {
		{"AcquisitionMode", "Continuous"}, {"FrameStartTriggerMode", "Freerun"}, {"ExposureMode", "Auto"}};
	for (const auto &setting : settings)
		if (tPvErr code = thePv.AttrEnumSet(hCamera, setting[0], setting[1])) return fail(code, "PvAttrEnumSet");
	// Buffers outlive an acquisition and are replaced when the frame size changes. Going from 640
	// x 480 at 1 byte per pixel to 3 bytes takes frameSize from 307200 to 921600, so each old
	// buffer is freed and a new one allocated; a restart at the same size reuses them.
	for (tPvFrame &frame : device.frames)
	{
		if (frame.ImageBuffer && frame.ImageBufferSize != frameSize)
		{
			NFree(frame.ImageBuffer);
			// Makes the next test allocate, and keeps a failed allocation from leaving a pointer
			// to freed memory.
			frame.ImageBuffer = nullptr;
		}
		if (!frame.ImageBuffer)
		{
			const NResult result = NCAlloc(frameSize, &frame.ImageBuffer);
			if (result < 0)
			{
				NKeptError kept;
				StopAcquisition(device);
				return result;
			}
			frame.ImageBufferSize = frameSize;
		}
		// FrameDone finds its device through this pointer.
		frame.Context[0] = &device;
	}
	if (tPvErr code = thePv.CaptureStart(hCamera)) return fail(code, "PvCaptureStart");
	// Buffers are queued after CaptureStart, and before AcquisitionStart so that the first
	// pictures find a buffer waiting.
	for (tPvFrame &frame : device.frames)
		if (tPvErr code = thePv.CaptureQueueFrame(hCamera, &frame, FrameDone)) return fail(code, "PvCaptureQueueFrame");
	if (tPvErr code = thePv.CommandRun(hCamera, "AcquisitionStart")) return fail(code, "PvCommandRun");
	return N_OK;
}

// Forgets the handle even when the close fails, so a second call does nothing.
void CloseCamera(ProsillicaDevice &device) noexcept
{
	if (!device.hCamera) return;
	if (tPvErr code = thePv.CameraClose(device.hCamera))
	{
		NKeptError kept;
		NErrorSuppress(ProsillicaError(code, "PvCameraClose"));
	}
	device.hCamera = nullptr;
}

NResult PixelFormatOf(tPvUint32 cameraFormat, NPixelFormat *pPixelFormat) noexcept
{
	for (const ProsillicaFormat &row : prosillicaFormats)
		if (row.cameraFormat == cameraFormat)
		{
			*pPixelFormat = row.pixelFormat;
			return N_OK;
		}
	return NSetError(N_E_NOT_SUPPORTED, "Specified camera format is not supported by module");
}

NResult ImageOf(const tPvFrame &frame, HNImage *phImage) noexcept
{
	NPixelFormat pixelFormat = 0;
	N_CHECK(PixelFormatOf(frame.Format, &pixelFormat));
	NSizeType rowSize = 0;
	N_CHECK(NPixelFormatGetRowSize(pixelFormat, frame.Width, 1, &rowSize));
	return NImageCreateFromDataEx(pixelFormat, frame.Width, frame.Height, 0, rowSize, frame.ImageBuffer,
		frame.ImageBufferSize, 0, phImage);
}

void FrameDone(tPvFrame *pFrame)
{
	ProsillicaDevice &device = *static_cast<ProsillicaDevice *>(pFrame->Context[0]);
	NKeptError kept;
	NResult result = N_OK;
	const tPvErr status = pFrame->Status;
	HNImage hImage = nullptr;
	// Done before frameLock is taken, so a taker is not held up by the conversion, and before the
	// buffer is queued again, when the vendor may overwrite it.
	if (status == ePvErrSuccess) result = ImageOf(*pFrame, &hImage);
	NMonitorLock frames(&device.frameLock);
	if (hImage)
	{
		// With both slots full the oldest image goes. If frames 1 and 2 wait and 3 arrives, 1 is
		// freed, 2 moves to the older slot and 3 takes the newer.
		if (device.hOlderImage && device.hNewerImage)
		{
			NObjectFree(device.hOlderImage);
			device.hOlderImage = device.hNewerImage;
			device.hNewerImage = nullptr;
		}
		(device.hOlderImage ? device.hNewerImage : device.hOlderImage) = hImage;
	}
	if (result >= 0)
	{
		// Not kept as an error: ProsillicaGetFrame then gives N_OK with a null image, and
		// ProsillicaCaptures says false.
		if (status == ePvErrUnplugged || status == ePvErrCancelled)
			device.cameraGone = true;
		else if (status == ePvErrSuccess || status == ePvErrDataMissing)
		{
			// Tested and queued under one hold of frameLock, so StopAcquisition cannot set
			// stopping between the two.
			if (!device.stopping)
				if (tPvErr code = thePv.CaptureQueueFrame(device.hCamera, pFrame, FrameDone))
					result = ProsillicaError(code, "PvCaptureQueueFrame");
		}
		else
			result = ProsillicaError(status, "VgxProsillicaFrameCallback");
	}
	if (result < 0)
	{
		// The latest failure replaces one that nobody has taken yet.
		NObjectFree(device.hFrameError);
		device.hFrameError = NErrorRelease();
		device.frameErrorCode = result;
	}
	// A frame with missing data brings no image, so it wakes nobody. The event is set while
	// frameLock is held, and the taker resets it under the same lock, so a new frame's signal
	// cannot be lost between the emptying of the slots and the reset.
	if (status != ePvErrDataMissing)
		if (NResult setResult = NSyncEventSet(device.hFrameEvent); setResult < 0) NErrorSuppress(setResult);
}

}

void ProsillicaSetFrameWait(NInt milliseconds) noexcept
{
	// Atomic, as it is written without the device lock; a wait already running keeps its old
	// limit.
	frameWait = milliseconds;
}

NResult ProsillicaStartCapturing(NModuleDeviceHandle hDevice, NDeviceCapturingChangedProc pCapturingChanged,
	void *pParam) noexcept
{
	CameraDevice *pDevice;
	N_CHECK(ProsillicaModule().Enter(hDevice, CameraModule::Hold::device, &pDevice));
	ProsillicaDevice &device = *Device(pDevice);
	// A camera that went ended the capture, whatever the flag says: its
	// acquisition is let go before the camera is opened again.
	if (device.capturing && !ProsillicaCaptures(device)) ProsillicaStopDevice(&device);
	NResult result = CameraModule::BeginStart(pDevice, pCapturingChanged, pParam);
	if (result >= 0)
		if (tPvErr code = thePv.CameraOpen(device.info.UniqueId, ePvAccessMaster, &device.hCamera))
			result = ProsillicaError(code, "PvCameraOpen");
	// StartAcquisition has already stopped what it began when it fails, so closing the camera is
	// all that is left.
	if (result >= 0 && (result = StartAcquisition(device)) < 0)
	{
		NKeptError kept;
		CloseCamera(device);
	}
	if (result >= 0) device.capturing = true;
	CameraModule::LeaveDeviceNotifying(pDevice, result >= 0);
	return result;
}

// Closes the camera even if the device was not capturing. The flag is read first, since it is
// cleared before the return.
bool ProsillicaStopDevice(ProsillicaDevice *pDevice) noexcept
{
	const bool wasCapturing = pDevice->capturing;
	if (wasCapturing) StopAcquisition(*pDevice);
	pDevice->capturing = false;
	CloseCamera(*pDevice);
	return wasCapturing;
}

bool ProsillicaCaptures(ProsillicaDevice &device) noexcept
{
	if (!device.capturing) return false;
	// The vendor's threads write cameraGone, so it is read under frameLock.
	NMonitorLock frames(&device.frameLock);
	return !device.cameraGone;
}

NResult ProsillicaGetFrame(NModuleDeviceHandle hDevice, HNImage *phImage, HNDevice hObject) noexcept
{
	// Cleared before Enter, so that the caller sees null on every failure.
	if (phImage) *phImage = nullptr;
	CameraDevice *pDevice;
	N_CHECK(ProsillicaModule().Enter(hDevice, CameraModule::Hold::device, &pDevice));
	ProsillicaDevice &device = *Device(pDevice);
	NResult result = N_OK;
	if (!phImage)
		result = NSetErrorArgNull("phImage");
	else if (device.hObject == hObject && device.capturing)
	{
		NBool signalled = NFalse;
		result = NWaitObjectWaitForEx(device.hFrameEvent, frameWait.load(), &signalled);
		if (result >= 0 && !signalled) result = NSetError(N_E_TIMEOUT, "No frame came from the camera in time");
		if (result >= 0)
		{
			NMonitorLock frames(&device.frameLock);
			// A kept error goes ahead of waiting images and is reported once: the handle and the
			// code are both cleared, while the images stay for later calls.
			if (device.hFrameError || device.frameErrorCode < 0)
			{
				NErrorSetAgain(device.hFrameError);
				device.hFrameError = nullptr;
				result = device.frameErrorCode;
				device.frameErrorCode = N_OK;
			}
			else if (!device.cameraGone)
			{
				*phImage = device.hOlderImage;
				// The image now belongs to the caller. With frames 2 and 3 waiting, this call
				// gives 2 and moves 3 up, leaving the event set; the next gives 3, finds both
				// slots empty and resets the event, so the one after waits.
				device.hOlderImage = device.hNewerImage;
				device.hNewerImage = nullptr;
				if (!device.hOlderImage) result = NSyncEventReset(device.hFrameEvent);
			}
		}
	}
	CameraModule::LeaveDevice(pDevice);
	return result;
}

NResult ProsillicaSetCurrentFormat(NModuleDeviceHandle hDevice, HNMediaFormat hFormat, HNDevice hObject) noexcept
{
	CameraDevice *pDevice;
	N_CHECK(ProsillicaModule().Enter(hDevice, CameraModule::Hold::device, &pDevice));
	ProsillicaDevice &device = *Device(pDevice);
	NResult result = N_OK;
	bool ended = false;
	// While one object captures, a request from another is ignored and answered with N_OK.
	if (device.capturing && device.hObject != hObject)
	{
		CameraModule::LeaveDevice(pDevice);
		return N_OK;
	}
	bool listed = false;
	for (HNVideoFormat hListed : device.formats)
	{
		NBool equal = NFalse;
		// A failed comparison ends the search with its own error, and nothing is changed.
		if ((result = NObjectEquals(hListed, hFormat, &equal)) < 0) break;
		if ((listed = equal)) break;
	}
	if (result >= 0 && !listed) result = NSetError(N_E_NOT_SUPPORTED, "Specified format is not supported!");
	const bool wasCapturing = device.capturing;
	if (result >= 0)
	{
		HNObject hClone = nullptr;
		// Cloned before the acquisition is stopped, so a failure here leaves the capture running
		// with its old format.
		result = NObjectClone(hFormat, &hClone);
		if (result >= 0)
		{
			if (wasCapturing) StopAcquisition(device);
			NObjectFree(device.hCurrentFormat);
			device.hCurrentFormat = hClone;
			// The restart sends the new format to the camera, resizes the buffers and empties the
			// slots. When not capturing, the format is just stored for the next start.
			if (wasCapturing && (result = StartAcquisition(device)) < 0)
			{
				// A restart that failed ends the capture.
				NKeptError kept;
				device.capturing = false;
				CloseCamera(device);
				ended = true;
			}
		}
	}
	CameraModule::LeaveDeviceNotifying(pDevice, ended);
	return result;
}
