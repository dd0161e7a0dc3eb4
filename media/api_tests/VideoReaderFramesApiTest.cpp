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

// Matroska written to a pipe, whose segment its writer never sized, beside
// the same written to a file: whole at 25 and 29.97 pictures a second; a
// copy capped past the end of its source, a variable-rate recording whose
// picture stopped changing and a stream-copy trim, each stating a duration
// (the -t it was told to record, or its source's) that its pictures do
// not reach or run past; a copy of a recording taken between two of its
// clusters, which nothing in it tells from a whole file; and copies cut
// inside a cluster (and a file's between two), which their sizes show
// cut.  On both paths the media reader hands out ffprobe's pictures, then
// ends as a whole file does, or with -92 where the file shows its cut; the
// video reader counts the frame slots of ffprobe's pictures (the rule's
// count, from their times), its last frame is the rule's picture, and the
// frame after it is out of range (-12).
#define TEN_SECONDS(rate) \
	"-f lavfi -i testsrc2=size=160x120:rate=" rate " -f lavfi -i sine=sample_rate=48000 -t 10 " \
	"-c:v libx264 -pix_fmt yuv420p -c:a aac "
#define SOURCE(seconds) \
	"-f lavfi -i testsrc2=size=160x120:rate=25:duration=" seconds " -f lavfi -i sine=sample_rate=48000:duration=" \
	seconds " -c:v libx264 -pix_fmt yuv420p -c:a aac"
#define TO_PIPE "-f matroska - "
// What make makes written to a file (a temporary one, which only the open
// file descriptor 3 keeps), then the command that follows.
#define ON_FD3(make) \
	"-version > /dev/null && f=$(mktemp) && ffmpeg -v error -nostdin -y " make " -f matroska \"$f\" && " \
	"exec 3< \"$f\" && rm \"$f\" && "
// A python3 program (standard input to standard output, no single quote)
// that keeps the first 60 per cent of the bytes.
#define CUT_INSIDE \
	"'import sys; d = sys.stdin.buffer.read(); sys.stdout.buffer.write(d[:len(d) * 6 // 10])' "

struct PipeCase
{
	const char *name;
	ClipCase clip;
	int pictures; // ffprobe's, where the file is whole; 0 for cut copies
	bool showsCut = false; // an element's size runs past the file's end
};

const std::string keepTwoClusters = "'" + std::string(ClipPictures::keepWholeClusters) + "' - 2 ";
const std::string pipeCopiedBetweenClusters = TEN_SECONDS("25") TO_PIPE "| python3 -c " + keepTwoClusters + ">";
const std::string fileCopiedBetweenClusters = ON_FD3(TEN_SECONDS("25")) "python3 -c " + keepTwoClusters + "<&3 >";

const PipeCase pipeCases[] = {
	{"PipeWhole25", {"pipe-whole-25.mkv", TEN_SECONDS("25") TO_PIPE ">"}, 250},
	{"PipeWhole2997", {"pipe-whole-2997.mkv", TEN_SECONDS("30000/1001") TO_PIPE ">"}, 300},
	{"FileWhole25", {"file-whole-25.mkv", TEN_SECONDS("25")}, 250},
	{"PipeCapped", {"pipe-capped.mkv", SOURCE("4"), "", "-t 10 -c copy " TO_PIPE ">"}, 100},
	{"PipeVariableRate",
		{"pipe-variable-rate.mkv", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=8,tpad=stop_mode=clone:"
								   "stop_duration=2 -vf mpdecimate -fps_mode vfr -t 10 -c:v libx264 -pix_fmt yuv420p "
			TO_PIPE ">"},
		200},
	// Its source a file, whose duration the copy states.
	{"PipeTrimmed",
		{"pipe-trimmed.mkv", ON_FD3(SOURCE("10.02")) "ffmpeg -v error -nostdin -y -i /dev/fd/3 -c copy -frames:v 100 "
			TO_PIPE ">"},
		100},
	{"PipeCopiedBetweenClusters", {"pipe-copied-between-clusters.mkv", pipeCopiedBetweenClusters.c_str()}, 0},
	{"PipeCutInsideCluster", {"pipe-cut-inside-cluster.mkv", TEN_SECONDS("25") TO_PIPE "| python3 -c " CUT_INSIDE ">"},
		0, true},
	{"FileCopiedBetweenClusters", {"file-copied-between-clusters.mkv", fileCopiedBetweenClusters.c_str()}, 0, true},
	{"FileCutInsideCluster",
		{"file-cut-inside-cluster.mkv", ON_FD3(TEN_SECONDS("25")) "python3 -c " CUT_INSIDE "<&3 >"}, 0, true},
};

#undef CUT_INSIDE
#undef ON_FD3
#undef TO_PIPE
#undef SOURCE
#undef TEN_SECONDS

struct PipeRow
{
	const PipeCase *file;
	Path path;
};

void PrintTo(const PipeRow &row, std::ostream *os)
{
	*os << row.file->name << " through the " << row.path.name;
}

class MatroskaPipeApiTest : public ::testing::TestWithParam<PipeRow>
{
};

TEST_P(MatroskaPipeApiTest, CountsAndEndsAsTheFileHoldsIt)
{
	const PipeCase &c = *GetParam().file;
	const NUInt32 sourceFlags = GetParam().path.sourceFlags;
	const Clip &clip = ClipPictures::MadeClip(c.clip);
	ASSERT_FALSE(clip.times.empty()) << c.clip.name;
	const auto probed = NInt(clip.times.size());
	if (c.pictures)
	{
		EXPECT_EQ(probed, c.pictures);
	}
	{
		Held mediaReader = ClipPictures::OpenVideo(clip.path, sourceFlags);
		ASSERT_TRUE(mediaReader);
		ASSERT_EQ(NMediaReaderStart(mediaReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
		NInt pictures = 0;
		NResult end = N_OK;
		for (;;)
		{
			HNImage hImage = nullptr;
			end = NMediaReaderReadImage(mediaReader, nullptr, nullptr, &hImage);
			if (end != N_OK || !hImage) break;
			Held image(hImage);
			++pictures;
		}
		EXPECT_EQ(pictures, probed);
		if (c.showsCut)
		{
			EXPECT_EQ(end, N_E_COM);
			EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), ClipPictures::cutShort);
		}
		else
		{
			EXPECT_EQ(end, N_OK) << KitTest::ErrorMessage(NErrorGetLast());
		}
	}
	// A fresh video reader for each frame, as the first it reads.
	const auto open = [&]
	{
		Held mediaReader = ClipPictures::OpenVideo(clip.path, sourceFlags);
		HNVideoReader hReader = nullptr;
		EXPECT_EQ(NVideoReaderCreateFromMediaReader(mediaReader, &hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
		if (hReader) mediaReader.release();
		return Held(hReader);
	};
	Held reader = open();
	ASSERT_TRUE(reader);
	NInt count = 0;
	NDouble rate = 0;
	ASSERT_EQ(NVideoReaderGetFrameCount(reader, &count), 0);
	ASSERT_EQ(NVideoReaderGetFrameRate(reader, &rate), 0);
	const ClipPictures::RuleFrames rule = ClipPictures::ByRule(clip, ClipPictures::FrameDurationOf(rate));
	EXPECT_EQ(count, rule.count) << "ffprobe's pictures: " << probed;
	for (NInt index : {count - 1, count - 2, NInt(0)})
	{
		if (index < 0 || index >= rule.count) continue;
		Held alone = open();
		ASSERT_TRUE(alone);
		HNImage hFrame = nullptr;
		ASSERT_EQ(NVideoReaderReadFrame(alone, index, &hFrame), 0)
			<< index << ": " << KitTest::ErrorMessage(NErrorGetLast());
		Held frame(hFrame);
		EXPECT_TRUE(frame && ClipPictures::HoldsPicture(clip, rule.pictures[size_t(index)], hFrame))
			<< "frame " << index;
	}
	HNImage hFrame = nullptr;
	EXPECT_EQ(NVideoReaderReadFrame(reader, count, &hFrame), N_E_ARGUMENT_OUT_OF_RANGE);
	Held past(hFrame);
	EXPECT_FALSE(past);
	RecordProperty("pictures", std::to_string(probed) + " (ffprobe), count " + std::to_string(count) + ", rule " +
		std::to_string(rule.count));
}

std::vector<PipeRow> PipeRows()
{
	std::vector<PipeRow> rows;
	for (const PipeCase &file : pipeCases)
		for (const Path &path : ClipPictures::paths) rows.push_back({&file, path});
	return rows;
}

INSTANTIATE_TEST_SUITE_P(Files, MatroskaPipeApiTest, ::testing::ValuesIn(PipeRows()),
	[](const auto &info) { return std::string(info.param.file->name) + "_" + info.param.path.name; });

}

}
