#include "MediaFoundationReader.h"
#include "MediaFoundationErrors.h"
#include "MediaFoundationFramework.h"
#include "MediaFoundationMediaTypes.h"
#include "MissingStream.h"
#include "WindowsMediaSourceBase.h"

#include <NHeldReports.hpp>
#include <NErrors.h>
#include <NScoped.hpp>

#include <algorithm>
#include <vector>

namespace
{

N_MF_GUID(MF_MT_AM_FORMAT_TYPE, 0x73d1072d, 0x1870, 0x4174, 0xa0, 0x63, 0x29, 0xff, 0x4f, 0xf6, 0xc1, 0x1e)
N_MF_GUID(FORMAT_VideoInfo, 0xf72a76a0, 0xeb0a, 0x11d0, 0xac, 0xe4, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba)

// Calls a session or topology method and records its failure.
#define N_MF_CALL(call, site)                                  \
	do                                                         \
	{                                                          \
		HRESULT hr_ = (call);                                  \
		if (FAILED(hr_)) return MediaFoundationSetError(hr_, site); \
	} while (0)

template <typename T>
void ReleaseAndClear(T *&object)
{
	if (object) object->Release();
	object = nullptr;
}

// A sink and its stream hold each other until the sink is shut down, and
// the session shuts down only the sinks of a topology it has resolved.
void ShutDownAndClear(WmfMediaSink *&sink)
{
	if (sink) sink->Shutdown();
	ReleaseAndClear(sink);
}

NResult CreateSourceNode(IMFMediaSource *pSource, IMFPresentationDescriptor *pPD, IMFStreamDescriptor *pSD,
	IMFTopologyNode **ppNode)
{
	N_CHECK_NULL(pSource);
	N_CHECK_NULL(pPD);
	N_CHECK_NULL(pSD);
	N_CHECK_NULL(ppNode);
	NComPtr<IMFTopologyNode> node;
	N_MF_CALL(mfProcs.MFCreateTopologyNode(MF_TOPOLOGY_SOURCESTREAM_NODE, node.Put()), u"   at MFCreateTopologyNode");
	N_MF_CALL(node->SetUnknown(MF_TOPONODE_SOURCE, pSource), u"   at IMFAttributes::SetUnknown");
	N_MF_CALL(node->SetUnknown(MF_TOPONODE_PRESENTATION_DESCRIPTOR, pPD), u"   at IMFAttributes::SetUnknown");
	N_MF_CALL(node->SetUnknown(MF_TOPONODE_STREAM_DESCRIPTOR, pSD), u"   at IMFAttributes::SetUnknown");
	*ppNode = node.Detach();
	return N_OK;
}

NResult CreateOutputNode(IMFMediaSink *pSink, IMFTopologyNode **ppNode)
{
	N_CHECK_NULL(pSink);
	N_CHECK_NULL(ppNode);
	NComPtr<IMFStreamSink> stream;
	NComPtr<IMFTopologyNode> node;
	N_MF_CALL(pSink->GetStreamSinkByIndex(0, stream.Put()), u"   at IMFMediaSink::GetStreamSinkByIndex");
	N_MF_CALL(mfProcs.MFCreateTopologyNode(MF_TOPOLOGY_OUTPUT_NODE, node.Put()), u"   at MFCreateTopologyNode");
	N_MF_CALL(node->SetObject(stream.Get()), u"   at IMFTopologyNode::SetObject");
	*ppNode = node.Detach();
	return N_OK;
}

// A new format array from the core allocator.
NResult HandOutFormats(std::vector<HNMediaFormat> &formats, HNMediaFormat **parFormats, NInt *pCount)
{
	void *block = nullptr;
	NResult result = NAlloc(sizeof(HNMediaFormat) * (formats.size() < 16 ? 16 : formats.size()), &block);
	if (result < 0) return result;
	auto *array = static_cast<HNMediaFormat *>(block);
	for (size_t i = 0; i < formats.size(); ++i) array[i] = formats[i];
	*parFormats = array;
	*pCount = static_cast<NInt>(formats.size());
	formats.clear();
	return N_OK;
}

}

NResult MediaFoundationReader::Create(IMediaSource *pSource, NMediaTypes mediaTypes, NUInt32 flags, IMediaReader **ppReader)
{
	auto *reader = new (std::nothrow) MediaFoundationReader(mediaTypes, flags);
	if (!reader) return NSetError(N_E_OUT_OF_MEMORY);
	NResult result = reader->Init(pSource);
	if (result < 0)
	{
		NKeptError kept;
		delete reader;
		return result;
	}
	*ppReader = reader;
	return N_OK;
}

NResult MediaFoundationReader::Init(IMediaSource *pSource)
{
	N_CHECK(pSource->Clone(&source_));
	N_CHECK(OpenSource());
	if ((mediaTypes_ & nmtVideo) && videoStream_ < 0) return MediaSetMissingStreamError(nmtVideo);
	if ((mediaTypes_ & nmtAudio) && audioStream_ < 0) return MediaSetMissingStreamError(nmtAudio);
	return BuildSession();
}

MediaFoundationReader::~MediaFoundationReader()
{
	NKeptError kept;
	NHeldReports held;
	std::lock_guard<std::recursive_mutex> lock(control_);
	NErrorSuppress(StopRun(false));
	ReleaseSession();
	ClearThreadError();
	delete source_;
}

NResult MediaFoundationReader::OpenSource()
{
	if (nativeSource_) return N_OK;
	void *native = nullptr;
	N_CHECK(source_->CreateNativeSource(nullptr, mediaTypes_, &native));
	nativeSource_ = static_cast<IMFMediaSource *>(native);
	N_MF_CALL(nativeSource_->CreatePresentationDescriptor(&descriptor_), u"   at IMFMediaSource::CreatePresentationDescriptor");
	UINT64 duration = 0;
	length_ = SUCCEEDED(descriptor_->GetUINT64(MF_PD_DURATION, &duration)) ? static_cast<NLong>(duration) : -1;
	placed_ = length_ != -1 || IsFileSource();
	DWORD count = 0;
	N_MF_CALL(descriptor_->GetStreamDescriptorCount(&count), u"   at IMFPresenationDescriptor::GetStreamDescriptorCount");
	videoStream_ = audioStream_ = -1;
	for (DWORD i = 0; i < count; ++i)
	{
		BOOL selected = FALSE;
		NComPtr<IMFStreamDescriptor> stream;
		NComPtr<IMFMediaTypeHandler> handler;
		GUID major = {};
		N_MF_CALL(descriptor_->GetStreamDescriptorByIndex(i, &selected, stream.Put()),
			u"   at IMFPresenationDescriptor::GetStreamDescriptorByIndex");
		if (!selected) continue;
		N_MF_CALL(stream->GetMediaTypeHandler(handler.Put()), u"   at IMFStreamDescriptor::GetMediaTypeHandler");
		N_MF_CALL(handler->GetMajorType(&major), u"   at IMFMediaTypeHandler::GetMajorType");
		if (major == MFMediaType_Video && (mediaTypes_ & nmtVideo) && videoStream_ < 0) videoStream_ = static_cast<int>(i);
		else if (major == MFMediaType_Audio && (mediaTypes_ & nmtAudio) && audioStream_ < 0) audioStream_ = static_cast<int>(i);
		else N_MF_CALL(descriptor_->DeselectStream(i), u"   at IMFPresenationDescriptor::DeselectStream");
	}
	if (videoStream_ >= 0)
	{
		BOOL selected = FALSE;
		NComPtr<IMFStreamDescriptor> stream;
		UINT64 start = 0, end = 0;
		N_MF_CALL(descriptor_->GetStreamDescriptorByIndex(static_cast<DWORD>(videoStream_), &selected, stream.Put()),
			u"   at IMFPresenationDescriptor::GetStreamDescriptorByIndex");
		if (SUCCEEDED(stream->GetUINT64(MF_SD_STREAM_START, &start))) picturesStart_ = static_cast<NLong>(start);
		// A reader of a file's pictures alone ends where they do.
		if (length_ != -1 && audioStream_ < 0 && SUCCEEDED(stream->GetUINT64(MF_SD_STREAM_END, &end)))
			length_ = std::min(length_, static_cast<NLong>(end));
	}
	return N_OK;
}

NResult MediaFoundationReader::AddBranch(IMFTopology *topology, int streamIndex, bool video, WmfMediaSink **ppSink)
{
	BOOL selected = FALSE;
	NComPtr<IMFStreamDescriptor> stream;
	N_MF_CALL(descriptor_->GetStreamDescriptorByIndex(static_cast<DWORD>(streamIndex), &selected, stream.Put()),
		u"   at IMFPresenationDescriptor::GetStreamDescriptorByIndex");
	NComPtr<IMFTopologyNode> sourceNode, outputNode;
	N_CHECK(CreateSourceNode(nativeSource_, descriptor_, stream.Get(), sourceNode.Put()));
	N_MF_CALL(topology->AddNode(sourceNode.Get()), u"   at IMFTopology::AddNode");
	WmfMediaSink *sink = nullptr;
	HRESULT hr = video ? WmfCreateVideoSink(aspectNumerator_, aspectDenominator_, &sink) : WmfCreateAudioSink(&sink);
	NComPtr<WmfMediaSink> owned(sink);
	if (FAILED(hr))
	{
		if (sink) sink->Shutdown();
		return MediaFoundationSetError(hr, video ? u"   at WmfCreateVideoSink" : u"   at WmfCreateAudioSink");
	}
	sink->SetFlags(flags_);
	NResult result = CreateOutputNode(sink, outputNode.Put());
	if (result >= 0)
	{
		hr = topology->AddNode(outputNode.Get());
		if (FAILED(hr)) result = MediaFoundationSetError(hr, u"   at IMFTopology::AddNode");
	}
	if (result >= 0)
	{
		hr = sourceNode->ConnectOutput(0, outputNode.Get(), 0);
		if (FAILED(hr)) result = MediaFoundationSetError(hr, u"   at IMFTopologyNode::ConnectOutput");
	}
	if (result < 0)
	{
		sink->Shutdown();
		return result;
	}
	*ppSink = owned.Detach();
	return N_OK;
}

NResult MediaFoundationReader::BuildSession()
{
	NResult result = OpenSource();
	NComPtr<IMFTopology> topology;
	WmfMediaSink *videoSink = nullptr, *audioSink = nullptr;
	IMFMediaSession *session = nullptr;
	if (result >= 0)
	{
		HRESULT hr = mfProcs.MFCreateTopology(topology.Put());
		if (FAILED(hr)) result = MediaFoundationSetError(hr, u"   at MFCreateTopology");
	}
	if (result >= 0 && (mediaTypes_ & nmtVideo) && videoStream_ >= 0)
		result = AddBranch(topology.Get(), videoStream_, true, &videoSink);
	if (result >= 0 && (mediaTypes_ & nmtAudio) && audioStream_ >= 0)
		result = AddBranch(topology.Get(), audioStream_, false, &audioSink);
	if (result >= 0)
	{
		HRESULT hr = mfProcs.MFCreateMediaSession(nullptr, &session);
		if (FAILED(hr)) result = MediaFoundationSetError(hr, u"   at MFCreateMediaSession");
	}
	if (result >= 0)
	{
		sessionEvent_.Reset();
		HRESULT hr = session->SetTopology(0, topology.Get());
		if (FAILED(hr)) result = MediaFoundationSetError(hr, u"   at IMFMediaSession::SetTopology");
	}
	if (result < 0)
	{
		NKeptError kept;
		if (session)
		{
			session->Shutdown();
			session->Release();
		}
		ShutDownAndClear(videoSink);
		ShutDownAndClear(audioSink);
		ReleaseSession();
		return result;
	}
	session_ = session;
	videoSink_ = videoSink;
	audioSink_ = audioSink;
	// Registered once the session is kept: the callback may stop it at once.
	result = MediaFoundationAddDeviceRemovedCallback(&OnDeviceRemoved, this);
	if (result < 0)
	{
		NKeptError kept;
		ReleaseSession();
		return result;
	}
	callbackRegistered_ = true;
	threadEnded_ = false;
	eventThread_ = std::thread([this] { RunEvents(); });
	result = WaitForSession(u"   at IMFMediaSession::SetTopology");
	if (result < 0)
	{
		NKeptError kept;
		ReleaseSession();
	}
	return result;
}

void MediaFoundationReader::RunEvents()
{
	NResult result = N_OK;
	for (;;)
	{
		NComPtr<IMFMediaEvent> event;
		MediaEventType type = 0;
		HRESULT status = S_OK;
		HRESULT hr = session_->GetEvent(0, event.Put());
		if (FAILED(hr))
		{
			result = MediaFoundationSetError(hr, u"   at IMFMediaSession::GetEvent");
			break;
		}
		hr = event->GetType(&type);
		if (FAILED(hr))
		{
			result = MediaFoundationSetError(hr, u"   at IMFMediaEvent::GetType");
			break;
		}
		hr = event->GetStatus(&status);
		if (FAILED(hr))
		{
			result = MediaFoundationSetError(hr, u"   at IMFMediaEvent::GetStatus");
			break;
		}
		switch (type)
		{
		case MESessionStopped:
		case MESessionTopologySet:
		case MESessionStarted:
		case MESessionClosed:
			sessionStatus_ = status;
			if (type == MESessionStopped) running_ = false;
			if (type == MESessionClosed)
			{
				ended_ = true;
				sessionEvent_.Set();
				return;
			}
			sessionEvent_.Set();
			break;
		case MESessionNotifyPresentationTime:
		{
			UINT64 start = 0;
			hr = event->GetUINT64(MF_EVENT_START_PRESENTATION_TIME, &start);
			if (FAILED(hr)) result = MediaFoundationSetError(hr, u"   at IMFMediaEvent::GetUINT64");
			else startTime_ = static_cast<NLong>(start);
			break;
		}
		default: break;
		}
		if (result < 0) break;
	}
	{
		std::lock_guard<std::mutex> lock(threadErrorLock_);
		threadErrorCode_ = result;
		threadError_ = NErrorRelease();
		threadEnded_ = true;
	}
	// Whoever waits for an answer hears of the end instead.
	sessionEvent_.Set();
}

// Makes a kept error the current one again, once.
NResult MediaFoundationReader::TakeKept(HNError &error, NResult code)
{
	if (!error) return N_OK;
	NErrorSetAgain(error);
	error = nullptr;
	return code;
}

NResult MediaFoundationReader::TakeThreadError()
{
	std::lock_guard<std::mutex> lock(threadErrorLock_);
	return TakeKept(threadError_, threadErrorCode_);
}

void MediaFoundationReader::ClearThreadError()
{
	std::lock_guard<std::mutex> lock(threadErrorLock_);
	if (threadError_) NObjectFree(threadError_);
	threadError_ = nullptr;
	threadErrorCode_ = 0;
}

NResult MediaFoundationReader::WaitForSession(const NWChar *szCallSite)
{
	for (;;)
	{
		{
			std::lock_guard<std::mutex> lock(threadErrorLock_);
			if (threadEnded_) break;
		}
		if (sessionEvent_.Wait(60000)) break;
	}
	{
		std::lock_guard<std::mutex> lock(threadErrorLock_);
		if (threadEnded_ && !ended_)
		{
			// The event thread is gone: nobody will answer.
			if (threadError_) return TakeKept(threadError_, threadErrorCode_);
			return NSetError(N_E_INVALID_OPERATION, "The media session has ended");
		}
	}
	HRESULT status = sessionStatus_;
	return FAILED(status) ? MediaFoundationSetError(status, szCallSite) : N_OK;
}

void MediaFoundationReader::ReleaseSession()
{
	++run_;
	sessionStarted_ = false;
	if (callbackRegistered_)
	{
		NErrorSuppress(MediaFoundationRemoveDeviceRemovedCallback(&OnDeviceRemoved, this));
		callbackRegistered_ = false;
	}
	if (eventThread_.joinable() && session_)
	{
		HRESULT hr = session_->Close();
		if (FAILED(hr)) NErrorSuppress(MediaFoundationSetError(hr, u"   at IMFMediaSession::Close"));
		eventThread_.join();
		sessionEvent_.Reset();
		hr = session_->Shutdown();
		if (FAILED(hr)) NErrorSuppress(MediaFoundationSetError(hr, u"   at IMFMediaSession::Shutdown"));
	}
	if (eventThread_.joinable()) eventThread_.join();
	ReleaseAndClear(descriptor_);
	if (nativeSource_) nativeSource_->Shutdown();
	ReleaseAndClear(nativeSource_);
	ShutDownAndClear(videoSink_);
	ShutDownAndClear(audioSink_);
	ReleaseAndClear(session_);
}

bool MediaFoundationReader::IsFileSource()
{
	return source_->GetFileNameW(nullptr, 0) > 0;
}

NResult MediaFoundationReader::PickStream(NMediaType mediaType, IMFMediaTypeHandler **ppHandler)
{
	int index;
	if ((mediaType & nmtVideo) && videoStream_ >= 0) index = videoStream_;
	else if ((mediaType & nmtAudio) && audioStream_ >= 0) index = audioStream_;
	else return NSetError(N_E_INVALID_OPERATION, "Video or audio stream index is not set");
	BOOL selected = FALSE;
	NComPtr<IMFStreamDescriptor> stream;
	N_MF_CALL(descriptor_->GetStreamDescriptorByIndex(static_cast<DWORD>(index), &selected, stream.Put()),
		u"   at IMFPresenationDescriptor::GetStreamDescriptorByIndex");
	N_MF_CALL(stream->GetMediaTypeHandler(ppHandler), u"   at IMFStreamDescriptor::GetMediaTypeHandler");
	return N_OK;
}

// Whether the format slots answer for a file's sound: its buffers come in
// the type the session gave the audio sink (at most two channels, PCM or
// float), not in the file's own.
bool MediaFoundationReader::PicksFileSound(NMediaType mediaType, bool file)
{
	return file && !((mediaType & nmtVideo) && videoStream_ >= 0) && (mediaType & nmtAudio) && audioStream_ >= 0;
}

NResult MediaFoundationReader::DeliveredSoundType(IMFMediaType **ppType)
{
	if (!session_) N_CHECK(BuildSession());
	if (!audioSink_) return NSetError(N_E_INVALID_OPERATION, "Video or audio stream index is not set");
	NComPtr<IMFStreamSink> stream;
	NComPtr<IMFMediaTypeHandler> handler;
	N_MF_CALL(audioSink_->GetStreamSinkByIndex(0, stream.Put()), u"   at IMFMediaSink::GetStreamSinkByIndex");
	N_MF_CALL(stream->GetMediaTypeHandler(handler.Put()), u"   at IMFStreamSink::GetMediaTypeHandler");
	N_MF_CALL(handler->GetCurrentMediaType(ppType), u"   at IMFMediaTypeHandler::GetCurrentMediaType");
	return N_OK;
}

NResult MediaFoundationReader::GetFormats(NMediaType mediaType, HNMediaFormat **parFormats, NInt *pCount)
{
	N_CHECK_NULL(parFormats);
	N_CHECK_NULL(pCount);
	std::lock_guard<std::recursive_mutex> lock(control_);
	*parFormats = nullptr;
	*pCount = 0;
	bool file = IsFileSource();
	N_CHECK(OpenSource());
	if (PicksFileSound(mediaType, file))
	{
		NComPtr<IMFMediaType> type;
		N_CHECK(DeliveredSoundType(type.Put()));
		std::vector<HNMediaFormat> formats(1);
		N_CHECK(MediaFoundationMediaTypeToFormat(mediaType, type.Get(), &formats[0]));
		NResult result = HandOutFormats(formats, parFormats, pCount);
		if (result < 0) NObjectFree(formats[0]);
		return result;
	}
	NComPtr<IMFMediaTypeHandler> handler;
	N_CHECK(PickStream(mediaType, handler.Put()));
	DWORD count = 0;
	N_MF_CALL(handler->GetMediaTypeCount(&count), u"   at IMFMediaTypeHandler::GetMediaTypeCount");
	if (file && count > 1) count = 1;
	std::vector<HNMediaFormat> formats;
	auto freeFormats = [&] {
		for (HNMediaFormat format : formats) NObjectFree(format);
	};
	auto convert = [&](IMFMediaType *type) {
		HNMediaFormat format = nullptr;
		NResult result = MediaFoundationMediaTypeToFormat(mediaType, type, &format);
		if (result < 0) freeFormats();
		else formats.push_back(format);
		return result;
	};
	std::vector<NComPtr<IMFMediaType>> asideTypes;
	for (DWORD i = 0; i < count; ++i)
	{
		NComPtr<IMFMediaType> type;
		HRESULT hr = handler->GetMediaTypeByIndex(i, type.Put());
		if (FAILED(hr))
		{
			freeFormats();
			return MediaFoundationSetError(hr, u"   at IMFMediaTypeHandler::GetMediaTypeByIndex");
		}
		GUID formatType = {};
		if (mediaType == nmtVideo && SUCCEEDED(type->GetGUID(MF_MT_AM_FORMAT_TYPE, &formatType)) &&
			formatType != FORMAT_VideoInfo)
		{
			asideTypes.push_back(type);
			continue;
		}
		asideTypes.push_back(NComPtr<IMFMediaType>());
		NResult result = convert(type.Get());
		if (result < 0) return result;
	}
	if (formats.empty())
	{
		for (const auto &type : asideTypes)
		{
			NResult result = type ? convert(type.Get()) : N_OK;
			if (result < 0) return result;
		}
	}
	NResult result = HandOutFormats(formats, parFormats, pCount);
	if (result < 0) freeFormats();
	return result;
}

NResult MediaFoundationReader::GetCurrentFormat(NMediaType mediaType, HNMediaFormat *phFormat)
{
	N_CHECK_NULL(phFormat);
	*phFormat = nullptr;
	std::lock_guard<std::recursive_mutex> lock(control_);
	N_CHECK(OpenSource());
	NComPtr<IMFMediaType> type;
	if (PicksFileSound(mediaType, IsFileSource()))
	{
		N_CHECK(DeliveredSoundType(type.Put()));
		return MediaFoundationMediaTypeToFormat(mediaType, type.Get(), phFormat);
	}
	NComPtr<IMFMediaTypeHandler> handler;
	N_CHECK(PickStream(mediaType, handler.Put()));
	HRESULT hr = handler->GetCurrentMediaType(type.Put());
	if (hr == MF_E_NOT_INITIALIZED) hr = handler->GetMediaTypeByIndex(0, type.Put());
	if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at IMFMediaTypeHandler::GetCurrentMediaType");
	return MediaFoundationMediaTypeToFormat(mediaType, type.Get(), phFormat);
}

NResult MediaFoundationReader::SetCurrentFormat(NMediaType mediaType, HNMediaFormat hFormat)
{
	std::lock_guard<std::recursive_mutex> lock(control_);
	bool wasRunning = running_;
	bool file = IsFileSource();
	NLong position = -1;
	if (!file && session_)
	{
		N_CHECK(GetPosition(&position));
		N_CHECK(StopRun(false));
		ReleaseSession();
	}
	N_CHECK(OpenSource());
	NComPtr<IMFMediaTypeHandler> handler;
	N_CHECK(PickStream(mediaType, handler.Put()));
	NComPtr<IMFMediaType> type;
	N_CHECK(MediaFoundationMediaTypeFromFormat(handler.Get(), hFormat, type.Put()));
	if (file)
	{
		NComPtr<IMFMediaType> current;
		if (PicksFileSound(mediaType, file))
		{
			N_CHECK(DeliveredSoundType(current.Put()));
		}
		else
		{
			HRESULT hr = handler->GetCurrentMediaType(current.Put());
			if (hr == MF_E_NOT_INITIALIZED) hr = handler->GetMediaTypeByIndex(0, current.Put());
			if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at IMFMediaTypeHandler::GetCurrentMediaType");
		}
		// Every item of the new type must be in the current one, equal.
		BOOL same = FALSE;
		N_MF_CALL(type->Compare(current.Get(), MF_ATTRIBUTES_MATCH_OUR_ITEMS, &same), u"   at IMFMediaType::Compare");
		if (!same)
			return NSetError(N_E_ARGUMENT, "hMediaFormat is not compatible with the current media stream", "hMediaFormat");
		return N_OK;
	}
	UINT32 numerator = 0, denominator = 0;
	if (SUCCEEDED(MFGetAttributeRatio(type.Get(), MF_MT_PIXEL_ASPECT_RATIO, &numerator, &denominator)))
		type->DeleteItem(MF_MT_PIXEL_ASPECT_RATIO);
	aspectNumerator_ = numerator;
	aspectDenominator_ = denominator;
	N_MF_CALL(handler->SetCurrentMediaType(type.Get()), u"   at IMFMediaTypeHandler::SetCurrentMediaType");
	if (!wasRunning) return N_OK;
	pendingPosition_ = position;
	return Start();
}

NResult MediaFoundationReader::GetLength(NLong *pValue)
{
	N_CHECK_NULL(pValue);
	std::lock_guard<std::recursive_mutex> lock(control_);
	N_CHECK(OpenSource());
	*pValue = length_;
	return N_OK;
}

NResult MediaFoundationReader::GetPicturesStart(NLong *pValue)
{
	N_CHECK_NULL(pValue);
	std::lock_guard<std::recursive_mutex> lock(control_);
	N_CHECK(OpenSource());
	*pValue = picturesStart_;
	return N_OK;
}

NResult MediaFoundationReader::GetPosition(NLong *pValue)
{
	N_CHECK_NULL(pValue);
	*pValue = -1;
	std::lock_guard<std::recursive_mutex> lock(control_);
	// A stopped reader stands where it was set to go on from.
	if (!running_ && pendingPosition_ != -1)
	{
		*pValue = pendingPosition_;
		return N_OK;
	}
	NLong start = startTime_;
	if (!session_ || start == -1) return N_OK;
	NLong length = -1;
	N_CHECK(GetLength(&length));
	if (!placed_) return N_OK;
	// The last sample's end may pass the end of the file by the part of it
	// that is not played (a sound frame's padding) or by rounding: the
	// position stands at the end then, where a seek can take it again.
	// A reader that hands samples out as fast as they are read stands where
	// the last one it handed out ends, known here the moment the read
	// returned: the session's clock hears of that read only later, by way of
	// the sink's events, and on a busy machine still tells the time before.
	// Only a run that went on from where the session stood (at the file's
	// end, where nothing more comes) leaves the place to the clock.
	if (!flags_ && nextPosition_ != -1)
	{
		*pValue = length == -1 ? nextPosition_ : std::min(nextPosition_, length);
		return N_OK;
	}
	NComPtr<IMFClock> clock;
	if (FAILED(session_->GetClock(clock.Put()))) return N_OK;
	NComPtr<IMFPresentationClock> presentationClock;
	N_MF_CALL(clock.As(presentationClock), u"   at IMFClock::QueryInterface");
	MFTIME time = 0;
	if (SUCCEEDED(presentationClock->GetTime(&time))) *pValue = length == -1 ? time - start : std::min<NLong>(time - start, length);
	return N_OK;
}

NResult MediaFoundationReader::SetPosition(NLong value)
{
	bool seeks;
	{
		std::lock_guard<std::recursive_mutex> lock(control_);
		seeks = running_ && placed_;
	}
	if (seeks) readTurns_.WaitForWaitingReads();
	std::lock_guard<std::recursive_mutex> lock(control_);
	NLong length = -1;
	N_CHECK(GetLength(&length));
	if (!placed_)
		return NSetError(N_E_INVALID_OPERATION,
			"Seeking is not support for this stream: a device or a network stream has no position to seek to");
	// The end itself is a place to stand: the position read back there.  A
	// file whose end was not found seeks anywhere from 0, as the filter
	// graph seeks it; past its end the reader ends.
	if (value < 0 || (length != -1 && value > length))
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "value is out of range", "value");
	if (!running_)
	{
		pendingPosition_ = value;
		return N_OK;
	}
	N_CHECK(StopRun(false));
	ReleaseSession();
	pendingPosition_ = value;
	return Start();
}

NResult MediaFoundationReader::Start()
{
	NHeldReports held;
	std::lock_guard<std::recursive_mutex> lock(control_);
	if (running_) return NSetError(N_E_INVALID_OPERATION, "Already capturing");
	++run_;
	// A session that gave up on its streams still plays: what its sinks
	// hold must not pass for the new run's.
	if (cut_ && session_) NErrorSuppress(StopSession());
	cut_ = false;
	running_ = true;
	ended_ = false;
	endedStreams_ = 0;
	ClearThreadError();
	NResult result = session_ ? N_OK : BuildSession();
	if (result >= 0)
	{
		PROPVARIANT start;
		PropVariantInit(&start);
		if (pendingPosition_ != -1)
		{
			start.vt = VT_I8;
			start.hVal = pendingPosition_;
		}
		sessionEvent_.Reset();
		HRESULT hr = session_->Start(&GUID_NULL, &start);
		result = FAILED(hr) ? MediaFoundationSetError(hr, u"   at IMFMediaSession::Start")
							: WaitForSession(u"   at IMFMediaSession::Start");
	}
	if (result >= 0)
	{
		// A stop goes on from here until the reader hands out a picture: a
		// new session starts at 0, one that stopped without a place (at
		// its end) where its decoder stands.
		nextPosition_ = pendingPosition_ != -1 ? pendingPosition_ : sessionStarted_ ? -1 : 0;
		sessionStarted_ = true;
		// The position was gone to: the run's clock tells where the reader stands.
		pendingPosition_ = -1;
	}
	if (result < 0)
	{
		NKeptError kept;
		NErrorSuppress(StopRun(false));
		running_ = false;
		ReleaseSession();
	}
	return result;
}

NResult MediaFoundationReader::ReadSample(bool video, HNObject *phSample, NLong *pTimeStamp, NLong *pDuration)
{
	const ReadTurns::Turn turn(readTurns_);
	HNObject sample = nullptr;
	NComPtr<WmfMediaSink> sink;
	NLong time = -1, duration = 0;
	if (pTimeStamp) *pTimeStamp = -1;
	if (pDuration) *pDuration = 0;
	std::unique_lock<std::recursive_mutex> lock(control_);
	for (;;)
	{
		// A reader made without this stream has no sink for it: nothing to read.
		WmfMediaSink *current = video ? videoSink_ : audioSink_;
		if (!current) return N_OK;
		// After a read failed because the session gave up on its stream, the
		// other stream still hands out what it was given, then fails too.
		if (!running_ && !cut_) return N_OK;
		// The sink is held, and waited on without the controls: a stop, a
		// seek or a release that comes meanwhile ends the wait.
		sink = NComPtr<WmfMediaSink>::Share(current);
		const unsigned run = run_;
		// A stop and a start may both come before the wait takes a sample:
		// one of the new run is then left for the read that follows.
		const unsigned sinkRuns = sink->Runs();
		lock.unlock();
		NResult result = sink->GetSample(&sample, &time, &duration, &sinkRuns);
		lock.lock();
		if (run == run_)
		{
			if (result < 0) return result;
			break;
		}
		// What the wait gave belongs to a run that is over: a seek's new run
		// is read instead, and a stopped reader gives nothing.
		if (sample) NObjectFree(sample);
		sample = nullptr;
	}
	// Without a known start the time stamps stay as the session gave them.
	NLong start = startTime_;
	if (time != -1 && start != -1) time -= start;
	NResult result = TakeThreadError();
	if (result < 0)
	{
		NObjectFree(sample);
		return result;
	}
	if (!sample)
	{
		// The other stream of a file may still have samples: the last
		// stream to end, whole or cut, stops the reader.
		const unsigned pictures = nmtVideo, sound = nmtAudio;
		const unsigned stream = video ? pictures : sound;
		const unsigned streams = (videoSink_ ? pictures : 0u) | (audioSink_ ? sound : 0u);
		const HRESULT cut = sink->Cut();
		if (FAILED(cut)) cut_ = true;
		// A failure of the whole file stops the reader at its first failed
		// read, as the filter graph's abort does.
		if (cut == MF_E_STREAM_STARVED || cut == MF_E_FILE_DAMAGED ||
			((endedStreams_.fetch_or(stream) | stream) & streams) == streams)
			running_ = false;
		// A stream the session gave up on fails each of its reads once its
		// last sample was taken, until the reader stops or starts again.
		if (FAILED(cut))
		{
			// A file whose stream failed cannot go on from where it stands:
			// the next start reads it from its beginning, as the filter
			// graph's does.
			if (!running_ && length_ != -1 && pendingPosition_ == -1) pendingPosition_ = 0;
			return MediaFoundationSetError(cut, u"   at IMFMediaSession::GetEvent");
		}
	}
	// The stream the clock follows places a stop: it goes on after the last
	// sample handed out.
	const bool leads = video || !videoSink_;
	if (sample && leads && time != -1) nextPosition_ = time + duration;
	*phSample = sample;
	if (pTimeStamp) *pTimeStamp = time;
	if (pDuration) *pDuration = duration;
	return N_OK;
}

NResult MediaFoundationReader::ReadImage(HNImage *phImage, NLong *pTimeStamp, NLong *pDuration)
{
	N_CHECK_NULL(phImage);
	*phImage = nullptr;
	return ReadSample(true, phImage, pTimeStamp, pDuration);
}

NResult MediaFoundationReader::ReadSound(HNSoundBuffer *phSoundBuffer, NLong *pTimeStamp, NLong *pDuration)
{
	N_CHECK_NULL(phSoundBuffer);
	*phSoundBuffer = nullptr;
	return ReadSample(false, phSoundBuffer, pTimeStamp, pDuration);
}

NResult MediaFoundationReader::StopSession()
{
	sessionEvent_.Reset();
	HRESULT hr = session_->Stop();
	return FAILED(hr) ? MediaFoundationSetError(hr, u"   at IMFMediaSession::Stop")
					  : WaitForSession(u"   at IMFMediaSession::Stop");
}

NResult MediaFoundationReader::Stop()
{
	return StopRun(true);
}

NResult MediaFoundationReader::StopRun(bool keepPlace)
{
	std::lock_guard<std::recursive_mutex> lock(control_);
	// A reader that stands still already keeps where it stands and any seek
	// set meanwhile: a pause pressed twice, or a stop made to be safe before
	// or after a seek, must not send the next start back elsewhere.
	if (keepPlace && !running_ && !cut_) return N_OK;
	++run_;
	// The stop throws away what the session decoded ahead: a file read on
	// goes on from the picture after the last one handed out.
	// A file whose end was not found reads on from where it stands: it is
	// not sought (a raw H.264 stream, whose packets carry no times, could
	// not be).
	const bool resumes = keepPlace && running_ && !cut_ && length_ != -1 && nextPosition_ >= 0 &&
		nextPosition_ < length_;
	// After a stream failed a file goes back to its beginning, or where a
	// seek set it meanwhile.
	const NLong restart = cut_ && length_ != -1 ? (pendingPosition_ != -1 ? pendingPosition_ : 0) : -1;
	if ((running_ || cut_) && session_) N_CHECK(StopSession());
	cut_ = false;
	running_ = false;
	startTime_ = -1;
	pendingPosition_ = resumes ? nextPosition_ : restart;
	return N_OK;
}

NResult MediaFoundationReader::IsRunning(NBool *pValue)
{
	N_CHECK_NULL(pValue);
	*pValue = running_ ? NTrue : NFalse;
	return N_OK;
}

IMediaSource *MediaFoundationReader::GetSource()
{
	return source_;
}

NMediaTypes MediaFoundationReader::GetMediaTypes()
{
	return mediaTypes_;
}

NUInt32 MediaFoundationReader::GetFlags()
{
	return flags_;
}

void MediaFoundationReader::OnDeviceRemoved(const NWChar *szDeviceName, void *pParam)
{
	auto *reader = static_cast<MediaFoundationReader *>(pParam);
	auto *source = static_cast<NWindowsMediaSourceBase *>(reader->source_);
	const auto &id = source->DeviceId();
	if (!szDeviceName || !id || !reader->running_ || !reader->session_) return;
	std::u16string name(szDeviceName);
	auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
	if (name.size() != id->size() ||
		!std::equal(name.begin(), name.end(), id->begin(), [&](char16_t a, char16_t b) { return lower(a) == lower(b); }))
		return;
	reader->session_->Stop();
}

NResult MediaFoundationFramework::CreateReader(IMediaSource *pSource, NMediaTypes mediaTypes, NUInt32 flags,
	IMediaReader **ppReader)
{
	if (ppReader) *ppReader = nullptr;
	N_CHECK_NULL(pSource);
	N_CHECK_NULL(ppReader);
	return MediaFoundationReader::Create(pSource, mediaTypes, flags, ppReader);
}
