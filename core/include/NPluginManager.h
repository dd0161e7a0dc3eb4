#ifndef N_PLUGIN_MANAGER_H_INCLUDED
#define N_PLUGIN_MANAGER_H_INCLUDED

/* A plug-in manager hosts the plug-ins of one interface type: it checks each
   module offered to it, keeps its plug-ins in the order added and a sorted
   list of disabled plug-in names, plugs and unplugs on request and, after
   every change, re-evaluates its plug-ins until nothing moves.  Every change
   runs under the host's monitor, which is re-entrant, so procedures and
   callbacks may call back into the manager on the same thread.

   Plug-ins named by a file are listed, but no library is ever loaded for
   them: they stay in npsNotPluginModule. */

#include <NMonitor.h>
#include <NPlugins.h>

typedef NResult (*NPluginManagerCheckInterfaceProc)(HNPlugin hPlugin);
typedef NResult (*NPluginManagerCanPlugProc)(HNPlugin hPlugin, NBool *pResult);
typedef void (*NPluginManagerPluginProc)(HNPlugin hPlugin);

typedef void (*NPluginManagerCallback)(HNPluginManager hPluginManager, void *pParam);
typedef void (*NPluginManagerPluginCallback)(HNPluginManager hPluginManager, HNPlugin hPlugin, void *pParam);

N_BEGIN_C

N_API HNType NPluginManagerTypeOf(void) N_NOEXCEPT;
/* pCanPlug, pPlugged, pUnplugging and pUnplugged may be NULL. */
N_API NResult NPluginManagerCreate(const NWChar *szInterfaceType, const NInterfaceVersion *arInterfaceVersions,
	NInt interfaceVersionCount, const NWChar *szPluginPrefix, NBool bAllowUnplug,
	NPluginManagerCheckInterfaceProc pCheckInterface, NPluginManagerCanPlugProc pCanPlug,
	NPluginManagerPluginProc pPlugged, NPluginManagerPluginProc pUnplugging, NPluginManagerPluginProc pUnplugged,
	NMonitor *pMonitor, HNPluginManager *phPluginManager) N_NOEXCEPT;

N_API NResult NPluginManagerGetPluginCount(HNPluginManager hPluginManager, NInt *pValue) N_NOEXCEPT;
/* Not a new reference: the manager owns its plug-ins. */
N_API NResult NPluginManagerGetPlugin(HNPluginManager hPluginManager, NInt index, HNPlugin *phValue) N_NOEXCEPT;
/* A module already in memory; a non-empty file name makes the plug-in's
   path (search directory combined with it). */
N_API NResult NPluginManagerAddModuleA(HNPluginManager hPluginManager, HNPluginModule hModule,
	const NAChar *szFileName, HNPlugin *phPlugin) N_NOEXCEPT;
N_API NResult NPluginManagerAddModuleW(HNPluginManager hPluginManager, HNPluginModule hModule,
	const NWChar *szFileName, HNPlugin *phPlugin) N_NOEXCEPT;
N_API NResult NPluginManagerAddPluginA(HNPluginManager hPluginManager, const NAChar *szFileName,
	HNPlugin *phPlugin) N_NOEXCEPT;
N_API NResult NPluginManagerAddPluginW(HNPluginManager hPluginManager, const NWChar *szFileName,
	HNPlugin *phPlugin) N_NOEXCEPT;

N_API NResult NPluginManagerGetInterfaceTypeA(HNPluginManager hPluginManager, NAChar *szValue, NInt valueLength) N_NOEXCEPT;
N_API NResult NPluginManagerGetInterfaceTypeW(HNPluginManager hPluginManager, NWChar *szValue, NInt valueLength) N_NOEXCEPT;
N_API NResult NPluginManagerGetInterfaceVersions(HNPluginManager hPluginManager, NVersionRange *arValues,
	NInt valueLength) N_NOEXCEPT;
N_API NResult NPluginManagerGetAllowsUnplug(HNPluginManager hPluginManager, NBool *pValue) N_NOEXCEPT;
N_API NResult NPluginManagerGetPluginSearchDirectoryA(HNPluginManager hPluginManager, NAChar *szValue,
	NInt valueLength) N_NOEXCEPT;
N_API NResult NPluginManagerGetPluginSearchDirectoryW(HNPluginManager hPluginManager, NWChar *szValue,
	NInt valueLength) N_NOEXCEPT;
N_API NResult NPluginManagerSetPluginSearchDirectoryA(HNPluginManager hPluginManager, const NAChar *szValue) N_NOEXCEPT;
N_API NResult NPluginManagerSetPluginSearchDirectoryW(HNPluginManager hPluginManager, const NWChar *szValue) N_NOEXCEPT;

/* Disabled plug-in names, in ascending order of UTF-16 code units.  *pIndex
   (pIndex may be NULL) is the name's position, or -1 when adding a name
   already there or removing one that is absent. */
N_API NResult NPluginManagerGetDisabledPluginCount(HNPluginManager hPluginManager, NInt *pValue) N_NOEXCEPT;
N_API NResult NPluginManagerGetDisabledPluginW(HNPluginManager hPluginManager, NInt index, NWChar *szValue,
	NInt valueLength) N_NOEXCEPT;
N_API NResult NPluginManagerAddDisabledPluginA(HNPluginManager hPluginManager, const NAChar *szValue,
	NInt *pIndex) N_NOEXCEPT;
N_API NResult NPluginManagerAddDisabledPluginW(HNPluginManager hPluginManager, const NWChar *szValue,
	NInt *pIndex) N_NOEXCEPT;
N_API NResult NPluginManagerRemoveDisabledPluginAt(HNPluginManager hPluginManager, NInt index) N_NOEXCEPT;
N_API NResult NPluginManagerRemoveDisabledPluginA(HNPluginManager hPluginManager, const NAChar *szValue,
	NInt *pIndex) N_NOEXCEPT;
N_API NResult NPluginManagerRemoveDisabledPluginW(HNPluginManager hPluginManager, const NWChar *szValue,
	NInt *pIndex) N_NOEXCEPT;
N_API NResult NPluginManagerClearDisabledPlugins(HNPluginManager hPluginManager) N_NOEXCEPT;

/* Plugs every plug-in that can be plugged; those in a final state (below
   npsUnplugged: refused, or without a module, see NPluginPlug) are passed
   over, and a failing Plug procedure leaves npsPlugFailed, neither a failure
   of the call. */
N_API NResult NPluginManagerPlugAll(HNPluginManager hPluginManager) N_NOEXCEPT;
N_API NResult NPluginManagerUnplugAll(HNPluginManager hPluginManager) N_NOEXCEPT;
N_API NResult NPluginManagerReplug(HNPluginManager hPluginManager) N_NOEXCEPT;
N_API NResult NPluginManagerRefresh(HNPluginManager hPluginManager) N_NOEXCEPT;

N_API NResult NPluginManagerAddPluginsChangingCallback(HNPluginManager hPluginManager, NPluginManagerCallback pCallback,
	void *pParam) N_NOEXCEPT;
N_API NResult NPluginManagerRemovePluginsChangingCallback(HNPluginManager hPluginManager,
	NPluginManagerCallback pCallback, void *pParam) N_NOEXCEPT;
N_API NResult NPluginManagerAddPluginsChangedCallback(HNPluginManager hPluginManager, NPluginManagerCallback pCallback,
	void *pParam) N_NOEXCEPT;
N_API NResult NPluginManagerRemovePluginsChangedCallback(HNPluginManager hPluginManager,
	NPluginManagerCallback pCallback, void *pParam) N_NOEXCEPT;
N_API NResult NPluginManagerAddPluginAddedCallback(HNPluginManager hPluginManager,
	NPluginManagerPluginCallback pCallback, void *pParam) N_NOEXCEPT;
N_API NResult NPluginManagerRemovePluginAddedCallback(HNPluginManager hPluginManager,
	NPluginManagerPluginCallback pCallback, void *pParam) N_NOEXCEPT;
N_API NResult NPluginManagerAddDisabledPluginsChangingCallback(HNPluginManager hPluginManager,
	NPluginManagerCallback pCallback, void *pParam) N_NOEXCEPT;
N_API NResult NPluginManagerRemoveDisabledPluginsChangingCallback(HNPluginManager hPluginManager,
	NPluginManagerCallback pCallback, void *pParam) N_NOEXCEPT;
N_API NResult NPluginManagerAddDisabledPluginsChangedCallback(HNPluginManager hPluginManager,
	NPluginManagerCallback pCallback, void *pParam) N_NOEXCEPT;
N_API NResult NPluginManagerRemoveDisabledPluginsChangedCallback(HNPluginManager hPluginManager,
	NPluginManagerCallback pCallback, void *pParam) N_NOEXCEPT;

N_END_C

#endif
