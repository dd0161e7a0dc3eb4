/*
 * Creates, reads, saves, clones and queries face records, whose subrecords all have the one size
 * kept in the record. ReadRecord serves both new records and refills of matching-form ones; it
 * picks the field offsets by the stored minor version and changes the record only after the sizes
 * have been checked. Saving chooses between two layouts by the number of subrecords. Cloning can
 * also cut the number and the size of the subrecords. The list entries are bare blocks, so
 * DropSubrecordsFrom has to release them before the list shrinks or goes away.
 */
#include <NBiometrics.h>
#include <NCheck.h>
#include <NCreateVerified.h>
#include <NTypeDefinition.h>

#include "features/NLRecordData.h"
#include "record/StoredBytes.h"
#include "record/ValidateByReading.h"

#include <algorithm>
#include <cstring>

// Face records and their stored form "NLR" 3.x: the header fields of the
// stored minor, then count equally sized subrecords.

using namespace Biometrics;

namespace
{

constexpr NByte signature[3] = {'N', 'L', 'R'};
constexpr NSizeType leastHeaderSize = 15;
constexpr NSizeType writtenHeaderSize = 20;
constexpr NByte writtenVersion = 0x33;
constexpr NByte firstVersion = 0x30;
constexpr NInt maxReadCount = 25;
constexpr NUInt32 firstSubrecordOnly = 0x00010000;
constexpr NSizeType blockSize = sizeof(FeatureBlock);

// The header bytes each stored minor defines.
NSizeType HeaderFieldsOfMinor(NByte minor) noexcept
{
	// Each value is where the last field of that minor ends: the subrecord size at 12 to 15 gives
	// 16 for minor 1, and the product type at 16 and 17 gives 18 for minor 2. Minors above 3 are
	// held to the 20 bytes of minor 3.
	switch (minor)
	{
	case 0: return 15;
	case 1: return 16;
	case 2: return 18;
	default: return 20;
	}
}

NResult InitRecordLevel(HNObject hObject) noexcept
{
	NLRecordData &record = FaceRecordOf(hObject);
	// Matches what ReadRecord gives for a 3.0 record, which stores no quality, so an untouched
	// quality does not stop a save in that form.
	record.quality = 255;
	record.extraByte = 1;
	return NListInit(&record.subrecords, blockSize);
}

// Releases the blocks from index count onward, then lowers the count. It never adds entries, so a
// caller that needs more must still set the count itself.
void DropSubrecordsFrom(NLRecordData &record, NInt count) noexcept
{
	for (NInt i = count; i < record.subrecords.count; ++i) ReleaseBlock(SubrecordsOf(record)[i]);
	if (record.subrecords.count > count) record.subrecords.count = count;
}

void DisposeRecordLevel(HNObject hObject) noexcept
{
	NLRecordData &record = FaceRecordOf(hObject);
	DropSubrecordsFrom(record, 0);
	NListDispose(&record.subrecords);
}

NResult CloneRecord(HNObject hObject, HNObject *phClonedObject) noexcept
{
	N_CHECK_TYPE(hObject, NLRecordTypeOf);
	NLRecordData &record = FaceRecordOf(hObject);
	// Asks for the source's own count and size, so nothing is cut and the copy holds every
	// subrecord whole.
	return NLRecordCloneEx(hObject, record.subrecords.count, record.subrecordSize, phClonedObject);
}

void SetRecordSlots(NType &type) noexcept
{
	type.isCloneable = NTrue;
	type.pInit = InitRecordLevel;
	type.pDispose = DisposeRecordLevel;
	type.pClone = CloneRecord;
}

NType recordTypeRecord;
HNType hNLRecordType;

template <typename TWork>
NResult WithFaceRecord(HNLRecord hRecord, TWork work) noexcept
{
	// Work runs only on a handle of the right type; otherwise the error is returned and the record
	// is not reached.
	N_CHECK_TYPE(hRecord, NLRecordTypeOf);
	return work(FaceRecordOf(hRecord));
}

bool Borrows(const NLRecordData &record) noexcept
{
	return (record.header.flags & recordBorrowedStorage) != 0;
}

// Success promises 15 bytes, the header of minor 0, whatever the minor is. A caller that wants a
// field beyond them has to check the length again.
NResult CheckStored(const void *pBuffer, NSizeType bufferSize, NByte *pMajor, NByte *pMinor) noexcept
{
	if (!pBuffer) return NSetErrorArgNull("pBuffer");
	if (bufferSize < 3) return StoredShort();
	const NByte *p = static_cast<const NByte *>(pBuffer);
	if (memcmp(p, signature, 3) != 0) return StoredMalformed();
	if (bufferSize < leastHeaderSize) return StoredShort();
	if ((p[3] >> 4) != 3) return StoredMalformed();
	if (pMajor) *pMajor = 3;
	if (pMinor) *pMinor = p[3] & 0x0F;
	return N_OK;
}

NResult ReadRecord(NLRecordData &record, const NByte *p, NSizeType bufferSize, NSizeType *pSize) noexcept
{
	if (bufferSize < 3) return StoredShort();
	if (memcmp(p, signature, 3) != 0) return StoredMalformed("Invalid NLRecord signature");
	if (bufferSize < leastHeaderSize) return StoredShort();
	if ((p[3] >> 4) != 3) return StoredMalformed("Incompatible NLRecord major version");
	const NByte minor = p[3] & 0x0F;
	// Subrecords start at this offset, so a header longer than its minor needs is accepted and its
	// extra bytes are skipped.
	const NSizeType headerSize = p[8];
	// A header must hold the fields its minor defines.
	if (headerSize < leastHeaderSize || headerSize < HeaderFieldsOfMinor(minor))
		return StoredMalformed("NLRecord stored header size is less than minimal possible value");
	if (bufferSize < headerSize) return StoredShort();
	NByte quality = 255, extraByte = 0;
	NUInt32 subrecordSize = 0;
	NInt count = 0;
	// Minor 0 has its own order of fields: subrecord size at 9, count at 13 and the extra byte at
	// 14. Later minors put quality at 9 and move the size to 12.
	if (minor == 0)
	{
		subrecordSize = LoadU32(p + 9);
		count = p[13];
		extraByte = p[14];
	}
	else
	{
		quality = p[9];
		// A stored count of 40 reads the first 25 subrecords and ignores the rest. The minor 0
		// branch has no such cap and takes up to 255.
		count = std::min<NInt>(p[10], maxReadCount);
		extraByte = p[11];
		subrecordSize = LoadU32(p + 12);
	}
	// Every subrecord is in the buffer before anything is allocated.
	if (headerSize + static_cast<NUInt64>(count) * subrecordSize > bufferSize) return StoredShort();
	// A buffer refused before this point leaves the record as it was. Offsets 16 and 18 can be
	// loaded because the header was found long enough for its minor and the buffer long enough for
	// the header.
	if (minor >= 2) record.cbeffProductType = LoadU16(p + 16);
	if (minor >= 3) record.extraValue = LoadU16(p + 18);

	const bool borrowed = Borrows(record);
	// Surplus blocks go first, while their entries still count; lowering the count alone would
	// lose their storage.
	DropSubrecordsFrom(record, count);
	N_CHECK(NListSetCount(&record.subrecords, blockSize, count));
	record.quality = quality;
	record.extraByte = extraByte;
	record.subrecordSize = subrecordSize;
	const NByte *pSubrecord = p + headerSize;
	for (NInt i = 0; i < count; ++i, pSubrecord += subrecordSize)
	{
		// A borrowing record gets a pointer into the caller's buffer, which must then outlive it.
		// An owned block reuses its storage when the capacity suffices.
		NResult result = FillBlock(SubrecordsOf(record)[i], borrowed, pSubrecord, subrecordSize);
		if (N_FAILED(result))
		{
			// No subrecord is left without its bytes.
			DropSubrecordsFrom(record, 0);
			return NPassError(result);
		}
	}
	// This is the size the stored header states, not the end of the subrecords read.
	if (pSize) *pSize = LoadU32(p + 4);
	return N_OK;
}

} // namespace

HNType NLRecordTypeOf(void) noexcept
{
	return NTypeDefine<NLRecordData>(recordTypeRecord, {.pModuleOf = NBiometricsModuleOf, .pBaseTypeOf = NObjectTypeOf,
		.szName = u"NLRecord", .pSetSlots = SetRecordSlots, .phGlobal = &hNLRecordType});
}

NResult NLRecordCreate(NUInt32 flags, HNLRecord *phRecord) noexcept
{
	N_CHECK_NULL(phRecord);
	return NCreateVerified(NLRecordTypeOf(), phRecord, [&](HNObject hRecord) noexcept {
		// Bits other than the matching-form and borrowed-storage flags are dropped.
		hRecord->flags = flags & recordKeptFlags;
		return N_OK;
	});
}

NResult NLRecordCreateFromMemory(const void *pBuffer, NSizeType bufferSize, NUInt32 flags, NSizeType *pSize,
	HNLRecord *phRecord) noexcept
{
	if (pSize) *pSize = 0;
	N_CHECK_NULL(pBuffer);
	N_CHECK_NULL(phRecord);
	*phRecord = nullptr;
	HNLRecord hRecord = nullptr;
	// The flags go in at creation because ReadRecord consults the record, not this call, on
	// whether to borrow.
	N_CHECK(NLRecordCreate(flags, &hRecord));
	NResult result = ReadRecord(FaceRecordOf(hRecord), static_cast<const NByte *>(pBuffer), bufferSize, pSize);
	if (N_FAILED(result))
	{
		// The caller has not been given the handle yet, so the record must be freed here.
		NObjectFree(hRecord);
		return NPassError(result);
	}
	*phRecord = hRecord;
	return N_OK;
}

NResult NLRecordLoadFromMemory(HNLRecord hRecord, const void *pBuffer, NSizeType bufferSize, NUInt32,
	NSizeType *pSize) noexcept
{
	return WithFaceRecord(hRecord, [&](NLRecordData &record) noexcept {
		if (pSize) *pSize = 0;
		N_CHECK_NULL(pBuffer);
		// Refilling is allowed only for a record created in matching form; the flags passed to
		// this call are ignored.
		if (!(record.header.flags & recordMatchingForm)) return NSetError(N_E_INVALID_OPERATION);
		return ReadRecord(record, static_cast<const NByte *>(pBuffer), bufferSize, pSize);
	});
}

NResult NLRecordSaveToMemory(HNLRecord hRecord, void *pBuffer, NSizeType bufferSize, NUInt32 flags,
	NSizeType *pSize) noexcept
{
	return WithFaceRecord(hRecord, [&](NLRecordData &record) noexcept {
		N_CHECK_NULL(pSize);
		if (!pBuffer && bufferSize != 0) return NSetError(N_E_ARGUMENT, "bufferSize is invalid", "bufferSize");
		// With firstSubrecordOnly an empty record still counts 0. The reduced count is the one
		// that chooses the layout, so a record of 30 subrecords saved this way takes the 3.3 form.
		const NInt count = flags & firstSubrecordOnly ? std::min<NInt>(record.subrecords.count, 1) : record.subrecords.count;
		// A 3.1 or later reader takes at most maxReadCount subrecords; more
		// are kept only by the 3.0 form, which has no Quality,
		// CbeffProductType or ExtraValue: it serves when those hold what
		// reading it gives, else the record cannot be saved whole.
		const bool first = count > maxReadCount;
		if (first && (record.quality != 255 || record.cbeffProductType != 0 || record.extraValue != 0))
			return NSetError(N_E_ARGUMENT,
				"NLRecord of more than 25 subrecords keeps no quality, product type or extra value");
		// With 100-byte subrecords, 3 of them take 20 + 300 = 320 bytes in the 3.3 form, and 30
		// take 15 + 3000 = 3015 in the 3.0 form. The product is computed in 64 bits so that the
		// limit test sees the true size.
		const NSizeType headerSize = first ? leastHeaderSize : writtenHeaderSize;
		const NUInt64 size = headerSize + static_cast<NUInt64>(count) * record.subrecordSize;
		// The count is a byte and the size 32 bits.
		if (count > 255 || size > 0xFFFFFFFFu) return NSetError(N_E_ARGUMENT);
		// Without a buffer only the size is reported, after the same tests that a real save has to
		// pass.
		if (!pBuffer)
		{
			*pSize = static_cast<NSizeType>(size);
			return N_OK;
		}
		if (bufferSize < size) return NSetError(N_E_ARGUMENT, "bufferSize is invalid", "bufferSize");
		StoredWriter writer{static_cast<NByte *>(pBuffer), 0};
		writer.Bytes(signature, 3);
		writer.Byte(first ? firstVersion : writtenVersion);
		writer.U32(static_cast<NUInt32>(size));
		writer.Byte(static_cast<NUInt32>(headerSize));
		// Each branch must write as many bytes as headerSize says, in the order ReadRecord loads
		// them for that minor: 15 in all here and 20 in the other.
		if (first)
		{
			writer.U32(record.subrecordSize);
			writer.Byte(static_cast<NUInt32>(count));
			writer.Byte(record.extraByte);
		}
		else
		{
			writer.Byte(record.quality);
			writer.Byte(static_cast<NUInt32>(count));
			writer.Byte(record.extraByte);
			writer.U32(record.subrecordSize);
			writer.U16(record.cbeffProductType);
			writer.U16(record.extraValue);
		}
		for (NInt i = 0; i < count; ++i) writer.Bytes(SubrecordsOf(record)[i].pData, record.subrecordSize);
		// Guards the match between the computed size, already stored in the header, and the bytes
		// written.
		if (writer.position != size) return NSetError(N_E_FAILED);
		*pSize = static_cast<NSizeType>(size);
		return N_OK;
	});
}

NResult NLRecordGetSize(HNLRecord hRecord, NUInt32 flags, NSizeType *pSize) noexcept
{
	// Pass the flags meant for the save, since firstSubrecordOnly changes the size.
	return NLRecordSaveToMemory(hRecord, nullptr, 0, flags, pSize);
}

NResult NLRecordCheck(const void *pBuffer, NSizeType bufferSize, NByte *pMajor, NByte *pMinor) noexcept
{
	return CheckStored(pBuffer, bufferSize, pMajor, pMinor);
}

NResult NLRecordGetQualityMem(const void *pBuffer, NSizeType bufferSize, NByte *pValue) noexcept
{
	N_CHECK_NULL(pBuffer);
	N_CHECK_NULL(pValue);
	NByte minor = 0;
	N_CHECK(CheckStored(pBuffer, bufferSize, nullptr, &minor));
	*pValue = minor == 0 ? 255 : static_cast<const NByte *>(pBuffer)[9];
	return N_OK;
}

NResult NLRecordGetCbeffProductTypeMem(const void *pBuffer, NSizeType bufferSize, NUInt16 *pValue) noexcept
{
	N_CHECK_NULL(pBuffer);
	N_CHECK_NULL(pValue);
	NByte minor = 0;
	N_CHECK(CheckStored(pBuffer, bufferSize, nullptr, &minor));
	// Minors 0 and 1 have no product type; offset 16 may already be subrecord data there.
	if (minor < 2)
	{
		*pValue = 0;
		return N_OK;
	}
	// The check guarantees 15 bytes; the field ends at 18.
	if (bufferSize < HeaderFieldsOfMinor(2)) return StoredShort();
	*pValue = LoadU16(static_cast<const NByte *>(pBuffer) + 16);
	return N_OK;
}

NResult NLRecordValidate(const void *pBuffer, NSizeType bufferSize) noexcept
{
	return NValidateByReading(NLRecordCreateFromMemory, pBuffer, bufferSize);
}

NResult NLRecordGetQuality(HNLRecord hRecord, NByte *pValue) noexcept
{
	return WithFaceRecord(hRecord, [&](NLRecordData &record) noexcept {
		N_CHECK_NULL(pValue);
		*pValue = record.quality;
		return N_OK;
	});
}

NResult NLRecordSetQuality(HNLRecord hRecord, NByte value) noexcept
{
	return WithFaceRecord(hRecord, [&](NLRecordData &record) noexcept {
		record.quality = value;
		return N_OK;
	});
}

NResult NLRecordGetCbeffProductType(HNLRecord hRecord, NUInt16 *pValue) noexcept
{
	return WithFaceRecord(hRecord, [&](NLRecordData &record) noexcept {
		N_CHECK_NULL(pValue);
		*pValue = record.cbeffProductType;
		return N_OK;
	});
}

NResult NLRecordSetCbeffProductType(HNLRecord hRecord, NUInt16 value) noexcept
{
	return WithFaceRecord(hRecord, [&](NLRecordData &record) noexcept {
		record.cbeffProductType = value;
		return N_OK;
	});
}

// Copies the first subrecordCount subrecords and the leading subrecordSize bytes of each. From 5
// subrecords of 100 bytes, a request for 3 of 60 gives 3 blocks of 60 bytes; a request for 3 of
// 200 gives 100 bytes each, as the size is clamped while a count that is too high is refused.
NResult NLRecordCloneEx(HNLRecord hRecord, NInt subrecordCount, NUInt32 subrecordSize,
	HNLRecord *phClonedRecord) noexcept
{
	return WithFaceRecord(hRecord, [&](NLRecordData &source) noexcept {
		N_CHECK_NULL(phClonedRecord);
		*phClonedRecord = nullptr;
		if (subrecordCount > source.subrecords.count)
			return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "subrecordCount is out of range", "subrecordCount");
		return NCreateVerified(NLRecordTypeOf(), phClonedRecord, [&](HNObject hCopy) noexcept {
			NLRecordData &copy = FaceRecordOf(hCopy);
			// The borrowed-storage flag is not copied, because CopyBlock gives the new record
			// storage that it must free itself.
			copy.header.flags = source.header.flags & recordMatchingForm;
			copy.quality = source.quality;
			copy.extraByte = source.extraByte;
			copy.cbeffProductType = source.cbeffProductType;
			copy.extraValue = source.extraValue;
			copy.subrecordSize = std::min(source.subrecordSize, subrecordSize);
			// The range test above lets negative counts through, so they are refused here before
			// the count reaches the list.
			if (subrecordCount < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "count is less than zero", "count");
			N_CHECK(NListEnsureCapacity(&copy.subrecords, blockSize, subrecordCount));
			for (NInt i = 0; i < subrecordCount; ++i)
			{
				FeatureBlock block{};
				N_CHECK(CopyBlock(block, SubrecordsOf(source)[i].pData, copy.subrecordSize));
				NResult result = NListAdd(&copy.subrecords, blockSize, &block);
				if (N_FAILED(result))
				{
					// The list did not take the block, so this is the last chance to free it.
					ReleaseBlock(block);
					return NPassError(result);
				}
			}
			return N_OK;
		});
	});
}
