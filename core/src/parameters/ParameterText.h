#ifndef N_PARAMETERS_PARAMETER_TEXT_H_INCLUDED
#define N_PARAMETERS_PARAMETER_TEXT_H_INCLUDED

// String values: the place of a String holds a pointer to a zero-terminated
// wide text on the core heap, NULL (the empty text) until first written.

#include <NTypes.h>
#include "parameters/ParameterInternal.h"

namespace NParams
{

inline const NWChar *StoredText(const void *pPlace) noexcept
{
	return *static_cast<const NWChar *const *>(pPlace);
}

// Units of the caller's text from a String size: characters in narrow
// calls, bytes in wide calls.
template <typename TChar>
NSizeType CallerTextLength(NInt valueSize) noexcept
{
	return static_cast<NSizeType>(IsNarrow<TChar> ? valueSize : valueSize / 2);
}

// Resizes the stored buffer to the text and copies (or converts) it with a
// terminator.  A failure after the resize leaves the buffer resized.
template <typename TChar>
NResult StoreText(void *pPlace, const TChar *text, NSizeType length) noexcept;

// Writes the stored text with a terminator into the caller's buffer of
// valueSize (NULL measures) and answers the size with the terminator.
template <typename TChar>
NInt TextToCaller(const NWChar *text, void *pValue, NInt valueSize) noexcept;

void FreeText(void *pPlace) noexcept;

}

#endif
