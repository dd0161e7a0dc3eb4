/*
 * Walks an image's segments up to its scan, noting the size in the frame header and the blocks an
 * "MXM" comment marks, then compares the pixels to be coded with the bytes present. The size of
 * the last allowed image is kept between calls, so one object should serve one stream, with its
 * images in order.
 */
#include "PictureCheck.h"

#include <bit>

namespace Mxm
{

namespace
{

uint32_t BigEndian16(const uint8_t *p)
{
	return uint32_t(p[0]) << 8 | p[1];
}

uint32_t LittleEndian16(const uint8_t *p)
{
	return uint32_t(p[1]) << 8 | p[0];
}

bool IsFrameHeader(uint8_t marker)
{
	// C4, C8 and CC lie in the same range but are not frame headers in JPEG.
	return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The blocks an "MXM" comment marks, 16x16 pixels each.
uint64_t MarkedPixels(const uint8_t *pPayload, size_t length)
{
	const uint64_t blocks = uint64_t(LittleEndian16(pPayload + 4)) * LittleEndian16(pPayload + 6);
	// The caller makes sure of at least 12 bytes; fewer would wrap around.
	const size_t available = length - 12;
	uint64_t marked = 0;
	for (size_t i = 0; i < available && i * 8 < blocks; ++i)
	{
		uint8_t bits = pPayload[12 + i];
		// Drops bits past the last block: with 20 blocks, byte 2 holds four, and 0xFF00 >> 4
		// leaves the mask 0xF0.
		if ((i + 1) * 8 > blocks) bits &= static_cast<uint8_t>(0xFF00 >> (blocks - i * 8));
		marked += static_cast<uint64_t>(std::popcount(bits));
	}
	return marked * 256;
}

}

bool PictureCheck::Allows(const uint8_t *pImage, size_t size, std::string *pReason)
{
	uint32_t width = width_, height = height_;
	bool delta = false;
	uint64_t marked = 0;
	// The segments up to the scan, walked by their lengths.
	for (size_t at = 2; at + 4 <= size && pImage[at] == 0xFF;)
	{
		const uint8_t marker = pImage[at + 1];
		if (marker == 0xFF)
		{
			++at;
			continue;
		}
		if (marker == 0xDA || marker == 0xD9) break;
		if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
		{
			at += 2;
			continue;
		}
		const size_t length = BigEndian16(pImage + at + 2);
		// Stops at a damaged segment; the limits below then apply to what was read so far.
		if (length < 2 || at + 2 + length > size) break;
		const uint8_t *pPayload = pImage + at + 4;
		if (IsFrameHeader(marker) && length >= 7)
		{
			height = BigEndian16(pPayload + 1);
			width = BigEndian16(pPayload + 3);
		}
		else if (marker == 0xFE && length - 2 >= 12 && pPayload[0] == 'M' && pPayload[1] == 'X' && pPayload[2] == 'M')
		{
			delta = true;
			marked = MarkedPixels(pPayload, length - 2);
		}
		at += 2 + length;
	}
	const uint64_t pixels = uint64_t(width) * height;
	const uint64_t coded = delta ? marked : pixels;
	// Applies to delta frames as well, however few blocks they mark.
	if (pixels > maxPixels)
	{
		*pReason = "The picture's " + std::to_string(width) + " x " + std::to_string(height) +
			" pixels are more than a camera sends";
		return false;
	}
	// For example, 2048 x 2048 fully coded pixels need at least 8192 bytes.
	if (coded > maxPixelsPerByte * size)
	{
		*pReason = "The picture's " + std::to_string(width) + " x " + std::to_string(height) +
			" pixels cannot be coded in " + std::to_string(size) + " bytes";
		return false;
	}
	// Stored only after both limits pass, so a refused image can't change the size later delta
	// frames take.
	width_ = width;
	height_ = height;
	return true;
}

}
