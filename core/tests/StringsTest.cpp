/*
 * These tests run the string functions in their narrow and wide forms against the same
 * expectations. Twins maps each character type to its set of functions, and the StringsTest
 * fixture is instantiated once per type, so a typed test body is written once and uses Api and T()
 * to get matching functions and texts. Plain tests cover what differs between the forms, such as
 * signed narrow bytes, and the conversions between them. Two conventions run through all of it: a
 * length of -1 means zero-terminated, and any other length is taken as given, zeros included.
 * Results allocated by the functions are released with NFree, mostly through Adopt.
 */
#include <KitMessages.h>
#include <KitTest.h>
#include <NMemory.h>
#include <NStrings.h>

#include <cstring>
#include <stdarg.h>
#include <string>

namespace StringsCases
{

using namespace KitMessages;

namespace
{

// The two twins of every family under one name, so each case runs for both.
template <typename TChar>
struct Twins;

// Constant function pointers, so a call through Twins goes straight to the named function. A name
// used in a typed test must exist in both specializations, since the body is compiled for each.
template <>
struct Twins<NAChar>
{
	static constexpr auto GetLength = NStrOrCharsGetLengthA;
	static constexpr auto GetHashCode = NStrOrCharsGetHashCodeA;
	static constexpr auto CopyDst = NStrOrCharsFromStrOrCharsDstA;
	static constexpr auto Copy = NStrOrCharsFromStrOrCharsA;
	static constexpr auto Compare = NStrOrCharsCompareA;
	static constexpr auto Equals = NStrOrCharsEqualsA;
	static constexpr auto StartsWith = NStrOrCharsStartsWithA;
	static constexpr auto EndsWith = NStrOrCharsEndsWithA;
	static constexpr auto IndexOfChar = NStrOrCharsIndexOfCharA;
	static constexpr auto LastIndexOfChar = NStrOrCharsLastIndexOfCharA;
	static constexpr auto IndexOfAny = NStrOrCharsIndexOfAnyA;
	static constexpr auto LastIndexOfAny = NStrOrCharsLastIndexOfAnyA;
	static constexpr auto IndexOf = NStrOrCharsIndexOfA;
	static constexpr auto LastIndexOf = NStrOrCharsLastIndexOfA;
	static constexpr auto Contains = NStrOrCharsContainsA;
	static constexpr auto ReplaceChar = NStrOrCharsReplaceCharA;
	static constexpr auto ConcatPairDst = NStrOrCharsConcatPairDstA;
	static constexpr auto ConcatPair = NStrOrCharsConcatPairA;
	static constexpr auto ConcatArray = NStrOrCharsConcatArrayA;
	static constexpr auto JoinDst = NStrOrCharsJoinDstA;
	static constexpr auto Join = NStrOrCharsJoinA;
	static constexpr auto ConcatV = NStrOrCharsConcatVA;
	static constexpr auto StrConcat = NStrConcatA;
	static constexpr auto CharsConcatDst = NCharsConcatDstA;
};

// Has to offer the same names as the narrow specialization, with signatures that differ only in
// the character type.
template <>
struct Twins<NWChar>
{
	static constexpr auto GetLength = NStrOrCharsGetLengthW;
	static constexpr auto GetHashCode = NStrOrCharsGetHashCodeW;
	static constexpr auto CopyDst = NStrOrCharsFromStrOrCharsDstW;
	static constexpr auto Copy = NStrOrCharsFromStrOrCharsW;
	static constexpr auto Compare = NStrOrCharsCompareW;
	static constexpr auto Equals = NStrOrCharsEqualsW;
	static constexpr auto StartsWith = NStrOrCharsStartsWithW;
	static constexpr auto EndsWith = NStrOrCharsEndsWithW;
	static constexpr auto IndexOfChar = NStrOrCharsIndexOfCharW;
	static constexpr auto LastIndexOfChar = NStrOrCharsLastIndexOfCharW;
	static constexpr auto IndexOfAny = NStrOrCharsIndexOfAnyW;
	static constexpr auto LastIndexOfAny = NStrOrCharsLastIndexOfAnyW;
	static constexpr auto IndexOf = NStrOrCharsIndexOfW;
	static constexpr auto LastIndexOf = NStrOrCharsLastIndexOfW;
	static constexpr auto Contains = NStrOrCharsContainsW;
	static constexpr auto ReplaceChar = NStrOrCharsReplaceCharW;
	static constexpr auto ConcatPairDst = NStrOrCharsConcatPairDstW;
	static constexpr auto ConcatPair = NStrOrCharsConcatPairW;
	static constexpr auto ConcatArray = NStrOrCharsConcatArrayW;
	static constexpr auto JoinDst = NStrOrCharsJoinDstW;
	static constexpr auto Join = NStrOrCharsJoinW;
	static constexpr auto ConcatV = NStrOrCharsConcatVW;
	static constexpr auto StrConcat = NStrConcatW;
	static constexpr auto CharsConcatDst = NCharsConcatDstW;
};

// Holds no state between tests; its helpers build texts in the tested character type and unwrap
// results.
template <typename TChar>
class StringsTest : public ::testing::Test
{
protected:
	using Text = std::basic_string<TChar>;
	using Api = Twins<TChar>;

	// Clears the last error so that one left by an earlier test cannot satisfy a check here.
	void SetUp() override { NErrorClear(); }

	// An ASCII text in this twin's characters.
	static Text T(const char *ascii, size_t length = std::string::npos)
	{
		// Without a length the text ends at the first zero. With one, zeros stay in it: T("a\0b",
		// 3) has three characters.
		const std::string narrow = length == std::string::npos ? std::string(ascii) : std::string(ascii, length);
		// Converts character by character, which is right for ASCII only: a negative char would be
		// sign-extended in the wide text.
		return Text(narrow.begin(), narrow.end());
	}

	// Takes the search as a parameter because IndexOf and LastIndexOf share one signature.
	static NInt Index(NResult (*search)(const TChar *, NInt, const TChar *, NInt, NBool, NInt *), const Text &value,
		const Text &substring, bool ignoreCase = false)
	{
		// Neither an index nor the -1 for "not found", so a result that was never written stands
		// out.
		NInt index = -7;
		EXPECT_EQ(N_OK, search(value.c_str(), -1, substring.c_str(), -1, ignoreCase, &index));
		return index;
	}

	// The default count is the largest NSizeType, which puts no limit on how many characters are
	// compared.
	static NInt Compared(const Text &a, const Text &b, bool ignoreCase = false, NSizeType count = static_cast<NSizeType>(-1))
	{
		NInt result = -7;
		EXPECT_EQ(N_OK, Api::Compare(a.c_str(), -1, b.c_str(), -1, ignoreCase, count, &result));
		return result;
	}

	// Adopts a result allocated by the kit.
	static Text Adopt(TChar *value, NResult length)
	{
		// Copies the characters before the buffer is freed. The length is needed because the
		// result may be unterminated or contain zeros. Callers store the length in a statement of
		// its own, so that the pointer is already set when it is passed here.
		Text text = value ? Text(value, static_cast<size_t>(length)) : Text();
		NFree(value);
		return text;
	}

	// The function under test takes a va_list, which only a variadic function can produce, so this
	// wrapper makes one and ends it after the call.
	static NResult ConcatV(TChar **parValue, NBool bTerminate, NInt count, ...)
	{
		va_list args;
		va_start(args, count);
		const NResult result = Api::ConcatV(parValue, bTerminate, count, args);
		va_end(args);
		return result;
	}
};

using CharTypes = ::testing::Types<NAChar, NWChar>;
// Every TYPED_TEST on this fixture runs twice, once for each character type.
TYPED_TEST_SUITE(StringsTest, CharTypes);

}

TYPED_TEST(StringsTest, HashesOfTheEmptyTextAndOfAbc)
{
	using Api = typename TestFixture::Api;
	NInt hash = 0;
	ASSERT_EQ(N_OK, Api::GetHashCode(nullptr, -1, &hash));
	EXPECT_EQ(371857150, hash);
	ASSERT_EQ(N_OK, Api::GetHashCode(this->T("").c_str(), -1, &hash));
	EXPECT_EQ(371857150, hash);
	ASSERT_EQ(N_OK, Api::GetHashCode(this->T("abc").c_str(), -1, &hash));
	EXPECT_EQ(-1750526806, hash);
	// The length limits the hash to the first three characters, so the value equals that of "abc".
	ASSERT_EQ(N_OK, Api::GetHashCode(this->T("abcdef").c_str(), 3, &hash));
	EXPECT_EQ(-1750526806, hash);

	NInt withZero = 0, shorter = 0;
	// The zero and the "b" after it are part of the text here, so the hash must differ from that
	// of "a" alone.
	ASSERT_EQ(N_OK, Api::GetHashCode(this->T("a\0b", 3).c_str(), 3, &withZero));
	ASSERT_EQ(N_OK, Api::GetHashCode(this->T("a").c_str(), -1, &shorter));
	EXPECT_NE(shorter, withZero);

	// All three arguments are bad and the length is reported, so it is checked first. The next
	// calls repair one argument at a time: the text pointer comes second and the out-pointer last.
	// A null text is accepted when its length is 0.
	EXPECT_EQ(N_E_ARGUMENT_OUT_OF_RANGE, Api::GetHashCode(nullptr, -2, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, ValueLengthBelowMinusOne, "valueLength");
	EXPECT_EQ(N_E_ARGUMENT_NULL, Api::GetHashCode(nullptr, 1, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, ArValueIsNull, "arValue");
	EXPECT_EQ(N_E_ARGUMENT_NULL, Api::GetHashCode(nullptr, 0, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PHashCodeIsNull, "pHashCode");
}

TEST(StringsHash, NarrowBytesEnterSignExtendedAndWideUnitsUnsigned)
{
	// The same byte value enters the two hashes as -23 and as 233, so equal-looking texts outside
	// ASCII hash differently in the two forms.
	NInt narrow = 0, wide = 0;
	ASSERT_EQ(N_OK, NStrOrCharsGetHashCodeA("\xE9", -1, &narrow));
	ASSERT_EQ(N_OK, NStrOrCharsGetHashCodeW(u"\u00E9", -1, &wide));
	EXPECT_NE(narrow, wide);
}

TYPED_TEST(StringsTest, NullWithMinusOneIsTheEmptyTextEverywhere)
{
	using Api = typename TestFixture::Api;
	using TChar = TypeParam;
	const auto empty = this->T("");
	const auto a = this->T("a");
	EXPECT_EQ(0, Api::GetLength(nullptr, -1));
	// Each flag starts as the opposite of the first answer expected in it, so an unwritten result
	// fails the check.
	NBool equal = NFalse, found = NTrue;
	ASSERT_EQ(N_OK, Api::Equals(nullptr, -1, empty.c_str(), -1, NFalse, static_cast<NSizeType>(-1), &equal));
	EXPECT_EQ(NTrue, equal);
	NInt index = 7;
	ASSERT_EQ(N_OK, Api::IndexOfChar(nullptr, -1, 'a', &index));
	EXPECT_EQ(-1, index);
	ASSERT_EQ(N_OK, Api::LastIndexOfAny(nullptr, -1, a.c_str(), 1, &index));
	EXPECT_EQ(-1, index);
	ASSERT_EQ(N_OK, Api::IndexOf(nullptr, -1, a.c_str(), -1, NFalse, &index));
	EXPECT_EQ(-1, index);
	// Empty text is found in empty text at 0 from both ends, while a character or a non-empty text
	// is not found and gives -1.
	ASSERT_EQ(N_OK, Api::IndexOf(nullptr, -1, nullptr, -1, NFalse, &index));
	EXPECT_EQ(0, index);
	ASSERT_EQ(N_OK, Api::LastIndexOf(nullptr, -1, nullptr, -1, NFalse, &index));
	EXPECT_EQ(0, index);
	ASSERT_EQ(N_OK, Api::Contains(nullptr, -1, a.c_str(), -1, NFalse, &found));
	EXPECT_EQ(NFalse, found);
	ASSERT_EQ(N_OK, Api::StartsWith(nullptr, -1, nullptr, -1, NFalse, &found));
	EXPECT_EQ(NTrue, found);
	// A null destination of length 0 asks for the needed length only, here 0.
	EXPECT_EQ(0, Api::CopyDst(nullptr, -1, nullptr, 0, NTrue));
	TChar *copy = nullptr;
	// Even an empty text is given a buffer, holding just the terminator, and the caller has to
	// free it.
	EXPECT_EQ(0, Api::Copy(nullptr, -1, &copy, NTrue));
	ASSERT_NE(nullptr, copy);
	EXPECT_EQ(TChar{0}, copy[0]);
	NFree(copy);
	EXPECT_EQ(N_OK, Api::ReplaceChar(nullptr, -1, 'a', 'b'));
}

TYPED_TEST(StringsTest, LengthChecksAndLimits)
{
	using Api = typename TestFixture::Api;
	using TChar = TypeParam;
	EXPECT_EQ(3, Api::GetLength(this->T("abc").c_str(), -1));
	EXPECT_EQ(5, Api::GetLength(this->T("ab").c_str(), 5)); // an explicit length is not scanned
	EXPECT_EQ(N_E_ARGUMENT_OUT_OF_RANGE, Api::GetLength(nullptr, -2));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, ValueLengthBelowMinusOne, "valueLength");
	EXPECT_EQ(N_E_ARGUMENT_NULL, Api::GetLength(nullptr, 1));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, ArValueIsNull, "arValue");
	// The bound fits a size in bytes, terminator included, of at most 0x7FFFFFFF. The largest wide
	// length, 0x3FFFFFFE, needs 0x3FFFFFFF * 2 = 0x7FFFFFFE bytes; one more character makes it
	// 0x80000000.
	const NInt limit = sizeof(TChar) == 1 ? 0x7FFFFFFF : 0x3FFFFFFF;
	// A single character is enough despite the huge lengths, because an explicit length is
	// returned without reading the text.
	const TChar unused = 0;
	EXPECT_EQ(limit - 1, Api::GetLength(&unused, limit - 1));
	EXPECT_EQ(N_E_OVERFLOW, Api::GetLength(&unused, limit));
	EXPECT_LAST_ERROR(N_E_OVERFLOW, nullptr, nullptr);
}

TYPED_TEST(StringsTest, CopyNeedsRoomForTheTerminator)
{
	using Api = typename TestFixture::Api;
	using TChar = TypeParam;
	const auto text = this->T("a\0c", 3);
	// Asks for the length without a buffer. The answer leaves out the terminator even though one
	// is requested, so the buffer needs n + 1 characters.
	const NInt n = Api::CopyDst(text.c_str(), 3, nullptr, 0, NTrue);
	EXPECT_EQ(3, n);
	// Filled with 9 so that the zeros compared below must come from the copy.
	TChar buffer[4] = {9, 9, 9, 9};
	EXPECT_EQ(N_E_ARGUMENT, Api::CopyDst(text.c_str(), 3, buffer, n, NTrue));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, DstLengthIsInsufficient, "dstLength");
	EXPECT_EQ(3, Api::CopyDst(text.c_str(), 3, buffer, n + 1, NTrue));
	// Compares four characters, so both the zero inside the text and the terminator are covered.
	EXPECT_EQ(this->T("a\0c\0", 4), std::basic_string<TChar>(buffer, 4));
	// Without a terminator the three characters fit exactly.
	EXPECT_EQ(3, Api::CopyDst(text.c_str(), 3, buffer, n, NFalse));

	TChar *copy = nullptr;
	EXPECT_EQ(3, Api::Copy(text.c_str(), 3, &copy, NFalse));
	EXPECT_EQ(text, this->Adopt(copy, 3));

	struct Case
	{
		NResult result;
		NResult code;
		const char *message, *param;
	};
	// The first rows break later arguments as well, so the code returned shows the order of the
	// checks: source length, destination length, then source pointer. The calls all run while the
	// array is filled, so only the last one's error can still be read afterwards.
	const Case cases[] = {
		{Api::CopyDst(nullptr, -2, nullptr, -1, NTrue), N_E_ARGUMENT_OUT_OF_RANGE, SrcLengthBelowMinusOne, "srcLength"},
		{Api::CopyDst(nullptr, 2, nullptr, -1, NTrue), N_E_ARGUMENT_OUT_OF_RANGE, DstLengthIsLessThanZero, "dstLength"},
		{Api::CopyDst(nullptr, 2, nullptr, 0, NTrue), N_E_ARGUMENT_NULL, ArSrcIsNull, "arSrc"},
		{Api::Copy(text.c_str(), 3, nullptr, NTrue), N_E_ARGUMENT_NULL, ParDstIsNull, "parDst"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.code, c.result) << c.message;
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, ParDstIsNull, "parDst");
}

TYPED_TEST(StringsTest, AllocationFailureLeavesTheResultNull)
{
	using Api = typename TestFixture::Api;
	using TChar = TypeParam;
	// Any non-null value will do: the pointer is never followed and only shows that the failed
	// call clears it.
	TChar *copy = reinterpret_cast<TChar *>(this);
	{
		// The block keeps the simulated failure to this one call, so the checks after it run
		// normally.
		auto failing = KitTest::AllocationFailure::After(0);
		EXPECT_EQ(N_E_OUT_OF_MEMORY, Api::Copy(this->T("abc").c_str(), -1, &copy, NTrue));
	}
	EXPECT_LAST_ERROR(N_E_OUT_OF_MEMORY, nullptr, nullptr);
	EXPECT_EQ(nullptr, copy);
}

TYPED_TEST(StringsTest, CompareGivesTheDifferenceOrWhichTextEndedFirst)
{
	using Api = typename TestFixture::Api;
	// Where the texts differ the result is the difference of the characters: c - d = -1, and z - a
	// = 25 below. Where one text ends first it is 1 or -1, not the value of the remaining
	// character.
	EXPECT_EQ(-1, this->Compared(this->T("abc"), this->T("abd")));
	EXPECT_EQ(1, this->Compared(this->T("abc"), this->T("ab")));
	EXPECT_EQ(-1, this->Compared(this->T("ab"), this->T("abc")));
	// With a count of 2 the comparison stops before the characters that differ.
	EXPECT_EQ(0, this->Compared(this->T("abc"), this->T("abd"), false, 2));
	EXPECT_EQ('z' - 'a', this->Compared(this->T("z"), this->T("a")));
	EXPECT_EQ(0, this->Compared(this->T("HeLLo"), this->T("hello"), true));
	EXPECT_NE(0, this->Compared(this->T("HeLLo"), this->T("hello")));

	// Explicit lengths count down; a zero inside them is a character.
	NInt result = 7;
	// The first text has three characters and the second one, so the second ends first and the
	// result is 1. Had the zero ended the first text, they would be equal.
	ASSERT_EQ(N_OK, Api::Compare(this->T("a\0b", 3).c_str(), 3, this->T("a").c_str(), -1, NFalse, static_cast<NSizeType>(-1), &result));
	EXPECT_EQ(1, result);
	NBool equal = NFalse;
	// The X lies beyond the given length of 2 and is not looked at.
	ASSERT_EQ(N_OK, Api::Equals(this->T("abX").c_str(), 2, this->T("ab").c_str(), -1, NFalse, static_cast<NSizeType>(-1), &equal));
	EXPECT_EQ(NTrue, equal);

	// Null is refused only when its length is not 0, so each call can single out one argument. The
	// result pointer is tested after both texts.
	EXPECT_EQ(N_E_ARGUMENT_NULL, Api::Compare(nullptr, 1, nullptr, 0, NFalse, 1, &result));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, ArValue1IsNull, "arValue1");
	EXPECT_EQ(N_E_ARGUMENT_NULL, Api::Compare(nullptr, 0, nullptr, 1, NFalse, 1, &result));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, ArValue2IsNull, "arValue2");
	EXPECT_EQ(N_E_ARGUMENT_NULL, Api::Compare(nullptr, 0, nullptr, 0, NFalse, 1, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PResultIsNull, "pResult");
}

TEST(StringsCompare, NarrowBytesAreSignedAndWideUnitsUnsigned)
{
	NInt narrow = 0, wide = 0;
	// Read as signed, E9 is -23 and sorts before "a" (97). As a wide unit it is 233 and sorts
	// after it.
	ASSERT_EQ(N_OK, NStrOrCharsCompareA("\xE9", -1, "a", -1, NFalse, static_cast<NSizeType>(-1), &narrow));
	ASSERT_EQ(N_OK, NStrOrCharsCompareW(u"\u00E9", -1, u"a", -1, NFalse, static_cast<NSizeType>(-1), &wide));
	EXPECT_LT(narrow, 0);
	EXPECT_GT(wide, 0);
	// Wide case-insensitive comparison maps beyond ASCII.
	ASSERT_EQ(N_OK, NStrOrCharsCompareW(u"\u00C9t\u00E9", -1, u"\u00E9T\u00C9", -1, NTrue, static_cast<NSizeType>(-1), &wide));
	EXPECT_EQ(0, wide);
}

TYPED_TEST(StringsTest, StartsAndEndsWith)
{
	using Api = typename TestFixture::Api;
	// An empty part matches at both ends, a part longer than the value matches at neither, and
	// "abcabc" starts and ends with "abc" at once.
	struct Case
	{
		const char *value, *part;
		bool ignoreCase, starts, ends;
	} cases[] = {
		{"abcdef", "abc", false, true, false},
		{"abcdef", "def", false, false, true},
		{"abcdef", "ABC", true, true, false},
		{"abcdef", "DEF", true, false, true},
		{"abcdef", "", false, true, true},
		{"ab", "abc", false, false, false},
		{"abcabc", "abc", false, true, true},
	};
	for (const Case &c : cases)
	{
		// 7 counts as true, so a flag left unwritten fails wherever false is expected.
		NBool starts = 7, ends = 7;
		ASSERT_EQ(N_OK, Api::StartsWith(this->T(c.value).c_str(), -1, this->T(c.part).c_str(), -1, c.ignoreCase, &starts));
		ASSERT_EQ(N_OK, Api::EndsWith(this->T(c.value).c_str(), -1, this->T(c.part).c_str(), -1, c.ignoreCase, &ends));
		// Comparing with 0 turns the NBool into a bool, so any nonzero value passes as true.
		EXPECT_EQ(c.starts, starts != 0) << c.value << " / " << c.part;
		EXPECT_EQ(c.ends, ends != 0) << c.value << " / " << c.part;
	}
	// The texts are null with a length of 5, yet the error names the result pointer, so here that
	// pointer comes first, unlike in Compare.
	EXPECT_EQ(N_E_ARGUMENT_NULL, Api::EndsWith(nullptr, 5, nullptr, 5, NFalse, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PResultIsNull, "pResult");
}

TYPED_TEST(StringsTest, SubstringSearchesBothWays)
{
	using Api = typename TestFixture::Api;
	EXPECT_EQ(0, this->Index(Api::IndexOf, this->T("abab"), this->T("ab")));
	EXPECT_EQ(2, this->Index(Api::LastIndexOf, this->T("abab"), this->T("ab")));
	EXPECT_EQ(0, this->Index(Api::IndexOf, this->T("abab"), this->T("")));
	// Searched from the end, an empty text is found behind the last character, at index 4 of
	// "abab".
	EXPECT_EQ(4, this->Index(Api::LastIndexOf, this->T("abab"), this->T("")));
	EXPECT_EQ(-1, this->Index(Api::IndexOf, this->T("ab"), this->T("abc")));
	EXPECT_EQ(-1, this->Index(Api::LastIndexOf, this->T("ab"), this->T("abc")));
	// The capitals sit at 1 and 4. They are missed when case matters and are found from either end
	// when it is ignored.
	EXPECT_EQ(-1, this->Index(Api::IndexOf, this->T("xAByAB"), this->T("ab")));
	EXPECT_EQ(1, this->Index(Api::IndexOf, this->T("xAByAB"), this->T("ab"), true));
	EXPECT_EQ(4, this->Index(Api::LastIndexOf, this->T("xAByAB"), this->T("ab"), true));

	NBool found = NFalse;
	ASSERT_EQ(N_OK, Api::Contains(this->T("hello").c_str(), -1, this->T("LL").c_str(), -1, NTrue, &found));
	EXPECT_EQ(NTrue, found);
	// Both lengths are invalid too, so Contains checks its result pointer before anything else.
	// IndexOf below reports the bad length first.
	EXPECT_EQ(N_E_ARGUMENT_NULL, Api::Contains(nullptr, -2, nullptr, -2, NFalse, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PResultIsNull, "pResult");
	NInt index;
	EXPECT_EQ(N_E_ARGUMENT_OUT_OF_RANGE, Api::IndexOf(this->T("a").c_str(), -2, nullptr, -1, NFalse, &index));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, ValueLengthBelowMinusOne, "valueLength");
	// A null substring of length -1 is a valid empty text, which leaves the null index pointer as
	// the only error.
	EXPECT_EQ(N_E_ARGUMENT_NULL, Api::IndexOf(this->T("a").c_str(), -1, nullptr, -1, NFalse, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PIndexIsNull, "pIndex");
}

TYPED_TEST(StringsTest, CharacterSearchesAndReplace)
{
	using Api = typename TestFixture::Api;
	using TChar = TypeParam;
	const auto value = this->T("a-b_c-d");
	const auto set = this->T("_-");
	NInt index = 7;
	ASSERT_EQ(N_OK, Api::IndexOfChar(value.c_str(), -1, '-', &index));
	EXPECT_EQ(1, index);
	ASSERT_EQ(N_OK, Api::LastIndexOfChar(value.c_str(), -1, '-', &index));
	EXPECT_EQ(5, index);
	// A length of 4 limits the search to "a-b_", so the dash at 5 is out of reach and the one at 1
	// is the last.
	ASSERT_EQ(N_OK, Api::LastIndexOfChar(value.c_str(), 4, '-', &index));
	EXPECT_EQ(1, index);
	ASSERT_EQ(N_OK, Api::IndexOfAny(value.c_str(), -1, set.c_str(), 2, &index));
	EXPECT_EQ(1, index);
	// The set's length of 1 leaves only the underscore in it, so the answer is 3 and not the dash
	// at 5.
	ASSERT_EQ(N_OK, Api::LastIndexOfAny(value.c_str(), -1, set.c_str(), 1, &index));
	EXPECT_EQ(3, index);
	// A set of no characters matches nothing, which is an ordinary -1 and not an error.
	ASSERT_EQ(N_OK, Api::IndexOfAny(value.c_str(), -1, set.c_str(), 0, &index));
	EXPECT_EQ(-1, index);
	EXPECT_EQ(N_E_ARGUMENT_NULL, Api::IndexOfAny(value.c_str(), -1, nullptr, 1, &index));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, ArAnyOfIsNull, "arAnyOf");

	auto text = this->T("a-b-c\0-", 7);
	// Replaces in place and stops at the zero when the length is -1, so the dash behind it stays
	// until the next call passes the full length of 7.
	ASSERT_EQ(N_OK, Api::ReplaceChar(text.data(), -1, '-', '+'));
	EXPECT_EQ(this->T("a+b+c\0-", 7), text);
	ASSERT_EQ(N_OK, Api::ReplaceChar(text.data(), 7, '-', '+'));
	EXPECT_EQ(this->T("a+b+c\0+", 7), text);
	EXPECT_EQ(N_E_ARGUMENT_NULL, Api::ReplaceChar(static_cast<TChar *>(nullptr), 2, '-', '+'));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, ArValueIsNull, "arValue");
}

TYPED_TEST(StringsTest, ConcatenatesTwoTexts)
{
	using Api = typename TestFixture::Api;
	using TChar = TypeParam;
	TChar buffer[8];
	// The first text has three characters, its zero included, so 3 + 2 gives 5 and the terminator
	// fills the sixth place. The returned length does not count it.
	EXPECT_EQ(5, Api::ConcatPairDst(this->T("ab\0", 3).c_str(), 3, this->T("cd").c_str(), -1, buffer, 6, NTrue));
	EXPECT_EQ(this->T("ab\0cd\0", 6), std::basic_string<TChar>(buffer, 6));
	// "abcd" needs five places with its terminator, so four are refused.
	EXPECT_EQ(N_E_ARGUMENT, Api::ConcatPairDst(this->T("ab").c_str(), -1, this->T("cd").c_str(), -1, buffer, 4, NTrue));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, ValueLengthInsufficient, "valueLength");
	TChar *joined = nullptr;
	// The null second text of length -1 is empty, so the result is the first text alone.
	const NResult length = Api::ConcatPair(this->T("ab").c_str(), -1, nullptr, -1, &joined, NFalse);
	EXPECT_EQ(this->T("ab"), this->Adopt(joined, length));
	EXPECT_EQ(N_E_ARGUMENT_NULL, Api::ConcatPair(nullptr, 0, nullptr, 1, &joined, NFalse));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, ArValue2IsNull, "arValue2");
	// The pointer still held the freed result of the call before, so null here shows that the
	// failed call cleared it.
	EXPECT_EQ(nullptr, joined);
	EXPECT_EQ(N_E_ARGUMENT_NULL, Api::ConcatPair(nullptr, 0, nullptr, 0, nullptr, NFalse));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, ParValueIsNull, "parValue");
}

TYPED_TEST(StringsTest, JoinPutsTheSeparatorAfterEveryString)
{
	using Api = typename TestFixture::Api;
	using TChar = TypeParam;
	const auto a = this->T("a"), b = this->T("b"), comma = this->T(",");
	// The null entry adds neither text nor a separator, and the separator also follows the last
	// string: "a," and "b," give "a,b,", four characters.
	const TChar *values[] = {a.c_str(), nullptr, b.c_str()};
	TChar *joined = nullptr;
	NResult length = Api::Join(&joined, NTrue, comma.c_str(), 3, values);
	ASSERT_EQ(4, length);
	EXPECT_EQ(TChar{0}, joined[4]);
	EXPECT_EQ(this->T("a,b,"), this->Adopt(joined, length));

	TChar buffer[5];
	// A null buffer asks for the length only. The two calls after it show that four places are too
	// few with a terminator and just enough without.
	EXPECT_EQ(4, Api::JoinDst(nullptr, 0, NTrue, comma.c_str(), 3, values));
	EXPECT_EQ(N_E_ARGUMENT, Api::JoinDst(buffer, 4, NTrue, comma.c_str(), 3, values));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, ValueLengthInsufficient, "valueLength");
	EXPECT_EQ(4, Api::JoinDst(buffer, 4, NFalse, comma.c_str(), 3, values));

	// The same strings without separators: the null entry is again skipped.
	length = Api::ConcatArray(&joined, NFalse, 3, values);
	EXPECT_EQ(this->T("ab"), this->Adopt(joined, length));
	EXPECT_EQ(N_E_ARGUMENT_OUT_OF_RANGE, Api::ConcatArray(&joined, NFalse, -1, values));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, CountBelowZero, "count");
	EXPECT_EQ(N_E_ARGUMENT_NULL, Api::ConcatArray(&joined, NFalse, 1, nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, ArszValuesIsNull, "arszValues");
}

TYPED_TEST(StringsTest, VariableArgumentFormsReadTheirStringsForBothPasses)
{
	using Api = typename TestFixture::Api;
	using TChar = TypeParam;
	const auto x = this->T("xy"), z = this->T("z");
	TChar *joined = nullptr;
	// The null is cast because arguments passed through an ellipsis are not converted to the type
	// the callee reads. It adds nothing to the result, so the text is "xyz".
	NResult length = this->ConcatV(&joined, NTrue, 3, x.c_str(), static_cast<const TChar *>(nullptr), z.c_str());
	EXPECT_EQ(this->T("xyz"), this->Adopt(joined, length));
	length = Api::StrConcat(&joined, 2, z.c_str(), x.c_str());
	ASSERT_EQ(3, length);
	EXPECT_EQ(TChar{0}, joined[3]);
	EXPECT_EQ(this->T("zxy"), this->Adopt(joined, length));

	TChar buffer[3] = {9, 9, 9};
	// This form writes no terminator, so three characters fill a buffer of three, and a buffer of
	// two is refused.
	EXPECT_EQ(3, Api::CharsConcatDst(buffer, 3, 2, x.c_str(), z.c_str()));
	EXPECT_EQ(this->T("xyz"), std::basic_string<TChar>(buffer, 3));
	EXPECT_EQ(N_E_ARGUMENT, Api::CharsConcatDst(buffer, 2, 2, x.c_str(), z.c_str()));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, ValueLengthInsufficient, "valueLength");
}

TEST(StringsConvert, TextsConvertBetweenTheThreeForms)
{
	NWChar wide[8];
	// The eight bytes become 1 + 1 + 2 = 4 units, as the emoji takes a surrogate pair. The
	// terminator uses the fifth place.
	EXPECT_EQ(4, NStrOrCharsWFromStrOrCharsUtf8Dst("a\xE2\x82\xAC\xF0\x9F\x98\x80", -1, wide, 5, NTrue));
	EXPECT_EQ(std::u16string(u"a\u20AC\U0001F600"), std::u16string(wide));
	// Two units and a terminator need three places, one more than given.
	EXPECT_EQ(N_E_ARGUMENT, NStrOrCharsWFromStrOrCharsUtf8Dst("a\xE2\x82\xAC", -1, wide, 2, NTrue));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, DstDataSizeInsufficient, "dstDataSize");

	NAChar *utf8 = nullptr;
	// Two bytes for U+00E9 and four for the emoji make 6.
	NResult length = NStrOrCharsUtf8FromStrOrCharsW(u"\u00E9\U0001F600", -1, &utf8, NTrue);
	ASSERT_EQ(6, length);
	EXPECT_EQ(std::string("\xC3\xA9\xF0\x9F\x98\x80"), std::string(utf8));
	NFree(utf8);

	NAChar narrow[8];
	// The narrow form is UTF-8 here: one wide unit becomes two bytes, and with the terminator
	// fills all three places.
	EXPECT_EQ(2, NStrOrCharsAFromStrOrCharsWDst(u"\u00E9", -1, narrow, 3, NTrue));
	EXPECT_EQ(std::string("\xC3\xA9"), std::string(narrow));
	NWChar *back = nullptr;
	// The result is not terminated, so only its single unit is looked at and it is not used as a
	// string.
	length = NStrOrCharsWFromStrOrCharsA(narrow, 2, &back, NFalse);
	ASSERT_EQ(1, length);
	EXPECT_EQ(u'\u00E9', back[0]);
	NFree(back);

	// A lone surrogate has no UTF-8 form; the allocated result stays NULL.
	utf8 = reinterpret_cast<NAChar *>(narrow);
	EXPECT_EQ(N_E_FORMAT, NStrOrCharsUtf8FromStrOrCharsW(u"a\xDC00", -1, &utf8, NTrue));
	EXPECT_LAST_ERROR(N_E_FORMAT, InvalidUtf16LeChar, nullptr);
	EXPECT_EQ(nullptr, utf8);

	// Both lengths are bad and the source's is reported, so it is checked first. The next call
	// shows that the destination length is also tested before the null source.
	EXPECT_EQ(N_E_ARGUMENT_OUT_OF_RANGE, NStrOrCharsUtf8FromStrOrCharsADst(nullptr, -2, nullptr, -1, NTrue));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, SrcLengthBelowMinusOne, "srcLength");
	EXPECT_EQ(N_E_ARGUMENT_OUT_OF_RANGE, NStrOrCharsUtf8FromStrOrCharsADst(nullptr, 1, nullptr, -1, NTrue));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, DstLengthIsLessThanZero, "dstLength");
	EXPECT_EQ(N_E_ARGUMENT_NULL, NStrOrCharsUtf8FromStrOrCharsA("a", -1, nullptr, NTrue));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, ParDstIsNull, "parDst");
	EXPECT_EQ(N_E_ARGUMENT_NULL, NStrOrCharsUtf8FromStrOrCharsADst(nullptr, 1, nullptr, 0, NTrue));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PSrcDataIsNull, "pSrcData");
}

// Bytes of no valid UTF-8 sequence in a narrow text: each bad sequence is
// one U+FFFD in the wide text, never dropped (a name with them would read as
// another name, and one of them alone as the empty text).
struct BadNarrowText
{
	const char *narrow;
	std::u16string wide;
};

// Lets GoogleTest name a case in readable form. The loop ends at the first zero, so a narrow text
// cannot contain one.
void PrintTo(const BadNarrowText &c, std::ostream *os)
{
	// The bytes as C writes them, each one that is not plain ASCII escaped.
	for (const char *p = c.narrow; *p; ++p)
	{
		// Made unsigned so that the shift and the mask give table indexes from 0 to 15. The byte
		// 80 is written with the digits 8 and 0; as a negative char it would index before the
		// table.
		const unsigned char byte = static_cast<unsigned char>(*p);
		if (byte >= 0x20 && byte < 0x7F)
			*os << *p;
		else
			*os << "\\x" << "0123456789ABCDEF"[byte >> 4] << "0123456789ABCDEF"[byte & 15];
	}
}

// Separate from StringsTest because its cases vary by text and not by character type.
class NarrowTextWithBadBytes : public ::testing::TestWithParam<BadNarrowText>
{
};

TEST_P(NarrowTextWithBadBytes, BecomesReplacementCharactersInWideText)
{
	const BadNarrowText &c = GetParam();
	NWChar *wide = nullptr;
	// Goes through the allocating form with a terminated text, then below through the buffer form
	// with an explicit length. Both have to give the same units.
	const NResult length = NStrOrCharsWFromStrOrCharsA(c.narrow, -1, &wide, NTrue);
	ASSERT_EQ(static_cast<NResult>(c.wide.size()), length);
	EXPECT_EQ(c.wide, std::u16string(wide));
	NFree(wide);

	// The longest case is 7 units, so 16 leaves room for the terminator.
	NWChar buffer[16] = {};
	ASSERT_EQ(static_cast<NResult>(c.wide.size()),
		NStrOrCharsWFromStrOrCharsADst(c.narrow, static_cast<NInt>(strlen(c.narrow)), buffer, 16, NTrue));
	EXPECT_EQ(c.wide, std::u16string(buffer));
}

// Most bad bytes are replaced one by one: C0 AF gives two marks, and ED A0 80, an encoded
// surrogate, gives three. The unfinished but well-begun E2 82 at the end gives a single mark for
// both bytes. The last text is valid and must come through unchanged.
INSTANTIATE_TEST_SUITE_P(Texts, NarrowTextWithBadBytes,
	::testing::Values(BadNarrowText{"No\x80Such", u"No\uFFFDSuch"}, BadNarrowText{"\xFF\xFE", u"\uFFFD\uFFFD"},
		BadNarrowText{"\xC0\xAF", u"\uFFFD\uFFFD"}, BadNarrowText{"a\xE2\x82", u"a\uFFFD"},
		BadNarrowText{"\xED\xA0\x80x", u"\uFFFD\uFFFD\uFFFDx"}, BadNarrowText{"ok\xC3\xA9", u"ok\u00E9"}));

TEST(StringsConvert, SingleCharactersConvertOneUnitIntoOne)
{
	NWChar wide = 0;
	ASSERT_EQ(N_OK, NCharWFromCharUtf8('A', &wide));
	EXPECT_EQ(u'A', wide);
	// C3 starts a two-byte sequence whose second byte cannot follow in a single character, while
	// 80 cannot start a sequence at all. Hence the two different messages.
	EXPECT_EQ(N_E_FORMAT, NCharWFromCharUtf8('\xC3', &wide));
	EXPECT_LAST_ERROR(N_E_FORMAT, MissingUtf8TwoByte, nullptr);
	EXPECT_EQ(N_E_FORMAT, NCharWFromCharUtf8('\x80', &wide));
	EXPECT_LAST_ERROR(N_E_FORMAT, InvalidUtf8, nullptr);

	NAChar narrow = 'x';
	// U+00E9 takes two bytes in UTF-8 and the target holds one, so the conversion is refused and
	// does not cut the character short.
	EXPECT_EQ(N_E_ARGUMENT, NCharUtf8FromCharW(u'\u00E9', &narrow));
	EXPECT_LAST_ERROR(N_E_ARGUMENT, DstDataSizeInsufficient, "dstDataSize");
	EXPECT_EQ(N_E_ARGUMENT, NCharAFromCharW(u'\u00E9', &narrow));
	ASSERT_EQ(N_OK, NCharAFromCharW(u'z', &narrow));
	EXPECT_EQ('z', narrow);
	// A byte the code page cannot read alone produces nothing.
	ASSERT_EQ(N_OK, NCharWFromCharA('\xC3', &wide));
	// Still the value from the first conversion: this call succeeds without writing, and the
	// failed calls before it did not write either.
	EXPECT_EQ(u'A', wide);
	ASSERT_EQ(N_OK, NCharFromCharW(u'\u00E9', &wide));
	EXPECT_EQ(u'\u00E9', wide);
	EXPECT_EQ(N_E_ARGUMENT_NULL, NCharUtf8FromCharA('a', nullptr));
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PDstValueIsNull, "pDstValue");
}

} // namespace StringsCases
