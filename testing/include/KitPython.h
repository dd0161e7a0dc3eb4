#ifndef KIT_PYTHON_H_INCLUDED
#define KIT_PYTHON_H_INCLUDED

// Runs python3 as an independent implementation to check the kit against:
// one process per call, the script from a temporary file, the input lines on
// its standard input. A run that fails (python3 missing, the script raising
// or exiting with a non-zero status) also fails the current test: an oracle
// check never passes or skips for want of its oracle.

#include <cstdint>
#include <string>
#include <vector>

namespace KitTest
{

struct PythonOutput
{
	bool succeeded = false;          // python3 ran and exited with 0
	std::vector<std::string> lines;  // standard output, without line ends
};

// The system's python3, whose packages setup installs (numpy, PIL, gi), in
// preference to whatever python3 comes first on the PATH.
const char *PythonProgram();

PythonOutput RunPython(const std::string &script, const std::vector<std::string> &inputLines = {});

// The output as rows of whitespace-separated integers (empty lines skipped).
std::vector<std::vector<int64_t>> PythonRows(const std::string &script);

}

#endif
