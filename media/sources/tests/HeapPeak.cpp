#include "HeapPeak.h"

#include <sys/resource.h>

#include <atomic>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HEAP_PEAK_FROM_ALLOCATOR 1
// The allocator's own interface, which GCC ships no header for.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *, size_t),
	void (*free_hook)(const volatile void *));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void *p);
#endif

namespace MediaSourceTest
{

namespace
{

#ifdef HEAP_PEAK_FROM_ALLOCATOR
// Bytes held since the hooks went in (negative when older blocks went) and
// the most since the last reset.
std::atomic<int64_t> held{0}, peak{0};

void RaisePeak(int64_t now)
{
	int64_t seen = peak.load();
	while (now > seen && !peak.compare_exchange_weak(seen, now))
	{
	}
}

void OnMalloc(const volatile void *, size_t size)
{
	RaisePeak(held += static_cast<int64_t>(size));
}

void OnFree(const volatile void *pointer)
{
	if (pointer) held -= static_cast<int64_t>(__sanitizer_get_allocated_size(pointer));
}

int64_t Start()
{
	static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
	(void)installed;
	int64_t now = held.load();
	peak.store(now);
	return now;
}

int64_t Highest()
{
	return peak.load();
}
#else
int64_t Highest()
{
	rusage usage{};
	getrusage(RUSAGE_SELF, &usage);
	return static_cast<int64_t>(usage.ru_maxrss) * 1024;
}

int64_t Start()
{
	return Highest();
}
#endif

}

HeapPeak::HeapPeak() : start_(Start())
{
}

size_t HeapPeak::Bytes() const
{
	int64_t rise = Highest() - start_;
	return rise > 0 ? static_cast<size_t>(rise) : 0;
}

}
