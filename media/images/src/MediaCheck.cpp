/*
 * Records the N_E_FILE_FORMAT error and hands its code back to return.
 */
#include "MediaCheck.h"

NResult NSetErrorFileFormat(const char *message) noexcept
{
	return NSetError(N_E_FILE_FORMAT, message);
}
