#include "ClipCache.h"

#include "VideoWriterTestSupport.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace ClipCache
{

namespace
{

// Raise when what a file holds for the same key changes.
constexpr const char *layout = "clip cache 1";

// ffmpeg's and ffprobe's versions and the libraries they were built with:
// another build of either may encode, time or decode otherwise.
const std::string &ToolVersions()
{
	static const std::string versions =
		VideoTest::RunTool("ffmpeg -version").Text() + VideoTest::RunTool("ffprobe -version").Text();
	return versions;
}

std::string Hashed(const std::string &text)
{
	uint64_t hash = 14695981039346656037ull; // FNV-1a
	for (unsigned char c : text)
	{
		hash ^= c;
		hash *= 1099511628211ull;
	}
	char name[17];
	std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
	return name;
}

std::filesystem::path Folder()
{
#ifdef KIT_TEST_CLIP_CACHE
	static const std::filesystem::path folder(KIT_TEST_CLIP_CACHE);
#else
	static VideoTest::ScratchFolder scratch;
	static const std::filesystem::path folder(scratch.Path("clips"));
#endif
	std::error_code ignored;
	std::filesystem::create_directories(folder, ignored);
	return folder;
}

}

std::string Cached(const std::string &key, const std::string &extension,
	const std::function<bool(const std::string &path)> &make)
{
	const std::string name = Hashed(std::string(layout) + '\n' + ToolVersions() + '\n' + key);
	const std::filesystem::path folder = Folder();
	const std::string path = (folder / (name + "." + extension)).string();
	std::error_code error;
	if (std::filesystem::exists(path, error)) return path;
	static std::atomic<unsigned> made{0};
	const std::string temporary = (folder / (name + ".part" + std::to_string(getpid()) + "-" +
		std::to_string(made++) + "." + extension)).string();
	// A link never replaces a file another process published first: what
	// was read of it stays true.
	const bool published = make(temporary);
	if (published) std::filesystem::create_hard_link(temporary, path, error);
	std::filesystem::remove(temporary, error);
	return published ? path : std::string();
}

}
