#ifndef CONFIGURED_CAMERA_FIXTURE_H_INCLUDED
#define CONFIGURED_CAMERA_FIXTURE_H_INCLUDED

// A camera module plugged on a plug-in manager of the test's own, its .ini
// written into a scratch folder, with the devices it reports, its table and
// the requests its scripted camera logged.

#include <KitScratchFolder.h>
#include <KitTest.h>
#include <NDeviceModule.h>
#include <NImage.h>
#include <NPluginManager.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FakeModules.h"

namespace ConfiguredCameras
{

inline NResult AcceptAny(HNPlugin)
{
	return N_OK;
}

// The devices the module reported, in order (reports come from the
// plugging thread).
inline std::vector<NModuleDeviceHandle> added;
inline const NDeviceManagerCallbacks host = {nullptr,
	[](NModuleDeviceHandle hDevice, HNPlugin, HNDeviceManager) { added.push_back(hDevice); },
	[](NModuleDeviceHandle, HNPlugin, HNDeviceManager) {}, [](NModuleDeviceHandle, HNPlugin, HNDeviceManager) {}};

// An RGB image's pixels, rows one after another without padding.
inline std::string Pixels(HNImage hImage)
{
	NUInt32 w = 0, h = 0;
	NSizeType stride = 0;
	void *pPixels = nullptr;
	NImageGetWidth(hImage, &w);
	NImageGetHeight(hImage, &h);
	NImageGetStride(hImage, &stride);
	NImageGetPixels(hImage, &pPixels);
	std::string pixels;
	for (NUInt32 y = 0; y < h; ++y) pixels.append(static_cast<const char *>(pPixels) + y * stride, w * 3);
	return pixels;
}

inline std::string Script(const char *name)
{
	return std::string(DEVICES_TEST_DIR) + "/" + name;
}

}

template <HNModule (*moduleOf)()>
class ConfiguredCameraTest : public ::testing::Test
{
protected:
	ConfiguredCameraTest(const char *iniName, const char16_t *fileName) : iniName_(iniName), fileName_(fileName) {}

	void SetUp() override
	{
		NMonitorInit(&monitor_);
		static const NInterfaceVersion versions[] = {{{0x0101, 0x0100}, &ConfiguredCameras::host}};
		ASSERT_GE(NPluginManagerCreate(N_DEVICE_INTERFACE_TYPE, versions, 1, u"Vgx", NTrue, ConfiguredCameras::AcceptAny,
					  nullptr, nullptr, nullptr, nullptr, &monitor_, &hManager_), 0);
		ConfiguredCameras::added.clear();
	}

	void TearDown() override
	{
		NPluginManagerUnplugAll(hManager_);
		NObjectFree(hManager_);
		NMonitorDispose(&monitor_);
	}

	// Plugs with the module's .ini holding ini (none when ini is empty).
	NResult Plug(const std::string &ini)
	{
		if (!ini.empty()) std::ofstream(std::filesystem::path(scratch_.Path()) / iniName_) << ini;
		EXPECT_GE(NPluginManagerSetPluginSearchDirectoryW(hManager_, std::filesystem::path(scratch_.Path()).u16string().c_str()), 0);
		EXPECT_GE(NPluginManagerAddModuleW(hManager_, moduleOf(), fileName_, &hPlugin_), 0);
		NPluginManagerPlugAll(hManager_);
		NPluginState state = 0;
		NPluginGetState(hPlugin_, &state);
		if (state == npsPlugged) return N_OK;
		NResult code = N_OK;
		NPluginGetErrorCode(hPlugin_, &code);
		return code < 0 ? code : N_E_FAILED;
	}

	const NDeviceModuleOperations &Ops()
	{
		const void *pInterface = nullptr;
		NPluginGetInterface(hPlugin_, &pInterface);
		static NDeviceModuleOperations none{};
		return pInterface ? *static_cast<const NDeviceModuleOperations *>(pInterface) : none;
	}

	std::string Text(NInt (*get)(NModuleDeviceHandle, NAChar *, NInt), NModuleDeviceHandle hDevice)
	{
		char text[128] = {};
		EXPECT_GE(get(hDevice, text, sizeof text), 0) << FakeDevices::LastErrorMessage();
		return text;
	}

	// The requests the camera got, in order.
	std::vector<std::string> Requests()
	{
		std::ifstream in(Log(), std::ios::binary);
		const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
		std::vector<std::string> requests;
		for (size_t at = 0, end; (end = all.find('\0', at)) != std::string::npos; at = end + 1)
			requests.push_back(all.substr(at, end - at));
		return requests;
	}

	std::string Log() { return (std::filesystem::path(scratch_.Path()) / "requests.log").string(); }

	const char *iniName_;
	const char16_t *fileName_;
	NMonitor monitor_{};
	HNPluginManager hManager_ = nullptr;
	HNPlugin hPlugin_ = nullptr;
	KitTest::ScratchFolder scratch_;
};

#endif
