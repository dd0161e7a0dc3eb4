#include <NMemory.h>
#include <NMemoryStream.h>

#include "KitMessages.h"
#include "KitTest.h"
#include "StreamTestSupport.h"

#include <string.h>

namespace MemoryStreamCases
{

namespace {

namespace M = KitMessages::Streams;
using KitTest::Bytes;
using KitTest::ContentOf;
using KitTest::Object;
using KitTest::PositionOf;
using KitTest::Sequence;

NUInt32 CapacityOf(HNMemoryStream hStream)
{
	NUInt32 capacity = 0;
	EXPECT_EQ(NMemoryStreamGetCapacity(hStream, &capacity), N_OK);
	return capacity;
}

Object NewStream()
{
	HNMemoryStream hStream = nullptr;
	EXPECT_EQ(NMemoryStreamCreate(&hStream), N_OK);
	return Object(hStream);
}

TEST(MemoryStream, GrowthFollowsTheRule)
{
	struct Case
	{
		std::vector<size_t> writes;
		NUInt32 capacity;
	};
	const Case cases[] = {
		{{}, 16},
		{{16}, 16},
		{{17}, 32},
		{{16, 1}, 32},
		{{40}, 48},
		{{33}, 48},
		{{100}, 112},
	};
	for (const Case &c : cases)
	{
		Object stream = NewStream();
		size_t total = 0;
		for (size_t count : c.writes)
		{
			ASSERT_EQ(NStreamWrite(stream.get(), Sequence(count).data(), count), N_OK);
			total += count;
		}
		EXPECT_EQ(CapacityOf(stream.get()), c.capacity) << "after writing " << total;
		EXPECT_EQ(ContentOf(stream.get()).size(), total);
	}
	Object bytewise = NewStream();
	for (int i = 0; i < 17; i++) ASSERT_EQ(NStreamWriteByte(bytewise.get(), static_cast<NByte>(i)), N_OK);
	EXPECT_EQ(CapacityOf(bytewise.get()), 32u);
	EXPECT_EQ(ContentOf(bytewise.get()), Sequence(17));
}

TEST(MemoryStream, CreateExChecksAndLimits)
{
	HNMemoryStream hStream = reinterpret_cast<HNMemoryStream>(1);
	EXPECT_EQ(NMemoryStreamCreateEx(20, 10, -1, &hStream), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, M::CapacityIsGreaterThanMaxCapacity, nullptr);
	EXPECT_EQ(NMemoryStreamCreateEx(0, 0, -1, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PhStreamIsNull, "phStream");

	// The maximum is raised to the minimum capacity too.
	ASSERT_EQ(NMemoryStreamCreateEx(0, 5, -1, &hStream), N_OK);
	Object limited(hStream);
	EXPECT_EQ(CapacityOf(hStream), 16u);
	ASSERT_EQ(NStreamWrite(hStream, Sequence(16).data(), 16), N_OK);
	EXPECT_EQ(NStreamWriteByte(hStream, 16), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, M::ValueIsGreaterThanMaxSize, nullptr);
	EXPECT_EQ(ContentOf(hStream).size(), 16u);
	EXPECT_EQ(PositionOf(hStream), 16);

	ASSERT_EQ(NMemoryStreamCreateEx(16, 64, 10, &hStream), N_OK);
	Object fixedStep(hStream);
	ASSERT_EQ(NStreamWrite(hStream, Sequence(30).data(), 30), N_OK);
	EXPECT_EQ(CapacityOf(hStream), 36u);

	// A step larger than the capacity's fraction still grows by at least 16.
	ASSERT_EQ(NMemoryStreamCreateEx(16, N_UINT32_MAX, -100, &hStream), N_OK);
	Object smallStep(hStream);
	ASSERT_EQ(NStreamWrite(hStream, Sequence(17).data(), 17), N_OK);
	EXPECT_EQ(CapacityOf(hStream), 32u);
}

TEST(MemoryStream, CallersBlockIsFixedInSize)
{
	Bytes block = Sequence(10);
	HNMemoryStream hStream = nullptr;
	ASSERT_EQ(NMemoryStreamCreateFromBuffer(block.data(), 10, &hStream), N_OK);
	Object stream(hStream);
	EXPECT_EQ(CapacityOf(hStream), 10u);
	ASSERT_EQ(NStreamSetPosition(hStream, 8), N_OK);
	const NByte four[4] = {0xA0, 0xA1, 0xA2, 0xA3};
	EXPECT_EQ(NStreamWrite(hStream, four, 4), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, M::BufferIsNotGrowable, nullptr);
	EXPECT_EQ(PositionOf(hStream), 8);
	EXPECT_EQ(NStreamWrite(hStream, four, 2), N_OK);
	EXPECT_EQ(block[8], 0xA0);
	EXPECT_EQ(block[9], 0xA1);
	EXPECT_EQ(NStreamSetLength(hStream, 11), N_E_INVALID_OPERATION);
	void *pBuffer;
	EXPECT_EQ(NMemoryStreamGetBuffer(hStream, &pBuffer), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, M::BufferIsNotPubliclyVisible, nullptr);
	NUInt32 size;
	EXPECT_EQ(NMemoryStreamDetachBuffer(hStream, &pBuffer, &size), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, M::DoesNotOwnBuffer, nullptr);

	ASSERT_EQ(NMemoryStreamCreateReadOnlyFromBuffer(block.data(), 10, &hStream), N_OK);
	Object readOnly(hStream);
	EXPECT_EQ(NStreamWriteByte(hStream, 1), N_E_NOT_SUPPORTED);
	EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, M::DoesNotSupportWriting, nullptr);
	EXPECT_EQ(ContentOf(hStream), block);

	EXPECT_EQ(NMemoryStreamCreateFromBuffer(nullptr, 1, &hStream), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PBufferIsNull, "pBuffer");
	EXPECT_EQ(hStream, nullptr);
	ASSERT_EQ(NMemoryStreamCreateFromBuffer(nullptr, 0, &hStream), N_OK);
	NObjectFree(hStream);

	// A block handed over goes with the stream (the leak check sees it).
	void *pOwned;
	ASSERT_EQ(NAlloc(8, &pOwned), N_OK);
	ASSERT_EQ(NMemoryStreamCreateFromBufferEx(pOwned, 8, NTrue, NTrue, NTrue, &hStream), N_OK);
	EXPECT_EQ(NMemoryStreamGetBuffer(hStream, &pBuffer), N_OK);
	EXPECT_EQ(pBuffer, pOwned);
	NObjectFree(hStream);
}

TEST(MemoryStream, SeekCountsOriginTwoBackFromTheEnd)
{
	Object stream = KitTest::MemoryStreamWith(Sequence(10));
	HNStream h = stream.get();
	ASSERT_EQ(NStreamSeek(h, 4, nsoEnd), N_OK);
	EXPECT_EQ(PositionOf(h), 6);
	ASSERT_EQ(NStreamSeek(h, -1, nsoCurrent), N_OK);
	EXPECT_EQ(PositionOf(h), 5);
	ASSERT_EQ(NStreamSeek(h, -4, nsoEnd), N_OK);
	EXPECT_EQ(PositionOf(h), 14);
	NByte buffer[4];
	NSizeType countRead = 9;
	EXPECT_EQ(NStreamRead(h, buffer, 4, &countRead), N_OK);
	EXPECT_EQ(countRead, 0u);
	NInt byte = 0;
	EXPECT_EQ(NStreamReadByte(h, &byte), N_OK);
	EXPECT_EQ(byte, -1);
	EXPECT_EQ(NStreamWriteByte(h, 1), N_E_IO);
	EXPECT_LAST_ERROR(N_E_IO, M::CanNotWriteByteBeyondEnd, nullptr);
	EXPECT_EQ(NStreamWrite(h, buffer, 1), N_E_IO);
	EXPECT_LAST_ERROR(N_E_IO, M::CanNotWriteBeyondEnd, nullptr);
	EXPECT_EQ(NStreamSeek(h, 11, nsoEnd), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, M::PositionBeforeStart, nullptr);
	EXPECT_EQ(PositionOf(h), 14);
	EXPECT_EQ(NStreamSeek(h, 0, static_cast<NSeekOrigin>(3)), N_E_INVALID_ENUM_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_INVALID_ENUM_ARGUMENT, M::OriginIsInvalid, "origin");
	EXPECT_EQ(NStreamSeek(h, N_INT64_MIN, nsoEnd), N_E_ARGUMENT);
	EXPECT_EQ(NStreamSeek(h, 0, nsoBegin), N_OK);
	EXPECT_EQ(NStreamRead(h, buffer, 4, &countRead), N_OK);
	EXPECT_EQ(countRead, 4u);
	EXPECT_EQ(buffer[3], 3);
}

TEST(MemoryStream, SetLengthKeepsThePositionAndZeroesWhatItExposes)
{
	Object stream = KitTest::MemoryStreamWith(Sequence(10));
	HNStream h = stream.get();
	ASSERT_EQ(NStreamSetPosition(h, 8), N_OK);
	ASSERT_EQ(NStreamSetLength(h, 4), N_OK);
	EXPECT_EQ(PositionOf(h), 8);
	NByte buffer[4];
	NSizeType countRead = 9;
	EXPECT_EQ(NStreamRead(h, buffer, 4, &countRead), N_OK);
	EXPECT_EQ(countRead, 0u);
	// Growing again shows zeros, not the bytes that were cut, and beyond
	// the old capacity not whatever the heap held.
	ASSERT_EQ(NStreamSetLength(h, 100), N_OK);
	Bytes expected(100, 0);
	for (int i = 0; i < 4; i++) expected[i] = static_cast<NByte>(i);
	EXPECT_EQ(ContentOf(h), expected);
	EXPECT_EQ(CapacityOf(h), 100u);
	EXPECT_EQ(NStreamSetLength(h, NLong{N_UINT32_MAX} + 1), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, M::ValueIsGreaterThanMaxSize, nullptr);
}

TEST(MemoryStream, DetachHandsOverTheBlockAndTheStreamStartsAgain)
{
	Object stream = KitTest::MemoryStreamWith(Sequence(20));
	HNMemoryStream h = stream.get();
	void *pBlock = nullptr;
	NUInt32 size = 0;
	EXPECT_EQ(NMemoryStreamDetachBuffer(h, nullptr, &size), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PpBufferIsNull, "ppBuffer");
	EXPECT_EQ(NMemoryStreamDetachBuffer(h, &pBlock, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PBufferSizeIsNull, "pBufferSize");
	ASSERT_EQ(NMemoryStreamDetachBuffer(h, &pBlock, &size), N_OK);
	EXPECT_EQ(size, 20u);
	EXPECT_EQ(Bytes(static_cast<NByte *>(pBlock), static_cast<NByte *>(pBlock) + 20), Sequence(20));
	NFree(pBlock);
	void *pBuffer = &size;
	ASSERT_EQ(NMemoryStreamGetBuffer(h, &pBuffer), N_OK);
	EXPECT_EQ(pBuffer, nullptr);
	EXPECT_EQ(CapacityOf(h), 0u);
	EXPECT_EQ(PositionOf(h), 0);

	// With no block left, growth still finds room.
	ASSERT_EQ(NStreamWriteByte(h, 7), N_OK);
	EXPECT_EQ(CapacityOf(h), 16u);
	ASSERT_EQ(NStreamWrite(h, Sequence(40).data(), 40), N_OK);
	EXPECT_EQ(ContentOf(h).size(), 41u);
}

TEST(MemoryStream, AccessorsCheckTheirArguments)
{
	Object stream = NewStream();
	EXPECT_EQ(NMemoryStreamGetCapacity(stream.get(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PValueIsNull, "pValue");
	EXPECT_EQ(NMemoryStreamGetBuffer(stream.get(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PpValueIsNull, "ppValue");
	HNStream hNull;
	ASSERT_EQ(NStreamGetNull(&hNull), N_OK);
	NUInt32 capacity;
	EXPECT_EQ(NMemoryStreamGetCapacity(hNull, &capacity), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, M::HStreamTypeIsNotExpected, "hStream");
	EXPECT_EQ(NMemoryStreamCopyTo(nullptr, &capacity), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::HStreamIsNull, "hStream");
}

TEST(MemoryStream, CopyToAndWriteToTakeTheWholeContent)
{
	Object source = KitTest::MemoryStreamWith(Sequence(30));
	ASSERT_EQ(NStreamSetPosition(source.get(), 12), N_OK);
	Object target = NewStream();
	ASSERT_EQ(NMemoryStreamWriteTo(source.get(), target.get()), N_OK);
	EXPECT_EQ(ContentOf(target.get()), Sequence(30));
	EXPECT_EQ(PositionOf(source.get()), 12);
	EXPECT_EQ(NMemoryStreamCopyTo(source.get(), nullptr), N_E_ARGUMENT_NULL);

	Bytes block(4);
	HNMemoryStream hReadOnly;
	ASSERT_EQ(NMemoryStreamCreateReadOnlyFromBuffer(block.data(), 4, &hReadOnly), N_OK);
	Object readOnly(hReadOnly);
	EXPECT_EQ(NMemoryStreamWriteTo(source.get(), hReadOnly), N_E_NOT_SUPPORTED);
	EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, M::DoesNotSupportWriting, nullptr);
}

struct Owner
{
	NLong limit = 0;
	std::vector<NLong> asked;
	int changes = 0;
};

TEST(MemoryStream, EmbeddedStreamAsksBeforeGrowing)
{
	Owner owner;
	owner.limit = 5;
	const NMemoryStreamCanLengthGrowToProc canGrow = [](NLong length, void *p) noexcept -> NBool {
		Owner *o = static_cast<Owner *>(p);
		o->asked.push_back(length);
		return length <= o->limit;
	};
	const NMemoryStreamLengthChangedProc changed = [](void *p) noexcept { static_cast<Owner *>(p)->changes++; };
	HNMemoryStream hStream = nullptr;
	EXPECT_EQ(NMemoryStreamCreateEmbedded(nullptr, changed, &owner, &hStream), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PCanLengthGrowToIsNull, "pCanLengthGrowTo");
	EXPECT_EQ(NMemoryStreamCreateEmbedded(canGrow, nullptr, &owner, &hStream), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PLengthChangedIsNull, "pLengthChanged");
	EXPECT_EQ(NMemoryStreamCreateEmbedded(nullptr, nullptr, &owner, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PhStreamIsNull, "phStream");
	ASSERT_EQ(NMemoryStreamCreateEmbedded(canGrow, changed, &owner, &hStream), N_OK);
	Object stream(hStream);

	ASSERT_EQ(NStreamWrite(hStream, Sequence(4).data(), 4), N_OK);
	ASSERT_EQ(NStreamWriteByte(hStream, 4), N_OK);
	EXPECT_EQ(owner.asked, (std::vector<NLong>{4, 5}));
	EXPECT_EQ(owner.changes, 2);
	EXPECT_EQ(NStreamWrite(hStream, Sequence(2).data(), 2), N_E_NOT_SUPPORTED);
	EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, M::CanNotGrowEmbedded, nullptr);
	EXPECT_EQ(ContentOf(hStream), Sequence(5));
	EXPECT_EQ(owner.changes, 2);

	// Inside the length nobody is asked; SetLength tells even without change.
	ASSERT_EQ(NStreamSetPosition(hStream, 1), N_OK);
	ASSERT_EQ(NStreamWrite(hStream, Sequence(3).data(), 3), N_OK);
	EXPECT_EQ(owner.asked.size(), 3u);
	ASSERT_EQ(NStreamSetLength(hStream, 5), N_OK);
	EXPECT_EQ(owner.changes, 3);
	EXPECT_EQ(NStreamSetLength(hStream, 6), N_E_NOT_SUPPORTED);
}

}

} // namespace MemoryStreamCases
