// Every test program ends itself, naming the culprit, when one test or the
// program's end after its last test outlasts the per-test limit
// (KitWatchdog.h): CTest sets no limit of its own, so without this a hang
// would block the suite for good.  The program runs itself again on a test
// that hangs, with a short limit.

#include <KitWatchdog.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

namespace TestTimeLimitCases
{

namespace
{

void HangForever()
{
	for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// Run only by TestTimeLimit below, in a program of their own.
TEST(TestTimeLimitHangs, DISABLED_InTheTest)
{
	HangForever();
}

class TestTimeLimitHangsAfter : public ::testing::Test
{
protected:
	static void TearDownTestSuite() { HangForever(); }
};

TEST_F(TestTimeLimitHangsAfter, DISABLED_TheLastTest)
{
}

struct HangCase
{
	const char *name;
	const char *filter;
	const char *report; // what the program says before it ends
};

void PrintTo(const HangCase &c, std::ostream *os)
{
	*os << c.name;
}

class TestTimeLimit : public ::testing::TestWithParam<HangCase>
{
};

TEST_P(TestTimeLimit, EndsTheProgramAndNamesWhatHung)
{
	const HangCase &c = GetParam();
	const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
	// The outer bound only shows a program that would hang for good; the
	// program itself must end within its 5 s.
	const std::string command = "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX KIT_TEST_TIME_LIMIT=5 timeout -s KILL 120 '" +
		self + "' --gtest_also_run_disabled_tests --gtest_filter='" + c.filter + "' 2>&1";
	std::string output;
	int status = -1;
	{
		KitTest::Watchdog watchdog("the program that hangs", std::chrono::seconds(300));
		FILE *pipe = popen(command.c_str(), "r");
		ASSERT_NE(pipe, nullptr);
		char buffer[4096];
		size_t count;
		while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
		status = pclose(pipe);
	}
	ASSERT_TRUE(WIFEXITED(status)) << output;
	EXPECT_EQ(WEXITSTATUS(status), 1) << output;
	EXPECT_NE(output.find(std::string(c.report) + " did not finish within 5 s; the program is ended"), std::string::npos)
		<< output;
}

INSTANTIATE_TEST_SUITE_P(Phases, TestTimeLimit,
	::testing::Values(HangCase{"InATest", "TestTimeLimitHangs.DISABLED_InTheTest",
						  "test TestTimeLimitHangs.DISABLED_InTheTest"},
		HangCase{"AfterTheLastTest", "TestTimeLimitHangsAfter.DISABLED_TheLastTest",
			"what follows test TestTimeLimitHangsAfter.DISABLED_TheLastTest (the next suite's set-up or this one's "
			"teardown, or the program's teardown and exit)"}),
	[](const ::testing::TestParamInfo<HangCase> &info) { return std::string(info.param.name); });

}

}
