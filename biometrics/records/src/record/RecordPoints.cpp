/*
 * Keeps the cores, deltas and double cores of a record as three lists handled by one set of
 * templates. The point type picks both the list and its limit through overloads, and WithPoints
 * hands the record and the chosen list to the work. Points coming in pass CheckPoint before they
 * are stored. The macro at the end turns the templates into the public functions of each point
 * type.
 */
#include <NCheck.h>
#include <NMemory.h>

#include "record/RecordInternal.h"

// The cores, deltas and double cores of a record: three lists of the same
// rules, one implementation over the point type.

using namespace Biometrics;

namespace
{

// The unnamed pointer only selects the overload and is not dereferenced, so a null pointer of the
// right type is enough.
NList &ListOf(NFRecordData &record, const NFCore *) noexcept { return record.cores; }
NList &ListOf(NFRecordData &record, const NFDelta *) noexcept { return record.deltas; }
NList &ListOf(NFRecordData &record, const NFDoubleCore *) noexcept { return record.doubleCores; }

// The limit depends on the record's kind as well as on the point type. InsertPoint applies it
// before it adds to a list.
NInt LimitOf(const NFRecordData &record, const NFCore *) noexcept
{
	return IsPalmRecord(record) ? NFR_MAX_PALM_CORE_COUNT : NFR_MAX_FINGER_CORE_COUNT;
}
NInt LimitOf(const NFRecordData &record, const NFDelta *) noexcept
{
	return IsPalmRecord(record) ? NFR_MAX_PALM_DELTA_COUNT : NFR_MAX_FINGER_DELTA_COUNT;
}
NInt LimitOf(const NFRecordData &record, const NFDoubleCore *) noexcept
{
	return IsPalmRecord(record) ? NFR_MAX_PALM_DOUBLE_CORE_COUNT : NFR_MAX_FINGER_DOUBLE_CORE_COUNT;
}

template <typename TPoint, typename TWork>
NResult WithPoints(HNFRecord hRecord, TWork work) noexcept
{
	return WithRecord(hRecord, [&](NFRecordData &record) noexcept {
		// The null pointer carries the point type to ListOf and nothing else.
		return work(record, ListOf(record, static_cast<const TPoint *>(nullptr)));
	});
}

template <typename TPoint>
NResult CheckPoint(const NFRecordData &record, const TPoint *pValue) noexcept
{
	// Has to come before PointValid, which takes the point by reference.
	N_CHECK_NULL(pValue);
	if (!PointValid(record, *pValue))
		return NSetError(N_E_ARGUMENT, "Value pValue points to is invalid", "pValue");
	return N_OK;
}

template <typename TPoint>
NResult GetCount(HNFRecord hRecord, NInt *pValue) noexcept
{
	return WithPoints<TPoint>(hRecord, [&](NFRecordData &, NList &list) noexcept {
		N_CHECK_NULL(pValue);
		*pValue = list.count;
		return N_OK;
	});
}

template <typename TPoint>
NResult GetPoint(HNFRecord hRecord, NInt index, TPoint *pValue) noexcept
{
	return WithPoints<TPoint>(hRecord, [&](NFRecordData &, NList &list) noexcept {
		void *pItem = nullptr;
		// The index is checked before pValue, so a bad index is what gets reported when both are
		// wrong. On success pItem points into the list's own storage.
		N_CHECK(NListGet(&list, sizeof(TPoint), index, &pItem));
		N_CHECK_NULL(pValue);
		*pValue = *static_cast<const TPoint *>(pItem);
		return N_OK;
	});
}

template <typename TPoint>
NResult SetPoint(HNFRecord hRecord, NInt index, const TPoint *pValue) noexcept
{
	return WithPoints<TPoint>(hRecord, [&](NFRecordData &record, NList &list) noexcept {
		void *pItem = nullptr;
		N_CHECK(NListGet(&list, sizeof(TPoint), index, &pItem));
		// The new value is checked before the assignment, so a refused point leaves the old one in
		// place.
		N_CHECK(CheckPoint(record, pValue));
		*static_cast<TPoint *>(pItem) = *pValue;
		return N_OK;
	});
}

template <typename TPoint>
NResult GetPoints(HNFRecord hRecord, TPoint *arValues, NInt valuesLength) noexcept
{
	return WithPoints<TPoint>(hRecord, [&](NFRecordData &, NList &list) noexcept {
		return NCopyRowRawDst(list.items, list.count, sizeof(TPoint), arValues, valuesLength);
	});
}

template <typename TPoint>
NResult GetCapacity(HNFRecord hRecord, NInt *pValue) noexcept
{
	return WithPoints<TPoint>(hRecord, [&](NFRecordData &, NList &list) noexcept {
		N_CHECK_NULL(pValue);
		*pValue = list.capacity;
		return N_OK;
	});
}

template <typename TPoint>
NResult SetCapacity(HNFRecord hRecord, NInt value) noexcept
{
	return WithPoints<TPoint>(hRecord,
		[&](NFRecordData &, NList &list) noexcept { return NListSetCapacity(&list, sizeof(TPoint), value); });
}

template <typename TPoint>
NResult InsertPoint(HNFRecord hRecord, NInt index, const TPoint *pValue, bool atEnd) noexcept
{
	return WithPoints<TPoint>(hRecord, [&](NFRecordData &record, NList &list) noexcept {
		// Adding is inserting at the current count; the index the caller passes is ignored then.
		NInt at = atEnd ? list.count : index;
		// For a list of 3 points, 0 to 3 are accepted, 3 meaning behind the last point. The order
		// of the checks sets which error wins: index, then point, then a full list.
		if (at < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "index is less than zero", "index");
		if (at > list.count) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "index is greater than NList.Count", "index");
		N_CHECK(CheckPoint(record, pValue));
		// A list that has reached its limit takes no further point. Here pValue serves only to
		// choose the LimitOf overload.
		if (list.count >= LimitOf(record, pValue)) return NSetError(N_E_INVALID_OPERATION);
		return NListInsert(&list, sizeof(TPoint), at, pValue);
	});
}

template <typename TPoint>
NResult RemovePoint(HNFRecord hRecord, NInt index) noexcept
{
	return WithPoints<TPoint>(hRecord,
		[&](NFRecordData &, NList &list) noexcept { return NListRemoveAt(&list, sizeof(TPoint), index); });
}

template <typename TPoint>
NResult ClearPoints(HNFRecord hRecord) noexcept
{
	return WithPoints<TPoint>(hRecord, [&](NFRecordData &, NList &list) noexcept {
		// Only the count goes to zero; items and capacity stay as they are, so later inserts can
		// use the same storage.
		list.count = 0;
		return N_OK;
	});
}

} // namespace

// Functions whose arguments do not mention the point type, such as those for count, capacity,
// removal and clearing, name it explicitly; the others have it deduced from the pointer.
#define N_FRECORD_POINT_FUNCTIONS(Name, Names, TValue) \
	NResult NFRecordGet##Name##Count(HNFRecord hRecord, NInt *pValue) noexcept \
	{ \
		return GetCount<TValue>(hRecord, pValue); \
	} \
	NResult NFRecordGet##Name(HNFRecord hRecord, NInt index, TValue *pValue) noexcept \
	{ \
		return GetPoint(hRecord, index, pValue); \
	} \
	NResult NFRecordSet##Name(HNFRecord hRecord, NInt index, const TValue *pValue) noexcept \
	{ \
		return SetPoint(hRecord, index, pValue); \
	} \
	NResult NFRecordGet##Names(HNFRecord hRecord, TValue *arValues, NInt valuesLength) noexcept \
	{ \
		return GetPoints(hRecord, arValues, valuesLength); \
	} \
	NResult NFRecordGet##Name##Capacity(HNFRecord hRecord, NInt *pValue) noexcept \
	{ \
		return GetCapacity<TValue>(hRecord, pValue); \
	} \
	NResult NFRecordSet##Name##Capacity(HNFRecord hRecord, NInt value) noexcept \
	{ \
		return SetCapacity<TValue>(hRecord, value); \
	} \
	NResult NFRecordAdd##Name(HNFRecord hRecord, const TValue *pValue) noexcept \
	{ \
		return InsertPoint(hRecord, 0, pValue, true); \
	} \
	NResult NFRecordInsert##Name(HNFRecord hRecord, NInt index, const TValue *pValue) noexcept \
	{ \
		return InsertPoint(hRecord, index, pValue, false); \
	} \
	NResult NFRecordRemove##Name(HNFRecord hRecord, NInt index) noexcept \
	{ \
		return RemovePoint<TValue>(hRecord, index); \
	} \
	NResult NFRecordClear##Names(HNFRecord hRecord) noexcept \
	{ \
		return ClearPoints<TValue>(hRecord); \
	}

// The list's element size comes from the type given here, so it must be the type that the matching
// ListOf overload expects.
N_FRECORD_POINT_FUNCTIONS(Core, Cores, NFCore)
N_FRECORD_POINT_FUNCTIONS(Delta, Deltas, NFDelta)
N_FRECORD_POINT_FUNCTIONS(DoubleCore, DoubleCores, NFDoubleCore)
