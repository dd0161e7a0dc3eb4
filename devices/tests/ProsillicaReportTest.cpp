// The error reports of the Prosillica module as a program's report callbacks
// meet them: a callback that calls into the device library while the
// program rescans (unplugs, then plugs) and cameras come and go, so that
// link callbacks run beside the unplug, and hears nothing of the cameras or
// the module going meanwhile; the reports of many cameras that
// cannot be opened, all made under one hold of the library's locks; and a
// camera that can never be opened, told once per plug, by name.

#include "ProsillicaFixture.h"

#include <KitWatchdog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace ProsillicaReportCases
{

using FakeDevices::LastErrorMessage;
using FakeDevices::ReportedErrors;
using ProsillicaTesting::CameraChurn;
using ProsillicaTesting::CameraDescription;
using ProsillicaTesting::StayingCamera;

namespace
{

std::string Unusable(tPvUint32 uniqueId)
{
	return "The GigE camera " + std::to_string(uniqueId) + " (Bench) cannot be used and is left out";
}

// The reports that name a camera that cannot be used.
std::vector<std::string> UnusableReports(const std::vector<std::pair<NResult, std::string>> &reports)
{
	std::vector<std::string> messages;
	for (const auto &[code, message] : reports)
		if (message.find("cannot be used") != std::string::npos) messages.push_back(message);
	return messages;
}

std::vector<std::string> UnusableReports(ReportedErrors &reported)
{
	return UnusableReports(reported.Take());
}

enum class Action
{
	none, // the callback only counts the reports
	makeAndFreeManager,
	refreshManager,
	plug
};

void PrintTo(Action value, std::ostream *os)
{
	const char *const names[] = {"none", "makeAndFreeManager", "refreshManager", "plug"};
	*os << names[static_cast<int>(value)];
}

// What a report callback does on every report it hears, but for those its
// own calls make on its thread.
struct CallingBack : ProsillicaTesting::CallFailures
{
	Action action = Action::makeAndFreeManager;
	HNPlugin hPlugin = nullptr;
	HNDeviceManager hRefreshed = nullptr;
	std::atomic<int> calls{0};

	static void Callback(NResult, void *pParam)
	{
		thread_local bool inside = false;
		if (inside) return;
		inside = true;
		static_cast<CallingBack *>(pParam)->Act();
		inside = false;
	}

	void Act()
	{
		++calls;
		switch (action)
		{
		case Action::none: break;
		case Action::makeAndFreeManager:
		{
			HNDeviceManager hManager = nullptr;
			Record("NDeviceManagerCreate", NDeviceManagerCreate(ndtCamera, NTrue, NFalse, &hManager));
			NObjectFree(hManager);
			break;
		}
		case Action::refreshManager: Record("NDeviceManagerRefresh", NDeviceManagerRefresh(hRefreshed)); break;
		case Action::plug: Record("NPluginPlug", NPluginPlug(hPlugin)); break;
		}
	}
};

class ProsillicaReportRescanTest : public ProsillicaCaptureFixture, public ::testing::WithParamInterface<Action>
{
};

TEST_P(ProsillicaReportRescanTest, AReportCallbackCallingTheLibraryDuringRescansEnds)
{
	KitTest::Watchdog watchdog("a report callback calling the device library during rescans", std::chrono::seconds(120));
	tPvTestCamera staying = StayingCamera(8000);
	ASSERT_EQ(PvTestAddCamera(&staying), ePvErrSuccess);
	const HNDeviceManager hManager = Manager(ndtCamera, true, true);
	CallingBack callingBack;
	callingBack.action = GetParam();
	callingBack.hPlugin = hPlugin_;
	callingBack.hRefreshed = Manager(ndtCamera, true, false);
	ASSERT_GE(NErrorAddReportCallback(CallingBack::Callback, &callingBack), 0);
	ReportedErrors reported;
	{
		// The third churn's cameras cannot be opened: each is reported on
		// the link thread that lists it, so the callback runs there too.
		CameraChurn churns[] = {CameraChurn(8100), CameraChurn(50100), CameraChurn(90100, nullptr, "PvCameraOpen 7 1")};
		for (int r = 0; r < RoundsForBuild(30, 200); ++r)
		{
			SCOPED_TRACE(r);
			ASSERT_GE(NPluginUnplug(hPlugin_), 0) << LastErrorMessage();
			// A plug from a report callback may come first.
			NPluginPlug(hPlugin_);
			NPluginState state = 0;
			ASSERT_GE(NPluginGetState(hPlugin_, &state), 0);
			ASSERT_EQ(state, npsPlugged) << FakeDevices::PluginErrorMessage(hPlugin_);
		}
		for (CameraChurn &churn : churns) churn.Pause();
		const std::vector<std::string> ids = FakeDevices::DeviceIds(hManager);
		EXPECT_NE(std::find(ids.begin(), ids.end(), "Prosillica GC650 Staying"), ids.end());
	}
	NErrorRemoveReportCallback(CallingBack::Callback, &callingBack);
	const std::vector<std::pair<NResult, std::string>> reports = reported.Take();
	// The first two churns' cameras can all be used; one unplugged between a
	// listing and its probe is no unusable camera.
	std::vector<std::string> unusable;
	for (const std::string &message : UnusableReports(reports))
		if (message.find("The GigE camera 9") == std::string::npos) unusable.push_back(message);
	EXPECT_TRUE(unusable.empty()) << unusable.size() << " reports, the first: " << unusable.front();
	// A camera event or a report that meets its camera or the module gone
	// (taken by the rescan, or by another event's refresh) is nothing the
	// program did: it is passed over without a report.
	std::vector<std::string> gone;
	for (const auto &[code, message] : reports)
		if (message.find("is not plugged") != std::string::npos || message.find("handle is invalid") != std::string::npos)
			gone.push_back(std::to_string(code) + " " + message);
	EXPECT_TRUE(gone.empty()) << gone.size() << " reports, the first: " << gone.front();
	EXPECT_GT(callingBack.calls, 0) << "the unusable cameras were reported";
	EXPECT_TRUE(callingBack.silent.empty()) << callingBack.silent.front();
}

std::string ActionName(const ::testing::TestParamInfo<Action> &info)
{
	static const char *const names[] = {"OnlyListens", "MakesAndFreesAManager", "RefreshesAManager", "Plugs"};
	return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Reports, ProsillicaReportRescanTest,
	::testing::Values(Action::none, Action::makeAndFreeManager, Action::refreshManager, Action::plug), ActionName);

class ProsillicaUnusableCameraTest : public ProsillicaCaptureFixture
{
};

// A manager's plug opens every listed camera under the library's locks: a
// report for each that fails, none lost, in the order listed.
TEST_F(ProsillicaUnusableCameraTest, EveryCameraThatCannotBeOpenedAtAPlugIsReportedInOrder)
{
	constexpr tPvUint32 count = 150;
	for (tPvUint32 id = 9000; id < 9000 + count; ++id)
		ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(id, "Mono8", "PvCameraOpen 7 1")),
			ePvErrSuccess);
	ReportedErrors reported;
	const HNDeviceManager hManager = Manager(ndtCamera, true, false);
	std::vector<std::string> expected;
	for (tPvUint32 id = 9000; id < 9000 + count; ++id) expected.push_back(Unusable(id));
	EXPECT_EQ(UnusableReports(reported), expected);
	NInt devices = -1;
	ASSERT_GE(NDeviceManagerGetDeviceCount(hManager, &devices), 0);
	EXPECT_EQ(devices, 0);
}

// Every link event refreshes the list and tries the camera again; only the
// first failure after a plug is told.
TEST_F(ProsillicaUnusableCameraTest, ACameraThatCanNeverBeOpenedIsReportedOncePerPlugByName)
{
	ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(9500, "Mono8", "PvCameraOpen 7 1")),
		ePvErrSuccess);
	ReportedErrors reported;
	const HNDeviceManager hManager = Manager(ndtCamera, true, true);
	for (int plug = 0; plug < 2; ++plug)
	{
		SCOPED_TRACE(plug);
		const tPvUint32 first = 9600 + 100 * static_cast<tPvUint32>(plug);
		for (tPvUint32 id = first; id < first + 10; ++id)
		{
			ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(id, "Mono8")), ePvErrSuccess);
			ASSERT_EQ(PvTestRemoveCamera(id), ePvErrSuccess);
		}
		EXPECT_EQ(UnusableReports(reported), std::vector<std::string>{Unusable(9500)});
		ASSERT_GE(NPluginUnplug(hPlugin_), 0) << LastErrorMessage();
		ASSERT_GE(NPluginPlug(hPlugin_), 0) << LastErrorMessage();
	}
	EXPECT_EQ(UnusableReports(reported), std::vector<std::string>{Unusable(9500)});
	EXPECT_TRUE(FakeDevices::DeviceIds(hManager).empty()) << FakeDevices::DeviceIds(hManager).front();
}


// A camera probed as a refresh lists it fails one step of the probe; it is
// unplugged at that step or stays.
struct ProbeFailure
{
	const char *name;
	const char *fail;
	bool reported;
};

void PrintTo(const ProbeFailure &c, std::ostream *os)
{
	*os << c.name;
}

class ProsillicaVanishedCameraTest : public ProsillicaCaptureFixture, public ::testing::WithParamInterface<ProbeFailure>
{
};

TEST_P(ProsillicaVanishedCameraTest, OnlyACameraStillThereIsReportedUnusable)
{
	constexpr tPvUint32 id = 9700;
	ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(id, "Mono8", GetParam().fail)), ePvErrSuccess);
	ReportedErrors reported;
	const HNDeviceManager hManager = Manager(ndtCamera, true, false);
	const std::vector<std::string> expected =
		GetParam().reported ? std::vector<std::string>{Unusable(id)} : std::vector<std::string>{};
	EXPECT_EQ(UnusableReports(reported), expected);
	NInt devices = -1;
	ASSERT_GE(NDeviceManagerGetDeviceCount(hManager, &devices), 0);
	EXPECT_EQ(devices, 0);
}

INSTANTIATE_TEST_SUITE_P(Probes, ProsillicaVanishedCameraTest,
	::testing::Values(
		// Gone: the open finds no camera, a later step finds it unplugged, or
		// it fails otherwise and the vendor lists it no more.
		ProbeFailure{"OpenFindsItGone", "PvCameraOpen 6 1 gone", false},
		ProbeFailure{"SizeReadFindsItUnplugged", "PvAttrUint32Get 8 1 gone", false},
		ProbeFailure{"StartTimesOutAsItGoes", "PvCaptureStart 17 1 gone", false},
		ProbeFailure{"QueueingFaultsAsItGoes", "PvCaptureQueueFrame 1 1 gone", false},
		ProbeFailure{"FormatSetFindsItUnplugged", "PvAttrEnumSet 8 1 gone", false},
		// Plugged back at once: listed, but the open did not find it.
		ProbeFailure{"OpenFindsItGoneThenBack", "PvCameraOpen 6 1", false},
		// Still there: unusable.
		ProbeFailure{"OpenIsDenied", "PvCameraOpen 7 1", true},
		ProbeFailure{"SizeIsNoAttribute", "PvAttrUint32Get 6 1", true},
		ProbeFailure{"StartTimesOut", "PvCaptureStart 17 1", true},
		ProbeFailure{"FormatSetFaults", "PvAttrEnumSet 1 1", true}),
	[](const ::testing::TestParamInfo<ProbeFailure> &info) { return std::string(info.param.name); });

}

} // namespace ProsillicaReportCases
