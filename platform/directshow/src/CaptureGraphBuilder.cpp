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
		// Whether a pin on or downstream of the source offers the type, and
		// whether the source feeds other filters already.
		bool typeSeen = false, fed = false;
		while (!queue.empty())
		{
			NComPtr<IBaseFilter> filter = queue.front();
			queue.pop_front();
			if (!seen.insert(filter.Get()).second || filter.Get() == pfRenderer) continue;
			for (auto &pin : Pins(filter.Get(), PINDIR_OUTPUT))
			{
				const bool offers = OffersMajorType(pin.Get(), pType);
				typeSeen = typeSeen || offers;
				if (IsConnected(pin.Get()))
				{
					fed = fed || filter.Get() == source.Get();
					if (NComPtr<IBaseFilter> next = Peer(pin.Get())) queue.push_back(next);
					continue;
				}
				if (offers && SUCCEEDED(graph_->Connect(pin.Get(), in.Get()))) return S_OK;
			}
		}
		// A pin whose stream only intermediate filters can tell (a file's bytes).
		bool tried = false, split = false, offered = false;
		for (auto &pin : Pins(source.Get(), PINDIR_OUTPUT))
		{
			if (IsConnected(pin.Get()) || OffersMajorType(pin.Get(), pType)) continue;
			tried = true;
			if (SUCCEEDED(graph_->Connect(pin.Get(), in.Get()))) return S_OK;
			if (!pType || offered) continue;
			HRESULT hr = SplitOffers(pin.Get(), *pType);
			split = split || SUCCEEDED(hr);
			offered = hr == S_OK;
		}
		// Bytes split into streams none of which is of the type, now or by
		// an earlier stream's connection: the source has no such stream,
		// which is not a stream that cannot be shown.
		if ((split && !offered) || (!tried && fed && !typeSeen)) return VFW_E_NOT_FOUND;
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
	// Whether the filter that splits the pin's bytes into streams offers a
	// stream of the major type: S_OK when it does, S_FALSE when it does
	// not, a failure when no filter splits them.  The filter is taken out
	// again.
	HRESULT SplitOffers(IPin *bytes, const GUID &type)
	{
		std::vector<CMediaType> offered;
		NComPtr<IEnumMediaTypes> enumerator;
		if (FAILED(bytes->EnumMediaTypes(enumerator.Put()))) return E_FAIL;
		AM_MEDIA_TYPE *mt = nullptr;
		while (enumerator->Next(1, &mt, nullptr) == S_OK)
		{
			offered.emplace_back(*mt);
			DeleteMediaType(mt);
		}
		for (IntermediateFactory factory : IntermediateFilters())
		{
			NComPtr<IBaseFilter> filter;
			if (FAILED(factory(filter.Put()))) continue;
			std::vector<NComPtr<IPin>> inputs = Pins(filter.Get(), PINDIR_INPUT);
			if (inputs.empty()) continue;
			bool accepts = false;
			for (auto &candidate : offered) accepts = accepts || inputs[0]->QueryAccept(&candidate) == S_OK;
			if (!accepts || FAILED(graph_->AddFilter(filter.Get(), u"Intermediate"))) continue;
			HRESULT hr = graph_->ConnectDirect(bytes, inputs[0].Get(), nullptr);
			if (SUCCEEDED(hr))
			{
				hr = S_FALSE;
				for (auto &pin : Pins(filter.Get(), PINDIR_OUTPUT))
					if (OffersMajorType(pin.Get(), &type)) hr = S_OK;
			}
			graph_->RemoveFilter(filter.Get());
			if (SUCCEEDED(hr)) return hr;
		}
		return E_FAIL;
	}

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
