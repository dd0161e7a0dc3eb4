#ifndef NUMBER_TEST_SUPPORT_H_INCLUDED
#define NUMBER_TEST_SUPPORT_H_INCLUDED

// Calls every twin of a number parser or formatter (A and W; Parse and
// TryParse; caller buffer and allocated) and checks that they agree, so that
// the tests state each case once. Also runs python3 as an independent oracle.

#include <KitMessages.h>
#include <KitPython.h>
#include <KitTest.h>
#include <NMemory.h>
#include <NNumbers.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace NumberTest
{

inline std::u16string Widen(std::string_view text)
{
	return std::u16string(text.begin(), text.end());
}

inline std::string Narrow(const char16_t *text, size_t length)
{
	std::string narrow;
	for (size_t i = 0; i < length; i++) narrow += text[i] < 128 ? char(text[i]) : '?';
	return narrow;
}

struct ErrorSnapshot
{
	NResult code = 0;
	std::string message;
	std::string param;

	bool operator==(const ErrorSnapshot &) const = default;
};

inline void PrintTo(const ErrorSnapshot &error, std::ostream *os)
{
	*os << error.code << " \"" << error.message << "\" (" << error.param << ")";
}

// The record expected for a code, message (nullptr: the code's default text)
// and parameter name (nullptr: none).
inline ErrorSnapshot ErrorOf(NResult code, const char *message, const char *param = nullptr)
{
	std::string text = message ? message : "";
	if (!message)
		for (const auto &entry : KitMessages::DefaultMessages)
			if (entry.code == code) text = entry.text;
	return {code, text, param ? param : ""};
}

inline ErrorSnapshot LastError()
{
	HNError error = NErrorGetLast();
	if (!error) return {};
	return {NErrorCode(error), KitTest::ErrorMessage(error), KitTest::ErrorParam(error)};
}

template <typename T>
bool SameBits(T a, T b)
{
	return std::memcmp(&a, &b, sizeof a) == 0;
}

template <typename T>
struct ParseOutcome
{
	NResult result;
	T value;
	ErrorSnapshot error;
};

template <typename T>
struct ParseTwins
{
	NResult (*parseA)(const NAChar *, NInt, NNumberStyle, T *);
	NResult (*parseW)(const NWChar *, NInt, NNumberStyle, T *);
	NResult (*tryParseA)(const NAChar *, NInt, NNumberStyle, T *, NBool *);
	NResult (*tryParseW)(const NWChar *, NInt, NNumberStyle, T *, NBool *);
};

// The outcome of ParseA on the counted text; ParseW must agree, and TryParse
// (both widths) must give the value or a false result without recording.
template <typename T>
ParseOutcome<T> ParseAll(const ParseTwins<T> &f, std::string_view text, NNumberStyle style)
{
	const std::u16string wide = Widen(text);
	const NInt length = NInt(text.size());
	NErrorClear();
	T value{};
	NResult result = f.parseA(text.data(), length, style, &value);
	ParseOutcome<T> outcome{result, value, LastError()};

	NErrorClear();
	T wideValue{};
	EXPECT_EQ(f.parseW(wide.data(), length, style, &wideValue), result) << "W twin of \"" << text << '"';
	EXPECT_TRUE(SameBits(wideValue, value)) << "W twin of \"" << text << '"';
	EXPECT_EQ(LastError(), outcome.error) << "W twin of \"" << text << '"';

	const bool textError = result == N_E_FORMAT || result == N_E_OVERFLOW;
	for (int width = 0; width < 2; width++)
	{
		NErrorClear();
		T tryValue{};
		NBool valid = 7;
		NResult tryResult = width == 0 ? f.tryParseA(text.data(), length, style, &tryValue, &valid)
									   : f.tryParseW(wide.data(), length, style, &tryValue, &valid);
		if (textError)
		{
			EXPECT_EQ(tryResult, N_OK) << "TryParse of \"" << text << '"';
			EXPECT_EQ(valid, NFalse) << "TryParse of \"" << text << '"';
			EXPECT_TRUE(SameBits(tryValue, T(0))) << "TryParse of \"" << text << '"';
			EXPECT_NO_LAST_ERROR() << "TryParse of \"" << text << '"';
		}
		else
		{
			EXPECT_EQ(tryResult, result) << "TryParse of \"" << text << '"';
			if (result == N_OK)
			{
				EXPECT_EQ(valid, NTrue);
				EXPECT_TRUE(SameBits(tryValue, value)) << "TryParse of \"" << text << '"';
			}
		}
	}
	return outcome;
}

template <typename T>
struct FormatTwins
{
	NResult (*dstA)(T, const NAChar *, NAChar *, NInt, NBool);
	NResult (*dstW)(T, const NWChar *, NWChar *, NInt, NBool);
	NResult (*allocA)(T, const NAChar *, NBool, NAChar **);
	NResult (*allocW)(T, const NWChar *, NBool, NWChar **);
};

struct FormatOutcome
{
	NResult result;
	std::string text;
	ErrorSnapshot error;
};

// The text of the narrow caller-buffer form; the wide and the allocated forms
// must give the same text or the same failure.
template <typename T>
FormatOutcome FormatAll(const FormatTwins<T> &f, T value, const char *format)
{
	const std::u16string wideFormat = format ? Widen(format) : std::u16string();
	const NWChar *szWide = format ? wideFormat.c_str() : nullptr;
	NErrorClear();
	NResult length = f.dstA(value, format, nullptr, 0, NFalse);
	if (length < 0)
	{
		FormatOutcome failure{length, {}, LastError()};
		NErrorClear();
		EXPECT_EQ(f.dstW(value, szWide, nullptr, 0, NFalse), length);
		EXPECT_EQ(LastError(), failure.error);
		NAChar *narrow = reinterpret_cast<NAChar *>(1);
		EXPECT_EQ(f.allocA(value, format, NTrue, &narrow), length);
		EXPECT_EQ(narrow, nullptr);
		return failure;
	}
	std::string text(size_t(length) + 1, '#');
	EXPECT_EQ(f.dstA(value, format, text.data(), length + 1, NTrue), length);
	EXPECT_EQ(text[size_t(length)], '\0');
	text.resize(size_t(length));

	std::u16string wide(size_t(length) + 1, u'#');
	EXPECT_EQ(f.dstW(value, szWide, wide.data(), length + 1, NTrue), length);
	EXPECT_EQ(Narrow(wide.data(), size_t(length)), text);

	NAChar *narrow = nullptr;
	EXPECT_EQ(f.allocA(value, format, NTrue, &narrow), length);
	if (narrow)
	{
		EXPECT_STREQ(narrow, text.c_str());
	}
	NFree(narrow);
	NWChar *allocated = nullptr;
	EXPECT_EQ(f.allocW(value, szWide, NTrue, &allocated), length);
	if (allocated)
	{
		EXPECT_EQ(Narrow(allocated, size_t(length)), text);
	}
	NFree(allocated);
	return {length, text, {}};
}

inline std::string TextOf(const FormatOutcome &outcome)
{
	return outcome.result < 0 ? "failed with " + std::to_string(outcome.result) : outcome.text;
}

// Runs one python3 process on the script with the lines as its standard
// input and returns its output lines.
inline std::vector<std::string> RunPython(const char *script, const std::vector<std::string> &input)
{
	return KitTest::RunPython(script, input).lines;
}

// One failure per differing line (at most ten), naming the input line.
inline void ExpectSameLines(const std::vector<std::string> &inputs, const std::vector<std::string> &actual,
	const std::vector<std::string> &expected)
{
	ASSERT_EQ(expected.size(), inputs.size()) << "python3 must run";
	int mismatches = 0;
	for (size_t i = 0; i < inputs.size() && mismatches < 10; i++)
		if (actual[i] != expected[i])
		{
			ADD_FAILURE() << inputs[i] << ": " << actual[i] << " instead of " << expected[i];
			mismatches++;
		}
}

} // namespace NumberTest

#endif
