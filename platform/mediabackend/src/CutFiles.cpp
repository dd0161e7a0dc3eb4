// libavformat ends a file cut short (a download that stopped, a copy of a
// file still being written, a file truncated while it is read) as it ends a
// whole one.  Where the file says how much it holds (an index listing its
// samples, the sizes of a RIFF file's data or of a Matroska segment and its
// elements, the sample data's size in AIFF, AU and CAF, the file size an
// FLV's onMetaData gives, the samples a FLAC file's STREAMINFO counts, the
// frames an MP3's Xing, Info or VBRI header counts) the two are told apart
// at its end; a file that says nothing of its length (MPEG-TS, Matroska or
// FLV written live, FLAC with a total of 0, MP3 without such a header) ends
// as if whole.

#include "Formats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

extern "C"
{
#include <libavutil/crc.h>
}

namespace NMediaBackend
{

namespace
{

// The most entries (chunks, boxes, elements, blocks) a walk over a file's
// top level looks at: recorders write a handful, and a file of millions of
// tiny ones is read in bounded time all the same, as one not known cut.
constexpr int walkedEntries = 4096;

// Whether a stream's index (an MP4 sample table, an AVI index, Matroska
// cues) lists data past the end of the file.
bool IndexPastEnd(const AVFormatContext *context, int64_t fileSize)
{
	for (unsigned i = 0; i < context->nb_streams; ++i)
	{
		AVStream *stream = context->streams[i];
		const int count = avformat_index_get_entries_count(stream);
		for (int n = 0; n < count; ++n)
		{
			const AVIndexEntry *entry = avformat_index_get_entry(stream, n);
			if (entry && entry->pos >= 0 && entry->pos + entry->size > fileSize) return true;
		}
	}
	return false;
}

}

namespace Matroska
{

bool ReadNumber(FILE *file, uint64_t &at, int maxLength, bool keepMarker, uint64_t &value, bool &allOnes)
{
	const int first = std::fgetc(file);
	if (first <= 0) return false;
	int length = 1;
	while (!(first & (0x80 >> (length - 1)))) ++length;
	if (length > maxLength) return false;
	const uint64_t marker = 0x80u >> (length - 1);
	value = keepMarker ? static_cast<uint64_t>(first) : static_cast<uint64_t>(first) & (marker - 1);
	allOnes = (static_cast<uint64_t>(first) & (marker - 1)) == marker - 1;
	for (int i = 1; i < length; ++i)
	{
		const int next = std::fgetc(file);
		if (next < 0) return false;
		value = (value << 8) | static_cast<uint64_t>(next);
		allOnes = allOnes && next == 0xFF;
	}
	at += static_cast<uint64_t>(length);
	return true;
}

bool ReadElement(FILE *file, uint64_t at, Element &element)
{
	if (fseeko(file, static_cast<off_t>(at), SEEK_SET) != 0) return false;
	uint64_t id = 0, size = 0;
	bool allOnes = false;
	if (!ReadNumber(file, at, 4, true, id, allOnes) || !ReadNumber(file, at, 8, false, size, allOnes)) return false;
	element.id = static_cast<uint32_t>(id);
	element.size = size;
	element.sized = !allOnes;
	element.body = at;
	return true;
}

bool ReadSegment(FILE *file, Element &segment)
{
	Element header;
	return ReadElement(file, 0, header) && header.id == 0x1A45DFA3 && header.sized &&
		ReadElement(file, header.body + header.size, segment) && segment.id == 0x18538067;
}

bool TopLevel(uint32_t id)
{
	switch (id)
	{
	case 0x114D9B74: // SeekHead
	case 0x1549A966: // Info
	case 0x1654AE6B: // Tracks
	case 0x1F43B675: // Cluster
	case 0x1C53BB6B: // Cues
	case 0x1043A770: // Chapters
	case 0x1254C367: // Tags
	case 0x1941A469: // Attachments
	case 0xEC: // Void
	case 0xBF: // CRC-32
		return true;
	default: return false;
	}
}

bool SegmentUnsized(const std::string &fileName)
{
	FILE *file = std::fopen(fileName.c_str(), "rb");
	if (!file) return false;
	Element segment;
	const bool unsized = ReadSegment(file, segment) && !segment.sized;
	std::fclose(file);
	return unsized;
}

uint64_t EntryPastVoid(const std::string &fileName, uint64_t at)
{
	constexpr uint32_t voidId = 0xEC, clusterId = 0x1F43B675;
	FILE *file = std::fopen(fileName.c_str(), "rb");
	if (!file) return at;
	// The walk reads an element's head at a time, not a block.
	char buffer[64];
	std::setvbuf(file, buffer, _IOFBF, sizeof buffer);
	uint64_t entry = at;
	Element segment, element;
	bool inVoid = false;
	if (ReadSegment(file, segment))
	{
		uint64_t next = segment.body;
		for (int elements = 0; elements < walkedEntries && ReadElement(file, next, element) && TopLevel(element.id) &&
			 element.sized;
			 ++elements, next = element.body + element.size)
		{
			if (inVoid && element.id == clusterId)
			{
				entry = next + 4;
				break;
			}
			const bool holdsAt = element.body + element.size > at;
			if (holdsAt && !inVoid && element.id != voidId) break;
			inVoid = inVoid || holdsAt;
		}
	}
	std::fclose(file);
	return entry;
}

}

namespace
{

using Matroska::Element;
using Matroska::ReadElement;
using Matroska::TopLevel;

// The sizes of the sound forms besides RIFF's, all big-endian: AIFF and
// AIFF-C (a FORM chunk of chunks, the samples in 'SSND'), AU (a header
// that gives the samples' offset and size) and CAF (64-bit chunk sizes
// after an 8-byte header, the samples in 'data').  Each may leave its
// size unknown (a writer to a pipe): AU and CAF say so with all ones, AIFF
// writers leave 0 or all ones.
uint64_t BigEndian(const unsigned char *bytes, int count)
{
	uint64_t value = 0;
	for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
	return value;
}

bool ReadBytes(FILE *file, uint64_t at, unsigned char *bytes, size_t count)
{
	return fseeko(file, static_cast<off_t>(at), SEEK_SET) == 0 && std::fread(bytes, 1, count, file) == count;
}

// Whether a Matroska Info element states a duration above 0.
bool StatesDuration(FILE *file, const Element &info)
{
	Element element;
	uint64_t at = info.body;
	for (int elements = 0; elements < walkedEntries && at < info.body + info.size && ReadElement(file, at, element) &&
		 element.sized;
		 ++elements, at = element.body + element.size)
	{
		if (element.id != 0x4489) continue; // Duration: a 4- or 8-byte float
		unsigned char bytes[8];
		if ((element.size != 4 && element.size != 8) || !ReadBytes(file, element.body, bytes, element.size)) return false;
		double duration = 0;
		if (element.size == 4)
		{
			const auto bits = static_cast<uint32_t>(BigEndian(bytes, 4));
			float single = 0;
			std::memcpy(&single, &bits, sizeof single);
			duration = single;
		}
		else
		{
			const uint64_t bits = BigEndian(bytes, 8);
			std::memcpy(&duration, &bits, sizeof duration);
		}
		return duration > 0;
	}
	return false;
}

// What the top level of a Matroska (or WebM) segment says of the file's
// end.  A writer that cannot go back leaves the segment's size unknown,
// and one that has not gone back yet (a recording under way, or stopped
// before it could) too; a writer that completes each element before it
// writes it (ffmpeg's muxer writes a cluster once it is whole) then leaves
// a file that ends where an element ends, whose Info may state the
// duration it was told to record.
struct SegmentEnd
{
	// The segment, or one of the elements of a segment of unknown size
	// before the first of unknown size, runs past the end of the file.
	bool pastEnd = false;
	// A segment of unknown size whose elements all have theirs and end at
	// the end of the file: what it holds is whole, however much it states.
	bool elementsWhole = false;
	bool clusters = false; // among those elements
	bool statesDuration = false; // its Info does

	// Such a segment that holds no cluster though its Info states a
	// duration: a copy of a recording taken before its first cluster.  One
	// that holds clusters shows no cut: a copy taken between two clusters
	// cannot be told from a whole file written to a pipe (whose stated
	// duration is what its writer was told to record, ffmpeg's -t, which a
	// source that ends first, a picture that stops changing or a trim
	// never reaches), and is read as a whole file.
	bool HeadOnly() const { return elementsWhole && !clusters && statesDuration; }
};

SegmentEnd MatroskaSegmentEnd(FILE *file, uint64_t fileSize)
{
	SegmentEnd end;
	Element segment;
	if (!Matroska::ReadSegment(file, segment)) return end;
	if (segment.sized)
	{
		end.pastEnd = segment.body + segment.size > fileSize;
		return end;
	}
	Element element;
	uint64_t at = segment.body;
	int elements = 0;
	for (; elements < walkedEntries && at < fileSize && ReadElement(file, at, element) && TopLevel(element.id) &&
		 element.sized;
		 ++elements, at = element.body + element.size)
	{
		if (element.body + element.size > fileSize)
		{
			end.pastEnd = true;
			return end;
		}
		end.clusters = end.clusters || element.id == 0x1F43B675;
		// (Read before the walk moves the file on.)
		if (element.id == 0x1549A966 && StatesDuration(file, element)) end.statesDuration = true;
	}
	end.elementsWhole = at == fileSize && elements < walkedEntries;
	return end;
}

SegmentEnd MatroskaSegmentEnd(const std::string &fileName, uint64_t fileSize)
{
	FILE *file = std::fopen(fileName.c_str(), "rb");
	if (!file) return {};
	const SegmentEnd end = MatroskaSegmentEnd(file, fileSize);
	std::fclose(file);
	return end;
}

// Whether the chunks from at on (tags of 4 bytes, sizes of sizeBytes)
// hold one of the tag that runs past the end of the file.
bool ChunkPastEnd(FILE *file, uint64_t at, int sizeBytes, const char *tag, uint64_t fileSize)
{
	const uint64_t unknown = sizeBytes == 8 ? ~uint64_t(0) : 0xFFFFFFFFu;
	unsigned char header[12];
	const auto headerSize = static_cast<uint64_t>(4 + sizeBytes);
	for (int chunks = 0; chunks < walkedEntries && at + headerSize <= fileSize &&
		 ReadBytes(file, at, header, static_cast<size_t>(headerSize));
		 ++chunks)
	{
		const uint64_t size = BigEndian(header + 4, sizeBytes), body = at + headerSize;
		const bool known = size != unknown && size != 0;
		if (std::memcmp(header, tag, 4) == 0) return known && size > fileSize - body;
		if (size > fileSize - body) return false;
		at = body + size + (sizeBytes == 4 ? (size & 1) : 0);
	}
	return false;
}

bool SoundDataPastEnd(const std::string &fileName, uint64_t fileSize)
{
	FILE *file = std::fopen(fileName.c_str(), "rb");
	if (!file) return false;
	unsigned char header[12];
	bool pastEnd = false;
	if (fileSize >= 12 && ReadBytes(file, 0, header, sizeof header))
	{
		if (std::memcmp(header, "FORM", 4) == 0 &&
			(std::memcmp(header + 8, "AIFF", 4) == 0 || std::memcmp(header + 8, "AIFC", 4) == 0))
		{
			const uint64_t formSize = BigEndian(header + 4, 4);
			pastEnd = (formSize != 0 && formSize != 0xFFFFFFFFu && formSize > fileSize - 8) ||
				ChunkPastEnd(file, 12, 4, "SSND", fileSize);
		}
		else if (std::memcmp(header, ".snd", 4) == 0)
		{
			const uint64_t offset = BigEndian(header + 4, 4), size = BigEndian(header + 8, 4);
			pastEnd = size != 0xFFFFFFFFu && offset + size > fileSize;
		}
		else if (std::memcmp(header, "caff", 4) == 0)
		{
			pastEnd = ChunkPastEnd(file, 8, 8, "data", fileSize);
		}
	}
	std::fclose(file);
	return pastEnd;
}

// What an FLV file states of its size: the "filesize" of its onMetaData,
// which a writer that could go back fills in (0 when it could not); -1 for
// a file that is no FLV.  libavformat indexes an FLV's packets as it reads
// them, so its index says nothing the file states.
constexpr uint32_t flvScriptBytes = 1u << 16;

double FlvStatedSize(const std::string &fileName)
{
	FILE *file = std::fopen(fileName.c_str(), "rb");
	if (!file) return -1;
	unsigned char header[9 + 4 + 11];
	double stated = -1;
	if (ReadBytes(file, 0, header, 9) && std::memcmp(header, "FLV", 3) == 0)
	{
		stated = 0;
		// The first tag, after the header and the previous tag's size (0).
		const uint64_t tagAt = BigEndian(header + 5, 4) + 4;
		if (ReadBytes(file, tagAt, header, 11) && header[0] == 18)
		{
			const auto size = static_cast<uint32_t>(std::min<uint64_t>(BigEndian(header + 1, 3), flvScriptBytes));
			std::string script(size, '\0');
			if (ReadBytes(file, tagAt + 11, reinterpret_cast<unsigned char *>(script.data()), size))
			{
				// The key, then a number: its type 0 and 8 bytes.
				static const char key[] = "\x00\x08" "filesize" "\x00";
				const size_t at = script.find(std::string(key, sizeof key - 1));
				if (at != std::string::npos && at + sizeof key - 1 + 8 <= script.size())
				{
					const uint64_t bits =
						BigEndian(reinterpret_cast<const unsigned char *>(script.data()) + at + sizeof key - 1, 8);
					std::memcpy(&stated, &bits, sizeof stated);
					if (!(stated > 0)) stated = 0;
				}
			}
		}
	}
	std::fclose(file);
	return stated;
}

// Whether an MP4 or QuickTime file's top-level boxes run past its end, or
// reach it (a box may run "to the end of the file") without its index
// ('moov'), which a recording that stopped writes last.
bool BoxesCutShort(FILE *file, uint64_t fileSize)
{
	unsigned char header[16];
	bool pastEnd = false, indexed = false, reachedEnd = false;
	// An MP4 or QuickTime file opens with its 'ftyp' box (some QuickTime
	// files with 'wide', 'mdat' or 'moov').
	bool first = true;
	uint64_t at = 0;
	for (int boxes = 0; boxes < walkedEntries && !pastEnd && at + 8 <= fileSize && ReadBytes(file, at, header, 8);
		 ++boxes)
	{
		if (first && std::memcmp(header + 4, "ftyp", 4) != 0 && std::memcmp(header + 4, "wide", 4) != 0 &&
			std::memcmp(header + 4, "mdat", 4) != 0 && std::memcmp(header + 4, "moov", 4) != 0)
			break;
		first = false;
		indexed = indexed || std::memcmp(header + 4, "moov", 4) == 0;
		uint64_t size = BigEndian(header, 4);
		if (size == 1)
		{
			if (at + 16 > fileSize || !ReadBytes(file, at + 8, header + 8, 8)) break;
			size = BigEndian(header + 8, 8);
			if (size < 16) break;
		}
		else if (size == 0) // to the end of the file
		{
			reachedEnd = true;
			break;
		}
		else if (size < 8)
		{
			break;
		}
		pastEnd = size > fileSize - at;
		at += size;
		reachedEnd = at == fileSize;
	}
	return pastEnd || (reachedEnd && !indexed);
}

// Whether a FLAC file's metadata blocks run past its end, or end with it
// although STREAMINFO counts samples.
bool FlacBlocksCutShort(FILE *file, uint64_t fileSize)
{
	unsigned char bytes[4 + 34];
	if (!ReadBytes(file, 0, bytes, 4) || std::memcmp(bytes, "fLaC", 4) != 0) return false;
	uint64_t total = 0;
	// (A file of thousands of blocks is no sound file.)
	for (uint64_t at = 4, blocks = 0; blocks < walkedEntries; ++blocks)
	{
		if (!ReadBytes(file, at, bytes, 4)) return true;
		const uint64_t size = BigEndian(bytes + 1, 3), body = at + 4;
		if (size > fileSize - body) return true;
		if ((bytes[0] & 0x7F) == 0 && size >= 34 && ReadBytes(file, body, bytes + 4, 34))
			total = (static_cast<uint64_t>(bytes[4 + 13] & 0x0F) << 32) | BigEndian(bytes + 4 + 14, 4);
		at = body + size;
		if (bytes[0] & 0x80) return total > 0 && at == fileSize; // the last block
	}
	return false;
}

// The bytes of an MPEG audio frame by its 4-byte header: layer I in 4-byte
// slots of 12 bits each a kilobit a second, layers II and III in bytes of
// 144 (72 for layer III of MPEG-2 and 2.5); 0 where the header gives none
// (free format, reserved values).
int64_t MpegAudioFrameBytes(const uint8_t *header)
{
	static const int kilobits[2][3][15] = {
		{{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
			{0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
			{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
		{{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
			{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
			{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
	static const int rates[3] = {44100, 48000, 32000};
	if (header[0] != 0xFF || (header[1] & 0xE0) != 0xE0) return 0;
	const int version = (header[1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
	const int layer = 4 - ((header[1] >> 1) & 3); // 1, 2 or 3; 4 reserved
	const int bitrate = header[2] >> 4, rate = (header[2] >> 2) & 3, padding = (header[2] >> 1) & 1;
	if (version == 1 || layer == 4 || bitrate == 0 || bitrate == 15 || rate == 3) return 0;
	const int64_t bits = int64_t(1000) * kilobits[version == 3 ? 0 : 1][layer - 1][bitrate];
	const int64_t sampleRate = rates[rate] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
	if (layer == 1) return (12 * bits / sampleRate + padding) * 4;
	return (layer == 3 && version != 3 ? 72 : 144) * bits / sampleRate + padding;
}

// Whether a FLAC frame decodes whole, its CRC-16 holding where the decoder
// finds it ends: bytes after it in the packet (a tag appended to the file,
// which the parser gives with the last frame) leave it whole.
bool FlacFrameDecodes(const AVStream &stream, const AVPacket &packet)
{
	AVCodecContext *codec = nullptr;
	AVFrame *frame = av_frame_alloc();
	bool decoded = true; // a decoder that cannot be had says nothing
	if (frame && OpenCodec(AV_CODEC_ID_FLAC, *stream.codecpar, stream.time_base, &codec) == 0)
	{
		codec->err_recognition = AV_EF_CRCCHECK | AV_EF_EXPLODE;
		decoded = avcodec_send_packet(codec, &packet) == 0 && avcodec_receive_frame(codec, frame) == 0;
	}
	avcodec_free_context(&codec);
	av_frame_free(&frame);
	return decoded;
}

}

bool PacketWhole(const AVStream &stream, const AVPacket &packet)
{
	const auto size = static_cast<size_t>(packet.size);
	switch (stream.codecpar->codec_id)
	{
	case AV_CODEC_ID_MP3:
	case AV_CODEC_ID_MP2:
	case AV_CODEC_ID_MP1: return size < 4 ? size == 0 : MpegAudioFrameBytes(packet.data) <= packet.size;
	case AV_CODEC_ID_FLAC:
		// The CRC of a frame's bytes and its own CRC after them is 0.
		return av_crc(av_crc_get_table(AV_CRC_16_ANSI), 0, packet.data, size) == 0 ||
			FlacFrameDecodes(stream, packet);
	default: return true;
	}
}

namespace
{

// The samples a sound stream's own header counts, which its last packet
// must reach; what it may fall short by (an MP3 header's count may or may
// not take in the frame that holds it: writers differ, so one frame fewer
// is taken as whole unless that frame was cut); the stream.
struct StatedSamples
{
	int64_t count = 0; // 0: none stated
	int64_t slack = 0;
	int stream = -1;
};

// A native FLAC file: STREAMINFO (the stream's set-up bytes) gives the
// total in its 36 bits from byte 13 on; 0 says it is unknown.
StatedSamples FlacStatedSamples(const AVFormatContext &context)
{
	for (unsigned i = 0; i < context.nb_streams; ++i)
	{
		const AVCodecParameters &codec = *context.streams[i]->codecpar;
		if (codec.codec_id != AV_CODEC_ID_FLAC || codec.extradata_size < 34) continue;
		const uint64_t total = (static_cast<uint64_t>(codec.extradata[13] & 0x0F) << 32) |
			BigEndian(codec.extradata + 14, 4);
		return {static_cast<int64_t>(total), 0, static_cast<int>(i)};
	}
	return {};
}

// An MP3 file's first frame (after an ID3v2 tag): where it is, its bytes,
// and the frames and the samples a frame that a Xing, Info or VBRI header
// in it counts (none: 0).
struct Mp3Head
{
	uint64_t at = 0;
	unsigned char bytes[4 + 32 + 18] = {};
	uint64_t frames = 0;
	int64_t perFrame = 0;
};

// The first frame may hold a Xing or Info header (a frame count when its
// flags' bit 0 is set), 17 or 32 bytes after the frame's header by version
// and channels, or a VBRI header 32 bytes after it.
Mp3Head ReadMp3Head(FILE *file)
{
	Mp3Head head;
	unsigned char *bytes = head.bytes;
	if (ReadBytes(file, 0, bytes, 10) && std::memcmp(bytes, "ID3", 3) == 0)
	{
		// Its size in four 7-bit bytes, after a 10-byte header; a footer
		// (flag 0x10) adds 10 more.
		head.at = 10 + ((uint64_t(bytes[6] & 0x7F) << 21) | (uint64_t(bytes[7] & 0x7F) << 14) |
			(uint64_t(bytes[8] & 0x7F) << 7) | uint64_t(bytes[9] & 0x7F)) + (bytes[5] & 0x10 ? 10 : 0);
	}
	if (ReadBytes(file, head.at, bytes, sizeof head.bytes) && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0)
	{
		const int version = (bytes[1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
		const int layer = (bytes[1] >> 1) & 3; // 1 layer III, 2 layer II, 3 layer I
		const bool mono = (bytes[3] >> 6) == 3;
		const size_t xing = 4 + (version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17));
		uint64_t frames = 0;
		if ((std::memcmp(bytes + xing, "Xing", 4) == 0 || std::memcmp(bytes + xing, "Info", 4) == 0) &&
			(BigEndian(bytes + xing + 4, 4) & 1))
			frames = BigEndian(bytes + xing + 8, 4);
		else if (std::memcmp(bytes + 4 + 32, "VBRI", 4) == 0)
			frames = BigEndian(bytes + 4 + 32 + 14, 4);
		if (version != 1 && layer != 0 && frames > 0)
		{
			head.frames = frames;
			head.perFrame = layer == 3 ? 384 : layer == 2 || version == 3 ? 1152 : 576;
		}
	}
	return head;
}

// Whether an MP3 whose first frame counts the frames after it ends before
// the first of them is whole.
bool Mp3HeadCutShort(FILE *file, uint64_t fileSize)
{
	const Mp3Head head = ReadMp3Head(file);
	const auto headBytes = static_cast<uint64_t>(MpegAudioFrameBytes(head.bytes));
	if (head.frames == 0 || headBytes == 0) return false;
	unsigned char next[4];
	const uint64_t at = head.at + headBytes;
	if (at + sizeof next > fileSize || !ReadBytes(file, at, next, sizeof next)) return true;
	const auto nextBytes = static_cast<uint64_t>(MpegAudioFrameBytes(next));
	return nextBytes > 0 && nextBytes > fileSize - at;
}

StatedSamples Mp3StatedSamples(const AVFormatContext &context, const std::string &fileName)
{
	int stream = -1;
	for (unsigned i = 0; i < context.nb_streams && stream < 0; ++i)
		if (context.streams[i]->codecpar->codec_id == AV_CODEC_ID_MP3) stream = static_cast<int>(i);
	if (stream < 0) return {};
	FILE *file = std::fopen(fileName.c_str(), "rb");
	if (!file) return {};
	const Mp3Head head = ReadMp3Head(file);
	std::fclose(file);
	if (head.frames == 0) return {};
	return {static_cast<int64_t>(head.frames) * head.perFrame, head.perFrame, stream};
}

// Whether the last packet of a sound stream whose header counts its
// samples ends short of that count, or holds less than its frame (the end
// the packet's time and duration give counts a cut frame whole).  A stream
// nobody read, or whose last packet has no time, says nothing.
bool SamplesShort(const AVFormatContext &context, const FilePackets &packets, const std::string &fileName)
{
	const char *name = context.iformat ? context.iformat->name : "";
	const StatedSamples stated = std::strcmp(name, "flac") == 0 ? FlacStatedSamples(context)
		: std::strcmp(name, "mp3") == 0                          ? Mp3StatedSamples(context, fileName)
																 : StatedSamples{};
	if (stated.count <= 0) return false;
	const AVStream &stream = *context.streams[stated.stream];
	const int64_t end = packets.End(stated.stream);
	if (stream.discard >= AVDISCARD_ALL || end < 0 || stream.codecpar->sample_rate <= 0) return false;
	const int64_t read = av_rescale_q(end, stream.time_base, AVRational{1, stream.codecpar->sample_rate});
	return packets.LastCut(stated.stream) || read + stated.slack < stated.count;
}

}

bool HeadCutShort(const std::string &fileName)
{
	FILE *file = std::fopen(fileName.c_str(), "rb");
	if (!file) return false;
	struct stat status;
	const uint64_t fileSize = fstat(fileno(file), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
	const SegmentEnd segmentEnd = MatroskaSegmentEnd(file, fileSize);
	// A Matroska file whose segment or an element of it runs past its end,
	// or that ends before its first cluster though it states how long it
	// lasts: a recording copied before its first pictures.
	const bool cut = BoxesCutShort(file, fileSize) || FlacBlocksCutShort(file, fileSize) ||
		Mp3HeadCutShort(file, fileSize) || segmentEnd.pastEnd || segmentEnd.HeadOnly();
	std::fclose(file);
	return cut;
}

bool CutShort(const AVFormatContext *context, const FilePackets &packets)
{
	const std::string fileName = FileNameOf(*context);
	struct stat status;
	if (fileName.empty() || stat(fileName.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
	const int64_t fileSize = static_cast<int64_t>(status.st_size);
	if (const double stated = FlvStatedSize(fileName); stated >= 0) return stated > static_cast<double>(fileSize);
	const SegmentEnd segmentEnd = MatroskaSegmentEnd(fileName, static_cast<uint64_t>(fileSize));
	return IndexPastEnd(context, fileSize) || RiffDataPastEnd(fileName) || segmentEnd.pastEnd ||
		segmentEnd.HeadOnly() ||
		SoundDataPastEnd(fileName, static_cast<uint64_t>(fileSize)) || SamplesShort(*context, packets, fileName);
}

}
