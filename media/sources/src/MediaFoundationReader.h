#ifndef N_MEDIA_FOUNDATION_READER_H_INCLUDED
#define N_MEDIA_FOUNDATION_READER_H_INCLUDED

#include "MediaFramework.h"
#include "ReadTurns.h"
#include "WmfMediaSink.h"

#include <atomic>
#include <mutex>
#include <thread>

// Reads a file or a capture device through a media session whose streams
// end in the kit's own sinks; a second thread hears the session's events
// and wakes the calls that wait for them.  Callers on several threads (a
// reading worker, an interface thread that stops or seeks) take turns at
// the controls; a read waits for its sample outside them.
class MediaFoundationReader : public IMediaReader
{
public:
	// A reader over a copy of pSource, opened and ready, not running.
	static NResult Create(IMediaSource *pSource, NMediaTypes mediaTypes, NUInt32 flags, IMediaReader **ppReader);
	~MediaFoundationReader() override;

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
	IMediaSource *GetSource() override;
	NMediaTypes GetMediaTypes() override;
	NUInt32 GetFlags() override;
	NResult GetPicturesStart(NLong *pValue) override;

private:
	MediaFoundationReader(NMediaTypes mediaTypes, NUInt32 flags) : mediaTypes_(mediaTypes), flags_(flags) {}

	IMediaSource *source_ = nullptr;
	NMediaTypes mediaTypes_;
	NUInt32 flags_;
	IMFMediaSource *nativeSource_ = nullptr;
	IMFPresentationDescriptor *descriptor_ = nullptr;
	int videoStream_ = -1;
	int audioStream_ = -1;
	NLong length_ = -1;
	// A file has a place to stand and to seek to, whether or not its length
	// is known (an end that lies past what was looked through for it); a
	// device or a network stream has none.
	bool placed_ = false;
	NLong picturesStart_ = -1;
	std::thread eventThread_;
	IMFMediaSession *session_ = nullptr;
	WmfMediaSink *videoSink_ = nullptr;
	WmfMediaSink *audioSink_ = nullptr;
	UINT32 aspectNumerator_ = 0, aspectDenominator_ = 0;
	std::atomic<NLong> startTime_{-1};
	NLong pendingPosition_ = -1;
	// Where a stop leaves the reader: the end of the last picture (or, with
	// no video, sound buffer) handed out, else where the run started.
	NLong nextPosition_ = -1;
	// The session was started since it was built.
	bool sessionStarted_ = false;
	std::mutex threadErrorLock_;
	HNError threadError_ = nullptr;
	NResult threadErrorCode_ = 0;
	bool threadEnded_ = false;
	std::atomic<bool> running_{false};
	// A read failed because the session gave up on its stream: the reader
	// stopped running while the session still plays, and the reads of the
	// other stream still get its samples and then learn why.
	std::atomic<bool> cut_{false};
	// The media types whose stream ended since the start: the reader runs
	// until every stream it has ended.
	std::atomic<unsigned> endedStreams_{0};
	std::atomic<bool> ended_{false};
	std::atomic<HRESULT> sessionStatus_{0};
	WmfEvent sessionEvent_{false};
	bool callbackRegistered_ = false;
	// Held by every slot that starts, stops, seeks, builds or releases the
	// session or reads what they change, and by a read before and after its
	// wait for a sample, never during it: a stop or a seek then wakes the
	// wait by stopping the sink.  Recursive: the slots call one another.
	std::recursive_mutex control_;
	// Counts the stops, starts and releases: a read whose wait spanned one
	// holds a sample of a run that is over.
	unsigned run_ = 0;
	// A seek waits for the reads waiting when it came.
	ReadTurns readTurns_;

	NResult Init(IMediaSource *pSource);
	NResult OpenSource();
	NResult BuildSession();
	NResult AddBranch(IMFTopology *topology, int streamIndex, bool video, WmfMediaSink **ppSink);
	void ReleaseSession();
	void RunEvents();
	NResult WaitForSession(const NWChar *szCallSite);
	static NResult TakeKept(HNError &error, NResult code);
	NResult TakeThreadError();
	NResult StopSession();
	NResult StopRun(bool keepPlace);
	void ClearThreadError();
	NResult PickStream(NMediaType mediaType, IMFMediaTypeHandler **ppHandler);
	bool PicksFileSound(NMediaType mediaType, bool file);
	NResult DeliveredSoundType(IMFMediaType **ppType);
	bool IsFileSource();
	NResult ReadSample(bool video, HNObject *phSample, NLong *pTimeStamp, NLong *pDuration);
	static void OnDeviceRemoved(const NWChar *szDeviceName, void *pParam);
};

#endif
