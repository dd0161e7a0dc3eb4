#ifndef BIOMETRICS_PARAMETER_BUILDERS_H_INCLUDED
#define BIOMETRICS_PARAMETER_BUILDERS_H_INCLUDED

// Builders of the static parameter tables of the library's objects: a value
// at an offset, limits, and a named group over an array of children.

#include <NParameters.h>

#include <cstddef>

namespace Biometrics
{

template <typename T, T value>
const void *ParameterLimit() noexcept
{
	static constexpr T limit = value;
	return &limit;
}

// Double limits 0 and 1 (doubles cannot be template arguments everywhere).
inline const void *ParameterLimitZero() noexcept
{
	static constexpr NDouble limit = 0.0;
	return &limit;
}

inline const void *ParameterLimitOne() noexcept
{
	static constexpr NDouble limit = 1.0;
	return &limit;
}

constexpr NParameterDescriptor ParameterField(NUInt32 id, NInt32 typeId, const NChar *szName, std::size_t offset) noexcept
{
	return NParameterValue(id, typeId, szName, static_cast<NInt32>(offset));
}

constexpr NParameterDescriptor WithParameterLimits(NParameterDescriptor descriptor, NParameterGetLimitProc pGetMin,
	NParameterGetLimitProc pGetMax) noexcept
{
	descriptor.pGetMinValue = pGetMin;
	descriptor.pGetMaxValue = pGetMax;
	return descriptor;
}

template <NInt32 N>
constexpr NParameterDescriptor ParameterGroup(NUInt32 id, const NChar *szName, std::size_t offset,
	const NParameterDescriptor (&children)[N]) noexcept
{
	NParameterDescriptor group = NParameterRoot(children);
	group.id = id;
	group.szName = szName;
	group.offset = static_cast<NInt32>(offset);
	return group;
}

}

#endif
