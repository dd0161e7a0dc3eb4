#ifndef FINGER_EXACT_DIVIDER_H_INCLUDED
#define FINGER_EXACT_DIVIDER_H_INCLUDED

// Division by a divisor fixed in advance, as the high half of one
// multiplication: the window means and the orientation sums divide every
// pixel by the same area.  Exact for every numerator below 2^32: with
// m = ceil(2^64 / d), m * d exceeds 2^64 by less than d <= 2^32, so
// n * m / 2^64 errs by less than one step of n / d.

#include <NTypes.h>

namespace Biometrics
{

class FingerDivider
{
public:
	// 1 <= divisor; 1 has no 64-bit multiplier and is kept as 0.
	explicit FingerDivider(NUInt32 divisor = 1) noexcept
		: multiplier_(divisor <= 1 ? 0 : ~NUInt64{0} / divisor + 1)
	{
	}
	NUInt32 operator()(NUInt32 n) const noexcept
	{
		if (multiplier_ == 0) return n;
		return static_cast<NUInt32>((static_cast<unsigned __int128>(n) * multiplier_) >> 64);
	}

private:
	NUInt64 multiplier_;
};

}

#endif
