#ifndef JPEG2K_TEST_SUPPORT_H_INCLUDED
#define JPEG2K_TEST_SUPPORT_H_INCLUDED

// What the JPEG 2000 tests share: JP2 files built box by box around a code
// stream, the boxes of a file, and images made from and turned into plain
// sample lists.

#include "CodecTestSupport.h"

#include <KitOwned.h>
#include <NImage.h>
#include <NPixelFormat.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Jp2Test
{

using CodecTest::Bytes;

void PutU16(Bytes &bytes, NUInt32 value);
void PutU32(Bytes &bytes, NUInt32 value);
Bytes Box(const char *type, const Bytes &content);
Bytes Concat(std::initializer_list<Bytes> parts);

// A JP2 file: signature, "ftyp" (brand and one "jp2 " entry), "jp2h" with
// "ihdr" first and then the given sub-boxes, and "jp2c".
struct Jp2File
{
	NUInt32 width = 1, height = 1;
	NUInt16 components = 1;
	NByte bitsPerComponent = 7;
	NByte compression = 7, unknownColourSpace = 0, ipr = 0;
	std::vector<Bytes> headerBoxes;
	Bytes codeStream;
	Bytes Build() const;
};

Bytes Colour(NUInt32 enumeratedColourSpace);
Bytes ColourIcc(const Bytes &profile);
// Palette of 8-bit unsigned columns, rows of entries.
Bytes Palette(const std::vector<std::vector<NUInt32>> &entries);
// cmap entries {component, mapping type, palette column}.
Bytes ComponentMapping(const std::vector<std::array<NUInt32, 3>> &entries);
// cdef entries {channel, type, association}.
Bytes ChannelDefinitions(const std::vector<std::array<NUInt32, 3>> &entries);

struct BoxSpan
{
	std::string type;
	size_t offset = 0;   // of the header
	size_t length = 0;   // header included
	size_t content = 0;  // offset of the content
};
// The boxes laid one after the other in bytes[begin, end).
std::vector<BoxSpan> Boxes(const Bytes &bytes, size_t begin, size_t end);
std::vector<BoxSpan> TopBoxes(const Bytes &bytes);
const BoxSpan *Find(const std::vector<BoxSpan> &boxes, const std::string &type);

// A code stream made by opj_compress from a PNM of the samples (one row
// after another, channel after channel within a pixel).
Bytes OpjCodeStream(const CodecTest::ScratchFolder &folder, const std::string &name, NUInt32 width, NUInt32 height,
	NUInt32 channels, NUInt32 maxValue, const std::vector<NUInt32> &samples, const std::string &options = "");
void WritePnm(const std::string &path, NUInt32 width, NUInt32 height, NUInt32 channels, NUInt32 maxValue,
	const std::vector<NUInt32> &samples);

// An image whose channel c at (x, y) is value(x, y, c).
void MakeImage(KitTest::OwnedHandle &image, NPixelFormat pixelFormat, NUInt32 width, NUInt32 height,
	const std::function<NUInt32(NUInt32, NUInt32, NUInt32)> &value);
// Every channel of every pixel, in raster order (indexed images: their
// palette colours), each little-endian channel read unsigned.
std::vector<NUInt32> Samples(HNImage hImage);

Bytes SaveToMemory(HNImage hImage, NFloat ratio);
Bytes SaveProfileToMemory(HNImage hImage, NInt profile);

// A binary PGM or PPM: size, channels and samples (empty on failure).
struct Pnm
{
	NUInt32 width = 0, height = 0, channels = 0, maxValue = 0;
	std::vector<NUInt32> samples;
};
Pnm ReadPnm(const std::string &path);

// The output of `opj_dump -i path`.
std::string OpjDump(const std::string &path);

}

#endif
