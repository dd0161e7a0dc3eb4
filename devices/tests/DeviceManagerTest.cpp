// Device managers: plugging by wanted kinds, reports, lost devices, refresh,
// replay to modules plugged later, reports inside other reports.

#include "DevicesTestFixture.h"

#include <NPlugins.h>

#include "module/DevicesState.h"
#include "module/PluginHooks.h"

#include <string>
#include <vector>

namespace DeviceManagerCases
{

using namespace FakeDevices;

namespace
{

// Managers drive plugging here: creating one plugs the modules whose kinds it wants, and freeing
// the last one unplugs them and ends the worker. The module's state and the shared device state
// are checked after each step.
TEST_F(DevicesTest, ModulesArePluggedOnlyWhileAManagerWantsThem)
{
	// Camera() hands back a module that is already registered, while one from NewModule() has to
	// go through Register() before a manager can plug it.
	FakeModule &cameras = Camera();
	FakeModule &microphones = NewModule(u"Mics", ndtMicrophone);
	Register(microphones);
	EXPECT_NE(cameras.State(), npsPlugged);
	EXPECT_NE(microphones.State(), npsPlugged);

	// The microphone module is turned down rather than ignored: it is left pending, so a later
	// manager can still plug it.
	HNDeviceManager hManager = Manager(ndtCamera);
	EXPECT_EQ(cameras.State(), npsPlugged);
	EXPECT_EQ(microphones.State(), npsPending);
	EXPECT_NE(theDevices.pWorker, nullptr);

	// This was the only manager, so its going has to unplug the cameras, bring the count back to 0
	// and clear the worker pointer.
	Free(hManager);
	EXPECT_NE(cameras.State(), npsPlugged);
	EXPECT_FALSE(cameras.plugged);
	EXPECT_EQ(theDevices.pWorker, nullptr);
	EXPECT_EQ(theDevices.managerCount, 0);

	// A manager for every kind plugs both; a module another one uses follows it.
	Manager(ndtAll);
	// The cameras are plugged a second time here, so an unplug must leave a module fit to be
	// plugged again.
	EXPECT_EQ(cameras.State(), npsPlugged);
	EXPECT_EQ(microphones.State(), npsPlugged);
}

// A manager's mask (normalised: cameras stay 0x01) and a module's kinds
// (group-completed: microphones become 0xC0) that share no bit: the module
// is not wanted, whichever of the two kinds the manager is for.
TEST_F(DevicesTest, AModuleOfAKindNoManagerWantsIsNotPlugged)
{
	// Both directions are tried, because the manager's mask and the module's kinds are widened by
	// different rules. For the first row 0x01 & 0xC0 is 0, so the microphones stay out.
	const struct
	{
		const char16_t *module;
		NDeviceType supported;
		NDeviceType managed;
	} cases[] = {{u"OnlyMics", ndtMicrophone, ndtCamera}, {u"OnlyCams", ndtCamera, ndtMicrophone}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(Narrow(c.module));
		FakeModule &module = NewModule(c.module, c.supported);
		Register(module);
		HNDeviceManager hManager = Manager(c.managed);
		// Starts as true so that a hook which returned N_OK without writing its answer would fail
		// the check below.
		NBool wanted = NTrue;
		// The hook is asked directly as well, since the module's state alone does not show what
		// the answer was.
		ASSERT_EQ(DevicesIsPluginWantedHook(module.hPlugin, &wanted), N_OK);
		EXPECT_FALSE(wanted);
		EXPECT_NE(module.State(), npsPlugged);
		// A count of 0 rules out a module that was plugged for a moment and unplugged again, which
		// the state could not show.
		EXPECT_EQ(module.plugCount, 0);
		// A manager of its kind plugs it; once that one goes, the other
		// manager keeps it no longer.
		HNDeviceManager hWanting = Manager(c.supported);
		EXPECT_EQ(module.State(), npsPlugged);
		// The manager that does not want the module is still alive here, so the unplug has to
		// follow from the kinds and not from the number of managers.
		Free(hWanting);
		EXPECT_NE(module.State(), npsPlugged);
		EXPECT_FALSE(module.plugged);
		// Must go before the next row: a camera manager left over from the first row would want
		// the OnlyCams module of the second, and its first checks would fail.
		Free(hManager);
	}
}

// The manager wants cameras only, so the microphone helper can be plugged for no other reason than
// the camera module's answer that it uses it.
TEST_F(DevicesTest, AModuleThatAnotherUsesIsPluggedWithIt)
{
	FakeModule &helper = NewModule(u"Helper", ndtMicrophone);
	Register(helper);
	FakeModule &cameras = NewModule(u"UsesHelper", ndtCamera);
	// The helper is captured by reference and its handle read at the time of the call, so the
	// helper has to outlive the camera module's use of this function.
	cameras.isPluginUsed = [&helper](HNPlugin hPlugin) { return hPlugin == helper.hPlugin ? NTrue : NFalse; };
	Register(cameras);
	Manager(ndtCamera);
	EXPECT_EQ(cameras.State(), npsPlugged);
	EXPECT_EQ(helper.State(), npsPlugged);
}

// One report goes to two managers of different kinds. Only the camera manager makes an object of
// it, and that object is then read through the device entries.
TEST_F(DevicesTest, ReportedDevicesBecomeObjectsOfTheManagersThatWantThem)
{
	FakeModule &module = Camera();
	HNDeviceManager hCameras = Manager(ndtCamera);
	HNDeviceManager hMicrophones = Manager(ndtMicrophone);
	FakeDevice &camera = module.AddDevice("cam0");
	module.ReportAdded(camera);
	EXPECT_EQ(DeviceIds(hCameras), std::vector<std::string>{"cam0"});
	// The microphone manager gets the same report and leaves the camera out, without an error to
	// the module.
	EXPECT_TRUE(DeviceIds(hMicrophones).empty());

	HNDevice hDevice = DeviceAt(hCameras, 0);
	HNType hType = nullptr;
	ASSERT_GE(NObjectGetType(hDevice, &hType), 0);
	EXPECT_EQ(hType, NCameraTypeOf());
	char name[32];
	// A null buffer of size 0 asks for the length alone. It is 9 for "Fake cam0", the terminator
	// not counted, and the same value comes back when the text is copied.
	EXPECT_EQ(NDeviceGetDisplayNameA(hDevice, nullptr, 0), 9);
	EXPECT_EQ(NDeviceGetDisplayNameA(hDevice, name, sizeof(name)), 9);
	EXPECT_STREQ(name, "Fake cam0");
	EXPECT_EQ(NObjectToStringA(hDevice, nullptr, name, sizeof(name)), 9);
	EXPECT_STREQ(name, "Fake cam0");
	NWChar make[32];
	// The wide entry takes its size in characters, so 32 is passed here and not sizeof(make),
	// which counts bytes.
	EXPECT_EQ(NDeviceGetMakeW(hDevice, make, 32), 13);
	EXPECT_EQ(std::u16string(make), u"Maker of cam0");
	// An empty model pair is the empty text.
	EXPECT_EQ(NDeviceGetModelA(hDevice, name, sizeof(name)), 0);
	EXPECT_STREQ(name, "");

	HNDevice hFound = nullptr;
	ASSERT_GE(NDeviceManagerGetDeviceByIdW(hCameras, u"cam0", &hFound), 0);
	EXPECT_EQ(hFound, hDevice);
	// Identifiers are compared with case. A miss is a success with a null handle, and since hFound
	// still held the camera, the null must have been written by this call.
	ASSERT_GE(NDeviceManagerGetDeviceByIdW(hCameras, u"CAM0", &hFound), 0);
	EXPECT_EQ(hFound, nullptr);
	// With one device listed, index 1 is the first one out of range.
	EXPECT_EQ(NDeviceManagerGetDevice(hCameras, 1, &hFound), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "index is greater than or equal to NList.Count", nullptr);

	// Every module hears of it, the reporting one included.
	EXPECT_EQ(module.Log().back(), "added cam0 of Cams");
}

// A lost device, unlike a removed one, stays in the list of a self-updating manager. What needs
// the module is refused, while the identifier and display name are still answered.
TEST_F(DevicesTest, ALostDeviceAnswersNotAvailableAndKeepsItsNames)
{
	FakeModule &module = Camera();
	HNDeviceManager hManager = Manager(ndtCamera);
	FakeDevice &camera = module.AddDevice("cam0");
	module.ReportAdded(camera);
	HNDevice hDevice = DeviceAt(hManager, 0);
	// Only the loss is reported, with no removal after it, so hDevice still stands for a listed
	// object in the checks below.
	module.ReportLost(camera);

	NBool available = NTrue;
	ASSERT_GE(NDeviceIsAvailable(hDevice, &available), 0);
	EXPECT_FALSE(available);
	char text[32];
	EXPECT_EQ(NDeviceGetMakeA(hDevice, text, sizeof(text)), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Device is not available", nullptr);
	// Capturing is refused with the same code as the property read, so a caller can treat both as
	// a device that has gone.
	EXPECT_EQ(NCaptureDeviceStartCapturing(hDevice), N_E_INVALID_OPERATION);
	EXPECT_EQ(DeviceId(hDevice), "cam0");
	EXPECT_EQ(NDeviceGetDisplayNameA(hDevice, text, sizeof(text)), 9);
	EXPECT_EQ(module.Log().back(), "lost cam0 of Cams");
}

// Two managers of the same kind see the same reports. The one without auto update changes its list
// only in a refresh, the other at each report.
TEST_F(DevicesTest, RefreshWithoutAutoUpdateKeepsObjectsAndAppendsInRecordOrder)
{
	FakeModule &module = Camera();
	FakeDevice &first = module.AddDevice("first");
	// The report is made while the module is being plugged, which the first manager sets off. That
	// is how a manager without auto update has a device from the start.
	module.onPlug = [&first](FakeModule &m) { m.ReportAdded(first); };
	HNDeviceManager hManager = Manager(ndtCamera, true, false);
	// The module is already plugged by now, so this manager lists "first" from what was reported
	// earlier and not from a new plug.
	HNDeviceManager hFollowing = Manager(ndtCamera, true, true);
	ASSERT_EQ(DeviceIds(hManager), std::vector<std::string>{"first"});
	// Kept to show later that a refresh leaves the objects of remaining devices in place instead
	// of making new ones.
	HNDevice hFirst = DeviceAt(hManager, 0);

	FakeDevice &second = module.AddDevice("second");
	FakeDevice &third = module.AddDevice("third");
	module.ReportAdded(second);
	module.ReportAdded(third);
	EXPECT_EQ(DeviceIds(hManager), std::vector<std::string>{"first"});
	EXPECT_EQ(DeviceIds(hFollowing), (std::vector<std::string>{"first", "second", "third"}));

	int refreshed = 0;
	// The listener counts refreshes, one call for each. Two devices are added by the first refresh
	// and the count still goes up by 1.
	ASSERT_GE(NDeviceManagerAddDevicesRefreshedCallback(hManager,
		[](HNDeviceManager, void *pParam) { ++*static_cast<int *>(pParam); }, &refreshed), 0);
	ASSERT_GE(NDeviceManagerRefresh(hManager), 0);
	EXPECT_EQ(DeviceIds(hManager), (std::vector<std::string>{"first", "second", "third"}));
	// The same handle at the same index: new devices are appended behind the old ones, so handles
	// a program holds stay good.
	EXPECT_EQ(DeviceAt(hManager, 0), hFirst);
	EXPECT_EQ(refreshed, 1);

	// A camera unplugged from the machine: the manager keeps it, unavailable,
	// until its next refresh; the following manager drops it at once.
	module.ReportLost(second);
	// The loss came first and the removal second. Neither takes the object out of hManager, whose
	// list still has three entries.
	module.ReportRemoved(second);
	EXPECT_EQ(DeviceIds(hManager), (std::vector<std::string>{"first", "second", "third"}));
	EXPECT_EQ(DeviceIds(hFollowing), (std::vector<std::string>{"first", "third"}));
	char text[8];
	// Index 1 is "second". It is listed, but its module is no longer asked, so the read fails
	// instead of giving an old value.
	EXPECT_EQ(NDeviceGetMakeA(DeviceAt(hManager, 1), text, sizeof(text)), N_E_INVALID_OPERATION);
	ASSERT_GE(NDeviceManagerRefresh(hManager), 0);
	// The refresh drops the object of "second" and "third" moves from index 2 to 1, so indexes
	// must be read again after a refresh.
	EXPECT_EQ(DeviceIds(hManager), (std::vector<std::string>{"first", "third"}));
	EXPECT_EQ(DeviceAt(hManager, 0), hFirst);
	EXPECT_EQ(refreshed, 2);
}

// A device can be reported for one manager alone. Other managers do not list it, but modules are
// told of it, also those plugged after the report.
TEST_F(DevicesTest, AModulePluggedLaterHearsOfDevicesReportedForOneManager)
{
	FakeModule &first = Camera(u"First");
	HNDeviceManager hManager = Manager(ndtCamera);
	HNDeviceManager hOther = Manager(ndtCamera);
	FakeDevice &own = first.AddDevice("own");
	FakeDevice &shared = first.AddDevice("shared");
	// Passing a manager makes the device private to it, which is why hOther lists only the shared
	// one.
	first.ReportAdded(own, hManager);
	first.ReportAdded(shared);
	EXPECT_EQ(DeviceIds(hManager), (std::vector<std::string>{"own", "shared"}));
	EXPECT_EQ(DeviceIds(hOther), std::vector<std::string>{"shared"});
	NBool isPrivate = NFalse;
	ASSERT_GE(NDeviceIsPrivate(DeviceAt(hManager, 0), &isPrivate), 0);
	EXPECT_TRUE(isPrivate);

	FakeModule &later = Camera(u"Later");
	// Plugged directly through the plugin entry, after both reports were made, so what its log
	// holds about devices can only be a replay.
	ASSERT_GE(NPluginPlug(later.hPlugin), 0);
	ASSERT_EQ(later.State(), npsPlugged);
	// The replay does not follow the order of the reports: "own" was reported first, yet the
	// device reported for everyone comes before the one for a single manager.
	EXPECT_EQ(later.Log(), (std::vector<std::string>{"plugged", "added shared of First",
		"added own of First for a manager"}));
}

// The kinds decide what a manager lists, even when a report names that manager. Telling the
// modules does not depend on that choice.
TEST_F(DevicesTest, AReportForAManagerThatDoesNotWantItStillReachesTheModules)
{
	// The module supports both kinds, so the camera is a valid report and is held back only by the
	// manager's own kinds.
	FakeModule &module = NewModule(u"Both", ndtCamera | ndtMicrophone);
	Register(module);
	HNDeviceManager hMicrophones = Manager(ndtMicrophone);
	FakeDevice &camera = module.AddDevice("cam");
	module.ReportAdded(camera, hMicrophones);
	EXPECT_TRUE(DeviceIds(hMicrophones).empty());
	EXPECT_EQ(module.Log().back(), "added cam of Both for a manager");
}

// An unplug stands for a loss and a removal of each device the module had, so the two sorts of
// manager react as they do to reports.
TEST_F(DevicesTest, UnpluggingAModuleDropsItsDevicesFromFollowingManagers)
{
	FakeModule &module = Camera();
	HNDeviceManager hFollowing = Manager(ndtCamera);
	HNDeviceManager hKeeping = Manager(ndtCamera, true, false);
	FakeDevice &camera = module.AddDevice("cam");
	module.ReportAdded(camera);
	// The camera was reported after this manager was made, and without auto update it is listed
	// only once the manager is refreshed.
	ASSERT_GE(NDeviceManagerRefresh(hKeeping), 0);
	ASSERT_EQ(DeviceIds(hKeeping), std::vector<std::string>{"cam"});
	ASSERT_GE(NPluginUnplug(module.hPlugin), 0);
	EXPECT_TRUE(DeviceIds(hFollowing).empty());
	// Still listed after the unplug, but unavailable: the object must not lead into a module that
	// is no longer plugged.
	ASSERT_EQ(DeviceIds(hKeeping), std::vector<std::string>{"cam"});
	NBool available = NTrue;
	ASSERT_GE(NDeviceIsAvailable(DeviceAt(hKeeping, 0), &available), 0);
	EXPECT_FALSE(available);
	// The order matters to a module. The loss is told while it is still plugged, and the removal
	// only after "unplugged".
	EXPECT_EQ(module.Log(), (std::vector<std::string>{"plugged", "added cam of Cams", "lost cam of Cams",
		"unplugged", "removed cam of Cams"}));
}

// One nested report: while the modules are told of the outer one, the module makes the inner one,
// which must be refused with the message.
struct NestedCase
{
	const char *outer;
	const char *inner;
	const char *message;
};

TEST_F(DevicesTest, AReportInsideAnotherKindIsRefused)
{
	// The message names the outer report, the one in progress, and not the one refused. "added"
	// then "lost" therefore gives the text about addition.
	const NestedCase cases[] = {
		{"added", "lost", "Addition of device is in progress"},
		{"added", "removed", "Addition of device is in progress"},
		{"lost", "added", "Losing of device is in progress"},
		{"lost", "removed", "Losing of device is in progress"},
		{"removed", "added", "Removal of device is in progress"},
	};
	for (const NestedCase &c : cases)
	{
		SCOPED_TRACE(std::string(c.outer) + " then " + c.inner);
		FakeModule &module = Camera();
		HNDeviceManager hManager = Manager(ndtCamera);
		FakeDevice &outer = module.AddDevice("outer");
		FakeDevice &inner = module.AddDevice("inner");
		// A device has to be known before it can be lost or removed, so it is added up front
		// unless its case is the addition. This is done before onNotified is set, so these reports
		// nest nothing.
		if (std::string(c.outer) != "added") module.ReportAdded(outer);
		if (std::string(c.inner) != "added") module.ReportAdded(inner);
		const std::string outerKind = c.outer, innerKind = c.inner;
		// The two kinds are captured by value and the devices by reference, so the function is
		// good only within this round of the loop.
		module.onNotified = [&, outerKind, innerKind](FakeModule &m, const char *what, NModuleDeviceHandle hDevice,
								HNPlugin, HNDeviceManager) {
			// Comparing with a std::string compares the text and not the pointers. The check on
			// the device keeps notices about other devices from starting a further report.
			if (what != outerKind || hDevice != &outer) return;
			if (innerKind == "added") m.ReportAdded(inner);
			if (innerKind == "lost") m.ReportLost(inner);
			if (innerKind == "removed") m.ReportRemoved(inner);
		};
		ReportedErrors reported;
		// A mark left as the caller's last error. The refused report must go to the error reports
		// and leave this mark as it was.
		NErrorSetLastA(N_E_FAILED, "the caller's", nullptr, 0, nullptr, NFalse);
		if (outerKind == "added") module.ReportAdded(outer);
		if (outerKind == "lost") module.ReportLost(outer);
		if (outerKind == "removed") module.ReportRemoved(outer);
		EXPECT_LAST_ERROR(N_E_FAILED, "the caller's", nullptr);
		const auto errors = reported.Take();
		// Exactly one error: the inner report is refused, and the outer one completes without an
		// error of its own.
		ASSERT_EQ(errors.size(), 1u);
		EXPECT_EQ(errors[0].first, N_E_INVALID_OPERATION);
		EXPECT_EQ(errors[0].second, c.message);
		// Cleared before the manager and modules go, because unplugging sends notices of loss and
		// removal, which would start the nested report again.
		module.onNotified = nullptr;
		Free(hManager);
		// The next round makes a module of the same name, so this round's must be gone first.
		UnregisterAll();
	}
}

// The manager takes every kind, so a device can be missing from its list only because the report
// itself was refused.
TEST_F(DevicesTest, AKindOutsideTheModulesKindsIsRefused)
{
	FakeModule &module = Camera();
	HNDeviceManager hManager = Manager(ndtAll);
	// A valid kind, but the module is for cameras only. The next device fails earlier in meaning:
	// its value is not a device kind at all, and the two get different messages.
	FakeDevice &microphone = module.AddDevice("mic", ndtMicrophone);
	FakeDevice &invalid = module.AddDevice("bad", 0x80000001u);
	ReportedErrors reported;
	module.ReportAdded(microphone);
	module.ReportAdded(invalid);
	EXPECT_TRUE(DeviceIds(hManager).empty());
	// The errors come in the order of the reports, so index 0 is the microphone's and index 1 the
	// invalid kind's.
	const auto errors = reported.Take();
	ASSERT_EQ(errors.size(), 2u);
	EXPECT_EQ(errors[0].second, "Specified hDevice reported device type is not in specified hPlugin supported device types");
	EXPECT_EQ(errors[1].second, "Specified hDevice reported device type is invalid");
}

TEST_F(DevicesTest, ADeviceWithoutNamesIsListedByNoManager)
{
	FakeModule &module = Camera();
	HNDeviceManager hManager = Manager(ndtCamera);
	FakeDevice &nameless = module.AddDevice("nameless");
	// Makes the fake fail when asked for its names. An object needs them from the start, since it
	// must answer them after its device is gone.
	nameless.failNames = true;
	ReportedErrors reported;
	module.ReportAdded(nameless);
	EXPECT_TRUE(DeviceIds(hManager).empty());
	// One error for one failed report; the failure is not returned to the module but goes to the
	// error reports.
	ASSERT_EQ(reported.Take().size(), 1u);
}

// A parent may be reported after its child. The link is then made when the parent arrives, and it
// is undone when the parent leaves.
TEST_F(DevicesTest, ParentsAndChildrenAreLinkedWhicheverComesFirst)
{
	FakeModule &module = Camera();
	HNDeviceManager hManager = Manager(ndtCamera);
	FakeDevice &hub = module.AddDevice("hub");
	FakeDevice &child = module.AddDevice("child");
	// Set before either report, so the child names a parent of which the manager has no object
	// yet.
	child.parent = &hub;
	module.ReportAdded(child);
	module.ReportAdded(hub);
	// The list follows the reports and not the tree: the child is at index 0 and its parent at 1.
	HNDevice hChild = DeviceAt(hManager, 0), hHub = DeviceAt(hManager, 1);
	HNDevice hParent = nullptr;
	ASSERT_GE(NDeviceGetParent(hChild, &hParent), 0);
	EXPECT_EQ(hParent, hHub);
	NInt count = 0;
	ASSERT_GE(NDeviceGetChildCount(hHub, &count), 0);
	ASSERT_EQ(count, 1);
	HNDevice hFirstChild = nullptr;
	ASSERT_GE(NDeviceGetChild(hHub, 0, &hFirstChild), 0);
	EXPECT_EQ(hFirstChild, hChild);

	HNPlugin hPlugin = nullptr;
	ASSERT_GE(NDeviceGetPlugin(hChild, &hPlugin), 0);
	EXPECT_EQ(hPlugin, module.hPlugin);

	module.ReportRemoved(hub);
	// hParent still holds the hub's handle, so the null below shows that the child's link was
	// cleared and does not point to an object that has left.
	ASSERT_GE(NDeviceGetParent(hChild, &hParent), 0);
	EXPECT_EQ(hParent, nullptr);
}

// A device whose linking fails (here: its parent's full child list cannot
// grow) is freed with the links it made, never listed unannounced: tried
// with every allocation of the addition failing in turn.
TEST_F(DevicesTest, ADeviceThatCannotBeLinkedIsNotListed)
{
	FakeModule &module = Camera();
	HNDeviceManager hManager = Manager(ndtCamera);
	// Kept equal to the manager's list by the two listeners, which are added before the first
	// report so that no device is missed.
	std::vector<HNDevice> announced;
	ASSERT_GE(NDeviceManagerAddDeviceAddedCallback(hManager,
		[](HNDeviceManager, HNDevice hDevice, void *p) { static_cast<std::vector<HNDevice> *>(p)->push_back(hDevice); },
		&announced), 0);
	ASSERT_GE(NDeviceManagerAddDeviceRemovedCallback(hManager,
		[](HNDeviceManager, HNDevice hDevice, void *p) {
			// Takes out the handle that was announced earlier, so an object removed without an
			// announcement would leave the sizes different.
			std::erase(*static_cast<std::vector<HNDevice> *>(p), hDevice);
		},
		&announced), 0);
	// A hub whose 16 children fill its list, and a child of a device that
	// comes later and has the hub as its parent.
	FakeDevice &hub = module.AddDevice("hub");
	module.ReportAdded(hub);
	for (int i = 0; i < 16; ++i)
	{
		FakeDevice &port = module.AddDevice("port" + std::to_string(i));
		port.parent = &hub;
		module.ReportAdded(port);
	}
	// The bridge is linked both ways when it arrives, as a child of the full hub and as the parent
	// of the waiting leaf, so a failure may come after one link is made.
	FakeDevice &bridge = module.AddDevice("bridge");
	bridge.parent = &hub;
	FakeDevice &leaf = module.AddDevice("leaf");
	leaf.parent = &bridge;
	module.ReportAdded(leaf);
	// The hub is 0, the ports are 1 to 16, and the leaf is 17. The bridge is not yet reported.
	const HNDevice hHub = DeviceAt(hManager, 0), hLeaf = DeviceAt(hManager, 17);
	ASSERT_EQ(DeviceId(hLeaf), "leaf");

	ReportedErrors reported;
	int failures = 0;
	// Each round lets one more allocation succeed before the failure, so every step of the
	// addition is hit. The loop ends in the round where the bridge gets listed.
	for (NInt successes = 0;; ++successes)
	{
		SCOPED_TRACE(successes);
		{
			// The inner block ends the failing of allocations before the checks below, which need
			// memory themselves.
			auto failing = KitTest::AllocationFailure::After(successes);
			module.ReportAdded(bridge);
		}
		HNDevice hBridge = nullptr;
		ASSERT_GE(NDeviceManagerGetDeviceByIdA(hManager, "bridge", &hBridge), 0);
		NInt count = 0;
		ASSERT_GE(NDeviceManagerGetDeviceCount(hManager, &count), 0);
		// An object that is listed but was not announced, or the other way round, makes these
		// differ.
		EXPECT_EQ(static_cast<size_t>(count), announced.size());
		HNDevice hLeafParent = nullptr;
		NInt hubChildren = 0;
		ASSERT_GE(NDeviceGetParent(hLeaf, &hLeafParent), 0);
		ASSERT_GE(NDeviceGetChildCount(hHub, &hubChildren), 0);
		// Both are null after a failed round, which shows that the leaf does not keep a pointer to
		// the freed bridge.
		EXPECT_EQ(hLeafParent, hBridge);
		// 16 ports, and the bridge as the 17th child once its addition has succeeded.
		EXPECT_EQ(hubChildren, hBridge ? 17 : 16);
		if (hBridge) break;
		++failures;
		// Withdraws the bridge so that the next round's report is again a first addition.
		module.ReportRemoved(bridge);
	}
	// Guards the test itself: if the first round succeeded, no failure would have been tried.
	EXPECT_GT(failures, 0);
	EXPECT_FALSE(reported.Take().empty());
}

// Each single report is framed by "changing" and "changed", with the device's own event between
// them.
TEST_F(DevicesTest, ListenersHearEveryChangeInOrder)
{
	FakeModule &module = Camera();
	HNDeviceManager hManager = Manager(ndtCamera);
	std::vector<std::string> heard;
	// The lambdas capture nothing, as they must turn into plain function pointers. The list they
	// write to comes through the parameter.
	auto changing = [](HNDeviceManager, void *p) { static_cast<std::vector<std::string> *>(p)->push_back("changing"); };
	auto changed = [](HNDeviceManager, void *p) { static_cast<std::vector<std::string> *>(p)->push_back("changed"); };
	auto added = [](HNDeviceManager, HNDevice h, void *p) {
		static_cast<std::vector<std::string> *>(p)->push_back("added " + DeviceId(h));
	};
	auto removed = [](HNDeviceManager, HNDevice h, void *p) {
		// The identifier is read inside the removed listener, so the object must still answer
		// while it is leaving the list.
		static_cast<std::vector<std::string> *>(p)->push_back("removed " + DeviceId(h));
	};
	ASSERT_GE(NDeviceManagerAddDevicesChangingCallback(hManager, changing, &heard), 0);
	ASSERT_GE(NDeviceManagerAddDevicesChangedCallback(hManager, changed, &heard), 0);
	ASSERT_GE(NDeviceManagerAddDeviceAddedCallback(hManager, added, &heard), 0);
	ASSERT_GE(NDeviceManagerAddDeviceRemovedCallback(hManager, removed, &heard), 0);
	FakeDevice &camera = module.AddDevice("cam");
	module.ReportAdded(camera);
	module.ReportRemoved(camera);
	EXPECT_EQ(heard, (std::vector<std::string>{"changing", "added cam", "changed", "changing", "removed cam", "changed"}));

	ASSERT_GE(NDeviceManagerRemoveDevicesChangedCallback(hManager, changed, &heard), 0);
	// The listener is already gone after the first call, and removing it again is still a success.
	ASSERT_GE(NDeviceManagerRemoveDevicesChangedCallback(hManager, changed, &heard), 0);
	// Adding is stricter than removing: a null function is refused when it is added, before a
	// change could call it.
	EXPECT_EQ(NDeviceManagerAddDevicesChangedCallback(hManager, nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pCallback is NULL", nullptr);
}

// The four lists of a manager's listeners.  On one, a first listener frees
// its own manager; a second listener on every list writes down what it
// hears.
enum class ListenerList
{
	deviceAdded,
	deviceRemoved,
	devicesChanging,
	devicesChanged
};

// The parameter shared by every listener of a test: the manager to free and what was heard. It has
// to outlive the listeners' last call.
struct FreeingListeners
{
	HNDeviceManager hManager = nullptr;
	std::vector<std::string> heard;

	static FreeingListeners &Of(void *pParam) { return *static_cast<FreeingListeners *>(pParam); }
	static void Frees(HNDeviceManager, void *pParam)
	{
		// Frees the stored handle and clears it, and the null is how the test later knows that
		// this listener ran.
		NObjectFree(Of(pParam).hManager);
		Of(pParam).hManager = nullptr;
	}
	// Fits the freeing to the lists that also pass a device. The null is fine because Frees()
	// takes the manager from the parameter.
	static void FreesOnDevice(HNDeviceManager, HNDevice, void *pParam) { Frees(nullptr, pParam); }
	static void Changing(HNDeviceManager, void *pParam) { Of(pParam).heard.push_back("changing"); }
	static void Changed(HNDeviceManager, void *pParam) { Of(pParam).heard.push_back("changed"); }
	static void Added(HNDeviceManager, HNDevice, void *pParam) { Of(pParam).heard.push_back("added"); }
	static void Removed(HNDeviceManager, HNDevice, void *pParam) { Of(pParam).heard.push_back("removed"); }
};

// One list to free the manager on, the way the change is brought about, and what the second
// listeners may still hear.
struct OwnManagerFreed
{
	// Used as the test's name too, so it must be unique and made of letters and digits.
	const char *name;
	ListenerList freedOn;
	bool byRefresh; // the program's refresh of a manager without auto update, else a report
	std::vector<std::string> heard; // by the second listeners
};

// Found by GoogleTest through the argument's namespace, so a failure shows the case's name instead
// of its bytes.
void PrintTo(const OwnManagerFreed &c, std::ostream *os)
{
	*os << c.name;
}

class OwnManagerFreedTest : public DevicesTest, public ::testing::WithParamInterface<OwnManagerFreed>
{
};

// Every list the same way: the other listeners of the list still hear the
// change in progress, and no listener of the manager hears anything after.
TEST_P(OwnManagerFreedTest, TheChangeInProgressReachesTheRestOfTheListAndNoMore)
{
	FakeModule &module = Camera();
	FakeDevice &camera = module.AddDevice("cam");
	FreeingListeners listeners;
	// Created straight into the listeners' structure, where the freeing listener looks for the
	// handle.
	ASSERT_GE(NDeviceManagerCreate(ndtCamera, NTrue, GetParam().byRefresh ? NFalse : NTrue, &listeners.hManager), 0)
		<< LastErrorMessage();
	// A copy, since the freeing listener clears the stored handle while the registrations and the
	// refresh still need one.
	const HNDeviceManager hManager = listeners.hManager;
	const ListenerList freedOn = GetParam().freedOn;
	const bool removal = freedOn == ListenerList::deviceRemoved;
	// A removal needs a listed device. It is added before the listeners are, so the addition is
	// not among what they hear.
	if (removal) module.ReportAdded(camera);
	void *const p = &listeners;
	const bool refreshed = GetParam().byRefresh;
	if (refreshed)
	{
		// Brings the list up to date before anyone listens, so that only the later refresh is
		// heard.
		ASSERT_GE(NDeviceManagerRefresh(hManager), 0) << LastErrorMessage();
	}
	// The freeing listener first on its list, then the one that writes down.
	const auto listen = [&](ListenerList list, auto add, auto frees, auto writes) {
		// Only the list under test gets the freeing listener, and it is added first so that the
		// manager is freed before the writing one is called.
		if (freedOn == list)
		{
			ASSERT_GE(add(hManager, frees, p), 0);
		}
		ASSERT_GE(add(hManager, writes, p), 0);
	};
	listen(ListenerList::devicesChanging, NDeviceManagerAddDevicesChangingCallback, FreeingListeners::Frees,
		FreeingListeners::Changing);
	listen(ListenerList::deviceAdded, NDeviceManagerAddDeviceAddedCallback, FreeingListeners::FreesOnDevice,
		FreeingListeners::Added);
	listen(ListenerList::deviceRemoved, NDeviceManagerAddDeviceRemovedCallback, FreeingListeners::FreesOnDevice,
		FreeingListeners::Removed);
	listen(ListenerList::devicesChanged, NDeviceManagerAddDevicesChangedCallback, FreeingListeners::Frees,
		FreeingListeners::Changed);
	// An ASSERT inside the lambda leaves only the lambda, so a failed registration has to be
	// caught here.
	if (HasFatalFailure()) return;
	if (removal)
		module.ReportRemoved(camera);
	else
		module.ReportAdded(camera);
	if (refreshed)
	{
		// The manager is freed by its own listener during this call, which must still finish and
		// succeed. The handle is not used after it.
		ASSERT_GE(NDeviceManagerRefresh(hManager), 0) << LastErrorMessage();
	}
	EXPECT_EQ(listeners.hManager, nullptr) << "the first listener freed the manager";
	EXPECT_EQ(listeners.heard, GetParam().heard);
	// Another change reaches no listener of the freed manager.
	FakeDevice &another = module.AddDevice("another");
	// Reported after the manager is gone; a listener left behind would add to the list compared
	// below.
	module.ReportAdded(another);
	EXPECT_EQ(listeners.heard, GetParam().heard);
}

// For DeviceAddedReported, "changing" comes before the free, "added" comes from the rest of the
// list being called, and "changed" is never heard. Freed on the last list, DevicesChangedReported
// hears all three.
INSTANTIATE_TEST_SUITE_P(Lists, OwnManagerFreedTest,
	::testing::Values(OwnManagerFreed{"DeviceAddedReported", ListenerList::deviceAdded, false, {"changing", "added"}},
		OwnManagerFreed{"DeviceRemovedReported", ListenerList::deviceRemoved, false, {"changing", "removed"}},
		OwnManagerFreed{"DevicesChangingReported", ListenerList::devicesChanging, false, {"changing"}},
		OwnManagerFreed{"DevicesChangedReported", ListenerList::devicesChanged, false, {"changing", "added", "changed"}},
		// A refresh tells no single additions or removals.
		OwnManagerFreed{"DevicesChangingRefreshed", ListenerList::devicesChanging, true, {"changing"}},
		OwnManagerFreed{"DevicesChangedRefreshed", ListenerList::devicesChanged, true, {"changing", "changed"}}),
	[](const ::testing::TestParamInfo<OwnManagerFreed> &info) { return std::string(info.param.name); });

// The ways in which a device leaves a self-updating manager's list.
enum class Going
{
	removedForAll,
	removedForOneManager,
	unplugged
};

void PrintTo(Going value, std::ostream *os)
{
	// Indexed by the value, so the names must stay in the order of the enumerators.
	const char *const names[] = {"removedForAll", "removedForOneManager", "unplugged"};
	*os << names[static_cast<int>(value)];
}

class GoneDeviceTest : public DevicesTest, public ::testing::WithParamInterface<Going>
{
};

// A device handle read from a self-updating manager, or handed to its
// device-removed listener, outlives the device's leaving the list: the
// object keeps its identifier and answers -7 (its module may have let go of
// the device), until the program refreshes the manager.
TEST_P(GoneDeviceTest, AGoneDeviceAnswersUntilTheProgramRefreshesItsManager)
{
	FakeModule &module = Camera();
	FakeDevice &camera = module.AddDevice("going");
	HNDeviceManager hManager = Manager(ndtCamera);
	const bool forOne = GetParam() == Going::removedForOneManager;
	// A null manager reports the device for everyone. The device removed for one manager is also
	// added for that one alone, so report and removal match.
	module.ReportAdded(camera, forOne ? hManager : nullptr);
	NInt count = 0;
	ASSERT_GE(NDeviceManagerGetDeviceCount(hManager, &count), 0);
	ASSERT_EQ(count, 1);
	const HNDevice hDevice = DeviceAt(hManager, 0);
	// The capture is running when the device leaves, so the checks can see whether it is stopped.
	ASSERT_GE(NCaptureDeviceStartCapturing(hDevice), 0) << LastErrorMessage();
	switch (GetParam())
	{
	case Going::removedForAll: module.ReportRemoved(camera); break;
	case Going::removedForOneManager: module.ReportRemoved(camera, hManager); break;
	case Going::unplugged: ASSERT_GE(NPluginUnplug(module.hPlugin), 0); break;
	}
	ASSERT_GE(NDeviceManagerGetDeviceCount(hManager, &count), 0);
	EXPECT_EQ(count, 0);
	// An unplug leaves the module's devices unreachable before their objects
	// go: the module ends their captures itself.
	if (GetParam() != Going::unplugged)
	{
		EXPECT_FALSE(camera.capturing) << "the capture ends as the object leaves";
	}
	EXPECT_EQ(DeviceId(hDevice), "going");
	NBool available = NTrue;
	ASSERT_GE(NDeviceIsAvailable(hDevice, &available), 0);
	EXPECT_FALSE(available);
	// Taken after the device has left. Neither the refused stop nor the freeing of the object in
	// the refresh may raise it.
	const int stops = camera.stopCalls;
	EXPECT_EQ(NCaptureDeviceStartCapturing(hDevice), N_E_INVALID_OPERATION);
	EXPECT_EQ(LastErrorMessage(), "Device is not available");
	EXPECT_EQ(NCaptureDeviceStopCapturing(hDevice), N_E_INVALID_OPERATION);
	// Set to a handle that is not null, so the null below must have been written by the call.
	HNDevice hParent = hDevice;
	ASSERT_GE(NDeviceGetParent(hDevice, &hParent), 0);
	EXPECT_EQ(hParent, nullptr);
	// The program's own refresh ends the life of the gone object, so hDevice is not used after
	// this line.
	ASSERT_GE(NDeviceManagerRefresh(hManager), 0) << LastErrorMessage();
	EXPECT_EQ(camera.stopCalls, stops) << "a gone object never reaches its module again";
}

// Gives the test names, for which GoogleTest wants letters and digits. The default stands for the
// unplug and gives every path a return value.
std::string GoingName(const ::testing::TestParamInfo<Going> &info)
{
	switch (info.param)
	{
	case Going::removedForAll: return "RemovedForAll";
	case Going::removedForOneManager: return "RemovedForOneManager";
	default: return "Unplugged";
	}
}

INSTANTIATE_TEST_SUITE_P(Ways, GoneDeviceTest,
	::testing::Values(Going::removedForAll, Going::removedForOneManager, Going::unplugged), GoingName);

// A manager without auto update keeps the object of a removed device
// listed: it answers -7 from the removal on, the module having been told.
TEST_F(DevicesTest, AListedObjectOfARemovedDeviceNoLongerReachesItsModule)
{
	FakeModule &module = Camera();
	FakeDevice &camera = module.AddDevice("removed");
	// Reported during the plug, because this manager would not list a later report without a
	// refresh. The camera is the module's only device, so front() is it.
	module.onPlug = [](FakeModule &m) { m.ReportAdded(m.devices.front()); };
	HNDeviceManager hManager = Manager(ndtCamera, true, false);
	const HNDevice hDevice = DeviceAt(hManager, 0);
	// No loss is reported first: the removal alone has to make the listed object unavailable.
	module.ReportRemoved(camera);
	NInt count = 0;
	ASSERT_GE(NDeviceManagerGetDeviceCount(hManager, &count), 0);
	EXPECT_EQ(count, 1);
	EXPECT_EQ(NCaptureDeviceStartCapturing(hDevice), N_E_INVALID_OPERATION);
	// The start was refused before it reached the module, which would have set this.
	EXPECT_FALSE(camera.capturing);
	ASSERT_GE(NDeviceManagerRefresh(hManager), 0);
	ASSERT_GE(NDeviceManagerGetDeviceCount(hManager, &count), 0);
	EXPECT_EQ(count, 0);
}

// A manager handle is checked for null and then for its type, and the other arguments have their
// own null checks. Each error names the parameter at fault.
TEST_F(DevicesTest, ManagerHandlesAreChecked)
{
	NInt count = 0;
	EXPECT_EQ(NDeviceManagerGetDeviceCount(nullptr, &count), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hDeviceManager is NULL", "hDeviceManager");
	HNPluginManager hPluginManager = nullptr;
	ASSERT_GE(NDeviceManagerGetPluginManager(&hPluginManager), 0);
	// A live object of another type, which gives a different code from the null handle above.
	EXPECT_EQ(NDeviceManagerGetDeviceCount(hPluginManager, &count), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hDeviceManager type is not the one that is expected", "hDeviceManager");
	HNDeviceManager hManager = Manager(ndtCamera);
	EXPECT_EQ(NDeviceManagerGetDeviceCount(hManager, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pValue is NULL", "pValue");
	HNDevice hDevice = nullptr;
	EXPECT_EQ(NDeviceManagerGetDeviceByIdA(hManager, nullptr, &hDevice), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "szId is NULL", "szId");
}

}

} // namespace DeviceManagerCases
