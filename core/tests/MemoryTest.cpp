#include <KitMessages.h>
#include <KitTest.h>
#include <NMemory.h>
#include <cstring>
#include <functional>
#include <vector>

namespace MemoryCases
{

using namespace KitMessages;

namespace
{

class MemoryTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		NErrorClear();
	}
};

struct NullArgumentCase
{
	const char *name;
	std::function<NResult()> call;
	const char *message;
	const char *param;
};

void ExpectNullArgumentFailures(const std::vector<NullArgumentCase> &cases)
{
	for (const NullArgumentCase &c : cases)
	{
		SCOPED_TRACE(c.name);
		NErrorClear();
		EXPECT_EQ(N_E_ARGUMENT_NULL, c.call());
		EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, c.message, c.param);
	}
}

TEST_F(MemoryTest, AllocationsOfZeroBytesSucceed)
{
	void *pBlock = reinterpret_cast<void *>(1);
	EXPECT_EQ(N_OK, NAlloc(0, &pBlock));
	NFree(pBlock);
	EXPECT_EQ(N_OK, NAlloc(8, &pBlock));
	EXPECT_EQ(N_OK, NReAlloc(&pBlock, 0));
	EXPECT_EQ(nullptr, pBlock);
	NFree(nullptr);
	EXPECT_NO_LAST_ERROR();
}

TEST_F(MemoryTest, CAllocZeroFillsAndReAllocKeepsTheContents)
{
	void *pBlock = nullptr;
	ASSERT_EQ(N_OK, NCAlloc(64, &pBlock));
	EXPECT_EQ(std::vector<char>(64, 0), std::vector<char>(static_cast<char *>(pBlock), static_cast<char *>(pBlock) + 64));
	std::memcpy(pBlock, "0123456789", 10);
	ASSERT_EQ(N_OK, NReAlloc(&pBlock, 4096));
	EXPECT_EQ(0, std::memcmp(pBlock, "0123456789", 10));
	ASSERT_EQ(N_OK, NReAlloc(&pBlock, 4));
	EXPECT_EQ(0, std::memcmp(pBlock, "0123", 4));
	NFree(pBlock);
}

TEST_F(MemoryTest, AllocationFailuresLeaveTheOutPointerAsDocumented)
{
	auto failure = KitTest::AllocationFailure::After(0);
	void *pBlock = reinterpret_cast<void *>(1);
	EXPECT_EQ(N_E_OUT_OF_MEMORY, NAlloc(16, &pBlock));
	EXPECT_LAST_ERROR(N_E_OUT_OF_MEMORY, OutOfMemory, nullptr);
	EXPECT_EQ(nullptr, pBlock);
	pBlock = reinterpret_cast<void *>(1);
	EXPECT_EQ(N_E_OUT_OF_MEMORY, NCAlloc(16, &pBlock));
	EXPECT_EQ(nullptr, pBlock);
}

TEST_F(MemoryTest, FailedReAllocKeepsTheOldBlock)
{
	void *pBlock = nullptr;
	ASSERT_EQ(N_OK, NAlloc(4, &pBlock));
	std::memcpy(pBlock, "abc", 4);
	void *pOld = pBlock;
	{
		auto failure = KitTest::AllocationFailure::After(0);
		EXPECT_EQ(N_E_OUT_OF_MEMORY, NReAlloc(&pBlock, 1024));
	}
	EXPECT_LAST_ERROR(N_E_OUT_OF_MEMORY, OutOfMemory, nullptr);
	EXPECT_EQ(pOld, pBlock);
	EXPECT_STREQ("abc", static_cast<char *>(pBlock));
	NFree(pBlock);
}

TEST_F(MemoryTest, NullArgumentsFailInArgumentOrder)
{
	char block[4] = {};
	NInt result;
	ExpectNullArgumentFailures({
		{"NAlloc", [] { return NAlloc(1, nullptr); }, PpBlockIsNull, "ppBlock"},
		{"NCAlloc", [] { return NCAlloc(1, nullptr); }, PpBlockIsNull, "ppBlock"},
		{"NReAlloc", [] { return NReAlloc(nullptr, 1); }, PpBlockIsNull, "ppBlock"},
		{"NCopy destination first", [] { return NCopy(nullptr, nullptr, 1); }, PDstBlockIsNull, "pDstBlock"},
		{"NCopy source", [&] { return NCopy(block, nullptr, 1); }, PSrcBlockIsNull, "pSrcBlock"},
		{"NMove destination first", [] { return NMove(nullptr, nullptr, 1); }, PDstBlockIsNull, "pDstBlock"},
		{"NMove source", [&] { return NMove(block, nullptr, 1); }, PSrcBlockIsNull, "pSrcBlock"},
		{"NFill", [] { return NFill(nullptr, 0, 1); }, PBlockIsNull, "pBlock"},
		{"NFillByteRow", [] { return NFillByteRow(nullptr, 0, 1); }, PBlockIsNull, "pBlock"},
		{"NCompare result first", [] { return NCompare(nullptr, nullptr, 0, nullptr); }, PResultIsNull, "pResult"},
		{"NCompare first block", [&] { return NCompare(nullptr, nullptr, 1, &result); }, PBlock1IsNull, "pBlock1"},
		{"NCompare second block", [&] { return NCompare(block, nullptr, 1, &result); }, PBlock2IsNull, "pBlock2"},
		{"NCopyRowRaw after the size", [&] { return NCopyRowRaw(nullptr, block, 1, 4); }, PDstBlockIsNull, "pDstBlock"},
		{"NClearRowRaw after the size", [] { return NClearRowRaw(nullptr, 1, 4); }, PBlockIsNull, "pBlock"},
		{"NFillUInt16Row", [] { return NFillUInt16Row(nullptr, 0, 1); }, PRowIsNull, "pRow"},
		{"NFillDoubleRow", [] { return NFillDoubleRow(nullptr, 0, 1); }, PRowIsNull, "pRow"},
	});
}

TEST_F(MemoryTest, ZeroSizesSucceedWhateverThePointers)
{
	NInt result = 5;
	EXPECT_EQ(N_OK, NCopy(nullptr, nullptr, 0));
	EXPECT_EQ(N_OK, NMove(nullptr, nullptr, 0));
	EXPECT_EQ(N_OK, NFill(nullptr, 0, 0));
	EXPECT_EQ(N_OK, NCompare(nullptr, nullptr, 0, &result));
	EXPECT_EQ(0, result);
	EXPECT_EQ(N_OK, NFillUInt16Row(nullptr, 0, 0));
	EXPECT_EQ(N_OK, NCopyRowRaw(nullptr, nullptr, 0, 4));
	EXPECT_NO_LAST_ERROR();
}

TEST_F(MemoryTest, MoveHandlesOverlapAndFillUsesTheLowByte)
{
	char text[] = "abcdefgh";
	EXPECT_EQ(N_OK, NMove(text + 2, text, 5));
	EXPECT_STREQ("ababcdeh", text);
	EXPECT_EQ(N_OK, NFill(text, 0x1234, 3));
	EXPECT_EQ(0, std::memcmp(text, "\x34\x34\x34" "bcdeh", 8));
}

TEST_F(MemoryTest, CompareOrdersByTheFirstDifferingUnsignedByte)
{
	struct Case
	{
		std::vector<unsigned char> block1, block2;
		NInt expected;
	};
	const Case cases[] = {
		{{1, 2, 3, 0x64}, {1, 2, 3, 0x65}, -1},
		{{0x80, 0, 0, 0}, {0x7F, 0, 0, 0}, 1},
		{{1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0},
		{{1, 2, 3, 4, 5, 0xFF, 7}, {1, 2, 3, 4, 5, 0x01, 0}, 1},
		{{9, 9, 9, 9, 9, 9, 9, 9, 0x00}, {9, 9, 9, 9, 9, 9, 9, 9, 0xFF}, -1},
	};
	for (const Case &c : cases)
	{
		NInt result = 99;
		EXPECT_EQ(N_OK, NCompare(c.block1.data(), c.block2.data(), c.block1.size(), &result));
		EXPECT_EQ(c.expected, result) << "first bytes " << int(c.block1[0]) << " / " << int(c.block2[0]);
	}
}

TEST_F(MemoryTest, RowsRefuseByteSizesBeyond32Bits)
{
	char block[16] = {};
	void *pBlock = block;
	const std::vector<std::pair<const char *, std::function<NResult()>>> calls = {
		{"NAllocRowRaw", [&] { return NAllocRowRaw(0x40000000, 4, &pBlock); }},
		{"NCAllocRowRaw", [&] { return NCAllocRowRaw(0x40000000, 4, &pBlock); }},
		{"NReAllocRowRaw", [&] { return NReAllocRowRaw(&pBlock, 0x40000000, 4); }},
		{"NCopyRowRaw", [&] { return NCopyRowRaw(block, block, 0x40000000, 4); }},
		{"NMoveRowRaw", [&] { return NMoveRowRaw(block, block, 0x40000000, 4); }},
		{"NClearRowRaw", [&] { return NClearRowRaw(block, 0x40000000, 4); }},
		{"NCopyRowRaw 64-bit count", [&] { return NCopyRowRaw(block, block, 0x100000001, 1); }},
	};
	for (const auto &[name, call] : calls)
	{
		SCOPED_TRACE(name);
		NErrorClear();
		EXPECT_EQ(N_E_OVERFLOW, call());
		EXPECT_LAST_ERROR(N_E_OVERFLOW, Overflow, nullptr);
	}
}

TEST_F(MemoryTest, RowAllocationAsksTheHeapForTheRowsByteSize)
{
	void *pBlock = nullptr;
	{
		auto failure = KitTest::AllocationFailure::AboveSize(0xFFFFFFFB);
		EXPECT_EQ(N_E_OUT_OF_MEMORY, NAllocRowRaw(0x3FFFFFFF, 4, &pBlock));
		EXPECT_LAST_ERROR(N_E_OUT_OF_MEMORY, OutOfMemory, nullptr);
		EXPECT_EQ(nullptr, pBlock);
	}
	{
		auto failure = KitTest::AllocationFailure::AboveSize(12);
		EXPECT_EQ(N_OK, NAllocRowRaw(3, 4, &pBlock));
		NFree(pBlock);
		EXPECT_EQ(N_E_OUT_OF_MEMORY, NCAllocRowRaw(13, 1, &pBlock));
	}
}

TEST_F(MemoryTest, ZeroElementSizeMakesAnEmptyRow)
{
	void *pBlock = nullptr;
	EXPECT_EQ(N_OK, NAllocRowRaw(0xFFFFFFFF, 0, &pBlock));
	NFree(pBlock);
	EXPECT_EQ(N_OK, NCopyRowRaw(nullptr, nullptr, 1000, 0));
	EXPECT_EQ(N_OK, NClearRowRaw(nullptr, 1000, 0));
	char dst[1];
	EXPECT_EQ(7, NCopyRowRawDst("x", 7, 0, dst, 7));
	EXPECT_EQ(N_OK, NAlignedOffsetAllocRowRaw(0xFFFFFFFF, 16, 5, 0, &pBlock));
	NAlignedFree(pBlock);
	EXPECT_NO_LAST_ERROR();
}

TEST_F(MemoryTest, ElementFillsWriteExactlyCountElements)
{
	NUInt16 row16[4] = {0, 0, 0, 0xEEEE};
	EXPECT_EQ(N_OK, NFillUInt16Row(row16, 0xABCD, 3));
	EXPECT_EQ((std::vector<NUInt16>{0xABCD, 0xABCD, 0xABCD, 0xEEEE}), std::vector<NUInt16>(row16, row16 + 4));

	NUInt64 row64[3] = {0, 0, 7};
	EXPECT_EQ(N_OK, NFillUInt64Row(row64, 0x0123456789ABCDEFull, 2));
	EXPECT_EQ((std::vector<NUInt64>{0x0123456789ABCDEFull, 0x0123456789ABCDEFull, 7}), std::vector<NUInt64>(row64, row64 + 3));

	NDouble rowDouble[3] = {0, 0, 0};
	EXPECT_EQ(N_OK, NFillDoubleRow(rowDouble, -2.5, 3));
	EXPECT_EQ((std::vector<NDouble>{-2.5, -2.5, -2.5}), std::vector<NDouble>(rowDouble, rowDouble + 3));

	NInt32 row32[2] = {0, 0};
	EXPECT_EQ(N_OK, NFillInt32Row(row32, -1, 2));
	EXPECT_EQ(-1, row32[1]);
}

TEST_F(MemoryTest, ElementFillsTestTheCountBeforeTheRow)
{
	struct Case
	{
		const char *name;
		std::function<NResult(NSizeType)> fill;
		NSizeType largestCount;
	};
	const Case cases[] = {
		{"16-bit", [](NSizeType count) { return NFillUInt16Row(nullptr, 1, count); }, 0x7FFFFFFF},
		{"32-bit", [](NSizeType count) { return NFillUInt32Row(nullptr, 1, count); }, 0x3FFFFFFF},
		{"64-bit", [](NSizeType count) { return NFillUInt64Row(nullptr, 1, count); }, 0x1FFFFFFF},
		{"double", [](NSizeType count) { return NFillDoubleRow(nullptr, 1, count); }, 0x1FFFFFFF},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		EXPECT_EQ(N_E_OVERFLOW, c.fill(c.largestCount + 1));
		EXPECT_LAST_ERROR(N_E_OVERFLOW, Overflow, nullptr);
		EXPECT_EQ(N_E_OVERFLOW, c.fill(static_cast<NSizeType>(-1)));
		EXPECT_EQ(N_E_ARGUMENT_NULL, c.fill(c.largestCount));
		EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PRowIsNull, "pRow");
	}
}

TEST_F(MemoryTest, CopyRowRawDstMeasuresAndRefusesShortRows)
{
	const NInt32 src[3] = {1, 2, 3};
	NInt32 dst[3] = {9, 9, 9};
	EXPECT_EQ(3, NCopyRowRawDst(src, 3, sizeof(NInt32), nullptr, 0));
	EXPECT_EQ(N_E_ARGUMENT, NCopyRowRawDst(src, 3, sizeof(NInt32), dst, 2));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, DstLengthIsInsufficient, nullptr);
	EXPECT_EQ((std::vector<NInt32>{9, 9, 9}), std::vector<NInt32>(dst, dst + 3));
	EXPECT_EQ(3, NCopyRowRawDst(src, 3, sizeof(NInt32), dst, 3));
	EXPECT_EQ((std::vector<NInt32>{1, 2, 3}), std::vector<NInt32>(dst, dst + 3));
	EXPECT_EQ(0, NCopyRowRawDst(nullptr, 0, 4, nullptr, 0));
}

TEST_F(MemoryTest, CopyAndCloneOfRowsCheckInOrder)
{
	const char src[4] = "abc";
	char dst[4];
	void *pClone = reinterpret_cast<void *>(1);
	struct Case
	{
		const char *name;
		std::function<NResult()> call;
		NResult code;
		const char *message;
		const char *param;
	};
	const Case cases[] = {
		{"negative source length before NULL source", [&] { return NCopyRowRawDst(nullptr, -1, 1, nullptr, -1); },
			N_E_ARGUMENT_OUT_OF_RANGE, SrcLengthIsLessThanZero, "srcLength"},
		{"NULL source", [&] { return NCopyRowRawDst(nullptr, 2, 1, nullptr, -1); }, N_E_ARGUMENT_NULL, PSrcRowIsNull,
			"pSrcRow"},
		{"overflow before the destination", [&] { return NCopyRowRawDst(src, 0x40000000, 4, nullptr, -1); },
			N_E_OVERFLOW, Overflow, nullptr},
		{"negative destination length", [&] { return NCopyRowRawDst(src, 2, 1, dst, -1); },
			N_E_ARGUMENT_OUT_OF_RANGE, DstLengthIsLessThanZero, "dstLength"},
		{"clone: negative length first", [&] { return NCloneRowRaw(src, -1, 1, nullptr); },
			N_E_ARGUMENT_OUT_OF_RANGE, SrcLengthIsLessThanZero, "srcLength"},
		{"clone: NULL source", [&] { return NCloneRowRaw(nullptr, 1, 1, &pClone); }, N_E_ARGUMENT_NULL, PSrcRowIsNull,
			"pSrcRow"},
		{"clone: NULL out-pointer", [&] { return NCloneRowRaw(src, 1, 1, nullptr); }, N_E_ARGUMENT_NULL,
			PpDstRowIsNull, "ppDstRow"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		NErrorClear();
		EXPECT_EQ(c.code, c.call());
		EXPECT_LAST_ERROR(c.code, c.message, c.param);
	}
}

TEST_F(MemoryTest, CloneCopiesIntoANewBlockAndLeavesNothingOnFailure)
{
	const NUInt16 src[3] = {10, 20, 30};
	void *pClone = nullptr;
	EXPECT_EQ(3, NCloneRowRaw(src, 3, sizeof(NUInt16), &pClone));
	EXPECT_EQ(0, std::memcmp(pClone, src, sizeof(src)));
	NFree(pClone);

	auto failure = KitTest::AllocationFailure::After(0);
	pClone = reinterpret_cast<void *>(1);
	EXPECT_EQ(N_E_OUT_OF_MEMORY, NCloneRowRaw(src, 3, sizeof(NUInt16), &pClone));
	EXPECT_LAST_ERROR(N_E_OUT_OF_MEMORY, OutOfMemory, nullptr);
	EXPECT_EQ(nullptr, pClone);
}

TEST_F(MemoryTest, AlignedBlocksHonourAlignmentAndOffset)
{
	struct Case
	{
		NSizeType size, alignment, offset, effectiveAlignment;
	};
	const Case cases[] = {
		{64, 16, 4, 16}, {64, 0, 0, 4}, {64, 0, 3, 4}, {10, 2, 1, 4}, {1, 4096, 1, 4096},
		{100, 64, 37, 64}, {0, 8, 0, 8}, {33, 32, 33, 32}, {5, 1, 2, 4},
	};
	for (bool zeroFill : {false, true})
	{
		for (const Case &c : cases)
		{
			SCOPED_TRACE(testing::Message() << "size " << c.size << " alignment " << c.alignment << " offset " << c.offset
				<< (zeroFill ? " zero-filled" : ""));
			void *pBlock = nullptr;
			const NResult result = zeroFill ? NAlignedOffsetCAlloc(c.size, c.alignment, c.offset, &pBlock)
				: NAlignedOffsetAlloc(c.size, c.alignment, c.offset, &pBlock);
			ASSERT_EQ(N_OK, result);
			ASSERT_NE(nullptr, pBlock);
			EXPECT_EQ(0u, (reinterpret_cast<NUIntPtr>(pBlock) + c.offset) % c.effectiveAlignment);
			if (zeroFill)
			{
				EXPECT_EQ(std::vector<char>(c.size, 0), std::vector<char>(static_cast<char *>(pBlock),
					static_cast<char *>(pBlock) + c.size));
			}
			std::memset(pBlock, 0x5A, c.size);
			NAlignedFree(pBlock);
		}
	}
	NAlignedFree(nullptr);
}

TEST_F(MemoryTest, AlignedAllocationRefusesBadArguments)
{
	void *pBlock = reinterpret_cast<void *>(1);
	EXPECT_EQ(N_E_ARGUMENT_NULL, NAlignedOffsetAlloc(8, 16, 0, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PpBlockIsNull, "ppBlock");
	EXPECT_EQ(N_E_ARGUMENT, NAlignedOffsetAlloc(8, 12, 0, &pBlock));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, AlignmentMustBePowerOf2, nullptr);
	EXPECT_EQ(nullptr, pBlock);
	EXPECT_EQ(N_E_ARGUMENT, NAlignedOffsetAlloc(8, 16, 9, &pBlock));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, OffsetIsInvalid, "offset");
	EXPECT_EQ(N_E_OVERFLOW, NAlignedOffsetAlloc(0xFFFFFFF0, 16, 0, &pBlock));
	EXPECT_LAST_ERROR(N_E_OVERFLOW, Overflow, nullptr);
	EXPECT_EQ(N_E_OVERFLOW, NAlignedOffsetAlloc(8, NSizeType(1) << 40, 0, &pBlock));
	EXPECT_EQ(N_E_OVERFLOW, NAlignedOffsetAllocRowRaw(0x40000000, 16, 0, 4, &pBlock));
	EXPECT_EQ(N_E_OVERFLOW, NAlignedOffsetCAllocRowRaw(1, 16, 0x40000000, 4, &pBlock));
	{
		auto failure = KitTest::AllocationFailure::After(0);
		EXPECT_EQ(N_E_OUT_OF_MEMORY, NAlignedOffsetAlloc(8, 16, 0, &pBlock));
		EXPECT_LAST_ERROR(N_E_OUT_OF_MEMORY, OutOfMemory, nullptr);
	}
	EXPECT_EQ(nullptr, pBlock);
}

TEST_F(MemoryTest, AlignedRowsMeasureSizeAndOffsetInElements)
{
	void *pBlock = nullptr;
	ASSERT_EQ(N_OK, NAlignedOffsetCAllocRowRaw(10, 64, 3, sizeof(NUInt32), &pBlock));
	EXPECT_EQ(0u, (reinterpret_cast<NUIntPtr>(pBlock) + 3 * sizeof(NUInt32)) % 64);
	static_cast<NUInt32 *>(pBlock)[9] = 7;
	ASSERT_EQ(N_OK, NAlignedOffsetReAllocRowRaw(&pBlock, 20, 128, 1, sizeof(NUInt32)));
	EXPECT_EQ(0u, (reinterpret_cast<NUIntPtr>(pBlock) + sizeof(NUInt32)) % 128);
	EXPECT_EQ(7u, static_cast<NUInt32 *>(pBlock)[9]);
	NAlignedFree(pBlock);
}

TEST_F(MemoryTest, AlignedReAllocKeepsTheSmallerSizeAndAlwaysReleasesTheOldBlock)
{
	void *pBlock = nullptr;
	ASSERT_EQ(N_OK, NAlignedOffsetAlloc(100, 32, 0, &pBlock));
	for (int i = 0; i < 100; ++i) static_cast<unsigned char *>(pBlock)[i] = static_cast<unsigned char>(i);

	ASSERT_EQ(N_OK, NAlignedOffsetReAlloc(&pBlock, 50, 16, 8));
	EXPECT_EQ(0u, (reinterpret_cast<NUIntPtr>(pBlock) + 8) % 16);
	for (int i = 0; i < 50; ++i) ASSERT_EQ(i, static_cast<unsigned char *>(pBlock)[i]);

	ASSERT_EQ(N_OK, NAlignedOffsetReAlloc(&pBlock, 200, 16, 0));
	for (int i = 0; i < 50; ++i) ASSERT_EQ(i, static_cast<unsigned char *>(pBlock)[i]);
	std::memset(pBlock, 0, 200);

	{
		auto failure = KitTest::AllocationFailure::After(0);
		EXPECT_EQ(N_E_OUT_OF_MEMORY, NAlignedOffsetReAlloc(&pBlock, 300, 16, 0));
	}
	EXPECT_EQ(nullptr, pBlock);

	ASSERT_EQ(N_OK, NAlignedOffsetReAlloc(&pBlock, 10, 0, 0));
	EXPECT_EQ(N_OK, NAlignedOffsetReAlloc(&pBlock, 0, 16, 0));
	EXPECT_EQ(nullptr, pBlock);
	EXPECT_EQ(N_E_ARGUMENT_NULL, NAlignedOffsetReAlloc(nullptr, 10, 16, 0));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PpBlockIsNull, "ppBlock");
}

}

} // namespace MemoryCases
