/*
 * Gets, sets, resets and copies parameter values, addressed by a part and a parameter id. The
 * object-level calls check the object and then work with its own type; the calls without a part
 * pass part 0. Narrow and wide variants share one template for get and one for set. After the
 * target check, a request goes either to the procedures the type supplies or to the generic
 * functions that walk its descriptor tree, and RoutesToPart makes that choice for both get and
 * set.
 */
#include <type_traits>
#include <NCheck.h>
#include "objects/ObjectInternal.h"
#include <NParameters.h>

// Only the low 16 bits of a part id count: 0x20000 is a part zero here, 0x20001 is not. A type
// with no parts gives false, which leaves its part 0 to the generic handling.
bool TypeHasPartZero(const NType *pType) noexcept
{
	for (NInt32 i = 0; i < pType->partCount; ++i)
		if ((pType->arParts[i].id & 0xFFFF) == 0) return true;
	return false;
}

// The checks before any parameter work on hType and hObject (NULL allowed).
static NResult CheckParameterTarget(HNType hType, HNObject hObject) noexcept
{
	// The type is checked first because the later tests read its record.
	N_CHECK_TYPE(hType, NTypeTypeOf);
	// The match is exact, so an object of a derived type is refused even though it is an instance
	// of hType. The descriptor tree and nativeOffset used later come from hType's record and must
	// be the object's own.
	if (hObject && hObject->hType != hType) return NSetError(N_E_ARGUMENT, "The specified hObject type is not hType");
	if (!TypeRecordOf(hType)->pParameters)
		return NSetError(N_E_NOT_SUPPORTED, "The specified object type does not support parameters");
	return N_OK;
}

// Parts route to the type's own procedures; everything else to the generic
// handling over the descriptor tree.
static bool RoutesToPart(const NType *pType, NInt part) noexcept
{
	// Part 3 goes to the type's procedures whether or not arParts lists it. Part 0x10000 has zero
	// low bits, so it goes to the generic handling unless the type has a part zero.
	return (part & 0xFFFF) != 0 || TypeHasPartZero(pType);
}

template <typename TChar>
static NInt TypeGetParameterWithPart(HNType hType, HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId,
	void *pValue, NInt valueSize) noexcept
{
	constexpr bool narrow = std::is_same_v<TChar, NAChar>;
	N_CHECK(CheckParameterTarget(hType, hObject));
	const NType *pType = TypeRecordOf(hType);
	const NTypeParameters *pParameters = pType->pParameters;
	NInt result;
	if (RoutesToPart(pType, part))
	{
		// The check below is on the slot for this character width only; a type may fill one and
		// leave the other NULL.
		auto pGet = narrow ? pParameters->pGetWithPartA : pParameters->pGetWithPartW;
		if (!pGet) return NSetError(N_E_NOT_SUPPORTED, "The specified object type does not support parameter retrieval with part");
		// The type's procedure gets the object handle and the whole part, high bits included. The
		// generic functions get no part, and the data address from ParameterDataOf instead of the
		// handle.
		result = pGet(hObject, part, parameterId, typeId, pValue, valueSize);
	}
	else
		result = (narrow ? NParameterGetA : NParameterGetW)(parameterId, typeId, pValue, valueSize,
			pParameters->pRootDescriptor, ParameterDataOf(pType, hObject));
	// A result that is not a failure is passed on as it is, which is why the getters return NInt
	// and the setters NResult.
	return N_FAILED(result) ? NPassError(result) : result;
}

template <typename TChar>
static NResult TypeSetParameterWithPart(HNType hType, HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId,
	const void *pValue, NInt valueSize) noexcept
{
	constexpr bool narrow = std::is_same_v<TChar, NAChar>;
	N_CHECK(CheckParameterTarget(hType, hObject));
	const NType *pType = TypeRecordOf(hType);
	const NTypeParameters *pParameters = pType->pParameters;
	// This runs before the routing, so the type can refuse a set on either path before a value is
	// written. hObject may be NULL here.
	if (pParameters->pCheckBeforeSet) N_CHECK(pParameters->pCheckBeforeSet(hObject, part, parameterId));
	if (RoutesToPart(pType, part))
	{
		auto pSet = narrow ? pParameters->pSetWithPartA : pParameters->pSetWithPartW;
		if (!pSet) return NSetError(N_E_NOT_SUPPORTED, "The specified object type does not support parameter set with part");
		N_CHECK(pSet(hObject, part, parameterId, typeId, pValue, valueSize));
	}
	else
		N_CHECK((narrow ? NParameterSetA : NParameterSetW)(parameterId, typeId, pValue, valueSize,
			pParameters->pRootDescriptor, ParameterDataOf(pType, hObject)));
	return N_OK;
}

NInt NTypeGetParameterWithPartA(HNType hType, HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId,
	void *pValue, NInt valueSize) noexcept
{
	return TypeGetParameterWithPart<NAChar>(hType, hObject, part, parameterId, typeId, pValue, valueSize);
}

NInt NTypeGetParameterWithPartW(HNType hType, HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId,
	void *pValue, NInt valueSize) noexcept
{
	return TypeGetParameterWithPart<NWChar>(hType, hObject, part, parameterId, typeId, pValue, valueSize);
}

NResult NTypeSetParameterWithPartA(HNType hType, HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId,
	const void *pValue, NInt valueSize) noexcept
{
	return TypeSetParameterWithPart<NAChar>(hType, hObject, part, parameterId, typeId, pValue, valueSize);
}

NResult NTypeSetParameterWithPartW(HNType hType, HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId,
	const void *pValue, NInt valueSize) noexcept
{
	return TypeSetParameterWithPart<NWChar>(hType, hObject, part, parameterId, typeId, pValue, valueSize);
}

NResult NTypeResetParameters(HNType hType, HNObject hObject) noexcept
{
	N_CHECK(CheckParameterTarget(hType, hObject));
	const NTypeParameters *pParameters = TypeRecordOf(hType)->pParameters;
	// Reset has no generic fallback: a type without pReset succeeds with nothing changed. hObject
	// may be NULL here too, as the target check lets it through.
	if (pParameters->pReset) pParameters->pReset(hObject);
	return N_OK;
}

// CheckParameterTarget accepts a NULL object, but a copy needs both ends and reads both type
// fields, so the checks are made separately here. Both objects must be of exactly hType, because
// one descriptor tree and one nativeOffset serve the two of them.
NResult NTypeCopyParameters(HNType hType, HNObject hDstObject, HNObject hSrcObject) noexcept
{
	N_CHECK_TYPE(hType, NTypeTypeOf);
	N_CHECK_TYPE(hDstObject, NObjectTypeOf);
	N_CHECK_TYPE(hSrcObject, NObjectTypeOf);
	if (hDstObject->hType != hType) return NSetError(N_E_ARGUMENT, "The hDstObject type is not hType");
	if (hSrcObject->hType != hType) return NSetError(N_E_ARGUMENT, "The hSrcObject type is not hType");
	const NType *pType = TypeRecordOf(hType);
	const NTypeParameters *pParameters = pType->pParameters;
	if (!pParameters) return NSetError(N_E_NOT_SUPPORTED, "The specified object type does not support parameters");
	// The two steps add up: pCopy runs first, then a type without part zero also has its
	// descriptor values copied. With a part zero, pCopy is the only copy, and if it is NULL as
	// well the call succeeds without copying.
	if (pParameters->pCopy) N_CHECK(pParameters->pCopy(hDstObject, hSrcObject));
	if (!TypeHasPartZero(pType))
		N_CHECK(NParameterCopyValues(pParameters->pRootDescriptor, ParameterDataOf(pType, hDstObject),
			ParameterDataOf(pType, hSrcObject)));
	return N_OK;
}

// The object-level entry points use the object's own type.

NResult NObjectResetParameters(HNObject hObject) noexcept
{
	// The check has to come before hObject->hType is read for the next call.
	N_CHECK_TYPE(hObject, NObjectTypeOf);
	N_CHECK(NTypeResetParameters(hObject->hType, hObject));
	return N_OK;
}

NInt NObjectGetParameterWithPartA(HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId,
	void *pValue, NInt valueSize) noexcept
{
	N_CHECK_TYPE(hObject, NObjectTypeOf);
	// The object's own type is passed, so the exact type match in CheckParameterTarget holds by
	// construction.
	return TypeGetParameterWithPart<NAChar>(hObject->hType, hObject, part, parameterId, typeId, pValue, valueSize);
}

NInt NObjectGetParameterWithPartW(HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId,
	void *pValue, NInt valueSize) noexcept
{
	N_CHECK_TYPE(hObject, NObjectTypeOf);
	return TypeGetParameterWithPart<NWChar>(hObject->hType, hObject, part, parameterId, typeId, pValue, valueSize);
}

NResult NObjectSetParameterWithPartA(HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId,
	const void *pValue, NInt valueSize) noexcept
{
	N_CHECK_TYPE(hObject, NObjectTypeOf);
	return TypeSetParameterWithPart<NAChar>(hObject->hType, hObject, part, parameterId, typeId, pValue, valueSize);
}

NResult NObjectSetParameterWithPartW(HNObject hObject, NInt part, NUInt32 parameterId, NInt typeId,
	const void *pValue, NInt valueSize) noexcept
{
	N_CHECK_TYPE(hObject, NObjectTypeOf);
	return TypeSetParameterWithPart<NWChar>(hObject->hType, hObject, part, parameterId, typeId, pValue, valueSize);
}

// Part 0 means the generic handling, unless the type lists a part zero and so serves these calls
// itself.
NInt NObjectGetParameterA(HNObject hObject, NUInt32 parameterId, NInt typeId, void *pValue, NInt valueSize) noexcept
{
	return NObjectGetParameterWithPartA(hObject, 0, parameterId, typeId, pValue, valueSize);
}

NInt NObjectGetParameterW(HNObject hObject, NUInt32 parameterId, NInt typeId, void *pValue, NInt valueSize) noexcept
{
	return NObjectGetParameterWithPartW(hObject, 0, parameterId, typeId, pValue, valueSize);
}

NResult NObjectSetParameterA(HNObject hObject, NUInt32 parameterId, NInt typeId, const void *pValue, NInt valueSize) noexcept
{
	return NObjectSetParameterWithPartA(hObject, 0, parameterId, typeId, pValue, valueSize);
}

NResult NObjectSetParameterW(HNObject hObject, NUInt32 parameterId, NInt typeId, const void *pValue, NInt valueSize) noexcept
{
	return NObjectSetParameterWithPartW(hObject, 0, parameterId, typeId, pValue, valueSize);
}

NResult NObjectCopyParameters(HNObject hDstObject, HNObject hSrcObject) noexcept
{
	N_CHECK_TYPE(hDstObject, NObjectTypeOf);
	N_CHECK_TYPE(hSrcObject, NObjectTypeOf);
	// Comparing the two types here gives an error that speaks of both objects;
	// NTypeCopyParameters, given the destination's type, would name only hSrcObject.
	if (hDstObject->hType != hSrcObject->hType)
		return NSetError(N_E_ARGUMENT, "hDstObject and hSrcObject have different types");
	N_CHECK(NTypeCopyParameters(hDstObject->hType, hDstObject, hSrcObject));
	return N_OK;
}
