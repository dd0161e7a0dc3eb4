#include "Formats.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

extern "C"
{
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace NMediaBackend
{

namespace
{

// A length is looked for in a bounded part of the file, whatever its size,
// so that opening a file costs about what opening a small one does: zeros
// at its end (a recorder's pre-allocated file) are passed over up to
// zeroTailBytes, and the packets of the last tailBytes before them are read
// without decoding, in windows doubling from tailFirstBytes until one holds
// a timed packet.  The reads of the second opening are cut off once they
// reach readBytes, however a demuxer looks for its packets.
constexpr int64_t zeroTailBytes = int64_t(64) << 20;
constexpr int64_t tailFirstBytes = int64_t(1) << 20;
constexpr int64_t tailBytes = int64_t(16) << 20;
constexpr int64_t readBytes = int64_t(48) << 20;
// The most FLV tags stepped back over to find where the last window starts.
constexpr int flvTagSteps = 4096;

class Descriptor
{
public:
	explicit Descriptor(const std::string &fileName) : fd_(open(fileName.c_str(), O_RDONLY | O_CLOEXEC)) {}
	~Descriptor()
	{
		if (fd_ >= 0) close(fd_);
	}
	Descriptor(const Descriptor &) = delete;
	Descriptor &operator=(const Descriptor &) = delete;
	int Get() const { return fd_; }
	// All of the bytes asked for, or false.
	bool ReadAt(int64_t offset, uint8_t *data, size_t size) const
	{
		while (size)
		{
			const ssize_t got = pread(fd_, data, size, offset);
			if (got < 0 && errno == EINTR) continue;
			if (got <= 0) return false;
			data += got;
			size -= static_cast<size_t>(got);
			offset += got;
		}
		return true;
	}

private:
	int fd_;
};

// Where a file's bytes end before the zeros that close it; -1 when the zeros
// run on past the bound (zeroTailBytes of them are passed over) or the file
// cannot be read.
int64_t DataEnd(const Descriptor &file, int64_t size)
{
	constexpr int64_t block = int64_t(1) << 20;
	std::vector<uint8_t> bytes(block);
	// A tail of the bound's size leaves the block before it to look at.
	for (int64_t end = size; end > 0 && size - end <= zeroTailBytes;)
	{
		const int64_t begin = std::max<int64_t>(0, end - block);
		const auto count = static_cast<size_t>(end - begin);
		if (!file.ReadAt(begin, bytes.data(), count)) return -1;
		// All zeros: each byte equals the next and the first is 0.
		if (bytes[0] == 0 && std::memcmp(bytes.data(), bytes.data() + 1, count - 1) == 0)
		{
			end = begin;
			continue;
		}
		for (size_t i = count; i-- > 0;)
			if (bytes[i])
			{
				const int64_t dataEnd = begin + static_cast<int64_t>(i) + 1;
				return size - dataEnd <= zeroTailBytes ? dataEnd : -1;
			}
		end = begin;
	}
	return -1;
}

// The file as libavformat reads it for its length: its bytes up to the end
// of its data, reads cut off past the bound.
struct FileView
{
	const Descriptor *file;
	int64_t end;
	int64_t position = 0;
	int64_t read = 0;
};

int ReadView(void *opaque, uint8_t *buffer, int size)
{
	FileView &view = *static_cast<FileView *>(opaque);
	const int64_t count = std::min<int64_t>({size, view.end - view.position, readBytes - view.read});
	if (count <= 0) return AVERROR_EOF;
	const ssize_t got = pread(view.file->Get(), buffer, static_cast<size_t>(count), view.position);
	if (got <= 0) return got == 0 ? AVERROR_EOF : AVERROR(errno);
	view.position += got;
	view.read += got;
	return static_cast<int>(got);
}

int64_t SeekView(void *opaque, int64_t offset, int whence)
{
	FileView &view = *static_cast<FileView *>(opaque);
	whence &= ~AVSEEK_FORCE;
	if (whence == AVSEEK_SIZE) return view.end;
	const int64_t origin = whence == SEEK_CUR ? view.position : whence == SEEK_END ? view.end : 0;
	int64_t target;
	if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) ||
		__builtin_add_overflow(origin, offset, &target) || target < 0 || target > view.end)
		return AVERROR(EINVAL);
	view.position = target;
	return target;
}

// A second opening of a file, over its view, with the demuxer of the first.
class Reopened
{
public:
	Reopened(const AVFormatContext &first, FileView &view)
	{
		constexpr int bufferSize = 64 << 10;
		auto *buffer = static_cast<uint8_t *>(av_malloc(bufferSize));
		if (!buffer) return;
		io_ = avio_alloc_context(buffer, bufferSize, 0, &view, ReadView, nullptr, SeekView);
		if (!io_)
		{
			av_free(buffer);
			return;
		}
		context_ = avformat_alloc_context();
		if (!context_) return;
		context_->pb = io_;
		context_->flags |= AVFMT_FLAG_CUSTOM_IO;
		// On failure the context is freed and cleared; the view stays ours.
		if (avformat_open_input(&context_, nullptr, first.iformat, nullptr) < 0) context_ = nullptr;
	}
	~Reopened()
	{
		avformat_close_input(&context_);
		if (io_) av_freep(&io_->buffer);
		avio_context_free(&io_);
	}
	Reopened(const Reopened &) = delete;
	Reopened &operator=(const Reopened &) = delete;
	AVFormatContext *Get() const { return context_; }

private:
	AVIOContext *io_ = nullptr;
	AVFormatContext *context_ = nullptr;
};

int64_t FrameDuration(const AVStream &stream)
{
	const AVRational rate = stream.avg_frame_rate.num > 0 && stream.avg_frame_rate.den > 0 ? stream.avg_frame_rate :
		stream.r_frame_rate;
	return stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && rate.num > 0 && rate.den > 0 ?
		av_rescale(10000000, rate.den, rate.num) : 0;
}

// The stream of the first opening that a stream of the second stands for:
// the one of the same kind and rank among its kind with the same time
// base (a demuxer that makes its streams as their packets come, FLV's, may
// number them otherwise when read from the middle); null for none.
const AVStream *StreamOfFirst(const AVFormatContext &first, const AVFormatContext &second, unsigned index)
{
	if (index >= second.nb_streams) return nullptr;
	const AVStream &stream = *second.streams[index];
	unsigned rank = 0;
	for (unsigned i = 0; i < index; ++i) rank += second.streams[i]->codecpar->codec_type == stream.codecpar->codec_type;
	for (unsigned i = 0; i < first.nb_streams; ++i)
	{
		const AVStream &candidate = *first.streams[i];
		if (candidate.codecpar->codec_type != stream.codecpar->codec_type || rank-- != 0) continue;
		return av_cmp_q(candidate.time_base, stream.time_base) == 0 ? &candidate : nullptr;
	}
	return nullptr;
}

// Where the packets the second opening reads from here on end, in the
// first opening's times (100-ns units from its start); -1 when none has a
// time.  ends: the same for each stream of the first opening, by its index.  A packet ends at its time and its duration (a picture's frame
// duration where the stream has a rate); a picture without a time is shown
// at its decode time plus the largest lead of a timed picture's time over
// its decode time in the stream (the decoder's reorder delay).
int64_t PacketsEnd(const AVFormatContext &first, AVFormatContext *second, std::vector<int64_t> &ends)
{
	ends.assign(first.nb_streams, -1);
	struct Untimed
	{
		const AVStream *stream = nullptr;
		int64_t lead = 0;
		int64_t lastDecode = AV_NOPTS_VALUE;
	};
	std::vector<Untimed> streams(first.nb_streams);
	AVPacket *packet = av_packet_alloc();
	if (!packet) return -1;
	while (ReadPacket(second, packet) >= 0)
	{
		const AVStream *stream = StreamOfFirst(first, *second, static_cast<unsigned>(packet->stream_index));
		if (stream && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
		{
			const int64_t frame = FrameDuration(*stream);
			const int64_t duration = frame ? frame : DurationOf(packet->duration, stream->time_base);
			Untimed &untimed = streams[static_cast<unsigned>(stream->index)];
			untimed.stream = stream;
			if (packet->pts != AV_NOPTS_VALUE)
			{
				const int64_t shown = FileTime(first, *stream, packet->pts);
				int64_t &streamEnd = ends[static_cast<unsigned>(stream->index)];
				if (shown >= 0) streamEnd = std::max(streamEnd, shown + duration);
				if (packet->dts != AV_NOPTS_VALUE && packet->pts > packet->dts)
					untimed.lead = std::max(untimed.lead, packet->pts - packet->dts);
			}
			else if (packet->dts != AV_NOPTS_VALUE && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
			{
				untimed.lastDecode =
					untimed.lastDecode == AV_NOPTS_VALUE ? packet->dts : std::max(untimed.lastDecode, packet->dts);
			}
		}
		av_packet_unref(packet);
	}
	av_packet_free(&packet);
	int64_t end = -1;
	// The leads are known only once every timed picture was read.
	for (const Untimed &untimed : streams)
	{
		int64_t decode;
		if (!untimed.stream || untimed.lastDecode == AV_NOPTS_VALUE ||
			__builtin_add_overflow(untimed.lastDecode, untimed.lead, &decode))
			continue;
		const int64_t shown = FileTime(first, *untimed.stream, decode);
		int64_t &streamEnd = ends[static_cast<unsigned>(untimed.stream->index)];
		if (shown >= 0) streamEnd = std::max(streamEnd, shown + FrameDuration(*untimed.stream));
	}
	for (const int64_t streamEnd : ends) end = std::max(end, streamEnd);
	return end;
}

// Containers whose packets carry the time they are shown wherever the file
// is entered, so that the end of one can be read without what comes before.
bool TimedAnywhere(const AVFormatContext &context)
{
	return Named(context, "mpeg") || Named(context, "mpegts") || Named(context, "matroska,webm") ||
		Named(context, "flv");
}

// An FLV file is entered at a tag's start: each tag is followed by its own
// size, read back from the end of the data; -1 when the sizes do not lead
// back to a tag.
int64_t FlvTagStart(const Descriptor &file, int64_t dataEnd, int64_t from)
{
	constexpr int64_t headerAndFirstSize = 13;
	int64_t tag = -1;
	for (int64_t end = dataEnd, steps = 0; end > from && steps < flvTagSteps; ++steps)
	{
		uint8_t size[4], header[4];
		if (end < headerAndFirstSize + 15 || !file.ReadAt(end - 4, size, 4)) break;
		const int64_t tagSize = (int64_t(size[0]) << 24) | (size[1] << 16) | (size[2] << 8) | size[3];
		const int64_t start = end - 4 - tagSize;
		if (tagSize < 11 || start < headerAndFirstSize || !file.ReadAt(start, header, 4)) break;
		const int type = header[0] & 0x1f;
		const int64_t dataSize = (header[1] << 16) | (header[2] << 8) | header[3];
		if ((type != 8 && type != 9 && type != 18) || dataSize + 11 != tagSize) break;
		tag = start;
		end = start;
	}
	return tag;
}

// Where the packets of the end of a file end: the last tailBytes before its
// zero tail, or all of it where that holds the whole file; -1 where that
// gives no time or the file's times cannot be read from its middle.  ends:
// the same for each stream (PacketsEnd); the window grows until it holds a
// timed packet of each video stream, whose pictures may end long before
// the file's sound does.
int64_t TailEnd(const std::string &fileName, const AVFormatContext &first, std::vector<int64_t> &ends)
{
	ends.assign(first.nb_streams, -1);
	const Descriptor file(fileName);
	if (file.Get() < 0) return -1;
	off_t size = lseek(file.Get(), 0, SEEK_END);
	// Where the file was opened as its first bytes only (a RIFF file that
	// bytes holding no chunk follow), its end is theirs: the length is of
	// what the reader reads.
	if (const int64_t shown = first.pb ? avio_size(first.pb) : -1; shown >= 0 && shown < size)
		size = static_cast<off_t>(shown);
	const int64_t dataEnd = size > 0 ? DataEnd(file, size) : -1;
	if (dataEnd <= 0) return -1;
	if (dataEnd > tailBytes && !TimedAnywhere(first)) return -1;
	FileView view{&file, dataEnd};
	Reopened second(first, view);
	if (!second.Get()) return -1;
	// Raw streams (MP3, AAC, H.264 without a container) and AVI time their
	// packets by counting from the start, which the stream info sets up; it
	// reads within the view, and its packets come first after it.
	if (!TimedAnywhere(first) && avformat_find_stream_info(second.Get(), nullptr) < 0) return -1;
	for (int64_t window = tailFirstBytes;; window *= 2)
	{
		int64_t from = TimedAnywhere(first) ? std::max<int64_t>(0, dataEnd - window) : 0;
		if (from > 0 && Named(first, "matroska,webm"))
			from = static_cast<int64_t>(Matroska::EntryPastVoid(fileName, static_cast<uint64_t>(from)));
		if (from > 0 && Named(first, "flv"))
		{
			from = FlvTagStart(file, dataEnd, from);
			if (from < 0 && dataEnd > tailBytes) return -1;
			from = std::max<int64_t>(0, from);
		}
		// The second opening stands at the start, where a raw stream's
		// packets are timed from; a seek there would forget their times.
		if ((from > 0 || window > tailFirstBytes) && av_seek_frame(second.Get(), -1, from, AVSEEK_FLAG_BYTE) < 0)
			return -1;
		const int64_t end = PacketsEnd(first, second.Get(), ends);
		// Reads cut off before the end say nothing of where it is.
		if (view.read >= readBytes)
		{
			ends.assign(first.nb_streams, -1);
			return -1;
		}
		bool picturesEnded = true;
		for (unsigned i = 0; i < first.nb_streams; ++i)
			picturesEnded = picturesEnded && (ends[i] >= 0 || first.streams[i]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
				(first.streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC));
		if ((end >= 0 && picturesEnded) || from == 0 || window >= tailBytes) return end;
	}
}

// An AVI's header is completed only with its index, at the end of the
// recording: one without its index (a video stream's index holding fewer
// entries than the frames the header says it has) states what the
// recorder had not written yet, or a writer's placeholder.
bool AviIndexMissing(const AVFormatContext &context)
{
	if (!Named(context, "avi")) return false;
	for (unsigned i = 0; i < context.nb_streams; ++i)
	{
		AVStream *stream = context.streams[i];
		if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
			stream->nb_frames > avformat_index_get_entries_count(stream))
			return true;
	}
	return false;
}

// A length a container states counts from its own zero (Matroska's, an
// MP4's movie, FLV's onMetaData), where the file's first picture or sound
// may come later, or earlier (a sound encoder's priming before 0); streams
// that state their own start and length say where they end.
int64_t FromStart(const AVFormatContext &context, int64_t stated)
{
	if (context.start_time == AV_NOPTS_VALUE || context.start_time == 0) return stated;
	int64_t end = -1;
	for (unsigned i = 0; i < context.nb_streams; ++i)
	{
		const AVStream &stream = *context.streams[i];
		int64_t last;
		if (stream.start_time == AV_NOPTS_VALUE || stream.duration == AV_NOPTS_VALUE || stream.duration <= 0 ||
			__builtin_add_overflow(stream.start_time, stream.duration, &last))
			continue;
		end = std::max(end, FileTime(context, stream, last));
	}
	if (end > 0) return end;
	const int64_t start = TimeSince(context.start_time, AV_TIME_BASE_Q, 0, AV_TIME_BASE_Q);
	return stated > start ? stated - start : stated;
}

// Where each stream ends where its container states it: its own start and
// length; -1 for a stream that states none.
std::vector<int64_t> StatedEnds(const AVFormatContext &context)
{
	std::vector<int64_t> ends(context.nb_streams, -1);
	for (unsigned i = 0; i < context.nb_streams; ++i)
	{
		const AVStream &stream = *context.streams[i];
		int64_t last;
		if (stream.start_time != AV_NOPTS_VALUE && stream.duration != AV_NOPTS_VALUE && stream.duration > 0 &&
			!__builtin_add_overflow(stream.start_time, stream.duration, &last))
			ends[i] = FileTime(context, stream, last);
	}
	return ends;
}

}

int64_t FileLength(const std::string &fileName, const AVFormatContext &context, std::vector<int64_t> *streamEnds)
{
	const int64_t stated = context.duration == AV_NOPTS_VALUE ? -1 : DurationOf(context.duration, AV_TIME_BASE_Q);
	const bool guessed = context.duration_estimation_method == AVFMT_DURATION_FROM_PTS;
	// FLV states the end of its last tag's decode time where it was written
	// to a pipe, and what its writer chose otherwise; a Matroska whose
	// segment its writer never sized (written to a pipe, a recording under
	// way) the duration it was told to record (ffmpeg's -t), which a source
	// that ends first, a picture that stops changing (a variable rate) or
	// a trim never reaches, and which its pictures' own durations may run
	// past.  Their packets say where they end; what they state stands where
	// the packets cannot be read for it.
	const bool flv = Named(context, "flv");
	const bool unsizedMatroska = Named(context, "matroska,webm") && Matroska::SegmentUnsized(fileName);
	std::vector<int64_t> tailEnds;
	int64_t length;
	bool tailRead = false;
	if (stated > 0 && !guessed && !flv && !unsizedMatroska &&
		context.duration_estimation_method != AVFMT_DURATION_FROM_BITRATE && !AviIndexMissing(context))
	{
		length = FromStart(context, stated);
	}
	else
	{
		const int64_t end = TailEnd(fileName, context, tailEnds);
		tailRead = true;
		if (guessed) length = std::max(stated, end);
		else if ((flv || unsizedMatroska) && end < 0 && stated > 0) length = FromStart(context, stated);
		else length = end;
	}
	if (!streamEnds) return length;
	// A file of one stream ends where it does; the streams of others end
	// where their packets do, or as they state where the length was stated
	// (the packets of the end read for those that state none).
	std::vector<int64_t> &ends = *streamEnds;
	ends.assign(context.nb_streams, length);
	if (context.nb_streams < 2 || length < 0) return length;
	const std::vector<int64_t> statedEnds = StatedEnds(context);
	for (unsigned i = 0; i < context.nb_streams; ++i)
	{
		if (!tailRead && statedEnds[i] < 0)
		{
			TailEnd(fileName, context, tailEnds);
			tailRead = true;
		}
		const int64_t end = i < tailEnds.size() && tailEnds[i] >= 0 ? tailEnds[i] : statedEnds[i];
		ends[i] = end >= 0 ? std::min(end, length) : length;
	}
	return length;
}

}
