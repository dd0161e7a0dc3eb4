// The exported integer parsers and formatters: four parsers and four
// formatters per type word, each a thin entry over one template.

#include "IntegerFormat.h"
#include "IntegerParse.h"
#include "NumberEntry.h"

using namespace NNumbers;

namespace
{

// kPointer comes first and is given explicitly, as in ParseInteger&lt;true&gt;, so that C and T
// are still deduced from the call in the macro.
template <bool kPointer, typename C, typename T>
NResult ParseInteger(const C *arValue, NInt valueLength, NNumberStyle style, T *pValue, NBool *pResult, bool isTry) noexcept
{
	// Read only for a valid style; set whole so that no build sees it unset.
	IntegerGrammar grammar{};
	// kPointer matters only for nnsDefault, where it selects base 16 without a sign instead of
	// signed decimal.
	bool styleValid = DecodeIntegerStyle(style, kPointer, &grammar);
	// The lambda holds grammar by reference, which works because ParseEntry calls it before
	// returning and does not keep it.
	return ParseEntry(arValue, valueLength, styleValid, pValue, pResult, isTry,
		[&](const TextArg<C> &text, T *value) { return ParseIntegerText(text, grammar, value); });
}

// The value is captured by copy, since the closure outlives this function's parameter; the auto
// text pointer lets one closure fill narrow and wide buffers.
template <typename T>
auto IntegerFormatter(T value)
{
	return [value](const NumberFormat &format, auto *text, NInt *length) {
		return FormatIntegerText(value, format, text, length);
	};
}

} // namespace

// The last line passes true twice, and the two belong together: an NIntPtr of 255 is written by
// default as 000000FF, which the default style reads back as hexadecimal.
N_NUMBER_TEXT_FUNCTIONS(UInt8, NUInt8, ParseInteger<false>, IntegerFormatter, kMaxIntegerText, false)
N_NUMBER_TEXT_FUNCTIONS(Int8, NInt8, ParseInteger<false>, IntegerFormatter, kMaxIntegerText, false)
N_NUMBER_TEXT_FUNCTIONS(UInt16, NUInt16, ParseInteger<false>, IntegerFormatter, kMaxIntegerText, false)
N_NUMBER_TEXT_FUNCTIONS(Int16, NInt16, ParseInteger<false>, IntegerFormatter, kMaxIntegerText, false)
N_NUMBER_TEXT_FUNCTIONS(UInt32, NUInt32, ParseInteger<false>, IntegerFormatter, kMaxIntegerText, false)
N_NUMBER_TEXT_FUNCTIONS(Int32, NInt32, ParseInteger<false>, IntegerFormatter, kMaxIntegerText, false)
N_NUMBER_TEXT_FUNCTIONS(UInt64, NUInt64, ParseInteger<false>, IntegerFormatter, kMaxIntegerText, false)
N_NUMBER_TEXT_FUNCTIONS(Int64, NInt64, ParseInteger<false>, IntegerFormatter, kMaxIntegerText, false)
N_NUMBER_TEXT_FUNCTIONS(SizeType, NSizeType, ParseInteger<false>, IntegerFormatter, kMaxIntegerText, false)
N_NUMBER_TEXT_FUNCTIONS(SSizeType, NSSizeType, ParseInteger<false>, IntegerFormatter, kMaxIntegerText, false)
N_NUMBER_TEXT_FUNCTIONS(IntPtr, NIntPtr, ParseInteger<true>, IntegerFormatter, kMaxIntegerText, true)
