// The MOBOTIX module against a scripted camera on a loopback address that
// serves clips ffmpeg makes: the request, frames decoded as ffmpeg's MxPEG
// reader decodes them, the 16 newest kept for a reader that took none, the
// end of the stream, refused connections, streams without a picture and
// pictures whose headers claim more than their bytes hold.

#include "ConfiguredCameraFixture.h"
#include "FakeModules.h"

#include <NImage.h>
#include <NMediaFormat.h>
#include <VgxMobotix.h>

#include "MobotixModule.h"

#include <KitLoopback.h>
#include <KitOwned.h>
#include <KitServer.h>
#include <KitTest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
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

	// Waits long enough for a loaded machine; a test that needs a wait to
	// run out sets a short one itself.
	void SetUp() override
	{
		ConfiguredCameraTest::SetUp();
		changes = 0;
		MobotixSetWaits(20000, 20000);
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

	// One gray 16x16 picture of a few hundred bytes whose frame header is
	// made to claim 8192 x 8192 pixels.
	std::string InflatedPicture()
	{
		const std::string small = scratch_.Path() + "/small.jpg";
		const std::string command = "ffmpeg -v error -y -f lavfi -i color=gray:size=16x16 -frames:v 1 -pix_fmt yuvj420p "
			"-f mjpeg " + small;
		EXPECT_EQ(std::system(command.c_str()), 0) << command;
		std::ifstream in(small, std::ios::binary);
		std::string picture{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
		const size_t frameHeader = picture.find("\xFF\xC0");
		EXPECT_NE(frameHeader, std::string::npos);
		if (frameHeader != std::string::npos) picture.replace(frameHeader + 5, 4, "\x20\x00\x20\x00", 4);
		const std::string inflated = scratch_.Path() + "/inflated.jpg";
		std::ofstream(inflated, std::ios::binary) << picture;
		return inflated;
	}

	// The scripted camera on ip, port 80; NULL, with the test failed, when
	// it could not listen there (the test stops before it waits on it).
	std::unique_ptr<KitTest::Server> Camera(const std::string &ip, const char *mode, const std::string &clip,
		const std::string &extra = "")
	{
		std::vector<std::string> arguments{ip, mode, Log(), clip};
		if (!extra.empty()) arguments.push_back(extra);
		auto camera = std::make_unique<KitTest::Server>(ConfiguredCameras::Script("mobotix_camera.py"), arguments);
		if (camera->Started()) return camera;
		ADD_FAILURE() << "the camera could not listen on " << ip << ":80";
		return nullptr;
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
	const std::string ip = KitTest::ProcessLoopbackAddress(0), lens = KitTest::ProcessLoopbackAddress(1);
	auto camera = Camera(ip, "close", clip);
	ASSERT_TRUE(camera);
	ASSERT_GE(Plug("[Camera]\nIp=" + ip + "\n[Lens]\nIp=" + lens + "\n[Camera]\nChannel=left\n"
				   "[camera]\nIP=" + ip + "\nChannel=left side\nUseMxPEG=False\nUseMxPEG=maybe\nId=Door\nDisplayName=Front door\n"),
		0);
	ASSERT_EQ(added.size(), 2u);
	const NDeviceModuleOperations &ops = Ops();
	EXPECT_EQ(Text(ops.GetDeviceIdA, added[0]), ip);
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
	std::string ini;
	std::unique_ptr<KitTest::Server> cameras[3];
	for (unsigned c = 0; c < 3; ++c)
	{
		const std::string ip = KitTest::ProcessLoopbackAddress(c);
		cameras[c] = Camera(ip, "close", clips[c]);
		ASSERT_TRUE(cameras[c]);
		ini += "[Camera]\nIp=" + ip + "\n";
	}
	ASSERT_GE(Plug(ini), 0);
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
		for (int i = 0; i < 3000 && !MobotixStreamEndQueued(hDevice); ++i)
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
	// The second address is this process's own, where nobody listens.
	const std::string emptyIp = KitTest::ProcessLoopbackAddress(0), heldIp = KitTest::ProcessLoopbackAddress(2);
	auto empty = Camera(emptyIp, "empty", clip);
	ASSERT_TRUE(empty);
	auto held = Camera(heldIp, "hold", clip);
	ASSERT_TRUE(held);
	ASSERT_GE(Plug("[Camera]\nIp=" + emptyIp + "\n[Camera]\nIp=" + KitTest::ProcessLoopbackAddress(1) +
				   "\n[Camera]\nIp=" + heldIp + "\n"),
		0);
	ASSERT_EQ(added.size(), 3u);
	const NDeviceModuleOperations &ops = Ops();
	// A stream without a picture.
	EXPECT_EQ(ops.StartCameraCapturing(added[0], CountChange, Object()), N_E_INVALID_OPERATION);
	EXPECT_EQ(LastErrorMessage(), "The MOBOTIX camera " + emptyIp + " ended its stream before its first whole "
								  "picture: check that Ip in VgxMobotix.ini names a MOBOTIX camera and that it streams");
	EXPECT_EQ(KitTest::ErrorMessage(NErrorInnerError(NErrorGetLast())), "NDeque is empty");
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

// A frame take that waits for a silent camera holds its device, as its
// header says, but nothing else: a call on that device waits for the take
// without the module lock, so the module's other devices, its names and
// its refresh answer meanwhile.
TEST_F(MobotixTest, ACallWaitingForABusyDeviceHoldsUpNoOtherDevice)
{
	const std::string clip = Clip(2, "mpjpeg");
	const std::string ip = KitTest::ProcessLoopbackAddress(0);
	auto held = Camera(ip, "hold", clip);
	ASSERT_TRUE(held);
	ASSERT_GE(Plug("[Camera]\nIp=" + ip + "\n[Camera]\nIp=" + KitTest::ProcessLoopbackAddress(1) + "\n"), 0);
	ASSERT_EQ(added.size(), 2u);
	const NDeviceModuleOperations ops = Ops();
	// The take's wait is far longer than the bound below.
	MobotixSetWaits(20000, 120000);
	ASSERT_GE(ops.StartCameraCapturing(added[0], CountChange, Object()), 0) << LastErrorMessage();
	for (int i = 0; i < 2; ++i)
	{
		HNImage hImage = nullptr;
		ASSERT_GE(ops.GetCameraFrame(added[0], &hImage, Object()), 0) << LastErrorMessage();
		NObjectFree(hImage);
	}
	// The third take waits for a picture that never comes, and a call on the
	// same device waits for it.
	std::thread taking([&] {
		HNImage hImage = nullptr;
		ops.GetCameraFrame(added[0], &hImage, Object());
		NObjectFree(hImage);
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	std::thread asking([&] {
		NBool capturing = NFalse;
		ops.IsCameraCapturing(added[0], &capturing, Object());
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	const auto start = std::chrono::steady_clock::now();
	EXPECT_GT(ops.GetDeviceDisplayNameA(added[1], nullptr, 0), 0) << LastErrorMessage();
	NBool capturing = NTrue;
	EXPECT_GE(ops.IsCameraCapturing(added[1], &capturing, Object()), 0) << LastErrorMessage();
	EXPECT_FALSE(capturing);
	ops.RefreshDevices();
	const auto waited = std::chrono::steady_clock::now() - start;
	// The camera goes: the take ends, and so does the call behind it.
	held.reset();
	taking.join();
	asking.join();
	EXPECT_LT(waited, std::chrono::seconds(10)) << "the other device waited for the busy one";
	EXPECT_GE(ops.StopCameraCapturing(added[0], Object()), 0);
}

// A camera that follows two pictures with one of a few hundred bytes that
// claims 8192 x 8192 pixels, sent over and over while the reader stalls
// for 20 s (8 s under the sanitizers, which still sees thousands of them;
// the full stall in the optimised stage).  Each would decode to 200 MB; they are refused undecoded, the
// process stays small, and once the two pictures are taken every take
// answers at once with the refusal instead of waiting for a frame.
TEST_F(MobotixTest, PicturesClaimingMoreThanTheirBytesAreRefused)
{
	const std::string clip = Clip(2, "mjpeg");
	const std::string ip = KitTest::ProcessLoopbackAddress();
	auto camera = Camera(ip, "flood", clip, InflatedPicture());
	ASSERT_TRUE(camera);
	ASSERT_GE(Plug("[Camera]\nIp=" + ip + "\n"), 0);
	ASSERT_EQ(added.size(), 1u);
	const NDeviceModuleOperations &ops = Ops();
	const size_t before = KitTest::ResidentBytes();
	ASSERT_GE(ops.StartCameraCapturing(added[0], CountChange, Object()), 0) << LastErrorMessage();
	size_t peak = before;
	for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(KitTest::RoundsForBuild(8, 20));
		 std::chrono::steady_clock::now() < end;)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(250));
		peak = std::max(peak, KitTest::ResidentBytes());
	}
	EXPECT_LT(peak - before, size_t(600) << 20) << "resident " << (before >> 20) << " MB before, " << (peak >> 20)
												<< " MB at most";
	int images = 0;
	for (int i = 0; i < 5; ++i)
	{
		SCOPED_TRACE("take " + std::to_string(i));
		HNImage hImage = nullptr;
		const auto start = std::chrono::steady_clock::now();
		const NResult result = ops.GetCameraFrame(added[0], &hImage, Object());
		// Waiting for a frame would take the whole 20 s wait.
		EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
		KitTest::Owned image(hImage);
		if (i < 2)
		{
			ASSERT_GE(result, 0) << LastErrorMessage();
			EXPECT_NE(hImage, nullptr);
			images += hImage != nullptr;
			continue;
		}
		EXPECT_EQ(result, N_E_FORMAT);
		EXPECT_EQ(LastErrorMessage(),
			"The camera's picture was refused: The picture's 8192 x 8192 pixels are more than a camera sends");
	}
	EXPECT_EQ(images, 2);
	NBool capturing = NFalse;
	EXPECT_GE(ops.IsCameraCapturing(added[0], &capturing, Object()), 0);
	EXPECT_TRUE(capturing) << "a refused picture does not end the capture";
	EXPECT_GE(ops.StopCameraCapturing(added[0], Object()), 0);
	EXPECT_EQ(changes, 2);
}

} // namespace MobotixCases
