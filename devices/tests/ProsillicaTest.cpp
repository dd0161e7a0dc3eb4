// The Prosillica camera module over the simulated vendor library: discovery,
// naming, formats and the error mapping on a plug-in manager of the test's
// own (whose host table logs every report), and capturing through the
// device library and the legacy camera manager.

#include "ProsillicaFixture.h"

#include <NCameraMan.h>
#include <NDevice.h>
#include <NDeviceManager.h>
#include <NImage.h>
#include <NMediaFormat.h>
#include <NPluginManager.h>
#include <PvApi.h>
#include <NPlatformPsapi.h>
#include <VgxProsillica.h>

#include "CameraModuleHost.h"
#include "ProsillicaModule.h"

#include <KitScratchFolder.h>
#include <KitWatchdog.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ProsillicaCases
{

using namespace FakeDevices;

namespace
{

using ProsillicaTesting::CameraDescription;

// The pattern frame k of the simulated camera holds.
::testing::AssertionResult HoldsFrame(HNImage hImage, NPixelFormat expectedFormat, unsigned k)
{
	// The getters' results are not checked. Width and height start at zero, so a getter that wrote
	// nothing fails the 8 by 5 comparison below instead of passing unnoticed.
	if (!hImage) return ::testing::AssertionFailure() << "no image";
	NPixelFormat pixelFormat = 0;
	NUInt32 width = 0, height = 0;
	NSizeType stride = 0;
	void *pPixels = nullptr;
	NImageGetPixelFormat(hImage, &pixelFormat);
	NImageGetWidth(hImage, &width);
	NImageGetHeight(hImage, &height);
	NImageGetStride(hImage, &stride);
	NImageGetPixels(hImage, &pPixels);
	if (pixelFormat != expectedFormat) return ::testing::AssertionFailure() << "pixel format " << std::hex << pixelFormat;
	if (width != 8 || height != 5) return ::testing::AssertionFailure() << width << "x" << height;
	// The format decides how a sample is read: two bytes for the 16U formats, one otherwise, and
	// three channels for the two Rgb formats, one for the grey ones.
	const bool wide = expectedFormat == npfGrayscale16U || expectedFormat == npfRgb16U;
	const unsigned channels = expectedFormat == npfRgb || expectedFormat == npfRgb16U ? 3 : 1;
	for (unsigned y = 0; y < height; ++y)
	{
		// Rows are found by the image's stride, not by width times sample size, so padding at the
		// end of a row is skipped.
		const auto *pRow = static_cast<const unsigned char *>(pPixels) + y * stride;
		for (unsigned x = 0; x < width; ++x)
			for (unsigned c = 0; c < channels; ++c)
			{
				// The value grows by 1 per column, 3 per row, 85 per channel and 1 per frame, and
				// wraps at 256. For x 7, y 4, c 2 and k 1 it is 7 + 12 + 170 + 1 = 190. A shifted
				// row, a swapped channel or a neighbouring frame therefore gives a different
				// value.
				const unsigned expected = (x + 3 * y + 85 * c + k) % 256;
				// This is the byte offset in the row. In a 16-bit colour image, x 7 and c 2 give
				// (21 + 2) * 2 = 46.
				const size_t at = (x * channels + c) * (wide ? 2 : 1);
				const unsigned actual = wide ? pRow[at] | pRow[at + 1] << 8 : pRow[at];
				// Multiplying by 257 puts the 8-bit value into both bytes: 190 becomes 48830,
				// which is 0xBEBE. A wide image thus carries the same pattern at full 16-bit
				// range.
				if (actual != (wide ? expected * 257 : expected))
					return ::testing::AssertionFailure() << "at " << x << "," << y << "," << c << ": " << actual
														<< " instead of " << expected << " (frame " << k << ")";
			}
	}
	return ::testing::AssertionSuccess();
}

// The pattern frame of the simulated camera the image holds, whichever it
// is (a frame k holds k at its top left).
::testing::AssertionResult HoldsSomeFrame(HNImage hImage, NPixelFormat expectedFormat)
{
	// At x 0, y 0 and c 0 the pattern reduces to k itself, and in wide formats both bytes of that
	// sample are k. The first byte therefore names the frame, and HoldsFrame then checks the other
	// samples against it. Use this where the camera runs on its own clock and the number of the
	// frame read is not fixed.
	void *pPixels = nullptr;
	if (!hImage || NImageGetPixels(hImage, &pPixels) < 0) return ::testing::AssertionFailure() << "no image";
	return HoldsFrame(hImage, expectedFormat, *static_cast<const unsigned char *>(pPixels));
}

// The samples ImageMagick reads from a PNG in a camera's pixel format: mono
// formats as Rec. 601 luma, 16-bit ones little-endian.
std::vector<unsigned char> ImageMagickSamples(const std::string &png, const std::string &format, const std::string &out)
{
	// rfind with start position 0 can match only at the beginning, so this is a prefix test.
	const bool mono = format.rfind("Mono", 0) == 0;
	const bool wide = format == "Mono16" || format == "Rgb48";
	// For Mono8 the command reads "convert in.png -grayscale Rec601Luma -depth 8 gray:out". The
	// gray: and rgb: outputs are bare samples without header or row padding, which is the packed
	// layout HoldsSamples expects.
	const std::string command = "convert " + png + (mono ? " -grayscale Rec601Luma" : "") +
		(wide ? " -depth 16 -endian LSB " : " -depth 8 ") + (mono ? "gray:" : "rgb:") + out + " >/dev/null 2>&1";
	// This is EXPECT and not ASSERT because gtest's ASSERT macros return without a value, which a
	// function returning a vector cannot do. The command's own output is discarded, so the message
	// carries the command line.
	EXPECT_EQ(std::system(command.c_str()), 0) << command;
	std::ifstream in(out, std::ios::binary);
	return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Compares the image's rows with packed samples, allowing the rounding step
// of one 8-bit level that luma may take.
::testing::AssertionResult HoldsSamples(HNImage hImage, const std::vector<unsigned char> &expected, bool wide)
{
	NUInt32 width = 0, height = 0;
	NSizeType stride = 0;
	void *pPixels = nullptr;
	// The null check comes first and the chain stops at the first failure, so no getter is called
	// on a null image.
	if (!hImage || NImageGetWidth(hImage, &width) < 0 || NImageGetHeight(hImage, &height) < 0 ||
		NImageGetStride(hImage, &stride) < 0 || NImageGetPixels(hImage, &pPixels) < 0)
		return ::testing::AssertionFailure() << "no image";
	// Height is tested before it divides, and the samples must make up a whole number of rows.
	if (height == 0 || expected.size() % height != 0) return ::testing::AssertionFailure() << "no samples";
	// The row length comes from the samples, not from the image: a 6x4 picture in Rgb24 has 72
	// bytes, so 72 / 4 = 18 per row.
	const size_t rowBytes = expected.size() / height;
	for (size_t y = 0; y < height; ++y)
		for (size_t at = 0; at < rowBytes; at += wide ? 2 : 1)
		{
			// The image's rows are a stride apart while the expected ones are packed, so the two
			// sides use different row steps.
			const auto *pRow = static_cast<const unsigned char *>(pPixels) + y * stride;
			const int actual = wide ? pRow[at] | pRow[at + 1] << 8 : pRow[at];
			const int wanted = wide ? expected[y * rowBytes + at] | expected[y * rowBytes + at + 1] << 8 : expected[y * rowBytes + at];
			// One 8-bit level is 257 in 16-bit samples, since 65535 / 255 = 257. Both widths thus
			// get the same tolerance.
			if (std::abs(actual - wanted) > (wide ? 257 : 1))
				return ::testing::AssertionFailure() << "row " << y << " byte " << at << ": " << actual << " instead of " << wanted;
		}
	return ::testing::AssertionSuccess();
}

// The formats are only read here; the caller keeps them and must free them. The order is kept,
// because the tests compare it.
std::vector<NUInt32> Subtypes(HNMediaFormat *arhFormats, NInt count)
{
	std::vector<NUInt32> subtypes;
	for (NInt i = 0; i < count; ++i)
	{
		NUInt32 subtype = 0;
		NMediaFormatGetMediaSubtype(arhFormats[i], &subtype);
		subtypes.push_back(subtype);
	}
	return subtypes;
}

// A host of the test's own: every report is logged with the device handle.
struct Host
{
	// Reports can come from a thread other than the test's, as when a camera is unplugged by its
	// file's timer or by the racing thread below. Both access to the log and the handing out
	// therefore take this lock.
	static std::mutex mutex;
	// The log is static because the callbacks are plain functions with no parameter through which
	// a test could pass its own object. It therefore outlives each test, and SetUp has to empty
	// it.
	static std::vector<std::pair<std::string, NModuleDeviceHandle>> log;

	static void Added(NModuleDeviceHandle hDevice, HNPlugin, HNDeviceManager) { Log("added", hDevice); }
	static void Lost(NModuleDeviceHandle hDevice, HNPlugin, HNDeviceManager) { Log("lost", hDevice); }
	static void Removed(NModuleDeviceHandle hDevice, HNPlugin, HNDeviceManager) { Log("removed", hDevice); }
	static void Log(const char *what, NModuleDeviceHandle hDevice)
	{
		std::lock_guard<std::mutex> held(mutex);
		log.emplace_back(what, hDevice);
	}
	static std::vector<std::pair<std::string, NModuleDeviceHandle>> Take()
	{
		std::lock_guard<std::mutex> held(mutex);
		// The log is handed out and emptied in one step under the lock, so a report is returned
		// exactly once and one arriving meanwhile waits for the next Take.
		return std::exchange(log, {});
	}
};
std::mutex Host::mutex;
std::vector<std::pair<std::string, NModuleDeviceHandle>> Host::log;

// The first slot is left null; the others are the added, lost and removed reports, in that order.
const NDeviceManagerCallbacks hostCallbacks = {nullptr, Host::Added, Host::Lost, Host::Removed};

// A test first adds simulated cameras or writes a library folder, then plugs the module itself,
// and reads the device handles from the host's log. SetUp does not plug, because what is found at
// plugging depends on what was prepared before.
class ProsillicaModuleTest : public CameraModuleTest
{
protected:
	ProsillicaModuleTest() : CameraModuleTest(hostCallbacks) {}

	void SetUp() override
	{
		PvTestReset();
		// This drops reports that an earlier test left in the static log, which would otherwise be
		// taken for this test's devices.
		Host::Take();
		CameraModuleTest::SetUp();
	}

	void TearDown() override
	{
		// The base class is torn down first, so the simulated cameras are still there while it
		// does its work; only then is the library reset.
		CameraModuleTest::TearDown();
		PvTestReset();
	}

	// Plugs the module with the plug path "<directory>/Cameras/VgxProsillica".
	NResult Plug(const std::u16string &directory = {})
	{
		return host_.Plug(VgxProsillicaModuleOf(), u"Cameras/VgxProsillica", directory);
	}

	// Returns the handles in the order they were reported, which the tests use as an index. Taking
	// empties the log, so a second call gives only devices added since, and lost or removed
	// reports in between are thrown away.
	std::vector<NModuleDeviceHandle> Added()
	{
		std::vector<NModuleDeviceHandle> handles;
		for (auto &[what, hDevice] : Host::Take())
			if (what == "added") handles.push_back(hDevice);
		return handles;
	}

	// A copy of the simulated library (or of library) in <scratch>/Cameras
	// with the given PvApi.ini beside it; returns the folder to plug from.
	std::u16string LibraryWithFile(const std::string &ini, std::string library = {})
	{
		// dladdr gives the path of the shared library in which PvInitialize was found, so the copy
		// is made from the very file this test runs with and no path has to be configured.
		Dl_info info{};
		EXPECT_NE(dladdr(reinterpret_cast<void *>(&PvInitialize), &info), 0);
		if (library.empty()) library = info.dli_fname;
		const std::filesystem::path cameras = std::filesystem::path(scratch_.Path()) / "Cameras";
		std::filesystem::create_directories(cameras);
		// The copy is named PvApi.so whatever the source was called, which lets a different
		// library take its place. Overwriting allows repeated calls in one test.
		std::filesystem::copy_file(library, cameras / "PvApi.so", std::filesystem::copy_options::overwrite_existing);
		// The stream is a temporary that is destroyed at the end of this statement, so the file is
		// flushed and closed before the folder is returned and plugged.
		std::ofstream(cameras / "PvApi.ini") << ini;
		return std::filesystem::path(scratch_.Path()).u16string();
	}

	// Waits, for a bounded while, until the host's log holds count reports.
	std::vector<std::pair<std::string, NModuleDeviceHandle>> Reports(size_t count)
	{
		std::vector<std::pair<std::string, NModuleDeviceHandle>> reports;
		// 3000 rounds of 10 ms make about 30 seconds at most. When the time is up the shorter list
		// is returned, so a caller must check its size before indexing; since one Take may bring
		// several reports, the list can also be longer than asked.
		for (int i = 0; i < 3000 && reports.size() < count; ++i)
		{
			auto more = Host::Take();
			reports.insert(reports.end(), more.begin(), more.end());
			if (reports.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		return reports;
	}

	// gtest destroys the fixture after TearDown, so the copied library and its files stay on disk
	// while the base class tears down.
	KitTest::ScratchFolder scratch_;
};

TEST_F(ProsillicaModuleTest, FormatsFollowTheProbeOrderAndTheLastIsCurrent)
{
	// The cast binds the temporary description to a const reference so that its address can be
	// taken. The temporary lives until the end of the whole statement and thus through the call.
	ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(1, "Mono8,Mono16")), ePvErrSuccess);
	ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(2, "Mono8,Rgb24,Rgb48,Mono16")), ePvErrSuccess);
	ASSERT_GE(Plug(), 0) << LastErrorMessage();
	const auto handles = Added();
	ASSERT_EQ(handles.size(), 2u);
	// The order does not follow the camera's own list: the second camera names Mono8 first, yet
	// 50, the entry the first camera shares with it for that format, comes last. Adding a format
	// to the module's probe order changes these lists.
	const std::vector<std::vector<NUInt32>> expected = {{81, 50}, {22, 20, 81, 50}};
	for (size_t i = 0; i < handles.size(); ++i)
	{
		HNMediaFormat *arhFormats = nullptr;
		NInt count = 0;
		ASSERT_GE(Ops().GetCaptureDeviceFormats(handles[i], &arhFormats, &count), 0);
		EXPECT_EQ(Subtypes(arhFormats, count), expected[i]);
		// The caller owns the array and the formats in it, and frees both in one call.
		NObjectFreeArray(arhFormats, count);
		HNMediaFormat hCurrent = nullptr;
		ASSERT_GE(Ops().GetCaptureDeviceCurrentFormat(handles[i], &hCurrent), 0);
		// 50 ends both lists, so one expected value serves both cameras.
		EXPECT_EQ(Subtypes(&hCurrent, 1), std::vector<NUInt32>{50});
		NObjectFree(hCurrent);
	}
	EXPECT_EQ(Ops().GetSupportedDeviceTypes(), ndtCamera);
	EXPECT_EQ(Text(Ops().GetDeviceIdA, handles[0]), "Prosillica GC650 02-2150A");
	// The display name is built from the make and the camera's name, while the id is built from
	// make, model and serial number. Two cameras with the same name can thus still be told apart
	// by id.
	EXPECT_EQ(Text(Ops().GetDeviceDisplayNameA, handles[0]), "Prosillica Bench");
	EXPECT_EQ(Text(Ops().GetDeviceMakeA, handles[0]), "Prosillica");
	EXPECT_EQ(Text(Ops().GetDeviceModelA, handles[0]), "GC650");
	EXPECT_EQ(Text(Ops().GetDeviceSerialNumberA, handles[0]), "02-2150A");
	NWChar wide[64] = {};
	ASSERT_GE(Ops().GetDeviceIdW(handles[0], wide, 64), 0);
	EXPECT_EQ(std::u16string(wide), u"Prosillica GC650 02-2150A");
	// A null buffer of size 0 asks for the length alone, without the terminator: 10 for the make,
	// 5 for the model, 8 for the serial number and 2 spaces make 25.
	EXPECT_EQ(Ops().GetDeviceIdA(handles[0], nullptr, 0), 25);
}

TEST_F(ProsillicaModuleTest, EntriesCheckPluggingAndHandles)
{
	ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(1, "Mono8")), ePvErrSuccess);
	ASSERT_GE(Plug(), 0) << LastErrorMessage();
	// The table is kept in a local so that the same entries can be called again after the unplug.
	const NDeviceModuleOperations ops = Ops();
	const auto handles = Added();
	ASSERT_EQ(handles.size(), 1u);
	NDeviceType type = 0;
	// The address of a local is not null but belongs to no device, so it gets past the null check
	// and must be refused as unknown.
	int bogus = 0;
	EXPECT_EQ(ops.GetDeviceType(&bogus, &type), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "VgxProsillica device handle is invalid", nullptr);
	EXPECT_EQ(ops.GetDeviceType(nullptr, &type), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hDevice is NULL", "hDevice");
	EXPECT_EQ(ops.GetDeviceType(handles[0], nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pValue is NULL", "pValue");
	// Both outputs are null here, and the error names the first one.
	EXPECT_EQ(ops.GetCaptureDeviceFormats(handles[0], nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "parhFormats is NULL", "parhFormats");
	ASSERT_GE(NPluginUnplug(host_.Plugin()), 0);
	// The handle is stale as well by now, yet the error is the one for an unplugged module: that
	// check comes before the handle is looked up.
	EXPECT_EQ(ops.GetDeviceType(handles[0], &type), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "VgxProsillica is not plugged", nullptr);
	// Starting from a value that is not null shows that the entry clears the image pointer even
	// when it fails, so a caller never frees a stray pointer.
	HNImage hImage = reinterpret_cast<HNImage>(1);
	EXPECT_EQ(ops.GetCameraFrame(handles[0], &hImage, nullptr), N_E_INVALID_OPERATION);
	EXPECT_EQ(hImage, nullptr);
}

TEST_F(ProsillicaModuleTest, LinkEventsLoseRemoveAndAddDevices)
{
	ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(1, "Mono8")), ePvErrSuccess);
	ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(2, "Mono8")), ePvErrSuccess);
	ASSERT_GE(Plug(), 0) << LastErrorMessage();
	const auto handles = Added();
	ASSERT_EQ(handles.size(), 2u);
	// The log is read right after this call without waiting, so the removal must have been
	// reported by the time it returns.
	ASSERT_EQ(PvTestRemoveCamera(1), ePvErrSuccess);
	using Log = std::vector<std::pair<std::string, NModuleDeviceHandle>>;
	// Lost must come before removed, and both must carry the handle that was reported when the
	// device was added.
	EXPECT_EQ(Host::Take(), (Log{{"lost", handles[0]}, {"removed", handles[0]}}));
	NDeviceType type = 0;
	// A removed device's handle is refused as an argument, while the other device goes on
	// answering.
	EXPECT_EQ(Ops().GetDeviceType(handles[0], &type), N_E_ARGUMENT);
	EXPECT_GE(Ops().GetDeviceType(handles[1], &type), 0);
	ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(3, "Mono8")), ePvErrSuccess);
	const auto added = Added();
	ASSERT_EQ(added.size(), 1u);
	EXPECT_EQ(Text(Ops().GetDeviceIdA, added[0]), "Prosillica GC650 02-2150A");
}

TEST_F(ProsillicaModuleTest, VendorCodesMapToResults)
{
	// Several vendor codes share one result, such as -10 for a bad handle, a short buffer and a
	// wrong type, so the message and the external code tell them apart. Code 99 has no entry of
	// its own and shows the fallback. The trailing space in the wrong type message is part of the
	// text compared.
	const struct
	{
		tPvErr code;
		NResult result;
		const char *message;
	} cases[] = {{ePvErrCameraFault, -90, "Unexpected camera fault"}, {ePvErrBadHandle, -10, "Camera handle is invalid"},
		{ePvErrBadSequence, -7, "Sequence of API calls is incorrect"}, {ePvErrUnplugged, -1, "Camera was unplugged"},
		{ePvErrBufferTooSmall, -10, "Frame buffer is too small"}, {ePvErrCancelled, -1, "Frame cancelled by user"},
		{ePvErrTimeout, -30, "Timeout during wait"}, {ePvErrOutOfRange, -12, "Attribute value is out of the expected range"},
		{ePvErrWrongType, -10, "Attribute is not this type (wrong access function) "},
		{ePvErrUnavailable, -10, "Attribute is not available at this time"},
		{ePvErrFirewall, -90, "A firewall is blocking the traffic"}, {static_cast<tPvErr>(99), -90, "Unknown PvApi error occured"}};
	for (const auto &c : cases)
	{
		// The function returns the result and also leaves the full error as the last one, which
		// the following lines take apart.
		EXPECT_EQ(ProsillicaError(c.code, "PvCommandRun"), c.result) << c.code;
		HNError hError = NErrorGetLast();
		EXPECT_EQ(KitTest::ErrorMessage(hError), c.message);
		EXPECT_EQ(KitTest::ErrorCallStack(hError), "   at PvCommandRun");
		// The vendor's number can be read from the outer error in every case, also where an inner
		// error exists.
		EXPECT_EQ(NErrorExternalError(hError), static_cast<NInt>(c.code));
		HNError hInner = NErrorInnerError(hError);
		// A result of -90 is already the external error itself, so nothing lies inside it. Any
		// other result wraps an inner error of code -90: a timeout is -30 outside and -90 inside.
		if (c.result == -90)
			EXPECT_EQ(hInner, nullptr);
		else
		{
			ASSERT_NE(hInner, nullptr) << c.code;
			EXPECT_EQ(NErrorCode(hInner), -90);
		}
	}
}

TEST_F(ProsillicaModuleTest, ATimeoutAtOpenSurfacesWithTheVendorCodeInside)
{
	// The first open is the probe's; the second is the capture's.
	ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(1, "Mono8", "PvCameraOpen 17 2")), ePvErrSuccess);
	ASSERT_GE(Plug(), 0) << LastErrorMessage();
	const auto handles = Added();
	ASSERT_EQ(handles.size(), 1u);
	EXPECT_EQ(Ops().StartCameraCapturing(handles[0], nullptr, nullptr), N_E_TIMEOUT);
	HNError hError = NErrorGetLast();
	EXPECT_EQ(KitTest::ErrorMessage(hError), "Timeout during wait");
	HNError hInner = NErrorInnerError(hError);
	ASSERT_NE(hInner, nullptr);
	EXPECT_EQ(NErrorCode(hInner), N_E_EXTERNAL);
	EXPECT_EQ(NErrorExternalError(hInner), 17);
	EXPECT_EQ(KitTest::ErrorCallStack(hInner), "   at PvCameraOpen");
	// Starting from NTrue proves that the entry really wrote the answer. The failed open must
	// leave the device idle, not half started.
	NBool capturing = NTrue;
	EXPECT_GE(Ops().IsCameraCapturing(handles[0], &capturing, nullptr), 0);
	EXPECT_FALSE(capturing);
}

TEST_F(ProsillicaModuleTest, ASecondStartIsRefusedAndOtherObjectsCannotStop)
{
	ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(1, "Mono8")), ePvErrSuccess);
	ASSERT_GE(Plug(), 0) << LastErrorMessage();
	const auto handles = Added();
	ASSERT_EQ(handles.size(), 1u);
	// These are bare addresses with nothing behind them. They serve to tell one owner from
	// another, and the test works only as long as the module does not read through them.
	HNDevice hOwner = reinterpret_cast<HNDevice>(0x10), hOther = reinterpret_cast<HNDevice>(0x20);
	ASSERT_GE(Ops().StartCameraCapturing(handles[0], nullptr, hOwner), 0) << LastErrorMessage();
	// The refusal holds even for the object that started the capture, so starts are not counted
	// and one stop is enough.
	EXPECT_EQ(Ops().StartCameraCapturing(handles[0], nullptr, hOwner), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "Capture device is already capturing", nullptr);
	// A stop by another object succeeds but changes nothing; the last check below still finds the
	// capture running.
	EXPECT_GE(Ops().StopCameraCapturing(handles[0], hOther), 0);
	NBool capturing = NFalse;
	// The answer depends on who asks: the same running capture is reported as not capturing to an
	// object that did not start it.
	EXPECT_GE(Ops().IsCameraCapturing(handles[0], &capturing, hOther), 0);
	EXPECT_FALSE(capturing);
	EXPECT_GE(Ops().IsCameraCapturing(handles[0], &capturing, hOwner), 0);
	EXPECT_TRUE(capturing);
	// Unplugging ends the capture with the device.
	EXPECT_GE(NPluginUnplug(host_.Plugin()), 0);
}

TEST_F(ProsillicaModuleTest, ACameraThatCannotBeProbedIsLeftOut)
{
	// The first open, which is the probe's, fails with code 7 here. That costs only this camera:
	// the plug itself succeeds and no device is reported.
	ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(1, "Mono8", "PvCameraOpen 7 1")), ePvErrSuccess);
	ASSERT_GE(Plug(), 0) << LastErrorMessage();
	EXPECT_TRUE(Added().empty());
}

TEST_F(ProsillicaModuleTest, WithoutTheVendorLibraryThePlugFailsAndLeavesNothing)
{
	// The process id in the folder name keeps test runs at the same time from sharing it.
	const auto empty = std::filesystem::temp_directory_path() / ("pvapi-none-" + std::to_string(getpid()));
	std::filesystem::create_directories(empty / "Cameras");
	EXPECT_LT(Plug(empty.u16string()), 0);
	std::filesystem::remove_all(empty);
	NDeviceType type = 0;
	int bogus = 0;
	// The operations table is there even though the plug failed, so its entries must be callable
	// and refuse by themselves.
	ASSERT_NE(Ops().GetDeviceType, nullptr);
	EXPECT_EQ(Ops().GetDeviceType(&bogus, &type), N_E_INVALID_OPERATION);
	EXPECT_LAST_ERROR(N_E_INVALID_OPERATION, "VgxProsillica is not plugged", nullptr);
}

TEST_F(ProsillicaModuleTest, ALibraryWithoutTheVendorNamesFailsThePlug)
{
	// Any other library in its place: the process status stand-in.
	Dl_info info{};
	ASSERT_NE(dladdr(reinterpret_cast<void *>(&EnumDeviceDrivers), &info), 0);
	const auto folder = std::filesystem::temp_directory_path() / ("pvapi-other-" + std::to_string(getpid()));
	std::filesystem::create_directories(folder / "Cameras");
	std::filesystem::copy_file(info.dli_fname, folder / "Cameras" / "PvApi.so",
		std::filesystem::copy_options::overwrite_existing);
	// The file can be loaded this time but lacks the names looked up in it, which gives its own
	// error code. Nothing may be reported to the host before that lookup has succeeded.
	EXPECT_EQ(Plug(folder.u16string()), N_E_ENTRY_POINT_NOT_FOUND);
	std::filesystem::remove_all(folder);
	EXPECT_TRUE(Added().empty());
}

TEST_F(ProsillicaModuleTest, CamerasComeFromTheFileBesideTheLibrary)
{
	// The two sections are written differently on purpose of coverage: spaces around the equals
	// sign and after the comma in the first, none in the second. Both must be read alike.
	const auto folder = LibraryWithFile("[Camera]\nUniqueId = 7001\nName = Left\nModel = GE1050\n"
										"Serial = 11\nWidth = 4\nHeight = 2\nFormats = Mono16, Rgb24\n"
										"Rate = 0\n\n[Camera]\nUniqueId=7002\nName=Right\nModel=GE1050\n"
										"Serial=12\nWidth=4\nHeight=2\nFormats=Mono8\nRate=0\n");
	EXPECT_GE(Plug(folder), 0) << LastErrorMessage();
	const auto handles = Added();
	ASSERT_EQ(handles.size(), 2u);
	EXPECT_EQ(Text(Ops().GetDeviceDisplayNameA, handles[0]), "Prosillica Left");
	EXPECT_EQ(Text(Ops().GetDeviceIdA, handles[1]), "Prosillica GE1050 12");
	HNMediaFormat *arhFormats = nullptr;
	NInt count = 0;
	ASSERT_GE(Ops().GetCaptureDeviceFormats(handles[0], &arhFormats, &count), 0);
	// The file names Mono16 before Rgb24, yet 20 comes before 81, so cameras from a file get the
	// same probe order as those added by call.
	EXPECT_EQ(Subtypes(arhFormats, count), (std::vector<NUInt32>{20, 81}));
	NObjectFreeArray(arhFormats, count);
}

// Cameras of the file the library cannot show: a frame file missing, no
// picture size, no pixel format it can give, a number it cannot read, an
// unplug time beyond what its clock can count.  Each
// is left out, and the module reports it with the file and the reason when
// it is plugged; the usable one beside them is there.  The library prints
// nothing itself: the programs print every report already.
TEST_F(ProsillicaModuleTest, FileCamerasThatCannotBeUsedAreReportedWithTheReason)
{
	// Each row is the body of one [Camera] section and the reason expected for it. A star in a
	// reason marks where the folder of the library is filled in, since that is known only at run
	// time.
	const struct
	{
		const char *section;
		const char *reason;
	} cases[] = {
		{"UniqueId=7101\nName=Lost\nModel=GC\nSerial=1\nWidth=8\nHeight=5\nFormats=Mono8\nFrames=missing-frame.png\n",
			"cannot open *missing-frame.png"},
		{"UniqueId=7102\nName=NoSize\nModel=GC\nSerial=2\nFormats=Mono8\n",
			"it has no picture size: give Width and Height, or Frames"},
		{"UniqueId=7103\nName=Yuv\nModel=GC\nSerial=3\nWidth=8\nHeight=5\nFormats=Yuv422\n",
			"none of its Formats is one it can give (Mono8, Mono16, Rgb24, Rgb48)"},
		{"UniqueId=7104\nName=Wide\nModel=GC\nSerial=4\nWidth=eight\nHeight=5\nFormats=Mono8\n",
			"Width is not a number: eight"},
		{"UniqueId=7105\nName=Soon\nModel=GC\nSerial=5\nWidth=8\nHeight=5\nFormats=Mono8\nUnplug=soon\n",
			"Unplug is not a number: soon"},
		{"UniqueId=7106\nName=Never\nModel=GC\nSerial=6\nWidth=8\nHeight=5\nFormats=Mono8\nUnplug=1e300\n",
			"Unplug is out of range: 1e300"},
	};
	std::string ini;
	// The ids run from 7101 in table order, because the expected text is put together from the
	// row's index. A new row has to continue that numbering.
	for (const auto &c : cases) ini += std::string("[Camera]\n") + c.section;
	// One format the library cannot give does not rule a camera out as long as another is usable:
	// Yuv422 is passed over and Mono8 remains.
	ini += "[Camera]\nUniqueId=7107\nName=Here\nModel=GC\nSerial=5\nWidth=8\nHeight=5\nFormats=Yuv422,Mono8\n";
	const auto folder = LibraryWithFile(ini);
	const std::string file = scratch_.Path("Cameras/PvApi.ini");
	ReportedErrors reported;
	::testing::internal::CaptureStderr();
	// The result is kept and checked only after the captured output has been fetched. An ASSERT in
	// between would return from the test with stderr still captured.
	const NResult plugged = Plug(folder);
	const std::string printed = ::testing::internal::GetCapturedStderr();
	ASSERT_GE(plugged, 0) << LastErrorMessage();
	const auto handles = Added();
	ASSERT_EQ(handles.size(), 1u);
	EXPECT_EQ(Text(Ops().GetDeviceDisplayNameA, handles[0]), "Prosillica Here");
	const auto reports = reported.Take();
	// One report per unusable camera and none for the usable one, in the order of the file, which
	// the loop relies on.
	ASSERT_EQ(reports.size(), std::size(cases));
	for (size_t i = 0; i < std::size(cases); ++i)
	{
		EXPECT_EQ(reports[i].first, N_E_EXTERNAL);
		std::string reason = cases[i].reason;
		// The frame file's name is relative, so "cannot open *missing-frame.png" becomes the
		// scratch folder's Cameras path followed by missing-frame.png.
		if (const size_t star = reason.find('*'); star != std::string::npos)
			reason.replace(star, 1, scratch_.Path("Cameras") + "/");
		EXPECT_EQ(reports[i].second, "The GigE camera 710" + std::to_string(i + 1) + " in " + file +
				" was left out: " + reason);
	}
	EXPECT_EQ(printed.find("left out"), std::string::npos) << printed;
}

// A library without our way of asking why (a build of the vendor's) plugs
// all the same; its cameras that cannot be used are missing untold.
TEST_F(ProsillicaModuleTest, ALibraryThatCannotTellWhatItLeftOutStillPlugs)
{
	// The first camera has no picture size and is left out just as in the test above; the
	// difference is that nobody hears of it.
	const auto folder = LibraryWithFile("[Camera]\nUniqueId=7201\nName=NoSize\nModel=GC\nSerial=1\nFormats=Mono8\n"
										"[Camera]\nUniqueId=7202\nName=Here\nModel=GC\nSerial=2\nWidth=8\nHeight=5\n"
										"Formats=Mono8\n",
		PVAPI_PLAIN_FILE);
	ReportedErrors reported;
	ASSERT_GE(Plug(folder), 0) << LastErrorMessage();
	const auto handles = Added();
	ASSERT_EQ(handles.size(), 1u);
	EXPECT_EQ(Text(Ops().GetDeviceDisplayNameA, handles[0]), "Prosillica Here");
	EXPECT_TRUE(reported.Take().empty());
}

TEST_F(ProsillicaModuleTest, TheFileSetsTheRateAndTheFrameFiles)
{
	// Rate 0 never completes a frame; a frame file gives every frame its
	// picture, read here relative to the file's folder.
	const auto folder = LibraryWithFile("[Camera]\nUniqueId=1\nName=Fast\nModel=GC\nSerial=1\nWidth=8\nHeight=5\n"
										"Formats=Mono8\nRate=50\n"
										"[Camera]\nUniqueId=2\nName=Idle\nModel=GC\nSerial=2\nWidth=8\nHeight=5\n"
										"Formats=Mono8\nRate=0\n"
										"[Camera]\nUniqueId=3\nName=Shot\nModel=GC\nSerial=3\nWidth=0\nHeight=0\n"
										"Formats=Rgb24\nRate=50\nFrames=shot.png\n");
	// The seed makes the picture the same in each run. The file must be there before the module is
	// plugged, because a missing frame file leaves its camera out.
	ASSERT_EQ(std::system(("convert -size 6x4 -seed 5 plasma: -depth 8 PNG24:" + scratch_.Path("Cameras/shot.png") +
							  " >/dev/null 2>&1").c_str()),
		0);
	ASSERT_GE(Plug(folder), 0) << LastErrorMessage();
	const auto handles = Added();
	ASSERT_EQ(handles.size(), 3u);
	const auto expected = ImageMagickSamples(scratch_.Path("Cameras/shot.png"), "Rgb24", scratch_.Path("shot.rgb"));
	// Width and Height are 0 in the file, so the size comes from the picture: 6 * 4 pixels of 3
	// bytes are 72. This also catches a failed conversion before the samples are used.
	ASSERT_EQ(expected.size(), 6u * 4 * 3);
	for (size_t i = 0; i < handles.size(); ++i)
	{
		// The idle camera is meant to run into the timeout twice, so it waits only 50 ms each
		// time. The others get 5 seconds, so that a slow machine does not fail them.
		ProsillicaSetFrameWait(i == 1 ? 50 : 5000);
		ASSERT_GE(Ops().StartCameraCapturing(handles[i], nullptr, nullptr), 0) << LastErrorMessage();
		// The second read shows that the single picture is given again, and that the idle camera
		// times out again rather than only once.
		for (int read = 0; read < 2; ++read)
		{
			HNImage hImage = nullptr;
			const NResult result = Ops().GetCameraFrame(handles[i], &hImage, nullptr);
			if (i == 0)
				EXPECT_TRUE(HoldsSomeFrame(hImage, npfGrayscale));
			else if (i == 1)
				EXPECT_EQ(result, N_E_TIMEOUT);
			else
				EXPECT_TRUE(HoldsSamples(hImage, expected, false));
			NObjectFree(hImage);
		}
		EXPECT_GE(Ops().StopCameraCapturing(handles[i], nullptr), 0);
	}
	// The wait belongs to the module as a whole and not to a handle, so it must not be left short
	// for whatever runs next.
	ProsillicaSetFrameWait(5000);
}

TEST_F(ProsillicaModuleTest, ACameraGoesAtTheFilesUnplugTime)
{
	const auto folder = LibraryWithFile("[Camera]\nUniqueId=1\nName=Stays\nModel=GC\nSerial=1\nWidth=8\nHeight=5\n"
										"Formats=Mono8\nRate=0\n"
										"[Camera]\nUniqueId=2\nName=Goes\nModel=GC\nSerial=2\nWidth=8\nHeight=5\n"
										"Formats=Mono8\nRate=0\nUnplug=1.5\n");
	ASSERT_GE(Plug(folder), 0) << LastErrorMessage();
	// Four reports are two added ones and the lost and removed pair of the second camera. They are
	// waited for because the last two come only when the unplug time has passed.
	const auto reports = Reports(4);
	ASSERT_EQ(reports.size(), 4u);
	using Log = std::vector<std::pair<std::string, NModuleDeviceHandle>>;
	// Devices are added in the order of the file, so the second report belongs to the camera with
	// the Unplug entry.
	const NModuleDeviceHandle hGoes = reports[1].second;
	EXPECT_EQ(reports, (Log{{"added", reports[0].second}, {"added", hGoes}, {"lost", hGoes}, {"removed", hGoes}}));
	EXPECT_EQ(Text(Ops().GetDeviceDisplayNameA, reports[0].second), "Prosillica Stays");
	NDeviceType type = 0;
	EXPECT_EQ(Ops().GetDeviceType(hGoes, &type), N_E_ARGUMENT);
}

// A capture stopped on one thread while its camera is unplugged on another.
class ProsillicaStopRaceTest : public ProsillicaModuleTest
{
protected:
	static NResult CountChange(NModuleDeviceHandle, void *pParam)
	{
		// The counter is atomic because the callback may run on the stopping thread or on the
		// unplugging one.
		++*static_cast<std::atomic<int> *>(pParam);
		return N_OK;
	}
};

// Whichever comes first ends the capture with one callback; the other finds
// the capture over, or the device gone.  Neither waits for ever, and neither
// touches the device once the other has destroyed it.
TEST_F(ProsillicaStopRaceTest, AStopMeetingAnUnplugEndsTheCaptureOnce)
{
	// The module is plugged while there are no cameras, so each round's device arrives through a
	// link event.
	ASSERT_GE(Plug(), 0) << LastErrorMessage();
	// If the two threads block each other the joins below never return; the watchdog puts a limit
	// of 60 seconds on all rounds together.
	KitTest::Watchdog watchdog("a stop meeting an unplug", std::chrono::seconds(60));
	for (tPvUint32 round = 0; round < 200; ++round)
	{
		SCOPED_TRACE(round);
		// Ids run from 1000 to 1199, so no round meets the id of a camera removed before.
		const tPvUint32 uniqueId = 1000 + round;
		ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(uniqueId, "Mono8")), ePvErrSuccess);
		const auto handles = Added();
		ASSERT_EQ(handles.size(), 1u);
		std::atomic<int> changes{0};
		// The counter's address serves twice: as the object that owns the capture, which the stop
		// must name again, and as the parameter CountChange receives.
		HNDevice hObject = reinterpret_cast<HNDevice>(&changes);
		ASSERT_GE(Ops().StartCameraCapturing(handles[0], CountChange, hObject), 0) << LastErrorMessage();
		std::atomic<int> ready{0};
		// Each thread announces itself and then spins until the other has done so too. Both calls
		// thus start as close together as possible; without this, thread start-up time would
		// nearly fix the order.
		auto meet = [&ready] {
			++ready;
			while (ready < 2) std::this_thread::yield();
		};
		NResult stopped = N_OK;
		std::thread stopper([&] {
			meet();
			// A plain variable is enough, since it is read only after this thread has been joined.
			stopped = Ops().StopCameraCapturing(handles[0], hObject);
		});
		std::thread unplugger([&] {
			meet();
			EXPECT_EQ(PvTestRemoveCamera(uniqueId), ePvErrSuccess);
		});
		stopper.join();
		unplugger.join();
		// N_OK means the device was still there when the stop came; N_E_ARGUMENT means the unplug
		// had already taken it away and the handle is unknown.
		EXPECT_TRUE(stopped == N_OK || stopped == N_E_ARGUMENT) << stopped;
		// The start counts 1 and the end counts 1. A total of 3 would mean that both threads ended
		// the capture, and 1 that neither told the owner.
		EXPECT_EQ(changes, 2) << "the start and one end";
		Host::Take();
	}
}

// Nothing is added to the fixture; the class gives these tests their own suite name.
class ProsillicaCaptureTest : public ProsillicaCaptureFixture
{
};

TEST_F(ProsillicaCaptureTest, TheCameraManagerHandsOutThePatternInEveryFormat)
{
	const struct
	{
		const char *format;
		NPixelFormat pixelFormat;
	} cases[] = {{"Mono8", npfGrayscale}, {"Mono16", npfGrayscale16U}, {"Rgb24", npfRgb}, {"Rgb48", npfRgb16U}};
	// The cameras get ids 100 to 103 in table order, and the loop below takes camera i of the
	// manager to be the one with id 100 + i.
	for (tPvUint32 i = 0; i < 4; ++i)
		ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)CameraDescription(100 + i, cases[i].format)), ePvErrSuccess);
	ASSERT_GE(CameraManInitialize(), 0) << LastErrorMessage();
	NInt count = 0;
	ASSERT_GE(CameraManGetCameraCount(&count), 0);
	ASSERT_EQ(count, 4);
	for (NInt i = 0; i < 4; ++i)
	{
		HCamera hCamera = nullptr;
		ASSERT_GE(CameraManGetCamera(i, &hCamera), 0);
		ASSERT_GE(CameraStartCapturing(hCamera), 0) << LastErrorMessage();
		// Frames come only when the test completes them, so their numbers are known. Both are
		// completed before the first read and both must be kept, to be read as frame 0 and then
		// frame 1.
		ASSERT_EQ(PvTestCompleteFrames(100 + static_cast<tPvUint32>(i), 2, ePvErrSuccess), ePvErrSuccess);
		for (unsigned k = 0; k < 2; ++k)
		{
			HNImage hImage = nullptr;
			ASSERT_GE(CameraGetFrame(hCamera, &hImage), 0) << LastErrorMessage();
			EXPECT_TRUE(HoldsFrame(hImage, cases[i].pixelFormat, k)) << cases[i].format;
			NObjectFree(hImage);
		}
		EXPECT_GE(CameraStopCapturing(hCamera), 0);
	}
}

TEST_F(ProsillicaCaptureTest, FramesFromPngFilesInEveryFormat)
{
	// A colour file and a 16-bit grey one, shown in turn.
	KitTest::ScratchFolder scratch;
	const std::string colour = scratch.Path("colour.png"), grey = scratch.Path("grey.png");
	ASSERT_EQ(std::system(("convert -size 8x5 -seed 3 plasma: -depth 8 PNG24:" + colour + " >/dev/null 2>&1").c_str()), 0);
	ASSERT_EQ(std::system(("convert -size 8x5 -seed 4 plasma: -colorspace gray -depth 16 PNG:" + grey +
							  " >/dev/null 2>&1").c_str()),
		0);
	// Frames takes a comma-separated list, and its order is the order in which the pictures are
	// shown.
	const std::string frames = colour + "," + grey;
	const char *formats[] = {"Mono8", "Mono16", "Rgb24", "Rgb48"};
	for (tPvUint32 i = 0; i < 4; ++i)
	{
		tPvTestCamera camera = CameraDescription(200 + i, formats[i]);
		// The description only points into the string, so frames has to stay alive and unchanged
		// while cameras are added.
		camera.Frames = frames.c_str();
		ASSERT_EQ(PvTestAddCamera(&camera), ePvErrSuccess);
	}
	// The next two cameras are refused when they are added, one for a file that does not exist and
	// one for asking for width 7 with a picture that is 8 wide. The count of 4 further down
	// confirms that neither is listed.
	tPvTestCamera unreadable = CameraDescription(300, "Mono8");
	unreadable.Frames = "/nonexistent/frame.png";
	EXPECT_EQ(PvTestAddCamera(&unreadable), ePvErrBadParameter);
	tPvTestCamera otherSize = CameraDescription(301, "Mono8");
	otherSize.Width = 7;
	otherSize.Frames = colour.c_str();
	EXPECT_EQ(PvTestAddCamera(&otherSize), ePvErrBadParameter);

	ASSERT_GE(CameraManInitialize(), 0) << LastErrorMessage();
	NInt count = 0;
	ASSERT_GE(CameraManGetCameraCount(&count), 0);
	ASSERT_EQ(count, 4);
	for (NInt i = 0; i < 4; ++i)
	{
		// Formats at odd positions, Mono16 and Rgb48, have 16-bit samples.
		const bool wide = i % 2 == 1;
		HCamera hCamera = nullptr;
		ASSERT_GE(CameraManGetCamera(i, &hCamera), 0);
		ASSERT_GE(CameraStartCapturing(hCamera), 0) << LastErrorMessage();
		ASSERT_EQ(PvTestCompleteFrames(200 + static_cast<tPvUint32>(i), 2, ePvErrSuccess), ePvErrSuccess);
		// The first frame shows the colour file and the second the grey one, so each file is
		// converted to each format: colour to grey, grey to colour, and between 8 and 16 bits.
		for (const std::string &png : {colour, grey})
		{
			HNImage hImage = nullptr;
			ASSERT_GE(CameraGetFrame(hCamera, &hImage), 0) << LastErrorMessage();
			const auto expected = ImageMagickSamples(png, formats[i], scratch.Path("expected"));
			EXPECT_TRUE(HoldsSamples(hImage, expected, wide)) << formats[i] << " " << png;
			NObjectFree(hImage);
		}
		EXPECT_GE(CameraStopCapturing(hCamera), 0);
	}
}

TEST_F(ProsillicaCaptureTest, AReaderBehindGetsTheTwoNewestFrames)
{
	HNDevice hDevice = OnlyDevice(CameraDescription(1, "Mono8"));
	ASSERT_GE(NCaptureDeviceStartCapturing(hDevice), 0) << LastErrorMessage();
	// Frames 0, 1 and 2 arrive with nobody reading, and only two are kept. Frame 0 is the one
	// dropped, and the others are read oldest first.
	ASSERT_EQ(PvTestCompleteFrames(1, 3, ePvErrSuccess), ePvErrSuccess);
	for (unsigned k : {1u, 2u})
	{
		HNImage hImage = Frame(hDevice);
		EXPECT_TRUE(HoldsFrame(hImage, npfGrayscale, k));
		NObjectFree(hImage);
	}
	// Both slots are empty now: the next read waits, here only briefly.
	ProsillicaSetFrameWait(20);
	EXPECT_EQ(Frame(hDevice, N_E_TIMEOUT), nullptr);
	EXPECT_GE(NCaptureDeviceStopCapturing(hDevice), 0);
}

TEST_F(ProsillicaCaptureTest, DataMissingWakesNobodyAndTheFrameCirculates)
{
	HNDevice hDevice = OnlyDevice(CameraDescription(1, "Mono8"));
	ASSERT_GE(NCaptureDeviceStartCapturing(hDevice), 0) << LastErrorMessage();
	// These completions give the reader neither an image nor an error: the read below simply times
	// out, unlike a lost frame, which is reported.
	ASSERT_EQ(PvTestCompleteFrames(1, 4, ePvErrDataMissing), ePvErrSuccess);
	ProsillicaSetFrameWait(20);
	EXPECT_EQ(Frame(hDevice, N_E_TIMEOUT), nullptr);
	ProsillicaSetFrameWait(5000);
	// Four frames have come back incomplete by now. This one can complete only if they were given
	// back to the camera, and it still holds pattern 0, as incomplete frames do not advance the
	// pattern.
	ASSERT_EQ(PvTestCompleteFrames(1, 1, ePvErrSuccess), ePvErrSuccess);
	HNImage hImage = Frame(hDevice);
	EXPECT_TRUE(HoldsFrame(hImage, npfGrayscale, 0));
	NObjectFree(hImage);
}

TEST_F(ProsillicaCaptureTest, AFailedFrameReachesTheNextReadOnce)
{
	HNDevice hDevice = OnlyDevice(CameraDescription(1, "Mono8"));
	ASSERT_GE(NCaptureDeviceStartCapturing(hDevice), 0) << LastErrorMessage();
	ASSERT_EQ(PvTestCompleteFrames(1, 1, ePvErrDataLost), ePvErrSuccess);
	// The failure is kept until somebody reads, and arrives as that read's error. Its call stack
	// names the frame callback, where the loss was noticed, and not the read.
	EXPECT_EQ(Frame(hDevice, N_E_EXTERNAL), nullptr);
	EXPECT_EQ(KitTest::ErrorCallStack(NErrorGetLast()), "   at VgxProsillicaFrameCallback");
	// The error has been used up, so capturing goes on without a restart and the next read gets a
	// good frame.
	ASSERT_EQ(PvTestCompleteFrames(1, 1, ePvErrSuccess), ePvErrSuccess);
	HNImage hImage = Frame(hDevice);
	EXPECT_TRUE(HoldsFrame(hImage, npfGrayscale, 0));
	NObjectFree(hImage);
}

TEST_F(ProsillicaCaptureTest, AnUnpluggedCameraGivesNoImageAndIsRemoved)
{
	HNDevice hDevice = OnlyDevice(CameraDescription(1, "Mono8"));
	ASSERT_GE(NCaptureDeviceStartCapturing(hDevice), 0) << LastErrorMessage();
	// The frames learn of the loss before the link event comes.
	ASSERT_EQ(PvTestCompleteFrames(1, 3, ePvErrUnplugged), ePvErrSuccess);
	EXPECT_EQ(Frame(hDevice), nullptr);
	EXPECT_EQ(Frame(hDevice), nullptr);
	// The owner may still stop in the usual way after the camera has gone; that must not be an
	// error.
	EXPECT_GE(NCaptureDeviceStopCapturing(hDevice), 0);
	// A manager without automatic updates keeps the device, unavailable.
	ASSERT_EQ(PvTestRemoveCamera(1), ePvErrSuccess);
	// Starting from NTrue shows that the answer was really written.
	NBool available = NTrue;
	EXPECT_GE(NDeviceIsAvailable(hDevice, &available), 0);
	EXPECT_FALSE(available);
}

// A camera that went captures no more, before any frame is taken and while
// its device is still listed; a start then opens the camera anew.
TEST_F(ProsillicaCaptureTest, AnUnpluggedCameraIsNotCapturingAndCanStartAgain)
{
	HNDevice hDevice = OnlyDevice(CameraDescription(1, "Mono8"));
	ASSERT_GE(NCaptureDeviceStartCapturing(hDevice), 0) << LastErrorMessage();
	NBool capturing = NFalse;
	EXPECT_GE(NCaptureDeviceIsCapturing(hDevice, &capturing), 0);
	EXPECT_TRUE(capturing);
	ASSERT_EQ(PvTestCompleteFrames(1, 3, ePvErrUnplugged), ePvErrSuccess);
	// No frame has been read since the loss, so the state must change by the frames' completion
	// alone and not as a side effect of a read.
	EXPECT_GE(NCaptureDeviceIsCapturing(hDevice, &capturing), 0) << LastErrorMessage();
	EXPECT_FALSE(capturing);
	// Here the camera answers again.
	ASSERT_GE(NCaptureDeviceStartCapturing(hDevice), 0) << LastErrorMessage();
	EXPECT_GE(NCaptureDeviceIsCapturing(hDevice, &capturing), 0);
	EXPECT_TRUE(capturing);
	// The new capture counts from the beginning, so its first frame holds pattern 0 again.
	ASSERT_EQ(PvTestCompleteFrames(1, 1, ePvErrSuccess), ePvErrSuccess);
	HNImage hImage = Frame(hDevice);
	EXPECT_TRUE(HoldsFrame(hImage, npfGrayscale, 0));
	NObjectFree(hImage);
	EXPECT_GE(NCaptureDeviceStopCapturing(hDevice), 0);
}

// Frames taken before a stop or a format change are never handed out after
// it, whether the reader was behind or not: the first frame read afterwards
// is the new acquisition's first, in its format.
TEST_F(ProsillicaCaptureTest, NoFrameOfAnEndedAcquisitionIsHandedOutAfterIt)
{
	// Each row ends the running acquisition in one way: by a stop, by a format change, or by both.
	// The last field is the format the first frame afterwards must have.
	const struct
	{
		const char *name;
		bool stop;
		bool otherFormat;
		NPixelFormat after;
	} cases[] = {
		{"started again", true, false, npfGrayscale},
		{"started again in another format", true, true, npfRgb},
		{"given another format while capturing", false, true, npfRgb},
	};
	HNDevice hDevice = OnlyDevice(CameraDescription(1, "Rgb24,Mono8"));
	HNMediaFormat *arhFormats = nullptr;
	NInt count = 0;
	ASSERT_GE(NCaptureDeviceGetFormats(hDevice, &arhFormats, &count), 0);
	ASSERT_EQ(count, 2);
	// The module's order puts Rgb24 before Mono8. The two handles are borrowed from the array,
	// which is therefore freed only after the loop.
	const HNMediaFormat hRgb = arhFormats[0], hMono = arhFormats[1];
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		// The round before may have left the camera in Rgb24, so each round sets its starting
		// format itself.
		ASSERT_GE(NCaptureDeviceSetCurrentFormat(hDevice, hMono), 0) << LastErrorMessage();
		ASSERT_GE(NCaptureDeviceStartCapturing(hDevice), 0) << LastErrorMessage();
		// Two frames come; the reader takes one and leaves the other.
		ASSERT_EQ(PvTestCompleteFrames(1, 2, ePvErrSuccess), ePvErrSuccess);
		// This takes frame 0 and leaves frame 1 waiting, the one that must not turn up later.
		HNImage hImage = Frame(hDevice);
		EXPECT_TRUE(HoldsFrame(hImage, npfGrayscale, 0));
		NObjectFree(hImage);
		if (c.stop)
		{
			EXPECT_GE(NCaptureDeviceStopCapturing(hDevice), 0);
		}
		// In the last case there is no stop, so the format is set on a running capture and has to
		// discard the waiting frame by itself.
		if (c.otherFormat)
		{
			ASSERT_GE(NCaptureDeviceSetCurrentFormat(hDevice, hRgb), 0) << LastErrorMessage();
		}
		if (c.stop)
		{
			ASSERT_GE(NCaptureDeviceStartCapturing(hDevice), 0) << LastErrorMessage();
		}
		ASSERT_EQ(PvTestCompleteFrames(1, 1, ePvErrSuccess), ePvErrSuccess);
		hImage = Frame(hDevice);
		// A frame left over would be grey with pattern 1. Where the format changed it fails on the
		// format; where it did not, only the pattern number gives it away.
		EXPECT_TRUE(HoldsFrame(hImage, c.after, 0));
		NObjectFree(hImage);
		EXPECT_GE(NCaptureDeviceStopCapturing(hDevice), 0);
	}
	NObjectFreeArray(arhFormats, count);
}

TEST_F(ProsillicaCaptureTest, AFormatSetWhileCapturingRestartsTheCamera)
{
	HNDevice hDevice = OnlyDevice(CameraDescription(1, "Rgb48,Rgb24,Mono8"));
	ASSERT_GE(NCaptureDeviceStartCapturing(hDevice), 0) << LastErrorMessage();
	// It starts in the first format its description lists.
	EXPECT_STREQ(PvTestPixelFormat(1), "Rgb48");
	HNMediaFormat *arhFormats = nullptr;
	NInt count = 0;
	ASSERT_GE(NCaptureDeviceGetFormats(hDevice, &arhFormats, &count), 0);
	ASSERT_EQ(count, 3);
	// In the module's order the list is Rgb48, Rgb24, Mono8, so index 1 is Rgb24, as the pixel
	// format read back below confirms.
	ASSERT_GE(NCaptureDeviceSetCurrentFormat(hDevice, arhFormats[1]), 0) << LastErrorMessage();
	// The formats can be freed at once although the device goes on capturing in one of them.
	NObjectFreeArray(arhFormats, count);
	EXPECT_STREQ(PvTestPixelFormat(1), "Rgb24");
	NBool capturing = NFalse;
	EXPECT_GE(NCaptureDeviceIsCapturing(hDevice, &capturing), 0);
	EXPECT_TRUE(capturing);

	// The size matches the camera's 8 by 5, so the subtype 81 is all that differs from a listed
	// format, and it alone must cause the refusal.
	HNVideoFormat hUnlisted = nullptr;
	ASSERT_GE(NVideoFormatCreate(&hUnlisted), 0);
	NMediaFormatSetMediaSubtype(hUnlisted, 81);
	NVideoFormatSetWidth(hUnlisted, 8);
	NVideoFormatSetHeight(hUnlisted, 5);
	EXPECT_EQ(NCaptureDeviceSetCurrentFormat(hDevice, hUnlisted), N_E_NOT_SUPPORTED);
	EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, "Specified format is not supported!", nullptr);
	NObjectFree(hUnlisted);

	// The refused format must leave the capture as it was: the next frame is still in Rgb24, and
	// it is the first since the restart.
	ASSERT_EQ(PvTestCompleteFrames(1, 1, ePvErrSuccess), ePvErrSuccess);
	HNImage hImage = Frame(hDevice);
	EXPECT_TRUE(HoldsFrame(hImage, npfRgb, 0));
	NObjectFree(hImage);
}


}

} // namespace ProsillicaCases
