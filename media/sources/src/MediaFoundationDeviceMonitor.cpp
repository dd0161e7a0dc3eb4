/*
 * Runs one background thread whose window receives device messages and passes the name of a
 * removed capture device to the registered callbacks. Start launches RunMonitor and waits until
 * the window is registered for notifications or the setup has failed; Stop posts WM_CLOSE, joins
 * the thread and clears the callbacks. The threads share a single Monitor, in which deviceLock
 * guards the callback list and the window handle. Callbacks run on the monitor thread with that
 * lock held.
 */
#include "MediaFoundationDeviceMonitor.h"
#include "MediaFoundationFramework.h"
#include "MediaFoundationErrors.h"

#include <NHeldReports.hpp>
#include <NErrors.h>
#include <NExternalErrors.h>
#include <NPlatformUser32.h>
#include <NScoped.hpp>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

const NWChar windowName[] = u"WmfDeviceMonitorWindow";

struct Callback
{
	MediaFoundationDeviceRemovedProc procedure;
	void *param;
};

struct Monitor
{
	// Callbacks may add or remove callbacks while they run.
	std::recursive_mutex deviceLock;
	std::vector<Callback> callbacks;
	HWND window = nullptr;
	HINSTANCE instance = nullptr;
	std::thread thread;
	HNError keptError = nullptr;
};

Monitor &TheMonitor()
{
	// Created on first use and not deleted, so it outlasts static destruction; destroying a
	// Monitor whose thread is still joinable would end the process.
	static Monitor *monitor = new Monitor;
	return *monitor;
}

LRESULT MonitorWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
	Monitor &monitor = TheMonitor();
	switch (uMsg)
	{
	case WM_DEVICECHANGE:
	{
		auto *header = reinterpret_cast<const DEV_BROADCAST_HDR *>(lParam);
		// lParam may be read as a device interface only after these tests: other events carry
		// other structures or none, and go to DefWindowProcW.
		if (wParam != DBT_DEVICEREMOVECOMPLETE || !header || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
			break;
		auto *broadcast = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W *>(lParam);
		// Held during the calls too, so a removal from another thread returns only when the
		// current round is over. A callback must therefore not wait for a thread that adds or
		// removes callbacks.
		std::lock_guard<std::recursive_mutex> lock(monitor.deviceLock);
		// A copy: a callback may change the list.
		std::vector<Callback> callbacks = monitor.callbacks;
		// A callback removed by an earlier one in this round is still called, because the copy
		// contains it.
		for (const Callback &callback : callbacks) callback.procedure(broadcast->dbcc_name, callback.param);
		return 1;
	}
	case WM_CLOSE:
	{
		// The notification goes before the window it reports to. All this happens in the window's
		// own thread because DestroyWindow fails in another one, which is why Stop posts a
		// message.
		auto notification = reinterpret_cast<HDEVNOTIFY>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
		if (notification && !UnregisterDeviceNotification(notification))
			MediaFoundationReportWin32(GetLastError(), u"   at UnregisterDeviceNotification");
		SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
		if (!DestroyWindow(hWnd)) MediaFoundationReportWin32(GetLastError(), u"   at DestroyWindow");
		return 0;
	}
	case WM_DESTROY:
	{
		std::lock_guard<std::recursive_mutex> lock(monitor.deviceLock);
		// With the handle null, Stop posts nothing more and RunMonitor skips its own cleanup; the
		// quit message ends the message loop.
		monitor.window = nullptr;
		PostQuitMessage(0);
		return 0;
	}
	default: break;
	}
	return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// Makes the window and registers it; false with the error recorded.
NResult CreateMonitorWindow(Monitor &monitor)
{
	MEMORY_BASIC_INFORMATION memory;
	// The allocation base of the memory around this function is the handle of the module holding
	// it, which can be a DLL rather than the executable.
	if (VirtualQuery(reinterpret_cast<const void *>(&MonitorWindowProc), &memory, sizeof memory) < sizeof memory)
		return NErrorSetLastW(N_E_FAILED, u"Call of VirtualQuery failed", nullptr, 0, nullptr, NFalse);
	monitor.instance = static_cast<HINSTANCE>(memory.AllocationBase);
	WNDCLASSEXW windowClass = {};
	windowClass.cbSize = sizeof windowClass;
	windowClass.lpfnWndProc = MonitorWindowProc;
	windowClass.hInstance = monitor.instance;
	windowClass.lpszClassName = windowName;
	if (!RegisterClassExW(&windowClass))
		return NErrorSetWin32W(GetLastError(), nullptr, nullptr, u"   at RegisterClassExW", NFalse);
	HWND window = CreateWindowW(windowName, windowName, WS_OVERLAPPED, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
		CW_USEDEFAULT, nullptr, nullptr, monitor.instance, nullptr);
	if (!window) return NErrorSetWin32W(GetLastError(), nullptr, nullptr, u"   at CreateWindowW", NFalse);
	{
		// Stored before the registration below, so that RunMonitor finds the window and destroys
		// it if that step fails.
		std::lock_guard<std::recursive_mutex> lock(monitor.deviceLock);
		monitor.window = window;
	}
	DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
	filter.dbcc_size = sizeof filter;
	filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
	filter.dbcc_classguid = N_USER32_CAPTURE_DEVICE_CLASS;
	HDEVNOTIFY notification = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
	if (!notification) return NErrorSetWin32W(GetLastError(), nullptr, nullptr, u"   at RegisterDeviceNotificationW", NFalse);
	// Kept in the window itself, where both WM_CLOSE and the cleanup in RunMonitor look for it.
	SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<intptr_t>(notification));
	return N_OK;
}

void RunMonitor(Monitor &monitor, std::promise<void> &started)
{
	// The window has to be made on this thread: its messages arrive at the queue of the thread
	// that created it.
	NResult result = CreateMonitorWindow(monitor);
	if (result >= 0)
	{
		started.set_value();
		MSG msg;
		BOOL got;
		while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0)
		{
			if (got == -1)
			{
				result = NErrorSetWin32W(GetLastError(), nullptr, nullptr, u"   at GetMessageW", NFalse);
				break;
			}
			TranslateMessage(&msg);
			DispatchMessageW(&msg);
		}
	}
	// Detached from this thread so that the error can be set again on the caller's.
	if (result < 0) monitor.keptError = NErrorRelease();
	HWND window;
	{
		std::lock_guard<std::recursive_mutex> lock(monitor.deviceLock);
		window = monitor.window;
	}
	if (window && IsWindow(window))
	{
		auto notification = reinterpret_cast<HDEVNOTIFY>(GetWindowLongPtrW(window, GWLP_USERDATA));
		if (notification) UnregisterDeviceNotification(notification);
		DestroyWindow(window);
	}
	// The class can go only after its window. It does not exist when the setup failed before
	// registering it, and that is not reported.
	if (!UnregisterClassW(windowName, monitor.instance) && GetLastError() != ERROR_CLASS_DOES_NOT_EXIST)
		MediaFoundationReportWin32(GetLastError(), u"   at UnregisterClassW");
	if (result < 0) started.set_value();
}

}

NResult MediaFoundationStartDeviceNotification()
{
	Monitor &monitor = TheMonitor();
	std::promise<void> started;
	std::future<void> ready = started.get_future();
	try
	{
		monitor.thread = std::thread(RunMonitor, std::ref(monitor), std::ref(started));
	}
	catch (const std::system_error &)
	{
		return NSetError(N_E_FAILED, "Could not start the device notification thread");
	}
	ready.wait();
	if (monitor.keptError)
	{
		// Joined so that a later start can assign monitor.thread; assigning over a joinable thread
		// ends the process.
		monitor.thread.join();
		HNError error = monitor.keptError;
		monitor.keptError = nullptr;
		NErrorSetAgain(error);
		NResult code = NErrorCode(NErrorGetLast());
		// A failed start must not look like success, even if the kept error has a code that is not
		// negative.
		return code < 0 ? code : N_E_FAILED;
	}
	return N_OK;
}

void MediaFoundationStopDeviceNotification()
{
	Monitor &monitor = TheMonitor();
	{
		// Declared before the lock and so destroyed after it, when deviceLock is free again.
		NHeldReports held;
		std::lock_guard<std::recursive_mutex> lock(monitor.deviceLock);
		if (monitor.window && !PostMessageW(monitor.window, WM_CLOSE, 0, 0))
			MediaFoundationReportWin32(GetLastError(), u"   at PostMessageW");
	}
	// deviceLock must be free here, since WM_DESTROY takes it on the thread being joined. Do not
	// call this from a callback: it would be waiting for its own thread.
	if (monitor.thread.joinable()) monitor.thread.join();
	if (monitor.keptError)
	{
		NKeptError kept;
		NErrorSetAgain(monitor.keptError);
		monitor.keptError = nullptr;
		NErrorSuppress(NErrorCode(NErrorGetLast()));
	}
	std::lock_guard<std::recursive_mutex> lock(monitor.deviceLock);
	// Callbacks do not outlast a stop; they have to be added again for the next start.
	monitor.callbacks.clear();
	monitor.callbacks.shrink_to_fit();
}

NResult MediaFoundationAddDeviceRemovedCallback(MediaFoundationDeviceRemovedProc pCallback, void *pParam)
{
	NErrorClear();
	N_CHECK_NULL(pCallback);
	Monitor &monitor = TheMonitor();
	std::lock_guard<std::recursive_mutex> lock(monitor.deviceLock);
	std::vector<Callback> &callbacks = monitor.callbacks;
	try
	{
		// Room for 4 at first, then half as much again each time.
		if (callbacks.capacity() == 0) callbacks.reserve(4);
		else if (callbacks.size() == callbacks.capacity())
		{
			size_t capacity = callbacks.capacity();
			// Written as a subtraction so that the test itself cannot wrap. Capacity 4 asks for 6,
			// then 9, then 13.
			if (capacity > callbacks.max_size() - capacity / 2) return NSetError(N_E_OVERFLOW);
			callbacks.reserve(capacity + capacity / 2);
		}
		// Equal pairs are not filtered out: one added twice is called twice.
		callbacks.push_back(Callback{pCallback, pParam});
	}
	catch (const std::bad_alloc &)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	return N_OK;
}

NResult MediaFoundationRemoveDeviceRemovedCallback(MediaFoundationDeviceRemovedProc pCallback, void *pParam)
{
	NErrorClear();
	N_CHECK_NULL(pCallback);
	Monitor &monitor = TheMonitor();
	std::lock_guard<std::recursive_mutex> lock(monitor.deviceLock);
	std::vector<Callback> &callbacks = monitor.callbacks;
	// Searches from the end, so of several equal pairs the latest goes, one for each call. A pair
	// that is not found still gives N_OK.
	for (size_t i = callbacks.size(); i-- > 0;)
	{
		if (callbacks[i].procedure == pCallback && callbacks[i].param == pParam)
		{
			callbacks.erase(callbacks.begin() + static_cast<ptrdiff_t>(i));
			break;
		}
	}
	return N_OK;
}
