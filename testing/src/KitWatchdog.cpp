#include "KitWatchdog.h"

#include "KitTimeLimit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <sys/socket.h>

namespace KitTest
{

namespace
{

// The stuck threads cannot be ended one by one: the whole program goes.
[[noreturn]] void EndHungProgram(const std::string &what, std::chrono::seconds limit)
{
	std::fprintf(stderr, "%s did not finish within %lld s; the program is ended\n", what.c_str(),
		static_cast<long long>(limit.count()));
	std::fflush(stderr);
	std::_Exit(EXIT_FAILURE);
}

std::string CurrentTestName()
{
	const ::testing::TestInfo *pTest = ::testing::UnitTest::GetInstance()->current_test_info();
	return pTest ? std::string(pTest->test_suite_name()) + "." + pTest->name() : std::string();
}

// The test runner's end of a socket (KIT_TEST_PHASE_FD), told each phase's
// name as a line when it begins, or -1.  Taken from the environment once and
// kept from the program's own children, which would otherwise write into
// whatever their descriptor of that number is.  Never blocks a test: a line
// the socket has no room for is dropped, and a runner that is gone raises
// no SIGPIPE.
int TakePhaseSocket()
{
	const char *szFd = std::getenv("KIT_TEST_PHASE_FD");
	if (!szFd) return -1;
	char *pEnd = nullptr;
	const long fd = std::strtol(szFd, &pEnd, 10);
	unsetenv("KIT_TEST_PHASE_FD");
	if (*pEnd || fd < 3 || fd > 1023) return -1;
	const int flags = fcntl(static_cast<int>(fd), F_GETFL);
	if (flags < 0) return -1;
	fcntl(static_cast<int>(fd), F_SETFL, flags | O_NONBLOCK);
	fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
	return static_cast<int>(fd);
}

// One thread for the program's whole life, re-armed at every phase: a
// thread per test would cost thousands of threads in a large program.  The
// clock and its thread are never stopped or freed: the guard of the
// program's end must outlive every static destructor (GoogleTest's, which
// delete the listener, among them), and the process's exit takes the thread
// with it.
class PhaseClock
{
public:
	explicit PhaseClock(std::chrono::seconds limit) : limit_(limit)
	{
		Arm("the program's start-up before its first test");
		std::thread([this] { Watch(); }).detach();
	}

	void Arm(std::string phase)
	{
		{
			std::lock_guard<std::mutex> held(mutex_);
			if (phaseSocket_ >= 0)
			{
				const std::string line = phase + '\n';
				[[maybe_unused]] const ssize_t sent = send(phaseSocket_, line.data(), line.size(), MSG_NOSIGNAL);
			}
			phase_ = std::move(phase);
			deadline_ = std::chrono::steady_clock::now() + limit_;
		}
		rearmed_.notify_all();
	}

private:
	[[noreturn]] void Watch()
	{
		std::unique_lock<std::mutex> held(mutex_);
		while (std::chrono::steady_clock::now() < deadline_) rearmed_.wait_until(held, deadline_);
		EndHungProgram(phase_, limit_);
	}

	const std::chrono::seconds limit_;
	const int phaseSocket_ = TakePhaseSocket();
	std::mutex mutex_;
	std::condition_variable rearmed_;
	std::string phase_;
	std::chrono::steady_clock::time_point deadline_;
};

// Reachable to the end, so the leak check does not count it.
PhaseClock *g_pPhaseClock = nullptr;

class PhaseListener : public ::testing::EmptyTestEventListener
{
public:
	explicit PhaseListener(PhaseClock &clock) : clock_(clock) {}

	void OnTestStart(const ::testing::TestInfo &test) override
	{
		clock_.Arm(std::string("test ") + test.test_suite_name() + "." + test.name());
	}

	void OnTestEnd(const ::testing::TestInfo &test) override
	{
		clock_.Arm(std::string("what follows test ") + test.test_suite_name() + "." + test.name() +
			" (the next suite's set-up or this one's teardown, or the program's teardown and exit)");
	}

	// Gtest's own failures end the program with status 1 after its last
	// test: the phase says which tests failed, so that the runner's report of
	// that status points at them and not at the teardown.
	void OnTestProgramEnd(const ::testing::UnitTest &unit) override
	{
		const int failed = unit.failed_test_count();
		std::string phase = "the program's end after its tests, ";
		if (failed == 0)
		{
			clock_.Arm(phase + "all of which passed");
			return;
		}
		phase += "of which " + std::to_string(failed) + " failed:";
		// Named up to a few: a line, not the whole list of a broken build.
		constexpr int named = 5;
		int listed = 0;
		for (int i = 0; i < unit.total_test_suite_count(); ++i)
		{
			const ::testing::TestSuite &suite = *unit.GetTestSuite(i);
			for (int j = 0; j < suite.total_test_count(); ++j)
			{
				const ::testing::TestInfo &test = *suite.GetTestInfo(j);
				if (!test.should_run() || !test.result()->Failed()) continue;
				if (listed++ < named) phase += std::string(" ") + suite.name() + "." + test.name();
			}
		}
		if (listed > named) phase += " and " + std::to_string(listed - named) + " more";
		clock_.Arm(phase);
	}

private:
	PhaseClock &clock_;
};

}

Watchdog::Watchdog(std::string what, std::chrono::seconds limit)
{
	thread_ = std::thread([this, what = std::move(what), limit] {
		std::unique_lock<std::mutex> held(mutex_);
		if (left_.wait_for(held, limit, [this] { return done_; })) return;
		const std::string test = CurrentTestName();
		EndHungProgram(test.empty() ? what : test + ": " + what, limit);
	});
}

Watchdog::~Watchdog()
{
	{
		std::lock_guard<std::mutex> held(mutex_);
		done_ = true;
	}
	left_.notify_all();
	thread_.join();
}

std::chrono::seconds TestTimeLimit()
{
	const TimeLimitSetting setting = ReadTestTimeLimit(std::getenv("KIT_TEST_TIME_LIMIT"));
	if (!setting.error.empty())
	{
		std::fprintf(stderr, "%s; the program is ended\n", setting.error.c_str());
		std::fflush(stderr);
		std::_Exit(EXIT_FAILURE);
	}
	return std::chrono::seconds(setting.seconds);
}

void WatchEveryTest()
{
	if (g_pPhaseClock) return;
	g_pPhaseClock = new PhaseClock(TestTimeLimit());
	// GoogleTest owns the listener.
	::testing::UnitTest::GetInstance()->listeners().Append(new PhaseListener(*g_pPhaseClock));
}

}
