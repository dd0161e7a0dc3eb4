// The table of statics as a program runs it: first thing, before the kit is
// started, and once more at the end, after the kit's clean-up.  One test,
// because the table runs once in a process.

#include <gtest/gtest.h>
#include <KitWatchdog.h>

#include <LVEngine.h>
#include <LVModel.h>
#include <Lumivane.h>
#include <NCore.h>
#include <NDevices.h>
#include <NMemory.h>
#include <NModules.h>
#include <NPluginManager.h>
#include <VgxProsillica.h>
#include <wxNPlugins.h>
#include <wxNStatics.h>

#include <ShapeFeatureTemplate.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace StaticsCases
{

using namespace Tessivar;

namespace
{

std::string ModuleName(HNModule hModule)
{
	char name[64] = {};
	NModuleGetNameA(hModule, name, sizeof name);
	return name;
}

// The shape matcher's half unit is a constant of the engine, not a step.
static_assert(Tessivar::Lumivane::Internal::ShapeDistanceLimit == 4080);

TEST(WxStaticsTest, TheTableBringsEveryLibraryUpBeforeTheKitStarts)
{
	wxNStaticsInit();
	NInt count = 0;
	const wxNStatic *pStatics = wxNStaticsGet(&count);
	ASSERT_GT(count, 0);
	const NInt built = count;

	// Every library's module is there, in the table's order, although the
	// kit was not started.
	HNModule *arhModules = nullptr;
	NInt32 moduleCount = 0;
	ASSERT_EQ(NCoreGetModules(&arhModules, &moduleCount), 0);
	std::vector<std::string> modules;
	for (NInt32 i = 0; i < moduleCount; ++i) modules.push_back(ModuleName(arhModules[i]));
	NFree(arhModules);
	EXPECT_EQ(modules, (std::vector<std::string>{"NCore", "NMedia", "NMediaProc", "NBiometrics", "NDevices", "Lumivane"}));

	// The engine's types cannot register before their module: step 1 stays
	// empty, step 8 holds them.  Every later step holds a wrapper of what
	// its getter now answers at once.
	std::map<std::string, wxNObject *> engineSteps;
	for (NInt i = 0; i < count; ++i)
	{
		const wxNStatic &entry = pStatics[i];
		if (i > 0)
		{
			EXPECT_LE(pStatics[i - 1].step, entry.step) << entry.getter;
		}
		if (entry.step == 1)
		{
			EXPECT_EQ(entry.pWrapper, nullptr) << entry.getter;
			continue;
		}
		ASSERT_NE(entry.pWrapper, nullptr) << entry.getter;
		EXPECT_EQ(entry.get(), entry.pWrapper->GetHandle()) << entry.getter;
		if (entry.step == 8) engineSteps[entry.getter] = entry.pWrapper;
	}
	ASSERT_EQ(engineSteps.size(), 5u);
	EXPECT_EQ(engineSteps["LVEngineTypeOf"]->GetHandle(), LVEngineTypeOf());
	EXPECT_EQ(engineSteps["LVModelTypeOf"]->GetHandle(), LVModelTypeOf());
	EXPECT_EQ(engineSteps["LumivaneModuleOf"]->GetHandle(), LumivaneModuleOf());
	EXPECT_EQ(wxNObject::NativeType->GetHandle(), NObjectTypeOf());
	EXPECT_TRUE(engineSteps["LumivaneModuleOf"]->IsKindOf(wxCLASSINFO(wxNModule)));

	// The module factory tells plug-in modules from plain ones.
	std::unique_ptr<wxNModule> pPluginModule(wxNModule::FromHandle(VgxProsillicaModuleOf()));
	EXPECT_TRUE(pPluginModule->IsKindOf(wxCLASSINFO(Plugins::wxNPluginModule)));
	std::unique_ptr<wxNModule> pCoreModule(wxNModule::FromHandle(NCoreModuleOf()));
	EXPECT_FALSE(pCoreModule->IsKindOf(wxCLASSINFO(Plugins::wxNPluginModule)));
	pPluginModule.reset();
	pCoreModule.reset();

	// The program's own run, then the kit's clean-up, then the table's exit,
	// which leaves the kit's types and modules alone.
	ASSERT_EQ(NCoreInit(), 0);
	ASSERT_EQ(NCoreUninit(NFalse), 0);
	static std::vector<const char *> deleted;
	wxNStaticsExit([](const wxNStatic &entry) { deleted.push_back(entry.getter); });
	ASSERT_EQ(deleted.size(), static_cast<size_t>(built));
	for (NInt i = 0; i < built; ++i) EXPECT_STREQ(deleted[static_cast<size_t>(built - 1 - i)], pStatics[i].getter);
	wxNStaticsGet(&count);
	EXPECT_EQ(count, 0);
	EXPECT_EQ(wxNObject::NativeType, nullptr);
	for (NInt i = 0; i < built; ++i) EXPECT_EQ(pStatics[i].pWrapper, nullptr) << pStatics[i].getter;
}

}

} // namespace StaticsCases

// No environment starts the core here: the table runs before it.
int main(int argc, char **argv)
{
	::testing::InitGoogleTest(&argc, argv);
	KitTest::WatchEveryTest();
	return RUN_ALL_TESTS();
}
