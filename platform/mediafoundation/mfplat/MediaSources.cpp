/*
 * Turns what the media back end reports about a file or a capture device into a media source. A
 * source owns one presentation descriptor, which lists stream descriptors, each with a handler for
 * its media types. The two Create functions at the end build this chain from the inside out and
 * then wrap it in a MediaSource. Callers get clones of the presentation descriptor, while a reader
 * finds the path and stream index to decode through INMfBackendSource.
 */
#include "MfObjects.h"

#include <atomic>
#include <cerrno>

namespace NMf
{

namespace
{

// Offers a fixed list of native types and remembers which one is current. Only a type equal to one
// of the list can become current.
class MediaTypeHandler : public NComObject<IMFMediaTypeHandler>
{
public:
	MediaTypeHandler(GUID majorType, std::vector<NComPtr<IMFMediaType>> types)
		: majorType_(majorType), types_(std::move(types))
	{
		// The first type is the default; with an empty list there is no current type until the end
		// of the object's life, as nothing could be set either.
		if (!types_.empty()) current_ = types_.front();
	}

	HRESULT IsMediaTypeSupported(IMFMediaType *pMediaType, IMFMediaType **ppMediaType) override
	{
		// No closest match is ever offered, so this pointer is cleared whatever the result.
		if (ppMediaType) *ppMediaType = nullptr;
		if (!pMediaType) return E_POINTER;
		return Find(pMediaType) ? S_OK : MF_E_INVALIDMEDIATYPE;
	}
	HRESULT GetMediaTypeCount(DWORD *pdwTypeCount) override
	{
		if (!pdwTypeCount) return E_POINTER;
		*pdwTypeCount = static_cast<DWORD>(types_.size());
		return S_OK;
	}
	HRESULT GetMediaTypeByIndex(DWORD dwIndex, IMFMediaType **ppType) override
	{
		if (!ppType) return E_POINTER;
		// Lets a caller count up from 0 until this code ends the enumeration.
		if (dwIndex >= types_.size()) return MF_E_NO_MORE_TYPES;
		*ppType = NComPtr<IMFMediaType>::Share(types_[dwIndex].Get()).Detach();
		return S_OK;
	}
	HRESULT SetCurrentMediaType(IMFMediaType *pMediaType) override
	{
		if (!pMediaType) return E_POINTER;
		// The search runs outside the lock because types_ does not change after construction; only
		// current_ needs guarding.
		IMFMediaType *found = Find(pMediaType);
		if (!found) return MF_E_INVALIDMEDIATYPE;
		std::lock_guard<std::mutex> lock(mutex_);
		// Keeps the handler's own type object, not the caller's equal one, so later changes to the
		// caller's object do not reach the handler.
		current_ = NComPtr<IMFMediaType>::Share(found);
		return S_OK;
	}
	HRESULT GetCurrentMediaType(IMFMediaType **ppMediaType) override
	{
		if (!ppMediaType) return E_POINTER;
		std::lock_guard<std::mutex> lock(mutex_);
		if (!current_) return MF_E_NOT_INITIALIZED;
		*ppMediaType = NComPtr<IMFMediaType>::Share(current_.Get()).Detach();
		return S_OK;
	}
	HRESULT GetMajorType(GUID *pguidMajorType) override
	{
		if (!pguidMajorType) return E_POINTER;
		*pguidMajorType = majorType_;
		return S_OK;
	}

private:
	GUID majorType_;
	std::vector<NComPtr<IMFMediaType>> types_;
	std::mutex mutex_;
	NComPtr<IMFMediaType> current_;

	// The native type with the same items as pMediaType.
	IMFMediaType *Find(IMFMediaType *pMediaType)
	{
		// The pointer test spares the comparison when a caller hands back a type it got from this
		// handler. Otherwise all items must agree in both directions: a type with the right frame
		// size but without the frame rate of the native type does not match.
		for (const auto &type : types_)
		{
			if (type.Get() == pMediaType) return type.Get();
			BOOL same = FALSE;
			// A comparison that fails counts as no match, and the search goes on.
			if (FAILED(type->Compare(pMediaType, MF_ATTRIBUTES_MATCH_ALL_ITEMS, &same))) continue;
			if (same) return type.Get();
		}
		return nullptr;
	}
};

// Ties a stream number to its type handler. Both are set once, so the getters take no lock.
class StreamDescriptor : public Attributes<IMFStreamDescriptor>
{
public:
	StreamDescriptor(DWORD id, NComPtr<IMFMediaTypeHandler> handler) : id_(id), handler_(std::move(handler)) {}

	HRESULT GetStreamIdentifier(DWORD *pdwStreamIdentifier) override
	{
		if (!pdwStreamIdentifier) return E_POINTER;
		*pdwStreamIdentifier = id_;
		return S_OK;
	}
	HRESULT GetMediaTypeHandler(IMFMediaTypeHandler **ppMediaTypeHandler) override
	{
		if (!ppMediaTypeHandler) return E_POINTER;
		*ppMediaTypeHandler = NComPtr<IMFMediaTypeHandler>::Share(handler_.Get()).Detach();
		return S_OK;
	}

private:
	DWORD id_;
	NComPtr<IMFMediaTypeHandler> handler_;
};

// Lists the streams of a presentation and which of them are selected. streams_ and selected_ run
// in parallel: entry i of one belongs to entry i of the other.
class PresentationDescriptor : public Attributes<IMFPresentationDescriptor>
{
public:
	// Takes no lock, so it may be called only while the descriptor is still known to its creator
	// alone, as in Clone and AddStream.
	void Add(NComPtr<IMFStreamDescriptor> stream, bool selected)
	{
		streams_.push_back(std::move(stream));
		selected_.push_back(selected);
	}

	HRESULT GetStreamDescriptorCount(DWORD *pdwDescriptorCount) override
	{
		if (!pdwDescriptorCount) return E_POINTER;
		*pdwDescriptorCount = static_cast<DWORD>(streams_.size());
		return S_OK;
	}
	HRESULT GetStreamDescriptorByIndex(DWORD dwIndex, BOOL *pfSelected, IMFStreamDescriptor **ppDescriptor) override
	{
		if (!pfSelected || !ppDescriptor) return E_POINTER;
		if (dwIndex >= streams_.size()) return E_INVALIDARG;
		std::lock_guard<std::mutex> lock(mutex_);
		*pfSelected = selected_[dwIndex] ? TRUE : FALSE;
		*ppDescriptor = NComPtr<IMFStreamDescriptor>::Share(streams_[dwIndex].Get()).Detach();
		return S_OK;
	}
	HRESULT SelectStream(DWORD dwDescriptorIndex) override
	{
		return Select(dwDescriptorIndex, true);
	}
	HRESULT DeselectStream(DWORD dwDescriptorIndex) override
	{
		return Select(dwDescriptorIndex, false);
	}
	// The copy gets its own attributes and selection but shares the stream descriptors.
	// Deselecting a stream in the copy leaves this object as it was, whereas a current media type
	// set through the copy is seen here too.
	HRESULT Clone(IMFPresentationDescriptor **ppPresentationDescriptor) override
	{
		if (!ppPresentationDescriptor) return E_POINTER;
		NComPtr<PresentationDescriptor> copy(new (std::nothrow) PresentationDescriptor);
		if (!copy) return E_OUTOFMEMORY;
		// Attributes are copied under the store's own mutex, before this class's lock is taken.
		CopyAllItems(copy.Get());
		std::lock_guard<std::mutex> lock(mutex_);
		for (size_t i = 0; i < streams_.size(); ++i) copy->Add(streams_[i], selected_[i]);
		*ppPresentationDescriptor = copy.Detach();
		return S_OK;
	}

private:
	std::mutex mutex_;
	std::vector<NComPtr<IMFStreamDescriptor>> streams_;
	std::vector<bool> selected_;

	HRESULT Select(DWORD index, bool selected)
	{
		// The size can be read before locking because the list no longer grows once the descriptor
		// is in use.
		if (index >= streams_.size()) return E_INVALIDARG;
		std::lock_guard<std::mutex> lock(mutex_);
		selected_[index] = selected;
		return S_OK;
	}
};

// One class for files and devices; the characteristics flags and deviceStream_ make the
// difference.
class MediaSource : public NComObject<IMFMediaSource, INMfBackendSource>
{
public:
	MediaSource(NComPtr<IMFPresentationDescriptor> descriptor, DWORD characteristics, std::string path,
		int deviceStream = -1)
		: descriptor_(std::move(descriptor)), characteristics_(characteristics), path_(std::move(path)),
		  deviceStream_(deviceStream)
	{
	}

	const std::string &BackendPath() override { return path_; }
	bool IsLive() override { return (characteristics_ & MFMEDIASOURCE_IS_LIVE) != 0; }
	int BackendStreamIndex(DWORD streamIdentifier) override
	{
		// A device stream has identifier 0 whatever its place in the clip: if the clip's video is
		// stream 1, identifier 0 gives 1. For a file deviceStream_ is -1 and the identifier is
		// already the index, so 2 gives 2.
		return deviceStream_ >= 0 ? deviceStream_ : static_cast<int>(streamIdentifier);
	}

	HRESULT GetCharacteristics(DWORD *pdwCharacteristics) override
	{
		// Shutdown is reported ahead of a null pointer.
		if (shutDown_) return MF_E_SHUTDOWN;
		if (!pdwCharacteristics) return E_POINTER;
		*pdwCharacteristics = characteristics_;
		return S_OK;
	}
	HRESULT CreatePresentationDescriptor(IMFPresentationDescriptor **ppPresentationDescriptor) override
	{
		if (shutDown_) return MF_E_SHUTDOWN;
		if (!ppPresentationDescriptor) return E_POINTER;
		// Each caller gets a clone, so one caller's stream selection does not alter another's.
		return descriptor_->Clone(ppPresentationDescriptor);
	}
	HRESULT Shutdown() override
	{
		shutDown_ = true;
		return S_OK;
	}

private:
	NComPtr<IMFPresentationDescriptor> descriptor_;
	DWORD characteristics_;
	std::string path_;
	int deviceStream_;
	// Atomic, since Shutdown may be called on one thread while another asks for a descriptor.
	std::atomic<bool> shutDown_{false};
};

// start, end: where a file's stream starts and ends, -1 for none known.
HRESULT AddStream(PresentationDescriptor &descriptor, DWORD id, const GUID &majorType,
	std::vector<NComPtr<IMFMediaType>> types, bool selected, int64_t start = -1, int64_t end = -1)
{
	NComPtr<IMFMediaTypeHandler> handler(new (std::nothrow) MediaTypeHandler(majorType, std::move(types)));
	if (!handler) return E_OUTOFMEMORY;
	NComPtr<IMFStreamDescriptor> stream(new (std::nothrow) StreamDescriptor(id, handler));
	if (!stream) return E_OUTOFMEMORY;
	// 0 is a valid time and is stored; only a negative value leaves the attribute out.
	if (end >= 0)
		if (HRESULT hr = stream->SetUINT64(MF_SD_STREAM_END, static_cast<UINT64>(end)); FAILED(hr)) return hr;
	if (start >= 0)
		if (HRESULT hr = stream->SetUINT64(MF_SD_STREAM_START, static_cast<UINT64>(start)); FAILED(hr)) return hr;
	// Added last, so a failure above leaves the descriptor without a half-made stream.
	descriptor.Add(stream, selected);
	return S_OK;
}

}

// ppSource must not be null. It is written only once everything else has succeeded.
HRESULT CreateFileMediaSource(const std::string &fileName, IMFMediaSource **ppSource)
{
	NMediaBackend::FileInfo info;
	// The back end answers with errno values, 0 for success; those without a case of their own
	// below become an unsupported byte stream.
	int error = NMediaBackend::ProbeFile(fileName, info);
	if (error == ENOENT) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
	if (error == EACCES) return E_ACCESSDENIED;
	if (error == ENODATA) return MF_E_FILE_EMPTY;
	if (error == EISDIR) return MF_E_FILE_IS_FOLDER;
	if (error == EPIPE) return MF_E_FILE_CUT_SHORT;
	if (error != 0) return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
	NComPtr<PresentationDescriptor> descriptor(new (std::nothrow) PresentationDescriptor);
	if (!descriptor) return E_OUTOFMEMORY;
	// A negative duration means unknown, and the attribute is then missing rather than 0.
	if (info.duration >= 0) descriptor->SetUINT64(MF_PD_DURATION, static_cast<UINT64>(info.duration));
	bool videoSelected = false, audioSelected = false;
	for (const NMediaBackend::StreamInfo &stream : info.streams)
	{
		NComPtr<IMFMediaType> type;
		HRESULT hr = stream.video ? CreateVideoMediaType(stream.videoType, type.Put())
								  : CreateAudioMediaType(stream.audioType, type.Put());
		if (FAILED(hr)) return hr;
		// Refers to the flag of this stream's kind, so the first video and the first audio stream
		// start out selected. Streams of video, audio, audio give true, true, false.
		bool &selected = stream.video ? videoSelected : audioSelected;
		// The back end's index serves as stream identifier, which BackendStreamIndex relies on. A
		// stream's end is passed on only if the file's duration is known.
		hr = AddStream(*descriptor.Get(), static_cast<DWORD>(stream.index), stream.video ? MFMediaType_Video : MFMediaType_Audio,
			{type}, !selected, stream.start, info.duration >= 0 ? stream.end : -1);
		if (FAILED(hr)) return hr;
		selected = true;
	}
	// Moves the reference into a pointer of the interface type that MediaSource takes, without
	// changing the count.
	NComPtr<IMFPresentationDescriptor> base(descriptor.Detach());
	*ppSource = static_cast<IMFMediaSource *>(new (std::nothrow) MediaSource(base, MFMEDIASOURCE_CAN_SEEK, fileName));
	return *ppSource ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateDeviceMediaSource(const NMediaBackend::Device &device, IMFMediaSource **ppSource)
{
	NComPtr<PresentationDescriptor> descriptor(new (std::nothrow) PresentationDescriptor);
	if (!descriptor) return E_OUTOFMEMORY;
	std::vector<NComPtr<IMFMediaType>> types;
	for (const auto &videoType : device.videoTypes)
	{
		NComPtr<IMFMediaType> type;
		// Running out of memory is the only failure CreateVideoMediaType reports, hence the fixed
		// code.
		if (FAILED(CreateVideoMediaType(videoType, type.Put()))) return E_OUTOFMEMORY;
		types.push_back(type);
	}
	for (const auto &audioType : device.audioTypes)
	{
		NComPtr<IMFMediaType> type;
		if (FAILED(CreateAudioMediaType(audioType, type.Put()))) return E_OUTOFMEMORY;
		types.push_back(type);
	}
	// A device has a single stream, number 0, which offers all its types and is selected.
	HRESULT hr = AddStream(*descriptor.Get(), 0, device.video ? MFMediaType_Video : MFMediaType_Audio, std::move(types), true);
	if (FAILED(hr)) return hr;
	NComPtr<IMFPresentationDescriptor> base(descriptor.Detach());
	// A simulated device plays the first stream of its kind in its clip;
	// capture from real devices is not offered by the back end.
	int streamIndex = -1;
	std::string path;
	NMediaBackend::FileInfo info;
	// A failed probe is no error here: the source is still made, with an empty path and index -1.
	if (device.simulated && NMediaBackend::ProbeFile(device.path, info) == 0)
	{
		for (const NMediaBackend::StreamInfo &stream : info.streams)
		{
			if (stream.video != device.video) continue;
			streamIndex = stream.index;
			path = device.path;
			break;
		}
	}
	*ppSource = static_cast<IMFMediaSource *>(new (std::nothrow) MediaSource(base, MFMEDIASOURCE_IS_LIVE, path, streamIndex));
	return *ppSource ? S_OK : E_OUTOFMEMORY;
}

}
