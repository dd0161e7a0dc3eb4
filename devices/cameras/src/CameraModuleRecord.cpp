/*
 * Builds a plug-in module from a record by handing its fields to the module setters one at a time,
 * and formats UTF-16 texts into narrow or wide buffers.
 */
#include "CameraModuleRecord.h"

#include <NCheck.h>
#include <NFormat.h>
#include <NScoped.hpp>

NResult CameraModuleCreate(const CameraModuleRecord &record, HNModule *phModule) noexcept
{
	if (!phModule) return NSetErrorArgNull("phModule");
	*phModule = nullptr;
	NHalfMadeObject module;
	// N_CHECK leaves on the first failed step, so the caller's handle stays null until Release
	// hands over a module whose setters have all succeeded.
	N_CHECK(NPluginModuleCreate(module.Out()));
	N_CHECK(NModuleDefine(module.Get(), &record.description));
	N_CHECK(NPluginModuleSetPluginName(module.Get(), record.szPluginName));
	N_CHECK(NPluginModuleSetInterfaceType(module.Get(), u"NDeviceManager"));
	N_CHECK(NPluginModuleSetPriority(module.Get(), record.priority));
	N_CHECK(NPluginModuleSetIncompatiblePlugins(module.Get(), record.szIncompatiblePlugins));
	N_CHECK(NPluginModuleSetPlug(module.Get(), record.pPlug));
	N_CHECK(NPluginModuleSetUnplug(module.Get(), record.pUnplug));
	// The count is 1 because pInterfaceVersion points to a single entry, not an array.
	N_CHECK(NPluginModuleSetInterfaceVersions(module.Get(), record.pInterfaceVersion, 1));
	module.Release(phModule);
	return N_OK;
}

NInt CameraCopyText(const std::u16string &text, NAChar *szValue, NInt valueSize) noexcept
{
	return NStrFormatDstA(szValue, valueSize, "{NS}", text.c_str());
}

NInt CameraCopyText(const std::u16string &text, NWChar *szValue, NInt valueSize) noexcept
{
	return NStrFormatDstW(szValue, valueSize, u"{NS}", text.c_str());
}
