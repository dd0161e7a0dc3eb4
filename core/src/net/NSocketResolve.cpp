/*
 * Turns a host and a port into addresses that suit a given socket. The wide entry point converts
 * its text and then joins the narrow one in a shared routine. On success the list has a first
 * entry with an address, which the callers use without testing; on failure the out pointer is
 * null.
 */
#include "net/NSocketResolve.h"

#include <errno.h>
#include <stdio.h>

#include <NCheck.h>
#include "net/NSocketError.h"
#include "text/OwnedText.h"

namespace {

NResult Resolve(const NSocketInstance *pSocket, const char *szHost, NInt port, const char *szCallSite,
	addrinfo **ppList)
{
	// Holds any 32-bit number: at most 11 characters with the sign, and the terminator.
	char service[16];
	snprintf(service, sizeof(service), "%d", static_cast<int>(port));
	addrinfo hints{};
	// Limits the answers to addresses that this very socket can use.
	hints.ai_family = pSocket->platformFamily;
	hints.ai_socktype = pSocket->type;
	hints.ai_protocol = pSocket->protocol;
	// The service is always digits, so no service name needs to be looked up.
	hints.ai_flags = AI_NUMERICSERV;
	*ppList = nullptr;
	int result = getaddrinfo(szHost, service, &hints, ppList);
	if (result != 0)
	{
		*ppList = nullptr;
		// errno is read before any other call; it matters only for EAI_SYSTEM.
		return NSocketSetError(NSocketErrorFromResolver(result, errno), szCallSite);
	}
	if (!*ppList || !(*ppList)->ai_addr)
	{
		if (*ppList)
			freeaddrinfo(*ppList);
		*ppList = nullptr;
		return NSetError(N_E_FAILED, "GetAddrInfo failed to return filled addrinfo structure");
	}
	return N_OK;
}

} // namespace

NResult NSocketResolveA(const NSocketInstance *pSocket, const NAChar *szHost, NInt port, addrinfo **ppList) noexcept
{
	return Resolve(pSocket, szHost, port, "   at getaddrinfo", ppList);
}

NResult NSocketResolveW(const NSocketInstance *pSocket, const NWChar *szHost, NInt port, addrinfo **ppList) noexcept
{
	*ppList = nullptr;
	// Owns the converted text, so it has to outlive the call to Resolve.
	NText::Utf8Copy host;
	N_CHECK(host.Assign(szHost));
	return Resolve(pSocket, host.Get(), port, "   at GetAddrInfoW", ppList);
}
