/*
 * Checks that the plug-in class objects follow what happens to the core objects behind them:
 * plug-ins added, errors kept, states changed, names disabled. A state change is bracketed by
 * callbacks that hold the object's lock, and the lock tests probe it from a second thread to see
 * whether others are shut out. One case needs a change in the middle of a subscription; it arms a
 * shared record that the wrapped subscription function reads, and must do so before it creates the
 * class object. The last cases drive ChangeNotifier directly, with a module as sender.
 */
#include <KitClassTest.h>
#include <KitMessages.h>
#include <KitTest.h>
#include <NPluginClasses.hpp>

#include "PluginTestSupport.h"

#include <memory>
#include <chrono>
#include <future>
#include <thread>

namespace PluginClassesCases
{

using namespace Tessivar;
using namespace Tessivar::Plugins;
using KitClassTest::Catch;
using KitClassTest::Text;
using PluginTest::ModuleRecipe;

// The test program links with the state-changing subscription wrapped (see
// core/CMakeLists.txt), so that a test can run a whole state change on
// another thread at the moment an object subscribes to it.
extern "C" NResult __real_NPluginAddStateChangingCallback(HNPlugin hPlugin, NPluginStateCallback pCallback,
	void *pParam) noexcept;

namespace
{

// Shared between the wrapped function, the probe and one test. armed lets a single subscription
// trigger the change, changed tells whether the unplug succeeded, and pSubscriber must be set
// before the probe runs because the probe reads its lock.
struct ChangeOnSubscribe
{
	bool armed = false;
	bool changed = false;
	bool heldDuringChange = false;
	PluginStateSubscription *pSubscriber = nullptr;
};

ChangeOnSubscribe changeOnSubscribe;

// Runs after the subscriber's own callback, inside the bracket it opens.
void ProbeSubscriberLock(HNPlugin, void *)
{
	NMonitor *pLock = changeOnSubscribe.pSubscriber->GetLock();
	// A new thread tries the lock and, if it gets it, gives it back on that same thread. The join
	// makes sure the result is written before the callback returns.
	std::thread([pLock] {
		changeOnSubscribe.heldDuringChange = !NMonitorTryEnter(pLock);
		if (!changeOnSubscribe.heldDuringChange) NMonitorExit(pLock);
	}).join();
}

}

// Subscribes for real first, so that the subscriber's callback is registered ahead of the probe.
// If armed, it then runs a whole unplug before returning, while the subscribing object is still in
// the middle of its own set-up.
extern "C" NResult __wrap_NPluginAddStateChangingCallback(HNPlugin hPlugin, NPluginStateCallback pCallback,
	void *pParam) noexcept
{
	const NResult result = __real_NPluginAddStateChangingCallback(hPlugin, pCallback, pParam);
	if (result < 0 || !changeOnSubscribe.armed) return result;
	// Disarmed before the change starts, so any further subscription passes straight through.
	changeOnSubscribe.armed = false;
	// Valid only while the subscriber passes exactly a PluginStateSubscription pointer as its
	// parameter, since a cast from void pointer adjusts nothing.
	changeOnSubscribe.pSubscriber = static_cast<PluginStateSubscription *>(pParam);
	if (__real_NPluginAddStateChangingCallback(hPlugin, ProbeSubscriberLock, nullptr) < 0) return result;
	// The join waits for the complete change. If the subscribing thread held a lock that the
	// change needs, neither thread could go on.
	std::thread([hPlugin] { changeOnSubscribe.changed = NPluginUnplug(hPlugin) == 0; }).join();
	NPluginRemoveStateChangingCallback(hPlugin, ProbeSubscriberLock, nullptr);
	return result;
}

namespace
{

using PluginClassesTest = PluginTest::PluginFixture;
using PluginTest::Named;

TEST_F(PluginClassesTest, ModuleHandlesBecomeTheirClass)
{
	HNPluginModule hPluginModule = PluginTest::Register(ModuleRecipe());
	std::unique_ptr<NModule> pModule(NModule::FromHandle(hPluginModule));
	EXPECT_EQ(pModule->GetClassInfo(), &NPluginModule::ClassInfo);
	HNModule hPlain = nullptr;
	ASSERT_EQ(NModuleCreate(&hPlain), 0);
	std::unique_ptr<NModule> pPlain(NModule::FromHandle(hPlain));
	EXPECT_EQ(pPlain->GetClassInfo(), &NModule::ClassInfo);
	// The wrapper does not own the handle, so it goes first and the core module is freed
	// separately.
	pPlain.reset();
	NObjectFree(hPlain);
}

TEST_F(PluginClassesTest, ManagerListsExistingAndAddedPlugins)
{
	CreateManager();
	HNPlugin hFirst = Add(Named(u"First"));
	HNPlugin hSecond = Add(Named(u"Second"));
	// Created after two plug-ins were added, so those come from the existing list, while the third
	// one reaches the collection through a notification.
	std::unique_ptr<NPluginManager> pManager(NPluginManager::FromHandle(hManager_));
	NPluginManager::PluginCollection *pPlugins = pManager->GetPlugins();
	ASSERT_EQ(pPlugins->GetCount(), 2);
	EXPECT_EQ(pPlugins->Get(0)->GetHandle(), hFirst);
	EXPECT_EQ(pPlugins->Get(1)->GetHandle(), hSecond);
	EXPECT_EQ(pPlugins->Get(0)->GetOwner(), pManager.get());
	EXPECT_EQ(pPlugins->Get(1)->GetModule()->GetHandle(), PluginTest::Slots()[1].hModule);
	NPlugin *pFirst = pPlugins->Get(0);

	// Static so that the captureless handler can reach it, and cleared because its contents would
	// survive a repeated run.
	static std::vector<NPlugin *> added;
	added.clear();
	pManager->AddPluginAddedHandler([](NPluginManager *, NPlugin *pPlugin, void *) { added.push_back(pPlugin); },
		nullptr);
	HNPlugin hThird = Add(Named(u"Third"));
	ASSERT_EQ(pPlugins->GetCount(), 3);
	EXPECT_EQ(pPlugins->Get(2)->GetHandle(), hThird);
	EXPECT_EQ(pPlugins->Get(2)->GetOwner(), pManager.get());
	EXPECT_EQ(added, std::vector<NPlugin *>{pPlugins->Get(2)});
	// The plug-ins are the manager's: rebuilding keeps their objects.
	pPlugins->Refresh();
	EXPECT_EQ(pPlugins->Get(0), pFirst);

	// Nobody is left subscribed to the manager afterwards.
	pManager.reset();
	HNPlugin hFourth = Add(Named(u"Fourth"));
	EXPECT_NE(hFourth, nullptr);
}

TEST_F(PluginClassesTest, ErrorObjectFollowsTheKeptError)
{
	CreateManager();
	ModuleRecipe recipe;
	recipe.plugResult = N_E_IO;
	HNPlugin hPlugin = Add(recipe);
	std::unique_ptr<NPluginManager> pManager(NPluginManager::FromHandle(hManager_));
	NPlugin *pPlugin = pManager->GetPlugins()->Get(0);
	EXPECT_EQ(pPlugin->GetError(), nullptr);
	// Plugging reports success although the module fails with N_E_IO; the failure is kept as the
	// plug-in's error instead.
	ASSERT_EQ(NPluginPlug(hPlugin), 0);
	ASSERT_NE(pPlugin->GetError(), nullptr);
	EXPECT_EQ(pPlugin->GetError()->GetCode(), N_E_IO);
	EXPECT_EQ(Text(pPlugin->GetError()->GetMessage()), u"Plug failed");
	// Changes the recipe in the slot, which the next plug uses. That plug succeeds and clears the
	// kept error.
	PluginTest::Slots()[0].recipe.plugResult = 0;
	ASSERT_EQ(NPluginPlug(hPlugin), 0);
	EXPECT_EQ(pPlugin->GetError(), nullptr);
}

TEST_F(PluginClassesTest, StateChangesHoldThePluginLock)
{
	CreateManager();
	HNPlugin hPlugin = Add(ModuleRecipe());
	std::unique_ptr<NPlugin> pPlugin(NPlugin::FromHandle(hPlugin));
	// Static because the probe is passed as a plain function pointer and can capture nothing.
	static NPlugin *pWatched;
	static bool heldDuringChange;
	pWatched = pPlugin.get();
	heldDuringChange = false;
	// Registered after the object's own callback, so it runs inside the bracket.
	const auto probe = [](HNPlugin, void *) {
		std::thread other([] {
			heldDuringChange = !NMonitorTryEnter(pWatched->GetLock());
			if (!heldDuringChange) NMonitorExit(pWatched->GetLock());
		});
		other.join();
	};
	ASSERT_EQ(NPluginAddStateChangingCallback(hPlugin, probe, nullptr), 0);
	ASSERT_EQ(NPluginPlug(hPlugin), 0);
	EXPECT_TRUE(heldDuringChange);
	EXPECT_TRUE(NMonitorTryEnter(pWatched->GetLock()));
	NMonitorExit(pWatched->GetLock());
	NPluginRemoveStateChangingCallback(hPlugin, probe, nullptr);
}

// A change that reaches an object's callbacks while the object subscribes
// finds its notifier: the change holds the object's lock and leaves it free.
TEST_F(PluginClassesTest, ChangeDuringSubscriptionSeesTheNotifier)
{
	CreateManager();
	HNPlugin hPlugin = Add(ModuleRecipe());
	ASSERT_EQ(NPluginPlug(hPlugin), 0);
	changeOnSubscribe = ChangeOnSubscribe();
	// Armed only after the plug-in is plugged, so the subscription that fires is the one made by
	// FromHandle below, and the unplug has a plugged state to leave.
	changeOnSubscribe.armed = true;
	std::unique_ptr<NPlugin> pPlugin(NPlugin::FromHandle(hPlugin));
	ASSERT_TRUE(changeOnSubscribe.changed);
	ASSERT_NE(changeOnSubscribe.pSubscriber, nullptr);
	EXPECT_EQ(changeOnSubscribe.pSubscriber->GetLock(), pPlugin->GetLock());
	EXPECT_TRUE(changeOnSubscribe.heldDuringChange);
	EXPECT_TRUE(NMonitorTryEnter(pPlugin->GetLock()));
	NMonitorExit(pPlugin->GetLock());
	EXPECT_EQ(PluginTest::StateOf(hPlugin), npsUnplugged);
}

TEST_F(PluginClassesTest, DisabledNamesCollection)
{
	CreateManager();
	HNPlugin hPlugin = Add(ModuleRecipe());
	ASSERT_EQ(NPluginPlug(hPlugin), 0);
	std::unique_ptr<NPluginManager> pManager(NPluginManager::FromHandle(hManager_));
	NPluginManager::DisabledPluginCollection *pNames = pManager->GetDisabledPlugins();
	EXPECT_EQ(pNames->Add(u"Media"), 0);
	// Add returns the position of the new name, and the names stay sorted: Camera goes in at 0 and
	// moves Media to 1. A name already present gives -1 and leaves the count at 2.
	EXPECT_EQ(pNames->Add(u"Camera"), 0);
	EXPECT_EQ(PluginTest::StateOf(hPlugin), npsDisabled);
	EXPECT_EQ(pNames->Add(u"Media"), -1);
	EXPECT_EQ(pNames->GetCount(), 2);
	EXPECT_EQ(Text(pNames->Get(1)), u"Media");
	EXPECT_EQ(pNames->Remove(u"Absent"), -1);
	EXPECT_EQ(pNames->Remove(u"Camera"), 0);
	// Removing the name brings the plug-in back to plugged without another call to plug it.
	EXPECT_EQ(PluginTest::StateOf(hPlugin), npsPlugged);
	NExceptionPtr pException = Catch([&] { pNames->Add(u"A;B"); });
	ASSERT_TRUE(KitClassTest::IsException(pException.get(), NArgumentException::ClassInfo, N_E_ARGUMENT));
	// Only Media is left, at index 0, so this empties the list and the RemoveAt(0) that follows is
	// out of range.
	pNames->RemoveRange(0, 1);
	EXPECT_EQ(pNames->GetCount(), 0);
	EXPECT_THROW_N(pNames->RemoveAt(0), NArgumentOutOfRangeException, N_E_ARGUMENT_OUT_OF_RANGE);
}

int AlwaysThrows()
{
	throw new NInvalidOperationException(u"handler failed");
}

NResult lastReported = 0;

void Report(NResult code, void *)
{
	lastReported = code;
}

TEST_F(PluginClassesTest, NotifierEndsAPendingChangeWithoutThrowing)
{
	HNModule hModule = nullptr;
	ASSERT_EQ(NModuleCreate(&hModule), 0);
	std::unique_ptr<NModule> pSender(NModule::FromHandle(hModule));
	NMonitor senderLock;
	NMonitorInit(&senderLock);
	EXPECT_THROW_N(ChangeNotifier(nullptr, &senderLock), NArgumentNullException, N_E_ARGUMENT_NULL);

	auto *pNotifier = new ChangeNotifier(pSender.get(), &senderLock);
	pNotifier->BeginChange();
	// A second begin must throw at once instead of waiting for the change already pending.
	NExceptionPtr pException = Catch([&] { pNotifier->BeginChange(); });
	ASSERT_TRUE(KitClassTest::IsException(pException.get(), NInvalidOperationException::ClassInfo,
		N_E_INVALID_OPERATION));
	EXPECT_EQ(Text(pException->GetMessage()), KitMessages::Plugins::AlreadyChanging);
	pNotifier->AddChangedHandler([](Tessivar::NObject *, void *) { AlwaysThrows(); }, nullptr);

	lastReported = 0;
	ASSERT_EQ(NErrorAddReportCallback(Report, nullptr), 0);
	// The destructor ends the pending change, which runs the throwing handler. An exception
	// leaving a destructor would normally end the program, so it has to arrive through the report
	// callback and as the last error.
	delete pNotifier;
	NErrorRemoveReportCallback(Report, nullptr);
	EXPECT_EQ(lastReported, N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "handler failed", nullptr);
	// The sender lock was released on the way.
	bool free = false;
	std::thread([&] {
		free = NMonitorTryEnter(&senderLock);
		if (free) NMonitorExit(&senderLock);
	}).join();
	EXPECT_TRUE(free);
	NMonitorDispose(&senderLock);
	pSender.reset();
	NObjectFree(hModule);
}

// The sender lock is public: a thread that holds it may touch the handlers
// while another thread begins a change, without a lock-order deadlock.
TEST_F(PluginClassesTest, NotifierTakesTheSenderLockBeforeItsOwn)
{
	using namespace std::chrono_literals;
	HNModule hModule = nullptr;
	ASSERT_EQ(NModuleCreate(&hModule), 0);
	std::unique_ptr<NModule> pSender(NModule::FromHandle(hModule));
	NMonitor senderLock;
	NMonitorInit(&senderLock);
	{
		// The inner scope destroys the notifier before the lock it points to is disposed.
		ChangeNotifier notifier(pSender.get(), &senderLock);
		// Held here so that the changer has to stop at the sender lock inside BeginChange.
		NMonitorEnter(&senderLock);
		std::thread changer([&] {
			notifier.BeginChange();
			notifier.EndChange();
		});
		// Let the changer reach the sender lock and wait for it.
		std::this_thread::sleep_for(100ms);
		// Needs the notifier's own lock. If BeginChange took that one before waiting for the
		// sender lock, this call would be stuck as long as the sender lock is held; the
		// five-second limit turns that into a failed expectation.
		auto adding = std::async(std::launch::async,
			[&] { notifier.AddChangedHandler([](Tessivar::NObject *, void *) {}, nullptr); });
		EXPECT_EQ(adding.wait_for(5s), std::future_status::ready);
		// Released whatever the wait returned, so both threads can finish and be joined.
		NMonitorExit(&senderLock);
		changer.join();
		adding.get();
	}
	NMonitorDispose(&senderLock);
	pSender.reset();
	NObjectFree(hModule);
}

}

} // namespace PluginClassesCases
