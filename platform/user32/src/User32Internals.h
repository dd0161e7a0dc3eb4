#ifndef N_USER32_INTERNALS_H_INCLUDED
#define N_USER32_INTERNALS_H_INCLUDED

#include "NPlatformUser32.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace NUser32
{

struct Queue;

// The answer to a message sent from another thread.  Guarded by the
// sender's queue lock; the sender waits on its own queue so that it keeps
// answering messages sent to it meanwhile.
struct Completion
{
	std::shared_ptr<Queue> sender;
	bool done = false;
	bool failed = false;
	LRESULT result = 0;
};

struct Entry
{
	HWND hwnd = nullptr;
	UINT message = 0;
	WPARAM wParam = 0;
	LPARAM lParam = 0;
	// What lParam points into, kept alive until the message ran.
	std::shared_ptr<void> payload;
	// Absent for posted messages and for sends nobody waits for.
	std::shared_ptr<Completion> completion;
};

// One thread's message queue.
struct Queue
{
	DWORD threadId = 0;
	std::mutex mutex;
	std::condition_variable changed;
	std::deque<Entry> sent;
	std::deque<Entry> posted;
	bool quit = false;
	int quitCode = 0;
	bool dead = false;
};

struct Window
{
	HWND handle = nullptr;
	std::u16string className;
	WNDPROC procedure = nullptr;
	HINSTANCE instance = nullptr;
	HWND parent = nullptr;
	std::shared_ptr<Queue> queue;
	intptr_t userData = 0;
	bool destroying = false;
};

// The calling thread's queue, made on first use.
std::shared_ptr<Queue> CurrentQueue();
std::shared_ptr<Queue> FindQueue(DWORD threadId);
std::shared_ptr<Window> FindWindow(HWND hWnd);
std::vector<HWND> TopLevelWindows();

// Runs a message sent to the calling thread and answers its sender.
void RunSent(Entry &entry);
// Queues a sent message whose answer nobody waits for; false when the
// window or its thread is gone.
bool SendNotify(HWND hWnd, UINT message, WPARAM wParam, std::shared_ptr<void> payload, LPARAM lParam);

// Starts the /dev watcher once the process has a window to tell.
void EnsureDeviceWatcher();
void BroadcastDeviceChange(WPARAM event, const std::u16string &deviceName);

}

#endif
