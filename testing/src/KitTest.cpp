/*
 * Gives tests checks on the core's error state and control over their surroundings. The error
 * helpers turn an error's texts into strings, and LastErrorIs and NoLastError compare the thread's
 * current error with what is expected, describing it on a mismatch. AllocationFailure and
 * StderrCapture are scope objects: each undoes its effect in its destructor.
 */
#include "KitTest.h"

#include <NObject.h>
#include <stdio.h>
#include <unistd.h>

// The allocation-failure hook exists only in the static core.  Binding to it
// weakly lets programs that link the shared NCore use the rest of the
// support; asking them for allocation failures fails the test.
#pragma weak NTestSetAllocationLimit
#pragma weak NTestFailAllocationsAfter
#pragma weak NTestResetAllocationFailure

namespace KitTest
{

namespace
{

// The first call, with a null buffer, yields the length; the second fills a buffer one longer, for
// the terminator, which is then cut off. A negative length is an error code and comes back as
// text, such as "<failed: -5>", so that it shows up in a failed comparison.
std::string ReadText(HNError hError, NResult (*getText)(HNError, NAChar *, NInt))
{
	const NResult length = getText(hError, nullptr, 0);
	if (length < 0) return "<failed: " + std::to_string(length) + ">";
	std::string text(static_cast<size_t>(length) + 1, '\0');
	getText(hError, text.data(), length + 1);
	text.resize(static_cast<size_t>(length));
	return text;
}

std::string DefaultMessage(NResult code)
{
	char text[256] = "";
	NErrorGetDefaultMessageA(code, text, sizeof(text));
	return text;
}

}

std::string ErrorMessage(HNError hError)
{
	return ReadText(hError, NErrorGetMessageA);
}

std::string ErrorParam(HNError hError)
{
	return ReadText(hError, NErrorGetParamA);
}

std::string ErrorCallStack(HNError hError)
{
	return ReadText(hError, NErrorGetCallStackA);
}

::testing::AssertionResult LastErrorIs(NResult code, const char *message, const char *param)
{
	HNError hError = NErrorGetLast();
	if (!hError) return ::testing::AssertionFailure() << "the thread has no current error";
	const NResult actualCode = NErrorCode(hError);
	// A null message stands for the core's default text for the code, while a null param expects
	// an empty one.
	const std::string expectedMessage = message ? message : DefaultMessage(code);
	const std::string expectedParam = param ? param : "";
	const std::string actualMessage = ErrorMessage(hError);
	const std::string actualParam = ErrorParam(hError);
	if (actualCode == code && actualMessage == expectedMessage && actualParam == expectedParam)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "current error is (" << actualCode << ", \"" << actualMessage << "\", \""
		<< actualParam << "\"), expected (" << code << ", \"" << expectedMessage << "\", \"" << expectedParam << "\")";
}

::testing::AssertionResult NoLastError()
{
	HNError hError = NErrorGetLast();
	if (!hError) return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "current error is (" << NErrorCode(hError) << ", \"" << ErrorMessage(hError)
		<< "\")";
}

// The reset is left to the returned object's destructor, so the caller keeps that object for as
// long as allocations should fail.
AllocationFailure AllocationFailure::AboveSize(NSizeType maxSize)
{
	// A weak symbol that nothing defines has a null address, and calling it would crash.
	if (!NTestSetAllocationLimit)
	{
		ADD_FAILURE() << "allocation failures need the static core";
		return AllocationFailure();
	}
	NTestSetAllocationLimit(maxSize);
	return AllocationFailure();
}

AllocationFailure AllocationFailure::After(NInt successes)
{
	if (!NTestFailAllocationsAfter)
	{
		ADD_FAILURE() << "allocation failures need the static core";
		return AllocationFailure();
	}
	NTestFailAllocationsAfter(successes);
	return AllocationFailure();
}

AllocationFailure::~AllocationFailure()
{
	// The hook is tested again because an object is returned even when the request failed for want
	// of the static core.
	if (active_ && NTestResetAllocationFailure) NTestResetAllocationFailure();
}

StderrCapture::StderrCapture() : capturing_(true)
{
	::testing::internal::CaptureStderr();
}

StderrCapture::~StderrCapture()
{
	// Ends a capture that was not read: GoogleTest allows only one stderr capturer at a time.
	Text();
}

// The first call ends the capture and keeps the text; later calls return the same text, without
// anything written since.
std::string StderrCapture::Text()
{
	if (capturing_)
	{
		fflush(stderr);
		text_ = ::testing::internal::GetCapturedStderr();
		capturing_ = false;
	}
	return text_;
}

size_t ResidentBytes()
{
	size_t pages = 0, resident = 0;
	if (FILE *statm = fopen("/proc/self/statm", "r"))
	{
		// The second field counts resident pages: 1000 pages of 4096 bytes give 4096000. An
		// unreadable file gives 0.
		if (fscanf(statm, "%zu %zu", &pages, &resident) != 2) resident = 0;
		fclose(statm);
	}
	return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

}
