#ifndef N_OBJECT_BASE_HPP_INCLUDED
#define N_OBJECT_BASE_HPP_INCLUDED

#include <NTypes.h>
#include <cstddef>

namespace Tessivar
{

// The constant record that describes one class of the class layer.
struct N_CLASS_EXPORT NClassInfo
{
	const NChar *szName;
	const NClassInfo *pBase; // NULL for NObjectBase
	NSizeType size;
};

// Whether pClass is pInfo or derives from it; a NULL pClass throws the
// argument-null exception for "pClass".
N_CLASS_EXPORT bool NClassInfoIsKindOf(const NClassInfo *pClass, const NClassInfo *pInfo);

// The root of every object and exception class of the layer.  Its objects
// live on the core heap: the allocation operators below serve every class
// derived from it (the global ones stay untouched), and a failed allocation
// throws the exception of the allocator's result code.
class N_CLASS_EXPORT NObjectBase
{
public:
	static const NClassInfo ClassInfo;

	NObjectBase() noexcept = default;
	NObjectBase(const NObjectBase &) = delete;
	NObjectBase &operator=(const NObjectBase &) = delete;
	virtual ~NObjectBase() = default;
	virtual const NClassInfo *GetClassInfo() const noexcept { return &ClassInfo; }

	static void *operator new(std::size_t size);
	static void *operator new[](std::size_t size);
	static void operator delete(void *pBlock) noexcept;
	static void operator delete[](void *pBlock) noexcept;
};

// The record and record getter of a class.  N_CLASS_INFO_DEFINE, after the
// class, defines the record inline; with the class exported (N_CLASS_EXPORT)
// every library of the process shares one copy of it, so that
// NClassInfoIsKindOf's pointer comparison holds across libraries.  The core's
// own classes declare their records only and define them in NCore.
#define N_CLASS_INFO_DECLARE \
public: \
	static const ::Tessivar::NClassInfo ClassInfo; \
	const ::Tessivar::NClassInfo *GetClassInfo() const noexcept override { return &ClassInfo; }

#define N_CLASS_INFO_DEFINE(Name, Base) \
	inline const ::Tessivar::NClassInfo Name::ClassInfo = {u"" #Name, &Base::ClassInfo, sizeof(Name)};

}

#endif
