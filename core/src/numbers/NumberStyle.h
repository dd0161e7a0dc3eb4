#ifndef N_NUMBER_STYLE_H_INCLUDED
#define N_NUMBER_STYLE_H_INCLUDED

// What a number style allows, decoded once per call.

#include <NNumbers.h>

namespace NNumbers
{

struct IntegerGrammar
{
	int base;
	bool sign;
	bool leadingWhiteSpace;
	bool trailingWhiteSpace;
};

// False when the style is not one for integers. nnsDefault becomes the type's
// grammar: signed decimal, or unsigned hexadecimal for pointer-sized values.
inline bool DecodeIntegerStyle(NNumberStyle style, bool pointerDefault, IntegerGrammar *grammar)
{
	constexpr NNumberStyle kAllowed = 0x07 | nnsAllowSign | nnsAllowLeadingWhiteSpace | nnsAllowTrailingWhiteSpace;
	static constexpr int kBases[] = {0, 10, 16, 8, 2};
	int base = style & 0x07;
	if ((style & ~kAllowed) || base > nnsBinary) return false;
	if ((style & nnsAllowSign) && base != nnsDecimal) return false;
	if (base == nnsDefault)
	{
		*grammar = {pointerDefault ? 16 : 10, !pointerDefault, true, true};
		return true;
	}
	*grammar = {kBases[base], (style & nnsAllowSign) != 0, (style & nnsAllowLeadingWhiteSpace) != 0,
		(style & nnsAllowTrailingWhiteSpace) != 0};
	return true;
}

struct FloatGrammar
{
	bool exponent;
	bool sign;
	bool leadingWhiteSpace;
	bool trailingWhiteSpace;
	bool percent;
	bool nanAndInfinity;
};

inline bool DecodeFloatStyle(NNumberStyle style, FloatGrammar *grammar)
{
	int base = style & 0x07;
	if ((style & ~0xFF) || (base != nnsDefault && base != nnsDecimal && base != nnsExponential)) return false;
	bool byDefault = base == nnsDefault;
	*grammar = {base != nnsDecimal, byDefault || (style & nnsAllowSign), byDefault || (style & nnsAllowLeadingWhiteSpace),
		byDefault || (style & nnsAllowTrailingWhiteSpace), (style & nnsAllowPercent) != 0,
		(style & nnsAllowNaNAndInfinity) != 0};
	return true;
}

} // namespace NNumbers

#endif
