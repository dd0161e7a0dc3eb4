/*
 * Starts the core when constructed, throwing on failure, and shuts it down at scope end; copying
 * is barred so one start-up gets one clean-up.
 */
#ifndef BENCH_CORE_SCOPE_H_INCLUDED
#define BENCH_CORE_SCOPE_H_INCLUDED

// The core's start-up and clean-up around one benchmark.

#include <NCore.h>

#include <stdexcept>

struct BenchCoreScope
{
	BenchCoreScope()
	{
		if (NCoreInit() < 0) throw std::runtime_error("core start-up failed");
	}
	~BenchCoreScope() { NCoreUninit(NFalse); }
	BenchCoreScope(const BenchCoreScope &) = delete;
	BenchCoreScope &operator=(const BenchCoreScope &) = delete;
};

#endif
