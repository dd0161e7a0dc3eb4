#ifndef DEVICES_TEST_FIXTURE_H_INCLUDED
#define DEVICES_TEST_FIXTURE_H_INCLUDED

// Each test makes its own fake modules and device managers; both are gone
// again before the next test, so the library is back to no manager and no
// plugged module.

#include <KitTest.h>
#include <NDevices.h>
#include <NFPScannerMan.h>
#include <NIrisCameraMan.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "FakeModules.h"

using KitTest::RoundsForBuild;

// A handle the library hands out stays valid only until 64 more devices
// (scanners) went after it.  A thread that makes them go in a loop outruns a
// reader that the machine preempts between reading a handle and using it
// (hundreds of goings in one time slice on a busy machine), and the test
// itself would read freed memory.  So the churn keeps pace with the reader:
// the test's device-removed listener counts the goings, the reader marks
// the start of each round, and a churn waits before each step while the
// goings since that mark reach `ahead`.  A step makes only a few go, so a
// handle of the reader's round sees well under 64 goings while it is used.
// The waits end when the reader is done (or the churn stops).
class GoingsPace
{
public:
	static constexpr int ahead = 32;

	void Went()
	{
		std::lock_guard<std::mutex> held(mutex_);
		++goings_;
	}
	int Goings()
	{
		std::lock_guard<std::mutex> held(mutex_);
		return goings_;
	}
	// The reader, before each round; it uses no handle of an earlier round
	// until the churns stopped, but for those the 64 goings since allow.
	void RoundBegins()
	{
		{
			std::lock_guard<std::mutex> held(mutex_);
			mark_ = goings_;
		}
		changed_.notify_all();
	}
	// A churn, before each step.
	void WaitForReader()
	{
		std::unique_lock<std::mutex> held(mutex_);
		changed_.wait(held, [this] { return done_ || goings_ - mark_ < ahead; });
	}
	void ReaderDone()
	{
		{
			std::lock_guard<std::mutex> held(mutex_);
			done_ = true;
		}
		changed_.notify_all();
	}

private:
	std::mutex mutex_;
	std::condition_variable changed_;
	int goings_ = 0;
	int mark_ = 0;
	bool done_ = false;
};

// A thread that repeats work until the scope ends; with a pace, each round
// keeps pace with the reader.
class RepeatingThread
{
public:
	template <typename TWork>
	explicit RepeatingThread(TWork work, GoingsPace *pPace = nullptr)
		: pPace_(pPace), thread_([this, work] {
			  while (!done_)
			  {
				  if (pPace_) pPace_->WaitForReader();
				  if (!done_) work();
			  }
		  })
	{
	}
	~RepeatingThread()
	{
		done_ = true;
		if (pPace_) pPace_->ReaderDone();
		thread_.join();
	}
	RepeatingThread(const RepeatingThread &) = delete;
	RepeatingThread &operator=(const RepeatingThread &) = delete;

private:
	std::atomic<bool> done_{false};
	GoingsPace *const pPace_;
	std::thread thread_;
};

class DevicesTest : public ::testing::Test
{
protected:
	void TearDown() override
	{
		while (CameraManUninitialize() >= 0 && CameraManGetCameraCount(&ignored_) >= 0)
		{
		}
		while (IrisCameraManUninitialize() >= 0 && IrisCameraManGetIrisCameraCount(&ignored_) >= 0)
		{
		}
		while (FPScannerManUninitialize() >= 0 && FPScannerManGetScannerCount(&ignored_) >= 0)
		{
		}
		for (HNDeviceManager hManager : managers_) NObjectFree(hManager);
		managers_.clear();
		FakeDevices::UnregisterAll();
	}

	HNDeviceManager Manager(NDeviceType deviceTypes, bool plugAll = true, bool autoUpdate = true)
	{
		HNDeviceManager hManager = nullptr;
		EXPECT_GE(NDeviceManagerCreate(deviceTypes, plugAll, autoUpdate, &hManager), 0) << FakeDevices::LastErrorMessage();
		if (hManager) managers_.push_back(hManager);
		return hManager;
	}

	void Free(HNDeviceManager hManager)
	{
		std::erase(managers_, hManager);
		NObjectFree(hManager);
	}

	HNDevice DeviceAt(HNDeviceManager hManager, NInt index)
	{
		HNDevice hDevice = nullptr;
		EXPECT_GE(NDeviceManagerGetDevice(hManager, index, &hDevice), 0);
		return hDevice;
	}

	FakeDevices::FakeModule &Camera(const std::u16string &name = u"Cams")
	{
		FakeDevices::FakeModule &module = FakeDevices::NewModule(name, ndtCamera);
		FakeDevices::Register(module);
		return module;
	}

private:
	std::vector<HNDeviceManager> managers_;
	NInt ignored_ = 0;
};

#endif
