/*
 * Keeps a template as an object whose list owns its record handles, and moves such objects to and
 * from stored bytes. Loading and cloning both go through MakeTemplate, which creates an empty
 * template and fills it by passing each new record to TemplateAdopt, where the kind and count
 * rules are applied. Saving runs the other way: the records write themselves into the output and
 * TemplateSaveFromRecords puts the header in front. The handle functions check the template's type
 * before they touch its data.
 */
#include <NCreateVerified.h>

#include "template/TemplateFamily.h"
#include "template/TemplateMessage.h"

#include <algorithm>

// Template objects: a list of owned record handles of one member's record
// kind, at most 255 of them.

namespace Biometrics
{

namespace
{

constexpr NSizeType handleSize = sizeof(HNObject);

NResult InitTemplateLevel(HNObject hObject) noexcept
{
	return NListInit(&TemplateOf(hObject).records, handleSize);
}

// The pointer leads into the list's own storage, so fetch it again after a change to the list,
// which may move the items.
HNObject *RecordsOf(TemplateData &data) noexcept
{
	return static_cast<HNObject *>(data.records.items);
}

// The count drops to 0 only after the loop, which needs it; the list's storage is kept, so a
// cleared template can be filled again.
void FreeRecords(HNObject hTemplate) noexcept
{
	TemplateData &data = TemplateOf(hTemplate);
	for (NInt i = 0; i < data.records.count; ++i) NObjectFreeOwned(hTemplate, RecordsOf(data)[i]);
	data.records.count = 0;
}

// The records go first, because the list storage released next holds the only handles the template
// has to them.
void DisposeTemplateLevel(HNObject hObject) noexcept
{
	FreeRecords(hObject);
	NListDispose(&TemplateOf(hObject).records);
}

template <typename TWork>
NResult WithTemplate(const TemplateMember &member, HNObject hTemplate, TWork work) noexcept
{
	// The type check must come before TemplateOf, which treats the handle as template data.
	N_CHECK(NCheckInstance(hTemplate, member.typeOf(), "hTemplate"));
	return work(TemplateOf(hTemplate));
}

// Fills a new template through fill, freeing it when fill fails.
template <typename TFill>
NResult MakeTemplate(const TemplateMember &member, NBool isPalm, HNObject *phTemplate, TFill fill) noexcept
{
	HNObject hTemplate = nullptr;
	N_CHECK(TemplateCreate(member, isPalm, &hTemplate));
	NResult result = fill(hTemplate, TemplateOf(hTemplate));
	if (N_FAILED(result))
	{
		// Freeing the template also disposes of the records adopted before the failure, so fill
		// need not undo its own work.
		NObjectFree(hTemplate);
		return NPassError(result);
	}
	*phTemplate = hTemplate;
	// The caller's pointer is set only once filling is complete, so a half-filled template is not
	// handed out.
	return N_OK;
}

} // namespace

// A null pClone makes the type non-cloneable and leaves its clone slot as it was.
void SetTemplateSlots(NType &type, NTypeCloneProc pClone) noexcept
{
	type.isCloneable = pClone ? NTrue : NFalse;
	type.pInit = InitTemplateLevel;
	type.pDispose = DisposeTemplateLevel;
	if (pClone) type.pClone = pClone;
}

NResult TemplateCreate(const TemplateMember &member, NBool isPalm, HNObject *phTemplate) noexcept
{
	N_CHECK_NULL(phTemplate);
	return NCreateVerified(member.typeOf(), phTemplate, [&](HNObject hTemplate) noexcept {
		// A member without a kind stays NFalse whatever the caller passed.
		TemplateOf(hTemplate).isPalm = member.hasKind && isPalm ? NTrue : NFalse;
		return N_OK;
	});
}

// Takes over hRecord whatever the outcome: on success the template owns it, on failure it is freed
// here, so callers must not free or use it after an error. Each step runs only if those before it
// succeeded.
NResult TemplateAdopt(const TemplateMember &member, TemplateData &data, HNObject hRecord) noexcept
{
	HNObject hTemplate = &data.header;
	NResult result = N_OK;
	if (member.checkRecordKind) result = member.checkRecordKind(hRecord, data.isPalm);
	// The stored count is a single byte, so with 255 records held the next one is refused.
	if (N_SUCCEEDED(result) && data.records.count >= templateMaxRecordCount)
		result = NSetError(N_E_INVALID_OPERATION, TemplateMessage("%s already contains %s records", member.name,
			member.limitName));
	if (N_SUCCEEDED(result)) result = NObjectOwn(hTemplate, hRecord);
	if (N_SUCCEEDED(result))
	{
		result = NListAdd(&data.records, handleSize, &hRecord);
		// Undoes the ownership just taken, since the list has no entry for the record.
		if (N_FAILED(result)) NObjectDisown(hTemplate, hRecord);
	}
	if (N_FAILED(result))
	{
		NObjectFreeOwned(hTemplate, hRecord);
		return NPassError(result);
	}
	return N_OK;
}

NResult TemplateCreateFromMemory(const TemplateMember &member, const void *pBuffer, NSizeType bufferSize,
	NUInt32 flags, NSizeType *pSize, HNObject *phTemplate) noexcept
{
	if (pSize) *pSize = 0;
	N_CHECK_NULL(phTemplate);
	*phTemplate = nullptr;
	N_CHECK_NULL(pBuffer);
	StoredTemplate stored{};
	// The first pass, without arrays, reads only the header or recognises a bare record; it yields
	// the kind, which is needed before the template can be created.
	N_CHECK(TemplateReadMemory(member, pBuffer, bufferSize, &stored, nullptr, nullptr));
	return MakeTemplate(member, stored.isPalm, phTemplate, [&](HNObject, TemplateData &data) noexcept {
		// With the first-record flag, a stored count of 3 becomes 1 and a count of 0 stays 0.
		const NInt count = flags & templateFirstRecordOnly ? std::min<NInt>(stored.recordCount, 1) : stored.recordCount;
		N_CHECK(NListEnsureCapacity(&data.records, handleSize, count));
		const void *records[templateMaxRecordCount];
		NSizeType sizes[templateMaxRecordCount];
		// The second pass walks the whole buffer even when one record is wanted, so a malformed
		// later record still fails the load. The arrays have room for the largest count a header
		// byte can hold.
		N_CHECK(TemplateReadMemory(member, pBuffer, bufferSize, &stored, records, sizes));
		if (pSize) *pSize = stored.size;
		for (NInt i = 0; i < count; ++i)
		{
			HNObject hRecord = nullptr;
			N_CHECK(member.createRecordFromMemory(records[i], sizes[i], flags, nullptr, &hRecord));
			N_CHECK(TemplateAdopt(member, data, hRecord));
		}
		return N_OK;
	});
}

NResult TemplateClone(const TemplateMember &member, HNObject hTemplate, HNObject *phClonedObject) noexcept
{
	N_CHECK(NCheckInstance(hTemplate, member.typeOf(), "hTemplate"));
	if (!phClonedObject)
		return NSetError(N_E_ARGUMENT_NULL, TemplateMessage("%s is NULL", member.cloneParam), member.cloneParam);
	*phClonedObject = nullptr;
	TemplateData &source = TemplateOf(hTemplate);
	return MakeTemplate(member, source.isPalm, phClonedObject, [&](HNObject, TemplateData &data) noexcept {
		N_CHECK(NListSetCapacity(&data.records, handleSize, source.records.count));
		for (NInt i = 0; i < source.records.count; ++i)
		{
			HNObject hCopy = nullptr;
			// Each record is cloned as well, so the two templates share no record handles.
			N_CHECK(member.cloneRecord(RecordsOf(source)[i], &hCopy));
			N_CHECK(TemplateAdopt(member, data, hCopy));
		}
		return N_OK;
	});
}

NResult TemplateGetRecordCount(const TemplateMember &member, HNObject hTemplate, NInt *pValue) noexcept
{
	return WithTemplate(member, hTemplate, [&](TemplateData &data) noexcept {
		N_CHECK_NULL(pValue);
		*pValue = data.records.count;
		return N_OK;
	});
}

NResult TemplateGetRecord(const TemplateMember &member, HNObject hTemplate, NInt index, HNObject *phValue) noexcept
{
	return WithTemplate(member, hTemplate, [&](TemplateData &data) noexcept {
		void *pItem = nullptr;
		// The index is checked before phValue, so a bad index is reported first when both are
		// wrong. The handle given out still belongs to the template and ends with it or with the
		// record's removal.
		N_CHECK(NListGet(&data.records, handleSize, index, &pItem));
		N_CHECK_NULL(phValue);
		*phValue = *static_cast<HNObject *>(pItem);
		return N_OK;
	});
}

NResult TemplateGetRecordCapacity(const TemplateMember &member, HNObject hTemplate, NInt *pValue) noexcept
{
	return WithTemplate(member, hTemplate, [&](TemplateData &data) noexcept {
		N_CHECK_NULL(pValue);
		*pValue = data.records.capacity;
		return N_OK;
	});
}

NResult TemplateSetRecordCapacity(const TemplateMember &member, HNObject hTemplate, NInt value) noexcept
{
	return WithTemplate(member, hTemplate,
		[&](TemplateData &data) noexcept { return NListSetCapacity(&data.records, handleSize, value); });
}

NResult TemplateAddRecordFromMemory(const TemplateMember &member, HNObject hTemplate, const void *pBuffer,
	NSizeType bufferSize, NUInt32 flags, NSizeType *pSize, HNObject *phRecord) noexcept
{
	return TemplateAddMade(member, hTemplate, phRecord, [&](NBool, HNObject *phNew) noexcept {
		return member.createRecordFromMemory(pBuffer, bufferSize, flags, pSize, phNew);
	});
}

NResult TemplateAddRecordCopy(const TemplateMember &member, HNObject hTemplate, HNObject hSrcRecord,
	HNObject *phRecord) noexcept
{
	// Both handles are checked before TemplateAddMade is asked to make anything, the template
	// first.
	N_CHECK(NCheckInstance(hTemplate, member.typeOf(), "hTemplate"));
	N_CHECK_NULL(hSrcRecord);
	return TemplateAddMade(member, hTemplate, phRecord,
		[&](NBool, HNObject *phNew) noexcept { return member.cloneRecord(hSrcRecord, phNew); });
}

NResult TemplateRemoveRecord(const TemplateMember &member, HNObject hTemplate, NInt index) noexcept
{
	return WithTemplate(member, hTemplate, [&](TemplateData &data) noexcept {
		void *pItem = nullptr;
		N_CHECK(NListGet(&data.records, handleSize, index, &pItem));
		// Read the handle before removing the entry, because pItem points into the list.
		HNObject hRecord = *static_cast<HNObject *>(pItem);
		N_CHECK(NListRemoveAt(&data.records, handleSize, index));
		// Freed only after the removal succeeded, so the list does not keep a handle to a freed
		// record.
		NObjectFreeOwned(hTemplate, hRecord);
		return N_OK;
	});
}

NResult TemplateClear(const TemplateMember &member, HNObject hTemplate) noexcept
{
	return WithTemplate(member, hTemplate, [&](TemplateData &) noexcept {
		FreeRecords(hTemplate);
		return N_OK;
	});
}

NResult TemplateSaveToMemory(const TemplateMember &member, HNObject hTemplate, void *pBuffer, NSizeType bufferSize,
	NUInt32 flags, NSizeType *pSize) noexcept
{
	return WithTemplate(member, hTemplate, [&](TemplateData &data) noexcept {
		N_CHECK_NULL(pSize);
		if (!pBuffer && bufferSize != 0) return NSetErrorArgNull("pBuffer");
		// Guarantees that bufferSize - position below starts at zero or more and does not wrap.
		if (pBuffer && bufferSize < templateHeaderSize) return NSetError(N_E_ARGUMENT);
		const NInt count = flags & templateFirstRecordOnly ? std::min<NInt>(data.records.count, 1) : data.records.count;
		const void *records[templateMaxRecordCount];
		NSizeType sizes[templateMaxRecordCount];
		NByte *out = static_cast<NByte *>(pBuffer);
		NSizeType position = templateHeaderSize;
		for (NInt i = 0; i < count; ++i)
		{
			// Each record is saved straight to its final place after the header: records of 40 and
			// 60 bytes land at 10 and 50, and position ends at 110. Without a buffer the records
			// only report their sizes.
			NByte *pPlace = out ? out + position : nullptr;
			N_CHECK(member.saveRecord(RecordsOf(data)[i], pPlace, out ? bufferSize - position : 0, flags, &sizes[i]));
			records[i] = pPlace;
			position += sizes[i];
		}
		if (!out) return TemplateCalculateSize(member, count, sizes, pSize);
		// The records already lie where they belong, so this call checks them and writes the
		// header without moving them.
		return TemplateSaveFromRecords(member, data.isPalm, count, records, sizes, pBuffer, bufferSize, pSize);
	});
}

}
