// PNG files read with libpng's own transforms into one 16-bit RGB layout, so
// every pixel format a camera delivers is taken from the same samples.

#include "PngFrames.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace PvSimulation
{

namespace
{

struct ReadState
{
	FILE *pFile = nullptr;
	png_structp png = nullptr;
	png_infop info = nullptr;
	~ReadState()
	{
		if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
		if (pFile) std::fclose(pFile);
	}
};

// Reads into buffers the caller made before, so that a jump out of libpng
// leaves no object of this frame half built.
bool Decode(ReadState &s, Picture &picture, std::vector<png_byte> &bytes, std::vector<png_bytep> &rows)
{
	if (setjmp(png_jmpbuf(s.png))) return false;
	png_init_io(s.png, s.pFile);
	// A frame is at most a few megabytes; a larger header is refused before
	// anything is allocated for it.
	png_set_user_limits(s.png, 8192, 8192);
	png_read_info(s.png, s.info);
	png_set_expand(s.png);
	png_set_strip_alpha(s.png);
	png_set_gray_to_rgb(s.png);
	png_set_expand_16(s.png);
	png_read_update_info(s.png, s.info);
	picture.width = png_get_image_width(s.png, s.info);
	picture.height = png_get_image_height(s.png, s.info);
	const size_t rowBytes = png_get_rowbytes(s.png, s.info);
	if (rowBytes != size_t(picture.width) * 6) return false;
	bytes.resize(rowBytes * picture.height);
	rows.resize(picture.height);
	for (uint32_t y = 0; y < picture.height; ++y) rows[y] = bytes.data() + y * rowBytes;
	png_read_image(s.png, rows.data());
	png_read_end(s.png, nullptr);
	return true;
}

}

Picture ReadPng(const std::string &path)
{
	ReadState s;
	s.pFile = std::fopen(path.c_str(), "rb");
	if (!s.pFile) throw std::runtime_error("cannot open " + path);
	s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	if (s.png) s.info = png_create_info_struct(s.png);
	if (!s.info) throw std::runtime_error("out of memory reading " + path);
	Picture picture;
	std::vector<png_byte> bytes;
	std::vector<png_bytep> rows;
	if (!Decode(s, picture, bytes, rows)) throw std::runtime_error(path + " is not a readable PNG");
	picture.rgb.resize(bytes.size() / 2);
	for (size_t i = 0; i < picture.rgb.size(); ++i)
		picture.rgb[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
	return picture;
}

uint16_t Sample(const Picture &picture, size_t i, unsigned channels, unsigned c)
{
	const uint16_t *pPixel = &picture.rgb[3 * i];
	if (channels == 3) return pPixel[c];
	if (pPixel[0] == pPixel[1] && pPixel[1] == pPixel[2]) return pPixel[0];
	return static_cast<uint16_t>((299u * pPixel[0] + 587u * pPixel[1] + 114u * pPixel[2] + 500u) / 1000u);
}

}
