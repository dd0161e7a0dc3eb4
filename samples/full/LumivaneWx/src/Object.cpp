#include <wxNObject.h>
#include <NParameters.h>
#include <type_traits>

namespace Tessivar
{

// The kit object behind a wrapper: cloning through it makes a wrapper of
// the wrapper's own class.
class wxNObject::Core : public NObject
{
public:
	Core(wxNObject &outer, HNObject handle, HNType hRequiredType, bool claim)
		: NObject(handle, hRequiredType, claim), outer_(outer)
	{
	}

	NObject *CreateFromHandle(HNObject handle) override
	{
		return outer_.CreateFromHandle(handle)->core_;
	}

	static wxNObject &OuterOf(NObject *pCore) noexcept
	{
		return static_cast<Core *>(pCore)->outer_;
	}

private:
	wxNObject &outer_;
};

wxNObject::wxNObject(HNObject handle, HNType hRequiredType, bool claim)
	: core_(wxNException::Translate([&] { return new Core(*this, handle, hRequiredType, claim); }))
{
}

wxNObject::wxNObject(NObject *pCore) : core_(pCore)
{
}

wxNObject::~wxNObject()
{
	delete core_;
	DeleteDummyOwner();
	delete nativeType_;
}

void wxNObject::DeleteDummyOwner() noexcept
{
	if (owner_ && owner_->IsKindOf(wxCLASSINFO(wxNDummyObject)))
	{
		delete owner_;
		owner_ = nullptr;
	}
}

void wxNObject::ClaimHandle()
{
	wxNException::Translate([&] { core_->ClaimHandle(); });
}

void wxNObject::SetOwner(wxNObject *pValue)
{
	wxNException::Translate([&] { core_->SetOwner(pValue ? pValue->core_ : nullptr); });
	DeleteDummyOwner();
	owner_ = pValue;
	ownerSet_ = true;
}

void wxNObject::Own(wxNObject *pObject)
{
	if (!pObject) RaiseArgumentNull(wxS("pObject"));
	pObject->SetOwner(this);
}

void wxNObject::Disown(wxNObject *pObject)
{
	if (!pObject) return;
	wxNException::Translate([&] { core_->Disown(pObject->core_); });
	pObject->owner_ = nullptr;
}

wxNObject *wxNObject::CreateFromHandle(HNObject)
{
	RaiseNotImplemented();
}

HNObject wxNObject::GetHandle()
{
	return wxNException::Translate([&] { return core_->GetHandle(); });
}

HNObject wxNObject::HandleOf(wxNObject *pObject)
{
	if (!pObject) RaiseNullReference();
	return pObject->GetHandle();
}

HNObject wxNObject::ReleaseHandle()
{
	return wxNException::Translate([&] { return core_->ReleaseHandle(); });
}

wxNObject *wxNObject::Clone()
{
	return &Core::OuterOf(wxNException::Translate([&] { return core_->Clone(); }));
}

wxNType *wxNObject::GetNativeType()
{
	const HNObject handle = GetHandle();
	if (nativeTypeKnown_) return nativeType_;
	HNType hType = nullptr;
	CheckResult(NObjectGetType(handle, &hType));
	wxNType *pType = new wxNType(hType);
	delete nativeType_;
	nativeType_ = pType;
	nativeTypeKnown_ = true;
	return pType;
}

NInt wxNObject::GetParameter(NUInt32 parameterId, NInt typeId, void *pValue, NInt valueSize)
{
	return CheckResult(NTypeGetParameterWithPartW(GetNativeType()->GetHandle(), GetHandle(), 0, parameterId, typeId,
		pValue, valueSize));
}

NResult wxNObject::SetParameter(NUInt32 parameterId, NInt typeId, const void *pValue, NInt valueSize)
{
	return CheckResult(NTypeSetParameterWithPartW(GetNativeType()->GetHandle(), GetHandle(), 0, parameterId, typeId,
		pValue, valueSize));
}

namespace
{

// How each setting type travels: the parameter's type id and the value the
// kit stores.
template <typename T>
struct ParameterTraits;
template <>
struct ParameterTraits<NInt32>
{
	static constexpr NInt TypeId = nptInt32;
	using Stored = NInt32;
};
template <>
struct ParameterTraits<bool>
{
	static constexpr NInt TypeId = nptBoolean;
	using Stored = NBool;
};
template <>
struct ParameterTraits<NDouble>
{
	static constexpr NInt TypeId = nptDouble;
	using Stored = NDouble;
};

}

template <typename T>
T wxNObject::GetParameter(NUInt32 id)
{
	using Traits = ParameterTraits<T>;
	typename Traits::Stored value{};
	GetParameter(id, Traits::TypeId, &value, static_cast<NInt>(sizeof value));
	if constexpr (std::is_same_v<T, bool>)
		return value != NFalse;
	else
		return value;
}

template <typename T>
void wxNObject::SetParameter(NUInt32 id, T value)
{
	using Traits = ParameterTraits<T>;
	typename Traits::Stored stored = value;
	if constexpr (std::is_same_v<T, bool>) stored = value ? NTrue : NFalse;
	SetParameter(id, Traits::TypeId, &stored, static_cast<NInt>(sizeof stored));
}

template NInt32 wxNObject::GetParameter<NInt32>(NUInt32 id);
template bool wxNObject::GetParameter<bool>(NUInt32 id);
template NDouble wxNObject::GetParameter<NDouble>(NUInt32 id);
template void wxNObject::SetParameter<NInt32>(NUInt32 id, NInt32 value);
template void wxNObject::SetParameter<bool>(NUInt32 id, bool value);
template void wxNObject::SetParameter<NDouble>(NUInt32 id, NDouble value);

wxNType::wxNType(HNType hType)
	: wxNObject(wxNException::Translate([&]() -> NObject * {
		  if (!hType) ThrowArgumentNullException(u"handle");
		  return NType::Create(hType);
	  }))
{
}

NType &wxNType::CoreType() noexcept
{
	return static_cast<NType &>(GetCoreObject());
}

bool wxNType::IsInstance(HNObject hObject)
{
	return wxNException::Translate([&] { return CoreType().IsInstance(hObject); });
}

bool wxNType::Equals(wxNType *pOther)
{
	if (pOther == this) return true;
	if (!pOther) return false;
	return wxNException::Translate([&] { return CoreType().Equals(&pOther->CoreType()); });
}

}
