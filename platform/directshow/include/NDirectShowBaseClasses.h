#ifndef N_DIRECT_SHOW_BASE_CLASSES_H_INCLUDED
#define N_DIRECT_SHOW_BASE_CLASSES_H_INCLUDED

// The classes filters are written with: pins that connect by media type,
// samples from a pool, filters with their state and clock, renderers that
// render or schedule what arrives, and push sources with a streaming
// thread.  A pin counts its references on its filter.  The filter lock
// guards state and connections; the streaming path never takes it, so a
// filter can stop and join its thread while holding it.

#include "NPlatformDirectShow.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#define VFW_E_SAMPLE_REJECTED_EOS ((HRESULT)0x8004022B)

// Filters in other libraries derive from these classes.
#define N_DS_CLASS __attribute__((visibility("default")))

class N_DS_CLASS CBaseFilter;

// A media type owned by value: the format block is freed with it.
class N_DS_CLASS CMediaType : public AM_MEDIA_TYPE
{
public:
	CMediaType();
	CMediaType(const AM_MEDIA_TYPE &other);
	CMediaType(const CMediaType &other);
	CMediaType &operator=(const AM_MEDIA_TYPE &other);
	CMediaType &operator=(const CMediaType &other);
	~CMediaType();
	void Clear();
	// Replaces the format block with size bytes (zeroed); NULL when out of memory.
	BYTE *AllocFormat(ULONG size);
	bool Matches(const AM_MEDIA_TYPE &other) const;
};

class N_DS_CLASS CBasePin : public IPin
{
public:
	CBasePin(CBaseFilter *filter, std::recursive_mutex *lock, const std::u16string &name, PIN_DIRECTION direction);
	virtual ~CBasePin();

	HRESULT STDMETHODCALLTYPE QueryInterface(const IID &riid, void **ppv) override;
	ULONG STDMETHODCALLTYPE AddRef() override;
	ULONG STDMETHODCALLTYPE Release() override;

	HRESULT STDMETHODCALLTYPE Connect(IPin *pReceivePin, const AM_MEDIA_TYPE *pmt) override;
	HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin *pConnector, const AM_MEDIA_TYPE *pmt) override;
	HRESULT STDMETHODCALLTYPE Disconnect() override;
	HRESULT STDMETHODCALLTYPE ConnectedTo(IPin **pPin) override;
	HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE *pmt) override;
	HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO *pInfo) override;
	HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION *pPinDir) override;
	HRESULT STDMETHODCALLTYPE QueryId(LPWSTR *Id) override;
	HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE *pmt) override;
	HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes **ppEnum) override;
	HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin **apPin, ULONG *nPin) override;
	HRESULT STDMETHODCALLTYPE EndOfStream() override;
	HRESULT STDMETHODCALLTYPE BeginFlush() override;
	HRESULT STDMETHODCALLTYPE EndFlush() override;
	HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

	// S_OK when the pin takes the type.
	virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE *pmt) = 0;
	// The pin's i-th preferred type; S_FALSE past the last.
	virtual HRESULT GetMediaType(int i, CMediaType *pmt);
	virtual HRESULT SetMediaType(const AM_MEDIA_TYPE *pmt);
	virtual HRESULT CompleteConnect(IPin *pReceivePin);
	virtual HRESULT BreakConnect();
	// The filter leaves and enters the stopped state.
	virtual HRESULT Active();
	virtual HRESULT Inactive();

	bool IsConnected() const { return connected_ != nullptr; }
	IPin *GetConnected() const { return connected_; }
	const CMediaType &CurrentMediaType() const { return mt_; }
	CBaseFilter *Filter() const { return filter_; }
	const std::u16string &Name() const { return name_; }

protected:
	HRESULT AttemptConnection(IPin *pReceivePin, const AM_MEDIA_TYPE *pmt);
	HRESULT TryMediaTypes(IPin *pReceivePin, const AM_MEDIA_TYPE *pmt, IEnumMediaTypes *pEnum);

	CBaseFilter *filter_;
	std::recursive_mutex *lock_;
	std::u16string name_;
	PIN_DIRECTION direction_;
	IPin *connected_ = nullptr;
	CMediaType mt_;
};

// The sound samples a decoder drops from what one compressed sample decodes
// to: an encoder's delay at the start and its padding at the end, which
// only the splitter knows.
struct IMediaSampleTrim : IUnknown
{
	static constexpr IID iid = {0x7D3A4F36, 0x3C5E, 0x4C61, {0xA0, 0xF1, 0x2B, 0x7E, 0x0C, 0x4D, 0x9E, 0x20}};
	virtual HRESULT STDMETHODCALLTYPE SetTrim(DWORD skipStart, DWORD discardEnd) = 0;
	virtual HRESULT STDMETHODCALLTYPE GetTrim(DWORD *pSkipStart, DWORD *pDiscardEnd) = 0;
};

// When a compressed sample decodes, which only the splitter knows: a file
// that stores pictures out of order (B-frames) says when each is decoded as
// well as when shown, AVI says the first alone, and the sample is then
// timed by it.  The decoder gives the pictures their presentation times.
struct IMediaSampleDecodeTime : IUnknown
{
	static constexpr IID iid = {0x7D3A4F36, 0x3C5E, 0x4C61, {0xA0, 0xF1, 0x2B, 0x7E, 0x0C, 0x4D, 0x9E, 0x21}};
	// only: the sample's own time is this one, the file telling no other.
	virtual HRESULT STDMETHODCALLTYPE SetDecodeTime(REFERENCE_TIME time, BOOL only) = 0;
	// S_FALSE, and nothing, when none was set.
	virtual HRESULT STDMETHODCALLTYPE GetDecodeTime(REFERENCE_TIME *pTime, BOOL *pOnly) = 0;
};

// A sample from a pool: its last Release gives it back to the allocator.
class N_DS_CLASS CMediaSample : public IMediaSample, public IMediaSampleTrim, public IMediaSampleDecodeTime
{
public:
	CMediaSample(class CMemAllocator *allocator, BYTE *buffer, long size);
	virtual ~CMediaSample();

	HRESULT STDMETHODCALLTYPE QueryInterface(const IID &riid, void **ppv) override;
	ULONG STDMETHODCALLTYPE AddRef() override;
	ULONG STDMETHODCALLTYPE Release() override;
	HRESULT STDMETHODCALLTYPE GetPointer(BYTE **ppBuffer) override;
	long STDMETHODCALLTYPE GetSize() override;
	HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME *pTimeStart, REFERENCE_TIME *pTimeEnd) override;
	HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME *pTimeStart, REFERENCE_TIME *pTimeEnd) override;
	HRESULT STDMETHODCALLTYPE IsSyncPoint() override;
	HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL bIsSyncPoint) override;
	HRESULT STDMETHODCALLTYPE IsPreroll() override;
	HRESULT STDMETHODCALLTYPE SetPreroll(BOOL bIsPreroll) override;
	long STDMETHODCALLTYPE GetActualDataLength() override;
	HRESULT STDMETHODCALLTYPE SetActualDataLength(long length) override;
	HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE **ppMediaType) override;
	HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE *pMediaType) override;
	HRESULT STDMETHODCALLTYPE IsDiscontinuity() override;
	HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL bDiscontinuity) override;
	HRESULT STDMETHODCALLTYPE SetTrim(DWORD skipStart, DWORD discardEnd) override;
	HRESULT STDMETHODCALLTYPE GetTrim(DWORD *pSkipStart, DWORD *pDiscardEnd) override;
	HRESULT STDMETHODCALLTYPE SetDecodeTime(REFERENCE_TIME time, BOOL only) override;
	HRESULT STDMETHODCALLTYPE GetDecodeTime(REFERENCE_TIME *pTime, BOOL *pOnly) override;

	// Clears times, flags, trim and type for the next use.
	void Reset();
	// Makes room for size bytes, dropping those held: a source whose units
	// outgrow the size it asked for grows the sample at hand.
	HRESULT Grow(long size);

private:
	friend class CMemAllocator;
	CMemAllocator *allocator_;
	BYTE *buffer_;
	long size_;
	long actual_ = 0;
	std::atomic<ULONG> references_{0};
	REFERENCE_TIME start_ = 0, end_ = 0;
	bool timeValid_ = false, endValid_ = false, sync_ = false, preroll_ = false, discontinuity_ = false;
	AM_MEDIA_TYPE *type_ = nullptr;
	DWORD skipStart_ = 0, discardEnd_ = 0;
	REFERENCE_TIME decodeTime_ = 0;
	bool decodeTimeValid_ = false, decodeTimeOnly_ = false;
};

class N_DS_CLASS CMemAllocator final : public IMemAllocator
{
public:
	static HRESULT Create(IMemAllocator **ppAllocator);

	HRESULT STDMETHODCALLTYPE QueryInterface(const IID &riid, void **ppv) override;
	ULONG STDMETHODCALLTYPE AddRef() override;
	ULONG STDMETHODCALLTYPE Release() override;
	HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES *pRequest, ALLOCATOR_PROPERTIES *pActual) override;
	HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES *pProps) override;
	HRESULT STDMETHODCALLTYPE Commit() override;
	HRESULT STDMETHODCALLTYPE Decommit() override;
	HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample **ppBuffer, REFERENCE_TIME *pStartTime, REFERENCE_TIME *pEndTime,
		DWORD dwFlags) override;
	HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample *pBuffer) override;

private:
	CMemAllocator() = default;
	~CMemAllocator();
	void FreeSamples();
	friend class CMediaSample;
	HRESULT Regrow(CMediaSample *sample, long size);

	std::atomic<ULONG> references_{1};
	std::mutex mutex_;
	std::condition_variable returned_;
	ALLOCATOR_PROPERTIES properties_{};
	bool committed_ = false;
	std::vector<CMediaSample *> all_;
	std::vector<CMediaSample *> free_;
	std::vector<BYTE *> buffers_;
};

class N_DS_CLASS CBaseOutputPin : public CBasePin
{
public:
	CBaseOutputPin(CBaseFilter *filter, std::recursive_mutex *lock, const std::u16string &name);

	HRESULT STDMETHODCALLTYPE EndOfStream() override { return E_UNEXPECTED; }
	HRESULT STDMETHODCALLTYPE BeginFlush() override { return E_UNEXPECTED; }
	HRESULT STDMETHODCALLTYPE EndFlush() override { return E_UNEXPECTED; }

	virtual HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pRequest) = 0;
	HRESULT CompleteConnect(IPin *pReceivePin) override;
	HRESULT BreakConnect() override;
	HRESULT Active() override;
	HRESULT Inactive() override;

	HRESULT GetDeliveryBuffer(IMediaSample **ppSample);
	HRESULT Deliver(IMediaSample *pSample);
	HRESULT DeliverEndOfStream();
	HRESULT DeliverBeginFlush();
	HRESULT DeliverEndFlush();

protected:
	IMemAllocator *allocator_ = nullptr;
	IMemInputPin *input_ = nullptr;
};

class N_DS_CLASS CBaseInputPin : public CBasePin, public IMemInputPin
{
public:
	CBaseInputPin(CBaseFilter *filter, std::recursive_mutex *lock, const std::u16string &name);
	~CBaseInputPin() override;

	HRESULT STDMETHODCALLTYPE QueryInterface(const IID &riid, void **ppv) override;
	ULONG STDMETHODCALLTYPE AddRef() override { return CBasePin::AddRef(); }
	ULONG STDMETHODCALLTYPE Release() override { return CBasePin::Release(); }

	HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator **ppAllocator) override;
	HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator *pAllocator, BOOL bReadOnly) override;
	HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES *pProps) override;
	// Refuses samples while stopped or flushing; filters add their work.
	HRESULT STDMETHODCALLTYPE Receive(IMediaSample *pSample) override;
	HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_OK; }
	HRESULT STDMETHODCALLTYPE BeginFlush() override;
	HRESULT STDMETHODCALLTYPE EndFlush() override;
	HRESULT BreakConnect() override;

	bool IsFlushing() const { return flushing_; }

protected:
	IMemAllocator *allocator_ = nullptr;
	std::atomic<bool> flushing_{false};
};

class N_DS_CLASS CBaseFilter : public IBaseFilter
{
public:
	CBaseFilter(const CLSID &clsid);
	virtual ~CBaseFilter();

	HRESULT STDMETHODCALLTYPE QueryInterface(const IID &riid, void **ppv) override;
	ULONG STDMETHODCALLTYPE AddRef() override;
	ULONG STDMETHODCALLTYPE Release() override;
	// The interfaces of the filter besides IBaseFilter and IMediaFilter.
	virtual HRESULT NonDelegatingQueryInterface(const IID &riid, void **ppv);

	HRESULT STDMETHODCALLTYPE GetClassID(CLSID *pClassID) override;
	HRESULT STDMETHODCALLTYPE Stop() override;
	HRESULT STDMETHODCALLTYPE Pause() override;
	HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) override;
	HRESULT STDMETHODCALLTYPE GetState(DWORD dwMilliSecsTimeout, FILTER_STATE *State) override;
	HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock *pClock) override;
	HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock **pClock) override;
	HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins **ppEnum) override;
	HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR Id, IPin **ppPin) override;
	HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO *pInfo) override;
	HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph *pGraph, LPCWSTR pName) override;
	HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR *pVendorInfo) override;

	virtual int GetPinCount() = 0;
	virtual CBasePin *GetPin(int n) = 0;

	// Passes an event to the graph's event queue.
	HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);
	FILTER_STATE State() const { return state_; }
	REFERENCE_TIME StartTime() const { return start_; }
	// The clock's time (S_FALSE and 0 without a clock).
	HRESULT StreamTime(REFERENCE_TIME *pTime);
	std::recursive_mutex *FilterLock() { return &lock_; }
	// A streaming thread its pin started waits until the filter runs (true)
	// or the pin stops (false); a pin that sets stopping wakes it with
	// WakeStreaming, as Run does.
	bool WaitUntilRunning(const std::atomic<bool> &stopping);
	// A streaming thread's pause until a time (a simulated device's pace),
	// which its pin's stop cuts short (false).
	bool WaitUntil(std::chrono::steady_clock::time_point time, const std::atomic<bool> &stopping);
	void WakeStreaming();

protected:
	std::recursive_mutex lock_;
	std::atomic<FILTER_STATE> state_{State_Stopped};
	std::atomic<REFERENCE_TIME> start_{0};
	// The clock has a lock of its own: streaming threads read it while a
	// stopping filter holds the filter lock and waits for them.
	std::mutex clockLock_;
	IReferenceClock *clock_ = nullptr;
	IFilterGraph *graph_ = nullptr;
	IMediaEventSink *sink_ = nullptr;
	std::u16string name_;

private:
	CLSID clsid_;
	std::atomic<ULONG> references_{1};
	std::mutex streamingMutex_;
	std::condition_variable streamingWake_;
};

// A filter with one input pin that renders each sample it receives.
class N_DS_CLASS CBaseRenderer : public CBaseFilter
{
public:
	// *phr receives a failure of construction.
	CBaseRenderer(const CLSID &clsid, const char16_t *name, IUnknown *pUnk, HRESULT *phr);
	~CBaseRenderer() override;

	int GetPinCount() override { return 1; }
	CBasePin *GetPin(int n) override;
	HRESULT STDMETHODCALLTYPE Stop() override;
	HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) override;

	virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE *pmt) = 0;
	virtual HRESULT SetMediaType(const AM_MEDIA_TYPE *pmt);
	virtual HRESULT DoRenderSample(IMediaSample *pSample) = 0;
	// S_OK renders at once, S_FALSE schedules on the clock.
	virtual HRESULT ShouldDrawSampleNow(IMediaSample *pSample, REFERENCE_TIME *ptrStart, REFERENCE_TIME *ptrEnd);
	// Sends EC_COMPLETE while the filter runs.
	virtual HRESULT EndOfStream();
	// Why the end of stream that reached the renderer is no whole end (its
	// file was cut short), as the pins upstream tell; S_OK for a whole end.
	HRESULT StreamEndFailure();
	virtual HRESULT BeginFlush();
	virtual HRESULT EndFlush();
	// Receives a sample on the streaming thread.
	virtual HRESULT Receive(IMediaSample *pSample);

protected:
	// Waits until the clock reaches the sample's start; false when the wait
	// was cut short by a stop or a flush.
	bool WaitForRenderTime(REFERENCE_TIME start);
	// Whether a scheduled sample ending at end is too late to show.
	virtual bool IsLate(REFERENCE_TIME end);

	class CRendererInputPin *pin_ = nullptr;
	std::mutex waitMutex_;
	std::condition_variable waitChanged_;
	std::atomic<bool> endOfStream_{false};
	std::atomic<unsigned> generation_{0};
	// Stream time at which the last sample was rendered (-1: none yet).
	std::atomic<REFERENCE_TIME> lastRendered_{-1};
};

// A renderer for live video: late samples are dropped, but one is still
// shown each second, so a source whose time stamps fall behind the clock
// slows down rather than stops.
class N_DS_CLASS CBaseVideoRenderer : public CBaseRenderer
{
public:
	CBaseVideoRenderer(const CLSID &clsid, const char16_t *name, IUnknown *pUnk, HRESULT *phr);

protected:
	bool IsLate(REFERENCE_TIME end) override;
};

class N_DS_CLASS CSource : public CBaseFilter
{
public:
	CSource(const char16_t *name, IUnknown *pUnk, const CLSID &clsid, HRESULT *phr);
	~CSource() override;
	int GetPinCount() override;
	CBasePin *GetPin(int n) override;
	// Pins add themselves on construction.
	void AddPin(CBasePin *pin);

private:
	std::vector<CBasePin *> pins_;
};

// An output pin with a thread that fills and delivers samples while the
// filter runs.
class N_DS_CLASS CSourceStream : public CBaseOutputPin
{
public:
	CSourceStream(const char16_t *pObjectName, HRESULT *phr, CSource *pms, const char16_t *pName);
	~CSourceStream() override;

	// S_OK delivers the sample, S_FALSE ends the stream, a failure ends it
	// with EC_ERRORABORT.
	virtual HRESULT FillBuffer(IMediaSample *pSample) = 0;
	virtual HRESULT OnThreadCreate() { return S_OK; }
	virtual HRESULT OnThreadDestroy() { return S_OK; }
	virtual HRESULT OnThreadStartPlay() { return S_OK; }
	// The one type this pin offers.
	virtual HRESULT GetMediaType(CMediaType *pmt);
	HRESULT GetMediaType(int i, CMediaType *pmt) override;
	HRESULT CheckMediaType(const AM_MEDIA_TYPE *pmt) override;
	HRESULT Active() override;
	HRESULT Inactive() override;

protected:
	void ThreadProc();
	CSource *source_;
	std::thread thread_;
	std::atomic<bool> stopping_{false};
};

#endif
