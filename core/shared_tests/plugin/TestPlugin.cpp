// A plug-in library for the shared-core tests.  It links the shared NCore,
// as every plug-in does, offers a plug-in module through the module-of
// helper, refuses to plug with an exception of the class layer, and hands out
// what it sees of the core's types and class records, so that the host can
// check that both see the same ones.  Built twice, under two names.

#include <NErrorBoundary.hpp>
#include <NNativeObject.hpp>
#include <NPlugins.h>

namespace
{

using namespace Tessivar;

HNModule hPluginModule;

const int pluginTable[1] = {7};
// The module keeps the table, not a copy.
const NInterfaceVersion versions[1] = {{{N_MAKE_VERSION(1, 0), N_MAKE_VERSION(1, 0)}, pluginTable}};

NResult Plug(const NWChar *, NUInt32, const void *, HNPlugin) noexcept
{
	return NErrorBoundary([]() -> NResult { ThrowInvalidOperationException(u"The test plug-in refuses to plug"); });
}

void Unplug() noexcept {}

NResult Create(HNModule *phModule) noexcept
{
	HNPluginModule hModule = nullptr;
	NResult result = NPluginModuleCreate(&hModule);
	if (N_FAILED(result)) return result;
	// The options of the core module itself: a plug-in is built as the core is.
	result = NModuleSetOptions(hModule, 0x24);
	if (N_SUCCEEDED(result)) result = NModuleSetName(hModule, TEST_PLUGIN_NAME);
	if (N_SUCCEEDED(result)) result = NPluginModuleSetPluginName(hModule, TEST_PLUGIN_NAME);
	if (N_SUCCEEDED(result)) result = NPluginModuleSetInterfaceType(hModule, u"SharedHost");
	if (N_SUCCEEDED(result)) result = NPluginModuleSetInterfaceVersions(hModule, versions, 1);
	if (N_SUCCEEDED(result)) result = NPluginModuleSetPlug(hModule, Plug);
	if (N_SUCCEEDED(result)) result = NPluginModuleSetUnplug(hModule, Unplug);
	if (N_FAILED(result))
	{
		NObjectFree(hModule);
		return result;
	}
	*phModule = hModule;
	return N_OK;
}

}

N_API HNModule TestPluginModuleOf(void) noexcept
{
	return NModuleOf(Create, &hPluginModule);
}

// Before the library is unloaded: the registry must not keep its handle
// variable.
N_API void TestPluginRelease(void) noexcept
{
	NModuleUnregister(&hPluginModule);
}

N_API HNType TestPluginNativeObjectType(void) noexcept
{
	return NNativeObjectTypeOf();
}

N_API HNType TestPluginObjectType(void) noexcept
{
	return NObjectTypeOf();
}

N_API const Tessivar::NClassInfo *TestPluginModuleClassInfo(void) noexcept
{
	return &Tessivar::NModule::ClassInfo;
}

// Throws across the library boundary, as class code of one library does
// into another's.
N_EXTERN_C N_EXPORT void TestPluginThrow(void)
{
	Tessivar::ThrowArgumentNullException(u"pPlugin");
}
