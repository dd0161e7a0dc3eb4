#ifndef CODEC_FAILURE_H_INCLUDED
#define CODEC_FAILURE_H_INCLUDED

// The kit's own codecs decode outside bytes in deep loops; a fault found
// there leaves the loop as a CodecFailure and becomes the thread's error
// record and result code at the codec's entry point (RunCodec).

#include "MediaCheck.h"

#include <NErrors.h>

#include <new>

namespace NMediaCodecs
{

struct CodecFailure
{
	NResult code;
	const char *message; // UTF-8, static; nullptr: the code's default message
	bool recorded;       // the thread's error record is set already
};

[[noreturn]] inline void Fail(NResult code, const char *message = nullptr)
{
	throw CodecFailure{code, message, false};
}

// Passes up the failure of a called kit function, whose record stands.
[[noreturn]] inline void FailRecorded(NResult code)
{
	throw CodecFailure{code, nullptr, true};
}

// Fails with a kit function's code when it failed.
inline void Check(NResult result)
{
	if (N_FAILED(result)) FailRecorded(result);
}

// Runs body (returning NResult) and turns a CodecFailure, an allocation
// failure (-4) or any other exception (-96) into the thread's error record
// and its code.
template <typename TBody>
NResult RunCodec(TBody &&body) noexcept
{
	try
	{
		return body();
	}
	catch (const CodecFailure &failure)
	{
		if (failure.recorded) return NPassError(failure.code);
		return NSetError(failure.code, failure.message);
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	catch (...)
	{
		return NSetError(N_E_CLASS);
	}
}

}

#endif
