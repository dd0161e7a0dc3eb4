#ifndef CONFIGURED_CAMERA_FIXTURE_H_INCLUDED
#define CONFIGURED_CAMERA_FIXTURE_H_INCLUDED

// A camera module plugged on a plug-in manager of the test's own, its .ini
// written into a scratch folder, with the devices it reports, its table and
// the requests its scripted camera logged.

#include <KitScratchFolder.h>
#include <NImage.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CameraModuleHost.h"

namespace ConfiguredCameras
{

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

// The capturing-changed callback the tests start cameras with, counting
// its calls, and the device object they capture for.
inline int changes = 0;
inline NResult CountChange(NModuleDeviceHandle, void *)
{
	++changes;
	return N_OK;
}

inline HNDevice Object()
{
	return reinterpret_cast<HNDevice>(&changes);
}

inline std::string Script(const char *name)
{
	return std::string(DEVICES_TEST_DIR) + "/" + name;
}

}

template <HNModule (*moduleOf)()>
class ConfiguredCameraTest : public CameraModuleTest
{
protected:
	ConfiguredCameraTest(const char *iniName, const char16_t *fileName)
		: CameraModuleTest(ConfiguredCameras::host), iniName_(iniName), fileName_(fileName)
	{
	}

	void SetUp() override
	{
		CameraModuleTest::SetUp();
		ConfiguredCameras::added.clear();
	}

	// Plugs with the module's .ini holding ini (none when ini is empty).
	NResult Plug(const std::string &ini)
	{
		if (!ini.empty()) std::ofstream(std::filesystem::path(scratch_.Path()) / iniName_) << ini;
		return host_.Plug(moduleOf(), fileName_, std::filesystem::path(scratch_.Path()).u16string());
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
	KitTest::ScratchFolder scratch_;
};

#endif
