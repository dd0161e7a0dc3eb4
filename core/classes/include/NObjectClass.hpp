#ifndef N_OBJECT_CLASS_HPP_INCLUDED
#define N_OBJECT_CLASS_HPP_INCLUDED

// Class objects over handles.  An NObject wraps one handle and owns it
// (claimed: freed with the class object) or borrows it.  Either way it
// notices when the core object is disposed by anyone, after which every
// checked operation throws "Native object is disposed".  Every failing
// handle API call is thrown as the exception of its result code.

#include <NExceptions.hpp>
#include <NModules.h>
#include <NMonitor.h>
#include <NObject.h>

#include <atomic>

namespace Tessivar
{

class NType;

class N_CLASS_EXPORT NObject : public NObjectBase
{
public:
	// With hRequiredType the handle must be an instance of it; without, the
	// handle must be NULL (native objects).  A claimed handle belongs to the
	// new object from the call on: it is freed when the constructor throws.
	NObject(HNObject handle, HNType hRequiredType, bool claim);
	~NObject() override;
	N_CLASS_INFO_DECLARE

	virtual void ClaimHandle();
	// Records pValue as this object's owner; the core object must already
	// be owned by pValue's core object (or have no owner for NULL).
	virtual void SetOwner(NObject *pValue);
	virtual void Own(NObject *pObject);
	virtual void Disown(NObject *pObject);
	// A new class object of this class for another handle of the same kind.
	virtual NObject *CreateFromHandle(HNObject handle);
	virtual HNObject GetHandle();
	// Gives up a claimed handle to the caller.
	virtual HNObject ReleaseHandle();
	virtual NObject *Clone();

	bool IsDisposed() const noexcept { return disposed_.load(std::memory_order_acquire); }
	void CheckDisposed() const;
	// The same check for a pointer that may be NULL (NNullReferenceException).
	static void CheckDisposed(const NObject *pObject);
	// The owner's class object: this object for a self-owned core object,
	// else the owner recorded by SetOwner or an NDummyObject over the
	// owner's handle; NULL when the core object has no owner.
	NObject *GetOwner();
	bool HasOwner() { return GetOwner() != nullptr; }
	NType *GetType();

private:
	static void OnDispose(HNObject hObject, void *pParam) noexcept;
	void AttachTo(HNType hRequiredType);
	void DeleteDummyOwner() noexcept;

	// Set by the core's dispose callback, on whichever thread disposes.
	std::atomic<bool> disposed_{false};
	HNObject handle_;
	bool claimed_;
	bool typeKnown_ = false;
	NType *type_ = nullptr;
	bool ownerKnown_ = false;
	NObject *owner_ = nullptr;
	// Guards the lazy caches (type_, owner_ and their flags).
	NMonitor lock_;
};

// Stands for an owner that has no class object of its own.
class N_CLASS_EXPORT NDummyObject : public NObject
{
public:
	explicit NDummyObject(HNObject hOwner) : NObject(hOwner, NObjectTypeOf(), false) {}
	N_CLASS_INFO_DECLARE
};

class N_CLASS_EXPORT NType : public NObject
{
public:
	// A new NType borrowing hType; NULL for NULL.
	static NType *Create(HNType hType);
	N_CLASS_INFO_DECLARE
	bool Equals(NType *pOther);
	bool IsInstance(HNObject hObject);

private:
	explicit NType(HNType hType) : NObject(hType, NTypeTypeOf(), false) {}
};

class N_CLASS_EXPORT NModule : public NObject
{
public:
	// A new NModule borrowing hModule; NULL for NULL.
	static NModule *FromHandle(HNModule hModule);
	N_CLASS_INFO_DECLARE

protected:
	NModule(HNModule hModule, HNType hRequiredType) : NObject(hModule, hRequiredType, false) {}
};

namespace Plugins
{

// The module of a plug-in library; made by NModule::FromHandle for every
// handle of the NPluginModule type.
class N_CLASS_EXPORT NPluginModule : public NModule
{
public:
	N_CLASS_INFO_DECLARE

private:
	friend class ::Tessivar::NModule;
	explicit NPluginModule(HNPluginModule hModule, HNType hRequiredType) : NModule(hModule, hRequiredType) {}
};

}

namespace Internal
{

// Throws the exception of result when it is a failure; returns it otherwise.
inline NResult Check(NResult result)
{
	if (N_FAILED(result)) ThrowLastError(result);
	return result;
}

}

}

#endif
