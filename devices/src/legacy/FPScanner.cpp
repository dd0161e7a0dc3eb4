// FPScanner: images from one fingerprint scanner on a capture thread, and
// finger placement from the scanner's preview status.

#include "legacy/FPScannerObject.h"
#include "legacy/LegacyList.h"

#include <NBiometricDevices.h>
#include <NCheck.h>
#include <NDevices.h>
#include <NImage.h>
#include <NMemory.h>
#include <NScoped.hpp>
#include <NTypeDefinition.h>

namespace
{

// Runs one fingerprint scanner for the legacy interface. A start claims the scanner's thread
// record and launches a capture thread, which scans in a loop and hands each image, turned to
// grayscale, to the program's callback. Finger placement comes by another path: a preview
// listener, hooked up at creation, turns device statuses into placed and removed callbacks. The
// two sides and the public calls meet in the atomic flags of the instance. Stopping lowers the
// capturing flag, ends the device's sequence and collects the thread, and that must be done before
// the instance is freed.
NType fpScannerTypeRecord;
HNType hFPScannerType;

// Preview statuses that say nothing about the finger, and the one that says
// it is gone.
constexpr NInt32 statusFingerRemoved = 22;
constexpr NInt32 statusNoFingerNews1 = 2;
constexpr NInt32 statusNoFingerNews2 = 3;

// Runs the callback on whatever thread calls this: the capture thread for capturingChanged, the
// thread that delivers the preview for the finger callbacks. An empty slot is passed over.
void Raise(HFPScanner hScanner, const FPScannerCallbackSlot<FPScannerCallback> &slot) noexcept
{
	if (slot.pCallback) slot.pCallback(hScanner, slot.pParam);
}

// FPScannerOf is a bare cast that checks nothing, so the public calls go through here before they
// touch the instance.
NResult CheckScanner(HFPScanner hScanner) noexcept
{
	return NCheckInstance(hScanner, FPScannerTypeOf(), "hScanner");
}

// The preview listener: the module's third value points at the status.
void FingerPresence(HNDevice, NIntPtr, NIntPtr value3, NIntPtr, NIntPtr, void *pParam)
{
	const NInt32 *pStatus = reinterpret_cast<const NInt32 *>(value3);
	if (!pStatus) return;
	const HFPScanner hScanner = static_cast<HFPScanner>(pParam);
	FPScannerInstance *scanner = FPScannerOf(hScanner);
	switch (*pStatus)
	{
	case statusFingerRemoved:
		// The exchange lets a callback through on a change only. From a cleared flag, statuses 7,
		// 2, 9, 22, 22 raise fingerPlaced at 7, nothing at 2 or 9, fingerRemoved at the first 22
		// and nothing at the second.
		if (LegacyFlagExchange(scanner->fingerPresent, false)) Raise(hScanner, scanner->fingerRemoved);
		break;
	case statusNoFingerNews1:
	case statusNoFingerNews2: break;
	default:
		if (LegacyFlagExchange(scanner->fingerPresent, true)) Raise(hScanner, scanner->fingerPlaced);
		break;
	}
}

NResult ScanOne(HFPScanner hScanner) noexcept
{
	FPScannerInstance *scanner = FPScannerOf(hScanner);
	NHalfMadeObject image;
	N_CHECK(NFScannerCaptureImage(scanner->hScanner, -1, image.Out()));
	// Success without an image is no failure: a continuous capture goes round again, a single one
	// ends without calling imageScanned.
	if (!image.Get()) return N_OK;
	NHalfMadeObject gray;
	N_CHECK(NImageToGrayscale(image.Get(), gray.Out()));
	// The image is only lent: gray keeps its ownership through the call.
	if (scanner->imageScanned.pCallback)
		scanner->imageScanned.pCallback(hScanner, gray.Get(), scanner->imageScanned.pParam);
	return N_OK;
}

// Raises capturingChanged twice, before the first scan and after the last. The loop ends when Stop
// lowers the flag, when a scan fails, or after one pass of a single capture.
void *CaptureThread(void *pParam)
{
	const HFPScanner hScanner = static_cast<HFPScanner>(pParam);
	FPScannerInstance *scanner = FPScannerOf(hScanner);
	Raise(hScanner, scanner->capturingChanged);
	NResult result = N_OK;
	while (LegacyFlagLoad(scanner->capturing))
	{
		result = ScanOne(hScanner);
		if (N_FAILED(result) || LegacyFlagLoad(scanner->single)) break;
	}
	// Cleared without raising fingerRemoved, so the next status that speaks of a finger raises
	// fingerPlaced afresh.
	LegacyFlagStore(scanner->fingerPresent, false);
	Raise(hScanner, scanner->capturingChanged);
	// The thread has no caller to return a failure to, so the result of the last scan is kept in
	// the thread record.
	LegacyThreadKeep(scanner->thread, result);
	return nullptr;
}

// Expects the caller to have claimed the thread record with LegacyThreadBegin.
NResult StartThread(HFPScanner hScanner, bool single) noexcept
{
	FPScannerInstance *scanner = FPScannerOf(hScanner);
	// Both flags are set before the thread exists, because it reads them at once: with capturing
	// still false it would leave without a scan.
	LegacyFlagStore(scanner->capturing, true);
	LegacyFlagStore(scanner->single, single);
	const NResult result = LegacyThreadStart(scanner->thread, CaptureThread, hScanner);
	if (N_FAILED(result)) LegacyFlagStore(scanner->capturing, false);
	return result;
}

// A thread that ended after its device went is collected although the end
// of the sequence cannot reach the device: nothing is left to end.
NResult Stop(FPScannerInstance *scanner, bool waitAlways) noexcept
{
	if (!LegacyThreadExists(scanner->thread)) return N_OK;
	// Lowered before the sequence ends, so that a scan which returns because of that end is not
	// followed by another.
	LegacyFlagStore(scanner->capturing, false);
	NResult ended = NBiometricDeviceEndSequence(scanner->hScanner);
	if (N_FAILED(ended) && !waitAlways)
	{
		// Returning here leaves the thread uncollected, so a later stop can try again.
		if (!LegacyThreadOutlivedItsDevice(scanner->thread, scanner->hScanner)) return NPassError(ended);
		NErrorClear();
		ended = N_OK;
	}
	const NResult result = LegacyThreadCollect(scanner->thread);
	// A failure to end the sequence outranks the thread's own result.
	return N_FAILED(ended) ? NPassError(ended) : result;
}

// FPScannerLetGo comes first: until it returns, the capture thread and the preview listener may
// still use the instance.
void FPScannerDispose(HNObject hObject) noexcept
{
	FPScannerInstance *scanner = FPScannerOf(hObject);
	FPScannerLetGo(hObject);
	LegacyThreadDispose(scanner->thread);
	NFree(scanner->szId);
	scanner->szId = nullptr;
}

NInt FPScannerToStringA(HNObject hObject, const NAChar *, NAChar *szValue, NInt valueSize) noexcept
{
	return LegacyIdToStringA(FPScannerOf(hObject)->szId, szValue, valueSize);
}

NInt FPScannerToStringW(HNObject hObject, const NWChar *, NWChar *szValue, NInt valueSize) noexcept
{
	return LegacyIdToStringW(FPScannerOf(hObject)->szId, szValue, valueSize);
}

void SetFPScannerSlots(NType &type) noexcept
{
	type.pDispose = FPScannerDispose;
	type.pToStringA = FPScannerToStringA;
	type.pToStringW = FPScannerToStringW;
}

// The member pointer picks the slot, so one body serves both callback types. A NULL callback
// switches the slot off.
template <typename TCallback>
NResult SetCallback(HFPScanner hScanner, FPScannerCallbackSlot<TCallback> FPScannerInstance::*slot,
	TCallback pCallback, void *pParam) noexcept
{
	N_CHECK(CheckScanner(hScanner));
	FPScannerOf(hScanner)->*slot = {pCallback, pParam};
	return N_OK;
}

}

// A capturing scanner still waits for its thread, whatever the end of the
// sequence says: the thread works on the scanner.
void FPScannerLetGo(HFPScanner hScanner) noexcept
{
	FPScannerInstance *scanner = FPScannerOf(hScanner);
	NKeptError keptError;
	NResult result = Stop(scanner, true);
	if (N_FAILED(result)) NErrorSuppress(result);
	// Still NULL when FPScannerCreate failed before storing the device; such a half-made scanner
	// has no listener to remove.
	if (scanner->hScanner)
	{
		result = NFScannerRemovePreviewCallback(scanner->hScanner, FingerPresence, hScanner);
		if (N_FAILED(result)) NErrorSuppress(result);
	}
}

HNType FPScannerTypeOf(void) noexcept
{
	return NTypeDefine<FPScannerInstance>(fpScannerTypeRecord, {.pModuleOf = NDevicesModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"FPScanner", .pSetSlots = SetFPScannerSlots,
		.phGlobal = &hFPScannerType});
}

NResult FPScannerCreate(HNDevice hDevice, HFPScanner *phFPScanner) noexcept
{
	if (!phFPScanner) return NSetErrorArgNull("phFPScanner");
	*phFPScanner = nullptr;
	NBool isFScanner = NFalse;
	N_CHECK(NTypeIsInstance(NFScannerTypeOf(), hDevice, &isFScanner));
	if (!isFScanner) return N_OK;
	NHalfMadeObject hScanner;
	N_CHECK(NObjectCreate(FPScannerTypeOf(), hScanner.Out()));
	FPScannerInstance *scanner = hScanner.As<FPScannerInstance>();
	N_CHECK(LegacyCopyDeviceId(hDevice, &scanner->szId));
	scanner->hScanner = hDevice;
	// Hooked up after the id and device are stored, since a status may arrive as soon as the
	// listener is known.
	N_CHECK(NFScannerAddPreviewCallback(hDevice, FingerPresence, hScanner.Get()));
	N_CHECK(NObjectOwn(hScanner.Get(), hScanner.Get()));
	// Handed over last: on a failure above, the half-made scanner is still held here and the
	// caller keeps NULL.
	hScanner.Release(phFPScanner);
	return N_OK;
}

NInt FPScannerGetIdW(HFPScanner hScanner, NWChar *szValue) noexcept
{
	N_CHECK(CheckScanner(hScanner));
	return LegacyGetIdW(FPScannerOf(hScanner)->szId, szValue);
}

NInt FPScannerGetIdA(HFPScanner hScanner, NAChar *szValue) noexcept
{
	N_CHECK(CheckScanner(hScanner));
	return LegacyGetIdA(FPScannerOf(hScanner)->szId, szValue);
}

// Answers from the thread record, not from the capturing flag, which falls before the thread is
// collected.
NResult FPScannerIsCapturing(HFPScanner hScanner, NBool *pValue) noexcept
{
	N_CHECK(CheckScanner(hScanner));
	N_CHECK_NULL(pValue);
	*pValue = LegacyThreadExists(FPScannerOf(hScanner)->thread) ? NTrue : NFalse;
	return N_OK;
}

NResult FPScannerSetIsCapturingChangedCallback(HFPScanner hScanner, FPScannerCallback pCallback, void *pParam) noexcept
{
	return SetCallback(hScanner, &FPScannerInstance::capturingChanged, pCallback, pParam);
}

NResult FPScannerSetFingerPlacedCallback(HFPScanner hScanner, FPScannerCallback pCallback, void *pParam) noexcept
{
	return SetCallback(hScanner, &FPScannerInstance::fingerPlaced, pCallback, pParam);
}

NResult FPScannerSetFingerRemovedCallback(HFPScanner hScanner, FPScannerCallback pCallback, void *pParam) noexcept
{
	return SetCallback(hScanner, &FPScannerInstance::fingerRemoved, pCallback, pParam);
}

NResult FPScannerSetImageScannedCallback(HFPScanner hScanner, FPScannerImageScannedCallback pCallback,
	void *pParam) noexcept
{
	return SetCallback(hScanner, &FPScannerInstance::imageScanned, pCallback, pParam);
}

NResult FPScannerStartCapturing(HFPScanner hScanner) noexcept
{
	N_CHECK(CheckScanner(hScanner));
	FPScannerInstance *scanner = FPScannerOf(hScanner);
	// The claim comes before the device is touched, so a refused second start leaves the running
	// sequence alone.
	if (!LegacyThreadBegin(scanner->thread)) return NSetError(N_E_INVALID_OPERATION, "Device is already capturing");
	const NResult started = NBiometricDeviceStartSequence(scanner->hScanner);
	if (N_FAILED(started))
	{
		LegacyThreadAbandon(scanner->thread);
		return NPassError(started);
	}
	const NResult result = StartThread(hScanner, false);
	if (N_FAILED(result))
	{
		// Ending the sequence may fail too; the error kept is the one that stopped the thread from
		// starting.
		NKeptError keptError;
		const NResult ended = NBiometricDeviceEndSequence(scanner->hScanner);
		if (N_FAILED(ended)) NErrorSuppress(ended);
	}
	return result;
}

// One pass of the same thread. Unlike FPScannerStartCapturing it starts no biometric sequence, and
// it returns without waiting for the image.
NResult FPScannerCapture(HFPScanner hScanner) noexcept
{
	N_CHECK(CheckScanner(hScanner));
	if (!LegacyThreadBegin(FPScannerOf(hScanner)->thread)) return NSetError(N_E_INVALID_OPERATION);
	return StartThread(hScanner, true);
}

NResult FPScannerStopCapturing(HFPScanner hScanner) noexcept
{
	N_CHECK(CheckScanner(hScanner));
	return Stop(FPScannerOf(hScanner), false);
}
