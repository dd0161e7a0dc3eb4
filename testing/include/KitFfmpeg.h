#ifndef KIT_FFMPEG_H_INCLUDED
#define KIT_FFMPEG_H_INCLUDED

// ffmpeg as the oracle of an RTSP stream: the pictures it decodes.

#include <cstdio>
#include <string>

namespace KitTest
{

// The pictures ffmpeg decodes from the RTSP stream at url (over UDP) until
// it ends, or for as long as outputOptions say ("-t 4": the first 4 s of
// the stream's own time); -1 when ffmpeg cannot be run.  At most 30 s.
inline int FfmpegRtspPictures(const std::string &url, const std::string &outputOptions = "")
{
	const std::string command = "timeout 30 ffmpeg -nostdin -v error -rtsp_transport udp -i '" + url + "' " +
		outputOptions + " -f framecrc - 2>/dev/null";
	FILE *pipe = popen(command.c_str(), "r");
	if (!pipe) return -1;
	int pictures = 0;
	char line[512];
	while (fgets(line, sizeof line, pipe))
		if (line[0] != '#') ++pictures;
	pclose(pipe);
	return pictures;
}

}

#endif
