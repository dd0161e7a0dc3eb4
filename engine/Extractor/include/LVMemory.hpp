#ifndef LV_MEMORY_HPP_INCLUDED
#define LV_MEMORY_HPP_INCLUDED

// Blocks of the engine's feature code on the core heap.  A failed request
// throws the kit exception of the failure (out of memory, or overflow for a
// size that does not fit), never std::bad_alloc.

#include <NTypes.h>
#include <new>
#include <memory>
#include <utility>

namespace Tessivar::Lumivane::Internal
{

// count elements of elementSize bytes; count · elementSize is checked for
// overflow.  Zeroed when asked.
void *LVAllocate(NSizeType count, NSizeType elementSize, bool zeroed = false);
void LVFree(void *pBlock) noexcept;

// The same, starting on a cache line (64 bytes, so 16-byte vector loads
// are aligned too, and threads that fill neighbouring bands of a buffer cut
// on line boundaries never write the same line); free with LVFreeAligned.
void *LVAllocateAligned(NSizeType count, NSizeType elementSize, bool zeroed = false);
void LVFreeAligned(void *pBlock) noexcept;

template <typename T>
T *LVAllocateArray(NSizeType count, bool zeroed = false)
{
	return static_cast<T *>(LVAllocate(count, sizeof(T), zeroed));
}

template <typename T>
T *LVAllocateAlignedArray(NSizeType count, bool zeroed = false)
{
	return static_cast<T *>(LVAllocateAligned(count, sizeof(T), zeroed));
}

// One object on the core heap, released by LVDelete.
template <typename T, typename... TArgs>
T *LVNew(TArgs &&...args)
{
	void *pBlock = LVAllocate(1, sizeof(T));
	try
	{
		return ::new (pBlock) T(std::forward<TArgs>(args)...);
	}
	catch (...)
	{
		LVFree(pBlock);
		throw;
	}
}

template <typename T>
void LVDelete(T *pObject) noexcept
{
	if (!pObject) return;
	pObject->~T();
	LVFree(pObject);
}

// Owns one LVNew object until it is handed on (release) or the scope ends.
struct LVDeleter
{
	template <typename T>
	void operator()(T *pObject) const noexcept
	{
		LVDelete(pObject);
	}
};
template <typename T>
using LVOwned = std::unique_ptr<T, LVDeleter>;

}

#endif
