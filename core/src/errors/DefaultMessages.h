#ifndef N_ERRORS_DEFAULT_MESSAGES_H_INCLUDED
#define N_ERRORS_DEFAULT_MESSAGES_H_INCLUDED

#include <NTypes.h>

// The default message of a result code: the table's text for known
// negative codes, "Unknown error occurred" for other negative codes, and
// empty for zero and positive codes.
const NChar *NErrorDefaultMessageOf(NResult code) noexcept;

#endif
