// A filter-graph reader read on one thread, with some work per picture as
// a player or a recogniser does, and set to positions from another (a
// seek bar): the read a seek meets, waiting or about to come, goes on
// with the pictures from the new position, and the reader reads on to the
// file's end.  A read that took the seek's stop for the end of the file
// used to stop the graph the seek had just started again.

#include "MediaSourceTestSupport.h"

#include <KitOwned.h>
#include <KitTest.h>
#include <KitWatchdog.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace GraphSeekRaceCases
{

namespace
{

using KitTest::OwnedHandle;

constexpr NLong frameTime = 400000; // 25 pictures a second
constexpr int frames = 200;

struct SeekCase
{
	const char *name;
	const char *file;
	const char *codec;
	int workMilliseconds; // per picture, on the reading thread
};

void PrintTo(const SeekCase &c, std::ostream *os)
{
	*os << c.name;
}

// Eight seconds with a key frame every second.
std::string MakeClip(const SeekCase &c)
{
	return MediaSourceTest::Clip(std::string("seek-race-") + c.file,
		std::string("-f lavfi -i testsrc=size=160x120:rate=25:duration=8 -pix_fmt yuv420p -g 25 -c:v ") + c.codec);
}

// Where the seeks go, in pictures: each more than a few pictures away
// from where the one before went, so a reader never comes to it by
// itself.  The reader reads to the end of the file from the last.
const int targets[] = {40, 12, 90, 33, 120, 71, 18, 150};
constexpr int finalTarget = 150;
// How many pictures the reader reads from where a seek put it before it
// waits for the next seek, so that it never reaches the end early.
constexpr int readAhead = 10;

// What the reading thread saw.
struct Reading
{
	std::mutex lock;
	std::vector<std::string> failures;
	std::atomic<int> pending{-1}; // the picture the seek under way goes to
	std::atomic<int> landed{-1}; // the picture the last seek that came went to
	std::atomic<int> sinceLanding{0};
	std::atomic<bool> finished{false};
	int last = -1;

	void Fail(const std::string &what)
	{
		std::lock_guard<std::mutex> guard(lock);
		failures.push_back(what);
	}
};

void ReadToTheEnd(IMediaReader &reader, const SeekCase &c, Reading &reading)
{
	int previous = -1;
	for (;;)
	{
		HNImage hImage = nullptr;
		NLong time = -1;
		if (reader.ReadImage(&hImage, &time, nullptr) != N_OK)
		{
			reading.Fail("a read failed: " + KitTest::ErrorMessage(NErrorGetLast()));
			break;
		}
		OwnedHandle image(hImage);
		if (!hImage) break;
		const int frame = static_cast<int>(time / frameTime);
		if (frame == reading.pending)
		{
			reading.sinceLanding = 0;
			reading.landed = frame;
		}
		else if (frame != previous + 1)
		{
			reading.Fail("picture " + std::to_string(frame) + " came after picture " + std::to_string(previous));
		}
		++reading.sinceLanding;
		previous = frame;
		std::this_thread::sleep_for(std::chrono::milliseconds(c.workMilliseconds));
		while (reading.sinceLanding >= readAhead && reading.pending == reading.landed && reading.landed != finalTarget)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	reading.last = previous;
	reading.finished = true;
}

class GraphSeekRaceTest : public MediaSourceTest::DirectShowFixture, public ::testing::WithParamInterface<SeekCase>
{
};

TEST_P(GraphSeekRaceTest, AReadASeekMeetsGoesOnFromTheNewPosition)
{
	const SeekCase &c = GetParam();
	const std::string clip = MakeClip(c);
	ASSERT_FALSE(clip.empty());
	KitTest::Watchdog watchdog("reading while another thread seeks", std::chrono::seconds(120));
	auto reader = Open(clip, nmtVideo);
	ASSERT_TRUE(reader);
	ASSERT_EQ(reader->Start(), N_OK);
	Reading reading;
	std::thread readingThread([&] { ReadToTheEnd(*reader, c, reading); });
	auto wait = [&](auto &&done) {
		while (!done() && !reading.finished) std::this_thread::sleep_for(std::chrono::milliseconds(1));
	};
	// Each seek comes after a few pictures from where the last one went.
	for (int target : targets)
	{
		wait([&] { return reading.sinceLanding >= 3; });
		if (reading.finished) break;
		reading.pending = target;
		const NResult seek = reader->SetPosition(target * frameTime);
		EXPECT_EQ(seek, N_OK) << KitTest::ErrorMessage(NErrorGetLast());
		if (seek != N_OK) break;
		wait([&] { return reading.landed == target; });
	}
	// A reader waiting for a seek that will not come reads on.
	reading.pending = -2;
	readingThread.join();
	for (const std::string &failure : reading.failures) ADD_FAILURE() << failure;
	EXPECT_EQ(reading.landed, finalTarget) << "the reader stopped before the last seek landed";
	EXPECT_EQ(reading.last, frames - 1) << "the reader saw the end early";
}

const SeekCase cases[] = {
	{"MkvWaiting", "h264.mkv", "libx264", 0},
	{"MkvWorking", "h264.mkv", "libx264", 10},
	{"AviMjpegWaiting", "mjpeg.avi", "mjpeg", 0},
	{"AviMjpegWorking", "mjpeg.avi", "mjpeg", 10},
};

INSTANTIATE_TEST_SUITE_P(Files, GraphSeekRaceTest, ::testing::ValuesIn(cases),
	[](const ::testing::TestParamInfo<SeekCase> &info) { return std::string(info.param.name); });

}

}
