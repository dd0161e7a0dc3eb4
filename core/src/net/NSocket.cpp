/*
 * Puts the kit's C socket calls on top of POSIX sockets. An exported call clears the error record,
 * checks its arguments in a fixed order, and turns a platform failure into a recorded error with
 * call-site text. The narrow and wide variants share templates and part ways only when the host
 * text is resolved. The connected and listening flags on the instance carry the state between
 * calls: connect and accept set the first, listen the second, shutdown clears both, and sending,
 * receiving and accepting consult them before they reach the platform.
 */
#include <NErrors.h>
#include <NSockets.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <NCheck.h>
#include "net/NSocketError.h"
#include "net/NSocketLayer.h"
#include "net/NSocketObject.h"
#include "net/NSocketOptions.h"
#include "net/NSocketResolve.h"

#include <chrono>

static_assert(int{SOCK_STREAM} == int{nstStream} && int{SOCK_DGRAM} == int{nstDatagram} && int{SOCK_RAW} == int{nstRaw}
	&& int{SOCK_RDM} == int{nstReliablyDeliveredMessages}, "socket types reach the platform unchanged");

namespace {

const NInt highestPort = 65535;
const NInt highestProtocol = 142;

NResult CheckPort(NInt port)
{
	// The unsigned comparison refuses negative ports as well: -1 turns into the largest unsigned
	// value, far above 65535. Port 0 passes.
	if (static_cast<NUInt>(port) > static_cast<NUInt>(highestPort))
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "port is out of range", "port");
	return N_OK;
}

// A negative size would become a huge one in the unsigned casts that follow in the callers, so it
// is stopped here. Zero passes.
NResult CheckSize(NInt size)
{
	return size < 0 ? NSetError(N_E_OVERFLOW) : N_OK;
}

// Applies to NSocketSend and NSocketReceive only; SendTo and NSocketReceiveFrom work without a
// connection and skip it.
NResult CheckCanTransfer(const NSocketInstance *pSocket)
{
	if (!pSocket->connected)
		return NSetError(N_E_INVALID_OPERATION, "Socket is not connected");
	if (pSocket->listening)
		return NSetError(N_E_INVALID_OPERATION, "Socket is listening");
	return N_OK;
}

// Only the four defined flags reach the platform; sends never raise
// SIGPIPE, a peer that has gone makes them fail instead.
int PlatformFlags(NInt flags)
{
	int platformFlags = 0;
	if (flags & N_SOCKET_FLAG_OUT_OF_BAND) platformFlags |= MSG_OOB;
	if (flags & N_SOCKET_FLAG_PEEK) platformFlags |= MSG_PEEK;
	if (flags & N_SOCKET_FLAG_DONT_ROUTE) platformFlags |= MSG_DONTROUTE;
	if (flags & N_SOCKET_FLAG_WAIT_ALL) platformFlags |= MSG_WAITALL;
	return platformFlags;
}

// Kept out of PlatformFlags because the receives share that mapping and must not get this flag.
const int sendFlags = MSG_NOSIGNAL;

// The checks that sending and receiving share, in their order; the size
// out-parameter reads 0 after any failure.
NResult CheckTransfer(HNSocket hSocket, const void *pBuffer, NInt bufferSize, NInt *pSize, const char *szSizeName)
{
	NErrorClear();
	// Comes before the checks, so that even a bad handle leaves a defined size. A null pSize is
	// reported last, only when handle, buffer and size have passed.
	if (pSize) *pSize = 0;
	N_CHECK_TYPE(hSocket, NSocketTypeOf);
	N_CHECK_NULL(pBuffer);
	N_CHECK(CheckSize(bufferSize));
	return pSize ? N_OK : NSetErrorArgNull(szSizeName);
}

// Takes the errno as an argument because SendTo frees its address list between the call and this
// one. A count of 0 is a success, and a failure leaves *pSize at the 0 stored earlier.
NResult StoreTransferred(ssize_t count, int err, NInt *pSize, const char *szCallSite)
{
	if (count < 0)
		return NSocketSetErrno(err, szCallSite);
	*pSize = static_cast<NInt>(count);
	return N_OK;
}

// Repeats a call that a signal interrupted before it transferred anything.
template <typename TCall>
auto RetryInterrupted(TCall call)
{
	decltype(call()) result;
	do
		result = call();
	while (result < 0 && errno == EINTR);
	// errno still belongs to the last attempt here, and the callers read it straight after.
	return result;
}

// Connecting to an AF_UNSPEC address drops the pending association. The result is ignored and
// errno may change, so the caller must have saved the error it wants to report.
void AbandonConnect(int descriptor)
{
	sockaddr unspecified{};
	unspecified.sa_family = AF_UNSPEC;
	connect(descriptor, &unspecified, sizeof(unspecified));
}

// The socket's send time-out, which limits connect too: milliseconds, or -1
// for none.
int ConnectLimit(int descriptor)
{
	timeval limit{};
	socklen_t limitSize = sizeof(limit);
	// A zero time-out means none to the platform, and a failed query is treated the same way.
	if (getsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &limit, &limitSize) != 0 || (!limit.tv_sec && !limit.tv_usec))
		return -1;
	// Microseconds round up, so that a limit below one millisecond does not become 0 and end the
	// wait at once: 1 s and 500 us give 1000 + 1499 / 1000 = 1001 ms.
	const long long ms = static_cast<long long>(limit.tv_sec) * 1000 + (limit.tv_usec + 999) / 1000;
	return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// A connect under way goes on in the kernel: wait for its end as a blocking
// connect would (up to the socket's send time-out, counted from started)
// and take its outcome.  A caller that may give up (pGiveUp) is asked
// between slices of the wait, so that it never waits on a silent peer
// longer than a slice after it gave up (gaveUp then says so).  0 or the
// errno of the failure; EINPROGRESS when the time ran out.
int FinishConnect(int descriptor, std::chrono::steady_clock::time_point started, NSocketGiveUpProc pGiveUp,
	void *pParam, bool &gaveUp)
{
	constexpr int sliceMs = 100;
	const int limitMs = ConnectLimit(descriptor);
	for (;;)
	{
		// Asked before the first poll too, so a caller that has already given up does not wait at
		// all.
		if (pGiveUp && pGiveUp(pParam))
		{
			// EINTR alone would not tell the caller to dissolve the attempt; gaveUp does.
			gaveUp = true;
			return EINTR;
		}
		int waitMs = limitMs;
		if (limitMs >= 0)
		{
			const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
				std::chrono::steady_clock::now() - started).count();
			// Measured from the fixed start in each round, so the slices do not stretch the limit.
			// With a limit of 250 ms, two slices leave 250 - 200 = 50 ms. Once the limit is spent,
			// 0 still allows one last look without waiting.
			waitMs = spent >= limitMs ? 0 : static_cast<int>(limitMs - spent);
		}
		// Sliced only while the remaining wait is endless or above 100 ms. An empty poll that was
		// not sliced therefore means that the whole limit has run out.
		const bool sliced = pGiveUp && (waitMs < 0 || waitMs > sliceMs);
		pollfd entry{descriptor, POLLOUT, 0};
		const int ready = RetryInterrupted([&] { return poll(&entry, 1, sliced ? sliceMs : waitMs); });
		if (ready < 0)
			return errno;
		if (ready == 0)
		{
			if (sliced) continue;
			return EINPROGRESS;
		}
		// Being writable only says that the attempt has ended; SO_ERROR tells success, which is 0,
		// from the errno of a failure.
		int err = 0;
		socklen_t errSize = sizeof(err);
		if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &err, &errSize) != 0)
			return errno;
		return err;
	}
}

// Starts a connect without waiting for it; 0, EINPROGRESS while it goes on,
// or the errno of the failure.
int ConnectWithoutWaiting(int descriptor, const sockaddr *pAddress, socklen_t addressSize)
{
	// The old flags are kept so that the non-blocking mode lasts for this one connect only.
	const int flags = fcntl(descriptor, F_GETFL);
	if (flags < 0 || fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) != 0)
		return errno;
	// The errno is saved before the next fcntl can overwrite it.
	const int err = connect(descriptor, pAddress, addressSize) == 0 ? 0 : errno;
	// Sends and receives on this descriptor expect to block. An attempt already started goes on
	// regardless of the mode.
	fcntl(descriptor, F_SETFL, flags);
	return err;
}

// Resolves the host, connects to the first address and sets the connected flag only when the
// outcome is 0. Without pGiveUp the kernel does the waiting; with it, the attempt is started
// without blocking and FinishConnect waits in slices.
template <typename TChar>
NResult Connect(HNSocket hSocket, const TChar *szHost, NInt port, NSocketGiveUpProc pGiveUp = nullptr,
	void *pParam = nullptr)
{
	NErrorClear();
	N_CHECK_TYPE(hSocket, NSocketTypeOf);
	N_CHECK_NULL(szHost);
	N_CHECK(CheckPort(port));
	NSocketInstance *pSocket = NSocketOf(hSocket);
	if (pSocket->connected)
		return NSetError(N_E_INVALID_OPERATION, "Socket is already connected");
	if (pSocket->listening)
		return NSetError(N_E_INVALID_OPERATION, "Socket is listening");
	addrinfo *pList;
	N_CHECK(NSocketResolve(pSocket, szHost, port, &pList));
	// Taken after resolving, so the time spent in the resolver does not count against the connect
	// limit.
	const auto started = std::chrono::steady_clock::now();
	int err;
	if (pGiveUp)
		err = ConnectWithoutWaiting(pSocket->descriptor, pList->ai_addr, pList->ai_addrlen);
	else
		err = connect(pSocket->descriptor, pList->ai_addr, pList->ai_addrlen) == 0 ? 0 : errno;
	// Both branches have copied errno into err by now, so freeing the list cannot disturb it.
	freeaddrinfo(pList);
	bool gaveUp = false;
	// After a signal the attempt goes on in the kernel, so it is waited for; a second connect
	// would only report that one is under way. EINPROGRESS from a blocking connect means that the
	// send time-out has already run out, so that case goes straight to the failure below.
	if (err == EINTR || (pGiveUp && err == EINPROGRESS))
		err = FinishConnect(pSocket->descriptor, started, pGiveUp, pParam, gaveUp);
	if (err != 0)
	{
		// A time-out or a caller that gave up leaves the attempt running in
		// the background; dissolve it so that the socket really stays
		// unconnected.
		if (err == EINPROGRESS || gaveUp)
			AbandonConnect(pSocket->descriptor);
		return NSocketSetErrno(err, "   at connect");
	}
	// Lets NSocketSend and NSocketReceive through, and tells the shutdown that there is something
	// to shut.
	pSocket->connected = NTrue;
	return N_OK;
}

// Binds to all local addresses, in the address structure that fits the socket's family. Port 0
// leaves the choice of a free port to the platform.
NResult BindAny(NSocketInstance *pSocket, NInt port)
{
	int result;
	if (pSocket->platformFamily == AF_INET6)
	{
		sockaddr_in6 address{};
		address.sin6_family = AF_INET6;
		// The cast loses nothing, because Bind has limited the port to 0 to 65535. The platform
		// expects it in network byte order.
		address.sin6_port = htons(static_cast<uint16_t>(port));
		address.sin6_addr = in6addr_any;
		result = bind(pSocket->descriptor, reinterpret_cast<sockaddr *>(&address), sizeof(address));
	}
	else
	{
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_port = htons(static_cast<uint16_t>(port));
		address.sin_addr.s_addr = htonl(INADDR_ANY);
		result = bind(pSocket->descriptor, reinterpret_cast<sockaddr *>(&address), sizeof(address));
	}
	return result != 0 ? NSocketSetErrno(errno, "   at bind") : N_OK;
}

// A null host is valid here, unlike in Connect, and means any local address; it bypasses the
// resolver.
template <typename TChar>
NResult Bind(HNSocket hSocket, const TChar *szHost, NInt port)
{
	NErrorClear();
	N_CHECK_TYPE(hSocket, NSocketTypeOf);
	N_CHECK(CheckPort(port));
	NSocketInstance *pSocket = NSocketOf(hSocket);
	if (!szHost)
		return BindAny(pSocket, port);
	addrinfo *pList;
	N_CHECK(NSocketResolve(pSocket, szHost, port, &pList));
	int result = bind(pSocket->descriptor, pList->ai_addr, pList->ai_addrlen);
	// Copied before freeaddrinfo can change errno; it has a meaning only when result is not 0.
	int err = errno;
	freeaddrinfo(pList);
	return result != 0 ? NSocketSetErrno(err, "   at bind") : N_OK;
}

// Makes its own checks instead of calling CheckTransfer, because the null test of pSizeSent comes
// after those of host and port here. The order decides which error a call with several bad
// arguments gets. The host is resolved anew on every call.
template <typename TChar>
NResult SendTo(HNSocket hSocket, const void *pBuffer, NInt bufferSize, NInt flags, const TChar *szHost, NInt port,
	NInt *pSizeSent)
{
	NErrorClear();
	if (pSizeSent) *pSizeSent = 0;
	N_CHECK_TYPE(hSocket, NSocketTypeOf);
	N_CHECK_NULL(pBuffer);
	N_CHECK(CheckSize(bufferSize));
	N_CHECK_NULL(szHost);
	N_CHECK(CheckPort(port));
	N_CHECK_NULL(pSizeSent);
	NSocketInstance *pSocket = NSocketOf(hSocket);
	addrinfo *pList;
	N_CHECK(NSocketResolve(pSocket, szHost, port, &pList));
	ssize_t sent = RetryInterrupted([&] {
		return sendto(pSocket->descriptor, pBuffer, static_cast<size_t>(bufferSize), PlatformFlags(flags) | sendFlags,
			pList->ai_addr, pList->ai_addrlen);
	});
	int err = errno;
	freeaddrinfo(pList);
	return StoreTransferred(sent, err, pSizeSent, "   at sendto");
}

} // namespace

NResult NSocketCreate(NAddressFamily addressFamily, NSocketType type, NInt protocol, NInt reserved,
	HNSocket *phSocket) noexcept
{
	(void)reserved;
	NErrorClear();
	N_CHECK_NULL(phSocket);
	*phSocket = nullptr;
	if (addressFamily != nafIPv4 && addressFamily != nafIPv6)
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "addressFamily is an invalid enum value", "addressFamily");
	if (type < nstStream || type > nstReliablyDeliveredMessages)
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "type is an invalid enum value", "type");
	if (protocol < 0 || protocol > highestProtocol)
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "protocol is an invalid enum value", "protocol");
	// Comes after the argument checks, so a call with bad arguments does not trigger the
	// initialisation.
	N_CHECK(NSocketLayerEnsureStarted());
	HNSocket hSocket;
	N_CHECK(NSocketCreateInstance(addressFamily, type, protocol, &hSocket));
	NSocketInstance *pSocket = NSocketOf(hSocket);
	// The close-on-exec flag is set as part of the creation, which leaves no gap in which another
	// thread could start a program that inherits the descriptor. The type needs no mapping, as the
	// static_assert at the top guarantees.
	pSocket->descriptor = socket(pSocket->platformFamily, static_cast<int>(type) | SOCK_CLOEXEC, protocol);
	if (pSocket->descriptor < 0)
	{
		NResult result = NSocketSetErrno(errno, "   at socket");
		// The descriptor is negative, so SocketDispose returns at once and the free only releases
		// the instance.
		NObjectFree(hSocket);
		return result;
	}
	*phSocket = hSocket;
	return N_OK;
}

NResult NSocketConnectA(HNSocket hSocket, const NAChar *szHost, NInt port) noexcept
{
	return Connect(hSocket, szHost, port);
}

NResult NSocketConnectW(HNSocket hSocket, const NWChar *szHost, NInt port) noexcept
{
	return Connect(hSocket, szHost, port);
}

// pGiveUp runs on the calling thread with pParam, and a true result ends the wait. It is not asked
// while the host is being resolved, nor when the connect ends at once. A null pGiveUp makes this
// the same as NSocketConnectA.
NResult NSocketConnectOrGiveUpA(HNSocket hSocket, const NAChar *szHost, NInt port, NSocketGiveUpProc pGiveUp,
	void *pParam) noexcept
{
	return Connect(hSocket, szHost, port, pGiveUp, pParam);
}

NResult NSocketBindA(HNSocket hSocket, const NAChar *szHost, NInt port) noexcept
{
	return Bind(hSocket, szHost, port);
}

NResult NSocketBindW(HNSocket hSocket, const NWChar *szHost, NInt port) noexcept
{
	return Bind(hSocket, szHost, port);
}

// Whether the socket is bound or fit to listen is left to the platform to judge. The flag is set
// only after it agrees, and NSocketAccept depends on it.
NResult NSocketListen(HNSocket hSocket, NInt backlog) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hSocket, NSocketTypeOf);
	NSocketInstance *pSocket = NSocketOf(hSocket);
	if (listen(pSocket->descriptor, backlog) != 0)
		return NSocketSetErrno(errno, "   at listen");
	pSocket->listening = NTrue;
	return N_OK;
}

NResult NSocketAccept(HNSocket hSocket, HNSocket *phAcceptedSocket) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hSocket, NSocketTypeOf);
	N_CHECK_NULL(phAcceptedSocket);
	*phAcceptedSocket = nullptr;
	NSocketInstance *pSocket = NSocketOf(hSocket);
	if (pSocket->connected)
		return NSetError(N_E_INVALID_OPERATION, "Socket is connected");
	if (!pSocket->listening)
		return NSetError(N_E_INVALID_OPERATION, "Socket is not listening");
	HNSocket hAccepted;
	// The instance is made before accepting, so running out of memory cannot lose a connection
	// already taken from the queue. It copies family, type and protocol from the listening socket.
	N_CHECK(NSocketCreateInstance(static_cast<NAddressFamily>(pSocket->addressFamily),
		static_cast<NSocketType>(pSocket->type), pSocket->protocol, &hAccepted));
	NSocketInstance *pAccepted = NSocketOf(hAccepted);
	pAccepted->descriptor = RetryInterrupted([&] { return accept4(pSocket->descriptor, nullptr, nullptr, SOCK_CLOEXEC); });
	if (pAccepted->descriptor < 0)
	{
		NResult result = NSocketSetErrno(errno, "   at accept");
		NObjectFree(hAccepted);
		return result;
	}
	// An accepted socket never passes through Connect, so its flag is set here; without it
	// NSocketSend and NSocketReceive would refuse the socket.
	pAccepted->connected = NTrue;
	*phAcceptedSocket = hAccepted;
	return N_OK;
}

// Success may cover only part of the buffer, so the caller has to look at *pSizeSent and send the
// rest itself.
NResult NSocketSend(HNSocket hSocket, const void *pBuffer, NInt bufferSize, NInt flags, NInt *pSizeSent) noexcept
{
	N_CHECK(CheckTransfer(hSocket, pBuffer, bufferSize, pSizeSent, "pSizeSent"));
	NSocketInstance *pSocket = NSocketOf(hSocket);
	N_CHECK(CheckCanTransfer(pSocket));
	ssize_t sent = RetryInterrupted([&] {
		return send(pSocket->descriptor, pBuffer, static_cast<size_t>(bufferSize), PlatformFlags(flags) | sendFlags);
	});
	return StoreTransferred(sent, errno, pSizeSent, "   at send");
}

// On a stream, success with 0 bytes for a nonzero buffer means that the peer has finished sending.
NResult NSocketReceive(HNSocket hSocket, void *pBuffer, NInt bufferSize, NInt flags, NInt *pSizeReceived) noexcept
{
	N_CHECK(CheckTransfer(hSocket, pBuffer, bufferSize, pSizeReceived, "pSizeReceived"));
	NSocketInstance *pSocket = NSocketOf(hSocket);
	N_CHECK(CheckCanTransfer(pSocket));
	ssize_t received = RetryInterrupted([&] {
		return recv(pSocket->descriptor, pBuffer, static_cast<size_t>(bufferSize), PlatformFlags(flags));
	});
	return StoreTransferred(received, errno, pSizeReceived, "   at recv");
}

NResult NSocketSendToA(HNSocket hSocket, const void *pBuffer, NInt bufferSize, NInt flags, const NAChar *szHost,
	NInt port, NInt *pSizeSent) noexcept
{
	return SendTo(hSocket, pBuffer, bufferSize, flags, szHost, port, pSizeSent);
}

NResult NSocketSendToW(HNSocket hSocket, const void *pBuffer, NInt bufferSize, NInt flags, const NWChar *szHost,
	NInt port, NInt *pSizeSent) noexcept
{
	return SendTo(hSocket, pBuffer, bufferSize, flags, szHost, port, pSizeSent);
}

// Does not look at the connected flag. The two null arguments below mean that the sender's address
// is not reported.
NResult NSocketReceiveFrom(HNSocket hSocket, void *pBuffer, NInt bufferSize, NInt flags, void *pReserved,
	NInt *pSizeReceived) noexcept
{
	(void)pReserved;
	N_CHECK(CheckTransfer(hSocket, pBuffer, bufferSize, pSizeReceived, "pSizeReceived"));
	NSocketInstance *pSocket = NSocketOf(hSocket);
	ssize_t received = RetryInterrupted([&] {
		return recvfrom(pSocket->descriptor, pBuffer, static_cast<size_t>(bufferSize), PlatformFlags(flags),
			nullptr, nullptr);
	});
	return StoreTransferred(received, errno, pSizeReceived, "   at recvfrom");
}

// The descriptor stays open until the object is freed. A second call finds both flags clear and
// succeeds without doing anything.
NResult NSocketShutdown(HNSocket hSocket) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hSocket, NSocketTypeOf);
	return NSocketShutdownInstance(NSocketOf(hSocket));
}

NResult NSocketSetOption(HNSocket hSocket, NInt level, NInt optionName, const void *pValue,
	NInt valueLength) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hSocket, NSocketTypeOf);
	N_CHECK(CheckSize(valueLength));
	return NSocketSetPlatformOption(NSocketOf(hSocket)->descriptor, level, optionName, pValue, valueLength);
}

// *pOptionSize goes in as the room at pValue and comes back as the size written.
NResult NSocketGetOption(HNSocket hSocket, NInt level, NInt optionName, void *pValue, NInt *pOptionSize) noexcept
{
	NErrorClear();
	N_CHECK_TYPE(hSocket, NSocketTypeOf);
	N_CHECK_NULL(pOptionSize);
	N_CHECK(CheckSize(*pOptionSize));
	return NSocketGetPlatformOption(NSocketOf(hSocket)->descriptor, level, optionName, pValue, pOptionSize);
}

namespace {

// The member pointer lets the five getters below share one set of checks. The cast turns the
// stored integer into the caller's type and, for the two flags, performs an atomic load. On
// failure *pValue is left untouched.
template <typename TValue, typename TField>
NResult GetField(HNSocket hSocket, TValue *pValue, TField NSocketInstance::*field, const char *szValueName)
{
	NErrorClear();
	N_CHECK_TYPE(hSocket, NSocketTypeOf);
	if (!pValue)
		return NSetErrorArgNull(szValueName);
	*pValue = static_cast<TValue>(NSocketOf(hSocket)->*field);
	return N_OK;
}

} // namespace

NResult NSocketGetAddressFamily(HNSocket hSocket, NAddressFamily *pValue) noexcept
{
	return GetField(hSocket, pValue, &NSocketInstance::addressFamily, "pValue");
}

NResult NSocketGetType(HNSocket hSocket, NSocketType *pValue) noexcept
{
	return GetField(hSocket, pValue, &NSocketInstance::type, "pValue");
}

NResult NSocketGetProtocol(HNSocket hSocket, NInt *pValue) noexcept
{
	return GetField(hSocket, pValue, &NSocketInstance::protocol, "pValue");
}

// Reports the stored flag and does not probe the peer: a connection lost on the other side still
// reads as connected until this side shuts it.
NResult NSocketIsConnected(HNSocket hSocket, NBool *pResult) noexcept
{
	return GetField(hSocket, pResult, &NSocketInstance::connected, "pResult");
}

NResult NSocketIsListening(HNSocket hSocket, NBool *pResult) noexcept
{
	return GetField(hSocket, pResult, &NSocketInstance::listening, "pResult");
}
