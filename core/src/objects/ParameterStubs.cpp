#include "NCheck.h"
#include "objects/ParameterValues.h"

// Stands in until the descriptor walk and value handling exist: every
// operation reports "not implemented" and no object holds values to free.

NInt NParameterGetA(NUInt32, NInt, void *, NInt, const struct NParameterDescriptor_ *, void *) noexcept
{
	return NSetError(N_E_NOT_IMPLEMENTED);
}

NInt NParameterGetW(NUInt32, NInt, void *, NInt, const struct NParameterDescriptor_ *, void *) noexcept
{
	return NSetError(N_E_NOT_IMPLEMENTED);
}

NResult NParameterSetA(NUInt32, NInt, const void *, NInt, const struct NParameterDescriptor_ *, void *) noexcept
{
	return NSetError(N_E_NOT_IMPLEMENTED);
}

NResult NParameterSetW(NUInt32, NInt, const void *, NInt, const struct NParameterDescriptor_ *, void *) noexcept
{
	return NSetError(N_E_NOT_IMPLEMENTED);
}

NResult NParameterCopyValues(const struct NParameterDescriptor_ *, void *, const void *) noexcept
{
	return NSetError(N_E_NOT_IMPLEMENTED);
}

void NParameterFreeValues(const struct NParameterDescriptor_ *, void *) noexcept
{
}
