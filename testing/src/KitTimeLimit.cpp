/*
 * Turns the text of a time limit into seconds or an error quoting it: null or empty gives the
 * default, and digits above zero give their value, capped at maximumTestTimeLimit.
 */
#include "KitTimeLimit.h"

namespace KitTest
{

TimeLimitSetting ReadTestTimeLimit(const char *szValue)
{
	TimeLimitSetting setting;
	if (!szValue || !*szValue)
	{
		setting.seconds = defaultTestTimeLimit;
		return setting;
	}
	long long value = 0;
	for (const char *p = szValue; *p; ++p)
	{
		if (*p < '0' || *p > '9')
		{
			setting.error = std::string("KIT_TEST_TIME_LIMIT must be a whole number of seconds above 0 in digits only, not \"") +
				szValue + "\"";
			return setting;
		}
		// Saturates: any longer number means no practical limit.
		if (value <= maximumTestTimeLimit) value = value * 10 + (*p - '0');
	}
	if (value == 0)
	{
		setting.error = std::string("KIT_TEST_TIME_LIMIT must be above 0 seconds, not \"") + szValue + "\"";
		return setting;
	}
	// The value may have passed the maximum by one digit: "10000000000" arrives here whole and is
	// cut to 1000000000.
	setting.seconds = value < maximumTestTimeLimit ? value : maximumTestTimeLimit;
	return setting;
}

}
