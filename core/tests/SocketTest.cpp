/*
 * Drives the socket API over the real loopback interface and checks its results, its state flags
 * and the error records it leaves. Listeners and receivers bind to port 0, so the port has to be
 * read back from the platform after the bind and before a peer uses it. On top of that, one helper
 * type sets up a connected pair and another a listener with no room left, and one matcher checks a
 * platform failure down to the call that failed. The parameterized cases run once for IPv4 and
 * once for IPv6; the plain ones mostly use IPv4. An error check has to follow the failing call
 * directly, because the next API call may change the record.
 */
#include <gtest/gtest.h>

#include <KitMessages.h>
#include <KitOwned.h>
#include <KitTest.h>
#include <NErrors.h>
#include <NObject.h>
#include <NSockets.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <pthread.h>
#include <signal.h>

#include "net/NSocketLayer.h"
#include "net/NSocketObject.h"

namespace SocketCases
{

namespace M = KitMessages::Socket;

namespace {

using Socket = KitTest::OwnedHandle;

// These are the IANA protocol numbers, which the API takes as they are.
const NInt tcp = 6;
const NInt udp = 17;

// Uses EXPECT because GoogleTest's ASSERT macros need a function that returns void. A failed
// create therefore marks the test as failed but does not stop it, and the caller gets back an
// empty handle.
Socket Create(NAddressFamily family, NSocketType type, NInt protocol)
{
	// Starts as null so that a create which fails without writing still yields an empty handle.
	HNSocket hSocket = nullptr;
	EXPECT_EQ(N_OK, NSocketCreate(family, type, protocol, 0, &hSocket));
	return Socket(hSocket);
}

// The API does not report the port the platform chose.
NInt BoundPort(HNSocket hSocket)
{
	// Large enough for either family; the family the platform fills in decides below which layout
	// the port is read from.
	sockaddr_storage address{};
	socklen_t size = sizeof(address);
	// Goes past the API to the descriptor inside the socket object, so the socket must already be
	// bound: before a bind the port would be 0.
	EXPECT_EQ(0, getsockname(NSocketOf(hSocket)->descriptor, reinterpret_cast<sockaddr *>(&address), &size));
	if (address.ss_family == AF_INET6)
		return ntohs(reinterpret_cast<sockaddr_in6 &>(address).sin6_port);
	// The platform stores the port in network byte order. Bytes 0x1F 0x90, for example, become
	// 8080 on any host.
	return ntohs(reinterpret_cast<sockaddr_in &>(address).sin_port);
}

// Platform failures: -31 over the external record with the socket error
// number and the failing call.
::testing::AssertionResult IsSocketError(NResult result, NInt socketError, const char *callSite)
{
	// The failing call has run by the time its result arrives as an argument, so the last error is
	// the one it left. The numbers the tests expect are Winsock ones, such as 10060 for a
	// time-out, not the platform's errno values.
	HNError hError = NErrorGetLast();
	HNError hInner = NErrorInnerError(hError);
	std::string stack = KitTest::ErrorCallStack(hInner);
	// The returned code, the outer record and the inner record must all agree. The call site tells
	// apart failures with the same number, such as a time-out in one receive call or the other.
	if (result == N_E_SOCKET && NErrorCode(hError) == N_E_SOCKET && NErrorCode(hInner) == N_E_WIN32
		&& NErrorExternalError(hInner) == socketError && stack == callSite)
		return ::testing::AssertionSuccess();
	// Prints every part that was compared, so a mismatch can be told from the log alone.
	return ::testing::AssertionFailure() << "result " << result << ", code " << NErrorCode(hError) << ", inner code "
		<< NErrorCode(hInner) << ", socket error " << NErrorExternalError(hInner) << ", call site \"" << stack << "\"";
}

// One address family with its loopback address in both character widths, so that the narrow and
// the wide API functions can be given the same host.
struct Loopback
{
	NAddressFamily family;
	const char *host;
	const char16_t *wideHost;
};

// GoogleTest finds this by argument-dependent lookup and prints the host for a failed parameter
// instead of the raw bytes of the struct.
void PrintTo(const Loopback &loopback, std::ostream *os)
{
	*os << loopback.host;
}

// StateErrors and FreeingKeepsTheCallersError take entry 0 and need it to be IPv4, so new entries
// belong at the end.
const Loopback loopbacks[] = {
	{nafIPv4, "127.0.0.1", u"127.0.0.1"},
	{nafIPv6, "::1", u"::1"},
};

// GoogleTest allows only letters, digits and underscores in these names and wants them unique, so
// the host text "::1" could not serve. A further family would need a name of its own here.
std::string LoopbackName(const ::testing::TestParamInfo<Loopback> &info)
{
	return info.param.family == nafIPv4 ? "IPv4" : "IPv6";
}

// A listening server, a client connected to it and the server's end of the
// connection.
struct Connection
{
	// Members are destroyed in reverse order: the accepted end goes first, then the client, then
	// the listener.
	Socket server, client, accepted;

	// Runs on one thread: the kernel completes the connect as soon as the listener's queue has
	// room, before accept is called. ASSERT cannot be used in a constructor, so a failed step only
	// records a failure, and a test that needs the pair should check accepted first.
	explicit Connection(const Loopback &loopback)
	{
		server = Create(loopback.family, nstStream, tcp);
		// No host means the any address, which the loopback host used by the client reaches. Port
		// 0 lets the platform pick a free one.
		EXPECT_EQ(N_OK, NSocketBindA(server.get(), nullptr, 0));
		EXPECT_EQ(N_OK, NSocketListen(server.get(), 4));
		client = Create(loopback.family, nstStream, tcp);
		EXPECT_EQ(N_OK, NSocketConnectA(client.get(), loopback.host, BoundPort(server.get())));
		HNSocket hAccepted = nullptr;
		EXPECT_EQ(N_OK, NSocketAccept(server.get(), &hAccepted));
		accepted.reset(hAccepted);
	}
};

// The ASSERT leaves only this helper, not the test that called it; the test still fails but goes
// on without the time-out.
void SetReceiveTimeout(HNSocket hSocket, NUInt32 milliseconds)
{
	ASSERT_EQ(N_OK, NSocketSetOption(hSocket, N_SOCKET_LEVEL_SOCKET, nsoReceiveTimeout, &milliseconds,
		sizeof(milliseconds)));
}

// Adds nothing of its own; it carries the address family for each parameterized test.
class SocketLoopback : public ::testing::TestWithParam<Loopback>
{
};

} // namespace

TEST_P(SocketLoopback, TcpConnectAcceptSendReceiveShutdown)
{
	Connection connection(GetParam());
	// Stops here if the setup failed, since everything below needs both ends.
	ASSERT_TRUE(connection.accepted);
	NBool flag = NFalse;
	EXPECT_EQ(N_OK, NSocketIsConnected(connection.client.get(), &flag));
	EXPECT_TRUE(flag);
	EXPECT_EQ(N_OK, NSocketIsConnected(connection.accepted.get(), &flag));
	EXPECT_TRUE(flag);
	EXPECT_EQ(N_OK, NSocketIsListening(connection.server.get(), &flag));
	EXPECT_TRUE(flag);
	NAddressFamily family{};
	NSocketType type{};
	// Not a value the socket can report, so a getter that returns success without writing is
	// noticed.
	NInt protocol = -1;
	EXPECT_EQ(N_OK, NSocketGetAddressFamily(connection.accepted.get(), &family));
	EXPECT_EQ(N_OK, NSocketGetType(connection.accepted.get(), &type));
	EXPECT_EQ(N_OK, NSocketGetProtocol(connection.accepted.get(), &protocol));
	EXPECT_EQ(GetParam().family, family);
	EXPECT_EQ(nstStream, type);
	EXPECT_EQ(tcp, protocol);

	// sizeof counts the closing zero, so 24 bytes travel for 23 characters and the receiver can
	// compare the result as a string.
	const char message[] = "hello over the loopback";
	NInt sent = -1;
	ASSERT_EQ(N_OK, NSocketSend(connection.client.get(), message, sizeof(message), 0, &sent));
	EXPECT_EQ(static_cast<NInt>(sizeof(message)), sent);
	char received[64] = {};
	NInt receivedSize = -1;
	// TCP is a byte stream and may hand over the message in pieces. The wait-all flag keeps the
	// call going until all 24 bytes are there, which is why the size asked for is the message's
	// and not the buffer's.
	ASSERT_EQ(N_OK, NSocketReceive(connection.accepted.get(), received, sizeof(message), N_SOCKET_FLAG_WAIT_ALL,
		&receivedSize));
	EXPECT_EQ(static_cast<NInt>(sizeof(message)), receivedSize);
	EXPECT_STREQ(message, received);
	EXPECT_NO_LAST_ERROR();

	// Shutting down the client ends the stream at the other end.
	EXPECT_EQ(N_OK, NSocketShutdown(connection.client.get()));
	EXPECT_EQ(N_OK, NSocketIsConnected(connection.client.get(), &flag));
	EXPECT_FALSE(flag);
	// End of stream is a success with zero bytes, not an error. Callers that read in a loop have
	// to stop on the size.
	ASSERT_EQ(N_OK, NSocketReceive(connection.accepted.get(), received, sizeof(received), 0, &receivedSize));
	EXPECT_EQ(0, receivedSize);

	// The same call also ends listening, though a listener has no connection of its own.
	EXPECT_EQ(N_OK, NSocketShutdown(connection.server.get()));
	EXPECT_EQ(N_OK, NSocketIsListening(connection.server.get(), &flag));
	EXPECT_FALSE(flag);
}

TEST_P(SocketLoopback, UdpSendToAndReceiveFrom)
{
	Socket receiver = Create(GetParam().family, nstDatagram, udp);
	ASSERT_EQ(N_OK, NSocketBindA(receiver.get(), GetParam().host, 0));
	NInt port = BoundPort(receiver.get());
	// Bounds the wait: a datagram that never arrives would otherwise hang the test instead of
	// failing it.
	SetReceiveTimeout(receiver.get(), 5000);
	// Protocol 0 leaves the choice to the platform, which picks UDP for a datagram socket.
	Socket sender = Create(GetParam().family, nstDatagram, 0);

	const char narrow[] = "narrow host";
	const char wide[] = "wide host";
	NInt sent = -1;
	ASSERT_EQ(N_OK, NSocketSendToA(sender.get(), narrow, sizeof(narrow), 0, GetParam().host, port, &sent));
	EXPECT_EQ(static_cast<NInt>(sizeof(narrow)), sent);
	ASSERT_EQ(N_OK, NSocketSendToW(sender.get(), wide, sizeof(wide), 0, GetParam().wideHost, port, &sent));
	EXPECT_EQ(static_cast<NInt>(sizeof(wide)), sent);

	// Each receive returns one whole datagram, however large the buffer is: 12 bytes for the first
	// and 10 for the second, closing zeros included. Both come from one sender over loopback, so
	// they are expected in the order sent.
	for (const char *expected : {narrow, wide})
	{
		char received[64] = {};
		NInt receivedSize = -1;
		// The sender's address is not asked for; the null argument has to be accepted.
		ASSERT_EQ(N_OK, NSocketReceiveFrom(receiver.get(), received, sizeof(received), 0, nullptr, &receivedSize));
		EXPECT_EQ(static_cast<NInt>(strlen(expected) + 1), receivedSize);
		EXPECT_STREQ(expected, received);
	}
	EXPECT_NO_LAST_ERROR();
}

TEST_P(SocketLoopback, BindWithoutHostTakesTheAnyAddressOfItsFamily)
{
	Socket receiver = Create(GetParam().family, nstDatagram, udp);
	// Takes the wide bind with no host, while the other tests use the narrow one.
	ASSERT_EQ(N_OK, NSocketBindW(receiver.get(), nullptr, 0));
	NInt port = BoundPort(receiver.get());
	// A port of 0 here would mean that the bind did not take effect.
	EXPECT_NE(0, port);
	SetReceiveTimeout(receiver.get(), 5000);

	Socket sender = Create(GetParam().family, nstDatagram, udp);
	const char datagram[] = "to any";
	NInt sent = 0;
	// Sending to the loopback address of the same family shows that the any address covers it.
	ASSERT_EQ(N_OK, NSocketSendToA(sender.get(), datagram, sizeof(datagram), 0, GetParam().host, port, &sent));
	char received[16] = {};
	NInt receivedSize = 0;
	ASSERT_EQ(N_OK, NSocketReceiveFrom(receiver.get(), received, sizeof(received), 0, nullptr, &receivedSize));
	EXPECT_STREQ(datagram, received);
}

TEST_P(SocketLoopback, SilentPeerTimesOut)
{
	Socket receiver = Create(GetParam().family, nstDatagram, udp);
	ASSERT_EQ(N_OK, NSocketBindA(receiver.get(), GetParam().host, 0));
	// A whole number of clock ticks at every usual kernel tick rate, so the
	// value reads back unchanged.
	SetReceiveTimeout(receiver.get(), 100);
	NUInt32 timeout = 0;
	// Goes in as the room available and comes back as the bytes written.
	NInt size = sizeof(timeout);
	ASSERT_EQ(N_OK, NSocketGetOption(receiver.get(), N_SOCKET_LEVEL_SOCKET, nsoReceiveTimeout, &timeout, &size));
	EXPECT_EQ(100u, timeout);
	EXPECT_EQ(static_cast<NInt>(sizeof(timeout)), size);

	char buffer[16];
	NInt receivedSize = -1;
	// Nothing was sent to this socket, so the 100 ms run out. The failure has to name the
	// receive-from call, as the stream case below has to name the plain receive.
	EXPECT_TRUE(IsSocketError(NSocketReceiveFrom(receiver.get(), buffer, sizeof(buffer), 0, nullptr, &receivedSize),
		10060, M::AtRecvFrom));
	// A failed receive overwrites the -1 with 0, so callers do not see a stale count.
	EXPECT_EQ(0, receivedSize);

	// The same on a stream. A time-out there must not count as a lost connection, so the client
	// still reports itself connected afterwards.
	Connection connection(GetParam());
	SetReceiveTimeout(connection.client.get(), 50);
	receivedSize = -1;
	EXPECT_TRUE(IsSocketError(NSocketReceive(connection.client.get(), buffer, sizeof(buffer), 0, &receivedSize),
		10060, M::AtRecv));
	EXPECT_EQ(0, receivedSize);
	NBool connected = NFalse;
	EXPECT_EQ(N_OK, NSocketIsConnected(connection.client.get(), &connected));
	EXPECT_TRUE(connected);
}

TEST_P(SocketLoopback, RefusedConnectionLeavesTheSocketUnconnected)
{
	// Bound but not listening: the port stays ours and refuses connections.
	Socket closed = Create(GetParam().family, nstStream, tcp);
	ASSERT_EQ(N_OK, NSocketBindA(closed.get(), GetParam().host, 0));
	Socket client = Create(GetParam().family, nstStream, tcp);
	// The port is read while the arguments are evaluated, before the connect runs, so it cannot
	// disturb the error record being checked.
	EXPECT_TRUE(IsSocketError(NSocketConnectA(client.get(), GetParam().host, BoundPort(closed.get())), 10061,
		M::AtConnect));
	// Starts as true, so the check passes only if the call really writes false.
	NBool connected = NTrue;
	EXPECT_EQ(N_OK, NSocketIsConnected(client.get(), &connected));
	EXPECT_FALSE(connected);
}

// The peer is gone: sending must fail with the socket's code instead of
// raising SIGPIPE, which would end the test program.
TEST_P(SocketLoopback, SendingToAClosedPeerFailsWithoutEndingTheProcess)
{
	Connection connection(GetParam());
	// Freeing the accepted handle closes that end while the client still counts as connected.
	connection.accepted.reset();
	char block[4096] = {};
	NInt sent = -1;
	NResult result = N_OK;
	// The first sends can succeed, because the kernel takes the data before it learns that the
	// peer is gone. The loop repeats until one fails, and the limit of 1000 blocks of 4096 bytes,
	// about 4 MB, keeps the test finite.
	for (int i = 0; i < 1000 && result == N_OK; i++)
		result = NSocketSend(connection.client.get(), block, sizeof(block), 0, &sent);
	EXPECT_TRUE(IsSocketError(result, 10054, M::AtSend));
	// The count must be 0 after the failing send, even though earlier rounds set it to the bytes
	// they sent.
	EXPECT_EQ(0, sent);
}

// The first socket stays open and holds its port, and neither socket asks for address reuse, so
// the second bind to the same host and port has to be refused.
TEST_P(SocketLoopback, AddressInUseIsASocketError)
{
	Socket first = Create(GetParam().family, nstDatagram, udp);
	ASSERT_EQ(N_OK, NSocketBindA(first.get(), GetParam().host, 0));
	Socket second = Create(GetParam().family, nstDatagram, udp);
	EXPECT_TRUE(IsSocketError(NSocketBindA(second.get(), GetParam().host, BoundPort(first.get())), 10048, M::AtBind));
}

// Test names come out as Families/SocketLoopback.SilentPeerTimesOut/IPv4, which is the form a test
// filter has to match.
INSTANTIATE_TEST_SUITE_P(Families, SocketLoopback, ::testing::ValuesIn(loopbacks), LoopbackName);

// A listener whose accept queue one connection, never taken, fills: the
// kernel drops the next SYN, so the next connect waits until a repeated
// SYN finds room.
struct FullQueue
{
	// The initializers run in the order of declaration, before the constructor body, so both
	// sockets exist when it starts.
	Socket server = Create(nafIPv4, nstStream, tcp);
	// Stays -1 unless the whole setup worked; tests must check it before they connect.
	NInt port = -1;
	Socket first = Create(nafIPv4, nstStream, tcp);

	FullQueue()
	{
		// A backlog of 0 still leaves room for one finished connection on this platform, and the
		// first client is there to take it.
		if (NSocketBindA(server.get(), "127.0.0.1", 0) != N_OK || NSocketListen(server.get(), 0) != N_OK) return;
		const NInt bound = BoundPort(server.get());
		// The port is published only once the first client is connected, so a port of 0 or more
		// also means that the queue is full.
		if (NSocketConnectA(first.get(), "127.0.0.1", bound) == N_OK) port = bound;
	}
};

// A caller that may give up waits for a connect whose SYN is dropped (the
// accept queue full) as long as it wants, and no longer: once it gives up
// the call ends within a slice of the wait, the attempt is dissolved, and
// the socket connects again once the peer has room.  One that never gives
// up keeps the send time-out's bound.
NBool GiveUpAfter(void *pAsks)
{
	// Counts the questions down and gives up on the one that reaches zero. Starting from 3, the
	// answers are no, no, yes; one more question would leave -1, which the caller can detect.
	return --*static_cast<int *>(pAsks) <= 0 ? NTrue : NFalse;
}

TEST(Socket, AConnectEndsWhenItsCallerGivesUp)
{
	FullQueue full;
	const NInt port = full.port;
	ASSERT_GE(port, 0);
	Socket second = Create(nafIPv4, nstStream, tcp);
	// Far beyond the 10 seconds allowed below, so an early end can only come from the caller
	// giving up and not from the time-out.
	const NInt waitMs = 60000;
	ASSERT_EQ(N_OK, NSocketSetOption(second.get(), N_SOCKET_LEVEL_SOCKET, nsoSendTimeout, &waitMs, sizeof waitMs));
	int asks = 3;
	const auto start = std::chrono::steady_clock::now();
	// Giving up has a number of its own, 10004, so it can be told from the 10060 of a time-out.
	EXPECT_TRUE(IsSocketError(NSocketConnectOrGiveUpA(second.get(), "127.0.0.1", port, GiveUpAfter, &asks), 10004,
		M::AtConnect));
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "the connect outlasted its caller";
	// Exactly 0 means three questions were asked: a larger value would mean that the call ended
	// early, a negative one that it went on asking.
	EXPECT_EQ(asks, 0) << "asked again after it gave up";
	NBool connected = NTrue;
	EXPECT_EQ(N_OK, NSocketIsConnected(second.get(), &connected));
	EXPECT_FALSE(connected);

	// Reusing the same socket shows that the abandoned attempt left it free to connect again.
	const NInt shortMs = 300;
	ASSERT_EQ(N_OK, NSocketSetOption(second.get(), N_SOCKET_LEVEL_SOCKET, nsoSendTimeout, &shortMs, sizeof shortMs));
	// About a thousand million questions, more than the 300 ms leave time for, so only the
	// time-out can end this attempt.
	int never = 1 << 30;
	EXPECT_TRUE(IsSocketError(NSocketConnectOrGiveUpA(second.get(), "127.0.0.1", port, GiveUpAfter, &never), 10060,
		M::AtConnect));

	HNSocket hAccepted = nullptr;
	// Takes the first client out of the queue, which makes room for the next SYN.
	ASSERT_EQ(N_OK, NSocketAccept(full.server.get(), &hAccepted));
	Socket accepted(hAccepted);
	// Puts the long bound back, so the 300 ms cannot cut off the attempt that should now succeed.
	ASSERT_EQ(N_OK, NSocketSetOption(second.get(), N_SOCKET_LEVEL_SOCKET, nsoSendTimeout, &waitMs, sizeof waitMs));
	EXPECT_EQ(N_OK, NSocketConnectOrGiveUpA(second.get(), "127.0.0.1", port, GiveUpAfter, &never));
	EXPECT_EQ(N_OK, NSocketIsConnected(second.get(), &connected));
	EXPECT_TRUE(connected);
}

// A signal that interrupts connect does not end the attempt: the kernel goes
// on connecting, and so must the call, instead of failing and leaving the
// socket neither connected nor free to connect again.
TEST(Socket, InterruptedConnectFollowsTheConnectionToItsEnd)
{
	struct sigaction action{}, previous{};
	// The handler does nothing but has to exist: by default SIGUSR1 ends the process, and an
	// ignored signal would not interrupt connect.
	action.sa_handler = [](int) {};
	sigemptyset(&action.sa_mask);
	action.sa_flags = 0; // no SA_RESTART: the signal makes connect return EINTR
	// The old action is kept so that it can be put back after the join; signal actions belong to
	// the whole process and would reach later tests.
	ASSERT_EQ(0, sigaction(SIGUSR1, &action, &previous));

	FullQueue full;
	const NInt port = full.port;
	ASSERT_GE(port, 0);
	Socket second = Create(nafIPv4, nstStream, tcp);
	// Atomic because the test thread polls it while the other thread sets it.
	std::atomic<bool> started{false};
	NResult result = 1;
	std::thread connecting([&] {
		started = true;
		result = NSocketConnectA(second.get(), "127.0.0.1", port);
	});
	while (!started) std::this_thread::yield();
	// The flag shows only that the thread is running, not that it is inside connect. The pause
	// gives it time to block there, which it does because the queue is full.
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	// Aimed at the connecting thread: a signal sent to the whole process could be delivered to
	// another thread and interrupt nothing.
	pthread_kill(connecting.native_handle(), SIGUSR1);
	// Leaves the call time to handle the interruption while the queue is still full, so that it
	// really has to go on waiting.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	HNSocket hAccepted = nullptr;
	// Makes room, so that the next repeated SYN is answered and the interrupted connect can
	// finish.
	ASSERT_EQ(N_OK, NSocketAccept(full.server.get(), &hAccepted));
	Socket accepted(hAccepted);
	// The result is a plain variable written by the other thread; the join is what makes it
	// correct to read it below.
	connecting.join();
	sigaction(SIGUSR1, &previous, nullptr);
	EXPECT_EQ(N_OK, result);
	NBool connected = NFalse;
	EXPECT_EQ(N_OK, NSocketIsConnected(second.get(), &connected));
	EXPECT_TRUE(connected);
}

TEST(Socket, CreateChecksItsArgumentsInOrder)
{
	// The family and type are kept as plain integers so that values outside the enums fit in. Rows
	// with several bad values fix the order of the checks: 0, 5, 143 is wrong in all three and
	// must name the family, while 1, 5, 143 must name the type.
	const struct { int family, type; NInt protocol; const char *message, *param; } rows[] = {
		{3, 1, 6, M::AddressFamilyIsInvalid, "addressFamily"},
		{0, 5, 143, M::AddressFamilyIsInvalid, "addressFamily"},
		{1, 5, 143, M::TypeIsInvalid, "type"},
		{2, 0, 6, M::TypeIsInvalid, "type"},
		{1, 1, 143, M::ProtocolIsInvalid, "protocol"},
		{2, 2, -1, M::ProtocolIsInvalid, "protocol"},
	};
	for (const auto &row : rows)
	{
		// Starts as its own address, a value that is not null, so the null check below proves that
		// the failed create cleared it.
		HNSocket hSocket = reinterpret_cast<HNSocket>(&hSocket);
		EXPECT_EQ(N_E_INVALID_ENUM_ARGUMENT, NSocketCreate(static_cast<NAddressFamily>(row.family),
			static_cast<NSocketType>(row.type), row.protocol, 0, &hSocket));
		EXPECT_LAST_ERROR(N_E_INVALID_ENUM_ARGUMENT, row.message, row.param);
		EXPECT_EQ(nullptr, hSocket);
	}
	EXPECT_EQ(N_E_ARGUMENT_NULL, NSocketCreate(nafIPv4, nstStream, tcp, 0, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PhSocketIsNull, "phSocket");

	// Protocol 0 lets the platform choose.
	EXPECT_NE(nullptr, Create(nafIPv6, nstDatagram, 0));
	// Creating a socket ran the core's deferred start of the socket layer.
	EXPECT_TRUE(NSocketLayerIsStarted());
}

TEST(Socket, ArgumentErrors)
{
	Socket hSocket = Create(nafIPv4, nstStream, tcp);
	HNSocket h = hSocket.get();
	// A valid object that is no socket, for the row that tests the handle's type.
	HNObject notASocket = NSocketTypeOf();
	char buffer[4];
	NInt size = 0;
	NInt negative = -1;
	// The lambdas capture nothing, so they convert to plain function pointers; what they need
	// comes in through the shared parameters. Several rows pass two bad arguments to fix which is
	// checked first: a null host wins over port 65536, a negative size over a null host, and a
	// null buffer over a negative size.
	const struct { const char *name; NResult (*call)(HNSocket h, HNObject other, char *buffer, NInt *pSize, NInt *pNegative); NResult code; const char *message, *param; } rows[] = {
		{"connect port 65536", [](HNSocket h, HNObject, char *, NInt *, NInt *) { return NSocketConnectA(h, "127.0.0.1", 65536); },
			N_E_ARGUMENT_OUT_OF_RANGE, M::PortIsOutOfRange, "port"},
		{"connect port -1", [](HNSocket h, HNObject, char *, NInt *, NInt *) { return NSocketConnectW(h, u"127.0.0.1", -1); },
			N_E_ARGUMENT_OUT_OF_RANGE, M::PortIsOutOfRange, "port"},
		{"connect host", [](HNSocket h, HNObject, char *, NInt *, NInt *) { return NSocketConnectA(h, nullptr, 65536); },
			N_E_ARGUMENT_NULL, M::SzHostIsNull, "szHost"},
		{"bind port 65536", [](HNSocket h, HNObject, char *, NInt *, NInt *) { return NSocketBindA(h, nullptr, 65536); },
			N_E_ARGUMENT_OUT_OF_RANGE, M::PortIsOutOfRange, "port"},
		{"send-to port 65536", [](HNSocket h, HNObject, char *b, NInt *s, NInt *) { return NSocketSendToA(h, b, 4, 0, "127.0.0.1", 65536, s); },
			N_E_ARGUMENT_OUT_OF_RANGE, M::PortIsOutOfRange, "port"},
		{"send-to host", [](HNSocket h, HNObject, char *b, NInt *s, NInt *) { return NSocketSendToW(h, b, 4, 0, nullptr, 65536, s); },
			N_E_ARGUMENT_NULL, M::SzHostIsNull, "szHost"},
		{"send-to size", [](HNSocket h, HNObject, char *b, NInt *s, NInt *) { return NSocketSendToA(h, b, -1, 0, nullptr, 1, s); },
			N_E_OVERFLOW, nullptr, nullptr},
		{"send-to pSizeSent", [](HNSocket h, HNObject, char *b, NInt *, NInt *) { return NSocketSendToA(h, b, 4, 0, "127.0.0.1", 1, nullptr); },
			N_E_ARGUMENT_NULL, M::PSizeSentIsNull, "pSizeSent"},
		{"send buffer", [](HNSocket h, HNObject, char *, NInt *s, NInt *) { return NSocketSend(h, nullptr, -1, 0, s); },
			N_E_ARGUMENT_NULL, M::PBufferIsNull, "pBuffer"},
		{"send size", [](HNSocket h, HNObject, char *b, NInt *s, NInt *) { return NSocketSend(h, b, -1, 0, s); },
			N_E_OVERFLOW, nullptr, nullptr},
		{"send pSizeSent", [](HNSocket h, HNObject, char *b, NInt *, NInt *) { return NSocketSend(h, b, 4, 0, nullptr); },
			N_E_ARGUMENT_NULL, M::PSizeSentIsNull, "pSizeSent"},
		{"receive size", [](HNSocket h, HNObject, char *b, NInt *s, NInt *) { return NSocketReceive(h, b, -1, 0, s); },
			N_E_OVERFLOW, nullptr, nullptr},
		{"receive pSizeReceived", [](HNSocket h, HNObject, char *b, NInt *, NInt *) { return NSocketReceive(h, b, 4, 0, nullptr); },
			N_E_ARGUMENT_NULL, M::PSizeReceivedIsNull, "pSizeReceived"},
		{"receive-from buffer", [](HNSocket h, HNObject, char *, NInt *s, NInt *) { return NSocketReceiveFrom(h, nullptr, 4, 0, nullptr, s); },
			N_E_ARGUMENT_NULL, M::PBufferIsNull, "pBuffer"},
		{"receive-from size", [](HNSocket h, HNObject, char *b, NInt *s, NInt *) { return NSocketReceiveFrom(h, b, -1, 0, nullptr, s); },
			N_E_OVERFLOW, nullptr, nullptr},
		{"accept out", [](HNSocket h, HNObject, char *, NInt *, NInt *) { return NSocketAccept(h, nullptr); },
			N_E_ARGUMENT_NULL, M::PhAcceptedSocketIsNull, "phAcceptedSocket"},
		{"set option length", [](HNSocket h, HNObject, char *b, NInt *, NInt *) { return NSocketSetOption(h, -1, nsoReceiveBufferSize, b, -1); },
			N_E_OVERFLOW, nullptr, nullptr},
		{"get option size", [](HNSocket h, HNObject, char *b, NInt *, NInt *) { return NSocketGetOption(h, -1, nsoReceiveBufferSize, b, nullptr); },
			N_E_ARGUMENT_NULL, M::POptionSizeIsNull, "pOptionSize"},
		{"get option negative size", [](HNSocket h, HNObject, char *b, NInt *, NInt *n) { return NSocketGetOption(h, -1, nsoReceiveBufferSize, b, n); },
			N_E_OVERFLOW, nullptr, nullptr},
		{"family out", [](HNSocket h, HNObject, char *, NInt *, NInt *) { return NSocketGetAddressFamily(h, nullptr); },
			N_E_ARGUMENT_NULL, M::PValueIsNull, "pValue"},
		{"listening out", [](HNSocket h, HNObject, char *, NInt *, NInt *) { return NSocketIsListening(h, nullptr); },
			N_E_ARGUMENT_NULL, M::PResultIsNull, "pResult"},
		{"NULL handle", [](HNSocket, HNObject, char *b, NInt *s, NInt *) { return NSocketSend(nullptr, b, 4, 0, s); },
			N_E_ARGUMENT_NULL, M::HSocketIsNull, "hSocket"},
		{"other type", [](HNSocket, HNObject other, char *, NInt *, NInt *) { return NSocketShutdown(other); },
			N_E_ARGUMENT, M::HSocketTypeIsNotExpected, "hSocket"},
	};
	for (const auto &row : rows)
	{
		// Reset for each row, since a call may have set it to 0 in the row before.
		size = 7;
		EXPECT_EQ(row.code, row.call(h, notASocket, buffer, &size, &negative)) << row.name;
		EXPECT_LAST_ERROR(row.code, row.message, row.param) << row.name;
		// A refused call may clear the count or leave it alone, but must not report any other
		// number.
		EXPECT_TRUE(size == 0 || size == 7) << row.name;
	}
}

TEST(Socket, StateErrors)
{
	const Loopback &loopback = loopbacks[0];
	Connection connection(loopback);
	Socket fresh = Create(nafIPv4, nstStream, tcp);
	char buffer[4] = {};
	NInt size = 7;
	// The handles are borrowed from the connection and the fresh socket, which outlive the table.
	// Each row pairs a state with an operation it forbids, and the message has to name that state.
	// The connects to port 1 are expected to be refused for the state alone.
	const struct { const char *name; HNSocket h; NResult (*call)(HNSocket h, char *buffer, NInt *pSize); const char *message; } rows[] = {
		{"send unconnected", fresh.get(), [](HNSocket h, char *b, NInt *s) { return NSocketSend(h, b, 4, 0, s); }, M::NotConnected},
		{"receive unconnected", fresh.get(), [](HNSocket h, char *b, NInt *s) { return NSocketReceive(h, b, 4, 0, s); }, M::NotConnected},
		{"send listening", connection.server.get(), [](HNSocket h, char *b, NInt *s) { return NSocketSend(h, b, 4, 0, s); }, M::NotConnected},
		{"accept unlistening", fresh.get(), [](HNSocket h, char *, NInt *) { HNSocket a; return NSocketAccept(h, &a); }, M::NotListening},
		{"accept connected", connection.client.get(), [](HNSocket h, char *, NInt *) { HNSocket a; return NSocketAccept(h, &a); }, M::IsConnected},
		{"connect connected", connection.client.get(), [](HNSocket h, char *, NInt *) { return NSocketConnectA(h, "127.0.0.1", 1); }, M::AlreadyConnected},
		{"connect listening", connection.server.get(), [](HNSocket h, char *, NInt *) { return NSocketConnectW(h, u"127.0.0.1", 1); }, M::IsListening},
	};
	for (const auto &row : rows)
	{
		size = 7;
		EXPECT_EQ(N_E_INVALID_OPERATION, row.call(row.h, buffer, &size)) << row.name;
		EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, row.message, nullptr) << row.name;
		EXPECT_TRUE(size == 0 || size == 7) << row.name;
	}
	// Sending on the created socket reports no bytes.
	size = 7;
	// The result is left out because the first row has already checked it; only the count matters
	// here.
	NSocketSend(fresh.get(), buffer, 4, 0, &size);
	EXPECT_EQ(0, size);

	// Shutdown without a connection touches nothing and succeeds.
	EXPECT_EQ(N_OK, NSocketShutdown(fresh.get()));
	// The send above failed and left an error, so this holds only if the successful shutdown
	// cleared the record.
	EXPECT_NO_LAST_ERROR();
}

TEST(Socket, ResolverFailureIsReportedWithTheResolverCall)
{
	// A numeric IPv6 address cannot be resolved for an IPv4 socket; the
	// resolver refuses it without asking any server.
	Socket hSocket = Create(nafIPv4, nstStream, tcp);
	// The narrow and the wide connect report different resolver call sites, so both are tried.
	EXPECT_TRUE(IsSocketError(NSocketConnectA(hSocket.get(), "::1", 80), 11004, M::AtGetAddrInfo));
	EXPECT_TRUE(IsSocketError(NSocketConnectW(hSocket.get(), u"::1", 80), 11004, M::AtGetAddrInfoW));
	NInt sent = 7;
	char byte = 0;
	// The address is resolved before anything is sent, so even an unconnected stream socket gets
	// the resolver's failure here, and the count of 7 becomes 0.
	EXPECT_TRUE(IsSocketError(NSocketSendToA(hSocket.get(), &byte, 1, 0, "::1", 80, &sent), 11004, M::AtGetAddrInfo));
	EXPECT_EQ(0, sent);
}

TEST(Socket, OptionsAtTheSocketLevel)
{
	Socket hSocket = Create(nafIPv4, nstDatagram, udp);
	NInt bufferSize = 65536;
	ASSERT_EQ(N_OK, NSocketSetOption(hSocket.get(), N_SOCKET_LEVEL_SOCKET, nsoReceiveBufferSize, &bufferSize, 4));
	NInt value = 0;
	NInt size = sizeof(value);
	ASSERT_EQ(N_OK, NSocketGetOption(hSocket.get(), N_SOCKET_LEVEL_SOCKET, nsoReceiveBufferSize, &value, &size));
	// Only a lower bound, because the platform may grant more than was asked; Linux, for one,
	// doubles the value for its own bookkeeping.
	EXPECT_GE(value, bufferSize);
	EXPECT_EQ(4, size);

	// Number 4 is address reuse too, not the platform's own option 4.
	NInt on = 1;
	ASSERT_EQ(N_OK, NSocketSetOption(hSocket.get(), N_SOCKET_LEVEL_SOCKET, 4, &on, sizeof(on)));
	value = 0;
	size = sizeof(value);
	ASSERT_EQ(N_OK, NSocketGetOption(hSocket.get(), N_SOCKET_LEVEL_SOCKET, nsoReuseAddress, &value, &size));
	// Any value but zero counts as on; the platform need not give back the 1 that was set.
	EXPECT_NE(0, value);

	// The size is set again before each read, because the call before it has written to the same
	// variable.
	size = sizeof(value);
	ASSERT_EQ(N_OK, NSocketGetOption(hSocket.get(), N_SOCKET_LEVEL_SOCKET, nsoType, &value, &size));
	EXPECT_EQ(nstDatagram, value);

	// A time-out needs its 32 bits; a refused value is the platform's failure.
	NUInt16 tooShort = 10;
	EXPECT_TRUE(IsSocketError(NSocketSetOption(hSocket.get(), N_SOCKET_LEVEL_SOCKET, nsoSendTimeout, &tooShort,
		sizeof(tooShort)), 10014, M::AtSetSockOpt));
	// Whether a socket accepts connections is a state that can be read but not set, so the
	// platform refuses the option itself and not its value.
	EXPECT_TRUE(IsSocketError(NSocketSetOption(hSocket.get(), N_SOCKET_LEVEL_SOCKET, nsoAcceptConnections, &on,
		sizeof(on)), 10042, M::AtSetSockOpt));
}

// Freeing shuts the connection down and closes it; what that does is never
// reported to the caller, whose error record stays as it was.
TEST(Socket, FreeingKeepsTheCallersError)
{
	Connection connection(loopbacks[0]);
	// Leaves a known error on purpose, for the two frees below to preserve.
	NSocketSend(nullptr, "x", 1, 0, nullptr);
	// Both ends are freed in turn, so the record has to survive closing a live connection and
	// closing one whose peer is already gone.
	connection.client.reset();
	connection.accepted.reset();
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::HSocketIsNull, "hSocket");
}

} // namespace SocketCases
