// Camera: identifier, video formats as plain records, capture, mirrored
// frames, and its typed parameters.

#include "legacy/CameraObject.h"
#include "legacy/LegacyList.h"

#include <CameraWait.h>

#include <NCheck.h>
#include <NDevices.h>
#include <NImage.h>
#include <NMemory.h>
#include <NParameters.h>
#include <NScoped.hpp>
#include <NStrings.h>
#include <NTypeDefinition.h>

#include <cstddef>

namespace
{

NType cameraTypeRecord;
HNType hCameraType;

// A failed query counts as not capturing, so the setters that ask here then go ahead.
bool IsCapturing(const CameraInstance *camera) noexcept
{
	NBool capturing = NFalse;
	return N_SUCCEEDED(NCaptureDeviceIsCapturing(camera->hDevice, &capturing)) && capturing;
}

// A failed query reads as a device that went, which keeps StopQuietly from reporting its stop.
bool DeviceAvailable(HNDevice hDevice) noexcept
{
	NKeptError keptError;
	NBool available = NFalse;
	return N_SUCCEEDED(NDeviceIsAvailable(hDevice, &available)) && available;
}

// Secrets never stay behind in freed memory.
void WipeText(NWChar *szText) noexcept
{
	if (!szText) return;
	NSizeType length = 0;
	while (szText[length]) ++length;
	// Written through a volatile pointer, because the compiler may drop ordinary writes to memory
	// that is freed right after.
	volatile NWChar *p = szText;
	for (NSizeType i = 0; i < length; ++i) p[i] = 0;
	NFree(szText);
}

// Only the flag is cleared. The old record stays in place, but RecordWithoutList reads it only
// while the flag is set.
void ForgetLearnedFormat(CameraInstance *camera) noexcept
{
	NMonitorLock held(&camera->learnedLock);
	camera->hasLearned = NFalse;
}

// Stops the camera's capture; a failure goes to the report callbacks, but
// for a device that went: it stopped capturing with its going, and its
// stop's -7 tells nothing that the going did not.
void StopQuietly(CameraInstance *camera) noexcept
{
	NKeptError keptError;
	const NResult result = NCaptureDeviceStopCapturing(camera->hDevice);
	// Done whatever the stop returned, since the learned format belongs to the capture that has
	// just ended.
	ForgetLearnedFormat(camera);
	if (N_FAILED(result) && DeviceAvailable(camera->hDevice)) NErrorSuppress(result);
}

// Serves both a new camera and a parameter reset, so resetting the parameters also ends a running
// capture. The device must be set beforehand. The password and the other text parameters are not
// touched here.
void ResetCamera(CameraInstance *camera) noexcept
{
	StopQuietly(camera);
	camera->mirrorHorizontal = NFalse;
	camera->mirrorVertical = NFalse;
	camera->automaticSettings = NTrue;
}

// The order matters: stopping needs the device and takes learnedLock, so the stop comes first and
// the lock goes last. The device is null until CameraCreate stores it, hence the test. The device
// handle itself is not released here.
void CameraDispose(HNObject hObject) noexcept
{
	CameraInstance *camera = CameraOf(hObject);
	if (camera->hDevice) StopQuietly(camera);
	NObjectFreeArray(camera->arhFormats, camera->formatCount);
	camera->arhFormats = nullptr;
	camera->formatCount = 0;
	NFree(camera->arFormatRecords);
	camera->arFormatRecords = nullptr;
	NFree(camera->szId);
	camera->szId = nullptr;
	WipeText(camera->szPassword);
	camera->szPassword = nullptr;
	NMonitorDispose(&camera->learnedLock);
}

// The lock is made with the object, not in CameraCreate, so it is ready when ResetCamera first
// takes it and CameraDispose always has one to dispose of.
NResult CameraInit(HNObject hObject) noexcept
{
	NMonitorInit(&CameraOf(hObject)->learnedLock);
	return N_OK;
}

NInt CameraToStringA(HNObject hObject, const NAChar *, NAChar *szValue, NInt valueSize) noexcept
{
	return LegacyIdToStringA(CameraOf(hObject)->szId, szValue, valueSize);
}

NInt CameraToStringW(HNObject hObject, const NWChar *, NWChar *szValue, NInt valueSize) noexcept
{
	return LegacyIdToStringW(CameraOf(hObject)->szId, szValue, valueSize);
}

// Parameter accessors.

NInt GetAutomaticSettings(void *pBase, void *pValue, NInt) noexcept
{
	*static_cast<NBool *>(pValue) = static_cast<CameraInstance *>(pBase)->automaticSettings;
	return N_OK;
}

// Stores exactly NTrue or NFalse, whatever nonzero value the caller passed.
NResult SetAutomaticSettings(void *pBase, const void *pValue, NInt) noexcept
{
	static_cast<CameraInstance *>(pBase)->automaticSettings = *static_cast<const NBool *>(pValue) ? NTrue : NFalse;
	return N_OK;
}

// The parameter can be found in the table, but reading it fails; the output is left unwritten.
NInt GetUnsupported(void *, void *, NInt) noexcept
{
	return NSetError(N_E_NOT_SUPPORTED);
}

NResult SetUnsupported(void *, const void *, NInt) noexcept
{
	return NSetError(N_E_NOT_SUPPORTED);
}

// The caller's size in characters, as for every string parameter; the text
// ends at its first zero.
template <typename TChar>
NInt CallerLength(const TChar *szValue, NInt valueSize) noexcept
{
	// A size of 8 over "abc" and a zero gives 3; a size of 3 without a zero also gives 3, as the
	// size is tested before the character is read. A null text gives 0.
	NInt length = 0;
	while (szValue && length < valueSize && szValue[length]) ++length;
	return length;
}

// The new text is converted to a wide copy before the old one is wiped, so a failed conversion
// leaves the old password in force. The camera owns the copy and gives it up only through
// WipeText.
template <typename TChar>
NResult SetPassword(void *pBase, const void *pValue, NInt valueSize) noexcept
{
	// A negative size would otherwise pass CallerLength as an empty text and clear the password
	// without an error.
	if (valueSize < 0) return NSetError(N_E_OVERFLOW);
	const TChar *szValue = static_cast<const TChar *>(pValue);
	const NInt length = CallerLength(szValue, valueSize);
	NWChar *szCopy = nullptr;
	if constexpr (sizeof(TChar) == 1)
		N_CHECK(NStrOrCharsWFromStrOrCharsA(szValue, length, &szCopy, NTrue));
	else
		N_CHECK(NStrOrCharsFromStrOrCharsW(szValue, length, &szCopy, NTrue));
	CameraInstance *camera = static_cast<CameraInstance *>(pBase);
	WipeText(camera->szPassword);
	camera->szPassword = szCopy;
	return N_OK;
}

// The stored text is wide, so only the narrow variant converts. A negative result is an error and
// is passed on as one; any other result goes back unchanged.
template <typename TChar>
NInt GetPassword(void *pBase, void *pValue, NInt valueSize) noexcept
{
	const NWChar *szPassword = static_cast<CameraInstance *>(pBase)->szPassword;
	NInt result;
	if constexpr (sizeof(TChar) == 1)
		result = NStrOrCharsAFromStrOrCharsWDst(szPassword, -1, static_cast<NAChar *>(pValue), valueSize, NTrue);
	else
		result = NStrOrCharsFromStrOrCharsDstW(szPassword, -1, static_cast<NWChar *>(pValue), valueSize, NTrue);
	return result < 0 ? NPassError(result) : result;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Parameters declared with a field offset bypass the accessors here. A value that must be
// normalised or wiped, like the password, therefore needs WithAccessors instead.
#define CAMERA_FIELD(field) static_cast<NInt32>(offsetof(CameraInstance, field))

// Takes the descriptor by value and returns the changed copy, so it can wrap NParameterValue
// inside the constant table. The field offset is 0 in these entries, because the accessors find
// their field from the camera itself.
constexpr NParameterDescriptor WithAccessors(NParameterDescriptor descriptor, NParameterGetValueProc pGetA,
	NParameterGetValueProc pGetW, NParameterSetValueProc pSetA, NParameterSetValueProc pSetW)
{
	descriptor.pGetValueA = pGetA;
	descriptor.pGetValueW = pGetW;
	descriptor.pSetValueA = pSetA;
	descriptor.pSetValueW = pSetW;
	return descriptor;
}

// Gain keeps a setter that fails as not supported, whereas GainMin has no setter at all and is
// marked read-only.
constexpr NParameterDescriptor Unsupported(NUInt32 id, const NChar *szName, bool isReadOnly)
{
	NParameterDescriptor descriptor = WithAccessors(NParameterValue(id, nptUInt32, szName, 0), GetUnsupported, GetUnsupported,
		isReadOnly ? nullptr : SetUnsupported, isReadOnly ? nullptr : SetUnsupported);
	descriptor.isReadOnly = isReadOnly ? NTrue : NFalse;
	return descriptor;
}

// A new entry backed by accessors also needs its own copying step in CopyCameraParameters; a plain
// field does not.
const NParameterDescriptor cameraParameters[] = {
	NParameterValue(CAMERA_PARAMETER_MIRROR_HORIZONTAL, nptBoolean, u"MirrorHorizontal", CAMERA_FIELD(mirrorHorizontal)),
	NParameterValue(CAMERA_PARAMETER_MIRROR_VERTICAL, nptBoolean, u"MirrorVertical", CAMERA_FIELD(mirrorVertical)),
	WithAccessors(NParameterValue(CAMERA_PARAMETER_AUTOMATIC_SETTINGS, nptBoolean, u"AutomaticSettings", 0),
		GetAutomaticSettings, GetAutomaticSettings, SetAutomaticSettings, SetAutomaticSettings),
	Unsupported(CAMERA_PARAMETER_GAIN, u"Gain", false),
	Unsupported(CAMERA_PARAMETER_GAIN_MIN, u"GainMin", true),
	Unsupported(CAMERA_PARAMETER_GAIN_MAX, u"GainMax", true),
	Unsupported(CAMERA_PARAMETER_EXPOSURE, u"Exposure", false),
	Unsupported(CAMERA_PARAMETER_EXPOSURE_MIN, u"ExposureMin", true),
	Unsupported(CAMERA_PARAMETER_EXPOSURE_MAX, u"ExposureMax", true),
	NParameterValue(CAMERA_PARAMETER_IP_USER_NAME, nptString, u"IP_UserName", CAMERA_FIELD(szUserName)),
	WithAccessors(NParameterValue(CAMERA_PARAMETER_IP_PASSWORD, nptString, u"IP_Password", 0), GetPassword<NAChar>,
		GetPassword<NWChar>, SetPassword<NAChar>, SetPassword<NWChar>),
	NParameterValue(CAMERA_PARAMETER_IP_CHANNEL_ID, nptString, u"IP_ChannelId", CAMERA_FIELD(szChannelId)),
	NParameterValue(CAMERA_PARAMETER_IP_CHANNEL_NAME, nptString, u"IP_ChannelName", CAMERA_FIELD(szChannelName)),
	NParameterValue(CAMERA_PARAMETER_VIDEO_FILE_NAME, nptString, u"Video_FileName", CAMERA_FIELD(szVideoFileName)),
	NParameterValue(CAMERA_PARAMETER_VIDEO_DROP_FRAMES, nptBoolean, u"Video_DropFrames", CAMERA_FIELD(dropFrames)),
};

#undef CAMERA_FIELD
#pragma GCC diagnostic pop

const NParameterDescriptor cameraParameterRoot = NParameterRoot(cameraParameters);

// There is no result to return, so a null or foreign object is ignored without a reset.
void ResetCameraParameters(HNObject hObject) noexcept
{
	if (!hObject) return;
	if (N_FAILED(NCheckInstance(hObject, CameraTypeOf(), "hObject"))) return;
	ResetCamera(CameraOf(hObject));
}

// The mirror flags are read afresh for each frame, so they can change at any time. Gain and
// exposure are let through so that the caller gets the not supported answer of their setters, not
// the one about capturing.
bool TakenWhileCapturing(NUInt32 parameterId) noexcept
{
	switch (N_PARAMETER_GET_ID(parameterId))
	{
	case CAMERA_PARAMETER_MIRROR_HORIZONTAL:
	case CAMERA_PARAMETER_MIRROR_VERTICAL:
	case CAMERA_PARAMETER_AUTOMATIC_SETTINGS:
	case CAMERA_PARAMETER_GAIN:
	case CAMERA_PARAMETER_EXPOSURE: return true;
	default: return false;
	}
}

NResult RefuseWhileCapturing() noexcept
{
	return NSetError(N_E_INVALID_OPERATION, "Cannot set parameter while camera is capturing");
}

// The device is asked last, and only for parameters that capturing locks: MirrorVertical passes
// during a capture, IP_ChannelId is refused.
NResult CheckBeforeSet(HNObject hObject, NInt, NUInt32 parameterId) noexcept
{
	if (!hObject || TakenWhileCapturing(parameterId) || !IsCapturing(CameraOf(hObject))) return N_OK;
	return RefuseWhileCapturing();
}

// The mechanism copies the plain fields itself; AutomaticSettings and the
// password live behind accessors and are copied here.
NResult CopyCameraParameters(HNObject hDstObject, HNObject hSrcObject) noexcept
{
	N_CHECK(NCheckInstance(hDstObject, CameraTypeOf(), "hDstObject"));
	N_CHECK(NCheckInstance(hSrcObject, CameraTypeOf(), "hSrcObject"));
	CameraInstance *destination = CameraOf(hDstObject);
	const CameraInstance *source = CameraOf(hSrcObject);
	// Only the destination must be idle; a source that is capturing can still be copied from.
	if (IsCapturing(destination)) return RefuseWhileCapturing();
	destination->automaticSettings = source->automaticSettings;
	// A source without a password passes length 0. Copying a camera onto itself also works, as
	// SetPassword makes its copy before it wipes the old text.
	const NInt length = source->szPassword ? NStrOrCharsGetLengthW(source->szPassword, -1) : 0;
	if (length < 0) return NPassError(length);
	N_CHECK(SetPassword<NWChar>(destination, source->szPassword, length));
	return N_OK;
}

const NTypeParameters cameraTypeParameters = {&cameraParameterRoot, ResetCameraParameters, CheckBeforeSet,
	nullptr, nullptr, nullptr, nullptr, CopyCameraParameters};

void SetCameraSlots(NType &type) noexcept
{
	type.pInit = CameraInit;
	type.pDispose = CameraDispose;
	type.pToStringA = CameraToStringA;
	type.pToStringW = CameraToStringW;
	type.pParameters = &cameraTypeParameters;
}

// 0/0 (a source that reports no rate) is 0, not NaN: a NaN record would
// equal nothing, so that format could never be selected.
NFloat FrameRateOf(const NURational &rate) noexcept
{
	if (rate.Denominator == 0) return 0.0f;
	// Divided as doubles and narrowed once at the end: 30000/1001 becomes about 29.97. Numerators
	// and denominators beyond the exact range of a float thus lose nothing before the division.
	return static_cast<NFloat>(static_cast<double>(rate.Numerator) / static_cast<double>(rate.Denominator));
}

// Fills the record step by step, so after a failure it may be partly written and must not be used.
NResult RecordOf(HNMediaFormat hFormat, CameraVideoFormat *pRecord) noexcept
{
	N_CHECK(NVideoFormatGetWidth(hFormat, &pRecord->Width));
	N_CHECK(NVideoFormatGetHeight(hFormat, &pRecord->Height));
	NURational rate = {0, 0};
	N_CHECK(NVideoFormatGetFrameRate(hFormat, &rate));
	pRecord->FrameRate = FrameRateOf(rate);
	return N_OK;
}

// Builds two parallel arrays, the device's format handles and their plain records, in which one
// index means the same format. CameraSetCurrentVideoFormat relies on that to turn a record back
// into a handle.
NResult LoadFormats(CameraInstance *camera) noexcept
{
	NHalfMadeObject current;
	N_CHECK(NCaptureDeviceGetCurrentFormat(camera->hDevice, current.Out()));
	N_CHECK(NCaptureDeviceGetFormats(camera->hDevice, &camera->arhFormats, &camera->formatCount));
	// An empty list is no error: the camera keeps its preset record, and a capture may later learn
	// a better one.
	if (camera->formatCount < 1) return N_OK;
	void *pBlock;
	N_CHECK(NCAllocRowRaw(static_cast<NSizeType>(camera->formatCount), sizeof(CameraVideoFormat), &pBlock));
	camera->arFormatRecords = static_cast<CameraVideoFormat *>(pBlock);
	bool found = false;
	for (NInt i = 0; i < camera->formatCount; ++i)
	{
		N_CHECK(RecordOf(camera->arhFormats[i], &camera->arFormatRecords[i]));
		NBool equal = NFalse;
		if (current.Get()) N_CHECK(NObjectEquals(camera->arhFormats[i], current.Get(), &equal));
		// The search goes on after a hit, so among equal formats the last one gives the index.
		if (equal)
		{
			camera->currentIndex = i;
			camera->currentFormat = camera->arFormatRecords[i];
			found = true;
		}
	}
	// With no current format, or one not in the list, the first is selected on the device too, so
	// that the camera's index and the device agree.
	if (!found)
	{
		N_CHECK(NCaptureDeviceSetCurrentFormat(camera->hDevice, camera->arhFormats[0]));
		camera->currentIndex = 0;
		camera->currentFormat = camera->arFormatRecords[0];
	}
	return N_OK;
}

// Comes first in the public functions that take a camera, because CameraOf must not be applied to
// a handle of another type.
NResult CheckCamera(HCamera hCamera) noexcept
{
	return NCheckInstance(hCamera, CameraTypeOf(), "hCamera");
}

// The rate is compared exactly. That holds for callers that hand back a record they got from
// CameraGetVideoFormats; a rate typed in as 29.97 need not equal 30000/1001.
bool SameFormat(const CameraVideoFormat &a, const CameraVideoFormat &b) noexcept
{
	return a.FrameRate == b.FrameRate && a.Width == b.Width && a.Height == b.Height;
}

// Without a format list the record is the one the capture learned: a
// camera that learns its format from its first frame (MxPEG, an RTSP
// stream) gives no list before it captures, and a fixed 1 x 1 at 1.0 would
// stand for frames of another size.  Learned once, by the start, which may
// wait for its camera anyway: asked later, the device would answer only
// once another thread's frame take stopped waiting for the camera.  What
// the device knows then is all it tells (a device that does not capture
// after all is not sent over the network to learn more).
void LearnFormat(CameraInstance *camera) noexcept
{
	NKeptError keptError;
	CameraVideoFormat record{};
	bool learned;
	{
		// The inner scope ends the known-only mode as soon as the format has been read. The device
		// is also asked before learnedLock is taken, so readers of the record never wait for it.
		const CameraAnswerFromKnown known;
		NHalfMadeObject current;
		learned = N_SUCCEEDED(NCaptureDeviceGetCurrentFormat(camera->hDevice, current.Out())) && current.Get() &&
			N_SUCCEEDED(RecordOf(current.Get(), &record));
	}
	// The capture has started, so failing to learn its format must not leave an error behind.
	NErrorClear();
	NMonitorLock held(&camera->learnedLock);
	// A failed attempt clears the flag as well, which sends readers back to the kept record even
	// though the new one may be half filled.
	camera->hasLearned = learned ? NTrue : NFalse;
	camera->learnedFormat = record;
}

// The learned record while there is one, otherwise the kept record; the
// device is not asked.
CameraVideoFormat RecordWithoutList(const CameraInstance *camera) noexcept
{
	// The record is copied out under the lock, so its width, height and rate come from the same
	// capture.
	NMonitorLock held(&camera->learnedLock);
	return camera->hasLearned ? camera->learnedFormat : camera->currentFormat;
}

NResult RefuseFormatChange() noexcept
{
	return NSetError(N_E_INVALID_OPERATION, "Cannot change camera video format while capturing");
}

}

HNType CameraTypeOf(void) noexcept
{
	return NTypeDefine<CameraInstance>(cameraTypeRecord, {.pModuleOf = NDevicesModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"Camera", .pSetSlots = SetCameraSlots, .phGlobal = &hCameraType});
}

// A device that is no camera gives N_OK and a null handle, so callers must test the handle as well
// as the result. The output also stays null on failure, since it is set only at the very end.
NResult CameraCreate(HNDevice hDevice, HCamera *phCamera) noexcept
{
	if (!phCamera) return NSetErrorArgNull("phCamera");
	*phCamera = nullptr;
	NBool isCamera = NFalse;
	N_CHECK(NTypeIsInstance(NCameraTypeOf(), hDevice, &isCamera));
	if (!isCamera) return N_OK;
	NHalfMadeObject hCamera;
	N_CHECK(NObjectCreate(CameraTypeOf(), hCamera.Out()));
	CameraInstance *camera = hCamera.As<CameraInstance>();
	// Stored before ResetCamera, which stops the device's capture. No reference is added here, so
	// the device has to outlive the camera.
	camera->hDevice = hDevice;
	N_CHECK(LegacyCopyDeviceId(hDevice, &camera->szId));
	ResetCamera(camera);
	// Set ahead of LoadFormats, which replaces both values when the device has a list. Otherwise
	// callers see 1 x 1 at 1.0 until a capture learns more.
	camera->currentFormat = {1, 1, 1.0f};
	camera->currentIndex = 0;
	// What the devices know without their cameras: a camera over a network
	// stream that does not answer would hold the initialisation for its
	// wait; such a camera's formats come with its capture.
	const NResult result = [camera] {
		const CameraAnswerFromKnown known;
		return LoadFormats(camera);
	}();
	// A camera whose formats cannot be read is still created: the failure is reported and cleared,
	// not returned.
	if (N_FAILED(result))
	{
		NErrorSuppress(result);
		NErrorClear();
	}
	N_CHECK(NObjectOwn(hCamera.Get(), hCamera.Get()));
	hCamera.Release(phCamera);
	return N_OK;
}

NInt CameraGetIdW(HCamera hCamera, NWChar *szValue) noexcept
{
	N_CHECK(CheckCamera(hCamera));
	return LegacyGetIdW(CameraOf(hCamera)->szId, szValue);
}

NInt CameraGetIdA(HCamera hCamera, NAChar *szValue) noexcept
{
	N_CHECK(CheckCamera(hCamera));
	return LegacyGetIdA(CameraOf(hCamera)->szId, szValue);
}

// Called with null it only counts, so a caller can ask first and then pass an array with room for
// that many records; no size is taken or checked. A camera without a list answers 1 and fills one
// record.
NInt CameraGetVideoFormats(HCamera hCamera, CameraVideoFormat *arFormats) noexcept
{
	N_CHECK(CheckCamera(hCamera));
	const CameraInstance *camera = CameraOf(hCamera);
	if (camera->formatCount < 1)
	{
		if (arFormats) arFormats[0] = RecordWithoutList(camera);
		return 1;
	}
	if (arFormats)
		for (NInt i = 0; i < camera->formatCount; ++i) arFormats[i] = camera->arFormatRecords[i];
	return camera->formatCount;
}

NResult CameraGetCurrentVideoFormat(HCamera hCamera, CameraVideoFormat *pVideoFormat) noexcept
{
	N_CHECK(CheckCamera(hCamera));
	N_CHECK_NULL(pVideoFormat);
	// The index means something only while there is a list, so the count is tested before the
	// records are read.
	const CameraInstance *camera = CameraOf(hCamera);
	*pVideoFormat = camera->formatCount > 0 ? camera->arFormatRecords[camera->currentIndex] : RecordWithoutList(camera);
	return N_OK;
}

NResult CameraSetCurrentVideoFormat(HCamera hCamera, const CameraVideoFormat *pVideoFormat) noexcept
{
	N_CHECK(CheckCamera(hCamera));
	N_CHECK_NULL(pVideoFormat);
	CameraInstance *camera = CameraOf(hCamera);
	if (IsCapturing(camera)) return RefuseFormatChange();
	bool matched = false;
	// Formats that differ only in something the record lacks look the same here. Each match is set
	// in turn and the last one stays, the same choice LoadFormats makes.
	for (NInt i = 0; i < camera->formatCount; ++i)
	{
		if (!SameFormat(camera->arFormatRecords[i], *pVideoFormat)) continue;
		N_CHECK(NCaptureDeviceSetCurrentFormat(camera->hDevice, camera->arhFormats[i]));
		camera->currentIndex = i;
		matched = true;
	}
	// Without a list, only the record the camera itself reports is accepted, and nothing is sent
	// to the device.
	if (matched || (camera->formatCount < 1 && SameFormat(RecordWithoutList(camera), *pVideoFormat))) return N_OK;
	return NSetError(N_E_NOT_SUPPORTED, "Selected video format is not present in available video formats");
}

NResult CameraStartCapturing(HCamera hCamera) noexcept
{
	N_CHECK(CheckCamera(hCamera));
	CameraInstance *camera = CameraOf(hCamera);
	N_CHECK(NCaptureDeviceStartCapturing(camera->hDevice));
	// Must follow the start, as such a device may know its format only once it captures. Cameras
	// with a list skip this.
	if (camera->formatCount < 1) LearnFormat(camera);
	return N_OK;
}

NResult CameraStopCapturing(HCamera hCamera) noexcept
{
	N_CHECK(CheckCamera(hCamera));
	CameraInstance *camera = CameraOf(hCamera);
	const NResult result = NCaptureDeviceStopCapturing(camera->hDevice);
	// The capture is over even when the stop failed (a device that went).
	ForgetLearnedFormat(camera);
	// Unlike StopQuietly, the failure reaches the caller, but only after the learned format is
	// gone.
	N_CHECK(result);
	return N_OK;
}

// Unlike the internal IsCapturing, a failed query is returned as an error, not as a plain no.
NResult CameraIsCapturing(HCamera hCamera, NBool *pValue) noexcept
{
	N_CHECK(CheckCamera(hCamera));
	N_CHECK_NULL(pValue);
	N_CHECK(NCaptureDeviceIsCapturing(CameraOf(hCamera)->hDevice, pValue));
	return N_OK;
}

NResult CameraGetFrame(HCamera hCamera, HNImage *pHImage) noexcept
{
	N_CHECK(CheckCamera(hCamera));
	N_CHECK_NULL(pHImage);
	*pHImage = nullptr;
	const CameraInstance *camera = CameraOf(hCamera);
	// Held here until the flips are done, so a failing flip leaves the caller with null and not
	// with a half mirrored frame.
	NHalfMadeObject image;
	N_CHECK(NCameraGetFrame(camera->hDevice, image.Out()));
	// The device may succeed without an image; the caller then gets N_OK and null. With both flags
	// set the two flips together turn the image by 180 degrees.
	if (image.Get() && camera->mirrorHorizontal) N_CHECK(NImageFlipHorizontally(image.Get()));
	if (image.Get() && camera->mirrorVertical) N_CHECK(NImageFlipVertically(image.Get()));
	image.Release(pHImage);
	return N_OK;
}
