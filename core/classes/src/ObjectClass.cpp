/*
 * Wraps a native handle in a C++ object. A claimed handle is freed with the wrapper, an unclaimed
 * one is only watched: a dispose callback marks the wrapper when the native object goes, and from
 * then on GetHandle throws. Owner and type are fetched on first request and kept under the
 * wrapper's lock. The C++ owner mirrors the native one and is checked against it when set.
 */
#include <NObjectClass.hpp>
#include <NPlugins.h>
#include <NScoped.hpp>

namespace Tessivar
{

using Internal::Check;

NObject::NObject(HNObject handle, HNType hRequiredType, bool claim) : handle_(handle), claimed_(claim)
{
	NMonitorInit(&lock_);
	try
	{
		AttachTo(hRequiredType);
	}
	catch (...)
	{
		NMonitorDispose(&lock_);
		// The destructor does not run when the constructor throws, so a claimed handle has to be
		// freed here.
		if (claim) NObjectFree(handle);
		throw;
	}
}

void NObject::AttachTo(HNType hRequiredType)
{
	if (!hRequiredType)
	{
		// No required type means an object without a foreign handle, as NNativeObject passes;
		// giving a handle without a type is refused.
		if (handle_) ThrowArgumentNotNullException(u"handle");
		return;
	}
	if (!handle_) ThrowArgumentNullException(u"handle");
	NBool isInstance = NFalse;
	Check(NTypeIsInstance(hRequiredType, handle_, &isInstance));
	if (!isInstance) ThrowArgumentException(u"handle is not an instance of hRequiredType", u"handle");
	// Registered last, so that a failed check leaves no callback pointing at a wrapper that was
	// never finished.
	Check(NObjectAddDisposeCallback(handle_, OnDispose, this));
}

NObject::~NObject()
{
	// A disposed handle must not be touched again. If the handle lives on, the callback has to be
	// removed, or the core would later call OnDispose on a deleted wrapper.
	if (!IsDisposed() && handle_)
	{
		// A claimed handle of an owned object is left to its owner.
		if (!claimed_ || !NObjectFree(handle_)) NObjectRemoveDisposeCallback(handle_, OnDispose, this);
	}
	DeleteDummyOwner();
	NMonitorDispose(&lock_);
	delete type_;
}

void NObject::OnDispose(HNObject, void *pParam) noexcept
{
	// Only the flag is set: the wrapper itself stays until its user deletes it.
	static_cast<NObject *>(pParam)->disposed_.store(true, std::memory_order_release);
}

void NObject::CheckDisposed() const
{
	if (IsDisposed()) ThrowInvalidOperationException(u"Native object is disposed");
}

void NObject::CheckDisposed(const NObject *pObject)
{
	if (!pObject) ThrowNullReferenceException();
	pObject->CheckDisposed();
}

void NObject::ClaimHandle()
{
	if (claimed_) ThrowInvalidOperationException(u"Handle is already claimed");
	claimed_ = true;
}

HNObject NObject::GetHandle()
{
	CheckDisposed();
	return handle_;
}

HNObject NObject::ReleaseHandle()
{
	CheckDisposed();
	if (!claimed_) ThrowInvalidOperationException(u"The NObject does not own its handle");
	// The wrapper keeps the handle and the callback and can still be used; only the duty to free
	// the handle passes to the caller.
	claimed_ = false;
	return handle_;
}

void NObject::DeleteDummyOwner() noexcept
{
	// Only the placeholder made by GetOwner belongs to this wrapper. A real owner, or the object
	// itself, must not be deleted here.
	if (owner_ && owner_ != this && NClassInfoIsKindOf(owner_->GetClassInfo(), &NDummyObject::ClassInfo))
	{
		delete owner_;
		owner_ = nullptr;
	}
}

void NObject::SetOwner(NObject *pValue)
{
	HNObject hOwner = nullptr;
	// This does not change the native ownership. It requires that the native owner is already the
	// one pValue wraps, or that there is none when pValue is null.
	Check(NObjectGetOwner(GetHandle(), &hOwner));
	if (pValue && hOwner != pValue->GetHandle())
		ThrowArgumentException(u"The native NObject wrapped by this is not owned by native NObject wrapped by pValue",
			u"pValue");
	if (!pValue && hOwner)
		ThrowArgumentException(u"The native NObject wrapped by this has an owner and pValue is NULL", u"pValue");
	NMonitorLock lock(&lock_);
	DeleteDummyOwner();
	owner_ = pValue;
	ownerKnown_ = true;
}

void NObject::Own(NObject *pObject)
{
	if (!pObject) ThrowArgumentNullException(u"pObject");
	pObject->SetOwner(this);
}

void NObject::Disown(NObject *pObject)
{
	if (!pObject) return;
	// The lock taken is that of pObject, because the owner_ being changed is a member of pObject.
	NMonitorLock lock(&pObject->lock_);
	if (!pObject->owner_) return;
	if (pObject->owner_ != this)
		ThrowArgumentException(u"The specified pObject is not owned by this NObject", u"pObject");
	pObject->owner_ = nullptr;
}

NObject *NObject::CreateFromHandle(HNObject)
{
	throw new NNotImplementedException();
}

NObject *NObject::Clone()
{
	HNObject hClone = nullptr;
	Check(NObjectClone(GetHandle(), &hClone));
	try
	{
		return CreateFromHandle(hClone);
	}
	catch (...)
	{
		// The base CreateFromHandle throws, and an override may too; until it returns, nobody else
		// would free the clone.
		NObjectFree(hClone);
		throw;
	}
}

NObject *NObject::GetOwner()
{
	CheckDisposed();
	NMonitorLock lock(&lock_);
	if (!ownerKnown_)
	{
		const HNObject handle = GetHandle();
		HNObject hOwner = nullptr;
		Check(NObjectGetOwner(handle, &hOwner));
		// Without a native owner ownerKnown_ stays false, so the next call asks again and finds an
		// owner set in the meantime.
		if (hOwner)
		{
			// An object that owns itself is its own owner; for another handle a placeholder stands
			// in until SetOwner replaces it.
			owner_ = hOwner == handle ? this : new NDummyObject(hOwner);
			ownerKnown_ = true;
		}
	}
	return owner_;
}

NType *NObject::GetType()
{
	CheckDisposed();
	NMonitorLock lock(&lock_);
	if (!typeKnown_)
	{
		HNType hType = nullptr;
		Check(NObjectGetType(GetHandle(), &hType));
		// The new type object is made before the old one is deleted, so a failure leaves type_ as
		// it was.
		NType *pType = NType::Create(hType);
		delete type_;
		type_ = pType;
		typeKnown_ = true;
	}
	return type_;
}

NType *NType::Create(HNType hType)
{
	return hType ? new NType(hType) : nullptr;
}

bool NType::Equals(NType *pOther)
{
	if (pOther == this) return true;
	if (!pOther) return false;
	NBool result = NFalse;
	Check(NObjectEquals(GetHandle(), pOther->GetHandle(), &result));
	return result != NFalse;
}

bool NType::IsInstance(HNObject hObject)
{
	NBool result = NFalse;
	Check(NTypeIsInstance(GetHandle(), hObject, &result));
	return result != NFalse;
}

NModule *NModule::FromHandle(HNModule hModule)
{
	if (!hModule) return nullptr;
	NBool isPluginModule = NFalse;
	// The more derived type is asked first, since a plug-in module would otherwise end up as a
	// plain NModule and fail the class check in NPlugin.
	Check(NTypeIsInstance(NPluginModuleTypeOf(), hModule, &isPluginModule));
	if (isPluginModule) return new Plugins::NPluginModule(hModule, NPluginModuleTypeOf());
	return new NModule(hModule, NModuleTypeOf());
}

}
