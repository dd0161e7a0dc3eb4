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

// A size a writer that could not go back left in place of one.
bool Placeholder(uint64_t size)
{
	return size == 0 || size == 0xFFFFFFFFu || size == ~uint64_t(0);
}

// How a RIFF form keeps its sizes: RIFX big-endian; RF64 and BW64 the RIFF
// and 'data' sizes in their 'ds64' chunk, leaving all ones in the 32-bit
// fields (WAVE files past 4 GiB, and writers that always write so).
struct Form
{
	bool bigEndian = false;
	bool wide = false;
	uint64_t riffSize = 0, dataSize = 0; // of a wide form; placeholders where unknown

	uint64_t SizeAt(const unsigned char *bytes) const
	{
		return bigEndian ? AV_RB32(bytes) : AV_RL32(bytes);
	}

	// The size a chunk declares.
	uint64_t ChunkSize(const unsigned char *header) const
	{
		const uint64_t size = SizeAt(header + 4);
		return wide && size == 0xFFFFFFFFu && IsTag(header, "data") && !Placeholder(dataSize) ? dataSize : size;
	}
};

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
bool ChunksFit(FILE *file, const Form &form, uint64_t at, uint64_t end, uint64_t riffEnd, uint64_t fileSize, int depth,
	bool &dataPastEnd)
{
	unsigned char header[12];
	while (at + 8 <= end && ReadAt(file, at, header, 8))
	{
		const uint64_t size = form.ChunkSize(header), body = at + 8;
		const bool list = IsTag(header, "LIST") && (size >= 4 || size == 0) && ReadAt(file, body, header + 8, 4);
		const bool payload = IsTag(header, "data") || IsTag(header, "RIFF") || (list && IsTag(header + 8, "movi"));
		if (payload && size == 0) return true;
		if (payload && size > fileSize - body)
		{
			dataPastEnd = dataPastEnd || !Placeholder(size);
			return true;
		}
		if (!payload && size > fileSize) return depth == 0 && at >= riffEnd && !ReadWhole(header);
		if (list && !payload && depth < 8 &&
			!ChunksFit(file, form, body + 4, std::min(body + size, end), riffEnd, fileSize, depth + 1, dataPastEnd))
			return false;
		at = body + size + (size & 1);
	}
	return true;
}

// Reads the sizes of a wide form's 'ds64' chunk, its first; false when
// there is none.
bool ReadWideSizes(FILE *file, Form &form)
{
	unsigned char ds64[24];
	if (!ReadAt(file, 12, ds64, sizeof ds64) || !IsTag(ds64, "ds64") || AV_RL32(ds64 + 4) < 16) return false;
	form.riffSize = AV_RL64(ds64 + 8);
	form.dataSize = AV_RL64(ds64 + 16);
	return true;
}

// Wave64 is RIFF with 16-byte tags and 64-bit sizes that count their
// headers; its first chunk's size covers the file.
const unsigned char wave64Riff[16] = {'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1,
	0x00, 0x00};

bool IsWave64(FILE *file)
{
	unsigned char tag[16];
	return ReadAt(file, 0, tag, sizeof tag) && std::memcmp(tag, wave64Riff, sizeof tag) == 0;
}

bool Wave64PastEnd(FILE *file, uint64_t fileSize)
{
	unsigned char size[8];
	if (!ReadAt(file, 16, size, sizeof size)) return false;
	const uint64_t riffSize = AV_RL64(size);
	return !Placeholder(riffSize) && riffSize > fileSize;
}

// Walks a RIFF file's chunks (RIFF, RIFX, RF64 or BW64; of Wave64 its size
// only); other files fit.  A RIFF chunk that declares more than the file holds
// lost its end (an AVI's index at least, a WAVE file's chunks after its
// sound), as a Matroska segment past the end of its file did: though every
// sample before the cut is read, the reader is told the file is not whole,
// as it is told of any other RIFF size.
bool WalkChunks(const std::string &fileName, bool &dataPastEnd)
{
	dataPastEnd = false;
	FILE *file = std::fopen(fileName.c_str(), "rb");
	if (!file) return true;
	struct stat status = {};
	unsigned char header[12];
	bool fit = true;
	const bool read = fstat(fileno(file), &status) == 0 && ReadAt(file, 0, header, 12);
	const auto fileSize = static_cast<uint64_t>(status.st_size);
	if (read && IsWave64(file))
	{
		dataPastEnd = Wave64PastEnd(file, fileSize);
	}
	else if (read)
	{
		Form form;
		form.bigEndian = IsTag(header, "RIFX");
		form.wide = IsTag(header, "RF64") || IsTag(header, "BW64");
		if (IsTag(header, "RIFF") || form.bigEndian || (form.wide && ReadWideSizes(file, form)))
		{
			const uint64_t riffSize = form.wide ? form.riffSize : form.SizeAt(header + 4);
			// (A 64-bit size may be any number: none is added to.)
			const bool sized = !Placeholder(riffSize), riffPastEnd = sized && riffSize > fileSize - 8;
			const uint64_t riffEnd = sized && !riffPastEnd ? 8 + riffSize : fileSize;
			fit = ChunksFit(file, form, 12, fileSize, riffEnd, fileSize, 0, dataPastEnd);
			if (riffPastEnd) dataPastEnd = true;
		}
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

bool RiffBigEndian(const std::string &fileName)
{
	FILE *file = std::fopen(fileName.c_str(), "rb");
	if (!file) return false;
	unsigned char tag[4];
	const bool rifx = ReadAt(file, 0, tag, sizeof tag) && IsTag(tag, "RIFX");
	std::fclose(file);
	return rifx;
}

bool RiffDataPastEnd(const std::string &fileName)
{
	bool dataPastEnd;
	WalkChunks(fileName, dataPastEnd);
	return dataPastEnd;
}

}
