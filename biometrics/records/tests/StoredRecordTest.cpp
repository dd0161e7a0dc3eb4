/*
 * Tests the stored forms of a record: versions 2 and 3, which carry a signature, and the older
 * first layout, which has none. Records are saved and read back, and the bytes are compared with
 * those of separate Python readers and writers. Other tests cut buffers short or patch them and
 * expect a refusal, or compare computed sizes with sums worked out by hand. Random content comes
 * from seeded generators, so each run sees the same records.
 */
#include <KitOwned.h>
#include <KitPython.h>
#include <KitTest.h>
#include <NBiometricTypes.h>
#include <NFRecord.h>

#include "subrecord/SubRecordData.h"

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace StoredRecordCases
{

using KitTest::OwnedHandle;

namespace
{

// The save flags carry the version in their top four bits, the same number that a stored buffer
// has in the high half of its byte 3. Without either flag the library chooses: version 2 for a
// finger, version 3 for a palm.
constexpr NUInt32 version2 = 0x20000000;
constexpr NUInt32 version3 = 0x30000000;

// Asks for the size first and saves into a buffer of exactly that size, so the size computation
// and the writer check each other on each call.
std::vector<NByte> Save(HNFRecord hRecord, NUInt32 flags)
{
	NSizeType size = 0;
	EXPECT_EQ(NFRecordGetSize(hRecord, flags, &size), N_OK);
	std::vector<NByte> bytes(size);
	NSizeType written = 0;
	EXPECT_EQ(NFRecordSaveToMemory(hRecord, bytes.data(), bytes.size(), flags, &written), N_OK);
	EXPECT_EQ(written, size);
	return bytes;
}

// A successful read must consume the whole buffer. Several callers pass a temporary, which works
// because a plain read leaves the record independent of the bytes; with NFR_DEFER_PARSING the
// buffer would have to outlive the record's use of it.
OwnedHandle Read(const std::vector<NByte> &bytes, NUInt32 flags = 0, NResult expected = N_OK)
{
	OwnedHandle record;
	NSizeType used = 0;
	EXPECT_EQ(NFRecordCreateFromMemory(bytes.data(), bytes.size(), flags, &used, record.out()), expected);
	if (expected == N_OK) { EXPECT_EQ(used, bytes.size()); }
	return record;
}

// Writes two digits per byte, high half first, so 0x2F becomes "2f". The result has no line break,
// so one buffer is one input line for the Python reader.
std::string Hex(const std::vector<NByte> &bytes)
{
	static const char digits[] = "0123456789abcdef";
	std::string text;
	for (NByte b : bytes)
	{
		text += digits[b >> 4];
		text += digits[b & 15];
	}
	return text;
}

// Takes digits in pairs, "2f" giving 47, and ignores an odd last digit. Comparing i + 1 with the
// size keeps empty text from wrapping below zero. stoi throws if a pair does not start with a hex
// digit.
std::vector<NByte> FromHex(const std::string &text)
{
	std::vector<NByte> bytes;
	for (size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(static_cast<NByte>(std::stoi(text.substr(i, 2), nullptr, 16)));
	return bytes;
}

// A record with random content of either kind, every ridge-counts type and
// format, several sub-records, singular points and a grid.
OwnedHandle RandomRecord(std::mt19937 &random, bool palm)
{
	// Gives 0 to n - 1, so n must be positive. It takes the generator's output directly because
	// the standard distributions may differ between libraries. The braced lists below evaluate
	// from left to right, which keeps the order of draws fixed as well.
	auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
	const NUInt16 width = static_cast<NUInt16>(300 + pick(700)), height = static_cast<NUInt16>(300 + pick(700));
	OwnedHandle record;
	EXPECT_EQ(NFRecordCreateEx(palm ? NTrue : NFalse, width, height, 500, 500, 0, record.out()), N_OK);
	NFRecordData &data = RecordOf(record);
	const NInt32 types[] = {0, 1, 2, 5, 6, 132};
	EXPECT_EQ(NFRecordSetMinutiaFormat(record, pick(8)), N_OK);
	// The high byte 0x01 allows optional sub-records, whatever the low byte is.
	EXPECT_EQ(NFRecordSetCbeffProductType(record, static_cast<NUInt16>(0x0100 | pick(256))), N_OK);
	const NByte presences[] = {0, 1, 7, 31};
	// Must follow the product type, whose setter can clear the presence. It is written directly
	// into the data, and the loop below fills just the sub-records it announces.
	data.subRecordPresence = presences[pick(4)];
	EXPECT_EQ(NFRecordSetQuality(record, static_cast<NByte>(pick(256))), N_OK);
	EXPECT_EQ(NFRecordSetG(record, static_cast<NByte>(pick(256))), N_OK);
	// Left out for palms, which refuse pattern classes other than 0 and have positions of their
	// own.
	if (!palm)
	{
		EXPECT_EQ(NFRecordSetPatternClass(record, pick(13)), N_OK);
		EXPECT_EQ(NFRecordSetPosition(record, static_cast<NFPosition>(pick(11))), N_OK);
	}
	for (int sub = 0; sub < NFR_SUB_RECORD_COUNT; ++sub)
	{
		// Sub-record 0 is the main one and has no presence bit; number sub is announced by bit sub
		// - 1.
		if (sub > 0 && !(data.subRecordPresence & (1 << (sub - 1)))) continue;
		HNFSubRecord hSub = SubRecordHandle(data.subRecords[sub]);
		int count = pick(30);
		for (int i = 0; i < count; ++i)
		{
			NFMinutia m{static_cast<NUInt16>(pick(width - 1)), static_cast<NUInt16>(pick(height - 1)),
				static_cast<NFMinutiaType>(pick(3)), static_cast<NByte>(pick(256)), static_cast<NByte>(pick(101)),
				static_cast<NByte>(pick(256)), static_cast<NByte>(pick(256))};
			EXPECT_EQ(NFSubRecordAddMinutia(hSub, &m), N_OK);
		}
		data.subRecords[sub].quality = static_cast<NByte>(pick(256));
	}
	// Set once the minutiae are in place and before the loop below, which edits the neighbour
	// entries belonging to them.
	EXPECT_EQ(NFRecordSetRidgeCountsType(record, static_cast<NFRidgeCountsType>(types[pick(6)])), N_OK);
	// Known ridge counts on used slots, within what the stored form keeps.
	for (NFSubRecordData &sub : data.subRecords)
		for (NInt i = 0; i < sub.neighbors.count; ++i)
		{
			// The list stores its items untyped, so the cast must name the true element type.
			NFMinutiaNeighbors &entry = static_cast<NFMinutiaNeighbors *>(sub.neighbors.items)[i];
			// Slots without a neighbour are left alone. Finger counts stay at 13 or below because
			// the compact form has four bits, with 15 meaning none and larger counts cut to 14.
			// The palm form has a full byte with 255 for none, so 254 is the largest used. Values
			// beyond these would not survive a round trip.
			for (NInt32 k = 0; k < entry.count; ++k)
				if (entry.slots[k].Index != -1 && pick(3) != 0)
					entry.slots[k].RidgeCount = static_cast<NByte>(palm ? pick(255) : pick(14));
		}
	// Adds up to three points of each kind. Directions run from -1 to 255, the -1 being accepted
	// in place of an angle.
	for (int i = pick(4); i > 0; --i)
	{
		NFCore core{static_cast<NUInt16>(pick(width - 1)), static_cast<NUInt16>(pick(height - 1)), pick(257) - 1};
		EXPECT_EQ(NFRecordAddCore(record, &core), N_OK);
		NFDelta delta{static_cast<NUInt16>(pick(width - 1)), static_cast<NUInt16>(pick(height - 1)), pick(257) - 1,
			pick(257) - 1, pick(257) - 1};
		EXPECT_EQ(NFRecordAddDelta(record, &delta), N_OK);
		NFDoubleCore doubleCore{static_cast<NUInt16>(pick(width - 1)), static_cast<NUInt16>(pick(height - 1))};
		EXPECT_EQ(NFRecordAddDoubleCore(record, &doubleCore), N_OK);
	}
	if (pick(2))
	{
		const NInt w = 1 + pick(30), h = 1 + pick(30);
		std::vector<NByte> grid(static_cast<size_t>(w * h));
		// About one cell in five is 255, the others lie between 0 and 119.
		for (NByte &cell : grid) cell = pick(5) == 0 ? 255 : static_cast<NByte>(pick(120));
		EXPECT_EQ(NFRecordSetBlockOrientations(record, w, h, grid.data()), N_OK);
	}
	return record;
}

// Sets each optional flag in about a quarter of the calls. Palms get version 3 or the automatic
// choice, because saving one as version 2 is refused.
NUInt32 RandomSaveFlags(std::mt19937 &random, bool palm)
{
	const NUInt32 optional[] = {NFR_SKIP_QUALITIES, NFR_SKIP_CURVATURES, NFR_SKIP_GS, NFR_SKIP_RIDGE_COUNTS,
		NFR_SKIP_SINGULAR_POINTS, NFR_SAVE_BLOCKED_ORIENTS};
	NUInt32 flags = 0;
	for (NUInt32 bit : optional)
		if (random() % 4 == 0) flags |= bit;
	const NUInt32 versions[] = {0, version2, version3};
	return flags | (palm ? (random() % 2 ? version3 : 0) : versions[random() % 3]);
}

// An independent reader of the stored layout: header fields and the main
// sub-record's minutiae and neighbour part, one line per buffer.
const char *const oracleReader = R"(
import struct, sys
# The main sub-record's neighbour part: per minutia the ridge counts of the
# fixed slots (no indexes), or the index and ridge count of each slot (and
# the slot count of the any-neighbours form); -1 and 255 for none.
def neighbours(part, rct, count, wide):
    out, at = [], 0
    def nibbles(n):
        nonlocal at
        rcs = []
        for k in range(n // 2):
            v = part[at]; at += 1
            rcs += [v >> 4, v & 15]
        return [255 if r == 15 else r for r in rcs]
    def pairs(n):
        nonlocal at
        slots = []
        for k in range(n):
            if wide:
                i1, i2, r1, r2 = struct.unpack_from('<HHBB', part, at); at += 6
                slots += [(-1 if i1 == 0xffff else i1, r1), (-1 if i2 == 0xffff else i2, r2)]
            else:
                i1, i2, v = part[at], part[at + 1], part[at + 2]; at += 3
                r1, r2 = v >> 4, v & 15
                slots += [(-1 if i1 == 255 else i1, 255 if r1 == 15 else r1), (-1 if i2 == 255 else i2, 255 if r2 == 15 else r2)]
        return slots
    for m in range(count):
        if rct in (1, 2):
            n = 4 if rct == 1 else 8
            if wide:
                out += list(part[at:at + n]); at += n
            else:
                out += nibbles(n)
        elif rct in (5, 6):
            for i, r in pairs(2 if rct == 5 else 4): out += [i, r]
        elif rct == 132:
            c = part[at]; at += 2 if wide else 1
            out.append(c)
            for i, r in pairs((c + 1) // 2)[:c]: out += [i, r]
    return out
for line in sys.stdin:
    b = bytes.fromhex(line.strip())
    assert b[:3] == b'NFR'
    major = b[3] >> 4
    out = [major]
    if major == 3:
        total, hs, imp, pos, w, h, hr, vr, pc, q, g, pres, cbeff, fmt, rct, nc, nd, ndc, res = struct.unpack_from('<IHBBHHHHBBBBHBBBBBB', b, 4)
        assert total == len(b) and hs == 32 and res == 0
        size, shs, sq, count, nsize = struct.unpack_from('<IBBHI', b, 32)
        assert size == 12 + 8 * count + nsize and nsize % 4 == 0
        mins = []
        for i in range(count):
            x, y, d, mq, c, mg = struct.unpack_from('<HHBBBB', b, 44 + 8 * i)
            mins += [x & 0x3fff, y, x >> 14, d]
    else:
        total, hs, w, h, hr, vr, pos, nib, q, g, cbeff, pres, imp, pc = struct.unpack_from('<HBHHHHBBBBHBBB', b, 4)
        assert total == len(b) and hs == 24 and nib & 15 == pc
        fmt = b[24]
        sq, count, msize = struct.unpack_from('<BBB', b, 25)
        assert msize == 4 + bin(fmt).count('1')
        mins = []
        for i in range(count):
            word, = struct.unpack_from('<I', b, 28 + msize * i)
            mins += [word >> 21, (word >> 10) & 0x7ff, (word >> 8) & 3, word & 0xff]
        rct = b[28 + msize * count]
        nsize, = struct.unpack_from('<H', b, 29 + msize * count)
        part = b[31 + msize * count:31 + msize * count + nsize]
    if major == 3:
        part = b[44 + 8 * count:44 + 8 * count + nsize]
    wide = major == 3 and (10 <= imp <= 15 or imp > 27)
    out += [w, h, hr, vr, pos, imp, pc, q, g, cbeff, pres, fmt, rct, sq, count] + mins + neighbours(part, rct, count, wide)
    print(' '.join(map(str, out)))
)";

// Lists the record's fields in exactly the order in which the Python reader prints them, so the
// two lists can be compared as they are. Adding or moving a field has to be done on both sides.
// The wide element type holds the -1 of an empty slot beside unsigned 16-bit values.
std::vector<int64_t> OurFields(HNFRecord hRecord, int major)
{
	NFRecordData &data = RecordOf(hRecord);
	NFSubRecordData &main = data.subRecords[0];
	std::vector<int64_t> fields{major, data.width, data.height, data.horzResolution, data.vertResolution, data.position,
		data.impressionType, data.patternClass, data.quality, data.g, data.cbeffProductType, data.subRecordPresence,
		data.minutiaFormat, data.ridgeCountsType, main.quality, main.minutiae.count};
	for (NInt i = 0; i < main.minutiae.count; ++i)
	{
		const NFMinutia &m = static_cast<const NFMinutia *>(main.minutiae.items)[i];
		// Type 3 is expected as 0 in version 2 and unchanged in version 3.
		fields.insert(fields.end(), {m.X, m.Y, m.Type == 3 && major == 2 ? 0 : m.Type, m.Direction});
	}
	const NInt32 type = data.ridgeCountsType;
	for (NInt i = 0; i < main.neighbors.count && type != nfrctNone; ++i)
	{
		const NFMinutiaNeighbors &entry = static_cast<const NFMinutiaNeighbors *>(main.neighbors.items)[i];
		// The two types without indexes store ridge counts alone, so no index may be listed for
		// them.
		const bool indexed = type != nfrctFourNeighbors && type != nfrctEightNeighbors;
		// The any-neighbours type has as many slots as the entry says; the other types have a
		// fixed 4 or 8, including the empty ones.
		const NInt32 slots = type == nfrctAnyNeighborsWithIndexes ? entry.count
			: type == nfrctFourNeighbors || type == nfrctFourNeighborsWithIndexes ? 4 : 8;
		if (type == nfrctAnyNeighborsWithIndexes) fields.push_back(entry.count);
		for (NInt32 k = 0; k < slots; ++k)
		{
			const NInt32 index = entry.slots[k].Index;
			// The test for -1 has to come before the mask, which would turn it into 65535. The
			// mask keeps the low 16 bits, where the index lies.
			if (indexed) fields.push_back(index == -1 ? -1 : index & 0xFFFF);
			fields.push_back(entry.slots[k].RidgeCount);
		}
	}
	return fields;
}

} // namespace

// Pins the size of an empty record: 39 bytes in version 2, of which 24 are header, and 44 in
// version 3, a 32 byte header and a 12 byte block header.
TEST(StoredRecord, GoldenSizesAndVersionChoice)
{
	OwnedHandle finger;
	ASSERT_EQ(NFRecordCreate(640, 480, 500, 500, 0, finger.out()), N_OK);
	std::vector<NByte> v2 = Save(finger, 0);
	EXPECT_EQ(v2.size(), 39u);
	// High half 2, low half 4: version 2.4. Byte 6 follows the 16-bit total and holds the header
	// size.
	EXPECT_EQ(v2[3], 0x24);
	EXPECT_EQ(v2[6], 24);
	std::vector<NByte> v3 = Save(finger, version3);
	EXPECT_EQ(v3.size(), 44u);
	EXPECT_EQ(v3[3], 0x30);

	OwnedHandle palm;
	ASSERT_EQ(NFRecordCreateEx(NTrue, 640, 480, 500, 500, 0, palm.out()), N_OK);
	// With no version requested a palm goes to version 3, while an explicit version 2 is refused
	// instead of being quietly changed.
	EXPECT_EQ(Save(palm, 0)[3], 0x30);
	NSizeType size = 0;
	EXPECT_EQ(NFRecordGetSize(palm, version2, &size), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Can not save palmprint NFRecord in V2 format", nullptr);
	EXPECT_EQ(NFRecordGetSize(palm, 0x40000000, &size), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "flags specifies unknown version", nullptr);
	// One byte less than the 39 needed.
	std::vector<NByte> shortBuffer(38);
	EXPECT_EQ(NFRecordSaveToMemory(finger, shortBuffer.data(), shortBuffer.size(), 0, &size), N_E_ARGUMENT);
}

// Each of the 3 minutiae has four slots stored as two pairs of 3 bytes, two indexes and a shared
// byte for both ridge counts. That makes 18 bytes, padded to 20 because version 3 keeps this part
// a multiple of four.
TEST(StoredRecord, CompactNeighbourPartIsPaddedInVersion3)
{
	OwnedHandle record;
	ASSERT_EQ(NFRecordCreate(500, 500, 500, 500, 0, record.out()), N_OK);
	ASSERT_EQ(NFRecordSetRidgeCountsType(record, nfrctFourNeighborsWithIndexes), N_OK);
	for (int i = 0; i < 3; ++i)
	{
		NFMinutia m{static_cast<NUInt16>(100 + 40 * i), static_cast<NUInt16>(100 + 30 * i), nfmtEnd,
			static_cast<NByte>(60 * i), 0, 255, 255};
		ASSERT_EQ(NFRecordAddMinutia(record, &m), N_OK);
	}
	NFMinutiaNeighbor slot{};
	ASSERT_EQ(NFRecordGetMinutiaNeighbor(record, 0, 0, &slot), N_OK);
	// An empty slot has no neighbour to count ridges to, so the check at the end allows for either
	// outcome.
	if (slot.Index != -1)
	{
		// 20 does not fit into four bits, and 15 is taken for none, so it must come back as 14.
		slot.RidgeCount = 20;
		ASSERT_EQ(NFRecordSetMinutiaNeighbor(record, 0, 0, &slot), N_OK);
	}
	std::vector<NByte> bytes = Save(record, version3);
	// The length of the neighbour part lies 8 bytes into the block that starts at byte 32, low
	// byte first. It includes the padding.
	EXPECT_EQ(bytes[40] | bytes[41] << 8, 20);
	// Record header, block header, three minutiae of 8 bytes, neighbour part: 88 bytes.
	EXPECT_EQ(bytes.size(), 32u + 12 + 24 + 20);
	OwnedHandle back = Read(bytes);
	NFMinutiaNeighbor read{};
	ASSERT_EQ(NFRecordGetMinutiaNeighbor(back, 0, 0, &read), N_OK);
	EXPECT_EQ(read.RidgeCount, slot.Index == -1 ? 255 : 14);
}

// Save, read and save again is byte-identical, and an independent reader
// finds in our buffers the fields we read back.
TEST(StoredRecord, RandomRecordsRoundTripAndAgreeWithAnIndependentReader)
{
	std::mt19937 random(6402);
	std::vector<std::string> lines;
	std::vector<std::vector<int64_t>> expected;
	for (int round = 0; round < 300; ++round)
	{
		SCOPED_TRACE(round);
		// Every fourth record is a palm, which also exercises the wide neighbour form with 16-bit
		// indexes.
		const bool palm = round % 4 == 3;
		OwnedHandle record = RandomRecord(random, palm);
		const NUInt32 flags = RandomSaveFlags(random, palm);
		std::vector<NByte> first = Save(record, flags);
		ASSERT_FALSE(first.empty());
		OwnedHandle back = Read(first);
		ASSERT_NE(back.get(), nullptr);
		// Saves with the same flags, since others would include or skip different parts and change
		// the bytes for good reason.
		EXPECT_EQ(Save(back, flags), first);
		lines.push_back(Hex(first));
		// Takes the fields from the record read back, not from the original, because the flags may
		// have left some values out of the buffer.
		expected.push_back(OurFields(back, first[3] >> 4));
	}
	// One Python process handles all 300 buffers, one line each, which saves starting it for each
	// record.
	KitTest::PythonOutput output = KitTest::RunPython(oracleReader, lines);
	ASSERT_TRUE(output.succeeded);
	// Without equal counts the loop below could index past the output.
	ASSERT_EQ(output.lines.size(), expected.size());
	for (size_t i = 0; i < expected.size(); ++i)
	{
		std::istringstream row(output.lines[i]);
		std::vector<int64_t> fields;
		for (int64_t value; row >> value;) fields.push_back(value);
		EXPECT_EQ(fields, expected[i]) << "record " << i;
	}
}

TEST(StoredRecord, OlderVersion2Headers)
{
	// A version 2.0 header ends after 19 bytes, before the product type and the presence, and its
	// main block has no quality byte. Labelling the same short header 2.1 must fail, since that
	// version needs 22 bytes.
	const char *const writer = R"(
import struct
def record(minor, header_size):
    body = bytes([0]) + (bytes([255]) if minor >= 2 else b'') + bytes([0, 4, 0]) + struct.pack('<H', 0) + bytes([0, 4, 0, 7, 0, 4]) + struct.pack('<H', 0)
    head = b'NFR' + bytes([0x20 | minor]) + struct.pack('<HB', header_size + len(body), header_size)
    head += struct.pack('<HHHHBBBB', 320, 480, 500, 500, 2, 0x13, 70, 80)
    head += bytes(header_size - len(head))
    return head + body
print(record(0, 19).hex())
print(record(1, 19).hex())
)";
	KitTest::PythonOutput output = KitTest::RunPython(writer);
	ASSERT_TRUE(output.succeeded);
	ASSERT_EQ(output.lines.size(), 2u);
	OwnedHandle v20 = Read(FromHex(output.lines[0]));
	ASSERT_NE(v20.get(), nullptr);
	NFRecordData &data = RecordOf(v20);
	// Neither field exists in a 2.0 header, so both must read as 0.
	EXPECT_EQ(data.cbeffProductType, 0);
	EXPECT_EQ(data.subRecordPresence, 0);
	EXPECT_EQ(data.width, 320);
	// One byte carries both values: 0x13 splits into impression type 1 and pattern class 3.
	EXPECT_EQ(data.impressionType, 1);
	EXPECT_EQ(data.patternClass, 3);
	EXPECT_EQ(data.quality, 70);
	Read(FromHex(output.lines[1]), 0, N_E_FILE_FORMAT);
	EXPECT_LAST_ERROR(N_E_FILE_FORMAT, "NFRecord stored header size is less than needed for V2.1", nullptr);
}

// Every shortened copy of a valid buffer and buffers whose counts or sizes
// point past the end are refused, never read beyond their bytes.
TEST(StoredRecord, HostileBuffersAreRefused)
{
	std::mt19937 random(17);
	// Fingers and palms alternate. Fingers are saved as version 2 in the first three rounds and as
	// version 3 later; palms are version 3 throughout.
	for (int round = 0; round < 6; ++round)
	{
		const bool palm = round % 2 == 1;
		OwnedHandle record = RandomRecord(random, palm);
		std::vector<NByte> bytes = Save(record, round < 3 ? 0 : version3);
		for (size_t length = 0; length < bytes.size(); ++length)
		{
			// A copy of exactly the shortened length, so ASan sees any read past it.
			std::unique_ptr<NByte[]> copy(new NByte[length + 1]);
			memcpy(copy.get(), bytes.data(), length);
			HNFRecord hRecord = nullptr;
			EXPECT_LT(NFRecordCreateFromMemory(copy.get(), length, 0, nullptr, &hRecord), 0) << length;
			EXPECT_EQ(hRecord, nullptr);
		}
	}
	OwnedHandle record;
	ASSERT_EQ(NFRecordCreate(500, 500, 500, 500, 0, record.out()), N_OK);
	// The smallest version 3 buffer, 44 bytes, is the base for the patches. Its header holds the
	// total at 4, the header size at 8, the core count at 28 and a reserved byte at 31. The block
	// from 32 on holds its size, its header size at 36, the minutia count at 38 and the neighbour
	// length at 40.
	std::vector<NByte> v3 = Save(record, version3);
	struct Case
	{
		const char *name;
		size_t offset;
		std::vector<NByte> patch;
		NResult result;
		const char *message;
	};
	// Numbers are stored low byte first, so the patch {0, 1} at 38 means 256 minutiae, one too
	// many for a finger. A total of 45 exceeds the 44 bytes at hand and ends the stream; the other
	// cases contradict the format and give a format error.
	const Case cases[] = {
		{"header size below 32", 8, {31, 0}, N_E_FILE_FORMAT, "NFRecord stored header size is less than minimal possible value"},
		{"total past the buffer", 4, {45, 0, 0, 0}, N_E_END_OF_STREAM, nullptr},
		{"total below the points", 28, {2}, N_E_FILE_FORMAT, "NFRecord stored size is less than expected"},
		{"sixteen finger cores", 28, {16}, N_E_FILE_FORMAT, "Finger NFRecord has more than NFR_MAX_FINGER_CORE_COUNT cores"},
		{"block past the record", 32, {0xFF, 0xFF, 0xFF, 0xFF}, N_E_FILE_FORMAT, "Invalid stored NFRecord size: no space for NFSubRecord"},
		{"block header size below 12", 36, {11}, N_E_FILE_FORMAT, "NFSubRecord stored header size is less than minimal possible value"},
		{"block size below its header", 32, {11, 0, 0, 0}, N_E_FILE_FORMAT, "NFSubRecord stored size is less than expected"},
		{"finger minutia count past 255", 38, {0, 1}, N_E_FILE_FORMAT, "Finger NFSubRecord has more than NFR_MAX_FINGER_MINUTIA_COUNT minutiae"},
		{"minutiae past the block", 38, {0xFF, 0}, N_E_FILE_FORMAT, "Invalid stored NFSubRecord size: no space for minutiae"},
		{"neighbour part overflowing", 40, {0xFF, 0xFF, 0xFF, 0xFF}, N_E_FILE_FORMAT, "Invalid stored NFSubRecord size: no space for ridge counts"},
		{"unknown major", 3, {0x40}, N_E_FILE_FORMAT, "Invalid NFRecord major version"},
		{"reserved byte", 31, {1}, N_E_FILE_FORMAT, nullptr},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		// Each case starts from the unchanged buffer, so its one patch is the only cause of the
		// refusal. A patch overwrites and does not extend: offset plus length must stay within 44.
		std::vector<NByte> patched = v3;
		std::copy(c.patch.begin(), c.patch.end(), patched.begin() + static_cast<std::ptrdiff_t>(c.offset));
		Read(patched, 0, c.result);
		// Cases without a message check the code alone.
		if (c.message) { EXPECT_LAST_ERROR(c.result, c.message, nullptr); }
	}
}

// Fills a finger record to its limits. In version 2 a minutia takes 7 bytes and its full neighbour
// list 25, so six sub-records of 255 come to 48,960. The 128 by 128 grid adds 16,384, making
// 65,344, and the headers and singular points push the total past the 65,535 that its 16-bit field
// can hold.
TEST(StoredRecord, Version2TotalAbove16BitsIsRefused)
{
	OwnedHandle record;
	ASSERT_EQ(NFRecordCreate(2000, 2000, 500, 500, 0, record.out()), N_OK);
	ASSERT_EQ(NFRecordSetMinutiaFormat(record, 7), N_OK);
	ASSERT_EQ(NFRecordSetCbeffProductType(record, 0x0100), N_OK);
	NFRecordData &data = RecordOf(record);
	data.subRecordPresence = 31;
	for (NFSubRecordData &sub : data.subRecords)
		for (int i = 0; i < 255; ++i)
		{
			NFMinutia m{static_cast<NUInt16>(7 * i % 1900), static_cast<NUInt16>(13 * i % 1900), nfmtEnd,
				static_cast<NByte>(i), 50, 1, 2};
			ASSERT_EQ(NFSubRecordAddMinutia(SubRecordHandle(sub), &m), N_OK);
		}
	// Must come after the minutiae, so that each has a neighbour entry for the loop below to
	// overwrite.
	ASSERT_EQ(NFRecordSetRidgeCountsType(record, nfrctAnyNeighborsWithIndexes), N_OK);
	for (NFSubRecordData &sub : data.subRecords)
		for (NInt i = 0; i < sub.neighbors.count; ++i)
		{
			NFMinutiaNeighbors &entry = static_cast<NFMinutiaNeighbors *>(sub.neighbors.items)[i];
			entry.count = NF_MAX_MINUTIA_NEIGHBOR_COUNT;
			// The remainder keeps indexes within the 255 minutiae, and starting at i + 1 avoids
			// naming the minutia itself.
			for (NInt32 k = 0; k < entry.count; ++k) entry.slots[k] = {(static_cast<NInt32>(i) + k + 1) % 255, 3};
		}
	std::vector<NByte> grid(128 * 128);
	for (size_t i = 0; i < grid.size(); ++i) grid[i] = static_cast<NByte>(i * 37 % 120);
	ASSERT_EQ(NFRecordSetBlockOrientations(record, 128, 128, grid.data()), N_OK);
	NSizeType size = 0;
	// The counter has the type of the coordinates, since the braces below would refuse narrowing
	// from int.
	for (NUInt16 i = 0; i < NFR_MAX_FINGER_CORE_COUNT; ++i)
	{
		NFCore core{i, i, 5};
		NFDelta delta{i, i, 1, 2, 3};
		NFDoubleCore doubleCore{i, i};
		ASSERT_EQ(NFRecordAddCore(record, &core), N_OK);
		ASSERT_EQ(NFRecordAddDelta(record, &delta), N_OK);
		ASSERT_EQ(NFRecordAddDoubleCore(record, &doubleCore), N_OK);
	}
	// Only the grid makes the difference: with it the size is refused, without it the same record
	// fits.
	EXPECT_EQ(NFRecordGetSize(record, NFR_SAVE_BLOCKED_ORIENTS, &size), N_E_ARGUMENT);
	EXPECT_EQ(NFRecordGetSize(record, 0, &size), N_OK);
	EXPECT_LT(size, 65536u);
}

// Deferred sub-records point into the caller's buffer only until the record
// is read into again: ASan sees any later read of the freed buffer.
TEST(StoredRecord, DeferredParsingLeavesTheBufferOnReread)
{
	std::mt19937 random(5);
	OwnedHandle source = RandomRecord(random, false);
	std::vector<NByte> bytes = Save(source, 0);
	// Held through a pointer so that it can be freed on its own while the record lives on.
	auto first = std::make_unique<std::vector<NByte>>(bytes);
	OwnedHandle record;
	// The matching form is required here: the end of the test shows that a record created without
	// it refuses to be read into.
	ASSERT_EQ(NFRecordCreate(1, 1, 1, 1, NFR_MATCHING_FORM, record.out()), N_OK);
	ASSERT_EQ(NFRecordReadFromMemory(record, first->data(), first->size(), NFR_DEFER_PARSING, nullptr), N_OK);
	// Confirms that parsing really was put off; otherwise the rest of the test would prove
	// nothing.
	EXPECT_EQ(RecordOf(record).subRecords[0].parsed, NFalse);
	std::vector<NByte> second = bytes;
	ASSERT_EQ(NFRecordReadFromMemory(record, second.data(), second.size(), NFR_DEFER_PARSING, nullptr), N_OK);
	// The second read must have moved every pointer to the second buffer. NFRecordUpdate now does
	// the delayed parsing, which would touch the freed bytes if one had stayed behind, so second
	// has to stay alive until then.
	first.reset();
	ASSERT_EQ(NFRecordUpdate(record), N_OK);
	EXPECT_EQ(RecordOf(record).subRecords[0].minutiae.count, RecordOf(source).subRecords[0].minutiae.count);

	OwnedHandle plain;
	ASSERT_EQ(NFRecordCreate(1, 1, 1, 1, 0, plain.out()), N_OK);
	EXPECT_EQ(NFRecordReadFromMemory(plain, bytes.data(), bytes.size(), 0, nullptr), N_E_INVALID_OPERATION);
}

// First-layout buffers made by an independent writer: the record is sized
// to its features, directions turn from 240ths into 256ths, and G bytes that
// are announced but missing are refused.
TEST(StoredRecord, Version1BuffersFromAnIndependentWriter)
{
	// Flag 2 adds the singular points, flag 8 the G bytes, and 10 both. Each feature is one 32-bit
	// word: direction in bits 0 to 7, type in 8 and 9, y from 10, x from 21. Coordinates are
	// relative to an origin whose two parts are stored in 12 bits each, shifted by 2048 so that -5
	// can be written as 2043.
	const char *const writer = R"(
import struct
def v1(flags, minutiae, points=(), gs=None, origin=(0, 0)):
    x0, y0 = origin
    field = (((x0 + 2048) % 4096) << 12) | ((y0 + 2048) % 4096)
    b = bytes([flags, 77]) + bytes([field & 255, (field >> 8) & 255, field >> 16]) + struct.pack('<H', len(minutiae))
    for x, y, t, d in minutiae:
        b += struct.pack('<I', d | t << 8 | (y - y0) << 10 | (x - x0) << 21)
    if flags & 2:
        b += bytes([len(points)])
        for x, y, kind, d in points:
            b += struct.pack('<I', d | kind << 8 | (y - y0) << 10 | (x - x0) << 21)
    if flags & 8:
        b += bytes(gs)
    return b
span = [(10, 20, 1, 0), (300, 100, 2, 120), (150, 400, 1, 239)]
print(v1(0, span).hex())
print(v1(10, span, [(50, 60, 1, 60), (70, 80, 3, 255), (90, 95, 2, 0)], [5, 6, 7], origin=(-5, 3)).hex())
print(v1(8, span, gs=[5, 6]).hex())
print(v1(0, [(10, 20, 3, 0)]).hex())
)";
	KitTest::PythonOutput output = KitTest::RunPython(writer);
	ASSERT_TRUE(output.succeeded);
	ASSERT_EQ(output.lines.size(), 4u);

	OwnedHandle spanned = Read(FromHex(output.lines[0]));
	ASSERT_NE(spanned.get(), nullptr);
	NFRecordData &a = RecordOf(spanned);
	// This layout stores no image size, so the record gets the smallest that holds its features:
	// the largest x is 300 and the largest y 400, giving 301 by 401.
	EXPECT_EQ(a.width, 301);
	EXPECT_EQ(a.height, 401);
	EXPECT_EQ(a.horzResolution, 500);
	EXPECT_EQ(a.g, 77);
	ASSERT_EQ(a.subRecords[0].minutiae.count, 3);
	const NFMinutia *m = static_cast<const NFMinutia *>(a.subRecords[0].minutiae.items);
	// Adding 120, half of 240, rounds to nearest. 120 becomes 30,840 / 240 = 128, and the largest
	// direction, 239, becomes 61,304 / 240 = 255, which still fits into a byte.
	EXPECT_EQ(m[1].Direction, (120 * 256 + 120) / 240);
	EXPECT_EQ(m[2].Direction, (239 * 256 + 120) / 240);
	EXPECT_EQ(m[1].Type, nfmtBifurcation);

	OwnedHandle full = Read(FromHex(output.lines[1]));
	ASSERT_NE(full.get(), nullptr);
	NFRecordData &b = RecordOf(full);
	EXPECT_EQ(b.minutiaFormat, NFMF_HAS_G);
	EXPECT_EQ(b.cores.count, 1);
	EXPECT_EQ(b.deltas.count, 1);
	EXPECT_EQ(b.doubleCores.count, 1);
	// The core was written with direction 60, a quarter turn in 240ths, which is 64 in 256ths.
	EXPECT_EQ(static_cast<const NFCore *>(b.cores.items)[0].Direction, 64);
	EXPECT_EQ(static_cast<const NFMinutia *>(b.subRecords[0].minutiae.items)[2].G, 7);
	// Stored as 15 because the origin is -5; adding the origin back must give the 10 that the
	// writer started from.
	EXPECT_EQ(static_cast<const NFMinutia *>(b.subRecords[0].minutiae.items)[0].X, 10);

	// Three minutiae announce three G bytes, but only two follow.
	Read(FromHex(output.lines[2]), 0, N_E_END_OF_STREAM);
	// Here the length is right and the fault is a minutia of type 3, hence a format error rather
	// than an end of stream.
	Read(FromHex(output.lines[3]), 0, N_E_FILE_FORMAT);
	// Skipping G values reads no G bytes, so the short buffer reads.
	std::vector<NByte> shortGs = FromHex(output.lines[2]);
	OwnedHandle withoutGs;
	NSizeType used = 0;
	EXPECT_EQ(NFRecordCreateFromMemory(shortGs.data(), shortGs.size(), NFR_SKIP_GS, &used, withoutGs.out()), N_OK);
	// The 7 byte header and three words of 4. The two G bytes left over are not counted as used.
	EXPECT_EQ(used, 7u + 3 * 4);
}

// The header-field readers give what a full read gives, for both written
// versions and for the first layout, without making a record.
TEST(StoredRecord, FieldReadersAgreeWithAFullRead)
{
	std::mt19937 random(6403);
	for (int round = 0; round < 40; ++round)
	{
		SCOPED_TRACE(round);
		const bool palm = round % 3 == 2;
		OwnedHandle record = RandomRecord(random, palm);
		// Even rounds and palms use version 3; the remaining finger rounds get version 2 through
		// the automatic choice.
		std::vector<NByte> bytes = Save(record, round % 2 == 0 || palm ? version3 : 0);
		OwnedHandle back = Read(bytes);
		ASSERT_NE(back.get(), nullptr);
		const NFRecordData &data = RecordOf(back);
		NUInt16 u16 = 0;
		NByte u8 = 0;
		NFPosition position{};
		NFImpressionType impression{};
		NInt32 patternClass = 0;
		const void *p = bytes.data();
		const NSizeType n = bytes.size();
		EXPECT_EQ(NFRecordGetWidthMem(p, n, &u16), N_OK);
		EXPECT_EQ(u16, data.width);
		EXPECT_EQ(NFRecordGetHeightMem(p, n, &u16), N_OK);
		EXPECT_EQ(u16, data.height);
		EXPECT_EQ(NFRecordGetHorzResolutionMem(p, n, &u16), N_OK);
		EXPECT_EQ(u16, data.horzResolution);
		EXPECT_EQ(NFRecordGetVertResolutionMem(p, n, &u16), N_OK);
		EXPECT_EQ(u16, data.vertResolution);
		EXPECT_EQ(NFRecordGetCbeffProductTypeMem(p, n, &u16), N_OK);
		EXPECT_EQ(u16, data.cbeffProductType);
		EXPECT_EQ(NFRecordGetQualityMem(p, n, &u8), N_OK);
		EXPECT_EQ(u8, data.quality);
		EXPECT_EQ(NFRecordGetGMem(p, n, &u8), N_OK);
		EXPECT_EQ(u8, data.g);
		EXPECT_EQ(NFRecordGetPositionMem(p, n, &position), N_OK);
		EXPECT_EQ(position, data.position);
		EXPECT_EQ(NFRecordGetImpressionTypeMem(p, n, &impression), N_OK);
		EXPECT_EQ(impression, data.impressionType);
		EXPECT_EQ(NFRecordGetPatternClassMem(p, n, &patternClass), N_OK);
		EXPECT_EQ(patternClass, data.patternClass);
		EXPECT_EQ(NFRecordValidateMemory(p, n), N_OK);
		// The header is still complete here, but the stored total no longer matches the bytes
		// given.
		EXPECT_LT(NFRecordValidateMemory(p, n - 1), 0);
	}
	// A first-layout buffer: flags 0, G 77, origin 0, no minutiae.
	const std::vector<NByte> v1{0, 77, 0, 0x08, 0x80, 0, 0};
	NUInt16 u16 = 0;
	NByte u8 = 0;
	// Bytes 2 to 4 form 0x800800, which is 2048 in both 12-bit halves and so the origin 0. With no
	// minutiae the extent shrinks to a single pixel. Resolution and quality have no place in this
	// layout, so the readers report 500 and 255; G is stored and gives 77.
	EXPECT_EQ(NFRecordGetWidthMem(v1.data(), v1.size(), &u16), N_OK);
	EXPECT_EQ(u16, 1);
	EXPECT_EQ(NFRecordGetHorzResolutionMem(v1.data(), v1.size(), &u16), N_OK);
	EXPECT_EQ(u16, 500);
	EXPECT_EQ(NFRecordGetQualityMem(v1.data(), v1.size(), &u8), N_OK);
	EXPECT_EQ(u8, 255);
	EXPECT_EQ(NFRecordGetGMem(v1.data(), v1.size(), &u8), N_OK);
	EXPECT_EQ(u8, 77);
	EXPECT_EQ(NFRecordGetGMem(v1.data(), v1.size(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pValue is NULL", "pValue");
	EXPECT_EQ(NFRecordValidateMemory(v1.data(), v1.size()), N_OK);
}

TEST(StoredRecord, CheckTellsTheVersionAndRefusesShortBuffers)
{
	// Builds a buffer of zeros apart from the signature and the version byte, so size must be at
	// least 4. The stored sizes stay 0, which is enough here because the check looks at the length
	// given and not at those fields.
	auto signed_ = [](NByte version, size_t size) {
		std::vector<NByte> bytes(size);
		memcpy(bytes.data(), "NFR", 3);
		bytes[3] = version;
		return bytes;
	};
	struct Case
	{
		const char *name;
		std::vector<NByte> bytes;
		NResult result;
		NByte major, minor;
		const char *message;
	};
	// Most limits come as a pair, one byte short and just enough: 7 bytes for the first layout, 19
	// for 2.0, 22 for 2.1, 24 for 2.4 and 32 for 3.x. A buffer without the signature counts as
	// first layout, where flags of 16 are refused. A newer minor version such as 3.5 is accepted,
	// a newer major one is not.
	const Case cases[] = {
		{"two bytes", {0, 0}, N_E_END_OF_STREAM, 0, 0, nullptr},
		{"first layout of 6 bytes", std::vector<NByte>(6), N_E_END_OF_STREAM, 0, 0, nullptr},
		{"first layout of 7 bytes", std::vector<NByte>(7), N_OK, 1, 0, nullptr},
		{"first layout flags 16", {16, 0, 0, 0, 0, 0, 0}, N_E_FILE_FORMAT, 0, 0, nullptr},
		{"signed, 18 bytes", signed_(0x20, 18), N_E_END_OF_STREAM, 0, 0, nullptr},
		{"2.0 of 19 bytes", signed_(0x20, 19), N_OK, 2, 0, nullptr},
		{"2.1 of 21 bytes", signed_(0x21, 21), N_E_END_OF_STREAM, 0, 0, nullptr},
		{"2.1 of 22 bytes", signed_(0x21, 22), N_OK, 2, 1, nullptr},
		// The field readers read bytes 22 and 23 of a 2.4 buffer.
		{"2.4 of 23 bytes", signed_(0x24, 23), N_E_END_OF_STREAM, 0, 0, nullptr},
		{"2.4 of 24 bytes", signed_(0x24, 24), N_OK, 2, 4, nullptr},
		{"3.0 of 31 bytes", signed_(0x30, 31), N_E_END_OF_STREAM, 0, 0, nullptr},
		{"3.5 of 32 bytes", signed_(0x35, 32), N_OK, 3, 5, nullptr},
		{"major 4", signed_(0x40, 40), N_E_FILE_FORMAT, 0, 0, "Invalid NFRecord major version"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		// Exactly the case's bytes, so ASan sees any read past them.
		std::unique_ptr<NByte[]> copy(new NByte[c.bytes.size()]);
		memcpy(copy.get(), c.bytes.data(), c.bytes.size());
		NByte major = 0, minor = 0;
		EXPECT_EQ(NFRecordCheck(copy.get(), c.bytes.size(), &major, &minor), c.result);
		if (c.message) { EXPECT_LAST_ERROR(c.result, c.message, nullptr); }
		// A refused buffer leaves both parts of the version at 0.
		EXPECT_EQ(major, c.major);
		EXPECT_EQ(minor, c.minor);
		NFImpressionType impression{};
		NInt32 patternClass = 0;
		// The field readers must refuse exactly what the check refuses, and with the same code,
		// since they read fixed header positions.
		EXPECT_EQ(NFRecordGetImpressionTypeMem(copy.get(), c.bytes.size(), &impression), c.result);
		EXPECT_EQ(NFRecordGetPatternClassMem(copy.get(), c.bytes.size(), &patternClass), c.result);
	}
	EXPECT_EQ(NFRecordCheck(nullptr, 40, nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pBuffer is NULL", "pBuffer");
}

// A record full in every part takes exactly the largest size of its counts.
TEST(StoredRecord, LargestSizesAndTheirChecks)
{
	OwnedHandle record;
	ASSERT_EQ(NFRecordCreate(2000, 2000, 500, 500, 0, record.out()), N_OK);
	ASSERT_EQ(NFRecordSetMinutiaFormat(record, 7), N_OK);
	ASSERT_EQ(NFRecordSetCbeffProductType(record, 0x0100), N_OK);
	NFRecordData &data = RecordOf(record);
	data.subRecordPresence = 31;
	// The same count in all six sub-records, because the size function takes one minutia count for
	// them all.
	const int count = 40;
	for (NFSubRecordData &sub : data.subRecords)
		for (int i = 0; i < count; ++i)
		{
			NFMinutia m{static_cast<NUInt16>(37 * i % 1900), static_cast<NUInt16>(53 * i % 1900), nfmtEnd,
				static_cast<NByte>(i), 50, 1, 2};
			ASSERT_EQ(NFSubRecordAddMinutia(SubRecordHandle(sub), &m), N_OK);
		}
	ASSERT_EQ(NFRecordSetRidgeCountsType(record, nfrctAnyNeighborsWithIndexes), N_OK);
	for (NFSubRecordData &sub : data.subRecords)
		for (NInt i = 0; i < sub.neighbors.count; ++i)
		{
			NFMinutiaNeighbors &entry = static_cast<NFMinutiaNeighbors *>(sub.neighbors.items)[i];
			// A full list is the largest case; with shorter ones the record would come out below
			// the computed maximum.
			entry.count = NF_MAX_MINUTIA_NEIGHBOR_COUNT;
			for (NInt32 k = 0; k < entry.count; ++k) entry.slots[k] = {(static_cast<NInt32>(i) + k + 1) % count, 3};
		}
	for (NUInt16 i = 0; i < 3; ++i)
	{
		NFCore core{i, i, 5};
		NFDelta delta{i, i, 1, 2, 3};
		ASSERT_EQ(NFRecordAddCore(record, &core), N_OK);
		ASSERT_EQ(NFRecordAddDelta(record, &delta), N_OK);
	}
	NSizeType size = 0, largest = 0;
	ASSERT_EQ(NFRecordGetSize(record, version3, &size), N_OK);
	ASSERT_EQ(NFRecordGetMaxSize(3, NFalse, 7, count, nfrctAnyNeighborsWithIndexes, 3, 3, 0, 0, 0, &largest), N_OK);
	EXPECT_EQ(size, largest);
	ASSERT_EQ(NFRecordGetSize(record, 0, &size), N_OK);
	// Version 0 means the automatic choice, so for a finger it must match the size of a version 2
	// save.
	ASSERT_EQ(NFRecordGetMaxSize(0, NFalse, 7, count, nfrctAnyNeighborsWithIndexes, 3, 3, 0, 0, 0, &largest), N_OK);
	EXPECT_EQ(size, largest);
	ASSERT_EQ(NFRecordGetMaxSize(2, NFalse, 7, count, nfrctAnyNeighborsWithIndexes, 3, 3, 0, 10, 4, &size), N_OK);
	// A grid of 10 by 4 costs its 40 cells and 2 more bytes. The base was computed with version 0,
	// so this also shows that 0 and 2 agree.
	EXPECT_EQ(size, largest + 42);
	ASSERT_EQ(NFRecordGetMaxSize(3, NTrue, 7, count, nfrctAnyNeighborsWithIndexes, 3, 3, 0, 0, 0, &size), N_OK);
	// A palm entry is 2 bytes plus 8 pairs of 6, hence 50. With 40 minutiae a block takes 12 + 320
	// + 2000 = 2332 bytes, and the rounding to four changes nothing. Six blocks, the 32 byte
	// header and six points of 8 bytes give 14,072.
	EXPECT_EQ(size, 32 + 6 * (12 + 8 * count + (count * 50 + 3) / 4 * 4) + 8 * 6u);

	struct Case
	{
		const char *name;
		NInt32 version;
		NBool palm;
		NFMinutiaFormat format;
		NInt minutiae;
		NInt32 type;
		NInt cores, boWidth;
		NResult result;
		const char *message, *param;
	};
	// 256 minutiae are too many for a finger but fine for a palm, so the limit depends on the kind
	// and not on the version. The three cases with a plain invalid argument and a name show which
	// parameter is blamed when two contradict each other.
	const Case cases[] = {
		{"version 3 with a grid", 3, NFalse, 0, 0, 0, 0, 10, N_E_ARGUMENT, "boWidth is invalid", "boWidth"},
		{"palm in version 2", 2, NTrue, 0, 0, 0, 0, 0, N_E_ARGUMENT, "isPalm is invalid", "isPalm"},
		{"version 4", 4, NFalse, 0, 0, 0, 0, 0, N_E_ARGUMENT, "version is invalid", "version"},
		{"256 finger minutiae", 0, NFalse, 0, 256, 0, 0, 0, N_E_ARGUMENT_OUT_OF_RANGE, "minutiaCount is out of range", "minutiaCount"},
		{"256 palm minutiae", 0, NTrue, 0, 256, 0, 0, 0, N_OK, nullptr, nullptr},
		{"16 finger cores", 0, NFalse, 0, 0, 0, 16, 0, N_E_ARGUMENT_OUT_OF_RANGE, "coreCount is out of range", "coreCount"},
		{"format 8", 0, NFalse, 8, 0, 0, 0, 0, N_E_ARGUMENT, nullptr, nullptr},
		{"ridge-counts type 3", 0, NFalse, 0, 0, 3, 0, 0, N_E_ARGUMENT, nullptr, nullptr},
		{"grid 129 wide", 2, NFalse, 0, 0, 0, 0, 129, N_E_ARGUMENT_OUT_OF_RANGE, nullptr, nullptr},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		// Passes a height of 1 along with any width, so that a case with a width describes a real
		// grid rather than an empty one.
		EXPECT_EQ(NFRecordGetMaxSize(c.version, c.palm, c.format, c.minutiae, static_cast<NFRidgeCountsType>(c.type),
					  c.cores, 0, 0, c.boWidth, c.boWidth ? 1 : 0, &size),
			c.result);
		if (c.message) { EXPECT_LAST_ERROR(c.result, c.message, c.param); }
	}

	// First-layout sizes: 7, minutiae with curvature, G bytes, points, grid.
	ASSERT_EQ(NFRecordGetMaxSizeV1(7, 255, 15, 15, 15, 128, 128, &size), N_OK);
	// Each minutia takes 4 bytes plus one for curvature, with the 255 G bytes stored apart. Then
	// come a count byte, 45 points of 4 bytes, and the grid with 2 bytes of its own: 18,104 in
	// all.
	EXPECT_EQ(size, 7u + 255 * 5 + 255 + 1 + 4 * 45 + 128 * 128 + 2);
	ASSERT_EQ(NFRecordGetMaxSizeV1(0, 10, 0, 0, 0, 0, 5, &size), N_OK);
	// A grid 0 wide has no cells whatever its height, so neither cells nor its 2 extra bytes are
	// added.
	EXPECT_EQ(size, 7u + 40);
	EXPECT_EQ(NFRecordGetMaxSizeV1(8, 0, 0, 0, 0, 0, 0, &size), N_E_ARGUMENT);
	EXPECT_EQ(NFRecordGetMaxSizeV1(0, 256, 0, 0, 0, 0, 0, &size), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_EQ(NFRecordGetMaxSizeV1(0, 0, 0, 16, 0, 0, 0, &size), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_EQ(NFRecordGetMaxSizeV1(0, 0, 0, 0, 0, 129, 0, &size), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_EQ(NFRecordGetMaxSizeV1(0, 0, 0, 0, 0, 0, 0, nullptr), N_E_ARGUMENT_NULL);

	// The record's own first-layout size: the coded 10 by 1 grid takes 8 bytes.
	const NByte grid[10] = {10, 10, 10, 12, 14, 16, 18, 255, 255, 255};
	ASSERT_EQ(NFRecordSetBlockOrientations(record, 10, 1, grid), N_OK);
	ASSERT_EQ(NFRecordGetSizeV1(record, 0, &size), N_OK);
	// 6 bytes per minutia are the word, curvature and G. Quality is in the record's format too but
	// adds nothing in this layout. The grid is left out unless its flag is given, so the total is
	// 272.
	EXPECT_EQ(size, 7u + count * 6 + 1 + 4 * 6);
	ASSERT_EQ(NFRecordGetSizeV1(record, NFR_SAVE_BLOCKED_ORIENTS | NFR_SKIP_SINGULAR_POINTS | NFR_SKIP_GS, &size), N_OK);
	// Skipping the points removes their count byte as well, and skipping G takes one byte from
	// each minutia: 7 + 200 + 8 = 215.
	EXPECT_EQ(size, 7u + count * 5 + 8);
	EXPECT_EQ(NFRecordGetSizeV1(record, 0, nullptr), N_E_ARGUMENT_NULL);
}

// A first-layout size beyond 16 bits is refused rather than cut.
TEST(StoredRecord, FirstLayoutSizeAbove16BitsIsRefused)
{
	// A palm is needed because a finger stops at 255 minutiae. With curvature and G, 11,000 of
	// them take 66,000 bytes, above 65,535; without G they take 55,000 and fit.
	OwnedHandle palm;
	ASSERT_EQ(NFRecordCreateEx(NTrue, 4000, 4000, 500, 500, 0, palm.out()), N_OK);
	ASSERT_EQ(NFRecordSetMinutiaFormat(palm, NFMF_HAS_CURVATURE | NFMF_HAS_G), N_OK);
	const int count = 11000; // 6 bytes each
	// Makes room for all minutiae before the loop adds them one by one.
	ASSERT_EQ(NFRecordSetMinutiaCapacity(palm, count), N_OK);
	for (int i = 0; i < count; ++i)
	{
		// Column and row come from the remainder and quotient by 3000, so positions are distinct
		// and stay inside the 4000 by 4000 record.
		NFMinutia m{static_cast<NUInt16>(i % 3000), static_cast<NUInt16>(i / 3000), nfmtEnd, 0, 0, 1, 2};
		ASSERT_EQ(NFRecordAddMinutia(palm, &m), N_OK);
	}
	NSizeType size = 0;
	EXPECT_EQ(NFRecordGetSizeV1(palm, 0, &size), N_E_ARGUMENT);
	ASSERT_EQ(NFRecordGetSizeV1(palm, NFR_SKIP_GS, &size), N_OK);
	EXPECT_EQ(size, 7u + count * 5);
}
} // namespace StoredRecordCases
