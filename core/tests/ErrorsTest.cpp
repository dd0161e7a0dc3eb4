/*
 * Exercises the error module through its C interface: the current error each thread keeps, the
 * callbacks told of suppressed codes, and the printing of records. Tests set an error, get its
 * handle and check fields, ownership, inner errors and frames, mostly through a fixture that
 * clears the thread's error before and after. The callback tests register listeners and drop codes
 * with NErrorSuppress, directly or while a monitor or an NHeldReports holds the reports back until
 * it ends. The callback list outlives a single test, so what a test registers has to be removed
 * again before the objects its parameter points to are gone.
 */
#include <KitMessages.h>
#include <KitTest.h>
#include <NCallbackList.hpp>
#include <NMonitor.h>
#include <NErrors.h>
#include <NHeldReports.hpp>
#include <NObject.h>
#include <NScoped.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include "errors/ErrorsInit.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace ErrorsCases
{

using namespace KitMessages;

namespace
{

// The current error belongs to the thread, and the tests run one after another on the same one, so
// a record left by one test would be seen by the next. Clearing on both sides keeps them
// independent.
class ErrorsTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		NErrorClear();
	}

	void TearDown() override
	{
		NErrorClear();
	}
};

// Reads the message in two calls: a null buffer of size 0 measures it, then a buffer one unit
// longer receives it. The returned length leaves out the terminator, so "four" gives 4 and needs
// room for 5.
std::u16string MessageW(HNError hError)
{
	const NResult length = NErrorGetMessageW(hError, nullptr, 0);
	EXPECT_GE(length, 0);
	std::u16string text(static_cast<size_t>(length) + 1, u'\0');
	EXPECT_EQ(length, NErrorGetMessageW(hError, text.data(), length + 1));
	// Cuts off the terminator the getter wrote, which would otherwise count as a character when
	// the string is compared.
	text.resize(static_cast<size_t>(length));
	return text;
}

std::string DefaultMessageA(NResult code)
{
	char text[128] = "";
	EXPECT_GE(NErrorGetDefaultMessageA(code, text, sizeof(text)), 0);
	return text;
}

TEST_F(ErrorsTest, DefaultMessagesOfEveryCode)
{
	for (const DefaultMessage &message : DefaultMessages)
		EXPECT_EQ(message.text, DefaultMessageA(message.code)) << "code " << message.code;
	// Negative codes outside the table share one fallback text, down to the smallest 32-bit value.
	EXPECT_EQ(UnknownError, DefaultMessageA(-77));
	EXPECT_EQ(UnknownError, DefaultMessageA(N_INT32_MIN));

	NChar wide[32];
	// The result counts characters without the terminator: 7 + 1 + 9 + 1 + 2 = 20 for this text.
	EXPECT_EQ(20, NErrorGetDefaultMessageW(N_E_PARAMETER, wide, 32));
	EXPECT_EQ(u"Invalid parameter Id", std::u16string(wide));
}

TEST_F(ErrorsTest, DefaultMessageOfASuccessCodeIsRefusedWithoutRecording)
{
	// Sets a recognisable record first, so that a refusal which recorded an error of its own would
	// show as a changed code or message.
	NErrorSetLastA(N_E_IO, "kept", nullptr, 0, nullptr, NFalse);
	for (NResult code : {0, 1, N_INT32_MAX})
	{
		// A null buffer of size 0 normally asks for the length; zero and positive codes are
		// refused even then.
		EXPECT_EQ(N_E_ARGUMENT, NErrorGetDefaultMessageW(code, nullptr, 0)) << code;
		EXPECT_LAST_ERROR(N_E_IO, "kept", nullptr);
	}
}

TEST_F(ErrorsTest, SetterRecordsEveryField)
{
	EXPECT_EQ(N_E_WIN32, NErrorSetLastW(N_E_WIN32, u"The system cannot find the file", u"szFileName", 2,
		u"   at CreateFileW", NFalse));
	HNError hError = NErrorGetLast();
	ASSERT_NE(nullptr, hError);
	EXPECT_LAST_ERROR(N_E_WIN32, "The system cannot find the file", "szFileName");
	EXPECT_EQ(2, NErrorExternalError(hError));
	EXPECT_EQ("   at CreateFileW", KitTest::ErrorCallStack(hError));
	// The call stack handed to the setter is kept as text and adds no frames; frames come from the
	// append functions.
	EXPECT_EQ(0, NErrorFrameCount(hError));
	EXPECT_EQ(nullptr, NErrorInnerError(hError));
}

TEST_F(ErrorsTest, MissingMessageGivesTheDefaultMessage)
{
	const struct
	{
		NResult code;
		const char *expected;
	} cases[] = {{N_E_OUT_OF_MEMORY, OutOfMemory}, {-77, UnknownError}, {N_E_NULL_REFERENCE, NullReference}};
	for (const auto &c : cases)
	{
		// A null message and an empty one both select the default text of the code, and a code
		// without a text of its own, such as -77, gets the unknown error text.
		NErrorSetLastW(c.code, nullptr, nullptr, 0, nullptr, NFalse);
		EXPECT_LAST_ERROR(c.code, c.expected, nullptr);
		NErrorSetLastA(c.code, "", nullptr, 0, nullptr, NFalse);
		EXPECT_LAST_ERROR(c.code, c.expected, nullptr);
	}
}

TEST_F(ErrorsTest, NarrowTextsAreUtf8)
{
	// The literal is split before the "e" because a hex escape takes every hex digit that follows,
	// so \x9Fe would be read as one escape. The text mixes characters of one to four UTF-8 bytes;
	// the last one becomes a surrogate pair in UTF-16.
	const char *utf8 = "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC \xF0\x9D\x84\x9E";
	NErrorSetLastA(N_E_ARGUMENT, utf8, "p\xC3\xA4r", 0, nullptr, NFalse);
	HNError hError = NErrorGetLast();
	EXPECT_EQ(u"Gr\u00F6\u00DFe \u20AC \U0001D11E", MessageW(hError));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, utf8, "p\xC3\xA4r");
}

// With NTrue as the last argument, the setter makes the previous record the inner error of the new
// one, which then owns it. With NFalse the new record starts without an inner error.
TEST_F(ErrorsTest, KeepInnerChainsTheRecords)
{
	NErrorSetLastA(N_E_WIN32, "first", nullptr, 5, nullptr, NFalse);
	HNError hFirst = NErrorGetLast();
	NErrorSetLastA(N_E_IO, "second", nullptr, 0, nullptr, NTrue);
	HNError hSecond = NErrorGetLast();
	EXPECT_LAST_ERROR(N_E_IO, "second", nullptr);
	EXPECT_EQ(hFirst, NErrorInnerError(hSecond));
	HNObject hOwner = nullptr;
	EXPECT_EQ(N_OK, NObjectGetOwner(hFirst, &hOwner));
	EXPECT_EQ(hSecond, hOwner);
	EXPECT_EQ(5, NErrorExternalError(hFirst));

	// This setter replaces the second record, so neither hFirst nor hSecond may be used from here
	// on.
	NErrorSetLastA(N_E_FILE_NOT_FOUND, "third", nullptr, 0, nullptr, NFalse);
	EXPECT_EQ(nullptr, NErrorInnerError(NErrorGetLast()));
}

// While an error is current, NObjectFree refuses it and returns false. NErrorRelease empties the
// thread's slot and hands the error to the caller, who then has to free it; a release with nothing
// current returns null.
TEST_F(ErrorsTest, TheCurrentErrorOwnsItselfUntilReleased)
{
	NErrorSetLastA(N_E_IO, "current", nullptr, 0, nullptr, NFalse);
	HNError hError = NErrorGetLast();
	EXPECT_FALSE(NObjectFree(hError));
	EXPECT_EQ(hError, NErrorRelease());
	EXPECT_EQ(nullptr, NErrorGetLast());
	// Starts as a non-null value, so that the null found below must have been written by
	// NObjectGetOwner.
	HNObject hOwner = hError;
	EXPECT_EQ(N_OK, NObjectGetOwner(hError, &hOwner));
	EXPECT_EQ(nullptr, hOwner);
	EXPECT_TRUE(NObjectFree(hError));
	EXPECT_EQ(nullptr, NErrorRelease());
}

TEST_F(ErrorsTest, SetAgainRestoresAReleasedErrorAndFreesTheNewerOne)
{
	NErrorSetLastA(N_E_IO, "caller's error", nullptr, 0, nullptr, NFalse);
	// Released here, the error no longer sits in the thread's slot, so the setter on the next line
	// can't free it. NErrorSetAgain later hands it back to the slot.
	HNError hSaved = NErrorRelease();
	NErrorSetLastA(N_E_FAILED, "internal failure", nullptr, 0, nullptr, NFalse);
	NErrorSetAgain(hSaved);
	EXPECT_EQ(hSaved, NErrorGetLast());
	EXPECT_LAST_ERROR(N_E_IO, "caller's error", nullptr);

	// A null error is accepted and leaves the thread without a current error.
	NErrorSetAgain(nullptr);
	EXPECT_NO_LAST_ERROR();
}

// An error that another object owns can't become current. NErrorSetAgain then leaves the slot
// empty and the error alive with its owner, which the successful free after NObjectDisown shows.
TEST_F(ErrorsTest, SetAgainFreesWhatCannotBeCurrent)
{
	HNObject hObject = nullptr;
	HNError hError = nullptr;
	NErrorSetLastA(N_E_IO, "error", nullptr, 0, nullptr, NFalse);
	hError = NErrorRelease();
	// A plain object of the error type serves as the owner; it never becomes the current error
	// itself.
	ASSERT_EQ(N_OK, NObjectCreate(NErrorTypeOf(), &hObject));
	ASSERT_EQ(N_OK, NObjectOwn(hObject, hError));
	NErrorSetAgain(hError);
	EXPECT_NO_LAST_ERROR();
	NObjectDisown(hObject, hError);
	EXPECT_TRUE(NObjectFree(hError)) << "an owned error stays with its owner";
	NObjectFree(hObject);
}

TEST_F(ErrorsTest, ClearFreesTheCurrentError)
{
	NErrorSetLastA(N_E_IO, "error", nullptr, 0, nullptr, NFalse);
	NErrorClear();
	EXPECT_NO_LAST_ERROR();
	// A second clear with nothing current has to be harmless.
	NErrorClear();
}

TEST_F(ErrorsTest, GettersFailWithoutRecording)
{
	NErrorSetLastA(N_E_IO, "kept", "param", 0, nullptr, NFalse);
	HNError hError = NErrorGetLast();
	NResult code;
	HNError hInner;
	// Room for exactly the four letters of "kept" and none for the terminator, which the buffer
	// case below relies on.
	char text[4];
	struct Case
	{
		const char *name;
		NResult result;
		NResult expected;
	};
	// The calls run while this array is being initialised, so the loop compares stored results,
	// and the record it checks is the one left after the last call. The error has no frames, which
	// makes index 0 already equal to the count and out of range.
	const Case cases[] = {
		{"NULL error", NErrorGetCode(nullptr, &code), N_E_ARGUMENT_NULL},
		{"not an error", NErrorGetCode(NObjectTypeOf(), &code), N_E_ARGUMENT},
		{"NULL value", NErrorGetCode(hError, nullptr), N_E_ARGUMENT_NULL},
		{"NULL inner value", NErrorGetInnerError(hError, nullptr), N_E_ARGUMENT_NULL},
		{"buffer without room for the terminator", NErrorGetMessageA(hError, text, 4), N_E_ARGUMENT},
		{"frame index below zero", NErrorGetFrameFunctionA(hError, -1, nullptr, 0), N_E_ARGUMENT_OUT_OF_RANGE},
		{"frame index at count", NErrorGetFrameFunctionW(hError, 0, nullptr, 0), N_E_ARGUMENT_OUT_OF_RANGE},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(c.expected, c.result) << c.name;
		EXPECT_LAST_ERROR(N_E_IO, "kept", "param");
	}
	// The getters that return the value directly have no result code to fail with, so they answer
	// with a neutral value instead: -1 for a line, 0 for a code, null for an inner error.
	EXPECT_EQ(-1, NErrorFrameLine(hError, 0));
	EXPECT_EQ(0, NErrorCode(nullptr));
	EXPECT_EQ(nullptr, NErrorInnerError(nullptr));
	EXPECT_EQ(N_OK, NErrorGetInnerError(hError, &hInner));
	EXPECT_EQ(nullptr, hInner);
}

TEST_F(ErrorsTest, TextGettersMeasureAndNeedRoomForTheTerminator)
{
	NErrorSetLastA(N_E_IO, "four", nullptr, 0, nullptr, NFalse);
	HNError hError = NErrorGetLast();
	char text[5] = "xxxx";
	EXPECT_EQ(4, NErrorGetMessageA(hError, nullptr, 0));
	EXPECT_EQ(N_E_ARGUMENT, NErrorGetMessageA(hError, text, 4));
	// A refused call leaves the buffer as it was; no shortened text is written.
	EXPECT_STREQ("xxxx", text);
	EXPECT_EQ(4, NErrorGetMessageA(hError, text, 5));
	EXPECT_STREQ("four", text);
	EXPECT_EQ(0, NErrorGetParamW(hError, nullptr, 0));
	// A text that was never set reads as empty: length 0, with the terminator still written into a
	// buffer of one.
	NChar empty[1] = {u'x'};
	EXPECT_EQ(0, NErrorGetCallStackW(hError, empty, 1));
	EXPECT_EQ(u'\0', empty[0]);
}

// Frames are added to whatever error is current. Without one the call does nothing, and a null
// function name is ignored, while a null file is accepted and reads back as an empty name.
TEST_F(ErrorsTest, AppendAddsFramesToTheCurrentError)
{
	NErrorAppendA("Orphan", "nowhere.cpp", 1);
	EXPECT_NO_LAST_ERROR();

	NErrorSetLastA(N_E_IO, "error", nullptr, 0, nullptr, NFalse);
	HNError hError = NErrorGetLast();
	NErrorAppendW(nullptr, u"ignored.cpp", 3);
	EXPECT_EQ(0, NErrorFrameCount(hError));
	NErrorAppendA("Open", "io.cpp", 12);
	NErrorAppendW("Read", u"re\u00E4d.cpp", 34);
	NErrorAppendA("Close", nullptr, 0);
	ASSERT_EQ(3, NErrorFrameCount(hError));

	char text[32];
	EXPECT_EQ(4, NErrorGetFrameFunctionA(hError, 0, text, sizeof(text)));
	EXPECT_STREQ("Open", text);
	// The same file name measures 9 in UTF-8 and 8 in UTF-16, since the umlaut takes two bytes but
	// one UTF-16 unit. The literal is split because "d" is a hex digit.
	EXPECT_EQ(9, NErrorGetFrameFileA(hError, 1, text, sizeof(text)));
	EXPECT_STREQ("re\xC3\xA4" "d.cpp", text);
	NChar wide[32];
	EXPECT_EQ(8, NErrorGetFrameFileW(hError, 1, wide, 32));
	EXPECT_EQ(u"re\u00E4d.cpp", std::u16string(wide));
	EXPECT_EQ(0, NErrorGetFrameFileW(hError, 2, nullptr, 0));
	EXPECT_EQ(12, NErrorFrameLine(hError, 0));
	EXPECT_EQ(34, NErrorFrameLine(hError, 1));

	for (int i = 0; i < 20; ++i) NErrorAppendA("Again", "again.cpp", i);
	EXPECT_EQ(23, NErrorFrameCount(hError));
	EXPECT_EQ(19, NErrorFrameLine(hError, 22));
}

TEST_F(ErrorsTest, RecordingWithoutMemoryLeavesNoCurrentError)
{
	// Every allocation of the record in turn fails: the code still comes
	// back, and the thread ends without a current error (the previous one,
	// kept as inner error, is freed with the new one).
	for (NInt successes = 0; successes < 8; ++successes)
	{
		SCOPED_TRACE(testing::Message() << successes << " allocations succeed");
		NErrorSetLastA(N_E_IO, "previous", nullptr, 0, nullptr, NFalse);
		NResult result;
		{
			// The failure lasts until the end of this block, so the checks after it can allocate
			// again.
			auto failure = KitTest::AllocationFailure::After(successes);
			failure.IncludeErrorRecords();
			result = NErrorSetLastA(N_E_FAILED, "message", "param", 0, "   at Somewhere", NTrue);
		}
		EXPECT_EQ(N_E_FAILED, result);
		HNError hError = NErrorGetLast();
		// As successes rises, the setter reaches the point where it has all the memory it needs. A
		// record that exists must then be complete, with its message, parameter and inner error; a
		// partly filled one fails here.
		if (hError)
		{
			EXPECT_LAST_ERROR(N_E_FAILED, "message", "param");
			EXPECT_NE(nullptr, NErrorInnerError(hError));
		}
	}
}

TEST_F(ErrorsTest, ErrorTypeIsAnObjectTypeNamedNError)
{
	HNType hType = NErrorTypeOf();
	ASSERT_NE(nullptr, hType);
	// Asking again must give the same handle, because types are compared by handle.
	EXPECT_EQ(hType, NErrorTypeOf());
	char name[16];
	EXPECT_EQ(6, NTypeGetNameA(hType, name, sizeof(name)));
	EXPECT_STREQ("NError", name);
	HNType hBase = nullptr;
	EXPECT_EQ(N_OK, NTypeGetBaseType(hType, &hBase));
	EXPECT_EQ(NObjectTypeOf(), hBase);
	NBool isAbstract = NTrue;
	EXPECT_EQ(N_OK, NTypeIsAbstract(hType, &isAbstract));
	EXPECT_FALSE(isAbstract);
}

// Error functions re-entered while one runs on the same thread: a dispose
// callback on the current error runs while the next setter frees it.
struct ReentryObservation
{
	NResult getCodeResult = 0;
	HNError lastError = reinterpret_cast<HNError>(1);
	NResult setResult = 0;
};

void ObserveReentry(HNObject, void *pParam)
{
	ReentryObservation &observation = *static_cast<ReentryObservation *>(pParam);
	NResult code = 0;
	observation.getCodeResult = NErrorGetCode(NErrorGetLast(), &code);
	observation.lastError = NErrorGetLast();
	observation.setResult = NErrorSetLastA(N_E_TIMEOUT, "nested", nullptr, 0, nullptr, NFalse);
}

// The setter of "second" frees "first", whose dispose callback calls back into the error functions
// midway. There the current error reads as null, a getter returns -1, and the nested setter
// returns its code without leaving a record, so "second" is what remains.
TEST_F(ErrorsTest, ErrorFunctionsReenteredFromAnErrorFunctionStandAside)
{
	ReentryObservation observation;
	NErrorSetLastA(N_E_IO, "first", nullptr, 0, nullptr, NFalse);
	ASSERT_EQ(1, NObjectAddDisposeCallback(NErrorGetLast(), ObserveReentry, &observation));
	NErrorSetLastA(N_E_FAILED, "second", nullptr, 0, nullptr, NFalse);
	EXPECT_EQ(-1, observation.getCodeResult);
	EXPECT_EQ(nullptr, observation.lastError);
	EXPECT_EQ(N_E_TIMEOUT, observation.setResult);
	EXPECT_LAST_ERROR(N_E_FAILED, "second", nullptr);
}

struct Call
{
	NResult code;
	void *pParam;
	bool operator==(const Call &) const = default;
};

// Shared by the tests because Record is a plain function; pParam serves as a tag that tells the
// registrations apart. ReportCallbacksTest empties it after each test.
std::vector<Call> calls;

void Record(NResult code, void *pParam)
{
	calls.push_back({code, pParam});
}

class ReportCallbacksTest : public ErrorsTest
{
protected:
	void TearDown() override
	{
		// Runs once per successful Add, so a parameter added twice is removed twice. Removing one
		// the test has already taken out does no harm, since an unknown registration still returns
		// N_OK.
		for (void *pParam : added_) NErrorRemoveReportCallback(Record, pParam);
		calls.clear();
		ErrorsTest::TearDown();
	}

	NResult Add(void *pParam)
	{
		const NResult result = NErrorAddReportCallback(Record, pParam);
		if (N_SUCCEEDED(result)) added_.push_back(pParam);
		return result;
	}

	static void *Param(NIntPtr value)
	{
		return reinterpret_cast<void *>(value);
	}

private:
	std::vector<void *> added_;
};

// The same callback and parameter may be registered more than once and are then called once for
// each. Removal takes out one registration, the latest that matches: 1, 2, 1 without one 1 leaves
// 1, 2, not 2, 1.
TEST_F(ReportCallbacksTest, SuppressCallsEveryCallbackInRegistrationOrder)
{
	NErrorSuppress(N_E_IO);
	EXPECT_TRUE(calls.empty());
	ASSERT_EQ(N_OK, Add(Param(1)));
	ASSERT_EQ(N_OK, Add(Param(2)));
	ASSERT_EQ(N_OK, Add(Param(1)));
	NErrorSuppress(N_E_IO);
	EXPECT_EQ((std::vector<Call>{{N_E_IO, Param(1)}, {N_E_IO, Param(2)}, {N_E_IO, Param(1)}}), calls);

	calls.clear();
	EXPECT_EQ(N_OK, NErrorRemoveReportCallback(Record, Param(1)));
	EXPECT_EQ(N_OK, NErrorRemoveReportCallback(Record, Param(3)));
	NErrorSuppress(N_E_TIMEOUT);
	EXPECT_EQ((std::vector<Call>{{N_E_TIMEOUT, Param(1)}, {N_E_TIMEOUT, Param(2)}}), calls);
}

TEST_F(ReportCallbacksTest, NullCallbackIsRefused)
{
	EXPECT_EQ(N_E_ARGUMENT_NULL, NErrorAddReportCallback(nullptr, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PCallbackIsNull, nullptr);
	EXPECT_EQ(N_E_ARGUMENT_NULL, NErrorRemoveReportCallback(nullptr, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PCallbackIsNull, nullptr);
}

// With the list shut down, adding and removing are refused with a recorded error, and
// NErrorSuppress calls nobody.
TEST_F(ReportCallbacksTest, RefusedBeforeCoreStartUp)
{
	NErrorReportCallbacksUninit();
	const NResult addResult = NErrorAddReportCallback(Record, nullptr);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, CoreIsNotInitialized, nullptr);
	const NResult removeResult = NErrorRemoveReportCallback(Record, nullptr);
	NErrorSuppress(N_E_IO);
	// The list is started again before the results are compared, so that later tests find it
	// working whatever the comparisons give.
	ASSERT_EQ(N_OK, NErrorReportCallbacksInit());
	EXPECT_EQ(N_E_INVALID_OPERATION, addResult);
	EXPECT_EQ(N_E_INVALID_OPERATION, removeResult);
	EXPECT_TRUE(calls.empty());
}

// The first add allocates room for 4, so 2 to 4 need no memory and 5 does. Growing by half gives 4
// + 2 = 6, so 6 fits and 7 fails. Refused adds leave no entry, hence six calls at the end.
TEST_F(ReportCallbacksTest, ListStartsWithRoomFor4AndGrowsByHalf)
{
	// Only growth allocates, so refusing every allocation shows when it grows;
	// the list starts afresh, since earlier tests may have grown it.
	NErrorReportCallbacksUninit();
	ASSERT_EQ(N_OK, NErrorReportCallbacksInit());
	auto addWithoutMemory = [this](NIntPtr value) {
		// Dies with the lambda, so it covers a single Add and the plain calls in between can
		// allocate.
		auto failure = KitTest::AllocationFailure::After(0);
		return Add(Param(value));
	};
	EXPECT_EQ(N_E_OUT_OF_MEMORY, addWithoutMemory(1));
	ASSERT_EQ(N_OK, Add(Param(1)));
	for (NIntPtr i = 2; i <= 4; ++i) EXPECT_EQ(N_OK, addWithoutMemory(i)) << i;
	EXPECT_EQ(N_E_OUT_OF_MEMORY, addWithoutMemory(5));
	EXPECT_LAST_ERROR(N_E_OUT_OF_MEMORY, OutOfMemory, nullptr);
	ASSERT_EQ(N_OK, Add(Param(5)));
	EXPECT_EQ(N_OK, addWithoutMemory(6));
	EXPECT_EQ(N_E_OUT_OF_MEMORY, addWithoutMemory(7));
	NErrorSuppress(N_E_FAILED);
	EXPECT_EQ(6u, calls.size());
}

// A callback that removes itself when called, as a program's one-shot
// listener does.
void RecordOnce(NResult code, void *pParam)
{
	Record(code, pParam);
	NErrorRemoveReportCallback(RecordOnce, pParam);
}

TEST_F(ReportCallbacksTest, ACallbackThatRemovesItselfLetsTheNextOneHearTheReport)
{
	ASSERT_EQ(N_OK, NErrorAddReportCallback(RecordOnce, Param(1)));
	ASSERT_EQ(N_OK, Add(Param(2)));
	NErrorSuppress(N_E_IO);
	NErrorSuppress(N_E_TIMEOUT);
	EXPECT_EQ((std::vector<Call>{{N_E_IO, Param(1)}, {N_E_IO, Param(2)}, {N_E_TIMEOUT, Param(2)}}), calls);
}

// The walk every library's listener lists share: a procedure that removes
// itself, or one that removes a later one, skips no other.
struct Walk
{
	NCallbackList list{};
	NMonitor lock{};
	std::vector<int> heard;
};

// The first procedure also removes the third, which the walk hasn't reached yet. Of 1 to 4,
// therefore, 1, 2 and 4 are heard, and the list is empty afterwards because each one heard removed
// itself too.
void HearAndRemove(Walk *pWalk, void *pParam)
{
	const int id = static_cast<int>(reinterpret_cast<NIntPtr>(pParam));
	pWalk->heard.push_back(id);
	NMonitorLock held(&pWalk->lock);
	NCallbackListRemove(&pWalk->list, HearAndRemove, pParam);
	if (id == 1) NCallbackListRemove(&pWalk->list, HearAndRemove, reinterpret_cast<void *>(NIntPtr{3}));
}

TEST(CallbackListTest, AProcedureRemovingItselfOrALaterOneSkipsNoOther)
{
	Walk walk;
	NMonitorInit(&walk.lock);
	for (NIntPtr id = 1; id <= 4; ++id)
		ASSERT_EQ(N_OK, NCallbackListAdd(&walk.list, HearAndRemove, reinterpret_cast<void *>(id)));
	NCallbackListRaiseLocked<void (*)(Walk *, void *)>(walk.list, &walk.lock, &walk);
	EXPECT_EQ((std::vector<int>{1, 2, 4}), walk.heard);
	EXPECT_EQ(0, walk.list.count) << "the gaps close when the walk ends";
	NCallbackListDispose(&walk.list);
	NMonitorDispose(&walk.lock);
}

struct CallbackReading
{
	NResult getCodeResult = 0;
	NResult code = 0;
};

void ReadCurrentError(NResult, void *pParam)
{
	CallbackReading &reading = *static_cast<CallbackReading *>(pParam);
	reading.getCodeResult = NErrorGetCode(NErrorGetLast(), &reading.code);
}

// The record's code differs from the suppressed one on purpose: the callback must find
// N_E_FILE_NOT_FOUND, the thread's record, and not the N_E_FAILED it is called with. Getters work
// here, unlike in a dispose callback run by a setter.
TEST_F(ReportCallbacksTest, CallbacksCanReadTheCurrentError)
{
	CallbackReading reading;
	ASSERT_EQ(N_OK, NErrorAddReportCallback(ReadCurrentError, &reading));
	NErrorSetLastA(N_E_FILE_NOT_FOUND, "missing", nullptr, 0, nullptr, NFalse);
	NErrorSuppress(N_E_FAILED);
	NErrorRemoveReportCallback(ReadCurrentError, &reading);
	EXPECT_EQ(N_OK, reading.getCodeResult);
	EXPECT_EQ(N_E_FILE_NOT_FOUND, reading.code);
}

// Grows and shrinks the list in the middle of a walk over it. The entry it adds goes to the end,
// so the same walk still reaches it.
void AddAnotherCallback(NResult, void *)
{
	NErrorAddReportCallback(Record, nullptr);
	NErrorRemoveReportCallback(AddAnotherCallback, nullptr);
}

TEST_F(ReportCallbacksTest, CallbacksMayAddCallbacksWhileCalled)
{
	for (NIntPtr i = 1; i <= 4; ++i) ASSERT_EQ(N_OK, Add(Param(i)));
	ASSERT_EQ(N_OK, NErrorAddReportCallback(AddAnotherCallback, nullptr));
	NErrorSuppress(N_E_IO);
	// This registration didn't go through Add, so TearDown doesn't know of it and it has to be
	// removed here.
	NErrorRemoveReportCallback(Record, nullptr);
	EXPECT_EQ(5u, calls.size()) << "the four, then the one added meanwhile after the one that removed itself";
	calls.clear();
	NErrorSuppress(N_E_IO);
	EXPECT_EQ(4u, calls.size());
}

// A report as the callbacks see it: its code and the message of the record
// current while they run.
struct HeardReport
{
	NResult code;
	std::string message;
	bool operator==(const HeardReport &) const = default;
};

// GoogleTest finds this overload by its name and argument type and uses it to show the value when
// a comparison fails.
void PrintTo(const HeardReport &report, std::ostream *pOut)
{
	*pOut << report.code << " \"" << report.message << '"';
}

// Reads the record current at the time of the call, so a held report is heard with its own message
// only if its record is current again while the callback runs. A message that doesn't fit the
// buffer would be heard as empty.
void Hear(NResult code, void *pParam)
{
	char message[64] = "";
	NErrorGetMessageA(NErrorGetLast(), message, sizeof message);
	static_cast<std::vector<HeardReport> *>(pParam)->push_back({code, message});
}

// The ways a thread holds its reports back: a program's monitor, the same
// monitor entered twice, two monitors let go in the order taken, and the
// kit's hold for locks of other kinds.
enum class Hold
{
	monitor,
	monitorTwice,
	twoMonitors,
	heldReports
};

void PrintTo(Hold hold, std::ostream *os)
{
	// Indexed by the value of the enum, so the order must match the one in Hold.
	const char *const names[] = {"monitor", "monitorTwice", "twoMonitors", "heldReports"};
	*os << names[static_cast<int>(hold)];
}

class HeldReportsTest : public ErrorsTest, public ::testing::WithParamInterface<Hold>
{
protected:
	void SetUp() override
	{
		ErrorsTest::SetUp();
		NMonitorInit(&first_);
		NMonitorInit(&second_);
		ASSERT_EQ(N_OK, NErrorAddReportCallback(Hear, &heard_));
	}

	void TearDown() override
	{
		// The callback holds a pointer to heard_, so it has to go before the fixture does.
		NErrorRemoveReportCallback(Hear, &heard_);
		NMonitorDispose(&second_);
		NMonitorDispose(&first_);
		ErrorsTest::TearDown();
	}

	// Drops count codes, each with a record of its own, under the hold;
	// what was heard before the hold's end is in heardUnderHold.
	void DropUnderHold(int count, std::vector<HeardReport> &heardUnderHold)
	{
		// Optional so that one switch can begin the hold and a later one end it; the other kinds
		// leave it empty.
		std::optional<NHeldReports> reports;
		switch (GetParam())
		{
		case Hold::monitor: NMonitorEnter(&first_); break;
		case Hold::monitorTwice: NMonitorEnter(&first_); NMonitorEnter(&first_); break;
		case Hold::twoMonitors: NMonitorEnter(&first_); NMonitorEnter(&second_); break;
		case Hold::heldReports: reports.emplace(); break;
		}
		for (int i = 0; i < count; ++i)
			NErrorSuppress(NErrorSetLastA(i % 2 ? N_E_IO : N_E_FAILED, std::to_string(i).c_str(), nullptr, 0, nullptr, NFalse));
		// Set after the drops and before the hold ends: raising the held reports has to leave this
		// record current.
		NErrorSetLastA(N_E_TIMEOUT, "the dropper's own", nullptr, 0, nullptr, NFalse);
		switch (GetParam())
		{
		case Hold::monitor: NMonitorExit(&first_); break;
		case Hold::monitorTwice:
			NMonitorExit(&first_);
			// Taken between the two exits: one level, or the second monitor, is still held here,
			// so nothing may have been raised yet. The two single holds have no such point and
			// leave the vector as it was.
			heardUnderHold = heard_;
			NMonitorExit(&first_);
			break;
		case Hold::twoMonitors:
			NMonitorExit(&first_);
			heardUnderHold = heard_;
			NMonitorExit(&second_);
			break;
		case Hold::heldReports: reports.reset(); break;
		}
	}

	NMonitor first_{};
	NMonitor second_{};
	std::vector<HeardReport> heard_;
};

// Code and message are compared for every report: number 0 is N_E_FAILED "0", number 1 is N_E_IO
// "1", and so on up to 299. This shows that each code kept its own record and that the order held,
// although every later drop replaced the current error.
TEST_P(HeldReportsTest, HundredsOfCodesDroppedUnderOneHoldAllReachTheCallbacksInOrderAtItsEnd)
{
	constexpr int count = 300;
	std::vector<HeardReport> heardUnderHold;
	DropUnderHold(count, heardUnderHold);
	EXPECT_TRUE(heardUnderHold.empty()) << "raised while a monitor was still held";
	std::vector<HeardReport> expected;
	for (int i = 0; i < count; ++i) expected.push_back({i % 2 ? N_E_IO : N_E_FAILED, std::to_string(i)});
	ASSERT_EQ(expected.size(), heard_.size());
	EXPECT_EQ(expected, heard_);
	EXPECT_LAST_ERROR(N_E_TIMEOUT, "the dropper's own", nullptr);

	heard_.clear();
	// Dropping again on the same thread must yield exactly these two, with nothing repeated from
	// the first 300.
	DropUnderHold(2, heardUnderHold);
	EXPECT_EQ(2u, heard_.size()) << "a second hold on the same thread reports its own";
}

INSTANTIATE_TEST_SUITE_P(Holds, HeldReportsTest,
	::testing::Values(Hold::monitor, Hold::monitorTwice, Hold::twoMonitors, Hold::heldReports));

// Clean-up code that drops whatever its last call returned hands successes
// to NErrorSuppress too: on its own thread at once, or under each kind of
// hold.  None reaches a callback; a failure dropped right after still does.
struct DroppedSuccess
{
	const char *name;
	NResult code;
	// Empty means that the codes are dropped with no hold, so reports are raised directly.
	std::optional<Hold> hold;
};

void PrintTo(const DroppedSuccess &c, std::ostream *os)
{
	*os << c.name;
}

class DroppedSuccessTest : public ErrorsTest, public ::testing::WithParamInterface<DroppedSuccess>
{
protected:
	void SetUp() override
	{
		ErrorsTest::SetUp();
		NMonitorInit(&monitor_);
		ASSERT_EQ(N_OK, NErrorAddReportCallback(Hear, &heard_));
	}

	void TearDown() override
	{
		NErrorRemoveReportCallback(Hear, &heard_);
		NMonitorDispose(&monitor_);
		ErrorsTest::TearDown();
	}

	NMonitor monitor_{};
	std::vector<HeardReport> heard_;
};

TEST_P(DroppedSuccessTest, ASuccessIsNoReportAndTheFailureBesideItIsOne)
{
	std::optional<NHeldReports> reports;
	const std::optional<Hold> hold = GetParam().hold;
	if (hold == Hold::monitor) NMonitorEnter(&monitor_);
	if (hold == Hold::heldReports) reports.emplace();
	// No record is current when the success is dropped, so the one message heard can come only
	// from the failure after it.
	NErrorClear();
	NErrorSuppress(GetParam().code);
	NErrorSuppress(NErrorSetLastA(N_E_IO, "dropped", nullptr, 0, nullptr, NFalse));
	if (hold == Hold::monitor) NMonitorExit(&monitor_);
	// Ends the hold if there is one; on an empty optional this does nothing.
	reports.reset();
	EXPECT_EQ((std::vector<HeardReport>{{N_E_IO, "dropped"}}), heard_);
}

INSTANTIATE_TEST_SUITE_P(Codes, DroppedSuccessTest,
	::testing::Values(DroppedSuccess{"ZeroAtOnce", N_OK, std::nullopt},
		DroppedSuccess{"ZeroUnderAMonitor", N_OK, Hold::monitor},
		DroppedSuccess{"ZeroUnderAHold", N_OK, Hold::heldReports},
		DroppedSuccess{"CountAtOnce", 17, std::nullopt},
		DroppedSuccess{"CountUnderAMonitor", 17, Hold::monitor},
		DroppedSuccess{"LargestUnderAHold", 0x7FFFFFFF, Hold::heldReports}),
	[](const ::testing::TestParamInfo<DroppedSuccess> &info) { return std::string(info.param.name); });

// What a thread keeps under its holds, beyond the room it starts with: the
// codes dropped under a monitor and the monitors held at once.
struct KeptOnThread
{
	const char *name;
	int codes;
	int monitors;
};

void PrintTo(const KeptOnThread &c, std::ostream *os)
{
	*os << c.name;
}

class HeldReportsThreadEndTest : public ErrorsTest, public ::testing::WithParamInterface<KeptOnThread>
{
};

TEST_P(HeldReportsThreadEndTest, AThreadThatKeptMoreThanFitsLeavesNothingBehindWhenItEnds)
{
#ifndef __SANITIZE_ADDRESS__
	GTEST_SKIP() << "LeakSanitizer tells what an ended thread left";
#else
	NMonitor monitor{};
	NMonitorInit(&monitor);
	std::thread([&] {
		// One monitor entered again is listed again.
		for (int i = 0; i < GetParam().monitors; ++i) NMonitorEnter(&monitor);
		for (int i = 0; i < GetParam().codes; ++i) NErrorSuppress(NErrorSetLastA(N_E_FAILED, "kept", nullptr, 0, nullptr, NFalse));
		for (int i = 0; i < GetParam().monitors; ++i) NMonitorExit(&monitor);
		// Frees the thread's last error, so that a leak found below comes from what the holds
		// kept. The join then waits for the thread's own clean-up before the check runs.
		NErrorClear();
	}).join();
	NMonitorDispose(&monitor);
	// Returns nonzero if it finds leaks and lets the process go on, so each parameter can run its
	// own check.
	EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

INSTANTIATE_TEST_SUITE_P(Threads, HeldReportsThreadEndTest,
	::testing::Values(KeptOnThread{"ThirtyThreeCodes", 33, 1}, KeptOnThread{"SeventeenMonitors", 0, 17},
		KeptOnThread{"HundredsOfBoth", 300, 100}),
	[](const ::testing::TestParamInfo<KeptOnThread> &info) { return std::string(info.param.name); });

// Holds are counted per monitor and per thread. The first monitor is entered on both sides of the
// second, so one exit leaves it held and the next one frees it, while the second stays held. A
// successful NMonitorTryEnter counts as a hold too.
TEST(MonitorHeldHereTest, TellsWhetherThisThreadHoldsTheMonitor)
{
	NMonitor first{}, second{};
	NMonitorInit(&first);
	NMonitorInit(&second);
	EXPECT_FALSE(NMonitorHeldHere(&first));
	NMonitorEnter(&first);
	NMonitorEnter(&second);
	NMonitorEnter(&first);
	EXPECT_TRUE(NMonitorHeldHere(&first));
	// Starts as true, so the check passes only if the other thread has written false.
	bool heldThere = true;
	std::thread([&] { heldThere = NMonitorHeldHere(&first); }).join();
	EXPECT_FALSE(heldThere) << "another thread's hold";
	NMonitorExit(&first);
	EXPECT_TRUE(NMonitorHeldHere(&first)) << "entered twice, let go once";
	NMonitorExit(&first);
	EXPECT_FALSE(NMonitorHeldHere(&first));
	EXPECT_TRUE(NMonitorHeldHere(&second));
	NMonitorExit(&second);
	EXPECT_FALSE(NMonitorHeldHere(&second));
	EXPECT_TRUE(NMonitorTryEnter(&first));
	EXPECT_TRUE(NMonitorHeldHere(&first));
	NMonitorExit(&first);
	NMonitorDispose(&second);
	NMonitorDispose(&first);
}

class PrintTest : public ErrorsTest
{
};

// The outer error comes first with its parameter, then the inner one after the arrow, then the
// closing marker. Both messages are defaults, since none was given, and the external code 2
// doesn't appear in the output.
TEST_F(PrintTest, PrintsMessageParameterAndInnerError)
{
	NErrorSetLastA(N_E_WIN32, nullptr, nullptr, 2, nullptr, NFalse);
	NErrorSetLastA(N_E_FILE_NOT_FOUND, nullptr, "szFileName", 0, nullptr, NTrue);
	KitTest::StderrCapture capture;
	EXPECT_EQ(N_OK, NErrorPrint(NErrorGetLast()));
	EXPECT_EQ("ERROR: File not found"
			  "\nParam: szFileName"
			  " ---> "
			  "ERROR: Win32 error occurred\n"
			  "\n   --- End of inner error stack trace ---"
			  "\n",
		capture.Text());
}

// The call stack text is printed before the appended frames, which follow in the order they were
// added. A frame without a file shows just its function, with no line number.
TEST_F(PrintTest, PrintsCallStackAndFrames)
{
	NErrorSetLastW(N_E_WIN32, u"Zugriff verweigert \u00E4", nullptr, 5, u"   at CreateFileW", NFalse);
	NErrorAppendA("Open", "io.cpp", 12);
	NErrorAppendA("Read", nullptr, 0);
	KitTest::StderrCapture capture;
	EXPECT_EQ(N_OK, NErrorPrint(NErrorGetLast()));
	EXPECT_EQ("ERROR: Zugriff verweigert \xC3\xA4\n"
			  "   at CreateFileW\n"
			  "   at Open in io.cpp:line 12\n"
			  "   at Read\n"
			  "\n",
		capture.Text());
}

// Unlike the getters, NErrorPrint records its refusal as the current error, naming the parameter.
// It must not write anything to stderr.
TEST_F(PrintTest, PrintRefusesWhatIsNotAnError)
{
	KitTest::StderrCapture capture;
	EXPECT_EQ(N_E_ARGUMENT_NULL, NErrorPrint(nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, HErrorIsNull, "hError");
	EXPECT_EQ(N_E_ARGUMENT, NErrorPrint(NObjectTypeOf()));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, HErrorTypeIsNotExpected, "hError");
	EXPECT_EQ("", capture.Text());
}

// The message "no such file" differs from the default text, so the output shows which source was
// used. The record is printed when its code matches; another code, a null handle or an object that
// isn't an error gives the default text. NErrorReport takes no handle and finds the record through
// the thread's current error.
TEST_F(PrintTest, PrintCodePrintsTheRecordOnlyForItsOwnCode)
{
	NErrorSetLastA(N_E_FILE_NOT_FOUND, "no such file", nullptr, 0, nullptr, NFalse);
	HNError hError = NErrorGetLast();
	KitTest::StderrCapture capture;
	NErrorPrintCode(N_E_FILE_NOT_FOUND, hError);
	NErrorPrintCode(N_E_OUT_OF_MEMORY, hError);
	NErrorPrintCode(N_E_OUT_OF_MEMORY, nullptr);
	NErrorPrintCode(N_E_IO, NObjectTypeOf());
	NErrorReport(N_E_FILE_NOT_FOUND);
	EXPECT_EQ("ERROR: no such file\n"
			  "ERROR: Out of memory.\n"
			  "ERROR: Out of memory.\n"
			  "ERROR: IO error occurred.\n"
			  "ERROR: no such file\n",
		capture.Text());
}

TEST(ErrorThreadsTest, EachThreadHasItsOwnError)
{
	NErrorClear();
	NErrorSetLastA(N_E_IO, "main thread", nullptr, 0, nullptr, NFalse);
	// A value that no slot would return, so the null below proves that the worker looked and found
	// no error of its own.
	HNError hOtherThreadsError = reinterpret_cast<HNError>(1);
	std::thread([&] {
		hOtherThreadsError = NErrorGetLast();
		// Left behind on purpose: the slot's destructor frees it when the
		// thread ends.
		NErrorSetLastA(N_E_FAILED, "worker thread", nullptr, 0, nullptr, NFalse);
	}).join();
	EXPECT_EQ(nullptr, hOtherThreadsError);
	EXPECT_LAST_ERROR(N_E_IO, "main thread", nullptr);
	NErrorClear();
}

TEST(ErrorThreadsTest, LeavingTheCoreFreesTheThreadsError)
{
	HNError hAfterDestructors = reinterpret_cast<HNError>(1);
	std::thread([&] {
		NErrorSetLastA(N_E_FAILED, "worker thread", nullptr, 0, nullptr, NFalse);
		// Runs the thread's clean-up by hand while the thread is still alive. A later
		// NErrorGetLast on that thread must return null and not the handle of the freed record.
		NThreadLocalRunDestructors();
		hAfterDestructors = NErrorGetLast();
	}).join();
	EXPECT_EQ(nullptr, hAfterDestructors);
}

}

} // namespace ErrorsCases
