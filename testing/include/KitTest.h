#ifndef KIT_TEST_H_INCLUDED
#define KIT_TEST_H_INCLUDED

// Assertions and helpers shared by the kit's test programs.

#include <gtest/gtest.h>
#include <NErrors.h>
#include <NAllocationFailure.h>
#include <string>

namespace KitTest
{

// Rounds of a race for this build: under the sanitizers a round costs many
// times as much (and they see a race without its harm in a few rounds).
constexpr int RoundsForBuild([[maybe_unused]] int sanitized, [[maybe_unused]] int optimised)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
	return sanitized;
#else
	return optimised;
#endif
}

// Whether the calling thread's current error has this code, message (UTF-8;
// nullptr: the code's default message) and parameter name (nullptr: none).
::testing::AssertionResult LastErrorIs(NResult code, const char *message, const char *param);
// Whether the calling thread has no current error.
::testing::AssertionResult NoLastError();

// The record's texts as UTF-8.
std::string ErrorMessage(HNError hError);
std::string ErrorParam(HNError hError);
std::string ErrorCallStack(HNError hError);

// Makes the core heap refuse requests on this thread while in scope (error
// records are still written unless IncludeErrorRecords is called).
class AllocationFailure
{
public:
	// Requests of more than maxSize bytes fail.
	static AllocationFailure AboveSize(NSizeType maxSize);
	// After `successes` more allocations every request fails.
	static AllocationFailure After(NInt successes);
	// Lets the failures reach the writing of error records too.
	void IncludeErrorRecords() { NTestIncludeErrorRecords(NTrue); }
	AllocationFailure(AllocationFailure &&other) noexcept : active_(other.active_) { other.active_ = false; }
	AllocationFailure(const AllocationFailure &) = delete;
	AllocationFailure &operator=(const AllocationFailure &) = delete;
	~AllocationFailure();

private:
	AllocationFailure() = default;
	bool active_ = true;
};

// The process's resident set now, in bytes (0 when it cannot be read).
size_t ResidentBytes();

// Collects what the code under test writes to the standard error stream.
class StderrCapture
{
public:
	StderrCapture();
	~StderrCapture();
	// Stops capturing (once) and returns the text.
	std::string Text();

private:
	std::string text_;
	bool capturing_;
};

}

#define EXPECT_LAST_ERROR(code, message, param) EXPECT_TRUE(::KitTest::LastErrorIs((code), (message), (param)))
#define ASSERT_LAST_ERROR(code, message, param) ASSERT_TRUE(::KitTest::LastErrorIs((code), (message), (param)))
#define EXPECT_NO_LAST_ERROR() EXPECT_TRUE(::KitTest::NoLastError())

#endif
