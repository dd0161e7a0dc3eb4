// Bounded BMP decoding: every size and count read from the data is checked
// in 64 bits against the bytes present before anything is allocated or read.

#include "bmp/BmpCodec.h"

#include <algorithm>
#include <bit>

namespace NBmp
{
namespace
{

uint16_t U16(const uint8_t *p) noexcept
{
	return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t U32(const uint8_t *p) noexcept
{
	return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
		(static_cast<uint32_t>(p[3]) << 24);
}

bool Fail(std::string &error, const char *message)
{
	error = message;
	return false;
}

bool IsOs2Size(uint32_t size) noexcept
{
	switch (size)
	{
	case 16: case 20: case 24: case 28: case 32: case 36: case 42: case 44: case 46: case 48: case 52: case 60:
	case 64:
		return true;
	default:
		return size >= 65 && size <= 123 && size != 108;
	}
}

bool KindOfSize(uint32_t size, HeaderKind &kind) noexcept
{
	if (size == 12) kind = HeaderKind::Core;
	else if (size == 40 || size == 56) kind = HeaderKind::Info;
	else if (size == 108) kind = HeaderKind::V4;
	else if (size >= 124) kind = HeaderKind::V5;
	else if (IsOs2Size(size)) kind = HeaderKind::Os2;
	else return false;
	return true;
}

bool CheckCompression(Header &header, uint32_t stored, std::string &error)
{
	const uint32_t bits = header.bitsPerPixel;
	switch (stored)
	{
	case 0:
		header.compression = Compression::None;
		return true;
	case 1:
		if (bits != 8) return Fail(error, "RLE8 compression needs 8 bits per pixel");
		header.compression = Compression::Rle8;
		return true;
	case 2:
		if (bits != 4) return Fail(error, "RLE4 compression needs 4 bits per pixel");
		header.compression = Compression::Rle4;
		return true;
	case 3:
		if (header.kind == HeaderKind::Os2) return Fail(error, "Huffman 1D compression is not supported");
		if (bits != 16 && bits != 32) return Fail(error, "Bit fields need 16 or 32 bits per pixel");
		header.compression = Compression::BitFields;
		return true;
	case 4:
		return Fail(error, header.kind == HeaderKind::Os2 ? "RLE24 compression is not supported"
														   : "Embedded JPEG data is not supported");
	case 5:
		return Fail(error, "Embedded PNG data is not supported");
	default:
		return Fail(error, "Unknown compression");
	}
}

void DefaultMasks(Header &header) noexcept
{
	if (header.bitsPerPixel == 16)
	{
		header.masks[0] = 0x7C00;
		header.masks[1] = 0x03E0;
		header.masks[2] = 0x001F;
	}
	else
	{
		header.masks[0] = 0x00FF0000;
		header.masks[1] = 0x0000FF00;
		header.masks[2] = 0x000000FF;
	}
	header.masks[3] = 0;
}

// Each mask one run of set bits within the pixel, no two sharing a bit.
bool CheckMasks(const Header &header, std::string &error)
{
	uint32_t seen = 0;
	for (uint32_t mask : header.masks)
	{
		if (header.bitsPerPixel == 16 && mask > 0xFFFF) return Fail(error, "BMP masks use more than two bytes");
		if (seen & mask) return Fail(error, "BMP masks overlap");
		seen |= mask;
		const uint32_t run = mask ? mask >> std::countr_zero(mask) : 0;
		if (run & (run + 1)) return Fail(error, "BMP mask is not continious");
	}
	if (!header.masks[0] && !header.masks[1] && !header.masks[2]) return Fail(error, "Bit fields without masks");
	return true;
}

// Pixel data: rows of whole 32-bit words, or an RLE stream.
struct Span
{
	const uint8_t *data;
	size_t size;
};

void DecodeRows(const Header &header, Span span, Picture &picture)
{
	const uint64_t rowBytes = (static_cast<uint64_t>(header.bitsPerPixel) * header.width + 31) / 32 * 4;
	const uint32_t bits = header.bitsPerPixel;
	const uint32_t channels = picture.channels;
	for (uint32_t y = 0; y < header.height; ++y)
	{
		const uint32_t storedRow = header.bottomUp ? header.height - 1 - y : y;
		const uint8_t *row = span.data + storedRow * rowBytes;
		uint8_t *out = picture.pixels.data() + static_cast<size_t>(y) * header.width * channels;
		for (uint32_t x = 0; x < header.width; ++x, out += channels)
		{
			if (bits <= 8)
			{
				const uint64_t bit = static_cast<uint64_t>(x) * bits;
				const uint32_t shift = 8 - bits - static_cast<uint32_t>(bit % 8);
				out[0] = static_cast<uint8_t>((row[bit / 8] >> shift) & ((1u << bits) - 1));
			}
			else if (bits == 24)
			{
				const uint8_t *p = row + static_cast<size_t>(x) * 3;
				out[0] = p[2];
				out[1] = p[1];
				out[2] = p[0];
			}
			else
			{
				const uint32_t value = bits == 16 ? U16(row + static_cast<size_t>(x) * 2)
												  : U32(row + static_cast<size_t>(x) * 4);
				for (uint32_t c = 0; c < channels; ++c)
				{
					const uint32_t mask = header.masks[c];
					if (!mask)
					{
						out[c] = 255;
						continue;
					}
					const uint32_t shift = static_cast<uint32_t>(std::countr_zero(mask));
					const uint64_t maximum = mask >> shift;
					const uint64_t sample = (value & mask) >> shift;
					out[c] = static_cast<uint8_t>((sample * 255 + maximum / 2) / maximum);
				}
			}
		}
	}
}

// RLE8 and RLE4: runs and literal groups that would pass the end of a row
// are cut at it, a delta that leaves the image ends the decoding, and
// pixels the stream never writes stay index 0.
bool DecodeRle(const Header &header, Span span, Picture &picture, std::string &error)
{
	const bool four = header.compression == Compression::Rle4;
	const uint32_t width = header.width;
	const uint32_t height = header.height;
	uint32_t x = 0;
	uint32_t line = 0; // stored line, counted from the first stored row
	size_t at = 0;
	const auto put = [&](uint32_t index) {
		if (x < width && line < height)
		{
			const uint32_t y = header.bottomUp ? height - 1 - line : line;
			picture.pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(index);
		}
		++x;
	};
	while (line < height)
	{
		// Data that ends without its end-of-bitmap code leaves the rest index 0.
		if (span.size - at < 2) break;
		const uint32_t count = span.data[at];
		const uint32_t value = span.data[at + 1];
		at += 2;
		if (count)
		{
			for (uint32_t i = 0; i < count && x < width; ++i)
				put(four ? ((i & 1) ? value & 0x0F : value >> 4) : value);
			continue;
		}
		if (value == 0)
		{
			x = 0;
			++line;
		}
		else if (value == 1)
		{
			break;
		}
		else if (value == 2)
		{
			if (span.size - at < 2) return Fail(error, "RLE delta past the end of the data");
			x += span.data[at];
			line += span.data[at + 1];
			at += 2;
		}
		else
		{
			const size_t bytes = four ? (value + 1) / 2 : value;
			const size_t padded = (bytes + 1) & ~static_cast<size_t>(1);
			if (span.size - at < padded) return Fail(error, "RLE literal past the end of the data");
			for (uint32_t i = 0; i < value && x < width; ++i)
			{
				const uint8_t byte = span.data[at + (four ? i / 2 : i)];
				put(four ? ((i & 1) ? byte & 0x0F : byte >> 4) : byte);
			}
			at += padded;
		}
	}
	return true;
}

} // namespace

bool DecodeHeader(const uint8_t *data, size_t size, bool withFileHeader, Header &header, size_t &pixelStart,
	std::string &error)
{
	size_t at = 0;
	header = Header{};
	if (withFileHeader)
	{
		if (size < 14) return Fail(error, "The file header is truncated");
		if (data[0] != 'B' || data[1] != 'M') return Fail(error, "Not a BMP file");
		header.pixelOffset = U32(data + 10);
		at = 14;
	}
	if (size - at < 4) return Fail(error, "The information header is truncated");
	const uint32_t headerSize = U32(data + at);
	if (!KindOfSize(headerSize, header.kind)) return Fail(error, "Unsupported information header size");
	if (headerSize > size - at) return Fail(error, "The information header is truncated");
	header.headerSize = headerSize;
	const uint8_t *h = data + at;
	at += headerSize;
	if (header.kind == HeaderKind::Core)
	{
		header.width = U16(h + 4);
		header.height = U16(h + 6);
		if (U16(h + 8) != 1) return Fail(error, "Planes must be 1");
		header.bitsPerPixel = U16(h + 10);
	}
	else
	{
		const int32_t width = static_cast<int32_t>(U32(h + 4));
		const int32_t height = static_cast<int32_t>(U32(h + 8));
		if (width < 0) return Fail(error, "Negative width");
		header.width = static_cast<uint32_t>(width);
		header.bottomUp = height >= 0;
		header.height = static_cast<uint32_t>(height >= 0 ? static_cast<int64_t>(height) : -static_cast<int64_t>(height));
		if (U16(h + 12) != 1) return Fail(error, "Planes must be 1");
		header.bitsPerPixel = U16(h + 14);
	}
	switch (header.bitsPerPixel)
	{
	case 1: case 4: case 8: case 16: case 24: case 32:
		break;
	default:
		return Fail(error, "Unsupported bits per pixel");
	}
	if (header.width > maxDimension || header.height > maxDimension) return Fail(error, "Image is too large");
	const uint32_t stored = headerSize >= 20 ? U32(h + 16) : 0;
	if (!CheckCompression(header, stored, error)) return false;
	if (!header.bottomUp && (header.compression == Compression::Rle8 || header.compression == Compression::Rle4))
		return Fail(error, "A top-down image cannot be RLE compressed");
	if (headerSize >= 32)
	{
		header.xPixelsPerMetre = U32(h + 24);
		header.yPixelsPerMetre = U32(h + 28);
	}
	if (headerSize >= 36) header.coloursUsed = U32(h + 32);
	if (header.bitsPerPixel >= 16) DefaultMasks(header);
	if (header.compression == Compression::BitFields)
	{
		// The 40-byte header keeps its three masks after itself.
		const uint8_t *masks = h + 40;
		if (header.kind == HeaderKind::Info && headerSize == 40)
		{
			if (size - at < 12) return Fail(error, "Bit fields past the end of the data");
			masks = data + at;
			at += 12;
		}
		header.masks[0] = U32(masks);
		header.masks[1] = U32(masks + 4);
		header.masks[2] = U32(masks + 8);
		header.masks[3] = headerSize >= 56 ? U32(h + 52) : 0;
		if (!CheckMasks(header, error)) return false;
	}
	if (header.bitsPerPixel <= 8)
	{
		const uint32_t entrySize = header.kind == HeaderKind::Core ? 3 : 4;
		const uint32_t maxEntries = 1u << header.bitsPerPixel;
		uint32_t count = header.coloursUsed == 0 || header.coloursUsed > maxEntries ? maxEntries
																					 : header.coloursUsed;
		uint64_t available = size - at;
		if (header.pixelOffset > at && header.pixelOffset <= size) available = header.pixelOffset - at;
		// Some writers store fewer entries than they declare; the gap reads black.
		const uint64_t present = std::min<uint64_t>(count, available / entrySize);
		if (present == 0) return Fail(error, "The palette is missing");
		header.palette.assign(static_cast<size_t>(maxEntries) * 3, 0);
		for (uint64_t i = 0; i < present; ++i)
		{
			const uint8_t *entry = data + at + i * entrySize;
			header.palette[i * 3] = entry[2];
			header.palette[i * 3 + 1] = entry[1];
			header.palette[i * 3 + 2] = entry[0];
		}
		at += present * entrySize;
	}
	if (withFileHeader && header.pixelOffset != 0)
	{
		if (header.pixelOffset > size) return Fail(error, "Pixel data offset past the end of the data");
		pixelStart = header.pixelOffset;
	}
	else
	{
		pixelStart = at;
	}
	return true;
}

bool Decode(const uint8_t *data, size_t size, bool withFileHeader, Picture &picture, std::string &error)
{
	size_t pixelStart = 0;
	if (!DecodeHeader(data, size, withFileHeader, picture.header, pixelStart, error)) return false;
	const Header &header = picture.header;
	picture.channels = header.bitsPerPixel <= 8 ? 1 : header.masks[3] ? 4 : 3;
	const Span span{data + pixelStart, size - pixelStart};
	const uint64_t pixelCount = static_cast<uint64_t>(header.width) * header.height;
	const bool rle = header.compression == Compression::Rle8 || header.compression == Compression::Rle4;
	if (rle && pixelCount > maxRlePixelsPerByte * (span.size + 1)) return Fail(error, "Image is too large for its data");
	const uint64_t rowBytes = (static_cast<uint64_t>(header.bitsPerPixel) * header.width + 31) / 32 * 4;
	// The last row's padding may be missing.
	const uint64_t lastRowBytes = (static_cast<uint64_t>(header.bitsPerPixel) * header.width + 7) / 8;
	if (!rle && pixelCount && rowBytes * (header.height - 1) + lastRowBytes > span.size)
		return Fail(error, "Pixel data past the end of the data");
	picture.pixels.assign(static_cast<size_t>(pixelCount * picture.channels), 0);
	if (pixelCount == 0) return true;
	if (rle) return DecodeRle(header, span, picture, error);
	DecodeRows(header, span, picture);
	return true;
}

}
