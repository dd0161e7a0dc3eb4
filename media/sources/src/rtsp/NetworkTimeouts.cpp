/*
 * Keeps the RTSP wait lengths, shared by all threads, and an interrupt callback that each thread
 * sets for itself. Deadline::Wait limits one wait to what is left of the whole call, and Slice
 * cuts it further where an interrupt is set, so that Interrupted can be asked between slices.
 */
#include "NetworkTimeouts.h"

#include <NCheck.h>
#include <NErrors.h>

#include <algorithm>
#include <atomic>

namespace RtspTimeouts
{

namespace
{
std::atomic<NInt> peerMilliseconds{10000};
std::atomic<NInt> callMilliseconds{10000};
std::atomic<NInt> keepAliveMilliseconds{5000};

// Read only by the thread that set it.
thread_local Interrupt threadInterrupt;

constexpr NInt sliceMilliseconds = 100;
}

NInt PeerMilliseconds() noexcept
{
	return peerMilliseconds.load();
}

void SetPeerMillisecondsForTest(NInt milliseconds) noexcept
{
	peerMilliseconds.store(milliseconds);
}

NInt CallMilliseconds() noexcept
{
	return callMilliseconds.load();
}

void SetCallMillisecondsForTest(NInt milliseconds) noexcept
{
	callMilliseconds.store(milliseconds);
}

NInt KeepAliveMilliseconds() noexcept
{
	return keepAliveMilliseconds.load();
}

void SetKeepAliveMillisecondsForTest(NInt milliseconds) noexcept
{
	keepAliveMilliseconds.store(milliseconds);
}

NInt Deadline::Wait() const noexcept
{
	const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
	// With a 10000 ms peer wait and 2500 ms left this gives 2500. Once the deadline has passed it
	// still gives 1, so only Passed tells that the time is up.
	return static_cast<NInt>(std::clamp<long long>(left.count(), 1, PeerMilliseconds()));
}

bool LastErrorIsTimeout() noexcept
{
	// Follows the inner errors from the outermost one down, as the socket error may be wrapped.
	for (HNError hError = NErrorGetLast(); hError;)
	{
		NInt external = 0;
		if (N_SUCCEEDED(NErrorGetExternalError(hError, &external)) && external == 10060) return true;
		HNError hInner = nullptr;
		if (N_FAILED(NErrorGetInnerError(hError, &hInner))) return false;
		hError = hInner;
	}
	return false;
}

Interrupt ThreadInterrupt() noexcept
{
	return threadInterrupt;
}

bool Interrupted() noexcept
{
	// The callback runs on the calling thread, with the parameter it was set with.
	return threadInterrupt.pInterrupted && threadInterrupt.pInterrupted(threadInterrupt.pParam);
}

NInt Slice(NInt milliseconds) noexcept
{
	// With an interrupt set, 10000 becomes 100 and 40 stays 40.
	return threadInterrupt.pInterrupted ? std::min(milliseconds, sliceMilliseconds) : milliseconds;
}

NResult GaveUp() noexcept
{
	return NSetError(N_E_INVALID_OPERATION, "The wait for the RTSP server was given up");
}

}

NResult RtspSetThreadInterrupt(RtspInterruptProc pInterrupted, void *pParam) noexcept
{
	// Replaces the calling thread's pair; a null callback takes the interrupt off.
	RtspTimeouts::threadInterrupt = {pInterrupted, pParam};
	return N_OK;
}
