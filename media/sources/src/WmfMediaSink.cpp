/*
 * Hands the samples a Media Foundation session pushes to a reading thread, paced by the
 * presentation clock. Clock callbacks become operations on the single stream, and starting or
 * stopping also clears or sets the event that a paced read sleeps on. GetSample takes a sample
 * from the stream, converts it, then waits until it is due. The lock guards the sink's fields; the
 * reading calls take their own reference to the stream or clock under it and do the slow work
 * after letting it go. Shutdown drops the stream, so shutDown_ must be checked before stream_ is
 * used.
 */
#include "WmfMediaStream.h"

#include <NCheck.h>

#include <chrono>

using WmfStream::StreamOperation;
using WmfStream::WmfMediaStream;

// For auto reset, a set goes to a thread already waiting if one has none yet, otherwise it is
// remembered in set_. With two waiters, the first two sets raise given_ to 2 and the third finds 2
// > 2 false, so it stays for a later Wait. Everyone is notified because waiters and WaitForWaits
// share one condition variable.
void WmfEvent::Set()
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (manualReset_)
	{
		set_ = true;
		++sets_;
	}
	else if (waiters_ > given_)
	{
		++given_;
	}
	else
	{
		set_ = true;
	}
	changed_.notify_all();
}

void WmfEvent::Reset()
{
	std::lock_guard<std::mutex> lock(mutex_);
	set_ = false;
}

bool WmfEvent::Wait(DWORD milliseconds)
{
	std::unique_lock<std::mutex> lock(mutex_);
	// A remembered auto-reset set is used up at once, and such a call does not count as a wait
	// begun.
	if (!manualReset_ && set_)
	{
		set_ = false;
		return true;
	}
	// Taken under the mutex before sleeping, so a Set followed by a quick Reset still shows as a
	// changed count.
	const unsigned long long setsBefore = sets_;
	++waiters_;
	++waitsBegun_;
	// Wakes WaitForWaits, which watches the count just raised.
	changed_.notify_all();
	// A set during the wait ends it even when a reset cleared it before this
	// waiter looked; of an auto-reset event, only the one set given to it.
	const bool ended = changed_.wait_for(lock, std::chrono::milliseconds(milliseconds),
		[&] { return manualReset_ ? set_ || sets_ != setsBefore : given_ > 0; });
	// The waiter takes its one given set before leaving the count of waiters, which keeps given_
	// from exceeding waiters_.
	if (ended && !manualReset_) --given_;
	--waiters_;
	return ended;
}

void WmfEvent::WaitForWaits(unsigned count)
{
	std::unique_lock<std::mutex> lock(mutex_);
	changed_.wait(lock, [&] { return waitsBegun_ >= count; });
}

WmfMediaSink::WmfMediaSink(WmfMediaStream *pStream) : stream_(pStream)
{
	// The sink's own reference, given back by Shutdown or, failing that, by the destructor.
	stream_->AddRef();
}

WmfMediaSink::~WmfMediaSink()
{
	if (stream_) stream_->Release();
	if (clock_) clock_->Release();
}

HRESULT WmfMediaSink::QueryInterface(const IID &riid, void **ppv)
{
	if (ppv && riid == IID_IMFMediaSink)
	{
		*ppv = static_cast<IMFMediaSink *>(this);
		AddRef();
		return S_OK;
	}
	return NComObject<IMFFinalizableMediaSink, IMFClockStateSink>::QueryInterface(riid, ppv);
}

// Declares the lock in the scope of the method that uses it, so it is held until that method
// returns, and returns from that method once the sink is shut down.
#define N_SINK_LOCKED()                                 \
	std::lock_guard<std::recursive_mutex> lock(lock_); \
	if (shutDown_) return MF_E_SHUTDOWN

// With flags 0 samples are not held back for the clock, so the sink also reports itself rateless.
HRESULT WmfMediaSink::GetCharacteristics(DWORD *pdwCharacteristics)
{
	if (!pdwCharacteristics) return E_INVALIDARG;
	N_SINK_LOCKED();
	*pdwCharacteristics = flags_ ? MEDIASINK_FIXED_STREAMS : MEDIASINK_FIXED_STREAMS | MEDIASINK_RATELESS;
	return S_OK;
}

HRESULT WmfMediaSink::AddStreamSink(DWORD, IMFMediaType *, IMFStreamSink **)
{
	N_SINK_LOCKED();
	return MF_E_STREAMSINKS_FIXED;
}

HRESULT WmfMediaSink::RemoveStreamSink(DWORD)
{
	N_SINK_LOCKED();
	return MF_E_STREAMSINKS_FIXED;
}

HRESULT WmfMediaSink::GetStreamSinkCount(DWORD *pcStreamSinkCount)
{
	if (!pcStreamSinkCount) return E_INVALIDARG;
	N_SINK_LOCKED();
	*pcStreamSinkCount = 1;
	return S_OK;
}

HRESULT WmfMediaSink::GetStreamSinkByIndex(DWORD dwIndex, IMFStreamSink **ppStreamSink)
{
	if (!ppStreamSink) return E_INVALIDARG;
	N_SINK_LOCKED();
	if (dwIndex != 0) return MF_E_INVALIDINDEX;
	*ppStreamSink = NComPtr<IMFStreamSink>::Share(stream_).Detach();
	return S_OK;
}

HRESULT WmfMediaSink::GetStreamSinkById(DWORD dwStreamSinkIdentifier, IMFStreamSink **ppStreamSink)
{
	if (!ppStreamSink) return E_INVALIDARG;
	N_SINK_LOCKED();
	// The one stream has index 0 but identifier 1.
	if (dwStreamSinkIdentifier != 1) return MF_E_INVALIDSTREAMNUMBER;
	*ppStreamSink = NComPtr<IMFStreamSink>::Share(stream_).Detach();
	return S_OK;
}

// Null detaches the current clock. The new clock is referenced before the old one is released, so
// setting the same clock again cannot drop its last reference in between.
HRESULT WmfMediaSink::SetPresentationClock(IMFPresentationClock *pPresentationClock)
{
	N_SINK_LOCKED();
	if (clock_)
	{
		HRESULT hr = clock_->RemoveClockStateSink(this);
		if (FAILED(hr)) return hr;
	}
	if (pPresentationClock)
	{
		HRESULT hr = pPresentationClock->AddClockStateSink(this);
		if (FAILED(hr)) return hr;
		pPresentationClock->AddRef();
	}
	if (clock_) clock_->Release();
	clock_ = pPresentationClock;
	return S_OK;
}

HRESULT WmfMediaSink::GetPresentationClock(IMFPresentationClock **ppPresentationClock)
{
	if (!ppPresentationClock) return E_INVALIDARG;
	N_SINK_LOCKED();
	if (!clock_) return MF_E_NO_CLOCK;
	*ppPresentationClock = NComPtr<IMFPresentationClock>::Share(clock_).Detach();
	return S_OK;
}

HRESULT WmfMediaSink::Shutdown()
{
	N_SINK_LOCKED();
	stream_->ShutdownStream();
	if (clock_) clock_->Release();
	clock_ = nullptr;
	stream_->Release();
	stream_ = nullptr;
	shutDown_ = true;
	// Frees a GetSample that is sleeping until its sample is due; a second Shutdown returns
	// MF_E_SHUTDOWN before reaching any of this.
	renderWaitEnded_.Set();
	return S_OK;
}

HRESULT WmfMediaSink::BeginFinalize(IMFAsyncCallback *pCallback, IUnknown *punkState)
{
	N_SINK_LOCKED();
	return stream_->Finalize(pCallback, punkState);
}

HRESULT WmfMediaSink::EndFinalize(IMFAsyncResult *pResult)
{
	// Needs neither lock nor stream, so it still answers after Shutdown.
	if (!pResult) return E_INVALIDARG;
	return pResult->GetStatus();
}

HRESULT WmfMediaSink::OnClockStart(MFTIME, LONGLONG llClockStartOffset)
{
	N_SINK_LOCKED();
	// Cleared before the stream starts, or samples of the new run would go out without waiting for
	// their time.
	renderWaitEnded_.Reset();
	return stream_->Operate(StreamOperation::Start, llClockStartOffset);
}

HRESULT WmfMediaSink::OnClockStop(MFTIME)
{
	N_SINK_LOCKED();
	renderWaitEnded_.Set();
	return stream_->Operate(StreamOperation::Stop);
}

HRESULT WmfMediaSink::OnClockPause(MFTIME)
{
	N_SINK_LOCKED();
	return stream_->Operate(StreamOperation::Pause);
}

HRESULT WmfMediaSink::OnClockRestart(MFTIME)
{
	N_SINK_LOCKED();
	renderWaitEnded_.Reset();
	return stream_->Operate(StreamOperation::Restart);
}

HRESULT WmfMediaSink::OnClockSetRate(MFTIME, float)
{
	return S_OK;
}

void WmfMediaSink::SetFlags(NUInt32 flags)
{
	std::lock_guard<std::recursive_mutex> lock(lock_);
	flags_ = flags;
}

NResult WmfMediaSink::GetSampleRenderDelay(LONGLONG sampleTime, DWORD *pDelay)
{
	N_CHECK_NULL(pDelay);
	*pDelay = 0;
	NComPtr<IMFPresentationClock> clock;
	{
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (!flags_ || !clock_) return N_OK;
		// The reference keeps the clock alive for GetTime, which is called without the lock.
		clock = NComPtr<IMFPresentationClock>::Share(clock_);
	}
	MFTIME now = 0;
	HRESULT hr = clock->GetTime(&now);
	if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at GetSampleRenderDelay");
	if (sampleTime <= now) return N_OK;
	// Media Foundation times are in units of 100 ns, so 10000 make a millisecond: a sample at
	// 1000000 with the clock at 600000 waits 40 ms. A gap under 1 ms, or one beyond the upper
	// bound, leaves the delay at 0 and the sample goes out at once.
	LONGLONG delay = (sampleTime - now) / 10000;
	if (delay >= 1 && delay <= 2147483646) *pDelay = static_cast<DWORD>(delay);
	return N_OK;
}

HRESULT WmfMediaSink::Cut()
{
	NComPtr<WmfMediaStream> stream;
	{
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (shutDown_) return S_OK;
		stream = NComPtr<WmfMediaStream>::Share(stream_);
	}
	return stream->Cut();
}

unsigned WmfMediaSink::Runs()
{
	NComPtr<WmfMediaStream> stream;
	{
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (shutDown_) return 0;
		stream = NComPtr<WmfMediaStream>::Share(stream_);
	}
	return stream->Runs();
}

NResult WmfMediaSink::GetSample(HNObject *phSample, NLong *pTimeStamp, NLong *pDuration, const unsigned *pRuns)
{
	// The outputs are set to "no sample" first and filled only at the very end, so each later
	// early return, failures included, leaves them that way.
	if (!phSample) return NSetError(N_E_ARGUMENT_NULL, "phSample is NULL", "phSample");
	*phSample = nullptr;
	if (pTimeStamp) *pTimeStamp = -1;
	if (pDuration) *pDuration = 0;
	NComPtr<WmfMediaStream> stream;
	{
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (shutDown_) return N_OK;
		// WaitForSample may block, so it runs on this reference without the lock; clock callbacks
		// and Shutdown can then get in and end the wait.
		stream = NComPtr<WmfMediaStream>::Share(stream_);
	}
	NComPtr<IMFSample> sample;
	N_CHECK(stream->WaitForSample(sample.Put(), pRuns));
	if (!sample) return N_OK;
	LONGLONG time = -1, duration = 0;
	HRESULT hr = sample->GetSampleTime(&time);
	// A sample without a time stamp is no failure: it keeps -1, its duration stays 0 and it is
	// handed out without waiting.
	if (hr == MF_E_NO_SAMPLE_TIMESTAMP) time = -1;
	else if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at IMFSample::GetSampleTime");
	if (time != -1)
	{
		hr = sample->GetSampleDuration(&duration);
		if (hr == MF_E_NO_SAMPLE_DURATION) duration = 0;
		else if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at IMFSample::GetSampleDuration");
	}
	NComPtr<IMFMediaBuffer> buffer;
	hr = sample->ConvertToContiguousBuffer(buffer.Put());
	if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at IMFSample::ConvertToContiguousBuffer");
	HNObject object = nullptr;
	N_CHECK(stream->ConvertBuffer(buffer.Get(), &object));
	DWORD delay = 0;
	// Asked after the conversion, so the time spent converting is already taken off the delay.
	NResult result = time == -1 ? N_OK : GetSampleRenderDelay(time, &delay);
	if (result < 0)
	{
		// The caller has not been given the object yet, so it must be freed here.
		NObjectFree(object);
		return result;
	}
	// A clock that stops ends the wait.
	if (delay) renderWaitEnded_.Wait(delay);
	*phSample = object;
	if (pTimeStamp) *pTimeStamp = time;
	if (pDuration) *pDuration = duration;
	return N_OK;
}
