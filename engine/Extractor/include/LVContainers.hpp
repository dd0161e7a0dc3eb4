#ifndef LV_CONTAINERS_HPP_INCLUDED
#define LV_CONTAINERS_HPP_INCLUDED

// The engine's small containers.  Both grow to the size asked for plus a
// growth step (20), so that a run of single additions reallocates rarely;
// GrowablePtrVector keeps its objects when it shrinks and hands them out
// again, with their old content, to save allocations in the hot loops.
// A failed allocation leaves a container as it was.

#include <LVMemory.hpp>
#include <NExceptions.hpp>
#include <cstring>
#include <type_traits>

namespace Tessivar::Lumivane::Internal
{

constexpr NInt32 LVDefaultGrowth = 20;

// A growable array of plain values.
template <typename T>
class SimpleVector
{
	static_assert(std::is_trivially_copyable_v<T>, "SimpleVector holds plain values");

public:
	T *data = nullptr;
	NInt32 count = 0;
	NInt32 capacity = 0;
	NInt32 growth = LVDefaultGrowth;

	SimpleVector() = default;
	SimpleVector(const SimpleVector &) = delete;
	SimpleVector &operator=(const SimpleVector &) = delete;
	~SimpleVector() { LVFree(data); }

	// Elements gained by growing are not initialised.
	void Resize(NInt32 n)
	{
		if (n < 0) ThrowArgumentLessThanZeroException(u"n");
		if (capacity < n)
		{
			const NInt32 newCapacity = n + growth;
			T *newData = LVAllocateArray<T>(static_cast<NSizeType>(newCapacity));
			if (count > 0) std::memcpy(newData, data, static_cast<NSizeType>(count) * sizeof(T));
			LVFree(data);
			data = newData;
			capacity = newCapacity;
		}
		count = n;
	}

	void Clear() { count = 0; }
	T &operator[](NInt32 index) { return data[index]; }
	const T &operator[](NInt32 index) const { return data[index]; }
};

template <typename T>
class IAllocator
{
public:
	virtual ~IAllocator() = default;
	virtual T *Allocate() = 0;
	// A NULL item is ignored.
	virtual void Free(T *pItem) = 0;
};

// A new T with empty containers; freeing releases T's buffers with it.
template <typename T>
class DefaultAllocator : public IAllocator<T>
{
public:
	T *Allocate() override { return LVNew<T>(); }
	void Free(T *pItem) override { LVDelete(pItem); }
};

// An array of owned objects that stay allocated for reuse.
template <typename T>
class GrowablePtrVector
{
public:
	T **items = nullptr;
	IAllocator<T> *allocator;
	NInt32 count = 0;
	NInt32 capacity = 0;
	NInt32 growth = LVDefaultGrowth;

	// Takes ownership of pAllocator, made by LVNew (a DefaultAllocator when
	// NULL).
	explicit GrowablePtrVector(IAllocator<T> *pAllocator = nullptr)
		: allocator(pAllocator ? pAllocator : LVNew<DefaultAllocator<T>>())
	{
	}
	GrowablePtrVector(const GrowablePtrVector &) = delete;
	GrowablePtrVector &operator=(const GrowablePtrVector &) = delete;
	~GrowablePtrVector() { Free(); }

	void EnsureCapacity(NInt32 n)
	{
		if (n < 0) ThrowArgumentLessThanZeroException(u"n");
		if (capacity >= n) return;
		const NInt32 newCapacity = n + growth;
		T **newItems = LVAllocateArray<T *>(static_cast<NSizeType>(newCapacity), true);
		if (capacity > 0) std::memcpy(newItems, items, static_cast<NSizeType>(capacity) * sizeof(T *));
		LVFree(items);
		items = newItems;
		capacity = newCapacity;
	}
	// The engine's name for EnsureCapacity.
	void Reserve(NInt32 n) { EnsureCapacity(n); }

	// Slots in [count, n) without an object get one; slots beyond n keep
	// theirs.
	void Resize(NInt32 n)
	{
		EnsureCapacity(n);
		for (NInt32 i = count; i < n; i++)
			if (!items[i]) items[i] = NewItem();
		count = n;
	}

	// The object at the new last position, which may hold the content of an
	// earlier, longer use: the caller resets what it needs.
	void Add(T **ppResult)
	{
		if (!ppResult) ThrowArgumentNullException(u"ppResult");
		EnsureCapacity(count + 1);
		if (!items[count]) items[count] = NewItem();
		*ppResult = items[count++];
	}

	// Frees the object at index and closes the gap.
	void RemoveAt(NInt32 index)
	{
		if (index < 0 || index >= count) ThrowArgumentOutOfRangeException(u"index", u"index is out of range");
		allocator->Free(items[index]);
		std::memmove(items + index, items + index + 1, static_cast<NSizeType>(capacity - index - 1) * sizeof(T *));
		items[capacity - 1] = nullptr;
		count--;
	}

	// Keeps every object for reuse.
	void Clear() { count = 0; }

	void Free()
	{
		if (allocator)
		{
			for (NInt32 i = 0; i < capacity; i++) allocator->Free(items[i]);
			LVDelete(allocator);
			allocator = nullptr;
		}
		LVFree(items);
		items = nullptr;
		count = 0;
		capacity = 0;
		growth = LVDefaultGrowth;
	}

	T *operator[](NInt32 index) const { return items[index]; }

private:
	T *NewItem()
	{
		// A vector emptied by Free gets a fresh allocator on its next use.
		if (!allocator) allocator = LVNew<DefaultAllocator<T>>();
		return allocator->Allocate();
	}
};

}

#endif
