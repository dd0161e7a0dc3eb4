/*
 * Holds a number as 32-bit limbs, lowest first, with count_ telling how many are in use.
 * Multiplying and shifting left are exact, while dividing and shifting right round down and report
 * whether anything nonzero was lost. Between calls the highest used limb is nonzero and zero has
 * no limbs at all. The caller must keep results within the fixed capacity.
 */
#ifndef N_BIG_UNSIGNED_H_INCLUDED
#define N_BIG_UNSIGNED_H_INCLUDED

// A fixed-size unsigned integer, just large enough for the exact products and
// quotients of a double significand and the powers of two and ten that span
// the double range (about 1200 bits). Everything lives on the stack.

#include <stdint.h>

namespace NNumbers
{

class BigUnsigned
{
public:
	explicit BigUnsigned(uint64_t value)
	{
		limbs_[0] = uint32_t(value);
		limbs_[1] = uint32_t(value >> 32);
		count_ = limbs_[1] ? 2 : (limbs_[0] ? 1 : 0);
	}

	bool IsZero() const { return count_ == 0; }

	int BitLength() const
	{
		if (!count_) return 0;
		// The count of leading zeros is undefined for 0, so this relies on a nonzero top limb. For
		// 2^32 + 5 the top limb is 1, giving 32 + (32 - 31) = 33.
		return (count_ - 1) * 32 + (32 - __builtin_clz(limbs_[count_ - 1]));
	}

	// Only meaningful when BitLength() <= 64.
	uint64_t Low64() const
	{
		uint64_t value = count_ > 0 ? limbs_[0] : 0;
		if (count_ > 1) value |= uint64_t(limbs_[1]) << 32;
		return value;
	}

	void MultiplyPow10(int power)
	{
		// 10^9 is the largest power of ten that fits a limb: a power of 20 multiplies by 10^9
		// twice and then by 100.
		for (; power >= 9; power -= 9) MultiplySmall(1000000000u);
		if (power > 0) MultiplySmall(kPow10[power]);
	}

	// Returns true when a nonzero remainder was dropped.
	bool DividePow10(int power)
	{
		bool inexact = false;
		// Rounding down step by step gives the same quotient as one big division, and one nonzero
		// remainder is enough to make the whole inexact.
		for (; power >= 9; power -= 9) inexact |= DivideSmall(1000000000u) != 0;
		if (power > 0) inexact |= DivideSmall(kPow10[power]) != 0;
		return inexact;
	}

	void ShiftLeft(int bits)
	{
		if (!count_ || bits <= 0) return;
		int words = bits / 32, shift = bits % 32;
		// The extra limb takes the bits pushed out of the top, so it has to fit the capacity even
		// when Trim drops it again.
		int newCount = count_ + words + 1;
		// Runs from the top down, because the limbs move up within the same array and must be read
		// before they are overwritten.
		for (int i = newCount - 1; i >= words; i--)
		{
			int src = i - words;
			uint64_t high = src < count_ ? limbs_[src] : 0;
			uint64_t low = src > 0 && src - 1 < count_ ? limbs_[src - 1] : 0;
			limbs_[i] = shift ? uint32_t((high << shift) | (low >> (32 - shift))) : uint32_t(high);
		}
		for (int i = 0; i < words; i++) limbs_[i] = 0;
		count_ = newCount;
		Trim();
	}

	// Returns true when a nonzero bit was shifted out.
	bool ShiftRight(int bits)
	{
		if (bits <= 0) return false;
		// Also ensures that words stays below count_ in the code that follows.
		if (bits >= BitLength())
		{
			bool inexact = !IsZero();
			count_ = 0;
			return inexact;
		}
		int words = bits / 32, shift = bits % 32;
		bool inexact = false;
		for (int i = 0; i < words; i++) inexact |= limbs_[i] != 0;
		if (shift) inexact |= (limbs_[words] & ((1u << shift) - 1)) != 0;
		// Runs upwards, since each limb is built from itself or higher ones.
		for (int i = 0; i + words < count_; i++)
		{
			uint64_t low = limbs_[i + words];
			uint64_t high = i + words + 1 < count_ ? limbs_[i + words + 1] : 0;
			limbs_[i] = uint32_t(((high << 32) | low) >> shift);
		}
		count_ -= words;
		Trim();
		return inexact;
	}

private:
	static constexpr int kCapacity = 64;
	static constexpr uint32_t kPow10[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

	void MultiplySmall(uint32_t factor)
	{
		uint64_t carry = 0;
		for (int i = 0; i < count_; i++)
		{
			// Cannot overflow: the largest product plus the largest carry stays below 2^64.
			uint64_t product = uint64_t(limbs_[i]) * factor + carry;
			limbs_[i] = uint32_t(product);
			carry = product >> 32;
		}
		if (carry) limbs_[count_++] = uint32_t(carry);
	}

	uint32_t DivideSmall(uint32_t divisor)
	{
		uint64_t remainder = 0;
		for (int i = count_ - 1; i >= 0; i--)
		{
			// The remainder is below the divisor, so the quotient fits one limb.
			uint64_t current = (remainder << 32) | limbs_[i];
			limbs_[i] = uint32_t(current / divisor);
			remainder = current % divisor;
		}
		Trim();
		return uint32_t(remainder);
	}

	void Trim()
	{
		while (count_ > 0 && limbs_[count_ - 1] == 0) count_--;
	}

	// Limbs from count_ upwards hold leftovers and must not be read.
	uint32_t limbs_[kCapacity];
	int count_;
};

} // namespace NNumbers

#endif
