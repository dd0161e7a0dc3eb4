// The core's process-end mark (NProcessEnd.hpp) as a plug-in library's
// unload code reads it: a probe library's destructor function says whether
// it runs at the process's end or at an unload.  The host programs start
// the core in main or before main from a linked library's constructor, and
// end from every place a program ends; each answer must be the true one.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <tuple>

namespace ProcessEndCases
{

namespace
{

enum class Start
{
	inMain,
	beforeMain
};

void PrintTo(Start start, std::ostream *os)
{
	*os << (start == Start::inMain ? "inMain" : "beforeMain");
}

struct Ending
{
	const char *szArgument;
	const char *szSaid; // what the probe must say
};

void PrintTo(const Ending &ending, std::ostream *os)
{
	*os << ending.szArgument;
}

const Ending endings[] = {{"return", "end\n"}, {"exit", "end\n"}, {"exit-on-a-thread", "end\n"},
	{"main-leaves", "end\n"}, {"unload", "unload\n"}};

using EndCase = std::tuple<Start, Ending>;

class ProcessEndTest : public ::testing::TestWithParam<EndCase>
{
};

TEST_P(ProcessEndTest, TheProbeTellsTheEndFromAnUnload)
{
	const auto [start, ending] = GetParam();
	// The bound only ends a hang.
	const std::string command = std::string("timeout 60 ") +
		(start == Start::inMain ? PROCESS_END_HOST : PROCESS_END_EARLY_HOST) + " " + PROCESS_END_PROBE + " " +
		ending.szArgument;
	FILE *pOutput = popen(command.c_str(), "r");
	ASSERT_NE(pOutput, nullptr);
	std::string said;
	char buffer[256];
	while (size_t count = std::fread(buffer, 1, sizeof buffer, pOutput)) said.append(buffer, count);
	const int status = pclose(pOutput);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << ": status " << status;
	EXPECT_EQ(said, ending.szSaid) << command;
}

std::string CaseName(const ::testing::TestParamInfo<EndCase> &info)
{
	const auto [start, ending] = info.param;
	std::string name = start == Start::inMain ? "CoreStartedInMain" : "CoreStartedBeforeMain";
	name += "Ending_";
	for (const char *p = ending.szArgument; *p; ++p) name += *p == '-' ? '_' : *p;
	return name;
}

INSTANTIATE_TEST_SUITE_P(Ends, ProcessEndTest,
	::testing::Combine(::testing::Values(Start::inMain, Start::beforeMain), ::testing::ValuesIn(endings)), CaseName);

}

} // namespace ProcessEndCases
