// An RTSP camera that drops its stream: its server closes the session's
// connection after 75 pictures and refuses connections for 4 s before it
// serves again.  The capture ends when the connection closes, having given
// the pictures ffmpeg reads from the same server before it ends there; a
// start while the camera refuses fails with a reason, and one after it
// serves again captures: a start never succeeds on a session that is gone.
// A camera that sends on without the connection plays on.

#include "RtspCameraFixture.h"

#include <KitFfmpeg.h>
#include <KitOwned.h>

#include <chrono>
#include <string>
#include <vector>

namespace RtspCameraDropCases
{

namespace
{

using ConfiguredCameras::CountChange;
using ConfiguredCameras::Object;
using RtspCameras::CameraKind;
using RtspCameras::Reports;
using Clock = std::chrono::steady_clock;

const CameraKind kinds[] = {RtspCameras::cisco, RtspCameras::mediaUrl};

// When the camera says it closed a stream ("dropped" and the monotonic
// clock's nanoseconds, steady_clock's here); none for another line.
Clock::time_point DroppedAt(const std::string &line)
{
	if (line.rfind("dropped ", 0) != 0) return {};
	return Clock::time_point(std::chrono::nanoseconds(std::stoll(line.substr(8))));
}

// How a capture went: its pictures and how it ended.
struct Capture
{
	int pictures = 0;
	NResult end = N_OK;
	std::string endMessage;
	Clock::time_point endedAt;
};

class RtspCameraDropTest : public RtspCameras::RtspCameraFixture, public ::testing::WithParamInterface<CameraKind>
{
protected:
	// Takes pictures until the capture ends, or until `most` came.
	Capture TakeUntilEnd(NModuleDeviceHandle hDevice, int most)
	{
		const NDeviceModuleOperations &ops = Ops();
		Capture capture;
		while (capture.pictures < most)
		{
			HNImage hImage = nullptr;
			const NResult result = ops.GetCameraFrame(hDevice, &hImage, Object());
			KitTest::Owned image(hImage);
			NBool capturing = NFalse;
			ops.IsCameraCapturing(hDevice, &capturing, Object());
			if (hImage) ++capture.pictures;
			if (result < 0 || !capturing)
			{
				capture.end = result;
				capture.endMessage = result < 0 ? KitTest::ErrorMessage(NErrorGetLast()) : "";
				break;
			}
			if (!hImage) ADD_FAILURE() << "a capturing camera's take gave no picture";
		}
		capture.endedAt = Clock::now();
		return capture;
	}
};

TEST_P(RtspCameraDropTest, TheCaptureEndsWhenTheStreamIsDroppedAndAStartCapturesOrSaysWhyNot)
{
	const CameraKind &kind = GetParam();
	const NModuleDeviceHandle hDevice = PlugOver(kind, "drop", {"40", "40", "75", "4"});
	ASSERT_NE(hDevice, nullptr);
	// The oracle: ffmpeg's pictures before the same server drops it.
	const int expected = KitTest::FfmpegRtspPictures(url_);
	ASSERT_NE(DroppedAt(camera_->NextLine()), Clock::time_point{});
	ASSERT_EQ(camera_->NextLine(), "serving");
	ASSERT_GT(expected, 0);
	const NDeviceModuleOperations &ops = Ops();

	ASSERT_GE(ops.StartCameraCapturing(hDevice, CountChange, Object()), 0) << KitTest::ErrorMessage(NErrorGetLast());
	const Capture dropped = TakeUntilEnd(hDevice, 10000);
	// The kit's reader reads two pictures to learn the stream's size before
	// it hands any out; a camera's reader is paced, and drops the pictures
	// it would hand out late, as it may where the sanitizers slow decoding.
	EXPECT_LE(dropped.pictures, expected);
	EXPECT_GE(dropped.pictures, expected - KitTest::RoundsForBuild(expected / 2, 3));
	// Bounds a hang: the packet wait, which a closed connection must not
	// need to run out, is 10 s.
	const Clock::time_point closed = DroppedAt(camera_->NextLine());
	ASSERT_NE(closed, Clock::time_point{});
	EXPECT_LT(dropped.endedAt - closed, std::chrono::seconds(5)) << "the capture outlived its connection";
	EXPECT_EQ(Reports(), std::vector<std::string>{"-1 The camera closed its RTSP stream"});
	EXPECT_GE(ops.StopCameraCapturing(hDevice, Object()), 0);

	// The camera refuses for 4 s from the close: each start says why it
	// could not capture.
	for (int round = 0; round < 2; ++round)
	{
		SCOPED_TRACE(round);
		const NResult started = ops.StartCameraCapturing(hDevice, CountChange, Object());
		const std::string message = KitTest::ErrorMessage(NErrorGetLast());
		EXPECT_LT(started, 0) << "a start on a camera that refuses";
		if (started >= 0)
		{
			const Capture capture = TakeUntilEnd(hDevice, 1);
			EXPECT_GT(capture.pictures, 0) << "a start that succeeded gave no picture";
		}
		else if (kind.cisco)
			EXPECT_EQ(message, "No connection could be made because the target machine actively refused it.") << started;
		else
			EXPECT_EQ(message, "The camera Door at " + url_ + " could not be reached: check that the camera is on and "
					"that the address and port of its Url in VgxMedia.ini are right") << started;
		EXPECT_GE(ops.StopCameraCapturing(hDevice, Object()), 0);
	}
	ASSERT_EQ(camera_->NextLine(), "serving");
	// Served again: a start captures.
	ASSERT_GE(ops.StartCameraCapturing(hDevice, CountChange, Object()), 0) << KitTest::ErrorMessage(NErrorGetLast());
	const Capture served = TakeUntilEnd(hDevice, 10);
	EXPECT_EQ(served.pictures, 10) << served.end << " " << served.endMessage;
	EXPECT_GE(ops.StopCameraCapturing(hDevice, Object()), 0);
}

// A camera of 2.5 pictures a second (its packets paused longer than the
// wait that asks after the connection) that closes the session's
// connection after 3 pictures but sends on without it: the capture goes
// on, and nothing is reported.
TEST_P(RtspCameraDropTest, AStreamThatSendsOnWithoutItsConnectionPlaysOn)
{
	const NModuleDeviceHandle hDevice = PlugOver(GetParam(), "dropsendson", {"400", "400", "3", "0", "sendson"});
	ASSERT_NE(hDevice, nullptr);
	const NDeviceModuleOperations &ops = Ops();
	ASSERT_GE(ops.StartCameraCapturing(hDevice, CountChange, Object()), 0) << KitTest::ErrorMessage(NErrorGetLast());
	// 4 s of pictures after the close.
	const Capture capture = TakeUntilEnd(hDevice, 12);
	EXPECT_EQ(capture.pictures, 12) << capture.end << " " << capture.endMessage;
	EXPECT_NE(DroppedAt(camera_->NextLine()), Clock::time_point{}) << "the camera closed the connection";
	EXPECT_GE(ops.StopCameraCapturing(hDevice, Object()), 0);
	EXPECT_EQ(Reports(), std::vector<std::string>{}) << "nothing failed";
}

INSTANTIATE_TEST_SUITE_P(Cameras, RtspCameraDropTest, ::testing::ValuesIn(kinds),
	[](const auto &info) { return std::string(info.param.name); });

}

}
