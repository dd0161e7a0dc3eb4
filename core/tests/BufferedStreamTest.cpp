/*
 * Checks a buffering stream and a callback-driven stream through their C functions. The fixture
 * stacks three streams: calls enter the buffered stream, which hands work to a custom stream whose
 * callbacks count reads, writes and flushes and forward them to a memory stream. Tests compare the
 * position and data seen from the top with the memory stream's position, its content and the
 * counts, which shows when bytes are held back. Make has to run before a test uses the buffered
 * stream. Creation checks and the custom stream's callback rules are tested without the fixture.
 */
#include <NCustomStream.h>
#include <NMemoryStream.h>

#include "KitMessages.h"
#include "KitTest.h"
#include "StreamTestSupport.h"

#include <string.h>

namespace BufferedStreamCases
{

namespace {

namespace M = KitMessages::Streams;
using KitTest::Bytes;
using KitTest::ContentOf;
using KitTest::Object;
using KitTest::PositionOf;
using KitTest::Sequence;

// A buffered stream of four bytes over a memory stream, with counts of the
// inner stream's reads, writes and flushes (the memory stream is wrapped in
// a custom stream that counts and forwards).
class BufferedStreamTest : public ::testing::Test
{
protected:
	// Passed to the callbacks as their untyped pointer, since lambdas without captures can reach
	// the fixture's state no other way.
	struct Counts
	{
		HNStream hMemory = nullptr;
		int reads = 0;
		int writes = 0;
		int flushes = 0;
	};

	// Builds the stack from the bottom up. It returns void because the ASSERT macros need that.
	void Make(const Bytes &content, NSSizeType bufferSize = 4)
	{
		memory_ = KitTest::MemoryStreamWith(content);
		counts_.hMemory = memory_.get();
		HNCustomStream hInner = nullptr;
		ASSERT_EQ(NCustomStreamCreate(NTrue, NTrue, NTrue,
			[](void *p) noexcept { static_cast<Counts *>(p)->flushes++; return NStreamFlush(Mem(p)); },
			[](void *p, NLong *pValue) noexcept { return NStreamGetLength(Mem(p), pValue); },
			[](void *p, NLong value) noexcept { return NStreamSetLength(Mem(p), value); },
			[](void *p, NLong *pValue) noexcept { return NStreamGetPosition(Mem(p), pValue); },
			[](void *p, NLong value) noexcept { return NStreamSetPosition(Mem(p), value); },
			[](void *p, NLong offset, NSeekOrigin origin) noexcept { return NStreamSeek(Mem(p), offset, origin); },
			[](void *p, NInt *pValue) noexcept { static_cast<Counts *>(p)->reads++; return NStreamReadByte(Mem(p), pValue); },
			[](void *p, void *pBuffer, NSizeType count, NSizeType *pCountRead) noexcept {
				// Single-byte and block reads share one count, so the tests don't depend on which
				// of the two the buffer uses to fill itself.
				static_cast<Counts *>(p)->reads++;
				return NStreamRead(Mem(p), pBuffer, count, pCountRead);
			},
			[](void *p, NByte value) noexcept { static_cast<Counts *>(p)->writes++; return NStreamWriteByte(Mem(p), value); },
			[](void *p, const void *pBuffer, NSizeType count) noexcept {
				static_cast<Counts *>(p)->writes++;
				return NStreamWrite(Mem(p), pBuffer, count);
			},
			&counts_, &hInner), N_OK);
		HNBufferedStream hStream = nullptr;
		// NTrue hands the counting stream over to the buffered stream, so the fixture keeps no
		// handle of its own to free.
		ASSERT_EQ(NBufferedStreamCreate(hInner, NTrue, bufferSize, &hStream), N_OK);
		buffered_.reset(hStream);
	}

	static HNStream Mem(void *p) { return static_cast<Counts *>(p)->hMemory; }

	// Asks the memory stream directly, past the buffer and the counts. With unread bytes in the
	// buffer it runs ahead of the logical position.
	NLong InnerPosition() { return PositionOf(memory_.get()); }

	NInt ReadByte()
	{
		// -2 is neither a byte nor the -1 that marks the end, so an output that was not written
		// shows up.
		NInt value = -2;
		EXPECT_EQ(NStreamReadByte(buffered_.get(), &value), N_OK);
		return value;
	}

	Object memory_;
	// Declared before buffered_ so that it is still alive when freeing that stream writes and
	// flushes through the callbacks.
	Counts counts_;
	Object buffered_; // freed before memory_: declared after it
};

TEST_F(BufferedStreamTest, ReadsFillTheBufferAndLargeReadsGoStraightThrough)
{
	Make(Sequence(10));
	EXPECT_EQ(ReadByte(), 0);
	// One byte was asked for, but the whole buffer of four was filled.
	EXPECT_EQ(InnerPosition(), 4);
	EXPECT_EQ(PositionOf(buffered_.get()), 1);
	Bytes bytes(8);
	NSizeType countRead = 0;
	ASSERT_EQ(NStreamRead(buffered_.get(), bytes.data(), 8, &countRead), N_OK);
	EXPECT_EQ(countRead, 8u);
	EXPECT_EQ(bytes, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
	// Bytes 1 to 3 come from the buffer. The other five are at least a buffer's worth and are read
	// directly, taking the inner stream from 4 to 9. Refilling the buffer for the last of them
	// would have moved it to 10.
	EXPECT_EQ(InnerPosition(), 9);
	EXPECT_EQ(counts_.reads, 2);
	ASSERT_EQ(NStreamRead(buffered_.get(), bytes.data(), 8, &countRead), N_OK);
	// Only byte 9 is left, so the read comes up short and still succeeds.
	EXPECT_EQ(countRead, 1u);
	EXPECT_EQ(ReadByte(), -1);
}

TEST_F(BufferedStreamTest, SeekKeepsBufferedBytesItLandsIn)
{
	Make(Sequence(10));
	EXPECT_EQ(ReadByte(), 0);
	// The buffer holds bytes 0 to 3, so landing on 2 just moves within it; the read count stays at
	// 1 until they are used up.
	ASSERT_EQ(NStreamSeek(buffered_.get(), 2, nsoBegin), N_OK);
	EXPECT_EQ(PositionOf(buffered_.get()), 2);
	EXPECT_EQ(ReadByte(), 2);
	EXPECT_EQ(ReadByte(), 3);
	EXPECT_EQ(counts_.reads, 1);

	// Relative seeks count from the logical position, not the inner one.
	ASSERT_EQ(NStreamSeek(buffered_.get(), -3, nsoCurrent), N_OK);
	EXPECT_EQ(ReadByte(), 1);
	// The logical position was 4, so -3 leads to byte 1. The buffer had been read to its end, and
	// going back costs a new read, which loads bytes 1 to 4.
	EXPECT_EQ(counts_.reads, 2);
	// Seeking to where it stands keeps the unread bytes.
	ASSERT_EQ(NStreamSeek(buffered_.get(), 0, nsoCurrent), N_OK);
	// The inner stream stands at 5 here; a seek that counted from there would give byte 5 instead
	// of 2.
	EXPECT_EQ(ReadByte(), 2);
	EXPECT_EQ(counts_.reads, 2);

	ASSERT_EQ(NStreamSeek(buffered_.get(), 7, nsoBegin), N_OK);
	// Byte 7 lies outside the buffered 1 to 4, so the buffer is dropped and the inner stream
	// itself is moved.
	EXPECT_EQ(InnerPosition(), 7);
	EXPECT_EQ(ReadByte(), 7);
	EXPECT_EQ(counts_.reads, 3);
	// An offset from the end counts backward: 10 - 1 = 9, the last byte. A positive offset does
	// not go past the end.
	ASSERT_EQ(NStreamSeek(buffered_.get(), 1, nsoEnd), N_OK);
	EXPECT_EQ(ReadByte(), 9);
	EXPECT_EQ(NStreamSeek(buffered_.get(), 0, static_cast<NSeekOrigin>(3)), N_E_INVALID_ENUM_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_INVALID_ENUM_ARGUMENT, M::OriginIsInvalid, "origin");
}

TEST_F(BufferedStreamTest, FlushGivesBackUnreadBytes)
{
	Make(Sequence(10));
	EXPECT_EQ(ReadByte(), 0);
	ASSERT_EQ(NStreamFlush(buffered_.get()), N_OK);
	// Three of the four bytes fetched were unread, so the inner stream is moved back from 4 to 1,
	// where the caller believes it stands.
	EXPECT_EQ(InnerPosition(), 1);
	// Nothing was written, so the flush is not passed on to the inner stream.
	EXPECT_EQ(counts_.flushes, 0);
	EXPECT_EQ(ReadByte(), 1);
}

TEST_F(BufferedStreamTest, SmallWritesGatherAndLargeOnesGoStraightThrough)
{
	Make({});
	for (NByte b : {10, 11, 12}) ASSERT_EQ(NStreamWriteByte(buffered_.get(), b), N_OK);
	// Three bytes fit in the buffer of four, so nothing has reached the inner stream yet, though
	// the logical position already counts them.
	EXPECT_EQ(counts_.writes, 0);
	EXPECT_TRUE(ContentOf(memory_.get()).empty());
	EXPECT_EQ(PositionOf(buffered_.get()), 3);
	NLong length = 0;
	// Asking for the length pushes the pending bytes out first; otherwise the inner stream would
	// answer 0 instead of 3.
	ASSERT_EQ(NStreamGetLength(buffered_.get(), &length), N_OK);
	EXPECT_EQ(length, 3);
	EXPECT_EQ(counts_.writes, 1);
	EXPECT_EQ(counts_.flushes, 1);

	ASSERT_EQ(NStreamWrite(buffered_.get(), Sequence(10).data(), 10), N_OK);
	// The buffer was empty and ten bytes exceed it, so they go out in a single write without being
	// copied through in pieces.
	EXPECT_EQ(counts_.writes, 2);
	EXPECT_EQ(ContentOf(memory_.get()).size(), 13u);

	// Pending bytes fill the buffer first; the rest goes on.
	ASSERT_EQ(NStreamWrite(buffered_.get(), Sequence(2).data(), 2), N_OK);
	ASSERT_EQ(NStreamWrite(buffered_.get(), Sequence(5).data(), 5), N_OK);
	// Two pending bytes and the first two of the five fill the buffer and leave as one write. The
	// other three wait, and the position is 13 + 2 + 5 = 20.
	EXPECT_EQ(counts_.writes, 3);
	EXPECT_EQ(PositionOf(buffered_.get()), 20);
	ASSERT_EQ(NStreamFlush(buffered_.get()), N_OK);
	Bytes expected{10, 11, 12};
	for (NByte b : Sequence(10)) expected.push_back(b);
	for (NByte b : {0, 1, 0, 1, 2, 3, 4}) expected.push_back(b);
	EXPECT_EQ(ContentOf(memory_.get()), expected);
}

TEST_F(BufferedStreamTest, WritingAfterReadingWritesAtTheLogicalPosition)
{
	Make(Sequence(10));
	EXPECT_EQ(ReadByte(), 0);
	// The inner stream stands at 4 after filling the buffer. It has to be moved back to 1 before
	// the write, or 0xAA would replace byte 4.
	ASSERT_EQ(NStreamWriteByte(buffered_.get(), 0xAA), N_OK);
	// The read needs the pending byte written out first; it then goes on behind it at 2.
	EXPECT_EQ(ReadByte(), 2);
	ASSERT_EQ(NStreamSetLength(buffered_.get(), 5), N_OK);
	EXPECT_EQ(ContentOf(memory_.get()), (Bytes{0, 0xAA, 2, 3, 4}));
	ASSERT_EQ(NStreamSetPosition(buffered_.get(), 4), N_OK);
	EXPECT_EQ(ReadByte(), 4);
}

TEST_F(BufferedStreamTest, FreeingWritesPendingBytesOutFirst)
{
	Make({});
	ASSERT_EQ(NStreamWrite(buffered_.get(), "abc", 3), N_OK);
	EXPECT_TRUE(ContentOf(memory_.get()).empty());
	// Freeing writes and flushes, yet must not disturb the error the caller had recorded; this one
	// has to survive it.
	NErrorSetLastA(N_E_FAILED, "the caller's", nullptr, 0, nullptr, NFalse);
	buffered_.reset(); // frees the owned counting stream too, after its flush
	EXPECT_LAST_ERROR(N_E_FAILED, "the caller's", nullptr);
	EXPECT_EQ(ContentOf(memory_.get()), (Bytes{'a', 'b', 'c'}));
	EXPECT_EQ(counts_.flushes, 1);
	// Clears the planted error so that it doesn't carry over into later tests.
	NErrorClear();
}

TEST(BufferedStream, CreationChecks)
{
	// Starts as a made-up non-null handle, so the check for null proves that the failed creation
	// wrote the output.
	HNBufferedStream hStream = reinterpret_cast<HNBufferedStream>(1);
	EXPECT_EQ(NBufferedStreamCreate(nullptr, NFalse, 4, &hStream), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::HInnerStreamIsNull, "hInnerStream");
	EXPECT_EQ(hStream, nullptr);
	Bytes block(4);
	HNMemoryStream hReadOnly = nullptr;
	ASSERT_EQ(NMemoryStreamCreateReadOnlyFromBuffer(block.data(), 4, &hReadOnly), N_OK);
	Object readOnly(hReadOnly);
	EXPECT_EQ(NBufferedStreamCreate(hReadOnly, NFalse, 0, &hStream), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, M::BufferSizeIsLessThanOne, "bufferSize");
	// The sum is made in NSSizeType because adding 1 to the largest 32-bit value would overflow an
	// int.
	EXPECT_EQ(NBufferedStreamCreate(hReadOnly, NFalse, NSSizeType{N_INT32_MAX} + 1, &hStream), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, M::BufferSizeIsLargerThanMaxInt, "bufferSize");
	EXPECT_EQ(NBufferedStreamCreate(hReadOnly, NFalse, 4, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PhStreamIsNull, "phStream");

	ASSERT_EQ(NBufferedStreamCreateDefault(hReadOnly, NFalse, &hStream), N_OK);
	Object buffered(hStream);
	// The buffer refuses at once what its read-only inner stream could not take later.
	EXPECT_EQ(NStreamWriteByte(hStream, 1), N_E_NOT_SUPPORTED);
	EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, M::DoesNotSupportWriting, nullptr);
	NInt value = 0;
	EXPECT_EQ(NStreamReadByte(hStream, &value), N_OK);
	EXPECT_EQ(value, 0);

	// A stream that has an owner cannot be owned again; the failed creation
	// leaves it to its owner.
	HNBufferedStream hOther = nullptr;
	// Succeeds although another buffered stream already uses this inner stream, because that one
	// was created without taking ownership.
	EXPECT_EQ(NBufferedStreamCreate(hReadOnly, NTrue, 4, &hOther), N_OK);
	EXPECT_EQ(NBufferedStreamCreate(hReadOnly, NTrue, 4, &hStream), N_E_ARGUMENT);
	EXPECT_EQ(hStream, nullptr);
	HNObject hOwner = nullptr;
	EXPECT_EQ(NObjectGetOwner(hReadOnly, &hOwner), N_OK);
	EXPECT_EQ(hOwner, hOther);
	buffered.reset();
	// hOther owns the read-only stream by now. Without this release both the wrapper and hOther
	// would free it.
	readOnly.release();
	NObjectFree(hOther); // and with it the stream it owns
}

TEST(CustomStream, CallbacksAreRequiredAndResultsPassed)
{
	int seeks = 0;
	// A positive result that is not N_OK, to show below how the stream reports it.
	const NCustomStreamFlushProc flush = [](void *) noexcept -> NResult { return 3; };
	const NCustomStreamGetLengthProc getLength = [](void *, NLong *pValue) noexcept { *pValue = 42; return N_OK; };
	const NCustomStreamSetLengthProc setLength = [](void *, NLong) noexcept { return N_OK; };
	const NCustomStreamGetPositionProc getPosition = [](void *, NLong *pValue) noexcept { *pValue = 0; return N_OK; };
	const NCustomStreamSetPositionProc setPosition = [](void *, NLong) noexcept { return N_OK; };
	const NCustomStreamSeekProc seek = [](void *p, NLong, NSeekOrigin) noexcept { (*static_cast<int *>(p))++; return N_OK; };
	const NCustomStreamReadByteProc readByte = [](void *, NInt *pValue) noexcept { *pValue = -1; return N_OK; };
	const NCustomStreamReadProc read = [](void *, void *, NSizeType, NSizeType *pCountRead) noexcept { *pCountRead = 0; return N_OK; };
	// Fails on purpose: the error code has to reach the caller of NStreamWrite unchanged.
	const NCustomStreamWriteProc write = [](void *, const void *, NSizeType) noexcept { return N_E_IO; };
	const NCustomStreamWriteByteProc writeByte = [](void *, NByte) noexcept { return N_OK; };

	HNCustomStream hStream = reinterpret_cast<HNCustomStream>(1);
	// Leaves out one callback, which is enough for creation to be refused with that parameter's
	// name and a null handle.
	EXPECT_EQ(NCustomStreamCreate(NTrue, NFalse, NTrue, flush, getLength, setLength, getPosition, setPosition, seek,
		readByte, read, nullptr, write, &seeks, &hStream), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PWriteByteIsNull, "pWriteByte");
	EXPECT_EQ(hStream, nullptr);
	ASSERT_EQ(NCustomStreamCreate(NTrue, NTrue, NTrue, flush, getLength, setLength, getPosition, setPosition, seek,
		readByte, read, writeByte, write, &seeks, &hStream), N_OK);
	Object stream(hStream);
	EXPECT_EQ(NStreamFlush(hStream), N_OK); // a positive result is success
	NLong length = 0;
	EXPECT_EQ(NStreamGetLength(hStream, &length), N_OK);
	EXPECT_EQ(length, 42);
	EXPECT_EQ(NStreamWrite(hStream, "x", 1), N_E_IO);
	EXPECT_EQ(NStreamSeek(hStream, 0, static_cast<NSeekOrigin>(3)), N_E_INVALID_ENUM_ARGUMENT);
	// The invalid origin was refused before the callback ran, so callbacks need not check for it.
	EXPECT_EQ(seeks, 0);
	EXPECT_EQ(NStreamSeek(hStream, 0, nsoEnd), N_OK);
	EXPECT_EQ(seeks, 1);
}

}

} // namespace BufferedStreamCases
