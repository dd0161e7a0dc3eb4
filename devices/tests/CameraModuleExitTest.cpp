// Camera module objects are never destroyed: while the program ends, after
// every static destructor has run, a plugged module still answers for its
// cameras (a thread may be inside any of its entries then).  One row per
// module; each fixture runs only through its table, in a program of its own,
// where a destroyed module's freed list of cameras would be read.

#include "CameraModuleHost.h"

#include <KitCommandEnd.h>
#include <KitLoopback.h>
#include <VgxCisco.h>
#include <VgxMedia.h>
#include <VgxMobotix.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace CameraModuleExitCases
{

namespace
{

struct ModuleCase
{
	const char *name;
	HNModule (*moduleOf)();
	const char16_t *fileName;
	const char *iniName;
	const char *ini; // %s: the folder (clip) or the camera's address
	const char *id;  // of the camera the ini makes; NULL: its address, this process's own
	bool clip;       // the ini names clip.avi in its folder, which ffmpeg makes
};

void PrintTo(const ModuleCase &c, std::ostream *os)
{
	*os << c.name;
}

const ModuleCase moduleCases[] = {
	{"Mobotix", VgxMobotixModuleOf, u"VgxMobotix", "VgxMobotix.ini", "[Camera]\nIp=%s\n", nullptr, false},
	{"Cisco", VgxCiscoModuleOf, u"VgxCisco", "VgxCisco.ini", "[Camera]\nIp=%s\nUsername=u\nPassword=p\n", nullptr,
		false},
	{"Media", VgxMediaModuleOf, u"VgxMedia", "VgxMedia.ini", "[Camera]\nFilename=%s/clip.avi\nId=Clip\n", "Clip", true},
};

// Made once, never destroyed: they are used after the static destructors.
std::vector<NModuleDeviceHandle> *g_pAdded = new std::vector<NModuleDeviceHandle>;
NDeviceModuleOperations *g_pOps = new NDeviceModuleOperations{};
std::filesystem::path *g_pFolder = new std::filesystem::path;
std::string *g_pId = new std::string;

const NDeviceManagerCallbacks exitHost = {nullptr,
	[](NModuleDeviceHandle hDevice, HNPlugin, HNDeviceManager) { g_pAdded->push_back(hDevice); },
	[](NModuleDeviceHandle, HNPlugin, HNDeviceManager) {}, [](NModuleDeviceHandle, HNPlugin, HNDeviceManager) {}};

// Runs after the static destructors of everything made after it was
// registered.
void ModuleAnswersAtTheEnd()
{
	g_pOps->RefreshDevices();
	char id[64] = {};
	if (g_pAdded->empty() || g_pOps->GetDeviceIdA((*g_pAdded)[0], id, sizeof id) < 0) std::_Exit(3);
	if (*g_pId != id)
	{
		std::printf("the module named its camera %s, not %s\n", id, g_pId->c_str());
		std::fflush(stdout);
		std::_Exit(4);
	}
	std::printf("the module answered at the program's end: %s\n", id);
	std::fflush(stdout);
	std::filesystem::remove_all(*g_pFolder);
}

class CameraModuleExitFixture : public ::testing::TestWithParam<ModuleCase>
{
};

TEST_P(CameraModuleExitFixture, DISABLED_AnswersToTheEnd)
{
	if (KitTest::FixtureFailure().empty()) return;
	const ModuleCase &c = GetParam();
	// Before the module is first made, so that it runs after the module's
	// destructor, had it one.
	ASSERT_EQ(std::atexit(ModuleAnswersAtTheEnd), 0);
	const std::filesystem::path folder = *g_pFolder =
		std::filesystem::temp_directory_path() / ("camera-module-exit-" + std::to_string(getpid()));
	std::filesystem::create_directories(folder);
	std::string ini = c.ini;
	*g_pId = c.id ? c.id : KitTest::ProcessLoopbackAddress();
	ini.replace(ini.find("%s"), 2, c.clip ? folder.string() : *g_pId);
	if (c.clip)
	{
		const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 10 -c:v rawvideo "
			"-pix_fmt bgr24 " + (folder / "clip.avi").string();
		ASSERT_EQ(std::system(command.c_str()), 0) << command;
	}
	std::ofstream(folder / c.iniName) << ini;
	// The host stays plugged while the program ends.
	CameraModuleHost *pHost = new CameraModuleHost;
	ASSERT_GE(pHost->Create(exitHost), 0);
	const NResult plugged = pHost->Plug(c.moduleOf(), c.fileName, folder.u16string());
	ASSERT_GE(plugged, 0);
	ASSERT_EQ(g_pAdded->size(), 1u);
	*g_pOps = pHost->Ops();
	// Ends here, the module plugged and the core started, as a program may
	// end from anywhere.
	std::fflush(stdout);
	std::exit(EXIT_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Modules, CameraModuleExitFixture, ::testing::ValuesIn(moduleCases),
	[](const ::testing::TestParamInfo<ModuleCase> &info) { return std::string(info.param.name); });

class CameraModuleExit : public ::testing::TestWithParam<ModuleCase>
{
};

TEST_P(CameraModuleExit, APluggedModuleAnswersWhileTheProgramEnds)
{
	const ModuleCase &c = GetParam();
	constexpr int limit = 60;
	const KitTest::CommandEnd end = KitTest::RunFixtureEntry(
		std::string("Modules/CameraModuleExitFixture.DISABLED_AnswersToTheEnd/") + c.name, "end", limit);
	ASSERT_TRUE(end.ended) << end.output;
	EXPECT_EQ(end.exitStatus, 0) << end.output;
	EXPECT_NE(end.output.find(std::string("the module answered at the program's end: ") + (c.id ? c.id : "")),
		std::string::npos)
		<< end.output;
}

INSTANTIATE_TEST_SUITE_P(Modules, CameraModuleExit, ::testing::ValuesIn(moduleCases),
	[](const ::testing::TestParamInfo<ModuleCase> &info) { return std::string(info.param.name); });

}

}
