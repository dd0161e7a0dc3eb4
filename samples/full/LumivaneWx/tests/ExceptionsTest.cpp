/*
 * Checks how native error codes and records turn into wrapper exceptions and back. A table drives
 * the parameterised tests: each row goes through the factory, and then from a record to an
 * exception and back to a record. The other tests cover raising by code, default texts, inner
 * chains, and the conversion of exceptions caught in a callback. The last error record is shared
 * state that outlives a call, so the fixtures clear it around their tests.
 */
#include "WxTestSupport.h"
#include <KitMessages.h>
#include <NErrors.h>
#include <wxSampleException.h>
#include <stdexcept>

namespace ExceptionsCases
{

using namespace Tessivar;
using WxTest::Catch;
using WxTest::DefaultText;
using WxTest::ExceptionPtr;

namespace
{

// What the factory gives for a code when handed the message "m", the text
// "p" and the external error number 5.
struct CodeCase
{
	// The code, class name and base name are looked up on the exception the factory makes; details
	// is the text its GetDetails must return.
	NResult code;
	const char *className;
	const char *baseName;
	const char *details;
	const char *recordParam; // the parameter of a record made from it
	// The number left in a record made from the exception: 5 where the class keeps an external
	// error, 0 where it has no room for one.
	NInt recordExternalError;
};

// GoogleTest finds this by its name and prints a failing row with it, in place of the raw bytes of
// the struct.
void PrintTo(const CodeCase &c, std::ostream *os)
{
	*os << c.code << " " << c.className;
}

// Every row gets the same "m", "p" and 5, and the columns tell what its class keeps of them. "p"
// turns up as ParamName, Path, FileName or SymbolName, or is dropped. The number shows only for
// -90 to -95; the classes of -96 and -97 derive from wxNExternalException but take none. A new
// code needs its own row here to be covered.
const CodeCase codeCases[] = {
	{-1, "wxNException", "wxObject", "", "", 0},
	{-2, "wxNCoreException", "wxNException", "", "", 0},
	{-3, "wxNNullReferenceException", "wxNCoreException", "", "", 0},
	{-4, "wxNOutOfMemoryException", "wxNCoreException", "", "", 0},
	{-5, "wxNNotImplementedException", "wxNCoreException", "", "", 0},
	{-6, "wxNNotSupportedException", "wxNCoreException", "", "", 0},
	{-7, "wxNInvalidOperationException", "wxNCoreException", "", "", 0},
	{-8, "wxNOverflowException", "wxNArithmeticException", "", "", 0},
	{-9, "wxNIndexOutOfRangeException", "wxNCoreException", "", "", 0},
	{-10, "wxNArgumentException", "wxNCoreException", "ParamName: p", "p", 0},
	{-11, "wxNArgumentNullException", "wxNArgumentException", "ParamName: p", "p", 0},
	{-12, "wxNArgumentOutOfRangeException", "wxNArgumentException", "ParamName: p", "p", 0},
	{-13, "wxNFormatException", "wxNCoreException", "ParamName: p", "p", 0},
	{-14, "wxNIOException", "wxNCoreException", "", "", 0},
	{-15, "wxNEndOfStreamException", "wxNIOException", "", "", 0},
	{-16, "wxNInvalidEnumArgumentException", "wxNArgumentException", "ParamName: p", "p", 0},
	{-17, "wxNArithmeticException", "wxNCoreException", "", "", 0},
	{-18, "wxNInvalidCastException", "wxNCoreException", "", "", 0},
	{-19, "wxNDirectoryNotFoundException", "wxNIOException", "Path: p", "p", 0},
	{-20, "wxNDriveNotFoundException", "wxNIOException", "Path: p", "p", 0},
	{-21, "wxNFileNotFoundException", "wxNIOException", "FileName: p", "p", 0},
	{-22, "wxNFileLoadException", "wxNIOException", "FileName: p", "p", 0},
	{-23, "wxNPathTooLongException", "wxNIOException", "Path: p", "p", 0},
	{-24, "wxNSecurityException", "wxNCoreException", "", "", 0},
	{-25, "wxNAbandonedMutexException", "wxNCoreException", "", "", 0},
	{-26, "wxNBadImageFormatException", "wxNCoreException", "FileName: p", "p", 0},
	{-27, "wxNDllNotFoundException", "wxNCoreException", "FileName: p", "p", 0},
	{-28, "wxNEntryPointNotFoundException", "wxNCoreException", "SymbolName: p", "p", 0},
	{-29, "wxNFileFormatException", "wxNFormatException", "FileName: p", "p", 0},
	{-30, "wxNTimeoutException", "wxNCoreException", "", "", 0},
	{-31, "wxNSocketException", "wxNIOException", "", "", 0},
	{-90, "wxNExternalException", "wxNCoreException", "ErrorCode: 5", "", 5},
	{-91, "wxNWin32Exception", "wxNExternalException", "ErrorCode: 5", "", 5},
	{-92, "wxNComException", "wxNExternalException", "ErrorCode: 5", "", 5},
	{-93, "wxNClrException", "wxNExternalException", "ErrorCode: 5", "", 5},
	{-94, "wxNSysException", "wxNExternalException", "ErrorCode: 5", "", 5},
	{-95, "wxNMacException", "wxNExternalException", "ErrorCode: 5", "", 5},
	{-96, "wxNCppException", "wxNExternalException", "", "", 0},
	{-97, "wxNJvmException", "wxNExternalException", "", "", 0},
	{-100, "wxNParameterException", "wxNCoreException", "", "", 0},
	{-101, "wxNParameterReadOnlyException", "wxNParameterException", "", "", 0},
	{-150, "wxTessivarException", "wxNCoreException", "Code: -150", "", 0},
};

class CodeTableTest : public ::testing::TestWithParam<CodeCase>
{
protected:
	// Drops the record that a case leaves behind, so the next one does not start with it.
	void TearDown() override { NErrorClear(); }
};

std::string CodeCaseName(const ::testing::TestParamInfo<CodeCase> &info)
{
	// The names of the cases must be unique and may hold only letters, digits and underscores; the
	// class names meet both rules, as no class has two rows.
	return info.param.className;
}

TEST_P(CodeTableTest, FactoryGivesTheClassOfTheCode)
{
	const CodeCase &c = GetParam();
	// The arguments are the external number, the message, the inner exception, the code and the
	// parameter. ExceptionPtr takes over the new object.
	ExceptionPtr exception(CreateException(5, wxS("m"), nullptr, c.code, wxS("p")));
	ASSERT_TRUE(exception);
	const wxClassInfo *pClass = exception->GetClassInfo();
	EXPECT_STREQ(pClass->GetClassName(), wxString(c.className).wc_str());
	EXPECT_STREQ(pClass->GetBaseClassName1(), wxString(c.baseName).wc_str());
	// The class must also be found by name in the wxWidgets class table, as the very same class
	// info object.
	EXPECT_EQ(wxClassInfo::FindClass(c.className), pClass);
	EXPECT_TRUE(exception->IsKindOf(wxCLASSINFO(wxNException)));
	EXPECT_EQ(exception->GetCode(), c.code);
	EXPECT_EQ(exception->GetMessage(), wxS("m"));
	EXPECT_EQ(exception->GetDetails(), wxString(c.details));
	EXPECT_EQ(exception->GetInnerException(), nullptr);
}

TEST_P(CodeTableTest, ErrorRecordsGoBothWays)
{
	const CodeCase &c = GetParam();
	// An inner record, then the record of the code over it.
	NErrorSetLastW(N_E_IO, u"inner", nullptr, 0, nullptr, NFalse);
	// The last argument NTrue lays this record over the one before, which becomes its inner error;
	// NFalse above starts a new chain. Parameter and number are set for every code, also where the
	// class has no use for them.
	NErrorSetLastW(c.code, u"m", u"p", 5, u"   at Somewhere", NTrue);

	ExceptionPtr exception(ExceptionFromError(NErrorGetLast()));
	ASSERT_TRUE(exception);
	EXPECT_EQ(WxTest::ClassName(exception.get()), c.className);
	EXPECT_EQ(exception->GetCode(), c.code);
	EXPECT_EQ(exception->GetDetails(), wxString(c.details));
	ASSERT_TRUE(exception->GetInnerException());
	EXPECT_EQ(WxTest::ClassName(exception->GetInnerException()), "wxNIOException");

	// Builds the text in the order ToString uses: class and message, details on a line of their
	// own if there are any, the inner exception with its end marker, then the call stack. For -10
	// it starts with "wxNArgumentException: m", a line break and "ParamName: p --->
	// wxNIOException: inner".
	wxString expected = wxString(c.className) + wxS(": m");
	if (*c.details) expected << wxS("\n") << c.details;
	expected << wxS(" ---> wxNIOException: inner\n   --- End of inner exception stack trace ---\n   at Somewhere\n");
	EXPECT_EQ(exception->ToString(), expected);

	// And back into a record: the class's text and number, the inner chain.
	NErrorClear();
	// The old record was cleared, so all that is read below comes from the exception. What its
	// class does not hold is lost on the way: for -1 both "p" and 5 are gone, for -90 only "p" is.
	EXPECT_EQ(ErrorFromException(exception.get()), c.code);
	HNError hError = NErrorGetLast();
	// Neither 0 nor 5, so a number that was never written cannot match the table.
	NInt external = -1;
	ASSERT_EQ(NErrorGetExternalError(hError, &external), N_OK);
	EXPECT_EQ(external, c.recordExternalError);
	char16_t param[8] = {};
	ASSERT_GE(NErrorGetParamW(hError, param, 8), 0);
	EXPECT_EQ(wxNToString(param), wxString(c.recordParam));
	HNError hInner = nullptr;
	ASSERT_EQ(NErrorGetInnerError(hError, &hInner), N_OK);
	NResult innerCode = 0;
	ASSERT_EQ(NErrorGetCode(hInner, &innerCode), N_OK);
	EXPECT_EQ(innerCode, N_E_IO);
}

// Runs both tests above once for each row, with names such as
// EveryCode/CodeTableTest.ErrorRecordsGoBothWays/wxNIOException.
INSTANTIATE_TEST_SUITE_P(EveryCode, CodeTableTest, ::testing::ValuesIn(codeCases), CodeCaseName);

class ExceptionsTest : public ::testing::Test
{
protected:
	// Some tests need to start with no record at all, so it is cleared before each test as well as
	// after it.
	void SetUp() override { NErrorClear(); }
	void TearDown() override { NErrorClear(); }
};

TEST_F(ExceptionsTest, RaiseErrorRefusesCodesThatAreNotFailures)
{
	// Failure codes are negative, so 0 and 1 are the nearest values that must be refused. The
	// message speaks of "error", while the parameter name is "code".
	for (NResult code : {0, 1})
	{
		ExceptionPtr exception = Catch([&] { RaiseError(code); });
		ASSERT_TRUE(exception);
		EXPECT_EQ(exception->GetClassInfo(), wxCLASSINFO(wxNArgumentOutOfRangeException));
		EXPECT_EQ(exception->GetMessage(), wxS("error is greater than or equal to zero"));
		EXPECT_EQ(static_cast<wxNArgumentOutOfRangeException *>(exception.get())->GetParamName(), wxS("code"));
	}
	EXPECT_THROW_WX(wxTessivarException(0), wxNArgumentOutOfRangeException,
		"error is greater than or equal to zero");
}

TEST_F(ExceptionsTest, RaiseErrorUsesTheRecordOnlyWhenItsCodeMatches)
{
	// No record: the code's class with its default text.
	ExceptionPtr exception = Catch([] { RaiseError(N_E_FILE_LOAD); });
	ASSERT_TRUE(exception);
	EXPECT_EQ(exception->GetClassInfo(), wxCLASSINFO(IO::wxNFileLoadException));
	EXPECT_EQ(exception->GetMessage(), DefaultText(N_E_FILE_LOAD));
	EXPECT_EQ(exception->GetInnerException(), nullptr);

	// A record of another code is not used, and stays in place.
	NErrorSetLastW(N_E_ARGUMENT, u"other", nullptr, 0, nullptr, NFalse);
	exception = Catch([] { RaiseError(N_E_TIMEOUT); });
	ASSERT_TRUE(exception);
	EXPECT_EQ(exception->GetClassInfo(), wxCLASSINFO(wxNTimeoutException));
	EXPECT_EQ(exception->GetMessage(), DefaultText(N_E_TIMEOUT));
	// RaiseError left the record that did not match where it was, so a later call can still use
	// it.
	EXPECT_NE(NErrorGetLast(), nullptr);

	// A record of the code gives its texts.
	NErrorSetLastW(N_E_FILE_LOAD, u"cannot load", u"a.png", 0, nullptr, NFalse);
	exception = Catch([] { RaiseError(N_E_FILE_LOAD); });
	ASSERT_TRUE(exception);
	EXPECT_EQ(exception->GetMessage(), wxS("cannot load"));
	// The parameter of the record becomes the file name, since that is where this class keeps it.
	EXPECT_EQ(static_cast<IO::wxNFileLoadException *>(exception.get())->GetFileName(), wxS("a.png"));

	// Code 0 and a null record both mean that there is no error; they give a null pointer and do
	// not throw.
	EXPECT_EQ(ExceptionFromCode(NErrorGetLast(), 0), nullptr);
	EXPECT_EQ(ExceptionFromError(nullptr), nullptr);
}

TEST_F(ExceptionsTest, ConstructorsSupplyTheirCodeAndDefaultText)
{
	ExceptionPtr exception(new wxNInvalidOperationException());
	EXPECT_EQ(exception->GetCode(), N_E_INVALID_OPERATION);
	EXPECT_EQ(exception->GetMessage(), DefaultText(N_E_INVALID_OPERATION));
	exception.reset(new wxNException(wxS("plain")));
	EXPECT_EQ(exception->GetCode(), -1);
	// The sample's exception brings no code of its own and takes the -1 of wxNException. ToString
	// prints that base class name for it too.
	exception.reset(new Samples::wxSampleException(wxS("Failed to create data directory: /x")));
	EXPECT_EQ(exception->GetCode(), -1);
	EXPECT_EQ(exception->ToString(), wxS("wxNException: Failed to create data directory: /x"));
}

TEST_F(ExceptionsTest, ExternalDetailsShowOnlyANumber)
{
	// A number of 0 counts as none and leaves the details empty, which is also why the row of -96
	// expects no text.
	EXPECT_EQ(wxNExternalException(0, wxS("m")).GetDetails(), wxString());
	EXPECT_EQ(wxNExternalException(5, wxS("m")).GetDetails(), wxS("ErrorCode: 5"));
	EXPECT_EQ(wxNCppException(wxS("m")).GetErrorCode(), 0);
}

TEST_F(ExceptionsTest, InnerChainsBelongToTheOuterException)
{
	// Only the outermost exception is put into an ExceptionPtr. Each one owns its inner exception,
	// so deleting middle or innermost here would free it twice.
	auto *innermost = new IO::wxNFileNotFoundException(wxS("gone"), wxS("a.bin"));
	auto *middle = new wxNInvalidOperationException(wxS("middle"), innermost);
	ExceptionPtr outer(new wxNArgumentException(wxS("outer"), wxS("x"), middle));
	EXPECT_EQ(outer->GetInnerException(), middle);
	EXPECT_EQ(middle->GetInnerException(), innermost);
	// Each inner exception follows an arrow and is closed by its own end marker, so two levels
	// give two markers at the end. There is no call stack here, and so no line break after the
	// last one.
	EXPECT_EQ(outer->ToString(),
		wxS("wxNArgumentException: outer\nParamName: x ---> wxNInvalidOperationException: middle ---> "
			"wxNFileNotFoundException: gone\nFileName: a.bin\n   --- End of inner exception stack trace ---\n"
			"   --- End of inner exception stack trace ---"));

	// The record made from it keeps the chain.
	EXPECT_EQ(ErrorFromException(outer.get()), N_E_ARGUMENT);
	// A new set of objects, built from the records alone; equal texts show that messages,
	// parameters and order all came through.
	ExceptionPtr back(ExceptionFromError(NErrorGetLast()));
	EXPECT_EQ(back->ToString(), outer->ToString());
}

TEST_F(ExceptionsTest, FactoryTakesTheInnerExceptionAndTheFileNameOfFileFormat)
{
	// The class derives from wxNFormatException, where the last argument would be the parameter
	// name. The factory has to store it as the file name instead and leave the parameter name
	// empty.
	ExceptionPtr exception(CreateException(0, wxS("bad"), new wxNException(wxS("why")), N_E_FILE_FORMAT,
		wxS("b.tif")));
	auto *pFormat = dynamic_cast<IO::wxNFileFormatException *>(exception.get());
	ASSERT_TRUE(pFormat);
	EXPECT_EQ(pFormat->GetFileName(), wxS("b.tif"));
	EXPECT_EQ(pFormat->GetParamName(), wxString());
	ASSERT_TRUE(exception->GetInnerException());
	EXPECT_EQ(exception->GetInnerException()->GetMessage(), wxS("why"));
}

TEST_F(ExceptionsTest, ToStringRefusesNull)
{
	ExceptionPtr exception = Catch([] { wxNException::ToString(nullptr); });
	ASSERT_TRUE(exception);
	EXPECT_EQ(exception->GetClassInfo(), wxCLASSINFO(wxNArgumentNullException));
	EXPECT_EQ(static_cast<wxNArgumentNullException *>(exception.get())->GetParamName(), wxS("pObject"));
}

TEST_F(ExceptionsTest, RaisingOperationsUseTheirTexts)
{
	// These helpers take just the name and make the sentence themselves; the ones given a text use
	// it as it is.
	EXPECT_THROW_WX(RaiseArgumentNull(wxS("pValue")), wxNArgumentNullException, "pValue is NULL");
	EXPECT_THROW_WX(RaiseArgumentNotNull(wxS("handle")), wxNArgumentException, "handle is not NULL");
	EXPECT_THROW_WX(RaiseArgument(wxS("bad"), wxS("x")), wxNArgumentException, "bad");
	EXPECT_THROW_WX(RaiseArgumentOutOfRange(wxS("index")), wxNArgumentOutOfRangeException,
		"index is less than zero");
	EXPECT_THROW_WX(RaiseArgumentOutOfRange(wxS("index"), wxS("too big")), wxNArgumentOutOfRangeException,
		"too big");
	EXPECT_THROW_WX(RaiseInvalidOperation(wxS("not now")), wxNInvalidOperationException, "not now");
	EXPECT_THROW_WX(RaiseNullReference(), wxNNullReferenceException, DefaultText(N_E_NULL_REFERENCE));
	EXPECT_THROW_WX(RaiseNotImplemented(), wxNNotImplementedException, DefaultText(N_E_NOT_IMPLEMENTED));
	EXPECT_THROW_WX(RaiseNotSupported(), wxNNotSupportedException, DefaultText(N_E_NOT_SUPPORTED));
}

// Takes a plain function pointer, so only lambdas without captures can be passed.
NResult RecordCurrent(void (*raise)())
{
	try
	{
		raise();
	}
	catch (...)
	{
		// The call gets no argument and works on the exception being handled, so it has to stay
		// inside the catch block.
		return ErrorFromCurrentException();
	}
	// Reached only when raise returns without throwing, so a lambda that fails to throw cannot
	// match the failure code its test expects.
	return N_OK;
}

wxString RecordMessage(HNError hError)
{
	char16_t text[256] = {};
	EXPECT_GE(NErrorGetMessageW(hError, text, 256), 0);
	return wxNToString(text);
}

TEST_F(ExceptionsTest, StandardExceptionsBecomeTheirCodeOverATypeRecord)
{
	// One C++ exception becomes two records: the outer has the nearest code and the plain text,
	// the inner has N_E_CLASS and the text with the type name in front. The type would be lost
	// otherwise, as several types can share a code.
	EXPECT_EQ(RecordCurrent([] { throw std::out_of_range("index 7"); }), N_E_ARGUMENT_OUT_OF_RANGE);
	HNError hError = NErrorGetLast();
	EXPECT_EQ(RecordMessage(hError), wxS("index 7"));
	HNError hInner = nullptr;
	ASSERT_EQ(NErrorGetInnerError(hError, &hInner), N_OK);
	NResult innerCode = 0;
	ASSERT_EQ(NErrorGetCode(hInner, &innerCode), N_OK);
	EXPECT_EQ(innerCode, N_E_CLASS);
	EXPECT_EQ(RecordMessage(hInner), wxS("std::out_of_range: index 7"));

	// A type without a closer match falls back to a more general code, and a value that is no
	// std::exception, such as 42, gets N_E_CLASS.
	EXPECT_EQ(RecordCurrent([] { throw std::logic_error("x"); }), N_E_CORE);
	EXPECT_EQ(RecordCurrent([] { throw std::underflow_error("x"); }), N_E_ARITHMETIC);
	EXPECT_EQ(RecordCurrent([] { throw 42; }), N_E_CLASS);
}

TEST_F(ExceptionsTest, WrapperExceptionsCaughtInCallbacksBecomeRecords)
{
	// Wrapper exceptions are thrown as pointers, unlike the standard ones above, which are thrown
	// by value. They keep their own code, message and parameter.
	EXPECT_EQ(RecordCurrent([] { throw new IO::wxNFileFormatException(wxS("broken"), wxS("c.jp2")); }),
		N_E_FILE_FORMAT);
	HNError hError = NErrorGetLast();
	EXPECT_EQ(RecordMessage(hError), wxS("broken"));
	char16_t param[16] = {};
	ASSERT_GE(NErrorGetParamW(hError, param, 16), 0);
	EXPECT_EQ(wxNToString(param), wxS("c.jp2"));
}

TEST(TextTest, TextsCrossTheBorderUnchanged)
{
	// The text has 17 characters: the accented letter takes two bytes in UTF-8 but one unit in
	// UTF-16, and the emoji takes four bytes and two units. The kit string is therefore 18 units
	// long.
	const wxString text = wxString::FromUTF8("Kelvarith \xC3\xA9 \xF0\x9F\x98\x80 end");
	const NWString kit = wxNToKit(text);
	EXPECT_EQ(kit.GetLength(), text.length() + 1); // one character takes a surrogate pair
	EXPECT_EQ(wxNToString(kit), text);
	EXPECT_EQ(wxNToString(wxNToKit(wxString())), wxString());
}

}

} // namespace ExceptionsCases
