/*
 * Translates FFmpeg's codec, pixel format, colour and field order values to and from the numeric
 * codes that media subtypes, WAVE headers and V4L2 use. The codec lookups scan small constant
 * tables from the top and stop at the first match, so the order of rows is part of the result. A
 * codec lookup that finds nothing gives 0 or AV_CODEC_ID_NONE rather than an error, which callers
 * have to check for. Big-endian and signed 8-bit PCM has no WAVE tag here; it goes through WavePcm
 * for the codec and ToWavePcm for the bytes, both driven by one table.
 */
#include "Formats.h"

#include <algorithm>

#include <linux/videodev2.h>

namespace NMediaBackend
{

namespace
{

// The four-character codes of the compressed video codecs.  A codec's first
// entry is the code its streams are given; later ones are other names its
// decoder answers to.
struct VideoTag
{
	AVCodecID codec;
	uint32_t fourcc;
};

// Codes are compared exactly, so a spelling in another case needs its own row, as H264 and h264
// have. Add a new alias below its codec's first row: put above it, the alias would become what
// VideoSubtype returns.
const VideoTag videoTags[] = {{AV_CODEC_ID_H264, FourCC('H', '2', '6', '4')},
	{AV_CODEC_ID_H264, FourCC('h', '2', '6', '4')}, {AV_CODEC_ID_H264, FourCC('A', 'V', 'C', '1')},
	{AV_CODEC_ID_H264, FourCC('a', 'v', 'c', '1')}, {AV_CODEC_ID_HEVC, FourCC('H', 'E', 'V', 'C')},
	{AV_CODEC_ID_MJPEG, FourCC('M', 'J', 'P', 'G')}, {AV_CODEC_ID_MPEG4, FourCC('M', 'P', '4', 'V')},
	{AV_CODEC_ID_MPEG1VIDEO, FourCC('M', 'P', 'G', '1')}, {AV_CODEC_ID_MPEG2VIDEO, FourCC('M', 'P', 'G', '2')},
	{AV_CODEC_ID_MSMPEG4V2, FourCC('M', 'P', '4', '2')}, {AV_CODEC_ID_MSMPEG4V3, FourCC('M', 'P', '4', '3')},
	{AV_CODEC_ID_WMV1, FourCC('W', 'M', 'V', '1')}, {AV_CODEC_ID_WMV2, FourCC('W', 'M', 'V', '2')},
	{AV_CODEC_ID_H263, FourCC('H', '2', '6', '3')}, {AV_CODEC_ID_FLV1, FourCC('F', 'L', 'V', '1')},
	{AV_CODEC_ID_VP8, FourCC('V', 'P', '8', '0')}, {AV_CODEC_ID_VP9, FourCC('V', 'P', '9', '0')},
	{AV_CODEC_ID_AV1, FourCC('A', 'V', '0', '1')}, {AV_CODEC_ID_THEORA, FourCC('T', 'H', 'E', 'O')},
	{AV_CODEC_ID_HUFFYUV, FourCC('H', 'F', 'Y', 'U')}, {AV_CODEC_ID_FFVHUFF, FourCC('F', 'F', 'V', 'H')},
	{AV_CODEC_ID_FFV1, FourCC('F', 'F', 'V', '1')}, {AV_CODEC_ID_CINEPAK, FourCC('c', 'v', 'i', 'd')},
	{AV_CODEC_ID_PRORES, FourCC('a', 'p', 'c', 'n')}, {AV_CODEC_ID_PRORES, FourCC('a', 'p', 'c', 'h')},
	{AV_CODEC_ID_PRORES, FourCC('a', 'p', 'c', 's')}, {AV_CODEC_ID_PRORES, FourCC('a', 'p', 'c', 'o')},
	{AV_CODEC_ID_PRORES, FourCC('a', 'p', '4', 'h')}, {AV_CODEC_ID_PRORES, FourCC('a', 'p', '4', 'x')}};

}

// The pixel format counts for raw video only; for a compressed codec it is ignored.
uint32_t VideoSubtype(AVCodecID codec, int pixelFormat)
{
	if (codec == AV_CODEC_ID_RAWVIDEO)
	{
		switch (pixelFormat)
		{
		case AV_PIX_FMT_BGR24: return Rgb24Subtype;
		case AV_PIX_FMT_BGRA:
		// Both layouts share one code, so the result no longer tells whether the fourth byte holds
		// alpha.
		case AV_PIX_FMT_BGR0: return 22;
		case AV_PIX_FMT_YUYV422: return FourCC('Y', 'U', 'Y', '2');
		case AV_PIX_FMT_UYVY422: return FourCC('U', 'Y', 'V', 'Y');
		case AV_PIX_FMT_YUV420P: return FourCC('I', '4', '2', '0');
		case AV_PIX_FMT_NV12: return FourCC('N', 'V', '1', '2');
		case AV_PIX_FMT_GRAY8: return FourCC('Y', '8', '0', '0');
		default: return 0;
		}
	}
	for (const VideoTag &entry : videoTags)
		if (entry.codec == codec) return entry.fourcc;
	return 0;
}

// Knows compressed codes only. A raw one such as YUY2 or NV12 also gives AV_CODEC_ID_NONE, so that
// result alone does not mean the subtype is unknown.
AVCodecID VideoCodecOfSubtype(uint32_t fourcc)
{
	for (const VideoTag &entry : videoTags)
		if (entry.fourcc == fourcc) return entry.codec;
	return AV_CODEC_ID_NONE;
}

uint32_t VideoSubtypeOfV4l2(uint32_t pixelFormat)
{
	switch (pixelFormat)
	{
	case V4L2_PIX_FMT_YUYV: return FourCC('Y', 'U', 'Y', '2');
	case V4L2_PIX_FMT_BGR24: return Rgb24Subtype;
	case V4L2_PIX_FMT_YUV420: return FourCC('I', '4', '2', '0');
	// Unlike VideoSubtype, this never reports an unknown format as 0: the code comes back
	// unchanged.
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
	// Bits per sample; 0 accepts any sample size.
	uint32_t bits;
};

// Codecs without a registered tag (FLAC, Opus, Vorbis) go by the ones
// libavformat gives them in WAVE and AVI files.
const AudioTag audioTags[] = {{AV_CODEC_ID_PCM_S16LE, 1, 16}, {AV_CODEC_ID_PCM_S24LE, 1, 24},
	{AV_CODEC_ID_PCM_S32LE, 1, 32}, {AV_CODEC_ID_PCM_U8, 1, 8}, {AV_CODEC_ID_PCM_F32LE, 3, 32},
	{AV_CODEC_ID_PCM_F64LE, 3, 64}, {AV_CODEC_ID_ADPCM_MS, 2, 0}, {AV_CODEC_ID_PCM_ALAW, 6, 0},
	{AV_CODEC_ID_PCM_MULAW, 7, 0}, {AV_CODEC_ID_ADPCM_IMA_WAV, 0x11, 0}, {AV_CODEC_ID_GSM_MS, 0x31, 0},
	{AV_CODEC_ID_MP2, 0x50, 0}, {AV_CODEC_ID_MP3, 0x55, 0}, {AV_CODEC_ID_WMAV1, 0x160, 0},
	{AV_CODEC_ID_WMAV2, 0x161, 0}, {AV_CODEC_ID_AAC, 0x1610, 0}, {AV_CODEC_ID_AC3, 0x2000, 0},
	{AV_CODEC_ID_VORBIS, 0x566F, 0}, {AV_CODEC_ID_OPUS, 0x704F, 0}, {AV_CODEC_ID_FLAC, 0xF1AC, 0}};

}

// The sample size is lost here: 16-bit and 24-bit integer PCM both give 1. To get the codec back,
// AudioCodecOfSubtype needs the bits as well.
uint32_t AudioSubtype(AVCodecID codec)
{
	for (const AudioTag &entry : audioTags)
		if (entry.codec == codec) return entry.tag;
	return 0;
}

AVCodecID AudioCodecOfSubtype(uint32_t tag, uint32_t bitsPerSample)
{
	// Tag 1 with 24 bits finds PCM_S24LE, and tag 1 with 20 bits finds nothing, while tag 0x55 is
	// MP3 whatever the bits say.
	for (const AudioTag &entry : audioTags)
		if (entry.tag == tag && (entry.bits == 0 || entry.bits == bitsPerSample)) return entry.codec;
	return AV_CODEC_ID_NONE;
}

namespace
{

// Plain PCM codecs whose samples a WAVE file stores otherwise (big-endian
// in AIFF, AU, CAF and RIFX; 8-bit signed in AIFF, AU and CAF), and the
// WAVE file's codec of the same samples.
struct StoredPcm
{
	AVCodecID stored, wave;
	// Bytes per sample. A width of 1 also marks the row that differs by sign instead of byte
	// order.
	size_t width;
};

const StoredPcm storedPcm[] = {{AV_CODEC_ID_PCM_S16BE, AV_CODEC_ID_PCM_S16LE, 2},
	{AV_CODEC_ID_PCM_S24BE, AV_CODEC_ID_PCM_S24LE, 3}, {AV_CODEC_ID_PCM_S32BE, AV_CODEC_ID_PCM_S32LE, 4},
	{AV_CODEC_ID_PCM_F32BE, AV_CODEC_ID_PCM_F32LE, 4}, {AV_CODEC_ID_PCM_F64BE, AV_CODEC_ID_PCM_F64LE, 8},
	{AV_CODEC_ID_PCM_S8, AV_CODEC_ID_PCM_U8, 1}};

}

// PCM that is already in WAVE form gives AV_CODEC_ID_NONE too, since it is not in the stored
// column.
AVCodecID WavePcm(AVCodecID stored)
{
	for (const StoredPcm &entry : storedPcm)
		if (entry.stored == stored) return entry.wave;
	return AV_CODEC_ID_NONE;
}

AVCodecID BigEndianPcm(AVCodecID wave)
{
	// The width test leaves out PCM_U8, whose partner PCM_S8 differs in sign and has no byte
	// order.
	for (const StoredPcm &entry : storedPcm)
		if (entry.wave == wave && entry.width > 1) return entry.stored;
	return AV_CODEC_ID_NONE;
}

// Converts in place and returns the number of bytes to use. Both conversions undo themselves, so
// running a buffer through twice restores the stored form.
size_t ToWavePcm(AVCodecID stored, uint8_t *data, size_t size)
{
	for (const StoredPcm &entry : storedPcm)
	{
		if (entry.stored != stored) continue;
		// Drops a partial sample at the end, as the loop would otherwise reverse bytes beyond the
		// buffer: 10 bytes of 24-bit samples become 9.
		size -= size % entry.width;
		for (uint8_t *sample = data; sample < data + size; sample += entry.width)
		{
			// Flipping the top bit shifts signed values up by 128: -128 (0x80) becomes 0, 0
			// becomes 0x80 and 127 (0x7F) becomes 0xFF.
			if (entry.width == 1) *sample ^= 0x80;
			else std::reverse(sample, sample + entry.width);
		}
		return size;
	}
	// A codec outside the table keeps its data and its full size, partial sample included.
	return size;
}

ColourDetails ColourOf(const AVCodecParameters &parameters)
{
	ColourDetails colour;
	if (parameters.color_range == AVCOL_RANGE_JPEG) colour.range = ColourRange::Full;
	else if (parameters.color_range == AVCOL_RANGE_MPEG) colour.range = ColourRange::Limited;
	// A colour space not listed leaves the matrix as ColourDetails initialises it, and the same
	// goes for an unspecified range above.
	switch (parameters.color_space)
	{
	case AVCOL_SPC_BT709: colour.matrix = ColourMatrix::Bt709; break;
	case AVCOL_SPC_BT470BG:
	case AVCOL_SPC_SMPTE170M: colour.matrix = ColourMatrix::Bt601; break;
	case AVCOL_SPC_SMPTE240M: colour.matrix = ColourMatrix::Smpte240m; break;
	case AVCOL_SPC_BT2020_NCL:
	case AVCOL_SPC_BT2020_CL: colour.matrix = ColourMatrix::Bt2020; break;
	default: break;
	}
	return colour;
}

// Reverses the range half of ColourOf; any other value becomes unspecified instead of a guess.
AVColorRange RangeOf(ColourRange range)
{
	switch (range)
	{
	case ColourRange::Full: return AVCOL_RANGE_JPEG;
	case ColourRange::Limited: return AVCOL_RANGE_MPEG;
	default: return AVCOL_RANGE_UNSPECIFIED;
	}
}

// Not an exact inverse of ColourOf, which merges some spaces: BT470BG comes back as SMPTE170M, and
// BT2020_CL as BT2020_NCL.
AVColorSpace MatrixOf(ColourMatrix matrix)
{
	switch (matrix)
	{
	case ColourMatrix::Bt709: return AVCOL_SPC_BT709;
	case ColourMatrix::Bt601: return AVCOL_SPC_SMPTE170M;
	case ColourMatrix::Smpte240m: return AVCOL_SPC_SMPTE240M;
	case ColourMatrix::Bt2020: return AVCOL_SPC_BT2020_NCL;
	default: return AVCOL_SPC_UNSPECIFIED;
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
	// An undeclared field order gives 0, which keeps it distinct from progressive, 2.
	default: return 0;
	}
}

}
