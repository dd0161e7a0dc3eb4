/*
 * Puts the objects of the class layer on the core heap, with failures thrown as core exceptions,
 * and answers kind-of questions by walking the class records.
 */
#include <NObjectBase.hpp>
#include "AllocationFailure.h"
#include <NExceptions.hpp>
#include <NMemory.h>

namespace Tessivar
{

namespace
{

void *AllocateObject(std::size_t size)
{
	void *pBlock = nullptr;
	// operator new has to return a usable pointer even for size 0, so one byte is asked for.
	const NResult result = NAlloc(size == 0 ? 1 : size, &pBlock);
	if (N_FAILED(result)) Internal::ThrowAllocationFailure(result);
	return pBlock;
}

void FreeObject(void *pBlock) noexcept
{
	// The set-aside block of the out-of-memory exception must not reach NFree.
	if (!Internal::ReleaseReservedBlock(pBlock)) NFree(pBlock);
}

}

void *NObjectBase::operator new(std::size_t size)
{
	return AllocateObject(size);
}

void *NObjectBase::operator new[](std::size_t size)
{
	return AllocateObject(size);
}

void NObjectBase::operator delete(void *pBlock) noexcept
{
	FreeObject(pBlock);
}

void NObjectBase::operator delete[](void *pBlock) noexcept
{
	FreeObject(pBlock);
}

bool NClassInfoIsKindOf(const NClassInfo *pClass, const NClassInfo *pInfo)
{
	if (!pClass) ThrowArgumentNullException(u"pClass");
	// The walk starts at the class itself, so a class is a kind of itself; a null pInfo matches
	// nothing.
	for (; pClass; pClass = pClass->pBase)
		if (pClass == pInfo) return true;
	return false;
}

}
