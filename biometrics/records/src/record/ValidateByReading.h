#ifndef N_VALIDATE_BY_READING_H_INCLUDED
#define N_VALIDATE_BY_READING_H_INCLUDED

#include <NCheck.h>
#include <NObject.h>

// A stored record is valid exactly when its reader accepts it, so every
// record kind validates a buffer by reading it into a record it then frees.
template <typename Handle>
NResult NValidateByReading(NResult (*create)(const void *, NSizeType, NUInt32, NSizeType *, Handle *),
	const void *pBuffer, NSizeType bufferSize) noexcept
{
	Handle hRecord = nullptr;
	N_CHECK(create(pBuffer, bufferSize, 0, nullptr, &hRecord));
	NObjectFree(hRecord);
	return N_OK;
}

#endif
