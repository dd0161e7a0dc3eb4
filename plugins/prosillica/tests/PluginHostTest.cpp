// A host that links NDevices loads VgxProsillica.so, plugs its module on a
// plug-in manager of its own and captures through it; then unloads it and
// loads it again.

#include "CameraModuleHost.h"

#include <KitTest.h>
#include <NDeviceModule.h>
#include <NImage.h>
#include <NModules.h>
#include <NDevices.h>
#include <NErrors.h>
#include <NObject.h>
#include <NPluginManager.h>
#include <PvApi.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace PluginHostCases
{

namespace
{

std::vector<NModuleDeviceHandle> added;

void Added(NModuleDeviceHandle hDevice, HNPlugin, HNDeviceManager)
{
	added.push_back(hDevice);
}

void Ignored(NModuleDeviceHandle, HNPlugin, HNDeviceManager)
{
}

const NDeviceManagerCallbacks callbacks = {nullptr, Added, Ignored, Ignored};

bool Mapped(const std::string &path)
{
	std::ifstream maps("/proc/self/maps");
	for (std::string line; std::getline(maps, line);)
		if (line.find(path) != std::string::npos) return true;
	return false;
}

class PluginHostTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		PvTestReset();
		added.clear();
		// The host holds NDevices' own copy of the module code.
		ASSERT_NE(NDevicesModuleOf(), nullptr);
		tPvTestCamera camera{};
		camera.UniqueId = 5;
		camera.Name = "Door";
		camera.Model = "GC1380";
		camera.Serial = "77";
		camera.Width = 8;
		camera.Height = 5;
		camera.Formats = "Mono8";
		ASSERT_EQ(PvTestAddCamera(&camera), ePvErrSuccess);
	}

	void TearDown() override { PvTestReset(); }

	// Loads the library, plugs its module and captures one frame; returns the
	// plug result.
	NResult LoadPlugAndCapture(const std::u16string &searchDirectory = {})
	{
		void *pLibrary = dlopen(PROSILLICA_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
		EXPECT_NE(pLibrary, nullptr) << dlerror();
		if (!pLibrary) return N_E_FAILED;
		EXPECT_TRUE(Mapped(PROSILLICA_PLUGIN_FILE));
		auto moduleOf = reinterpret_cast<NModuleOfProc>(dlsym(pLibrary, "VgxProsillicaModuleOf"));
		EXPECT_NE(moduleOf, nullptr);
		HNModule hModule = moduleOf ? moduleOf() : nullptr;
		EXPECT_NE(hModule, nullptr);
		EXPECT_EQ(moduleOf ? moduleOf() : nullptr, hModule);
		// The library's module is NDevices' own but for its options.
		NUInt32 options = 0;
		EXPECT_GE(NModuleGetOptions(hModule, &options), 0);
		EXPECT_EQ(options, 0x44u);

		CameraModuleHost host;
		EXPECT_GE(host.Create(callbacks), 0);
		NResult result = host.Plug(hModule, u"Cameras/VgxProsillica", searchDirectory);
		const NDeviceModuleOperations &ops = host.Ops();
		if (result >= 0 && ops.StartCameraCapturing)
		{
			EXPECT_EQ(added.size(), 1u);
			if (!added.empty())
			{
				EXPECT_GE(ops.StartCameraCapturing(added[0], nullptr, nullptr), 0);
				EXPECT_EQ(PvTestCompleteFrames(5, 1, ePvErrSuccess), ePvErrSuccess);
				HNImage hImage = nullptr;
				EXPECT_GE(ops.GetCameraFrame(added[0], &hImage, nullptr), 0);
				void *pPixels = nullptr;
				NSizeType stride = 0;
				if (hImage && NImageGetPixels(hImage, &pPixels) >= 0 && NImageGetStride(hImage, &stride) >= 0)
				{
					const auto *pBytes = static_cast<const unsigned char *>(pPixels);
					for (unsigned y = 0; y < 5; ++y)
						for (unsigned x = 0; x < 8; ++x) EXPECT_EQ(pBytes[y * stride + x], (x + 3 * y) % 256);
				}
				EXPECT_NE(hImage, nullptr);
				NObjectFree(hImage);
				EXPECT_GE(ops.StopCameraCapturing(added[0], nullptr), 0);
			}
		}
		host.Destroy();
		added.clear();
		EXPECT_EQ(dlclose(pLibrary), 0);
		EXPECT_FALSE(Mapped(PROSILLICA_PLUGIN_FILE));
		return result;
	}
};

TEST_F(PluginHostTest, LoadsPlugsCapturesAndUnloadsTwice)
{
	EXPECT_GE(LoadPlugAndCapture(), 0);
	EXPECT_GE(LoadPlugAndCapture(), 0);
}

// A program that unloads the library while its plug-in is listed: the
// plug-in stays listed (the program may hold its handle), says that its
// module is gone, and a plug of it fails instead of passing for done.
TEST_F(PluginHostTest, AnUnloadedLibrarysPluginCannotBePlugged)
{
	void *pLibrary = dlopen(PROSILLICA_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(pLibrary, nullptr) << dlerror();
	auto moduleOf = reinterpret_cast<NModuleOfProc>(dlsym(pLibrary, "VgxProsillicaModuleOf"));
	ASSERT_NE(moduleOf, nullptr);
	CameraModuleHost host;
	ASSERT_GE(host.Create(callbacks), 0);
	ASSERT_GE(host.Plug(moduleOf(), u"Cameras/VgxProsillica"), 0);
	const HNPlugin hPlugin = host.Plugin();
	ASSERT_GE(NPluginUnplug(hPlugin), 0);
	added.clear();
	EXPECT_EQ(dlclose(pLibrary), 0);
	ASSERT_FALSE(Mapped(PROSILLICA_PLUGIN_FILE));

	NPluginState state = 0;
	EXPECT_GE(NPluginGetState(hPlugin, &state), 0);
	EXPECT_EQ(state, npsNotPluginModule);
	NResult code = 0;
	EXPECT_GE(NPluginGetErrorCode(hPlugin, &code), 0);
	EXPECT_EQ(code, N_E_INVALID_OPERATION);
	EXPECT_EQ(NPluginPlug(hPlugin), N_E_INVALID_OPERATION);
	EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), "The NPlugin has no module");
	EXPECT_GE(NPluginGetState(hPlugin, &state), 0);
	EXPECT_EQ(state, npsNotPluginModule);
	// Plugging all plugs what can be plugged: none is left pending.
	HNPluginManager hManager = nullptr;
	EXPECT_GE(NObjectGetOwner(hPlugin, &hManager), 0);
	EXPECT_GE(NPluginManagerPlugAll(hManager), 0);
	EXPECT_GE(NPluginGetState(hPlugin, &state), 0);
	EXPECT_EQ(state, npsNotPluginModule);
	EXPECT_TRUE(added.empty());
	host.Destroy();
}

TEST_F(PluginHostTest, ImportsOnlyTheCoreTheMediaLibraryAndTheRuntime)
{
	FILE *pipe = popen((std::string("readelf -d ") + PROSILLICA_PLUGIN_FILE).c_str(), "r");
	ASSERT_NE(pipe, nullptr);
	std::set<std::string> needed;
	char line[512];
	while (fgets(line, sizeof line, pipe))
	{
		std::string text = line;
		const size_t open = text.find("Shared library: [");
		if (open != std::string::npos) needed.insert(text.substr(open + 17, text.find(']') - open - 17));
	}
	pclose(pipe);
	EXPECT_TRUE(needed.count("libNCore.so"));
	EXPECT_TRUE(needed.count("libNMedia.so"));
	// The loader is the runtime's too: it hands out the library's
	// thread-local storage (__tls_get_addr).
	for (const std::string &name : needed)
		EXPECT_TRUE(name == "libNCore.so" || name == "libNMedia.so" || name.rfind("libstdc++", 0) == 0 ||
			name.rfind("libm.", 0) == 0 || name.rfind("libgcc_s", 0) == 0 || name.rfind("libc.", 0) == 0 ||
			name.rfind("ld-linux", 0) == 0 ||
			name.rfind("libasan", 0) == 0 || name.rfind("libubsan", 0) == 0 || name.rfind("libtsan", 0) == 0)
			<< name;
}

TEST_F(PluginHostTest, WithoutTheVendorLibraryOrOneOfItsNamesThePlugFails)
{
	const auto empty = std::filesystem::temp_directory_path() / ("vgx-plugin-" + std::to_string(getpid()));
	std::filesystem::create_directories(empty / "Cameras");
	EXPECT_EQ(LoadPlugAndCapture(empty.u16string()), N_E_MODULE_NOT_FOUND);
	std::filesystem::remove_all(empty);
	// The library in that folder has every name but PvCaptureWaitForFrameDone.
	EXPECT_EQ(LoadPlugAndCapture(u"" PVAPI_LACKING_FOLDER), N_E_ENTRY_POINT_NOT_FOUND);
	// The failed plugs left nothing behind: the next one works.
	EXPECT_GE(LoadPlugAndCapture(), 0);
}

// A host that loads the library before it starts the core: nothing is
// printed (nothing went wrong), the export gives no module until the core
// is up and the module from then on.
TEST(PluginEarlyLoadTest, TheLoadPrintsNothingAndTheModuleComesWithTheCore)
{
	FILE *pipe = popen("'" PROSILLICA_EARLY_HOST "' '" PROSILLICA_PLUGIN_FILE "' 2>&1", "r");
	ASSERT_NE(pipe, nullptr);
	std::string output;
	char line[512];
	while (fgets(line, sizeof line, pipe)) output += line;
	EXPECT_EQ(pclose(pipe), 0) << output;
	EXPECT_EQ(output, "none module\n");
}

}

} // namespace PluginHostCases
