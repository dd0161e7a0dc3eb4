#ifndef DEVICES_PROSILLICA_FIXTURE_H_INCLUDED
#define DEVICES_PROSILLICA_FIXTURE_H_INCLUDED

// The Prosillica module as the programs use it: added once to the device
// library's plug-in manager, over the simulated vendor library, with cameras
// the test adds and removes through the library's test calls.

#include "DevicesTestFixture.h"

#include <NDevice.h>
#include <NDeviceManager.h>
#include <NImage.h>
#include <NMediaFormat.h>
#include <NPluginManager.h>
#include <PvApi.h>
#include <VgxProsillica.h>

#include "ProsillicaCameras.h"
#include "ProsillicaModule.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ProsillicaTesting
{

// The library calls a test's callbacks and threads made that failed: each
// with its message, or among the silent ones when it had none.
struct CallFailures
{
	std::mutex mutex;
	std::vector<std::string> failures;
	std::vector<std::string> silent;

	void Record(const char *call, NResult result)
	{
		if (result >= 0) return;
		const std::string message = FakeDevices::LastErrorMessage();
		std::lock_guard<std::mutex> held(mutex);
		(message.empty() ? silent : failures).push_back(std::string(call) + ": " + message);
	}
};

// Cameras added and removed on a thread of their own until stopped, with a
// pace kept with a reader of handles; while paused or keeping pace, no link
// event of its runs (each one has returned when its add or remove does).
class CameraChurn
{
public:
	// fail: the cameras' failures (CameraDescription).
	explicit CameraChurn(tPvUint32 first = 8100, GoingsPace *pPace = nullptr, const char *fail = nullptr)
		: pPace_(pPace), thread_([this, first, fail] {
			  for (tPvUint32 id = first;; ++id)
			  {
				  {
					  std::lock_guard<std::mutex> held(mutex_);
					  idle_ = true;
				  }
				  changed_.notify_all();
				  if (pPace_) pPace_->WaitForReader();
				  {
					  std::unique_lock<std::mutex> held(mutex_);
					  changed_.wait(held, [this] { return !paused_ || stop_; });
					  idle_ = false;
					  if (stop_) return;
				  }
				  const tPvTestCamera camera = CameraDescription(id, "Mono8", fail);
				  PvTestAddCamera(&camera);
				  PvTestRemoveCamera(id);
			  }
		  })
	{
	}
	~CameraChurn()
	{
		{
			std::lock_guard<std::mutex> held(mutex_);
			stop_ = true;
		}
		changed_.notify_all();
		if (pPace_) pPace_->ReaderDone();
		thread_.join();
	}
	void Pause()
	{
		std::unique_lock<std::mutex> held(mutex_);
		paused_ = true;
		changed_.wait(held, [this] { return idle_; });
	}
	void Resume()
	{
		{
			std::lock_guard<std::mutex> held(mutex_);
			paused_ = false;
		}
		changed_.notify_all();
	}

private:
	std::mutex mutex_;
	std::condition_variable changed_;
	bool stop_ = false, paused_ = false, idle_ = false;
	GoingsPace *const pPace_;
	std::thread thread_;
};

}

// Capturing through the device library.
class ProsillicaCaptureFixture : public DevicesTest
{
protected:
	void SetUp() override
	{
		PvTestReset();
		ProsillicaSetFrameWait(5000);
		// The media library's types are registered before a manager plugs
		// the module: registering them under the library's lifecycle lock
		// would order the module registry after it, while teardown at exit
		// takes them the other way round.
		NVideoFormatTypeOf();
		NImageTypeOf();
		static HNPlugin hPlugin = [] {
			HNPluginManager hPluginManager = nullptr;
			HNPlugin hAdded = nullptr;
			EXPECT_GE(NDeviceManagerGetPluginManager(&hPluginManager), 0);
			EXPECT_GE(NPluginManagerAddModuleW(hPluginManager, VgxProsillicaModuleOf(), u"Cameras/VgxProsillica", &hAdded), 0);
			return hAdded;
		}();
		hPlugin_ = hPlugin;
	}

	void TearDown() override
	{
		DevicesTest::TearDown();
		NPluginUnplug(hPlugin_);
		PvTestReset();
		ProsillicaSetFrameWait(5000);
	}

	HNDevice OnlyDevice(const tPvTestCamera &camera)
	{
		EXPECT_EQ(PvTestAddCamera(&camera), ePvErrSuccess);
		HNDeviceManager hManager = Manager(ndtCamera, true, false);
		NInt count = 0;
		EXPECT_GE(NDeviceManagerGetDeviceCount(hManager, &count), 0);
		EXPECT_EQ(count, 1);
		hManager_ = hManager;
		return count == 1 ? DeviceAt(hManager, 0) : nullptr;
	}

	HNImage Frame(HNDevice hDevice, NResult expected = N_OK)
	{
		HNImage hImage = nullptr;
		EXPECT_EQ(NCameraGetFrame(hDevice, &hImage), expected) << FakeDevices::LastErrorMessage();
		return hImage;
	}

	// The manager's device count once it is expected, or its count after
	// 10 s: the removal of a camera that went while a plug announced it
	// comes from a refresh after the plug, on a thread of its own.
	static NInt CountOnceSettled(HNDeviceManager hManager, NInt expected)
	{
		NInt count = -1;
		for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);;
			 std::this_thread::sleep_for(std::chrono::milliseconds(1)))
		{
			EXPECT_GE(NDeviceManagerGetDeviceCount(hManager, &count), 0);
			if (count == expected || std::chrono::steady_clock::now() > end) return count;
		}
	}

	// The plug-in plugged again after an unplug: a plug that meets the
	// unplug's aftermath may fail, and a later one works.
	void PlugAgain()
	{
		for (int tries = 0; tries < 2000; ++tries)
		{
			NPluginState state = 0;
			ASSERT_GE(NPluginGetState(hPlugin_, &state), 0);
			if (state == npsPlugged) return;
			NPluginPlug(hPlugin_);
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		FAIL() << "the plug-in stays unplugged: " << FakeDevices::PluginErrorMessage(hPlugin_);
	}

	HNPlugin hPlugin_ = nullptr;
	HNDeviceManager hManager_ = nullptr;
};

#endif
