// A program that loads the probe library (EndProbe.cpp, its path the first
// argument) and ends as its second argument says: "return" from main,
// "exit" on the main thread, "exit-on-a-thread" on another thread that uses
// the kit, "main-leaves" the main thread leaves (pthread_exit) and another
// thread that uses the kit ends the process as the last one, "unload" a
// thread that uses the kit ends and the program unloads the probe.  Built
// twice: the core started in main, and (END_HOST_CORE_STARTED) started
// before main by a linked library's constructor (CoreStarter.cpp).  Status
// 2 for bad arguments, 3 when the probe does not load, 4 when the core does
// not start.

#include <NCore.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#ifdef END_HOST_CORE_STARTED
extern "C" void CoreStarterLinked();
#endif

namespace
{

std::atomic<bool> mainLeft{false};

void UseTheKit()
{
	if (NCoreThreadInit() < 0) std::_Exit(4);
}

}

// A main thread that leaves keeps the C library's records of its
// thread-local objects, which leak detection would report at the end.
extern "C" __attribute__((visibility("default"))) int __lsan_is_turned_off()
{
	return mainLeft ? 1 : 0;
}

int main(int argc, char **argv)
{
	if (argc != 3) return 2;
#ifdef END_HOST_CORE_STARTED
	CoreStarterLinked();
#else
	if (NCoreInit() < 0) return 4;
#endif
	void *pProbe = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
	if (!pProbe) return 3;
	const std::string ending = argv[2];
	if (ending == "return") return 0;
	if (ending == "exit") std::exit(0);
	if (ending == "exit-on-a-thread")
	{
		std::thread([] {
			UseTheKit();
			std::exit(0);
		}).join();
		return 2;
	}
	if (ending == "main-leaves")
	{
		std::thread([] {
			UseTheKit();
			// Ends after the main thread left, which takes far less.
			std::this_thread::sleep_for(std::chrono::milliseconds(300));
			NCoreThreadUninit();
		}).detach();
		mainLeft = true;
		pthread_exit(nullptr);
	}
	if (ending == "unload")
	{
		std::thread([] {
			UseTheKit();
			NCoreThreadUninit();
		}).join();
		dlclose(pProbe);
		return 0;
	}
	return 2;
}
