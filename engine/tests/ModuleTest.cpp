/*
 * Tests the engine's module object and library information through the C API. LumivaneModuleOf
 * returns one registered module that the core lists, LumivaneCreateModule makes a separate one for
 * the caller, and the two info calls fill wide and narrow structures with matching data. All of
 * them share the core's last-error record, so the tests check both what each call returns and what
 * it does to that record.
 */
#include <Lumivane.h>
#include <NCore.h>
#include <NMemory.h>
#include <NObject.h>
#include <string>

#include "EngineTestSupport.h"

namespace ModuleCases
{

namespace
{

class ModuleTest : public ::testing::Test
{
protected:
	// Tests may end with an error still recorded; clearing it keeps the next one from starting
	// with it.
	void TearDown() override { NErrorClear(); }
};

std::u16string NameOf(HNModule hModule, NResult (*pGet)(HNModule, NWChar *, NInt))
{
	NWChar text[200] = {};
	// A negative result is an error code. The buffer starts zeroed, so a failed getter still
	// yields a terminated string.
	EXPECT_GE(pGet(hModule, text, 200), 0);
	return text;
}

}

TEST_F(ModuleTest, RegistersOnceWithItsDescription)
{
	HNModule hModule = LumivaneModuleOf();
	ASSERT_NE(hModule, nullptr);
	EXPECT_EQ(LumivaneModuleOf(), hModule);
	EXPECT_EQ(NameOf(hModule, NModuleGetNameW), u"Lumivane");
	EXPECT_EQ(NameOf(hModule, NModuleGetTitleW), u"Lumivane 3.0");
	EXPECT_EQ(NameOf(hModule, NModuleGetProductW), u"Lumivane");
	EXPECT_EQ(NameOf(hModule, NModuleGetCompanyW), u"Kelvarith");
	NUInt32 options = 0;
	NInt32 major = -1, minor = -1, build = -1, revision = -1;
	EXPECT_EQ(NModuleGetOptions(hModule, &options), N_OK);
	EXPECT_EQ(NModuleGetVersionMajor(hModule, &major), N_OK);
	EXPECT_EQ(NModuleGetVersionMinor(hModule, &minor), N_OK);
	EXPECT_EQ(NModuleGetVersionBuild(hModule, &build), N_OK);
	EXPECT_EQ(NModuleGetVersionRevision(hModule, &revision), N_OK);
	EXPECT_EQ(options, 0x24u);
	EXPECT_EQ(major, 3);
	EXPECT_EQ(minor, 0);
	EXPECT_EQ(build, 0);
	EXPECT_EQ(revision, 0);

	HNModule *arhModules = nullptr;
	NInt32 count = 0;
	ASSERT_EQ(NCoreGetModules(&arhModules, &count), N_OK);
	int found = 0;
	// Each match adds 1, so a total of 1 shows that the two calls above registered the module
	// once.
	for (NInt32 i = 0; i < count; ++i) found += arhModules[i] == hModule;
	NFree(arhModules);
	EXPECT_EQ(found, 1);
}

TEST_F(ModuleTest, KeepsTheCallersErrorRecord)
{
	// Once on the registering call (the first in this process, when run
	// alone) and once on the quick path.
	for (int call = 0; call < 2; ++call)
	{
		NErrorSetLastA(N_E_FILE_FORMAT, "caller's own", "pBuffer", 0, nullptr, NFalse);
		HNError hBefore = NErrorGetLast();
		EXPECT_NE(LumivaneModuleOf(), nullptr);
		// Compares the handles, so an equal but newly made record would not pass.
		EXPECT_EQ(NErrorGetLast(), hBefore);
		EXPECT_LAST_ERROR(N_E_FILE_FORMAT, "caller's own", "pBuffer");
	}
	NErrorClear();
	EXPECT_NE(LumivaneModuleOf(), nullptr);
	EXPECT_NO_LAST_ERROR();
	// The first engine type registers under the module the same way.
	EXPECT_NE(LVShapeTypeOf(), nullptr);
	EXPECT_NO_LAST_ERROR();
}

TEST_F(ModuleTest, CreateModule)
{
	EXPECT_EQ(LumivaneCreateModule(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "phModule is NULL", "phModule");

	// An unlocked module of its own, not the registered one.
	HNModule hModule = nullptr;
	ASSERT_EQ(LumivaneCreateModule(&hModule), N_OK);
	ASSERT_NE(hModule, nullptr);
	EXPECT_NE(hModule, LumivaneModuleOf());
	EXPECT_EQ(NModuleSetName(hModule, u"Changed"), N_OK);
	NObjectFree(hModule);
}

TEST_F(ModuleTest, LibraryInformation)
{
	// Unlike LumivaneModuleOf, which keeps an earlier error, a successful LumivaneGetInfoW must
	// clear this one.
	NErrorSetLastA(N_E_FAILED, "old", nullptr, 0, nullptr, NFalse);
	LVLibraryInfoW wide;
	// The nonzero fill exposes any checked field the call leaves unwritten, such as a zero version
	// number or Last.
	memset(&wide, 0xAB, sizeof(wide));
	ASSERT_EQ(LumivaneGetInfoW(&wide), N_OK);
	EXPECT_NO_LAST_ERROR();
	EXPECT_EQ(std::u16string(wide.Title), u"Lumivane 3.0");
	EXPECT_EQ(std::u16string(wide.Product), u"Lumivane");
	EXPECT_EQ(std::u16string(wide.Company), u"Kelvarith");
	EXPECT_EQ(std::u16string(wide.Copyright), NameOf(LumivaneModuleOf(), NModuleGetCopyrightW));
	EXPECT_EQ(wide.VersionMajor, 3u);
	EXPECT_EQ(wide.VersionMinor, 0u);
	EXPECT_EQ(wide.VersionBuild, 0u);
	EXPECT_EQ(wide.VersionRevision, 0u);
	EXPECT_EQ(wide.Last, 0);

	LVLibraryInfoA narrow;
	memset(&narrow, 0xAB, sizeof(narrow));
	ASSERT_EQ(LumivaneGetInfoA(&narrow), N_OK);
	EXPECT_EQ(std::string(narrow.Title), "Lumivane 3.0");
	EXPECT_EQ(std::string(narrow.Company), "Kelvarith");
	// The character types differ, so only the lengths are compared.
	EXPECT_EQ(std::u16string(wide.Copyright).size(), std::string(narrow.Copyright).size());
	EXPECT_EQ(narrow.VersionMajor, 3u);
	EXPECT_EQ(narrow.Last, 0);

	EXPECT_EQ(LumivaneGetInfoW(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pInfo is NULL", "pInfo");
}

} // namespace ModuleCases
