// The test command ends whatever a devices test does while a scripted camera
// it started serves (it hangs, fails, crashes, aborts, is killed or passes,
// in a test or in its suite's set-up, as the exit table starts its camera):
// the entry ends with the program's own status (a pass that left the camera
// running fails), names the test or phase, and the camera is gone.  The fixtures are run
// only by this table, each in a program of its own, as CTest runs an entry.

#include "ConfiguredCameraFixture.h"

#include <KitCommandEnd.h>
#include <KitLoopback.h>
#include <KitServer.h>
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace DevicesCommandEndCases
{

namespace
{

// Each fixture runs in a program of its own, on an address of its own.
std::unique_ptr<KitTest::Server> MobotixCamera()
{
	return std::make_unique<KitTest::Server>(ConfiguredCameras::Script("mobotix_camera.py"),
		std::vector<std::string>{KitTest::ProcessLoopbackAddress(), "close", "/dev/null", "/dev/null"});
}

TEST(DevicesCommandEndFixture, DISABLED_MobotixCamera)
{
	if (KitTest::FixtureFailure().empty()) return;
	const auto camera = MobotixCamera();
	ASSERT_TRUE(camera->Started());
	KitTest::ActOutFixtureFailure();
}

TEST(DevicesCommandEndFixture, DISABLED_CiscoCamera)
{
	if (KitTest::FixtureFailure().empty()) return;
	KitTest::Server camera(ConfiguredCameras::Script("cisco_camera.py"), {KitTest::ProcessLoopbackAddress(), "ok", "/dev/null"});
	ASSERT_TRUE(camera.Started());
	KitTest::ActOutFixtureFailure();
}

class DevicesCommandEndSetUpFixture : public KitTest::SetUpFailureFixture<MobotixCamera>
{
};

TEST_F(DevicesCommandEndSetUpFixture, DISABLED_Nothing)
{
}

const KitTest::CommandEndFixture cameraFixtures[] = {
	{"MobotixCamera", "DevicesCommandEndFixture.DISABLED_MobotixCamera",
		"test DevicesCommandEndFixture.DISABLED_MobotixCamera"},
	{"CiscoCamera", "DevicesCommandEndFixture.DISABLED_CiscoCamera", "test DevicesCommandEndFixture.DISABLED_CiscoCamera"},
	{"CameraOfTheSuiteSetUp", "DevicesCommandEndSetUpFixture.*", "the program's start-up before its first test"},
};

class DevicesCommandEnd : public KitTest::CommandEndTable
{
};

TEST_P(DevicesCommandEnd, EndsNamesTheFailureAndLeavesNoCamera)
{
	KitTest::ExpectFixtureEntryEnds(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cameras, DevicesCommandEnd,
	::testing::ValuesIn(KitTest::CommandEndCases(
		std::vector<KitTest::CommandEndFixture>(std::begin(cameraFixtures), std::end(cameraFixtures)))),
	KitTest::CommandEndCaseName);

}

}
