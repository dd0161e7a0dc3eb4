// libavformat ends a file cut short (a download that stopped, a copy of a
// file still being written, a file truncated while it is read) as it ends a
// whole one.  Where the file says how much it holds (an index listing its
// samples, the sizes of a RIFF file's data or of a Matroska segment and its
// elements) the two are told apart at its end; a file that says nothing of
// its length (MPEG-TS, Matroska written live) ends as if whole.

#include "Formats.h"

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

// A Matroska element's head: its ID, and its size unless it is unknown (all
// ones: a live recording's).
struct Element
{
	uint32_t id = 0;
	uint64_t size = 0;
	bool sized = false;
	uint64_t body = 0; // where its content begins
};

// An EBML number of at most maxLength bytes at at; false for bytes that
// are none.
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

// The elements a Matroska segment holds at its top level.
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

// Whether a Matroska (or WebM) segment, or one of the elements of a segment
// of unknown size before the first of unknown size, runs past the end of
// the file.
bool MatroskaPastEnd(const std::string &fileName, uint64_t fileSize)
{
	FILE *file = std::fopen(fileName.c_str(), "rb");
	if (!file) return false;
	bool pastEnd = false;
	Element header, segment;
	if (ReadElement(file, 0, header) && header.id == 0x1A45DFA3 && header.sized &&
		ReadElement(file, header.body + header.size, segment) && segment.id == 0x18538067)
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

}

bool CutShort(const AVFormatContext *context)
{
	// libavformat was given the file as "file:" and its name.
	if (!context->url || std::strncmp(context->url, "file:", 5) != 0) return false;
	const std::string fileName = context->url + 5;
	struct stat status;
	if (stat(fileName.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
	const int64_t fileSize = static_cast<int64_t>(status.st_size);
	return IndexPastEnd(context, fileSize) || RiffDataPastEnd(fileName) ||
		MatroskaPastEnd(fileName, static_cast<uint64_t>(fileSize));
}

}
