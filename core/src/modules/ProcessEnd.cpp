#include <NProcessEnd.hpp>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<bool> watched{false};
std::atomic<bool> ending{false};

// Run by exit before the loader runs the libraries' destructor functions,
// as long as it was registered after main started.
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
