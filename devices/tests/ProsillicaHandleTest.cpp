// A program reading a self-updating manager's cameras, each call of each
// camera, on its own thread while cameras come and go on others and another
// thread rescans (unplug, plug): every handle it read answers, a gone camera
// with -7, never with freed memory, and each getter sees the list whole.

#include "ProsillicaFixture.h"

#include <KitWatchdog.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ProsillicaHandleCases
{

using FakeDevices::LastErrorMessage;
using ProsillicaTesting::CameraChurn;
using ProsillicaTesting::StayingCamera;

namespace
{

constexpr int rounds = RoundsForBuild(300, 2000);
constexpr tPvUint32 stayingId = 7000;

struct Traffic
{
	const char *name;
	int churnThreads;
	bool rescans;
};

void PrintTo(const Traffic &c, std::ostream *os)
{
	*os << c.name;
}

const Traffic traffics[] = {
	{"OneChurn", 1, false},
	{"ThreeChurns", 3, false},
	{"ChurnAndRescans", 1, true},
};

class ProsillicaHandleTest : public ProsillicaCaptureFixture, public ::testing::WithParamInterface<Traffic>
{
protected:
	void SetUp() override
	{
		ProsillicaCaptureFixture::SetUp();
		ProsillicaSetFrameWait(1);
	}
};

// Every call the program may make on a camera it read from the list: a
// failure says why, and a camera that says it is not available fails every
// call that reaches its module with -7.
void ReadCamera(HNDevice hDevice)
{
	char id[128] = {};
	ASSERT_GT(NDeviceGetIdA(hDevice, id, sizeof id), 0);
	ASSERT_GT(NDeviceGetDisplayNameA(hDevice, nullptr, 0), 0);
	HNDevice hParent = nullptr;
	ASSERT_GE(NDeviceGetParent(hDevice, &hParent), 0);
	NBool capturing = NFalse;
	const NResult asked = NCaptureDeviceIsCapturing(hDevice, &capturing);
	if (asked < 0)
	{
		EXPECT_NE(LastErrorMessage(), "") << "a failed question says why";
	}
	// A camera that goes meanwhile fails its start with the vendor's word
	// for it.
	if (asked >= 0 && !capturing && NCaptureDeviceStartCapturing(hDevice) < 0)
	{
		EXPECT_NE(LastErrorMessage(), "") << "a failed start says why";
	}
	HNImage hFrame = nullptr;
	if (NCameraGetFrame(hDevice, &hFrame) < 0)
	{
		EXPECT_NE(LastErrorMessage(), "") << "a failed frame says why";
	}
	NObjectFree(hFrame);
	NBool available = NTrue;
	ASSERT_GE(NDeviceIsAvailable(hDevice, &available), 0);
	if (available) return;
	hFrame = nullptr;
	EXPECT_EQ(NCameraGetFrame(hDevice, &hFrame), N_E_INVALID_OPERATION) << id << " said it is not available";
	EXPECT_EQ(hFrame, nullptr);
}

TEST_P(ProsillicaHandleTest, CamerasReadOnAProgramThreadAnswerWhileTheyGo)
{
	KitTest::Watchdog watchdog("a program reading cameras while they come and go", std::chrono::seconds(240));
	tPvTestCamera staying = StayingCamera(stayingId);
	ASSERT_EQ(PvTestAddCamera(&staying), ePvErrSuccess);
	const HNDeviceManager hManager = Manager(ndtCamera, true, true);
	// A handle stays valid until 64 more devices went from the manager: the
	// goings so far are counted, each handle kept with the count before its
	// read, and the churns and rescans kept within pace.
	GoingsPace pace;
	ASSERT_GE(NDeviceManagerAddDeviceRemovedCallback(
				  hManager, [](HNDeviceManager, HNDevice, void *pParam) { static_cast<GoingsPace *>(pParam)->Went(); },
				  &pace),
		0);
	std::vector<std::pair<HNDevice, int>> read;
	{
		RepeatingThread frames([] { PvTestCompleteFrames(stayingId, 1, ePvErrSuccess); });
		std::vector<std::unique_ptr<CameraChurn>> churns;
		for (int t = 0; t < GetParam().churnThreads; ++t)
			churns.push_back(std::make_unique<CameraChurn>(8100 + 40000 * static_cast<tPvUint32>(t), &pace));
		std::unique_ptr<RepeatingThread> rescans;
		if (GetParam().rescans)
			rescans = std::make_unique<RepeatingThread>(
				[this] {
					NPluginUnplug(hPlugin_);
					NPluginPlug(hPlugin_);
				},
				&pace);
		// Rounds that found cameras listed: a rescan leaves the list empty
		// for a while.
		for (int round = 0, tries = 0; round < rounds && tries < rounds * 100; ++tries)
		{
			pace.RoundBegins();
			NInt count = 0;
			ASSERT_GE(NDeviceManagerGetDeviceCount(hManager, &count), 0);
			if (count > 0) ++round;
			for (NInt i = 0; i < count; ++i)
			{
				HNDevice hDevice = nullptr;
				const int goingsAtRead = pace.Goings();
				const NResult got = NDeviceManagerGetDevice(hManager, i, &hDevice);
				if (got < 0)
				{
					EXPECT_EQ(got, N_E_ARGUMENT_OUT_OF_RANGE) << LastErrorMessage();
					break;
				}
				ReadCamera(hDevice);
				read.emplace_back(hDevice, goingsAtRead);
				if (read.size() > 64) read.erase(read.begin());
			}
			HNDevice hFound = nullptr;
			ASSERT_GE(NDeviceManagerGetDeviceByIdA(hManager, "Prosillica GC650 Staying", &hFound), 0);
			if (hFound) ReadCamera(hFound);
		}
	}
	// The handles read last, many of whose cameras went meanwhile, still
	// answer, unless 64 devices went since.
	for (const auto &[hDevice, goingsAtRead] : read)
		if (pace.Goings() - goingsAtRead < 64) ReadCamera(hDevice);
	ASSERT_GE(NDeviceManagerRefresh(hManager), 0) << LastErrorMessage();
}

INSTANTIATE_TEST_SUITE_P(Traffic, ProsillicaHandleTest, ::testing::ValuesIn(traffics),
	[](const ::testing::TestParamInfo<Traffic> &info) { return std::string(info.param.name); });

}

} // namespace ProsillicaHandleCases
