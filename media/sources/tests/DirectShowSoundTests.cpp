// Sound through the filter-graph framework: files whose samples are what
// ffmpeg decodes (PCM straight from the splitter, other codecs through the
// graph's audio decoder) and a simulated microphone whose samples are its
// clip's, over and over.

#include "MediaSourceTestSupport.h"

#include <KitOwned.h>
#include <KitTest.h>
#include <NMediaBackend.h>
#include <NMemory.h>
#include <NSoundBuffer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace DirectShowSoundCases
{

namespace
{

using KitTest::OwnedHandle;
using namespace MediaSourceTest;

NSoundFormat Format(NInt channels, NChannelFormat channelFormat, NInt bits)
{
	NSoundFormat format = 0;
	EXPECT_EQ(NSoundFormatMake(static_cast<NSoundType>(channels), channels, channelFormat, bits, &format), N_OK);
	return format;
}

class DirectShowSoundTest : public MediaSourceTest::DirectShowFixture
{
protected:
	static void ReadWhole(const std::string &file, ReadWay read, size_t &pictures, Sound &sound);
	// A second of 64x48 pictures at 10/1 beside a second of a tone.
	static std::string BothStreams()
	{
		return MediaSourceTest::Clip("ds-both.mkv",
			"-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -f lavfi -i sine=frequency=440:sample_rate=8000:duration=1 "
			"-c:v mjpeg -c:a pcm_s16le");
	}
};

struct FileCase
{
	const char *name;
	const char *arguments;
	NInt channels;
	NChannelFormat channelFormat;
	NInt bits;
	NInt rate;
	// The arguments are sox's, the file between its format and its effects
	// ("FILE" stands for it), rather than ffmpeg's.
	bool sox = false;
	// The time of the first samples, as ffmpeg has it too.
	NLong start = 0;
};

void PrintTo(const FileCase &c, std::ostream *os)
{
	*os << c.name;
}

// Made once per name with `sox <arguments>`; empty when sox failed.
std::string SoxClip(const std::string &name, std::string arguments)
{
	const std::string file = (MediaSourceTest::ScratchDirectory() / name).string();
	arguments.replace(arguments.find("FILE"), 4, "'" + file + "'");
	const std::string command = "test -f '" + file + "' || sox " + arguments + " >/dev/null 2>&1";
	return std::system(command.c_str()) == 0 ? file : std::string();
}

// Every sample of the file, in buffers that follow each other without gaps
// from time 0: PCM and float WAV files go from the splitter to the sampler
// as they are; 24-bit PCM, AAC (whose encoder's priming the decoder drops,
// as ffmpeg does), MP3 (whose encoder's delay and padding are dropped as
// ffmpeg drops them), A-law, mu-law, ADPCM, FLAC, Vorbis and Opus come out
// of the graph's decoder as 16-bit PCM or float.
class DirectShowSoundFileTest : public DirectShowSoundTest, public ::testing::WithParamInterface<FileCase>
{
};

TEST_P(DirectShowSoundFileTest, SamplesAreWhatFfmpegDecodes)
{
	const FileCase &c = GetParam();
	std::string file = c.sox ? SoxClip(c.name, c.arguments) : MediaSourceTest::Clip(c.name, c.arguments);
	ASSERT_FALSE(file.empty());
	auto reader = Open(file, nmtAudio);
	ASSERT_TRUE(reader);
	// The one listed format is the renderer's connection.
	HNMediaFormat *formats = nullptr;
	NInt count = 0;
	ASSERT_EQ(reader->GetFormats(nmtAudio, &formats, &count), N_OK);
	ASSERT_EQ(count, 1);
	OwnedHandle format(formats[0]);
	NFree(formats);
	NInt channels = 0, rate = 0, bits = 0;
	NUInt32 subtype = 0;
	EXPECT_EQ(NMediaFormatGetMediaSubtype(format, &subtype), N_OK);
	EXPECT_EQ(NAudioFormatGetChannelCount(format, &channels), N_OK);
	EXPECT_EQ(NAudioFormatGetSampleRate(format, &rate), N_OK);
	EXPECT_EQ(NAudioFormatGetBitsPerSample(format, &bits), N_OK);
	EXPECT_EQ(subtype, c.channelFormat == ncfFloatingPoint ? 3u : 1u);
	EXPECT_EQ(channels, c.channels);
	EXPECT_EQ(rate, c.rate);
	EXPECT_EQ(bits, c.bits);

	ASSERT_EQ(reader->Start(), N_OK);
	Sound sound = ReadSound(*reader);
	EXPECT_EQ(sound.format, Format(c.channels, c.channelFormat, c.bits));
	EXPECT_EQ(sound.rate, c.rate);
	ASSERT_GT(sound.buffers, 1u);
	EXPECT_EQ(sound.starts[0], c.start);
	for (size_t i = 1; i < sound.buffers; ++i)
		EXPECT_NEAR(sound.starts[i], sound.starts[i - 1] + sound.durations[i - 1], 1) << "buffer " << i;
	std::vector<int16_t> expected = FfmpegSamples(file);
	std::vector<int16_t> actual = AsShorts(sound);
	ASSERT_EQ(actual.size(), expected.size());
	EXPECT_TRUE(actual == expected);
	NBool running = NTrue;
	EXPECT_EQ(reader->IsRunning(&running), N_OK);
	EXPECT_FALSE(running);
}

INSTANTIATE_TEST_SUITE_P(Files, DirectShowSoundFileTest,
	::testing::Values(FileCase{"ds-pcm16.wav",
						  "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 -ac 2 -c:a pcm_s16le", 2,
						  ncfSigned, 16, 22050},
		FileCase{"ds-float.wav", "-f lavfi -i sine=frequency=330:sample_rate=16000:duration=1 -c:a pcm_f32le", 1,
			ncfFloatingPoint, 32, 16000},
		FileCase{"ds-pcm24.wav", "-f lavfi -i sine=frequency=550:sample_rate=8000:duration=1 -c:a pcm_s24le", 1,
			ncfSigned, 16, 8000},
		FileCase{"ds-aac.mp4",
			"-f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 "
			"-c:v libx264 -c:a aac",
			1, ncfFloatingPoint, 32, 44100},
		FileCase{"ds-mp3.avi",
			"-f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=frequency=660:sample_rate=32000 -t 1 -ac 2 "
			"-c:v mjpeg -c:a libmp3lame",
			2, ncfFloatingPoint, 32, 32000},
		FileCase{"ds-lame.mp3", "-f lavfi -i sine=frequency=500:sample_rate=44100:duration=3 -c:a libmp3lame", 1,
			ncfFloatingPoint, 32, 44100},
		FileCase{"ds-alaw.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=1 -c:a pcm_alaw", 1,
			ncfSigned, 16, 8000},
		FileCase{"ds-mulaw.wav", "-n -r 8000 -c 1 -e u-law FILE synth 1 sine 440", 1, ncfSigned, 16, 8000, true},
		FileCase{"ds-ima.wav", "-n -r 11025 -c 2 -e ima-adpcm FILE synth 1 sine 440 sine 660", 2, ncfSigned, 16, 11025,
			true},
		FileCase{"ds-imaff.wav", "-f lavfi -i sine=frequency=440:sample_rate=16000:duration=1 -c:a adpcm_ima_wav", 1,
			ncfSigned, 16, 16000},
		FileCase{"ds-msadpcm.wav", "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 -c:a adpcm_ms", 1,
			ncfSigned, 16, 22050},
		FileCase{"ds-gsm.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=1 -c:a libgsm_ms", 1,
			ncfSigned, 16, 8000},
		FileCase{"ds-wma.wma", "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 -ac 2 -c:a wmav2", 2,
			ncfFloatingPoint, 32, 22050, false, 920000}, // two packets give none
		FileCase{"ds-mp2.mp2", "-f lavfi -i sine=frequency=440:sample_rate=32000:duration=1 -c:a mp2", 1,
			ncfSigned, 16, 32000},
		FileCase{"ds-ac3.mka", "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -ac 2 -c:a ac3", 2,
			ncfFloatingPoint, 32, 48000},
		FileCase{"ds-flac.flac", "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 -c:a flac", 1,
			ncfSigned, 16, 22050},
		FileCase{"ds-vorbis.ogg",
			"-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 2 -c:a libvorbis", 2,
			ncfFloatingPoint, 32, 44100, false, 29025}, // a first block of 128 samples gives none
		FileCase{"ds-opus.opus", "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -c:a libopus", 1,
			ncfFloatingPoint, 32, 48000}),
	[](const ::testing::TestParamInfo<FileCase> &info) {
		std::string name = info.param.name + 3;
		for (char &ch : name)
			if (ch == '.' || ch == '-') ch = '_';
		return name;
	});

// Reads both streams of file whole one way; the reader ends with them.
void DirectShowSoundTest::ReadWhole(const std::string &file, ReadWay read, size_t &pictures, Sound &sound)
{
	auto reader = Open(file, nmtAudio | nmtVideo);
	ASSERT_TRUE(reader);
	MediaSourceTest::ReadWhole(*reader, read, pictures, sound);
}

// Both streams of one file, read by a thread each and in turn by one
// thread: each stream waits in its own queue while the other is read, and
// the stream that ends first leaves the other one running.  Every picture
// and every sample arrives.
TEST_F(DirectShowSoundTest, PicturesAndSoundOfOneFile)
{
	std::string file = BothStreams();
	std::vector<int16_t> expected = FfmpegSamples(file);
	for (ReadWay read : {ReadOnTwoThreads, ReadInTurn})
	{
		SCOPED_TRACE(read == ReadInTurn ? "in turn" : "two threads");
		size_t pictures = 0;
		Sound sound;
		ASSERT_NO_FATAL_FAILURE(ReadWhole(file, read, pictures, sound));
		EXPECT_EQ(pictures, 10u);
		EXPECT_TRUE(AsShorts(sound) == expected);
	}
}

// Ordinary files read in turn: sound packets come faster than pictures
// (AAC's 43 a second, MP3's 38, against 25 pictures), so the sound queue
// grows past its usual depth while the reader waits for the next picture.
// Every picture and every sample arrives, as it does in time order.
TEST_F(DirectShowSoundTest, OneThreadReadsOrdinaryFilesWhole)
{
	const std::string pictures = "-f lavfi -i testsrc=size=96x64:rate=25:duration=4 ";
	const std::string tone = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=4 ";
	const struct
	{
		const char *name;
		std::string arguments;
	} files[] = {{"ds-turn-h264-aac.mp4", pictures + tone + "-c:v libx264 -pix_fmt yuv420p -c:a aac"},
		{"ds-turn-mjpeg-pcm.avi", pictures + tone + "-c:v mjpeg -c:a pcm_s16le"},
		{"ds-turn-mjpeg-mp3.avi", pictures + tone + "-c:v mjpeg -c:a libmp3lame"}};
	for (const auto &f : files)
		for (ReadWay read : {ReadInTurn, ReadInTimeOrder})
		{
			SCOPED_TRACE(f.name + std::string(read == ReadInTurn ? " in turn" : " in time order"));
			std::string file = MediaSourceTest::Clip(f.name, f.arguments);
			ASSERT_FALSE(file.empty());
			size_t count = 0;
			Sound sound;
			ASSERT_NO_FATAL_FAILURE(ReadWhole(file, read, count, sound));
			EXPECT_EQ(count, 100u);
			EXPECT_TRUE(AsShorts(sound) == FfmpegSamples(file));
		}
}

// Twelve seconds of sound before the first picture: a reader that wants a
// picture first while it reads sound only in turn would wait for itself.
// The sound queue grows to its bound (8 s of sound) and the read of the
// picture then fails with a clear error instead of waiting; on two threads
// the same file reads whole.
TEST_F(DirectShowSoundTest, StreamStarvedByReadingInTurnFails)
{
	std::string file = MediaSourceTest::Clip("ds-sound-first.mkv",
		"-f lavfi -i sine=frequency=440:sample_rate=8000:duration=14 -itsoffset 12 "
		"-f lavfi -i testsrc=size=64x48:rate=5:duration=2 -c:v mjpeg -c:a pcm_s16le");
	ASSERT_FALSE(file.empty());
	{
		auto reader = Open(file, nmtAudio | nmtVideo);
		ASSERT_TRUE(reader);
		ASSERT_EQ(reader->Start(), N_OK);
		HNImage hImage = nullptr;
		ExpectStarved(*reader, reader->ReadImage(&hImage, nullptr, nullptr));
		EXPECT_EQ(hImage, nullptr);
	}
	size_t pictures = 0;
	Sound sound;
	ASSERT_NO_FATAL_FAILURE(ReadWhole(file, ReadOnTwoThreads, pictures, sound));
	EXPECT_EQ(pictures, 10u);
	EXPECT_TRUE(AsShorts(sound) == FfmpegSamples(file));
}

// A simulated microphone plays its clip over and over: the samples are the
// clip's, stamped by their place in the stream.  It offers the clip's one
// type and refuses any other.
TEST_F(DirectShowSoundTest, SimulatedMicrophoneGivesItsClipOverAndOver)
{
	std::string clip = MediaSourceTest::Clip("ds-tone-microphone.wav",
		"-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.5 -c:a pcm_s16le");
	ASSERT_EQ(NMediaBackendAddSimulatedDevice(0, u"alsa#hw:7,0#", u"Simulated Microphone", clip.c_str()), 0);
	std::unique_ptr<IMediaSource> microphone = OnlyDevice(nmtAudio);
	ASSERT_TRUE(microphone);
	IMediaReader *pReader = nullptr;
	ASSERT_EQ(framework->CreateReader(microphone.get(), nmtAudio, 0, &pReader), N_OK)
		<< KitTest::ErrorMessage(NErrorGetLast()) << MediaSourceTest::CallSite();
	std::unique_ptr<IMediaReader> reader(pReader);

	HNMediaFormat hFormat = nullptr;
	ASSERT_EQ(reader->GetCurrentFormat(nmtAudio, &hFormat), N_OK);
	OwnedHandle format(hFormat);
	NInt rate = 0, channels = 0, bits = 0;
	EXPECT_EQ(NAudioFormatGetSampleRate(format, &rate), N_OK);
	EXPECT_EQ(NAudioFormatGetChannelCount(format, &channels), N_OK);
	EXPECT_EQ(NAudioFormatGetBitsPerSample(format, &bits), N_OK);
	EXPECT_EQ(rate, 8000);
	EXPECT_EQ(channels, 1);
	EXPECT_EQ(bits, 16);
	EXPECT_EQ(reader->SetCurrentFormat(nmtAudio, format), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
	ASSERT_EQ(NAudioFormatSetSampleRate(format, 44100), N_OK);
	EXPECT_LT(reader->SetCurrentFormat(nmtAudio, format), 0);
	EXPECT_EQ(MediaSourceTest::CallSite(), "   at IAMStreamConfig::SetFormat");

	ASSERT_EQ(reader->Start(), N_OK);
	Sound sound = ReadSound(*reader, 10000);
	EXPECT_EQ(reader->Stop(), N_OK);
	EXPECT_EQ(sound.format, Format(1, ncfSigned, 16));
	EXPECT_EQ(sound.rate, 8000);
	ASSERT_GT(sound.buffers, 1u);
	EXPECT_EQ(sound.starts[0], 0);
	for (size_t i = 1; i < sound.buffers; ++i)
		EXPECT_EQ(sound.starts[i], sound.starts[i - 1] + sound.durations[i - 1]) << "buffer " << i;
	std::vector<int16_t> once = FfmpegSamples(clip);
	ASSERT_EQ(once.size(), 4000u);
	std::vector<int16_t> actual = AsShorts(sound);
	ASSERT_GE(actual.size(), 10000u);
	std::vector<int16_t> expected;
	while (expected.size() < actual.size()) expected.insert(expected.end(), once.begin(), once.end());
	expected.resize(actual.size());
	EXPECT_TRUE(actual == expected);
}

} // namespace

} // namespace DirectShowSoundCases
