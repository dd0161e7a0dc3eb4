#ifndef VIDEO_WRITER_TEST_SUPPORT_H_INCLUDED
#define VIDEO_WRITER_TEST_SUPPORT_H_INCLUDED

// What the video writer tests share: a scratch folder, the tools that read
// our files back, test pictures and a walk over an AVI file's chunks.

#include <NImage.h>
#include <NObject.h>
#include <KitOwned.h>
#include <KitScratchFolder.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VideoTest
{

using Bytes = std::vector<uint8_t>;

using Held = KitTest::OwnedHandle;

using ScratchFolder = KitTest::ScratchFolder;

struct ToolOutput
{
	int status = -1; // the exit status; -1 when it did not run
	Bytes out;
	std::string Text() const { return std::string(out.begin(), out.end()); }
};
// Runs a command line built from fixed texts and scratch paths.
ToolOutput RunTool(const std::string &commandLine);

// ffprobe's "key=value" lines for the entries asked of the first video
// stream (empty when there is none).
std::string ProbeVideoStream(const std::string &path, const std::string &entries);
// Every frame of the file decoded by ffmpeg as packed RGB.
Bytes DecodeFrames(const std::string &path, ToolOutput *pRun = nullptr);

// An npfRgb picture of smooth gradients that differ with seed.
HNImage GradientImage(uint32_t width, uint32_t height, int seed);
// The image's pixels as tight R, G, B rows.
Bytes PackedRgb(HNImage hImage);

struct AviChunk
{
	std::string id;
	Bytes data;
};
// The chunks of the file's 'movi' list, checking the RIFF and list sizes
// and the idx1 entries against them (a failure is recorded in the test).
std::vector<AviChunk> MoviChunks(const std::string &path);

}

#endif
