#include <gtest/gtest.h>
#include <KitWatchdog.h>

// Core start-up and clean-up are what these tests are about, so unlike the
// other test programs nothing brings the core up in advance; every test
// leaves it down again.
int main(int argc, char **argv)
{
	::testing::InitGoogleTest(&argc, argv);
	KitTest::WatchEveryTest();
	return RUN_ALL_TESTS();
}
