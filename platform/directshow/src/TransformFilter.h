#ifndef N_DIRECT_SHOW_TRANSFORM_FILTER_H_INCLUDED
#define N_DIRECT_SHOW_TRANSFORM_FILTER_H_INCLUDED

// The base of the filters intelligent connect inserts between two pins.

#include "GraphFilters.h"

class TransformFilter;

// What a decoder's or converter's errno value (ENOMEM, or a packet or picture
// it could not make samples of) fails its stream with.
HRESULT DecodingFailure(int error);

class TransformInputPin final : public CBaseInputPin
{
public:
	TransformInputPin(TransformFilter *filter);
	HRESULT CheckMediaType(const AM_MEDIA_TYPE *pmt) override;
	HRESULT CompleteConnect(IPin *pReceivePin) override;
	HRESULT STDMETHODCALLTYPE Receive(IMediaSample *pSample) override;
	HRESULT STDMETHODCALLTYPE EndOfStream() override;
	HRESULT STDMETHODCALLTYPE BeginFlush() override;
	HRESULT STDMETHODCALLTYPE EndFlush() override;
	HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

private:
	TransformFilter *transform_;
};

class TransformOutputPin final : public CBaseOutputPin, public IStreamEnd
{
public:
	TransformOutputPin(TransformFilter *filter);
	HRESULT STDMETHODCALLTYPE QueryInterface(const IID &riid, void **ppv) override;
	ULONG STDMETHODCALLTYPE AddRef() override { return CBaseOutputPin::AddRef(); }
	ULONG STDMETHODCALLTYPE Release() override { return CBaseOutputPin::Release(); }
	// What the pin upstream of the filter answers.
	HRESULT EndFailure() override;
	HRESULT CheckMediaType(const AM_MEDIA_TYPE *pmt) override;
	HRESULT GetMediaType(int i, CMediaType *pmt) override;
	HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pRequest) override;

private:
	TransformFilter *transform_;
};

// One input, one output; each received sample becomes zero or more output
// samples on the same thread.
class TransformFilter : public CBaseFilter
{
public:
	TransformFilter(const CLSID &clsid) : CBaseFilter(clsid), input_(this), output_(this) {}
	int GetPinCount() override { return 2; }
	CBasePin *GetPin(int n) override
	{
		return n == 0 ? static_cast<CBasePin *>(&input_) : n == 1 ? static_cast<CBasePin *>(&output_) : nullptr;
	}

	virtual bool AcceptsInput(const AM_MEDIA_TYPE &type) = 0;
	// The output type once the input is connected.
	virtual HRESULT OutputType(CMediaType *pmt) = 0;
	virtual HRESULT Start(const AM_MEDIA_TYPE &input) = 0;
	virtual HRESULT Process(IMediaSample *pSample) = 0;
	// What the filter still holds at the end of the stream goes out; a
	// failure fails the stream as a failing sample does.
	virtual HRESULT Drain() { return S_OK; }
	virtual void Flush() {}
	// The stream goes on from a seek to start (none when not above 0):
	// output samples that begin before it are not passed on.
	virtual void StartSegment(REFERENCE_TIME start) { showFrom_ = start > 0 ? start : -1; }
	// The bytes of one output sample: the output type's sample size.
	virtual long OutputBufferSize(const AM_MEDIA_TYPE &output)
	{
		return static_cast<long>(output.lSampleSize ? output.lSampleSize : 1);
	}

	// An empty output sample; fails with VFW_E_WRONG_STATE once stopped.
	HRESULT NewSample(IMediaSample **ppSample)
	{
		HRESULT hr = output_.GetDeliveryBuffer(ppSample);
		return FAILED(hr) && state_ == State_Stopped ? VFW_E_WRONG_STATE : hr;
	}
	// Passes the sample on and, once it went, tells the pin upstream how far
	// the stream came.
	HRESULT Deliver(IMediaSample *pSample);

	// Stopping first releases a streaming thread waiting for an output
	// sample, then waits for it to leave before the codec is reset.
	HRESULT STDMETHODCALLTYPE Stop() override
	{
		HRESULT hr = CBaseFilter::Stop();
		std::lock_guard<std::mutex> lock(streamLock_);
		Flush();
		return hr;
	}

protected:
	// Serialises the streaming thread's work with stopping and flushing.
	std::mutex streamLock_;
	std::atomic<REFERENCE_TIME> showFrom_{-1};
	friend class TransformInputPin;
	friend class TransformOutputPin;
	TransformInputPin input_;
	TransformOutputPin output_;
};

// A filter over a decoder of the back end: each input sample is fed with
// its time, the end of the stream drains the decoder, and stopping or a
// flush makes it forget what it holds.
template <class Decoder>
class DecoderFilter : public TransformFilter
{
public:
	using TransformFilter::TransformFilter;

	HRESULT Process(IMediaSample *pSample) override
	{
		BYTE *data = nullptr;
		pSample->GetPointer(&data);
		REFERENCE_TIME start = 0, end = 0;
		// A time before the start (an encoder's priming) is passed on, so
		// that the decoder can drop what comes before the start.
		bool timed = SUCCEEDED(pSample->GetTime(&start, &end));
		NMediaBackend::PacketTimes times(timed ? start : -1);
		NComPtr<IMediaSampleDecodeTime> decodeTime;
		BOOL only = FALSE;
		if (SUCCEEDED(pSample->QueryInterface(IMediaSampleDecodeTime::iid, reinterpret_cast<void **>(decodeTime.Put()))) &&
			decodeTime->GetDecodeTime(&times.decode, &only) == S_OK && only)
			times.presentation = -1;
		// A preroll sample is decoded for those after it, and not shown.
		times.discard = pSample->IsPreroll() == S_OK;
		return Decode(data, static_cast<size_t>(pSample->GetActualDataLength()), times);
	}
	HRESULT Drain() override { return Decode(nullptr, 0, {}); }
	void Flush() override
	{
		if (decoder_) decoder_->Flush();
	}

protected:
	// Feeds one sample's bytes (NULL: drain) with its times.
	virtual HRESULT Decode(const BYTE *data, size_t size, const NMediaBackend::PacketTimes &times) = 0;

	std::unique_ptr<Decoder> decoder_;
};

#endif
