/*
 * Builds fake plug-in modules at run time and hosts them under one plug-in manager, so that tests
 * steer results through recipes and read back the order of calls. Register copies a recipe into a
 * free slot and hands the library that slot's Create procedure, which turns the recipe into a
 * module. Module and host procedures append to one shared log, and CheckInterface and CanPlug take
 * their answers from the global host recipe when they are called. SetUp resets the log and that
 * recipe; TearDown frees the manager before the modules.
 */
#include "PluginTestSupport.h"

#include <NMemory.h>

namespace PluginTest
{

std::vector<std::string> &Log();

namespace
{

std::string Narrow(const std::u16string &text)
{
	return std::string(text.begin(), text.end());
}

// A plain function pointer carries no state, so the slot number is a template argument and each
// slot gets its own instantiation.
template <int N>
NResult Plug(const NWChar *szPath, NUInt32 version, const void *pHostInterface, HNPlugin)
{
	Slot &slot = Slots()[N];
	// A null path and an empty one both leave lastPath empty; this flag tells them apart.
	slot.pathWasNull = szPath == nullptr;
	slot.lastPath = szPath ? std::u16string(szPath) : std::u16string();
	slot.lastVersion = version;
	slot.lastHostInterface = pHostInterface;
	Log().push_back("Plug " + Narrow(slot.recipe.name));
	if (slot.recipe.plugResult < 0)
		return NErrorSetLastA(slot.recipe.plugResult, "Plug failed", nullptr, 0, nullptr, NFalse);
	return 0;
}

template <int N>
void Unplug()
{
	Log().push_back("Unplug " + Narrow(Slots()[N].recipe.name));
}

template <int N>
NResult Create(HNModule *phModule)
{
	const ModuleRecipe &recipe = Slots()[N].recipe;
	HNPluginModule hModule = nullptr;
	NResult result = NPluginModuleCreate(&hModule);
	if (result < 0) return result;
	NModuleSetOptions(hModule, recipe.options);
	NModuleSetName(hModule, recipe.name.c_str());
	NPluginModuleSetPluginName(hModule, recipe.name.c_str());
	NPluginModuleSetInterfaceType(hModule, recipe.interfaceType.c_str());
	NPluginModuleSetInterfaceVersions(hModule, recipe.versions.data(), static_cast<NInt>(recipe.versions.size()));
	NPluginModuleSetPriority(hModule, recipe.priority);
	NPluginModuleSetIncompatiblePlugins(hModule, recipe.incompatible);
	NPluginModuleSetPlug(hModule, recipe.hasPlug ? Plug<N> : nullptr);
	NPluginModuleSetUnplug(hModule, recipe.hasUnplug ? Unplug<N> : nullptr);
	*phModule = hModule;
	return 0;
}

template <int... N>
constexpr std::array<NModuleCreateProc, slotCount> CreateProcs(std::integer_sequence<int, N...>)
{
	return {Create<N>...};
}

// Entry i is Create<i>, which reads slot i. Register relies on this pairing when it uses one index
// for both.
constexpr auto createProcs = CreateProcs(std::make_integer_sequence<int, slotCount>());

void LogCall(const char *what, HNPlugin hPlugin)
{
	Log().push_back(std::string(what) + " " + NameOf(hPlugin));
}

}

std::vector<std::string> &Log()
{
	static std::vector<std::string> log;
	return log;
}

std::array<Slot, slotCount> &Slots()
{
	static std::array<Slot, slotCount> slots;
	return slots;
}

std::string NameOf(HNPlugin hPlugin)
{
	HNPluginModule hModule = nullptr;
	if (NPluginGetModule(hPlugin, &hModule) < 0 || !hModule) return "?";
	char name[64];
	const NResult length = NPluginModuleGetPluginNameA(hModule, name, sizeof(name));
	return length < 0 ? "?" : std::string(name, static_cast<size_t>(length));
}

HNPluginModule Register(const ModuleRecipe &recipe, NResult *pResult)
{
	for (int i = 0; i < slotCount; ++i)
	{
		Slot &slot = Slots()[i];
		// A slot counts as free while its module handle is null.
		if (slot.hModule) continue;
		// Drops what an earlier module's Plug recorded. The recipe must be stored before
		// registration, because Create reads it from the slot.
		slot = Slot();
		slot.recipe = recipe;
		const NResult result = NModuleRegister(createProcs[i], &slot.hModule);
		if (pResult) *pResult = result;
		return slot.hModule;
	}
	ADD_FAILURE() << "no free module slot";
	return nullptr;
}

Slot &SlotOf(HNPluginModule hModule)
{
	for (Slot &slot : Slots())
		if (slot.hModule == hModule) return slot;
	// Gives the caller a valid reference to go on with after the failure is reported.
	static Slot none;
	ADD_FAILURE() << "not a test module";
	return none;
}

void Unregister(HNPluginModule hModule)
{
	NModuleUnregister(&SlotOf(hModule).hModule);
}

void UnregisterAll()
{
	for (Slot &slot : Slots())
		NModuleUnregister(&slot.hModule);
}

NResult CheckInterface(HNPlugin hPlugin)
{
	LogCall("Check", hPlugin);
	if (host.checkResult < 0) return NErrorSetLastA(host.checkResult, "Check failed", nullptr, 0, nullptr, NFalse);
	return 0;
}

NResult CanPlug(HNPlugin, NBool *pResult)
{
	*pResult = host.canPlug ? NTrue : NFalse;
	return 0;
}

void Plugged(HNPlugin hPlugin)
{
	LogCall("Plugged", hPlugin);
}

void Unplugging(HNPlugin hPlugin)
{
	LogCall("Unplugging", hPlugin);
}

void Unplugged(HNPlugin hPlugin)
{
	LogCall("Unplugged", hPlugin);
}

NPluginState StateOf(HNPlugin hPlugin)
{
	NPluginState state = -1;
	EXPECT_EQ(NPluginGetState(hPlugin, &state), 0);
	return state;
}

void PluginFixture::SetUp()
{
	// The host recipe is global, so without this reset one test's changes would reach the next.
	host = HostRecipe();
	Log().clear();
	NMonitorInit(&monitor_);
}

void PluginFixture::TearDown()
{
	NObjectFree(hManager_);
	UnregisterAll();
	NMonitorDispose(&monitor_);
	NErrorClear();
}

HNPluginManager PluginFixture::CreateManager(const HostRecipe &recipe)
{
	// CheckInterface and CanPlug read this copy. Add may pass host itself, and the self-assignment
	// then changes nothing.
	host = recipe;
	NObjectFree(hManager_);
	// Keeps TearDown from freeing the old manager again if the creation below fails.
	hManager_ = nullptr;
	EXPECT_EQ(NPluginManagerCreate(u"TestHost", recipe.versions.data(), static_cast<NInt>(recipe.versions.size()), u"Vgx",
		recipe.allowUnplug, CheckInterface, recipe.hasCanPlug ? CanPlug : nullptr, Plugged, Unplugging, Unplugged,
		&monitor_, &hManager_), 0);
	return hManager_;
}

HNPlugin PluginFixture::Add(const ModuleRecipe &recipe)
{
	// A test may therefore edit host before its first Add and skip CreateManager.
	if (!hManager_) CreateManager(host);
	NResult result = 0;
	HNPluginModule hModule = Register(recipe, &result);
	EXPECT_EQ(result, 0) << KitTest::ErrorMessage(NErrorGetLast());
	HNPlugin hPlugin = nullptr;
	EXPECT_EQ(NPluginManagerAddModuleW(hManager_, hModule, nullptr, &hPlugin), 0);
	return hPlugin;
}

}
