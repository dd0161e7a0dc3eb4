// libavformat reads a RIFF file's tags and headers into blocks of the sizes
// their chunks declare, so a few bytes could make it set aside and clear
// gigabytes.  Such a file is refused before the library sees it: opening a
// file costs memory in proportion to the file.

#include "Formats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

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

// The walk's reads: a block at a time, as libavformat reads, so that a run
// of small chunks costs a read a block, and no more than walkBytes in all.
// libavformat reads at most openingBytes while it opens a file, and looks at
// no chunk whose header it did not read; reading as it does, the walk
// looks at every chunk it could within twice that, and passes over the
// rest of a file (a run of empty chunks: zeros) in bounded time.
constexpr size_t blockBytes = 32 << 10;
constexpr uint64_t walkBytes = 2 * openingBytes;

class ChunkReader
{
public:
	explicit ChunkReader(FILE *file) : file_(file) {}

	// False at the end of the file, on a failure and past the bound.
	bool Read(uint64_t at, unsigned char *bytes, size_t count)
	{
		if (at < blockAt_ || at - blockAt_ + count > block_.size())
		{
			if (read_ >= walkBytes || fseeko(file_, static_cast<off_t>(at), SEEK_SET) != 0) return false;
			block_.resize(blockBytes);
			block_.resize(std::fread(block_.data(), 1, blockBytes, file_));
			blockAt_ = at;
			read_ += block_.size();
			if (count > block_.size()) return false;
		}
		std::memcpy(bytes, block_.data() + (at - blockAt_), count);
		return true;
	}

private:
	FILE *file_;
	std::vector<unsigned char> block_;
	uint64_t blockAt_ = 0;
	uint64_t read_ = 0;
};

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

// Whether 4 bytes can be a chunk's tag: a RIFF tag is 4 printable ASCII
// characters ('00dc', 'idx1', 'JUNK', 'RIFF'); zeros and other binary
// bytes are none.
bool NamesChunk(const unsigned char *tag)
{
	return std::all_of(tag, tag + 4, [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
}

// The chunks from at up to end, and those of the lists among them.  The
// sound and picture data ('data', the 'movi' list, further 'RIFF' parts)
// is read a packet at a time, so it may declare any size: when it runs past
// the end of the file (a recording cut off, a stream), nothing after it is
// looked at, and dataPastEnd tells whether it declared a size (a writer
// that could not go back leaves all ones, or 0, which libavformat reads to
// the end of the file).  Chunks after the RIFF chunk are the file's too: a
// recording that ended before its writer sized the RIFF chunk (the sizes
// its headers were written with, the pictures after them), or an index
// after a RIFF size that stops before it; they are walked and given to
// libavformat.  From the first bytes after the RIFF chunk that hold no
// chunk (a recorder's pre-allocated zeros, binary bytes a tool appended)
// libavformat is given nothing more (shown): neither the walk nor
// libavformat looks at them, however many there are.  Bytes after the
// RIFF chunk that do name a chunk need not be one (a line of text): where
// they declare more than the file, libavformat stops looking for chunks,
// and so does the walk; one it would read whole (a list, a text entry) ends
// what it is given of the file.
struct Walk
{
	ChunkReader &reader;
	const Form &form;
	uint64_t riffEnd, fileSize;
	bool dataPastEnd = false;
	uint64_t shown = 0; // 0: the whole file

	bool ChunksFit(uint64_t at, uint64_t end, int depth);
};

bool Walk::ChunksFit(uint64_t at, uint64_t end, int depth)
{
	unsigned char header[12];
	while (at + 8 <= end)
	{
		if (!reader.Read(at, header, 8)) break;
		if (depth == 0 && at >= riffEnd && !NamesChunk(header))
		{
			shown = at;
			return true;
		}
		const uint64_t size = form.ChunkSize(header), body = at + 8;
		const bool list = IsTag(header, "LIST") && (size >= 4 || size == 0) && reader.Read(body, header + 8, 4);
		const bool payload = IsTag(header, "data") || IsTag(header, "RIFF") || (list && IsTag(header + 8, "movi"));
		if (payload && size == 0) return true;
		if (payload && size > fileSize - body)
		{
			dataPastEnd = dataPastEnd || !Placeholder(size);
			return true;
		}
		if (!payload && size > fileSize)
		{
			// A list or text entry after the RIFF chunk that declares more than
			// the file would be read whole by libavformat: the file is shown up
			// to it, so the sound and pictures before it are read and its size
			// costs nothing.
			if (depth == 0 && at >= riffEnd && ReadWhole(header)) shown = at;
			return depth == 0 && at >= riffEnd;
		}
		if (list && !payload && depth < 8 && !ChunksFit(body + 4, std::min(body + size, end), depth + 1)) return false;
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
bool WalkChunks(const std::string &fileName, bool &dataPastEnd, uint64_t &shown)
{
	dataPastEnd = false;
	shown = 0;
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
			ChunkReader reader(file);
			Walk walk{reader, form, sized && !riffPastEnd ? 8 + riffSize : fileSize, fileSize};
			fit = walk.ChunksFit(12, fileSize, 0);
			dataPastEnd = walk.dataPastEnd || riffPastEnd;
			shown = walk.shown;
		}
	}
	std::fclose(file);
	return fit;
}

}

bool RiffChunksFit(const std::string &fileName, uint64_t &shown)
{
	bool dataPastEnd;
	return WalkChunks(fileName, dataPastEnd, shown);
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
	uint64_t shown;
	WalkChunks(fileName, dataPastEnd, shown);
	return dataPastEnd;
}

}
