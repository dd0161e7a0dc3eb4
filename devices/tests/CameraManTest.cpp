// The legacy camera manager: the counted list, formats as records, capture
// and parameter rules, and mirrored frames checked against ImageMagick.

#include "DevicesTestFixture.h"

#include <KitLoopback.h>
#include <KitPython.h>
#include <KitScratchFolder.h>
#include <NPluginManager.h>
#include <VgxMedia.h>
#include <VgxMobotix.h>
#include <KitServer.h>
#include "MobotixModule.h"
#include <NImageFormat.h>
#include <NImageLoadSave.h>
#include <NParameters.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// In the record type's own (global) namespace, where the assertions look.
static bool operator==(const CameraVideoFormat &a, const CameraVideoFormat &b)
{
	// The rates are compared exactly. That works because the ones used here, such as 30, 15, 1 and
	// 0, are whole numbers that a float holds without rounding.
	return a.Width == b.Width && a.Height == b.Height && a.FrameRate == b.FrameRate;
}

namespace CameraManCases
{

using namespace FakeDevices;

namespace
{

// The tests prepare a fake module first and initialise CameraMan afterwards, because the cameras
// are reported while the module is plugged.
class CameraManTest : public DevicesTest
{
protected:
	// Uses EXPECT and not ASSERT, since an ASSERT can only return from a function without a
	// result. After a failure the caller may get null.
	HCamera OnlyCamera()
	{
		NInt count = 0;
		EXPECT_GE(CameraManGetCameraCount(&count), 0);
		EXPECT_EQ(count, 1);
		HCamera hCamera = nullptr;
		EXPECT_GE(CameraManGetCamera(0, &hCamera), 0);
		return hCamera;
	}

	// The camera is reported when the module is plugged, not here, so formats and frames set on
	// the returned device before CameraManInitialize still count. Only one such hook can be set,
	// so a test with two cameras writes its own.
	FakeDevice &OneCamera(FakeModule &module, const std::string &id = "cam")
	{
		FakeDevice &camera = module.AddDevice(id);
		module.onPlug = [&camera](FakeModule &m) { m.ReportAdded(camera); };
		return camera;
	}
};

TEST_F(CameraManTest, WithoutACurrentFormatTheFirstIsSelected)
{
	FakeModule &module = Camera();
	FakeDevice &camera = OneCamera(module);
	camera.formats = {{640, 480, 30, 1}, {320, 240, 15, 1}};
	ASSERT_GE(CameraManInitialize(), 0) << LastErrorMessage();
	HCamera hCamera = OnlyCamera();
	// The device named no current format, so the initialisation itself selected index 0 on it.
	EXPECT_EQ(camera.selectedFormat, 0);
	ASSERT_EQ(CameraGetVideoFormats(hCamera, nullptr), 2);
	CameraVideoFormat formats[2];
	ASSERT_EQ(CameraGetVideoFormats(hCamera, formats), 2);
	EXPECT_EQ(formats[0], (CameraVideoFormat{640, 480, 30.0f}));
	EXPECT_EQ(formats[1], (CameraVideoFormat{320, 240, 15.0f}));
	CameraVideoFormat current{};
	ASSERT_GE(CameraGetCurrentVideoFormat(hCamera, &current), 0);
	EXPECT_EQ(current, formats[0]);

	// The record is matched against the list by its values, and the index found, here 1, is what
	// reaches the device.
	ASSERT_GE(CameraSetCurrentVideoFormat(hCamera, &formats[1]), 0);
	EXPECT_EQ(camera.selectedFormat, 1);
	ASSERT_GE(CameraGetCurrentVideoFormat(hCamera, &current), 0);
	EXPECT_EQ(current, formats[1]);
	const CameraVideoFormat absent{800, 600, 30.0f};
	EXPECT_EQ(CameraSetCurrentVideoFormat(hCamera, &absent), N_E_NOT_SUPPORTED);
	EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, "Selected video format is not present in available video formats", nullptr);
}

TEST_F(CameraManTest, TheDevicesCurrentFormatStaysCurrent)
{
	FakeModule &module = Camera();
	FakeDevice &camera = OneCamera(module);
	camera.formats = {{640, 480, 30, 1}, {320, 240, 0, 0}};
	camera.currentFormat = 1;
	ASSERT_GE(CameraManInitialize(), 0);
	HCamera hCamera = OnlyCamera();
	// Still -1: the device already had a current format, index 1, so the initialisation selected
	// nothing on it.
	EXPECT_EQ(camera.selectedFormat, -1);
	CameraVideoFormat current{};
	ASSERT_GE(CameraGetCurrentVideoFormat(hCamera, &current), 0);
	// A source without a rate reports 0/0: the record holds 0, which can be
	// selected again.
	EXPECT_EQ(current, (CameraVideoFormat{320, 240, 0.0f}));
	ASSERT_GE(CameraSetCurrentVideoFormat(hCamera, &current), 0);
	EXPECT_EQ(camera.selectedFormat, 1);
}

// With both format entries missing the camera still shows one record, 1 x 1 at rate 1, so a
// program that expects at least one format finds it. Selecting that record succeeds, any other is
// refused.
TEST_F(CameraManTest, ACameraWithoutFormatEntriesHasOneFormatOfOnePixel)
{
	FakeModule &module = NewModule(u"NoFormats", ndtCamera);
	module.ops.GetCaptureDeviceFormats = nullptr;
	module.ops.GetCaptureDeviceCurrentFormat = nullptr;
	Register(module);
	OneCamera(module);
	ASSERT_GE(CameraManInitialize(), 0);
	HCamera hCamera = OnlyCamera();
	CameraVideoFormat format{};
	ASSERT_EQ(CameraGetVideoFormats(hCamera, &format), 1);
	EXPECT_EQ(format, (CameraVideoFormat{1, 1, 1.0f}));
	EXPECT_GE(CameraSetCurrentVideoFormat(hCamera, &format), 0);
	const CameraVideoFormat other{2, 1, 1.0f};
	EXPECT_EQ(CameraSetCurrentVideoFormat(hCamera, &other), N_E_NOT_SUPPORTED);
}

// The format calls of a camera that lists no formats answer from the kept
// record while it does not capture: its device (an RTSP stream, say) might
// have to reach the camera over the network to tell its current format.
TEST_F(CameraManTest, AnIdleCameraWithoutAListAnswersItsFormatsWithoutAskingItsDevice)
{
	FakeModule &module = Camera();
	FakeDevice &camera = OneCamera(module);
	camera.formats = {{96, 64, 0, 0}};
	camera.currentFormat = 0;
	camera.formatsOnlyWhileCapturing = true;
	ASSERT_GE(CameraManInitialize(), 0) << LastErrorMessage();
	const HCamera hCamera = OnlyCamera();
	// Taken after the initialisation, which may ask the device itself. Only calls made from here
	// on would break the expectation below.
	const int asked = camera.currentFormatCalls.load();
	const CameraVideoFormat one = {1, 1, 1.0f};
	for (int round = 0; round < 3; ++round)
	{
		CameraVideoFormat record{};
		ASSERT_EQ(CameraGetVideoFormats(hCamera, &record), 1);
		EXPECT_EQ(record, one);
		ASSERT_GE(CameraGetCurrentVideoFormat(hCamera, &record), 0);
		EXPECT_EQ(record, one);
		EXPECT_GE(CameraSetCurrentVideoFormat(hCamera, &one), 0) << LastErrorMessage();
	}
	EXPECT_EQ(camera.currentFormatCalls.load(), asked) << "an idle camera's device was asked";
	ASSERT_GE(CameraStartCapturing(hCamera), 0) << LastErrorMessage();
	CameraVideoFormat live{};
	ASSERT_GE(CameraGetCurrentVideoFormat(hCamera, &live), 0);
	EXPECT_EQ(live, (CameraVideoFormat{96, 64, 0.0f})) << "a capturing camera says what it gives";
}

// In a child process: adds the module to the library's plug-in manager,
// its configuration in folder, or ends the process with status 11.
void AddModuleOrExit(HNModule (*moduleOf)(), const char16_t *szName, const std::string &folder)
{
	HNPluginManager hPluginManager = nullptr;
	HNPlugin hPlugin = nullptr;
	if (NDeviceManagerGetPluginManager(&hPluginManager) < 0 ||
		NPluginManagerSetPluginSearchDirectoryW(hPluginManager, std::filesystem::path(folder).u16string().c_str()) < 0 ||
		NPluginManagerAddModuleW(hPluginManager, moduleOf(), szName, &hPlugin) < 0)
	{
		// The caller's EXPECT_EXIT wants an empty error stream as well as status 0, so this text
		// fails the test and is shown with the failure.
		std::fprintf(stderr, "the module %s cannot be added: %s\n", Narrow(szName).c_str(), LastErrorMessage().c_str());
		std::_Exit(11);
	}
}

// In a child process of its own (the module stays in the library's plug-in
// manager): a media camera over a stream whose server takes the connection
// and never answers.  Its initialisation reaches no camera, so it neither
// waits for the server nor reports its silence; the camera has the one
// record of a camera without a list.  Ends with status 0, or prints why.
void InitialiseOverASilentStream()
{
	const KitTest::ScratchFolder folder;
	const std::string ip = KitTest::ProcessLoopbackAddress();
	// 554 is the standard RTSP port. The address written below names no port, so a connection to
	// the stream would arrive at this peer and be counted.
	KitTest::SilentPeer peer(ip, 554);
	if (!peer.Listening())
	{
		std::fprintf(stderr, "%s:554 cannot be bound\n", ip.c_str());
		std::_Exit(10);
	}
	// The stream is a temporary that closes at the end of the statement, so the whole file is on
	// disk before the module is added.
	std::ofstream(folder.Path("VgxMedia.ini")) << "[Camera]\nId=Door\nUrl=rtsp://" << ip << "/silent\n";
	AddModuleOrExit(VgxMediaModuleOf, u"VgxMedia", folder.Path());
	const auto start = std::chrono::steady_clock::now();
	const NResult initialised = CameraManInitialize();
	const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
	HCamera hCamera = nullptr;
	CameraVideoFormat record{};
	NInt count = 0;
	if (initialised < 0 || CameraManGetCameraByIdA("Door", &hCamera) < 0 || !hCamera)
	{
		std::fprintf(stderr, "no camera Door: %d %s\n", initialised, LastErrorMessage().c_str());
		std::_Exit(12);
	}
	count = CameraGetVideoFormats(hCamera, &record);
	// Read before the uninitialisation, so that it counts only connections made by the
	// initialisation, the look-up and the format call.
	const size_t reached = peer.Taken();
	CameraManUninitialize();
	// 5 s: the server's silence would hold it 10 s.
	if (took > std::chrono::seconds(5) || reached != 0)
	{
		std::fprintf(stderr, "the initialisation took %lld ms and reached the stream %zu times\n",
			static_cast<long long>(took.count()), reached);
		// Each failure has a status of its own, 10 to 14 here, so the status alone tells which
		// step failed.
		std::_Exit(13);
	}
	if (count != 1 || !(record == CameraVideoFormat{1, 1, 1.0f}))
	{
		std::fprintf(stderr, "%d records, the first %d x %d at %g\n", count, record.Width, record.Height,
			static_cast<double>(record.FrameRate));
		std::_Exit(14);
	}
	// Ends through exit, unlike the failures above, so the static destructors and exit handlers
	// run as at the end of a normal program.
	std::exit(0);
}

TEST(CameraManStreamTest, TheInitialisationDoesNotWaitForASilentStream)
{
	// In this style the child starts the test program afresh and runs only this test, so it
	// inherits no threads and no library state from tests that ran before.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// Nothing on the standard error stream: no report of the silence.
	EXPECT_EXIT(InitialiseOverASilentStream(), ::testing::ExitedWithCode(0), "^$");
}

// In a child process of its own (the module stays in the library's plug-in
// manager): CameraMan over a MOBOTIX camera, which lists no formats and
// learns its format from its first frame, that sends the clip's pictures
// and falls silent.  Once they are taken, another thread's take waits for
// the next picture (10 s), holding the camera's device; the format call
// answers meanwhile with the pictures' size.  Ends with status 0, or
// prints why.
void AskTheFormatWhileATakeWaits(bool current, const std::string &clip, int width, int height)
{
	const KitTest::ScratchFolder folder;
	const std::string ip = KitTest::ProcessLoopbackAddress();
	KitTest::Server camera(std::string(DEVICES_TEST_DIR) + "/mobotix_camera.py",
		{ip, "hold", folder.Path("requests.log"), clip});
	if (!camera.Started())
	{
		std::fprintf(stderr, "the camera could not listen on %s:80\n", ip.c_str());
		std::_Exit(10);
	}
	std::ofstream(folder.Path("VgxMobotix.ini")) << "[Camera]\nIp=" << ip << "\n";
	AddModuleOrExit(VgxMobotixModuleOf, u"VgxMobotix", folder.Path());
	// The take must still be waiting when the format call returns. With waits shorter than the 300
	// ms pause below it could end by itself, and takeEnded would then be true although the format
	// call had waited for nothing.
	MobotixSetWaits(20000, 10000);
	HCamera hCamera = nullptr;
	if (CameraManInitialize() < 0 || CameraManGetCameraByIdA(ip.c_str(), &hCamera) < 0 || !hCamera ||
		CameraStartCapturing(hCamera) < 0)
	{
		std::fprintf(stderr, "no capturing camera %s: %s\n", ip.c_str(), LastErrorMessage().c_str());
		std::_Exit(12);
	}
	// The clip holds exactly two pictures. Taking both leaves the stream open with nothing in it,
	// so the next take has to wait.
	for (int picture = 0; picture < 2; ++picture)
	{
		HNImage hImage = nullptr;
		const NResult taken = CameraGetFrame(hCamera, &hImage);
		NObjectFree(hImage);
		if (taken < 0 || !hImage)
		{
			std::fprintf(stderr, "picture %d: %d %s\n", picture, taken, LastErrorMessage().c_str());
			std::_Exit(13);
		}
	}
	std::atomic<bool> takeEnded{false};
	// Holds the camera's device in a take while the main thread asks for the format. The result of
	// the take is of no interest, only the moment at which it ends.
	std::thread taking([&] {
		HNImage hImage = nullptr;
		CameraGetFrame(hCamera, &hImage);
		NObjectFree(hImage);
		takeEnded = true;
	});
	// Long enough for the take to be waiting for the camera.
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	CameraVideoFormat record{};
	const NResult answer = current ? CameraGetCurrentVideoFormat(hCamera, &record) : CameraGetVideoFormats(hCamera, &record);
	// Must be read before the camera is stopped, because the stop ends the take and sets the flag
	// in any case. If the format call had waited for the take, the flag would be set already.
	const bool answeredFirst = !takeEnded.load();
	// The stream ends: the take ends.
	camera.Stop();
	// The thread still uses the camera, so it has to end before the capture is stopped and
	// CameraMan is uninitialised.
	taking.join();
	CameraStopCapturing(hCamera);
	CameraManUninitialize();
	if (!answeredFirst)
	{
		std::fprintf(stderr, "the format call waited for the other thread's take\n");
		std::_Exit(14);
	}
	// The two calls succeed differently: the current format comes with N_OK, while the list
	// returns its number of records, here 1. The rate is 0 because the camera gives none.
	if (answer != (current ? N_OK : 1) || !(record == CameraVideoFormat{width, height, 0.0f}))
	{
		std::fprintf(stderr, "answer %d, %d x %d at %g\n", answer, record.Width, record.Height,
			static_cast<double>(record.FrameRate));
		std::_Exit(15);
	}
	std::exit(0);
}

// One row for each of the two format calls, so that both are tried against a waiting take. The
// name becomes the end of the test's name.
struct FormatCallCase
{
	const char *name;
	bool current; // CameraGetCurrentVideoFormat, else CameraGetVideoFormats
};

// GoogleTest looks for this function by its name and would otherwise print the raw bytes of the
// row.
void PrintTo(const FormatCallCase &row, std::ostream *pOut)
{
	*pOut << row.name;
}

class CameraManFormatWhileTakingTest : public ::testing::TestWithParam<FormatCallCase>
{
};

// The expected size is read back from the clip with ffprobe, so the library is compared with an
// independent reader and not with the number in the ffmpeg command.
TEST_P(CameraManFormatWhileTakingTest, TheFormatCallAnswersTheLearnedFormatWithoutWaitingForTheTake)
{
	const KitTest::ScratchFolder folder;
	const std::string clip = folder.Path("clip.mpjpeg");
	const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=size=96x64:rate=10 -frames:v 2 -pix_fmt yuvj420p "
		"-f mpjpeg " + clip;
	ASSERT_EQ(std::system(make.c_str()), 0) << make;
	// ffprobe's size of the clip's pictures.
	int width = 0, height = 0;
	{
		// Prints width and height with a comma between them, such as "96,64", which the fscanf
		// below splits into two numbers.
		FILE *pipe = popen(("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 " + clip)
							   .c_str(), "r");
		ASSERT_NE(pipe, nullptr);
		const int read = std::fscanf(pipe, "%d,%d", &width, &height);
		// Closed before the assertion, which would leave the function with the pipe still open.
		pclose(pipe);
		ASSERT_EQ(read, 2) << "ffprobe gave no size";
	}
	// The child starts the program anew and runs this test up to the EXPECT_EXIT, so the steps
	// above are carried out in it as well.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(AskTheFormatWhileATakeWaits(GetParam().current, clip, width, height), ::testing::ExitedWithCode(0), "^$");
}

INSTANTIATE_TEST_SUITE_P(Calls, CameraManFormatWhileTakingTest,
	::testing::Values(FormatCallCase{"CurrentFormat", true}, FormatCallCase{"Formats", false}),
	[](const ::testing::TestParamInfo<FormatCallCase> &info) { return std::string(info.param.name); });

// A camera whose device went stopped capturing with it: freeing it at the
// last uninitialisation reports nothing (the program already heard that
// the device went).
TEST_F(CameraManTest, UninitialisingAfterADeviceWentReportsNoFailureForIt)
{
	FakeModule &module = Camera();
	FakeDevice &gone = module.AddDevice("gone");
	FakeDevice &stays = module.AddDevice("stays");
	// The second camera stays connected, so the uninitialisation has to deal with a living camera
	// as well as with the one that went.
	module.onPlug = [&](FakeModule &m) {
		m.ReportAdded(gone);
		m.ReportAdded(stays);
	};
	ASSERT_GE(CameraManInitialize(), 0) << LastErrorMessage();
	HCamera hGone = nullptr;
	ASSERT_GE(CameraManGetCameraByIdA("gone", &hGone), 0);
	ASSERT_NE(hGone, nullptr);
	ASSERT_GE(CameraStartCapturing(hGone), 0) << LastErrorMessage();
	// The device is reported as lost and then as removed while its camera still counts as started,
	// which is the state that the uninitialisation must get through quietly.
	module.ReportLost(gone);
	module.ReportRemoved(gone);
	// Created only now, so that reports made while the device went do not count. Anything it holds
	// at the end came from the uninitialisation.
	ReportedErrors reported;
	ASSERT_GE(CameraManUninitialize(), 0) << LastErrorMessage();
	for (const auto &[code, message] : reported.Take()) ADD_FAILURE() << "reported " << code << " " << message;
}

TEST_F(CameraManTest, CapturingRefusesFormatsAndMostParameters)
{
	FakeModule &module = Camera();
	FakeDevice &camera = OneCamera(module);
	camera.formats = {{640, 480, 30, 1}};
	ASSERT_GE(CameraManInitialize(), 0);
	HCamera hCamera = OnlyCamera();
	ASSERT_GE(CameraStartCapturing(hCamera), 0);
	NBool capturing = NFalse;
	ASSERT_GE(CameraIsCapturing(hCamera, &capturing), 0);
	EXPECT_TRUE(capturing);
	const CameraVideoFormat current{640, 480, 30.0f};
	// Even the format that is already current is refused: the capture is checked, not whether
	// anything would change.
	EXPECT_EQ(CameraSetCurrentVideoFormat(hCamera, &current), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Cannot change camera video format while capturing", nullptr);

	const NBool on = NTrue;
	// Mirroring may change during a capture, unlike the user name in the next call.
	EXPECT_GE(NObjectSetParameterW(hCamera, CAMERA_PARAMETER_MIRROR_HORIZONTAL, nptBoolean, &on, sizeof(on)), 0);
	EXPECT_EQ(NObjectSetParameterA(hCamera, CAMERA_PARAMETER_IP_USER_NAME, nptString, "user", 4), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Cannot set parameter while camera is capturing", nullptr);
	NUInt32 gain = 0;
	EXPECT_EQ(NObjectGetParameterW(hCamera, CAMERA_PARAMETER_GAIN, nptUInt32, &gain, sizeof(gain)), N_E_NOT_SUPPORTED);

	ASSERT_GE(CameraStopCapturing(hCamera), 0);
	// The very call that was refused above now succeeds, so the capture alone was the reason.
	EXPECT_GE(NObjectSetParameterA(hCamera, CAMERA_PARAMETER_IP_USER_NAME, nptString, "user", 4), 0);
	// Reset stops capturing, clears the mirrors and turns automatic settings on.
	ASSERT_GE(CameraStartCapturing(hCamera), 0);
	ASSERT_GE(NObjectResetParameters(hCamera), 0);
	// Looks at the fake device itself, which shows that the reset stopped the capture there too.
	EXPECT_FALSE(camera.capturing);
	// Starts as true so that the false below must have been written by the call. The second
	// reading then starts from that false and expects true.
	NBool value = NTrue;
	ASSERT_GE(NObjectGetParameterW(hCamera, CAMERA_PARAMETER_MIRROR_HORIZONTAL, nptBoolean, &value, sizeof(value)), 0);
	EXPECT_FALSE(value);
	ASSERT_GE(NObjectGetParameterW(hCamera, CAMERA_PARAMETER_AUTOMATIC_SETTINGS, nptBoolean, &value, sizeof(value)), 0);
	EXPECT_TRUE(value);
}

TEST_F(CameraManTest, ThePasswordIsKeptAndReadBackButNeverInAMessage)
{
	FakeModule &module = Camera();
	OneCamera(module);
	ASSERT_GE(CameraManInitialize(), 0);
	HCamera hCamera = OnlyCamera();
	ASSERT_GE(NObjectSetParameterA(hCamera, CAMERA_PARAMETER_IP_PASSWORD, nptString, "s3cret!", 7), 0);
	// The size is given in bytes: seven characters of two bytes each make 14. This value replaces
	// the one set before it, and the narrow read below returns it, so both forms share one stored
	// password.
	ASSERT_GE(NObjectSetParameterW(hCamera, CAMERA_PARAMETER_IP_PASSWORD, nptString, u"s3cret?", 14), 0);
	char value[16] = {};
	ASSERT_GT(NObjectGetParameterA(hCamera, CAMERA_PARAMETER_IP_PASSWORD, nptString, value, sizeof(value)), 0);
	EXPECT_STREQ(value, "s3cret?");
	ASSERT_GE(CameraStartCapturing(hCamera), 0);
	EXPECT_LT(NObjectSetParameterA(hCamera, CAMERA_PARAMETER_IP_PASSWORD, nptString, "other", 5), 0);
	// Neither the kept password nor the refused new one may appear in the error text, so both are
	// looked for.
	EXPECT_EQ(LastErrorMessage().find("s3cret"), std::string::npos);
	EXPECT_EQ(LastErrorMessage().find("other"), std::string::npos);
}

TEST_F(CameraManTest, TheListIsCountedAndLookedUpByExactId)
{
	HCamera hCamera = nullptr;
	NInt count = 0;
	EXPECT_EQ(CameraManGetCameraCount(&count), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "CameraMan is not initialized", nullptr);
	EXPECT_EQ(CameraManGetCameraByIdW(u"cam", &hCamera), N_E_INVALID_OPERATION);

	FakeModule &module = Camera();
	OneCamera(module, "First");
	ASSERT_GE(CameraManInitialize(), 0);
	// Initialising again succeeds and is counted, so two uninitialisations are needed below before
	// the list goes.
	ASSERT_GE(CameraManInitialize(), 0);
	FakeDevice &later = module.AddDevice("Later");
	module.ReportAdded(later);
	ASSERT_GE(CameraManGetCameraCount(&count), 0);
	// The list is fixed by the initialisation: a camera reported afterwards does not join it.
	EXPECT_EQ(count, 1);

	ASSERT_GE(CameraManGetCameraByIdA("First", &hCamera), 0);
	ASSERT_NE(hCamera, nullptr);
	char id[16];
	// With null only the length is returned, 5 for "First", without the terminating zero. The
	// buffer therefore needs one more character than that.
	ASSERT_EQ(CameraGetIdA(hCamera, nullptr), 5);
	ASSERT_EQ(CameraGetIdA(hCamera, id), 5);
	EXPECT_STREQ(id, "First");
	NWChar wide[16];
	ASSERT_EQ(CameraGetIdW(hCamera, wide), 5);
	EXPECT_EQ(std::u16string(wide), u"First");
	// An identifier that is not found is no error: the call succeeds and sets the handle to null.
	// The comparison minds upper and lower case.
	ASSERT_GE(CameraManGetCameraByIdW(u"first", &hCamera), 0);
	EXPECT_EQ(hCamera, nullptr);
	// A byte of no UTF-8 sequence is part of the identifier asked for, not
	// passed over into another one.
	ASSERT_GE(CameraManGetCameraByIdA("Fi\x80rst", &hCamera), 0);
	EXPECT_EQ(hCamera, nullptr);
	// The literal is split because F is a hexadecimal digit, and in one piece the escape would
	// swallow the first letter of the name.
	ASSERT_GE(CameraManGetCameraByIdA("\xFF" "First", &hCamera), 0);
	EXPECT_EQ(hCamera, nullptr);
	EXPECT_EQ(CameraManGetCamera(1, &hCamera), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_EQ(CameraManGetCamera(0, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pHCamera is NULL", "pHCamera");

	ASSERT_GE(CameraManUninitialize(), 0);
	// The first of two uninitialisations only lowers the count, so the list still answers. The
	// second one ends it.
	ASSERT_GE(CameraManGetCameraCount(&count), 0);
	ASSERT_GE(CameraManUninitialize(), 0);
	EXPECT_EQ(CameraManGetCameraCount(&count), N_E_INVALID_OPERATION);
	// Only now does it look again: both cameras are reported at plugging.
	module.onPlug = [&](FakeModule &m) {
		m.ReportAdded(m.devices[0]);
		m.ReportAdded(later);
	};
	ASSERT_GE(CameraManInitialize(), 0);
	ASSERT_GE(CameraManGetCameraCount(&count), 0);
	EXPECT_EQ(count, 2);
}

// A small frame whose every pixel differs, saved as PNG by the kit.
std::string SaveFrame(HNImage hImage, const std::string &name)
{
	const std::string path = (std::filesystem::temp_directory_path() / name).string();
	HNImageFormat hPng = nullptr;
	EXPECT_GE(NImageFormatGetPng(&hPng), 0);
	EXPECT_GE(NImageSaveToFileA(hImage, path.c_str(), hPng, nullptr, 0), 0) << LastErrorMessage();
	return path;
}

// Converts to RGB with rows packed closely, width times 3 bytes each, so that images of different
// origin can be compared byte by byte. A 7 x 5 image gives 105 bytes.
std::vector<NByte> Pixels(HNImage hImage)
{
	NUInt32 width = 0, height = 0;
	EXPECT_GE(NImageGetWidth(hImage, &width), 0);
	EXPECT_GE(NImageGetHeight(hImage, &height), 0);
	std::vector<NByte> pixels(static_cast<size_t>(width) * height * 3);
	EXPECT_GE(NImageCopyToData(hImage, npfRgb, width, height, width * 3, pixels.data(), pixels.size(), 0, 0, 0), 0)
		<< LastErrorMessage();
	return pixels;
}

// Runs ImageMagick on the saved frame and reads its result back through the library. The target is
// removed, but the source stays, as later operations use it again.
std::vector<NByte> ImageMagick(const std::string &source, const char *operation, const std::string &target)
{
	const std::string command = "convert '" + source + "' " + operation + " '" + target + "'";
	EXPECT_EQ(std::system(command.c_str()), 0) << command;
	HNImage hImage = nullptr;
	EXPECT_GE(NImageCreateFromFileA(target.c_str(), nullptr, 0, nullptr, &hImage), 0) << LastErrorMessage();
	std::vector<NByte> pixels = Pixels(hImage);
	NObjectFree(hImage);
	std::remove(target.c_str());
	return pixels;
}

TEST_F(CameraManTest, MirroredFramesEqualImageMagicksFlopAndFlip)
{
	FakeModule &module = Camera();
	FakeDevice &camera = OneCamera(module);
	// Width and height differ, so exchanged axes would show, and both are odd, so there is a
	// middle column and row that must stay in place.
	camera.frameWidth = 7;
	camera.frameHeight = 5;
	// For i from 0 to 34 the three bytes run from 0 to 238, from 255 down to 85 and from 1 to 103.
	// None wraps round, so no two pixels are alike and a misplaced one is noticed.
	for (NUInt32 i = 0; i < camera.frameWidth * camera.frameHeight; ++i)
		camera.frame.insert(camera.frame.end(), {NByte(i * 7), NByte(255 - i * 5), NByte(i * 3 + 1)});
	ASSERT_GE(CameraManInitialize(), 0);
	HCamera hCamera = OnlyCamera();

	HNImage hPlain = nullptr;
	ASSERT_GE(CameraGetFrame(hCamera, &hPlain), 0);
	ASSERT_NE(hPlain, nullptr);
	// The unmirrored frame must equal the fake's own bytes first, since it is the source of all
	// the expected images below.
	EXPECT_EQ(Pixels(hPlain), camera.frame);
	const std::string plain = SaveFrame(hPlain, "devices_plain_frame.png");
	NObjectFree(hPlain);

	const struct
	{
		bool horizontal;
		bool vertical;
		const char *operation;
	} cases[] = {{true, false, "-flop"}, {false, true, "-flip"}, {true, true, "-flop -flip"}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.operation);
		const NBool horizontal = c.horizontal, vertical = c.vertical;
		// Both mirrors are set in each round, also to false, so that nothing is left over from the
		// round before.
		ASSERT_GE(NObjectSetParameterW(hCamera, CAMERA_PARAMETER_MIRROR_HORIZONTAL, nptBoolean, &horizontal, 4), 0);
		ASSERT_GE(NObjectSetParameterW(hCamera, CAMERA_PARAMETER_MIRROR_VERTICAL, nptBoolean, &vertical, 4), 0);
		HNImage hMirrored = nullptr;
		ASSERT_GE(CameraGetFrame(hCamera, &hMirrored), 0);
		EXPECT_EQ(Pixels(hMirrored), ImageMagick(plain, c.operation, plain + ".mirrored.png"));
		NObjectFree(hMirrored);
	}
	std::remove(plain.c_str());
}

TEST_F(CameraManTest, CameraHandlesAreChecked)
{
	CameraVideoFormat format{};
	EXPECT_EQ(CameraGetCurrentVideoFormat(nullptr, &format), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hCamera is NULL", "hCamera");
	HNDeviceManager hManager = Manager(ndtCamera);
	// A device manager is a valid object of another type, so it is the type check that refuses it
	// and not the test for null.
	EXPECT_EQ(CameraGetCurrentVideoFormat(hManager, &format), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hCamera type is not the one that is expected", "hCamera");
}

}

namespace
{

// The target is the first argument and the source the second, so the values go from the first
// camera to the second.
TEST_F(CameraManTest, CopiedParametersCarryThePasswordButNotOntoACapturingCamera)
{
	FakeModule &module = Camera();
	module.AddDevice("a");
	module.AddDevice("b");
	module.onPlug = [](FakeModule &m) {
		m.ReportAdded(m.devices[0]);
		m.ReportAdded(m.devices[1]);
	};
	ASSERT_GE(CameraManInitialize(), 0);
	HCamera hFirst = nullptr, hSecond = nullptr;
	ASSERT_GE(CameraManGetCamera(0, &hFirst), 0);
	ASSERT_GE(CameraManGetCamera(1, &hSecond), 0);
	ASSERT_GE(NObjectSetParameterA(hFirst, CAMERA_PARAMETER_IP_PASSWORD, nptString, "pw", 2), 0);
	ASSERT_GE(NObjectSetParameterA(hFirst, CAMERA_PARAMETER_IP_CHANNEL_NAME, nptString, "Channel1", 8), 0);
	const NBool off = NFalse;
	ASSERT_GE(NObjectSetParameterW(hFirst, CAMERA_PARAMETER_AUTOMATIC_SETTINGS, nptBoolean, &off, 4), 0);
	ASSERT_GE(NObjectCopyParameters(hSecond, hFirst), 0) << LastErrorMessage();
	char text[16] = {};
	ASSERT_GT(NObjectGetParameterA(hSecond, CAMERA_PARAMETER_IP_PASSWORD, nptString, text, sizeof(text)), 0);
	EXPECT_STREQ(text, "pw");
	ASSERT_GT(NObjectGetParameterA(hSecond, CAMERA_PARAMETER_IP_CHANNEL_NAME, nptString, text, sizeof(text)), 0);
	EXPECT_STREQ(text, "Channel1");
	// Starts as true, so the false expected below can only come from the copy.
	NBool automatic = NTrue;
	ASSERT_GE(NObjectGetParameterW(hSecond, CAMERA_PARAMETER_AUTOMATIC_SETTINGS, nptBoolean, &automatic, 4), 0);
	EXPECT_FALSE(automatic);

	ASSERT_GE(CameraStartCapturing(hSecond), 0);
	// The same copy succeeded a moment ago, so only the capture on the target makes it fail.
	EXPECT_EQ(NObjectCopyParameters(hSecond, hFirst), N_E_INVALID_OPERATION);
}

// What a camera's format records say, idle, capturing and idle again, and
// which one choosing a record selects where two are equal.
constexpr NUInt32 subtypeY800 = 0x30303859; // 'Y800', grey
constexpr NUInt32 subtypeRgb24 = 0xE436EB7D;

// One camera with the records expected from it while idle and while capturing. Both expected lists
// need at least one record, because the test reads the first one or the current one without
// checking.
struct FormatCase
{
	const char *name;
	bool formatEntries; // the module has them
	std::vector<FakeFormat> formats;
	// An index into formats, or -1 when the device names no current format.
	int currentFormat;
	bool onlyWhileCapturing;
	std::vector<CameraVideoFormat> idle, capturing;
};

void PrintTo(const FormatCase &c, std::ostream *os)
{
	*os << c.name;
}

// The last row has two formats that differ only in their subtype. Their records are equal, because
// a record holds just size and rate, so a program cannot tell them apart.
const FormatCase formatCases[] = {
	{"NoFormatEntries", false, {}, -1, false, {{1, 1, 1.0f}}, {{1, 1, 1.0f}}},
	{"NoFormats", true, {}, -1, false, {{1, 1, 1.0f}}, {{1, 1, 1.0f}}},
	// A camera that learns its size from its first frame and gives no rate.
	{"AFormatOnlyWhileCapturing", true, {{96, 64, 0, 0}}, 0, true, {{1, 1, 1.0f}}, {{96, 64, 0.0f}}},
	{"TwoSizes", true, {{640, 480, 30, 1}, {320, 240, 15, 1}}, 1, false, {{640, 480, 30.0f}, {320, 240, 15.0f}},
		{{640, 480, 30.0f}, {320, 240, 15.0f}}},
	{"TwoPixelFormatsOfOneSize", true, {{640, 480, 30, 1, subtypeY800}, {640, 480, 30, 1, subtypeRgb24}}, 0, false,
		{{640, 480, 30.0f}, {640, 480, 30.0f}}, {{640, 480, 30.0f}, {640, 480, 30.0f}}},
};

// Takes the camera helpers from CameraManTest and adds the row, so the fake devices are set up as
// in the tests above.
class CameraFormatTest : public CameraManTest, public ::testing::WithParamInterface<FormatCase>
{
protected:
	// Expects at least one record, as a camera without formats shows one too. A negative answer
	// becomes an empty vector and not a huge size.
	std::vector<CameraVideoFormat> Records(HCamera hCamera)
	{
		const NInt count = CameraGetVideoFormats(hCamera, nullptr);
		EXPECT_GE(count, 1);
		std::vector<CameraVideoFormat> records(static_cast<size_t>(count > 0 ? count : 0));
		EXPECT_EQ(CameraGetVideoFormats(hCamera, records.data()), count);
		return records;
	}
	CameraVideoFormat Current(HCamera hCamera)
	{
		CameraVideoFormat current{};
		EXPECT_GE(CameraGetCurrentVideoFormat(hCamera, &current), 0) << LastErrorMessage();
		return current;
	}
};

TEST_P(CameraFormatTest, RecordsSayWhatTheCameraGives)
{
	const FormatCase &row = GetParam();
	FakeModule &module = NewModule(u"Cams", ndtCamera);
	if (!row.formatEntries)
	{
		module.ops.GetCaptureDeviceFormats = nullptr;
		module.ops.GetCaptureDeviceCurrentFormat = nullptr;
	}
	Register(module);
	FakeDevice &camera = OneCamera(module);
	camera.formats = row.formats;
	camera.currentFormat = row.currentFormat;
	camera.formatsOnlyWhileCapturing = row.onlyWhileCapturing;
	ASSERT_GE(CameraManInitialize(), 0) << LastErrorMessage();
	const HCamera hCamera = OnlyCamera();
	// The number of formats that the idle device lists. It is 0 for a camera that knows its format
	// only while capturing, although its row holds one.
	const NInt listed = camera.formatsOnlyWhileCapturing ? 0 : static_cast<NInt>(row.formats.size());
	// The position of the current record. The row TwoSizes gives 1, while rows with nothing listed
	// give 0, the single 1 x 1 record.
	const size_t current = listed > 0 && row.currentFormat >= 0 ? static_cast<size_t>(row.currentFormat) : 0;

	EXPECT_EQ(Records(hCamera), row.idle);
	EXPECT_EQ(Current(hCamera), row.idle[current]);
	ASSERT_GE(CameraStartCapturing(hCamera), 0) << LastErrorMessage();
	EXPECT_EQ(Records(hCamera), row.capturing);
	EXPECT_EQ(Current(hCamera), row.capturing[current]);
	EXPECT_EQ(CameraSetCurrentVideoFormat(hCamera, &row.idle[0]), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Cannot change camera video format while capturing", nullptr);
	ASSERT_GE(CameraStopCapturing(hCamera), 0);
	// What was learned during the capture does not last: the camera that gave 96 x 64 shows 1 x 1
	// again.
	EXPECT_EQ(Records(hCamera), row.idle);

	// By record: every equal one is selected in list order on the device, and
	// the last stays current.
	ASSERT_GE(CameraSetCurrentVideoFormat(hCamera, &row.idle[0]), 0) << LastErrorMessage();
	EXPECT_EQ(Current(hCamera), row.idle[0]);
	if (listed > 0)
	{
		// Finds the last record equal to the first. For TwoPixelFormatsOfOneSize that is index 1,
		// for TwoSizes it is 0, as no other record equals the first.
		NInt last = 0;
		for (NInt i = 0; i < listed; ++i)
			if (row.idle[static_cast<size_t>(i)] == row.idle[0]) last = i;
		EXPECT_EQ(camera.selectedFormat, last);
	}
}

// The row's name ends the test's name, so it may hold only letters and digits and has to be
// different in each row.
INSTANTIATE_TEST_SUITE_P(Formats, CameraFormatTest, ::testing::ValuesIn(formatCases),
	[](const ::testing::TestParamInfo<FormatCase> &info) { return std::string(info.param.name); });

}

} // namespace CameraManCases
