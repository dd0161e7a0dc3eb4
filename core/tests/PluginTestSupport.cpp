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

template <int N>
NResult Plug(const NWChar *szPath, NUInt32 version, const void *pHostInterface, HNPlugin)
{
	Slot &slot = Slots()[N];
	slot.pathWasNull = szPath == nullptr;
	slot.lastPath = szPath ? std::u16string(szPath) : std::u16string();
	slot.lastVersion = version;
	slot.lastHostInterface = pHostInterface;
	Log().push_back("Plug " + Narrow(slot.spec.name));
	if (slot.spec.plugResult < 0)
		return NErrorSetLastA(slot.spec.plugResult, "Plug failed", nullptr, 0, nullptr, NFalse);
	return 0;
}

template <int N>
void Unplug()
{
	Log().push_back("Unplug " + Narrow(Slots()[N].spec.name));
}

template <int N>
NResult Create(HNModule *phModule)
{
	const ModuleSpec &spec = Slots()[N].spec;
	HNPluginModule hModule = nullptr;
	NResult result = NPluginModuleCreate(&hModule);
	if (result < 0) return result;
	NModuleSetOptions(hModule, spec.options);
	NModuleSetName(hModule, spec.name.c_str());
	NPluginModuleSetPluginName(hModule, spec.name.c_str());
	NPluginModuleSetInterfaceType(hModule, spec.interfaceType.c_str());
	NPluginModuleSetInterfaceVersions(hModule, spec.versions.data(), static_cast<NInt>(spec.versions.size()));
	NPluginModuleSetPriority(hModule, spec.priority);
	NPluginModuleSetIncompatiblePlugins(hModule, spec.incompatible);
	NPluginModuleSetPlug(hModule, spec.hasPlug ? Plug<N> : nullptr);
	NPluginModuleSetUnplug(hModule, spec.hasUnplug ? Unplug<N> : nullptr);
	*phModule = hModule;
	return 0;
}

template <int... N>
constexpr std::array<NModuleCreateProc, slotCount> CreateProcs(std::integer_sequence<int, N...>)
{
	return {Create<N>...};
}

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

HNPluginModule Register(const ModuleSpec &spec, NResult *pResult)
{
	for (int i = 0; i < slotCount; ++i)
	{
		Slot &slot = Slots()[i];
		if (slot.hModule) continue;
		slot = Slot();
		slot.spec = spec;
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
	host = HostSpec();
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

HNPluginManager PluginFixture::CreateManager(const HostSpec &spec)
{
	host = spec;
	NObjectFree(hManager_);
	hManager_ = nullptr;
	EXPECT_EQ(NPluginManagerCreate(u"TestHost", spec.versions.data(), static_cast<NInt>(spec.versions.size()), u"Vgx",
		spec.allowUnplug, CheckInterface, spec.hasCanPlug ? CanPlug : nullptr, Plugged, Unplugging, Unplugged,
		&monitor_, &hManager_), 0);
	return hManager_;
}

HNPlugin PluginFixture::Add(const ModuleSpec &spec)
{
	if (!hManager_) CreateManager(host);
	NResult result = 0;
	HNPluginModule hModule = Register(spec, &result);
	EXPECT_EQ(result, 0) << KitTest::ErrorMessage(NErrorGetLast());
	HNPlugin hPlugin = nullptr;
	EXPECT_EQ(NPluginManagerAddModuleW(hManager_, hModule, nullptr, &hPlugin), 0);
	return hPlugin;
}

}
