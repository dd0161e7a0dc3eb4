#ifndef N_DIRECT_SHOW_GRAPH_H_INCLUDED
#define N_DIRECT_SHOW_GRAPH_H_INCLUDED

// One filter graph from a reader's source to one renderer per requested
// stream, walked through four states: 0 closed, 1 built (graph, builder
// and source filter, formats listed), 2 connected (renderers connected,
// control interfaces obtained), 3 running.  Only the reader's manager
// thread touches it.

#include "DirectShowSamplers.h"
#include "MediaFramework.h"

#include <NDirectShowBaseClasses.h>
#include <NPlatformUser32.h>

#include <vector>

class DirectShowGraph
{
public:
	~DirectShowGraph();

	NResult SetState(NInt target);
	NInt State() const { return state_; }
	NResult GetFormats(NMediaType mediaType, HNMediaFormat **parFormats, NInt *pCount);
	NResult GetCurrentFormat(NMediaType mediaType, HNMediaFormat *phFormat);
	NResult SetCurrentFormat(NMediaType mediaType, HNMediaFormat hFormat);
	NResult GetLength(NLong *pValue);
	NResult GetPicturesStart(NLong *pValue);
	NResult GetPosition(NLong *pValue);
	NResult Seek(NLong position);
	NResult IsRunning(NBool *pValue);
	// The reader stops: a running graph stops and goes back to the start
	// (rewound), one that ran to its end stays there.  A stop for the end
	// of a run (run >= 0, as the samplers count them) leaves a later run
	// alone: a control started it after the reader saw that end.
	NResult Stop(NBool *pRewound, NLong run = -1);
	// The graph's events (message 0x8FFF); failures reach only the
	// error-report callbacks.  An abort the reads must learn of (a stream
	// starved by reading in turn, a picture whose size changed) cuts every
	// stream that has not ended before the graph stops: each stream's reads
	// still get the sample it holds, then fail with it.
	void HandleEvents();

private:
	friend NResult DirectShowGraphCreate(IMediaSource *, NMediaTypes, NUInt32, HWND, DirectShowVideoSampler *,
		DirectShowAudioSampler *, DirectShowGraph **);
	DirectShowGraph() = default;

	bool IsFileOrUrl() const;
	bool IsFile() const;
	std::vector<CMediaType> &List(NMediaType mediaType) { return mediaType == nmtVideo ? videoTypes_ : audioTypes_; }
	NResult Build();
	NResult Preroll();
	NResult Connect();
	NResult ConnectStream(NMediaType mediaType);
	NResult ListPinTypes(NMediaType mediaType);
	NResult ListCapabilities(NMediaType mediaType, IAMStreamConfig *config);
	void TearDown();
	// Stops the samplers and the graph, which goes on from the start when
	// rewound, else from where it stands.
	NResult StopRunning(bool rewind);
	bool StreamFailed();
	// Whether the source is live and its stream gone (see
	// IDirectShowLiveSource::IsStreamGone).
	bool LiveStreamGone();
	NResult AtLeastBuilt(NMediaType mediaType);

	NInt state_ = 0;
	NComPtr<IFilterGraph2> graph_;
	NComPtr<ICaptureGraphBuilder2> builder_;
	NComPtr<IBaseFilter> sourceFilter_;
	NComPtr<IAMCrossbar> crossbar_;
	NComPtr<IAMStreamConfig> videoConfig_, audioConfig_;
	NComPtr<IMediaControl> control_;
	NComPtr<IMediaSeeking> seeking_;
	NComPtr<IMediaEventEx> events_;
	std::vector<CMediaType> videoTypes_, audioTypes_;
	bool prerollNeeded_ = false;
	// The source is a live stream (IDirectShowLiveSource).
	bool liveSource_ = false;
	// The streams ended while the graph ran, and the reader did not stop
	// since: it has not seen the end yet.
	bool completed_ = false;
	IMediaSource *source_ = nullptr;
	NMediaTypes mediaTypes_ = 0;
	NUInt32 readerFlags_ = 0;
	HWND window_ = nullptr;
	DirectShowVideoSampler *videoSampler_ = nullptr;
	DirectShowAudioSampler *audioSampler_ = nullptr;
};

// The graph goes to state 2 at creation; on failure it is deleted.
NResult DirectShowGraphCreate(IMediaSource *pSource, NMediaTypes mediaTypes, NUInt32 readerFlags, HWND hWindow,
	DirectShowVideoSampler *pVideoSampler, DirectShowAudioSampler *pAudioSampler, DirectShowGraph **ppGraph);

// The graph's event message and the one the reader's requests travel in.
constexpr UINT DirectShowGraphEventMessage = 0x8FFF;

// A frame rate from a frame duration (100-ns units): the nearest fraction
// with a denominator 1 to 9; 0 gives 0/0; above 2^32 - 1 fails with -12.
NResult DirectShowFrameRate(NLong frameDuration, NURational *pRate);
// A media format of the type ("pMediaType is NULL" and such as listed).
NResult DirectShowMediaTypeToFormat(const AM_MEDIA_TYPE *pMediaType, HNMediaFormat *phMediaFormat);
// The listed device type nearest to a video format (subtype, size, then
// frame duration); the requested duration is written when it differs by
// more than 1 ms.
NResult DirectShowChooseVideoType(const std::vector<CMediaType> &listed, HNMediaFormat hFormat, CMediaType *pChosen);

#endif
