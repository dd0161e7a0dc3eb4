/*
 * Checks how foreign error numbers (Win32, COM, errno and MacOS) become chains of kit error
 * records. A test raises an error through one of the NErrorSet functions, compares the returned
 * code, then reads the last error back with CurrentChain and compares the records whole or field
 * by field. A number with a kit equivalent gives a kit record outside the foreign one, while a
 * number without one leaves the foreign record on its own. All of this passes through the shared
 * last-error state, so the fixture clears it around each test.
 */
#include <KitMessages.h>
#include <KitTest.h>
#include <NErrors.h>
#include <NExternalErrors.h>
#include <NPlatformWin32Error.h>

#include <errno.h>
#include <string.h>

#include <string>
#include <vector>

namespace ExternalErrorsCases
{

using namespace KitMessages;

namespace {

// One record of an error chain, read back through the error getters.
struct Record
{
	// For the outermost record the tests expect this to equal the value returned by the call that
	// set the error.
	NResult code;
	// Zero in a record with a kit code; the foreign number in N_E_WIN32, N_E_COM, N_E_SYS and
	// N_E_MAC records.
	NInt external;
	std::string message;
	std::string param;
	std::string callStack;

	// Compares all five fields, so matching a whole chain also catches a param or call stack kept
	// by the wrong record.
	bool operator==(const Record &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Record; without it a failed comparison prints raw bytes.
void PrintTo(const Record &r, std::ostream *os)
{
	*os << "{" << r.code << ", " << r.external << ", \"" << r.message << "\", \"" << r.param << "\", \"" << r.callStack
		<< "\"}";
}

// The current error and its inner errors, outermost first.
std::vector<Record> CurrentChain()
{
	std::vector<Record> chain;
	// Follows the inner links until a null handle, so with no error set the result is an empty
	// vector.
	for (HNError hError = NErrorGetLast(); hError; hError = NErrorInnerError(hError))
		chain.push_back({NErrorCode(hError), NErrorExternalError(hError), KitTest::ErrorMessage(hError),
			KitTest::ErrorParam(hError), KitTest::ErrorCallStack(hError)});
	return chain;
}

class ExternalErrorTest : public ::testing::Test
{
protected:
	// A record left by an earlier test could otherwise show up as the last error or as an inner
	// error here.
	void SetUp() override { NErrorClear(); }
	void TearDown() override { NErrorClear(); }
};

// The call stack stays with the Win32 record, and the kit record keeps the param only for the
// three "not found" codes. Number 2 gives N_E_FILE_NOT_FOUND with "szFileName" over N_E_WIN32 with
// external 2; number 5 gives N_E_SECURITY with an empty param.
TEST_F(ExternalErrorTest, Win32ErrorsBecomeKitCodesOverAWin32Record)
{
	struct Case
	{
		NUInt32 win32Error;
		NResult code;
		const char *param; // what the kit record keeps
	} cases[] = {
		{2, N_E_FILE_NOT_FOUND, "szFileName"},
		{3, N_E_DIRECTORY_NOT_FOUND, "szFileName"},
		{5, N_E_SECURITY, ""},
		{32, N_E_SECURITY, ""},
		{126, N_E_MODULE_NOT_FOUND, "szFileName"},
		{534, N_E_OVERFLOW, ""},
		{1460, N_E_TIMEOUT, ""},
		{10000, N_E_SOCKET, ""},
		{10054, N_E_SOCKET, ""},
		{11999, N_E_SOCKET, ""},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.win32Error);
		EXPECT_EQ(NErrorSetWin32W(c.win32Error, u"Cannot open", u"szFileName", u"   at CreateFileW", NFalse), c.code);
		EXPECT_EQ(CurrentChain(), (std::vector<Record>{
			{c.code, 0, "Cannot open", c.param, ""},
			{N_E_WIN32, static_cast<NInt>(c.win32Error), "Cannot open", "", "   at CreateFileW"}}));
	}
}

TEST_F(ExternalErrorTest, UnmappedWin32ErrorsLeaveOneRecordWithTheSystemText)
{
	// 9999 and 12000 lie just outside the range whose ends, 10000 and 11999, map to N_E_SOCKET
	// above, so they pin both of its edges.
	for (NUInt32 win32Error : {1813u, 12000u, 9999u})
	{
		SCOPED_TRACE(win32Error);
		EXPECT_EQ(NErrorSetWin32A(win32Error, nullptr, "szName", "   at FindResourceW", NFalse), N_E_WIN32);
		std::vector<Record> chain = CurrentChain();
		// Must be fatal, since the lines below index the first record.
		ASSERT_EQ(chain.size(), 1u);
		EXPECT_EQ(chain[0].external, static_cast<NInt>(win32Error));
		// "szName" was passed in, but there is no kit record to hold it, so it is dropped.
		EXPECT_EQ(chain[0].param, "");
		EXPECT_EQ(chain[0].callStack, "   at FindResourceW");
		EXPECT_FALSE(chain[0].message.empty());
		// The general text would mean that the number had yielded no text of its own.
		EXPECT_NE(chain[0].message, "Win32 error occurred");
	}
}

TEST_F(ExternalErrorTest, BothRecordsCarryTheSystemTextWhenNoMessageIsGiven)
{
	// A null and an empty message count alike as "none given", and both ask for the text of the
	// number.
	for (const NWChar *message : {static_cast<const NWChar *>(nullptr), u""})
	{
		EXPECT_EQ(NErrorSetWin32W(5, message, nullptr, nullptr, NFalse), N_E_SECURITY);
		std::vector<Record> chain = CurrentChain();
		ASSERT_EQ(chain.size(), 2u);
		EXPECT_FALSE(chain[0].message.empty());
		// Comparing the records with each other leaves the wording of the system text open.
		EXPECT_EQ(chain[0].message, chain[1].message);
	}
}

TEST_F(ExternalErrorTest, KeepInnerPutsTheChainOverThePreviousError)
{
	NErrorSetLastA(N_E_IO, "earlier", nullptr, 0, nullptr, NFalse);
	// The final NTrue keeps the earlier error as the innermost record, giving three: the kit code,
	// the Win32 record, then N_E_IO.
	EXPECT_EQ(NErrorSetWin32A(2, "later", "szPath", nullptr, NTrue), N_E_FILE_NOT_FOUND);
	EXPECT_EQ(CurrentChain(), (std::vector<Record>{
		{N_E_FILE_NOT_FOUND, 0, "later", "szPath", ""},
		{N_E_WIN32, 2, "later", "", ""},
		{N_E_IO, 0, "earlier", "", ""}}));
	// Without it the previous error goes.
	EXPECT_EQ(NErrorSetWin32A(8, "again", nullptr, nullptr, NFalse), N_E_OUT_OF_MEMORY);
	// Two records and not five: the three from the previous call have been replaced.
	EXPECT_EQ(CurrentChain().size(), 2u);
}

// An HRESULT of the form 0x8007xxxx holds a Win32 number in its low 16 bits, so 0x80070005 yields
// 5 and from there N_E_SECURITY. The chain has three records, and the call stack stays with the
// innermost, the COM one.
TEST_F(ExternalErrorTest, ComResultsOfTheWin32FacilityGoThroughTheWin32Table)
{
	const NInt32 accessDenied = static_cast<NInt32>(0x80070005);
	EXPECT_EQ(NErrorSetComW(accessDenied, u"Denied", u"szName", u"   at CoCreateInstance", NFalse), N_E_SECURITY);
	EXPECT_EQ(CurrentChain(), (std::vector<Record>{
		{N_E_SECURITY, 0, "Denied", "", ""},
		{N_E_WIN32, 5, "Denied", "", ""},
		{N_E_COM, accessDenied, "Denied", "", "   at CoCreateInstance"}}));

	// The low 16 bits are 2, a "not found" number, so this time the outermost record does keep the
	// param.
	const NInt32 fileNotFound = static_cast<NInt32>(0x80070002);
	EXPECT_EQ(NErrorSetComA(fileNotFound, nullptr, "szName", nullptr, NFalse), N_E_FILE_NOT_FOUND);
	std::vector<Record> chain = CurrentChain();
	ASSERT_EQ(chain.size(), 3u);
	EXPECT_EQ(chain[0].param, "szName");
	EXPECT_FALSE(chain[2].message.empty());
	// One text serves the outermost and the COM record when the caller gives no message.
	EXPECT_EQ(chain[0].message, chain[2].message);
}

TEST_F(ExternalErrorTest, OtherComResultsUseTheComTable)
{
	struct Case
	{
		NUInt32 hResult;
		// Expected codes, outermost first; a single entry marks a result without a kit equivalent.
		std::vector<NResult> codes;
		const char *param;
	} cases[] = {
		{0x80004005, {N_E_FAILED, N_E_COM}, ""},
		{0x80030002, {N_E_FILE_NOT_FOUND, N_E_COM}, "szName"},
		{0x80030057, {N_E_ARGUMENT, N_E_COM}, ""},
		{0x8000401E, {N_E_TIMEOUT, N_E_COM}, ""},
		{0x80041234, {N_E_COM}, ""},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.hResult);
		EXPECT_EQ(NErrorSetComA(static_cast<NInt32>(c.hResult), "failed", "szName", "   at Load", NFalse), c.codes[0]);
		std::vector<Record> chain = CurrentChain();
		std::vector<NResult> codes;
		for (const Record &r : chain)
			codes.push_back(r.code);
		EXPECT_EQ(codes, c.codes);
		// A lone COM record drops the param, so the row's own param counts only when there are two
		// records.
		EXPECT_EQ(chain.front().param, c.codes.size() == 2 ? c.param : "");
		// The COM record is last in both shapes, so back() finds it with one record or two.
		EXPECT_EQ(chain.back().external, static_cast<NInt>(c.hResult));
		EXPECT_EQ(chain.back().callStack, "   at Load");
	}
}

TEST_F(ExternalErrorTest, ErrnoValuesAreTranslatedByName)
{
	struct Case
	{
		int errnum;
		// Matters for ENOENT, where it decides between the file and the directory code.
		NBool bDirectory;
		NResult code;
		const char *param;
	} cases[] = {
		{ENOENT, NFalse, N_E_FILE_NOT_FOUND, "szPath"},
		{ENOENT, NTrue, N_E_DIRECTORY_NOT_FOUND, "szPath"},
		{EACCES, NFalse, N_E_SECURITY, ""},
		{EPERM, NFalse, N_E_SECURITY, ""},
		{ENOTEMPTY, NFalse, N_E_IO, ""},
		{EINVAL, NFalse, N_E_ARGUMENT, ""},
		{ENOMEM, NFalse, N_E_OUT_OF_MEMORY, ""},
		{ERANGE, NFalse, N_E_ARITHMETIC, ""},
		{ENAMETOOLONG, NFalse, N_E_PATH_TOO_LONG, "szPath"},
		{ENOSYS, NFalse, N_E_NOT_SUPPORTED, ""},
		{EILSEQ, NFalse, N_E_FORMAT, ""},
	};
	for (const Case &c : cases)
	{
		// strerrorname_np is a GNU extension that gives the symbolic name, such as "ENOENT", for
		// the failure output.
		SCOPED_TRACE(strerrorname_np(c.errnum));
		EXPECT_EQ(NErrorSetSysA(c.errnum, nullptr, "szPath", c.bDirectory, "   at open", NFalse), c.code);
		// The message is the C library's text.
		const std::string text = strerror(c.errnum);
		EXPECT_EQ(CurrentChain(), (std::vector<Record>{
			{c.code, 0, text, c.param, ""},
			{N_E_SYS, c.errnum, text, "", "   at open"}}));
	}

	// ECONNREFUSED has no kit code, so the N_E_SYS record stands alone and "szHost" is dropped.
	EXPECT_EQ(NErrorSetSysW(ECONNREFUSED, u"refused", u"szHost", NFalse, nullptr, NFalse), N_E_SYS);
	EXPECT_EQ(CurrentChain(), (std::vector<Record>{{N_E_SYS, ECONNREFUSED, "refused", "", ""}}));
}

TEST_F(ExternalErrorTest, MacOsErrorsCarryErrnoValuesAbove100000)
{
	// ENOENT is 2 on Linux, so the number is 100002. Taking off 100000 gives the errno value,
	// which adds an N_E_SYS record between the kit record and the MacOS one.
	EXPECT_EQ(NErrorSetMacA(100000 + ENOENT, "gone", "szPath", NFalse, "   at stat", NFalse), N_E_FILE_NOT_FOUND);
	EXPECT_EQ(CurrentChain(), (std::vector<Record>{
		{N_E_FILE_NOT_FOUND, 0, "gone", "szPath", ""},
		{N_E_SYS, ENOENT, "gone", "", ""},
		{N_E_MAC, 100000 + ENOENT, "gone", "", "   at stat"}}));

	// Numbers outside the errno range are mapped directly, without an N_E_SYS step being required
	// here. -32014 has no kit code, so front and back of its chain are the same record.
	struct Case
	{
		NInt32 err;
		NResult code;
		const char *param;
	} cases[] = {
		{-43, N_E_FILE_NOT_FOUND, "szPath"},
		{-120, N_E_DIRECTORY_NOT_FOUND, "szPath"},
		{-58, N_E_IO, ""},
		{14, N_E_IO, ""},
		{-108, N_E_OUT_OF_MEMORY, ""},
		{-32014, N_E_MAC, ""},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.err);
		EXPECT_EQ(NErrorSetMacW(c.err, nullptr, u"szPath", NFalse, nullptr, NFalse), c.code);
		std::vector<Record> chain = CurrentChain();
		ASSERT_FALSE(chain.empty());
		EXPECT_EQ(chain.front().param, c.param);
		EXPECT_EQ(chain.back().code, N_E_MAC);
		EXPECT_EQ(chain.back().external, c.err);
		// No MacOS texts here: the default message applies.
		EXPECT_EQ(chain.back().message, "MacOS error occurred");
	}
}

TEST_F(ExternalErrorTest, SysErrorTextsComeFromTheCLibrary)
{
	char text[128];
	// The result is the text length without the terminator, 25 for this text.
	const NResult length = NErrorGetSysErrorMessageA(ENOENT, text, sizeof(text));
	ASSERT_GT(length, 0);
	EXPECT_STREQ(text, "No such file or directory");
	// A null buffer of size 0 only asks for the length.
	EXPECT_EQ(NErrorGetSysErrorMessageA(ENOENT, nullptr, 0), length);
	NWChar wide[128];
	// The size of the wide buffer counts characters, not bytes.
	EXPECT_EQ(NErrorGetSysErrorMessageW(ENOENT, wide, 128), length);
	EXPECT_EQ(std::u16string(wide), u"No such file or directory");

	// Like the other error getters these leave the records alone.
	NErrorSetLastA(N_E_IO, "kept", nullptr, 0, nullptr, NFalse);
	// A size equal to the length leaves no place for the terminator, so it is refused.
	EXPECT_EQ(NErrorGetSysErrorMessageA(ENOENT, text, length), N_E_ARGUMENT);
	// Null with size 0 is a valid length query, so the number itself must be what is refused.
	EXPECT_EQ(NErrorGetSysErrorMessageW(100000, nullptr, 0), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_IO, "kept", nullptr);
}

TEST_F(ExternalErrorTest, ThereAreNoMacOsTexts)
{
	char text[64];
	// 100002 carries ENOENT, yet the MacOS getter does not fall back to the errno text.
	for (NInt32 err : {-43, 0, 100002})
	{
		EXPECT_EQ(NErrorGetMacErrorMessageA(err, text, sizeof(text)), N_E_ARGUMENT);
		EXPECT_EQ(NErrorGetMacErrorMessageW(err, nullptr, 0), N_E_ARGUMENT);
	}
}

// Failing system calls reach the Win32 table through the platform layer.
TEST_F(ExternalErrorTest, ErrnoValuesBecomeWin32Numbers)
{
	struct Case
	{
		int err;
		NResult code;
	} cases[] = {
		{ENOENT, N_E_FILE_NOT_FOUND},
		{ENOTDIR, N_E_DIRECTORY_NOT_FOUND},
		{EACCES, N_E_SECURITY},
		{EROFS, N_E_SECURITY},
		{EBUSY, N_E_SECURITY},
		{EMFILE, N_E_IO},
		{ENOSPC, N_E_IO},
		{EINVAL, N_E_ARGUMENT},
		{ENOMEM, N_E_OUT_OF_MEMORY},
		{ENAMETOOLONG, N_E_PATH_TOO_LONG},
		{ETIMEDOUT, N_E_TIMEOUT},
		{ENOEXEC, N_E_BAD_MODULE_FORMAT},
		{ECONNRESET, N_E_WIN32},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(strerrorname_np(c.err));
		// Two steps are tested together: errno to a Win32 number, then that number through the
		// same table as above. ECONNRESET gets no kit code and ends as N_E_WIN32.
		EXPECT_EQ(NErrorSetWin32A(NPlatformWin32ErrorFromErrno(c.err), nullptr, nullptr, nullptr, NFalse), c.code);
		EXPECT_FALSE(CurrentChain().back().message.empty());
	}
	EXPECT_EQ(NPlatformWin32ErrorFromErrno(0), 0u);
	// An errno value without a Win32 number keeps its own number and text.
	const NUInt32 unmapped = NPlatformWin32ErrorFromErrno(ECONNRESET);
	// The flag bit marks the rest of the number as a plain errno value, which lets the message
	// function find the text again.
	EXPECT_EQ(unmapped, N_PLATFORM_WIN32_ERRNO_FLAG | ECONNRESET);
	char text[128];
	NPlatformWin32ErrorMessage(unmapped, text, sizeof(text));
	// Searches within the text, so other words may surround the C library's.
	EXPECT_NE(std::string(text).find(strerror(ECONNRESET)), std::string::npos);
}

}

} // namespace ExternalErrorsCases
