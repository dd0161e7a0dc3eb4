/*
 * Checks what is thrown when building an exception runs out of memory. AllocationFailure makes
 * allocations fail while it is in scope, and Catch returns what was thrown. The expected result is
 * an NOutOfMemoryException, if need be a single one set aside in advance, and std::bad_alloc while
 * that one is in use.
 */
#include <KitClassTest.h>
#include <KitMessages.h>
#include <KitTest.h>
#include <NExceptions.hpp>
#include <new>
#include <string>
#include <vector>

namespace ExceptionMemoryCases
{

using namespace Tessivar;
using KitClassTest::Text;

namespace
{

class ExceptionMemoryTest : public ::testing::Test
{
protected:
	void TearDown() override { NErrorClear(); }
};

}

TEST_F(ExceptionMemoryTest, FailedAllocationThrowsTheRecordedOutOfMemory)
{
	// Only the long message is refused; the exception that reports it fits.
	const std::u16string longMessage(400, u'x');
	NExceptionPtr exception;
	{
		// The message takes 800 bytes at two bytes a character, well over the limit of 256. The
		// block ends the failure before the checks run.
		auto failure = KitTest::AllocationFailure::AboveSize(256);
		exception = KitClassTest::Catch([&] { throw new NArgumentException(longMessage.c_str(), u"p"); });
	}
	ASSERT_TRUE(KitClassTest::IsException(exception.get(), NOutOfMemoryException::ClassInfo, -4));
	EXPECT_EQ(Text(exception->GetMessage()), u"Out of memory");
}

TEST_F(ExceptionMemoryTest, OutOfMemoryWhileReportingOutOfMemoryEndsAtTheSetAsideException)
{
	// The first round's exception is released at the end of the loop body, so the second round
	// shows that the set-aside one can be used again.
	for (int round = 0; round < 2; ++round)
	{
		NExceptionPtr exception;
		{
			auto failure = KitTest::AllocationFailure::After(0);
			exception = KitClassTest::Catch([] { throw new NException(u"never built"); });
		}
		ASSERT_TRUE(KitClassTest::IsException(exception.get(), NOutOfMemoryException::ClassInfo, -4));
		EXPECT_EQ(Text(exception->GetMessage()), u"Out of memory");
		EXPECT_EQ(exception->GetInnerException(), nullptr);
	}
}

TEST_F(ExceptionMemoryTest, EvenWithoutErrorRecords)
{
	NExceptionPtr exception;
	{
		auto failure = KitTest::AllocationFailure::After(0);
		// Now the error records cannot be allocated either, and the file error must still end as
		// out of memory.
		failure.IncludeErrorRecords();
		exception = KitClassTest::Catch([] { ThrowLastError(N_E_FILE_NOT_FOUND); });
	}
	ASSERT_TRUE(KitClassTest::IsException(exception.get(), NOutOfMemoryException::ClassInfo, -4));
}

TEST_F(ExceptionMemoryTest, WhileTheSetAsideExceptionIsHeldThePlatformFailureIsThrown)
{
	// The failure lasts for the whole test, since the second throw needs it too.
	auto failure = KitTest::AllocationFailure::After(0);
	NExceptionPtr held = KitClassTest::Catch([] { throw new NException(); });
	ASSERT_TRUE(KitClassTest::IsException(held.get(), NOutOfMemoryException::ClassInfo, -4));
	// held still has the set-aside exception, so std::bad_alloc is all that is left to throw.
	EXPECT_THROW(throw new NException(), std::bad_alloc);
}

TEST_F(ExceptionMemoryTest, InnerExceptionIsFreedWhenTheOuterCannotBeAllocated)
{
	// The outer exception does not fit; the inner one must not leak.
	NException *pInner = new IO::NIOException(u"inner");
	NExceptionPtr exception;
	{
		auto failure = KitTest::AllocationFailure::After(0);
		// NExceptionCreate takes over pInner even when it fails, so the test must not delete it.
		exception = KitClassTest::Catch([&] { NExceptionCreate(N_E_WIN32, u"outer", nullptr, 5, pInner); });
	}
	ASSERT_TRUE(KitClassTest::IsException(exception.get(), NOutOfMemoryException::ClassInfo, -4));
}

TEST_F(ExceptionMemoryTest, DeletingAChainFreesEveryLink)
{
	NException *pChain = nullptr;
	// Each exception takes the previous one as its inner, so deleting the last one frees all 50.
	for (int i = 0; i < 50; ++i) pChain = new IO::NIOException(u"link", pChain);
	delete pChain;
	NErrorSetLastA(N_E_IO, "a", nullptr, 0, nullptr, NFalse);
	// NFalse started a new record, and NTrue keeps the current one as the inner record. That gives
	// 1 + 20 = 21 levels.
	for (int i = 0; i < 20; ++i) NErrorSetLastA(N_E_WIN32, "b", nullptr, i, "   at X", NTrue);
	NExceptionPtr rebuilt(NExceptionFromError(NErrorGetLast()));
	int depth = 0;
	for (NException *p = rebuilt.get(); p; p = p->GetInnerException()) ++depth;
	EXPECT_EQ(depth, 21);
}

} // namespace ExceptionMemoryCases
