/*
 * Makes test pictures and reads AVI files back in two independent ways: through the ffprobe and
 * ffmpeg command lines, and by a direct walk over the RIFF chunks. Pictures and decoded frames
 * both end up as unpadded RGB bytes, so a test can compare them directly. Failed checks are
 * recorded as non-fatal gtest failures, so a helper still returns what it has and the calling test
 * goes on.
 */
#include "VideoWriterTestSupport.h"

#include <NPixelFormat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace VideoTest
{

// Reads the output to its end before pclose, as a tool blocked on a full pipe would never exit. A
// tool ended by a signal gives status -1.
ToolOutput RunTool(const std::string &commandLine)
{
	ToolOutput output;
	FILE *pipe = popen((commandLine + " 2>/dev/null").c_str(), "r");
	if (!pipe) return output;
	uint8_t chunk[65536];
	size_t n;
	while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.out.insert(output.out.end(), chunk, chunk + n);
	const int status = pclose(pipe);
	output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	return output;
}

// The fields come back in ffprobe's own order, not that of entries: asking for pix_fmt before
// width still prints width first.
std::string ProbeVideoStream(const std::string &path, const std::string &entries)
{
	const ToolOutput run = RunTool("ffprobe -v error -select_streams v:0 -show_entries stream=" + entries +
		" -of default=noprint_wrappers=1 '" + path + "'");
	EXPECT_EQ(run.status, 0) << "ffprobe failed on " << path;
	return run.Text();
}

// Frames follow one another without padding, so frame i starts at i * width * height * 3.
Bytes DecodeFrames(const std::string &path, ToolOutput *pRun)
{
	// The integer IDCT is the one libjpeg uses, so that JPEG frames differ
	// by colour conversion only.
	ToolOutput run = RunTool("ffmpeg -v error -xerror -idct int -i '" + path +
		"' -sws_flags accurate_rnd+full_chroma_int -f rawvideo -pix_fmt rgb24 -");
	EXPECT_EQ(run.status, 0) << "ffmpeg could not decode " << path;
	if (pRun) *pRun = run;
	return run.out;
}

// Red follows x, green y and blue both, so a mirrored, sheared or colour-swapped copy differs.
// Samples wrap at 256: with seed 0, red at x = 321 is 682, stored as 170. The caller releases the
// image.
HNImage GradientImage(uint32_t width, uint32_t height, int seed)
{
	HNImage hImage = nullptr;
	EXPECT_EQ(NImageCreate(npfRgb, width, height, 0, 0, &hImage), 0);
	void *pPixels = nullptr;
	NSizeType stride = 0;
	NImageGetPixels(hImage, &pPixels);
	NImageGetStride(hImage, &stride);
	for (uint32_t y = 0; y < height; y++)
	{
		uint8_t *row = static_cast<uint8_t *>(pPixels) + y * stride;
		for (uint32_t x = 0; x < width; x++)
		{
			row[3 * x] = static_cast<uint8_t>(40 + 2 * x + 5 * seed);
			row[3 * x + 1] = static_cast<uint8_t>(30 + 3 * y + 3 * seed);
			row[3 * x + 2] = static_cast<uint8_t>(200 - x - y + seed);
		}
	}
	return hImage;
}

Bytes PackedRgb(HNImage hImage)
{
	NUInt32 width = 0, height = 0;
	NImageGetWidth(hImage, &width);
	NImageGetHeight(hImage, &height);
	Bytes bytes(size_t(width) * height * 3);
	EXPECT_EQ(NImageCopyToData(hImage, npfRgb, width, height, size_t(width) * 3, bytes.data(), bytes.size(), 0, 0, 0), 0);
	return bytes;
}

namespace
{

uint32_t U32(const Bytes &file, size_t at)
{
	return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 | uint32_t(file[at + 3]) << 24;
}

std::string Id(const Bytes &file, size_t at)
{
	return std::string(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

}

std::vector<AviChunk> MoviChunks(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	std::vector<AviChunk> chunks;
	if (file.size() < 12 || Id(file, 0) != "RIFF" || Id(file, 8) != "AVI ")
	{
		ADD_FAILURE() << "not a RIFF AVI file";
		return chunks;
	}
	EXPECT_EQ(U32(file, 4), file.size() - 8) << "RIFF size";
	// 0 can mean "not found", since the walk starts at 12.
	size_t movi = 0, idx1 = 0;
	for (size_t at = 12; at + 8 <= file.size();)
	{
		const uint32_t size = U32(file, at + 4);
		if (Id(file, at) == "LIST" && at + 12 <= file.size() && Id(file, at + 8) == "movi") movi = at;
		if (Id(file, at) == "idx1") idx1 = at;
		// The size field leaves out the pad byte after odd data: size 5 advances 14 bytes.
		at += 8 + size + (size & 1);
		EXPECT_LE(at, file.size()) << "a top-level chunk runs past the end";
	}
	if (!movi || !idx1)
	{
		ADD_FAILURE() << "no movi list or no idx1";
		return chunks;
	}
	// A list's size counts from its type at movi + 8; the first chunk follows that type, at movi +
	// 12.
	const size_t moviEnd = movi + 8 + U32(file, movi + 4);
	for (size_t at = movi + 12; at + 8 <= moviEnd;)
	{
		const uint32_t size = U32(file, at + 4);
		if (at + 8 + size > moviEnd) break;
		chunks.push_back({Id(file, at), Bytes(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
			file.begin() + static_cast<std::ptrdiff_t>(at + 8 + size))});
		// Index entries are 16 bytes in chunk order, so the third is at idx1 + 40.
		const uint32_t entry = static_cast<uint32_t>(idx1 + 8 + 16 * (chunks.size() - 1));
		if (entry + 16 <= file.size())
		{
			EXPECT_EQ(Id(file, entry), chunks.back().id);
			EXPECT_EQ(U32(file, entry + 4), 0x10u) << "key frame flag";
			// The first chunk, at movi + 12, has offset 4.
			EXPECT_EQ(U32(file, entry + 8), at - movi - 8) << "offset from the list type";
			EXPECT_EQ(U32(file, entry + 12), size);
		}
		at += 8 + size + (size & 1);
	}
	EXPECT_EQ(U32(file, idx1 + 4), 16 * chunks.size()) << "one index entry a chunk";
	return chunks;
}

}
