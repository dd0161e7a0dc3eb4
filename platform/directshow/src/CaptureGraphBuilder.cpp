#include "GraphFilters.h"

#include <deque>
#include <set>

namespace
{

bool OffersMajorType(IPin *pin, const GUID *type)
{
	if (!type) return true;
	NComPtr<IEnumMediaTypes> enumerator;
	if (FAILED(pin->EnumMediaTypes(enumerator.Put()))) return false;
	AM_MEDIA_TYPE *mt = nullptr;
	bool found = false;
	while (!found && enumerator->Next(1, &mt, nullptr) == S_OK)
	{
		found = mt->majortype == *type;
		DeleteMediaType(mt);
	}
	return found;
}

bool IsConnected(IPin *pin)
{
	NComPtr<IPin> peer;
	return SUCCEEDED(pin->ConnectedTo(peer.Put()));
}

std::vector<NComPtr<IPin>> Pins(IBaseFilter *filter, PIN_DIRECTION direction)
{
	std::vector<NComPtr<IPin>> pins;
	NComPtr<IEnumPins> enumerator;
	if (FAILED(filter->EnumPins(enumerator.Put()))) return pins;
	IPin *pin = nullptr;
	while (enumerator->Next(1, &pin, nullptr) == S_OK)
	{
		NComPtr<IPin> held(pin);
		PIN_DIRECTION dir;
		if (SUCCEEDED(held->QueryDirection(&dir)) && dir == direction) pins.push_back(held);
	}
	return pins;
}

NComPtr<IBaseFilter> Peer(IPin *pin)
{
	NComPtr<IPin> peer;
	if (FAILED(pin->ConnectedTo(peer.Put()))) return {};
	PIN_INFO info{};
	if (FAILED(peer->QueryPinInfo(&info))) return {};
	return NComPtr<IBaseFilter>(info.pFilter);
}

class CaptureGraphBuilder final : public NComObject<ICaptureGraphBuilder2>
{
public:
	HRESULT STDMETHODCALLTYPE SetFiltergraph(IGraphBuilder *pfg) override
	{
		if (!pfg) return E_POINTER;
		if (graph_) return E_UNEXPECTED;
		graph_ = NComPtr<IGraphBuilder>::Share(pfg);
		return S_OK;
	}
	HRESULT STDMETHODCALLTYPE GetFiltergraph(IGraphBuilder **ppfg) override
	{
		if (!ppfg) return E_POINTER;
		*ppfg = NComPtr<IGraphBuilder>(graph_).Detach();
		return *ppfg ? S_OK : E_UNEXPECTED;
	}
	// Looks on the filter, its pins of the type, and then downstream (or
	// upstream only, for LOOK_UPSTREAM_ONLY).
	HRESULT STDMETHODCALLTYPE FindInterface(const GUID *pCategory, const GUID *pType, IBaseFilter *pf,
		const IID &riid, void **ppint) override
	{
		if (!pf || !ppint) return E_POINTER;
		*ppint = nullptr;
		bool upstream = pCategory && *pCategory == LOOK_UPSTREAM_ONLY;
		std::deque<NComPtr<IBaseFilter>> queue;
		std::set<IBaseFilter *> seen;
		if (upstream)
		{
			for (auto &pin : Pins(pf, PINDIR_INPUT))
				if (NComPtr<IBaseFilter> next = Peer(pin.Get())) queue.push_back(next);
		}
		else
		{
			queue.push_back(NComPtr<IBaseFilter>::Share(pf));
		}
		while (!queue.empty())
		{
			NComPtr<IBaseFilter> filter = queue.front();
			queue.pop_front();
			if (!seen.insert(filter.Get()).second) continue;
			if (SUCCEEDED(filter->QueryInterface(riid, ppint))) return S_OK;
			PIN_DIRECTION onward = upstream ? PINDIR_INPUT : PINDIR_OUTPUT;
			for (auto &pin : Pins(filter.Get(), PINDIR_OUTPUT))
				if (OffersMajorType(pin.Get(), pType) && SUCCEEDED(pin->QueryInterface(riid, ppint))) return S_OK;
			for (auto &pin : Pins(filter.Get(), onward))
				if (NComPtr<IBaseFilter> next = Peer(pin.Get())) queue.push_back(next);
		}
		return E_NOINTERFACE;
	}
	HRESULT STDMETHODCALLTYPE RenderStream(const GUID *, const GUID *pType, IUnknown *pSource,
		IBaseFilter *, IBaseFilter *pfRenderer) override
	{
		if (!pSource || !pfRenderer) return E_POINTER;
		if (!graph_) return E_UNEXPECTED;
		NComPtr<IPin> in;
		for (auto &pin : Pins(pfRenderer, PINDIR_INPUT))
			if (!IsConnected(pin.Get()))
			{
				in = pin;
				break;
			}
		if (!in) return VFW_E_NOT_FOUND;
		NComPtr<IBaseFilter> source;
		if (FAILED(pSource->QueryInterface(IBaseFilter::iid, reinterpret_cast<void **>(source.Put()))))
		{
			NComPtr<IPin> pin;
			if (FAILED(pSource->QueryInterface(IPin::iid, reinterpret_cast<void **>(pin.Put())))) return E_INVALIDARG;
			return graph_->Connect(pin.Get(), in.Get());
		}
		// An unconnected pin of the type on the source or downstream of it.
		std::deque<NComPtr<IBaseFilter>> queue{source};
		std::set<IBaseFilter *> seen;
		while (!queue.empty())
		{
			NComPtr<IBaseFilter> filter = queue.front();
			queue.pop_front();
			if (!seen.insert(filter.Get()).second || filter.Get() == pfRenderer) continue;
			for (auto &pin : Pins(filter.Get(), PINDIR_OUTPUT))
			{
				if (IsConnected(pin.Get()))
				{
					if (NComPtr<IBaseFilter> next = Peer(pin.Get())) queue.push_back(next);
					continue;
				}
				if (OffersMajorType(pin.Get(), pType) && SUCCEEDED(graph_->Connect(pin.Get(), in.Get()))) return S_OK;
			}
		}
		// A pin whose stream only intermediate filters can tell (a file's bytes).
		for (auto &pin : Pins(source.Get(), PINDIR_OUTPUT))
		{
			if (IsConnected(pin.Get()) || OffersMajorType(pin.Get(), pType)) continue;
			if (SUCCEEDED(graph_->Connect(pin.Get(), in.Get()))) return S_OK;
		}
		return VFW_E_CANNOT_RENDER;
	}
	HRESULT STDMETHODCALLTYPE FindPin(IUnknown *pSource, PIN_DIRECTION pindir, const GUID *pCategory,
		const GUID *pType, BOOL fUnconnected, int num, IPin **ppPin) override
	{
		if (!pSource || !ppPin) return E_POINTER;
		*ppPin = nullptr;
		NComPtr<IBaseFilter> filter;
		if (FAILED(pSource->QueryInterface(IBaseFilter::iid, reinterpret_cast<void **>(filter.Put()))))
			return E_INVALIDARG;
		for (auto &pin : Pins(filter.Get(), pindir))
		{
			if (fUnconnected && IsConnected(pin.Get())) continue;
			if (pCategory && *pCategory != GUID_NULL)
			{
				// Only capture filters have categories, and all their pins capture.
				NComPtr<IAMStreamConfig> config;
				if (*pCategory != PIN_CATEGORY_CAPTURE ||
					FAILED(pin->QueryInterface(IAMStreamConfig::iid, reinterpret_cast<void **>(config.Put()))))
					continue;
			}
			if (!OffersMajorType(pin.Get(), pType)) continue;
			if (num-- > 0) continue;
			*ppPin = NComPtr<IPin>(pin).Detach();
			return S_OK;
		}
		return E_FAIL;
	}

private:
	NComPtr<IGraphBuilder> graph_;
};

}

HRESULT CreateCaptureGraphBuilder(const IID &riid, void **ppv)
{
	auto *builder = new (std::nothrow) CaptureGraphBuilder;
	if (!builder) return E_OUTOFMEMORY;
	HRESULT hr = builder->QueryInterface(riid, ppv);
	builder->Release();
	return hr;
}
