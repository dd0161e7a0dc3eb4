/*
 * Records an error with its message and parameter name, and returns the code so that a caller can
 * pass it straight on.
 */
#include "CodecFailure.h"

#include <stdio.h>

namespace NMediaCodecs
{

NResult CodecSetError(NResult code, const char *message, const char *param) noexcept
{
	NErrorSetLastA(code, message, param, 0, nullptr, NFalse);
	NErrorAppendW(nullptr, nullptr, 0);
	return code;
}

NResult CodecSetErrorArgNull(const char *name) noexcept
{
	char message[128];
	snprintf(message, sizeof(message), "%s is NULL", name);
	return CodecSetError(N_E_ARGUMENT_NULL, message, name);
}

}
