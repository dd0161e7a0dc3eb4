/*
 * Creates, reads, saves, clones and queries iris records. Both ways of reading, into a new record
 * or over a matching-form one, go through ReadRecord, which checks the layout of the blocks before
 * it changes the list of them. Saving computes the size first and then writes the fields at the
 * offsets ReadRecord loads them from. Block storage hangs off the entries of the subrecords list,
 * so entries have to be released through DropSubrecordsFrom before the list shrinks or is disposed
 * of. The public functions that take a record handle check its type before they reach its data.
 */
#include <NBiometrics.h>
#include <NBiometricTypes.h>
#include <NCheck.h>
#include <NCreateVerified.h>
#include <NTypeDefinition.h>

#include "features/NERecordData.h"
#include "record/StoredBytes.h"
#include "record/ValidateByReading.h"

#include <algorithm>
#include <cstring>

// Iris records and their stored form "NER" 1.x: a 16-byte header, then
// none or two blocks, each its width and height and then its bytes.

using namespace Biometrics;

namespace
{

constexpr NByte signature[3] = {'N', 'E', 'R'};
constexpr NSizeType headerSize = 16;
constexpr NByte writtenVersion = 0x10;
constexpr NInt completeCount = 2;
constexpr NUInt64 maxStoredSize = 0xFFFF;
constexpr NSizeType subrecordSize = sizeof(NESubrecord);
// The two blocks of a complete record.
constexpr NUInt16 blockShapes[completeCount][2] = {{64, 32}, {16, 16}};

NResult InitRecordLevel(HNObject hObject) noexcept
{
	NERecordData &record = IrisRecordOf(hObject);
	record.quality = 255;
	return NListInit(&record.subrecords, subrecordSize);
}

// Frees the blocks from index count onward and lowers the list's count to match. A list with count
// entries or fewer is left as it is, so this never grows it.
void DropSubrecordsFrom(NERecordData &record, NInt count) noexcept
{
	for (NInt i = count; i < record.subrecords.count; ++i) ReleaseBlock(SubrecordsOf(record)[i].block);
	if (record.subrecords.count > count) record.subrecords.count = count;
}

void DisposeRecordLevel(HNObject hObject) noexcept
{
	NERecordData &record = IrisRecordOf(hObject);
	// The list is told only the size of its entries, so the storage they own must be released
	// while the entries can still be reached.
	DropSubrecordsFrom(record, 0);
	NListDispose(&record.subrecords);
}

NResult CloneRecord(HNObject hObject, HNObject *phClonedObject) noexcept;

void SetRecordSlots(NType &type) noexcept
{
	type.isCloneable = NTrue;
	type.pInit = InitRecordLevel;
	type.pDispose = DisposeRecordLevel;
	type.pClone = CloneRecord;
}

NType recordTypeRecord;
HNType hNERecordType;

template <typename TWork>
NResult WithIrisRecord(HNERecord hRecord, TWork work) noexcept
{
	// The type check has to come first, because IrisRecordOf casts the handle without looking at
	// it.
	N_CHECK_TYPE(hRecord, NERecordTypeOf);
	return work(IrisRecordOf(hRecord));
}

NSizeType BlockBytes(NUInt16 width, NUInt16 height) noexcept
{
	// The cast comes before the multiplication because two 16-bit values would otherwise be
	// multiplied as int: 65535 * 65535 is 4294836225, beyond a signed 32-bit int.
	return static_cast<NSizeType>(width) * height;
}

// Builds an independent record: each block gets storage of its own, even when the source borrows
// its bytes.
NResult CloneRecord(HNObject hObject, HNObject *phClonedObject) noexcept
{
	N_CHECK_TYPE(hObject, NERecordTypeOf);
	N_CHECK_NULL(phClonedObject);
	NERecordData &source = IrisRecordOf(hObject);
	return NCreateVerified(NERecordTypeOf(), phClonedObject, [&](HNObject hCopy) noexcept {
		NERecordData &copy = IrisRecordOf(hCopy);
		// The borrowed-storage flag is left behind because the copy owns its blocks. With the flag
		// set, a later refill would overwrite the pointers to owned storage and lose it.
		copy.header.flags = source.header.flags & recordMatchingForm;
		copy.width = source.width;
		copy.height = source.height;
		copy.quality = source.quality;
		copy.cbeffProductType = source.cbeffProductType;
		copy.position = source.position;
		// An absent boundary or model is copied as zeros, so values left behind a cleared present
		// do not travel to the copy.
		copy.pupilBoundary = source.pupilBoundary.present ? source.pupilBoundary : NEBoundarySquare{};
		copy.irisBoundary = source.irisBoundary.present ? source.irisBoundary : NEBoundarySquare{};
		copy.boundaryModel = source.boundaryModel.present ? source.boundaryModel : NEBoundaryModel{};
		N_CHECK(NListEnsureCapacity(&copy.subrecords, subrecordSize, source.subrecords.count));
		for (NInt i = 0; i < source.subrecords.count; ++i)
		{
			const NESubrecord &from = SubrecordsOf(source)[i];
			NESubrecord entry{from.width, from.height, {}};
			N_CHECK(CopyBlock(entry.block, from.block.pData, BlockBytes(from.width, from.height)));
			NResult result = NListAdd(&copy.subrecords, subrecordSize, &entry);
			if (N_FAILED(result))
			{
				// The entry did not reach the list, so disposing of the copy would not free this
				// block.
				ReleaseBlock(entry.block);
				return NPassError(result);
			}
		}
		return N_OK;
	});
}

// Looks at the signature, the length and the major version only; block shapes, eye position and
// stored header size are left to ReadRecord. The signature is compared as soon as three bytes
// exist, so a 5-byte buffer with other letters is malformed, while one starting with NER is short.
NResult CheckStored(const void *pBuffer, NSizeType bufferSize, NByte *pMajor, NByte *pMinor) noexcept
{
	if (!pBuffer) return NSetError(N_E_ARGUMENT_NULL);
	if (bufferSize < 3) return StoredShort();
	const NByte *p = static_cast<const NByte *>(pBuffer);
	if (memcmp(p, signature, 3) != 0) return StoredMalformed();
	if (bufferSize < headerSize) return StoredShort();
	if ((p[3] >> 4) != 1) return StoredMalformed();
	if (pMajor) *pMajor = 1;
	if (pMinor) *pMinor = p[3] & 0x0F;
	return N_OK;
}

// The caller must have excluded a null p and set the record's flags. When the record borrows, its
// blocks end up pointing into p, so that buffer has to outlive their use.
NResult ReadRecord(NERecordData &record, const NByte *p, NSizeType bufferSize, NSizeType *pSize) noexcept
{
	if (bufferSize < 3) return StoredShort();
	if (memcmp(p, signature, 3) != 0) return StoredMalformed("Invalid NERecord signature");
	if (bufferSize < headerSize) return StoredShort();
	if ((p[3] >> 4) != 1) return StoredMalformed("Incompatible NERecord major version");
	// A larger stored header is accepted, and the blocks are looked for behind it: with 20 here,
	// bytes 16 to 19 are skipped.
	const NSizeType storedHeaderSize = p[6];
	if (storedHeaderSize < headerSize)
		return StoredMalformed("NERecord stored header size is less than minimal possible value");
	if (bufferSize < storedHeaderSize) return StoredShort();
	record.width = LoadU16(p + 7);
	record.height = LoadU16(p + 9);
	if (!NEPositionIsValid(static_cast<NEPosition>(p[11]))) return StoredMalformed("Invalid eye position stored in NERecord");
	record.position = p[11];
	record.quality = p[12];
	record.cbeffProductType = LoadU16(p + 13);
	// A record has either no blocks or both, so a single one is refused. A higher count is cut to
	// two: a stored 5 reads two blocks and ignores what follows them.
	if (p[15] == 1) return StoredMalformed();
	const NInt count = std::min<NInt>(p[15], completeCount);

	// Every block is in the buffer, and has its shape, before storage is
	// touched.
	StoredReader reader{p, bufferSize, storedHeaderSize};
	const NByte *pBlocks[completeCount] = {};
	NUInt16 shapes[completeCount][2] = {};
	for (NInt i = 0; i < count; ++i)
	{
		// This covers the width and height before either is loaded; the test after them covers the
		// block bytes, whose number they give.
		if (!reader.Has(4)) return StoredShort();
		shapes[i][0] = reader.U16();
		shapes[i][1] = reader.U16();
		const NSizeType bytes = BlockBytes(shapes[i][0], shapes[i][1]);
		if (!reader.Has(bytes)) return StoredShort();
		pBlocks[i] = reader.Here();
		reader.Skip(bytes);
	}
	if (count == completeCount)
		for (NInt i = 0; i < count; ++i)
			if (shapes[i][0] != blockShapes[i][0] || shapes[i][1] != blockShapes[i][1]) return StoredMalformed();

	const bool borrowed = (record.header.flags & recordBorrowedStorage) != 0;
	// Surplus blocks are released before the count is set, since shrinking the list alone would
	// lose their storage.
	DropSubrecordsFrom(record, count);
	N_CHECK(NListSetCount(&record.subrecords, subrecordSize, count));
	for (NInt i = 0; i < count; ++i)
	{
		NESubrecord &entry = SubrecordsOf(record)[i];
		// An owned block keeps its storage when that is large enough, so a refill with the same
		// shapes only copies bytes.
		NResult result = FillBlock(entry.block, borrowed, pBlocks[i], BlockBytes(shapes[i][0], shapes[i][1]));
		if (N_FAILED(result))
		{
			// No block is left without its bytes.
			DropSubrecordsFrom(record, 0);
			return NPassError(result);
		}
		// The shape must match the bytes just placed, because saving and cloning work out from it
		// how much to copy.
		entry.width = shapes[i][0];
		entry.height = shapes[i][1];
	}
	// Reports the size stated in the stored header, not a count of the bytes walked here.
	if (pSize) *pSize = LoadU16(p + 4);
	return N_OK;
}

// Reads one header field of a stored record.
template <typename TValue, typename TField>
NResult ReadField(const void *pBuffer, NSizeType bufferSize, TValue *pValue, TField field) noexcept
{
	N_CHECK_NULL(pValue);
	// Success means at least 16 bytes, so the fixed offsets the callers load, the last of them
	// ending at byte 14, are inside the buffer.
	N_CHECK(CheckStored(pBuffer, bufferSize, nullptr, nullptr));
	*pValue = static_cast<TValue>(field(static_cast<const NByte *>(pBuffer)));
	return N_OK;
}

} // namespace

HNType NERecordTypeOf(void) noexcept
{
	return NTypeDefine<NERecordData>(recordTypeRecord, {.pModuleOf = NBiometricsModuleOf, .pBaseTypeOf = NObjectTypeOf,
		.szName = u"NERecord", .pSetSlots = SetRecordSlots, .phGlobal = &hNERecordType});
}

NResult NERecordCreate(NUInt16 width, NUInt16 height, NUInt32 flags, HNERecord *phRecord) noexcept
{
	N_CHECK_NULL(phRecord);
	return NCreateVerified(NERecordTypeOf(), phRecord, [&](HNObject hRecord) noexcept {
		NERecordData &record = IrisRecordOf(hRecord);
		// Bits other than the matching-form and borrowed-storage flags are dropped. The new record
		// has no blocks, so saving it at this point gives a bare header.
		record.header.flags = flags & recordKeptFlags;
		record.width = width;
		record.height = height;
		return N_OK;
	});
}

NResult NERecordCreateFromMemory(const void *pBuffer, NSizeType bufferSize, NUInt32 flags, NSizeType *pSize,
	HNERecord *phRecord) noexcept
{
	if (pSize) *pSize = 0;
	N_CHECK_NULL(phRecord);
	*phRecord = nullptr;
	N_CHECK_NULL(pBuffer);
	HNERecord hRecord = nullptr;
	// The 1 by 1 shape is a placeholder that ReadRecord overwrites. The flags do matter here,
	// since ReadRecord decides from them whether to borrow.
	N_CHECK(NERecordCreate(1, 1, flags, &hRecord));
	NResult result = ReadRecord(IrisRecordOf(hRecord), static_cast<const NByte *>(pBuffer), bufferSize, pSize);
	if (N_FAILED(result))
	{
		// The half-read record is still private to this function, and the caller's handle stays
		// null.
		NObjectFree(hRecord);
		return NPassError(result);
	}
	*phRecord = hRecord;
	return N_OK;
}

NResult NERecordLoadFromMemory(HNERecord hRecord, const void *pBuffer, NSizeType bufferSize, NUInt32,
	NSizeType *pSize) noexcept
{
	return WithIrisRecord(hRecord, [&](NERecordData &record) noexcept {
		if (pSize) *pSize = 0;
		if (!pBuffer) return NSetError(N_E_ARGUMENT_NULL);
		// Refilling is reserved for records created in matching form. The flags argument of this
		// call is not used; the record's own flags decide.
		if (!(record.header.flags & recordMatchingForm)) return NSetError(N_E_INVALID_OPERATION);
		return ReadRecord(record, static_cast<const NByte *>(pBuffer), bufferSize, pSize);
	});
}

NResult NERecordSaveToMemory(HNERecord hRecord, void *pBuffer, NSizeType bufferSize, NUInt32, NSizeType *pSize) noexcept
{
	return WithIrisRecord(hRecord, [&](NERecordData &record) noexcept {
		if (!pSize) return NSetError(N_E_ARGUMENT_NULL);
		// A null buffer asks for the size alone and must come with a bufferSize of 0.
		if (!pBuffer && bufferSize != 0) return NSetError(N_E_ARGUMENT);
		// A complete record takes 16 + (4 + 64 * 32) + (4 + 16 * 16) = 2328 bytes, and one without
		// blocks 16. The sum has 64 bits so that large shapes reach the limit test instead of
		// wrapping.
		NUInt64 size = headerSize;
		for (NInt i = 0; i < record.subrecords.count; ++i)
			size += 4 + BlockBytes(SubrecordsOf(record)[i].width, SubrecordsOf(record)[i].height);
		// The size field has 16 bits and the count one byte.
		if (size > maxStoredSize || record.subrecords.count > 255) return NSetError(N_E_ARGUMENT);
		if (!pBuffer)
		{
			*pSize = static_cast<NSizeType>(size);
			return N_OK;
		}
		if (bufferSize < size) return NSetError(N_E_ARGUMENT);
		StoredWriter writer{static_cast<NByte *>(pBuffer), 0};
		// The order of these writes is the format: version lands at 3, size at 4, header size at
		// 6, width at 7, height at 9, position at 11, quality at 12, product type at 13 and count
		// at 15.
		writer.Bytes(signature, 3);
		writer.Byte(writtenVersion);
		writer.U16(static_cast<NUInt32>(size));
		writer.Byte(static_cast<NUInt32>(headerSize));
		writer.U16(record.width);
		writer.U16(record.height);
		writer.Byte(static_cast<NUInt32>(record.position));
		writer.Byte(record.quality);
		writer.U16(record.cbeffProductType);
		writer.Byte(static_cast<NUInt32>(record.subrecords.count));
		for (NInt i = 0; i < record.subrecords.count; ++i)
		{
			const NESubrecord &entry = SubrecordsOf(record)[i];
			writer.U16(entry.width);
			writer.U16(entry.height);
			writer.Bytes(entry.block.pData, BlockBytes(entry.width, entry.height));
		}
		// Fails if the fields written and the size computed beforehand disagree, as they would
		// after a field is added in one place only.
		if (writer.position != size) return NSetError(N_E_FAILED);
		*pSize = static_cast<NSizeType>(size);
		return N_OK;
	});
}

NResult NERecordGetSize(HNERecord hRecord, NUInt32 flags, NSizeType *pSize) noexcept
{
	// Runs the save without a buffer, so a record too large to be saved fails here too.
	return NERecordSaveToMemory(hRecord, nullptr, 0, flags, pSize);
}

NResult NERecordCheck(const void *pBuffer, NSizeType bufferSize, NByte *pMajor, NByte *pMinor) noexcept
{
	return CheckStored(pBuffer, bufferSize, pMajor, pMinor);
}

NResult NERecordGetWidthMem(const void *pBuffer, NSizeType bufferSize, NUInt16 *pValue) noexcept
{
	return ReadField(pBuffer, bufferSize, pValue, [](const NByte *p) noexcept { return LoadU16(p + 7); });
}

NResult NERecordGetHeightMem(const void *pBuffer, NSizeType bufferSize, NUInt16 *pValue) noexcept
{
	return ReadField(pBuffer, bufferSize, pValue, [](const NByte *p) noexcept { return LoadU16(p + 9); });
}

NResult NERecordGetPositionMem(const void *pBuffer, NSizeType bufferSize, NEPosition *pValue) noexcept
{
	return ReadField(pBuffer, bufferSize, pValue, [](const NByte *p) noexcept { return p[11]; });
}

NResult NERecordGetQualityMem(const void *pBuffer, NSizeType bufferSize, NByte *pValue) noexcept
{
	return ReadField(pBuffer, bufferSize, pValue, [](const NByte *p) noexcept { return p[12]; });
}

NResult NERecordGetCbeffProductTypeMem(const void *pBuffer, NSizeType bufferSize, NUInt16 *pValue) noexcept
{
	return ReadField(pBuffer, bufferSize, pValue, [](const NByte *p) noexcept { return LoadU16(p + 13); });
}

NResult NERecordValidate(const void *pBuffer, NSizeType bufferSize) noexcept
{
	// The reader itself is passed in, so a rule added to ReadRecord applies to validation without
	// a second copy of it.
	return NValidateByReading(NERecordCreateFromMemory, pBuffer, bufferSize);
}

NResult NERecordGetWidth(HNERecord hRecord, NUInt16 *pValue) noexcept
{
	return WithIrisRecord(hRecord, [&](NERecordData &record) noexcept {
		N_CHECK_NULL(pValue);
		*pValue = record.width;
		return N_OK;
	});
}

NResult NERecordGetHeight(HNERecord hRecord, NUInt16 *pValue) noexcept
{
	return WithIrisRecord(hRecord, [&](NERecordData &record) noexcept {
		N_CHECK_NULL(pValue);
		*pValue = record.height;
		return N_OK;
	});
}

NResult NERecordGetPosition(HNERecord hRecord, NEPosition *pValue) noexcept
{
	return WithIrisRecord(hRecord, [&](NERecordData &record) noexcept {
		N_CHECK_NULL(pValue);
		*pValue = static_cast<NEPosition>(record.position);
		return N_OK;
	});
}

NResult NERecordSetPosition(HNERecord hRecord, NEPosition value) noexcept
{
	return WithIrisRecord(hRecord, [&](NERecordData &record) noexcept {
		// Refused before the assignment, so the record keeps its old position. ReadRecord makes
		// the same test, so a position set here is accepted when the saved record is read.
		if (!NEPositionIsValid(value))
			return NSetError(N_E_INVALID_ENUM_ARGUMENT, "value is an invalid enum value", "value");
		record.position = value;
		return N_OK;
	});
}

NResult NERecordGetQuality(HNERecord hRecord, NByte *pValue) noexcept
{
	return WithIrisRecord(hRecord, [&](NERecordData &record) noexcept {
		N_CHECK_NULL(pValue);
		*pValue = record.quality;
		return N_OK;
	});
}

NResult NERecordSetQuality(HNERecord hRecord, NByte value) noexcept
{
	return WithIrisRecord(hRecord, [&](NERecordData &record) noexcept {
		record.quality = value;
		return N_OK;
	});
}

NResult NERecordGetCbeffProductType(HNERecord hRecord, NUInt16 *pValue) noexcept
{
	return WithIrisRecord(hRecord, [&](NERecordData &record) noexcept {
		N_CHECK_NULL(pValue);
		*pValue = record.cbeffProductType;
		return N_OK;
	});
}

NResult NERecordSetCbeffProductType(HNERecord hRecord, NUInt16 value) noexcept
{
	return WithIrisRecord(hRecord, [&](NERecordData &record) noexcept {
		record.cbeffProductType = value;
		return N_OK;
	});
}
