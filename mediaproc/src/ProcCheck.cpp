/*
 * Turns a failure code into an entry in the error record and hands the same code back, so callers
 * can write the check and the return as one statement.
 */
#include "ProcCheck.h"

#include <stdio.h>

NResult NSetError(NResult code, const char *message, const char *param) noexcept
{
	NErrorSetLastA(code, message, param, 0, nullptr, NFalse);
	NErrorAppendW(nullptr, nullptr, 0);
	return code;
}

namespace
{

NResult SetErrorNamed(NResult code, const char *name, const char *suffix) noexcept
{
	char message[256];
	// snprintf cuts the text at 255 characters, so a very long name shortens the message, never
	// the parameter.
	snprintf(message, sizeof(message), "%s%s", name, suffix);
	return NSetError(code, message, name);
}

}

NResult NSetErrorArgNull(const char *name) noexcept
{
	return SetErrorNamed(N_E_ARGUMENT_NULL, name, " is NULL");
}

NResult NSetErrorArgType(const char *name) noexcept
{
	return SetErrorNamed(N_E_ARGUMENT, name, " type is not the one that is expected");
}

NResult NPassError(NResult code) noexcept
{
	NErrorAppendW(nullptr, nullptr, 0);
	return code;
}

NResult NCheckInstance(HNObject hObject, HNType hType, const char *name) noexcept
{
	// The null test comes first so that a missing handle is reported as null, not as a wrong type.
	if (!hObject) return NSetErrorArgNull(name);
	NBool isInstance = NFalse;
	const NResult result = NTypeIsInstance(hType, hObject, &isInstance);
	if (N_FAILED(result)) return NPassError(result);
	return isInstance ? N_OK : NSetErrorArgType(name);
}
