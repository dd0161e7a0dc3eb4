// NPlugin: a plug-in manager's record of one module offered to it.

#include <NScoped.hpp>
#include <NTypeDefinition.h>

#include <NCheck.h>
#include "plugins/PluginRecords.h"
#include "text/TextOut.h"

namespace {

NType pluginTypeRecord;
HNType hNPluginType;

// Declared ahead because PluginDispose has to name the same function that InitPlugin registered.
void OnModuleFreed(HNObject hModule, void *pParam) noexcept;

void PluginDispose(HNObject hObject) noexcept
{
	NPluginInstance *plugin = NPluginOf(hObject);
	// The unplug step comes first, while the module handle and the interface pointers are still in
	// place.
	NPluginUnplugStep(hObject);
	if (plugin->hModule)
	{
		NKeptError keptError;
		// Without this the module would later call OnModuleFreed with a plug-in that no longer
		// exists. Disposal has no result to return, and it also runs for a plug-in whose creation
		// failed before the callback was added, so a failure here is suppressed.
		const NResult result = NObjectRemoveDisposeCallback(plugin->hModule, OnModuleFreed, hObject);
		if (N_FAILED(result)) NErrorSuppress(result);
		plugin->hModule = nullptr;
	}
	NFree(plugin->szPath);
	NFree(plugin->szFileName);
	plugin->szPath = plugin->szFileName = nullptr;
	NCallbackListDispose(&plugin->stateChanging);
	NCallbackListDispose(&plugin->stateChanged);
}

// The module's text (its plug-in name), or the plain object text without one.
template <typename TChar, typename TProc>
NInt PluginToString(TProc NType::*slot, HNObject hObject, const TChar *szFormat, TChar *szValue, NInt valueSize) noexcept
{
	// The slot names the narrow or the wide member, so one body serves both. The fallback takes
	// the procedure from the base object type; going through the plug-in's own type would lead
	// back here without end.
	const HNPluginModule hModule = NPluginOf(hObject)->hModule;
	if (hModule) return (reinterpret_cast<const NType *>(hModule->hType)->*slot)(hModule, szFormat, szValue, valueSize);
	return (reinterpret_cast<const NType *>(NObjectTypeOf())->*slot)(hObject, szFormat, szValue, valueSize);
}

NInt PluginToStringA(HNObject hObject, const NAChar *szFormat, NAChar *szValue, NInt valueSize) noexcept
{
	return PluginToString(&NType::pToStringA, hObject, szFormat, szValue, valueSize);
}

NInt PluginToStringW(HNObject hObject, const NWChar *szFormat, NWChar *szValue, NInt valueSize) noexcept
{
	return PluginToString(&NType::pToStringW, hObject, szFormat, szValue, valueSize);
}

void SetPluginSlots(NType &type) noexcept
{
	type.pDispose = PluginDispose;
	type.pToStringA = PluginToStringA;
	type.pToStringW = PluginToStringW;
}

// The module loses its plug-in: the plug-in is unplugged through the manager
// (whose notifications run; the module's Unplug cannot any more) and, having
// nothing left to plug, stays listed in the final state that says so.
void OnModuleFreed(HNObject, void *pParam) noexcept
{
	const HNPlugin hPlugin = static_cast<HNPlugin>(pParam);
	NPluginInstance *plugin = NPluginOf(hPlugin);
	NKeptError keptError;
	// Cleared before the manager is looked up, so a plug-in without a manager also stops pointing
	// into the freed module.
	plugin->hModule = nullptr;
	plugin->interfaceVersion = 0;
	plugin->pInterface = nullptr;
	plugin->pHostInterface = nullptr;
	NPluginManagerInstance *manager;
	NResult result = NPluginGetManager(hPlugin, &manager);
	if (N_SUCCEEDED(result))
	{
		NMonitorLock lock(manager->pMonitor);
		NBool hasChanged = NFalse;
		result = NPluginLoseModule(hPlugin, &hasChanged);
		if (N_SUCCEEDED(result) && hasChanged) result = NPluginManagerReevaluate(hPlugin->hOwner);
	}
	// A dispose callback returns nothing, so there is no caller to pass the failure to.
	if (N_FAILED(result)) NErrorSuppress(result);
}

// The highest major version both sides serve, with the smaller of the two
// highest minors; 0 when they share none.
void SelectInterfaceVersion(NPluginInstance *plugin, const NPluginModuleInstance *module,
	const NPluginManagerInstance *manager) noexcept
{
	// Example: the module offers 1.0 to 1.5 and 2.0 to 2.3, the manager serves 1.0 to 1.9 and 2.1
	// to 2.2. The first offered range gives 1.5, the smaller of minors 5 and 9; the second starts
	// above 1.5 and gives 2.2, the smaller of 3 and 2, which replaces it.
	for (NInt32 m = 0; m < module->interfaceVersionCount; ++m)
	{
		const NInterfaceVersion &offered = module->arInterfaceVersions[m];
		// The chosen version has to be 0 on entry: it is the bar each offered range must start
		// above, and DecideState reads a remaining 0 as no match.
		if (offered.Range.Lowest <= plugin->interfaceVersion) continue;
		for (NInt32 h = 0; h < manager->interfaceVersionCount; ++h)
		{
			const NInterfaceVersion &hosted = manager->arInterfaceVersions[h];
			// Ranges fit when the majors agree and the ranges overlap. Hosted 1.4 to 1.6 against
			// offered 1.0 to 1.3 fails, because 1.3 is below 1.4.
			if (N_VERSION_MAJOR(offered.Range.Lowest) != N_VERSION_MAJOR(hosted.Range.Lowest)
				|| hosted.Range.Highest < offered.Range.Lowest || offered.Range.Highest < hosted.Range.Lowest)
				continue;
			const NInt minor = N_VERSION_MINOR(hosted.Range.Highest) < N_VERSION_MINOR(offered.Range.Highest)
				? N_VERSION_MINOR(hosted.Range.Highest) : N_VERSION_MINOR(offered.Range.Highest);
			plugin->interfaceVersion = N_MAKE_VERSION(N_VERSION_MAJOR(offered.Range.Lowest), minor);
			// Both pointers come from the same pair of ranges as the version, so the three fields
			// have to change together.
			plugin->pInterface = offered.pInterface;
			plugin->pHostInterface = hosted.pInterface;
			break;
		}
	}
}

// A registered plug-in module of the manager's interface becomes usable
// (64); anything else is refused with a final state.
NPluginState DecideState(HNPlugin hPlugin, HNPluginModule hModule, const NPluginManagerInstance *manager) noexcept
{
	NPluginInstance *plugin = NPluginOf(hPlugin);
	NBool isPluginModule = NFalse;
	// The order matters: the handle is treated as a plug-in module record once the type test has
	// passed.
	if (!hModule || N_FAILED(NTypeIsInstance(NPluginModuleTypeOf(), hModule, &isPluginModule)) || !isPluginModule
		|| !NModuleFromHandle(hModule)->isLocked)
		return npsNotPluginModule;
	const NPluginModuleInstance *module = NPluginModuleOf(hModule);
	// Stored ahead of the remaining checks, so a module refused for its interface is still watched
	// for disposal by InitPlugin. A handle refused above is never stored.
	plugin->hModule = hModule;
	if (NPluginNamesCompare(module->szInterfaceType, manager->szInterfaceType) != 0) return npsInterfaceTypeMismatch;
	SelectInterfaceVersion(plugin, module, manager);
	if (plugin->interfaceVersion == 0) return npsNoInterfaceVersion;
	// The host's check receives the plug-in with its version and interface pointers already
	// selected.
	const NResult result = manager->pCheckInterface(hPlugin);
	if (N_FAILED(result))
	{
		// The failure is kept for NPluginGetErrorCode and NPluginGetError instead of being
		// returned, so creation goes on.
		plugin->errorCode = result;
		plugin->hError = NErrorRelease();
		return npsInterfaceCheckFailed;
	}
	return npsUnplugged;
}

// A refused module is a state, not a failure: this fails when a copy, the callback or the
// ownership step fails. NPluginCreate then frees the plug-in, and PluginDispose clears whatever
// was filled in.
NResult InitPlugin(HNPluginManager hPluginManager, HNPlugin hPlugin, HNPluginModule hModule, const NWChar *szPath,
	const NWChar *szFileName) noexcept
{
	NPluginInstance *plugin = NPluginOf(hPlugin);
	N_CHECK(NPluginCopyText(szPath, &plugin->szPath));
	N_CHECK(NPluginCopyText(szFileName, &plugin->szFileName));
	plugin->state = DecideState(hPlugin, hModule, NPluginManagerOf(hPluginManager));
	if (plugin->hModule) N_CHECK(NObjectAddDisposeCallback(plugin->hModule, OnModuleFreed, hPlugin));
	N_CHECK(NObjectOwn(hPluginManager, hPlugin));
	return N_OK;
}

// read runs after the handle and the output pointer have passed their checks, so the callers'
// lambdas need none. valueName is the argument name put in the null error.
template <typename TValue, typename TRead>
NResult GetValue(HNPlugin hPlugin, TValue *pValue, TRead read, bool clearError = true,
	const char *valueName = "pValue") noexcept
{
	if (clearError) NErrorClear();
	N_CHECK_TYPE(hPlugin, NPluginTypeOf);
	if (!pValue) return NSetErrorArgNull(valueName);
	*pValue = read(NPluginOf(hPlugin));
	return N_OK;
}

// A request under the manager's monitor; a change is followed by the
// manager's re-evaluation.
NResult Request(HNPlugin hPlugin, bool unplug, NPluginState lowest, NPluginState target) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hPlugin, NPluginTypeOf);
	NPluginManagerInstance *manager;
	N_CHECK(NPluginGetManager(hPlugin, &manager));
	if (unplug && !manager->allowUnplug) return NSetError(N_E_NOT_SUPPORTED);
	NMonitorLock lock(manager->pMonitor);
	// A plug that cannot happen is no success: nothing is there to plug.
	if (!unplug && !NPluginOf(hPlugin)->hModule) return NSetError(N_E_INVALID_OPERATION, "The NPlugin has no module");
	NBool hasChanged = NFalse;
	NResult result = NPluginChangeState(hPlugin, lowest, target, &hasChanged);
	if (N_SUCCEEDED(result) && hasChanged) result = NPluginManagerReevaluate(hPlugin->hOwner);
	return result < 0 ? NPassError(result) : N_OK;
}

// Enabling and disabling go by the module's plug-in name.
template <typename TChange>
NResult ChangeDisabled(HNPlugin hPlugin, TChange change) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hPlugin, NPluginTypeOf);
	NPluginManagerInstance *manager;
	N_CHECK(NPluginGetManager(hPlugin, &manager));
	// The disabled list holds names, so the change reaches each plug-in of the manager that shares
	// this one's name. A plug-in without a module has no name to use.
	const HNPluginModule hModule = NPluginOf(hPlugin)->hModule;
	if (!hModule) return NSetError(N_E_INVALID_OPERATION, "The NPlugin has no module");
	N_CHECK(change(hPlugin->hOwner, NPluginModuleOf(hModule)->szPluginName, nullptr));
	return N_OK;
}

template <typename TChar>
NResult GetFileName(HNPlugin hPlugin, TChar *szValue, NInt valueLength) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hPlugin, NPluginTypeOf);
	// NPluginCreate accepts a file name or a module, not both, so szFileName is null for a plug-in
	// made from a module.
	return NText::WideTextToDst(NPluginOf(hPlugin)->szFileName, szValue, valueLength, "valueLength is insufficient",
		"valueLength");
}

// The list is picked at compile time through a member pointer. It is guarded by the plug-in's own
// lock, so no manager has to be found first.
template <NCallbackList NPluginInstance::*list, bool add>
NResult ChangeCallbacks(HNPlugin hPlugin, NPluginStateCallback pCallback, void *pParam) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hPlugin, NPluginTypeOf);
	NMonitorLock lock(&hPlugin->lock);
	NCallbackList *pList = &(NPluginOf(hPlugin)->*list);
	const NResult result = add ? NCallbackListAdd(pList, pCallback, pParam) : NCallbackListRemove(pList, pCallback, pParam);
	return result < 0 ? NPassError(result) : N_OK;
}

}

HNType NPluginTypeOf(void) noexcept
{
	return NTypeDefine<NPluginInstance>(pluginTypeRecord, {.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NObjectTypeOf,
		.szName = u"NPlugin", .pSetSlots = SetPluginSlots, .phGlobal = &hNPluginType});
}

NResult NPluginCreate(HNPluginManager hPluginManager, HNPluginModule hModule, const NWChar *szPath,
	const NWChar *szFileName, HNPlugin *phPlugin) noexcept
{
	// Cleared before the checks, so the output is null after a failure.
	if (phPlugin) *phPlugin = nullptr;
	N_CHECK_TYPE(hPluginManager, NPluginManagerTypeOf);
	// Exactly one of the two must be given. With a file name alone DecideState gets no module, and
	// the plug-in is recorded as npsNotPluginModule.
	if (hModule && szFileName) return NSetError(N_E_ARGUMENT, "Both szFileName and hModule are not NULL");
	if (!hModule && !szFileName) return NSetError(N_E_ARGUMENT, "Both szFileName and hModule are NULL");
	N_CHECK_NULL(phPlugin);
	HNPlugin hPlugin;
	N_CHECK(NObjectCreate(NPluginTypeOf(), &hPlugin));
	const NResult result = InitPlugin(hPluginManager, hPlugin, hModule, szPath, szFileName);
	if (N_FAILED(result))
	{
		NObjectFreeOwned(hPluginManager, hPlugin);
		return result;
	}
	*phPlugin = hPlugin;
	return N_OK;
}

NResult NPluginPlug(HNPlugin hPlugin) noexcept
{
	return Request(hPlugin, false, N_PLUGIN_REQUEST_PLUG);
}

NResult NPluginUnplug(HNPlugin hPlugin) noexcept
{
	return Request(hPlugin, true, N_PLUGIN_REQUEST_UNPLUG);
}

NResult NPluginEnable(HNPlugin hPlugin) noexcept
{
	return ChangeDisabled(hPlugin, NPluginManagerRemoveDisabledPluginW);
}

NResult NPluginDisable(HNPlugin hPlugin) noexcept
{
	return ChangeDisabled(hPlugin, NPluginManagerAddDisabledPluginW);
}

NResult NPluginGetFileNameA(HNPlugin hPlugin, NAChar *szValue, NInt valueLength) noexcept
{
	return GetFileName(hPlugin, szValue, valueLength);
}

NResult NPluginGetFileNameW(HNPlugin hPlugin, NWChar *szValue, NInt valueLength) noexcept
{
	return GetFileName(hPlugin, szValue, valueLength);
}

NResult NPluginGetState(HNPlugin hPlugin, NPluginState *pValue) noexcept
{
	return GetValue(hPlugin, pValue, [](const NPluginInstance *p) noexcept { return p->state; });
}

NResult NPluginGetErrorCode(HNPlugin hPlugin, NResult *pValue) noexcept
{
	return GetValue(hPlugin, pValue, [](const NPluginInstance *p) noexcept { return p->errorCode; });
}

NResult NPluginGetError(HNPlugin hPlugin, HNError *pValue) noexcept
{
	return GetValue(hPlugin, pValue, [](const NPluginInstance *p) noexcept { return p->hError; });
}

NResult NPluginGetModule(HNPlugin hPlugin, HNPluginModule *pHValue) noexcept
{
	// Null for a handle DecideState refused as no plug-in module, and again once OnModuleFreed has
	// run.
	return GetValue(hPlugin, pHValue, [](const NPluginInstance *p) noexcept { return p->hModule; }, true, "pHValue");
}

NResult NPluginGetInterfaceVersion(HNPlugin hPlugin, NVersion *pValue) noexcept
{
	// 0 stands for no agreed version; OnModuleFreed also sets it back to 0.
	return GetValue(hPlugin, pValue, [](const NPluginInstance *p) noexcept { return p->interfaceVersion; });
}

NResult NPluginGetInterface(HNPlugin hPlugin, const void **pValue) noexcept
{
	// Unlike its neighbours, this getter does not clear the last error first.
	return GetValue(hPlugin, pValue, [](const NPluginInstance *p) noexcept { return p->pInterface; }, false);
}

NResult NPluginGetPlugTime(HNPlugin hPlugin, NTimeSpan *pValue) noexcept
{
	return GetValue(hPlugin, pValue, [](const NPluginInstance *p) noexcept { return p->plugTime; });
}

NResult NPluginAddStateChangingCallback(HNPlugin hPlugin, NPluginStateCallback pCallback, void *pParam) noexcept
{
	return ChangeCallbacks<&NPluginInstance::stateChanging, true>(hPlugin, pCallback, pParam);
}

NResult NPluginRemoveStateChangingCallback(HNPlugin hPlugin, NPluginStateCallback pCallback, void *pParam) noexcept
{
	return ChangeCallbacks<&NPluginInstance::stateChanging, false>(hPlugin, pCallback, pParam);
}

NResult NPluginAddStateChangedCallback(HNPlugin hPlugin, NPluginStateCallback pCallback, void *pParam) noexcept
{
	return ChangeCallbacks<&NPluginInstance::stateChanged, true>(hPlugin, pCallback, pParam);
}

NResult NPluginRemoveStateChangedCallback(HNPlugin hPlugin, NPluginStateCallback pCallback, void *pParam) noexcept
{
	return ChangeCallbacks<&NPluginInstance::stateChanged, false>(hPlugin, pCallback, pParam);
}
