// Biometric devices and scanners over a fake scanner module: supported
// lists, argument checks, capture hand-over, preview listeners, biometric
// type and spoof detection.

#include "DevicesTestFixture.h"

#include <NBiometricDevices.h>
#include <NCheck.h>
#include <NImage.h>
#include <NMemory.h>

#include <vector>

namespace BiometricDeviceCases
{

using namespace FakeDevices;

namespace
{

// What the fake scanner answers and what it was asked; one scanner module
// per test.
struct Script
{
	// Read once, when ScannerModule fills in the entries, so a test must clear it before that
	// call. The lists below are read anew at each question and may change later.
	bool hasImpressionList = true;
	std::vector<NInt32> impressionTypes{0, 10};
	std::vector<NInt32> positions{0, 1, 20};
	std::vector<NInt32> eyePositions{1, 2, 3};
	NInt32 status = 1;
	// Capture reads indexes 0 to 4 whenever this is not empty, so a test gives either no values or
	// at least five.
	std::vector<NIntPtr> preview; // values 1 to 5 reported during a capture
	// -1 until a capture comes. An iris capture leaves -1 here too, as it has no impression type
	// to pass on.
	NInt32 capturedImpressionType = -1;
	NInt32 capturedPosition = -1;
	// Counts the calls that got through to the module. A test that expects 0 shows that the
	// library refused the captures by itself.
	NInt captures = 0;
	NBool spoofSupported = NFalse;
	NUInt32 biometricType = 0;
};

// Global because the module's entries are lambdas without captures and have no other way to the
// test's settings.
Script script;

// Returns the full size however many values were copied, so a caller can ask with null first and
// then bring a large enough array. With {5, 99, 7} and room for one value it copies 5 and still
// returns 3.
NInt List(const std::vector<NInt32> &values, NInt32 *arValues, NInt valueCount)
{
	for (NInt i = 0; arValues && i < valueCount && i < static_cast<NInt>(values.size()); ++i)
		arValues[i] = values[static_cast<size_t>(i)];
	return static_cast<NInt>(values.size());
}

// Serves finger, palm and iris captures alike. It writes through all of its output pointers
// without a test, so the library has to pass real ones even when the program asked for no status
// or objects. The image, the array and its objects belong to the caller afterwards.
NResult Capture(NInt32 impressionType, NInt32 position, NInt32 *pStatus, HNObject **parhObjects, NInt *pObjectCount,
	HNImage *phImage, NDevicePreviewProc pPreview, HNDevice hObject)
{
	++script.captures;
	script.capturedImpressionType = impressionType;
	script.capturedPosition = position;
	if (!script.preview.empty())
		pPreview(script.preview[0], script.preview[1], script.preview[2], script.preview[3], script.preview[4], hObject);
	*pStatus = script.status;
	N_CHECK(NImageCreate(npfGrayscale, 4, 3, 0, 0, phImage));
	// Two objects: images stand in for whatever a scanner hands out.
	N_CHECK(NAllocRowRaw(2, sizeof(HNObject), reinterpret_cast<void **>(parhObjects)));
	*pObjectCount = 2;
	for (int i = 0; i < 2; ++i) N_CHECK(NImageCreate(npfGrayscale, 1, 1, 0, 0, &(*parhObjects)[i]));
	return N_OK;
}

// Each test fills in the script, calls ScannerModule once and then works through the public
// functions. DeviceAt numbers the devices in the order in which they were listed.
class BiometricDeviceTest : public DevicesTest
{
protected:
	// The script outlives a single test, so every test begins by putting the defaults back.
	void SetUp() override { script = Script(); }

	// A scanner module with every biometric entry, listing the given kinds.
	FakeModule &ScannerModule(const std::vector<std::pair<std::string, NDeviceType>> &devices)
	{
		FakeModule &module = NewModule(u"Scanners", ndtFingerScanner | ndtPalmScanner | ndtIrisScanner);
		NDeviceModuleOperations &ops = module.ops;
		ops.CancelBiometricDevice = [](NModuleDeviceHandle, HNDevice) { return N_OK; };
		ops.GetFScannerSupportedImpressionTypes = [](NModuleDeviceHandle, NInt32 *arValues, NInt valueCount) {
			return List(script.impressionTypes, arValues, valueCount);
		};
		ops.GetFScannerSupportedPositions = [](NModuleDeviceHandle, NInt32 *arValues, NInt valueCount) {
			return List(script.positions, arValues, valueCount);
		};
		ops.GetIrisScannerSupportedPositions = [](NModuleDeviceHandle, NInt32 *arValues, NInt valueCount) {
			return List(script.eyePositions, arValues, valueCount);
		};
		ops.CaptureFScanner = [](NModuleDeviceHandle, NInt32 impressionType, NInt32 position, NInt32, NInt32, NInt32,
								  NInt, NInt32 *pStatus, HNObject **parhObjects, NInt *pObjectCount, HNImage *phImage,
								  NDevicePreviewProc pPreview, HNDevice hObject) {
			return Capture(impressionType, position, pStatus, parhObjects, pObjectCount, phImage, pPreview, hObject);
		};
		ops.CaptureIrisScanner = [](NModuleDeviceHandle, NInt32 position, NInt32, NInt32, NInt32, NInt,
									 NInt32 *pStatus, HNObject **parhObjects, NInt *pObjectCount, HNImage *phImage,
									 NDevicePreviewProc pPreview, HNDevice hObject) {
			return Capture(-1, position, pStatus, parhObjects, pObjectCount, phImage, pPreview, hObject);
		};
		// Taking the entry away is different from an empty list: without it the library falls back
		// to one value of the scanner's kind, while an empty list supports nothing.
		if (!script.hasImpressionList) ops.GetFScannerSupportedImpressionTypes = nullptr;
		if (script.biometricType)
			ops.GetBiometricDeviceBiometricType = [](NModuleDeviceHandle, NUInt32 *pValue) {
				*pValue = script.biometricType;
				return N_OK;
			};
		Register(module);
		// The manager exists before the devices are reported, so they reach it one by one as
		// additions, in the order given.
		hManager_ = Manager(ndtAll);
		for (const auto &[id, kind] : devices) module.ReportAdded(module.AddDevice(id, kind));
		return module;
	}

	// Asks twice, as a program would: with null for the count, then with an array of just that
	// size. Both answers must agree.
	std::vector<NInt32> Supported(NInt (*get)(HNDevice, NInt32 *, NInt), HNDevice hDevice)
	{
		const NInt count = get(hDevice, nullptr, 0);
		EXPECT_GE(count, 0) << LastErrorMessage();
		// A negative count is an error code. It is turned into an empty vector here, since as a
		// size_t it would ask for an enormous one.
		std::vector<NInt32> values(static_cast<size_t>(count > 0 ? count : 0));
		EXPECT_EQ(get(hDevice, values.data(), count), count);
		return values;
	}

	HNDeviceManager hManager_ = nullptr;
};

TEST_F(BiometricDeviceTest, WithoutAListAScannerSupportsOneValueOfItsKind)
{
	script.hasImpressionList = false;
	ScannerModule({{"palm", ndtPalmScanner}, {"finger", ndtFingerScanner}});
	EXPECT_EQ(Supported(NFScannerGetSupportedImpressionTypes, DeviceAt(hManager_, 0)), std::vector<NInt32>{10});
	EXPECT_EQ(Supported(NFScannerGetSupportedImpressionTypes, DeviceAt(hManager_, 1)), std::vector<NInt32>{0});
	// A palm scanner's plain image capture asks for impression 10 at 20.
	HNImage hImage = nullptr;
	ASSERT_GE(NFScannerCaptureImage(DeviceAt(hManager_, 0), -1, &hImage), 0) << LastErrorMessage();
	EXPECT_NE(hImage, nullptr);
	NObjectFree(hImage);
	EXPECT_EQ(script.capturedImpressionType, 10);
	EXPECT_EQ(script.capturedPosition, 20);
}

// The module lists 5, 99 and 7, and 99 is no impression type, so two values are left. An array
// with room for one is then refused rather than filled in part.
TEST_F(BiometricDeviceTest, ListsKeepOnlyValidValuesInOrder)
{
	script.impressionTypes = {5, 99, 7};
	ScannerModule({{"finger", ndtFingerScanner}});
	HNDevice hScanner = DeviceAt(hManager_, 0);
	EXPECT_EQ(Supported(NFScannerGetSupportedImpressionTypes, hScanner), (std::vector<NInt32>{5, 7}));
	NInt32 one[1] = {};
	EXPECT_EQ(NFScannerGetSupportedImpressionTypes(hScanner, one, 1), N_E_ARGUMENT);
	// The kind of the device is checked even for a mere count: a finger scanner has no iris
	// positions to tell.
	EXPECT_EQ(NIrisScannerGetSupportedPositions(hScanner, nullptr, 0), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hDevice type is not the one that is expected", "hDevice");
}

// Each row is refused for a reason of its own, told by its message. In the second row impression
// 10 and position 1 are both on the scanner's lists, so it is the pair that fails. In the last row
// position 2 is missing from {1, 20}.
TEST_F(BiometricDeviceTest, CapturesAreCheckedBeforeTheModuleIsAsked)
{
	script.positions = {1, 20};
	ScannerModule({{"finger", ndtFingerScanner}, {"iris", ndtIrisScanner}});
	HNDevice hFinger = DeviceAt(hManager_, 0), hIris = DeviceAt(hManager_, 1);
	HNImage hImage = nullptr;
	HNObject *arhObjects = nullptr;
	NInt count = 0;
	const struct
	{
		NResult result;
		const char *message;
		NInt32 impressionType, position;
		NInt timeout;
		HNObject **parhObjects;
		NInt *pCount;
	} cases[] = {
		{N_E_ARGUMENT, "impressionType is invalid", 99, 0, -1, nullptr, nullptr},
		{N_E_ARGUMENT, "Specified impressionType and position are not compatible", 10, 1, -1, nullptr, nullptr},
		{N_E_ARGUMENT_OUT_OF_RANGE, "timeoutMilliseconds is less than minus one", 0, 0, -2, nullptr, nullptr},
		{N_E_ARGUMENT_NULL, "parhObjects is NULL", 0, 0, -1, nullptr, &count},
		{N_E_ARGUMENT_NULL, "pObjectCount is NULL", 0, 0, -1, &arhObjects, nullptr},
		{N_E_NOT_SUPPORTED, "The specified impression type is not supported by the scanner", 1, 0, -1, nullptr,
			nullptr},
		{N_E_NOT_SUPPORTED, "The specified position is not supported by the scanner", 0, 2, -1, nullptr, nullptr},
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(NFScannerCapture(hFinger, c.impressionType, c.position, 0, 0, 1, c.timeout, nullptr, c.parhObjects,
					  c.pCount, &hImage),
			c.result)
			<< c.message;
		// Several rows share a result code, so only the message tells which check refused the
		// call.
		EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), c.message);
		EXPECT_EQ(hImage, nullptr);
	}
	EXPECT_EQ(NIrisScannerCapture(hIris, 1, 0, 0, 1, -2, nullptr, nullptr, nullptr, &hImage), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "timeoutMilliseconds is less than minus one", "timeoutMilliseconds");
	// Changed after the module was registered, which works because the entry reads the script at
	// each call. Position 3 was on the default list and is now missing.
	script.eyePositions = {1, 2};
	EXPECT_EQ(NIrisScannerCaptureImage(hIris, 3, -1, &hImage), N_E_NOT_SUPPORTED);
	EXPECT_EQ(script.captures, 0);
}

TEST_F(BiometricDeviceTest, AnEmptyListRefusesEveryCapture)
{
	script.impressionTypes = {};
	ScannerModule({{"finger", ndtFingerScanner}});
	HNImage hImage = nullptr;
	for (NInt32 impressionType : {0, 10, 29})
	{
		// Impression 10 goes with position 20 and the others with 0, so the pair itself is
		// acceptable and the empty list is what refuses the capture.
		const NInt32 position = impressionType == 10 ? 20 : 0;
		EXPECT_EQ(NFScannerCapture(DeviceAt(hManager_, 0), impressionType, position, 0, 0, 1, -1, nullptr, nullptr,
					  nullptr, &hImage),
			N_E_NOT_SUPPORTED);
		EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, "The specified impression type is not supported by the scanner", nullptr);
	}
	EXPECT_EQ(script.captures, 0);
}

TEST_F(BiometricDeviceTest, ACaptureHandsOutEverythingAndReachesThePreviewListeners)
{
	script.impressionTypes = {2, 3}; // rolled finger impressions only
	script.preview = {11, 12, 13, 14, 15};
	script.status = 7;
	ScannerModule({{"finger", ndtFingerScanner}});
	HNDevice hScanner = DeviceAt(hManager_, 0);
	// Static so that the listener, a plain function without captures, can reach it. It is cleared
	// because it would keep its contents if the test ran again in the same process.
	static std::vector<std::vector<NIntPtr>> previews;
	previews.clear();
	const NBiometricDevicePreviewCallback listener = [](HNDevice, NIntPtr v2, NIntPtr v3, NIntPtr v4, NIntPtr v5,
														 void *pParam) {
		previews.push_back({v2, v3, v4, v5, reinterpret_cast<NIntPtr>(pParam)});
	};
	EXPECT_EQ(NFScannerAddPreviewCallback(hScanner, nullptr, nullptr), N_E_ARGUMENT_NULL);
	ASSERT_GE(NFScannerAddPreviewCallback(hScanner, listener, reinterpret_cast<void *>(1)), 0);
	// The same function is added twice with different parameters. Both registrations count, and
	// the parameter tells them apart when one is removed below.
	ASSERT_GE(NFScannerAddPreviewCallback(hScanner, listener, reinterpret_cast<void *>(2)), 0);

	NInt32 status = 0;
	HNObject *arhObjects = nullptr;
	NInt count = 0;
	HNImage hImage = nullptr;
	// "Any finger" takes the scanner's first finger impression.
	ASSERT_GE(NFScannerCapture(hScanner, 0, 0, 0, 0, 1, -1, &status, &arhObjects, &count, &hImage), 0)
		<< LastErrorMessage();
	EXPECT_EQ(script.capturedImpressionType, 2);
	EXPECT_EQ(status, 7);
	EXPECT_EQ(count, 2);
	EXPECT_NE(hImage, nullptr);
	// Each listener gets the second to fifth values, 12 to 15, and its own parameter. The first
	// value, 11, is not handed on.
	EXPECT_EQ(previews, (std::vector<std::vector<NIntPtr>>{{12, 13, 14, 15, 1}, {12, 13, 14, 15, 2}}));
	NObjectFreeArray(arhObjects, count);
	NObjectFree(hImage);

	// Without the status and objects asked for, the module's are freed.
	ASSERT_GE(NFScannerRemovePreviewCallback(hScanner, listener, reinterpret_cast<void *>(1)), 0);
	ASSERT_GE(NFScannerCaptureImage(hScanner, 100, &hImage), 0);
	NObjectFree(hImage);
	// Two previews from the first capture and one from the second, as only the listener with
	// parameter 2 is left.
	EXPECT_EQ(previews.size(), 3u);
}

TEST_F(BiometricDeviceTest, TheBiometricTypeComesFromTheModuleOrTheKinds)
{
	ScannerModule({{"finger", ndtFingerScanner}, {"finger and iris", ndtFingerScanner | ndtIrisScanner},
		{"palm", ndtPalmScanner}});
	// A finger scanner gives 8 and a palm scanner 0x20000. The device of two kinds gives 8 for
	// finger, 0x10 for iris and an additional 1, which is 0x19 together.
	const NUInt32 expected[] = {8, 8 + 0x10 + 1, 0x20000};
	for (NInt i = 0; i < 3; ++i)
	{
		NUInt32 value = 0;
		ASSERT_GE(NBiometricDeviceGetBiometricType(DeviceAt(hManager_, i), &value), 0) << LastErrorMessage();
		EXPECT_EQ(value, expected[i]) << i;
	}
	// Starts at 1 so that the 0 read afterwards shows that the call wrote the value.
	NUInt16 vendor = 1;
	EXPECT_GE(NBiometricDeviceGetVendorId(DeviceAt(hManager_, 0), &vendor), 0);
	EXPECT_EQ(vendor, 0);
	// No spoof detection: switching it off works, on does not.
	EXPECT_GE(NBiometricDeviceSetSpoofDetection(DeviceAt(hManager_, 0), NFalse), 0);
	EXPECT_EQ(NBiometricDeviceSetSpoofDetection(DeviceAt(hManager_, 0), NTrue), N_E_NOT_SUPPORTED);
	EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, "Spoof detection is not supported for the biometric device", nullptr);
	EXPECT_GE(NBiometricDeviceStartSequence(DeviceAt(hManager_, 0)), 0);
	EXPECT_GE(NBiometricDeviceEndSequence(DeviceAt(hManager_, 0)), 0);
}

TEST_F(BiometricDeviceTest, AModuleTypeThatIsNoneIsReducedToItsLowestBit)
{
	// Must be set before ScannerModule, which installs the entry only for a value other than 0.
	// The module then answers 0x40000008, whose lowest set bit is 8, the same value that a finger
	// scanner gets from its kind.
	script.biometricType = 0x40000000u | 8u;
	ScannerModule({{"finger", ndtFingerScanner}});
	NUInt32 value = 0;
	ASSERT_GE(NBiometricDeviceGetBiometricType(DeviceAt(hManager_, 0), &value), 0);
	// Cut to its lowest bit, which is no type: the kinds decide.
	EXPECT_EQ(value, 8u);
}

}

} // namespace BiometricDeviceCases
