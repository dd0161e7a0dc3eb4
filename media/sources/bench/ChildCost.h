#ifndef CHILD_COST_H_INCLUDED
#define CHILD_COST_H_INCLUDED

// What a program run to its end cost, for the benchmarks that set the kit's
// readers beside ffmpeg and ffprobe, each in a process of its own so that
// neither's memory or warm caches count for the other.

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

struct ChildCost
{
	double wall = 0, cpu = 0, faults = 0, peakKiB = 0; // seconds, seconds, minor faults, KiB
	std::string output;
};

inline double ChildSeconds(const timeval &time)
{
	return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Runs a program to its end with its standard output caught, or sent to
// /dev/null; one that cannot start or fails throws.
inline ChildCost RunChild(const std::vector<std::string> &command, bool keepOutput = true)
{
	std::vector<char *> arguments;
	for (const std::string &argument : command) arguments.push_back(const_cast<char *>(argument.c_str()));
	arguments.push_back(nullptr);
	int pipeEnds[2];
	if (pipe(pipeEnds) != 0) throw std::runtime_error("no pipe");
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	if (keepOutput) posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
	else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
	const auto started = std::chrono::steady_clock::now();
	pid_t child = 0;
	const int spawned = posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	close(pipeEnds[1]);
	ChildCost cost;
	if (spawned == 0)
	{
		char buffer[256];
		for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
			cost.output.append(buffer, static_cast<size_t>(got));
	}
	close(pipeEnds[0]);
	if (spawned != 0) throw std::runtime_error("cannot run " + command[0]);
	int status = 0;
	rusage usage{};
	if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
		throw std::runtime_error(command[0] + " failed on " + command.back());
	cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
	cost.cpu = ChildSeconds(usage.ru_utime) + ChildSeconds(usage.ru_stime);
	cost.faults = static_cast<double>(usage.ru_minflt);
	cost.peakKiB = static_cast<double>(usage.ru_maxrss);
	return cost;
}

#endif
