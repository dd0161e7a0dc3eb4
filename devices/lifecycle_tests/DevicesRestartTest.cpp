// The core started again after a clean-up that found the legacy managers
// initialised: the device library's clean-up ends them, so the next start
// builds each of them afresh.

#include <gtest/gtest.h>
#include <NCameraMan.h>
#include <NCore.h>
#include <NDevices.h>
#include <NErrors.h>
#include <NFPScannerMan.h>
#include <NIrisCameraMan.h>
#include <NPluginManager.h>
#include <PvApi.h>
#include <VgxProsillica.h>

namespace DevicesRestartCases
{

namespace
{

TEST(DevicesRestartTest, TheLegacyManagersStartAfreshAfterTheCoreIsStartedAgain)
{
	tPvTestCamera camera{};
	camera.UniqueId = 1;
	camera.Name = "Bench";
	camera.Model = "GC650";
	camera.Serial = "1";
	camera.Width = 8;
	camera.Height = 5;
	camera.Formats = "Mono8";
	ASSERT_EQ(PvTestAddCamera(&camera), ePvErrSuccess);
	const struct
	{
		const char *name;
		NResult (*initialize)();
		NResult (*uninitialize)();
		NResult (*count)(NInt *);
		NInt devices;
	} managers[] = {
		{"CameraMan", CameraManInitialize, CameraManUninitialize, CameraManGetCameraCount, 1},
		{"IrisCameraMan", IrisCameraManInitialize, IrisCameraManUninitialize, IrisCameraManGetIrisCameraCount, 0},
		{"FPScannerMan", FPScannerManInitialize, FPScannerManUninitialize, FPScannerManGetScannerCount, 0},
	};
	for (int round = 0; round < 3; ++round)
	{
		SCOPED_TRACE(round);
		ASSERT_EQ(NCoreInit(), N_OK);
		HNPluginManager hPluginManager = nullptr;
		HNPlugin hPlugin = nullptr;
		ASSERT_GE(NDeviceManagerGetPluginManager(&hPluginManager), 0);
		ASSERT_GE(NPluginManagerAddModuleW(hPluginManager, VgxProsillicaModuleOf(), u"Cameras/VgxProsillica", &hPlugin), 0);
		for (const auto &m : managers)
		{
			SCOPED_TRACE(m.name);
			NInt count = -1;
			ASSERT_GE(m.initialize(), 0);
			if (round > 0)
			{
				// One initialisation since the restart: one uninitialisation ends it.
				ASSERT_GE(m.uninitialize(), 0);
				EXPECT_EQ(m.count(&count), N_E_INVALID_OPERATION);
				ASSERT_GE(m.initialize(), 0);
			}
			EXPECT_GE(m.count(&count), 0);
			EXPECT_EQ(count, m.devices);
		}
		// All three are left initialised for the core's clean-up.
		ASSERT_EQ(NCoreUninit(NFalse), N_OK);
	}
	PvTestReset();
}

}

} // namespace DevicesRestartCases
