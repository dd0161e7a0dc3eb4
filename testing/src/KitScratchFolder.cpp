/*
 * Makes a uniquely named folder under the system's temporary directory and removes it with its
 * contents on destruction; path_ stays unset if that fails.
 */
#include "KitScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace KitTest
{

ScratchFolder::ScratchFolder()
{
	std::string pattern = (std::filesystem::temp_directory_path() / "kit-test-XXXXXX").string();
	// mkdtemp fills in the Xs of pattern, so path_ takes the final name.
	if (mkdtemp(pattern.data())) path_ = pattern;
	else ADD_FAILURE() << "cannot make a scratch folder";
}

ScratchFolder::~ScratchFolder()
{
	if (path_.empty()) return;
	// Folders a test made read-only must become writable to be emptied.
	std::error_code ignored;
	chmod(path_.c_str(), 0700);
	for (const auto &entry : std::filesystem::recursive_directory_iterator(path_, ignored))
		if (entry.is_directory(ignored)) chmod(entry.path().c_str(), 0700);
	std::filesystem::remove_all(path_, ignored);
}

}
