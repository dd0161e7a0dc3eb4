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

// The chunks from at up to end, and those of the lists among them.  The
// sound and picture data ('data', the 'movi' list, further 'RIFF' parts)
// is read a packet at a time, so it may declare any size: when it runs past
// the end of the file (a recording cut off, a stream), nothing after it is
// looked at, and dataPastEnd tells whether it declared a size (a writer
// that could not go back leaves all ones).
bool ChunksFit(FILE *file, uint64_t at, uint64_t end, uint64_t fileSize, int depth, bool &dataPastEnd)
{
	unsigned char header[12];
	while (at + 8 <= end && ReadAt(file, at, header, 8))
	{
		const uint64_t size = AV_RL32(header + 4), body = at + 8;
		const bool list = IsTag(header, "LIST") && size >= 4 && ReadAt(file, body, header + 8, 4);
		const bool payload = IsTag(header, "data") || IsTag(header, "RIFF") || (list && IsTag(header + 8, "movi"));
		if (payload && body + size > fileSize)
		{
			dataPastEnd = dataPastEnd || size != 0xFFFFFFFFu;
			return true;
		}
		if (!payload && size > fileSize) return false;
		if (list && !payload && depth < 8 &&
			!ChunksFit(file, body + 4, std::min(body + size, end), fileSize, depth + 1, dataPastEnd))
			return false;
		at = body + size + (size & 1);
	}
	return true;
}

// Walks a RIFF file's chunks; other files fit.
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
		fit = ChunksFit(file, 12, static_cast<uint64_t>(status.st_size), static_cast<uint64_t>(status.st_size), 0,
			dataPastEnd);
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
