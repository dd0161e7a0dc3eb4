#ifndef DEVICES_FAKE_MODULES_H_INCLUDED
#define DEVICES_FAKE_MODULES_H_INCLUDED

// Device modules written for the tests: each lives in a slot with its own
// procedures, publishes a table the test may change before registering it,
// keeps its devices and logs what the library tells it.  Reports can be made
// from the test's thread, from threads of the module's own and from inside
// the module's entries.

#include <NDevices.h>
#include <NImage.h>
#include <NPlugins.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace FakeDevices
{

struct FakeFormat
{
	NInt32 width;
	NInt32 height;
	NUInt32 numerator;
	NUInt32 denominator;
	NUInt32 subtype = 0; // none
};

struct FakeModule;

struct FakeDevice
{
	FakeModule *module = nullptr;
	std::string id;
	std::string name;
	NDeviceType type = ndtCamera;
	HNPlugin hParentPlugin = nullptr;
	FakeDevice *parent = nullptr;
	bool failNames = false;
	std::vector<FakeFormat> formats;
	int currentFormat = -1; // none
	// Formats known only while capturing, as a camera that learns its
	// format from its first frame.
	bool formatsOnlyWhileCapturing = false;
	int selectedFormat = -1;
	NMediaType mediaType = static_cast<NMediaType>(0);
	// What the camera delivers: RGB, 3 bytes per pixel, rows top first.
	NUInt32 frameWidth = 0;
	NUInt32 frameHeight = 0;
	std::vector<NByte> frame;
	std::atomic<bool> capturing{false};
	NDeviceCapturingChangedProc pCapturingChanged = nullptr;
	void *pCapturingParam = nullptr;
	std::atomic<int> stopCalls{0};
	// Asked for its current format (a network camera may have to reach the
	// camera to answer).
	std::atomic<int> currentFormatCalls{0};
};

struct FakeModule
{
	std::u16string name = u"Fake";
	NDeviceType supported = ndtCamera;
	NVersionRange versions{0x0102, 0x0100}; // highest, lowest
	NDeviceModuleOperations ops{};
	// Run inside Plug (after the plug-in handle is kept) and RefreshDevices.
	std::function<void(FakeModule &)> onPlug;
	std::function<void(FakeModule &)> onRefresh;
	std::function<void(FakeModule &, const char *what, NModuleDeviceHandle, HNPlugin, HNDeviceManager)> onNotified;
	std::function<NBool(HNPlugin)> isPluginUsed;

	HNModule hModule = nullptr;
	HNPlugin hPlugin = nullptr; // as added to the plug-in manager
	const NDeviceManagerCallbacks *pCallbacks = nullptr;
	NUInt32 pluggedVersion = 0;
	std::atomic<bool> plugged{false};
	std::atomic<int> plugCount{0};
	std::atomic<int> refreshCount{0};
	std::deque<FakeDevice> devices;

	std::mutex mutex;
	std::condition_variable changed;
	std::vector<std::string> log; // under mutex

	FakeDevice &AddDevice(const std::string &id, NDeviceType type = ndtCamera);
	NModuleDeviceHandle HandleOf(FakeDevice &device) { return &device; }
	void ReportAdded(FakeDevice &device, HNDeviceManager hDeviceManager = nullptr);
	void ReportLost(FakeDevice &device, HNDeviceManager hDeviceManager = nullptr);
	void ReportRemoved(FakeDevice &device, HNDeviceManager hDeviceManager = nullptr);
	std::vector<std::string> Log();
	void Append(const std::string &line);
	// Waits (without a time limit the test could depend on) until pred holds.
	void WaitUntil(const std::function<bool()> &pred);
	NPluginState State() const;
};

// The table every slot starts from: all entries of a camera module, 1.2.
NDeviceModuleOperations CameraOperations(int slot);

// A fresh module in a free slot; call Register once the test has shaped it.
FakeModule &NewModule(const std::u16string &name, NDeviceType supported);
// Registers the module and adds it to the library's plug-in manager.
void Register(FakeModule &module);
// Unregisters every module made by NewModule (free every manager first).
void UnregisterAll();

// Error-report callbacks seen while in scope: code and message.
class ReportedErrors
{
public:
	ReportedErrors();
	~ReportedErrors();
	std::vector<std::pair<NResult, std::string>> Take();

private:
	static void Callback(NResult code, void *pParam);
	std::mutex mutex_;
	std::vector<std::pair<NResult, std::string>> errors_;
};

std::string Narrow(const std::u16string &text);
std::string LastErrorMessage();
std::string PluginErrorMessage(HNPlugin hPlugin);
std::string DeviceId(HNDevice hDevice);
std::vector<std::string> DeviceIds(HNDeviceManager hDeviceManager);
// The same read of a list that may change meanwhile (a removal reported by
// another thread): false when a device went between the count and its
// index, and the caller reads again.
bool TryDeviceIds(HNDeviceManager hDeviceManager, std::vector<std::string> &ids);

}

#endif
