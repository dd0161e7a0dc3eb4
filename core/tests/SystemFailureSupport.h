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

// ASCII paths in the wide form.
inline std::u16string Widen(const std::string &text)
{
	return std::u16string(text.begin(), text.end());
}

}

#endif
