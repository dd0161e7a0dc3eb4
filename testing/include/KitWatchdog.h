#ifndef KIT_WATCHDOG_H_INCLUDED
#define KIT_WATCHDOG_H_INCLUDED

// Ends the test program with a failure when a scope is not left in time: a
// test of a hang fails instead of blocking the suite.  The limit is only a
// bound for a hang, far above the scope's normal run time.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace KitTest
{

class Watchdog
{
public:
	Watchdog(std::string what, std::chrono::seconds limit);
	~Watchdog();
	Watchdog(const Watchdog &) = delete;
	Watchdog &operator=(const Watchdog &) = delete;

private:
	std::mutex mutex_;
	std::condition_variable left_;
	bool done_ = false;
	std::thread thread_;
};

}

#endif
