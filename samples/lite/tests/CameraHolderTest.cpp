// The camera holder and its capture thread over the simulated GigE camera
// library, with a listener of the test's own in place of a page.

#include "CameraHolder.h"
#include "GuiTestSupport.h"
#include <KitTest.h>
#include <KitWatchdog.h>
#include <NCameraMan.h>
#include <NCore.h>
#include <NMediaFormat.h>
#include <NImage.h>
#include <PvApi.h>
#include <wxNCameras.h>
#include <wxNStatics.h>
#include <wx/init.h>
#include <wx/log.h>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace CameraHolderCases
{

using namespace Tessivar;
using namespace Tessivar::Samples;
using DeviceManager::wxCamera;
using DeviceManager::wxCameraMan;
using Images::wxNImage;

namespace
{

tPvTestCamera Camera(tPvUint32 uniqueId, tPvUint32 width, tPvUint32 height, tPvUint32 rate)
{
	tPvTestCamera camera{};
	camera.UniqueId = uniqueId;
	camera.Name = "Desk";
	camera.Model = "GC650";
	camera.Serial = "02-2150A";
	camera.Width = width;
	camera.Height = height;
	camera.Formats = "Mono8";
	camera.Rate = rate;
	return camera;
}

// Stands for a page: takes frames on the capture thread and hands them to
// the test, counting those not yet consumed.
class Listener
{
public:
	static void Callback(wxNImage *pFrame, void *pContext)
	{
		auto *self = static_cast<Listener *>(pContext);
		const std::lock_guard<std::mutex> locked(self->mutex_);
		self->frames_.emplace_back(pFrame);
		++self->inFlight_;
		if (self->inFlight_ > self->mostInFlight_) self->mostInFlight_ = self->inFlight_;
		self->arrived_.notify_all();
	}

	void Listen(CameraHolder &holder) { holder.Listen(Callback, this); }

	// The next frame given to the listener, waiting for it.
	std::unique_ptr<wxNImage> Next()
	{
		std::unique_lock<std::mutex> locked(mutex_);
		arrived_.wait(locked, [this] { return !frames_.empty(); });
		std::unique_ptr<wxNImage> frame = std::move(frames_.front());
		frames_.pop_front();
		return frame;
	}

	// What a page does with a frame: its handler shows it, then its idle time
	// consumes it.
	void Consume(CameraHolder &holder)
	{
		{
			const std::lock_guard<std::mutex> locked(mutex_);
			--inFlight_;
		}
		holder.FrameHandled();
		holder.FrameConsumed();
	}

	size_t Waiting()
	{
		const std::lock_guard<std::mutex> locked(mutex_);
		return frames_.size();
	}

	int MostInFlight()
	{
		const std::lock_guard<std::mutex> locked(mutex_);
		return mostInFlight_;
	}

private:
	std::mutex mutex_;
	std::condition_variable arrived_;
	std::deque<std::unique_ptr<wxNImage>> frames_;
	int inFlight_ = 0;
	int mostInFlight_ = 0;
};

// Starts capturing on the holder's first camera, which completes frames only
// when the test asks, and takes one frame through listener.
void CaptureOneFrame(CameraHolder &holder, Listener &listener)
{
	holder.camera = wxCameraMan::GetCameras()->Get(0);
	listener.Listen(holder);
	holder.StartCapture(holder.camera);
	ASSERT_EQ(PvTestCompleteFrames(1, 1, ePvErrSuccess), ePvErrSuccess);
	listener.Next();
	listener.Consume(holder);
}

class CameraHolderTest : public ::testing::Test
{
protected:
	void SetUp() override { PvTestReset(); }
	void TearDown() override { PvTestReset(); }

	// The holder's cameras come from those added before it.
	wxCamera *CameraAt(NInt index) { return wxCameraMan::GetCameras()->Get(index); }

	static bool IsCapturing(wxCamera *pCamera)
	{
		NBool value = NFalse;
		EXPECT_GE(CameraIsCapturing(pCamera->GetHandle(), &value), 0);
		return value != NFalse;
	}
};

TEST_F(CameraHolderTest, FramesNobodyListensForGoAtOnceAndAListenerGetsTheNext)
{
	ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)Camera(1, 8, 5, 200)), ePvErrSuccess);
	CameraHolder holder;
	ASSERT_EQ(wxCameraMan::GetCameras()->GetCount(), 1);
	holder.camera = CameraAt(0);
	holder.StartCapture(holder.camera);
	EXPECT_TRUE(IsCapturing(holder.camera));
	// Without a listener the thread only takes and frees frames (the leak
	// checker sees any it keeps); it never waits, so a listener that comes
	// later is served at once.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	Listener listener;
	listener.Listen(holder);
	const std::unique_ptr<wxNImage> frame = listener.Next();
	EXPECT_EQ(frame->GetWidth(), 8u);
	EXPECT_EQ(frame->GetHeight(), 5u);
	holder.Listen(nullptr, nullptr);
	holder.StopCapture();
	EXPECT_FALSE(holder.IsCapturing());
	EXPECT_FALSE(IsCapturing(holder.camera));
	EXPECT_EQ(holder.camera, CameraAt(0));
}

TEST_F(CameraHolderTest, ASecondFrameComesOnlyAfterThePageHandledAndConsumedTheFirst)
{
	ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)Camera(1, 8, 5, 200)), ePvErrSuccess);
	CameraHolder holder;
	Listener listener;
	// Listening before the start: the thread starts with the listener.
	listener.Listen(holder);
	holder.camera = CameraAt(0);
	holder.StartCapture(holder.camera);
	for (int i = 0; i < 5; ++i)
	{
		const std::unique_ptr<wxNImage> frame = listener.Next();
		// An idle time of the page while the frame was still on its way to
		// it consumes nothing.
		holder.FrameConsumed();
		// A slow page: the camera goes on delivering meanwhile.
		std::this_thread::sleep_for(std::chrono::milliseconds(40));
		EXPECT_EQ(listener.Waiting(), 0u);
		listener.Consume(holder);
	}
	holder.StopCapture();
	EXPECT_EQ(listener.MostInFlight(), 1);
}

TEST_F(CameraHolderTest, StopAndListenerSwitchReleaseAThreadWaitingForAnUnconsumedFrame)
{
	ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)Camera(1, 8, 5, 200)), ePvErrSuccess);
	CameraHolder holder;
	holder.camera = CameraAt(0);
	Listener first, second;
	first.Listen(holder);
	holder.StartCapture(holder.camera);
	// The first listener never consumes; the thread waits on it until the
	// second takes its place.
	const std::unique_ptr<wxNImage> kept = first.Next();
	second.Listen(holder);
	second.Next();
	second.Consume(holder);
	second.Next();
	EXPECT_EQ(first.Waiting(), 0u);
	// Not consumed either: the stop ends the wait, and the join returns.
	holder.StopCapture();
	EXPECT_FALSE(holder.IsCapturing());
	EXPECT_FALSE(IsCapturing(holder.camera));
}

// Stands for a learning page whose callback, on a frame taken before the
// page left, learns nothing and posts nothing: the frame is dropped unshown.
// The first call blocks until the test releases it, so that the test can
// change the listeners while the thread is inside it.
class DroppingPage
{
public:
	static void Callback(wxNImage *pFrame, void *pContext)
	{
		const std::unique_ptr<wxNImage> dropped(pFrame);
		auto *self = static_cast<DroppingPage *>(pContext);
		std::unique_lock<std::mutex> locked(self->mutex_);
		++self->calls_;
		self->changed_.notify_all();
		if (self->calls_ == 1) self->changed_.wait(locked, [self] { return self->released_; });
	}

	// Waits for the callback's first call, which then holds the thread.
	void WaitForFirstCall()
	{
		std::unique_lock<std::mutex> locked(mutex_);
		changed_.wait(locked, [this] { return calls_ > 0; });
	}

	void Release()
	{
		const std::lock_guard<std::mutex> locked(mutex_);
		released_ = true;
		changed_.notify_all();
	}

	// Whether the callback was called more than once within a bound that
	// only a thread stuck for good exceeds.
	bool CalledAgain()
	{
		std::unique_lock<std::mutex> locked(mutex_);
		return changed_.wait_for(locked, std::chrono::seconds(20), [this] { return calls_ > 1; });
	}

private:
	std::mutex mutex_;
	std::condition_variable changed_;
	int calls_ = 0;
	bool released_ = false;
};

// Who listens once the page's callback, holding a frame it will drop, has
// returned: the page again (a new visit of the same step), another page,
// which the thread waited on before too.
struct ListenerChange
{
	const char *name;
	void (*change)(CameraHolder &holder, DroppingPage &page, Listener &other);
	// Whether the page, not the other listener, gets the next frame.
	bool pageAgain;
};

void PrintTo(const ListenerChange &change, std::ostream *pOut)
{
	*pOut << change.name;
}

class ListenerChangeTest : public CameraHolderTest, public ::testing::WithParamInterface<ListenerChange>
{
};

// A listener that stops listening while the thread waits for it to
// consume a frame it dropped owes nothing more, also when the same page
// listens again at once: the next frame goes to whoever listens then.
TEST_P(ListenerChangeTest, ADroppedFrameKeepsNoListenerFromTheNext)
{
	const ListenerChange &c = GetParam();
	ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)Camera(1, 8, 5, 200)), ePvErrSuccess);
	CameraHolder holder;
	holder.camera = CameraAt(0);
	DroppingPage page;
	Listener other;
	holder.Listen(DroppingPage::Callback, &page);
	holder.StartCapture(holder.camera);
	page.WaitForFirstCall();
	c.change(holder, page, other);
	page.Release();
	if (c.pageAgain)
	{
		EXPECT_TRUE(page.CalledAgain());
	}
	else
	{
		other.Next();
		other.Consume(holder);
	}
	holder.Listen(nullptr, nullptr);
	holder.StopCapture();
}

INSTANTIATE_TEST_SUITE_P(Rows, ListenerChangeTest,
	::testing::Values(ListenerChange{"SamePageListensAgain",
						  [](CameraHolder &holder, DroppingPage &page, Listener &) {
							  holder.Listen(nullptr, nullptr);
							  holder.Listen(DroppingPage::Callback, &page);
						  },
						  true},
		ListenerChange{"AnotherPageListens",
			[](CameraHolder &holder, DroppingPage &, Listener &other) { other.Listen(holder); }, false}),
	[](const ::testing::TestParamInfo<ListenerChange> &info) { return std::string(info.param.name); });

TEST_F(CameraHolderTest, StartingOnAnotherCameraEndsTheOldThreadFirst)
{
	ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)Camera(1, 8, 5, 200)), ePvErrSuccess);
	ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)Camera(2, 16, 10, 200)), ePvErrSuccess);
	CameraHolder holder;
	ASSERT_EQ(wxCameraMan::GetCameras()->GetCount(), 2);
	Listener listener;
	listener.Listen(holder);
	holder.camera = CameraAt(0);
	holder.StartCapture(CameraAt(0));
	const std::unique_ptr<wxNImage> first = listener.Next();
	const NUInt32 firstWidth = first->GetWidth();
	// The old thread still waits for its frame to be consumed.
	holder.camera = CameraAt(1);
	holder.StartCapture(CameraAt(1));
	EXPECT_FALSE(IsCapturing(CameraAt(0)));
	EXPECT_TRUE(IsCapturing(CameraAt(1)));
	// From the new thread only frames of the new camera; it owes nothing to
	// the frame the old one left unconsumed.
	for (int i = 0; i < 3; ++i)
	{
		const std::unique_ptr<wxNImage> frame = listener.Next();
		EXPECT_NE(frame->GetWidth(), firstWidth);
		listener.Consume(holder);
	}
	holder.StopCapture();
}

TEST_F(CameraHolderTest, StoppingWithoutAThreadStopsCapturingOnTheCurrentCamera)
{
	ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)Camera(1, 8, 5, 200)), ePvErrSuccess);
	CameraHolder holder;
	holder.StopCapture(); // neither thread nor camera
	holder.camera = CameraAt(0);
	ASSERT_GE(CameraStartCapturing(holder.camera->GetHandle()), 0);
	holder.StopCapture();
	EXPECT_FALSE(IsCapturing(holder.camera));
}

TEST_F(CameraHolderTest, ACameraFailureEndsTheThreadWithItsMessageLogged)
{
	// Frames only when the test completes them.
	ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)Camera(1, 8, 5, 0)), ePvErrSuccess);
	GuiTest::LogCapture log;
	CameraHolder holder;
	Listener listener;
	ASSERT_NO_FATAL_FAILURE(CaptureOneFrame(holder, listener));
	ASSERT_EQ(PvTestCompleteFrames(1, 1, ePvErrDataLost), ePvErrSuccess);
	// The thread ends by itself; the join only collects it.
	while (log.records.empty())
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
		wxLog::FlushActive();
	}
	holder.StopCapture();
	ASSERT_EQ(log.records.size(), 1u);
	EXPECT_EQ(log.records[0].first, wxLOG_Error);
	EXPECT_FALSE(log.records[0].second.empty());
	EXPECT_EQ(listener.Waiting(), 0u);
}

// Stands for the wizard: records each end a capture thread tells.
class EndRecorder
{
public:
	static void Callback(NUInt64 capture, const wxString &reason, bool failed, void *pContext)
	{
		auto *self = static_cast<EndRecorder *>(pContext);
		const std::lock_guard<std::mutex> locked(self->mutex_);
		self->ends_.emplace_back(capture, reason);
		self->failed_.push_back(failed);
		self->told_.notify_all();
	}

	// Whether the first end told was a failure.
	bool FirstFailed()
	{
		const std::lock_guard<std::mutex> locked(mutex_);
		return !failed_.empty() && failed_.front();
	}

	// The first end told, waiting for it.
	std::pair<NUInt64, wxString> Next()
	{
		std::unique_lock<std::mutex> locked(mutex_);
		told_.wait(locked, [this] { return !ends_.empty(); });
		return ends_.front();
	}

	size_t Count()
	{
		const std::lock_guard<std::mutex> locked(mutex_);
		return ends_.size();
	}

private:
	std::mutex mutex_;
	std::condition_variable told_;
	std::vector<std::pair<NUInt64, wxString>> ends_;
	std::vector<bool> failed_;
};

// However the camera goes, the end listener hears why, once, and nothing is
// logged; the end names the capture until it is stopped.
TEST_F(CameraHolderTest, ACameraThatFailsOrGoesEndsTheCaptureAndTheEndListenerHearsWhy)
{
	// An unplugged camera stops capturing at once and leaves the device list
	// a moment later: its capture ends as stopped or as failed, whichever
	// the capture thread sees first.
	const struct
	{
		const char *name;
		void (*end)();
		bool surelyFailed;
	} cases[] = {
		{"failed frame", [] { ASSERT_EQ(PvTestCompleteFrames(1, 1, ePvErrDataLost), ePvErrSuccess); }, true},
		{"unplugged", [] { ASSERT_EQ(PvTestRemoveCamera(1), ePvErrSuccess); }, false},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		PvTestReset();
		ASSERT_EQ(PvTestAddCamera(&(const tPvTestCamera &)Camera(1, 8, 5, 0)), ePvErrSuccess);
		GuiTest::LogCapture log;
		CameraHolder holder;
		EndRecorder ends;
		holder.ListenForEnd(EndRecorder::Callback, &ends);
		Listener listener;
		ASSERT_NO_FATAL_FAILURE(CaptureOneFrame(holder, listener));
		c.end();
		const auto [capture, reason] = ends.Next();
		EXPECT_FALSE(reason.empty());
		if (c.surelyFailed)
		{
			EXPECT_TRUE(ends.FirstFailed());
		}
		EXPECT_TRUE(holder.HasEnded(capture));
		EXPECT_FALSE(holder.HasEnded(capture + 1));
		try
		{
			holder.StopCapture();
		}
		catch (wxNException *pException)
		{
			// A camera that is gone may refuse to stop; the thread is over.
			delete pException;
		}
		EXPECT_FALSE(holder.HasEnded(capture)) << "stale once stopped";
		wxLog::FlushActive();
		EXPECT_TRUE(log.records.empty());
		EXPECT_EQ(ends.Count(), 1u);
	}
}

// The thread is made before the camera starts; a start that fails leaves a
// thread that never takes a frame, and the camera idle.
TEST_F(CameraHolderTest, AStartThatFailsLeavesTheCameraIdleAndNoFrameTaken)
{
	// Only a start sets the packet size; the module's probe does not.
	tPvTestCamera description = Camera(1, 8, 5, 200);
	description.Fail = "PvCaptureAdjustPacketSize 10 1";
	ASSERT_EQ(PvTestAddCamera(&description), ePvErrSuccess);
	CameraHolder holder;
	ASSERT_EQ(wxCameraMan::GetCameras()->GetCount(), 1);
	EndRecorder ends;
	holder.ListenForEnd(EndRecorder::Callback, &ends);
	Listener listener;
	listener.Listen(holder);
	holder.camera = CameraAt(0);
	try
	{
		holder.StartCapture(holder.camera);
		ADD_FAILURE() << "no exception";
	}
	catch (wxNException *pException)
	{
		const std::unique_ptr<wxNException> adopted(pException);
		EXPECT_FALSE(pException->GetMessage().empty());
	}
	EXPECT_FALSE(IsCapturing(holder.camera));
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_EQ(listener.Waiting(), 0u);
	holder.StopCapture();
	EXPECT_FALSE(holder.IsCapturing());
	EXPECT_EQ(ends.Count(), 0u);
}

TEST_F(CameraHolderTest, StartingWithoutACameraThrowsForTheArgument)
{
	CameraHolder holder;
	try
	{
		holder.StartCapture(nullptr);
		ADD_FAILURE() << "no exception";
	}
	catch (wxNException *pException)
	{
		const std::unique_ptr<wxNException> adopted(pException);
		EXPECT_EQ(pException->GetCode(), N_E_ARGUMENT_NULL);
	}
	EXPECT_FALSE(holder.IsCapturing());
}

}

} // namespace CameraHolderCases

// The holder runs over the kit's real camera modules, so the test starts
// the kit itself.
int main(int argc, char **argv)
{
	using namespace CameraHolderCases;
	::testing::InitGoogleTest(&argc, argv);
	KitTest::WatchEveryTest();
	wxInitializer toolkit;
	if (!toolkit) return 1;
	wxNStaticsInit();
	NCoreInit();
	// The media types before the camera module is plugged, as the devices'
	// own tests do.
	NVideoFormatTypeOf();
	NImageTypeOf();
	Images::wxNImagesInit();
	DeviceManager::PlugCameraModules(DeviceManager::KitCameraModules());
	const int result = RUN_ALL_TESTS();
	Images::wxNImagesExit();
	NCoreUninit(NFalse);
	wxNStaticsExit();
	return result;
}
