/*
 * Describes finger and palm templates to the shared container code, and exposes that code as the
 * NFTemplate functions. One TemplateMember serves both kinds, so the kind travels beside it: as an
 * argument when creating or saving, as a field of the object, or as a value found in stored bytes.
 * A record joins a template only when its impression type suits that kind, which
 * CheckFingerRecordKind decides.
 */
#include <NBiometricTypes.h>
#include <NFTemplate.h>

#include "record/RecordInternal.h"
#include "template/TemplateMemberApi.h"

// Finger and palm templates: the only member with a kind, taken from the
// magic ("NPT" for palms) and from the records' impression types.

using namespace Biometrics;

namespace
{

NResult CheckFingerRecord(const void *pBuffer, NSizeType bufferSize, NBool *pIsPalm) noexcept
{
	NFImpressionType impression{};
	// The impression type is read from the stored bytes without building a record, and a failure
	// returns before *pIsPalm is written.
	N_CHECK(NFRecordGetImpressionTypeMem(pBuffer, bufferSize, &impression));
	*pIsPalm = NFImpressionTypeIsPalm(impression);
	return N_OK;
}

NResult CheckFingerRecordKind(HNObject hRecord, NBool palmTemplate) noexcept
{
	return WithRecord(hRecord, [&](NFRecordData &record) noexcept {
		const auto impression = static_cast<NFImpressionType>(record.impressionType);
		// Each kind has its own positive test, so an impression type must be accepted by the
		// predicate for the template's kind; failing the other predicate is not enough.
		const bool fits = palmTemplate ? NFImpressionTypeIsPalm(impression) : NFImpressionTypeIsFinger(impression);
		return fits ? N_OK : NSetError(N_E_ARGUMENT, "Can not add to palm NFTemplate finger NFRecord or vice versa");
	});
}

NResult CloneTemplate(HNObject hObject, HNObject *phClonedObject) noexcept;

const TemplateMember fingerMember{"NFTemplate", "NFRecord", "NFT_MAX_RECORD_COUNT", "NFTemplate", "phClonedObject",
	{'N', 'F', 'T'}, {'N', 'P', 'T'}, {'N', 'F', 'R'}, 19, StoredSizeField::U16BeforeMajor3, true, NFTemplateTypeOf,
	NFRecordCreateFromMemory, NFRecordSaveToMemory, CheckFingerRecord, NObjectClone, CheckFingerRecordKind};

NResult CloneTemplate(HNObject hObject, HNObject *phClonedObject) noexcept
{
	return TemplateClone(fingerMember, hObject, phClonedObject);
}

void SetSlots(NType &type) noexcept
{
	SetTemplateSlots(type, CloneTemplate);
}

NType templateTypeRecord;
HNType hNFTemplateType;

} // namespace

N_DEFINE_TEMPLATE_MEMBER_API(NFTemplate, fingerMember, HNFTemplate, HNFRecord, templateTypeRecord, hNFTemplateType,
	SetSlots)

NResult NFTemplateCreateEx(NBool isPalm, NUInt32, HNFTemplate *phTemplate) noexcept
{
	// The kind is given to the new object here; NFTemplateCreate is the same call fixed to
	// fingers.
	return TemplateCreate(fingerMember, isPalm, phTemplate);
}

NResult NFTemplateCreate(HNFTemplate *phTemplate) noexcept
{
	return TemplateCreate(fingerMember, NFalse, phTemplate);
}

NResult NFTemplateIsPalm(HNFTemplate hTemplate, NBool *pValue) noexcept
{
	// The instance check must come before TemplateOf, which casts the handle without looking at
	// it.
	N_CHECK(NCheckInstance(hTemplate, NFTemplateTypeOf(), "hTemplate"));
	N_CHECK_NULL(pValue);
	*pValue = TemplateOf(hTemplate).isPalm;
	return N_OK;
}

NResult NFTemplateAddNewRecord(HNFTemplate hTemplate, NUInt16 width, NUInt16 height, NUInt16 horzResolution,
	NUInt16 vertResolution, NUInt32 flags, HNFRecord *phRecord) noexcept
{
	// TemplateAddMade passes in the template's own kind, so the new record is created as finger or
	// palm to match without the caller saying which.
	return TemplateAddMade(fingerMember, hTemplate, phRecord, [&](NBool isPalm, HNObject *phNew) noexcept {
		return NFRecordCreateEx(isPalm, width, height, horzResolution, vertResolution, flags, phNew);
	});
}

NResult NFTemplateCalculateSize(NBool, NInt recordCount, const NSizeType *arRecordSizes, NSizeType *pSize) noexcept
{
	// The kind is dropped because finger and palm templates of the same record sizes take the same
	// space.
	return TemplateCalculateSize(fingerMember, recordCount, arRecordSizes, pSize);
}

NResult NFTemplateSaveFromRecords(NBool isPalm, NInt recordCount, const void *const *arpRecords,
	const NSizeType *arRecordSizes, void *pBuffer, NSizeType bufferSize, NSizeType *pSize) noexcept
{
	return TemplateSaveFromRecords(fingerMember, isPalm, recordCount, arpRecords, arRecordSizes, pBuffer, bufferSize,
		pSize);
}

NResult NFTemplateReadMemory(const void *pBuffer, NSizeType bufferSize, NBool *pIsPalm, NUInt16 *pVersion,
	NUInt32 *pSize, NByte *pHeaderSize, NInt *pRecordCount, const void **arpRecords, NSizeType *arRecordSizes) noexcept
{
	StoredTemplate stored{};
	NResult result = TemplateReadMemory(fingerMember, pBuffer, bufferSize, &stored, arpRecords, arRecordSizes);
	// The result is not checked first: failures go to ReportStoredTemplate too, and the zeroed
	// struct gives it defined values even if the read stopped early.
	return ReportStoredTemplate(result, stored, pIsPalm, pVersion, pSize, pHeaderSize, pRecordCount);
}

NResult NFTemplateCheck(const void *pBuffer, NSizeType bufferSize, NBool *pIsPalm, NBool *pIsRecord) noexcept
{
	return TemplateCheck(fingerMember, pBuffer, bufferSize, pIsPalm, pIsRecord);
}

NResult NFTemplateIsPalmMem(const void *pBuffer, NSizeType bufferSize, NBool *pValue) noexcept
{
	N_CHECK_NULL(pBuffer);
	N_CHECK_NULL(pValue);
	// No answer about bare records is asked for, hence the null last argument.
	return TemplateCheck(fingerMember, pBuffer, bufferSize, pValue, nullptr);
}
