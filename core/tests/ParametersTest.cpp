/*
 * Exercises the object parameter functions on TestSettings objects and checks three things after a
 * call: the returned code or size, the recorded last error, and what the struct really holds. The
 * fixture creates two fresh objects for each test and clears the error and the logs kept by the
 * custom accessors and part procedures, since those are shared between tests. The tests set and
 * get through the wide and narrow functions and look at the raw struct beside them, so a wrong
 * conversion can't hide behind a matching read. Many cases sit in tables whose rows pair a query
 * or value with the expected outcome. Two tests build small descriptors of their own where
 * TestSettings doesn't fit.
 */
#include <KitMessages.h>
#include <KitTest.h>
#include <NMemory.h>
#include <NObject.h>
#include <NParameters.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include "ParameterTestTypes.h"

namespace ParametersCases
{

using namespace KitMessages::Parameters;
using KitMessages::DstLengthIsInsufficient;
using KitMessages::PResultIsNull;
using KitMessages::PValueIsNull;
namespace Ids = SettingsIds;

namespace
{

// A plain value at offset, or a struct of children.
NParameterDescriptor Plain(NUInt32 id, NInt32 typeId, NInt32 offset)
{
	// Empty braces zero the fields that aren't assigned below, so a test sets only what it needs.
	NParameterDescriptor d{};
	d.id = id;
	d.typeId = typeId;
	d.offset = offset;
	return d;
}

// The descriptor keeps the pointer, not a copy, so the children array has to outlive it. Its id
// and typeId stay zero.
NParameterDescriptor StructOf(const NParameterDescriptor *arChildren, NInt32 childCount)
{
	NParameterDescriptor d{};
	d.arChildren = arChildren;
	d.childCount = childCount;
	return d;
}

// Packs a question about a parameter into the id argument. A setter takes only code and index
// zero, so ids made here with another code or an index are for getters, or for showing that a
// setter refuses them.
NUInt32 Query(NParameterCode code, NUInt32 id, NInt index = 0)
{
	return N_PARAMETER_MAKE_ID(code, index, id);
}

// SetW, SetA, GetW, GetA and Get go through the API, while Data and OtherData look straight into
// the struct. Tests set through one way and check through the other.
class ParametersTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The last error and the logs below outlive a test. Without clearing them, a check for no
		// error or for an exact list of calls would depend on which test ran before. The static
		// parameter's value isn't reset here, so a test that needs it must set it first.
		NErrorClear();
		SettingsTest::echo.clear();
		SettingsTest::echoSizes.clear();
		SettingsTest::partCalls.clear();
		// A fatal failure in SetUp skips the test body, so Data() isn't used on a null handle.
		ASSERT_EQ(N_OK, NObjectCreate(TestSettingsTypeOf(), &hObject_));
		ASSERT_EQ(N_OK, NObjectCreate(TestSettingsTypeOf(), &hOther_));
	}

	void TearDown() override
	{
		NObjectFree(hObject_);
		NObjectFree(hOther_);
	}

	// Works because the NObject header is the first member of TestSettings, so the handle is also
	// the address of the struct. Writes made this way pass no limit, read-only or type check.
	TestSettings &Data() { return *reinterpret_cast<TestSettings *>(hObject_); }
	TestSettings &OtherData() { return *reinterpret_cast<TestSettings *>(hOther_); }

	// Sizes are in bytes and leave out the terminator: u"abc" is passed as 6.
	NResult SetW(NUInt32 id, const std::u16string &text)
	{
		return NObjectSetParameterW(hObject_, id, nptString, text.data(), static_cast<NInt>(2 * text.size()));
	}

	// Expects UTF-8, and the size counts bytes, not characters: a text with one two-byte character
	// is one larger than its length.
	NResult SetA(NUInt32 id, const std::string &text)
	{
		return NObjectSetParameterA(hObject_, id, nptString, text.data(), static_cast<NInt>(text.size()));
	}

	// Measures, then reads; an empty optional-like "<code>" on failure.
	std::u16string GetW(HNObject hObject, NUInt32 id)
	{
		// A null buffer with size 0 only measures. The answer includes the terminator, so "abc"
		// gives 8 bytes, or 4 units.
		const NInt size = NObjectGetParameterW(hObject, id, nptString, nullptr, 0);
		// Results below zero are error codes. A code of -3 becomes "<3>", and -10 becomes "<:>"
		// because only one character is used.
		if (size < 0) return std::u16string{u'<', static_cast<char16_t>(u'0' - size), u'>'};
		std::u16string text(static_cast<size_t>(size / 2), u'\0');
		EXPECT_EQ(size, NObjectGetParameterW(hObject, id, nptString, text.data(), size));
		// The measured size took in the terminator; it must go or the text would not equal a plain
		// literal.
		text.pop_back();
		return text;
	}

	std::string GetA(HNObject hObject, NUInt32 id)
	{
		// The same two steps as GetW, but one byte is one unit here, so the size needs no halving.
		const NInt size = NObjectGetParameterA(hObject, id, nptString, nullptr, 0);
		if (size < 0)
		{
			// Keeps the sign and all digits, unlike the wide marker: -3 gives "<-3>".
			std::string marker = "<";
			marker += std::to_string(size);
			return marker += '>';
		}
		std::string text(static_cast<size_t>(size), '\0');
		EXPECT_EQ(size, NObjectGetParameterA(hObject, id, nptString, text.data(), size));
		text.pop_back();
		return text;
	}

	// T must have exactly the parameter's size, because sizeof(T) is both passed and expected
	// back. After a failed read the caller gets the zero value and the test is marked as failed.
	template <typename T>
	T Get(NUInt32 id, NInt typeId)
	{
		T value{};
		EXPECT_EQ(static_cast<NInt>(sizeof(T)), NObjectGetParameterW(hObject_, id, typeId, &value, sizeof(T)));
		return value;
	}

	HNObject hObject_ = nullptr;
	// A second object of the same type, so that a copy has a target apart from its source.
	HNObject hOther_ = nullptr;
};

// Turns memory into a vector so that values of different types can be compared bit for bit by one
// expectation.
std::vector<NByte> Bytes(const void *p, size_t size)
{
	const NByte *bytes = static_cast<const NByte *>(p);
	return {bytes, bytes + size};
}

}

// Each row is written, compared with the raw bytes at its offset, then read back twice. Comparing
// with the struct catches a value that is stored in the wrong place but read from there too.
TEST_F(ParametersTest, EveryTypeIdRoundTripsWithItsSizes)
{
	// The values must pass the limits of their parameters. This one passes in spite of its -8,
	// because the 7 in front already settles the comparison with the minimum.
	const NInt32 levels[3] = {7, -8, 9};
	const NWChar code[4] = {u'A', u'b', u'1', u'-'};
	const NUInt8 u8 = 150;
	const NInt8 i8 = -100;
	// Above 32767, so treating it as signed anywhere would show; 4000000000 does the same for 32
	// bits and the NUInt64 value for 64.
	const NUInt16 u16 = 60000;
	const NInt16 i16 = -30000;
	const NUInt32 u32 = 4000000000u;
	const NInt32 i32 = -3;
	const NUInt64 u64 = 18000000000000000000ull;
	const NInt64 i64 = -9000000000000000000ll;
	const NBool flag = NTrue;
	const NWChar letter = u'Q';
	const NSingle ratio = 0.75f;
	// This parameter takes only its standard values, and 0.5 is one of them.
	const NDouble threshold = 0.5;
	struct Case
	{
		NUInt32 id;
		NInt typeId;
		const void *pValue;
		NInt size;
		size_t offset;
	} cases[] = {
		{Ids::U8, nptUInt8, &u8, 1, offsetof(TestSettings, u8)},
		{Ids::I8, nptInt8, &i8, 1, offsetof(TestSettings, i8)},
		{Ids::U16, nptUInt16, &u16, 2, offsetof(TestSettings, u16)},
		{Ids::I16, nptInt16, &i16, 2, offsetof(TestSettings, i16)},
		{Ids::U32, nptUInt32, &u32, 4, offsetof(TestSettings, u32)},
		{Ids::I32, nptInt32, &i32, 4, offsetof(TestSettings, i32)},
		{Ids::U64, nptUInt64, &u64, 8, offsetof(TestSettings, u64)},
		{Ids::I64, nptInt64, &i64, 8, offsetof(TestSettings, i64)},
		{Ids::Flag, nptBoolean, &flag, 4, offsetof(TestSettings, flag)},
		{Ids::Letter, nptChar, &letter, 2, offsetof(TestSettings, letter)},
		{Ids::Ratio, nptSingle, &ratio, 4, offsetof(TestSettings, ratio)},
		{Ids::Threshold, nptDouble, &threshold, 8, offsetof(TestSettings, threshold)},
		{Ids::Levels, nptInt32 | nptArray, levels, 12, offsetof(TestSettings, levels)},
		{Ids::Code, nptChar | nptArray, code, 8, offsetof(TestSettings, code)},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.id);
		// Stops the test at the first failed write, since the reads below would only repeat the
		// failure.
		ASSERT_EQ(N_OK, NObjectSetParameterW(hObject_, c.id, c.typeId, c.pValue, c.size));
		const NByte *stored = reinterpret_cast<const NByte *>(hObject_) + c.offset;
		EXPECT_EQ(Bytes(c.pValue, c.size), Bytes(stored, c.size));

		std::vector<NByte> read(c.size);
		EXPECT_EQ(c.size, NObjectGetParameterW(hObject_, c.id, c.typeId, read.data(), c.size));
		EXPECT_EQ(Bytes(c.pValue, c.size), read);
		// For plain values -1 as type id or size means "don't check": the descriptor's own type
		// and size are used. The buffer must then be large enough by itself.
		EXPECT_EQ(c.size, NObjectGetParameterW(hObject_, c.id, -1, read.data(), -1));
	}
	EXPECT_NO_LAST_ERROR();
}

TEST_F(ParametersTest, NarrowCharsAreSingleBytes)
{
	// The narrow size is one byte for each element, so 4 bytes fill an array that takes 8 bytes in
	// the struct. The wide size of 8 is refused further down.
	EXPECT_EQ(N_OK, NObjectSetParameterA(hObject_, Ids::Code, nptChar | nptArray, "xY9!", 4));
	EXPECT_EQ(std::u16string(u"xY9!"), std::u16string(Data().code, 4));
	char code[4];
	EXPECT_EQ(4, NObjectGetParameterA(hObject_, Ids::Code, nptChar | nptArray, code, 4));
	EXPECT_EQ("xY9!", std::string(code, 4));
	EXPECT_EQ(N_E_ARGUMENT, NObjectGetParameterA(hObject_, Ids::Code, nptChar | nptArray, code, 8));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, ValueSizeNotExpected, "valueSize");

	// Narrow chars are UTF-8 bytes: only ASCII fits one.
	Data().letter = u'\u00E9';
	char letter = 0;
	// The size 1 is right for a narrow char, so the size check passes and it is the conversion
	// that fails: U+00E9 needs two UTF-8 bytes.
	EXPECT_EQ(N_E_ARGUMENT, NObjectGetParameterA(hObject_, Ids::Letter, nptChar, &letter, 1));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, DstDataSizeIsInsufficient, "dstDataSize");
	// The two bytes fail for different reasons. 0xC3 opens a two-byte sequence that has no second
	// byte, while 0x80 can't open a sequence at all.
	const struct
	{
		char byte;
		const char *message;
	} refused[] = {{'\xC3', MissingTwoByteUtf8}, {'\x80', InvalidUtf8}};
	for (const auto &r : refused)
	{
		EXPECT_EQ(N_E_FORMAT, NObjectSetParameterA(hObject_, Ids::Letter, nptChar, &r.byte, 1));
		EXPECT_LAST_ERROR(N_E_FORMAT, r.message, nullptr);
		EXPECT_EQ(u'\u00E9', Data().letter);
	}
	// A bad byte anywhere in an array stores none of it.
	EXPECT_EQ(N_E_FORMAT, NObjectSetParameterA(hObject_, Ids::Code, nptChar | nptArray, "ab\x80z", 4));
	EXPECT_EQ(std::u16string(u"xY9!"), std::u16string(Data().code, 4));
}

TEST_F(ParametersTest, TypeIdAndValueSizeAreChecked)
{
	Data().i32 = 4;
	NInt32 value = 0;
	// Both types are 4 bytes wide, so a size check alone would let this through.
	EXPECT_EQ(N_E_ARGUMENT, NObjectGetParameterW(hObject_, Ids::I32, nptUInt32, &value, 4));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, TypeIdMismatch, "typeId");
	EXPECT_EQ(N_E_ARGUMENT, NObjectGetParameterW(hObject_, Ids::I32, nptInt32, &value, 2));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, ValueSizeNotExpected, "valueSize");
	// Neither refused read has touched the caller's buffer.
	EXPECT_EQ(0, value);
	EXPECT_EQ(4, NObjectGetParameterW(hObject_, Ids::I32, nptInt32, &value, -1));
	EXPECT_EQ(4, value);
	// Arrays must be asked for with the array flag.
	EXPECT_EQ(N_E_ARGUMENT, NObjectGetParameterW(hObject_, Ids::Levels, nptInt32, &value, 4));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, TypeIdMismatch, "typeId");

	value = 1;
	EXPECT_EQ(N_E_ARGUMENT, NObjectSetParameterA(hObject_, Ids::I32, nptInt64, &value, 4));
	EXPECT_EQ(N_E_ARGUMENT, NObjectSetParameterA(hObject_, Ids::I32, nptInt32, &value, 8));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, ValueSizeNotExpected, "valueSize");
	// The refused writes left the 4 that was put there at the start.
	EXPECT_EQ(4, Data().i32);

	// Sizes without a value measure.
	EXPECT_EQ(12, NObjectGetParameterA(hObject_, Query(npcMinValue, Ids::Levels), -1, nullptr, 0));
}

TEST_F(ParametersTest, UnimplementedTypeIdsFailWithoutMessage)
{
	NInt32 value = 0;
	NWChar *names[2] = {};
	const struct
	{
		NUInt32 id;
		void *pValue;
	} cases[] = {{Ids::UnknownType, &value}, {Ids::Names, names}};
	for (const auto &c : cases)
	{
		// Type id and size are both -1, so neither of those checks can be what fails; the error
		// comes from the type itself. An array of strings is refused just like the unknown type
		// id.
		EXPECT_EQ(N_E_NOT_IMPLEMENTED, NObjectGetParameterW(hObject_, c.id, -1, c.pValue, -1));
		EXPECT_LAST_ERROR(N_E_NOT_IMPLEMENTED, nullptr, nullptr);
		EXPECT_EQ(N_E_NOT_IMPLEMENTED, NObjectSetParameterA(hObject_, c.id, -1, c.pValue, -1));
	}
}

TEST_F(ParametersTest, StringsStoreWideTextAndMeasureWithTheTerminator)
{
	// Never written: the empty text.
	EXPECT_EQ(1, NObjectGetParameterA(hObject_, Ids::Label, nptString, nullptr, 0));
	// The terminator alone is counted: one byte narrow, two bytes wide.
	EXPECT_EQ(2, NObjectGetParameterW(hObject_, Ids::Label, nptString, nullptr, 0));
	// Reading a text that was never written reports it as empty but doesn't create one.
	EXPECT_EQ(nullptr, Data().szLabel);

	// The literal is split before the "e" because a hex escape takes in all hex digits that
	// follow, and "e" is one.
	ASSERT_EQ(N_OK, SetA(Ids::Label, "Gr\xC3\xBC\xC3\x9F" "e"));
	EXPECT_EQ(std::u16string(u"Gr\u00FC\u00DFe"), Data().szLabel);
	// Five characters take 7 UTF-8 bytes, so 8 with the terminator. The wide form has 5 units and
	// a terminator, which makes 12 bytes.
	EXPECT_EQ(8, NObjectGetParameterA(hObject_, Ids::Label, nptString, nullptr, 0));
	EXPECT_EQ(12, NObjectGetParameterW(hObject_, Ids::Label, nptString, nullptr, 0));
	EXPECT_EQ("Gr\xC3\xBC\xC3\x9F" "e", GetA(hObject_, Ids::Label));

	ASSERT_EQ(N_OK, SetW(Ids::Label, u"ab"));
	EXPECT_EQ(u"ab", GetW(hObject_, Ids::Label));
	// The size counts the text only: what follows is not stored.
	EXPECT_EQ(N_OK, NObjectSetParameterW(hObject_, Ids::Label, nptString, u"xyz", 2));
	// A size of 2 bytes is one wide unit, so only the first letter was stored.
	EXPECT_EQ(u"x", GetW(hObject_, Ids::Label));
	EXPECT_EQ(N_OK, NObjectSetParameterW(hObject_, Ids::Label, nptString, nullptr, 0));
	// Writing a null text of size 0 stores a real empty string. Comparing with a null szLabel
	// would not be valid, unlike the null check before the first write.
	EXPECT_EQ(std::u16string(), Data().szLabel);

	ASSERT_EQ(N_OK, SetW(Ids::Label, u"abc"));
	// "abc" needs four units with its terminator, so both buffers are one short. The two forms
	// report it differently: the wide one names dstLength, the narrow one dstDataSize.
	NWChar wide[3];
	EXPECT_EQ(N_E_ARGUMENT, NObjectGetParameterW(hObject_, Ids::Label, nptString, wide, sizeof(wide)));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, DstLengthIsInsufficient, "dstLength");
	char narrow[3];
	EXPECT_EQ(N_E_ARGUMENT, NObjectGetParameterA(hObject_, Ids::Label, nptString, narrow, sizeof(narrow)));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, DstDataSizeIsInsufficient, "dstDataSize");
}

TEST_F(ParametersTest, NarrowStringsAreStrictUtf8)
{
	ASSERT_EQ(N_OK, SetW(Ids::Label, u"kept"));
	// Both texts start with valid letters, so the failure comes only partway through. The kept
	// text shows that nothing is replaced until the whole input has been converted.
	const struct
	{
		const char *text;
		const char *message;
	} refused[] = {{"ab\x80", InvalidUtf8}, {"ab\xC3", MissingTwoByteUtf8}};
	for (const auto &r : refused)
	{
		SCOPED_TRACE(r.text);
		EXPECT_EQ(N_E_FORMAT, SetA(Ids::Label, r.text));
		EXPECT_LAST_ERROR(N_E_FORMAT, r.message, nullptr);
		EXPECT_EQ(u"kept", GetW(hObject_, Ids::Label));
	}
	// A lone surrogate stored by a wide caller has no UTF-8 form.
	ASSERT_EQ(N_OK, SetW(Ids::Label, u"a\xD800"));
	// The wide setter took the surrogate without checking it. Even measuring fails here, because
	// the narrow size is known only by converting.
	EXPECT_EQ(N_E_FORMAT, NObjectGetParameterA(hObject_, Ids::Label, nptString, nullptr, 0));
}

TEST_F(ParametersTest, StringSizesAreAlwaysExplicit)
{
	ASSERT_EQ(N_OK, SetW(Ids::Label, u"kept"));
	// Unlike for plain values, -1 doesn't mean "use the known size" for a string, and it doesn't
	// ask for the terminator to be searched either.
	EXPECT_EQ(N_E_OVERFLOW, NObjectSetParameterW(hObject_, Ids::Label, nptString, u"new", -1));
	EXPECT_LAST_ERROR(N_E_OVERFLOW, nullptr, nullptr);
	EXPECT_EQ(N_E_OVERFLOW, NObjectSetParameterA(hObject_, Ids::Label, nptString, "new", -1));
	EXPECT_EQ(N_E_OVERFLOW, NObjectGetParameterW(hObject_, Ids::Label, nptString, nullptr, -1));
	// A NULL text is only the empty one.
	EXPECT_EQ(N_E_ARGUMENT_NULL, NObjectSetParameterW(hObject_, Ids::Label, nptString, nullptr, 4));
	// With size 0 the same null pointer would have stored the empty text; a size of 4 promises two
	// units that aren't there.
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PValueIsNull, "pValue");
	EXPECT_EQ(u"kept", GetW(hObject_, Ids::Label));
}

// The U8 limits are 10 and 200 and the I32 limits are -5 and 5. Each bound is tried together with
// its nearest neighbour outside.
TEST_F(ParametersTest, LimitsAcceptTheirBoundsAndRefuseBeyond)
{
	struct Case
	{
		NUInt32 id;
		NInt typeId;
		NInt64 value; // narrowed to the parameter's size
		NResult result;
		const char *message;
	} cases[] = {
		{Ids::U8, nptUInt8, 10, N_OK, nullptr},
		{Ids::U8, nptUInt8, 9, N_E_ARGUMENT_OUT_OF_RANGE, LessThanMinimal},
		{Ids::U8, nptUInt8, 200, N_OK, nullptr},
		{Ids::U8, nptUInt8, 201, N_E_ARGUMENT_OUT_OF_RANGE, GreaterThanMaximal},
		{Ids::I32, nptInt32, -5, N_OK, nullptr},
		{Ids::I32, nptInt32, -6, N_E_ARGUMENT_OUT_OF_RANGE, LessThanMinimal},
		{Ids::I32, nptInt32, 5, N_OK, nullptr},
		{Ids::I32, nptInt32, 6, N_E_ARGUMENT_OUT_OF_RANGE, GreaterThanMaximal},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.value);
		// Accepted rows change the fields, so both are reset for each row. 50 and 1 lie inside the
		// limits and appear in no row, so finding them afterwards proves that nothing was stored.
		Data().u8 = 50;
		Data().i32 = 1;
		NByte bytes[8];
		std::memcpy(bytes, &c.value, sizeof(bytes)); // little-endian: the low bytes come first
		// Size -1 lets the setter take as many bytes as the parameter has. For -6 the low four
		// bytes are FA FF FF FF, which read as NInt32 are -6 again.
		EXPECT_EQ(c.result, NObjectSetParameterW(hObject_, c.id, c.typeId, bytes, -1));
		if (c.message)
		{
			EXPECT_LAST_ERROR(c.result, c.message, nullptr);
			EXPECT_EQ(50, Data().u8);
			EXPECT_EQ(1, Data().i32);
		}
	}
	// Arrays compare element by element; the first unequal pair decides.
	const NInt32 below[3] = {0, 0, -1}, above[3] = {1, -9, -9};
	EXPECT_EQ(N_E_ARGUMENT_OUT_OF_RANGE, NObjectSetParameterA(hObject_, Ids::Levels, -1, below, 12));
	// The leading 1 decides, so the two -9 after it are not held against the minimum.
	EXPECT_EQ(N_OK, NObjectSetParameterA(hObject_, Ids::Levels, -1, above, 12));
}

TEST_F(ParametersTest, StandardValuesListTheAllowedValues)
{
	// 0.3 lies between the allowed 0.25 and 0.5, which tells a list of values apart from a range.
	const NDouble low = 0.25, between = 0.3;
	EXPECT_EQ(N_OK, NObjectSetParameterW(hObject_, Ids::Threshold, nptDouble, &low, 8));
	EXPECT_EQ(N_E_ARGUMENT, NObjectSetParameterW(hObject_, Ids::Threshold, nptDouble, &between, 8));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, NotStandardValue, nullptr);
	EXPECT_EQ(0.25, Data().threshold);

	EXPECT_EQ(N_OK, SetA(Ids::Mode, "exact"));
	EXPECT_EQ(N_OK, SetW(Ids::Mode, u"fast"));
	// A mere beginning of an allowed text isn't enough; the lengths have to agree as well.
	EXPECT_EQ(N_E_ARGUMENT, SetW(Ids::Mode, u"fas"));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, NotStandardValue, nullptr);
	EXPECT_EQ(N_E_ARGUMENT, SetA(Ids::Mode, "slow"));
	// Both refused texts left the last accepted one in place.
	EXPECT_EQ(u"fast", GetW(hObject_, Ids::Mode));
}

// Comparison asks only "smaller?" and "greater?", and a NaN answers no to both, so it counts as
// equal to anything. A comparison built on == would refuse it here.
TEST_F(ParametersTest, NaNPassesTheLimitsAndEqualsAStandardValue)
{
	// A NaN is neither smaller nor greater than anything.
	const NDouble nan = std::numeric_limits<NDouble>::quiet_NaN();
	EXPECT_EQ(N_OK, NObjectSetParameterW(hObject_, Ids::Threshold, nptDouble, &nan, 8));
	EXPECT_TRUE(std::isnan(Data().threshold));
	// 2 is none of the results expected from a comparison in these tests, so the 0 below must have
	// been written by the call.
	NInt result = 2;
	const NDouble one = 1.0;
	EXPECT_EQ(N_OK, NParameterCompareW(nptDouble, 8, &one, 0, &nan, &result));
	EXPECT_EQ(0, result);
}

TEST_F(ParametersTest, CodesAnswerAboutTheParameter)
{
	// Id 0 stands for the root. Its 24 children are the top-level parameters: Nested counts as one
	// and its three members are left out. The duplicated id 70 counts there too, for the later
	// parameter.
	struct Case
	{
		NUInt32 query;
		NInt typeId;
		NInt64 expected;
		NInt size;
	} cases[] = {
		{Query(npcTypeId, Ids::Levels), nptInt32, nptInt32 | nptArray, 4},
		{Query(npcTypeId, Ids::Nested), nptInt32, nptStruct, 4},
		{Query(npcIsStatic, Ids::Shared), nptBoolean, NTrue, 4},
		{Query(npcIsStatic, Ids::I32), nptBoolean, NFalse, 4},
		{Query(npcIsReadOnly, Ids::Fixed), nptBoolean, NTrue, 4},
		{Query(npcCount, Ids::Code), nptInt32, 4, 4},
		{Query(npcHasMinValue, Ids::U8), nptBoolean, NTrue, 4},
		{Query(npcHasMaxValue, Ids::Levels), nptBoolean, NFalse, 4},
		{Query(npcMinValue, Ids::U8), nptUInt8, 10, 1},
		{Query(npcMaxValue, Ids::I32), nptInt32, 5, 4},
		{Query(npcHasStandardValues, Ids::Threshold), nptBoolean, NTrue, 4},
		{Query(npcHasStandardValues, Ids::Label), nptBoolean, NFalse, 4},
		{Query(npcStandardValueCount, Ids::Mode), nptInt32, 2, 4},
		{Query(npcChildCount, Ids::Nested), nptInt32, 3, 4},
		{Query(npcChildId, Ids::Nested, 2), nptUInt16, Ids::Shadowed, 2},
		{Query(npcChildCount, 0), nptInt32, 24, 4},
		{Query(npcChildId, 0), nptUInt16, Ids::U8, 2},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.query);
		// The answer fills only the low 1, 2 or 4 bytes, so the rest must be zero for the
		// comparison as NInt64 to hold. This works for the expected values because none is
		// negative and the low bytes come first.
		NInt64 value = 0;
		EXPECT_EQ(c.size, NObjectGetParameterA(hObject_, c.query, c.typeId, &value, c.size));
		EXPECT_EQ(c.expected, value);
	}
	NDouble high = 0;
	// The index picks an entry counted from 0, so index 1 is the second standard value. Its name
	// is asked for with the same index.
	EXPECT_EQ(8, NObjectGetParameterW(hObject_, Query(npcStandardValue, Ids::Threshold, 1), nptDouble, &high, 8));
	EXPECT_EQ(0.5, high);
	EXPECT_EQ(u"High", GetW(hObject_, Query(npcStandardValueName, Ids::Threshold, 1)));
	EXPECT_EQ(u"exact", GetW(hObject_, Query(npcStandardValue, Ids::Mode, 1)));
	EXPECT_EQ("Depth", GetA(hObject_, Query(npcName, Ids::Depth)));
	// Answers have their own type ids.
	NInt32 count;
	EXPECT_EQ(N_E_ARGUMENT, NObjectGetParameterW(hObject_, Query(npcCount, Ids::Code), nptChar, &count, 4));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, TypeIdMismatch, "typeId");
}

// Whether a code is allowed depends on the node. Levels has no maximum, so npcMaxValue fails,
// while npcHasMaxValue answers NFalse without an error. Index limits are exclusive: Threshold
// refuses index 2 for a name, and Nested, with three children, refuses index 3.
TEST_F(ParametersTest, CodesRefusedForTheNode)
{
	struct Case
	{
		NUInt32 query;
		const char *message;
	} cases[] = {
		{Query(npcValue, 0), CodeNotSupported},
		{Query(npcName, 0), CodeNotSupported},
		{Query(npcValue, Ids::Nested), CodeNotSupported},
		{Query(npcIsStatic, Ids::Nested), CodeNotSupported},
		{Query(npcCount, Ids::I32), CodeNotSupported},
		{Query(npcMinValue, Ids::Flag), CodeNotSupported},
		{Query(npcMaxValue, Ids::Levels), CodeNotSupported},
		{Query(npcHasStandardValues, Ids::Levels), CodeNotSupported},
		{Query(npcStandardValueCount, Ids::Label), CodeNotSupported},
		{Query(npcChildCount, Ids::I32), CodeNotSupported},
		{Query(static_cast<NParameterCode>(5), Ids::I32), UnknownCode},
		{Query(static_cast<NParameterCode>(92), Ids::Nested), UnknownCode},
		{Query(npcValue, Ids::I32, 1), IndexNotSupported},
		{Query(npcStandardValueName, Ids::Threshold, 2), IndexOutOfRange},
		{Query(npcStandardValue, Ids::Mode, 2), IndexOutOfRange},
		{Query(npcChildId, Ids::Nested, 3), IndexOutOfRange},
		{Query(npcValue, Ids::Missing), NotFound},
		{Query(npcTypeId, 0xFFFF), NotFound},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.query);
		NInt64 value = 0;
		// With -1 for type and size, a mismatch there can't be reported in place of the refused
		// code.
		EXPECT_EQ(N_E_PARAMETER, NObjectGetParameterW(hObject_, c.query, -1, &value, -1));
		EXPECT_LAST_ERROR(N_E_PARAMETER, c.message, nullptr);
	}
}

TEST_F(ParametersTest, WritesAreRefusedBeforeAnythingIsStored)
{
	// 3 lies within the I32 limits, so a refusal can only come from the cause named in the row.
	NInt32 value = 3;
	struct Case
	{
		NUInt32 id;
		const void *pValue;
		NResult result;
		const char *message;
		const char *param;
	} cases[] = {
		{Query(npcIsReadOnly, Ids::I32), &value, N_E_PARAMETER, CodeOrIndexNotZero, nullptr},
		{Query(npcValue, Ids::I32, 1), &value, N_E_PARAMETER, CodeOrIndexNotZero, nullptr},
		{Ids::Missing, &value, N_E_PARAMETER, NotFound, nullptr},
		{Ids::Nested, &value, N_E_PARAMETER, StructSetNotSupported, nullptr},
		{Ids::Fixed, &value, N_E_PARAMETER_READ_ONLY, nullptr, nullptr},
		{Ids::I32, nullptr, N_E_ARGUMENT_NULL, PValueIsNull, "pValue"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.id);
		EXPECT_EQ(c.result, NObjectSetParameterW(hObject_, c.id, -1, c.pValue, -1));
		EXPECT_LAST_ERROR(c.result, c.message, c.param);
	}
	EXPECT_EQ(0, Data().i32);
	EXPECT_EQ(0, Data().fixed);
	NInt32 read;
	// A null buffer measures only together with size 0. With size 4 the caller claims to have a
	// buffer.
	EXPECT_EQ(N_E_ARGUMENT_NULL, NObjectGetParameterW(hObject_, Ids::I32, -1, nullptr, 4));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PValueIsNull, "pValue");
	// Read-only stops writes; reading works as usual.
	EXPECT_EQ(4, NObjectGetParameterW(hObject_, Ids::Fixed, -1, &read, 4));
}

TEST_F(ParametersTest, DuplicateIdsAnswerFirstInDepthFirstOrder)
{
	// The nested struct's member comes before the later top-level parameter
	// with the same id, although it lies one level deeper.
	const NInt32 value = 42;
	ASSERT_EQ(N_OK, NObjectSetParameterW(hObject_, Ids::Shadowed, nptInt32, &value, 4));
	EXPECT_EQ(42, Data().nested.shadowed);
	EXPECT_EQ(0, Data().later);
	// Questions about a parameter find the same descriptor as reads and writes do.
	EXPECT_EQ("Shadowed", GetA(hObject_, Query(npcName, Ids::Shadowed)));
	// Only the low 16 bits of a descriptor's id take part.
	const NParameterDescriptor children[] = {Plain(0x70001, nptInt32, 0)};
	const NParameterDescriptor root = StructOf(children, 1);
	// Goes in as the descriptor to search from and comes back as the one found.
	const NParameterDescriptor *pFound = &root;
	void *pBase = nullptr;
	NInt32 data = 0;
	// The child's id 0x70001 has 1 in its low 16 bits, so a search for 1 finds it and the 7 above
	// is ignored.
	EXPECT_EQ(1, NParameterFind(1, &pFound, &pBase, &data));
	EXPECT_EQ(&children[0], pFound);
	// A direct child of the root is based at the start of the data that was passed in.
	EXPECT_EQ(&data, pBase);
}

TEST_F(ParametersTest, NestedMembersLieAtTheirStructsOffset)
{
	const NInt32 depth = -7;
	ASSERT_EQ(N_OK, NObjectSetParameterA(hObject_, Ids::Depth, nptInt32, &depth, 4));
	EXPECT_EQ(-7, Data().nested.depth);
	ASSERT_EQ(N_OK, SetW(Ids::Note, u"deep"));
	EXPECT_EQ(std::u16string(u"deep"), Data().nested.szNote);
	// Written by the narrow setter and read by the wide getter: numbers are stored the same way
	// for both.
	EXPECT_EQ(-7, Get<NInt32>(Ids::Depth, nptInt32));
}

TEST_F(ParametersTest, StaticParametersNeedNoObject)
{
	// This value lives outside the objects and keeps what an earlier test left in it, so it is set
	// here.
	SettingsTest::shared = 17;
	NInt32 value = 0;
	EXPECT_EQ(4, NTypeGetParameterWithPartW(TestSettingsTypeOf(), nullptr, 0, Ids::Shared, nptInt32, &value, 4));
	EXPECT_EQ(17, value);
	value = 18;
	EXPECT_EQ(N_OK, NTypeSetParameterWithPartA(TestSettingsTypeOf(), nullptr, 0, Ids::Shared, nptInt32, &value, 4));
	EXPECT_EQ(18, SettingsTest::shared);
	// I32 is stored in an object, so a null object leaves nothing to read. The id and type are
	// fine, and the error names the missing data.
	EXPECT_EQ(N_E_ARGUMENT_NULL, NTypeGetParameterWithPartW(TestSettingsTypeOf(), nullptr, 0, Ids::I32, -1, &value, 4));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PRootParameterDataIsNull, "pRootParameterData");
	EXPECT_EQ(N_E_ARGUMENT_NULL, NTypeSetParameterWithPartW(TestSettingsTypeOf(), nullptr, 0, Ids::I32, -1, &value, 4));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PRootParameterDataIsNull, "pRootParameterData");
	// Questions about the descriptor need no data either.
	EXPECT_EQ(4, NTypeGetParameterWithPartW(TestSettingsTypeOf(), nullptr, 0, Query(npcTypeId, Ids::I32), -1, &value, 4));
}

TEST_F(ParametersTest, CustomAccessorsGetCharactersAndAnswerSizes)
{
	// The order and number of the Echo calls matter, as the list checked below has one entry for
	// each. The wide calls give 3 for the write, 0 for measuring and 4 for the buffer of four
	// units. The narrow ones give 5 for "hello", then 0 and 6 from the two steps inside GetA.
	ASSERT_EQ(N_OK, SetW(Ids::Echo, u"abc"));
	EXPECT_EQ(u"abc", SettingsTest::echo);
	EXPECT_EQ(8, NObjectGetParameterW(hObject_, Ids::Echo, nptString, nullptr, 0));
	NWChar wide[4];
	EXPECT_EQ(8, NObjectGetParameterW(hObject_, Ids::Echo, nptString, wide, sizeof(wide)));
	EXPECT_EQ(std::u16string(u"abc"), wide);
	ASSERT_EQ(N_OK, SetA(Ids::Echo, "hello"));
	EXPECT_EQ(u"hello", SettingsTest::echo);
	EXPECT_EQ("hello", GetA(hObject_, Ids::Echo));
	// Wide sizes reach the accessors in characters, narrow ones unchanged.
	EXPECT_EQ((std::vector<NInt>{3, 0, 4, 5, 0, 6}), SettingsTest::echoSizes);

	// A getter without a setter: written generically, read through the getter.
	ASSERT_EQ(N_OK, SetW(Ids::Computed, u"xyz"));
	// The field holds the bare text; "got:" appears only when the getter runs.
	EXPECT_EQ(std::u16string(u"xyz"), Data().szComputed);
	EXPECT_EQ(u"got:xyz", GetW(hObject_, Ids::Computed));
	EXPECT_EQ("got:xyz", GetA(hObject_, Ids::Computed));
}

TEST_F(ParametersTest, CopyTakesPlainValuesAndStopsAtTheFirstFailure)
{
	Data().u8 = 77;
	// Written directly because the setter refuses this parameter. The copy must then leave it out,
	// so a nonzero source is needed to see that.
	Data().fixed = 5;
	const NInt32 levels[3] = {3, 2, 1};
	ASSERT_EQ(N_OK, NObjectSetParameterW(hObject_, Ids::Levels, -1, levels, 12));
	ASSERT_EQ(N_OK, SetW(Ids::Label, u"copied"));
	ASSERT_EQ(N_OK, SetW(Ids::Note, u"inner"));
	ASSERT_EQ(N_OK, SetW(Ids::Computed, u"skipped"));
	ASSERT_EQ(N_OK, SetW(Ids::Echo, u"accessor"));
	// 21 characters make 42 bytes. The target starts with a text of its own, so the copy has to
	// replace one and not just fill an empty field.
	ASSERT_EQ(N_OK, NObjectSetParameterW(hOther_, Ids::Label, nptString, u"an older, longer text", 42));

	// The parameter of unknown type id ends the copy; what came before stays.
	EXPECT_EQ(N_E_NOT_IMPLEMENTED, NObjectCopyParameters(hOther_, hObject_));
	// These parameters come before the unknown type in the walk, so they arrive although the copy
	// as a whole fails.
	EXPECT_EQ(77, OtherData().u8);
	EXPECT_EQ(0, std::memcmp(levels, OtherData().levels, sizeof(levels)));
	EXPECT_EQ(u"copied", GetW(hOther_, Ids::Label));
	EXPECT_EQ(u"inner", GetW(hOther_, Ids::Note));
	EXPECT_EQ(0, OtherData().fixed);
	EXPECT_EQ(nullptr, OtherData().szComputed); // a custom getter is enough to skip it
	// The source's texts are its own, and the object's dispose frees them
	// (the leak check sees the getter-only text go too).
	EXPECT_NE(Data().szLabel, OtherData().szLabel);
}

TEST_F(ParametersTest, CopyOntoItselfKeepsTheTexts)
{
	ASSERT_EQ(N_OK, SetW(Ids::Label, u"mine"));
	// Source and target text are the same pointer here. Freeing the target's text before
	// duplicating the source's would lose it. The error is the one from the unknown type id, which
	// comes after Label.
	EXPECT_EQ(N_E_NOT_IMPLEMENTED, NObjectCopyParameters(hObject_, hObject_));
	EXPECT_EQ(u"mine", GetW(hObject_, Ids::Label));
}

TEST_F(ParametersTest, CopyValuesClearsTheCallersErrorFirst)
{
	// A struct of its own, because a copy of TestSettings can't succeed: its parameter of unknown
	// type ends it.
	struct Pair
	{
		NInt32 number;
		NWChar *szText;
	};
	const NParameterDescriptor children[] = {
		Plain(1, nptInt32, offsetof(Pair, number)), Plain(2, nptString, offsetof(Pair, szText))};
	const NParameterDescriptor root = StructOf(children, 2);
	Pair src = {9, nullptr}, dst = {0, nullptr};
	ASSERT_EQ(N_OK, NParameterSetW(2, nptString, u"pair", 8, &root, &src));
	// Plants an old error. If the copy didn't clear it, the check for no error would fail although
	// the copy succeeded.
	NErrorSetLastA(N_E_FAILED, "earlier", nullptr, 0, nullptr, NFalse);
	EXPECT_EQ(N_OK, NParameterCopyValues(&root, &dst, &src));
	EXPECT_NO_LAST_ERROR();
	EXPECT_EQ(9, dst.number);
	EXPECT_EQ(std::u16string(u"pair"), dst.szText);
	// These structs are plain locals with no object whose dispose would free the texts. Each holds
	// its own text, so both are freed here, and the pointers are set to null.
	NParameterFreeValues(&root, &src);
	NParameterFreeValues(&root, &dst);
	EXPECT_EQ(nullptr, src.szText);
	EXPECT_EQ(nullptr, dst.szText);
}

TEST_F(ParametersTest, PartsReachThePartProcedures)
{
	NInt32 value = 1;
	EXPECT_EQ(4, NObjectGetParameterWithPartA(hObject_, 2, Ids::I32, -1, &value, 4));
	// 0x10002 has 2 in its low 16 bits, so it reaches the same procedures, but they are handed the
	// whole number: the log shows 65538.
	EXPECT_EQ(4, NTypeGetParameterWithPartW(TestSettingsTypeOf(), hObject_, 0x10002, Ids::U8, -1, &value, 4));
	EXPECT_EQ(N_OK, NObjectSetParameterWithPartA(hObject_, 2, Ids::I32, -1, &value, 4));
	EXPECT_EQ(N_OK, NObjectSetParameterWithPartW(hObject_, 2, Ids::Depth, -1, &value, 4));
	EXPECT_EQ((std::vector<std::string>{"getA 2 6", "getW 65538 1", "setA 2 6", "setW 2 61"}), SettingsTest::partCalls);
	// The write to part 2 was left to the part procedure and didn't touch the object.
	EXPECT_EQ(0, Data().i32);
	// Only the low 16 bits of the part count: this is part 0, the generic way.
	EXPECT_EQ(N_OK, NObjectSetParameterWithPartW(hObject_, 0x30000, Ids::I32, -1, &value, 4));
	EXPECT_EQ(1, Data().i32);
	// Still four entries, so the last write did not pass through a part procedure.
	EXPECT_EQ(4u, SettingsTest::partCalls.size());
}

TEST_F(ParametersTest, CompareAndStandardValueTestCheckTheirPointers)
{
	const NInt32 a = 1;
	NInt result;
	NBool isStandard;
	// The calls run while the array is being filled, so by the time of the loop only the last
	// one's error is still recorded. The first call is made again afterwards to check its message.
	struct Case
	{
		NResult result;
		const char *message;
		const char *param;
	} cases[] = {
		{NParameterCompareW(nptInt32, 4, &a, 0, nullptr, &result), PParamValueIsNull, "pParamValue"},
		{NParameterCompareW(nptInt32, 4, nullptr, 0, &a, &result), PValueIsNull, "pValue"},
		{NParameterCompareA(nptInt32, 4, &a, 0, &a, nullptr), PResultIsNull, "pResult"},
		{NParameterIsStandardValueW(nullptr, &a, 4, &isStandard), PParameterIsNull, "pParameter"},
	};
	for (const Case &c : cases) EXPECT_EQ(N_E_ARGUMENT_NULL, c.result);
	EXPECT_EQ(N_E_ARGUMENT_NULL, NParameterCompareW(nptInt32, 4, &a, 0, nullptr, &result));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PParamValueIsNull, "pParamValue");

	// Unsigned types compare as unsigned, chars as code units.
	const NUInt32 big = 0x80000000u, small = 1;
	// The caller's value comes first in the arguments, but the result tells how the stored one
	// stands to it: 0x80000000 is greater than 1, so 1.
	ASSERT_EQ(N_OK, NParameterCompareW(nptUInt32, 4, &small, 0, &big, &result));
	EXPECT_EQ(1, result);
	// The same bits read as signed are -2147483648, so the result turns round.
	ASSERT_EQ(N_OK, NParameterCompareW(nptInt32, 4, &small, 0, &big, &result));
	EXPECT_EQ(-1, result);
	const NWChar high = u'\u00E9';
	// U+00E9 is 233 and "z" is 122. A signed char reading of 0xE9 would be negative and give the
	// opposite answer.
	ASSERT_EQ(N_OK, NParameterCompareA(nptChar, 1, "z", 0, &high, &result));
	EXPECT_EQ(1, result);
	// Texts: the stored one is the first.
	const NWChar *stored = u"abc";
	// For a string the stored value is passed as the address of the pointer, as it lies in a
	// struct. After the shared "ab" the longer text is the greater.
	ASSERT_EQ(N_OK, NParameterCompareA(nptString, 2, "ab", 0, &stored, &result));
	EXPECT_EQ(1, result);
	// The third unit decides, "c" before "d", so it doesn't matter that the size of 8 takes in the
	// terminator.
	ASSERT_EQ(N_OK, NParameterCompareW(nptString, 8, u"abd", 0, &stored, &result));
	EXPECT_EQ(-1, result);
	ASSERT_EQ(N_OK, NParameterCompareW(nptString, 6, u"abc", 0, &stored, &result));
	EXPECT_EQ(0, result);
}

} // namespace ParametersCases
