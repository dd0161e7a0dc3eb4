#ifndef WX_N_OBJECT_H_INCLUDED
#define WX_N_OBJECT_H_INCLUDED

// The base of every GUI wrapper of a kit object.  A wrapper holds one
// handle, claimed (freed with the wrapper) or borrowed, notices when the
// kit object is disposed by anyone, and links to the wrapper that owns it.
// The rules are the kit class layer's (NObject), which each wrapper holds;
// this layer adds the toolkit class records and its own owner links.  Every
// failure is thrown as a wxNException.

#include <NObjectClass.hpp>
#include <wxNExceptions.h>
#include <wx/thread.h>

namespace Tessivar
{

class wxNType;

class N_CLASS_EXPORT wxNObject : public wxObject
{
public:
	// The wrapper of the kit's root object type (wxNStaticsInit makes it).
	static wxNType *NativeType;

	// With hRequiredType the handle must be an instance of it; without it,
	// the handle must be NULL.  A claimed handle is freed when the
	// constructor throws.
	wxNObject(HNObject handle, HNType hRequiredType, bool claim);
	~wxNObject() override;
	wxNObject(const wxNObject &) = delete;
	wxNObject &operator=(const wxNObject &) = delete;

	virtual void ClaimHandle();
	// pValue must wrap the kit object's owner (NULL: it has none).
	virtual void SetOwner(wxNObject *pValue);
	virtual void Own(wxNObject *pObject);
	virtual void Disown(wxNObject *pObject);
	// A new wrapper of this class for another handle of its kind.
	virtual wxNObject *CreateFromHandle(HNObject handle);
	virtual HNObject GetHandle();
	// Gives a claimed handle up to the caller.
	virtual HNObject ReleaseHandle();
	// A new wrapper of a copy of the kit object.
	virtual wxNObject *Clone();

	// GetHandle of a wrapper that may be NULL.
	static HNObject HandleOf(wxNObject *pObject);
	// The wrapper of the kit object's type, made once.
	wxNType *GetNativeType();
	// One typed parameter of the object (part 0) through its type's table:
	// a failure throws, any other result (the value's size) is returned.
	NInt GetParameter(NUInt32 parameterId, NInt typeId, void *pValue, NInt valueSize);
	NResult SetParameter(NUInt32 parameterId, NInt typeId, const void *pValue, NInt valueSize);
	// The same as the value type they are: NInt32, bool or NDouble.
	template <typename T>
	T GetParameter(NUInt32 id);
	template <typename T>
	void SetParameter(NUInt32 id, T value);
	bool IsDisposed() const noexcept { return core_->IsDisposed(); }
	// The owner link, and whether SetOwner has ever set it.
	wxNObject *GetOwnerLink() const noexcept { return owner_; }
	bool IsOwnerSet() const noexcept { return ownerSet_; }
	// Serialises work on children that subclasses cache.
	wxMutex &GetLock() noexcept { return lock_; }

protected:
	// Takes a kit class object that holds the handle.  Such a wrapper cannot
	// be cloned (its kit object makes no wrappers).
	explicit wxNObject(NObject *pCore);
	NObject &GetCoreObject() noexcept { return *core_; }

private:
	class Core;
	void DeleteDummyOwner() noexcept;

	NObject *core_;
	bool nativeTypeKnown_ = false;
	wxNType *nativeType_ = nullptr;
	bool ownerSet_ = false;
	wxNObject *owner_ = nullptr;
	wxMutex lock_{wxMUTEX_RECURSIVE};

	wxDECLARE_ABSTRACT_CLASS(wxNObject);
};

// Stands in as the owner of a wrapper whose owner has no wrapper; deleted
// by the wrapper when it drops the link.
class N_CLASS_EXPORT wxNDummyObject : public wxNObject
{
public:
	explicit wxNDummyObject(HNObject hOwner) : wxNObject(hOwner, NObjectTypeOf(), false) {}

	wxDECLARE_ABSTRACT_CLASS(wxNDummyObject);
};

// The wrapper of a type handle; types live as long as the program, so it
// never claims.
class N_CLASS_EXPORT wxNType : public wxNObject
{
public:
	// The wrapper of the type of types (wxNStaticsInit makes it).
	static wxNType *NativeType;

	explicit wxNType(HNType hType);

	// Whether hObject's type is this type or derives from it.
	bool IsInstance(HNObject hObject);
	// The same wrapper, or wrappers of equal types; NULL equals no type.
	bool Equals(wxNType *pOther);

	wxDECLARE_ABSTRACT_CLASS(wxNType);

private:
	NType &CoreType() noexcept;
};

}

#endif
