#ifndef RTSP_SDP_H_INCLUDED
#define RTSP_SDP_H_INCLUDED

// The session description of a DESCRIBE answer, read into the public
// MediaSession records whose strings this store owns.

#include <NRtsp.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace RtspSdp
{

struct Store
{
	MediaSession session{};
	std::deque<std::string> strings;
	std::vector<std::unique_ptr<RtpPayloadFormat>> formats;
	std::vector<RtpPayloadFormat *> media;
	char *Keep(const std::string &text);
};

// answer: the whole DESCRIBE answer, header included.
NResult Parse(const std::string &answer, Store &store) noexcept;

}

#endif
