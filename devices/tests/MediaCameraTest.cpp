// The media module over configured files and a simulated capture device:
// the sections of "VgxMedia.ini", the devices' kinds and names, frames and
// sound through one media reader per device, and the end of a file, which
// ends capturing with one callback.

#include "ConfiguredCameraFixture.h"
#include "FakeModules.h"

#include <NDeviceModule.h>
#include <NImage.h>
#include <NMediaBackend.h>
#include <NSoundBuffer.h>
#include <VgxMedia.h>

#include <KitLoopback.h>
#include <KitOwned.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace MediaCameraCases
{

using namespace FakeDevices;
using ConfiguredCameras::added;
using ConfiguredCameras::Pixels;

namespace
{

int changes = 0;
NResult CountChange(NModuleDeviceHandle, void *)
{
	++changes;
	return N_OK;
}

class MediaCameraTest : public ConfiguredCameraTest<VgxMediaModuleOf>
{
protected:
	MediaCameraTest() : ConfiguredCameraTest("VgxMedia.ini", u"VgxMedia") {}

	void SetUp() override
	{
		ConfiguredCameraTest::SetUp();
		changes = 0;
	}

	void TearDown() override
	{
		ConfiguredCameraTest::TearDown();
		NMediaBackendRemoveSimulatedDevices();
	}

	std::string Make(const std::string &name, const std::string &command)
	{
		const std::string path = scratch_.Path() + "/" + name;
		const std::string line = command + " " + path;
		EXPECT_EQ(std::system(line.c_str()), 0) << line;
		return path;
	}

	// Ten 64x48 frames stored as they are, so a decode is exact.
	std::string Clip()
	{
		return Make("clip.avi", "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 10 -c:v rawvideo -pix_fmt bgr24");
	}

	// One second of a 440 Hz tone, 16-bit mono at 8000 Hz.
	std::string Wav()
	{
		const std::string path = scratch_.Path() + "/tone.wav";
		const std::string line = "sox -n -r 8000 -b 16 -c 1 " + path + " synth 1 sine 440";
		EXPECT_EQ(std::system(line.c_str()), 0) << line;
		return path;
	}

	// ffmpeg's frames of the clip, 24-bit RGB, top row first.
	std::string Expected(const std::string &clip)
	{
		const std::string rgb = Make("clip.rgb", "ffmpeg -v error -y -i " + clip + " -f rawvideo -pix_fmt rgb24");
		std::ifstream in(rgb, std::ios::binary);
		return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
	}

	NDeviceType Type(NModuleDeviceHandle hDevice)
	{
		NDeviceType type = 0;
		EXPECT_GE(Ops().GetDeviceType(hDevice, &type), 0);
		return type;
	}

	HNDevice Object() { return reinterpret_cast<HNDevice>(&changes); }
};

}

TEST_F(MediaCameraTest, ConfiguredFileIsACameraThatEndsWithTheFile)
{
	const std::string clip = Clip();
	ASSERT_GE(Plug("[Camera]\nFilename=" + clip + "\nId=Clip\n[Camera]\nDisplayName=No source\n"), 0);
	ASSERT_EQ(added.size(), 1u) << "a section without a file or URL adds nothing";
	const NModuleDeviceHandle hCamera = added[0];
	const NDeviceModuleOperations &ops = Ops();
	EXPECT_EQ(ops.GetSupportedDeviceTypes(), ndtCamera | ndtMicrophone);
	EXPECT_EQ(Type(hCamera), ndtCamera);
	EXPECT_EQ(Text(ops.GetDeviceIdA, hCamera), "Clip");
	EXPECT_FALSE(Text(ops.GetDeviceDisplayNameA, hCamera).empty()) << "the source's own name";

	ASSERT_GE(ops.StartCameraCapturing(hCamera, CountChange, Object()), 0) << LastErrorMessage();
	EXPECT_EQ(changes, 1);
	EXPECT_EQ(ops.StartCameraCapturing(hCamera, CountChange, Object()), N_E_INVALID_OPERATION);
	EXPECT_EQ(LastErrorMessage(), "Capture device is already capturing");
	const std::string expected = Expected(clip);
	const size_t frameSize = 64 * 48 * 3;
	int frames = 0;
	for (;;)
	{
		HNImage hImage = nullptr;
		ASSERT_GE(ops.GetCameraFrame(hCamera, &hImage, Object()), 0) << LastErrorMessage();
		KitTest::Owned image(hImage);
		if (!hImage) break;
		ASSERT_LT(frames, 10);
		EXPECT_EQ(Pixels(hImage), expected.substr(frames * frameSize, frameSize)) << "frame " << frames;
		++frames;
	}
	EXPECT_EQ(frames, 10);
	EXPECT_EQ(changes, 2) << "the end of the file ends capturing once";
	HNImage hImage = nullptr;
	EXPECT_GE(ops.GetCameraFrame(hCamera, &hImage, Object()), 0);
	EXPECT_EQ(hImage, nullptr);
	NBool capturing = NTrue;
	EXPECT_GE(ops.IsCameraCapturing(hCamera, &capturing, Object()), 0);
	EXPECT_FALSE(capturing);
	EXPECT_EQ(changes, 2);
}

// The reports handed to the error-report callbacks: each one's message.
std::vector<std::string> reported;
void RecordReport(NResult code, void *)
{
	if (code < 0) reported.push_back(LastErrorMessage());
}

// A configured file that cannot be read is offered as no device, and the
// error-report callbacks hear why; the readable one beside it is a camera.
TEST_F(MediaCameraTest, AConfiguredFileThatCannotBeReadIsNoDeviceAndIsReported)
{
	const std::string clip = Clip();
	const std::string notVideo = Make("notes.avi", "echo 'no video here' >");
	reported.clear();
	ASSERT_EQ(NErrorAddReportCallback(RecordReport, nullptr), N_OK);
	const NResult plugged = Plug("[Camera]\nFilename=" + scratch_.Path() + "/gone.avi\nId=Gone\n[Camera]\nFilename=" +
		notVideo + "\nId=Notes\n[Camera]\nFilename=" + clip + "\nId=Clip\n");
	NErrorRemoveReportCallback(RecordReport, nullptr);
	ASSERT_GE(plugged, 0) << LastErrorMessage();
	ASSERT_EQ(added.size(), 1u);
	EXPECT_EQ(Text(Ops().GetDeviceIdA, added[0]), "Clip");
	// Each file that is no camera is named in a report.
	for (const char *name : {"gone.avi", "notes.avi"})
		EXPECT_EQ(std::count_if(reported.begin(), reported.end(),
					  [&](const std::string &message) { return message.find(name) != std::string::npos; }),
			1)
			<< name << " in " << ::testing::PrintToString(reported);
}

TEST_F(MediaCameraTest, ConfiguredSoundIsAMicrophone)
{
	ASSERT_GE(Plug("[Microphone]\nFilename=" + Wav() + "\nDisplayName=Tone\n"), 0);
	ASSERT_EQ(added.size(), 1u);
	const NModuleDeviceHandle hMicrophone = added[0];
	const NDeviceModuleOperations &ops = Ops();
	EXPECT_EQ(Type(hMicrophone), ndtMicrophone);
	EXPECT_EQ(Text(ops.GetDeviceDisplayNameA, hMicrophone), "Tone");
	ASSERT_GE(ops.StartCameraCapturing(hMicrophone, CountChange, Object()), 0) << LastErrorMessage();
	NInt samples = 0;
	for (;;)
	{
		HNSoundBuffer hSound = nullptr;
		ASSERT_GE(ops.GetMicrophoneSoundSample(hMicrophone, &hSound, Object()), 0) << LastErrorMessage();
		KitTest::Owned sound(hSound);
		if (!hSound) break;
		NInt length = 0;
		NSoundBufferGetLength(hSound, &length);
		samples += length;
	}
	EXPECT_EQ(samples, 8000);
	EXPECT_EQ(changes, 2);
}

// Of "Url" and "Filename" the one given first counts: a camera over an
// unreachable URL (an address of this process's own where nothing listens)
// plugs but cannot start; over the clip it starts.
TEST_F(MediaCameraTest, TheFirstOfUrlAndFilenameCounts)
{
	const std::string clip = Clip(), url = "rtsp://" + KitTest::ProcessLoopbackAddress(1) + ":9/none";
	const struct
	{
		std::string section;
		bool starts;
	} cases[] = {
		{"Url=" + url + "\nFilename=" + clip, false},
		{"Filename=" + clip + "\nUrl=" + url, true},
	};
	for (const auto &row : cases)
	{
		SCOPED_TRACE(row.section);
		TearDown();
		SetUp();
		ASSERT_GE(Plug("[Camera]\n" + row.section + "\n"), 0) << LastErrorMessage();
		ASSERT_EQ(added.size(), 1u);
		const NResult result = Ops().StartCameraCapturing(added[0], CountChange, Object());
		EXPECT_EQ(result >= 0, row.starts) << LastErrorMessage();
		if (result >= 0) Ops().StopCameraCapturing(added[0], Object());
	}
}

// Without a file the module lists the capture devices: here one simulated
// camera, named as the framework names it, whose frames are the clip's.
TEST_F(MediaCameraTest, ListedCaptureDeviceGivesFrames)
{
	const std::string clip = Clip();
	ASSERT_EQ(NMediaBackendAddSimulatedDevice(1, u"v4l2#/dev/video7#", u"Desk Camera", clip.c_str()), 0);
	ASSERT_GE(Plug(""), 0);
	ASSERT_EQ(added.size(), 1u);
	const NDeviceModuleOperations &ops = Ops();
	EXPECT_EQ(Type(added[0]), ndtCamera);
	EXPECT_EQ(Text(ops.GetDeviceDisplayNameA, added[0]), "Desk Camera");
	HNMediaFormat *arhFormats = nullptr;
	NInt count = 0;
	ASSERT_GE(ops.GetCaptureDeviceFormats(added[0], &arhFormats, &count), 0) << LastErrorMessage();
	EXPECT_GE(count, 1);
	NObjectFreeArray(reinterpret_cast<HNObject *>(arhFormats), count);
	ASSERT_GE(ops.StartCameraCapturing(added[0], CountChange, Object()), 0) << LastErrorMessage();
	HNImage hImage = nullptr;
	ASSERT_GE(ops.GetCameraFrame(added[0], &hImage, Object()), 0) << LastErrorMessage();
	KitTest::Owned image(hImage);
	ASSERT_NE(hImage, nullptr);
	NUInt32 width = 0;
	NImageGetWidth(hImage, &width);
	EXPECT_EQ(width, 64u);
	EXPECT_GE(ops.StopCameraCapturing(added[0], Object()), 0);
	EXPECT_EQ(changes, 2);
}

// Listed microphones are captured through the filter graph alone: a
// simulated one gives its clip's samples, the first of them as they are.
TEST_F(MediaCameraTest, ListedMicrophoneGivesItsClipThroughTheFilterGraph)
{
	const std::string wav = Wav();
	ASSERT_EQ(NMediaBackendAddSimulatedDevice(0, u"alsa#hw:7,0#", u"Desk Microphone", wav.c_str()), 0);
	ASSERT_GE(Plug("[AudioSource]\nUseWindowsMediaFoundation=false\n"), 0);
	const NDeviceModuleOperations &ops = Ops();
	NModuleDeviceHandle hMicrophone = nullptr;
	for (NModuleDeviceHandle hDevice : added)
		if (Text(ops.GetDeviceDisplayNameA, hDevice) == "Desk Microphone") hMicrophone = hDevice;
	ASSERT_NE(hMicrophone, nullptr);
	EXPECT_EQ(Type(hMicrophone), ndtMicrophone);
	ASSERT_GE(ops.StartCameraCapturing(hMicrophone, CountChange, Object()), 0) << LastErrorMessage();
	const std::string raw = Make("tone.raw", "ffmpeg -v error -y -i " + wav + " -f s16le -acodec pcm_s16le");
	std::ifstream in(raw, std::ios::binary);
	const std::string clip{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
	ASSERT_EQ(clip.size(), 16000u);
	NInt samples = 0;
	for (int i = 0; samples < 12000; ++i)
	{
		HNSoundBuffer hSound = nullptr;
		ASSERT_GE(ops.GetMicrophoneSoundSample(hMicrophone, &hSound, Object()), 0) << LastErrorMessage();
		KitTest::Owned sound(hSound);
		ASSERT_NE(hSound, nullptr);
		NInt length = 0, rate = 0;
		void *data = nullptr;
		ASSERT_GE(NSoundBufferGetLength(hSound, &length), 0);
		ASSERT_GE(NSoundBufferGetSampleRate(hSound, &rate), 0);
		ASSERT_GE(NSoundBufferGetSamples(hSound, &data), 0);
		EXPECT_EQ(rate, 8000);
		if (i == 0)
		{
			ASSERT_GT(length, 0);
			EXPECT_EQ(std::string(static_cast<const char *>(data), static_cast<size_t>(length) * 2),
				clip.substr(0, static_cast<size_t>(length) * 2));
		}
		samples += length;
	}
	EXPECT_GE(ops.StopCameraCapturing(hMicrophone, Object()), 0);
	EXPECT_EQ(changes, 2);
}

// The file camera's reader is freed with its device when the module is
// unplugged (the last manager's freeing), idle or after a capture, on
// either reading path: whatever the reader's clean-up drops reaches the
// error-report callbacks only as failures, never a success.
struct FreedCamera
{
	const char *name;
	const char *sectionTail; // the reading path
	bool captured;
};

void PrintTo(const FreedCamera &c, std::ostream *os)
{
	*os << c.name;
}

class MediaCameraFreeTest : public MediaCameraTest, public ::testing::WithParamInterface<FreedCamera>
{
};

std::vector<NResult> droppedCodes;
void RecordCode(NResult code, void *)
{
	droppedCodes.push_back(code);
}

TEST_P(MediaCameraFreeTest, FreeingTheReaderReportsNoSuccess)
{
	ASSERT_GE(Plug("[Camera]\nFilename=" + Clip() + "\n" + GetParam().sectionTail), 0) << LastErrorMessage();
	ASSERT_EQ(added.size(), 1u);
	if (GetParam().captured)
	{
		ASSERT_GE(Ops().StartCameraCapturing(added[0], CountChange, Object()), 0) << LastErrorMessage();
		HNImage hImage = nullptr;
		EXPECT_GE(Ops().GetCameraFrame(added[0], &hImage, Object()), 0) << LastErrorMessage();
		NObjectFree(hImage);
		EXPECT_GE(Ops().StopCameraCapturing(added[0], Object()), 0);
	}
	droppedCodes.clear();
	ASSERT_EQ(NErrorAddReportCallback(RecordCode, nullptr), N_OK);
	host_.Destroy();
	NErrorRemoveReportCallback(RecordCode, nullptr);
	EXPECT_TRUE(std::all_of(droppedCodes.begin(), droppedCodes.end(), [](NResult code) { return code < 0; }))
		<< ::testing::PrintToString(droppedCodes);
}

INSTANTIATE_TEST_SUITE_P(Frees, MediaCameraFreeTest,
	::testing::Values(FreedCamera{"SessionIdle", "", false}, FreedCamera{"SessionAfterACapture", "", true},
		FreedCamera{"GraphIdle", "UseWindowsMediaFoundation=false\n", false},
		FreedCamera{"GraphAfterACapture", "UseWindowsMediaFoundation=false\n", true}),
	[](const ::testing::TestParamInfo<FreedCamera> &info) { return std::string(info.param.name); });

}
