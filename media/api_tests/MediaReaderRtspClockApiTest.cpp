// An RTSP camera whose sender runs slower or faster than its RTP time
// stamps, read in real time on both paths: every picture that arrives is
// handed out with its own time, as ffmpeg counts them on the same server.
// A reader that takes its pictures late catches up with the camera.

#include <KitFfmpeg.h>
#include <KitLoopback.h>
#include <KitServer.h>
#include <KitTest.h>
#include <NMediaReader.h>

#include "VideoWriterTestSupport.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace MediaReaderRtspClockApiCases
{

namespace
{

using VideoTest::Held;

// A camera sending a picture every periodMs whose stamps step stampMs.
struct ClockCase
{
	const char *name;
	int periodMs;
	int stampMs;
	// Any nonzero value reads in real time; a URL is read on the filter
	// graph whatever the source flags.
	NUInt32 readerFlags;
};

void PrintTo(const ClockCase &c, std::ostream *os)
{
	*os << c.name << " (a picture every " << c.periodMs << " ms, stamped " << c.stampMs << " ms apart, reader flags "
		<< c.readerFlags << ")";
}

const ClockCase clockCases[] = {
	{"Slower_Flags1", 42, 40, 1u},
	{"Slower_Flags2", 42, 40, 2u},
	{"Faster_Flags1", 38, 40, 1u},
	{"Faster_Flags2", 38, 40, 2u},
	{"OnTime_Flags1", 40, 40, 1u},
	{"OnTime_Flags2", 40, 40, 2u},
};

constexpr NLong seconds = 10000000;

struct Camera
{
	KitTest::Server server;
	std::string url;
	Camera(int periodMs, int stampMs)
		: server(KIT_TESTING_DIR "/rtsp_camera.py",
			  {KitTest::ProcessLoopbackAddress(), std::to_string(periodMs), std::to_string(stampMs)})
	{
		url = "rtsp://" + KitTest::ProcessLoopbackAddress() + ":" + server.ReadyLine() + "/camera";
	}
};

// The pictures ffmpeg decodes from the first 4 s of the stream's own time.
int FfmpegPictures(const std::string &url)
{
	return KitTest::FfmpegRtspPictures(url, "-t 4");
}

// The times of the pictures a real-time reader hands out from the first
// 4 s of the stream's own time (at most 10 s of reading).
std::vector<NLong> ReaderTimes(const std::string &url, NUInt32 readerFlags)
{
	std::vector<NLong> times;
	HNMediaReader hReader = nullptr;
	EXPECT_EQ(NMediaReaderCreateFromUrlA(url.c_str(), nmtVideo, readerFlags, 0, &hReader), 0)
		<< KitTest::ErrorMessage(NErrorGetLast());
	Held reader(hReader);
	if (!hReader) return times;
	EXPECT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (std::chrono::steady_clock::now() < until)
	{
		HNImage hImage = nullptr;
		NLong time = -1;
		const NResult result = NMediaReaderReadImage(hReader, &time, nullptr, &hImage);
		EXPECT_EQ(result, 0) << KitTest::ErrorMessage(NErrorGetLast());
		Held image(hImage);
		if (result < 0 || !hImage || time >= 4 * seconds) break;
		times.push_back(time);
	}
	NMediaReaderStop(hReader);
	return times;
}

class RtspCameraClockTest : public ::testing::TestWithParam<ClockCase>
{
};

TEST_P(RtspCameraClockTest, EveryPictureComesWithItsOwnTime)
{
	const ClockCase &c = GetParam();
	Camera camera(c.periodMs, c.stampMs);
	ASSERT_TRUE(camera.server.Started());
	// Both read the same camera at once, each in a session of its own.
	std::future<int> oracle = std::async(std::launch::async, FfmpegPictures, camera.url);
	const std::vector<NLong> times = ReaderTimes(camera.url, c.readerFlags);
	const int expected = oracle.get();
	ASSERT_GT(expected, 50) << "ffmpeg read no stream";
	// Start-up costs each a picture or two, never a factor.
	EXPECT_NEAR(static_cast<int>(times.size()), expected, 4);
	// Each picture's time is its stamp: the pictures are the stamps' step
	// apart, however the sender's clock runs.
	int ownSteps = 0;
	for (size_t i = 1; i < times.size(); ++i)
	{
		EXPECT_GT(times[i], times[i - 1]) << "picture " << i;
		if (std::abs(times[i] - times[i - 1] - c.stampMs * NLong(10000)) <= 10000) ++ownSteps;
	}
	EXPECT_GE(ownSteps + 4, static_cast<int>(times.size()));
}

INSTANTIATE_TEST_SUITE_P(Cameras, RtspCameraClockTest, ::testing::ValuesIn(clockCases),
	[](const auto &info) { return std::string(info.param.name); });

// A reader that takes a picture every 100 ms from a camera sending 25 a
// second drops what it must and stays near the camera: the last picture
// it gets is a recent one, not one from a queue that grows.
class RtspLateTakerTest : public ::testing::TestWithParam<ClockCase>
{
};

TEST_P(RtspLateTakerTest, ASlowReaderCatchesUp)
{
	const ClockCase &c = GetParam();
	Camera camera(c.periodMs, c.stampMs);
	ASSERT_TRUE(camera.server.Started());
	HNMediaReader hReader = nullptr;
	ASSERT_EQ(NMediaReaderCreateFromUrlA(camera.url.c_str(), nmtVideo, c.readerFlags, 0, &hReader), 0)
		<< KitTest::ErrorMessage(NErrorGetLast());
	Held reader(hReader);
	ASSERT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	NLong first = -1, last = -1;
	int pictures = 0;
	for (int take = 0; take < 30; ++take)
	{
		HNImage hImage = nullptr;
		NLong time = -1;
		ASSERT_EQ(NMediaReaderReadImage(hReader, &time, nullptr, &hImage), 0) << KitTest::ErrorMessage(NErrorGetLast());
		Held image(hImage);
		ASSERT_TRUE(hImage);
		if (first < 0) first = time;
		last = time;
		++pictures;
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	}
	// 3 s of taking: a reader handed every picture in turn would be 1.2 s
	// into the stream, one that catches up is near 3 s.
	EXPECT_GT(last - first, 2 * seconds) << pictures << " pictures";
}

const ClockCase lateCases[] = {{"Flags1", 40, 40, 1u}, {"Flags2", 40, 40, 2u}};

INSTANTIATE_TEST_SUITE_P(Readers, RtspLateTakerTest, ::testing::ValuesIn(lateCases),
	[](const auto &info) { return std::string(info.param.name); });

}

}
