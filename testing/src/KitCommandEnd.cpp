#include "KitCommandEnd.h"
#include "KitProcesses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <map>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace KitTest
{

namespace
{

// The status of the peer that ends with the program: one no row's program
// ends with, so that the runner's message can be told from the program's.
constexpr int endingPeerStatus = 3;

}

std::string FixtureFailure()
{
	const char *szFailure = std::getenv("KIT_TEST_FIXTURE_FAILURE");
	return szFailure ? szFailure : "";
}

std::string FixturePeerFile()
{
	const std::filesystem::path path =
		std::filesystem::temp_directory_path() / ("kit-fixture-peer-" + std::to_string(getpid()));
	if (FILE *file = std::fopen(path.c_str(), "w")) std::fclose(file);
	std::printf("fixture file %s\n", path.c_str());
	std::fflush(stdout);
	return path.string();
}

void ActOutFixtureFailure()
{
	// The program's own processes and, under a wrapper, its neighbours in
	// the entry's process group (the X server of the GUI runner).
	const pid_t self = getpid(), group = getpgrp();
	const std::vector<pid_t> descendants = Descendants(self);
	std::string listing;
	for (const pid_t pid : descendants)
		listing += "fixture process " + std::to_string(pid) + " " + ProcessCommand(pid) + "\n";
	for (const ProcessEntry &entry : ListProcesses())
		if (entry.pid != self && !entry.ended && entry.group == group &&
			std::find(descendants.begin(), descendants.end(), entry.pid) == descendants.end())
			listing += "fixture neighbour " + std::to_string(entry.pid) + " " + ProcessCommand(entry.pid) + "\n";
	if (const char *szHome = std::getenv("HOME")) listing += std::string("fixture home ") + szHome + "\n";
	// A peer that ends in the same instant as the program, with a status
	// of its own: it has ended and the program has not yet waited for it,
	// so at the program's end it is handed to the runner already ended, and
	// the runner's next sweep reaps it together with the program, whatever
	// the timing.  (A peer that ends after the program, at the end of a
	// pipe, meets the same sweep only most of the time.)
	const pid_t peer = fork();
	if (peer == 0) _exit(endingPeerStatus);
	if (peer > 0)
	{
		siginfo_t ended = {};
		while (waitid(P_PID, static_cast<id_t>(peer), &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR)
		{
		}
		listing += "fixture peer ending with the program " + std::to_string(peer) + "\n";
	}
	std::fputs(listing.c_str(), stdout);
	std::fflush(stdout);
	const std::string failure = FixtureFailure();
	if (failure == "fail") std::_Exit(EXIT_FAILURE);
	if (failure == "pass") std::_Exit(EXIT_SUCCESS);
	if (failure == "crash")
	{
		// An address no program maps, as a stray pointer would hold.
		static volatile uintptr_t nowhere = 16;
		*reinterpret_cast<volatile int *>(nowhere) = 1;
	}
	if (failure == "abort") std::abort();
	if (failure == "kill") raise(SIGKILL);
	if (failure == "stop") raise(SIGSTOP);
	for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

CommandEnd RunFixtureEntry(const std::string &filter, const std::string &failure, int limitSeconds,
	const std::string &wrapper)
{
	CommandEnd end;
	std::vector<std::string> words{KIT_TEST_RUNNER_PATH};
	if (!wrapper.empty()) words.push_back(wrapper);
	words.push_back(std::filesystem::read_symlink("/proc/self/exe").string());
	words.push_back("--gtest_also_run_disabled_tests");
	words.push_back("--gtest_filter=" + filter);
	std::vector<std::string> environment;
	for (char **p = environ; *p; ++p)
	{
		const std::string entry = *p;
		const std::string name = entry.substr(0, entry.find('='));
		if (name != "GTEST_TOTAL_SHARDS" && name != "GTEST_SHARD_INDEX" && name != "GTEST_OUTPUT" &&
			name != "KIT_TEST_TIME_LIMIT" && name != "KIT_TEST_FIXTURE_FAILURE")
			environment.push_back(entry);
	}
	environment.push_back("KIT_TEST_TIME_LIMIT=" + std::to_string(limitSeconds));
	environment.push_back("KIT_TEST_FIXTURE_FAILURE=" + failure);
	std::vector<char *> argv, envp;
	for (std::string &word : words) argv.push_back(word.data());
	argv.push_back(nullptr);
	for (std::string &entry : environment) envp.push_back(entry.data());
	envp.push_back(nullptr);

	int output[2];
	if (pipe2(output, O_CLOEXEC) != 0)
	{
		ADD_FAILURE() << "no pipe for the entry's output";
		return end;
	}
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, output[1], 1);
	posix_spawn_file_actions_adddup2(&actions, output[1], 2);
	// A process group of its own, as CTest gives none: the fixture names
	// its neighbours in it.
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
	posix_spawnattr_setpgroup(&attributes, 0);
	pid_t runner = -1;
	const auto start = std::chrono::steady_clock::now();
	const int spawned = posix_spawn(&runner, argv[0], &actions, &attributes, argv.data(), envp.data());
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attributes);
	close(output[1]);
	if (spawned != 0)
	{
		close(output[0]);
		ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
		return end;
	}
	// As CTest does: the entry is over when its output closes.  The bound is
	// only there so that a command that never ends fails this row instead
	// of hanging it.
	const auto deadline = start + std::chrono::seconds(limitSeconds + 120);
	bool closed = false;
	while (!closed)
	{
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
		if (left.count() <= 0) break;
		pollfd watched = {output[0], POLLIN, 0};
		if (poll(&watched, 1, static_cast<int>(left.count())) <= 0) continue;
		char buffer[4096];
		const ssize_t count = read(output[0], buffer, sizeof buffer);
		if (count > 0)
			end.output.append(buffer, static_cast<size_t>(count));
		else if (count == 0 || errno != EINTR)
			closed = true;
	}
	end.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
	close(output[0]);
	if (!closed) kill(-runner, SIGKILL);
	int status = 0;
	waitpid(runner, &status, 0);
	end.ended = closed;
	if (WIFEXITED(status)) end.exitStatus = WEXITSTATUS(status);

	// The fixture's lines, each "fixture <what> <value>...".
	const auto lines = [&](const std::string &marker, auto take) {
		for (size_t at = 0; (at = end.output.find(marker, at)) != std::string::npos;)
		{
			at += marker.size();
			const size_t lineEnd = end.output.find('\n', at);
			take(end.output.substr(at, lineEnd == std::string::npos ? std::string::npos : lineEnd - at));
		}
	};
	const auto pidOf = [](const std::string &text) { return static_cast<pid_t>(std::strtol(text.c_str(), nullptr, 10)); };
	// A fixture may name a process of its own that the listing names too.
	lines("fixture process ", [&](const std::string &text) {
		const auto &named = end.programProcesses;
		if (pidOf(text) <= 0 || std::find(named.begin(), named.end(), pidOf(text)) != named.end()) return;
		end.programProcesses.push_back(pidOf(text));
		end.fixtureProcesses.push_back(pidOf(text));
	});
	lines("fixture neighbour ", [&](const std::string &text) {
		if (pidOf(text) > 0) end.fixtureProcesses.push_back(pidOf(text));
	});
	lines("fixture peer ending with the program ", [&](const std::string &text) {
		if (pidOf(text) <= 0) return;
		end.endingPeer = pidOf(text);
		end.fixtureProcesses.push_back(pidOf(text));
	});
	lines("fixture file ", [&](const std::string &text) { end.peerFiles.push_back(text); });
	lines("fixture home ", [&](const std::string &text) { end.home = text; });
	for (const pid_t pid : end.fixtureProcesses)
		if (ProcessRuns(pid)) end.leftRunning.push_back(pid);
	// Nothing of a failed row outlives it either.
	if (!closed)
		for (const pid_t pid : end.leftRunning) kill(pid, SIGKILL);
	return end;
}

namespace
{

// Whether the entry's output names the failure during the given phase of
// its program: the guard's report for "hang", the runner's for the others
// (a crash may end by SIGABRT, as AddressSanitizer aborts on the fault it
// reports), and for "pass" no failure of the program at all.
bool NamesFailure(const std::string &output, const std::string &failure, const std::string &phase, int limitSeconds)
{
	const auto says = [&](const std::string &text) { return output.find(text) != std::string::npos; };
	const auto endedWith = [&](int status) {
		return says("kit_test_runner: the test program ended with status " + std::to_string(status) + " during " +
			phase + "\n");
	};
	// Under a wrapper script the script sees the signal, and ends with the
	// shell's status for it.
	const auto endedBy = [&](int signalNumber) {
		return says("kit_test_runner: the test program was ended by signal " + std::to_string(signalNumber) + " (" +
				   strsignal(signalNumber) + ") during " + phase + "\n") ||
			endedWith(128 + signalNumber);
	};
	if (failure == "hang")
		return says(phase + " did not finish within " + std::to_string(limitSeconds) + " s; the program is ended") &&
			endedWith(EXIT_FAILURE);
	if (failure == "fail") return endedWith(EXIT_FAILURE);
	if (failure == "crash") return endedBy(SIGSEGV) || endedBy(SIGABRT);
	if (failure == "abort") return endedBy(SIGABRT);
	if (failure == "kill") return endedBy(SIGKILL);
	if (failure == "pass")
		return !says("kit_test_runner: the test program ended with status") &&
			!says("kit_test_runner: the test program was ended by signal");
	return says("kit_test_runner: " + phase + " did not finish within " + std::to_string(limitSeconds + 60) +
		" s (the per-test limit and a minute); the test program and every process it started are ended");
}

// Whether the runner's status is the one the failure gives the program, or
// 1 for a program that passed and left a process running.
bool StatusFits(const std::string &failure, int status, bool leftProcesses)
{
	if (failure == "crash") return status == 128 + SIGSEGV || status == 128 + SIGABRT;
	if (failure == "abort") return status == 128 + SIGABRT;
	if (failure == "kill") return status == 128 + SIGKILL;
	if (failure == "pass") return status == (leftProcesses ? 1 : 0);
	return status == 1;
}

// The per-test limit a row of the failure runs its fixture with: short
// where the row waits for it (a hang, a stop), yet far above what a loaded
// machine takes to start the program and its peer; long where the row does
// not wait, so that the guard never comes before the failure.
int FixtureTimeLimit(const std::string &failure)
{
	if (failure == "hang") return 10;
	if (failure == "stop") return 5;
	return 300;
}

}

void PrintTo(const CommandEndCase &c, std::ostream *os)
{
	*os << c.fixture.name << " " << c.failure;
}

std::vector<CommandEndCase> CommandEndCases(const std::vector<CommandEndFixture> &fixtures)
{
	std::vector<CommandEndCase> cases;
	for (const CommandEndFixture &fixture : fixtures)
		for (const char *failure : {"hang", "fail", "crash", "abort", "kill", "pass"}) cases.push_back({fixture, failure});
	return cases;
}

std::string CommandEndCaseName(const ::testing::TestParamInfo<CommandEndCase> &info)
{
	return std::string(info.param.fixture.name) + "_" + info.param.failure;
}

void ExpectFixtureEntryEnds(const CommandEndCase &c)
{
	const int limit = FixtureTimeLimit(c.failure);
	const CommandEnd end = RunFixtureEntry(c.fixture.filter, c.failure, limit, c.fixture.wrapper);
	ASSERT_TRUE(end.ended) << "the entry's output stayed open: " << end.output;
	const bool leftProcesses = !c.fixture.peersEndWithProgram;
	EXPECT_TRUE(StatusFits(c.failure, end.exitStatus, leftProcesses))
		<< "the runner's status " << end.exitStatus << "\n" << end.output;
	EXPECT_TRUE(NamesFailure(end.output, c.failure, c.fixture.phase, limit)) << end.output;
	// The peer that ended with the program is no failure of the program's.
	EXPECT_EQ(end.output.find("ended with status " + std::to_string(endingPeerStatus) + " "), std::string::npos)
		<< end.output;
	EXPECT_EQ(end.output.find("kit_test_runner: the test program passed but left ") != std::string::npos,
		c.failure == "pass" && leftProcesses)
		<< end.output;
	EXPECT_GT(end.endingPeer, 0) << "the fixture did not reach its failure: " << end.output;
	EXPECT_FALSE(end.programProcesses.empty()) << "the fixture started no peer of its own: " << end.output;
	// What the program left is named, unless the runner's bound ended it
	// together with the program.
	if (c.failure != "stop")
	{
		for (const pid_t pid : end.programProcesses)
			EXPECT_EQ(end.output.find("ended process " + std::to_string(pid) + " (") != std::string::npos, leftProcesses)
				<< "process " << pid << "\n" << end.output;
	}
	EXPECT_TRUE(end.leftRunning.empty()) << end.output;
	for (const std::string &file : end.peerFiles)
	{
		EXPECT_FALSE(std::filesystem::exists(file)) << "the peer was killed before it was asked to end\n" << end.output;
		std::error_code ignored;
		std::filesystem::remove(file, ignored);
	}
	if (*c.fixture.wrapper)
	{
		ASSERT_FALSE(end.home.empty()) << end.output;
		EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(end.home).parent_path()))
			<< "the wrapper's folder is left\n" << end.output;
	}
	std::printf("%s %s: ended after %.1f s with status %d, %zu processes of the test, %zu left\n", c.fixture.name,
		c.failure.c_str(), static_cast<double>(end.took.count()) / 1000.0, end.exitStatus, end.fixtureProcesses.size(),
		end.leftRunning.size());
}

}
