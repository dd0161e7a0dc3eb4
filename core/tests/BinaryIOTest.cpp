/*
 * Tests the binary reader and writer over memory streams. The layout test takes a table of typed
 * values, has Python's struct module pack them in both byte orders, and compares those bytes with
 * what the writer produced before reading them back. Values travel through the helpers as a format
 * letter and raw bits, so integers and floating values share one path and are compared bit for
 * bit. The other tests cover short reads, the order of argument checks, peeking, stream ownership,
 * positions and the shared null objects.
 */
#include <KitPython.h>
#include <NBinaryIO.h>
#include <NMemoryStream.h>

#include "KitMessages.h"
#include "KitTest.h"
#include "StreamTestSupport.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace BinaryIOCases
{

namespace {

namespace M = KitMessages::Streams;
using KitTest::Bytes;
using KitTest::ContentOf;
using KitTest::Object;
using KitTest::PositionOf;

Object NewStream()
{
	HNMemoryStream hStream = nullptr;
	EXPECT_EQ(NMemoryStreamCreate(&hStream), N_OK);
	return Object(hStream);
}

// NFalse leaves the stream with the caller, so a test can write through one object, rewind, and
// read the same stream through another.
Object Writer(HNStream hStream, NByteOrder byteOrder)
{
	HNBinaryWriter hWriter = nullptr;
	EXPECT_EQ(NBinaryWriterCreate(hStream, NFalse, byteOrder, &hWriter), N_OK);
	return Object(hWriter);
}

Object Reader(HNStream hStream, NByteOrder byteOrder)
{
	HNBinaryReader hReader = nullptr;
	EXPECT_EQ(NBinaryReaderCreate(hStream, NFalse, byteOrder, &hReader), N_OK);
	return Object(hReader);
}

// One typed value: its struct format letter, its Python literal and its
// bits as the kit holds them.
struct TypedValue
{
	// The letter follows Python's struct codes and also selects the call in WriteTyped and
	// ReadTyped, so a new kind of value needs a case in both and in WidthMask.
	char format;
	std::string literal;
	NUInt64 bits;
};

// Copies only the bytes of T into a zeroed 64-bit number, so negative values are not
// sign-extended: on a little-endian host a 16-bit -2 is held as 0xFFFE. The 8-bit types are
// promoted to int by to_string and so come out as numbers, not characters.
template <typename T>
TypedValue Integer(char format, T value)
{
	NUInt64 bits = 0;
	memcpy(&bits, &value, sizeof(T));
	return {format, std::to_string(value), bits};
}

// The %a form is exact, so Python rebuilds the same double with no decimal rounding, and negative
// zero keeps its sign. Infinities have no hexadecimal digits and are spelt out.
std::string HexFloat(double value)
{
	if (std::isinf(value)) return value > 0 ? "float('inf')" : "float('-inf')";
	char text[64];
	snprintf(text, sizeof(text), "float.fromhex('%a')", value);
	return text;
}

// Widening a single to double for HexFloat loses nothing, so packing with the f code gives back
// the same 32 bits.
TypedValue Single(NSingle value)
{
	NUInt32 bits;
	memcpy(&bits, &value, 4);
	return {'f', HexFloat(value), bits};
}

TypedValue Double(NDouble value)
{
	NUInt64 bits;
	memcpy(&bits, &value, 8);
	return {'d', HexFloat(value), bits};
}

// Mixes the ends of each integer type with patterns such as 0x12345678, whose bytes all differ.
// Values like 0xFFFF look the same in both orders and could not reveal a swap. Negative zero, the
// smallest denormals and an infinity show that floating bits pass through unchanged.
std::vector<TypedValue> Table()
{
	return {
		Integer<NUInt8>('B', 0), Integer<NUInt8>('B', 255), Integer<NInt8>('b', -128), Integer<NInt8>('b', 127),
		Integer<NUInt16>('H', 0x1234), Integer<NUInt16>('H', 0xFFFF), Integer<NInt16>('h', -2), Integer<NInt16>('h', -32768),
		Integer<NUInt32>('I', 0x12345678), Integer<NUInt32>('I', 0xFFFFFFFE), Integer<NInt32>('i', -123456789),
		Integer<NInt32>('i', N_INT32_MIN), Integer<NUInt64>('Q', 0x0102030405060708ull),
		Integer<NUInt64>('Q', N_UINT64_MAX), Integer<NInt64>('q', N_INT64_MIN), Integer<NInt64>('q', -1),
		Single(1.5f), Single(-0.0f), Single(std::numeric_limits<NSingle>::denorm_min()),
		Single(std::numeric_limits<NSingle>::max()), Single(-std::numeric_limits<NSingle>::infinity()),
		Double(3.141592653589793), Double(-0.0), Double(std::numeric_limits<NDouble>::denorm_min()),
		Double(std::numeric_limits<NDouble>::max()), Double(1e-300),
	};
}

// Python's struct module packs each value little endian and big endian; one
// process answers for the whole table.
std::vector<std::pair<std::string, std::string>> PackedByPython(const std::vector<TypedValue> &table)
{
	std::ostringstream script;
	// Builds a Python list of pairs, each a format letter and a literal. The comma left after the
	// last pair is valid Python.
	script << "import struct\nfor f, v in [";
	for (const TypedValue &value : table) script << "('" << value.format << "', " << value.literal << "), ";
	// The < and > prefixes choose the byte order and also struct's standard sizes without padding,
	// so the widths do not depend on the machine. One line is printed for each value, little
	// endian first.
	script << "]:\n    print(struct.pack('<' + f, v).hex(), struct.pack('>' + f, v).hex())\n";
	const KitTest::PythonOutput output = KitTest::RunPython(script.str());
	EXPECT_TRUE(output.succeeded) << "python3 failed";
	std::vector<std::pair<std::string, std::string>> packed;
	for (const std::string &line : output.lines)
	{
		std::istringstream fields(line);
		std::string little, big;
		// A line without two fields is skipped, which leaves the result shorter than the table;
		// the size check in the layout test then fails before any index is used.
		if (fields >> little >> big) packed.emplace_back(little, big);
	}
	return packed;
}

// Narrowing casts bring back the typed value from the stored bits: 0xFFFE cast to NInt16 is -2
// again.
NResult WriteTyped(HNBinaryWriter hWriter, const TypedValue &value)
{
	const NUInt64 bits = value.bits;
	NSingle single;
	NDouble dbl;
	switch (value.format)
	{
	case 'B': return NBinaryWriterWriteByte(hWriter, static_cast<NByte>(bits));
	case 'b': return NBinaryWriterWriteSByte(hWriter, static_cast<NSByte>(bits));
	case 'H': return NBinaryWriterWriteUInt16(hWriter, static_cast<NUInt16>(bits));
	case 'h': return NBinaryWriterWriteInt16(hWriter, static_cast<NInt16>(bits));
	case 'I': return NBinaryWriterWriteUInt32(hWriter, static_cast<NUInt32>(bits));
	case 'i': return NBinaryWriterWriteInt32(hWriter, static_cast<NInt32>(bits));
	case 'Q': return NBinaryWriterWriteUInt64(hWriter, bits);
	case 'q': return NBinaryWriterWriteInt64(hWriter, static_cast<NInt64>(bits));
	// The bits are copied and not converted, since a numeric cast would turn the pattern into a
	// different number. The four bytes taken are the low half on a little-endian host.
	case 'f': memcpy(&single, &bits, 4); return NBinaryWriterWriteSingle(hWriter, single);
	default: memcpy(&dbl, &bits, 8); return NBinaryWriterWriteDouble(hWriter, dbl);
	}
}

// T is deduced from the reader function passed in, so ReadTyped need not name the type. The
// value's bytes go into a zeroed 64-bit number, in the same way as in Integer.
template <typename T>
NResult ReadInto(NResult (*read)(HNBinaryReader, T *), HNBinaryReader hReader, NUInt64 *pBits)
{
	T value;
	const NResult result = read(hReader, &value);
	*pBits = 0;
	memcpy(pBits, &value, sizeof(T));
	return result;
}

NResult ReadTyped(HNBinaryReader hReader, char format, NUInt64 *pBits)
{
	switch (format)
	{
	case 'B': return ReadInto(NBinaryReaderReadByte, hReader, pBits);
	case 'b': return ReadInto(NBinaryReaderReadSByte, hReader, pBits);
	case 'H': return ReadInto(NBinaryReaderReadUInt16, hReader, pBits);
	case 'h': return ReadInto(NBinaryReaderReadInt16, hReader, pBits);
	case 'I': return ReadInto(NBinaryReaderReadUInt32, hReader, pBits);
	case 'i': return ReadInto(NBinaryReaderReadInt32, hReader, pBits);
	case 'Q': return ReadInto(NBinaryReaderReadUInt64, hReader, pBits);
	case 'q': return ReadInto(NBinaryReaderReadInt64, hReader, pBits);
	case 'f': return ReadInto(NBinaryReaderReadSingle, hReader, pBits);
	default: return ReadInto(NBinaryReaderReadDouble, hReader, pBits);
	}
}

// Two lower-case digits for a byte match Python's bytes.hex(), so the strings can be compared
// directly: the bytes 1 and 171 give 01ab. The buffer holds two digits and the terminator.
std::string Hex(const Bytes &bytes)
{
	std::string text;
	char digits[3];
	for (NByte b : bytes)
	{
		snprintf(digits, sizeof(digits), "%02x", b);
		text += digits;
	}
	return text;
}

// Keeps only the bits that the format's type really has, so the comparison ignores whatever lies
// above them.
NUInt64 WidthMask(char format)
{
	switch (format)
	{
	case 'B': case 'b': return 0xFF;
	case 'H': case 'h': return 0xFFFF;
	case 'I': case 'i': case 'f': return 0xFFFFFFFF;
	default: return N_UINT64_MAX;
	}
}

TEST(BinaryIO, LayoutsMatchPythonStructInBothOrders)
{
	const std::vector<TypedValue> table = Table();
	const auto packed = PackedByPython(table);
	// This has to stop the test, because the loop below indexes packed with positions from table.
	ASSERT_EQ(packed.size(), table.size());
	for (NByteOrder byteOrder : {nboLittleEndian, nboBigEndian})
		for (size_t i = 0; i < table.size(); i++)
		{
			// A fresh stream for each value means its whole content is that one value's bytes.
			Object stream = NewStream();
			Object writer = Writer(stream.get(), byteOrder);
			ASSERT_EQ(WriteTyped(writer.get(), table[i]), N_OK);
			const std::string &expected = byteOrder == nboLittleEndian ? packed[i].first : packed[i].second;
			EXPECT_EQ(Hex(ContentOf(stream.get())), expected) << table[i].format << " " << table[i].literal;

			// Writing left the position at the end, so the reader would find nothing without this
			// rewind.
			ASSERT_EQ(NStreamSetPosition(stream.get(), 0), N_OK);
			Object reader = Reader(stream.get(), byteOrder);
			NUInt64 bits = 0;
			ASSERT_EQ(ReadTyped(reader.get(), table[i].format, &bits), N_OK);
			EXPECT_EQ(bits & WidthMask(table[i].format), table[i].bits & WidthMask(table[i].format)) << table[i].literal;
		}
}

// The writer stores 11 22 33 44, and a little-endian reader takes the first byte as the lowest,
// which gives 0x44332211. The mismatch is not an error: the stream carries no mark of its byte
// order.
TEST(BinaryIO, OtherOrderReadsTheBytesReversed)
{
	Object stream = NewStream();
	Object writer = Writer(stream.get(), nboBigEndian);
	ASSERT_EQ(NBinaryWriterWriteUInt32(writer.get(), 0x11223344), N_OK);
	ASSERT_EQ(NStreamSetPosition(stream.get(), 0), N_OK);
	Object reader = Reader(stream.get(), nboLittleEndian);
	NUInt32 value = 0;
	ASSERT_EQ(NBinaryReaderReadUInt32(reader.get(), &value), N_OK);
	EXPECT_EQ(value, 0x44332211u);
}

TEST(BinaryIO, BooleansAndCharacters)
{
	Object stream = NewStream();
	Object writer = Writer(stream.get(), nboLittleEndian);
	// Any non-zero boolean is expected to be stored as the byte 1, so the 5 does not survive.
	ASSERT_EQ(NBinaryWriterWriteBoolean(writer.get(), 5), N_OK);
	ASSERT_EQ(NBinaryWriterWriteBoolean(writer.get(), 0), N_OK);
	// A raw 2 is put where a boolean will be read, to show that the reader also turns a non-zero
	// byte into NTrue.
	ASSERT_EQ(NBinaryWriterWriteByte(writer.get(), 2), N_OK);
	ASSERT_EQ(NBinaryWriterWriteCharA(writer.get(), 'x'), N_OK);
	EXPECT_EQ(ContentOf(stream.get()), (Bytes{1, 0, 2, 'x'}));
	ASSERT_EQ(NStreamSetPosition(stream.get(), 0), N_OK);
	Object reader = Reader(stream.get(), nboLittleEndian);
	NBool flag = NFalse;
	ASSERT_EQ(NBinaryReaderReadBoolean(reader.get(), &flag), N_OK);
	EXPECT_EQ(flag, NTrue);
	ASSERT_EQ(NBinaryReaderReadBoolean(reader.get(), &flag), N_OK);
	EXPECT_EQ(flag, NFalse);
	ASSERT_EQ(NBinaryReaderReadBoolean(reader.get(), &flag), N_OK);
	EXPECT_EQ(flag, NTrue);
	NAChar c = 0;
	ASSERT_EQ(NBinaryReaderReadCharA(reader.get(), &c), N_OK);
	EXPECT_EQ(c, 'x');
}

TEST(BinaryIO, ShortReadsFailAtTheEnd)
{
	Object stream = KitTest::MemoryStreamWith({1, 2, 3});
	Object reader = Reader(stream.get(), nboLittleEndian);
	NUInt32 value = 0;
	// Four bytes are wanted and three are there. The failed read still uses them up, as the
	// position of 3 shows.
	EXPECT_EQ(NBinaryReaderReadUInt32(reader.get(), &value), N_E_END_OF_STREAM);
	EXPECT_LAST_ERROR(N_E_END_OF_STREAM, nullptr, nullptr);
	EXPECT_EQ(PositionOf(stream.get()), 3);

	NByte byte = 0;
	EXPECT_EQ(NBinaryReaderReadByte(reader.get(), &byte), N_E_END_OF_STREAM);
	NInt raw = 0;
	// The raw read reports the end as -1 with N_OK, unlike ReadByte just above, which fails at the
	// same place.
	EXPECT_EQ(NBinaryReaderReadRawByte(reader.get(), &raw), N_OK);
	EXPECT_EQ(raw, -1);

	ASSERT_EQ(NStreamSetPosition(stream.get(), 1), N_OK);
	NByte block[4] = {};
	using Read = NResult (*)(HNBinaryReader, void *, NSizeType);
	// The casts bring three functions to one pointer type, so the same expectations run on each.
	// ReadAtMost is held to them too: a short read is an error there as well.
	for (Read read : {Read(NBinaryReaderRead), Read(NBinaryReaderReadBytes), Read(NBinaryReaderReadAtMost)})
	{
		ASSERT_EQ(NStreamSetPosition(stream.get(), 1), N_OK);
		EXPECT_EQ(read(reader.get(), block, 4), N_E_END_OF_STREAM);
		// The bytes that were available are delivered even though the call fails.
		EXPECT_EQ(block[0], 2);
		EXPECT_EQ(block[1], 3);
		ASSERT_EQ(NStreamSetPosition(stream.get(), 1), N_OK);
		// Reading exactly up to the end is not a short read and succeeds.
		EXPECT_EQ(read(reader.get(), block, 2), N_OK);
	}
}

// Several calls pass more than one bad argument, so the expected error also fixes which argument
// is checked first. The last error is examined straight after its call, before another call can
// replace it.
TEST(BinaryIO, OutPointerChecks)
{
	Object stream = KitTest::MemoryStreamWith({1, 2, 3, 4});
	Object reader = Reader(stream.get(), nboLittleEndian);
	// With both arguments null the signed read blames pValue, whereas the unsigned read below
	// blames hReader.
	EXPECT_EQ(NBinaryReaderReadSByte(nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PValueIsNull, "pValue");
	EXPECT_EQ(NBinaryReaderReadByte(nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::HReaderIsNull, "hReader");
	// The multi-byte read names pBuffer, not pValue, for its null output pointer.
	EXPECT_EQ(NBinaryReaderReadUInt16(reader.get(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PBufferIsNull, "pBuffer");
	// A stream handle is passed as a reader together with a null output, and the handle's type is
	// reported first.
	EXPECT_EQ(NBinaryReaderReadByte(stream.get(), nullptr), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, M::HReaderTypeIsNotExpected, "hReader");
	EXPECT_EQ(NBinaryWriterWriteByte(reader.get(), 1), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, M::HWriterTypeIsNotExpected, "hWriter");
	// A length of zero does not excuse a null writer.
	EXPECT_EQ(NBinaryWriterWrite(nullptr, nullptr, 0), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::HWriterIsNull, "hWriter");
	HNStream hStream = nullptr;
	EXPECT_EQ(NBinaryReaderGetStream(reader.get(), &hStream), N_OK);
	EXPECT_EQ(hStream, stream.get());
	EXPECT_EQ(NBinaryReaderGetStream(reader.get(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PhValueIsNull, "phValue");
	// Starts as the opposite order, so the check passes only if the call really stores a value.
	NByteOrder byteOrder = nboBigEndian;
	EXPECT_EQ(NBinaryReaderGetByteOrder(reader.get(), &byteOrder), N_OK);
	EXPECT_EQ(byteOrder, nboLittleEndian);
}

TEST(BinaryIO, PeekGivesTheNextByteAsSignedWithoutMoving)
{
	Object stream = KitTest::MemoryStreamWith({0x41, 0xFF});
	Object reader = Reader(stream.get(), nboLittleEndian);
	NInt value = 0;
	ASSERT_EQ(NBinaryReaderPeekCharA(reader.get(), &value), N_OK);
	EXPECT_EQ(value, 0x41);
	EXPECT_EQ(PositionOf(stream.get()), 0);
	ASSERT_EQ(NBinaryReaderSeek(reader.get(), 1, nsoBegin), N_OK);
	ASSERT_EQ(NBinaryReaderPeekCharA(reader.get(), &value), N_OK);
	// The byte 0xFF is a signed char of -1, the same value that a peek at the end gives below. The
	// result alone cannot tell the two apart.
	EXPECT_EQ(value, -1);
	EXPECT_EQ(PositionOf(stream.get()), 1);
	ASSERT_EQ(NBinaryReaderSeek(reader.get(), 0, nsoEnd), N_OK);
	ASSERT_EQ(NBinaryReaderPeekCharA(reader.get(), &value), N_OK);
	EXPECT_EQ(value, -1);
	EXPECT_EQ(NBinaryReaderPeekCharA(reader.get(), nullptr), N_E_ARGUMENT_NULL);
}

TEST(BinaryIO, CreationChecksAndOwnership)
{
	Bytes block(4);
	HNMemoryStream hReadOnly = nullptr;
	ASSERT_EQ(NMemoryStreamCreateReadOnlyFromBuffer(block.data(), 4, &hReadOnly), N_OK);
	Object readOnly(hReadOnly);
	// A non-null dummy handle, so that the check below proves a failed creation sets the output to
	// null. It is never used as an object.
	HNBinaryWriter hWriter = reinterpret_cast<HNBinaryWriter>(1);
	EXPECT_EQ(NBinaryWriterCreate(hReadOnly, NFalse, nboLittleEndian, &hWriter), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, M::DoesNotSupportWriting, nullptr);
	EXPECT_EQ(hWriter, nullptr);
	// The stream is reported before the missing output pointer when both are null.
	EXPECT_EQ(NBinaryWriterCreate(nullptr, NFalse, nboLittleEndian, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::HStreamIsNull, "hStream");
	// Here the stream is read-only as well, yet the null output pointer is the fault reported.
	EXPECT_EQ(NBinaryWriterCreate(hReadOnly, NFalse, nboLittleEndian, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PhWriterIsNull, "phWriter");

	Object stream = NewStream();
	// The cast makes a value that is neither of the two byte orders.
	EXPECT_EQ(NBinaryWriterCreate(stream.get(), NFalse, static_cast<NByteOrder>(2), &hWriter), N_E_INVALID_ENUM_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_INVALID_ENUM_ARGUMENT, M::ByteOrderIsInvalid, "byteOrder");
	HNBinaryReader hReader = nullptr;
	EXPECT_EQ(NBinaryReaderCreate(stream.get(), NFalse, nboLittleEndian, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PhReaderIsNull, "phReader");

	// An owned stream goes with its reader; a stream with an owner cannot be
	// taken again and keeps its owner.
	HNMemoryStream hOwned = nullptr;
	ASSERT_EQ(NMemoryStreamCreate(&hOwned), N_OK);
	ASSERT_EQ(NBinaryReaderCreate(hOwned, NTrue, nboBigEndian, &hReader), N_OK);
	// The reader already owns the stream, so asking for ownership again must fail. The owner check
	// that follows shows the failed call did not disturb the first claim.
	EXPECT_EQ(NBinaryWriterCreate(hOwned, NTrue, nboBigEndian, &hWriter), N_E_ARGUMENT);
	EXPECT_EQ(hWriter, nullptr);
	HNObject hOwner = nullptr;
	EXPECT_EQ(NObjectGetOwner(hOwned, &hOwner), N_OK);
	EXPECT_EQ(hOwner, hReader);
	EXPECT_TRUE(NObjectFree(hReader)); // frees hOwned too (the leak check sees it)

	{
		// This reader does not own its stream, so once it goes out of scope at the end of the
		// block the stream must still accept the write below.
		Object borrowing = Reader(stream.get(), nboLittleEndian);
	}
	EXPECT_EQ(NStreamWriteByte(stream.get(), 1), N_OK);
}

TEST(BinaryIO, PositionFunctionsPassStreamFailuresOn)
{
	Object stream = KitTest::MemoryStreamWith({1, 2, 3, 4, 5, 6});
	Object writer = Writer(stream.get(), nboLittleEndian);
	// An offset from the end counts backwards: 2 from the end of six bytes lands on position 4.
	ASSERT_EQ(NBinaryWriterSeek(writer.get(), 2, nsoEnd), N_OK);
	NLong position = 0;
	ASSERT_EQ(NBinaryWriterGetPosition(writer.get(), &position), N_OK);
	EXPECT_EQ(position, 4);
	ASSERT_EQ(NBinaryWriterSetPosition(writer.get(), 1), N_OK);
	EXPECT_EQ(NBinaryWriterFlush(writer.get()), N_OK);
	// A negative position fails with the stream's own error, which names the argument value.
	EXPECT_EQ(NBinaryWriterSetPosition(writer.get(), -1), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, M::ValueIsLessThanZero, "value");
}

// The null reader and writer are shared objects that a caller cannot free, so NObjectFree is
// expected to return false for both and they remain usable afterwards.
TEST(BinaryIO, SharedNullReaderAndWriter)
{
	HNBinaryReader hReader = nullptr;
	HNBinaryWriter hWriter = nullptr;
	ASSERT_EQ(NBinaryReaderGetNull(&hReader), N_OK);
	ASSERT_EQ(NBinaryWriterGetNull(&hWriter), N_OK);
	EXPECT_FALSE(NObjectFree(hReader));
	EXPECT_FALSE(NObjectFree(hWriter));
	HNStream hNull = nullptr, hUnder = nullptr;
	ASSERT_EQ(NStreamGetNull(&hNull), N_OK);
	ASSERT_EQ(NBinaryReaderGetStream(hReader, &hUnder), N_OK);
	// The null reader sits on the shared null stream itself, not on a separate empty one.
	EXPECT_EQ(hUnder, hNull);
	// Writing to the null writer succeeds, while reading from the null reader is at the end of the
	// stream from the start.
	EXPECT_EQ(NBinaryWriterWriteDouble(hWriter, 1.0), N_OK);
	NDouble value;
	EXPECT_EQ(NBinaryReaderReadDouble(hReader, &value), N_E_END_OF_STREAM);
	EXPECT_EQ(NBinaryWriterGetNull(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PhValueIsNull, "phValue");
}

}

} // namespace BinaryIOCases
