#include <NCheck.h>
#include "parameters/ParameterInternal.h"

// Depth first in pre-order over the children of pStruct, whose data is
// pData: each child is tested before its own subtree, and its subtree is
// searched completely before the next child.
static bool FindIn(NUInt16 id, const NParameterDescriptor &structNode, void *pData,
	const NParameterDescriptor **ppFound, void **ppBase) noexcept
{
	for (NInt32 i = 0; i < structNode.childCount; ++i)
	{
		const NParameterDescriptor &child = structNode.arChildren[i];
		if (N_PARAMETER_GET_ID(child.id) == id)
		{
			*ppFound = &child;
			*ppBase = pData;
			return true;
		}
		if (FindIn(id, child, NParams::Advance(pData, child.offset), ppFound, ppBase)) return true;
	}
	return false;
}

NInt NParameterFind(NUInt32 parameterId, const NParameterDescriptor **ppDescriptor, void **pBase,
	void *pRootData) noexcept
{
	N_CHECK_NULL(ppDescriptor);
	N_CHECK_NULL(pBase);
	const NParameterDescriptor *pRoot = *ppDescriptor;
	if (!pRoot) return 0;
	const NUInt16 id = N_PARAMETER_GET_ID(parameterId);
	if (N_PARAMETER_GET_ID(pRoot->id) == id)
	{
		*pBase = pRootData;
		return 1;
	}
	return FindIn(id, *pRoot, pRootData, ppDescriptor, pBase) ? 1 : 0;
}
