#ifndef KIT_PYTHON_OUTPUT_H_INCLUDED
#define KIT_PYTHON_OUTPUT_H_INCLUDED

// Runs a python3 script and returns its standard output as rows of
// whitespace-separated integers, so tests can check the kit against an
// independent implementation.

#include <cstdint>
#include <string>
#include <vector>

namespace KitTest
{

std::vector<std::vector<int64_t>> PythonRows(const std::string &script);

}

#endif
