// A reader on two threads through the handle API, on the media session and
// on the filter graph, as a player or a recogniser uses it: one thread reads
// pictures with some work on each, another seeks (once, or back to back as a
// seek bar does), pauses (Stop, then Start) or stops.  Every picture handed
// out is ffmpeg's for its time; a pause skips none; the reader goes on after
// a seek; a read waits through a few seeks at most.  And a file's end, or
// its sound's, comes right after its last picture or buffer.

#include <KitTest.h>
#include <KitWatchdog.h>
#include <NMediaReader.h>
#include <NSoundBuffer.h>

#include "ClipPictures.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace MediaReaderThreadsApiCases
{

namespace
{

using ClipPictures::Clip;
using ClipPictures::ClipCase;
using ClipPictures::MadeClip;
using ClipPictures::Path;
using ClipPictures::PictureAt;
using VideoTest::Held;
using Clock = std::chrono::steady_clock;

// 4 s each (100 pictures): H.264 in Matroska with a key picture each
// second, H.264 in MP4 with one key picture every 250 (a seek decodes from
// the start), MJPEG in AVI.
const ClipCase threadClips[] = {
	{"threads.mkv", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=4 -c:v libx264 -pix_fmt yuv420p -g 25"},
	{"threads-gop250.mp4",
		"-f lavfi -i testsrc2=size=160x120:rate=25:duration=4 -c:v libx264 -pix_fmt yuv420p "
		"-g 250 -keyint_min 250 -sc_threshold 0"},
	{"threads-mjpeg.avi", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=4 -c:v mjpeg -pix_fmt yuvj420p -q:v 3"},
};

enum class Control
{
	OneSeek,
	SeeksBackToBack,
	StopAndStart,
	Stop
};

const char *NameOf(Control control)
{
	switch (control)
	{
	case Control::OneSeek: return "OneSeek";
	case Control::SeeksBackToBack: return "SeeksBackToBack";
	case Control::StopAndStart: return "StopAndStart";
	case Control::Stop: return "Stop";
	}
	return "";
}

void PrintTo(Control control, std::ostream *os)
{
	*os << NameOf(control);
}

// Where the seeks go, by picture: the last lands on landing, ahead of
// anything the reader reached before (Pace::readAhead), and none so near
// the end that the reader could reach it before the next (a seek of a
// reader that ended does not start it again).
constexpr size_t landing = 45;
constexpr size_t seekBar[] = {20, 50, 5, 35, 48, 30, 10, landing};

// The reader starts reading, and the control starts once it read this many.
constexpr size_t controlAt = 3;
// Pauses come each after this many more pictures.
constexpr size_t pauseEvery = 2;
constexpr size_t pauses = 3;
// A read waits for its turn through this many seeks at most: the one under
// way when it comes and one that came just before it.
constexpr int seeksPerRead = 3;

// The reader's pace: its work on each picture, how far it may read before
// the control is done (so that the control meets a reader still running)
// and how many pictures it reads after it (all with no work).
struct Pace
{
	int workMilliseconds;
	size_t readAhead;
	size_t readAfter;
};

void PrintTo(const Pace &pace, std::ostream *os)
{
	*os << pace.workMilliseconds << " ms a picture, " << pace.readAhead << " ahead, " << pace.readAfter << " after";
}
const Pace paces[] = {{0, 40, SIZE_MAX}, {10, 12, 6}, {30, 10, 3}};

using Case = std::tuple<Path, ClipCase, Pace, Control>;

// What the reading thread and the control thread share.
struct Progress
{
	std::mutex mutex;
	std::condition_variable changed;
	size_t pictures = 0;
	bool controlStarted = false;
	// Counts the control's calls that start the reader again (a seek, a
	// Start) and ends with the control.
	int restarts = 0;
	bool controlDone = false;
	std::atomic<int> seeksDone{0};

	template <typename Change>
	void Tell(Change change)
	{
		std::lock_guard<std::mutex> lock(mutex);
		change();
		changed.notify_all();
	}
	template <typename Until>
	void WaitUntil(Until until)
	{
		std::unique_lock<std::mutex> lock(mutex);
		changed.wait(lock, until);
	}
};

struct Picture
{
	size_t index;
	bool afterControl; // read after the control was done
};

struct Reading
{
	std::vector<Picture> pictures;
	std::vector<std::string> faults;
	int widestSpan = 0; // the most seeks one read waited through
	bool ended = false; // got no picture once the control was done
};

// The reading thread: reads, checks each picture against ffmpeg's for its
// time, works on it.  A read that gives nothing while the control is under
// way (a stop) waits for the control's next start; given nothing after
// the control, the reader ends.
void ReadPictures(HNMediaReader hReader, const Clip &clip, const Pace &pace, Progress &progress, Reading &reading)
{
	size_t after = 0;
	for (;;)
	{
		bool done = false;
		int restarts = 0;
		{
			std::unique_lock<std::mutex> lock(progress.mutex);
			progress.changed.wait(lock, [&] { return progress.pictures < controlAt || progress.controlStarted; });
			progress.changed.wait(lock, [&] { return progress.pictures < pace.readAhead || progress.controlDone; });
			done = progress.controlDone;
			restarts = progress.restarts;
		}
		if (done && after >= pace.readAfter) return;
		const int seeksBefore = progress.seeksDone.load();
		HNImage hImage = nullptr;
		NLong time = -1, duration = 0;
		const NResult result = NMediaReaderReadImage(hReader, &time, &duration, &hImage);
		Held image(hImage);
		reading.widestSpan = std::max(reading.widestSpan, progress.seeksDone.load() - seeksBefore);
		if (result != 0)
		{
			reading.faults.push_back("a read failed: " + KitTest::ErrorMessage(NErrorGetLast()));
			return;
		}
		if (!image)
		{
			if (done)
			{
				reading.ended = true;
				return;
			}
			progress.WaitUntil([&] { return progress.restarts != restarts; });
			continue;
		}
		const size_t index = PictureAt(clip, time);
		if (index >= clip.times.size()) reading.faults.push_back("a picture of no time of the file: " + std::to_string(time));
		else if (!ClipPictures::HoldsPicture(clip, index, hImage))
			reading.faults.push_back("picture " + std::to_string(index) + " is not ffmpeg's");
		reading.pictures.push_back({index, done});
		if (done) ++after;
		progress.Tell([&] { ++progress.pictures; });
		if (pace.workMilliseconds) std::this_thread::sleep_for(std::chrono::milliseconds(pace.workMilliseconds));
	}
}

// The control thread; the positions a stopped reader named.
std::vector<NLong> RunControl(HNMediaReader hReader, const Clip &clip, Control control, Progress &progress)
{
	std::vector<NLong> named;
	progress.WaitUntil([&] { return progress.pictures >= controlAt; });
	progress.Tell([&] { progress.controlStarted = true; });
	auto seek = [&](size_t picture) {
		EXPECT_EQ(NMediaReaderSetPosition(hReader, clip.times[picture] - 1), 0) << KitTest::ErrorMessage(NErrorGetLast());
		++progress.seeksDone;
		progress.Tell([&] { ++progress.restarts; });
	};
	switch (control)
	{
	case Control::OneSeek: seek(landing); break;
	case Control::SeeksBackToBack:
		for (size_t picture : seekBar) seek(picture);
		break;
	case Control::StopAndStart:
		for (size_t pause = 0; pause < pauses; ++pause)
		{
			progress.WaitUntil([&] { return progress.pictures >= controlAt + pause * pauseEvery; });
			EXPECT_EQ(NMediaReaderStop(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
			NLong position = -1;
			EXPECT_EQ(NMediaReaderGetPosition(hReader, &position), 0);
			named.push_back(position);
			EXPECT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
			progress.Tell([&] { ++progress.restarts; });
		}
		break;
	case Control::Stop: EXPECT_EQ(NMediaReaderStop(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast()); break;
	}
	progress.Tell([&] {
		progress.controlDone = true;
		++progress.restarts;
	});
	return named;
}

// Whether the pictures from first on follow one another; with startsOver,
// a picture may also be the file's first.
bool Consecutive(const std::vector<Picture> &pictures, size_t first, bool startsOver = false)
{
	for (size_t i = first + 1; i < pictures.size(); ++i)
		if (pictures[i].index != pictures[i - 1].index + 1 && !(startsOver && pictures[i].index == 0)) return false;
	return true;
}

// The filter graph's stop rewinds the file, so a start after it goes on
// from the first picture; the session's goes on from where it stopped.
bool StopRewinds(const Path &path)
{
	return std::string(path.name) == "graph";
}

// The pictures' indices, for a failure's message.
std::string Listed(const std::vector<Picture> &pictures)
{
	std::string list;
	for (const Picture &picture : pictures)
		list += std::to_string(picture.index) + (picture.afterControl ? "* " : " ");
	return list;
}

class ReaderThreadsApiTest : public ::testing::TestWithParam<Case>
{
};

TEST_P(ReaderThreadsApiTest, EveryPictureIsTheFilesAndNoneIsSkipped)
{
	const auto &[path, clipCase, pace, control] = GetParam();
	const Clip &clip = MadeClip(clipCase);
	ASSERT_EQ(clip.times.size(), 100u);
	const KitTest::Watchdog watchdog("the two threads", std::chrono::seconds(120));
	Held reader = ClipPictures::OpenVideo(clip.path, path.sourceFlags);
	ASSERT_TRUE(reader);
	ASSERT_EQ(NMediaReaderStart(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
	Progress progress;
	Reading reading;
	std::thread readerThread([&] { ReadPictures(reader.get(), clip, pace, progress, reading); });
	const std::vector<NLong> named = RunControl(reader.get(), clip, control, progress);
	readerThread.join();

	for (const std::string &fault : reading.faults) ADD_FAILURE() << fault;
	ASSERT_FALSE(reading.pictures.empty());
	const std::vector<Picture> &pictures = reading.pictures;
	const auto firstAfter = std::find_if(pictures.begin(), pictures.end(), [](const Picture &p) { return p.afterControl; });
	const size_t after = static_cast<size_t>(pictures.end() - firstAfter);
	// A reader reading to the end is checked there.
	const size_t readAfter = pace.readAfter == SIZE_MAX ? 1 : pace.readAfter;
	switch (control)
	{
	case Control::OneSeek:
	case Control::SeeksBackToBack:
		// The reader goes on from where the last seek went.
		ASSERT_GE(after, readAfter);
		EXPECT_GE(firstAfter->index, landing);
		EXPECT_TRUE(Consecutive(pictures, static_cast<size_t>(firstAfter - pictures.begin()))) << Listed(pictures);
		EXPECT_LE(reading.widestSpan, seeksPerRead);
		break;
	case Control::StopAndStart:
		// Each pause goes on from the picture after the last handed out (or
		// the first), the one the stopped reader named.
		EXPECT_EQ(pictures.front().index, 0u);
		EXPECT_TRUE(Consecutive(pictures, 0, StopRewinds(path))) << Listed(pictures);
		for (NLong position : named)
		{
			const size_t next = PictureAt(clip, position);
			EXPECT_LT(next, clip.times.size()) << "a stopped reader stands at " << position;
			EXPECT_TRUE(std::any_of(pictures.begin(), pictures.end(), [&](const Picture &p) { return p.index == next; }))
				<< "the stopped reader named " << position;
		}
		ASSERT_GE(after, readAfter);
		break;
	case Control::Stop:
		EXPECT_EQ(pictures.front().index, 0u);
		EXPECT_TRUE(Consecutive(pictures, 0)) << Listed(pictures);
		EXPECT_EQ(after, 0u);
		break;
	}
	// Read to the end, the reader ends after the file's last picture.
	if (pace.readAfter == SIZE_MAX && control != Control::Stop)
	{
		EXPECT_TRUE(reading.ended);
		EXPECT_EQ(pictures.back().index, clip.times.size() - 1);
	}
}

INSTANTIATE_TEST_SUITE_P(Table, ReaderThreadsApiTest,
	::testing::Combine(::testing::ValuesIn(ClipPictures::paths), ::testing::ValuesIn(threadClips),
		::testing::ValuesIn(paces),
		::testing::Values(Control::OneSeek, Control::SeeksBackToBack, Control::StopAndStart, Control::Stop)),
	[](const auto &info)
	{
		// (No structured binding: its commas would split the macro's arguments.)
		std::string name = std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_" +
			std::to_string(std::get<2>(info.param).workMilliseconds) + "ms_" + NameOf(std::get<3>(info.param));
		std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
		return name;
	});

// Ends to wait for: a file of 3 pictures, one of 50, one of 50 read from a
// seek near its end (from picture seekTo), and 1 s of sound.
struct EndCase
{
	ClipCase clip;
	NMediaType mediaType;
	size_t seekTo = 0;
};

void PrintTo(const EndCase &endCase, std::ostream *os)
{
	*os << endCase.clip.name;
	if (endCase.seekTo) *os << " from picture " << endCase.seekTo;
}
const EndCase endCases[] = {
	{{"end-3.mkv", "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 3 -c:v libx264 -pix_fmt yuv420p"}, nmtVideo},
	{{"end-50.mp4", "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 50 -c:v libx264 -pix_fmt yuv420p"}, nmtVideo},
	{{"end-50.mp4", "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 50 -c:v libx264 -pix_fmt yuv420p"}, nmtVideo, 46},
	{{"end-sound.wav", "-f lavfi -i sine=frequency=440:sample_rate=16000:duration=1 -c:a pcm_s16le"}, nmtAudio},
};
// Runs of each end; their median must not have waited for a timeout.
constexpr int endRuns = 5;
// Far above the few thread hand-overs an end takes, even under
// ThreadSanitizer on a loaded machine, and under the quarter-second poll
// that a lost wake-up would leave the end to.  Whether the end comes at
// all before a read has waited is a matter of timing here; that every
// change a waiting read looks at wakes it is checked with the sink's
// rounds an hour long (MediaSinkTest.EveryChangeEndsAWaitingReadAtOnce).
constexpr auto endBound = std::chrono::milliseconds(200);

// Reads the stream to its end; how long the read that gave nothing took
// after the one that gave the last sample, and how many samples came.
Clock::duration ReadToTheEnd(HNMediaReader hReader, NMediaType mediaType, size_t &samples)
{
	Clock::time_point last = Clock::now();
	for (samples = 0;; ++samples)
	{
		HNObject hSample = nullptr;
		const NResult result = mediaType == nmtVideo ? NMediaReaderReadImage(hReader, nullptr, nullptr, &hSample)
													 : NMediaReaderReadSound(hReader, nullptr, nullptr, &hSample);
		const Clock::time_point now = Clock::now();
		Held sample(hSample);
		EXPECT_EQ(result, 0) << KitTest::ErrorMessage(NErrorGetLast());
		if (!sample) return now - last;
		last = now;
	}
}

class ReaderEndDelayApiTest : public ::testing::TestWithParam<std::tuple<Path, EndCase>>
{
};

TEST_P(ReaderEndDelayApiTest, TheEndComesRightAfterTheLastSample)
{
	const auto &[path, endCase] = GetParam();
	const bool video = endCase.mediaType == nmtVideo;
	// Sound has no pictures to list.
	const std::string file = video ? MadeClip(endCase.clip).path : ClipPictures::MadeFile(endCase.clip);
	const KitTest::Watchdog watchdog("the reads to the end", std::chrono::seconds(60));
	std::vector<Clock::duration> delays;
	for (int run = 0; run < endRuns; ++run)
	{
		HNMediaReader hReader = nullptr;
		ASSERT_EQ(NMediaReaderCreateFromFileA(file.c_str(), endCase.mediaType, 0, path.sourceFlags, &hReader), 0)
			<< KitTest::ErrorMessage(NErrorGetLast());
		Held reader(hReader);
		if (endCase.seekTo)
		{
			ASSERT_EQ(NMediaReaderSetPosition(hReader, MadeClip(endCase.clip).times[endCase.seekTo]), 0);
		}
		ASSERT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
		size_t samples = 0;
		delays.push_back(ReadToTheEnd(hReader, endCase.mediaType, samples));
		if (video)
		{
			ASSERT_EQ(samples, MadeClip(endCase.clip).times.size() - endCase.seekTo);
		}
		else
		{
			ASSERT_GT(samples, 0u);
		}
		NInt state = -1;
		ASSERT_EQ(NMediaReaderGetState(hReader, &state), 0);
		EXPECT_EQ(state, 0);
	}
	std::sort(delays.begin(), delays.end());
	EXPECT_LT(delays[endRuns / 2], endBound) << "the median end came "
		<< std::chrono::duration_cast<std::chrono::milliseconds>(delays[endRuns / 2]).count() << " ms after the last sample";
}

INSTANTIATE_TEST_SUITE_P(Ends, ReaderEndDelayApiTest,
	::testing::Combine(::testing::ValuesIn(ClipPictures::paths), ::testing::ValuesIn(endCases)),
	[](const auto &info)
	{
		const EndCase &endCase = std::get<1>(info.param);
		std::string name = std::string(std::get<0>(info.param).name) + "_" + endCase.clip.name +
			(endCase.seekTo ? "_from_" + std::to_string(endCase.seekTo) : std::string());
		std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
		return name;
	});

}

}
