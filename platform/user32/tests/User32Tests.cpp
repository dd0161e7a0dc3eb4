/*
 * Exercises window classes, windows, message queues, cross-thread sends and device notifications
 * through the public calls. Every window made from the shared class runs TestProc, which forwards
 * to a Handler whose address travels as the creation parameter and then lives in the window's user
 * data. WindowThread gives a window its own thread and message loop, Gate orders threads without
 * sleeping, and DeviceLog records device messages so that a test can wait for a number of them.
 * Objects a handler refers to are declared before the WindowThread using them, so they outlive its
 * thread.
 */
#include <gtest/gtest.h>

#include <NPlatformUser32.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace User32Cases
{

namespace
{

using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

const char16_t testClass[] = u"User32TestWindow";

// The pointer is stored before the handler is looked up, so the handler sees WM_CREATE as well.
// Without a usable handler, destroying the window ends its thread's loop with code 0.
LRESULT TestProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
	if (msg == WM_CREATE)
	{
		auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
		SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(create->lpCreateParams));
	}
	auto *handler = reinterpret_cast<Handler *>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
	// Both checks matter: a window created with no parameter has a null pointer, while
	// WindowThread(nullptr) stores a valid pointer to an empty function, and calling that would
	// throw.
	if (handler && *handler) return (*handler)(hWnd, msg, wParam, lParam);
	if (msg == WM_DESTROY) PostQuitMessage(0);
	return DefWindowProcW(hWnd, msg, wParam, lParam);
}

class User32Test : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		WNDCLASSEXW windowClass = {};
		windowClass.cbSize = sizeof windowClass;
		windowClass.lpfnWndProc = TestProc;
		windowClass.lpszClassName = testClass;
		// The class is registered once for the whole suite and stays registered; the
		// duplicate-class test relies on it being there.
		RegisterClassExW(&windowClass);
		// Changes of the machine's own /dev stay out of the tests.
		quietDev_ = std::filesystem::temp_directory_path() / ("user32-quiet-" + std::to_string(getpid()));
		std::filesystem::create_directories(quietDev_);
		NUser32SetDeviceDirectoryForTesting(quietDev_.c_str());
	}

	static void TearDownTestSuite()
	{
		NUser32SetDeviceDirectoryForTesting(nullptr);
		std::filesystem::remove_all(quietDev_);
	}

	static inline std::filesystem::path quietDev_;
};

// A window on a thread of its own, running the message loop until the
// window is destroyed.
class WindowThread
{
public:
	// Returns only once the window exists. The wait on the future also keeps the local promise
	// alive while the new thread refers to it.
	explicit WindowThread(Handler handler, HWND parent = nullptr) : handler_(std::move(handler))
	{
		std::promise<HWND> created;
		auto future = created.get_future();
		thread_ = std::thread([this, parent, &created] {
			HWND window = CreateWindowW(testClass, u"", WS_OVERLAPPED, 0, 0, 0, 0, parent, nullptr, nullptr,
				&handler_);
			// Set before the promise is fulfilled, so the constructing thread can read it without
			// a lock after the wait.
			threadId_ = GetCurrentThreadId();
			created.set_value(window);
			MSG msg;
			while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
			// A quit can end the loop while the window still stands, and only this thread may
			// destroy it.
			if (IsWindow(window)) DestroyWindow(window);
		});
		window_ = future.get();
	}

	// Closes by posting, since only the owning thread may destroy the window. The join ends only
	// if the handler lets WM_CLOSE reach DefWindowProcW and posts a quit on WM_DESTROY, which is
	// why the handlers here do both.
	~WindowThread()
	{
		if (thread_.joinable())
		{
			PostMessageW(window_, WM_CLOSE, 0, 0);
			thread_.join();
		}
	}

	HWND Window() const { return window_; }
	DWORD ThreadId() const { return threadId_; }
	void Join() { thread_.join(); }

private:
	// The window keeps this member's address as user data, so it has to stay in place until the
	// thread is joined.
	Handler handler_;
	std::thread thread_;
	HWND window_ = nullptr;
	DWORD threadId_ = 0;
};

// A gate the test opens; a window procedure waits behind it.
class Gate
{
public:
	// A gate stays open once opened, so an Open that comes before the Wait is not lost.
	void Open()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		open_ = true;
		changed_.notify_all();
	}
	void Wait()
	{
		std::unique_lock<std::mutex> lock(mutex_);
		changed_.wait(lock, [this] { return open_; });
	}

private:
	std::mutex mutex_;
	std::condition_variable changed_;
	bool open_ = false;
};

// What device-change messages a window received, waited for by count.
class DeviceLog
{
public:
	// Records wParam in decimal, followed by the device name when lParam carries a record. A
	// removal of v4l2#/dev/video1# becomes "32772 v4l2#/dev/video1#", and a message without a
	// record is just "7".
	LRESULT operator()(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
	{
		if (msg == WM_DEVICECHANGE)
		{
			std::string entry = std::to_string(wParam);
			if (lParam)
			{
				auto *record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W *>(lParam);
				std::u16string name = record->dbcc_name;
				entry += " " + std::string(name.begin(), name.end());
			}
			std::lock_guard<std::mutex> lock(mutex_);
			entries_.push_back(entry);
			changed_.notify_all();
			return 1;
		}
		if (msg == WM_DESTROY) PostQuitMessage(0);
		return DefWindowProcW(hWnd, msg, wParam, lParam);
	}

	// Waits without a time limit and returns a copy of the whole log, which may already hold more
	// than count entries. A count of 0 returns at once.
	std::vector<std::string> WaitFor(size_t count)
	{
		std::unique_lock<std::mutex> lock(mutex_);
		changed_.wait(lock, [&] { return entries_.size() >= count; });
		return entries_;
	}

private:
	std::mutex mutex_;
	std::condition_variable changed_;
	std::vector<std::string> entries_;
};

HDEVNOTIFY RegisterCapture(HWND window, DWORD flags = DEVICE_NOTIFY_WINDOW_HANDLE, GUID guid = N_USER32_CAPTURE_DEVICE_CLASS)
{
	DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
	filter.dbcc_size = sizeof filter;
	filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
	filter.dbcc_classguid = guid;
	return RegisterDeviceNotificationW(window, &filter, flags);
}

TEST_F(User32Test, SendAcrossThreadsRunsOnTheWindowsThread)
{
	std::thread::id procThread;
	WindowThread target([&](HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
		if (msg == WM_USER)
		{
			// Written on the window's thread and read by the test only after the send has
			// returned, so the send's answer orders the two accesses.
			procThread = std::this_thread::get_id();
			return static_cast<LRESULT>(wParam + lParam);
		}
		if (msg == WM_DESTROY) PostQuitMessage(0);
		return DefWindowProcW(hWnd, msg, wParam, lParam);
	});
	DWORD_PTR result = 0;
	ASSERT_EQ(SendMessageTimeoutW(target.Window(), WM_USER, 40, 2, SMTO_NORMAL, 60000, &result), 1);
	EXPECT_EQ(result, 42u);
	EXPECT_NE(procThread, std::this_thread::get_id());
	EXPECT_EQ(SendMessageW(target.Window(), WM_USER, 1, 1), 2);
	EXPECT_EQ(GetWindowThreadProcessId(target.Window(), nullptr), target.ThreadId());
}

TEST_F(User32Test, SendTimesOutWhileTheTargetIsBusyAndRunsLater)
{
	Gate entered, busy, ran;
	WindowThread target([&](HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
		if (msg == WM_USER)
		{
			entered.Open();
			busy.Wait();
		}
		if (msg == WM_USER + 1) ran.Open();
		if (msg == WM_DESTROY) PostQuitMessage(0);
		return DefWindowProcW(hWnd, msg, wParam, lParam);
	});
	ASSERT_TRUE(PostMessageW(target.Window(), WM_USER, 0, 0));
	// The send must not start before the target is stuck in its handler, or it could be answered
	// in time.
	entered.Wait();
	DWORD_PTR result = 7;
	SetLastError(0);
	EXPECT_EQ(SendMessageTimeoutW(target.Window(), WM_USER + 1, 0, 0, SMTO_NORMAL, 20, &result), 0);
	EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
	busy.Open();
	// The timed-out sender has given up, but its message is still delivered once the target is
	// free; without that this wait would not end.
	ran.Wait();
}

TEST_F(User32Test, ThreadsSendingToEachOtherDoNotWaitForEver)
{
	// Filled in once both threads exist; the second handler reads it only when the send below sets
	// off the chain.
	HWND first = nullptr;
	WindowThread second([&](HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
		if (msg == WM_USER) return SendMessageW(first, WM_USER + 1, 0, 0) + 1;
		if (msg == WM_DESTROY) PostQuitMessage(0);
		return DefWindowProcW(hWnd, msg, wParam, lParam);
	});
	WindowThread firstThread([&](HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
		if (msg == WM_USER) return SendMessageW(second.Window(), WM_USER, 0, 0) + 1;
		if (msg == WM_USER + 1) return 40;
		if (msg == WM_DESTROY) PostQuitMessage(0);
		return DefWindowProcW(hWnd, msg, wParam, lParam);
	});
	first = firstThread.Window();
	// WM_USER goes to the first window, which sends to the second, which sends WM_USER + 1 back to
	// the first while that one is still waiting. The answers add up on the way out: 40, then 41,
	// then 42. A thread that did not serve incoming sends while waiting would lock up here.
	EXPECT_EQ(SendMessageW(first, WM_USER, 0, 0), 42);
}

TEST_F(User32Test, CloseDestroysAndEndsTheLoopWithTheQuitCode)
{
	// The window belongs to the test's own thread, so the handler runs there and the list needs no
	// lock.
	std::vector<UINT> seen;
	Handler handler = [&](HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
		seen.push_back(msg);
		if (msg == WM_DESTROY) PostQuitMessage(5);
		return DefWindowProcW(hWnd, msg, wParam, lParam);
	};
	HWND window = CreateWindowW(testClass, u"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, nullptr, &handler);
	ASSERT_NE(window, nullptr);
	ASSERT_TRUE(PostMessageW(window, WM_APP, 1, 2));
	ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
	MSG msg;
	ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
	EXPECT_EQ(msg.hwnd, window);
	EXPECT_EQ(msg.message, WM_APP);
	EXPECT_EQ(msg.wParam, 1u);
	EXPECT_EQ(msg.lParam, 2);
	DispatchMessageW(&msg);
	int results = 0;
	while (GetMessageW(&msg, nullptr, 0, 0) > 0)
	{
		DispatchMessageW(&msg);
		++results;
	}
	// WM_APP was taken before the loop, so only WM_CLOSE is counted; WM_QUIT makes GetMessageW
	// return 0 and is not dispatched.
	EXPECT_EQ(results, 1);
	EXPECT_EQ(msg.message, WM_QUIT);
	EXPECT_EQ(msg.wParam, 5u);
	EXPECT_FALSE(IsWindow(window));
	EXPECT_EQ(seen, (std::vector<UINT>{WM_CREATE, WM_APP, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
	EXPECT_FALSE(PostMessageW(window, WM_APP, 0, 0));
	EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
	// The quit is delivered once: after the loop has taken it, the queue is empty.
	EXPECT_EQ(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE), FALSE);
}

TEST_F(User32Test, ALoopOverOneWindowEndsWithItsQuit)
{
	Handler handler = [](HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
		if (msg == WM_DESTROY) PostQuitMessage(0);
		return DefWindowProcW(hWnd, msg, wParam, lParam);
	};
	HWND window = CreateWindowW(testClass, u"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, nullptr, &handler);
	ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
	MSG msg;
	BOOL got;
	while ((got = GetMessageW(&msg, window, 0, 0)) > 0) DispatchMessageW(&msg);
	// The window filter must not hold back the quit, even though the window it names is gone by
	// then.
	EXPECT_EQ(got, FALSE);
	EXPECT_FALSE(IsWindow(window));
	// With the quit used up, the same call now reports the missing window instead of waiting.
	EXPECT_EQ(GetMessageW(&msg, window, 0, 0), -1);
	EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(User32Test, ClassesAndWindowsFailWithWindowsErrors)
{
	WNDCLASSEXW windowClass = {};
	windowClass.cbSize = 48;
	windowClass.lpfnWndProc = TestProc;
	windowClass.lpszClassName = testClass;
	// The same name with the same null instance counts as a duplicate; the size field plays no
	// part in that.
	EXPECT_EQ(RegisterClassExW(&windowClass), 0);
	EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

	windowClass.lpszClassName = u"User32OtherWindow";
	ASSERT_NE(RegisterClassExW(&windowClass), 0);
	HWND window = CreateWindowW(u"User32OtherWindow", u"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
	ASSERT_NE(window, nullptr);
	EXPECT_FALSE(UnregisterClassW(u"User32OtherWindow", nullptr));
	EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
	// Removing the window is what frees the class, so the same unregister call that just failed
	// now succeeds.
	ASSERT_TRUE(DestroyWindow(window));
	EXPECT_TRUE(UnregisterClassW(u"User32OtherWindow", nullptr));
	EXPECT_FALSE(UnregisterClassW(u"User32OtherWindow", nullptr));
	EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
	EXPECT_EQ(CreateWindowW(u"User32OtherWindow", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
	EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
	EXPECT_FALSE(DestroyWindow(window));
	EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(User32Test, OnlyTheOwningThreadDestroysAWindow)
{
	WindowThread target(nullptr);
	EXPECT_FALSE(DestroyWindow(target.Window()));
	EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
	EXPECT_TRUE(IsWindow(target.Window()));
}

TEST_F(User32Test, UserDataKeepsAPointer)
{
	WindowThread target(nullptr);
	int value = 0;
	Handler *own = reinterpret_cast<Handler *>(GetWindowLongPtrW(target.Window(), GWLP_USERDATA));
	// The handler is empty, but the pointer to it is not null.
	EXPECT_NE(own, nullptr);
	EXPECT_EQ(SetWindowLongPtrW(target.Window(), GWLP_USERDATA, reinterpret_cast<intptr_t>(&value)),
		reinterpret_cast<intptr_t>(own));
	EXPECT_EQ(GetWindowLongPtrW(target.Window(), GWLP_USERDATA), reinterpret_cast<intptr_t>(&value));
	// TestProc treats user data as a Handler, so the real pointer must be back before the thread's
	// destructor posts WM_CLOSE.
	SetWindowLongPtrW(target.Window(), GWLP_USERDATA, reinterpret_cast<intptr_t>(own));
}

TEST_F(User32Test, ASendToAThreadThatEndsFails)
{
	Gate inside, leave;
	std::promise<void> sent;
	Handler handler = [&](HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
		return DefWindowProcW(hWnd, msg, wParam, lParam);
	};
	HWND window = nullptr;
	std::thread owner([&] {
		window = CreateWindowW(testClass, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, &handler);
		// Opened after the handle is stored, so the test and the sender thread read a finished
		// value.
		inside.Open();
		leave.Wait();
	});
	inside.Wait();
	std::thread sender([&] {
		DWORD_PTR result = 0;
		// Two orders are possible and both give the same error: either the window is already gone,
		// or the owner's ending queue marks the waiting send as failed.
		EXPECT_EQ(SendMessageTimeoutW(window, WM_USER, 0, 0, SMTO_NORMAL, 60000, &result), 0);
		EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
	});
	// The owner never reads its queue; its end answers the send (or the
	// send finds the window gone already).
	leave.Open();
	owner.join();
	sender.join();
	// The owner never destroyed its window; the end of its thread removed it, and that is complete
	// once the join returns.
	EXPECT_FALSE(IsWindow(window));
}

TEST_F(User32Test, DeviceBroadcastsReachRegisteredAndTopLevelWindows)
{
	DeviceLog registered, topLevel, otherClass;
	// Passed by reference because a Handler would otherwise copy the log, and the test would wait
	// on a copy that hears nothing.
	WindowThread registeredThread(std::ref(registered));
	WindowThread topLevelThread(std::ref(topLevel));
	WindowThread otherThread(std::ref(otherClass));
	DeviceLog childLog;
	WindowThread child(std::ref(childLog), topLevelThread.Window());
	HDEVNOTIFY notification = RegisterCapture(registeredThread.Window());
	ASSERT_NE(notification, nullptr);
	GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
	// Registered for another class, so this window should hear only the general change message.
	HDEVNOTIFY otherNotification = RegisterCapture(otherThread.Window(), DEVICE_NOTIFY_WINDOW_HANDLE, other);
	ASSERT_NE(otherNotification, nullptr);

	ASSERT_TRUE(NUser32BroadcastDeviceChangeForTesting(DBT_DEVICEREMOVECOMPLETE, u"v4l2#/dev/video1#"));
	// The registered window gets the device's own record first and then the general "7" that
	// top-level windows receive.
	EXPECT_EQ(registered.WaitFor(2), (std::vector<std::string>{"32772 v4l2#/dev/video1#", "7"}));
	EXPECT_EQ(topLevel.WaitFor(1), (std::vector<std::string>{"7"}));
	EXPECT_EQ(otherClass.WaitFor(1), (std::vector<std::string>{"7"}));

	EXPECT_TRUE(UnregisterDeviceNotification(notification));
	EXPECT_FALSE(UnregisterDeviceNotification(notification));
	EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
	ASSERT_TRUE(NUser32BroadcastDeviceChangeForTesting(DBT_DEVICEARRIVAL, u"v4l2#/dev/video2#"));
	// Three entries in all: the two from before and one "7", as the arrival record no longer comes
	// after unregistering.
	EXPECT_EQ(registered.WaitFor(3).back(), "7");
	EXPECT_TRUE(UnregisterDeviceNotification(otherNotification));
	// Child windows hear no broadcast: a send to the child arrives after
	// everything the broadcasts queued for its thread.
	EXPECT_EQ(SendMessageW(child.Window(), WM_NULL, 0, 0), 0);
	EXPECT_TRUE(childLog.WaitFor(0).empty());
}

TEST_F(User32Test, RegistrationChecksItsArguments)
{
	WindowThread target(nullptr);
	DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
	filter.dbcc_size = sizeof filter;
	filter.dbcc_devicetype = 2;
	EXPECT_EQ(RegisterDeviceNotificationW(target.Window(), &filter, 0), nullptr);
	EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
	filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
	EXPECT_EQ(RegisterDeviceNotificationW(target.Window(), &filter, 1), nullptr);
	EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
	// Handles start at 0x10000, so 8 cannot name a window.
	EXPECT_EQ(RegisterDeviceNotificationW(reinterpret_cast<HWND>(8), &filter, 0), nullptr);
	EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(User32Test, NodesAppearingAndGoingAwayInTheWatchedDirectory)
{
	namespace fs = std::filesystem;
	fs::path root = fs::temp_directory_path() / ("user32-dev-" + std::to_string(getpid()));
	// Clears what an earlier run with the same process id may have left, since an existing node
	// would not appear as new.
	fs::remove_all(root);
	fs::create_directories(root / "snd");
	ASSERT_TRUE(NUser32SetDeviceDirectoryForTesting(root.c_str()));
	DeviceLog log;
	WindowThread target(std::ref(log));
	HDEVNOTIFY notification = RegisterCapture(target.Window(), DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
	ASSERT_NE(notification, nullptr);

	auto touch = [](const fs::path &path) { std::fclose(std::fopen(path.c_str(), "w")); };
	std::string video = "v4l2#" + root.string() + "/video10#";
	touch(root / "video10");
	// Each video or capture node yields two entries, its record and then "7", so the counts go 2,
	// 4 and 6.
	auto entries = log.WaitFor(2);
	EXPECT_EQ(entries[0], "32768 " + video);
	EXPECT_EQ(entries[1], "7");
	fs::remove(root / "video10");
	entries = log.WaitFor(4);
	EXPECT_EQ(entries[2], "32772 " + video);
	touch(root / "snd" / "pcmC1D2c");
	entries = log.WaitFor(6);
	// The card and device numbers come from the node name: pcmC1D2c gives hw:1,2.
	EXPECT_EQ(entries[4], "32768 alsa#hw:1,2#");
	// Other nodes only say that something changed.
	touch(root / "snd" / "pcmC1D2p");
	touch(root / "null");
	// Waits for one entry although two nodes were made, so the test does not depend on whether
	// they are reported together or apart.
	entries = log.WaitFor(7);
	EXPECT_EQ(entries[6], "7");

	UnregisterDeviceNotification(notification);
	// The watched directory is switched back before the temporary one is deleted.
	NUser32SetDeviceDirectoryForTesting(quietDev_.c_str());
	fs::remove_all(root);
}

}

} // namespace User32Cases
