// The per-test limit's setting is read alike by every program's guard, the
// test runner and the GUI runner: a huge value means no practical limit and
// never overflows a deadline; nonsense is refused with a message naming it.

#include <KitTimeLimit.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

namespace TimeLimitSettingCases
{

namespace
{

struct SettingCase
{
	// Becomes part of the test's name, so it must be unique and hold only letters, digits and
	// underscores.
	const char *name;
	const char *value;   // nullptr: unset
	long long seconds;   // 0: refused
};

// GoogleTest finds this overload by the argument's namespace and prints the row's name instead of
// its raw bytes.
void PrintTo(const SettingCase &c, std::ostream *os)
{
	*os << c.name;
}

// The long values pin the saturation: "999999999" is kept, "1000000000" is the maximum itself, and
// thirty digits, too many for 64 bits, still give the maximum.
const SettingCase settingCases[] = {
	{"Unset", nullptr, 600},
	{"Empty", "", 600},
	{"One", "1", 1},
	{"Normal", "600", 600},
	{"LeadingZeros", "007", 7},
	{"BelowTheMaximum", "999999999", 999999999},
	{"TheMaximum", "1000000000", KitTest::maximumTestTimeLimit},
	{"TenDigitsMore", "10000000000", KitTest::maximumTestTimeLimit},
	{"PastSixtyFourBits", "123456789012345678901234567890", KitTest::maximumTestTimeLimit},
	{"Zero", "0", 0},
	{"Zeros", "000", 0},
	{"Negative", "-5", 0},
	{"Plus", "+5", 0},
	{"Garbage", "abc", 0},
	{"Unit", "5s", 0},
	{"Space", " 5", 0},
	{"Fraction", "1.5", 0},
};

// Shares its name with the struct in KitTest, so the test body has to qualify the struct.
class TimeLimitSetting : public ::testing::TestWithParam<SettingCase>
{
};

TEST_P(TimeLimitSetting, SaturatesHugeValuesAndRefusesNonsense)
{
	const SettingCase &c = GetParam();
	const KitTest::TimeLimitSetting setting = KitTest::ReadTestTimeLimit(c.value);
	if (c.seconds)
	{
		EXPECT_EQ(setting.error, "");
		EXPECT_EQ(setting.seconds, c.seconds);
	}
	else
	{
		// The value is never null here, since the unset row expects 600 seconds. The quotes belong
		// to the search: for "5s" the message must hold the value with its quotation marks.
		EXPECT_NE(setting.error.find(std::string("\"") + c.value + "\""), std::string::npos) << setting.error;
	}
}

INSTANTIATE_TEST_SUITE_P(Values, TimeLimitSetting, ::testing::ValuesIn(settingCases),
	[](const ::testing::TestParamInfo<SettingCase> &info) { return std::string(info.param.name); });

// Run only by the table below, in a program of its own.
TEST(TimeLimitSettingFixture, DISABLED_Passes)
{
}

struct ReaderCase
{
	const char *name;
	const char *command; // run with the value in KIT_TEST_TIME_LIMIT; %s is this program
};

void PrintTo(const ReaderCase &c, std::ostream *os)
{
	*os << c.name;
}

// Each row reaches the same fixture test by another way in, so all three must agree on a value.
// The single quotes keep a path with spaces one word for the shell.
const ReaderCase readerCases[] = {
	{"TheGuard", "'%s'"},
	{"TheRunner", "'" KIT_TEST_RUNNER_PATH "' '%s'"},
	{"TheGuiRunner", "'" KIT_TESTING_DIR "/gui-test.sh' '%s'"},
};

class TimeLimitReaders : public ::testing::TestWithParam<ReaderCase>
{
protected:
	// The exit status and output of the reader on a program that passes.
	static std::pair<int, std::string> Run(const ReaderCase &c, const char *value)
	{
		// Resolved here because in the shell's own process the link would name another program.
		const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
		std::string command = c.command;
		// The command must contain %s: without it find returns npos and replace throws.
		command.replace(command.find("%s"), 2, self);
		// Shard settings inherited from an outer run could assign the only selected test to
		// another shard, so they are dropped. The value stands in single quotes and must not
		// contain one.
		command = "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX KIT_TEST_TIME_LIMIT='" + std::string(value) + "' " +
			command + " --gtest_also_run_disabled_tests --gtest_filter=TimeLimitSettingFixture.DISABLED_Passes 2>&1";
		std::string output;
		FILE *pipe = popen(command.c_str(), "r");
		if (!pipe) return {-1, "cannot run " + command};
		char buffer[4096];
		size_t count;
		while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
		const int status = pclose(pipe);
		// A reader ended by a signal gives -1, which matches neither the 0 nor the 1 the tests
		// expect.
		return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
	}
};

TEST_P(TimeLimitReaders, RunHugeLimitsAndRefuseNonsenseByName)
{
	for (const char *huge : {"10000000000", "123456789012345678901234567890"})
	{
		const auto [status, output] = Run(GetParam(), huge);
		EXPECT_EQ(status, 0) << huge << ": " << output;
		// A deadline that overflowed could lie in the past, and the guard would then report a hang
		// at once. The next check looks for the wording of the undefined behaviour sanitizer's
		// reports.
		EXPECT_EQ(output.find("did not finish"), std::string::npos) << huge << ": " << output;
		EXPECT_EQ(output.find("runtime error"), std::string::npos) << huge << ": " << output;
	}
	for (const char *nonsense : {"0", "-1", "abc"})
	{
		const auto [status, output] = Run(GetParam(), nonsense);
		// Status 1 alone could also come from a failed test, so the message and the quoted value
		// are checked as well.
		EXPECT_EQ(status, 1) << nonsense << ": " << output;
		EXPECT_NE(output.find(std::string("KIT_TEST_TIME_LIMIT must be ")), std::string::npos) << nonsense << ": " << output;
		EXPECT_NE(output.find(std::string("\"") + nonsense + "\""), std::string::npos) << nonsense << ": " << output;
	}
}

INSTANTIATE_TEST_SUITE_P(Readers, TimeLimitReaders, ::testing::ValuesIn(readerCases),
	[](const ::testing::TestParamInfo<ReaderCase> &info) { return std::string(info.param.name); });

}

}
