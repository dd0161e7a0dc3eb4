// The module contract: group completion and masks, the interface check of a
// module's table with the version rule.

#include "DevicesTestFixture.h"

#include <NPlugins.h>
#include <VgxCisco.h>
#include <VgxMedia.h>
#include <VgxMobotix.h>
#include <VgxProsillica.h>

#include <functional>
#include <string>

namespace DeviceContractCases
{

using namespace FakeDevices;

namespace
{

// Checks what a device manager accepts, how it judges a module's operations table, and how the
// four camera modules describe themselves. The mask tests create managers straight from a
// requested type mask and read back the completed one. The table tests take a fake module, alter
// its operations and version range, and then register it; the outcome is read from the plug-in's
// state and kept error, so the alterations must come before the registration. The last test
// registers nothing and only queries the module handles.
class DeviceMaskTest : public DevicesTest
{
};

TEST_F(DeviceMaskTest, ManagerMasksTakeTheFirstGroupRuleOnly)
{
	// A requested bit pulls in the rest of its group, but once one rule has matched no second one
	// is applied. 0x40 adds 0x81 and gives 0xC1, and 0x02 alone adds 0x3C and gives 0x3E.
	// Together, 0x42 becomes 0xC3: only the 0x40 rule ran, as both would have given 0xFF. The top
	// bit stays set and brings in the whole low byte.
	const struct
	{
		NDeviceType requested;
		NDeviceType normalized;
	} cases[] = {{0x40, 0xC1}, {0x42, 0xC3}, {0x80000000u, 0x800000FFu}, {0x02, 0x3E}, {0x04, 0x1C}, {0x01, 0x01},
		{0x80, 0x80}};
	for (const auto &c : cases)
	{
		HNDeviceManager hManager = Manager(c.requested, false, false);
		NDeviceType mask = 0;
		ASSERT_GE(NDeviceManagerGetDeviceTypes(hManager, &mask), 0);
		EXPECT_EQ(mask, c.normalized) << std::hex << c.requested;
		Free(hManager);
	}
}

TEST_F(DeviceMaskTest, InvalidMasksAreRefused)
{
	// An empty mask is refused, and so is one with a bit between the low byte and the top bit. The
	// top bit does not excuse such a bit: 0x80000000 passes in the test above, while 0x80000100
	// fails here.
	for (NDeviceType requested : {0x100u, 0u, 0x7FFFFF00u, 0x80000100u})
	{
		HNDeviceManager hManager = reinterpret_cast<HNDeviceManager>(1);
		EXPECT_EQ(NDeviceManagerCreate(requested, NTrue, NTrue, &hManager), N_E_ARGUMENT);
		EXPECT_LAST_ERROR(N_E_ARGUMENT, "deviceTypes is invalid", "deviceTypes");
	}
	// The mask is valid here, so the missing output pointer is the only thing that can be refused.
	EXPECT_EQ(NDeviceManagerCreate(ndtCamera, NTrue, NTrue, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "phDeviceManager is NULL", "phDeviceManager");
}

TEST_F(DeviceMaskTest, ThePluginManagerGetterClearsTheErrorFirst)
{
	// An error is planted first, so that finding none after the successful call proves the getter
	// cleared it rather than that none was there.
	NErrorSetLastA(N_E_FAILED, "earlier", nullptr, 0, nullptr, NFalse);
	HNPluginManager hPluginManager = nullptr;
	ASSERT_GE(NDeviceManagerGetPluginManager(&hPluginManager), 0);
	EXPECT_NE(hPluginManager, nullptr);
	EXPECT_NO_LAST_ERROR();
	EXPECT_EQ(NDeviceManagerGetPluginManager(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pValue is NULL", "pValue");
	// The library owns it: a caller cannot free it.
	NObjectFree(hPluginManager);
	// Asking again after the attempted free must give the same handle as before.
	HNPluginManager hAgain = nullptr;
	ASSERT_GE(NDeviceManagerGetPluginManager(&hAgain), 0);
	EXPECT_EQ(hAgain, hPluginManager);
}

TEST_F(DeviceMaskTest, LibraryInformationIsTheModules)
{
	NDevicesInfoA info{};
	ASSERT_GE(NDevicesGetInfoA(&info), 0);
	EXPECT_STREQ(info.Title, "Kelvarith Devices 4.1");
	EXPECT_STREQ(info.Product, "Kelvarith Devices");
	EXPECT_EQ(info.VersionMajor, 4);
	EXPECT_EQ(info.VersionMinor, 1);
	NDevicesInfoW wide{};
	ASSERT_GE(NDevicesGetInfoW(&wide), 0);
	EXPECT_EQ(std::u16string(wide.Company), u"Kelvarith");
}

// One alteration of a fake module's table and the verdict expected of it. The version holds the
// major number in its high byte and the minor in its low byte, so 0x0102 is 1.2. An empty change
// leaves the table as the fake module supplies it.
struct CheckCase
{
	const char *name;
	NDeviceType supported;
	NVersion highest;
	std::function<void(NDeviceModuleOperations &)> change;
	const char *message; // nullptr: the table passes
};

// Fills both the cancel and the end-of-sequence entries, which share this signature; the rows only
// need the entry to be non-null.
NResult AnyResult(NModuleDeviceHandle, HNDevice)
{
	return N_OK;
}

// Fills the two spoof detection entries that report a flag, leaving the matching setter null.
NResult AnyFlag(NModuleDeviceHandle, NBool *)
{
	return N_OK;
}

// Only the entries a microphone-and-camera module needs: 0, 6, 8 to 11, 18 to
// 21 and 38.
void Minimal(NDeviceModuleOperations &ops)
{
	// The copy must be taken before the table is cleared, because ops is both the source and the
	// target.
	const NDeviceModuleOperations full = ops;
	ops = {};
	ops.GetSupportedDeviceTypes = full.GetSupportedDeviceTypes;
	ops.GetDeviceType = full.GetDeviceType;
	ops.GetDeviceIdA = full.GetDeviceIdA;
	ops.GetDeviceIdW = full.GetDeviceIdW;
	ops.GetDeviceDisplayNameA = full.GetDeviceDisplayNameA;
	ops.GetDeviceDisplayNameW = full.GetDeviceDisplayNameW;
	ops.StartCameraCapturing = full.StartCameraCapturing;
	ops.GetCameraFrame = full.GetCameraFrame;
	ops.StopCameraCapturing = full.StopCameraCapturing;
	ops.IsCameraCapturing = full.IsCameraCapturing;
	ops.GetMicrophoneSoundSample = full.GetMicrophoneSoundSample;
}

// The smallest table that passes for a plain biometric device. Without the cancel entry the same
// table fails, as the "cancel" row shows, and the finger and iris scanner types need a capture
// entry on top of it.
void Biometric(NDeviceModuleOperations &ops)
{
	Minimal(ops);
	ops.CancelBiometricDevice = AnyResult;
}

// Most rows break one rule in an otherwise accepted table. Some come in pairs that pin the version
// rule: dropping SetCaptureDeviceCurrentFormat fails at 1.1 but passes at 1.0, and the minimal
// table for 0x81 passes at 1.1 but fails at 1.0. The "model" and "serial" rows borrow a make
// getter merely to have one half of a pair set.
const CheckCase checkCases[] = {
	{"top bit", 0x80000001u, 0x0102, nullptr, "Specified plugin reported supported device types are invalid"},
	{"added alone", ndtCamera, 0x0102, [](auto &o) { o.DeviceRemoved = nullptr; },
		"DeviceAdded without DeviceRemoved or vice versa"},
	{"removed alone", ndtCamera, 0x0102, [](auto &o) { o.DeviceAdded = nullptr; },
		"DeviceAdded without DeviceRemoved or vice versa"},
	{"lost alone", ndtCamera, 0x0102, [](auto &o) { o.DeviceAdded = o.DeviceRemoved = nullptr; }, nullptr},
	{"narrow id", ndtCamera, 0x0102, [](auto &o) { o.GetDeviceIdA = nullptr; },
		"GetDeviceIdA or GetDeviceDisplayNameA is missing"},
	{"wide name", ndtCamera, 0x0102, [](auto &o) { o.GetDeviceDisplayNameW = nullptr; },
		"GetDeviceIdW or GetDeviceDisplayNameW is missing"},
	{"make", ndtCamera, 0x0102, [](auto &o) { o.GetDeviceMakeW = nullptr; },
		"GetDeviceMakeA without GetDeviceMakeW or vice versa"},
	{"model", ndtCamera, 0x0102, [](auto &o) { o.GetDeviceModelA = o.GetDeviceMakeA; },
		"GetDeviceModelA without GetDeviceModelW or vice versa"},
	{"serial", ndtCamera, 0x0102, [](auto &o) { o.GetDeviceSerialNumberW = o.GetDeviceMakeW; },
		"GetDeviceSerialNumberA without GetDeviceSerialNumberW or vice versa"},
	{"capture", ndtCamera, 0x0102, [](auto &o) { o.IsCameraCapturing = nullptr; },
		"StartCameraCapturing, StopCameraCapturing or IsCameraCapturing is missing"},
	{"formats 1.1", ndtCamera, 0x0101, [](auto &o) { o.SetCaptureDeviceCurrentFormat = nullptr; },
		"GetCaptureDeviceFormats or GetCaptureDeviceCurrentFormat without SetCaptureDeviceCurrentFormat"},
	{"formats 1.0", ndtCamera, 0x0100, [](auto &o) { o.SetCaptureDeviceCurrentFormat = nullptr; }, nullptr},
	{"frame", ndtCamera, 0x0102, [](auto &o) { o.GetCameraFrame = nullptr; }, "GetCameraFrame is missing"},
	{"microphone without frame", ndtMicrophone, 0x0101, [](auto &o) { o.GetCameraFrame = nullptr; }, nullptr},
	{"microphone 1.1", 0x81, 0x0101, Minimal, nullptr},
	{"microphone 1.0", 0x81, 0x0100, Minimal, "Version too small for microphone device support"},
	{"sound", ndtMicrophone, 0x0102, [](auto &o) { o.GetMicrophoneSoundSample = nullptr; },
		"GetMicrophoneSoundSample is missing"},
	{"vendor", ndtBiometricDevice, 0x0102,
		[](auto &o) {
			// Biometric clears the table first, so the entry under test has to be added after it;
			// the same holds for the rows below.
			Biometric(o);
			o.GetBiometricDeviceVendorId = [](NModuleDeviceHandle, NUInt16 *) { return N_OK; };
		},
		"GetBiometricDeviceVendorId without GetBiometricDeviceProductId or vice versa"},
	{"spoof", ndtBiometricDevice, 0x0102,
		[](auto &o) {
			// Two of the three spoof detection entries are set, which must count as incomplete.
			Biometric(o);
			o.IsBiometricDeviceSpoofDetectionSupported = AnyFlag;
			o.GetBiometricDeviceSpoofDetection = AnyFlag;
		},
		"IsBiometricDeviceSpoofDetectionSupported without "
		"GetBiometricDeviceSpoofDetection/SetBiometricDeviceSpoofDetection or vice versa"},
	{"cancel", ndtBiometricDevice, 0x0102, Minimal, "CancelBiometricDevice is missing"},
	{"sequence", ndtBiometricDevice, 0x0102,
		[](auto &o) {
			// Only the end of the sequence is set; its start stays null.
			Biometric(o);
			o.EndBiometricDeviceSequence = AnyResult;
		},
		"StartBiometricDeviceSequence without EndBiometricDeviceSequence or vice versa"},
	{"finger capture", ndtFingerScanner, 0x0102, Biometric, "CaptureFScanner is missing"},
	{"iris capture", ndtIrisScanner, 0x0102, Biometric, "CaptureIrisScanner is missing"},
	{"biometric", ndtBiometricDevice, 0x0102, Biometric, nullptr},
};

TEST_F(DevicesTest, InterfaceCheckGivesEveryMessage)
{
	for (const CheckCase &c : checkCases)
	{
		SCOPED_TRACE(c.name);
		FakeModule &module = NewModule(u"Checked", c.supported);
		// The range is given highest first, and its lower end stays at 1.0 for each row.
		module.versions = {c.highest, 0x0100};
		// Calling an empty std::function would throw, and the "top bit" row has none.
		if (c.change) c.change(module.ops);
		Register(module);
		ASSERT_NE(module.hPlugin, nullptr);
		if (c.message)
		{
			// A refused table gives the same state and code whichever rule it broke, so only the
			// message tells the rules apart.
			EXPECT_EQ(module.State(), npsInterfaceCheckFailed);
			NResult code = 0;
			ASSERT_GE(NPluginGetErrorCode(module.hPlugin, &code), 0);
			EXPECT_EQ(code, N_E_ARGUMENT);
			EXPECT_EQ(PluginErrorMessage(module.hPlugin), c.message);
		}
		else
			EXPECT_EQ(module.State(), npsUnplugged) << PluginErrorMessage(module.hPlugin);
	}
}

TEST_F(DevicesTest, AVersionOfAnotherMajorIsNeverSelected)
{
	FakeModule &module = NewModule(u"Major2", ndtCamera);
	// The whole range, 2.0 to 2.1, lies in major version 2. The module ends in a state of its own,
	// distinct from a failed table check.
	module.versions = {0x0201, 0x0200};
	Register(module);
	EXPECT_EQ(module.State(), npsNoInterfaceVersion);
}


// Hosts and the plug-in manager go by these texts and numbers: each camera
// module's must stay as released.
TEST_F(DevicesTest, EachCameraModuleDescribesItselfAsReleased)
{
	// VgxMedia alone has a priority above zero and names an incompatible plug-in; the other three
	// expect an empty text there.
	const struct
	{
		HNModule (*moduleOf)();
		const char16_t *name, *title, *product, *pluginName;
		NInt priority;
		const char16_t *incompatible;
	} cases[] = {
		{VgxMediaModuleOf, u"VgxMedia", u"Kelvarith Devices Media Module 4.1", u"Kelvarith Devices General Modules",
			u"Media", 1, u"VgxVideoCapture"},
		{VgxProsillicaModuleOf, u"VgxProsillica", u"Kelvarith Devices Prosillica Module 4.1",
			u"Kelvarith Devices Camera Modules", u"Prosillica", 0, u""},
		{VgxCiscoModuleOf, u"VgxCisco", u"Kelvarith Devices Cisco Module 4.1", u"Kelvarith Devices Camera Modules",
			u"Cisco", 0, u""},
		{VgxMobotixModuleOf, u"VgxMobotix", u"Kelvarith Devices Mobotix Module 4.1", u"Kelvarith Devices Camera Modules",
			u"Mobotix", 0, u""},
	};
	for (const auto &c : cases)
	{
		// Narrows each UTF-16 unit to one char, which is enough for these ASCII names.
		SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
		HNModule hModule = c.moduleOf();
		ASSERT_NE(hModule, nullptr);
		// The check inside is an EXPECT because an ASSERT cannot be used in a function that
		// returns a value. The buffer starts zeroed, so a failed getter yields an empty text and
		// the comparison fails too.
		const auto text = [hModule](NResult (*get)(HNModule, NWChar *, NInt)) {
			NWChar value[128] = {};
			EXPECT_GE(get(hModule, value, 128), 0);
			return std::u16string(value);
		};
		EXPECT_EQ(text(NModuleGetNameW), c.name);
		EXPECT_EQ(text(NModuleGetTitleW), c.title);
		EXPECT_EQ(text(NModuleGetProductW), c.product);
		EXPECT_EQ(text(NModuleGetCompanyW), u"Kelvarith");
		EXPECT_EQ(text(NModuleGetCopyrightW), u"Copyright (C) Kelvarith. All rights reserved.");
		// The same helper for getters that take a plug-in module handle; the one module handle
		// serves for both kinds.
		const auto plugin = [hModule](NResult (*get)(HNPluginModule, NWChar *, NInt)) {
			NWChar value[128] = {};
			EXPECT_GE(get(hModule, value, 128), 0);
			return std::u16string(value);
		};
		EXPECT_EQ(plugin(NPluginModuleGetPluginNameW), c.pluginName);
		EXPECT_EQ(plugin(NPluginModuleGetInterfaceTypeW), u"NDeviceManager");
		EXPECT_EQ(plugin(NPluginModuleGetIncompatiblePluginsW), c.incompatible);
		NUInt32 options = 0;
		// Build and revision are expected to be 0, so they start at -1 to expose a getter that
		// writes nothing. The priority below starts at -1 for the same reason.
		NInt32 major = 0, minor = 0, build = -1, revision = -1;
		NInt priority = -1;
		EXPECT_GE(NModuleGetOptions(hModule, &options), 0);
		EXPECT_GE(NModuleGetVersionMajor(hModule, &major), 0);
		EXPECT_GE(NModuleGetVersionMinor(hModule, &minor), 0);
		EXPECT_GE(NModuleGetVersionBuild(hModule, &build), 0);
		EXPECT_GE(NModuleGetVersionRevision(hModule, &revision), 0);
		EXPECT_GE(NPluginModuleGetPriority(hModule, &priority), 0);
		EXPECT_EQ(options, 0x24u);
		EXPECT_EQ((std::vector<NInt32>{major, minor, build, revision}), (std::vector<NInt32>{4, 1, 0, 0}));
		EXPECT_EQ(priority, c.priority);
		// With no buffer the call returns the number of ranges, which must be one before a single
		// range is read.
		ASSERT_EQ(NPluginModuleGetInterfaceVersions(hModule, nullptr, 0), 1);
		NVersionRange range{};
		ASSERT_GE(NPluginModuleGetInterfaceVersions(hModule, &range, 1), 0);
		EXPECT_EQ(range.Highest, N_DEVICE_INTERFACE_VERSION_1_1);
		EXPECT_EQ(range.Lowest, N_DEVICE_INTERFACE_VERSION_1_0);
	}
}

}

} // namespace DeviceContractCases
