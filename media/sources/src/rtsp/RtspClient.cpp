// The Rtsp object: one RTSP session over TCP and, after PLAY, its RTP
// receiver.  Each call has a deadline of its own: a server that paces its
// answer a byte at a time cannot hold a call longer than the call's bound.

#include "NetworkTimeouts.h"
#include "RtpReceiverInternal.h"
#include "RtspAnswer.h"
#include "RtspInternal.h"
#include "Sdp.h"

#include <NCheck.h>
#include <NErrors.h>
#include <NMedia.h>
#include <NMemory.h>
#include <NRtsp.h>
#include <NSockets.h>
#include <NTypeDefinition.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace
{

constexpr const char *userAgent = "User-Agent: Kelvarith RTSP/RTP (v 1.0)\r\n";

// The path keeps its leading slash and may be empty; 554 is RTSP's standard port.
struct Url
{
	std::string host, path;
	NInt port = 554;
	bool hasUserInfo = false;
};

// Splits what follows the scheme into host, port and path: "cam:8554/live" gives "cam", 8554 and
// "/live", and "cam/live" keeps port 554.
NResult ParseUrl(const char *szUrl, Url &url)
{
	static const char scheme[] = "rtsp://";
	if (strncmp(szUrl, scheme, sizeof(scheme) - 1) != 0)
		return NSetError(N_E_NOT_SUPPORTED, "Currently only Rtsp protocol supported");
	std::string rest = szUrl + sizeof(scheme) - 1;
	const size_t slash = rest.find('/');
	// Only the part before the first slash is searched, so an '@' in the path is not taken for a
	// login.
	const size_t at = rest.substr(0, slash).find('@');
	if (at != std::string::npos)
	{
		// The user name and password are never kept: logins are refused.
		url.hasUserInfo = true;
		rest.erase(0, at + 1);
	}
	// A bracketed host is an IPv6 address, whose colons are not a port's.
	if (!rest.empty() && rest[0] == '[') return NSetError(N_E_NOT_SUPPORTED, "IPv6 addresses are not supported");
	const size_t hostEnd = std::min(rest.find_first_of("/:"), rest.size());
	url.host = rest.substr(0, hostEnd);
	size_t pathStart = hostEnd;
	if (hostEnd < rest.size() && rest[hostEnd] == ':')
	{
		size_t digits = hostEnd + 1;
		unsigned long port = 0;
		// Stops adding digits once the value passes 65535, so a long number cannot overflow and is
		// refused below.
		while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' && port <= 65535)
			port = port * 10 + static_cast<unsigned>(rest[digits++] - '0');
		if (digits == hostEnd + 1 || port > 65535) return NSetError(N_E_FORMAT, "No port number follows ':'");
		url.port = static_cast<NInt>(port);
		pathStart = digits;
	}
	url.path = rest.substr(pathStart);
	return N_OK;
}

// The client port stays bound from the probe on: a port found free and
// let go could be taken by another program before PLAY.
NResult BindClientPort(NInt &port, HNSocket &hBound)
{
	// Steps by two because SETUP announces a pair, this port and the next one. Only the first of
	// the pair is bound.
	for (NInt candidate = 5324; candidate <= 6550; candidate += 2)
	{
		HNSocket hSocket = nullptr;
		N_CHECK(NSocketCreate(nafIPv4, nstDatagram, 0, 0, &hSocket));
		if (N_SUCCEEDED(NSocketBindA(hSocket, nullptr, candidate)))
		{
			port = candidate;
			hBound = hSocket;
			return N_OK;
		}
		// A port in use is expected here, so the socket is freed and its error cleared before the
		// next candidate is tried.
		NObjectFree(hSocket);
		NErrorClear();
	}
	return NSetError(N_E_FAILED, "Failed to probe socket for RTP stream");
}

using RtspTimeouts::Deadline;

NResult SetWaits(HNSocket hSocket, NInt milliseconds)
{
	N_CHECK(NSocketSetOption(hSocket, N_SOCKET_LEVEL_SOCKET, nsoSendTimeout, &milliseconds, sizeof(milliseconds)));
	return NSocketSetOption(hSocket, N_SOCKET_LEVEL_SOCKET, nsoReceiveTimeout, &milliseconds, sizeof(milliseconds));
}

// keepInner is passed where a socket timeout is already recorded on the thread, and left out where
// the deadline was found to have passed before any wait.
NResult CallTooLong(bool keepInner = false)
{
	return NSetError(N_E_TIMEOUT, "The RTSP server did not answer in time", nullptr, keepInner);
}

// Sets the next socket wait: the peer wait, or what the call has left.
// Whether the call's deadline cut it short.
NResult SetNextWait(HNSocket hSocket, const Deadline &deadline, bool &cut)
{
	const NInt wait = deadline.Wait();
	// Remembers which limit applied: with less left to the call than the peer wait, a timeout
	// means the call ran out, not that the peer was silent for its full time. Waited needs this to
	// choose the error.
	cut = wait < RtspTimeouts::PeerMilliseconds();
	return SetWaits(hSocket, wait);
}

// A socket wait that ran out because the call's time did is the call's
// failure.
NResult Waited(NResult result, bool cut)
{
	if (N_SUCCEEDED(result) || !cut || !RtspTimeouts::LastErrorIsTimeout()) return result;
	return CallTooLong(true);
}

// One send or receive on the connection (transfer), waiting at most the
// peer wait and what the call has left; on a thread whose caller may give
// up, in slices between which the thread's interrupt is asked, so that a
// caller that gave up leaves no wait on the server behind.
template <typename Transfer>
NResult WaitFor(HNSocket hSocket, const Deadline &deadline, Transfer transfer)
{
	// Two clocks run: deadline covers the whole call, while silence starts anew for each transfer.
	// A server that sends a little at a time restarts silence but not deadline.
	const Deadline silence(RtspTimeouts::PeerMilliseconds());
	for (;;)
	{
		if (RtspTimeouts::Interrupted()) return RtspTimeouts::GaveUp();
		// Set again on each pass, because the time left shrinks and DropAnswers leaves a very
		// short wait on the same socket.
		N_CHECK(SetWaits(hSocket, RtspTimeouts::Slice(std::min(deadline.Wait(), silence.Wait()))));
		const NResult result = transfer();
		if (N_SUCCEEDED(result) || !RtspTimeouts::LastErrorIsTimeout()) return result;
		// Asked before silence, so when both have run out the error names the call's own limit.
		if (deadline.Passed()) return CallTooLong(true);
		if (silence.Passed()) return result;
		// Only a slice ran out, not a limit, so its timeout is forgotten and the transfer tried
		// again.
		NErrorClear();
	}
}

NBool AskInterrupt(void *) noexcept
{
	return RtspTimeouts::Interrupted() ? NTrue : NFalse;
}

// Holds one session, which moves forward from Open to Setup to Play. Requests and answers share
// one connection and nothing is locked, so exchanges must not overlap: an answer is matched to its
// request only by coming next.
class Client
{
public:
	~Client()
	{
		// Freed first, which joins the receive thread. hRtpSocket is set only while no receiver
		// has taken the port over, so the same socket is not freed twice.
		if (hRtp) NObjectFree(hRtp);
		if (hRtpSocket) NObjectFree(hRtpSocket);
		if (hSocket) NObjectFree(hSocket);
	}
	NResult Open(const Url &url);
	NResult Query(const std::string &request, std::string &answer);
	NResult Setup(std::string &answer);
	NResult Play(std::string &answer);
	NResult KeepAlive(std::string &answer);
	NResult SendKeepAlive();
	// Reads what answers to keep-alives came, without waiting for more.
	NResult DropAnswers();

	HNSocket hSocket = nullptr;
	std::string host, requestUrl, sessionId, contentBase;
	// rtpServerPort stays 0 when the server names no usable port; the receiver then accepts any
	// port of the host.
	NInt serverPort = 554, clientPort = 0, rtpServerPort = 0;
	HRtp hRtp = nullptr;
	HNSocket hRtpSocket = nullptr; // the client port until PLAY hands it to the receiver
	NInt cseq = 0, mediaIndex = 0;
	bool setup = false;
	RtspSdp::Store sdp;

private:
	NResult Send(const std::string &request, const Deadline &deadline);
	NResult Receive(std::string &answer, const Deadline &deadline);
	NResult Ask(const std::string &request, std::string &answer, const Deadline &deadline);
	std::string Start(const char *method, const std::string &url);

	int unansweredKeepAlives_ = 0;
};

// Builds the request line and the headers common to all requests, without the blank line. The
// caller adds its own headers and must end with an empty line, or the server goes on waiting for
// more. CSeq starts at 1 and grows with each request built, even one that is never sent.
std::string Client::Start(const char *method, const std::string &url)
{
	return std::string(method) + " " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(++cseq) + "\r\n" + userAgent;
}

NResult Client::Open(const Url &url)
{
	// One deadline covers the connect and both exchanges, so opening as a whole is bounded and not
	// each step.
	const Deadline deadline;
	host = url.host;
	serverPort = url.port;
	requestUrl = "rtsp://" + url.host + url.path;
	if (RtspTimeouts::Interrupted()) return RtspTimeouts::GaveUp();
	N_CHECK(NSocketCreate(nafIPv4, nstStream, 0, 0, &hSocket));
	bool cut = false;
	N_CHECK(SetNextWait(hSocket, deadline, cut));
	// A caller that gave up stops the connect too, not only the exchange.
	const NResult connected = RtspTimeouts::ThreadInterrupt().pInterrupted ?
		NSocketConnectOrGiveUpA(hSocket, host.c_str(), serverPort, AskInterrupt, nullptr) :
		NSocketConnectA(hSocket, host.c_str(), serverPort);
	// Giving up makes the connect fail with some socket error; asking the interrupt first reports
	// it as what it was.
	if (N_FAILED(connected) && RtspTimeouts::Interrupted()) return RtspTimeouts::GaveUp();
	N_CHECK(Waited(connected, cut));
	std::string answer;
	N_CHECK(Ask(Start("OPTIONS", requestUrl) + "\r\n", answer, deadline));
	N_CHECK(Ask(Start("DESCRIBE", requestUrl) + "Accept: application/sdp\r\n\r\n", answer, deadline));
	N_CHECK(RtspSdp::Parse(answer, sdp));
	// PLAY and the keep-alives use this address; without the header the requested one serves.
	if (!RtspAnswer::HeaderValue(answer, "Content-Base:", contentBase)) contentBase = requestUrl;
	// With at least one format present, the initial mediaIndex of 0 is valid for Setup and Play.
	if (sdp.media.empty()) return NSetError(N_E_FAILED, "No valid formats found in sdp");
	return BindClientPort(clientPort, hRtpSocket);
}

// The system may take only part of the request, so it loops from where the last send ended until
// all bytes are out.
NResult Client::Send(const std::string &request, const Deadline &deadline)
{
	size_t sent = 0;
	while (sent < request.size())
	{
		// Catches the case where sends keep succeeding in small pieces and no wait ever times out.
		if (deadline.Passed()) return CallTooLong();
		NInt count = 0;
		N_CHECK(WaitFor(hSocket, deadline, [&] {
			return NSocketSend(hSocket, request.data() + sent, static_cast<NInt>(request.size() - sent), 0, &count);
		}));
		if (count <= 0) return NSetError(N_E_FAILED, "Could not perform RTSP query");
		sent += static_cast<size_t>(count);
	}
	return N_OK;
}

// Reads until Length knows the total and that many bytes are there. A header of 120 bytes with its
// blank line and a body of 300 ends the loop at 420 or more, even if they came in many chunks.
NResult Client::Receive(std::string &answer, const Deadline &deadline)
{
	answer.clear();
	char chunk[2048];
	size_t length = 0;
	for (;;)
	{
		if (deadline.Passed()) return CallTooLong();
		NInt received = 0;
		N_CHECK(WaitFor(hSocket, deadline, [&] { return NSocketReceive(hSocket, chunk, sizeof(chunk), 0, &received); }));
		if (received == 0) break;
		answer.append(chunk, static_cast<size_t>(received));
		N_CHECK(RtspAnswer::Length(answer, length));
		if (length != 0 && answer.size() >= length) break;
	}
	// The last chunk may reach past the answer's end; that surplus is dropped, not kept for the
	// next call.
	if (length != 0 && answer.size() > length) answer.resize(length);
	return N_OK;
}

NResult Client::DropAnswers()
{
	// Bounds the loop for a server that sends without a pause.
	constexpr size_t mostDropped = 65536;
	char chunk[2048];
	// The loop ends at the first wait that finds nothing, so a quiet connection costs about a
	// millisecond. Later transfers set their own waits.
	N_CHECK(SetWaits(hSocket, 1));
	for (size_t dropped = 0; dropped < mostDropped;)
	{
		NInt received = 0;
		if (NResult result = NSocketReceive(hSocket, chunk, sizeof(chunk), 0, &received); N_FAILED(result))
		{
			if (!RtspTimeouts::LastErrorIsTimeout()) return result;
			NErrorClear();
			break;
		}
		// On TCP a receive of 0 bytes means that the peer closed its side. This is what lets
		// RtspCheckConnection use this method as its test.
		if (received == 0) return NSetError(N_E_FAILED, "The RTSP server closed the connection");
		dropped += static_cast<size_t>(received);
	}
	unansweredKeepAlives_ = 0;
	return N_OK;
}

NResult Client::Ask(const std::string &request, std::string &answer, const Deadline &deadline)
{
	// Answers to keep-alives sent without waiting must not pass for this one.
	if (unansweredKeepAlives_ > 0) N_CHECK(DropAnswers());
	N_CHECK(Send(request, deadline));
	N_CHECK(Receive(answer, deadline));
	// The first 17 characters must match to the letter, line end included, so any other status or
	// wording counts as a failure.
	if (answer.compare(0, 17, "RTSP/1.0 200 OK\r\n") != 0) return NSetError(N_E_FAILED, "Could not perform RTSP query");
	return N_OK;
}

NResult Client::Query(const std::string &request, std::string &answer)
{
	// A fresh deadline starts here, so each request made after Open has the full time to itself.
	return Ask(request, answer, Deadline());
}

NResult Client::Setup(std::string &answer)
{
	if (setup) return NSetError(N_E_INVALID_OPERATION, "Rtsp connection is already setuped");
	// RtspSetMediaIndex has checked the index against the list, and Open has made sure that the
	// list is not empty.
	const RtpPayloadFormat &format = *sdp.media[static_cast<size_t>(mediaIndex)];
	const std::string control = format.szControl ? format.szControl : "";
	const size_t colon = control.find(':'), slash = control.find('/');
	// A colon before any slash marks a scheme, so the control value is a full address. One such as
	// "trackID=1" has no colon and is appended to the request address.
	const bool absolute = colon != std::string::npos && (slash == std::string::npos || colon < slash);
	const std::string url = absolute ? control : requestUrl + "/" + control;
	N_CHECK(Query(Start("SETUP", url) + "Transport: RTP/AVP;unicast;client_port=" + std::to_string(clientPort) + "-"
			+ std::to_string(clientPort + 1) + "\r\n\r\n",
		answer));
	std::string session;
	if (!RtspAnswer::HeaderValue(answer, "Session:", session))
		return NSetError(N_E_FAILED, "Specified format string not found in string");
	// The header may carry parameters after the id: "1234;timeout=60" is kept as "1234".
	sessionId = session.substr(0, session.find(';'));
	std::string transport;
	if (RtspAnswer::HeaderValue(answer, "Transport:", transport))
	{
		const size_t at = transport.find("server_port=");
		// The name with its '=' is 12 characters long, and strtol stops at the dash, so
		// "server_port=5000-5001" gives 5000.
		if (at != std::string::npos) rtpServerPort = static_cast<NInt>(strtol(transport.c_str() + at + 12, nullptr, 10));
		if (rtpServerPort < 0 || rtpServerPort > 65535) rtpServerPort = 0;
	}
	// Set only once the session id is known, so a SETUP that failed can be tried again.
	setup = true;
	return N_OK;
}

NResult Client::Play(std::string &answer)
{
	if (!setup) return NSetError(N_E_INVALID_OPERATION, "Rtsp connection should be setuped before calling this operation");
	if (hRtp) return NSetError(N_E_INVALID_OPERATION, "Play command was already issued");
	const RtpPayloadFormat &format = *sdp.media[static_cast<size_t>(mediaIndex)];
	HNSocket hBound = hRtpSocket;
	// RtpCreateOn owns the socket whether it succeeds or not, so the member is cleared first;
	// otherwise the destructor could free it again.
	hRtpSocket = nullptr;
	// The receiver runs before PLAY is sent, so the first packets, which may arrive ahead of the
	// answer, are not lost.
	N_CHECK(RtpCreateOn(hBound, host.c_str(), rtpServerPort, format.payloadType, &hRtp));
	// The format's own range wins over the session's; with neither, playing starts at 0 and has no
	// end.
	const char *range = format.szRange ? format.szRange : sdp.session.szRange ? sdp.session.szRange : "0.000-";
	return Query(Start("PLAY", contentBase) + "Session: " + sessionId + "\r\nRange: npt=" + range + "\r\n\r\n", answer);
}

// Unlike SendKeepAlive this waits for the server's answer, so it can take as long as any other
// query.
NResult Client::KeepAlive(std::string &answer)
{
	if (!setup) return NSetError(N_E_INVALID_OPERATION, "Rtsp connection should be setuped before calling this operation");
	return Query(Start("OPTIONS", contentBase) + "Session: " + sessionId + "\r\n\r\n", answer);
}

// The server only needs to hear from us; its answers are read, and
// dropped, at the next keep-alive.  A server that stops reading makes the
// send fail within a short wait instead of holding the stream.
NResult Client::SendKeepAlive()
{
	if (!setup) return NSetError(N_E_INVALID_OPERATION, "Rtsp connection should be setuped before calling this operation");
	constexpr NInt sendWait = 200;
	// Reading the earlier answers first keeps them from piling up in the socket, and fails here if
	// the server has closed the connection.
	N_CHECK(DropAnswers());
	N_CHECK(Send(Start("OPTIONS", contentBase) + "Session: " + sessionId + "\r\n\r\n", Deadline(sendWait)));
	// Counted only after the whole request went out. A count above 0 makes the next Ask drain the
	// connection before it sends.
	++unansweredKeepAlives_;
	return N_OK;
}

struct RtspInstance
{
	NObject base;
	Client *pClient;
};

NType rtspTypeRecord;
HNType hRtspType;

// Casts without checking, so each caller has to pass N_CHECK_TYPE first.
Client &ClientOf(HRtsp hRtsp) noexcept
{
	return *reinterpret_cast<RtspInstance *>(hRtsp)->pClient;
}

void RtspDispose(HNObject hObject)
{
	RtspInstance &instance = *reinterpret_cast<RtspInstance *>(hObject);
	// Ends the session on our side only: the receive thread is joined and the sockets are freed,
	// but no closing request is sent to the server.
	delete instance.pClient;
	instance.pClient = nullptr;
}

void SetRtspSlots(NType &type) noexcept
{
	type.pDispose = RtspDispose;
}

NResult HandOut(const std::string &answer, char **pszResponse)
{
	// A caller that passes no pointer does not want the text, and this is not an error.
	if (!pszResponse) return N_OK;
	void *pBlock = nullptr;
	// One byte more than the text, so that the copy below includes the ending zero. The block is
	// the caller's.
	N_CHECK(NAlloc(answer.size() + 1, &pBlock));
	memcpy(pBlock, answer.c_str(), answer.size() + 1);
	*pszResponse = static_cast<char *>(pBlock);
	return N_OK;
}

// Common frame of the calls that ask and answer: step is the Client method to run. The public
// functions are noexcept, so running out of memory while strings are built has to become an error
// code here.
template <typename TStep>
NResult Exchange(HRtsp hRtsp, char **pszResponse, TStep step) noexcept
{
	N_CHECK_TYPE(hRtsp, RtspTypeOf);
	// Cleared before anything else can fail in the exchange, so a failed call leaves no stale
	// pointer with the caller.
	if (pszResponse) *pszResponse = nullptr;
	try
	{
		std::string answer;
		N_CHECK((ClientOf(hRtsp).*step)(answer));
		return HandOut(answer, pszResponse);
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
}

} // namespace

HNType RtspTypeOf(void) noexcept
{
	return NTypeDefine<RtspInstance>(rtspTypeRecord,
		{.pModuleOf = NMediaModuleOf, .pBaseTypeOf = NObjectTypeOf, .szName = u"Rtsp", .pSetSlots = SetRtspSlots,
			.phGlobal = &hRtspType});
}

NResult RtspCreate(const NAChar *szUrl, HRtsp *phRtsp) noexcept
{
	N_CHECK_NULL(szUrl);
	N_CHECK_NULL(phRtsp);
	*phRtsp = nullptr;
	NResult result = N_OK;
	HNObject hObject = nullptr;
	try
	{
		Url url;
		result = ParseUrl(szUrl, url);
		// Refused before any socket exists, so nothing is sent to the server for such an address.
		if (N_SUCCEEDED(result) && url.hasUserInfo)
			result = NSetError(N_E_NOT_SUPPORTED, "Authentication is not supported yet");
		if (N_SUCCEEDED(result)) result = NObjectCreate(RtspTypeOf(), &hObject);
		if (N_SUCCEEDED(result))
		{
			Client *pClient = new Client;
			// Handed to the object before Open runs, so if Open fails or throws, freeing hObject
			// also frees the client and whatever it had opened.
			reinterpret_cast<RtspInstance *>(hObject)->pClient = pClient;
			result = pClient->Open(url);
		}
	}
	catch (const std::bad_alloc &)
	{
		result = NSetError(N_E_OUT_OF_MEMORY);
	}
	if (N_FAILED(result))
	{
		// The failure is the caller's to report.
		HNError hError = NErrorRelease();
		if (hObject) NObjectFree(hObject);
		NErrorSetAgain(hError);
		return NPassError(result);
	}
	*phRtsp = hObject;
	return N_OK;
}

NResult RtspGetMediaSession(HRtsp hRtsp, MediaSession **ppMediaSession) noexcept
{
	N_CHECK_TYPE(hRtsp, RtspTypeOf);
	N_CHECK_NULL(ppMediaSession);
	*ppMediaSession = &ClientOf(hRtsp).sdp.session;
	return N_OK;
}

NResult RtspGetMediaIndex(HRtsp hRtsp, NInt *pValue) noexcept
{
	N_CHECK_TYPE(hRtsp, RtspTypeOf);
	N_CHECK_NULL(pValue);
	*pValue = ClientOf(hRtsp).mediaIndex;
	return N_OK;
}

// Setup and Play each look the format up by this index, so it has to be chosen before Setup and
// left alone until Play.
NResult RtspSetMediaIndex(HRtsp hRtsp, NInt index) noexcept
{
	N_CHECK_TYPE(hRtsp, RtspTypeOf);
	Client &client = ClientOf(hRtsp);
	if (index < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "value is less than zero", "value");
	if (static_cast<size_t>(index) >= client.sdp.media.size())
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "value is out of range", "value");
	if (client.sdp.media[static_cast<size_t>(index)]->transport != 1)
		return NSetError(N_E_NOT_SUPPORTED, "Currently we only support Rtp packets");
	client.mediaIndex = index;
	return N_OK;
}

NResult RtspSetup(HRtsp hRtsp, char **pszResponse) noexcept
{
	return Exchange(hRtsp, pszResponse, &Client::Setup);
}

NResult RtspPlay(HRtsp hRtsp, char **pszResponse) noexcept
{
	return Exchange(hRtsp, pszResponse, &Client::Play);
}

NResult RtspKeepAlive(HRtsp hRtsp, char **pszResponse) noexcept
{
	return Exchange(hRtsp, pszResponse, &Client::KeepAlive);
}

NResult RtspGetPacket(HRtsp hRtsp, NByte **ppPacket, NInt *pPacketSize) noexcept
{
	// The peer wait is also the longest that Take allows, so this is the most patient form of the
	// call.
	return RtspGetPacketWithin(hRtsp, RtspTimeouts::PeerMilliseconds(), ppPacket, pPacketSize);
}

NResult RtspGetPacketWithin(HRtsp hRtsp, NInt milliseconds, NByte **ppPacket, NInt *pPacketSize, NInt64 *pArrived) noexcept
{
	N_CHECK_TYPE(hRtsp, RtspTypeOf);
	Client &client = ClientOf(hRtsp);
	if (!client.setup)
		return NSetError(N_E_INVALID_OPERATION, "Rtsp connection should be setuped before calling this operation");
	// Packets can be taken as soon as the receiver exists, which is before the server's answer to
	// PLAY has been read.
	if (!client.hRtp) return NSetError(N_E_INVALID_OPERATION, "Play command is not yet issued");
	return RtpGetPacketWithin(client.hRtp, milliseconds, ppPacket, pPacketSize, pArrived);
}

NResult RtspCheckConnection(HRtsp hRtsp) noexcept
{
	N_CHECK_TYPE(hRtsp, RtspTypeOf);
	Client &client = ClientOf(hRtsp);
	if (!client.hSocket) return NSetError(N_E_INVALID_OPERATION, "The RTSP session has no connection");
	// Whatever the server had sent is read and thrown away by this test, so it must not run while
	// another call awaits an answer.
	return client.DropAnswers();
}

NResult RtspInterruptWaits(HRtsp hRtsp, NBool interrupt) noexcept
{
	N_CHECK_TYPE(hRtsp, RtspTypeOf);
	Client &client = ClientOf(hRtsp);
	// Before PLAY there is no receiver and so no packet wait to end. Only waits for packets are
	// affected; exchanges over the connection follow the thread's own interrupt.
	return client.hRtp ? RtpInterruptWaits(client.hRtp, interrupt) : N_OK;
}

NResult RtspSendKeepAlive(HRtsp hRtsp) noexcept
{
	N_CHECK_TYPE(hRtsp, RtspTypeOf);
	try
	{
		// Building the request can run out of memory, and an exception must not leave a noexcept
		// function.
		return ClientOf(hRtsp).SendKeepAlive();
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
}
