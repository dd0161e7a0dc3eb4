// The Rtp receiver: a UDP socket, a receive thread and a bounded queue of
// packets in host byte order, each with the moment it arrived.

#include "NetworkTimeouts.h"
#include "RtpReceiverInternal.h"

#include <NCheck.h>
#include <NErrors.h>
#include <NMedia.h>
#include <NMemory.h>
#include <NSockets.h>
#include <NTypeDefinition.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace
{

// A silent socket is polled this often for the stop flag.
constexpr NInt pollMilliseconds = 100;
// Counts failures in a row: the 2049th ends the thread, and a single good packet starts the count
// again.
constexpr int maxConsecutiveErrors = 2048;
// Beyond this many waiting packets the oldest are dropped: a consumer that
// stalls cannot make the receiver take all memory.
constexpr size_t maxQueuedPackets = 4096;

// Run is the producer on its own thread and Take the consumer. lock_ guards the queue, the flags
// and the stored error; hSocket_ and payloadType_ are set before the thread starts, so Run reads
// them without it.
class Receiver
{
public:
	~Receiver() { Stop(); }
	// Receives on hSocket, bound already; the receiver owns it from now on.
	NResult Start(HNSocket hSocket, const char *host, NInt serverPort, NByte payloadType);
	NResult Take(NInt milliseconds, NByte **ppPacket, NInt *pPacketSize, NInt64 *pArrived);
	void Interrupt(bool on) noexcept;
	void Stop() noexcept;

private:
	void Run() noexcept;
	NResult ReceiveOne(std::vector<NByte> &buffer) noexcept;

	HNSocket hSocket_ = nullptr;
	NByte payloadType_ = 0;
	std::thread thread_;
	std::mutex lock_;
	std::condition_variable ready_;
	struct Arrived
	{
		std::vector<NByte> packet;
		NInt64 milliseconds;
	};
	std::deque<Arrived> queue_;
	// ended_ means Run has left its loop and no further packet will come, while stop_ asks it to
	// leave.
	bool stop_ = false, ended_ = false;
	bool interrupted_ = false;
	NResult storedCode_ = N_OK;
	// Errors are kept per thread, so the one that ended Run is parked here until Take raises it on
	// the consumer's thread.
	HNError hStoredError_ = nullptr;
};

// Asks for 25 MiB first and steps down to 1 MiB, stopping at the first size the system accepts. It
// fails only when the smallest is refused too, with that last error.
NResult ReceiveBufferLadder(HNSocket hSocket)
{
	const NInt sizes[] = {26214400, 13631488, 6291456, 3145728, 1048576};
	NResult result = N_OK;
	for (NInt size : sizes)
	{
		result = NSocketSetOption(hSocket, N_SOCKET_LEVEL_SOCKET, nsoReceiveBufferSize, &size, sizeof(size));
		if (N_SUCCEEDED(result)) return N_OK;
	}
	return result;
}

// What reached a bound socket before it was connected came from anyone;
// the stream starts after the connect.
NResult DropEarlierDatagrams(HNSocket hSocket)
{
	// This short wait stays set on the socket, so Start has to put the poll time back afterwards.
	const NInt brief = 1;
	N_CHECK(NSocketSetOption(hSocket, N_SOCKET_LEVEL_SOCKET, nsoReceiveTimeout, &brief, sizeof(brief)));
	NByte datagram[2048];
	// The first wait that finds nothing ends the loop. The cap ends it too when datagrams keep
	// coming without a pause.
	for (int dropped = 0; dropped < 100000; ++dropped)
	{
		NInt received = 0;
		if (NResult result = NSocketReceiveFrom(hSocket, datagram, sizeof(datagram), 0, nullptr, &received); N_FAILED(result))
		{
			if (!RtspTimeouts::LastErrorIsTimeout()) return result;
			NErrorClear();
			break;
		}
	}
	return N_OK;
}

NResult Receiver::Start(HNSocket hSocket, const char *host, NInt serverPort, NByte payloadType)
{
	// Stored before anything can fail, so that Stop, run by the destructor, frees the socket on
	// each error path below.
	hSocket_ = hSocket;
	payloadType_ = payloadType;
	// Port 0 leaves any port of the server's address.
	N_CHECK(NSocketConnectA(hSocket_, host, serverPort));
	// Only after the connect does the socket filter by sender, so draining earlier would let
	// strangers' datagrams in again.
	N_CHECK(DropEarlierDatagrams(hSocket_));
	const NInt poll = pollMilliseconds;
	N_CHECK(NSocketSetOption(hSocket_, N_SOCKET_LEVEL_SOCKET, nsoReceiveTimeout, &poll, sizeof(poll)));
	N_CHECK(ReceiveBufferLadder(hSocket_));
	try
	{
		thread_ = std::thread(&Receiver::Run, this);
	}
	catch (const std::exception &)
	{
		return NSetError(N_E_FAILED, "Failed to start the RTP receive thread");
	}
	return N_OK;
}

// 1: a packet was queued; 0: nothing arrived in the poll time; < 0: error.
NResult Receiver::ReceiveOne(std::vector<NByte> &buffer) noexcept
{
	NInt received = 0;
	NResult result = NSocketReceiveFrom(hSocket_, buffer.data(), static_cast<NInt>(buffer.size()), 0, nullptr, &received);
	if (N_FAILED(result))
	{
		// A timeout is the normal result of a quiet poll. Its error is cleared so that it does not
		// linger on the receive thread.
		if (RtspTimeouts::LastErrorIsTimeout())
		{
			NErrorClear();
			return 0;
		}
		return result;
	}
	NByte *p = buffer.data();
	// Needs version 2, one byte beyond the 12-byte header and room for the listed sources. With a
	// source count of 2 at least 20 bytes must be there, which also keeps the swaps below inside
	// the received data.
	if (received < 13 || (p[0] >> 6) != 2 || received < 12 + 4 * (p[0] & 0x0F))
		return NSetError(N_E_FAILED, "Failed to receive valid RTP packet");
	// The top bit of this byte is the marker, not part of the payload type, so it is masked off
	// before comparing.
	if ((p[1] & 0x7F) != payloadType_) return NSetError(N_E_FAILED, "RTP payload type mismatch");
	auto swap16 = [p](int at) { std::swap(p[at], p[at + 1]); };
	auto swap32 = [p](int at) {
		std::swap(p[at], p[at + 3]);
		std::swap(p[at + 1], p[at + 2]);
	};
	swap16(2);
	// Covers the timestamp at 4, the sender's id at 8 and then each contributing source. An
	// extension header and the payload keep network order.
	for (int at = 4; at < 12 + 4 * (p[0] & 0x0F); at += 4) swap32(at);
	try
	{
		// The copy is made before taking the lock, so a consumer is not held up by the allocation
		// and the arrival time excludes any wait for the lock.
		Arrived arrived{std::vector<NByte>(p, p + received), RtspTimeouts::NowMilliseconds()};
		std::lock_guard<std::mutex> guard(lock_);
		if (queue_.size() >= maxQueuedPackets) queue_.pop_front();
		queue_.push_back(std::move(arrived));
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	ready_.notify_one();
	return 1;
}

void Receiver::Run() noexcept
{
	std::vector<NByte> buffer;
	try
	{
		// A UDP datagram is always shorter than this, so none is cut off. If the allocation fails
		// the buffer stays empty, which skips the loop and is reported after it.
		buffer.resize(65536);
	}
	catch (...)
	{
	}
	int errors = 0;
	NResult failure = N_OK;
	while (!buffer.empty())
	{
		{
			// The lock is released again before receiving; held through the poll it would block
			// Take and Stop.
			std::lock_guard<std::mutex> guard(lock_);
			if (stop_) break;
		}
		const NResult result = ReceiveOne(buffer);
		if (result > 0)
			errors = 0;
		else if (result < 0)
		{
			NErrorClear();
			// Timeouts return 0 and leave the count as it is, so silence neither ends the thread
			// nor forgives earlier bad packets.
			if (++errors > maxConsecutiveErrors)
			{
				failure = NSetError(N_E_FAILED, "Rtp receive error count exceeds maximum allowed errors");
				break;
			}
		}
	}
	if (buffer.empty()) failure = NSetError(N_E_OUT_OF_MEMORY);
	std::lock_guard<std::mutex> guard(lock_);
	// Set under the lock together with the error, so a woken Take sees both or neither.
	ended_ = true;
	if (N_FAILED(failure))
	{
		storedCode_ = failure;
		hStoredError_ = NErrorRelease();
	}
	ready_.notify_all();
}

NResult Receiver::Take(NInt milliseconds, NByte **ppPacket, NInt *pPacketSize, NInt64 *pArrived)
{
	std::unique_lock<std::mutex> guard(lock_);
	// A negative wait becomes 0, which looks at the queue once, and a longer one is cut to the
	// peer wait.
	const auto wait = std::chrono::milliseconds(std::clamp<NInt>(milliseconds, 0, RtspTimeouts::PeerMilliseconds()));
	const bool woken =
		ready_.wait_for(guard, wait, [this] { return stop_ || ended_ || interrupted_ || !queue_.empty(); });
	// Packets already queued go out before a stored error is raised, so a receive failure loses
	// none of them. Stop and an interrupt hold them back.
	if (!stop_ && !interrupted_ && !queue_.empty())
	{
		std::vector<NByte> &packet = queue_.front().packet;
		void *pBlock = nullptr;
		// If this fails the packet stays at the front of the queue for the next call. On success
		// the block belongs to the caller.
		N_CHECK(NAlloc(packet.size(), &pBlock));
		memcpy(pBlock, packet.data(), packet.size());
		*ppPacket = static_cast<NByte *>(pBlock);
		*pPacketSize = static_cast<NInt>(packet.size());
		if (pArrived) *pArrived = queue_.front().milliseconds;
		queue_.pop_front();
		return N_OK;
	}
	if (hStoredError_)
	{
		const NResult code = storedCode_;
		// The stored error is raised once and given away here, so the handle is cleared to keep
		// Stop from freeing it. Later calls get the plain failure at the end.
		NErrorSetAgain(hStoredError_);
		hStoredError_ = nullptr;
		storedCode_ = N_OK;
		return NPassError(code);
	}
	// An interrupt looks like a timeout on purpose, so callers need no separate case for it.
	if (!woken || interrupted_) return NSetError(N_E_TIMEOUT, "No RTP packets received in time");
	return NSetError(N_E_FAILED, "No packets available");
}

void Receiver::Interrupt(bool on) noexcept
{
	{
		std::lock_guard<std::mutex> guard(lock_);
		interrupted_ = on;
	}
	ready_.notify_all();
}

void Receiver::Stop() noexcept
{
	{
		std::lock_guard<std::mutex> guard(lock_);
		stop_ = true;
	}
	ready_.notify_all();
	// The thread may still be inside a receive on the socket, so it has to be joined before the
	// socket is freed. A silent socket delays this by up to one poll time. Clearing the handles
	// lets Stop run twice.
	if (thread_.joinable()) thread_.join();
	if (hSocket_) NObjectFree(hSocket_);
	hSocket_ = nullptr;
	if (hStoredError_) NObjectFree(hStoredError_);
	hStoredError_ = nullptr;
}

struct RtpInstance
{
	NObject base;
	Receiver *pReceiver;
};

NType rtpTypeRecord;
HNType hRtpType;

void RtpDispose(HNObject hObject)
{
	RtpInstance &instance = *reinterpret_cast<RtpInstance *>(hObject);
	// The destructor stops and joins the thread, so disposing can take as long as Stop does.
	delete instance.pReceiver;
	instance.pReceiver = nullptr;
}

void SetRtpSlots(NType &type) noexcept
{
	type.pDispose = RtpDispose;
}

} // namespace

HNType RtpTypeOf(void) noexcept
{
	return NTypeDefine<RtpInstance>(rtpTypeRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NObjectTypeOf, .szName = u"Rtp", .pSetSlots = SetRtpSlots,
			.phGlobal = &hRtpType});
}

NResult RtpCreateOn(HNSocket hSocket, const NAChar *szHost, NInt serverPort, NByte payloadType, HRtp *phRtp) noexcept
{
	if (!phRtp || !szHost)
	{
		// The socket is taken over even when the arguments are refused, so the caller must not
		// free it after any failure.
		NObjectFree(hSocket);
		return NSetErrorArgNull(!phRtp ? "phRtp" : "szHost");
	}
	*phRtp = nullptr;
	HNObject hObject = nullptr;
	NResult result = NObjectCreate(RtpTypeOf(), &hObject);
	Receiver *pReceiver = N_SUCCEEDED(result) ? new (std::nothrow) Receiver : nullptr;
	if (N_SUCCEEDED(result) && !pReceiver) result = NSetError(N_E_OUT_OF_MEMORY);
	if (N_FAILED(result))
	{
		// The error is lifted off the thread while the objects are freed and put back after, so
		// that the cleanup cannot replace it.
		HNError hError = NErrorRelease();
		NObjectFree(hSocket);
		NObjectFree(hObject);
		NErrorSetAgain(hError);
		return result;
	}
	reinterpret_cast<RtpInstance *>(hObject)->pReceiver = pReceiver;
	result = pReceiver->Start(hSocket, szHost, serverPort, payloadType);
	if (N_FAILED(result))
	{
		// The receiver owns the socket by now and goes with hObject; freeing hSocket here as well
		// would free it twice.
		HNError hError = NErrorRelease();
		NObjectFree(hObject);
		NErrorSetAgain(hError);
		return result;
	}
	*phRtp = hObject;
	return N_OK;
}

NResult RtpCreateFrom(const NAChar *szHost, NInt port, NInt serverPort, NByte payloadType, HRtp *phRtp) noexcept
{
	N_CHECK_NULL(szHost);
	N_CHECK_NULL(phRtp);
	*phRtp = nullptr;
	HNSocket hSocket = nullptr;
	N_CHECK(NSocketCreate(nafIPv4, nstDatagram, 0, 0, &hSocket));
	if (NResult result = NSocketBindA(hSocket, nullptr, port); N_FAILED(result))
	{
		HNError hError = NErrorRelease();
		NObjectFree(hSocket);
		NErrorSetAgain(hError);
		return result;
	}
	// From this call on the socket is no longer ours, so a failure needs no cleanup here.
	return RtpCreateOn(hSocket, szHost, serverPort, payloadType, phRtp);
}

NResult RtpCreate(const NAChar *szHost, NInt port, NByte payloadType, HRtp *phRtp) noexcept
{
	return RtpCreateFrom(szHost, port, 0, payloadType, phRtp);
}

NResult RtpGetPacket(HRtp hRtp, NByte **ppPacket, NInt *pPacketSize) noexcept
{
	return RtpGetPacketWithin(hRtp, RtspTimeouts::PeerMilliseconds(), ppPacket, pPacketSize);
}

NResult RtpGetPacketWithin(HRtp hRtp, NInt milliseconds, NByte **ppPacket, NInt *pPacketSize, NInt64 *pArrived) noexcept
{
	N_CHECK_TYPE(hRtp, RtpTypeOf);
	N_CHECK_NULL(ppPacket);
	if (!pPacketSize) return NSetErrorArgNull("pPacketType");
	*ppPacket = nullptr;
	*pPacketSize = 0;
	return reinterpret_cast<RtpInstance *>(hRtp)->pReceiver->Take(milliseconds, ppPacket, pPacketSize, pArrived);
}

NResult RtpInterruptWaits(HRtp hRtp, NBool interrupt) noexcept
{
	N_CHECK_TYPE(hRtp, RtpTypeOf);
	// The setting stays until it is called again with NFalse; until then each Take ends at once
	// without giving out queued packets.
	reinterpret_cast<RtpInstance *>(hRtp)->pReceiver->Interrupt(interrupt != NFalse);
	return N_OK;
}
