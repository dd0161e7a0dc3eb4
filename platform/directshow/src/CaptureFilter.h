#ifndef N_DIRECT_SHOW_CAPTURE_FILTER_H_INCLUDED
#define N_DIRECT_SHOW_CAPTURE_FILTER_H_INCLUDED

// Capture filters of cameras and microphones: one output pin that lists the
// device's types through IAMStreamConfig and delivers from a thread of its
// own while the filter is active.

#include "GraphFilters.h"

#include <cerrno>
#include <chrono>
#include <functional>

class CaptureStreamPin : public CBaseOutputPin, public IAMStreamConfig
{
public:
	CaptureStreamPin(CBaseFilter *filter, const NMediaBackend::Device &device)
		: CBaseOutputPin(filter, filter->FilterLock(), u"Capture"), capture_(filter), device_(device)
	{
	}

	HRESULT STDMETHODCALLTYPE QueryInterface(const IID &riid, void **ppv) override
	{
		if (ppv && riid == IAMStreamConfig::iid)
		{
			*ppv = static_cast<IAMStreamConfig *>(this);
			AddRef();
			return S_OK;
		}
		return CBasePin::QueryInterface(riid, ppv);
	}
	ULONG STDMETHODCALLTYPE AddRef() override { return CBasePin::AddRef(); }
	ULONG STDMETHODCALLTYPE Release() override { return CBasePin::Release(); }

	HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pRequest) override
	{
		pRequest->cBuffers = 4;
		pRequest->cbBuffer = BufferSize();
		ALLOCATOR_PROPERTIES actual{};
		return pAlloc->SetProperties(pRequest, &actual);
	}
	HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE *pmt) override
	{
		if (!pmt) return E_POINTER;
		std::lock_guard<std::recursive_mutex> lock(*lock_);
		if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
		return Choose(*pmt);
	}
	// The one type offered is the current one.
	HRESULT GetMediaType(int i, CMediaType *pmt) override
	{
		if (i != 0) return S_FALSE;
		return SUCCEEDED(Current(pmt)) ? S_OK : S_FALSE;
	}
	HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE **ppmt) override
	{
		if (!ppmt) return E_POINTER;
		CMediaType current;
		HRESULT hr = Current(&current);
		if (FAILED(hr)) return hr;
		*ppmt = CreateMediaType(&current);
		return *ppmt ? S_OK : E_OUTOFMEMORY;
	}
	HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int *piCount, int *piSize) override
	{
		if (!piCount || !piSize) return E_POINTER;
		*piCount = TypeCount();
		*piSize = CapabilitiesSize();
		return S_OK;
	}
	HRESULT STDMETHODCALLTYPE GetStreamCaps(int iIndex, AM_MEDIA_TYPE **ppmt, BYTE *pSCC) override
	{
		if (!ppmt || !pSCC) return E_POINTER;
		if (iIndex < 0 || iIndex >= TypeCount()) return S_FALSE;
		CMediaType listed;
		HRESULT hr = Listed(iIndex, &listed, pSCC);
		if (FAILED(hr)) return hr;
		*ppmt = CreateMediaType(&listed);
		return *ppmt ? S_OK : E_OUTOFMEMORY;
	}

	HRESULT Active() override
	{
		HRESULT hr = CBaseOutputPin::Active();
		if (FAILED(hr)) return hr;
		stopping_ = false;
		try
		{
			thread_ = std::thread([this] {
				if (!capture_->WaitUntilRunning(stopping_)) return;
				if (device_.simulated) Play();
				else Capture();
			});
		}
		catch (...)
		{
			CBaseOutputPin::Inactive();
			return E_OUTOFMEMORY;
		}
		return S_OK;
	}
	HRESULT Inactive() override
	{
		stopping_ = true;
		capture_->WakeStreaming();
		HRESULT hr = CBaseOutputPin::Inactive();
		if (thread_.joinable()) thread_.join();
		return hr;
	}

protected:
	// The type the pin delivers in, the bytes of one of its samples, and
	// the choice of the listed type that fits what SetFormat asks
	// (VFW_E_INVALIDMEDIATYPE when none does).
	virtual HRESULT Current(CMediaType *pmt) = 0;
	virtual long BufferSize() = 0;
	virtual HRESULT Choose(const AM_MEDIA_TYPE &asked) = 0;
	virtual int TypeCount() const = 0;
	virtual int CapabilitiesSize() const = 0;
	// The index-th listed type and its capabilities record.
	virtual HRESULT Listed(int index, CMediaType *pmt, BYTE *pCaps) = 0;
	// A simulated device plays its clip over and over at its own pace; a
	// real one delivers what the device gives.
	virtual void Play() = 0;
	virtual void Capture() = 0;
	// Reports a failed delivery that is not the graph stopping.
	void ReportDelivery(HRESULT hr)
	{
		if (FAILED(hr) && !stopping_ && hr != VFW_E_WRONG_STATE && hr != VFW_E_NOT_COMMITTED)
			capture_->NotifyEvent(EC_ERRORABORT, hr, 0);
	}
	// Reads a real device into samples until the pin stops or the device
	// fails (an errno value; openError when it did not open): read fills a
	// buffer as the back end's captures do (EAGAIN when nothing came in a
	// short wait, so that a stop is noticed), deliver stamps, hands over and
	// releases a sample holding used bytes (false ends the capture).
	using ReadProc = std::function<int(BYTE *buffer, size_t size, size_t *used)>;
	using DeliverProc = std::function<bool(IMediaSample *sample, size_t used)>;
	void CaptureFrom(int openError, const ReadProc &read, const DeliverProc &deliver)
	{
		int error = openError;
		while (!stopping_ && error == 0)
		{
			IMediaSample *sample = nullptr;
			if (FAILED(GetDeliveryBuffer(&sample))) return;
			BYTE *buffer = nullptr;
			sample->GetPointer(&buffer);
			size_t used = 0;
			error = read(buffer, static_cast<size_t>(sample->GetSize()), &used);
			if (error == 0 && used > 0)
			{
				if (!deliver(sample, used)) return;
				continue;
			}
			if (error == EAGAIN) error = 0;
			sample->Release();
		}
		if (!stopping_ && error != 0)
			capture_->NotifyEvent(error == ENODEV ? EC_DEVICE_LOST : EC_ERRORABORT,
				HRESULT_FROM_WIN32(error == ENODEV ? 1167u : 31u), 0);
	}

	CBaseFilter *capture_;
	NMediaBackend::Device device_;
	std::atomic<bool> stopping_{false};

private:
	std::thread thread_;
};

// A device's filter and its one pin.
template <class Pin>
class CaptureFilter final : public CBaseFilter
{
public:
	CaptureFilter(const CLSID &clsid, const NMediaBackend::Device &device) : CBaseFilter(clsid), pin_(this, device) {}
	int GetPinCount() override { return 1; }
	CBasePin *GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }

private:
	Pin pin_;
};

HRESULT CreateMicrophoneFilter(const NMediaBackend::Device &device, IBaseFilter **ppFilter);

#endif
