// The MOBOTIX module against a scripted camera on a loopback address that
// serves clips ffmpeg makes: the request, frames decoded as ffmpeg's MxPEG
// reader decodes them, the 16 newest kept for a reader that took none, the
// end of the stream, refused connections and streams without a picture.

#include "ConfiguredCameraFixture.h"

#include <NImage.h>
#include <NMediaFormat.h>
#include <VgxMobotix.h>

#include "MobotixModule.h"

#include <KitServer.h>

#include <chrono>
#include <memory>
#include <thread>

namespace MobotixCases
{

using ConfiguredCameras::added;
using ConfiguredCameras::Pixels;
using FakeDevices::LastErrorMessage;

namespace
{

int changes = 0;
NResult CountChange(NModuleDeviceHandle, void *)
{
	++changes;
	return N_OK;
}

class MobotixTest : public ConfiguredCameraTest<VgxMobotixModuleOf>
{
protected:
	static constexpr int width = 96, height = 64;

	MobotixTest() : ConfiguredCameraTest("VgxMobotix.ini", u"VgxMobotix") {}

	void SetUp() override
	{
		ConfiguredCameraTest::SetUp();
		changes = 0;
		MobotixSetWaits(3000, 3000);
	}

	void TearDown() override
	{
		ConfiguredCameraTest::TearDown();
		MobotixSetWaits(10000, 5000);
	}

	// A clip of count 4:2:0 pictures in ffmpeg's format (mpjpeg or mjpeg).
	std::string Clip(int count, const char *format)
	{
		const std::string clip = scratch_.Path() + "/clip" + std::to_string(count) + "." + format;
		const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=96x64:rate=10 -frames:v " +
			std::to_string(count) + " -pix_fmt yuvj420p -f " + format + " " + clip;
		EXPECT_EQ(std::system(command.c_str()), 0) << command;
		return clip;
	}

	// An MxPEG stream: each of keys 4:2:0 pictures from ffmpeg followed by
	// three delta frames from the generator beside the tests.
	std::string DeltaClip(int keys)
	{
		const std::string stream = scratch_.Path() + "/deltas" + std::to_string(keys) + ".mxg";
		const std::string command =
			"python3 " + ConfiguredCameras::Script("mxpeg_deltas.py") + " " + Clip(keys, "mjpeg") + " " + stream + " 3";
		EXPECT_EQ(std::system(command.c_str()), 0) << command;
		return stream;
	}

	// ffmpeg's own reading of the clip as MxPEG, 24-bit RGB.
	std::string Expected(const std::string &clip)
	{
		const std::string rgb = clip + ".rgb";
		const std::string command = "ffmpeg -v error -y -f mxg -i " + clip +
			" -fps_mode passthrough -sws_flags bilinear+accurate_rnd+full_chroma_int -f rawvideo -pix_fmt rgb24 " + rgb;
		EXPECT_EQ(std::system(command.c_str()), 0) << command;
		std::ifstream in(rgb, std::ios::binary);
		return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
	}

	std::unique_ptr<KitTest::Server> Camera(const char *ip, const char *mode, const std::string &clip)
	{
		auto camera = std::make_unique<KitTest::Server>(ConfiguredCameras::Script("mobotix_camera.py"),
			std::vector<std::string>{ip, mode, Log(), clip});
		EXPECT_TRUE(camera->Started()) << "the camera could not listen on " << ip << ":80";
		return camera;
	}

	HNDevice Object() { return reinterpret_cast<HNDevice>(&changes); }

	// Which of ffmpeg's pictures the pixels are (-1: none).
	static int Which(const std::string &pixels, const std::string &expected, size_t frameSize)
	{
		for (size_t i = 0; (i + 1) * frameSize <= expected.size(); ++i)
			if (expected.compare(i * frameSize, frameSize, pixels) == 0) return static_cast<int>(i);
		return -1;
	}
};

}

TEST_F(MobotixTest, SectionsSetTheRequestAndTheEntries)
{
	const std::string clip = Clip(2, "mpjpeg");
	auto camera = Camera("127.0.0.71", "close", clip);
	ASSERT_GE(Plug("[Camera]\nIp=127.0.0.71\n[Lens]\nIp=127.0.0.72\n[Camera]\nChannel=left\n"
				   "[camera]\nIP=127.0.0.71\nChannel=left side\nUseMxPEG=False\nUseMxPEG=maybe\nId=Door\nDisplayName=Front door\n"),
		0);
	ASSERT_EQ(added.size(), 2u);
	const NDeviceModuleOperations &ops = Ops();
	EXPECT_EQ(Text(ops.GetDeviceIdA, added[0]), "127.0.0.71");
	EXPECT_EQ(Text(ops.GetDeviceDisplayNameA, added[1]), "Front door");
	EXPECT_EQ(Text(ops.GetDeviceIdA, added[1]), "Door");
	EXPECT_EQ(Text(ops.GetDeviceMakeA, nullptr), "Mobotix");
	HNMediaFormat *arhFormats = nullptr;
	NInt count = -1;
	EXPECT_GE(ops.GetCaptureDeviceFormats(added[0], &arhFormats, &count), 0);
	EXPECT_EQ(count, 0);
	for (NModuleDeviceHandle hDevice : added)
	{
		ASSERT_GE(ops.StartCameraCapturing(hDevice, CountChange, Object()), 0) << LastErrorMessage();
		EXPECT_GE(ops.GetCaptureDeviceFormats(hDevice, &arhFormats, &count), 0);
		ASSERT_EQ(count, 1);
		NInt formatWidth = 0, formatHeight = 0;
		NUInt32 subtype = 0;
		NVideoFormatGetWidth(arhFormats[0], &formatWidth);
		NVideoFormatGetHeight(arhFormats[0], &formatHeight);
		NMediaFormatGetMediaSubtype(arhFormats[0], &subtype);
		EXPECT_EQ(formatWidth, width);
		EXPECT_EQ(formatHeight, height);
		EXPECT_EQ(subtype, 0x47504A4Du);
		NObjectFreeArray(arhFormats, count);
		EXPECT_GE(ops.StopCameraCapturing(hDevice, Object()), 0);
	}
	EXPECT_EQ(changes, 4);
	const std::vector<std::string> requests = Requests();
	ASSERT_EQ(requests.size(), 2u);
	EXPECT_EQ(requests[0], "GET /control/faststream.jpg?stream=MxPEG&camera=right&error=current HTTP/1.0\r\n\r\n");
	EXPECT_EQ(requests[1], "GET /control/faststream.jpg?stream=full&camera=left%20side&error=current HTTP/1.0\r\n\r\n");
}

// A reader that takes nothing while the camera sends 24 pictures gets the
// 16 newest, each as ffmpeg decodes it, then the end: no image, capturing
// ended with one callback.  The pictures come as multipart JPEG, as bare
// JPEG, and as MxPEG key frames each followed by three delta frames, which
// need the picture before them.  (ffmpeg's MxPEG reader loses a stream's
// last picture or two; those are not compared.)
TEST_F(MobotixTest, AReaderBehindGetsTheNewest16ThenTheEnd)
{
	const char *const formats[] = {"mpjpeg", "mjpeg", "MxPEG deltas"};
	const std::string clips[] = {Clip(24, "mpjpeg"), Clip(24, "mjpeg"), DeltaClip(6)};
	auto multipart = Camera("127.0.0.73", "close", clips[0]);
	auto bare = Camera("127.0.0.77", "close", clips[1]);
	auto deltas = Camera("127.0.0.78", "close", clips[2]);
	ASSERT_GE(Plug("[Camera]\nIp=127.0.0.73\n[Camera]\nIp=127.0.0.77\n[Camera]\nIp=127.0.0.78\n"), 0);
	ASSERT_EQ(added.size(), 3u);
	const NDeviceModuleOperations &ops = Ops();
	for (size_t c = 0; c < 3; ++c)
	{
		SCOPED_TRACE(formats[c]);
		const std::string expected = Expected(clips[c]);
		const size_t frameSize = size_t(width) * height * 3;
		ASSERT_GE(expected.size(), 22 * frameSize);
		NModuleDeviceHandle hDevice = added[c];
		changes = 0;
		ASSERT_GE(ops.StartCameraCapturing(hDevice, CountChange, Object()), 0) << LastErrorMessage();
		for (int i = 0; i < 500 && !MobotixStreamEndQueued(hDevice); ++i)
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		ASSERT_TRUE(MobotixStreamEndQueued(hDevice));
		for (size_t k = 8; k < 24; ++k)
		{
			HNImage hImage = nullptr;
			ASSERT_GE(ops.GetCameraFrame(hDevice, &hImage, Object()), 0) << LastErrorMessage();
			ASSERT_NE(hImage, nullptr) << "picture " << k;
			if ((k + 1) * frameSize <= expected.size())
			{
				EXPECT_TRUE(Pixels(hImage) == expected.substr(k * frameSize, frameSize))
					<< "picture " << k << " is ffmpeg's picture " << Which(Pixels(hImage), expected, frameSize);
			}
			NObjectFree(hImage);
		}
		HNImage hImage = nullptr;
		EXPECT_GE(ops.GetCameraFrame(hDevice, &hImage, Object()), 0);
		EXPECT_EQ(hImage, nullptr);
		NBool capturing = NTrue;
		EXPECT_GE(ops.IsCameraCapturing(hDevice, &capturing, Object()), 0);
		EXPECT_FALSE(capturing);
		EXPECT_EQ(changes, 2);
	}
}

TEST_F(MobotixTest, StartsThatCannotGetAPictureLeaveTheDeviceIdle)
{
	const std::string clip = Clip(2, "mpjpeg");
	auto empty = Camera("127.0.0.74", "empty", clip);
	auto held = Camera("127.0.0.75", "hold", clip);
	ASSERT_GE(Plug("[Camera]\nIp=127.0.0.74\n[Camera]\nIp=127.0.0.76\n[Camera]\nIp=127.0.0.75\n"), 0);
	ASSERT_EQ(added.size(), 3u);
	const NDeviceModuleOperations &ops = Ops();
	// A stream without a picture.
	EXPECT_EQ(ops.StartCameraCapturing(added[0], CountChange, Object()), N_E_INVALID_OPERATION);
	EXPECT_EQ(LastErrorMessage(), "NDeque is empty");
	// Nobody listens.
	EXPECT_EQ(ops.StartCameraCapturing(added[1], CountChange, Object()), N_E_SOCKET) << LastErrorMessage();
	NBool capturing = NTrue;
	for (NModuleDeviceHandle hDevice : {added[0], added[1]})
	{
		EXPECT_GE(ops.IsCameraCapturing(hDevice, &capturing, Object()), 0);
		EXPECT_FALSE(capturing);
	}
	EXPECT_EQ(changes, 0);
	// A camera that falls silent: pictures, then the wait for the next
	// one runs out, and a second start is refused meanwhile.
	MobotixSetWaits(3000, 300);
	ASSERT_GE(ops.StartCameraCapturing(added[2], CountChange, Object()), 0) << LastErrorMessage();
	EXPECT_EQ(ops.StartCameraCapturing(added[2], CountChange, Object()), N_E_INVALID_OPERATION);
	EXPECT_EQ(LastErrorMessage(), "Capture device is already capturing");
	NResult result = N_OK;
	for (int i = 0; i < 4 && result >= 0; ++i)
	{
		HNImage hImage = nullptr;
		result = ops.GetCameraFrame(added[2], &hImage, Object());
		NObjectFree(hImage);
	}
	EXPECT_EQ(result, N_E_TIMEOUT);
	EXPECT_GE(ops.StopCameraCapturing(added[2], Object()), 0);
	EXPECT_EQ(changes, 2);
}

} // namespace MobotixCases
