#include <gtest/gtest.h>
#include <KitWatchdog.h>

// The core's clean-up with the device library in use is what these tests are
// about, so unlike the other test programs nothing brings the core up in
// advance; every test leaves it down again.
int main(int argc, char **argv)
{
	::testing::InitGoogleTest(&argc, argv);
	KitTest::WatchEveryTest();
	return RUN_ALL_TESTS();
}
