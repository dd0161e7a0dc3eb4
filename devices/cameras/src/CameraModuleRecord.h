#ifndef CAMERA_MODULE_RECORD_H_INCLUDED
#define CAMERA_MODULE_RECORD_H_INCLUDED

// The records every camera module registers and the text entries they
// share: the plug-in module built from a description, and texts copied into
// a caller's buffer in either width.

#include <NModules.h>
#include <NPlugins.h>

#include <string>

struct CameraModuleRecord
{
	NModuleDescription description;
	const NWChar *szPluginName;
	NInt priority;
	const NWChar *szIncompatiblePlugins;
	NPluginModulePlugProc pPlug;
	NPluginModuleUnplugProc pUnplug;
	const NInterfaceVersion *pInterfaceVersion;
};

// A module's create callback over its record.
NResult CameraModuleCreate(const CameraModuleRecord &record, HNModule *phModule) noexcept;

// Copies a text into a caller's buffer (NULL measures), converting widths.
NInt CameraCopyText(const std::u16string &text, NAChar *szValue, NInt valueSize) noexcept;
NInt CameraCopyText(const std::u16string &text, NWChar *szValue, NInt valueSize) noexcept;

#endif
