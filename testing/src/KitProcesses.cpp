#include "KitProcesses.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <map>

#include <dirent.h>

namespace KitTest
{

namespace
{

// The state letter of a /proc stat file (0 when it cannot be read), and the
// fields that follow it.
char ReadStat(const std::string &path, pid_t *pParent = nullptr, pid_t *pGroup = nullptr)
{
	FILE *file = std::fopen(path.c_str(), "r");
	if (!file) return 0;
	char text[512] = {};
	const size_t length = std::fread(text, 1, sizeof text - 1, file);
	std::fclose(file);
	// pid (command) state ppid pgrp ...: the command may hold spaces and ")".
	const char *pClose = std::strrchr(text, ')');
	if (!pClose || pClose + 4 > text + length) return 0;
	char state = 0;
	long parent = 0, group = 0;
	if (std::sscanf(pClose + 1, " %c %ld %ld", &state, &parent, &group) != 3) return 0;
	if (pParent) *pParent = static_cast<pid_t>(parent);
	if (pGroup) *pGroup = static_cast<pid_t>(group);
	return state;
}

// The process's threads, as /proc/PID/task lists them.
std::vector<std::string> Threads(pid_t pid)
{
	std::vector<std::string> threads;
	const std::string folder = "/proc/" + std::to_string(pid) + "/task";
	if (DIR *tasks = opendir(folder.c_str()))
	{
		while (dirent *entry = readdir(tasks))
			if (entry->d_name[0] != '.') threads.push_back(folder + "/" + entry->d_name);
		closedir(tasks);
	}
	return threads;
}

// Whether a thread of the process still runs.  A process's state is that
// of its main thread, which shows 'Z' once it has ended (pthread_exit)
// while the process's other threads go on; the process has ended only when
// every thread has ('Z', or 'X' for one being let go).
bool AnyThreadRuns(pid_t pid)
{
	for (const std::string &thread : Threads(pid))
	{
		const char state = ReadStat(thread + "/stat");
		if (state && state != 'Z' && state != 'X') return true;
	}
	return false;
}

}

std::vector<ProcessEntry> ListProcesses()
{
	std::vector<ProcessEntry> processes;
	DIR *proc = opendir("/proc");
	if (!proc) return processes;
	while (dirent *entry = readdir(proc))
	{
		char *pEnd = nullptr;
		const long pid = std::strtol(entry->d_name, &pEnd, 10);
		if (*pEnd || pid <= 0) continue;
		ProcessEntry process;
		process.pid = static_cast<pid_t>(pid);
		process.state = ReadStat(std::string("/proc/") + entry->d_name + "/stat", &process.parent, &process.group);
		if (!process.state) continue;
		process.ended = process.state == 'Z' && !AnyThreadRuns(process.pid);
		processes.push_back(process);
	}
	closedir(proc);
	return processes;
}

bool ProcessRuns(pid_t pid)
{
	const char state = ReadStat("/proc/" + std::to_string(pid) + "/stat");
	return state && (state != 'Z' || AnyThreadRuns(pid));
}

std::vector<pid_t> Descendants(pid_t ancestor)
{
	std::map<pid_t, pid_t> parents;
	const std::vector<ProcessEntry> processes = ListProcesses();
	for (const ProcessEntry &process : processes) parents[process.pid] = process.parent;
	std::vector<pid_t> descendants;
	for (const ProcessEntry &process : processes)
	{
		if (process.ended || process.pid == ancestor) continue;
		// Bounded, as a table read while processes come and go may hold a loop.
		pid_t pid = process.pid;
		for (int depth = 0; depth < 256 && pid > 1; ++depth)
		{
			const auto found = parents.find(pid);
			if (found == parents.end()) break;
			pid = found->second;
			if (pid == ancestor)
			{
				descendants.push_back(process.pid);
				break;
			}
		}
	}
	return descendants;
}

std::string ProcessCommand(pid_t pid)
{
	const auto read = [](const std::string &folder) {
		std::string command;
		if (FILE *file = std::fopen((folder + "/cmdline").c_str(), "r"))
		{
			int c;
			while ((c = std::fgetc(file)) != EOF && command.size() < 200) command += c ? static_cast<char>(c) : ' ';
			std::fclose(file);
		}
		while (!command.empty() && command.back() == ' ') command.pop_back();
		return command;
	};
	std::string command = read("/proc/" + std::to_string(pid));
	// A main thread that has ended has let go of the command line; the
	// threads still running hold it.
	if (command.empty())
		for (const std::string &thread : Threads(pid))
			if (!(command = read(thread)).empty()) break;
	return command;
}

}
