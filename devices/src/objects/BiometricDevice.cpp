// NBiometricDevice and its scanners: arguments are checked against the
// lists the scanner gives, then the module's biometric entries are called.
// Scanners keep preview listeners, which the module's preview callback
// reaches during a capture.

#include <NBiometricDevices.h>
#include <NBiometricTypes.h>
#include <NCheck.h>
#include <NDevices.h>
#include <NScoped.hpp>
#include <NTypeDefinition.h>

#include "objects/DeviceObjects.h"

#include <vector>

namespace
{

// Every biometric device has the listener list; only scanners use it.
struct NBiometricDeviceInstance
{
	// The base instance has to stay the first member: the same handle is read as an
	// NDeviceInstance by the shared device code and cast to this struct by BiometricDeviceOf.
	NDeviceInstance device;
	NCallbackList previewListeners;
};

// One record for each type defined at the end of the file. The *TypeOf functions hand them to
// NTypeDefine together with the matching handle below.
NType biometricDeviceTypeRecord, fScannerTypeRecord, fingerScannerTypeRecord, palmScannerTypeRecord,
	irisScannerTypeRecord;
HNType hNBiometricDeviceType, hNFScannerType, hNFingerScannerType, hNPalmScannerType, hNIrisScannerType;

// A plain cast with no type check, so callers must have checked the handle first. Only objects
// whose type derives from NBiometricDevice have this layout.
NBiometricDeviceInstance *BiometricDeviceOf(HNDevice hDevice) noexcept
{
	return reinterpret_cast<NBiometricDeviceInstance *>(hDevice);
}

// A failed type query counts as "no", so callers can't tell an error from a device of another
// type.
bool IsOfType(HNDevice hDevice, HNType hType) noexcept
{
	NBool result = NFalse;
	return N_SUCCEEDED(NTypeIsInstance(hType, hDevice, &result)) && result;
}

// Asked before either sequence entry is read. A module whose table has minor 0 or 1 is treated as
// having no sequences, whatever its entries hold.
bool HasSequences(const NDeviceModuleTable &table) noexcept
{
	return table.minor >= 2;
}

// Ends a sequence where the module has them, else cancels.
NResult EndOrCancel(const NDeviceModuleTable &table, NModuleDeviceHandle h, HNDevice hDevice) noexcept
{
	// Falls through to the cancel when the module is too old or leaves the entry null. The call is
	// an error only if the cancel entry is missing too.
	if (HasSequences(table) && table.pOperations->EndBiometricDeviceSequence)
		return table.pOperations->EndBiometricDeviceSequence(h, hDevice);
	return table.pOperations->CancelBiometricDevice ? table.pOperations->CancelBiometricDevice(h, hDevice)
													: NSetError(N_E_NOT_SUPPORTED);
}

// Ends whatever the device may still be doing in its module before the object goes. Disposal can't
// report a failure, so errors go to NErrorSuppress.
void BiometricDeviceDispose(HNObject hObject) noexcept
{
	NBiometricDeviceInstance *device = BiometricDeviceOf(hObject);
	// An object without a record, or one whose device was made unavailable by an unplug, makes no
	// call into the module and goes straight to freeing its list.
	if (device->device.pInfo && DeviceInfoIsAvailable(device->device.pInfo))
	{
		// Disposal may run while the caller is already handling an error, whose record must
		// survive the module calls below.
		NKeptError keptError;
		NDeviceModuleTable table;
		NModuleDeviceHandle hModuleDevice;
		NResult result = DeviceReachModule(hObject, &table, &hModuleDevice);
		if (N_SUCCEEDED(result)) result = EndOrCancel(table, hModuleDevice, hObject);
		if (N_FAILED(result)) NErrorSuppress(result);
	}
	// Comes after the module has been told to stop, because Preview walks this list whenever the
	// module reports during a capture.
	NCallbackListDispose(&device->previewListeners);
}

void SetBiometricDeviceSlots(NType &type) noexcept
{
	type.pDispose = BiometricDeviceDispose;
}

void SetNoSlots(NType &) noexcept
{
}

// The scanner kinds add nothing to the biometric device's instance.
HNType KindType(NType &record, HNType (*baseTypeOf)(void), const NChar *szName, HNType *phType) noexcept
{
	return NTypeDefine<NBiometricDeviceInstance, NBiometricDeviceInstance, NType>(record,
		{.pModuleOf = NDevicesModuleOf, .pBaseTypeOf = baseTypeOf, .szName = szName, .pSetSlots = SetNoSlots,
			.phGlobal = phType});
}

// A pointer to a getter member of the operations table. TValue ties the entry to the caller's
// output, so a getter of NUInt16 can't be used with an NBool pointer.
template <typename TValue>
using NValueEntry = NResult (*NDeviceModuleOperations::*)(NModuleDeviceHandle, TValue *);

// A value from an optional entry: 0 when the module has none.
template <typename TValue>
NResult AskValue(HNDevice hDevice, NValueEntry<TValue> entry, TValue *pValue) noexcept
{
	// Both checks come before the output is written: a wrong handle or a null pointer leaves the
	// caller's memory untouched, while a later module failure finds the value already set to 0.
	N_CHECK_TYPE(hDevice, NBiometricDeviceTypeOf);
	N_CHECK_NULL(pValue);
	*pValue = 0;
	return DeviceWithModule(hDevice, NBiometricDeviceTypeOf, [&](const NDeviceModuleTable &table, NModuleDeviceHandle h) {
		const auto pEntry = table.pOperations->*entry;
		return pEntry ? pEntry(h, pValue) : N_OK;
	});
}

using NListEntry = NInt (*NDeviceModuleOperations::*)(NModuleDeviceHandle, NInt32 *, NInt);

// The valid values of a supported list; a module without the list
// supports exactly fallback.
NResult SupportedList(const NDeviceModuleTable &table, NModuleDeviceHandle h, NListEntry entry,
	NBool (*isValid)(NInt32), NInt32 fallback, std::vector<NInt32> &values) noexcept
{
	// Callers reuse one vector for several lists. NFScannerCapture reads the impression types and
	// then the positions into the same one.
	values.clear();
	const auto pEntry = table.pOperations->*entry;
	// The vectors allocate and the function is noexcept, so an escaping exception would end the
	// process.
	try
	{
		if (!pEntry)
		{
			// The fallback is added as it is, without passing through isValid.
			values.push_back(fallback);
			return N_OK;
		}
		// Modules are asked twice: a null array with room for 0 yields the count, then a second
		// call fills an array of that size. A negative answer to either call is an error code.
		const NInt count = pEntry(h, nullptr, 0);
		if (count < 0) return NPassError(count);
		std::vector<NInt32> all(static_cast<size_t>(count));
		const NInt got = count ? pEntry(h, all.data(), count) : 0;
		if (got < 0) return NPassError(got);
		// The two answers may differ, so both limit the loop: 5 announced and 3 filled in reads
		// three values, 5 announced and 7 claimed reads five. Values that fail isValid are
		// dropped, so the result may be shorter than the count, or empty. The fallback isn't used
		// then, as it stands only for a missing entry.
		for (NInt i = 0; i < got && i < count; ++i)
			if (isValid(all[static_cast<size_t>(i)])) values.push_back(all[static_cast<size_t>(i)]);
	}
	catch (...)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	return N_OK;
}

// This and the next two adapt the typed checks to the NInt32 signature that SupportedList takes,
// which lets one reader serve all three lists.
NBool ImpressionTypeIsValid(NInt32 value)
{
	return NFImpressionTypeIsValid(static_cast<NFImpressionType>(value));
}
NBool PositionIsValid(NInt32 value)
{
	return NFPositionIsValid(static_cast<NFPosition>(value));
}
NBool EyePositionIsValid(NInt32 value)
{
	return NEPositionIsValidEx(static_cast<NEPosition>(value));
}

// Picks the palm or finger defaults. A scanner that is an NFScanner but not an NPalmScanner gets
// the finger ones.
bool IsPalmScanner(HNDevice hDevice) noexcept
{
	return IsOfType(hDevice, NPalmScannerTypeOf());
}

// Without a list from the module, a palm scanner supports just nfitLiveScanPalm and any other just
// nfitLiveScanPlain. NFScannerCaptureImage asks for these same values, so it passes the checks on
// such a module.
NResult ImpressionTypes(HNDevice hDevice, const NDeviceModuleTable &table, NModuleDeviceHandle h,
	std::vector<NInt32> &values) noexcept
{
	return SupportedList(table, h, &NDeviceModuleOperations::GetFScannerSupportedImpressionTypes,
		ImpressionTypeIsValid, IsPalmScanner(hDevice) ? nfitLiveScanPalm : nfitLiveScanPlain, values);
}

NResult Positions(HNDevice hDevice, const NDeviceModuleTable &table, NModuleDeviceHandle h,
	std::vector<NInt32> &values) noexcept
{
	return SupportedList(table, h, &NDeviceModuleOperations::GetFScannerSupportedPositions, PositionIsValid,
		IsPalmScanner(hDevice) ? nfpUnknownPalm : nfpUnknown, values);
}

// Takes no device, unlike the two readers above, because its fallback doesn't depend on the
// scanner's kind.
NResult EyePositions(const NDeviceModuleTable &table, NModuleDeviceHandle h, std::vector<NInt32> &values) noexcept
{
	return SupportedList(table, h, &NDeviceModuleOperations::GetIrisScannerSupportedPositions, EyePositionIsValid,
		nepUnknown, values);
}

using NListReader = NResult (*)(HNDevice, const NDeviceModuleTable &, NModuleDeviceHandle, std::vector<NInt32> &);

// Returns the number of values, or a negative error code. A null arValues asks for the count
// alone, so callers can size their array first.
NInt CopyList(HNDevice hDevice, HNType (*typeOf)(void), NListReader read, NInt32 *arValues, NInt valueCount) noexcept
{
	N_CHECK(NCheckInstance(hDevice, typeOf(), "hDevice"));
	// Refused even when arValues is null and the room wouldn't be used.
	if (valueCount < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, nullptr, "valueCount");
	std::vector<NInt32> values;
	return DeviceWithModule(hDevice, typeOf, [&](const NDeviceModuleTable &table, NModuleDeviceHandle h) -> NResult {
		N_CHECK(read(hDevice, table, h, values));
		const NInt count = static_cast<NInt>(values.size());
		if (arValues)
		{
			// Too little room fails before anything is copied: 3 values with room for 2 leave the
			// array as it was. With room for 5, the last two elements stay untouched.
			if (count > valueCount) return NSetError(N_E_ARGUMENT, "valueCount is less than count of values");
			for (NInt i = 0; i < count; ++i) arValues[i] = values[static_cast<size_t>(i)];
		}
		// The count travels back through DeviceWithModule as its result, which works because
		// results of zero and above are successes and errors are negative.
		return count;
	});
}

// Passed as a function to the shared listener helpers, which use it to find the list inside the
// device object.
NCallbackList *PreviewListeners(HNDevice hDevice) noexcept
{
	return &BiometricDeviceOf(hDevice)->previewListeners;
}

// The module's callback during a capture: the device object's listeners.
NResult Preview(NIntPtr, NIntPtr value2, NIntPtr value3, NIntPtr value4, NIntPtr value5, HNDevice hDevice) noexcept
{
	// The first value is dropped and the other four go on to the listeners. hDevice is the handle
	// that the capture gave the module along with this function.
	return DeviceRaiseListeners<NBiometricDevicePreviewCallback>(hDevice, NBiometricDeviceTypeOf, PreviewListeners,
		value2, value3, value4, value5);
}

// One body for adding and removing. typeOf narrows the accepted devices, so an iris scanner is
// refused by the NFScanner functions although it has a listener list as well.
template <bool add>
NResult ChangeListeners(HNDevice hDevice, HNType (*typeOf)(void), NBiometricDevicePreviewCallback pCallback,
	void *pParam) noexcept
{
	N_CHECK(NCheckInstance(hDevice, typeOf(), "hDevice"));
	N_CHECK_NULL(pCallback);
	return DeviceChangeListeners<add>(hDevice, typeOf, PreviewListeners, pCallback, pParam);
}

// What a capture hands out: everything on success, nothing on failure.
struct CaptureOutput
{
	// Filled in by the module's capture entry. The starting values matter because a module may
	// fail before it has set any of them.
	NInt32 status = 0;
	HNObject *arhObjects = nullptr;
	NInt objectCount = 0;
	NHalfMadeObject image;

	// Frees the objects that weren't handed out: those left by a failed capture, and those of a
	// caller that passed no parhObjects. After HandOut has moved the array, the pointer is null
	// and the count 0.
	~CaptureOutput() { NObjectFreeArray(arhObjects, objectCount); }
};

// Shared by both capture functions and run before the module is reached. pStatus isn't checked,
// since it is optional.
NResult CheckCaptureArguments(NInt timeoutMilliseconds, HNObject **parhObjects, NInt *pObjectCount,
	HNImage *phImage) noexcept
{
	// Minus one is the lowest value accepted, and 0 passes as well.
	if (timeoutMilliseconds < -1)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "timeoutMilliseconds is less than minus one",
			"timeoutMilliseconds");
	// The array and its count must be given together or both left out. HandOut relies on this when
	// it writes the count after testing only the array pointer.
	if (pObjectCount && !parhObjects) return NSetErrorArgNull("parhObjects");
	if (parhObjects && !pObjectCount) return NSetErrorArgNull("pObjectCount");
	N_CHECK_NULL(phImage);
	return N_OK;
}

// The captures call this before any check, so every early return leaves the caller with zeros and
// nulls instead of stale handles. Each pointer is tested because none has been checked yet.
void ClearOutputs(NInt32 *pStatus, HNObject **parhObjects, NInt *pObjectCount, HNImage *phImage) noexcept
{
	if (pStatus) *pStatus = 0;
	if (parhObjects) *parhObjects = nullptr;
	if (pObjectCount) *pObjectCount = 0;
	if (phImage) *phImage = nullptr;
}

// Called only after the module's capture has succeeded. Outputs the caller left out are skipped,
// and phImage is known to be non-null by then.
void HandOut(CaptureOutput &output, NInt32 *pStatus, HNObject **parhObjects, NInt *pObjectCount,
	HNImage *phImage) noexcept
{
	if (pStatus) *pStatus = output.status;
	if (parhObjects)
	{
		*parhObjects = output.arhObjects;
		*pObjectCount = output.objectCount;
		// The caller owns the array now. Without this reset the destructor of CaptureOutput would
		// free objects that the caller has just received.
		output.arhObjects = nullptr;
		output.objectCount = 0;
	}
	output.image.Release(phImage);
}

// Keeps two outcomes apart: the return value says whether the question could be answered, and
// pResult holds the answer.
NResult Supports(NResult (*isSupported)(NInt32, const NInt32 *, NInt, NBool *), NInt32 value,
	const std::vector<NInt32> &values, bool *pResult) noexcept
{
	NBool result = NFalse;
	N_CHECK(isSupported(value, values.data(), static_cast<NInt>(values.size()), &result));
	*pResult = result != NFalse;
	return N_OK;
}

// This and the next two give the typed checks the signature that Supports expects. Casting the
// array is valid only while the enumeration is as wide as NInt32.
NResult ImpressionTypeIsSupported(NInt32 value, const NInt32 *arValues, NInt count, NBool *pResult)
{
	return NFImpressionTypeIsSupported(static_cast<NFImpressionType>(value),
		reinterpret_cast<const NFImpressionType *>(arValues), count, pResult);
}
NResult PositionIsSupported(NInt32 value, const NInt32 *arValues, NInt count, NBool *pResult)
{
	return NFPositionIsSupported(static_cast<NFPosition>(value), reinterpret_cast<const NFPosition *>(arValues), count,
		pResult);
}
NResult EyePositionIsSupported(NInt32 value, const NInt32 *arValues, NInt count, NBool *pResult)
{
	return NEPositionIsSupported(static_cast<NEPosition>(value), reinterpret_cast<const NEPosition *>(arValues), count,
		pResult);
}

const char impressionTypeNotSupported[] = "The specified impression type is not supported by the scanner";
const char positionNotSupported[] = "The specified position is not supported by the scanner";

// An unsupported request for "any finger" or "any palm" takes the first
// supported impression type of that kind.
NResult ChooseImpressionType(NInt32 requested, const std::vector<NInt32> &supported, NInt32 *pChosen) noexcept
{
	// An exact match wins, so the replacement below applies only when the requested type is
	// missing from the list.
	bool isSupported = false;
	N_CHECK(Supports(ImpressionTypeIsSupported, requested, supported, &isSupported));
	*pChosen = requested;
	if (isSupported) return N_OK;
	// Stays null for every other requested type. A specific type that the scanner lacks is
	// therefore refused, not replaced.
	NBool (*isKind)(NFImpressionType) = nullptr;
	if (requested == nfitLiveScanPlain || requested == nfitUnknown)
		isKind = NFImpressionTypeIsFinger;
	else if (requested == nfitLiveScanPalm)
		isKind = NFImpressionTypeIsPalm;
	// The module's own order decides. If nfitLiveScanPalm is requested and missing, and the third
	// entry is the first palm type, that third entry is chosen. With no entry of the kind the
	// request fails.
	if (isKind)
		for (NInt32 value : supported)
			if (isKind(static_cast<NFImpressionType>(value)))
			{
				*pChosen = value;
				return N_OK;
			}
	return NSetError(N_E_NOT_SUPPORTED, impressionTypeNotSupported);
}

}

// The base of all the scanner types below. It brings the larger instance with the listener list
// and the dispose slot that ends captures.
HNType NBiometricDeviceTypeOf(void) noexcept
{
	return NTypeDefine<NBiometricDeviceInstance, NDeviceInstance, NType>(biometricDeviceTypeRecord,
		{.pModuleOf = NDevicesModuleOf, .pBaseTypeOf = NDeviceTypeOf, .szName = u"NBiometricDevice",
			.pSetSlots = SetBiometricDeviceSlots, .phGlobal = &hNBiometricDeviceType});
}

HNType NFScannerTypeOf(void) noexcept
{
	return KindType(fScannerTypeRecord, NBiometricDeviceTypeOf, u"NFScanner", &hNFScannerType);
}

// Finger and palm scanners derive from NFScanner, so the NFScanner functions accept both.
HNType NFingerScannerTypeOf(void) noexcept
{
	return KindType(fingerScannerTypeRecord, NFScannerTypeOf, u"NFingerScanner", &hNFingerScannerType);
}

HNType NPalmScannerTypeOf(void) noexcept
{
	return KindType(palmScannerTypeRecord, NFScannerTypeOf, u"NPalmScanner", &hNPalmScannerType);
}

// Derives directly from NBiometricDevice, which is why the NFScanner functions refuse an iris
// scanner.
HNType NIrisScannerTypeOf(void) noexcept
{
	return KindType(irisScannerTypeRecord, NBiometricDeviceTypeOf, u"NIrisScanner", &hNIrisScannerType);
}

NResult NBiometricDeviceCancel(HNDevice hDevice) noexcept
{
	return DeviceWithModule(hDevice, NBiometricDeviceTypeOf, [&](const NDeviceModuleTable &table, NModuleDeviceHandle h) {
		// A missing entry is an error here, whereas starting a sequence without one succeeds: a
		// caller must learn that nothing was cancelled.
		if (!table.pOperations->CancelBiometricDevice) return NSetError(N_E_NOT_SUPPORTED);
		return table.pOperations->CancelBiometricDevice(h, hDevice);
	});
}

NResult NBiometricDeviceStartSequence(HNDevice hDevice) noexcept
{
	return DeviceWithModule(hDevice, NBiometricDeviceTypeOf, [&](const NDeviceModuleTable &table, NModuleDeviceHandle h) {
		// Success without doing anything, so callers can bracket their captures with start and end
		// on any module. On a module with minor 1, the matching end then becomes a cancel.
		if (!HasSequences(table) || !table.pOperations->StartBiometricDeviceSequence) return N_OK;
		return table.pOperations->StartBiometricDeviceSequence(h, hDevice);
	});
}

NResult NBiometricDeviceEndSequence(HNDevice hDevice) noexcept
{
	return DeviceWithModule(hDevice, NBiometricDeviceTypeOf, [&](const NDeviceModuleTable &table, NModuleDeviceHandle h) {
		return EndOrCancel(table, h, hDevice);
	});
}

// The module's answer comes first, and the kinds in the device's record fill in when that answer
// is 0.
NResult NBiometricDeviceGetBiometricType(HNDevice hDevice, NUInt32 *pValue) noexcept
{
	N_CHECK_TYPE(hDevice, NBiometricDeviceTypeOf);
	N_CHECK_NULL(pValue);
	*pValue = 0;
	return DeviceWithModule(hDevice, NBiometricDeviceTypeOf, [&](const NDeviceModuleTable &table, NModuleDeviceHandle h) {
		NUInt32 value = 0;
		if (table.pOperations->GetBiometricDeviceBiometricType)
		{
			N_CHECK(table.pOperations->GetBiometricDeviceBiometricType(h, &value));
			// An invalid combination keeps only its lowest bit. If that bit was set the value is 1
			// and is returned as it is; otherwise it becomes 0 and the device's kinds decide
			// below.
			if (!NBiometricTypeIsValid(static_cast<NBiometricType>(value))) value &= 1u;
		}
		// Reached with 0 in three cases: the module has no entry, it answered 0, or its invalid
		// answer was masked away.
		if (value == 0)
		{
			const NDeviceType kind = DeviceOf(hDevice)->pInfo->deviceType;
			if (kind & ndtFingerScanner) value |= nbtFinger;
			if (kind & ndtPalmScanner) value |= nbtPalm;
			if (kind & ndtIrisScanner) value |= nbtIris;
			// Clearing the lowest set bit leaves something only when two or more are set. Binary
			// 0110 & 0101 is 0100, so the lowest bit is added and gives 0111; 0100 & 0011 is 0, so
			// a single kind stays as it is.
			if (value & (value - 1)) value |= 1u;
		}
		*pValue = value;
		return N_OK;
	});
}

NResult NBiometricDeviceGetVendorId(HNDevice hDevice, NUInt16 *pValue) noexcept
{
	return AskValue(hDevice, &NDeviceModuleOperations::GetBiometricDeviceVendorId, pValue);
}

NResult NBiometricDeviceGetProductId(HNDevice hDevice, NUInt16 *pValue) noexcept
{
	return AskValue(hDevice, &NDeviceModuleOperations::GetBiometricDeviceProductId, pValue);
}

NResult NBiometricDeviceIsSpoofDetectionSupported(HNDevice hDevice, NBool *pValue) noexcept
{
	return AskValue(hDevice, &NDeviceModuleOperations::IsBiometricDeviceSpoofDetectionSupported, pValue);
}

NResult NBiometricDeviceGetSpoofDetection(HNDevice hDevice, NBool *pValue) noexcept
{
	return AskValue(hDevice, &NDeviceModuleOperations::GetBiometricDeviceSpoofDetection, pValue);
}

NResult NBiometricDeviceSetSpoofDetection(HNDevice hDevice, NBool value) noexcept
{
	return DeviceWithModule(hDevice, NBiometricDeviceTypeOf, [&](const NDeviceModuleTable &table, NModuleDeviceHandle h) {
		// A module without the query counts as not supporting spoof detection.
		NBool supported = NFalse;
		if (table.pOperations->IsBiometricDeviceSpoofDetectionSupported)
			N_CHECK(table.pOperations->IsBiometricDeviceSpoofDetectionSupported(h, &supported));
		// Only turning it on needs support. Turning it off passes and still reaches the module's
		// setter where there is one.
		if (value && !supported)
			return NSetError(N_E_NOT_SUPPORTED, "Spoof detection is not supported for the biometric device");
		if (!table.pOperations->SetBiometricDeviceSpoofDetection) return N_OK;
		return table.pOperations->SetBiometricDeviceSpoofDetection(h, value);
	});
}

NInt NFScannerGetSupportedImpressionTypes(HNDevice hDevice, NInt32 *arValues, NInt valueCount) noexcept
{
	return CopyList(hDevice, NFScannerTypeOf, ImpressionTypes, arValues, valueCount);
}

NInt NFScannerGetSupportedPositions(HNDevice hDevice, NInt32 *arValues, NInt valueCount) noexcept
{
	return CopyList(hDevice, NFScannerTypeOf, Positions, arValues, valueCount);
}

// Arguments are checked first, then the request is matched against the scanner's lists, and only
// then does the module capture. value1 to value3 go to the module unchecked.
NResult NFScannerCapture(HNDevice hDevice, NInt32 impressionType, NInt32 position, NInt32 value1, NInt32 value2,
	NInt32 value3, NInt timeoutMilliseconds, NInt32 *pStatus, HNObject **parhObjects, NInt *pObjectCount,
	HNImage *phImage) noexcept
{
	ClearOutputs(pStatus, parhObjects, pObjectCount, phImage);
	N_CHECK_TYPE(hDevice, NFScannerTypeOf);
	if (!NFImpressionTypeIsValid(static_cast<NFImpressionType>(impressionType)))
		return NSetError(N_E_ARGUMENT, "impressionType is invalid", "impressionType");
	// Needs a valid impression type, hence its place after the check above.
	if (!NFPositionIsCompatibleWithImpressionType(static_cast<NFPosition>(position),
			static_cast<NFImpressionType>(impressionType)))
		return NSetError(N_E_ARGUMENT, "Specified impressionType and position are not compatible");
	N_CHECK(CheckCaptureArguments(timeoutMilliseconds, parhObjects, pObjectCount, phImage));
	return DeviceWithModule(hDevice, NFScannerTypeOf, [&](const NDeviceModuleTable &table, NModuleDeviceHandle h) {
		std::vector<NInt32> supported;
		NInt32 chosen = 0;
		// The lists are read from the module again for each capture; nothing is cached between
		// calls.
		N_CHECK(ImpressionTypes(hDevice, table, h, supported));
		N_CHECK(ChooseImpressionType(impressionType, supported, &chosen));
		N_CHECK(Positions(hDevice, table, h, supported));
		bool positionSupported = false;
		// Unlike the impression type, an unsupported position is never replaced by another.
		N_CHECK(Supports(PositionIsSupported, position, supported, &positionSupported));
		if (!positionSupported) return NSetError(N_E_NOT_SUPPORTED, positionNotSupported);
		if (!table.pOperations->CaptureFScanner) return NSetError(N_E_NOT_SUPPORTED);
		// Declared inside the call so that each return below, including the one taken when the
		// capture fails, releases what the module had already produced.
		CaptureOutput output;
		// The module gets the chosen impression type, which may differ from the requested one.
		// Preview and hDevice let it reach the device's listeners while the capture runs.
		N_CHECK(table.pOperations->CaptureFScanner(h, chosen, position, value1, value2, value3, timeoutMilliseconds,
			&output.status, &output.arhObjects, &output.objectCount, output.image.Out(), Preview, hDevice));
		HandOut(output, pStatus, parhObjects, pObjectCount, phImage);
		return N_OK;
	});
}

NResult NFScannerCaptureImage(HNDevice hDevice, NInt timeoutMilliseconds, HNImage *phImage) noexcept
{
	N_CHECK_TYPE(hDevice, NFScannerTypeOf);
	// Comes after the type check, because IsPalmScanner answers "no" for a handle it can't query.
	const bool palm = IsPalmScanner(hDevice);
	// Status and objects are passed as null, so any objects the module makes are freed when the
	// capture returns and only the image reaches the caller.
	return NFScannerCapture(hDevice, palm ? nfitLiveScanPalm : nfitLiveScanPlain, palm ? nfpUnknownPalm : nfpUnknown,
		0, 0, 1, timeoutMilliseconds, nullptr, nullptr, nullptr, phImage);
}

NResult NFScannerAddPreviewCallback(HNDevice hDevice, NBiometricDevicePreviewCallback pCallback, void *pParam) noexcept
{
	return ChangeListeners<true>(hDevice, NFScannerTypeOf, pCallback, pParam);
}

NResult NFScannerRemovePreviewCallback(HNDevice hDevice, NBiometricDevicePreviewCallback pCallback,
	void *pParam) noexcept
{
	return ChangeListeners<false>(hDevice, NFScannerTypeOf, pCallback, pParam);
}

NInt NIrisScannerGetSupportedPositions(HNDevice hDevice, NInt32 *arValues, NInt valueCount) noexcept
{
	// The lambda drops the device argument to fit EyePositions to the reader signature that
	// CopyList expects.
	return CopyList(
		hDevice, NIrisScannerTypeOf,
		[](HNDevice, const NDeviceModuleTable &table, NModuleDeviceHandle h, std::vector<NInt32> &values) noexcept {
			return EyePositions(table, h, values);
		},
		arValues, valueCount);
}

// Follows the same path as NFScannerCapture without an impression type: the position must be in
// the scanner's list, and value1 to value3 pass through unchecked.
NResult NIrisScannerCapture(HNDevice hDevice, NInt32 position, NInt32 value1, NInt32 value2, NInt32 value3,
	NInt timeoutMilliseconds, NInt32 *pStatus, HNObject **parhObjects, NInt *pObjectCount, HNImage *phImage) noexcept
{
	ClearOutputs(pStatus, parhObjects, pObjectCount, phImage);
	N_CHECK_TYPE(hDevice, NIrisScannerTypeOf);
	N_CHECK(CheckCaptureArguments(timeoutMilliseconds, parhObjects, pObjectCount, phImage));
	return DeviceWithModule(hDevice, NIrisScannerTypeOf, [&](const NDeviceModuleTable &table, NModuleDeviceHandle h) {
		std::vector<NInt32> supported;
		N_CHECK(EyePositions(table, h, supported));
		bool positionSupported = false;
		// On a module without a position list only nepUnknown gets past this check.
		N_CHECK(Supports(EyePositionIsSupported, position, supported, &positionSupported));
		if (!positionSupported) return NSetError(N_E_NOT_SUPPORTED, positionNotSupported);
		if (!table.pOperations->CaptureIrisScanner) return NSetError(N_E_NOT_SUPPORTED);
		CaptureOutput output;
		N_CHECK(table.pOperations->CaptureIrisScanner(h, position, value1, value2, value3, timeoutMilliseconds,
			&output.status, &output.arhObjects, &output.objectCount, output.image.Out(), Preview, hDevice));
		HandOut(output, pStatus, parhObjects, pObjectCount, phImage);
		return N_OK;
	});
}

NResult NIrisScannerCaptureImage(HNDevice hDevice, NInt32 position, NInt timeoutMilliseconds,
	HNImage *phImage) noexcept
{
	// Takes the position from the caller, whereas NFScannerCaptureImage picks one by the scanner's
	// kind. Objects and status are dropped in the same way.
	return NIrisScannerCapture(hDevice, position, 0, 0, 1, timeoutMilliseconds, nullptr, nullptr, nullptr, phImage);
}

NResult NIrisScannerAddPreviewCallback(HNDevice hDevice, NBiometricDevicePreviewCallback pCallback,
	void *pParam) noexcept
{
	return ChangeListeners<true>(hDevice, NIrisScannerTypeOf, pCallback, pParam);
}

NResult NIrisScannerRemovePreviewCallback(HNDevice hDevice, NBiometricDevicePreviewCallback pCallback,
	void *pParam) noexcept
{
	return ChangeListeners<false>(hDevice, NIrisScannerTypeOf, pCallback, pParam);
}
