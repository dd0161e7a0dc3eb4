/*
 * Tests the wrapper that runs a body, turns whatever it throws into a result code and leaves the
 * details in the thread's last-error record. A test runs a throwing body, compares the returned
 * code, and then reads the record, either as a single error through the macro or as a chain with
 * the current error first. Later calls replace the record, so it has to be read before the next
 * framed call. Engine exceptions are thrown here as pointers from new, standard and COM ones as
 * objects.
 */
#include <ios>
#include <new>
#include <stdexcept>
#include <typeinfo>

#include "EngineTestSupport.h"
#include <NTypeDefinition.h>

#include "api/LVApiFrame.h"
#include "shapes/LVShape.h"

namespace ApiFrameCases
{

using namespace Tessivar;
using namespace Tessivar::Lumivane::Internal;
using EngineTest::LastErrorChain;

namespace
{

// Expected for thrown values that are no exception object at all, such as an int or a string.
constexpr char unknownKindMessage[] = "An exception of an unknown class was thrown";

// A native class of another type than any the engine expects.
class StrangerNative : public Tessivar::Internal::NNativeObject
{
public:
	// The base receives this class's own type, so a handle to the object is a valid native handle
	// that still fails the test for LVShape.
	StrangerNative() : NNativeObject(TypeOf()) {}
	static HNType TypeOf() noexcept;
};

::NType strangerTypeRecord;

// The record that is filled in has static storage, so the type handle does not depend on the life
// of a StrangerNative object.
HNType StrangerNative::TypeOf() noexcept
{
	using Tessivar::Internal::NNativeObjectInstance;
	return NTypeDefine<NNativeObjectInstance<StrangerNative>, NNativeObjectInstance<Tessivar::Internal::NNativeObject>>(
		strangerTypeRecord, {.pModuleOf = NCoreModuleOf, .pBaseTypeOf = NNativeObjectTypeOf,
			.szName = u"StrangerNative", .nativeOffset = Tessivar::Internal::NNativeObject::NativeOffset()});
}

// A class whose type getter fails, as one does while registration fails.
class UnregisteredNative : public Tessivar::Internal::NNativeObject
{
public:
	// HandleToObject asks the class for its type, and the null makes the instance test itself
	// fail, which is a different outcome from a test that answers no.
	static HNType TypeOf() noexcept { return nullptr; }
};

// Taking the exception by value fixes the thrown static type to TException. A string literal
// arrives as const char *, and that pointer is then what is thrown.
template <typename TException>
NResult Throwing(TException exception)
{
	return LVApiFrame([&]() -> NResult { throw exception; });
}

class ApiFrameTest : public ::testing::Test
{
protected:
	// The error record belongs to the thread and not to the fixture, so it would otherwise be
	// visible to the next test.
	void TearDown() override { NErrorClear(); }
};

}

TEST_F(ApiFrameTest, DiscardsTheOldErrorAndPassesTheResultThrough)
{
	// A stale error is planted first; without it the check for an empty record would pass even if
	// the frame cleared nothing.
	NErrorSetLastA(N_E_INVALID_OPERATION, "left over", nullptr, 0, nullptr, NFalse);
	EXPECT_EQ(LVApiFrame([] { return 7; }), 7);
	EXPECT_NO_LAST_ERROR();

	EXPECT_EQ(LVApiFrame([] { ThrowInvalidOperationException(u"first"); }), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "first", nullptr);
	// A body that returns nothing counts as success, and the error of the call before it is gone.
	EXPECT_EQ(LVApiFrame([] {}), N_OK);
	EXPECT_NO_LAST_ERROR();

	// The clauses alone, as workers use them, leave the error record be.
	NErrorSetLastA(N_E_INVALID_OPERATION, "left over", nullptr, 0, nullptr, NFalse);
	// LVCatchAll differs from LVApiFrame only on success in this test: the planted error survives,
	// whereas a throw replaces it in both.
	EXPECT_EQ(LVCatchAll([] {}), N_OK);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "left over", nullptr);
	EXPECT_EQ(LVCatchAll([]() -> NResult { throw std::invalid_argument("bad"); }), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "bad", nullptr);
}

TEST_F(ApiFrameTest, HandleChecks)
{
	std::unique_ptr<StrangerNative> stranger(new StrangerNative());
	// A null handle has a code of its own; a live object of the wrong type, native or module, is
	// reported as a bad argument. The parameter name passed in forms the start of the message and
	// is also the recorded parameter.
	const struct
	{
		HNObject handle;
		NResult code;
		const char *message;
	} cases[] = {
		{nullptr, N_E_ARGUMENT_NULL, "hShape is NULL"},
		{stranger->GetHandle(), N_E_ARGUMENT, "hShape type is not the one that is expected"},
		{NCoreModuleOf(), N_E_ARGUMENT, "hShape type is not the one that is expected"},
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(LVApiFrame([&] { HandleToObject<LVShape>(c.handle, u"hShape"); }), c.code);
		EXPECT_LAST_ERROR(c.code, c.message, "hShape");
		EXPECT_EQ(LastErrorChain().size(), 1u);
	}

	// The counterpart to the refusals: a real shape is accepted, and the object found leads back
	// to the same handle. The owning wrapper keeps the shape alive while pFound is used.
	HLVShape hShape = EngineTest::MakeShape({});
	EngineTest::Handle shape(hShape);
	LVShape *pFound = nullptr;
	EXPECT_EQ(LVApiFrame([&] { pFound = &HandleToObject<LVShape>(hShape, u"hShape"); }), N_OK);
	EXPECT_EQ(pFound->GetHandle(), hShape);
}

TEST_F(ApiFrameTest, AFailingTypeTestIsRaisedAgainUnchanged)
{
	std::unique_ptr<StrangerNative> stranger(new StrangerNative());
	NBool isInstance = NFalse;
	// The expected code comes from making the same failing call directly, with a null type, so the
	// test does not depend on which code that is.
	const NResult expected = NTypeIsInstance(nullptr, stranger->GetHandle(), &isInstance);
	ASSERT_LT(expected, 0);
	// Copied now, because the framed call below discards this record before it writes its own.
	const std::vector<EngineTest::ErrorRecord> direct = LastErrorChain();

	EXPECT_EQ(LVApiFrame([&] { HandleToObject<UnregisteredNative>(stranger->GetHandle(), u"hThing"); }), expected);
	const std::vector<EngineTest::ErrorRecord> framed = LastErrorChain();
	ASSERT_EQ(framed.size(), direct.size());
	EXPECT_EQ(framed[0].message, direct[0].message);
	EXPECT_EQ(framed[0].param, direct[0].param);
}

TEST_F(ApiFrameTest, ArgumentExceptionsKeepTheirParameter)
{
	// The caller supplies only the name; the text "is NULL" is added to it.
	EXPECT_EQ(LVApiFrame([] { CheckPointer(nullptr, u"pStatus"); }), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pStatus is NULL", "pStatus");
	EXPECT_EQ(LVApiFrame([] { ThrowArgumentOutOfRangeException(u"index", u"index is out of range"); }),
		N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "index is out of range", "index");
}

TEST_F(ApiFrameTest, ExceptionChainsAreRecordedInnermostFirst)
{
	auto body = []() -> NResult {
		// The inner exception is handed to the outer one, and only the outer one is thrown.
		// LastErrorChain starts at the current error, so the outer one is at index 0 and its cause
		// at index 1.
		auto *pInner = new IO::NFileFormatException(u"bad blob", u"model.db");
		throw new NArgumentException(u"outer", u"pBuffer", pInner);
	};
	EXPECT_EQ(LVApiFrame(body), N_E_ARGUMENT);
	const std::vector<EngineTest::ErrorRecord> chain = LastErrorChain();
	ASSERT_EQ(chain.size(), 2u);
	EXPECT_EQ(chain[0].code, N_E_ARGUMENT);
	EXPECT_EQ(chain[0].message, "outer");
	EXPECT_EQ(chain[0].param, "pBuffer");
	EXPECT_EQ(chain[1].code, N_E_FILE_FORMAT);
	EXPECT_EQ(chain[1].message, "bad blob");
	// A file-format exception keeps the parameter text it carries.
	EXPECT_EQ(chain[1].param, "model.db");
}

TEST_F(ApiFrameTest, ParameterAndExternalCodeByExceptionClass)
{
	EXPECT_EQ(LVApiFrame([]() -> NResult { throw new IO::NEndOfStreamException(u"short"); }), N_E_END_OF_STREAM);
	EXPECT_LAST_ERROR(N_E_END_OF_STREAM, "short", nullptr);

	// The system code 5 travels in the external error field and the parameter stays empty. For the
	// missing library further down, it is the library name that becomes the parameter.
	EXPECT_EQ(LVApiFrame([]() -> NResult { throw new NWin32Exception(5, u"denied"); }), N_E_WIN32);
	std::vector<EngineTest::ErrorRecord> chain = LastErrorChain();
	ASSERT_EQ(chain.size(), 1u);
	EXPECT_EQ(chain[0].externalError, 5);
	EXPECT_EQ(chain[0].param, "");

	EXPECT_EQ(LVApiFrame([]() -> NResult { throw new NDllNotFoundException(u"missing", u"libfoo.so"); }),
		N_E_MODULE_NOT_FOUND);
	EXPECT_LAST_ERROR(N_E_MODULE_NOT_FOUND, "missing", "libfoo.so");
}

TEST_F(ApiFrameTest, StandardExceptionCodeMap)
{
	struct Case
	{
		// The thrown types differ, so each row wraps its own instance of Throwing in a lambda
		// without captures, which converts to this one pointer type.
		NResult (*pThrow)();
		NResult code;
		const char *typeName;
	};
	// Several rows are related by inheritance: overflow_error is a runtime_error, yet must give
	// N_E_OVERFLOW and not N_E_CORE. A derived class therefore has to be recognised ahead of its
	// base.
	const Case cases[] = {
		{[] { return Throwing(std::exception()); }, N_E_FAILED, "std::exception"},
		{[] { return Throwing(std::bad_alloc()); }, N_E_OUT_OF_MEMORY, "std::bad_alloc"},
		{[] { return Throwing(std::bad_cast()); }, N_E_INVALID_CAST, "std::bad_cast"},
		{[] { return Throwing(std::runtime_error("r")); }, N_E_CORE, "std::runtime_error"},
		{[] { return Throwing(std::overflow_error("o")); }, N_E_OVERFLOW, "std::overflow_error"},
		{[] { return Throwing(std::range_error("r")); }, N_E_ARITHMETIC, "std::range_error"},
		{[] { return Throwing(std::underflow_error("u")); }, N_E_ARITHMETIC, "std::underflow_error"},
		{[] { return Throwing(std::ios_base::failure("io")); }, N_E_IO, "std::ios_base::failure"},
		{[] { return Throwing(std::logic_error("l")); }, N_E_CORE, "std::logic_error"},
		{[] { return Throwing(std::invalid_argument("i")); }, N_E_ARGUMENT, "std::invalid_argument"},
		{[] { return Throwing(std::out_of_range("index 9")); }, N_E_ARGUMENT_OUT_OF_RANGE, "std::out_of_range"},
		{[] { return Throwing(std::domain_error("d")); }, N_E_ARGUMENT, "std::domain_error"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.typeName);
		EXPECT_EQ(c.pThrow(), c.code);
		const std::vector<EngineTest::ErrorRecord> chain = LastErrorChain();
		// A mapped standard exception leaves two records: the mapped code with the text of what(),
		// and an inner N_E_CLASS record that keeps the class name.
		ASSERT_EQ(chain.size(), 2u);
		EXPECT_EQ(chain[0].code, c.code);
		EXPECT_EQ(chain[0].param, "");
		EXPECT_EQ(chain[1].code, N_E_CLASS);
		// The inner record names the class the platform reports.
		EXPECT_EQ(chain[1].message.rfind(c.typeName, 0), 0u) << chain[1].message;
	}

	EXPECT_EQ(Throwing(std::out_of_range("index 9")), N_E_ARGUMENT_OUT_OF_RANGE);
	const std::vector<EngineTest::ErrorRecord> chain = LastErrorChain();
	EXPECT_EQ(chain[0].message, "index 9");
	EXPECT_EQ(chain[1].message, "std::out_of_range: index 9");
}

TEST_F(ApiFrameTest, UnmappedStandardExceptionsGiveOneClassRecord)
{
	// length_error derives from logic_error but does not inherit its N_E_CORE. With no code to map
	// to, the class record stands alone instead of being an inner one.
	EXPECT_EQ(Throwing(std::length_error("too long")), N_E_CLASS);
	std::vector<EngineTest::ErrorRecord> chain = LastErrorChain();
	ASSERT_EQ(chain.size(), 1u);
	EXPECT_EQ(chain[0].message, "std::length_error: too long");
	EXPECT_EQ(chain[0].param, "");

	// Another runtime error and a class outside both families.
	EXPECT_EQ(Throwing(std::system_error(std::make_error_code(std::errc::io_error))), N_E_CLASS);
	EXPECT_EQ(LastErrorChain().size(), 1u);
	EXPECT_EQ(Throwing(std::bad_exception()), N_E_CLASS);
	chain = LastErrorChain();
	ASSERT_EQ(chain.size(), 1u);
	// Only the class name is checked, because the what() text of bad_exception is up to the
	// library.
	EXPECT_EQ(chain[0].message.rfind("std::bad_exception", 0), 0u);
}

TEST_F(ApiFrameTest, AnEmptyWhatLeavesTheTypeNameAlone)
{
	EXPECT_EQ(Throwing(std::runtime_error("")), N_E_CORE);
	const std::vector<EngineTest::ErrorRecord> chain = LastErrorChain();
	ASSERT_EQ(chain.size(), 2u);
	// With no text to add, the colon and space are dropped too.
	EXPECT_EQ(chain[1].message, "std::runtime_error");
}

TEST_F(ApiFrameTest, AnythingElseGivesTheFixedMessage)
{
	EXPECT_EQ(Throwing(42), N_E_CLASS);
	EXPECT_LAST_ERROR(N_E_CLASS, unknownKindMessage, nullptr);
	EXPECT_EQ(LastErrorChain().size(), 1u);
	EXPECT_EQ(Throwing("text"), N_E_CLASS);
	EXPECT_LAST_ERROR(N_E_CLASS, unknownKindMessage, nullptr);
}

TEST_F(ApiFrameTest, ComErrorsAreMappedOverTheirOwnRecords)
{
	// The value does not fit a positive 32-bit integer, so the cast makes it negative, the form in
	// which it is later compared as the external error.
	constexpr NInt32 notImplemented = static_cast<NInt32>(0x80004001u);
	EXPECT_EQ(Throwing(ComError(notImplemented, u"no such thing", u"Camera")), N_E_NOT_IMPLEMENTED);
	const std::vector<EngineTest::ErrorRecord> chain = LastErrorChain();
	// Three layers: the mapped engine code, the COM record with the original number and the source
	// "Camera" in its call stack field, and the class record.
	ASSERT_EQ(chain.size(), 3u);
	EXPECT_EQ(chain[0].code, N_E_NOT_IMPLEMENTED);
	EXPECT_EQ(chain[0].message, "no such thing");
	EXPECT_EQ(chain[1].code, N_E_COM);
	EXPECT_EQ(chain[1].externalError, notImplemented);
	EXPECT_EQ(chain[1].callStack, "Camera");
	EXPECT_EQ(chain[2].code, N_E_CLASS);
	EXPECT_EQ(chain[2].message, "Tessivar::Lumivane::Internal::ComError: no such thing");
}

} // namespace ApiFrameCases
