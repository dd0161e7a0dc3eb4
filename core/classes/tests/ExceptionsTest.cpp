/*
 * Checks the exception classes, the factory that picks a class for a code, and the way between
 * exceptions and the thread's error records. A table drives the main test: each code is built into
 * an exception, inspected, and turned back into a record. Other tests go the opposite way, setting
 * a record first and letting ThrowLastError or NExceptionFromCode build the exception from it.
 * Since the last error record is shared state of the thread, the fixture clears it after every
 * test.
 */
#include <KitClassTest.h>
#include <KitMessages.h>
#include <KitTest.h>
#include <NErrorBoundary.hpp>
#include <NExceptions.hpp>
#include <string.h>
#include <string>

namespace ExceptionsCases
{

using namespace Tessivar;
using KitClassTest::Text;

namespace
{

// Widens byte by byte, which is right for ASCII text only.
std::u16string Wide(const char *text)
{
	return std::u16string(text, text + strlen(text));
}

// Finds the text expected for an exception built without a message; a code missing from the table
// gets the text for an unknown error.
std::u16string DefaultText(NResult code)
{
	for (const auto &entry : KitMessages::DefaultMessages)
		if (entry.code == code) return Wide(entry.text);
	return Wide(KitMessages::UnknownError);
}

// What the factory gives for a code when handed the message "m", the
// parameter "p" and the external error number 5.
struct FactoryCase
{
	NResult code;
	const NClassInfo *pClass;
	// The direct base as the class info reports it, not just some ancestor.
	const NClassInfo *pBase;
	// The line GetDetails gives, made from the fields the class keeps; it is empty for a class
	// that keeps neither the parameter nor the number.
	const char16_t *details;
	const char16_t *recordParam; // the parameter of a record made from it
	// Is 5 where the class keeps the external error number and 0 where the number is dropped.
	NInt recordExternalError;
};

// The same "p" ends up as a parameter name, path, file name or symbol name, depending on the
// class, and comes back as the record's parameter in each case. Codes -90 to -95 keep the number
// 5, but -96 and -97 drop it although they share the same base. Codes without a class of their
// own, such as -32 and -150, become a TessivarException that shows the code in its details.
const FactoryCase factoryCases[] = {
	{-1, &NException::ClassInfo, &NObjectBase::ClassInfo, u"", u"", 0},
	{-2, &NCoreException::ClassInfo, &NException::ClassInfo, u"", u"", 0},
	{-3, &NNullReferenceException::ClassInfo, &NCoreException::ClassInfo, u"", u"", 0},
	{-4, &NOutOfMemoryException::ClassInfo, &NCoreException::ClassInfo, u"", u"", 0},
	{-5, &NNotImplementedException::ClassInfo, &NCoreException::ClassInfo, u"", u"", 0},
	{-6, &NNotSupportedException::ClassInfo, &NCoreException::ClassInfo, u"", u"", 0},
	{-7, &NInvalidOperationException::ClassInfo, &NCoreException::ClassInfo, u"", u"", 0},
	{-8, &NOverflowException::ClassInfo, &NArithmeticException::ClassInfo, u"", u"", 0},
	{-9, &NIndexOutOfRangeException::ClassInfo, &NCoreException::ClassInfo, u"", u"", 0},
	{-10, &NArgumentException::ClassInfo, &NCoreException::ClassInfo, u"ParamName: p", u"p", 0},
	{-11, &NArgumentNullException::ClassInfo, &NArgumentException::ClassInfo, u"ParamName: p", u"p", 0},
	{-12, &NArgumentOutOfRangeException::ClassInfo, &NArgumentException::ClassInfo, u"ParamName: p", u"p", 0},
	{-13, &NFormatException::ClassInfo, &NCoreException::ClassInfo, u"ParamName: p", u"p", 0},
	{-14, &IO::NIOException::ClassInfo, &NCoreException::ClassInfo, u"", u"", 0},
	{-15, &IO::NEndOfStreamException::ClassInfo, &IO::NIOException::ClassInfo, u"", u"", 0},
	{-16, &NInvalidEnumArgumentException::ClassInfo, &NArgumentException::ClassInfo, u"ParamName: p", u"p", 0},
	{-17, &NArithmeticException::ClassInfo, &NCoreException::ClassInfo, u"", u"", 0},
	{-18, &NInvalidCastException::ClassInfo, &NCoreException::ClassInfo, u"", u"", 0},
	{-19, &IO::NDirectoryNotFoundException::ClassInfo, &IO::NIOException::ClassInfo, u"Path: p", u"p", 0},
	{-20, &IO::NDriveNotFoundException::ClassInfo, &IO::NIOException::ClassInfo, u"Path: p", u"p", 0},
	{-21, &IO::NFileNotFoundException::ClassInfo, &IO::NIOException::ClassInfo, u"FileName: p", u"p", 0},
	{-22, &IO::NFileLoadException::ClassInfo, &IO::NIOException::ClassInfo, u"FileName: p", u"p", 0},
	{-23, &IO::NPathTooLongException::ClassInfo, &IO::NIOException::ClassInfo, u"Path: p", u"p", 0},
	{-24, &Security::NSecurityException::ClassInfo, &NCoreException::ClassInfo, u"", u"", 0},
	{-25, &Threading::NAbandonedMutexException::ClassInfo, &NCoreException::ClassInfo, u"", u"", 0},
	{-26, &NBadImageFormatException::ClassInfo, &NCoreException::ClassInfo, u"FileName: p", u"p", 0},
	{-27, &NDllNotFoundException::ClassInfo, &NCoreException::ClassInfo, u"FileName: p", u"p", 0},
	{-28, &NEntryPointNotFoundException::ClassInfo, &NCoreException::ClassInfo, u"SymbolName: p", u"p", 0},
	{-29, &IO::NFileFormatException::ClassInfo, &NFormatException::ClassInfo, u"FileName: p", u"p", 0},
	{-30, &NTimeoutException::ClassInfo, &NCoreException::ClassInfo, u"", u"", 0},
	{-31, &Net::NSocketException::ClassInfo, &IO::NIOException::ClassInfo, u"", u"", 0},
	{-90, &NExternalException::ClassInfo, &NCoreException::ClassInfo, u"ErrorCode: 5", u"", 5},
	{-91, &NWin32Exception::ClassInfo, &NExternalException::ClassInfo, u"ErrorCode: 5", u"", 5},
	{-92, &NComException::ClassInfo, &NExternalException::ClassInfo, u"ErrorCode: 5", u"", 5},
	{-93, &NClrException::ClassInfo, &NExternalException::ClassInfo, u"ErrorCode: 5", u"", 5},
	{-94, &NSysException::ClassInfo, &NExternalException::ClassInfo, u"ErrorCode: 5", u"", 5},
	{-95, &NMacException::ClassInfo, &NExternalException::ClassInfo, u"ErrorCode: 5", u"", 5},
	{-96, &NCppException::ClassInfo, &NExternalException::ClassInfo, u"", u"", 0},
	{-97, &NJvmException::ClassInfo, &NExternalException::ClassInfo, u"", u"", 0},
	{-100, &NParameterException::ClassInfo, &NCoreException::ClassInfo, u"", u"", 0},
	{-101, &NParameterReadOnlyException::ClassInfo, &NParameterException::ClassInfo, u"", u"", 0},
	{-32, &TessivarException::ClassInfo, &NCoreException::ClassInfo, u"Code: -32", u"", 0},
	{-150, &TessivarException::ClassInfo, &NCoreException::ClassInfo, u"Code: -150", u"", 0},
};

class ExceptionsTest : public ::testing::Test
{
protected:
	void TearDown() override { NErrorClear(); }
};

}

TEST_F(ExceptionsTest, EachCodeBuildsItsClassAndRecordsBack)
{
	for (const FactoryCase &c : factoryCases)
	{
		// Names the code in a failure message, since all cases run through the same lines.
		SCOPED_TRACE(c.code);
		NExceptionPtr exception(NExceptionCreate(c.code, u"m", u"p", 5, nullptr));
		ASSERT_TRUE(KitClassTest::IsException(exception.get(), *c.pClass, c.code));
		EXPECT_EQ(exception->GetClassInfo()->pBase, c.pBase);
		EXPECT_EQ(Text(exception->GetMessage()), u"m");
		EXPECT_EQ(Text(exception->GetDetails()), c.details);
		// An exception built by the factory without a record has no stack trace to show.
		EXPECT_TRUE(exception->GetStackTrace().IsEmpty());

		// From here on the way back is checked: the exception sets the thread's last error, which
		// must hold the same code and message and the fields the class kept.
		EXPECT_EQ(NErrorFromException(exception.get()), c.code);
		HNError hError = NErrorGetLast();
		EXPECT_EQ(NErrorCode(hError), c.code);
		EXPECT_EQ(KitTest::ErrorMessage(hError), "m");
		EXPECT_EQ(Wide(KitTest::ErrorParam(hError).c_str()), c.recordParam);
		EXPECT_EQ(NErrorExternalError(hError), c.recordExternalError);
	}
}

TEST_F(ExceptionsTest, FileFormatKeepsParamNameEmpty)
{
	NExceptionPtr exception(NExceptionCreate(N_E_FILE_FORMAT, u"bad", u"a.tif", 0, nullptr));
	// The factory returns the general type, and GetFileName needs the derived class.
	auto *pFileFormat = dynamic_cast<IO::NFileFormatException *>(exception.get());
	ASSERT_NE(pFileFormat, nullptr);
	EXPECT_EQ(Text(pFileFormat->GetFileName()), u"a.tif");
	// The name goes to the file name alone. The parameter name inherited from NFormatException
	// stays empty, so the same text is not reported twice.
	EXPECT_TRUE(pFileFormat->GetParamName().IsEmpty());
	// Without a file name the format exception's own details show.
	IO::NFileFormatException bare;
	EXPECT_EQ(Text(bare.GetDetails()), u"");
}

TEST_F(ExceptionsTest, DetailsAreEmptyForEmptyFields)
{
	// An error number of 0 counts as no number, so no "ErrorCode: 0" appears.
	EXPECT_EQ(Text(NExternalException(0).GetDetails()), u"");
	EXPECT_EQ(Text(NExternalException(5).GetDetails()), u"ErrorCode: 5");
	EXPECT_EQ(Text(NArgumentException(u"m").GetDetails()), u"");
	EXPECT_EQ(Text(IO::NPathTooLongException(u"m").GetDetails()), u"");
}

TEST_F(ExceptionsTest, ConstructorsWithoutMessageUseTheDefaultText)
{
	// Each case owns its exception, which is freed together with the array.
	const struct
	{
		NExceptionPtr exception;
		NResult code;
	} cases[] = {
		{NExceptionPtr(new NException()), -1},
		{NExceptionPtr(new NOutOfMemoryException()), -4},
		{NExceptionPtr(new NArgumentOutOfRangeException()), -12},
		{NExceptionPtr(new NArgumentOutOfRangeException(u"index")), -12},
		{NExceptionPtr(new NFormatException()), -13},
		{NExceptionPtr(new IO::NEndOfStreamException()), -15},
		{NExceptionPtr(new IO::NFileFormatException()), -29},
		{NExceptionPtr(new NCppException(u"")), -96},
		{NExceptionPtr(new TessivarException(-150)), -150},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.code);
		// The code comes from the class itself, except for TessivarException, which is told its
		// code.
		EXPECT_EQ(c.exception->GetCode(), c.code);
		EXPECT_EQ(Text(c.exception->GetMessage()), DefaultText(c.code));
	}
}

TEST_F(ExceptionsTest, CodesThatAreNotNegativeAreRefused)
{
	// Zero and positive values are not errors, so there is no exception class for them.
	for (NResult code : {0, 5})
	{
		// This function answers with null, while ThrowLastError reports the bad code by an
		// exception of its own.
		EXPECT_EQ(NExceptionFromCode(code, nullptr), nullptr);
		NExceptionPtr exception = KitClassTest::Catch([&] { ThrowLastError(code); });
		ASSERT_TRUE(KitClassTest::IsException(exception.get(), NArgumentOutOfRangeException::ClassInfo, -12));
		// The cast is valid because the class was asserted just before and derives from
		// NArgumentException.
		auto *pArgument = static_cast<NArgumentException *>(exception.get());
		EXPECT_EQ(Text(pArgument->GetParamName()), u"code");
		EXPECT_EQ(Text(pArgument->GetMessage()), KitMessages::Classes::ErrorIsNotNegative);
	}
	// The refused constructor still owns (and frees) the inner exception.
	EXPECT_THROW_N(new TessivarException(0, u"m", new IO::NIOException()), NArgumentOutOfRangeException, -12);
	EXPECT_THROW_N(NExceptionCreate(1, nullptr, nullptr, 0, new IO::NIOException()), NArgumentOutOfRangeException,
		-12);
}

TEST_F(ExceptionsTest, ThrowLastErrorTakesTheRecordOfTheSameCode)
{
	// Both the code and the parameter name are put in the record, as a failing core function would
	// leave them.
	NErrorSetLastA(N_E_ARGUMENT_NULL, "hImage is NULL", "hImage", 0, nullptr, NFalse);
	NExceptionPtr exception = KitClassTest::Catch([] { ThrowLastError(N_E_ARGUMENT_NULL); });
	ASSERT_TRUE(KitClassTest::IsException(exception.get(), NArgumentNullException::ClassInfo, -11));
	EXPECT_EQ(Text(exception->GetMessage()), u"hImage is NULL");
	// The message alone would not prove that the record was used for every field, so the parameter
	// name is compared too.
	EXPECT_EQ(Text(static_cast<NArgumentNullException *>(exception.get())->GetParamName()), u"hImage");
	EXPECT_EQ(Text(exception->GetDetails()), u"ParamName: hImage");
	// The record stays the thread's current error.
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hImage is NULL", "hImage");
}

TEST_F(ExceptionsTest, ThrowLastErrorIgnoresARecordOfAnotherCode)
{
	// The record has a message, a parameter and a call stack, so anything taken over from it by
	// mistake would show up in the checks below.
	NErrorSetLastA(N_E_ARGUMENT, "hImage type is wrong", "hImage", 0, "   at CreateThread", NFalse);
	NExceptionPtr exception = KitClassTest::Catch([] { ThrowLastError(N_E_ARGUMENT_NULL); });
	ASSERT_TRUE(KitClassTest::IsException(exception.get(), NArgumentNullException::ClassInfo, -11));
	// A record with another code belongs to another failure. The exception falls back to the
	// default text for -11 and leaves the other fields empty.
	EXPECT_EQ(Text(exception->GetMessage()), DefaultText(-11));
	EXPECT_TRUE(static_cast<NArgumentNullException *>(exception.get())->GetParamName().IsEmpty());
	EXPECT_TRUE(exception->GetDetails().IsEmpty());
	EXPECT_TRUE(exception->GetStackTrace().IsEmpty());
}

TEST_F(ExceptionsTest, InnerRecordsBecomeInnerExceptions)
{
	NErrorSetLastA(N_E_IO, "disk", nullptr, 0, nullptr, NFalse);
	// NTrue keeps the "disk" record as the inner one; with NFalse it would be lost.
	NErrorSetLastA(N_E_WIN32, "win", nullptr, 5, "   at CreateThread", NTrue);
	NExceptionPtr exception = KitClassTest::Catch([] { ThrowLastError(N_E_WIN32); });
	ASSERT_TRUE(KitClassTest::IsException(exception.get(), NWin32Exception::ClassInfo, -91));
	EXPECT_EQ(static_cast<NWin32Exception *>(exception.get())->GetErrorCode(), 5);
	// The call stack was set without a line break, and the one at the end is added when the trace
	// is built.
	EXPECT_EQ(Text(exception->GetStackTrace()), u"   at CreateThread\n");
	NException *pInner = exception->GetInnerException();
	// The inner record is given its own class by its own code, just like the outer one.
	ASSERT_TRUE(KitClassTest::IsException(pInner, IO::NIOException::ClassInfo, -14));
	EXPECT_EQ(Text(pInner->GetMessage()), u"disk");
	EXPECT_EQ(pInner->GetInnerException(), nullptr);
	// Deleting the outer exception frees the inner one (the leak checker
	// watches this).
}

TEST_F(ExceptionsTest, StackTraceListsCallStackAndFrames)
{
	// The call stack given here forms the first line of the trace, and each appended frame adds
	// one more below it.
	NErrorSetLastA(N_E_IO, nullptr, nullptr, 0, "   at ReadFile", NFalse);
	NErrorAppendA("NStreamRead", "Stream.cpp", 42);
	// Without a file name only the function is listed, and the line number is left out.
	NErrorAppendA("NStreamReadAll", nullptr, 0);
	EXPECT_EQ(Text(NErrorGetStackTraceString(NErrorGetLast())),
		u"   at ReadFile\n   at NStreamRead in Stream.cpp:line 42\n   at NStreamReadAll\n");

	// This starts a new record, so the frames added before are gone and the trace is empty.
	NErrorSetLastA(N_E_IO, nullptr, nullptr, 0, nullptr, NFalse);
	EXPECT_TRUE(NErrorGetStackTraceString(NErrorGetLast()).IsEmpty());
	// A negative line number is printed as it is.
	NErrorAppendA("F", "f.cpp", -3);
	EXPECT_EQ(Text(NErrorGetStackTraceString(NErrorGetLast())), u"   at F in f.cpp:line -3\n");
}

TEST_F(ExceptionsTest, ExceptionsRoundTripThroughRecords)
{
	// Three levels with different fields: an error number, a file name and a parameter name. Each
	// must survive the way into a record and back.
	NExceptionPtr original(new NWin32Exception(5, u"outer",
		new IO::NFileNotFoundException(u"missing", u"a.txt", new NArgumentNullException(u"szPath", u"szPath is NULL"))));
	NErrorFromException(original.get());
	// The code passed in matches the outermost record, so that record and its inner ones are used.
	NExceptionPtr rebuilt(NExceptionFromCode(N_E_WIN32, NErrorGetLast()));
	const NException *pOriginal = original.get(), *pRebuilt = rebuilt.get();
	for (; pOriginal; pOriginal = pOriginal->GetInnerException(), pRebuilt = pRebuilt->GetInnerException())
	{
		// Stops the test if the rebuilt chain is shorter than the original, before the null
		// pointer is used.
		ASSERT_NE(pRebuilt, nullptr);
		EXPECT_EQ(pRebuilt->GetClassInfo(), pOriginal->GetClassInfo());
		EXPECT_EQ(Text(pRebuilt->GetMessage()), Text(pOriginal->GetMessage()));
		EXPECT_EQ(Text(pRebuilt->GetDetails()), Text(pOriginal->GetDetails()));
	}
	// The rebuilt chain must not be longer than the original either.
	EXPECT_EQ(pRebuilt, nullptr);
}

TEST_F(ExceptionsTest, RaiseFunctions)
{
	// The lambdas capture nothing, so each converts to a plain function pointer and the cases need
	// no further storage.
	const struct
	{
		void (*raise)();
		const NClassInfo *pClass;
		NResult code;
		const char16_t *message;
		const char16_t *paramName;
	} cases[] = {
		{[] { ThrowArgumentException(u"bad"); }, &NArgumentException::ClassInfo, -10, u"bad", u""},
		{[] { ThrowArgumentException(u"bad", u"value"); }, &NArgumentException::ClassInfo, -10, u"bad", u"value"},
		{[] { ThrowArgumentNullException(u"hImage"); }, &NArgumentNullException::ClassInfo, -11, u"hImage is NULL",
			u"hImage"},
		{[] { ThrowArgumentNotNullException(u"handle"); }, &NArgumentException::ClassInfo, -10,
			u"handle is not NULL", u"handle"},
		{[] { ThrowArgumentTypeException(u"hObject"); }, &NArgumentException::ClassInfo, -10,
			u"hObject type is not the one that is expected", u"hObject"},
		{[] { ThrowArgumentLessThanZeroException(u"count"); }, &NArgumentOutOfRangeException::ClassInfo, -12,
			u"count is less than zero", u"count"},
		{[] { ThrowArgumentOutOfRangeException(u"index", u"too far"); }, &NArgumentOutOfRangeException::ClassInfo,
			-12, u"too far", u"index"},
	};
	// For the functions that take only a name, the message must be that name followed by the fixed
	// suffix, as in "count is less than zero".
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.code);
		NExceptionPtr exception = KitClassTest::Catch(c.raise);
		ASSERT_TRUE(KitClassTest::IsException(exception.get(), *c.pClass, c.code));
		EXPECT_EQ(Text(exception->GetMessage()), c.message);
		// Every class in the table is NArgumentException or derived from it, which makes this cast
		// valid.
		EXPECT_EQ(Text(static_cast<NArgumentException *>(exception.get())->GetParamName()), c.paramName);
	}
	// These last two kinds have no parameter name, so they are checked outside the table.
	EXPECT_THROW_N(ThrowInvalidOperationException(u"no"), NInvalidOperationException, -7);
	NExceptionPtr nullReference = KitClassTest::Catch([] { ThrowNullReferenceException(); });
	ASSERT_TRUE(KitClassTest::IsException(nullReference.get(), NNullReferenceException::ClassInfo, -3));
	EXPECT_EQ(Text(nullReference->GetMessage()), Wide(KitMessages::NullReference));
}

TEST_F(ExceptionsTest, ClassInfoChains)
{
	const NClassInfo *pInfo = &IO::NFileFormatException::ClassInfo;
	std::u16string chain;
	// Follows the base pointers until the null at the root, so the string shows the order of the
	// classes as well as their names.
	for (; pInfo; pInfo = pInfo->pBase) chain += std::u16string(pInfo->szName) + u"/";
	EXPECT_EQ(chain, u"NFileFormatException/NFormatException/NCoreException/NException/NObjectBase/");
	// The size in the class info must agree with the real size of the C++ class.
	EXPECT_EQ(IO::NFileFormatException::ClassInfo.size, sizeof(IO::NFileFormatException));
	// The first argument is the class in question and the second the possible base. An overflow is
	// an arithmetic error, but not the other way round.
	EXPECT_TRUE(NClassInfoIsKindOf(&NOverflowException::ClassInfo, &NArithmeticException::ClassInfo));
	EXPECT_FALSE(NClassInfoIsKindOf(&NArithmeticException::ClassInfo, &NOverflowException::ClassInfo));
	// A null class is reported as an argument error and does not simply count as unrelated.
	EXPECT_THROW_N(NClassInfoIsKindOf(nullptr, &NException::ClassInfo), NArgumentNullException, -11);
}

} // namespace ExceptionsCases
