// The manager's plug-ins: adding them, and the requests over all of them.

#include <NScoped.hpp>
#include <NFiles.h>
#include <NMemory.h>

#include "NCheck.h"
#include "plugins/PluginRecords.h"

namespace {

// Raises changing, creates and lists the plug-in, raises added and, on every
// path, changed.
NResult AddPlugin(HNPluginManager hPluginManager, HNPluginModule hModule, const NWChar *szPath,
	const NWChar *szFileName, HNPlugin *phPlugin) noexcept
{
	NPluginManagerInstance *manager = NPluginManagerOf(hPluginManager);
	// Raised before the plug-in is created, so listeners still see the list without it.
	NPluginManagerRaise(hPluginManager, manager->pluginsChanging);
	HNPlugin hPlugin = nullptr;
	NResult result = NPluginCreate(hPluginManager, hModule, szPath, szFileName, &hPlugin);
	if (N_SUCCEEDED(result))
	{
		{
			// The inner block ends the lock before pluginAdded is raised or a failed plug-in is
			// freed, so neither runs with pluginsLock held.
			NMonitorLock lock(&manager->pluginsLock);
			result = NListAdd(&manager->plugins, sizeof(HNPlugin), &hPlugin);
		}
		// A plug-in that could not be listed is freed again, pluginAdded stays silent, and
		// *phPlugin keeps the NULL that AddModule or AddFilePlugin stored in it.
		if (N_FAILED(result))
			NObjectFreeOwned(hPluginManager, hPlugin);
		else
		{
			NCallbackListRaiseLocked<NPluginManagerPluginCallback>(manager->pluginAdded, &hPluginManager->lock,
				hPluginManager, hPlugin);
			*phPlugin = hPlugin;
		}
	}
	NPluginManagerRaise(hPluginManager, manager->pluginsChanged);
	return result < 0 ? NPassError(result) : N_OK;
}

// Runs work under the host's monitor.
template <typename TWork>
NResult WithMonitor(NPluginManagerInstance *manager, TWork work) noexcept
{
	// The lock object releases the monitor on return. An early return from N_CHECK inside work
	// leaves just the lambda, so it cannot skip the release.
	NMonitorLock lock(manager->pMonitor);
	const NResult result = work(manager);
	return result;
}

// Combines the file name with the manager's search directory to form the plug-in's path. The name
// is optional: NULL and empty text both arrive as empty text from NPluginWideCopy, and the path
// then stays NULL. Both buffers belong to the lambda and are freed whether or not AddPlugin
// succeeds.
template <typename TChar>
NResult AddModule(HNPluginManager hPluginManager, HNPluginModule hModule, const TChar *szFileName,
	HNPlugin *phPlugin) noexcept
{
	// Cleared before the checks, so that a bad manager handle also leaves the caller with NULL.
	// The pointer needs its own test here because N_CHECK_NULL looks at it later.
	if (phPlugin) *phPlugin = nullptr;
	NPluginManagerInstance *manager;
	N_CHECK(NPluginManagerBegin(hPluginManager, &manager));
	N_CHECK_NULL(hModule);
	N_CHECK_NULL(phPlugin);
	return WithMonitor(manager, [&](NPluginManagerInstance *) noexcept {
		NWChar *szName;
		N_CHECK(NPluginWideCopy(szFileName, &szName));
		NWChar *szPath = nullptr;
		NResult result = N_OK;
		if (*szName) result = NPathCombineW(manager->szSearchDirectory, szName, &szPath);
		if (N_SUCCEEDED(result)) result = AddPlugin(hPluginManager, hModule, szPath, nullptr, phPlugin);
		NFree(szPath);
		NFree(szName);
		return result < 0 ? NPassError(result) : N_OK;
	});
}

// A plug-in named by a file: no library is loaded, so it has no module.
template <typename TChar>
NResult AddFilePlugin(HNPluginManager hPluginManager, const TChar *szFileName, HNPlugin *phPlugin) noexcept
{
	if (phPlugin) *phPlugin = nullptr;
	NPluginManagerInstance *manager;
	N_CHECK(NPluginManagerBegin(hPluginManager, &manager));
	N_CHECK_NULL(phPlugin);
	return WithMonitor(manager, [&](NPluginManagerInstance *) noexcept {
		NWChar *szName;
		N_CHECK(NPluginWideCopy(szFileName, &szName));
		NWChar *szPath = nullptr;
		// The directory part becomes the path and the whole name stays the file name:
		// "plugins/a.dll" gives "plugins" and "plugins/a.dll". Unlike in AddModule, an empty name
		// is an error; AddPlugin is then skipped, so no change event is raised.
		NResult result = *szName ? NPathGetDirectoryNameW(szName, &szPath)
			: NSetError(N_E_ARGUMENT, "szFileName is NULL or an empty string", "szFileName");
		if (N_SUCCEEDED(result)) result = AddPlugin(hPluginManager, nullptr, szPath, szName, phPlugin);
		NFree(szPath);
		NFree(szName);
		return result < 0 ? NPassError(result) : N_OK;
	});
}

// One request for each plug-in in list order; re-evaluation when any
// changed.  The first failing request ends it.
NResult RequestAll(HNPluginManager hPluginManager, NPluginState lowest, NPluginState target) noexcept
{
	const NPluginManagerInstance *manager = NPluginManagerOf(hPluginManager);
	bool anyChanged = false;
	// The count is read again on each turn, so a plug-in appended during the loop gets its request
	// too.
	for (NInt32 i = 0; i < NPluginManagerPluginCount(manager); ++i)
	{
		NBool hasChanged = NFalse;
		// A failure returns at once: plug-ins already served keep their new states and the
		// re-evaluation below does not run.
		N_CHECK(NPluginChangeState(NPluginManagerPluginAt(manager, i), lowest, target, &hasChanged));
		anyChanged = anyChanged || hasChanged;
	}
	// A new state can release or block other plug-ins. With two of the same name and priority,
	// unplugging the active one lets the overridden one plug.
	if (anyChanged) N_CHECK(NPluginManagerReevaluate(hPluginManager));
	return N_OK;
}

// Unplugs everything (when allowed) and plugs again what was active.
NResult Replug(HNPluginManager hPluginManager, const NPluginManagerInstance *manager) noexcept
{
	// Taken once, because it sizes the block below and bounds both loops; reading it again could
	// let the first loop write past the block.
	const NInt32 count = NPluginManagerPluginCount(manager);
	void *pBlock;
	// An empty list still asks for N_LIST_MIN_CAPACITY rows rather than none.
	N_CHECK(NAllocRowRaw(static_cast<NSizeType>(count < N_LIST_MIN_CAPACITY ? N_LIST_MIN_CAPACITY : count),
		sizeof(HNPlugin), &pBlock));
	HNPlugin *arhActive = static_cast<HNPlugin *>(pBlock);
	NInt32 activeCount = 0;
	bool anyChanged = false;
	NResult result = N_OK;
	for (NInt32 i = 0; i < count && N_SUCCEEDED(result); ++i)
	{
		const HNPlugin hPlugin = NPluginManagerPluginAt(manager, i);
		// Must come before the unplug request, which lowers the state to 64. Active means anything
		// above 64, so pending, disabled and failed plug-ins are recorded as well as plugged ones.
		// With A at 128 and B at 64, A goes to 64 and is plugged again, while B stays at 64.
		if (NPluginOf(hPlugin)->state > npsUnplugged) arhActive[activeCount++] = hPlugin;
		NBool hasChanged = NFalse;
		// Where unplugging is not allowed, plugged plug-ins stay as they are, and the recorded
		// ones still get the plug request below.
		if (manager->allowUnplug) result = NPluginChangeState(hPlugin, N_PLUGIN_REQUEST_UNPLUG, &hasChanged);
		anyChanged = anyChanged || hasChanged;
	}
	// Runs only if the whole first loop succeeded; after a failure there, plug-ins already
	// unplugged stay unplugged.
	for (NInt32 i = 0; i < count && N_SUCCEEDED(result); ++i)
	{
		const HNPlugin hPlugin = NPluginManagerPluginAt(manager, i);
		bool wasActive = false;
		for (NInt32 j = 0; j < activeCount && !wasActive; ++j) wasActive = arhActive[j] == hPlugin;
		if (!wasActive) continue;
		NBool hasChanged = NFalse;
		result = NPluginChangeState(hPlugin, N_PLUGIN_REQUEST_PLUG, &hasChanged);
		anyChanged = anyChanged || hasChanged;
	}
	NFree(arhActive);
	if (N_SUCCEEDED(result) && anyChanged) result = NPluginManagerReevaluate(hPluginManager);
	return result < 0 ? NPassError(result) : N_OK;
}

// Entry steps shared by the requests over all plug-ins. The handle is checked before the monitor
// is taken, because the monitor is found through the manager's record.
template <typename TWork>
NResult UnderMonitor(HNPluginManager hPluginManager, TWork work, bool clearError = true) noexcept
{
	NPluginManagerInstance *manager;
	N_CHECK(NPluginManagerBegin(hPluginManager, &manager, clearError));
	return WithMonitor(manager, work);
}

}

// Does not take pluginsLock. The loops in this file rely on the host's monitor instead, which is
// also held while plug-ins are added.
NInt32 NPluginManagerPluginCount(const NPluginManagerInstance *pManager) noexcept
{
	return pManager->plugins.count;
}

// The index is not checked; it must be from 0 to the count less one.
HNPlugin NPluginManagerPluginAt(const NPluginManagerInstance *pManager, NInt32 index) noexcept
{
	return static_cast<HNPlugin *>(pManager->plugins.items)[index];
}

// A plug-in that plugs in one pass can change the verdict on those before it in the list, hence
// the repeated passes. Plug-ins at 64 lie below the request's lowest state, and failed ones at 69
// lie above its target of 68, so a failed Plug is not retried on every pass.
NResult NPluginManagerReevaluate(HNPluginManager hPluginManager) noexcept
{
	const NPluginManagerInstance *manager = NPluginManagerOf(hPluginManager);
	bool anyChanged;
	do
	{
		anyChanged = false;
		for (NInt32 i = 0; i < NPluginManagerPluginCount(manager); ++i)
		{
			NBool hasChanged = NFalse;
			N_CHECK(NPluginChangeState(NPluginManagerPluginAt(manager, i), N_PLUGIN_REQUEST_REEVALUATE, &hasChanged));
			anyChanged = anyChanged || hasChanged;
		}
	} while (anyChanged);
	return N_OK;
}

NResult NPluginManagerAddModuleA(HNPluginManager hPluginManager, HNPluginModule hModule, const NAChar *szFileName,
	HNPlugin *phPlugin) noexcept
{
	return AddModule(hPluginManager, hModule, szFileName, phPlugin);
}

NResult NPluginManagerAddModuleW(HNPluginManager hPluginManager, HNPluginModule hModule, const NWChar *szFileName,
	HNPlugin *phPlugin) noexcept
{
	return AddModule(hPluginManager, hModule, szFileName, phPlugin);
}

NResult NPluginManagerAddPluginA(HNPluginManager hPluginManager, const NAChar *szFileName, HNPlugin *phPlugin) noexcept
{
	return AddFilePlugin(hPluginManager, szFileName, phPlugin);
}

NResult NPluginManagerAddPluginW(HNPluginManager hPluginManager, const NWChar *szFileName, HNPlugin *phPlugin) noexcept
{
	return AddFilePlugin(hPluginManager, szFileName, phPlugin);
}

// Reaches states 64 to 69, so it also retries plug-ins whose Plug failed earlier, which a refresh
// does not.
NResult NPluginManagerPlugAll(HNPluginManager hPluginManager) noexcept
{
	return UnderMonitor(hPluginManager, [&](NPluginManagerInstance *) noexcept {
		// The request macro expands to two arguments, the lowest state and the target.
		return RequestAll(hPluginManager, N_PLUGIN_REQUEST_PLUG);
	});
}

NResult NPluginManagerUnplugAll(HNPluginManager hPluginManager) noexcept
{
	return UnderMonitor(hPluginManager, [&](NPluginManagerInstance *manager) noexcept {
		// Refused as a whole before any plug-in is touched. Without this test NPluginChangeState
		// would skip the plugged ones and still report success.
		if (!manager->allowUnplug) return NSetError(N_E_NOT_SUPPORTED);
		return RequestAll(hPluginManager, N_PLUGIN_REQUEST_UNPLUG);
	});
}

// Unlike NPluginManagerUnplugAll, this does not fail where unplugging is not allowed; Replug then
// leaves out the unplug requests.
NResult NPluginManagerReplug(HNPluginManager hPluginManager) noexcept
{
	return UnderMonitor(hPluginManager, [&](NPluginManagerInstance *manager) noexcept {
		return Replug(hPluginManager, manager);
	});
}

// Passes false for clearError, so an error already kept for the thread is not cleared on entry.
NResult NPluginManagerRefresh(HNPluginManager hPluginManager) noexcept
{
	return UnderMonitor(hPluginManager, [&](NPluginManagerInstance *) noexcept {
		return NPluginManagerReevaluate(hPluginManager);
	}, false);
}
