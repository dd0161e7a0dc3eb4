#ifndef DEVICES_EXIT_CHILD_H_INCLUDED
#define DEVICES_EXIT_CHILD_H_INCLUDED

// The child program of the exit table (ModuleExitTest): it adds a camera
// module to the device library's plug-in manager as programs do, sets
// threads going inside the library and then ends the process from where
// its case says.  The test program runs it in children of its own, and the
// Prosillica exit host (plugins/prosillica/exit_host/) runs it in a program
// that links the plug-in library at start-up.

#include <chrono>
#include <filesystem>
#include <ostream>

namespace ExitChild
{

enum class Module
{
	media,
	prosillica, // VgxProsillicaModuleOf as the program links it
	prosillicaPlugin, // VgxProsillicaModuleOf of the plug-in library loaded by name
	mobotix,
	cisco
};

enum class Activity
{
	frameReaders, // two threads start capturing and read frames
	rescan, // a thread unplugs and plugs the module
	reportCallback, // a report callback makes and frees a manager
	camerasComeAndGo, // the vendor adds and removes cameras
	everything, // all of the above the module has
	readersAndRescan // two frame readers and a rescan
};

inline void PrintTo(Activity value, std::ostream *os)
{
	const char *const names[] = {"frameReaders", "rescan", "reportCallback", "camerasComeAndGo", "everything", "readersAndRescan"};
	*os << names[static_cast<int>(value)];
}

enum class Ending
{
	exitFromMain, // the main thread calls exit
	reportCallback, // an error-report callback calls exit
	returnFromMain, // Run returns, and its caller returns from main
	otherThread, // a thread of the program's calls exit
	listener // a manager's device listener or a camera's capturing-changed listener calls exit
};

inline void PrintTo(Ending value, std::ostream *os)
{
	const char *const names[] = {"exitFromMain", "reportCallback", "returnFromMain", "otherThread", "listener"};
	*os << names[static_cast<int>(value)];
}

// The folder of the configured modules' files and the cameras' streams.
constexpr const char *folderVariable = "VGX_EXIT_TEST_FOLDER";

// Sets the module and its activity going over two Prosillica cameras of
// the simulated vendor library, then ends the program after delay from
// where ending says; returns only for Ending::returnFromMain.  A setup step
// that fails ends the process with status 10 to 19; a hang at the end ends
// it with status 1 (a watchdog of its own).  pluginFile names the plug-in
// library for Module::prosillicaPlugin.
void Run(Module module, Activity activity, Ending ending, std::chrono::milliseconds delay,
	const std::filesystem::path &folder, const char *pluginFile);

}

#endif
