/*
 * Drives the module functions through one test module that is built from the shared
 * TestModule::recipe. A test fills in the recipe, registers the module through
 * TestModule::ModuleOf or, where it needs the result code, NModuleRegister, and then checks the
 * handle, the last error and the hook calls. The hooks are captureless lambdas, so they pass
 * results back through globals: TestModule's own, and those in Procedures and Publication, which
 * tests reset before use. The fixture restores the recipe first and unregisters the module last.
 * The two suites at the end need no fixture, as they only read the core module.
 */
#include <KitMessages.h>
#include <KitTest.h>
#include <messages/ObjectsMessages.h>
#include <NCore.h>
#include <NErrors.h>
#include <NModules.h>
#include <NObject.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <string>

#include "TestModule.h"

namespace ModuleCases
{

using namespace KitMessages;

namespace {

// Each test registers its own module; the registry keeps nothing afterwards.
class ModuleTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// A hook or option left by the previous test would otherwise go into this test's module.
		TestModule::recipe = {};
		TestModule::createCalls = 0;
	}
	void TearDown() override
	{
		// Also runs when the test has unregistered the module itself or never got one; the handle
		// is then null, which NModuleUnregister accepts. Uninit hooks may run here, after the test
		// body has returned, so they must not use its locals.
		NModuleUnregister(&TestModule::hModule);
		NErrorClear();
	}
};

TEST_F(ModuleTest, SettersRefuseARegisteredModuleAndGettersAnUnregisteredOne)
{
	// Created but never registered, so it is still unlocked: setters are open and getters are
	// refused.
	HNModule hFresh = nullptr;
	ASSERT_EQ(NModuleCreate(&hFresh), 0);
	NChar name[16];
	NInt32 value = 0;
	EXPECT_EQ(NModuleGetNameW(hFresh, name, 16), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, ModuleIsNotLocked, nullptr);
	// The lock test comes before the out-pointer test.
	EXPECT_EQ(NModuleGetVersionMajor(hFresh, nullptr), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, ModuleIsNotLocked, nullptr);
	EXPECT_TRUE(NObjectFree(hFresh));

	// Registration is what locks the module, so from here on the two groups of functions swap
	// roles.
	HNModule hModule = TestModule::ModuleOf();
	ASSERT_NE(hModule, nullptr);
	EXPECT_EQ(NModuleSetName(hModule, u"Other"), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, ModuleIsLocked, nullptr);
	EXPECT_EQ(NModuleSetFlags(hModule, 1), N_E_INVALID_OPERATION);
	EXPECT_EQ(NModuleSetVersionMajor(hModule, 9), N_E_INVALID_OPERATION);
	// With the lock test passed, the same null pointer that gave ModuleIsNotLocked above is now
	// reported as a null argument.
	EXPECT_EQ(NModuleGetVersionMajor(hModule, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PValueIsNull, "pValue");

	EXPECT_EQ(TestModule::NameOf(hModule), "TestModule");
	// A null buffer measures: 10 is the length of "TestModule" without its terminator.
	EXPECT_EQ(NModuleGetNameW(hModule, nullptr, 0), 10);
	EXPECT_EQ(NModuleGetVersionRevision(hModule, &value), 0);
	EXPECT_EQ(value, 4);
	NUInt32 options = 0;
	EXPECT_EQ(NModuleGetOptions(hModule, &options), 0);
	EXPECT_EQ(options, 0x24u);
	// A registered module owns itself: freeing it from outside does nothing.
	EXPECT_FALSE(NObjectFree(hModule));
}

TEST_F(ModuleTest, RecordFunctionsCheckTheHandle)
{
	// A valid object that is not a module: it passes the null test and fails only the type test.
	HNObject hType = NModuleTypeOf();
	EXPECT_EQ(NModuleSetOptions(nullptr, 4), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, HModuleIsNull, "hModule");
	EXPECT_EQ(NModuleGetTitleA(hType, nullptr, 0), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, HModuleTypeIsNotExpected, "hModule");
	EXPECT_EQ(NModuleCreate(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PhModuleIsNull, "phModule");
}

TEST_F(ModuleTest, ModuleTextIsItsName)
{
	HNModule hModule = TestModule::ModuleOf();
	ASSERT_NE(hModule, nullptr);
	char text[32];
	// As with the name getter, the result counts the characters without the terminator.
	ASSERT_EQ(NObjectToStringA(hModule, nullptr, text, sizeof(text)), 10);
	EXPECT_STREQ(text, "TestModule");
}

// One row: what goes into the recipe, and the message that registration must fail with.
struct RegistrationCase
{
	// Also becomes the test's name, so it must be unique and, once spaces are replaced, hold only
	// letters, digits and underscores.
	const char *what;
	NUInt32 options;
	// Major, minor, build, revision, in that order.
	NInt32 version[4];
	const char *message; // nullptr: registers
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be printed as
// raw bytes.
void PrintTo(const RegistrationCase &c, std::ostream *os)
{
	*os << c.what;
}

class ModuleValidationTest : public ModuleTest, public ::testing::WithParamInterface<RegistrationCase>
{
};

TEST_P(ModuleValidationTest, RegistersOnlyCompatibleModules)
{
	const RegistrationCase &c = GetParam();
	TestModule::recipe.options = c.options;
	std::copy(std::begin(c.version), std::end(c.version), TestModule::recipe.version);
	// Registers directly because ModuleOf returns just a handle and keeps the caller's error
	// record, which would hide the code and message checked below.
	NResult result = NModuleRegister(TestModule::Create, &TestModule::hModule);
	if (!c.message)
	{
		EXPECT_EQ(result, 0);
		EXPECT_NE(TestModule::hModule, nullptr);
		return;
	}
	EXPECT_EQ(result, N_E_ARGUMENT);
	// The parameter named is hModule, which the caller never passed: the checks are made on the
	// module that the create procedure returned.
	EXPECT_LAST_ERROR(N_E_ARGUMENT, c.message, "hModule");
	EXPECT_EQ(TestModule::hModule, nullptr);
	// A failed registration is tried again by the next call.
	TestModule::recipe = {};
	EXPECT_NE(TestModule::ModuleOf(), nullptr);
	// One call for the refused module and one for the good one, so the refused module was not kept
	// for reuse.
	EXPECT_EQ(TestModule::createCalls, 2);
}

// 0x04 is accepted with and without 0x20, while none of 0x04, 0x08 and 0x10, or all three together
// (0x1C), is refused. Each version row makes one part negative; the last row makes two negative
// and expects the major message, which fixes the order of the checks.
INSTANTIATE_TEST_SUITE_P(Options, ModuleValidationTest, ::testing::Values(
	RegistrationCase{"plug_in library", 0x04, {1, 0, 0, 0}, nullptr},
	RegistrationCase{"linked library", 0x24, {1, 0, 0, 0}, nullptr},
	RegistrationCase{"no core bits", 0x00, {1, 0, 0, 0}, ModuleOptionsIncompatible},
	RegistrationCase{"all core bits", 0x1C, {1, 0, 0, 0}, ModuleOptionsIncompatible},
	RegistrationCase{"major", 0x24, {-1, 0, 0, 0}, ModuleVersionMajorLessThanZero},
	RegistrationCase{"minor", 0x24, {0, -1, 0, 0}, ModuleVersionMinorLessThanZero},
	RegistrationCase{"build", 0x24, {0, 0, -1, 0}, ModuleVersionBuildLessThanZero},
	RegistrationCase{"revision", 0x24, {0, 0, 0, -1}, ModuleVersionRevisionLessThanZero},
	RegistrationCase{"major before revision", 0x24, {-1, 0, 0, -1}, ModuleVersionMajorLessThanZero}),
	[](const ::testing::TestParamInfo<RegistrationCase> &info) {
		// GoogleTest does not accept spaces in a parameter name, so "plug_in library" becomes
		// "plug_in_library".
		std::string name = info.param.what;
		std::replace(name.begin(), name.end(), ' ', '_');
		return name;
	});

TEST_F(ModuleTest, RegistrationChecksItsArguments)
{
	EXPECT_EQ(NModuleRegister(nullptr, &TestModule::hModule), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PCreateIsNull, "pCreate");
	EXPECT_EQ(NModuleRegister(TestModule::Create, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PhModuleIsNull, "phModule");

	// A create procedure that builds nothing, or something else.
	EXPECT_EQ(NModuleRegister([](HNModule *) -> NResult { return 0; }, &TestModule::hModule), N_E_ARGUMENT_NULL);
	// The create procedure reported success but left the handle null, so success alone is not
	// enough: the handle is checked as well.
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, HModuleIsNull, "hModule");
	EXPECT_EQ(NModuleRegister([](HNModule *ph) -> NResult { *ph = NModuleTypeOf(); return 0; }, &TestModule::hModule),
		N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, HModuleTypeIsNotExpected, "hModule");
	EXPECT_EQ(TestModule::hModule, nullptr);
}

namespace Procedures {
// Hooks append to this, so its order is the order in which they ran.
std::vector<std::string> calls;
// Read when the init hook runs, so the same recipe can fail once and then succeed.
NResult initResult;
// Both the number of deferred init calls and the index of the next result.
int deferredCalls;
NResult deferredResults[3];
}

TEST_F(ModuleTest, FailingInitUndoesTheRegistration)
{
	using namespace Procedures;
	calls.clear();
	initResult = N_E_IO;
	TestModule::recipe.pInit = [] { calls.push_back("init"); return initResult; };
	TestModule::recipe.pThreadInit = [] { calls.push_back("thread init"); return N_OK; };
	TestModule::recipe.pThreadUninit = [](NBool flag) { calls.push_back("thread uninit " + std::to_string(flag)); };
	TestModule::recipe.pUninit = [](NBool flag) { calls.push_back("uninit " + std::to_string(flag)); return N_OK; };

	EXPECT_EQ(NModuleRegister(TestModule::Create, &TestModule::hModule), N_E_IO);
	EXPECT_EQ(TestModule::hModule, nullptr);
	// "thread init" is absent because the failing init stops the sequence before it. Both uninit
	// hooks still run, the thread one first, so they must cope with a module that was never fully
	// set up.
	EXPECT_EQ(calls, (std::vector<std::string>{"init", "thread uninit 0", "uninit 0"}));
	auto modules = TestModule::RegisteredModules();
	// The undone registration must not leave an empty slot in the module list.
	EXPECT_EQ(std::count(modules.begin(), modules.end(), nullptr), 0);

	calls.clear();
	initResult = N_OK;
	ASSERT_NE(TestModule::ModuleOf(), nullptr);
	EXPECT_EQ(calls, (std::vector<std::string>{"init", "thread init"}));
	calls.clear();
	NModuleUnregister(&TestModule::hModule);
	EXPECT_EQ(TestModule::hModule, nullptr);
	EXPECT_EQ(calls, (std::vector<std::string>{"thread uninit 0", "uninit 0"}));
}

namespace Publication {
std::atomic<bool> inInit;
std::atomic<bool> releaseInit;
std::atomic<bool> initDone;
// Not atomic: the init hook writes it on the registering thread, and the test reads it only after
// that thread is joined or, without a second thread, after the call has returned.
HNModule seenByInit;
}

// No other thread sees a module's handle before its init and thread init
// have run; the module-of helper of a second thread waits for them, and the
// registering thread's own init already gets the handle.
TEST_F(ModuleTest, ConcurrentModuleOfSeesOnlyAReadyModule)
{
	using namespace Publication;
	inInit = false;
	releaseInit = false;
	initDone = false;
	seenByInit = nullptr;
	TestModule::recipe.pInit = [] {
		// Calls back into ModuleOf while registration is still running on this thread. It must
		// return the handle at once, neither waiting for itself nor creating a second module.
		seenByInit = TestModule::ModuleOf();
		// Set after the nested call, so once the test sees it, that call has returned and init is
		// being held open.
		inInit = true;
		while (!releaseInit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
		return N_OK;
	};
	TestModule::recipe.pThreadInit = [] {
		initDone = true;
		return N_OK;
	};
	std::thread registering([] { TestModule::ModuleOf(); });
	while (!inInit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
	// Init is held open here, so the shared handle must still be null. The load is atomic because
	// the registering thread may write the variable.
	EXPECT_EQ(__atomic_load_n(&TestModule::hModule, __ATOMIC_ACQUIRE), nullptr);
	std::atomic<bool> readyWhenSeen{false};
	HNModule hSeen = nullptr;
	std::thread asking([&] {
		// The handle is fetched before the flag is read: had it been handed out too early,
		// initDone would still be false.
		hSeen = TestModule::ModuleOf();
		readyWhenSeen = initDone.load();
	});
	// Gives the second thread time to reach ModuleOf and wait there. If it starts later, the
	// checks still hold, but the waiting is not exercised.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	// Must come before the joins, or the init hook would spin forever.
	releaseInit = true;
	registering.join();
	asking.join();
	ASSERT_NE(hSeen, nullptr);
	EXPECT_TRUE(readyWhenSeen);
	EXPECT_EQ(seenByInit, hSeen);
	EXPECT_EQ(TestModule::createCalls, 1);
}

// A module whose init fails is never seen, not even for a moment.
TEST_F(ModuleTest, FailingInitPublishesNoHandle)
{
	using namespace Publication;
	seenByInit = nullptr;
	TestModule::recipe.pInit = [] {
		// Reads the variable directly, since ModuleOf would give the registering thread its handle
		// even during init.
		seenByInit = __atomic_load_n(&TestModule::hModule, __ATOMIC_ACQUIRE);
		return N_E_IO;
	};
	// Starts with no error record, so that one left behind by the failed registration would show
	// in the last check.
	NErrorClear();
	EXPECT_EQ(TestModule::ModuleOf(), nullptr);
	EXPECT_EQ(seenByInit, nullptr);
	EXPECT_EQ(TestModule::hModule, nullptr);
	// The module-of helper keeps the caller's error record.
	EXPECT_EQ(NErrorGetLast(), nullptr);
}

TEST_F(ModuleTest, DeferredInitRunsOnceAndAgainAfterAFailure)
{
	using namespace Procedures;
	deferredCalls = 0;
	deferredResults[0] = N_E_TIMEOUT;
	deferredResults[1] = N_OK;
	deferredResults[2] = N_E_FAILED; // never reached
	// Steps through the results: a third run would return N_E_FAILED and raise the counter to 3.
	TestModule::recipe.pDeferredInit = [] { return deferredResults[deferredCalls++]; };
	HNModule hModule = TestModule::ModuleOf();
	ASSERT_NE(hModule, nullptr);

	// NFalse only asks about the state and does not start the deferred init.
	EXPECT_EQ(NModuleCheckInit(hModule, NFalse), 0);
	EXPECT_EQ(deferredCalls, 0);
	// The timeout is returned but not remembered, so the next call runs the hook again. After that
	// success the third call returns 0 without running it, which leaves the counter at 2.
	EXPECT_EQ(NModuleCheckInit(hModule, NTrue), N_E_TIMEOUT);
	EXPECT_EQ(NModuleCheckInit(hModule, NTrue), 0);
	EXPECT_EQ(NModuleCheckInit(hModule, NTrue), 0);
	EXPECT_EQ(deferredCalls, 2);
}

TEST_F(ModuleTest, CheckInitRefusesWhatIsNotAModule)
{
	// A null handle counts as a module that is not initialised, not as a null argument, so no
	// parameter is named.
	EXPECT_EQ(NModuleCheckInit(nullptr, NFalse), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, TheModuleIsNotInitialized, nullptr);
	for (NBool bInit : {NFalse, NTrue})
	{
		EXPECT_EQ(NModuleCheckInit(NModuleTypeOf(), bInit), N_E_ARGUMENT);
		EXPECT_LAST_ERROR(N_E_ARGUMENT, HModuleTypeIsNotExpected, "hModule");
	}
	EXPECT_EQ(NModuleCheckInit(NCoreModuleOf(), NTrue), 0);
}

TEST_F(ModuleTest, ModuleListHasTheCoreFirstAndEachModuleOnce)
{
	HNModule hModule = TestModule::ModuleOf();
	ASSERT_NE(hModule, nullptr);
	EXPECT_EQ(TestModule::ModuleOf(), hModule);
	EXPECT_EQ(TestModule::createCalls, 1);
	auto modules = TestModule::RegisteredModules();
	// The core and the test module; the bound is open because other modules may be registered in
	// the process.
	ASSERT_GE(modules.size(), 2u);
	EXPECT_EQ(modules.front(), NCoreModuleOf());
	EXPECT_EQ(modules.back(), hModule);
	EXPECT_EQ(std::count(modules.begin(), modules.end(), hModule), 1);

	NModuleUnregister(&TestModule::hModule);
	modules = TestModule::RegisteredModules();
	// The local handle is stale after unregistering; it is only compared here, not used as an
	// object.
	EXPECT_EQ(std::count(modules.begin(), modules.end(), hModule), 0);

	HNModule *arhModules;
	NInt32 count;
	EXPECT_EQ(NCoreGetModules(nullptr, &count), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, ParhModulesIsNull, "parhModules");
	EXPECT_EQ(NCoreGetModules(&arhModules, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PCountIsNull, "pCount");
}

TEST_F(ModuleTest, UnregisterKeepsTheCallersError)
{
	ASSERT_NE(TestModule::ModuleOf(), nullptr);
	// Plants a record that unregistering must neither replace nor clear.
	NErrorSetLastA(N_E_IO, "kept", nullptr, 0, nullptr, NFalse);
	NModuleUnregister(&TestModule::hModule);
	EXPECT_EQ(TestModule::hModule, nullptr);
	EXPECT_LAST_ERROR(N_E_IO, "kept", nullptr);
	// A null handle and a null pointer to a handle are both ignored without recording an error.
	HNModule hNone = nullptr;
	NModuleUnregister(&hNone);
	NModuleUnregister(nullptr);
	EXPECT_LAST_ERROR(N_E_IO, "kept", nullptr);
}

TEST(CoreModule, DescribesTheCore)
{
	HNModule hCore = NCoreModuleOf();
	ASSERT_NE(hCore, nullptr);
	EXPECT_EQ(TestModule::NameOf(hCore), CoreModuleName);
	NUInt32 options = 0;
	// Starts at -1 so that a getter that fails to write shows up in the comparison, as the
	// getters' results are not checked.
	NInt32 version[4] = {-1, -1, -1, -1};
	EXPECT_EQ(NModuleGetOptions(hCore, &options), 0);
	EXPECT_EQ(options, 0x24u);
	NModuleGetVersionMajor(hCore, &version[0]);
	NModuleGetVersionMinor(hCore, &version[1]);
	NModuleGetVersionBuild(hCore, &version[2]);
	NModuleGetVersionRevision(hCore, &version[3]);
	EXPECT_EQ(std::vector<NInt32>(version, version + 4), (std::vector<NInt32>{4, 1, 0, 0}));
	char title[64];
	ASSERT_GT(NModuleGetTitleA(hCore, title, sizeof(title)), 0);
	EXPECT_STREQ(title, CoreModuleTitle);
}

TEST(CoreInfo, ReportsTheCoresTextsAndVersion)
{
	NLibraryInfoA infoA;
	// Plants an old error to show that a successful call clears the record.
	NErrorSetLastA(N_E_IO, nullptr, nullptr, 0, nullptr, NFalse);
	ASSERT_EQ(NCoreGetInfoA(&infoA), 0);
	EXPECT_NO_LAST_ERROR();
	EXPECT_STREQ(infoA.Title, CoreModuleTitle);
	EXPECT_STREQ(infoA.Product, CoreModuleProduct);
	EXPECT_STREQ(infoA.Company, CoreModuleCompany);
	EXPECT_GT(strlen(infoA.Copyright), 0u);
	EXPECT_EQ(std::vector<NInt32>({infoA.VersionMajor, infoA.VersionMinor, infoA.VersionBuild, infoA.VersionRevision}),
		(std::vector<NInt32>{4, 1, 0, 0}));

	NLibraryInfoW infoW;
	ASSERT_EQ(NCoreGetInfoW(&infoW), 0);
	EXPECT_EQ(std::u16string(infoW.Title), u"Kelvarith Core 4.1");
	EXPECT_EQ(std::u16string(infoW.Product), u"Kelvarith Core");
	EXPECT_EQ(std::u16string(infoW.Company), u"Kelvarith");
	// Widens the narrow text character by character, which gives the right result only while the
	// text is ASCII.
	EXPECT_EQ(std::u16string(infoW.Copyright), std::u16string(infoA.Copyright, infoA.Copyright + strlen(infoA.Copyright)));
	EXPECT_EQ(infoW.VersionMinor, 1);

	EXPECT_EQ(NCoreGetInfoA(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PInfoIsNull, "pInfo");
	EXPECT_EQ(NCoreGetInfoW(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PInfoIsNull, "pInfo");
	// There is no fixture here to clear the last expected error.
	NErrorClear();
}

}

} // namespace ModuleCases
