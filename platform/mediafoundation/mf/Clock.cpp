/*
 * Keeps a presentation time in 100-nanosecond units and tells registered state sinks when it
 * starts, stops or pauses. While running in real time, the time is a stored base plus what the
 * steady clock has added since; otherwise it is the base alone. A state change updates base and
 * state under the mutex, then calls the sinks with the mutex released.
 */
#include "Clock.h"

#include <algorithm>

namespace NMf
{

namespace
{

MFTIME SystemTime()
{
	return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
			   .count() /
		100;
}

}

// The caller must hold mutex_. With time_ at 10,000,000 and 250 ms elapsed, a running real-time
// clock returns 12,500,000.
LONGLONG PresentationClock::TimeLocked() const
{
	if (state_ != MFCLOCK_STATE_RUNNING || rateless_) return time_;
	auto elapsed = std::chrono::steady_clock::now() - started_;
	return time_ + std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 100;
}

HRESULT PresentationClock::GetState(DWORD, MFCLOCK_STATE *peClockState)
{
	if (!peClockState) return E_POINTER;
	std::lock_guard<std::mutex> lock(mutex_);
	*peClockState = state_;
	return S_OK;
}

HRESULT PresentationClock::GetTime(MFTIME *phnsClockTime)
{
	if (!phnsClockTime) return E_POINTER;
	std::lock_guard<std::mutex> lock(mutex_);
	*phnsClockTime = TimeLocked();
	return S_OK;
}

HRESULT PresentationClock::AddClockStateSink(IMFClockStateSink *pStateSink)
{
	if (!pStateSink) return E_POINTER;
	std::lock_guard<std::mutex> lock(mutex_);
	sinks_.push_back(NComPtr<IMFClockStateSink>::Share(pStateSink));
	return S_OK;
}

HRESULT PresentationClock::RemoveClockStateSink(IMFClockStateSink *pStateSink)
{
	if (!pStateSink) return E_POINTER;
	std::lock_guard<std::mutex> lock(mutex_);
	// A sink added twice is listed twice, and this takes out only the first entry; an unknown sink
	// still gives S_OK.
	auto it = std::find_if(sinks_.begin(), sinks_.end(), [&](const auto &sink) { return sink.Get() == pStateSink; });
	if (it != sinks_.end()) sinks_.erase(it);
	return S_OK;
}

// Calls every state sink outside the lock: a sink may ask for the time.
template <typename Call>
HRESULT PresentationClock::Tell(Call call)
{
	std::vector<NComPtr<IMFClockStateSink>> sinks;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		sinks = sinks_;
	}
	HRESULT result = S_OK;
	for (const auto &sink : sinks)
	{
		HRESULT hr = call(sink.Get());
		// The first failure is the one returned, but the remaining sinks are still called.
		if (FAILED(hr) && SUCCEEDED(result)) result = hr;
	}
	return result;
}

HRESULT PresentationClock::Start(LONGLONG llClockStartOffset)
{
	LONGLONG offset;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		// Read before state_ and started_ change, so a clock paused at 30,000,000 resumes from
		// there.
		offset = llClockStartOffset == PRESENTATION_CURRENT_POSITION ? TimeLocked() : llClockStartOffset;
		time_ = offset;
		started_ = std::chrono::steady_clock::now();
		state_ = MFCLOCK_STATE_RUNNING;
	}
	MFTIME now = SystemTime();
	return Tell([&](IMFClockStateSink *sink) { return sink->OnClockStart(now, offset); });
}

HRESULT PresentationClock::Stop()
{
	{
		std::lock_guard<std::mutex> lock(mutex_);
		// Must come before state_ changes: once stopped, TimeLocked returns time_ alone and the
		// elapsed part would be lost.
		time_ = TimeLocked();
		state_ = MFCLOCK_STATE_STOPPED;
	}
	MFTIME now = SystemTime();
	return Tell([&](IMFClockStateSink *sink) { return sink->OnClockStop(now); });
}

HRESULT PresentationClock::Pause()
{
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (state_ != MFCLOCK_STATE_RUNNING) return MF_E_INVALIDREQUEST;
		time_ = TimeLocked();
		state_ = MFCLOCK_STATE_PAUSED;
	}
	MFTIME now = SystemTime();
	return Tell([&](IMFClockStateSink *sink) { return sink->OnClockPause(now); });
}

void PresentationClock::SetRateless(bool rateless)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Rebasing under the old mode keeps the time from jumping when the mode changes.
	time_ = TimeLocked();
	started_ = std::chrono::steady_clock::now();
	rateless_ = rateless;
}

void PresentationClock::SetRatelessTime(LONGLONG time)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (rateless_) time_ = time;
}

void PresentationClock::Clear()
{
	// Declared before the lock, so the sinks are released after the mutex is unlocked.
	std::vector<NComPtr<IMFClockStateSink>> sinks;
	std::lock_guard<std::mutex> lock(mutex_);
	sinks.swap(sinks_);
}

}

HRESULT MFCreatePresentationClock(IMFPresentationClock **ppPresentationClock) noexcept
{
	if (!ppPresentationClock) return E_POINTER;
	*ppPresentationClock = new (std::nothrow) NMf::PresentationClock;
	return *ppPresentationClock ? S_OK : E_OUTOFMEMORY;
}
