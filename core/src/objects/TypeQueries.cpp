#include <NCheck.h>
#include "objects/ObjectInternal.h"
#include "text/TextOut.h"

// The most called function of the kit (every argument check): a walk of
// base links without lock, allocation or recording on success.  hType is
// not validated when it is one of the two roots.
NResult NTypeIsInstance(HNType hType, HNObject hObject, NBool *pResult) noexcept
{
	if (hType != &nObjectTypeRecord.object && hType != &nTypeTypeRecord.object)
	{
		N_CHECK_NULL(hType);
		if (!IsInChain(hType->hType, &nTypeTypeRecord.object)) return NSetErrorArgType("hType");
	}
	if (!pResult) return NSetErrorArgNull("pValue");
	*pResult = hObject && IsInChain(hObject->hType, hType) ? NTrue : NFalse;
	return N_OK;
}

template <typename TChar>
static NInt TypeGetName(HNType hType, TChar *szValue, NInt valueSize) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hType, NTypeTypeOf);
	const NChar *szName = TypeRecordOf(hType)->szName;
	return NText::WideTextToDst(szName, szValue, valueSize, "valueSize is insufficient", "valueSize");
}

NInt NTypeGetNameA(HNType hType, NAChar *szValue, NInt valueSize) noexcept
{
	return TypeGetName(hType, szValue, valueSize);
}

NInt NTypeGetNameW(HNType hType, NWChar *szValue, NInt valueSize) noexcept
{
	return TypeGetName(hType, szValue, valueSize);
}

// The checks every two-type query makes before it walks.
static NResult CheckTypePair(HNType hType, HNType hOtherType, const NBool *pValue) noexcept
{
	N_CHECK_TYPE(hType, NTypeTypeOf);
	N_CHECK_TYPE(hOtherType, NTypeTypeOf);
	N_CHECK_NULL(pValue);
	return N_OK;
}

// A type is not its own subclass.
NResult NTypeIsSubclassOf(HNType hType, HNType hOtherType, NBool *pValue) noexcept
{
	N_CHECK(CheckTypePair(hType, hOtherType, pValue));
	*pValue = IsInChain(TypeRecordOf(hType)->hBaseType, hOtherType) ? NTrue : NFalse;
	return N_OK;
}

NResult NTypeIsAssignableFrom(HNType hType, HNType hOtherType, NBool *pValue) noexcept
{
	N_CHECK(CheckTypePair(hType, hOtherType, pValue));
	*pValue = IsInChain(hOtherType, hType) ? NTrue : NFalse;
	return N_OK;
}

NResult NTypeGetBaseType(HNType hType, HNType *phValue) noexcept
{
	N_CHECK_TYPE(hType, NTypeTypeOf);
	N_CHECK_NULL(phValue);
	*phValue = TypeRecordOf(hType)->hBaseType;
	return N_OK;
}

// The queries of one flag of the type record.
template <typename TRead>
static NResult TypeFlag(HNType hType, NBool *pValue, TRead read) noexcept
{
	N_CHECK_TYPE(hType, NTypeTypeOf);
	N_CHECK_NULL(pValue);
	*pValue = read(*TypeRecordOf(hType)) ? NTrue : NFalse;
	return N_OK;
}

NResult NTypeIsAbstract(HNType hType, NBool *pValue) noexcept
{
	return TypeFlag(hType, pValue, [](const NType &type) { return type.isAbstract != 0; });
}

// Reports the cloneable flag, the test NObjectClone makes.  Every type
// inherits a clone slot (the root's fails with "not implemented"), so
// whether the slot is set would answer 1 for every type and tell nothing.
NResult NTypeIsCloneable(HNType hType, NBool *pValue) noexcept
{
	return TypeFlag(hType, pValue, [](const NType &type) { return type.isCloneable != 0; });
}

NResult NTypeSupportsParameters(HNType hType, NBool *pValue) noexcept
{
	return TypeFlag(hType, pValue, [](const NType &type) { return type.pParameters != nullptr; });
}
