#ifndef RTSP_RTP_RECEIVER_INTERNAL_H_INCLUDED
#define RTSP_RTP_RECEIVER_INTERNAL_H_INCLUDED

#include <NRtp.h>
#include <NSockets.h>

// The socket is connected to szHost:serverPort, or to szHost alone when
// serverPort is 0, so datagrams from anyone else never reach the queue.
NResult RtpCreateFrom(const NAChar *szHost, NInt port, NInt serverPort, NByte payloadType, HRtp *phRtp) noexcept;
// The same on a socket bound already, which the receiver takes over (and
// frees on failure).
NResult RtpCreateOn(HNSocket hSocket, const NAChar *szHost, NInt serverPort, NByte payloadType, HRtp *phRtp) noexcept;

// RtpGetPacket waiting at most milliseconds (and never beyond the peer
// wait) for the packet; *pArrived (when not NULL) receives when it arrived,
// on RtspTimeouts::NowMilliseconds's clock.
NResult RtpGetPacketWithin(HRtp hRtp, NInt milliseconds, NByte **ppPacket, NInt *pPacketSize,
	NInt64 *pArrived = nullptr) noexcept;
// While interrupted, a wait for a packet (one under way too) ends at once
// as a wait that timed out: a thread that stops its reader never waits out
// the wait of the reading thread.
NResult RtpInterruptWaits(HRtp hRtp, NBool interrupt) noexcept;

#endif
