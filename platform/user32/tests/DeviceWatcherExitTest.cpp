// The device watcher is never destroyed: while the program ends, after
// every static destructor has run, a window whose thread still runs is still
// told of a device that appears.  The fixture runs only through its table,
// in a program of its own; a watcher stopped at the end would leave its
// last wait to the program's guard.

#include <gtest/gtest.h>

#include <KitCommandEnd.h>
#include <NPlatformUser32.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

namespace DeviceWatcherExitCases
{

namespace
{

const char16_t exitClass[] = u"DeviceWatcherExitWindow";

// Made once, never destroyed: they are used after the static destructors.
std::atomic<int> *g_pArrivals = new std::atomic<int>(0);
std::filesystem::path *g_pDevices = new std::filesystem::path;

LRESULT ExitProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
	if (msg == WM_DEVICECHANGE && wParam == DBT_DEVICEARRIVAL) ++*g_pArrivals;
	return DefWindowProcW(hWnd, msg, wParam, lParam);
}

// Runs after the static destructors of everything made after it was
// registered.
void DeviceAppearsAtTheEnd()
{
	const int before = g_pArrivals->load();
	std::fclose(std::fopen((*g_pDevices / "video7").c_str(), "w"));
	while (g_pArrivals->load() == before) std::this_thread::sleep_for(std::chrono::milliseconds(5));
	std::printf("told of the device at the program's end\n");
	std::fflush(stdout);
	std::filesystem::remove_all(*g_pDevices);
}

TEST(DeviceWatcherExitFixture, DISABLED_WatchesToTheEnd)
{
	if (KitTest::FixtureFailure().empty()) return;
	// Before the watcher is first made, so that it runs after the watcher's
	// destructor, had it one.
	ASSERT_EQ(std::atexit(DeviceAppearsAtTheEnd), 0);
	*g_pDevices = std::filesystem::temp_directory_path() / ("user32-exit-" + std::to_string(getpid()));
	std::filesystem::create_directories(*g_pDevices / "snd");
	ASSERT_TRUE(NUser32SetDeviceDirectoryForTesting(g_pDevices->c_str()));
	WNDCLASSEXW windowClass = {};
	windowClass.cbSize = sizeof windowClass;
	windowClass.lpfnWndProc = ExitProc;
	windowClass.lpszClassName = exitClass;
	ASSERT_NE(RegisterClassExW(&windowClass), 0);
	// The window's thread runs on while the program ends.
	std::atomic<HWND> *pWindow = new std::atomic<HWND>(nullptr);
	std::thread([pWindow] {
		HWND window = CreateWindowW(exitClass, u"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
		DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
		filter.dbcc_size = sizeof filter;
		filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
		filter.dbcc_classguid = N_USER32_CAPTURE_DEVICE_CLASS;
		RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
		pWindow->store(window);
		MSG msg;
		while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
	}).detach();
	while (!pWindow->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(DeviceWatcherExit, AWindowIsToldOfDevicesWhileTheProgramEnds)
{
	constexpr int limit = 20;
	const KitTest::CommandEnd end = KitTest::RunFixtureEntry("DeviceWatcherExitFixture.*", "end", limit);
	ASSERT_TRUE(end.ended) << end.output;
	EXPECT_EQ(end.exitStatus, 0) << end.output;
	EXPECT_NE(end.output.find("told of the device at the program's end"), std::string::npos) << end.output;
}

}

}
