// IrisCamera: both irises from one iris scanner, in one call or on a thread
// of the camera's.

#include "legacy/IrisCameraObject.h"
#include "legacy/LegacyList.h"

#include <NBiometricDevices.h>
#include <NCheck.h>
#include <NDevices.h>
#include <NEAttributes.h>
#include <NImage.h>
#include <NMemory.h>
#include <NParameters.h>
#include <NScoped.hpp>
#include <NTypeDefinition.h>

namespace
{

// Takes grayscale images of both irises from one iris scanner, either on the caller's thread,
// returning two handles, or on a capture thread that passes them to a callback. Both ways first
// claim the camera through its capturing flag and then share one routine, which runs a biometric
// sequence, collects images by eye position and converts them. Stopping cancels the device,
// collects the thread and only then gives the claim back. The parameter hooks at the end consult
// the same state and refuse changes during a capture.
NType irisCameraTypeRecord;
HNType hIrisCameraType;

const char alreadyCapturing[] = "Device is already capturing";

// The images of one capture by eye position: 0 unknown, 1 right, 2 left.
struct EyeImages
{
	NHalfMadeObject ofPosition[3];
};

// Either sign is enough: a capture on the caller's thread sets the flag but has no thread. The
// capture thread does not lower the flag when it finishes, so the camera counts as capturing until
// it is stopped.
bool IsCapturing(const IrisCameraInstance *camera) noexcept
{
	return LegacyFlagLoad(camera->capturing) || LegacyThreadExists(camera->thread);
}

// Marks the camera capturing unless it is: of two callers at once, one
// only begins.
bool BeginCapturing(IrisCameraInstance *camera) noexcept
{
	return !LegacyThreadExists(camera->thread) && LegacyFlagExchange(camera->capturing, true);
}

NResult CheckIrisCamera(HIrisCamera hIrisCamera) noexcept
{
	return NCheckInstance(hIrisCamera, IrisCameraTypeOf(), "hIrisCamera");
}

// Cuts one eye out of the whole image for each attributes object. A right eye with its box at X
// 100, Y 50, 200 wide and 150 high becomes a 200 by 150 crop in ofPosition[1].
NResult CropByAttributes(HNImage hWhole, HNObject *arhObjects, NInt count, EyeImages &images) noexcept
{
	for (NInt i = 0; i < count; ++i)
	{
		NEPosition position = nepUnknown;
		NAttributesBox box{};
		N_CHECK(NEAttributesGetPosition(arhObjects[i], &position));
		N_CHECK(NEAttributesGetBox(arhObjects[i], &box));
		// The position is used as an index below, so anything but right (1) or left (2) is refused
		// first.
		if (position != nepRight && position != nepLeft)
			return NSetError(N_E_INVALID_ENUM_ARGUMENT, "Actual position does not match expected position in attributes list");
		NHalfMadeObject crop;
		N_CHECK(NImageCrop(hWhole, static_cast<NUInt32>(box.X), static_cast<NUInt32>(box.Y),
			static_cast<NUInt32>(box.Width), static_cast<NUInt32>(box.Height), crop.Out()));
		// Two boxes for the same eye leave the later crop; the earlier one is freed here rather
		// than lost.
		NObjectFree(images.ofPosition[position].Release());
		*images.ofPosition[position].Out() = crop.Release();
	}
	return N_OK;
}

// A scanner that sees both eyes at once hands out one image with a box per
// eye; other scanners give one eye a capture.
NResult CaptureInSequence(HNDevice hScanner, const NInt32 *arPositions, NInt count, EyeImages &images) noexcept
{
	// The whole list is searched before any single-eye capture, so a scanner that lists right,
	// left and then both still gets one joint capture.
	for (NInt i = 0; i < count; ++i)
		if (arPositions[i] == nepBoth)
		{
			NInt32 status = 0;
			HNObject *arhObjects = nullptr;
			NInt objectCount = 0;
			NHalfMadeObject whole;
			N_CHECK(NIrisScannerCapture(hScanner, nepBoth, 0, 0, 1, -1, &status, &arhObjects, &objectCount, whole.Out()));
			// Any status but 1 counts as success without images, and both irises then come back
			// NULL.
			const NResult result = status == 1 ? CropByAttributes(whole.Get(), arhObjects, objectCount, images) : N_OK;
			// Freed whether or not the cropping succeeded; the crops are objects of their own.
			NObjectFreeArray(arhObjects, objectCount);
			return result;
		}
	for (NInt i = 0; i < count; ++i)
	{
		const NInt32 position = arPositions[i];
		if (position == nepBoth) continue;
		// Keeps the index within the three slots, 0 to 2.
		if (position < nepUnknown || position > nepLeft)
			return NSetError(N_E_INVALID_ENUM_ARGUMENT, "Actual position does not match expected position");
		// A position listed twice is captured twice and the later image stays.
		NObjectFree(images.ofPosition[position].Release());
		N_CHECK(NIrisScannerCaptureImage(hScanner, position, -1, images.ofPosition[position].Out()));
	}
	return N_OK;
}

// A missing image is passed over with success and leaves gray empty, so an eye that was not
// captured does not fail the whole capture.
NResult Grayscale(const NHalfMadeObject &image, NHalfMadeObject &gray) noexcept
{
	return image.Get() ? NImageToGrayscale(image.Get(), gray.Out()) : N_OK;
}

// Both eyes in one biometric sequence, grayscale; the left iris is the
// position-0 image when the scanner gave no left one.
NResult CaptureBothEyes(HNDevice hScanner, NHalfMadeObject &left, NHalfMadeObject &right) noexcept
{
	// Called twice: without a buffer for the number of positions, then with one of that size.
	const NInt count = NIrisScannerGetSupportedPositions(hScanner, nullptr, 0);
	if (count < 0) return NPassError(count);
	NInt32 *arPositions = nullptr;
	// At least one element is asked for, even with no positions. The sequence then runs without a
	// capture and both irises stay NULL.
	N_CHECK(NAllocRowRaw(static_cast<NSizeType>(count > 0 ? count : 1), sizeof(NInt32), reinterpret_cast<void **>(&arPositions)));
	NResult result = NIrisScannerGetSupportedPositions(hScanner, arPositions, count);
	if (N_SUCCEEDED(result)) result = NBiometricDeviceStartSequence(hScanner);
	// One exit for two failures, reading the positions and starting the sequence; in neither case
	// is there a sequence to end.
	if (N_FAILED(result))
	{
		NFree(arPositions);
		return NPassError(result);
	}
	EyeImages images;
	result = CaptureInSequence(hScanner, arPositions, count, images);
	NFree(arPositions);
	if (N_FAILED(result))
	{
		// The sequence must be ended after a failed capture too, but the error reported stays that
		// of the capture.
		NKeptError keptError;
		const NResult ended = NBiometricDeviceEndSequence(hScanner);
		if (N_FAILED(ended)) NErrorSuppress(ended);
		return result;
	}
	// A failure here fails the capture, and the images already taken are freed with their holder.
	N_CHECK(NBiometricDeviceEndSequence(hScanner));
	NHalfMadeObject unknown;
	N_CHECK(Grayscale(images.ofPosition[nepUnknown], unknown));
	N_CHECK(Grayscale(images.ofPosition[nepLeft], left));
	N_CHECK(Grayscale(images.ofPosition[nepRight], right));
	// Only the left eye has this fallback. A scanner that lists just position 0 gives its image as
	// the left iris and NULL as the right; when a left image exists, the position-0 one is
	// dropped.
	if (!left.Get()) *left.Out() = unknown.Release();
	return N_OK;
}

// The capture thread: one capture of both eyes for the callback.
void *CaptureThread(void *pParam)
{
	const HIrisCamera hIrisCamera = static_cast<HIrisCamera>(pParam);
	IrisCameraInstance *camera = IrisCameraOf(hIrisCamera);
	NHalfMadeObject left, right;
	const NResult result = CaptureBothEyes(camera->hScanner, left, right);
	// Called without a test because IrisCameraStartCapturing refuses to start with no callback
	// set. Either image may be NULL, and both stay owned by this function. After a failure the
	// callback is not called.
	if (N_SUCCEEDED(result)) camera->pCallback(hIrisCamera, left.Get(), right.Get(), camera->pParam);
	LegacyThreadKeep(camera->thread, result);
	return nullptr;
}

// A thread that ended after its scanner went is collected although the
// cancel cannot reach the scanner: nothing is left to cancel.
NResult Stop(IrisCameraInstance *camera, bool waitAlways) noexcept
{
	// With nothing running the device is not touched, so stopping twice does no harm.
	if (!IsCapturing(camera)) return N_OK;
	NResult cancelled = NBiometricDeviceCancel(camera->hScanner);
	if (N_FAILED(cancelled) && !waitAlways)
	{
		// Returning here leaves both the flag and the thread as they were, so the camera still
		// counts as capturing and the stop can be repeated.
		if (!LegacyThreadOutlivedItsDevice(camera->thread, camera->hScanner)) return NPassError(cancelled);
		NErrorClear();
		cancelled = N_OK;
	}
	const NResult result = LegacyThreadCollect(camera->thread);
	// Lowered after the thread is collected; earlier, the camera would look idle while its thread
	// was still at work.
	LegacyFlagStore(camera->capturing, false);
	return N_FAILED(cancelled) ? NPassError(cancelled) : result;
}

// A camera freed while capturing still waits for its thread, whatever the
// cancel says: the thread works on the camera.
void IrisCameraDispose(HNObject hObject) noexcept
{
	IrisCameraInstance *camera = IrisCameraOf(hObject);
	{
		NKeptError keptError;
		const NResult result = Stop(camera, true);
		if (N_FAILED(result)) NErrorSuppress(result);
	}
	// The thread record and the id go only after Stop has waited for the thread, which works on
	// this instance.
	LegacyThreadDispose(camera->thread);
	NFree(camera->szId);
	camera->szId = nullptr;
}

NInt IrisCameraToStringA(HNObject hObject, const NAChar *, NAChar *szValue, NInt valueSize) noexcept
{
	return LegacyIdToStringA(IrisCameraOf(hObject)->szId, szValue, valueSize);
}

NInt IrisCameraToStringW(HNObject hObject, const NWChar *, NWChar *szValue, NInt valueSize) noexcept
{
	return LegacyIdToStringW(IrisCameraOf(hObject)->szId, szValue, valueSize);
}

// A named pointer rather than a bare literal, because the descriptor below stores the address of
// the pointer.
const NChar *const dummyValue = u"Dummy";

// Describes a read-only string whose value hangs on the descriptor itself, so no camera stores it.
constexpr NParameterDescriptor DummyParameter()
{
	NParameterDescriptor descriptor = NParameterValue(IRIS_CAMERA_PARAMETER_DUMMY, nptString, u"Dummy", 0);
	descriptor.isStatic = NTrue;
	descriptor.isReadOnly = NTrue;
	descriptor.pStaticValue = const_cast<const NChar **>(&dummyValue);
	return descriptor;
}

const NParameterDescriptor irisCameraParameters[] = {DummyParameter()};
const NParameterDescriptor irisCameraParameterRoot = NParameterRoot(irisCameraParameters);

// With one read-only parameter there is no value to restore: a reset amounts to stopping the
// capture. NULL or an object of another type is left alone, and a failed stop is suppressed
// because this hook returns nothing.
void ResetIrisCameraParameters(HNObject hObject) noexcept
{
	if (!hObject || N_FAILED(CheckIrisCamera(hObject))) return;
	const NResult result = IrisCameraStopCapturing(hObject);
	if (N_FAILED(result)) NErrorSuppress(result);
}

// Ignores which parameter is meant: a capture in progress blocks them all. A call without an
// object passes.
NResult CheckBeforeSet(HNObject hObject, NInt, NUInt32) noexcept
{
	if (hObject && IsCapturing(IrisCameraOf(hObject)))
		return NSetError(N_E_INVALID_OPERATION, "Cannot set parameter while iris camera is capturing");
	return N_OK;
}

// Copies nothing, as cameras hold no parameter values. It checks both types and refuses a
// capturing destination; the source may be capturing.
NResult CopyIrisCameraParameters(HNObject hDstObject, HNObject hSrcObject) noexcept
{
	N_CHECK(NCheckInstance(hDstObject, IrisCameraTypeOf(), "hDstObject"));
	N_CHECK(NCheckInstance(hSrcObject, IrisCameraTypeOf(), "hSrcObject"));
	if (IsCapturing(IrisCameraOf(hDstObject)))
		return NSetError(N_E_INVALID_OPERATION, "Cannot copy parameters while iris camera is capturing");
	return N_OK;
}

const NTypeParameters irisCameraTypeParameters = {&irisCameraParameterRoot, ResetIrisCameraParameters, CheckBeforeSet,
	nullptr, nullptr, nullptr, nullptr, CopyIrisCameraParameters};

void SetIrisCameraSlots(NType &type) noexcept
{
	type.pDispose = IrisCameraDispose;
	type.pToStringA = IrisCameraToStringA;
	type.pToStringW = IrisCameraToStringW;
	type.pParameters = &irisCameraTypeParameters;
}

}

HNType IrisCameraTypeOf(void) noexcept
{
	return NTypeDefine<IrisCameraInstance>(irisCameraTypeRecord, {.pModuleOf = NDevicesModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"IrisCamera", .pSetSlots = SetIrisCameraSlots,
		.phGlobal = &hIrisCameraType});
}

NResult IrisCameraCreate(HNDevice hDevice, HIrisCamera *phIrisCamera) noexcept
{
	if (!phIrisCamera) return NSetErrorArgNull("phIrisCamera");
	*phIrisCamera = nullptr;
	NBool isIrisScanner = NFalse;
	N_CHECK(NTypeIsInstance(NIrisScannerTypeOf(), hDevice, &isIrisScanner));
	// Another kind of device gives success with a NULL handle, so callers must test the handle as
	// well as the result.
	if (!isIrisScanner) return N_OK;
	NHalfMadeObject hIrisCamera;
	N_CHECK(NObjectCreate(IrisCameraTypeOf(), hIrisCamera.Out()));
	IrisCameraInstance *camera = hIrisCamera.As<IrisCameraInstance>();
	camera->hScanner = hDevice;
	// If this fails, the half-made camera is disposed of with neither flag nor thread set, so Stop
	// returns at once.
	N_CHECK(LegacyCopyDeviceId(hDevice, &camera->szId));
	N_CHECK(NObjectOwn(hIrisCamera.Get(), hIrisCamera.Get()));
	hIrisCamera.Release(phIrisCamera);
	return N_OK;
}

NInt IrisCameraGetIdW(HIrisCamera hIrisCamera, NWChar *szValue) noexcept
{
	N_CHECK(CheckIrisCamera(hIrisCamera));
	return LegacyGetIdW(IrisCameraOf(hIrisCamera)->szId, szValue);
}

NInt IrisCameraGetIdA(HIrisCamera hIrisCamera, NAChar *szValue) noexcept
{
	N_CHECK(CheckIrisCamera(hIrisCamera));
	return LegacyGetIdA(IrisCameraOf(hIrisCamera)->szId, szValue);
}

NResult IrisCameraIsCapturing(HIrisCamera hIrisCamera, NBool *pValue) noexcept
{
	N_CHECK(CheckIrisCamera(hIrisCamera));
	N_CHECK_NULL(pValue);
	*pValue = IsCapturing(IrisCameraOf(hIrisCamera)) ? NTrue : NFalse;
	return N_OK;
}

// NULL is accepted here and refused later, by IrisCameraStartCapturing.
NResult IrisCameraSetIrisesAcquiredCallback(HIrisCamera hIrisCamera, IrisesAcquiredCallback pCallback,
	void *pParam) noexcept
{
	N_CHECK(CheckIrisCamera(hIrisCamera));
	IrisCameraInstance *camera = IrisCameraOf(hIrisCamera);
	camera->pCallback = pCallback;
	camera->pParam = pParam;
	return N_OK;
}

NResult IrisCameraStartCapturing(HIrisCamera hIrisCamera) noexcept
{
	N_CHECK(CheckIrisCamera(hIrisCamera));
	IrisCameraInstance *camera = IrisCameraOf(hIrisCamera);
	// Tested before the claim, so this refusal has no flag to put back.
	if (!camera->pCallback) return NSetError(N_E_INVALID_OPERATION, "IrisesAcquiredCallback is not set");
	if (!BeginCapturing(camera)) return NSetError(N_E_INVALID_OPERATION, alreadyCapturing);
	const NResult result = LegacyThreadStart(camera->thread, CaptureThread, hIrisCamera);
	if (N_FAILED(result))
	{
		// Gives the claim back; otherwise every later capture would be refused as already running.
		LegacyFlagStore(camera->capturing, false);
		return NPassError(result);
	}
	return N_OK;
}

NResult IrisCameraStopCapturing(HIrisCamera hIrisCamera) noexcept
{
	N_CHECK(CheckIrisCamera(hIrisCamera));
	return Stop(IrisCameraOf(hIrisCamera), false);
}

// Blocks until both eyes are done. The out handles are set to NULL before anything is captured, so
// they stay NULL on a later failure.
NResult IrisCameraCapture(HIrisCamera hIrisCamera, HNImage *pHLeftIris, HNImage *pHRightIris) noexcept
{
	N_CHECK(CheckIrisCamera(hIrisCamera));
	N_CHECK_NULL(pHLeftIris);
	N_CHECK_NULL(pHRightIris);
	*pHLeftIris = nullptr;
	*pHRightIris = nullptr;
	IrisCameraInstance *camera = IrisCameraOf(hIrisCamera);
	if (!BeginCapturing(camera)) return NSetError(N_E_INVALID_OPERATION, alreadyCapturing);
	NHalfMadeObject left, right;
	NResult result = CaptureBothEyes(camera->hScanner, left, right);
	// The flag is still up, so this also sends the device a cancel; if that fails, the call fails
	// and the images are freed.
	if (N_SUCCEEDED(result)) result = Stop(camera, false);
	// Needed although Stop lowers the flag itself: Stop is skipped after a failed capture and can
	// return early when the cancel fails.
	LegacyFlagStore(camera->capturing, false);
	N_CHECK(result);
	// Ownership passes to the caller; either handle may be NULL when the scanner gave no image for
	// that eye.
	left.Release(pHLeftIris);
	right.Release(pHRightIris);
	return N_OK;
}
