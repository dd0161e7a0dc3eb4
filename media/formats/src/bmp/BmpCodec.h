#ifndef N_BMP_CODEC_H_INCLUDED
#define N_BMP_CODEC_H_INCLUDED

// The device-independent bitmap layout, decoded from and encoded to a byte
// block with no kit objects involved, so that files, in-memory DIB records
// and GDI bitmap records share one bounded decoder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace NBmp
{

enum class HeaderKind : int32_t
{
	GdiBitmap = 0, // the 20 leading bytes of a GDI BITMAP record
	Legacy = 1, // a Windows 1.x/2.x file
	Core = 2,
	Info = 4,
	Os2 = 5,
	V4 = 6,
	V5 = 7,
};

enum class Compression : int32_t
{
	None = 0,
	Rle8 = 1,
	Rle4 = 2,
	BitFields = 3,
	Rle24 = 6,
};

// Where the block starts: at a file's magic ("BM" or the legacy 00 00), at
// an information header (a DIB), or at a GDI BITMAP record.
enum class Layout
{
	File,
	Dib,
	GdiBitmap,
};

struct Header
{
	HeaderKind kind = HeaderKind::Info;
	uint32_t headerSize = 0;
	uint32_t fileSize = 0;    // the file header's size field ("BM" files only; 0: not given)
	uint32_t pixelOffset = 0; // from the start of the block; 0: right after the palette
	uint32_t width = 0;
	uint32_t height = 0;
	bool bottomUp = true;
	uint32_t bitsPerPixel = 0;
	uint64_t rowBytes = 0; // one stored row with its padding
	Compression compression = Compression::None;
	uint32_t xPixelsPerMetre = 0;
	uint32_t yPixelsPerMetre = 0;
	uint32_t masks[4] = {}; // red, green, blue, alpha
	std::vector<uint8_t> palette; // R, G, B per entry
	uint32_t storedPaletteEntries = 0; // entries the block declares after the header
};

// Decoded pixels, top row first: one index byte per pixel when the header
// has a palette, else R, G, B (and A when the alpha mask is set), in 8-bit
// samples, or in 16-bit ones (host order) when a mask is wider than 8 bits.
struct Picture
{
	Header header;
	uint32_t channels = 0; // 1 indexed, 3 RGB, 4 RGBA
	uint32_t sampleBytes = 1;
	std::vector<uint8_t> pixels;
};

// Largest width or height accepted; with the data-size checks this keeps a
// lying header from asking for memory out of proportion to the file.
constexpr uint32_t maxDimension = 1u << 16;
// An RLE stream may leave pixels unwritten, so its image may be larger than
// its data; it is refused beyond this many pixels per stored byte.
constexpr uint64_t maxRlePixelsPerByte = 4096;

// Parses the header and the palette that follows it.  pixelStart is where
// the pixels begin when they follow in the same block.  Fails with a
// message for malformed or unsupported content.
bool DecodeHeader(const uint8_t *data, size_t size, Layout layout, Header &header, size_t &pixelStart,
	std::string &error);
// The bytes of a block of `size` that belong to the bitmap whose pixels
// start at pixelStart: the size the file header gives when it covers the
// header and palette, else the end of the pixel rows (the end of the block
// for RLE data, whose length only the file size tells), never more than
// size.
size_t StoredLength(const Header &header, size_t pixelStart, size_t size);
// The pixels a parsed header describes, from a block of their own.
bool DecodePixels(const Header &header, const uint8_t *data, size_t size, Picture &picture, std::string &error);
// Header and pixels of one block.
bool Decode(const uint8_t *data, size_t size, Layout layout, Picture &picture, std::string &error);

// What the writer stores: rows top first, stride bytes apart.  One channel
// is indexed, packed at bitsPerIndex (1, 4 or 8) bits, first pixel in the
// high bits, with a palette of up to 2^bitsPerIndex entries; three are R, G,
// B; four R, G, B, A, written with a 108-byte header and an alpha mask.
struct Source
{
	uint32_t width = 0;
	uint32_t height = 0;
	uint32_t channels = 0;
	uint32_t bitsPerIndex = 8;
	const uint8_t *pixels = nullptr;
	size_t stride = 0;
	const uint8_t *palette = nullptr; // R, G, B per entry
	uint32_t paletteLength = 0;
	uint32_t xPixelsPerMetre = 0;
	uint32_t yPixelsPerMetre = 0;
};

// A file (withFileHeader) or a packed DIB: header, palette, then the pixel
// rows, bottom row first, which end the block.
bool Encode(const Source &source, bool withFileHeader, std::vector<uint8_t> &out, std::string &error);

}

#endif
