/*
 * Runs python3 scripts for tests and hands back what they print. RunPython puts the script and its
 * input lines in two temporary files, runs the interpreter through the shell with the input file
 * as its stdin, and returns stdout split into lines; PythonRows parses such lines as integers.
 * Failing to create a file, start the interpreter or exit with status 0 is recorded as a test
 * failure, and the caller still gets a result.
 */
#include "KitPython.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace KitTest
{

namespace
{

// A temporary file holding text, removed with the object.
class TempFile
{
public:
	TempFile(const char *pattern, const std::string &text) : path(pattern)
	{
		// mkstemp writes the unique name over the Xs in path itself, so the destructor unlinks the
		// file that was really made.
		const int fd = mkstemp(path.data());
		if (fd >= 0)
		{
			close(fd);
			std::ofstream(path) << text;
		}
		else
		{
			// An empty path marks the failure: RunPython checks for it, and the destructor then
			// unlinks nothing.
			path.clear();
		}
	}
	~TempFile() { if (!path.empty()) unlink(path.c_str()); }
	TempFile(const TempFile &) = delete;
	TempFile &operator=(const TempFile &) = delete;

	std::string path;
};

}

const char *PythonProgram()
{
	return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

PythonOutput RunPython(const std::string &script, const std::vector<std::string> &inputLines)
{
	PythonOutput result;
	std::string input;
	for (const std::string &line : inputLines) input += line + '\n';
	TempFile scriptFile("/tmp/kit-python-script-XXXXXX", script);
	TempFile inputFile("/tmp/kit-python-input-XXXXXX", input);
	if (scriptFile.path.empty() || inputFile.path.empty())
	{
		ADD_FAILURE() << "python3 oracle: cannot write its script or input to /tmp";
		return result;
	}

	// The Debian interpreter the setup installs, not whatever shim PATH finds.
	const char *python = PythonProgram();
	// Only stdin and stdout are redirected, so the script's errors go straight to the test
	// program's stderr.
	const std::string command = std::string(python) + " " + scriptFile.path + " < " + inputFile.path;
	FILE *pipe = popen(command.c_str(), "r");
	if (!pipe)
	{
		ADD_FAILURE() << "python3 oracle: cannot start " << python;
		return result;
	}
	std::string output;
	char buffer[4096];
	size_t count;
	while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, count);
	const int status = pclose(pipe);
	result.succeeded = status == 0;
	// An oracle that cannot answer leaves the kit unchecked: that fails the
	// test, it never passes or skips it.
	if (!result.succeeded)
		ADD_FAILURE() << "python3 oracle failed (wait status " << status << "); its errors are above";

	std::istringstream lines(output);
	std::string line;
	while (std::getline(lines, line))
	{
		if (!line.empty() && line.back() == '\r') line.pop_back();
		result.lines.push_back(line);
	}
	return result;
}

std::vector<std::vector<int64_t>> PythonRows(const std::string &script)
{
	std::vector<std::vector<int64_t>> rows;
	for (const std::string &line : RunPython(script).lines)
	{
		std::istringstream fields(line);
		std::vector<int64_t> row;
		// Extraction stops at the first field that is no integer: "3 4 x 5" gives the row {3, 4},
		// and "x 5" gives no row.
		int64_t value;
		while (fields >> value) row.push_back(value);
		if (!row.empty()) rows.push_back(row);
	}
	return rows;
}

}
