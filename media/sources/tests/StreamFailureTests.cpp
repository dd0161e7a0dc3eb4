// How a file's streams end when one cannot be read whole, through both
// frameworks: every picture and sound buffer decoded before the failure
// arrives, then the failure, to each stream it cuts, whether one thread
// reads the streams in turn or a thread each does; a stream never ends as if
// whole while part of it is missing.

#include "MediaSourceTestSupport.h"
#include "VideoWriterTestSupport.h"

#include <KitOwned.h>
#include <KitTest.h>
#include <NImage.h>
#include <NSoundBuffer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace StreamFailureCases
{

namespace
{

using KitTest::OwnedHandle;

const char sizeChanged[] =
	"A picture of the video stream decoded to another size than the stream's: the stream cannot be read past it.";
const char starved[] = "A stream starved while another stream's queued samples went untaken: read the file's streams "
					   "in time order or on separate threads.";

// What a reader gave of one stream until it ended or a read failed.
struct StreamRead
{
	bool done = false;
	NResult failed = N_OK;
	std::string message; // of the failed read
	size_t count = 0; // pictures or sound buffers
	size_t samples = 0; // sound samples (per channel)
	NInt width = 0, height = 0;
	NLong first = -1, end = -1; // the first sample's time, the last one's end
};

// Reads the next picture or sound buffer; marks the stream done at its end
// or failure.
void ReadOne(IMediaReader &reader, NMediaType type, StreamRead &read)
{
	HNObject hSample = nullptr;
	NLong start = -1, duration = -1;
	const NResult result = type == nmtVideo ? reader.ReadImage(reinterpret_cast<HNImage *>(&hSample), &start, &duration)
											: reader.ReadSound(reinterpret_cast<HNSoundBuffer *>(&hSample), &start, &duration);
	if (result < 0 || !hSample)
	{
		read.done = true;
		read.failed = result;
		if (result < 0) read.message = KitTest::ErrorMessage(NErrorGetLast());
		return;
	}
	OwnedHandle sample(hSample);
	if (++read.count == 1) read.first = start;
	read.end = start + duration;
	if (type == nmtVideo)
	{
		NUInt width = 0, height = 0;
		NImageGetWidth(sample, &width);
		NImageGetHeight(sample, &height);
		read.width = static_cast<NInt>(width);
		read.height = static_cast<NInt>(height);
	}
	else
	{
		NInt length = 0;
		NSoundBufferGetLength(sample, &length);
		read.samples += static_cast<size_t>(length);
	}
}

enum class Way
{
	InTurn, // one picture, then one sound buffer
	TwoThreads
};

struct Reading
{
	StreamRead video, audio;
	// In turn: the end of the sound taken as each picture was asked for.
	std::vector<NLong> soundTaken;
};

Reading ReadStreams(IMediaReader &reader, NMediaTypes types, Way way)
{
	Reading reading;
	reading.video.done = !(types & nmtVideo);
	reading.audio.done = !(types & nmtAudio);
	EXPECT_EQ(reader.Start(), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
	if (way == Way::TwoThreads)
	{
		std::thread sound([&] {
			while (!reading.audio.done) ReadOne(reader, nmtAudio, reading.audio);
		});
		while (!reading.video.done) ReadOne(reader, nmtVideo, reading.video);
		sound.join();
	}
	else
	{
		while (!reading.video.done || !reading.audio.done)
		{
			if (!reading.video.done)
			{
				reading.soundTaken.push_back(reading.audio.end);
				ReadOne(reader, nmtVideo, reading.video);
			}
			if (!reading.audio.done) ReadOne(reader, nmtAudio, reading.audio);
		}
	}
	NBool running = NTrue;
	EXPECT_EQ(reader.IsRunning(&running), N_OK);
	EXPECT_FALSE(running);
	return reading;
}

// A stream either ends whole or its read fails and says why.
void ExpectWholeOrFailed(const StreamRead &read, size_t whole, const char *why)
{
	if (read.failed == N_OK)
	{
		EXPECT_EQ(read.samples, whole) << "a stream ended as if whole";
	}
	else
	{
		EXPECT_EQ(read.failed, -92);
		EXPECT_EQ(read.message, why);
	}
}

// The times of the pictures ffprobe decodes of a file's first video stream,
// in seconds, in the order they come.
std::vector<double> ProbedPictureTimes(const std::string &file)
{
	const VideoTest::ToolOutput run = VideoTest::RunTool("ffprobe -v error -select_streams v:0 "
		"-show_entries frame=best_effort_timestamp_time -of csv=p=0 '" + file + "'");
	EXPECT_EQ(run.status, 0) << file;
	std::vector<double> times;
	std::istringstream lines(run.Text());
	for (std::string line; std::getline(lines, line);)
		if (!line.empty()) times.push_back(std::strtod(line.c_str(), nullptr));
	return times;
}

// The per-channel sample count ffmpeg decodes of a file's first sound stream.
size_t FfmpegSampleCount(const std::string &file, int channels)
{
	return MediaSourceTest::FfmpegSamples(file).size() / static_cast<size_t>(channels);
}

// A second of 64x48 pictures followed by pictures of 32x24 (and a tone as
// long as segment lasts, when sound is asked for), in one AVI.
std::string AviChangingSizeMidStream(const std::string &name, const std::string &sound, double soundSeconds)
{
	auto segment = [&](const std::string &size, double seconds) {
		const std::string tone = sound.empty() ? "" :
			"-f lavfi -i sine=frequency=440:sample_rate=8000:duration=" + std::to_string(seconds) + " " + sound;
		return MediaSourceTest::Clip(name + "-" + size + ".avi",
			"-f lavfi -i testsrc=size=" + size + ":rate=10:duration=1 " + tone + " -c:v mjpeg");
	};
	const std::string first = segment("64x48", 1), second = segment("32x24", soundSeconds);
	if (first.empty() || second.empty()) return {};
	const std::string list = (MediaSourceTest::ScratchDirectory() / (name + ".txt")).string();
	std::ofstream(list) << "file '" << first << "'\nfile '" << second << "'\n";
	const std::string file = (MediaSourceTest::ScratchDirectory() / (name + ".avi")).string();
	const std::string command = "ffmpeg -v error -nostdin -y -f concat -safe 0 -i '" + list + "' -c copy '" + file + "'";
	return std::system(command.c_str()) == 0 ? file : std::string();
}

// Ten 64x48 H.264 pictures and one of 32x24 that the decoder, holding two
// pictures back for reordering, gives only when it is drained at the end.
std::string H264ChangingSizeAtTheEnd()
{
	const std::string first = MediaSourceTest::Clip("drain-64x48.h264",
		"-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v libx264 -pix_fmt yuv420p -bf 2 -f h264");
	const std::string last = MediaSourceTest::Clip("drain-32x24.h264",
		"-f lavfi -i testsrc=size=32x24:rate=10:duration=0.1 -c:v libx264 -pix_fmt yuv420p -bf 2 -f h264");
	if (first.empty() || last.empty()) return {};
	const std::string joined = (MediaSourceTest::ScratchDirectory() / "drain-joined.h264").string();
	const std::string file = (MediaSourceTest::ScratchDirectory() / "drain-size-change.avi").string();
	const std::string command = "cat '" + first + "' '" + last + "' > '" + joined +
		"' && ffmpeg -v error -nostdin -y -fflags +genpts -r 10 -i '" + joined + "' -c copy '" + file + "'";
	return std::system(command.c_str()) == 0 ? file : std::string();
}

class StreamFailure
{
public:
	virtual ~StreamFailure() = default;
	virtual std::unique_ptr<IMediaReader> OpenReader(const std::string &file, NMediaTypes types) = 0;

	// The ten pictures of the stream's size arrive, then the read fails,
	// whether the picture of another size comes in the middle of the stream
	// or only when the decoder is drained, run after run.  The sound the
	// failure cuts fails too; on two threads the sound may have ended
	// whole before.
	void ExpectSizeChangeFailsEveryStreamItCuts()
	{
		const std::string pictures = AviChangingSizeMidStream("cut-pictures", "", 0);
		const std::string withSound = AviChangingSizeMidStream("cut-with-sound", "-c:a pcm_s16le", 30);
		const std::string atTheEnd = H264ChangingSizeAtTheEnd();
		ASSERT_FALSE(pictures.empty());
		ASSERT_FALSE(withSound.empty());
		ASSERT_FALSE(atTheEnd.empty());
		const size_t wholeSound = FfmpegSampleCount(withSound, 1);
		const struct
		{
			const char *name;
			const std::string &file;
			NMediaTypes types;
			Way way;
			int runs;
		} cases[] = {{"mid-stream", pictures, nmtVideo, Way::InTurn, 10},
			{"at the drain", atTheEnd, nmtVideo, Way::InTurn, 10},
			{"with sound, in turn", withSound, nmtVideo | nmtAudio, Way::InTurn, 5},
			{"with sound, two threads", withSound, nmtVideo | nmtAudio, Way::TwoThreads, 10}};
		for (const auto &c : cases)
			for (int run = 0; run < c.runs; ++run)
			{
				SCOPED_TRACE(std::string(c.name) + ", run " + std::to_string(run));
				auto reader = OpenReader(c.file, c.types);
				ASSERT_TRUE(reader);
				const Reading reading = ReadStreams(*reader, c.types, c.way);
				EXPECT_EQ(reading.video.count, 10u);
				EXPECT_EQ(reading.video.width, 64);
				EXPECT_EQ(reading.video.height, 48);
				EXPECT_EQ(reading.video.failed, -92);
				EXPECT_EQ(reading.video.message, sizeChanged);
				if (!(c.types & nmtAudio)) continue;
				ExpectWholeOrFailed(reading.audio, wholeSound, sizeChanged);
				// Read in turn, the sound stands at the first second.
				if (c.way == Way::InTurn)
				{
					EXPECT_EQ(reading.audio.failed, -92);
				}
			}
	}

	// H.264 at 10/1 and Opus read in turn, one picture to a 20 ms sound
	// buffer: the reader falls behind the file's order by 80 ms a picture.
	// Ten seconds read whole, though the decoder, holding two pictures back
	// for reordering, gives the last two only once the file was read to its
	// end, 8 s past the sound taken.  Twelve seconds fail at the first
	// picture that lies more than 8 s past the sound taken when it is asked
	// for, and the sound then fails too rather than end early as if whole.
	void ExpectLagBoundCountsWhatTheReaderSees()
	{
		const struct
		{
			const char *seconds;
			bool whole;
		} cases[] = {{"10", true}, {"12", false}};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(std::string(c.seconds) + " s");
			const std::string file = MediaSourceTest::Clip(std::string("lag-h264-opus-") + c.seconds + "s.mkv",
				std::string("-f lavfi -i testsrc=size=64x48:rate=10:duration=") + c.seconds +
					" -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" + c.seconds +
					" -c:v libx264 -pix_fmt yuv420p -c:a libopus");
			ASSERT_FALSE(file.empty());
			const std::vector<double> pictureTimes = ProbedPictureTimes(file);
			ASSERT_GT(pictureTimes.size(), 1u);
			const size_t wholeSound = FfmpegSampleCount(file, 1);
			auto reader = OpenReader(file, nmtVideo | nmtAudio);
			ASSERT_TRUE(reader);
			const Reading reading = ReadStreams(*reader, nmtVideo | nmtAudio, Way::InTurn);
			if (c.whole)
			{
				EXPECT_EQ(reading.video.failed, N_OK) << reading.video.message;
				EXPECT_EQ(reading.video.count, pictureTimes.size());
				EXPECT_EQ(reading.audio.failed, N_OK) << reading.audio.message;
				EXPECT_EQ(reading.audio.samples, wholeSound);
				continue;
			}
			EXPECT_EQ(reading.video.failed, -92);
			EXPECT_EQ(reading.video.message, starved);
			EXPECT_EQ(reading.audio.failed, -92) << "the sound ended as if whole";
			EXPECT_EQ(reading.audio.message, starved);
			const size_t failedAt = reading.video.count;
			ASSERT_LT(failedAt, pictureTimes.size());
			ASSERT_EQ(reading.soundTaken.size(), failedAt + 1);
			// How far picture i, in the reader's times, lies past the sound
			// taken when it was asked for.
			auto lag = [&](size_t i) {
				return reading.video.first / 1e7 + pictureTimes[i] - pictureTimes[0] - reading.soundTaken[i] / 1e7;
			};
			EXPECT_GT(lag(failedAt), 8.0) << "picture " << failedAt;
			EXPECT_LE(lag(failedAt - 1), 8.0) << "picture " << failedAt - 1;
		}
	}
};

class StreamFailureThroughGraph : public MediaSourceTest::DirectShowFixture, public StreamFailure
{
public:
	std::unique_ptr<IMediaReader> OpenReader(const std::string &file, NMediaTypes types) override
	{
		return Open(file, types);
	}
};

class StreamFailureThroughSession : public MediaSourceTest::MediaFoundationFixture, public StreamFailure
{
public:
	std::unique_ptr<IMediaReader> OpenReader(const std::string &file, NMediaTypes types) override
	{
		return Open(file, types);
	}
};

TEST_F(StreamFailureThroughGraph, SizeChangeFailsEveryStreamItCuts)
{
	ExpectSizeChangeFailsEveryStreamItCuts();
}

TEST_F(StreamFailureThroughSession, SizeChangeFailsEveryStreamItCuts)
{
	ExpectSizeChangeFailsEveryStreamItCuts();
}

TEST_F(StreamFailureThroughGraph, LagBoundCountsWhatTheReaderSees)
{
	ExpectLagBoundCountsWhatTheReaderSees();
}

TEST_F(StreamFailureThroughSession, LagBoundCountsWhatTheReaderSees)
{
	ExpectLagBoundCountsWhatTheReaderSees();
}

}

}
