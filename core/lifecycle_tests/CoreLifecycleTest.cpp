#include <KitMessages.h>
#include <KitTest.h>
#include <KitWatchdog.h>
#include <NCore.h>
#include <NErrors.h>
#include <NModules.h>

#include <unistd.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "TestModule.h"

using namespace KitMessages;

namespace {

bool CoreIsUp()
{
	HNModule *arhModules = nullptr;
	NInt32 count = 0;
	if (NCoreGetModules(&arhModules, &count) < 0)
		return false;
	NFree(arhModules);
	return true;
}

std::vector<std::string> calls;

class CoreLifecycleTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_FALSE(CoreIsUp());
		TestModule::recipe = {};
		TestModule::createCalls = 0;
		calls.clear();
	}
	void TearDown() override
	{
		// Whatever the test did, the core goes down and takes the modules along.
		for (int i = 0; i < 8 && CoreIsUp(); i++)
		{
			NCoreInit();
			NCoreUninit(NFalse);
			NCoreUninit(NFalse);
		}
		EXPECT_EQ(TestModule::hModule, nullptr);
		TestModule::hModule = nullptr;
	}
};

TEST_F(CoreLifecycleTest, InitAndUninitAreCounted)
{
	ASSERT_EQ(NCoreInit(), 0);
	ASSERT_EQ(NCoreInit(), 0);
	ASSERT_NE(TestModule::ModuleOf(), nullptr);
	EXPECT_EQ(NCoreUninit(NFalse), 0);
	EXPECT_TRUE(CoreIsUp());
	EXPECT_NE(TestModule::hModule, nullptr);
	EXPECT_EQ(NCoreUninit(NFalse), 0);
	EXPECT_FALSE(CoreIsUp());
	EXPECT_EQ(TestModule::hModule, nullptr);
	// One more clean-up than start-ups changes nothing.
	EXPECT_EQ(NCoreUninit(NFalse), 0);

	// The core comes up again, with fresh registrations.
	ASSERT_EQ(NCoreInit(), 0);
	EXPECT_NE(TestModule::ModuleOf(), nullptr);
	EXPECT_EQ(TestModule::createCalls, 2);
	EXPECT_EQ(NCoreUninit(NFalse), 0);
}

TEST_F(CoreLifecycleTest, ModulesGoDownInReverseOrderWithTheCoreLast)
{
	TestModule::recipe.pUninit = [](NBool) { calls.push_back("test module"); return N_OK; };
	ASSERT_EQ(NCoreInit(), 0);
	HNModule hCore = NCoreModuleOf();
	ASSERT_NE(TestModule::ModuleOf(), nullptr);
	EXPECT_EQ(TestModule::RegisteredModules(), (std::vector<HNModule>{hCore, TestModule::hModule}));
	// The core's own module is checked by the registry like any other.
	EXPECT_EQ(NModuleCheckInit(hCore, NTrue), 0);
	EXPECT_EQ(NCoreUninit(NFalse), 0);
	EXPECT_EQ(calls, (std::vector<std::string>{"test module"}));
	EXPECT_FALSE(CoreIsUp());
}

TEST_F(CoreLifecycleTest, ModuleOfBringsTheCoreUpAndALaterPairTakesItDown)
{
	HNModule hCore = NCoreModuleOf();
	ASSERT_NE(hCore, nullptr);
	EXPECT_TRUE(CoreIsUp());
	EXPECT_EQ(NCoreModuleOf(), hCore);
	// NCoreInit only counts now.
	ASSERT_EQ(NCoreInit(), 0);
	EXPECT_EQ(TestModule::RegisteredModules(), std::vector<HNModule>{hCore});
	EXPECT_EQ(NCoreUninit(NFalse), 0);
	EXPECT_FALSE(CoreIsUp());
}

// Start-up that runs out of memory at any point leaves nothing behind, and the
// next start-up works.
TEST_F(CoreLifecycleTest, FailedStartUpIsUndone)
{
	for (NInt successes = 0;; successes++)
	{
		SCOPED_TRACE(successes);
		NResult result;
		{
			KitTest::StderrCapture stderrText;
			KitTest::AllocationFailure failure = KitTest::AllocationFailure::After(successes);
			result = NCoreInit();
		}
		if (result == 0)
		{
			EXPECT_EQ(NCoreUninit(NFalse), 0);
			EXPECT_GT(successes, 0);
			break;
		}
		EXPECT_FALSE(CoreIsUp());
		{
			KitTest::AllocationFailure failure = KitTest::AllocationFailure::After(successes);
			EXPECT_EQ(NCoreModuleOf(), nullptr);
		}
		EXPECT_FALSE(CoreIsUp());
		ASSERT_EQ(NCoreInit(), 0);
		EXPECT_EQ(NCoreUninit(NFalse), 0);
	}
}

TEST_F(CoreLifecycleTest, RegistrationNeedsTheCore)
{
	EXPECT_EQ(TestModule::ModuleOf(), nullptr);
	EXPECT_EQ(NModuleRegister(TestModule::Create, &TestModule::hModule), N_E_INVALID_OPERATION);
	HNModule *arhModules;
	NInt32 count;
	EXPECT_EQ(NCoreGetModules(&arhModules, &count), N_E_INVALID_OPERATION);
	EXPECT_EQ(TestModule::createCalls, 0);

	// The message needs the error slots, which exist before the registry does.
	ASSERT_EQ(NErrorInitTls(), 0);
	EXPECT_EQ(NModuleRegister(TestModule::Create, &TestModule::hModule), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, CoreIsNotInitialized, nullptr);
	EXPECT_EQ(NCoreGetModules(&arhModules, &count), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, CoreIsNotInitialized, nullptr);
	NErrorClear();
	NErrorUninitTls();
}

TEST_F(CoreLifecycleTest, RacingModuleOfCallsRegisterOnce)
{
	ASSERT_EQ(NCoreInit(), 0);
	// Slow creation widens the window in which the racers meet.
	TestModule::recipe.pInit = [] {
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		return N_OK;
	};
	std::atomic<int> ready{0};
	HNModule seen[2] = {};
	std::vector<std::thread> racers;
	for (HNModule &h : seen)
		racers.emplace_back([&ready, &h] {
			ready++;
			while (ready < 2)
				std::this_thread::yield();
			h = TestModule::ModuleOf();
		});
	for (std::thread &racer : racers)
		racer.join();
	EXPECT_NE(seen[0], nullptr);
	EXPECT_EQ(seen[0], seen[1]);
	EXPECT_EQ(TestModule::createCalls, 1);
	EXPECT_EQ(TestModule::RegisteredModules().size(), 2u);
	EXPECT_EQ(NCoreUninit(NFalse), 0);
}

// The first callers of the core module's module-of function start the core
// once: one state, one core module, the same handle for all of them.
TEST_F(CoreLifecycleTest, ConcurrentFirstModuleOfStartsTheCoreOnce)
{
	constexpr int racerCount = 8;
	std::atomic<int> ready{0};
	HNModule seen[racerCount] = {};
	std::vector<std::thread> racers;
	for (HNModule &h : seen)
		racers.emplace_back([&ready, &h] {
			ready++;
			while (ready < racerCount)
				std::this_thread::yield();
			h = NCoreModuleOf();
		});
	for (std::thread &racer : racers)
		racer.join();
	ASSERT_NE(seen[0], nullptr);
	for (HNModule h : seen)
		EXPECT_EQ(h, seen[0]);
	EXPECT_EQ(TestModule::RegisteredModules(), std::vector<HNModule>{seen[0]});
	ASSERT_EQ(NCoreInit(), 0);
	EXPECT_EQ(NCoreUninit(NFalse), 0);
	EXPECT_FALSE(CoreIsUp());
}

TEST_F(CoreLifecycleTest, ThreadInitIsCountedPerThread)
{
	TestModule::recipe.pThreadInit = [] { calls.push_back("thread init"); return N_OK; };
	TestModule::recipe.pThreadUninit = [](NBool flag) { calls.push_back("thread uninit " + std::to_string(flag)); };
	ASSERT_EQ(NCoreInit(), 0);
	ASSERT_NE(TestModule::ModuleOf(), nullptr); // its thread init runs on this thread
	calls.clear();

	std::vector<std::string> seen;
	std::thread worker([&seen] {
		EXPECT_EQ(NCoreThreadInit(), 0);
		EXPECT_EQ(NCoreThreadInit(), 0);
		seen.push_back("entered: " + std::to_string(calls.size()));
		NCoreThreadUninit();
		seen.push_back("first exit: " + std::to_string(calls.size()));
		NErrorSetLastA(N_E_IO, nullptr, nullptr, 0, nullptr, NFalse);
		NCoreThreadUninit();
		// Leaving the core frees the thread's error.
		EXPECT_EQ(NErrorGetLast(), nullptr);
		NCoreThreadUninit();
	});
	worker.join();
	EXPECT_EQ(seen, (std::vector<std::string>{"entered: 1", "first exit: 1"}));
	EXPECT_EQ(calls, (std::vector<std::string>{"thread init", "thread uninit 0"}));
	EXPECT_EQ(NCoreUninit(NFalse), 0);
}

TEST_F(CoreLifecycleTest, FailingThreadInitIsReportedAndUndone)
{
	TestModule::recipe.pThreadInit = [] {
		calls.push_back("thread init");
		return calls.size() == 1 ? N_OK : N_E_NOT_SUPPORTED;
	};
	TestModule::recipe.pThreadUninit = [](NBool) { calls.push_back("thread uninit"); };
	ASSERT_EQ(NCoreInit(), 0);
	ASSERT_NE(TestModule::ModuleOf(), nullptr);
	std::thread worker([] {
		KitTest::StderrCapture stderrText;
		EXPECT_EQ(NCoreThreadInit(), N_E_NOT_SUPPORTED);
		EXPECT_NE(stderrText.Text().find("ERROR"), std::string::npos);
		// The count went back to zero: leaving does nothing more.
		NCoreThreadUninit();
	});
	worker.join();
	EXPECT_EQ(calls, (std::vector<std::string>{"thread init", "thread init", "thread uninit"}));
	EXPECT_EQ(NCoreUninit(NFalse), 0);
}

// Clean-up with other threads in the core.
class CoreUninitThreadsTest : public CoreLifecycleTest
{
};

// A thread of the test module's own, as a library keeps a worker: it enters
// the core and leaves it when the module's clean-up tells it to go.
std::thread moduleThread;
std::promise<void> leave;

NResult EndModuleThread(NBool)
{
	leave.set_value();
	moduleThread.join();
	return N_OK;
}

// The device library's clean-up frees the device managers still alive, whose
// update workers leave the core as they end: the core's clean-up must not
// hold what leaving needs.
TEST_F(CoreUninitThreadsTest, AModuleCleanUpMayWaitForAThreadThatLeavesTheCore)
{
	TestModule::recipe.pUninit = EndModuleThread;
	KitTest::Watchdog watchdog("core clean-up waiting for a module's thread", std::chrono::seconds(60));
	for (int round = 0; round < 200; round++)
	{
		SCOPED_TRACE(round);
		ASSERT_EQ(NCoreInit(), 0);
		ASSERT_NE(TestModule::ModuleOf(), nullptr);
		leave = {};
		std::promise<void> entered;
		moduleThread = std::thread([&entered, left = leave.get_future()] {
			EXPECT_EQ(NCoreThreadInit(), 0);
			entered.set_value();
			left.wait();
			NCoreThreadUninit();
		});
		entered.get_future().wait();
		EXPECT_EQ(NCoreUninit(NFalse), 0);
		EXPECT_FALSE(moduleThread.joinable());
		EXPECT_FALSE(CoreIsUp());
	}
}

// With a flag the process is about to end: the modules' uninit procedures
// run and nothing is released, so this runs in a child process of its own.
int UninitWithAFlag()
{
	TestModule::recipe.pUninit = [](NBool flag) {
		calls.push_back("uninit " + std::to_string(flag));
		return N_E_TIMEOUT;
	};
	if (NCoreInit() != 0 || !TestModule::ModuleOf())
		return 1;
	// The result is the last uninit procedure's: the core module's.
	if (NCoreUninit(NTrue) != N_OK || calls != std::vector<std::string>{"uninit 1"})
		return 2;
	// Locks, slots and module records stay; the list is empty.
	if (!CoreIsUp() || !TestModule::hModule || !NCoreModuleOf() || !TestModule::RegisteredModules().empty())
		return 3;
	return 0;
}

TEST_F(CoreLifecycleTest, UninitWithAFlagKeepsTheState)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(_exit(UninitWithAFlag()), ::testing::ExitedWithCode(0), "");
}

}
