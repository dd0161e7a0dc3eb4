/*
 * Decides at run time whether passes may use four lanes, combining a processor test made once and
 * kept with an atomic switch read afresh on each call.
 */
#include "fingerprint/DoubleLanes.h"

#include <atomic>

namespace Biometrics
{

namespace
{

bool ProcessorHasAvx2() noexcept
{
#if FINGER_HAS_AVX2_LANES
	__builtin_cpu_init();
	return __builtin_cpu_supports("avx2");
#else
	return false;
#endif
}

std::atomic<bool> &Allowed() noexcept
{
	static std::atomic<bool> allowed{true};
	return allowed;
}

}

bool FingerAvx2Lanes() noexcept
{
	static const bool present = ProcessorHasAvx2();
	return present && Allowed().load(std::memory_order_relaxed);
}

bool FingerAllowAvx2Lanes(bool allow) noexcept
{
	return Allowed().exchange(allow);
}

}
