#ifndef N_WMF_MEDIA_SINK_H_INCLUDED
#define N_WMF_MEDIA_SINK_H_INCLUDED

// The sinks the Media Foundation reader ends its streams in: a media sink
// with one stream sink that queues what the session pushes and asks for
// one more sample each time the reader takes one, so the session runs at
// most two samples ahead.  The video stream takes 24-bit RGB, progressive.

#include <NPlatformMediaFoundation.h>
#include <NObject.h>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace WmfStream
{
class WmfMediaStream;
}

// A Win32-style event: set wakes one waiter (auto reset) or all (manual).
class WmfEvent
{
public:
	explicit WmfEvent(bool manualReset) : manualReset_(manualReset) {}
	void Set();
	void Reset();
	// True when set within milliseconds.
	bool Wait(DWORD milliseconds);
	// Returns once count waits began: a test's way to set the event while
	// they wait.
	void WaitForWaits(unsigned count);

private:
	std::mutex mutex_;
	std::condition_variable changed_;
	bool manualReset_;
	bool set_ = false;
	unsigned waiters_ = 0;
	unsigned long long waitsBegun_ = 0;
	// Manual reset: counts the sets, so that every wait under way sees one
	// however soon a reset undoes it.
	unsigned long long sets_ = 0;
	// Auto reset: sets given to waiters that were waiting when they came,
	// one waiter each, while the event stays clear; a reset takes none back.
	unsigned given_ = 0;
};

class WmfMediaSink : public NComObject<IMFFinalizableMediaSink, IMFClockStateSink>
{
public:
	explicit WmfMediaSink(WmfStream::WmfMediaStream *pStream);
	HRESULT STDMETHODCALLTYPE QueryInterface(const IID &riid, void **ppv) override;

	HRESULT GetCharacteristics(DWORD *pdwCharacteristics) override;
	HRESULT AddStreamSink(DWORD dwStreamSinkIdentifier, IMFMediaType *pMediaType, IMFStreamSink **ppStreamSink) override;
	HRESULT RemoveStreamSink(DWORD dwStreamSinkIdentifier) override;
	HRESULT GetStreamSinkCount(DWORD *pcStreamSinkCount) override;
	HRESULT GetStreamSinkByIndex(DWORD dwIndex, IMFStreamSink **ppStreamSink) override;
	HRESULT GetStreamSinkById(DWORD dwStreamSinkIdentifier, IMFStreamSink **ppStreamSink) override;
	HRESULT SetPresentationClock(IMFPresentationClock *pPresentationClock) override;
	HRESULT GetPresentationClock(IMFPresentationClock **ppPresentationClock) override;
	HRESULT Shutdown() override;
	HRESULT BeginFinalize(IMFAsyncCallback *pCallback, IUnknown *punkState) override;
	HRESULT EndFinalize(IMFAsyncResult *pResult) override;

	HRESULT OnClockStart(MFTIME hnsSystemTime, LONGLONG llClockStartOffset) override;
	HRESULT OnClockStop(MFTIME hnsSystemTime) override;
	HRESULT OnClockPause(MFTIME hnsSystemTime) override;
	HRESULT OnClockRestart(MFTIME hnsSystemTime) override;
	HRESULT OnClockSetRate(MFTIME hnsSystemTime, float flRate) override;

	// 0 asks for every sample as soon as it is there; otherwise samples are
	// handed out when the clock reaches their time.
	void SetFlags(NUInt32 flags);
	// The next sample as a new NImage (video) or NSoundBuffer (audio); none
	// (time stamp -1, duration 0) once the stream stops, nor (given pRuns)
	// once it started or stopped since Runs gave that count.
	NResult GetSample(HNObject *phSample, NLong *pTimeStamp, NLong *pDuration, const unsigned *pRuns = nullptr);
	// Counts the stream's starts, pauses and stops.
	unsigned Runs();
	// Why the session gave up on the stream, told after its last sample
	// until the stream starts again; S_OK when it did not.
	HRESULT Cut();
	// How long to wait, in milliseconds, before a sample of this time is due.
	NResult GetSampleRenderDelay(LONGLONG sampleTime, DWORD *pDelay);

private:
	~WmfMediaSink() override;
	std::recursive_mutex lock_;
	bool shutDown_ = false;
	WmfStream::WmfMediaStream *stream_;
	IMFPresentationClock *clock_ = nullptr;
	NUInt32 flags_ = 1;
	// Set while the clock stands: a sample waiting for its time goes out.
	WmfEvent renderWaitEnded_{true};
};

// A new sink with its stream, its event queue and its work queue.  On an
// initialisation failure the sink is handed out all the same, to be shut
// down and released.
HRESULT WmfCreateVideoSink(UINT32 aspectNumerator, UINT32 aspectDenominator, WmfMediaSink **ppSink);
HRESULT WmfCreateAudioSink(WmfMediaSink **ppSink);

#endif
