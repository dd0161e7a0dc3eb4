/*
 * Builds and runs a filter graph that carries one source's video and audio into two samplers.
 * SetState moves it through four states: 0 has nothing, 1 has the source filter and its listed
 * types, 2 has connected renderers, 3 runs. A failed step tears everything down to 0, from where a
 * later call builds again. Queries raise the state as far as they need; format changes and seeks
 * lower it and bring it back. HandleEvents passes ends, errors and lost devices on to the
 * samplers. The samplers and the source are borrowed and must outlive the graph.
 */
#include "DirectShowGraph.h"
#include "DirectShowErrors.h"
#include "DirectShowLiveSource.h"
#include "DirectShowRenderers.h"
#include "MissingStream.h"
#include "WindowsMediaSourceBase.h"

#include <NObject.h>
#include <NCheck.h>
#include <NScoped.hpp>

#include <cmath>
#include <cstring>
#include <new>

namespace
{

struct SubtypeCode
{
	const GUID *subtype;
	NUInt32 code;
};

// Read in both directions: DirectShowMediaTypeToFormat turns a subtype into its code,
// DirectShowChooseVideoType a code into its subtype. The codes stay below 256, where they cannot
// be taken for a four-character compression code.
const SubtypeCode rgbCodes[] = {{&MEDIASUBTYPE_RGB24, 20}, {&MEDIASUBTYPE_ARGB32, 21}, {&MEDIASUBTYPE_RGB32, 22},
	{&MEDIASUBTYPE_RGB565, 23}, {&MEDIASUBTYPE_RGB555, 24}, {&MEDIASUBTYPE_RGB8, 41}};

// The bitmap header's place in a video format block, 0 for other blocks.
size_t BitmapOffset(const AM_MEDIA_TYPE &type)
{
	// Two rectangles of 16 bytes, two 4-byte bit rates and the 8-byte frame duration precede the
	// bitmap header: 48. The second layout puts six more 4-byte fields in between: 72. The MPEG
	// blocks begin with the same structures.
	if (type.formattype == FORMAT_VideoInfo || type.formattype == FORMAT_MPEGVideo) return 48;
	if (type.formattype == FORMAT_VideoInfo2 || type.formattype == FORMAT_MPEG2Video) return 72;
	return 0;
}

// Fails for a block that is missing or too short to hold the whole header: with a 40-byte
// BITMAPINFOHEADER that means at least 88 bytes, or 112 for the second layout. The copies avoid
// reading through a cast pointer that may be unaligned.
bool ReadBitmapHeader(const AM_MEDIA_TYPE &type, BITMAPINFOHEADER &header, NLong &frameDuration)
{
	size_t offset = BitmapOffset(type);
	if (!offset || !type.pbFormat || type.cbFormat < offset + sizeof header) return false;
	std::memcpy(&header, type.pbFormat + offset, sizeof header);
	// The frame duration, in units of 100 nanoseconds, sits at offset 40 in both layouts, so it
	// needs no case of its own.
	std::memcpy(&frameDuration, type.pbFormat + 40, sizeof frameDuration);
	return true;
}

NResult Fail(HRESULT hr, const NWChar *szCallSite)
{
	return DirectShowSetError(hr, nullptr, szCallSite);
}

// The preferred video types. Types of the other layout are listed only when a source offers none
// of these; see the two passes in ListPinTypes and ListCapabilities.
bool IsFirstPassVideo(const AM_MEDIA_TYPE &type)
{
	return type.majortype == MEDIATYPE_Video &&
		(type.formattype == FORMAT_VideoInfo || type.formattype == FORMAT_MPEGVideo);
}

bool IsSecondPassVideo(const AM_MEDIA_TYPE &type)
{
	return type.majortype == MEDIATYPE_Video &&
		(type.formattype == FORMAT_VideoInfo2 || type.formattype == FORMAT_MPEG2Video);
}

bool IsAudio(const AM_MEDIA_TYPE &type)
{
	return type.majortype == MEDIATYPE_Audio && type.formattype == FORMAT_WaveFormatEx;
}

// A read waiting while a control stops the graph and runs it again (a
// seek, a camera's new format) goes on with the new run's first sample,
// as it would had the control come a moment earlier; when the graph does
// not run again, the read wakes with nothing.
class HeldReads
{
public:
	HeldReads(DirectShowSamplerBase &video, DirectShowSamplerBase &audio) : video_(video), audio_(audio)
	{
		// Both samplers are held even when one stream changes, because the whole graph stops and
		// runs again.
		video_.HoldConsumer();
		audio_.HoldConsumer();
	}
	~HeldReads()
	{
		video_.ReleaseConsumer();
		audio_.ReleaseConsumer();
	}
	// A copy would release the samplers a second time.
	HeldReads(const HeldReads &) = delete;
	HeldReads &operator=(const HeldReads &) = delete;

private:
	DirectShowSamplerBase &video_;
	DirectShowSamplerBase &audio_;
};

}

// Finds the closest fraction with a denominator from 1 to 9. A duration of 800000 is 12.5 frames
// per second: denominator 1 gives 13 with an error of 0.5, denominator 2 gives 25 with none, so
// the rate is 25/2. 333667 becomes 30/1, since no denominator up to 9 comes nearer to 29.97.
NResult DirectShowFrameRate(NLong frameDuration, NURational *pRate)
{
	N_CHECK_NULL(pRate);
	// The cast turns a negative duration into a huge unsigned number, so this one test refuses
	// both ends of the range.
	if (static_cast<NUInt64>(frameDuration) > 4294967295ull)
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "referenceTime is out of range", "referenceTime");
	*pRate = {0, 0};
	// A duration of 0 means an unknown rate, answered as 0/0 with success.
	if (frameDuration == 0) return N_OK;
	double f = 10000000.0 / static_cast<double>(frameDuration);
	double best = -1;
	for (NUInt32 denominator = 1; denominator <= 9; ++denominator)
	{
		// For a frame longer than 18 seconds this is 0 with every denominator, and the rate comes
		// out as 0/1.
		double numerator = std::floor(f * denominator + 0.5);
		double error = std::fabs(numerator / denominator - f);
		// The small margin keeps the lowest denominator when a multiple fits equally well: 50/4
		// does not replace 25/2.
		if (best < 0 || error < best - std::ldexp(1.0, -52))
		{
			best = error;
			*pRate = {static_cast<NUInt32>(numerator), denominator};
		}
	}
	return N_OK;
}

// The caller owns the new format; on failure it gets null and the half-filled object is freed
// here. Only video with a readable bitmap header and audio with a WAVEFORMATEX block can be
// described.
NResult DirectShowMediaTypeToFormat(const AM_MEDIA_TYPE *pMediaType, HNMediaFormat *phMediaFormat)
{
	if (!pMediaType) return NSetError(N_E_ARGUMENT_NULL, "pMediaType is NULL", "pMediaType");
	if (!phMediaFormat) return NSetError(N_E_ARGUMENT_NULL, "phMediaFormat is NULL", "phMediaFormat");
	*phMediaFormat = nullptr;
	if (pMediaType->majortype == MEDIATYPE_Video)
	{
		BITMAPINFOHEADER header;
		NLong frameDuration;
		if (!ReadBitmapHeader(*pMediaType, header, frameDuration))
			return NSetError(N_E_NOT_SUPPORTED, "pMediaType is not supported", "pMediaType");
		NUInt32 code = header.biCompression;
		// Small compression values, such as BI_RGB, do not tell the pixel layout, so the subtype
		// decides. A subtype outside the table gives 0; larger values are four-character codes and
		// are kept.
		if (code < 256)
		{
			code = 0;
			for (const auto &entry : rgbCodes)
				if (pMediaType->subtype == *entry.subtype) code = entry.code;
		}
		NURational rate;
		N_CHECK(DirectShowFrameRate(frameDuration, &rate));
		HNVideoFormat hFormat = nullptr;
		N_CHECK(NVideoFormatCreate(&hFormat));
		NResult result = NMediaFormatSetMediaSubtype(hFormat, code);
		if (result >= 0) result = NVideoFormatSetWidth(hFormat, header.biWidth);
		if (result >= 0) result = NVideoFormatSetHeight(hFormat, header.biHeight);
		if (result >= 0) result = NVideoFormatSetFrameRate(hFormat, &rate);
		// Only the second layout has interlace flags, right after the duration at offset 48; bit 0
		// says interlaced. For the first layout the mode is left unset.
		if (result >= 0 && BitmapOffset(*pMediaType) == 72)
		{
			DWORD interlace;
			std::memcpy(&interlace, pMediaType->pbFormat + 48, sizeof interlace);
			result = NVideoFormatSetInterlaceMode(hFormat, (interlace & 1) ? nvimInterlaced : nvimProgressive);
		}
		if (result < 0)
		{
			NObjectFree(hFormat);
			return NPassError(result);
		}
		*phMediaFormat = hFormat;
		return N_OK;
	}
	if (pMediaType->majortype == MEDIATYPE_Audio)
	{
		if (pMediaType->formattype != FORMAT_WaveFormatEx)
			return NSetError(N_E_ARGUMENT, "Unsupported formattype for audio pMediaType", "pMediaType");
		if (pMediaType->cbFormat < sizeof(WAVEFORMATEX) || !pMediaType->pbFormat)
			return NSetError(N_E_ARGUMENT, "WAVEFORMATEX struct is smaller than expected", "pMediaType");
		WAVEFORMATEX wave;
		std::memcpy(&wave, pMediaType->pbFormat, sizeof wave);
		HNAudioFormat hFormat = nullptr;
		N_CHECK(NAudioFormatCreate(&hFormat));
		// The first field of a wave subtype's GUID is its format tag, for example 1 for PCM.
		NResult result = NMediaFormatSetMediaSubtype(hFormat, pMediaType->subtype.Data1);
		if (result >= 0) result = NAudioFormatSetChannelCount(hFormat, wave.nChannels);
		if (result >= 0) result = NAudioFormatSetSampleRate(hFormat, static_cast<NInt>(wave.nSamplesPerSec));
		if (result >= 0) result = NAudioFormatSetBitsPerSample(hFormat, wave.wBitsPerSample);
		if (result < 0)
		{
			NObjectFree(hFormat);
			return NPassError(result);
		}
		*phMediaFormat = hFormat;
		return N_OK;
	}
	return NSetError(N_E_ARGUMENT, "Unsupported majortype in pMediaType", "pMediaType");
}

// Picks the listed type with the wanted subtype and exact size whose frame duration is nearest to
// the requested rate; the first one wins a tie. Width and height are compared with their signs, so
// a top-down picture with a negative height matches only the same negative height.
NResult DirectShowChooseVideoType(const std::vector<CMediaType> &listed, HNMediaFormat hFormat, CMediaType *pChosen)
{
	NUInt32 code = 0;
	NInt width = 0, height = 0;
	NURational rate{};
	N_CHECK(NMediaFormatGetMediaSubtype(hFormat, &code));
	N_CHECK(NVideoFormatGetWidth(hFormat, &width));
	N_CHECK(NVideoFormatGetHeight(hFormat, &height));
	N_CHECK(NVideoFormatGetFrameRate(hFormat, &rate));
	// A rate without frames per unit names no duration.
	if (rate.Numerator == 0) return NSetError(N_E_ARGUMENT, "hMediaFormat is incompatible", "hMediaFormat");
	// 30/1 gives 333333. The product is taken in 64 bits, as 32 would overflow from a denominator
	// of 430 on.
	NLong requested = static_cast<NLong>(static_cast<NUInt64>(rate.Denominator) * 10000000u / rate.Numerator);
	const GUID *rgb = nullptr;
	for (const auto &entry : rgbCodes)
		if (entry.code == code) rgb = entry.subtype;
	const CMediaType *best = nullptr;
	NLong bestDistance = 0;
	for (const CMediaType &type : listed)
	{
		BITMAPINFOHEADER header;
		NLong duration;
		if (type.majortype != MEDIATYPE_Video || !ReadBitmapHeader(type, header, duration)) continue;
		// A code from the table must match by subtype, and a code over 255 by the header's
		// compression. Any other small code, such as the 0 given for an unlisted subtype, matches
		// every subtype and leaves size and rate to decide.
		bool subtypeMatches = rgb ? type.subtype == *rgb : code <= 255 || code == header.biCompression;
		if (!subtypeMatches || header.biWidth != width || header.biHeight != height) continue;
		NLong distance = duration > requested ? duration - requested : requested - duration;
		if (!best || distance < bestDistance)
		{
			best = &type;
			bestDistance = distance;
		}
	}
	if (!best) return NSetError(N_E_ARGUMENT, "hMediaFormat is incompatible", "hMediaFormat");
	*pChosen = *best;
	// The assignment returns no error; a format block that could not be allocated shows only as a
	// size of 0.
	if (pChosen->cbFormat == 0 && best->cbFormat != 0) return NSetError(N_E_FAILED, "Could not copy mediaType");
	// A difference of up to 10000 units, one millisecond, leaves the listed duration alone:
	// 30000/1001 asks for 333666 and takes a listed 333333 as it is. 25/1 asks for 400000, which
	// is 66667 away, so the copy gets the requested duration. ReadBitmapHeader accepted this
	// block, so offset 40 lies inside it.
	if (bestDistance > 10000) std::memcpy(pChosen->pbFormat + 40, &requested, sizeof requested);
	return N_OK;
}

// Returns a graph that is already connected, so a source that cannot be opened or lacks a wanted
// stream fails here and not at the first start.
NResult DirectShowGraphCreate(IMediaSource *pSource, NMediaTypes mediaTypes, NUInt32 readerFlags, HWND hWindow,
	DirectShowVideoSampler *pVideoSampler, DirectShowAudioSampler *pAudioSampler, DirectShowGraph **ppGraph)
{
	N_CHECK_NULL(pSource);
	N_CHECK_NULL(pVideoSampler);
	N_CHECK_NULL(pAudioSampler);
	N_CHECK_NULL(ppGraph);
	*ppGraph = nullptr;
	auto *graph = new (std::nothrow) DirectShowGraph;
	if (!graph) return NSetError(N_E_OUT_OF_MEMORY);
	graph->source_ = pSource;
	graph->mediaTypes_ = mediaTypes;
	graph->readerFlags_ = readerFlags;
	graph->window_ = hWindow;
	graph->videoSampler_ = pVideoSampler;
	graph->audioSampler_ = pAudioSampler;
	try
	{
		graph->videoTypes_.reserve(16);
		graph->audioTypes_.reserve(16);
	}
	catch (...)
	{
		delete graph;
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	NResult result = graph->SetState(2);
	if (result < 0)
	{
		delete graph;
		return result;
	}
	*ppGraph = graph;
	return N_OK;
}

DirectShowGraph::~DirectShowGraph()
{
	// Callers delete a graph on their way out of a failure, and the error they are about to return
	// must survive the teardown.
	NKeptError kept;
	DirectShowReport(SetState(0));
}

// Decides whether length, position and seeking mean anything; a source of a foreign class counts
// as no file.
bool DirectShowGraph::IsFile() const
{
	auto *base = dynamic_cast<NWindowsMediaSourceBase *>(source_);
	return base && base->FileName();
}

// Files and URLs list their types from the source's pins and cannot change format; everything else
// is handled as a capture device.
bool DirectShowGraph::IsFileOrUrl() const
{
	auto *base = dynamic_cast<NWindowsMediaSourceBase *>(source_);
	return base && (base->FileName() || base->Url());
}

// Moves up one state at a time, or down in one step. After any error the graph is back at 0 with
// nothing held, so callers need no cleanup of their own. Every call also clears completed_, even
// when the state stays the same.
NResult DirectShowGraph::SetState(NInt target)
{
	NResult result = N_OK;
	completed_ = false;
	// A live source whose stream is gone is made again, with the graph: its
	// new session's failure is the start's.
	if ((target == 1 && state_ > 1) || (target == 3 && state_ > 0 && state_ < 3 && LiveStreamGone()))
	{
		// Going back to 1 means building anew, because connected pins cannot simply return to the
		// listed state. The state is 0 afterwards, so the upward branch below does the rest.
		TearDown();
	}
	// In practice a move from 3 to 2, which stops and rewinds, or a move to 0, which the teardown
	// at the end completes.
	if (target < state_)
	{
		if (state_ == 3) result = StopRunning(true);
		if (result >= 0) state_ = target;
	}
	else if (target > state_)
	{
		if (state_ == 0)
		{
			result = Build();
			if (result >= 0) state_ = 1;
		}
		if (result >= 0 && target >= 2 && state_ < 2)
		{
			// A live source that does not know its format yet has to learn it before its pins can
			// be connected.
			if (prerollNeeded_) result = Preroll();
			if (result >= 0) result = Connect();
			if (result >= 0) state_ = 2;
		}
		if (result >= 0 && target == 3 && state_ <= 2)
		{
			// The samplers run first: a stream's first sample may reach its
			// renderer before Run returns, and a sampler that does not run
			// drops it.
			videoSampler_->StartSampling();
			audioSampler_->StartSampling();
			HRESULT hr = control_->Run();
			if (FAILED(hr))
			{
				videoSampler_->StopSampling();
				audioSampler_->StopSampling();
				result = Fail(hr, u"   at IMediaControl::Run");
			}
			else
			{
				state_ = 3;
			}
		}
	}
	if (result < 0 || target == 0) TearDown();
	return result;
}

bool DirectShowGraph::LiveStreamGone()
{
	NComPtr<IDirectShowLiveSource> live;
	return liveSource_ && sourceFilter_ &&
		SUCCEEDED(sourceFilter_->QueryInterface(IDirectShowLiveSource::iid, reinterpret_cast<void **>(live.Put()))) &&
		live->IsStreamGone();
}

// Leaves state_ alone: the callers set it on success and tear down on failure. The samplers stop
// first, to let go of a streaming thread that waits in them.
NResult DirectShowGraph::StopRunning(bool rewind)
{
	videoSampler_->StopSampling();
	audioSampler_->StopSampling();
	HRESULT hr = control_->Stop();
	if (FAILED(hr)) return Fail(hr, u"   at IMediaControl::Stop");
	if (!rewind) return N_OK;
	LONGLONG zero = 0;
	// The result is not looked at, so a source that cannot seek still counts as stopped.
	seeking_->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
	return N_OK;
}

// Where a stream failed, the file cannot be read on from where it stands:
// a start reads it from its beginning, as after a stop on the way.
bool DirectShowGraph::StreamFailed()
{
	return videoSampler_->HasFailed() || audioSampler_->HasFailed();
}

// Stops a run and tells whether the next start reads from the beginning. A run number of 0 or more
// must be that of the current run, so a late stop for an earlier run does nothing; a negative
// number stops whichever run is on.
NResult DirectShowGraph::Stop(NBool *pRewound, NLong run)
{
	*pRewound = NFalse;
	// Both samplers start together, so either counts the runs.
	if (run >= 0 && run != static_cast<NLong>(videoSampler_->Run())) return N_OK;
	// A stop by the caller ends the run for good, so a later Seek must not resume it.
	completed_ = false;
	if (state_ != 3) return N_OK;
	// Every stream ended (its renderer ends its sampler before the graph
	// tells): the graph stands at the end.
	const bool ended = (!(mediaTypes_ & nmtVideo) || !videoSampler_->IsSampling()) &&
		(!(mediaTypes_ & nmtAudio) || !audioSampler_->IsSampling());
	if (!ended)
	{
		*pRewound = NTrue;
		return SetState(2);
	}
	const bool failed = StreamFailed();
	// A stream read to its end stays there, and a new start ends at once. After a failure the
	// graph rewinds instead.
	const NResult result = StopRunning(failed);
	if (result < 0) TearDown();
	else state_ = 2;
	*pRewound = failed ? NTrue : NFalse;
	return result;
}

// Works from any state, including a half-finished Build or Connect, so each interface is tested
// before a call goes through it.
void DirectShowGraph::TearDown()
{
	completed_ = false;
	if (state_ == 3)
	{
		// A streaming thread waiting to hand over a sample must let go
		// before the graph can stop.
		videoSampler_->StopSampling();
		audioSampler_->StopSampling();
	}
	// The graph has to stand still before its filters are released.
	if (control_) control_->Stop();
	state_ = 0;
	sourceFilter_ = {};
	crossbar_ = {};
	videoConfig_ = {};
	audioConfig_ = {};
	control_ = {};
	seeking_ = {};
	// Detaches the window first, so that the graph posts no more messages to it.
	if (events_) events_->SetNotifyWindow(0, 0, 0);
	events_ = {};
	builder_ = {};
	graph_ = {};
	// The listed types belong to the source filter just released; Build fills the lists again.
	videoTypes_.clear();
	audioTypes_.clear();
}

// Creates the graph with its source filter and lists the types of the wanted streams, without
// connecting a pin. On an error it returns with parts in place, and SetState tears them down.
NResult DirectShowGraph::Build()
{
	HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IFilterGraph2::iid,
		reinterpret_cast<void **>(graph_.Put()));
	if (FAILED(hr)) return Fail(hr, u"   at CoCreateInstance");
	hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, ICaptureGraphBuilder2::iid,
		reinterpret_cast<void **>(builder_.Put()));
	if (FAILED(hr)) return Fail(hr, u"   at CoCreateInstance");
	void *node = nullptr;
	N_CHECK(source_->CreateNativeSource(graph_.Get(), mediaTypes_, &node));
	// Takes over the reference that CreateNativeSource handed back, so it is not released
	// separately.
	sourceFilter_ = NComPtr<IBaseFilter>(static_cast<IBaseFilter *>(node));
	hr = builder_->SetFiltergraph(graph_.Get());
	if (FAILED(hr)) return Fail(hr, u"   at ICaptureGraphBuilder2::SetFiltergraph");
	NComPtr<IDirectShowLiveSource> live;
	liveSource_ =
		SUCCEEDED(sourceFilter_->QueryInterface(IDirectShowLiveSource::iid, reinterpret_cast<void **>(live.Put())));
	// Reader flags of 0 ask for samples as fast as they come, so pacing is off then; Connect and
	// ConnectStream follow the same flag.
	if (liveSource_) live->SetPaced(readerFlags_ != 0 ? TRUE : FALSE);
	// While this is set the getters answer with nothing and report success.
	prerollNeeded_ = liveSource_ && !live->IsFormatKnown();
	if (IsFileOrUrl())
	{
		for (NMediaType mediaType : {nmtVideo, nmtAudio})
			if (mediaTypes_ & mediaType) N_CHECK(ListPinTypes(mediaType));
		return N_OK;
	}
	hr = builder_->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, sourceFilter_.Get(), IAMCrossbar::iid,
		reinterpret_cast<void **>(crossbar_.Put()));
	// A device without a crossbar is normal and answers with one of these two codes; any other
	// failure ends the build.
	if (FAILED(hr) && hr != E_NOINTERFACE && hr != E_FAIL) return Fail(hr, u"   at ICaptureGraphBuilder2::FindInterface");
	for (NMediaType mediaType : {nmtVideo, nmtAudio})
	{
		if (!(mediaTypes_ & mediaType)) continue;
		NComPtr<IAMStreamConfig> &config = mediaType == nmtVideo ? videoConfig_ : audioConfig_;
		hr = builder_->FindInterface(nullptr, mediaType == nmtVideo ? &MEDIATYPE_Video : &MEDIATYPE_Audio,
			sourceFilter_.Get(), IAMStreamConfig::iid, reinterpret_cast<void **>(config.Put()));
		// Unlike the crossbar this interface is required: a device without a wanted stream cannot
		// be built.
		if (FAILED(hr)) return Fail(hr, u"   at ICaptureGraphBuilder2::FindInterface");
		N_CHECK(ListCapabilities(mediaType, config.Get()));
	}
	return N_OK;
}

// Lists what a file or URL offers on its output pin. Video takes a second pass over the same pin
// only if the first kept nothing, so the list never mixes the two header layouts.
NResult DirectShowGraph::ListPinTypes(NMediaType mediaType)
{
	NComPtr<IPin> pin;
	HRESULT hr = builder_->FindPin(sourceFilter_.Get(), PINDIR_OUTPUT, nullptr,
		mediaType == nmtVideo ? &MEDIATYPE_Video : &MEDIATYPE_Audio, TRUE, 0, pin.Put());
	// A missing pin is no error here. The list stays empty, and ConnectStream reports the missing
	// stream or fills in the connected type.
	if (FAILED(hr) || !pin) return N_OK;
	NComPtr<IEnumMediaTypes> enumerator;
	hr = pin->EnumMediaTypes(enumerator.Put());
	if (FAILED(hr)) return Fail(hr, u"   at IPin::EnumMediaTypes");
	std::vector<CMediaType> &list = List(mediaType);
	for (int pass = 0; pass < 2; ++pass)
	{
		if (pass == 1)
		{
			if (mediaType != nmtVideo || !list.empty()) break;
			// The first pass ran the enumerator to its end, so it has to go back before the
			// second.
			hr = enumerator->Reset();
			if (FAILED(hr)) return Fail(hr, u"   at IEnumMediaTypes::Reset");
		}
		for (;;)
		{
			AM_MEDIA_TYPE *type = nullptr;
			ULONG fetched = 0;
			hr = enumerator->Next(1, &type, &fetched);
			if (FAILED(hr)) return Fail(hr, u"   at IEnumMediaTypes::Next");
			if (hr != S_OK || fetched == 0) break;
			bool keep = mediaType == nmtAudio ? IsAudio(*type) : pass == 0 ? IsFirstPassVideo(*type) : IsSecondPassVideo(*type);
			// The list keeps its own copy, format block included, so the enumerated type can be
			// freed on the next line.
			if (keep) list.emplace_back(*type);
			DeleteMediaType(type);
		}
	}
	return N_OK;
}

// The counterpart of ListPinTypes for capture devices, with the same two passes over the stream's
// capabilities.
NResult DirectShowGraph::ListCapabilities(NMediaType mediaType, IAMStreamConfig *config)
{
	int count = 0, size = 0;
	HRESULT hr = config->GetNumberOfCapabilities(&count, &size);
	if (FAILED(hr)) return Fail(hr, u"   at IAMStreamConfig::GetNumberOfCapabilities");
	// GetStreamCaps writes a structure of this size into caps; another size would mean a structure
	// other than the one asked for.
	if (mediaType == nmtVideo && size != sizeof(VIDEO_STREAM_CONFIG_CAPS))
		return NSetError(N_E_FAILED, "Retrieved capabilities size is not equal to sizeof(VIDEO_STREAM_CONFIG_CAPS)");
	if (mediaType == nmtAudio && size != sizeof(AUDIO_STREAM_CONFIG_CAPS))
		return NSetError(N_E_FAILED, "Retrieved capabilities size is not equal to sizeof(AUDIO_STREAM_CONFIG_CAPS)");
	std::vector<BYTE> caps(static_cast<size_t>(size));
	std::vector<CMediaType> &list = List(mediaType);
	for (int pass = 0; pass < 2; ++pass)
	{
		if (pass == 1 && (mediaType != nmtVideo || !list.empty())) break;
		for (int i = 0; i < count; ++i)
		{
			AM_MEDIA_TYPE *type = nullptr;
			hr = config->GetStreamCaps(i, &type, caps.data());
			if (FAILED(hr)) return Fail(hr, u"   at IAMStreamConfig::GetStreamCaps");
			// Success without a type leaves nothing to list or to free.
			if (!type) continue;
			bool keep = mediaType == nmtAudio ? IsAudio(*type) : pass == 0 ? IsFirstPassVideo(*type) : IsSecondPassVideo(*type);
			if (keep) list.emplace_back(*type);
			DeleteMediaType(type);
		}
	}
	return N_OK;
}

NResult DirectShowGraph::Preroll()
{
	NComPtr<IDirectShowLiveSource> live;
	HRESULT hr = sourceFilter_->QueryInterface(IDirectShowLiveSource::iid, reinterpret_cast<void **>(live.Put()));
	if (FAILED(hr)) return Fail(hr, u"   at IBaseFilter::QueryInterface");
	N_CHECK(live->Preroll());
	// Cleared only after success. A failure tears the graph down, and the next Build decides
	// afresh.
	prerollNeeded_ = false;
	return N_OK;
}

// Adds a renderer that feeds the sampler and links the source to it. If the graph builder reports
// success yet leaves the renderer unconnected, the source's output pins are tried one by one.
NResult DirectShowGraph::ConnectStream(NMediaType mediaType)
{
	DirectShowSamplerBase *sampler =
		mediaType == nmtVideo ? static_cast<DirectShowSamplerBase *>(videoSampler_) : audioSampler_;
	NComPtr<IBaseFilter> renderer;
	// A live source's pictures come on its sender's clock: shown as they
	// come, never held or dropped for the graph's (the source drops those
	// that waited).
	N_CHECK(DirectShowRendererCreate(sampler, readerFlags_ != 0 && !liveSource_, renderer.Put()));
	HRESULT hr = graph_->AddFilter(renderer.Get(), mediaType == nmtVideo ? u"NVideoSampler" : u"NAudioSampler");
	if (FAILED(hr)) return Fail(hr, u"   at IFilterGraph2::AddFilter");
	// The capture category exists on device pins only; files and URLs are searched by media type
	// alone.
	bool device = !IsFileOrUrl();
	hr = builder_->RenderStream(device ? &PIN_CATEGORY_CAPTURE : nullptr,
		mediaType == nmtVideo ? &MEDIATYPE_Video : &MEDIATYPE_Audio, sourceFilter_.Get(), nullptr, renderer.Get());
	// A file without such a stream fails as it does on the media session.
	if (hr == VFW_E_NOT_FOUND && !device) return MediaSetMissingStreamError(mediaType);
	if (FAILED(hr)) return Fail(hr, u"   at ICaptureGraphBuilder2::RenderStream");
	NComPtr<IEnumPins> rendererPins;
	hr = renderer->EnumPins(rendererPins.Put());
	if (FAILED(hr)) return Fail(hr, u"   at IBaseFilter::EnumPins");
	NComPtr<IPin> input;
	if (rendererPins->Next(1, input.Put(), nullptr) != S_OK) return NSetError(N_E_FAILED, "Cannot find requested video/audio stream");
	NComPtr<IPin> peer;
	if (FAILED(input->ConnectedTo(peer.Put())))
	{
		NComPtr<IEnumPins> pins;
		hr = sourceFilter_->EnumPins(pins.Put());
		if (FAILED(hr)) return Fail(hr, u"   at IBaseFilter::EnumPins");
		bool connected = false;
		IPin *pin = nullptr;
		// connected is tested before Next, so no further pin is fetched once one has linked; held
		// releases each pin after its turn.
		while (!connected && pins->Next(1, &pin, nullptr) == S_OK)
		{
			NComPtr<IPin> held(pin);
			PIN_DIRECTION direction;
			if (SUCCEEDED(held->QueryDirection(&direction)) && direction == PINDIR_OUTPUT)
				connected = SUCCEEDED(graph_->Connect(held.Get(), input.Get()));
		}
		if (!connected) return NSetError(N_E_FAILED, "Cannot find requested video/audio stream");
	}
	std::vector<CMediaType> &list = List(mediaType);
	// A source that listed nothing beforehand is described by the type it connected with, so the
	// format queries have one entry to answer from.
	if (list.empty())
	{
		CMediaType connection;
		hr = input->ConnectionMediaType(&connection);
		if (FAILED(hr)) return Fail(hr, u"   at IPin::ConnectionMediaType");
		list.push_back(connection);
	}
	return N_OK;
}

// Links the wanted streams, then fetches the control interfaces that states 2 and 3 rely on.
NResult DirectShowGraph::Connect()
{
	if (mediaTypes_ & nmtVideo) N_CHECK(ConnectStream(nmtVideo));
	if (mediaTypes_ & nmtAudio) N_CHECK(ConnectStream(nmtAudio));
	HRESULT hr = graph_->QueryInterface(IMediaControl::iid, reinterpret_cast<void **>(control_.Put()));
	if (SUCCEEDED(hr)) hr = graph_->QueryInterface(IMediaSeeking::iid, reinterpret_cast<void **>(seeking_.Put()));
	if (SUCCEEDED(hr)) hr = graph_->QueryInterface(IMediaEventEx::iid, reinterpret_cast<void **>(events_.Put()));
	if (FAILED(hr)) return Fail(hr, u"   at IFilterGraph2::QueryInterface");
	// The graph announces its events by posting this message to the window; HandleEvents then
	// empties the queue.
	hr = events_->SetNotifyWindow(reinterpret_cast<OAHWND>(window_), DirectShowGraphEventMessage, 0);
	if (FAILED(hr)) return Fail(hr, u"   at IMediaEventEx::SetNotifyWindow");
	// Without a clock the graph delivers samples as fast as the reader takes them instead of in
	// real time.
	if (readerFlags_ == 0)
	{
		NComPtr<IMediaFilter> filter;
		hr = graph_->QueryInterface(IMediaFilter::iid, reinterpret_cast<void **>(filter.Put()));
		if (SUCCEEDED(hr)) hr = filter->SetSyncSource(nullptr);
		if (FAILED(hr)) return Fail(hr, u"   at IMediaFilter::SetSyncSource");
	}
	return N_OK;
}

// Raises the state only as far as the type list needs. When listing found nothing, connecting
// supplies the negotiated type. A running graph is not disturbed.
NResult DirectShowGraph::AtLeastBuilt(NMediaType mediaType)
{
	if (state_ < 1) N_CHECK(SetState(1));
	if (List(mediaType).empty() && state_ < 2) N_CHECK(SetState(2));
	return N_OK;
}

// The caller gets an array of new formats, or null and 0 with success when nothing is known yet.
NResult DirectShowGraph::GetFormats(NMediaType mediaType, HNMediaFormat **parFormats, NInt *pCount)
{
	*parFormats = nullptr;
	*pCount = 0;
	if (prerollNeeded_) return N_OK;
	if (mediaType != nmtAudio && mediaType != nmtVideo)
		return NSetError(N_E_ARGUMENT, "mediaType is invalid", "mediaType");
	N_CHECK(AtLeastBuilt(mediaType));
	const std::vector<CMediaType> &list = List(mediaType);
	if (list.empty()) return N_OK;
	HNMediaFormat *formats = nullptr;
	N_CHECK(NCAlloc(list.size() * sizeof(HNMediaFormat), reinterpret_cast<void **>(&formats)));
	for (size_t i = 0; i < list.size(); ++i)
	{
		NResult result = DirectShowMediaTypeToFormat(&list[i], &formats[i]);
		if (result < 0)
		{
			// i is the number of formats made before the failing one: a failure at index 2 frees
			// those at 0 and 1.
			NObjectFreeArray(reinterpret_cast<HNObject *>(formats), static_cast<NInt>(i));
			return result;
		}
	}
	*parFormats = formats;
	*pCount = static_cast<NInt>(list.size());
	return N_OK;
}

// For a file or URL this is the first listed type; a device is asked for the format it is set to.
NResult DirectShowGraph::GetCurrentFormat(NMediaType mediaType, HNMediaFormat *phFormat)
{
	*phFormat = nullptr;
	if (prerollNeeded_) return N_OK;
	if (mediaType != nmtAudio && mediaType != nmtVideo)
		return NSetError(N_E_ARGUMENT, "mediaType is invalid", "mediaType");
	N_CHECK(AtLeastBuilt(mediaType));
	if (IsFileOrUrl())
	{
		const std::vector<CMediaType> &list = List(mediaType);
		if (list.empty()) return NSetError(N_E_FAILED, "No current media format representation available");
		return DirectShowMediaTypeToFormat(&list.front(), phFormat);
	}
	IAMStreamConfig *config = mediaType == nmtVideo ? videoConfig_.Get() : audioConfig_.Get();
	if (!config) return NSetError(N_E_FAILED, "No current media format representation available");
	AM_MEDIA_TYPE *type = nullptr;
	HRESULT hr = config->GetFormat(&type);
	if (FAILED(hr)) return Fail(hr, u"   at IAMStreamConfig::GetFormat");
	NResult result = DirectShowMediaTypeToFormat(type, phFormat);
	// The type was allocated for this call and is freed whether or not the conversion succeeded.
	DeleteMediaType(type);
	return result;
}

// A file or URL cannot change, so only a format equal to the current one is accepted. A device is
// rebuilt to state 1, given the new type, and brought back to the state it had.
NResult DirectShowGraph::SetCurrentFormat(NMediaType mediaType, HNMediaFormat hFormat)
{
	if (prerollNeeded_) return N_OK;
	if (IsFileOrUrl())
	{
		HNMediaFormat hCurrent = nullptr;
		N_CHECK(GetCurrentFormat(mediaType, &hCurrent));
		NBool equal = NFalse;
		NResult result = hCurrent ? NObjectEquals(hCurrent, hFormat, &equal) : N_OK;
		if (hCurrent) NObjectFree(hCurrent);
		N_CHECK(result);
		if (!equal)
			return NSetError(N_E_ARGUMENT, "hMediaFormat is incompatible with current media stream", "hMediaFormat");
		return N_OK;
	}
	if (mediaType != nmtAudio && mediaType != nmtVideo)
		return NSetError(N_E_ARGUMENT, "mediaType is invalid", "mediaType");
	// Taken before SetState(1) changes it; both the success and the failure path return to this
	// state.
	NInt previous = state_;
	HeldReads held(*videoSampler_, *audioSampler_);
	NResult result = SetState(1);
	// Fetched after SetState(1), because a rebuild releases the old interface and puts a new one
	// in its place.
	IAMStreamConfig *config = mediaType == nmtVideo ? videoConfig_.Get() : audioConfig_.Get();
	if (result >= 0 && !config) result = NSetError(N_E_ARGUMENT, "hMediaFormat is incompatible", "hMediaFormat");
	CMediaType chosen;
	if (result >= 0 && mediaType == nmtVideo) result = DirectShowChooseVideoType(videoTypes_, hFormat, &chosen);
	if (result >= 0 && mediaType == nmtAudio)
	{
		NInt channels = 0, rate = 0, bits = 0;
		result = NAudioFormatGetChannelCount(hFormat, &channels);
		if (result >= 0) result = NAudioFormatGetSampleRate(hFormat, &rate);
		if (result >= 0) result = NAudioFormatGetBitsPerSample(hFormat, &bits);
		if (result >= 0)
		{
			// Describes plain PCM: 2 channels of 16 bits at 44100 give a block of 4 bytes and
			// 176400 bytes per second.
			WAVEFORMATEX wave{};
			wave.wFormatTag = WAVE_FORMAT_PCM;
			wave.nChannels = static_cast<WORD>(channels);
			wave.nSamplesPerSec = static_cast<DWORD>(rate);
			wave.nBlockAlign = static_cast<WORD>(channels * (bits / 8));
			wave.nAvgBytesPerSec = static_cast<DWORD>(rate) * wave.nBlockAlign;
			wave.wBitsPerSample = static_cast<WORD>(bits);
			chosen.Clear();
			HRESULT hr = CreateAudioMediaType(&wave, &chosen, TRUE);
			if (FAILED(hr)) result = Fail(hr, u"   at CreateAudioMediaType");
		}
	}
	if (result >= 0)
	{
		HRESULT hr = config->SetFormat(&chosen);
		if (FAILED(hr)) result = Fail(hr, u"   at IAMStreamConfig::SetFormat");
	}
	if (result >= 0)
	{
		// A graph that was at 0 or 1 stays built and unconnected; one that was connected or
		// running is taken back there.
		if (previous > 1) result = SetState(previous);
		return result;
	}
	{
		// The caller should learn why the format was refused, so that error is kept while the old
		// state is restored; a failure to restore is only reported.
		NKeptError kept;
		if (previous > 0) DirectShowReport(SetState(previous));
	}
	return result;
}

// Answers -1 with success for anything but a file. The graph is connected first if need be, since
// the seeking interface exists only from state 2 on.
NResult DirectShowGraph::GetLength(NLong *pValue)
{
	*pValue = -1;
	if (prerollNeeded_ || !IsFile()) return N_OK;
	if (state_ < 2) N_CHECK(SetState(2));
	LONGLONG duration = -1;
	HRESULT hr = seeking_->GetDuration(&duration);
	if (FAILED(hr)) return Fail(hr, u"   at IMediaSeeking::GetDuration");
	*pValue = duration;
	return N_OK;
}

// The earliest position the graph can seek to, under the same conditions as GetLength.
NResult DirectShowGraph::GetPicturesStart(NLong *pValue)
{
	*pValue = -1;
	if (prerollNeeded_ || !IsFile()) return N_OK;
	if (state_ < 2) N_CHECK(SetState(2));
	LONGLONG earliest = -1, latest = -1;
	HRESULT hr = seeking_->GetAvailable(&earliest, &latest);
	if (FAILED(hr)) return Fail(hr, u"   at IMediaSeeking::GetAvailable");
	*pValue = earliest;
	return N_OK;
}

NResult DirectShowGraph::GetPosition(NLong *pValue)
{
	*pValue = -1;
	if (prerollNeeded_ || !IsFile()) return N_OK;
	if (state_ < 2) N_CHECK(SetState(2));
	LONGLONG position = -1;
	HRESULT hr = seeking_->GetCurrentPosition(&position);
	if (FAILED(hr)) return Fail(hr, u"   at IMediaSeeking::GetCurrentPosition");
	*pValue = position;
	return N_OK;
}

// Does nothing, successfully, for a source that is not a file. Otherwise it stops the graph, sets
// the position and runs on if it was running.
NResult DirectShowGraph::Seek(NLong position)
{
	if (!IsFile()) return N_OK;
	// A file's times run from 0 to its length, its end included, as the
	// media session holds them.
	NLong length = -1;
	// Also brings the graph to state 2 at least, so seeking_ is there below. A negative length is
	// unknown, and then only the lower bound is checked.
	N_CHECK(GetLength(&length));
	if (position < 0 || (length >= 0 && position > length))
		return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "value is out of range", "value");
	// A stream that ended before its reader saw the end still runs for the
	// reader: it plays on from the new position, as it would have had the
	// seek come a moment earlier.
	const bool resume = state_ == 3 || completed_;
	// Stays in force until the method returns, so a waiting read lives through the stop and the
	// new run.
	HeldReads held(*videoSampler_, *audioSampler_);
	// This rewinds a running graph to 0, so it has to come before the new position is set. It also
	// clears completed_, which is why resume was worked out first.
	N_CHECK(SetState(2));
	LONGLONG current = position;
	HRESULT hr = seeking_->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
	if (FAILED(hr)) return Fail(hr, u"   at IMediaSeeking::SetPositions");
	if (resume) N_CHECK(SetState(3));
	return N_OK;
}

NResult DirectShowGraph::IsRunning(NBool *pValue)
{
	*pValue = state_ == 3 ? NTrue : NFalse;
	return N_OK;
}

// Empties the event queue without waiting and keeps the caller's current error. Its own failures
// have nobody to return to and are reported.
void DirectShowGraph::HandleEvents()
{
	NKeptError kept;
	// Tested on each turn, because a teardown inside the loop releases events_ and with it the
	// queue.
	while (events_)
	{
		long code = 0;
		LONG_PTR param1 = 0, param2 = 0;
		if (FAILED(events_->GetEvent(&code, &param1, &param2, 0))) break;
		// The parameters are freed before the event is handled; afterwards they are used only as
		// plain numbers, never as pointers.
		HRESULT hr = events_->FreeEventParams(code, param1, param2);
		if (FAILED(hr))
		{
			DirectShowReport(Fail(hr, u"   at IMediaEventEx::FreeEventParams"));
			break;
		}
		if (code == EC_COMPLETE)
		{
			// The graph stands at the end, where a reader started again
			// goes on from: it ends at once.
			if (state_ > 2)
			{
				// Rewinds only if a stream failed; otherwise the position stays at the end.
				const NResult result = StopRunning(StreamFailed());
				DirectShowReport(result);
				if (result >= 0)
				{
					state_ = 2;
					// Lets Seek know that the reader may not have seen the end yet, so that it
					// runs the graph again.
					completed_ = true;
				}
				else
				{
					TearDown();
				}
			}
			// The samplers end after the state is settled, so the graph already stands at 2, or is
			// torn down, when this tells them.
			videoSampler_->EndSampling();
			audioSampler_->EndSampling();
		}
		else if (code == EC_STREAM_ERROR_STOPPED)
		{
			// One stream failed; the other plays on to its end.
			const auto why = static_cast<HRESULT>(param1);
			(param2 == nmtAudio ? static_cast<DirectShowSamplerBase *>(audioSampler_) : videoSampler_)
				->FailSampling(FAILED(why) ? why : E_FAIL);
		}
		else if (code == EC_USERABORT || code == EC_ERRORABORT || code == EC_DEVICE_LOST)
		{
			// An abort cuts every stream that had not ended: none of them
			// may pass for read whole.  A lost device ends its streams, as
			// the media session ends them.
			const auto why = static_cast<HRESULT>(param1);
			if (code != EC_DEVICE_LOST)
			{
				// The event may carry a code that is no failure, and the samplers must still get
				// one: E_ABORT for a user abort, E_FAIL otherwise.
				const HRESULT failure = FAILED(why) ? why : code == EC_USERABORT ? E_ABORT : E_FAIL;
				videoSampler_->FailSampling(failure);
				audioSampler_->FailSampling(failure);
			}
			// The failure has been recorded in the samplers by now, ahead of the teardown that
			// stops them. A later call builds the graph anew.
			DirectShowReport(SetState(0));
			videoSampler_->EndSampling();
			audioSampler_->EndSampling();
		}
	}
}
