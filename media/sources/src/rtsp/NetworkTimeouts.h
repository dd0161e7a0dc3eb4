#ifndef RTSP_NETWORK_TIMEOUTS_H_INCLUDED
#define RTSP_NETWORK_TIMEOUTS_H_INCLUDED

// How long the RTSP client and RTP receiver wait for their peer.  Tests
// shorten the waits here instead of sleeping through them.

#include <NTypes.h>

namespace RtspTimeouts
{

// Connect, send and receive on the RTSP connection, and a take of an RTP
// packet: 10 s unless a test changed it.
NInt PeerMilliseconds() noexcept;
void SetPeerMillisecondsForTest(NInt milliseconds) noexcept;

// Whether the thread's current error is a socket wait that ran out (socket
// error 10060, on the error or its inner error).
bool LastErrorIsTimeout() noexcept;

}

#endif
