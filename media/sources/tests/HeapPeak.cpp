#include "HeapPeak.h"

#include <sys/resource.h>

#include <cstdint>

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
//
// The hooks run for every block, also when glibc frees an exited thread's
// cached stack and its thread-local storage after ThreadSanitizer has let go
// of that thread's state: instrumented code there (std::atomic's members are
// out-of-line calls at -O1) makes ThreadSanitizer write to the freed state
// and crash.  So the hooks are left out of the instrumentation and use the
// compiler's atomics on plain counters, which every reader reads atomically.
int64_t held = 0, peak = 0;

#ifdef __SANITIZE_THREAD__
#define HEAP_PEAK_HOOK __attribute__((no_sanitize_thread))
#else
#define HEAP_PEAK_HOOK
#endif

HEAP_PEAK_HOOK void RaisePeak(int64_t now)
{
	int64_t seen = __atomic_load_n(&peak, __ATOMIC_RELAXED);
	while (now > seen && !__atomic_compare_exchange_n(&peak, &seen, now, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
	{
	}
}

HEAP_PEAK_HOOK void OnMalloc(const volatile void *, size_t size)
{
	RaisePeak(__atomic_add_fetch(&held, static_cast<int64_t>(size), __ATOMIC_RELAXED));
}

HEAP_PEAK_HOOK void OnFree(const volatile void *pointer)
{
	if (pointer)
		__atomic_sub_fetch(&held, static_cast<int64_t>(__sanitizer_get_allocated_size(pointer)), __ATOMIC_RELAXED);
}

int64_t Start()
{
	static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
	(void)installed;
	int64_t now = __atomic_load_n(&held, __ATOMIC_RELAXED);
	__atomic_store_n(&peak, now, __ATOMIC_RELAXED);
	return now;
}

int64_t Highest()
{
	return __atomic_load_n(&peak, __ATOMIC_RELAXED);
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
