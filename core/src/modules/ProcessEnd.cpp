#include <NProcessEnd.hpp>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<bool> watched{false};
std::atomic<bool> ending{false};

// Run by exit before the loader's end handler runs the libraries'
// destructor functions when it was registered from main on, after that
// handler; registered before main, it runs after them.
void MarkEnding()
{
	ending = true;
}

} // namespace

void NProcessEndWatch() noexcept
{
	if (!watched.exchange(true) && std::atexit(MarkEnding) != 0) watched = false;
}

bool NProcessEnding() noexcept
{
	return ending;
}
