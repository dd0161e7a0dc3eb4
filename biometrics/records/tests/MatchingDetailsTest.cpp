/*
 * Checks how matching details objects are created, copied, and turned into bytes and back. Tests
 * reach the data behind a handle directly, to fill fields before a copy or a write and to look at
 * single slots afterwards. Block tests go through a pair of helpers: one writes a slot to a memory
 * stream and returns the bytes, the other reads such bytes into a slot. Refusals are judged by
 * result code, mostly by last error too, and for copying by the target staying unchanged.
 */
#include <KitOwned.h>
#include <KitTest.h>
#include <NFMatchingDetails.h>
#include <NMemory.h>
#include <NMemoryStream.h>

#include "details/MatchingDetailsData.h"

#include <vector>

namespace MatchingDetailsCases
{

using Biometrics::DetailsOf;
using Biometrics::NFMatchingDetailsData;
using Biometrics::NFSubMatchingDetailsData;
using KitTest::OwnedHandle;

namespace
{

using Bytes = std::vector<NByte>;

// The handle points at a header inside the parent's own slot, so it holds only while the parent
// lives and must not be freed by itself.
HNObject Slot(HNObject hDetails, int slot)
{
	return &DetailsOf<NFMatchingDetailsData>(hDetails).subDetails[slot].base.header;
}

NFSubMatchingDetailsData &SlotData(HNObject hDetails, int slot)
{
	return DetailsOf<NFMatchingDetailsData>(hDetails).subDetails[slot];
}

// Reads a sub-details block of the given version from bytes.
NResult ReadBlock(HNObject hSub, const Bytes &bytes, NInt32 version)
{
	// Stream and reader end with this call, so a temporary vector is enough for bytes.
	OwnedHandle stream, reader;
	EXPECT_EQ(NMemoryStreamCreateReadOnlyFromBuffer(bytes.data(), static_cast<NUInt32>(bytes.size()), stream.out()), N_OK);
	EXPECT_EQ(NBinaryReaderCreate(stream, NFalse, nboLittleEndian, reader.out()), N_OK);
	// Handed back unchecked, since callers expect refusals as well as success.
	return NMatchingDetailsBaseRead(hSub, reader, 0, version);
}

Bytes WriteBlock(HNObject hSub, NResult expected = N_OK)
{
	OwnedHandle stream, writer;
	EXPECT_EQ(NMemoryStreamCreate(stream.out()), N_OK);
	EXPECT_EQ(NBinaryWriterCreate(stream, NFalse, nboLittleEndian, writer.out()), N_OK);
	EXPECT_EQ(NMatchingDetailsBaseWrite(hSub, writer, 0, 2), expected);
	void *pBuffer = nullptr;
	NUInt32 size = 0;
	EXPECT_EQ(NMemoryStreamDetachBuffer(stream, &pBuffer, &size), N_OK);
	// The detached buffer now belongs to this function: copy it first, then release it with NFree.
	Bytes bytes(static_cast<NByte *>(pBuffer), static_cast<NByte *>(pBuffer) + size);
	NFree(pBuffer);
	return bytes;
}

} // namespace

TEST(MatchingDetails, NewDetailsAndTheirKinds)
{
	OwnedHandle finger;
	ASSERT_EQ(NFMatchingDetailsCreate(NFalse, 255, 100, -1, -1, -1, 0, finger.out()), N_OK);
	// Starts at 7, so a getter that succeeds without storing anything fails the check for 0.
	NInt32 value = 7;
	ASSERT_EQ(NMatchingDetailsBaseGetScore(finger, &value), N_OK);
	EXPECT_EQ(value, 0);
	ASSERT_EQ(NXMatchingDetailsGetMatchedIndex(finger, &value), N_OK);
	EXPECT_EQ(value, -1);
	for (int slot = 0; slot < NFR_SUB_RECORD_COUNT; ++slot)
	{
		SCOPED_TRACE(slot);
		const NFSubMatchingDetailsData &sub = SlotData(finger, slot);
		EXPECT_EQ(sub.base.score, -1);
		EXPECT_EQ(sub.matchedCount, -1);
		EXPECT_EQ(sub.consistentCouples, -1);
		EXPECT_EQ(sub.base.biometricType, nbtFinger);
	}
	// A matched count of -1 reads as zero pairs here, not as an error.
	EXPECT_EQ(NFSubMatchingDetailsGetMatchedPairs(Slot(finger, 2), nullptr, 0), 0);
	NBiometricType type = nbtNone;
	OwnedHandle face, voice;
	ASSERT_EQ(NLMatchingDetailsCreate(face.out()), N_OK);
	ASSERT_EQ(NMatchingDetailsBaseGetBiometricType(face, &type), N_OK);
	EXPECT_EQ(type, nbtFace);
	ASSERT_EQ(NSMatchingDetailsCreate(voice.out()), N_OK);
	ASSERT_EQ(NMatchingDetailsBaseGetBiometricType(voice, &type), N_OK);
	EXPECT_EQ(type, nbtVoice);
	OwnedHandle iris;
	ASSERT_EQ(NEMatchingDetailsCreate(iris.out()), N_OK);
	ASSERT_EQ(NMatchingDetailsBaseGetBiometricType(iris, &type), N_OK);
	EXPECT_EQ(type, nbtIris);
	ASSERT_EQ(NXMatchingDetailsGetMatchedIndex(iris, &value), N_OK);
	EXPECT_EQ(value, -1);
	EXPECT_EQ(NXMatchingDetailsSetBiometricType(voice, static_cast<NBiometricType>(0x200000)), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "biometricType is invalid", "biometricType");

	OwnedHandle tooMany;
	// With NFalse as first argument 255 is the last count accepted; with NTrue, as for palm below,
	// 300 passes.
	EXPECT_EQ(NFMatchingDetailsCreate(NFalse, 256, 0, 0, 0, 0, 0, tooMany.out()), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "minutiaCount is out of range", "minutiaCount");
	EXPECT_EQ(tooMany.get(), nullptr);
	OwnedHandle palm;
	ASSERT_EQ(NFMatchingDetailsCreate(NTrue, 300, 0, 0, 0, 0, 0, palm.out()), N_OK);

	OwnedHandle record;
	ASSERT_EQ(NFRecordCreate(100, 100, 500, 500, 0, record.out()), N_OK);
	NBool none = NFalse;
	ASSERT_EQ(NFRecordHasNoSubRecords(record, &none), N_OK);
	EXPECT_EQ(none, NTrue);
}

TEST(MatchingDetails, CopyNeedsRoomForEveryPair)
{
	OwnedHandle source, target;
	ASSERT_EQ(NFMatchingDetailsCreate(NTrue, 300, 0, 0, 0, 0, 0, source.out()), N_OK);
	ASSERT_EQ(NFMatchingDetailsCreate(NTrue, 100, 0, 0, 0, 0, 0, target.out()), N_OK);
	NFSubMatchingDetailsData &main = SlotData(source, 0);
	main.matchedCount = 300;
	// The second index runs backwards, so the two halves of a pair can't be confused: pair 99 is
	// {99, 200}.
	for (NInt32 i = 0; i < 300; ++i) main.pPairs[i] = {i, 299 - i};
	main.centerX = 40;
	DetailsOf<Biometrics::NXMatchingDetailsData>(source).matchedIndex = 3;
	// 300 pairs don't fit a target made for 100. The target must still hold its starting values
	// afterwards, so room has to be checked before any field is copied, matchedIndex included.
	EXPECT_EQ(NMatchingDetailsBaseCopyFrom(target, source), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hSrcMatchingDetails is invalid", "hSrcMatchingDetails");
	NInt32 value = 0;
	ASSERT_EQ(NXMatchingDetailsGetMatchedIndex(target, &value), N_OK);
	EXPECT_EQ(value, -1);
	EXPECT_EQ(SlotData(target, 0).matchedCount, -1);
	EXPECT_EQ(SlotData(target, 0).centerX, 0);

	// Only the count in use matters: the source still has room for 300, but 100 pairs fit exactly.
	main.matchedCount = 100;
	ASSERT_EQ(NMatchingDetailsBaseCopyFrom(target, source), N_OK);
	ASSERT_EQ(NFMatchingDetailsGetCenterX(target, &value), N_OK);
	EXPECT_EQ(value, 40);
	std::vector<NFMatchedPair> pairs(100);
	EXPECT_EQ(NFMatchingDetailsGetMatchedPairs(target, pairs.data(), 100), 100);
	EXPECT_EQ(pairs[99].GalleryIndex, 200);
	// A buffer one pair too short gives a negative result instead of a shortened list.
	EXPECT_LT(NFMatchingDetailsGetMatchedPairs(target, pairs.data(), 99), 0);
	OwnedHandle face;
	ASSERT_EQ(NLMatchingDetailsCreate(face.out()), N_OK);
	EXPECT_EQ(NMatchingDetailsBaseCopyFrom(target, face), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hSrcMatchingDetails type is not the one that is expected", "hSrcMatchingDetails");
}

TEST(MatchingDetails, SubDetailsBlocksAreCheckedBothWays)
{
	OwnedHandle finger;
	ASSERT_EQ(NFMatchingDetailsCreate(NFalse, 2, 0, 0, 0, 0, 0, finger.out()), N_OK);
	NFSubMatchingDetailsData &main = SlotData(finger, 0);
	// Base, pair pointer and capacity are passed back in, so the slot keeps its pair storage while
	// the other fields are replaced.
	main = NFSubMatchingDetailsData{main.base, 100, 200, 7, -300, 50, 2, main.pPairs, 1, main.pairCapacity};
	main.base.score = 90;
	main.pPairs[0] = {1, 2};
	main.pPairs[1] = {254, 3};
	const Bytes block = WriteBlock(Slot(finger, 0));
	// Little-endian: -300 is 0xFED4, stored as D4 FE. The pair count 2 is at offset 9, the pairs
	// at 11 to 14, the score 90 at 15 and the last field at 19.
	EXPECT_EQ(block, (Bytes{100, 0, 200, 0, 7, 0xD4, 0xFE, 50, 0, 2, 0, 1, 2, 254, 3, 90, 0, 0, 0, 1, 0, 0, 0}));

	OwnedHandle back;
	ASSERT_EQ(NFMatchingDetailsCreate(NFalse, 0, 0, 0, 0, 0, 0, back.out()), N_OK);
	ASSERT_EQ(ReadBlock(Slot(back, 0), block, 2), N_OK);
	EXPECT_EQ(WriteBlock(Slot(back, 0)), block);
	// The object was created for 0 minutiae, so reading has to make room for the two pairs itself.
	EXPECT_EQ(SlotData(back, 0).pairCapacity, 2);
	// Version 1 starts at the matched count.
	ASSERT_EQ(ReadBlock(Slot(back, 1), Bytes(block.begin() + 9, block.end()), 1), N_OK);
	EXPECT_EQ(SlotData(back, 1).matchedCount, 2);
	EXPECT_EQ(SlotData(back, 1).centerX, 0);

	struct Case
	{
		const char *name;
		size_t offset;
		NByte value;
	};
	// Each entry breaks one limit by changing the high byte of a field, or a pair index: 0x0864 is
	// a centre of 2148, 0x0102 a count of 258, and 0xEFD4 a translation of -4140, past -4094.
	const Case cases[] = {
		{"pair index 255", 13, 255}, {"centre above 2047", 1, 0x08}, {"count above 255", 10, 1},
		{"score below -1", 18, 0xF0}, {"translation beyond twice the limit", 6, 0xEF},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		Bytes bad = block;
		bad[c.offset] = c.value;
		// Fills the lower score bytes too, giving 0xF0FFFFFE, far below the -1 that is still
		// allowed.
		if (std::string(c.name) == "score below -1") bad[15] = 0xFE, bad[16] = bad[17] = 0xFF;
		EXPECT_EQ(ReadBlock(Slot(back, 2), bad, 2), N_E_FILE_FORMAT);
	}
	// Writing applies limits as well. The error must still be the last one after WriteBlock has
	// detached and freed its buffer.
	main.centerX = -1;
	WriteBlock(Slot(finger, 0), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hMatchingDetails is invalid", "hMatchingDetails");
}

} // namespace MatchingDetailsCases
