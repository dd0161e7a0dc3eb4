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

namespace NMediaBackend
{

namespace
{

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

}

namespace
{

using Matroska::Element;
using Matroska::ReadElement;
using Matroska::TopLevel;

// Whether a Matroska (or WebM) segment, or one of the elements of a segment
// of unknown size before the first of unknown size, runs past the end of
// the file.
bool MatroskaPastEnd(const std::string &fileName, uint64_t fileSize)
{
	FILE *file = std::fopen(fileName.c_str(), "rb");
	if (!file) return false;
	bool pastEnd = false;
	Element segment;
	if (Matroska::ReadSegment(file, segment))
	{
		if (segment.sized)
		{
			pastEnd = segment.body + segment.size > fileSize;
		}
		else
		{
			Element element;
			for (uint64_t at = segment.body; at < fileSize && ReadElement(file, at, element) &&
				 TopLevel(element.id) && element.sized;
				 at = element.body + element.size)
			{
				if (element.body + element.size > fileSize)
				{
					pastEnd = true;
					break;
				}
			}
		}
	}
	std::fclose(file);
	return pastEnd;
}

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

// Whether the chunks from at on (tags of 4 bytes, sizes of sizeBytes)
// hold one of the tag that runs past the end of the file.
bool ChunkPastEnd(FILE *file, uint64_t at, int sizeBytes, const char *tag, uint64_t fileSize)
{
	const uint64_t unknown = sizeBytes == 8 ? ~uint64_t(0) : 0xFFFFFFFFu;
	unsigned char header[12];
	const auto headerSize = static_cast<uint64_t>(4 + sizeBytes);
	// (A file of a billion chunks is no sound file.)
	for (int chunks = 0; chunks < 4096 && at + headerSize <= fileSize &&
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

}

bool BoxesPastEnd(const std::string &fileName)
{
	FILE *file = std::fopen(fileName.c_str(), "rb");
	if (!file) return false;
	struct stat status;
	const uint64_t fileSize = fstat(fileno(file), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
	unsigned char header[16];
	bool pastEnd = false;
	// An MP4 or QuickTime file opens with its 'ftyp' box (some QuickTime
	// files with 'wide', 'mdat' or 'moov').
	bool first = true;
	for (uint64_t at = 0; !pastEnd && at + 8 <= fileSize && ReadBytes(file, at, header, 8);)
	{
		if (first && std::memcmp(header + 4, "ftyp", 4) != 0 && std::memcmp(header + 4, "wide", 4) != 0 &&
			std::memcmp(header + 4, "mdat", 4) != 0 && std::memcmp(header + 4, "moov", 4) != 0)
			break;
		first = false;
		uint64_t size = BigEndian(header, 4);
		if (size == 1)
		{
			if (at + 16 > fileSize || !ReadBytes(file, at + 8, header + 8, 8)) break;
			size = BigEndian(header + 8, 8);
			if (size < 16) break;
		}
		else if (size == 0) // to the end of the file
		{
			break;
		}
		else if (size < 8)
		{
			break;
		}
		pastEnd = size > fileSize - at;
		at += size;
	}
	std::fclose(file);
	return pastEnd;
}

namespace
{

// The samples a sound stream's own header counts, which its last packet
// must reach; what it may fall short by (an MP3 header's count may or may
// not take in the frame that holds it); the stream.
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

// An MP3 file: the first frame (after an ID3v2 tag) may hold a Xing or
// Info header (a frame count when its flags' bit 0 is set), 17 or 32 bytes
// after the frame's header by version and channels, or a VBRI header 32
// bytes after it.
StatedSamples Mp3StatedSamples(const AVFormatContext &context, const std::string &fileName)
{
	int stream = -1;
	for (unsigned i = 0; i < context.nb_streams && stream < 0; ++i)
		if (context.streams[i]->codecpar->codec_id == AV_CODEC_ID_MP3) stream = static_cast<int>(i);
	if (stream < 0) return {};
	FILE *file = std::fopen(fileName.c_str(), "rb");
	if (!file) return {};
	StatedSamples stated;
	unsigned char bytes[4 + 32 + 18];
	uint64_t at = 0;
	if (ReadBytes(file, 0, bytes, 10) && std::memcmp(bytes, "ID3", 3) == 0)
	{
		// Its size in four 7-bit bytes, after a 10-byte header; a footer
		// (flag 0x10) adds 10 more.
		at = 10 + ((uint64_t(bytes[6] & 0x7F) << 21) | (uint64_t(bytes[7] & 0x7F) << 14) |
			(uint64_t(bytes[8] & 0x7F) << 7) | uint64_t(bytes[9] & 0x7F)) + (bytes[5] & 0x10 ? 10 : 0);
	}
	if (ReadBytes(file, at, bytes, sizeof bytes) && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0)
	{
		const int version = (bytes[1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
		const int layer = (bytes[1] >> 1) & 3; // 1 layer III, 2 layer II, 3 layer I
		const bool mono = (bytes[3] >> 6) == 3;
		const int64_t perFrame = layer == 3 ? 384 : layer == 2 || version == 3 ? 1152 : 576;
		const size_t xing = 4 + (version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17));
		uint64_t frames = 0;
		if ((std::memcmp(bytes + xing, "Xing", 4) == 0 || std::memcmp(bytes + xing, "Info", 4) == 0) &&
			(BigEndian(bytes + xing + 4, 4) & 1))
			frames = BigEndian(bytes + xing + 8, 4);
		else if (std::memcmp(bytes + 4 + 32, "VBRI", 4) == 0)
			frames = BigEndian(bytes + 4 + 32 + 14, 4);
		if (version != 1 && layer != 0 && frames > 0)
			stated = {static_cast<int64_t>(frames) * perFrame, perFrame, stream};
	}
	std::fclose(file);
	return stated;
}

// Whether the last packet of a sound stream whose header counts its
// samples ends short of that count.  A stream nobody read, or whose last
// packet has no time, says nothing.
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
	return read + stated.slack < stated.count;
}

}

bool CutShort(const AVFormatContext *context, const FilePackets &packets)
{
	const std::string fileName = FileNameOf(*context);
	struct stat status;
	if (fileName.empty() || stat(fileName.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
	const int64_t fileSize = static_cast<int64_t>(status.st_size);
	if (const double stated = FlvStatedSize(fileName); stated >= 0) return stated > static_cast<double>(fileSize);
	return IndexPastEnd(context, fileSize) || RiffDataPastEnd(fileName) ||
		MatroskaPastEnd(fileName, static_cast<uint64_t>(fileSize)) ||
		SoundDataPastEnd(fileName, static_cast<uint64_t>(fileSize)) || SamplesShort(*context, packets, fileName);
}

}
