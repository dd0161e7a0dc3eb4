// The core's clean-up while the program still holds device managers: the
// device library's own clean-up frees them, and with them the update worker
// and its window thread, which leave the core as they end.

#include <gtest/gtest.h>
#include <KitWatchdog.h>
#include <NCameraMan.h>
#include <NCore.h>
#include <NDeviceManager.h>
#include <NDevices.h>
#include <NErrors.h>

#include <chrono>
#include <string>

namespace
{

TEST(DevicesUninitThreadsTest, TheCoreCleanUpFreesTheManagersStillAlive)
{
	const struct
	{
		const char *left;
		NResult (*make)();
	} cases[] = {
		{"a camera manager", [] { return CameraManInitialize(); }},
		{"a device manager that updates itself",
			[] {
				HNDeviceManager hManager = nullptr;
				return NDeviceManagerCreate(ndtCamera, NTrue, NTrue, &hManager);
			}},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.left);
		KitTest::Watchdog watchdog(std::string("the core's clean-up with ") + c.left + " left", std::chrono::seconds(60));
		for (int round = 0; round < 100; ++round)
		{
			SCOPED_TRACE(round);
			ASSERT_EQ(NCoreInit(), N_OK);
			ASSERT_GE(c.make(), 0);
			ASSERT_EQ(NCoreUninit(NFalse), N_OK);
		}
	}
}

}
