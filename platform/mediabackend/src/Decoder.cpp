#include "NMediaBackend.h"
#include "AudioRuns.h"
#include "Formats.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
#include <libavutil/opt.h>
}

namespace NMediaBackend
{

namespace
{

constexpr AVRational hundredNanoseconds = {1, 10000000};

struct PacketFree
{
	void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

struct Stream
{
	AVStream *stream = nullptr;
	AVCodecContext *codec = nullptr;
	AVFrame *frame = nullptr;
	std::deque<PacketPtr> packets;
	bool flushed = false; // the decoder was told the packets have ended
	int64_t dropBefore = -1;
	// Video
	SwsContext *scaler = nullptr;
	AVPixelFormat scalerFormat = AV_PIX_FMT_NONE;
	bool scalerFullRange = false;
	int64_t frameDuration = 0;
	// Audio
	AudioRuns audio;

	~Stream()
	{
		sws_freeContext(scaler);
		av_frame_free(&frame);
		avcodec_free_context(&codec);
	}
};

class FileDecoder : public Decoder
{
public:
	explicit FileDecoder(AVFormatContext *context) : context_(context) {}
	~FileDecoder() override
	{
		streams_.clear();
		avformat_close_input(&context_);
	}

	int AddVideo(int streamIndex) override
	{
		Stream *stream = nullptr;
		int error = AddStream(streamIndex, AVMEDIA_TYPE_VIDEO, stream);
		if (error) return error;
		AVRational rate = stream->stream->avg_frame_rate;
		if (rate.num > 0 && rate.den > 0) stream->frameDuration = av_rescale_q(1, av_inv_q(rate), hundredNanoseconds);
		return 0;
	}

	int AddAudio(int streamIndex, const AudioOutput &output) override
	{
		Stream *stream = nullptr;
		int error = AddStream(streamIndex, AVMEDIA_TYPE_AUDIO, stream);
		if (error) return error;
		return stream->audio.Open(stream->codec->sample_rate, output, -1);
	}

	void VideoSize(int streamIndex, uint32_t &width, uint32_t &height) const override
	{
		auto it = streams_.find(streamIndex);
		width = it == streams_.end() ? 0 : static_cast<uint32_t>(it->second->codec->width);
		height = it == streams_.end() ? 0 : static_cast<uint32_t>(it->second->codec->height);
	}

	int ReadVideo(int streamIndex, uint8_t *firstRow, ptrdiff_t pitch, int64_t &time, int64_t &duration) override
	{
		auto it = streams_.find(streamIndex);
		if (it == streams_.end() || it->second->codec->codec_type != AVMEDIA_TYPE_VIDEO) return EINVAL;
		Stream &stream = *it->second;
		for (;;)
		{
			int error = NextFrame(stream);
			if (error) return error;
			AVFrame *frame = stream.frame;
			time = FrameTime(stream);
			duration = stream.frameDuration ? stream.frameDuration : DurationOf(frame->pkt_duration, stream.stream->time_base);
			if (stream.dropBefore >= 0 && time < stream.dropBefore) continue;
			stream.dropBefore = -1;
			int width = stream.codec->width, height = stream.codec->height;
			if (frame->width != width || frame->height != height) return EINVAL;
			error = PrepareScaler(stream, static_cast<AVPixelFormat>(frame->format), frame->color_range == AVCOL_RANGE_JPEG);
			if (error) return error;
			uint8_t *planes[4] = {firstRow, nullptr, nullptr, nullptr};
			int strides[4] = {static_cast<int>(pitch), 0, 0, 0};
			sws_scale(stream.scaler, frame->data, frame->linesize, 0, height, planes, strides);
			return 0;
		}
	}

	int ReadAudio(int streamIndex, std::vector<uint8_t> &samples, int64_t &time, int64_t &duration) override
	{
		auto it = streams_.find(streamIndex);
		if (it == streams_.end() || it->second->codec->codec_type != AVMEDIA_TYPE_AUDIO) return EINVAL;
		Stream &stream = *it->second;
		for (;;)
		{
			int error = NextFrame(stream);
			const AVFrame *frame = error ? nullptr : stream.frame;
			if (error && error != ENODATA) return error;
			if (!frame && stream.audio.Drained()) return ENODATA;
			error = stream.audio.Convert(frame, frame ? FrameTime(stream) : -1, samples, time);
			if (error) return error;
			if (samples.empty()) continue;
			duration = stream.audio.Duration(samples.size());
			return 0;
		}
	}

	int Seek(int64_t position) override
	{
		if (!SeekFile(context_, position)) return EINVAL;
		for (auto &entry : streams_)
		{
			Stream &stream = *entry.second;
			stream.packets.clear();
			avcodec_flush_buffers(stream.codec);
			stream.flushed = false;
			stream.dropBefore = position;
			if (stream.codec->codec_type == AVMEDIA_TYPE_AUDIO) stream.audio.Restart(position);
		}
		ended_ = false;
		return 0;
	}

private:
	AVFormatContext *context_;
	std::map<int, std::unique_ptr<Stream>> streams_;
	bool ended_ = false;

	int AddStream(int streamIndex, AVMediaType type, Stream *&added)
	{
		if (streamIndex < 0 || static_cast<unsigned>(streamIndex) >= context_->nb_streams || streams_.count(streamIndex))
			return EINVAL;
		AVStream *avStream = context_->streams[streamIndex];
		if (avStream->codecpar->codec_type != type) return EINVAL;
		auto stream = std::make_unique<Stream>();
		stream->stream = avStream;
		stream->frame = av_frame_alloc();
		if (!stream->frame) return ENOMEM;
		int error = OpenCodec(avStream->codecpar->codec_id, *avStream->codecpar, avStream->time_base, &stream->codec);
		if (error) return error;
		avStream->discard = AVDISCARD_DEFAULT;
		added = stream.get();
		streams_[streamIndex] = std::move(stream);
		// Packets of streams nobody reads are not kept.
		for (unsigned i = 0; i < context_->nb_streams; ++i)
			if (!streams_.count(static_cast<int>(i))) context_->streams[i]->discard = AVDISCARD_ALL;
		return 0;
	}

	// The scaler for this picture format, made once: the full-range (J)
	// formats become their plain twins with the range set, as ffmpeg does.
	int PrepareScaler(Stream &stream, AVPixelFormat format, bool fullRange)
	{
		switch (format)
		{
		case AV_PIX_FMT_YUVJ420P: format = AV_PIX_FMT_YUV420P, fullRange = true; break;
		case AV_PIX_FMT_YUVJ422P: format = AV_PIX_FMT_YUV422P, fullRange = true; break;
		case AV_PIX_FMT_YUVJ444P: format = AV_PIX_FMT_YUV444P, fullRange = true; break;
		case AV_PIX_FMT_YUVJ440P: format = AV_PIX_FMT_YUV440P, fullRange = true; break;
		default: break;
		}
		if (stream.scaler && format == stream.scalerFormat && fullRange == stream.scalerFullRange) return 0;
		sws_freeContext(stream.scaler);
		int width = stream.codec->width, height = stream.codec->height;
		stream.scaler = sws_getContext(width, height, format, width, height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr,
			nullptr, nullptr);
		if (!stream.scaler) return EINVAL;
		stream.scalerFormat = format;
		stream.scalerFullRange = fullRange;
		if (fullRange)
		{
			const int *coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
			sws_setColorspaceDetails(stream.scaler, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
		}
		return 0;
	}

	int64_t FrameTime(const Stream &stream) const
	{
		int64_t pts = stream.frame->best_effort_timestamp;
		if (pts == AV_NOPTS_VALUE) pts = stream.frame->pts;
		int64_t start = context_->start_time == AV_NOPTS_VALUE ? 0 : context_->start_time;
		return TimeSince(pts, stream.stream->time_base, start, AV_TIME_BASE_Q);
	}

	// Reads packets until one of stream arrives, queuing those of the
	// other streams.  ENODATA at the end of the file.
	int NextPacket(Stream &stream, PacketPtr &packet)
	{
		while (stream.packets.empty())
		{
			if (ended_) return ENODATA;
			PacketPtr read(av_packet_alloc());
			if (!read) return ENOMEM;
			int result = av_read_frame(context_, read.get());
			if (result == AVERROR_EOF)
			{
				ended_ = true;
				return ENODATA;
			}
			if (result < 0) return EINVAL;
			// An empty packet would tell the decoder that the stream ended.
			auto it = streams_.find(read->stream_index);
			if (it != streams_.end() && read->size > 0) it->second->packets.push_back(std::move(read));
		}
		packet = std::move(stream.packets.front());
		stream.packets.pop_front();
		return 0;
	}

	// The next decoded frame of stream in stream.frame; ENODATA when the
	// stream has no more.
	int NextFrame(Stream &stream)
	{
		for (;;)
		{
			int result = avcodec_receive_frame(stream.codec, stream.frame);
			if (result == 0) return 0;
			if (result == AVERROR_EOF) return ENODATA;
			if (result != AVERROR(EAGAIN)) return EINVAL;
			PacketPtr packet;
			int error = NextPacket(stream, packet);
			if (error == ENODATA)
			{
				if (stream.flushed) return ENODATA;
				stream.flushed = true;
				avcodec_send_packet(stream.codec, nullptr);
				continue;
			}
			if (error) return error;
			// A damaged packet is skipped, as players do.
			result = avcodec_send_packet(stream.codec, packet.get());
			if (result < 0 && result != AVERROR_INVALIDDATA) return EINVAL;
		}
	}
};

}

int Decoder::Open(const std::string &fileName, std::unique_ptr<Decoder> &decoder)
{
	AVFormatContext *context = nullptr;
	int error = OpenFile(fileName, &context);
	if (error) return error;
	decoder.reset(new (std::nothrow) FileDecoder(context));
	if (!decoder)
	{
		avformat_close_input(&context);
		return ENOMEM;
	}
	return 0;
}

}
