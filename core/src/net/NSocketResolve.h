#ifndef N_SOCKET_RESOLVE_H_INCLUDED
#define N_SOCKET_RESOLVE_H_INCLUDED

#include <netdb.h>

#include "net/NSocketObject.h"

// Asks the resolver for szHost and port with the socket's family, type and
// protocol.  Only the first answer is used; the caller frees *ppList with
// freeaddrinfo and connects, binds or sends to (*ppList)->ai_addr.
NResult NSocketResolveA(const NSocketInstance *pSocket, const NAChar *szHost, NInt port, addrinfo **ppList) noexcept;
NResult NSocketResolveW(const NSocketInstance *pSocket, const NWChar *szHost, NInt port, addrinfo **ppList) noexcept;

inline NResult NSocketResolve(const NSocketInstance *pSocket, const NAChar *szHost, NInt port,
	addrinfo **ppList) noexcept
{
	return NSocketResolveA(pSocket, szHost, port, ppList);
}

inline NResult NSocketResolve(const NSocketInstance *pSocket, const NWChar *szHost, NInt port,
	addrinfo **ppList) noexcept
{
	return NSocketResolveW(pSocket, szHost, port, ppList);
}

#endif
