/*
 * Offers the minutia operations of a whole record by passing them to its sub-records. Access to
 * single minutiae, neighbors and capacity goes through OnMain to the main sub-record alone.
 * Sorting and truncating check their arguments once against the record, then run through
 * OnSubRecordsInUse on the main sub-record and on those the presence bits name. The work itself is
 * done by the NFSubRecord functions, which receive a handle made from the record's own storage.
 */
#include <NCheck.h>

#include "record/RecordInternal.h"

// The main sub-record's minutiae through the record, and the operations on
// every sub-record in use.

using namespace Biometrics;

namespace
{

// Index 0 has no bit in subRecordPresence; the optional sub-records start at index 1.
constexpr int mainSubRecord = 0;

// The handle refers to a sub-record inside the record, so the operation changes the record
// directly and nothing has to be copied back.
template <typename TOperation>
NResult OnMain(HNFRecord hRecord, TOperation operation) noexcept
{
	return WithRecord(hRecord, [&](NFRecordData &record) noexcept {
		return operation(SubRecordHandle(record.subRecords[mainSubRecord]));
	});
}

// The main sub-record and each optional one the presence bits name, after
// bringing all six up to date.
template <typename TOperation>
NResult OnSubRecordsInUse(NFRecordData &record, TOperation operation) noexcept
{
	// Updating comes first for all sub-records, so stored minutiae that fail to parse end the call
	// before the operation has changed any of them.
	N_CHECK(UpdateRecord(record));
	// Bit i - 1 stands for sub-record i: a presence of 0x05 selects the main one and numbers 1 and
	// 3. The first failing operation ends the loop, and the sub-records handled before it keep
	// their changes.
	for (int i = 0; i < NFR_SUB_RECORD_COUNT; ++i)
		if (i == mainSubRecord || (record.subRecordPresence & (1 << (i - 1))) != 0)
			N_CHECK(operation(SubRecordHandle(record.subRecords[i])));
	return N_OK;
}

NResult CheckMaxCount(const NFRecordData &record, NInt maxCount) noexcept
{
	// The limit follows the record's kind, and both 0 and the limit itself are accepted.
	NInt limit = IsPalmRecord(record) ? NFR_MAX_PALM_MINUTIA_COUNT : NFR_MAX_FINGER_MINUTIA_COUNT;
	if (maxCount < 0 || maxCount > limit) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE);
	return N_OK;
}

bool OrderAccepted(NUInt32 order) noexcept
{
	// The low two bits carry the direction and the rest the sort key. Each range below starts at a
	// multiple of four and covers whole groups of four, so this test decides which codes in a
	// group pass. Values 0 to 3 have a direction but no key and are refused.
	NUInt32 direction = order & 3;
	if (direction != NFMO_ASCENDING && direction != NFMO_DESCENDING) return false;
	return (order >= 4 && order <= 19) || (order >= 0x01000000 && order <= 0x01000003)
		|| (order >= 0x80000000u && order <= 0x80000003u);
}

} // namespace

NResult NFRecordGetMinutiaCount(HNFRecord hRecord, NInt *pValue) noexcept
{
	return OnMain(hRecord, [&](HNFSubRecord h) noexcept { return NFSubRecordGetMinutiaCount(h, pValue); });
}

NResult NFRecordGetMinutia(HNFRecord hRecord, NInt index, NFMinutia *pValue) noexcept
{
	return OnMain(hRecord, [&](HNFSubRecord h) noexcept { return NFSubRecordGetMinutia(h, index, pValue); });
}

NResult NFRecordSetMinutia(HNFRecord hRecord, NInt index, const NFMinutia *pValue) noexcept
{
	return OnMain(hRecord, [&](HNFSubRecord h) noexcept { return NFSubRecordSetMinutia(h, index, pValue); });
}

NResult NFRecordGetMinutiae(HNFRecord hRecord, NFMinutia *arValues, NInt valuesLength) noexcept
{
	return OnMain(hRecord, [&](HNFSubRecord h) noexcept { return NFSubRecordGetMinutiae(h, arValues, valuesLength); });
}

NResult NFRecordGetMinutiaCapacity(HNFRecord hRecord, NInt *pValue) noexcept
{
	return OnMain(hRecord, [&](HNFSubRecord h) noexcept { return NFSubRecordGetMinutiaCapacity(h, pValue); });
}

NResult NFRecordSetMinutiaCapacity(HNFRecord hRecord, NInt value) noexcept
{
	return OnMain(hRecord, [&](HNFSubRecord h) noexcept { return NFSubRecordSetMinutiaCapacity(h, value); });
}

NResult NFRecordAddMinutia(HNFRecord hRecord, const NFMinutia *pValue) noexcept
{
	return OnMain(hRecord, [&](HNFSubRecord h) noexcept { return NFSubRecordAddMinutia(h, pValue); });
}

NResult NFRecordInsertMinutia(HNFRecord hRecord, NInt index, const NFMinutia *pValue) noexcept
{
	return OnMain(hRecord, [&](HNFSubRecord h) noexcept { return NFSubRecordInsertMinutia(h, index, pValue); });
}

NResult NFRecordRemoveMinutia(HNFRecord hRecord, NInt index) noexcept
{
	return OnMain(hRecord, [&](HNFSubRecord h) noexcept { return NFSubRecordRemoveMinutia(h, index); });
}

NResult NFRecordClearMinutiae(HNFRecord hRecord) noexcept
{
	return OnMain(hRecord, [&](HNFSubRecord h) noexcept { return NFSubRecordClearMinutiae(h); });
}

NResult NFRecordGetMinutiaNeighborCount(HNFRecord hRecord, NInt minutiaIndex, NInt *pValue) noexcept
{
	return OnMain(hRecord,
		[&](HNFSubRecord h) noexcept { return NFSubRecordGetMinutiaNeighborCount(h, minutiaIndex, pValue); });
}

NResult NFRecordGetMinutiaNeighbor(HNFRecord hRecord, NInt minutiaIndex, NInt neighborIndex,
	NFMinutiaNeighbor *pValue) noexcept
{
	return OnMain(hRecord,
		[&](HNFSubRecord h) noexcept { return NFSubRecordGetMinutiaNeighbor(h, minutiaIndex, neighborIndex, pValue); });
}

NResult NFRecordSetMinutiaNeighbor(HNFRecord hRecord, NInt minutiaIndex, NInt neighborIndex,
	const NFMinutiaNeighbor *pValue) noexcept
{
	return OnMain(hRecord,
		[&](HNFSubRecord h) noexcept { return NFSubRecordSetMinutiaNeighbor(h, minutiaIndex, neighborIndex, pValue); });
}

NResult NFRecordGetMinutiaNeighbors(HNFRecord hRecord, NInt minutiaIndex, NFMinutiaNeighbor *arValues,
	NInt valuesLength) noexcept
{
	return OnMain(hRecord, [&](HNFSubRecord h) noexcept {
		return NFSubRecordGetMinutiaNeighbors(h, minutiaIndex, arValues, valuesLength);
	});
}

NResult NFRecordSortMinutiae(HNFRecord hRecord, NFMinutiaOrder order) noexcept
{
	return WithRecord(hRecord, [&](NFRecordData &record) noexcept {
		// Tested before the sub-records are updated, so a bad order leaves the record untouched.
		// The unsigned cast lets the orders from 0x80000000 up compare as large numbers instead of
		// negative ones.
		if (!OrderAccepted(static_cast<NUInt32>(order))) return NSetError(N_E_ARGUMENT);
		return OnSubRecordsInUse(record, [&](HNFSubRecord h) noexcept { return NFSubRecordSortMinutiae(h, order, nullptr); });
	});
}

NResult NFRecordTruncateMinutiaeByQuality(HNFRecord hRecord, NByte qualityThreshold, NInt maxCount) noexcept
{
	return WithRecord(hRecord, [&](NFRecordData &record) noexcept {
		if (qualityThreshold > N_BIOMETRIC_QUALITY_MAX) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE);
		N_CHECK(CheckMaxCount(record, maxCount));
		// Without stored qualities there is nothing to compare with the threshold: the call
		// succeeds and removes nothing, and maxCount is not applied either.
		if ((record.minutiaFormat & NFMF_HAS_QUALITY) == 0) return N_OK;
		return OnSubRecordsInUse(record, [&](HNFSubRecord h) noexcept {
			return NFSubRecordTruncateMinutiaeByQuality(h, qualityThreshold, maxCount);
		});
	});
}

NResult NFRecordTruncateMinutiae(HNFRecord hRecord, NInt maxCount) noexcept
{
	return WithRecord(hRecord, [&](NFRecordData &record) noexcept {
		// The limit holds for each sub-record by itself and not for their sum: with maxCount 50
		// and two sub-records in use, up to 100 minutiae can remain.
		N_CHECK(CheckMaxCount(record, maxCount));
		return OnSubRecordsInUse(record, [&](HNFSubRecord h) noexcept { return NFSubRecordTruncateMinutiae(h, maxCount); });
	});
}
