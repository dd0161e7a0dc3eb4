// A clip ffmpeg cannot make fails the test that asked for it, with
// ffmpeg's own messages, and leaves no path behind to be read as if it had
// been made, neither in this process nor in the next.

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "ClipPictures.h"

#include <string>

namespace ClipCacheCases
{

namespace
{

// The failures the statement reports, held back from the test.
template <typename Statement>
void CollectFailures(Statement statement, ::testing::TestPartResultArray *pFailures)
{
	::testing::ScopedFakeTestPartResultReporter reporter(
		::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, pFailures);
	statement();
}

TEST(ClipCache, AClipFfmpegCannotMakeFailsSayingWhy)
{
	// ffmpeg has no such source, nor such an encoder for the cut.
	const struct
	{
		ClipPictures::ClipCase clipCase;
		const char *ffmpegSays;
	} cases[] = {
		{{"no-such-source.mkv", "-f lavfi -i nosuchsource=size=16x16 -c:v mjpeg"}, "No such filter: 'nosuchsource'"},
		{{"no-such-encoder.mkv", "-f lavfi -i testsrc=size=16x16:rate=25:duration=0.2 -c:v mjpeg", "",
			 "-c:v nosuchencoder"},
			"Unknown encoder 'nosuchencoder'"},
	};
	for (const auto &c : cases)
		// Asked again, it is made again rather than served from the cache.
		for (int time : {1, 2})
		{
			SCOPED_TRACE(std::string(c.clipCase.name) + ", asked " + std::to_string(time) + " times");
			std::string path = "not asked";
			::testing::TestPartResultArray failures;
			CollectFailures([&] { path = ClipPictures::MadeFile(c.clipCase); }, &failures);
			EXPECT_EQ(path, "");
			ASSERT_EQ(failures.size(), 1);
			const std::string message = failures.GetTestPartResult(0).message();
			EXPECT_NE(message.find("ffmpeg failed"), std::string::npos) << message;
			EXPECT_NE(message.find(c.ffmpegSays), std::string::npos) << message;
		}
}

}

}
