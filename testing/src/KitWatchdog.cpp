#include "KitWatchdog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace KitTest
{

Watchdog::Watchdog(std::string what, std::chrono::seconds limit)
{
	thread_ = std::thread([this, what = std::move(what), limit] {
		std::unique_lock<std::mutex> held(mutex_);
		if (left_.wait_for(held, limit, [this] { return done_; })) return;
		// The stuck threads cannot be ended one by one: the whole program goes.
		const ::testing::TestInfo *pTest = ::testing::UnitTest::GetInstance()->current_test_info();
		std::fprintf(stderr, "%s%s%s: %s did not finish within %lld s; the program is ended\n",
			pTest ? pTest->test_suite_name() : "", pTest ? "." : "", pTest ? pTest->name() : "", what.c_str(),
			static_cast<long long>(limit.count()));
		std::fflush(stderr);
		std::_Exit(EXIT_FAILURE);
	});
}

Watchdog::~Watchdog()
{
	{
		std::lock_guard<std::mutex> held(mutex_);
		done_ = true;
	}
	left_.notify_all();
	thread_.join();
}

}
