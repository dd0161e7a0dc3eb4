#ifndef N_MEDIA_BACKEND_FORMATS_H_INCLUDED
#define N_MEDIA_BACKEND_FORMATS_H_INCLUDED

#include "NMediaBackend.h"

extern "C"
{
#include <libavcodec/avcodec.h>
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
// Moves the file to the key frame at or before time (100-ns units from the
// file's start); false when the file cannot seek.
bool SeekFile(AVFormatContext *context, int64_t time);
// A decoder context for codec opened over parameters (their extradata
// copied), its packets' times in packetTimeBase; EINVAL when the codec has
// no decoder or refuses them.
int OpenCodec(AVCodecID codec, const AVCodecParameters &parameters, AVRational packetTimeBase,
	AVCodecContext **context);

}

#endif
