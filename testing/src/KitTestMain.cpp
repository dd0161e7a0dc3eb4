#include <gtest/gtest.h>
#include <NErrors.h>
#include "errors/ErrorsInit.h"

namespace
{

// Starts the core once for the whole program and cleans it up at the end,
// so that every test runs with error recording in place.
class CoreEnvironment : public ::testing::Environment
{
public:
	void SetUp() override
	{
		ASSERT_EQ(NErrorsInitialize(), N_OK);
	}

	void TearDown() override
	{
		NThreadLocalRunDestructors();
		NErrorsUninitialize();
	}
};

}

int main(int argc, char **argv)
{
	::testing::InitGoogleTest(&argc, argv);
	::testing::AddGlobalTestEnvironment(new CoreEnvironment);
	return RUN_ALL_TESTS();
}
