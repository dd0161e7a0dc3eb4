/*
 * Checks what a plug-in module may declare and when its properties can be set or read. A recipe
 * describes a module, and Register turns it into a registered one or returns null with a result
 * code and a last error. Registration is the turning point: before it the getters refuse, after it
 * the setters do. The invalid declarations are kept in a table and run through one loop, while the
 * other tests work on single modules.
 */
#include <KitMessages.h>
#include <KitTest.h>
#include <NPlugins.h>

#include "PluginTestSupport.h"

namespace PluginModuleCases
{

using namespace KitMessages;
using namespace KitMessages::Plugins;
using PluginTest::ModuleRecipe;
using PluginTest::Range;

namespace {

// Only the addresses matter, as non-null interface pointers for the version ranges; nothing here
// reads the values.
const int table[2] = {0, 0};

class PluginModuleTest : public PluginTest::PluginFixture
{
};

// One way to spoil a default recipe, which is valid as it stands, with the errors that
// registration must then report.
struct ValidationCase
{
	const char *what;
	void (*change)(ModuleRecipe &recipe);
	const char *message;
	const char *innerMessage; // nullptr: no inner error expected
};

// Each entry breaks one rule, so the error can have only that cause. In a range the high byte is
// the major version and the low byte the minor: 0x0100 to 0x0200 spans majors 1 and 2 and is
// refused, and so is 0x0103 to 0x0101, which runs backwards. Two ranges of one major are refused
// even when they don't overlap, as with 1.0-1.1 and 1.3-1.4.
const ValidationCase validationCases[] = {
	{"no plug-in option", [](ModuleRecipe &s) { s.options = 0x04; }, ModuleIsDll, nullptr},
	{"empty name", [](ModuleRecipe &s) { s.name = u""; }, PluginNameIsInvalid, SzValueIsNullOrEmpty},
	{"non-ASCII name", [](ModuleRecipe &s) { s.name = u"Kamera\u00e9"; }, PluginNameIsInvalid, SzValueIsNotAscii},
	{"semicolon in name", [](ModuleRecipe &s) { s.name = u"A;B"; }, PluginNameIsInvalid, SzValueContainsSemicolon},
	{"empty interface type", [](ModuleRecipe &s) { s.interfaceType = u""; }, InterfaceInfoIsInvalid,
		SzInterfaceTypeIsNullOrEmpty},
	{"no versions", [](ModuleRecipe &s) { s.versions.clear(); }, InterfaceInfoIsInvalid, nullptr},
	{"lowest 0", [](ModuleRecipe &s) { s.versions = {Range(0x0000, 0x0001, &table[0])}; }, InterfaceInfoIsInvalid,
		InvalidVersionRange},
	{"majors differ", [](ModuleRecipe &s) { s.versions = {Range(0x0100, 0x0200, &table[0])}; }, InterfaceInfoIsInvalid,
		InvalidVersionRange},
	{"highest below lowest", [](ModuleRecipe &s) { s.versions = {Range(0x0103, 0x0101, &table[0])}; },
		InterfaceInfoIsInvalid, InvalidVersionRange},
	{"same major twice",
		[](ModuleRecipe &s) { s.versions = {Range(0x0100, 0x0101, &table[0]), Range(0x0103, 0x0104, &table[1])}; },
		InterfaceInfoIsInvalid, SameMajorVersion},
	{"NULL interface", [](ModuleRecipe &s) { s.versions = {Range(0x0100, 0x0101, nullptr)}; }, InterfaceInfoIsInvalid,
		NullInterface},
	{"non-ASCII incompatibles", [](ModuleRecipe &s) { s.incompatible = u"A;\u00c4"; }, IncompatiblePluginsIsInvalid,
		SzValueIsNotAscii},
	{"empty incompatibles", [](ModuleRecipe &s) { s.incompatible = u""; }, IncompatiblePluginsIsInvalid,
		SzValueIsNullOrEmpty},
	{"no Plug", [](ModuleRecipe &s) { s.hasPlug = false; }, PlugIsNull, nullptr},
	{"no Unplug", [](ModuleRecipe &s) { s.hasUnplug = false; }, UnplugIsNull, nullptr},
};

TEST_F(PluginModuleTest, RegistrationRefusesAnInvalidDeclaration)
{
	for (const ValidationCase &c : validationCases)
	{
		SCOPED_TRACE(c.what);
		// A new recipe in each round keeps the changes from adding up.
		ModuleRecipe recipe;
		c.change(recipe);
		NResult result = 0;
		EXPECT_EQ(PluginTest::Register(recipe, &result), nullptr);
		EXPECT_EQ(result, N_E_ARGUMENT);
		EXPECT_LAST_ERROR(N_E_ARGUMENT, c.message, "hModule");
		const HNError hInner = NErrorInnerError(NErrorGetLast());
		if (c.innerMessage)
		{
			EXPECT_EQ(KitTest::ErrorMessage(hInner), c.innerMessage);
		}
		else if (c.message != InterfaceInfoIsInvalid)
		{
			// Reached by the entries without an inner message, except "no versions": its outer
			// message is InterfaceInfoIsInvalid, so its inner error is left unchecked.
			EXPECT_EQ(hInner, nullptr);
		}
	}
}

TEST_F(PluginModuleTest, RegistrationAcceptsAValidDeclaration)
{
	ModuleRecipe recipe;
	recipe.incompatible = u"VgxVideo;Other";
	// Has the bit 0x40, which the refused value 0x04 in the table lacks.
	recipe.options = 0x44;
	recipe.versions = {Range(0x0200, 0x0203, &table[0]), Range(0x0100, 0x0105, &table[1])};
	// Starts as a failure, so the 0 below must have been written by the registration.
	NResult result = -1;
	EXPECT_NE(PluginTest::Register(recipe, &result), nullptr);
	EXPECT_EQ(result, 0);
}

TEST_F(PluginModuleTest, SettersBeforeAndGettersAfterRegistration)
{
	// This module is created but never registered, so it is still unlocked and the getter refuses.
	// The test frees it itself.
	HNPluginModule hFresh = nullptr;
	ASSERT_EQ(NPluginModuleCreate(&hFresh), 0);
	NInt priority = 0;
	EXPECT_EQ(NPluginModuleGetPriority(hFresh, &priority), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, ModuleIsNotLocked, nullptr);
	EXPECT_TRUE(NObjectFree(hFresh));

	ModuleRecipe recipe;
	recipe.priority = 7;
	recipe.incompatible = u"Video;Audio";
	recipe.versions = {Range(0x0200, 0x0203, &table[0]), Range(0x0100, 0x0105, &table[1])};
	HNPluginModule hModule = PluginTest::Register(recipe);
	ASSERT_NE(hModule, nullptr);
	EXPECT_EQ(NPluginModuleSetPriority(hModule, 1), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, ModuleIsLocked, nullptr);

	EXPECT_EQ(NPluginModuleGetPriority(hModule, &priority), 0);
	EXPECT_EQ(priority, 7);
	char name[16];
	EXPECT_EQ(NPluginModuleGetPluginNameA(hModule, name, sizeof(name)), 6);
	EXPECT_STREQ(name, "Camera");
	NWChar text[16];
	EXPECT_EQ(NPluginModuleGetIncompatiblePluginsW(hModule, text, 16), 11);
	EXPECT_EQ(std::u16string(text), u"Video;Audio");
	// A null buffer asks for the length, 8 for "TestHost". The next call offers 8 units and fails,
	// because the terminator needs a ninth.
	EXPECT_EQ(NPluginModuleGetInterfaceTypeW(hModule, nullptr, 0), 8);
	EXPECT_EQ(NPluginModuleGetInterfaceTypeW(hModule, text, 8), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, ValueLengthIsInsufficient, "valueLength");

	EXPECT_EQ(NPluginModuleGetInterfaceVersions(hModule, nullptr, 0), 2);
	NVersionRange ranges[2] = {};
	// Room for one of two ranges is an error, not a shortened copy.
	EXPECT_EQ(NPluginModuleGetInterfaceVersions(hModule, ranges, 1), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, ValueLengthIsInsufficient, "valueLength");
	EXPECT_EQ(NPluginModuleGetInterfaceVersions(hModule, ranges, 2), 2);
	// The ranges come back in the order they were declared, here with the higher major first.
	EXPECT_EQ(ranges[0].Highest, 0x0203);
	EXPECT_EQ(ranges[0].Lowest, 0x0200);
	EXPECT_EQ(ranges[1].Highest, 0x0105);

	// The text form is the plug-in name.
	EXPECT_EQ(NObjectToStringA(hModule, "ignored", name, sizeof(name)), 6);
	EXPECT_STREQ(name, "Camera");
}

TEST_F(PluginModuleTest, FunctionsCheckTheHandle)
{
	EXPECT_EQ(NPluginModuleSetPriority(nullptr, 1), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, HModuleIsNull, "hModule");
	// A valid handle of the wrong kind: a plain module gives a type error, where null gives a null
	// error.
	HNModule hPlain = nullptr;
	ASSERT_EQ(NModuleCreate(&hPlain), 0);
	EXPECT_EQ(NPluginModuleSetPriority(hPlain, 1), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, HModuleTypeIsNotExpected, "hModule");
	EXPECT_TRUE(NObjectFree(hPlain));
	EXPECT_EQ(NPluginModuleCreate(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, PhModuleIsNull, "phModule");
}

}

} // namespace PluginModuleCases
