#ifndef N_SOCKETS_H_INCLUDED
#define N_SOCKETS_H_INCLUDED

/* TCP and UDP sockets over IPv4 and IPv6.  Platform failures give -31 (or
   the code their socket error number translates to) with the socket error
   number as the inner error's external error. */

#include <NTypes.h>

typedef enum NAddressFamily_
{
	nafIPv4 = 1,
	nafIPv6 = 2
} NAddressFamily;

typedef enum NSocketType_
{
	nstStream = 1,
	nstDatagram = 2,
	nstRaw = 3,
	nstReliablyDeliveredMessages = 4
} NSocketType;

/* Message flags of send and receive; higher bits are dropped. */
#define N_SOCKET_FLAG_OUT_OF_BAND 1
#define N_SOCKET_FLAG_PEEK 2
#define N_SOCKET_FLAG_DONT_ROUTE 4
#define N_SOCKET_FLAG_WAIT_ALL 8

/* The option level of the kit's own socket-level option numbers; any other
   level reaches the platform unchanged, with its option number. */
#define N_SOCKET_LEVEL_SOCKET (-1)

/* Option numbers at N_SOCKET_LEVEL_SOCKET.  Values are the platform's,
   except the two time-outs, which are 32-bit counts of milliseconds (0: wait
   without end).  A receive or send that times out fails with socket error
   10060; on this platform the send time-out also bounds connect.  Number 4
   selects address reuse as well. */
typedef enum NSocketOption_
{
	nsoDebug = 1,
	nsoAcceptConnections = 2,
	nsoReuseAddress = 3,
	nsoDontRoute = 5,
	nsoBroadcast = 6,
	nsoLinger = 7,
	nsoOutOfBandInline = 8,
	nsoSendBufferSize = 9,
	nsoReceiveBufferSize = 10,
	nsoSendLowWater = 11,
	nsoReceiveLowWater = 12,
	nsoSendTimeout = 13,
	nsoReceiveTimeout = 14,
	nsoError = 15,
	nsoType = 16
} NSocketOption;

N_BEGIN_C

N_API HNType NSocketTypeOf(void) N_NOEXCEPT;

/* protocol: an IP protocol number, 0 to 142 (0: the platform's choice).
   reserved: pass 0. */
N_API NResult NSocketCreate(NAddressFamily addressFamily, NSocketType type, NInt protocol, NInt reserved,
	HNSocket *phSocket) N_NOEXCEPT;

N_API NResult NSocketConnectA(HNSocket hSocket, const NAChar *szHost, NInt port) N_NOEXCEPT;
N_API NResult NSocketConnectW(HNSocket hSocket, const NWChar *szHost, NInt port) N_NOEXCEPT;
/* NSocketConnectA for a caller that may stop waiting for the peer: while
   the connection is awaited (at most the send time-out, as with
   NSocketConnectA), pGiveUp(pParam) is asked on the calling thread at least
   every 100 ms, and once it answers NTrue the attempt is dissolved, the
   socket stays unconnected and the call fails with socket error 10004.
   pGiveUp must not block; NULL waits as NSocketConnectA does. */
typedef NBool (*NSocketGiveUpProc)(void *pParam);
N_API NResult NSocketConnectOrGiveUpA(HNSocket hSocket, const NAChar *szHost, NInt port, NSocketGiveUpProc pGiveUp,
	void *pParam) N_NOEXCEPT;
/* A NULL host binds to every local address. */
N_API NResult NSocketBindA(HNSocket hSocket, const NAChar *szHost, NInt port) N_NOEXCEPT;
N_API NResult NSocketBindW(HNSocket hSocket, const NWChar *szHost, NInt port) N_NOEXCEPT;
N_API NResult NSocketListen(HNSocket hSocket, NInt backlog) N_NOEXCEPT;
N_API NResult NSocketAccept(HNSocket hSocket, HNSocket *phAcceptedSocket) N_NOEXCEPT;

N_API NResult NSocketSend(HNSocket hSocket, const void *pBuffer, NInt bufferSize, NInt flags,
	NInt *pSizeSent) N_NOEXCEPT;
/* *pSizeReceived is 0 when the peer has closed the connection. */
N_API NResult NSocketReceive(HNSocket hSocket, void *pBuffer, NInt bufferSize, NInt flags,
	NInt *pSizeReceived) N_NOEXCEPT;
N_API NResult NSocketSendToA(HNSocket hSocket, const void *pBuffer, NInt bufferSize, NInt flags,
	const NAChar *szHost, NInt port, NInt *pSizeSent) N_NOEXCEPT;
N_API NResult NSocketSendToW(HNSocket hSocket, const void *pBuffer, NInt bufferSize, NInt flags,
	const NWChar *szHost, NInt port, NInt *pSizeSent) N_NOEXCEPT;
/* pReserved: pass NULL; the sender's address is not reported. */
N_API NResult NSocketReceiveFrom(HNSocket hSocket, void *pBuffer, NInt bufferSize, NInt flags,
	void *pReserved, NInt *pSizeReceived) N_NOEXCEPT;
/* Shuts both directions of a connected or listening socket.  It may be
   called on another thread while one waits in NSocketReceive on the same
   socket: that receive ends at once with 0 bytes (or with "Socket is not
   connected" if it began after the shutdown), which is how a thread is
   told to stop waiting for its peer without waiting out a time-out. */
N_API NResult NSocketShutdown(HNSocket hSocket) N_NOEXCEPT;

N_API NResult NSocketSetOption(HNSocket hSocket, NInt level, NInt optionName, const void *pValue,
	NInt valueLength) N_NOEXCEPT;
/* *pOptionSize: the buffer's size on entry, the option's length on return. */
N_API NResult NSocketGetOption(HNSocket hSocket, NInt level, NInt optionName, void *pValue,
	NInt *pOptionSize) N_NOEXCEPT;

N_API NResult NSocketGetAddressFamily(HNSocket hSocket, NAddressFamily *pValue) N_NOEXCEPT;
N_API NResult NSocketGetType(HNSocket hSocket, NSocketType *pValue) N_NOEXCEPT;
N_API NResult NSocketGetProtocol(HNSocket hSocket, NInt *pValue) N_NOEXCEPT;
N_API NResult NSocketIsConnected(HNSocket hSocket, NBool *pResult) N_NOEXCEPT;
N_API NResult NSocketIsListening(HNSocket hSocket, NBool *pResult) N_NOEXCEPT;

N_END_C

#endif
