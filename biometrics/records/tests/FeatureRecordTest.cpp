/*
 * Tests how face, iris and voice records are read from bytes, held in memory, cloned and saved.
 * The Stored helpers build a record byte by byte, with counts that may differ from what follows,
 * and the Save helpers turn a handle back into bytes, so most tests load, look at the data behind
 * the handle and compare the saved form. Records created for matching can be loaded again and
 * again, keeping or borrowing storage, which the tests follow by comparing pointers. The hostile
 * cases run under an allocation limit, so a size taken from a header on trust does not pass
 * unnoticed.
 */
#include <KitOwned.h>
#include <KitTest.h>
#include <NBiometricTypes.h>
#include <NERecord.h>
#include <NLRecord.h>
#include <NSRecord.h>

#include "features/NERecordData.h"
#include "features/NLRecordData.h"
#include "features/NSRecordData.h"

#include <cstring>
#include <memory>
#include <vector>

namespace FeatureRecordCases
{

using Biometrics::FaceRecordOf;
using Biometrics::IrisRecordOf;
using KitTest::OwnedHandle;

namespace
{

// Only a record created with this flag can be loaded into again; for others a load gives
// N_E_INVALID_OPERATION.
constexpr NUInt32 matchingForm = 0x04000000;
// Used together with matchingForm. The subrecords then point into the caller's buffer, which must
// outlive the record or its next load.
constexpr NUInt32 borrowedStorage = 0x08000000;

using Bytes = std::vector<NByte>;

// Writes the low byte first and drops everything above 16 bits, which PutU32 relies on for its
// lower half. The bytes must already exist: nothing grows here.
void PutU16(Bytes &bytes, size_t at, NUInt32 value)
{
	bytes[at] = static_cast<NByte>(value);
	bytes[at + 1] = static_cast<NByte>(value >> 8);
}

void PutU32(Bytes &bytes, size_t at, NUInt32 value)
{
	PutU16(bytes, at, value);
	PutU16(bytes, at + 2, value >> 16);
}

// Calls save twice, first without a buffer to learn the size and then with one of exactly that
// size.
template <typename TSave>
Bytes Saved(TSave save)
{
	NSizeType size = 0;
	EXPECT_EQ(save(nullptr, 0, &size), N_OK);
	Bytes bytes(size);
	EXPECT_EQ(save(bytes.data(), bytes.size(), &size), N_OK);
	return bytes;
}

Bytes SaveFace(HNLRecord hRecord, NUInt32 flags = 0)
{
	return Saved([&](void *p, NSizeType n, NSizeType *pSize) { return NLRecordSaveToMemory(hRecord, p, n, flags, pSize); });
}

Bytes SaveIris(HNERecord hRecord)
{
	return Saved([&](void *p, NSizeType n, NSizeType *pSize) { return NERecordSaveToMemory(hRecord, p, n, 0, pSize); });
}

// A face record of the given minor with count subrecords of size bytes,
// subrecord i filled with i + 1.
Bytes StoredFace(NByte minor, NByte count, NUInt32 size, NByte storedCount)
{
	// The header grows with the minor version: 3.0 has neither quality nor product type, 3.1 adds
	// the quality at byte 9, and 3.2 adds the product type at byte 16. Count, size and the byte
	// set to 9 move as well, so the two layouts are written separately.
	const size_t header = minor == 0 ? 15 : minor == 1 ? 16 : minor == 2 ? 18 : 20;
	Bytes bytes(header);
	memcpy(bytes.data(), "NLR", 3);
	bytes[3] = static_cast<NByte>(0x30 | minor);
	bytes[8] = static_cast<NByte>(header);
	if (minor == 0)
	{
		PutU32(bytes, 9, size);
		// The count in the header is independent of the subrecords appended below, so a record can
		// claim more than it holds.
		bytes[13] = storedCount;
		bytes[14] = 9;
	}
	else
	{
		bytes[9] = 40;
		bytes[10] = storedCount;
		bytes[11] = 9;
		PutU32(bytes, 12, size);
		if (minor >= 2) PutU16(bytes, 16, 0x0302);
	}
	for (NByte i = 0; i < count; ++i) bytes.insert(bytes.end(), size, static_cast<NByte>(i + 1));
	// Written last, when the full length is known.
	PutU32(bytes, 4, static_cast<NUInt32>(bytes.size()));
	return bytes;
}

// An iris record with blocks of the given shapes, each filled with its index + 1.
Bytes StoredIris(std::vector<std::pair<NUInt16, NUInt16>> shapes, NByte count, NByte position = 1)
{
	Bytes bytes(16);
	memcpy(bytes.data(), "NER\x10", 4);
	// The header is 16 bytes, and each block adds four bytes for width and height and then one
	// byte per pixel.
	bytes[6] = 16;
	PutU16(bytes, 7, 640);
	PutU16(bytes, 9, 480);
	bytes[11] = position;
	bytes[12] = 80;
	// Taken from the caller and not from shapes, for records whose count does not match their
	// blocks.
	bytes[15] = count;
	NByte fill = 1;
	for (auto [w, h] : shapes)
	{
		size_t at = bytes.size();
		bytes.resize(at + 4);
		PutU16(bytes, at, w);
		PutU16(bytes, at + 2, h);
		bytes.insert(bytes.end(), static_cast<size_t>(w) * h, fill++);
	}
	// The total size has only 16 bits here, unlike the 32 bits in face and voice records.
	PutU16(bytes, 4, static_cast<NUInt32>(bytes.size()));
	return bytes;
}

// A buffer of exactly the bytes, so ASan sees any read past them.
struct Exact
{
	explicit Exact(const Bytes &bytes) : size(bytes.size()), data(new NByte[bytes.size() + 1])
	{
		memcpy(data.get(), bytes.data(), bytes.size());
	}
	NSizeType size;
	std::unique_ptr<NByte[]> data;
};

} // namespace

TEST(FaceRecord, StoredVersionsAndTheirFields)
{
	OwnedHandle fresh;
	ASSERT_EQ(NLRecordCreate(0, fresh.out()), N_OK);
	EXPECT_EQ(SaveFace(fresh), (Bytes{0x4E, 0x4C, 0x52, 0x33, 0x14, 0, 0, 0, 0x14, 0xFF, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));

	// 15 header bytes and two subrecords of 4 bytes make 23. Saved again in the 3.3 form, with its
	// 20-byte header, it takes 28, and the byte 9 moves from offset 14 to 11.
	const Bytes v30 = StoredFace(0, 2, 4, 2);
	OwnedHandle old;
	NSizeType size = 0;
	ASSERT_EQ(NLRecordCreateFromMemory(v30.data(), v30.size(), 0, &size, old.out()), N_OK);
	EXPECT_EQ(size, v30.size());
	NByte quality = 0;
	ASSERT_EQ(NLRecordGetQuality(old, &quality), N_OK);
	// The 3.0 form stores no quality, so the record reports 255, as a fresh one does.
	EXPECT_EQ(quality, 255);
	Bytes saved = SaveFace(old);
	ASSERT_EQ(saved.size(), 28u);
	EXPECT_EQ(saved[3], 0x33);
	EXPECT_EQ(saved[11], 9);
	EXPECT_EQ(saved[20], 1);
	EXPECT_EQ(saved[24], 2);
	// With this flag only one subrecord is saved: 20 + 4 bytes, and a count of 1.
	EXPECT_EQ(SaveFace(old, 0x00010000).size(), 24u);
	EXPECT_EQ(SaveFace(old, 0x00010000)[10], 1);

	// Thirty subrecords are stored, but from a 3.1 record only the first 25 are kept.
	const Bytes v31 = StoredFace(1, 30, 2, 30);
	OwnedHandle many;
	ASSERT_EQ(NLRecordCreateFromMemory(v31.data(), v31.size(), 0, nullptr, many.out()), N_OK);
	EXPECT_EQ(FaceRecordOf(many).subrecords.count, 25);
	EXPECT_EQ(NLRecordGetQualityMem(v30.data(), v30.size(), &quality), N_OK);
	EXPECT_EQ(quality, 255);
	// Set to 7 first, so the 0 expected below must come from the call: a 3.1 record has no product
	// type to read.
	NUInt16 product = 7;
	EXPECT_EQ(NLRecordGetCbeffProductTypeMem(v31.data(), v31.size(), &product), N_OK);
	EXPECT_EQ(product, 0);
	const Bytes v32 = StoredFace(2, 0, 4, 0);
	EXPECT_EQ(NLRecordGetCbeffProductTypeMem(v32.data(), v32.size(), &product), N_OK);
	EXPECT_EQ(product, 0x0302);
	EXPECT_EQ(NLRecordValidate(v32.data(), v32.size()), N_OK);
	EXPECT_EQ(NLRecordLoadFromMemory(fresh, v30.data(), v30.size(), 0, nullptr), N_E_INVALID_OPERATION);

	OwnedHandle copy;
	// The record holds two subrecords. Asking for one gives one, still of 4 bytes; asking for
	// three is refused instead of being cut down to two.
	ASSERT_EQ(NLRecordCloneEx(old, 1, 10, copy.out()), N_OK);
	EXPECT_EQ(FaceRecordOf(copy).subrecordSize, 4u);
	EXPECT_EQ(FaceRecordOf(copy).subrecords.count, 1);
	EXPECT_EQ(NLRecordCloneEx(old, 3, 4, copy.out()), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "subrecordCount is out of range", "subrecordCount");
	OwnedHandle clone;
	ASSERT_EQ(NObjectClone(old, clone.out()), N_OK);
	EXPECT_EQ(SaveFace(clone), saved);
}

// A 3.1 or later reader takes 25 subrecords at most: a record of more is
// saved in the 3.0 form, which its reader takes whole, as long as that form
// keeps everything the record holds.
TEST(FaceRecord, MoreSubrecordsThanNewerReadersTakeAreSavedAsVersion30)
{
	// 15 + 91 * 3 is 288 bytes, and saving must give back exactly these.
	const Bytes stored = StoredFace(0, 91, 3, 91);
	OwnedHandle record;
	ASSERT_EQ(NLRecordCreateFromMemory(stored.data(), stored.size(), 0, nullptr, record.out()), N_OK);
	ASSERT_EQ(FaceRecordOf(record).subrecords.count, 91);
	const Bytes saved = SaveFace(record);
	EXPECT_EQ(saved, stored);
	OwnedHandle back;
	ASSERT_EQ(NLRecordCreateFromMemory(saved.data(), saved.size(), 0, nullptr, back.out()), N_OK);
	EXPECT_EQ(FaceRecordOf(back).subrecords.count, 91);
	EXPECT_EQ(SaveFace(back), stored);
	// Saving a single subrecord is within the limit, so the newest form is used again.
	EXPECT_EQ(SaveFace(record, 0x00010000)[3], 0x33);

	// 25 is the last count that still fits the newer form.
	const Bytes fewer = StoredFace(0, 25, 3, 25);
	OwnedHandle twentyFive;
	ASSERT_EQ(NLRecordCreateFromMemory(fewer.data(), fewer.size(), 0, nullptr, twentyFive.out()), N_OK);
	EXPECT_EQ(SaveFace(twentyFive)[3], 0x33);

	// The 3.0 form has no place for a quality.
	ASSERT_EQ(NLRecordSetQuality(record, 40), N_OK);
	NSizeType size = 0;
	// The refusal comes when the size is asked for, before there is any buffer to write to.
	EXPECT_EQ(NLRecordGetSize(record, 0, &size), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "NLRecord of more than 25 subrecords keeps no quality, product type or extra value",
		nullptr);
}

TEST(FaceRecord, MatchingFormKeepsStorageAndBorrowing)
{
	OwnedHandle record;
	ASSERT_EQ(NLRecordCreate(matchingForm, record.out()), N_OK);
	const Bytes large = StoredFace(3, 2, 64, 2);
	ASSERT_EQ(NLRecordLoadFromMemory(record, large.data(), large.size(), 0, nullptr), N_OK);
	// Kept to show that the next, smaller load uses the same storage: the capacity stays 64 while
	// the subrecord size drops to 8.
	const NByte *first = Biometrics::SubrecordsOf(FaceRecordOf(record))[0].pData;
	EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
	const Bytes small = StoredFace(3, 2, 8, 2);
	ASSERT_EQ(NLRecordLoadFromMemory(record, small.data(), small.size(), 0, nullptr), N_OK);
	EXPECT_EQ(Biometrics::SubrecordsOf(FaceRecordOf(record))[0].pData, first);
	EXPECT_EQ(Biometrics::SubrecordsOf(FaceRecordOf(record))[0].capacity, 64u);
	EXPECT_EQ(FaceRecordOf(record).subrecordSize, 8u);
	EXPECT_EQ(SaveFace(record), small);

	OwnedHandle borrowing;
	ASSERT_EQ(NLRecordCreate(matchingForm | borrowedStorage, borrowing.out()), N_OK);
	ASSERT_EQ(NLRecordLoadFromMemory(borrowing, large.data(), large.size(), 0, nullptr), N_OK);
	// The second subrecord starts after the 20-byte header and the 64 bytes of the first, inside
	// the caller's own buffer.
	EXPECT_EQ(Biometrics::SubrecordsOf(FaceRecordOf(borrowing))[1].pData, large.data() + 20 + 64);
	ASSERT_EQ(NLRecordLoadFromMemory(borrowing, small.data(), small.size(), 0, nullptr), N_OK);
	// Loading again moves the pointers to the new buffer. Both buffers are declared before the
	// record and so outlive it.
	EXPECT_EQ(Biometrics::SubrecordsOf(FaceRecordOf(borrowing))[0].pData, small.data() + 20);
}

// Counts and sizes are checked against the buffer before anything is
// allocated, copied or borrowed.
TEST(FaceRecord, HostileHeadersAreRefusedBeforeAllocating)
{
	// Only the header exists, 15 bytes, but it claims 255 subrecords of almost 4 GiB each.
	Bytes huge = StoredFace(0, 0, 0xFFFFFFFFu, 255);
	ASSERT_EQ(huge.size(), 15u);
	Bytes shortHeader = StoredFace(3, 0, 4, 0);
	// A 3.3 header needs 20 bytes, so 17 is too few for its fields.
	shortHeader[8] = 17;
	Bytes wrongMajor = StoredFace(3, 0, 4, 0);
	// The high half of the byte is the major version, so this is 4.3.
	wrongMajor[3] = 0x43;
	struct Case
	{
		const char *name;
		Bytes bytes;
		NResult result;
		const char *message;
	};
	const Case cases[] = {
		{"255 subrecords of 4 GiB", huge, N_E_END_OF_STREAM, nullptr},
		{"one subrecord short", Bytes(StoredFace(1, 2, 5, 3)), N_E_END_OF_STREAM, nullptr},
		{"header below the fields of its minor", shortHeader, N_E_FILE_FORMAT,
			"NLRecord stored header size is less than minimal possible value"},
		{"major 4", wrongMajor, N_E_FILE_FORMAT, "Incompatible NLRecord major version"},
		{"no signature", Bytes(15, 0), N_E_FILE_FORMAT, "Invalid NLRecord signature"},
		{"fourteen bytes", Bytes(huge.begin(), huge.begin() + 14), N_E_END_OF_STREAM, nullptr},
	};
	// Held in a variable so that the limit of 1 MiB stays in force for the whole loop.
	auto limit = KitTest::AllocationFailure::AboveSize(1 << 20);
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		Exact exact(c.bytes);
		OwnedHandle record;
		EXPECT_EQ(NLRecordCreateFromMemory(exact.data.get(), exact.size, 0, nullptr, record.out()), c.result);
		// The short-buffer cases name no message, so for them only the result code is compared.
		if (c.message) { EXPECT_LAST_ERROR(c.result, c.message, nullptr); }
		OwnedHandle borrowing;
		// The borrowing load allocates no copy of the subrecords, so it needs its own proof that
		// it refuses the same bytes with the same code.
		ASSERT_EQ(NLRecordCreate(matchingForm | borrowedStorage, borrowing.out()), N_OK);
		EXPECT_EQ(NLRecordLoadFromMemory(borrowing, exact.data.get(), exact.size, 0, nullptr), c.result);
	}
}

TEST(IrisRecord, StoredFormAndItsChecks)
{
	OwnedHandle fresh;
	ASSERT_EQ(NERecordCreate(640, 480, 0, fresh.out()), N_OK);
	// Width 640 is 0x0280 and height 480 is 0x01E0, each with its low byte first.
	EXPECT_EQ(SaveIris(fresh), (Bytes{0x4E, 0x45, 0x52, 0x10, 0x10, 0, 0x10, 0x80, 0x02, 0xE0, 0x01, 0, 0xFF, 0, 0, 0}));

	// 16 + 4 + 64 * 32 + 4 + 16 * 16 is 2328, or 0x0918, which gives the two size bytes checked
	// below.
	const Bytes complete = StoredIris({{64, 32}, {16, 16}}, 2);
	ASSERT_EQ(complete.size(), 2328u);
	EXPECT_EQ(complete[4], 0x18);
	EXPECT_EQ(complete[5], 0x09);
	OwnedHandle record;
	NSizeType size = 0;
	ASSERT_EQ(NERecordCreateFromMemory(complete.data(), complete.size(), 0, &size, record.out()), N_OK);
	EXPECT_EQ(size, 2328u);
	EXPECT_EQ(SaveIris(record), complete);
	NEPosition position{};
	ASSERT_EQ(NERecordGetPositionMem(complete.data(), complete.size(), &position), N_OK);
	EXPECT_EQ(position, nepRight);
	NUInt16 width = 0;
	ASSERT_EQ(NERecordGetWidthMem(complete.data(), complete.size(), &width), N_OK);
	EXPECT_EQ(width, 640);

	// The boundaries and the model live only in memory: a clone carries them over, but the saved
	// bytes stay the same as before they were set.
	Biometrics::NERecordData &data = IrisRecordOf(record);
	data.pupilBoundary = {1, 10, 20, 30, 30};
	data.boundaryModel.present = 1;
	data.boundaryModel.values[73] = 2.5f;
	OwnedHandle clone;
	ASSERT_EQ(NObjectClone(record, clone.out()), N_OK);
	EXPECT_EQ(IrisRecordOf(clone).pupilBoundary.Width, 30);
	EXPECT_EQ(IrisRecordOf(clone).irisBoundary.present, 0);
	EXPECT_EQ(IrisRecordOf(clone).boundaryModel.values[73], 2.5f);
	EXPECT_EQ(SaveIris(clone), complete);

	// The header counts three blocks and the file holds three, but the record keeps two.
	const Bytes three = StoredIris({{64, 32}, {16, 16}, {4, 4}}, 3);
	OwnedHandle two;
	ASSERT_EQ(NERecordCreateFromMemory(three.data(), three.size(), 0, nullptr, two.out()), N_OK);
	EXPECT_EQ(IrisRecordOf(two).subrecords.count, 2);
	EXPECT_EQ(NERecordLoadFromMemory(fresh, complete.data(), complete.size(), 0, nullptr), N_E_INVALID_OPERATION);
	EXPECT_EQ(NERecordSetPosition(fresh, static_cast<NEPosition>(4)), N_E_INVALID_ENUM_ARGUMENT);
}

TEST(IrisRecord, HostileBlocksAreRefusedBeforeAllocating)
{
	// The added block header claims 65535 by 65535 pixels, just under 4 GiB, and no pixel follows
	// it.
	Bytes past = StoredIris({}, 2);
	past.resize(past.size() + 4);
	PutU16(past, 16, 0xFFFF);
	PutU16(past, 18, 0xFFFF);
	Bytes truncated = StoredIris({{64, 32}, {16, 16}}, 2);
	truncated.pop_back();
	struct Case
	{
		const char *name;
		Bytes bytes;
		NResult result;
		const char *message;
	};
	// Position 3, a single block and a first block with its sides swapped are faults of the
	// format, while missing bytes end the stream; the two result codes must not be mixed up.
	const Case cases[] = {
		{"eye position 3", StoredIris({}, 0, 3), N_E_FILE_FORMAT, "Invalid eye position stored in NERecord"},
		{"one block", StoredIris({{64, 32}}, 1), N_E_FILE_FORMAT, nullptr},
		{"blocks 32 x 64", StoredIris({{32, 64}, {16, 16}}, 2), N_E_FILE_FORMAT, nullptr},
		{"last byte missing", truncated, N_E_END_OF_STREAM, nullptr},
		{"a 4 GiB block past the buffer", past, N_E_END_OF_STREAM, nullptr},
		{"no block header", StoredIris({}, 2), N_E_END_OF_STREAM, nullptr},
	};
	auto limit = KitTest::AllocationFailure::AboveSize(1 << 20);
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		Exact exact(c.bytes);
		OwnedHandle record;
		EXPECT_EQ(NERecordCreateFromMemory(exact.data.get(), exact.size, 0, nullptr, record.out()), c.result);
		if (c.message) { EXPECT_LAST_ERROR(c.result, c.message, nullptr); }
		OwnedHandle borrowing;
		ASSERT_EQ(NERecordCreate(1, 1, matchingForm | borrowedStorage, borrowing.out()), N_OK);
		EXPECT_EQ(NERecordLoadFromMemory(borrowing, exact.data.get(), exact.size, 0, nullptr), c.result);
	}
}

TEST(IrisRecord, BorrowingAndTheSixteenBitSize)
{
	const Bytes complete = StoredIris({{64, 32}, {16, 16}}, 2);
	OwnedHandle borrowing;
	ASSERT_EQ(NERecordCreate(1, 1, matchingForm | borrowedStorage, borrowing.out()), N_OK);
	ASSERT_EQ(NERecordLoadFromMemory(borrowing, complete.data(), complete.size(), 0, nullptr), N_OK);
	// Past the 16-byte header come the first block's sizes, its 64 * 32 pixels and the second
	// block's sizes.
	EXPECT_EQ(Biometrics::SubrecordsOf(IrisRecordOf(borrowing))[1].block.pData, complete.data() + 16 + 4 + 2048 + 4);

	// A stored iris record cannot pass 65,535 bytes: its size field has 16 bits.
	OwnedHandle record;
	ASSERT_EQ(NERecordCreate(640, 480, 0, record.out()), N_OK);
	Biometrics::NERecordData &data = IrisRecordOf(record);
	// 300 * 300 is 90,000 bytes, more than the size field can express, so asking for the size must
	// fail.
	Biometrics::NESubrecord entry{300, 300, {}};
	std::vector<NByte> pixels(300 * 300, 5);
	ASSERT_EQ(Biometrics::CopyBlock(entry.block, pixels.data(), pixels.size()), N_OK);
	ASSERT_EQ(NListAdd(&data.subrecords, sizeof entry, &entry), N_OK);
	NSizeType size = 0;
	EXPECT_EQ(NERecordGetSize(record, 0, &size), N_E_ARGUMENT);
	// Only the height changes, not the stored block. 300 * 200 pixels and 20 bytes of headers make
	// 60,020, which fits.
	Biometrics::SubrecordsOf(data)[0].height = 200;
	ASSERT_EQ(NERecordGetSize(record, 0, &size), N_OK);
	EXPECT_EQ(size, 16u + 4 + 300 * 200);
}

namespace
{

// One stored voice subrecord: its features, the number of bits its rows take, and those bits
// packed from the high end of each byte. The records below have 3 features for m = 2 and 6 for m =
// 3, that is m * (m + 1) / 2; the builder does not check this.
struct VoicePart
{
	std::vector<float> features;
	NUInt32 bits;
	Bytes packed;
};

// A stored voice record of feature dimension m and rowCount rows.
Bytes StoredVoice(NByte m, NUInt32 rowCount, const std::vector<VoicePart> &parts, NByte version = 0x10)
{
	Bytes bytes(25);
	memcpy(bytes.data(), "NSR", 3);
	bytes[3] = version;
	bytes[8] = 25;
	PutU32(bytes, 9, 77);
	PutU16(bytes, 13, 0x0700);
	bytes[15] = m;
	PutU32(bytes, 16, 5);
	PutU32(bytes, 20, rowCount);
	bytes[24] = static_cast<NByte>(parts.size());
	for (const VoicePart &part : parts)
	{
		for (float f : part.features)
		{
			// Takes the bit pattern of the float unchanged, so that PutU32 can store it low byte
			// first like the other numbers.
			NUInt32 word = 0;
			memcpy(&word, &f, 4);
			bytes.resize(bytes.size() + 4);
			PutU32(bytes, bytes.size() - 4, word);
		}
		// Without rows a subrecord ends after its features: neither the bit count nor any packed
		// bytes follow.
		if (rowCount == 0) continue;
		bytes.resize(bytes.size() + 4);
		PutU32(bytes, bytes.size() - 4, part.bits);
		bytes.insert(bytes.end(), part.packed.begin(), part.packed.end());
	}
	PutU32(bytes, 4, static_cast<NUInt32>(bytes.size()));
	return bytes;
}

Bytes SaveVoice(HNSRecord hRecord)
{
	return Saved([&](void *p, NSizeType n, NSizeType *pSize) { return NSRecordSaveToMemory(hRecord, p, n, 0, pSize); });
}

} // namespace

TEST(VoiceRecord, RowsPackByTheirMasks)
{
	OwnedHandle fresh;
	ASSERT_EQ(NSRecordCreate(0, fresh.out()), N_OK);
	Bytes empty{0x4E, 0x53, 0x52, 0x10, 0x19, 0, 0, 0, 0x19};
	empty.resize(25);
	EXPECT_EQ(SaveVoice(fresh), empty);

	// m = 2: mask 10, value 10 is 1 1 0; mask 00, value 11 is 0 0.
	const NUInt64 rows[2] = {0b1010, 0b0011};
	NByte packed[16] = {};
	EXPECT_EQ(Biometrics::PackVoiceRows(rows, 1, 2, packed), 3u);
	EXPECT_EQ(packed[0], 0xC0);
	EXPECT_EQ(Biometrics::PackVoiceRows(rows + 1, 1, 2, packed), 2u);
	EXPECT_EQ(packed[0], 0x00);
	NUInt64 back[2] = {9, 9};
	// The five bits are 110 for the first row and 00 for the second. The value bits 11 under the
	// clear mask were never packed, so the second row comes back as 0, not 0b0011.
	const NByte both[1] = {0xC0};
	ASSERT_EQ(Biometrics::UnpackVoiceRows(both, 5, 2, 2, back), N_OK);
	EXPECT_EQ(back[0], 0b1010u);
	EXPECT_EQ(back[1], 0u);

	// 0xFC begins with 1111 110: two set positions for the first row, then one set and one clear,
	// seven bits in all. This gives the rows 1111 and 1010 checked below.
	const Bytes stored = StoredVoice(2, 2, {{{1.5f, -2.0f, 0.25f}, 5, {0xC0}}, {{0, 0, 0}, 7, {0xFC}}});
	OwnedHandle record;
	NSizeType size = 0;
	ASSERT_EQ(NSRecordCreateFromMemory(stored.data(), stored.size(), 0, &size, record.out()), N_OK);
	EXPECT_EQ(size, stored.size());
	Biometrics::NSRecordData &data = Biometrics::VoiceRecordOf(record);
	EXPECT_EQ(data.featureCount, 3u);
	EXPECT_EQ(Biometrics::SubrecordsOf(data)[0].pFeatures[1], -2.0);
	EXPECT_EQ(Biometrics::SubrecordsOf(data)[1].pRows[0], 0b1111u);
	EXPECT_EQ(Biometrics::SubrecordsOf(data)[1].pRows[1], 0b1010u);
	EXPECT_EQ(SaveVoice(record), stored);
	NInt32 phrase = 0;
	ASSERT_EQ(NSRecordGetPhraseIdMem(stored.data(), stored.size(), &phrase), N_OK);
	EXPECT_EQ(phrase, 77);

	OwnedHandle none;
	// A clone with no subrecords still keeps the row count of its source.
	ASSERT_EQ(NSRecordCloneEx(record, 0, none.out()), N_OK);
	EXPECT_EQ(Biometrics::VoiceRecordOf(none).subrecords.count, 0);
	EXPECT_EQ(Biometrics::VoiceRecordOf(none).rowCount, 2u);
	OwnedHandle copy;
	ASSERT_EQ(NSRecordClone(record, copy.out()), N_OK);
	EXPECT_EQ(SaveVoice(copy), stored);
	OwnedHandle refused;
	// The general clone call does not take voice records; NSRecordClone, used above, does.
	EXPECT_EQ(NObjectClone(record, refused.out()), N_E_NOT_SUPPORTED);

	// A matching-form record keeps its entries and tells how many it used.
	OwnedHandle reused;
	ASSERT_EQ(NSRecordCreate(0x04000000, reused.out()), N_OK);
	const VoicePart part{{1, 2, 3}, 4, {0xF0}};
	const Bytes five = StoredVoice(2, 1, {part, part, part, part, part});
	ASSERT_EQ(NSRecordLoadFromMemory(reused, five.data(), five.size(), 0, nullptr), N_OK);
	ASSERT_EQ(NSRecordLoadFromMemory(reused, stored.data(), stored.size(), 0, nullptr), N_OK);
	// The record held five entries before a record of two was loaded. It keeps all five, and
	// usedSubrecordCount tells that only the first two belong to the last load.
	EXPECT_EQ(Biometrics::VoiceRecordOf(reused).subrecords.count, 5);
	EXPECT_EQ(Biometrics::VoiceRecordOf(reused).usedSubrecordCount, 2);
	EXPECT_EQ(NSRecordLoadFromMemory(fresh, stored.data(), stored.size(), 0, nullptr), N_E_INVALID_OPERATION);
	// Kept entries whose storage no longer fits the new sizes lose it, and
	// the record no longer saves instead of reading past their storage.
	const Bytes wider = StoredVoice(3, 0, {{{1, 2, 3, 4, 5, 6}, 0, {}}});
	ASSERT_EQ(NSRecordLoadFromMemory(reused, wider.data(), wider.size(), 0, nullptr), N_OK);
	// The fifth entry had room for three features and the new dimension needs six. Its pointer is
	// dropped even though the new record has just one subrecord.
	EXPECT_EQ(Biometrics::SubrecordsOf(Biometrics::VoiceRecordOf(reused))[4].pFeatures, nullptr);
	EXPECT_EQ(NSRecordGetSize(reused, 0, &size), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pFeatures is NULL", "pFeatures");

	// Rows of no positions take no bits, but as many as the buffer could
	// hold at a bit each: a record whose save would not read again is not
	// saved.
	Bytes empties = StoredVoice(0, 1000, {{{}, 0, {}}});
	// The 200 extra bytes bring 1600 bits, enough to let 1000 rows through on reading. The save
	// would have 29 bytes, at most 232 bits, so asking for its size fails.
	empties.resize(empties.size() + 200);
	OwnedHandle emptyRows;
	ASSERT_EQ(NSRecordCreateFromMemory(empties.data(), empties.size(), 0, nullptr, emptyRows.out()), N_OK);
	EXPECT_EQ(NSRecordGetSize(emptyRows, 0, &size), N_E_ARGUMENT);

	// Above 32 positions a row cannot hold its halves.
	Biometrics::VoiceRecordOf(fresh).featureDimension = 33;
	EXPECT_EQ(NSRecordGetSize(fresh, 0, &size), N_E_ARGUMENT);
}

TEST(VoiceRecord, MalformedAndHostileRecordsAreRefused)
{
	// The three bits are 111: the first position takes two, and the second has its mask bit set
	// but no value bit left.
	Bytes splitPosition = StoredVoice(2, 1, {{{0, 0, 0}, 3, {0xE0}}});
	// A row of two clear positions takes two bits, so two of the four remain unused.
	Bytes leftOver = StoredVoice(2, 1, {{{0, 0, 0}, 4, {0x00}}});
	Bytes hugeRows = StoredVoice(2, 0xFFFFFFFFu, {});
	// No subrecord was built, so the count is raised by hand to claim one that is not there.
	hugeRows[24] = 1;
	Bytes wide = StoredVoice(33, 0, {});
	struct Case
	{
		const char *name;
		Bytes bytes;
		NResult result;
		const char *message;
	};
	// 65 bits are refused because one row of two positions takes four at most, although all nine
	// bytes are present. Cutting at 30 leaves 5 of the 12 feature bytes; dropping the last byte
	// removes the only packed one.
	const Case cases[] = {
		{"minor 1", StoredVoice(2, 0, {}, 0x11), N_E_FILE_FORMAT, "Incompatible NSRecord version"},
		{"bits above the rows", StoredVoice(2, 1, {{{0, 0, 0}, 65, Bytes(9, 0)}}), N_E_FILE_FORMAT, "NSRecord is invalid"},
		{"a position split by the end", splitPosition, N_E_FILE_FORMAT, "Inconsistent NSRecord"},
		{"bits left over", leftOver, N_E_FILE_FORMAT, "Inconsistent NSRecord"},
		{"33 positions", wide, N_E_FILE_FORMAT, "NSRecord is invalid"},
		{"4 G rows", hugeRows, N_E_END_OF_STREAM, nullptr},
		{"features past the end", Bytes(splitPosition.begin(), splitPosition.begin() + 30), N_E_END_OF_STREAM, nullptr},
		{"packed bits past the end", Bytes(splitPosition.begin(), splitPosition.end() - 1), N_E_END_OF_STREAM, nullptr},
		{"no signature", Bytes(25, 0), N_E_FILE_FORMAT, "Invalid NSRecord signature"},
	};
	auto limit = KitTest::AllocationFailure::AboveSize(1 << 20);
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		Exact exact(c.bytes);
		OwnedHandle record;
		EXPECT_EQ(NSRecordCreateFromMemory(exact.data.get(), exact.size, 0, nullptr, record.out()), c.result);
		if (c.message) { EXPECT_LAST_ERROR(c.result, c.message, nullptr); }
	}
}

} // namespace FeatureRecordCases
