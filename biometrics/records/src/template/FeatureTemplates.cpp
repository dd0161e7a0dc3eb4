#include <NERecord.h>
#include <NLRecord.h>

#include "template/TemplateMemberApi.h"

// The face and iris templates: members without a kind, cloning whatever
// record object they are given.

using namespace Biometrics;

namespace
{

NResult CheckFaceRecord(const void *pBuffer, NSizeType bufferSize, NBool *) noexcept
{
	return NLRecordCheck(pBuffer, bufferSize, nullptr, nullptr);
}

NResult CheckIrisRecord(const void *pBuffer, NSizeType bufferSize, NBool *) noexcept
{
	return NERecordCheck(pBuffer, bufferSize, nullptr, nullptr);
}

NResult CloneFaceTemplate(HNObject hObject, HNObject *phClonedObject) noexcept;
NResult CloneIrisTemplate(HNObject hObject, HNObject *phClonedObject) noexcept;

const TemplateMember faceMember{"NLTemplate", "NLRecord", "NLT_MAX_RECORD_COUNT", "NLTemplate", "phClonedObject",
	{'N', 'L', 'T'}, {}, {'N', 'L', 'R'}, 15, StoredSizeField::U32, false, NLTemplateTypeOf, NLRecordCreateFromMemory,
	NLRecordSaveToMemory, CheckFaceRecord, NObjectClone, nullptr};

// Its reader names the finger template when a total is below the header,
// and its clone step names the clone without the out-pointer's prefix.
const TemplateMember irisMember{"NETemplate", "NERecord", "NET_MAX_RECORD_COUNT", "NFTemplate", "hClonedObject",
	{'N', 'E', 'T'}, {}, {'N', 'E', 'R'}, 16, StoredSizeField::U16, false, NETemplateTypeOf, NERecordCreateFromMemory,
	NERecordSaveToMemory, CheckIrisRecord, NObjectClone, nullptr};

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

NType faceTypeRecord;
HNType hNLTemplateType;
NType irisTypeRecord;
HNType hNETemplateType;

} // namespace

N_DEFINE_TEMPLATE_MEMBER_API(NLTemplate, faceMember, HNLTemplate, HNLRecord, faceTypeRecord, hNLTemplateType,
	SetFaceSlots)
N_DEFINE_PLAIN_TEMPLATE_MEMBER_API(NLTemplate, faceMember, HNLTemplate)

NResult NLTemplateAddNewRecord(HNLTemplate hTemplate, NUInt32 flags, HNLRecord *phRecord) noexcept
{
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
