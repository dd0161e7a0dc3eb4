/*
 * Lets a C++ object be a native object itself instead of wrapping one. The native header is a
 * member, and its address is the handle: GetHandle goes from object to header, FromHandle goes
 * back by subtracting the offset. The constructor initialises the header with its type and the
 * destructor disposes it. The slots set in the type record lead the core's create, free and clone
 * calls back to the C++ object.
 */
#include <NNativeObject.hpp>
#include <NErrorBoundary.hpp>
#include <NTypeDefinition.h>
#include <string.h>

namespace Tessivar::Internal
{

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
NInt32 NNativeObject::NativeOffset() noexcept
{
	return static_cast<NInt32>(offsetof(NNativeObject, header_));
}
#pragma GCC diagnostic pop

// The base gets no handle and no type, so it registers no dispose callback and its destructor
// frees nothing; the header is handled here alone.
NNativeObject::NNativeObject(HNType hType) : NObject(nullptr, nullptr, false)
{
	memset(static_cast<void *>(&header_), 0, sizeof(header_));
	Check(NObjectInit(hType, &header_));
}

NNativeObject::~NNativeObject()
{
	NObjectDispose(&header_);
}

NNativeObject *NNativeObject::FromHandle(HNObject hObject) noexcept
{
	if (!hObject) return nullptr;
	// Plain address arithmetic without a check: with an offset of 64, the handle 0x1040 gives the
	// object at 0x1000. The handle must therefore be the header of an NNativeObject.
	return reinterpret_cast<NNativeObject *>(reinterpret_cast<char *>(hObject) - NativeOffset());
}

// There is no separate handle to claim, as the header lives and dies with the object.
void NNativeObject::ClaimHandle()
{
	throw new NNotSupportedException();
}

void NNativeObject::SetOwner(NObject *pValue)
{
	// The native owner goes in first, because the base compares it with pValue and throws when
	// they differ.
	header_.hOwner = pValue ? pValue->GetHandle() : nullptr;
	NObject::SetOwner(pValue);
}

void NNativeObject::Own(NObject *pObject)
{
	if (!pObject) ThrowArgumentNullException(u"pObject");
	HNObject hObject = pObject->GetHandle();
	if (hObject->hOwner) ThrowArgumentException(u"The specified pObject already has an owner", u"pObject");
	// Set before the base call for the same reason: NObject::Own calls SetOwner on pObject, which
	// expects the native owner to be in place.
	hObject->hOwner = GetHandle();
	NObject::Own(pObject);
}

void NNativeObject::Disown(NObject *pObject)
{
	if (pObject)
	{
		HNObject hObject = pObject->GetHandle();
		if (hObject->hOwner)
		{
			if (hObject->hOwner != GetHandle())
				ThrowArgumentException(u"The specified pObject is not owned by this NObject", u"pObject");
			hObject->hOwner = nullptr;
		}
	}
	NObject::Disown(pObject);
}

NObject *NNativeObject::CreateFromHandle(HNObject handle)
{
	return FromHandle(handle);
}

HNObject NNativeObject::GetHandle()
{
	return &header_;
}

NObject *NNativeObject::Clone()
{
	throw new NNotImplementedException();
}

namespace
{

// The core cannot run a C++ constructor, so its create call is answered with an error.
NResult CreateNative(HNType, HNObject *) noexcept
{
	NErrorClear();
	return NErrorBoundary([]() -> NResult {
		ThrowInvalidOperationException(u"NNativeObject shall be allocated with new operator");
	});
}

void FreeNative(HNObject hObject) noexcept
{
	// The header is part of a larger C++ object, so the whole object is deleted, which runs the
	// destructor and disposes the header.
	delete NNativeObject::FromHandle(hObject);
}

NResult CloneNative(HNObject hObject, HNObject *phClonedObject) noexcept
{
	NErrorClear();
	return NErrorBoundary([=]() -> NResult {
		if (!phClonedObject) ThrowArgumentNullException(u"phClonedObject");
		if (!hObject) ThrowArgumentNullException(u"hObject");
		NBool isNative = NFalse;
		// The type is checked before FromHandle, which would turn a foreign handle into a wrong
		// address.
		Check(NTypeIsInstance(NNativeObjectTypeOf(), hObject, &isNative));
		if (!isNative) ThrowArgumentTypeException(u"hObject");
		*phClonedObject = NNativeObject::FromHandle(hObject)->Clone()->GetHandle();
		return N_OK;
	});
}

void SetNativeSlots(::NType &type) noexcept
{
	type.isCloneable = NTrue;
	type.pCreate = CreateNative;
	type.pFree = FreeNative;
	type.pClone = CloneNative;
}

::NType nativeObjectTypeRecord;

}

}

HNType NNativeObjectTypeOf(void) noexcept
{
	using namespace Tessivar::Internal;
	return NTypeDefine<NNativeObjectInstance<NNativeObject>>(nativeObjectTypeRecord,
		{.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NObjectTypeOf, .szName = u"NNativeObject", .isAbstract = NTrue,
			.nativeOffset = NNativeObject::NativeOffset(), .pSetSlots = SetNativeSlots});
}
