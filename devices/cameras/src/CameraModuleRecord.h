#ifndef CAMERA_MODULE_RECORD_H_INCLUDED
#define CAMERA_MODULE_RECORD_H_INCLUDED

// The records every camera module registers and the text entries they
// share: the plug-in module built from a module's texts and operation table,
// and texts copied into a caller's buffer in either width.

#include <CameraModule.h>
#include <NModules.h>
#include <NPlugins.h>

#include <string>

// What tells one camera module's record from another's; company, copyright
// and version are those of every camera module.
struct CameraModuleTexts
{
	const NWChar *szName;
	const NWChar *szTitle;
	const NWChar *szPluginName;
	const NWChar *szProduct = u"Kelvarith Devices Camera Modules";
	NInt priority = 0;
	const NWChar *szIncompatiblePlugins = nullptr;
	NUInt32 options = 0x24;
};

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

// A module's create callback over its texts and the instance's entries; the
// table is made once and kept, since the module refers to it.
template <CameraModule &(*module)(), HNModule (*moduleOf)(), NDeviceModuleOperations (*makeOperations)(),
	const CameraModuleTexts &texts>
NResult CameraModuleCreate(HNModule *phModule) noexcept
{
	using Entries = CameraModuleEntries<module, moduleOf>;
	static const NDeviceModuleOperations operations = makeOperations();
	static const NInterfaceVersion interfaceVersion = {
		{N_DEVICE_INTERFACE_VERSION_1_1, N_DEVICE_INTERFACE_VERSION_1_0}, &operations};
	static const CameraModuleRecord record = {{texts.options, Entries::Init, nullptr, Entries::Uninit, texts.szName,
												  texts.szTitle, texts.szProduct, u"Kelvarith",
												  u"Copyright (C) Kelvarith. All rights reserved.", 4, 1, 0, 0},
		texts.szPluginName, texts.priority, texts.szIncompatiblePlugins, Entries::Plug, Entries::Unplug,
		&interfaceVersion};
	return CameraModuleCreate(record, phModule);
}

// Copies a text into a caller's buffer (NULL measures), converting widths.
NInt CameraCopyText(const std::u16string &text, NAChar *szValue, NInt valueSize) noexcept;
NInt CameraCopyText(const std::u16string &text, NWChar *szValue, NInt valueSize) noexcept;

#endif
