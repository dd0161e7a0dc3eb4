#ifndef N_ERROR_BOUNDARY_HPP_INCLUDED
#define N_ERROR_BOUNDARY_HPP_INCLUDED

// Where class code meets the handle API no C++ exception may pass: the
// caught exception becomes the thread's error record and a result code.

#include <NExceptions.hpp>
#include <exception>
#include <type_traits>

namespace Tessivar
{

// Each records the exception in the thread's error record and returns the
// code it recorded.  NErrorFromException records the inner chain first and
// keeps it as the inner errors; it does not delete the exception.
N_CLASS_EXPORT NResult NErrorFromException(NException *pException) noexcept;
N_CLASS_EXPORT NResult NErrorFromStdException(const std::exception &e) noexcept;

// Call only from a catch block: records the exception being handled (an
// NException * is deleted, anything unknown becomes a -96 record), appends
// the empty call-site frame and returns the code.
N_CLASS_EXPORT NResult NErrorFromCurrentException() noexcept;

// Runs body, which returns a result code (or nothing, for N_OK), and turns
// any exception that leaves it into the thread's error record and its code.
// Every handle API function written over classes runs its work in it:
//     return NErrorBoundary([&] { ...; return N_OK; });
template <typename TBody>
NResult NErrorBoundary(TBody &&body) noexcept
{
	try
	{
		if constexpr (std::is_void_v<decltype(body())>)
		{
			body();
			return N_OK;
		}
		else
			return body();
	}
	catch (...)
	{
		return NErrorFromCurrentException();
	}
}

// For code that must not fail (destructors, callbacks from the core): runs
// body in NErrorBoundary and hands a failure's code to NErrorSuppress; the
// failure stays recorded in the thread's error record.
template <typename TBody>
void NErrorBoundarySuppress(TBody &&body) noexcept
{
	const NResult result = NErrorBoundary(static_cast<TBody &&>(body));
	if (N_FAILED(result)) NErrorSuppress(result);
}

}

#endif
