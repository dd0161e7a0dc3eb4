/*
 * Reads compressed packets out of a media file, decodes video packets handed in by a caller, and
 * turns raw pictures into bitmaps. The demuxer describes a stream as a codec record, and a video
 * decoder opened from such a record takes packets one at a time and delivers pictures. The decoder
 * and the raw converter share one bitmap layout and the same scaler settings. Each of the three is
 * made by an Open function that hands the object out only once its Init succeeded. Times are
 * counted in units of 100 nanoseconds, with -1 for an unknown one.
 */
#include "NMediaBackendDecoding.h"
#include "Formats.h"
#include "PictureConversion.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace NMediaBackend
{

namespace
{

// Pictures leave the back end as Windows bitmaps do: 24-bit BGR, rows
// padded to 4 bytes, the bottom row first.
size_t BitmapStride(uint32_t width)
{
	// Adding 3 and clearing the low two bits rounds up to a multiple of 4: a width of 5 gives 15
	// bytes, padded to 16, while a width of 4 gives 12 and stays 12.
	return (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
}

void ToBottomUp(uint8_t *bits, uint32_t width, uint32_t height, uint8_t *&firstRow, ptrdiff_t &pitch)
{
	pitch = -static_cast<ptrdiff_t>(BitmapStride(width));
	// The top row of the picture lies last in memory and the negative pitch walks back from it.
	// For 320 by 240 the stride is 960 and the first row starts at byte 229440. The height must be
	// at least 1, as height - 1 would wrap at 0.
	firstRow = bits + BitmapStride(width) * (height - 1);
}

class FileDemuxer final : public Demuxer
{
public:
	~FileDemuxer() override
	{
		// Both calls accept a pointer that is still null, so an object whose Init stopped halfway
		// is freed here as well.
		av_packet_free(&packet_);
		avformat_close_input(&context_);
	}
	int Init(const std::string &fileName)
	{
		int result = OpenFile(fileName, &context_);
		if (result != 0) return result;
		// Built only now because it needs the opened context; Read, Seek and Interrupt dereference
		// it and so may be called only after Init succeeded.
		packets_.emplace(context_);
		packet_ = av_packet_alloc();
		if (!packet_) return ENOMEM;
		info_ = DescribeFile(fileName, *context_);
		return 0;
	}
	const FileInfo &Info() const override { return info_; }
	bool Codec(int streamIndex, VideoCodec &codec) const override
	{
		if (streamIndex < 0 || static_cast<unsigned>(streamIndex) >= context_->nb_streams) return false;
		const AVStream *stream = context_->streams[streamIndex];
		const AVCodecParameters *parameters = stream->codecpar;
		if (parameters->codec_type != AVMEDIA_TYPE_VIDEO) return false;
		codec.fourcc = VideoSubtype(parameters->codec_id, parameters->format);
		// The stream's own code where its decoder answers to it, which the
		// decoder is then told as the session's is: ProRes decodes by the
		// profile its code names.
		if (codec.fourcc && VideoCodecOfSubtype(parameters->codec_tag) == parameters->codec_id)
			codec.fourcc = parameters->codec_tag;
		// Raw 24-bit pictures red first go out as bitmaps do, blue first.
		codec.redFirst = parameters->codec_id == AV_CODEC_ID_RAWVIDEO && parameters->format == AV_PIX_FMT_RGB24;
		// Comes after the choice of the stream's own code, so that it overrides whichever code was
		// picked above.
		if (codec.redFirst) codec.fourcc = Rgb24Subtype;
		codec.colour = ColourOf(*parameters);
		codec.width = static_cast<uint32_t>(parameters->width);
		codec.height = static_cast<uint32_t>(parameters->height);
		AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
		// The length of one frame is the inverse of the rate, in 100 nanosecond units: 30000/1001
		// frames a second gives 333667. It is 0 when neither rate is known.
		codec.frameDuration = rate.num > 0 && rate.den > 0 ? av_rescale(10000000, rate.den, rate.num) : 0;
		codec.extradata.assign(parameters->extradata, parameters->extradata + parameters->extradata_size);
		// libavformat marks raw pictures stored bottom-up (as DIBs are) so.
		static const char bottomUp[] = "BottomUp";
		const size_t extra = codec.extradata.size();
		// The array's size counts its closing zero, so the extradata must end with the word and
		// that zero, 9 bytes in all.
		codec.bottomUp = extra >= sizeof bottomUp &&
			std::memcmp(codec.extradata.data() + extra - sizeof bottomUp, bottomUp, sizeof bottomUp) == 0;
		// A stream without a code is refused, though the other fields have been filled in by then;
		// they mean nothing when this returns false.
		return codec.fourcc != 0;
	}
	bool Codec(int streamIndex, AudioCodec &codec) const override
	{
		if (streamIndex < 0 || static_cast<unsigned>(streamIndex) >= context_->nb_streams) return false;
		const AVStream *stream = context_->streams[streamIndex];
		StreamInfo info;
		const AVCodecParameters *parameters = stream->codecpar;
		if (!DescribeStream(stream, info) || info.video) return false;
		// Plain samples stored otherwise go out as a WAVE file's (Read
		// turns them so).
		if (const AVCodecID wave = WavePcm(parameters->codec_id); wave != AV_CODEC_ID_NONE)
			info.audioType.subtype = AudioSubtype(wave);
		if (info.audioType.subtype == 0) return false;
		codec.type = info.audioType;
		codec.blockAlign = static_cast<uint32_t>(parameters->block_align > 0 ? parameters->block_align : 0);
		// Bits become bytes, so 1411200 bits a second gives 176400; the clamp keeps a negative or
		// huge rate from wrapping in the 32-bit field.
		codec.bytesPerSecond =
			static_cast<uint32_t>(std::clamp<int64_t>(parameters->bit_rate / 8, 0, int64_t{UINT32_MAX}));
		codec.extradata.assign(parameters->extradata, parameters->extradata + parameters->extradata_size);
		return true;
	}
	int Read(Packet &packet) override
	{
		// This releases the packet of the previous call, so the data pointer handed out then is
		// valid only until the next Read.
		av_packet_unref(packet_);
		int result = packets_->Read(packet_);
		// The end of the file is 1, apart from the errno values, unless the file stopped short of
		// what it should hold, which is a failure.
		if (result == AVERROR_EOF) return CutShort(context_, *packets_) ? EPIPE : 1;
		if (result < 0) return result == AVERROR(ENOMEM) ? ENOMEM : EIO;
		const AVStream *stream = context_->streams[packet_->stream_index];
		packet.streamIndex = packet_->stream_index;
		packet.data = packet_->data;
		packet.size = static_cast<size_t>(packet_->size);
		if (WavePcm(stream->codecpar->codec_id) != AV_CODEC_ID_NONE)
		{
			// The samples are rewritten in place, which needs a buffer that nobody else shares.
			// Making it writable may move the data, so the pointer is taken again; the conversion
			// returns the new size.
			if (av_packet_make_writable(packet_) < 0) return ENOMEM;
			packet.data = packet_->data;
			packet.size = ToWavePcm(stream->codecpar->codec_id, packet_->data, packet.size);
		}
		// Counted from the file's start, as seeks count.
		packet.time = FileTime(*context_, *stream, packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts);
		packet.decodeTime = packet_->dts == AV_NOPTS_VALUE ? -1 : FileTime(*context_, *stream, packet_->dts);
		// Tells the caller that the time above was taken from the decode time, for want of a
		// presentation time.
		packet.decodeTimeOnly = packet_->pts == AV_NOPTS_VALUE;
		packet.discard = (packet_->flags & AV_PKT_FLAG_DISCARD) != 0;
		packet.duration = DurationOf(packet_->duration, stream->time_base);
		packet.key = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
		size_t trimSize = 0;
		const uint8_t *trim = av_packet_get_side_data(packet_, AV_PKT_DATA_SKIP_SAMPLES, &trimSize);
		// The side data starts with two little-endian 32-bit sample counts, to skip at the start
		// and to discard at the end. A block shorter than the full 10 bytes is ignored and both
		// counts are 0.
		packet.skipStart = trim && trimSize >= 10 ? AV_RL32(trim) : 0;
		packet.discardEnd = trim && trimSize >= 10 ? AV_RL32(trim + 4) : 0;
		return 0;
	}
	int Seek(int64_t time) override { return packets_->Seek(time) ? 0 : EIO; }
	void Interrupt(bool on) override { packets_->Interrupt(on); }

private:
	AVFormatContext *context_ = nullptr;
	std::optional<FilePackets> packets_;
	AVPacket *packet_ = nullptr;
	FileInfo info_;
};

AVPixelFormat RawFormat(uint32_t fourcc)
{
	switch (fourcc)
	{
	case FourCC('I', '4', '2', '0'):
	case FourCC('I', 'Y', 'U', 'V'): return AV_PIX_FMT_YUV420P;
	case FourCC('Y', 'U', 'Y', '2'): return AV_PIX_FMT_YUYV422;
	case FourCC('U', 'Y', 'V', 'Y'): return AV_PIX_FMT_UYVY422;
	case FourCC('N', 'V', '1', '2'): return AV_PIX_FMT_NV12;
	case FourCC('Y', '8', '0', '0'): return AV_PIX_FMT_GRAY8;
	default: return AV_PIX_FMT_NONE;
	}
}

class CodecDecoder final : public VideoDecoder
{
public:
	~CodecDecoder() override
	{
		av_frame_free(&frame_);
		av_packet_free(&packet_);
		avcodec_free_context(&context_);
	}
	int Init(const VideoCodec &codec)
	{
		packet_ = av_packet_alloc();
		frame_ = av_frame_alloc();
		if (!packet_ || !frame_) return ENOMEM;
		int error = OpenStreamCodec(VideoCodecOfSubtype(codec.fourcc), AVMEDIA_TYPE_VIDEO, codec.extradata,
			[&](AVCodecParameters &parameters)
			{
				// Codecs whose pictures do not say their size (Cinepak, the
				// Windows Media ones) take it from the stream.
				parameters.width = static_cast<int>(codec.width);
				parameters.height = static_cast<int>(codec.height);
				parameters.codec_tag = codec.fourcc;
				// The container's colour details, as the media session's
				// decoder has them: the decoder gives them to pictures that
				// do not say their own.
				parameters.color_range = RangeOf(codec.colour.range);
				parameters.color_space = MatrixOf(codec.colour.matrix);
			},
			&context_, codec.fromFile ? DecoderThreads::Frames : DecoderThreads::Slices);
		if (error) return error;
		// A stream that gives no size is taken as 320 by 240. OutputSize and the size check in
		// Decode both rest on these values, so a picture of another size ends in ERANGE.
		width_ = codec.width ? codec.width : 320;
		height_ = codec.height ? codec.height : 240;
		return 0;
	}
	size_t OutputSize() const override { return BitmapStride(width_) * height_; }
	int Decode(const uint8_t *data, size_t size, const PacketTimes &times, const Deliver &deliver) override
	{
		return DecodePacket(context_, packet_, frame_, data, size, times,
			[&](AVFrame *frame)
			{
				// Stretching a picture of another size to the stream's would
				// make each one cost what the stream's size costs, whatever
				// its own; cutting it would lose part of it.
				if (frame->width != static_cast<int>(width_) || frame->height != static_cast<int>(height_))
					return ERANGE;
				int64_t frameTime = frame->best_effort_timestamp == AV_NOPTS_VALUE ? -1 : frame->best_effort_timestamp;
				// The picture is converted only when deliver calls the inner function, straight
				// into the buffer it passes, which must hold OutputSize bytes. The function refers
				// to the current frame and must not be kept after deliver returns.
				return deliver(frameTime,
					[&](uint8_t *bits)
					{
						uint8_t *firstRow;
						ptrdiff_t pitch;
						ToBottomUp(bits, width_, height_, firstRow, pitch);
						return pictures_.Convert(*frame, firstRow, pitch);
					});
			});
	}
	void Flush() override
	{
		// Drops the pictures and references the decoder still holds, so that packets from another
		// position can follow; the codec stays open.
		avcodec_flush_buffers(context_);
	}

private:
	AVCodecContext *context_ = nullptr;
	AVPacket *packet_ = nullptr;
	AVFrame *frame_ = nullptr;
	// The same conversion as the media session's, so that both paths give
	// the same pictures.
	PictureConverter pictures_{AV_PIX_FMT_BGR24, SWS_BICUBIC};
	uint32_t width_ = 0, height_ = 0;
};

class BgrConverter final : public RgbConverter
{
public:
	int Init(uint32_t fourcc, uint32_t width, uint32_t height, const ColourDetails &colour)
	{
		format_ = RawFormat(fourcc);
		// A zero height would break the row arithmetic of ToBottomUp. At the upper limit a bitmap
		// takes 49152 * 16384 = 805306368 bytes, which still fits a signed 32-bit number.
		if (format_ == AV_PIX_FMT_NONE || width == 0 || height == 0 || width > 16384 || height > 16384) return EINVAL;
		width_ = width;
		height_ = height;
		range_ = RangeOf(colour.range);
		space_ = MatrixOf(colour.matrix);
		return 0;
	}
	size_t OutputSize() const override { return BitmapStride(width_) * height_; }
	int Convert(const uint8_t *src, size_t srcSize, uint8_t *dst, size_t dstSize) override
	{
		// Only the destination is checked here; the source's size goes along to ConvertRaw.
		if (dstSize < OutputSize()) return EINVAL;
		uint8_t *firstRow;
		ptrdiff_t pitch;
		ToBottomUp(dst, width_, height_, firstRow, pitch);
		return pictures_.ConvertRaw(format_, range_, space_, static_cast<int>(width_), static_cast<int>(height_), src,
			srcSize, firstRow, pitch);
	}

private:
	PictureConverter pictures_{AV_PIX_FMT_BGR24, SWS_BICUBIC};
	AVPixelFormat format_ = AV_PIX_FMT_NONE;
	AVColorRange range_ = AVCOL_RANGE_UNSPECIFIED;
	AVColorSpace space_ = AVCOL_SPC_UNSPECIFIED;
	uint32_t width_ = 0, height_ = 0;
};

}

int Demuxer::Open(const std::string &fileName, std::unique_ptr<Demuxer> &demuxer)
{
	auto file = std::make_unique<FileDemuxer>();
	int result = file->Init(fileName);
	// On failure the caller's pointer is left as it was, and the half-opened file is closed as the
	// local object goes.
	if (result == 0) demuxer = std::move(file);
	return result;
}

int VideoDecoder::Open(const VideoCodec &codec, std::unique_ptr<VideoDecoder> &decoder)
{
	auto made = std::make_unique<CodecDecoder>();
	int result = made->Init(codec);
	if (result == 0) decoder = std::move(made);
	return result;
}

bool IsRawFourCC(uint32_t fourcc)
{
	return RawFormat(fourcc) != AV_PIX_FMT_NONE;
}

size_t RawSize(uint32_t fourcc, uint32_t width, uint32_t height)
{
	AVPixelFormat format = RawFormat(fourcc);
	if (format == AV_PIX_FMT_NONE || width == 0 || height == 0) return 0;
	// An alignment of 1 means rows without padding, unlike the bitmaps given out: I420 at 320 by
	// 240 takes 76800 + 2 * 19200 = 115200 bytes. A size the library rejects becomes 0, as for an
	// unknown code.
	int size = av_image_get_buffer_size(format, static_cast<int>(width), static_cast<int>(height), 1);
	return size < 0 ? 0 : static_cast<size_t>(size);
}

int RgbConverter::Open(uint32_t fourcc, uint32_t width, uint32_t height, const ColourDetails &colour,
	std::unique_ptr<RgbConverter> &converter)
{
	auto made = std::make_unique<BgrConverter>();
	int result = made->Init(fourcc, width, height, colour);
	if (result == 0) converter = std::move(made);
	return result;
}

}
