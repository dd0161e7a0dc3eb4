// The placeholder format engine in both widths: every result form must agree
// with the measuring call, and the failures are those of the format string.

#include "NumberTestSupport.h"

#include <NFormat.h>
#include <NObject.h>

#include <cstdarg>
#include <cstdint>
#include <string>

namespace FormatCases
{

using namespace NumberTest;
namespace Msg = KitMessages::Format;

namespace
{

// Runs the placeholder formatter through its narrow and wide entry points with the same
// expectations. Engine maps a character type to the matching pair of functions, and the Format
// helper calls them in measuring, writing and allocating form, checks that these agree and returns
// an Outcome. Most tests compare that Outcome with an expected text or error, often through a
// macro that runs both widths. Tests of callbacks read globals that the recording callbacks fill
// in, so those have to be read before the next formatting call replaces them.
template <typename TChar>
struct Engine;

template <>
struct Engine<NAChar>
{
	// Holding the functions as constants lets the Format helper be written once for both widths,
	// although the real entry points are variadic and differ in name.
	static constexpr auto Dst = NStrOrCharsFormatDstA;
	static constexpr auto New = NStrOrCharsFormatA;
};

template <>
struct Engine<NWChar>
{
	static constexpr auto Dst = NStrOrCharsFormatDstW;
	static constexpr auto New = NStrOrCharsFormatW;
};

template <typename TChar>
struct Outcome
{
	// The length without terminator on success, or the negative error code.
	NResult result;
	std::basic_string<TChar> text;
	ErrorSnapshot error;
};

// Measures, then writes with and without terminator, into a buffer one too
// small and into a new block; all must agree.
template <typename TChar, typename... TArgs>
Outcome<TChar> Format(const TChar *format, TArgs... args)
{
	using E = Engine<TChar>;
	using Text = std::basic_string<TChar>;
	// Clears what an earlier call recorded, so that a failure snapshot taken below belongs to this
	// format.
	NErrorClear();
	const NResult measured = E::Dst(nullptr, 0, NTrue, format, args...);
	if (measured < 0)
	{
		Outcome<TChar> failure{measured, {}, LastError()};
		// A marker that is not null, so the check below proves that a failing call resets the
		// caller's pointer instead of leaving it alone.
		TChar *allocated = reinterpret_cast<TChar *>(1);
		EXPECT_EQ(E::New(&allocated, NTrue, format, args...), measured);
		EXPECT_EQ(allocated, nullptr);
		// The allocating form must record the same error as the measuring call, not merely return
		// the same code.
		EXPECT_EQ(LastError(), failure.error);
		return failure;
	}
	const size_t n = size_t(measured);
	Text terminated(n + 1, TChar('#'));
	// The buffer has room for exactly the text and its terminator. The arguments are passed anew
	// to each call, so a callback among them runs many times and must answer alike each time.
	EXPECT_EQ(E::Dst(terminated.data(), measured + 1, NTrue, format, args...), measured);
	EXPECT_EQ(terminated[n], TChar(0));
	terminated.resize(n);

	Text chars(n, TChar('#'));
	// Without a terminator a buffer of exactly the measured length is enough.
	EXPECT_EQ(E::Dst(chars.data(), measured, NFalse, format, args...), measured);
	EXPECT_EQ(chars, terminated);

	Text tooSmall(n, TChar('#'));
	// The same length is one too short once a terminator is wanted. For an empty text this passes
	// length 0 with a real pointer, which must fail rather than count as measuring.
	EXPECT_EQ(E::Dst(tooSmall.data(), measured, NTrue, format, args...), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, Msg::ValueLengthInsufficient, "valueLength");
	EXPECT_EQ(tooSmall, Text(n, TChar('#'))) << "nothing is written when the text does not fit";

	TChar *allocated = nullptr;
	EXPECT_EQ(E::New(&allocated, NTrue, format, args...), measured);
	if (allocated)
	{
		EXPECT_EQ(Text(allocated), terminated);
	}
	// The block belongs to the caller and is released here, after its text has been compared.
	NFree(allocated);
	return {measured, terminated, {}};
}

std::string Narrowed(const std::u16string &text)
{
	return Narrow(text.data(), text.size());
}

// Both engines with the same (width-neutral) arguments and a pure ASCII format.
#define EXPECT_FORMATS(expected, format, ...) \
	do \
	{ \
		EXPECT_EQ(Format<NAChar>(format, ##__VA_ARGS__).text, expected) << format; \
		EXPECT_EQ(Narrowed(Format<NWChar>(u"" format, ##__VA_ARGS__).text), expected) << format; \
	} while (0)

// Gives the kit's own default text of a single, so that the expectations below need not spell out
// how 0.1f is printed.
std::string SingleText(NSingle value)
{
	char text[64];
	EXPECT_GE(NSingleToStringDstA(value, nullptr, text, sizeof text, NTrue), 0);
	return text;
}

} // namespace

TEST(Format, PlaceholdersHandTheirValuesAndFormatsToTheirFormatters)
{
	// Doubled braces stand for one literal brace. In the closing run of three, the first ends the
	// placeholder and the other two make the brace of the text.
	EXPECT_FORMATS("{Red=1, Green=2, Blue=3}", "{{Red={BT}, Green={BT}, Blue={BT}}}", 1, 2, 3);
	EXPECT_FORMATS("0x0000BEEF", "0x{UI:H8}", 0xBEEFu);
	EXPECT_FORMATS("5=-5", "{i}={I}", 5, -5);
	EXPECT_FORMATS("255 -128 65535 -32768", "{UI8} {SB} {US} {I16}", 255, -128, 65535, -32768);
	EXPECT_FORMATS("18446744073709551615 -9223372036854775808", "{UL} {L}", UINT64_MAX, INT64_MIN);
	EXPECT_FORMATS("4294967295 -2147483648", "{UI32} {I32}", UINT32_MAX, INT32_MIN);
	// The casts matter because variadic arguments are not converted to the type the formatter
	// reads; a plain int could have the wrong size.
	EXPECT_FORMATS("000000FF 7/8", "{P} {ST}/{SST}", NIntPtr(255), NSizeType(7), NSizeType(8));
	EXPECT_FORMATS("3.14", "{D:F2}", 3.14159);
	// The value travels as a double, as variadic arguments do, yet must print like the single
	// 0.1f.
	EXPECT_FORMATS(SingleText(0.1f) + " " + SingleText(0.1f), "{F} {SN}", 0.1, 0.1);
	// The custom format holds the text for true before the slash and the one for false after it.
	EXPECT_FORMATS("True No", "{B} {BL:Yes/No}", NTrue, NFalse);
	EXPECT_FORMATS("}{", "}}{{");
	EXPECT_FORMATS("-0x1F", "-0x{I:X}", 31);
	// A FORMAT too long for the engine's own buffer.
	const std::string yes(40, 'y');
	EXPECT_FORMATS(yes, "{B:yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy/n}", NTrue);

	char typeName[64];
	// The expected name comes from the object's own conversion, so the test does not depend on how
	// the type is named.
	ASSERT_GT(NObjectToStringA(NObjectTypeOf(), nullptr, typeName, sizeof typeName), 0);
	EXPECT_FORMATS(std::string("[") + typeName + "]", "[{O}]", NObjectTypeOf());
}

TEST(Format, EmptyFormatGivesNothingButTheTerminator)
{
	EXPECT_EQ(Format<NAChar>("").result, 0);
	EXPECT_EQ(Format<NWChar>(u"").result, 0);
	NAChar one = '#';
	// A buffer of one character is just large enough, because the terminator alone is written.
	EXPECT_EQ(NStrFormatDstA(&one, 1, ""), 0);
	EXPECT_EQ(one, 0);
	NAChar *chars = reinterpret_cast<NAChar *>(1);
	EXPECT_EQ(NCharsFormatA(&chars, ""), 0);
	NFree(chars);
}

TEST(Format, AlignmentPadsWithSpacesLeftForPositiveAndRightForNegative)
{
	// Width 5 less the two characters of "42" leaves three spaces in front; with -5 they follow
	// the number.
	EXPECT_FORMATS("[   42]", "[{I,5}]", 42);
	EXPECT_FORMATS("[42   ]", "[{I,-5}]", 42);
	// A width smaller than the text has no effect: all five digits stay.
	EXPECT_FORMATS("[12345]", "[{I,3}]", 12345);
	EXPECT_FORMATS("[12345]", "[{I,-3}]", 12345);
	EXPECT_FORMATS("[42]", "[{I,0}]", 42);
	// The value's own format is applied first: D4 gives "0007", and then two spaces fill it up to
	// six. A plus before the width is accepted.
	EXPECT_FORMATS("[  0007]", "[{I,+6:D4}]", 7);
	EXPECT_FORMATS("[{  x]", "[{{{C,3}]", 'x');
	EXPECT_FORMATS("[True  ]", "[{B,-6}]", NTrue);
	EXPECT_EQ(Format<NAChar>("[{S,6}]", "caf\xC3\xA9").text, "[ caf\xC3\xA9]") << "narrow text is measured in bytes";
	// The wide text has four units and gets two spaces, where the narrow one with its two-byte
	// last letter has five and gets one.
	EXPECT_EQ(Format<NWChar>(u"[{S,6}]", u"caf\u00E9").text, u"[  caf\u00E9]");
}

// Each row must fail with the same code and message in both widths, and since the helper also runs
// the allocating form, its pointer reset is checked as well.
TEST(Format, FormatStringFaultsAreRecordedWithoutParameter)
{
	struct Case
	{
		const char *format;
		NResult code;
		const char *message;
	} cases[] = {
		{"{I", N_E_FORMAT, Msg::NoEnclosingBrace},
		{"{I:x", N_E_FORMAT, Msg::NoEnclosingBrace},
		{"a}b", N_E_FORMAT, Msg::UnexpectedRightBrace},
		{"{I}}", N_E_FORMAT, Msg::UnexpectedRightBrace},
		{"{I{}", N_E_FORMAT, Msg::UnexpectedLeftBrace},
		{"{I:{}", N_E_FORMAT, Msg::UnexpectedLeftBrace},
		{"{I,x}", N_E_FORMAT, Msg::BadAlignment},
		{"{I,}", N_E_FORMAT, Msg::BadAlignment},
		{"{I,1,2}", N_E_FORMAT, Msg::BadAlignment},
		{"{I, 2}", N_E_FORMAT, Msg::BadAlignment},
		{"{I,99999999999}", N_E_FORMAT, Msg::BadAlignment},
		{"{ I }", N_E_FORMAT, Msg::BadType},
		{"{}", N_E_FORMAT, Msg::BadType},
		{"{*}", N_E_FORMAT, Msg::BadType},
		{"{Q}", N_E_FORMAT, Msg::BadType},
		{"{UI128}", N_E_FORMAT, Msg::BadType},
		{"{I:Z}", N_E_FORMAT, KitMessages::InvalidNumberFormatCharacter},
	};
	for (const Case &c : cases)
	{
		const ErrorSnapshot expected = ErrorOf(c.code, c.message);
		// Two integers are passed for every row, whether or not its placeholders get as far as
		// reading them; surplus variadic arguments do no harm.
		const Outcome<NAChar> narrow = Format<NAChar>(c.format, 7, 7);
		EXPECT_EQ(narrow.result, c.code) << c.format;
		EXPECT_EQ(narrow.error, expected) << c.format;
		const std::u16string wide = Widen(c.format);
		const Outcome<NWChar> wideOutcome = Format<NWChar>(wide.c_str(), 7, 7);
		EXPECT_EQ(wideOutcome.result, c.code) << c.format;
		EXPECT_EQ(wideOutcome.error, expected) << c.format;
	}
}

namespace
{

// State shared by the recording callbacks and the tests. A test that checks the count sets it to
// zero first, since the helper calls a callback several times per format.
int callbackCalls = 0;
NFormatValue lastValue;
// A copy, so the format can still be compared after the callback has returned.
std::string lastFormat;
// Tells a missing format from an empty one, which lastFormat alone cannot do because it is empty
// in both cases.
bool lastFormatNull = false;

// Writes "cb" and keeps what it was given.
NInt RecordingCallbackA(NFormatValue value, const NAChar *szFormat, NAChar *pBuffer, NInt bufferLength)
{
	++callbackCalls;
	lastValue = value;
	lastFormatNull = szFormat == nullptr;
	lastFormat = szFormat ? szFormat : "";
	// The two characters are written only when they fit, but the return value is 2 in either case,
	// so measuring and writing agree.
	if (pBuffer && bufferLength >= 2) pBuffer[0] = 'c', pBuffer[1] = 'b';
	return 2;
}

NInt RecordingCallbackW(NFormatValue value, const NWChar *szFormat, NWChar *pBuffer, NInt bufferLength)
{
	++callbackCalls;
	lastValue = value;
	lastFormatNull = szFormat == nullptr;
	// The wide format is narrowed before it is stored, which lets tests compare it with the same
	// expected text as the narrow one.
	lastFormat = szFormat ? Narrow(szFormat, std::char_traits<char16_t>::length(szFormat)) : "";
	if (pBuffer && bufferLength >= 2) pBuffer[0] = u'c', pBuffer[1] = u'b';
	return 2;
}

} // namespace

TEST(Format, NonAsciiFormatFailsBeforeAnyArgumentIsFormatted)
{
	callbackCalls = 0;
	// The valid placeholder stands before the non-ASCII character, so a count of zero afterwards
	// shows that the whole format is examined before any value is formatted.
	EXPECT_EQ(NStrFormatDstA(nullptr, 0, "{I*} caf\xC3\xA9", 1, RecordingCallbackA), N_E_FORMAT);
	EXPECT_LAST_ERROR(N_E_FORMAT, Msg::NonAscii, nullptr);
	EXPECT_EQ(NStrFormatDstW(nullptr, 0, u"{I*} caf\u00E9", 1, RecordingCallbackW), N_E_FORMAT);
	EXPECT_LAST_ERROR(N_E_FORMAT, Msg::NonAscii, nullptr);
	// Here the character sits in the placeholder's own format, and it is refused in the same way.
	EXPECT_EQ(NStrFormatDstW(nullptr, 0, u"{I*:\u00E9}", 1, RecordingCallbackW), N_E_FORMAT);
	EXPECT_LAST_ERROR(N_E_FORMAT, Msg::NonAscii, nullptr);
	EXPECT_EQ(callbackCalls, 0);
}

TEST(Format, FormatRunsFromTheFirstColonAndEmptyMeansNone)
{
	struct Case
	{
		const char *format;
		const char *callbackFormat; // nullptr: none
	} cases[] = {{"{I*:a,b}", "a,b"}, {"{P*::}", ":"}, {"{I*}", nullptr}, {"{I*:}", nullptr}, {"{I*,3:x:y}", "x:y"}};
	for (const Case &c : cases)
	{
		// Only the row with a comma at index 3 has a width, so the two characters from the
		// callback are padded to 3 there. In "{I*:a,b}" index 3 is the colon, and the later comma
		// belongs to the format.
		EXPECT_EQ(Format<NAChar>(c.format, 1, RecordingCallbackA).result, c.format[3] == ',' ? 3 : 2) << c.format;
		EXPECT_EQ(lastFormatNull, c.callbackFormat == nullptr) << c.format;
		EXPECT_EQ(lastFormat, c.callbackFormat ? c.callbackFormat : "") << c.format;
		const std::u16string wide = Widen(c.format);
		EXPECT_GE(Format<NWChar>(wide.c_str(), 1, RecordingCallbackW).result, 2) << c.format;
		EXPECT_EQ(lastFormat, c.callbackFormat ? c.callbackFormat : "") << c.format;
	}
}

TEST(Format, CallbacksReceiveTheValueInTheKindsOwnWidth)
{
	const char *text = "abc";
	EXPECT_EQ(Format<NAChar>("{UI8*}", 200, RecordingCallbackA).text, "cb");
	EXPECT_EQ(lastValue.u8, 200);
	Format<NAChar>("{I16*}", -3, RecordingCallbackA);
	EXPECT_EQ(lastValue.i16, -3);
	Format<NAChar>("{UL*}", UINT64_MAX, RecordingCallbackA);
	EXPECT_EQ(lastValue.u64, UINT64_MAX);
	Format<NAChar>("{F*}", 1.5, RecordingCallbackA);
	// 1.5 has an exact single value, so the narrowing cannot disturb the comparison; the double
	// case below uses 0.1, which would show a detour through single.
	EXPECT_EQ(lastValue.single, 1.5f);
	Format<NAChar>("{D*}", 0.1, RecordingCallbackA);
	EXPECT_EQ(lastValue.dbl, 0.1);
	Format<NAChar>("{S*}", text, RecordingCallbackA);
	// Compares addresses: the callback is handed the caller's pointer itself, not a converted copy
	// of the text.
	EXPECT_EQ(lastValue.pointer, text);
	Format<NAChar>("{ST*}", NSizeType(1) << 40, RecordingCallbackA);
	// The value needs more than 32 bits, so a size cut down to that width would be noticed.
	EXPECT_EQ(lastValue.size, NSizeType(1) << 40);
	Format<NWChar>(u"{O*}", NObjectTypeOf(), RecordingCallbackW);
	EXPECT_EQ(lastValue.hObject, NObjectTypeOf());

	// Characters take the callback argument but do not call it.
	callbackCalls = 0;
	// If the callback argument were not consumed, the next placeholder would read the function
	// pointer instead of 5.
	EXPECT_EQ(Format<NAChar>("{C*}{I}", 'x', RecordingCallbackA, 5).text, "x5");
	EXPECT_EQ(callbackCalls, 0);
}

namespace
{

int lyingCalls = 0;

// Measures three characters, then writes two.
NInt LyingCallback(NFormatValue, const NAChar *, NAChar *pBuffer, NInt bufferLength)
{
	++lyingCalls;
	// A null buffer means a measuring call. Only the first one answers 3, so the count promised to
	// the engine differs from the 2 written later.
	if (!pBuffer) return lyingCalls == 1 ? 3 : 2;
	if (bufferLength >= 2) pBuffer[0] = pBuffer[1] = 'z';
	return 2;
}

// Returns an error instead of a count, which the engine has to hand on unchanged.
NInt FailingCallback(NFormatValue, const NAChar *, NAChar *, NInt)
{
	return N_E_NOT_SUPPORTED;
}

} // namespace

TEST(Format, CallbackThatWritesAnotherCountThanItMeasuredFails)
{
	lyingCalls = 0;
	NAChar buffer[16];
	// Called directly instead of through the Format helper, whose separate measuring call would
	// use up the one answer that differs.
	EXPECT_EQ(NStrFormatDstA(buffer, 16, "[{I*}]", 1, LyingCallback), N_E_FAILED);
	EXPECT_LAST_ERROR(N_E_FAILED, Msg::CountMismatch, nullptr);

	NAChar *allocated = reinterpret_cast<NAChar *>(1);
	// The first placeholder succeeds before the callback fails, so the error arrives with part of
	// the text already handled; the caller still gets a null pointer.
	EXPECT_EQ(NStrFormatA(&allocated, "{I}{I*}", 1, 2, FailingCallback), N_E_NOT_SUPPORTED);
	EXPECT_EQ(allocated, nullptr);
}

TEST(Format, CharactersAndStringsAreConvertedToTheEnginesWidth)
{
	EXPECT_EQ(Format<NAChar>("{C}{AC}{WC}{NC}", 'a', 'b', u'c', u'd').text, "abcd");
	EXPECT_EQ(Format<NWChar>(u"{C}{AC}{WC}{NC}", u'\u00E9', 'b', u'\u4E2D', u'd').text, u"\u00E9b\u4E2Dd");
	// Wide arguments become UTF-8 in the narrow engine: the surrogate pair of U+1F600 turns into
	// one four-byte sequence.
	EXPECT_EQ(Format<NAChar>("{S}|{AS}|{WS}|{NS}", "caf\xC3\xA9", "x", u"na\u00EFve", u"\U0001F600").text,
		"caf\xC3\xA9|x|na\xC3\xAFve|\xF0\x9F\x98\x80");
	EXPECT_EQ(Format<NWChar>(u"{S}|{WS}|{AS}", u"\u00FC", u"y", "caf\xC3\xA9").text, u"\u00FC|y|caf\u00E9");
	// Typed null pointers, because each placeholder reads a pointer of its own character type from
	// the argument list. Both count as empty text.
	const NAChar *noText = nullptr;
	const NWChar *noWideText = nullptr;
	EXPECT_EQ(Format<NAChar>("[{S}{WS}]", noText, noWideText).text, "[]");
	// Outside text is an argument, never a format: its braces stay text.
	EXPECT_EQ(Format<NAChar>("file {S}", "{I}{S}.txt").text, "file {I}{S}.txt");

	// A wide character that has no single narrow unit.
	EXPECT_LT(NStrFormatDstA(nullptr, 0, "{WC}", u'\u00E9'), 0);
}

TEST(Format, ArgumentChecksComeFirst)
{
	NAChar buffer[8];
	EXPECT_EQ(NStrFormatDstA(buffer, -1, "x"), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, Msg::ValueLengthBelowZero, "valueLength");
	EXPECT_EQ(NCharsFormatDstW(nullptr, 0, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, Msg::SzFormatIsNull, "szFormat");
	EXPECT_EQ(NStrFormatA(nullptr, "x"), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::ParValueIsNull, "parValue");
	NWChar *allocated = reinterpret_cast<NWChar *>(1);
	EXPECT_EQ(NStrFormatW(&allocated, nullptr), N_E_ARGUMENT_NULL);
	// The output pointer is reset even though the call fails on its format argument, before any
	// formatting takes place.
	EXPECT_EQ(allocated, nullptr);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, Msg::SzFormatIsNull, "szFormat");
}

namespace
{

// Wraps the list form in a variadic function, the only way to obtain a va_list. The result is kept
// in a variable because va_end has to run before the function returns.
NResult FormatThroughListA(NAChar **parValue, const NAChar *szFormat, ...)
{
	va_list args;
	va_start(args, szFormat);
	NResult result = NStrOrCharsFormatVA(parValue, NTrue, szFormat, args);
	va_end(args);
	return result;
}

// Wide counterpart that writes into the caller's buffer and asks for no terminator.
NResult FormatThroughListDstW(NWChar *arValue, NInt valueLength, const NWChar *szFormat, ...)
{
	va_list args;
	va_start(args, szFormat);
	NResult result = NStrOrCharsFormatVDstW(arValue, valueLength, NFalse, szFormat, args);
	va_end(args);
	return result;
}

} // namespace

TEST(Format, ListFormsTakeTheirArgumentsFromTheCallersList)
{
	NAChar *text = nullptr;
	EXPECT_EQ(FormatThroughListA(&text, "{S} has {I} parts of {D:F1}", "name", 3, 2.5), 23);
	EXPECT_STREQ(text, "name has 3 parts of 2.5");
	NFree(text);
	// Exactly the four units of "1234"; this works because no terminator is added, and the
	// comparison below must therefore state the length.
	NWChar wide[4];
	EXPECT_EQ(FormatThroughListDstW(wide, 4, u"{UL}", NUInt64(1234)), 4);
	EXPECT_EQ(std::u16string(wide, 4), u"1234");
}

TEST(Format, AllocationFailureFreesEverything)
{
	// Moves the failure to a later allocation on each round. Only the first round is certain to
	// fail; in the others the call may finish, so the failure checks depend on the result.
	for (NInt successes = 0; successes < 3; ++successes)
	{
		NAChar *text = reinterpret_cast<NAChar *>(1);
		NResult result;
		{
			// The inner block ends the life of this object before the checks run, so that their
			// own allocations are not affected.
			auto failure = KitTest::AllocationFailure::After(successes);
			result = NStrFormatA(&text, "{I} {O} {B:yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy/n}", 1, NObjectTypeOf(), NTrue);
		}
		if (successes == 0) { EXPECT_EQ(result, N_E_OUT_OF_MEMORY); }
		if (result < 0)
		{
			EXPECT_EQ(result, N_E_OUT_OF_MEMORY) << successes;
			EXPECT_EQ(text, nullptr);
		}
		// After a failure there is nothing to release, and the marker value must not reach NFree
		// if the reset check has failed.
		NFree(result < 0 ? nullptr : text);
	}
}

} // namespace FormatCases
