#include <NTime.h>
#include <KitTest.h>
#include <KitMessages.h>

#include "KitPython.h"
#include "SystemFailureSupport.h"

#include <stdlib.h>
#include <string>
#include <time.h>

namespace LocalTimeCases
{

namespace
{

constexpr NInt64 UnixEpochTicks = 621355968000000000;
constexpr NInt64 TicksPerSecond = 10000000;
constexpr NDateTime MaxDateTime = 3155378975999999999ULL;

// Sets TZ for one test and puts the caller's zone back afterwards.
class LocalTime : public ::testing::Test
{
protected:
	void SetUp() override
	{
		const char *zone = getenv("TZ");
		hadZone_ = zone != nullptr;
		if (hadZone_) savedZone_ = zone;
	}

	void TearDown() override
	{
		if (hadZone_) setenv("TZ", savedZone_.c_str(), 1);
		else unsetenv("TZ");
		tzset();
	}

	static void UseZone(const char *zone)
	{
		setenv("TZ", zone, 1);
		tzset();
	}

private:
	bool hadZone_ = false;
	std::string savedZone_;
};

// For each instant: UTC ticks, the local wall-clock ticks, and whether that
// wall-clock time names exactly one instant (not in a gap or an overlap).
std::string ZoneScript(const std::string &zone)
{
	return R"(
import random
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo
zone = ZoneInfo(")" + zone + R"(")
random.seed(1601)
base = datetime(1, 1, 1)
epoch = datetime(1970, 1, 1)
instants = [datetime(1601, 1, 2), datetime(1899, 12, 31, 23, 59, 59, 999000), datetime(9999, 12, 30)]
for year in range(1900, 2101, 3):
    start = datetime(year, 1, 1)
    for _ in range(12):
        instants.append(start + timedelta(seconds=random.randrange(366 * 86400), milliseconds=random.randrange(1000)))
for _ in range(60):
    instants.append(datetime(random.randint(1602, 9998), 1, 1) + timedelta(seconds=random.randrange(365 * 86400)))
def ticks(moment):
    delta = moment - base
    return (delta.days * 86400 + delta.seconds) * 10**7 + delta.microseconds * 10
for utc in instants:
    local = utc.replace(tzinfo=timezone.utc).astimezone(zone).replace(tzinfo=None)
    unique = local.replace(tzinfo=zone, fold=0).utcoffset() == local.replace(tzinfo=zone, fold=1).utcoffset()
    print(ticks(utc), ticks(local), int(unique))
)";
}

TEST_F(LocalTime, ConversionsAgreeWithPythonZoneInfo)
{
	for (const char *zone : {"America/New_York", "Europe/Berlin", "Asia/Kolkata", "Australia/Lord_Howe", "UTC"})
	{
		SCOPED_TRACE(zone);
		UseZone(zone);
		auto rows = KitTest::PythonRows(ZoneScript(zone));
		ASSERT_GT(rows.size(), 800u);
		for (const auto &row : rows)
		{
			ASSERT_EQ(row.size(), 3u);
			NDateTime local = 0;
			ASSERT_EQ(NDateTimeToLocalTime((NDateTime)row[0], &local), N_OK) << row[0];
			EXPECT_EQ((NInt64)local, row[1]) << "UTC ticks " << row[0];
			if (!row[2]) continue;
			NDateTime utc = 0;
			ASSERT_EQ(NDateTimeToUniversalTime((NDateTime)row[1], &utc), N_OK) << row[1];
			EXPECT_EQ((NInt64)utc, row[0]) << "local ticks " << row[1];
		}
	}
}

TEST_F(LocalTime, SubMillisecondsAreDropped)
{
	UseZone("Asia/Kolkata");
	NDateTime utc;
	ASSERT_EQ(NDateTimeCreateEx(2020, 6, 1, 12, 0, 0, 5, &utc), N_OK);
	NDateTime local;
	ASSERT_EQ(NDateTimeToLocalTime(utc + 9999, &local), N_OK);
	NDateTime expected;
	ASSERT_EQ(NDateTimeCreateEx(2020, 6, 1, 17, 30, 0, 5, &expected), N_OK);
	EXPECT_EQ(local, expected);
	NDateTime back;
	ASSERT_EQ(NDateTimeToUniversalTime(local + 1, &back), N_OK);
	EXPECT_EQ(back, utc);
}

TEST_F(LocalTime, RangeLimits)
{
	UseZone("Asia/Kolkata");
	NDateTime before1601, value = 3;
	ASSERT_EQ(NDateTimeCreateEx(1600, 12, 31, 23, 59, 59, 999, &before1601), N_OK);
	EXPECT_EQ(NDateTimeToLocalTime(before1601, &value), N_E_OVERFLOW);
	EXPECT_LAST_ERROR(N_E_OVERFLOW, nullptr, nullptr);
	EXPECT_EQ(NDateTimeToUniversalTime(before1601, &value), N_E_OVERFLOW);
	// East of Greenwich the last day's evening lies beyond the calendar.
	EXPECT_EQ(NDateTimeToLocalTime(MaxDateTime, &value), N_E_OVERFLOW);
	// And local midnight of the first convertible day is still 1600 in UTC.
	NDateTime firstDay;
	ASSERT_EQ(NDateTimeCreate(1601, 1, 1, &firstDay), N_OK);
	EXPECT_EQ(NDateTimeToUniversalTime(firstDay, &value), N_E_ARGUMENT);
	EXPECT_EQ(KitTest::ChainCallStack(), "   at SystemTimeToFileTime");
	EXPECT_EQ(value, 3u);

	EXPECT_EQ(NDateTimeToLocalTime(MaxDateTime + 1, nullptr), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::DateTimeIsInvalid, "dateTime");
	EXPECT_EQ(NDateTimeToLocalTime(0, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PValueIsNull, "pValue");
	EXPECT_EQ(NDateTimeToUniversalTime(0, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PResultIsNull, "pResult");
}

TEST_F(LocalTime, NowFollowsTheSystemClock)
{
	UseZone("Asia/Kolkata");
	const time_t before = time(nullptr);
	NDateTime utcNow, now, today;
	ASSERT_EQ(NDateTimeGetUtcNow(&utcNow), N_OK);
	ASSERT_EQ(NDateTimeGetNow(&now), N_OK);
	ASSERT_EQ(NDateTimeGetToday(&today), N_OK);
	const time_t after = time(nullptr);

	const NInt64 utcSeconds = ((NInt64)utcNow - UnixEpochTicks) / TicksPerSecond;
	EXPECT_GE(utcSeconds, (NInt64)before);
	EXPECT_LE(utcSeconds, (NInt64)after);
	// Kolkata keeps +5:30 all year.
	const NInt64 localSeconds = ((NInt64)now - UnixEpochTicks) / TicksPerSecond - 19800;
	EXPECT_GE(localSeconds, (NInt64)before);
	EXPECT_LE(localSeconds, (NInt64)after + 1);
	NTimeSpan timeOfDay;
	ASSERT_EQ(NDateTimeGetTimeOfDay(today, &timeOfDay), N_OK);
	EXPECT_EQ(timeOfDay, 0);

	EXPECT_EQ(NDateTimeGetUtcNow(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::PValueIsNull, "pValue");
	EXPECT_EQ(NDateTimeGetToday(nullptr), N_E_ARGUMENT_NULL);
}

}

} // namespace LocalTimeCases
