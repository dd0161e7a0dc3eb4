#ifndef TEMPLATE_FAMILY_H_INCLUDED
#define TEMPLATE_FAMILY_H_INCLUDED

// The template containers of finger or palm, face, iris and voice records:
// one object model, one stored container and one set of operations, told
// apart by a member description (its names, magics, record operations and
// the finger or palm kind that only finger templates have).

#include <NCheck.h>
#include <NList.h>
#include <NObject.h>

namespace Biometrics
{

constexpr NInt templateMaxRecordCount = 255;
constexpr NSizeType templateHeaderSize = 10;
// Bit 0x100 of the flags: only the first record is read or saved.
constexpr NUInt32 templateFirstRecordOnly = 0x100;

struct TemplateData
{
	NObject header;
	NInt32 isPalm;
	NList records; // HNObject, owned
};

inline TemplateData &TemplateOf(HNObject hTemplate) noexcept
{
	return *reinterpret_cast<TemplateData *>(hTemplate);
}

// Where a stored record keeps its total size.
enum class StoredSizeField
{
	U16,
	U32,
	U16BeforeMajor3,
};

struct TemplateMember
{
	const char *name;          // "NFTemplate"
	const char *recordName;    // "NFRecord"
	const char *limitName;     // "NFT_MAX_RECORD_COUNT"
	const char *sizeName;      // the template named by the short-total message
	const char *cloneParam;    // the out-pointer its clone step names
	NByte magic[3];
	NByte palmMagic[3];        // finger templates only; zeros elsewhere
	NByte recordMagic[3];
	NSizeType smallestRecord;
	StoredSizeField sizeField;
	bool hasKind;              // finger or palm
	HNType (*typeOf)(void);
	NResult (*createRecordFromMemory)(const void *pBuffer, NSizeType bufferSize, NUInt32 flags, NSizeType *pSize,
		HNObject *phRecord);
	NResult (*saveRecord)(HNObject hRecord, void *pBuffer, NSizeType bufferSize, NUInt32 flags, NSizeType *pSize);
	// The quick check of a bare stored record; pIsPalm only for finger
	// templates.
	NResult (*checkRecord)(const void *pBuffer, NSizeType bufferSize, NBool *pIsPalm);
	NResult (*cloneRecord)(HNObject hRecord, HNObject *phClone);
	// Finger templates: the record's type and kind fit the template; NULL
	// elsewhere.
	NResult (*checkRecordKind)(HNObject hRecord, NBool palmTemplate);
};

// What a stored template (or a bare record) holds.
struct StoredTemplate
{
	NBool isPalm;
	NUInt16 version;
	NUInt32 size;
	NByte headerSize;
	NInt recordCount;
};

// ---- stored buffers

NResult TemplateCalculateSize(const TemplateMember &member, NInt recordCount, const NSizeType *arRecordSizes,
	NSizeType *pSize) noexcept;
NResult TemplateSaveFromRecords(const TemplateMember &member, NBool isPalm, NInt recordCount,
	const void *const *arpRecords, const NSizeType *arRecordSizes, void *pBuffer, NSizeType bufferSize,
	NSizeType *pSize) noexcept;
// The record arrays may be NULL; when either is given both are filled.
NResult TemplateReadMemory(const TemplateMember &member, const void *pBuffer, NSizeType bufferSize,
	StoredTemplate *pStored, const void **arpRecords, NSizeType *arRecordSizes) noexcept;
NResult TemplateCheck(const TemplateMember &member, const void *pBuffer, NSizeType bufferSize, NBool *pIsPalm,
	NBool *pIsRecord) noexcept;
NResult TemplateGetRecordCountMem(const TemplateMember &member, const void *pBuffer, NSizeType bufferSize,
	NInt *pValue) noexcept;
NResult TemplateValidate(const TemplateMember &member, const void *pBuffer, NSizeType bufferSize) noexcept;

// ---- objects

void SetTemplateSlots(NType &type, NTypeCloneProc pClone) noexcept;
NResult TemplateCreate(const TemplateMember &member, NBool isPalm, HNObject *phTemplate) noexcept;
NResult TemplateCreateFromMemory(const TemplateMember &member, const void *pBuffer, NSizeType bufferSize,
	NUInt32 flags, NSizeType *pSize, HNObject *phTemplate) noexcept;
NResult TemplateClone(const TemplateMember &member, HNObject hTemplate, HNObject *phClonedObject) noexcept;
NResult TemplateGetRecordCount(const TemplateMember &member, HNObject hTemplate, NInt *pValue) noexcept;
NResult TemplateGetRecord(const TemplateMember &member, HNObject hTemplate, NInt index, HNObject *phValue) noexcept;
NResult TemplateGetRecordCapacity(const TemplateMember &member, HNObject hTemplate, NInt *pValue) noexcept;
NResult TemplateSetRecordCapacity(const TemplateMember &member, HNObject hTemplate, NInt value) noexcept;
// Adds a record made by make (which gets the template's kind), freeing it
// when the add fails.
template <typename TMake>
NResult TemplateAddMade(const TemplateMember &member, HNObject hTemplate, HNObject *phRecord, TMake make) noexcept;
NResult TemplateAddRecordFromMemory(const TemplateMember &member, HNObject hTemplate, const void *pBuffer,
	NSizeType bufferSize, NUInt32 flags, NSizeType *pSize, HNObject *phRecord) noexcept;
NResult TemplateAddRecordCopy(const TemplateMember &member, HNObject hTemplate, HNObject hSrcRecord,
	HNObject *phRecord) noexcept;
NResult TemplateRemoveRecord(const TemplateMember &member, HNObject hTemplate, NInt index) noexcept;
NResult TemplateClear(const TemplateMember &member, HNObject hTemplate) noexcept;
NResult TemplateSaveToMemory(const TemplateMember &member, HNObject hTemplate, void *pBuffer, NSizeType bufferSize,
	NUInt32 flags, NSizeType *pSize) noexcept;

// Adds a record the caller made; frees it when the template refuses it.
NResult TemplateAdopt(const TemplateMember &member, TemplateData &data, HNObject hRecord) noexcept;

template <typename TMake>
NResult TemplateAddMade(const TemplateMember &member, HNObject hTemplate, HNObject *phRecord, TMake make) noexcept
{
	N_CHECK(NCheckInstance(hTemplate, member.typeOf(), "hTemplate"));
	N_CHECK_NULL(phRecord);
	*phRecord = nullptr;
	TemplateData &data = TemplateOf(hTemplate);
	HNObject hRecord = nullptr;
	N_CHECK(make(data.isPalm, &hRecord));
	N_CHECK(TemplateAdopt(member, data, hRecord));
	*phRecord = hRecord;
	return N_OK;
}

}

#endif
