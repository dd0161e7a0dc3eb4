// BMP writing: a 40-byte information header for indexed and RGB images, a
// 108-byte one with an alpha mask for RGBA images, rows bottom first.  The
// header states the real size of the pixel data: readers may rely on it for
// bit fields, and it costs nothing.  Alpha is stored as it is, 255 opaque,
// as every other reader of the format takes it.

#include "bmp/BmpCodec.h"

namespace NBmp
{
namespace
{

void Put16(std::vector<uint8_t> &out, uint32_t value)
{
	out.push_back(static_cast<uint8_t>(value));
	out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t> &out, uint32_t value)
{
	Put16(out, value & 0xFFFF);
	Put16(out, value >> 16);
}

} // namespace

bool Encode(const Source &source, bool withFileHeader, std::vector<uint8_t> &out, std::string &error)
{
	if (source.width > 0x7FFFFFFF || source.height > 0x7FFFFFFF)
	{
		error = "Image is too large for BMP";
		return false;
	}
	const bool alpha = source.channels == 4;
	const uint32_t bits = source.channels == 1 ? source.bitsPerIndex : source.channels * 8;
	const uint32_t headerSize = alpha ? 108 : 40;
	const uint32_t paletteLength = source.channels == 1 ? source.paletteLength : 0;
	const uint64_t rowBytes = (static_cast<uint64_t>(bits) * source.width + 31) / 32 * 4;
	const uint64_t imageSize = rowBytes * source.height;
	const uint64_t pixelOffset = (withFileHeader ? 14 : 0) + headerSize + static_cast<uint64_t>(paletteLength) * 4;
	if (pixelOffset + imageSize > 0xFFFFFFFFu)
	{
		error = "Image is too large for BMP";
		return false;
	}
	out.clear();
	out.reserve(static_cast<size_t>(pixelOffset + imageSize));
	if (withFileHeader)
	{
		out.push_back('B');
		out.push_back('M');
		Put32(out, static_cast<uint32_t>(pixelOffset + imageSize));
		Put32(out, 0);
		Put32(out, static_cast<uint32_t>(pixelOffset));
	}
	Put32(out, headerSize);
	Put32(out, source.width);
	Put32(out, source.height);
	Put16(out, 1);
	Put16(out, bits);
	Put32(out, alpha ? 3 : 0);
	Put32(out, static_cast<uint32_t>(imageSize));
	Put32(out, source.xPixelsPerMetre);
	Put32(out, source.yPixelsPerMetre);
	Put32(out, paletteLength);
	Put32(out, 0);
	if (alpha)
	{
		Put32(out, 0x00FF0000);
		Put32(out, 0x0000FF00);
		Put32(out, 0x000000FF);
		Put32(out, 0xFF000000);
		Put32(out, 0x57696E20); // "Win ": the system colour space, so the end points and gammas are unused
		out.resize(out.size() + 36 + 12, 0);
	}
	for (uint32_t i = 0; i < paletteLength; ++i)
	{
		const uint8_t *entry = source.palette + static_cast<size_t>(i) * 3;
		out.push_back(entry[2]);
		out.push_back(entry[1]);
		out.push_back(entry[0]);
		out.push_back(0);
	}
	for (uint32_t y = source.height; y-- > 0;)
	{
		const uint8_t *row = source.pixels + y * source.stride;
		const size_t start = out.size();
		if (source.channels == 1)
			out.insert(out.end(), row, row + (static_cast<size_t>(bits) * source.width + 7) / 8);
		for (uint32_t x = 0; x < source.width && source.channels > 1; ++x)
		{
			const uint8_t *p = row + static_cast<size_t>(x) * source.channels;
			out.push_back(p[2]);
			out.push_back(p[1]);
			out.push_back(p[0]);
			if (alpha) out.push_back(p[3]);
		}
		out.resize(start + static_cast<size_t>(rowBytes), 0);
	}
	return true;
}

}
