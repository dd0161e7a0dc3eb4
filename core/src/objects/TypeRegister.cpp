#include <string.h>
#include <NCheck.h>
#include "objects/ObjectInternal.h"

static NResult CheckBase(HNType hType, NModuleOfProc pModuleOf, NUInt32 size, NUInt32 instanceSize,
	const NType *pBase, NUInt32 baseSize, NUInt32 baseInstanceSize) noexcept
{
	// A base in the same library was built from the same declarations; one
	// from another library must match the sizes this library was built with.
	if (pModuleOf != pBase->pModuleOf)
	{
		if (!pModuleOf()) return NSetError(N_E_ARGUMENT, "The specified hType module is not initialized", "hType");
		if (baseSize != pBase->size || baseInstanceSize != pBase->instanceSize)
			return NSetError(N_E_ARGUMENT, "The specified hType is not compatible with hBaseType", "hType");
	}
	if (size < baseSize) return NSetError(N_E_ARGUMENT, "size is less than baseSize");
	if (instanceSize < baseInstanceSize) return NSetError(N_E_ARGUMENT, "instanceSize is less than baseInstanceSize");
	if (IsInChain(&const_cast<NType *>(pBase)->object, hType))
		return NSetError(N_E_ARGUMENT, "The specified hType has itself in its base type chain", "hType");
	return N_OK;
}

// The base's slot area, and the operations a base added after it, are
// inherited; init and dispose belong to each level alone.  The copy never
// reaches past the base's real record, whatever size the caller claims.
static void InheritSlots(NType *pType, const NType *pBase, NUInt32 baseSize) noexcept
{
	const NUInt32 start = offsetof(NType, isCloneable);
	NUInt32 end = baseSize < pBase->size ? baseSize : pBase->size;
	if (end > start) memcpy(reinterpret_cast<char *>(pType) + start, reinterpret_cast<const char *>(pBase) + start, end - start);
	pType->pInit = nullptr;
	pType->pDispose = nullptr;
}

static NResult CheckRoot(HNType hType, NUInt32 baseSize, NUInt32 baseInstanceSize) noexcept
{
	if (hType != &nObjectTypeRecord.object) return NSetError(N_E_ARGUMENT, "The specified hType has NULL BaseType", "hType");
	if (baseSize != 0) return NSetError(N_E_ARGUMENT, "baseSize is not zero", "baseSize");
	if (baseInstanceSize != 0) return NSetError(N_E_ARGUMENT, "baseInstanceSize is not zero", "baseInstanceSize");
	return N_OK;
}

NResult NTypeRegister(HNType hType, NModuleOfProc pModuleOf, NUInt32 size, NUInt32 instanceSize,
	HNType hBaseType, NUInt32 baseSize, NUInt32 baseInstanceSize) noexcept
{
	N_CHECK_NULL(hType);
	N_CHECK_NULL(pModuleOf);
	NType *pType = TypeRecordOf(hType);
	if (hBaseType)
	{
		const NType *pBase = TypeRecordOf(hBaseType);
		N_CHECK(CheckBase(hType, pModuleOf, size, instanceSize, pBase, baseSize, baseInstanceSize));
		InheritSlots(pType, pBase, baseSize);
	}
	else
		N_CHECK(CheckRoot(hType, baseSize, baseInstanceSize));

	pType->object.live = 1;
	pType->object.hType = &nTypeTypeRecord.object;
	pType->object.hOwner = hType;
	pType->pModuleOf = pModuleOf;
	pType->hBaseType = hBaseType;
	pType->size = size;
	pType->instanceSize = instanceSize;
	return N_OK;
}
