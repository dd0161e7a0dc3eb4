/*
 * Tests loading shared libraries, looking up their symbols and filling tables of function pointers
 * from them, on a system with dlopen. Small fixture libraries give a known answer and can report
 * their own unloading, which makes reference counts and release order visible. Failures are
 * expected to carry Win32 error numbers and the names of Win32 calls although the loader
 * underneath is a different one. Many tests need the first fixture to be unloaded when they start,
 * so each one has to free the handles it opens.
 */
#include <NDll.h>
#include <NMemory.h>
#include <NObject.h>

#include "KitMessages.h"
#include "KitTest.h"
#include "SystemFailureSupport.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

namespace DllCases
{

namespace {

namespace fs = std::filesystem;

using AnswerProc = int (*)(void);
using RecordUnloadProc = void (*)(void (*)(const char *));

using KitTest::SystemFailureIs;
using KitTest::Widen;

// The Win32 numbers the load failures are recorded with.
constexpr NUInt32 ModuleNotFound = 126, BadExeFormat = 193;

// Whether the system still has the library loaded, asked without loading it.
bool IsLoaded(const char *fileName)
{
	// RTLD_NOLOAD returns a handle only if the library is already there, but that handle counts as
	// a reference too. Without the dlclose this check would itself keep the library loaded and
	// spoil later ones.
	void *library = dlopen(fileName, RTLD_NOW | RTLD_NOLOAD);
	if (library) dlclose(library);
	return library != nullptr;
}

// Shared by the callback below and the bindings tests. The fixture libraries call a plain function
// with nothing but a name, so the record has to be global; SetUp empties it before each of those
// tests.
std::vector<std::string> unloaded;

void RecordUnload(const char *name)
{
	unloaded.push_back(name);
}

TEST(DllTest, LoadsALibraryAndResolvesItsExports)
{
	HNDll hDll = nullptr;
	ASSERT_EQ(NDllCreateA(BINDING_FIXTURE_FIRST, &hDll), 0);
	void *answer = nullptr;
	EXPECT_EQ(NDllGetProcAddressA(hDll, "BindingFixtureAnswer", &answer), 0);
	ASSERT_NE(answer, nullptr);
	EXPECT_EQ(reinterpret_cast<AnswerProc>(answer)(), 1);
	void *wideAnswer = nullptr;
	// The wide and the narrow lookup must find the same address.
	EXPECT_EQ(NDllGetProcAddressW(hDll, u"BindingFixtureAnswer", &wideAnswer), 0);
	EXPECT_EQ(wideAnswer, answer);

	// Starts as a good address to prove that it is overwritten. An export that does not exist is
	// no error here: the call succeeds and gives null, so callers must test the address and not
	// just the result.
	void *missing = answer;
	EXPECT_EQ(NDllGetProcAddressA(hDll, "BindingFixtureMissing", &missing), 0);
	EXPECT_EQ(missing, nullptr);
	EXPECT_TRUE(IsLoaded(BINDING_FIXTURE_FIRST));
	// This was the one reference to the library, so freeing the handle unloads it.
	NObjectFree(hDll);
	EXPECT_FALSE(IsLoaded(BINDING_FIXTURE_FIRST));
}

TEST(DllTest, LoadFailuresTellAMissingLibraryFromABadOne)
{
	// mkdtemp writes the final name over the X characters, so the pattern must be a writable array
	// and not a pointer to a literal.
	char pattern[] = "/tmp/kit-dll-XXXXXX";
	ASSERT_NE(mkdtemp(pattern), nullptr);
	std::string directory = pattern;
	// The unnamed stream is closed at the end of the statement, so the text is in the file before
	// the load below tries to read it.
	std::ofstream(directory + "/bad.so") << "not a library";

	// A value other than null shows that a failed create clears the caller's handle.
	HNDll hDll = reinterpret_cast<HNDll>(1);
	// The path uses a backslash before the file name. The later test finds bad.so through such a
	// path, so the separator is translated for the system, while the error still quotes the name
	// as the caller wrote it.
	std::string missing = directory + "\\missing.so";
	EXPECT_EQ(NDllCreateA(missing.c_str(), &hDll), N_E_MODULE_NOT_FOUND);
	EXPECT_EQ(hDll, nullptr);
	EXPECT_TRUE(SystemFailureIs(N_E_MODULE_NOT_FOUND, ModuleNotFound, missing.c_str(), KitMessages::Dll::AtLoadLibraryExA));

	std::string bad = directory + "\\bad.so";
	// The file exists but is no library, which gives a different result and number, 193 in place
	// of 126. The recorded call name also follows the form used: ExW here and ExA above.
	EXPECT_EQ(NDllCreateW(Widen(bad).c_str(), &hDll), N_E_BAD_MODULE_FORMAT);
	EXPECT_TRUE(SystemFailureIs(N_E_BAD_MODULE_FORMAT, BadExeFormat, bad.c_str(), KitMessages::Dll::AtLoadLibraryExW));
	fs::remove_all(directory);
}

TEST(DllTest, ArgumentChecks)
{
	HNDll hDll;
	EXPECT_EQ(NDllCreateA(nullptr, &hDll), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::Dll::SzFileNameIsNullOrEmpty, "szFileName");
	EXPECT_EQ(NDllCreateW(u"", &hDll), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::Dll::SzFileNameIsNullOrEmpty, "szFileName");
	EXPECT_EQ(NDllCreateA("x", nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Dll::PhDllIsNull, "phDll");
	// For the module and address forms null is passed for both arguments, and the output pointer
	// is the one reported.
	EXPECT_EQ(NDllCreateForModuleW(nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Dll::PhDllIsNull, "phDll");
	EXPECT_EQ(NDllCreateForAddress(nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Dll::PhDllIsNull, "phDll");

	// The name and the result pointer are tested before the handle.
	void *address = reinterpret_cast<void *>(1);
	EXPECT_EQ(NDllGetProcAddressA(nullptr, nullptr, &address), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Dll::SzNameIsNull, "szName");
	// The address is cleared even though the call fails on the name.
	EXPECT_EQ(address, nullptr);
	EXPECT_EQ(NDllGetProcAddressA(nullptr, "x", nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Dll::PAddrIsNull, "pAddr");
	EXPECT_EQ(NDllGetProcAddressW(nullptr, u"x", &address), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Dll::HDllIsNull, "hDll");
	// The type object is a real object of the wrong type, so the refusal comes from a type check
	// and has its own message, apart from that for a null handle.
	EXPECT_EQ(NDllGetProcAddressA(NDllTypeOf(), "x", &address), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::Dll::HDllTypeIsNotExpected, "hDll");
}

TEST(DllTest, TheEmptyModuleNameIsTheProgramItself)
{
	HNDll hProgram = nullptr;
	ASSERT_EQ(NDllCreateForModuleW(u"", &hProgram), 0);
	// The program's scope reaches the libraries it was linked with...
	void *address = nullptr;
	EXPECT_EQ(NDllGetProcAddressA(hProgram, "getpid", &address), 0);
	EXPECT_EQ(address, reinterpret_cast<void *>(&getpid));
	// ...but not those loaded on their own.
	HNDll hFixture = nullptr;
	ASSERT_EQ(NDllCreateA(BINDING_FIXTURE_FIRST, &hFixture), 0);
	// The fixture is loaded at this point, yet its export is not found through the program's
	// handle. A library opened this way stays out of the global scope, and its symbols must be
	// looked up through its own handle.
	EXPECT_EQ(NDllGetProcAddressA(hProgram, "BindingFixtureAnswer", &address), 0);
	EXPECT_EQ(address, nullptr);
	NObjectFree(hFixture);
	NObjectFree(hProgram);
}

TEST(DllTest, ModuleAndAddressHandlesOnlyAddAReferenceToALoadedLibrary)
{
	HNDll hDll = reinterpret_cast<HNDll>(1);
	// The module form finds libraries that are already loaded and does not load one itself, as the
	// check after the failure confirms.
	EXPECT_EQ(NDllCreateForModuleA(BINDING_FIXTURE_FIRST, &hDll), N_E_MODULE_NOT_FOUND);
	EXPECT_EQ(hDll, nullptr);
	EXPECT_TRUE(SystemFailureIs(N_E_MODULE_NOT_FOUND, ModuleNotFound, BINDING_FIXTURE_FIRST,
		KitMessages::Dll::AtGetModuleHandleExA));
	EXPECT_FALSE(IsLoaded(BINDING_FIXTURE_FIRST));

	HNDll hLoaded = nullptr;
	ASSERT_EQ(NDllCreateA(BINDING_FIXTURE_FIRST, &hLoaded), 0);
	void *answer = nullptr;
	ASSERT_EQ(NDllGetProcAddressA(hLoaded, "BindingFixtureAnswer", &answer), 0);
	HNDll hByName = nullptr, hByAddress = nullptr;
	ASSERT_EQ(NDllCreateForModuleW(Widen(BINDING_FIXTURE_FIRST).c_str(), &hByName), 0);
	ASSERT_EQ(NDllCreateForAddress(answer, &hByAddress), 0);

	// Each holds its own reference: the library stays until the last goes.
	NObjectFree(hLoaded);
	NObjectFree(hByName);
	// Two of the three handles are gone, and the one made from an address is enough to keep the
	// library in place and usable.
	EXPECT_TRUE(IsLoaded(BINDING_FIXTURE_FIRST));
	void *again = nullptr;
	EXPECT_EQ(NDllGetProcAddressA(hByAddress, "BindingFixtureAnswer", &again), 0);
	EXPECT_EQ(again, answer);
	NObjectFree(hByAddress);
	EXPECT_FALSE(IsLoaded(BINDING_FIXTURE_FIRST));

	int onTheHeap = 0;
	// The variable is a local one, so its address lies in no library. There is no file name to
	// report, hence the null.
	EXPECT_EQ(NDllCreateForAddress(&onTheHeap, &hDll), N_E_MODULE_NOT_FOUND);
	EXPECT_TRUE(SystemFailureIs(N_E_MODULE_NOT_FOUND, ModuleNotFound, nullptr, KitMessages::Dll::AtGetModuleHandleExW));
	EXPECT_EQ(hDll, nullptr);
}

// Gives the next test an address that belongs to the program and not to a library.
void AFunctionOfTheProgram() {}

TEST(DllTest, FileNameOfAddressNamesTheLibraryOrTheProgram)
{
	HNDll hDll = nullptr;
	ASSERT_EQ(NDllCreateA(BINDING_FIXTURE_FIRST, &hDll), 0);
	void *answer = nullptr;
	ASSERT_EQ(NDllGetProcAddressA(hDll, "BindingFixtureAnswer", &answer), 0);
	std::string library = fs::canonical(BINDING_FIXTURE_FIRST);

	char *fileName = nullptr;
	// On success the result is the number of characters in the name, so a positive value is the
	// good case. The string is allocated for the caller, who releases it with NFree.
	NResult length = NDllGetFileNameOfAddressA(answer, &fileName);
	ASSERT_GT(length, 0);
	// The loader may give the path in another form than the build did, so both sides are resolved
	// before they are compared.
	EXPECT_EQ(fs::canonical(fileName).string(), library);
	NFree(fileName);

	NWChar *wideFileName = nullptr;
	EXPECT_EQ(NDllGetFileNameOfAddressW(answer, &wideFileName), length);
	NFree(wideFileName);

	std::string program = fs::canonical("/proc/self/exe");
	// One more than the length, for the terminator, which the returned count leaves out.
	std::vector<char> buffer(program.size() + 1);
	EXPECT_EQ(NDllGetFileNameOfAddressDstA(reinterpret_cast<void *>(&AFunctionOfTheProgram), buffer.data(),
		static_cast<NInt>(buffer.size())), static_cast<NResult>(program.size()));
	EXPECT_EQ(std::string(buffer.data()), program);

	// A buffer it would fill entirely is too small.
	EXPECT_EQ(NDllGetFileNameOfAddressDstW(answer, nullptr, 100), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Dll::SzFileNameIsNull, "szFileName");
	// Has room for the characters but not for the terminator, so the call must refuse it and not
	// cut the name short.
	std::vector<char16_t> wideBuffer(static_cast<size_t>(length));
	EXPECT_EQ(NDllGetFileNameOfAddressDstW(answer, wideBuffer.data(), length), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::Dll::FileNameSizeIsInsufficient, "fileNameSize");
	EXPECT_EQ(NDllGetFileNameOfAddressA(answer, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Dll::PszFileNameIsNull, "pszFileName");
	NObjectFree(hDll);
}

// A caller's function table for the fixture, filled with stale values that
// a failed or released binding must clear.
struct FixtureTable
{
	// The slots follow the order of fixtureSymbols: the answer, the function that takes the unload
	// callback, and the optional symbol. The stale values let IsCleared tell a slot set to null
	// from one that was not touched.
	void *procs[3] = {reinterpret_cast<void *>(1), reinterpret_cast<void *>(2), reinterpret_cast<void *>(3)};
	bool IsCleared() const { return !procs[0] && !procs[1] && !procs[2]; }
};

// The flag marks a symbol as optional. If the library lacks it, its slot becomes null and the
// binding still succeeds; a missing symbol without the flag makes the whole call fail.
const NDynamicBindingsSymbolA fixtureSymbols[] = {
	{"BindingFixtureAnswer", NFalse},
	{"BindingFixtureRecordUnload", NFalse},
	{"BindingFixtureOptional", NTrue},
};

// Gives each test a fresh bindings object and an empty unload record. Freeing that object clears
// the tables it has filled and unloads its libraries.
class DynamicBindingsTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		unloaded.clear();
		ASSERT_EQ(NDynamicBindingsCreate(&hBindings_), 0);
	}
	void TearDown() override { Release(); }
	// The callers' tables must outlive the bindings that fill them.
	void Release()
	{
		NObjectFree(hBindings_);
		hBindings_ = nullptr;
	}

	HNDynamicBindings hBindings_ = nullptr;
};

TEST_F(DynamicBindingsTest, BindsRequiredAndOptionalSymbolsAndReleasesInReverse)
{
	FixtureTable first, second;
	// A bare name gets the library suffix and is joined to the directory.
	ASSERT_EQ(NDynamicBindingsAddA(hBindings_, "BindingFixtureFirst", BINDING_FIXTURE_DIR, fixtureSymbols, 3,
		first.procs), 0);
	// The first fixture answers 1 and the second 2, which proves that each table was filled from
	// its own library.
	EXPECT_EQ(reinterpret_cast<AnswerProc>(first.procs[0])(), 1);
	EXPECT_EQ(first.procs[2], nullptr);
	// A name with a directory part is used as it is.
	ASSERT_EQ(NDynamicBindingsAddA(hBindings_, BINDING_FIXTURE_SECOND, nullptr, fixtureSymbols, 3, second.procs), 0);
	EXPECT_EQ(reinterpret_cast<AnswerProc>(second.procs[0])(), 2);
	// Hands each library the callback that it calls with its name when it is unloaded.
	reinterpret_cast<RecordUnloadProc>(first.procs[1])(RecordUnload);
	reinterpret_cast<RecordUnloadProc>(second.procs[1])(RecordUnload);

	Release();
	// The library bound last goes first.
	EXPECT_EQ(unloaded, (std::vector<std::string> {"Second", "First"}));
	EXPECT_TRUE(first.IsCleared());
	EXPECT_TRUE(second.IsCleared());
}

TEST_F(DynamicBindingsTest, AMissingRequiredSymbolLeavesNothingBound)
{
	const NDynamicBindingsSymbolW symbols[] = {
		{u"BindingFixtureAnswer", NFalse},
		{u"BindingFixtureMissing", NFalse},
		{u"BindingFixtureOptional", NTrue},
	};
	FixtureTable table;
	EXPECT_EQ(NDynamicBindingsAddW(hBindings_, Widen(BINDING_FIXTURE_FIRST).c_str(), nullptr, symbols, 3, table.procs),
		N_E_ENTRY_POINT_NOT_FOUND);
	EXPECT_LAST_ERROR(N_E_ENTRY_POINT_NOT_FOUND, KitMessages::Dll::RequiredDynamicBindingsSymbolNotFound,
		"BindingFixtureMissing");
	// The first symbol was found before the second one failed. Even so its slot must be null again
	// and the library unloaded, so a caller cannot be left with half a table.
	EXPECT_TRUE(table.IsCleared());
	EXPECT_FALSE(IsLoaded(BINDING_FIXTURE_FIRST));
}

TEST_F(DynamicBindingsTest, TryAddLetsAMissingLibraryPass)
{
	FixtureTable table;
	// Neither 0 nor 1, to show that the call writes the flag.
	NBool bound = -1;
	EXPECT_EQ(NDynamicBindingsTryAddW(hBindings_, u"BindingFixtureNone", Widen(BINDING_FIXTURE_DIR).c_str(),
		nullptr, 0, nullptr, &bound), 0);
	EXPECT_EQ(bound, 0);
	// The call succeeds, but the reason why nothing was bound stays readable as the last error.
	// The name in it is the directory, a backslash, the bare name and the suffix.
	EXPECT_EQ(NErrorCode(NErrorGetLast()), N_E_MODULE_NOT_FOUND);
	EXPECT_EQ(KitTest::ErrorParam(NErrorGetLast()), std::string(BINDING_FIXTURE_DIR) + "\\BindingFixtureNone" +
		N_DLL_SUFFIX_A);

	// The plain form turns the same missing library into a failure. With a count of 0 both forms
	// accept null for the symbols and the table.
	EXPECT_EQ(NDynamicBindingsAddA(hBindings_, "BindingFixtureNone", BINDING_FIXTURE_DIR, nullptr, 0, nullptr),
		N_E_MODULE_NOT_FOUND);

	// A missing symbol is still a failure of the try form.
	const NDynamicBindingsSymbolA missing[] = {{"BindingFixtureMissing", NFalse}};
	EXPECT_EQ(NDynamicBindingsTryAddA(hBindings_, BINDING_FIXTURE_FIRST, nullptr, missing, 1, table.procs, &bound),
		N_E_ENTRY_POINT_NOT_FOUND);
	EXPECT_EQ(bound, 0);

	// The failed attempts above have not harmed the bindings object: the same handle can still
	// bind a library.
	EXPECT_EQ(NDynamicBindingsTryAddA(hBindings_, "BindingFixtureFirst", BINDING_FIXTURE_DIR, fixtureSymbols, 3,
		table.procs, &bound), 0);
	EXPECT_EQ(bound, 1);
	EXPECT_EQ(reinterpret_cast<AnswerProc>(table.procs[0])(), 1);
	Release();
	EXPECT_TRUE(table.IsCleared());
}

TEST_F(DynamicBindingsTest, LibraryNamesWithTheirSuffixMustFitTheNameBuffer)
{
	// The name buffer holds 255 characters and the terminator.
	const size_t room = 255 - (sizeof(N_DLL_SUFFIX_A) - 1);
	const std::string fits(room, 'n'), tooLong(room + 1, 'n');
	// The longest name that fits gets as far as the loader and fails there as not found, with the
	// complete name in the error. One character more is refused for its length before a load is
	// tried.
	EXPECT_EQ(NDynamicBindingsAddA(hBindings_, fits.c_str(), nullptr, nullptr, 0, nullptr), N_E_MODULE_NOT_FOUND);
	EXPECT_EQ(KitTest::ErrorParam(NErrorGetLast()), fits + N_DLL_SUFFIX_A);
	EXPECT_EQ(NDynamicBindingsAddA(hBindings_, tooLong.c_str(), nullptr, nullptr, 0, nullptr), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::DstLengthIsInsufficient, "dstLength");
	EXPECT_EQ(NDynamicBindingsAddW(hBindings_, Widen(tooLong).c_str(), nullptr, nullptr, 0, nullptr), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::DstLengthIsInsufficient, "dstLength");
	// A name with an extension gets no suffix.
	const std::string withExtension = fits + ".x";
	// The name is two characters longer than the room left beside a suffix, so adding one would
	// make 257 and fail on length. Being reported as not found proves that none was added.
	EXPECT_EQ(NDynamicBindingsAddA(hBindings_, withExtension.c_str(), nullptr, nullptr, 0, nullptr), N_E_MODULE_NOT_FOUND);
}

TEST_F(DynamicBindingsTest, ArgumentChecks)
{
	void *procs[1];
	EXPECT_EQ(NDynamicBindingsCreate(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Dll::PhDynamicBindingsIsNull, "phDynamicBindings");
	EXPECT_EQ(NDynamicBindingsAddA(nullptr, "x", nullptr, nullptr, 0, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Dll::HDynamicBindingsIsNull, "hDynamicBindings");
	EXPECT_EQ(NDynamicBindingsAddW(NDllTypeOf(), u"x", nullptr, nullptr, 0, nullptr), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::Dll::HDynamicBindingsTypeIsNotExpected, "hDynamicBindings");
	EXPECT_EQ(NDynamicBindingsAddA(hBindings_, "", nullptr, nullptr, 0, nullptr), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::Dll::SzFileNameIsNullOrEmpty, "szFileName");
	// With a count of 1 the symbols are required, and so is the table in the next call. These
	// checks come before loading: the error names the argument and not a missing library x.
	EXPECT_EQ(NDynamicBindingsAddA(hBindings_, "x", nullptr, nullptr, 1, procs), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Dll::ArSymbolsIsNull, "arSymbols");
	EXPECT_EQ(NDynamicBindingsAddA(hBindings_, "x", nullptr, fixtureSymbols, 1, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Dll::PFunctionTableIsNull, "pFunctionTable");
	// The try form needs the flag's address, since a successful return alone does not say whether
	// the library was bound.
	EXPECT_EQ(NDynamicBindingsTryAddW(hBindings_, u"x", nullptr, nullptr, 0, nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Dll::PResultIsNull, "pResult");
}

}

} // namespace DllCases
