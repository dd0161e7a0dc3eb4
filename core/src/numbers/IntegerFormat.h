#ifndef N_INTEGER_FORMAT_H_INCLUDED
#define N_INTEGER_FORMAT_H_INCLUDED

// Integer text: decimal with a sign, or the bits of the type's own width in
// hexadecimal, octal or binary, padded with zeros to the precision.

#include "NumberFormat.h"

namespace NNumbers
{

// A sign and 99 digits.
inline constexpr int kMaxIntegerText = 100;

template <typename C, typename T>
NumberStatus FormatIntegerText(T value, const NumberFormat &format, C *text, NInt *length)
{
	using U = std::make_unsigned_t<T>;
	if (format.Kind() > kKindBinary || (format.word & ~(kKindMask | kFlagPlus | kFlagLowerCase)))
		return FormatError(Messages::BadIntegerFormat);

	static constexpr char kDigits[] = "0123456789ABCDEF0123456789abcdef";
	const char *digitSet = format.Has(kFlagLowerCase) ? kDigits + 16 : kDigits;
	char reversed[kMaxIntegerText];
	int count = 0;
	char sign = 0;
	U bits = U(value);
	if (format.Kind() <= kKindDecimal)
	{
		bool negative = false;
		if constexpr (std::is_signed_v<T>) negative = value < 0;
		if (negative)
		{
			// The magnitude taken unsigned, so the minimum is written correctly.
			bits = U(U(0) - bits);
			sign = '-';
		}
		else if (format.Has(kFlagPlus)) sign = '+';
		for (; bits; bits = U(bits / 10)) reversed[count++] = digitSet[bits % 10];
	}
	else
	{
		static constexpr int kShift[] = {0, 0, 4, 3, 1};
		const int shift = kShift[format.Kind()];
		const U mask = U((1u << shift) - 1);
		for (; bits; bits = U(bits >> shift)) reversed[count++] = digitSet[bits & mask];
	}
	const int minimum = format.precision > 1 ? format.precision : 1;
	while (count < minimum) reversed[count++] = '0';

	NInt n = 0;
	if (sign) text[n++] = C(sign);
	while (count > 0) text[n++] = C(reversed[--count]);
	*length = n;
	return kNumberOk;
}

} // namespace NNumbers

#endif
