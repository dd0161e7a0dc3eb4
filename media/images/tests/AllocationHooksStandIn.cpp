// The shared NCore does not export the core heap's allocation-failure hooks
// (only the static core has them), yet the test support refers to them.
// This program links the shared core, so the hooks are defined here and
// stop the program if a test ever relies on them: allocation-failure tests
// belong with the static core until the shared one offers the hooks.

#include <NAllocationFailure.h>

#include <cstdio>
#include <cstdlib>

namespace
{

[[noreturn]] void Unavailable(const char *name) noexcept
{
	std::fprintf(stderr, "%s: allocation-failure injection needs the static core\n", name);
	std::abort();
}

}

void NTestSetAllocationLimit(NSizeType) noexcept
{
	Unavailable("NTestSetAllocationLimit");
}

void NTestFailAllocationsAfter(NInt) noexcept
{
	Unavailable("NTestFailAllocationsAfter");
}

void NTestIncludeErrorRecords(NBool) noexcept
{
	Unavailable("NTestIncludeErrorRecords");
}

// Called by the test support's clean-up even when no failure was set up.
void NTestResetAllocationFailure(void) noexcept
{
}
