// NPluginManager: its record, creation, disposal, getters and callback lists.

#include <NScoped.hpp>
#include <NDll.h>
#include <NFiles.h>
#include <NStrings.h>
#include <NTypeDefinition.h>

#include <NCheck.h>
#include "plugins/PluginRecords.h"
#include "text/TextOut.h"

#include <initializer_list>

namespace {

NType pluginManagerTypeRecord;
HNType hNPluginManagerType;

// The list holds pointers it owns, so each name is freed before the array that holds them.
void FreeNames(NList *pNames) noexcept
{
	for (NInt32 i = 0; i < pNames->count; ++i) NFree(static_cast<NWChar **>(pNames->items)[i]);
	NListDispose(pNames);
}

// Accepts a manager whose creation stopped anywhere.  Plug-ins are freed as
// owned, so a plugged one finds no manager and is not unplugged through it.
void PluginManagerDispose(HNObject hObject) noexcept
{
	NPluginManagerInstance *manager = NPluginManagerOf(hObject);
	NFree(manager->szInterfaceType);
	NFree(manager->arInterfaceVersions);
	NFree(manager->szSearchDirectory);
	NFree(manager->szPluginPrefix);
	manager->szInterfaceType = manager->szSearchDirectory = manager->szPluginPrefix = nullptr;
	manager->arInterfaceVersions = nullptr;
	FreeNames(&manager->disabledNames);
	// Plug-ins go before the locks and the callback lists, which are still whole while the
	// plug-ins' disposal runs.
	for (NInt32 i = 0; i < manager->plugins.count; ++i)
		NObjectFreeOwned(hObject, static_cast<HNPlugin *>(manager->plugins.items)[i]);
	NListDispose(&manager->plugins);
	// PluginManagerInit sets the flag after all three locks exist, so a manager that never got
	// that far skips them. pMonitor is not touched, because it belongs to the host.
	if (manager->areLocksInitialized)
	{
		NMonitorDispose(&manager->searchDirectoryLock);
		NMonitorDispose(&manager->disabledNamesLock);
		NMonitorDispose(&manager->pluginsLock);
		manager->areLocksInitialized = NFalse;
	}
	for (NCallbackList *pList : {&manager->pluginsChanging, &manager->pluginsChanged, &manager->pluginAdded,
			 &manager->disabledPluginsChanging, &manager->disabledPluginsChanged})
		NCallbackListDispose(pList);
}

NResult PluginManagerInit(HNObject hObject) noexcept
{
	NPluginManagerInstance *manager = NPluginManagerOf(hObject);
	// The locks and their flag come ahead of the lists: if a list fails to initialise, disposal
	// still finds the locks marked and releases them.
	NMonitorInit(&manager->searchDirectoryLock);
	NMonitorInit(&manager->disabledNamesLock);
	NMonitorInit(&manager->pluginsLock);
	manager->areLocksInitialized = NTrue;
	N_CHECK(NListInit(&manager->disabledNames, sizeof(NWChar *)));
	N_CHECK(NListInit(&manager->plugins, sizeof(HNPlugin)));
	return N_OK;
}

void SetPluginManagerSlots(NType &type) noexcept
{
	type.pInit = PluginManagerInit;
	type.pDispose = PluginManagerDispose;
}

// The directory of the library (or program) that holds the core.
NResult CoreDirectory(NWChar **pszDirectory) noexcept
{
	NWChar *szCoreFile = nullptr;
	// The address of a function in the core serves as the key for asking which file was loaded
	// there.
	N_CHECK(NDllGetFileNameOfAddressW(reinterpret_cast<const void *>(&NCoreModuleOf), &szCoreFile));
	const NResult result = NPathGetDirectoryNameW(szCoreFile, pszDirectory);
	// Freed before the result is examined, so neither outcome leaks it.
	NFree(szCoreFile);
	return result < 0 ? NPassError(result) : N_OK;
}

NResult InitManager(NPluginManagerInstance *manager, const NWChar *szInterfaceType,
	const NInterfaceVersion *arInterfaceVersions, NInt interfaceVersionCount, const NWChar *szPluginPrefix) noexcept
{
	// Each allocation goes into its manager field as soon as it is made, so a later failure leaves
	// nothing loose: NPluginManagerCreate frees the object and PluginManagerDispose finds the
	// pieces there.
	N_CHECK(NPluginCopyText(szInterfaceType, &manager->szInterfaceType));
	void *pVersions;
	N_CHECK(NAllocRowRaw(static_cast<NSizeType>(interfaceVersionCount), sizeof(NInterfaceVersion), &pVersions));
	manager->arInterfaceVersions = static_cast<NInterfaceVersion *>(pVersions);
	NCopyRowRaw(pVersions, arInterfaceVersions, static_cast<NSizeType>(interfaceVersionCount), sizeof(NInterfaceVersion));
	manager->interfaceVersionCount = interfaceVersionCount;
	N_CHECK(NPluginCopyText(szPluginPrefix, &manager->szPluginPrefix));
	// The core's own directory is the search directory until a caller sets another.
	N_CHECK(CoreDirectory(&manager->szSearchDirectory));
	return N_OK;
}

template <typename TChar>
NResult GetInterfaceType(HNPluginManager hPluginManager, TChar *szValue, NInt valueLength) noexcept
{
	NPluginManagerInstance *manager = nullptr;
	N_CHECK(NPluginManagerBegin(hPluginManager, &manager));
	// Read without a lock, unlike the search directory, which SetSearchDirectory can free and
	// replace.
	return NText::WideTextToDst(manager->szInterfaceType, szValue, valueLength, "valueLength is insufficient",
		"valueLength");
}

template <typename TChar>
NResult GetSearchDirectory(HNPluginManager hPluginManager, TChar *szValue, NInt valueLength) noexcept
{
	NPluginManagerInstance *manager = nullptr;
	N_CHECK(NPluginManagerBegin(hPluginManager, &manager));
	// Held until the text has been copied out, because a setter on another thread frees the old
	// string.
	NMonitorLock lock(&manager->searchDirectoryLock);
	const NResult result = NText::WideTextToDst(manager->szSearchDirectory, szValue, valueLength,
		"valueLength is insufficient", "valueLength");
	return result;
}

template <typename TChar>
NResult SetSearchDirectory(HNPluginManager hPluginManager, const TChar *szValue) noexcept
{
	NPluginManagerInstance *manager = nullptr;
	N_CHECK(NPluginManagerBegin(hPluginManager, &manager));
	if (!szValue || !*szValue) return NSetError(N_E_ARGUMENT, "szValue is NULL or an empty string", "szValue");
	NWChar *szDirectory;
	// The copy is made before the locks are taken and before the old value is freed, so a failed
	// conversion leaves the directory as it was.
	N_CHECK(NPluginWideCopy(szValue, &szDirectory));
	// Two locks, in this order: the host's monitor keeps the directory steady for work done under
	// it, and the inner lock covers GetSearchDirectory, which takes no monitor and so does not
	// wait for that work.
	NMonitorLock lock(manager->pMonitor);
	NMonitorLock directoryLock(&manager->searchDirectoryLock);
	NFree(manager->szSearchDirectory);
	manager->szSearchDirectory = szDirectory;
	return N_OK;
}

// read gets a checked manager, and pValue is tested after the handle, so a bad handle is the error
// reported when both are wrong.
template <typename TValue, typename TRead>
NResult GetValue(HNPluginManager hPluginManager, TValue *pValue, TRead read) noexcept
{
	NPluginManagerInstance *manager = nullptr;
	N_CHECK(NPluginManagerBegin(hPluginManager, &manager));
	N_CHECK_NULL(pValue);
	*pValue = read(manager);
	return N_OK;
}

template <NCallbackList NPluginManagerInstance::*list, bool add, typename TProc>
NResult ChangeCallbacks(HNPluginManager hPluginManager, TProc pCallback, void *pParam) noexcept
{
	NPluginManagerInstance *manager = nullptr;
	N_CHECK(NPluginManagerBegin(hPluginManager, &manager));
	// The same lock is passed along by NPluginManagerRaise, so adding and raising agree on what
	// guards the lists.
	NMonitorLock lock(&hPluginManager->lock);
	NCallbackList *pList = &(manager->*list);
	const NResult result = add ? NCallbackListAdd(pList, pCallback, pParam) : NCallbackListRemove(pList, pCallback, pParam);
	return result < 0 ? NPassError(result) : N_OK;
}

}

HNType NPluginManagerTypeOf(void) noexcept
{
	return NTypeDefine<NPluginManagerInstance>(pluginManagerTypeRecord, {.pModuleOf = NCoreModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NPluginManager", .pSetSlots = SetPluginManagerSlots,
		.phGlobal = &hNPluginManagerType});
}

// Common entry of the public calls: the handle's type is checked before it is used as a manager,
// and ppManager is written on success alone. Passing false for clearError skips the reset of an
// error already recorded.
NResult NPluginManagerBegin(HNPluginManager hPluginManager, NPluginManagerInstance **ppManager, bool clearError) noexcept
{
	if (clearError) NErrorClear();
	N_CHECK_TYPE(hPluginManager, NPluginManagerTypeOf);
	*ppManager = NPluginManagerOf(hPluginManager);
	return N_OK;
}

// Null is a valid optional text here: it succeeds and leaves a null copy.
NResult NPluginCopyText(const NWChar *szValue, NWChar **pszCopy) noexcept
{
	*pszCopy = nullptr;
	return szValue ? NPluginWideCopy(szValue, pszCopy) : N_OK;
}

// The two overloads differ in the source character type, which lets the A and W templates share a
// body. Both give wide text that the caller owns and releases with NFree.
NResult NPluginWideCopy(const NAChar *szValue, NWChar **pszCopy) noexcept
{
	*pszCopy = nullptr;
	const NResult result = NStrOrCharsWFromStrOrCharsA(szValue, -1, pszCopy, NTrue);
	return result < 0 ? NPassError(result) : N_OK;
}

NResult NPluginWideCopy(const NWChar *szValue, NWChar **pszCopy) noexcept
{
	*pszCopy = nullptr;
	const NResult result = NStrOrCharsFromStrOrCharsW(szValue, -1, pszCopy, NTrue);
	return result < 0 ? NPassError(result) : N_OK;
}

void NPluginManagerRaise(HNPluginManager hPluginManager, NCallbackList &list) noexcept
{
	NCallbackListRaiseLocked<NPluginManagerCallback>(list, &hPluginManager->lock, hPluginManager);
}

NResult NPluginManagerCreate(const NWChar *szInterfaceType, const NInterfaceVersion *arInterfaceVersions,
	NInt interfaceVersionCount, const NWChar *szPluginPrefix, NBool bAllowUnplug,
	NPluginManagerCheckInterfaceProc pCheckInterface, NPluginManagerCanPlugProc pCanPlug,
	NPluginManagerPluginProc pPlugged, NPluginManagerPluginProc pUnplugging, NPluginManagerPluginProc pUnplugged,
	NMonitor *pMonitor, HNPluginManager *phPluginManager) noexcept
{
	if (phPluginManager) *phPluginManager = nullptr;
	// The arguments are checked before the object is created, so these failures have nothing to
	// undo.
	N_CHECK(NPluginCheckInterfaceInfo(szInterfaceType, arInterfaceVersions, interfaceVersionCount));
	// pCheckInterface is required because DecideState calls it without a test. The other host
	// procedures are not checked and can be stored as null.
	N_CHECK_NULL(pCheckInterface);
	N_CHECK_NULL(pMonitor);
	N_CHECK_NULL(phPluginManager);
	HNPluginManager hPluginManager;
	N_CHECK(NObjectCreate(NPluginManagerTypeOf(), &hPluginManager));
	NPluginManagerInstance *manager = NPluginManagerOf(hPluginManager);
	const NResult result = InitManager(manager, szInterfaceType, arInterfaceVersions, interfaceVersionCount,
		szPluginPrefix);
	if (N_FAILED(result))
	{
		NObjectFree(hPluginManager);
		return result;
	}
	manager->allowUnplug = bAllowUnplug ? NTrue : NFalse;
	manager->pCheckInterface = pCheckInterface;
	manager->pCanPlug = pCanPlug;
	manager->pPlugged = pPlugged;
	manager->pUnplugging = pUnplugging;
	manager->pUnplugged = pUnplugged;
	// Just the pointer is kept, and plug requests and disabled-name changes lock it, so the
	// monitor has to outlive the manager.
	manager->pMonitor = pMonitor;
	*phPluginManager = hPluginManager;
	return N_OK;
}

NResult NPluginManagerGetPluginCount(HNPluginManager hPluginManager, NInt *pValue) noexcept
{
	return GetValue(hPluginManager, pValue, [](const NPluginManagerInstance *m) noexcept { return NPluginManagerPluginCount(m); });
}

NResult NPluginManagerGetPlugin(HNPluginManager hPluginManager, NInt index, HNPlugin *phValue) noexcept
{
	NPluginManagerInstance *manager = nullptr;
	N_CHECK(NPluginManagerBegin(hPluginManager, &manager));
	N_CHECK_NULL(phValue);
	*phValue = nullptr;
	// pluginsLock is enough to read one entry; the host's monitor is not taken, so the call does
	// not wait for a plug request in progress.
	NMonitorLock lock(&manager->pluginsLock);
	void *pItem = nullptr;
	const NResult result = NListGet(&manager->plugins, sizeof(HNPlugin), index, &pItem);
	// pItem points into the list's storage, so the handle is read while the lock is held. A failed
	// lookup leaves *phValue null.
	if (N_SUCCEEDED(result)) *phValue = *static_cast<HNPlugin *>(pItem);
	return result < 0 ? NPassError(result) : N_OK;
}

NResult NPluginManagerGetInterfaceTypeA(HNPluginManager hPluginManager, NAChar *szValue, NInt valueLength) noexcept
{
	return GetInterfaceType(hPluginManager, szValue, valueLength);
}

NResult NPluginManagerGetInterfaceTypeW(HNPluginManager hPluginManager, NWChar *szValue, NInt valueLength) noexcept
{
	return GetInterfaceType(hPluginManager, szValue, valueLength);
}

NResult NPluginManagerGetInterfaceVersions(HNPluginManager hPluginManager, NVersionRange *arValues,
	NInt valueLength) noexcept
{
	NPluginManagerInstance *manager = nullptr;
	N_CHECK(NPluginManagerBegin(hPluginManager, &manager));
	// The caller gets the version ranges; the interface pointers stored with them stay inside.
	return NPluginCopyVersionRanges(manager->arInterfaceVersions, manager->interfaceVersionCount, arValues, valueLength);
}

NResult NPluginManagerGetAllowsUnplug(HNPluginManager hPluginManager, NBool *pValue) noexcept
{
	return GetValue(hPluginManager, pValue, [](const NPluginManagerInstance *m) noexcept { return m->allowUnplug; });
}

NResult NPluginManagerGetPluginSearchDirectoryA(HNPluginManager hPluginManager, NAChar *szValue, NInt valueLength) noexcept
{
	return GetSearchDirectory(hPluginManager, szValue, valueLength);
}

NResult NPluginManagerGetPluginSearchDirectoryW(HNPluginManager hPluginManager, NWChar *szValue, NInt valueLength) noexcept
{
	return GetSearchDirectory(hPluginManager, szValue, valueLength);
}

NResult NPluginManagerSetPluginSearchDirectoryA(HNPluginManager hPluginManager, const NAChar *szValue) noexcept
{
	return SetSearchDirectory(hPluginManager, szValue);
}

NResult NPluginManagerSetPluginSearchDirectoryW(HNPluginManager hPluginManager, const NWChar *szValue) noexcept
{
	return SetSearchDirectory(hPluginManager, szValue);
}

NResult NPluginManagerGetDisabledPluginCount(HNPluginManager hPluginManager, NInt *pValue) noexcept
{
	// The count can change before a following NPluginManagerGetDisabledPluginW, so an index taken
	// from it may be out of range by then.
	return GetValue(hPluginManager, pValue, [](const NPluginManagerInstance *m) noexcept { return m->disabledNames.count; });
}

// Makes the exported Add and Remove functions for one callback list. Name is pasted into both
// function names and field picks the list: PluginAdded gives NPluginManagerAddPluginAddedCallback
// and NPluginManagerRemovePluginAddedCallback, both working on pluginAdded.
#define N_PLUGIN_MANAGER_CALLBACK_PAIR(Name, field, TProc) \
	NResult NPluginManagerAdd##Name##Callback(HNPluginManager hPluginManager, TProc pCallback, void *pParam) noexcept \
	{ \
		return ChangeCallbacks<&NPluginManagerInstance::field, true>(hPluginManager, pCallback, pParam); \
	} \
	NResult NPluginManagerRemove##Name##Callback(HNPluginManager hPluginManager, TProc pCallback, void *pParam) noexcept \
	{ \
		return ChangeCallbacks<&NPluginManagerInstance::field, false>(hPluginManager, pCallback, pParam); \
	}

// PluginAdded differs from the other four in its callback type.
N_PLUGIN_MANAGER_CALLBACK_PAIR(PluginsChanging, pluginsChanging, NPluginManagerCallback)
N_PLUGIN_MANAGER_CALLBACK_PAIR(PluginsChanged, pluginsChanged, NPluginManagerCallback)
N_PLUGIN_MANAGER_CALLBACK_PAIR(PluginAdded, pluginAdded, NPluginManagerPluginCallback)
N_PLUGIN_MANAGER_CALLBACK_PAIR(DisabledPluginsChanging, disabledPluginsChanging, NPluginManagerCallback)
N_PLUGIN_MANAGER_CALLBACK_PAIR(DisabledPluginsChanged, disabledPluginsChanged, NPluginManagerCallback)
