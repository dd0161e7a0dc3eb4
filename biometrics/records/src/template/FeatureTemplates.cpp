/*
 * Binds the shared template container code to three kinds of record. One constant TemplateMember
 * for each kind gives the magics, the layout of the size field and the record functions, and the
 * public functions pass that constant on. A type's clone slot is called with handles alone, so a
 * small wrapper supplies the member; the voice type leaves that slot empty. New records go through
 * TemplateAddMade, which checks the handles, runs the lambda and hands the result to the template.
 */
#include <NERecord.h>
#include <NLRecord.h>
#include <NSRecord.h>

#include "template/TemplateMemberApi.h"

// The face, iris and voice templates: members without a kind.  Face and
// iris templates clone whatever record object they are given; voice
// records and templates clone only through their own operations.

using namespace Biometrics;

namespace
{

// The last parameter stays unwritten because a face record has no finger or palm kind; it is there
// only to fit the checkRecord pointer, as in the two functions below.
NResult CheckFaceRecord(const void *pBuffer, NSizeType bufferSize, NBool *) noexcept
{
	return NLRecordCheck(pBuffer, bufferSize, nullptr, nullptr);
}

NResult CheckIrisRecord(const void *pBuffer, NSizeType bufferSize, NBool *) noexcept
{
	return NERecordCheck(pBuffer, bufferSize, nullptr, nullptr);
}

NResult CheckVoiceRecord(const void *pBuffer, NSizeType bufferSize, NBool *) noexcept
{
	return NSRecordCheck(pBuffer, bufferSize, nullptr, nullptr);
}

NResult CloneFaceTemplate(HNObject hObject, HNObject *phClonedObject) noexcept;
NResult CloneIrisTemplate(HNObject hObject, HNObject *phClonedObject) noexcept;

// The empty braces leave palmMagic all zeros, and with hasKind false and no checkRecordKind this
// row has no palm side at all.
const TemplateMember faceMember{"NLTemplate", "NLRecord", "NLT_MAX_RECORD_COUNT", "NLTemplate", "phClonedObject",
	{'N', 'L', 'T'}, {}, {'N', 'L', 'R'}, 15, StoredSizeField::U32, false, NLTemplateTypeOf, NLRecordCreateFromMemory,
	NLRecordSaveToMemory, CheckFaceRecord, NObjectClone, nullptr};

// Its reader names the finger template when a total is below the header,
// and its clone step names the clone without the out-pointer's prefix.
const TemplateMember irisMember{"NETemplate", "NERecord", "NET_MAX_RECORD_COUNT", "NFTemplate", "hClonedObject",
	{'N', 'E', 'T'}, {}, {'N', 'E', 'R'}, 16, StoredSizeField::U16, false, NETemplateTypeOf, NERecordCreateFromMemory,
	NERecordSaveToMemory, CheckIrisRecord, NObjectClone, nullptr};

// Records are cloned with NSRecordClone here, where the other two rows use the generic
// NObjectClone.
const TemplateMember voiceMember{"NSTemplate", "NSRecord", "NST_MAX_RECORD_COUNT", "NSTemplate", "phClonedTemplate",
	{'N', 'S', 'T'}, {}, {'N', 'S', 'R'}, 25, StoredSizeField::U32, false, NSTemplateTypeOf, NSRecordCreateFromMemory,
	NSRecordSaveToMemory, CheckVoiceRecord, NSRecordClone, nullptr};

NResult CloneFaceTemplate(HNObject hObject, HNObject *phClonedObject) noexcept
{
	return TemplateClone(faceMember, hObject, phClonedObject);
}

NResult CloneIrisTemplate(HNObject hObject, HNObject *phClonedObject) noexcept
{
	return TemplateClone(irisMember, hObject, phClonedObject);
}

void SetFaceSlots(NType &type) noexcept
{
	SetTemplateSlots(type, CloneFaceTemplate);
}

void SetIrisSlots(NType &type) noexcept
{
	SetTemplateSlots(type, CloneIrisTemplate);
}

// With no clone procedure in the slot, a voice template is copied through NSTemplateClone, which
// calls TemplateClone directly.
void SetVoiceSlots(NType &type) noexcept
{
	SetTemplateSlots(type, nullptr);
}

NType faceTypeRecord;
HNType hNLTemplateType;
NType irisTypeRecord;
HNType hNETemplateType;
NType voiceTypeRecord;
HNType hNSTemplateType;

} // namespace

N_DEFINE_TEMPLATE_MEMBER_API(NLTemplate, faceMember, HNLTemplate, HNLRecord, faceTypeRecord, hNLTemplateType,
	SetFaceSlots)
N_DEFINE_PLAIN_TEMPLATE_MEMBER_API(NLTemplate, faceMember, HNLTemplate)

NResult NLTemplateAddNewRecord(HNLTemplate hTemplate, NUInt32 flags, HNLRecord *phRecord) noexcept
{
	// The lambda ignores the kind it is offered. It runs only after the template and phRecord have
	// been checked, and before the call returns, so capturing flags by reference is sound.
	return TemplateAddMade(faceMember, hTemplate, phRecord,
		[&](NBool, HNObject *phNew) noexcept { return NLRecordCreate(flags, phNew); });
}

N_DEFINE_TEMPLATE_MEMBER_API(NETemplate, irisMember, HNETemplate, HNERecord, irisTypeRecord, hNETemplateType,
	SetIrisSlots)
N_DEFINE_PLAIN_TEMPLATE_MEMBER_API(NETemplate, irisMember, HNETemplate)

NResult NETemplateAddNewRecord(HNETemplate hTemplate, NUInt16 width, NUInt16 height, NUInt32 flags,
	HNERecord *phRecord) noexcept
{
	return TemplateAddMade(irisMember, hTemplate, phRecord,
		[&](NBool, HNObject *phNew) noexcept { return NERecordCreate(width, height, flags, phNew); });
}

N_DEFINE_TEMPLATE_MEMBER_API(NSTemplate, voiceMember, HNSTemplate, HNSRecord, voiceTypeRecord, hNSTemplateType,
	SetVoiceSlots)
N_DEFINE_PLAIN_TEMPLATE_MEMBER_API(NSTemplate, voiceMember, HNSTemplate)

NResult NSTemplateAddNewRecord(HNSTemplate hTemplate, NUInt32 flags, HNSRecord *phRecord) noexcept
{
	return TemplateAddMade(voiceMember, hTemplate, phRecord,
		[&](NBool, HNObject *phNew) noexcept { return NSRecordCreate(flags, phNew); });
}

NResult NSTemplateClone(HNSTemplate hTemplate, HNSTemplate *phClonedTemplate) noexcept
{
	// This is also the clone function that the voice row of the multi-modal template's kind table
	// uses.
	return TemplateClone(voiceMember, hTemplate, phClonedTemplate);
}
