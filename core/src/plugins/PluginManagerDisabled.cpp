// The manager's disabled plug-in names: kept sorted, changed under the
// host's monitor, each change bracketed by the disabled-plug-ins callbacks.

#include <NScoped.hpp>
#include <NMemory.h>

#include "NCheck.h"
#include "plugins/PluginRecords.h"
#include "text/TextOut.h"

namespace {

// The index is not checked: it must lie from 0 to count - 1, and the list keeps ownership of the
// returned name.
NWChar *NameAt(const NPluginManagerInstance *manager, NInt32 index) noexcept
{
	return static_cast<NWChar **>(manager->disabledNames.items)[index];
}

// The checked wide copy of a name argument.
template <typename TChar>
NResult CopyName(const TChar *szValue, NWChar **pszName) noexcept
{
	N_CHECK(NPluginWideCopy(szValue, pszName));
	const NResult result = NPluginCheckName(*pszName, false);
	// A name that fails the check is freed here and the output set to null, so callers have
	// nothing to release after a failure.
	if (N_FAILED(result))
	{
		NFree(*pszName);
		*pszName = nullptr;
	}
	return result;
}

// Runs change under the monitor with *pIndex -1 until it reports success.
template <typename TChange>
NResult UnderMonitor(HNPluginManager hPluginManager, NInt *pIndex, TChange change) noexcept
{
	if (pIndex) *pIndex = -1;
	NPluginManagerInstance *manager;
	N_CHECK(NPluginManagerBegin(hPluginManager, &manager));
	NMonitorLock lock(manager->pMonitor);
	// change writes to a local index, so the caller's *pIndex stays -1 when it fails.
	NInt index = -1;
	const NResult result = change(manager, &index);
	if (N_FAILED(result)) return result;
	if (pIndex) *pIndex = index;
	return N_OK;
}

// A plugged or active plug-in of a newly disabled name is unplugged and
// checked again.
NResult RecheckNamed(HNPluginManager hPluginManager, const NWChar *szName) noexcept
{
	const NPluginManagerInstance *manager = NPluginManagerOf(hPluginManager);
	bool anyChanged = false;
	for (NInt32 i = 0; i < NPluginManagerPluginCount(manager); ++i)
	{
		const HNPlugin hPlugin = NPluginManagerPluginAt(manager, i);
		const NPluginInstance *plugin = NPluginOf(hPlugin);
		// The comparison relies on the order of the states: those below npsPending are left alone.
		// A plug-in whose module was freed has no name to compare.
		if (plugin->state < npsPending || !plugin->hModule
			|| !NPluginNamesEqual(NPluginModuleOf(plugin->hModule)->szPluginName, szName))
			continue;
		NBool hasChanged = NFalse;
		N_CHECK(NPluginChangeState(hPlugin, N_PLUGIN_REQUEST_RECHECK, &hasChanged));
		anyChanged = anyChanged || hasChanged;
	}
	// One re-evaluation after the loop serves all the plug-ins that changed.
	if (anyChanged) N_CHECK(NPluginManagerReevaluate(hPluginManager));
	return N_OK;
}

template <typename TChar>
NResult AddDisabled(HNPluginManager hPluginManager, const TChar *szValue, NInt *pIndex) noexcept
{
	return UnderMonitor(hPluginManager, pIndex, [&](NPluginManagerInstance *manager, NInt *pPosition) noexcept {
		NWChar *szName;
		N_CHECK(CopyName(szValue, &szName));
		NInt position = 0;
		// Counting the smaller names gives the sorted position. With Alpha and Delta listed, Beta
		// counts Alpha and gets position 1, between them.
		for (NInt32 i = 0; i < manager->disabledNames.count; ++i)
		{
			const NInt order = NPluginNamesCompare(NameAt(manager, i), szName);
			// A name already listed succeeds with no callbacks, and the index stays -1.
			if (order == 0)
			{
				NFree(szName);
				return N_OK;
			}
			if (order < 0) ++position;
		}
		// Here the name is not stored, yet the call succeeds and reports the position it would
		// have taken.
		if (!manager->allowUnplug)
		{
			NFree(szName);
			*pPosition = position;
			return N_OK;
		}
		NPluginManagerRaise(hPluginManager, manager->disabledPluginsChanging);
		NResult result;
		{
			// The inner lock covers the insertion alone, so readers wait briefly and the callbacks
			// and the recheck run without it.
			NMonitorLock lock(&manager->disabledNamesLock);
			result = NListInsert(&manager->disabledNames, sizeof(NWChar *), position, &szName);
		}
		// After a successful insertion the list owns szName. If the recheck then fails, the name
		// stays listed while the reported index is -1.
		if (N_FAILED(result))
			NFree(szName);
		else
			result = RecheckNamed(hPluginManager, szName);
		if (N_SUCCEEDED(result)) *pPosition = position;
		// Raised on failure too, so each changing callback has its changed counterpart.
		NPluginManagerRaise(hPluginManager, manager->disabledPluginsChanged);
		return result < 0 ? NPassError(result) : N_OK;
	});
}

// Removal re-evaluates whether or not anything was held by the name.
NResult RemoveAt(HNPluginManager hPluginManager, NPluginManagerInstance *manager, NInt index) noexcept
{
	NPluginManagerRaise(hPluginManager, manager->disabledPluginsChanging);
	NWChar *szName = nullptr;
	NResult result;
	{
		NMonitorLock lock(&manager->disabledNamesLock);
		void *pItem;
		result = NListGet(&manager->disabledNames, sizeof(NWChar *), index, &pItem);
		if (N_SUCCEEDED(result))
		{
			// pItem points into the list, so the name has to be read out before the entry is
			// removed.
			szName = *static_cast<NWChar **>(pItem);
			result = NListRemoveAt(&manager->disabledNames, sizeof(NWChar *), index);
		}
	}
	if (N_SUCCEEDED(result)) result = NPluginManagerReevaluate(hPluginManager);
	NFree(szName);
	NPluginManagerRaise(hPluginManager, manager->disabledPluginsChanged);
	return result < 0 ? NPassError(result) : N_OK;
}

template <typename TChar>
NResult RemoveDisabled(HNPluginManager hPluginManager, const TChar *szValue, NInt *pIndex) noexcept
{
	return UnderMonitor(hPluginManager, pIndex, [&](NPluginManagerInstance *manager, NInt *pPosition) noexcept {
		NWChar *szName;
		N_CHECK(CopyName(szValue, &szName));
		NInt index = -1;
		for (NInt32 i = 0; i < manager->disabledNames.count && index < 0; ++i)
			if (NPluginNamesCompare(NameAt(manager, i), szName) == 0) index = i;
		NFree(szName);
		// An unlisted name is a success with index -1, without callbacks or re-evaluation.
		if (index < 0) return N_OK;
		N_CHECK(RemoveAt(hPluginManager, manager, index));
		*pPosition = index;
		return N_OK;
	});
}

}

bool NPluginManagerIsDisabled(const NPluginManagerInstance *pManager, const NWChar *szPluginName) noexcept
{
	// Takes no lock, so the list must be kept from changing by the caller, for instance through
	// the manager's monitor.
	for (NInt32 i = 0; i < pManager->disabledNames.count; ++i)
		if (NPluginNamesEqual(NameAt(pManager, i), szPluginName)) return true;
	return false;
}

NResult NPluginManagerGetDisabledPluginW(HNPluginManager hPluginManager, NInt index, NWChar *szValue,
	NInt valueLength) noexcept
{
	NPluginManagerInstance *manager;
	N_CHECK(NPluginManagerBegin(hPluginManager, &manager));
	// The host's monitor is not taken; this lock alone keeps the name from being freed while it is
	// copied out.
	NMonitorLock lock(&manager->disabledNamesLock);
	void *pItem;
	NResult result = NListGet(&manager->disabledNames, sizeof(NWChar *), index, &pItem);
	if (N_SUCCEEDED(result))
		result = NText::WideTextToDst(*static_cast<NWChar **>(pItem), szValue, valueLength,
			"valueLength is insufficient", "valueLength");
	return result;
}

NResult NPluginManagerAddDisabledPluginA(HNPluginManager hPluginManager, const NAChar *szValue, NInt *pIndex) noexcept
{
	return AddDisabled(hPluginManager, szValue, pIndex);
}

NResult NPluginManagerAddDisabledPluginW(HNPluginManager hPluginManager, const NWChar *szValue, NInt *pIndex) noexcept
{
	return AddDisabled(hPluginManager, szValue, pIndex);
}

NResult NPluginManagerRemoveDisabledPluginAt(HNPluginManager hPluginManager, NInt index) noexcept
{
	// The caller already knows the index, so none is reported.
	return UnderMonitor(hPluginManager, nullptr, [&](NPluginManagerInstance *manager, NInt *) noexcept {
		return RemoveAt(hPluginManager, manager, index);
	});
}

NResult NPluginManagerRemoveDisabledPluginA(HNPluginManager hPluginManager, const NAChar *szValue, NInt *pIndex) noexcept
{
	return RemoveDisabled(hPluginManager, szValue, pIndex);
}

NResult NPluginManagerRemoveDisabledPluginW(HNPluginManager hPluginManager, const NWChar *szValue, NInt *pIndex) noexcept
{
	return RemoveDisabled(hPluginManager, szValue, pIndex);
}

NResult NPluginManagerClearDisabledPlugins(HNPluginManager hPluginManager) noexcept
{
	return UnderMonitor(hPluginManager, nullptr, [&](NPluginManagerInstance *manager, NInt *) noexcept {
		// Raised even when the list is empty.
		NPluginManagerRaise(hPluginManager, manager->disabledPluginsChanging);
		{
			NMonitorLock lock(&manager->disabledNamesLock);
			// Names are freed and the count reset under one hold of the lock, so a reader that
			// takes it never meets a freed name. The array itself is kept for later insertions.
			for (NInt32 i = 0; i < manager->disabledNames.count; ++i) NFree(NameAt(manager, i));
			manager->disabledNames.count = 0;
		}
		const NResult result = NPluginManagerReevaluate(hPluginManager);
		NPluginManagerRaise(hPluginManager, manager->disabledPluginsChanged);
		return result < 0 ? NPassError(result) : N_OK;
	});
}
