// A Matroska cluster's time is unsigned and its blocks' times are signed
// 16-bit offsets from it, so a writer that keeps times before 0 (an output
// offset, a stream cut after a key picture whose leading pictures come
// before it) stores them as the first cluster's negative offsets.
// libavformat leaves those blocks untimed and starts the file at the first
// block timed at or after 0: pictures without a time, a start and a length
// that miss them, seeks that never find them.  The blocks' own offsets say
// where they lie.

#include "Formats.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace NMediaBackend
{

namespace
{

constexpr uint32_t tracksId = 0x1654AE6B, trackEntryId = 0xAE, trackNumberId = 0xD7, clusterId = 0x1F43B675,
				   clusterTimeId = 0xE7, simpleBlockId = 0xA3, blockGroupId = 0xA0, blockId = 0xA1, voidId = 0xEC,
				   crcId = 0xBF;
// A block's offset from its cluster's time is at least this much below it:
// only a cluster timed below this may hold a block before 0.
constexpr int64_t largestOffset = 32768;
// The element heads the walk reads at most: the clusters of the first half
// minute of a file of some hundred blocks a second.
constexpr int walkedElements = 1 << 16;

bool IsMatroska(const AVFormatContext &context)
{
	return context.iformat && std::strcmp(context.iformat->name, "matroska,webm") == 0;
}

// The unsigned number of size bytes at at (none: 0).
bool ReadUnsigned(FILE *file, uint64_t at, uint64_t size, int64_t &value)
{
	if (size > 7 || fseeko(file, static_cast<off_t>(at), SEEK_SET) != 0) return false;
	value = 0;
	for (uint64_t i = 0; i < size; ++i)
	{
		const int next = std::fgetc(file);
		if (next < 0) return false;
		value = (value << 8) | next;
	}
	return true;
}

// A block's track, its offset from its cluster's time and its flags: a
// track number, then the offset as a big-endian signed 16-bit number, then
// a byte of flags.
bool ReadBlockHead(FILE *file, uint64_t at, int64_t &track, int64_t &offset, int &flags)
{
	if (fseeko(file, static_cast<off_t>(at), SEEK_SET) != 0) return false;
	uint64_t number = 0;
	bool allOnes = false;
	if (!Matroska::ReadNumber(file, at, 8, false, number, allOnes)) return false;
	const int high = std::fgetc(file), low = std::fgetc(file);
	flags = std::fgetc(file);
	if (high < 0 || low < 0 || flags < 0) return false;
	track = static_cast<int64_t>(number);
	offset = static_cast<int16_t>(static_cast<uint16_t>((high << 8) | low));
	return true;
}

// The time libavformat takes off a track's blocks: its codec delay, given
// as Opus's padding at 48 kHz.
int64_t CodecDelay(const AVStream &stream)
{
	const AVCodecParameters &parameters = *stream.codecpar;
	if (parameters.codec_id != AV_CODEC_ID_OPUS || parameters.initial_padding <= 0) return 0;
	return av_rescale_q(parameters.initial_padding, {1, 48000}, stream.time_base);
}

// The track numbers of the Tracks element at at, in the order of its
// entries: libavformat's streams', where it made one of each.
std::vector<int64_t> TrackNumbers(FILE *file, uint64_t at, uint64_t end)
{
	std::vector<int64_t> numbers;
	Matroska::Element element;
	for (int walked = 0; walked < walkedElements && at < end && Matroska::ReadElement(file, at, element); ++walked)
	{
		if (!element.sized) break;
		if (element.id == trackEntryId)
		{
			numbers.push_back(-1);
			at = element.body;
			continue;
		}
		if (element.id == trackNumberId && !numbers.empty() &&
			!ReadUnsigned(file, element.body, element.size, numbers.back()))
			break;
		at = element.body + element.size;
	}
	return numbers;
}

// The early blocks of the clusters from at, each of the stream its track's
// entry is the place of (-1 where the entries are not the streams).
void WalkClusters(const AVFormatContext &context, FILE *file, uint64_t at, uint64_t end,
	std::vector<EarlyBlock> &blocks)
{
	std::vector<int64_t> tracks;
	using Matroska::Element;
	bool inCluster = false, clusterSized = false;
	uint64_t clusterStart = 0, clusterEnd = 0;
	int64_t clusterTime = -1;
	Element element;
	for (int walked = 0; walked < walkedElements && at < end && Matroska::ReadElement(file, at, element); ++walked)
	{
		// A cluster of unknown size ends where an element of the segment's
		// top level begins.
		if (inCluster && (at >= clusterEnd ||
			(!clusterSized && Matroska::TopLevel(element.id) && element.id != voidId && element.id != crcId)))
			inCluster = false;
		if (!inCluster)
		{
			if (element.id == clusterId)
			{
				inCluster = true;
				clusterSized = element.sized;
				clusterStart = at;
				clusterEnd = element.sized ? std::min(element.body + element.size, end) : end;
				clusterTime = -1;
				at = element.body;
				continue;
			}
			if (!element.sized) return;
			if (element.id == tracksId)
			{
				tracks = TrackNumbers(file, element.body, std::min(element.body + element.size, end));
				if (tracks.size() != context.nb_streams) tracks.clear();
			}
			at = element.body + element.size;
			continue;
		}
		if (!element.sized) return;
		if (element.id == clusterTimeId)
		{
			if (!ReadUnsigned(file, element.body, element.size, clusterTime) || clusterTime >= largestOffset) return;
		}
		else if (element.id == blockGroupId)
		{
			// Its block lies among its own elements.
			at = element.body;
			continue;
		}
		else if ((element.id == simpleBlockId || element.id == blockId) && clusterTime >= 0)
		{
			int64_t track = 0, offset = 0;
			int flags = 0;
			if (ReadBlockHead(file, element.body, track, offset, flags) && clusterTime + offset < 0)
			{
				const auto stream = std::find(tracks.begin(), tracks.end(), track);
				// A key picture's flag is a simple block's; a block group's
				// key is told by what it lacks, and is not looked for.
				const bool key = element.id == simpleBlockId && (flags & 0x80);
				blocks.push_back({static_cast<int64_t>(element.body),
					stream == tracks.end() ? -1 : static_cast<int>(stream - tracks.begin()), clusterTime + offset,
					key ? static_cast<int64_t>(clusterStart) : -1});
			}
		}
		at = element.body + element.size;
	}
}

}

std::vector<EarlyBlock> MatroskaEarlyBlocks(const AVFormatContext &context)
{
	std::vector<EarlyBlock> blocks;
	if (!IsMatroska(context)) return blocks;
	const std::string fileName = FileNameOf(context);
	struct stat status;
	if (fileName.empty() || stat(fileName.c_str(), &status) != 0 || status.st_size <= 0) return blocks;
	FILE *file = std::fopen(fileName.c_str(), "rb");
	if (!file) return blocks;
	const auto fileSize = static_cast<uint64_t>(status.st_size);
	if (Matroska::Element segment; Matroska::ReadSegment(file, segment))
		WalkClusters(context, file, segment.body, segment.sized ? std::min(segment.body + segment.size, fileSize) : fileSize,
			blocks);
	std::fclose(file);
	std::sort(blocks.begin(), blocks.end(), [](const EarlyBlock &a, const EarlyBlock &b) { return a.pos < b.pos; });
	return blocks;
}

namespace
{

// A time libavformat gave a packet without one, counting on from the
// demuxer's "no time": a seek landed on an early block's index entry sets
// the streams' next times there, and an untimed packet after it gets that
// and its duration (sound), far below any time a file holds.
bool Untimed(int64_t time)
{
	return static_cast<uint64_t>(time) - static_cast<uint64_t>(AV_NOPTS_VALUE) < (uint64_t(1) << 62);
}

}

void TimeEarlyBlock(const std::vector<EarlyBlock> &blocks, const AVFormatContext &context, AVPacket &packet)
{
	if (blocks.empty() || !Untimed(packet.pts) || !Untimed(packet.dts) || packet.pos < 0 ||
		packet.stream_index < 0 || static_cast<unsigned>(packet.stream_index) >= context.nb_streams)
		return;
	const auto found = std::lower_bound(blocks.begin(), blocks.end(), packet.pos,
		[](const EarlyBlock &block, int64_t pos) { return block.pos < pos; });
	if (found == blocks.end() || found->pos != packet.pos || found->stream != packet.stream_index) return;
	packet.pts = found->time - CodecDelay(*context.streams[packet.stream_index]);
	// A decode time counted from "no time" says nothing.
	if (packet.dts != AV_NOPTS_VALUE) packet.dts = packet.pts;
}

void StartAtEarlyBlocks(AVFormatContext &context)
{
	std::vector<bool> keyed(context.nb_streams, false);
	for (const EarlyBlock &block : MatroskaEarlyBlocks(context))
	{
		if (block.stream < 0) continue;
		AVStream *stream = context.streams[block.stream];
		const int64_t time = block.time - CodecDelay(*stream);
		if (stream->start_time == AV_NOPTS_VALUE || time < stream->start_time) stream->start_time = time;
		const int64_t start = av_rescale_q(time, stream->time_base, AV_TIME_BASE_Q);
		if (context.start_time == AV_NOPTS_VALUE || start < context.start_time) context.start_time = start;
		if (block.cluster < 0 || keyed[size_t(block.stream)]) continue;
		// A seek to a time before the first timed key block lands on the
		// stream's first key block, as the demuxer indexes the key blocks
		// it times.  Landed there, it passes over every block timed before
		// the entry's time, and an early block has none for it: the entry
		// goes before every time (the demuxer's own "no time"), so that the
		// early blocks are read.  Only the first: the entries of the others
		// could not be told apart.
		keyed[size_t(block.stream)] = true;
		if (av_add_index_entry(stream, block.cluster, time, 0, 0, AVINDEX_KEYFRAME) < 0) continue;
		const int entry = av_index_search_timestamp(stream, time, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
		if (const AVIndexEntry *added = avformat_index_get_entry(stream, entry);
			added && added->pos == block.cluster && added->timestamp == time)
			const_cast<AVIndexEntry *>(added)->timestamp = AV_NOPTS_VALUE;
	}
}

}
