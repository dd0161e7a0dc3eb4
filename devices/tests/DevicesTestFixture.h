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
#include <thread>
#include <vector>

#include "FakeModules.h"

using KitTest::RoundsForBuild;

// A thread that repeats work until the scope ends.
class RepeatingThread
{
public:
	template <typename TWork>
	explicit RepeatingThread(TWork work)
		: thread_([this, work] {
			  while (!done_) work();
		  })
	{
	}
	~RepeatingThread()
	{
		done_ = true;
		thread_.join();
	}
	RepeatingThread(const RepeatingThread &) = delete;
	RepeatingThread &operator=(const RepeatingThread &) = delete;

private:
	std::atomic<bool> done_{false};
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
