#ifndef N_OBJECTS_OBJECT_INTERNAL_H_INCLUDED
#define N_OBJECTS_OBJECT_INTERNAL_H_INCLUDED

// What the object system's own files share: the two root records and the
// steps behind the public lifetime functions.

#include <NObject.h>

extern NType nObjectTypeRecord;
extern NType nTypeTypeRecord;

inline NType *TypeRecordOf(HNType hType) noexcept
{
	return reinterpret_cast<NType *>(hType);
}

inline NType *TypeRecordOfObject(HNObject hObject) noexcept
{
	return TypeRecordOf(hObject->hType);
}

inline bool IsTypeObject(HNObject hObject) noexcept
{
	return hObject->hType == &nTypeTypeRecord.object;
}

// Whether hType is hStart or one of its bases.
inline bool IsInChain(HNType hStart, HNType hType) noexcept
{
	for (HNType hLevel = hStart; hLevel; hLevel = TypeRecordOf(hLevel)->hBaseType)
		if (hLevel == hType) return true;
	return false;
}

// Whether all of the type's parameters are served by its part procedures.
bool TypeHasPartZero(const NType *pType) noexcept;

// The start of the data that the type's parameter descriptors address.  A
// NULL object has no data (static parameters only): it stays NULL rather
// than becoming an address below zero that the value checks would take for
// an object.
inline void *ParameterDataOf(const NType *pType, HNObject hObject) noexcept
{
	if (!hObject) return nullptr;
	return reinterpret_cast<char *>(hObject) - pType->nativeOffset;
}

// Releases the object's parameter values, then runs the dispose procedures
// of every level, derived levels first.
void ObjectDisposeLevels(HNObject hObject) noexcept;

// The default operations of NObject, inherited by every type.
NResult ObjectCreateDefault(HNType hType, HNObject *phObject) noexcept;
void ObjectFreeDefault(HNObject hObject) noexcept;
NResult ObjectInitDefault(HNObject hObject) noexcept;
void ObjectDisposeDefault(HNObject hObject) noexcept;

#endif
