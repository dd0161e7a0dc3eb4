/*
 * Supplies a module whose options, name, version and procedures come from one shared, changeable
 * description. ModuleOf hands Create and the handle kept here to NModuleOf, and Create reads the
 * description when it runs, so a test has to fill it in beforehand. The remaining helpers turn a
 * module's name and the registry's list into standard containers that are easy to compare.
 */
#ifndef KIT_TEST_MODULE_H_INCLUDED
#define KIT_TEST_MODULE_H_INCLUDED

// A module for tests: what its create procedure builds is described by the
// current TestModule::recipe, and its procedures count their calls.

#include <NCore.h>
#include <NModules.h>
#include <NMemory.h>
#include <NObject.h>

#include <atomic>
#include <vector>
#include <string>

namespace TestModule
{

struct Recipe
{
	NUInt32 options = 0x24;
	NInt32 version[4] = {1, 2, 3, 4};
	const NWChar *name = u"TestModule";
	NModuleInitProc pInit = nullptr;
	NModuleInitProc pDeferredInit = nullptr;
	NModuleInitProc pThreadInit = nullptr;
	NModuleThreadUninitProc pThreadUninit = nullptr;
	NModuleUninitProc pUninit = nullptr;
};

inline Recipe recipe;
inline std::atomic<int> createCalls{0};

inline NResult Create(HNModule *phModule)
{
	// Counted before NModuleCreate, so an attempt that fails there counts as well.
	createCalls++;
	HNModule hModule = nullptr;
	NResult result = NModuleCreate(&hModule);
	if (result < 0)
		return result;
	NModuleSetOptions(hModule, recipe.options);
	NModuleSetName(hModule, recipe.name);
	NModuleSetVersionMajor(hModule, recipe.version[0]);
	NModuleSetVersionMinor(hModule, recipe.version[1]);
	NModuleSetVersionBuild(hModule, recipe.version[2]);
	NModuleSetVersionRevision(hModule, recipe.version[3]);
	NModuleSetInit(hModule, recipe.pInit);
	NModuleSetDeferredInit(hModule, recipe.pDeferredInit);
	NModuleSetThreadInit(hModule, recipe.pThreadInit);
	NModuleSetThreadUninit(hModule, recipe.pThreadUninit);
	NModuleSetUninit(hModule, recipe.pUninit);
	*phModule = hModule;
	return 0;
}

// The module-of function of a library, as every library writes it.
inline HNModule hModule;

inline HNModule ModuleOf()
{
	return NModuleOf(Create, &hModule);
}

// A negative length is an error code and gives an empty string; the buffer holds names of up to 63
// characters and their zero.
inline std::string NameOf(HNModule hModule)
{
	char name[64];
	NResult length = NModuleGetNameA(hModule, name, sizeof(name));
	return length < 0 ? std::string() : std::string(name, static_cast<size_t>(length));
}

inline std::vector<HNModule> RegisteredModules()
{
	HNModule *arhModules = nullptr;
	NInt32 count = 0;
	if (NCoreGetModules(&arhModules, &count) < 0)
		return {};
	// The handles are copied out first, because the array itself is released with NFree before
	// returning. A failed call above gives an empty list.
	std::vector<HNModule> modules(arhModules, arhModules + count);
	NFree(arhModules);
	return modules;
}

}

#endif
