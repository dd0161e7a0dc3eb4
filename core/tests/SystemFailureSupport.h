#ifndef KIT_SYSTEM_FAILURE_TEST_SUPPORT_H_INCLUDED
#define KIT_SYSTEM_FAILURE_TEST_SUPPORT_H_INCLUDED

// Helpers for the tests of functions that reach the system with paths.

#include <NErrors.h>

#include "KitTest.h"

#include <string>

namespace KitTest
{

// The call-site text of the current failure, wherever in the error's chain
// the system failure is kept.
inline std::string ChainCallStack()
{
	for (HNError hError = NErrorGetLast(); hError; hError = NErrorInnerError(hError))
	{
		std::string callStack = ErrorCallStack(hError);
		if (!callStack.empty()) return callStack;
	}
	return {};
}

// Whether the current error is a failed system call as the kit records it: a
// record with the kit code and the parameter name (nullptr: none) over a
// Win32 record that carries the error number and the call-site text.
inline ::testing::AssertionResult SystemFailureIs(NResult code, NUInt32 win32Error, const char *param,
	const char *callSite)
{
	HNError hError = NErrorGetLast();
	if (NErrorCode(hError) != code)
		return ::testing::AssertionFailure() << "the current error has code " << NErrorCode(hError);
	if (ErrorParam(hError) != (param ? param : ""))
		return ::testing::AssertionFailure() << "the parameter name is \"" << ErrorParam(hError) << '"';
	HNError hInner = NErrorInnerError(hError);
	if (!hInner || NErrorCode(hInner) != N_E_WIN32)
		return ::testing::AssertionFailure() << "no Win32 record under the current error";
	if (NErrorExternalError(hInner) != static_cast<NInt>(win32Error))
		return ::testing::AssertionFailure() << "the Win32 record has number " << NErrorExternalError(hInner);
	if (ErrorCallStack(hInner) != callSite)
		return ::testing::AssertionFailure() << "the Win32 record's call site is \"" << ErrorCallStack(hInner) << '"';
	if (!ErrorParam(hInner).empty())
		return ::testing::AssertionFailure() << "the Win32 record carries a parameter name";
	return ::testing::AssertionSuccess();
}

// ASCII paths in the wide form.
inline std::u16string Widen(const std::string &text)
{
	return std::u16string(text.begin(), text.end());
}

}

#endif
