#include <gtest/gtest.h>
#include <KitWatchdog.h>
#include <NCore.h>
#include <NErrors.h>

namespace
{

// Starts the core once for the whole program and cleans it up at the end,
// so that every test runs with error recording and the module registry in
// place.
class CoreEnvironment : public ::testing::Environment
{
public:
	void SetUp() override
	{
		ASSERT_EQ(NCoreInit(), N_OK);
	}

	void TearDown() override
	{
		ASSERT_EQ(NCoreUninit(NFalse), N_OK);
	}
};

}

int main(int argc, char **argv)
{
	::testing::InitGoogleTest(&argc, argv);
	KitTest::WatchEveryTest();
	::testing::AddGlobalTestEnvironment(new CoreEnvironment);
	return RUN_ALL_TESTS();
}
