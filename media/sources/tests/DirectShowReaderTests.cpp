// The filter-graph framework end to end: files decoded through the graph's
// own splitter, decoder and converter, simulated cameras, RTSP streams from
// GStreamer's server, and the manager thread's error hand-over.

#include "CombinedWindowsFramework.h"
#include "DirectShowFramework.h"
#include "DirectShowGraph.h"
#include "DirectShowReader.h"
#include "GstRtspServer.h"
#include "MediaSourceTestSupport.h"
#include "ScriptedRtspServer.h"
#include "rtsp/NetworkTimeouts.h"

#include <KitOwned.h>
#include <KitTest.h>
#include <NMediaBackend.h>
#include <NMemory.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace DirectShowReaderCases
{

namespace
{

using KitTest::OwnedHandle;

// One picture and its start time. The handle owns the image, so frames are moved into a list
// rather than copied.
struct Frame
{
	OwnedHandle image;
	NLong timeStamp = -1;
};

// Reads until N_OK comes with a null image, which marks the end of the stream. The limit keeps a
// stream that does not end from looping forever; stopping there does not stop the reader.
std::vector<Frame> ReadAll(IMediaReader &reader, size_t limit = 1000)
{
	std::vector<Frame> frames;
	for (;;)
	{
		Frame frame;
		HNImage hImage = nullptr;
		EXPECT_EQ(reader.ReadImage(&hImage, &frame.timeStamp, nullptr), N_OK);
		if (!hImage) break;
		frame.image.reset(hImage);
		// Checked after the read, so with a limit of 12 a thirteenth picture is read and released
		// before the loop ends.
		if (frames.size() == limit) break;
		frames.push_back(std::move(frame));
	}
	return frames;
}

// A failed ASSERT returns from this helper alone; the calling test carries on.
void ExpectRgb(HNImage hImage, NUInt32 width, NUInt32 height)
{
	NPixelFormat format{};
	NUInt32 w = 0, h = 0;
	ASSERT_EQ(NImageGetPixelFormat(hImage, &format), N_OK);
	ASSERT_EQ(NImageGetWidth(hImage, &w), N_OK);
	ASSERT_EQ(NImageGetHeight(hImage, &h), N_OK);
	EXPECT_EQ(format, npfRgb);
	EXPECT_EQ(w, width);
	EXPECT_EQ(h, height);
}

NBool Running(IMediaReader &reader)
{
	// Starts as neither NTrue nor NFalse, so a call that succeeds without writing its answer is
	// noticed.
	NBool running = -1;
	EXPECT_EQ(reader.IsRunning(&running), N_OK);
	return running;
}

class DirectShowReaderTest : public MediaSourceTest::DirectShowFixture
{
protected:
	// Hides the base fixture's Open to supply defaults for the types and flags.
	static std::unique_ptr<IMediaReader> Open(const std::string &file, NMediaTypes types = nmtVideo, NUInt32 flags = 0)
	{
		return DirectShowFixture::Open(file, types, flags);
	}
	// The source is destroyed on return while the reader lives on, so the reader must not need the
	// caller's source. If creation fails the result is an empty pointer, which callers check.
	static std::unique_ptr<IMediaReader> OpenUrl(const std::string &url)
	{
		IMediaSource *source = nullptr;
		EXPECT_EQ(framework->CreateSourceFromUrlA(url.c_str(), 0, &source), N_OK);
		std::unique_ptr<IMediaSource> owned(source);
		IMediaReader *reader = nullptr;
		EXPECT_EQ(framework->CreateReader(source, nmtVideo, 0, &reader), N_OK)
			<< KitTest::ErrorMessage(NErrorGetLast()) << MediaSourceTest::CallSite();
		return std::unique_ptr<IMediaReader>(reader);
	}
	static std::string Mp4()
	{
		// Twelve frames at 25 a second are 400,000 units of 100 ns each, 4,800,000 in all. A key
		// frame at least every 5 frames gives the seek test a place to land on. Several tests rely
		// on these figures.
		return MediaSourceTest::Clip("ds-h264.mp4",
			"-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 12 -c:v libx264 -pix_fmt yuv420p -g 5");
	}
};

TEST_F(DirectShowReaderTest, FileGivesEveryFrameOnceAndReplaysFromASeekToTheStart)
{
	std::string clip = Mp4();
	ASSERT_FALSE(clip.empty());
	auto reader = Open(clip);
	ASSERT_TRUE(reader);
	EXPECT_EQ(Running(*reader), NFalse);
	ASSERT_EQ(reader->Start(), N_OK);
	EXPECT_EQ(Running(*reader), NTrue);
	std::vector<Frame> frames = ReadAll(*reader);
	ASSERT_EQ(frames.size(), 12u);
	for (size_t i = 0; i < frames.size(); ++i)
	{
		ExpectRgb(frames[i].image.get(), 320, 240);
		// Start times are exact multiples of the frame duration, so the frame at index 3 starts at
		// 1,200,000.
		EXPECT_EQ(frames[i].timeStamp, static_cast<NLong>(i) * 400000);
	}
	// Reading the null picture at the end is enough to leave the running state; no Stop was
	// called.
	EXPECT_EQ(Running(*reader), NFalse);
	// The end of the stream leaves the graph connected at its end, where a
	// start goes on from.
	NLong position = -1;
	EXPECT_EQ(reader->GetPosition(&position), N_OK);
	EXPECT_EQ(position, 4800000);
	ASSERT_EQ(reader->Start(), N_OK);
	// This start succeeds but has nothing left to play, so the list is empty until the position is
	// set back to 0.
	EXPECT_TRUE(ReadAll(*reader).empty());
	ASSERT_EQ(reader->SetPosition(0), N_OK);
	ASSERT_EQ(reader->Start(), N_OK);
	std::vector<Frame> again = ReadAll(*reader);
	ASSERT_EQ(again.size(), 12u);
	EXPECT_EQ(again[0].timeStamp, 0);
	EXPECT_EQ(Running(*reader), NFalse);
}

// libavcodec and libswscale through ffmpeg's own program are the
// independent decoder of the first picture.
TEST_F(DirectShowReaderTest, PixelsAgreeWithFfmpeg)
{
	std::string clip = Mp4();
	auto reader = Open(clip);
	ASSERT_TRUE(reader);
	ASSERT_EQ(reader->Start(), N_OK);
	HNImage hImage = nullptr;
	ASSERT_EQ(reader->ReadImage(&hImage, nullptr, nullptr), N_OK);
	OwnedHandle image(hImage);
	ASSERT_TRUE(image);
	// Stops in the middle of the stream. The picture already read is used below, so it must stay
	// valid after the stop.
	ASSERT_EQ(reader->Stop(), N_OK);
	std::string raw = (MediaSourceTest::ScratchDirectory() / "ds-first.rgb").string();
	// The -y option overwrites a picture left by an earlier run instead of making ffmpeg ask, and
	// -nostdin keeps it from reading the terminal.
	std::string command = "ffmpeg -v error -nostdin -y -i '" + clip + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + raw + "'";
	ASSERT_EQ(std::system(command.c_str()), 0);
	// Three bytes a pixel without row padding: 230,400 bytes. A shorter file fails the fread
	// check.
	std::vector<unsigned char> expected(320 * 240 * 3);
	FILE *file = std::fopen(raw.c_str(), "rb");
	ASSERT_NE(file, nullptr);
	ASSERT_EQ(std::fread(expected.data(), 1, expected.size(), file), expected.size());
	std::fclose(file);
	void *pixels = nullptr;
	NSizeType stride = 0;
	ASSERT_EQ(NImageGetPixels(image, &pixels), N_OK);
	ASSERT_EQ(NImageGetStride(image, &stride), N_OK);
	double difference = 0;
	// The kit's rows are stride bytes apart while ffmpeg's are exactly 960, so each side needs its
	// own row offset.
	for (size_t y = 0; y < 240; ++y)
		for (size_t x = 0; x < 320 * 3; ++x)
			difference += std::abs(static_cast<const unsigned char *>(pixels)[y * stride + x] - expected[y * 320 * 3 + x]);
	// The mean difference per sample must stay under 4 of 255 levels. Exact equality is not asked
	// for, as two colour conversions may round differently.
	EXPECT_LT(difference / expected.size(), 4.0);
}

TEST_F(DirectShowReaderTest, FileListsTheRendererConnectionAsItsOneFormat)
{
	auto reader = Open(Mp4());
	ASSERT_TRUE(reader);
	HNMediaFormat *formats = nullptr;
	NInt count = 0;
	ASSERT_EQ(reader->GetFormats(nmtVideo, &formats, &count), N_OK);
	ASSERT_EQ(count, 1);
	// Takes over the single element before the array that held it is freed.
	OwnedHandle format(formats[0]);
	NFree(formats);
	NUInt32 subtype = 0;
	NInt width = 0, height = 0;
	NURational rate{};
	EXPECT_EQ(NMediaFormatGetMediaSubtype(format, &subtype), N_OK);
	EXPECT_EQ(NVideoFormatGetWidth(format, &width), N_OK);
	EXPECT_EQ(NVideoFormatGetHeight(format, &height), N_OK);
	EXPECT_EQ(NVideoFormatGetFrameRate(format, &rate), N_OK);
	EXPECT_EQ(subtype, 20u);
	EXPECT_EQ(width, 320);
	EXPECT_EQ(height, 240);
	EXPECT_EQ(rate.Numerator, 25u);
	EXPECT_EQ(rate.Denominator, 1u);
	// The current format is that one; another one is refused.
	HNMediaFormat hCurrent = nullptr;
	ASSERT_EQ(reader->GetCurrentFormat(nmtVideo, &hCurrent), N_OK);
	OwnedHandle current(hCurrent);
	EXPECT_EQ(reader->SetCurrentFormat(nmtVideo, current), N_OK);
	// Changing the width alone turns the reader's own format into one that it does not offer, so
	// the same call is now refused.
	ASSERT_EQ(NVideoFormatSetWidth(current, 640), N_OK);
	EXPECT_EQ(reader->SetCurrentFormat(nmtVideo, current), N_E_ARGUMENT);
	NLong length = 0;
	EXPECT_EQ(reader->GetLength(&length), N_OK);
	EXPECT_EQ(length, 4800000);
}

TEST_F(DirectShowReaderTest, SeekingPlaysOnFromTheKeyFrameBeforeThePosition)
{
	auto reader = Open(Mp4());
	ASSERT_TRUE(reader);
	// 2,000,000 divided by 400,000 is frame 5, which leaves 7 of the 12 frames to read.
	ASSERT_EQ(reader->SetPosition(2000000), N_OK);
	ASSERT_EQ(reader->Start(), N_OK);
	std::vector<Frame> frames = ReadAll(*reader);
	// Key frames every 5 frames: 2.0 s is frame 5 itself.
	ASSERT_FALSE(frames.empty());
	EXPECT_EQ(frames[0].timeStamp, 2000000);
	EXPECT_EQ(frames.size(), 7u);
}

TEST_F(DirectShowReaderTest, ReaderWithoutVideoAnswersAtOnce)
{
	auto reader = Open(Mp4());
	ASSERT_TRUE(reader);
	ASSERT_EQ(reader->Start(), N_OK);
	// A non-null dummy shows that the call really writes null. Asking for sound must neither fail
	// nor wait, although the reader is running and was opened for video alone.
	HNSoundBuffer hSound = reinterpret_cast<HNSoundBuffer>(1);
	EXPECT_EQ(reader->ReadSound(&hSound, nullptr, nullptr), N_OK);
	EXPECT_EQ(hSound, nullptr);
}

TEST_F(DirectShowReaderTest, MissingFileFailsTheReader)
{
	IMediaSource *source = nullptr;
	// Creating a source does not look at the file, so a missing one is noticed when a reader is
	// opened.
	ASSERT_EQ(framework->CreateSourceFromFileA("/nonexistent/clip.mp4", 0, &source), N_OK);
	std::unique_ptr<IMediaSource> owned(source);
	IMediaReader *reader = nullptr;
	EXPECT_LT(framework->CreateReader(source, nmtVideo, 0, &reader), 0);
	EXPECT_EQ(reader, nullptr);
	// The recorded call site names the graph call that failed, not just the framework method that
	// was called.
	EXPECT_EQ(MediaSourceTest::CallSite(), "   at IFilterGraph2::AddSourceFilter");
}

TEST(DirectShowFrameRate, NearestFractionWithASmallDenominator)
{
	// A duration of 333,667 would be 29.97 frames a second but gives 30/1, the near fraction with
	// a small denominator, while 800,000 is 12.5 and needs 25/2. A duration of zero gives 0/0 and
	// no error.
	struct Case
	{
		NLong duration;
		NUInt32 numerator, denominator;
	} cases[] = {{333667, 30, 1}, {333333, 30, 1}, {800000, 25, 2}, {400000, 25, 1}, {1000000, 10, 1}, {0, 0, 0}};
	for (const Case &c : cases)
	{
		NURational rate{};
		ASSERT_EQ(DirectShowFrameRate(c.duration, &rate), N_OK);
		EXPECT_EQ(rate.Numerator, c.numerator) << c.duration;
		EXPECT_EQ(rate.Denominator, c.denominator) << c.duration;
	}
	NURational rate{};
	// 4,294,967,296 is 2 to the power 32, one more than an unsigned 32-bit number can hold.
	// Negative durations are refused in the same way.
	EXPECT_EQ(DirectShowFrameRate(4294967296LL, &rate), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_EQ(DirectShowFrameRate(-1, &rate), N_E_ARGUMENT_OUT_OF_RANGE);
}

// Builds a VIDEOINFOHEADER type as a camera would list it, with the frame duration in units of 100
// ns. The format block is read back through that header in the tests, so formattype and block must
// agree.
CMediaType Rgb24(LONG width, LONG height, REFERENCE_TIME duration)
{
	CMediaType type;
	type.majortype = MEDIATYPE_Video;
	type.subtype = MEDIASUBTYPE_RGB24;
	type.formattype = FORMAT_VideoInfo;
	auto *header = reinterpret_cast<VIDEOINFOHEADER *>(type.AllocFormat(sizeof(VIDEOINFOHEADER)));
	header->AvgTimePerFrame = duration;
	header->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
	header->bmiHeader.biWidth = width;
	header->bmiHeader.biHeight = height;
	header->bmiHeader.biBitCount = 24;
	return type;
}

// Asks for 640x480 at several rates; the 320x240 entry must not be picked. At 12 frames a second
// the duration is 833,333, which is 166,667 from the 10 fps entry and 500,000 from the 30 fps one,
// so index 2 wins. At 15 it is 666,666, nearer to index 1 by a single unit.
TEST(DirectShowFormatChoice, NearestFrameDurationWinsAndTheAskedOneIsWritten)
{
	std::vector<CMediaType> listed = {Rgb24(320, 240, 333333), Rgb24(640, 480, 333333), Rgb24(640, 480, 1000000)};
	struct Case
	{
		NUInt32 numerator;
		size_t chosen;
		REFERENCE_TIME written;
	} cases[] = {{12, 2, 833333}, {15, 1, 666666}, {30, 1, 333333}, {10, 2, 1000000}};
	for (const Case &c : cases)
	{
		OwnedHandle format;
		ASSERT_EQ(NVideoFormatCreate(format.out()), N_OK);
		NURational rate{c.numerator, 1};
		ASSERT_EQ(NMediaFormatSetMediaSubtype(format, 20), N_OK);
		ASSERT_EQ(NVideoFormatSetWidth(format, 640), N_OK);
		ASSERT_EQ(NVideoFormatSetHeight(format, 480), N_OK);
		ASSERT_EQ(NVideoFormatSetFrameRate(format, &rate), N_OK);
		CMediaType chosen;
		ASSERT_EQ(DirectShowChooseVideoType(listed, format, &chosen), N_OK);
		auto *header = reinterpret_cast<const VIDEOINFOHEADER *>(chosen.pbFormat);
		EXPECT_EQ(header->bmiHeader.biWidth, 640);
		// The chosen type carries the duration that was asked for and not the listed one: 833,333
		// rather than 1,000,000 for 12 frames a second.
		EXPECT_EQ(header->AvgTimePerFrame, c.written) << c.numerator;
		auto *expected = reinterpret_cast<const VIDEOINFOHEADER *>(listed[c.chosen].pbFormat);
		// Compares two truths: the written duration equals the listed one exactly when the two lie
		// within 10,000 units. It holds for 30 and 10, and both sides are false for 12 and 15.
		EXPECT_EQ(std::abs(expected->AvgTimePerFrame - c.written) <= 10000, header->AvgTimePerFrame == expected->AvgTimePerFrame);
	}
	// A rate of no frames names no duration; a size nobody lists is refused.
	OwnedHandle format;
	ASSERT_EQ(NVideoFormatCreate(format.out()), N_OK);
	NURational none{0, 0};
	ASSERT_EQ(NVideoFormatSetWidth(format, 640), N_OK);
	ASSERT_EQ(NVideoFormatSetHeight(format, 480), N_OK);
	ASSERT_EQ(NVideoFormatSetFrameRate(format, &none), N_OK);
	CMediaType chosen;
	EXPECT_EQ(DirectShowChooseVideoType(listed, format, &chosen), N_E_ARGUMENT);
	NURational thirty{30, 1};
	ASSERT_EQ(NVideoFormatSetFrameRate(format, &thirty), N_OK);
	// The rate is valid again by now, so the refusal that follows is due to the width alone.
	ASSERT_EQ(NVideoFormatSetWidth(format, 800), N_OK);
	EXPECT_EQ(DirectShowChooseVideoType(listed, format, &chosen), N_E_ARGUMENT);
}

// Converts a VIDEOINFOHEADER2 type to a kit format, then checks that an audio type with too small
// a block is refused.
TEST(DirectShowFormatList, VideoInfoTypesHideVideoInfo2Ones)
{
	CMediaType first = Rgb24(320, 240, 400000);
	CMediaType second;
	second.majortype = MEDIATYPE_Video;
	second.subtype = MEDIASUBTYPE_RGB24;
	second.formattype = FORMAT_VideoInfo2;
	auto *header = reinterpret_cast<VIDEOINFOHEADER2 *>(second.AllocFormat(sizeof(VIDEOINFOHEADER2)));
	header->AvgTimePerFrame = 333667;
	header->dwInterlaceFlags = 1;
	header->bmiHeader.biWidth = 1280;
	header->bmiHeader.biHeight = 720;
	// The subtype above says RGB24, but the format reports YUY2: the compression code in the
	// bitmap header decides.
	header->bmiHeader.biCompression = MakeFourCC('Y', 'U', 'Y', '2');
	OwnedHandle format;
	ASSERT_EQ(DirectShowMediaTypeToFormat(&second, format.out()), N_OK);
	NUInt32 subtype = 0;
	NVideoInterlaceMode mode{};
	NURational rate{};
	EXPECT_EQ(NMediaFormatGetMediaSubtype(format, &subtype), N_OK);
	EXPECT_EQ(NVideoFormatGetInterlaceMode(format, &mode), N_OK);
	EXPECT_EQ(NVideoFormatGetFrameRate(format, &rate), N_OK);
	EXPECT_EQ(subtype, MakeFourCC('Y', 'U', 'Y', '2'));
	EXPECT_EQ(mode, nvimInterlaced);
	EXPECT_EQ(rate.Numerator, 30u);
	CMediaType audio;
	audio.majortype = MEDIATYPE_Audio;
	audio.formattype = FORMAT_WaveFormatEx;
	// A full WAVEFORMATEX takes 18 bytes, so a block of 16 is two short and must be refused before
	// its last field is read.
	audio.AllocFormat(16);
	EXPECT_EQ(DirectShowMediaTypeToFormat(&audio, format.out()), N_E_ARGUMENT);
	EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), "WAVEFORMATEX struct is smaller than expected");
}

TEST_F(DirectShowReaderTest, NoCamerasGiveAnEmptyList)
{
	IMediaSource **sources = nullptr;
	// Starts at -1, so the zero below must have been written by the call.
	NInt count = -1;
	ASSERT_EQ(framework->GetDevices(nmtVideo, 0, &sources, &count), N_OK);
	EXPECT_EQ(count, 0);
	EXPECT_EQ(sources, nullptr);
}

TEST_F(DirectShowReaderTest, SimulatedCameraDeliversFramesAndDoesNotSeek)
{
	std::string clip = MediaSourceTest::Clip("ds-camera.avi",
		"-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 10 -c:v mjpeg -q:v 3");
	ASSERT_EQ(NMediaBackendAddSimulatedDevice(1, u"v4l2#/dev/video7#", u"Simulated Camera", clip.c_str()), 0);
	std::unique_ptr<IMediaSource> camera = OnlyDevice(nmtVideo);
	ASSERT_TRUE(camera);
	NWChar id[128] = {}, name[64] = {};
	EXPECT_GT(camera->GetIdW(id, 128), 0);
	EXPECT_GT(camera->GetDisplayNameW(name, 64), 0);
	// The backend's id comes back wrapped, with "@device:pnp:" before it and "global" after its
	// last mark. The combined framework's tests use ids of this same form.
	EXPECT_EQ(std::u16string(id), u"@device:pnp:v4l2#/dev/video7#global");
	EXPECT_EQ(std::u16string(name), u"Simulated Camera");
	IMediaReader *pReader = nullptr;
	ASSERT_EQ(framework->CreateReader(camera.get(), nmtVideo, 1, &pReader), N_OK)
		<< KitTest::ErrorMessage(NErrorGetLast()) << MediaSourceTest::CallSite();
	std::unique_ptr<IMediaReader> reader(pReader);
	HNMediaFormat hFormat = nullptr;
	ASSERT_EQ(reader->GetCurrentFormat(nmtVideo, &hFormat), N_OK);
	OwnedHandle format(hFormat);
	NUInt32 subtype = 0;
	EXPECT_EQ(NMediaFormatGetMediaSubtype(format, &subtype), N_OK);
	// The camera's own format is the clip's MJPEG, although the pictures read further down arrive
	// as RGB.
	EXPECT_EQ(subtype, MakeFourCC('M', 'J', 'P', 'G'));
	EXPECT_EQ(reader->SetCurrentFormat(nmtVideo, format), N_OK);
	// On a camera, setting the position succeeds and has no target to seek to; the length of -1
	// says that it has no known end.
	EXPECT_EQ(reader->SetPosition(12345), N_OK);
	NLong length = 0;
	EXPECT_EQ(reader->GetLength(&length), N_OK);
	EXPECT_EQ(length, -1);
	ASSERT_EQ(reader->Start(), N_OK);
	for (int i = 0; i < 3; ++i)
	{
		HNImage hImage = nullptr;
		ASSERT_EQ(reader->ReadImage(&hImage, nullptr, nullptr), N_OK);
		OwnedHandle image(hImage);
		ASSERT_TRUE(image);
		ExpectRgb(image, 320, 240);
	}
	EXPECT_EQ(reader->Stop(), N_OK);
	EXPECT_EQ(Running(*reader), NFalse);
}

// Uses EXPECT throughout, since ASSERT cannot be used in a function that returns a value. Without
// a format the result is 0/0, which fails the caller's comparison.
NURational CurrentRate(IMediaReader &reader)
{
	HNMediaFormat hFormat = nullptr;
	EXPECT_EQ(reader.GetCurrentFormat(nmtVideo, &hFormat), N_OK);
	OwnedHandle format(hFormat);
	NURational rate{};
	if (format)
	{
		EXPECT_EQ(NVideoFormatGetFrameRate(format, &rate), N_OK);
	}
	return rate;
}

TEST_F(DirectShowReaderTest, CameraTakesTheNearestRateOfTheAskedSize)
{
	std::string clip = MediaSourceTest::Clip("ds-camera.avi",
		"-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 10 -c:v mjpeg -q:v 3");
	ASSERT_EQ(NMediaBackendAddSimulatedDevice(1, u"v4l2#/dev/video7#", u"Simulated Camera", clip.c_str()), 0);
	// Five numbers describe one type: subtype, width, height, and the rate's numerator and
	// denominator. The final argument of the call below counts types, two here, not numbers.
	const uint32_t types[] = {20, 640, 480, 30, 1, 20, 640, 480, 10, 1};
	ASSERT_EQ(NMediaBackendSetSimulatedVideoTypes(u"v4l2#/dev/video7#", types, 2), 0);
	std::unique_ptr<IMediaSource> owned = OnlyDevice(nmtVideo);
	ASSERT_TRUE(owned);
	IMediaReader *pReader = nullptr;
	ASSERT_EQ(framework->CreateReader(owned.get(), nmtVideo, 1, &pReader), N_OK);
	std::unique_ptr<IMediaReader> reader(pReader);
	HNMediaFormat *formats = nullptr;
	NInt count = 0;
	ASSERT_EQ(reader->GetFormats(nmtVideo, &formats, &count), N_OK);
	ASSERT_EQ(count, 2);
	NObjectFreeArray(reinterpret_cast<HNObject *>(formats), count);
	// The camera lists 30 and 10 frames a second, yet 15 and 12 are expected back unchanged: the
	// nearest listed type is taken and the asked rate written into it. For 12 that is the 10 fps
	// type, for 15 the 30 fps one.
	struct Case
	{
		NUInt32 numerator, expected;
	} cases[] = {{15, 15}, {30, 30}, {12, 12}};
	for (const Case &c : cases)
	{
		OwnedHandle format;
		ASSERT_EQ(NVideoFormatCreate(format.out()), N_OK);
		NURational rate{c.numerator, 1};
		ASSERT_EQ(NMediaFormatSetMediaSubtype(format, 20), N_OK);
		ASSERT_EQ(NVideoFormatSetWidth(format, 640), N_OK);
		ASSERT_EQ(NVideoFormatSetHeight(format, 480), N_OK);
		ASSERT_EQ(NVideoFormatSetFrameRate(format, &rate), N_OK);
		ASSERT_EQ(reader->SetCurrentFormat(nmtVideo, format), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
		NURational current = CurrentRate(*reader);
		EXPECT_EQ(current.Numerator, c.expected);
		EXPECT_EQ(current.Denominator, 1u);
	}
	OwnedHandle other;
	ASSERT_EQ(NVideoFormatCreate(other.out()), N_OK);
	NURational rate{30, 1};
	ASSERT_EQ(NMediaFormatSetMediaSubtype(other, 20), N_OK);
	// No listed type has this size, so the rate of 30, which the camera does list, cannot save the
	// request.
	ASSERT_EQ(NVideoFormatSetWidth(other, 800), N_OK);
	ASSERT_EQ(NVideoFormatSetHeight(other, 600), N_OK);
	ASSERT_EQ(NVideoFormatSetFrameRate(other, &rate), N_OK);
	EXPECT_EQ(reader->SetCurrentFormat(nmtVideo, other), N_E_ARGUMENT);
	EXPECT_EQ(KitTest::ErrorMessage(NErrorGetLast()), "hMediaFormat is incompatible");
	// The refusal comes after the graph was rebuilt: the camera is back at its
	// first type.
	EXPECT_EQ(CurrentRate(*reader).Numerator, 30u);
}

TEST_F(DirectShowReaderTest, DeviceListsFromTwoThreadsGetTheirOwnAnswers)
{
	std::string video = MediaSourceTest::Clip("ds-camera.avi",
		"-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 10 -c:v mjpeg -q:v 3");
	std::string sound = MediaSourceTest::Clip("ds-microphone.wav", "-f lavfi -i sine=frequency=440:duration=1");
	ASSERT_EQ(NMediaBackendAddSimulatedDevice(1, u"v4l2#/dev/video7#", u"Simulated Camera", video.c_str()), 0);
	ASSERT_EQ(NMediaBackendAddSimulatedDevice(0, u"alsa#hw:7,0#", u"Simulated Microphone", sound.c_str()), 0);
	// Runs in both threads against the shared framework. Each thread fills a list of its own, so
	// the names need no lock, and each round frees its sources and array.
	auto list = [](NMediaType type, std::vector<std::u16string> &names) {
		for (int round = 0; round < 20; ++round)
		{
			IMediaSource **sources = nullptr;
			NInt count = 0;
			ASSERT_EQ(framework->GetDevices(type, 0, &sources, &count), N_OK);
			for (NInt i = 0; i < count; ++i)
			{
				NWChar name[64] = {};
				sources[i]->GetDisplayNameW(name, 64);
				names.push_back(name);
				delete sources[i];
			}
			NFree(sources);
		}
	};
	std::vector<std::u16string> videoNames, audioNames;
	std::thread other([&] { list(nmtAudio, audioNames); });
	list(nmtVideo, videoNames);
	other.join();
	// One device a round for 20 rounds. A single answer that reached the wrong thread would change
	// a name or the number of entries.
	EXPECT_EQ(videoNames, std::vector<std::u16string>(20, u"Simulated Camera"));
	EXPECT_EQ(audioNames, std::vector<std::u16string>(20, u"Simulated Microphone"));
}

// The manager loop's fetch: the first one waits for a posted message (sent
// requests are answered inside it), the next one fails.
std::atomic<int> fetches{0};
// Written by the reader's manager thread and polled by the test, hence atomic. Zero means that the
// thread has not yet reached its first fetch.
std::atomic<DWORD> managerThread{0};
std::atomic<bool> fetchFailed{false};
BOOL FailingGetMessage(MSG *lpMsg, HWND hWnd, UINT min, UINT max)
{
	// The count goes up with each call, so the first one alone reaches the real function.
	if (fetches++ == 0)
	{
		// Published before the call blocks, because the test needs the thread's id to post the
		// message that ends this wait.
		managerThread = GetCurrentThreadId();
		return GetMessageW(lpMsg, hWnd, min, max);
	}
	// The error code is set before the return of -1, which is how GetMessage reports a failure as
	// opposed to 0 for WM_QUIT.
	SetLastError(ERROR_INVALID_PARAMETER);
	fetchFailed = true;
	return -1;
}

TEST_F(DirectShowReaderTest, ManagerThreadFailureReachesTheNextRequestOnce)
{
	std::string clip = Mp4();
	// These are globals and keep their values between runs, so they are cleared before the hook
	// goes in. The hook itself is set before the reader is opened, so that the manager loop's
	// first fetch already goes through it.
	fetches = 0;
	managerThread = 0;
	fetchFailed = false;
	DirectShowReader::SetGetMessageForTesting(FailingGetMessage);
	auto reader = Open(clip);
	ASSERT_TRUE(reader);
	NBool running = -1;
	EXPECT_EQ(reader->IsRunning(&running), N_OK);
	EXPECT_EQ(running, NFalse);
	while (managerThread == 0) std::this_thread::yield();
	// The posted message ends the first fetch; the loop then fetches again and gets the failure.
	ASSERT_TRUE(PostThreadMessageW(managerThread, WM_USER, 0, 0));
	while (!fetchFailed) std::this_thread::yield();
	// Put back before anything is checked, so that readers opened later fetch their messages
	// normally.
	DirectShowReader::SetGetMessageForTesting(nullptr);
	// The first request after the failure reports the error kept from the manager thread. It is
	// handed over once: the second request fails in the sending itself, as its call site shows.
	EXPECT_LT(reader->IsRunning(&running), 0);
	EXPECT_EQ(MediaSourceTest::CallSite(), "   at GetMessageW");
	EXPECT_LT(reader->IsRunning(&running), 0);
	EXPECT_EQ(MediaSourceTest::CallSite(), "   at SendMessageTimeoutW");
}

TEST_F(DirectShowReaderTest, CombinedFrameworkOpensFilesThroughThisHalf)
{
	IMediaFramework *combined = nullptr;
	IMediaFramework *directShow = nullptr;
	// The combined framework takes its halves; the suite's own stays.
	ASSERT_EQ(NCombinedWindowsFramework::Create(nullptr, framework, &combined), N_OK);
	std::unique_ptr<IMediaFramework> owner(combined);
	IMediaSource *source = nullptr;
	ASSERT_EQ(combined->CreateSourceFromFileA(Mp4().c_str(), 4, &source), N_OK);
	std::unique_ptr<IMediaSource> ownedSource(source);
	IMediaReader *pReader = nullptr;
	ASSERT_EQ(combined->CreateReader(source, nmtVideo, 0, &pReader), N_OK);
	std::unique_ptr<IMediaReader> reader(pReader);
	ASSERT_EQ(reader->Start(), N_OK);
	EXPECT_EQ(ReadAll(*reader).size(), 12u);
	// Released from the inside out: the reader, then its source, then the framework that made
	// them.
	reader.reset();
	ownedSource.reset();
	owner.reset();
	// The combined framework deleted the suite's framework with it.
	framework = nullptr;
	// The suite shares one framework through a static pointer, so a new one takes the place of the
	// deleted one for the tests that follow.
	ASSERT_EQ(DirectShowFrameworkCreate(&directShow), N_OK);
	framework = directShow;
}

// The parameter is the codec name handed to the server, and the test compares it with "jpeg" to
// decide whether times can be checked.
class DirectShowRtspTest : public DirectShowReaderTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(DirectShowRtspTest, UrlGivesRgbPicturesUntilTheServerGoesSilent)
{
	GstServer server(GetParam());
	ASSERT_NE(server.port_, 0);
	std::unique_ptr<IMediaReader> reader = OpenUrl(server.Url());
	ASSERT_TRUE(reader);
	NLong length = 0;
	EXPECT_EQ(reader->GetLength(&length), N_OK);
	// A live stream has no known end, so its length is -1 as for a camera.
	EXPECT_EQ(length, -1);
	ASSERT_EQ(reader->Start(), N_OK);
	// 25 frames a second on a 90 kHz clock: 3600 ticks, 400,000 units, and
	// each sample starts one unit after the previous one ends.  (H.264
	// pictures before the first key frame do not decode.)
	bool jpeg = std::string(GetParam()) == "jpeg";
	for (int i = 0; i < 5; ++i)
	{
		HNImage hImage = nullptr;
		NLong timeStamp = -1, duration = -1;
		ASSERT_EQ(reader->ReadImage(&hImage, &timeStamp, &duration), N_OK);
		OwnedHandle image(hImage);
		ASSERT_TRUE(image);
		ExpectRgb(image, 320, 240);
		if (jpeg)
		{
			// With a duration of 400,000 and one unit between samples, the third picture (i = 2)
			// starts at 800,002.
			EXPECT_EQ(timeStamp, i * 400001);
			EXPECT_EQ(duration, 400000);
		}
	}
	// Shortened before the server goes silent, so that the end of the stream is noticed after
	// about half a second of waiting.
	RtspTimeouts::SetPeerMillisecondsForTest(500);
	// A reader that a loaded machine let fall behind still has what the
	// server sent before it went silent to read, and no more: every picture
	// takes one packet at least.  Then the stream ends, once a packet fails
	// to come within the bound.
	const size_t sent = server.Silence();
	ASSERT_GE(sent, 5u);
	// The limit also serves the check below. Were the reader to go on without end, rest would hold
	// sent pictures, and 5 more than that exceeds sent. With 20 packets sent, at most 15 pictures
	// may follow the first five.
	std::vector<Frame> rest = ReadAll(*reader, sent);
	EXPECT_LE(5 + rest.size(), sent);
	EXPECT_EQ(Running(*reader), NFalse);
	reader.reset();
	// The bound is not tied to this reader, so it is made long again for the tests that follow.
	RtspTimeouts::SetPeerMillisecondsForTest(10000);
}

INSTANTIATE_TEST_SUITE_P(Codecs, DirectShowRtspTest, ::testing::Values("jpeg", "h264"));

// A description claiming 16000 x 12000 pixels for a stream of 160 x 120
// JPEG pictures: the reader learns the size from the packets, gives
// 160 x 120 pictures and holds no buffers for the claimed size.
TEST_F(DirectShowReaderTest, AnRtspDescriptionsSizeBeyondItsPacketsIsNotBelieved)
{
	ScriptedRtspServer server("huge");
	// Measured before the reader exists, so buffers allocated while opening the stream count as
	// well.
	const size_t before = KitTest::ResidentBytes();
	std::unique_ptr<IMediaReader> reader = OpenUrl(server.Url());
	ASSERT_TRUE(reader);
	ASSERT_EQ(reader->Start(), N_OK);
	// Starting at the first measurement keeps peak from falling below before, so the unsigned
	// subtraction at the end cannot wrap.
	size_t peak = before;
	for (int i = 0; i < 10; ++i)
	{
		HNImage hImage = nullptr;
		ASSERT_EQ(reader->ReadImage(&hImage, nullptr, nullptr), N_OK) << KitTest::ErrorMessage(NErrorGetLast());
		OwnedHandle image(hImage);
		ASSERT_TRUE(image);
		ExpectRgb(image, 160, 120);
		// Sampled while the picture is still held, so its memory is included.
		peak = std::max(peak, KitTest::ResidentBytes());
	}
	reader.reset();
	// One RGB picture of the claimed size would take 576,000,000 bytes, well over the bound of
	// 104,857,600, while a real one takes 57,600. A single buffer of the claimed size, once
	// touched, would therefore show.
	EXPECT_LT(peak - before, size_t(100) << 20) << (before >> 20) << " MB before, " << (peak >> 20) << " MB at most";
}

} // namespace

} // namespace DirectShowReaderCases
