// Text to boolean in both widths, Parse and TryParse.

#include "NumberTestSupport.h"

#include <NCharacters.h>

#include <string>

namespace BooleanParseCases
{

using namespace NumberTest;
namespace Msg = KitMessages::Format;

namespace
{

// One row drives four calls: Parse and TryParse, each in narrow and wide form.
struct BooleanCase
{
	std::string text; // counted: may hold a zero character
	const char *format;
	NResult result;
	// What Parse must leave in the output. Failing rows hold NFalse because a failed Parse still
	// overwrites the value.
	NBool value;
	const char *message; // a failure's message
};

// Neither NTrue nor NFalse, so an output that was left alone can be told from one that was
// written.
constexpr NBool kUntouched = 7;

} // namespace

TEST(BooleanParse, TrueOrFalseTextIgnoringCaseAndSurroundingWhiteSpace)
{
	const BooleanCase cases[] = {
		{"  true  ", nullptr, N_OK, NTrue, nullptr},
		{"\t\r\nFALSE \n", nullptr, N_OK, NFalse, nullptr},
		{"YES", "Yes/No", N_OK, NTrue, nullptr},
		{" no", "Yes/No", N_OK, NFalse, nullptr},
		{"", "/No", N_OK, NTrue, nullptr},
		{"same", "same/same", N_OK, NTrue, nullptr},
		{"off/x", "on/off/x", N_OK, NFalse, nullptr}, // only the first slash splits
		{"maybe", nullptr, N_E_FORMAT, NFalse, Msg::BooleanNotRecognized},
		{"", nullptr, N_E_FORMAT, NFalse, Msg::BooleanNotRecognized},
		{"tr ue", nullptr, N_E_FORMAT, NFalse, Msg::BooleanNotRecognized},
		{std::string("true\0", 5), nullptr, N_E_FORMAT, NFalse, KitMessages::NullCharacterInsideString},
	};
	for (const BooleanCase &c : cases)
	{
		const std::u16string wideText = Widen(c.text);
		const std::u16string wideFormat = c.format ? Widen(c.format) : std::u16string();
		// A null format has to stay null. An empty string would be refused for having no slash
		// instead of choosing the default True and False.
		const NWChar *szWideFormat = c.format ? wideFormat.c_str() : nullptr;
		// The counted length carries the zero character of "true\0" (5) into the call; with -1 the
		// text would end before it and parse as true.
		const NInt length = NInt(c.text.size());
		for (int width = 0; width < 2; ++width)
		{
			NErrorClear();
			NBool value = kUntouched;
			const NResult result = width == 0 ? NBooleanParseA(c.text.data(), length, c.format, &value)
			                                  : NBooleanParseW(wideText.data(), length, szWideFormat, &value);
			EXPECT_EQ(result, c.result) << c.text << " width " << width;
			EXPECT_EQ(value, c.value) << c.text;
			if (c.result < 0) { EXPECT_LAST_ERROR(c.result, c.message, nullptr) << c.text; }

			NErrorClear();
			NBool tryValue = kUntouched, valid = kUntouched;
			const NResult tryResult = width == 0
				? NBooleanTryParseA(c.text.data(), length, c.format, &tryValue, &valid)
				: NBooleanTryParseW(wideText.data(), length, szWideFormat, &tryValue, &valid);
			EXPECT_EQ(tryResult, N_OK) << c.text;
			EXPECT_EQ(valid, c.result == N_OK ? NTrue : NFalse) << c.text;
			// Unlike Parse, TryParse leaves the value as it was when the text is not recognized,
			// and reports that through valid alone.
			EXPECT_EQ(tryValue, c.result == N_OK ? c.value : kUntouched) << c.text;
			EXPECT_NO_LAST_ERROR() << c.text;
		}
	}
}

TEST(BooleanParse, WideTextComparesWithUnicodeCase)
{
	NBool value = NFalse;
	// The text has capital U+00C9 and the format small U+00E9, so a match needs Unicode case
	// rules; ASCII folding would miss it.
	EXPECT_EQ(NBooleanParseW(u" \u00C9T\u00C9 ", -1, u"\u00E9t\u00E9/hiver", &value), N_OK);
	EXPECT_EQ(value, NTrue);
}

TEST(BooleanParse, ArgumentAndFormatFailuresAreRecordedInBothForms)
{
	NBool value = kUntouched, valid = kUntouched;
	// A format without a slash is the caller's mistake, not unrecognized text, so even TryParse
	// fails, and it clears both outputs.
	EXPECT_EQ(NBooleanTryParseA("Yes", -1, "Yes", &value, &valid), N_E_FORMAT);
	EXPECT_LAST_ERROR(N_E_FORMAT, KitMessages::OnlyTrueString, nullptr);
	EXPECT_EQ(value, NFalse);
	EXPECT_EQ(valid, NFalse);
	EXPECT_EQ(NBooleanParseW(u"Yes", -1, u"", &value), N_E_FORMAT);
	EXPECT_LAST_ERROR(N_E_FORMAT, KitMessages::OnlyTrueString, nullptr);

	EXPECT_EQ(NBooleanParseA("x", -2, nullptr, &value), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, KitMessages::ValueLengthIsLessThanMinusOne, "valueLength");
	// Null text is refused with a positive length but accepted with -1, as the last check of this
	// test shows.
	EXPECT_EQ(NBooleanParseA(nullptr, 3, nullptr, &value), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::ArValueIsNull, "arValue");
	EXPECT_EQ(NBooleanParseW(u"true", -1, nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, Msg::PValueIsNull, "pValue");
	value = kUntouched;
	EXPECT_EQ(NBooleanTryParseW(u"true", -1, nullptr, &value, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, Msg::PResultIsNull, "pResult");
	// The value is cleared even though the call fails over the other pointer.
	EXPECT_EQ(value, NFalse);

	// A NULL text is the empty text.
	EXPECT_EQ(NBooleanParseA(nullptr, -1, "/No", &value), N_OK);
	// The empty text equals the empty part before the slash in "/No", which stands for true.
	EXPECT_EQ(value, NTrue);
}

} // namespace BooleanParseCases
