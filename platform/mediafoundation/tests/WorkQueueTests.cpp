/*
 * Tests the work queues and event queues through their public functions, with callbacks that run
 * on other threads. A recorder notes each invocation under its mutex, and a test waits for the
 * expected number before it looks at the notes. The event tests cover direct reads, a reader
 * blocked on another thread, and a request answered by callback.
 */
#include <gtest/gtest.h>

#include <NPlatformMediaFoundation.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace WorkQueueCases
{

namespace
{

// Records what it was invoked with and the thread it ran on.
class Recorder : public NComObject<IMFAsyncCallback>
{
public:
	HRESULT GetParameters(DWORD *, DWORD *) override { return E_NOTIMPL; }
	HRESULT Invoke(IMFAsyncResult *pAsyncResult) override
	{
		std::lock_guard<std::mutex> lock(mutex_);
		auto *state = pAsyncResult->GetStateNoAddRef();
		// Turns the state's address into a number, or -1 for no state. The first test applies the
		// same shift and cast to its tokens to compare.
		values.push_back(state ? static_cast<int>(reinterpret_cast<uintptr_t>(state) >> 4) : -1);
		statuses.push_back(pAsyncResult->GetStatus());
		threads.push_back(std::this_thread::get_id());
		changed_.notify_all();
		return S_OK;
	}
	// Call this before reading the vectors: they are read without the mutex, which works once the
	// last expected invocation has been recorded.
	void WaitFor(size_t count)
	{
		std::unique_lock<std::mutex> lock(mutex_);
		changed_.wait(lock, [&] { return values.size() >= count; });
	}
	std::vector<int> values;
	std::vector<HRESULT> statuses;
	std::vector<std::thread::id> threads;

private:
	std::mutex mutex_;
	std::condition_variable changed_;
};

// A state object whose address encodes a number.
class Token : public NComObject<IMFAsyncCallback>
{
public:
	HRESULT GetParameters(DWORD *, DWORD *) override { return E_NOTIMPL; }
	HRESULT Invoke(IMFAsyncResult *) override { return S_OK; }
};

TEST(MediaFoundationWorkQueues, ItemsRunInOrderOnTheQueuesThread)
{
	DWORD queue = 0;
	ASSERT_EQ(MFAllocateWorkQueue(&queue), S_OK);
	NComPtr<Recorder> recorder(new Recorder);
	// Keeps the tokens alive to the end, so no two share an address and a swapped order shows.
	std::vector<NComPtr<Token>> tokens;
	for (int i = 0; i < 20; ++i)
	{
		tokens.emplace_back(new Token);
		ASSERT_EQ(MFPutWorkItem(queue, recorder.Get(), tokens.back().Get()), S_OK);
	}
	recorder->WaitFor(20);
	for (int i = 0; i < 20; ++i)
		EXPECT_EQ(recorder->values[i], static_cast<int>(reinterpret_cast<uintptr_t>(tokens[i].Get()) >> 4));
	// The items ran on one thread, which is not the test's own.
	EXPECT_NE(recorder->threads[0], std::this_thread::get_id());
	EXPECT_EQ(recorder->threads[0], recorder->threads[19]);
	EXPECT_EQ(MFUnlockWorkQueue(queue), S_OK);
	// The single unlock removed the id, so both putting and unlocking again fail.
	EXPECT_EQ(MFPutWorkItem(queue, recorder.Get(), nullptr), E_INVALIDARG);
	EXPECT_EQ(MFUnlockWorkQueue(queue), E_INVALIDARG);
}

TEST(MediaFoundationWorkQueues, InvokedResultsCarryTheirStatus)
{
	NComPtr<Recorder> recorder(new Recorder);
	NComPtr<IMFAsyncResult> result;
	ASSERT_EQ(MFCreateAsyncResult(nullptr, recorder.Get(), nullptr, result.Put()), S_OK);
	result->SetStatus(E_ABORT);
	ASSERT_EQ(MFInvokeCallback(result.Get()), S_OK);
	recorder->WaitFor(1);
	EXPECT_EQ(recorder->statuses[0], E_ABORT);
	EXPECT_EQ(MFInvokeCallback(nullptr), E_POINTER);
}

TEST(MediaFoundationEventQueues, EventsComeOutInOrderWithTheirValues)
{
	NComPtr<IMFMediaEventQueue> queue;
	ASSERT_EQ(MFCreateEventQueue(queue.Put()), S_OK);
	NComPtr<IMFMediaEvent> event;
	// Without the flag, this call on an empty queue would block for good.
	EXPECT_EQ(queue->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put()), MF_E_NO_EVENTS_AVAILABLE);
	PROPVARIANT value;
	PropVariantInit(&value);
	value.vt = VT_UI8;
	value.uhVal = 400000;
	ASSERT_EQ(queue->QueueEventParamVar(305, GUID{}, S_OK, &value), S_OK);
	ASSERT_EQ(queue->QueueEventParamVar(306, GUID{}, E_ABORT, nullptr), S_OK);
	MediaEventType type = 0;
	HRESULT status = S_OK;
	// Both events are queued already, so the waiting form returns at once.
	ASSERT_EQ(queue->GetEvent(0, event.Put()), S_OK);
	event->GetType(&type);
	PROPVARIANT read;
	PropVariantInit(&read);
	event->GetValue(&read);
	EXPECT_EQ(type, 305u);
	EXPECT_EQ(read.uhVal, 400000u);
	ASSERT_EQ(queue->GetEvent(0, event.Put()), S_OK);
	event->GetType(&type);
	event->GetStatus(&status);
	EXPECT_EQ(type, 306u);
	EXPECT_EQ(status, E_ABORT);
}

TEST(MediaFoundationEventQueues, AWaitingReaderIsWokenByAnEventOrTheShutDown)
{
	NComPtr<IMFMediaEventQueue> queue;
	ASSERT_EQ(MFCreateEventQueue(queue.Put()), S_OK);
	HRESULT first = E_FAIL, second = E_FAIL;
	// The reader and the loop below compete for one event. If the reader wins, first is S_OK; if
	// the loop wins, the reader waits for the shutdown and both results are MF_E_SHUTDOWN.
	std::thread reader([&] {
		NComPtr<IMFMediaEvent> event;
		first = queue->GetEvent(0, event.Put());
		second = queue->GetEvent(0, event.Put());
	});
	ASSERT_EQ(queue->QueueEventParamVar(301, GUID{}, S_OK, nullptr), S_OK);
	// The reader waits again until the queue is shut down.
	while (true)
	{
		NComPtr<IMFMediaEvent> event;
		// An empty queue means the event has been taken by one side or the other, so Shutdown
		// cannot drop it unread.
		if (queue->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put()) == MF_E_NO_EVENTS_AVAILABLE) break;
	}
	ASSERT_EQ(queue->Shutdown(), S_OK);
	// The join must come before the checks, since the reader writes first and second.
	reader.join();
	EXPECT_TRUE(first == S_OK || first == MF_E_SHUTDOWN);
	EXPECT_EQ(second, MF_E_SHUTDOWN);
	EXPECT_EQ(queue->QueueEventParamVar(301, GUID{}, S_OK, nullptr), MF_E_SHUTDOWN);
}

TEST(MediaFoundationEventQueues, ABeginRequestIsAnsweredOnceAnEventIsThere)
{
	NComPtr<IMFMediaEventQueue> queue;
	ASSERT_EQ(MFCreateEventQueue(queue.Put()), S_OK);
	NComPtr<Recorder> recorder(new Recorder);
	ASSERT_EQ(queue->BeginGetEvent(recorder.Get(), nullptr), S_OK);
	// The queue is empty, so the first request is still pending and a second is refused.
	EXPECT_EQ(queue->BeginGetEvent(recorder.Get(), nullptr), MF_E_MULTIPLE_BEGIN);
	ASSERT_EQ(queue->QueueEventParamVar(302, GUID{}, S_OK, nullptr), S_OK);
	recorder->WaitFor(1);
	NComPtr<IMFMediaEvent> event;
	// The recorder does not collect the event, so it is still in the queue after the callback.
	ASSERT_EQ(queue->EndGetEvent(nullptr, event.Put()), S_OK);
	MediaEventType type = 0;
	event->GetType(&type);
	EXPECT_EQ(type, 302u);
	queue->Shutdown();
}

}

} // namespace WorkQueueCases
