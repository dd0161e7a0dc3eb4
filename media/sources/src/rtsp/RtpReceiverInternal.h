#ifndef RTSP_RTP_RECEIVER_INTERNAL_H_INCLUDED
#define RTSP_RTP_RECEIVER_INTERNAL_H_INCLUDED

#include <NRtp.h>

// serverPort non-zero: the socket is connected to szHost:serverPort, so
// datagrams from anyone else never reach the queue.
NResult RtpCreateFrom(const NAChar *szHost, NInt port, NInt serverPort, NByte payloadType, HRtp *phRtp) noexcept;

#endif
