/*
 * Pins at build time the widths handle API callers rely on.
 */
#include <gtest/gtest.h>
#include <NTypes.h>

TEST(Types, WidthsMatchTheHandleApi)
{
	static_assert(sizeof(NResult) == 4 && sizeof(NBool) == 4);
	static_assert(sizeof(NChar) == 2);
	EXPECT_EQ(sizeof(HNObject), sizeof(void *));
}
