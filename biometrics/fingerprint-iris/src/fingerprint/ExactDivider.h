#ifndef FINGER_EXACT_DIVIDER_H_INCLUDED
#define FINGER_EXACT_DIVIDER_H_INCLUDED

// Division by a divisor fixed in advance, as a multiplication and a shift:
// the window means and the orientation sums divide every pixel by the same
// area.  Exact for every numerator below 2^32: with 2^l >= d and
// m = ceil(2^(32 + l) / d), n * m / 2^(32 + l) errs by less than one step of
// n / d (m * d exceeds 2^(32 + l) by less than d <= 2^l).

#include <NTypes.h>

namespace Biometrics
{

class FingerDivider
{
public:
	// 1 <= divisor.
	explicit FingerDivider(NUInt32 divisor = 1) noexcept
	{
		NInt32 l = 0;
		while ((NUInt64{1} << l) < divisor) ++l;
		shift_ = 32 + l;
		multiplier_ = static_cast<NUInt64>(((static_cast<unsigned __int128>(1) << shift_) + divisor - 1) / divisor);
	}
	NUInt32 operator()(NUInt32 n) const noexcept
	{
		return static_cast<NUInt32>((static_cast<unsigned __int128>(n) * multiplier_) >> shift_);
	}

private:
	NUInt64 multiplier_;
	NInt32 shift_;
};

}

#endif
