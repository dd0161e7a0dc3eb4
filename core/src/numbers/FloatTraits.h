#ifndef N_FLOAT_TRAITS_H_INCLUDED
#define N_FLOAT_TRAITS_H_INCLUDED

// The sizes that make singles and doubles differ in the number code.

#include <NTypes.h>
#include <string.h>

namespace NNumbers
{

template <typename F>
struct FloatTraits;

template <>
struct FloatTraits<NSingle>
{
	using Bits = uint32_t;
	static constexpr int kFractionBits = 23;
	static constexpr int kExponentBits = 8;
	static constexpr int kBias = 127;
	static constexpr int kDigits = 7;          // significant digits written and kept
	static constexpr int kConsumedDigits = 8;  // digits read back by the assembly
	static constexpr int kExactPowerOf10 = 10; // largest power of ten held exactly
	static constexpr int kMaxExponent = 38;    // positional: values below 10^38
	static constexpr int kMinExponent = -45;   // positional: smaller is zero
	static constexpr int kGeneralThreshold = 6;
	static constexpr int kFixedPrecision = 150;
	static constexpr int kExponentPrecision = 6;
};

template <>
struct FloatTraits<NDouble>
{
	using Bits = uint64_t;
	static constexpr int kFractionBits = 52;
	static constexpr int kExponentBits = 11;
	static constexpr int kBias = 1023;
	static constexpr int kDigits = 16;
	static constexpr int kConsumedDigits = 17;
	static constexpr int kExactPowerOf10 = 22;
	static constexpr int kMaxExponent = 308;
	static constexpr int kMinExponent = -324;
	static constexpr int kGeneralThreshold = 15;
	static constexpr int kFixedPrecision = 438;
	static constexpr int kExponentPrecision = 15;
};

constexpr uint64_t Pow10(int power)
{
	uint64_t value = 1;
	while (power-- > 0) value *= 10;
	return value;
}

template <typename F>
inline typename FloatTraits<F>::Bits BitsOf(F value)
{
	typename FloatTraits<F>::Bits bits;
	memcpy(&bits, &value, sizeof bits);
	return bits;
}

template <typename F>
inline F FromBits(typename FloatTraits<F>::Bits bits)
{
	F value;
	memcpy(&value, &bits, sizeof value);
	return value;
}

// Infinity of either sign, or the quiet NaN (positive).
template <typename F>
F SpecialValue(bool negative, bool nan)
{
	using T = FloatTraits<F>;
	using Bits = typename T::Bits;
	Bits bits = Bits((1 << T::kExponentBits) - 1) << T::kFractionBits;
	if (negative) bits |= Bits(1) << (T::kFractionBits + T::kExponentBits);
	if (nan) bits |= Bits(1) << (T::kFractionBits - 1);
	return FromBits<F>(bits);
}

// The parts of a value's bits: the sign, the biased exponent field and the
// fraction field.
template <typename F>
struct FloatFields
{
	using T = FloatTraits<F>;
	using Bits = typename T::Bits;
	static constexpr Bits kFractionMask = (Bits(1) << T::kFractionBits) - 1;
	static constexpr int kExponentMax = (1 << T::kExponentBits) - 1;

	explicit FloatFields(F value)
	{
		Bits bits = BitsOf(value);
		negative = (bits >> (T::kFractionBits + T::kExponentBits)) != 0;
		exponent = int((bits >> T::kFractionBits) & Bits(kExponentMax));
		fraction = bits & kFractionMask;
	}

	bool IsSpecial() const { return exponent == kExponentMax; }

	bool negative;
	int exponent;
	Bits fraction;
};

} // namespace NNumbers

#endif
