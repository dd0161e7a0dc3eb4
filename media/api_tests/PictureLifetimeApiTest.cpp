// Pictures a reader hands out are the caller's: each keeps its own pixels
// however many the caller holds and however many are decoded after it, and
// may be freed after the reader.  The readers hand them out in memory they
// use again once the caller frees a picture, so a picture handed back too
// soon, or memory that went with its reader, would show here as another
// picture's pixels or (under AddressSanitizer) as a use after free.

#include <KitTest.h>
#include <KitOwned.h>
#include <NCore.h>
#include <NMediaReader.h>

#include "VideoWriterTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

namespace PictureLifetimeApiCases
{

namespace
{

using VideoTest::Bytes;
using VideoTest::Held;

constexpr int pictureCount = 50;
constexpr size_t pictureBytes = 320 * 240 * 3;

struct LifetimeCase
{
	const char *path;
	NUInt32 sourceFlags;
	// How many pictures the caller holds while it reads the next ones; the
	// pictures still held when the reader is freed are checked and freed
	// after it.
	size_t held;
};

void PrintTo(const LifetimeCase &c, std::ostream *os)
{
	*os << c.path << " holding " << c.held;
}

// Freed at once, one or a few held (within what a reader keeps for use
// again), every picture held (far past it).
const LifetimeCase cases[] = {
	{"Session", 1, 0},
	{"Session", 1, 1},
	{"Session", 1, 3},
	{"Session", 1, pictureCount},
	{"Graph", 2, 0},
	{"Graph", 2, 1},
	{"Graph", 2, 3},
	{"Graph", 2, pictureCount},
};

std::string CaseName(const ::testing::TestParamInfo<LifetimeCase> &info)
{
	return std::string(info.param.path) + "Holding" + std::to_string(info.param.held);
}

const VideoTest::ScratchFolder &Folder()
{
	static VideoTest::ScratchFolder folder;
	return folder;
}

// Pictures that all differ, and ffmpeg's decode of each.
struct Clip
{
	std::string path;
	Bytes pictures;
};

const Clip &TestClip()
{
	static const Clip clip = [] {
		Clip made;
		made.path = Folder().Path("pictures.mp4");
		const std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v " +
			std::to_string(pictureCount) + " -pix_fmt yuv420p -c:v libx264 -preset ultrafast '" + made.path + "'";
		EXPECT_EQ(std::system(command.c_str()), 0) << command;
		// Converted as the kit converts them: bicubically, ffmpeg's default.
		made.pictures =
			VideoTest::RunTool("ffmpeg -v error -nostdin -i '" + made.path + "' -f rawvideo -pix_fmt rgb24 -").out;
		return made;
	}();
	return clip;
}

struct Picture
{
	Held image;
	int number;
};

void ExpectPicture(const Picture &picture)
{
	const Bytes &pictures = TestClip().pictures;
	const Bytes pixels = VideoTest::PackedRgb(picture.image.get());
	ASSERT_EQ(pixels.size(), pictureBytes);
	const auto expected = pictures.begin() + std::ptrdiff_t(size_t(picture.number) * pictureBytes);
	// Within two levels, as libswscale's vector and plain code round; the
	// moving parts of the next picture or the one before differ far more.
	EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), expected,
		[](uint8_t ours, uint8_t theirs) { return std::abs(int(ours) - int(theirs)) <= 2; }))
		<< "picture " << picture.number;
}

class PictureLifetimeApiTest : public ::testing::TestWithParam<LifetimeCase>
{
};

TEST_P(PictureLifetimeApiTest, HeldPicturesKeepTheirPixelsPastLaterOnesAndTheReader)
{
	const Clip &clip = TestClip();
	ASSERT_EQ(clip.pictures.size(), pictureCount * pictureBytes);
	HNMediaReader hReader = nullptr;
	ASSERT_EQ(NMediaReaderCreateFromFileA(clip.path.c_str(), nmtVideo, 0, GetParam().sourceFlags, &hReader), 0)
		<< KitTest::ErrorMessage(NErrorGetLast());
	Held reader(hReader);
	ASSERT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	std::deque<Picture> held;
	int count = 0;
	for (;; ++count)
	{
		HNImage hImage = nullptr;
		ASSERT_EQ(NMediaReaderReadImage(hReader, nullptr, nullptr, &hImage), 0) << KitTest::ErrorMessage(NErrorGetLast());
		if (!hImage) break;
		ASSERT_LT(count, pictureCount);
		held.push_back({Held(hImage), count});
		// Each picture is checked as it is let go, after the ones read since.
		while (held.size() > GetParam().held)
		{
			ExpectPicture(held.front());
			held.pop_front();
		}
		// The first picture still held is checked as each new one comes.
		if (!held.empty()) ExpectPicture(held.front());
	}
	EXPECT_EQ(count, pictureCount);
	reader.reset();
	for (const Picture &picture : held) ExpectPicture(picture);
}

INSTANTIATE_TEST_SUITE_P(Paths, PictureLifetimeApiTest, ::testing::ValuesIn(cases), CaseName);

} // namespace

} // namespace PictureLifetimeApiCases
