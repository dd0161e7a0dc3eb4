/*
 * Calculates, writes, parses and checks the stored form of templates, working on bytes rather than
 * template objects. TemplateReadMemory is the central parser: it tells a bare record from a
 * template by the first three bytes, checks the header and, if arrays are given, walks the records
 * and returns pointers into the caller's buffer. Those pointers are valid only as long as that
 * buffer. TemplateSaveFromRecords applies matching rules when writing, after TemplateCalculateSize
 * has checked the count and sizes. TemplateCheck looks at far less, while TemplateValidate also
 * builds each record.
 */
#include <NBiometricTypes.h>

#include "record/StoredBytes.h"
#include "template/TemplateFamily.h"
#include "template/TemplateMessage.h"

#include <cstring>

// Stored templates: a ten-byte header (magic, version 1.x, u32 total,
// header size, record count) and the stored records back to back.  A bare
// stored record stands for a template holding it alone.

namespace Biometrics
{

namespace
{

constexpr NByte templateVersion = 0x10;

bool HasMagic(const NByte *p, const NByte (&magic)[3]) noexcept
{
	// A magic that starts with zero counts as absent and matches nothing, not even a buffer of
	// zeros. The caller must have three bytes ready.
	return magic[0] != 0 && memcmp(p, magic, 3) == 0;
}

// A finger template's stored record is a palm record only from major 3 on,
// by its impression type; a buffer too short to say is a finger record,
// whose own read then fails.
bool StoredRecordIsPalm(const NByte *p, NSizeType size) noexcept
{
	// Byte 10 is read, so at least 11 bytes are needed; a version byte of 0x30 is major 3, while
	// 0x2F is still major 2.
	return size > 10 && (p[3] >> 4) >= 3 && NFImpressionTypeIsPalm(static_cast<NFImpressionType>(p[10]));
}

// The caller has checked that the eight bytes are there.
NUInt64 StoredRecordSize(const TemplateMember &member, const NByte *p) noexcept
{
	// The size field starts at offset 4 in all layouts; only its width differs, for one of them by
	// the record's own major version.
	switch (member.sizeField)
	{
	case StoredSizeField::U16: return LoadU16(p + 4);
	case StoredSizeField::U32: return LoadU32(p + 4);
	case StoredSizeField::U16BeforeMajor3: return (p[3] >> 4) < 3 ? LoadU16(p + 4) : LoadU32(p + 4);
	}
	return 0;
}

} // namespace

NResult TemplateCalculateSize(const TemplateMember &member, NInt recordCount, const NSizeType *arRecordSizes,
	NSizeType *pSize) noexcept
{
	if (recordCount < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "recordCount is less than zero", "recordCount");
	if (recordCount > templateMaxRecordCount)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, TemplateMessage("recordCount is greater than %s", member.limitName),
			"recordCount");
	if (recordCount > 0) N_CHECK_NULL(arRecordSizes);
	N_CHECK_NULL(pSize);
	// Starting from the header makes zero records valid, with a total of 10. The sum is kept in 64
	// bits so that a total too large for the header's 32-bit field is noticed: two records of
	// 0x80000000 bytes give 0x10000000A and are refused.
	NUInt64 total = templateHeaderSize;
	for (NInt i = 0; i < recordCount; ++i)
	{
		if (arRecordSizes[i] < member.smallestRecord)
			return NSetError(N_E_ARGUMENT, "One of arRecordSizes elements is less than minimal possible value");
		total += arRecordSizes[i];
	}
	if (total > 0xFFFFFFFFu)
		return NSetError(N_E_OVERFLOW, TemplateMessage("%s size is greater than N_UINT_MAX", member.name));
	*pSize = static_cast<NSizeType>(total);
	return N_OK;
}

NResult TemplateSaveFromRecords(const TemplateMember &member, NBool isPalm, NInt recordCount,
	const void *const *arpRecords, const NSizeType *arRecordSizes, void *pBuffer, NSizeType bufferSize,
	NSizeType *pSize) noexcept
{
	NSizeType total = 0;
	// Checks the count and every size first, so the loop below can rely on each record having at
	// least its smallest length.
	N_CHECK(TemplateCalculateSize(member, recordCount, arRecordSizes, &total));
	if (recordCount > 0) N_CHECK_NULL(arpRecords);
	N_CHECK_NULL(pSize);
	// A null buffer asks for the size only; the records' contents are not looked at.
	if (!pBuffer)
	{
		*pSize = total;
		return N_OK;
	}
	if (bufferSize < total) return NSetError(N_E_ARGUMENT, "bufferSize is less than required");
	NByte *out = static_cast<NByte *>(pBuffer);
	StoredWriter writer{out, 0};
	// Three bytes of magic, one of version, four of total, one of header size and one of count
	// make up the ten.
	writer.Bytes(member.hasKind && isPalm ? member.palmMagic : member.magic, 3);
	writer.Byte(templateVersion);
	writer.U32(static_cast<NUInt32>(total));
	writer.Byte(static_cast<NUInt32>(templateHeaderSize));
	writer.Byte(static_cast<NUInt32>(recordCount));
	if (writer.position != templateHeaderSize)
		return NSetError(N_E_FAILED,
			TemplateMessage("Actual and calculated sizes of saved %s header do not match", member.name));
	for (NInt i = 0; i < recordCount; ++i)
	{
		const NByte *pRecord = static_cast<const NByte *>(arpRecords[i]);
		// The sizes are at least the smallest record, so its first bytes are there.
		if (!pRecord) return NSetError(N_E_ARGUMENT, "One of arpRecords elements is NULL");
		if (!HasMagic(pRecord, member.recordMagic))
			return NSetError(N_E_ARGUMENT, TemplateMessage("One of arpRecords elements does not specify a %s", member.recordName));
		if (member.hasKind && StoredRecordIsPalm(pRecord, arRecordSizes[i]) != (isPalm != NFalse))
			return NSetError(N_E_ARGUMENT,
				"One of arPRecords elements specifies finger NFRecord in palm NFTemplate or vice versa");
		// A reader finds the next record by the size stored in this one, so a differing caller's
		// size would put it out of step.
		if (StoredRecordSize(member, pRecord) != arRecordSizes[i])
			return NSetError(N_E_ARGUMENT, TemplateMessage(
				"One of arRecordSizes elements value is not equal to corresponding %s stored size", member.recordName));
		// Records saved in place by TemplateSaveToMemory need no move; memmove allows a source
		// that overlaps its destination.
		if (out + writer.position != pRecord) memmove(out + writer.position, pRecord, arRecordSizes[i]);
		writer.position += arRecordSizes[i];
	}
	if (writer.position != total)
		return NSetError(N_E_FAILED, TemplateMessage("Actual and calculated sizes of saved %s do not match", member.name));
	*pSize = total;
	return N_OK;
}

NResult TemplateReadMemory(const TemplateMember &member, const void *pBuffer, NSizeType bufferSize,
	StoredTemplate *pStored, const void **arpRecords, NSizeType *arRecordSizes) noexcept
{
	N_CHECK_NULL(pBuffer);
	*pStored = StoredTemplate{};
	if (bufferSize < 3) return StoredShort();
	const NByte *p = static_cast<const NByte *>(pBuffer);
	if (HasMagic(p, member.recordMagic))
	{
		// A bare record has no template header, so version, size and header size stay 0 and the
		// entire buffer counts as the record's size.
		pStored->isPalm = member.hasKind && StoredRecordIsPalm(p, bufferSize) ? NTrue : NFalse;
		pStored->recordCount = 1;
		if (arpRecords) arpRecords[0] = p;
		if (arRecordSizes) arRecordSizes[0] = bufferSize;
		return N_OK;
	}
	const bool palm = member.hasKind && HasMagic(p, member.palmMagic);
	if (!palm && !HasMagic(p, member.magic))
		return StoredMalformed(TemplateMessage("Invalid %s format identifier", member.name));
	if (bufferSize < templateHeaderSize) return StoredShort();
	if ((p[3] >> 4) != 1) return StoredMalformed(TemplateMessage("Invalid %s version", member.name));
	// Major and minor move into separate bytes: 0x12 becomes 0x0102.
	pStored->version = static_cast<NUInt16>((p[3] >> 4) << 8 | (p[3] & 0x0F));
	const NUInt32 total = LoadU32(p + 4);
	const NByte headerSize = p[8];
	// A header longer than ten bytes is accepted; the records start at the stored header size, so
	// the extra bytes are skipped.
	if (headerSize < templateHeaderSize)
		return StoredMalformed(TemplateMessage("%s stored header size is less than minimal possible value", member.name));
	if (total < headerSize)
		return StoredMalformed(TemplateMessage("%s stored size is less than expected", member.sizeName));
	// The buffer may be longer than the stored total; bytes past the total are ignored.
	if (bufferSize < total) return StoredShort();
	pStored->size = total;
	pStored->headerSize = headerSize;
	pStored->recordCount = p[9];
	// Without arrays the answer rests on the header alone, and no record has been looked at.
	if (!arpRecords && !arRecordSizes)
	{
		pStored->isPalm = palm ? NTrue : NFalse;
		return N_OK;
	}
	NSizeType position = headerSize;
	for (NInt i = 0; i < pStored->recordCount; ++i)
	{
		// Cannot wrap, because position starts at or below total and each step adds no more than
		// what is left. With a total of 110 and a first record of 40 bytes after a ten-byte
		// header, position becomes 50 and 60 bytes are left.
		const NSizeType left = total - position;
		const NByte *pRecord = p + position;
		// Must precede the magic and size reads, which take the record's first bytes for granted.
		if (left < member.smallestRecord)
			return StoredMalformed(TemplateMessage("Invalid stored %s size: no space for %s header", member.name,
				member.recordName));
		if (!HasMagic(pRecord, member.recordMagic))
			return StoredMalformed(TemplateMessage("%s record is not a %s", member.name, member.recordName));
		if (member.hasKind && StoredRecordIsPalm(pRecord, left) != palm)
			return StoredMalformed("Palm NFTemplate contains finger NFRecord or vice versa");
		const NUInt64 size = StoredRecordSize(member, pRecord);
		if (size > left)
			return StoredMalformed(TemplateMessage("Invalid stored %s size: no space for %s", member.name,
				member.recordName));
		if (arpRecords) arpRecords[i] = pRecord;
		if (arRecordSizes) arRecordSizes[i] = static_cast<NSizeType>(size);
		position += static_cast<NSizeType>(size);
	}
	// The records must fill the total exactly; bytes left after the last counted record make the
	// template malformed.
	if (position != total) return StoredMalformed(TemplateMessage("%s size is greater than expected", member.name));
	pStored->isPalm = palm ? NTrue : NFalse;
	return N_OK;
}

NResult TemplateCheck(const TemplateMember &member, const void *pBuffer, NSizeType bufferSize, NBool *pIsPalm,
	NBool *pIsRecord) noexcept
{
	N_CHECK_NULL(pBuffer);
	if (bufferSize < 3) return StoredShort();
	const NByte *p = static_cast<const NByte *>(pBuffer);
	NBool isPalm = NFalse, isRecord = NFalse;
	if (HasMagic(p, member.recordMagic))
	{
		// For a bare record the member's own check decides validity and kind; for a template only
		// the magic and major version are tested, not sizes or records.
		N_CHECK(member.checkRecord(pBuffer, bufferSize, &isPalm));
		isRecord = NTrue;
	}
	else
	{
		const bool palm = member.hasKind && HasMagic(p, member.palmMagic);
		if (!palm && !HasMagic(p, member.magic))
			return StoredMalformed(TemplateMessage("Invalid %s format identifier", member.name));
		// The version byte is the fourth.
		if (bufferSize < 4) return StoredShort();
		if ((p[3] >> 4) != 1) return StoredMalformed(TemplateMessage("Invalid %s major version", member.name));
		isPalm = palm ? NTrue : NFalse;
	}
	// Both answers are optional and are written only on success.
	if (pIsPalm) *pIsPalm = isPalm;
	if (pIsRecord) *pIsRecord = isRecord;
	return N_OK;
}

NResult TemplateGetRecordCountMem(const TemplateMember &member, const void *pBuffer, NSizeType bufferSize,
	NInt *pValue) noexcept
{
	N_CHECK_NULL(pBuffer);
	N_CHECK_NULL(pValue);
	NBool isRecord = NFalse;
	N_CHECK(TemplateCheck(member, pBuffer, bufferSize, nullptr, &isRecord));
	if (isRecord)
	{
		*pValue = 1;
		return N_OK;
	}
	// TemplateCheck is content with four bytes, but the count is the tenth.
	if (bufferSize < templateHeaderSize) return StoredShort();
	*pValue = static_cast<const NByte *>(pBuffer)[9];
	return N_OK;
}

NResult TemplateValidate(const TemplateMember &member, const void *pBuffer, NSizeType bufferSize) noexcept
{
	StoredTemplate stored{};
	const void *records[templateMaxRecordCount];
	NSizeType sizes[templateMaxRecordCount];
	// Settles the layout first, so each record below is built from a pointer and size within the
	// buffer. A template with no records passes.
	N_CHECK(TemplateReadMemory(member, pBuffer, bufferSize, &stored, records, sizes));
	for (NInt i = 0; i < stored.recordCount; ++i)
	{
		HNObject hRecord = nullptr;
		N_CHECK(member.createRecordFromMemory(records[i], sizes[i], 0, nullptr, &hRecord));
		// The record is built only to see whether it can be, and is dropped at once so that one at
		// a time is alive.
		NObjectFree(hRecord);
	}
	return N_OK;
}

}
