/*
 * Answers questions about stored records from their leading bytes, and works out how many bytes a
 * record takes when stored. The header getters share one path: each hands a table of places to
 * ReadField, which has CheckStored find the version and test the buffer's length, then picks the
 * constant, byte or rule for that version. CheckStored must therefore run before a header byte is
 * read by offset. The size functions work from counts instead: two are given them as arguments,
 * while NFRecordGetSizeV1 takes them from a live record.
 */
#include <NBiometricTypes.h>
#include <NCheck.h>
#include <NFRecord.h>

#include "record/RecordInternal.h"
#include "record/StoredBytes.h"
#include "record/StoredSubRecord.h"
#include "record/ValidateByReading.h"

#include <cstring>

// What can be learnt of a stored record without reading it whole: its
// version, one header field, whether it reads, and the sizes records of
// given counts take.

using namespace Biometrics;

namespace
{

// One flag byte, one G byte, three origin bytes and a two-byte minutia count, as ReadRecordV1
// takes them apart.
constexpr NSizeType leastSizeV1 = 7;
// The flags fill the low four bits, so 15 is the highest flag byte accepted.
constexpr NByte flagLimitV1 = 16;
constexpr NUInt64 maxSizeV1 = 0xFFFF;

// Tells the layouts apart by the signature: a buffer without it is taken as version 1.0, one with
// it names its version in byte 3. Either output pointer may be null, and neither is written when a
// check fails.
NResult CheckStored(const void *pBuffer, NSizeType bufferSize, NByte *pMajor, NByte *pMinor) noexcept
{
	N_CHECK_NULL(pBuffer);
	const NByte *p = static_cast<const NByte *>(pBuffer);
	// The signature comparison reads three bytes, so this test has to come first.
	if (bufferSize <= 2) return StoredShort();
	NByte major = 1, minor = 0;
	if (memcmp(p, storedSignature, 3) != 0)
	{
		if (bufferSize < leastSizeV1) return StoredShort();
		if (p[0] >= flagLimitV1) return StoredMalformed();
	}
	else
	{
		if (bufferSize < storedHeaderSizeV20) return StoredShort();
		// The high nibble is the major version and the low one the minor: 0x24 gives 2 and 4.
		major = p[3] >> 4;
		minor = p[3] & 0x0F;
		NSizeType least = 0;
		// A minor above 4 is held to the 2.4 header length, and for version 3 the minor plays no
		// part.
		switch (major)
		{
		// The field readers reach byte 23 from minor 4 on: such a buffer
		// must hold the whole 2.4 header.
		case 2: least = minor >= 4 ? storedHeaderSizeV24 : minor >= 1 ? storedHeaderSizeV21 : storedHeaderSizeV20; break;
		case 3: least = storedHeaderSizeV3; break;
		default: return StoredMalformed("Invalid NFRecord major version");
		}
		if (bufferSize < least) return StoredShort();
	}
	if (pMajor) *pMajor = major;
	if (pMinor) *pMinor = minor;
	return N_OK;
}

// Where one header field lives in each stored version.
struct StoredField
{
	// The error text ReadField gives for a major version it has no case for.
	const char *notImplemented;
	NUInt32 valueV1;     // the field of a version 1 buffer, or
	bool byteOneV1;      // its byte 1
	// Where this is -1 a ruleV2 must be passed to ReadField, since FieldAt would otherwise read
	// the byte before the buffer.
	NInt32 offsetV2;     // -1: the impression or pattern-class rule
	NInt32 offsetV3;
	NInt32 width;        // 1 or 2 bytes
};

enum class NibbleField { Impression, PatternClass };

// From minor 4 on each field has its own byte; before that they share byte 16, impression high and
// pattern class low. A byte 16 of 0x52 gives impression 5 and pattern class 2.
NUInt32 NibbleValueV2(const NByte *p, NByte minor, NibbleField field) noexcept
{
	if (minor >= 4) return field == NibbleField::Impression ? p[22] : p[23];
	return field == NibbleField::Impression ? p[16] >> 4 : p[16] & 0x0F;
}

NUInt32 FieldAt(const NByte *p, NInt32 offset, NInt32 width) noexcept
{
	return width == 2 ? LoadU16(p + offset) : p[offset];
}

// TValue is deduced from pValue alone, so a captureless lambda can be passed as ruleV2 and convert
// to the function pointer. The value is cast to TValue with no range check, so an enum result may
// hold a number with no named constant. On failure *pValue is left as it was.
template <typename TValue>
NResult ReadField(const void *pBuffer, NSizeType bufferSize, TValue *pValue, const StoredField &field,
	NUInt32 (*ruleV2)(const NByte *, NByte) = nullptr) noexcept
{
	N_CHECK_NULL(pBuffer);
	N_CHECK_NULL(pValue);
	NByte major = 0, minor = 0;
	N_CHECK(CheckStored(pBuffer, bufferSize, &major, &minor));
	const NByte *p = static_cast<const NByte *>(pBuffer);
	NUInt32 value = 0;
	switch (major)
	{
	case 1: value = field.byteOneV1 ? p[1] : field.valueV1; break;
	case 2: value = ruleV2 ? ruleV2(p, minor) : FieldAt(p, field.offsetV2, field.width); break;
	case 3: value = FieldAt(p, field.offsetV3, field.width); break;
	// CheckStored lets only majors 1 to 3 through, so this is reached only if a new major is added
	// there and not here.
	default: return NSetError(N_E_NOT_IMPLEMENTED, field.notImplemented);
	}
	*pValue = static_cast<TValue>(value);
	return N_OK;
}

// ---- sizes

NResult CheckCount(NInt value, NInt limit, const char *message, const char *param) noexcept
{
	return value < 0 || value > limit ? NSetError(N_E_ARGUMENT_OUT_OF_RANGE, message, param) : N_OK;
}

// Accepts 0 to 7, the combinations of three low bits; the unsigned cast turns a negative value
// into a large one, which is refused too.
NResult CheckFormat(NFMinutiaFormat minutiaFormat) noexcept
{
	return static_cast<NUInt32>(minutiaFormat) >= 8 ? NSetError(N_E_ARGUMENT) : N_OK;
}

// The singular-point part has a count byte that is present only when there are points. Ten
// minutiae with curvature and G, two points and no grid take 7 + 50 + 10 + 9 = 76 bytes.
NUInt64 SizeV1(NFMinutiaFormat format, NUInt64 minutiae, NUInt64 points, NUInt64 gridBytes) noexcept
{
	return leastSizeV1 + minutiae * (format & NFMF_HAS_CURVATURE ? 5 : 4) + (format & NFMF_HAS_G ? minutiae : 0)
		+ (points != 0 ? 1 + 4 * points : 0) + gridBytes;
}

} // namespace

NResult NFRecordCheck(const void *pBuffer, NSizeType bufferSize, NByte *pMajorVersion, NByte *pMinorVersion) noexcept
{
	return CheckStored(pBuffer, bufferSize, pMajorVersion, pMinorVersion);
}

// Goes further than NFRecordCheck, which stops at the header: the reading function itself is
// handed over, so the verdict follows what NFRecordCreateFromMemory accepts.
NResult NFRecordValidateMemory(const void *pBuffer, NSizeType bufferSize) noexcept
{
	return NValidateByReading(NFRecordCreateFromMemory, pBuffer, bufferSize);
}

// Version 1 stores no image size, so the answer is 1, the value ReadRecordV1 starts from before it
// widens the record to its features.
NResult NFRecordGetWidthMem(const void *pBuffer, NSizeType bufferSize, NUInt16 *pValue) noexcept
{
	return ReadField(pBuffer, bufferSize, pValue,
		{"NFRecordGetWidthMem for specific major version is not implemented", 1, false, 7, 12, 2});
}

NResult NFRecordGetHeightMem(const void *pBuffer, NSizeType bufferSize, NUInt16 *pValue) noexcept
{
	return ReadField(pBuffer, bufferSize, pValue,
		{"NFRecordGetHeightMem for specific major version is not implemented", 1, false, 9, 14, 2});
}

// Version 1 stores no resolution either; 500 is the value ReadRecordV1 gives such a record, and
// the two should stay equal.
NResult NFRecordGetHorzResolutionMem(const void *pBuffer, NSizeType bufferSize, NUInt16 *pValue) noexcept
{
	return ReadField(pBuffer, bufferSize, pValue,
		{"NFRecordGetHorzResolutionMem for specific major version is not implemented", 500, false, 11, 16, 2});
}

NResult NFRecordGetVertResolutionMem(const void *pBuffer, NSizeType bufferSize, NUInt16 *pValue) noexcept
{
	return ReadField(pBuffer, bufferSize, pValue,
		{"NFRecordGetVertResolutionMem for specific major version is not implemented", 500, false, 13, 18, 2});
}

NResult NFRecordGetPositionMem(const void *pBuffer, NSizeType bufferSize, NFPosition *pValue) noexcept
{
	return ReadField(pBuffer, bufferSize, pValue,
		{"NFRecordGetPositionMem for specific major version is not implemented", 0, false, 15, 11, 1});
}

// The version 2 place depends on the minor version, so a rule replaces the offset.
NResult NFRecordGetImpressionTypeMem(const void *pBuffer, NSizeType bufferSize, NFImpressionType *pValue) noexcept
{
	return ReadField(pBuffer, bufferSize, pValue,
		{"NFRecordGetImpressionTypeMem for specific major version is not implemented", 0, false, -1, 10, 1},
		[](const NByte *p, NByte minor) noexcept { return NibbleValueV2(p, minor, NibbleField::Impression); });
}

NResult NFRecordGetPatternClassMem(const void *pBuffer, NSizeType bufferSize, NInt32 *pValue) noexcept
{
	return ReadField(pBuffer, bufferSize, pValue,
		{"NFRecordGetPatternClassMem for specific major version is not implemented", 0, false, -1, 20, 1},
		[](const NByte *p, NByte minor) noexcept { return NibbleValueV2(p, minor, NibbleField::PatternClass); });
}

NResult NFRecordGetQualityMem(const void *pBuffer, NSizeType bufferSize, NByte *pValue) noexcept
{
	return ReadField(pBuffer, bufferSize, pValue,
		{"NFRecordGetQualityMem for specific major version is not implemented", 255, false, 17, 21, 1});
}

// The one getter that reads a version 1 buffer: G is its byte 1, where ReadRecordV1 finds it too.
NResult NFRecordGetGMem(const void *pBuffer, NSizeType bufferSize, NByte *pValue) noexcept
{
	return ReadField(pBuffer, bufferSize, pValue,
		{"NFRecordGetGMem for specific major version is not implemented", 0, true, 18, 22, 1});
}

NResult NFRecordGetCbeffProductTypeMem(const void *pBuffer, NSizeType bufferSize, NUInt16 *pValue) noexcept
{
	// Minor 0 answers 0 without touching bytes 19 and 20; from minor 1 on CheckStored has already
	// asked for the longer header. The explicit return type keeps the lambda convertible to
	// ReadField's pointer type.
	return ReadField(pBuffer, bufferSize, pValue,
		{"NFRecordGetCbeffProductTypeMem for specific major version is not implemented", 0, false, -1, 24, 2},
		[](const NByte *p, NByte minor) noexcept -> NUInt32 { return minor == 0 ? 0 : LoadU16(p + 19); });
}

// Gives an upper bound: each sub-record is counted as if it held all minutiaCount minutiae and the
// largest neighbor part. *pSize is written only on success.
NResult NFRecordGetMaxSize(NInt32 version, NBool isPalm, NFMinutiaFormat minutiaFormat, NInt minutiaCount,
	NFRidgeCountsType ridgeCountsType, NInt coreCount, NInt deltaCount, NInt doubleCoreCount, NInt boWidth,
	NInt boHeight, NSizeType *pSize) noexcept
{
	const bool palm = isPalm != NFalse;
	const NInt pointLimit = palm ? NFR_MAX_PALM_CORE_COUNT : NFR_MAX_FINGER_CORE_COUNT;
	N_CHECK(CheckFormat(minutiaFormat));
	N_CHECK(CheckCount(minutiaCount, palm ? NFR_MAX_PALM_MINUTIA_COUNT : NFR_MAX_FINGER_MINUTIA_COUNT,
		"minutiaCount is out of range", "minutiaCount"));
	N_CHECK(CheckCount(coreCount, pointLimit, "coreCount is out of range", "coreCount"));
	N_CHECK(CheckCount(deltaCount, pointLimit, "deltaCount is out of range", "deltaCount"));
	N_CHECK(CheckCount(doubleCoreCount, pointLimit, "doubleCoreCount is out of range", "doubleCoreCount"));
	if (!IsRidgeCountsType(ridgeCountsType)) return NSetError(N_E_ARGUMENT);
	N_CHECK_NULL(pSize);
	// Version 0 means the default for the kind of record: 3 for palms, which version 2 refuses,
	// and 2 for fingers. It must be settled before the layout below is built from it.
	if (version == 0) version = palm ? 3 : 2;
	const NUInt64 minutiae = static_cast<NUInt64>(minutiaCount);
	const StoredLayout layout{version, palm, ridgeCountsType, minutiaFormat};
	const NUInt64 neighbors = MaxNeighborPartSize(ridgeCountsType, layout, minutiae);
	NUInt64 size = 0;
	if (version == 2)
	{
		if (palm) return NSetError(N_E_ARGUMENT, "isPalm is invalid", "isPalm");
		N_CHECK(CheckCount(boWidth, NFR_MAX_BLOCK_ORIENTATIONS_SIZE, nullptr, "boWidth"));
		N_CHECK(CheckCount(boHeight, NFR_MAX_BLOCK_ORIENTATIONS_SIZE, nullptr, "boHeight"));
		const NUInt64 subRecord = static_cast<NUInt64>(MinutiaSizeV2(minutiaFormat)) * minutiae + neighbors;
		// The first sub-record goes with the fixed 39 bytes, and each further one adds 4 bytes of
		// its own. A grid counts only when both sides are nonzero: 10 by 8 blocks add 82 bytes.
		size = 39 + subRecord + 4 * static_cast<NUInt64>(coreCount) + 7 * static_cast<NUInt64>(deltaCount)
			+ 4 * static_cast<NUInt64>(doubleCoreCount) + (NFR_SUB_RECORD_COUNT - 1) * (4 + subRecord)
			+ (boWidth != 0 && boHeight != 0 ? static_cast<NUInt64>(boWidth) * boHeight + 2 : 0);
	}
	else if (version == 3)
	{
		// Block orientations have no place in the version 3 sum, so a nonzero side is refused
		// rather than ignored.
		if (boWidth != 0) return NSetError(N_E_ARGUMENT, "boWidth is invalid", "boWidth");
		if (boHeight != 0) return NSetError(N_E_ARGUMENT, "boHeight is invalid", "boHeight");
		// Cores and deltas take 8 bytes each and double cores 4: two cores, a delta and a double
		// core add 28.
		size = storedHeaderSizeV3 + NFR_SUB_RECORD_COUNT * (12 + 8 * minutiae + neighbors)
			+ 8 * static_cast<NUInt64>(coreCount + deltaCount) + 4 * static_cast<NUInt64>(doubleCoreCount);
	}
	else
		return NSetError(N_E_ARGUMENT, "version is invalid", "version");
	*pSize = static_cast<NSizeType>(size);
	return N_OK;
}

NResult NFRecordGetMaxSizeV1(NFMinutiaFormat minutiaFormat, NInt minutiaCount, NInt coreCount, NInt deltaCount,
	NInt doubleCoreCount, NInt boWidth, NInt boHeight, NSizeType *pSize) noexcept
{
	N_CHECK(CheckFormat(minutiaFormat));
	N_CHECK(CheckCount(minutiaCount, NFR_MAX_FINGER_MINUTIA_COUNT, nullptr, nullptr));
	// One limit serves all three kinds, which SizeV1 then counts together at 4 bytes a point.
	for (NInt count : {coreCount, deltaCount, doubleCoreCount})
		N_CHECK(CheckCount(count, NFR_MAX_FINGER_CORE_COUNT, nullptr, nullptr));
	N_CHECK(CheckCount(boWidth, NFR_MAX_BLOCK_ORIENTATIONS_SIZE, nullptr, nullptr));
	N_CHECK(CheckCount(boHeight, NFR_MAX_BLOCK_ORIENTATIONS_SIZE, nullptr, nullptr));
	N_CHECK_NULL(pSize);
	const NUInt64 grid = boWidth != 0 && boHeight != 0 ? static_cast<NUInt64>(boWidth) * boHeight + 2 : 0;
	*pSize = static_cast<NSizeType>(SizeV1(minutiaFormat, static_cast<NUInt64>(minutiaCount),
		static_cast<NUInt64>(coreCount + deltaCount + doubleCoreCount), grid));
	return N_OK;
}

// Measures the record as it stands under the given flags. Points count unless skipped, whereas the
// grid counts only when asked for.
NResult NFRecordGetSizeV1(HNFRecord hRecord, NUInt32 flags, NSizeType *pSize) noexcept
{
	return WithRecord(hRecord, [&](NFRecordData &record) noexcept {
		if (!pSize) return NSetError(N_E_ARGUMENT_NULL);
		// Has to precede the counts and the grid read below, so that they are taken from the
		// updated record.
		N_CHECK(UpdateRecord(record));
		const NUInt64 points = flags & NFR_SKIP_SINGULAR_POINTS
			? 0
			: static_cast<NUInt64>(record.cores.count) + record.deltas.count + record.doubleCores.count;
		// The length of an encoded grid depends on its content, so it is encoded here just to be
		// measured.
		const NUInt64 grid = flags & NFR_SAVE_BLOCKED_ORIENTS ? EncodeGrid(record).size() : 0;
		// Only the first sub-record enters the sum, and format bits dropped by the flags cost
		// nothing.
		const NUInt64 size = SizeV1(record.minutiaFormat & ~DroppedFormatBits(flags),
			static_cast<NUInt64>(record.subRecords[0].minutiae.count), points, grid);
		// The first layout counts its size in 16 bits.
		if (size > maxSizeV1) return NSetError(N_E_ARGUMENT);
		*pSize = static_cast<NSizeType>(size);
		return N_OK;
	});
}
