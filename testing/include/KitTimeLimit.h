#ifndef KIT_TIME_LIMIT_H_INCLUDED
#define KIT_TIME_LIMIT_H_INCLUDED

// The per-test time limit's setting, KIT_TEST_TIME_LIMIT, as every test
// program's guard and the test runner read it: a whole number of seconds
// above 0, written in digits only; unset or empty means 600.  A value above
// maximumTestTimeLimit (about 31 years), however many digits it has, means
// no practical limit and is read as that maximum, so that a deadline the
// clock computes from it never overflows.  Anything else (0, a sign, spaces,
// a unit, other characters) is refused: the setting's error then names the
// value, and the reader ends with it rather than guess.  The text is read
// once, character by character, whatever its length.

#include <string>

namespace KitTest
{

inline constexpr long long defaultTestTimeLimit = 600;
inline constexpr long long maximumTestTimeLimit = 1000000000;

struct TimeLimitSetting
{
	long long seconds = 0; // when error is empty: 1 .. maximumTestTimeLimit
	std::string error;     // empty when the value is usable
};

TimeLimitSetting ReadTestTimeLimit(const char *szValue);

}

#endif
