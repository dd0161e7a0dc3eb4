/*
 * Checks media reading at two levels. The sink tests play the part of a media session by hand:
 * they set a type, start the clock, push samples and markers into the stream, then pull images out
 * with GetSample and read the answers from the stream's event queue. The reader tests make clips
 * with ffmpeg, open them through the framework fixture and compare frames, times, sample counts
 * and formats with what the ffmpeg tools report. Order matters in both: a sink takes samples only
 * with a type set and the clock started, and a reader gives pictures only after Start. Times are
 * in units of 100 ns, so one frame at 25 fps lasts 400000.
 */
#include <gtest/gtest.h>
#include <KitTest.h>
#include <KitWatchdog.h>

#include "MediaFoundationFramework.h"
#include "MediaSourceTestSupport.h"
#include "WmfMediaSink.h"
#include "WmfMediaStream.h"

#include <NMediaBackend.h>
#include <NMemory.h>
#include <NPlatformUser32.h>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace MediaFoundationReaderCases
{

namespace
{

// Lets a unique_ptr own a library handle, so a failing ASSERT, which returns from the test at
// once, still frees it. The deleter is not run for a null handle, so tests may wrap a result
// before they check it.
struct ObjectFree
{
	void operator()(HNObject object) const { NObjectFree(object); }
};
using Object = std::unique_ptr<std::remove_pointer_t<HNObject>, ObjectFree>;

template <typename T>
struct ComRelease
{
	void operator()(T *object) const
	{
		// The shut-down comes before the last reference goes. Its result is ignored, so a test
		// that has already shut its sink down can still leave the sink to this deleter.
		object->Shutdown();
		object->Release();
	}
};
using Sink = std::unique_ptr<WmfMediaSink, ComRelease<WmfMediaSink>>;

// Every test binds the framework, as the readers do.
using MediaFoundationTest = MediaSourceTest::MediaFoundationFixture;

// The events a stream sink queued, up to and with the first of type last.
std::vector<std::pair<MediaEventType, HRESULT>> EventsUntil(IMFStreamSink *stream, MediaEventType last)
{
	std::vector<std::pair<MediaEventType, HRESULT>> events;
	for (;;)
	{
		NComPtr<IMFMediaEvent> event;
		// With flags 0 GetEvent blocks until an event is queued, so a caller also uses this to
		// wait for another thread. It returns early with what it has when the queue fails, for
		// example after a shut-down, so the last entry is of the wanted type only if no call
		// failed.
		if (FAILED(stream->GetEvent(0, event.Put()))) return events;
		MediaEventType type = 0;
		HRESULT status = S_OK;
		event->GetType(&type);
		event->GetStatus(&status);
		events.emplace_back(type, status);
		if (type == last) return events;
	}
}

NComPtr<IMFStreamSink> StreamOf(WmfMediaSink *sink)
{
	NComPtr<IMFStreamSink> stream;
	// EXPECT does not leave the function, so on failure the caller gets a null pointer back.
	EXPECT_EQ(sink->GetStreamSinkByIndex(0, stream.Put()), S_OK);
	return stream;
}

NComPtr<IMFMediaTypeHandler> HandlerOf(IMFStreamSink *stream)
{
	NComPtr<IMFMediaTypeHandler> handler;
	EXPECT_EQ(stream->GetMediaTypeHandler(handler.Put()), S_OK);
	return handler;
}

// The stride is signed: a negative one means that rows are stored bottom up. Callers pass the row
// size rounded up to 4 bytes: 4 pixels take 12 bytes, 5 pixels take 15 and so 16. The defaults
// give the type that the video sink accepts.
NComPtr<IMFMediaType> VideoType(UINT32 width, UINT32 height, LONG stride, const GUID &subtype = MFVideoFormat_RGB24,
	UINT32 interlace = MFVideoInterlace_Progressive)
{
	NComPtr<IMFMediaType> type;
	EXPECT_EQ(MFCreateMediaType(type.Put()), S_OK);
	type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
	type->SetGUID(MF_MT_SUBTYPE, subtype);
	type->SetUINT32(MF_MT_INTERLACE_MODE, interlace);
	MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, width, height);
	// The attribute holds an unsigned value, so a stride of -16 is stored as 4294967280 and has to
	// be cast back to a signed type by whoever reads it.
	type->SetUINT32(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(stride));
	return type;
}

// A clock that stands still at one time.
class StillClock : public NComObject<IMFPresentationClock>
{
public:
	// The time never moves, so a render delay computed against this clock is exact and a sample
	// due later stays in the future however long the test runs.
	explicit StillClock(MFTIME time) : time_(time) {}
	HRESULT GetState(DWORD, MFCLOCK_STATE *state) override
	{
		*state = MFCLOCK_STATE_RUNNING;
		return S_OK;
	}
	HRESULT GetTime(MFTIME *time) override
	{
		*time = time_;
		return S_OK;
	}
	HRESULT AddClockStateSink(IMFClockStateSink *) override { return S_OK; }
	HRESULT RemoveClockStateSink(IMFClockStateSink *) override { return S_OK; }
	HRESULT Start(LONGLONG) override { return S_OK; }
	HRESULT Stop() override { return S_OK; }
	HRESULT Pause() override { return S_OK; }

private:
	MFTIME time_;
};

using MediaSinkTest = MediaFoundationTest;

// The audio sink offers a list of types, while the video sink offers one and turns down what does
// not fit it. Index 8 is the first past the end of the audio list.
TEST_F(MediaSinkTest, PreferredAndRefusedTypes)
{
	WmfMediaSink *audio = nullptr, *video = nullptr;
	ASSERT_EQ(WmfCreateAudioSink(&audio), S_OK);
	Sink audioSink(audio);
	ASSERT_EQ(WmfCreateVideoSink(0, 0, &video), S_OK);
	Sink videoSink(video);
	auto audioHandler = HandlerOf(StreamOf(audio).Get());
	NComPtr<IMFMediaType> type;
	// Index 5 is 64-bit float stereo. Its block alignment follows from that: 2 channels of 8 bytes
	// make 16. A change in the order of the list breaks this check.
	ASSERT_EQ(audioHandler->GetMediaTypeByIndex(5, type.Put()), S_OK);
	GUID subtype = {};
	UINT32 bits = 0, channels = 0, alignment = 0;
	type->GetGUID(MF_MT_SUBTYPE, &subtype);
	type->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits);
	type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels);
	type->GetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, &alignment);
	EXPECT_EQ(subtype, MFAudioFormat_Float);
	EXPECT_EQ(bits, 64u);
	EXPECT_EQ(channels, 2u);
	EXPECT_EQ(alignment, 16u);
	EXPECT_EQ(audioHandler->GetMediaTypeByIndex(8, type.Put()), MF_E_NO_MORE_TYPES);

	auto videoHandler = HandlerOf(StreamOf(video).Get());
	DWORD count = 0;
	EXPECT_EQ(videoHandler->GetMediaTypeCount(&count), S_OK);
	EXPECT_EQ(count, 1u);
	// Each refused type differs from the accepted one below in one respect only, first the subtype
	// and then the interlace mode, so the refusal can be pinned to that attribute.
	EXPECT_EQ(videoHandler->SetCurrentMediaType(VideoType(4, 2, 12, MFVideoFormat_RGB32).Get()), MF_E_INVALIDTYPE);
	EXPECT_EQ(videoHandler->SetCurrentMediaType(
				  VideoType(4, 2, 12, MFVideoFormat_RGB24, MFVideoInterlace_FieldInterleavedUpperFirst).Get()),
		MF_E_INVALIDTYPE);
	// A refused type must leave no trace: the handler still reports that no type is set.
	EXPECT_EQ(videoHandler->GetCurrentMediaType(type.Put()), MF_E_NOT_INITIALIZED);
	EXPECT_EQ(videoHandler->SetCurrentMediaType(VideoType(4, 2, 12).Get()), S_OK);
	DWORD characteristics = 0;
	EXPECT_EQ(video->GetCharacteristics(&characteristics), S_OK);
	EXPECT_EQ(characteristics, MEDIASINK_FIXED_STREAMS);
	// Clearing the flags turns off waiting for the clock, and the sink then reports itself as
	// rateless as well.
	video->SetFlags(0);
	EXPECT_EQ(video->GetCharacteristics(&characteristics), S_OK);
	EXPECT_EQ(characteristics, MEDIASINK_FIXED_STREAMS | MEDIASINK_RATELESS);
}

// Makes a sample whose content shows which way up it is: blue holds the row number, so a flipped
// picture of 3 rows would start with 2 instead of 0. The duration is one frame at 25 fps.
NComPtr<IMFSample> RgbSample(UINT32 width, UINT32 height, bool bottomUp, LONGLONG time)
{
	NComPtr<IMFMediaBuffer> buffer;
	EXPECT_EQ(MFCreate2DMediaBuffer(width, height, 20, bottomUp ? TRUE : FALSE, buffer.Put()), S_OK);
	NComPtr<IMF2DBuffer> picture;
	EXPECT_EQ(buffer.As(picture), S_OK);
	BYTE *row = nullptr;
	LONG pitch = 0;
	// Lock2D returns the address of the top row whatever the layout in memory. In a bottom-up
	// buffer the pitch is negative, so adding it after each row still walks down the picture.
	EXPECT_EQ(picture->Lock2D(&row, &pitch), S_OK);
	EXPECT_EQ(pitch < 0, bottomUp);
	// Row y holds blue y, green 100, red 200 in every pixel.
	for (UINT32 y = 0; y < height; ++y, row += pitch)
		for (UINT32 x = 0; x < width; ++x)
		{
			row[3 * x] = static_cast<BYTE>(y);
			row[3 * x + 1] = 100;
			row[3 * x + 2] = 200;
		}
	// The buffer is unlocked before it goes into the sample, so the sink can lock it for itself.
	picture->Unlock2D();
	NComPtr<IMFSample> sample;
	EXPECT_EQ(MFCreateSample(sample.Put()), S_OK);
	sample->AddBuffer(buffer.Get());
	sample->SetSampleTime(time);
	sample->SetSampleDuration(400000);
	return sample;
}

// The type announces a bottom-up stride of -16, while the buffers come in both layouts. The pitch
// of the buffer itself has to decide, or one of the two rounds would come out upside down.
TEST_F(MediaSinkTest, PicturesComeOutUprightWhateverTheirPitch)
{
	WmfMediaSink *video = nullptr;
	ASSERT_EQ(WmfCreateVideoSink(0, 0, &video), S_OK);
	Sink sink(video);
	video->SetFlags(0);
	auto stream = StreamOf(video);
	ASSERT_EQ(HandlerOf(stream.Get())->SetCurrentMediaType(VideoType(5, 3, -16).Get()), S_OK);
	ASSERT_EQ(video->OnClockStart(0, 0), S_OK);
	for (bool bottomUp : {true, false})
	{
		ASSERT_EQ(stream->ProcessSample(RgbSample(5, 3, bottomUp, 800000).Get()), S_OK);
		HNObject object = nullptr;
		NLong time = 0, duration = 0;
		ASSERT_EQ(video->GetSample(&object, &time, &duration), N_OK);
		// Takes ownership before the checks below, each of which may leave the test.
		Object image(object);
		ASSERT_NE(object, nullptr);
		EXPECT_EQ(time, 800000);
		EXPECT_EQ(duration, 400000);
		void *pixels = nullptr;
		NSizeType stride = 0;
		ASSERT_EQ(NImageGetPixels(object, &pixels), N_OK);
		ASSERT_EQ(NImageGetStride(object, &stride), N_OK);
		for (int y = 0; y < 3; ++y)
		{
			const auto *row = static_cast<const BYTE *>(pixels) + y * stride;
			// The sample was written as blue, green, red and the image is read as red, green,
			// blue, so 200 comes first and the row number last. This checks the channel swap
			// together with the row order.
			EXPECT_EQ(row[0], 200) << bottomUp;
			EXPECT_EQ(row[1], 100) << bottomUp;
			EXPECT_EQ(row[2], y) << bottomUp;
		}
	}
}

// Walks one stream through its states: no type, ready, started, flushed, read and stopped. The
// event counts are exact, so the queue must be drained in step with what the sink posts.
TEST_F(MediaSinkTest, StatesQueueAndMarkers)
{
	WmfMediaSink *video = nullptr;
	ASSERT_EQ(WmfCreateVideoSink(0, 0, &video), S_OK);
	Sink sink(video);
	auto stream = StreamOf(video);
	// Nothing before a type is set.
	EXPECT_EQ(video->OnClockStart(0, 0), MF_E_INVALIDREQUEST);
	ASSERT_EQ(HandlerOf(stream.Get())->SetCurrentMediaType(VideoType(5, 3, 16).Get()), S_OK);
	// A type alone is not enough: until the clock starts the stream refuses samples.
	EXPECT_EQ(stream->ProcessSample(RgbSample(5, 3, false, 0).Get()), MF_E_INVALIDREQUEST);
	ASSERT_EQ(video->OnClockStart(0, 0), S_OK);
	// Starting posts three events: the started event and two requests for samples. The first call
	// takes the started event and one request, hence 2, and the next call takes the other request,
	// hence 1.
	auto started = EventsUntil(stream.Get(), MEStreamSinkRequestSample);
	ASSERT_EQ(started.size(), 2u);
	EXPECT_EQ(started[0].first, MEStreamSinkStarted);
	EXPECT_EQ(EventsUntil(stream.Get(), MEStreamSinkRequestSample).size(), 1u);

	// A flush answers the marker as aborted and leaves nothing.
	ASSERT_EQ(stream->ProcessSample(RgbSample(5, 3, false, 0).Get()), S_OK);
	ASSERT_EQ(stream->ProcessSample(RgbSample(5, 3, false, 400000).Get()), S_OK);
	ASSERT_EQ(stream->PlaceMarker(MFSTREAMSINK_MARKER_ENDOFSEGMENT, nullptr, nullptr), S_OK);
	ASSERT_EQ(stream->Flush(), S_OK);
	auto flushed = EventsUntil(stream.Get(), MEStreamSinkMarker);
	// The aborted marker is the only event since the start was drained, so neither queueing the
	// two samples nor flushing them asked for more.
	ASSERT_EQ(flushed.size(), 1u);
	EXPECT_EQ(flushed[0].second, E_ABORT);

	// A marker that is taken is answered with success.
	ASSERT_EQ(stream->ProcessSample(RgbSample(5, 3, false, 0).Get()), S_OK);
	ASSERT_EQ(stream->PlaceMarker(MFSTREAMSINK_MARKER_ENDOFSEGMENT, nullptr, nullptr), S_OK);
	// The queue is now sample 0, marker, sample 400000. The second read has to step over the
	// marker to reach its sample, and that is when the marker is answered.
	ASSERT_EQ(stream->ProcessSample(RgbSample(5, 3, false, 400000).Get()), S_OK);
	video->SetFlags(0);
	HNObject object = nullptr;
	for (NLong expected : {0, 400000})
	{
		NLong time = -1;
		ASSERT_EQ(video->GetSample(&object, &time, nullptr), N_OK);
		Object image(object);
		EXPECT_NE(object, nullptr);
		EXPECT_EQ(time, expected);
	}
	// The queue is empty by now. Stopping the clock makes the next read return at once with no
	// object instead of waiting for a sample.
	ASSERT_EQ(video->OnClockStop(0), S_OK);
	ASSERT_EQ(video->GetSample(&object, nullptr, nullptr), N_OK);
	EXPECT_EQ(object, nullptr);
	// The reads also asked for new samples, so requests may stand before the marker. That is why
	// only the last entry is looked at.
	auto taken = EventsUntil(stream.Get(), MEStreamSinkMarker);
	ASSERT_FALSE(taken.empty());
	EXPECT_EQ(taken.back().second, S_OK);

	// Stopped: samples are refused.
	EXPECT_EQ(stream->ProcessSample(RgbSample(5, 3, false, 0).Get()), MF_E_INVALIDREQUEST);
	// The first shut-down succeeds and a second one reports that it is already done. The deleter
	// of the sink makes one more call, whose result nobody reads.
	EXPECT_EQ(video->Shutdown(), S_OK);
	EXPECT_EQ(video->Shutdown(), MF_E_SHUTDOWN);
}

TEST_F(MediaSinkTest, RealTimeSinksWaitForTheClock)
{
	WmfMediaSink *video = nullptr;
	ASSERT_EQ(WmfCreateVideoSink(0, 0, &video), S_OK);
	Sink sink(video);
	NComPtr<StillClock> clock(new StillClock(1000000));
	ASSERT_EQ(video->SetPresentationClock(clock.Get()), S_OK);
	DWORD delay = 0;
	// The delay comes back in milliseconds while times are in 100 ns: 1400000 - 1000000 = 400000,
	// which is 40 ms. A sample at 900000 is already late and gets 0, not a negative or wrapped
	// value.
	ASSERT_EQ(video->GetSampleRenderDelay(1400000, &delay), N_OK);
	EXPECT_EQ(delay, 40u);
	ASSERT_EQ(video->GetSampleRenderDelay(900000, &delay), N_OK);
	EXPECT_EQ(delay, 0u);
	// Without the flags the same sample that had to wait 40 ms is due at once, although the clock
	// is still set.
	video->SetFlags(0);
	ASSERT_EQ(video->GetSampleRenderDelay(1400000, &delay), N_OK);
	EXPECT_EQ(delay, 0u);
	NComPtr<IMFPresentationClock> kept;
	EXPECT_EQ(video->GetPresentationClock(kept.Put()), S_OK);
	EXPECT_EQ(kept.Get(), clock.Get());
}

using MediaSourceTest::Difference;
using MediaSourceTest::ReferenceFrames;

class MediaFoundationReaderTest : public MediaFoundationTest
{
protected:
	// A real-time reader of the one simulated camera (which is then unlisted).
	std::unique_ptr<IMediaReader> CameraReader()
	{
		auto devices = Devices(nmtVideo);
		EXPECT_EQ(devices.size(), 1u);
		IMediaReader *reader = nullptr;
		// With no device, or more than one, the reader stays null and the caller's own ASSERT ends
		// the test.
		if (devices.size() == 1)
		{
			EXPECT_EQ(framework_->CreateReader(devices[0].get(), nmtVideo, 1, &reader), N_OK);
		}
		// Done only after the reader exists, since the device has to be listed to be opened. It
		// keeps the camera out of the device lists of later tests, and the reader must go on
		// delivering without the entry.
		NMediaBackendRemoveSimulatedDevices();
		return std::unique_ptr<IMediaReader>(reader);
	}
};

// Gives 10 seconds at 25 fps, so 250 frames and a length of 100000000. The tests below rely on
// these numbers and on the size of 320 by 240.
std::string TestClip(const std::string &name, const std::string &codec)
{
	return MediaSourceTest::Clip(name, "-f lavfi -i testsrc=size=320x240:rate=25 -t 10 " + codec);
}

struct ClipCase
{
	const char *name;
	const char *codec;
};

// googletest finds this by argument lookup and shows the file name in its messages. Without it the
// parameter would be printed as raw bytes.
void PrintTo(const ClipCase &c, std::ostream *os)
{
	*os << c.name;
}

class ReaderClipTest : public MediaFoundationReaderTest, public ::testing::WithParamInterface<ClipCase>
{
};

TEST_P(ReaderClipTest, GivesEveryFrameAsFfmpegDecodesIt)
{
	std::string clip = TestClip(GetParam().name, GetParam().codec);
	ASSERT_FALSE(clip.empty());
	// A reference frame is packed 24-bit colour with no padding: 320 * 240 * 3 = 230400 bytes.
	auto reference = ReferenceFrames(clip, 320 * 240 * 3);
	ASSERT_EQ(reference.size(), 250u);
	auto reader = Open(clip, nmtVideo);
	ASSERT_TRUE(reader);
	NLong length = 0;
	ASSERT_EQ(reader->GetLength(&length), N_OK);
	EXPECT_EQ(length, 100000000);
	HNImage image = nullptr;
	// Reading before Start is no error: the call succeeds and gives no image. The same answer
	// marks the end of the clip, so callers tell the two apart by what they did before.
	ASSERT_EQ(reader->ReadImage(&image, nullptr, nullptr), N_OK);
	EXPECT_EQ(image, nullptr); // not started
	ASSERT_EQ(reader->Start(), N_OK);
	for (size_t i = 0; i < reference.size(); ++i)
	{
		NLong time = -2, duration = -2;
		ASSERT_EQ(reader->ReadImage(&image, &time, &duration), N_OK) << i;
		Object owned(image);
		ASSERT_NE(image, nullptr) << i;
		EXPECT_EQ(time, static_cast<NLong>(i) * 400000);
		EXPECT_EQ(duration, 400000);
		// A small tolerance is left because two decoders may round colour conversion differently.
		EXPECT_LE(Difference(image, reference[i], 320, 240), 2) << i;
		NLong position = -1;
		ASSERT_EQ(reader->GetPosition(&position), N_OK);
		// The position is the end of the frame just read, not its start. After frame 0 it is
		// 400000, and after frame 249 it is 100000000, the length of the clip.
		EXPECT_EQ(position, static_cast<NLong>(i + 1) * 400000);
	}
	// The read past the last frame succeeds with a null image, and it also leaves the reader no
	// longer running without a call to Stop.
	ASSERT_EQ(reader->ReadImage(&image, nullptr, nullptr), N_OK);
	EXPECT_EQ(image, nullptr);
	NBool running = NTrue;
	ASSERT_EQ(reader->IsRunning(&running), N_OK);
	EXPECT_FALSE(running);
}

// The test names are taken from the codec text because googletest accepts only letters, digits and
// underscores in them, and the file names contain dashes and dots. A new case needs its own branch
// here, or it would share the name RawBgr.
INSTANTIATE_TEST_SUITE_P(Clips, ReaderClipTest,
	::testing::Values(ClipCase{"reader-h264.mp4", "-pix_fmt yuv420p -c:v libx264 -preset ultrafast"},
		ClipCase{"reader-mjpeg.avi", "-c:v mjpeg -q:v 3"}, ClipCase{"reader-bgr.avi", "-c:v rawvideo -pix_fmt bgr24"}),
	[](const auto &info) { return std::string(info.param.codec).find("x264") != std::string::npos ? "H264"
									: std::string(info.param.codec).find("mjpeg") != std::string::npos ? "Mjpeg"
																										: "RawBgr"; });

TEST_F(MediaFoundationReaderTest, SeeksToTheFrame)
{
	std::string clip = TestClip("reader-h264.mp4", "-pix_fmt yuv420p -c:v libx264 -preset ultrafast");
	auto reference = ReferenceFrames(clip, 320 * 240 * 3);
	ASSERT_EQ(reference.size(), 250u);
	auto reader = Open(clip, nmtVideo);
	ASSERT_TRUE(reader);
	// One unit past the length of 100000000 is refused.
	EXPECT_EQ(reader->SetPosition(100000001), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "value is out of range", "value");
	// A position set before Start is kept and used by it. 4000000 / 400000 = 10, so the first
	// image must be frame 10.
	ASSERT_EQ(reader->SetPosition(4000000), N_OK);
	ASSERT_EQ(reader->Start(), N_OK);
	EXPECT_EQ(reader->Start(), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Already capturing", nullptr);
	HNImage image = nullptr;
	NLong time = -1;
	ASSERT_EQ(reader->ReadImage(&image, &time, nullptr), N_OK);
	Object first(image);
	ASSERT_NE(image, nullptr);
	EXPECT_EQ(time, 4000000);
	EXPECT_LE(Difference(image, reference[10], 320, 240), 2);
	// While running: back to frame 200, past the key frame before it.
	ASSERT_EQ(reader->SetPosition(80000000), N_OK);
	ASSERT_EQ(reader->ReadImage(&image, &time, nullptr), N_OK);
	Object second(image);
	ASSERT_NE(image, nullptr);
	EXPECT_EQ(time, 80000000);
	EXPECT_LE(Difference(image, reference[200], 320, 240), 2);
	ASSERT_EQ(reader->Stop(), N_OK);
	NBool running = NTrue;
	ASSERT_EQ(reader->IsRunning(&running), N_OK);
	EXPECT_FALSE(running);
}

TEST_F(MediaFoundationReaderTest, ASilentClipHasNoAudioStream)
{
	std::string clip = TestClip("reader-h264.mp4", "-pix_fmt yuv420p -c:v libx264 -preset ultrafast");
	IMediaSource *source = nullptr;
	ASSERT_EQ(framework_->CreateSourceFromFileA(clip.c_str(), 0, &source), N_OK);
	std::unique_ptr<IMediaSource> owned(source);
	// Starts as a non-null value so that the check below proves that a failing call writes null.
	IMediaReader *reader = reinterpret_cast<IMediaReader *>(1);
	// The clip does have pictures, but asking for both kinds fails as a whole when one is missing.
	EXPECT_EQ(framework_->CreateReader(source, nmtVideo | nmtAudio, 0, &reader), N_E_FAILED);
	EXPECT_LAST_ERROR(N_E_FAILED, "There is no audio stream in the media source", nullptr);
	EXPECT_EQ(reader, nullptr);
}

// Sums the samples of every audio frame ffprobe decodes.
long ProbeSampleCount(const std::string &file)
{
	// Prints one sample count per decoded frame, each on its own line, which the loop below adds
	// up. The quotes keep a path with spaces in one piece for the shell.
	std::string command = "ffprobe -v error -select_streams a:0 -show_entries frame=nb_samples -of csv=p=0 '" + file + "'";
	FILE *pipe = popen(command.c_str(), "r");
	if (!pipe) return -1;
	long total = 0;
	char line[64];
	while (fgets(line, sizeof line, pipe)) total += std::atol(line);
	pclose(pipe);
	return total;
}

TEST_F(MediaFoundationReaderTest, SoundTotalsWhatFfprobeCounts)
{
	std::string clip = MediaSourceTest::Clip("reader-sine.mp4",
		"-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 3 "
		"-pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a aac");
	ASSERT_FALSE(clip.empty());
	long expected = ProbeSampleCount(clip);
	// Guards the comparison against a probe that failed and gave -1 or 0. Three seconds at 44100
	// Hz are about 132300 samples, so more than 88200 is a loose lower bound.
	ASSERT_GT(expected, 44100 * 2);
	auto reader = Open(clip, nmtAudio);
	ASSERT_TRUE(reader);
	ASSERT_EQ(reader->Start(), N_OK);
	long total = 0;
	NLong last = -1;
	for (;;)
	{
		HNSoundBuffer sound = nullptr;
		NLong time = -1, duration = 0;
		ASSERT_EQ(reader->ReadSound(&sound, &time, &duration), N_OK);
		// A null buffer with a successful result is the end of the sound.
		if (!sound) break;
		Object owned(sound);
		NInt length = 0;
		ASSERT_EQ(NSoundBufferGetLength(sound, &length), N_OK);
		// Times must strictly increase. The start value of -1 lets the first buffer begin at 0.
		EXPECT_GT(time, last);
		last = time;
		total += length;
	}
	EXPECT_EQ(total, expected);
	// A reader for sound has no pictures.
	HNImage image = nullptr;
	ASSERT_EQ(reader->ReadImage(&image, nullptr, nullptr), N_OK);
	EXPECT_EQ(image, nullptr);
}

// Sound of more than two channels comes mixed down to stereo PCM or float:
// the formats the reader lists and its current format are those of the
// buffers (their channels, sample type and rate), not the file's, and the
// format given back is accepted.
TEST_F(MediaFoundationReaderTest, SoundFormatsAreThoseOfTheBuffers)
{
	const std::string tone = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -ac 6 ";
	const struct
	{
		const char *name, *codec;
	} files[] = {{"reader-5.1.m4a", "-c:a aac"}, {"reader-5.1.ac3", "-c:a ac3"}, {"reader-5.1.wav", "-c:a pcm_s16le"}};
	for (const auto &file : files)
	{
		SCOPED_TRACE(file.name);
		const std::string clip = MediaSourceTest::Clip(file.name, tone + file.codec);
		ASSERT_FALSE(clip.empty());
		auto reader = Open(clip, nmtAudio);
		ASSERT_TRUE(reader);
		HNMediaFormat *formats = nullptr;
		NInt count = 0;
		ASSERT_EQ(reader->GetFormats(nmtAudio, &formats, &count), N_OK);
		ASSERT_EQ(count, 1);
		// The array and the format in it are separate allocations: the handle is copied out and
		// owned by itself, then the array alone is freed.
		const HNMediaFormat formats0 = formats[0];
		Object listed(formats0);
		NFree(formats);
		HNMediaFormat hCurrent = nullptr;
		ASSERT_EQ(reader->GetCurrentFormat(nmtAudio, &hCurrent), N_OK);
		Object owned(hCurrent);
		const HNMediaFormat current = hCurrent;
		NBool same = NFalse;
		ASSERT_EQ(NObjectEquals(formats0, current, &same), N_OK);
		EXPECT_TRUE(same);
		// Setting what was just read must work, so a caller can store a format and give it back
		// later.
		EXPECT_EQ(reader->SetCurrentFormat(nmtAudio, current), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
		NUInt32 subtype = 0;
		NInt channels = 0, bits = 0, rate = 0;
		ASSERT_EQ(NMediaFormatGetMediaSubtype(current, &subtype), N_OK);
		ASSERT_EQ(NAudioFormatGetChannelCount(current, &channels), N_OK);
		ASSERT_EQ(NAudioFormatGetBitsPerSample(current, &bits), N_OK);
		ASSERT_EQ(NAudioFormatGetSampleRate(current, &rate), N_OK);
		EXPECT_EQ(channels, 2);
		ASSERT_TRUE(subtype == 1 || subtype == 3) << subtype;
		// Builds the sound format that the listed media format promises: subtype 3 stands for
		// floating point samples and subtype 1 for signed integers. The first buffer must match it
		// exactly, which catches a listing that still describes the six channels of the file.
		NSoundFormat described = 0;
		ASSERT_EQ(NSoundFormatMake(nstStereo, channels, subtype == 3 ? ncfFloatingPoint : ncfSigned, bits, &described),
			N_OK);

		ASSERT_EQ(reader->Start(), N_OK);
		HNSoundBuffer hBuffer = nullptr;
		ASSERT_EQ(reader->ReadSound(&hBuffer, nullptr, nullptr), N_OK);
		ASSERT_NE(hBuffer, nullptr);
		Object buffer(hBuffer);
		NSoundFormat delivered = 0;
		NInt deliveredRate = 0;
		ASSERT_EQ(NSoundBufferGetSoundFormat(hBuffer, &delivered), N_OK);
		ASSERT_EQ(NSoundBufferGetSampleRate(hBuffer, &deliveredRate), N_OK);
		EXPECT_EQ(delivered, described);
		EXPECT_EQ(deliveredRate, rate);
		EXPECT_EQ(rate, 48000);
	}
}

// The sound stream is selected but never read. If its unread buffers held up the session, the loop
// would hang or end early instead of counting 3 * 25 = 75 frames.
TEST_F(MediaFoundationReaderTest, PicturesEndWhileTheSoundIsNotRead)
{
	std::string clip = MediaSourceTest::Clip("reader-sine.mp4",
		"-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 3 "
		"-pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a aac");
	auto reader = Open(clip, nmtVideo | nmtAudio);
	ASSERT_TRUE(reader);
	ASSERT_EQ(reader->Start(), N_OK);
	int frames = 0;
	for (;; ++frames)
	{
		HNImage image = nullptr;
		ASSERT_EQ(reader->ReadImage(&image, nullptr, nullptr), N_OK);
		if (!image) break;
		NObjectFree(image);
	}
	EXPECT_EQ(frames, 75);
}

// A copy of the clip, named `name`, with every `from` turned into `to`: a
// codec name the back end lists but cannot decode.
std::string Mutated(const std::string &clip, const std::string &from, const std::string &to, const std::string &name)
{
	// Stream buffer iterators copy the raw bytes, whitespace included, which formatted reading
	// would drop.
	std::ifstream in(clip, std::ios::binary);
	std::string bytes((std::istreambuf_iterator<char>(in)), {});
	// The search goes on behind the replacement, so it cannot match its own output. The callers
	// pass names of equal length, which keeps the sizes and offsets stored in the container valid.
	for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
		bytes.replace(at, from.size(), to);
	const std::string path = (MediaSourceTest::ScratchDirectory() / name).string();
	// The temporary stream is closed at the end of this statement, so the file is complete before
	// its path is returned.
	std::ofstream(path, std::ios::binary) << bytes;
	return path;
}

// Files whose picture or sound the session cannot decode: the reader fails
// after it made its sinks, and lets every one of them go.
TEST_F(MediaFoundationReaderTest, AReaderThatFailsFreesItsSinks)
{
	const std::string sources = "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 "
		"-f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 ";
	const std::string mkv = MediaSourceTest::Clip("sinks.mkv", sources + "-c:v mjpeg -c:a pcm_s16le");
	const std::string mp4 = MediaSourceTest::Clip("sinks.mp4", sources + "-pix_fmt yuv420p -c:v libx264 -c:a aac");
	ASSERT_FALSE(mkv.empty());
	ASSERT_FALSE(mp4.empty());
	// Covers a broken picture alone, a broken sound alone, and a broken picture next to sound that
	// can be decoded. In the last case the sink of the good stream has to be freed too.
	const struct
	{
		std::string file;
		NMediaTypes mediaTypes;
	} cases[] = {{Mutated(mkv, "V_MJPEG", "V_MJPEX", "no-picture.mkv"), nmtVideo},
		{Mutated(mkv, "A_PCM/INT/LIT", "A_PCM/INT/LIX", "no-sound.mkv"), nmtAudio},
		{Mutated(mp4, "avc1", "avcX", "no-picture.mp4"), nmtVideo | nmtAudio}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.file);
		IMediaSource *source = nullptr;
		// Opening the source must still succeed, so that the failure falls into CreateReader,
		// where the sinks are made.
		ASSERT_EQ(framework_->CreateSourceFromFileA(c.file.c_str(), 0, &source), N_OK);
		std::unique_ptr<IMediaSource> owned(source);
		IMediaReader *reader = nullptr;
		EXPECT_LT(framework_->CreateReader(source, c.mediaTypes, 0, &reader), 0);
		EXPECT_EQ(reader, nullptr);
		// Does nothing for the expected null, and keeps a reader that was made against expectation
		// from counting as a leak below.
		delete reader;
	}
#ifdef __SANITIZE_ADDRESS__
	// Looks for leaks now, while the process goes on, and returns non-zero if it finds some. In
	// builds without the address sanitizer the test checks only the error and the null reader.
	EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

// Asking for the other kind of media looks like an end of stream to the caller, but must not stop
// the reader. The preset values 1 and 0 differ from the expected null and -1, so both outputs are
// seen to be written.
TEST_F(MediaFoundationReaderTest, AStreamTheReaderWasNotMadeForGivesNothing)
{
	std::string clip = TestClip("reader-mjpeg.avi", "-c:v mjpeg -q:v 3");
	auto reader = Open(clip, nmtVideo);
	ASSERT_TRUE(reader);
	ASSERT_EQ(reader->Start(), N_OK);
	HNSoundBuffer sound = reinterpret_cast<HNSoundBuffer>(1);
	NLong time = 0;
	ASSERT_EQ(reader->ReadSound(&sound, &time, nullptr), N_OK);
	EXPECT_EQ(sound, nullptr);
	EXPECT_EQ(time, -1);
	NBool running = NFalse;
	ASSERT_EQ(reader->IsRunning(&running), N_OK);
	EXPECT_TRUE(running);
	EXPECT_EQ(reader->GetMediaTypes(), static_cast<NMediaTypes>(nmtVideo));
}

}

namespace
{

TEST_F(MediaSinkTest, AStoppingClockEndsTheWaitForASample)
{
	WmfMediaSink *video = nullptr;
	ASSERT_EQ(WmfCreateVideoSink(0, 0, &video), S_OK);
	Sink sink(video);
	// The sample is due an hour after the clock's time.
	NComPtr<StillClock> clock(new StillClock(0));
	ASSERT_EQ(video->SetPresentationClock(clock.Get()), S_OK);
	auto stream = StreamOf(video);
	ASSERT_EQ(HandlerOf(stream.Get())->SetCurrentMediaType(VideoType(5, 3, 16).Get()), S_OK);
	ASSERT_EQ(video->OnClockStart(0, 0), S_OK);
	// Takes the started event and both first requests off the queue. The next request can then
	// only come from the read taking the sample, which is the signal the main thread waits for
	// below.
	ASSERT_EQ(EventsUntil(stream.Get(), MEStreamSinkRequestSample).size(), 2u);
	ASSERT_EQ(EventsUntil(stream.Get(), MEStreamSinkRequestSample).size(), 1u);
	ASSERT_EQ(stream->ProcessSample(RgbSample(5, 3, false, 36000000000LL).Get()), S_OK);
	std::thread reader([&] {
		HNObject object = nullptr;
		EXPECT_EQ(video->GetSample(&object, nullptr, nullptr), N_OK);
		// The stop cuts the wait short but does not drop the sample: the read still returns the
		// image it had taken.
		EXPECT_NE(object, nullptr);
		NObjectFree(object);
	});
	// The sample was taken (it asked for the next one): stop while it waits.
	ASSERT_EQ(EventsUntil(stream.Get(), MEStreamSinkRequestSample).size(), 1u);
	ASSERT_EQ(video->OnClockStop(0), S_OK);
	reader.join();
}

// Every change a read waiting for a sample looks at ends it, whether it
// came while the read waited (and woke it) or before the read began (and
// the read never waits): the stream's end marker (all that comes after the
// last picture; the read answers it, so it can only come while the read
// waits), a sample, a clock stop or pause, the shut-down.  The wait's own
// rounds are made an hour long, so a change that did not end the read
// leaves it waiting, and the watchdog ends the test.
TEST_F(MediaSinkTest, EveryChangeEndsAWaitingReadAtOnce)
{
	// One way of ending a read. The function gets both the sink and its stream, as some changes
	// are made on one and some on the other.
	struct Change
	{
		const char *name;
		std::function<void(WmfMediaSink *, IMFStreamSink *)> make;
		bool sample; // the read gets one
		bool onlyWhileWaiting;
	};
	const Change changes[] = {
		// The session stops the sink once the read took the marker.
		{"end marker",
			[](WmfMediaSink *sink, IMFStreamSink *stream) {
				ASSERT_EQ(stream->PlaceMarker(MFSTREAMSINK_MARKER_ENDOFSEGMENT, nullptr, nullptr), S_OK);
				// Waits until the read has answered the marker, so the clock stop that follows
				// cannot overtake it.
				ASSERT_EQ(EventsUntil(stream, MEStreamSinkMarker).back().first, MEStreamSinkMarker);
				ASSERT_EQ(sink->OnClockStop(0), S_OK);
			},
			false, true},
		{"sample",
			[](WmfMediaSink *, IMFStreamSink *stream) {
				ASSERT_EQ(stream->ProcessSample(RgbSample(5, 3, false, 0).Get()), S_OK);
			},
			true, false},
		{"clock stop", [](WmfMediaSink *sink, IMFStreamSink *) { ASSERT_EQ(sink->OnClockStop(0), S_OK); }, false,
			false},
		{"clock pause", [](WmfMediaSink *sink, IMFStreamSink *) { ASSERT_EQ(sink->OnClockPause(0), S_OK); }, false,
			false},
		{"shut-down", [](WmfMediaSink *sink, IMFStreamSink *) { sink->Shutdown(); }, false, false},
	};
	const KitTest::Watchdog watchdog("the waiting reads", std::chrono::seconds(60));
	// The setting is reached through a static function and so is shared by all streams. The old
	// value is kept and put back after the loop, or later tests would run with rounds of an hour:
	// 3600000 ms.
	auto &round = WmfStream::WmfMediaStream::IdleRound();
	const long long usual = round.exchange(3600000);
	for (const Change &change : changes)
		for (const bool whileWaiting : {true, false})
		{
			// The end marker runs in one order only and the other four changes in both, which
			// makes nine runs, each with a new sink.
			if (!whileWaiting && change.onlyWhileWaiting) continue;
			SCOPED_TRACE(std::string(change.name) + (whileWaiting ? " while the read waits" : " before the read"));
			WmfMediaSink *video = nullptr;
			ASSERT_EQ(WmfCreateVideoSink(0, 0, &video), S_OK);
			Sink sink(video);
			auto stream = StreamOf(video);
			ASSERT_EQ(HandlerOf(stream.Get())->SetCurrentMediaType(VideoType(5, 3, 16).Get()), S_OK);
			ASSERT_EQ(video->OnClockStart(0, 0), S_OK);
			if (!whileWaiting) change.make(video, stream.Get());
			HNObject object = nullptr;
			// The thread writes the object and the main thread reads it only after the join, so no
			// lock is needed. The read reports success even for a sink that was shut down before
			// it began; only the missing object tells.
			std::thread reader([&] { EXPECT_EQ(video->GetSample(&object, nullptr, nullptr), N_OK); });
			if (whileWaiting)
			{
				// Returns once one read is waiting, so the change is sure to come during the wait.
				// The call belongs to the concrete stream class, not to the interface, hence the
				// cast.
				static_cast<WmfStream::WmfMediaStream *>(stream.Get())->WaitForReaders(1);
				change.make(video, stream.Get());
			}
			reader.join();
			Object got(object);
			EXPECT_EQ(got != nullptr, change.sample);
		}
	round = usual;
}

TEST_F(MediaFoundationReaderTest, ACameraIsReadLiveUntilItEnds)
{
	// 0.2 seconds at 30 fps are 6 frames, the count expected below.
	std::string clip = MediaSourceTest::Clip("device30.mkv", "-f lavfi -i testsrc=size=160x120:rate=30 -t 0.2 -c:v mjpeg");
	ASSERT_EQ(NMediaBackendAddSimulatedDevice(1, u"v4l2#/dev/video3#", u"Cam", clip.c_str()), 0);
	auto reader = CameraReader();
	ASSERT_TRUE(reader);
	NLong length = 0;
	ASSERT_EQ(reader->GetLength(&length), N_OK);
	// A live source has no known length and reports -1 instead of failing. For the same reason
	// even a seek to 0 is refused.
	EXPECT_EQ(length, -1);
	EXPECT_EQ(reader->SetPosition(0), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION,
		"Seeking is not support for this stream: a device or a network stream has no position to seek to", nullptr);
	ASSERT_EQ(reader->Start(), N_OK);
	int frames = 0;
	NLong last = -1;
	for (;;)
	{
		HNImage image = nullptr;
		NLong time = -1;
		ASSERT_EQ(reader->ReadImage(&image, &time, nullptr), N_OK);
		if (!image) break;
		Object owned(image);
		EXPECT_GT(time, last);
		last = time;
		++frames;
	}
	EXPECT_EQ(frames, 6);
	NLong position = 0;
	ASSERT_EQ(reader->GetPosition(&position), N_OK);
	ASSERT_EQ(reader->Stop(), N_OK);
	// Started again, it goes on from where it stands: at the end.
	ASSERT_EQ(reader->Start(), N_OK);
	HNImage image = nullptr;
	ASSERT_EQ(reader->ReadImage(&image, nullptr, nullptr), N_OK);
	EXPECT_EQ(image, nullptr);
}

TEST_F(MediaFoundationReaderTest, FormatsOfAFileStream)
{
	std::string clip = TestClip("reader-mjpeg.avi", "-c:v mjpeg -q:v 3");
	auto reader = Open(clip, nmtVideo);
	ASSERT_TRUE(reader);
	HNMediaFormat *formats = nullptr;
	NInt count = 0;
	ASSERT_EQ(reader->GetFormats(nmtVideo, &formats, &count), N_OK);
	ASSERT_EQ(count, 1);
	Object first(formats[0]);
	NFree(formats);
	HNMediaFormat current = nullptr;
	ASSERT_EQ(reader->GetCurrentFormat(nmtVideo, &current), N_OK);
	Object owned(current);
	EXPECT_EQ(reader->SetCurrentFormat(nmtVideo, current), N_OK);
	// The failing call gets the same variable again. The handle in it is already held by its owner
	// above, so it is freed whatever the call writes there.
	EXPECT_EQ(reader->GetCurrentFormat(nmtAudio, &current), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Video or audio stream index is not set", nullptr);
}

TEST_F(MediaFoundationReaderTest, AFileStreamKeepsItsOwnFormat)
{
	std::string clip = MediaSourceTest::Clip("reader-sine.mp4",
		"-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 3 "
		"-pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a aac");
	auto reader = Open(clip, nmtAudio);
	ASSERT_TRUE(reader);
	HNMediaFormat current = nullptr;
	ASSERT_EQ(reader->GetCurrentFormat(nmtAudio, &current), N_OK);
	Object owned(current);
	EXPECT_EQ(reader->SetCurrentFormat(nmtAudio, current), N_OK);
	// Changes the rate in the format object only. The reader compares it with its stream of 44100
	// Hz and refuses, since a file stream is not resampled on request.
	ASSERT_EQ(NAudioFormatSetSampleRate(current, 22050), N_OK);
	EXPECT_EQ(reader->SetCurrentFormat(nmtAudio, current), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hMediaFormat is not compatible with the current media stream", "hMediaFormat");
}

}

namespace
{

TEST_F(MediaFoundationReaderTest, AnUnpluggedCameraStopsItsReader)
{
	std::string clip = MediaSourceTest::Clip("device-5s.mkv", "-f lavfi -i testsrc=size=160x120:rate=30 -t 5 -c:v mjpeg");
	ASSERT_EQ(NMediaBackendAddSimulatedDevice(1, u"v4l2#/dev/video6#", u"Cam", clip.c_str()), 0);
	auto reader = CameraReader();
	ASSERT_TRUE(reader);
	ASSERT_EQ(reader->Start(), N_OK);
	HNImage image = nullptr;
	// The first image proves that the session is delivering before the removal is announced.
	ASSERT_EQ(reader->ReadImage(&image, nullptr, nullptr), N_OK);
	Object first(image);
	ASSERT_NE(image, nullptr);
	// Another device's removal changes nothing; this one's (in other case) stops it.
	ASSERT_TRUE(NUser32BroadcastDeviceChangeForTesting(DBT_DEVICEREMOVECOMPLETE, u"v4l2#/dev/video60#"));
	ASSERT_TRUE(NUser32BroadcastDeviceChangeForTesting(DBT_DEVICEREMOVECOMPLETE, u"V4L2#/dev/video6#"));
	// Starts at 1 for the image already read. Frames that were queued before the removal may still
	// come out, so the test asks only for fewer than the 5 * 30 = 150 of the whole clip.
	int frames = 1;
	for (;; ++frames)
	{
		ASSERT_EQ(reader->ReadImage(&image, nullptr, nullptr), N_OK);
		if (!image) break;
		NObjectFree(image);
	}
	EXPECT_LT(frames, 150);
	NBool running = NTrue;
	ASSERT_EQ(reader->IsRunning(&running), N_OK);
	EXPECT_FALSE(running);
}

}

} // namespace MediaFoundationReaderCases
