#include "KitCommandEnd.h"
#include "KitProcesses.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

// The processes still running, by id.
std::map<pid_t, ProcessEntry> Processes()
{
	std::map<pid_t, ProcessEntry> processes;
	for (const ProcessEntry &process : ListProcesses())
		if (process.state != 'Z') processes[process.pid] = process;
	return processes;
}

bool IsDescendant(pid_t pid, pid_t ancestor, const std::map<pid_t, ProcessEntry> &processes)
{
	for (int depth = 0; depth < 64; ++depth)
	{
		const auto found = processes.find(pid);
		if (found == processes.end() || found->second.parent <= 1) return false;
		if (found->second.parent == ancestor) return true;
		pid = found->second.parent;
	}
	return false;
}

bool Running(pid_t pid)
{
	if (kill(pid, 0) != 0) return errno != ESRCH;
	// A zombie has ended; only its parent's wait is missing.
	std::string stat;
	if (FILE *file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r"))
	{
		char text[512] = {};
		stat.assign(text, std::fread(text, 1, sizeof text - 1, file));
		std::fclose(file);
	}
	const size_t close = stat.rfind(')');
	return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}

}

std::string FixtureFailure()
{
	const char *szFailure = std::getenv("KIT_TEST_FIXTURE_FAILURE");
	return szFailure ? szFailure : "";
}

void ActOutFixtureFailure()
{
	// The program's own processes and, under a wrapper, its neighbours in
	// the entry's process group (the X server of the GUI runner).
	const pid_t self = getpid(), group = getpgrp();
	const std::map<pid_t, ProcessEntry> processes = Processes();
	std::string listing;
	for (const auto &[pid, entry] : processes)
		if (pid != self && (entry.group == group || IsDescendant(pid, self, processes)))
			listing += "fixture process " + std::to_string(pid) + " " + ProcessCommand(pid) + "\n";
	std::fputs(listing.c_str(), stdout);
	std::fflush(stdout);
	const std::string failure = FixtureFailure();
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

	size_t at = 0;
	const std::string marker = "fixture process ";
	while ((at = end.output.find(marker, at)) != std::string::npos)
	{
		at += marker.size();
		const pid_t pid = static_cast<pid_t>(std::strtol(end.output.c_str() + at, nullptr, 10));
		if (pid <= 0) continue;
		end.fixtureProcesses.push_back(pid);
		if (Running(pid)) end.leftRunning.push_back(pid);
	}
	// Nothing of a failed row outlives it either.
	if (!closed)
		for (const pid_t pid : end.leftRunning) kill(pid, SIGKILL);
	return end;
}

bool NamesFailure(const std::string &output, const std::string &failure, const std::string &phase, int limitSeconds)
{
	const auto says = [&](const std::string &text) { return output.find(text) != std::string::npos; };
	// Under a wrapper script the script sees the signal, and ends with the
	// shell's status for it.
	const auto endedBy = [&](int signalNumber) {
		return says("kit_test_runner: the test program was ended by signal " + std::to_string(signalNumber) + " (" +
				   strsignal(signalNumber) + ") during " + phase + "\n") ||
			says("kit_test_runner: the test program ended with status " + std::to_string(128 + signalNumber) +
				" during " + phase + "\n");
	};
	if (failure == "hang") return says(phase + " did not finish within " + std::to_string(limitSeconds) + " s; the program is ended");
	if (failure == "crash") return endedBy(SIGSEGV) || endedBy(SIGABRT);
	if (failure == "abort") return endedBy(SIGABRT);
	if (failure == "kill") return endedBy(SIGKILL);
	return says("kit_test_runner: " + phase + " did not finish within " + std::to_string(limitSeconds + 60) +
		" s (the per-test limit and a minute); the test program and every process it started are ended");
}

int FixtureTimeLimit(const std::string &failure)
{
	if (failure == "hang") return 10;
	if (failure == "stop") return 5;
	return 300;
}

std::vector<std::string> QuickFixtureFailures()
{
	return {"hang", "crash", "abort", "kill"};
}

void ExpectFixtureEntryEnds(const std::string &name, const std::string &filter, const std::string &failure,
	const std::string &phase, const std::string &wrapper)
{
	const int limit = FixtureTimeLimit(failure);
	const CommandEnd end = RunFixtureEntry(filter, failure, limit, wrapper);
	ASSERT_TRUE(end.ended) << "the entry's output stayed open: " << end.output;
	EXPECT_NE(end.exitStatus, 0) << end.output;
	EXPECT_TRUE(NamesFailure(end.output, failure, phase, limit)) << end.output;
	EXPECT_FALSE(end.fixtureProcesses.empty()) << end.output;
	EXPECT_TRUE(end.leftRunning.empty()) << end.output;
	std::printf("%s %s: ended after %.1f s, %zu processes of the test, %zu left\n", name.c_str(), failure.c_str(),
		static_cast<double>(end.took.count()) / 1000.0, end.fixtureProcesses.size(), end.leftRunning.size());
}

}
