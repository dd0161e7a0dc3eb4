#include "CodecTestSupport.h"

#include <codecs/TiffLzw.h>

#include <NErrors.h>

#include <gtest/gtest.h>

#include <random>

namespace TiffLzwCases
{

using namespace CodecTest;

namespace
{

// Packs LZW codes as a TIFF writer does, following the decoder's table
// growth: every code after the first of a run adds an entry until the
// table is full.
class LzwCodeWriter
{
public:
	void Put(NUInt code)
	{
		for (NUInt i = width_; i-- > 0;) PutBit((code >> i) & 1);
		if (code == 256)
		{
			width_ = 9;
			next_ = 258;
			havePrevious_ = false;
			return;
		}
		if (havePrevious_ && next_ < 4096)
		{
			width_ = next_ < 510 ? 9 : next_ < 1022 ? 10 : next_ < 2046 ? 11 : 12;
			next_++;
		}
		havePrevious_ = true;
	}
	Bytes Finish()
	{
		while (count_ % 8) PutBit(0);
		return bytes_;
	}
	NUInt Next() const { return next_; }

private:
	void PutBit(NUInt bit)
	{
		if (count_ % 8 == 0) bytes_.push_back(0);
		if (bit) bytes_.back() = static_cast<NByte>(bytes_.back() | (0x80 >> (count_ % 8)));
		count_++;
	}
	Bytes bytes_;
	NUInt64 count_ = 0;
	NUInt width_ = 9;
	NUInt next_ = 258;
	bool havePrevious_ = false;
};

Bytes Decode(const Bytes &src, NSizeType dstSize, NByte fill = 0xCD)
{
	Bytes dst(dstSize, fill);
	EXPECT_EQ(TiffDecodeLzw(src.data(), src.size(), dst.data(), dst.size()), N_OK);
	return dst;
}

}

// Strips that libtiff compressed decode to the bytes libtiff stores
// uncompressed: grey and RGB, one big strip (the table fills and clears
// many times) and many small ones.
TEST(TiffLzw, DecodesWhatLibtiffWrites)
{
	struct Case
	{
		const char *image;
		const char *convertOptions;
		const char *rowsPerStrip;
	};
	const Case cases[] = {
		{"box.png", "-type grayscale", "100000"},
		{"baboon.jpg", "-type truecolor", "100000"},
		{"baboon.jpg", "-type truecolor", "7"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(std::string(c.image) + " rows per strip " + c.rowsPerStrip);
		ScratchFolder folder;
		ASSERT_TRUE(RunTool("convert " + SampleImage(c.image) + " " + c.convertOptions + " -depth 8 -compress none " +
			folder.Path("src.tif")));
		ASSERT_TRUE(RunTool(std::string("tiffcp -c lzw -r ") + c.rowsPerStrip + " " + folder.Path("src.tif") + " " +
			folder.Path("lzw.tif")));
		ASSERT_TRUE(RunTool("tiffcp -c none -r 100000 " + folder.Path("lzw.tif") + " " + folder.Path("raw.tif")));
		const TinyTiff lzw = ReadTinyTiff(folder.Path("lzw.tif"));
		const TinyTiff raw = ReadTinyTiff(folder.Path("raw.tif"));
		ASSERT_EQ(lzw.compression, 5u);
		ASSERT_EQ(raw.compression, 1u);
		Bytes decoded;
		for (size_t i = 0; i < lzw.stripOffsets.size(); i++)
		{
			const Bytes strip = Decode(lzw.Strip(i), lzw.StripRows(i) * lzw.RowBytes());
			decoded.insert(decoded.end(), strip.begin(), strip.end());
		}
		EXPECT_TRUE(decoded == raw.Pixels());
	}
}

TEST(TiffLzw, HandMadeStreams)
{
	struct Case
	{
		const char *name;
		std::vector<NUInt> codes;
		std::string expected;
	};
	const Case cases[] = {
		{"no Clear code at the start", {'a', 'b', 257}, "ab"},
		{"code equal to the next free entry", {256, 'a', 258, 257}, "aaa"},
		{"strings built on strings", {256, 'a', 'b', 258, 260, 257}, "abababa"},
		{"Clear in the middle", {256, 'a', 'b', 256, 'c', 258, 257}, "abccc"},
		{"code above the next free entry stops", {256, 'a', 300, 'b'}, "a"},
		{"next free entry right after Clear stops", {256, 258, 'b'}, ""},
		{"End of Information stops", {256, 'a', 257, 'b'}, "a"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		LzwCodeWriter writer;
		for (const NUInt code : c.codes) writer.Put(code);
		const Bytes out = Decode(writer.Finish(), 8, '.');
		EXPECT_EQ(std::string(out.begin(), out.end()), c.expected + std::string(8 - c.expected.size(), '.'));
	}
}

// Decoding ends before a string that would pass the end of the output, and
// on a short stream, leaving the rest of the output as it was.
TEST(TiffLzw, StopsAtTheEndOfTheOutputAndOfTheInput)
{
	LzwCodeWriter writer;
	for (const NUInt code : {256u, NUInt('a'), NUInt('b'), 258u, 260u, 257u}) writer.Put(code);
	const Bytes stream = writer.Finish();

	Bytes out = Decode(stream, 5, '.');
	EXPECT_EQ(std::string(out.begin(), out.end()), "abab.");
	out = Decode(Bytes(stream.begin(), stream.begin() + 4), 8, '.'); // 32 bits: Clear, a, b and part of 258
	EXPECT_EQ(std::string(out.begin(), out.end()), "ab......");
	EXPECT_EQ(TiffDecodeLzw(nullptr, 0, out.data(), out.size()), N_OK);
	EXPECT_EQ(TiffDecodeLzw(nullptr, 1, out.data(), out.size()), N_E_ARGUMENT_NULL);
}

// A stream that never clears: once the table is full, codes are still
// decoded, at 12 bits, without adding entries.
TEST(TiffLzw, FullTableReadsOnWithoutAdding)
{
	LzwCodeWriter writer;
	writer.Put(256);
	std::string expected;
	for (int i = 0; i < 5000; i++)
	{
		writer.Put('x');
		expected += 'x';
	}
	ASSERT_EQ(writer.Next(), 4096u);
	writer.Put(300); // "xx" since entry 258 onwards are x-strings
	expected += "xx";
	writer.Put(257);
	const Bytes out = Decode(writer.Finish(), expected.size() + 3, '.');
	EXPECT_EQ(std::string(out.begin(), out.end()), expected + "...");
}

TEST(TiffLzw, HostileBytesNeverLeaveTheBuffers)
{
	std::mt19937 random(25);
	for (int round = 0; round < 300; round++)
	{
		Bytes src(1 + random() % 2000);
		for (NByte &b : src) b = static_cast<NByte>(random());
		if (round % 2) src[0] = 0x80; // starts with Clear
		Bytes dst(random() % 5000);
		EXPECT_EQ(TiffDecodeLzw(src.data(), src.size(), dst.data(), dst.size()), N_OK);
	}
}

} // namespace TiffLzwCases
