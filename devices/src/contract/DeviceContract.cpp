/*
 * Turns what a plug-in reports about itself into checked values the device library can rely on.
 * DeviceModuleTableOf fetches the operation table and its minor version first.
 * DeviceModuleSupportedTypes then reads the module's kinds from it, and DeviceModuleCheckInterface
 * uses both to decide which entries must be present. DeviceModuleDescribe takes the same path for
 * one device and holds the device's kind against the module's. Kinds pass through
 * DeviceTypeCompleteGroups before they are compared, so tests on a group bit also work for a
 * module that names only a member.
 */
#include "contract/DeviceContract.h"

#include <NCheck.h>
#include <NPlugins.h>

// 0x1C lies inside 0x3E, so a value that gains ndtFScanner has already gained ndtBiometricDevice:
// 0x04 ends up with both bits. The bits that were passed in stay set.
NDeviceType DeviceTypeCompleteGroups(NDeviceType value) noexcept
{
	if (value & 0xC1u) value |= ndtCaptureDevice;
	if (value & 0x3Eu) value |= ndtBiometricDevice;
	if (value & 0x1Cu) value |= ndtFScanner;
	return value;
}

// Works the other way round from DeviceTypeCompleteGroups: a group bit in the mask brings in its
// members. The returns make the order matter: a mask with both ndtCaptureDevice and
// ndtBiometricDevice gains 0xC1 and leaves before the 0x3E rule.
NDeviceType DeviceTypeNormalizeMask(NDeviceType value) noexcept
{
	if (value & ndtAll) return value | 0xFFu;
	if (value & ndtCaptureDevice) return value | 0xC1u;
	if (value & ndtBiometricDevice) return value | 0x3Eu;
	if (value & ndtFScanner) return value | 0x1Cu;
	return value;
}

NResult DeviceModuleTableOf(HNPlugin hPlugin, NDeviceModuleTable *pTable) noexcept
{
	NVersion version = 0;
	N_CHECK(NPluginGetInterfaceVersion(hPlugin, &version));
	// The interface arrives as an untyped pointer, so the major version has to be settled before
	// the cast below gives it a layout.
	if (N_VERSION_MAJOR(version) != 1) return NSetError(N_E_NOT_IMPLEMENTED);
	const void *pInterface = nullptr;
	N_CHECK(NPluginGetInterface(hPlugin, &pInterface));
	// The caller's table is written only once both queries have succeeded; on failure it keeps
	// what it held.
	pTable->pOperations = static_cast<const NDeviceModuleOperations *>(pInterface);
	pTable->minor = N_VERSION_MINOR(version);
	return N_OK;
}

bool DevicePluginIsPlugged(HNPlugin hPlugin) noexcept
{
	NPluginState state = 0;
	return N_SUCCEEDED(NPluginGetState(hPlugin, &state)) && state == npsPlugged;
}

NResult DeviceModuleSupportedTypes(const NDeviceModuleTable &table, NDeviceType *pValue) noexcept
{
	const NDeviceType value = table.pOperations->GetSupportedDeviceTypes
		? table.pOperations->GetSupportedDeviceTypes() : ndtNone;
	// ndtAll is a wildcard for masks, not a kind a module can have, so it is refused before the
	// groups are completed.
	if (value & ndtAll)
		return NSetError(N_E_ARGUMENT, "Specified plugin reported supported device types are invalid");
	*pValue = DeviceTypeCompleteGroups(value);
	return N_OK;
}

namespace
{

// Two type parameters, because the paired entries may have different function types; only their
// being null is compared.
template <typename TFirst, typename TSecond>
bool BothOrNeither(TFirst first, TSecond second) noexcept
{
	return (first == nullptr) == (second == nullptr);
}

NResult Refuse(const char *message) noexcept
{
	return NSetError(N_E_ARGUMENT, message);
}

// Expects group-completed kinds. The first missing entry ends the check, so a module with several
// gaps hears of one at a time.
NResult CheckCaptureEntries(const NDeviceModuleOperations &ops, NInt minor, NDeviceType types) noexcept
{
	if (!ops.StartCameraCapturing || !ops.StopCameraCapturing || !ops.IsCameraCapturing)
		return Refuse("StartCameraCapturing, StopCameraCapturing or IsCameraCapturing is missing");
	// The format entries are looked at only from minor 1 on. Either getter demands the setter,
	// while a setter alone passes.
	if (minor >= 1 && (ops.GetCaptureDeviceFormats || ops.GetCaptureDeviceCurrentFormat)
		&& !ops.SetCaptureDeviceCurrentFormat)
		return Refuse("GetCaptureDeviceFormats or GetCaptureDeviceCurrentFormat without SetCaptureDeviceCurrentFormat");
	if ((types & ndtCamera) && !ops.GetCameraFrame) return Refuse("GetCameraFrame is missing");
	if (types & ndtMicrophone)
	{
		// The version is tested before the microphone entry is read, so a minor 0 table is refused
		// without looking at that entry.
		if (minor == 0) return Refuse("Version too small for microphone device support");
		if (!ops.GetMicrophoneSoundSample) return Refuse("GetMicrophoneSoundSample is missing");
	}
	return N_OK;
}

NResult CheckBiometricEntries(const NDeviceModuleOperations &ops, NDeviceType types) noexcept
{
	if (!BothOrNeither(ops.GetBiometricDeviceVendorId, ops.GetBiometricDeviceProductId))
		return Refuse("GetBiometricDeviceVendorId without GetBiometricDeviceProductId or vice versa");
	// The three spoof detection entries stand or fall together: one present and two missing fails
	// just as two present and one missing does.
	const bool spoofSupported = ops.IsBiometricDeviceSpoofDetectionSupported != nullptr;
	if (spoofSupported != (ops.GetBiometricDeviceSpoofDetection != nullptr)
		|| spoofSupported != (ops.SetBiometricDeviceSpoofDetection != nullptr))
		return Refuse("IsBiometricDeviceSpoofDetectionSupported without "
			"GetBiometricDeviceSpoofDetection/SetBiometricDeviceSpoofDetection or vice versa");
	if (!ops.CancelBiometricDevice) return Refuse("CancelBiometricDevice is missing");
	if (!BothOrNeither(ops.StartBiometricDeviceSequence, ops.EndBiometricDeviceSequence))
		return Refuse("StartBiometricDeviceSequence without EndBiometricDeviceSequence or vice versa");
	// A module that reports only a member such as 0x04 is caught here too, since completion has
	// added ndtFScanner.
	if ((types & ndtFScanner) && !ops.CaptureFScanner) return Refuse("CaptureFScanner is missing");
	if ((types & ndtIrisScanner) && !ops.CaptureIrisScanner) return Refuse("CaptureIrisScanner is missing");
	return N_OK;
}

}

NResult DeviceModuleCheckInterface(HNPlugin hPlugin) noexcept
{
	NDeviceModuleTable table;
	N_CHECK(DeviceModuleTableOf(hPlugin, &table));
	const NDeviceModuleOperations &ops = *table.pOperations;
	NDeviceType types = ndtNone;
	N_CHECK(DeviceModuleSupportedTypes(table, &types));
	// The pairs from here on are optional but must be whole; the identifier and display name
	// entries between them are required in both character widths.
	if (!BothOrNeither(ops.DeviceAdded, ops.DeviceRemoved))
		return Refuse("DeviceAdded without DeviceRemoved or vice versa");
	if (!ops.GetDeviceIdA || !ops.GetDeviceDisplayNameA) return Refuse("GetDeviceIdA or GetDeviceDisplayNameA is missing");
	if (!ops.GetDeviceIdW || !ops.GetDeviceDisplayNameW) return Refuse("GetDeviceIdW or GetDeviceDisplayNameW is missing");
	if (!BothOrNeither(ops.GetDeviceMakeA, ops.GetDeviceMakeW))
		return Refuse("GetDeviceMakeA without GetDeviceMakeW or vice versa");
	if (!BothOrNeither(ops.GetDeviceModelA, ops.GetDeviceModelW))
		return Refuse("GetDeviceModelA without GetDeviceModelW or vice versa");
	if (!BothOrNeither(ops.GetDeviceSerialNumberA, ops.GetDeviceSerialNumberW))
		return Refuse("GetDeviceSerialNumberA without GetDeviceSerialNumberW or vice versa");
	if (types & ndtCaptureDevice) N_CHECK(CheckCaptureEntries(ops, table.minor, types));
	if (types & ndtBiometricDevice) N_CHECK(CheckBiometricEntries(ops, types));
	return N_OK;
}

NResult DeviceModuleDescribe(HNPlugin hPlugin, NModuleDeviceHandle hDevice, NDeviceDescription *pDescription) noexcept
{
	NDeviceModuleTable table;
	N_CHECK(DeviceModuleTableOf(hPlugin, &table));
	const NDeviceModuleOperations &ops = *table.pOperations;
	NDeviceType deviceType = ndtNone;
	// The entry is optional: without it the kind stays ndtNone.
	if (ops.GetDeviceType) N_CHECK(ops.GetDeviceType(hDevice, &deviceType));
	if (deviceType & ndtAll) return NSetError(N_E_ARGUMENT, "Specified hDevice reported device type is invalid");
	pDescription->deviceType = DeviceTypeCompleteGroups(deviceType);
	// Cleared first, so a module without GetDeviceParent yields a device with no parent, not
	// leftover values.
	pDescription->hParentPlugin = nullptr;
	pDescription->hParentDevice = nullptr;
	if (ops.GetDeviceParent) N_CHECK(ops.GetDeviceParent(hDevice, &pDescription->hParentPlugin, &pDescription->hParentDevice));
	NDeviceType supported = ndtNone;
	N_CHECK(DeviceModuleSupportedTypes(table, &supported));
	// Both sides are group-completed, so like is compared with like. A single bit outside the
	// module's kinds is enough to refuse the device.
	if ((pDescription->deviceType & ~supported) != 0)
		return NSetError(N_E_ARGUMENT, "Specified hDevice reported device type is not in specified hPlugin supported device types");
	return N_OK;
}
