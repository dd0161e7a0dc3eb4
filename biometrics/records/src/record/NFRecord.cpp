/*
 * Defines the record type and makes, resets and copies its objects. Creation resets a new object
 * to defaults and then sets its size and resolution. Clones, light records and small records share
 * one path: the source is updated, a record of the same geometry is created, a callback fills in
 * the sub-records, and the points and grid follow. They differ in the callback and in the flags
 * they pass on.
 */
#include <NBiometrics.h>
#include <NBiometricTypes.h>
#include <NCheck.h>
#include <NCreateVerified.h>
#include <NMemory.h>
#include <NTypeDefinition.h>

#include "record/RecordInternal.h"

#include <climits>
#include <cstring>

// The record type, its creation and its clone: the record owns its six
// sub-records as parts embedded in it, its three singular-point lists and
// its block-orientation grid, made and disposed with it.

using namespace Biometrics;

namespace
{

// Other flag bits passed at creation are dropped without an error.
constexpr NUInt32 keptFlags = NFR_ALLOW_OUT_OF_BOUNDS_FEATURES | NFR_MATCHING_FORM;
// PresenceFitsProductType tests the high byte, which is 1 for this value and 2 for the next.
constexpr NUInt16 fullExtractorProduct = 0x0100;
constexpr NUInt16 lightExtractorProduct = 0x0200;
// The five low bits. The first sub-record has none of its own: a light record with presence 0
// still fills it.
constexpr NByte allOptionalSubRecords = 31;
// Positions in a full record whose sub-records become numbers 0 and 1 of a light one.
constexpr int lightMainSource = 4;
constexpr int lightSecondSource = 5;

NType recordTypeRecord;
HNType hNFRecordType;

// The sub-records live in the record's own memory, so they are initialized in place instead of
// being created, and each then gets the record as its owner.
NResult InitRecordLevel(HNObject hObject) noexcept
{
	NFRecordData &record = RecordOf(hObject);
	for (NFSubRecordData &subRecord : record.subRecords)
	{
		N_CHECK(NObjectInit(NFSubRecordTypeOf(), SubRecordHandle(subRecord)));
		subRecord.header.hOwner = hObject;
	}
	N_CHECK(NListInit(&record.cores, sizeof(NFCore)));
	N_CHECK(NListInit(&record.deltas, sizeof(NFDelta)));
	N_CHECK(NListInit(&record.doubleCores, sizeof(NFDoubleCore)));
	return N_OK;
}

void DisposeRecordLevel(HNObject hObject) noexcept
{
	NFRecordData &record = RecordOf(hObject);
	// Embedded parts are disposed but not freed, since their memory goes with the record's.
	for (NFSubRecordData &subRecord : record.subRecords)
		if (subRecord.header.live) NObjectDispose(SubRecordHandle(subRecord));
	NListDispose(&record.cores);
	NListDispose(&record.deltas);
	NListDispose(&record.doubleCores);
	NFree(record.blockOrientations);
	record.blockOrientations = nullptr;
}

NResult CloneRecord(HNObject hObject, HNObject *phClonedObject) noexcept;

void SetRecordSlots(NType &type) noexcept
{
	type.isCloneable = NTrue;
	type.pInit = InitRecordLevel;
	type.pDispose = DisposeRecordLevel;
	type.pClone = CloneRecord;
}

// Appends behind what the target holds: with 2 elements there, 3 more are copied to offset 2 *
// elementSize and the count becomes 5. Elements are copied byte for byte. The count moves only
// after the copy, so a failure to grow leaves it as it was.
NResult AppendList(NList &target, const NList &source, NSizeType elementSize) noexcept
{
	if (source.count < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "count is less than zero", "count");
	N_CHECK(NListEnsureCapacity(&target, elementSize, target.count + source.count));
	if (source.count != 0)
		memcpy(static_cast<NByte *>(target.items) + target.count * elementSize, source.items, source.count * elementSize);
	target.count += source.count;
	return N_OK;
}

// A new record of the source's geometry with the header fields every copy
// takes.
NResult CreateLike(const NFRecordData &source, NUInt32 flags, HNFRecord *phRecord) noexcept
{
	N_CHECK(NFRecordCreate(source.width, source.height, source.horzResolution, source.vertResolution, flags, phRecord));
	NFRecordData &target = RecordOf(*phRecord);
	// NFRecordCreate sets the non-palm defaults, so a palm record's position and impression type
	// have to be put back here. The product type, presence and ridge count type are left to the
	// caller.
	target.position = source.position;
	target.impressionType = source.impressionType;
	target.patternClass = source.patternClass;
	target.quality = source.quality;
	target.g = source.g;
	target.minutiaFormat = source.minutiaFormat;
	return N_OK;
}

// Builds a new record from the source into *phRecord, freeing it when fill
// fails.
template <typename TFill>
NResult MakeCopy(const NFRecordData &source, NUInt32 flags, HNFRecord *phRecord, TFill fill) noexcept
{
	*phRecord = nullptr;
	// Kept apart from *phRecord so that the caller sees null until the copy is complete.
	HNFRecord hNew = nullptr;
	N_CHECK(CreateLike(source, flags, &hNew));
	NResult result = fill(RecordOf(hNew));
	// The points are appended, which gives an equal copy only because the new record's lists are
	// empty.
	if (N_SUCCEEDED(result)) result = CopyPointsAndGrid(RecordOf(hNew), source);
	if (N_FAILED(result))
	{
		NObjectFree(hNew);
		return NPassError(result);
	}
	*phRecord = hNew;
	return N_OK;
}

NResult CloneRecord(HNObject hObject, HNObject *phClonedObject) noexcept
{
	N_CHECK_TYPE(hObject, NFRecordTypeOf);
	NFRecordData &source = RecordOf(hObject);
	N_CHECK(UpdateRecord(source));
	// A clone takes over the source's flags, where light and small records start with none.
	return MakeCopy(source, source.header.flags, phClonedObject, [&](NFRecordData &target) noexcept {
		target.cbeffProductType = source.cbeffProductType;
		target.subRecordPresence = source.subRecordPresence;
		target.ridgeCountsType = source.ridgeCountsType;
		for (int i = 0; i < NFR_SUB_RECORD_COUNT; ++i)
			N_CHECK(NFSubRecordCopy(SubRecordHandle(target.subRecords[i]), SubRecordHandle(source.subRecords[i])));
		return N_OK;
	});
}

// Gives target the quality and minutiae of source, and its neighbour lists
// with their type and validity when keepNeighbors is set.
NResult CopyLightSubRecord(NFSubRecordData &target, NFSubRecordData &source, bool keepNeighbors) noexcept
{
	N_CHECK(NFSubRecordCopy(SubRecordHandle(target), SubRecordHandle(source)));
	if (!keepNeighbors)
	{
		// Neighbour entries stay matched one to one with the minutiae: 40 minutiae leave 40
		// cleared entries, not an empty list.
		target.neighbors.count = 0;
		N_CHECK(NListSetCount(&target.neighbors, sizeof(NFMinutiaNeighbors), target.minutiae.count));
		for (NInt i = 0; i < target.neighbors.count; ++i) ClearEntry(EntriesOf(target)[i]);
		target.ridgeCountsType = nfrctNone;
		target.neighborsValid = NTrue;
	}
	return N_OK;
}

} // namespace

namespace Biometrics
{

void ResetRecord(NFRecordData &record, bool isPalm) noexcept
{
	// One rather than zero, because creation refuses a zero size or resolution.
	record.width = record.height = record.horzResolution = record.vertResolution = 1;
	record.position = isPalm ? nfpUnknownPalm : nfpUnknown;
	record.impressionType = isPalm ? nfitLiveScanPalm : nfitLiveScanPlain;
	record.patternClass = 0;
	record.quality = N_BIOMETRIC_QUALITY_UNKNOWN;
	record.g = 255;
	record.cbeffProductType = 0;
	record.subRecordPresence = 0;
	record.ridgeCountsType = nfrctNone;
	record.minutiaFormat = 0;
	for (NFSubRecordData &subRecord : record.subRecords) ClearSubRecord(subRecord);
	record.cores.count = record.deltas.count = record.doubleCores.count = 0;
	// Only the size goes to zero; the buffer and boCapacity stay for SetGridSize to reuse.
	record.boWidth = record.boHeight = 0;
}

bool PresenceFitsProductType(NUInt16 cbeffProductType, NByte presence) noexcept
{
	// Only the high byte counts: 0x0100 allows 0, 1, 7 and 31, 0x0200 allows 0 and 1.
	switch (cbeffProductType >> 8)
	{
	case 1: return presence == 0 || presence == 1 || presence == 7 || presence == 31;
	case 2: return presence == 0 || presence == 1;
	default: return presence == 0;
	}
}

NResult UpdateRecord(NFRecordData &record) noexcept
{
	for (NFSubRecordData &subRecord : record.subRecords) N_CHECK(UpdateSubRecord(subRecord));
	return N_OK;
}

// Checks both sides before multiplying, and grows the buffer but never shrinks it: going from 20 x
// 20 to 30 x 10 keeps the 400 bytes. The size fields change only once the buffer is large enough.
// Cells are neither cleared nor rearranged, so the caller must fill them.
NResult SetGridSize(NFRecordData &record, NInt boWidth, NInt boHeight) noexcept
{
	if (boWidth < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "boWidth is less than zero", "boWidth");
	if (boWidth > NFR_MAX_BLOCK_ORIENTATIONS_SIZE)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "boWidth is out of range", "boWidth");
	if (boHeight < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "boHeight is less than zero", "boHeight");
	if (boHeight > NFR_MAX_BLOCK_ORIENTATIONS_SIZE)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "boHeight is out of range", "boHeight");
	NInt cells = boWidth * boHeight;
	if (record.boCapacity < cells)
	{
		void *pGrid = record.blockOrientations;
		N_CHECK(NReAlloc(&pGrid, static_cast<NSizeType>(cells)));
		record.blockOrientations = static_cast<NByte *>(pGrid);
		record.boCapacity = cells;
	}
	record.boWidth = boWidth;
	record.boHeight = boHeight;
	return N_OK;
}

NResult CopyPointsAndGrid(NFRecordData &target, const NFRecordData &source) noexcept
{
	N_CHECK(AppendList(target.cores, source.cores, sizeof(NFCore)));
	N_CHECK(AppendList(target.deltas, source.deltas, sizeof(NFDelta)));
	N_CHECK(AppendList(target.doubleCores, source.doubleCores, sizeof(NFDoubleCore)));
	N_CHECK(SetGridSize(target, source.boWidth, source.boHeight));
	if (source.boWidth * source.boHeight != 0)
		memcpy(target.blockOrientations, source.blockOrientations, static_cast<NSizeType>(source.boWidth) * source.boHeight);
	return N_OK;
}

}

HNType NFRecordTypeOf(void) noexcept
{
	return NTypeDefine<NFRecordData>(recordTypeRecord, {.pModuleOf = NBiometricsModuleOf, .pBaseTypeOf = NObjectTypeOf,
		.szName = u"NFRecord", .pSetSlots = SetRecordSlots, .phGlobal = &hNFRecordType});
}

NResult NFRecordCreateEx(NBool isPalm, NUInt16 width, NUInt16 height, NUInt16 horzResolution, NUInt16 vertResolution,
	NUInt32 flags, HNFRecord *phRecord) noexcept
{
	N_CHECK_NULL(phRecord);
	*phRecord = nullptr;
	if (width == 0 || height == 0 || horzResolution == 0 || vertResolution == 0) return NSetError(N_E_ARGUMENT);
	return NCreateVerified(NFRecordTypeOf(), phRecord, [&](HNObject hRecord) noexcept {
		NFRecordData &record = RecordOf(hRecord);
		record.header.flags = flags & keptFlags;
		for (NFSubRecordData &subRecord : record.subRecords) subRecord.header.flags = record.header.flags;
		// The reset has to come before the sizes below, which it would set back to 1.
		ResetRecord(record, isPalm != NFalse);
		record.width = width;
		record.height = height;
		record.horzResolution = horzResolution;
		record.vertResolution = vertResolution;
		return N_OK;
	});
}

NResult NFRecordCreate(NUInt16 width, NUInt16 height, NUInt16 horzResolution, NUInt16 vertResolution, NUInt32 flags,
	HNFRecord *phRecord) noexcept
{
	return NFRecordCreateEx(NFalse, width, height, horzResolution, vertResolution, flags, phRecord);
}

NResult NFRecordUpdate(HNFRecord hRecord) noexcept
{
	return WithRecord(hRecord, [](NFRecordData &record) noexcept { return UpdateRecord(record); });
}

NResult NFRecordCreateLightRecord(HNFRecord hRecord, NBool noSecondSubRecord, NBool keepRidgeCounts,
	HNFRecord *phLightRecord) noexcept
{
	return WithRecord(hRecord, [&](NFRecordData &source) noexcept {
		if (source.cbeffProductType != fullExtractorProduct)
			return NSetError(N_E_ARGUMENT, "The specified hRecord is not generated with non-light extractor");
		if (source.subRecordPresence != allOptionalSubRecords)
			return NSetError(N_E_ARGUMENT, "The specified hRecord is not large");
		N_CHECK_NULL(phLightRecord);
		// This works on the source itself, so asking for a light copy can change the record it is
		// made from.
		N_CHECK(UpdateRecord(source));
		return MakeCopy(source, 0, phLightRecord, [&](NFRecordData &target) noexcept {
			target.cbeffProductType = lightExtractorProduct;
			target.subRecordPresence = noSecondSubRecord ? 0 : 1;
			// Otherwise the type stays nfrctNone from creation, in step with the cleared neighbour
			// lists.
			if (keepRidgeCounts) target.ridgeCountsType = source.ridgeCountsType;
			N_CHECK(CopyLightSubRecord(target.subRecords[0], source.subRecords[lightMainSource], keepRidgeCounts));
			if (!noSecondSubRecord)
				N_CHECK(CopyLightSubRecord(target.subRecords[1], source.subRecords[lightSecondSource], keepRidgeCounts));
			return N_OK;
		});
	});
}

// Takes sub-record 4 alone, with its neighbour lists, and keeps the source's product type. The
// presence stays 0 from creation, which PresenceFitsProductType accepts for every product type.
NResult NFRecordCreateSmallRecord(HNFRecord hRecord, HNFRecord *phSmallRecord) noexcept
{
	return WithRecord(hRecord, [&](NFRecordData &source) noexcept {
		N_CHECK_NULL(phSmallRecord);
		N_CHECK(UpdateRecord(source));
		return MakeCopy(source, 0, phSmallRecord, [&](NFRecordData &target) noexcept {
			target.cbeffProductType = source.cbeffProductType;
			target.ridgeCountsType = source.ridgeCountsType;
			return CopyLightSubRecord(target.subRecords[0], source.subRecords[lightMainSource], true);
		});
	});
}
