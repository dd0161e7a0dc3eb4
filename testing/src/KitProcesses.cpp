#include "KitProcesses.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <map>

#include <dirent.h>

namespace KitTest
{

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
		FILE *file = std::fopen((std::string("/proc/") + entry->d_name + "/stat").c_str(), "r");
		if (!file) continue;
		char text[512] = {};
		const size_t length = std::fread(text, 1, sizeof text - 1, file);
		std::fclose(file);
		// pid (command) state ppid pgrp ...: the command may hold spaces and ")".
		const char *pClose = std::strrchr(text, ')');
		if (!pClose || pClose + 4 > text + length) continue;
		char state = 0;
		long parent = 0, group = 0;
		if (std::sscanf(pClose + 1, " %c %ld %ld", &state, &parent, &group) == 3)
			processes.push_back({static_cast<pid_t>(pid), state, static_cast<pid_t>(parent), static_cast<pid_t>(group)});
	}
	closedir(proc);
	return processes;
}

std::vector<pid_t> Descendants(pid_t ancestor)
{
	std::map<pid_t, pid_t> parents;
	const std::vector<ProcessEntry> processes = ListProcesses();
	for (const ProcessEntry &process : processes) parents[process.pid] = process.parent;
	std::vector<pid_t> descendants;
	for (const ProcessEntry &process : processes)
	{
		if (process.state == 'Z' || process.pid == ancestor) continue;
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
	std::string command;
	if (FILE *file = std::fopen(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), "r"))
	{
		int c;
		while ((c = std::fgetc(file)) != EOF && command.size() < 200) command += c ? static_cast<char>(c) : ' ';
		std::fclose(file);
	}
	while (!command.empty() && command.back() == ' ') command.pop_back();
	return command;
}

}
