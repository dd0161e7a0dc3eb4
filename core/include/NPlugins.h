#ifndef N_PLUGINS_H_INCLUDED
#define N_PLUGINS_H_INCLUDED

/* Plug-in modules and plug-ins.

   A plug-in module is a module that also declares the host interface it
   plugs into: a plug-in name, an interface type, the interface versions it
   implements (each with its interface table), a priority, the names of the
   plug-ins it cannot live beside and its Plug and Unplug procedures.  A
   plug-in is a plug-in manager's record of one module offered to it (see
   NPluginManager.h); its state says whether the module was accepted and
   whether it is plugged. */

#include <NTypes.h>
#include <NTime.h>
#include <NValueTypes.h>

/* One range of an interface and the table that serves it. */
typedef struct NInterfaceVersion_
{
	NVersionRange Range;
	const void *pInterface;
} NInterfaceVersion;

/* States below npsUnplugged are final; above it the plug-in is active, and
   from npsPlugged on it is plugged. */
typedef NInt32 NPluginState;
#define npsNotPluginModule 3
#define npsInterfaceTypeMismatch 4
#define npsNoInterfaceVersion 5
#define npsInterfaceCheckFailed 6
#define npsUnplugged 64
#define npsPending 65
#define npsDisabled 66
#define npsOverridden 67
#define npsIncompatible 68
#define npsPlugFailed 69
#define npsPlugged 128

/* Plug (path, selected version, host interface, plug-in); Unplug (). */
typedef NResult (*NPluginModulePlugProc)(const NWChar *szPath, NUInt32 interfaceVersion, const void *pHostInterface,
	HNPlugin hPlugin);
typedef void (*NPluginModuleUnplugProc)(void);

typedef void (*NPluginStateCallback)(HNPlugin hPlugin, void *pParam);

N_BEGIN_C

/* Plug-in modules.  Texts, arrays and procedures are kept by pointer: they
   must outlive the module.  Setters work only before registration, getters
   only after it. */
N_API HNType NPluginModuleTypeOf(void) N_NOEXCEPT;
N_API NResult NPluginModuleCreate(HNPluginModule *phModule) N_NOEXCEPT;
N_API NResult NPluginModuleSetPluginName(HNPluginModule hModule, const NWChar *szValue) N_NOEXCEPT;
N_API NResult NPluginModuleSetInterfaceType(HNPluginModule hModule, const NWChar *szValue) N_NOEXCEPT;
N_API NResult NPluginModuleSetInterfaceVersions(HNPluginModule hModule, const NInterfaceVersion *arValues,
	NInt valueCount) N_NOEXCEPT;
N_API NResult NPluginModuleSetPriority(HNPluginModule hModule, NInt value) N_NOEXCEPT;
N_API NResult NPluginModuleSetIncompatiblePlugins(HNPluginModule hModule, const NWChar *szValue) N_NOEXCEPT;
N_API NResult NPluginModuleSetPlug(HNPluginModule hModule, NPluginModulePlugProc pValue) N_NOEXCEPT;
N_API NResult NPluginModuleSetUnplug(HNPluginModule hModule, NPluginModuleUnplugProc pValue) N_NOEXCEPT;
N_API NResult NPluginModuleGetPluginNameA(HNPluginModule hModule, NAChar *szValue, NInt valueLength) N_NOEXCEPT;
N_API NResult NPluginModuleGetPluginNameW(HNPluginModule hModule, NWChar *szValue, NInt valueLength) N_NOEXCEPT;
N_API NResult NPluginModuleGetInterfaceTypeA(HNPluginModule hModule, NAChar *szValue, NInt valueLength) N_NOEXCEPT;
N_API NResult NPluginModuleGetInterfaceTypeW(HNPluginModule hModule, NWChar *szValue, NInt valueLength) N_NOEXCEPT;
N_API NResult NPluginModuleGetIncompatiblePluginsA(HNPluginModule hModule, NAChar *szValue, NInt valueLength) N_NOEXCEPT;
N_API NResult NPluginModuleGetIncompatiblePluginsW(HNPluginModule hModule, NWChar *szValue, NInt valueLength) N_NOEXCEPT;
/* NULL arValues: the count; else the range of each element. */
N_API NResult NPluginModuleGetInterfaceVersions(HNPluginModule hModule, NVersionRange *arValues,
	NInt valueLength) N_NOEXCEPT;
N_API NResult NPluginModuleGetPriority(HNPluginModule hModule, NInt *pValue) N_NOEXCEPT;

/* Plug-ins.  They are made by the manager's add functions only. */
N_API HNType NPluginTypeOf(void) N_NOEXCEPT;
N_API NResult NPluginCreate(HNPluginManager hPluginManager, HNPluginModule hModule, const NWChar *szPath,
	const NWChar *szFileName, HNPlugin *phPlugin) N_NOEXCEPT;
/* Requests under the manager's monitor, followed by the manager's
   re-evaluation when the state changed.  A failing Plug procedure leaves
   npsPlugFailed and is no failure of NPluginPlug.  A plug-in without a
   module has nothing to plug: NPluginPlug fails with -7 "The NPlugin has no
   module" and changes nothing.  That is a plug-in named by a file, one whose
   module was refused as no plug-in module, and one whose module was
   unregistered since (its library unloaded, as by dlclose): such a plug-in
   is unplugged then (its host's notifications run, not the module's
   Unplug) and stays listed, its handle valid, in the final state
   npsNotPluginModule, with -7 and the reason as its error. */
N_API NResult NPluginPlug(HNPlugin hPlugin) N_NOEXCEPT;
N_API NResult NPluginUnplug(HNPlugin hPlugin) N_NOEXCEPT;
/* Remove the plug-in's name from, or add it to, the manager's disabled
   names; a plug-in without a module has no name and fails with -7. */
N_API NResult NPluginEnable(HNPlugin hPlugin) N_NOEXCEPT;
N_API NResult NPluginDisable(HNPlugin hPlugin) N_NOEXCEPT;
N_API NResult NPluginGetFileNameA(HNPlugin hPlugin, NAChar *szValue, NInt valueLength) N_NOEXCEPT;
N_API NResult NPluginGetFileNameW(HNPlugin hPlugin, NWChar *szValue, NInt valueLength) N_NOEXCEPT;
N_API NResult NPluginGetState(HNPlugin hPlugin, NPluginState *pValue) N_NOEXCEPT;
N_API NResult NPluginGetErrorCode(HNPlugin hPlugin, NResult *pValue) N_NOEXCEPT;
/* The kept error record itself; it stays the plug-in's. */
N_API NResult NPluginGetError(HNPlugin hPlugin, HNError *pValue) N_NOEXCEPT;
/* The module, not a new reference; NULL once refused or freed. */
N_API NResult NPluginGetModule(HNPlugin hPlugin, HNPluginModule *pHValue) N_NOEXCEPT;
N_API NResult NPluginGetInterfaceVersion(HNPlugin hPlugin, NVersion *pValue) N_NOEXCEPT;
N_API NResult NPluginGetInterface(HNPlugin hPlugin, const void **pValue) N_NOEXCEPT;
N_API NResult NPluginGetPlugTime(HNPlugin hPlugin, NTimeSpan *pValue) N_NOEXCEPT;
N_API NResult NPluginAddStateChangingCallback(HNPlugin hPlugin, NPluginStateCallback pCallback, void *pParam) N_NOEXCEPT;
N_API NResult NPluginRemoveStateChangingCallback(HNPlugin hPlugin, NPluginStateCallback pCallback,
	void *pParam) N_NOEXCEPT;
N_API NResult NPluginAddStateChangedCallback(HNPlugin hPlugin, NPluginStateCallback pCallback, void *pParam) N_NOEXCEPT;
N_API NResult NPluginRemoveStateChangedCallback(HNPlugin hPlugin, NPluginStateCallback pCallback,
	void *pParam) N_NOEXCEPT;

N_END_C

#endif
