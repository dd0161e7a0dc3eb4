#ifndef N_PLUGIN_RECORDS_H_INCLUDED
#define N_PLUGIN_RECORDS_H_INCLUDED

// The records behind plug-in modules, plug-ins and plug-in managers, and the
// steps they share.

#include <NList.h>
#include <NPluginManager.h>
#include <NPlugins.h>

#include "list/CallbackList.h"
#include "modules/ModuleRecord.h"

struct NPluginModuleInstance
{
	NModuleInstance module;
	const NWChar *szPluginName;
	const NWChar *szInterfaceType;
	const NInterfaceVersion *arInterfaceVersions;
	NInt32 interfaceVersionCount;
	NInt32 priority;
	const NWChar *szIncompatiblePlugins;
	NPluginModulePlugProc pPlug;
	NPluginModuleUnplugProc pUnplug;
};

struct NPluginInstance
{
	NObject header;
	NWChar *szPath;
	NWChar *szFileName;
	NPluginState state;
	NResult errorCode;
	HNError hError;
	HNPluginModule hModule;
	NVersion interfaceVersion;
	const void *pInterface;
	const void *pHostInterface;
	NTimeSpan plugTime;
	NCallbackList stateChanging; // guarded by the header's lock
	NCallbackList stateChanged;
};

struct NPluginManagerInstance
{
	NObject header;
	NWChar *szInterfaceType;
	NInterfaceVersion *arInterfaceVersions;
	NInt32 interfaceVersionCount;
	NBool areLocksInitialized;
	NMonitor searchDirectoryLock;
	NWChar *szSearchDirectory;
	NWChar *szPluginPrefix;
	NMonitor disabledNamesLock;
	NList disabledNames; // NWChar *, ascending
	NBool allowUnplug;
	NPluginManagerCheckInterfaceProc pCheckInterface;
	NPluginManagerCanPlugProc pCanPlug;
	NPluginManagerPluginProc pPlugged;
	NPluginManagerPluginProc pUnplugging;
	NPluginManagerPluginProc pUnplugged;
	NMonitor *pMonitor;
	NMonitor pluginsLock;
	NList plugins; // HNPlugin, in the order added
	// Guarded by the header's lock, and raised under it.
	NCallbackList pluginsChanging;
	NCallbackList pluginsChanged;
	NCallbackList pluginAdded;
	NCallbackList disabledPluginsChanging;
	NCallbackList disabledPluginsChanged;
};

inline NPluginModuleInstance *NPluginModuleOf(HNPluginModule hModule) noexcept
{
	return reinterpret_cast<NPluginModuleInstance *>(hModule);
}

inline NPluginInstance *NPluginOf(HNPlugin hPlugin) noexcept
{
	return reinterpret_cast<NPluginInstance *>(hPlugin);
}

inline NPluginManagerInstance *NPluginManagerOf(HNPluginManager hPluginManager) noexcept
{
	return reinterpret_cast<NPluginManagerInstance *>(hPluginManager);
}

// The name rule of plug-in names (and, with semicolons, of incompatible
// plug-in lists): not NULL or empty, ASCII only, no ';' unless allowed;
// failures name "szValue".
NResult NPluginCheckName(const NWChar *szValue, bool allowSemicolons) noexcept;
// The interface-info rule of modules and managers.
NResult NPluginCheckInterfaceInfo(const NWChar *szInterfaceType, const NInterfaceVersion *arInterfaceVersions,
	NInt interfaceVersionCount) noexcept;
// The ranges of versions into arValues (NULL: the count only).
NResult NPluginCopyVersionRanges(const NInterfaceVersion *arVersions, NInt32 count, NVersionRange *arValues,
	NInt valueLength) noexcept;

// Exact (code-unit) equality of two names; NULL equals nothing.
bool NPluginNamesEqual(const NWChar *szName1, const NWChar *szName2) noexcept;
// The disabled names' order: <0, 0 or >0 by UTF-16 code units.
NInt NPluginNamesCompare(const NWChar *szName1, const NWChar *szName2) noexcept;

// The plug-in's owner as a manager: -3 without owner, -18 for another owner;
// *ppManager is NULL whenever the call fails.
NResult NPluginGetManager(HNPlugin hPlugin, NPluginManagerInstance **ppManager) noexcept;
// The one way a usable plug-in changes state (see the request table in
// Plugin.cpp).
NResult NPluginChangeState(HNPlugin hPlugin, NPluginState lowest, NPluginState target, NBool *pHasChanged) noexcept;

// Unplugs a plugged plug-in (its notifications and Unplug run, failures are
// suppressed) and leaves it pending with no kept error and no plug time.
void NPluginUnplugStep(HNPlugin hPlugin) noexcept;
// The plug-in's module went (its library unloaded): unplugged as a request
// would (unless plugged where unplugging is not allowed), it takes the final
// state of a plug-in without a module, npsNotPluginModule, the reason kept as
// its error.  The caller holds the monitor and has cleared the module.
NResult NPluginLoseModule(HNPlugin hPlugin, NBool *pHasChanged) noexcept;

#define N_PLUGIN_REQUEST_PLUG npsUnplugged, npsPlugFailed
#define N_PLUGIN_REQUEST_UNPLUG npsPending, npsUnplugged
#define N_PLUGIN_REQUEST_REEVALUATE npsPending, npsIncompatible
#define N_PLUGIN_REQUEST_RECHECK npsPending, npsPlugged

// The steps every manager function starts with: clears the thread's error
// (unless told not to) and checks the handle.
NResult NPluginManagerBegin(HNPluginManager hPluginManager, NPluginManagerInstance **ppManager,
	bool clearError = true) noexcept;
// Raises a list of (manager, parameter) callbacks under the manager's object
// lock.
void NPluginManagerRaise(HNPluginManager hPluginManager, NCallbackList &list) noexcept;

// A copy on the core heap, wide; NULL stays NULL for NPluginCopyText and
// becomes the empty text for NPluginWideCopy.
NResult NPluginCopyText(const NWChar *szValue, NWChar **pszCopy) noexcept;
NResult NPluginWideCopy(const NAChar *szValue, NWChar **pszCopy) noexcept;
NResult NPluginWideCopy(const NWChar *szValue, NWChar **pszCopy) noexcept;

// Whether a plug-in name is among the manager's disabled names.
bool NPluginManagerIsDisabled(const NPluginManagerInstance *pManager, const NWChar *szPluginName) noexcept;
NInt32 NPluginManagerPluginCount(const NPluginManagerInstance *pManager) noexcept;
HNPlugin NPluginManagerPluginAt(const NPluginManagerInstance *pManager, NInt32 index) noexcept;
// Evaluation passes until one changes nothing; the caller holds the monitor.
NResult NPluginManagerReevaluate(HNPluginManager hPluginManager) noexcept;

#endif
