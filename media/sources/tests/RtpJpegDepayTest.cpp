// The JPEG depacketiser against hand-made RTP/JPEG packets, with libjpeg as
// the independent decoder of what it rebuilds.

#include "RtpPackets.h"

#include <KitOwned.h>
#include <KitTest.h>
#include <NObject.h>
#include <NRtp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>

namespace RtpJpegDepayCases
{

using namespace RtpTest;

namespace
{

// ITU-T T.81 table K.1 and K.2, row by row as the standard prints them.
const int lumaRows[64] = {16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69,
	56, 14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92, 49, 64, 78,
	87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const int chromaRows[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99,
	99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
	99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// DQT segments carry their entries in zig-zag order.
std::array<int, 64> ZigZag(const int (&rows)[64])
{
	std::array<int, 64> out{};
	int row = 0, col = 0;
	for (int i = 0; i < 64; ++i)
	{
		// The walk starts (0,0), (0,1), (1,0), (2,0), (1,1), (0,2), so the luma table begins 16,
		// 11, 12, 14, 12, 10. Even diagonals climb to the right, odd ones descend to the left.
		out[i] = rows[row * 8 + col];
		if ((row + col) % 2 == 0)
		{
			if (col == 7) ++row;
			else if (row == 0) ++col;
			else --row, ++col;
		}
		else
		{
			// The bottom row must be tested before the left column: at (7,0) both hold, and the
			// next entry is (7,1), not a row past the table.
			if (row == 7) ++col;
			else if (col == 0) ++row;
			else ++row, --col;
		}
	}
	return out;
}

// The eight bytes ahead of the payload, with the offset as 24 bits, high byte first. Width and
// height travel in units of 8 pixels in one byte each, so they should be multiples of 8 and at
// most 2040; 640 is sent as 80.
Bytes JpegHeader(int offset, int type, int q, int width, int height)
{
	return {0, static_cast<NByte>(offset >> 16), static_cast<NByte>(offset >> 8), static_cast<NByte>(offset),
		static_cast<NByte>(type), static_cast<NByte>(q), static_cast<NByte>(width / 8), static_cast<NByte>(height / 8)};
}

struct Depay
{
	Depay() { EXPECT_EQ(RtpJpegDepayCreate(&handle), N_OK); }
	~Depay() { NObjectFree(handle); }
	// The frame a packet completes; empty when none.
	Bytes Feed(const Bytes &packet, NResult expected = N_OK)
	{
		Bytes frame(1 << 20);
		NInt used = -1;
		EXPECT_EQ(RtpDepayProcessPacket(handle, packet.data(), static_cast<NInt>(packet.size()), frame.data(),
					  static_cast<NInt>(frame.size()), &used),
			expected);
		// A packet that completes no frame reports a length of 0 and so gives an empty result.
		frame.resize(expected == N_OK ? static_cast<size_t>(used) : 0);
		return frame;
	}
	HRtpDepay handle = nullptr;
};

std::array<int, 64> DqtTable(const Bytes &frame, int index)
{
	// SOI, then DQT segments of 4 + 1 + 64 bytes.
	const size_t start = 2 + index * 69;
	EXPECT_EQ(frame[start], 0xFF);
	EXPECT_EQ(frame[start + 1], 0xDB);
	// This byte holds the precision in its high half and the table id in its low half, so equality
	// with the index also proves 8-bit entries.
	EXPECT_EQ(frame[start + 4], index);
	std::array<int, 64> table{};
	for (int i = 0; i < 64; ++i) table[i] = frame[start + 5 + i];
	return table;
}

TEST(RtpJpegDepay, Q50GivesTheBaseTables)
{
	Depay depay;
	Bytes frame = depay.Feed(Packet(26, true, JpegHeader(0, 1, 50, 64, 48) + Bytes{1, 2, 3}));
	ASSERT_FALSE(frame.empty());
	// Quality 50 scales by 100 percent, so the base tables come through unchanged.
	EXPECT_EQ(DqtTable(frame, 0), ZigZag(lumaRows));
	EXPECT_EQ(DqtTable(frame, 1), ZigZag(chromaRows));
}

TEST(RtpJpegDepay, QOutsideOneTo99ActsAsItsBound)
{
	const std::pair<int, int> cases[] = {{0, 1}, {100, 99}, {127, 99}};
	for (auto [q, same] : cases)
	{
		Depay a, b;
		Bytes frameA = a.Feed(Packet(26, true, JpegHeader(0, 1, q, 64, 48) + Bytes{1}));
		Bytes frameB = b.Feed(Packet(26, true, JpegHeader(0, 1, same, 64, 48) + Bytes{1}));
		EXPECT_EQ(frameA, frameB) << "Q " << q;
	}
	// Neighbouring qualities must differ, or the equalities above would also hold if Q were
	// ignored. Most entries reach the limit of 255 at both, but the luma entry 10 becomes 250 at Q
	// 2 and 255 at Q 1.
	Depay one, two;
	EXPECT_NE(one.Feed(Packet(26, true, JpegHeader(0, 1, 1, 64, 48) + Bytes{1})),
		two.Feed(Packet(26, true, JpegHeader(0, 1, 2, 64, 48) + Bytes{1})));
}

TEST(RtpJpegDepay, EndMarkerAddedOnlyWhenMissing)
{
	Depay depay;
	Bytes ended = depay.Feed(Packet(26, true, JpegHeader(0, 0, 50, 64, 48) + Bytes{7, 0xFF, 0xD9}));
	ASSERT_GE(ended.size(), 5u);
	EXPECT_EQ(Bytes(ended.end() - 3, ended.end()), (Bytes{7, 0xFF, 0xD9}));
	Bytes open = depay.Feed(Packet(26, true, JpegHeader(0, 0, 50, 64, 48) + Bytes{7}));
	EXPECT_EQ(Bytes(open.end() - 3, open.end()), (Bytes{7, 0xFF, 0xD9}));
	// Equal sizes show that the marker was added once to the open scan and not repeated after the
	// ended one.
	EXPECT_EQ(open.size(), ended.size());
}

TEST(RtpJpegDepay, ZeroWidthTakesThePreviousFrames)
{
	Depay first;
	// No frame came before, so there is no width to take over. The 640 packet then supplies one
	// for the zero-width packet after it, which is why all three go to the same handle.
	first.Feed(Packet(26, true, JpegHeader(0, 0, 50, 0, 48) + Bytes{1}), N_E_FAILED);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_FAILED, "Invalid width and/or height", nullptr));
	first.Feed(Packet(26, true, JpegHeader(0, 0, 50, 640, 48) + Bytes{1}));
	first.Feed(Packet(26, true, JpegHeader(0, 0, 50, 0, 48) + Bytes{1}));
	NInt width = 0, height = 0;
	EXPECT_EQ(RtpDepayGetSize(first.handle, &width, &height), N_OK);
	EXPECT_EQ(width, 640);
	EXPECT_EQ(height, 48);
}

TEST(RtpJpegDepay, HostileTableHeadersAreRefused)
{
	// Four bytes: a zero, a precision byte with one bit for each table, and a 16-bit length.
	// Precision 3 makes both tables 16-bit, 2 * 128 = 256 bytes, so 200 is too short.
	struct Case
	{
		Bytes tableHeader;
		const char *message;
	} cases[] = {
		{{0, 0, 0, 0}, "No qtable"},          // Q 128..254 without tables
		{{0, 0, 0, 64}, "Empty packet"},      // two 8-bit tables need 128 bytes
		{{0, 3, 0, 200}, "Empty packet"},     // 16-bit tables need 256
		{{0, 0, 0x10, 0}, "Empty packet"},    // longer than the packet
	};
	for (const Case &c : cases)
	{
		// A new handle for each case, so that nothing kept from an earlier packet can affect the
		// outcome.
		Depay depay;
		depay.Feed(Packet(26, true, JpegHeader(0, 1, 200, 64, 48) + c.tableHeader + Bytes(64, 1)), N_E_FAILED);
		EXPECT_TRUE(KitTest::LastErrorIs(N_E_FAILED, c.message, nullptr));
	}
}

TEST(RtpJpegDepay, NoDestinationReportsTheLength)
{
	Depay depay;
	Bytes packet = Packet(26, true, JpegHeader(0, 1, 50, 64, 48) + Bytes{1});
	NInt used = 0;
	// A null destination of size 0 asks for the length only. The same packet can be passed again
	// afterwards, as the next call does with a buffer that is too small.
	EXPECT_EQ(RtpDepayProcessPacket(depay.handle, packet.data(), (NInt)packet.size(), nullptr, 0, &used), N_OK);
	EXPECT_GT(used, 600);
	NByte small[16];
	EXPECT_EQ(RtpDepayProcessPacket(depay.handle, packet.data(), (NInt)packet.size(), small, 16, &used), N_E_ARGUMENT);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_ARGUMENT, "pDstBuffer size is insufficient.", nullptr));
}

// libjpeg encodes a baseline picture with the standard tables at quality 50;
// its entropy-coded data, split into RTP/JPEG packets, must come back as a
// file that libjpeg decodes to the same pixels.
struct ErrorManager
{
	// Must stay the first member: OnError gets a pointer to it and casts that to the whole struct.
	jpeg_error_mgr base;
	jmp_buf jump;
};

void OnError(j_common_ptr info)
{
	// The library's own handler ends the process, and a handler must not return, so control jumps
	// back into Decode.
	longjmp(reinterpret_cast<ErrorManager *>(info->err)->jump, 1);
}

Bytes Encode(int width, int height)
{
	jpeg_compress_struct c{};
	ErrorManager error{};
	c.err = jpeg_std_error(&error.base);
	jpeg_create_compress(&c);
	unsigned char *buffer = nullptr;
	unsigned long size = 0;
	// Given a null buffer, the library allocates one with malloc. It outlives the destroy call, so
	// it is copied out and freed here.
	jpeg_mem_dest(&c, &buffer, &size);
	c.image_width = width;
	c.image_height = height;
	c.input_components = 3;
	// Set before jpeg_set_defaults, which picks the stored colour space and the chroma sampling
	// from it.
	c.in_color_space = JCS_RGB;
	jpeg_set_defaults(&c);
	jpeg_set_quality(&c, 50, TRUE);
	jpeg_start_compress(&c, TRUE);
	std::vector<NByte> row(width * 3);
	for (int y = 0; y < height; ++y)
	{
		// A busy pattern, so that the scan is long enough to split into three pieces.
		for (int x = 0; x < width * 3; ++x) row[x] = static_cast<NByte>((x * 7 + y * 13) ^ (x * y));
		JSAMPROW rows[1] = {row.data()};
		jpeg_write_scanlines(&c, rows, 1);
	}
	jpeg_finish_compress(&c);
	jpeg_destroy_compress(&c);
	Bytes out(buffer, buffer + size);
	free(buffer);
	return out;
}

bool Decode(const Bytes &file, Bytes &pixels, int &width, int &height)
{
	jpeg_decompress_struct d{};
	ErrorManager error{};
	d.err = jpeg_std_error(&error.base);
	// After jpeg_std_error, which would overwrite the handler with its default.
	error.base.error_exit = OnError;
	jpeg_create_decompress(&d);
	// Set before the calls that read the data, and after the decompressor exists, so that the
	// error path has something valid to destroy.
	if (setjmp(error.jump))
	{
		jpeg_destroy_decompress(&d);
		return false;
	}
	jpeg_mem_src(&d, file.data(), file.size());
	jpeg_read_header(&d, TRUE);
	d.out_color_space = JCS_RGB;
	jpeg_start_decompress(&d);
	// The output size is known only once decompression has started.
	width = static_cast<int>(d.output_width);
	height = static_cast<int>(d.output_height);
	pixels.assign(static_cast<size_t>(width) * height * 3, 0);
	while (d.output_scanline < d.output_height)
	{
		// The library advances output_scanline with each row read, so it serves as both loop
		// counter and row index.
		JSAMPROW rows[1] = {pixels.data() + static_cast<size_t>(d.output_scanline) * width * 3};
		jpeg_read_scanlines(&d, rows, 1);
	}
	jpeg_finish_decompress(&d);
	jpeg_destroy_decompress(&d);
	return true;
}

// The entropy-coded bytes after the SOS segment, end marker included.
Bytes ScanData(const Bytes &file)
{
	// Skips the two-byte start marker, after which each segment is a marker, a length and its
	// data.
	size_t at = 2;
	while (at + 4 <= file.size())
	{
		// The length counts its own two bytes but not the marker, so a segment of length 16 at 2
		// puts the next one at 20.
		const size_t length = (file[at + 2] << 8) | file[at + 3];
		if (file[at + 1] == 0xDA) return Bytes(file.begin() + at + 2 + length, file.end());
		at += 2 + length;
	}
	return {};
}

TEST(RtpJpegDepay, RebuiltFrameDecodesLikeTheOriginal)
{
	const int width = 96, height = 64;
	const Bytes original = Encode(width, height);
	const Bytes scan = ScanData(original);
	// More than the last fixed cut at 250, so the third piece is not empty.
	ASSERT_GT(scan.size(), 300u);
	Depay depay;
	Bytes frame;
	// Cut points, which are also the fragment offsets sent: bytes 0 to 99, 100 to 249, and the
	// rest.
	const size_t pieces[] = {0, 100, 250, scan.size()};
	for (int i = 0; i < 3; ++i)
	{
		Bytes piece(scan.begin() + pieces[i], scan.begin() + pieces[i + 1]);
		// Quality 50 and type 1 (4:2:0 sampling) have to match what Encode used, since the packets
		// carry no tables. Only the last piece completes the frame.
		frame = depay.Feed(Packet(26, i == 2, JpegHeader(static_cast<int>(pieces[i]), 1, 50, width, height) + piece, i));
		if (i < 2)
		{
			EXPECT_TRUE(frame.empty());
		}
	}
	Bytes expected, actual;
	int w = 0, h = 0;
	ASSERT_TRUE(Decode(original, expected, w, h));
	ASSERT_TRUE(Decode(frame, actual, w, h));
	EXPECT_EQ(w, width);
	EXPECT_EQ(h, height);
	// Pixels are compared rather than files, because the rebuilt headers need not equal those
	// libjpeg wrote.
	EXPECT_EQ(actual, expected);
}

} // namespace

} // namespace RtpJpegDepayCases
