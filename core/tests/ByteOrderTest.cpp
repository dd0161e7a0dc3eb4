/*
 * Checks the helpers that swap byte order, reverse or invert bits, widen rows of numbers and write
 * hexadecimal digits. Most cases compare small rows with results worked out by hand, both into a
 * separate buffer and in place. Row and buffer functions share one contract, also tested here: an
 * empty row succeeds whatever the pointers are, and null pointers are otherwise refused, the
 * source first. The expected bit patterns assume a little-endian machine, which the first test
 * confirms.
 */
#include <NByteOrder.h>

#include "KitMessages.h"
#include "KitTest.h"

#include <cstring>
#include <limits>
#include <string>

namespace ByteOrderCases
{

namespace {

namespace M = KitMessages::Streams;

TEST(ByteOrder, NativeOrderIsLittleEndianAndOnlyZeroNeedsNoSwap)
{
	EXPECT_EQ(NByteOrderGetNative(), nboLittleEndian);
	EXPECT_FALSE(NByteOrderNeedsSwap(nboLittleEndian));
	EXPECT_TRUE(NByteOrderNeedsSwap(nboBigEndian));
	// 7 is not a valid order, yet it counts as needing a swap. This function compares without
	// validating, so callers have to use NByteOrderIsValid for that.
	EXPECT_TRUE(NByteOrderNeedsSwap(static_cast<NByteOrder>(7)));
	EXPECT_TRUE(NByteOrderIsValid(nboBigEndian));
	EXPECT_FALSE(NByteOrderIsValid(static_cast<NByteOrder>(2)));
	EXPECT_FALSE(NByteOrderIsValid(static_cast<NByteOrder>(-1)));
}

TEST(ByteOrder, SwapsReverseEachElementAlsoInPlace)
{
	const NByte source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	struct Case
	{
		NResult (*swap)(void *, const void *, NInt);
		// Counted in elements, not bytes: 4 of two bytes, 2 of four and 1 of eight each cover the
		// same eight bytes.
		NInt length;
		NByte expected[8];
	};
	const Case cases[] = {
		{NSwapRowBytes16, 4, {2, 1, 4, 3, 6, 5, 8, 7}},
		{NSwapRowBytes32, 2, {4, 3, 2, 1, 8, 7, 6, 5}},
		{NSwapRowBytes64, 1, {8, 7, 6, 5, 4, 3, 2, 1}},
	};
	for (const Case &c : cases)
	{
		NByte copied[8];
		ASSERT_EQ(c.swap(copied, source, c.length), N_OK);
		EXPECT_EQ(0, memcmp(copied, c.expected, 8));
		NByte inPlace[8];
		memcpy(inPlace, source, 8);
		// Source and destination are the same row, so each element has to be read whole before its
		// bytes are stored.
		ASSERT_EQ(c.swap(inPlace, inPlace, c.length), N_OK);
		EXPECT_EQ(0, memcmp(inPlace, c.expected, 8));
	}
}

TEST(ByteOrder, FloatingPointSwapsAndBigEndianWords)
{
	const NSingle single = 1.5f;
	NSingle swapped;
	ASSERT_EQ(NSwapRowBytesSingle(&swapped, &single, 1), N_OK);
	NUInt32 bits;
	// The swapped value is looked at as bits, because as a number it means nothing.
	memcpy(&bits, &swapped, 4);
	// 1.5f is 0x3FC00000, stored as 00 00 C0 3F. Reversed to 3F C0 00 00 and read as a
	// little-endian word, it gives 0x0000C03F.
	EXPECT_EQ(bits, 0x0000C03Fu);
	EXPECT_EQ(NBigEndianToSingle(bits), 1.5f);

	const NDouble value = -2.25;
	NDouble swappedDouble;
	ASSERT_EQ(NSwapRowBytesDouble(&swappedDouble, &value, 1), N_OK);
	NUInt64 doubleBits;
	memcpy(&doubleBits, &swappedDouble, 8);
	EXPECT_EQ(NBigEndianToDouble(doubleBits), -2.25);
}

TEST(ByteOrder, BitReversalAndInversion)
{
	EXPECT_EQ(NReverseBits(0x01), 0x80);
	EXPECT_EQ(NReverseBits(0xF0), 0x0F);
	EXPECT_EQ(NReverseBits(0x03), 0xC0);
	// Reversing twice has to give back each of the 256 byte values.
	for (int i = 0; i < 256; i++) EXPECT_EQ(NReverseBits(NReverseBits(static_cast<NByte>(i))), i);

	NByte buffer[3] = {0x01, 0x02, 0xAA};
	ASSERT_EQ(NReverseBitsBuffer(buffer, buffer, 3), N_OK);
	EXPECT_EQ(buffer[0], 0x80);
	EXPECT_EQ(buffer[1], 0x40);
	// 0xAA is 10101010 in binary and mirrors to 01010101, which is 0x55.
	EXPECT_EQ(buffer[2], 0x55);
	// Works on the bytes already reversed above: 0x80 becomes 0x7F and 0x55 becomes 0xAA.
	ASSERT_EQ(NInvertBitsBuffer(buffer, buffer, 3), N_OK);
	EXPECT_EQ(buffer[0], 0x7F);
	EXPECT_EQ(buffer[2], 0xAA);
}

TEST(ByteOrder, ConversionsWidenExactly)
{
	const NByte bytes[] = {0xFF, 0x7F, 0x00};
	NInt32 fromSigned[3], fromUnsigned[3];
	ASSERT_EQ(NConvertRowInt8ToInt32(fromSigned, reinterpret_cast<const NInt8 *>(bytes), 3), N_OK);
	ASSERT_EQ(NConvertRowUInt8ToInt32(fromUnsigned, bytes, 3), N_OK);
	EXPECT_EQ(fromSigned[0], -1);
	EXPECT_EQ(fromUnsigned[0], 255);
	EXPECT_EQ(fromSigned[1], 127);

	// Both values have the top bit set; converted by way of a signed integer they would come out
	// negative.
	const NUInt32 top[] = {0xFFFFFFFFu, 0x80000000u};
	NDouble asDouble[2];
	ASSERT_EQ(NConvertRowUInt32ToDouble(asDouble, top, 2), N_OK);
	EXPECT_EQ(asDouble[0], 4294967295.0);
	EXPECT_EQ(asDouble[1], 2147483648.0);

	const NInt16 shorts[] = {-32768, 32767};
	NSingle singles[2];
	ASSERT_EQ(NConvertRowInt16ToSingle(singles, shorts, 2), N_OK);
	EXPECT_EQ(singles[0], -32768.0f);

	// The smallest positive single turns to zero if denormal values are flushed on the way, so it
	// shows whether the conversion is exact.
	const NSingle tiny[] = {std::numeric_limits<NSingle>::denorm_min()};
	NDouble widened;
	ASSERT_EQ(NConvertRowSingleToDouble(&widened, tiny, 1), N_OK);
	EXPECT_EQ(widened, static_cast<NDouble>(std::numeric_limits<NSingle>::denorm_min()));
}

// In place the wider results must not overwrite source elements still to
// be read.
TEST(ByteOrder, ConversionInPlaceRunsFromTheEnd)
{
	// Three source bytes at the start of room for three 32-bit results. Going forward, the first
	// result 01 00 00 00 would wipe out the 2 and the 3, giving 1, 0, 0.
	alignas(8) NByte row[12] = {1, 2, 3};
	ASSERT_EQ(NConvertRowUInt8ToUInt32(reinterpret_cast<NUInt32 *>(row), row, 3), N_OK);
	NUInt32 values[3];
	memcpy(values, row, sizeof(values));
	EXPECT_EQ(values[0], 1u);
	EXPECT_EQ(values[1], 2u);
	EXPECT_EQ(values[2], 3u);

	// Negative values also test sign extension. Going forward, the eight bytes of -5 would cover
	// the 6 and the -7 with 0xFF bytes, which then read as -1.
	alignas(8) NInt16 shorts[12] = {-5, 6, -7};
	ASSERT_EQ(NConvertRowInt16ToInt64(reinterpret_cast<NInt64 *>(shorts), shorts, 3), N_OK);
	NInt64 longs[3];
	memcpy(longs, shorts, sizeof(longs));
	EXPECT_EQ(longs[0], -5);
	EXPECT_EQ(longs[1], 6);
	EXPECT_EQ(longs[2], -7);
}

TEST(ByteOrder, NullRowsAreRefusedSourceFirstUnlessEmpty)
{
	NUInt16 row[1] = {0};
	EXPECT_EQ(NSwapRowBytes16(nullptr, nullptr, 0), N_OK);
	// A negative length counts as empty, so the null pointers are not looked at.
	EXPECT_EQ(NConvertRowUInt8ToUInt16(nullptr, nullptr, -3), N_OK);
	EXPECT_EQ(NSwapRowBytes16(nullptr, nullptr, 1), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PSrcRowIsNull, "pSrcRow");
	EXPECT_EQ(NSwapRowBytes16(nullptr, row, 1), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PDstRowIsNull, "pDstRow");
	EXPECT_EQ(NConvertRowUInt8ToUInt16(row, nullptr, 1), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PSrcRowIsNull, "pSrcRow");
	EXPECT_EQ(NReverseBitsBuffer(nullptr, nullptr, 0), N_OK);
	EXPECT_EQ(NInvertBitsBuffer(nullptr, nullptr, 1), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PSrcBufferIsNull, "pSrcBuffer");
	const NByte one = 1;
	EXPECT_EQ(NReverseBitsBuffer(nullptr, &one, 1), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PDstBufferIsNull, "pDstBuffer");
}

TEST(ByteOrder, HexWriterWritesFourDigits)
{
	// The filler shows what is left alone: the fifth x survives because the writer adds no
	// terminator.
	char narrow[6] = "xxxxx";
	EXPECT_EQ(HexWriteUInt16A(narrow, 0, 0xBEEF, NTrue), 4);
	EXPECT_EQ(std::string(narrow), "beefx");
	NWChar wide[7] = u"......";
	// Takes the index to start at and returns the one after the last digit: 2 + 4 = 6. The leading
	// zero is kept.
	EXPECT_EQ(HexWriteUInt16W(wide, 2, 0x0A1F, NFalse), 6);
	EXPECT_EQ(std::u16string(wide), u"..0A1F");
}

}

} // namespace ByteOrderCases
