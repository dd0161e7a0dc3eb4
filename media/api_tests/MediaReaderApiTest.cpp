// Media sources, media readers and video readers through the handle API
// alone, over clips ffmpeg makes at test time and GStreamer's RTSP server.

#include <KitTest.h>
#include <KitOwned.h>
#include <NCore.h>
#include <NMediaReader.h>
#include <NSoundBuffer.h>
#include <NVideoReader.h>
#include <NVideoWriter.h>

#include "GstRtspServer.h"
#include "VideoWriterTestSupport.h"

#include <cstdlib>
#include <string>

namespace MediaReaderApiCases
{

namespace
{

using VideoTest::Bytes;
using VideoTest::Held;

struct Clips
{
	VideoTest::ScratchFolder folder;

	// Made once per name with `ffmpeg <arguments> <file>`.
	std::string Make(const std::string &name, const std::string &arguments)
	{
		const std::string path = folder.Path(name);
		const std::string command = "test -f '" + path + "' || ffmpeg -v error -nostdin -y " + arguments + " '" + path + "'";
		EXPECT_EQ(std::system(command.c_str()), 0) << command;
		return path;
	}
	// 2 s of 160x120 pictures at 25/1 with a tone beside them.
	std::string Both()
	{
		return Make("both.mkv", "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 "
			"-f lavfi -i sine=frequency=440:sample_rate=22050:duration=2 -c:v mjpeg -c:a pcm_s16le");
	}
	// Lossless RGB frames, so the kit's pictures and ffmpeg's agree exactly.
	std::string Rgb(const std::string &name, const std::string &rate, int seconds)
	{
		return Make(name, "-f lavfi -i testsrc=size=96x64:rate=" + rate + ":duration=" + std::to_string(seconds) +
			" -c:v png");
	}
};

Clips &TestClips()
{
	static Clips clips;
	return clips;
}

Held OpenReader(const std::string &file, NMediaType mediaTypes)
{
	HNMediaReader hReader = nullptr;
	EXPECT_EQ(NMediaReaderCreateFromFileA(file.c_str(), mediaTypes, 0, 0, &hReader), 0)
		<< KitTest::ErrorMessage(NErrorGetLast());
	return Held(hReader);
}

NUInt32 SizeOf(HNImage hImage)
{
	NUInt32 width = 0, height = 0;
	EXPECT_EQ(NImageGetWidth(hImage, &width), 0);
	EXPECT_EQ(NImageGetHeight(hImage, &height), 0);
	return width << 16 | height;
}

// A source names what to read; only the source a reader hands out reaches
// the reader's formats, and the reader owns it.
TEST(MediaReaderApi, FormatsOnlyThroughTheReadersOwnSource)
{
	const std::string clip = TestClips().Both();
	HNMediaSource hCreated = nullptr;
	ASSERT_EQ(NMediaSourceCreateFromFileA(clip.c_str(), 0, &hCreated), 0);
	Held created(hCreated);
	EXPECT_EQ(NMediaSourceGetIdA(hCreated, nullptr, 0), static_cast<NInt>(clip.size()));
	// A clone is an equal source of its own; both show the file's name.
	HNMediaSource hClone = nullptr;
	ASSERT_EQ(NObjectClone(hCreated, &hClone), 0);
	Held clone(hClone);
	NBool same = NFalse;
	ASSERT_EQ(NObjectEquals(hClone, hCreated, &same), 0);
	EXPECT_TRUE(same);
	std::string name(clip.size() + 1, '\0');
	ASSERT_EQ(NObjectToStringA(hClone, nullptr, name.data(), static_cast<NInt>(name.size())),
		static_cast<NInt>(clip.size()));
	EXPECT_EQ(name.c_str(), clip);
	HNMediaFormat *arhFormats = nullptr;
	NInt count = 0;
	EXPECT_EQ(NMediaSourceGetFormats(hCreated, nmtVideo, &arhFormats, &count), -7);
	EXPECT_LAST_ERROR(-7, "This operation is only available on NMediaSource from NMediaReader", nullptr);

	HNMediaReader hReader = nullptr;
	ASSERT_EQ(NMediaReaderCreate(hCreated, nmtVideo, 0, 0, &hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	Held reader(hReader);
	HNMediaSource hOwn = nullptr;
	ASSERT_EQ(NMediaReaderGetSource(hReader, &hOwn), 0);
	ASSERT_NE(hOwn, hCreated);
	NBool equal = NFalse;
	ASSERT_EQ(NObjectEquals(hOwn, hCreated, &equal), 0);
	EXPECT_TRUE(equal);
	// Freeing the reader's source does nothing while the reader lives.
	NObjectFree(hOwn);
	ASSERT_EQ(NMediaSourceGetFormats(hOwn, nmtVideo, &arhFormats, &count), 0) << KitTest::ErrorMessage(NErrorGetLast());
	EXPECT_GE(count, 1);
	NObjectFreeArray(arhFormats, count);
	NMediaType types = nmtAudio;
	ASSERT_EQ(NMediaSourceGetMediaTypes(hOwn, &types), 0);
	EXPECT_EQ(types, nmtVideo);
	HNMediaFormat hFormat = nullptr;
	ASSERT_EQ(NMediaSourceGetCurrentFormat(hOwn, nmtVideo, &hFormat), 0);
	Held format(hFormat);
	NInt width = 0;
	ASSERT_EQ(NVideoFormatGetWidth(hFormat, &width), 0);
	EXPECT_EQ(width, 160);
	EXPECT_EQ(NMediaReaderGetSource(hReader, nullptr), -11);
	EXPECT_LAST_ERROR(-11, "phSource is NULL", "phSource");
	EXPECT_EQ(NMediaReaderCreate(nullptr, nmtVideo, 0, 0, &hReader), -11);
	EXPECT_LAST_ERROR(-11, "hMediaSource is NULL", "hMediaSource");
	EXPECT_EQ(NMediaReaderCreate(hFormat, nmtVideo, 0, 0, &hReader), -10);
	EXPECT_LAST_ERROR(-10, "hMediaSource type is not the one that is expected", "hMediaSource");
}

// The stream a call addresses must be one the reader reads, then a single
// media type.
TEST(MediaReaderApi, MediaTypeChecks)
{
	const std::string clip = TestClips().Both();
	HNMediaFormat *arhFormats = nullptr;
	NInt count = 0;
	Held audio = OpenReader(clip, nmtAudio);
	ASSERT_TRUE(audio);
	EXPECT_EQ(NMediaReaderGetFormats(audio.get(), nmtVideo, &arhFormats, &count), -10);
	EXPECT_LAST_ERROR(-10, "mediaType is invalid", "mediaType");
	ASSERT_EQ(NMediaReaderGetFormats(audio.get(), nmtAudio, &arhFormats, &count), 0);
	NObjectFreeArray(arhFormats, count);
	Held both = OpenReader(clip, static_cast<NMediaType>(nmtAudio | nmtVideo));
	ASSERT_TRUE(both);
	EXPECT_EQ(NMediaReaderGetFormats(both.get(), static_cast<NMediaType>(3), &arhFormats, &count), -16);
	EXPECT_LAST_ERROR(-16, "mediaType is an invalid enum value", "mediaType");
	EXPECT_EQ(NMediaReaderGetFormats(both.get(), nmtVideo, nullptr, &count), -11);
	EXPECT_LAST_ERROR(-11, "parhMediaFormats is NULL", "parhMediaFormats");
	EXPECT_EQ(NMediaReaderSetCurrentFormat(both.get(), nmtAudio, nullptr), -11);
	EXPECT_LAST_ERROR(-11, "hMediaFormat is NULL", "hMediaFormat");

	// Device lists take one media type; with both halves left out they are
	// empty.
	HNMediaSource *arhDevices = nullptr;
	EXPECT_EQ(NMediaSourceGetDevices(static_cast<NMediaType>(3), 0, &arhDevices, &count), -10);
	EXPECT_LAST_ERROR(-10, "mediaType is invalid", "mediaType");
	EXPECT_EQ(NMediaSourceGetDevices(nmtVideo, 0, nullptr, &count), -11);
	EXPECT_LAST_ERROR(-11, "parhDevices is NULL", "parhDevices");
	ASSERT_EQ(NMediaSourceGetDevices(nmtVideo, 3, &arhDevices, &count), 0);
	EXPECT_EQ(count, 0);
	NObjectFreeArray(arhDevices, count);
}

// Nothing comes before the start; pictures and sound come after it with
// their times; a failed read leaves unknown times.
TEST(MediaReaderApi, ReadingBeforeAndAfterTheStart)
{
	Held reader = OpenReader(TestClips().Both(), static_cast<NMediaType>(nmtAudio | nmtVideo));
	ASSERT_TRUE(reader);
	HNImage hImage = reinterpret_cast<HNImage>(&hImage);
	NLong timeStamp = 5, duration = 5;
	ASSERT_EQ(NMediaReaderReadImage(reader.get(), &timeStamp, &duration, &hImage), 0);
	EXPECT_EQ(hImage, nullptr);
	NInt state = -1;
	ASSERT_EQ(NMediaReaderGetState(reader.get(), &state), 0);
	EXPECT_EQ(state, 0);
	NLong length = 0;
	ASSERT_EQ(NMediaReaderGetLength(reader.get(), &length), 0);
	EXPECT_EQ(length, 20000000);
	EXPECT_EQ(NMediaReaderPause(reader.get()), -5);

	ASSERT_EQ(NMediaReaderStart(reader.get()), 0) << KitTest::ErrorMessage(NErrorGetLast());
	ASSERT_EQ(NMediaReaderGetState(reader.get(), &state), 0);
	EXPECT_EQ(state, 2);
	for (int i = 0; i < 3; i++)
	{
		ASSERT_EQ(NMediaReaderReadImage(reader.get(), &timeStamp, &duration, &hImage), 0);
		Held image(hImage);
		ASSERT_TRUE(image);
		EXPECT_EQ(SizeOf(hImage), 160u << 16 | 120u);
		EXPECT_EQ(timeStamp, i * 400000);
		EXPECT_EQ(duration, 400000);
	}
	HNSoundBuffer hSound = nullptr;
	ASSERT_EQ(NMediaReaderReadSound(reader.get(), nullptr, nullptr, &hSound), 0);
	Held sound(hSound);
	EXPECT_TRUE(sound);
	ASSERT_EQ(NMediaReaderStop(reader.get()), 0);
	ASSERT_EQ(NMediaReaderGetState(reader.get(), &state), 0);
	EXPECT_EQ(state, 0);

	// The read functions keep the error of an earlier call unless they fail.
	EXPECT_EQ(NMediaReaderPause(reader.get()), -5);
	ASSERT_EQ(NMediaReaderReadImage(reader.get(), nullptr, nullptr, &hImage), 0);
	EXPECT_NE(NErrorGetLast(), nullptr);
	HNMediaSource hSource = nullptr;
	ASSERT_EQ(NMediaReaderGetSource(reader.get(), &hSource), 0);
	EXPECT_EQ(NMediaReaderReadImage(hSource, &timeStamp, &duration, &hImage), -10);
	EXPECT_LAST_ERROR(-10, "hReader type is not the one that is expected", "hReader");
	EXPECT_EQ(timeStamp, -1);
	EXPECT_EQ(duration, 0);
	EXPECT_EQ(NMediaReaderReadImage(reader.get(), &timeStamp, &duration, nullptr), -11);
	EXPECT_LAST_ERROR(-11, "phImage is NULL", "phImage");
}

// The filter graph alone (Media Foundation left out) reads a WAV file's
// sound: every sample ffmpeg decodes, in order, from time 0.
TEST(MediaReaderApi, SoundThroughTheFilterGraph)
{
	const std::string wav =
		TestClips().Make("tone.wav", "-f lavfi -i sine=frequency=440:sample_rate=11025:duration=1 -ac 2 -c:a pcm_s16le");
	HNMediaReader hReader = nullptr;
	ASSERT_EQ(NMediaReaderCreateFromFileA(wav.c_str(), nmtAudio, 0, 2, &hReader), 0)
		<< KitTest::ErrorMessage(NErrorGetLast());
	Held reader(hReader);
	ASSERT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	Bytes samples;
	NLong first = -1;
	for (;;)
	{
		HNSoundBuffer hSound = nullptr;
		NLong timeStamp = -1;
		ASSERT_EQ(NMediaReaderReadSound(hReader, &timeStamp, nullptr, &hSound), 0);
		Held sound(hSound);
		if (!hSound) break;
		if (first < 0) first = timeStamp;
		void *data = nullptr;
		NSizeType size = 0;
		ASSERT_EQ(NSoundBufferGetSamples(hSound, &data), 0);
		ASSERT_EQ(NSoundBufferGetSamplesSize(hSound, &size), 0);
		NInt length = 0;
		ASSERT_EQ(NSoundBufferGetLength(hSound, &length), 0);
		ASSERT_LE(static_cast<NSizeType>(length) * 4, size);
		samples.insert(samples.end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + length * 4);
	}
	EXPECT_EQ(first, 0);
	VideoTest::ToolOutput expected = VideoTest::RunTool("ffmpeg -v error -nostdin -i '" + wav + "' -f s16le -acodec pcm_s16le -");
	ASSERT_EQ(expected.status, 0);
	EXPECT_EQ(samples.size(), 11025u * 4);
	EXPECT_TRUE(samples == expected.out);
}

// A file that is not there says so in the system's words, through the
// filter graph as through Media Foundation.
TEST(MediaReaderApi, MissingFileSaysItWasNotFound)
{
	const std::string missing = TestClips().folder.Path("no-such-clip.avi");
	for (NUInt32 sourceFlags : {1u, 2u}) // Media Foundation, the filter graph
	{
		SCOPED_TRACE(sourceFlags);
		HNMediaReader hReader = nullptr;
		EXPECT_EQ(NMediaReaderCreateFromFileA(missing.c_str(), nmtVideo, 0, sourceFlags, &hReader), -21);
		EXPECT_EQ(hReader, nullptr);
		EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), "The system cannot find the file specified.");
	}
}

// A file with no bytes and a folder are refused as files of no known kind
// are, and the message says which it is, through either framework.
TEST(MediaReaderApi, EmptyFileAndFolderSayWhatTheyAre)
{
	const std::string empty = TestClips().folder.Path("empty.mp4");
	const std::string folder = TestClips().folder.Path("folder.avi");
	ASSERT_EQ(std::system(("rm -rf '" + empty + "' '" + folder + "' && touch '" + empty + "' && mkdir '" + folder + "'").c_str()), 0);
	const struct
	{
		const std::string &file;
		const char *message;
	} cases[] = {{empty, "The file is empty."}, {folder, "The file is a folder."}};
	for (const auto &c : cases)
		for (NUInt32 sourceFlags : {1u, 2u}) // Media Foundation, the filter graph
		{
			SCOPED_TRACE(c.file + " " + std::to_string(sourceFlags));
			HNMediaReader hReader = nullptr;
			const NResult result = NMediaReaderCreateFromFileA(c.file.c_str(), nmtVideo, 0, sourceFlags, &hReader);
			EXPECT_EQ(result, -92) << KitTest::ErrorMessage(NErrorGetLast());
			EXPECT_EQ(hReader, nullptr);
			EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), c.message);
		}
}

// A named pipe nobody writes to is no media file: opening it would wait for
// a writer, and the reader's creation with it.
TEST(MediaReaderApi, NamedPipeIsRefusedRatherThanWaitedFor)
{
	const std::string pipe = TestClips().folder.Path("pipe.avi");
	ASSERT_EQ(std::system(("mkfifo '" + pipe + "'").c_str()), 0);
	for (NUInt32 sourceFlags : {1u, 2u}) // Media Foundation, the filter graph
	{
		SCOPED_TRACE(sourceFlags);
		HNMediaReader hReader = nullptr;
		EXPECT_LT(NMediaReaderCreateFromFileA(pipe.c_str(), nmtVideo, 0, sourceFlags, &hReader), 0);
		EXPECT_EQ(hReader, nullptr);
	}
}

// A URL goes to the network half: an RTSP stream has no length, so it makes
// no video reader.
TEST(MediaReaderApi, RtspUrlGivesPictures)
{
	GstServer server("jpeg");
	ASSERT_NE(server.port_, 0);
	HNMediaReader hReader = nullptr;
	ASSERT_EQ(NMediaReaderCreateFromUrlA(server.Url().c_str(), nmtVideo, 0, 0, &hReader), 0)
		<< KitTest::ErrorMessage(NErrorGetLast());
	Held reader(hReader);
	ASSERT_EQ(NMediaReaderStart(hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	for (int i = 0; i < 3; i++)
	{
		HNImage hImage = nullptr;
		ASSERT_EQ(NMediaReaderReadImage(hReader, nullptr, nullptr, &hImage), 0);
		Held image(hImage);
		ASSERT_TRUE(image);
		EXPECT_EQ(SizeOf(hImage), 320u << 16 | 240u);
	}
	HNVideoReader hVideo = nullptr;
	EXPECT_EQ(NVideoReaderCreateFromMediaReader(hReader, &hVideo), -1);
	// Why, and what would help, follow.
	EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()).rfind("Cannot retrieve file length: the source is live", 0), 0u);
	EXPECT_EQ(hVideo, nullptr);
}

int disposedReaders;

// Clean-up of the media module frees the readers a program left open.
TEST(MediaReaderApiDeathTest, ReadersLeftOpenAreFreedAtCleanUp)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	const std::string clip = TestClips().Both();
	EXPECT_EXIT(
		{
			for (int i = 0; i < 2; i++)
			{
				HNMediaReader hReader = nullptr;
				if (NMediaReaderCreateFromFileA(clip.c_str(), nmtVideo, 0, 0, &hReader) < 0) std::_Exit(10);
				NObjectAddDisposeCallback(hReader, [](HNObject, void *) { disposedReaders++; }, nullptr);
			}
			NCoreUninit(NFalse);
			std::_Exit(disposedReaders);
		},
		::testing::ExitedWithCode(2), "");
}

// Frame numbers from the format's rate: 25/1 gives 400,000 units a frame,
// 30000/1001 333,666; frame 249 of a 10 s clip is ffmpeg's frame 249.
TEST(VideoReader, FramesByIndex)
{
	const std::string clip = TestClips().Rgb("ten.avi", "25", 10);
	HNVideoReader hReader = nullptr;
	ASSERT_EQ(NVideoReaderCreateFromFileA(clip.c_str(), &hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	Held reader(hReader);
	NInt count = 0, width = 0, height = 0;
	NDouble rate = 0;
	ASSERT_EQ(NVideoReaderGetFrameCount(hReader, &count), 0);
	ASSERT_EQ(NVideoReaderGetWidth(hReader, &width), 0);
	ASSERT_EQ(NVideoReaderGetHeight(hReader, &height), 0);
	ASSERT_EQ(NVideoReaderGetFrameRate(hReader, &rate), 0);
	EXPECT_EQ(count, 250);
	EXPECT_EQ(width, 96);
	EXPECT_EQ(height, 64);
	EXPECT_EQ(rate, 25.0);
	const Bytes frames = VideoTest::DecodeFrames(clip);
	const size_t frameSize = 96 * 64 * 3;
	ASSERT_EQ(frames.size(), 250 * frameSize);
	for (NInt index : {249, 0, 1, 100})
	{
		HNImage hFrame = nullptr;
		ASSERT_EQ(NVideoReaderReadFrame(hReader, index, &hFrame), 0) << KitTest::ErrorMessage(NErrorGetLast());
		Held frame(hFrame);
		ASSERT_TRUE(frame) << index;
		EXPECT_TRUE(VideoTest::PackedRgb(hFrame) ==
			Bytes(frames.begin() + index * frameSize, frames.begin() + (index + 1) * frameSize)) << index;
	}
	HNImage hFrame = reinterpret_cast<HNImage>(&hFrame);
	EXPECT_EQ(NVideoReaderReadFrame(hReader, -1, &hFrame), -12);
	EXPECT_LAST_ERROR(-12, "frameIndex is less than zero", "frameIndex");
	EXPECT_EQ(hFrame, nullptr);
	// The index equal to the count, and one past it: each says which of how
	// many.
	for (NInt index : {250, 251})
	{
		EXPECT_EQ(NVideoReaderReadFrame(hReader, index, &hFrame), -12);
		EXPECT_LAST_ERROR(-12,
			("frameIndex is greater than frame count: index " + std::to_string(index) +
				" of 250 frames, which are numbered 0 to 249").c_str(),
			"frameIndex");
		EXPECT_EQ(hFrame, nullptr);
	}
	EXPECT_EQ(NVideoReaderReadFrame(hReader, 0, nullptr), -11);
	EXPECT_LAST_ERROR(-11, "phFrame is NULL", "phFrame");

	const std::string ntsc = TestClips().Rgb("ntsc.avi", "30000/1001", 2);
	ASSERT_EQ(NVideoReaderCreateFromFileA(ntsc.c_str(), &hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	Held second(hReader);
	ASSERT_EQ(NVideoReaderGetFrameRate(hReader, &rate), 0);
	EXPECT_EQ(rate, 30000.0 / 1001.0);
	ASSERT_EQ(NVideoReaderGetFrameCount(hReader, &count), 0);
	EXPECT_EQ(count, 60);
	ASSERT_EQ(NVideoReaderReadFrame(hReader, 59, &hFrame), 0);
	Held last(hFrame);
	EXPECT_TRUE(last);
}

// The video writer's file reads back picture for picture.
TEST(VideoReader, WritersFileReadsBackIdentical)
{
	const std::string path = TestClips().folder.Path("written.avi");
	HNVideoWriter hWriter = nullptr;
	ASSERT_EQ(NVideoWriterCreateA(path.c_str(), 40, 30, 25.0, nullptr, &hWriter), 0);
	Held writer(hWriter);
	std::vector<Bytes> written;
	for (int i = 0; i < 6; i++)
	{
		Held image(VideoTest::GradientImage(40, 30, i));
		ASSERT_EQ(NVideoWriterAddFrame(hWriter, image.get()), 0);
		written.push_back(VideoTest::PackedRgb(image.get()));
	}
	writer.reset();
	HNVideoReader hReader = nullptr;
	ASSERT_EQ(NVideoReaderCreateFromFileA(path.c_str(), &hReader), 0) << KitTest::ErrorMessage(NErrorGetLast());
	Held reader(hReader);
	NInt count = 0;
	ASSERT_EQ(NVideoReaderGetFrameCount(hReader, &count), 0);
	EXPECT_EQ(count, 6);
	for (NInt index : {5, 0, 1, 2, 3, 4})
	{
		HNImage hFrame = nullptr;
		ASSERT_EQ(NVideoReaderReadFrame(hReader, index, &hFrame), 0) << KitTest::ErrorMessage(NErrorGetLast());
		Held frame(hFrame);
		ASSERT_TRUE(frame) << index;
		EXPECT_TRUE(VideoTest::PackedRgb(hFrame) == written[size_t(index)]) << index;
	}
}

}

} // namespace MediaReaderApiCases
