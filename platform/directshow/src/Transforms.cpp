/*
 * Turns media samples from an upstream pin into samples for the next filter, here compressed or
 * raw video into 24-bit RGB. Start opens the decoder or converter when the input pin connects, and
 * the output pin has a type to offer only after that. Samples then run from Receive through
 * Process to Deliver, which drops those before the wanted start and tells upstream how far the
 * stream has got. streamLock_ keeps samples, the end of the stream and the end of a flush from
 * overlapping. A factory list lets a graph create the filters.
 */
#include "TransformFilter.h"
#include "GraphFilters.h"

#include "NMediaBackendDecoding.h"

#include <cerrno>
#include <cstring>

TransformInputPin::TransformInputPin(TransformFilter *filter)
	: CBaseInputPin(filter, filter->FilterLock(), u"XForm In"), transform_(filter)
{
}

HRESULT TransformInputPin::CheckMediaType(const AM_MEDIA_TYPE *pmt)
{
	// S_FALSE is a success code, so a caller has to compare with S_OK to see a refusal.
	return transform_->AcceptsInput(*pmt) ? S_OK : S_FALSE;
}

HRESULT TransformInputPin::CompleteConnect(IPin *)
{
	return transform_->Start(mt_);
}

HRESULT TransformInputPin::Receive(IMediaSample *pSample)
{
	// Held through the whole of Process, so EndOfStream and EndFlush wait until the current sample
	// is finished.
	std::lock_guard<std::mutex> lock(transform_->streamLock_);
	HRESULT hr = CBaseInputPin::Receive(pSample);
	if (hr != S_OK) return hr;
	return transform_->Process(pSample);
}

HRESULT TransformInputPin::EndOfStream()
{
	std::lock_guard<std::mutex> lock(transform_->streamLock_);
	if (transform_->State() == State_Stopped) return S_OK;
	// Pictures the decoder still holds must go downstream before the end of the stream does.
	HRESULT hr = transform_->Drain();
	// A picture that only the drain gives may still be one the stream cannot
	// take: the stream must not end as if whole.  A filter downstream that
	// stopped first only ends the delivery, as it does for a sample.
	if (FAILED(hr) && hr != VFW_E_WRONG_STATE && hr != VFW_E_NOT_COMMITTED)
	{
		transform_->NotifyEvent(EC_STREAM_ERROR_STOPPED, hr, CurrentMediaType().majortype == MEDIATYPE_Audio ? 1 : 2);
		return hr;
	}
	return transform_->output_.DeliverEndOfStream();
}

HRESULT TransformInputPin::BeginFlush()
{
	// streamLock_ is not taken here: a Receive blocked downstream may hold it, and only passing
	// the flush on lets that call return.
	CBaseInputPin::BeginFlush();
	return transform_->output_.DeliverBeginFlush();
}

HRESULT TransformInputPin::EndFlush()
{
	{
		// Waits for a running Receive, then clears the decoder while the pin still refuses
		// samples. Ending the flush first could let a new sample in ahead of Flush.
		std::lock_guard<std::mutex> lock(transform_->streamLock_);
		transform_->Flush();
	}
	CBaseInputPin::EndFlush();
	return transform_->output_.DeliverEndFlush();
}

HRESULT TransformInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
	transform_->StartSegment(tStart);
	IPin *downstream = transform_->output_.GetConnected();
	return downstream ? downstream->NewSegment(tStart, tStop, dRate) : S_OK;
}

HRESULT DecodingFailure(int error)
{
	return error == ENOMEM ? E_OUTOFMEMORY : VFW_E_STREAM_UNDECODABLE;
}

HRESULT TransformFilter::Deliver(IMediaSample *pSample)
{
	// Times are in units of 100 ns. With showFrom at 50000000 (5 s), a sample starting at 49600000
	// is dropped with S_OK, so the stream carries on. A negative showFrom turns this off, and a
	// sample without a time is passed on.
	REFERENCE_TIME start = 0, stop = 0;
	const HRESULT timed = pSample->GetTime(&start, &stop);
	const REFERENCE_TIME showFrom = showFrom_;
	if (SUCCEEDED(timed) && showFrom >= 0 && start < showFrom) return S_OK;
	HRESULT hr = output_.Deliver(pSample);
	IPin *upstream = input_.GetConnected();
	NComPtr<IStreamReach> reach;
	// Progress is reported only for a timed sample that downstream took with S_OK, and only to an
	// upstream pin that offers IStreamReach.
	if (hr != S_OK || FAILED(timed) || !upstream ||
		FAILED(upstream->QueryInterface(IStreamReach::iid, reinterpret_cast<void **>(reach.Put()))))
		return hr;
	// A GetTime success other than S_OK means there is a start but no stop time, so the start has
	// to serve.
	reach->Reached(timed == S_OK ? stop : start);
	return hr;
}

TransformOutputPin::TransformOutputPin(TransformFilter *filter)
	: CBaseOutputPin(filter, filter->FilterLock(), u"XForm Out"), transform_(filter)
{
}

HRESULT TransformOutputPin::QueryInterface(const IID &riid, void **ppv)
{
	if (!ppv || riid != IStreamEnd::iid) return CBaseOutputPin::QueryInterface(riid, ppv);
	*ppv = static_cast<IStreamEnd *>(this);
	// The pointer handed out carries its own reference, which the caller releases.
	AddRef();
	return S_OK;
}

HRESULT TransformOutputPin::EndFailure()
{
	// The answer comes from the pin that feeds this filter, not from the filter's own state.
	return StreamEndFailure(transform_->input_.GetConnected());
}

HRESULT TransformOutputPin::CheckMediaType(const AM_MEDIA_TYPE *pmt)
{
	CMediaType mine;
	if (!transform_->input_.IsConnected() || FAILED(transform_->OutputType(&mine))) return S_FALSE;
	// Only the major type and subtype are compared; size and frame duration in the format block do
	// not matter here.
	return mine.majortype == pmt->majortype && mine.subtype == pmt->subtype ? S_OK : S_FALSE;
}

HRESULT TransformOutputPin::GetMediaType(int i, CMediaType *pmt)
{
	if (i != 0 || !transform_->input_.IsConnected()) return S_FALSE;
	return SUCCEEDED(transform_->OutputType(pmt)) ? S_OK : S_FALSE;
}

HRESULT TransformOutputPin::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pRequest)
{
	// Overwrites the requested count and size but leaves the alignment and prefix as asked. The
	// size follows from the connected type, so mt_ must be set by now.
	pRequest->cBuffers = 2;
	pRequest->cbBuffer = transform_->OutputBufferSize(mt_);
	ALLOCATOR_PROPERTIES actual{};
	return pAlloc->SetProperties(pRequest, &actual);
}

HRESULT MakeVideoType(CMediaType *pmt, const GUID &subtype, DWORD compression, WORD bits, LONG width, LONG height,
	DWORD imageSize, REFERENCE_TIME frameDuration)
{
	pmt->Clear();
	pmt->majortype = MEDIATYPE_Video;
	pmt->subtype = subtype;
	pmt->formattype = FORMAT_VideoInfo;
	pmt->bFixedSizeSamples = TRUE;
	pmt->lSampleSize = imageSize;
	auto *header = reinterpret_cast<VIDEOINFOHEADER *>(pmt->AllocFormat(sizeof(VIDEOINFOHEADER)));
	if (!header) return E_OUTOFMEMORY;
	header->AvgTimePerFrame = frameDuration;
	header->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
	header->bmiHeader.biWidth = width;
	// A positive height means bottom-up rows, so callers pass the magnitude of the height.
	header->bmiHeader.biHeight = height;
	header->bmiHeader.biPlanes = 1;
	header->bmiHeader.biBitCount = bits;
	header->bmiHeader.biCompression = compression;
	header->bmiHeader.biSizeImage = imageSize;
	return S_OK;
}

namespace
{

constexpr CLSID CLSID_VideoDecoder = {0x7D3A4F36, 0x3C5E, 0x4C61, {0xA0, 0xF1, 0x2B, 0x7E, 0x0C, 0x4D, 0x9E, 0x03}};
constexpr CLSID CLSID_RgbConverter = {0x7D3A4F36, 0x3C5E, 0x4C61, {0xA0, 0xF1, 0x2B, 0x7E, 0x0C, 0x4D, 0x9E, 0x04}};

// The result points into the type's own format block and lives no longer than it. The MPEG formats
// begin with the same headers as the plain ones, so each pair shares a branch; a block too short
// for its header gives null.
const BITMAPINFOHEADER *BitmapHeader(const AM_MEDIA_TYPE &type)
{
	if (type.formattype == FORMAT_VideoInfo || type.formattype == FORMAT_MPEGVideo)
		return type.cbFormat >= sizeof(VIDEOINFOHEADER) ? &reinterpret_cast<const VIDEOINFOHEADER *>(type.pbFormat)->bmiHeader :
			nullptr;
	if (type.formattype == FORMAT_VideoInfo2 || type.formattype == FORMAT_MPEG2Video)
		return type.cbFormat >= sizeof(VIDEOINFOHEADER2) ?
			&reinterpret_cast<const VIDEOINFOHEADER2 *>(type.pbFormat)->bmiHeader :
			nullptr;
	return nullptr;
}

REFERENCE_TIME FrameDuration(const AM_MEDIA_TYPE &type)
{
	// The same place in both header layouts.
	return type.cbFormat >= 48 ? reinterpret_cast<const VIDEOINFOHEADER *>(type.pbFormat)->AvgTimePerFrame : 0;
}


// Compressed video into 24-bit bottom-up RGB.
class VideoDecoderFilter final : public DecoderFilter<NMediaBackend::VideoDecoder>
{
public:
	VideoDecoderFilter() : DecoderFilter(CLSID_VideoDecoder) {}

	// Codecs that need their set-up bytes or the picture size to open are
	// tried with them.
	bool AcceptsInput(const AM_MEDIA_TYPE &type) override
	{
		const BITMAPINFOHEADER *header = BitmapHeader(type);
		// Raw pictures are left to RgbConverterFilter, whose test is the opposite one, so the two
		// never accept the same type.
		if (type.majortype != MEDIATYPE_Video || !header || NMediaBackend::IsRawFourCC(header->biCompression))
			return false;
		std::unique_ptr<NMediaBackend::VideoDecoder> decoder;
		// Opens a trial decoder and drops it on return; decoder_ stays as it was.
		return NMediaBackend::VideoDecoder::Open(CodecOf(type, *header), decoder) == 0;
	}
	HRESULT Start(const AM_MEDIA_TYPE &input) override
	{
		const BITMAPINFOHEADER *header = BitmapHeader(input);
		if (!header) return VFW_E_TYPE_NOT_ACCEPTED;
		NMediaBackend::VideoCodec codec = CodecOf(input, *header);
		codec.fromFile = UpstreamSeeks();
		decoder_.reset();
		if (NMediaBackend::VideoDecoder::Open(codec, decoder_) != 0) return VFW_E_TYPE_NOT_ACCEPTED;
		// A type that gives no picture size is announced as 320x240.
		width_ = static_cast<LONG>(codec.width ? codec.width : 320);
		height_ = static_cast<LONG>(codec.height ? codec.height : 240);
		frameDuration_ = codec.frameDuration;
		return S_OK;
	}
	HRESULT OutputType(CMediaType *pmt) override
	{
		if (!decoder_) return E_UNEXPECTED;
		return MakeVideoType(pmt, MEDIASUBTYPE_RGB24, 0, 24, width_, height_,
			static_cast<DWORD>(decoder_->OutputSize()), frameDuration_);
	}
private:
	// Only a file's splitter seeks; cameras and network streams push their
	// pictures as they come.
	bool UpstreamSeeks()
	{
		PIN_INFO info{};
		IPin *upstream = input_.GetConnected();
		if (!upstream || FAILED(upstream->QueryPinInfo(&info)) || !info.pFilter) return false;
		NComPtr<ISeekableFilter> seeker;
		HRESULT hr = info.pFilter->QueryInterface(ISeekableFilter::iid, reinterpret_cast<void **>(seeker.Put()));
		// QueryPinInfo returns the filter with a reference added, which must be given back. The
		// seeker itself is not used; that the query succeeds is the answer.
		info.pFilter->Release();
		return SUCCEEDED(hr);
	}
	static NMediaBackend::VideoCodec CodecOf(const AM_MEDIA_TYPE &type, const BITMAPINFOHEADER &header)
	{
		NMediaBackend::VideoCodec codec;
		codec.fourcc = header.biCompression;
		codec.width = static_cast<uint32_t>(header.biWidth);
		// A negative height only marks top-down rows: -240 gives 240.
		codec.height = static_cast<uint32_t>(header.biHeight < 0 ? -header.biHeight : header.biHeight);
		codec.frameDuration = FrameDuration(type);
		codec.colour = ColourOfType(type);
		size_t headerSize = type.formattype == FORMAT_VideoInfo ? sizeof(VIDEOINFOHEADER) : sizeof(VIDEOINFOHEADER2);
		// Set-up bytes are whatever follows the plain header. The MPEG formats have further fields
		// of their own there, so nothing is taken from them.
		if (type.cbFormat > headerSize && (type.formattype == FORMAT_VideoInfo || type.formattype == FORMAT_VideoInfo2))
			codec.extradata.assign(type.pbFormat + headerSize, type.pbFormat + type.cbFormat);
		return codec;
	}
	HRESULT Decode(const BYTE *data, size_t size, const NMediaBackend::PacketTimes &times) override
	{
		if (!decoder_) return E_UNEXPECTED;
		// Carries the HRESULT out of the callback, whose int can only tell the decoder to stop.
		HRESULT result = S_OK;
		int error = decoder_->Decode(data, size, times,
			[&](int64_t frameTime, const std::function<int(uint8_t *)> &pack) -> int {
				IMediaSample *out = nullptr;
				result = NewSample(&out);
				if (FAILED(result)) return 1;
				BYTE *buffer = nullptr;
				out->GetPointer(&buffer);
				// pack writes the picture straight into the sample's buffer. On an error the
				// sample goes back to its pool undelivered.
				if (const int packed = pack(buffer))
				{
					out->Release();
					return packed;
				}
				out->SetActualDataLength(static_cast<long>(decoder_->OutputSize()));
				REFERENCE_TIME start = frameTime, stop = frameTime + frameDuration_;
				// A negative frame time means none is known. With 400000 per frame, a picture at
				// 800000 stops at 1200000; without a duration only the start is set.
				out->SetTime(frameTime >= 0 ? &start : nullptr, frameTime >= 0 && frameDuration_ > 0 ? &stop : nullptr);
				out->SetSyncPoint(TRUE);
				result = Deliver(out);
				out->Release();
				return FAILED(result) ? 1 : 0;
			});
		// The order matters: a changed size has its own code, and a failure from the callback must
		// come before the error test, since its 1 is no errno value.
		if (error == ERANGE) return VFW_E_PICTURE_SIZE_CHANGED;
		if (FAILED(result)) return result;
		if (error) return DecodingFailure(error);
		return result == S_FALSE ? S_OK : result;
	}

	LONG width_ = 0, height_ = 0;
	REFERENCE_TIME frameDuration_ = 0;
};

// Raw pictures into 24-bit bottom-up RGB.
class RgbConverterFilter final : public TransformFilter
{
public:
	RgbConverterFilter() : TransformFilter(CLSID_RgbConverter) {}

	bool AcceptsInput(const AM_MEDIA_TYPE &type) override
	{
		const BITMAPINFOHEADER *header = BitmapHeader(type);
		return type.majortype == MEDIATYPE_Video && header && NMediaBackend::IsRawFourCC(header->biCompression);
	}
	HRESULT Start(const AM_MEDIA_TYPE &input) override
	{
		const BITMAPINFOHEADER *header = BitmapHeader(input);
		// The height may be negative but not zero; its sign is dropped below.
		if (!header || header->biWidth <= 0 || header->biHeight == 0) return VFW_E_TYPE_NOT_ACCEPTED;
		width_ = header->biWidth;
		height_ = header->biHeight < 0 ? -header->biHeight : header->biHeight;
		frameDuration_ = FrameDuration(input);
		converter_.reset();
		if (NMediaBackend::RgbConverter::Open(header->biCompression, static_cast<uint32_t>(width_),
				static_cast<uint32_t>(height_), ColourOfType(input), converter_) != 0)
			return VFW_E_TYPE_NOT_ACCEPTED;
		return S_OK;
	}
	HRESULT OutputType(CMediaType *pmt) override
	{
		if (!converter_) return E_UNEXPECTED;
		return MakeVideoType(pmt, MEDIASUBTYPE_RGB24, 0, 24, width_, height_,
			static_cast<DWORD>(converter_->OutputSize()), frameDuration_);
	}
	HRESULT Process(IMediaSample *pSample) override
	{
		IMediaSample *out = nullptr;
		HRESULT hr = NewSample(&out);
		if (FAILED(hr)) return hr;
		BYTE *src = nullptr, *dst = nullptr;
		pSample->GetPointer(&src);
		out->GetPointer(&dst);
		// A picture that cannot be converted (one cut short) fails the
		// stream rather than go missing from it.
		if (const int error = converter_->Convert(src, static_cast<size_t>(pSample->GetActualDataLength()), dst,
				static_cast<size_t>(out->GetSize())))
		{
			out->Release();
			return DecodingFailure(error);
		}
		out->SetActualDataLength(static_cast<long>(converter_->OutputSize()));
		REFERENCE_TIME start = 0, end = 0;
		hr = pSample->GetTime(&start, &end);
		// Copies the times as far as the input has them: both on S_OK, the start alone on another
		// success, neither on failure.
		out->SetTime(SUCCEEDED(hr) ? &start : nullptr, hr == S_OK ? &end : nullptr);
		out->SetSyncPoint(TRUE);
		hr = Deliver(out);
		out->Release();
		return hr;
	}

private:
	std::unique_ptr<NMediaBackend::RgbConverter> converter_;
	LONG width_ = 0, height_ = 0;
	REFERENCE_TIME frameDuration_ = 0;
};

HRESULT CreateVideoDecoder(IBaseFilter **ppFilter)
{
	*ppFilter = new (std::nothrow) VideoDecoderFilter;
	return *ppFilter ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateRgbConverter(IBaseFilter **ppFilter)
{
	*ppFilter = new (std::nothrow) RgbConverterFilter;
	return *ppFilter ? S_OK : E_OUTOFMEMORY;
}

}

HRESULT CreateSplitter(IBaseFilter **ppFilter);
HRESULT CreateAudioDecoder(IBaseFilter **ppFilter);

const std::vector<IntermediateFactory> &IntermediateFilters()
{
	// Built on the first call and shared afterwards, so the returned reference stays valid.
	static const std::vector<IntermediateFactory> factories{CreateSplitter, CreateVideoDecoder, CreateRgbConverter,
		CreateAudioDecoder};
	return factories;
}
