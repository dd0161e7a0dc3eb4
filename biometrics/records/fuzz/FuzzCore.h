#ifndef FUZZ_CORE_H_INCLUDED
#define FUZZ_CORE_H_INCLUDED

// Every fuzz target that makes kit objects starts the core once, as a
// program does: without it no type registers and every input fails at
// once, unexplored.

#include <NCore.h>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	if (NCoreInit() < 0) abort();
	return 0;
}

#endif
