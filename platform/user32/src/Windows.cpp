/*
 * Keeps the process-wide tables of window classes, windows and thread queues, and implements the
 * class and window calls on top of them. A window belongs to the queue of the thread that created
 * it; that queue is made on first use and torn down with the thread, taking its windows along. One
 * registry mutex guards the tables and each window's user data, while posted and sent entries sit
 * behind each queue's own mutex. Window procedures are called with neither lock held, because they
 * may call straight back into these functions.
 */
#include "User32Internals.h"

#include <algorithm>
#include <map>
#include <unistd.h>

namespace NUser32
{

namespace
{

struct WindowClass
{
	std::u16string name;
	HINSTANCE instance = nullptr;
	WNDPROC procedure = nullptr;
	ATOM atom = 0;
};

struct Registry
{
	std::mutex mutex;
	std::vector<WindowClass> classes;
	// Atoms run from 0xC000 to 0xFFFF; see the wrap in RegisterClassExW.
	ATOM nextAtom = 0xC000;
	std::map<HWND, std::shared_ptr<Window>> windows;
	// Handles go 0x10000, 0x10010, 0x10020 and so on; the counter only grows, so a destroyed
	// window's handle is not given to a later one.
	uintptr_t nextHandle = 0x10000;
	// Weak, so that the registry does not keep the queue of an ended thread alive; the thread and
	// its windows hold the strong references.
	std::map<DWORD, std::weak_ptr<Queue>> queues;
};

Registry &TheRegistry()
{
	// Allocated once and never deleted: threads that outlive the static destructors, and
	// QueueOwner's destructor, still need it.
	static Registry *registry = new Registry;
	return *registry;
}

// Ends a thread's queue when the thread ends: its windows go with it and
// whoever still waits for an answer from it is told it failed.
struct QueueOwner
{
	std::shared_ptr<Queue> queue;

	~QueueOwner()
	{
		if (!queue) return;
		Registry &registry = TheRegistry();
		{
			// The windows vanish without WM_DESTROY, and the lock is dropped before the queue's
			// own mutex is taken.
			std::lock_guard<std::mutex> lock(registry.mutex);
			registry.queues.erase(queue->threadId);
			for (auto it = registry.windows.begin(); it != registry.windows.end();)
			{
				if (it->second->queue == queue) it = registry.windows.erase(it);
				else ++it;
			}
		}
		std::deque<Entry> pending;
		{
			std::lock_guard<std::mutex> lock(queue->mutex);
			// Marking the queue dead and taking its sent entries happen under one lock, so no
			// entry can slip in between the two.
			queue->dead = true;
			pending.swap(queue->sent);
			queue->posted.clear();
		}
		for (Entry &entry : pending)
		{
			if (!entry.completion) continue;
			std::shared_ptr<Queue> sender = entry.completion->sender;
			// A completion is guarded by the sender's mutex, not this queue's, since the sender
			// waits on its own condition variable.
			std::lock_guard<std::mutex> lock(sender->mutex);
			entry.completion->done = true;
			entry.completion->failed = true;
			sender->changed.notify_all();
		}
	}
};

thread_local QueueOwner currentQueue;

bool SameInstance(HINSTANCE a, HINSTANCE b)
{
	// A null instance on either side matches everything, so this is not transitive: 1 matches null
	// and null matches 2, but 1 does not match 2.
	return a == nullptr || b == nullptr || a == b;
}

// The caller must hold the registry mutex for as long as it uses the iterator, and name must not
// be null. With several matches the class registered first wins.
std::vector<WindowClass>::iterator FindClass(Registry &registry, const char16_t *name, HINSTANCE instance)
{
	return std::find_if(registry.classes.begin(), registry.classes.end(),
		[&](const WindowClass &c) { return c.name == name && SameInstance(c.instance, instance); });
}

}

std::shared_ptr<Queue> CurrentQueue()
{
	// No lock is needed for this check, as the variable is thread-local.
	if (!currentQueue.queue)
	{
		auto queue = std::make_shared<Queue>();
		queue->threadId = GetCurrentThreadId();
		Registry &registry = TheRegistry();
		std::lock_guard<std::mutex> lock(registry.mutex);
		registry.queues[queue->threadId] = queue;
		currentQueue.queue = queue;
	}
	return currentQueue.queue;
}

std::shared_ptr<Queue> FindQueue(DWORD threadId)
{
	Registry &registry = TheRegistry();
	std::lock_guard<std::mutex> lock(registry.mutex);
	auto it = registry.queues.find(threadId);
	return it == registry.queues.end() ? nullptr : it->second.lock();
}

// The returned pointer keeps the Window object alive even if another call removes it from the
// registry meanwhile, so holding one does not prove that the handle is still valid.
std::shared_ptr<Window> FindWindow(HWND hWnd)
{
	Registry &registry = TheRegistry();
	std::lock_guard<std::mutex> lock(registry.mutex);
	auto it = registry.windows.find(hWnd);
	return it == registry.windows.end() ? nullptr : it->second;
}

std::vector<HWND> TopLevelWindows()
{
	Registry &registry = TheRegistry();
	std::lock_guard<std::mutex> lock(registry.mutex);
	std::vector<HWND> result;
	for (const auto &[handle, window] : registry.windows)
		if (!window->parent) result.push_back(handle);
	return result;
}

}

using namespace NUser32;

ATOM RegisterClassExW(const WNDCLASSEXW *lpwcx) noexcept
{
	if (!lpwcx || !lpwcx->lpszClassName || !lpwcx->lpfnWndProc || !*lpwcx->lpszClassName)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return 0;
	}
	Registry &registry = TheRegistry();
	std::lock_guard<std::mutex> lock(registry.mutex);
	// Instances are compared exactly here, unlike in FindClass, so one name can be registered both
	// for null and for a specific instance.
	auto it = std::find_if(registry.classes.begin(), registry.classes.end(), [&](const WindowClass &c)
		{ return c.name == lpwcx->lpszClassName && c.instance == lpwcx->hInstance; });
	if (it != registry.classes.end())
	{
		SetLastError(ERROR_CLASS_ALREADY_EXISTS);
		return 0;
	}
	WindowClass windowClass;
	windowClass.name = lpwcx->lpszClassName;
	windowClass.instance = lpwcx->hInstance;
	windowClass.procedure = lpwcx->lpfnWndProc;
	windowClass.atom = registry.nextAtom++;
	// After 0xFFFF the 16-bit counter wraps to 0, which would read as failure to the caller, so it
	// starts again at 0xC000.
	if (registry.nextAtom == 0) registry.nextAtom = 0xC000;
	registry.classes.push_back(windowClass);
	return windowClass.atom;
}

BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance) noexcept
{
	if (!lpClassName)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return FALSE;
	}
	Registry &registry = TheRegistry();
	std::lock_guard<std::mutex> lock(registry.mutex);
	auto it = FindClass(registry, lpClassName, hInstance);
	if (it == registry.classes.end())
	{
		SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
		return FALSE;
	}
	for (const auto &entry : registry.windows)
		if (entry.second->className == it->name && SameInstance(entry.second->instance, it->instance))
		{
			SetLastError(ERROR_CLASS_HAS_WINDOWS);
			return FALSE;
		}
	registry.classes.erase(it);
	return TRUE;
}

HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
	int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) noexcept
{
	if (!lpClassName)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return nullptr;
	}
	if (hWndParent && !FindWindow(hWndParent))
	{
		SetLastError(ERROR_INVALID_WINDOW_HANDLE);
		return nullptr;
	}
	auto window = std::make_shared<Window>();
	window->queue = CurrentQueue();
	window->parent = hWndParent;
	window->instance = hInstance;
	{
		Registry &registry = TheRegistry();
		std::lock_guard<std::mutex> lock(registry.mutex);
		// Looking up the class and adding the window share one lock, so UnregisterClassW cannot
		// remove the class in between.
		auto it = FindClass(registry, lpClassName, hInstance);
		if (it == registry.classes.end())
		{
			SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
			return nullptr;
		}
		window->className = it->name;
		window->procedure = it->procedure;
		window->handle = reinterpret_cast<HWND>(registry.nextHandle);
		registry.nextHandle += 0x10;
		registry.windows[window->handle] = window;
	}
	if (!hWndParent) EnsureDeviceWatcher();
	CREATESTRUCTW create = {lpParam, hInstance, hMenu, hWndParent, nHeight, nWidth, Y, X, static_cast<LONG>(dwStyle),
		lpWindowName, lpClassName, dwExStyle};
	// The window is already registered, so the procedure can use its handle during WM_CREATE. An
	// answer of -1 cancels the creation, yet the procedure still gets WM_DESTROY and WM_NCDESTROY.
	if (window->procedure(window->handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1)
	{
		DestroyWindow(window->handle);
		return nullptr;
	}
	return window->handle;
}

HWND CreateWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
	HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) noexcept
{
	return CreateWindowExW(0, lpClassName, lpWindowName, dwStyle, X, Y, nWidth, nHeight, hWndParent, hMenu, hInstance,
		lpParam);
}

BOOL DestroyWindow(HWND hWnd) noexcept
{
	std::shared_ptr<Window> window = FindWindow(hWnd);
	if (!window)
	{
		SetLastError(ERROR_INVALID_WINDOW_HANDLE);
		return FALSE;
	}
	if (window->queue != CurrentQueue())
	{
		SetLastError(ERROR_ACCESS_DENIED);
		return FALSE;
	}
	// A procedure that calls DestroyWindow again while handling WM_DESTROY gets TRUE at once and
	// no second round of messages.
	if (window->destroying) return TRUE;
	window->destroying = true;
	// Handles are collected first and destroyed after the lock is released, because the recursive
	// call takes the same non-recursive mutex.
	std::vector<HWND> children;
	{
		Registry &registry = TheRegistry();
		std::lock_guard<std::mutex> lock(registry.mutex);
		for (const auto &entry : registry.windows)
			if (entry.second->parent == hWnd) children.push_back(entry.first);
	}
	for (HWND child : children) DestroyWindow(child);
	window->procedure(hWnd, WM_DESTROY, 0, 0);
	window->procedure(hWnd, WM_NCDESTROY, 0, 0);
	{
		Registry &registry = TheRegistry();
		std::lock_guard<std::mutex> lock(registry.mutex);
		// The handle stays valid until WM_NCDESTROY has returned, so the procedure can still read
		// its user data there.
		registry.windows.erase(hWnd);
	}
	std::lock_guard<std::mutex> lock(window->queue->mutex);
	auto &posted = window->queue->posted;
	posted.erase(std::remove_if(posted.begin(), posted.end(), [&](const Entry &e) { return e.hwnd == hWnd; }),
		posted.end());
	return TRUE;
}

BOOL IsWindow(HWND hWnd) noexcept
{
	return FindWindow(hWnd) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hWnd, DWORD *lpdwProcessId) noexcept
{
	std::shared_ptr<Window> window = FindWindow(hWnd);
	if (!window)
	{
		SetLastError(ERROR_INVALID_WINDOW_HANDLE);
		return 0;
	}
	if (lpdwProcessId) *lpdwProcessId = static_cast<DWORD>(getpid());
	return window->queue->threadId;
}

LRESULT DefWindowProcW(HWND hWnd, UINT uMsg, WPARAM, LPARAM) noexcept
{
	if (uMsg == WM_CLOSE) DestroyWindow(hWnd);
	return 0;
}

intptr_t SetWindowLongPtrW(HWND hWnd, int nIndex, intptr_t dwNewLong) noexcept
{
	std::shared_ptr<Window> window = FindWindow(hWnd);
	if (!window)
	{
		SetLastError(ERROR_INVALID_WINDOW_HANDLE);
		return 0;
	}
	if (nIndex != GWLP_USERDATA)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return 0;
	}
	Registry &registry = TheRegistry();
	std::lock_guard<std::mutex> lock(registry.mutex);
	intptr_t previous = window->userData;
	window->userData = dwNewLong;
	// Zero can be a genuine previous value; clearing the last error lets the caller tell it from a
	// failure.
	SetLastError(ERROR_SUCCESS);
	return previous;
}

intptr_t GetWindowLongPtrW(HWND hWnd, int nIndex) noexcept
{
	std::shared_ptr<Window> window = FindWindow(hWnd);
	if (!window)
	{
		SetLastError(ERROR_INVALID_WINDOW_HANDLE);
		return 0;
	}
	if (nIndex != GWLP_USERDATA)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return 0;
	}
	Registry &registry = TheRegistry();
	std::lock_guard<std::mutex> lock(registry.mutex);
	return window->userData;
}

LONG SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) noexcept
{
	// Only the low 32 bits of the previous value come back, so pointers need the LongPtr call.
	return static_cast<LONG>(SetWindowLongPtrW(hWnd, nIndex, dwNewLong));
}

LONG GetWindowLongW(HWND hWnd, int nIndex) noexcept
{
	return static_cast<LONG>(GetWindowLongPtrW(hWnd, nIndex));
}
