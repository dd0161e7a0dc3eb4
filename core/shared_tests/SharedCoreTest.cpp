// The core as programs and plug-ins use it: this program links the shared
// NCore, and so do the plug-in libraries it loads at run time.  Their
// modules, types, class records, exceptions and errors are the host's own:
// a process has one core.

#include <NDll.h>
#include <NMemory.h>
#include <NErrorBoundary.hpp>
#include <NCore.h>
#include <NMonitor.h>
#include <NNativeObject.hpp>
#include <NObjectClass.hpp>
#include <NPluginManager.h>
#include <NPlugins.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

using namespace Tessivar;

// One plug-in library loaded for a test, unregistered and unloaded after it.
class LoadedPlugin
{
public:
	explicit LoadedPlugin(const char *path) { EXPECT_EQ(NDllCreateA(path, &hDll_), N_OK) << path; }
	~LoadedPlugin()
	{
		if (auto pRelease = Get<void (*)()>("TestPluginRelease")) pRelease();
		NObjectFree(hDll_);
	}
	LoadedPlugin(const LoadedPlugin &) = delete;
	LoadedPlugin &operator=(const LoadedPlugin &) = delete;

	template <typename TProc>
	TProc Get(const char *szName) const
	{
		void *pAddress = nullptr;
		if (!hDll_ || N_FAILED(NDllGetProcAddressA(hDll_, szName, &pAddress)))
		{
			ADD_FAILURE() << "no " << szName;
			return nullptr;
		}
		return reinterpret_cast<TProc>(pAddress);
	}

	HNModule ModuleOf() const
	{
		auto pModuleOf = Get<HNModule (*)()>("TestPluginModuleOf");
		return pModuleOf ? pModuleOf() : nullptr;
	}

private:
	HNDll hDll_ = nullptr;
};

std::string MessageOf(HNError hError)
{
	char message[256] = {};
	const NResult length = NErrorGetMessageA(hError, message, sizeof(message));
	return length < 0 ? std::string("?") : std::string(message, static_cast<size_t>(length));
}

const int hostTable[1] = {1};

NResult AcceptInterface(HNPlugin) noexcept
{
	return N_OK;
}

void Ignore(HNPlugin) noexcept {}

// A host that offers the interface the test plug-ins ask for.
class SharedCoreTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		NMonitorInit(&monitor_);
		const NInterfaceVersion versions[1] = {{{N_MAKE_VERSION(1, 0), N_MAKE_VERSION(1, 0)}, hostTable}};
		ASSERT_EQ(NPluginManagerCreate(u"SharedHost", versions, 1, u"Test", NTrue, AcceptInterface, nullptr, Ignore,
					  Ignore, Ignore, &monitor_, &hManager_),
			N_OK);
	}

	void TearDown() override
	{
		NObjectFree(hManager_);
		NMonitorDispose(&monitor_);
		NErrorClear();
	}

	NMonitor monitor_;
	HNPluginManager hManager_ = nullptr;
};

TEST_F(SharedCoreTest, ALoadedPluginIsPluggedAndItsErrorIsTheHosts)
{
	LoadedPlugin plugin(TEST_PLUGIN_FIRST);
	const HNModule hModule = plugin.ModuleOf();
	ASSERT_NE(hModule, nullptr);
	EXPECT_EQ(plugin.ModuleOf(), hModule);

	// The host's registry holds the plug-in's module, of the host's type.
	NBool isPluginModule = NFalse;
	ASSERT_EQ(NTypeIsInstance(NPluginModuleTypeOf(), hModule, &isPluginModule), N_OK);
	EXPECT_TRUE(isPluginModule);
	HNModule *arhModules = nullptr;
	NInt32 count = 0;
	ASSERT_EQ(NCoreGetModules(&arhModules, &count), N_OK);
	bool listed = false;
	for (NInt32 i = 0; i < count; ++i) listed = listed || arhModules[i] == hModule;
	NFree(arhModules);
	EXPECT_TRUE(listed);

	HNPlugin hPlugin = nullptr;
	ASSERT_EQ(NPluginManagerAddModuleW(hManager_, hModule, nullptr, &hPlugin), N_OK);
	NPluginManagerPlugAll(hManager_);
	NPluginState state = -1;
	ASSERT_EQ(NPluginGetState(hPlugin, &state), N_OK);
	EXPECT_EQ(state, npsPlugFailed);

	// Its refusal, thrown and recorded inside the plug-in, is in the host's
	// error record of the plug-in.
	NResult code = 0;
	ASSERT_EQ(NPluginGetErrorCode(hPlugin, &code), N_OK);
	EXPECT_EQ(code, N_E_INVALID_OPERATION);
	HNError hError = nullptr;
	// The plug-in keeps it; the host only looks.
	ASSERT_EQ(NPluginGetError(hPlugin, &hError), N_OK);
	ASSERT_NE(hError, nullptr);
	EXPECT_EQ(MessageOf(hError), "The test plug-in refuses to plug");
}

TEST_F(SharedCoreTest, OneTypeAndOneClassRecordPerNameAcrossLibraries)
{
	LoadedPlugin first(TEST_PLUGIN_FIRST);
	LoadedPlugin second(TEST_PLUGIN_SECOND);
	for (const LoadedPlugin *pPlugin : {&first, &second})
	{
		SCOPED_TRACE(pPlugin == &first ? "first" : "second");
		auto pNativeType = pPlugin->Get<HNType (*)()>("TestPluginNativeObjectType");
		auto pObjectType = pPlugin->Get<HNType (*)()>("TestPluginObjectType");
		auto pModuleInfo = pPlugin->Get<const NClassInfo *(*)()>("TestPluginModuleClassInfo");
		ASSERT_TRUE(pNativeType && pObjectType && pModuleInfo);
		EXPECT_EQ(pNativeType(), NNativeObjectTypeOf());
		EXPECT_EQ(pObjectType(), NObjectTypeOf());
		EXPECT_EQ(pModuleInfo(), &NModule::ClassInfo);

		// A class object made by the host over the plug-in's module is of
		// the class the plug-in knows.
		std::unique_ptr<NModule> pModule(NModule::FromHandle(pPlugin->ModuleOf()));
		ASSERT_NE(pModule, nullptr);
		EXPECT_TRUE(NClassInfoIsKindOf(pModule->GetClassInfo(), pModuleInfo()));
		EXPECT_TRUE(NClassInfoIsKindOf(pModule->GetClassInfo(), &Plugins::NPluginModule::ClassInfo));
	}
	EXPECT_NE(first.ModuleOf(), second.ModuleOf());
}

TEST_F(SharedCoreTest, AnExceptionThrownInAPluginIsCaughtByItsClass)
{
	LoadedPlugin plugin(TEST_PLUGIN_FIRST);
	auto pThrow = plugin.Get<void (*)()>("TestPluginThrow");
	ASSERT_NE(pThrow, nullptr);
	try
	{
		pThrow();
		ADD_FAILURE() << "nothing thrown";
	}
	catch (NArgumentNullException *pCaught)
	{
		NExceptionPtr pException(pCaught);
		EXPECT_EQ(pException->GetCode(), N_E_ARGUMENT_NULL);
		EXPECT_TRUE(NClassInfoIsKindOf(pException->GetClassInfo(), &NArgumentException::ClassInfo));
	}
}

}
