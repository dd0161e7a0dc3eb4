// A GUI test's wait for the program has a bound of its own, well inside the
// per-test guard: a wait that never holds fails with its step's message
// and the test goes on or ends as a failure, instead of the guard ending
// the whole program.  The program runs itself again on tests whose waits
// never hold, with a short limit.
#include "GuiTestSupport.h"
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace WaitBoundCases
{

using GuiTest::PumpUntil;

// Run only by WaitBoundTest below, in a program of their own.
TEST(WaitNeverHolds, DISABLED_AssertedOnce)
{
	ASSERT_TRUE(PumpUntil([] { return false; })) << "step one never holds";
}

TEST(WaitNeverHolds, DISABLED_ExpectedTwice)
{
	EXPECT_TRUE(PumpUntil([] { return false; })) << "step one never holds";
	EXPECT_TRUE(PumpUntil([] { return false; })) << "step two never holds";
}

struct WaitCase
{
	const char *name;
	const char *test;
	std::vector<std::string> said;
};

void PrintTo(const WaitCase &c, std::ostream *os)
{
	*os << c.name;
}

class WaitBoundTest : public ::testing::TestWithParam<WaitCase>
{
};

TEST_P(WaitBoundTest, AWaitThatNeverHoldsFailsWithItsStepBeforeTheGuard)
{
	const WaitCase &c = GetParam();
	const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
	// 40 s for each phase, so 10 s a wait; the outer bound only shows a
	// program that would hang for good.
	const std::string command = "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX KIT_TEST_TIME_LIMIT=40 timeout -s KILL 120 '" +
		self + "' --gtest_also_run_disabled_tests --gtest_filter='WaitNeverHolds." + c.test + "' 2>&1";
	std::string output;
	FILE *pipe = popen(command.c_str(), "r");
	ASSERT_NE(pipe, nullptr);
	char buffer[4096];
	for (size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, count);
	const int status = pclose(pipe);
	ASSERT_TRUE(WIFEXITED(status)) << output;
	EXPECT_EQ(WEXITSTATUS(status), 1) << output;
	for (const std::string &said : c.said) EXPECT_NE(output.find(said), std::string::npos) << said << "\n" << output;
	EXPECT_EQ(output.find("did not finish within"), std::string::npos) << output;
	EXPECT_NE(output.find("[  FAILED  ] WaitNeverHolds." + std::string(c.test)), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Waits, WaitBoundTest,
	::testing::Values(WaitCase{"Asserted", "DISABLED_AssertedOnce", {"step one never holds"}},
		WaitCase{"ExpectedTwice", "DISABLED_ExpectedTwice", {"step one never holds", "step two never holds"}}),
	[](const ::testing::TestParamInfo<WaitCase> &info) { return std::string(info.param.name); });

}
