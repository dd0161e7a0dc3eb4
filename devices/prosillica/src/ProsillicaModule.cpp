// The Prosillica module: its record, the binding of the vendor library,
// discovery through the vendor's camera list and link events, the format
// probe, naming and the error mapping.

#include "ProsillicaModule.h"

#include <CameraModuleRecord.h>

#include <NCheck.h>
#include <NCore.h>
#include <NDll.h>
#include <NErrors.h>
#include <NFiles.h>
#include <NFormat.h>
#include <NMemory.h>
#include <NModules.h>
#include <NObject.h>
#include <NProcessEnd.hpp>
#include <NScoped.hpp>
#include <NStrings.h>
#include <VgxProsillica.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#ifndef VGX_PROSILLICA_OPTIONS
#define VGX_PROSILLICA_OPTIONS 0x24
#endif

PvProcedures thePv;

const ProsillicaFormat prosillicaFormats[4] = {
	{npfRgb16U, ePvFmtRgb48, "Rgb48", 22},
	{npfRgb, ePvFmtRgb24, "Rgb24", 20},
	{npfGrayscale16U, ePvFmtMono16, "Mono16", 81},
	{npfGrayscale, ePvFmtMono8, "Mono8", 50},
};

ProsillicaDevice::~ProsillicaDevice()
{
	NObjectFree(hOlderImage);
	NObjectFree(hNewerImage);
	NObjectFree(hCurrentFormat);
	for (HNVideoFormat hFormat : formats) NObjectFree(hFormat);
	for (tPvFrame &frame : frames) NFree(frame.ImageBuffer);
	NObjectFree(hFrameEvent);
	NObjectFree(hFrameError);
	NMonitorDispose(&frameLock);
}

NResult ProsillicaError(tPvErr code, const char *function) noexcept
{
	static const struct
	{
		const char *message;
		NResult result;
	} errors[] = {
		{"Unexpected camera fault", N_E_EXTERNAL},
		{"Unexpected fault in PvApi or driver", N_E_EXTERNAL},
		{"Camera handle is invalid", N_E_ARGUMENT},
		{"Bad parameter to API call", N_E_ARGUMENT},
		{"Sequence of API calls is incorrect", N_E_INVALID_OPERATION},
		{"Camera or attribute not found", N_E_EXTERNAL},
		{"Camera cannot be opened in the specified mode", N_E_EXTERNAL},
		{"Camera was unplugged", N_E_FAILED},
		{"Setup is invalid (an attribute is invalid)", N_E_ARGUMENT},
		{"System/network resources or memory not available", N_E_EXTERNAL},
		{"1394 bandwidth not available", N_E_EXTERNAL},
		{"Too many frames on queue", N_E_EXTERNAL},
		{"Frame buffer is too small", N_E_ARGUMENT},
		{"Frame cancelled by user", N_E_FAILED},
		{"The data for the frame was lost", N_E_EXTERNAL},
		{"Some data in the frame is missing", N_E_EXTERNAL},
		{"Timeout during wait", N_E_TIMEOUT},
		{"Attribute value is out of the expected range", N_E_ARGUMENT_OUT_OF_RANGE},
		{"Attribute is not this type (wrong access function) ", N_E_ARGUMENT},
		{"Attribute write forbidden at this time", N_E_EXTERNAL},
		{"Attribute is not available at this time", N_E_ARGUMENT},
		{"A firewall is blocking the traffic", N_E_EXTERNAL},
	};
	const bool known = code >= 1 && code <= 22;
	const char *message = known ? errors[code - 1].message : "Unknown PvApi error occured";
	const NResult result = known ? errors[code - 1].result : N_E_EXTERNAL;
	const std::string callSite = std::string("   at ") + function;
	NErrorSetLastA(N_E_EXTERNAL, message, nullptr, code, callSite.c_str(), NFalse);
	if (result != N_E_EXTERNAL) NErrorSetLastA(result, message, nullptr, code, callSite.c_str(), NTrue);
	return result;
}

namespace
{

void LinkCallback(void *pContext, tPvUint32 interfaceId, tPvLinkEvent event, tPvUint32 uniqueId);

// Set while this thread runs a link callback: the vendor waits for running
// link callbacks when it lets them go, so that thread cannot wait for that.
thread_local bool onLinkThread = false;

class Prosillica final : public CameraModule
{
public:
	Prosillica() noexcept : CameraModule("VgxProsillica") {}

	// Every link callback that finds the module plugged is counted from the
	// moment it holds the module lock until it returns (both under
	// letGoMutex_), so that an unplug sees, under the module lock, whether
	// one may be reporting: such a callback may call into the device library
	// from a report or a listener, and so wait for the plug-in lock that the
	// unplug holds.  One that finds the module not plugged (a rescan between
	// its unplug and its plug, or an unplug or the helper waiting in the
	// vendor for the callbacks to return) drops its event and returns at
	// once, uncounted: it reports nothing, so it waits for nobody.
	void LinkCallbackBegins() noexcept
	{
		std::lock_guard<std::mutex> held(letGoMutex_);
		++linkCallbacks_;
	}
	void LinkCallbackEnds() noexcept
	{
		std::lock_guard<std::mutex> held(letGoMutex_);
		if (--linkCallbacks_ == 0) letGoChanged_.notify_all();
	}

	// Whether the object may go: no helper is left that uses it.
	bool MayGo() const noexcept { return !letGo_.joinable(); }

protected:
	NResult BeforePlug() noexcept override;
	NResult PlugSteps(const NWChar *szPath) noexcept override;
	void BeforeDevicesDestroyed() noexcept override;
	void UnplugSteps() noexcept override;
	void Uninitialized() noexcept override { FinishLetGo(); }
	NResult GatherCandidates(std::vector<const void *> &candidates) noexcept override;
	bool Matches(const CameraDevice *pDevice, const void *pCandidate) noexcept override;
	NResult CreateDevice(const void *pCandidate, CameraDevice **ppDevice) noexcept override;
	void ReleaseCandidates() noexcept override;
	bool StopDevice(CameraDevice *pDevice) noexcept override
	{
		return ProsillicaStopDevice(static_cast<ProsillicaDevice *>(pDevice));
	}
	bool CapturesNow(CameraDevice *pDevice) noexcept override
	{
		return ProsillicaCaptures(*static_cast<ProsillicaDevice *>(pDevice));
	}

private:
	// What an unplug made while a link callback ran left of the vendor
	// library: still initialised and listened to, until the helper lets go
	// of it or the next plug takes it back.
	struct Kept
	{
		bool remove = false, add = false, initialized = false;
		HNDynamicBindings hBindings = nullptr;
	};
	enum class LetGo
	{
		none,
		pending,  // the helper waits for the link callbacks to return
		underway  // the helper lets go: no plug may take the library back
	};

	void LetGoOnceCallbacksReturn() noexcept;
	// Waits for the helper, unless it waits for this thread: a link thread's
	// callback holds up both its waits.  It is then left to finish alone.
	void FinishLetGo() noexcept
	{
		if (!letGo_.joinable()) return;
		if (onLinkThread)
		{
			std::lock_guard<std::mutex> held(letGoMutex_);
			if (letGoState_ != LetGo::none) return;
		}
		letGo_.join();
	}

	HNDynamicBindings hBindings_ = nullptr;
	// Lets go of the vendor library after an unplug made while a link
	// callback runs (see UnplugSteps); letGoLater_ is that unplug's choice.
	std::thread letGo_;
	bool letGoLater_ = false;
	// Under letGoMutex_, which is taken last and around no call; the count
	// goes up under the module lock as well.
	std::mutex letGoMutex_;
	std::condition_variable letGoChanged_;
	LetGo letGoState_ = LetGo::none;
	Kept kept_;
	int linkCallbacks_ = 0;
	bool initialized_ = false;
	bool linkAddRegistered_ = false;
	bool linkRemoveRegistered_ = false;
	std::vector<tPvCameraInfoEx> candidates_;
	// The cameras reported unusable since the last plug (module lock held).
	std::vector<tPvUint32> unusable_;
};

// Besides the program's threads, its helper and the vendor's link callbacks
// may still run when the program ends (the program may end on one of them),
// and neither a running std::thread nor the state they use may be destroyed
// under them.  Only the plug-in library's unload frees it, once nothing
// runs (ProsillicaDetach).
Prosillica &TheModule() noexcept
{
	return *CameraModuleSlot<Prosillica>();
}

HNModule hProsillicaModule;

constexpr NDynamicBindingsSymbolW pvSymbols[] = {
	{u"PvInitialize", NFalse}, {u"PvUnInitialize", NFalse}, {u"PvLinkCallbackRegister", NFalse},
	{u"PvLinkCallbackUnRegister", NFalse}, {u"PvCameraListEx", NFalse}, {u"PvCameraCount", NFalse},
	{u"PvCameraOpen", NFalse}, {u"PvCameraClose", NFalse}, {u"PvAttrUint32Get", NFalse},
	{u"PvAttrEnumGet", NFalse}, {u"PvAttrEnumSet", NFalse}, {u"PvAttrFloat32Get", NFalse},
	{u"PvCaptureAdjustPacketSize", NFalse}, {u"PvCaptureStart", NFalse}, {u"PvCaptureQueueFrame", NFalse},
	{u"PvCommandRun", NFalse}, {u"PvCaptureQueueClear", NFalse}, {u"PvCaptureEnd", NFalse},
	{u"PvCaptureWaitForFrameDone", NFalse}, {u"PvLeftOutCameraGet", NTrue},
};
static_assert(sizeof(PvProcedures) == sizeof(pvSymbols) / sizeof(pvSymbols[0]) * sizeof(void *));

// Hands each camera the library left out of its file to the report
// callbacks, with the reason: the camera is missing from every list, and
// this is the only way the user can learn why.
void ReportLeftOutCameras() noexcept
{
	if (!thePv.LeftOutCameraGet) return;
	NKeptError kept;
	try
	{
		auto camera = std::make_unique<tPvLeftOutCamera>();
		for (tPvUint32 i = 0; thePv.LeftOutCameraGet(i, camera.get()) == ePvErrSuccess; ++i)
		{
			const std::string message = std::string("The GigE camera ") + camera->UniqueId + " in " + camera->File +
				" was left out: " + camera->Reason;
			NErrorSuppress(NErrorSetLastA(N_E_EXTERNAL, message.c_str(), nullptr, 0, nullptr, NFalse));
		}
	}
	catch (...)
	{
		NErrorSuppress(NSetError(N_E_OUT_OF_MEMORY));
	}
}

// An unplug made while a link callback ran lets go of the vendor library
// only once that callback has returned.  A plug cannot wait for that
// callback: it holds the device library's plug-in lock, which the
// callback's listeners and reports may be waiting for.  So until the helper
// starts letting go, the plug takes the library back as the unplug left it
// (initialised, listened to) and the helper ends without touching it; once
// the helper lets go, it waits only for link callbacks that find the module
// unplugged and return, so the plug waits for it, unless it runs on a link
// thread: the helper waits for that thread's callback.
NResult Prosillica::BeforePlug() noexcept
{
	std::unique_lock<std::mutex> held(letGoMutex_);
	if (letGoState_ == LetGo::pending)
	{
		hBindings_ = kept_.hBindings;
		initialized_ = kept_.initialized;
		linkAddRegistered_ = kept_.add;
		linkRemoveRegistered_ = kept_.remove;
		kept_ = Kept{};
		letGoState_ = LetGo::none;
		letGoChanged_.notify_all();
	}
	else if (letGoState_ == LetGo::underway && onLinkThread)
		return NSetError(N_E_INVALID_OPERATION,
			"VgxProsillica cannot be plugged again from its own link thread: it lets go of PvAPI once that thread returns");
	held.unlock();
	FinishLetGo();
	return N_OK;
}

NResult Prosillica::PlugSteps(const NWChar *szPath) noexcept
{
	unusable_.clear();
	NWChar *szDirectory = nullptr;
	if (szPath) N_CHECK(NPathGetDirectoryNameW(szPath, &szDirectory));
	std::unique_ptr<NWChar, void (*)(void *)> directory(szDirectory, NFree);
	// A library taken back from the last plug (BeforePlug) is used as it is.
	if (!initialized_)
	{
		NObjectFree(hBindings_);
		hBindings_ = nullptr;
		N_CHECK(NDynamicBindingsCreate(&hBindings_));
		N_CHECK(NDynamicBindingsAddW(hBindings_, u"PvApi", szDirectory, pvSymbols,
			static_cast<NInt>(sizeof(pvSymbols) / sizeof(pvSymbols[0])), reinterpret_cast<void **>(&thePv)));
		if (tPvErr code = thePv.Initialize()) return ProsillicaError(code, "PvInitialize");
		initialized_ = true;
		ReportLeftOutCameras();
	}
	if (!linkAddRegistered_)
	{
		if (tPvErr code = thePv.LinkCallbackRegister(LinkCallback, ePvLinkAdd, nullptr))
			return ProsillicaError(code, "PvLinkCallbackRegister");
		linkAddRegistered_ = true;
	}
	if (!linkRemoveRegistered_)
	{
		if (tPvErr code = thePv.LinkCallbackRegister(LinkCallback, ePvLinkRemove, nullptr))
			return ProsillicaError(code, "PvLinkCallbackRegister");
		linkRemoveRegistered_ = true;
	}
	return N_OK;
}

// The vendor waits for running link callbacks.  One that runs now may be
// waiting for the device library's plug-in lock, which the unplug holds (on
// this thread or it is this thread), so then the vendor is let go later
// (UnplugSteps).  Those that start from now on find the module unplugging
// and return at once, reporting nothing.
void Prosillica::BeforeDevicesDestroyed() noexcept
{
	{
		std::lock_guard<std::mutex> held(letGoMutex_);
		letGoLater_ = onLinkThread || linkCallbacks_ > 0;
	}
	if (letGoLater_) return;
	const bool remove = linkRemoveRegistered_, add = linkAddRegistered_;
	linkRemoveRegistered_ = linkAddRegistered_ = false;
	if (!remove && !add) return;
	NMonitorExit(&ModuleLock());
	if (remove)
		if (tPvErr code = thePv.LinkCallbackUnRegister(LinkCallback, ePvLinkRemove))
			NErrorSuppress(ProsillicaError(code, "PvLinkCallbackUnRegister"));
	if (add)
		if (tPvErr code = thePv.LinkCallbackUnRegister(LinkCallback, ePvLinkAdd))
			NErrorSuppress(ProsillicaError(code, "PvLinkCallbackUnRegister"));
	NMonitorEnter(&ModuleLock());
}

void Prosillica::UnplugSteps() noexcept
{
	if (letGoLater_)
	{
		// A listener of a link callback unplugs the module (or frees the last
		// device manager), or another thread does while a callback runs: the
		// vendor would wait for that callback, so another thread lets go of
		// it once the callback has returned.
		letGoLater_ = false;
		// A plug refused here unplugs again with nothing to let go.  The
		// procedures stay in place until the helper lets go: the callback
		// may still stop the cameras it lost.
		if (!hBindings_ || letGo_.joinable()) return;
		{
			std::lock_guard<std::mutex> held(letGoMutex_);
			kept_ = {linkRemoveRegistered_, linkAddRegistered_, initialized_, hBindings_};
			letGoState_ = LetGo::pending;
		}
		linkRemoveRegistered_ = linkAddRegistered_ = initialized_ = false;
		hBindings_ = nullptr;
		try
		{
			letGo_ = std::thread([this] { LetGoOnceCallbacksReturn(); });
		}
		catch (...)
		{
			// The vendor stays initialised, its callbacks finding the module
			// unplugged, until the next plug takes it back.
			NErrorSuppress(NSetError(N_E_OUT_OF_MEMORY));
		}
		return;
	}
	if (initialized_)
	{
		initialized_ = false;
		NMonitorExit(&ModuleLock());
		thePv.UnInitialize();
		NMonitorEnter(&ModuleLock());
	}
	NObjectFree(hBindings_); // unloads the library and clears the table
	hBindings_ = nullptr;
	std::memset(&thePv, 0, sizeof thePv);
}

void Prosillica::LetGoOnceCallbacksReturn() noexcept
{
	std::unique_lock<std::mutex> held(letGoMutex_);
	letGoChanged_.wait(held, [this] { return linkCallbacks_ == 0 || letGoState_ != LetGo::pending; });
	if (letGoState_ != LetGo::pending) return; // a plug took the library back
	letGoState_ = LetGo::underway;
	const Kept kept = kept_;
	kept_ = Kept{};
	held.unlock();
	const PvProcedures pv = thePv;
	NKeptError keptError;
	if (kept.remove)
		if (tPvErr code = pv.LinkCallbackUnRegister(LinkCallback, ePvLinkRemove))
			NErrorSuppress(ProsillicaError(code, "PvLinkCallbackUnRegister"));
	if (kept.add)
		if (tPvErr code = pv.LinkCallbackUnRegister(LinkCallback, ePvLinkAdd))
			NErrorSuppress(ProsillicaError(code, "PvLinkCallbackUnRegister"));
	if (kept.initialized) pv.UnInitialize();
	NObjectFree(kept.hBindings);
	std::memset(&thePv, 0, sizeof thePv);
	held.lock();
	letGoState_ = LetGo::none;
}

// The cameras the vendor lists now; throws without memory.
void ListCameras(std::vector<tPvCameraInfoEx> &listed)
{
	const tPvUint32 count = thePv.CameraCount();
	listed.assign(count, tPvCameraInfoEx{});
	const tPvUint32 filled = count ? thePv.CameraListEx(listed.data(), count, nullptr, sizeof(tPvCameraInfoEx)) : 0;
	listed.resize(filled < count ? filled : count);
}

NResult Prosillica::GatherCandidates(std::vector<const void *> &candidates) noexcept
{
	try
	{
		ListCameras(candidates_);
		for (const tPvCameraInfoEx &info : candidates_) candidates.push_back(&info);
	}
	catch (...)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	return N_OK;
}

bool Prosillica::Matches(const CameraDevice *pDevice, const void *pCandidate) noexcept
{
	return static_cast<const ProsillicaDevice *>(pDevice)->info.UniqueId ==
		static_cast<const tPvCameraInfoEx *>(pCandidate)->UniqueId;
}

void Prosillica::ReleaseCandidates() noexcept
{
	candidates_.clear();
}

// Whether the vendor lists the camera now; a listing without memory says
// it does.
bool VendorLists(tPvUint32 uniqueId) noexcept
{
	try
	{
		std::vector<tPvCameraInfoEx> listed;
		ListCameras(listed);
		return std::any_of(listed.begin(), listed.end(),
			[uniqueId](const tPvCameraInfoEx &info) { return info.UniqueId == uniqueId; });
	}
	catch (...)
	{
		return true;
	}
}

// Finds the formats the camera accepts and its image size; the camera is
// open only meanwhile.  *pGone tells a failure that came of the camera
// going: the open did not find it, a later step found it unplugged.
NResult ProbeFormats(ProsillicaDevice &device, bool *pGone) noexcept
{
	tPvHandle hCamera = nullptr;
	*pGone = false;
	if (tPvErr code = thePv.CameraOpen(device.info.UniqueId, ePvAccessMaster, &hCamera))
	{
		*pGone = code == ePvErrNotFound || code == ePvErrUnplugged;
		return ProsillicaError(code, "PvCameraOpen");
	}
	// Only the vendor's failures are asked about; the kit's own say nothing
	// of the camera.
	const auto vendorFailure = [pGone](tPvErr code, const char *name) noexcept {
		*pGone = code == ePvErrUnplugged;
		return ProsillicaError(code, name);
	};
	tPvFrame frame{};
	NResult result = N_OK;
	tPvUint32 frameSize = 0;
	if (tPvErr code = thePv.AttrUint32Get(hCamera, "TotalBytesPerFrame", &frameSize))
		result = vendorFailure(code, "PvAttrUint32Get");
	if (result >= 0 && (result = NCAlloc(frameSize, &frame.ImageBuffer)) >= 0)
	{
		frame.ImageBufferSize = frameSize;
		struct Step
		{
			tPvErr code;
			const char *name;
		};
		tPvErr code = thePv.CaptureStart(hCamera);
		const char *failed = code ? "PvCaptureStart" : nullptr;
		if (!code && (code = thePv.CaptureQueueFrame(hCamera, &frame, nullptr))) failed = "PvCaptureQueueFrame";
		if (!code && (code = thePv.CaptureQueueClear(hCamera))) failed = "PvCaptureQueueClear";
		if (!code && (code = thePv.CaptureEnd(hCamera))) failed = "PvCaptureEnd";
		if (failed) result = vendorFailure(code, failed);
	}
	// The format the camera is in before the probe tries each of them: a
	// camera keeps the one it was set up with, and starts there.
	char started[32] = "";
	if (result >= 0 && thePv.AttrEnumGet(hCamera, "PixelFormat", started, sizeof started, nullptr) != ePvErrSuccess)
		started[0] = '\0';
	size_t startedAt = SIZE_MAX;
	for (size_t i = 0; result >= 0 && i < std::size(prosillicaFormats); ++i)
	{
		const ProsillicaFormat &row = prosillicaFormats[i];
		const tPvErr code = thePv.AttrEnumSet(hCamera, "PixelFormat", row.name);
		if (code == ePvErrOutOfRange) continue;
		if (code)
		{
			result = vendorFailure(code, "PvAttrEnumSet");
			break;
		}
		NHalfMadeObject format;
		if ((result = NVideoFormatCreate(format.Out())) < 0) break;
		if ((result = NMediaFormatSetMediaSubtype(format.Get(), row.mediaSubtype)) < 0) break;
		if ((result = NVideoFormatSetWidth(format.Get(), static_cast<NInt>(frame.Width))) < 0) break;
		if ((result = NVideoFormatSetHeight(format.Get(), static_cast<NInt>(frame.Height))) < 0) break;
		try
		{
			if (std::strcmp(row.name, started) == 0) startedAt = device.formats.size();
			device.formats.push_back(format.Get());
			format.Release();
		}
		catch (...)
		{
			result = NSetError(N_E_OUT_OF_MEMORY);
		}
	}
	if (result >= 0 && !device.formats.empty())
		result = NObjectClone(startedAt < device.formats.size() ? device.formats[startedAt] : device.formats.back(),
			&device.hCurrentFormat);
	if (tPvErr code = thePv.CameraClose(hCamera))
	{
		NKeptError kept;
		NErrorSuppress(ProsillicaError(code, "PvCameraClose"));
	}
	NFree(frame.ImageBuffer);
	return result;
}

NInt recordsBeforeFailure = -1; // read and written under the module lock

NResult Prosillica::CreateDevice(const void *pCandidate, CameraDevice **ppDevice) noexcept
{
	const bool refused = recordsBeforeFailure == 0;
	if (recordsBeforeFailure >= 0) --recordsBeforeFailure;
	std::unique_ptr<ProsillicaDevice> device(refused ? nullptr : new (std::nothrow) ProsillicaDevice);
	if (!device) return NSetError(N_E_OUT_OF_MEMORY);
	N_CHECK(NSyncEventCreate(NTrue, NFalse, &device->hFrameEvent));
	std::memcpy(&device->info, pCandidate, sizeof device->info);
	bool gone = false;
	const NResult result = ProbeFormats(*device, &gone);
	const tPvUint32 uniqueId = device->info.UniqueId;
	const auto reported = std::find(unusable_.begin(), unusable_.end(), uniqueId);
	if (result >= 0)
	{
		if (reported != unusable_.end()) unusable_.erase(reported);
		*ppDevice = device.release();
		return N_OK;
	}
	// A camera unplugged since the listing is simply not listed: a cable
	// pulled during a refresh is no fault of the camera's.  The vendor's
	// failure may be of any kind then, so a camera it lists no more counts
	// as gone too; one listed again (plugged back at once) but whose failure
	// said it was gone is left to the refresh its return brings.
	if (gone || !VendorLists(uniqueId)) return N_OK;
	// Tried again at every refresh, but told once per plug: the report is
	// the only way the user learns why the camera is missing, and every
	// link event would repeat it.
	if (reported != unusable_.end()) return N_OK;
	try
	{
		unusable_.push_back(uniqueId);
	}
	catch (...)
	{
	}
	const std::string message = "The GigE camera " + std::to_string(uniqueId) + " (" +
		std::string(device->info.CameraName, strnlen(device->info.CameraName, sizeof device->info.CameraName)) +
		") cannot be used and is left out";
	NErrorSuppress(NErrorSetLastA(result, message.c_str(), nullptr, 0, nullptr, NTrue));
	return N_OK;
}

void LinkCallback(void *, tPvUint32, tPvLinkEvent event, tPvUint32)
{
	NKeptError kept;
	struct Mark
	{
		Mark() noexcept { onLinkThread = true; }
		~Mark() { onLinkThread = false; }
	} mark;
	Prosillica &module = TheModule();
	module.LockModule();
	// The event of a module not plugged is dropped without a report: the
	// next plug lists the cameras afresh, and the program, whose rescan or
	// unplug met the vendor's event, did nothing wrong.
	if (!module.IsPlugged())
	{
		module.LeaveModule();
		return;
	}
	module.LinkCallbackBegins();
	// Reports from this thread are all made without the module lock, and
	// the listeners and report callbacks they reach may call into the
	// device library: an unplug meanwhile lets go of the vendor only after
	// this callback (and a report of a module being unplugged gives way
	// rather than wait for the plug-in lock).
	NResult result = N_OK;
	if (event == ePvLinkAdd || event == ePvLinkRemove)
		result = module.Refresh(true);
	else
		module.LeaveModule();
	if (result < 0) NErrorSuppress(result);
	module.LinkCallbackEnds();
}

ProsillicaDevice *Device(NModuleDeviceHandle hDevice) noexcept
{
	return static_cast<ProsillicaDevice *>(hDevice);
}

NDeviceType GetSupportedDeviceTypes(void) noexcept
{
	return ndtCamera;
}

NResult GetDeviceType(NModuleDeviceHandle hDevice, NDeviceType *pValue) noexcept
{
	CameraDevice *pDevice;
	N_CHECK(TheModule().Enter(hDevice, CameraModule::Hold::module, &pDevice));
	TheModule().LeaveModule();
	if (!pValue) return NSetErrorArgNull("pValue");
	*pValue = ndtCamera;
	return N_OK;
}

enum class Text
{
	id,
	displayName,
	model,
	serial
};

NInt Format(NAChar *szValue, NInt valueSize, const NAChar *szFormat, const char *a, const char *b, const char *c)
{
	return NStrFormatDstA(szValue, valueSize, szFormat, a, b, c);
}

NInt Format(NWChar *szValue, NInt valueSize, const NAChar *szFormat, const char *a, const char *b, const char *c)
{
	NWChar wide[16] = {};
	for (size_t i = 0; szFormat[i]; ++i) wide[i] = static_cast<NWChar>(szFormat[i]);
	return NStrFormatDstW(szValue, valueSize, wide, a, b, c);
}

template <Text text, typename TChar>
NInt GetText(NModuleDeviceHandle hDevice, TChar *szValue, NInt valueSize) noexcept
{
	CameraDevice *pDevice;
	N_CHECK(TheModule().Enter(hDevice, CameraModule::Hold::module, &pDevice));
	const tPvCameraInfoEx &info = Device(pDevice)->info;
	NInt result;
	switch (text)
	{
	case Text::id: result = Format(szValue, valueSize, "{AS} {AS} {AS}", "Prosillica", info.ModelName, info.SerialNumber); break;
	case Text::displayName: result = Format(szValue, valueSize, "{AS} {AS}", "Prosillica", info.CameraName, ""); break;
	case Text::model: result = Format(szValue, valueSize, "{AS}", info.ModelName, "", ""); break;
	default: result = Format(szValue, valueSize, "{AS}", info.SerialNumber, "", ""); break;
	}
	TheModule().LeaveModule();
	return result;
}

template <typename TChar>
NInt GetMake(NModuleDeviceHandle, TChar *szValue, NInt valueSize) noexcept
{
	return Format(szValue, valueSize, "{AS}", "Prosillica", "", "");
}

NResult GetFormats(NModuleDeviceHandle hDevice, HNMediaFormat **parhFormats, NInt *pFormatCount) noexcept
{
	if (!parhFormats) return NSetErrorArgNull("parhFormats");
	if (!pFormatCount) return NSetErrorArgNull("pFormatCount");
	*parhFormats = nullptr;
	*pFormatCount = 0;
	CameraDevice *pDevice;
	N_CHECK(TheModule().Enter(hDevice, CameraModule::Hold::device, &pDevice));
	ProsillicaDevice &device = *Device(pDevice);
	const NInt count = static_cast<NInt>(device.formats.size());
	void *pBlock = nullptr;
	NResult result = count ? NCAllocRowRaw(static_cast<NSizeType>(count), sizeof(HNMediaFormat), &pBlock) : N_OK;
	HNMediaFormat *arhFormats = static_cast<HNMediaFormat *>(pBlock);
	for (NInt i = 0; result >= 0 && i < count; ++i) result = NObjectClone(device.formats[static_cast<size_t>(i)], &arhFormats[i]);
	CameraModule::LeaveDevice(pDevice);
	if (result < 0)
	{
		if (arhFormats) NObjectFreeArray(arhFormats, count);
		return result;
	}
	*parhFormats = arhFormats;
	*pFormatCount = count;
	return N_OK;
}

NResult GetCurrentFormat(NModuleDeviceHandle hDevice, HNMediaFormat *phFormat) noexcept
{
	if (!phFormat) return NSetErrorArgNull("phFormat");
	*phFormat = nullptr;
	CameraDevice *pDevice;
	N_CHECK(TheModule().Enter(hDevice, CameraModule::Hold::device, &pDevice));
	ProsillicaDevice &device = *Device(pDevice);
	const NResult result = device.hCurrentFormat ? NObjectClone(device.hCurrentFormat, phFormat) : N_OK;
	CameraModule::LeaveDevice(pDevice);
	return result;
}

CameraModule &Module() noexcept
{
	return TheModule();
}

using Entries = CameraModuleEntries<Module, VgxProsillicaModuleOf>;

NDeviceModuleOperations MakeOperations() noexcept
{
	NDeviceModuleOperations ops{};
	ops.GetSupportedDeviceTypes = GetSupportedDeviceTypes;
	ops.GetDeviceType = GetDeviceType;
	ops.GetDeviceIdA = GetText<Text::id, NAChar>;
	ops.GetDeviceIdW = GetText<Text::id, NWChar>;
	ops.GetDeviceDisplayNameA = GetText<Text::displayName, NAChar>;
	ops.GetDeviceDisplayNameW = GetText<Text::displayName, NWChar>;
	ops.GetDeviceMakeA = GetMake<NAChar>;
	ops.GetDeviceMakeW = GetMake<NWChar>;
	ops.GetDeviceModelA = GetText<Text::model, NAChar>;
	ops.GetDeviceModelW = GetText<Text::model, NWChar>;
	ops.GetDeviceSerialNumberA = GetText<Text::serial, NAChar>;
	ops.GetDeviceSerialNumberW = GetText<Text::serial, NWChar>;
	ops.StartCameraCapturing = ProsillicaStartCapturing;
	ops.GetCameraFrame = ProsillicaGetFrame;
	ops.StopCameraCapturing = Entries::StopCapturing;
	ops.IsCameraCapturing = Entries::IsCapturing;
	ops.GetCaptureDeviceFormats = GetFormats;
	ops.GetCaptureDeviceCurrentFormat = GetCurrentFormat;
	ops.SetCaptureDeviceCurrentFormat = ProsillicaSetCurrentFormat;
	return ops;
}

constexpr CameraModuleTexts texts = {
	.szName = u"VgxProsillica",
	.szTitle = u"Kelvarith Devices Prosillica Module 4.1",
	.szPluginName = u"Prosillica",
	.options = VGX_PROSILLICA_OPTIONS};

constexpr NModuleCreateProc ModuleCreate = CameraModuleCreate<Module, VgxProsillicaModuleOf, MakeOperations, texts>;

}

CameraModule &ProsillicaModule() noexcept
{
	return TheModule();
}

void ProsillicaFailDeviceRecordAfter(NInt count) noexcept
{
	TheModule().LockModule();
	recordsBeforeFailure = count;
	TheModule().LeaveModule();
}

#ifdef VGX_PROSILLICA_PLUGIN
// Whether the core has started: before that no module can be registered,
// and no error can be recorded to say why.
static bool CoreStarted() noexcept
{
	HNModule *arhModules = nullptr;
	NInt32 count = 0;
	if (NCoreGetModules(&arhModules, &count) < 0) return false;
	NFree(arhModules);
	return true;
}

// A plug-in library registers its module when it is loaded and removes it
// when it is unloaded.  Loading cannot be refused here, so a registration
// that fails is printed.  A host that loads the library before it starts
// the core has done nothing wrong: the export registers the module on
// first use once the core is up, so that load registers nothing and says
// nothing (a line there could only give the code's bare default text).
__attribute__((constructor)) static void ProsillicaAttach()
{
	NKeptError kept;
	if (!CoreStarted()) return;
	const NResult result = NModuleRegister(ModuleCreate, &hProsillicaModule);
	if (result < 0) NErrorReport(result);
}

// Runs at the library's unload and at the program's end.  At the end the
// program's threads may still be inside the module (a rescan holding the
// plug-in lock that the unregistration would wait for, an entry, the link
// and helper threads): nothing is freed or waited for then, and they end
// with the process.  The end is told by the core's mark (NProcessEnd.hpp);
// a library whose module was never registered (the core never started) has
// nothing to unregister, and one loaded at start-up is unloaded at the end
// only.
__attribute__((destructor)) static void ProsillicaDetach()
{
	if (NProcessEnding()) return;
	if (hProsillicaModule) NModuleUnregister(&hProsillicaModule);
	// The helper may still wait for a link thread; the object then stays
	// with it.
	Prosillica *&pModule = CameraModuleSlot<Prosillica>();
	if (pModule && pModule->MayGo())
	{
		delete pModule;
		pModule = nullptr;
	}
}
#endif

HNModule VgxProsillicaModuleOf(void) noexcept
{
	return NModuleOf(ModuleCreate, &hProsillicaModule);
}
