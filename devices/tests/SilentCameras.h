#ifndef SILENT_CAMERAS_H_INCLUDED
#define SILENT_CAMERAS_H_INCLUDED

// Cameras that fall silent at a chosen step of a start: an RTSP script for
// KitTest::SilentPeer, and a camera that drops every connect.

#include <KitLoopback.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace SilentCameras
{

// An RTSP camera with one JPEG stream (of 640x480 pictures when sized)
// that answers every request up to the one whose method is silentAt.
inline std::string RtspAnswer(const std::string &request, const std::string &silentAt, bool sized)
{
	if (request.rfind(silentAt + " ", 0) == 0) return "";
	const size_t at = request.find("CSeq: ");
	if (at == std::string::npos) return "";
	std::string answer = "RTSP/1.0 200 OK\r\nCSeq: " + request.substr(at + 6, request.find("\r\n", at) - at - 6) + "\r\n";
	if (request.rfind("DESCRIBE ", 0) == 0)
	{
		const std::string sdp = std::string("v=0\r\ns=Door\r\nm=video 0 RTP/AVP 26\r\n")
			+ (sized ? "a=x-dimensions:640,480\r\n" : "") + "a=control:trackID=0\r\n";
		return answer + "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
	}
	if (request.rfind("SETUP ", 0) == 0) return answer + "Session: 12345678\r\nTransport: RTP/AVP;unicast\r\n\r\n";
	return answer + "\r\n";
}

// A camera whose every connect is dropped: a listener whose queue one
// connection, never taken, fills, so that the next SYN finds no room.
class DroppingCamera
{
public:
	DroppingCamera(const std::string &ip, int port) : listener_(ip, port)
	{
		in_addr address{};
		inet_pton(AF_INET, ip.c_str(), &address);
		expected_ = Hex(address.s_addr, 8) + ":" + Hex(static_cast<unsigned>(port), 4);
	}
	bool Dropping() const { return listener_.Dropping(); }
	// Until a new connect to the camera waits for its answer (a socket in
	// SYN-SENT towards it that no earlier call saw: the one before may
	// still be on its way out); the per-test guard bounds the wait.
	void WaitForConnect()
	{
		while (!NewConnect()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}

private:
	static std::string Hex(unsigned value, int digits)
	{
		char text[16];
		std::snprintf(text, sizeof text, "%0*X", digits, value);
		return text;
	}
	// /proc/net/tcp writes an IPv4 address as the bytes in memory, read
	// as a little-endian number.
	bool NewConnect()
	{
		std::ifstream table("/proc/net/tcp");
		std::string line;
		std::getline(table, line);
		while (std::getline(table, line))
		{
			std::istringstream fields(line);
			std::string slot, local, remote, state, queues, timer, retransmits, user, timeout, inode;
			fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> user >> timeout >> inode;
			if (state == "02" && remote == expected_ && seen_.insert(inode).second) return true;
		}
		return false;
	}

	KitTest::DroppingListener listener_;
	std::string expected_;
	std::set<std::string> seen_;
};

}

#endif
