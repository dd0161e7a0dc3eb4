#ifndef KIT_COMMAND_END_H_INCLUDED
#define KIT_COMMAND_END_H_INCLUDED

// Checks that the test command ends whatever a test does, and passes only
// what passed: a table runs a fixture suite of its own program as one CTest
// entry runs (through the test runner, output to a pipe read to its end),
// the fixture starts a peer and then fails as the table's row asks, and the
// table checks how the entry ended.
//
// Fixture side.  A fixture suite is DISABLED_ and acts only when
// KIT_TEST_FIXTURE_FAILURE is set, so that only its table runs it.  The
// failures:
//   "hang"   sleeps for good: the program's guard ends it;
//   "fail"   exits with status 1, as a program whose test failed;
//   "crash"  a segmentation fault;
//   "abort"  abort(), as a sanitizer ends a program with a report;
//   "kill"   SIGKILL, as the system ends a program;
//   "pass"   exits with status 0 at once, leaving what it started as it is;
//   "stop"   SIGSTOP: the program's guard cannot run, only the runner's
//            outer bound (the per-test limit and a minute) ends it;
//   "end"    none: the fixture runs to its end and the program ends as
//            usual (for fixtures that check what happens at the end).
// Before failing, the fixture prints every process it started, so that the
// table can check each is gone (a fixture may print "fixture process <pid>"
// itself for one it knows it started, and the table takes it once), and
// then starts one more: a peer that ends
// in the same instant as the program with a status of its own (it has ended
// and not been waited for when the program ends), so that every row also
// checks that the entry's status is the program's and not that peer's.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include <sys/types.h>

namespace KitTest
{

// The failure asked of fixture suites ("" when none is: run normally, the
// fixture does nothing).
std::string FixtureFailure();

// Prints the program's descendants ("fixture process <pid> <command>" a
// line) and its neighbours in its process group (a wrapper and its X
// server), starts the peer that ends with the program, then fails as asked.
// Never returns.
[[noreturn]] void ActOutFixtureFailure();

// An empty file for a fixture's peer to remove when it is asked to end
// (SIGTERM), as an X server removes its lock: the table checks that it is
// gone, so that a peer killed before it was asked fails the row.
std::string FixturePeerFile();

// A suite whose set-up starts a peer (StartPeer(), kept to the program's
// end, as a suite keeps its camera) and then fails as asked while it runs:
// the failure comes in "the program's start-up before its first test".
template <auto StartPeer>
class SetUpFailureFixture : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		if (FixtureFailure().empty()) return;
		[[maybe_unused]] static const auto peer = StartPeer();
		ActOutFixtureFailure();
	}
};

// Table side: how the entry ended.
struct CommandEnd
{
	bool ended = false;         // its output closed and the runner ended within the bound
	int exitStatus = -1;        // the runner's, when it exited
	std::string output;         // standard output and error together
	std::chrono::milliseconds took{0};
	std::vector<pid_t> fixtureProcesses; // what the fixture said it and its neighbours had started
	std::vector<pid_t> programProcesses; // of those, the program's own descendants
	pid_t endingPeer = -1;               // the peer that ends with the program
	std::vector<pid_t> leftRunning;      // of all those, the ones still there
	std::vector<std::string> peerFiles;  // FixturePeerFile's files
	std::string home;                    // the program's HOME, a wrapper's folder under testing/gui-test.sh
};

// Runs the calling program through the test runner on the given gtest
// filter (disabled tests included, sharding off), with KIT_TEST_TIME_LIMIT
// and KIT_TEST_FIXTURE_FAILURE set; wrapper goes between the runner and the
// program when not empty (testing/gui-test.sh).  Waits for the output to
// close for at most the limit and two minutes; past that the entry is
// reported as not ended and its processes are killed.
CommandEnd RunFixtureEntry(const std::string &filter, const std::string &failure, int limitSeconds,
	const std::string &wrapper = std::string());

// A fixture of a table: the name its rows carry, the gtest filter that runs
// it, the phase its failure comes in as the entry names it ("test
// Suite.Name", or the guard's name of a phase such as "the program's
// start-up before its first test"), the wrapper between the runner and the
// program ("" for none), and whether the peers it starts end by themselves
// with the program (otherwise a test that passed would leave them running).
struct CommandEndFixture
{
	const char *name;
	const char *filter;
	const char *phase;
	const char *wrapper = "";
	bool peersEndWithProgram = false;
};

// One row: a fixture and the failure it acts out.
struct CommandEndCase
{
	CommandEndFixture fixture;
	std::string failure;
};

void PrintTo(const CommandEndCase &c, std::ostream *os);

// Every fixture with every failure but "stop" (which waits a minute for the
// runner's bound: a table adds that row on its own).
std::vector<CommandEndCase> CommandEndCases(const std::vector<CommandEndFixture> &fixtures);

// The row's name in the test's name: fixture_failure.
std::string CommandEndCaseName(const ::testing::TestParamInfo<CommandEndCase> &info);

// A table's suite derives from this and runs ExpectFixtureEntryEnds on each
// row.
class CommandEndTable : public ::testing::TestWithParam<CommandEndCase>
{
};

// One table row: runs the fixture with the failure through the runner (and
// wrapper), and checks that the entry ended with the program's own status
// (1 when a program that passed left a process running), that its message
// names the failure in the fixture's phase and nothing of the peer that
// ended with the program, that every process the fixture left was named,
// that none of the fixture's processes is left and each was asked to end
// before it was killed (its file is gone), and, under a wrapper, that the
// wrapper's folder is gone; prints how it ended.
void ExpectFixtureEntryEnds(const CommandEndCase &c);

}

#endif
