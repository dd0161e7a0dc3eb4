#ifndef RTSP_RTSP_INTERNAL_H_INCLUDED
#define RTSP_RTSP_INTERNAL_H_INCLUDED

// What the library's own push source asks of an Rtsp object beyond the
// public calls.

#include <NRtsp.h>

// RtspGetPacket waiting at most milliseconds (and never beyond the peer
// wait) for the packet; *pArrived (when not NULL) receives when it arrived,
// on RtspTimeouts::NowMilliseconds's clock.
NResult RtspGetPacketWithin(HRtsp hRtsp, NInt milliseconds, NByte **ppPacket, NInt *pPacketSize,
	NInt64 *pArrived = nullptr) noexcept;
// Reads and drops what the server sent on the session's connection (the
// answers to keep-alives sent without waiting), waiting for nothing; fails
// when the server closed the connection.
NResult RtspCheckConnection(HRtsp hRtsp) noexcept;
// RtpInterruptWaits on the stream that plays (nothing before it plays).
NResult RtspInterruptWaits(HRtsp hRtsp, NBool interrupt) noexcept;

// A keep-alive that does not wait for its answer: a server slow to answer
// cannot hold up the packets.  Answers are read and dropped later.
NResult RtspSendKeepAlive(HRtsp hRtsp) noexcept;

#endif
