// The legacy iris-camera and fingerprint-scanner managers over a fake
// scanner module: both-eye captures (cut crops checked against
// ImageMagick), capture threads, module choice by name, scanners coming and
// going, and finger placement from the preview status.

#include "DevicesTestFixture.h"
#include "manager/ReportGate.h"
#include "module/DevicesState.h"

#include <KitScratchFolder.h>
#include <NCheck.h>
#include <NCore.h>
#include <NBiometricDevices.h>
#include <NCameraMan.h>
#include <NEAttributes.h>
#include <NImageFormat.h>
#include <NImageLoadSave.h>
#include <NMemory.h>
#include <NMonitor.h>
#include <NParameters.h>

#include <KitWatchdog.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace LegacyScannersCases
{

using namespace FakeDevices;

namespace
{

struct Box
{
	NEPosition position;
	NAttributesBox box;
};

// What the fake scanner answers; one scanner script per test.  Captures
// may be made on the objects' capture threads.
struct ScannerScript
{
	std::mutex mutex;
	std::condition_variable changed;
	std::vector<NInt32> eyePositions{nepRight, nepLeft};
	NInt32 status = 1;
	std::vector<Box> boxes; // attributes handed out with a both-eye capture
	std::vector<NInt32> previewStatuses;
	int imagesLeft = -1; // captures that give an image before they wait for a cancel (-1: all)
	// Per scanner: cancelled until its next sequence (captures give
	// nothing), and whether a capture waits for a cancel.
	std::set<NModuleDeviceHandle> cancelled;
	std::set<NModuleDeviceHandle> waiting;
	NResult cancelResult = N_OK;
	NResult captureResult = N_OK;
	std::vector<NInt32> capturedPositions;
	int sequencesStarted = 0;
	int sequencesEnded = 0;
	bool scannerGoing = false; // FPScannerMan announced a removal
	// The threads that cancelled a scanner or ended its sequence.
	std::set<std::thread::id> stoppedBy;
	// Captures hold until a rival call was refused or another capture runs
	// beside them (overlapped).
	bool holdForRival = false;
	int capturesRunning = 0;
	bool overlapped = false;
	int refusals = 0;
};

ScannerScript *script = nullptr;

constexpr int rounds = RoundsForBuild(150, 1000);

// A cancel before the capture starts its sequence would be lost, as with a
// real scanner: stops wait until the capture waits.
void WaitUntilItsCaptureWaits(FakeDevice &device)
{
	std::unique_lock<std::mutex> lock(script->mutex);
	script->changed.wait(lock, [&] { return script->waiting.count(&device) > 0; });
}

// A grayscale pattern that differs per eye position.
NResult PatternImage(NInt32 position, NUInt32 width, NUInt32 height, HNImage *phImage)
{
	std::vector<NByte> pixels(static_cast<size_t>(width) * height);
	for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<NByte>(i * 7 + static_cast<size_t>(position) * 50);
	return NImageCreateFromDataEx(npfGrayscale, width, height, width, width, pixels.data(), pixels.size(), 0, phImage);
}

const NUInt32 wholeWidth = 23, wholeHeight = 17;

NResult Fail(NResult code)
{
	return NErrorSetLastA(code, "The fake scanner failed", nullptr, 0, nullptr, NFalse);
}

NResult Capture(NModuleDeviceHandle hDevice, NInt32 position, NInt32 *pStatus, HNObject **parhObjects, NInt *pObjectCount, HNImage *phImage,
	NDevicePreviewProc pPreview, HNDevice hObject)
{
	std::vector<NInt32> statuses;
	{
		std::unique_lock<std::mutex> lock(script->mutex);
		script->capturedPositions.push_back(position);
		if (script->captureResult < 0) return Fail(script->captureResult);
		statuses = script->previewStatuses;
		if (script->holdForRival)
		{
			if (++script->capturesRunning > 1) script->overlapped = true;
			script->changed.notify_all();
			script->changed.wait(lock, [] { return script->overlapped || script->refusals > 0; });
			--script->capturesRunning;
		}
		if (script->imagesLeft == 0)
		{
			script->waiting.insert(hDevice);
			script->changed.notify_all();
			script->changed.wait(lock, [&] { return script->cancelled.count(hDevice) > 0; });
			script->waiting.erase(hDevice);
			return N_OK;
		}
		if (script->imagesLeft > 0) --script->imagesLeft;
	}
	for (NInt32 status : statuses) pPreview(0, 0, reinterpret_cast<NIntPtr>(&status), 0, 0, hObject);
	*pStatus = script->status;
	if (position != nepBoth) return PatternImage(position, 4 + static_cast<NUInt32>(position) * 2, 3, phImage);
	N_CHECK(PatternImage(position, wholeWidth, wholeHeight, phImage));
	const NInt count = static_cast<NInt>(script->boxes.size());
	N_CHECK(NCAllocRowRaw(static_cast<NSizeType>(count), sizeof(HNObject), reinterpret_cast<void **>(parhObjects)));
	*pObjectCount = count;
	for (NInt i = 0; i < count; ++i)
	{
		const Box &box = script->boxes[static_cast<size_t>(i)];
		N_CHECK(NEAttributesCreate(box.position, &(*parhObjects)[i]));
		N_CHECK(NEAttributesSetBox((*parhObjects)[i], &box.box));
	}
	return N_OK;
}

NResult Cancel(NModuleDeviceHandle hDevice, HNDevice)
{
	std::lock_guard<std::mutex> lock(script->mutex);
	script->stoppedBy.insert(std::this_thread::get_id());
	script->cancelled.insert(hDevice);
	script->changed.notify_all();
	return script->cancelResult < 0 ? Fail(script->cancelResult) : N_OK;
}

// Every call of the objects' callbacks, as text, in order.
struct Recorder
{
	std::mutex mutex;
	std::condition_variable changed;
	std::vector<std::string> calls;
	std::vector<std::pair<HNImage, HNImage>> irises; // clones

	void Add(const std::string &call)
	{
		std::lock_guard<std::mutex> lock(mutex);
		calls.push_back(call);
		changed.notify_all();
	}
	void WaitFor(size_t count)
	{
		std::unique_lock<std::mutex> lock(mutex);
		changed.wait(lock, [&] { return calls.size() >= count; });
	}
	std::vector<std::string> Calls()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return calls;
	}
	~Recorder()
	{
		for (auto [hLeft, hRight] : irises)
		{
			NObjectFree(hLeft);
			NObjectFree(hRight);
		}
	}
};

std::string Id(HNObject hObject, NInt (*getId)(HNObject, NAChar *))
{
	const NInt length = getId(hObject, nullptr);
	EXPECT_GE(length, 0);
	std::string id(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
	EXPECT_EQ(getId(hObject, id.data()), length);
	id.resize(id.size() - 1);
	return id;
}

std::vector<NByte> GrayPixels(HNImage hImage, NUInt32 *pWidth = nullptr, NUInt32 *pHeight = nullptr)
{
	NUInt32 width = 0, height = 0;
	EXPECT_GE(NImageGetWidth(hImage, &width), 0);
	EXPECT_GE(NImageGetHeight(hImage, &height), 0);
	NPixelFormat format = 0;
	EXPECT_GE(NImageGetPixelFormat(hImage, &format), 0);
	EXPECT_EQ(format, npfGrayscale);
	std::vector<NByte> pixels(static_cast<size_t>(width) * height);
	EXPECT_GE(NImageCopyToData(hImage, npfGrayscale, width, height, width, pixels.data(), pixels.size(), 0, 0, 0), 0)
		<< LastErrorMessage();
	if (pWidth) *pWidth = width;
	if (pHeight) *pHeight = height;
	return pixels;
}

class LegacyScannersTest : public DevicesTest
{
protected:
	void SetUp() override
	{
		script = &script_;
		// An uninitialisation clears the identifier callbacks only: the
		// others an earlier test set would outlive their parameters.
		ASSERT_GE(FPScannerManInitialize(), 0) << LastErrorMessage();
		ASSERT_GE(FPScannerManSetScannerAddedCallback(nullptr, nullptr), 0);
		ASSERT_GE(FPScannerManSetScannerRemovedCallback(nullptr, nullptr), 0);
		ASSERT_GE(FPScannerManUninitialize(), 0);
	}
	void TearDown() override
	{
		DevicesTest::TearDown();
		script = nullptr;
	}

	// A scanner module of the given kinds with the scanner entries.
	FakeModule &ScannerModule(const std::u16string &name, NDeviceType kinds)
	{
		FakeModule &module = NewModule(name, kinds);
		NDeviceModuleOperations &ops = module.ops;
		ops.CancelBiometricDevice = Cancel;
		ops.StartBiometricDeviceSequence = [](NModuleDeviceHandle hDevice, HNDevice) {
			std::lock_guard<std::mutex> lock(script->mutex);
			++script->sequencesStarted;
			script->cancelled.erase(hDevice);
			return N_OK;
		};
		ops.EndBiometricDeviceSequence = [](NModuleDeviceHandle hDevice, HNDevice hObject) {
			{
				std::lock_guard<std::mutex> lock(script->mutex);
				++script->sequencesEnded;
			}
			return Cancel(hDevice, hObject);
		};
		ops.GetIrisScannerSupportedPositions = [](NModuleDeviceHandle, NInt32 *arValues, NInt valueCount) {
			const std::vector<NInt32> &values = script->eyePositions;
			for (NInt i = 0; arValues && i < valueCount && i < static_cast<NInt>(values.size()); ++i)
				arValues[i] = values[static_cast<size_t>(i)];
			return static_cast<NInt>(values.size());
		};
		ops.CaptureFScanner = [](NModuleDeviceHandle hDevice, NInt32, NInt32 position, NInt32, NInt32, NInt32, NInt,
								  NInt32 *pStatus, HNObject **parhObjects, NInt *pObjectCount, HNImage *phImage,
								  NDevicePreviewProc pPreview, HNDevice hObject) {
			return Capture(hDevice, position, pStatus, parhObjects, pObjectCount, phImage, pPreview, hObject);
		};
		ops.CaptureIrisScanner = [](NModuleDeviceHandle hDevice, NInt32 position, NInt32, NInt32, NInt32, NInt,
									 NInt32 *pStatus, HNObject **parhObjects, NInt *pObjectCount, HNImage *phImage,
									 NDevicePreviewProc pPreview, HNDevice hObject) {
			return Capture(hDevice, position, pStatus, parhObjects, pObjectCount, phImage, pPreview, hObject);
		};
		return module;
	}

	// A module whose devices are reported when it is plugged.
	FakeModule &ModuleWith(const std::u16string &name, NDeviceType kinds, const std::vector<std::string> &ids,
		NDeviceType moduleKinds = 0)
	{
		FakeModule &module = ScannerModule(name, kinds | moduleKinds);
		for (const std::string &id : ids) module.AddDevice(id, kinds);
		module.onPlug = [](FakeModule &m) {
			for (FakeDevice &device : m.devices) m.ReportAdded(device);
		};
		Register(module);
		return module;
	}

	HIrisCamera OnlyIrisCamera()
	{
		irisDevice_ = &ModuleWith(u"Irises", ndtIrisScanner, {"iris"}).devices.front();
		EXPECT_GE(IrisCameraManInitialize(), 0) << LastErrorMessage();
		NInt count = 0;
		EXPECT_GE(IrisCameraManGetIrisCameraCount(&count), 0);
		EXPECT_EQ(count, 1);
		HIrisCamera hIrisCamera = nullptr;
		EXPECT_GE(IrisCameraManGetIrisCamera(0, &hIrisCamera), 0);
		return hIrisCamera;
	}

	HFPScanner OnlyScanner()
	{
		fingerModule_ = &ModuleWith(u"Fingers", ndtFingerScanner, {"finger"});
		fingerDevice_ = &fingerModule_->devices.front();
		EXPECT_GE(FPScannerManInitialize(), 0) << LastErrorMessage();
		HFPScanner hScanner = nullptr;
		EXPECT_GE(FPScannerManGetScanner(0, &hScanner), 0) << LastErrorMessage();
		return hScanner;
	}

	ScannerScript script_;
	FakeDevice *irisDevice_ = nullptr;
	FakeModule *fingerModule_ = nullptr;
	FakeDevice *fingerDevice_ = nullptr;
};

TEST_F(LegacyScannersTest, OneEyeAtATimeGivesTheLeftIrisFromPositionTwo)
{
	HIrisCamera hIrisCamera = OnlyIrisCamera();
	ASSERT_NE(hIrisCamera, nullptr);
	EXPECT_EQ(Id(hIrisCamera, IrisCameraGetIdA), "iris");
	HNImage hLeft = nullptr, hRight = nullptr;
	ASSERT_GE(IrisCameraCapture(hIrisCamera, &hLeft, &hRight), 0) << LastErrorMessage();
	NUInt32 width = 0, height = 0;
	HNImage hExpected = nullptr;
	ASSERT_GE(PatternImage(nepLeft, 8, 3, &hExpected), 0);
	EXPECT_EQ(GrayPixels(hLeft, &width, &height), GrayPixels(hExpected));
	EXPECT_EQ(width, 8u);
	NObjectFree(hExpected);
	ASSERT_GE(PatternImage(nepRight, 6, 3, &hExpected), 0);
	EXPECT_EQ(GrayPixels(hRight, &width, &height), GrayPixels(hExpected));
	EXPECT_EQ(width, 6u);
	NObjectFree(hExpected);
	NObjectFree(hLeft);
	NObjectFree(hRight);
	EXPECT_EQ(script_.capturedPositions, (std::vector<NInt32>{nepRight, nepLeft}));
	EXPECT_EQ(script_.sequencesStarted, 1);
	NBool capturing = NTrue;
	ASSERT_GE(IrisCameraIsCapturing(hIrisCamera, &capturing), 0);
	EXPECT_FALSE(capturing);

	// An eye the scanner cannot tell stands in for the left one.
	script_.eyePositions = {nepUnknown};
	ASSERT_GE(IrisCameraCapture(hIrisCamera, &hLeft, &hRight), 0) << LastErrorMessage();
	EXPECT_NE(hLeft, nullptr);
	EXPECT_EQ(hRight, nullptr);
	NObjectFree(hLeft);
	EXPECT_EQ(IrisCameraCapture(hIrisCamera, nullptr, &hRight), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pHLeftIris is NULL", "pHLeftIris");
}

// The crops of one capture of both eyes equal ImageMagick's -crop of the
// captured image.
TEST_F(LegacyScannersTest, BothEyesAreCutFromOneImageByTheirBoxes)
{
	script_.eyePositions = {nepRight, nepLeft, nepBoth};
	script_.boxes = {{nepRight, {2, 3, 7, 5}}, {nepLeft, {12, 4, 9, 11}}};
	HIrisCamera hIrisCamera = OnlyIrisCamera();
	HNImage hLeft = nullptr, hRight = nullptr;
	ASSERT_GE(IrisCameraCapture(hIrisCamera, &hLeft, &hRight), 0) << LastErrorMessage();
	EXPECT_EQ(script_.capturedPositions, std::vector<NInt32>{nepBoth});

	KitTest::ScratchFolder folder;
	HNImage hWhole = nullptr;
	ASSERT_GE(PatternImage(nepBoth, wholeWidth, wholeHeight, &hWhole), 0);
	HNImageFormat hPng = nullptr;
	ASSERT_GE(NImageFormatGetPng(&hPng), 0);
	const std::string whole = folder.Path("whole.png");
	ASSERT_GE(NImageSaveToFileA(hWhole, whole.c_str(), hPng, nullptr, 0), 0) << LastErrorMessage();
	NObjectFree(hWhole);
	for (const auto &[hIris, box] : {std::pair{hRight, script_.boxes[0].box}, std::pair{hLeft, script_.boxes[1].box}})
	{
		const std::string geometry = std::to_string(box.Width) + "x" + std::to_string(box.Height) + "+" +
			std::to_string(box.X) + "+" + std::to_string(box.Y);
		SCOPED_TRACE(geometry);
		const std::string cut = folder.Path("cut.png");
		const std::string command = "convert '" + whole + "' -crop " + geometry + " +repage '" + cut + "'";
		ASSERT_EQ(std::system(command.c_str()), 0) << command;
		HNImage hCut = nullptr;
		ASSERT_GE(NImageCreateFromFileA(cut.c_str(), nullptr, 0, nullptr, &hCut), 0) << LastErrorMessage();
		NUInt32 width = 0, height = 0;
		EXPECT_EQ(GrayPixels(hIris, &width, &height), GrayPixels(hCut));
		EXPECT_EQ(width, static_cast<NUInt32>(box.Width));
		EXPECT_EQ(height, static_cast<NUInt32>(box.Height));
		NObjectFree(hCut);
	}
	NObjectFree(hLeft);
	NObjectFree(hRight);

	// Another status gives no irises; a box of an unknown eye fails the
	// capture, which still ends its sequence.
	script_.status = 0;
	ASSERT_GE(IrisCameraCapture(hIrisCamera, &hLeft, &hRight), 0);
	EXPECT_EQ(hLeft, nullptr);
	EXPECT_EQ(hRight, nullptr);
	script_.status = 1;
	script_.boxes = {{nepUnknown, {0, 0, 1, 1}}};
	EXPECT_EQ(IrisCameraCapture(hIrisCamera, &hLeft, &hRight), N_E_INVALID_ENUM_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_INVALID_ENUM_ARGUMENT, "Actual position does not match expected position in attributes list",
		nullptr);
	EXPECT_EQ(script_.sequencesStarted, 3);
	EXPECT_EQ(script_.sequencesEnded, 3);
}

TEST_F(LegacyScannersTest, ASecondStartFailsUntilTheStop)
{
	HIrisCamera hIrisCamera = OnlyIrisCamera();
	EXPECT_EQ(IrisCameraStartCapturing(hIrisCamera), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "IrisesAcquiredCallback is not set", nullptr);
	Recorder recorder;
	const IrisesAcquiredCallback acquired = [](HIrisCamera, HNImage hLeft, HNImage hRight, void *pParam) {
		Recorder &r = *static_cast<Recorder *>(pParam);
		HNObject hLeftCopy = nullptr, hRightCopy = nullptr;
		NImageClone(hLeft, &hLeftCopy);
		NImageClone(hRight, &hRightCopy);
		{
			std::lock_guard<std::mutex> lock(r.mutex);
			r.irises.emplace_back(hLeftCopy, hRightCopy);
		}
		r.Add("acquired");
	};
	ASSERT_GE(IrisCameraSetIrisesAcquiredCallback(hIrisCamera, acquired, &recorder), 0);
	for (int round = 0; round < 2; ++round)
	{
		ASSERT_GE(IrisCameraStartCapturing(hIrisCamera), 0) << LastErrorMessage();
		recorder.WaitFor(static_cast<size_t>(round) + 1);
		EXPECT_EQ(IrisCameraStartCapturing(hIrisCamera), N_E_INVALID_OPERATION);
		EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Device is already capturing", nullptr);
		HNImage hLeft = nullptr, hRight = nullptr;
		EXPECT_EQ(IrisCameraCapture(hIrisCamera, &hLeft, &hRight), N_E_INVALID_OPERATION);
		NBool capturing = NFalse;
		ASSERT_GE(IrisCameraIsCapturing(hIrisCamera, &capturing), 0);
		EXPECT_TRUE(capturing);
		ASSERT_GE(IrisCameraStopCapturing(hIrisCamera), 0) << LastErrorMessage();
		ASSERT_GE(IrisCameraIsCapturing(hIrisCamera, &capturing), 0);
		EXPECT_FALSE(capturing);
	}
	ASSERT_EQ(recorder.irises.size(), 2u);
	EXPECT_NE(recorder.irises[0].first, nullptr);
	EXPECT_NE(recorder.irises[0].second, nullptr);

	// The thread's failure waits for the stop.
	script_.captureResult = N_E_IO;
	ASSERT_GE(IrisCameraStartCapturing(hIrisCamera), 0);
	EXPECT_EQ(IrisCameraStopCapturing(hIrisCamera), N_E_IO);
	EXPECT_LAST_ERROR(N_E_IO, "The fake scanner failed", nullptr);
	EXPECT_EQ(recorder.Calls().size(), 2u);
	// Its parameters: a constant placeholder that cannot be set while
	// capturing.
	NChar value[8] = {};
	ASSERT_GE(NObjectGetParameterW(hIrisCamera, IRIS_CAMERA_PARAMETER_DUMMY, nptString, value, sizeof value), 0)
		<< LastErrorMessage();
	EXPECT_EQ(std::u16string(value), u"Dummy");
	script_.captureResult = N_OK;
	script_.imagesLeft = 0;
	ASSERT_GE(IrisCameraStartCapturing(hIrisCamera), 0);
	WaitUntilItsCaptureWaits(*irisDevice_);
	EXPECT_EQ(NObjectSetParameterW(hIrisCamera, IRIS_CAMERA_PARAMETER_DUMMY, nptString, u"x", 2), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Cannot set parameter while iris camera is capturing", nullptr);
	ASSERT_GE(IrisCameraStopCapturing(hIrisCamera), 0) << LastErrorMessage();
}

TEST_F(LegacyScannersTest, NamedModulesArePluggedAndEmptyNamesPassedOver)
{
	FakeModule &a = ModuleWith(u"A", ndtFingerScanner, {"a1"});
	FakeModule &camera = Camera(u"Cams");
	FakeModule &b = ModuleWith(u"B", ndtFingerScanner, {"b1", "b2"});
	FakeModule &c = ModuleWith(u"C", ndtFingerScanner, {"c1"});
	NAChar *szModules = nullptr;
	ASSERT_GE(FPScannerManGetAvailableScannerModulesA(&szModules), 0) << LastErrorMessage();
	EXPECT_EQ(std::string(szModules), "A;B;C");
	NFree(szModules);

	NInt count = 0;
	EXPECT_EQ(FPScannerManGetScannerCount(&count), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "FPScannerMan is not initialized", nullptr);
	ASSERT_GE(FPScannerManInitializeWithModulesA("A;;B"), 0) << LastErrorMessage();
	EXPECT_TRUE(a.plugged);
	EXPECT_TRUE(b.plugged);
	EXPECT_FALSE(c.plugged);
	EXPECT_FALSE(camera.plugged);
	ASSERT_GE(FPScannerManGetScannerCount(&count), 0);
	ASSERT_EQ(count, 3);
	std::vector<std::string> ids;
	for (NInt i = 0; i < count; ++i)
	{
		HFPScanner hScanner = nullptr;
		ASSERT_GE(FPScannerManGetScanner(i, &hScanner), 0);
		ids.push_back(Id(hScanner, FPScannerGetIdA));
	}
	EXPECT_EQ(ids, (std::vector<std::string>{"a1", "b1", "b2"}));
	HFPScanner hFound = nullptr;
	ASSERT_GE(FPScannerManGetScannerByIdW(u"b2", &hFound), 0);
	EXPECT_EQ(Id(hFound, FPScannerGetIdA), "b2");
	ASSERT_GE(FPScannerManGetScannerByIdA("B2", &hFound), 0);
	EXPECT_EQ(hFound, nullptr);
	EXPECT_EQ(FPScannerManGetScanner(3, &hFound), N_E_ARGUMENT_OUT_OF_RANGE);

	// Later initialisations only count.
	ASSERT_GE(FPScannerManInitializeWithModulesA("C"), 0);
	EXPECT_FALSE(c.plugged);
	ASSERT_GE(FPScannerManUninitialize(), 0);
	ASSERT_GE(FPScannerManGetScannerCount(&count), 0);
	ASSERT_GE(FPScannerManUninitialize(), 0);
	EXPECT_EQ(FPScannerManGetScannerCount(&count), N_E_INVALID_OPERATION);
}

TEST_F(LegacyScannersTest, ScannersComeAndGoWithTheirIdentifiers)
{
	FakeModule &module = ModuleWith(u"Fingers", ndtFingerScanner, {"first"}, ndtIrisScanner);
	EXPECT_EQ(FPScannerManSetScannerAddedCallback(nullptr, nullptr), N_E_INVALID_OPERATION);
	ASSERT_GE(FPScannerManInitialize(), 0) << LastErrorMessage();
	Recorder recorder;
	ASSERT_GE(FPScannerManSetScannerAddedCallback(
				  [](HFPScanner hScanner, void *pParam) {
					  static_cast<Recorder *>(pParam)->Add("added " + Id(hScanner, FPScannerGetIdA));
				  },
				  &recorder),
		0);
	ASSERT_GE(FPScannerManSetScannerAddedCallbackA(
				  [](const NAChar *szId, void *pParam) { static_cast<Recorder *>(pParam)->Add("addedA " + std::string(szId)); },
				  &recorder),
		0);
	ASSERT_GE(FPScannerManSetScannerAddedCallbackW(
				  [](const NWChar *szId, void *pParam) {
					  static_cast<Recorder *>(pParam)->Add("addedW " + Narrow(szId));
				  },
				  &recorder),
		0);
	ASSERT_GE(FPScannerManSetScannerRemovedCallback(
				  [](HFPScanner hScanner, void *pParam) {
					  static_cast<Recorder *>(pParam)->Add("removed " + Id(hScanner, FPScannerGetIdA));
				  },
				  &recorder),
		0);
	ASSERT_GE(FPScannerManSetScannerRemovedCallbackA(
				  [](const NAChar *szId, void *pParam) {
					  static_cast<Recorder *>(pParam)->Add("removedA " + std::string(szId));
				  },
				  &recorder),
		0);
	ASSERT_GE(FPScannerManSetScannerRemovedCallbackW(
				  [](const NWChar *szId, void *pParam) {
					  static_cast<Recorder *>(pParam)->Add("removedW " + Narrow(szId));
				  },
				  &recorder),
		0);

	FakeDevice &second = module.AddDevice("second", ndtFingerScanner);
	module.ReportAdded(second);
	// A finger and iris scanner is no fingerprint scanner object: the
	// manager lists none for it, yet tells its removal by identifier.
	FakeDevice &both = module.AddDevice("both", ndtFingerScanner | ndtIrisScanner);
	module.ReportAdded(both);
	NInt count = 0;
	ASSERT_GE(FPScannerManGetScannerCount(&count), 0);
	EXPECT_EQ(count, 2);
	module.ReportRemoved(both);
	module.ReportRemoved(module.devices.front());
	ASSERT_GE(FPScannerManGetScannerCount(&count), 0);
	EXPECT_EQ(count, 1);
	EXPECT_EQ(recorder.Calls(),
		(std::vector<std::string>{"added second", "addedA second", "addedW second", "removedA both", "removedW both",
			"removed first", "removedA first", "removedW first"}));
}

TEST_F(LegacyScannersTest, APlacedFingerIsToldOnceUntilItIsRemoved)
{
	script_.previewStatuses = {0, 0, 2, 3, 22, 22};
	HFPScanner hScanner = OnlyScanner();
	Recorder recorder;
	ASSERT_GE(FPScannerSetFingerPlacedCallback(
				  hScanner, [](HFPScanner, void *pParam) { static_cast<Recorder *>(pParam)->Add("placed"); }, &recorder),
		0);
	ASSERT_GE(FPScannerSetFingerRemovedCallback(
				  hScanner, [](HFPScanner, void *pParam) { static_cast<Recorder *>(pParam)->Add("removed"); }, &recorder),
		0);
	ASSERT_GE(FPScannerSetIsCapturingChangedCallback(
				  hScanner, [](HFPScanner, void *pParam) { static_cast<Recorder *>(pParam)->Add("capturing changed"); },
				  &recorder),
		0);
	ASSERT_GE(FPScannerSetImageScannedCallback(
				  hScanner,
				  [](HFPScanner, HNImage hImage, void *pParam) {
					  NPixelFormat format = 0;
					  NImageGetPixelFormat(hImage, &format);
					  static_cast<Recorder *>(pParam)->Add(format == npfGrayscale ? "gray image" : "other image");
				  },
				  &recorder),
		0);
	ASSERT_GE(FPScannerCapture(hScanner), 0) << LastErrorMessage();
	recorder.WaitFor(5);
	EXPECT_EQ(FPScannerCapture(hScanner), N_E_INVALID_OPERATION);
	NBool capturing = NFalse;
	ASSERT_GE(FPScannerIsCapturing(hScanner, &capturing), 0);
	EXPECT_TRUE(capturing);
	ASSERT_GE(FPScannerStopCapturing(hScanner), 0) << LastErrorMessage();
	EXPECT_EQ(recorder.Calls(),
		(std::vector<std::string>{"capturing changed", "placed", "removed", "gray image", "capturing changed"}));
	EXPECT_EQ(script_.sequencesStarted, 0);
}

TEST_F(LegacyScannersTest, ContinuousCaptureRunsUntilTheStop)
{
	script_.imagesLeft = 3;
	HFPScanner hScanner = OnlyScanner();
	Recorder recorder;
	ASSERT_GE(FPScannerSetImageScannedCallback(
				  hScanner, [](HFPScanner, HNImage, void *pParam) { static_cast<Recorder *>(pParam)->Add("image"); },
				  &recorder),
		0);
	ASSERT_GE(FPScannerStartCapturing(hScanner), 0) << LastErrorMessage();
	recorder.WaitFor(3);
	EXPECT_EQ(FPScannerStartCapturing(hScanner), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Device is already capturing", nullptr);
	ASSERT_GE(FPScannerStopCapturing(hScanner), 0) << LastErrorMessage();
	EXPECT_EQ(recorder.Calls().size(), 3u);
	EXPECT_EQ(script_.sequencesStarted, 1);
	EXPECT_GE(script_.sequencesEnded, 1);
	NBool capturing = NTrue;
	ASSERT_GE(FPScannerIsCapturing(hScanner, &capturing), 0);
	EXPECT_FALSE(capturing);
}

// A stop whose end of sequence fails returns at once; freeing the objects
// still waits for their threads.
TEST_F(LegacyScannersTest, FreeingACapturingObjectWaitsForItsThreadWhenTheEndFails)
{
	script_.imagesLeft = 0;
	script_.cancelResult = N_E_IO;
	HFPScanner hScanner = OnlyScanner();
	FakeDevice &iris = ModuleWith(u"Irises", ndtIrisScanner, {"iris"}).devices.front();
	ASSERT_GE(IrisCameraManInitialize(), 0) << LastErrorMessage();
	HIrisCamera hIrisCamera = nullptr;
	ASSERT_GE(IrisCameraManGetIrisCamera(0, &hIrisCamera), 0);
	ASSERT_GE(IrisCameraSetIrisesAcquiredCallback(hIrisCamera, [](HIrisCamera, HNImage, HNImage, void *) {}, nullptr), 0);

	ReportedErrors reported;
	ASSERT_GE(FPScannerStartCapturing(hScanner), 0);
	WaitUntilItsCaptureWaits(*fingerDevice_);
	EXPECT_EQ(FPScannerStopCapturing(hScanner), N_E_IO);
	ASSERT_GE(IrisCameraStartCapturing(hIrisCamera), 0);
	WaitUntilItsCaptureWaits(iris);
	EXPECT_EQ(IrisCameraStopCapturing(hIrisCamera), N_E_IO);
	NBool capturing = NFalse;
	ASSERT_GE(FPScannerIsCapturing(hScanner, &capturing), 0);
	EXPECT_TRUE(capturing);
	ASSERT_GE(FPScannerManUninitialize(), 0);
	ASSERT_GE(IrisCameraManUninitialize(), 0);
	bool sawFailure = false;
	for (const auto &[code, message] : reported.Take()) sawFailure = sawFailure || code == N_E_IO;
	EXPECT_TRUE(sawFailure);
}

// The scanner module's own thread reports a scanner removed and added again
// while the program initialises and uninitialises FPScannerMan: the walk of
// the new list never meets a device object that a report freed meanwhile.
TEST_F(LegacyScannersTest, InitializationMeetsScannersComingAndGoing)
{
	KitTest::Watchdog watchdog("FPScannerMan initialised while scanners come and go", std::chrono::seconds(120));
	FakeModule &module = ModuleWith(u"Fingers", ndtFingerScanner, {"staying", "coming"});
	// Keeps the module plugged between the rounds, so that its reports land.
	Manager(ndtFingerScanner);
	FakeDevice &coming = module.devices.back();
	std::atomic<bool> done{false};
	std::thread reporter([&] {
		ASSERT_GE(NCoreThreadInit(), 0);
		while (!done)
		{
			module.ReportRemoved(coming);
			module.ReportAdded(coming);
		}
		NCoreThreadUninit();
	});
	for (int round = 0; round < rounds; ++round)
	{
		ASSERT_GE(FPScannerManInitialize(), 0) << LastErrorMessage();
		ASSERT_GE(FPScannerManUninitialize(), 0) << LastErrorMessage();
	}
	done = true;
	reporter.join();
	ASSERT_GE(FPScannerManInitialize(), 0) << LastErrorMessage();
	NInt count = 0;
	ASSERT_GE(FPScannerManGetScannerCount(&count), 0);
	EXPECT_EQ(count, 2);
}

enum class ManEvent
{
	added,
	removed
};

void PrintTo(ManEvent value, std::ostream *os)
{
	const char *const names[] = {"added", "removed"};
	*os << names[static_cast<int>(value)];
}

struct Uninitializing
{
	NResult result = 1;
	std::vector<std::string> idCalls;

	static void Uninitialize(HFPScanner, void *pParam)
	{
		static_cast<Uninitializing *>(pParam)->result = FPScannerManUninitialize();
	}
	static void IdA(const NAChar *szId, void *pParam)
	{
		static_cast<Uninitializing *>(pParam)->idCalls.push_back(szId);
	}
	static void IdW(const NWChar *szId, void *pParam)
	{
		static_cast<Uninitializing *>(pParam)->idCalls.push_back(Narrow(szId));
	}
};

class ScannerCallbackTest : public LegacyScannersTest, public ::testing::WithParamInterface<ManEvent>
{
};

// The program drops FPScannerMan when a scanner comes or goes (a report of
// the module's own thread): the uninitialisation works, the scanner the
// callback was handed is not read after it, and the identifier callbacks it
// cleared are not called.
TEST_P(ScannerCallbackTest, ACallbackMayUninitializeFPScannerMan)
{
	KitTest::Watchdog watchdog("a scanner callback uninitialising FPScannerMan", std::chrono::seconds(60));
	const bool added = GetParam() == ManEvent::added;
	FakeModule &module = ModuleWith(u"Fingers", ndtFingerScanner, {"first"});
	FakeDevice &second = module.AddDevice("second", ndtFingerScanner);
	ASSERT_GE(FPScannerManInitialize(), 0) << LastErrorMessage();
	Uninitializing uninitializing;
	auto setHandle = added ? FPScannerManSetScannerAddedCallback : FPScannerManSetScannerRemovedCallback;
	auto setA = added ? FPScannerManSetScannerAddedCallbackA : FPScannerManSetScannerRemovedCallbackA;
	auto setW = added ? FPScannerManSetScannerAddedCallbackW : FPScannerManSetScannerRemovedCallbackW;
	ASSERT_GE(setHandle(Uninitializing::Uninitialize, &uninitializing), 0);
	ASSERT_GE(setA(Uninitializing::IdA, &uninitializing), 0);
	ASSERT_GE(setW(Uninitializing::IdW, &uninitializing), 0);
	std::thread reporter([&] {
		ASSERT_GE(NCoreThreadInit(), 0);
		if (added)
			module.ReportAdded(second);
		else
			module.ReportRemoved(module.devices.front());
		NCoreThreadUninit();
	});
	reporter.join();
	EXPECT_EQ(uninitializing.result, N_OK) << LastErrorMessage();
	EXPECT_EQ(uninitializing.idCalls, std::vector<std::string>{});
	NInt count = 0;
	EXPECT_EQ(FPScannerManGetScannerCount(&count), N_E_INVALID_OPERATION);
	// FPScannerMan starts afresh.
	ASSERT_GE(FPScannerManInitialize(), 0) << LastErrorMessage();
	ASSERT_GE(FPScannerManGetScannerCount(&count), 0);
	EXPECT_EQ(count, 2); // the module reports both as it is plugged again
}

INSTANTIATE_TEST_SUITE_P(Events, ScannerCallbackTest, ::testing::Values(ManEvent::added, ManEvent::removed),
	[](const ::testing::TestParamInfo<ManEvent> &info) {
		return std::string(info.param == ManEvent::added ? "ScannerAdded" : "ScannerRemoved");
	});

enum class RemovedForm
{
	handle,
	narrow,
	wide
};

void PrintTo(RemovedForm value, std::ostream *os)
{
	const char *const names[] = {"handle", "narrow", "wide"};
	*os << names[static_cast<int>(value)];
}

// Rebuilds FPScannerMan from a scanner-removed callback.
struct Rebuilding
{
	NResult uninitialized = 1;
	NResult initialized = 1;

	void Rebuild()
	{
		uninitialized = FPScannerManUninitialize();
		initialized = FPScannerManInitialize();
	}
	static void Handle(HFPScanner, void *pParam) { static_cast<Rebuilding *>(pParam)->Rebuild(); }
	static void Narrow(const NAChar *, void *pParam) { static_cast<Rebuilding *>(pParam)->Rebuild(); }
	static void Wide(const NWChar *, void *pParam) { static_cast<Rebuilding *>(pParam)->Rebuild(); }
};

class ScannerRebuildTest : public LegacyScannersTest, public ::testing::WithParamInterface<RemovedForm>
{
};

// The program builds its list afresh when a scanner goes: the new list
// holds the scanners present, not the one whose removal is under way.
TEST_P(ScannerRebuildTest, AListRebuiltAtARemovalLacksTheRemovedScanner)
{
	KitTest::Watchdog watchdog("FPScannerMan rebuilt in a scanner-removed callback", std::chrono::seconds(60));
	FakeModule &module = ModuleWith(u"Fingers", ndtFingerScanner, {"first", "second"});
	ASSERT_GE(FPScannerManInitialize(), 0) << LastErrorMessage();
	Rebuilding rebuilding;
	switch (GetParam())
	{
	case RemovedForm::handle: ASSERT_GE(FPScannerManSetScannerRemovedCallback(Rebuilding::Handle, &rebuilding), 0); break;
	case RemovedForm::narrow: ASSERT_GE(FPScannerManSetScannerRemovedCallbackA(Rebuilding::Narrow, &rebuilding), 0); break;
	default: ASSERT_GE(FPScannerManSetScannerRemovedCallbackW(Rebuilding::Wide, &rebuilding), 0); break;
	}
	module.ReportRemoved(module.devices.front());
	EXPECT_EQ(rebuilding.uninitialized, N_OK);
	EXPECT_EQ(rebuilding.initialized, N_OK) << LastErrorMessage();
	NInt count = 0;
	ASSERT_GE(FPScannerManGetScannerCount(&count), 0);
	EXPECT_EQ(count, 1);
	HFPScanner hFound = nullptr;
	FPScannerManGetScannerByIdA("first", &hFound);
	EXPECT_EQ(hFound, nullptr) << "the removed scanner is listed";
	ASSERT_GE(FPScannerManGetScannerByIdA("second", &hFound), 0);
	EXPECT_NE(hFound, nullptr);
	// The next removal leaves none.
	module.ReportRemoved(module.devices.back());
	ASSERT_GE(FPScannerManGetScannerCount(&count), 0);
	EXPECT_EQ(count, 0);
	ASSERT_GE(FPScannerManUninitialize(), 0);
}

INSTANTIATE_TEST_SUITE_P(Forms, ScannerRebuildTest,
	::testing::Values(RemovedForm::handle, RemovedForm::narrow, RemovedForm::wide),
	[](const ::testing::TestParamInfo<RemovedForm> &info) {
		return std::string(info.param == RemovedForm::handle ? "Handle" : info.param == RemovedForm::narrow ? "Narrow" : "Wide");
	});

// What a capture thread's callback asks of the library about its own
// object, and what it is told: a thread cannot wait for itself, so each of
// these fails at once with its reason and the object goes on.
struct OwnThreadCall
{
	const char *name;
	bool iris;
	NResult (*call)(HNObject hObject);
	const char *message;
};

void PrintTo(const OwnThreadCall &c, std::ostream *os)
{
	*os << c.name;
}

const OwnThreadCall ownThreadCalls[] = {
	{"IrisCameraManUninitialize", true, [](HNObject) { return IrisCameraManUninitialize(); },
		"IrisCameraMan cannot be uninitialized on a capture thread of its cameras: freeing a camera waits for its "
		"thread"},
	{"IrisCameraStopCapturing", true, IrisCameraStopCapturing,
		"A capture thread cannot wait for itself to end: stop the capture from another thread"},
	{"FPScannerManUninitialize", false, [](HNObject) { return FPScannerManUninitialize(); },
		"FPScannerMan cannot be uninitialized on a capture thread of its scanners: freeing a scanner waits for its "
		"thread"},
	{"FPScannerStopCapturing", false, FPScannerStopCapturing,
		"A capture thread cannot wait for itself to end: stop the capture from another thread"},
};

struct OwnThreadAnswer
{
	const OwnThreadCall *pCall = nullptr;
	std::mutex mutex;
	std::condition_variable changed;
	bool answered = false;
	NResult result = N_OK;
	std::string message;

	static void Ask(HNObject hObject, void *pParam)
	{
		OwnThreadAnswer &answer = *static_cast<OwnThreadAnswer *>(pParam);
		const NResult result = answer.pCall->call(hObject);
		std::lock_guard<std::mutex> lock(answer.mutex);
		if (answer.answered) return;
		answer.result = result;
		answer.message = result < 0 ? LastErrorMessage() : "";
		answer.answered = true;
		answer.changed.notify_all();
	}
	void Wait()
	{
		std::unique_lock<std::mutex> lock(mutex);
		changed.wait(lock, [&] { return answered; });
	}
};

class OwnThreadTest : public LegacyScannersTest, public ::testing::WithParamInterface<OwnThreadCall>
{
};

TEST_P(OwnThreadTest, ACaptureThreadCallbackCannotWaitForItsOwnThread)
{
	KitTest::Watchdog watchdog(std::string(GetParam().name) + " on its own capture thread", std::chrono::seconds(60));
	OwnThreadAnswer answer;
	answer.pCall = &GetParam();
	HNObject hObject;
	if (GetParam().iris)
	{
		hObject = OnlyIrisCamera();
		ASSERT_GE(IrisCameraSetIrisesAcquiredCallback(
					  hObject, [](HIrisCamera h, HNImage, HNImage, void *p) { OwnThreadAnswer::Ask(h, p); }, &answer),
			0);
		ASSERT_GE(IrisCameraStartCapturing(hObject), 0) << LastErrorMessage();
	}
	else
	{
		hObject = OnlyScanner();
		ASSERT_GE(FPScannerSetIsCapturingChangedCallback(hObject, OwnThreadAnswer::Ask, &answer), 0);
		ASSERT_GE(FPScannerCapture(hObject), 0) << LastErrorMessage();
	}
	answer.Wait();
	EXPECT_EQ(answer.result, N_E_INVALID_OPERATION);
	EXPECT_EQ(answer.message, GetParam().message);
	// The object and its manager are as before: stopped from this thread.
	if (GetParam().iris)
	{
		EXPECT_GE(IrisCameraStopCapturing(hObject), 0) << LastErrorMessage();
		EXPECT_GE(IrisCameraManUninitialize(), 0) << LastErrorMessage();
	}
	else
	{
		EXPECT_GE(FPScannerStopCapturing(hObject), 0) << LastErrorMessage();
		EXPECT_GE(FPScannerManUninitialize(), 0) << LastErrorMessage();
	}
}

INSTANTIATE_TEST_SUITE_P(Calls, OwnThreadTest, ::testing::ValuesIn(ownThreadCalls),
	[](const ::testing::TestParamInfo<OwnThreadCall> &info) { return std::string(info.param.name); });


// A capturing scanner is freed, by its removal (a report of the module's
// own thread) or by FPScannerMan's last uninitialisation, by a thread that
// holds the plug-in lock and waits for the capture thread; meanwhile that
// thread's callback calls the library.  What would wait for the lock fails
// at once with its reason, or (a free) is made once the thread has ended.
enum class ScannerGoes
{
	removed,
	uninitialized
};

struct CollectedCall
{
	const char *name;
	ScannerGoes goes;
	// The callback's call; hManager is a manager the test made for it.
	NResult (*call)(HNDeviceManager hManager);
	NResult expected;
};

void PrintTo(const CollectedCall &c, std::ostream *os)
{
	*os << c.name;
}

NResult MakeAManager(HNDeviceManager)
{
	HNDeviceManager hManager = nullptr;
	const NResult result = NDeviceManagerCreate(ndtFingerScanner, NFalse, NFalse, &hManager);
	NObjectFree(hManager);
	return result;
}

NResult FreeAManager(HNDeviceManager hManager)
{
	NObjectFree(hManager);
	return N_OK;
}

NResult UninitializeFPScannerMan(HNDeviceManager)
{
	return FPScannerManUninitialize();
}

const CollectedCall collectedCalls[] = {
	{"RemovedMakesAManager", ScannerGoes::removed, MakeAManager, N_E_INVALID_OPERATION},
	{"RemovedFreesAManager", ScannerGoes::removed, FreeAManager, N_OK},
	{"RemovedUninitializesFPScannerMan", ScannerGoes::removed, UninitializeFPScannerMan, N_E_INVALID_OPERATION},
	{"UninitializedMakesAManager", ScannerGoes::uninitialized, MakeAManager, N_E_INVALID_OPERATION},
	{"UninitializedFreesAManager", ScannerGoes::uninitialized, FreeAManager, N_OK},
};

struct CollectedAnswer
{
	const CollectedCall *pCall = nullptr;
	HNDeviceManager hManager = nullptr;
	bool answered = false; // on the capture thread only
	NResult result = 1;
	std::string message;

	// The first raise waits until the scanner is being freed.
	static void CapturingChanged(HFPScanner, void *pParam)
	{
		CollectedAnswer &answer = *static_cast<CollectedAnswer *>(pParam);
		if (answer.answered) return;
		answer.answered = true;
		{
			std::unique_lock<std::mutex> lock(script->mutex);
			script->changed.wait(lock, [] { return script->sequencesEnded > 0 || script->scannerGoing; });
		}
		answer.result = answer.pCall->call(answer.hManager);
		answer.message = answer.result < 0 ? LastErrorMessage() : "";
	}
	static void Going(HFPScanner, void *)
	{
		std::lock_guard<std::mutex> lock(script->mutex);
		script->scannerGoing = true;
		script->changed.notify_all();
	}
};

class CollectedThreadTest : public LegacyScannersTest, public ::testing::WithParamInterface<CollectedCall>
{
};

TEST_P(CollectedThreadTest, ACallbackOfACaptureThreadBeingCollectedNeverWaits)
{
	KitTest::Watchdog watchdog(std::string(GetParam().name) + " on a capture thread being collected",
		std::chrono::seconds(60));
	script_.imagesLeft = 0;
	FakeModule &module = ModuleWith(u"Fingers", ndtFingerScanner, {"finger"});
	ASSERT_GE(FPScannerManInitialize(), 0) << LastErrorMessage();
	HFPScanner hScanner = nullptr;
	ASSERT_GE(FPScannerManGetScanner(0, &hScanner), 0) << LastErrorMessage();
	CollectedAnswer answer;
	answer.pCall = &GetParam();
	ASSERT_GE(NDeviceManagerCreate(ndtFingerScanner, NFalse, NFalse, &answer.hManager), 0) << LastErrorMessage();
	ASSERT_GE(FPScannerManSetScannerRemovedCallback(CollectedAnswer::Going, nullptr), 0);
	ASSERT_GE(FPScannerSetIsCapturingChangedCallback(hScanner, CollectedAnswer::CapturingChanged, &answer), 0);
	ASSERT_GE(FPScannerStartCapturing(hScanner), 0) << LastErrorMessage();
	if (GetParam().goes == ScannerGoes::removed)
	{
		std::thread reporter([&] {
			ASSERT_GE(NCoreThreadInit(), 0);
			module.ReportRemoved(module.devices.front());
			NCoreThreadUninit();
		});
		reporter.join();
		NInt count = -1;
		ASSERT_GE(FPScannerManGetScannerCount(&count), 0) << LastErrorMessage();
		EXPECT_EQ(count, 0);
	}
	EXPECT_GE(FPScannerManUninitialize(), 0) << LastErrorMessage();
	EXPECT_TRUE(answer.answered);
	EXPECT_EQ(answer.result, GetParam().expected) << answer.message;
	if (GetParam().expected < 0)
	{
		EXPECT_EQ(answer.message, "The device library cannot be called from a capture thread that a thread holding "
								  "its plug-in lock waits for: its scanner is being stopped or freed");
		NObjectFree(answer.hManager);
	}
}

INSTANTIATE_TEST_SUITE_P(Collections, CollectedThreadTest, ::testing::ValuesIn(collectedCalls),
	[](const ::testing::TestParamInfo<CollectedCall> &info) { return std::string(info.param.name); });

// Callers on two threads at once: one asks whether the object captures, or
// captures too, while the other starts and stops it or captures.
enum class Contender
{
	fpScannerAsks,
	irisCameraAsks,
	irisCameraCaptures
};

struct CapturingRace
{
	const char *name;
	Contender contender;
};

void PrintTo(const CapturingRace &c, std::ostream *os)
{
	*os << c.name;
}

class CapturingRaceTest : public LegacyScannersTest, public ::testing::WithParamInterface<CapturingRace>
{
};

TEST_P(CapturingRaceTest, EveryCallSeesTheObjectCapturingOrNot)
{
	KitTest::Watchdog watchdog(std::string(GetParam().name) + " while another thread captures", std::chrono::seconds(60));
	const bool fingers = GetParam().contender == Contender::fpScannerAsks;
	const HFPScanner hScanner = fingers ? OnlyScanner() : nullptr;
	const HIrisCamera hIrisCamera = fingers ? nullptr : OnlyIrisCamera();
	if (hIrisCamera)
	{
		ASSERT_GE(IrisCameraSetIrisesAcquiredCallback(hIrisCamera, [](HIrisCamera, HNImage, HNImage, void *) {}, nullptr), 0);
	}
	std::atomic<bool> done{false};
	std::vector<NResult> contended;
	std::thread contender([&] {
		ASSERT_GE(NCoreThreadInit(), 0);
		while (!done)
		{
			NBool capturing = NFalse;
			HNImage hLeft = nullptr, hRight = nullptr;
			switch (GetParam().contender)
			{
			case Contender::fpScannerAsks: contended.push_back(FPScannerIsCapturing(hScanner, &capturing)); break;
			case Contender::irisCameraAsks: contended.push_back(IrisCameraIsCapturing(hIrisCamera, &capturing)); break;
			case Contender::irisCameraCaptures:
				contended.push_back(IrisCameraCapture(hIrisCamera, &hLeft, &hRight));
				NObjectFree(hLeft);
				NObjectFree(hRight);
				break;
			}
		}
		NCoreThreadUninit();
	});
	for (int round = 0; round < RoundsForBuild(30, 300); ++round)
	{
		HNImage hLeft = nullptr, hRight = nullptr;
		NResult result = N_OK;
		switch (GetParam().contender)
		{
		case Contender::fpScannerAsks:
			if ((result = FPScannerStartCapturing(hScanner)) >= 0) result = FPScannerStopCapturing(hScanner);
			break;
		case Contender::irisCameraAsks:
			if ((result = IrisCameraStartCapturing(hIrisCamera)) >= 0) result = IrisCameraStopCapturing(hIrisCamera);
			break;
		case Contender::irisCameraCaptures:
			result = IrisCameraCapture(hIrisCamera, &hLeft, &hRight);
			NObjectFree(hLeft);
			NObjectFree(hRight);
			if (result == N_E_INVALID_OPERATION) result = N_OK; // the other thread's capture was under way
			break;
		}
		ASSERT_GE(result, 0) << LastErrorMessage();
	}
	done = true;
	contender.join();
	for (NResult result : contended)
		EXPECT_TRUE(result >= 0 || (GetParam().contender == Contender::irisCameraCaptures && result == N_E_INVALID_OPERATION))
			<< result;
}

INSTANTIATE_TEST_SUITE_P(Contenders, CapturingRaceTest,
	::testing::Values(CapturingRace{"FPScannerAsksWhileStartedAndStopped", Contender::fpScannerAsks},
		CapturingRace{"IrisCameraAsksWhileStartedAndStopped", Contender::irisCameraAsks},
		CapturingRace{"IrisCameraCapturesOnTwoThreads", Contender::irisCameraCaptures}),
	[](const ::testing::TestParamInfo<CapturingRace> &info) { return std::string(info.param.name); });

// A program thread reads FPScannerMan's list and every scanner in it while
// the module's thread removes and adds one: each read sees the list whole,
// with no scanner twice, and every handle read stays readable until the
// last uninitialisation; one whose device went fails to capture with -7.
TEST_F(LegacyScannersTest, ScannerHandlesStayValidWhileScannersComeAndGo)
{
	KitTest::Watchdog watchdog("FPScannerMan read while scanners come and go", std::chrono::seconds(120));
	FakeModule &module = ModuleWith(u"Fingers", ndtFingerScanner, {"staying", "coming"});
	ASSERT_GE(FPScannerManInitialize(), 0) << LastErrorMessage();
	// A handle stays valid until 64 more scanners went: each kept with the
	// goings counted at its read, and the churn kept within pace.
	GoingsPace pace;
	ASSERT_GE(FPScannerManSetScannerRemovedCallback([](HFPScanner, void *p) { static_cast<GoingsPace *>(p)->Went(); }, &pace), 0);
	std::map<HFPScanner, int> seen;
	{
		FakeDevice &coming = module.devices.back();
		RepeatingThread churn(
			[&] {
				module.ReportRemoved(coming);
				module.ReportAdded(coming);
			},
			&pace);
		for (int round = 0; round < rounds * 4; ++round)
		{
			pace.RoundBegins();
			NInt count = 0;
			ASSERT_GE(FPScannerManGetScannerCount(&count), 0);
			ASSERT_LE(count, 2);
			std::set<HFPScanner> walked;
			for (NInt i = 0; i < count; ++i)
			{
				HFPScanner hScanner = nullptr;
				const int goingsAtRead = pace.Goings();
				if (FPScannerManGetScanner(i, &hScanner) < 0) break; // the list got shorter
				EXPECT_TRUE(walked.insert(hScanner).second) << "a scanner listed twice";
				seen[hScanner] = goingsAtRead;
				const std::string id = Id(hScanner, FPScannerGetIdA);
				EXPECT_TRUE(id == "staying" || id == "coming") << id;
				NBool capturing = NTrue;
				ASSERT_GE(FPScannerIsCapturing(hScanner, &capturing), 0);
				EXPECT_FALSE(capturing);
			}
			HFPScanner hFound = nullptr;
			ASSERT_GE(FPScannerManGetScannerByIdA("staying", &hFound), 0);
			EXPECT_NE(hFound, nullptr);
		}
	}
	std::set<HFPScanner> listed;
	NInt count = 0;
	ASSERT_GE(FPScannerManGetScannerCount(&count), 0);
	EXPECT_EQ(count, 2);
	for (NInt i = 0; i < count; ++i)
	{
		HFPScanner hScanner = nullptr;
		ASSERT_GE(FPScannerManGetScanner(i, &hScanner), 0);
		listed.insert(hScanner);
	}
	EXPECT_EQ(listed.size(), 2u);
	for (const auto &[hScanner, goingsAtRead] : seen)
	{
		if (pace.Goings() - goingsAtRead >= 64) continue;
		const std::string id = Id(hScanner, FPScannerGetIdA);
		EXPECT_TRUE(id == "staying" || id == "coming") << id;
		if (listed.count(hScanner)) continue;
		EXPECT_EQ(FPScannerStartCapturing(hScanner), N_E_INVALID_OPERATION) << "a gone scanner";
	}
	ASSERT_GE(FPScannerManSetScannerRemovedCallback(nullptr, nullptr), 0);
	ASSERT_GE(FPScannerManUninitialize(), 0);
}

// The same for IrisCameraMan, whose list is the one of its initialisation:
// the camera of the scanner that comes and goes stays listed and readable,
// and once its scanner went it captures no more (-7).
TEST_F(LegacyScannersTest, IrisCameraHandlesStayValidWhileScannersComeAndGo)
{
	KitTest::Watchdog watchdog("IrisCameraMan read while scanners come and go", std::chrono::seconds(120));
	FakeModule &module = ModuleWith(u"Irises", ndtIrisScanner, {"staying", "coming"});
	ASSERT_GE(IrisCameraManInitialize(), 0) << LastErrorMessage();
	FakeDevice &coming = module.devices.back();
	{
		RepeatingThread churn([&] {
			module.ReportRemoved(coming);
			module.ReportAdded(coming);
		});
		for (int round = 0; round < rounds; ++round)
		{
			NInt count = 0;
			ASSERT_GE(IrisCameraManGetIrisCameraCount(&count), 0);
			ASSERT_EQ(count, 2);
			for (NInt i = 0; i < count; ++i)
			{
				HIrisCamera hCamera = nullptr;
				ASSERT_GE(IrisCameraManGetIrisCamera(i, &hCamera), 0);
				const std::string id = Id(hCamera, IrisCameraGetIdA);
				NBool capturing = NTrue;
				ASSERT_GE(IrisCameraIsCapturing(hCamera, &capturing), 0);
				HNImage hLeft = nullptr, hRight = nullptr;
				const NResult result = IrisCameraCapture(hCamera, &hLeft, &hRight);
				if (id == "staying") EXPECT_GE(result, 0) << LastErrorMessage();
				else EXPECT_TRUE(result >= 0 || result == N_E_INVALID_OPERATION) << result;
				NObjectFree(hLeft);
				NObjectFree(hRight);
			}
		}
	}
	module.ReportRemoved(coming);
	HIrisCamera hComing = nullptr;
	ASSERT_GE(IrisCameraManGetIrisCameraByIdA("coming", &hComing), 0);
	ASSERT_NE(hComing, nullptr);
	HNImage hLeft = nullptr, hRight = nullptr;
	EXPECT_EQ(IrisCameraCapture(hComing, &hLeft, &hRight), N_E_INVALID_OPERATION) << "its scanner went";
	EXPECT_EQ(LastErrorMessage(), "Device is not available");
	ASSERT_GE(IrisCameraManUninitialize(), 0);
}
}

// Reports go first only on a thread that nobody may be waiting for: one
// holding a monitor of the kit (the plug-in lock the report waits for, or
// another) or a legacy capture thread, which a holder of the plug-in lock
// may be joining, goes on at once; a program thread holding none lets the
// pending report take the lock first.  The test holds the plug-in lock
// while a report waits for it and lets go once the caller returned or began
// to wait, so whether the caller waited is all that differs.
enum class GoFirstCaller
{
	pluginLockHolder,
	anotherMonitorHolder,
	captureThread,
	programThread
};

struct GoFirstCase
{
	const char *name;
	GoFirstCaller caller;
	unsigned waits; // entered by the call
};

void PrintTo(const GoFirstCase &c, std::ostream *os)
{
	*os << c.name;
}

const GoFirstCase goFirstCases[] = {
	{"HoldingThePluginLock", GoFirstCaller::pluginLockHolder, 0},
	{"HoldingAnotherMonitor", GoFirstCaller::anotherMonitorHolder, 0},
	{"OnACaptureThread", GoFirstCaller::captureThread, 0},
	{"OnAProgramThread", GoFirstCaller::programThread, 1},
};

// The caller's side, on its own thread: it waits for the go, lets reports
// go first (holding pHeld, if any) and counts the waits that entered.
struct GoFirstCall
{
	std::mutex mutex;
	std::condition_variable changed;
	NMonitor *pHeld = nullptr;
	const std::atomic<unsigned> *pWaits = nullptr; // the caller's counter, once it runs
	unsigned before = 0;
	bool go = false;
	std::atomic<bool> returned{false};
	unsigned waits = 0;

	void Run()
	{
		std::unique_lock<std::mutex> lock(mutex);
		if (pWaits) return; // a capture thread's later raise
		pWaits = &ReportsFirstWaitsHere();
		before = *pWaits;
		changed.notify_all();
		changed.wait(lock, [this] { return go; });
		lock.unlock();
		if (pHeld) NMonitorEnter(pHeld);
		ReportsGoFirst();
		if (pHeld) NMonitorExit(pHeld);
		lock.lock();
		waits = *pWaits - before;
		returned = true;
		changed.notify_all();
	}
	template <typename TPredicate>
	void WaitUntil(TPredicate predicate)
	{
		std::unique_lock<std::mutex> lock(mutex);
		changed.wait(lock, [&] { return predicate(); });
	}
	void Go()
	{
		std::lock_guard<std::mutex> lock(mutex);
		go = true;
		changed.notify_all();
	}
};

class ReportsFirstTest : public LegacyScannersTest, public ::testing::WithParamInterface<GoFirstCase>
{
};

TEST_P(ReportsFirstTest, OnlyAThreadNobodyWaitsForLetsAPendingReportGoFirst)
{
	KitTest::Watchdog watchdog(std::string(GetParam().name) + " letting a pending report go first", std::chrono::seconds(60));
	const GoFirstCaller caller = GetParam().caller;
	HFPScanner hScanner = OnlyScanner();
	FakeModule &module = *fingerModule_;
	FakeDevice &second = module.AddDevice("second", ndtFingerScanner);
	GoFirstCall call;
	NMonitor another;
	NMonitorInit(&another);
	std::thread programThread;
	if (caller == GoFirstCaller::anotherMonitorHolder || caller == GoFirstCaller::programThread)
	{
		if (caller == GoFirstCaller::anotherMonitorHolder) call.pHeld = &another;
		programThread = std::thread([&call] {
			ASSERT_GE(NCoreThreadInit(), 0);
			call.Run();
			NCoreThreadUninit();
		});
	}
	else if (caller == GoFirstCaller::captureThread)
	{
		ASSERT_GE(FPScannerSetIsCapturingChangedCallback(
					  hScanner, [](HFPScanner, void *pParam) { static_cast<GoFirstCall *>(pParam)->Run(); }, &call),
			0);
		ASSERT_GE(FPScannerCapture(hScanner), 0) << LastErrorMessage();
	}
	if (caller != GoFirstCaller::pluginLockHolder) call.WaitUntil([&] { return call.pWaits != nullptr; });

	NMonitorEnter(&theDevices.pluginLock);
	std::thread reporter([&] {
		ASSERT_GE(NCoreThreadInit(), 0);
		module.ReportAdded(second);
		NCoreThreadUninit();
	});
	while (ReportsWaitingForPluginLock() == 0) std::this_thread::yield();
	if (caller == GoFirstCaller::pluginLockHolder)
	{
		// Were it to wait, it would wait for itself until the limit.
		const unsigned before = ReportsFirstWaitsHere();
		ReportsGoFirst();
		call.waits = ReportsFirstWaitsHere() - before;
		call.returned = true;
	}
	else
	{
		// Nobody is told when the wait begins: the caller is watched.
		call.Go();
		while (!call.returned && *call.pWaits == call.before) std::this_thread::yield();
	}
	NMonitorExit(&theDevices.pluginLock);
	reporter.join();
	call.WaitUntil([&] { return call.returned.load(); });
	if (programThread.joinable()) programThread.join();
	// The capture's last raise comes while the call still lives.
	if (caller == GoFirstCaller::captureThread)
	{
		EXPECT_GE(FPScannerStopCapturing(hScanner), 0) << LastErrorMessage();
	}
	NMonitorDispose(&another);
	EXPECT_EQ(call.waits, GetParam().waits);
	NInt count = 0;
	ASSERT_GE(FPScannerManGetScannerCount(&count), 0);
	EXPECT_EQ(count, 2) << "the report was made";
}

INSTANTIATE_TEST_SUITE_P(Callers, ReportsFirstTest, ::testing::ValuesIn(goFirstCases),
	[](const ::testing::TestParamInfo<GoFirstCase> &info) { return std::string(info.param.name); });

// Every legacy capture stopped by the program while its device goes: a
// scanner (whose removal collects its capture thread), a camera (whose
// device object stops its capture for good) and an iris camera (whose
// module ends the capture of a scanner that went).  Two program threads stop
// it, and the device goes before the stops or while they run; each party
// that reaches the scanner holds the capture's end until every other has
// reached it or returned, so that all of them meet the one thread.  Exactly
// one collects it: no stop reads freed memory, a stop that succeeds returns
// after the capture's last callback, and the object ends up not capturing.
enum class CaptureKind
{
	scanner,
	camera,
	irisCamera
};

enum class GoingOrder
{
	goesFirst,
	stopsFirst
};

struct GoingCase
{
	const char *name;
	CaptureKind kind;
	GoingOrder order;
};

void PrintTo(const GoingCase &c, std::ostream *os)
{
	*os << c.name;
}

const GoingCase goingCases[] = {
	{"ScannerStoppedWhileItsDeviceGoes", CaptureKind::scanner, GoingOrder::goesFirst},
	{"ScannerGoesWhileStopped", CaptureKind::scanner, GoingOrder::stopsFirst},
	{"CameraStoppedWhileItsDeviceGoes", CaptureKind::camera, GoingOrder::goesFirst},
	{"CameraGoesWhileStopped", CaptureKind::camera, GoingOrder::stopsFirst},
	{"IrisCameraStoppedWhileItsDeviceGoes", CaptureKind::irisCamera, GoingOrder::goesFirst},
	{"IrisCameraGoesWhileStopped", CaptureKind::irisCamera, GoingOrder::stopsFirst},
};

// The parties of one round: 0 makes the device go, 1 and 2 stop.
struct GoingRound
{
	static constexpr int parties = 3;
	std::thread::id ids[parties];
	bool returned[parties] = {}; // under the script's mutex
	std::atomic<int> endRaises{0};
	std::atomic<bool> held{false}; // the capture's end waited for the parties

	// Under the script's mutex.
	bool Reached(int party) const
	{
		return ids[party] != std::thread::id() && (returned[party] || script->stoppedBy.count(ids[party]) > 0);
	}
	void WaitUntilReached(std::initializer_list<int> which)
	{
		std::unique_lock<std::mutex> lock(script->mutex);
		script->changed.wait(lock, [&] {
			for (int party : which)
				if (!Reached(party)) return false;
			return true;
		});
	}
	void WaitUntilEntered(int party)
	{
		std::unique_lock<std::mutex> lock(script->mutex);
		script->changed.wait(lock, [&] { return ids[party] != std::thread::id(); });
	}
	void Returned(int party)
	{
		std::lock_guard<std::mutex> lock(script->mutex);
		returned[party] = true;
		script->changed.notify_all();
	}
	void Enter(int party)
	{
		std::lock_guard<std::mutex> lock(script->mutex);
		ids[party] = std::this_thread::get_id();
		script->changed.notify_all();
	}
	// On the capture thread, as the capture ends; the pause lets the last
	// party that reached the scanner go on into its wait for the thread.
	void HoldTheEnd()
	{
		WaitUntilReached({0, 1, 2});
		held = true;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
};

struct StopResult
{
	NResult result = 1;
	std::string message;
	bool afterTheEnd = false; // the capture's last callback had run
};

class LegacyCaptureGoingTest : public LegacyScannersTest, public ::testing::WithParamInterface<GoingCase>
{
protected:
	// The stop of the round's object, with what it answered.
	StopResult StopIt(GoingRound &round)
	{
		StopResult stop;
		switch (GetParam().kind)
		{
		case CaptureKind::scanner: stop.result = FPScannerStopCapturing(hScanner_); break;
		case CaptureKind::camera: stop.result = CameraStopCapturing(hCamera_); break;
		case CaptureKind::irisCamera: stop.result = IrisCameraStopCapturing(hIrisCamera_); break;
		}
		stop.message = stop.result < 0 ? LastErrorMessage() : "";
		stop.afterTheEnd = round.endRaises.load() >= 2;
		return stop;
	}
	// The device goes as a module reports it: an iris scanner's module ends
	// the capture it was making on the scanner.
	void MakeItGo()
	{
		module_->ReportRemoved(*device_);
		std::lock_guard<std::mutex> lock(script->mutex);
		script->cancelled.insert(device_);
		script->changed.notify_all();
	}
	// A fresh object over the device, capturing.
	void StartRound(GoingRound &round)
	{
		script->imagesLeft = 0;
		switch (GetParam().kind)
		{
		case CaptureKind::scanner:
			ASSERT_GE(FPScannerManGetScannerByIdA("going", &hScanner_), 0);
			ASSERT_NE(hScanner_, nullptr);
			ASSERT_GE(FPScannerSetIsCapturingChangedCallback(
						  hScanner_,
						  [](HFPScanner, void *pParam) {
							  GoingRound &r = *static_cast<GoingRound *>(pParam);
							  if (r.endRaises.load() == 1) r.HoldTheEnd();
							  ++r.endRaises;
						  },
						  &round),
				0);
			ASSERT_GE(FPScannerStartCapturing(hScanner_), 0) << LastErrorMessage();
			WaitUntilItsCaptureWaits(*device_);
			break;
		case CaptureKind::camera:
			ASSERT_GE(CameraManInitialize(), 0) << LastErrorMessage();
			ASSERT_GE(CameraManGetCameraByIdA("going", &hCamera_), 0);
			ASSERT_NE(hCamera_, nullptr);
			ASSERT_GE(CameraStartCapturing(hCamera_), 0) << LastErrorMessage();
			break;
		case CaptureKind::irisCamera:
			ASSERT_GE(IrisCameraManInitialize(), 0) << LastErrorMessage();
			ASSERT_GE(IrisCameraManGetIrisCameraByIdA("going", &hIrisCamera_), 0);
			ASSERT_NE(hIrisCamera_, nullptr);
			ASSERT_GE(IrisCameraSetIrisesAcquiredCallback(
						  hIrisCamera_,
						  [](HIrisCamera, HNImage, HNImage, void *pParam) {
							  GoingRound &r = *static_cast<GoingRound *>(pParam);
							  r.HoldTheEnd();
							  r.endRaises += 2;
						  },
						  &round),
				0);
			ASSERT_GE(IrisCameraStartCapturing(hIrisCamera_), 0) << LastErrorMessage();
			WaitUntilItsCaptureWaits(*device_);
			break;
		}
	}
	// Whether the object still captures; a camera whose device went answers
	// -7 and captures no more.
	bool Capturing()
	{
		NBool capturing = NFalse;
		NResult result = N_OK;
		switch (GetParam().kind)
		{
		case CaptureKind::scanner: result = FPScannerIsCapturing(hScanner_, &capturing); break;
		case CaptureKind::camera: result = CameraIsCapturing(hCamera_, &capturing); break;
		case CaptureKind::irisCamera: result = IrisCameraIsCapturing(hIrisCamera_, &capturing); break;
		}
		EXPECT_TRUE(result >= 0 || (GetParam().kind == CaptureKind::camera && result == N_E_INVALID_OPERATION))
			<< result << " " << LastErrorMessage();
		return result >= 0 && capturing;
	}
	// The device comes back for the next round; the lists that do not
	// follow reports are built again over it.
	void EndRound()
	{
		switch (GetParam().kind)
		{
		case CaptureKind::scanner: module_->ReportAdded(*device_); break;
		case CaptureKind::camera: ASSERT_GE(CameraManUninitialize(), 0); break;
		case CaptureKind::irisCamera: ASSERT_GE(IrisCameraManUninitialize(), 0) << LastErrorMessage(); break;
		}
	}

	FakeModule *module_ = nullptr;
	FakeDevice *device_ = nullptr;
	HFPScanner hScanner_ = nullptr;
	HCamera hCamera_ = nullptr;
	HIrisCamera hIrisCamera_ = nullptr;
};

TEST_P(LegacyCaptureGoingTest, ExactlyOnePartyCollectsTheCapture)
{
	KitTest::Watchdog watchdog(std::string(GetParam().name) + ": a capture stopped while its device goes",
		std::chrono::seconds(60));
	const CaptureKind kind = GetParam().kind;
	const NDeviceType deviceType = kind == CaptureKind::scanner ? ndtFingerScanner
		: kind == CaptureKind::camera							 ? ndtCamera
																 : ndtIrisScanner;
	module_ = kind == CaptureKind::camera ? &NewModule(u"Cams", ndtCamera) : &ScannerModule(u"Scanners", deviceType);
	device_ = &module_->AddDevice("going", deviceType);
	module_->onPlug = [](FakeModule &m) { m.ReportAdded(m.devices.front()); };
	Register(*module_);
	if (kind == CaptureKind::scanner)
	{
		ASSERT_GE(FPScannerManInitialize(), 0) << LastErrorMessage();
	}
	const bool goesFirst = GetParam().order == GoingOrder::goesFirst;
	const bool held = kind != CaptureKind::camera;
	for (int i = 0; i < RoundsForBuild(40, 200); ++i)
	{
		GoingRound round;
		StartRound(round);
		if (HasFatalFailure()) return;
		StopResult stops[2];
		std::vector<std::thread> parties;
		parties.emplace_back([&] {
			NCoreThreadInit();
			round.Enter(0);
			if (!goesFirst && held) round.WaitUntilReached({1, 2});
			MakeItGo();
			round.Returned(0);
			NCoreThreadUninit();
		});
		for (int party = 1; party <= 2; ++party)
			parties.emplace_back([&, party] {
				NCoreThreadInit();
				round.Enter(party);
				if (goesFirst && held) round.WaitUntilReached({0});
				if (goesFirst && !held) round.WaitUntilEntered(0);
				stops[party - 1] = StopIt(round);
				round.Returned(party);
				NCoreThreadUninit();
			});
		for (std::thread &party : parties) party.join();
		for (const StopResult &stop : stops)
		{
			if (stop.result >= 0)
			{
				if (kind != CaptureKind::camera)
				{
					EXPECT_TRUE(stop.afterTheEnd || !round.held) << "a stop returned before the capture ended";
				}
				continue;
			}
			EXPECT_EQ(stop.result, N_E_INVALID_OPERATION) << stop.message;
			EXPECT_EQ(stop.message, "Device is not available");
		}
		// An iris camera's thread ends on its own once its scanner went; a
		// stop then collects it.
		while (Capturing())
		{
			const StopResult stop = StopIt(round);
			if (stop.result < 0)
			{
				EXPECT_EQ(stop.message, "Device is not available");
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		EndRound();
		if (HasFatalFailure()) return;
	}
}

INSTANTIATE_TEST_SUITE_P(Goings, LegacyCaptureGoingTest, ::testing::ValuesIn(goingCases),
	[](const ::testing::TestParamInfo<GoingCase> &info) { return std::string(info.param.name); });

// Two threads begin a legacy object's capture at the same moment, by a
// start or a capture (a single image for a scanner) each: one begins, the
// other is refused.  The capture of the one that began holds in the scanner
// until the other was refused, so two that both began would meet there.
enum class Begin
{
	start,
	capture
};

struct DoubleBeginCase
{
	const char *name;
	bool iris; // an iris camera, else a fingerprint scanner
	Begin first, second;
};

void PrintTo(const DoubleBeginCase &c, std::ostream *os)
{
	*os << c.name;
}

const DoubleBeginCase doubleBeginCases[] = {
	{"IrisCameraTwoCaptures", true, Begin::capture, Begin::capture},
	{"IrisCameraTwoStarts", true, Begin::start, Begin::start},
	{"IrisCameraAStartAndACapture", true, Begin::start, Begin::capture},
	{"ScannerTwoStarts", false, Begin::start, Begin::start},
	{"ScannerAStartAndACapture", false, Begin::start, Begin::capture},
};

class DoubleBeginTest : public LegacyScannersTest, public ::testing::WithParamInterface<DoubleBeginCase>
{
protected:
	NResult BeginIt(Begin how)
	{
		if (!GetParam().iris) return how == Begin::start ? FPScannerStartCapturing(hScanner_) : FPScannerCapture(hScanner_);
		if (how == Begin::start) return IrisCameraStartCapturing(hIrisCamera_);
		HNImage hLeft = nullptr, hRight = nullptr;
		const NResult result = IrisCameraCapture(hIrisCamera_, &hLeft, &hRight);
		NObjectFree(hLeft);
		NObjectFree(hRight);
		return result;
	}
	NResult StopIt()
	{
		return GetParam().iris ? IrisCameraStopCapturing(hIrisCamera_) : FPScannerStopCapturing(hScanner_);
	}

	HIrisCamera hIrisCamera_ = nullptr;
	HFPScanner hScanner_ = nullptr;
};

TEST_P(DoubleBeginTest, OnlyOneOfTwoBeginsAtOnceBegins)
{
	KitTest::Watchdog watchdog(std::string(GetParam().name) + " at once", std::chrono::seconds(60));
	if (GetParam().iris)
	{
		hIrisCamera_ = OnlyIrisCamera();
		ASSERT_NE(hIrisCamera_, nullptr);
		ASSERT_GE(IrisCameraSetIrisesAcquiredCallback(hIrisCamera_, [](HIrisCamera, HNImage, HNImage, void *) {}, nullptr), 0);
	}
	else
	{
		hScanner_ = OnlyScanner();
		ASSERT_NE(hScanner_, nullptr);
	}
	script_.holdForRival = true;
	for (int round = 0; round < RoundsForBuild(300, 3000); ++round)
	{
		{
			std::lock_guard<std::mutex> lock(script_.mutex);
			script_.refusals = 0;
		}
		std::atomic<int> ready{0};
		NResult results[2] = {1, 1};
		std::string messages[2];
		auto begin = [&](int which, Begin how) {
			NCoreThreadInit();
			++ready;
			while (ready.load() < 2)
			{
			}
			results[which] = BeginIt(how);
			if (results[which] < 0)
			{
				messages[which] = LastErrorMessage();
				std::lock_guard<std::mutex> lock(script->mutex);
				++script->refusals;
				script->changed.notify_all();
			}
			NCoreThreadUninit();
		};
		std::thread first(begin, 0, GetParam().first);
		std::thread second(begin, 1, GetParam().second);
		first.join();
		second.join();
		ASSERT_GE(StopIt(), 0) << LastErrorMessage();
		ASSERT_FALSE(script_.overlapped) << "two captures of one object ran at once in round " << round;
		ASSERT_EQ((results[0] >= 0) + (results[1] >= 0), 1)
			<< "round " << round << ": " << results[0] << " " << results[1];
		for (int which = 0; which < 2; ++which)
			if (results[which] < 0)
			{
				EXPECT_EQ(results[which], N_E_INVALID_OPERATION);
				// A scanner's single capture is refused with the code's own text.
				if (GetParam().iris || GetParam().second == Begin::start || which == 0)
				{
					EXPECT_EQ(messages[which], "Device is already capturing");
				}
			}
	}
}

INSTANTIATE_TEST_SUITE_P(Begins, DoubleBeginTest, ::testing::ValuesIn(doubleBeginCases),
	[](const ::testing::TestParamInfo<DoubleBeginCase> &info) { return std::string(info.param.name); });

// Module lists: each name must be a finger-scanner module's plug-in name
// (case counts); empty names are passed over.  One that none has fails the
// initialisation, naming it, and leaves FPScannerMan uninitialised and no
// module plugged.
struct ModuleListCase
{
	const char *name;
	const char16_t *szModules;
	bool wide;
	const char *failure; // nullptr: success
	const char *plugged; // the modules plugged after it, in order
};

void PrintTo(const ModuleListCase &c, std::ostream *os)
{
	*os << c.name;
}

const ModuleListCase moduleListCases[] = {
	{"TwoKnownNames", u"A;B", false, nullptr, "AB"},
	{"OnlyEmptyNames", u";;", false, nullptr, ""},
	{"AnUnknownName", u"NoSuchModule", false, "No finger-scanner module is named \"NoSuchModule\"", ""},
	{"AnUnknownNameWide", u"NoSuchModule", true, "No finger-scanner module is named \"NoSuchModule\"", ""},
	{"AnUnknownNameAfterAKnownOne", u"A;NoSuchModule", false, "No finger-scanner module is named \"NoSuchModule\"", ""},
	{"ANameInTheWrongCase", u"a", false, "No finger-scanner module is named \"a\"", ""},
	{"ACameraModulesName", u"Cams", false, "No finger-scanner module is named \"Cams\"", ""},
	// Bytes of no UTF-8 sequence are no empty name, nor part of another:
	// each reads as U+FFFD.
	{"BytesOfNoUtf8", u"\xFF\xFE", false, "No finger-scanner module is named \"\xEF\xBF\xBD\xEF\xBF\xBD\"", ""},
	{"AByteOfNoUtf8InAName", u"No\x80Such", false, "No finger-scanner module is named \"No\xEF\xBF\xBDSuch\"", ""},
	{"AByteOfNoUtf8InAKnownName", u"\x80" u"A", false, "No finger-scanner module is named \"\xEF\xBF\xBD" "A\"", ""},
};

class ModuleListTest : public LegacyScannersTest, public ::testing::WithParamInterface<ModuleListCase>
{
};

TEST_P(ModuleListTest, EveryNamedModuleIsAFingerScannerModule)
{
	FakeModule &a = ModuleWith(u"A", ndtFingerScanner, {"a1"});
	FakeModule &b = ModuleWith(u"B", ndtFingerScanner, {"b1"});
	FakeModule &camera = Camera(u"Cams");
	const ModuleListCase &row = GetParam();
	NResult result;
	if (row.wide)
		result = FPScannerManInitializeWithModulesW(row.szModules);
	else
	{
		const std::u16string wide(row.szModules);
		result = FPScannerManInitializeWithModulesA(std::string(wide.begin(), wide.end()).c_str());
	}
	std::string plugged;
	if (a.plugged) plugged += "A";
	if (b.plugged) plugged += "B";
	if (camera.plugged) plugged += "Cams";
	NInt count = 0;
	if (!row.failure)
	{
		ASSERT_GE(result, 0) << LastErrorMessage();
		EXPECT_EQ(plugged, row.plugged);
		ASSERT_GE(FPScannerManGetScannerCount(&count), 0);
		EXPECT_EQ(count, static_cast<NInt>(plugged.size()));
		ASSERT_GE(FPScannerManUninitialize(), 0);
		return;
	}
	EXPECT_EQ(result, N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, row.failure, "szModules");
	EXPECT_EQ(plugged, row.plugged);
	EXPECT_EQ(FPScannerManGetScannerCount(&count), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "FPScannerMan is not initialized", nullptr);
}

INSTANTIATE_TEST_SUITE_P(Lists, ModuleListTest, ::testing::ValuesIn(moduleListCases),
	[](const ::testing::TestParamInfo<ModuleListCase> &info) { return std::string(info.param.name); });

} // namespace LegacyScannersCases
