// FPScannerMan: the process-wide, counted list of fingerprint scanners from
// the scanner modules its caller names, following the modules' reports
// through an auto-updating device manager.

#include <NCheck.h>
#include <NDevices.h>
#include <NMemory.h>
#include <NPluginManager.h>
#include <NScoped.hpp>
#include <NStrings.h>

#include "contract/DeviceContract.h"
#include "legacy/FPScannerObject.h"
#include "legacy/LegacyList.h"
#include "module/DevicesState.h"

#include <mutex>
#include <string>

namespace
{

LegacyList fpScannerMan{"FPScannerMan is not initialized",
	"FPScannerMan cannot be uninitialized on a capture thread of its scanners: freeing a scanner waits for its thread"};

template <typename TCallback>
struct ManCallback
{
	TCallback pCallback;
	void *pParam;
};

struct ScannerCallbacks
{
	ManCallback<FPScannerManScannerCallback> added, removed;
	ManCallback<FPScannerManScannerIdCallbackA> addedA, removedA;
	ManCallback<FPScannerManScannerIdCallbackW> addedW, removedW;
};

ScannerCallbacks callbacks;

const NWChar *IdOf(HNObject hScanner) noexcept
{
	return FPScannerOf(hScanner)->szId;
}

// Whether the plug-in still has its module: the plug-in of a module that
// went away stays in the manager's list, with nothing left to choose.
bool HasModule(HNPlugin hPlugin) noexcept
{
	HNPluginModule hModule = nullptr;
	const bool has = N_SUCCEEDED(NPluginGetModule(hPlugin, &hModule)) && hModule;
	NErrorClear();
	return has;
}

// The plug-in's device-module kinds; false for a plug-in without a selected
// interface version.  A version other than 1: -5.
NResult ScannerKinds(HNPlugin hPlugin, bool *pSelected, NDeviceType *pTypes) noexcept
{
	NVersion version = 0;
	*pTypes = ndtNone;
	*pSelected = N_SUCCEEDED(NPluginGetInterfaceVersion(hPlugin, &version)) && version != 0;
	if (!*pSelected)
	{
		NErrorClear();
		return N_OK;
	}
	NDeviceModuleTable table;
	N_CHECK(DeviceModuleTableOf(hPlugin, &table));
	return DeviceModuleSupportedTypes(table, pTypes);
}

NResult PluginName(HNPlugin hPlugin, std::u16string &name) noexcept
{
	HNPluginModule hModule = nullptr;
	N_CHECK(NPluginGetModule(hPlugin, &hModule));
	if (!hModule) return NSetError(N_E_INVALID_OPERATION, "Plugin has no module");
	const NInt length = NPluginModuleGetPluginNameW(hModule, nullptr, 0);
	if (length < 0) return NPassError(length);
	try
	{
		name.assign(static_cast<size_t>(length) + 1, u'\0');
	}
	catch (...)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	const NInt written = NPluginModuleGetPluginNameW(hModule, name.data(), length + 1);
	if (written < 0) return NPassError(written);
	name.resize(static_cast<size_t>(length));
	return N_OK;
}

NResult PluginCount(NInt *pCount) noexcept
{
	return NPluginManagerGetPluginCount(theDevices.hPluginManager, pCount);
}

// Calls visit(hPlugin, name) for every finger-scanner module with a
// selected interface version, in the plug-in manager's order.
template <typename TVisit>
NResult ForEachScannerModule(bool needSelected, TVisit visit) noexcept
{
	N_CHECK(DevicesCheckModule());
	NInt count = 0;
	N_CHECK(PluginCount(&count));
	for (NInt i = 0; i < count; ++i)
	{
		HNPlugin hPlugin;
		N_CHECK(NPluginManagerGetPlugin(theDevices.hPluginManager, i, &hPlugin));
		if (!HasModule(hPlugin)) continue;
		bool selected = false;
		NDeviceType kinds = ndtNone;
		N_CHECK(ScannerKinds(hPlugin, &selected, &kinds));
		if (!selected && needSelected) return NSetError(N_E_NOT_IMPLEMENTED);
		if (!selected || !(kinds & ndtFingerScanner)) continue;
		std::u16string name;
		N_CHECK(PluginName(hPlugin, name));
		N_CHECK(visit(hPlugin, name));
	}
	return N_OK;
}

NResult AvailableModules(std::u16string &modules) noexcept
{
	NInt count = 0;
	N_CHECK(DevicesCheckModule());
	N_CHECK(PluginCount(&count));
	if (count == 0) N_CHECK(NPluginManagerReplug(theDevices.hPluginManager));
	modules.clear();
	return ForEachScannerModule(false, [&](HNPlugin, const std::u16string &name) noexcept -> NResult {
		try
		{
			if (!modules.empty()) modules += u';';
			modules += name;
		}
		catch (...)
		{
			return NSetError(N_E_OUT_OF_MEMORY);
		}
		return N_OK;
	});
}

// A name that no finger-scanner module has is a mistake of the caller's:
// passed over, it would leave a list without the scanners the caller wants
// and no word of why.
NResult NoSuchModule(std::u16string_view name) noexcept
{
	NAChar *szName = nullptr;
	N_CHECK(NStrOrCharsAFromStrOrCharsW(name.data(), static_cast<NInt>(name.size()), &szName, NTrue));
	std::string message;
	try
	{
		message = std::string("No finger-scanner module is named \"") + szName + "\"";
	}
	catch (...)
	{
		NFree(szName);
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	NFree(szName);
	return NSetError(N_E_ARGUMENT, message.c_str(), "szModules");
}

NResult PlugNamed(const std::u16string &modules) noexcept
{
	size_t start = 0;
	while (start <= modules.size())
	{
		size_t end = modules.find(u';', start);
		if (end == std::u16string::npos) end = modules.size();
		if (end > start)
		{
			const std::u16string_view wanted(modules.data() + start, end - start);
			bool found = false;
			N_CHECK(ForEachScannerModule(true, [&](HNPlugin hPlugin, const std::u16string &name) noexcept {
				if (name != wanted) return N_OK;
				found = true;
				return NPluginPlug(hPlugin);
			}));
			if (!found) return NoSuchModule(wanted);
		}
		start = end + 1;
	}
	return N_OK;
}

// A callback as it is set now: the program sets them, and an
// uninitialisation clears some, while listeners run on other threads.
template <typename TCallback>
ManCallback<TCallback> Now(const ManCallback<TCallback> &slot) noexcept
{
	std::lock_guard<std::mutex> lock(fpScannerMan.lock);
	return slot;
}

template <typename TCallback, typename TValue>
void Call(const ManCallback<TCallback> &slot, TValue value) noexcept
{
	if (slot.pCallback) slot.pCallback(value, slot.pParam);
}

// The identifier callbacks, narrow then wide, each as set when it is due.
NResult CallWithId(const ManCallback<FPScannerManScannerIdCallbackA> &narrow,
	const ManCallback<FPScannerManScannerIdCallbackW> &wide, const NWChar *szId) noexcept
{
	const ManCallback<FPScannerManScannerIdCallbackA> narrowNow = Now(narrow);
	if (narrowNow.pCallback)
	{
		NAChar *szNarrow = nullptr;
		N_CHECK(NStrOrCharsAFromStrOrCharsW(szId, -1, &szNarrow, NTrue));
		Call(narrowNow, static_cast<const NAChar *>(szNarrow));
		NFree(szNarrow);
	}
	Call(Now(wide), szId);
	return N_OK;
}

// The scanner made for a device object, or NULL (list's lock held).
HFPScanner ScannerOf(HNDevice hDevice) noexcept
{
	for (NInt i = 0; i < LegacyCount(fpScannerMan); ++i)
		if (FPScannerOf(LegacyAt(fpScannerMan, i))->hScanner == hDevice) return LegacyAt(fpScannerMan, i);
	return nullptr;
}

// Whether the list follows the manager whose listener runs: a listener of a
// freed manager may still run, on another thread, after the list went or
// was built again over another manager (list's lock held).
bool Follows(HNDeviceManager hDeviceManager) noexcept
{
	return fpScannerMan.hasList && fpScannerMan.hDeviceManager == hDeviceManager;
}

// The callbacks run with no lock held; one may uninitialise FPScannerMan,
// which frees its scanners, so the identifier is the listener's own copy.
NResult ScannerAdded(HNDeviceManager hDeviceManager, HNDevice hDevice) noexcept
{
	HFPScanner hScanner = nullptr;
	NWChar *szId = nullptr;
	{
		std::lock_guard<std::mutex> lock(fpScannerMan.lock);
		// A scanner the initialisation's walk listed already is passed over.
		if (!Follows(hDeviceManager) || ScannerOf(hDevice)) return N_OK;
		N_CHECK(FPScannerCreate(hDevice, &hScanner));
		if (!hScanner) return N_OK;
		N_CHECK(LegacyAppend(fpScannerMan, hScanner));
		N_CHECK(LegacyCopyDeviceId(hDevice, &szId));
	}
	Call(Now(callbacks.added), hScanner);
	const NResult result = CallWithId(callbacks.addedA, callbacks.addedW, szId);
	NFree(szId);
	return result;
}

// The scanner of the very device object: another scanner with the same
// identifier (a device reported again before this removal) stays.  The
// program may hold the removed one's handle on any thread: it stays in
// memory, gone, until the last uninitialisation or until devicesGoneKept
// more scanners went: the gone ones past them are freed here, before the
// callbacks.
NResult ScannerRemoved(HNDeviceManager hDeviceManager, HNDevice hDevice) noexcept
{
	HFPScanner hScanner = nullptr;
	{
		std::lock_guard<std::mutex> lock(fpScannerMan.lock);
		if (!Follows(hDeviceManager)) return N_OK;
		hScanner = ScannerOf(hDevice);
		if (hScanner && !LegacyRetire(fpScannerMan, hScanner)) return NSetError(N_E_OUT_OF_MEMORY);
	}
	LegacyFreeOldestGone(fpScannerMan, hDeviceManager, [](HNObject hGone) noexcept { return FPScannerOf(hGone)->hScanner; });
	// Let go before the callback, which may uninitialise FPScannerMan and so
	// free the scanner.
	if (hScanner)
	{
		FPScannerLetGo(hScanner);
		Call(Now(callbacks.removed), hScanner);
	}
	NWChar *szId = nullptr;
	N_CHECK(LegacyCopyDeviceId(hDevice, &szId));
	const NResult result = CallWithId(callbacks.removedA, callbacks.removedW, szId);
	NFree(szId);
	return result;
}

// The listeners run on the reporting thread: failures go to the
// error-report callbacks.
template <NResult (*handle)(HNDeviceManager, HNDevice)>
void Listener(HNDeviceManager hDeviceManager, HNDevice hDevice, void *) noexcept
{
	NKeptError keptError;
	const NResult result = handle(hDeviceManager, hDevice);
	if (N_FAILED(result)) NErrorSuppress(result);
}

NResult BuildList(LegacyList &list, const void *pContext) noexcept
{
	const NWChar *szModules = static_cast<const NWChar *>(pContext);
	std::u16string modules;
	if (szModules)
	{
		try
		{
			modules = szModules;
		}
		catch (...)
		{
			return NSetError(N_E_OUT_OF_MEMORY);
		}
	}
	else
		N_CHECK(AvailableModules(modules));
	N_CHECK(LegacyCreateManager(list, ndtFingerScanner, NFalse, NTrue));
	N_CHECK(PlugNamed(modules));
	// Reports change the manager's list under the plug-in lock: with it held
	// from the walk to the listeners, each scanner is either walked or
	// announced to them.
	NPluginLockHold plugins;
	N_CHECK(plugins.Result());
	N_CHECK(LegacyFill(list, FPScannerCreate));
	N_CHECK(NDeviceManagerAddDeviceAddedCallback(list.hDeviceManager, Listener<ScannerAdded>, nullptr));
	N_CHECK(NDeviceManagerAddDeviceRemovedCallback(list.hDeviceManager, Listener<ScannerRemoved>, nullptr));
	return N_OK;
}

template <typename TCallback>
NResult SetCallback(ManCallback<TCallback> &slot, TCallback pCallback, void *pParam) noexcept
{
	if (!LegacyIsInitialized(fpScannerMan)) return LegacyNotInitialized(fpScannerMan, false);
	std::lock_guard<std::mutex> lock(fpScannerMan.lock);
	slot = {pCallback, pParam};
	return N_OK;
}

// An uninitialised FPScannerMan forgets its identifier callbacks.
void ClearIdCallbacks() noexcept
{
	std::lock_guard<std::mutex> lock(fpScannerMan.lock);
	callbacks.addedA = {};
	callbacks.addedW = {};
	callbacks.removedA = {};
	callbacks.removedW = {};
}

}

void FPScannerManRelease() noexcept
{
	NKeptError keptError;
	LegacyFreeAll(fpScannerMan);
	ClearIdCallbacks();
}

NResult FPScannerManInitialize(void) noexcept
{
	return LegacyInitialize(fpScannerMan, BuildList);
}

NResult FPScannerManInitializeWithModulesW(const NWChar *szModules) noexcept
{
	return LegacyInitialize(fpScannerMan, BuildList, szModules);
}

NResult FPScannerManInitializeWithModulesA(const NAChar *szModules) noexcept
{
	NWChar *szWide = nullptr;
	if (szModules) N_CHECK(NStrOrCharsWFromStrOrCharsA(szModules, -1, &szWide, NTrue));
	const NResult result = FPScannerManInitializeWithModulesW(szWide);
	NFree(szWide);
	return result < 0 ? NPassError(result) : result;
}

NResult FPScannerManUninitialize(void) noexcept
{
	const bool last = fpScannerMan.referenceCount == 1;
	N_CHECK(LegacyUninitialize(fpScannerMan));
	if (last) ClearIdCallbacks();
	return N_OK;
}

NResult FPScannerManGetScannerCount(NInt *pValue) noexcept
{
	return LegacyGetCount(fpScannerMan, pValue);
}

NResult FPScannerManGetScanner(NInt index, HFPScanner *pValue) noexcept
{
	return LegacyGet(fpScannerMan, index, pValue, "pValue");
}

NResult FPScannerManGetScannerByIdW(const NWChar *szId, HFPScanner *pValue) noexcept
{
	return LegacyFindW(fpScannerMan, IdOf, szId, pValue);
}

NResult FPScannerManGetScannerByIdA(const NAChar *szId, HFPScanner *pValue) noexcept
{
	return LegacyFindA(fpScannerMan, IdOf, szId, pValue);
}

NResult FPScannerManGetAvailableScannerModulesW(NWChar **pszValue) noexcept
{
	N_CHECK_NULL(pszValue);
	*pszValue = nullptr;
	std::u16string modules;
	N_CHECK(AvailableModules(modules));
	return NStrOrCharsFromStrOrCharsW(modules.c_str(), static_cast<NInt>(modules.size()), pszValue, NTrue);
}

NResult FPScannerManGetAvailableScannerModulesA(NAChar **pszValue) noexcept
{
	N_CHECK_NULL(pszValue);
	*pszValue = nullptr;
	std::u16string modules;
	N_CHECK(AvailableModules(modules));
	return NStrOrCharsAFromStrOrCharsW(modules.c_str(), static_cast<NInt>(modules.size()), pszValue, NTrue);
}

NResult FPScannerManSetScannerAddedCallback(FPScannerManScannerCallback pCallback, void *pParam) noexcept
{
	return SetCallback(callbacks.added, pCallback, pParam);
}

NResult FPScannerManSetScannerAddedCallbackA(FPScannerManScannerIdCallbackA pCallback, void *pParam) noexcept
{
	return SetCallback(callbacks.addedA, pCallback, pParam);
}

NResult FPScannerManSetScannerAddedCallbackW(FPScannerManScannerIdCallbackW pCallback, void *pParam) noexcept
{
	return SetCallback(callbacks.addedW, pCallback, pParam);
}

NResult FPScannerManSetScannerRemovedCallback(FPScannerManScannerCallback pCallback, void *pParam) noexcept
{
	return SetCallback(callbacks.removed, pCallback, pParam);
}

NResult FPScannerManSetScannerRemovedCallbackA(FPScannerManScannerIdCallbackA pCallback, void *pParam) noexcept
{
	return SetCallback(callbacks.removedA, pCallback, pParam);
}

NResult FPScannerManSetScannerRemovedCallbackW(FPScannerManScannerIdCallbackW pCallback, void *pParam) noexcept
{
	return SetCallback(callbacks.removedW, pCallback, pParam);
}
