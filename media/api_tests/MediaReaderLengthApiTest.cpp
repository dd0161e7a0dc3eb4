// A file's length on both paths: where its last picture or sound ends in
// the reader's own time, which starts at the first, whether the container
// starts its pictures late, states its length from its own zero or states
// none (written to a pipe, before a recorder's zero tail), against the end
// of ffprobe's packets less the first one's time; what opening a large file
// costs, counted in bytes read (a zero tail of any size, raw streams,
// stated lengths), the length right or unknown as NMediaReader.h says; and
// the position a reader gives at the end of a file, never past the length
// and one it can seek to again, over the sound and video forms.  Files
// closed by zeros open within seconds whatever the zeros, and within a
// bounded growth of memory.

#include <KitTest.h>
#include <NMediaReader.h>
#include <NSoundBuffer.h>

#include "ClipPictures.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace MediaReaderLengthApiCases
{

namespace
{

using ClipPictures::ClipCase;
using ClipPictures::Path;
using ClipPictures::ProbedLength;
using VideoTest::Held;

#define FOUR_SECONDS "-f lavfi -i testsrc2=size=160x120:rate=25:duration=4 "
#define H264_BFRAMES FOUR_SECONDS "-c:v libx264 -pix_fmt yuv420p -bf 2 "
#define SOUND "-f lavfi -i sine=frequency=440:duration=1.5 "
#define TWO_SECONDS "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 "
#define FOUR_SECONDS_SOUND "-f lavfi -i sine=frequency=440:duration=4 "

VideoTest::ScratchFolder &Folder()
{
	static VideoTest::ScratchFolder folder;
	return folder;
}

// Gaps of zeros within a file, where a recording went on after a gap.
struct Gaps
{
	uintmax_t size = 0; // bytes of zeros in each
	// Before every this many pictures' packets (their first MPEG-TS packet,
	// in the file's order), count times; 0: one gap near the file's middle,
	// at a multiple of 188 bytes (an MPEG-TS packet), within a picture.
	size_t every = 0;
	size_t count = 1;
};

// Where ffprobe has the file's first video stream's packets start.
std::vector<uintmax_t> PacketPositions(const std::string &file)
{
	const VideoTest::ToolOutput probe = VideoTest::RunTool(
		"ffprobe -v quiet -select_streams v:0 -show_entries packet=pos -of csv=p=0 '" + file + "'");
	EXPECT_EQ(probe.status, 0) << file;
	std::istringstream lines(probe.Text());
	std::vector<uintmax_t> positions;
	for (std::string line; std::getline(lines, line);)
		if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
			positions.push_back(std::strtoull(line.c_str(), nullptr, 10));
	return positions;
}

// A copy of the case's file with zeros after it, as a recorder's
// pre-allocated file leaves them, and gaps of zeros within it; sparse, so
// that many zeros cost no disk.
std::string WithZeros(const std::string &file, uintmax_t tail, const Gaps &gaps = {})
{
	if (!tail && !gaps.size) return file;
	const std::string copy = Folder().Path(std::to_string(tail) + "-" + std::to_string(gaps.size) + "-" +
		std::to_string(gaps.every) + "-" + std::to_string(gaps.count) + "-" +
		std::filesystem::path(file).filename().string());
	std::error_code error;
	if (!std::filesystem::exists(copy, error))
	{
		std::ifstream in(file, std::ios::binary);
		const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		std::vector<uintmax_t> starts;
		if (gaps.size && !gaps.every) starts.push_back(bytes.size() / 2 / 188 * 188);
		if (gaps.size && gaps.every)
		{
			const std::vector<uintmax_t> packets = PacketPositions(file);
			for (size_t i = 1; i <= gaps.count && i * gaps.every < packets.size(); ++i)
				starts.push_back(packets[i * gaps.every]);
			EXPECT_EQ(starts.size(), gaps.count) << file << " has " << packets.size() << " packets";
		}
		std::ofstream out(copy, std::ios::binary);
		uintmax_t written = 0;
		for (const uintmax_t start : starts)
		{
			out.write(bytes.data() + written, static_cast<std::streamsize>(start - written));
			written = start;
			// Skipped over, not written: a hole in the file.
			out.seekp(static_cast<std::streamoff>(gaps.size), std::ios::cur);
		}
		out.write(bytes.data() + written, static_cast<std::streamsize>(bytes.size() - written));
		out.close();
		EXPECT_TRUE(out) << copy;
		std::filesystem::resize_file(copy, std::filesystem::file_size(copy) + tail, error);
	}
	EXPECT_FALSE(error) << copy << ": " << error.message();
	return copy;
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
	Gaps gaps = {}; // of zeros within the file
};

// The clip, and the zeros after it and within it.
void PrintZeros(const ClipCase &clip, uintmax_t zeroTail, const Gaps &gaps, std::ostream *os)
{
	*os << clip.name;
	if (zeroTail) *os << " with a zero tail of " << zeroTail << " bytes";
	if (gaps.size) *os << " with " << (gaps.every ? gaps.count : 1) << " gaps of " << gaps.size << " bytes";
}

void PrintTo(const FileCase &fileCase, std::ostream *os)
{
	PrintZeros(fileCase.clip, fileCase.zeroTail, fileCase.gaps, os);
}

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
	// The most zeros passed over, and a byte less.
	{{"length-live.mkv", H264_BFRAMES, "", "-c copy -f matroska - >"}, nmtVideo, 64u << 20},
	{{"length-live.mkv", H264_BFRAMES, "", "-c copy -f matroska - >"}, nmtVideo, (64u << 20) - 1},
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
	const std::string file = WithZeros(made, fileCase.zeroTail, fileCase.gaps);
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
		const uintmax_t tail = fileCase.zeroTail;
		return TestName(std::string(std::get<0>(info.param).name) + "_" + fileCase.clip.name +
			(tail ? "_zero_tail" : "") + (tail && tail != 8u << 20 ? "_" + std::to_string(tail) : ""));
	});

// Opening a file closed by far more zeros than the bound passes over (a
// recorder's pre-allocated file, or a hostile one), or a raw stream of
// some size, reads about what a small file costs, however large: the
// zeros passed over, the end's packets and libavformat's own look at the
// start and the end, on each of the few openings a reader makes.  It ends
// within seconds (a RIFF file's zeros after its RIFF chunk, taken for
// chunks, took minutes) and takes a bounded part of memory.  Its length is
// the one the container states (or its packets' times give), else
// unknown, and its first pictures or sound read as any file's.
constexpr uintmax_t largeTail = uintmax_t(4) << 30;
constexpr uint64_t openingBound = uint64_t(256) << 20;
// A recorder's gaps of zeros among the first pictures of an MPEG-TS, one
// before every second picture's packets up to the 20th: each shorter than
// what a read looks through for a packet (8 MiB), together more than the
// stream info's bound on an opening's reads (32 MiB) and less than twice
// it.  The stream info, which wants some 20 pictures to tell their rate
// and order, looks for them through the gaps until the bound cuts its read
// off.  Making a reader of that file reads the bound on each of the two
// openings it makes (the filter graph's two, the media session's probe and
// decoder), and a few MiB for the end's packets (a bound twice as large
// reads some 120 MiB).
constexpr uint64_t streamInfoBound = uint64_t(32) << 20;
constexpr Gaps earlyGaps = {uintmax_t(6) << 20, 2, 10};
constexpr uint64_t cutOpeningsRead = 2 * streamInfoBound + (uint64_t(8) << 20);
// A Matroska whose writer reserved space for its index before its
// clusters (-reserve_index_space): the Void left of it is passed over by its
// size, where reading its zeros for the end's packets read up to the
// bound (48 MiB) on each opening.
constexpr uint64_t reservedIndexRead = uint64_t(16) << 20;
// Opening a small file takes a fraction of a second, under the sanitizers
// too; what passes over zeros a step at a time takes minutes.
constexpr auto openingTime = std::chrono::seconds(20);
constexpr uint64_t openingMemory = uint64_t(256) << 20;
// A stop that ends the filter graph's read ahead ends at once; one that
// waits for it to read through a zero tail, some seconds to a minute.
constexpr auto stopTime = std::chrono::seconds(5);

struct LargeCase
{
	FileCase file;
	bool stated; // the container states the length, or its packets' times give it
	// Read again from its start after a stop on the filter graph too.  The
	// graph gives nothing after a stop of a stream without a container (its
	// rewind finds no time to seek to); the session reads it again.
	bool graphRestarts = true;
	// Left as a program showing a paused picture leaves it before its first
	// stop: the filter graph's read ahead has gone on into the zeros.
	bool paused = false;
	uint64_t openingRead = openingBound; // what making the reader reads at most
};

void PrintTo(const LargeCase &largeCase, std::ostream *os)
{
	PrintTo(largeCase.file, os);
	if (largeCase.paused) *os << ", paused";
}

const LargeCase largeCases[] = {
	{{{"large-noheader.mp3", SOUND "-c:a libmp3lame -write_xing 0"}, nmtAudio, largeTail}, false},
	{{{"length-live.mkv", H264_BFRAMES, "", "-c copy -f matroska - >"}, nmtVideo, largeTail}, false},
	{{{"length-live.avi", FOUR_SECONDS "-c:v mpeg4 -bf 0", "", "-c copy -f avi - >"}, nmtVideo, largeTail}, false},
	{{{"length-live.ts", H264_BFRAMES, "", "-c copy -f mpegts - >"}, nmtVideo, largeTail}, false},
	{{{"length-live.flv", H264_BFRAMES, "", "-c copy -f flv - >"}, nmtVideo, largeTail}, false},
	{{{"large-stated.mkv", H264_BFRAMES}, nmtVideo, largeTail}, true},
	{{{"large-stated.mp4", H264_BFRAMES}, nmtVideo, largeTail}, true},
	// An AVI with its index and a RIFF size, a WAVE file, as a recorder
	// that pre-allocates its file leaves them.
	{{{"zeros-mpeg4.avi", TWO_SECONDS "-c:v mpeg4 -bf 0"}, nmtVideo, 8u << 20}, true},
	{{{"zeros-mpeg4.avi", TWO_SECONDS "-c:v mpeg4 -bf 0"}, nmtVideo, 256u << 20}, true},
	{{{"zeros-mpeg4.avi", TWO_SECONDS "-c:v mpeg4 -bf 0"}, nmtVideo, largeTail}, true},
	{{{"zeros-s16.wav", FOUR_SECONDS_SOUND "-c:a pcm_s16le"}, nmtAudio, 8u << 20}, true},
	{{{"zeros-s16.wav", FOUR_SECONDS_SOUND "-c:a pcm_s16le"}, nmtAudio, 256u << 20}, true},
	{{{"zeros-s16.wav", FOUR_SECONDS_SOUND "-c:a pcm_s16le"}, nmtAudio, largeTail}, true},
	{{{"large-noheader.mp3", SOUND "-c:a libmp3lame -write_xing 0"}, nmtAudio, largeTail}, false, true, true},
	{{{"length-live.mkv", H264_BFRAMES, "", "-c copy -f matroska - >"}, nmtVideo, largeTail}, false, true, true},
	// Some 50 MB of H.264 without a container: no times to find an end by.
	{{{"large-raw.h264",
		"-f lavfi -i testsrc2=size=640x480:rate=25:duration=60 -c:v libx264 -preset ultrafast -qp 0 -g 25"}},
		false, false},
	{{{"zeros-early.ts", H264_BFRAMES "-g 25"}, nmtVideo, 0, earlyGaps}, true, true, false,
		cutOpeningsRead},
	{{{"reserved-index.mkv", FOUR_SECONDS FOUR_SECONDS_SOUND "-c:v libx264 -pix_fmt yuv420p -bf 2 -c:a pcm_s16le "
								 "-reserve_index_space 64000000"}},
		true, true, false, reservedIndexRead},
};

using LargeRow = std::tuple<Path, LargeCase>;

class MediaReaderBoundedOpenApiTest : public ::testing::TestWithParam<LargeRow>
{
};

// A line of /proc/self/status in bytes ("VmRSS", "VmHWM").
uint64_t StatusBytes(const char *key)
{
	std::ifstream status("/proc/self/status");
	for (std::string line; std::getline(status, line);)
		if (line.compare(0, std::strlen(key), key) == 0 && line[std::strlen(key)] == ':')
			return std::strtoull(line.c_str() + std::strlen(key) + 1, nullptr, 10) << 10;
	ADD_FAILURE() << "no " << key << " in /proc/self/status";
	return 0;
}

// The process's peak memory from here on: the peak set back to what it
// holds now.
void ResetPeakMemory()
{
	std::ofstream("/proc/self/clear_refs") << "5";
}

TEST_P(MediaReaderBoundedOpenApiTest, ReadsABoundedPart)
{
	const auto &[path, largeCase] = GetParam();
	const FileCase &fileCase = largeCase.file;
	const std::string made = ClipPictures::MadeFile(fileCase.clip);
	ASSERT_FALSE(made.empty());
	const std::string file = WithZeros(made, fileCase.zeroTail, fileCase.gaps);
	const uint64_t before = BytesRead();
	ResetPeakMemory();
	const uint64_t memoryBefore = StatusBytes("VmRSS");
	const auto opening = std::chrono::steady_clock::now();
	Held reader = Open(file, fileCase.mediaType, path.sourceFlags);
	EXPECT_LT(std::chrono::steady_clock::now() - opening, openingTime);
	EXPECT_LT(static_cast<int64_t>(StatusBytes("VmHWM") - memoryBefore), static_cast<int64_t>(openingMemory));
	const uint64_t read = BytesRead() - before;
	ASSERT_TRUE(reader);
	EXPECT_LE(read, largeCase.openingRead) << "of " << std::filesystem::file_size(file);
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
		if (largeCase.paused && run == 0) std::this_thread::sleep_for(std::chrono::seconds(2));
		const auto stopping = std::chrono::steady_clock::now();
		ASSERT_EQ(NMediaReaderStop(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
		if (largeCase.paused)
		{
			EXPECT_LT(std::chrono::steady_clock::now() - stopping, stopTime);
		}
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
		const LargeCase &largeCase = std::get<1>(info.param);
		const uintmax_t tail = largeCase.file.zeroTail;
		return TestName(std::string(std::get<0>(info.param).name) + "_" + largeCase.file.clip.name +
			(tail && tail != largeTail ? "_" + std::to_string(tail >> 20) + "MiB" : "") +
			(largeCase.paused ? "_paused" : ""));
	});

// Files closed by zeros, or with a recorder's gap of zeros within them,
// read whole on both paths: every picture as ffmpeg decodes it (what the
// demuxer and the decoder still hold when the zeros come handed out), and
// every sound sample, the read ending with success.  In the files with
// zeros within (a recording that went on after a gap), the pictures after
// the zeros still come, also where the stream info's read was cut off in
// the gaps by its bound: each gap is shorter than what a read looks through
// for a packet.  A longer one ends the file there, within seconds, as a
// zero tail does: the pictures before it come, then the end.
constexpr uintmax_t shortGap = uintmax_t(4) << 20;
constexpr Gaps longGap = {uintmax_t(60) << 20, 50};
constexpr auto readTime = std::chrono::seconds(20);

struct WholeCase
{
	ClipCase clip;
	uintmax_t zeroTail = 0;
	Gaps gaps = {};
	bool sound = false;
	bool endsAtGap = false; // the gap ends the file's packets
};

void PrintTo(const WholeCase &wholeCase, std::ostream *os)
{
	PrintZeros(wholeCase.clip, wholeCase.zeroTail, wholeCase.gaps, os);
}

const WholeCase wholeCases[] = {
	{{"zeros-bframes.ts", TWO_SECONDS FOUR_SECONDS_SOUND "-c:v libx264 -pix_fmt yuv420p -bf 2 -c:a aac -shortest"},
		1u << 20, {}, true},
	{{"zeros-nobframes.ts", TWO_SECONDS "-c:v libx264 -pix_fmt yuv420p -bf 0"}, 1u << 20},
	{{"zeros-mpeg2.ts", TWO_SECONDS FOUR_SECONDS_SOUND "-c:v mpeg2video -bf 2 -c:a mp2 -shortest"}, 1u << 20, {},
		true},
	{{"zeros-within.ts", H264_BFRAMES "-g 25"}, 0, {shortGap}},
	{{"zeros-early.ts", H264_BFRAMES "-g 25"}, 0, earlyGaps},
	{{"zeros-long-gap.ts", H264_BFRAMES "-g 25"}, 0, longGap, false, true},
};

using WholeRow = std::tuple<Path, WholeCase>;

class MediaReaderZerosReadApiTest : public ::testing::TestWithParam<WholeRow>
{
};

TEST_P(MediaReaderZerosReadApiTest, ReadsEveryPictureAndSample)
{
	const auto &[path, wholeCase] = GetParam();
	const ClipPictures::Clip &clip = ClipPictures::MadeClip(wholeCase.clip);
	ASSERT_FALSE(clip.path.empty());
	ASSERT_FALSE(clip.times.empty());
	const Gaps &gaps = wholeCase.gaps;
	const std::string file = WithZeros(clip.path, wholeCase.zeroTail, gaps);
	// Gaps between pictures' packets leave every picture whole.
	const bool exact = !gaps.size || gaps.every;
	const size_t expected = wholeCase.endsAtGap ? gaps.every : clip.times.size();
	const auto reading = std::chrono::steady_clock::now();
	Held reader = Open(file, wholeCase.sound ? static_cast<NMediaType>(nmtAudio | nmtVideo) : nmtVideo,
		path.sourceFlags);
	ASSERT_TRUE(reader);
	ASSERT_EQ(NMediaReaderStart(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
	size_t pictures = 0;
	bool lastHeld = false;
	for (;;)
	{
		HNImage hImage = nullptr;
		ASSERT_EQ(NMediaReaderReadImage(reader.get(), nullptr, nullptr, &hImage), 0)
			<< "after " << pictures << " pictures: " << KitTest::ErrorMessage(NErrorGetLast());
		if (!hImage) break;
		Held image(hImage);
		// Pictures decoded from a stream cut by zeros are ffmpeg's own
		// guesses; those after the first key picture after them are exact.
		if (exact)
		{
			EXPECT_TRUE(ClipPictures::HoldsPicture(clip, pictures, hImage)) << pictures;
		}
		lastHeld = ClipPictures::HoldsPicture(clip, clip.times.size() - 1, hImage);
		++pictures;
	}
	EXPECT_LT(std::chrono::steady_clock::now() - reading, readTime);
	if (exact)
	{
		EXPECT_EQ(pictures, expected);
	}
	EXPECT_EQ(lastHeld, !wholeCase.endsAtGap) << "the last of " << pictures << " pictures";
	if (!wholeCase.sound) return;
	int samples = 0;
	for (;;)
	{
		HNSoundBuffer hSound = nullptr;
		ASSERT_EQ(NMediaReaderReadSound(reader.get(), nullptr, nullptr, &hSound), 0)
			<< "after " << samples << " samples: " << KitTest::ErrorMessage(NErrorGetLast());
		if (!hSound) break;
		Held sound(hSound);
		NInt length = 0;
		EXPECT_EQ(NSoundBufferGetLength(hSound, &length), 0);
		samples += length;
	}
	EXPECT_EQ(samples, ClipPictures::ProbedSamples(clip.path));
}

INSTANTIATE_TEST_SUITE_P(Files, MediaReaderZerosReadApiTest,
	::testing::Combine(::testing::ValuesIn(ClipPictures::paths), ::testing::ValuesIn(wholeCases)),
	[](const auto &info)
	{ return TestName(std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).clip.name); });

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

void PrintTo(const EndCase &endCase, std::ostream *os)
{
	PrintTo(endCase.file, os);
}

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

// Files whose end lies past what is looked through for it, zeros closing
// them past 64 MiB: no length, but a place to stand and seek to on both
// paths alike.  Read to the end, every picture (ffprobe's) or sample
// (ffmpeg's) comes and the position is where the last one handed out
// ends; a seek to a time lands on the picture at or after it (ffmpeg's),
// or on the sample there; a seek to 0 while running reads from the start,
// and one past the end ends the reader.  A raw H.264 stream, whose
// pictures are timed only by counting from its start, has no times to
// seek by: SetPosition refuses at once, before and while it runs, and the
// reader reads on as if it had not been asked.
struct UnknownCase
{
	FileCase file;
	bool timed = true;
};

const UnknownCase unknownCases[] = {
	{{{"unknown-length.ts", H264_BFRAMES "-g 25"}, nmtVideo, 80u << 20}},
	{{{"unknown-length.mp3", FOUR_SECONDS_SOUND "-c:a libmp3lame -write_xing 0"}, nmtAudio, 80u << 20}},
	{{{"unknown-length.h264", H264_BFRAMES "-g 25"}, nmtVideo, 80u << 20}, false},
};

using UnknownRow = std::tuple<Path, UnknownCase>;

void PrintTo(const UnknownRow &row, std::ostream *os)
{
	*os << std::get<1>(row).file.clip.name << " with " << (std::get<1>(row).file.zeroTail >> 20)
		<< " MiB of zeros through the " << std::get<0>(row).name;
}

constexpr char untimedSeek[] =
	"Seeking is not supported for this file: its length was not found and its pictures carry no times to seek by";

// A seek refused at once leaves the reader where it stood: started (where
// it stood still), its next picture is picture next.
void ExpectSeekRefused(HNMediaReader hReader, const ClipPictures::Clip &clip, size_t next)
{
	EXPECT_EQ(NMediaReaderSetPosition(hReader, 20200000), -7);
	EXPECT_LAST_ERROR(-7, untimedSeek, nullptr);
	NInt state = 0;
	ASSERT_EQ(NMediaReaderGetState(hReader, &state), 0);
	if (state != 2)
	{
		ASSERT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	}
	HNImage hImage = nullptr;
	ASSERT_EQ(NMediaReaderReadImage(hReader, nullptr, nullptr, &hImage), 0) << KitTest::ErrorMessage(NErrorGetLast());
	Held image(hImage);
	ASSERT_TRUE(image);
	EXPECT_TRUE(ClipPictures::HoldsPicture(clip, next, hImage)) << next;
}

class MediaReaderUnknownLengthApiTest : public ::testing::TestWithParam<UnknownRow>
{
};

// The next sample's time and end; the picture read into *pHeld.
bool NextSample(HNMediaReader hReader, NMediaType mediaType, NLong &time, NLong &end, Held *pHeld = nullptr)
{
	HNObject hSample = nullptr;
	NLong duration = -1;
	const NResult result = mediaType == nmtVideo ?
		NMediaReaderReadImage(hReader, &time, &duration, reinterpret_cast<HNImage *>(&hSample)) :
		NMediaReaderReadSound(hReader, &time, &duration, reinterpret_cast<HNSoundBuffer *>(&hSample));
	EXPECT_EQ(result, 0) << KitTest::ErrorMessage(NErrorGetLast());
	Held sample(hSample);
	if (!sample) return false;
	end = time + duration;
	if (pHeld) *pHeld = std::move(sample);
	return true;
}

TEST_P(MediaReaderUnknownLengthApiTest, SeeksAndStandsAsAnyFile)
{
	const auto &[path, unknownCase] = GetParam();
	const FileCase &fileCase = unknownCase.file;
	const bool video = fileCase.mediaType == nmtVideo;
	const ClipPictures::Clip *clip = video ? &ClipPictures::MadeClip(fileCase.clip) : nullptr;
	const std::string made = video ? clip->path : ClipPictures::MadeFile(fileCase.clip);
	ASSERT_FALSE(made.empty());
	const std::string file = WithZeros(made, fileCase.zeroTail);
	Held reader = Open(file, fileCase.mediaType, path.sourceFlags);
	ASSERT_TRUE(reader);
	ASSERT_EQ(LengthOf(reader.get()), -1);
	if (!unknownCase.timed)
	{
		ExpectSeekRefused(reader.get(), *clip, 0);
		ExpectSeekRefused(reader.get(), *clip, 1);
		return;
	}
	ASSERT_EQ(NMediaReaderStart(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
	size_t count = 0;
	NLong time = -1, end = -1, lastEnd = -1;
	for (Held sample; NextSample(reader.get(), fileCase.mediaType, time, end, &sample); lastEnd = end)
	{
		if (video)
		{
			EXPECT_TRUE(ClipPictures::HoldsPicture(*clip, count, sample.get())) << count;
			++count;
		}
		else
		{
			NInt length = 0;
			EXPECT_EQ(NSoundBufferGetLength(sample.get(), &length), 0);
			count += size_t(length);
		}
	}
	EXPECT_EQ(count, video ? clip->times.size() : size_t(ClipPictures::ProbedSamples(made)));
	EXPECT_EQ(PositionOf(reader.get()), lastEnd);

	constexpr NLong asked = 20200000;
	Held sought = Open(file, fileCase.mediaType, path.sourceFlags);
	ASSERT_TRUE(sought);
	ASSERT_EQ(NMediaReaderSetPosition(sought.get(), asked), 0) << KitTest::ErrorMessage(NErrorGetLast());
	ASSERT_EQ(NMediaReaderStart(sought.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
	Held first;
	ASSERT_TRUE(NextSample(sought.get(), fileCase.mediaType, time, end, &first));
	if (video)
	{
		const size_t index = ClipPictures::PictureAtOrAfter(*clip, asked);
		EXPECT_EQ(time, clip->times[index]);
		EXPECT_TRUE(ClipPictures::HoldsPicture(*clip, index, first.get())) << index;
	}
	else
	{
		EXPECT_NEAR(time, asked, 10000000 / 44100);
	}
	EXPECT_EQ(PositionOf(sought.get()), end);
	ASSERT_EQ(NMediaReaderSetPosition(sought.get(), 0), 0) << KitTest::ErrorMessage(NErrorGetLast());
	ASSERT_TRUE(NextSample(sought.get(), fileCase.mediaType, time, end, &first));
	EXPECT_EQ(time, video ? clip->times[0] : 0);
	if (video)
	{
		EXPECT_TRUE(ClipPictures::HoldsPicture(*clip, 0, first.get()));
	}
	// Past the end of the file: the reader ends.
	ASSERT_EQ(NMediaReaderSetPosition(sought.get(), 1000000000), 0) << KitTest::ErrorMessage(NErrorGetLast());
	EXPECT_FALSE(NextSample(sought.get(), fileCase.mediaType, time, end));
}

INSTANTIATE_TEST_SUITE_P(Files, MediaReaderUnknownLengthApiTest,
	::testing::Combine(::testing::ValuesIn(ClipPictures::paths), ::testing::ValuesIn(unknownCases)),
	[](const auto &info)
	{ return TestName(std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).file.clip.name); });

#undef FOUR_SECONDS_SOUND
#undef TWO_SECONDS
#undef SOUND
#undef H264_BFRAMES
#undef FOUR_SECONDS

}

}
