/*
 * Moves messages between threads through one queue per thread, with sent and posted messages kept
 * apart. A send to another thread queues an entry with a Completion and waits on the sender's own
 * queue; the receiver runs it while fetching messages or while waiting for an answer itself, then
 * Answer wakes the sender. Window procedures are called with no queue lock held, since they may
 * post or send and the mutexes are not recursive.
 */
#include "User32Internals.h"

#include <chrono>
#include <ctime>

namespace NUser32
{

namespace
{

DWORD TickCount()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<DWORD>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// Takes the sender's queue lock, so the caller must hold no queue lock: two threads answering each
// other could otherwise deadlock.
void Answer(const std::shared_ptr<Completion> &completion, bool failed, LRESULT result)
{
	if (!completion) return;
	std::lock_guard<std::mutex> lock(completion->sender->mutex);
	completion->done = true;
	completion->failed = failed;
	completion->result = result;
	completion->sender->changed.notify_all();
}

// A window of -1 takes only entries without a window; null accepts both kinds. A range of 0 to 0
// sets no limit, and 0x400 to 0x400 takes WM_USER alone.
bool Matches(const Entry &entry, HWND hWnd, UINT filterMin, UINT filterMax)
{
	if (hWnd == reinterpret_cast<HWND>(-1))
	{
		if (entry.hwnd) return false;
	}
	else if (hWnd && entry.hwnd != hWnd)
	{
		return false;
	}
	if (filterMin == 0 && filterMax == 0) return true;
	return entry.message >= filterMin && entry.message <= filterMax;
}

bool Post(const std::shared_ptr<Queue> &queue, Entry entry)
{
	std::lock_guard<std::mutex> lock(queue->mutex);
	if (queue->dead) return false;
	queue->posted.push_back(std::move(entry));
	queue->changed.notify_all();
	return true;
}

bool Enqueue(const std::shared_ptr<Queue> &queue, Entry entry)
{
	std::lock_guard<std::mutex> lock(queue->mutex);
	if (queue->dead) return false;
	queue->sent.push_back(std::move(entry));
	queue->changed.notify_all();
	return true;
}

// Takes one sent message of the calling thread's queue, with the queue
// locked; false when there is none.
bool TakeSent(Queue &queue, Entry &entry)
{
	if (queue.sent.empty()) return false;
	entry = std::move(queue.sent.front());
	queue.sent.pop_front();
	return true;
}

enum class Fetch { Message, Quit, None, Invalid };

// Answers the sent messages waiting for the calling thread, then takes a
// posted message that fits the filter.  Waits when wait is true.
Fetch FetchMessage(MSG *msg, HWND hWnd, UINT filterMin, UINT filterMax, bool remove, bool wait)
{
	if (hWnd && hWnd != reinterpret_cast<HWND>(-1) && !FindWindow(hWnd))
	{
		SetLastError(ERROR_INVALID_WINDOW_HANDLE);
		return Fetch::Invalid;
	}
	std::shared_ptr<Queue> queue = CurrentQueue();
	std::unique_lock<std::mutex> lock(queue->mutex);
	for (;;)
	{
		Entry sent;
		// Sent messages run first and ignore the filter. The procedure may have posted or asked to
		// quit, so the checks start again afterwards.
		if (TakeSent(*queue, sent))
		{
			lock.unlock();
			RunSent(sent);
			lock.lock();
			continue;
		}
		for (auto it = queue->posted.begin(); it != queue->posted.end(); ++it)
		{
			if (!Matches(*it, hWnd, filterMin, filterMax)) continue;
			*msg = MSG{it->hwnd, it->message, it->wParam, it->lParam, TickCount(), POINT{0, 0}};
			if (remove) queue->posted.erase(it);
			return Fetch::Message;
		}
		// Reached only when no posted message fits, so WM_QUIT comes after those that do; the
		// filter does not hold it back.
		if (queue->quit)
		{
			*msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue->quitCode), 0, TickCount(), POINT{0, 0}};
			if (remove) queue->quit = false;
			return Fetch::Quit;
		}
		if (!wait) return Fetch::None;
		queue->changed.wait(lock);
	}
}

}

void RunSent(Entry &entry)
{
	std::shared_ptr<Window> window = FindWindow(entry.hwnd);
	// The sender is answered even when the window has gone since, or it could wait for ever.
	if (!window)
	{
		Answer(entry.completion, true, 0);
		return;
	}
	LRESULT result = window->procedure(entry.hwnd, entry.message, entry.wParam, entry.lParam);
	Answer(entry.completion, false, result);
}

// Queues even for a window of the calling thread. The entry owns payload, so the memory behind
// lParam lasts until the message has run.
bool SendNotify(HWND hWnd, UINT message, WPARAM wParam, std::shared_ptr<void> payload, LPARAM lParam)
{
	std::shared_ptr<Window> window = FindWindow(hWnd);
	if (!window) return false;
	Entry entry;
	entry.hwnd = hWnd;
	entry.message = message;
	entry.wParam = wParam;
	entry.lParam = lParam;
	entry.payload = std::move(payload);
	return Enqueue(window->queue, std::move(entry));
}

}

using namespace NUser32;

BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) noexcept
{
	std::shared_ptr<Queue> queue;
	if (!hWnd)
	{
		queue = CurrentQueue();
	}
	else
	{
		std::shared_ptr<Window> window = FindWindow(hWnd);
		if (window) queue = window->queue;
	}
	if (!queue || !Post(queue, Entry{hWnd, Msg, wParam, lParam, nullptr, nullptr}))
	{
		SetLastError(ERROR_INVALID_WINDOW_HANDLE);
		return FALSE;
	}
	return TRUE;
}

// The entry has no window, so DispatchMessageW ignores it and the receiving thread must handle it
// in its own loop.
BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) noexcept
{
	std::shared_ptr<Queue> queue = FindQueue(idThread);
	if (!queue || !Post(queue, Entry{nullptr, Msg, wParam, lParam, nullptr, nullptr}))
	{
		SetLastError(1444u); // ERROR_INVALID_THREAD_ID
		return FALSE;
	}
	return TRUE;
}

// Sets a flag rather than queuing an entry; a second call before WM_QUIT is fetched replaces the
// exit code.
void PostQuitMessage(int nExitCode) noexcept
{
	std::shared_ptr<Queue> queue = CurrentQueue();
	std::lock_guard<std::mutex> lock(queue->mutex);
	queue->quit = true;
	queue->quitCode = nExitCode;
	queue->changed.notify_all();
}

// Returns 1 when the procedure answered and 0 on failure; the procedure's own result goes through
// lpdwResult. The flags are ignored, and the timeout does not limit a direct call to a window of
// the calling thread.
LRESULT SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT, UINT uTimeout,
	PDWORD_PTR lpdwResult) noexcept
{
	std::shared_ptr<Window> window = FindWindow(hWnd);
	if (!window)
	{
		SetLastError(ERROR_INVALID_WINDOW_HANDLE);
		return 0;
	}
	std::shared_ptr<Queue> self = CurrentQueue();
	if (window->queue == self)
	{
		LRESULT result = window->procedure(hWnd, Msg, wParam, lParam);
		if (lpdwResult) *lpdwResult = static_cast<DWORD_PTR>(result);
		return 1;
	}
	// Shared with the queued entry, so a receiver that answers after the sender timed out still
	// writes to live memory.
	auto completion = std::make_shared<Completion>();
	completion->sender = self;
	if (!Enqueue(window->queue, Entry{hWnd, Msg, wParam, lParam, nullptr, completion}))
	{
		SetLastError(ERROR_INVALID_WINDOW_HANDLE);
		return 0;
	}
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(uTimeout);
	std::unique_lock<std::mutex> lock(self->mutex);
	for (;;)
	{
		if (completion->done)
		{
			if (completion->failed)
			{
				SetLastError(ERROR_INVALID_WINDOW_HANDLE);
				return 0;
			}
			if (lpdwResult) *lpdwResult = static_cast<DWORD_PTR>(completion->result);
			return 1;
		}
		// Messages sent to this thread while it waits are answered, so two
		// threads sending to each other do not wait for ever.
		Entry sent;
		if (TakeSent(*self, sent))
		{
			lock.unlock();
			RunSent(sent);
			lock.lock();
			continue;
		}
		// 0xFFFFFFFF waits without limit. An answer or sent message that arrives right at the
		// deadline is still handled: the loop runs the message, and the next wait times out at
		// once if no answer has come.
		if (uTimeout == 0xFFFFFFFFu) self->changed.wait(lock);
		else if (self->changed.wait_until(lock, deadline) == std::cv_status::timeout && !completion->done &&
			self->sent.empty())
		{
			SetLastError(ERROR_TIMEOUT);
			return 0;
		}
	}
}

// A failed send returns 0, just as a procedure that answered 0 does.
LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) noexcept
{
	DWORD_PTR result = 0;
	SendMessageTimeoutW(hWnd, Msg, wParam, lParam, SMTO_NORMAL, 0xFFFFFFFFu, &result);
	return static_cast<LRESULT>(result);
}

// Besides TRUE and FALSE it returns -1 on error, which is also nonzero, so a message loop must
// test for more than 0.
BOOL GetMessageW(MSG *lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) noexcept
{
	if (!lpMsg)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return -1;
	}
	switch (FetchMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true, true))
	{
	case Fetch::Message: return TRUE;
	case Fetch::Quit: return FALSE;
	default: return -1;
	}
}

BOOL PeekMessageW(MSG *lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) noexcept
{
	if (!lpMsg)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return FALSE;
	}
	// WM_QUIT counts as a message here, unlike in GetMessageW. Waiting sent messages run even when
	// the result is FALSE.
	Fetch fetch = FetchMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0, false);
	return fetch == Fetch::Message || fetch == Fetch::Quit ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG *) noexcept
{
	// There is no keyboard: no message is ever translated.
	return FALSE;
}

LRESULT DispatchMessageW(const MSG *lpMsg) noexcept
{
	if (!lpMsg || !lpMsg->hwnd) return 0;
	std::shared_ptr<Window> window = FindWindow(lpMsg->hwnd);
	if (!window)
	{
		SetLastError(ERROR_INVALID_WINDOW_HANDLE);
		return 0;
	}
	return window->procedure(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}
