#include "Formats.h"

#include <linux/videodev2.h>

namespace NMediaBackend
{

uint32_t VideoSubtype(AVCodecID codec, int pixelFormat)
{
	switch (codec)
	{
	case AV_CODEC_ID_H264: return FourCC('H', '2', '6', '4');
	case AV_CODEC_ID_HEVC: return FourCC('H', 'E', 'V', 'C');
	case AV_CODEC_ID_MJPEG: return FourCC('M', 'J', 'P', 'G');
	case AV_CODEC_ID_MPEG4: return FourCC('M', 'P', '4', 'V');
	case AV_CODEC_ID_MPEG2VIDEO: return FourCC('M', 'P', 'G', '2');
	case AV_CODEC_ID_VP8: return FourCC('V', 'P', '8', '0');
	case AV_CODEC_ID_VP9: return FourCC('V', 'P', '9', '0');
	case AV_CODEC_ID_RAWVIDEO:
		switch (pixelFormat)
		{
		case AV_PIX_FMT_BGR24: return 20;
		case AV_PIX_FMT_BGRA:
		case AV_PIX_FMT_BGR0: return 22;
		case AV_PIX_FMT_YUYV422: return FourCC('Y', 'U', 'Y', '2');
		case AV_PIX_FMT_UYVY422: return FourCC('U', 'Y', 'V', 'Y');
		case AV_PIX_FMT_YUV420P: return FourCC('I', '4', '2', '0');
		case AV_PIX_FMT_NV12: return FourCC('N', 'V', '1', '2');
		case AV_PIX_FMT_GRAY8: return FourCC('Y', '8', '0', '0');
		default: return 0;
		}
	default: return 0;
	}
}

uint32_t VideoSubtypeOfV4l2(uint32_t pixelFormat)
{
	switch (pixelFormat)
	{
	case V4L2_PIX_FMT_YUYV: return FourCC('Y', 'U', 'Y', '2');
	case V4L2_PIX_FMT_BGR24: return 20;
	case V4L2_PIX_FMT_YUV420: return FourCC('I', '4', '2', '0');
	default: return pixelFormat; // MJPG, H264, NV12, UYVY: the same code
	}
}

namespace
{

// WAVE format tags of the audio codecs; PCM tags tell their codecs apart by
// the sample size.
struct AudioTag
{
	AVCodecID codec;
	uint32_t tag;
	uint32_t bits;
};

const AudioTag audioTags[] = {{AV_CODEC_ID_PCM_S16LE, 1, 16}, {AV_CODEC_ID_PCM_S24LE, 1, 24},
	{AV_CODEC_ID_PCM_S32LE, 1, 32}, {AV_CODEC_ID_PCM_U8, 1, 8}, {AV_CODEC_ID_PCM_F32LE, 3, 32},
	{AV_CODEC_ID_PCM_F64LE, 3, 64}, {AV_CODEC_ID_MP3, 0x55, 0}, {AV_CODEC_ID_AAC, 0x1610, 0},
	{AV_CODEC_ID_AC3, 0x2000, 0}};

}

uint32_t AudioSubtype(AVCodecID codec)
{
	for (const AudioTag &entry : audioTags)
		if (entry.codec == codec) return entry.tag;
	return 0;
}

AVCodecID AudioCodecOfSubtype(uint32_t tag, uint32_t bitsPerSample)
{
	for (const AudioTag &entry : audioTags)
		if (entry.tag == tag && (entry.bits == 0 || entry.bits == bitsPerSample)) return entry.codec;
	return AV_CODEC_ID_NONE;
}

uint32_t InterlaceMode(AVFieldOrder order)
{
	switch (order)
	{
	case AV_FIELD_PROGRESSIVE: return 2;
	case AV_FIELD_TT:
	case AV_FIELD_TB: return 3;
	case AV_FIELD_BB:
	case AV_FIELD_BT: return 4;
	default: return 0;
	}
}

}
