#include "NMediaBackend.h"
#include "AudioRuns.h"
#include "Formats.h"
#include "PictureConversion.h"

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

// How much of a stream may wait, undecoded, while another stream is read:
// a reader that takes one stream far ahead of the other, or that reads a
// file whose streams lie far apart, is told so rather than filling memory.
// The lag is counted as the reader sees it, from the end of what was given
// of the waiting stream to the end of what the reader took of the stream
// left untaken: a video decoder that holds pictures back for reordering
// reads the file further than the picture waited for.
constexpr size_t queueBoundBytes = 64u << 20;
constexpr int64_t queueBoundLag = 8 * 10000000LL;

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
	size_t queuedBytes = 0;
	bool flushed = false; // the decoder was told the packets have ended
	bool dropped = false; // nobody reads it on
	int64_t dropBefore = -1;
	// The end of what was given of the stream, and of what its reader took;
	// -1 none yet.
	int64_t given = -1, taken = -1;
	// Video
	PictureConverter pictures{AV_PIX_FMT_BGR24, SWS_BICUBIC};
	int width = 0, height = 0; // what the stream's readers were told
	int64_t frameDuration = 0;
	// Audio
	AudioRuns audio;

	~Stream()
	{
		av_frame_free(&frame);
		avcodec_free_context(&codec);
	}
};

class FileDecoder : public Decoder
{
public:
	FileDecoder(AVFormatContext *context, bool live) : context_(context), live_(live), packets_(context) {}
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
		stream->width = stream->codec->width;
		stream->height = stream->codec->height;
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
		width = it == streams_.end() ? 0 : static_cast<uint32_t>(it->second->width);
		height = it == streams_.end() ? 0 : static_cast<uint32_t>(it->second->height);
	}

	int ReadVideo(int streamIndex, uint8_t *firstRow, ptrdiff_t pitch, int64_t &time, int64_t &duration) override
	{
		auto it = streams_.find(streamIndex);
		if (it == streams_.end() || it->second->codec->codec_type != AVMEDIA_TYPE_VIDEO) return EINVAL;
		Stream &stream = *it->second;
		for (;;)
		{
			int error = NextFrame(stream);
			if (error) return Ended(error);
			AVFrame *frame = stream.frame;
			time = FrameTime(stream);
			duration = stream.frameDuration ? stream.frameDuration : DurationOf(frame->pkt_duration, stream.stream->time_base);
			// A picture of no known time (the last one a decoder that
			// reorders gives) is never before the position, as the graph
			// has it.
			if (stream.dropBefore >= 0 && time != -1 && time < stream.dropBefore) continue;
			stream.dropBefore = -1;
			// Stretching a picture of another size to the stream's would
			// make each one cost what the stream's size costs, whatever its
			// own; cutting it would lose part of it.
			if (frame->width != stream.width || frame->height != stream.height || !firstRow) return ERANGE;
			error = stream.pictures.Convert(*frame, firstRow, pitch);
			if (error) return error == ENOMEM ? ENOMEM : EBADMSG;
			Given(stream, time, duration);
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
			if (!frame && stream.audio.Drained()) return Ended(ENODATA);
			error = stream.audio.Convert(frame, frame ? FrameTime(stream) : -1, samples, time);
			if (error) return error == ENOMEM ? ENOMEM : EBADMSG;
			if (samples.empty()) continue;
			duration = stream.audio.Duration(samples.size());
			Given(stream, time, duration);
			return 0;
		}
	}

	void Taken(int streamIndex, int64_t end) override
	{
		auto it = streams_.find(streamIndex);
		if (it != streams_.end()) it->second->taken = end;
	}

	int Seek(int64_t position) override
	{
		// The streams read are all read again, so that the seek reads ahead
		// what they need.
		for (auto &entry : streams_) entry.second->stream->discard = AVDISCARD_DEFAULT;
		if (!packets_.Seek(position)) return EINVAL;
		for (auto &entry : streams_)
		{
			Stream &stream = *entry.second;
			stream.packets.clear();
			stream.queuedBytes = 0;
			RestartCodec(stream);
			stream.flushed = false;
			stream.dropBefore = position;
			stream.dropped = false;
			stream.given = stream.taken = -1;
			if (stream.codec->codec_type == AVMEDIA_TYPE_AUDIO) stream.audio.Restart(position);
		}
		ended_ = false;
		cutShort_ = false;
		return 0;
	}

	void Interrupt() override { packets_.Interrupt(true); }

	void Drop(int streamIndex) override
	{
		auto it = streams_.find(streamIndex);
		if (it == streams_.end()) return;
		Stream &stream = *it->second;
		stream.dropped = true;
		stream.packets.clear();
		stream.queuedBytes = 0;
		stream.stream->discard = AVDISCARD_ALL;
	}

private:
	AVFormatContext *context_;
	const bool live_;
	FilePackets packets_;
	std::map<int, std::unique_ptr<Stream>> streams_;
	bool ended_ = false;
	// The file ended before what it says it holds.
	bool cutShort_ = false;

	// A stream's end is a failure in a file cut short, once the stream
	// gave everything the file holds.
	int Ended(int error) const
	{
		return error == ENODATA && cutShort_ ? EPIPE : error;
	}

	// A sound decoder starts over as it first started: a flush leaves
	// state behind (AAC's window shapes, AC-3's), and sound read again
	// from a time would differ from its first read.  Pictures need no more
	// than the flush.
	static void RestartCodec(Stream &stream)
	{
		AVCodecContext *fresh = nullptr;
		const AVStream &avStream = *stream.stream;
		if (stream.codec->codec_type == AVMEDIA_TYPE_AUDIO &&
			OpenCodec(avStream.codecpar->codec_id, *avStream.codecpar, avStream.time_base, &fresh) == 0)
		{
			avcodec_free_context(&stream.codec);
			stream.codec = fresh;
			return;
		}
		avcodec_free_context(&fresh);
		avcodec_flush_buffers(stream.codec);
	}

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
		const DecoderThreads threads = type != AVMEDIA_TYPE_VIDEO ? DecoderThreads::None
			: live_ ? DecoderThreads::Slices : DecoderThreads::Frames;
		int error =
			OpenCodec(avStream->codecpar->codec_id, *avStream->codecpar, avStream->time_base, &stream->codec, threads);
		if (error) return error;
		avStream->discard = AVDISCARD_DEFAULT;
		added = stream.get();
		streams_[streamIndex] = std::move(stream);
		// Packets of streams nobody reads are not kept.
		for (unsigned i = 0; i < context_->nb_streams; ++i)
			if (!streams_.count(static_cast<int>(i))) context_->streams[i]->discard = AVDISCARD_ALL;
		return 0;
	}

	int64_t FrameTime(const Stream &stream) const
	{
		int64_t pts = stream.frame->best_effort_timestamp;
		if (pts == AV_NOPTS_VALUE) pts = stream.frame->pts;
		return FileTime(*context_, *stream.stream, pts);
	}

	// The time of a queued packet, counted as frame times are; -1 when it
	// has none.
	int64_t PacketTime(const Stream &stream, const AVPacket &packet) const
	{
		return FileTime(*context_, *stream.stream, packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts);
	}

	static void Given(Stream &stream, int64_t time, int64_t duration)
	{
		stream.given = time < 0 ? -1 : time + (duration > 0 ? duration : 0);
	}

	// Whether the untaken stream may hold no more while waiting is read.
	// Until its reader took anything the untaken stream stands at its first
	// queued packet; until anything was given of it the waiting one stands
	// at the untaken stream's last, as far as the file was read.
	bool AtBound(const Stream &untaken, const Stream &waiting) const
	{
		if (untaken.queuedBytes >= queueBoundBytes) return true;
		if (untaken.packets.empty()) return false;
		int64_t behind = untaken.taken >= 0 ? untaken.taken : PacketTime(untaken, *untaken.packets.front());
		int64_t ahead = waiting.given >= 0 ? waiting.given : PacketTime(untaken, *untaken.packets.back());
		return behind >= 0 && ahead >= 0 && ahead - behind > queueBoundLag;
	}

	// Reads packets until one of stream arrives, queuing those of the
	// other streams.  ENODATA at the end of the file; ENOBUFS, having read
	// nothing, while another stream's queue is at its bound.
	int NextPacket(Stream &stream, PacketPtr &packet)
	{
		while (stream.packets.empty())
		{
			if (ended_) return ENODATA;
			for (const auto &entry : streams_)
				if (entry.second.get() != &stream && AtBound(*entry.second, stream)) return ENOBUFS;
			PacketPtr read(av_packet_alloc());
			if (!read) return ENOMEM;
			int result = packets_.Read(read.get());
			if (result == AVERROR_EOF)
			{
				ended_ = true;
				cutShort_ = CutShort(context_, packets_);
				return ENODATA;
			}
			// Only a read that Interrupt ended ends without an answer: the
			// session takes EINTR for its own close and hands nothing out,
			// so any other read libavformat ended as interrupted (a context
			// left at an interrupted read) fails as a read error, or the
			// read waiting for it would wait for good.
			if (result == AVERROR_EXIT && packets_.Interrupted()) return EINTR;
			if (result < 0) return result == AVERROR(ENOMEM) ? ENOMEM : EIO;
			// An empty packet would tell the decoder that the stream ended.
			auto it = streams_.find(read->stream_index);
			if (it != streams_.end() && !it->second->dropped && read->size > 0)
			{
				it->second->queuedBytes += static_cast<size_t>(read->size);
				it->second->packets.push_back(std::move(read));
			}
		}
		packet = std::move(stream.packets.front());
		stream.packets.pop_front();
		stream.queuedBytes -= static_cast<size_t>(packet->size);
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
			// Frame threads tell of a damaged packet only when its picture
			// is due: skipped as one the packet's sending refused.
			if (result == AVERROR_INVALIDDATA) continue;
			if (result != AVERROR(EAGAIN)) return CodecFailure(result);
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
			// A damaged packet is skipped, as players do; another failure
			// is the stream's.
			result = avcodec_send_packet(stream.codec, packet.get());
			if (result < 0 && result != AVERROR_INVALIDDATA) return CodecFailure(result);
		}
	}
};

}

int Decoder::Open(const std::string &fileName, bool live, std::unique_ptr<Decoder> &decoder)
{
	AVFormatContext *context = nullptr;
	int error = OpenFile(fileName, &context);
	if (error) return error;
	decoder.reset(new (std::nothrow) FileDecoder(context, live));
	if (!decoder)
	{
		avformat_close_input(&context);
		return ENOMEM;
	}
	return 0;
}

}
