// The video reader's frame i against ffmpeg's picture i, over containers
// and codecs, on both paths: files with B-frames whose first picture is
// timed after 0 (AVI stores decode times only), an MPEG program stream
// whose last picture has no time, files whose container gives no length
// (Matroska written to a pipe, AVI written to a pipe, without its index).
// The count is ffmpeg's, every picture can be read, in order and out of
// it, and the media reader's length covers the last picture.
//
// Then the rule that names frame i's picture whatever the order it is read
// in (NVideoReader.h), against ffprobe's times and ffmpeg's pictures: at
// 25, 29.97, 23.976 and 59.94 pictures a second, with a gap in the times
// and with pictures dropped, in every container, and with sound that runs
// on past the pictures or starts before them, on both paths, read forward,
// backward, at random and each frame in a fresh reader.

#include <KitTest.h>
#include <NMediaReader.h>
#include <NVideoReader.h>

#include "ClipPictures.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <random>
#include <sstream>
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

// 100 pictures at each rate; with a gap of 1 s after picture 49; with
// every third picture from the 30th on dropped.
#define PICTURES(rate) "-f lavfi -i testsrc2=size=160x120:rate=" rate " -frames:v 100 "
#define GAP PICTURES("25") "-vf 'setpts=PTS+if(gte(N\\,50)\\,25\\,0)' -fps_mode passthrough "
#define DROPPED PICTURES("25") "-vf 'select=lt(n\\,30)+mod(n-30\\,3)' -fps_mode passthrough "
#define H264 "-c:v libx264 -pix_fmt yuv420p -bf 2 "
// FLV keeps a stream with B-frames from a first picture 80 ms in, an offset
// that is the length's matter rather than the frames': these have none.
#define FLV_H264 "-c:v libx264 -pix_fmt yuv420p -bf 0 "
#define VP9 "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -pix_fmt yuv420p "
#define MPEG4 "-c:v mpeg4 -bf 2 "
#define MPEG2 "-c:v mpeg2video -bf 2 "
// Where the rate varies, the last picture of an MPEG program stream with
// B-frames has no time, and where it ends is a guess (its decode time plus
// the stream's lead for the length, one frame after the picture before for
// the rule): those are made without B-frames.
#define MPEG2_NO_B "-c:v mpeg2video -bf 0 "
// 4 s of pictures with sound that runs on after them or starts before
// them: a reader of the pictures alone counts their frame slots, from the
// first picture to the end of the last.
#define SOUND(seconds) "-f lavfi -i sine=duration=" seconds " -c:a aac "
#define LATE_PICTURES(seconds) "-vf 'setpts=PTS+" seconds "/TB' -fps_mode passthrough "
#define WITH_SOUND(name, pictures) {name ".mp4", pictures H264}, {name ".mkv", pictures H264}, {name ".ts", pictures H264}
// Open groups of pictures: the last key picture's group needs the one before.
#define OPEN_GOP "-c:v libx264 -pix_fmt yuv420p -bf 3 -x264-params open-gop=1:keyint=24 "
#define CONTAINERS(name, pictures, mpeg2) \
	{name ".mp4", pictures H264}, {name ".mkv", pictures H264}, {name ".webm", pictures VP9}, \
	{name ".flv", pictures FLV_H264}, {name ".avi", pictures MPEG4}, {name ".ts", pictures H264}, \
	{name ".mpg", pictures mpeg2}

const ClipCase ruleClips[] = {
	CONTAINERS("rule-25", PICTURES("25"), MPEG2),
	CONTAINERS("rule-2997", PICTURES("30000/1001"), MPEG2),
	CONTAINERS("rule-23976", PICTURES("24000/1001"), MPEG2),
	CONTAINERS("rule-5994", PICTURES("60000/1001"), MPEG2),
	CONTAINERS("rule-gap", GAP, MPEG2_NO_B),
	CONTAINERS("rule-dropped", DROPPED, MPEG2_NO_B),
	WITH_SOUND("rule-sound-after-40ms", FOUR_SECONDS SOUND("4.04")),
	WITH_SOUND("rule-sound-after-1s", FOUR_SECONDS SOUND("5")),
	WITH_SOUND("rule-sound-before-40ms", FOUR_SECONDS SOUND("4.04") LATE_PICTURES("0.04")),
	WITH_SOUND("rule-sound-before-500ms", FOUR_SECONDS SOUND("4.5") LATE_PICTURES("0.5")),
	{"rule-open-gop.mp4", FOUR_SECONDS OPEN_GOP},
	{"rule-open-gop.mkv", FOUR_SECONDS OPEN_GOP},
	{"rule-open-gop.ts", FOUR_SECONDS OPEN_GOP},
	// Times before 0, which a Matroska cluster cannot hold but its blocks
	// can: the reader's times count from the first picture all the same.
	{"rule-negative-times.mkv", FOUR_SECONDS H264 "-output_ts_offset -0.5 -avoid_negative_ts disabled"},
	// With sound that starts with the pictures (no encoder's priming).
	{"rule-negative-times-sound.mkv",
		FOUR_SECONDS "-f lavfi -i sine=duration=4 -c:a pcm_s16le " H264 "-output_ts_offset -0.5 -avoid_negative_ts disabled"},
	// A recorder's pre-allocated zeros after 50 pictures.
	{"rule-zero-tail.ts",
		"-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 " H264 "-f mpegts - | { cat; head -c 1048576 /dev/zero; } >"},
};

#undef CONTAINERS
#undef OPEN_GOP
#undef WITH_SOUND
#undef LATE_PICTURES
#undef SOUND
#undef FOUR_SECONDS
#undef MPEG2_NO_B
#undef MPEG2
#undef MPEG4
#undef VP9
#undef FLV_H264
#undef H264
#undef DROPPED
#undef GAP
#undef PICTURES

struct Order
{
	const char *name;
	std::vector<NInt> (*frames)(NInt count);
	// Each frame read in a reader of its own, as the first it reads.
	bool alone = false;
};

// Under the sanitizers a stretch of frames from the middle forward (over
// the gap of the clips that have one), the last ones backward and a few at
// random; optimised, every frame forward and backward and 40 at random.
std::vector<NInt> Forward(NInt count)
{
	const NInt from = KitTest::RoundsForBuild(std::max(count / 2 - 12, 0), 0);
	const NInt to = KitTest::RoundsForBuild(std::min(count / 2 + 12, count), count);
	std::vector<NInt> frames;
	for (NInt i = from; i < to; ++i) frames.push_back(i);
	return frames;
}

std::vector<NInt> Backward(NInt count)
{
	std::vector<NInt> frames;
	const NInt last = KitTest::RoundsForBuild(std::max(count - 6, 0), 0);
	for (NInt i = count; i-- > last;) frames.push_back(i);
	return frames;
}

std::vector<NInt> AtRandom(NInt count)
{
	std::vector<NInt> frames(size_t(count > 0 ? count : 0));
	std::iota(frames.begin(), frames.end(), 0);
	std::mt19937 generator(140);
	std::shuffle(frames.begin(), frames.end(), generator);
	frames.resize(std::min(frames.size(), size_t(KitTest::RoundsForBuild(6, 40))));
	return frames;
}

// The same frame twice running: the second read finds the picture the
// first handed out.
std::vector<NInt> Twice(NInt count)
{
	std::vector<NInt> frames;
	for (NInt i : {count / 2, count - 1, 0})
		if (i >= 0) frames.insert(frames.end(), {i, i});
	return frames;
}

// The first, the middle and the last ones, which a seek into the last
// group of pictures reaches.
std::vector<NInt> Alone(NInt count)
{
	std::vector<NInt> frames;
	for (NInt i : {count - 1, count - 2, count - 3, count / 2, 0})
		if (i >= 0 && std::find(frames.begin(), frames.end(), i) == frames.end()) frames.push_back(i);
	return frames;
}

const Order orders[] = {{"forward", Forward}, {"backward", Backward}, {"random", AtRandom}, {"twice", Twice},
	{"alone", Alone, true}};

class VideoReaderFrameRuleTest : public ::testing::TestWithParam<Case>
{
};

// Each frame read (in a fresh reader for each order) is the picture the
// rule names, pixel for pixel, and the count is the rule's; ffprobe's
// picture count is noted beside it.
TEST_P(VideoReaderFrameRuleTest, FrameIIsTheRulesPictureInEveryOrder)
{
	const auto &[path, clipCase] = GetParam();
	const Clip &clip = ClipPictures::MadeClip(clipCase);
	ASSERT_FALSE(clip.times.empty()) << clipCase.name;
	std::ostringstream noted;
	for (const Order &order : orders)
	{
		Held reader;
		NInt count = 0;
		ClipPictures::RuleFrames rule;
		// A fresh reader, its count and the rule's frames at its rate.
		const auto open = [&]
		{
			reader = ClipPictures::OpenVideoReader(clip.path, path.sourceFlags);
			ASSERT_TRUE(reader);
			const HNVideoReader hReader = reader.get();
			NDouble rate = 0;
			ASSERT_EQ(NVideoReaderGetFrameRate(hReader, &rate), 0);
			ASSERT_EQ(NVideoReaderGetFrameCount(hReader, &count), 0);
			rule = ClipPictures::ByRule(clip, ClipPictures::FrameDurationOf(rate));
		};
		open();
		if (HasFatalFailure()) return;
		EXPECT_EQ(count, rule.count) << order.name << "; ffprobe's pictures: " << clip.times.size();
		std::ostringstream wrong;
		size_t differing = 0, read = 0;
		for (NInt index : order.frames(std::min(count, rule.count)))
		{
			if (order.alone && read > 0)
			{
				open();
				if (HasFatalFailure()) return;
			}
			HNImage hFrame = nullptr;
			ASSERT_EQ(NVideoReaderReadFrame(reader, index, &hFrame), 0) << order.name << " " << index << ": "
				<< KitTest::ErrorMessage(NErrorGetLast());
			Held frame(hFrame);
			++read;
			const size_t expected = rule.pictures[size_t(index)];
			if (frame && ClipPictures::HoldsPicture(clip, expected, hFrame)) continue;
			++differing;
			if (differing <= 5) wrong << " " << index << (frame ? "" : " (none)");
		}
		EXPECT_EQ(differing, 0u) << order.name << ": " << differing << " of " << read << " frames differ from the rule;"
			<< " the first:" << wrong.str();
		noted << order.name << " " << differing << "/" << read << " count " << count << " rule " << rule.count
			<< " ffprobe " << clip.times.size() << "; ";
	}
	RecordProperty("differing", noted.str());
}

// Optimised, the clips above and those of the first table.  Under the
// sanitizers, whose seeks cost several times more, each kind of clip in
// Matroska and MP4, 29.97 in every container and the zero tail (MPEG-TS
// only): the same code paths.
std::vector<ClipCase> RuleCases()
{
	std::vector<ClipCase> cases;
	if (KitTest::RoundsForBuild(1, 0))
	{
		for (const ClipCase &clipCase : ruleClips)
		{
			const std::string name = clipCase.name;
			const std::string extension = name.substr(name.rfind('.'));
			if (extension == ".mkv" || extension == ".mp4" || name.starts_with("rule-2997.") ||
				name.starts_with("rule-zero-tail."))
				cases.push_back(clipCase);
		}
		return cases;
	}
	cases.assign(std::begin(frameClips), std::end(frameClips));
	cases.insert(cases.end(), std::begin(ruleClips), std::end(ruleClips));
	return cases;
}

std::string CaseName(const ::testing::TestParamInfo<Case> &info)
{
	std::string name = std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
	std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
		'_');
	return name;
}

INSTANTIATE_TEST_SUITE_P(Clips, VideoReaderFrameRuleTest,
	::testing::Combine(::testing::ValuesIn(ClipPictures::paths), ::testing::ValuesIn(RuleCases())), CaseName);

// A copy of a recording taken while it is written: its head states the
// 10 s it was told to record, its one whole cluster the first pictures.
// The count is the head's; a frame within the pictures is ffmpeg's
// picture, a frame past them fails, saying the file is cut short, read in a
// fresh reader or after the frames before it, on both paths; so does the
// media reader set past them.
const ClipCase &RecordingUnderWay()
{
	static const std::string make = "-f lavfi -i testsrc2=size=160x120:rate=25 -t 10 -c:v libx264 -pix_fmt yuv420p "
									"-f matroska - | python3 -c '" + std::string(ClipPictures::keepWholeClusters) + "' - 1 >";
	static const ClipCase clipCase{"recording-under-way.mkv", make.c_str()};
	return clipCase;
}

class VideoReaderRecordingTest : public ::testing::TestWithParam<Path>
{
};

TEST_P(VideoReaderRecordingTest, FramesPastItsPicturesFailAsCutShort)
{
	const Path &path = GetParam();
	const Clip &clip = ClipPictures::MadeClip(RecordingUnderWay());
	const auto pictures = NInt(clip.times.size());
	ASSERT_GT(pictures, 2) << clip.path;
	ASSERT_LT(pictures, 100) << clip.path;
	const VideoTest::ToolOutput stated =
		VideoTest::RunTool("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + clip.path + "'");
	ASSERT_EQ(stated.status, 0);
	const auto statedFrames = NInt(std::lround(std::strtod(stated.Text().c_str(), nullptr) * 25));
	EXPECT_EQ(statedFrames, 250);
	const auto open = [&]
	{
		Held mediaReader = ClipPictures::OpenVideo(clip.path, path.sourceFlags);
		HNVideoReader hReader = nullptr;
		EXPECT_EQ(NVideoReaderCreateFromMediaReader(mediaReader, &hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
		if (hReader) mediaReader.release();
		return Held(hReader);
	};
	// Each frame: its picture, or the failure.
	const auto check = [&](HNVideoReader hReader, NInt index, const char *how)
	{
		HNImage hFrame = nullptr;
		const NResult result = NVideoReaderReadFrame(hReader, index, &hFrame);
		Held frame(hFrame);
		if (index < pictures)
		{
			EXPECT_EQ(result, 0) << how << " frame " << index << ": " << KitTest::ErrorMessage(NErrorGetLast());
			EXPECT_TRUE(frame && ClipPictures::HoldsPicture(clip, size_t(index), hFrame)) << how << " frame " << index;
			return;
		}
		EXPECT_EQ(result, N_E_COM) << how << " frame " << index;
		EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), ClipPictures::cutShort) << how << " frame " << index;
		EXPECT_FALSE(frame) << how << " frame " << index;
	};
	{
		Held reader = open();
		ASSERT_TRUE(reader);
		NInt count = 0;
		ASSERT_EQ(NVideoReaderGetFrameCount(reader, &count), 0);
		EXPECT_EQ(count, statedFrames);
		for (NInt index : {pictures - 2, pictures - 1, pictures, pictures - 1, pictures + 1, 0})
			check(reader, index, "in turn");
	}
	for (NInt index : {0, pictures / 2, pictures - 1, pictures, NInt(30), NInt(100), statedFrames - 1})
	{
		Held reader = open();
		ASSERT_TRUE(reader);
		check(reader, index, "alone");
	}
	Held mediaReader = ClipPictures::OpenVideo(clip.path, path.sourceFlags);
	ASSERT_EQ(NMediaReaderSetPosition(mediaReader, NLong(pictures + 25) * ClipPictures::pictureDuration), 0)
		<< KitTest::ErrorMessage(NErrorGetLast());
	ASSERT_EQ(NMediaReaderStart(mediaReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	HNImage hImage = nullptr;
	EXPECT_EQ(NMediaReaderReadImage(mediaReader, nullptr, nullptr, &hImage), N_E_COM);
	EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), ClipPictures::cutShort);
	Held image(hImage);
	EXPECT_FALSE(image);
}

INSTANTIATE_TEST_SUITE_P(Paths, VideoReaderRecordingTest, ::testing::ValuesIn(ClipPictures::paths),
	[](const auto &info) { return std::string(info.param.name); });

}

}
