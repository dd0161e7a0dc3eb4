#include <NProcessEnd.hpp>

#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<bool> registered{false};
std::atomic<bool> registeredFromAnotherThread{false};
std::atomic<bool> ending{false};

// Run by exit: first among the handlers when registered from main on (or
// during the end itself), last when registered before main.
void MarkEnding()
{
	ending = true;
}

// The main thread's copy is destroyed by exit on that thread before any
// handler runs, whenever it was made; never by a pthread_exit of the main
// thread, which ends the thread and not the process.
struct MainThreadEnd
{
	~MainThreadEnd() { ending = true; }
};

void Register(std::atomic<bool> &flag) noexcept
{
	if (!flag.exchange(true) && std::atexit(MarkEnding) != 0) flag = false;
}

} // namespace

void NProcessEndWatch() noexcept
{
	// Each thread does the work once; afterwards this is a load of a flag.
	static thread_local bool passed = false;
	if (passed) return;
	passed = true;
	Register(registered);
	if (gettid() == getpid())
	{
		static thread_local MainThreadEnd mainThreadEnd;
		(void)mainThreadEnd;
	}
	else
		Register(registeredFromAnotherThread);
}

bool NProcessEnding() noexcept
{
	return ending;
}
