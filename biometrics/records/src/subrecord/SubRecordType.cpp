/*
 * Defines the sub-record as an object type and provides its state handling and basic accessors.
 * The runtime reaches InitSubRecordLevel and DisposeSubRecordLevel through the slots set in the
 * type definition, and most exported functions pass through WithSubRecord, which checks the handle
 * before any field is read. The state centres on two parallel lists, minutiae and their neighbour
 * entries, which are reserved, cleared and copied together. The owner and coordinate checks that
 * other sub-record operations rely on are here too.
 */
#include <NBiometrics.h>
#include <NBiometricTypes.h>
#include <NCheck.h>
#include <NMemory.h>
#include <NTypeDefinition.h>

#include "subrecord/SubRecordInternal.h"

#include <string.h>

using namespace Biometrics;

namespace
{

NType subRecordTypeRecord;
HNType hNFSubRecordType;

NResult InitSubRecordLevel(HNObject hObject) noexcept
{
	return InitSubRecord(SubRecordOf(hObject));
}

// Releases the storage of both lists that InitSubRecord set up.
void DisposeSubRecordLevel(HNObject hObject) noexcept
{
	NFSubRecordData &subRecord = SubRecordOf(hObject);
	NListDispose(&subRecord.minutiae);
	NListDispose(&subRecord.neighbors);
}

// Runs when the type is defined, as the pSetSlots callback named in NFSubRecordTypeOf.
void SetSubRecordSlots(NType &type) noexcept
{
	type.pInit = InitSubRecordLevel;
	type.pDispose = DisposeSubRecordLevel;
}

// Checks the handle and hands its instance to work.
template <typename TWork>
NResult WithSubRecord(HNFSubRecord hSubRecord, TWork work) noexcept
{
	N_CHECK_TYPE(hSubRecord, NFSubRecordTypeOf);
	return work(SubRecordOf(hSubRecord));
}

} // namespace

namespace Biometrics
{

// Resets the whole slot array and not just the first count slots, because BuildNeighbors later
// raises count and expects the slots it uncovers to be empty.
void ClearEntry(NFMinutiaNeighbors &entry) noexcept
{
	entry.count = 0;
	for (NFMinutiaNeighbor &slot : entry.slots) slot = {emptyIndex, unknownRidgeCount};
}

// The element sizes given here must be repeated in later list calls, and they match the types
// MinutiaeOf and EntriesOf cast the items to. Clearing comes last and supplies the remaining
// fields.
NResult InitSubRecord(NFSubRecordData &subRecord) noexcept
{
	N_CHECK(NListInit(&subRecord.minutiae, sizeof(NFMinutia)));
	N_CHECK(NListInit(&subRecord.neighbors, sizeof(NFMinutiaNeighbors)));
	ClearSubRecord(subRecord);
	return N_OK;
}

// Only the counts drop to zero; the lists keep their storage for reuse. With parsed and
// neighborsValid both true, a later UpdateSubRecord finds nothing to parse or build. The header,
// with owner and flags, is left as it is.
void ClearSubRecord(NFSubRecordData &subRecord) noexcept
{
	subRecord.minutiae.count = 0;
	subRecord.neighbors.count = 0;
	subRecord.ridgeCountsType = nfrctNone;
	subRecord.parsed = NTrue;
	subRecord.pendingQuality = 0;
	subRecord.pendingCount = 0;
	subRecord.pendingNeighborSize = 0;
	subRecord.pPendingMinutiae = nullptr;
	subRecord.pPendingNeighbors = nullptr;
	subRecord.quality = N_BIOMETRIC_QUALITY_UNKNOWN;
	subRecord.neighborsValid = NTrue;
}

// The owner's type is checked before RecordOf reinterprets the handle. *ppRecord is written only
// on success, so callers must check the result before using it.
NResult OwnerOf(const NFSubRecordData &subRecord, const NFRecordData **ppRecord) noexcept
{
	HNObject hOwner = subRecord.header.hOwner;
	if (!hOwner) return NSetError(N_E_NULL_REFERENCE);
	NBool isRecord = NFalse;
	N_CHECK(NTypeIsInstance(NFRecordTypeOf(), hOwner, &isRecord));
	if (!isRecord) return NSetError(N_E_INVALID_CAST);
	*ppRecord = &RecordOf(hOwner);
	return N_OK;
}

bool IsPalmRecord(const NFRecordData &record) noexcept
{
	return NFImpressionTypeIsPalm(static_cast<NFImpressionType>(record.impressionType)) != NFalse;
}

bool FeatureWithinLimits(const NFRecordData &record, bool allowOutOfBounds, NInt64 x, NInt64 y) noexcept
{
	constexpr NInt64 maxFingerCoordinate = 2047;
	constexpr NInt64 maxPalmCoordinate = 16383;
	if (x < 0 || y < 0) return false;
	// Palm records return here, so neither image size nor allowOutOfBounds plays a part for them.
	if (IsPalmRecord(record)) return x <= maxPalmCoordinate && y <= maxPalmCoordinate;
	if (x > maxFingerCoordinate || y > maxFingerCoordinate) return false;
	// Scales the coordinate by resolution / 500, rounded to nearest, and compares it with the
	// image size. At resolution 250, x = 3 gives (750 + 250) / 500 = 2, so the width must be at
	// least 3. At resolution 500 the coordinate stays unchanged. The product is formed in 64 bits.
	return allowOutOfBounds || ((x * record.horzResolution + 250) / 500 < record.width
		&& (y * record.vertResolution + 250) / 500 < record.height);
}

}

HNType NFSubRecordTypeOf(void) noexcept
{
	return NTypeDefine<NFSubRecordData>(subRecordTypeRecord, {.pModuleOf = NBiometricsModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NFSubRecord", .pSetSlots = SetSubRecordSlots,
		.phGlobal = &hNFSubRecordType});
}

NResult NFSubRecordGetMinutiaCount(HNFSubRecord hSubRecord, NInt *pValue) noexcept
{
	return WithSubRecord(hSubRecord, [&](NFSubRecordData &subRecord) noexcept {
		N_CHECK_NULL(pValue);
		*pValue = subRecord.minutiae.count;
		return N_OK;
	});
}

NResult NFSubRecordGetMinutia(HNFSubRecord hSubRecord, NInt index, NFMinutia *pValue) noexcept
{
	return WithSubRecord(hSubRecord, [&](NFSubRecordData &subRecord) noexcept {
		N_CHECK_NULL(pValue);
		void *pItem = nullptr;
		// A failing index returns here, before *pValue is written.
		N_CHECK(NListGet(&subRecord.minutiae, sizeof(NFMinutia), index, &pItem));
		*pValue = *static_cast<const NFMinutia *>(pItem);
		return N_OK;
	});
}

NResult NFSubRecordGetMinutiae(HNFSubRecord hSubRecord, NFMinutia *arValues, NInt valuesLength) noexcept
{
	return WithSubRecord(hSubRecord, [&](NFSubRecordData &subRecord) noexcept {
		return NCopyRowRawDst(subRecord.minutiae.items, subRecord.minutiae.count, sizeof(NFMinutia), arValues,
			valuesLength);
	});
}

NResult NFSubRecordGetMinutiaCapacity(HNFSubRecord hSubRecord, NInt *pValue) noexcept
{
	return WithSubRecord(hSubRecord, [&](NFSubRecordData &subRecord) noexcept {
		N_CHECK_NULL(pValue);
		*pValue = subRecord.minutiae.capacity;
		return N_OK;
	});
}

NResult NFSubRecordSetMinutiaCapacity(HNFSubRecord hSubRecord, NInt value) noexcept
{
	return WithSubRecord(hSubRecord, [&](NFSubRecordData &subRecord) noexcept {
		// Both lists get the same capacity because each minutia has exactly one neighbour entry at
		// the same index.
		N_CHECK(NListSetCapacity(&subRecord.minutiae, sizeof(NFMinutia), value));
		N_CHECK(NListSetCapacity(&subRecord.neighbors, sizeof(NFMinutiaNeighbors), value));
		return N_OK;
	});
}

NResult NFSubRecordClear(HNFSubRecord hSubRecord) noexcept
{
	return WithSubRecord(hSubRecord, [](NFSubRecordData &subRecord) noexcept {
		ClearSubRecord(subRecord);
		return N_OK;
	});
}

NResult NFSubRecordCopy(HNFSubRecord hSubRecord, HNFSubRecord hSrcSubRecord) noexcept
{
	return WithSubRecord(hSubRecord, [&](NFSubRecordData &target) noexcept {
		N_CHECK_TYPE(hSrcSubRecord, NFSubRecordTypeOf);
		const NFSubRecordData &source = SubRecordOf(hSrcSubRecord);
		// Appended to minutiae of its own, the source's neighbour indexes
		// would name the wrong minutiae.
		if (target.minutiae.count != 0 || target.neighbors.count != 0) return NSetError(N_E_INVALID_OPERATION);
		const NInt count = source.minutiae.count;
		// Both reservations come before the first copy, so if either fails the target still counts
		// as empty.
		N_CHECK(NListEnsureCapacity(&target.minutiae, sizeof(NFMinutia), count));
		N_CHECK(NListEnsureCapacity(&target.neighbors, sizeof(NFMinutiaNeighbors), source.neighbors.count));
		// Skipping an empty list avoids calling memcpy with pointers that may be null.
		if (count != 0) memcpy(target.minutiae.items, source.minutiae.items, count * sizeof(NFMinutia));
		if (source.neighbors.count != 0)
			memcpy(target.neighbors.items, source.neighbors.items, source.neighbors.count * sizeof(NFMinutiaNeighbors));
		target.minutiae.count = count;
		target.neighbors.count = source.neighbors.count;
		target.quality = source.quality;
		// Validity and ridge-counts type have to travel with the entries, since they tell
		// UpdateSubRecord how to read the slots. The header is not copied, so the target keeps its
		// own owner and flags.
		target.neighborsValid = source.neighborsValid;
		target.ridgeCountsType = source.ridgeCountsType;
		return N_OK;
	});
}
