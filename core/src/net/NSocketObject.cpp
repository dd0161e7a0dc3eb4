/*
 * Defines the socket object type and the life of its instances. An instance starts without a
 * descriptor, receives one from its creator, and shuts and closes it when freed. The sign of the
 * descriptor tells the disposal whether there is anything to close, and the two flags tell the
 * shutdown whether there is anything to shut.
 */
#include <NScoped.hpp>
#include "net/NSocketObject.h"

#include <NErrors.h>
#include <NTypeDefinition.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <NCheck.h>
#include "net/NSocketError.h"

namespace {

NType socketTypeRecord;

NResult SocketInit(HNObject hObject)
{
	// 0 is a valid descriptor, so an instance freed before it got a socket would otherwise close
	// one that is not its own.
	NSocketOf(hObject)->descriptor = -1;
	return N_OK;
}

// Runs while the object is freed: failures are only reported, the caller's
// error record stays as it was.
void SocketDispose(HNObject hObject)
{
	NSocketInstance *pSocket = NSocketOf(hObject);
	if (pSocket->descriptor < 0)
		return;
	// Must stand before the first call that can record an error.
	NKeptError keptError;
	NResult result = NSocketShutdownInstance(pSocket);
	if (N_FAILED(result))
		NErrorSuppress(result);
	// Runs even when the shutdown failed, so the descriptor is not leaked.
	if (close(pSocket->descriptor) != 0)
		NErrorSuppress(NSocketSetErrno(errno, "   at closesocket"));
	pSocket->descriptor = -1;
}

void SetSocketSlots(NType &type) noexcept
{
	type.pInit = SocketInit;
	type.pDispose = SocketDispose;
}

} // namespace

HNType hNSocketType;

HNType NSocketTypeOf(void) noexcept
{
	return NTypeDefine<NSocketInstance>(socketTypeRecord, {.pModuleOf = NCoreModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NSocket", .pSetSlots = SetSocketSlots,
		.phGlobal = &hNSocketType});
}

NResult NSocketCreateInstance(NAddressFamily addressFamily, NSocketType type, NInt protocol,
	HNSocket *phSocket) noexcept
{
	*phSocket = nullptr;
	HNObject hObject;
	N_CHECK(NObjectCreate(NSocketTypeOf(), &hObject));
	NSocketInstance *pSocket = NSocketOf(hObject);
	// The platform's number serves socket, bind and the resolver; the kit's own number is kept
	// beside it for the getter and for accepted sockets.
	pSocket->platformFamily = addressFamily == nafIPv6 ? AF_INET6 : AF_INET;
	pSocket->addressFamily = addressFamily;
	pSocket->type = type;
	pSocket->protocol = protocol;
	*phSocket = hObject;
	return N_OK;
}

NResult NSocketShutdownInstance(NSocketInstance *pSocket) noexcept
{
	// One of two shutdowns at once (a stop's, the owner's own) shuts it.
	const bool connected = pSocket->connected.exchange(NFalse), listening = pSocket->listening.exchange(NFalse);
	// The exchanges come before the platform call, so the flags are clear even if that fails, and
	// a later call returns N_OK without touching the descriptor.
	const bool active = connected || listening;
	if (active && shutdown(pSocket->descriptor, SHUT_RDWR) != 0)
		return NSocketSetErrno(errno, "   at shutdown");
	return N_OK;
}
