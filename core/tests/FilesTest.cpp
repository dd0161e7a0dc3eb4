/*
 * Tests the kit's path functions (existence, directory test, delete) and its directory enumerator
 * on a small temporary tree. Calls go through the narrow and wide variants; failures are checked
 * with SystemFailureIs for the kit code, the Win32 number, the path and the call stack. An
 * enumerator has no current entry until MoveNext reports one, and none again after the end, so
 * names and flags are read only between those points. The standard library builds the tree and
 * confirms what a delete has left.
 */
#include <NFiles.h>
#include <NObject.h>

#include "KitMessages.h"
#include "KitTest.h"
#include "SystemFailureSupport.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <stdlib.h>

namespace FilesCases
{

namespace {

namespace fs = std::filesystem;

using KitTest::SystemFailureIs;
using KitTest::Widen;

// A temporary tree: a file "a", a file ".hidden", a directory "sub" and an
// empty directory "empty".  Paths are given to the kit with "\" separators
// where that matters, as its callers may.
class FilesTest : public ::testing::Test
{
protected:
	// Builds the tree anew for each test, so the delete test cannot disturb the others.
	void SetUp() override
	{
		char pattern[] = "/tmp/kit-files-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		root_ = pattern;
		std::ofstream(root_ + "/a") << "a";
		std::ofstream(root_ + "/.hidden") << "hidden";
		fs::create_directory(root_ + "/sub");
		fs::create_directory(root_ + "/empty");
	}

	void TearDown() override { fs::remove_all(root_); }

	// Joins with one backslash after a root written with "/", so the kit receives mixed
	// separators. Standard library checks use root_ + "/" instead, since a backslash is an
	// ordinary file name character on Linux.
	std::string Path(const char *relative) const { return root_ + "\\" + relative; }

	std::string root_;
};

// The Win32 numbers the system failures are recorded with.
constexpr NUInt32 FileNotFound = 2, PathNotFound = 3, AccessDenied = 5;

struct ExistenceCase
{
	// Relative to the root, with "\" separators; the test passes it through Path.
	const char *path;
	NBool fileExists;
	NBool directoryExists;
};

// Absence is a successful answer of 0 here, as long as the parent directory exists: "sub\missing"
// gives 0 from both functions. A trailing separator, as in "sub\", still names the directory.
TEST_F(FilesTest, ExistenceTestsTellFilesFromDirectoriesAndAbsence)
{
	const ExistenceCase cases[] = {
		{"a", 1, 0},
		{"sub", 0, 1},
		{"sub\\", 0, 1},
		{"missing", 0, 0},
		{"sub\\missing", 0, 0},
		{".hidden", 1, 0},
	};
	for (const ExistenceCase &c : cases)
	{
		SCOPED_TRACE(c.path);
		std::string path = Path(c.path);
		// -1 is neither true nor false, so an output that was never written would be noticed.
		NBool value = -1;
		EXPECT_EQ(NFileExistsA(path.c_str(), &value), 0);
		EXPECT_EQ(value, c.fileExists);
		EXPECT_EQ(NFileExistsW(Widen(path).c_str(), &value), 0);
		EXPECT_EQ(value, c.fileExists);
		EXPECT_EQ(NDirectoryExistsA(path.c_str(), &value), 0);
		EXPECT_EQ(value, c.directoryExists);
		EXPECT_EQ(NDirectoryExistsW(Widen(path).c_str(), &value), 0);
		EXPECT_EQ(value, c.directoryExists);
	}
}

TEST_F(FilesTest, AMissingDirectoryOnTheWayIsAnErrorNotAbsence)
{
	// The parent "missing" does not exist, so the question cannot be answered and fails with
	// number 3, while a missing last component merely gives 0.
	std::string path = Path("missing\\a.txt");
	NBool value = -1;
	EXPECT_EQ(NFileExistsA(path.c_str(), &value), N_E_DIRECTORY_NOT_FOUND);
	EXPECT_TRUE(SystemFailureIs(N_E_DIRECTORY_NOT_FOUND, PathNotFound, path.c_str(),
		KitMessages::Files::AtGetFileAttributesA));
	EXPECT_EQ(NDirectoryExistsW(Widen(path).c_str(), &value), N_E_DIRECTORY_NOT_FOUND);
	EXPECT_TRUE(SystemFailureIs(N_E_DIRECTORY_NOT_FOUND, PathNotFound, path.c_str(),
		KitMessages::Files::AtGetFileAttributesW));
	// A file where a directory should be is no directory either.
	EXPECT_EQ(NFileExistsA(Path("a\\b").c_str(), &value), N_E_DIRECTORY_NOT_FOUND);
	EXPECT_TRUE(SystemFailureIs(N_E_DIRECTORY_NOT_FOUND, PathNotFound, Path("a\\b").c_str(),
		KitMessages::Files::AtGetFileAttributesA));
	// Still the initial value: none of the three failing calls wrote to the output.
	EXPECT_EQ(value, -1);
}

TEST_F(FilesTest, IsDirectoryNeedsAnExistingPath)
{
	NBool value = -1;
	EXPECT_EQ(NFileIsDirectoryA(Path("sub").c_str(), &value), 0);
	EXPECT_EQ(value, 1);
	EXPECT_EQ(NFileIsDirectoryW(Widen(Path("a")).c_str(), &value), 0);
	EXPECT_EQ(value, 0);

	std::string missing = Path("missing");
	// Unlike the existence tests, this one has no answer for a missing path, so it fails with
	// number 2.
	EXPECT_EQ(NFileIsDirectoryA(missing.c_str(), &value), N_E_FILE_NOT_FOUND);
	EXPECT_TRUE(SystemFailureIs(N_E_FILE_NOT_FOUND, FileNotFound, missing.c_str(),
		KitMessages::Files::AtGetFileAttributesA));
}

TEST_F(FilesTest, ArgumentsAreCheckedPathFirst)
{
	NBool value;
	// Both arguments are null, and the path is the one reported.
	EXPECT_EQ(NFileExistsA(nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Files::SzPathIsNull, "szPath");
	// "x" need not exist, because the null output is reported before the path is looked up.
	EXPECT_EQ(NDirectoryExistsW(u"x", nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Files::PValueIsNull, "pValue");
	EXPECT_EQ(NFileIsDirectoryW(nullptr, &value), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Files::SzPathIsNull, "szPath");
	EXPECT_EQ(NFileDeleteA(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Files::SzPathIsNull, "szPath");
}

TEST_F(FilesTest, DeleteRemovesFilesOnly)
{
	EXPECT_EQ(NFileDeleteW(Widen(Path("a")).c_str()), 0);
	EXPECT_FALSE(fs::exists(root_ + "/a"));

	// The file deleted just above, so a second delete finds nothing.
	std::string missing = Path("a");
	EXPECT_EQ(NFileDeleteA(missing.c_str()), N_E_FILE_NOT_FOUND);
	EXPECT_TRUE(SystemFailureIs(N_E_FILE_NOT_FOUND, FileNotFound, missing.c_str(), KitMessages::Files::AtNFileDeleteA));
	EXPECT_EQ(NFileDeleteW(Widen(Path("missing\\a")).c_str()), N_E_DIRECTORY_NOT_FOUND);
	EXPECT_TRUE(SystemFailureIs(N_E_DIRECTORY_NOT_FOUND, PathNotFound, Path("missing\\a").c_str(),
		KitMessages::Files::AtNFileDeleteW));

	// Access failures name no path.
	EXPECT_EQ(NFileDeleteA(Path("sub").c_str()), N_E_SECURITY);
	EXPECT_TRUE(SystemFailureIs(N_E_SECURITY, AccessDenied, nullptr, KitMessages::Files::AtNFileDeleteA));
	// The refused delete must leave the directory in place.
	EXPECT_TRUE(fs::is_directory(root_ + "/sub"));
}

// Lists a directory through the enumerator: names with their directory flag.
std::set<std::pair<std::string, NBool>> List(HNFileEnumerator hEnumerator)
{
	// A directory is read in no fixed order, so a set makes the comparison independent of it.
	std::set<std::pair<std::string, NBool>> entries;
	NBool more = 0;
	// Stops at the end or at the first failing call; a failure shows up as missing entries in the
	// caller's comparison.
	while (NFileEnumeratorMoveNext(hEnumerator, &more) == 0 && more)
	{
		char name[256];
		NResult length = NFileEnumeratorGetFileNameA(hEnumerator, name, sizeof(name));
		EXPECT_GE(length, 0);
		NBool isDirectory = -1;
		EXPECT_EQ(NFileEnumeratorIsDirectory(hEnumerator, &isDirectory), 0);
		// A negative length is an error code; mapping it to 0 avoids turning it into a huge
		// size_t.
		entries.insert({std::string(name, length > 0 ? static_cast<size_t>(length) : 0), isDirectory});
	}
	return entries;
}

TEST_F(FilesTest, EnumeratorListsEveryEntryButDotAndDotDot)
{
	HNFileEnumerator hEnumerator = nullptr;
	ASSERT_EQ(NFileEnumeratorCreateA(root_.c_str(), &hEnumerator), 0);
	// ".hidden" is listed like other files; only "." and ".." are left out.
	std::set<std::pair<std::string, NBool>> expected = {{"a", 0}, {".hidden", 0}, {"sub", 1}, {"empty", 1}};
	EXPECT_EQ(List(hEnumerator), expected);

	// The end is final.
	NBool more = -1;
	// Calling again after the end succeeds and still reports no entry.
	EXPECT_EQ(NFileEnumeratorMoveNext(hEnumerator, &more), 0);
	EXPECT_EQ(more, 0);
	char16_t name[8];
	// After the end no entry is current, so asking for a name is an invalid operation.
	EXPECT_EQ(NFileEnumeratorGetFileNameW(hEnumerator, name, 8), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, nullptr, nullptr);
	NObjectFree(hEnumerator);
}

TEST_F(FilesTest, EnumeratorOverAnEmptyDirectoryEndsAtOnce)
{
	HNFileEnumerator hEnumerator = nullptr;
	ASSERT_EQ(NFileEnumeratorCreateW(Widen(Path("empty")).c_str(), &hEnumerator), 0);
	char16_t name[8];
	NBool isDirectory;
	// The same holds before the first MoveNext: creating the enumerator does not select an entry.
	EXPECT_EQ(NFileEnumeratorGetFileNameW(hEnumerator, name, 8), N_E_INVALID_OPERATION);
	EXPECT_EQ(NFileEnumeratorIsDirectory(hEnumerator, &isDirectory), N_E_INVALID_OPERATION);
	NBool more = -1;
	EXPECT_EQ(NFileEnumeratorMoveNext(hEnumerator, &more), 0);
	EXPECT_EQ(more, 0);
	NObjectFree(hEnumerator);
}

TEST_F(FilesTest, EnumeratorNamesComeInBothWidthsWithTheDstConvention)
{
	std::u16string directory = Widen(root_ + "/sub");
	std::ofstream(root_ + "/sub/\xC3\xA9t\xC3\xA9.txt") << "x"; // "été.txt"
	HNFileEnumerator hEnumerator = nullptr;
	ASSERT_EQ(NFileEnumeratorCreateW(directory.c_str(), &hEnumerator), 0);
	NBool more = 0;
	// "sub" holds just this one file, so the first entry must be it.
	ASSERT_EQ(NFileEnumeratorMoveNext(hEnumerator, &more), 0);
	ASSERT_EQ(more, 1);

	// Null with size 0 asks for the length: seven UTF-16 units, without the terminator.
	EXPECT_EQ(NFileEnumeratorGetFileNameW(hEnumerator, nullptr, 0), 7);
	char16_t wide[8];
	// Seven units leave no room for the terminator; eight, used below, are enough.
	EXPECT_EQ(NFileEnumeratorGetFileNameW(hEnumerator, wide, 7), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::Files::ValueSizeIsInsufficient, "valueSize");
	EXPECT_EQ(NFileEnumeratorGetFileNameW(hEnumerator, wide, 8), 7);
	EXPECT_EQ(std::u16string(wide), u"\u00E9t\u00E9.txt");
	// The narrow name is UTF-8, where each "é" takes two bytes: 2 + 1 + 2 + 4 = 9.
	EXPECT_EQ(NFileEnumeratorGetFileNameA(hEnumerator, nullptr, 0), 9);
	NObjectFree(hEnumerator);
}

TEST_F(FilesTest, EnumeratorOfAMissingDirectoryReportsThePattern)
{
	std::string directory = Path("missing");
	// A non-null dummy shows that a failed create resets the handle to null.
	HNFileEnumerator hEnumerator = reinterpret_cast<HNFileEnumerator>(1);
	EXPECT_EQ(NFileEnumeratorCreateA(directory.c_str(), &hEnumerator), N_E_DIRECTORY_NOT_FOUND);
	EXPECT_EQ(hEnumerator, nullptr);
	// The path in the error is the search pattern, the directory followed by "\*", and the call
	// stack names the wide find call even though the narrow create was used.
	EXPECT_TRUE(SystemFailureIs(N_E_DIRECTORY_NOT_FOUND, PathNotFound, (directory + "\\*").c_str(),
		KitMessages::Files::AtFindFirstFileW));
}

TEST_F(FilesTest, EnumeratorChecksItsArguments)
{
	EXPECT_EQ(NFileEnumeratorCreateA(root_.c_str(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Files::PhFileEnumeratorIsNull, "phFileEnumerator");

	NBool value;
	EXPECT_EQ(NFileEnumeratorMoveNext(nullptr, &value), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Files::HFileEnumeratorIsNull, "hFileEnumerator");
	// A type handle is a valid object of the wrong type, so this reaches the type check that
	// follows the null check.
	EXPECT_EQ(NFileEnumeratorMoveNext(NFileEnumeratorTypeOf(), &value), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, KitMessages::Files::HFileEnumeratorTypeIsNotExpected, "hFileEnumerator");

	// A real enumerator is needed here so that the null output pointer is the only thing wrong.
	HNFileEnumerator hEnumerator = nullptr;
	ASSERT_EQ(NFileEnumeratorCreateA(root_.c_str(), &hEnumerator), 0);
	EXPECT_EQ(NFileEnumeratorMoveNext(hEnumerator, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Files::PValueIsNull, "pValue");
	EXPECT_EQ(NFileEnumeratorIsDirectory(hEnumerator, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, KitMessages::Files::PValueIsNull, "pValue");
	NObjectFree(hEnumerator);
}

}

} // namespace FilesCases
