/*
 * Checks the fax coder in both directions, with libtiff as the independent judge and hand-made bit
 * strings where exact codes matter. The oracle tests have command line tools write TIFF files into
 * a scratch folder, read the strips back through the small TIFF reader, run them through the coder
 * and compare the pixel bits. The remaining tests need no tools: they look up code words in the
 * decoder's tables, send generated rows through encoder and decoder, and feed in short or random
 * inputs. Options and the Group 3 or Group 4 choice travel together, because they select both the
 * function and the meaning of the stream.
 */
#include "CodecTestSupport.h"

#include <codecs/Ccitt.h>
#include <codecs/CcittCodes.h>

#include <KitTest.h>
#include <NMemoryStream.h>

#include <gtest/gtest.h>

#include <random>

namespace CcittCases
{

using namespace CodecTest;
using namespace NMediaCodecs;

namespace
{

// Bilevel pictures in every strip coding libtiff writes, with the
// uncompressed rows to compare with.
struct FaxCase
{
	const char *name;
	const char *coding; // tiffcp -c argument
	// Selects the decoder and also which option tag of the file is handed to it: t6Options when
	// true, t4Options otherwise.
	bool groupFour;
};

const FaxCase kFaxCases[] = {
	{"Group 3 1-D", "g3:1d", false},
	{"Group 3 1-D with fill bits", "g3:1d:fill", false},
	{"Group 3 2-D", "g3:2d", false},
	{"Group 3 2-D with fill bits", "g3:2d:fill", false},
	{"Group 4", "g4", true},
};

class CcittOracle : public ::testing::Test
{
protected:
	// Runs before each test of the fixture, since every test object has its own scratch folder. A
	// failed ASSERT here keeps the test body from running, so a missing tool or sample picture
	// shows up as a failure and not as a skipped test.
	void SetUp() override
	{
		// A scanned-looking page (text on a plain ground) and a photograph
		// dithered to bilevel: long runs and short ones.
		ASSERT_TRUE(RunTool("convert " + SampleImage("imageTextN.png") + " -monochrome -depth 1 "
			"-define quantum:polarity=min-is-white -compress none " + folder_.Path("text.tif")));
		ASSERT_TRUE(RunTool("convert " + SampleImage("baboon.jpg") + " -monochrome -depth 1 "
			"-define quantum:polarity=min-is-white -compress none " + folder_.Path("photo.tif")));
	}

	// Recodes a file of the scratch folder with tiffcp and reads the result. The returned record
	// holds the file's bytes itself, so a later call may reuse the same target name without
	// disturbing earlier results. The check is an EXPECT because gtest's ASSERT macros only work
	// in functions returning void.
	TinyTiff Convert(const std::string &source, const std::string &coding, const std::string &rowsPerStrip,
		const std::string &target)
	{
		EXPECT_TRUE(RunTool("tiffcp -c " + coding + " -r " + rowsPerStrip + " " + folder_.Path(source) + " " +
			folder_.Path(target)));
		return ReadTinyTiff(folder_.Path(target));
	}

	ScratchFolder folder_;
};

// The row count is not passed separately: the decoder learns it from the size of rows, so the
// caller must size that buffer to whole rows beforehand.
NResult DecodeStrip(bool groupFour, const Bytes &strip, const TinyTiff &tiff, NUInt options, Bytes &rows)
{
	return (groupFour ? CcittG4Decode : CcittG3Decode)(strip.data(), strip.size(), tiff.width, tiff.RowBytes(), options,
		rows.data(), rows.size());
}

// Encodes into a memory stream and copies the result out before the stream is freed. The checks
// are EXPECTs, so a failing encoder still reaches the NObjectFree below.
Bytes Encode(bool groupFour, const Bytes &rows, NUInt width, NSizeType rowBytes, NUInt options)
{
	HNMemoryStream hStream = nullptr;
	EXPECT_EQ(NMemoryStreamCreate(&hStream), N_OK);
	EXPECT_EQ((groupFour ? CcittG4Encode : CcittG3Encode)(rows.data(), rows.size(), width, rowBytes, options, hStream),
		N_OK);
	NLong length = 0;
	EXPECT_EQ(NStreamGetLength(hStream, &length), N_OK);
	Bytes bytes(static_cast<size_t>(length));
	// An empty vector may have a null data pointer, so nothing is copied for an empty stream.
	if (length > 0)
	{
		EXPECT_EQ(NMemoryStreamCopyTo(hStream, bytes.data()), N_OK);
	}
	NObjectFree(hStream);
	return bytes;
}

// The bits of rows within the width (the rest of each row is not ours).
Bytes RowBits(const Bytes &rows, NUInt width, NSizeType rowBytes)
{
	Bytes bits;
	// A last piece shorter than rowBytes is not a row and is left out.
	for (NSizeType offset = 0; offset + rowBytes <= rows.size(); offset += rowBytes)
		for (NUInt x = 0; x < width; x++) bits.push_back((rows[offset + x / 8] >> (7 - x % 8)) & 1);
	return bits;
}

}

TEST(CcittCodes, EveryCodeWordDecodesToItself)
{
	const CcittTables &tables = CcittGetTables();
	auto lookUp = [](const CcittRunEntry *table, NUInt lookupBits, CcittCode code) {
		// The tables are indexed by a fixed number of bits, so a shorter code is moved to the top
		// of the index and the rest is zero. With a 12-bit index, 0111 would become 0111 00000000,
		// that is 0x700. The index must be at least as wide as the code, or the unsigned
		// subtraction wraps. Only this zero-filled entry of each code is examined.
		return table[static_cast<NUInt>(code.bits) << (lookupBits - code.length)];
	};
	for (int colour = 0; colour < 2; colour++)
	{
		const CcittRunEntry *table = colour ? tables.black : tables.white;
		const NUInt bits = colour ? kCcittBlackLookupBits : kCcittWhiteLookupBits;
		for (NUInt run = 0; run < 64; run++)
		{
			const CcittCode code = (colour ? kCcittBlackTerminating : kCcittWhiteTerminating)[run];
			const CcittRunEntry entry = lookUp(table, bits, code);
			EXPECT_EQ(entry.kind, CcittRunKind::Terminating) << colour << " " << run;
			EXPECT_EQ(entry.run, run);
			EXPECT_EQ(entry.length, code.length);
		}
		// Make-up codes count in steps of 64, so index 0 stands for 64 and index 26 for 1728.
		for (NUInt i = 0; i < 27; i++)
		{
			const CcittRunEntry entry = lookUp(table, bits, (colour ? kCcittBlackMakeUp : kCcittWhiteMakeUp)[i]);
			EXPECT_EQ(entry.kind, CcittRunKind::MakeUp);
			EXPECT_EQ(entry.run, 64 * (i + 1));
		}
		// The extended codes go on from 1792 to 2560 and are the same for both colours, so both
		// tables must contain them.
		for (NUInt i = 0; i < 13; i++) EXPECT_EQ(lookUp(table, bits, kCcittExtendedMakeUp[i]).run, 1792 + 64 * i);
		EXPECT_EQ(lookUp(table, bits, kCcittEol).kind, CcittRunKind::Eol);
	}
}

// libtiff's strips, one big and many small, decode to libtiff's
// uncompressed rows.
TEST_F(CcittOracle, DecodesWhatLibtiffWrites)
{
	for (const char *source : {"text.tif", "photo.tif"})
		for (const FaxCase &c : kFaxCases)
			for (const char *rowsPerStrip : {"100000", "13"})
			{
				SCOPED_TRACE(std::string(source) + " " + c.name + " rows per strip " + rowsPerStrip);
				const TinyTiff fax = Convert(source, c.coding, rowsPerStrip, "fax.tif");
				// The expected rows come from libtiff decoding the very same fax file, so both
				// decoders start from equal input.
				const TinyTiff raw = Convert("fax.tif", "none", "100000", "raw.tif");
				// Compression 1 means none; without it the strips joined by Pixels() would not be
				// pixels.
				ASSERT_EQ(raw.compression, 1u);
				// In a min-is-white file a set bit is black, which is also how the fax decoder
				// writes its rows, so no inversion is needed before comparing.
				ASSERT_EQ(fax.photometric, 0u);
				Bytes decoded;
				for (size_t i = 0; i < fax.stripOffsets.size(); i++)
				{
					// StripRows gives the last strip its real, possibly smaller, height, which
					// keeps the joined rows as long as the picture.
					Bytes rows(fax.StripRows(i) * fax.RowBytes(), 0);
					ASSERT_EQ(DecodeStrip(c.groupFour, fax.Strip(i), fax, c.groupFour ? fax.t6Options : fax.t4Options,
						rows), N_OK) << "strip " << i;
					decoded.insert(decoded.end(), rows.begin(), rows.end());
				}
				// Comparing inside EXPECT_TRUE keeps a mismatch from printing every pixel of both
				// pictures.
				EXPECT_TRUE(RowBits(decoded, fax.width, fax.RowBytes()) ==
					RowBits(raw.Pixels(), raw.width, raw.RowBytes()));
			}
}

// What we encode, libtiff decodes to the rows we started from.
TEST_F(CcittOracle, LibtiffDecodesWhatWeWrite)
{
	const TinyTiff raw = Convert("photo.tif", "none", "100000", "raw.tif");
	const Bytes rows = raw.Pixels();
	struct Case
	{
		bool groupFour;
		NUInt options;
	};
	// The same number serves as the encoder's options and as the option tag of the TIFF file, so
	// the library's option bits have to agree with those libtiff reads from that tag.
	for (const Case c : {Case{false, 0}, Case{false, CCITT_OPTION_FILL_BITS}, Case{false, CCITT_OPTION_2D},
			 Case{false, CCITT_OPTION_2D | CCITT_OPTION_FILL_BITS}, Case{true, 0}})
	{
		SCOPED_TRACE(std::string(c.groupFour ? "Group 4" : "Group 3") + " options " + std::to_string(c.options));
		const Bytes data = Encode(c.groupFour, rows, raw.width, raw.RowBytes(), c.options);
		WriteFileBytes(folder_.Path("ours.tif"),
			MakeBilevelTiff(raw.width, raw.length, c.groupFour ? 4 : 3, c.options, data));
		const TinyTiff back = Convert("ours.tif", "none", "100000", "back.tif");
		ASSERT_EQ(back.compression, 1u);
		EXPECT_TRUE(RowBits(back.Pixels(), back.width, back.RowBytes()) == RowBits(rows, raw.width, raw.RowBytes()));

		// And our own decoder agrees.
		Bytes decoded(rows.size(), 0);
		// Decoding the same data here helps to tell a wrong encoder, which fails the libtiff
		// comparison too, from a wrong decoder, which fails only this one.
		ASSERT_EQ(DecodeStrip(c.groupFour, data, raw, c.options, decoded), N_OK);
		EXPECT_TRUE(RowBits(decoded, raw.width, raw.RowBytes()) == RowBits(rows, raw.width, raw.RowBytes()));
	}
}

// Runs longer than the make-up tables reach (2560 and beyond) in both
// colours, and rows of odd widths.
TEST(Ccitt, LongRunsAndOddWidthsRoundTrip)
{
	// An all-black row of 2561 takes the 2560 make-up code and a run of 1, and one of 2624 takes
	// 2560, 64 and a closing 0. A row of 6000 needs 2560 twice, then 832 and 48.
	for (const NUInt width : {1u, 7u, 9u, 1729u, 2561u, 2624u, 6000u})
	{
		SCOPED_TRACE(width);
		// One byte more than the pixels need, so the last byte of a row never holds a pixel: width
		// 9 needs 2 bytes and gets 3.
		const NSizeType rowBytes = (width + 7) / 8 + 1;
		Bytes rows(rowBytes * 6, 0);
		// Seeding with the width gives the same rows on each run.
		std::mt19937 random(width);
		for (NSizeType row = 0; row < 6; row++)
		{
			NByte *p = rows.data() + row * rowBytes;
			for (NUInt x = 0; x < width; x++)
			{
				// Row 0 stays white, row 1 is black, row 2 changes colour once after a third of
				// the width, and rows 3 to 5 have about one black pixel in five, which makes short
				// runs.
				const bool black = row == 1 || (row == 2 && x > width / 3) || (row >= 3 && random() % 5 == 0);
				if (black) p[x / 8] = static_cast<NByte>(p[x / 8] | (0x80 >> (x % 8)));
			}
		}
		for (const bool groupFour : {false, true})
			for (const NUInt options : {0u, 1u, 5u})
			{
				// Group 4 takes no options; the Failures test checks that it refuses them.
				if (groupFour && options) continue;
				const Bytes data = Encode(groupFour, rows, width, rowBytes, options);
				// The filler is neither all white nor all black, so rows the decoder fails to
				// write stand out, and the spare byte can be checked below.
				Bytes decoded(rows.size(), 0xA5);
				ASSERT_EQ((groupFour ? CcittG4Decode : CcittG3Decode)(data.data(), data.size(), width, rowBytes, options,
					decoded.data(), decoded.size()), N_OK);
				EXPECT_TRUE(RowBits(decoded, width, rowBytes) == RowBits(rows, width, rowBytes)) << groupFour << options;
				// Bits beyond the width are left alone.
				EXPECT_EQ(decoded[rowBytes - 1], 0xA5);
			}
	}
}

TEST(Ccitt, HandMadeGroup3Rows)
{
	const std::string eol = "000000000001 ";
	struct Case
	{
		const char *name;
		std::string bits;
		NUInt width;
		NSizeType rows;
		std::vector<NByte> expected;
	};
	// Each row begins with a white run, which may be empty. The last case shows it: W0 B0 W2 B2 W4
	// gives 00110000, or 0x30. In the first case the second row is W5 B11, hence 0x07 0xFF.
	const Case cases[] = {
		// W2 B3, then an end-of-line code inside the row: the rest is white
		// and the next row follows at once.
		{"end of line inside a row", eol + "0111 10 " + eol + "1100 0000101", 16, 2,
			{0x38, 0x00, 0x07, 0xFF}},
		// W4 B10 W10 on a row of 16: the last run passes the width and is dropped.
		{"runs past the width", eol + "1011 0000100 00111", 16, 1, {0x0F, 0xFC}},
		// W4 B12 ends exactly at the width.
		{"black run to the width", eol + "1011 0000111", 16, 1, {0x0F, 0xFF}},
		// Runs that fall short are padded with white.
		{"short row", eol + "1011 0011 " + eol, 16, 1, {0x0F, 0x80}},
		// Fill bits and zero bytes before the end-of-line code.
		{"zero padding", "0000 00000000 00000000 " + eol + "00110101 0000110111 0111 11 1011", 8, 1, {0x30}},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		const Bytes src = BitString(c.bits);
		const NSizeType rowBytes = (c.width + 7) / 8;
		// The filler makes white pixels that were assumed but not written visible. Whole bytes can
		// be compared because the widths, 8 and 16, leave no unused bits.
		Bytes rows(rowBytes * c.rows, 0x5A);
		ASSERT_EQ(CcittG3Decode(src.data(), src.size(), c.width, rowBytes, 0, rows.data(), rows.size()), N_OK);
		EXPECT_EQ(rows, c.expected);
	}
}

TEST(Ccitt, Group4EndsAfterTheLastRow)
{
	// Two all-white rows (V0 each), no end-of-block code.
	const Bytes src = BitString("11");
	// Starting from black proves that the rows are really written. The six zero bits that pad the
	// source byte must not be taken for another code once both rows are complete.
	Bytes rows(2, 0xFF);
	EXPECT_EQ(CcittG4Decode(src.data(), src.size(), 8, 1, 0, rows.data(), rows.size()), N_OK);
	EXPECT_EQ(rows, (Bytes{0x00, 0x00}));
}

TEST(Ccitt, Failures)
{
	const std::string eol = "000000000001 ";
	struct Case
	{
		const char *name;
		bool groupFour;
		NUInt options;
		std::string bits;
		NResult code;
		const char *message;
	};
	// In the last case the first row is W2 B2, then V0 to the end. The second row's code asks for
	// a change three pixels left of the one at 2, which is -1 and so before the row. An
	// end-of-line code pads a 1-D row with white, but in a 2-D row it is an error.
	const Case cases[] = {
		{"uncompressed option, Group 3", false, CCITT_OPTION_UNCOMPRESSED, eol, N_E_ARGUMENT, "Unsupported options"},
		{"unknown option, Group 3", false, 8, eol, N_E_ARGUMENT, "Unsupported options"},
		{"any option, Group 4", true, 1, "1", N_E_ARGUMENT, "Unsupported options"},
		{"uncompressed mode", true, 0, "0000001111", N_E_FILE_FORMAT, "Uncompressed data (not supported)"},
		{"end of line in a Group 4 row", true, 0, eol + eol, N_E_FILE_FORMAT, "Unexpected code word"},
		{"end of line in a 2-D row", false, CCITT_OPTION_2D, eol + "1 0111 " + eol + "0 " + eol, N_E_FILE_FORMAT,
			"Unexpected code word"},
		{"invalid white code", false, 0, eol + "00000000 1", N_E_FILE_FORMAT, "Unexpected code word"},
		{"input ends inside a code", false, 0, eol + "00", N_E_END_OF_STREAM, nullptr},
		{"input ends before an end of line", false, 0, "1111", N_E_FILE_FORMAT, nullptr},
		{"vertical mode left of a0", true, 0, "001 0111 11 1 0000010", N_E_FILE_FORMAT, "Unexpected code word"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		const Bytes src = BitString(c.bits);
		Bytes rows(3, 0x5A);
		const NResult result = (c.groupFour ? CcittG4Decode : CcittG3Decode)(src.data(), src.size(), 8, 1, c.options,
			rows.data(), rows.size());
		EXPECT_EQ(result, c.code);
		EXPECT_TRUE(KitTest::LastErrorIs(c.code, c.message, nullptr));
	}
	Bytes rows(1);
	EXPECT_EQ(CcittG4Decode(nullptr, 1, 8, 1, 0, rows.data(), 1), N_E_ARGUMENT_NULL);
	EXPECT_EQ(CcittG4Decode(rows.data(), 1, 8, 1, 0, nullptr, 1), N_E_ARGUMENT_NULL);
	// A row of 9 pixels needs two bytes, so a row size of 1 is refused.
	EXPECT_EQ(CcittG4Decode(rows.data(), 1, 9, 1, 0, rows.data(), 1), N_E_ARGUMENT);
	EXPECT_EQ(CcittG4Encode(rows.data(), 1, 8, 1, 0, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_TRUE(KitTest::LastErrorIs(N_E_ARGUMENT_NULL, "hOutputStream is NULL", "hOutputStream"));
}

// A row that is lost while looking for its end-of-line code is white.
TEST(Ccitt, LostRowIsWhite)
{
	// W4 B12 fills the first row of 16; then 1111 stands where an end-of-line code is due. The
	// call fails, yet the second row has to come out as zeros and not as the 0x5A filler.
	const Bytes src = BitString("000000000001 1011 0000111 1111");
	Bytes rows(4, 0x5A);
	EXPECT_EQ(CcittG3Decode(src.data(), src.size(), 16, 2, 0, rows.data(), rows.size()), N_E_FILE_FORMAT);
	EXPECT_EQ(rows, (Bytes{0x0F, 0xFF, 0x00, 0x00}));
}

TEST(Ccitt, HostileBytesNeverLeaveTheBuffers)
{
	std::mt19937 random(122);
	for (int round = 0; round < 400; round++)
	{
		Bytes src(1 + random() % 600);
		// Joining two random values with AND leaves each bit set one time in four, so long
		// stretches of zeros, such as those that begin an end-of-line code, turn up more often.
		for (NByte &b : src) b = static_cast<NByte>(random() & random());
		const NUInt width = 1 + random() % 300;
		const NSizeType rowBytes = (width + 7) / 8;
		Bytes rows(rowBytes * (1 + random() % 20));
		const NUInt options = random() % 2;
		// The results are ignored because random data may decode or fail; the test is about
		// running to the end without a crash or a memory checker's report.
		if (round % 2) CcittG3Decode(src.data(), src.size(), width, rowBytes, options, rows.data(), rows.size());
		else CcittG4Decode(src.data(), src.size(), width, rowBytes, 0, rows.data(), rows.size());
	}
}

} // namespace CcittCases
