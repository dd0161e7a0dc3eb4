/*
 * Runs a pixel format conversion on a single plane, with each end described by a Side, and hands
 * the resulting row back as bytes. Convert gives the call's own result and fills the caller's row;
 * Converted goes through it and turns a failure into an empty vector. Bytes builds rows from typed
 * values.
 */
#ifndef CONVERSION_TEST_SUPPORT_H_INCLUDED
#define CONVERSION_TEST_SUPPORT_H_INCLUDED

// One-row conversions between byte vectors, for the conversion tests.

#include <NPixelFormatConversion.h>

#include <string.h>
#include <vector>

namespace ConversionTest
{

struct Side
{
	NPixelFormat format;
	std::vector<NByte> palette = {};
	NInt paletteLength = 0;
	bool reversed = false;
	bool extraFirst = false;
	std::vector<NByte> min = {};
	std::vector<NByte> max = {};
};

// Converts one interleaved row of length pixels; the destination row is
// dstBytes long (filled with 0xCD first).
inline NResult Convert(const Side &dst, const Side &src, const std::vector<NByte> &srcRow, NInt length,
	size_t dstBytes, std::vector<NByte> &dstRow, bool matchColors = false)
{
	dstRow.assign(dstBytes, 0xCD);
	void *const dstPlanes[1] = {dstRow.data()};
	const void *const srcPlanes[1] = {srcRow.data()};
	// An empty min, max or palette goes in as a null pointer with size 0, whatever data() returns
	// for an empty vector.
	return NPixelFormatConvert(dst.format, dst.min.empty() ? nullptr : dst.min.data(), dst.min.size(),
		dst.max.empty() ? nullptr : dst.max.data(), dst.max.size(), dst.palette.empty() ? nullptr : dst.palette.data(),
		dst.palette.size(), dst.paletteLength, dstPlanes, 1, 0, dst.reversed, dst.extraFirst, src.format,
		src.min.empty() ? nullptr : src.min.data(), src.min.size(), src.max.empty() ? nullptr : src.max.data(),
		src.max.size(), src.palette.empty() ? nullptr : src.palette.data(), src.palette.size(), src.paletteLength,
		srcPlanes, 1, 0, src.reversed, src.extraFirst, length, matchColors);
}

inline std::vector<NByte> Converted(const Side &dst, const Side &src, const std::vector<NByte> &srcRow, NInt length,
	size_t dstBytes, bool matchColors = false)
{
	std::vector<NByte> dstRow;
	const NResult result = Convert(dst, src, srcRow, length, dstBytes, dstRow, matchColors);
	// A dstBytes of 0 gives an empty row too, so only Convert can tell that from a failure.
	return result == 0 ? dstRow : std::vector<NByte>{};
}

template <typename T>
std::vector<NByte> Bytes(std::initializer_list<T> values)
{
	// Values keep the host's byte order: on a little-endian machine the 16-bit value 0x1234
	// becomes 34 12.
	std::vector<NByte> bytes(values.size() * sizeof(T));
	size_t i = 0;
	for (T value : values)
	{
		memcpy(bytes.data() + i, &value, sizeof(T));
		i += sizeof(T);
	}
	return bytes;
}

}

#endif
