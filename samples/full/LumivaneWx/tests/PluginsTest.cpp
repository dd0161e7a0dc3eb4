// The plug-in manager wrapper on a kit plug-in manager with the core's test
// modules: the wrappers follow additions, states and errors, and keep the
// change brackets' rules.

#include "WxTestSupport.h"
#include "PluginTestSupport.h"

#include <wxNPlugins.h>

#include <memory>
#include <string>
#include <utility>
#include <thread>
#include <vector>

namespace PluginsCases
{

using namespace Tessivar;
using namespace Tessivar::Plugins;
using PluginTest::ModuleRecipe;

namespace
{

// Opens the change brackets to the tests.
class ProbedManager : public wxNPluginManager
{
public:
	using wxNPluginManager::GetPluginsNotifier;
	using wxNPluginManager::wxNPluginManager;
};

// The codes handed to the error-report callbacks, with the message of the
// error recorded at that moment.
std::vector<std::pair<NResult, std::string>> reported;

void Report(NResult code, void *)
{
	reported.emplace_back(code, KitTest::ErrorMessage(NErrorGetLast()));
}

bool TakenElsewhere(NMonitor *pLock)
{
	bool taken = false;
	std::thread([&] {
		taken = !NMonitorTryEnter(pLock);
		if (!taken) NMonitorExit(pLock);
	}).join();
	return taken;
}

using PluginTest::Named;

class WxPluginsTest : public PluginTest::PluginFixture
{
protected:
	void SetUp() override
	{
		PluginFixture::SetUp();
		reported.clear();
		ASSERT_EQ(NErrorAddReportCallback(Report, nullptr), 0);
	}

	void TearDown() override
	{
		NErrorRemoveReportCallback(Report, nullptr);
		PluginFixture::TearDown();
	}
};

TEST_F(WxPluginsTest, ModulesAddedToTheManagerBecomePluginWrappersInOrder)
{
	CreateManager();
	HNPlugin hFirst = Add(Named(u"First"));
	auto pManager = std::make_unique<wxNPluginManager>(hManager_);
	static std::vector<wxNPlugin *> added;
	added.clear();
	pManager->AddPluginAddedHandler([](wxNPluginManager *, wxNPlugin *pPlugin, void *) { added.push_back(pPlugin); },
		nullptr);
	std::vector<HNPlugin> handles{hFirst};
	for (const char16_t *name : {u"Second", u"Third", u"Fourth"}) handles.push_back(Add(Named(name)));

	wxNPluginManager::PluginCollection *pPlugins = pManager->GetPlugins();
	ASSERT_EQ(pPlugins->GetCount(), 4);
	for (NInt i = 0; i < 4; ++i)
	{
		wxNPlugin *pPlugin = pPlugins->Get(i);
		EXPECT_EQ(pPlugin->GetHandle(), handles[i]);
		EXPECT_EQ(pPlugin->GetOwnerLink(), pManager.get());
		ASSERT_NE(pPlugin->GetModule(), nullptr);
		EXPECT_TRUE(pPlugin->GetModule()->IsKindOf(wxCLASSINFO(wxNPluginModule)));
		EXPECT_EQ(pPlugin->GetModule()->GetHandle(), PluginTest::Slots()[i].hModule);
		EXPECT_EQ(pPlugin->GetError(), nullptr);
	}
	EXPECT_EQ(added, (std::vector<wxNPlugin *>{pPlugins->Get(1), pPlugins->Get(2), pPlugins->Get(3)}));
	EXPECT_TRUE(reported.empty());

	// Disabled names are the manager's own, read on every access.
	pManager->GetDisabledPlugins()->Add(u"Third");
	ASSERT_EQ(pManager->GetDisabledPlugins()->GetCount(), 1);
	EXPECT_EQ(std::u16string(pManager->GetDisabledPlugins()->Get(0).GetBuffer()), u"Third");
	NInt count = 0;
	ASSERT_EQ(NPluginManagerGetDisabledPluginCount(hManager_, &count), 0);
	EXPECT_EQ(count, 1);

	// Nobody stays subscribed to the manager.
	pManager.reset();
	EXPECT_NE(Add(Named(u"Fifth")), nullptr);
	EXPECT_TRUE(reported.empty());
}

TEST_F(WxPluginsTest, ModuleWrappersFollowTheModuleType)
{
	EXPECT_EQ(wxNModule::FromHandle(nullptr), nullptr);
	HNPluginModule hPluginModule = PluginTest::Register(ModuleRecipe());
	std::unique_ptr<wxNModule> pPluginModule(wxNModule::FromHandle(hPluginModule));
	EXPECT_TRUE(pPluginModule->IsKindOf(wxCLASSINFO(wxNPluginModule)));
	HNModule hPlain = nullptr;
	ASSERT_EQ(NModuleCreate(&hPlain), 0);
	std::unique_ptr<wxNModule> pPlain(wxNModule::FromHandle(hPlain));
	EXPECT_FALSE(pPlain->IsKindOf(wxCLASSINFO(wxNPluginModule)));
	EXPECT_EQ(pPlain->GetHandle(), hPlain);
	pPlain.reset();
	NObjectFree(hPlain);
}

TEST_F(WxPluginsTest, ThePluginErrorFollowsItsStateChanges)
{
	CreateManager();
	ModuleRecipe recipe;
	recipe.plugResult = N_E_IO;
	HNPlugin hPlugin = Add(recipe);
	auto pManager = std::make_unique<wxNPluginManager>(hManager_);
	wxNPlugin *pPlugin = pManager->GetPlugins()->Get(0);
	EXPECT_EQ(pPlugin->GetError(), nullptr);
	ASSERT_EQ(NPluginPlug(hPlugin), 0);
	ASSERT_NE(pPlugin->GetError(), nullptr);
	EXPECT_EQ(pPlugin->GetError()->GetCode(), N_E_IO);
	EXPECT_EQ(pPlugin->GetError()->GetMessage(), wxString("Plug failed"));
	EXPECT_EQ(WxTest::ClassName(pPlugin->GetError()), "wxNIOException");
	PluginTest::Slots()[0].recipe.plugResult = 0;
	ASSERT_EQ(NPluginPlug(hPlugin), 0);
	EXPECT_EQ(pPlugin->GetError(), nullptr);
	EXPECT_FALSE(TakenElsewhere(pPlugin->GetStateLock()));
}

TEST_F(WxPluginsTest, ASecondBeginIsRefusedAndTheChangeStillEnds)
{
	CreateManager();
	auto pManager = std::make_unique<ProbedManager>(hManager_);
	NMonitor *pLock = pManager->GetPlugins()->GetLock();
	pManager->GetPluginsNotifier()->BeginChange();
	EXPECT_TRUE(TakenElsewhere(pLock));
	// The manager's own change meets the open one: its begin is refused
	// and reported, the plug-in still joins, and its end closes the change.
	Add(Named(u"Late"));
	using Reports = std::vector<std::pair<NResult, std::string>>;
	EXPECT_EQ(reported, (Reports{{N_E_INVALID_OPERATION, "Already changing"}}));
	EXPECT_EQ(pManager->GetPlugins()->GetCount(), 1);
	EXPECT_FALSE(pManager->GetPluginsNotifier()->IsChanging());
	EXPECT_FALSE(TakenElsewhere(pLock));
}

// Deleting the wrapper inside a change of the manager ends the change: the
// collection's lock is let go before the collection goes, and the manager's
// later callbacks of that change no longer reach the wrapper.
TEST_F(WxPluginsTest, DeletingTheWrapperMidChangeLetsTheLockGo)
{
	CreateManager();
	Add(Named(u"First"));
	static ProbedManager *pManager;
	static bool heldMidChange, changingAtDelete, endedAtDelete;
	pManager = new ProbedManager(hManager_);
	heldMidChange = changingAtDelete = endedAtDelete = false;
	// Registered after the wrapper's: runs inside its bracket.
	const NPluginManagerCallback deleteWrapper = [](HNPluginManager, void *) {
		if (!pManager) return;
		NMonitor *pLock = pManager->GetPlugins()->GetLock();
		heldMidChange = TakenElsewhere(pLock);
		ChangeNotifier *pNotifier = pManager->GetPluginsNotifier();
		changingAtDelete = pNotifier->IsChanging();
		// Runs in the end of the change, which lets the lock go.
		pNotifier->AddChangedHandler([](Tessivar::NObject *, void *) { endedAtDelete = true; }, nullptr);
		delete pManager;
		pManager = nullptr;
	};
	ASSERT_EQ(NPluginManagerAddPluginsChangingCallback(hManager_, deleteWrapper, nullptr), 0);
	EXPECT_NE(Add(Named(u"Second")), nullptr);
	NPluginManagerRemovePluginsChangingCallback(hManager_, deleteWrapper, nullptr);
	EXPECT_TRUE(heldMidChange);
	EXPECT_TRUE(changingAtDelete);
	EXPECT_TRUE(endedAtDelete);
	EXPECT_TRUE(reported.empty());
}

}

} // namespace PluginsCases
