#ifndef N_SYS_ERROR_TEXT_H_INCLUDED
#define N_SYS_ERROR_TEXT_H_INCLUDED

#include <NTypes.h>

// The C library's text for an errno value (UTF-8, terminated, cut to fit);
// false, with a generic text written, when the library knows no such value.
bool NSysErrorText(int errnum, char *buffer, NSizeType bufferSize) noexcept;

#endif
