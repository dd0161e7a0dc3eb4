#ifndef N_DEVICES_PLUGIN_HOOKS_H_INCLUDED
#define N_DEVICES_PLUGIN_HOOKS_H_INCLUDED

// The five hooks by which the plug-in manager tells the library that a
// device module is checked, asked for, plugged or unplugged.  All run under
// the plug-in lock, the plug-in manager's monitor.

#include <NPlugins.h>

NResult DevicesCheckInterfaceHook(HNPlugin hPlugin) noexcept;
NResult DevicesIsPluginWantedHook(HNPlugin hPlugin, NBool *pValue) noexcept;
void DevicesPluggedHook(HNPlugin hPlugin) noexcept;
void DevicesUnpluggingHook(HNPlugin hPlugin) noexcept;
void DevicesUnpluggedHook(HNPlugin hPlugin) noexcept;

#endif
