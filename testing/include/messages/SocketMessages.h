/*
 * Texts for socket arguments, for calls that do not suit the socket's current state, and for the
 * platform functions behind them. If a source file has using directives for both KitMessages and
 * this namespace, a plain PValueIsNull or PResultIsNull is ambiguous when both declarations are
 * visible, even though the texts match.
 */
#ifndef KIT_SOCKET_MESSAGES_H_INCLUDED
#define KIT_SOCKET_MESSAGES_H_INCLUDED

namespace KitMessages::Socket
{

inline constexpr char HSocketIsNull[] = "hSocket is NULL";
inline constexpr char HSocketTypeIsNotExpected[] = "hSocket type is not the one that is expected";
inline constexpr char PhSocketIsNull[] = "phSocket is NULL";
inline constexpr char PhAcceptedSocketIsNull[] = "phAcceptedSocket is NULL";
inline constexpr char SzHostIsNull[] = "szHost is NULL";
inline constexpr char PBufferIsNull[] = "pBuffer is NULL";
inline constexpr char PSizeSentIsNull[] = "pSizeSent is NULL";
inline constexpr char PSizeReceivedIsNull[] = "pSizeReceived is NULL";
inline constexpr char POptionSizeIsNull[] = "pOptionSize is NULL";
inline constexpr char PValueIsNull[] = "pValue is NULL";
inline constexpr char PResultIsNull[] = "pResult is NULL";
inline constexpr char AddressFamilyIsInvalid[] = "addressFamily is an invalid enum value";
inline constexpr char TypeIsInvalid[] = "type is an invalid enum value";
inline constexpr char ProtocolIsInvalid[] = "protocol is an invalid enum value";
// TCP and UDP ports are 16-bit, so 65536 is one past the largest.
inline constexpr char PortIsOutOfRange[] = "port is out of range";
// Has its own wording beside IsConnected: "already" suits a second connect, the other states only
// that a connection exists.
inline constexpr char AlreadyConnected[] = "Socket is already connected";
inline constexpr char IsListening[] = "Socket is listening";
inline constexpr char IsConnected[] = "Socket is connected";
inline constexpr char NotListening[] = "Socket is not listening";
inline constexpr char NotConnected[] = "Socket is not connected";
// Describes a resolver call that gave no address data, which is different from a call that
// reported an error.
inline constexpr char EmptyResolverAnswer[] = "GetAddrInfo failed to return filled addrinfo structure";

// Call-site texts recorded with platform failures.
inline constexpr char AtConnect[] = "   at connect";
inline constexpr char AtRecv[] = "   at recv";
inline constexpr char AtRecvFrom[] = "   at recvfrom";
inline constexpr char AtSend[] = "   at send";
inline constexpr char AtBind[] = "   at bind";
inline constexpr char AtSetSockOpt[] = "   at setsockopt";
inline constexpr char AtGetAddrInfo[] = "   at getaddrinfo";
// Kept apart from the text above because the wide-character function has a different name and
// case.
inline constexpr char AtGetAddrInfoW[] = "   at GetAddrInfoW";

}

#endif
