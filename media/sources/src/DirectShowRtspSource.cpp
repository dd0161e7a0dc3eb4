// The push source that plays one video stream of an RTSP server into a
// graph: one compressed frame per sample (H.264 as an Annex B byte stream
// of a picture's units, Motion JPEG as whole pictures), timed from the RTP
// clock.  A broken packet costs the frame it belongs to; a sample, like a preroll, gives up
// when no frame comes within one call's bound; keep-alives never wait for
// their answers.
//
// The camera's clock is not the graph's: a sender a little slower or faster
// than its stamps would fall ever further behind the graph's clock, or run
// ahead of it.  So the pictures are not scheduled on that clock (the graph
// gives a live source a renderer that shows each as it comes), and a reader
// that paces its samples in real time falls behind only when its pictures
// wait: a picture that arrived longer ago than its own duration (the next
// one is due, or here) goes as a preroll sample, decoded for those after it
// and not shown, unless none was shown in the second before.
//
// A stream is gone when its thread fails (not stopped) or its server
// closed the session's connection and sends no more, which a wait for
// packets notices within a second: the graph then makes the source again at the
// next start, so that a start opens a new session or fails with a reason.

#include "DirectShowFramework.h"
#include "DirectShowErrors.h"
#include "DirectShowLiveSource.h"
#include "rtsp/Depayers.h"
#include "rtsp/NetworkTimeouts.h"
#include "rtsp/RtspInternal.h"

#include <NDirectShowBaseClasses.h>
#include <NExternalErrors.h>
#include <NMemory.h>
#include <NObject.h>
#include <NRtsp.h>
#include <NScoped.hpp>
#include <NStrings.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>

namespace
{

constexpr CLSID CLSID_DirectShowRTSPSourceFilter = {
	0xBF9ABE24, 0xDF5F, 0x4BD4, {0x9A, 0xD0, 0x4E, 0x73, 0x84, 0x2E, 0xF4, 0xF9}};
constexpr NLong defaultFrameDuration = 400000;
constexpr long minimumBufferSize = 262140;
// A depacketiser's largest frame, with the parameter sets that an H.264
// stream's first unit carries (from a description of at most 1 MiB).
constexpr NInt largestFrame = static_cast<NInt>(RtpDepayers::maxFrameSize + (1u << 20) + 2);

using RtspTimeouts::NowMilliseconds;

// The largest picture a payload format can carry: RTP/JPEG headers count
// 8-pixel blocks in a byte; H.264's highest levels decode frames of at most
// 139,264 macroblocks, 16,384 pixels a side.  A description claiming more
// is not believed.
bool Carried(const char *szCodec, NInt width, NInt height)
{
	if (width <= 0 || height <= 0) return false;
	if (szCodec && std::strcmp(szCodec, "JPEG") == 0) return width <= 2040 && height <= 2040;
	return width <= 16384 && height <= 16384 && static_cast<NInt64>(width) * height <= NInt64(139264) * 256;
}

NResult NoPictureInTime()
{
	return NSetError(N_E_TIMEOUT, "No picture came from the RTSP stream in time");
}

// How often a wait for packets that do not come asks whether the server
// closed the session's connection, and how long the stream waits from
// then for a packet that says its server sends on without it.
constexpr NInt connectionCheckMilliseconds = 200;
constexpr NInt64 closedStreamMilliseconds = 1000;

NResult StreamClosed()
{
	return NSetError(N_E_FAILED, "The camera closed its RTSP stream");
}

class DirectShowRTSPSourceFilter;

class DShowRTSPSourcePin final : public CSourceStream
{
public:
	DShowRTSPSourcePin(DirectShowRTSPSourceFilter *filter, HRESULT *phr);
	~DShowRTSPSourcePin() override;
	NResult Open(const NWChar *szUrl);

	HRESULT FillBuffer(IMediaSample *pSample) override;
	HRESULT OnThreadCreate() override;
	HRESULT Inactive() override;
	HRESULT OnThreadDestroy() override { return S_OK; }
	HRESULT OnThreadStartPlay() override { return S_OK; }
	using CSourceStream::GetMediaType;
	HRESULT GetMediaType(CMediaType *pmt) override;
	HRESULT CheckMediaType(const AM_MEDIA_TYPE *pmt) override;
	HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pRequest) override;
	HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin **, ULONG *) override { return E_NOTIMPL; }

	BOOL IsFormatKnown();
	NResult Preroll();
	void SetPaced(bool paced) { paced_ = paced; }
	bool IsStreamGone();

private:
	// SETUP and PLAY once; each start resets the timing.
	NResult StartStreaming();
	const RtpPayloadFormat *Chosen();
	// The size the packets told, else the description's when the payload
	// can carry it, else 320 x 240; whether it was one of the first two.
	bool PictureSize(NInt &width, NInt &height);
	void KeepAlive();
	NResult NextPacket(const RtspTimeouts::Deadline &deadline, NByte **ppPacket, NInt *pPacketSize, NInt64 *pArrived);
	// The first size bytes of frame_ into the sample, grown to fit.
	HRESULT PutFrame(IMediaSample *pSample, NInt size);
	// Depacketises packets into frame_ until a picture is whole: its size,
	// RTP time stamp and when its last packet arrived.
	NResult NextPicture(const RtspTimeouts::Deadline &deadline, NInt *pSize, NUInt32 *pTimeStamp, NInt64 *pArrived);
	// Reports a failure of the stream's thread, which leaves the stream
	// gone, unless a stop or the caller giving up ended the wait that
	// failed: nothing failed then.
	void ReportUnlessStopped(NResult result, bool stopped);
	// Whether a picture that arrived then and lasts duration waited too long
	// to be shown (see above); one that is shown counts from now.
	bool Overdue(NInt64 arrived, NLong duration);

	HRtsp rtsp_ = nullptr;
	bool streaming_ = false;
	// Set by the stream's thread, read by the graph's at a start.
	std::atomic<bool> gone_{false};
	HRtpDepay depay_ = nullptr;
	NUInt32 clockRate_ = 0;
	NInt64 previousTimeStamp_ = -1;
	NLong runningTime_ = 0;
	NLong defaultDuration_ = defaultFrameDuration;
	NInt64 lastKeepAlive_ = 0;
	NInt mediaIndex_ = -1;
	bool paced_ = false;
	// When a picture was last shown (-1: none since the start).
	NInt64 lastShown_ = -1;
	// When the wait for packets found the session's connection closed (-1:
	// not yet), and whether packets came after that: a server that sends
	// on without the connection plays on.
	NInt64 closedAt_ = -1;
	bool sendsWithoutConnection_ = false;
	// Frames are depacketised here first, so that none is lost to a sample
	// sized before it came; made at the first sample.
	std::unique_ptr<NByte[]> frame_;
	long largestSeen_ = 0;
	// The H.264 depacketiser hands out NAL units one by one, and a picture
	// is several (its slices, with parameter sets and SEI before them), all
	// of one RTP time stamp, the last sent with the marker bit.  Units are
	// gathered in frame_ until then, so that each sample is a whole picture:
	// a decoder given its slices one by one makes a picture of each.  A unit
	// of the next picture that came before the marker was seen (the marker
	// packet lost) is kept after the picture as the start of the next one.
	bool gathersUnits_ = false;
	NInt gathered_ = 0, carried_ = 0;
	NUInt32 gatheredTimeStamp_ = 0, carriedTimeStamp_ = 0;
	NInt64 carriedArrived_ = 0;
	bool carriedWhole_ = false;
	// The time stamp of a picture that lost a unit: its other units are
	// passed over.
	NInt64 brokenTimeStamp_ = -1;
};

class DirectShowRTSPSourceFilter final : public CSource, public IDirectShowLiveSource
{
public:
	DirectShowRTSPSourceFilter(HRESULT *phr) : CSource(nullptr, nullptr, CLSID_DirectShowRTSPSourceFilter, phr)
	{
		pin_ = new (std::nothrow) DShowRTSPSourcePin(this, phr);
	}
	NResult Open(const NWChar *szUrl)
	{
		if (!pin_) return NSetError(N_E_OUT_OF_MEMORY);
		return pin_->Open(szUrl);
	}

	HRESULT STDMETHODCALLTYPE QueryInterface(const IID &riid, void **ppv) override
	{
		return CBaseFilter::QueryInterface(riid, ppv);
	}
	ULONG STDMETHODCALLTYPE AddRef() override { return CBaseFilter::AddRef(); }
	ULONG STDMETHODCALLTYPE Release() override { return CBaseFilter::Release(); }
	HRESULT NonDelegatingQueryInterface(const IID &riid, void **ppv) override
	{
		if (riid != IDirectShowLiveSource::iid) return E_NOINTERFACE;
		*ppv = static_cast<IDirectShowLiveSource *>(this);
		AddRef();
		return S_OK;
	}
	BOOL STDMETHODCALLTYPE IsFormatKnown() override { return pin_->IsFormatKnown(); }
	NResult STDMETHODCALLTYPE Preroll() override { return pin_->Preroll(); }
	void STDMETHODCALLTYPE SetPaced(BOOL paced) override
	{
		if (pin_) pin_->SetPaced(paced != FALSE);
	}
	BOOL STDMETHODCALLTYPE IsStreamGone() override { return pin_ && pin_->IsStreamGone() ? TRUE : FALSE; }

private:
	DShowRTSPSourcePin *pin_ = nullptr;
};

DShowRTSPSourcePin::DShowRTSPSourcePin(DirectShowRTSPSourceFilter *filter, HRESULT *phr)
	: CSourceStream(nullptr, phr, filter, u"DShow RTSP Source Pin")
{
}

DShowRTSPSourcePin::~DShowRTSPSourcePin()
{
	if (rtsp_) NObjectFree(rtsp_);
	if (depay_) NObjectFree(depay_);
}

NResult DShowRTSPSourcePin::Open(const NWChar *szUrl)
{
	NAChar *url = nullptr;
	N_CHECK(NStrOrCharsAFromStrOrCharsW(szUrl, -1, &url, NTrue));
	NResult result = RtspCreate(url, &rtsp_);
	NFree(url);
	N_CHECK(result);
	MediaSession *session = nullptr;
	N_CHECK(RtspGetMediaSession(rtsp_, &session));
	for (NInt i = 0; i < session->mediaCount; ++i)
	{
		const RtpPayloadFormat &media = *session->arMedia[i];
		if (media.transport != 1 || media.mediaKind != 1 || !media.szCodecName) continue;
		HRtpDepay depay = nullptr;
		NKeptError kept;
		if (RtpDepayCreate(media.szCodecName, media.szFormatParameters, &depay) < 0)
		{
			NErrorClear();
			continue;
		}
		depay_ = depay;
		gathersUnits_ = std::strcmp(media.szCodecName, "H264") == 0;
		clockRate_ = media.clockRate;
		mediaIndex_ = i;
		return RtspSetMediaIndex(rtsp_, i);
	}
	return NSetError(N_E_FAILED, "No supported video stream found");
}

const RtpPayloadFormat *DShowRTSPSourcePin::Chosen()
{
	MediaSession *session = nullptr;
	if (!rtsp_ || mediaIndex_ < 0 || RtspGetMediaSession(rtsp_, &session) < 0) return nullptr;
	return mediaIndex_ < session->mediaCount ? session->arMedia[mediaIndex_] : nullptr;
}

BOOL DShowRTSPSourcePin::IsFormatKnown()
{
	NInt width, height;
	return PictureSize(width, height) ? TRUE : FALSE;
}

bool DShowRTSPSourcePin::PictureSize(NInt &width, NInt &height)
{
	const RtpPayloadFormat *media = Chosen();
	const char *codec = media ? media->szCodecName : nullptr;
	width = height = 0;
	if (depay_)
	{
		NKeptError kept;
		if (RtpDepayGetSize(depay_, &width, &height) < 0) NErrorClear();
	}
	if (Carried(codec, width, height)) return true;
	width = media ? media->width : 0;
	height = media ? media->height : 0;
	if (Carried(codec, width, height)) return true;
	width = 320;
	height = 240;
	return false;
}

void DShowRTSPSourcePin::KeepAlive()
{
	if (NowMilliseconds() - lastKeepAlive_ <= RtspTimeouts::KeepAliveMilliseconds()) return;
	NKeptError kept;
	if (RtspSendKeepAlive(rtsp_) < 0) NErrorClear();
	lastKeepAlive_ = NowMilliseconds();
}

// A silence of the peer wait, or the deadline, ends the wait; a stop
// interrupts it (Inactive), and so does the thread's interrupt when its
// caller gave up, so it never waits for the server.
NResult DShowRTSPSourcePin::NextPacket(const RtspTimeouts::Deadline &deadline, NByte **ppPacket, NInt *pPacketSize,
	NInt64 *pArrived)
{
	const RtspTimeouts::Deadline silence(RtspTimeouts::PeerMilliseconds());
	for (;;)
	{
		if (deadline.Passed()) return NoPictureInTime();
		if (RtspTimeouts::Interrupted()) return RtspTimeouts::GaveUp();
		const NResult result = RtspGetPacketWithin(rtsp_,
			RtspTimeouts::Slice(std::min({deadline.Wait(), silence.Wait(), connectionCheckMilliseconds})), ppPacket,
			pPacketSize, pArrived);
		if (result >= 0 && closedAt_ >= 0) sendsWithoutConnection_ = true;
		if (result != N_E_TIMEOUT || stopping_ || silence.Passed()) return result;
		NErrorClear();
		// A server that closed the connection sends no more: the stream ends
		// within a second, not when its silence does.  One that goes on
		// sending plays on.
		if (sendsWithoutConnection_) continue;
		if (closedAt_ < 0 && RtspCheckConnection(rtsp_) < 0)
		{
			NErrorClear();
			closedAt_ = NowMilliseconds();
		}
		if (closedAt_ >= 0 && NowMilliseconds() - closedAt_ >= closedStreamMilliseconds) return StreamClosed();
	}
}

bool DShowRTSPSourcePin::IsStreamGone()
{
	if (gone_) return true;
	if (!streaming_ || !rtsp_) return false;
	NKeptError kept;
	if (RtspCheckConnection(rtsp_) >= 0) return false;
	NErrorClear();
	return true;
}

NResult DShowRTSPSourcePin::StartStreaming()
{
	if (!streaming_)
	{
		N_CHECK(RtspSetup(rtsp_, nullptr));
		N_CHECK(RtspPlay(rtsp_, nullptr));
		streaming_ = true;
	}
	N_CHECK(RtspInterruptWaits(rtsp_, NFalse));
	lastKeepAlive_ = NowMilliseconds();
	runningTime_ = 0;
	previousTimeStamp_ = -1;
	lastShown_ = -1;
	closedAt_ = -1;
	sendsWithoutConnection_ = false;
	gathered_ = carried_ = 0;
	carriedWhole_ = false;
	brokenTimeStamp_ = -1;
	return N_OK;
}

// The streaming thread's wait for a packet ends with the stop, not with
// its next poll.
HRESULT DShowRTSPSourcePin::Inactive()
{
	stopping_ = true;
	if (rtsp_) DirectShowReport(RtspInterruptWaits(rtsp_, NTrue));
	return CSourceStream::Inactive();
}

HRESULT DShowRTSPSourcePin::OnThreadCreate()
{
	NResult result = StartStreaming();
	if (result < 0)
	{
		// The flag still tells of the last stop here: only a caller that
		// gave up counts.
		ReportUnlessStopped(result, false);
		return E_FAIL;
	}
	return S_OK;
}

void DShowRTSPSourcePin::ReportUnlessStopped(NResult result, bool stopped)
{
	if (stopped || RtspTimeouts::Interrupted())
	{
		NErrorClear();
		return;
	}
	gone_ = true;
	DirectShowReport(result);
}

NResult DShowRTSPSourcePin::NextPicture(const RtspTimeouts::Deadline &deadline, NInt *pSize, NUInt32 *pTimeStamp,
	NInt64 *pArrived)
{
	// What came after the last picture starts this one.
	if (carried_ > 0)
	{
		std::memmove(frame_.get(), frame_.get() + gathered_, static_cast<size_t>(carried_));
		gathered_ = carried_;
		gatheredTimeStamp_ = carriedTimeStamp_;
		*pArrived = carriedArrived_;
		carried_ = 0;
		if (carriedWhole_)
		{
			carriedWhole_ = false;
			*pSize = gathered_;
			*pTimeStamp = gatheredTimeStamp_;
			return N_OK;
		}
	}
	else
	{
		gathered_ = 0;
	}
	for (;;)
	{
		KeepAlive();
		NByte *packet = nullptr;
		NInt packetSize = 0;
		NInt64 arrived = 0;
		N_CHECK(NextPacket(deadline, &packet, &packetSize, &arrived));
		NUInt32 timeStamp;
		std::memcpy(&timeStamp, packet + 4, sizeof timeStamp);
		const bool marker = (packet[1] & 0x80) != 0;
		NInt used = 0;
		NResult result = RtpDepayProcessPacket(depay_, packet, packetSize, frame_.get() + gathered_,
			largestFrame - gathered_, &used);
		NFree(packet);
		if (!gathersUnits_)
		{
			// The broken frame is dropped; the next one may be whole.
			if (result < 0) NErrorClear();
			if (result < 0 || used == 0) continue;
			*pSize = used;
			*pTimeStamp = timeStamp;
			*pArrived = arrived;
			return N_OK;
		}
		if (result < 0)
		{
			// A lost unit costs its picture: the rest of it is passed over.
			NErrorClear();
			brokenTimeStamp_ = timeStamp;
			gathered_ = 0;
			continue;
		}
		if (brokenTimeStamp_ == NInt64(timeStamp)) continue;
		brokenTimeStamp_ = -1;
		if (gathered_ > 0 && used > 0 && timeStamp != gatheredTimeStamp_)
		{
			// The picture's marker packet never came: it ends here, and this
			// unit starts the next one.
			carried_ = used;
			carriedTimeStamp_ = timeStamp;
			carriedArrived_ = arrived;
			carriedWhole_ = marker;
			*pSize = gathered_;
			*pTimeStamp = gatheredTimeStamp_;
			return N_OK;
		}
		if (used > 0) gatheredTimeStamp_ = timeStamp;
		gathered_ += used;
		*pArrived = arrived;
		if (marker && gathered_ > 0)
		{
			*pSize = gathered_;
			*pTimeStamp = gatheredTimeStamp_;
			return N_OK;
		}
	}
}

HRESULT DShowRTSPSourcePin::FillBuffer(IMediaSample *pSample)
{
	if (!pSample) return E_POINTER;
	if (!frame_) frame_.reset(new (std::nothrow) NByte[largestFrame]);
	if (!frame_) return E_OUTOFMEMORY;
	const RtspTimeouts::Deadline deadline;
	for (;;)
	{
		NInt size = 0;
		NUInt32 timeStamp = 0;
		NInt64 arrived = 0;
		NResult result = NextPicture(deadline, &size, &timeStamp, &arrived);
		if (result < 0)
		{
			ReportUnlessStopped(result, stopping_);
			return E_FAIL;
		}
		const NInt64 frameTimeStamp = timeStamp;
		bool overdue = false;
		if (clockRate_ != 0)
		{
			NLong duration = defaultDuration_;
			if (previousTimeStamp_ < 0)
			{
				previousTimeStamp_ = frameTimeStamp;
			}
			else
			{
				NInt32 delta = static_cast<NInt32>(static_cast<NUInt32>(frameTimeStamp) - static_cast<NUInt32>(previousTimeStamp_));
				if (delta > 0 && static_cast<NInt64>(delta) <= 10 * static_cast<NInt64>(clockRate_))
				{
					duration = static_cast<NLong>(delta) * 10000000 / clockRate_;
					previousTimeStamp_ = frameTimeStamp;
				}
			}
			REFERENCE_TIME start = runningTime_, stop = runningTime_ + duration;
			pSample->SetTime(&start, &stop);
			runningTime_ += duration + 1;
			overdue = Overdue(arrived, duration);
		}
		// A picture that stands alone is passed over; one that those after
		// it are decoded from is decoded and not shown.
		if (overdue && !gathersUnits_) continue;
		HRESULT hr = PutFrame(pSample, size);
		if (FAILED(hr)) return hr;
		pSample->SetPreroll(overdue ? TRUE : FALSE);
		pSample->SetSyncPoint(TRUE);
		return S_OK;
	}
}

bool DShowRTSPSourcePin::Overdue(NInt64 arrived, NLong duration)
{
	constexpr NInt64 oneSecond = 1000;
	const NInt64 now = NowMilliseconds();
	if (paced_ && lastShown_ >= 0 && now - lastShown_ < oneSecond && now - arrived > duration / 10000) return true;
	lastShown_ = now;
	return false;
}

HRESULT DShowRTSPSourcePin::PutFrame(IMediaSample *pSample, NInt size)
{
	if (size > pSample->GetSize())
	{
		auto *sample = dynamic_cast<CMediaSample *>(pSample);
		HRESULT hr = sample ? sample->Grow(size) : E_OUTOFMEMORY;
		if (FAILED(hr)) return hr;
	}
	BYTE *buffer = nullptr;
	HRESULT hr = pSample->GetPointer(&buffer);
	if (FAILED(hr)) return hr;
	std::memcpy(buffer, frame_.get(), static_cast<size_t>(size));
	pSample->SetActualDataLength(size);
	largestSeen_ = std::max<long>(largestSeen_, size);
	return S_OK;
}

HRESULT DShowRTSPSourcePin::GetMediaType(CMediaType *pmt)
{
	if (!pmt) return E_INVALIDARG;
	std::lock_guard<std::recursive_mutex> lock(*lock_);
	const RtpPayloadFormat *media = Chosen();
	if (!media || !media->szCodecName) return E_NOTIMPL;
	DWORD compression;
	if (std::strcmp(media->szCodecName, "H264") == 0) compression = MakeFourCC('H', '2', '6', '4');
	else if (std::strcmp(media->szCodecName, "JPEG") == 0) compression = MakeFourCC('M', 'J', 'P', 'G');
	else return E_NOTIMPL;
	GUID subtype = FourCCGuid(compression == MakeFourCC('H', '2', '6', '4') ? MakeFourCC('A', 'V', 'C', '1') : compression);
	NInt width, height;
	PictureSize(width, height);
	double rate = media->frameRate;
	NLong duration = rate > 0.5 && rate < 10000 ? static_cast<NLong>(10000000.0 / rate + 0.5) : defaultFrameDuration;
	defaultDuration_ = duration;
	pmt->Clear();
	pmt->majortype = MEDIATYPE_Video;
	pmt->subtype = subtype;
	pmt->bTemporalCompression = TRUE;
	pmt->bFixedSizeSamples = FALSE;
	pmt->lSampleSize = 0;
	pmt->formattype = FORMAT_VideoInfo2;
	auto *header = reinterpret_cast<VIDEOINFOHEADER2 *>(pmt->AllocFormat(sizeof(VIDEOINFOHEADER2)));
	if (!header) return E_OUTOFMEMORY;
	header->dwBitRate = 304018;
	header->AvgTimePerFrame = duration;
	header->dwPictAspectRatioX = 4;
	header->dwPictAspectRatioY = 3;
	header->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
	header->bmiHeader.biWidth = width;
	header->bmiHeader.biHeight = height;
	header->bmiHeader.biPlanes = 1;
	header->bmiHeader.biBitCount = 24;
	header->bmiHeader.biCompression = compression;
	header->bmiHeader.biSizeImage = static_cast<DWORD>(width) * static_cast<DWORD>(height);
	return S_OK;
}

HRESULT DShowRTSPSourcePin::CheckMediaType(const AM_MEDIA_TYPE *pmt)
{
	std::lock_guard<std::recursive_mutex> lock(*lock_);
	CMediaType mine;
	if (FAILED(GetMediaType(&mine))) return E_FAIL;
	return pmt && mine.majortype == pmt->majortype && mine.subtype == pmt->subtype ? S_OK : E_FAIL;
}

// Samples start at the largest frame a preroll saw, at least 256 KiB, and
// grow to the frames that come: a picture size in the description or the
// parameter sets cannot make the pin set aside more than the stream
// carries.
HRESULT DShowRTSPSourcePin::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pRequest)
{
	if (!pAlloc || !pRequest) return E_POINTER;
	long size = std::max(minimumBufferSize, largestSeen_);
	pRequest->cBuffers = 20;
	pRequest->cbBuffer = size;
	ALLOCATOR_PROPERTIES actual{};
	HRESULT hr = pAlloc->SetProperties(pRequest, &actual);
	if (FAILED(hr)) return hr;
	return actual.cbBuffer < size ? E_FAIL : S_OK;
}

// SETUP and PLAY count against the preroll's bound, each within its own.
NResult DShowRTSPSourcePin::Preroll()
{
	const RtspTimeouts::Deadline deadline;
	NResult result = StartStreaming();
	if (result < 0) return NErrorSetComW(E_FAIL, nullptr, nullptr, u"   at OnThreadCreate", NTrue);
	int frames = 0;
	for (int packets = 0; packets < 1024; ++packets)
	{
		KeepAlive();
		NByte *packet = nullptr;
		NInt packetSize = 0;
		N_CHECK(NextPacket(deadline, &packet, &packetSize, nullptr));
		NInt used = 0;
		result = RtpDepayProcessPacket(depay_, packet, packetSize, nullptr, 0, &used);
		NFree(packet);
		if (result < 0)
			NErrorClear();
		else if (used > 0)
		{
			largestSeen_ = std::max<long>(largestSeen_, used);
			if (++frames == 2) return N_OK;
		}
	}
	return NSetError(N_E_FAILED, "Failed to preroll data");
}

}

NResult DirectShowRTSPSourceFilterCreate(const NWChar *szUrl, IBaseFilter **ppFilter)
{
	N_CHECK_NULL(ppFilter);
	*ppFilter = nullptr;
	HRESULT hr = S_OK;
	auto *filter = new (std::nothrow) DirectShowRTSPSourceFilter(&hr);
	if (!filter) return NSetError(N_E_OUT_OF_MEMORY);
	NResult result = FAILED(hr) ? NSetError(N_E_OUT_OF_MEMORY) : filter->Open(szUrl);
	if (result < 0)
	{
		filter->Release();
		return result;
	}
	*ppFilter = filter;
	return N_OK;
}
