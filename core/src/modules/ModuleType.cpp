/*
 * Defines the NModule object type and the checks a module must pass to be registered.
 * NModuleTypeOf builds the type record, and SetModuleSlots puts the text and validation procedures
 * into it. NModuleValidate later finds the validation through the object's own type.
 */
#include "modules/ModuleRecord.h"

#include <NTypeDefinition.h>

#include <NCheck.h>
#include "text/TextOut.h"

namespace {

NModuleType moduleTypeRecord;
HNType hNModuleType;

// A module's text is its name.
template <typename TChar>
NInt ModuleToString(HNObject hObject, const TChar *, TChar *szValue, NInt valueSize) noexcept
{
	// Read straight from the record, without the lock check of the getters, so an unregistered
	// module has a text too.
	const NWChar *name = NModuleFromHandle(hObject)->szName;
	return NText::WideTextToDst(name, szValue, valueSize, "valueSize is insufficient", "valueSize");
}

NResult ValidateModule(HNModule hModule) noexcept
{
	N_CHECK_TYPE(hModule, NModuleTypeOf);
	NModuleInstance *module = NModuleFromHandle(hModule);
	// Only the bits under the mask are compared; other option bits may differ freely.
	if ((module->options & N_MODULE_OPTIONS_CORE_MASK) != N_MODULE_OPTIONS_CORE)
		return NSetError(N_E_ARGUMENT, "The specified hModule options are incompatible with NCore module options", "hModule");
	// Zero is allowed in all four version parts; -1 is the first value refused.
	if (module->versionMajor < 0)
		return NSetError(N_E_ARGUMENT, "The specified hModule VersionMajor is less than zero", "hModule");
	if (module->versionMinor < 0)
		return NSetError(N_E_ARGUMENT, "The specified hModule VersionMinor is less than zero", "hModule");
	if (module->versionBuild < 0)
		return NSetError(N_E_ARGUMENT, "The specified hModule VersionBuild is less than zero", "hModule");
	if (module->versionRevision < 0)
		return NSetError(N_E_ARGUMENT, "The specified hModule VersionRevision is less than zero", "hModule");
	// With nothing deferred, NModuleCheckInit can return at once without taking the registry lock.
	// A plain store is enough, as registration validates before it publishes the handle.
	if (!module->pDeferredInit)
		module->isInitialized = NTrue;
	return N_OK;
}

void SetModuleSlots(NModuleType &record) noexcept
{
	record.type.pToStringA = ModuleToString<NAChar>;
	record.type.pToStringW = ModuleToString<NWChar>;
	record.pValidate = ValidateModule;
}

} // namespace

HNType NModuleTypeOf(void) noexcept
{
	return NTypeDefine<NModuleInstance>(moduleTypeRecord, {.pModuleOf = NCoreModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NModule", .pSetSlots = SetModuleSlots,
		.phGlobal = &hNModuleType});
}

NResult NModuleValidate(HNModule hModule) noexcept
{
	N_CHECK_TYPE(hModule, NModuleTypeOf);
	NObject *header = reinterpret_cast<NObject *>(hModule);
	// The cast relies on NType being the first member of NModuleType, so the record of a type
	// derived from NModule must begin with an NModuleType.
	return reinterpret_cast<const NModuleType *>(header->hType)->pValidate(hModule);
}
