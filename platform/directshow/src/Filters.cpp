/*
 * Moves media samples through a graph: a shared base filter carries reference counting, state,
 * clock and pin lookup, and sources and renderers build on it. A source pin runs a thread that
 * waits for the running state, then fills buffers and delivers them. A renderer's input pin hands
 * accepted samples to its renderer, which holds them until their start time and then draws them.
 * State changes are made under lock_, while streaming threads sleep on condition variables that
 * Run, Stop and the flush calls wake. Stop marks the state first and deactivates the pins
 * afterwards.
 */
#include "NDirectShowBaseClasses.h"
#include "Enumerators.h"
#include "GraphFilters.h"

#include <chrono>
#include <cstring>

CBaseFilter::CBaseFilter(const CLSID &clsid) : clsid_(clsid)
{
}

CBaseFilter::~CBaseFilter()
{
	if (clock_) clock_->Release();
}

HRESULT CBaseFilter::QueryInterface(const IID &riid, void **ppv)
{
	if (!ppv) return E_POINTER;
	*ppv = nullptr;
	// IMediaFilter is a base of IBaseFilter, so one pointer answers all three ids. Other ids go to
	// NonDelegatingQueryInterface, which derived filters override to add interfaces.
	if (riid == IID_IUnknown || riid == IBaseFilter::iid || riid == IMediaFilter::iid)
	{
		*ppv = static_cast<IBaseFilter *>(this);
		AddRef();
		return S_OK;
	}
	return NonDelegatingQueryInterface(riid, ppv);
}

ULONG CBaseFilter::AddRef()
{
	return ++references_;
}

ULONG CBaseFilter::Release()
{
	// The count is kept in a local because references_ is gone once delete has run.
	ULONG left = --references_;
	if (left == 0) delete this;
	return left;
}

HRESULT CBaseFilter::NonDelegatingQueryInterface(const IID &, void **)
{
	return E_NOINTERFACE;
}

HRESULT CBaseFilter::GetClassID(CLSID *pClassID)
{
	if (!pClassID) return E_POINTER;
	*pClassID = clsid_;
	return S_OK;
}

HRESULT CBaseFilter::Stop()
{
	std::lock_guard<std::recursive_mutex> lock(lock_);
	HRESULT result = S_OK;
	if (state_ != State_Stopped)
	{
		// Stopped first, so that the streaming path refuses new samples.
		state_ = State_Stopped;
		for (int i = 0; i < GetPinCount(); ++i)
		{
			CBasePin *pin = GetPin(i);
			if (pin && pin->IsConnected())
			{
				HRESULT hr = pin->Inactive();
				// A failing pin does not end the loop: the others are still deactivated, and the
				// caller gets the first failure.
				if (FAILED(hr) && SUCCEEDED(result)) result = hr;
			}
		}
	}
	return result;
}

HRESULT CBaseFilter::Pause()
{
	std::lock_guard<std::recursive_mutex> lock(lock_);
	if (state_ == State_Stopped)
	{
		// Set before the pins start, because samples may arrive at once and a renderer still
		// marked stopped answers VFW_E_WRONG_STATE. Stop, called below on failure, also does
		// nothing while the state is stopped.
		state_ = State_Paused;
		for (int i = 0; i < GetPinCount(); ++i)
		{
			CBasePin *pin = GetPin(i);
			if (pin && pin->IsConnected())
			{
				HRESULT hr = pin->Active();
				if (FAILED(hr))
				{
					// Takes lock_ a second time, which works because the mutex is recursive.
					Stop();
					return hr;
				}
			}
		}
	}
	state_ = State_Paused;
	return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME tStart)
{
	std::lock_guard<std::recursive_mutex> lock(lock_);
	if (state_ == State_Stopped)
	{
		HRESULT hr = Pause();
		if (FAILED(hr)) return hr;
	}
	// start_ is in place before the state turns to running, so a thread that WakeStreaming wakes
	// works out stream time from the new start.
	start_ = tStart;
	state_ = State_Running;
	WakeStreaming();
	return S_OK;
}

bool CBaseFilter::WaitUntilRunning(const std::atomic<bool> &stopping)
{
	std::unique_lock<std::mutex> lock(streamingMutex_);
	streamingWake_.wait(lock, [&] { return stopping || state_ == State_Running; });
	return !stopping;
}

bool CBaseFilter::WaitUntil(std::chrono::steady_clock::time_point time, const std::atomic<bool> &stopping)
{
	std::unique_lock<std::mutex> lock(streamingMutex_);
	// Gives true once the time has come and false when stopping is set; WakeStreaming makes a
	// sleeping thread look at the flag early.
	streamingWake_.wait_until(lock, time, [&] { return stopping.load(); });
	return !stopping;
}

void CBaseFilter::WakeStreaming()
{
	{
		// Taking and dropping the mutex waits out a thread that has tested its condition but not
		// yet gone to sleep. Without it the notify could fall into that gap and be lost.
		std::lock_guard<std::mutex> lock(streamingMutex_);
	}
	streamingWake_.notify_all();
}

HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE *State)
{
	if (!State) return E_POINTER;
	*State = state_;
	return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock *pClock)
{
	// The clock has a lock of its own so that a streaming thread can ask for stream time while
	// Stop holds lock_ and joins that thread.
	std::lock_guard<std::mutex> lock(clockLock_);
	// AddRef comes first because pClock may be the clock already held, whose last reference the
	// Release could drop.
	if (pClock) pClock->AddRef();
	if (clock_) clock_->Release();
	clock_ = pClock;
	return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock **pClock)
{
	if (!pClock) return E_POINTER;
	std::lock_guard<std::mutex> lock(clockLock_);
	*pClock = clock_;
	if (clock_) clock_->AddRef();
	return S_OK;
}

HRESULT CBaseFilter::StreamTime(REFERENCE_TIME *pTime)
{
	IReferenceClock *clock = nullptr;
	GetSyncSource(&clock);
	*pTime = 0;
	// Without a clock the time reads 0 with S_FALSE; the renderer tests for S_OK and so draws
	// without waiting.
	if (!clock) return S_FALSE;
	REFERENCE_TIME now = 0;
	// GetSyncSource gave this call its own reference, so a SetSyncSource on another thread cannot
	// free the clock during GetTime.
	HRESULT hr = clock->GetTime(&now);
	clock->Release();
	*pTime = now - start_;
	return hr;
}

HRESULT CBaseFilter::EnumPins(IEnumPins **ppEnum)
{
	if (!ppEnum) return E_POINTER;
	std::vector<IPin *> pins;
	{
		std::lock_guard<std::recursive_mutex> lock(lock_);
		for (int i = 0; i < GetPinCount(); ++i)
			if (CBasePin *pin = GetPin(i)) pins.push_back(pin);
	}
	auto *enumerator = new (std::nothrow) PinEnumerator(std::move(pins));
	if (!enumerator) return E_OUTOFMEMORY;
	*ppEnum = enumerator;
	return S_OK;
}

HRESULT CBaseFilter::FindPin(LPCWSTR Id, IPin **ppPin)
{
	if (!Id || !ppPin) return E_POINTER;
	*ppPin = nullptr;
	std::lock_guard<std::recursive_mutex> lock(lock_);
	for (int i = 0; i < GetPinCount(); ++i)
	{
		CBasePin *pin = GetPin(i);
		if (pin && pin->Name() == Id)
		{
			pin->AddRef();
			*ppPin = pin;
			return S_OK;
		}
	}
	return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO *pInfo)
{
	if (!pInfo) return E_POINTER;
	std::lock_guard<std::recursive_mutex> lock(lock_);
	// achName holds 128 units: a name of 200 is cut to 127, and index 127 takes the terminator.
	size_t length = std::min<size_t>(name_.size(), 127);
	std::memcpy(pInfo->achName, name_.data(), length * sizeof(WCHAR));
	pInfo->achName[length] = 0;
	pInfo->pGraph = graph_;
	if (graph_) graph_->AddRef();
	return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph *pGraph, LPCWSTR pName)
{
	std::lock_guard<std::recursive_mutex> lock(lock_);
	// The graph holds the filter, so the filter only borrows the graph.
	graph_ = pGraph;
	sink_ = nullptr;
	// sink_ is borrowed just as graph_ is, so its reference is given back at once. It stays usable
	// only while the graph lives, and joining a null graph clears it.
	if (pGraph && SUCCEEDED(pGraph->QueryInterface(IMediaEventSink::iid, reinterpret_cast<void **>(&sink_))))
		sink_->Release();
	name_ = pName ? pName : u"";
	return S_OK;
}

HRESULT CBaseFilter::QueryVendorInfo(LPWSTR *)
{
	return E_NOTIMPL;
}

HRESULT CBaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2)
{
	IMediaEventSink *sink = sink_;
	return sink ? sink->Notify(code, param1, param2) : E_NOTIMPL;
}

class CRendererInputPin final : public CBaseInputPin
{
public:
	CRendererInputPin(CBaseRenderer *renderer) : CBaseInputPin(renderer, renderer->FilterLock(), u"In"), renderer_(renderer)
	{
	}
	HRESULT CheckMediaType(const AM_MEDIA_TYPE *pmt) override { return renderer_->CheckMediaType(pmt); }
	HRESULT SetMediaType(const AM_MEDIA_TYPE *pmt) override
	{
		// The renderer may refuse the type, and then the pin keeps the one it had.
		HRESULT hr = renderer_->SetMediaType(pmt);
		return SUCCEEDED(hr) ? CBasePin::SetMediaType(pmt) : hr;
	}
	HRESULT STDMETHODCALLTYPE Receive(IMediaSample *pSample) override
	{
		HRESULT hr = CBaseInputPin::Receive(pSample);
		// Only S_OK from the base lets the sample reach the renderer; other results go back
		// upstream as they are.
		return hr == S_OK ? renderer_->Receive(pSample) : hr;
	}
	HRESULT STDMETHODCALLTYPE EndOfStream() override { return renderer_->EndOfStream(); }
	HRESULT STDMETHODCALLTYPE BeginFlush() override
	{
		CBaseInputPin::BeginFlush();
		return renderer_->BeginFlush();
	}
	HRESULT STDMETHODCALLTYPE EndFlush() override
	{
		CBaseInputPin::EndFlush();
		return renderer_->EndFlush();
	}

private:
	CBaseRenderer *renderer_;
};

CBaseRenderer::CBaseRenderer(const CLSID &clsid, const char16_t *, IUnknown *, HRESULT *phr) : CBaseFilter(clsid)
{
	pin_ = new (std::nothrow) CRendererInputPin(this);
	if (!pin_ && phr) *phr = E_OUTOFMEMORY;
}

CBaseRenderer::~CBaseRenderer()
{
	delete pin_;
}

CBasePin *CBaseRenderer::GetPin(int n)
{
	return n == 0 ? pin_ : nullptr;
}

HRESULT CBaseRenderer::Stop()
{
	{
		std::lock_guard<std::mutex> lock(waitMutex_);
		// WaitForRenderTime compares this count with the one it began with, so raising it makes a
		// waiting Receive give its sample up. The mutex keeps the change from slipping between
		// that test and the sleep.
		++generation_;
	}
	waitChanged_.notify_all();
	return CBaseFilter::Stop();
}

HRESULT CBaseRenderer::Run(REFERENCE_TIME tStart)
{
	if (state_ == State_Stopped)
	{
		endOfStream_ = false;
		// -1 stands for nothing drawn yet, which CBaseVideoRenderer::IsLate takes as not late.
		lastRendered_ = -1;
	}
	return CBaseFilter::Run(tStart);
}

HRESULT CBaseRenderer::SetMediaType(const AM_MEDIA_TYPE *)
{
	return S_OK;
}

HRESULT CBaseRenderer::ShouldDrawSampleNow(IMediaSample *, REFERENCE_TIME *, REFERENCE_TIME *)
{
	// S_FALSE makes Receive wait for the start time; an override that returns S_OK has the sample
	// drawn at once.
	return S_FALSE;
}

HRESULT CBaseRenderer::EndOfStream()
{
	// exchange gives back the old flag, so a repeated end does nothing until the flag is cleared
	// again.
	if (state_ == State_Stopped || endOfStream_.exchange(true)) return S_OK;
	if (state_ == State_Running) NotifyEvent(EC_COMPLETE, S_OK, 0);
	return S_OK;
}

HRESULT CBaseRenderer::StreamEndFailure()
{
	// The leading :: picks the free function rather than this method; it answers S_OK for a null
	// pin.
	return ::StreamEndFailure(pin_ ? pin_->GetConnected() : nullptr);
}

HRESULT CBaseRenderer::BeginFlush()
{
	{
		std::lock_guard<std::mutex> lock(waitMutex_);
		++generation_;
	}
	waitChanged_.notify_all();
	return S_OK;
}

HRESULT CBaseRenderer::EndFlush()
{
	endOfStream_ = false;
	return S_OK;
}

// Returns true when the sample is due or no clock is set, false when a stop or flush cancelled it.
// Everything is tested again after a wake, since wait_for may return early. With start 500000 and
// now 200000 it sleeps 300000 / 10 + 1 = 30001 microseconds; the added one makes up for the
// remainder the division drops.
bool CBaseRenderer::WaitForRenderTime(REFERENCE_TIME start)
{
	unsigned generation = generation_;
	std::unique_lock<std::mutex> lock(waitMutex_);
	for (;;)
	{
		if (generation != generation_ || state_ == State_Stopped || pin_->IsFlushing()) return false;
		REFERENCE_TIME now = 0;
		if (StreamTime(&now) != S_OK || now >= start) return true;
		// 100-ns units to microseconds.
		waitChanged_.wait_for(lock, std::chrono::microseconds((start - now) / 10 + 1));
	}
}

bool CBaseRenderer::IsLate(REFERENCE_TIME)
{
	return false;
}

HRESULT CBaseRenderer::Receive(IMediaSample *pSample)
{
	if (endOfStream_) return VFW_E_SAMPLE_REJECTED_EOS;
	AM_MEDIA_TYPE *type = nullptr;
	// A sample can bring a new media type, which has to be set before its data is drawn. The type
	// returned belongs to the caller, hence DeleteMediaType.
	if (pSample->GetMediaType(&type) == S_OK && type)
	{
		HRESULT hr = CheckMediaType(type);
		if (hr == S_OK) hr = SetMediaType(type);
		DeleteMediaType(type);
		if (FAILED(hr)) return hr;
	}
	REFERENCE_TIME start = 0, end = 0;
	HRESULT timed = pSample->GetTime(&start, &end);
	// ShouldDrawSampleNow is asked first and may alter start and end through its pointers. A
	// sample without a time stamp skips the wait.
	if (ShouldDrawSampleNow(pSample, &start, &end) != S_OK && SUCCEEDED(timed))
	{
		if (!WaitForRenderTime(start)) return S_FALSE;
		REFERENCE_TIME now = 0;
		// A sample dropped for lateness still returns S_OK, so the source carries on with the next
		// one.
		if (StreamTime(&now) == S_OK && now > end && IsLate(end)) return S_OK;
	}
	if (state_ == State_Stopped) return VFW_E_WRONG_STATE;
	REFERENCE_TIME now = 0;
	if (StreamTime(&now) == S_OK) lastRendered_ = now;
	return DoRenderSample(pSample);
}

CBaseVideoRenderer::CBaseVideoRenderer(const CLSID &clsid, const char16_t *name, IUnknown *pUnk, HRESULT *phr)
	: CBaseRenderer(clsid, name, pUnk, phr)
{
}

// Lets a late picture be dropped only if another was drawn within the last second, so a slow
// machine still shows some. With the last drawn at 50000000, a late one at 58000000 is dropped
// (8000000 < 10000000), but one at 61000000 is drawn.
bool CBaseVideoRenderer::IsLate(REFERENCE_TIME)
{
	constexpr REFERENCE_TIME oneSecond = 10000000;
	REFERENCE_TIME now = 0;
	const REFERENCE_TIME last = lastRendered_;
	return last >= 0 && StreamTime(&now) == S_OK && now - last < oneSecond;
}

CSource::CSource(const char16_t *, IUnknown *, const CLSID &clsid, HRESULT *) : CBaseFilter(clsid)
{
}

CSource::~CSource()
{
	// Pins add themselves through AddPin and belong to the source from then on, so they must come
	// from new.
	for (CBasePin *pin : pins_) delete pin;
}

int CSource::GetPinCount()
{
	return static_cast<int>(pins_.size());
}

CBasePin *CSource::GetPin(int n)
{
	return n >= 0 && n < GetPinCount() ? pins_[static_cast<size_t>(n)] : nullptr;
}

void CSource::AddPin(CBasePin *pin)
{
	pins_.push_back(pin);
}

CSourceStream::CSourceStream(const char16_t *, HRESULT *, CSource *pms, const char16_t *pName)
	: CBaseOutputPin(pms, pms->FilterLock(), pName ? pName : u""), source_(pms)
{
	pms->AddPin(this);
}

CSourceStream::~CSourceStream()
{
	if (thread_.joinable())
	{
		stopping_ = true;
		// Decommit makes a thread that waits for a free buffer return with an error, so that the
		// join can finish. Destroying a joinable std::thread would end the program.
		if (allocator_) allocator_->Decommit();
		thread_.join();
	}
}

HRESULT CSourceStream::GetMediaType(CMediaType *)
{
	return E_UNEXPECTED;
}

HRESULT CSourceStream::GetMediaType(int i, CMediaType *pmt)
{
	if (i != 0) return S_FALSE;
	// One type is offered, at index 0; S_FALSE ends the list, even when the type cannot be had.
	return SUCCEEDED(GetMediaType(pmt)) ? S_OK : S_FALSE;
}

HRESULT CSourceStream::CheckMediaType(const AM_MEDIA_TYPE *pmt)
{
	CMediaType mine;
	if (FAILED(GetMediaType(&mine))) return E_FAIL;
	// The format block is not compared, so a stream that depends on its details must override this
	// check.
	return mine.majortype == pmt->majortype && mine.subtype == pmt->subtype ? S_OK : E_FAIL;
}

HRESULT CSourceStream::Active()
{
	HRESULT hr = CBaseOutputPin::Active();
	if (FAILED(hr)) return hr;
	hr = OnThreadCreate();
	if (FAILED(hr))
	{
		CBaseOutputPin::Inactive();
		return hr;
	}
	// Cleared before the thread starts, or the value left by an earlier Inactive would end
	// ThreadProc at once.
	stopping_ = false;
	try
	{
		thread_ = std::thread([this] { ThreadProc(); });
	}
	catch (...)
	{
		OnThreadDestroy();
		CBaseOutputPin::Inactive();
		return E_OUTOFMEMORY;
	}
	return S_OK;
}

HRESULT CSourceStream::Inactive()
{
	// The flag must be set before the wake, or a thread waiting for the running state would go
	// back to sleep. OnThreadDestroy comes after the join, when the thread no longer uses what
	// OnThreadCreate set up.
	stopping_ = true;
	source_->WakeStreaming();
	HRESULT hr = CBaseOutputPin::Inactive();
	if (thread_.joinable()) thread_.join();
	OnThreadDestroy();
	return hr;
}

void CSourceStream::ThreadProc()
{
	// Samples flow once the filter runs.
	if (!source_->WaitUntilRunning(stopping_)) return;
	OnThreadStartPlay();
	while (!stopping_)
	{
		IMediaSample *sample = nullptr;
		HRESULT hr = GetDeliveryBuffer(&sample);
		if (FAILED(hr)) break;
		hr = FillBuffer(sample);
		if (hr == S_OK)
		{
			hr = Deliver(sample);
			sample->Release();
			// A result such as S_FALSE, which a renderer gives for a sample cancelled by a flush,
			// ends the loop only when stopping; otherwise the next sample follows.
			if (hr != S_OK && stopping_) break;
			if (FAILED(hr))
			{
				// A filter downstream that stopped first only ends the push.
				if (hr != VFW_E_WRONG_STATE && hr != VFW_E_NOT_COMMITTED) DeliverEndOfStream();
				break;
			}
			continue;
		}
		sample->Release();
		if (stopping_) break;
		// FillBuffer ends the stream with any result but S_OK. A failure also raises
		// EC_ERRORABORT, so the graph can tell it from a normal end.
		DeliverEndOfStream();
		if (FAILED(hr)) source_->NotifyEvent(EC_ERRORABORT, hr, 0);
		break;
	}
}
