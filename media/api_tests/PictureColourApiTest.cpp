// Colours of every picture of videos whose pixels are not limited-range
// BT.601 4:2:0 (full range, the BT.709 matrix, 4:4:4, odd sizes), read
// through the handle API with each choice of framework, against ffmpeg's own
// decode.  Every picture is compared, not the first few: a converter that
// loses a video's range or matrix after its first pictures shows only later,
// and only where freed memory is handed back at once, as in an optimised
// build without sanitizers.

#include <KitTest.h>
#include <KitOwned.h>
#include <NCore.h>
#include <NMediaReader.h>

#include "VideoWriterTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace PictureColourApiCases
{

namespace
{

using VideoTest::Bytes;
using VideoTest::Held;

struct Video
{
	const char *name; // the file's name in the scratch folder, its extension the container
	int width, height;
	const char *encoder; // ffmpeg's output options
};

// Two seconds of ffmpeg's test pattern each, so that every case has
// pictures well past the first few.
const Video videos[] = {
	// ffmpeg's default MJPEG form for RGB sources, as screen captures get.
	{"mjpeg-rgb-source.avi", 320, 240, "-c:v mjpeg -q:v 3"},
	{"mjpeg-yuvj444p.avi", 32, 32, "-c:v mjpeg -pix_fmt yuvj444p"},
	{"mjpeg-yuvj420p-odd.avi", 17, 18, "-c:v mjpeg -pix_fmt yuvj420p"},
	{"mjpeg-yuvj422p-odd.avi", 33, 25, "-c:v mjpeg -pix_fmt yuvj422p"},
	{"h264-yuvj444p.mp4", 160, 120, "-c:v libx264 -preset ultrafast -pix_fmt yuvj444p"},
	{"h264-yuv444p-bt709.mp4", 160, 120,
		"-c:v libx264 -preset ultrafast -pix_fmt yuv444p -colorspace bt709 -color_primaries bt709 -color_trc bt709"},
	{"h264-yuvj420p-bt709.mkv", 160, 120,
		"-c:v libx264 -preset ultrafast -pix_fmt yuvj420p -colorspace bt709 -color_primaries bt709 -color_trc bt709"},
	{"vp9-yuv444p-full.webm", 64, 48, "-c:v libvpx-vp9 -deadline realtime -pix_fmt yuv444p -color_range pc"},
	{"vp9-yuv420p-bt709-odd.webm", 33, 25,
		"-c:v libvpx-vp9 -deadline realtime -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 -color_trc bt709"},
};

// The source flags: both frameworks (the session first), the session alone
// (the filter graph left out), the filter graph alone.
const NUInt32 sourceFlagSets[] = {0, 1, 2};

struct ColourCase
{
	const Video *video;
	NUInt32 sourceFlags;
};

void PrintTo(const ColourCase &c, std::ostream *os)
{
	*os << c.video->name << " with source flags " << c.sourceFlags;
}

std::vector<ColourCase> Cases()
{
	std::vector<ColourCase> cases;
	for (const Video &video : videos)
		for (NUInt32 flags : sourceFlagSets) cases.push_back({&video, flags});
	return cases;
}

std::string CaseName(const ::testing::TestParamInfo<ColourCase> &info)
{
	std::string name = info.param.video->name;
	std::replace_if(name.begin(), name.end(), [](char ch) { return ch == '-' || ch == '.'; }, '_');
	return name + "_flags" + std::to_string(info.param.sourceFlags);
}

const VideoTest::ScratchFolder &Folder()
{
	static VideoTest::ScratchFolder folder;
	return folder;
}

// Made once per name.
std::string Make(const Video &video)
{
	const std::string path = Folder().Path(video.name);
	const std::string command = "test -f '" + path + "' || ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=" +
		std::to_string(video.width) + "x" + std::to_string(video.height) + ":rate=25:duration=2 " + video.encoder +
		" '" + path + "'";
	EXPECT_EQ(std::system(command.c_str()), 0) << command;
	return path;
}

class PictureColourApiTest : public ::testing::TestWithParam<ColourCase>
{
};

TEST_P(PictureColourApiTest, EveryPictureHasFfmpegsColours)
{
	const Video &video = *GetParam().video;
	const std::string clip = Make(video);
	// ffmpeg converts each picture by the range and matrix its decoder and
	// container give, bicubically as the kit does.
	const VideoTest::ToolOutput decoded =
		VideoTest::RunTool("ffmpeg -v error -nostdin -i '" + clip + "' -f rawvideo -pix_fmt rgb24 -");
	ASSERT_EQ(decoded.status, 0);
	const size_t pictureBytes = size_t(video.width) * 3 * size_t(video.height);
	ASSERT_EQ(decoded.out.size(), 50 * pictureBytes);

	HNMediaReader hReader = nullptr;
	ASSERT_EQ(NMediaReaderCreateFromFileA(clip.c_str(), nmtVideo, 0, GetParam().sourceFlags, &hReader), 0)
		<< KitTest::ErrorMessage(NErrorGetLast());
	Held reader(hReader);
	ASSERT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	size_t count = 0;
	for (;; ++count)
	{
		HNImage hImage = nullptr;
		ASSERT_EQ(NMediaReaderReadImage(hReader, nullptr, nullptr, &hImage), 0) << KitTest::ErrorMessage(NErrorGetLast());
		if (!hImage) break;
		Held image(hImage);
		ASSERT_LT(count, 50u);
		const Bytes picture = VideoTest::PackedRgb(hImage);
		ASSERT_EQ(picture.size(), pictureBytes);
		const Bytes::const_iterator expected = decoded.out.begin() + std::ptrdiff_t(count * pictureBytes);
		int worst = 0;
		size_t worstAt = 0;
		for (size_t i = 0; i < pictureBytes; ++i)
		{
			const int difference = std::abs(int(picture[i]) - int(expected[std::ptrdiff_t(i)]));
			if (difference > worst) worst = difference, worstAt = i;
		}
		// Within two levels: libswscale's vector and plain code round apart.
		EXPECT_LE(worst, 2) << "picture " << count << ", row " << worstAt / (size_t(video.width) * 3) << ", column "
							<< worstAt % (size_t(video.width) * 3) / 3;
	}
	EXPECT_EQ(count, 50u);
}

INSTANTIATE_TEST_SUITE_P(Videos, PictureColourApiTest, ::testing::ValuesIn(Cases()), CaseName);

} // namespace

} // namespace PictureColourApiCases
