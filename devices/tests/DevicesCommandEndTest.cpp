// The test command ends whatever a devices test does while a scripted camera
// it started serves (it hangs, crashes, aborts or is killed, in a test or in
// its suite's set-up, as the exit table starts its camera): the entry ends,
// names the test or phase, and the camera is gone.  The fixtures are run
// only by this table, each in a program of its own, as CTest runs an entry.

#include "ConfiguredCameraFixture.h"

#include <KitCommandEnd.h>
#include <KitLoopback.h>
#include <KitServer.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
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

class DevicesCommandEndSetUpFixture : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		if (KitTest::FixtureFailure().empty()) return;
		camera_ = MobotixCamera().release();
		KitTest::ActOutFixtureFailure();
	}

	static KitTest::Server *camera_;
};

KitTest::Server *DevicesCommandEndSetUpFixture::camera_ = nullptr;

TEST_F(DevicesCommandEndSetUpFixture, DISABLED_Nothing)
{
}

struct CameraCase
{
	const char *name;
	const char *filter;
	const char *phase;
};

struct CommandEndCase
{
	CameraCase camera;
	std::string failure;
};

void PrintTo(const CommandEndCase &c, std::ostream *os)
{
	*os << c.camera.name << " " << c.failure;
}

const CameraCase cameraCases[] = {
	{"MobotixCamera", "DevicesCommandEndFixture.DISABLED_MobotixCamera",
		"test DevicesCommandEndFixture.DISABLED_MobotixCamera"},
	{"CiscoCamera", "DevicesCommandEndFixture.DISABLED_CiscoCamera", "test DevicesCommandEndFixture.DISABLED_CiscoCamera"},
	{"CameraOfTheSuiteSetUp", "DevicesCommandEndSetUpFixture.*", "the program's start-up before its first test"},
};

std::vector<CommandEndCase> CommandEndCases()
{
	std::vector<CommandEndCase> cases;
	for (const CameraCase &camera : cameraCases)
		for (const std::string &failure : KitTest::QuickFixtureFailures()) cases.push_back({camera, failure});
	return cases;
}

class DevicesCommandEnd : public ::testing::TestWithParam<CommandEndCase>
{
};

TEST_P(DevicesCommandEnd, EndsNamesTheFailureAndLeavesNoCamera)
{
	const CommandEndCase &c = GetParam();
	KitTest::ExpectFixtureEntryEnds(c.camera.name, c.camera.filter, c.failure, c.camera.phase);
}

INSTANTIATE_TEST_SUITE_P(Cameras, DevicesCommandEnd, ::testing::ValuesIn(CommandEndCases()),
	[](const ::testing::TestParamInfo<CommandEndCase> &info) {
		return std::string(info.param.camera.name) + "_" + info.param.failure;
	});

}

}
