#ifndef KIT_TEXT_FILE_SUPPORT_H_INCLUDED
#define KIT_TEXT_FILE_SUPPORT_H_INCLUDED

// Text files written by iconv, so that the readers are checked against an
// independent encoder: a temporary folder, and a UTF-8 text written in another
// encoding with or without a byte order mark.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace KitTest
{

class TemporaryFolder
{
public:
	TemporaryFolder()
	{
		char pattern[] = "/tmp/kit-readers-XXXXXX";
		EXPECT_NE(mkdtemp(pattern), nullptr);
		path_ = pattern;
	}
	~TemporaryFolder() { std::filesystem::remove_all(path_); }
	std::string Path(const std::string &name) const { return path_ + "/" + name; }

private:
	std::string path_;
};

// An ASCII path as wide text.
inline std::u16string Widen16(const std::string &ascii)
{
	return std::u16string(ascii.begin(), ascii.end());
}

// Writes utf8 to path in iconv's encoding (for example "UTF-16LE"), after
// the bytes of bom.
inline void WriteWithIconv(const std::string &path, const std::string &utf8, const char *encoding,
	const std::string &bom = "")
{
	const std::string source = path + ".utf8";
	std::ofstream(source, std::ios::binary) << utf8;
	std::ofstream(path, std::ios::binary) << bom;
	const std::string command = std::string("iconv -f UTF-8 -t ") + encoding + " '" + source + "' >> '" + path + "'";
	ASSERT_EQ(std::system(command.c_str()), 0) << command;
	std::filesystem::remove(source);
}

}

#endif
