// How a file's streams end when one cannot be read whole, through both
// frameworks: every picture and sound buffer decoded before the failure
// arrives, then the failure, to each stream it cuts, and again at every
// later read, whether one thread reads the streams in turn or a thread each
// does; a stream never ends as if whole while part of it is missing, and a
// stream the failure did not touch is read whole.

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
const char damaged[] =
	"The file could not be read on: it is damaged, and its streams cannot be read past this point.";
const char undecodable[] =
	"A packet or picture of the stream could not be decoded or converted: the stream cannot be read past it.";

// What a reader gave of one stream until it ended or a read failed.
struct StreamRead
{
	bool done = false;
	NResult failed = N_OK;
	std::string message; // of the failed read
	bool failsAgain = false; // two more reads failed alike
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
		read.failsAgain = result < 0;
		for (int again = 0; again < 2 && result < 0; ++again)
		{
			hSample = nullptr;
			const NResult next = type == nmtVideo
				? reader.ReadImage(reinterpret_cast<HNImage *>(&hSample), nullptr, nullptr)
				: reader.ReadSound(reinterpret_cast<HNSoundBuffer *>(&hSample), nullptr, nullptr);
			OwnedHandle none(hSample);
			read.failsAgain = read.failsAgain && next == result && !hSample &&
				KitTest::ErrorMessage(NErrorGetLast()) == read.message;
		}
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

// A stream's reads failed and said why, the last and every one after it.
void ExpectCut(const StreamRead &read, const char *why)
{
	EXPECT_EQ(read.failed, -92) << "the stream ended as if whole";
	EXPECT_EQ(read.message, why);
	EXPECT_TRUE(read.failsAgain) << "a later read did not fail alike";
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

// Ten 64x48 raw 4:2:2 pictures, Y U Y V.
std::string YuyvFrames()
{
	return MediaSourceTest::Clip(
		"yuyv-frames.yuv", "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -pix_fmt yuyv422 -f rawvideo");
}

// The bytes a shell command writes, as raw 64x48 pictures at 10/1 of the
// pixel format, stored as they stand (each packet as many bytes as are left,
// up to a picture's) in an AVI.
std::string RawAvi(const std::string &name, const std::string &pixelFormat, const std::string &bytes)
{
	const std::string raw = (MediaSourceTest::ScratchDirectory() / (name + ".raw")).string();
	const std::string file = (MediaSourceTest::ScratchDirectory() / (name + ".avi")).string();
	const std::string command = "(" + bytes + ") > '" + raw + "' && ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt " +
		pixelFormat + " -s 64x48 -r 10 -i '" + raw + "' -c:v copy '" + file + "'";
	return std::system(command.c_str()) == 0 ? file : std::string();
}

class StreamFailure
{
public:
	virtual ~StreamFailure() = default;
	virtual std::unique_ptr<IMediaReader> OpenReader(const std::string &file, NMediaTypes types) = 0;

	// The ten pictures of the stream's size arrive, then the read fails,
	// whether the picture of another size comes in the middle of the stream
	// or only when the decoder is drained, run after run.  The sound, which
	// nothing damaged, is read whole, in turn as on two threads.
	void ExpectSizeChangeFailsThePicturesAlone()
	{
		const std::string pictures = AviChangingSizeMidStream("cut-pictures", "", 0);
		const std::string withSound = AviChangingSizeMidStream("cut-with-sound", "-c:a pcm_s16le", 3);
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
				ExpectCut(reading.video, sizeChanged);
				if (!(c.types & nmtAudio)) continue;
				EXPECT_EQ(reading.audio.failed, N_OK) << reading.audio.message;
				EXPECT_EQ(reading.audio.samples, wholeSound);
			}
	}

	// An Ogg file with 70,000 bytes of nothing in its middle, more than a
	// page may take, where libavformat cannot read on (ffprobe stops there
	// too): every stream fails at that point, in turn as on two threads,
	// after the pictures and sound from before it.
	void ExpectUnreadableFileFailsEveryStream()
	{
		const std::string whole = MediaSourceTest::Clip("whole-for-hole.ogv",
			"-f lavfi -i testsrc=size=64x48:rate=25:duration=4 -f lavfi -i sine=sample_rate=8000:duration=4 "
			"-c:v libtheora -c:a libvorbis");
		ASSERT_FALSE(whole.empty());
		const std::string file = (MediaSourceTest::ScratchDirectory() / "with-hole.ogv").string();
		const std::string command = "python3 -c \"import sys; d = open(sys.argv[1], 'rb').read(); "
			"i = d.find(b'OggS', len(d) // 2); open(sys.argv[2], 'wb').write(d[:i] + bytes(70000) + d[i:])\" '" +
			whole + "' '" + file + "'";
		ASSERT_EQ(std::system(command.c_str()), 0) << command;
		const std::vector<double> pictureTimes = ProbedPictureTimes(whole);
		for (Way way : {Way::InTurn, Way::TwoThreads})
		{
			SCOPED_TRACE(way == Way::InTurn ? "in turn" : "on two threads");
			auto reader = OpenReader(file, nmtVideo | nmtAudio);
			ASSERT_TRUE(reader);
			const Reading reading = ReadStreams(*reader, nmtVideo | nmtAudio, way);
			EXPECT_GT(reading.video.count, 0u);
			EXPECT_LT(reading.video.count, pictureTimes.size());
			ExpectCut(reading.video, damaged);
			EXPECT_GT(reading.audio.samples, 0u);
			EXPECT_LT(reading.audio.samples, FfmpegSampleCount(whole, 1));
			ExpectCut(reading.audio, damaged);
		}
	}

	// Raw pictures that a shell command makes of the ten 4:2:2 ones (their
	// file's quoted name stands for each "FRAMES" in it): as many pictures as
	// given arrive, then the stream fails, as one that cannot be decoded.
	void ExpectRawPicturesFailAfter(
		const std::string &name, const std::string &pixelFormat, std::string bytes, size_t pictures)
	{
		const std::string frames = YuyvFrames();
		ASSERT_FALSE(frames.empty());
		for (size_t at; (at = bytes.find("FRAMES")) != std::string::npos;) bytes.replace(at, 6, "'" + frames + "'");
		const std::string file = RawAvi(name, pixelFormat, bytes);
		ASSERT_FALSE(file.empty());
		auto reader = OpenReader(file, nmtVideo);
		ASSERT_TRUE(reader);
		const Reading reading = ReadStreams(*reader, nmtVideo, Way::InTurn);
		EXPECT_EQ(reading.video.count, pictures);
		ExpectCut(reading.video, undecodable);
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
			ExpectCut(reading.video, starved);
			ExpectCut(reading.audio, starved);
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

TEST_F(StreamFailureThroughGraph, SizeChangeFailsThePicturesAlone)
{
	ExpectSizeChangeFailsThePicturesAlone();
}

TEST_F(StreamFailureThroughSession, SizeChangeFailsThePicturesAlone)
{
	ExpectSizeChangeFailsThePicturesAlone();
}

TEST_F(StreamFailureThroughGraph, UnreadableFileFailsEveryStream)
{
	ExpectUnreadableFileFailsEveryStream();
}

TEST_F(StreamFailureThroughSession, UnreadableFileFailsEveryStream)
{
	ExpectUnreadableFileFailsEveryStream();
}

// Ten raw 4:2:2 pictures and part of an eleventh: the part is no picture,
// and the stream fails there rather than end as if whole (or lose it
// unsaid).
TEST_F(StreamFailureThroughGraph, PictureCutShortFailsTheRead)
{
	ExpectRawPicturesFailAfter("yuyv-cut", "yuyv422", "cat FRAMES && head -c 3000 FRAMES", 10);
}

TEST_F(StreamFailureThroughSession, PictureCutShortFailsTheRead)
{
	ExpectRawPicturesFailAfter("yuyv-cut", "yuyv422", "cat FRAMES && head -c 3000 FRAMES", 10);
}

// A picture libswscale cannot convert (raw 4:1:1 pictures stored
// U Y Y V Y Y, which ffmpeg cannot convert either) fails the read rather
// than pass for the stream's end; the filter graph does not take such a
// stream at all.
TEST_F(StreamFailureThroughSession, PictureThatCannotBeConvertedFailsTheRead)
{
	ExpectRawPicturesFailAfter("y411", "uyyvyy411", "head -c 46080 FRAMES", 0);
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
