#ifndef CODEC_TEST_SUPPORT_H_INCLUDED
#define CODEC_TEST_SUPPORT_H_INCLUDED

// What the codec tests share: a scratch folder, running the oracle tools,
// a small TIFF strip reader and writer, bit strings for hand-made streams
// and the pixels of an image as plain bytes.

#include <NMediaHandles.h>
#include <NPixelFormat.h>
#include <NTypes.h>
#include <KitScratchFolder.h>

#include <cstdint>
#include <string>
#include <vector>

namespace CodecTest
{

using Bytes = std::vector<NByte>;

using ScratchFolder = KitTest::ScratchFolder;

// Runs a shell command line built from fixed texts and scratch paths;
// true when it exited with 0.
bool RunTool(const std::string &commandLine);
Bytes ReadFileBytes(const std::string &path);
void WriteFileBytes(const std::string &path, const Bytes &bytes);

// The first directory of a TIFF file, as far as the strip tests need it.
struct TinyTiff
{
	Bytes file;
	NUInt32 width = 0, length = 0, bitsPerSample = 1, samplesPerPixel = 1, compression = 1;
	NUInt32 photometric = 0, fillOrder = 1, t4Options = 0, t6Options = 0, predictor = 1;
	NUInt32 rowsPerStrip = 0xFFFFFFFFu;
	std::vector<NUInt32> stripOffsets, stripByteCounts;

	NSizeType RowBytes() const { return (static_cast<NSizeType>(width) * bitsPerSample * samplesPerPixel + 7) / 8; }
	NUInt32 StripRows(size_t strip) const;
	Bytes Strip(size_t strip) const;
	// Every strip of an uncompressed file, joined.
	Bytes Pixels() const;
};
// Fails the calling test (ADD_FAILURE) and returns an empty record on
// anything it cannot read.
TinyTiff ReadTinyTiff(const std::string &path);

// A little-endian single-strip bilevel TIFF (min-is-white) around data.
Bytes MakeBilevelTiff(NUInt32 width, NUInt32 length, NUInt32 compression, NUInt32 options, const Bytes &data);

// "0101 1" -> bits packed most significant first, zero padded; spaces are
// ignored.
Bytes BitString(const std::string &bits);

// hImage converted to pixelFormat, as tightly packed rows of bytesPerPixel
// bytes a pixel.
Bytes PackedPixels(HNImage hImage, NPixelFormat pixelFormat, size_t bytesPerPixel);

// The sample images the tests are made from.
std::string SampleImage(const std::string &name);

}

#endif
