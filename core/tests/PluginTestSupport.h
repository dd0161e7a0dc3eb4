#ifndef KIT_PLUGIN_TEST_SUPPORT_H_INCLUDED
#define KIT_PLUGIN_TEST_SUPPORT_H_INCLUDED

// Test plug-in modules and a host around one plug-in manager.  Each module
// lives in a slot with its own Plug and Unplug procedures, which log what
// they are called with; the host's procedures log into the same list.

#include <KitTest.h>
#include <NErrors.h>
#include <NModules.h>
#include <NObject.h>
#include <NPluginManager.h>
#include <NPlugins.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace PluginTest
{

inline const int hostTable[2] = {1, 2};
inline const int moduleTable[2] = {3, 4};

// Ranges are written lowest first, as people read them.
inline NInterfaceVersion Range(NVersion lowest, NVersion highest, const void *pInterface)
{
	return {{highest, lowest}, pInterface};
}

struct ModuleRecipe
{
	std::u16string name = u"Camera";
	std::u16string interfaceType = u"TestHost";
	std::vector<NInterfaceVersion> versions{Range(0x0100, 0x0102, &moduleTable[0])};
	NInt priority = 0;
	const char16_t *incompatible = nullptr;
	NUInt32 options = 0x24;
	bool hasPlug = true;
	bool hasUnplug = true;
	NResult plugResult = 0; // what Plug returns; may be changed while registered
};

// The default recipe under another module name.
inline ModuleRecipe Named(const char16_t *name)
{
	ModuleRecipe recipe;
	recipe.name = name;
	return recipe;
}

std::vector<std::string> &Log();
std::string NameOf(HNPlugin hPlugin);

constexpr int slotCount = 8;

struct Slot
{
	ModuleRecipe recipe;
	HNModule hModule = nullptr;
	std::u16string lastPath; // what Plug was given
	bool pathWasNull = false;
	NUInt32 lastVersion = 0;
	const void *lastHostInterface = nullptr;
};

std::array<Slot, slotCount> &Slots();

// Registers a module described by recipe into the next free slot; the
// registration's result goes to *pResult.
HNPluginModule Register(const ModuleRecipe &recipe, NResult *pResult = nullptr);
// Unregisters (and so frees) the module of a slot.
void Unregister(HNPluginModule hModule);
Slot &SlotOf(HNPluginModule hModule);
void UnregisterAll();

struct HostRecipe
{
	std::vector<NInterfaceVersion> versions{Range(0x0100, 0x0102, &hostTable[0])};
	NBool allowUnplug = NTrue;
	NResult checkResult = 0;
	bool canPlug = true;
	bool hasCanPlug = false;
};

inline HostRecipe host;

// The manager's procedures, logging as "<what> <plug-in name>".
NResult CheckInterface(HNPlugin hPlugin);
NResult CanPlug(HNPlugin hPlugin, NBool *pResult);
void Plugged(HNPlugin hPlugin);
void Unplugging(HNPlugin hPlugin);
void Unplugged(HNPlugin hPlugin);

NPluginState StateOf(HNPlugin hPlugin);

// A manager per test, freed with its modules afterwards.
class PluginFixture : public ::testing::Test
{
protected:
	void SetUp() override;
	void TearDown() override;
	HNPluginManager CreateManager(const HostRecipe &recipe = HostRecipe());
	HNPlugin Add(const ModuleRecipe &recipe);

	NMonitor monitor_;
	HNPluginManager hManager_ = nullptr;
};

}

#endif
