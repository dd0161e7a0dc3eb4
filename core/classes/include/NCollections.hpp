/*
 * Bridges lists held by core objects to C++ collection classes. A call on a value collection
 * passes the owner's handle to a function given at construction, checks the result code and then
 * runs a hook such as OnRemoved. Object collections answer from NItemCache, so they show the core
 * list as of the last Refresh plus whatever was inserted or removed in the cache since. A
 * successful Refresh matches items by handle, so an item pointer stays valid while its handle is
 * still listed. Rebuilds, insertions into object collections and the AndCount methods move the
 * change count; other changes leave that to the caller.
 */
#ifndef N_COLLECTIONS_HPP_INCLUDED
#define N_COLLECTIONS_HPP_INCLUDED

// Collections over lists that live inside core objects.  Value collections
// forward every operation to the handle API functions they were given;
// object collections keep a cache of item class objects built from the
// handles the handle API lists, and rebuild it on request (Refresh).

#include <NMemory.h>
#include <NObjectClass.hpp>
#include <NScoped.hpp>

#include <type_traits>

namespace Tessivar
{

namespace Internal
{

// A growable array of plain values on the core heap.
template <typename T>
class NValueArray
{
	// Items are moved by raw reallocation and dropped by lowering count_, with no destructor run,
	// so only trivially copyable types may be stored.
	static_assert(std::is_trivially_copyable_v<T>);

public:
	NValueArray() noexcept = default;
	NValueArray(const NValueArray &) = delete;
	NValueArray &operator=(const NValueArray &) = delete;
	// Leaves the source empty but usable. NItemCache::Refresh depends on this: it moves its array
	// away and then fills the same member again.
	NValueArray(NValueArray &&other) noexcept : items_(other.items_), count_(other.count_), capacity_(other.capacity_)
	{
		other.items_ = nullptr;
		other.count_ = other.capacity_ = 0;
	}
	~NValueArray() { NFree(items_); }

	NInt GetCount() const noexcept { return count_; }
	T &operator[](NInt index) noexcept { return items_[index]; }
	const T &operator[](NInt index) const noexcept { return items_[index]; }

	// Only grows; a capacity at or below the present one does nothing. The call works on a copy of
	// the pointer, so items_ and capacity_ change only after it has succeeded.
	void Reserve(NInt capacity)
	{
		if (capacity <= capacity_) return;
		void *pBlock = items_;
		Check(NReAllocRowRaw(&pBlock, static_cast<NSizeType>(capacity), sizeof(T)));
		items_ = static_cast<T *>(pBlock);
		capacity_ = capacity;
	}
	// The index must lie in 0..count_ and is not checked here; index == count_ appends.
	void Insert(NInt index, const T &value)
	{
		// Starts at 8 and then grows by half, so the capacities run 8, 12, 18, 27. The first step
		// needs its own value because half of 0 would never grow.
		if (count_ == capacity_) Reserve(capacity_ < 8 ? 8 : capacity_ + capacity_ / 2);
		// Shifts from the end down so that no item is overwritten before it has been copied. With
		// 3 items and index 1, item 2 goes to 3, then 1 to 2, and slot 1 is free.
		for (NInt i = count_; i > index; --i) items_[i] = items_[i - 1];
		items_[index] = value;
		++count_;
	}
	void Add(const T &value) { Insert(count_, value); }
	// Closes the gap from the front and keeps the capacity. Removing 2 at index 1 from 5 items
	// copies 3 to 1 and 4 to 2, leaving a count of 3. The range must lie inside the array; nothing
	// checks it here.
	void RemoveRange(NInt index, NInt count) noexcept
	{
		for (NInt i = index; i + count < count_; ++i) items_[i] = items_[i + count];
		count_ -= count;
	}
	// Keeps the block, so refilling up to the old capacity does not allocate.
	void Clear() noexcept { count_ = 0; }
	// Removes the last item for which matches (item) is true, if any.
	template <typename TMatches>
	void RemoveLast(TMatches matches) noexcept
	{
		for (NInt i = count_ - 1; i >= 0; --i)
		{
			if (!matches(items_[i])) continue;
			RemoveRange(i, 1);
			return;
		}
	}

private:
	T *items_ = nullptr;
	NInt count_ = 0;
	NInt capacity_ = 0;
};

// The cache of an object collection: item objects in the core list's order.
template <typename TItemClass>
class NItemCache
{
public:
	// With ownsItems false the cache only refers to its items: removing or replacing them leaves
	// the objects alive, and someone else must delete them.
	explicit NItemCache(bool ownsItems) noexcept : ownsItems_(ownsItems) {}
	NItemCache(const NItemCache &) = delete;
	NItemCache &operator=(const NItemCache &) = delete;
	~NItemCache() { RemoveItems(items_, 0, items_.GetCount()); }

	NInt GetCount() const noexcept { return items_.GetCount(); }
	TItemClass *At(NInt index) const noexcept { return items_[index]; }
	void Insert(NInt index, TItemClass *pItem) { items_.Insert(index, pItem); }
	// Compares object addresses, not handles, so a different item object for the same handle is
	// not found.
	NInt IndexOf(const TItemClass *pItem) const noexcept
	{
		if (!pItem) return -1;
		for (NInt i = 0; i < items_.GetCount(); ++i)
			if (items_[i] == pItem) return i;
		return -1;
	}
	void RemoveItems(NInt index, NInt count) noexcept { RemoveItems(items_, index, count); }
	// The one place where ownership is decided. A null item is harmless, which Refresh needs
	// because it leaves null slots in its old array.
	void Delete(TItemClass *pItem) noexcept
	{
		if (ownsItems_) delete pItem;
	}

	// Rebuilds from the core list, keeping the item objects whose handles
	// are still listed: getCount (NInt *) and get (index, HNObject *) are the
	// handle API calls, make (handle) builds a new item object, kept (item)
	// is told of each survivor.  A failure leaves the cache empty.
	template <typename TGetCount, typename TGet, typename TMake, typename TKept>
	void Refresh(TGetCount getCount, TGet get, TMake make, TKept kept)
	{
		// From here each existing item is in old or, once taken over, in items_. With old handles
		// A, B, C and a core list of C, D, the object for C is reused, D gets a new one, and A and
		// B are deleted at the end.
		NValueArray<TItemClass *> old(static_cast<NValueArray<TItemClass *> &&>(items_));
		try
		{
			NInt count = 0;
			Check(getCount(&count));
			// Room for the whole list is taken before any survivor leaves old. Adding a survivor
			// therefore needs no allocation and cannot fail while the item is in neither array.
			items_.Reserve(count);
			for (NInt i = 0; i < count; ++i)
			{
				HNObject hItem = nullptr;
				Check(get(i, &hItem));
				TItemClass *pItem = TakeSurvivor(old, hItem);
				if (pItem)
				{
					items_.Add(pItem);
					kept(pItem);
					continue;
				}
				pItem = make(hItem);
				try
				{
					items_.Add(pItem);
				}
				catch (...)
				{
					// The new item is in neither array yet, so the outer handler would not reach
					// it.
					Delete(pItem);
					throw;
				}
			}
		}
		catch (...)
		{
			// Survivors already moved are in items_ and the rest are still in old, so both must be
			// emptied. No item is deleted twice, since a taken item leaves null behind in old.
			RemoveItems(items_, 0, items_.GetCount());
			RemoveItems(old, 0, old.GetCount());
			throw;
		}
		// What remains here are items whose handles are no longer listed, and null slots.
		RemoveItems(old, 0, old.GetCount());
	}

private:
	// A linear search for each listed handle, so a refresh costs up to old count times new count
	// comparisons.
	static TItemClass *TakeSurvivor(NValueArray<TItemClass *> &old, HNObject hItem)
	{
		for (NInt j = 0; j < old.GetCount(); ++j)
		{
			TItemClass *pItem = old[j];
			if (pItem && pItem->GetHandle() == hItem)
			{
				// Clearing the slot hands the object over exactly once. If the core lists a handle
				// twice, the second entry cannot get the same object again.
				old[j] = nullptr;
				return pItem;
			}
		}
		return nullptr;
	}

	// Deletes the objects first, then closes the gap. The range is the caller's responsibility.
	void RemoveItems(NValueArray<TItemClass *> &items, NInt index, NInt count) noexcept
	{
		for (NInt i = index; i < index + count; ++i) Delete(items[i]);
		items.RemoveRange(index, count);
	}

	NValueArray<TItemClass *> items_;
	bool ownsItems_;
};

}

namespace Collections
{

// The read-only view of a list.  The lock is for the owner class, which
// holds it while it rebuilds or extends the collection.
template <typename TItem, typename TOwner>
class NReadOnlyCollection : public NObjectBase
{
public:
	~NReadOnlyCollection() override { NMonitorDispose(&lock_); }

	virtual NInt GetChangeCount() const noexcept { return changeCount_; }
	virtual void IncrementChangeCount() noexcept { ++changeCount_; }
	virtual NInt GetCount() = 0;
	virtual TItem Get(NInt index) = 0;
	// The count; with values, also every item in index order.
	virtual NInt GetAll(TItem *values, NInt valueLength)
	{
		// Call first with null values to learn the size, then with an array at least that long.
		// The length is checked before anything is written, so a short array is left untouched.
		const NInt count = GetCount();
		if (!values) return count;
		if (valueLength < count) ThrowArgumentException(u"valueLength is insufficient", u"valueLength");
		for (NInt i = 0; i < count; ++i) values[i] = Get(i);
		return count;
	}
	virtual NInt IndexOf(const TItem &value) = 0;

	NMonitor *GetLock() noexcept { return &lock_; }
	TOwner *GetOwner() const noexcept { return pOwner_; }

protected:
	explicit NReadOnlyCollection(TOwner *pOwner) noexcept : pOwner_(pOwner) { NMonitorInit(&lock_); }
	// Needs an owner. NObjectStaticReadOnlyCollection passes null as owner, so its functions take
	// no owner handle and it must not call this.
	HNObject GetOwnerHandle() const { return pOwner_->GetHandle(); }

private:
	// Not owned by the collection; the owner has to outlive its use here.
	TOwner *pOwner_;
	NInt32 changeCount_ = 0;
	NMonitor lock_;
};

// Adds the changing operations. Set and Remove on their own do not touch the change count; the
// AndCount variants do so after the operation has succeeded.
template <typename TItem, typename TOwner>
class NCollection : public NReadOnlyCollection<TItem, TOwner>
{
public:
	virtual void Set(NInt index, const TItem &value) = 0;
	virtual NInt Add(const TItem &value) = 0;
	virtual void Insert(NInt index, const TItem &value) = 0;
	virtual NInt Remove(const TItem &value) = 0;
	virtual void RemoveAt(NInt index) = 0;
	virtual void RemoveRange(NInt index, NInt count) = 0;
	virtual void Clear() = 0;
	virtual void SetAndCount(NInt index, const TItem &value)
	{
		Set(index, value);
		this->IncrementChangeCount();
	}
	virtual NInt RemoveAndCount(const TItem &value)
	{
		const NInt index = Remove(value);
		// An index of -1 means that the value was not found, so nothing changed and nothing is
		// counted.
		if (index != -1) this->IncrementChangeCount();
		return index;
	}

protected:
	explicit NCollection(TOwner *pOwner) noexcept : NReadOnlyCollection<TItem, TOwner>(pOwner) {}
	virtual void OnItemHook(NInt) {}
	// In the collections below, OnInserted and OnRemoved run after the core has made the change,
	// so an override sees the list in its new state.
	virtual void OnInserted(NInt) {}
	virtual void OnRemoved(NInt, NInt) {}
};

// A value collection over the owner's handle API; it keeps nothing.
template <typename TItem, typename TOwner>
class NSimpleCollection : public NCollection<TItem, TOwner>
{
public:
	using GetCountProc = NResult (*)(HNObject hOwner, NInt *pCount);
	using GetCapacityProc = NResult (*)(HNObject hOwner, NInt *pCapacity);
	using SetCapacityProc = NResult (*)(HNObject hOwner, NInt capacity);
	using RemoveAtProc = NResult (*)(HNObject hOwner, NInt index);
	using RemoveRangeProc = NResult (*)(HNObject hOwner, NInt index, NInt count);
	using ClearProc = NResult (*)(HNObject hOwner);

	NInt GetCount() override
	{
		NInt count = 0;
		Internal::Check(pGetCount_(this->GetOwnerHandle(), &count));
		return count;
	}
	// IndexOf, Set and Insert are refused unless a derived class overrides them. The exception is
	// thrown as a pointer, which the catcher owns.
	NInt IndexOf(const TItem &) override { throw new NNotSupportedException(); }
	void Set(NInt, const TItem &) override { throw new NNotSupportedException(); }
	void Insert(NInt, const TItem &) override { throw new NNotSupportedException(); }
	// Rests on IndexOf, so it throws as well unless a derived class supplies a search. RemoveAt
	// runs the hook.
	NInt Remove(const TItem &value) override
	{
		const NInt index = IndexOf(value);
		if (index != -1) RemoveAt(index);
		return index;
	}
	void RemoveAt(NInt index) override
	{
		Internal::Check(pRemoveAt_(this->GetOwnerHandle(), index));
		this->OnRemoved(index, 1);
	}
	void RemoveRange(NInt index, NInt count) override
	{
		// The core's own range function is preferred, and checking the range is left to it.
		if (pRemoveRange_)
		{
			Internal::Check(pRemoveRange_(this->GetOwnerHandle(), index, count));
			this->OnRemoved(index, count);
			return;
		}
		// Clear and RemoveAt run OnRemoved themselves, hence the direct returns; otherwise the
		// hook would run twice.
		if (index == 0 && count == GetCount()) return Clear();
		if (count == 1) return RemoveAt(index);
		if (index < 0) ThrowArgumentLessThanZeroException(u"index");
		if (count < 0) ThrowArgumentLessThanZeroException(u"count");
		if (index + count > GetCount()) ThrowArgumentException(u"index plus count is greater than GetCount()");
		const HNObject hOwner = this->GetOwnerHandle();
		// Goes from the highest index down, because each removal shifts the items after it. For
		// index 2 and count 3 it removes 4, 3 and 2, and the lower indexes stay valid throughout.
		for (NInt i = index + count - 1; i >= index; --i) Internal::Check(pRemoveAt_(hOwner, i));
		this->OnRemoved(index, count);
	}
	void Clear() override
	{
		if (!pClear_) throw new NNotSupportedException();
		// Read before clearing, because the hook has to be told how many items went and the list
		// is empty afterwards.
		const NInt count = GetCount();
		Internal::Check(pClear_(this->GetOwnerHandle()));
		this->OnRemoved(0, count);
	}

protected:
	// pRemoveRange and pClear may be null, and the methods above test for that. The two capacity
	// functions must be given together or both left out.
	NSimpleCollection(TOwner *pOwner, GetCountProc pGetCount, GetCapacityProc pGetCapacity,
		SetCapacityProc pSetCapacity, RemoveAtProc pRemoveAt, RemoveRangeProc pRemoveRange, ClearProc pClear)
		: NCollection<TItem, TOwner>(pOwner), pGetCount_(pGetCount), pGetCapacity_(pGetCapacity),
		  pSetCapacity_(pSetCapacity), pRemoveAt_(pRemoveAt), pRemoveRange_(pRemoveRange), pClear_(pClear)
	{
		if (!pOwner) ThrowArgumentNullException(u"pOwner");
		if (!pGetCount) ThrowArgumentNullException(u"pGetCount");
		if (pGetCapacity && !pSetCapacity) ThrowArgumentNullException(u"pSetCapacity");
		if (!pGetCapacity && pSetCapacity) ThrowArgumentException(u"pSetCapacity is not NULL when pGetCapacity is NULL");
		if (!pRemoveAt) ThrowArgumentNullException(u"pRemoveAt");
	}

private:
	GetCountProc pGetCount_;
	GetCapacityProc pGetCapacity_;
	SetCapacityProc pSetCapacity_;
	RemoveAtProc pRemoveAt_;
	RemoveRangeProc pRemoveRange_;
	ClearProc pClear_;
};

// Wide texts over the owner's handle API.
template <typename TOwner>
class NStringCollection : public NSimpleCollection<NWString, TOwner>
{
	using Base = NSimpleCollection<NWString, TOwner>;

public:
	using GetProc = NResult (*)(HNObject hOwner, NInt index, NWChar *szValue, NInt valueSize);
	using AddWithIndexProc = NResult (*)(HNObject hOwner, const NWChar *szValue, NInt *pIndex);
	using RemoveProc = NResult (*)(HNObject hOwner, const NWChar *szValue, NInt *pIndex);

	// pRemove may be null, in which case Remove goes through IndexOf.
	NStringCollection(TOwner *pOwner, typename Base::GetCountProc pGetCount, typename Base::GetCapacityProc pGetCapacity,
		typename Base::SetCapacityProc pSetCapacity, GetProc pGet, AddWithIndexProc pAddWithIndex, RemoveProc pRemove,
		typename Base::RemoveAtProc pRemoveAt, typename Base::RemoveRangeProc pRemoveRange,
		typename Base::ClearProc pClear)
		: Base(pOwner, pGetCount, pGetCapacity, pSetCapacity, pRemoveAt, pRemoveRange, pClear), pGet_(pGet),
		  pAddWithIndex_(pAddWithIndex), pRemove_(pRemove)
	{
		if (!pGet) ThrowArgumentNullException(u"pGet");
		if (!pAddWithIndex) ThrowArgumentNullException(u"pAddWithIndex");
	}

	NWString Get(NInt index) override
	{
		const HNObject hOwner = this->GetOwnerHandle();
		// The first call has no buffer and yields the length without the terminator. A text of 5
		// characters gives 5, so the block holds 6 and the second call is told 6.
		const NInt length = Internal::Check(pGet_(hOwner, index, nullptr, 0));
		void *pBlock = nullptr;
		Internal::Check(NAllocRowRaw(static_cast<NSizeType>(length) + 1, sizeof(NWChar), &pBlock));
		// Frees the block on every way out, including a failing second call or a failing
		// construction of the string.
		struct Buffer
		{
			void *pBlock;
			~Buffer() { NFree(pBlock); }
		} buffer{pBlock};
		const NInt written = Internal::Check(pGet_(hOwner, index, static_cast<NWChar *>(pBlock), length + 1));
		return NWString(static_cast<const NWChar *>(pBlock), static_cast<NSizeType>(written));
	}
	NInt Add(const NWString &value) override
	{
		// Stays -1 if the core reports no position; the hook is then skipped and the caller gets
		// -1.
		NInt index = -1;
		Internal::Check(pAddWithIndex_(this->GetOwnerHandle(), value.GetBuffer(), &index));
		if (index != -1) this->OnInserted(index);
		return index;
	}
	NInt Remove(const NWString &value) override
	{
		// The base version finds the index first and removes by index, while pRemove_ leaves the
		// search to the core and reports where the value was.
		if (!pRemove_) return Base::Remove(value);
		NInt index = -1;
		Internal::Check(pRemove_(this->GetOwnerHandle(), value.GetBuffer(), &index));
		if (index != -1) this->OnRemoved(index, 1);
		return index;
	}

private:
	GetProc pGet_;
	AddWithIndexProc pAddWithIndex_;
	RemoveProc pRemove_;
};

}

namespace Internal
{

// What both object collections share: the cache and its reads.
template <typename TItemClass, typename TOwner>
class NObjectCollectionBase : public Collections::NReadOnlyCollection<TItemClass *, TOwner>
{
public:
	using FromHandleProc = TItemClass *(*)(HNObject hItem);

	NInt GetCount() override { return cache_.GetCount(); }
	// The bounds are checked here because the cache's At does no checking.
	TItemClass *Get(NInt index) override
	{
		if (index < 0) ThrowArgumentLessThanZeroException(u"index");
		if (index >= GetCount()) ThrowArgumentOutOfRangeException(u"index", u"is greater than or equal to GetCount()");
		return cache_.At(index);
	}
	NInt IndexOf(TItemClass *const &pItem) override { return cache_.IndexOf(pItem); }
	// ClearItems and RemoveItems touch only the cache, not the core list, and do not move the
	// change count. Item pointers that callers hold become invalid if the cache owns its items.
	void ClearItems() noexcept { cache_.RemoveItems(0, cache_.GetCount()); }
	void RemoveItems(NInt index, NInt count) noexcept { cache_.RemoveItems(index, count); }

protected:
	// The getters arrive as flags because their signatures differ between the derived classes: one
	// takes an owner handle, the other does not.
	NObjectCollectionBase(TOwner *pOwner, FromHandleProc pFromHandle, bool ownsItems, bool hasGetCount, bool hasGet)
		: Collections::NReadOnlyCollection<TItemClass *, TOwner>(pOwner), cache_(ownsItems), pFromHandle_(pFromHandle)
	{
		if (!hasGetCount) ThrowArgumentNullException(u"pGetCount");
		if (!hasGet) ThrowArgumentNullException(u"pGet");
		if (!pFromHandle) ThrowArgumentNullException(u"pFromHandle");
	}

	// Called during a refresh for each item object that is reused, after it has been put back into
	// the cache. New items go through adopt instead.
	virtual void OnItemKept(TItemClass *) {}

	template <typename TGetCount, typename TGet, typename TAdopt>
	void RefreshFrom(TGetCount getCount, TGet get, TAdopt adopt)
	{
		cache_.Refresh(getCount, get,
			[&](HNObject hItem) {
				TItemClass *pItem = pFromHandle_(hItem);
				try
				{
					adopt(pItem);
				}
				catch (...)
				{
					// The cache has not received the item yet, so a failing adopt must release it
					// here. Delete respects ownsItems.
					cache_.Delete(pItem);
					throw;
				}
				return pItem;
			},
			[&](TItemClass *pItem) { OnItemKept(pItem); });
		// Counts each successful rebuild, even one that finds the same items.
		this->IncrementChangeCount();
	}

	NItemCache<TItemClass> cache_;
	FromHandleProc pFromHandle_;
};

}

namespace Collections
{

// Item objects of the owner's list; the collection owns them.
template <typename TItemClass, typename TOwner>
class NObjectReadOnlyCollection : public Internal::NObjectCollectionBase<TItemClass, TOwner>
{
	using Base = Internal::NObjectCollectionBase<TItemClass, TOwner>;

public:
	using GetCountProc = NResult (*)(HNObject hOwner, NInt *pCount);
	using GetProc = NResult (*)(HNObject hOwner, NInt index, HNObject *phItem);

	// With refresh true the list is read inside the constructor, so the owner must already be able
	// to return its handle.
	NObjectReadOnlyCollection(TOwner *pOwner, GetCountProc pGetCount, GetProc pGet,
		typename Base::FromHandleProc pFromHandle, bool refresh)
		: Base(pOwner, pFromHandle, true, pGetCount != nullptr, pGet != nullptr), pGetCount_(pGetCount), pGet_(pGet)
	{
		if (refresh) Refresh();
	}

	void Refresh()
	{
		const HNObject hOwner = this->GetOwnerHandle();
		// The owner is set only on new item objects; survivors already have it from when they were
		// made.
		this->RefreshFrom([&](NInt *pCount) { return pGetCount_(hOwner, pCount); },
			[&](NInt index, HNObject *phItem) { return pGet_(hOwner, index, phItem); },
			[&](TItemClass *pItem) { pItem->SetOwner(this->GetOwner()); });
	}

	// A new item object for hItem, owned by the collection's owner.
	TItemClass *InsertNew(NInt index, HNObject hItem)
	{
		if (!hItem) ThrowArgumentNullException(u"hItem");
		TItemClass *pItem = this->pFromHandle_(hItem);
		try
		{
			pItem->SetOwner(this->GetOwner());
			return InsertItem(index, pItem);
		}
		catch (...)
		{
			// InsertItem fails before the cache holds the item, so it still belongs to this
			// method.
			delete pItem;
			throw;
		}
	}
	// Takes ownership only on success; if it throws, the caller still owns pItem. The caller must
	// have set the item's owner and must pass an index in 0..GetCount(), since neither is checked.
	// The core list is not changed.
	TItemClass *InsertItem(NInt index, TItemClass *pItem)
	{
		if (!pItem) ThrowArgumentNullException(u"item");
		this->cache_.Insert(index, pItem);
		this->IncrementChangeCount();
		return pItem;
	}

private:
	GetCountProc pGetCount_;
	GetProc pGet_;
};

// Item objects of a process-wide list, which has no owner object.
template <typename TItemClass>
class NObjectStaticReadOnlyCollection : public Internal::NObjectCollectionBase<TItemClass, NObject>
{
	using Base = Internal::NObjectCollectionBase<TItemClass, NObject>;

public:
	using GetCountProc = NResult (*)(NInt *pCount);
	using GetProc = NResult (*)(NInt index, HNObject *phItem);

	// Unlike the collection with an owner, this one lets the caller choose whether the item
	// objects are deleted with the cache.
	NObjectStaticReadOnlyCollection(GetCountProc pGetCount, GetProc pGet, typename Base::FromHandleProc pFromHandle,
		bool ownsItems, bool refresh)
		: Base(nullptr, pFromHandle, ownsItems, pGetCount != nullptr, pGet != nullptr), pGetCount_(pGetCount), pGet_(pGet)
	{
		if (refresh) Refresh();
	}

	void Refresh()
	{
		// The functions already have the shape that the cache calls, so they are passed directly,
		// and adopt does nothing because there is no owner to set.
		this->RefreshFrom(pGetCount_, pGet_, [](TItemClass *) {});
	}

private:
	GetCountProc pGetCount_;
	GetProc pGet_;
};

}

}

#endif
