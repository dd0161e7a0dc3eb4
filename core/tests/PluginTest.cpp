/*
 * Follows single plug-ins through their states: version selection, refusal, plugging, failure,
 * priority, incompatibility, disabling, and the loss of the module. A test creates a manager, adds
 * a module from a recipe and compares the plug-in's state with the entries in the shared Log().
 * Slots() gives access to the module stubs, both to read what a plug handed over and to alter a
 * stub's behaviour between two steps. Many requests return 0 although the plug-in was not plugged,
 * so the state has to be checked as well as the result.
 */
#include <KitMessages.h>
#include <KitTest.h>
#include <NPluginManager.h>
#include <NPlugins.h>

#include "PluginTestSupport.h"

namespace PluginCases
{

using namespace KitMessages;
using namespace KitMessages::Plugins;
using namespace PluginTest;

namespace {

class PluginStateTest : public PluginFixture
{
};

// Used only for their addresses, which differ, so a pointer comparison tells which range was
// chosen.
const int m1 = 0, m2 = 0, h1 = 0, h2 = 0;

// The ranges both sides offer, and the state, version and pair of interface pointers that must
// come out. Without a common version these are 0 and null.
struct SelectionCase
{
	const char *what;
	std::vector<NInterfaceVersion> module;
	std::vector<NInterfaceVersion> host;
	NPluginState state;
	NVersion version;
	const void *moduleInterface;
	const void *hostInterface;
};

TEST_F(PluginStateTest, SelectsTheHighestCommonVersion)
{
	// A shared version must lie in a range of each side. For 1.0-1.5 against 1.0-1.2 the highest
	// is 1.2; 1.3-1.5 starts above 1.2 and shares nothing. The last two cases differ only in the
	// module's order: 2.0 wins over 1.1 both times, so the position in the list has no influence.
	const SelectionCase cases[] = {
		{"1.0-1.1 against 1.0-1.2", {Range(0x0100, 0x0101, &m1)}, {Range(0x0100, 0x0102, &h1)}, npsUnplugged, 0x0101,
			&m1, &h1},
		{"{2.0-2.3, 1.0-1.5} against 1.0-1.2", {Range(0x0200, 0x0203, &m1), Range(0x0100, 0x0105, &m2)},
			{Range(0x0100, 0x0102, &h1)}, npsUnplugged, 0x0102, &m2, &h1},
		{"1.3-1.5 against 1.0-1.2", {Range(0x0103, 0x0105, &m1)}, {Range(0x0100, 0x0102, &h1)}, npsNoInterfaceVersion,
			0, nullptr, nullptr},
		{"{2.0-2.1, 1.0-1.1} against {1.0-1.2, 2.0}", {Range(0x0200, 0x0201, &m1), Range(0x0100, 0x0101, &m2)},
			{Range(0x0100, 0x0102, &h1), Range(0x0200, 0x0200, &h2)}, npsUnplugged, 0x0200, &m1, &h2},
		{"{1.0-1.1, 2.0-2.1} against {1.0-1.2, 2.0}", {Range(0x0100, 0x0101, &m2), Range(0x0200, 0x0201, &m1)},
			{Range(0x0100, 0x0102, &h1), Range(0x0200, 0x0200, &h2)}, npsUnplugged, 0x0200, &m1, &h2},
	};
	for (const SelectionCase &c : cases)
	{
		SCOPED_TRACE(c.what);
		HostRecipe hostRecipe;
		hostRecipe.versions = c.host;
		CreateManager(hostRecipe);
		ModuleRecipe recipe;
		recipe.versions = c.module;
		HNPlugin hPlugin = Add(recipe);
		EXPECT_EQ(StateOf(hPlugin), c.state);
		// Not a value any case expects, so the 0 of the case without a match must have been
		// written by the call.
		NVersion version = 0xFFFF;
		EXPECT_EQ(NPluginGetInterfaceVersion(hPlugin, &version), 0);
		EXPECT_EQ(version, c.version);
		const void *pInterface = nullptr;
		EXPECT_EQ(NPluginGetInterface(hPlugin, &pInterface), 0);
		EXPECT_EQ(pInterface, c.moduleInterface);
		// The host's interface can be seen only in what the plug hands to the module, so the
		// selectable cases are plugged too.
		if (c.state == npsUnplugged)
		{
			EXPECT_EQ(NPluginPlug(hPlugin), 0);
			EXPECT_EQ(StateOf(hPlugin), npsPlugged);
			EXPECT_EQ(Slots()[0].lastVersion, c.version);
			EXPECT_EQ(Slots()[0].lastHostInterface, c.hostInterface);
		}
		// The checks above read slot 0, so this round's module has to go before the next one is
		// registered.
		UnregisterAll();
	}
}

TEST_F(PluginStateTest, RefusedModulesGetFinalStates)
{
	CreateManager();
	// Never registered: not locked.
	HNPluginModule hFresh = nullptr;
	ASSERT_EQ(NPluginModuleCreate(&hFresh), 0);
	HNPlugin hPlugin = nullptr;
	ASSERT_EQ(NPluginManagerAddModuleW(hManager_, hFresh, nullptr, &hPlugin), 0);
	EXPECT_EQ(StateOf(hPlugin), npsNotPluginModule);
	// Starts as the module that was added, so the null shows that the plug-in did not keep it.
	HNPluginModule hModule = hFresh;
	EXPECT_EQ(NPluginGetModule(hPlugin, &hModule), 0);
	EXPECT_EQ(hModule, nullptr);
	char text[32];
	// Without a module there is no plug-in name, and the text form falls back to the type name.
	EXPECT_EQ(NObjectToStringA(hPlugin, nullptr, text, sizeof(text)), 7);
	EXPECT_STREQ(text, "NPlugin");
	EXPECT_TRUE(NObjectFree(hFresh));
	// A final state stays whatever is asked; without a module there is
	// nothing to plug.
	EXPECT_EQ(NPluginPlug(hPlugin), N_E_INVALID_OPERATION);
	EXPECT_EQ(StateOf(hPlugin), npsNotPluginModule);

	ModuleRecipe other;
	other.interfaceType = u"OtherHost";
	EXPECT_EQ(StateOf(Add(other)), npsInterfaceTypeMismatch);
	// The log has no check entry: both modules were refused before the host's interface check was
	// called.
	EXPECT_EQ(Log(), std::vector<std::string>());
}

TEST_F(PluginStateTest, FailedInterfaceCheckKeepsItsError)
{
	HostRecipe hostRecipe;
	hostRecipe.checkResult = N_E_NOT_IMPLEMENTED;
	CreateManager(hostRecipe);
	HNPlugin hPlugin = Add(ModuleRecipe());
	// A failed check does not fail the addition. The plug-in is listed, and the check's code and
	// error stay readable on it.
	ASSERT_NE(hPlugin, nullptr);
	EXPECT_EQ(StateOf(hPlugin), npsInterfaceCheckFailed);
	NResult code = 0;
	EXPECT_EQ(NPluginGetErrorCode(hPlugin, &code), 0);
	EXPECT_EQ(code, N_E_NOT_IMPLEMENTED);
	HNError hError = nullptr;
	EXPECT_EQ(NPluginGetError(hPlugin, &hError), 0);
	EXPECT_EQ(KitTest::ErrorMessage(hError), "Check failed");
	EXPECT_EQ(Log(), std::vector<std::string>{"Check Camera"});
}

TEST_F(PluginStateTest, FailingPlugIsRecordedAndRetried)
{
	CreateManager();
	ModuleRecipe recipe;
	recipe.plugResult = N_E_IO;
	HNPlugin hPlugin = Add(recipe);
	Log().clear();
	// The request itself succeeds and leaves no last error; the failure is recorded in the
	// plug-in's state, code and error.
	EXPECT_EQ(NPluginPlug(hPlugin), 0);
	EXPECT_NO_LAST_ERROR();
	EXPECT_EQ(StateOf(hPlugin), npsPlugFailed);
	// A failed plug is followed by the full unplug sequence, so the module's unplug function must
	// cope with a plug that did not complete. There is no "Plugged" entry.
	EXPECT_EQ(Log(), (std::vector<std::string>{"Plug Camera", "Unplugging Camera", "Unplug Camera", "Unplugged Camera"}));
	NResult code = 0;
	HNError hError = nullptr;
	EXPECT_EQ(NPluginGetErrorCode(hPlugin, &code), 0);
	EXPECT_EQ(code, N_E_IO);
	EXPECT_EQ(NPluginGetError(hPlugin, &hError), 0);
	EXPECT_EQ(KitTest::ErrorMessage(hError), "Plug failed");
	// Starts negative, so a value of 0 or more shows that a time was recorded for the failed plug
	// too.
	NTimeSpan plugTime = -1;
	EXPECT_EQ(NPluginGetPlugTime(hPlugin, &plugTime), 0);
	EXPECT_GE(plugTime, 0);

	// Re-evaluation leaves a failed plug-in alone; a plug request tries again.
	EXPECT_EQ(NPluginManagerRefresh(hManager_), 0);
	EXPECT_EQ(StateOf(hPlugin), npsPlugFailed);
	// Changes the stub already registered, so the same plug-in can succeed on the next request,
	// which also clears the old code and error.
	Slots()[0].recipe.plugResult = 0;
	Log().clear();
	EXPECT_EQ(NPluginPlug(hPlugin), 0);
	EXPECT_EQ(StateOf(hPlugin), npsPlugged);
	EXPECT_EQ(NPluginGetErrorCode(hPlugin, &code), 0);
	EXPECT_EQ(code, 0);
	EXPECT_EQ(NPluginGetError(hPlugin, &hError), 0);
	EXPECT_EQ(hError, nullptr);
	EXPECT_EQ(Log(), (std::vector<std::string>{"Plug Camera", "Plugged Camera"}));
}

TEST_F(PluginStateTest, HigherPriorityWinsAmongSameNames)
{
	CreateManager();
	ModuleRecipe low, high;
	low.priority = 0;
	high.priority = 1;
	HNPlugin hLow = Add(low);
	HNPlugin hHigh = Add(high);
	// Both are evaluated together here, so the higher priority wins although the lower one was
	// added first.
	EXPECT_EQ(NPluginManagerPlugAll(hManager_), 0);
	EXPECT_EQ(StateOf(hLow), npsOverridden);
	EXPECT_EQ(StateOf(hHigh), npsPlugged);

	// A plugged lower one holds the higher one back when that one is evaluated.
	CreateManager();
	UnregisterAll();
	hLow = Add(low);
	EXPECT_EQ(NPluginPlug(hLow), 0);
	EXPECT_EQ(StateOf(hLow), npsPlugged);
	hHigh = Add(high);
	EXPECT_EQ(NPluginPlug(hHigh), 0);
	EXPECT_EQ(StateOf(hHigh), npsOverridden);
}

TEST_F(PluginStateTest, IncompatibilityIsASubstringTest)
{
	CreateManager();
	ModuleRecipe plugged;
	plugged.name = u"Prosillica";
	// The other name is searched for in this text and need not be a whole entry: "VideoCapture"
	// and "Video" both occur inside "VgxVideoCapture", while "Audio" does not.
	plugged.incompatible = u"VgxVideoCapture";
	HNPlugin hPlugged = Add(plugged);
	ASSERT_EQ(NPluginPlug(hPlugged), 0);
	for (const char16_t *name : {u"VideoCapture", u"Video"})
	{
		ModuleRecipe recipe;
		recipe.name = name;
		HNPlugin hPlugin = Add(recipe);
		EXPECT_EQ(NPluginPlug(hPlugin), 0);
		EXPECT_EQ(StateOf(hPlugin), npsIncompatible);
	}
	ModuleRecipe unrelated;
	unrelated.name = u"Audio";
	HNPlugin hAudio = Add(unrelated);
	EXPECT_EQ(NPluginPlug(hAudio), 0);
	EXPECT_EQ(StateOf(hAudio), npsPlugged);
}

TEST_F(PluginStateTest, DisableUnplugsAndEnablePlugsAgain)
{
	CreateManager();
	HNPlugin hPlugin = Add(ModuleRecipe());
	ASSERT_EQ(NPluginPlug(hPlugin), 0);
	Log().clear();
	// Puts the plug-in's name on the manager's disabled list, which is why the count below becomes
	// 1.
	EXPECT_EQ(NPluginDisable(hPlugin), 0);
	EXPECT_EQ(StateOf(hPlugin), npsDisabled);
	EXPECT_EQ(Log(), (std::vector<std::string>{"Unplugging Camera", "Unplug Camera", "Unplugged Camera"}));
	NInt count = 0;
	EXPECT_EQ(NPluginManagerGetDisabledPluginCount(hManager_, &count), 0);
	EXPECT_EQ(count, 1);
	// Takes the name off the list again. The earlier plug request still stands, so the plug-in is
	// plugged without another call.
	EXPECT_EQ(NPluginEnable(hPlugin), 0);
	EXPECT_EQ(StateOf(hPlugin), npsPlugged);
	EXPECT_EQ(NPluginManagerGetDisabledPluginCount(hManager_, &count), 0);
	EXPECT_EQ(count, 0);
}

TEST_F(PluginStateTest, UnplugNeedsThePermission)
{
	HostRecipe hostRecipe;
	hostRecipe.allowUnplug = NFalse;
	CreateManager(hostRecipe);
	HNPlugin hPlugin = Add(ModuleRecipe());
	ASSERT_EQ(NPluginPlug(hPlugin), 0);
	EXPECT_EQ(NPluginUnplug(hPlugin), N_E_NOT_SUPPORTED);
	EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, nullptr, nullptr);
	EXPECT_EQ(StateOf(hPlugin), npsPlugged);
}

TEST_F(PluginStateTest, RefusedPermissionHoldsThePluginPending)
{
	HostRecipe hostRecipe;
	hostRecipe.hasCanPlug = true;
	hostRecipe.canPlug = false;
	CreateManager(hostRecipe);
	HNPlugin hPlugin = Add(ModuleRecipe());
	EXPECT_EQ(NPluginPlug(hPlugin), 0);
	EXPECT_EQ(StateOf(hPlugin), npsPending);
	// The refused request stays pending. Once the host's answer changes, Refresh evaluates the
	// plug-in again and plugs it without a new request.
	host.canPlug = true;
	EXPECT_EQ(NPluginManagerRefresh(hManager_), 0);
	EXPECT_EQ(StateOf(hPlugin), npsPlugged);
	EXPECT_EQ(NPluginUnplug(hPlugin), 0);
	EXPECT_EQ(StateOf(hPlugin), npsUnplugged);
}

// The parameter must point to an int that lives as long as the callback is registered.
void CountCall(HNPlugin, void *pParam)
{
	++*static_cast<int *>(pParam);
}

void LogChanging(HNPlugin hPlugin, void *)
{
	Log().push_back("changing " + std::to_string(StateOf(hPlugin)));
}

void LogChanged(HNPlugin hPlugin, void *)
{
	Log().push_back("changed " + std::to_string(StateOf(hPlugin)));
}

TEST_F(PluginStateTest, StateCallbacksBracketEachChange)
{
	CreateManager();
	HNPlugin hPlugin = Add(ModuleRecipe());
	ASSERT_EQ(NPluginAddStateChangingCallback(hPlugin, LogChanging, nullptr), 0);
	ASSERT_EQ(NPluginAddStateChangedCallback(hPlugin, LogChanged, nullptr), 0);
	Log().clear();
	EXPECT_EQ(NPluginPlug(hPlugin), 0);
	// The changing callback still sees the old state and the changed callback the new one: 64 is
	// unplugged and 128 is plugged. The module's work lies between the two.
	EXPECT_EQ(Log(), (std::vector<std::string>{"changing 64", "Plug Camera", "Plugged Camera", "changed 128"}));

	int calls = 0;
	// The same function and parameter registered twice count as two entries, and one removal takes
	// away one of them. The unplug therefore counts 1.
	ASSERT_EQ(NPluginAddStateChangedCallback(hPlugin, CountCall, &calls), 0);
	ASSERT_EQ(NPluginAddStateChangedCallback(hPlugin, CountCall, &calls), 0);
	EXPECT_EQ(NPluginRemoveStateChangedCallback(hPlugin, CountCall, &calls), 0);
	EXPECT_EQ(NPluginUnplug(hPlugin), 0);
	EXPECT_EQ(calls, 1);
	EXPECT_EQ(NPluginAddStateChangingCallback(hPlugin, nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PCallbackIsNull, nullptr);
	// The counter is local and the plug-in outlives this body, so the remaining entry must go
	// before the test returns. The second removal finds nothing and still returns 0.
	EXPECT_EQ(NPluginRemoveStateChangedCallback(hPlugin, CountCall, &calls), 0);
	EXPECT_EQ(NPluginRemoveStateChangedCallback(hPlugin, CountCall, &calls), 0);
}

TEST_F(PluginStateTest, FreedModuleUnplugsItsPlugin)
{
	CreateManager();
	HNPlugin hPlugin = Add(ModuleRecipe());
	ASSERT_EQ(NPluginPlug(hPlugin), 0);
	HNPluginModule hModule = nullptr;
	ASSERT_EQ(NPluginGetModule(hPlugin, &hModule), 0);
	Log().clear();
	// Plants an error to show that freeing a module, with all the unplugging it sets off, leaves
	// the caller's last error alone.
	NErrorSetLastA(N_E_IO, "kept", nullptr, 0, nullptr, NFalse);
	Unregister(hModule);
	EXPECT_LAST_ERROR(N_E_IO, "kept", nullptr);
	// Listed still, in the final state of a plug-in without a module, with
	// the reason.
	EXPECT_EQ(StateOf(hPlugin), npsNotPluginModule);
	NResult code = 0;
	EXPECT_EQ(NPluginGetErrorCode(hPlugin, &code), 0);
	EXPECT_EQ(code, N_E_INVALID_OPERATION);
	EXPECT_EQ(NPluginGetModule(hPlugin, &hModule), 0);
	EXPECT_EQ(hModule, nullptr);
	// The host's events run with "?" for the name, which can no longer be read. The module's own
	// unplug function is not called, so its entry is absent.
	EXPECT_EQ(Log(), (std::vector<std::string>{"Unplugging ?", "Unplugged ?"}));
	// Without a module there is no name to disable.
	EXPECT_EQ(NPluginDisable(hPlugin), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, PluginHasNoModule, nullptr);
	// A plug that cannot happen fails, and changes nothing.
	Log().clear();
	EXPECT_EQ(NPluginPlug(hPlugin), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, PluginHasNoModule, nullptr);
	EXPECT_EQ(StateOf(hPlugin), npsNotPluginModule);
	// PlugAll passes over a plug-in without a module and succeeds, whereas the direct request
	// above reports an error.
	EXPECT_EQ(NPluginManagerPlugAll(hManager_), 0);
	EXPECT_EQ(StateOf(hPlugin), npsNotPluginModule);
	EXPECT_EQ(Log(), std::vector<std::string>());
}

TEST_F(PluginStateTest, CreateChecksItsArguments)
{
	CreateManager();
	HNPluginModule hModule = Register(ModuleRecipe());
	// Any non-null handle will do here; the null after the first call shows that failure clears
	// the output.
	HNPlugin hPlugin = hModule;
	EXPECT_EQ(NPluginCreate(nullptr, hModule, nullptr, nullptr, &hPlugin), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, HPluginManagerIsNull, "hPluginManager");
	EXPECT_EQ(hPlugin, nullptr);
	EXPECT_EQ(NPluginCreate(hModule, hModule, nullptr, nullptr, &hPlugin), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, HPluginManagerTypeIsNotExpected, "hPluginManager");
	// A module and a file name exclude each other, and one of them is required: giving both fails
	// here, giving neither fails in the next call.
	EXPECT_EQ(NPluginCreate(hManager_, hModule, nullptr, u"a.so", &hPlugin), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, BothAreNotNull, nullptr);
	EXPECT_EQ(NPluginCreate(hManager_, nullptr, nullptr, nullptr, &hPlugin), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, BothAreNull, nullptr);
	EXPECT_EQ(NPluginCreate(hManager_, hModule, nullptr, nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PhPluginIsNull, "phPlugin");
	// The output pointer is null as well, but the error names the handle, so the handle is checked
	// first.
	EXPECT_EQ(NPluginGetState(nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, HPluginIsNull, "hPlugin");
	EXPECT_EQ(NPluginGetState(hManager_, nullptr), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, HPluginTypeIsNotExpected, "hPlugin");

	// A plug-in made outside a manager's list has its manager as owner.
	ASSERT_EQ(NPluginCreate(hManager_, hModule, u"dir", nullptr, &hPlugin), 0);
	EXPECT_EQ(StateOf(hPlugin), npsUnplugged);
	EXPECT_EQ(NPluginGetModule(hPlugin, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PHValueIsNull, "pHValue");
	HNObject hOwner = nullptr;
	EXPECT_EQ(NObjectGetOwner(hPlugin, &hOwner), 0);
	EXPECT_EQ(hOwner, hManager_);
	// The plug-in belongs to the manager, so it is freed through its owner.
	NObjectFreeOwned(hManager_, hPlugin);
}

}

} // namespace PluginCases
