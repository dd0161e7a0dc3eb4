/*
 * These tests check the rules that the stream handle functions apply before an operation reaches
 * the stream behind them. LoggingStream builds a custom stream whose callbacks write their names
 * to a CallLog, so an empty log proves that a bad call was stopped early and a filled one shows
 * what got through. Other tests cover the shared null stream and a size helper that must leave the
 * caller's last error alone. The error state is shared between calls, so each message is checked
 * directly after the call that set it.
 */
#include <NCustomStream.h>
#include <NStreams.h>

#include "KitMessages.h"
#include "KitTest.h"
#include "StreamTestSupport.h"

#include <string>
#include <vector>

namespace StreamCases
{

namespace {

namespace M = KitMessages::Streams;
using KitTest::Object;

// A custom stream whose callbacks log their calls, so that tests see which
// operation the handle API reached.
struct CallLog
{
	std::vector<std::string> calls;
	// What the GetPosition callback reports.
	NLong position = 5;
	// Returned by every callback, so one field decides whether the operations succeed.
	NResult result = N_OK;
};

// Common end of all callbacks. pParam is the CallLog given to the stream at creation.
NResult Log(void *pParam, const char *name)
{
	CallLog *log = static_cast<CallLog *>(pParam);
	log->calls.push_back(name);
	return log->result;
}

// The stream keeps a pointer to the log, so the log has to be declared before the stream and
// outlive it. All callbacks are supplied even for abilities that are switched off, so a call that
// slips past the check is recorded.
Object LoggingStream(CallLog &log, NBool canRead, NBool canWrite, NBool canSeek)
{
	HNCustomStream hStream = nullptr;
	// The lambdas capture nothing, which lets them convert to plain function pointers; their state
	// comes in through p. Those with an out value fill it before logging: length 0, byte -1 for
	// the end and 0 bytes read.
	EXPECT_EQ(NCustomStreamCreate(canRead, canWrite, canSeek,
		[](void *p) noexcept { return Log(p, "Flush"); },
		[](void *p, NLong *pValue) noexcept { *pValue = 0; return Log(p, "GetLength"); },
		[](void *p, NLong) noexcept { return Log(p, "SetLength"); },
		[](void *p, NLong *pValue) noexcept { *pValue = static_cast<CallLog *>(p)->position; return Log(p, "GetPosition"); },
		[](void *p, NLong) noexcept { return Log(p, "SetPosition"); },
		[](void *p, NLong, NSeekOrigin) noexcept { return Log(p, "Seek"); },
		[](void *p, NInt *pValue) noexcept { *pValue = -1; return Log(p, "ReadByte"); },
		[](void *p, void *, NSizeType, NSizeType *pCountRead) noexcept { *pCountRead = 0; return Log(p, "Read"); },
		[](void *p, NByte) noexcept { return Log(p, "WriteByte"); },
		[](void *p, const void *, NSizeType) noexcept { return Log(p, "Write"); },
		&log, &hStream), N_OK);
	return Object(hStream);
}

TEST(Stream, HandleChecksComeFirst)
{
	NBool value;
	EXPECT_EQ(NStreamGetCanRead(nullptr, &value), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::HStreamIsNull, "hStream");
	// The type object is a valid handle but not a stream, so this reaches the type check and not
	// the null check.
	EXPECT_EQ(NStreamFlush(NStreamTypeOf()), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, M::HStreamTypeIsNotExpected, "hStream");
	HNStream hStream = nullptr;
	// The base stream type cannot be instantiated by itself, and the refused create leaves the
	// handle null.
	EXPECT_EQ(NObjectCreate(NStreamTypeOf(), &hStream), N_E_ARGUMENT);
	EXPECT_EQ(hStream, nullptr);
}

TEST(Stream, CapabilitiesAreCheckedBeforeTheOperation)
{
	CallLog log;
	Object none = LoggingStream(log, NFalse, NFalse, NFalse);
	HNStream h = none.get();
	NLong value;
	NInt byte;
	NSizeType countRead;
	char buffer[1];
	struct Case
	{
		NResult result;
		const char *message;
	};
	// The calls run while the array is being filled, in the order written. Only their result codes
	// are kept, and the messages merely label failures, because the last error holds just the
	// latest one.
	const Case cases[] = {
		{NStreamGetLength(h, &value), M::DoesNotSupportSeeking},
		{NStreamSetLength(h, 1), M::DoesNotSupportSeeking},
		{NStreamGetPosition(h, &value), M::DoesNotSupportSeeking},
		{NStreamSetPosition(h, 1), M::DoesNotSupportSeeking},
		{NStreamSeek(h, 1, nsoBegin), M::DoesNotSupportSeeking},
		{NStreamReadByte(h, &byte), M::DoesNotSupportReading},
		{NStreamRead(h, buffer, 1, &countRead), M::DoesNotSupportReading},
		{NStreamWriteByte(h, 1), M::DoesNotSupportWriting},
		{NStreamWrite(h, buffer, 1), M::DoesNotSupportWriting},
	};
	for (const Case &c : cases) EXPECT_EQ(c.result, N_E_NOT_SUPPORTED) << c.message;
	// None of the nine calls may have reached a callback.
	EXPECT_TRUE(log.calls.empty());
	EXPECT_EQ(NStreamWrite(h, buffer, 1), N_E_NOT_SUPPORTED);
	EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, M::DoesNotSupportWriting, nullptr);

	// The out-pointer is tested before the capability, the buffer after it.
	EXPECT_EQ(NStreamRead(h, nullptr, 1, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PCountReadIsNull, "pCountRead");
	EXPECT_EQ(NStreamRead(h, nullptr, 1, &countRead), N_E_NOT_SUPPORTED);
	EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, M::DoesNotSupportReading, nullptr);
	EXPECT_EQ(NStreamFlush(h), N_OK);
	// Flush needs no ability, so it is the one call that gets through to this stream.
	EXPECT_EQ(log.calls, std::vector<std::string>{"Flush"});
}

TEST(Stream, SetLengthChecksSeekThenWriteThenValue)
{
	CallLog log;
	// The names are narrower than the streams: this one lacks only seeking, and seekOnly lacks
	// only writing. The value 1 is valid, so the missing ability is the sole reason for each
	// refusal.
	Object writeOnly = LoggingStream(log, NTrue, NTrue, NFalse);
	EXPECT_EQ(NStreamSetLength(writeOnly.get(), 1), N_E_NOT_SUPPORTED);
	EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, M::DoesNotSupportSeeking, nullptr);
	Object seekOnly = LoggingStream(log, NTrue, NFalse, NTrue);
	EXPECT_EQ(NStreamSetLength(seekOnly.get(), 1), N_E_NOT_SUPPORTED);
	EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, M::DoesNotSupportWriting, nullptr);
	Object all = LoggingStream(log, NTrue, NTrue, NTrue);
	// The value is judged only once the stream can both seek and write, so -1 needs a stream with
	// every ability.
	EXPECT_EQ(NStreamSetLength(all.get(), -1), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, M::ValueIsLessThanZero, "value");
	EXPECT_EQ(NStreamSetPosition(all.get(), -1), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_TRUE(log.calls.empty());
}

TEST(Stream, EmptyReadReachesTheOperationAndHugeCountsAreRefused)
{
	CallLog log;
	Object stream = LoggingStream(log, NTrue, NTrue, NTrue);
	// Starts at 7 so that the 0 checked below must have been written by the call.
	NSizeType countRead = 7;
	// A null buffer is allowed when the count is 0, and the call still goes to the stream instead
	// of being answered early.
	EXPECT_EQ(NStreamRead(stream.get(), nullptr, 0, &countRead), N_OK);
	EXPECT_EQ(countRead, 0u);
	EXPECT_EQ(NStreamWrite(stream.get(), nullptr, 1), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PBufferIsNull, "pBuffer");
	char buffer[1];
	// The sum is formed in NSizeType so that it does not wrap to 0. The count is refused before
	// the one-byte buffer is used, and the log below shows no second Read.
	EXPECT_EQ(NStreamRead(stream.get(), buffer, NSizeType{N_UINT_MAX} + 1, &countRead), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "count is greater than N_UINT_MAX", "count");
	EXPECT_EQ(log.calls, std::vector<std::string>{"Read"});
}

TEST(Stream, EnumerationChecksTakeValuesAsUnsigned)
{
	EXPECT_TRUE(NSeekOriginIsValid(nsoEnd));
	EXPECT_FALSE(NSeekOriginIsValid(static_cast<NSeekOrigin>(3)));
	// As an unsigned number -1 is very large, so an upper bound alone rejects it; a signed
	// comparison with that bound would accept it.
	EXPECT_FALSE(NSeekOriginIsValid(static_cast<NSeekOrigin>(-1)));
	EXPECT_TRUE(NFileAccessIsValid(nfaReadWrite));
	EXPECT_FALSE(NFileAccessIsValid(static_cast<NFileAccess>(0)));
	EXPECT_FALSE(NFileAccessIsValid(static_cast<NFileAccess>(4)));
}

TEST(NullStream, HoldsNothingAndTakesEverything)
{
	HNStream hNull = nullptr;
	ASSERT_EQ(NStreamGetNull(&hNull), N_OK);
	HNStream hAgain = nullptr;
	ASSERT_EQ(NStreamGetNull(&hAgain), N_OK);
	EXPECT_EQ(hNull, hAgain);
	// Freeing the shared stream is refused, which is why hNull is never put in an Object.
	EXPECT_FALSE(NObjectFree(hNull)); // it owns itself

	const char data[4] = {1, 2, 3, 4};
	EXPECT_EQ(NStreamWrite(hNull, data, 4), N_OK);
	EXPECT_EQ(NStreamWriteByte(hNull, 9), N_OK);
	EXPECT_EQ(NStreamSetLength(hNull, 100), N_OK);
	EXPECT_EQ(NStreamSetPosition(hNull, 50), N_OK);
	EXPECT_EQ(NStreamSeek(hNull, 3, nsoEnd), N_OK);
	// Seeded with -1, so the zeros below are written by the getters. Neither the writes, nor the
	// length of 100, nor the position of 50 left a trace.
	NLong length = -1, position = -1;
	EXPECT_EQ(NStreamGetLength(hNull, &length), N_OK);
	EXPECT_EQ(NStreamGetPosition(hNull, &position), N_OK);
	EXPECT_EQ(length, 0);
	EXPECT_EQ(position, 0);
	NInt byte = 0;
	EXPECT_EQ(NStreamReadByte(hNull, &byte), N_OK);
	// -1 stands for the end of the stream, just as a count of 0 does for the block read.
	EXPECT_EQ(byte, -1);
	char buffer[4];
	NSizeType countRead = 9;
	EXPECT_EQ(NStreamRead(hNull, buffer, 4, &countRead), N_OK);
	EXPECT_EQ(countRead, 0u);
	EXPECT_EQ(NStreamGetNull(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, M::PhValueIsNull, "phValue");

	// Unlike the shared one, a null stream made this way belongs to the caller and has to be
	// freed.
	HNStream hOwn = nullptr;
	ASSERT_EQ(NNullStreamCreate(&hOwn), N_OK);
	Object own(hOwn);
	NBool canRead = NFalse, canWrite = NFalse, canSeek = NFalse;
	NStreamGetCanRead(hOwn, &canRead);
	NStreamGetCanWrite(hOwn, &canWrite);
	NStreamGetCanSeek(hOwn, &canSeek);
	EXPECT_TRUE(canRead && canWrite && canSeek);
}

// Collects the codes passed to the error report callback, in order.
struct Reported
{
	std::vector<NResult> codes;
};

TEST(Stream, SizeSincePositionKeepsTheCallersErrorAndReports)
{
	Object stream = KitTest::MemoryStreamWith(KitTest::Sequence(10));
	ASSERT_EQ(NStreamSetPosition(stream.get(), 7), N_OK);
	NUInt size = 99;
	// The position is 7 and the start 3, so the size is 7 - 3 = 4.
	NStreamGetSizeSincePosition(stream.get(), 3, &size);
	EXPECT_EQ(size, 4u);

	Reported reported;
	const NErrorReportCallback callback = [](NResult code, void *p) noexcept {
		static_cast<Reported *>(p)->codes.push_back(code);
	};
	ASSERT_EQ(NErrorAddReportCallback(callback, &reported), N_OK);
	// Plants an error that the following call must not replace, even though its start of 8 lies
	// past the position of 7 and the size becomes 0.
	NErrorSetLastA(N_E_FAILED, "the caller's", nullptr, 0, nullptr, NFalse);
	size = 99;
	NStreamGetSizeSincePosition(stream.get(), 8, &size);
	EXPECT_EQ(size, 0u);
	EXPECT_LAST_ERROR(N_E_FAILED, "the caller's", nullptr);
	NStreamGetSizeSincePosition(nullptr, 0, &size);
	NStreamGetSizeSincePosition(stream.get(), -1, &size);
	NStreamGetSizeSincePosition(stream.get(), 0, nullptr);
	// The callback holds a pointer to the local variable reported, so it must be removed before
	// the test returns.
	EXPECT_EQ(NErrorRemoveReportCallback(callback, &reported), N_OK);
	// Four bad calls were made while the callback was registered, yet only a single report
	// arrived.
	EXPECT_EQ(reported.codes, std::vector<NResult>{N_E_ARGUMENT});
	// Removes the planted error so that it does not carry over into the next test.
	NErrorClear();
}

}

} // namespace StreamCases
