// Capturing: the pipeline, the receive and decode threads, the frame queue
// and the entries that start, read and stop.
//
// The stop flag is set only by a stop; a stream that ends runs through the
// pipeline to the sentinel.  Every wait is bounded: the receive thread's
// socket gives up after a silence of firstFrameWait, its connect asks the
// stop flag every 100 ms, the parser waits 100 ms at a time for bytes (the
// end of the stream wakes it), the start waits firstFrameWait for the first
// frame and GetCameraFrame nextFrameWait for the next (-30).  A stop shuts
// the receive thread's socket, which ends its wait at once rather than at
// the end of a poll, so its join ends within the connect's poll at most.

#include "MobotixModule.h"

#include <NCheck.h>
#include <NErrors.h>
#include <NImage.h>
#include <NMemory.h>
#include <NObject.h>
#include <NScoped.hpp>
#include <NSockets.h>
#include <configured/CameraNetwork.h>

#include <mutex>
#include <string>
#include <vector>

namespace
{

std::atomic<NInt> firstFrameWait{10000};
std::atomic<NInt> nextFrameWait{5000};

MobotixDevice *Device(CameraDevice *pDevice) noexcept
{
	return static_cast<MobotixDevice *>(pDevice);
}

template <typename T>
T *As(const std::unique_ptr<Mxm::IComponent> &component) noexcept
{
	return dynamic_cast<T *>(component.get());
}

// The components discard their messages; one handler serves the process.
class NopStatusMessageHandler final : public Mxm::IStatusMessageHandler
{
public:
	void HandleStatusMessage(const std::string &) override {}
};

NResult RegisterStatusHandler() noexcept
{
	static std::once_flag once;
	static bool registered = false;
	std::call_once(once, [] {
		// Never destroyed: capture threads may still hand it messages while
		// the program ends.
		static NopStatusMessageHandler *pHandler = new NopStatusMessageHandler;
		try
		{
			Mxm::MxmRegisterStatusMessageHandler(pHandler);
			registered = true;
		}
		catch (...)
		{
		}
	});
	return registered ? N_OK : NSetError(N_E_FAILED, "Failed to start Mobotix framework");
}

NResult BuildPipeline(MobotixDevice &device) noexcept
{
	N_CHECK(RegisterStatusHandler());
	Mxm::ComponentFramework *pFramework = MobotixFramework();
	if (!pFramework) return NSetError(N_E_FAILED, "Failed to start Mobotix framework");
	try
	{
		device.source = pFramework->CreateComponent("IStreamSourceMemory");
		device.writer = pFramework->CreateComponent("IMemoryWriter");
		device.dumper = pFramework->CreateComponent("IMxPEGRawFrameDumper");
		device.decoder = pFramework->CreateComponent("IMxPEGScanDecoder");
		device.parser = pFramework->CreateComponent("IMxPEGParser");
		auto *pSource = As<Mxm::IStreamSourceMemory>(device.source);
		auto *pWriter = As<Mxm::IMemoryWriter>(device.writer);
		auto *pDumper = As<Mxm::IMxPEGRawFrameDumper>(device.dumper);
		auto *pDecoder = As<Mxm::IMxPEGScanDecoder>(device.decoder);
		auto *pParser = As<Mxm::IMxPEGParser>(device.parser);
		if (!pSource || !pWriter || !pDumper || !pDecoder || !pParser) return NSetError(N_E_OUT_OF_MEMORY);
		pDumper->SetReceiver(pWriter);
		pDecoder->SetTileReceiver(pDumper);
		pParser->SetStreamSource(pSource);
		pParser->SetUndecodedFrameReceiver(pDecoder);
		pDumper->SetOption(0);
		pSource->SetOption(1);
		pWriter->SetOptions(1);
		pWriter->SetOptions(1, 1);
	}
	catch (...)
	{
		return NSetError(N_E_FAILED, "Failed to start Mobotix framework");
	}
	return N_OK;
}

void DestroyPipeline(MobotixDevice &device) noexcept
{
	device.parser.reset();
	device.decoder.reset();
	device.dumper.reset();
	device.writer.reset();
	device.source.reset();
}

// Keeps a thread's failure with its error record for the next caller.
void KeepThreadError(NResult result, NResult *pCode, HNError *phError, MobotixDevice &device) noexcept
{
	NMonitorLock held(&device.queueLock);
	NObjectFree(*phError);
	*phError = NErrorRelease();
	*pCode = result;
}

// Hands the oldest kept thread failure to the caller's error record.
NResult TakeThreadError(MobotixDevice &device) noexcept
{
	NMonitorLock held(&device.queueLock);
	for (auto [pCode, phError] : {std::pair{&device.receiveCode, &device.hReceiveError},
			 std::pair{&device.decodeCode, &device.hDecodeError}})
		if (*pCode < 0)
		{
			const NResult result = *pCode;
			NErrorSetAgain(*phError);
			*phError = nullptr;
			*pCode = N_OK;
			return result;
		}
	return N_OK;
}

// Wakes a take waiting for the queue and a start waiting for its first
// frame (queue lock held).
NResult FrameCame(MobotixDevice &device) noexcept
{
	if (device.firstFrame) device.firstFrame->Come();
	return NSyncEventSet(device.hFrameEvent);
}

void DropOldest(MobotixDevice &device) noexcept
{
	Mxm::MxmFreeFrame(device.queue.front().pPixels);
	device.queuedBytes -= device.queue.front().size;
	device.queue.pop_front();
}

NResult Push(MobotixDevice &device, const Mxm::Frame &frame) noexcept
{
	NMonitorLock held(&device.queueLock);
	try
	{
		// The end of the stream takes no frame's place.
		if (frame.pPixels)
			while (!device.queue.empty() && (device.queue.size() == MobotixDevice::queueCapacity ||
											   device.queuedBytes + frame.size > MobotixDevice::queueBudget))
				DropOldest(device);
		device.queue.push_back(frame);
		device.queuedBytes += frame.size;
	}
	catch (...)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	return FrameCame(device);
}

NResult NoteRefusal(MobotixDevice &device, std::string &reason) noexcept
{
	NMonitorLock held(&device.queueLock);
	device.refusal.swap(reason);
	device.refused = true;
	return FrameCame(device);
}

// With no frame queued, a refusal since the last take answers the take.
NResult TakeRefusal(MobotixDevice &device) noexcept
{
	if (!device.queue.empty() || !device.refused) return N_OK;
	device.refused = false;
	N_CHECK(NSyncEventReset(device.hFrameEvent));
	try
	{
		return NSetError(N_E_FORMAT, ("The camera's picture was refused: " + device.refusal).c_str());
	}
	catch (...)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
}

NBool StopAsked(void *pDevice) noexcept
{
	return static_cast<MobotixDevice *>(pDevice)->stop.load() ? NTrue : NFalse;
}

// Whether a stop came; its failures are then no failure (the stop's
// shutdown of the socket makes its calls fail), and leave no error.
bool Stopped(const MobotixDevice &device) noexcept
{
	if (!device.stop.load()) return false;
	NErrorClear();
	return true;
}

// The socket is the stop's to shut from when it is published until the
// end of the receive, which takes it back before it is freed.
class PublishedSocket
{
public:
	PublishedSocket(MobotixDevice &device, HNSocket hSocket) noexcept : device_(device)
	{
		NMonitorLock held(&device_.queueLock);
		device_.hReceiveSocket = hSocket;
	}
	~PublishedSocket()
	{
		NMonitorLock held(&device_.queueLock);
		device_.hReceiveSocket = nullptr;
	}
	PublishedSocket(const PublishedSocket &) = delete;
	PublishedSocket &operator=(const PublishedSocket &) = delete;

private:
	MobotixDevice &device_;
};

NResult Receive(MobotixDevice &device) noexcept
{
	const MobotixEntry &entry = *device.pEntry;
	NHalfMadeObject socket;
	N_CHECK(NSocketCreate(nafIPv4, nstStream, 6, 0, socket.Out()));
	HNSocket hSocket = socket.Get();
	const PublishedSocket published(device, hSocket);
	const NInt silenceWait = firstFrameWait.load();
	N_CHECK(CameraSetWait(hSocket, nsoSendTimeout, silenceWait));
	// A stop ends the connect too, as it ends the receive loop below.
	if (NResult result = NSocketConnectOrGiveUpA(hSocket, entry.ip.c_str(), 80, StopAsked, &device); result < 0)
		return Stopped(device) ? N_OK : CameraSocketFailure(result);
	std::string request;
	try
	{
		request = std::string("GET /control/faststream.jpg?stream=") + (entry.useMxpeg ? "MxPEG" : "full") + "&camera=";
		CameraAppendPercentEncoded(request, entry.channel.c_str());
		request += "&error=current HTTP/1.0\r\n\r\n";
	}
	catch (...)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	for (size_t sent = 0; sent < request.size();)
	{
		const NInt offered = static_cast<NInt>(request.size() - sent);
		NInt count = 0;
		if (NResult result = NSocketSend(hSocket, request.data() + sent, offered, 0, &count); result < 0)
			return Stopped(device) ? N_OK : CameraSocketFailure(result);
		if (count > offered) return NSetError(N_E_FAILED, "The socket sent more than it was given");
		sent += static_cast<size_t>(count);
	}
	// One wait for the whole silence: a stop does not wait for it to end.
	N_CHECK(CameraSetWait(hSocket, nsoReceiveTimeout, silenceWait));
	std::vector<uint8_t> buffer(10240);
	auto *pSource = As<Mxm::IStreamSourceMemory>(device.source);
	while (!device.stop.load())
	{
		NInt count = 0;
		if (NResult result = NSocketReceive(hSocket, buffer.data(), static_cast<NInt>(buffer.size()), 0, &count); result < 0)
		{
			if (Stopped(device)) break;
			if (!CameraLastErrorIsTimeout()) return result;
			NErrorClear();
			return NSetError(N_E_TIMEOUT, "The camera did not answer in time");
		}
		if (count <= 0) break;
		try
		{
			pSource->ReceiveStreamBytes(buffer.data(), static_cast<size_t>(count));
		}
		catch (...)
		{
			return NSetError(N_E_FAILED, "The camera's stream was refused");
		}
	}
	return N_OK;
}

void *ReceiveThread(void *pParam)
{
	MobotixDevice &device = *static_cast<MobotixDevice *>(pParam);
	const NResult result = Receive(device);
	// The failure is kept before the stream ends, so whoever sees the end
	// sees the failure too.
	if (result < 0) KeepThreadError(result, &device.receiveCode, &device.hReceiveError, device);
	try
	{
		As<Mxm::IStreamSourceMemory>(device.source)->ReceiveStreamBytes(nullptr, 0);
	}
	catch (...)
	{
	}
	return nullptr;
}

// Every frame the writer finished is moved on at once: a section of the
// stream may finish several pictures.
NResult DecodeLoop(MobotixDevice &device) noexcept
{
	auto *pParser = As<Mxm::IMxPEGParser>(device.parser);
	auto *pWriter = As<Mxm::IMemoryWriter>(device.writer);
	std::string refusal;
	while (!device.stop.load())
	{
		Mxm::Frame frame;
		int got = 1;
		try
		{
			pParser->ProcessStreamSection(2048);
			if (pWriter->TakeRefusal(&refusal)) N_CHECK(NoteRefusal(device, refusal));
			got = pWriter->GetFrame(&frame);
			while (got == 0 && frame.pPixels)
			{
				if (NResult result = Push(device, frame); result < 0)
				{
					Mxm::MxmFreeFrame(frame.pPixels);
					return result;
				}
				frame = Mxm::Frame{};
				got = pWriter->GetFrame(&frame);
			}
		}
		catch (...)
		{
			return NSetError(N_E_FAILED, "The camera's stream cannot be decoded");
		}
		if (got == 0) break;
	}
	return N_OK;
}

void *DecodeThread(void *pParam)
{
	MobotixDevice &device = *static_cast<MobotixDevice *>(pParam);
	const NResult result = DecodeLoop(device);
	if (result < 0) KeepThreadError(result, &device.decodeCode, &device.hDecodeError, device);
	if (NResult pushed = Push(device, Mxm::Frame{}); pushed < 0) NErrorSuppress(pushed);
	return nullptr;
}

NResult MakeCurrentFormat(MobotixDevice &device) noexcept
{
	NMonitorLock held(&device.queueLock);
	N_CHECK(TakeRefusal(device));
	if (device.queue.empty() || !device.queue.front().pPixels)
		return NSetError(N_E_INVALID_OPERATION, "NDeque is empty");
	const Mxm::Frame &head = device.queue.front();
	NHalfMadeObject format;
	N_CHECK(NVideoFormatCreate(format.Out()));
	N_CHECK(NMediaFormatSetMediaSubtype(format.Get(), 0x47504A4D));
	N_CHECK(NVideoFormatSetWidth(format.Get(), head.width));
	N_CHECK(NVideoFormatSetHeight(format.Get(), head.height));
	device.hCurrentFormat = format.Release();
	return N_OK;
}

NResult WaitForFrame(MobotixDevice &device, NInt milliseconds) noexcept
{
	NBool signalled = NFalse;
	N_CHECK(NWaitObjectWaitForEx(device.hFrameEvent, milliseconds, &signalled));
	if (!signalled) return NSetError(N_E_TIMEOUT, "No frame came from the camera in time");
	return N_OK;
}

// Starts the pipeline's threads; firstFrame comes with the first frame, a
// refusal or the end of the stream.
NResult StartThreads(MobotixDevice &device, const std::shared_ptr<CameraWait> &firstFrame) noexcept
{
	N_CHECK(BuildPipeline(device));
	device.stop.store(false);
	device.receiveCode = device.decodeCode = N_OK;
	NObjectFree(device.hReceiveError);
	NObjectFree(device.hDecodeError);
	device.hReceiveError = device.hDecodeError = nullptr;
	N_CHECK(NSyncEventReset(device.hFrameEvent));
	device.EmptyQueue();
	device.firstFrame = firstFrame;
	N_CHECK(NThreadCreate(ReceiveThread, &device, &device.hReceiveThread));
	return NThreadCreate(DecodeThread, &device, &device.hDecodeThread);
}

// What the first frame, once it came, makes of the start.
NResult FirstFrame(MobotixDevice &device) noexcept
{
	N_CHECK(TakeThreadError(device));
	const NResult result = MakeCurrentFormat(device);
	if (result != N_E_INVALID_OPERATION) return result;
	// The stream ended before its first whole picture.
	return CameraNamedFailure(result, u"The MOBOTIX", device.pEntry->displayName, device.pEntry->ip,
		u"ended its stream before its first whole picture: check that Ip in VgxMobotix.ini names a MOBOTIX camera "
		u"and that it streams");
}

// Takes the head frame as an image; the sentinel stays and gives none.
NResult TakeFrame(MobotixDevice &device, HNImage *phImage, bool *pEnded) noexcept
{
	Mxm::Frame frame;
	{
		NMonitorLock held(&device.queueLock);
		N_CHECK(TakeRefusal(device));
		if (device.queue.empty()) return NSetError(N_E_INVALID_OPERATION, "NDeque is empty");
		if (!device.queue.front().pPixels)
		{
			*pEnded = true;
			return N_OK;
		}
		frame = device.queue.front();
		device.queue.pop_front();
		device.queuedBytes -= frame.size;
		// A refusal that came with frames queued was overtaken by them.
		if (device.queue.empty())
		{
			device.refused = false;
			N_CHECK(NSyncEventReset(device.hFrameEvent));
		}
	}
	const NResult result = NImageCreateFromDataEx(npfRgb, static_cast<NUInt32>(frame.width),
		static_cast<NUInt32>(frame.height), 0, static_cast<NSizeType>(frame.stride), frame.pPixels, frame.size, 0, phImage);
	Mxm::MxmFreeFrame(frame.pPixels);
	return result;
}

}

void MobotixSetWaits(NInt firstFrame, NInt nextFrame) noexcept
{
	firstFrameWait = firstFrame;
	nextFrameWait = nextFrame;
}

bool MobotixStreamEndQueued(NModuleDeviceHandle hDevice) noexcept
{
	MobotixDevice &device = *static_cast<MobotixDevice *>(hDevice);
	NMonitorLock held(&device.queueLock);
	return !device.queue.empty() && !device.queue.back().pPixels;
}

bool MobotixStopDevice(MobotixDevice *pDevice) noexcept
{
	MobotixDevice &device = *pDevice;
	const bool wasCapturing = device.capturing;
	device.capturing = false;
	device.stop.store(true);
	{
		NKeptError kept;
		NMonitorLock held(&device.queueLock);
		if (device.hReceiveSocket)
			if (NResult result = NSocketShutdown(device.hReceiveSocket); result < 0) NErrorSuppress(result);
	}
	for (HNThread *phThread : {&device.hReceiveThread, &device.hDecodeThread})
		if (*phThread)
		{
			if (NResult result = NThreadJoin(*phThread); result < 0) NErrorSuppress(result);
			NObjectFree(*phThread);
			*phThread = nullptr;
		}
	device.firstFrame.reset();
	NObjectFree(device.hCurrentFormat);
	device.hCurrentFormat = nullptr;
	DestroyPipeline(device);
	return wasCapturing;
}

NResult MobotixStartCapturing(NModuleDeviceHandle hDevice, NDeviceCapturingChangedProc pCapturingChanged,
	void *pParam) noexcept
{
	CameraModule &module = MobotixModule();
	CameraDevice *pDevice;
	N_CHECK(module.Enter(hDevice, CameraModule::Hold::device, &pDevice));
	NResult result = CameraModule::BeginStart(pDevice, pCapturingChanged, pParam);
	if (result < 0)
	{
		CameraModule::LeaveDevice(pDevice);
		return result;
	}
	std::shared_ptr<CameraWait> firstFrame;
	try
	{
		firstFrame = std::make_shared<CameraWait>();
	}
	catch (...)
	{
		result = NSetError(N_E_OUT_OF_MEMORY);
	}
	if (result >= 0) result = StartThreads(*Device(pDevice), firstFrame);
	if (result >= 0)
	{
		// The first frame is awaited without the device lock: the device's
		// other calls answer meanwhile (it is not capturing yet), and a stop
		// ends the start at once.
		pDevice->startWait = firstFrame;
		CameraWait::Outcome outcome;
		if (!module.AwaitCamera(hDevice, pDevice, firstFrame, firstFrameWait.load(), &outcome))
			return CameraModule::Stopped();
		result = outcome == CameraWait::Outcome::timedOut
			? NSetError(N_E_TIMEOUT, "No frame came from the camera in time")
			: FirstFrame(*Device(pDevice));
	}
	if (result < 0)
	{
		NKeptError kept;
		MobotixStopDevice(Device(pDevice));
	}
	if (result >= 0) pDevice->capturing = true;
	CameraModule::LeaveDeviceNotifying(pDevice, result >= 0);
	return result;
}

NResult MobotixGetFrame(NModuleDeviceHandle hDevice, HNImage *phImage, HNDevice hObject) noexcept
{
	if (phImage) *phImage = nullptr;
	CameraDevice *pDevice;
	N_CHECK(MobotixModule().Enter(hDevice, CameraModule::Hold::device, &pDevice));
	MobotixDevice &device = *Device(pDevice);
	NResult result = N_OK;
	bool ended = false;
	if (!phImage)
		result = NSetErrorArgNull("phImage");
	else if (device.hObject == hObject && device.capturing)
	{
		// A thread's failure ends the capture; a late frame does not.
		if ((result = TakeThreadError(device)) < 0)
			ended = true;
		else if ((result = WaitForFrame(device, nextFrameWait.load())) >= 0)
			result = TakeFrame(device, phImage, &ended);
	}
	bool wasCapturing = false;
	if (ended)
	{
		NKeptError kept;
		wasCapturing = MobotixStopDevice(&device);
	}
	CameraModule::LeaveDeviceNotifying(pDevice, wasCapturing);
	return result;
}
