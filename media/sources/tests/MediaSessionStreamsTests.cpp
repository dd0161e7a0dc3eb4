// A file's pictures and sound through the media session: read by a thread
// each, in turn or in time order by one thread, or one stream whole before
// the other.  Every picture and every sample ffmpeg decodes arrives, or,
// when one thread leaves a stream untaken for longer than the session
// queues, the read fails with a clear error instead of ending early.

#include "MediaSourceTestSupport.h"
#include "VideoWriterTestSupport.h"

#include <gtest/gtest.h>
#include <KitTest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace MediaSessionStreamsCases
{

namespace
{

using namespace MediaSourceTest;

// The pictures ffprobe counts when it decodes the file's first video stream.
size_t ProbedPictureCount(const std::string &file)
{
	const VideoTest::ToolOutput run = VideoTest::RunTool("ffprobe -v error -count_frames -select_streams v:0 "
		"-show_entries stream=nb_read_frames -of csv=p=0 '" + file + "'");
	EXPECT_EQ(run.status, 0) << file;
	return std::strtoul(run.Text().c_str(), nullptr, 10);
}

class MediaSessionStreamsTest : public MediaFoundationFixture
{
};

// An H.264 and AAC file of 2.6 s: every reading order gets each of its 78
// pictures and every sample ffmpeg decodes, run after run (the two threads
// race each other and the session's thread), and the reader stops only when
// both streams ended.  Under the sanitizers fewer runs (all of them took
// 222 s under ThreadSanitizer on a loaded machine); all in the optimised
// stage.
TEST_F(MediaSessionStreamsTest, EveryPictureAndSampleInEveryReadingOrder)
{
	const std::string file = Clip("session-streams.mp4",
		"-f lavfi -i testsrc=size=160x120:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 2.6 "
		"-pix_fmt yuv420p -c:v libx264 -c:a aac");
	ASSERT_FALSE(file.empty());
	const size_t expectedPictures = ProbedPictureCount(file);
	ASSERT_EQ(expectedPictures, 78u);
	const std::vector<int16_t> expectedSound = FfmpegSamples(file);
	ASSERT_GT(expectedSound.size(), 48000u * 2);
	const struct
	{
		const char *name;
		ReadWay read;
		int runs;
		NUInt32 flags;
	} ways[] = {{"two threads", ReadOnTwoThreads, KitTest::RoundsForBuild(5, 20), 0},
		{"two threads in real time", ReadOnTwoThreads, 1, 1},
		{"in turn", ReadInTurn, KitTest::RoundsForBuild(2, 5), 0},
		{"in time order", ReadInTimeOrder, KitTest::RoundsForBuild(2, 5), 0},
		{"pictures first", ReadPicturesFirst, KitTest::RoundsForBuild(1, 3), 0},
		{"sound first", ReadSoundFirst, KitTest::RoundsForBuild(1, 3), 0}};
	for (const auto &way : ways)
		for (int run = 0; run < way.runs; ++run)
		{
			SCOPED_TRACE(std::string(way.name) + ", run " + std::to_string(run));
			auto reader = Open(file, nmtVideo | nmtAudio, way.flags);
			ASSERT_TRUE(reader);
			size_t pictures = 0;
			Sound sound;
			ASSERT_NO_FATAL_FAILURE(ReadWhole(*reader, way.read, pictures, sound));
			EXPECT_EQ(pictures, expectedPictures);
			const std::vector<int16_t> samples = AsShorts(sound);
			EXPECT_EQ(samples.size(), expectedSound.size());
			EXPECT_TRUE(samples == expectedSound);
		}
}

// One thread that waits for one stream while the other is not taken: the
// session queues the untaken stream up to 8 s of media, and when that stream
// then takes nothing for 5 s the waiting read fails with the error the
// filter graph gives.  Twelve seconds of sound before the first picture
// starve the first picture; a file read one stream whole before the other
// starves the second.  On two threads each file reads whole.  One row per
// file and stream: each waits out the 5 s.
struct StarvedCase
{
	const char *name;
	bool soundFirstFile; // else the file of both streams throughout
	NMediaType first;    // the stream one thread reads until it fails
	size_t pictures;
};

void PrintTo(const StarvedCase &c, std::ostream *os)
{
	*os << c.name;
}

class MediaSessionStarvedStreamTest : public MediaSessionStreamsTest, public ::testing::WithParamInterface<StarvedCase>
{
};

TEST_P(MediaSessionStarvedStreamTest, AStreamStarvedByOneThreadFailsTheRead)
{
	const StarvedCase &c = GetParam();
	const std::string file = c.soundFirstFile
		? Clip("session-sound-first.mkv",
			  "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=14 -itsoffset 12 "
			  "-f lavfi -i testsrc=size=64x48:rate=5:duration=2 -c:v mjpeg -c:a pcm_s16le")
		: Clip("session-both-12s.mkv",
			  "-f lavfi -i testsrc=size=64x48:rate=5:duration=12 -f lavfi -i sine=frequency=440:sample_rate=8000:duration=12 "
			  "-c:v mjpeg -c:a pcm_s16le");
	ASSERT_FALSE(file.empty());
	{
		auto reader = Open(file, nmtVideo | nmtAudio);
		ASSERT_TRUE(reader);
		ASSERT_EQ(reader->Start(), N_OK);
		NResult result;
		for (;;)
		{
			HNObject hSample = nullptr;
			result = c.first == nmtVideo ? reader->ReadImage(reinterpret_cast<HNImage *>(&hSample), nullptr, nullptr)
										 : reader->ReadSound(reinterpret_cast<HNSoundBuffer *>(&hSample), nullptr, nullptr);
			if (result < 0 || !hSample) break;
			NObjectFree(hSample);
		}
		ExpectStarved(*reader, result);
	}
	auto reader = Open(file, nmtVideo | nmtAudio);
	ASSERT_TRUE(reader);
	size_t pictures = 0;
	Sound sound;
	ASSERT_NO_FATAL_FAILURE(ReadWhole(*reader, ReadOnTwoThreads, pictures, sound));
	EXPECT_EQ(pictures, c.pictures);
	EXPECT_TRUE(AsShorts(sound) == FfmpegSamples(file));
}

INSTANTIATE_TEST_SUITE_P(Starved, MediaSessionStarvedStreamTest,
	::testing::Values(StarvedCase{"sound_first_file_pictures_first", true, nmtVideo, 10},
		StarvedCase{"both_streams_pictures_first", false, nmtVideo, 60},
		StarvedCase{"both_streams_sound_first", false, nmtAudio, 60}),
	[](const ::testing::TestParamInfo<StarvedCase> &info) { return std::string(info.param.name); });

}

}
