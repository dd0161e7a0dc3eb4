#include "errors/SysErrorText.h"

#include <stdio.h>
#include <string.h>

bool NSysErrorText(int errnum, char *buffer, NSizeType bufferSize) noexcept
{
	if (bufferSize == 0)
		return false;
	// The GNU form may return a static text instead of filling the buffer.
	const char *text = strerror_r(errnum, buffer, bufferSize);
	if (text != buffer)
		snprintf(buffer, bufferSize, "%s", text);
	return strerrorname_np(errnum) != nullptr;
}
