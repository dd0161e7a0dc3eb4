#ifndef RTSP_NETWORK_TIMEOUTS_H_INCLUDED
#define RTSP_NETWORK_TIMEOUTS_H_INCLUDED

// How long the RTSP client and RTP receiver wait for their peer.  Tests
// shorten the waits here instead of sleeping through them.

#include <NRtsp.h>
#include <NTypes.h>

#include <chrono>

namespace RtspTimeouts
{

// Connect, send and receive on the RTSP connection, and a take of an RTP
// packet: 10 s unless a test changed it.
NInt PeerMilliseconds() noexcept;
void SetPeerMillisecondsForTest(NInt milliseconds) noexcept;

// The whole of one call, however its peer paces its bytes: a create
// (connect, OPTIONS and DESCRIBE), a SETUP, a PLAY, a keep-alive, and the
// packets a preroll reads: 10 s unless a test changed it.
NInt CallMilliseconds() noexcept;
void SetCallMillisecondsForTest(NInt milliseconds) noexcept;

// How often a playing stream tells the server it is still wanted: 5 s
// unless a test changed it.
NInt KeepAliveMilliseconds() noexcept;
void SetKeepAliveMillisecondsForTest(NInt milliseconds) noexcept;

// Milliseconds of a monotonic clock: when packets arrived, when the last
// keep-alive went (the server drops a session whose keep-alives stop, and
// processor time barely moves while we wait).
inline NInt64 NowMilliseconds() noexcept
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
		.count();
}

// The end of a call that started when it was made.
class Deadline
{
public:
	Deadline() noexcept : Deadline(CallMilliseconds()) {}
	explicit Deadline(NInt milliseconds) noexcept
		: end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds))
	{
	}
	bool Passed() const noexcept { return std::chrono::steady_clock::now() >= end_; }
	// The next wait on the peer: the peer wait, or less when the call has
	// less left (at least 1 ms, as 0 would wait without end).
	NInt Wait() const noexcept;

private:
	std::chrono::steady_clock::time_point end_;
};

// Whether the thread's current error is a socket wait that ran out (socket
// error 10060, on the error or its inner error).
bool LastErrorIsTimeout() noexcept;

// The calling thread's interrupt (RtspSetThreadInterrupt), which a thread
// that waits for the server on its behalf, while it waits for that thread,
// takes on for that wait.
struct Interrupt
{
	RtspInterruptProc pInterrupted = nullptr;
	void *pParam = nullptr;
};
Interrupt ThreadInterrupt() noexcept;

// Whether the calling thread's caller gave up waiting for the server;
// false on a thread without an interrupt.
bool Interrupted() noexcept;
// A wait of milliseconds cut to the slice between two questions to the
// thread's interrupt (unchanged on a thread without one).
NInt Slice(NInt milliseconds) noexcept;
// The failure of a call whose caller gave up: -7, not reported.
NResult GaveUp() noexcept;

}

#endif
