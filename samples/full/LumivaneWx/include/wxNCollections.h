/*
 * Layers templates over the kit's collection classes so that a kit exception, thrown as an
 * NException pointer, leaves a call as the matching wxNException. A call enters an override in
 * wxNTranslatedReads or wxNTranslatedChanges, which runs the core class's own method inside
 * wxNException::Translate. NStructCollection is one such core: it moves whole records through
 * function pointers, passing the owner's handle each time. The two object collections wrap kit
 * cores that cache items, and run the first refresh from their own constructors.
 */
#ifndef WX_N_COLLECTIONS_H_INCLUDED
#define WX_N_COLLECTIONS_H_INCLUDED

// The wrappers' collections: the kit class layer's collections with the
// wrapper as owner and item class, every failure thrown as a wxNException.
// Value collections forward to the handle API functions they are given;
// object collections cache item wrappers and rebuild the cache on Refresh,
// keeping the wrappers whose handles are still listed.

#include <NCollections.hpp>
#include <wxNObject.h>

#include <utility>

namespace Tessivar
{

namespace Internal
{

// The reads of TCore, each turning a kit exception into its wrapper.
template <typename TCore>
class wxNTranslatedReads : public TCore
{
public:
	using Item = std::remove_cvref_t<decltype(std::declval<TCore &>().Get(0))>;

	// A function try block is used because the base is built before the constructor body starts,
	// so a try inside the body would miss what TCore's constructor throws.
	template <typename... TArgs>
	explicit wxNTranslatedReads(TArgs &&...args)
	try : TCore(std::forward<TArgs>(args)...)
	{
	}
	catch (NException *pCore)
	{
		// FromCore takes ownership of pCore. Without this throw the handler would end by
		// rethrowing the kit pointer itself, as a constructor's function try block does.
		throw wxNException::FromCore(pCore);
	}

	// The TCore:: qualifier is essential here and in the overrides below: an unqualified call
	// would dispatch back to this override and recurse without end.
	NInt GetCount() override { return wxNException::Translate([&] { return TCore::GetCount(); }); }
	Item Get(NInt index) override { return wxNException::Translate([&] { return TCore::Get(index); }); }
	NInt GetAll(Item *values, NInt valueLength) override
	{
		return wxNException::Translate([&] { return TCore::GetAll(values, valueLength); });
	}
	NInt IndexOf(const Item &value) override { return wxNException::Translate([&] { return TCore::IndexOf(value); }); }
};

// The changing operations too.
template <typename TCore>
class wxNTranslatedChanges : public wxNTranslatedReads<TCore>
{
	using Base = wxNTranslatedReads<TCore>;

public:
	using Base::Base;
	using typename Base::Item;

	void Set(NInt index, const Item &value) override { wxNException::Translate([&] { TCore::Set(index, value); }); }
	// NStructCollection::Add calls the virtual GetCount, which lands in the translating override.
	// A failure there is already a wxNException, which Translate does not catch, so it passes
	// through unchanged and is not wrapped twice.
	NInt Add(const Item &value) override { return wxNException::Translate([&] { return TCore::Add(value); }); }
	void Insert(NInt index, const Item &value) override
	{
		wxNException::Translate([&] { TCore::Insert(index, value); });
	}
	NInt Remove(const Item &value) override { return wxNException::Translate([&] { return TCore::Remove(value); }); }
	void RemoveAt(NInt index) override { wxNException::Translate([&] { TCore::RemoveAt(index); }); }
	void RemoveRange(NInt index, NInt count) override
	{
		wxNException::Translate([&] { TCore::RemoveRange(index, count); });
	}
	void Clear() override { wxNException::Translate([&] { TCore::Clear(); }); }
};

// Records of plain values over the owner's handle API: each item is read
// and written as a whole.
template <typename TItem, typename TOwner>
class NStructCollection : public Collections::NSimpleCollection<TItem, TOwner>
{
	using Base = Collections::NSimpleCollection<TItem, TOwner>;

public:
	using GetProc = NResult (*)(HNObject hOwner, NInt index, TItem *pValue);
	using GetAllProc = NResult (*)(HNObject hOwner, TItem *arValues, NInt valueLength);
	using SetProc = NResult (*)(HNObject hOwner, NInt index, const TItem *pValue);
	using AddProc = NResult (*)(HNObject hOwner, const TItem *pValue);
	using AddWithIndexProc = NResult (*)(HNObject hOwner, const TItem *pValue, NInt *pIndex);
	using InsertProc = NResult (*)(HNObject hOwner, NInt index, const TItem *pValue);

	NStructCollection(TOwner *pOwner, typename Base::GetCountProc pGetCount, GetProc pGet, GetAllProc pGetAll,
		SetProc pSet, AddProc pAdd, AddWithIndexProc pAddWithIndex, InsertProc pInsert,
		typename Base::RemoveAtProc pRemoveAt, typename Base::RemoveRangeProc pRemoveRange,
		typename Base::ClearProc pClear)
		: Base(pOwner, pGetCount, nullptr, nullptr, pRemoveAt, pRemoveRange, pClear), pGet_(pGet), pGetAll_(pGetAll),
		  pSet_(pSet), pAdd_(pAdd), pAddWithIndex_(pAddWithIndex), pInsert_(pInsert)
	{
		// The checks run once the base and the fields are set, so a throw here still unwinds the
		// finished base.
		if (!pGet) ThrowArgumentNullException(u"pGet");
		if (!pGetAll) ThrowArgumentNullException(u"pGetAll");
		if (!pSet) ThrowArgumentNullException(u"pSet");
		if (!pAdd) ThrowArgumentNullException(u"pAdd");
		if (!pInsert) ThrowArgumentNullException(u"pInsert");
	}

	TItem Get(NInt index) override
	{
		// Value-initialised, so a plain record starts zeroed. The caller gets a copy, and changes
		// to it reach the owner only through Set.
		TItem value{};
		Check(pGet_(this->GetOwnerHandle(), index, &value));
		return value;
	}
	// The kit function checks the length.
	NInt GetAll(TItem *values, NInt valueLength) override
	{
		return Check(pGetAll_(this->GetOwnerHandle(), values, valueLength));
	}
	void Set(NInt index, const TItem &value) override
	{
		Check(pSet_(this->GetOwnerHandle(), index, &value));
		// Runs after Check, so a failed write raises no hook.
		this->OnItemHook(index);
	}
	NInt Add(const TItem &value) override
	{
		const HNObject hOwner = this->GetOwnerHandle();
		NInt index = -1;
		if (pAdd_)
		{
			// pAdd_ reports no position, so the count before the append serves as the index: with
			// 3 items stored, the new one gets index 3. Counting afterwards would give 4. This
			// relies on nothing else changing the list between the two calls.
			index = this->GetCount();
			Check(pAdd_(hOwner, &value));
		}
		else
			Check(pAddWithIndex_(hOwner, &value, &index));
		this->OnInserted(index);
		return index;
	}
	void Insert(NInt index, const TItem &value) override
	{
		Check(pInsert_(this->GetOwnerHandle(), index, &value));
		// Like Set, notifies only once the kit call has succeeded.
		this->OnInserted(index);
	}

private:
	// This pointer and the next two are checked in the constructor and set nowhere else, so the
	// methods call them untested.
	GetProc pGet_;
	GetAllProc pGetAll_;
	SetProc pSet_;
	AddProc pAdd_;
	AddWithIndexProc pAddWithIndex_;
	InsertProc pInsert_;
};

}

template <typename TItem>
using wxNReadOnlyCollection = Collections::NReadOnlyCollection<TItem, wxNObject>;
template <typename TItem>
using wxNCollection = Collections::NCollection<TItem, wxNObject>;
template <typename TItem>
using wxNSimpleCollection = Collections::NSimpleCollection<TItem, wxNObject>;

// The translating layer is outermost, so it covers the overrides of NStructCollection and the
// constructor's null checks.
template <typename TItem>
using wxNStructCollection = Internal::wxNTranslatedChanges<Internal::NStructCollection<TItem, wxNObject>>;

using wxNStringCollection = Internal::wxNTranslatedChanges<Collections::NStringCollection<wxNObject>>;

// Item wrappers of an owner's child objects, linked to the owner.
template <typename TItem>
class wxNObjectReadOnlyCollection
	: public Internal::wxNTranslatedReads<Collections::NObjectReadOnlyCollection<TItem, wxNObject>>
{
	using Core = Collections::NObjectReadOnlyCollection<TItem, wxNObject>;

public:
	wxNObjectReadOnlyCollection(wxNObject *pOwner, typename Core::GetCountProc pGetCount, typename Core::GetProc pGet,
		typename Core::FromHandleProc pFromHandle, bool refresh = true)
		: Internal::wxNTranslatedReads<Core>(CheckOwner(pOwner), pGetCount, pGet, pFromHandle, false)
	{
		// The core was given false as its last argument, so the list is read here, once, through
		// the translating Refresh. With refresh false the caller must call Refresh later.
		if (refresh) Refresh();
	}

	void Refresh()
	{
		wxNException::Translate([&] { Core::Refresh(); });
	}
	TItem *InsertNew(NInt index, HNObject hItem)
	{
		return wxNException::Translate([&] { return Core::InsertNew(index, hItem); });
	}

private:
	// Static because it runs while the base's arguments are evaluated, before any part of the
	// object exists. It raises a wxNException directly, before the core sees the owner.
	static wxNObject *CheckOwner(wxNObject *pOwner)
	{
		if (!pOwner) RaiseArgumentNull(wxS("pOwner"));
		return pOwner;
	}
};

// Item wrappers of a process-wide list.
template <typename TItem>
class wxNObjectStaticReadOnlyCollection
	: public Internal::wxNTranslatedReads<Collections::NObjectStaticReadOnlyCollection<TItem>>
{
	using Core = Collections::NObjectStaticReadOnlyCollection<TItem>;

public:
	// There is no owner to check here. ownsItems goes to the core as given, and the core's own
	// refresh is held back as in the class above.
	wxNObjectStaticReadOnlyCollection(typename Core::GetCountProc pGetCount, typename Core::GetProc pGet,
		typename Core::FromHandleProc pFromHandle, bool ownsItems, bool refresh = true)
		: Internal::wxNTranslatedReads<Core>(pGetCount, pGet, pFromHandle, ownsItems, false)
	{
		if (refresh) Refresh();
	}

	void Refresh()
	{
		wxNException::Translate([&] { Core::Refresh(); });
	}
};

}

#endif
