/*
 * Runs callbacks on threads of their own and passes media events from producers to readers.
 * Callers allocate numbered queues and put items on them; each queue has one thread that takes an
 * item, lets go of the queue's mutex and invokes the callback. A separate standard queue serves
 * MFInvokeCallback and the event queues. An event queue answers its reader either directly through
 * GetEvent or through BeginGetEvent, whose callback then collects the event with EndGetEvent.
 */
#include "MfObjects.h"

#include <condition_variable>
#include <deque>
#include <thread>

namespace NMf
{

namespace
{

// Carries a callback with its object, state and status to the thread that invokes it. It holds
// references to all three objects, so they outlive the call that queued them.
class AsyncResult : public NComObject<IMFAsyncResult>
{
public:
	AsyncResult(IUnknown *object, IMFAsyncCallback *callback, IUnknown *state)
		: object_(NComPtr<IUnknown>::Share(object)), callback_(NComPtr<IMFAsyncCallback>::Share(callback)),
		  state_(NComPtr<IUnknown>::Share(state))
	{
	}

	// A result made without a state writes null and returns E_POINTER, so callers must not read
	// that code as a bad argument alone. GetObject does the same.
	HRESULT GetState(IUnknown **ppunkState) override
	{
		if (!ppunkState) return E_POINTER;
		*ppunkState = NComPtr<IUnknown>::Share(state_.Get()).Detach();
		return state_ ? S_OK : E_POINTER;
	}
	HRESULT GetStatus() override { return status_; }
	HRESULT SetStatus(HRESULT hrStatus) override
	{
		status_ = hrStatus;
		return S_OK;
	}
	HRESULT GetObject(IUnknown **ppObject) override
	{
		if (!ppObject) return E_POINTER;
		*ppObject = NComPtr<IUnknown>::Share(object_.Get()).Detach();
		return object_ ? S_OK : E_POINTER;
	}
	// The pointer is borrowed: it is good only while the result is alive, and the caller must not
	// release it.
	IUnknown *GetStateNoAddRef() override { return state_.Get(); }
	IMFAsyncCallback *GetCallbackNoAddRef() override { return callback_.Get(); }

private:
	NComPtr<IUnknown> object_;
	NComPtr<IMFAsyncCallback> callback_;
	NComPtr<IUnknown> state_;
	// Atomic because the status can be set on one thread and read in the callback on another.
	std::atomic<HRESULT> status_{S_OK};
};

// One thread running its items in the order they were put.  The thread
// shares the queue's state, so a queue let go by one of its own items ends
// safely after that item.
class WorkQueue
{
public:
	// Members are initialised in the order they are declared, so state_ must stay above thread_:
	// the thread gets a copy of it as it starts.
	WorkQueue() : state_(std::make_shared<State>()), thread_(Run, state_) {}

	~WorkQueue()
	{
		{
			std::lock_guard<std::mutex> lock(state_->mutex);
			state_->stopping = true;
			state_->changed.notify_all();
		}
		// An item that unlocks its own queue can bring the destructor onto the queue's thread. A
		// thread cannot join itself, so it is detached and finishes on its own copy of the state.
		// The mutex is already released here, since Run needs it to end.
		if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
		else thread_.join();
	}

	void Put(NComPtr<IMFAsyncResult> result)
	{
		std::lock_guard<std::mutex> lock(state_->mutex);
		state_->items.push_back(std::move(result));
		state_->changed.notify_all();
	}

	// Guarded by the mutex in WorkQueues, not by the one in State.
	int locks = 1;

private:
	struct State
	{
		std::mutex mutex;
		std::condition_variable changed;
		std::deque<NComPtr<IMFAsyncResult>> items;
		bool stopping = false;
	};
	std::shared_ptr<State> state_;
	std::thread thread_;

	static void Run(std::shared_ptr<State> state)
	{
		std::unique_lock<std::mutex> lock(state->mutex);
		for (;;)
		{
			state->changed.wait(lock, [&] { return state->stopping || !state->items.empty(); });
			// What was put before the queue was let go still runs.
			if (state->items.empty()) return;
			NComPtr<IMFAsyncResult> result = std::move(state->items.front());
			state->items.pop_front();
			// The callback runs unlocked, so it may put more items on this same queue.
			lock.unlock();
			result->GetCallbackNoAddRef()->Invoke(result.Get());
			// Drops the reference before locking again: if it is the last one, the callback and
			// state may be destroyed here, and their destructors could use the queue.
			result = NComPtr<IMFAsyncResult>();
			lock.lock();
		}
	}
};

struct WorkQueues
{
	std::mutex mutex;
	std::map<DWORD, std::shared_ptr<WorkQueue>> queues;
	// Ids count up, so the first queue gets 0x100 and the next 0x101; an id is not put back when
	// its queue ends.
	DWORD next = 0x100;
};

WorkQueues &TheWorkQueues()
{
	// Made on first use and not deleted, so no destructor at process exit joins the queue threads
	// or removes the map while they run.
	static WorkQueues *queues = new WorkQueues;
	return *queues;
}

// The queue callbacks invoked through MFInvokeCallback run on.
WorkQueue &StandardQueue()
{
	// One thread serves all users of this queue, so a callback that blocks holds up the ones
	// behind it.
	static WorkQueue *queue = new WorkQueue;
	return *queue;
}

class MediaEvent : public Attributes<IMFMediaEvent>
{
public:
	MediaEvent(MediaEventType type, const GUID &extendedType, HRESULT status)
		: type_(type), extendedType_(extendedType), status_(status)
	{
		PropVariantInit(&value_);
	}
	~MediaEvent() override { PropVariantClear(&value_); }

	// A null value leaves the event with the empty one set in the constructor.
	HRESULT SetValue(const PROPVARIANT *value) { return value ? PropVariantCopy(&value_, value) : S_OK; }

	HRESULT GetType(MediaEventType *pmet) override
	{
		if (!pmet) return E_POINTER;
		*pmet = type_;
		return S_OK;
	}
	HRESULT GetExtendedType(GUID *pguidExtendedType) override
	{
		if (!pguidExtendedType) return E_POINTER;
		*pguidExtendedType = extendedType_;
		return S_OK;
	}
	HRESULT GetStatus(HRESULT *phrStatus) override
	{
		if (!phrStatus) return E_POINTER;
		*phrStatus = status_;
		return S_OK;
	}
	HRESULT GetValue(PROPVARIANT *pvValue) override
	{
		if (!pvValue) return E_POINTER;
		return PropVariantCopy(pvValue, &value_);
	}

private:
	MediaEventType type_;
	GUID extendedType_;
	HRESULT status_;
	PROPVARIANT value_;
};

// Keeps events in order and at most one pending request. The flags, the list and the request are
// all guarded by mutex_.
class MediaEventQueue : public NComObject<IMFMediaEventQueue>
{
public:
	HRESULT GetEvent(DWORD dwFlags, IMFMediaEvent **ppEvent) override
	{
		if (!ppEvent) return E_POINTER;
		*ppEvent = nullptr;
		std::unique_lock<std::mutex> lock(mutex_);
		// A request from BeginGetEvent has the claim to the next event, so a direct read is
		// refused while one is pending.
		if (pending_) return MF_E_MULTIPLE_BEGIN;
		if (!(dwFlags & MF_EVENT_FLAG_NO_WAIT))
			changed_.wait(lock, [this] { return shutDown_ || !events_.empty(); });
		// Checked before the list, so a reader woken by Shutdown gets this code and not
		// MF_E_NO_EVENTS_AVAILABLE.
		if (shutDown_) return MF_E_SHUTDOWN;
		if (events_.empty()) return MF_E_NO_EVENTS_AVAILABLE;
		*ppEvent = events_.front().Detach();
		events_.pop_front();
		return S_OK;
	}
	HRESULT BeginGetEvent(IMFAsyncCallback *pCallback, IUnknown *punkState) override
	{
		if (!pCallback) return E_POINTER;
		std::lock_guard<std::mutex> lock(mutex_);
		if (shutDown_) return MF_E_SHUTDOWN;
		if (pending_) return MF_E_MULTIPLE_BEGIN;
		pending_ = NComPtr<IMFAsyncResult>(new (std::nothrow) AsyncResult(nullptr, pCallback, punkState));
		if (!pending_) return E_OUTOFMEMORY;
		// An event that is already queued answers the request at once.
		FireLocked();
		return S_OK;
	}
	// Takes the oldest event at the time of the call; the result argument is not looked at.
	// FireLocked leaves the event in the list for this.
	HRESULT EndGetEvent(IMFAsyncResult *, IMFMediaEvent **ppEvent) override
	{
		if (!ppEvent) return E_POINTER;
		*ppEvent = nullptr;
		std::lock_guard<std::mutex> lock(mutex_);
		if (shutDown_) return MF_E_SHUTDOWN;
		if (events_.empty()) return MF_E_NO_EVENTS_AVAILABLE;
		*ppEvent = events_.front().Detach();
		events_.pop_front();
		return S_OK;
	}
	HRESULT QueueEvent(IMFMediaEvent *pEvent) override
	{
		if (!pEvent) return E_POINTER;
		std::lock_guard<std::mutex> lock(mutex_);
		if (shutDown_) return MF_E_SHUTDOWN;
		events_.push_back(NComPtr<IMFMediaEvent>::Share(pEvent));
		changed_.notify_all();
		FireLocked();
		return S_OK;
	}
	HRESULT QueueEventParamVar(MediaEventType met, const GUID &guidExtendedType, HRESULT hrStatus,
		const PROPVARIANT *pvValue) override
	{
		NComPtr<IMFMediaEvent> event;
		HRESULT hr = MFCreateMediaEvent(met, guidExtendedType, hrStatus, pvValue, event.Put());
		return FAILED(hr) ? hr : QueueEvent(event.Get());
	}
	// Releases the events and the pending request and wakes waiting readers. A callback already
	// handed to the standard queue still runs, and its EndGetEvent gets MF_E_SHUTDOWN.
	HRESULT Shutdown() override
	{
		std::lock_guard<std::mutex> lock(mutex_);
		shutDown_ = true;
		events_.clear();
		pending_ = NComPtr<IMFAsyncResult>();
		changed_.notify_all();
		return S_OK;
	}

private:
	std::mutex mutex_;
	std::condition_variable changed_;
	std::deque<NComPtr<IMFMediaEvent>> events_;
	NComPtr<IMFAsyncResult> pending_;
	bool shutDown_ = false;

	// Answers a waiting request once an event is there.
	void FireLocked()
	{
		// Needs mutex_ held. The callback goes to the standard queue instead of being invoked
		// here, because its call to EndGetEvent would lock mutex_ a second time on this thread.
		if (!pending_ || events_.empty()) return;
		StandardQueue().Put(std::move(pending_));
		pending_ = NComPtr<IMFAsyncResult>();
	}
};

}

}

using namespace NMf;

HRESULT MFAllocateWorkQueue(DWORD *pdwWorkQueue) noexcept
{
	if (!pdwWorkQueue) return E_POINTER;
	WorkQueues &queues = TheWorkQueues();
	std::shared_ptr<WorkQueue> queue;
	try
	{
		// Starts the thread, which can throw std::system_error as well as std::bad_alloc; both
		// come back as E_OUTOFMEMORY.
		queue = std::make_shared<WorkQueue>();
	}
	catch (const std::exception &)
	{
		return E_OUTOFMEMORY;
	}
	std::lock_guard<std::mutex> lock(queues.mutex);
	*pdwWorkQueue = queues.next++;
	queues.queues[*pdwWorkQueue] = queue;
	return S_OK;
}

HRESULT MFUnlockWorkQueue(DWORD dwWorkQueue) noexcept
{
	// Declared outside the block so that the queue outlives the lock. Ending it waits for its
	// remaining items, and one of them calling MFPutWorkItem would need that same mutex.
	std::shared_ptr<WorkQueue> last;
	{
		WorkQueues &queues = TheWorkQueues();
		std::lock_guard<std::mutex> lock(queues.mutex);
		auto it = queues.queues.find(dwWorkQueue);
		if (it == queues.queues.end()) return E_INVALIDARG;
		if (--it->second->locks > 0) return S_OK;
		last = std::move(it->second);
		queues.queues.erase(it);
	}
	// Ends its thread (after the items already put) outside the lock.
	last.reset();
	return S_OK;
}

HRESULT MFPutWorkItem(DWORD dwQueue, IMFAsyncCallback *pCallback, IUnknown *pState) noexcept
{
	if (!pCallback) return E_POINTER;
	std::shared_ptr<WorkQueue> queue;
	{
		WorkQueues &queues = TheWorkQueues();
		std::lock_guard<std::mutex> lock(queues.mutex);
		auto it = queues.queues.find(dwQueue);
		if (it == queues.queues.end()) return E_INVALIDARG;
		// This copy keeps the queue alive until Put is done, even if another thread unlocks it in
		// between.
		queue = it->second;
	}
	NComPtr<IMFAsyncResult> result(new (std::nothrow) AsyncResult(nullptr, pCallback, pState));
	if (!result) return E_OUTOFMEMORY;
	queue->Put(std::move(result));
	return S_OK;
}

HRESULT MFCreateAsyncResult(IUnknown *punkObject, IMFAsyncCallback *pCallback, IUnknown *punkState,
	IMFAsyncResult **ppAsyncResult) noexcept
{
	if (!ppAsyncResult) return E_POINTER;
	*ppAsyncResult = new (std::nothrow) AsyncResult(punkObject, pCallback, punkState);
	return *ppAsyncResult ? S_OK : E_OUTOFMEMORY;
}

HRESULT MFInvokeCallback(IMFAsyncResult *pAsyncResult) noexcept
{
	// A result may be made without a callback, but the queue's thread calls it unchecked, so it is
	// refused here.
	if (!pAsyncResult || !pAsyncResult->GetCallbackNoAddRef()) return E_POINTER;
	StandardQueue().Put(NComPtr<IMFAsyncResult>::Share(pAsyncResult));
	return S_OK;
}

HRESULT MFCreateEventQueue(IMFMediaEventQueue **ppMediaEventQueue) noexcept
{
	if (!ppMediaEventQueue) return E_POINTER;
	*ppMediaEventQueue = new (std::nothrow) MediaEventQueue;
	return *ppMediaEventQueue ? S_OK : E_OUTOFMEMORY;
}

HRESULT MFCreateMediaEvent(MediaEventType met, const GUID &guidExtendedType, HRESULT hrStatus,
	const PROPVARIANT *pvValue, IMFMediaEvent **ppEvent) noexcept
{
	if (!ppEvent) return E_POINTER;
	NComPtr<MediaEvent> event(new (std::nothrow) MediaEvent(met, guidExtendedType, hrStatus));
	if (!event) return E_OUTOFMEMORY;
	HRESULT hr = event->SetValue(pvValue);
	if (FAILED(hr)) return hr;
	*ppEvent = event.Detach();
	return S_OK;
}
