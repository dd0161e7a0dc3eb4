/*
 * Drives the plug-in manager through its C functions and checks return codes, the last error,
 * plug-in states and the order of events. Apart from the test of creation arguments, each test
 * calls CreateManager first, since that puts the manager into hManager_, and then adds modules
 * built from recipes or plug-ins named by a file. Module stubs, host functions and test callbacks
 * all append to the shared Log(), so one vector shows how their steps interleave. A test therefore
 * clears the log just before the step it measures.
 */
#include <KitMessages.h>
#include <KitTest.h>
#include <NPluginManager.h>

#include "PluginTestSupport.h"

#include <filesystem>

namespace PluginManagerCases
{

using namespace KitMessages;
using namespace KitMessages::Plugins;
using namespace PluginTest;

namespace {

class PluginManagerTest : public PluginFixture
{
protected:
	// Reads the list back through the count and the indexed getter, so the result has the
	// manager's own order. The buffer takes 32 units with the terminator, so a name used here may
	// have at most 31 characters.
	std::vector<std::string> DisabledNames()
	{
		NInt count = 0;
		EXPECT_EQ(NPluginManagerGetDisabledPluginCount(hManager_, &count), 0);
		std::vector<std::string> names;
		for (NInt i = 0; i < count; ++i)
		{
			NWChar name[32];
			EXPECT_GE(NPluginManagerGetDisabledPluginW(hManager_, i, name, 32), 0);
			const std::u16string text(name);
			// Each UTF-16 unit is narrowed to one char, which keeps the text intact only for ASCII
			// names.
			names.emplace_back(text.begin(), text.end());
		}
		return names;
	}

	// One function serves both events and the parameter tells them apart. The const_cast is needed
	// because the parameter is a plain void pointer; LogManager only reads the text.
	void CountDisabledCallbacks()
	{
		NPluginManagerAddDisabledPluginsChangingCallback(hManager_, LogManager, const_cast<char *>("changing"));
		NPluginManagerAddDisabledPluginsChangedCallback(hManager_, LogManager, const_cast<char *>("changed"));
	}

	static void LogManager(HNPluginManager, void *pParam)
	{
		Log().push_back(static_cast<const char *>(pParam));
	}
};

// Resolves the link to the running executable, so the expected directory is right wherever the
// tests are built. The result has no trailing separator.
std::u16string ProgramDirectory()
{
	return std::filesystem::canonical("/proc/self/exe").parent_path().u16string();
}

TEST_F(PluginManagerTest, CreateChecksItsArgumentsInOrder)
{
	const int table = 0;
	const NInterfaceVersion versions[] = {Range(0x0100, 0x0102, &table)};
	// Starts as some non-null handle, so that the later comparison with nullptr proves that a
	// failed call clears the output.
	HNPluginManager hManager = NObjectTypeOf();
	NMonitor *pMonitor = &monitor_;
	EXPECT_EQ(NPluginManagerCreate(u"", versions, 1, nullptr, NTrue, CheckInterface, nullptr, nullptr, nullptr,
		nullptr, pMonitor, &hManager), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, SzInterfaceTypeIsNullOrEmpty, "szInterfaceType");
	EXPECT_EQ(hManager, nullptr);
	// From here several arguments are bad at once and one more is put right in each call. The
	// error names the first bad one, which pins the order: versions, version count, check
	// function, monitor, output pointer.
	EXPECT_EQ(NPluginManagerCreate(u"Host", nullptr, 1, nullptr, NTrue, nullptr, nullptr, nullptr, nullptr, nullptr,
		nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, ArInterfaceVersionsIsNull, "arInterfaceVersions");
	EXPECT_EQ(NPluginManagerCreate(u"Host", versions, 0, nullptr, NTrue, nullptr, nullptr, nullptr, nullptr, nullptr,
		nullptr, nullptr), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, InterfaceVersionCountIsLessThanOne, "interfaceVersionCount");
	EXPECT_EQ(NPluginManagerCreate(u"Host", versions, 1, nullptr, NTrue, nullptr, nullptr, nullptr, nullptr, nullptr,
		nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PCheckInterfaceIsNull, "pCheckInterface");
	EXPECT_EQ(NPluginManagerCreate(u"Host", versions, 1, nullptr, NTrue, CheckInterface, nullptr, nullptr, nullptr,
		nullptr, nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PMonitorIsNull, "pMonitor");
	EXPECT_EQ(NPluginManagerCreate(u"Host", versions, 1, nullptr, NTrue, CheckInterface, nullptr, nullptr, nullptr,
		nullptr, pMonitor, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PhPluginManagerIsNull, "phPluginManager");
}

TEST_F(PluginManagerTest, KeepsItsInterfaceInfo)
{
	CreateManager();
	NWChar text[16];
	// The getter returns the length without the terminator: "TestHost" has 8 characters.
	EXPECT_EQ(NPluginManagerGetInterfaceTypeW(hManager_, text, 16), 8);
	EXPECT_EQ(std::u16string(text), u"TestHost");
	NVersionRange range = {};
	// A null buffer of length 0 asks for the number of ranges without copying one.
	EXPECT_EQ(NPluginManagerGetInterfaceVersions(hManager_, nullptr, 0), 1);
	EXPECT_EQ(NPluginManagerGetInterfaceVersions(hManager_, &range, 1), 1);
	EXPECT_EQ(range.Highest, 0x0102);
	EXPECT_EQ(range.Lowest, 0x0100);
	NBool allows = NFalse;
	EXPECT_EQ(NPluginManagerGetAllowsUnplug(hManager_, &allows), 0);
	EXPECT_TRUE(allows);
	EXPECT_EQ(NPluginManagerGetAllowsUnplug(hManager_, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PValueIsNull, "pValue");
}

TEST_F(PluginManagerTest, PathsComeFromTheSearchDirectory)
{
	CreateManager();
	NWChar directory[4096];
	ASSERT_GT(NPluginManagerGetPluginSearchDirectoryW(hManager_, directory, 4096), 0);
	EXPECT_EQ(std::u16string(directory), ProgramDirectory());

	HNPluginModule hModule = Register(ModuleRecipe());
	HNPlugin hPlugin = nullptr;
	ASSERT_EQ(NPluginManagerAddModuleW(hManager_, hModule, u"Cameras/VgxProsillica", &hPlugin), 0);
	EXPECT_EQ(StateOf(hPlugin), npsUnplugged);
	// The recorded path is compared only after the plug, because it is the plug that hands the
	// path to the module.
	ASSERT_EQ(NPluginPlug(hPlugin), 0);
	// The manager joins directory and file name with a backslash, even after a directory written
	// with forward slashes, and leaves the slash inside the name as it is.
	EXPECT_EQ(SlotOf(hModule).lastPath, ProgramDirectory() + u"\\Cameras/VgxProsillica");
	// The buffer starts with a character in it, so a zero first unit shows that an empty string
	// was really written. A plug-in added from a module has no file name of its own, although a
	// path was given for it.
	NWChar fileName[8] = u"x";
	EXPECT_EQ(NPluginGetFileNameW(hPlugin, fileName, 8), 0);
	EXPECT_EQ(fileName[0], 0);

	// Without a file name there is no path; a new directory serves later additions.
	EXPECT_EQ(NPluginManagerSetPluginSearchDirectoryW(hManager_, u""), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, SzValueIsNullOrEmpty, "szValue");
	// This directory already ends in a separator, so none is added: "/opt/kit/" and "Vgx" give
	// "/opt/kit/Vgx".
	EXPECT_EQ(NPluginManagerSetPluginSearchDirectoryA(hManager_, "/opt/kit/"), 0);
	ModuleRecipe second;
	// The further modules need names of their own. With the name of the plugged first one they
	// would be overridden and never receive a path.
	second.name = u"Second";
	HNPluginModule hSecond = Register(second);
	ASSERT_EQ(NPluginManagerAddModuleA(hManager_, hSecond, "Vgx", &hPlugin), 0);
	ASSERT_EQ(NPluginPlug(hPlugin), 0);
	EXPECT_EQ(SlotOf(hSecond).lastPath, u"/opt/kit/Vgx");
	ModuleRecipe third;
	third.name = u"Third";
	HNPluginModule hThird = Register(third);
	ASSERT_EQ(NPluginManagerAddModuleW(hManager_, hThird, u"", &hPlugin), 0);
	ASSERT_EQ(NPluginPlug(hPlugin), 0);
	EXPECT_TRUE(SlotOf(hThird).pathWasNull);

	// hPlugin still holds the third plug-in here, so the null afterwards comes from the refused
	// call.
	EXPECT_EQ(NPluginManagerAddModuleW(hManager_, nullptr, nullptr, &hPlugin), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, HModuleIsNull, "hModule");
	EXPECT_EQ(hPlugin, nullptr);
}

TEST_F(PluginManagerTest, PluginsNamedByAFileAreListedButNotLoaded)
{
	CreateManager();
	HNPlugin hPlugin = nullptr;
	EXPECT_EQ(NPluginManagerAddPluginW(hManager_, u"", &hPlugin), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, Dll::SzFileNameIsNullOrEmpty, "szFileName");
	EXPECT_EQ(NPluginManagerAddPluginW(hManager_, u"a.so", nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PhPluginIsNull, "phPlugin");
	ASSERT_EQ(NPluginManagerAddPluginA(hManager_, "/opt/kit/VgxProsillica.so", &hPlugin), 0);
	EXPECT_EQ(StateOf(hPlugin), npsNotPluginModule);
	char fileName[64];
	// 25 is the length of the whole path: 9 for "/opt/kit/", 13 for "VgxProsillica" and 3 for
	// ".so".
	EXPECT_EQ(NPluginGetFileNameA(hPlugin, fileName, 64), 25);
	EXPECT_STREQ(fileName, "/opt/kit/VgxProsillica.so");
	NInt count = 0;
	EXPECT_EQ(NPluginManagerGetPluginCount(hManager_, &count), 0);
	// Only the one valid addition counts; the two refused calls before it left nothing in the
	// list.
	EXPECT_EQ(count, 1);
}

TEST_F(PluginManagerTest, GetPluginChecksTheOutPointerFirst)
{
	CreateManager();
	HNPlugin hPlugin = nullptr;
	// Both the index and the pointer are bad, and the error names the pointer, so that check comes
	// first.
	EXPECT_EQ(NPluginManagerGetPlugin(hManager_, -1, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PhValueIsNull, "phValue");
	EXPECT_EQ(NPluginManagerGetPlugin(hManager_, -1, &hPlugin), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, IndexIsLessThanZero, nullptr);
	// The list is empty, so even index 0 lies past its end.
	EXPECT_EQ(NPluginManagerGetPlugin(hManager_, 0, &hPlugin), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, IndexIsGreaterThanOrEqualToListCount, nullptr);
	EXPECT_EQ(NPluginManagerGetPluginCount(nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, HPluginManagerIsNull, "hPluginManager");
}

TEST_F(PluginManagerTest, DisabledNamesStaySorted)
{
	CreateManager();
	CountDisabledCallbacks();
	// Neither an index nor the -1 that stands for "nothing done", so a call that leaves it
	// unwritten is noticed.
	NInt index = -2;
	EXPECT_EQ(NPluginManagerAddDisabledPluginW(hManager_, u"Media", &index), 0);
	EXPECT_EQ(index, 0);
	EXPECT_EQ(NPluginManagerAddDisabledPluginA(hManager_, "Cisco", &index), 0);
	EXPECT_EQ(index, 0);
	// Comparison is case-sensitive and capitals sort first, so "media" is a new name and goes
	// behind "Cisco" and "Media", at index 2.
	EXPECT_EQ(NPluginManagerAddDisabledPluginW(hManager_, u"media", &index), 0);
	EXPECT_EQ(index, 2);
	// Three additions with one changing and one changed call each make 6 entries.
	EXPECT_EQ(Log().size(), 6u);
	Log().clear();
	// A duplicate is no error: the call succeeds, reports -1 and raises no callback.
	EXPECT_EQ(NPluginManagerAddDisabledPluginW(hManager_, u"Media", &index), 0);
	EXPECT_EQ(index, -1);
	EXPECT_EQ(Log(), std::vector<std::string>());
	EXPECT_EQ(DisabledNames(), (std::vector<std::string>{"Cisco", "Media", "media"}));

	EXPECT_EQ(NPluginManagerAddDisabledPluginW(hManager_, u"A;B", &index), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, SzValueContainsSemicolon, "szValue");
	EXPECT_EQ(index, -1);

	EXPECT_EQ(NPluginManagerRemoveDisabledPluginW(hManager_, u"Absent", &index), 0);
	EXPECT_EQ(index, -1);
	EXPECT_EQ(Log(), std::vector<std::string>());
	// Three names are listed, so 3 is the first index out of range. Unlike the removal of an
	// absent name, this refused call does raise both callbacks.
	EXPECT_EQ(NPluginManagerRemoveDisabledPluginAt(hManager_, 3), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, IndexIsGreaterThanOrEqualToListCount, nullptr);
	EXPECT_EQ(Log(), (std::vector<std::string>{"changing", "changed"}));
	EXPECT_EQ(NPluginManagerRemoveDisabledPluginA(hManager_, "Media", &index), 0);
	EXPECT_EQ(index, 1);
	EXPECT_EQ(DisabledNames(), (std::vector<std::string>{"Cisco", "media"}));
	EXPECT_EQ(NPluginManagerClearDisabledPlugins(hManager_), 0);
	EXPECT_EQ(DisabledNames(), std::vector<std::string>());
}

TEST_F(PluginManagerTest, WithoutUnplugPermissionNothingIsDisabled)
{
	HostRecipe hostRecipe;
	hostRecipe.allowUnplug = NFalse;
	CreateManager(hostRecipe);
	CountDisabledCallbacks();
	// Starts at -1 so that the 0 below shows the index was written. The call reports success and
	// an index, yet the list stays empty and no callback runs.
	NInt index = -1;
	EXPECT_EQ(NPluginManagerAddDisabledPluginW(hManager_, u"Media", &index), 0);
	EXPECT_EQ(index, 0);
	EXPECT_EQ(DisabledNames(), std::vector<std::string>());
	EXPECT_EQ(Log(), std::vector<std::string>());
	EXPECT_EQ(NPluginManagerUnplugAll(hManager_), N_E_NOT_SUPPORTED);
	EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, nullptr, nullptr);
}

TEST_F(PluginManagerTest, DisablingUnplugsAndFreesAnIncompatibleOne)
{
	CreateManager();
	ModuleRecipe camera, twin, video;
	// Camera's list blocks Video while Camera is plugged. The twin shares Camera's name at a lower
	// priority, so it is overridden.
	camera.incompatible = u"Video";
	twin.priority = -1;
	video.name = u"Video";
	HNPlugin hCamera = Add(camera);
	HNPlugin hTwin = Add(twin);
	HNPlugin hVideo = Add(video);
	ASSERT_EQ(NPluginManagerPlugAll(hManager_), 0);
	EXPECT_EQ(StateOf(hCamera), npsPlugged);
	EXPECT_EQ(StateOf(hTwin), npsOverridden);
	EXPECT_EQ(StateOf(hVideo), npsIncompatible);
	Log().clear();
	// Disabling goes by name and so hits both Cameras. With the plugged one gone nothing blocks
	// Video any more, and the earlier PlugAll request is carried out for it within the same call,
	// after the unplugging has finished. The index pointer may be null.
	EXPECT_EQ(NPluginManagerAddDisabledPluginW(hManager_, u"Camera", nullptr), 0);
	EXPECT_EQ(StateOf(hCamera), npsDisabled);
	EXPECT_EQ(StateOf(hTwin), npsDisabled);
	EXPECT_EQ(StateOf(hVideo), npsPlugged);
	EXPECT_EQ(Log(), (std::vector<std::string>{"Unplugging Camera", "Unplug Camera", "Unplugged Camera", "Plug Video",
		"Plugged Video"}));
}

TEST_F(PluginManagerTest, ReplugUnplugsAndPlugsTheActiveOnes)
{
	CreateManager();
	ModuleRecipe other;
	other.name = u"Other";
	HNPlugin hCamera = Add(ModuleRecipe());
	HNPlugin hOther = Add(other);
	// Only Camera is plugged, so Replug must leave Other unplugged and out of the log.
	ASSERT_EQ(NPluginPlug(hCamera), 0);
	Log().clear();
	EXPECT_EQ(NPluginManagerReplug(hManager_), 0);
	EXPECT_EQ(StateOf(hCamera), npsPlugged);
	EXPECT_EQ(StateOf(hOther), npsUnplugged);
	EXPECT_EQ(Log(), (std::vector<std::string>{"Unplugging Camera", "Unplug Camera", "Unplugged Camera", "Plug Camera",
		"Plugged Camera"}));
	EXPECT_EQ(NPluginManagerUnplugAll(hManager_), 0);
	EXPECT_EQ(StateOf(hCamera), npsUnplugged);
}

void LogAdded(HNPluginManager, HNPlugin hPlugin, void *)
{
	Log().push_back("added " + NameOf(hPlugin));
}

TEST_F(PluginManagerTest, AddingRaisesChangingAddedAndChanged)
{
	CreateManager();
	// The lambda captures nothing, which is what lets it convert to the plain function pointer the
	// callbacks take.
	static const auto logText = [](HNPluginManager, void *pParam) { Log().push_back(static_cast<const char *>(pParam)); };
	ASSERT_EQ(NPluginManagerAddPluginsChangingCallback(hManager_, logText, const_cast<char *>("changing")), 0);
	ASSERT_EQ(NPluginManagerAddPluginsChangedCallback(hManager_, logText, const_cast<char *>("changed")), 0);
	ASSERT_EQ(NPluginManagerAddPluginAddedCallback(hManager_, LogAdded, nullptr), 0);
	EXPECT_EQ(NPluginManagerAddPluginAddedCallback(hManager_, nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PCallbackIsNull, nullptr);
	HNPluginModule hModule = Register(ModuleRecipe());
	HNPlugin hPlugin = nullptr;
	Log().clear();
	ASSERT_EQ(NPluginManagerAddModuleW(hManager_, hModule, nullptr, &hPlugin), 0);
	// The host's interface check runs while the plug-in is being added: after the changing event
	// and before the added callback, which can already read the name.
	EXPECT_EQ(Log(), (std::vector<std::string>{"changing", "Check Camera", "added Camera", "changed"}));
	EXPECT_EQ(NPluginManagerRemovePluginAddedCallback(hManager_, LogAdded, nullptr), 0);
	Log().clear();
	ASSERT_EQ(NPluginManagerAddPluginW(hManager_, u"x.so", &hPlugin), 0);
	// No added entry, since that callback was removed, and no check entry, since a plug-in named
	// by a file has no module to check.
	EXPECT_EQ(Log(), (std::vector<std::string>{"changing", "changed"}));
}

TEST_F(PluginManagerTest, FreeingTheManagerDoesNotUnplugThroughIt)
{
	CreateManager();
	HNPlugin hPlugin = Add(ModuleRecipe());
	ASSERT_EQ(NPluginPlug(hPlugin), 0);
	Log().clear();
	EXPECT_TRUE(NObjectFree(hManager_));
	// The handle is dead after the free, so it is cleared to keep the fixture from using it again.
	hManager_ = nullptr;
	// The plug-in was still plugged, yet neither the host's unplug events nor the module's unplug
	// function ran.
	EXPECT_EQ(Log(), std::vector<std::string>());
}

}

} // namespace PluginManagerCases
