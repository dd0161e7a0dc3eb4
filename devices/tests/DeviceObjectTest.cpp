// Device objects: type choice, kinds read back, capture through the module,
// version-dependent entries and the capturing-changed listeners.

#include "DevicesTestFixture.h"

#include <NBiometricDevices.h>

#include <thread>

namespace DeviceObjectCases
{

using namespace FakeDevices;

namespace
{

// Uses EXPECT and not ASSERT, which cannot stand in a function that returns a value. On failure
// the caller goes on with a null type unless one was written.
HNType TypeOf(HNObject hObject)
{
	HNType hType = nullptr;
	EXPECT_GE(NObjectGetType(hObject, &hType), 0);
	return hType;
}

// Devices of many kinds are reported by one module, and each object is compared with a row of the
// table: its type, the kind it reads back and its media type.
TEST_F(DevicesTest, TheObjectTypeFollowsTheReportedKind)
{
	// The mask takes in every kind of the table, also the 0x100 bit of the "wide" row, so no
	// report is refused for its kind.
	FakeModule &module = NewModule(u"Kinds", 0x1FFu);
	// Scanner kinds need the scanner entries, which no device here reaches.
	module.ops.CancelBiometricDevice = [](NModuleDeviceHandle, HNDevice) { return N_OK; };
	module.ops.CaptureFScanner = [](NModuleDeviceHandle, NInt32, NInt32, NInt32, NInt32, NInt32, NInt, NInt32 *,
									 HNObject **, NInt *, HNImage *, NDevicePreviewProc, HNDevice) { return N_OK; };
	module.ops.CaptureIrisScanner = [](NModuleDeviceHandle, NInt32, NInt32, NInt32, NInt32, NInt, NInt32 *,
										HNObject **, NInt *, HNImage *, NDevicePreviewProc, HNDevice) { return N_OK; };
	Register(module);
	HNDeviceManager hManager = Manager(ndtAll);
	// A kind reads back with its group bits, and mixed kinds join them: 0x41 | 0xC0 is 0xC1 for
	// "both", and 0x0E | 0x22 is 0x2E for "finger and iris". Capture and scanner kinds together
	// give a plain device. A media type of 0 marks the rows that are not capture devices.
	const struct
	{
		const char *id;
		NDeviceType kind;
		HNType (*typeOf)(void);
		NDeviceType readBack;
		NMediaType mediaType;
	} cases[] = {
		{"plain", 0, NDeviceTypeOf, 0, static_cast<NMediaType>(0)},
		{"camera", ndtCamera, NCameraTypeOf, 0x41, static_cast<NMediaType>(2)},
		{"microphone", ndtMicrophone, NMicrophoneTypeOf, 0xC0, static_cast<NMediaType>(1)},
		{"both", ndtCamera | ndtMicrophone, NCaptureDeviceTypeOf, 0xC1, static_cast<NMediaType>(3)},
		{"scanning camera", ndtCamera | ndtFingerScanner, NDeviceTypeOf, 0x4F, static_cast<NMediaType>(0)},
		{"finger", ndtFingerScanner, NFingerScannerTypeOf, 0x0E, static_cast<NMediaType>(0)},
		{"palm", ndtPalmScanner, NPalmScannerTypeOf, 0x16, static_cast<NMediaType>(0)},
		{"hands", ndtFingerScanner | ndtPalmScanner, NFScannerTypeOf, 0x1E, static_cast<NMediaType>(0)},
		{"iris", ndtIrisScanner, NIrisScannerTypeOf, 0x22, static_cast<NMediaType>(0)},
		{"finger and iris", ndtFingerScanner | ndtIrisScanner, NBiometricDeviceTypeOf, 0x2E,
			static_cast<NMediaType>(0)},
		{"wide", 0x101, NCameraTypeOf, 0x80000041u, static_cast<NMediaType>(2)},
	};
	// Reported in the order of the table, so the index in the manager is also the row.
	for (const auto &c : cases) module.ReportAdded(module.AddDevice(c.id, c.kind));
	ASSERT_EQ(DeviceIds(hManager).size(), std::size(cases));
	for (size_t i = 0; i < std::size(cases); ++i)
	{
		SCOPED_TRACE(cases[i].id);
		HNDevice hDevice = DeviceAt(hManager, static_cast<NInt>(i));
		EXPECT_EQ(TypeOf(hDevice), cases[i].typeOf());
		NDeviceType kind = 0;
		ASSERT_GE(NDeviceGetDeviceType(hDevice, &kind), 0);
		EXPECT_EQ(kind, cases[i].readBack);
		NMediaType mediaType = static_cast<NMediaType>(-1);
		// The media type is asked only of capture devices; the other rows have none to give.
		if (cases[i].mediaType != 0)
		{
			ASSERT_GE(NCaptureDeviceGetMediaType(hDevice, &mediaType), 0);
			EXPECT_EQ(mediaType, cases[i].mediaType);
		}
	}
	// A plain capture device cannot start; a microphone can't give frames.
	EXPECT_EQ(NCaptureDeviceStartCapturing(DeviceAt(hManager, 3)), N_E_NOT_IMPLEMENTED);
	HNImage hImage = nullptr;
	// Index 2 is the microphone: a capture device, but not the camera type this entry asks for.
	EXPECT_EQ(NCameraGetFrame(DeviceAt(hManager, 2), &hImage), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hDevice type is not the one that is expected", "hDevice");
}

// The fake holds formats and a media type, but its module declares version 1.0, so the answers
// must come without asking for them.
TEST_F(DevicesTest, AModuleOfVersionOneZeroHasNoFormats)
{
	FakeModule &module = NewModule(u"Old", ndtCamera);
	// Set before Register(), so the version is in place when the module is registered.
	module.versions = {0x0100, 0x0100};
	Register(module);
	HNDeviceManager hManager = Manager(ndtCamera);
	FakeDevice &camera = module.AddDevice("cam");
	camera.formats = {{640, 480, 30, 1}};
	camera.currentFormat = 0;
	// Differs on purpose from the 2 expected below, which is the value that follows from the
	// camera kind.
	camera.mediaType = static_cast<NMediaType>(1);
	module.ReportAdded(camera);
	HNDevice hDevice = DeviceAt(hManager, 0);
	// Neither null nor usable, so the null checked below must have been written by the call; the
	// count of -1 and the format handle serve the same end.
	HNMediaFormat *arhFormats = reinterpret_cast<HNMediaFormat *>(1);
	NInt count = -1;
	ASSERT_GE(NCaptureDeviceGetFormats(hDevice, &arhFormats, &count), 0);
	EXPECT_EQ(arhFormats, nullptr);
	EXPECT_EQ(count, 0);
	HNMediaFormat hFormat = reinterpret_cast<HNMediaFormat>(1);
	ASSERT_GE(NCaptureDeviceGetCurrentFormat(hDevice, &hFormat), 0);
	EXPECT_EQ(hFormat, nullptr);
	// Reading formats succeeds with nothing to show, but setting one is an error, as a success
	// would hide that nothing changed.
	EXPECT_EQ(NCaptureDeviceSetCurrentFormat(hDevice, nullptr), N_E_NOT_SUPPORTED);
	EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, "The specified device does not support change of camera video formats", nullptr);
	NMediaType mediaType;
	ASSERT_GE(NCaptureDeviceGetMediaType(hDevice, &mediaType), 0);
	EXPECT_EQ(mediaType, 2);
}

// Counts in an atomic, since the module may call from a thread of its own.
void CountCall(HNDevice, void *pParam)
{
	++*static_cast<std::atomic<int> *>(pParam);
}

// The module tells of a capture change through the function and parameter it was given, and the
// listeners are called whether the change was asked for or not.
TEST_F(DevicesTest, CapturingChangesReachTheListenersFromTheModulesThread)
{
	FakeModule &module = Camera();
	HNDeviceManager hManager = Manager(ndtCamera);
	FakeDevice &camera = module.AddDevice("cam");
	module.ReportAdded(camera);
	HNDevice hDevice = DeviceAt(hManager, 0);
	std::atomic<int> calls{0};
	ASSERT_GE(NCaptureDeviceAddCapturingChangedCallback(hDevice, CountCall, &calls), 0);
	ASSERT_GE(NCaptureDeviceStartCapturing(hDevice), 0);
	EXPECT_EQ(calls, 1);
	NBool capturing = NFalse;
	ASSERT_GE(NCaptureDeviceIsCapturing(hDevice, &capturing), 0);
	EXPECT_TRUE(capturing);

	// The camera stops by itself, on a thread of the module's.
	std::thread([&camera] {
		// The state is changed before the call, so a listener that asks would get the new one. The
		// join makes the count final before it is checked.
		camera.capturing = false;
		camera.pCapturingChanged(&camera, camera.pCapturingParam);
	}).join();
	EXPECT_EQ(calls, 2);
	// A parameter of another type makes nothing happen.
	ReportedErrors reported;
	// The parameter is checked before use: the manager is an object but not a capture device, and
	// null is refused with its own code. Both are reported as errors and no listener is called.
	EXPECT_EQ(camera.pCapturingChanged(&camera, hManager), N_E_INVALID_CAST);
	EXPECT_EQ(camera.pCapturingChanged(&camera, nullptr), N_E_NULL_REFERENCE);
	EXPECT_EQ(calls, 2);
	EXPECT_EQ(reported.Take().size(), 2u);
	// Taken off before the next start, so the count is no longer touched by what follows.
	ASSERT_GE(NCaptureDeviceRemoveCapturingChangedCallback(hDevice, CountCall, &calls), 0);

	// Freed while available, a capture device stops capturing first.
	ASSERT_GE(NCaptureDeviceStartCapturing(hDevice), 0);
	module.ReportRemoved(camera);
	EXPECT_FALSE(camera.capturing);
}

}

} // namespace DeviceObjectCases
