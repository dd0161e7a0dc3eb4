/*
 * Keeps voice records in memory and turns them to and from their stored bytes. Reading goes
 * through ReadRecord, which finds the parts of the subrecords in the buffer before it changes the
 * record, then fills a list of entries that each own three blocks of memory. Saving walks the same
 * layout twice, once to measure and once to write, and PackVoiceRows and UnpackVoiceRows are the
 * two directions of the row coding. Entry points that take a record handle check its type first,
 * while the check and the two "Mem" getters look only at the header bytes of a buffer.
 */
#include <NBiometrics.h>
#include <NCheck.h>
#include <NCreateVerified.h>
#include <NMemory.h>
#include <NTypeDefinition.h>

#include "features/FeatureBlocks.h"
#include "features/NSRecordData.h"
#include "record/StoredBytes.h"
#include "record/ValidateByReading.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

// Voice records and their stored form "NSR" 1.0: a 25-byte header, then per
// subrecord its features as 4-byte floats and, with rows, the bits used and
// the packed rows.

using namespace Biometrics;

namespace
{

constexpr NByte signature[3] = {'N', 'S', 'R'};
constexpr NSizeType headerSize = 25;
constexpr NByte writtenVersion = 0x10;
// Passed to the list calls that make or resize the subrecords, so that the items have the size
// SubrecordsOf steps by.
constexpr NSizeType entrySize = sizeof(NSSubrecord);
constexpr NUInt64 maxStoredSize = 0xFFFFFFFFu;

NResult InitRecordLevel(HNObject hObject) noexcept
{
	return NListInit(&VoiceRecordOf(hObject).subrecords, entrySize);
}

// Resets the entry as well as freeing it, so that no pointer to freed memory and no old capacity
// stays behind.
void FreeEntry(NSSubrecord &entry) noexcept
{
	NFree(entry.pBits);
	NFree(entry.pRows);
	NFree(entry.pFeatures);
	entry = NSSubrecord{};
}


// The entries own their blocks and lie inside the list's storage, so they must be freed before the
// list itself is disposed.
void DisposeRecordLevel(HNObject hObject) noexcept
{
	NSRecordData &record = VoiceRecordOf(hObject);
	for (NInt i = 0; i < record.subrecords.count; ++i) FreeEntry(SubrecordsOf(record)[i]);
	NListDispose(&record.subrecords);
}

// The type is marked as not cloneable; copies are made by NSRecordCloneEx, which duplicates the
// blocks the entries own instead of sharing their pointers.
void SetRecordSlots(NType &type) noexcept
{
	type.isCloneable = NFalse;
	type.pInit = InitRecordLevel;
	type.pDispose = DisposeRecordLevel;
}

NType recordTypeRecord;
HNType hNSRecordType;

// Runs work on the record only after the handle has passed the type check, so argument checks
// inside work come second and an invalid handle is reported before a null output pointer.
template <typename TWork>
NResult WithVoiceRecord(HNSRecord hRecord, TWork work) noexcept
{
	N_CHECK_TYPE(hRecord, NSRecordTypeOf);
	return work(VoiceRecordOf(hRecord));
}

// The number of features follows from the dimension and is not stored: 2 gives 3, and the greatest
// dimension, 32, gives 528.
NUInt32 FeatureCountOf(NUInt32 m) noexcept
{
	return m * (m + 1) / 2;
}

template <typename T>
void Release(T *&p) noexcept
{
	NFree(p);
	p = nullptr;
}

// Replaces the storage at *pp with count zeroed elements.
template <typename T>
NResult Renew(T *&p, NUInt64 count) noexcept
{
	// The old block goes first and the pointer is cleared, so a failed allocation leaves null and
	// not a freed address. At least one element is asked for, so that a count of 0 still gives the
	// entry storage and is not taken for a missing block.
	NFree(p);
	p = nullptr;
	void *pNew = nullptr;
	N_CHECK(NCAlloc(static_cast<NSizeType>(std::max<NUInt64>(count, 1) * sizeof(T)), &pNew));
	p = static_cast<T *>(pNew);
	return N_OK;
}

// A copy of count elements, when the source has storage.
template <typename T>
NResult Duplicate(T *&p, const T *pSource, NUInt64 count) noexcept
{
	// A source without storage leaves the target as it is, which keeps "has none" distinct from
	// "has zero elements".
	if (!pSource) return N_OK;
	N_CHECK(Renew(p, count));
	if (count != 0) memcpy(p, pSource, static_cast<NSizeType>(count * sizeof(T)));
	return N_OK;
}

// Checks the signature and major version only. The signature is compared as soon as three bytes
// are there, so a short buffer of another kind is malformed rather than short. A version byte of
// 0x10 gives major 1 and minor 0; other minors pass here, though ReadRecord accepts only 0. Either
// output may be null.
NResult CheckStored(const void *pBuffer, NSizeType bufferSize, NByte *pMajor, NByte *pMinor) noexcept
{
	N_CHECK_NULL(pBuffer);
	if (bufferSize < 3) return StoredShort();
	const NByte *p = static_cast<const NByte *>(pBuffer);
	if (memcmp(p, signature, 3) != 0) return StoredMalformed();
	if (bufferSize < headerSize) return StoredShort();
	if ((p[3] >> 4) != 1) return StoredMalformed();
	if (pMajor) *pMajor = 1;
	if (pMinor) *pMinor = p[3] & 0x0F;
	return N_OK;
}

// Where one stored subrecord's parts lie.
struct StoredVoiceSubrecord
{
	const NByte *pFeatures;
	NUInt64 bitCount;
	const NByte *pBits;
};

// Works in two passes: the first only locates and bounds each part, so a truncated buffer is
// refused with the record untouched; the second stores. The record may already hold entries from
// an earlier read, whose storage is used again when it is large enough.
NResult ReadRecord(NSRecordData &record, const NByte *p, NSizeType bufferSize, NSizeType *pSize) noexcept
{
	if (bufferSize < 3) return StoredShort();
	if (memcmp(p, signature, 3) != 0) return StoredMalformed("Invalid NSRecord signature");
	if (bufferSize < headerSize) return StoredShort();
	if ((p[3] >> 4) != 1) return StoredMalformed("Incompatible NSRecord major version");
	// The subrecords start where the stored header size says, so a header longer than 25 bytes is
	// accepted and its extra bytes are skipped.
	const NSizeType storedHeaderSize = p[8];
	if (storedHeaderSize < headerSize)
		return StoredMalformed("NSRecord stored header size is less than minimal possible value");
	if (bufferSize < storedHeaderSize) return StoredShort();
	if ((p[3] & 0x0F) != 0) return StoredMalformed("Incompatible NSRecord version");
	const NUInt32 m = p[15];
	const NUInt32 rowCount = LoadU32(p + 20);
	const NInt count = p[24];
	// A row holds both halves of its positions in 64 bits.
	if (m > voiceMaxFeatureDimension) return StoredMalformed("NSRecord is invalid");
	const NUInt32 featureCount = FeatureCountOf(m);

	// Every part is in the buffer before storage is made: rows take at
	// least a bit for each position (or one each when there are none).
	StoredReader reader{p, bufferSize, storedHeaderSize};
	// Keeps a small buffer from asking for huge row storage. With 100 rows of dimension 10 at
	// least 1000 bits, so 125 bytes, must follow the header. The product is taken in 64 bits, as
	// the row count alone can fill 32.
	if (count != 0 && static_cast<NUInt64>(rowCount) * std::max<NUInt32>(m, 1) > 8 * static_cast<NUInt64>(reader.Left()))
		return StoredShort();
	// The count is a single byte, so 255 places are enough for every subrecord.
	StoredVoiceSubrecord parts[255] = {};
	for (NInt i = 0; i < count; ++i)
	{
		if (!reader.Has(4 * static_cast<NUInt64>(featureCount))) return StoredShort();
		parts[i].pFeatures = reader.Here();
		reader.Skip(4 * static_cast<NSizeType>(featureCount));
		if (rowCount == 0) continue;
		if (!reader.Has(4)) return StoredShort();
		parts[i].bitCount = reader.U32();
		// A row takes at most 64 bits, a mask and a value for each of 32 positions. This bound
		// also makes the packed bytes fit the 8 bytes per row that pBits is given below.
		if (parts[i].bitCount > 64 * static_cast<NUInt64>(rowCount)) return StoredMalformed("NSRecord is invalid");
		// Rounds up to whole bytes: 9 bits take 2.
		const NUInt64 bytes = (parts[i].bitCount + 7) / 8;
		if (!reader.Has(bytes)) return StoredShort();
		parts[i].pBits = reader.Here();
		reader.Skip(static_cast<NSizeType>(bytes));
	}

	record.phraseId = static_cast<NInt32>(LoadU32(p + 9));
	record.cbeffProductType = LoadU16(p + 13);
	record.featureDimension = m;
	record.featureCount = featureCount;
	record.extraValue = LoadU32(p + 16);
	record.rowCount = rowCount;
	// The list only grows here. A shorter read leaves the later entries in place, and
	// usedSubrecordCount tells how many belong to the latest one.
	if (record.subrecords.count < count) N_CHECK(NListSetCount(&record.subrecords, entrySize, count));
	for (NInt i = 0; i < count; ++i)
	{
		NSSubrecord &entry = SubrecordsOf(record)[i];
		if (static_cast<NUInt32>(entry.featuresCapacity) < featureCount || !entry.pFeatures)
		{
			N_CHECK(Renew(entry.pFeatures, featureCount));
			entry.featuresCapacity = static_cast<NInt32>(featureCount);
		}
		// One capacity covers both blocks, so they are replaced together; if either is missing,
		// both are made anew.
		if (static_cast<NUInt32>(entry.rowsCapacity) < rowCount || !entry.pRows || !entry.pBits)
		{
			N_CHECK(Renew(entry.pRows, rowCount));
			N_CHECK(Renew(entry.pBits, 8 * static_cast<NUInt64>(rowCount)));
			entry.rowsCapacity = static_cast<NInt32>(rowCount);
		}
		// Stored floats widen to double without loss. Saving narrows them again, so a feature set
		// to a value a float cannot hold comes back rounded.
		for (NUInt32 k = 0; k < featureCount; ++k)
			entry.pFeatures[k] = std::bit_cast<float>(LoadU32(parts[i].pFeatures + 4 * static_cast<NSizeType>(k)));
		if (rowCount == 0) continue;
		const NUInt64 bytes = (parts[i].bitCount + 7) / 8;
		if (bytes != 0) memcpy(entry.pBits, parts[i].pBits, static_cast<NSizeType>(bytes));
		// Only unpacking shows whether the bit count agrees with the masks, so this check can fail
		// although the first pass went through.
		N_CHECK(UnpackVoiceRows(entry.pBits, parts[i].bitCount, rowCount, m, entry.pRows));
	}
	// Entries a matching-form record keeps beyond this read are saved and
	// copied with the record's new sizes: storage that no longer fits them
	// goes, and such an entry then has none.
	for (NInt i = count; i < record.subrecords.count; ++i)
	{
		NSSubrecord &entry = SubrecordsOf(record)[i];
		if (static_cast<NUInt32>(entry.featuresCapacity) < featureCount)
		{
			Release(entry.pFeatures);
			entry.featuresCapacity = 0;
		}
		if (static_cast<NUInt32>(entry.rowsCapacity) < rowCount)
		{
			Release(entry.pRows);
			Release(entry.pBits);
			entry.rowsCapacity = 0;
		}
	}
	record.usedSubrecordCount = count;
	// The size given back is the one written in the header, not the position the reader reached.
	if (pSize) *pSize = LoadU32(p + 4);
	return N_OK;
}

} // namespace

// Walks the positions from k = 0 up and writes the value bit only under a set mask. With m = 2 the
// row 1010 has position 0 masked in with value 1 and position 1 masked out, which packs to the
// bits 110, the byte 0xC0 and a result of 3.
NUInt64 Biometrics::PackVoiceRows(const NUInt64 *pRows, NUInt32 rowCount, NUInt32 m, NByte *out) noexcept
{
	NUInt64 bit = 0;
	auto put = [&](bool set) noexcept {
		if (out)
		{
			NByte &byte = out[bit / 8];
			// Each byte is cleared when its first bit arrives, so out need not be zeroed and the
			// unused low bits of the last byte are 0.
			if (bit % 8 == 0) byte = 0;
			if (set) byte = static_cast<NByte>(byte | 0x80 >> (bit % 8));
		}
		++bit;
	};
	for (NUInt32 r = 0; r < rowCount; ++r)
		for (NUInt32 k = 0; k < m; ++k)
		{
			const bool mask = (pRows[r] >> (2 * m - 1 - k) & 1) != 0;
			put(mask);
			if (mask) put((pRows[r] >> (m - 1 - k) & 1) != 0);
		}
	return bit;
}

// Reverses PackVoiceRows: with m = 2 the three bits 110 give the row 1010 again. Each row is built
// from 0, so a value under a clear mask is dropped. Rows before the point of failure have already
// been written.
NResult Biometrics::UnpackVoiceRows(const NByte *pBits, NUInt64 bitCount, NUInt32 rowCount, NUInt32 m,
	NUInt64 *pRows) noexcept
{
	NUInt64 bit = 0;
	auto take = [&](bool &set) noexcept {
		if (bit >= bitCount) return false;
		set = (pBits[bit / 8] & 0x80 >> (bit % 8)) != 0;
		++bit;
		return true;
	};
	for (NUInt32 r = 0; r < rowCount; ++r)
	{
		NUInt64 row = 0;
		for (NUInt32 k = 0; k < m; ++k)
		{
			bool set = false;
			if (!take(set)) return StoredMalformed("Inconsistent NSRecord");
			if (!set) continue;
			row |= NUInt64(1) << (2 * m - 1 - k);
			if (!take(set)) return StoredMalformed("Inconsistent NSRecord");
			if (set) row |= NUInt64(1) << (m - 1 - k);
		}
		pRows[r] = row;
	}
	// Bits left over mean that the count and the masks disagree; the same bits 110 with a count of
	// 4 are refused here.
	if (bit != bitCount) return StoredMalformed("Inconsistent NSRecord");
	return N_OK;
}

HNType NSRecordTypeOf(void) noexcept
{
	return NTypeDefine<NSRecordData>(recordTypeRecord, {.pModuleOf = NBiometricsModuleOf, .pBaseTypeOf = NObjectTypeOf,
		.szName = u"NSRecord", .pSetSlots = SetRecordSlots, .phGlobal = &hNSRecordType});
}

NResult NSRecordCreate(NUInt32 flags, HNSRecord *phRecord) noexcept
{
	N_CHECK_NULL(phRecord);
	return NCreateVerified(NSRecordTypeOf(), phRecord, [&](HNObject hRecord) noexcept {
		hRecord->flags = flags & recordKeptFlags;
		return N_OK;
	});
}

// Builds a new record and reads into it; a failed read frees it, so the caller gets either a
// complete record or null. The size is set to 0 first and filled only by a successful read.
NResult NSRecordCreateFromMemory(const void *pBuffer, NSizeType bufferSize, NUInt32 flags, NSizeType *pSize,
	HNSRecord *phRecord) noexcept
{
	if (pSize) *pSize = 0;
	N_CHECK_NULL(pBuffer);
	N_CHECK_NULL(phRecord);
	*phRecord = nullptr;
	HNSRecord hRecord = nullptr;
	N_CHECK(NSRecordCreate(flags, &hRecord));
	NResult result = ReadRecord(VoiceRecordOf(hRecord), static_cast<const NByte *>(pBuffer), bufferSize, pSize);
	if (N_FAILED(result))
	{
		NObjectFree(hRecord);
		return NPassError(result);
	}
	*phRecord = hRecord;
	return N_OK;
}

// Reads into an existing record, which is allowed only for one created with the matching-form
// flag. The flags argument is not used; the record keeps its own.
NResult NSRecordLoadFromMemory(HNSRecord hRecord, const void *pBuffer, NSizeType bufferSize, NUInt32,
	NSizeType *pSize) noexcept
{
	return WithVoiceRecord(hRecord, [&](NSRecordData &record) noexcept {
		if (pSize) *pSize = 0;
		N_CHECK_NULL(pBuffer);
		if (!(record.header.flags & recordMatchingForm)) return NSetError(N_E_INVALID_OPERATION);
		return ReadRecord(record, static_cast<const NByte *>(pBuffer), bufferSize, pSize);
	});
}

// Measures first and writes afterwards. With no buffer only the size is given. A record of
// dimension 2 with 3 features and one subrecord, whose single row packs to 3 bits, takes 25 + 12 +
// 4 + 1 = 42 bytes.
NResult NSRecordSaveToMemory(HNSRecord hRecord, void *pBuffer, NSizeType bufferSize, NUInt32, NSizeType *pSize) noexcept
{
	return WithVoiceRecord(hRecord, [&](NSRecordData &record) noexcept {
		N_CHECK_NULL(pSize);
		if (!pBuffer && bufferSize != 0) return NSetError(N_E_ARGUMENT, "bufferSize is invalid", "bufferSize");
		const NUInt32 m = record.featureDimension, rows = record.rowCount;
		// A row cannot hold more than 32 positions, nor the count byte more
		// than 255 subrecords.
		if (m > voiceMaxFeatureDimension || record.subrecords.count > 255) return NSetError(N_E_ARGUMENT);
		NUInt64 size = headerSize;
		for (NInt i = 0; i < record.subrecords.count; ++i)
		{
			const NSSubrecord &entry = SubrecordsOf(record)[i];
			// An entry without storage that the current sizes call for cannot be written, so the
			// whole save is refused before the first byte.
			if ((rows != 0 && !entry.pRows) || (record.featureCount != 0 && !entry.pFeatures))
				return NSetErrorArgNull("pFeatures");
			size += 4 * static_cast<NUInt64>(record.featureCount);
			if (rows != 0) size += 4 + (PackVoiceRows(entry.pRows, rows, m, nullptr) + 7) / 8;
		}
		// What the reader refuses is not written: rows, even of no
		// positions, are bounded by the bytes after the header.
		const NUInt64 leastRowBits = static_cast<NUInt64>(rows) * std::max<NUInt32>(m, 1);
		// The header holds the size in 32 bits, which sets the upper limit.
		if (size > maxStoredSize || (record.subrecords.count != 0 && leastRowBits > 8 * (size - headerSize)))
			return NSetError(N_E_ARGUMENT);
		if (!pBuffer)
		{
			*pSize = static_cast<NSizeType>(size);
			return N_OK;
		}
		if (bufferSize < size) return NSetError(N_E_ARGUMENT, "bufferSize is invalid", "bufferSize");
		std::vector<NByte> packed;
		StoredWriter writer{static_cast<NByte *>(pBuffer), 0};
		writer.Bytes(signature, 3);
		writer.Byte(writtenVersion);
		writer.U32(static_cast<NUInt32>(size));
		writer.Byte(static_cast<NUInt32>(headerSize));
		writer.U32(static_cast<NUInt32>(record.phraseId));
		writer.U16(record.cbeffProductType);
		writer.Byte(m);
		writer.U32(record.extraValue);
		writer.U32(rows);
		writer.Byte(static_cast<NUInt32>(record.subrecords.count));
		for (NInt i = 0; i < record.subrecords.count; ++i)
		{
			const NSSubrecord &entry = SubrecordsOf(record)[i];
			for (NUInt32 k = 0; k < record.featureCount; ++k)
				writer.U32(std::bit_cast<NUInt32>(static_cast<float>(entry.pFeatures[k])));
			if (rows == 0) continue;
			// Eight bytes per row is the most that packing can use at the allowed dimensions.
			packed.assign(8 * static_cast<NSizeType>(rows), 0);
			const NUInt64 bits = PackVoiceRows(entry.pRows, rows, m, packed.data());
			writer.U32(static_cast<NUInt32>(bits));
			writer.Bytes(packed.data(), static_cast<NSizeType>((bits + 7) / 8));
		}
		// Measuring and writing must agree; a change to the layout in one loop and not in the
		// other ends here.
		if (writer.position != size) return NSetError(N_E_FAILED);
		*pSize = static_cast<NSizeType>(size);
		return N_OK;
	});
}

// Takes the path of a save without a buffer, so a record that cannot be saved reports the same
// error here.
NResult NSRecordGetSize(HNSRecord hRecord, NUInt32 flags, NSizeType *pSize) noexcept
{
	return NSRecordSaveToMemory(hRecord, nullptr, 0, flags, pSize);
}

NResult NSRecordCheck(const void *pBuffer, NSizeType bufferSize, NByte *pMajor, NByte *pMinor) noexcept
{
	return CheckStored(pBuffer, bufferSize, pMajor, pMinor);
}

// Reads the field at its fixed offset without building a record, so the subrecords are not
// examined.
NResult NSRecordGetPhraseIdMem(const void *pBuffer, NSizeType bufferSize, NInt32 *pValue) noexcept
{
	N_CHECK_NULL(pBuffer);
	N_CHECK_NULL(pValue);
	N_CHECK(CheckStored(pBuffer, bufferSize, nullptr, nullptr));
	*pValue = static_cast<NInt32>(LoadU32(static_cast<const NByte *>(pBuffer) + 9));
	return N_OK;
}

NResult NSRecordGetCbeffProductTypeMem(const void *pBuffer, NSizeType bufferSize, NUInt16 *pValue) noexcept
{
	N_CHECK_NULL(pBuffer);
	N_CHECK_NULL(pValue);
	N_CHECK(CheckStored(pBuffer, bufferSize, nullptr, nullptr));
	*pValue = LoadU16(static_cast<const NByte *>(pBuffer) + 13);
	return N_OK;
}

// Hands over the full reader, so the subrecords are examined too and not just the header, as in
// NSRecordCheck.
NResult NSRecordValidate(const void *pBuffer, NSizeType bufferSize) noexcept
{
	return NValidateByReading(NSRecordCreateFromMemory, pBuffer, bufferSize);
}

NResult NSRecordGetPhraseId(HNSRecord hRecord, NInt32 *pValue) noexcept
{
	return WithVoiceRecord(hRecord, [&](NSRecordData &record) noexcept {
		N_CHECK_NULL(pValue);
		*pValue = record.phraseId;
		return N_OK;
	});
}

NResult NSRecordSetPhraseId(HNSRecord hRecord, NInt32 value) noexcept
{
	return WithVoiceRecord(hRecord, [&](NSRecordData &record) noexcept {
		record.phraseId = value;
		return N_OK;
	});
}

NResult NSRecordGetCbeffProductType(HNSRecord hRecord, NUInt16 *pValue) noexcept
{
	return WithVoiceRecord(hRecord, [&](NSRecordData &record) noexcept {
		N_CHECK_NULL(pValue);
		*pValue = record.cbeffProductType;
		return N_OK;
	});
}

NResult NSRecordSetCbeffProductType(HNSRecord hRecord, NUInt16 value) noexcept
{
	return WithVoiceRecord(hRecord, [&](NSRecordData &record) noexcept {
		record.cbeffProductType = value;
		return N_OK;
	});
}

// Copies the first subrecordCount subrecords, from 0 up to all in the list, together with the
// flags and the sizes they are read by. Each block is duplicated, so either record can be changed
// or freed without the other.
NResult NSRecordCloneEx(HNSRecord hRecord, NInt subrecordCount, HNSRecord *phClonedRecord) noexcept
{
	return WithVoiceRecord(hRecord, [&](NSRecordData &source) noexcept {
		N_CHECK_NULL(phClonedRecord);
		*phClonedRecord = nullptr;
		if (subrecordCount > source.subrecords.count)
			return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "subrecordCount is out of range", "subrecordCount");
		return NCreateVerified(NSRecordTypeOf(), phClonedRecord, [&](HNObject hCopy) noexcept {
			NSRecordData &copy = VoiceRecordOf(hCopy);
			copy.header.flags = source.header.flags;
			copy.phraseId = source.phraseId;
			copy.cbeffProductType = source.cbeffProductType;
			copy.featureCount = source.featureCount;
			copy.rowCount = source.rowCount;
			copy.featureDimension = source.featureDimension;
			copy.extraValue = source.extraValue;
			if (subrecordCount < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "count is less than zero", "count");
			N_CHECK(NListSetCount(&copy.subrecords, entrySize, subrecordCount));
			for (NInt i = 0; i < subrecordCount; ++i)
			{
				const NSSubrecord &from = SubrecordsOf(source)[i];
				NSSubrecord &to = SubrecordsOf(copy)[i];
				N_CHECK(Duplicate(to.pFeatures, from.pFeatures, source.featureCount));
				N_CHECK(Duplicate(to.pRows, from.pRows, source.rowCount));
				N_CHECK(Duplicate(to.pBits, from.pBits, 8 * static_cast<NUInt64>(source.rowCount)));
			}
			copy.usedSubrecordCount = subrecordCount;
			return N_OK;
		});
	});
}

// The handle is checked here as well because the count is read from the record before
// NSRecordCloneEx makes its own check.
NResult NSRecordClone(HNSRecord hRecord, HNSRecord *phClonedRecord) noexcept
{
	N_CHECK_TYPE(hRecord, NSRecordTypeOf);
	return NSRecordCloneEx(hRecord, VoiceRecordOf(hRecord).subrecords.count, phClonedRecord);
}
