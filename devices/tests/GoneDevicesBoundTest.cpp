// The memory held for gone devices is bounded: a self-updating manager the
// program never refreshes, and FPScannerMan, keep the 64 objects that went
// last and free the older ones, while the newest gone handles still answer.
// Objects are counted through the core's dispose callbacks, so no freed
// handle is ever read.

#include "ProsillicaFixture.h"

#include <NFPScannerMan.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

namespace GoneDevicesBoundCases
{

using FakeDevices::FakeDevice;
using FakeDevices::FakeModule;
using FakeDevices::LastErrorMessage;
using ProsillicaTesting::CameraDescription;

namespace
{

constexpr int kept = 64;
constexpr int goings = 2 * kept + 10;
constexpr size_t newestChecked = 8;

// Objects the library made and freed, and the handles of those that went
// last, in order.
struct Census
{
	int made = 0;
	int freed = 0;
	std::deque<HNObject> gone;

	static void Freed(HNObject, void *pParam) { ++static_cast<Census *>(pParam)->freed; }
	void Made(HNObject hObject)
	{
		++made;
		EXPECT_GE(NObjectAddDisposeCallback(hObject, Freed, this), 0) << LastErrorMessage();
	}
	void Went(HNObject hObject)
	{
		gone.push_back(hObject);
		if (gone.size() > newestChecked) gone.pop_front();
	}
	int Live() const { return made - freed; }
};

class GoneDevicesBoundTest;

// What goes: cameras of the simulated vendor library under a manager the
// program made, or scanners of a scanner module under FPScannerMan.
struct Holder
{
	const char *name;
	// Sets up the census, makes and removes goings devices one by one, and
	// says how many objects are still listed.
	void (*churn)(GoneDevicesBoundTest &test, Census &census, int &listed);
	// The gone object's identifier and its call that reaches the device.
	std::string (*idOf)(HNObject hObject);
	NResult (*start)(HNObject hObject);
	// Frees every gone object: the program's refresh, the last
	// uninitialisation.
	NResult (*freeAll)(GoneDevicesBoundTest &test);
};

void PrintTo(const Holder &c, std::ostream *os)
{
	*os << c.name;
}

class GoneDevicesBoundTest : public ProsillicaCaptureFixture, public ::testing::WithParamInterface<Holder>
{
public:
	void ChurnCameras(Census &census, int &listed)
	{
		hManager_ = Manager(ndtCamera, true, true);
		ASSERT_NE(hManager_, nullptr);
		ASSERT_GE(NDeviceManagerAddDeviceAddedCallback(
					  hManager_, [](HNDeviceManager, HNDevice hDevice, void *pParam) { static_cast<Census *>(pParam)->Made(hDevice); },
					  &census),
			0);
		ASSERT_GE(NDeviceManagerAddDeviceRemovedCallback(
					  hManager_, [](HNDeviceManager, HNDevice hDevice, void *pParam) { static_cast<Census *>(pParam)->Went(hDevice); },
					  &census),
			0);
		for (tPvUint32 id = 9100; id < 9100 + goings; ++id)
		{
			ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(id, "Mono8")), ePvErrSuccess);
			ASSERT_EQ(PvTestRemoveCamera(id), ePvErrSuccess);
		}
		NInt count = -1;
		ASSERT_GE(NDeviceManagerGetDeviceCount(hManager_, &count), 0);
		listed = count;
	}

	void ChurnScanners(Census &census, int &listed)
	{
		FakeModule &module = FakeDevices::NewModule(u"Fingers", ndtFingerScanner);
		module.onPlug = [](FakeModule &) {};
		// The entries a scanner module must have; no scanner here is asked to
		// capture.
		module.ops.CancelBiometricDevice = [](NModuleDeviceHandle, HNDevice) { return N_OK; };
		module.ops.CaptureFScanner = [](NModuleDeviceHandle, NInt32, NInt32, NInt32, NInt32, NInt32, NInt, NInt32 *,
										 HNObject **, NInt *, HNImage *, NDevicePreviewProc, HNDevice) {
			return static_cast<NResult>(N_E_NOT_IMPLEMENTED);
		};
		FakeDevices::Register(module);
		ASSERT_GE(FPScannerManInitializeWithModulesW(u"Fingers"), 0) << LastErrorMessage();
		ASSERT_GE(FPScannerManSetScannerAddedCallback(
					  [](HFPScanner hScanner, void *pParam) { static_cast<Census *>(pParam)->Made(hScanner); }, &census),
			0);
		ASSERT_GE(FPScannerManSetScannerRemovedCallback(
					  [](HFPScanner hScanner, void *pParam) { static_cast<Census *>(pParam)->Went(hScanner); }, &census),
			0);
		for (int i = 0; i < goings; ++i)
		{
			FakeDevice &scanner = module.AddDevice("scanner " + std::to_string(i), ndtFingerScanner);
			module.ReportAdded(scanner);
			module.ReportRemoved(scanner);
		}
		NInt count = -1;
		ASSERT_GE(FPScannerManGetScannerCount(&count), 0);
		listed = count;
	}

	// The callbacks outlive the list: they are cleared for later tests.
	void TearDown() override
	{
		if (FPScannerManInitialize() >= 0)
		{
			FPScannerManSetScannerAddedCallback(nullptr, nullptr);
			FPScannerManSetScannerRemovedCallback(nullptr, nullptr);
			FPScannerManUninitialize();
		}
		ProsillicaCaptureFixture::TearDown();
	}

	HNDeviceManager hManager_ = nullptr;
};

template <typename TGetId>
std::string IdOf(HNObject hObject, TGetId getId)
{
	char id[128] = {};
	return getId(hObject, id) > 0 ? id : "";
}

const Holder holders[] = {
	{"ProgramManager", [](GoneDevicesBoundTest &test, Census &census, int &listed) { test.ChurnCameras(census, listed); },
		[](HNObject hObject) {
			return IdOf(hObject, [](HNObject h, char *id) { return NDeviceGetIdA(h, id, 128); });
		},
		[](HNObject hObject) { return NCaptureDeviceStartCapturing(hObject); },
		[](GoneDevicesBoundTest &test) { return NDeviceManagerRefresh(test.hManager_); }},
	{"FPScannerMan", [](GoneDevicesBoundTest &test, Census &census, int &listed) { test.ChurnScanners(census, listed); },
		[](HNObject hObject) {
			return IdOf(hObject, [](HNObject h, char *id) { return FPScannerGetIdA(h, id); });
		},
		[](HNObject hObject) { return FPScannerStartCapturing(hObject); },
		[](GoneDevicesBoundTest &) { return FPScannerManUninitialize(); }},
};

}

TEST_P(GoneDevicesBoundTest, AtMost64GoneObjectsAreKeptAndTheNewestStillAnswer)
{
	Census census;
	int listed = -1;
	GetParam().churn(*this, census, listed);
	if (HasFatalFailure()) return;
	EXPECT_EQ(listed, 0);
	EXPECT_EQ(census.made, goings);
	EXPECT_LE(census.Live(), kept) << "gone objects past the newest 64 are freed";
	EXPECT_GE(census.Live(), kept) << "the newest 64 are kept";
	ASSERT_EQ(census.gone.size(), newestChecked);
	for (HNObject hGone : census.gone)
	{
		EXPECT_NE(GetParam().idOf(hGone), "");
		EXPECT_EQ(GetParam().start(hGone), N_E_INVALID_OPERATION);
		EXPECT_EQ(LastErrorMessage(), "Device is not available");
	}
	ASSERT_GE(GetParam().freeAll(*this), 0) << LastErrorMessage();
	EXPECT_EQ(census.Live(), 0);
}

INSTANTIATE_TEST_SUITE_P(Holders, GoneDevicesBoundTest, ::testing::ValuesIn(holders),
	[](const ::testing::TestParamInfo<Holder> &info) { return std::string(info.param.name); });

namespace
{

// A device-removed listener told of the first device's going makes the
// others go from inside it.
enum class NestedGoing
{
	unplugsTheModule,
	reportsTheOthersRemoved
};

void PrintTo(NestedGoing value, std::ostream *os)
{
	const char *const names[] = {"unplugsTheModule", "reportsTheOthersRemoved"};
	*os << names[static_cast<int>(value)];
}

struct NestedGoings
{
	FakeModule *pModule = nullptr;
	NestedGoing how = NestedGoing::unplugsTheModule;
	std::vector<HNDevice> told; // in the order the listener was told
	std::set<HNObject> freed;
	bool inside = false;

	static void Freed(HNObject hObject, void *pParam) { static_cast<NestedGoings *>(pParam)->freed.insert(hObject); }
	static void Removed(HNDeviceManager, HNDevice hDevice, void *pParam)
	{
		NestedGoings &goings = *static_cast<NestedGoings *>(pParam);
		goings.told.push_back(hDevice);
		if (goings.inside) return;
		goings.inside = true;
		if (goings.how == NestedGoing::unplugsTheModule)
			EXPECT_GE(NPluginUnplug(goings.pModule->hPlugin), 0) << LastErrorMessage();
		else
			for (size_t i = 1; i < goings.pModule->devices.size(); ++i) goings.pModule->ReportRemoved(goings.pModule->devices[i]);
		goings.inside = false;
	}
};

class NestedGoingsBoundTest : public ProsillicaCaptureFixture, public ::testing::WithParamInterface<NestedGoing>
{
};

TEST_P(NestedGoingsBoundTest, TheGoneKeptAreTheNewestInTheOrderTheListenersWereTold)
{
	constexpr size_t devices = kept + 16;
	FakeModule &module = FakeDevices::NewModule(u"Many", ndtCamera);
	for (size_t i = 0; i < devices; ++i) module.AddDevice("camera " + std::to_string(i));
	module.onPlug = [](FakeModule &m) {
		for (FakeDevice &device : m.devices) m.ReportAdded(device);
	};
	FakeDevices::Register(module);
	const HNDeviceManager hManager = Manager(ndtCamera, true, true);
	NestedGoings goings;
	goings.pModule = &module;
	goings.how = GetParam();
	NInt count = -1;
	ASSERT_GE(NDeviceManagerGetDeviceCount(hManager, &count), 0);
	ASSERT_EQ(count, static_cast<NInt>(devices));
	for (NInt i = 0; i < count; ++i)
		ASSERT_GE(NObjectAddDisposeCallback(DeviceAt(hManager, i), NestedGoings::Freed, &goings), 0) << LastErrorMessage();
	ASSERT_GE(NDeviceManagerAddDeviceRemovedCallback(hManager, NestedGoings::Removed, &goings), 0);
	module.ReportRemoved(module.devices.front());
	ASSERT_EQ(goings.told.size(), devices);
	// Only the handles older than the newest 64 told are freed.
	for (size_t i = 0; i < devices; ++i)
		EXPECT_EQ(goings.freed.count(goings.told[i]) > 0, i < devices - kept) << "the " << i << "th told";
	ASSERT_GE(NDeviceManagerRefresh(hManager), 0) << LastErrorMessage();
	EXPECT_EQ(goings.freed.size(), devices);
}

INSTANTIATE_TEST_SUITE_P(Listeners, NestedGoingsBoundTest,
	::testing::Values(NestedGoing::unplugsTheModule, NestedGoing::reportsTheOthersRemoved),
	[](const ::testing::TestParamInfo<NestedGoing> &info) {
		return std::string(info.param == NestedGoing::unplugsTheModule ? "UnplugsTheModule" : "ReportsTheOthersRemoved");
	});

}

} // namespace GoneDevicesBoundCases
