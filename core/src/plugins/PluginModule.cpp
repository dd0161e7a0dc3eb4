// NPluginModule: a module that declares the host interface it plugs into.

#include <NTypeDefinition.h>

#include <NCheck.h>
#include "plugins/PluginRecords.h"
#include "text/TextOut.h"

namespace {

// Storage for the type's record. NPluginModuleTypeOf hands it to NTypeDefine, together with
// SetPluginModuleSlots to fill in the slots that differ from the base type.
NModuleType pluginModuleTypeRecord;
HNType hNPluginModuleType;

// Setters take an unregistered module, getters a registered one.
NResult CheckModule(HNPluginModule hModule, bool mustBeLocked) noexcept
{
	return NModuleCheckLocked(hModule, NPluginModuleTypeOf(), mustBeLocked);
}

// Stores the value as given. Texts and arrays are kept by pointer and not copied, so the caller's
// memory must outlive the module's use of it. Values are not judged here; ValidatePluginModule
// does that later, which lets the setters run in any order.
template <auto field, typename T>
NResult SetField(HNPluginModule hModule, T value) noexcept
{
	N_CHECK(CheckModule(hModule, false));
	NPluginModuleOf(hModule)->*field = value;
	return N_OK;
}

// The field is a template argument, so one body serves the three texts in both character widths.
// The error is cleared first because the exported getters do nothing before calling this.
template <auto field, typename TChar>
NResult GetText(HNPluginModule hModule, TChar *szValue, NInt valueLength) noexcept
{
	NErrorClear();
	N_CHECK(CheckModule(hModule, true));
	return NText::WideTextToDst(NPluginModuleOf(hModule)->*field, szValue, valueLength, "valueLength is insufficient",
		"valueLength");
}

// A plug-in module's text is its plug-in name; the format is not used.
NInt PluginModuleToStringA(HNObject hObject, const NAChar *, NAChar *szValue, NInt valueSize) noexcept
{
	// Goes through the public getter, so it needs a registered module, and asking an unregistered
	// one for its text fails.
	return NPluginModuleGetPluginNameA(hObject, szValue, valueSize);
}

NInt PluginModuleToStringW(HNObject hObject, const NWChar *, NWChar *szValue, NInt valueSize) noexcept
{
	return NPluginModuleGetPluginNameW(hObject, szValue, valueSize);
}

// A failed rule stays as the inner error of the module's own failure.
NResult ValidationError(const char *message) noexcept
{
	return NSetError(N_E_ARGUMENT, message, "hModule", true);
}

// Checks run from the general to the particular, and the first broken rule decides the error.
// Priority has no rule, so any value passes.
NResult ValidatePluginModule(HNModule hModule) noexcept
{
	// Must precede NPluginModuleOf, which is an unchecked cast.
	N_CHECK_TYPE(hModule, NPluginModuleTypeOf);
	const NModuleType *baseRecord = reinterpret_cast<const NModuleType *>(NModuleTypeOf());
	// This function takes over the pValidate slot, so the base type's rules apply only because
	// they are called here through the base record.
	N_CHECK(baseRecord->pValidate(hModule));
	const NPluginModuleInstance *module = NPluginModuleOf(hModule);
	// Either bit is enough: options of 0x20 or 0x40 pass, and options with neither bit fail.
	if ((module->module.options & 0x60) == 0)
		return NSetError(N_E_ARGUMENT, "The specified hModule is DLL and NCore module is not DLL", "hModule");
	// A semicolon is refused in the name because it is allowed in lists of incompatible plug-ins,
	// where it could not be told from part of a name.
	if (N_FAILED(NPluginCheckName(module->szPluginName, false)))
		return ValidationError("The specified hModule PluginName is invalid");
	if (N_FAILED(NPluginCheckInterfaceInfo(module->szInterfaceType, module->arInterfaceVersions,
			module->interfaceVersionCount)))
		return ValidationError("The specified hModule interface info is inalid");
	// NULL means no incompatible plug-ins and passes, but an empty text fails, because
	// NPluginCheckName refuses it.
	if (module->szIncompatiblePlugins && N_FAILED(NPluginCheckName(module->szIncompatiblePlugins, true)))
		return ValidationError("The specified hModule IncompatiblePlugins is invalid");
	// Both procedures are required because the plug and unplug steps call them without testing for
	// NULL.
	if (!module->pPlug) return NSetError(N_E_ARGUMENT, "The specified hModule Plug is NULL", "hModule");
	if (!module->pUnplug) return NSetError(N_E_ARGUMENT, "The specified hModule Unplug is NULL", "hModule");
	return N_OK;
}

void SetPluginModuleSlots(NModuleType &record) noexcept
{
	record.type.pToStringA = PluginModuleToStringA;
	record.type.pToStringW = PluginModuleToStringW;
	record.pValidate = ValidatePluginModule;
}

}

HNType NPluginModuleTypeOf(void) noexcept
{
	return NTypeDefine<NPluginModuleInstance, NModuleInstance, NModuleType>(pluginModuleTypeRecord,
		{.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NModuleTypeOf, .szName = u"NPluginModule",
			.pSetSlots = SetPluginModuleSlots, .phGlobal = &hNPluginModuleType});
}

// The new module is unregistered until its setters have run and it is registered; the getters
// refuse it before that.
NResult NPluginModuleCreate(HNPluginModule *phModule) noexcept
{
	N_CHECK_NULL(phModule);
	*phModule = nullptr;
	N_CHECK(NObjectCreate(NPluginModuleTypeOf(), phModule));
	return N_OK;
}

NResult NPluginModuleSetPluginName(HNPluginModule hModule, const NWChar *szValue) noexcept
{
	return SetField<&NPluginModuleInstance::szPluginName>(hModule, szValue);
}

NResult NPluginModuleSetInterfaceType(HNPluginModule hModule, const NWChar *szValue) noexcept
{
	return SetField<&NPluginModuleInstance::szInterfaceType>(hModule, szValue);
}

// Keeps the pointer to the caller's array, not a copy. A count below one is accepted here and
// refused by ValidatePluginModule.
NResult NPluginModuleSetInterfaceVersions(HNPluginModule hModule, const NInterfaceVersion *arValues,
	NInt valueCount) noexcept
{
	N_CHECK(SetField<&NPluginModuleInstance::arInterfaceVersions>(hModule, arValues));
	// Written without a check of its own: the SetField call above has already verified the module,
	// and returns before this line if it is unsuitable.
	NPluginModuleOf(hModule)->interfaceVersionCount = valueCount;
	return N_OK;
}

// A larger number outranks a smaller one when plug-ins share a name or are incompatible; equal
// numbers outrank neither way.
NResult NPluginModuleSetPriority(HNPluginModule hModule, NInt value) noexcept
{
	return SetField<&NPluginModuleInstance::priority>(hModule, value);
}

// Takes one text with semicolons between the names, or NULL for none.
NResult NPluginModuleSetIncompatiblePlugins(HNPluginModule hModule, const NWChar *szValue) noexcept
{
	return SetField<&NPluginModuleInstance::szIncompatiblePlugins>(hModule, szValue);
}

NResult NPluginModuleSetPlug(HNPluginModule hModule, NPluginModulePlugProc pValue) noexcept
{
	return SetField<&NPluginModuleInstance::pPlug>(hModule, pValue);
}

NResult NPluginModuleSetUnplug(HNPluginModule hModule, NPluginModuleUnplugProc pValue) noexcept
{
	return SetField<&NPluginModuleInstance::pUnplug>(hModule, pValue);
}

NResult NPluginModuleGetPluginNameA(HNPluginModule hModule, NAChar *szValue, NInt valueLength) noexcept
{
	return GetText<&NPluginModuleInstance::szPluginName>(hModule, szValue, valueLength);
}

NResult NPluginModuleGetPluginNameW(HNPluginModule hModule, NWChar *szValue, NInt valueLength) noexcept
{
	return GetText<&NPluginModuleInstance::szPluginName>(hModule, szValue, valueLength);
}

NResult NPluginModuleGetInterfaceTypeA(HNPluginModule hModule, NAChar *szValue, NInt valueLength) noexcept
{
	return GetText<&NPluginModuleInstance::szInterfaceType>(hModule, szValue, valueLength);
}

NResult NPluginModuleGetInterfaceTypeW(HNPluginModule hModule, NWChar *szValue, NInt valueLength) noexcept
{
	return GetText<&NPluginModuleInstance::szInterfaceType>(hModule, szValue, valueLength);
}

NResult NPluginModuleGetIncompatiblePluginsA(HNPluginModule hModule, NAChar *szValue, NInt valueLength) noexcept
{
	return GetText<&NPluginModuleInstance::szIncompatiblePlugins>(hModule, szValue, valueLength);
}

NResult NPluginModuleGetIncompatiblePluginsW(HNPluginModule hModule, NWChar *szValue, NInt valueLength) noexcept
{
	return GetText<&NPluginModuleInstance::szIncompatiblePlugins>(hModule, szValue, valueLength);
}

// Returns the number of ranges on success. A NULL arValues asks for that number alone, so a caller
// can size its array first. The interface pointers are not handed out.
NResult NPluginModuleGetInterfaceVersions(HNPluginModule hModule, NVersionRange *arValues, NInt valueLength) noexcept
{
	NErrorClear();
	N_CHECK(CheckModule(hModule, true));
	const NPluginModuleInstance *module = NPluginModuleOf(hModule);
	return NPluginCopyVersionRanges(module->arInterfaceVersions, module->interfaceVersionCount, arValues, valueLength);
}

NResult NPluginModuleGetPriority(HNPluginModule hModule, NInt *pValue) noexcept
{
	NErrorClear();
	N_CHECK(CheckModule(hModule, true));
	// Tested after the module, so a call with both arguments bad reports the module.
	N_CHECK_NULL(pValue);
	*pValue = NPluginModuleOf(hModule)->priority;
	return N_OK;
}
