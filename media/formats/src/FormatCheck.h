#ifndef FORMAT_CHECK_H_INCLUDED
#define FORMAT_CHECK_H_INCLUDED

// The kit's argument-check idiom for the format code: test the arguments in
// order before any work; a failure is recorded in the calling thread's error
// record, gets the (empty) call-site frame and its code is returned.  The
// core keeps its own copy private, so the media library states it once here.

#include <NErrors.h>
#include <NObject.h>

#include <stdio.h>

namespace NFormats
{

// Records code with a UTF-8 message (nullptr: the code's default message)
// and parameter name, appends the empty call-site frame and returns code.
inline NResult SetError(NResult code, const char *message = nullptr, const char *param = nullptr) noexcept
{
	NErrorSetLastA(code, message, param, 0, nullptr, NFalse);
	NErrorAppendW(nullptr, nullptr, 0);
	return code;
}

// -29 with the message: malformed content of a stored format.
inline NResult FormatError(const char *message = nullptr) noexcept
{
	return SetError(N_E_FILE_FORMAT, message);
}

inline NResult SetErrorNamed(NResult code, const char *name, const char *suffix) noexcept
{
	char message[256];
	snprintf(message, sizeof(message), "%s%s", name, suffix);
	return SetError(code, message, name);
}

// -11 "<name> is NULL".
inline NResult ArgNull(const char *name) noexcept
{
	return SetErrorNamed(N_E_ARGUMENT_NULL, name, " is NULL");
}

// -10 "<name> type is not the one that is expected".
inline NResult ArgType(const char *name) noexcept
{
	return SetErrorNamed(N_E_ARGUMENT, name, " type is not the one that is expected");
}

// Passes a failure of a called kit function up with the empty frame.
inline NResult PassError(NResult code) noexcept
{
	NErrorAppendW(nullptr, nullptr, 0);
	return code;
}

inline NResult CheckInstance(HNObject hObject, HNType hType, const char *name) noexcept
{
	if (!hObject) return ArgNull(name);
	NBool isInstance = NFalse;
	const NResult result = NTypeIsInstance(hType, hObject, &isInstance);
	if (N_FAILED(result)) return PassError(result);
	return isInstance ? N_OK : ArgType(name);
}

}

#define NF_CHECK(expr) \
	do \
	{ \
		const NResult nfCheckResult_ = (expr); \
		if (nfCheckResult_ < 0) return ::NFormats::PassError(nfCheckResult_); \
	} while (0)

#define NF_CHECK_NULL(p) \
	do \
	{ \
		if (!(p)) return ::NFormats::ArgNull(#p); \
	} while (0)

#define NF_CHECK_TYPE(h, typeOf) NF_CHECK(::NFormats::CheckInstance((h), typeOf(), #h))

#endif
