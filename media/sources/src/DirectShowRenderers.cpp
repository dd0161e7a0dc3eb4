/*
 * Builds the filters that end a graph's stream and pass what reaches them to a
 * DirectShowSamplerBase. The base class drives the callbacks: a format is first offered, then set,
 * then samples arrive until the stream ends or is flushed. Failures travel back up as HRESULTs,
 * while the sampler's own NResult is reported on the way. The create functions share one template,
 * which differs only in the class it makes and the call sites it records.
 */
#include "DirectShowRenderers.h"
#include "DirectShowErrors.h"

#include <NDirectShowBaseClasses.h>
#include <NCheck.h>
#include <NExternalErrors.h>

#include <new>

namespace
{

constexpr CLSID CLSID_DirectShowSequenceRenderer = {
	0xF3DC0870, 0x6165, 0x498B, {0xA3, 0xA3, 0x8C, 0xCD, 0xD7, 0x8A, 0xA0, 0x4D}};
constexpr CLSID CLSID_DirectShowRealtimeRenderer = {
	0xF3DC0870, 0x6165, 0x498B, {0xA3, 0xA3, 0x8C, 0xCD, 0xD7, 0x8A, 0xA0, 0x4E}};

// What both renderers do with what arrives: the sampler checks formats
// and takes samples; the end of a stream or a flush ends its sampling.
template <typename Base>
class SamplerRenderer : public Base
{
public:
	// The sampler is kept as a bare pointer, neither checked nor released here, so it must outlive
	// the renderer.
	SamplerRenderer(const CLSID &clsid, DirectShowSamplerBase *sampler, HRESULT *phr)
		: Base(clsid, nullptr, nullptr, phr), sampler_(sampler)
	{
	}
	// Passes NFalse because DirectShow is only asking whether the type would do; SetMediaType
	// passes NTrue for the type agreed on.
	HRESULT CheckMediaType(const AM_MEDIA_TYPE *pmt) override
	{
		return sampler_->SetSampleFormat(pmt, NFalse) < 0 ? E_FAIL : S_OK;
	}
	HRESULT SetMediaType(const AM_MEDIA_TYPE *pmt) override
	{
		return sampler_->SetSampleFormat(pmt, NTrue) < 0 ? E_FAIL : S_OK;
	}
	HRESULT DoRenderSample(IMediaSample *pSample) override
	{
		NResult result = sampler_->ProcessSample(pSample);
		// Reported before the return, since E_FAIL no longer carries the sampler's result.
		DirectShowReport(result);
		return result < 0 ? E_FAIL : S_OK;
	}
	HRESULT EndOfStream() override
	{
		// The end of a file cut short fails the stream once its last sample
		// was taken, rather than end it as if whole.
		const HRESULT why = this->StreamEndFailure();
		if (FAILED(why)) sampler_->FailSampling(why);
		else sampler_->EndSampling();
		return Base::EndOfStream();
	}
	HRESULT EndFlush() override
	{
		// The same call as at an ordinary end of stream, so it doesn't tell the sampler which of
		// the two happened.
		sampler_->EndSampling();
		return Base::EndFlush();
	}

protected:
	DirectShowSamplerBase *sampler_;
};

class DirectShowSequenceRenderer final : public SamplerRenderer<CBaseRenderer>
{
public:
	DirectShowSequenceRenderer(DirectShowSamplerBase *sampler, HRESULT *phr)
		: SamplerRenderer(CLSID_DirectShowSequenceRenderer, sampler, phr)
	{
	}
	// S_OK tells the base renderer to draw at once instead of waiting for the sample's start time.
	HRESULT ShouldDrawSampleNow(IMediaSample *, REFERENCE_TIME *, REFERENCE_TIME *) override { return S_OK; }
};

class DirectShowRealtimeRenderer final : public SamplerRenderer<CBaseVideoRenderer>
{
public:
	DirectShowRealtimeRenderer(DirectShowSamplerBase *sampler, HRESULT *phr)
		: SamplerRenderer(CLSID_DirectShowRealtimeRenderer, sampler, phr)
	{
	}
};

template <typename Renderer>
NResult CreateRenderer(DirectShowSamplerBase *pSampler, IBaseFilter **ppRenderer, const NWChar *szCallSite,
	const NWChar *szBaseCallSite)
{
	N_CHECK_NULL(pSampler);
	N_CHECK_NULL(ppRenderer);
	*ppRenderer = nullptr;
	HRESULT hr = S_OK;
	auto *renderer = new (std::nothrow) Renderer(pSampler, &hr);
	if (!renderer) return NSetError(N_E_OUT_OF_MEMORY);
	// A constructor can't return its failure, so it comes through hr; the object exists by then
	// and its one reference must be released.
	if (FAILED(hr))
	{
		renderer->Release();
		// The base class's call site is recorded before the derived one, from the inside out.
		DirectShowSetError(hr, nullptr, szBaseCallSite);
		return NErrorSetComW(hr, nullptr, nullptr, szCallSite, NTrue);
	}
	*ppRenderer = renderer;
	return N_OK;
}

}

NResult DirectShowSequenceRendererCreate(DirectShowSamplerBase *pSampler, IBaseFilter **ppRenderer)
{
	return CreateRenderer<DirectShowSequenceRenderer>(pSampler, ppRenderer,
		u"   at DirectShowSequenceRenderer::DirectShowSequenceRenderer", u"   at CBaseRenderer::CBaseRenderer");
}

NResult DirectShowRealtimeRendererCreate(DirectShowSamplerBase *pSampler, IBaseFilter **ppRenderer)
{
	return CreateRenderer<DirectShowRealtimeRenderer>(pSampler, ppRenderer,
		u"   at DirectShowRealtimeRenderer::DirectShowRealtimeRenderer",
		u"   at CBaseVideoRenderer::CBaseVideoRenderer");
}

NResult DirectShowRendererCreate(DirectShowSamplerBase *pSampler, NBool realTime, IBaseFilter **ppRenderer)
{
	N_CHECK_NULL(pSampler);
	N_CHECK_NULL(ppRenderer);
	return realTime ? DirectShowRealtimeRendererCreate(pSampler, ppRenderer) :
					  DirectShowSequenceRendererCreate(pSampler, ppRenderer);
}
