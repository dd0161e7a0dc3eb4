#ifndef RTSP_JPEG_HEADERS_H_INCLUDED
#define RTSP_JPEG_HEADERS_H_INCLUDED

// Writes the JPEG headers that RTP/JPEG leaves out (RFC 2435 appendix B).

#include <NTypes.h>

#include <vector>

namespace RtpDepayers
{

struct JpegFrameHeader
{
	int type = 0;
	int width = 0, height = 0;
	int restartInterval = 0;
	const NByte *tables = nullptr; // table 0 then table 1
	int precision = 0;             // bit 0: table 0 has 16-bit entries; bit 1: table 1
};

void WriteJpegHeaders(std::vector<NByte> &out, const JpegFrameHeader &header);

// RFC 2435 appendix A's base tables, in the order the appendix lists them.
extern const NByte jpegLumaQuantizer[64];
extern const NByte jpegChromaQuantizer[64];

}

#endif
