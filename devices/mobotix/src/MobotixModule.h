#ifndef MOBOTIX_MODULE_H_INCLUDED
#define MOBOTIX_MODULE_H_INCLUDED

// The MOBOTIX module's configuration entry, device record and capture
// entries.  Per capturing device a receive thread feeds the camera's bytes
// to the MxPEG pipeline and a decode thread moves decoded frames into a
// queue of at most 16 and at most queueBudget bytes of pixels (the oldest
// go), from which GetCameraFrame takes them.  A picture the pipeline
// refused is kept as a reason, which a take finding no frame reports.  The
// threads take only the queue lock.

#include <CameraModule.h>
#include <NErrors.h>
#include <NMediaFormat.h>
#include <NMxpeg.h>
#include <NSockets.h>
#include <NThreads.h>

#include <atomic>
#include <deque>
#include <memory>
#include <string>

struct MobotixEntry
{
	std::string ip;
	std::string channel;
	bool useMxpeg = true;
	std::u16string id;
	std::u16string displayName;
};

struct MobotixDevice : CameraDevice
{
	static constexpr size_t queueCapacity = 16;
	// Sixteen frames of 4 megapixels; of larger pictures fewer, the newest
	// always.
	static constexpr size_t queueBudget = size_t(192) << 20;

	const MobotixEntry *pEntry = nullptr;
	NMonitor queueLock{};
	std::deque<Mxm::Frame> queue; // a frame without pixels ends the stream
	size_t queuedBytes = 0;
	std::string refusal; // the latest refused picture's reason, if any
	bool refused = false;
	HNSyncEvent hFrameEvent = nullptr; // set while the queue holds a frame or a refusal waits
	// What a start waits for, told as the frame event is set; the threads
	// read it, and it changes only while none runs.
	std::shared_ptr<CameraWait> firstFrame;
	HNVideoFormat hCurrentFormat = nullptr;
	// The receive thread's socket while it may wait on it (under the queue
	// lock): a stop shuts it, which ends that wait at once.
	HNSocket hReceiveSocket = nullptr;
	HNThread hReceiveThread = nullptr;
	NResult receiveCode = N_OK;
	HNError hReceiveError = nullptr;
	HNThread hDecodeThread = nullptr;
	NResult decodeCode = N_OK;
	HNError hDecodeError = nullptr;
	std::unique_ptr<Mxm::IComponent> source, writer, dumper, decoder, parser;
	std::atomic<bool> stop{false};

	MobotixDevice() noexcept { NMonitorInit(&queueLock); }
	~MobotixDevice() override;
	void EmptyQueue() noexcept;
};

NResult MobotixStartCapturing(NModuleDeviceHandle hDevice, NDeviceCapturingChangedProc pCapturingChanged,
	void *pParam) noexcept;
NResult MobotixGetFrame(NModuleDeviceHandle hDevice, HNImage *phImage, HNDevice hObject) noexcept;
// Stops a device, its lock held; tells whether it captured.
bool MobotixStopDevice(MobotixDevice *pDevice) noexcept;

CameraModule &MobotixModule() noexcept;
Mxm::ComponentFramework *MobotixFramework() noexcept;

// Waits for the camera, in milliseconds: the first frame and any silence
// 10000, the next frame 5000.  Tests shorten them.
void MobotixSetWaits(NInt firstFrame, NInt nextFrame) noexcept;
// For tests: whether the end of the stream waits in the device's queue.
bool MobotixStreamEndQueued(NModuleDeviceHandle hDevice) noexcept;

#endif
