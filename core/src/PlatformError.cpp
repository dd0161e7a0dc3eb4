/*
 * Maps an errno value to a result code and records it as the last error, with the system's message
 * and the call site.
 */
#include "PlatformError.h"
#include "NCheck.h"

#include <errno.h>
#include <string.h>

namespace
{
	NResult ResultCodeOf(int err) noexcept
	{
		switch (err)
		{
		case ENOMEM:
		case EAGAIN:
			return N_E_OUT_OF_MEMORY;
		case EINVAL:
		case EBADF:
			return N_E_ARGUMENT;
		case ETIMEDOUT:
			return N_E_TIMEOUT;
		default:
			return N_E_WIN32;
		}
	}
}

NResult NSetPlatformError(int err, const char *callSite) noexcept
{
	NResult code = ResultCodeOf(err);
	char text[256];
	// This strerror_r returns the message pointer, which need not point into text, so the returned
	// pointer is used.
	const char *message = strerror_r(err, text, sizeof(text));
	NErrorSetLastA(code, message, nullptr, err, callSite, NFalse);
	return NPassError(code);
}
