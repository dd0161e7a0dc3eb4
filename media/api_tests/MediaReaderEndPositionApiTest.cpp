// Where a reader stands once it read a file to its end, when the file's
// last pictures come without a time (AVI with B-frames, which stores decode
// times only; an MPEG program stream cut short), on both paths: at the end
// of the last picture handed out that had one, as the pictures before the
// untimed ones place it, also once the reader is stopped.

#include <KitTest.h>
#include <NMediaReader.h>

#include "ClipPictures.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

namespace MediaReaderEndPositionApiCases
{

namespace
{

using ClipPictures::ClipCase;
using ClipPictures::Path;
using VideoTest::Held;

// Two seconds each; the program stream is cut where the packet of its last
// picture (a key picture) comes without a time.
const ClipCase untimedTailClips[] = {
	{"end-h264-bframes.avi",
		"-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v libx264 -pix_fmt yuv420p -bf 2 -g 25"},
	{"end-mpeg4-bframes.avi", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v mpeg4 -bf 2 -g 25"},
	{"end-mpeg4-skipped.avi",
		"-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -vf \"setpts='(N+gte(N,30))/(25*TB)'\" "
		"-fps_mode passthrough -c:v mpeg4 -bf 2 -g 25"},
	{"end-cut.mpg",
		"-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2 "
		"-c:v mpeg2video -bf 2 -g 15 -c:a mp2"},
};

// The bytes of the program stream kept.
constexpr size_t programStreamCut = 52000;

VideoTest::ScratchFolder &Folder()
{
	static VideoTest::ScratchFolder folder;
	return folder;
}

std::string FileOf(const ClipCase &clipCase)
{
	const std::string whole = ClipPictures::MadeFile(clipCase);
	if (std::string(clipCase.name) != "end-cut.mpg") return whole;
	std::ifstream in(whole, std::ios::binary);
	std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	bytes.resize(std::min(bytes.size(), programStreamCut));
	const std::string cut = Folder().Path(clipCase.name);
	std::ofstream(cut, std::ios::binary) << bytes;
	return cut;
}

using Case = std::tuple<Path, ClipCase>;

class EndPositionApiTest : public ::testing::TestWithParam<Case>
{
};

TEST_P(EndPositionApiTest, StandsAtTheEndOfTheLastTimedPicture)
{
	const auto &[path, clipCase] = GetParam();
	const std::string file = FileOf(clipCase);
	// What the case is about: ffmpeg gives the last picture no time.
	const VideoTest::ToolOutput probe = VideoTest::RunTool("ffprobe -v quiet -select_streams v -show_entries "
		"frame=pts_time -of csv=p=0 '" + file + "'");
	ASSERT_EQ(probe.status, 0);
	std::string text = probe.Text();
	while (!text.empty() && (text.back() == '\n' || text.back() == ',')) text.pop_back();
	ASSERT_EQ(text.substr(text.rfind('\n') + 1), "N/A") << file;

	Held reader = ClipPictures::OpenVideo(file, path.sourceFlags);
	ASSERT_TRUE(reader);
	ASSERT_EQ(NMediaReaderStart(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
	NLong timedEnd = -1, lastTime = 0;
	int pictures = 0;
	for (;;)
	{
		HNImage hImage = nullptr;
		NLong time = -1, duration = 0;
		ASSERT_EQ(NMediaReaderReadImage(reader.get(), &time, &duration, &hImage), 0)
			<< KitTest::ErrorMessage(NErrorGetLast());
		if (!hImage) break;
		Held image(hImage);
		++pictures;
		lastTime = time;
		if (time != -1) timedEnd = time + duration;
	}
	ASSERT_GT(pictures, 10);
	ASSERT_EQ(lastTime, -1) << "the last picture has a time";
	ASSERT_GT(timedEnd, 10 * ClipPictures::pictureDuration);
	NLong position = -2;
	ASSERT_EQ(NMediaReaderGetPosition(reader.get(), &position), 0);
	EXPECT_EQ(position, timedEnd);
	ASSERT_EQ(NMediaReaderStop(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
	ASSERT_EQ(NMediaReaderGetPosition(reader.get(), &position), 0);
	EXPECT_EQ(position, timedEnd) << "stopped";
}

INSTANTIATE_TEST_SUITE_P(Files, EndPositionApiTest,
	::testing::Combine(::testing::ValuesIn(ClipPictures::paths), ::testing::ValuesIn(untimedTailClips)),
	[](const auto &info)
	{
		std::string name = std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
		for (char &c : name)
			if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
		return name;
	});

}

}
