#include "DirectShowReader.h"
#include "DirectShowErrors.h"
#include "DirectShowFramework.h"

#include <NExternalErrors.h>
#include <NObject.h>
#include <NScoped.hpp>

#include <algorithm>
#include <new>

const WCHAR DirectShowReaderManagerClass[] = u"DShowReaderManager";

namespace
{

constexpr UINT requestMessage = 0x9000;
constexpr UINT quitMessage = 0x9001;
std::atomic<UINT> requestTimeout{60000};
std::atomic<DirectShowReader::GetMessageProc> getMessage{GetMessageW};

enum : NInt32
{
	opStart = 0,
	opStop = 1,
	opGetLength = 2,
	opGetPosition = 3,
	opSetPosition = 4,
	opGetFormats = 5,
	opGetCurrentFormat = 6,
	opSetCurrentFormat = 7,
	opIsRunning = 8,
	opGetPicturesStart = 9
};

}

// The record a request travels in.  Sender and manager thread each hold a
// reference, so an answer that comes after the sender gave up writes into
// memory that still exists; what it made and nobody took is freed here.
struct DirectShowReader::Request
{
	std::atomic<int> references{2};
	NInt32 opcode = 0;
	HNError error = nullptr;
	NResult result = 0;
	NMediaType mediaType = nmtVideo;
	NLong value = 0;
	NBool flag = NFalse;
	HNMediaFormat format = nullptr;
	HNMediaFormat *formats = nullptr;
	NInt count = 0;
	// The sender's interrupt, asked for the request's waits on a stream's
	// server while the sender waits for the answer: never after it stopped
	// waiting, as what the interrupt reads may then be gone.  A sender that
	// left gave up.
	std::mutex senderLock;
	RtspTimeouts::Interrupt senderInterrupt = RtspTimeouts::ThreadInterrupt();
	bool senderGone = false;

	static NBool SenderGaveUp(void *pRequest) noexcept
	{
		Request &request = *static_cast<Request *>(pRequest);
		std::lock_guard<std::mutex> held(request.senderLock);
		return request.senderGone ? NTrue : request.senderInterrupt.pInterrupted(request.senderInterrupt.pParam);
	}

	void SenderLeaves()
	{
		std::lock_guard<std::mutex> held(senderLock);
		senderGone = true;
	}

	void Release()
	{
		if (--references != 0) return;
		if (error) NObjectFree(error);
		if (format && opcode == opGetCurrentFormat) NObjectFree(format);
		if (formats) NObjectFreeArray(reinterpret_cast<HNObject *>(formats), count);
		delete this;
	}
};

void DirectShowReader::SetRequestTimeoutForTesting(UINT milliseconds)
{
	requestTimeout = milliseconds;
}

void DirectShowReader::SetGetMessageForTesting(GetMessageProc proc)
{
	getMessage = proc ? proc : GetMessageW;
}

DirectShowReader::DirectShowReader(IMediaSource *pSource, NMediaTypes mediaTypes, NUInt32 flags, NResult *pResult)
	: mediaTypes_(mediaTypes), flags_(flags)
{
	*pResult = [&]() -> NResult {
		N_CHECK(pSource->Clone(&source_));
		N_CHECK(DirectShowVideoSamplerCreate(&videoSampler_));
		N_CHECK(DirectShowAudioSamplerCreate(&audioSampler_));
		N_CHECK(NSyncEventCreate(NTrue, NFalse, &graphReady_));
		N_CHECK(NThreadCreate(ManagerThread, this, &thread_));
		N_CHECK(NWaitObjectWaitFor(graphReady_));
		NResult stored;
		if (TakeThreadError(stored)) return stored;
		return N_OK;
	}();
}

DirectShowReader::~DirectShowReader()
{
	NKeptError kept;
	if (thread_)
	{
		HWND window = window_;
		if (window) PostMessageW(window, quitMessage, 0, 0);
		DirectShowReport(NThreadJoin(thread_));
		NObjectFree(thread_);
	}
	if (graphReady_) NObjectFree(graphReady_);
	if (HNError error = threadError_.exchange(nullptr)) NObjectFree(error);
	delete videoSampler_;
	delete audioSampler_;
	delete source_;
}

bool DirectShowReader::TakeThreadError(NResult &result)
{
	HNError error = threadError_.exchange(nullptr);
	result = threadResult_.exchange(0);
	if (result >= 0 && !error) return false;
	NErrorSetAgain(error);
	return true;
}

NResult DirectShowReader::Send(NInt32 opcode, void *argument0, void *argument1, void *argument2)
{
	NResult stored;
	if (TakeThreadError(stored)) return stored;
	auto *request = new (std::nothrow) Request;
	if (!request) return NSetError(N_E_OUT_OF_MEMORY);
	request->opcode = opcode;
	if (opcode == opSetPosition) request->value = *static_cast<NLong *>(argument0);
	// A read's stop names the run whose end it saw.
	if (opcode == opStop) request->value = argument1 ? static_cast<NLong>(*static_cast<NUInt32 *>(argument1)) : -1;
	if (opcode >= opGetFormats && opcode <= opSetCurrentFormat) request->mediaType = *static_cast<NMediaType *>(argument0);
	if (opcode == opSetCurrentFormat) request->format = *static_cast<HNMediaFormat *>(argument1);
	DWORD_PTR answer = 0;
	HWND window = window_;
	if (!SendMessageTimeoutW(window, requestMessage, static_cast<WPARAM>(opcode), reinterpret_cast<LPARAM>(request),
			SMTO_NORMAL, requestTimeout, &answer))
	{
		DWORD error = GetLastError();
		request->SenderLeaves();
		// Only a request that timed out may still be answered.
		if (error != ERROR_TIMEOUT) request->Release();
		request->Release();
		NResult failed = NErrorSetWin32W(error, nullptr, nullptr, u"   at SendMessageTimeoutW", NFalse);
		return TakeThreadError(stored) ? stored : failed;
	}
	NResult result = request->result;
	if (result < 0)
	{
		NErrorSetAgain(request->error);
		request->error = nullptr;
	}
	else
	{
		switch (opcode)
		{
		case opGetLength:
		case opGetPicturesStart:
		case opGetPosition: *static_cast<NLong *>(argument0) = request->value; break;
		case opIsRunning: *static_cast<NBool *>(argument0) = request->flag; break;
		case opStop:
			if (argument0) *static_cast<NBool *>(argument0) = request->flag;
			break;
		case opGetFormats:
			*static_cast<HNMediaFormat **>(argument1) = request->formats;
			*static_cast<NInt *>(argument2) = request->count;
			request->formats = nullptr;
			break;
		case opGetCurrentFormat:
			*static_cast<HNMediaFormat *>(argument1) = request->format;
			request->format = nullptr;
			break;
		default: break;
		}
	}
	request->Release();
	if (TakeThreadError(stored)) return stored;
	return result;
}

NResult DirectShowReader::Handle(Request &request)
{
	switch (request.opcode)
	{
	case opStart: return graph_->SetState(3);
	case opStop: return graph_->Stop(&request.flag, request.value);
	case opGetLength: return graph_->GetLength(&request.value);
	case opGetPicturesStart: return graph_->GetPicturesStart(&request.value);
	case opGetPosition: return graph_->GetPosition(&request.value);
	case opSetPosition: return graph_->Seek(request.value);
	case opGetFormats: return graph_->GetFormats(request.mediaType, &request.formats, &request.count);
	case opGetCurrentFormat: return graph_->GetCurrentFormat(request.mediaType, &request.format);
	case opSetCurrentFormat: return graph_->SetCurrentFormat(request.mediaType, request.format);
	case opIsRunning: return graph_->IsRunning(&request.flag);
	default: return NSetError(N_E_NOT_IMPLEMENTED, "Handler for the operation was not implemented");
	}
}

LRESULT DirectShowReader::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
	auto *reader = reinterpret_cast<DirectShowReader *>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
	switch (uMsg)
	{
	case requestMessage:
	{
		auto *request = reinterpret_cast<Request *>(lParam);
		// The request may wait for a stream's server (a start's SETUP and
		// PLAY) on behalf of a sender that may give up meanwhile.
		const bool asks = request->senderInterrupt.pInterrupted != nullptr;
		if (asks) RtspSetThreadInterrupt(Request::SenderGaveUp, request);
		NResult result = reader && reader->graph_ ? reader->Handle(*request) :
													NSetError(N_E_INVALID_OPERATION, "The reader has no graph");
		if (asks) RtspSetThreadInterrupt(nullptr, nullptr);
		request->result = result;
		if (result < 0) request->error = NErrorRelease();
		request->Release();
		return 0;
	}
	case quitMessage: PostQuitMessage(static_cast<int>(wParam)); return 0;
	case DirectShowGraphEventMessage:
		if (reader && reader->graph_) reader->graph_->HandleEvents();
		return 0;
	default: return DefWindowProcW(hWnd, uMsg, wParam, lParam);
	}
}

void *DirectShowReader::ManagerThread(void *pParam)
{
	auto *reader = static_cast<DirectShowReader *>(pParam);
	bool signalled = false;
	reader->RunManager(signalled);
	if (!signalled) NSyncEventSet(reader->graphReady_);
	return nullptr;
}

void DirectShowReader::StoreThreadError(NResult result)
{
	HNError error = NErrorRelease();
	if (HNError old = threadError_.exchange(error)) NObjectFree(old);
	threadResult_ = result;
}

void DirectShowReader::RunManager(bool &graphReadySignalled)
{
	HRESULT hr = CoInitializeEx(nullptr, 4);
	if (FAILED(hr))
	{
		StoreThreadError(DirectShowSetError(hr, nullptr, u"   at CoInitializeEx"));
		return;
	}
	struct ComScope
	{
		~ComScope() { CoUninitialize(); }
	} comScope;
	HINSTANCE instance = DirectShowReaderManagerInstance();
	HWND window = CreateWindowExW(0, DirectShowReaderManagerClass, nullptr, WS_THICKFRAME, 0, 0, 0, 0, nullptr,
		nullptr, instance, nullptr);
	if (!window)
	{
		StoreThreadError(NErrorSetWin32W(GetLastError(), nullptr, nullptr, u"   at CreateWindowExW", NFalse));
		return;
	}
	// The set-up may wait for a stream's server on behalf of the creator,
	// who may give up meanwhile.
	RtspSetThreadInterrupt(creatorInterrupt_.pInterrupted, creatorInterrupt_.pParam);
	NResult result = DirectShowGraphCreate(source_, mediaTypes_, flags_, window, videoSampler_, audioSampler_, &graph_);
	RtspSetThreadInterrupt(nullptr, nullptr);
	if (result >= 0)
	{
		SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<intptr_t>(this));
		window_ = window;
		graphReadySignalled = true;
		result = NSyncEventSet(graphReady_);
	}
	MSG message{};
	while (result >= 0)
	{
		BOOL got = getMessage.load()(&message, nullptr, 0, 0);
		if (got == 0) break;
		if (got == -1)
		{
			result = NErrorSetWin32W(GetLastError(), nullptr, nullptr, u"   at GetMessageW", NFalse);
			break;
		}
		TranslateMessage(&message);
		DispatchMessageW(&message);
		if (message.message == WM_CLOSE || message.message == WM_QUIT) break;
	}
	// Stored before the window goes, so that a request the window can no
	// longer answer finds the error.
	if (result < 0) StoreThreadError(result);
	{
		NKeptError kept;
		delete graph_;
		graph_ = nullptr;
		window_ = nullptr;
		if (!DestroyWindow(window))
			DirectShowReport(NErrorSetWin32W(GetLastError(), nullptr, nullptr, u"   at DestroyWindow", NFalse));
	}
}

NResult DirectShowReader::GetFormats(NMediaType mediaType, HNMediaFormat **parFormats, NInt *pCount)
{
	if (!parFormats) return NSetError(N_E_ARGUMENT_NULL, "parhMediaFormats is NULL", "parhMediaFormats");
	N_CHECK_NULL(pCount);
	*parFormats = nullptr;
	*pCount = 0;
	return Send(opGetFormats, &mediaType, parFormats, pCount);
}

NResult DirectShowReader::GetCurrentFormat(NMediaType mediaType, HNMediaFormat *phFormat)
{
	if (!phFormat) return NSetError(N_E_ARGUMENT_NULL, "phMediaFormat is NULL", "phMediaFormat");
	*phFormat = nullptr;
	return Send(opGetCurrentFormat, &mediaType, phFormat);
}

NResult DirectShowReader::SetCurrentFormat(NMediaType mediaType, HNMediaFormat hFormat)
{
	if (!hFormat) return NSetError(N_E_ARGUMENT_NULL, "hMediaFormat is NULL", "hMediaFormat");
	return Send(opSetCurrentFormat, &mediaType, &hFormat);
}

NResult DirectShowReader::GetLength(NLong *pValue)
{
	N_CHECK_NULL(pValue);
	return Send(opGetLength, pValue);
}

NResult DirectShowReader::GetPicturesStart(NLong *pValue)
{
	N_CHECK_NULL(pValue);
	return Send(opGetPicturesStart, pValue);
}

// Where the reader stands: at the end of what it handed out of the leading
// stream, as the media session has it, or where the graph was set to go on.
// A sample's end may pass the file's end by what of it is not played (a
// sound frame's padding) or by rounding: the position then stands at the
// end, where a seek can take it again.
NResult DirectShowReader::GetPosition(NLong *pValue)
{
	N_CHECK_NULL(pValue);
	N_CHECK(Send(opGetPosition, pValue));
	if (*pValue == -1) return N_OK;
	NLong length = -1;
	N_CHECK(GetLength(&length));
	std::lock_guard<std::mutex> lock(takenLock_);
	if (taken_ >= 0) *pValue = taken_;
	if (length >= 0) *pValue = std::min(*pValue, length);
	return N_OK;
}

NResult DirectShowReader::SetPosition(NLong value)
{
	// Only a file seeks (and its reads are served soon), and only while it
	// runs do reads wait.
	NLong length = -1;
	NBool running = NFalse;
	if (GetLength(&length) >= 0 && length != -1 && IsRunning(&running) >= 0 && running)
		readTurns_.WaitForWaitingReads();
	N_CHECK(Send(opSetPosition, &value));
	ForgetTaken();
	return N_OK;
}

NResult DirectShowReader::Start()
{
	// The graph starts the samplers before it runs: a stream may already
	// have ended when the answer comes, and starting them again here would
	// leave its reader waiting for a sample that never comes.
	NResult result = Send(opStart);
	if (result >= 0) return result;
	if (window_)
	{
		NKeptError kept;
		DirectShowReport(Send(opStop));
	}
	return result;
}

void DirectShowReader::NoteTaken(DirectShowSamplerBase &sampler, NUInt32 run, NLong end)
{
	std::lock_guard<std::mutex> lock(takenLock_);
	// A sample of a run a seek ended says nothing of where the new run stands.
	if (run == sampler.Run()) taken_ = end;
}

void DirectShowReader::ForgetTaken()
{
	std::lock_guard<std::mutex> lock(takenLock_);
	taken_ = -1;
}

NResult DirectShowReader::ReadSample(DirectShowSamplerBase *sampler, HNObject *phSample, NLong *pTimeStamp,
	NLong *pDuration)
{
	const ReadTurns::Turn turn(readTurns_);
	NUInt32 flags = 0;
	NLong timeStamp = -1, duration = 0;
	DirectShowSamplerBase::Outcome outcome;
	N_CHECK(sampler->GetSample(phSample, &timeStamp, &duration, &flags, &outcome));
	if (pTimeStamp) *pTimeStamp = timeStamp;
	if (pDuration) *pDuration = duration;
	DirectShowSamplerBase *other =
		sampler == videoSampler_ ? static_cast<DirectShowSamplerBase *>(audioSampler_) : videoSampler_;
	const bool both = (mediaTypes_ & nmtAudio) && (mediaTypes_ & nmtVideo);
	if (*phSample)
	{
		if (timeStamp >= 0 && (sampler == videoSampler_ || !both))
			NoteTaken(*sampler, outcome.run, timeStamp + (duration > 0 ? duration : 0));
		return N_OK;
	}
	// Nothing because the reader was stopped (by a caller, a lost device)
	// or never started: it stands still already, and a stop sent now could
	// only stop a run started since.
	if (!outcome.ended) return N_OK;
	// The other stream of a file may still have samples: the last stream to
	// end, whole or cut, stops the reader, unless a control started a new
	// run meanwhile.
	const bool last = !both || !other->IsSampling();
	// A stream the graph gave up on (a file it could not read on, a picture
	// it could not decode or that changed size, one starved while the reader
	// left the other untaken) fails each of its reads once its last sample
	// was taken, rather than end as if whole.
	if (FAILED(outcome.failure))
	{
		// A graph that gave up was rebuilt at the start, or will be.
		if (last)
		{
			ForgetTaken();
			DirectShowReport(Send(opStop, nullptr, &outcome.run));
		}
		return DirectShowSetError(outcome.failure, nullptr, u"   at IMediaEventEx::GetEvent");
	}
	return last ? Send(opStop, nullptr, &outcome.run) : N_OK;
}

NResult DirectShowReader::ReadImage(HNImage *phImage, NLong *pTimeStamp, NLong *pDuration)
{
	N_CHECK_NULL(phImage);
	*phImage = nullptr;
	// A reader without video has nothing that would ever fill its sampler.
	if (!(mediaTypes_ & nmtVideo)) return N_OK;
	return ReadSample(videoSampler_, phImage, pTimeStamp, pDuration);
}

NResult DirectShowReader::ReadSound(HNSoundBuffer *phSoundBuffer, NLong *pTimeStamp, NLong *pDuration)
{
	N_CHECK_NULL(phSoundBuffer);
	*phSoundBuffer = nullptr;
	if (!(mediaTypes_ & nmtAudio)) return N_OK;
	return ReadSample(audioSampler_, phSoundBuffer, pTimeStamp, pDuration);
}

// A stopped reader reads nothing, a stream that was cut included.  A graph
// that ran to its end stays there; one stopped on the way goes back to the
// start.
NResult DirectShowReader::Stop()
{
	NBool rewound = NFalse;
	N_CHECK(Send(opStop, &rewound));
	if (rewound) ForgetTaken();
	videoSampler_->ForgetFailure();
	audioSampler_->ForgetFailure();
	return N_OK;
}

NResult DirectShowReader::IsRunning(NBool *pValue)
{
	N_CHECK_NULL(pValue);
	return Send(opIsRunning, pValue);
}
