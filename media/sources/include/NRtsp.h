#ifndef N_RTSP_H_INCLUDED
#define N_RTSP_H_INCLUDED

/* A small RTSP client: OPTIONS, DESCRIBE, SETUP and PLAY of one rtsp://
   URL over TCP, then the RTP packets of one stream over UDP. */

#include <NRtp.h>

typedef HNObject HRtsp;

/* One m= block of the session description.  Strings are NULL when absent. */
typedef struct RtpPayloadFormat_
{
	NInt32 width;
	NInt32 height;
	NFloat frameRate;
	NInt32 channelCount;
	NUInt16 mediaPort;
	NInt32 mediaPort32;
	NUInt32 bandwidth;
	NInt32 mediaKind; /* 1 video, 2 audio, 3 text, 0 other */
	NInt32 transport; /* 1 RTP/AVP, 2 UDP */
	char *szControl;
	char *szCodecName;
	char *szFormatParameters;
	char *szRange;
	NByte payloadType;
	NUInt32 clockRate;
} RtpPayloadFormat;

typedef struct MediaSession_
{
	char *szSessionName;
	char *szSessionInformation;
	char *szConnectionAddress;
	char *szControl;
	char *szType;
	char *szRange;
	RtpPayloadFormat **arMedia;
	NInt32 mediaCount;
} MediaSession;

N_BEGIN_C

N_API HNType RtspTypeOf(void) N_NOEXCEPT;
/* A failure is returned with its record and never printed: the caller
   reports it. */
N_API NResult RtspCreate(const NAChar *szUrl, HRtsp *phRtsp) N_NOEXCEPT;
N_API NResult RtspGetMediaSession(HRtsp hRtsp, MediaSession **ppMediaSession) N_NOEXCEPT;
N_API NResult RtspGetMediaIndex(HRtsp hRtsp, NInt *pValue) N_NOEXCEPT;
N_API NResult RtspSetMediaIndex(HRtsp hRtsp, NInt index) N_NOEXCEPT;
/* pszResponse, when not NULL, receives the whole answer; free it with NFree. */
N_API NResult RtspSetup(HRtsp hRtsp, char **pszResponse) N_NOEXCEPT;
N_API NResult RtspPlay(HRtsp hRtsp, char **pszResponse) N_NOEXCEPT;
N_API NResult RtspKeepAlive(HRtsp hRtsp, char **pszResponse) N_NOEXCEPT;
/* The caller frees *ppPacket with NFree. */
N_API NResult RtspGetPacket(HRtsp hRtsp, NByte **ppPacket, NInt *pPacketSize) N_NOEXCEPT;

/* The calling thread's interrupt, for a caller that may stop waiting for
   the server while this thread waits (a media reader made over the network
   on a thread of its own).  While one is set, every wait of the client on
   this thread for its server (a create's connect, a receive or send in a
   create, SETUP, PLAY or keep-alive, a packet a reader's set-up reads) asks
   pInterrupted at least every 100 ms, and one it answers NTrue ends the
   call at once with -7 "The wait for the RTSP server was given up", which
   is not reported to the error-report callbacks: its caller is gone.  A
   wait it never ends keeps its own bound (10 s).  A media reader made or
   called on this thread takes it on for the calls its own thread makes on
   this thread's behalf (the stream's opening, SETUP and PLAY), so
   pInterrupted runs with pParam on this thread or on a thread this thread
   waits for, and never after this thread stopped waiting; it must not
   block.  NULL clears it; it is the thread's alone and never lasts past
   the thread. */
typedef NBool (*RtspInterruptProc)(void *pParam);
N_API NResult RtspSetThreadInterrupt(RtspInterruptProc pInterrupted, void *pParam) N_NOEXCEPT;

N_END_C

#endif
