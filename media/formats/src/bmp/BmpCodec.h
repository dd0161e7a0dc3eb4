#ifndef N_BMP_CODEC_H_INCLUDED
#define N_BMP_CODEC_H_INCLUDED

// The device-independent bitmap layout, decoded from and encoded to a byte
// block with no kit objects involved, so that files and in-memory DIB
// records share one bounded decoder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace NBmp
{

enum class HeaderKind : int32_t
{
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
};

struct Header
{
	HeaderKind kind = HeaderKind::Info;
	uint32_t headerSize = 0;
	uint32_t pixelOffset = 0; // from the start of the block; 0: right after the palette
	uint32_t width = 0;
	uint32_t height = 0;
	bool bottomUp = true;
	uint32_t bitsPerPixel = 0;
	Compression compression = Compression::None;
	uint32_t xPixelsPerMetre = 0;
	uint32_t yPixelsPerMetre = 0;
	uint32_t coloursUsed = 0;
	uint32_t masks[4] = {}; // red, green, blue, alpha
	std::vector<uint8_t> palette; // R, G, B per entry
};

// Decoded pixels, top row first: one index byte per pixel when the header
// has a palette, else R, G, B (and A when the alpha mask is set).
struct Picture
{
	Header header;
	uint32_t channels = 0; // 1 indexed, 3 RGB, 4 RGBA
	std::vector<uint8_t> pixels;
};

// Largest width or height accepted; with the data-size checks this keeps a
// lying header from asking for memory out of proportion to the file.
constexpr uint32_t maxDimension = 1u << 16;
// An RLE stream may leave pixels unwritten, so its image may be larger than
// its data; it is refused beyond this many pixels per stored byte.
constexpr uint64_t maxRlePixelsPerByte = 4096;

// Parses a "BM" file (withFileHeader) or a packed DIB starting at its
// information header.  Fails with a message for malformed or unsupported
// content.
bool DecodeHeader(const uint8_t *data, size_t size, bool withFileHeader, Header &header, size_t &pixelStart,
	std::string &error);
// Header and pixels; headerOnly stops after the header.
bool Decode(const uint8_t *data, size_t size, bool withFileHeader, Picture &picture, std::string &error);

// What the writer stores: rows top first, rowBytes each, in the channel
// layout of Picture (1 index byte with a palette of up to 256 entries, 3 RGB,
// or 4 RGBA, written with a 108-byte header and alpha mask).
struct Source
{
	uint32_t width = 0;
	uint32_t height = 0;
	uint32_t channels = 0;
	const uint8_t *pixels = nullptr;
	size_t stride = 0;
	const uint8_t *palette = nullptr; // R, G, B per entry
	uint32_t paletteLength = 0;
	uint32_t xPixelsPerMetre = 0;
	uint32_t yPixelsPerMetre = 0;
};

bool Encode(const Source &source, bool withFileHeader, std::vector<uint8_t> &out, std::string &error);

}

#endif
