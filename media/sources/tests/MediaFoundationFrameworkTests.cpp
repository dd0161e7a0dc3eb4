/*
 * Checks a Media Foundation framework object from the outside: listing devices, opening files,
 * refusing URLs, rejecting bad arguments and reporting device removals. Camera tests register a
 * simulated device with the backend first, then list devices and inspect the sources that come
 * back. Many failure checks compare the recorded last error as well as the returned code, so
 * message text and parameter name count as behaviour. The last test does without the fixture
 * because it needs a framework that cannot load.
 */
#include <gtest/gtest.h>
#include <KitTest.h>

#include "MediaFoundationFramework.h"
#include "MediaSourceTestSupport.h"

#include <NMediaBackend.h>
#include <NMemory.h>
#include <NPlatformUser32.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace MediaFoundationFrameworkCases
{

namespace
{

// Each UTF-16 unit becomes one char, so the result is right only for ASCII text such as the device
// names used here.
std::string Narrow(const std::u16string &text)
{
	return std::string(text.begin(), text.end());
}

std::string DisplayName(IMediaSource *source)
{
	char buffer[128];
	EXPECT_GE(source->GetDisplayNameA(buffer, sizeof buffer), 0);
	return buffer;
}

std::string Id(IMediaSource *source)
{
	char buffer[128];
	EXPECT_GE(source->GetIdA(buffer, sizeof buffer), 0);
	return buffer;
}

using MediaFoundationFrameworkTest = MediaSourceTest::MediaFoundationFixture;

TEST_F(MediaFoundationFrameworkTest, WithoutCamerasThereAreNoDevices)
{
	EXPECT_TRUE(Devices(nmtVideo).empty());
	EXPECT_TRUE(Devices(nmtAudio).empty());
}

TEST_F(MediaFoundationFrameworkTest, TunersAreSkippedAndOtherNamesListed)
{
	std::string clip = MediaSourceTest::Clip("device30.mkv", "-f lavfi -i testsrc=size=160x120:rate=30 -t 0.2 -c:v mjpeg");
	ASSERT_FALSE(clip.empty());
	// Both names contain "BDA", yet only "USB BDA Tuner" is dropped, so two registrations must
	// give a list of one.
	ASSERT_EQ(NMediaBackendAddSimulatedDevice(1, u"v4l2#/dev/video1#", u"USB BDA Tuner", clip.c_str()), 0);
	ASSERT_EQ(NMediaBackendAddSimulatedDevice(1, u"v4l2#/dev/video10#", u"BDA Cam", clip.c_str()), 0);
	auto devices = Devices(nmtVideo);
	ASSERT_EQ(devices.size(), 1u);
	EXPECT_EQ(Id(devices[0].get()), "v4l2#/dev/video10#");
	EXPECT_EQ(DisplayName(devices[0].get()), "BDA Cam");
	// Any media type but video asks for microphones.
	EXPECT_TRUE(Devices(static_cast<NMediaType>(3)).empty());
}

TEST_F(MediaFoundationFrameworkTest, DeviceSourcesServeOneMediaTypeAtATime)
{
	std::string clip = MediaSourceTest::Clip("device30.mkv", "-f lavfi -i testsrc=size=160x120:rate=30 -t 0.2 -c:v mjpeg");
	ASSERT_EQ(NMediaBackendAddSimulatedDevice(1, u"v4l2#/dev/video4#", u"Cam", clip.c_str()), 0);
	auto devices = Devices(nmtVideo);
	ASSERT_EQ(devices.size(), 1u);
	void *native = nullptr;
	EXPECT_EQ(devices[0]->CreateNativeSource(nullptr, 3, &native), N_E_NOT_IMPLEMENTED);
	EXPECT_EQ(devices[0]->CreateNativeSource(nullptr, nmtVideo, nullptr), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "ppNode is invalid", "ppNode");
	// The native source comes back as a void pointer with a reference the caller owns, hence the
	// Release below.
	ASSERT_EQ(devices[0]->CreateNativeSource(nullptr, nmtVideo, &native), N_OK);
	static_cast<IMFMediaSource *>(native)->Release();
}

TEST_F(MediaFoundationFrameworkTest, UrlsAreNotSupported)
{
	// The bogus non-null start value proves that the failing call itself writes null.
	IMediaSource *source = reinterpret_cast<IMediaSource *>(1);
	EXPECT_EQ(framework_->CreateSourceFromUrlW(u"rtsp://127.0.0.1/x", 0, &source), N_E_NOT_SUPPORTED);
	EXPECT_EQ(source, nullptr);
	EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, "Source creation from Url is not supported by Media Foundation", nullptr);
	EXPECT_EQ(framework_->CreateSourceFromUrlA("rtsp://127.0.0.1/x", 0, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "ppSource is NULL", "ppSource");
	NBool supported = NTrue;
	ASSERT_EQ(framework_->IsUrlSupported(&supported), N_OK);
	EXPECT_FALSE(supported);
	EXPECT_EQ(framework_->IsUrlSupported(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pResult is NULL", "pResult");
}

TEST_F(MediaFoundationFrameworkTest, FileSourcesOpenThroughTheResolver)
{
	IMediaSource *source = nullptr;
	// Creating the source succeeds without the file; the failure surfaces only when the native
	// source is requested.
	ASSERT_EQ(framework_->CreateSourceFromFileA("missing.mp4", 0, &source), N_OK);
	std::unique_ptr<IMediaSource> owned(source);
	EXPECT_EQ(Id(source), "missing.mp4");
	void *native = nullptr;
	EXPECT_LT(source->CreateNativeSource(nullptr, nmtVideo, &native), 0);
	EXPECT_EQ(MediaSourceTest::CallSite(), "   at IMFSourceResolver::CreateObjectFromURL");
	EXPECT_EQ(native, nullptr);
}

TEST_F(MediaFoundationFrameworkTest, ReaderArgumentsAreChecked)
{
	IMediaReader *reader = reinterpret_cast<IMediaReader *>(1);
	EXPECT_EQ(framework_->CreateReader(nullptr, nmtVideo, 0, &reader), N_E_ARGUMENT_NULL);
	EXPECT_EQ(reader, nullptr);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pSource is NULL", "pSource");
}

// Records the names the removal callbacks were called with.
struct Removals
{
	std::mutex mutex;
	std::condition_variable changed;
	std::vector<std::string> names;

	// Finds its object through pParam, so a Removals must outlive its registration.
	static void Callback(const NWChar *szDeviceName, void *pParam)
	{
		auto *self = static_cast<Removals *>(pParam);
		std::lock_guard<std::mutex> lock(self->mutex);
		self->names.push_back(Narrow(szDeviceName));
		self->changed.notify_all();
	}

	// Blocks until at least count names have arrived, then returns a copy taken under the lock.
	// There is no timeout, so wait only for removals that are sure to be reported.
	std::vector<std::string> WaitFor(size_t count)
	{
		std::unique_lock<std::mutex> lock(mutex);
		changed.wait(lock, [&] { return names.size() >= count; });
		return names;
	}
};

TEST_F(MediaFoundationFrameworkTest, ARemovalReachesEveryCallbackWithItsName)
{
	Removals first, second, removed;
	// The three registrations share one function and differ only in pParam, so removal has to
	// match on the pair. The one taken out sits between the others, which must both keep working.
	ASSERT_EQ(MediaFoundationAddDeviceRemovedCallback(Removals::Callback, &first), N_OK);
	ASSERT_EQ(MediaFoundationAddDeviceRemovedCallback(Removals::Callback, &removed), N_OK);
	ASSERT_EQ(MediaFoundationAddDeviceRemovedCallback(Removals::Callback, &second), N_OK);
	ASSERT_EQ(MediaFoundationRemoveDeviceRemovedCallback(Removals::Callback, &removed), N_OK);
	// Arrivals are not removals.
	ASSERT_TRUE(NUser32BroadcastDeviceChangeForTesting(DBT_DEVICEARRIVAL, u"v4l2#/dev/video5#"));
	ASSERT_TRUE(NUser32BroadcastDeviceChangeForTesting(DBT_DEVICEREMOVECOMPLETE, u"v4l2#/dev/video7#"));
	// Comparing the whole list also covers the arrival: had video5 been passed on, it would appear
	// here beside video7.
	EXPECT_EQ(first.WaitFor(1), std::vector<std::string>{"v4l2#/dev/video7#"});
	EXPECT_EQ(second.WaitFor(1), std::vector<std::string>{"v4l2#/dev/video7#"});
	EXPECT_TRUE(removed.names.empty());
	EXPECT_EQ(MediaFoundationAddDeviceRemovedCallback(nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pCallback is NULL", "pCallback");
	// The registrations point at locals of this test, so they must go before those are destroyed.
	MediaFoundationRemoveDeviceRemovedCallback(Removals::Callback, &first);
	MediaFoundationRemoveDeviceRemovedCallback(Removals::Callback, &second);
}

TEST(MediaFoundationFrameworkBinding, WithoutMfplatThereIsNoFrameworkAndNoFailure)
{
	// An empty directory offers nothing to load, and Create answers N_OK with a null framework.
	// Callers therefore have to test the pointer as well as the result.
	std::filesystem::path empty = MediaSourceTest::ScratchDirectory() / "no-framework";
	std::filesystem::create_directories(empty);
	IMediaFramework *framework = reinterpret_cast<IMediaFramework *>(1);
	EXPECT_EQ(MediaFoundationFramework::Create(empty.u16string().c_str(), &framework), N_OK);
	EXPECT_EQ(framework, nullptr);
	EXPECT_EQ(MediaFoundationFramework::Create(nullptr, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "ppFramework is NULL", "ppFramework");
}

}

} // namespace MediaFoundationFrameworkCases
