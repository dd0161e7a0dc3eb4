// The media session reader's controls while another thread reads: Start,
// Stop, SetPosition and GetPosition from one or two threads against a
// reading thread never crash, hang or hand out a picture that is not the
// file's picture of its time, and each picture follows the one before or
// begins where a control put the reader.  A stopped reader set to a
// position tells that position.

#include "MediaSourceTestSupport.h"
#include "WmfMediaSink.h"

#include <KitOwned.h>
#include <KitTest.h>
#include <KitWatchdog.h>
#include <NImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace MediaSessionControlCases
{

namespace
{

using KitTest::OwnedHandle;

constexpr unsigned width = 160, height = 120;
constexpr NLong frameTime = 400000; // 25 pictures a second
constexpr int frames = 200;

// Eight seconds of H.264 with a key frame every second.
const std::string &TestClip()
{
	static const std::string clip = MediaSourceTest::Clip("control-race.mp4",
		"-f lavfi -i testsrc=size=160x120:rate=25:duration=8 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25");
	return clip;
}

const std::vector<std::vector<unsigned char>> &Reference()
{
	static const auto frames = MediaSourceTest::ReferenceFrames(TestClip(), width * height * 3);
	return frames;
}

// The picture at a frame's time: its time stamp, the file's picture there.
void ExpectFrame(IMediaReader &reader, int frame)
{
	HNImage hImage = nullptr;
	NLong time = -1;
	ASSERT_EQ(reader.ReadImage(&hImage, &time, nullptr), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
	OwnedHandle image(hImage);
	ASSERT_NE(hImage, nullptr);
	EXPECT_EQ(time, frame * frameTime);
	EXPECT_LE(MediaSourceTest::Difference(hImage, Reference()[frame], width, height), 2);
}

using MediaSessionControlTest = MediaSourceTest::MediaFoundationFixture;

// However the reader came to stand (never started, stopped, or at the end
// of the file), a position it is set to is where it stands, and where it
// goes on from.
TEST_F(MediaSessionControlTest, AStoppedReaderStandsWhereItWasSet)
{
	ASSERT_FALSE(TestClip().empty());
	ASSERT_EQ(Reference().size(), static_cast<size_t>(frames));
	enum class Standing
	{
		NeverStarted,
		Stopped,
		AtTheEnd
	};
	for (Standing standing : {Standing::NeverStarted, Standing::Stopped, Standing::AtTheEnd})
	{
		SCOPED_TRACE(standing == Standing::NeverStarted ? "never started"
				: standing == Standing::Stopped         ? "stopped"
														: "at the end");
		auto reader = Open(TestClip(), nmtVideo);
		ASSERT_TRUE(reader);
		if (standing != Standing::NeverStarted)
		{
			ASSERT_EQ(reader->Start(), N_OK);
			for (int i = 0; i < 30; ++i) ExpectFrame(*reader, i);
		}
		if (standing == Standing::Stopped)
		{
			ASSERT_EQ(reader->Stop(), N_OK);
		}
		if (standing == Standing::AtTheEnd)
		{
			for (int i = 30; i < frames; ++i) ExpectFrame(*reader, i);
			HNImage none = nullptr;
			ASSERT_EQ(reader->ReadImage(&none, nullptr, nullptr), N_OK);
			EXPECT_EQ(none, nullptr);
		}
		ASSERT_EQ(reader->SetPosition(120 * frameTime), N_OK);
		NLong position = -2;
		ASSERT_EQ(reader->GetPosition(&position), N_OK);
		EXPECT_EQ(position, 120 * frameTime);
		ASSERT_EQ(reader->Start(), N_OK);
		ExpectFrame(*reader, 120);
		ASSERT_EQ(reader->GetPosition(&position), N_OK);
		EXPECT_EQ(position, 121 * frameTime);
	}
}

// Which controls the controlling threads use, and how many threads.
struct RaceCase
{
	const char *name;
	int controllers;
	bool seeks; // SetPosition
	bool stops; // Stop and Start
};

void PrintTo(const RaceCase &c, std::ostream *os)
{
	*os << c.name;
}

class MediaSessionControlRaceTest : public MediaSourceTest::MediaFoundationFixture,
									public ::testing::WithParamInterface<RaceCase>
{
};

// What the reading thread saw.
struct Reading
{
	std::vector<std::string> failures;
	std::atomic<size_t> pictures{0};
};

// Whether a picture may follow the one before: the next one, a picture
// where a seek put the reader, or, where the reader is stopped and started
// (which goes on from where it stands, past what it had queued), a later
// one, or one within a second after where a seek put it (the pictures
// from there were queued and dropped by a stop before they were read).
bool MayFollow(int previous, int frame, const std::set<int> &targets, bool stops)
{
	if (frame == previous + 1 || targets.count(frame)) return true;
	if (!stops) return false;
	auto target = targets.upper_bound(frame);
	return frame > previous || (target != targets.begin() && frame - *std::prev(target) <= 25);
}

TEST_P(MediaSessionControlRaceTest, ReadsStaySaneWhileOtherThreadsControlTheReader)
{
	const RaceCase &c = GetParam();
	ASSERT_FALSE(TestClip().empty());
	ASSERT_EQ(Reference().size(), static_cast<size_t>(frames));
	KitTest::Watchdog watchdog("the race of the controls with the reads", std::chrono::seconds(240));
	auto reader = Open(TestClip(), nmtVideo);
	ASSERT_TRUE(reader);
	NLong length = 0;
	ASSERT_EQ(reader->GetLength(&length), N_OK);
	// Where the seeks go, known to the reading thread beforehand.
	std::mt19937 random(20261216);
	std::vector<int> targets;
	for (int i = 0; i < 24; ++i) targets.push_back(static_cast<int>(random() % frames));
	const std::set<int> targetSet(targets.begin(), targets.end());

	ASSERT_EQ(reader->Start(), N_OK);
	std::atomic<bool> done{false};
	Reading reading;
	std::thread readingThread([&] {
		int previous = -1;
		while (!done)
		{
			HNImage hImage = nullptr;
			NLong time = -1;
			const NResult result = reader->ReadImage(&hImage, &time, nullptr);
			OwnedHandle image(hImage);
			if (result != N_OK)
			{
				reading.failures.push_back("a read failed: " + KitTest::ErrorMessage(NErrorGetLast()));
				continue;
			}
			if (!hImage)
			{
				// Stopped, or at the end: a reader that only seeks is
				// started again by the thread that reads it.
				NBool running = NTrue;
				if (!c.stops && reader->IsRunning(&running) == N_OK && !running)
				{
					const NResult started = reader->Start();
					if (started != N_OK && started != N_E_INVALID_OPERATION)
						reading.failures.push_back("a start failed: " + KitTest::ErrorMessage(NErrorGetLast()));
				}
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
				continue;
			}
			++reading.pictures;
			const int frame = static_cast<int>(time / frameTime);
			if (time % frameTime != 0 || frame < 0 || frame >= frames)
			{
				reading.failures.push_back("a picture of time " + std::to_string(time));
				continue;
			}
			if (MediaSourceTest::Difference(hImage, Reference()[frame], width, height) > 2)
				reading.failures.push_back("picture " + std::to_string(frame) + " is not the file's");
			if (!MayFollow(previous, frame, targetSet, c.stops))
				reading.failures.push_back(
					"picture " + std::to_string(frame) + " came after picture " + std::to_string(previous));
			previous = frame;
		}
	});

	std::mutex failuresLock;
	std::vector<std::string> controlFailures;
	auto control = [&](unsigned seed) {
		std::mt19937 choice(seed);
		auto fail = [&](const std::string &what) {
			std::lock_guard<std::mutex> lock(failuresLock);
			controlFailures.push_back(what + ": " + KitTest::ErrorMessage(NErrorGetLast()));
		};
		for (int step = 0; step < 24; ++step)
		{
			std::vector<int> kinds;
			if (c.seeks) kinds.push_back(0);
			if (c.stops) kinds.insert(kinds.end(), {1, 2});
			switch (kinds[choice() % kinds.size()])
			{
			case 0:
				if (reader->SetPosition(targets[choice() % targets.size()] * frameTime) != N_OK) fail("SetPosition");
				break;
			case 1:
				if (reader->Stop() != N_OK) fail("Stop");
				break;
			default:
			{
				// Another thread may have started it first.
				const NResult started = reader->Start();
				if (started != N_OK &&
					(started != N_E_INVALID_OPERATION || KitTest::ErrorMessage(NErrorGetLast()) != "Already capturing"))
					fail("Start");
				break;
			}
			}
			NLong position = -2;
			if (reader->GetPosition(&position) != N_OK) fail("GetPosition");
			else if (position < -1 || position > length) fail("GetPosition gave " + std::to_string(position));
			// Time for the reading thread to take a few pictures.
			std::this_thread::sleep_for(std::chrono::microseconds(choice() % 4000));
		}
	};
	// The controls begin once pictures flow.
	while (reading.pictures == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
	std::vector<std::thread> controllers;
	for (int i = 0; i < c.controllers; ++i) controllers.emplace_back(control, 1000u + static_cast<unsigned>(i));
	for (std::thread &controller : controllers) controller.join();
	done = true;
	// A read that waits for a picture ends with the stop.
	EXPECT_EQ(reader->Stop(), N_OK);
	readingThread.join();
	for (const std::string &failure : controlFailures) ADD_FAILURE() << failure;
	for (const std::string &failure : reading.failures) ADD_FAILURE() << failure;

	// The reader is whole after the race: set, started and read as ever.
	ASSERT_EQ(reader->Stop(), N_OK);
	ASSERT_EQ(reader->SetPosition(75 * frameTime), N_OK);
	ASSERT_EQ(reader->Start(), N_OK);
	ExpectFrame(*reader, 75);
	ExpectFrame(*reader, 76);
	ASSERT_EQ(reader->Stop(), N_OK);
}

// A stop and a start at once (the render wait's event set, then reset)
// end a read's wait for its sample's time, which would otherwise last to
// that time although the run it belonged to is over.
TEST_F(MediaSessionControlTest, ASetEndsAWaitThoughAResetFollowsAtOnce)
{
	const KitTest::Watchdog watchdog("the event's wait", std::chrono::seconds(60));
	WmfEvent event(true);
	bool ended = false;
	std::thread waiter([&] { ended = event.Wait(30000); });
	event.WaitForWaits(1);
	event.Set();
	event.Reset();
	waiter.join();
	EXPECT_TRUE(ended);
}

// One set of an auto-reset event ends one wait: a second waiter that wakes
// after the first took the set waits on, as a request's answer is meant
// for the one call that waits for it.
TEST_F(MediaSessionControlTest, ASetOfAnAutoResetEventEndsOneWait)
{
	const KitTest::Watchdog watchdog("the event's waits", std::chrono::seconds(60));
	WmfEvent event(false);
	std::atomic<int> ended{0};
	// The wait left over lasts this long, and must then end unset.
	auto wait = [&] { ended += event.Wait(300) ? 1 : 0; };
	std::thread first(wait), second(wait);
	event.WaitForWaits(2);
	event.Set();
	first.join();
	second.join();
	EXPECT_EQ(ended.load(), 1);
	// A set while nobody waits is kept for the next wait, and taken by it.
	event.Set();
	EXPECT_TRUE(event.Wait(0));
	EXPECT_FALSE(event.Wait(0));
}

INSTANTIATE_TEST_SUITE_P(Controls, MediaSessionControlRaceTest,
	::testing::Values(RaceCase{"SeekWhileReading", 1, true, false}, RaceCase{"SeekOnTwoThreads", 2, true, false},
		RaceCase{"StopAndStartWhileReading", 1, false, true}, RaceCase{"StopAndStartOnTwoThreads", 2, false, true},
		RaceCase{"EveryControlOnTwoThreads", 2, true, true}),
	[](const auto &info) { return std::string(info.param.name); });

}

}
