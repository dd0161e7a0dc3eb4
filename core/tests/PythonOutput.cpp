/*
 * Saves a script to a temporary file, runs it with python3 through a pipe and parses the printed
 * integers into rows.
 */
#include "PythonOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

namespace KitTest
{

std::vector<std::vector<int64_t>> PythonRows(const std::string &script)
{
	char path[] = "/tmp/kit-test-XXXXXX.py";
	// The 3 is the length of ".py", which has to stay behind the replaced X's.
	int fd = mkstemps(path, 3);
	EXPECT_GE(fd, 0);
	if (fd < 0) return {};
	FILE *file = fdopen(fd, "w");
	fputs(script.c_str(), file);
	fclose(file);
	// The Debian interpreter the setup installs, not whatever shim PATH finds.
	const char *python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
	std::string command = std::string(python) + " " + path;
	FILE *pipe = popen(command.c_str(), "r");
	std::string output;
	char buffer[4096];
	size_t count;
	while (pipe && (count = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, count);
	// Waits for the interpreter to end, so the script can be deleted afterwards.
	int status = pipe ? pclose(pipe) : -1;
	unlink(path);
	EXPECT_EQ(status, 0) << "python3 failed";
	std::vector<std::vector<int64_t>> rows;
	std::istringstream lines(output);
	std::string line;
	while (std::getline(lines, line))
	{
		// Parsing stops at the first word that is not an integer; blank lines add no row.
		std::istringstream fields(line);
		std::vector<int64_t> row;
		int64_t value;
		while (fields >> value) row.push_back(value);
		if (!row.empty()) rows.push_back(row);
	}
	return rows;
}

}
