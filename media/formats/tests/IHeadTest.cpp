// The IHead header fields and the compression 6 decoder, checked against
// an encoder written in python from the format's description.

#include "nist/IHeadHeader.h"
#include "nist/IHeadLossless.h"

#include <KitPython.h>
#include <KitTest.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace IHeadCases
{

namespace {

using namespace IHead;

// A header with the given number fields (empty when absent) and flags.
struct RawHeader
{
	// All zero, so a field a test leaves alone is empty text, for which the parser must use a
	// default or refuse the header.
	std::vector<uint8_t> bytes = std::vector<uint8_t>(headerBytes, 0);

	// Fills in just enough for ParseHeader to succeed: size 288, width 5, height 2 and depth 8.
	// Each case then changes only the fields it is about.
	RawHeader()
	{
		Number(0, "288").Number(114, "5").Number(122, "2").Number(130, "8");
	}
	// Writes a number as text into an 8-byte field. Clearing the field first leaves no old digits
	// behind and lets "" make it empty again. The text must have at most 8 characters: a longer
	// one would run from the width at 114 into the height at 122. Eight characters fill the field
	// and leave no terminating zero.
	RawHeader &Number(size_t offset, const std::string &text)
	{
		std::memset(&bytes[offset], 0, 8);
		std::memcpy(&bytes[offset], text.data(), text.size());
		return *this;
	}
	// Sets one raw byte. The flags are stored as digit characters, so pass '1' and not 1.
	RawHeader &Byte(size_t offset, uint8_t value)
	{
		bytes[offset] = value;
		return *this;
	}
};

TEST(IHeadHeader, FieldsAndTheirDefaults)
{
	RawHeader raw;
	raw.Number(130, "4");
	// Copied without a terminating zero; the zero bytes that already follow in the header end the
	// string.
	std::memcpy(&raw.bytes[8], "finger 7", 8);
	std::memcpy(&raw.bytes[200], "parent.pct", 10);
	raw.Byte(179, '1').Byte(196, '0');
	Header header;
	ASSERT_EQ(ParseHeader(raw.bytes.data(), header), N_OK);
	EXPECT_EQ(header.headerSize, 288u);
	EXPECT_EQ(header.width, 5u);
	EXPECT_EQ(header.height, 2u);
	EXPECT_EQ(header.depth, 4u);
	// Density, alignment and unit size were left empty, so these are the defaults: 0, 8 and 8.
	EXPECT_EQ(header.density, 0u);
	EXPECT_EQ(header.alignment, 8u);
	EXPECT_EQ(header.unitSize, 8u);
	// No white value was given either, so it follows from the depth: 2^4 - 1 = 15. That is why
	// this test replaces the usual depth of 8.
	EXPECT_EQ(header.whitePixel, 15u);
	EXPECT_EQ(header.byteOrder, 1);
	EXPECT_EQ(header.isSigned, 0);
	EXPECT_STREQ(header.id, "finger 7");
	EXPECT_STREQ(header.parent, "parent.pct");
	EXPECT_STREQ(header.created, "");
}

TEST(IHeadHeader, MalformedFieldsAreRefused)
{
	struct Case
	{
		const char *name;
		RawHeader raw;
		// Null marks a case that must parse.
		const char *message;
	};
	// An empty width is an error, unlike an empty density, which has a default. A number is
	// refused as a whole when letters follow its digits, so "12x" is not read as 12.
	for (const Case &c : {Case{"no width", RawHeader().Number(114, ""), "No short value found in IHead file"},
			 Case{"letters", RawHeader().Number(122, "12x"), "Invalid short value in IHead file"},
			 Case{"beyond 32 bits", RawHeader().Number(122, "99999999"), nullptr},
			 Case{"signed flag 2", RawHeader().Byte(196, '2'), "Invalid boolean value in IHead file"}})
	{
		Header header;
		const NResult result = ParseHeader(c.raw.bytes.data(), header);
		if (c.message)
		{
			EXPECT_EQ(result, N_E_FILE_FORMAT) << c.name;
			EXPECT_LAST_ERROR(N_E_FILE_FORMAT, c.message, nullptr) << c.name;
		}
		else
		{
			// Eight digits still fit an unsigned 32-bit number.
			EXPECT_EQ(result, N_OK) << c.name;
		}
	}
}

TEST(IHeadHeader, ReadingChecksAndRowSizes)
{
	struct Case
	{
		const char *name;
		RawHeader raw;
		NResult code;
		const char *message;
		// Compared only when the code is N_OK; the refused cases just carry 0.
		uint64_t rowSize;
	};
	// A row is width times depth in bits, rounded up to the alignment. Five 1-bit pixels take 5
	// bits, which pad to 16 bits (2 bytes) or to 8 bits (1 byte); five 4-bit pixels take 20 bits,
	// which pad to 32 bits (4 bytes).
	const std::vector<Case> cases = {
		{"depth 1, alignment 16", RawHeader().Number(130, "1").Number(162, "16"), N_OK, nullptr, 2},
		{"depth 1, alignment 8", RawHeader().Number(130, "1"), N_OK, nullptr, 1},
		{"depth 8", RawHeader(), N_OK, nullptr, 5},
		{"depth 4, alignment 32", RawHeader().Number(130, "4").Number(162, "32"), N_OK, nullptr, 4},
		{"header size 300", RawHeader().Number(0, "300"), N_E_FILE_FORMAT, "IHead file header size is invalid", 0},
		{"depth 16", RawHeader().Number(130, "16"), N_E_NOT_SUPPORTED, "Not supported depth in IHead file", 0},
		{"compression 2", RawHeader().Number(146, "2"), N_E_NOT_SUPPORTED, "Not supported compression in IHead file", 0},
		{"alignment 12", RawHeader().Number(162, "12"), N_E_NOT_SUPPORTED, "Bit-level alignment is not supported in IHead file", 0},
		{"alignment 0", RawHeader().Number(162, "0"), N_E_FILE_FORMAT, "IHead file row alignment is invalid", 0},
		{"compressed, alignment 16", RawHeader().Number(146, "6").Number(162, "16"), N_E_NOT_SUPPORTED,
			"Non-byte alignment is not supported for compressed images in IHead file", 0},
		{"unit 16", RawHeader().Number(170, "16"), N_E_NOT_SUPPORTED, "Units other than byte are not supported in IHead file", 0},
		{"bit order", RawHeader().Byte(178, '1'), N_E_NOT_SUPPORTED, "Reverse byte order is not supported in IHead file", 0},
		{"column major", RawHeader().Byte(197, '1'), N_E_NOT_SUPPORTED, "Column-major order is not supported in IHead file", 0},
		{"bottom to top", RawHeader().Byte(198, '1'), N_E_NOT_SUPPORTED, "Bottom-to-top order is not supported in IHead file", 0},
		{"right to left", RawHeader().Byte(199, '1'), N_E_NOT_SUPPORTED, "Right-to-left order is not supported in IHead file", 0},
		{"compressed, depth 4", RawHeader().Number(130, "4").Number(146, "6"), N_E_NOT_SUPPORTED,
			"Compressed IHead images of depth below 8 are not supported", 0},
		{"9999999 square", RawHeader().Number(114, "9999999").Number(122, "9999999"), N_E_OVERFLOW, "IHead image is too large", 0},
	};
	for (const Case &c : cases)
	{
		Header header;
		// Parsing has to succeed even for the cases refused below. ParseHeader only turns text
		// into values, so a well-formed depth of 16 passes it, and CheckForReading decides whether
		// such an image can be read.
		ASSERT_EQ(ParseHeader(c.raw.bytes.data(), header), N_OK) << c.name;
		uint64_t rowSize = 0;
		// The limit is 2^28 = 268435456. The 9999999 square image needs about 10^14 bytes at depth
		// 8, while the accepted cases need a few bytes per row.
		EXPECT_EQ(CheckForReading(header, uint64_t{1} << 28, &rowSize), c.code) << c.name;
		if (c.code == N_OK)
		{
			EXPECT_EQ(rowSize, c.rowSize) << c.name;
		}
		else
		{
			EXPECT_LAST_ERROR(c.code, c.message, nullptr) << c.name;
		}
	}
}

TEST(IHeadHeader, FormattedHeaderReadsBack)
{
	Header header;
	InitHeader(header);
	std::strcpy(header.id, "scan 12");
	// Longer than its header field on purpose: the text is cut to 26 characters without an error,
	// as the value read back shows.
	std::strcpy(header.created, "Mon Dec 14 12:00:00 2026 and more");
	header.width = 640;
	header.height = 480;
	header.depth = 8;
	header.density = 500;
	header.whitePixel = 255;
	header.byteOrder = 1;
	std::vector<uint8_t> bytes(headerBytes);
	ASSERT_EQ(FormatHeader(header, bytes.data()), N_OK);
	// The explicit length 8 makes the zero bytes after "288" part of the comparison; without it
	// the literal would end at the first of them. The test never sets the size itself.
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes.data()), 8), std::string("288\0\0\0\0\0", 8));
	EXPECT_EQ(bytes[179], '1');
	EXPECT_EQ(bytes[178], '0');
	Header back;
	ASSERT_EQ(ParseHeader(bytes.data(), back), N_OK);
	EXPECT_EQ(back.width, 640u);
	EXPECT_EQ(back.density, 500u);
	EXPECT_STREQ(back.id, "scan 12");
	EXPECT_STREQ(back.created, "Mon Dec 14 12:00:00 2026 a");

	// Eight digits are refused in writing, although ParseHeader accepts 99999999 from a file.
	header.density = 10000000;
	EXPECT_EQ(FormatHeader(header, bytes.data()), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "Value pValue points to is greater then maximal IHead short value", "pValue");
	// Put back to a valid value so that the next failure can only come from the parent name.
	header.density = 500;
	// A parent name of 80 characters is refused, not cut as the creation text is.
	std::memset(header.parent, 'p', 80);
	header.parent[80] = 0;
	EXPECT_EQ(FormatHeader(header, bytes.data()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "szValue length is greater then maximal IHead buffer size", "szValue");
}

// Turns pairs of hex digits into bytes, "0aff" into 10 and 255. An odd last digit is ignored and
// empty text gives no bytes; std::stoi throws on a pair that does not start with a hex digit.
std::vector<uint8_t> Hex(const std::string &text)
{
	std::vector<uint8_t> bytes;
	for (size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
	return bytes;
}

// Encodes a smooth random image with each predictor, as the format
// describes: categories of the differences with a canonical table, then
// the extra bits.
const char *encoderScript = R"(
import random
random.seed(11)
W, H = 37, 23
img = [[0] * W for _ in range(H)]
for y in range(H):
    for x in range(W):
        base = (x * 5 + y * 3) % 256
        img[y][x] = (base + random.randint(-40, 40)) % 256
lengths = {0: 2, 1: 2, 2: 3, 3: 3, 4: 3, 5: 4, 6: 5, 7: 6, 8: 6}
counts = [0] * 10
for c in range(9): counts[lengths[c] - 1] += 1
codes, code = {}, 0
for n in range(1, 11):
    for c in range(9):
        if lengths[c] == n:
            codes[c] = (code, n); code += 1
    code <<= 1
def predict(p, a, b, c):
    return {1: a, 2: b, 3: c, 4: a + b - c, 5: a + b // 2 - c // 2, 6: a // 2 - c // 2 + b, 7: (a + b) // 2}[p]
for p in range(1, 8):
    bits = []
    for y in range(H):
        for x in range(W):
            if x == 0 and y == 0: pred = 128
            elif y == 0: pred = img[y][x - 1]
            elif x == 0: pred = img[y - 1][x]
            else: pred = predict(p, img[y][x - 1], img[y - 1][x], img[y - 1][x - 1])
            d = (img[y][x] - pred + 128) % 256 - 128
            c = abs(d).bit_length()
            value, n = codes[c]
            bits += [(value >> (n - 1 - i)) & 1 for i in range(n)]
            if c:
                b = d if d > 0 else d + (1 << c) - 1
                bits += [(b >> (c - 1 - i)) & 1 for i in range(c)]
    bits += [1] * (-len(bits) % 8)
    data = bytes([19] + counts + list(range(9)) + [p])
    data += bytes(int(''.join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))
    print(p, data.hex(), bytes(v for row in img for v in row).hex())
)";

TEST(IHeadLossless, DecodesWhatAnIndependentEncoderWrote)
{
	const KitTest::PythonOutput output = KitTest::RunPython(encoderScript);
	ASSERT_TRUE(output.succeeded);
	// One line for each predictor from 1 to 7, holding the predictor, the compressed data and the
	// expected pixels, separated by spaces.
	ASSERT_EQ(output.lines.size(), 7u);
	for (const std::string &line : output.lines)
	{
		const size_t first = line.find(' '), second = line.find(' ', first + 1);
		const std::vector<uint8_t> data = Hex(line.substr(first + 1, second - first - 1));
		const std::vector<uint8_t> expected = Hex(line.substr(second + 1));
		// The size must agree with W and H in the script.
		std::vector<uint8_t> pixels(37 * 23);
		ASSERT_EQ(DecodeLossless(data.data(), data.size(), 37, 23, pixels.data()), N_OK) << "predictor " << line[0];
		EXPECT_EQ(pixels, expected) << "predictor " << line[0];

		// The same data cut short never reads past its end.
		for (size_t size : {size_t{0}, size_t{5}, size_t{21}, data.size() / 2, data.size() - 1})
		{
			// A vector of exactly the shortened size, so that no valid bytes lie behind the end to
			// hide an over-read. The table and predictor take 1 + 10 + 9 + 1 = 21 bytes, so 5
			// stops among the code counts and 21 leaves no coded bits. The last byte holds at
			// least one real bit besides the padding, so losing it must fail too.
			std::vector<uint8_t> cut(data.begin(), data.begin() + size);
			EXPECT_EQ(DecodeLossless(cut.data(), cut.size(), 37, 23, pixels.data()), N_E_FILE_FORMAT) << size;
		}
	}
}

TEST(IHeadLossless, DifferencesAndPredictionsOfTheFormat)
{
	// One code of length 1 for category 3, predictor 5, a 2 x 2 image.
	std::vector<uint8_t> data = {11, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 5};
	// Bits: code 0, 011 (-4); code 0, 100 (+4); code 0, 100 (+4); code 0, 011 (-4).
	data.push_back(0b00110100);
	// Extra bits that start with 1 are the difference itself, so 100 is 4. Those that start with 0
	// stand for a negative one, lowered by 2^3 - 1: 011 is 3 - 7 = -4.
	data.push_back(0b01000011);
	std::vector<uint8_t> pixels(4);
	ASSERT_EQ(DecodeLossless(data.data(), data.size(), 2, 2, pixels.data()), N_OK);
	// 128 - 4; left + 4; above + 4; then Ra + Rb/2 - Rc/2 = 128 + 64 - 62, less 4.
	EXPECT_EQ(pixels, (std::vector<uint8_t>{124, 128, 128, 126}));

	struct Bad
	{
		const char *name;
		std::vector<uint8_t> data;
		NResult code;
	};
	// The first byte counts the 10 code counts and the values after them, so 9 is too short even
	// for the counts, 11 means one value and 21 means eleven. A predictor out of range is reported
	// as a bad argument, not as a bad file.
	for (const Bad &bad : {Bad{"table length 9", {9, 1, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0}, N_E_FILE_FORMAT},
			 Bad{"category 12", {11, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 5, 0}, N_E_FILE_FORMAT},
			 Bad{"more codes than values", {11, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 5, 0}, N_E_FILE_FORMAT},
			 Bad{"eleven values", {21, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0}, N_E_FILE_FORMAT},
			 Bad{"code of no length", {11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0}, N_E_FILE_FORMAT},
			 Bad{"predictor 9", {11, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0}, N_E_ARGUMENT}})
	{
		EXPECT_EQ(DecodeLossless(bad.data.data(), bad.data.size(), 2, 2, pixels.data()), bad.code) << bad.name;
	}
}

}

} // namespace IHeadCases
