#ifndef N_MEDIA_BACKEND_FORMATS_H_INCLUDED
#define N_MEDIA_BACKEND_FORMATS_H_INCLUDED

#include "NMediaBackend.h"

extern "C"
{
#include <libavformat/avformat.h>
}

namespace NMediaBackend
{

constexpr uint32_t FourCC(char a, char b, char c, char d)
{
	return static_cast<uint32_t>(static_cast<unsigned char>(a)) |
		(static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8) |
		(static_cast<uint32_t>(static_cast<unsigned char>(c)) << 16) |
		(static_cast<uint32_t>(static_cast<unsigned char>(d)) << 24);
}

// The subtype of a video codec (raw video by its pixel format).
uint32_t VideoSubtype(AVCodecID codec, int pixelFormat);
// The subtype of a V4L2 pixel format.
uint32_t VideoSubtypeOfV4l2(uint32_t pixelFormat);
uint32_t AudioSubtype(AVCodecID codec);
uint32_t InterlaceMode(AVFieldOrder order);

// Opens a file with the "file" protocol only and reads its stream info.
int OpenFile(const std::string &fileName, AVFormatContext **context);
bool DescribeStream(const AVStream *stream, StreamInfo &info);

}

#endif
