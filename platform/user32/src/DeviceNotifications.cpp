/*
 * Turns changes in the device directory into WM_DEVICECHANGE messages on window queues. A watcher
 * thread waits in poll, reads inotify events, picks out capture nodes and hands them to
 * BroadcastDeviceChange, which chooses the receivers and queues through SendNotify, so no window
 * procedure runs on the watcher thread. Registering a window starts the watcher if it is not
 * running. The watcher's state and the registrations are guarded by separate mutexes.
 */
#include "User32Internals.h"

#include <cstring>
#include <map>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace NUser32
{

namespace
{

const GUID captureClass = N_USER32_CAPTURE_DEVICE_CLASS;

struct Registration
{
	HWND window;
	GUID interfaceClass;
	bool allClasses;
};

bool operator==(const GUID &a, const GUID &b)
{
	return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// One inotify watcher for the process, on /dev and /dev/snd.
class DeviceWatcher
{
public:
	~DeviceWatcher()
	{
		Stop();
	}

	// A joinable thread means the watcher is running. After a failed start the thread stays
	// unjoinable, so the next call tries again.
	void Ensure()
	{
		std::lock_guard<std::mutex> lock(mutex);
		if (!thread.joinable()) StartLocked();
	}

	// The thread works on its own copy of the path, so a running watcher is restarted to see the
	// new one; a stopped one stays stopped.
	bool SetDirectory(const char *directory)
	{
		std::lock_guard<std::mutex> lock(mutex);
		bool running = thread.joinable();
		StopLocked();
		root = directory ? directory : "/dev";
		if (running) StartLocked();
		return true;
	}

	void Stop()
	{
		std::lock_guard<std::mutex> lock(mutex);
		StopLocked();
	}

private:
	std::mutex mutex;
	std::string root = "/dev";
	std::thread thread;
	int wakeFd = -1;

	void StartLocked()
	{
		int inotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
		if (inotifyFd < 0) return;
		wakeFd = eventfd(0, EFD_CLOEXEC);
		if (wakeFd < 0)
		{
			close(inotifyFd);
			return;
		}
		const uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
		// A missing directory gives -1 and the thread still runs; Run adds the sound watch when
		// snd appears.
		int rootWatch = inotify_add_watch(inotifyFd, root.c_str(), mask);
		int soundWatch = inotify_add_watch(inotifyFd, (root + "/snd").c_str(), mask);
		// Run owns inotifyFd from here and closes it; wakeFd stays with this object.
		thread = std::thread(Run, inotifyFd, wakeFd, root, rootWatch, soundWatch);
	}

	// Keeps the caller's lock through the join, so nothing on the watcher thread may call back
	// into this class. wakeFd is closed after the join because Run polls it until it leaves its
	// loop.
	void StopLocked()
	{
		if (!thread.joinable()) return;
		uint64_t one = 1;
		if (write(wakeFd, &one, sizeof one) < 0) {}
		thread.join();
		close(wakeFd);
		wakeFd = -1;
	}

	static std::u16string Widen(const std::string &text)
	{
		return std::u16string(text.begin(), text.end());
	}

	// The device interface a capture node stands for, empty for other nodes.
	static std::u16string InterfaceName(const std::string &root, bool sound, const std::string &name)
	{
		// The helpers move this cursor past what they match, so the conditions below must stay in
		// reading order. In the sound folder "pcmC1D0c" gives card 1 and device 0 and becomes
		// "alsa#hw:1,0#", while "pcmC1D0p" fails on its last letter. In the root, "video" lacks a
		// number and "video0x" has a tail, so both are rejected.
		size_t at = 0;
		auto literal = [&](const char *text) {
			size_t length = std::strlen(text);
			if (name.compare(at, length, text) != 0) return false;
			at += length;
			return true;
		};
		auto number = [&](std::string &digits) {
			size_t start = at;
			while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
			digits = name.substr(start, at - start);
			return !digits.empty();
		};
		std::string card, device;
		if (!sound && literal("video") && number(card) && at == name.size())
			return Widen("v4l2#" + root + "/" + name + "#");
		if (sound && literal("pcmC") && number(card) && literal("D") && number(device) && literal("c") &&
			at == name.size())
			return Widen("alsa#hw:" + card + "," + device + "#");
		return {};
	}

	static void Run(int inotifyFd, int wakeFd, std::string root, int rootWatch, int soundWatch)
	{
		alignas(inotify_event) char buffer[16384];
		for (;;)
		{
			pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
			if (poll(fds, 2, -1) < 0) continue;
			if (fds[1].revents) break;
			ssize_t length = read(inotifyFd, buffer, sizeof buffer);
			if (length <= 0) continue;
			bool changed = false;
			for (char *p = buffer; p < buffer + length;)
			{
				auto *event = reinterpret_cast<inotify_event *>(p);
				// len counts the name with its padding: "video0" with a len of 16 puts the next
				// record 32 bytes on. Stepping here lets the continue below move to the next
				// event.
				p += sizeof(inotify_event) + event->len;
				changed = true;
				std::string name = event->len ? event->name : "";
				// A snd folder that appears later needs a new watch, whose number must replace the
				// old one for sound nodes to be recognised.
				if (event->wd == rootWatch && name == "snd" && (event->mask & (IN_CREATE | IN_MOVED_TO)))
					soundWatch = inotify_add_watch(inotifyFd, (root + "/snd").c_str(),
						IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
				std::u16string device = InterfaceName(root, event->wd == soundWatch, name);
				if (device.empty()) continue;
				bool arrived = (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
				BroadcastDeviceChange(arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, device);
			}
			// Sent once per read, after the device messages: three new capture nodes in one buffer
			// give three arrivals and one of these.
			if (changed) BroadcastDeviceChange(DBT_DEVNODES_CHANGED, {});
		}
		close(inotifyFd);
	}
};

// Never destroyed: stopping it at the program's end would wait for its
// thread, which may be handing a change to a window whose thread is still
// running; it ends with the process.
DeviceWatcher &TheWatcher()
{
	static DeviceWatcher *pWatcher = new DeviceWatcher;
	return *pWatcher;
}

std::mutex registrationsMutex;
std::map<HDEVNOTIFY, Registration> &Registrations()
{
	static auto *registrations = new std::map<HDEVNOTIFY, Registration>;
	return *registrations;
}
// Guarded by registrationsMutex. Handles run 0x1000, 0x1010 and so on, so a valid one is not null.
uintptr_t nextNotification = 0x1000;

}

void EnsureDeviceWatcher()
{
	TheWatcher().Ensure();
}

void BroadcastDeviceChange(WPARAM event, const std::u16string &deviceName)
{
	if (event == DBT_DEVNODES_CHANGED)
	{
		for (HWND window : TopLevelWindows()) SendNotify(window, WM_DEVICECHANGE, event, nullptr, 0);
		return;
	}
	// Copied under the lock and used after it, so registrationsMutex is not held while queue locks
	// are taken.
	std::vector<HWND> windows;
	{
		std::lock_guard<std::mutex> lock(registrationsMutex);
		for (const auto &entry : Registrations())
			if (entry.second.allClasses || entry.second.interfaceClass == captureClass)
				windows.push_back(entry.second.window);
	}
	// For "v4l2#/dev/video0#" this is 28 + 18 * 2 = 64 bytes, terminator included. An empty name
	// needs 30, raised to the structure's full 32.
	size_t size = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (deviceName.size() + 1) * sizeof(WCHAR);
	size = std::max(size, sizeof(DEV_BROADCAST_DEVICEINTERFACE_W));
	for (HWND window : windows)
	{
		// Each receiver gets its own record, freed once its message ran.
		std::shared_ptr<void> record(::operator new(size), [](void *p) { ::operator delete(p); });
		auto *broadcast = static_cast<DEV_BROADCAST_DEVICEINTERFACE_W *>(record.get());
		std::memset(broadcast, 0, size);
		broadcast->dbcc_size = static_cast<DWORD>(size);
		broadcast->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
		broadcast->dbcc_classguid = captureClass;
		std::memcpy(broadcast->dbcc_name, deviceName.c_str(), (deviceName.size() + 1) * sizeof(WCHAR));
		SendNotify(window, WM_DEVICECHANGE, event, record, reinterpret_cast<LPARAM>(broadcast));
	}
}

}

using namespace NUser32;

HDEVNOTIFY RegisterDeviceNotificationW(HANDLE hRecipient, LPVOID NotificationFilter, DWORD Flags) noexcept
{
	if ((Flags & ~DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != DEVICE_NOTIFY_WINDOW_HANDLE)
	{
		SetLastError(ERROR_INVALID_FLAGS);
		return nullptr;
	}
	HWND window = static_cast<HWND>(hRecipient);
	if (!FindWindow(window))
	{
		SetLastError(ERROR_INVALID_WINDOW_HANDLE);
		return nullptr;
	}
	auto *filter = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W *>(NotificationFilter);
	// The size must reach the name at offset 28 so that the class before it can be read; the
	// filter's name is not used.
	if (!filter || filter->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
		filter->dbcc_size < offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name))
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return nullptr;
	}
	EnsureDeviceWatcher();
	std::lock_guard<std::mutex> lock(registrationsMutex);
	HDEVNOTIFY handle = reinterpret_cast<HDEVNOTIFY>(nextNotification);
	nextNotification += 0x10;
	Registrations()[handle] = Registration{window, filter->dbcc_classguid,
		(Flags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != 0};
	return handle;
}

// Stops later broadcasts only; a message already queued for the window still runs.
BOOL UnregisterDeviceNotification(HDEVNOTIFY Handle) noexcept
{
	std::lock_guard<std::mutex> lock(registrationsMutex);
	if (Registrations().erase(Handle) == 0)
	{
		SetLastError(ERROR_INVALID_HANDLE);
		return FALSE;
	}
	return TRUE;
}

BOOL NUser32SetDeviceDirectoryForTesting(const char *szDirectory) noexcept
{
	return TheWatcher().SetDirectory(szDirectory) ? TRUE : FALSE;
}

BOOL NUser32BroadcastDeviceChangeForTesting(WPARAM wEvent, LPCWSTR szDeviceName) noexcept
{
	if (wEvent != DBT_DEVNODES_CHANGED && wEvent != DBT_DEVICEARRIVAL && wEvent != DBT_DEVICEREMOVECOMPLETE)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return FALSE;
	}
	if (wEvent != DBT_DEVNODES_CHANGED)
	{
		BroadcastDeviceChange(wEvent, szDeviceName ? szDeviceName : u"");
	}
	BroadcastDeviceChange(DBT_DEVNODES_CHANGED, {});
	return TRUE;
}
