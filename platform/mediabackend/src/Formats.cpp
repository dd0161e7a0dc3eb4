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

uint32_t AudioSubtype(AVCodecID codec)
{
	switch (codec)
	{
	case AV_CODEC_ID_PCM_S16LE:
	case AV_CODEC_ID_PCM_S24LE:
	case AV_CODEC_ID_PCM_S32LE:
	case AV_CODEC_ID_PCM_U8: return 1;
	case AV_CODEC_ID_PCM_F32LE:
	case AV_CODEC_ID_PCM_F64LE: return 3;
	case AV_CODEC_ID_MP3: return 0x55;
	case AV_CODEC_ID_AAC: return 0x1610;
	case AV_CODEC_ID_AC3: return 0x2000;
	default: return 0;
	}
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
