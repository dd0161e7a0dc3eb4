/*
 * Plays device modules for the tests with plain C++ objects in place of hardware. The module-wide
 * operations receive no module argument, so a fake module lives in one of 48 slots and gets
 * callbacks instantiated for that slot's index, while the per-device operations find their
 * FakeDevice in the handle itself. A test calls NewModule, sets up devices and hooks, and then
 * Register; plugging stores the callback table through which the reports reach the library. The
 * log and the refresh count change under the module's mutex, and WaitUntil sleeps on them.
 * UnregisterAll empties the slots for the next test.
 */
#include "FakeModules.h"

#include <KitTest.h>
#include <NCore.h>
#include <NErrors.h>
#include <NMemory.h>
#include <NModules.h>
#include <NPluginManager.h>
#include <NStrings.h>

#include <array>
#include <cstring>
#include <utility>

namespace FakeDevices
{

namespace
{

// The number of callback sets instantiated, and so the most fake modules that can exist at once.
constexpr int slotCount = 48;

// A slot's index is the N of the callbacks that serve it. The array is static, so the address of
// hModule given to NModuleRegister still holds when UnregisterAll passes it on.
struct Slot
{
	std::unique_ptr<FakeModule> module;
	HNModule hModule = nullptr; // the variable NModuleRegister fills
};

std::array<Slot, slotCount> &Slots()
{
	static std::array<Slot, slotCount> slots;
	return slots;
}

// The handle is the FakeDevice's own address, as ReportWith passes it, so a device must stay where
// it is while the library knows it.
FakeDevice &DeviceOf(NModuleDeviceHandle hDevice)
{
	return *static_cast<FakeDevice *>(hDevice);
}

// Returns the length without the terminator, and a null szValue asks for that length alone.
// valueSize counts the terminator: "d12" returns 3 and needs a buffer of 4. A shorter buffer is an
// error and is left unwritten, not filled with a cut text.
template <typename TChar>
NInt CopyText(const std::string &text, TChar *szValue, NInt valueSize)
{
	const NInt length = static_cast<NInt>(text.size());
	if (!szValue) return length;
	if (valueSize < length + 1) return NErrorSetLastA(N_E_ARGUMENT, "valueSize is insufficient", nullptr, 0, nullptr, NFalse);
	for (NInt i = 0; i < length; ++i) szValue[i] = static_cast<TChar>(text[static_cast<size_t>(i)]);
	szValue[length] = 0;
	return length;
}

template <typename TChar>
NInt GetId(NModuleDeviceHandle hDevice, TChar *szValue, NInt valueSize)
{
	FakeDevice &device = DeviceOf(hDevice);
	// failNames makes both the id and the display name fail; the make below still answers.
	if (device.failNames) return NErrorSetLastA(N_E_FAILED, "The fake device has no name", nullptr, 0, nullptr, NFalse);
	return CopyText(device.id, szValue, valueSize);
}

template <typename TChar>
NInt GetName(NModuleDeviceHandle hDevice, TChar *szValue, NInt valueSize)
{
	FakeDevice &device = DeviceOf(hDevice);
	if (device.failNames) return NErrorSetLastA(N_E_FAILED, "The fake device has no name", nullptr, 0, nullptr, NFalse);
	return CopyText(device.name, szValue, valueSize);
}

template <typename TChar>
NInt GetMake(NModuleDeviceHandle hDevice, TChar *szValue, NInt valueSize)
{
	return CopyText("Maker of " + DeviceOf(hDevice).id, szValue, valueSize);
}

NResult GetDeviceType(NModuleDeviceHandle hDevice, NDeviceType *pValue)
{
	*pValue = DeviceOf(hDevice).type;
	return N_OK;
}

// A parent without an hParentPlugin of its own is taken to belong to the device's module; a parent
// in another module needs that field set. Without a parent both results are null.
NResult GetDeviceParent(NModuleDeviceHandle hDevice, HNPlugin *phParentPlugin, NModuleDeviceHandle *phParentDevice)
{
	FakeDevice &device = DeviceOf(hDevice);
	*phParentPlugin = device.parent ? (device.hParentPlugin ? device.hParentPlugin : device.module->hPlugin) : nullptr;
	*phParentDevice = device.parent;
	return N_OK;
}

void SetCapturing(FakeDevice &device, bool value)
{
	// The state changes before the callback runs, so a listener that asks IsCapturing sees the new
	// value.
	device.capturing = value;
	if (device.pCapturingChanged) device.pCapturingChanged(&device, device.pCapturingParam);
}

NResult StartCapturing(NModuleDeviceHandle hDevice, NDeviceCapturingChangedProc pCapturingChanged, void *pParam)
{
	FakeDevice &device = DeviceOf(hDevice);
	// The callback is stored first because starting already reports through it.
	device.pCapturingChanged = pCapturingChanged;
	device.pCapturingParam = pParam;
	SetCapturing(device, true);
	return N_OK;
}

NResult StopCapturing(NModuleDeviceHandle hDevice, HNDevice)
{
	FakeDevice &device = DeviceOf(hDevice);
	// Counts each call, also one on a device that is not capturing; only a real change is
	// reported.
	++device.stopCalls;
	if (device.capturing) SetCapturing(device, false);
	return N_OK;
}

NResult IsCapturing(NModuleDeviceHandle hDevice, NBool *pValue, HNDevice)
{
	*pValue = DeviceOf(hDevice).capturing ? NTrue : NFalse;
	return N_OK;
}

NResult GetFrame(NModuleDeviceHandle hDevice, HNImage *phImage, HNDevice)
{
	FakeDevice &device = DeviceOf(hDevice);
	*phImage = nullptr;
	// A device without a frame succeeds with a null image.
	if (device.frame.empty()) return N_OK;
	// Rows are three bytes a pixel without padding, so a frame 4 pixels wide has rows of 12 bytes.
	return NImageCreateFromDataEx(npfRgb, device.frameWidth, device.frameHeight, device.frameWidth * 3,
		device.frameWidth * 3, device.frame.data(), device.frame.size(), 0, phImage);
}

// Each step runs only if the ones before it succeeded. On success the new format belongs to the
// caller; on failure it is freed here and *phFormat is not written.
NResult MakeFormat(const FakeFormat &format, HNMediaFormat *phFormat)
{
	HNVideoFormat hFormat = nullptr;
	NResult result = NVideoFormatCreate(&hFormat);
	if (result >= 0) result = NVideoFormatSetWidth(hFormat, format.width);
	if (result >= 0) result = NVideoFormatSetHeight(hFormat, format.height);
	const NURational rate{format.numerator, format.denominator};
	if (result >= 0) result = NVideoFormatSetFrameRate(hFormat, &rate);
	if (result >= 0 && format.subtype) result = NMediaFormatSetMediaSubtype(hFormat, format.subtype);
	if (result < 0)
	{
		NObjectFree(hFormat);
		return result;
	}
	*phFormat = hFormat;
	return N_OK;
}

NResult GetFormats(NModuleDeviceHandle hDevice, HNMediaFormat **parhFormats, NInt *pFormatCount)
{
	FakeDevice &device = DeviceOf(hDevice);
	*parhFormats = nullptr;
	*pFormatCount = 0;
	// No formats is a success with a null array and count 0, as is asking an idle device that
	// shows its formats only while capturing.
	if (device.formats.empty() || (device.formatsOnlyWhileCapturing && !device.capturing)) return N_OK;
	void *pBlock;
	NResult result = NCAllocRowRaw(device.formats.size(), sizeof(HNMediaFormat), &pBlock);
	if (result < 0) return result;
	HNMediaFormat *arhFormats = static_cast<HNMediaFormat *>(pBlock);
	for (size_t i = 0; i < device.formats.size(); ++i)
		if ((result = MakeFormat(device.formats[i], &arhFormats[i])) < 0)
		{
			NObjectFreeArray(arhFormats, static_cast<NInt>(device.formats.size()));
			return result;
		}
	*parhFormats = arhFormats;
	*pFormatCount = static_cast<NInt>(device.formats.size());
	return N_OK;
}

NResult GetCurrentFormat(NModuleDeviceHandle hDevice, HNMediaFormat *phFormat)
{
	FakeDevice &device = DeviceOf(hDevice);
	++device.currentFormatCalls;
	*phFormat = nullptr;
	// currentFormat is an index into formats, and a negative value means the device has none.
	if (device.currentFormat < 0 || (device.formatsOnlyWhileCapturing && !device.capturing)) return N_OK;
	return MakeFormat(device.formats[static_cast<size_t>(device.currentFormat)], phFormat);
}

NResult SetCurrentFormat(NModuleDeviceHandle hDevice, HNMediaFormat hFormat, HNDevice)
{
	FakeDevice &device = DeviceOf(hDevice);
	// Formats are made anew on each call, so handles cannot be compared; the wanted one is matched
	// by value against a fresh copy of each entry. With equal entries the first wins.
	for (size_t i = 0; i < device.formats.size(); ++i)
	{
		HNMediaFormat hCandidate = nullptr;
		NResult result = MakeFormat(device.formats[i], &hCandidate);
		if (result < 0) return result;
		NBool equal = NFalse;
		result = NObjectEquals(hCandidate, hFormat, &equal);
		// Freed before the result is looked at, so a failed comparison does not leak the
		// candidate.
		NObjectFree(hCandidate);
		if (result < 0) return result;
		if (equal)
		{
			device.selectedFormat = device.currentFormat = static_cast<int>(i);
			return N_OK;
		}
	}
	return NErrorSetLastA(N_E_ARGUMENT, "Unknown format", nullptr, 0, nullptr, NFalse);
}

NResult GetMediaType(NModuleDeviceHandle hDevice, NMediaType *pValue)
{
	*pValue = DeviceOf(hDevice).mediaType;
	return N_OK;
}

NResult GetSound(NModuleDeviceHandle, HNSoundBuffer *phSoundBuffer, HNDevice)
{
	*phSoundBuffer = nullptr;
	return N_OK;
}

// Builds the log line tests compare, such as "added d0 of Cams for a manager"; " (other plug-in)"
// goes in after the module's name when hPlugin is not the module's own.
std::string Describe(const char *what, NModuleDeviceHandle hDevice, HNPlugin hPlugin, HNDeviceManager hDeviceManager)
{
	FakeDevice &device = DeviceOf(hDevice);
	return std::string(what) + " " + device.id + " of " + Narrow(device.module->name)
		+ (hPlugin == device.module->hPlugin ? "" : " (other plug-in)") + (hDeviceManager ? " for a manager" : "");
}

// Dereferences the slot unchecked: the module must stay in it for as long as the library may call
// its operations.
template <int N>
FakeModule &ModuleAt()
{
	return *Slots()[N].module;
}

template <int N>
void Notified(const char *what, NModuleDeviceHandle hDevice, HNPlugin hPlugin, HNDeviceManager hDeviceManager)
{
	FakeModule &module = ModuleAt<N>();
	// The line is logged before the hook runs, and Append has let go of the mutex by then, so the
	// hook may call Log or report devices itself.
	module.Append(Describe(what, hDevice, hPlugin, hDeviceManager));
	if (module.onNotified) module.onNotified(module, what, hDevice, hPlugin, hDeviceManager);
}

template <int N>
NDeviceType Supported()
{
	return ModuleAt<N>().supported;
}

template <int N>
void Refresh()
{
	FakeModule &module = ModuleAt<N>();
	// The hook runs first and without the mutex, so it can make reports, and whoever waits for a
	// count knows that round's reports are done.
	if (module.onRefresh) module.onRefresh(module);
	{
		// WaitUntil tests its condition under this mutex; counting outside it could slip in
		// between the test and the sleep, and the wake-up would be lost.
		std::lock_guard<std::mutex> lock(module.mutex);
		++module.refreshCount;
	}
	module.changed.notify_all();
}

template <int N>
NBool IsPluginUsed(HNPlugin hPlugin)
{
	FakeModule &module = ModuleAt<N>();
	return module.isPluginUsed ? module.isPluginUsed(hPlugin) : NFalse;
}

template <int N>
void Added(NModuleDeviceHandle hDevice, HNPlugin hPlugin, HNDeviceManager hDeviceManager)
{
	Notified<N>("added", hDevice, hPlugin, hDeviceManager);
}

template <int N>
void Lost(NModuleDeviceHandle hDevice, HNPlugin hPlugin, HNDeviceManager hDeviceManager)
{
	Notified<N>("lost", hDevice, hPlugin, hDeviceManager);
}

template <int N>
void Removed(NModuleDeviceHandle hDevice, HNPlugin hPlugin, HNDeviceManager hDeviceManager)
{
	Notified<N>("removed", hDevice, hPlugin, hDeviceManager);
}

template <int N>
NResult Plug(const NWChar *, NUInt32 version, const void *pHostInterface, HNPlugin hPlugin)
{
	FakeModule &module = ModuleAt<N>();
	// Accepts versions 0x0100 to 0x01FF, whose high part is 1; 0x0200 is refused before any state
	// changes.
	if ((version >> 8) != 1) return NErrorSetLastA(N_E_NOT_IMPLEMENTED, nullptr, nullptr, 0, nullptr, NFalse);
	module.pCallbacks = static_cast<const NDeviceManagerCallbacks *>(pHostInterface);
	module.hPlugin = hPlugin;
	module.pluggedVersion = version;
	module.plugged = true;
	++module.plugCount;
	module.Append("plugged");
	// Comes last because the hook may report devices, which needs pCallbacks and hPlugin.
	if (module.onPlug) module.onPlug(module);
	return N_OK;
}

template <int N>
void Unplug()
{
	FakeModule &module = ModuleAt<N>();
	// pCallbacks and hPlugin keep their values, so a module can still attempt reports after it was
	// unplugged.
	module.plugged = false;
	module.Append("unplugged");
}

template <int N>
NResult Create(HNModule *phModule)
{
	FakeModule &module = ModuleAt<N>();
	// Static, so the array outlives this call, with one for each N. It is filled on each call
	// because a later test may have another module in the slot.
	static NInterfaceVersion versions[1];
	versions[0] = {module.versions, &module.ops};
	HNPluginModule hModule = nullptr;
	NResult result = NPluginModuleCreate(&hModule);
	if (result < 0) return result;
	NModuleSetOptions(hModule, 0x24);
	NModuleSetName(hModule, module.name.c_str());
	NPluginModuleSetPluginName(hModule, module.name.c_str());
	NPluginModuleSetInterfaceType(hModule, N_DEVICE_INTERFACE_TYPE);
	NPluginModuleSetInterfaceVersions(hModule, versions, 1);
	NPluginModuleSetPlug(hModule, Plug<N>);
	NPluginModuleSetUnplug(hModule, Unplug<N>);
	*phModule = hModule;
	return N_OK;
}

template <int N>
NDeviceModuleOperations OperationsOf()
{
	// The braces zero the table, so an operation not assigned below is null.
	NDeviceModuleOperations ops{};
	ops.GetSupportedDeviceTypes = Supported<N>;
	ops.RefreshDevices = Refresh<N>;
	ops.IsPluginUsed = IsPluginUsed<N>;
	ops.DeviceAdded = Added<N>;
	ops.DeviceLost = Lost<N>;
	ops.DeviceRemoved = Removed<N>;
	ops.GetDeviceType = GetDeviceType;
	ops.GetDeviceParent = GetDeviceParent;
	ops.GetDeviceIdA = GetId<NAChar>;
	ops.GetDeviceIdW = GetId<NWChar>;
	ops.GetDeviceDisplayNameA = GetName<NAChar>;
	ops.GetDeviceDisplayNameW = GetName<NWChar>;
	ops.GetDeviceMakeA = GetMake<NAChar>;
	ops.GetDeviceMakeW = GetMake<NWChar>;
	ops.StartCameraCapturing = StartCapturing;
	ops.GetCameraFrame = GetFrame;
	ops.StopCameraCapturing = StopCapturing;
	ops.IsCameraCapturing = IsCapturing;
	ops.GetCaptureDeviceMediaType = GetMediaType;
	ops.GetCaptureDeviceFormats = GetFormats;
	ops.GetCaptureDeviceCurrentFormat = GetCurrentFormat;
	ops.SetCaptureDeviceCurrentFormat = SetCurrentFormat;
	ops.GetMicrophoneSoundSample = GetSound;
	return ops;
}

// The pack expands in order, so entry i is Create<i>, the function for slot i.
template <int... N>
std::array<NModuleCreateProc, slotCount> CreateProcs(std::integer_sequence<int, N...>)
{
	return {Create<N>...};
}

template <int... N>
std::array<NDeviceModuleOperations (*)(), slotCount> OperationProcs(std::integer_sequence<int, N...>)
{
	return {OperationsOf<N>...};
}

// report selects which function pointer of the callback table to call, so the three reports share
// one check and one call. The check fails the test and returns without reporting.
void ReportWith(FakeModule &module, void (*NDeviceManagerCallbacks::*report)(NModuleDeviceHandle, HNPlugin,
	HNDeviceManager), FakeDevice &device, HNDeviceManager hDeviceManager)
{
	ASSERT_NE(module.pCallbacks, nullptr) << "the module was never plugged";
	(module.pCallbacks->*report)(&device, module.hPlugin, hDeviceManager);
}

}

// Cuts each UTF-16 unit down to a char, so it suits ASCII names only.
std::string Narrow(const std::u16string &text)
{
	return std::string(text.begin(), text.end());
}

// Only puts the device on the module's own list; the library learns of it through ReportAdded. No
// lock is taken, so devices are added while no other thread uses the list.
FakeDevice &FakeModule::AddDevice(const std::string &id, NDeviceType type)
{
	FakeDevice &device = devices.emplace_back();
	device.module = this;
	device.id = id;
	device.name = "Fake " + id;
	device.type = type;
	return device;
}

void FakeModule::ReportAdded(FakeDevice &device, HNDeviceManager hDeviceManager)
{
	ReportWith(*this, &NDeviceManagerCallbacks::ReportDeviceAdded, device, hDeviceManager);
}

void FakeModule::ReportLost(FakeDevice &device, HNDeviceManager hDeviceManager)
{
	ReportWith(*this, &NDeviceManagerCallbacks::ReportDeviceLost, device, hDeviceManager);
}

void FakeModule::ReportRemoved(FakeDevice &device, HNDeviceManager hDeviceManager)
{
	ReportWith(*this, &NDeviceManagerCallbacks::ReportDeviceRemoved, device, hDeviceManager);
}

std::vector<std::string> FakeModule::Log()
{
	// The copy is made under the mutex, so the caller can read it while other threads append.
	std::lock_guard<std::mutex> lock(mutex);
	return log;
}

void FakeModule::Append(const std::string &line)
{
	{
		std::lock_guard<std::mutex> lock(mutex);
		log.push_back(line);
	}
	// Notifies after the inner scope has released the mutex, so a woken waiter can take it at
	// once.
	changed.notify_all();
}

// pred runs with the mutex held: it reads fields such as refreshCount directly and must not call
// Log or Append, which would lock the same mutex again. There is no time limit, so a condition
// that stays false hangs the test.
void FakeModule::WaitUntil(const std::function<bool()> &pred)
{
	std::unique_lock<std::mutex> lock(mutex);
	changed.wait(lock, pred);
}

NPluginState FakeModule::State() const
{
	NPluginState state = 0;
	EXPECT_GE(NPluginGetState(hPlugin, &state), 0);
	return state;
}

// The slot must lie in 0 to slotCount - 1. The table of procs is built once, but each call returns
// a new set of operations, so changing one module's ops leaves the others alone.
NDeviceModuleOperations CameraOperations(int slot)
{
	static const auto procs = OperationProcs(std::make_integer_sequence<int, slotCount>());
	return procs[static_cast<size_t>(slot)]();
}

FakeModule &NewModule(const std::u16string &name, NDeviceType supported)
{
	for (int i = 0; i < slotCount; ++i)
	{
		Slot &slot = Slots()[static_cast<size_t>(i)];
		// The first empty slot is taken, so slots emptied by UnregisterAll are used again.
		if (slot.module) continue;
		slot.module = std::make_unique<FakeModule>();
		slot.module->name = name;
		slot.module->supported = supported;
		slot.module->ops = CameraOperations(i);
		return *slot.module;
	}
	ADD_FAILURE() << "no free module slot";
	// There is no module to return a reference to, so a recorded failure alone would not do.
	std::abort();
}

// Looks the module up by address because its slot's index selects the Create function. Create
// reads the name, versions and ops, so a test sets those before this call. A failed ASSERT leaves
// only this function, and the caller runs on.
void Register(FakeModule &module)
{
	static const auto creates = CreateProcs(std::make_integer_sequence<int, slotCount>());
	for (int i = 0; i < slotCount; ++i)
	{
		Slot &slot = Slots()[static_cast<size_t>(i)];
		if (slot.module.get() != &module) continue;
		ASSERT_GE(NModuleRegister(creates[static_cast<size_t>(i)], &slot.hModule), 0);
		module.hModule = slot.hModule;
		HNPluginManager hPluginManager = nullptr;
		ASSERT_GE(NDeviceManagerGetPluginManager(&hPluginManager), 0);
		ASSERT_GE(NPluginManagerAddModuleW(hPluginManager, slot.hModule, nullptr, &module.hPlugin), 0);
		return;
	}
	FAIL() << "not a fake module";
}

void UnregisterAll()
{
	for (Slot &slot : Slots())
	{
		// Unregistering comes before the reset because the registered module points to ops inside
		// the FakeModule. A module that was made but not registered has no handle and is just
		// destroyed.
		if (slot.hModule) NModuleUnregister(&slot.hModule);
		slot.module.reset();
	}
}

ReportedErrors::ReportedErrors()
{
	EXPECT_GE(NErrorAddReportCallback(Callback, this), 0);
}

ReportedErrors::~ReportedErrors()
{
	// The same pair of function and parameter as in the constructor identifies the registration to
	// remove.
	NErrorRemoveReportCallback(Callback, this);
}

void ReportedErrors::Callback(NResult code, void *pParam)
{
	auto *self = static_cast<ReportedErrors *>(pParam);
	// The message is fetched before the lock, so the library is not called with mutex_ held.
	std::string message = LastErrorMessage();
	std::lock_guard<std::mutex> lock(self->mutex_);
	self->errors_.emplace_back(code, message);
}

std::vector<std::pair<NResult, std::string>> ReportedErrors::Take()
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Hands over the errors and empties the list in one step under the lock, so an error is
	// returned by one call only.
	return std::exchange(errors_, {});
}

std::string LastErrorMessage()
{
	return KitTest::ErrorMessage(NErrorGetLast());
}

std::string PluginErrorMessage(HNPlugin hPlugin)
{
	HNError hError = nullptr;
	// A failed query and a plug-in without an error both give an empty string.
	if (NPluginGetError(hPlugin, &hError) < 0 || !hError) return {};
	return KitTest::ErrorMessage(hError);
}

std::string DeviceId(HNDevice hDevice)
{
	char buffer[128];
	const NInt length = NDeviceGetIdA(hDevice, buffer, sizeof(buffer));
	// A failure gives "?" rather than dropping the device, so the list of ids keeps its length.
	return length < 0 ? "?" : std::string(buffer, static_cast<size_t>(length));
}

namespace
{

// Reads the list's ids; outOfRange tells a device that went between the
// count and its index, which only a list changing meanwhile may give.
std::vector<std::string> ReadDeviceIds(HNDeviceManager hDeviceManager, bool &outOfRange)
{
	std::vector<std::string> ids;
	outOfRange = false;
	NInt count = 0;
	EXPECT_GE(NDeviceManagerGetDeviceCount(hDeviceManager, &count), 0);
	for (NInt i = 0; i < count; ++i)
	{
		HNDevice hDevice = nullptr;
		const NResult result = NDeviceManagerGetDevice(hDeviceManager, i, &hDevice);
		// The count was taken once before the loop, so a list that shrank since then ends the
		// reading here with the ids found so far.
		if (result == N_E_ARGUMENT_OUT_OF_RANGE)
		{
			outOfRange = true;
			break;
		}
		EXPECT_GE(result, 0);
		ids.push_back(DeviceId(hDevice));
	}
	return ids;
}

}

// For a list that holds still: one that shrinks during the reading fails the test.
std::vector<std::string> DeviceIds(HNDeviceManager hDeviceManager)
{
	bool outOfRange = false;
	std::vector<std::string> ids = ReadDeviceIds(hDeviceManager, outOfRange);
	EXPECT_FALSE(outOfRange) << "the list changed while it was read";
	return ids;
}

// For a list that other threads may change. On false, ids has been replaced by the part read
// before the list ran short, so a caller should read again rather than use it.
bool TryDeviceIds(HNDeviceManager hDeviceManager, std::vector<std::string> &ids)
{
	bool outOfRange = false;
	ids = ReadDeviceIds(hDeviceManager, outOfRange);
	return !outOfRange;
}

}
