#ifndef N_RTP_H_INCLUDED
#define N_RTP_H_INCLUDED

/* RTP reception and the depacketisers that rebuild whole JPEG frames
   (RFC 2435) and H.264 Annex B byte streams (RFC 6184) from RTP packets. */

#include <NTypes.h>

typedef HNObject HRtp;
typedef HNObject HRtpDepay;

N_BEGIN_C

N_API HNType RtpTypeOf(void) N_NOEXCEPT;
N_API HNType RtpDepayTypeOf(void) N_NOEXCEPT;
N_API HNType RtpJpegDepayTypeOf(void) N_NOEXCEPT;
N_API HNType RtpH264DepayTypeOf(void) N_NOEXCEPT;

/* Receives on the UDP port from szHost only (a connected socket). */
N_API NResult RtpCreate(const NAChar *szHost, NInt port, NByte payloadType, HRtp *phRtp) N_NOEXCEPT;
/* The caller frees *ppPacket with NFree. */
N_API NResult RtpGetPacket(HRtp hRtp, NByte **ppPacket, NInt *pPacketSize) N_NOEXCEPT;

N_API NResult RtpDepayCreate(const NAChar *szDecoder, const NAChar *szParams, HRtpDepay *phDepay) N_NOEXCEPT;
N_API NResult RtpJpegDepayCreate(HRtpDepay *phRtpJpegDepay) N_NOEXCEPT;
N_API NResult RtpH264DepayCreate(const NAChar *szParams, HRtpDepay *phRtpH264Depay) N_NOEXCEPT;
N_API NResult RtpDepayProcessPacket(HRtpDepay hDepay, const NByte *pPacket, NInt packetSize, NByte *pDstBuffer,
	NInt dstBufferSize, NInt *pDstBufferUsed) N_NOEXCEPT;
N_API NResult RtpDepayGetSize(HRtpDepay hDepay, NInt *pWidth, NInt *pHeight) N_NOEXCEPT;

N_END_C

#endif
