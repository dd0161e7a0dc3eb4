// libavformat reads a RIFF file's tags and headers into blocks of the sizes
// their chunks declare, so a few bytes could make it set aside and clear
// gigabytes.  Such a file is refused before the library sees it: opening a
// file costs memory in proportion to the file.

#include "Formats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

extern "C"
{
#include <libavutil/intreadwrite.h>
}

namespace NMediaBackend
{

namespace
{

bool ReadAt(FILE *file, uint64_t at, unsigned char *bytes, size_t count)
{
	return fseeko(file, static_cast<off_t>(at), SEEK_SET) == 0 && std::fread(bytes, 1, count, file) == count;
}

bool IsTag(const unsigned char *bytes, const char *tag)
{
	return std::memcmp(bytes, tag, 4) == 0;
}

// Tags libavformat reads into a block of their declared size wherever
// they stand, after the RIFF chunk too (a WAVE file's tags are looked for
// up to the end of the file).
bool ReadWhole(const unsigned char *tag)
{
	return IsTag(tag, "LIST") || IsTag(tag, "list") || IsTag(tag, "bext");
}

// The chunks from at up to end, and those of the lists among them.  The
// sound and picture data ('data', the 'movi' list, further 'RIFF' parts)
// is read a packet at a time, so it may declare any size: when it runs past
// the end of the file (a recording cut off, a stream), nothing after it is
// looked at, and dataPastEnd tells whether it declared a size (a writer
// that could not go back leaves all ones, or 0, which libavformat reads to
// the end of the file).  Bytes after the RIFF chunk (from riffEnd: a
// trailer a download tool or a script appended) need not be chunks: where
// they declare more than the file, libavformat stops looking for chunks,
// and so does the walk, unless they name a chunk it would read whole.
bool ChunksFit(FILE *file, uint64_t at, uint64_t end, uint64_t riffEnd, uint64_t fileSize, int depth,
	bool &dataPastEnd)
{
	unsigned char header[12];
	while (at + 8 <= end && ReadAt(file, at, header, 8))
	{
		const uint64_t size = AV_RL32(header + 4), body = at + 8;
		const bool list = IsTag(header, "LIST") && (size >= 4 || size == 0) && ReadAt(file, body, header + 8, 4);
		const bool payload = IsTag(header, "data") || IsTag(header, "RIFF") || (list && IsTag(header + 8, "movi"));
		if (payload && size == 0) return true;
		if (payload && body + size > fileSize)
		{
			dataPastEnd = dataPastEnd || size != 0xFFFFFFFFu;
			return true;
		}
		if (!payload && size > fileSize) return depth == 0 && at >= riffEnd && !ReadWhole(header);
		if (list && !payload && depth < 8 &&
			!ChunksFit(file, body + 4, std::min(body + size, end), riffEnd, fileSize, depth + 1, dataPastEnd))
			return false;
		at = body + size + (size & 1);
	}
	return true;
}

// Walks a RIFF file's chunks; other files fit.  A RIFF chunk that declares
// more than the file holds lost its end (an AVI's index at least, a WAVE
// file's chunks after its sound), as a Matroska segment past the end of
// its file did: though every sample before the cut is read, the reader is
// told the file is not whole, as it is told of any other RIFF size.
bool WalkChunks(const std::string &fileName, bool &dataPastEnd)
{
	dataPastEnd = false;
	FILE *file = std::fopen(fileName.c_str(), "rb");
	if (!file) return true;
	struct stat status = {};
	unsigned char header[12];
	bool fit = true;
	if (fstat(fileno(file), &status) == 0 && ReadAt(file, 0, header, 12) &&
		(IsTag(header, "RIFF") || IsTag(header, "RF64")))
	{
		const auto fileSize = static_cast<uint64_t>(status.st_size);
		// RF64 keeps its sizes elsewhere; 0 and all ones are left by writers
		// that could not go back.
		const uint64_t riffSize = AV_RL32(header + 4);
		const bool sized = IsTag(header, "RIFF") && riffSize != 0 && riffSize != 0xFFFFFFFFu;
		const uint64_t riffEnd = sized ? std::min(8 + riffSize, fileSize) : fileSize;
		fit = ChunksFit(file, 12, fileSize, riffEnd, fileSize, 0, dataPastEnd);
		if (sized && 8 + riffSize > fileSize) dataPastEnd = true;
	}
	std::fclose(file);
	return fit;
}

}

bool RiffChunksFit(const std::string &fileName)
{
	bool dataPastEnd;
	return WalkChunks(fileName, dataPastEnd);
}

bool RiffDataPastEnd(const std::string &fileName)
{
	bool dataPastEnd;
	WalkChunks(fileName, dataPastEnd);
	return dataPastEnd;
}

}
