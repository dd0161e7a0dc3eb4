/*
 * Assembles JP2 files from big-endian fields and nested boxes, and turns files and images back
 * into plain values that a test can compare. Building runs from the inside out: content is
 * gathered first, and Box then puts its length in front. Code streams come from opj_compress, fed
 * through a scratch PNM. Image helpers treat channel values as little-endian, while the box and
 * PNM helpers use big-endian order. Failures of tools or of the kit are reported through gtest,
 * and the helpers that return a value still return one.
 */
#include "Jpeg2KTestSupport.h"

#include <NErrors.h>
#include <NJpeg2KFormat.h>
#include <NMemory.h>

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>

namespace Jp2Test
{

// Big-endian, high byte first. Bits above the low 16 are dropped: 0x12345 is stored as 23 45.
void PutU16(Bytes &bytes, NUInt32 value)
{
	bytes.push_back(static_cast<NByte>(value >> 8));
	bytes.push_back(static_cast<NByte>(value));
}

void PutU32(Bytes &bytes, NUInt32 value)
{
	PutU16(bytes, value >> 16);
	PutU16(bytes, value & 0xFFFF);
}

// The length counts its own four bytes and the four of the type, so empty content gives a length
// of 8. Exactly four characters of type are copied, without a terminator.
Bytes Box(const char *type, const Bytes &content)
{
	Bytes box;
	PutU32(box, static_cast<NUInt32>(content.size() + 8));
	box.insert(box.end(), type, type + 4);
	box.insert(box.end(), content.begin(), content.end());
	return box;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
	Bytes all;
	for (const Bytes &part : parts) all.insert(all.end(), part.begin(), part.end());
	return all;
}

// The "ihdr" content is 4 + 4 + 2 + 4 = 14 bytes, with height before width. The sub-boxes are
// joined behind it before "jp2h" is wrapped, because the length of the outer box must cover them.
Bytes Jp2File::Build() const
{
	Bytes ihdr;
	PutU32(ihdr, height);
	PutU32(ihdr, width);
	PutU16(ihdr, components);
	ihdr.insert(ihdr.end(), {bitsPerComponent, compression, unknownColourSpace, ipr});
	Bytes header = Box("ihdr", ihdr);
	for (const Bytes &box : headerBoxes) header.insert(header.end(), box.begin(), box.end());
	Bytes fileType = {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '};
	// The signature box is spelled out in bytes: length 12, type "jP" with two spaces, and four
	// fixed content bytes.
	return Concat({{0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A}, Box("ftyp", fileType),
		Box("jp2h", header), Box("jp2c", codeStream)});
}

Bytes Colour(NUInt32 enumeratedColourSpace)
{
	// Method 1 announces an enumerated colour space; precedence and approximation are 0. With the
	// 32-bit number the box takes 8 + 3 + 4 = 15 bytes.
	Bytes content = {1, 0, 0};
	PutU32(content, enumeratedColourSpace);
	return Box("colr", content);
}

Bytes ColourIcc(const Bytes &profile)
{
	// Method 2 announces an ICC profile, which fills the rest of the box without a length of its
	// own.
	Bytes content = {2, 0, 0};
	content.insert(content.end(), profile.begin(), profile.end());
	return Box("colr", content);
}

Bytes Palette(const std::vector<std::vector<NUInt32>> &entries)
{
	Bytes content;
	PutU16(content, static_cast<NUInt32>(entries.size()));
	// The first row sets the column count, so there must be at least one row (at() throws
	// otherwise) and the rows must be equally long.
	content.push_back(static_cast<NByte>(entries.at(0).size()));
	// The depth byte holds the bit count minus one, with the top bit clear for unsigned: 7 means 8
	// bits.
	for (size_t j = 0; j < entries[0].size(); j++) content.push_back(7);
	for (const auto &entry : entries)
		for (NUInt32 value : entry) content.push_back(static_cast<NByte>(value));
	return Box("pclr", content);
}

Bytes ComponentMapping(const std::vector<std::array<NUInt32, 3>> &entries)
{
	// No count is written: each entry takes four bytes, so a reader gets the number from the box
	// length.
	Bytes content;
	for (const auto &e : entries)
	{
		PutU16(content, e[0]);
		content.push_back(static_cast<NByte>(e[1]));
		content.push_back(static_cast<NByte>(e[2]));
	}
	return Box("cmap", content);
}

Bytes ChannelDefinitions(const std::vector<std::array<NUInt32, 3>> &entries)
{
	Bytes content;
	PutU16(content, static_cast<NUInt32>(entries.size()));
	for (const auto &e : entries)
		for (NUInt32 v : e) PutU16(content, v);
	return Box("cdef", content);
}

// The walk ends quietly at the first box that does not fit, and the boxes before it are returned.
// Lengths 0 and 1, which the format uses for "to the end" and for a 64-bit length, end it as well.
std::vector<BoxSpan> Boxes(const Bytes &bytes, size_t begin, size_t end)
{
	std::vector<BoxSpan> boxes;
	for (size_t at = begin; at + 8 <= end;)
	{
		const NUInt32 length = static_cast<NUInt32>(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 |
			bytes[at + 3];
		BoxSpan box{std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at) + 4,
			bytes.begin() + static_cast<std::ptrdiff_t>(at) + 8), at, length, at + 8};
		// The lower bound also keeps the loop moving, since a zero length would leave at where it
		// is.
		if (length < 8 || at + length > end) break;
		boxes.push_back(box);
		at += length;
	}
	return boxes;
}

std::vector<BoxSpan> TopBoxes(const Bytes &bytes)
{
	return Boxes(bytes, 0, bytes.size());
}

// Returns the first match as a pointer into the given vector, so the vector must outlive the
// result.
const BoxSpan *Find(const std::vector<BoxSpan> &boxes, const std::string &type)
{
	for (const BoxSpan &box : boxes)
		if (box.type == type) return &box;
	return nullptr;
}

void WritePnm(const std::string &path, NUInt32 width, NUInt32 height, NUInt32 channels, NUInt32 maxValue,
	const std::vector<NUInt32> &samples)
{
	std::ofstream file(path, std::ios::binary);
	file << (channels == 3 ? "P6" : "P5") << "\n" << width << " " << height << "\n" << maxValue << "\n";
	for (NUInt32 v : samples)
	{
		// PNM samples take two bytes, high byte first, once the maximum exceeds 255.
		if (maxValue > 255) file.put(static_cast<char>(v >> 8));
		file.put(static_cast<char>(v & 0xFF));
	}
}

Bytes OpjCodeStream(const CodecTest::ScratchFolder &folder, const std::string &name, NUInt32 width, NUInt32 height,
	NUInt32 channels, NUInt32 maxValue, const std::vector<NUInt32> &samples, const std::string &options)
{
	const std::string pnm = folder.Path(name + (channels == 3 ? ".ppm" : ".pgm")), j2k = folder.Path(name + ".j2k");
	WritePnm(pnm, width, height, channels, maxValue, samples);
	// With -n 1 there is a single resolution, hence no wavelet decomposition. The check is not
	// fatal, so the file is read even after the tool has failed.
	EXPECT_TRUE(CodecTest::RunTool("opj_compress -i " + pnm + " -o " + j2k + " -n 1 " + options)) << name;
	return CodecTest::ReadFileBytes(j2k);
}

// A failed ASSERT returns from this helper but not from the calling test.
void MakeImage(KitTest::OwnedHandle &image, NPixelFormat pixelFormat, NUInt32 width, NUInt32 height,
	const std::function<NUInt32(NUInt32, NUInt32, NUInt32)> &value)
{
	ASSERT_EQ(NImageCreate(pixelFormat, width, height, 0, 0, image.out()), N_OK);
	const NUInt32 channels = NSampleFormatGetChannelCount(pixelFormat);
	const NUInt32 bytes = NSampleFormatGetBytesPerChannel(pixelFormat);
	std::vector<NByte> pixel(channels * bytes);
	for (NUInt32 y = 0; y < height; y++)
		for (NUInt32 x = 0; x < width; x++)
		{
			// Channels are laid out low byte first: 0x1234 in a two-byte channel becomes 34 12.
			for (NUInt32 c = 0; c < channels; c++)
				for (NUInt32 b = 0; b < bytes; b++) pixel[c * bytes + b] = static_cast<NByte>(value(x, y, c) >> (8 * b));
			ASSERT_GE(NImageSetPixel(image.get(), static_cast<NInt>(x), static_cast<NInt>(y), pixel.data(), pixel.size()), 0);
		}
}

std::vector<NUInt32> Samples(HNImage hImage)
{
	NPixelFormat pixelFormat = 0;
	NUInt32 width = 0, height = 0;
	EXPECT_EQ(NImageGetPixelFormat(hImage, &pixelFormat), N_OK);
	NImageGetWidth(hImage, &width);
	NImageGetHeight(hImage, &height);
	// The call without a buffer asks for the pixel size; a negative answer leaves the buffer
	// empty.
	const NInt size = NImageGetPixel(hImage, 0, 0, nullptr, 0);
	NPixelFormat valueFormat = pixelFormat;
	if (NSampleFormatIsIndexed(pixelFormat)) NPixelFormatGetPaletteFormat(pixelFormat, &valueFormat);
	const NUInt32 channels = NSampleFormatGetChannelCount(valueFormat);
	const NUInt32 bytes = NSampleFormatGetBytesPerChannel(valueFormat);
	std::vector<NUInt32> samples;
	std::vector<NByte> pixel(static_cast<size_t>(size > 0 ? size : 0));
	for (NUInt32 y = 0; y < height; y++)
		for (NUInt32 x = 0; x < width; x++)
		{
			EXPECT_GE(NImageGetPixel(hImage, static_cast<NInt>(x), static_cast<NInt>(y), pixel.data(), pixel.size()), 0);
			for (NUInt32 c = 0; c < channels; c++)
			{
				NUInt32 v = 0;
				// The limit of four bytes keeps the shift below 32 bits; wider channels yield
				// their low four bytes.
				for (NUInt32 b = 0; b < bytes && b < 4; b++) v |= static_cast<NUInt32>(pixel[c * bytes + b]) << (8 * b);
				samples.push_back(v);
			}
		}
	return samples;
}

namespace
{

// Takes over a block allocated by the kit: the bytes are copied before NFree releases it.
Bytes TakeBlock(void *pBuffer, NSizeType size)
{
	Bytes bytes(static_cast<NByte *>(pBuffer), static_cast<NByte *>(pBuffer) + size);
	NFree(pBuffer);
	return bytes;
}

}

Bytes SaveToMemory(HNImage hImage, NFloat ratio)
{
	void *pBuffer = nullptr;
	NSizeType size = 0;
	EXPECT_EQ(NImageSaveToJpeg2KMemory(hImage, ratio, &pBuffer, &size), N_OK);
	return TakeBlock(pBuffer, size);
}

Bytes SaveProfileToMemory(HNImage hImage, NInt profile)
{
	void *pBuffer = nullptr;
	NSizeType size = 0;
	EXPECT_EQ(NImageSaveToJpeg2KProfileMemory(hImage, profile, &pBuffer, &size), N_OK);
	return TakeBlock(pBuffer, size);
}

Pnm ReadPnm(const std::string &path)
{
	const Bytes bytes = CodecTest::ReadFileBytes(path);
	Pnm pnm;
	size_t at = 0;
	std::vector<std::string> fields;
	// Collects magic, width, height and maximum. A comment is recognised where a field would start
	// and runs to the end of its line.
	while (fields.size() < 4 && at < bytes.size())
	{
		if (std::isspace(bytes[at]))
		{
			at++;
			continue;
		}
		if (bytes[at] == '#')
		{
			while (at < bytes.size() && bytes[at] != '\n') at++;
			continue;
		}
		std::string field;
		while (at < bytes.size() && !std::isspace(bytes[at])) field += static_cast<char>(bytes[at++]);
		fields.push_back(field);
	}
	// Exactly one whitespace byte separates the header from the samples. Skipping more could
	// swallow samples whose values happen to be whitespace codes.
	at++;
	if (fields.size() < 4 || (fields[0] != "P5" && fields[0] != "P6"))
	{
		ADD_FAILURE() << "not a binary PNM: " << path;
		return pnm;
	}
	pnm.channels = fields[0] == "P6" ? 3 : 1;
	pnm.width = static_cast<NUInt32>(std::stoul(fields[1]));
	pnm.height = static_cast<NUInt32>(std::stoul(fields[2]));
	pnm.maxValue = static_cast<NUInt32>(std::stoul(fields[3]));
	const size_t bytesPerSample = pnm.maxValue > 255 ? 2 : 1;
	const size_t count = static_cast<size_t>(pnm.width) * pnm.height * pnm.channels;
	// Checked before the loop, which indexes without bounds checks. A short file keeps its header
	// fields but gets no samples.
	if (at + count * bytesPerSample > bytes.size())
	{
		ADD_FAILURE() << "short PNM: " << path;
		return pnm;
	}
	for (size_t i = 0; i < count; i++, at += bytesPerSample)
		pnm.samples.push_back(bytesPerSample == 2 ? static_cast<NUInt32>(bytes[at] << 8 | bytes[at + 1]) : bytes[at]);
	return pnm;
}

// Error output is merged in, so a failing run shows its message in the test report. The path goes
// to the shell unquoted and must not contain spaces or shell characters.
std::string OpjDump(const std::string &path)
{
	std::string output;
	FILE *pipe = popen(("opj_dump -i " + path + " 2>&1").c_str(), "r");
	if (!pipe)
	{
		ADD_FAILURE() << "cannot run opj_dump";
		return output;
	}
	char buffer[4096];
	for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) output.append(buffer, n);
	EXPECT_EQ(pclose(pipe), 0) << output;
	return output;
}

}
