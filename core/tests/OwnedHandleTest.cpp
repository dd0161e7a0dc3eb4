#include <KitOwned.h>
#include <KitTest.h>
#include <NModules.h>
#include <NObject.h>

#include <utility>

namespace OwnedHandleCases
{

namespace
{

int freed;

HNModule Counted()
{
	HNModule hModule = nullptr;
	EXPECT_EQ(NModuleCreate(&hModule), N_OK);
	EXPECT_GE(NObjectAddDisposeCallback(hModule, [](HNObject, void *) { ++freed; }, nullptr), 0);
	return hModule;
}

// The tests' owner frees each handle once, whichever way the handle leaves
// it; the sanitizers' leak check sees the rest.
TEST(OwnedHandle, FreesEachHandleOnce)
{
	freed = 0;
	{
		KitTest::OwnedHandle first(Counted());
		KitTest::OwnedHandle second(std::move(first));
		EXPECT_EQ(first, nullptr);
		EXPECT_EQ(freed, 0);
		second = KitTest::OwnedHandle(Counted());
		EXPECT_EQ(freed, 1);
		ASSERT_EQ(NModuleCreate(second.out()), N_OK);
		EXPECT_EQ(freed, 2);
		second.reset(Counted());
		const HNModule hKept = second.release();
		EXPECT_EQ(second, nullptr);
		second.reset(hKept);
		first.reset(Counted());
		EXPECT_EQ(freed, 2);
	}
	EXPECT_EQ(freed, 4);
}

}

} // namespace OwnedHandleCases
