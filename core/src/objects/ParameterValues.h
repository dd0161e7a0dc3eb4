#ifndef N_OBJECTS_PARAMETER_VALUES_H_INCLUDED
#define N_OBJECTS_PARAMETER_VALUES_H_INCLUDED

// The generic handling of parameter values behind the object and type entry
// points: reading and writing one value through a type's descriptor tree,
// copying all values from one object's data to another's and releasing the
// values an object holds.

#include <NTypes.h>

struct NParameterDescriptor_;

N_BEGIN_C

N_API NInt NParameterGetA(NUInt32 parameterId, NInt typeId, void *pValue, NInt valueSize,
	const struct NParameterDescriptor_ *pRootDescriptor, void *pRootParameterData) N_NOEXCEPT;
N_API NInt NParameterGetW(NUInt32 parameterId, NInt typeId, void *pValue, NInt valueSize,
	const struct NParameterDescriptor_ *pRootDescriptor, void *pRootParameterData) N_NOEXCEPT;
N_API NResult NParameterSetA(NUInt32 parameterId, NInt typeId, const void *pValue, NInt valueSize,
	const struct NParameterDescriptor_ *pRootDescriptor, void *pRootParameterData) N_NOEXCEPT;
N_API NResult NParameterSetW(NUInt32 parameterId, NInt typeId, const void *pValue, NInt valueSize,
	const struct NParameterDescriptor_ *pRootDescriptor, void *pRootParameterData) N_NOEXCEPT;
N_API NResult NParameterCopyValues(const struct NParameterDescriptor_ *pDescriptor, void *pDstData,
	const void *pSrcData) N_NOEXCEPT;
N_API void NParameterFreeValues(const struct NParameterDescriptor_ *pDescriptor, void *pData) N_NOEXCEPT;

N_END_C

#endif
