#ifndef N_PARAMETERS_PARAMETER_INTERNAL_H_INCLUDED
#define N_PARAMETERS_PARAMETER_INTERNAL_H_INCLUDED

// What the parameter files share: type id tests, places of values and the
// width-generic forms behind the exported narrow and wide twins.

#include <NParameters.h>
#include <type_traits>

namespace NParams
{

template <typename TChar>
inline constexpr bool IsNarrow = std::is_same_v<TChar, NAChar>;

inline NInt BaseTypeOf(NInt typeId) noexcept
{
	return typeId & ~nptArray;
}

inline bool IsArray(NInt typeId) noexcept
{
	return (typeId & nptArray) != 0;
}

inline bool IsStruct(const NParameterDescriptor &parameter) noexcept
{
	return parameter.typeId == nptStruct;
}

// Strings and string arrays (the latter are refused where they are used).
inline bool IsString(NInt typeId) noexcept
{
	return BaseTypeOf(typeId) == nptString;
}

// Data offset from a struct's data; data of a missing object stays NULL.
inline void *Advance(void *pData, NInt offset) noexcept
{
	return pData ? static_cast<char *>(pData) + offset : nullptr;
}

inline const void *Advance(const void *pData, NInt offset) noexcept
{
	return pData ? static_cast<const char *>(pData) + offset : nullptr;
}

// Where the generic accessors find the value: static storage or the
// containing struct's data plus the offset.
inline void *PlaceOf(const NParameterDescriptor &parameter, void *pBase) noexcept
{
	return parameter.isStatic ? parameter.pStaticValue : Advance(pBase, parameter.offset);
}

inline bool HasAccessor(const NParameterDescriptor &parameter) noexcept
{
	return parameter.pGetValueA || parameter.pGetValueW || parameter.pSetValueA || parameter.pSetValueW;
}

// The value size in *pSize; a String's size is the caller's valueSize, which
// may be negative, so the result code is apart.
template <typename TChar>
NResult GetValueSize(NInt typeId, NInt parameterTypeId, NInt valueSize, NInt count, bool check, NInt *pSize) noexcept;
template <typename TChar>
NInt CopyOut(NInt valueSize, NInt parameterTypeId, void *pValue, NInt count, const void *pParamValue,
	NInt typeId) noexcept;
template <typename TChar>
NResult Compare(NInt parameterTypeId, NInt valueSize, const void *pValue, NInt count, const void *pParamValue,
	NInt *pResult) noexcept;
template <typename TChar>
NResult IsStandardValue(const NParameterDescriptor *pParameter, const void *pValue, NInt valueSize,
	NBool *pResult) noexcept;

}

#endif
