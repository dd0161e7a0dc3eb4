#ifndef N_NATIVE_OBJECT_HPP_INCLUDED
#define N_NATIVE_OBJECT_HPP_INCLUDED

// Class objects that are core objects themselves: the object header is
// embedded in the class object and is its handle, so class code can hand
// such an object out as a handle.  Freeing the handle deletes the class
// object; deleting the class object disposes the core object.

#include <NObjectClass.hpp>

N_BEGIN_C

// The abstract base type of every native class's type.
N_API HNType NNativeObjectTypeOf(void) N_NOEXCEPT;

N_END_C

namespace Tessivar::Internal
{

class N_CLASS_EXPORT NNativeObject : public NObject
{
public:
	// Initialises the embedded header as an object of hType.
	explicit NNativeObject(HNType hType);
	~NNativeObject() override;
	N_CLASS_INFO_DECLARE

	void ClaimHandle() override;
	void SetOwner(NObject *pValue) override;
	void Own(NObject *pObject) override;
	void Disown(NObject *pObject) override;
	NObject *CreateFromHandle(HNObject handle) override;
	HNObject GetHandle() override;
	NObject *Clone() override;

	// The class object whose embedded header is hObject; NULL for NULL.
	static NNativeObject *FromHandle(HNObject hObject) noexcept;
	// The distance from a class object to its embedded header.
	static NInt32 NativeOffset() noexcept;

private:
	struct NObject_ header_;
};

// What a native class's type registers as its instance: a header followed by
// the rest of the class object (the record's sizes come from it).
template <typename TClass>
struct NNativeObjectInstance
{
	::NObject header;
	unsigned char rest[sizeof(TClass) - sizeof(::NObject)];
};

}

#endif
