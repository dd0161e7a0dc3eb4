#ifndef N_WMF_MEDIA_STREAM_H_INCLUDED
#define N_WMF_MEDIA_STREAM_H_INCLUDED

// The one stream sink of a WmfMediaSink: the state table, the queue of
// samples and markers, the work items and the wait for a sample.  The video
// and audio streams turn a sample's buffer into an image or a sound buffer.

#include "WmfMediaSink.h"
#include "MediaFoundationErrors.h"
#include "MediaFoundationFramework.h"

#include <NHeldReports.hpp>
#include <NErrors.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <utility>

namespace WmfStream
{

enum class StreamState
{
	TypeNotSet,
	Ready,
	Started,
	Paused,
	Stopped,
	Finalized
};

enum class StreamOperation
{
	SetType,
	Start,
	Restart,
	Pause,
	Stop,
	Sample,
	Marker,
	Finalize
};

// Which operation each state allows, in the order of StreamOperation.
inline constexpr bool validOperations[6][8] = {
	{true, false, false, false, false, false, false, false}, // type not set
	{true, true, false, true, true, false, true, true}, // ready
	{true, true, false, true, true, true, true, true}, // started
	{true, true, true, true, true, true, true, true}, // paused
	{true, true, false, false, true, false, true, true}, // stopped
	{false, false, false, false, false, false, false, false}, // finalized
};

inline bool IsValid(StreamState state, StreamOperation operation)
{
	return validOperations[static_cast<int>(state)][static_cast<int>(operation)];
}

N_MF_IID(IID_IWmfMarker, 200)
N_MF_IID(IID_IWmfOperation, 201)

// A marker waiting in the queue with copies of its value and context.
struct IWmfMarker : IUnknown
{
	static constexpr const IID &iid = IID_IWmfMarker;
	virtual const PROPVARIANT &Value() = 0;
	virtual const PROPVARIANT &Context() = 0;
};

class Marker : public NComObject<IWmfMarker>
{
public:
	Marker(MFSTREAMSINK_MARKER_TYPE type) : type_(type)
	{
		PropVariantInit(&value_);
		PropVariantInit(&context_);
	}
	HRESULT Init(const PROPVARIANT *value, const PROPVARIANT *context)
	{
		HRESULT hr = value ? PropVariantCopy(&value_, value) : S_OK;
		return SUCCEEDED(hr) && context ? PropVariantCopy(&context_, context) : hr;
	}
	const PROPVARIANT &Value() override { return value_; }
	const PROPVARIANT &Context() override { return context_; }

private:
	~Marker() override
	{
		PropVariantClear(&value_);
		PropVariantClear(&context_);
	}
	MFSTREAMSINK_MARKER_TYPE type_;
	PROPVARIANT value_;
	PROPVARIANT context_;
};

// The state of a work item: which operation it carries out.
struct IWmfOperation : IUnknown
{
	static constexpr const IID &iid = IID_IWmfOperation;
	virtual StreamOperation Kind() = 0;
};

class WorkItem : public NComObject<IWmfOperation>
{
public:
	explicit WorkItem(StreamOperation operation) : operation_(operation) {}
	StreamOperation Kind() override { return operation_; }

private:
	StreamOperation operation_;
};


class WmfMediaStream : public NComObject<IMFStreamSink, IMFMediaTypeHandler, IMFAsyncCallback>
{
public:
	HRESULT STDMETHODCALLTYPE QueryInterface(const IID &riid, void **ppv) override
	{
		if (ppv && riid == IID_IMFMediaEventGenerator)
		{
			*ppv = static_cast<IMFMediaEventGenerator *>(this);
			AddRef();
			return S_OK;
		}
		return NComObject<IMFStreamSink, IMFMediaTypeHandler, IMFAsyncCallback>::QueryInterface(riid, ppv);
	}

	HRESULT Init(WmfMediaSink *sink)
	{
		std::lock_guard<std::recursive_mutex> lock(lock_);
		sink_ = NComPtr<WmfMediaSink>::Share(sink);
		HRESULT hr = mfplatProcs.MFCreateEventQueue(events_.Put());
		if (SUCCEEDED(hr)) hr = mfplatProcs.MFAllocateWorkQueue(&workQueue_);
		if (SUCCEEDED(hr)) workQueueAllocated_ = true;
		return hr;
	}

	// IMFMediaEventGenerator
	HRESULT GetEvent(DWORD dwFlags, IMFMediaEvent **ppEvent) override
	{
		NComPtr<IMFMediaEventQueue> events;
		{
			std::lock_guard<std::recursive_mutex> lock(lock_);
			if (shutDown_) return MF_E_SHUTDOWN;
			events = events_;
		}
		return events->GetEvent(dwFlags, ppEvent);
	}
	HRESULT BeginGetEvent(IMFAsyncCallback *pCallback, IUnknown *punkState) override
	{
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (shutDown_) return MF_E_SHUTDOWN;
		return events_->BeginGetEvent(pCallback, punkState);
	}
	HRESULT EndGetEvent(IMFAsyncResult *pResult, IMFMediaEvent **ppEvent) override
	{
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (shutDown_) return MF_E_SHUTDOWN;
		return events_->EndGetEvent(pResult, ppEvent);
	}
	HRESULT QueueEvent(MediaEventType met, const GUID &guidExtendedType, HRESULT hrStatus, const PROPVARIANT *pvValue) override
	{
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (shutDown_) return MF_E_SHUTDOWN;
		return events_->QueueEventParamVar(met, guidExtendedType, hrStatus, pvValue);
	}

	// IMFStreamSink
	HRESULT GetMediaSink(IMFMediaSink **ppMediaSink) override
	{
		if (!ppMediaSink) return E_INVALIDARG;
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (shutDown_) return MF_E_SHUTDOWN;
		*ppMediaSink = NComPtr<IMFMediaSink>::Share(sink_.Get()).Detach();
		return S_OK;
	}
	HRESULT GetIdentifier(DWORD *pdwIdentifier) override
	{
		if (!pdwIdentifier) return E_INVALIDARG;
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (shutDown_) return MF_E_SHUTDOWN;
		*pdwIdentifier = 1;
		return S_OK;
	}
	HRESULT GetMediaTypeHandler(IMFMediaTypeHandler **ppHandler) override
	{
		if (!ppHandler) return E_INVALIDARG;
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (shutDown_) return MF_E_SHUTDOWN;
		*ppHandler = static_cast<IMFMediaTypeHandler *>(this);
		AddRef();
		return S_OK;
	}
	HRESULT ProcessSample(IMFSample *pSample) override
	{
		if (!pSample) return E_INVALIDARG;
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (shutDown_) return MF_E_SHUTDOWN;
		if (!IsValid(state_, StreamOperation::Sample)) return MF_E_INVALIDREQUEST;
		queue_.push_back(NComPtr<IUnknown>::Share(pSample));
		changed_.notify_all();
		return state_ == StreamState::Paused ? S_OK : QueueOperation(StreamOperation::Sample);
	}
	HRESULT PlaceMarker(MFSTREAMSINK_MARKER_TYPE eMarkerType, const PROPVARIANT *pvarMarkerValue,
		const PROPVARIANT *pvarContextValue) override
	{
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (shutDown_) return MF_E_SHUTDOWN;
		if (!IsValid(state_, StreamOperation::Marker)) return MF_E_INVALIDREQUEST;
		NComPtr<Marker> marker(new (std::nothrow) Marker(eMarkerType));
		if (!marker) return E_OUTOFMEMORY;
		HRESULT hr = marker->Init(pvarMarkerValue, pvarContextValue);
		if (FAILED(hr)) return hr;
		queue_.push_back(NComPtr<IUnknown>(static_cast<IUnknown *>(marker.Detach())));
		// The reader takes the marker now: at a stream's end it is all that
		// comes.
		changed_.notify_all();
		return state_ == StreamState::Paused ? S_OK : QueueOperation(StreamOperation::Marker);
	}
	HRESULT Flush() override
	{
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (shutDown_) return MF_E_SHUTDOWN;
		return FlushLocked();
	}

	// IMFMediaTypeHandler
	HRESULT GetMediaTypeCount(DWORD *pdwTypeCount) override
	{
		if (!pdwTypeCount) return E_INVALIDARG;
		*pdwTypeCount = TypeCount();
		return S_OK;
	}
	HRESULT GetMediaTypeByIndex(DWORD dwIndex, IMFMediaType **ppType) override
	{
		if (!ppType) return E_INVALIDARG;
		*ppType = nullptr;
		if (dwIndex >= TypeCount()) return MF_E_NO_MORE_TYPES;
		NComPtr<IMFMediaType> type;
		HRESULT hr = mfplatProcs.MFCreateMediaType(type.Put());
		if (SUCCEEDED(hr)) hr = PreferredType(dwIndex, type.Get());
		if (SUCCEEDED(hr)) *ppType = type.Detach();
		return hr;
	}
	HRESULT SetCurrentMediaType(IMFMediaType *pMediaType) override
	{
		if (!pMediaType) return E_INVALIDARG;
		NHeldReports held;
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (shutDown_) return MF_E_SHUTDOWN;
		if (!IsValid(state_, StreamOperation::SetType)) return MF_E_INVALIDREQUEST;
		HRESULT hr = IsMediaTypeSupported(pMediaType, nullptr);
		if (FAILED(hr)) return hr;
		currentType_ = NComPtr<IMFMediaType>::Share(pMediaType);
		state_ = StreamState::Ready;
		NResult result = SetType(pMediaType);
		if (result < 0)
		{
			NErrorSuppress(result);
			return E_FAIL;
		}
		return S_OK;
	}
	HRESULT GetCurrentMediaType(IMFMediaType **ppMediaType) override
	{
		if (!ppMediaType) return E_INVALIDARG;
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (shutDown_) return MF_E_SHUTDOWN;
		if (!currentType_) return MF_E_NOT_INITIALIZED;
		*ppMediaType = NComPtr<IMFMediaType>::Share(currentType_.Get()).Detach();
		return S_OK;
	}
	HRESULT GetMajorType(GUID *pguidMajorType) override
	{
		if (!pguidMajorType) return E_INVALIDARG;
		*pguidMajorType = MajorType();
		return S_OK;
	}

	// IMFAsyncCallback: the work items, in the order they were queued.
	HRESULT GetParameters(DWORD *, DWORD *) override { return E_NOTIMPL; }
	HRESULT Invoke(IMFAsyncResult *pAsyncResult) override
	{
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (shutDown_) return S_OK;
		NComPtr<IUnknown> state;
		NComPtr<IWmfOperation> operation;
		if (FAILED(pAsyncResult->GetState(state.Put())) || FAILED(state.As(operation))) return S_OK;
		switch (operation->Kind())
		{
		case StreamOperation::Start:
		case StreamOperation::Restart:
			events_->QueueEventParamVar(MEStreamSinkStarted, GUID_NULL, S_OK, nullptr);
			events_->QueueEventParamVar(MEStreamSinkRequestSample, GUID_NULL, S_OK, nullptr);
			events_->QueueEventParamVar(MEStreamSinkRequestSample, GUID_NULL, S_OK, nullptr);
			break;
		case StreamOperation::Pause: events_->QueueEventParamVar(MEStreamSinkPaused, GUID_NULL, S_OK, nullptr); break;
		case StreamOperation::Stop:
			events_->QueueEventParamVar(MEStreamSinkStopped, GUID_NULL, FlushLocked(), nullptr);
			break;
		case StreamOperation::Finalize:
			if (finalizeResult_)
			{
				finalizeResult_->SetStatus(S_OK);
				mfplatProcs.MFInvokeCallback(finalizeResult_.Get());
			}
			break;
		default: break; // samples and markers wait for the reader
		}
		return S_OK;
	}

	// What the sink passes on, under the sink's lock.
	HRESULT Operate(StreamOperation operation, LONGLONG startOffset = 0)
	{
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (shutDown_) return MF_E_SHUTDOWN;
		if (!IsValid(state_, operation)) return MF_E_INVALIDREQUEST;
		++runs_;
		// A waiting read looks again once this is done (it needs the lock):
		// a pause or a stop ends its wait, a start lets it take what comes.
		changed_.notify_all();
		switch (operation)
		{
		case StreamOperation::Start:
			if (startOffset != PRESENTATION_CURRENT_POSITION) startOffset_ = startOffset;
			state_ = StreamState::Started;
			cut_ = S_OK;
			break;
		case StreamOperation::Restart:
			state_ = StreamState::Started;
			cut_ = S_OK;
			break;
		case StreamOperation::Pause: state_ = StreamState::Paused; break;
		case StreamOperation::Stop:
		{
			state_ = StreamState::Stopped;
			// What was queued belongs to the run that stops: a start that
			// follows at once must not hand it out before the stop's work
			// item would have dropped it.
			const HRESULT flushed = FlushLocked();
			if (FAILED(flushed)) return flushed;
			break;
		}
		default: return E_INVALIDARG;
		}
		return QueueOperation(operation);
	}

	HRESULT Finalize(IMFAsyncCallback *callback, IUnknown *state)
	{
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (shutDown_) return MF_E_SHUTDOWN;
		if (!IsValid(state_, StreamOperation::Finalize) || finalizeResult_) return MF_E_INVALIDREQUEST;
		HRESULT hr = mfplatProcs.MFCreateAsyncResult(nullptr, callback, state, finalizeResult_.Put());
		if (FAILED(hr)) return hr;
		state_ = StreamState::Finalized;
		changed_.notify_all();
		return QueueOperation(StreamOperation::Finalize);
	}

	void ShutdownStream()
	{
		bool unlockQueue;
		{
			std::lock_guard<std::recursive_mutex> lock(lock_);
			if (shutDown_) return;
			unlockQueue = workQueueAllocated_;
			workQueueAllocated_ = false;
		}
		// Outside the lock: the queue's thread finishes an item that waits
		// for it.
		if (unlockQueue) mfplatProcs.MFUnlockWorkQueue(workQueue_);
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (events_) events_->Shutdown();
		queue_.clear();
		sink_ = NComPtr<WmfMediaSink>();
		events_ = NComPtr<IMFMediaEventQueue>();
		currentType_ = NComPtr<IMFMediaType>();
		finalizeResult_ = NComPtr<IMFAsyncResult>();
		shutDown_ = true;
		changed_.notify_all();
	}

	// Counts the stream's starts, pauses and stops.
	unsigned Runs()
	{
		std::lock_guard<std::recursive_mutex> lock(lock_);
		return runs_;
	}

	// The next sample, after waiting while the stream runs; none when the
	// stream pauses, stops, ends, is cut or is shut down, nor (given pRuns)
	// once it started or stopped since Runs gave that count: a sample of a
	// later run is left for a read of that run.  Not under the stream's
	// lock, which the wait lets go of.
	NResult WaitForSample(IMFSample **ppSample, const unsigned *pRuns = nullptr)
	{
		if (!ppSample) return NSetError(N_E_ARGUMENT_NULL, "ppSample is NULL", "ppSample");
		*ppSample = nullptr;
		std::unique_lock<std::recursive_mutex> lock(lock_);
		auto sameRun = [&] { return !pRuns || *pRuns == runs_; };
		NResult result = sameRun() ? TakeSample(ppSample) : N_OK;
		// A paused, stopped or finalised stream gives nothing: looked at
		// before each wait, so a change that came first ends the read too.
		auto mayWait = [&] {
			return !shutDown_ && (state_ == StreamState::Started || state_ == StreamState::TypeNotSet ||
				state_ == StreamState::Ready);
		};
		while (result >= 0 && !*ppSample && SUCCEEDED(cut_) && sameRun() && mayWait())
		{
			// Everything that ends the wait (a sample, a marker, a state
			// change, the shut-down) happens under the lock and wakes it, so
			// the rounds only look again.
			++waiting_;
			readersChanged_.notify_all();
			changed_.wait_for(lock, std::chrono::milliseconds(IdleRound().load()));
			--waiting_;
			if (shutDown_ || !sameRun()) break;
			if (state_ == StreamState::Started) result = TakeSample(ppSample);
		}
		if (result < 0) NErrorAppendW("GetSampleFromQueue", nullptr, 0);
		return result;
	}

	// How long a wait for a sample waits before it looks again.  A test
	// makes it long: a change that did not wake the wait then shows as a
	// read that does not end.
	static std::atomic<long long> &IdleRound()
	{
		static std::atomic<long long> milliseconds{250};
		return milliseconds;
	}

	// Returns once count reads wait for a sample: a test's way to change
	// the stream while they do.
	void WaitForReaders(unsigned count)
	{
		std::unique_lock<std::recursive_mutex> lock(lock_);
		readersChanged_.wait(lock, [&] { return waiting_ >= count; });
	}

	// Why the session gave up on the stream, once the reader took every
	// sample before, until the stream starts again; S_OK when it did not.
	HRESULT Cut()
	{
		std::lock_guard<std::recursive_mutex> lock(lock_);
		return cut_;
	}

	virtual NResult ConvertBuffer(IMFMediaBuffer *pBuffer, HNObject *phSample) = 0;

protected:
	~WmfMediaStream() override = default;
	std::recursive_mutex lock_;
	NComPtr<IMFMediaType> currentType_;

	virtual DWORD TypeCount() = 0;
	virtual HRESULT PreferredType(DWORD index, IMFMediaType *type) = 0;
	virtual GUID MajorType() = 0;
	virtual NResult SetType(IMFMediaType *type) = 0;

private:
	StreamState state_ = StreamState::TypeNotSet;
	bool shutDown_ = false;
	DWORD workQueue_ = 0;
	bool workQueueAllocated_ = false;
	LONGLONG startOffset_ = 0;
	NComPtr<WmfMediaSink> sink_;
	NComPtr<IMFMediaEventQueue> events_;
	std::deque<NComPtr<IUnknown>> queue_;
	NComPtr<IMFAsyncResult> finalizeResult_;
	unsigned runs_ = 0;
	// Told of every change a reader waiting for a sample looks at.
	std::condition_variable_any changed_;
	// The reads waiting for a sample, and their own signal, which wakes no
	// read.
	unsigned waiting_ = 0;
	std::condition_variable_any readersChanged_;
	HRESULT cut_ = S_OK;

	HRESULT QueueOperation(StreamOperation operation)
	{
		NComPtr<IUnknown> item(static_cast<IUnknown *>(new (std::nothrow) WorkItem(operation)));
		if (!item) return E_OUTOFMEMORY;
		return mfplatProcs.MFPutWorkItem(workQueue_, this, item.Get());
	}

	// Drops the queue; markers are answered as aborted.
	HRESULT FlushLocked()
	{
		HRESULT result = S_OK;
		while (!queue_.empty())
		{
			NComPtr<IUnknown> entry = std::move(queue_.front());
			queue_.pop_front();
			NComPtr<IWmfMarker> marker;
			if (SUCCEEDED(entry.As(marker)))
			{
				HRESULT hr = events_->QueueEventParamVar(MEStreamSinkMarker, GUID_NULL, E_ABORT, &marker->Context());
				if (FAILED(hr)) result = hr;
			}
		}
		return result;
	}

	// Under the lock: markers at the front are answered, a sample is handed
	// out and asked to be followed by another.
	NResult TakeSample(IMFSample **ppSample)
	{
		while (!queue_.empty())
		{
			NComPtr<IUnknown> entry = std::move(queue_.front());
			queue_.pop_front();
			NComPtr<IWmfMarker> marker;
			if (SUCCEEDED(entry.As(marker)))
			{
				HRESULT hr = events_->QueueEventParamVar(MEStreamSinkMarker, GUID_NULL, S_OK, &marker->Context());
				if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at SendMarkerEvent");
				// The session gave up on the stream here: nothing follows.
				if (marker->Value().vt == VT_ERROR && FAILED(marker->Value().lVal))
				{
					cut_ = marker->Value().lVal;
					return N_OK;
				}
				continue;
			}
			NComPtr<IMFSample> sample;
			HRESULT hr = entry.As(sample);
			if (FAILED(hr)) return NSetError(N_E_NOT_IMPLEMENTED);
			hr = events_->QueueEventParamVar(MEStreamSinkRequestSample, GUID_NULL, S_OK, nullptr);
			if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at QueueEvent");
			*ppSample = sample.Detach();
			return N_OK;
		}
		return N_OK;
	}
};

}

#endif
