#ifndef N_DIRECT_SHOW_READER_H_INCLUDED
#define N_DIRECT_SHOW_READER_H_INCLUDED

// A reader whose filter graph lives on a manager thread of its own: every
// operation but reading samples travels there as a window message and
// waits for its answer; samples come straight from the two samplers.

#include "DirectShowGraph.h"
#include "MediaFramework.h"
#include "ReadTurns.h"
#include "rtsp/NetworkTimeouts.h"

#include <NPlatformUser32.h>
#include <NThreads.h>

#include <atomic>
#include <mutex>

class DirectShowReader final : public IMediaReader
{
public:
	// The construction result goes to *pResult; a failed reader is deleted
	// by its creator.
	DirectShowReader(IMediaSource *pSource, NMediaTypes mediaTypes, NUInt32 flags, NResult *pResult);
	~DirectShowReader() override;

	NResult GetFormats(NMediaType mediaType, HNMediaFormat **parFormats, NInt *pCount) override;
	NResult GetCurrentFormat(NMediaType mediaType, HNMediaFormat *phFormat) override;
	NResult SetCurrentFormat(NMediaType mediaType, HNMediaFormat hFormat) override;
	NResult GetLength(NLong *pValue) override;
	NResult GetPosition(NLong *pValue) override;
	NResult SetPosition(NLong value) override;
	NResult Start() override;
	NResult ReadImage(HNImage *phImage, NLong *pTimeStamp, NLong *pDuration) override;
	NResult ReadSound(HNSoundBuffer *phSoundBuffer, NLong *pTimeStamp, NLong *pDuration) override;
	NResult Stop() override;
	NResult IsRunning(NBool *pValue) override;
	IMediaSource *GetSource() override { return source_; }
	NMediaTypes GetMediaTypes() override { return mediaTypes_; }
	NUInt32 GetFlags() override { return flags_; }
	NResult GetPicturesStart(NLong *pValue) override;

	// The manager window's procedure, registered with the window class.
	static LRESULT WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
	// How long a request waits for its answer (milliseconds).
	static void SetRequestTimeoutForTesting(UINT milliseconds);
	// The message fetch of the manager loops, so that tests can make one fail.
	using GetMessageProc = BOOL (*)(MSG *, HWND, UINT, UINT);
	static void SetGetMessageForTesting(GetMessageProc proc);

private:
	struct Request;
	NResult Send(NInt32 opcode, void *argument0 = nullptr, void *argument1 = nullptr, void *argument2 = nullptr);
	NResult ReadSample(DirectShowSamplerBase *sampler, HNObject *phSample, NLong *pTimeStamp, NLong *pDuration);
	// A sample of the leading stream that ends at end was handed out in run.
	void NoteTaken(DirectShowSamplerBase &sampler, NUInt32 run, NLong end);
	void ForgetTaken();
	static void *ManagerThread(void *pParam);
	void RunManager(bool &graphReadySignalled);
	void StoreThreadError(NResult result);
	NResult Handle(Request &request);
	// The manager thread's stored error, once.
	bool TakeThreadError(NResult &result);

	IMediaSource *source_ = nullptr;
	// The creator's, for the graph's set-up, which the creator waits for.
	RtspTimeouts::Interrupt creatorInterrupt_ = RtspTimeouts::ThreadInterrupt();
	NMediaTypes mediaTypes_;
	NUInt32 flags_;
	DirectShowVideoSampler *videoSampler_ = nullptr;
	DirectShowAudioSampler *audioSampler_ = nullptr;
	HNThread thread_ = nullptr;
	std::atomic<HWND> window_{nullptr};
	HNSyncEvent graphReady_ = nullptr;
	DirectShowGraph *graph_ = nullptr;
	std::atomic<HNError> threadError_{nullptr};
	std::atomic<NResult> threadResult_{0};
	// The end of the last sample of the leading stream (the pictures, else
	// the sound) handed out since the reader started or was set to a
	// position; -1 none.  The graph reads ahead of it.
	std::mutex takenLock_;
	NLong taken_ = -1;
	// A seek waits for the reads waiting when it came.
	ReadTurns readTurns_;
};

// The window class every reader's manager window belongs to.
extern const WCHAR DirectShowReaderManagerClass[];

#endif
