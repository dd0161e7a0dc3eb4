#ifndef KIT_COMMAND_END_H_INCLUDED
#define KIT_COMMAND_END_H_INCLUDED

// Checks that the test command ends whatever a test does: a table runs a
// fixture suite of its own program as one CTest entry runs (through the test
// runner, output to a pipe read to its end), the fixture starts a peer and
// then fails as the table's row asks, and the table checks how the entry
// ended.
//
// Fixture side.  A fixture suite is DISABLED_ and acts only when
// KIT_TEST_FIXTURE_FAILURE is set, so that only its table runs it.  The
// failures:
//   "hang"   sleeps for good: the program's guard ends it;
//   "crash"  a segmentation fault;
//   "abort"  abort(), as a sanitizer ends a program with a report;
//   "kill"   SIGKILL, as the system ends a program;
//   "stop"   SIGSTOP: the program's guard cannot run, only the runner's
//            outer bound (the per-test limit and a minute) ends it;
//   "end"    none: the fixture runs to its end and the program ends as
//            usual (for fixtures that check what happens at the end).
// Before failing, the fixture prints every process it started, so that the
// table can check each is gone.

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

namespace KitTest
{

// The failure asked of fixture suites ("" when none is: run normally, the
// fixture does nothing).
std::string FixtureFailure();

// Prints the program's descendants ("fixture process <pid> <command>" a
// line), then fails as asked.  Never returns.
[[noreturn]] void ActOutFixtureFailure();

// Table side: how the entry ended.
struct CommandEnd
{
	bool ended = false;         // its output closed and the runner ended within the bound
	int exitStatus = -1;        // the runner's, when it exited
	std::string output;         // standard output and error together
	std::chrono::milliseconds took{0};
	std::vector<pid_t> fixtureProcesses; // what the fixture said it had started
	std::vector<pid_t> leftRunning;      // of those, the ones still there
};

// Runs the calling program through the test runner on the given gtest
// filter (disabled tests included, sharding off), with KIT_TEST_TIME_LIMIT
// and KIT_TEST_FIXTURE_FAILURE set; wrapper goes between the runner and the
// program when not empty (testing/gui-test.sh).  Waits for the output to
// close for at most the limit and two minutes; past that the entry is
// reported as not ended and its processes are killed.
CommandEnd RunFixtureEntry(const std::string &filter, const std::string &failure, int limitSeconds,
	const std::string &wrapper = std::string());

// Whether the entry's output names the failure during the given phase of
// its program ("test Suite.Name", or the guard's name of a phase such as
// "the program's start-up before its first test"): the guard's report for
// "hang", the runner's for the others (a crash may end by SIGABRT, as
// AddressSanitizer aborts on the fault it reports).
bool NamesFailure(const std::string &output, const std::string &failure, const std::string &phase, int limitSeconds);

// The per-test limit a row of the failure runs its fixture with: short
// where the row waits for it (a hang, a stop), yet far above what a loaded
// machine takes to start the program and its peer; long where the row does
// not wait, so that the guard never comes before the failure.
int FixtureTimeLimit(const std::string &failure);

// One table row: runs the fixture on filter with the failure, through the
// runner (and wrapper), and checks that the entry ended, failed, named the
// failure in phase, that the fixture started processes and that none of
// them is left; prints how it ended under name.
void ExpectFixtureEntryEnds(const std::string &name, const std::string &filter, const std::string &failure,
	const std::string &phase, const std::string &wrapper = std::string());

// The failures a table covers: every one but "stop", which waits a minute
// for the runner's bound and has one row of its own.
std::vector<std::string> QuickFixtureFailures();

}

#endif
