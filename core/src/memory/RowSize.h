#ifndef N_MEMORY_ROW_SIZE_H_INCLUDED
#define N_MEMORY_ROW_SIZE_H_INCLUDED

#include <NCheck.h>

// The byte size of count elements, which must fit in 32 bits (else -8).  An
// element size of 0 makes an empty row.
inline NResult NRowSize(NSizeType count, NSizeType elementSize, NSizeType *pSize) noexcept
{
	if (elementSize != 0 && count > N_UINT32_MAX / elementSize) return NSetError(N_E_OVERFLOW);
	*pSize = count * elementSize;
	return N_OK;
}

#endif
