#ifndef DEVICES_SILENT_RTSP_CAMERA_H_INCLUDED
#define DEVICES_SILENT_RTSP_CAMERA_H_INCLUDED

// The script of a KitTest::SilentPeer that plays an RTSP camera up to one
// request: it answers each request as a camera with one JPEG stream would
// (of 640x480 pictures when sized), until the one whose method is silentAt,
// and says nothing from then on.

#include <string>

namespace SilentRtspCamera
{

inline std::string Answer(const std::string &request, const std::string &silentAt, bool sized)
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

}

#endif
