#ifndef CAMERA_MODULE_HOST_H_INCLUDED
#define CAMERA_MODULE_HOST_H_INCLUDED

// A plug-in manager of the test's own over the host table the test gives,
// with one camera module added to it and plugged: what a device manager
// would do with the module, without the device library in between.

#include <KitTest.h>
#include <NDeviceModule.h>
#include <NErrors.h>
#include <NObject.h>
#include <NPluginManager.h>

#include <string>

class CameraModuleHost
{
public:
	CameraModuleHost() = default;
	CameraModuleHost(const CameraModuleHost &) = delete;
	CameraModuleHost &operator=(const CameraModuleHost &) = delete;
	~CameraModuleHost() { Destroy(); }

	NResult Create(const NDeviceManagerCallbacks &callbacks)
	{
		NMonitorInit(&monitor_);
		monitorMade_ = true;
		// The manager keeps the table: it lives as long as this host.
		versions_[0] = {{0x0101, 0x0100}, &callbacks};
		return NPluginManagerCreate(N_DEVICE_INTERFACE_TYPE, versions_, 1, u"Vgx", NTrue, AcceptAny, nullptr, nullptr,
			nullptr, nullptr, &monitor_, &hManager_);
	}

	// Unplugs the module and frees the manager; safe to call again.
	void Destroy()
	{
		if (hManager_)
		{
			NPluginManagerUnplugAll(hManager_);
			NObjectFree(hManager_);
			hManager_ = nullptr;
		}
		hPlugin_ = nullptr;
		if (monitorMade_) NMonitorDispose(&monitor_);
		monitorMade_ = false;
	}

	// Adds the module as fileName (looked up in searchDirectory when one is
	// given) and plugs it: N_OK, or why the plug failed.
	NResult Plug(HNModule hModule, const char16_t *fileName, const std::u16string &searchDirectory = {})
	{
		if (!searchDirectory.empty())
		{
			EXPECT_GE(NPluginManagerSetPluginSearchDirectoryW(hManager_, searchDirectory.c_str()), 0);
		}
		EXPECT_GE(NPluginManagerAddModuleW(hManager_, hModule, fileName, &hPlugin_), 0);
		NPluginManagerPlugAll(hManager_);
		NPluginState state = 0;
		NPluginGetState(hPlugin_, &state);
		if (state == npsPlugged) return N_OK;
		NResult code = N_OK;
		NPluginGetErrorCode(hPlugin_, &code);
		return code < 0 ? code : N_E_FAILED;
	}

	// The plugged module's table; an empty one when there is none.
	const NDeviceModuleOperations &Ops() const
	{
		const void *pInterface = nullptr;
		NPluginGetInterface(hPlugin_, &pInterface);
		static const NDeviceModuleOperations none{};
		return pInterface ? *static_cast<const NDeviceModuleOperations *>(pInterface) : none;
	}

	// A device text through one of the table's narrow getters.
	static std::string Text(NInt (*get)(NModuleDeviceHandle, NAChar *, NInt), NModuleDeviceHandle hDevice)
	{
		char text[128] = {};
		EXPECT_GE(get(hDevice, text, sizeof text), 0) << KitTest::ErrorMessage(NErrorGetLast());
		return text;
	}

	HNPlugin Plugin() const { return hPlugin_; }

private:
	static NResult AcceptAny(HNPlugin) { return N_OK; }

	NInterfaceVersion versions_[1]{};
	NMonitor monitor_{};
	bool monitorMade_ = false;
	HNPluginManager hManager_ = nullptr;
	HNPlugin hPlugin_ = nullptr;
};

// A test over one such host, made before each case and gone after it.
class CameraModuleTest : public ::testing::Test
{
protected:
	explicit CameraModuleTest(const NDeviceManagerCallbacks &callbacks) : callbacks_(callbacks) {}

	void SetUp() override { ASSERT_GE(host_.Create(callbacks_), 0); }
	void TearDown() override { host_.Destroy(); }

	const NDeviceModuleOperations &Ops() const { return host_.Ops(); }
	static std::string Text(NInt (*get)(NModuleDeviceHandle, NAChar *, NInt), NModuleDeviceHandle hDevice)
	{
		return CameraModuleHost::Text(get, hDevice);
	}

	const NDeviceManagerCallbacks &callbacks_;
	CameraModuleHost host_;
};

#endif
