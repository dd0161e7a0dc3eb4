/*
 * Turns one member description into a set of handle functions, so that members differ only in the
 * names and values given to two macros. Apart from the type function, the first macro's functions
 * forward their arguments to a shared Template function with the member put in front. The second
 * macro adds creation, size calculation, saving, reading and checking for members without a kind,
 * passing NFalse where the shared function asks for one. Its ReadMemory collects the parsed header
 * in a StoredTemplate and lets ReportStoredTemplate copy the fields out.
 */
#ifndef TEMPLATE_MEMBER_API_H_INCLUDED
#define TEMPLATE_MEMBER_API_H_INCLUDED

// The handle API of one template member over the family's operations; a
// member's source file names its member description, record type and type
// record once.

#include <NBiometrics.h>
#include <NTypeDefinition.h>

#include "template/TemplateFamily.h"

// HTemplate and HRecord must name the same type as HNObject, since pointers to them go to HNObject
// * parameters without a cast. GetSize has no calculation of its own: it calls
// TemplateSaveToMemory with a null buffer of size 0, so it must be given the same flags as the
// later save for the two sizes to agree. TypeOf forms the type's UTF-16 name by joining an empty u
// literal with the stringized prefix, which makes the prefix part of the registered type and not
// just of the function names.
#define N_DEFINE_TEMPLATE_MEMBER_API(Prefix, member, HTemplate, HRecord, typeRecord, hGlobal, setSlots) \
	HNType Prefix##TypeOf(void) noexcept \
	{ \
		return NTypeDefine<Biometrics::TemplateData>(typeRecord, {.pModuleOf = NBiometricsModuleOf, \
			.pBaseTypeOf = NObjectTypeOf, .szName = u"" #Prefix, .pSetSlots = setSlots, .phGlobal = &hGlobal}); \
	} \
	NResult Prefix##CreateFromMemory(const void *pBuffer, NSizeType bufferSize, NUInt32 flags, NSizeType *pSize, \
		HTemplate *phTemplate) noexcept \
	{ \
		return Biometrics::TemplateCreateFromMemory(member, pBuffer, bufferSize, flags, pSize, phTemplate); \
	} \
	NResult Prefix##GetRecordCount(HTemplate hTemplate, NInt *pValue) noexcept \
	{ \
		return Biometrics::TemplateGetRecordCount(member, hTemplate, pValue); \
	} \
	NResult Prefix##GetRecord(HTemplate hTemplate, NInt index, HRecord *phValue) noexcept \
	{ \
		return Biometrics::TemplateGetRecord(member, hTemplate, index, phValue); \
	} \
	NResult Prefix##GetRecordCapacity(HTemplate hTemplate, NInt *pValue) noexcept \
	{ \
		return Biometrics::TemplateGetRecordCapacity(member, hTemplate, pValue); \
	} \
	NResult Prefix##SetRecordCapacity(HTemplate hTemplate, NInt value) noexcept \
	{ \
		return Biometrics::TemplateSetRecordCapacity(member, hTemplate, value); \
	} \
	NResult Prefix##AddRecordFromMemory(HTemplate hTemplate, const void *pBuffer, NSizeType bufferSize, \
		NUInt32 flags, NSizeType *pSize, HRecord *phRecord) noexcept \
	{ \
		return Biometrics::TemplateAddRecordFromMemory(member, hTemplate, pBuffer, bufferSize, flags, pSize, phRecord); \
	} \
	NResult Prefix##AddRecordCopy(HTemplate hTemplate, HRecord hSrcRecord, HRecord *phRecord) noexcept \
	{ \
		return Biometrics::TemplateAddRecordCopy(member, hTemplate, hSrcRecord, phRecord); \
	} \
	NResult Prefix##RemoveRecord(HTemplate hTemplate, NInt index) noexcept \
	{ \
		return Biometrics::TemplateRemoveRecord(member, hTemplate, index); \
	} \
	NResult Prefix##Clear(HTemplate hTemplate) noexcept \
	{ \
		return Biometrics::TemplateClear(member, hTemplate); \
	} \
	NResult Prefix##SaveToMemory(HTemplate hTemplate, void *pBuffer, NSizeType bufferSize, NUInt32 flags, \
		NSizeType *pSize) noexcept \
	{ \
		return Biometrics::TemplateSaveToMemory(member, hTemplate, pBuffer, bufferSize, flags, pSize); \
	} \
	NResult Prefix##GetSize(HTemplate hTemplate, NUInt32 flags, NSizeType *pSize) noexcept \
	{ \
		return Biometrics::TemplateSaveToMemory(member, hTemplate, nullptr, 0, flags, pSize); \
	} \
	NResult Prefix##GetRecordCountMem(const void *pBuffer, NSizeType bufferSize, NInt *pValue) noexcept \
	{ \
		return Biometrics::TemplateGetRecordCountMem(member, pBuffer, bufferSize, pValue); \
	} \
	NResult Prefix##Validate(const void *pBuffer, NSizeType bufferSize) noexcept \
	{ \
		return Biometrics::TemplateValidate(member, pBuffer, bufferSize); \
	}

namespace Biometrics
{

// Hands what a stored template holds to the out-pointers that were given.
inline NResult ReportStoredTemplate(NResult result, const StoredTemplate &stored, NBool *pIsPalm, NUInt16 *pVersion,
	NUInt32 *pSize, NByte *pHeaderSize, NInt *pRecordCount) noexcept
{
	// The header fields go out before the result is tested, so a failed read still tells how far
	// it got. With version byte 0x13 and a buffer shorter than the stored total, the version comes
	// out as 0x0103 while size, header size and count are still 0.
	if (pVersion) *pVersion = stored.version;
	if (pSize) *pSize = stored.size;
	if (pHeaderSize) *pHeaderSize = stored.headerSize;
	if (pRecordCount) *pRecordCount = stored.recordCount;
	// From here on the read has succeeded; a failure leaves the caller's kind untouched.
	if (N_FAILED(result)) return NPassError(result);
	// The kind is settled only at the end of a successful read, so unlike the header fields it has
	// no partial value to report.
	if (pIsPalm) *pIsPalm = stored.isPalm;
	return N_OK;
}

}

// The operations of the members without a finger or palm kind.
#define N_DEFINE_PLAIN_TEMPLATE_MEMBER_API(Prefix, member, HTemplate) \
	NResult Prefix##CreateEx(NUInt32, HTemplate *phTemplate) noexcept \
	{ \
		return Biometrics::TemplateCreate(member, NFalse, phTemplate); \
	} \
	NResult Prefix##Create(HTemplate *phTemplate) noexcept \
	{ \
		return Biometrics::TemplateCreate(member, NFalse, phTemplate); \
	} \
	NResult Prefix##CalculateSize(NInt recordCount, const NSizeType *arRecordSizes, NSizeType *pSize) noexcept \
	{ \
		return Biometrics::TemplateCalculateSize(member, recordCount, arRecordSizes, pSize); \
	} \
	NResult Prefix##SaveFromRecords(NInt recordCount, const void *const *arpRecords, const NSizeType *arRecordSizes, \
		void *pBuffer, NSizeType bufferSize, NSizeType *pSize) noexcept \
	{ \
		return Biometrics::TemplateSaveFromRecords(member, NFalse, recordCount, arpRecords, arRecordSizes, pBuffer, \
			bufferSize, pSize); \
	} \
	NResult Prefix##ReadMemory(const void *pBuffer, NSizeType bufferSize, NUInt16 *pVersion, NUInt32 *pSize, \
		NByte *pHeaderSize, NInt *pRecordCount, const void **arpRecords, NSizeType *arRecordSizes) noexcept \
	{ \
		Biometrics::StoredTemplate stored{}; \
		NResult result = Biometrics::TemplateReadMemory(member, pBuffer, bufferSize, &stored, arpRecords, arRecordSizes); \
		return Biometrics::ReportStoredTemplate(result, stored, nullptr, pVersion, pSize, pHeaderSize, pRecordCount); \
	} \
	NResult Prefix##Check(const void *pBuffer, NSizeType bufferSize, NBool *pIsRecord) noexcept \
	{ \
		return Biometrics::TemplateCheck(member, pBuffer, bufferSize, nullptr, pIsRecord); \
	}

#endif
