// The video reader's frame i against ffmpeg's picture i, over containers
// and codecs, on both paths: files with B-frames whose first picture is
// timed after 0 (AVI stores decode times only), an MPEG program stream
// whose last picture has no time, files whose container gives no length
// (Matroska written to a pipe, AVI written to a pipe, without its index).
// The count is ffmpeg's, every picture can be read, in order and out of
// it, and the media reader's length covers the last picture.

#include <KitTest.h>
#include <NMediaReader.h>
#include <NVideoReader.h>

#include "ClipPictures.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <tuple>
#include <vector>

namespace VideoReaderFramesApiCases
{

namespace
{

using ClipPictures::Clip;
using ClipPictures::ClipCase;
using ClipPictures::Path;
using VideoTest::Held;

// 100 pictures each (4 s at 25/1).
#define FOUR_SECONDS "-f lavfi -i testsrc2=size=160x120:rate=25:duration=4 "

const ClipCase frameClips[] = {
	{"frames-mpeg4-bframes.avi", FOUR_SECONDS "-c:v mpeg4 -bf 2"},
	{"frames-h264-bframes.avi", FOUR_SECONDS "-c:v libx264 -pix_fmt yuv420p -bf 2"},
	{"frames-mpeg4.avi", FOUR_SECONDS "-c:v mpeg4 -bf 0"},
	{"frames-mpeg2-bframes.mpg", FOUR_SECONDS "-c:v mpeg2video -bf 2"},
	{"frames-mpeg2.mpg", FOUR_SECONDS "-c:v mpeg2video -bf 0"},
	{"frames-mpeg2-bframes.vob", FOUR_SECONDS "-c:v mpeg2video -bf 2"},
	{"frames-h264-bframes.mp4", FOUR_SECONDS "-c:v libx264 -pix_fmt yuv420p -bf 2"},
	{"frames-h264-bframes.mkv", FOUR_SECONDS "-c:v libx264 -pix_fmt yuv420p -bf 2"},
	{"frames-mpeg2-bframes.ts", FOUR_SECONDS "-c:v mpeg2video -bf 2"},
	// What a recorder writing to a stream leaves: no length in the header,
	// no index.
	{"frames-live.mkv", FOUR_SECONDS "-c:v libx264 -pix_fmt yuv420p -bf 2", "", "-c copy -f matroska - >"},
	{"frames-live.avi", FOUR_SECONDS "-c:v libx264 -pix_fmt yuv420p", "", "-c:v mpeg4 -bf 2 -f avi - >"},
};

#undef FOUR_SECONDS

using Case = std::tuple<Path, ClipCase>;

class VideoReaderFramesTest : public ::testing::TestWithParam<Case>
{
};

// The frames read, by index: under the sanitizers the first, the last ones
// and a few between, out of order; optimised, every one in order, then
// back to the start and every one again from the last down.
std::vector<NInt> FramesToRead(NInt count)
{
	std::vector<NInt> frames;
	if (KitTest::RoundsForBuild(1, 0))
	{
		frames = {count - 1, 0, 1, count / 2, count - 2, count - 1, 2};
	}
	else
	{
		for (NInt i = 0; i < count; ++i) frames.push_back(i);
		for (NInt i = count; i-- > 0;) frames.push_back(i);
	}
	return frames;
}

TEST_P(VideoReaderFramesTest, FrameIIsFfmpegsPictureI)
{
	const auto &[path, clipCase] = GetParam();
	const Clip &clip = ClipPictures::MadeClip(clipCase);
	ASSERT_EQ(clip.times.size(), 100u) << clip.path;
	HNMediaReader hMediaReader = nullptr;
	ASSERT_EQ(NMediaReaderCreateFromFileA(clip.path.c_str(), nmtVideo, 0, path.sourceFlags, &hMediaReader), 0)
		<< KitTest::ErrorMessage(NErrorGetLast());
	// The length holds every picture at the rate: the last one ends there.
	NLong length = -1;
	ASSERT_EQ(NMediaReaderGetLength(hMediaReader, &length), 0);
	EXPECT_EQ(length, NLong(clip.times.size()) * ClipPictures::pictureDuration);
	HNVideoReader hReader = nullptr;
	const NResult made = NVideoReaderCreateFromMediaReader(hMediaReader, &hReader);
	if (made < 0) NObjectFree(hMediaReader);
	ASSERT_EQ(made, 0) << KitTest::ErrorMessage(NErrorGetLast());
	Held reader(hReader);
	NInt count = 0;
	ASSERT_EQ(NVideoReaderGetFrameCount(hReader, &count), 0);
	ASSERT_EQ(count, NInt(clip.times.size()));
	for (NInt index : FramesToRead(count))
	{
		HNImage hFrame = nullptr;
		ASSERT_EQ(NVideoReaderReadFrame(hReader, index, &hFrame), 0) << index << ": "
			<< KitTest::ErrorMessage(NErrorGetLast());
		Held frame(hFrame);
		ASSERT_TRUE(frame) << index;
		EXPECT_TRUE(ClipPictures::HoldsPicture(clip, size_t(index), hFrame)) << "frame " << index;
	}
}

INSTANTIATE_TEST_SUITE_P(Clips, VideoReaderFramesTest,
	::testing::Combine(::testing::ValuesIn(ClipPictures::paths), ::testing::ValuesIn(frameClips)),
	[](const auto &info)
	{
		std::string name = std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
		std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
			'_');
		return name;
	});

}

}
