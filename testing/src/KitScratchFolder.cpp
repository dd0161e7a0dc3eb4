#include "KitScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace KitTest
{

ScratchFolder::ScratchFolder()
{
	std::string pattern = (std::filesystem::temp_directory_path() / "kit-test-XXXXXX").string();
	if (mkdtemp(pattern.data())) path_ = pattern;
	else ADD_FAILURE() << "cannot make a scratch folder";
}

ScratchFolder::~ScratchFolder()
{
	std::error_code ignored;
	if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}
