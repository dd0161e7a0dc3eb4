/*
 * Gives the codec tests their raw material and their means of comparison, without using the
 * library under test to read or write TIFF files. Tools are run through the shell and their output
 * is read back as bytes; the TIFF reader walks the first directory and keeps the few tags that the
 * strip functions later use to cut the file into strips. In the other direction, encoded data is
 * wrapped in a minimal TIFF file for the tools to read. Problems are reported as gtest failures
 * where a test can go on, and as return values otherwise.
 */
#include "CodecTestSupport.h"

#include <NImage.h>
#include <NObject.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace CodecTest
{

bool RunTool(const std::string &commandLine)
{
	// The tools' output is discarded, so only the exit status tells what happened; a tool that is
	// not installed also gives false.
	return std::system((commandLine + " >/dev/null 2>&1").c_str()) == 0;
}

Bytes ReadFileBytes(const std::string &path)
{
	std::ifstream file(path, std::ios::binary);
	return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string &path, const Bytes &bytes)
{
	std::ofstream file(path, std::ios::binary);
	file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

NUInt32 TinyTiff::StripRows(size_t strip) const
{
	// Computed in 64 bits, because rowsPerStrip defaults to 0xFFFFFFFF and the product could wrap.
	// With 100 rows in strips of 13, strip 7 starts at row 91 and has 9 rows; a strip starting
	// past the picture has none.
	const NUInt64 first = static_cast<NUInt64>(strip) * rowsPerStrip;
	if (first >= length) return 0;
	return static_cast<NUInt32>(std::min<NUInt64>(rowsPerStrip, length - first));
}

Bytes TinyTiff::Strip(size_t strip) const
{
	// at() throws for a strip that is not in the tables. The sum is taken in 64 bits so that a
	// large offset cannot wrap round and pass the size check below, which turns a strip reaching
	// past the file into an empty one.
	const NUInt64 end = static_cast<NUInt64>(stripOffsets.at(strip)) + stripByteCounts.at(strip);
	if (end > file.size()) return {};
	return Bytes(file.begin() + stripOffsets[strip], file.begin() + static_cast<std::ptrdiff_t>(end));
}

Bytes TinyTiff::Pixels() const
{
	Bytes pixels;
	for (size_t i = 0; i < stripOffsets.size(); i++)
	{
		const Bytes strip = Strip(i);
		pixels.insert(pixels.end(), strip.begin(), strip.end());
	}
	return pixels;
}

namespace
{

// Reads numbers in the file's byte order. It keeps only a reference, so the bytes must outlive it.
class TiffCursor
{
public:
	TiffCursor(const Bytes &file, bool bigEndian) : file_(file), bigEndian_(bigEndian) {}

	NUInt32 Read(NUInt64 offset, int size) const
	{
		if (offset + size > file_.size()) throw std::out_of_range("TIFF read past the end");
		NUInt32 value = 0;
		for (int i = 0; i < size; i++)
		{
			// Takes the most significant byte first in either order: the little-endian pair 2A 00
			// is read as 00, then 2A, giving 42.
			const NUInt32 b = file_[offset + (bigEndian_ ? i : size - 1 - i)];
			value = (value << 8) | b;
		}
		return value;
	}

	std::vector<NUInt32> Values(NUInt64 entry) const
	{
		const NUInt32 type = Read(entry + 2, 2);
		const NUInt32 count = Read(entry + 4, 4);
		// Types 3 and 4 are 16-bit and 32-bit numbers; every other type is read as single bytes.
		const int size = type == 3 ? 2 : type == 4 ? 4 : 1;
		NUInt64 at = entry + 8;
		// Up to four bytes of values sit in the entry itself, otherwise it holds their offset: two
		// 16-bit values fit, three do not.
		if (static_cast<NUInt64>(count) * size > 4) at = Read(entry + 8, 4);
		std::vector<NUInt32> values;
		// A count larger than the file can hold ends in the exception thrown by Read.
		for (NUInt32 i = 0; i < count; i++) values.push_back(Read(at + static_cast<NUInt64>(i) * size, size));
		return values;
	}

private:
	const Bytes &file_;
	bool bigEndian_;
};

}

TinyTiff ReadTinyTiff(const std::string &path)
{
	TinyTiff tiff;
	tiff.file = ReadFileBytes(path);
	try
	{
		if (tiff.file.size() < 8) throw std::out_of_range("short file");
		const TiffCursor cursor(tiff.file, tiff.file[0] == 'M');
		const NUInt32 ifd = cursor.Read(4, 4);
		const NUInt32 count = cursor.Read(ifd, 2);
		for (NUInt32 i = 0; i < count; i++)
		{
			// The directory starts with a 2-byte count, followed by entries of 12 bytes.
			const NUInt64 entry = ifd + 2 + 12ull * i;
			const std::vector<NUInt32> v = cursor.Values(entry);
			// The cases below take v[0], which an entry with count 0 does not have.
			if (v.empty()) continue;
			switch (cursor.Read(entry, 2))
			{
			case 256: tiff.width = v[0]; break;
			case 257: tiff.length = v[0]; break;
			case 258: tiff.bitsPerSample = v[0]; break;
			case 259: tiff.compression = v[0]; break;
			case 262: tiff.photometric = v[0]; break;
			case 266: tiff.fillOrder = v[0]; break;
			case 273: tiff.stripOffsets = v; break;
			case 277: tiff.samplesPerPixel = v[0]; break;
			case 278: tiff.rowsPerStrip = v[0]; break;
			case 279: tiff.stripByteCounts = v; break;
			case 292: tiff.t4Options = v[0]; break;
			case 293: tiff.t6Options = v[0]; break;
			case 317: tiff.predictor = v[0]; break;
			default: break;
			}
		}
	}
	catch (const std::exception &e)
	{
		ADD_FAILURE() << path << ": " << e.what();
		// A fresh record is returned so that the caller never sees one that is half filled.
		return {};
	}
	return tiff;
}

Bytes MakeBilevelTiff(NUInt32 width, NUInt32 length, NUInt32 compression, NUInt32 options, const Bytes &data)
{
	Bytes file = {'I', 'I', 42, 0, 8, 0, 0, 0};
	auto put = [&](NUInt32 value, int size) {
		for (int i = 0; i < size; i++) file.push_back(static_cast<NByte>(value >> (8 * i)));
	};
	struct Entry
	{
		NUInt16 tag, type;
		NUInt32 value;
	};
	const NUInt32 entryCount = 10;
	// Header 8, entry count 2, ten entries of 12 and the 4-byte link to the next directory: the
	// data starts at 134. Adding an entry means changing entryCount too.
	const NUInt32 dataOffset = 8 + 2 + entryCount * 12 + 4;
	// TIFF wants entries in ascending tag order, so the option tag comes last: 293 for Group 4,
	// 292 for Group 3. Rows per strip equals the length, which makes a single strip.
	const Entry entries[entryCount] = {
		{256, 4, width}, {257, 4, length}, {258, 3, 1}, {259, 3, compression}, {262, 3, 0},
		{273, 4, dataOffset}, {277, 3, 1}, {278, 4, length}, {279, 4, static_cast<NUInt32>(data.size())},
		{static_cast<NUInt16>(compression == 4 ? 293 : 292), 4, options},
	};
	put(entryCount, 2);
	for (const Entry &entry : entries)
	{
		put(entry.tag, 2);
		put(entry.type, 2);
		put(1, 4);
		put(entry.value, entry.type == 3 ? 2 : 4);
		// A 16-bit value fills only the first half of the 4-byte field.
		if (entry.type == 3) put(0, 2);
	}
	// A zero link marks the last directory.
	put(0, 4);
	file.insert(file.end(), data.begin(), data.end());
	return file;
}

Bytes BitString(const std::string &bits)
{
	Bytes bytes;
	int count = 0;
	for (const char c : bits)
	{
		if (c != '0' && c != '1') continue;
		if (count % 8 == 0) bytes.push_back(0);
		// The tenth digit has count 9 and so sets 0x40 in byte 1.
		if (c == '1') bytes.back() = static_cast<NByte>(bytes.back() | (0x80 >> (count % 8)));
		count++;
	}
	return bytes;
}

Bytes PackedPixels(HNImage hImage, NPixelFormat pixelFormat, size_t bytesPerPixel)
{
	HNImage hConverted = nullptr;
	EXPECT_EQ(NImageCreateFromImage(pixelFormat, 0, hImage, 0, &hConverted), 0);
	NUInt32 width = 0, height = 0;
	NSizeType stride = 0;
	void *pPixels = nullptr;
	NImageGetWidth(hConverted, &width);
	NImageGetHeight(hConverted, &height);
	NImageGetStride(hConverted, &stride);
	NImageGetPixels(hConverted, &pPixels);
	Bytes pixels;
	// Rows are copied one at a time to drop the padding that the stride may include.
	for (NUInt32 y = 0; y < height; ++y)
	{
		const auto *row = static_cast<const NByte *>(pPixels) + y * stride;
		pixels.insert(pixels.end(), row, row + static_cast<size_t>(width) * bytesPerPixel);
	}
	NObjectFree(hConverted);
	return pixels;
}

std::string SampleImage(const std::string &name)
{
	// The pictures come from the installed OpenCV documentation examples; without them the convert
	// commands fail.
	return "/usr/share/doc/opencv-doc/examples/data/" + name;
}

}
