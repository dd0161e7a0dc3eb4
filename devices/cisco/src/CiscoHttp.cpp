/*
 * Logs in to and out of a camera by building a request path, exchanging it over a fresh TCP
 * connection and parsing what comes back. CiscoHttpGet drives the exchange: it connects, sends,
 * then feeds each receive to a CiscoReply, which finds the stated length and says when the reply
 * is complete. One deadline spans all these steps, and the receive loop also watches whether the
 * calling job was abandoned. Paths and replies that carry credentials or a session are handed
 * around in CiscoSecret.
 */
#include "CiscoModule.h"

#include <NCheck.h>
#include <NErrors.h>
#include <NNumbers.h>
#include <NObject.h>
#include <NScoped.hpp>
#include <NSockets.h>
#include <CameraWait.h>
#include <configured/CameraNetwork.h>

#include <atomic>
#include <chrono>
#include <cstring>

namespace
{

std::atomic<NInt> peerWait{10000};

bool IsLetterOrDigit(unsigned char c) noexcept
{
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

NResult TimedOut() noexcept
{
	return NSetError(N_E_TIMEOUT, "The camera did not answer in time");
}

// The longest one socket wait lasts: a job whose call gave up stops
// waiting for the camera within it.
constexpr NInt waitSlice = 100;

// OpenStream rewrites N_E_FAILED into advice to check Ip, Username and Password, so giving up
// carries a different code.
NResult GaveUp() noexcept
{
	return NSetError(N_E_INVALID_OPERATION, "The call gave up waiting for the camera");
}

NBool CallGaveUp(void *) noexcept
{
	return CameraJob::Abandoned() ? NTrue : NFalse;
}

// Holds a fixed end time instead of a duration, so time spent in one step shortens the next. The
// steady clock keeps wall-clock changes from moving the end.
class Deadline
{
public:
	explicit Deadline(NInt milliseconds) noexcept
		: end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds))
	{
	}
	// Milliseconds left, at least 1; 0 when the time is up.
	NInt Left() const noexcept
	{
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now()).count();
		return left <= 0 ? 0 : static_cast<NInt>(left);
	}

private:
	std::chrono::steady_clock::time_point end_;
};

}

void CiscoSecret::Wipe() noexcept
{
	// Writing through a volatile pointer keeps the compiler from dropping stores to memory that is
	// about to be freed.
	volatile char *p = text.data();
	for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
	text.clear();
}

size_t CiscoReply::Wanted() const noexcept
{
	// Asking only for the missing bytes keeps a receive from running past the reply, which Add
	// would reject: with 1500 expected and 1024 held, this gives 476.
	if (expected_ && expected_ - text_.size() < 1024) return expected_ - text_.size();
	return 1024;
}

NResult CiscoReply::FindLength(size_t headerEnd) noexcept
{
	static const char label[] = "content-length: ";
	const size_t labelLength = sizeof(label) - 1;
	size_t at = std::string::npos;
	for (size_t i = 0; i + labelLength <= headerEnd && at == std::string::npos; ++i)
	{
		// Setting 0x20 on A to Z only makes the header name match in either case without altering
		// other characters.
		size_t k = 0;
		while (k < labelLength && (text_[i + k] | (text_[i + k] >= 'A' && text_[i + k] <= 'Z' ? 0x20 : 0)) == label[k]) ++k;
		if (k == labelLength) at = i + labelLength;
	}
	if (at == std::string::npos) return NSetError(N_E_FAILED, "Content-length not found");
	// The search may stop at headerEnd itself, since the blank line's first "\r\n" also ends the
	// last header.
	const size_t lineEnd = text_.find("\r\n", at);
	if (lineEnd == std::string::npos) return NSetError(N_E_FAILED, "Content-length has no line end");
	NUInt32 length = 0;
	NBool parsed = NFalse;
	if (NUInt32TryParseA(text_.data() + at, static_cast<NInt>(lineEnd - at), nnsDecimal, &length, &parsed) < 0 || !parsed)
		return NSetError(N_E_FAILED, "Failed to parse Content-length");
	// The total counts the headers and the four bytes of the blank line: headerEnd 40 and length
	// 10 give 54.
	expected_ = static_cast<size_t>(length) + headerEnd + 4;
	return N_OK;
}

NResult CiscoReply::Add(const char *pBytes, size_t count, bool *pComplete) noexcept
{
	*pComplete = false;
	// Checked before appending, so the stored text never exceeds maxLength.
	if (text_.size() + count > maxLength) return NSetError(N_E_FAILED, "Response too long");
	try
	{
		if (text_.capacity() == 0) text_.reserve(65536);
		text_.append(pBytes, count);
	}
	catch (...)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	if (!expected_)
	{
		// The blank line may straddle two receives.
		const size_t from = text_.size() - count < 3 ? 0 : text_.size() - count - 3;
		// Only the new bytes and the three before them are searched: after 20 bytes join 50, the
		// search starts at 47.
		const size_t headerEnd = text_.find("\r\n\r\n", from);
		if (headerEnd == std::string::npos) return N_OK;
		N_CHECK(FindLength(headerEnd));
	}
	// Surplus can arrive together with the headers, before the length is known to limit the
	// receive.
	if (text_.size() > expected_) return NSetError(N_E_FAILED, "Response is longer than its Content-length");
	*pComplete = text_.size() == expected_;
	return N_OK;
}

NResult CiscoParseLoginReply(const std::string &reply, std::string *pSessionId) noexcept
{
	if (reply.find(">Success<") == std::string::npos) return NSetError(N_E_FAILED, "Login failed");
	static const char label[] = "sessionID: ";
	size_t at = reply.find(label);
	if (at == std::string::npos) return NSetError(N_E_FAILED, "Login does not contain sessionId field");
	at += sizeof(label) - 1;
	while (at < reply.size() && reply[at] == ' ') ++at;
	size_t end = at;
	while (end < reply.size() && IsLetterOrDigit(static_cast<unsigned char>(reply[end]))) ++end;
	// An empty identifier must fail, because EndSession takes an empty sessionId to mean that
	// there is nothing to log out.
	if (end == at) return NSetError(N_E_FAILED, "Failed to parse session id");
	try
	{
		pSessionId->assign(reply, at, end - at);
	}
	catch (...)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	return N_OK;
}

// Returns the reply's size on success, so callers test for a negative result. pReply is wiped
// first and must not hold objectPath.
NResult CiscoHttpGet(const char *szIp, const std::string &objectPath, CiscoSecret *pReply) noexcept
{
	if (!szIp) return NSetError(N_E_ARGUMENT, "szIp is invalid", "szIp");
	if (!pReply) return NSetError(N_E_ARGUMENT, "ppResponse is invalid", "ppResponse");
	pReply->Wipe();
	const Deadline deadline(peerWait.load());
	NHalfMadeObject socket;
	N_CHECK(NSocketCreate(nafIPv4, nstStream, 6, 0, socket.Out()));
	HNSocket hSocket = socket.Get();
	N_CHECK(CameraSetWait(hSocket, nsoSendTimeout, deadline.Left()));
	// A call that gave up ends the connect too, not only the exchange.
	if (NResult result = NSocketConnectOrGiveUpA(hSocket, szIp, 80, CallGaveUp, nullptr); result < 0)
		return CameraJob::Abandoned() ? GaveUp() : CameraSocketFailure(result);
	CiscoSecret request;
	try
	{
		request.text = "GET " + objectPath + " HTTP/1.1\r\n\r\n";
	}
	catch (...)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	for (size_t sent = 0; sent < request.text.size();)
	{
		const NInt left = deadline.Left();
		if (!left) return TimedOut();
		// A send may take only part of the request, so each round sets the time-out again to what
		// is left.
		N_CHECK(CameraSetWait(hSocket, nsoSendTimeout, left));
		const NInt offered = static_cast<NInt>(request.text.size() - sent);
		NInt count = 0;
		if (NResult result = NSocketSend(hSocket, request.text.data() + sent, offered, 0, &count); result < 0)
			return CameraSocketFailure(result);
		// A larger count would push sent past the end of the request.
		if (count > offered) return NSetError(N_E_FAILED, "The socket sent more than it was given");
		sent += static_cast<size_t>(count);
	}
	CiscoReply reply;
	char buffer[1024];
	for (bool complete = false; !complete;)
	{
		if (CameraJob::Abandoned()) return GaveUp();
		const NInt left = deadline.Left();
		if (!left) return TimedOut();
		// With 250 ms left the waits are at most 100, 100 and 50 ms, and abandonment is checked
		// before each.
		N_CHECK(CameraSetWait(hSocket, nsoReceiveTimeout, left < waitSlice ? left : waitSlice));
		NInt count = 0;
		if (NResult result = NSocketReceive(hSocket, buffer, static_cast<NInt>(reply.Wanted()), 0, &count); result < 0)
		{
			if (!CameraLastErrorIsTimeout()) return result;
			// A slice that ran out is not yet a failure; its error is cleared and the loop lets
			// the deadline decide.
			NErrorClear();
			continue;
		}
		if (count <= 0) break;
		N_CHECK(reply.Add(buffer, static_cast<size_t>(count), &complete));
	}
	std::memset(buffer, 0, sizeof buffer);
	try
	{
		pReply->text = reply.Text();
	}
	catch (...)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	return static_cast<NResult>(pReply->text.size());
}

NResult CiscoLogin(const CiscoEntry *pEntry, std::string *pSessionId) noexcept
{
	NErrorClear();
	if (!pEntry) return NSetErrorArgNull("pConfig");
	if (!pSessionId) return NSetErrorArgNull("ppSessionId");
	CiscoSecret path, reply;
	try
	{
		path.text = "/System.xml?version=1.0&action=login&userName=";
		// Encoding keeps a '&' or '=' in the user name or password from being read as the query's
		// own separator.
		CameraAppendPercentEncoded(path.text, pEntry->userName.text.c_str());
		path.text += "&password=";
		CameraAppendPercentEncoded(path.text, pEntry->password.text.c_str());
	}
	catch (...)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	N_CHECK(CiscoHttpGet(pEntry->ip.c_str(), path.text, &reply));
	return CiscoParseLoginReply(reply.text, pSessionId);
}

// The reply's content is not examined; only a failed exchange counts as a failed logout.
void CiscoLogout(const CiscoEntry *pEntry, const std::string &sessionId) noexcept
{
	CiscoSecret path, reply;
	NResult result;
	try
	{
		path.text = "/System.xml?version=1.0&action=logout&sessionID=";
		CameraAppendPercentEncoded(path.text, sessionId.c_str());
		result = CiscoHttpGet(pEntry->ip.c_str(), path.text, &reply);
	}
	catch (...)
	{
		result = NSetError(N_E_OUT_OF_MEMORY);
	}
	// A logout nobody waits for any more is no failure: the camera drops a
	// session it no longer hears from.
	if (result < 0 && !CameraJob::Abandoned()) NErrorSuppress(result);
}

NInt CiscoPeerWait() noexcept
{
	return peerWait.load();
}

void CiscoSetPeerWait(NInt milliseconds) noexcept
{
	// An exchange reads this value once at its start, so a change affects later exchanges and not
	// one already running.
	peerWait.store(milliseconds);
}
