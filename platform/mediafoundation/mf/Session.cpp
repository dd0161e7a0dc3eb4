#include "Clock.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <dlfcn.h>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The media session: one thread that resolves the topology, decodes the
// source streams through the back end and answers the stream sinks' sample
// requests, one sample per request.

// A stream that waits while another stream's queue is at its bound fails
// when that stream takes nothing for this long: its reader is waiting for
// itself.
constexpr std::chrono::seconds starvedStall{5};

// Picture buffers a video stream keeps for use again: the sink holds at most
// two samples ahead and its reader one more while it copies the picture out.
constexpr size_t keptPictureBuffers = 4;

namespace NMf
{

namespace
{

enum class CommandKind
{
	SetTopology,
	Start,
	Pause,
	Stop,
	Close,
	StreamEvent,
	Quit
};

struct Command
{
	explicit Command(CommandKind what = CommandKind::Quit) : kind(what) {}
	CommandKind kind;
	NComPtr<IMFTopology> topology;
	bool seek = false;
	LONGLONG position = 0;
	size_t branch = 0;
	MediaEventType eventType = 0;
	HRESULT status = S_OK;
};

// Whether a command is the caller's (start, stop, ...) rather than a stream
// sink's event.
bool IsControl(CommandKind kind)
{
	return kind != CommandKind::StreamEvent;
}

// What the session thread and the stream sinks' event callbacks share.
struct Mailbox
{
	std::mutex mutex;
	std::condition_variable changed;
	std::deque<Command> commands;
	bool closed = false;
	// The caller's commands in the queue: the session thread stops decoding
	// ahead for them.
	std::atomic<int> controls{0};

	bool Post(Command command)
	{
		std::lock_guard<std::mutex> lock(mutex);
		if (closed) return false;
		if (IsControl(command.kind)) ++controls;
		commands.push_back(std::move(command));
		changed.notify_all();
		return true;
	}

	// Under the lock.
	Command Take()
	{
		Command command = std::move(commands.front());
		commands.pop_front();
		if (IsControl(command.kind)) --controls;
		return command;
	}
};

// Hands a stream sink's events to the session thread and asks for the next.
class StreamCallback : public NComObject<IMFAsyncCallback>
{
public:
	StreamCallback(std::shared_ptr<Mailbox> mailbox, IMFStreamSink *sink, size_t branch)
		: mailbox_(std::move(mailbox)), sink_(NComPtr<IMFStreamSink>::Share(sink)), branch_(branch)
	{
	}

	HRESULT GetParameters(DWORD *, DWORD *) override { return E_NOTIMPL; }
	HRESULT Invoke(IMFAsyncResult *pAsyncResult) override
	{
		NComPtr<IMFMediaEvent> event;
		if (FAILED(sink_->EndGetEvent(pAsyncResult, event.Put()))) return S_OK;
		Command command{CommandKind::StreamEvent};
		command.branch = branch_;
		event->GetType(&command.eventType);
		event->GetStatus(&command.status);
		mailbox_->Post(std::move(command));
		sink_->BeginGetEvent(this, nullptr);
		return S_OK;
	}

private:
	std::shared_ptr<Mailbox> mailbox_;
	// The sink holds this callback while it waits, until it is shut down.
	NComPtr<IMFStreamSink> sink_;
	size_t branch_;
};

// One source stream and the stream sink it feeds.
struct Branch
{
	NComPtr<IMFStreamSink> sink;
	NComPtr<IMFMediaSink> mediaSink;
	int streamIndex = -1;
	bool video = false;
	UINT32 width = 0, height = 0;
	int requests = 0;
	// The sink's events before its started event belong to the run before.
	bool sinkStarted = false;
	// Requests not answered yet: they wait while another stream's queue is
	// at its bound.
	int owed = 0;
	// When the sink's reader last took a sample (or the start).
	std::chrono::steady_clock::time_point lastTaken;
	// Where each sample pushed and not yet taken ends, and where the last
	// timed one did (-1: none yet).
	std::deque<LONGLONG> pushedEnds;
	LONGLONG timedEnd = -1;
	bool ended = false;
	bool markerAnswered = false;
	// The picture buffers made for the stream, used again once nobody but
	// the session holds them (their samples were taken and let go), as a
	// sample allocator's are: a fresh buffer of a picture's full size for
	// every picture would have its pages faulted in anew each time.
	std::vector<NComPtr<IMFMediaBuffer>> pictureBuffers;
};

HRESULT SetTypeOnSink(IMFStreamSink *sink, IMFMediaType *type)
{
	NComPtr<IMFMediaTypeHandler> handler;
	HRESULT hr = sink->GetMediaTypeHandler(handler.Put());
	if (SUCCEEDED(hr)) hr = handler->IsMediaTypeSupported(type, nullptr);
	if (SUCCEEDED(hr)) hr = handler->SetCurrentMediaType(type);
	return hr;
}

// A copy of the sink's preferred type index, with what the source gives.
HRESULT SinkType(IMFStreamSink *sink, DWORD index, NComPtr<IMFMediaType> &type)
{
	NComPtr<IMFMediaTypeHandler> handler;
	NComPtr<IMFMediaType> preferred;
	HRESULT hr = sink->GetMediaTypeHandler(handler.Put());
	if (SUCCEEDED(hr)) hr = handler->GetMediaTypeByIndex(index, preferred.Put());
	if (SUCCEEDED(hr)) hr = MFCreateMediaType(type.Put());
	if (SUCCEEDED(hr)) hr = preferred->CopyAllItems(type.Get());
	return hr;
}

class Session : public NComObject<IMFMediaSession>
{
public:
	Session() : mailbox_(std::make_shared<Mailbox>()), clock_(new PresentationClock) {}

	HRESULT Init()
	{
		HRESULT hr = MFCreateEventQueue(events_.Put());
		if (FAILED(hr)) return hr;
		try
		{
			thread_ = std::thread([this] { Run(); });
		}
		catch (const std::exception &)
		{
			return E_OUTOFMEMORY;
		}
		return S_OK;
	}

	~Session() override { Shutdown(); }

	HRESULT GetEvent(DWORD dwFlags, IMFMediaEvent **ppEvent) override { return events_->GetEvent(dwFlags, ppEvent); }
	HRESULT BeginGetEvent(IMFAsyncCallback *pCallback, IUnknown *punkState) override
	{
		return events_->BeginGetEvent(pCallback, punkState);
	}
	HRESULT EndGetEvent(IMFAsyncResult *pResult, IMFMediaEvent **ppEvent) override
	{
		return events_->EndGetEvent(pResult, ppEvent);
	}
	HRESULT QueueEvent(MediaEventType met, const GUID &guidExtendedType, HRESULT hrStatus, const PROPVARIANT *pvValue) override
	{
		return events_->QueueEventParamVar(met, guidExtendedType, hrStatus, pvValue);
	}

	HRESULT SetTopology(DWORD, IMFTopology *pTopology) override
	{
		if (!pTopology) return E_POINTER;
		Command command{CommandKind::SetTopology};
		command.topology = NComPtr<IMFTopology>::Share(pTopology);
		return Post(std::move(command));
	}
	HRESULT Start(const GUID *pguidTimeFormat, const PROPVARIANT *pvarStartPosition) override
	{
		if (pguidTimeFormat && *pguidTimeFormat != GUID_NULL) return E_INVALIDARG;
		Command command{CommandKind::Start};
		if (pvarStartPosition && pvarStartPosition->vt == VT_I8)
		{
			command.seek = true;
			command.position = pvarStartPosition->hVal;
		}
		else if (pvarStartPosition && pvarStartPosition->vt != VT_EMPTY)
		{
			return E_INVALIDARG;
		}
		return Post(std::move(command));
	}
	HRESULT Pause() override { return Post(Command(CommandKind::Pause)); }
	HRESULT Stop() override { return Post(Command(CommandKind::Stop)); }
	HRESULT Close() override
	{
		EndReads();
		return Post(Command(CommandKind::Close));
	}
	HRESULT Shutdown() override
	{
		EndReads();
		{
			std::lock_guard<std::mutex> lock(mailbox_->mutex);
			if (shutDown_) return MF_E_SHUTDOWN;
			shutDown_ = true;
			++mailbox_->controls;
			mailbox_->commands.push_back(Command(CommandKind::Quit));
			mailbox_->changed.notify_all();
		}
		if (thread_.joinable())
		{
			if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
			else thread_.join();
		}
		if (events_) events_->Shutdown();
		return S_OK;
	}
	HRESULT GetClock(IMFClock **ppClock) override
	{
		if (!ppClock) return E_POINTER;
		std::lock_guard<std::mutex> lock(mailbox_->mutex);
		if (shutDown_) return MF_E_SHUTDOWN;
		*ppClock = NComPtr<IMFClock>::Share(clock_.Get()).Detach();
		return S_OK;
	}

private:
	std::shared_ptr<Mailbox> mailbox_;
	NComPtr<IMFMediaEventQueue> events_;
	NComPtr<PresentationClock> clock_;
	std::thread thread_;
	bool shutDown_ = false; // under the mailbox lock

	// The session thread's own; made and let go under decoderMutex_, which
	// a closing caller takes to end the decoder's read.
	std::unique_ptr<NMediaBackend::Decoder> decoder_;
	std::mutex decoderMutex_;
	bool closing_ = false; // under decoderMutex_
	std::vector<Branch> branches_;
	bool seekable_ = false;
	bool running_ = false;
	bool paused_ = false;
	bool started_ = false;
	bool starved_ = false; // MEError was sent for this run
	std::vector<NComPtr<StreamCallback>> callbacks_;

	// A closed session reads nothing more: a read looking through a long
	// stretch of bytes holding no packet would keep the close waiting.
	void EndReads()
	{
		std::lock_guard<std::mutex> lock(decoderMutex_);
		closing_ = true;
		if (decoder_) decoder_->Interrupt();
	}

	HRESULT Post(Command command)
	{
		{
			std::lock_guard<std::mutex> lock(mailbox_->mutex);
			if (shutDown_) return MF_E_SHUTDOWN;
		}
		return mailbox_->Post(std::move(command)) ? S_OK : MF_E_SHUTDOWN;
	}

	void Send(MediaEventType type, HRESULT status, const PROPVARIANT *value = nullptr)
	{
		events_->QueueEventParamVar(type, GUID_NULL, status, value);
	}

	void Run()
	{
		for (;;)
		{
			Command command;
			{
				const auto starvedAt = StarvedAt();
				std::unique_lock<std::mutex> lock(mailbox_->mutex);
				auto arrived = [this] { return !mailbox_->commands.empty(); };
				if (!starvedAt)
					mailbox_->changed.wait(lock, arrived);
				else if (!mailbox_->changed.wait_until(lock, *starvedAt, arrived))
				{
					lock.unlock();
					Starve();
					continue;
				}
				command = mailbox_->Take();
			}
			switch (command.kind)
			{
			case CommandKind::SetTopology: Send(MESessionTopologySet, Resolve(command.topology.Get())); break;
			case CommandKind::Start: DoStart(command); break;
			case CommandKind::Pause: Send(MESessionPaused, DoPause()); break;
			case CommandKind::Stop:
				DoStop();
				Send(MESessionStopped, S_OK);
				break;
			case CommandKind::Close:
				DoStop();
				Send(MESessionClosed, S_OK);
				break;
			case CommandKind::StreamEvent: OnStreamEvent(command); break;
			case CommandKind::Quit: Finish(); return;
			}
			// Requests that waited for the caller's command are answered
			// now, unless it ended or paused the run.
			if (IsControl(command.kind)) FeedAll();
		}
	}

	void FeedAll()
	{
		if (!running_ || paused_) return;
		for (Branch &branch : branches_) Feed(branch);
	}

	void Finish()
	{
		{
			std::lock_guard<std::mutex> lock(mailbox_->mutex);
			mailbox_->closed = true;
			mailbox_->commands.clear();
		}
		// Shutting the sinks down lets go of the callbacks they hold.
		for (Branch &branch : branches_)
			if (branch.mediaSink) branch.mediaSink->Shutdown();
		branches_.clear();
		callbacks_.clear();
		clock_->Clear();
		std::lock_guard<std::mutex> lock(decoderMutex_);
		decoder_.reset();
	}

	HRESULT Resolve(IMFTopology *topology)
	{
		if (!branches_.empty()) return MF_E_INVALIDREQUEST;
		WORD count = 0;
		HRESULT hr = topology->GetNodeCount(&count);
		if (FAILED(hr)) return hr;
		NComPtr<INMfBackendSource> source;
		bool rateless = true;
		for (WORD i = 0; i < count; ++i)
		{
			NComPtr<IMFTopologyNode> node;
			MF_TOPOLOGY_TYPE type;
			hr = topology->GetNode(i, node.Put());
			if (SUCCEEDED(hr)) hr = node->GetNodeType(&type);
			if (FAILED(hr)) return hr;
			if (type != MF_TOPOLOGY_SOURCESTREAM_NODE) continue;
			NComPtr<INMfBackendSource> nodeSource;
			NComPtr<IMFStreamDescriptor> descriptor;
			NComPtr<IMFTopologyNode> output;
			NComPtr<IUnknown> object;
			hr = node->GetUnknown(MF_TOPONODE_SOURCE, IID_INMfBackendSource, reinterpret_cast<void **>(nodeSource.Put()));
			if (SUCCEEDED(hr))
				hr = node->GetUnknown(MF_TOPONODE_STREAM_DESCRIPTOR, IID_IMFStreamDescriptor,
					reinterpret_cast<void **>(descriptor.Put()));
			if (SUCCEEDED(hr)) hr = node->GetOutput(0, output.Put(), nullptr);
			if (SUCCEEDED(hr)) hr = output->GetObject(object.Put());
			Branch branch;
			if (SUCCEEDED(hr)) hr = object.As(branch.sink);
			if (SUCCEEDED(hr)) hr = branch.sink->GetMediaSink(branch.mediaSink.Put());
			if (FAILED(hr)) return hr;
			if (source && source.Get() != nodeSource.Get()) return MF_E_UNSUPPORTED_BYTESTREAM_TYPE; // one source only
			source = nodeSource;
			if (!decoder_)
			{
				if (source->BackendPath().empty()) return MF_E_NOT_AVAILABLE;
				std::unique_ptr<NMediaBackend::Decoder> decoder;
				int error = NMediaBackend::Decoder::Open(source->BackendPath(), source->IsLive(), decoder);
				if (error) return error == ENOMEM ? E_OUTOFMEMORY : MF_E_INVALID_FILE_FORMAT;
				std::lock_guard<std::mutex> lock(decoderMutex_);
				decoder_ = std::move(decoder);
				if (closing_) decoder_->Interrupt();
				seekable_ = !source->IsLive();
			}
			DWORD id = 0;
			descriptor->GetStreamIdentifier(&id);
			branch.streamIndex = source->BackendStreamIndex(id);
			hr = Connect(descriptor.Get(), branch);
			if (FAILED(hr)) return hr;
			DWORD characteristics = 0;
			hr = branch.mediaSink->GetCharacteristics(&characteristics);
			if (FAILED(hr)) return hr;
			rateless = rateless && (characteristics & MEDIASINK_RATELESS);
			hr = branch.mediaSink->SetPresentationClock(clock_.Get());
			if (FAILED(hr)) return hr;
			branches_.push_back(std::move(branch));
		}
		if (branches_.empty()) return MF_E_INVALIDREQUEST;
		clock_->SetRateless(rateless);
		for (size_t i = 0; i < branches_.size(); ++i)
		{
			NComPtr<StreamCallback> callback(new (std::nothrow) StreamCallback(mailbox_, branches_[i].sink.Get(), i));
			if (!callback) return E_OUTOFMEMORY;
			hr = branches_[i].sink->BeginGetEvent(callback.Get(), nullptr);
			if (FAILED(hr)) return hr;
			callbacks_.push_back(callback);
		}
		return S_OK;
	}

	// Opens the stream's decoder and gives the sink the type it will get.
	HRESULT Connect(IMFStreamDescriptor *descriptor, Branch &branch)
	{
		NComPtr<IMFMediaTypeHandler> handler;
		NComPtr<IMFMediaType> sourceType;
		GUID major = {};
		HRESULT hr = descriptor->GetMediaTypeHandler(handler.Put());
		if (SUCCEEDED(hr)) hr = handler->GetCurrentMediaType(sourceType.Put());
		if (SUCCEEDED(hr)) hr = sourceType->GetMajorType(&major);
		if (FAILED(hr)) return hr;
		NComPtr<IMFMediaType> type;
		branch.video = major == MFMediaType_Video;
		if (branch.video)
		{
			if (decoder_->AddVideo(branch.streamIndex)) return MF_E_INVALIDMEDIATYPE;
			decoder_->VideoSize(branch.streamIndex, branch.width, branch.height);
			hr = SinkType(branch.sink.Get(), 0, type);
			if (FAILED(hr)) return hr;
			MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, branch.width, branch.height);
			type->SetUINT32(MF_MT_DEFAULT_STRIDE, (branch.width * 3 + 3) & ~3u);
			for (const GUID &key : {MF_MT_FRAME_RATE, MF_MT_PIXEL_ASPECT_RATIO})
			{
				UINT64 value = 0;
				if (SUCCEEDED(sourceType->GetUINT64(key, &value))) type->SetUINT64(key, value);
			}
			return SetTypeOnSink(branch.sink.Get(), type.Get());
		}
		UINT32 channels = 0, rate = 0;
		hr = sourceType->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels);
		if (SUCCEEDED(hr)) hr = sourceType->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate);
		if (FAILED(hr)) return hr;
		// The sink's first type that keeps the channels (stereo for more).
		UINT32 wanted = channels >= 2 ? 2 : 1;
		for (DWORD index = 0;; ++index)
		{
			hr = SinkType(branch.sink.Get(), index, type);
			if (FAILED(hr)) return hr;
			UINT32 typeChannels = 0;
			type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &typeChannels);
			if (typeChannels == wanted) break;
		}
		GUID subtype = {};
		NMediaBackend::AudioOutput output;
		output.channels = wanted;
		type->GetGUID(MF_MT_SUBTYPE, &subtype);
		type->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &output.bitsPerSample);
		output.floating = subtype == MFAudioFormat_Float;
		type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate);
		type->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, rate * wanted * output.bitsPerSample / 8);
		if (decoder_->AddAudio(branch.streamIndex, output)) return MF_E_INVALIDMEDIATYPE;
		return SetTypeOnSink(branch.sink.Get(), type.Get());
	}

	void DoStart(const Command &command)
	{
		if (branches_.empty()) return Send(MESessionStarted, MF_E_INVALIDREQUEST);
		LONGLONG offset = started_ ? PRESENTATION_CURRENT_POSITION : 0;
		if (command.seek)
		{
			if (!seekable_ || command.position < 0) return Send(MESessionStarted, MF_E_INVALIDREQUEST);
			if (decoder_->Seek(command.position)) return Send(MESessionStarted, E_FAIL);
			offset = command.position;
		}
		if (running_) clock_->Stop();
		const auto now = std::chrono::steady_clock::now();
		for (Branch &branch : branches_)
		{
			branch.requests = 0;
			branch.sinkStarted = false;
			branch.owed = 0;
			branch.lastTaken = now;
			branch.pushedEnds.clear();
			branch.timedEnd = -1;
			branch.ended = false;
			branch.markerAnswered = false;
		}
		if (offset != PRESENTATION_CURRENT_POSITION) clock_->SetRatelessTime(offset);
		// Sample times are the presentation's own, counted from its start.
		NComPtr<IMFMediaEvent> notification;
		if (SUCCEEDED(MFCreateMediaEvent(MESessionNotifyPresentationTime, GUID_NULL, S_OK, nullptr, notification.Put())))
		{
			notification->SetUINT64(MF_EVENT_START_PRESENTATION_TIME, 0);
			events_->QueueEvent(notification.Get());
		}
		started_ = true;
		running_ = true;
		paused_ = false;
		starved_ = false;
		HRESULT hr = clock_->Start(offset);
		Send(MESessionStarted, hr);
	}

	HRESULT DoPause()
	{
		if (!running_) return MF_E_INVALIDREQUEST;
		HRESULT hr = clock_->Pause();
		if (SUCCEEDED(hr)) paused_ = true;
		return hr;
	}

	void DoStop()
	{
		if (!running_) return;
		running_ = false;
		clock_->Stop();
	}

	// The branch the rateless clock follows: the video, else the first.
	size_t LeadBranch() const
	{
		for (size_t i = 0; i < branches_.size(); ++i)
			if (branches_[i].video) return i;
		return 0;
	}

	void OnStreamEvent(const Command &command)
	{
		if (command.branch >= branches_.size() || !running_) return;
		Branch &branch = branches_[command.branch];
		// A request or a marker answered before the sink started again was
		// the last run's, whose samples the stop flushed.
		if (command.eventType == MEStreamSinkStarted) branch.sinkStarted = true;
		if (!branch.sinkStarted) return;
		if (command.eventType == MEStreamSinkMarker)
		{
			if (FAILED(command.status) || !branch.ended) return;
			branch.markerAnswered = true;
			if (command.branch == LeadBranch() && !branch.pushedEnds.empty() && branch.pushedEnds.back() != -1)
				clock_->SetRatelessTime(branch.pushedEnds.back());
			branch.pushedEnds.clear();
			for (const Branch &other : branches_)
			{
				if (other.markerAnswered) continue;
				// This sink stops now: its reader gets nothing more, while
				// the streams nobody reads keep the clock running.
				NComPtr<IMFClockStateSink> stateSink;
				if (SUCCEEDED(branch.mediaSink.As(stateSink))) stateSink->OnClockStop(0);
				return;
			}
			// Every sample was taken: now a stop loses nothing.
			DoStop();
			Send(MESessionEnded, S_OK);
			return;
		}
		if (command.eventType != MEStreamSinkRequestSample) return;
		// The sink asks twice at its start, then once for every sample taken.
		if (++branch.requests > 2)
		{
			branch.lastTaken = std::chrono::steady_clock::now();
			if (!branch.pushedEnds.empty())
			{
				const LONGLONG end = branch.pushedEnds.front();
				branch.pushedEnds.pop_front();
				if (end != -1)
				{
					if (command.branch == LeadBranch()) clock_->SetRatelessTime(end);
					decoder_->Taken(branch.streamIndex, end);
				}
			}
		}
		if (branch.ended) return;
		++branch.owed;
		Feed(branch);
		// What this stream took may have made room for a stream that waits.
		for (Branch &other : branches_)
			if (&other != &branch) Feed(other);
	}

	// Answers what the branch's sink asked for: a sample for each request,
	// then the end marker.  Requests stay owed while another stream's queue
	// is at its bound, and while a command of the caller's waits: a stop
	// throws away what would be decoded for it.
	void Feed(Branch &branch)
	{
		while (branch.owed > 0 && !branch.ended && mailbox_->controls.load() == 0)
		{
			LONGLONG time = 0, duration = 0;
			NComPtr<IMFSample> sample;
			int error = Decode(branch, sample, time, duration);
			// Nothing read while another stream's queue is full; nothing
			// read on once the session closes.
			if (error == ENOBUFS || error == EINTR) return;
			if (error && error != ENODATA)
			{
				// Not the end of the stream, which would pass for one read
				// whole.  A file that cannot be read on fails every stream;
				// a file cut short fails each stream once it gave all the
				// file holds of it; a picture or packet of one stream fails
				// that stream, and the others play on.
				if (error == EIO) return Cut(MF_E_FILE_DAMAGED);
				return CutBranch(branch, error == ERANGE ? MF_E_PICTURE_SIZE_CHANGED
						: error == ENOMEM                 ? E_OUTOFMEMORY
						: error == EPIPE                  ? MF_E_FILE_CUT_SHORT
														  : MF_E_STREAM_UNDECODABLE);
			}
			--branch.owed;
			if (!error)
			{
				// A sample without a time (the last pictures of an AVI with
				// B-frames, of an MPEG file cut short) ends where the one
				// before it did: the clock and the stream's place stay.
				if (time != -1) branch.timedEnd = time + duration;
				branch.pushedEnds.push_back(branch.timedEnd);
				if (SUCCEEDED(branch.sink->ProcessSample(sample.Get()))) continue;
			}
			// The end of the stream (or a sink that takes no more).
			branch.ended = true;
			PROPVARIANT context;
			PropVariantInit(&context);
			branch.sink->PlaceMarker(MFSTREAMSINK_MARKER_ENDOFSEGMENT, nullptr, &context);
		}
	}

	// When a stream that waits for room starves: its wait began after the
	// other streams last took a sample, and they took nothing since.
	std::optional<std::chrono::steady_clock::time_point> StarvedAt() const
	{
		if (!running_ || paused_ || starved_) return std::nullopt;
		for (const Branch &branch : branches_)
		{
			if (branch.ended || branch.owed == 0) continue;
			std::optional<std::chrono::steady_clock::time_point> lastTaken;
			for (const Branch &other : branches_)
				if (&other != &branch && (!lastTaken || other.lastTaken > *lastTaken)) lastTaken = other.lastTaken;
			if (lastTaken) return *lastTaken + starvedStall;
		}
		return std::nullopt;
	}

	// The reader waits for a stream that cannot come before it takes
	// another.
	void Starve()
	{
		starved_ = true;
		Cut(MF_E_STREAM_STARVED);
	}

	// Gives up on every stream that has not ended: each sink gets what was
	// pushed to it, then an end-of-segment marker whose value is why, so
	// that its reader learns why after the last sample, never before and
	// never as a plain end.
	void Cut(HRESULT why)
	{
		for (Branch &branch : branches_) CutBranch(branch, why);
	}

	// Gives up on one stream that has not ended, as Cut does.
	void CutBranch(Branch &branch, HRESULT why)
	{
		if (branch.ended) return;
		Send(MEError, why);
		branch.ended = true;
		branch.owed = 0;
		decoder_->Drop(branch.streamIndex);
		PROPVARIANT value, context;
		PropVariantInit(&value);
		PropVariantInit(&context);
		value.vt = VT_ERROR;
		value.lVal = why;
		branch.sink->PlaceMarker(MFSTREAMSINK_MARKER_ENDOFSEGMENT, &value, &context);
	}

	// A buffer for the branch's next picture: a kept one that only the
	// session holds (none can take it meanwhile), else a new one.
	static bool NextPictureBuffer(Branch &branch, NComPtr<IMFMediaBuffer> &buffer)
	{
		for (const NComPtr<IMFMediaBuffer> &kept : branch.pictureBuffers)
		{
			kept->AddRef();
			if (kept->Release() != 1) continue;
			buffer = NComPtr<IMFMediaBuffer>::Share(kept.Get());
			return true;
		}
		if (FAILED(MFCreate2DMediaBuffer(branch.width, branch.height, 20, FALSE, buffer.Put()))) return false;
		if (branch.pictureBuffers.size() < keptPictureBuffers)
			branch.pictureBuffers.push_back(NComPtr<IMFMediaBuffer>::Share(buffer.Get()));
		return true;
	}

	// 0, ENOBUFS while another stream's queue is at its bound, or another
	// errno value (ENODATA at the end of the stream).
	int Decode(Branch &branch, NComPtr<IMFSample> &sample, LONGLONG &time, LONGLONG &duration)
	{
		NComPtr<IMFMediaBuffer> buffer;
		if (branch.video && (branch.width == 0 || branch.height == 0))
		{
			// No picture of the stream decoded when the file was opened (an
			// MPEG-TS cut before its first whole picture): there is no size
			// to make a picture of, and any picture that decodes later is
			// one of another size than the stream's.
			const int error = decoder_->ReadVideo(branch.streamIndex, nullptr, 0, time, duration);
			return error ? error : ERANGE;
		}
		if (branch.video)
		{
			if (!NextPictureBuffer(branch, buffer)) return ENOMEM;
			NComPtr<IMF2DBuffer> picture;
			BYTE *row = nullptr;
			LONG pitch = 0;
			if (FAILED(buffer.As(picture)) || FAILED(picture->Lock2D(&row, &pitch))) return ENOMEM;
			int error = decoder_->ReadVideo(branch.streamIndex, row, pitch, time, duration);
			picture->Unlock2D();
			if (error) return error;
		}
		else
		{
			std::vector<uint8_t> samples;
			int error = decoder_->ReadAudio(branch.streamIndex, samples, time, duration);
			if (error) return error;
			BYTE *data = nullptr;
			if (FAILED(MFCreateMemoryBuffer(static_cast<DWORD>(samples.size()), buffer.Put())) ||
				FAILED(buffer->Lock(&data, nullptr, nullptr)))
				return ENOMEM;
			std::memcpy(data, samples.data(), samples.size());
			buffer->Unlock();
			buffer->SetCurrentLength(static_cast<DWORD>(samples.size()));
		}
		return SUCCEEDED(MFCreateSample(sample.Put())) && SUCCEEDED(sample->AddBuffer(buffer.Get())) &&
				SUCCEEDED(sample->SetSampleTime(time)) && SUCCEEDED(sample->SetSampleDuration(duration))
			? 0
			: ENOMEM;
	}
};

}

}

HRESULT MFCreateMediaSession(IMFAttributes *, IMFMediaSession **ppMediaSession) noexcept
{
	if (!ppMediaSession) return E_POINTER;
	// This library stays loaded once a session ran: the standard work queue
	// may still run a callback of one after the caller let the library go.
	static const bool pinned = [] {
		Dl_info info = {};
		return dladdr(reinterpret_cast<const void *>(&MFCreateMediaSession), &info) && info.dli_fname &&
			dlopen(info.dli_fname, RTLD_NOW | RTLD_NODELETE | RTLD_NOLOAD) != nullptr;
	}();
	(void)pinned;
	*ppMediaSession = nullptr;
	NComPtr<NMf::Session> session(new (std::nothrow) NMf::Session);
	if (!session) return E_OUTOFMEMORY;
	HRESULT hr = session->Init();
	if (FAILED(hr)) return hr;
	*ppMediaSession = session.Detach();
	return S_OK;
}
