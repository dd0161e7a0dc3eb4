#include "WmfMediaSink.h"
#include "MediaFoundationErrors.h"
#include "MediaFoundationFramework.h"

#include <NCheck.h>
#include <NErrors.h>
#include <NImage.h>
#include <NSoundBuffer.h>

#include <chrono>
#include <cstdlib>

void WmfEvent::Set()
{
	std::lock_guard<std::mutex> lock(mutex_);
	set_ = true;
	if (manualReset_) changed_.notify_all();
	else changed_.notify_one();
}

void WmfEvent::Reset()
{
	std::lock_guard<std::mutex> lock(mutex_);
	set_ = false;
}

bool WmfEvent::Wait(DWORD milliseconds)
{
	std::unique_lock<std::mutex> lock(mutex_);
	if (!changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return set_; })) return false;
	if (!manualReset_) set_ = false;
	return true;
}

namespace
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
constexpr bool validOperations[6][8] = {
	{true, false, false, false, false, false, false, false}, // type not set
	{true, true, false, true, true, false, true, true}, // ready
	{true, true, false, true, true, true, true, true}, // started
	{true, true, true, true, true, true, true, true}, // paused
	{true, true, false, false, true, false, true, true}, // stopped
	{false, false, false, false, false, false, false, false}, // finalized
};

bool IsValid(StreamState state, StreamOperation operation)
{
	return validOperations[static_cast<int>(state)][static_cast<int>(operation)];
}

N_MF_IID(IID_IWmfMarker, 200)
N_MF_IID(IID_IWmfOperation, 201)

// A marker waiting in the queue with copies of its value and context.
struct IWmfMarker : IUnknown
{
	static constexpr const IID &iid = IID_IWmfMarker;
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

}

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
		HRESULT hr = state_ == StreamState::Paused ? S_OK : QueueOperation(StreamOperation::Sample);
		sampleArrived_.Set();
		return hr;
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
		switch (operation)
		{
		case StreamOperation::Start:
			if (startOffset != PRESENTATION_CURRENT_POSITION) startOffset_ = startOffset;
			state_ = StreamState::Started;
			break;
		case StreamOperation::Restart: state_ = StreamState::Started; break;
		case StreamOperation::Pause: state_ = StreamState::Paused; break;
		case StreamOperation::Stop:
			state_ = StreamState::Stopped;
			// A reader waiting for a sample stops waiting now.
			sampleArrived_.Set();
			break;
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
		sampleArrived_.Set();
	}

	// The next sample, after waiting while the stream runs; none when the
	// stream pauses, stops, ends or is shut down.
	NResult WaitForSample(IMFSample **ppSample)
	{
		if (!ppSample) return NSetError(N_E_ARGUMENT_NULL, "ppSample is NULL", "ppSample");
		*ppSample = nullptr;
		NResult result;
		{
			std::lock_guard<std::recursive_mutex> lock(lock_);
			result = TakeSample(ppSample);
		}
		while (result >= 0 && !*ppSample)
		{
			sampleArrived_.Wait(250);
			std::lock_guard<std::recursive_mutex> lock(lock_);
			if (shutDown_) break;
			if (state_ == StreamState::Started) result = TakeSample(ppSample);
			else if (state_ != StreamState::TypeNotSet && state_ != StreamState::Ready) break;
		}
		if (result < 0) NErrorAppendW("GetSampleFromQueue", nullptr, 0);
		return result;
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
	WmfEvent sampleArrived_{false};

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

namespace
{

class WmfVideoStream : public WmfMediaStream
{
public:
	WmfVideoStream(UINT32 aspectNumerator, UINT32 aspectDenominator)
		: aspectNumerator_(aspectNumerator), aspectDenominator_(aspectDenominator)
	{
	}

	HRESULT IsMediaTypeSupported(IMFMediaType *pMediaType, IMFMediaType **ppMediaType) override
	{
		if (ppMediaType) *ppMediaType = nullptr;
		if (!pMediaType) return E_INVALIDARG;
		GUID major = {}, subtype = {};
		if (FAILED(pMediaType->GetGUID(MF_MT_MAJOR_TYPE, &major)) || major != MFMediaType_Video ||
			FAILED(pMediaType->GetGUID(MF_MT_SUBTYPE, &subtype)) || subtype != MFVideoFormat_RGB24)
			return MF_E_INVALIDTYPE;
		UINT32 interlace = 0;
		HRESULT hr = pMediaType->GetUINT32(MF_MT_INTERLACE_MODE, &interlace);
		if (FAILED(hr)) return hr;
		return interlace == MFVideoInterlace_Progressive ? S_OK : MF_E_INVALIDTYPE;
	}

	NResult ConvertBuffer(IMFMediaBuffer *pBuffer, HNObject *phSample) override
	{
		if (!pBuffer) return NSetError(N_E_ARGUMENT_NULL, "pBuffer is NULL", "pBuffer");
		if (!phSample) return NSetError(N_E_ARGUMENT_NULL, "phSample is NULL", "phSample");
		*phSample = nullptr;
		UINT32 width, height, stride;
		bool bottomUp;
		{
			std::lock_guard<std::recursive_mutex> lock(lock_);
			width = width_, height = height_, stride = stride_, bottomUp = bottomUp_;
		}
		// Media Foundation's RGB24 keeps blue first.
		NUInt32 flags = nifSrcReverseChannels;
		HNImage image = nullptr;
		NResult result;
		NComPtr<IMF2DBuffer> picture;
		if (SUCCEEDED(pBuffer->QueryInterface(IID_IMF2DBuffer, reinterpret_cast<void **>(picture.Put()))))
		{
			BYTE *firstRow = nullptr;
			LONG pitch = 0;
			DWORD length = 0;
			HRESULT hr = picture->Lock2D(&firstRow, &pitch);
			if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at IMF2DBuffer::Lock2D");
			hr = picture->GetContiguousLength(&length);
			if (FAILED(hr))
			{
				picture->Unlock2D();
				return MediaFoundationSetError(hr, u"   at IMF2DBuffer::GetContiguousLength");
			}
			// The pitch tells the order of the rows: a negative one steps up
			// from the top row, so the block starts at the bottom row.
			const BYTE *block = firstRow;
			if (pitch < 0)
			{
				block = firstRow + static_cast<ptrdiff_t>(pitch) * (static_cast<ptrdiff_t>(height) - 1);
				flags |= nifSrcBottomToTop;
			}
			result = NImageCreateFromDataEx(npfRgb, width, height, 0, static_cast<NSizeType>(std::labs(pitch)), block,
				length, flags, &image);
			hr = picture->Unlock2D();
			if (result >= 0 && FAILED(hr)) result = MediaFoundationSetError(hr, u"   at IMF2DBuffer::Unlock2D");
		}
		else
		{
			BYTE *data = nullptr;
			DWORD length = 0;
			HRESULT hr = pBuffer->Lock(&data, nullptr, &length);
			if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at IMFMediaBuffer::Lock");
			if (bottomUp) flags |= nifSrcBottomToTop;
			result = NImageCreateFromDataEx(npfRgb, width, height, 0, stride, data, length, flags, &image);
			hr = pBuffer->Unlock();
			if (result >= 0 && FAILED(hr)) result = MediaFoundationSetError(hr, u"   at IMFMediaBuffer::Unlock");
		}
		if (result >= 0 && aspectNumerator_ && aspectDenominator_)
		{
			result = NImageSetResolutionIsAspectRatio(image, NTrue);
			if (result >= 0) result = NImageSetHorzResolution(image, static_cast<NFloat>(aspectNumerator_));
			if (result >= 0) result = NImageSetVertResolution(image, static_cast<NFloat>(aspectDenominator_));
		}
		if (result < 0)
		{
			NObjectFree(image);
			return result;
		}
		*phSample = image;
		return N_OK;
	}

protected:
	DWORD TypeCount() override { return 1; }
	HRESULT PreferredType(DWORD, IMFMediaType *type) override
	{
		HRESULT hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
		if (SUCCEEDED(hr)) hr = type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB24);
		if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
		return hr;
	}
	GUID MajorType() override { return MFMediaType_Video; }
	NResult SetType(IMFMediaType *type) override
	{
		if (!type) return NSetError(N_E_ARGUMENT_NULL, "pMediaType is NULL", "pMediaType");
		HRESULT hr = MFGetAttributeSize(type, MF_MT_FRAME_SIZE, &width_, &height_);
		if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at MFGetAttributeSize");
		UINT32 stride = 0;
		hr = type->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride);
		if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at IMFMediaType::GetUINT32");
		auto signedStride = static_cast<int32_t>(stride);
		bottomUp_ = signedStride < 0;
		stride_ = static_cast<UINT32>(std::labs(signedStride));
		return N_OK;
	}

private:
	UINT32 width_ = 0, height_ = 0, stride_ = 0;
	bool bottomUp_ = false;
	UINT32 aspectNumerator_, aspectDenominator_;
};

// Reads the sound format a media type describes.
NResult SoundFormatOf(IMFMediaType *type, NSoundFormat *pFormat)
{
	GUID subtype = {};
	UINT32 channels = 0, bits = 0, rate = 0;
	if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || FAILED(type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels)) ||
		FAILED(type->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits)) ||
		FAILED(type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate)))
		return MediaFoundationSetError(E_FAIL, nullptr);
	NChannelFormat channelFormat;
	if (subtype == MFAudioFormat_PCM) channelFormat = bits <= 8 ? ncfUnsigned : ncfSigned;
	else if (subtype == MFAudioFormat_Float) channelFormat = ncfFloatingPoint;
	else return MediaFoundationSetError(E_FAIL, nullptr);
	return NSoundFormatMake(channels == 1 ? nstMono : nstStereo, static_cast<NInt>(channels), channelFormat,
		static_cast<NInt>(bits), pFormat);
}

class WmfAudioStream : public WmfMediaStream
{
public:
	HRESULT IsMediaTypeSupported(IMFMediaType *pMediaType, IMFMediaType **ppMediaType) override
	{
		if (ppMediaType) *ppMediaType = nullptr;
		if (!pMediaType) return E_INVALIDARG;
		GUID major = {};
		if (FAILED(pMediaType->GetGUID(MF_MT_MAJOR_TYPE, &major)) || major != MFMediaType_Audio) return MF_E_INVALIDTYPE;
		NSoundFormat format = 0;
		NResult result = SoundFormatOf(pMediaType, &format);
		if (result < 0)
		{
			NErrorClear();
			return MF_E_INVALIDMEDIATYPE;
		}
		return S_OK;
	}

	NResult ConvertBuffer(IMFMediaBuffer *pBuffer, HNObject *phSample) override
	{
		if (!pBuffer) return NSetError(N_E_ARGUMENT_NULL, "pBuffer is NULL", "pBuffer");
		if (!phSample) return NSetError(N_E_ARGUMENT_NULL, "phSample is NULL", "phSample");
		*phSample = nullptr;
		NSoundFormat format;
		NInt rate;
		{
			std::lock_guard<std::recursive_mutex> lock(lock_);
			format = format_, rate = rate_;
		}
		NSizeType frameBytes = 0;
		NResult result = NSoundFormatGetSize(format, 1, &frameBytes);
		if (result < 0) return result;
		BYTE *data = nullptr;
		DWORD length = 0;
		HRESULT hr = pBuffer->Lock(&data, nullptr, &length);
		if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at IMFMediaBuffer::Lock");
		HNSoundBuffer sound = nullptr;
		result = NSoundBufferCreateFromData(format, rate, static_cast<NInt>(length / frameBytes), data, length, 0, &sound);
		hr = pBuffer->Unlock();
		if (result >= 0 && FAILED(hr)) result = MediaFoundationSetError(hr, u"   at IMFMediaBuffer::Unlock");
		if (result < 0)
		{
			NObjectFree(sound);
			return result;
		}
		*phSample = sound;
		return N_OK;
	}

protected:
	DWORD TypeCount() override { return 8; }
	HRESULT PreferredType(DWORD index, IMFMediaType *type) override
	{
		static const struct
		{
			bool floating;
			UINT32 bits, channels;
		} types[8] = {{false, 16, 2}, {false, 8, 2}, {false, 16, 1}, {false, 8, 1}, {true, 32, 2}, {true, 64, 2},
			{true, 32, 1}, {true, 64, 1}};
		const auto &preferred = types[index];
		HRESULT hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
		if (SUCCEEDED(hr)) hr = type->SetGUID(MF_MT_SUBTYPE, preferred.floating ? MFAudioFormat_Float : MFAudioFormat_PCM);
		if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, preferred.channels);
		if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, preferred.channels * (preferred.bits / 8));
		if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, preferred.bits);
		if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, 1);
		return hr;
	}
	GUID MajorType() override { return MFMediaType_Audio; }
	NResult SetType(IMFMediaType *type) override
	{
		NResult result = SoundFormatOf(type, &format_);
		if (result < 0)
		{
			NErrorAppendW("IMFMediaType2NSoundFormat", nullptr, 0);
			return result;
		}
		UINT32 rate = 0;
		HRESULT hr = type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate);
		if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at IMFMediaType::GetUINT32");
		rate_ = static_cast<NInt>(rate);
		return N_OK;
	}

private:
	NSoundFormat format_ = 0;
	NInt rate_ = 0;
};

HRESULT CreateSink(WmfMediaStream *stream, WmfMediaSink **ppSink)
{
	if (!ppSink) return E_POINTER;
	*ppSink = nullptr;
	NComPtr<WmfMediaStream> owned(stream);
	if (!stream) return E_OUTOFMEMORY;
	auto *sink = new (std::nothrow) WmfMediaSink(stream);
	if (!sink) return E_OUTOFMEMORY;
	*ppSink = sink;
	return stream->Init(sink);
}

}

WmfMediaSink::WmfMediaSink(WmfMediaStream *pStream) : stream_(pStream)
{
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

#define N_SINK_LOCKED()                                 \
	std::lock_guard<std::recursive_mutex> lock(lock_); \
	if (shutDown_) return MF_E_SHUTDOWN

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
	if (dwStreamSinkIdentifier != 1) return MF_E_INVALIDSTREAMNUMBER;
	*ppStreamSink = NComPtr<IMFStreamSink>::Share(stream_).Detach();
	return S_OK;
}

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
	if (!pResult) return E_INVALIDARG;
	return pResult->GetStatus();
}

HRESULT WmfMediaSink::OnClockStart(MFTIME, LONGLONG llClockStartOffset)
{
	N_SINK_LOCKED();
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
		clock = NComPtr<IMFPresentationClock>::Share(clock_);
	}
	MFTIME now = 0;
	HRESULT hr = clock->GetTime(&now);
	if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at GetSampleRenderDelay");
	if (sampleTime <= now) return N_OK;
	LONGLONG delay = (sampleTime - now) / 10000;
	if (delay >= 1 && delay <= 2147483646) *pDelay = static_cast<DWORD>(delay);
	return N_OK;
}

NResult WmfMediaSink::GetSample(HNObject *phSample, NLong *pTimeStamp, NLong *pDuration)
{
	if (!phSample) return NSetError(N_E_ARGUMENT_NULL, "phSample is NULL", "phSample");
	*phSample = nullptr;
	if (pTimeStamp) *pTimeStamp = -1;
	if (pDuration) *pDuration = 0;
	NComPtr<WmfMediaStream> stream;
	{
		std::lock_guard<std::recursive_mutex> lock(lock_);
		if (shutDown_) return N_OK;
		stream = NComPtr<WmfMediaStream>::Share(stream_);
	}
	NComPtr<IMFSample> sample;
	N_CHECK(stream->WaitForSample(sample.Put()));
	if (!sample) return N_OK;
	LONGLONG time = -1, duration = 0;
	HRESULT hr = sample->GetSampleTime(&time);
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
	NResult result = time == -1 ? N_OK : GetSampleRenderDelay(time, &delay);
	if (result < 0)
	{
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

HRESULT WmfCreateVideoSink(UINT32 aspectNumerator, UINT32 aspectDenominator, WmfMediaSink **ppSink)
{
	return CreateSink(new (std::nothrow) WmfVideoStream(aspectNumerator, aspectDenominator), ppSink);
}

HRESULT WmfCreateAudioSink(WmfMediaSink **ppSink)
{
	return CreateSink(new (std::nothrow) WmfAudioStream, ppSink);
}
