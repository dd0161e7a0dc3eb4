// A file's length on both paths: where its last picture or sound ends in
// the reader's own time, which starts at the first, whether the container
// starts its pictures late, states its length from its own zero or states
// none (written to a pipe, before a recorder's zero tail), against the end
// of ffprobe's packets less the first one's time; what opening a large file
// costs, counted in bytes read (a zero tail of any size, raw streams,
// stated lengths), the length right or unknown as NMediaReader.h says; and
// the position a reader gives at the end of a file, never past the length
// and one it can seek to again, over the sound and video forms.

#include <KitTest.h>
#include <NMediaReader.h>
#include <NSoundBuffer.h>

#include "ClipPictures.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>

namespace MediaReaderLengthApiCases
{

namespace
{

using ClipPictures::ClipCase;
using ClipPictures::Path;
using VideoTest::Held;

#define FOUR_SECONDS "-f lavfi -i testsrc2=size=160x120:rate=25:duration=4 "
#define H264_BFRAMES FOUR_SECONDS "-c:v libx264 -pix_fmt yuv420p -bf 2 "
#define SOUND "-f lavfi -i sine=frequency=440:duration=1.5 "

VideoTest::ScratchFolder &Folder()
{
	static VideoTest::ScratchFolder folder;
	return folder;
}

// A copy of the case's file with zeros after it, as a recorder's
// pre-allocated file leaves them; sparse, so a large tail costs no disk.
std::string WithZeroTail(const std::string &file, uintmax_t zeros)
{
	if (!zeros) return file;
	const std::string copy =
		Folder().Path(std::to_string(zeros) + "-" + std::filesystem::path(file).filename().string());
	std::error_code error;
	if (!std::filesystem::exists(copy, error))
	{
		std::filesystem::copy_file(file, copy, error);
		if (!error) std::filesystem::resize_file(copy, std::filesystem::file_size(copy) + zeros, error);
	}
	EXPECT_FALSE(error) << copy << ": " << error.message();
	return copy;
}

// Where ffprobe's packets of the file's first stream of the type end, less
// the first one's time, in 100-ns units; -1 when it gives none.
NLong ProbedLength(const std::string &file, NMediaType mediaType)
{
	const VideoTest::ToolOutput probe = VideoTest::RunTool(std::string("ffprobe -v quiet -select_streams ") +
		(mediaType == nmtVideo ? "v:0" : "a:0") + " -show_entries packet=pts_time,duration_time -of csv=p=0 '" +
		file + "'");
	EXPECT_EQ(probe.status, 0) << file;
	std::istringstream lines(probe.Text());
	double first = std::numeric_limits<double>::infinity(), end = -1;
	for (std::string line; std::getline(lines, line);)
	{
		const size_t comma = line.find(',');
		if (comma == std::string::npos || line.compare(0, 3, "N/A") == 0) continue;
		const double time = std::strtod(line.c_str(), nullptr);
		const double duration = std::strtod(line.c_str() + comma + 1, nullptr);
		first = std::min(first, time);
		end = std::max(end, time + duration);
	}
	return end < 0 ? -1 : std::llround((end - first) * 1e7);
}

// What this process has read through read() and its kin so far.
uint64_t BytesRead()
{
	std::ifstream io("/proc/self/io");
	std::string key;
	uint64_t value = 0;
	while (io >> key >> value)
		if (key == "rchar:") return value;
	ADD_FAILURE() << "no rchar in /proc/self/io";
	return 0;
}

Held Open(const std::string &file, NMediaType mediaType, NUInt32 sourceFlags)
{
	HNMediaReader hReader = nullptr;
	EXPECT_EQ(NMediaReaderCreateFromFileA(file.c_str(), mediaType, 0, sourceFlags, &hReader), 0)
		<< file << ": " << KitTest::ErrorMessage(NErrorGetLast());
	return Held(hReader);
}

NLong LengthOf(HNMediaReader hReader)
{
	NLong length = -2;
	EXPECT_EQ(NMediaReaderGetLength(hReader, &length), 0) << KitTest::ErrorMessage(NErrorGetLast());
	return length;
}

std::string TestName(std::string name)
{
	for (char &c : name)
		if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
	return name;
}

struct FileCase
{
	ClipCase clip;
	NMediaType mediaType = nmtVideo;
	uintmax_t zeroTail = 0; // bytes of zeros after the file
};

// Lengths against ffprobe's packets.  Files that start their pictures late
// (an offset given to the muxer, FLV's B-frames shown after their decode
// time) and files without a stated length, some closed by zeros within the
// bound passed over.
const FileCase lengthCases[] = {
	{{"length-offset.mkv", H264_BFRAMES "-output_ts_offset 1.5"}},
	{{"length-offset.mp4", H264_BFRAMES "-output_ts_offset 1.5"}},
	{{"length-bframes.flv", H264_BFRAMES}},
	{{"length-live.flv", H264_BFRAMES, "", "-c copy -f flv - >"}},
	{{"length-live.mkv", H264_BFRAMES, "", "-c copy -f matroska - >"}, nmtVideo, 8u << 20},
	{{"length-live.avi", FOUR_SECONDS "-c:v mpeg4 -bf 0", "", "-c copy -f avi - >"}, nmtVideo, 8u << 20},
	{{"length-live.ts", H264_BFRAMES, "", "-c copy -f mpegts - >"}, nmtVideo, 8u << 20},
	{{"length-live.flv", H264_BFRAMES, "", "-c copy -f flv - >"}, nmtVideo, 8u << 20},
	{{"length-noheader.mp3", SOUND "-c:a libmp3lame -write_xing 0"}, nmtAudio, 8u << 20},
	{{"length-adts.aac", SOUND "-c:a aac"}, nmtAudio},
};

using LengthCase = std::tuple<Path, FileCase>;

class MediaReaderLengthApiTest : public ::testing::TestWithParam<LengthCase>
{
};

TEST_P(MediaReaderLengthApiTest, IsWhereTheLastPacketEndsFromTheFirst)
{
	const auto &[path, fileCase] = GetParam();
	const std::string made = ClipPictures::MadeFile(fileCase.clip);
	ASSERT_FALSE(made.empty());
	const NLong probed = ProbedLength(made, fileCase.mediaType);
	ASSERT_GT(probed, 10000000);
	const std::string file = WithZeroTail(made, fileCase.zeroTail);
	Held reader = Open(file, fileCase.mediaType, path.sourceFlags);
	ASSERT_TRUE(reader);
	// ffprobe gives its times to the microsecond.
	const NLong length = LengthOf(reader.get());
	EXPECT_NEAR(length, probed, 10);
	// Every time up to the length is one to seek to, and none past it.
	EXPECT_EQ(NMediaReaderSetPosition(reader.get(), length), 0) << KitTest::ErrorMessage(NErrorGetLast());
	EXPECT_EQ(NMediaReaderSetPosition(reader.get(), length + 1), -12) << KitTest::ErrorMessage(NErrorGetLast());
}

INSTANTIATE_TEST_SUITE_P(Files, MediaReaderLengthApiTest,
	::testing::Combine(::testing::ValuesIn(ClipPictures::paths), ::testing::ValuesIn(lengthCases)),
	[](const auto &info)
	{
		const FileCase &fileCase = std::get<1>(info.param);
		return TestName(std::string(std::get<0>(info.param).name) + "_" + fileCase.clip.name +
			(fileCase.zeroTail ? "_zero_tail" : ""));
	});

// Opening a file closed by far more zeros than the bound passes over (a
// recorder's pre-allocated file, or a hostile one), or a raw stream of
// some size, reads about what a small file costs, however large: the
// zeros passed over, the end's packets and libavformat's own look at the
// start and the end, on each of the few openings a reader makes.  Its
// length is the one the container states, else unknown, and its first
// pictures or sound read as any file's.
constexpr uintmax_t largeTail = uintmax_t(4) << 30;
constexpr uint64_t openingBound = uint64_t(256) << 20;

struct LargeCase
{
	FileCase file;
	bool stated; // the container states the length
	// Read again from its start after a stop on the filter graph too.  The
	// graph gives nothing after a stop of a stream without a container (its
	// rewind finds no time to seek to); the session reads it again.
	bool graphRestarts = true;
};

const LargeCase largeCases[] = {
	{{{"large-noheader.mp3", SOUND "-c:a libmp3lame -write_xing 0"}, nmtAudio, largeTail}, false},
	{{{"length-live.mkv", H264_BFRAMES, "", "-c copy -f matroska - >"}, nmtVideo, largeTail}, false},
	{{{"length-live.avi", FOUR_SECONDS "-c:v mpeg4 -bf 0", "", "-c copy -f avi - >"}, nmtVideo, largeTail}, false},
	{{{"length-live.ts", H264_BFRAMES, "", "-c copy -f mpegts - >"}, nmtVideo, largeTail}, false},
	{{{"length-live.flv", H264_BFRAMES, "", "-c copy -f flv - >"}, nmtVideo, largeTail}, false},
	{{{"large-stated.mkv", H264_BFRAMES}, nmtVideo, largeTail}, true},
	{{{"large-stated.mp4", H264_BFRAMES}, nmtVideo, largeTail}, true},
	// Some 50 MB of H.264 without a container: no times to find an end by.
	{{{"large-raw.h264",
		"-f lavfi -i testsrc2=size=640x480:rate=25:duration=60 -c:v libx264 -preset ultrafast -qp 0 -g 25"}},
		false, false},
};

using LargeRow = std::tuple<Path, LargeCase>;

class MediaReaderBoundedOpenApiTest : public ::testing::TestWithParam<LargeRow>
{
};

TEST_P(MediaReaderBoundedOpenApiTest, ReadsABoundedPart)
{
	const auto &[path, largeCase] = GetParam();
	const FileCase &fileCase = largeCase.file;
	const std::string made = ClipPictures::MadeFile(fileCase.clip);
	ASSERT_FALSE(made.empty());
	const std::string file = WithZeroTail(made, fileCase.zeroTail);
	const uint64_t before = BytesRead();
	Held reader = Open(file, fileCase.mediaType, path.sourceFlags);
	const uint64_t read = BytesRead() - before;
	ASSERT_TRUE(reader);
	EXPECT_LE(read, openingBound) << "of " << std::filesystem::file_size(file);
	EXPECT_EQ(LengthOf(reader.get()), largeCase.stated ? ProbedLength(made, fileCase.mediaType) : -1);
	// What the bound cut off the opening's reads is still read: the first
	// second of the file comes whole, and again after a stop, which ends
	// at once whatever the reader had gone on to read (the filter graph
	// reads ahead, and an MP3's demuxer looks through the whole zero tail
	// for its next frame within one read): the row reads less than the
	// file holds, where a stop that waited for that read read it all (a
	// file without a tail is read ahead whole by then).
	const int runs = largeCase.graphRestarts || std::string(path.name) != "graph" ? 2 : 1;
	for (int run = 0; run < runs; ++run)
	{
		SCOPED_TRACE(run);
		ASSERT_EQ(NMediaReaderStart(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
		for (int i = 0; i < 25; ++i)
		{
			SCOPED_TRACE(i);
			HNObject hSample = nullptr;
			ASSERT_EQ(fileCase.mediaType == nmtVideo ?
					NMediaReaderReadImage(reader.get(), nullptr, nullptr, reinterpret_cast<HNImage *>(&hSample)) :
					NMediaReaderReadSound(reader.get(), nullptr, nullptr, reinterpret_cast<HNSoundBuffer *>(&hSample)),
				0)
				<< KitTest::ErrorMessage(NErrorGetLast());
			Held sample(hSample);
			ASSERT_TRUE(sample);
		}
		ASSERT_EQ(NMediaReaderStop(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
	}
	reader.reset();
	if (fileCase.zeroTail)
	{
		EXPECT_LT(BytesRead() - before, std::filesystem::file_size(file));
	}
}

INSTANTIATE_TEST_SUITE_P(Files, MediaReaderBoundedOpenApiTest,
	::testing::Combine(::testing::ValuesIn(ClipPictures::paths), ::testing::ValuesIn(largeCases)),
	[](const auto &info)
	{
		return TestName(std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).file.clip.name);
	});

// The forms read to their end: the position then is never past the length,
// at its end (within a picture or a sound frame: a sound's durations are
// rounded one buffer at a time, and a stated length may count a sound
// encoder's priming and padding, which are not played) unless the last
// pictures come without a time, and a seek takes the reader there again
// and reads on from there to the end.
struct EndCase
{
	FileCase file;
	bool timedEnd; // the last picture or sound has a time
};

const EndCase endCases[] = {
	{{{"end-aac.mp4", SOUND "-c:a aac"}, nmtAudio}, true},
	{{{"end-adts.aac", SOUND "-c:a aac"}, nmtAudio}, true},
	{{{"end-xing.mp3", SOUND "-c:a libmp3lame"}, nmtAudio}, true},
	{{{"end-s16.wav", SOUND "-c:a pcm_s16le"}, nmtAudio}, true},
	{{{"end-u8.wav", SOUND "-c:a pcm_u8"}, nmtAudio}, true},
	{{{"end-s24.wav", SOUND "-c:a pcm_s24le -ar 44100"}, nmtAudio}, true},
	{{{"end-f32.wav", SOUND "-c:a pcm_f32le -ar 22050"}, nmtAudio}, true},
	{{{"end-s16be.aiff", SOUND "-c:a pcm_s16be -ar 8000"}, nmtAudio}, true},
	{{{"end-flac.flac", SOUND "-c:a flac"}, nmtAudio}, true},
	{{{"end-vorbis.ogg", SOUND "-c:a libvorbis"}, nmtAudio}, true},
	{{{"end-opus.ogg", SOUND "-c:a libopus"}, nmtAudio}, true},
	{{{"end-h264.mp4", H264_BFRAMES}}, true},
	{{{"length-offset.mkv", H264_BFRAMES "-output_ts_offset 1.5"}}, true},
	{{{"length-offset.mp4", H264_BFRAMES "-output_ts_offset 1.5"}}, true},
	{{{"length-bframes.flv", H264_BFRAMES}}, true},
	{{{"length-live.flv", H264_BFRAMES, "", "-c copy -f flv - >"}}, true},
	{{{"end-mpeg2.ts", FOUR_SECONDS "-c:v mpeg2video -bf 2"}}, true},
	{{{"end-mjpeg.avi", FOUR_SECONDS "-c:v mjpeg"}}, true},
	// Its last pictures come without a time.
	{{{"end-mpeg4-bframes.avi", FOUR_SECONDS "-c:v mpeg4 -bf 2"}}, false},
};

using EndRow = std::tuple<Path, EndCase>;

class MediaReaderEndSeekApiTest : public ::testing::TestWithParam<EndRow>
{
};

// Reads to the end; whether any sample came.
bool ReadToTheEnd(HNMediaReader hReader, NMediaType mediaType)
{
	bool any = false;
	for (;;)
	{
		HNObject hSample = nullptr;
		const NResult result = mediaType == nmtVideo ?
			NMediaReaderReadImage(hReader, nullptr, nullptr, reinterpret_cast<HNImage *>(&hSample)) :
			NMediaReaderReadSound(hReader, nullptr, nullptr, reinterpret_cast<HNSoundBuffer *>(&hSample));
		EXPECT_EQ(result, 0) << KitTest::ErrorMessage(NErrorGetLast());
		if (result != 0 || !hSample) return any;
		Held sample(hSample);
		any = true;
	}
}

NLong PositionOf(HNMediaReader hReader)
{
	NLong position = -2;
	EXPECT_EQ(NMediaReaderGetPosition(hReader, &position), 0) << KitTest::ErrorMessage(NErrorGetLast());
	return position;
}

TEST_P(MediaReaderEndSeekApiTest, PositionAtTheEndIsOneToSeekTo)
{
	const auto &[path, endCase] = GetParam();
	const FileCase &fileCase = endCase.file;
	const std::string file = ClipPictures::MadeFile(fileCase.clip);
	ASSERT_FALSE(file.empty());
	Held reader = Open(file, fileCase.mediaType, path.sourceFlags);
	ASSERT_TRUE(reader);
	const NLong length = LengthOf(reader.get());
	ASSERT_GT(length, 10000000);
	ASSERT_EQ(NMediaReaderStart(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
	ASSERT_TRUE(ReadToTheEnd(reader.get(), fileCase.mediaType));
	const NLong position = PositionOf(reader.get());
	EXPECT_LE(position, length);
	EXPECT_GT(position, endCase.timedEnd ? length - 1000000 : length / 2);
	ASSERT_EQ(NMediaReaderSetPosition(reader.get(), position), 0) << KitTest::ErrorMessage(NErrorGetLast());
	EXPECT_EQ(PositionOf(reader.get()), position);
	ASSERT_EQ(NMediaReaderStart(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
	ReadToTheEnd(reader.get(), fileCase.mediaType);
	const NLong again = PositionOf(reader.get());
	EXPECT_LE(again, length);
	EXPECT_GE(again, position);
}

INSTANTIATE_TEST_SUITE_P(Forms, MediaReaderEndSeekApiTest,
	::testing::Combine(::testing::ValuesIn(ClipPictures::paths), ::testing::ValuesIn(endCases)),
	[](const auto &info)
	{
		return TestName(std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).file.clip.name);
	});

#undef SOUND
#undef H264_BFRAMES
#undef FOUR_SECONDS

}

}
