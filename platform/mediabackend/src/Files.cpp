#include "NMediaBackend.h"
#include "Formats.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <sys/stat.h>

extern "C"
{
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/intreadwrite.h>
}

namespace NMediaBackend
{

namespace
{

constexpr int64_t timeBound = int64_t(1) << 62;

// How far a seek reads on looking for the key frame it landed before, at
// most: beyond that it counts as landed too late.
constexpr size_t seekAheadBytes = 64u << 20;
// The most pictures a decoder holds back to put them in order (H.264's
// largest picture buffer).
constexpr int64_t reorderedPictures = 16;

std::optional<int64_t> Bounded(int64_t value, AVRational base)
{
	if (value == AV_NOPTS_VALUE) return std::nullopt;
	// INT64_MIN when the result does not fit.
	int64_t time = av_rescale_q(value, base, {1, 10000000});
	if (time <= -timeBound || time >= timeBound) return std::nullopt;
	return time;
}

// A header's picture size is believed only as far as the pictures bear it
// out: the stream info takes the size of the first picture that decodes
// (a decoder told a size may stretch smaller pictures to it), read on past
// the stream info's own probe where none decoded within it, and the
// header's only when none decodes at all and the file could hold such a
// picture (a bit for every 16x16 block).  Raw pictures have no size of
// their own.
using DeclaredSizes = std::vector<std::pair<int, int>>;

DeclaredSizes ForgetDeclaredSizes(AVFormatContext *context)
{
	DeclaredSizes declared(context->nb_streams);
	for (unsigned i = 0; i < context->nb_streams; ++i)
	{
		AVCodecParameters *parameters = context->streams[i]->codecpar;
		if (parameters->codec_type != AVMEDIA_TYPE_VIDEO || parameters->codec_id == AV_CODEC_ID_RAWVIDEO) continue;
		declared[i] = {parameters->width, parameters->height};
		parameters->width = parameters->height = 0;
	}
	return declared;
}

// Reads on past the stream info's probe for streams whose pictures did not
// decode within it (a file whose first seconds are damaged), until one
// decodes or this much was read: some 30 s of pictures at most, since the
// pictures of a few codecs (Cinepak) decode only once told their size.
constexpr int64_t lateSizeProbeBytes = 64 << 20;
constexpr int lateSizeProbePackets = 750;

// A compressed video stream whose pictures did not tell their size.
bool SizeMissing(const AVCodecParameters &parameters)
{
	return parameters.codec_type == AVMEDIA_TYPE_VIDEO && parameters.codec_id != AV_CODEC_ID_RAWVIDEO &&
		parameters.width <= 0;
}

bool SizesMissing(const AVFormatContext *context)
{
	for (unsigned i = 0; i < context->nb_streams; ++i)
		if (SizeMissing(*context->streams[i]->codecpar)) return true;
	return false;
}

// The size of the first picture of each video stream still without one that
// decodes within the bound, read from where the stream info left the file.
void ProbeLateSizes(AVFormatContext *context)
{
	std::vector<AVCodecContext *> decoders(context->nb_streams, nullptr);
	size_t waiting = 0;
	for (unsigned i = 0; i < context->nb_streams; ++i)
	{
		const AVCodecParameters *parameters = context->streams[i]->codecpar;
		if (!SizeMissing(*parameters)) continue;
		if (OpenCodec(parameters->codec_id, *parameters, context->streams[i]->time_base, &decoders[i]) == 0) ++waiting;
		else avcodec_free_context(&decoders[i]);
	}
	AVPacket *packet = waiting ? av_packet_alloc() : nullptr;
	AVFrame *frame = packet ? av_frame_alloc() : nullptr;
	int64_t read = 0;
	for (int tried = 0; frame && waiting && read < lateSizeProbeBytes && tried < lateSizeProbePackets;)
	{
		if (ReadPacket(context, packet) < 0) break;
		read += packet->size;
		const int index = packet->stream_index;
		AVCodecContext *decoder = index >= 0 && index < int(decoders.size()) ? decoders[index] : nullptr;
		if (decoder) ++tried;
		if (decoder && avcodec_send_packet(decoder, packet) >= 0 && avcodec_receive_frame(decoder, frame) == 0)
		{
			AVCodecParameters *parameters = context->streams[index]->codecpar;
			parameters->width = frame->width;
			parameters->height = frame->height;
			av_frame_unref(frame);
			avcodec_free_context(&decoders[index]);
			--waiting;
		}
		av_packet_unref(packet);
	}
	av_frame_free(&frame);
	av_packet_free(&packet);
	for (AVCodecContext *&decoder : decoders) avcodec_free_context(&decoder);
}

// Slice threads one a core.  Frame threads: half the cores and one more,
// four at most, never more than the cores: 1 on one core, 2 on two or
// three, 3 on four or five, 4 on six and more.  Each frame thread holds
// about one picture more, and a reader holds three or four pictures more
// than ffmpeg does (the samples the session keeps ahead or the graph's
// decoder buffers, and the image handed out).  Measured against ffmpeg
// side by side (its own count, one more than the cores) reading H.264
// 1080p and 2160p: on eight cores four threads read as fast as six and
// three, with less CPU time than six and peak memory an eighth below six's;
// on four, four threads took more memory than ffmpeg at 2160p and were no
// faster than three; on two, three and four threads were slower and took
// more memory than two.  ReadSpeedBench under `taskset -c` gives the
// figures (README).
void SetThreads(AVCodecContext &context, DecoderThreads threads)
{
	const int cores = std::max(1, av_cpu_count());
	switch (threads)
	{
	case DecoderThreads::None: context.thread_count = 1; break;
	case DecoderThreads::Slices:
		context.thread_count = cores;
		context.thread_type = FF_THREAD_SLICE;
		break;
	case DecoderThreads::Frames:
		context.thread_count = std::min({cores, cores / 2 + 1, 4});
		context.thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
		break;
	}
}

void RestoreDeclaredSizes(AVFormatContext *context, const DeclaredSizes &declared)
{
	const int64_t fileSize = context->pb ? avio_size(context->pb) : -1;
	for (unsigned i = 0; i < context->nb_streams && i < declared.size(); ++i)
	{
		AVCodecParameters *parameters = context->streams[i]->codecpar;
		const auto [width, height] = declared[i];
		if (parameters->codec_type != AVMEDIA_TYPE_VIDEO || (parameters->width > 0 && parameters->height > 0)) continue;
		if (width > 0 && height > 0 && int64_t(width) * height / 2048 <= fileSize)
			std::tie(parameters->width, parameters->height) = declared[i];
	}
}

char opening;

// Opening, the bound; once open, the packets' (FilePackets points the
// context's opaque at what ends their reads), when they have one.
int ReadInterrupted(void *opaque)
{
	const auto *context = static_cast<const AVFormatContext *>(opaque);
	if (context->opaque == &opening) return context->pb && context->pb->bytes_read > openingBytes;
	auto *bound = static_cast<FilePackets::Bound *>(context->opaque);
	return bound && bound->Ends(*context);
}

// A read the interruption ended leaves the file at an error, and at its
// end, which the reads that come after it must not take for the file's.
void ForgetInterruptedRead(AVFormatContext &context)
{
	if (AVIOContext *io = context.pb; io && io->error == AVERROR_EXIT)
	{
		io->error = 0;
		io->eof_reached = 0;
	}
}

// How libavformat is given a file: whole, or its first bytes up to shown
// as the whole of it.
const char fileUrl[] = "file:", partUrl[] = "subfile:file:";

// The file opened with its stream info, up to shown where that is not 0;
// the header's picture sizes are forgotten first and returned in declared.
int OpenFileOnce(const std::string &fileName, uint64_t shown, AVFormatContext **context, DeclaredSizes &declared)
{
	*context = avformat_alloc_context();
	if (!*context) return ENOMEM;
	(*context)->interrupt_callback = {ReadInterrupted, *context};
	(*context)->opaque = &opening;
	AVDictionary *options = nullptr;
	// Nothing but the file itself: playlists and references inside it cannot
	// reach other protocols.
	av_dict_set(&options, "protocol_whitelist", shown ? "file,subfile" : "file", 0);
	if (shown)
	{
		av_dict_set_int(&options, "start", 0, 0);
		av_dict_set_int(&options, "end", static_cast<int64_t>(shown), 0);
	}
	std::string url = (shown ? partUrl : fileUrl) + fileName;
	// On failure the context is freed.
	int result = avformat_open_input(context, url.c_str(), nullptr, &options);
	av_dict_free(&options);
	if (result < 0) return result == AVERROR(ENOENT) ? ENOENT : result == AVERROR(EACCES) ? EACCES : EINVAL;
	declared = ForgetDeclaredSizes(*context);
	result = avformat_find_stream_info(*context, nullptr);
	// The reads from here on are the reader's, as long as the file goes on:
	// a read the bound cut off does not end the file for them.
	(*context)->opaque = nullptr;
	ForgetInterruptedRead(**context);
	if (result < 0)
	{
		avformat_close_input(context);
		return EINVAL;
	}
	// libavformat reads a RIFX file's samples as a WAVE file's, little-endian.
	if (RiffBigEndian(fileName))
		for (unsigned i = 0; i < (*context)->nb_streams; ++i)
		{
			AVCodecParameters *parameters = (*context)->streams[i]->codecpar;
			if (const AVCodecID bigEndian = BigEndianPcm(parameters->codec_id); bigEndian != AV_CODEC_ID_NONE)
				parameters->codec_id = bigEndian;
		}
	StartAtEarlyBlocks(**context);
	return 0;
}

}

int ReadPacket(AVFormatContext *context, AVPacket *packet)
{
	int64_t at = -1;
	for (;;)
	{
		const int result = av_read_frame(context, packet);
		if (result != AVERROR(EAGAIN)) return result;
		// One that answers so without reading on would answer so for ever.
		const int64_t now = context->pb ? avio_tell(context->pb) : -1;
		if (now <= at) return result;
		at = now;
	}
}

bool Named(const AVFormatContext &context, const char *name)
{
	return context.iformat && std::strcmp(context.iformat->name, name) == 0;
}

std::string FileNameOf(const AVFormatContext &context)
{
	for (const char *prefix : {partUrl, fileUrl})
		if (context.url && std::strncmp(context.url, prefix, std::strlen(prefix)) == 0)
			return context.url + std::strlen(prefix);
	return {};
}

int64_t TimeSince(int64_t value, AVRational base, int64_t start, AVRational startBase)
{
	if (value == AV_NOPTS_VALUE || start == AV_NOPTS_VALUE) return -1;
	int64_t ticks;
	std::optional<int64_t> since;
	// In the stream's own units first, where no rounding comes between.
	if (av_cmp_q(base, startBase) == 0 && !__builtin_sub_overflow(value, start, &ticks))
		since = Bounded(ticks, base);
	else if (std::optional<int64_t> time = Bounded(value, base), origin = Bounded(start, startBase); time && origin)
		since = Bounded(*time - *origin, {1, 10000000});
	return since.value_or(-1);
}

int64_t FileTime(const AVFormatContext &context, const AVStream &stream, int64_t value)
{
	const int64_t start = context.start_time == AV_NOPTS_VALUE ? 0 : context.start_time;
	// The file's start is that of its first stream, in microseconds: that
	// stream counts from its own start, exactly (an MP3's first sound after
	// the encoder's delay comes at 0, not a fraction of a microsecond off).
	if (stream.start_time != AV_NOPTS_VALUE && av_rescale_q(stream.start_time, stream.time_base, AV_TIME_BASE_Q) == start)
		return TimeSince(value, stream.time_base, stream.start_time, stream.time_base);
	return TimeSince(value, stream.time_base, start, AV_TIME_BASE_Q);
}

int64_t DurationOf(int64_t value, AVRational base)
{
	std::optional<int64_t> duration = value > 0 ? Bounded(value, base) : std::nullopt;
	return duration.value_or(0);
}

int OpenFile(const std::string &fileName, AVFormatContext **context)
{
	QuietLibav();
	// Only regular files: opening a named pipe or a terminal would block
	// until someone writes to it, and a reader's creator waits for this.
	// The check comes before the chunk walk, which opens the file itself.
	// A folder and an empty file are told apart from bytes of no known kind.
	struct stat status;
	if (stat(fileName.c_str(), &status) == 0)
	{
		if (S_ISDIR(status.st_mode)) return EISDIR;
		if (!S_ISREG(status.st_mode)) return EINVAL;
		if (status.st_size == 0) return ENODATA;
	}
	uint64_t shown = 0;
	if (!RiffChunksFit(fileName, shown)) return EINVAL;
	DeclaredSizes declared;
	int result = OpenFileOnce(fileName, shown, context, declared);
	// An MP4 whose index was to come after the cut, a sound file cut
	// before its first whole frame.
	if (result == EINVAL && HeadCutShort(fileName)) return EPIPE;
	if (result != 0 || !SizesMissing(*context)) return result;
	// The probe read the file on: it is opened again at its start, with the
	// sizes the probe found.
	ProbeLateSizes(*context);
	DeclaredSizes found;
	for (unsigned i = 0; i < (*context)->nb_streams; ++i)
		found.emplace_back((*context)->streams[i]->codecpar->width, (*context)->streams[i]->codecpar->height);
	avformat_close_input(context);
	DeclaredSizes again;
	result = OpenFileOnce(fileName, shown, context, again);
	if (result != 0) return result;
	for (unsigned i = 0; i < (*context)->nb_streams && i < found.size(); ++i)
	{
		AVCodecParameters *parameters = (*context)->streams[i]->codecpar;
		if (SizeMissing(*parameters) && found[i].first > 0)
			std::tie(parameters->width, parameters->height) = found[i];
	}
	RestoreDeclaredSizes(*context, declared);
	return 0;
}

namespace
{

// Whether the bytes an MPEG transport's reading last took in are
// transport packets: a sync byte at each packet's start, packets of 188
// bytes, or of 192 or 204 (a time code before each, error correction after
// it), in a run of several.  A constant-rate stream fills a gap in its
// pictures with them (null packets, the clock's packets and the tables),
// which hold no picture or sound and are still the file's own packets.
bool HoldsTransportPackets(const AVIOContext &io)
{
	constexpr int run = 8;
	if (!io.buffer || io.buf_end <= io.buffer) return false;
	const uint8_t *end = io.buf_end;
	for (const ptrdiff_t size : {188, 192, 204})
	{
		if (end - io.buffer < run * size) continue;
		const uint8_t *window = end - run * size;
		for (ptrdiff_t offset = 0; offset < size; ++offset)
		{
			int synced = 0;
			while (synced < run && window[offset + synced * size] == 0x47) ++synced;
			if (synced == run) return true;
		}
	}
	return false;
}

}

bool FilePackets::Bound::Ends(const AVFormatContext &context)
{
	if (interrupted.load() || ranOut) return true;
	if (!context.pb) return false;
	int64_t keys = 0;
	for (unsigned i = 0; i < context.nb_streams; ++i) keys += avformat_index_get_entries_count(context.streams[i]);
	if (keys != indexed || (transport && HoldsTransportPackets(*context.pb)))
	{
		indexed = keys;
		runStart = context.pb->bytes_read;
	}
	ranOut = context.pb->bytes_read - runStart > limit;
	return ranOut;
}

int64_t FilePackets::PacketlessBytesOf(const AVFormatContext &context)
{
	int64_t limit = packetlessBytes;
	for (unsigned i = 0; i < context.nb_streams; ++i)
	{
		const AVCodecParameters &parameters = *context.streams[i]->codecpar;
		if (parameters.codec_type != AVMEDIA_TYPE_VIDEO || parameters.width <= 0 || parameters.height <= 0) continue;
		// Four bytes a pixel covers the layouts pictures are stored in
		// uncompressed (deep ones are rare at these sizes).
		const int64_t width = std::min(parameters.width, 1 << 16), height = std::min(parameters.height, 1 << 16);
		limit = std::max(limit, 2 * 4 * width * height);
	}
	// A header's sizes are the file's word only: what they can ask is
	// bounded as a file of 8K pictures needs.
	return std::min(limit, largestPacketlessBytes);
}

FilePackets::FilePackets(AVFormatContext *context) : context_(context), early_(MatroskaEarlyBlocks(*context))
{
	bound_.limit = PacketlessBytesOf(*context_);
	bound_.transport = Named(*context_, "mpegts");
	context_->opaque = &bound_;
}

void FilePackets::Interrupt(bool on)
{
	bound_.interrupted = on;
	if (!on) ForgetInterruptedRead(*context_);
}

void FilePackets::NewRun()
{
	bound_.ranOut = false;
	ForgetInterruptedRead(*context_);
	bound_.runStart = context_->pb ? context_->pb->bytes_read : 0;
}

int FilePackets::ReadFrame(AVPacket *packet)
{
	// Once the bound ended a read, nothing more is read from the file: the
	// demuxer hands out what it still holds and then fails.
	if (!bound_.ranOut) bound_.runStart = context_->pb ? context_->pb->bytes_read : 0;
	const int result = ReadPacket(context_, packet);
	if (result >= 0) TimeEarlyBlock(early_, *context_, *packet);
	return result < 0 && bound_.ranOut ? AVERROR_EOF : result;
}

int FilePackets::Read(AVPacket *packet)
{
	const int result = ReadNext(packet);
	if (result < 0) return result;
	const auto index = static_cast<size_t>(packet->stream_index);
	if (index >= ends_.size()) ends_.resize(index + 1, -1);
	if (index >= cut_.size()) cut_.resize(index + 1, false);
	ends_[index] = packet->pts != AV_NOPTS_VALUE && packet->duration > 0 ? packet->pts + packet->duration : -1;
	cut_[index] = !PacketWhole(*context_->streams[index], *packet);
	return result;
}

int64_t FilePackets::End(int stream) const
{
	return stream >= 0 && static_cast<size_t>(stream) < ends_.size() ? ends_[static_cast<size_t>(stream)] : -1;
}

bool FilePackets::LastCut(int stream) const
{
	return stream >= 0 && static_cast<size_t>(stream) < cut_.size() && cut_[static_cast<size_t>(stream)];
}

int FilePackets::ReadNext(AVPacket *packet)
{
	while (!ahead_.empty())
	{
		AVPacket *next = ahead_.front();
		ahead_.pop_front();
		aheadBytes_ -= static_cast<size_t>(next->size);
		const bool kept = context_->streams[next->stream_index]->discard < AVDISCARD_ALL;
		if (kept) av_packet_move_ref(packet, next);
		av_packet_free(&next);
		if (kept) return 0;
	}
	return ReadFrame(packet);
}

void FilePackets::Forget()
{
	for (AVPacket *&packet : ahead_) av_packet_free(&packet);
	ahead_.clear();
	aheadBytes_ = 0;
}

// Whether the first key packet that each stream read has from here on
// comes at or before time (100-ns units from the file's start), or at the
// stream's own start where it starts later, reading them ahead; false when
// one has none before the end of the file or the bound.  Pictures say where
// a seek landed; sound only in a file read for its sound alone.
// A key picture followed by pictures shown before it (an open GOP: H.264's
// open-GOP I pictures, MPEG-2's GOPs with B-frames) decodes what follows
// it only with the group before it: libavcodec, entered there, drops those
// leading pictures and with them may lose pictures after the key (the last
// picture of an H.264 stream whose last group is open).  Such a key counts
// only when it comes before openKey (its time, -1 while none was found):
// the first one found sets openKey, and the seek goes on to the key before it.
bool FilePackets::LandedBy(int64_t time, int64_t &openKey)
{
	// Per stream: not waiting, waiting for its key, or its key (shown at
	// keys[i]) found and waiting for the next packet to say whether the
	// group is open.
	enum Wait : uint8_t { done, forKey, forNext };
	std::vector<Wait> waiting(context_->nb_streams, done);
	std::vector<int64_t> keys(context_->nb_streams, AV_NOPTS_VALUE);
	size_t count = 0;
	for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO})
	{
		for (unsigned i = 0; i < context_->nb_streams; ++i)
		{
			const AVStream *stream = context_->streams[i];
			const bool wait = stream->codecpar->codec_type == type && stream->discard < AVDISCARD_ALL &&
				!(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
			waiting[i] = wait ? forKey : done;
			count += wait;
		}
		if (count) break;
	}
	while (count && aheadBytes_ < seekAheadBytes)
	{
		AVPacket *packet = av_packet_alloc();
		if (!packet) return false;
		if (ReadFrame(packet) < 0)
		{
			av_packet_free(&packet);
			// The last key found, with nothing after it, is no open group's.
			return count == size_t(std::count(waiting.begin(), waiting.end(), forNext));
		}
		ahead_.push_back(packet);
		aheadBytes_ += static_cast<size_t>(packet->size);
		const auto index = static_cast<size_t>(packet->stream_index);
		if (index >= waiting.size() || waiting[index] == done) continue;
		if (waiting[index] == forNext)
		{
			waiting[index] = done;
			--count;
			if (packet->pts == AV_NOPTS_VALUE || packet->pts >= keys[index]) continue;
			openKey = FileTime(*context_, *context_->streams[index], keys[index]);
			return false;
		}
		const AVStream *stream = context_->streams[index];
		const int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
		const bool key = (packet->flags & AV_PKT_FLAG_KEY) || stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
		if (!key || at == AV_NOPTS_VALUE) continue;
		const int64_t start = stream->start_time == AV_NOPTS_VALUE ? -1 : FileTime(*context_, *stream, stream->start_time);
		int64_t shown = FileTime(*context_, *stream, at);
		// A key picture timed by its decode time alone (AVI) may be shown
		// as many pictures later as a decoder may hold back for reordering,
		// and the pictures shown before it may need those before it.
		if (packet->pts == AV_NOPTS_VALUE && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
		{
			const AVRational rate = stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0 ?
				stream->avg_frame_rate : AVRational{25, 1};
			shown += av_rescale(reorderedPictures * 10000000LL, rate.den, rate.num);
		}
		if (shown > std::max(time, start)) return false;
		if (openKey != -1 && shown >= openKey) return false;
		if (openKey == -1 && packet->pts != AV_NOPTS_VALUE && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
		{
			waiting[index] = forNext;
			keys[index] = packet->pts;
			continue;
		}
		waiting[index] = done;
		--count;
	}
	return count == 0;
}

bool FilePackets::Seek(int64_t time)
{
	Forget();
	if (time < 0) time = 0;
	const int64_t start = context_->start_time == AV_NOPTS_VALUE ? 0 : context_->start_time;
	const int64_t wanted = av_rescale_rnd(time, AV_TIME_BASE, 10000000, AV_ROUND_DOWN) + start;
	// Where no index backs the search (MPEG-TS, MPEG-PS) it lands anywhere
	// before the time, not on a key frame, and the pictures up to the next
	// key frame cannot be decoded: the file goes further back until its
	// first key frame from there comes in time, once before its start for a
	// time at or before its first picture, and then to its start.
	// A seek to the start goes before it first, as for a time before the
	// first picture: a sound encoder's priming packet (AAC's) comes before
	// time 0, and what comes at 0 decodes as the first read decoded it
	// only after it.
	int64_t target = time == 0 ? start - AV_TIME_BASE : wanted;
	int64_t openKey = -1;
	if (Rewind(time))
	{
		if (LandedBy(time, openKey)) return true;
		Forget();
		openKey = -1;
	}
	for (int64_t back = AV_TIME_BASE;; back *= 2)
	{
		// A search by the packets' times fails where it meets bytes
		// holding no packet (a recorder's gap of zeros in an MPEG-TS): the
		// file goes further back as for a seek that landed late.
		const int result = SeekFrame(target);
		const int64_t open = openKey;
		if (result >= 0 && LandedBy(time, openKey)) return true;
		Forget();
		if (target < start) return SeekFrame(start) >= 0;
		// Just before the open group's key, for the key before it.
		if (openKey != open)
		{
			const int64_t before = av_rescale_rnd(openKey, AV_TIME_BASE, 10000000, AV_ROUND_UP) + start - 1;
			if (before < target)
			{
				target = before;
				back = AV_TIME_BASE / 2;
				continue;
			}
		}
		target = target == start ? start - AV_TIME_BASE : target - start <= back ? start : target - back;
	}
}

// A search by time seeks by one stream (the first video stream) and lands
// on its first key packet, passing over what the others hold before it
// where they start earlier (sound that starts before the pictures): a
// Matroska demuxer passes over every block timed before the key it lands
// on, an MPEG-TS or MPEG-PS search by the pictures' times lands at their
// first packet.  A seek to a time at or before that stream's start (0,
// the file's start, above all) is one to the file's start, to hand out what
// the first read gave from there: containers that no index backs are
// entered at their first byte, others by a search by the stream that
// starts first.  False where no stream starts before the one searched by,
// where the time comes after its start, or where that seek fails.
bool FilePackets::Rewind(int64_t time)
{
	const int searched = av_find_default_stream_index(context_);
	if (searched < 0 || static_cast<unsigned>(searched) >= context_->nb_streams) return false;
	const AVStream *first = context_->streams[searched];
	if (first->start_time == AV_NOPTS_VALUE || time > FileTime(*context_, *first, first->start_time)) return false;
	for (unsigned i = 0; i < context_->nb_streams; ++i)
	{
		const AVStream *stream = context_->streams[i];
		if (stream->discard >= AVDISCARD_ALL || stream->start_time == AV_NOPTS_VALUE) continue;
		if (av_compare_ts(stream->start_time, stream->time_base, first->start_time, first->time_base) < 0) first = stream;
	}
	if (first->index == searched) return false;
	NewRun();
	const int result = Named(*context_, "mpegts") || Named(*context_, "mpeg")
		? av_seek_frame(context_, -1, 0, AVSEEK_FLAG_BYTE)
		: av_seek_frame(context_, first->index,
			  first->start_time - av_rescale_q(AV_TIME_BASE, AV_TIME_BASE_Q, first->time_base), AVSEEK_FLAG_BACKWARD);
	NewRun();
	return result >= 0;
}

// Where no index says where the time lies, libavformat reads packets on to
// find it (an FLV, an MP3, a Matroska without cues), and would read a zero
// tail through: the bound ends that too, and the seek lands on the last key
// packet found.  The file reads on from there.
int FilePackets::SeekFrame(int64_t target)
{
	NewRun();
	const int result = av_seek_frame(context_, -1, target, AVSEEK_FLAG_BACKWARD);
	NewRun();
	return result;
}

int OpenCodec(AVCodecID codec, const AVCodecParameters &parameters, AVRational packetTimeBase,
	AVCodecContext **context, DecoderThreads threads)
{
	QuietLibav();
	const AVCodec *decoder = codec == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(codec);
	if (!decoder) return EINVAL;
	*context = avcodec_alloc_context3(decoder);
	if (!*context) return ENOMEM;
	if (avcodec_parameters_to_context(*context, &parameters) < 0) return EINVAL;
	(*context)->pkt_timebase = packetTimeBase;
	SetThreads(**context, threads);
	return avcodec_open2(*context, decoder, nullptr) < 0 ? EINVAL : 0;
}

int OpenStreamCodec(AVCodecID codec, AVMediaType type, const std::vector<uint8_t> &extradata,
	const std::function<void(AVCodecParameters &)> &fill, AVCodecContext **context, DecoderThreads threads)
{
	// The parameters borrow the set-up bytes, which the context copies.
	std::unique_ptr<AVCodecParameters, void (*)(AVCodecParameters *)> parameters(avcodec_parameters_alloc(),
		[](AVCodecParameters *p)
		{
			p->extradata = nullptr;
			avcodec_parameters_free(&p);
		});
	if (!parameters) return ENOMEM;
	parameters->codec_type = type;
	parameters->codec_id = codec;
	if (!extradata.empty())
	{
		parameters->extradata = const_cast<uint8_t *>(extradata.data());
		parameters->extradata_size = static_cast<int>(extradata.size());
	}
	fill(*parameters);
	return OpenCodec(codec, *parameters, {1, 10000000}, context, threads);
}

int CodecFailure(int error)
{
	return error == AVERROR(ENOMEM) ? ENOMEM : EBADMSG;
}

int DecodePacket(AVCodecContext *context, AVPacket *packet, AVFrame *frame, const uint8_t *data, size_t size,
	const PacketTimes &times, const std::function<int(AVFrame *frame)> &onFrame, uint32_t skipStart,
	uint32_t discardEnd)
{
	int result;
	if (data)
	{
		av_packet_unref(packet);
		packet->data = const_cast<uint8_t *>(data);
		packet->size = static_cast<int>(size);
		packet->pts = times.presentation == -1 ? AV_NOPTS_VALUE : times.presentation;
		packet->dts = times.decode == -1 ? AV_NOPTS_VALUE : times.decode;
		// libavcodec drops what it decodes to, as it does for a file's
		// packets read whole.
		if (times.discard) packet->flags |= AV_PKT_FLAG_DISCARD;
		if (skipStart || discardEnd)
		{
			// libavcodec drops them itself, as it does for a file's packets.
			uint8_t *trim = av_packet_new_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, 10);
			if (!trim) return ENOMEM;
			AV_WL32(trim, skipStart);
			AV_WL32(trim + 4, discardEnd);
		}
		result = avcodec_send_packet(context, packet);
		packet->data = nullptr;
		packet->size = 0;
	}
	else
	{
		result = avcodec_send_packet(context, nullptr);
	}
	if (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_EOF && data)
		return result == AVERROR_INVALIDDATA ? 0 : CodecFailure(result);
	for (;;)
	{
		result = avcodec_receive_frame(context, frame);
		if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return 0;
		// Frame threads tell of a damaged packet only when its picture is
		// due: skipped as one the packet's sending refused.
		if (result == AVERROR_INVALIDDATA) continue;
		if (result < 0) return CodecFailure(result);
		int answer = onFrame(frame);
		av_frame_unref(frame);
		if (answer != 0) return answer;
	}
}

bool DescribeStream(const AVStream *stream, StreamInfo &info)
{
	const AVCodecParameters *parameters = stream->codecpar;
	info.index = stream->index;
	if (parameters->codec_type == AVMEDIA_TYPE_VIDEO)
	{
		info.video = true;
		VideoType &type = info.videoType;
		type.subtype = VideoSubtype(parameters->codec_id, parameters->format);
		type.width = static_cast<uint32_t>(parameters->width);
		type.height = static_cast<uint32_t>(parameters->height);
		AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
		if (rate.num > 0 && rate.den > 0)
		{
			type.rateNumerator = static_cast<uint32_t>(rate.num);
			type.rateDenominator = static_cast<uint32_t>(rate.den);
		}
		type.interlaceMode = InterlaceMode(parameters->field_order);
		info.reorderDelay = static_cast<uint32_t>(std::max(parameters->video_delay, 0));
		if (parameters->sample_aspect_ratio.num > 0 && parameters->sample_aspect_ratio.den > 0)
		{
			type.aspectNumerator = static_cast<uint32_t>(parameters->sample_aspect_ratio.num);
			type.aspectDenominator = static_cast<uint32_t>(parameters->sample_aspect_ratio.den);
		}
		return true;
	}
	if (parameters->codec_type == AVMEDIA_TYPE_AUDIO)
	{
		info.video = false;
		AudioType &type = info.audioType;
		type.subtype = AudioSubtype(parameters->codec_id);
		type.channels = static_cast<uint32_t>(parameters->ch_layout.nb_channels);
		type.sampleRate = static_cast<uint32_t>(parameters->sample_rate);
		int bits = parameters->bits_per_raw_sample ? parameters->bits_per_raw_sample : parameters->bits_per_coded_sample;
		type.bitsPerSample = static_cast<uint32_t>(bits > 0 ? bits : 0);
		return true;
	}
	return false;
}

FileInfo DescribeFile(const std::string &fileName, const AVFormatContext &context)
{
	FileInfo info;
	std::vector<int64_t> ends;
	info.duration = FileLength(fileName, context, &ends);
	for (unsigned i = 0; i < context.nb_streams; ++i)
	{
		StreamInfo stream;
		if (!DescribeStream(context.streams[i], stream)) continue;
		stream.end = i < ends.size() ? ends[i] : info.duration;
		const AVStream &avStream = *context.streams[i];
		if (avStream.start_time != AV_NOPTS_VALUE) stream.start = FileTime(context, avStream, avStream.start_time);
		info.streams.push_back(stream);
	}
	return info;
}

int ProbeFile(const std::string &fileName, FileInfo &info)
{
	AVFormatContext *context = nullptr;
	int result = OpenFile(fileName, &context);
	if (result != 0) return result;
	info = DescribeFile(fileName, *context);
	avformat_close_input(&context);
	return 0;
}

}
