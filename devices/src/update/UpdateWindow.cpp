// The hidden window that turns the system's "device nodes changed"
// broadcast into the update worker's device-change event, on a thread of its
// own with its own message loop.

#include "update/UpdateWindow.h"

#include <NCheck.h>
#include <NCore.h>
#include <NExternalErrors.h>
#include <NPlatformUser32.h>
#include <NScoped.hpp>

#include <dlfcn.h>

namespace
{

constexpr const WCHAR *windowName = u"NDeviceManagerUpdateWindow";

// Returns null until CreateUpdateWindow has stored the pointer, because the messages that
// CreateWindowW sends arrive before that. The window procedure therefore tests it before each use.
NUpdateWindow *WindowStateOf(HWND hWnd) noexcept
{
	return reinterpret_cast<NUpdateWindow *>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
}

NResult Win32Failure(const WCHAR *szCallSite) noexcept
{
	return NErrorSetWin32W(GetLastError(), nullptr, nullptr, szCallSite, NFalse);
}

void Suppress(NResult result) noexcept
{
	if (N_FAILED(result)) NErrorSuppress(result);
}

// Runs on the window's own thread, from DispatchMessageW or from inside CreateWindowW and
// DestroyWindow. No failure can be returned from here, so each one is suppressed and the loop goes
// on.
LRESULT UpdateWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) noexcept
{
	NUpdateWindow *window = WindowStateOf(hWnd);
	switch (uMsg)
	{
	case WM_DEVICECHANGE:
		if (wParam == DBT_DEVNODES_CHANGED && window)
		{
			NKeptError keptError;
			Suppress(NSyncEventSet(window->hDeviceChanged));
		}
		return 0;
	case WM_CLOSE:
		if (window)
		{
			// DestroyWindow sends WM_DESTROY before it returns, so the quit message is already
			// posted when the handle is cleared. Holding the lock over both steps keeps
			// UpdateWindowStop from posting to a window that is half gone.
			NMonitorLock lock(&window->windowLock);
			if (!DestroyWindow(hWnd)) Suppress(Win32Failure(u"   at DestroyWindow"));
			window->hWindow = nullptr;
		}
		return 0;
	case WM_DESTROY:
		PostQuitMessage(0);
		return 0;
	default:
		return DefWindowProcW(hWnd, uMsg, wParam, lParam);
	}
}

// The instance of the library's own code, which the window class is
// registered under.
NResult OwnInstance(HINSTANCE *phInstance) noexcept
{
	Dl_info info{};
	if (!dladdr(reinterpret_cast<void *>(&UpdateWindowProc), &info) || !info.dli_fbase)
		return NSetError(N_E_FAILED, "Call of VirtualQuery failed");
	*phInstance = info.dli_fbase;
	return N_OK;
}

// On failure nothing stays registered: the class is taken back if the window cannot be made. The
// error is recorded before UnregisterClassW, which could change what GetLastError tells.
NResult CreateUpdateWindow(NUpdateWindow *window, HINSTANCE hInstance) noexcept
{
	WNDCLASSEXW windowClass{};
	windowClass.cbSize = sizeof(windowClass);
	windowClass.lpfnWndProc = UpdateWindowProc;
	windowClass.hInstance = hInstance;
	windowClass.lpszClassName = windowName;
	if (!RegisterClassExW(&windowClass)) return Win32Failure(u"   at RegisterClassExW");
	HWND hWnd = CreateWindowW(windowName, windowName, WS_OVERLAPPED | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
		CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, hInstance, nullptr);
	if (!hWnd)
	{
		const NResult result = Win32Failure(u"   at CreateWindowW");
		UnregisterClassW(windowName, hInstance);
		return result;
	}
	SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(window));
	NMonitorLock lock(&window->windowLock);
	window->hWindow = hWnd;
	return N_OK;
}

// GetMessageW gives 0 for the quit message, -1 for a failure and another value for any other
// message, so a plain truth test would take -1 for a message.
NResult RunMessageLoop() noexcept
{
	MSG message;
	for (;;)
	{
		const BOOL result = GetMessageW(&message, nullptr, 0, 0);
		if (result == 0) return N_OK;
		if (result == -1) return Win32Failure(u"   at GetMessageW");
		TranslateMessage(&message);
		DispatchMessageW(&message);
	}
}

void *WindowThread(void *pParam) noexcept
{
	NUpdateWindow *window = static_cast<NUpdateWindow *>(pParam);
	const NResult initResult = NCoreThreadInit();
	HINSTANCE hInstance = nullptr;
	NResult result = initResult;
	if (N_SUCCEEDED(result)) result = OwnInstance(&hInstance);
	if (N_SUCCEEDED(result)) result = CreateUpdateWindow(window, hInstance);
	const bool created = N_SUCCEEDED(result);
	// The starting thread reads the outcome once it is told the window is up.
	window->result = result;
	// The error object travels to the starting thread through hError, and both fields are written
	// before hReady is set, since that thread reads them as soon as its wait ends.
	window->hError = created ? nullptr : NErrorRelease();
	const NResult readyResult = NSyncEventSet(window->hReady);
	if (!created)
	{
		if (N_SUCCEEDED(initResult)) NCoreThreadUninit();
		return nullptr;
	}
	result = N_SUCCEEDED(readyResult) ? RunMessageLoop() : readyResult;
	{
		NKeptError keptError;
		HWND hWnd;
		{
			NMonitorLock lock(&window->windowLock);
			// After WM_CLOSE the handle is already null and nothing is left to destroy. It is
			// still set when the loop failed or was not entered, and then this thread must destroy
			// the window, as only the creating thread can.
			hWnd = static_cast<HWND>(window->hWindow);
			window->hWindow = nullptr;
		}
		if (hWnd && !DestroyWindow(hWnd)) Suppress(Win32Failure(u"   at DestroyWindow"));
		// Comes after the window is destroyed, because a class with a window left cannot be
		// unregistered.
		if (!UnregisterClassW(windowName, hInstance)) Suppress(Win32Failure(u"   at UnregisterClassW"));
	}
	window->result = result;
	window->hError = N_FAILED(result) ? NErrorRelease() : nullptr;
	if (N_SUCCEEDED(initResult)) NCoreThreadUninit();
	return nullptr;
}

}

// The thread and the window keep pWindow itself, so the structure must stay at its address until
// UpdateWindowStop has returned.
NResult UpdateWindowStart(NUpdateWindow *pWindow, HNSyncEvent hDeviceChanged) noexcept
{
	*pWindow = {};
	NMonitorInit(&pWindow->windowLock);
	pWindow->hDeviceChanged = hDeviceChanged;
	N_CHECK(NSyncEventCreate(NTrue, NFalse, &pWindow->hReady));
	N_CHECK(NThreadCreate(WindowThread, pWindow, &pWindow->hThread));
	N_CHECK(NWaitObjectWaitFor(pWindow->hReady));
	if (N_SUCCEEDED(pWindow->result)) return N_OK;
	// The thread failed before its loop and has ended: take over its error.
	const NResult result = pWindow->result;
	N_CHECK(NThreadJoin(pWindow->hThread));
	NErrorSetAgain(pWindow->hError);
	pWindow->hError = nullptr;
	// With result and hError cleared, a later UpdateWindowStop does not report the same failure a
	// second time.
	pWindow->result = N_OK;
	return result;
}

NResult UpdateWindowStop(NUpdateWindow *pWindow) noexcept
{
	NResult result = N_OK;
	if (pWindow->hThread)
	{
		{
			NMonitorLock lock(&pWindow->windowLock);
			HWND hWnd = static_cast<HWND>(pWindow->hWindow);
			// The close is posted, not carried out here, because a window can be destroyed only by
			// the thread that made it. A null handle means that the window has already gone, and
			// the join alone is enough.
			if (hWnd && !PostMessageW(hWnd, WM_CLOSE, 0, 0)) result = Win32Failure(u"   at PostMessageW");
		}
		if (N_SUCCEEDED(result)) result = NThreadJoin(pWindow->hThread);
		if (N_SUCCEEDED(result) && N_FAILED(pWindow->result))
		{
			NErrorSetAgain(pWindow->hError);
			pWindow->hError = nullptr;
			result = pWindow->result;
		}
	}
	if (pWindow->hError) NObjectFree(pWindow->hError);
	NObjectFree(pWindow->hThread);
	NObjectFree(pWindow->hReady);
	NMonitorDispose(&pWindow->windowLock);
	*pWindow = {};
	return result;
}
