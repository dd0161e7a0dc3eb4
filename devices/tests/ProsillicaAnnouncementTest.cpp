// GigE cameras that come and go on several threads at once, each link event
// on a thread of its own as the vendor library delivers them: an
// auto-updating manager announces every camera once and its removal once,
// in that order, and lists nothing once every camera went.  Beside them, a
// program making and refreshing managers hears no error report: a camera
// that is going is no error.  A round that hangs ends the program through
// the watchdog.

#include "ProsillicaFixture.h"

#include <KitWatchdog.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ProsillicaAnnouncementCases
{

using FakeDevices::DeviceId;
using FakeDevices::LastErrorMessage;
using FakeDevices::ReportedErrors;
using ProsillicaTesting::CameraDescription;

namespace
{

// Cameras per thread: the races meet a few cameras in a few hundred.
constexpr int camerasPerThread = RoundsForBuild(40, 250);

// A camera of its own serial number, so of its own device identifier.
struct NumberedCamera
{
	explicit NumberedCamera(tPvUint32 uniqueId)
		: serial("S" + std::to_string(uniqueId)), description(CameraDescription(uniqueId, "Mono8"))
	{
		description.Serial = serial.c_str();
	}
	std::string Id() const { return "Prosillica GC650 " + serial; }
	std::string serial;
	tPvTestCamera description;
};

// The first identifier of a thread's cameras.
tPvUint32 FirstOf(int thread)
{
	return 9000 + 1000 * static_cast<tPvUint32>(thread);
}

// Adds a camera, lets it stay a millisecond and removes it, again and
// again, with identifiers from first on.
void ComeAndGo(tPvUint32 first, int count)
{
	for (int c = 0; c < count; ++c)
	{
		const NumberedCamera camera(first + static_cast<tPvUint32>(c));
		ASSERT_EQ(PvTestAddCamera(&camera.description), ePvErrSuccess);
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
		ASSERT_EQ(PvTestRemoveCamera(camera.description.UniqueId), ePvErrSuccess);
	}
}

// What an auto-updating manager's listeners heard, per device identifier:
// the events in order.
struct Announcements
{
	std::mutex mutex;
	std::map<std::string, std::string> events;

	static void Added(HNDeviceManager, HNDevice hDevice, void *pParam)
	{
		static_cast<Announcements *>(pParam)->Hear(hDevice, "+");
	}
	static void Removed(HNDeviceManager, HNDevice hDevice, void *pParam)
	{
		static_cast<Announcements *>(pParam)->Hear(hDevice, "-");
	}
	void Hear(HNDevice hDevice, const char *event)
	{
		const std::string id = DeviceId(hDevice);
		std::lock_guard<std::mutex> lock(mutex);
		events[id] += event;
	}
};

class ProsillicaAnnouncementTest : public ProsillicaCaptureFixture, public ::testing::WithParamInterface<int>
{
};

TEST_P(ProsillicaAnnouncementTest, EachCameraIsAnnouncedOnceAndRemovedOnce)
{
	const int threadCount = GetParam();
	KitTest::Watchdog watchdog("cameras coming and going on " + std::to_string(threadCount) + " threads",
		std::chrono::seconds(120));
	const HNDeviceManager hManager = Manager(ndtCamera, true, true);
	Announcements heard;
	ASSERT_GE(NDeviceManagerAddDeviceAddedCallback(hManager, Announcements::Added, &heard), 0);
	ASSERT_GE(NDeviceManagerAddDeviceRemovedCallback(hManager, Announcements::Removed, &heard), 0);
	std::vector<std::thread> threads;
	for (int t = 0; t < threadCount; ++t)
		threads.emplace_back(ComeAndGo, FirstOf(t), camerasPerThread);
	for (std::thread &thread : threads) thread.join();

	std::map<std::string, std::string> events;
	{
		std::lock_guard<std::mutex> lock(heard.mutex);
		events = heard.events;
	}
	int wrong = 0;
	for (int t = 0; t < threadCount; ++t)
		for (int c = 0; c < camerasPerThread; ++c)
		{
			const std::string id = NumberedCamera(FirstOf(t) + static_cast<tPvUint32>(c)).Id();
			const auto found = events.find(id);
			const std::string heardThere = found == events.end() ? "" : found->second;
			if (heardThere != "+-" && ++wrong <= 5) ADD_FAILURE() << id << " heard \"" << heardThere << "\"";
		}
	EXPECT_EQ(wrong, 0) << "of " << threadCount * camerasPerThread << " cameras";
	EXPECT_EQ(events.size(), static_cast<size_t>(threadCount * camerasPerThread));
	EXPECT_EQ(FakeDevices::DeviceIds(hManager), std::vector<std::string>{});
	ReportedErrors reported;
	const HNDeviceManager hFresh = Manager(ndtCamera, true, false);
	EXPECT_EQ(FakeDevices::DeviceIds(hFresh), std::vector<std::string>{});
	EXPECT_EQ(reported.Take().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Threads, ProsillicaAnnouncementTest, ::testing::Values(1, 2, 3, 4),
	[](const ::testing::TestParamInfo<int> &info) { return std::to_string(info.param) + "Threads"; });

class ProsillicaQuietReportsTest : public ProsillicaCaptureFixture
{
};

// A camera goes while the program holds the plug-in lock (a manager's
// refresh, whose listener makes a manager): the link thread has found the
// camera gone and waits for that lock to report its loss, and the new
// manager lists the camera's device, still available, so it reads its names
// from the module, which must still answer for it.
struct Meeting
{
	tPvUint32 uniqueId = 0;
	std::atomic<bool> armed{false};
	std::thread remover;
	HNDeviceManager hMade = nullptr;
	NResult made = 1;
};

void MakeWhileACameraGoes(HNDeviceManager, void *pParam)
{
	Meeting &meeting = *static_cast<Meeting *>(pParam);
	if (!meeting.armed.exchange(false)) return;
	meeting.remover = std::thread([uniqueId = meeting.uniqueId] { EXPECT_EQ(PvTestRemoveCamera(uniqueId), ePvErrSuccess); });
	// Time for the link thread to find the camera gone and queue for the
	// lock this listener holds.
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	meeting.made = NDeviceManagerCreate(ndtCamera, NTrue, NFalse, &meeting.hMade);
}

TEST_F(ProsillicaQuietReportsTest, ACameraThatGoesBesideNewManagersIsNoError)
{
	KitTest::Watchdog watchdog("managers made beside cameras going", std::chrono::seconds(120));
	Manager(ndtCamera, true, true);
	const HNDeviceManager hRefreshed = Manager(ndtCamera, true, false);
	ReportedErrors reported;
	for (int r = 0; r < 3; ++r)
	{
		SCOPED_TRACE(r);
		Meeting meeting;
		meeting.uniqueId = 20000 + static_cast<tPvUint32>(r);
		ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)ProsillicaTesting::CameraDescription(meeting.uniqueId, "Mono8")),
			ePvErrSuccess);
		ASSERT_GE(NDeviceManagerRefresh(hRefreshed), 0) << LastErrorMessage();
		ASSERT_GE(NDeviceManagerAddDevicesRefreshedCallback(hRefreshed, MakeWhileACameraGoes, &meeting), 0);
		meeting.armed = true;
		EXPECT_GE(NDeviceManagerRefresh(hRefreshed), 0) << LastErrorMessage();
		meeting.remover.join();
		EXPECT_GE(meeting.made, 0) << LastErrorMessage();
		NObjectFree(meeting.hMade);
		ASSERT_GE(NDeviceManagerRemoveDevicesRefreshedCallback(hRefreshed, MakeWhileACameraGoes, &meeting), 0);
	}
	const auto errors = reported.Take();
	for (size_t e = 0; e < errors.size() && e < 5; ++e)
		ADD_FAILURE() << errors[e].first << " " << errors[e].second;
	EXPECT_EQ(errors.size(), 0u);
}

}

} // namespace ProsillicaAnnouncementCases
