#ifndef N_DECIMAL_POWERS_H_INCLUDED
#define N_DECIMAL_POWERS_H_INCLUDED

// The powers of ten from 10^-342 to 10^308 as 128-bit significands, each
// rounded down and shifted so that its top bit is set, for the fast step of
// reading decimal text (FastNearest.h). The table is computed by the compiler
// with exact integers, so there is no generated file to trust.

#include <array>
#include <stddef.h>
#include <stdint.h>

namespace NNumbers
{

struct DecimalPower
{
	uint64_t high;
	uint64_t low;
};

inline constexpr int kDecimalPowerMin = -342;
inline constexpr int kDecimalPowerMax = 308;

// floor(log2(10^power)) over the table's range, without floating point.
constexpr int BinaryExponentOfPowerOf10(int power)
{
	return (217706 * power) >> 16;
}

namespace DecimalPowerDetail
{

// Just large enough for 2^1280, the numerator of the negative powers.
struct Wide
{
	static constexpr int kLimbs = 41;
	uint32_t limbs[kLimbs] = {};

	constexpr int BitLength() const
	{
		for (int i = kLimbs - 1; i >= 0; i--)
			if (limbs[i])
			{
				int bits = 32;
				while (!(limbs[i] >> (bits - 1))) bits--;
				return i * 32 + bits;
			}
		return 0;
	}

	constexpr bool Bit(int index) const { return index >= 0 && (limbs[index / 32] >> (index % 32)) & 1; }

	constexpr void MultiplyBy10()
	{
		uint64_t carry = 0;
		for (uint32_t &limb : limbs)
		{
			const uint64_t product = uint64_t(limb) * 10 + carry;
			limb = uint32_t(product);
			carry = product >> 32;
		}
	}

	constexpr void DivideBy10()
	{
		uint64_t remainder = 0;
		for (int i = kLimbs - 1; i >= 0; i--)
		{
			const uint64_t current = (remainder << 32) | limbs[i];
			limbs[i] = uint32_t(current / 10);
			remainder = current % 10;
		}
	}

	// The 128 bits from the leading one down (zeros below the value's end),
	// and the power of two of the leading bit.
	constexpr DecimalPower Top128(int *leadingBit) const
	{
		const int length = BitLength();
		*leadingBit = length - 1;
		DecimalPower top{0, 0};
		for (int i = 0; i < 128; i++)
		{
			const uint64_t bit = Bit(length - 1 - i) ? 1 : 0;
			if (i < 64) top.high |= bit << (63 - i);
			else top.low |= bit << (127 - i);
		}
		return top;
	}
};

struct Table
{
	std::array<DecimalPower, kDecimalPowerMax - kDecimalPowerMin + 1> powers{};
	bool exponentsAgree = true; // BinaryExponentOfPowerOf10 holds for every entry
};

constexpr Table MakeTable()
{
	Table table;
	int leadingBit = 0;
	Wide positive;
	positive.limbs[0] = 1;
	for (int power = 0; power <= kDecimalPowerMax; power++)
	{
		table.powers[size_t(power - kDecimalPowerMin)] = positive.Top128(&leadingBit);
		table.exponentsAgree &= leadingBit == BinaryExponentOfPowerOf10(power);
		positive.MultiplyBy10();
	}
	// floor(2^1280 / 10^n) keeps more than 128 bits down to n = 342, and its
	// leading 128 bits are those of 10^-n rounded down.
	constexpr int kNumeratorBit = 1280;
	Wide negative;
	negative.limbs[kNumeratorBit / 32] = 1;
	for (int power = -1; power >= kDecimalPowerMin; power--)
	{
		negative.DivideBy10();
		table.powers[size_t(power - kDecimalPowerMin)] = negative.Top128(&leadingBit);
		table.exponentsAgree &= leadingBit - kNumeratorBit == BinaryExponentOfPowerOf10(power);
	}
	return table;
}

inline constexpr Table kTable = MakeTable();
static_assert(kTable.exponentsAgree);

} // namespace DecimalPowerDetail

inline const DecimalPower &DecimalPowerOf(int power)
{
	return DecimalPowerDetail::kTable.powers[size_t(power - kDecimalPowerMin)];
}

} // namespace NNumbers

#endif
