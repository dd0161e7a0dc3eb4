#ifndef KIT_WATCHDOG_H_INCLUDED
#define KIT_WATCHDOG_H_INCLUDED

// Ends the test program with a failure when a scope is not left in time: a
// test of a hang fails instead of blocking the suite.  The limit is only a
// bound for a hang, far above the scope's normal run time.
//
// Every test program's main calls WatchEveryTest, which guards each test the
// same way: one limit per test, whatever the number of tests in the program
// or in one CTest entry, so a slow machine makes a test slower but never
// fails it.  The limit is KIT_TEST_TIME_LIMIT seconds from the environment,
// 600 by default: far above what any single test takes under the sanitizers
// on a machine busy three times over (a test that needs more than a small
// part of it is split into table rows, or runs fewer rounds under the
// sanitizers).  The program's start-up before its first test, the gaps
// between tests (suite set-up and teardown) and its end after the last test
// (environment teardown, static destructors, exit) are guarded by the same
// limit.  A guard that expires names the test or phase that hung and ends
// the program with a failure status.
//
// Under the test runner (testing/runner/KitTestRunner.cpp, which CTest runs
// every entry through) the guard also tells the runner each phase's name as
// it begins, through the socket KIT_TEST_PHASE_FD names: the runner is the
// outer bound, which ends a program whose guard could not (a stopped
// process), names the phase a crashed or killed program was in, and ends
// every process a test started once the program has ended.  The phase after
// the last test names the tests that failed ("the program's end after its
// tests, of which 1 failed: Suite.Name"; the first five, then how many
// more), or says that all passed: a status
// of 1 there is GoogleTest's report of those failures, not a fault of the
// teardown.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace KitTest
{

class Watchdog
{
public:
	Watchdog(std::string what, std::chrono::seconds limit);
	~Watchdog();
	Watchdog(const Watchdog &) = delete;
	Watchdog &operator=(const Watchdog &) = delete;

private:
	std::mutex mutex_;
	std::condition_variable left_;
	bool done_ = false;
	std::thread thread_;
};

// The per-test limit (KIT_TEST_TIME_LIMIT, 600 s by default; read as
// KitTimeLimit.h says).  A value it refuses ends the program with its
// message: a test run with a nonsense limit would not be guarded as asked.
std::chrono::seconds TestTimeLimit();

// Installs the per-test guard; call right after InitGoogleTest.  From then
// on until the process exits every phase of the program is guarded.
void WatchEveryTest();

}

#endif
