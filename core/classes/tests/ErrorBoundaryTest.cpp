/*
 * Checks how C++ exceptions become result codes and error records. NErrorFromStdException and
 * NErrorFromException are called directly, and NErrorBoundary is given lambdas that return or
 * throw. Both the returned code and the thread's last error record matter, so the fixture clears
 * that record after each test.
 */
#include <KitClassTest.h>
#include <KitMessages.h>
#include <KitTest.h>
#include <NErrorBoundary.hpp>
#include <future>
#include <ios>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace ErrorBoundaryCases
{

using namespace Tessivar;

namespace
{

class ErrorBoundaryTest : public ::testing::Test
{
protected:
	void TearDown() override { NErrorClear(); }
};

// Returns just the code; the next call replaces the record that this one set.
template <typename TException>
NResult CodeOf(const TException &e)
{
	return NErrorFromStdException(e);
}

}

TEST_F(ErrorBoundaryTest, StandardExceptionCodes)
{
	// A type of its own derived from std::exception, to show that an unknown class gives -96
	// although std::exception itself gives -1.
	struct Unlisted : std::exception
	{
	};
	// A base class does not decide the code: std::overflow_error gives -8 and not the -2 of
	// std::runtime_error, and std::length_error gives -96 although it is a std::logic_error.
	const struct
	{
		NResult code;
		NResult expected;
	} cases[] = {
		{CodeOf(std::exception()), -1},
		{CodeOf(std::bad_alloc()), -4},
		{CodeOf(std::bad_array_new_length()), -4},
		{CodeOf(std::bad_cast()), -18},
		{CodeOf(std::runtime_error("r")), -2},
		{CodeOf(std::overflow_error("o")), -8},
		{CodeOf(std::range_error("r")), -17},
		{CodeOf(std::underflow_error("u")), -17},
		{CodeOf(std::ios_base::failure("io")), -14},
		{CodeOf(std::system_error(std::make_error_code(std::errc::io_error))), -96},
		{CodeOf(std::logic_error("l")), -2},
		{CodeOf(std::invalid_argument("i")), -10},
		{CodeOf(std::domain_error("d")), -10},
		{CodeOf(std::out_of_range("o")), -12},
		{CodeOf(std::length_error("l")), -96},
		{CodeOf(std::bad_typeid()), -96},
		{CodeOf(Unlisted()), -96},
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
		EXPECT_EQ(cases[i].code, cases[i].expected) << "case " << i;
}

TEST_F(ErrorBoundaryTest, BadAllocGivesOutOfMemoryOverTheClassRecord)
{
	const std::bad_alloc e;
	ASSERT_EQ(NErrorFromStdException(e), N_E_OUT_OF_MEMORY);
	EXPECT_LAST_ERROR(N_E_OUT_OF_MEMORY, e.what(), nullptr);
	// The outer record carries the specific code, and the inner one keeps the name of the C++
	// class.
	HNError hInner = NErrorInnerError(NErrorGetLast());
	ASSERT_NE(hInner, nullptr);
	EXPECT_EQ(NErrorCode(hInner), N_E_CLASS);
	EXPECT_EQ(KitTest::ErrorMessage(hInner), std::string("std::bad_alloc: ") + e.what());
}

TEST_F(ErrorBoundaryTest, UnlistedStandardExceptionGivesTheClassRecordOnly)
{
	ASSERT_EQ(NErrorFromStdException(std::length_error("too long")), N_E_CLASS);
	EXPECT_LAST_ERROR(N_E_CLASS, "std::length_error: too long", nullptr);
	EXPECT_EQ(NErrorInnerError(NErrorGetLast()), nullptr);
}

TEST_F(ErrorBoundaryTest, BoundaryTurnsEveryExceptionIntoItsCode)
{
	// A returned value passes through unchanged, and a lambda without a result counts as N_OK.
	EXPECT_EQ(NErrorBoundary([] { return 7; }), 7);
	EXPECT_EQ(NErrorBoundary([] {}), N_OK);

	// The return type is spelled out because a lambda that only throws would otherwise return
	// void.
	EXPECT_EQ(NErrorBoundary([]() -> NResult { ThrowArgumentNullException(u"hImage"); }), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hImage is NULL", "hImage");

	EXPECT_EQ(NErrorBoundary([]() -> NResult { throw std::out_of_range("index"); }), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "index", nullptr);

	// An int has no message to take over, so the record gets a fixed text.
	EXPECT_EQ(NErrorBoundary([]() -> NResult { throw 42; }), N_E_CLASS);
	const std::u16string expected = KitMessages::Classes::UnknownExceptionThrown;
	EXPECT_LAST_ERROR(N_E_CLASS, std::string(expected.begin(), expected.end()).c_str(), nullptr);
}

TEST_F(ErrorBoundaryTest, ExceptionChainsBecomeRecordChains)
{
	// The outer exception owns the inner one, so the smart pointer frees both.
	NExceptionPtr exception(new IO::NFileNotFoundException(u"no file", u"a.txt",
		new NWin32Exception(2, u"The system cannot find the file specified")));
	ASSERT_EQ(NErrorFromException(exception.get()), N_E_FILE_NOT_FOUND);
	EXPECT_LAST_ERROR(N_E_FILE_NOT_FOUND, "no file", "a.txt");
	HNError hInner = NErrorInnerError(NErrorGetLast());
	EXPECT_EQ(NErrorCode(hInner), N_E_WIN32);
	// The system's error number 2 stays with the inner record, and the file name stays with the
	// outer one.
	EXPECT_EQ(NErrorExternalError(hInner), 2);
	EXPECT_EQ(KitTest::ErrorParam(hInner), "");
}

} // namespace ErrorBoundaryCases
