/*
 * Lets callers walk a filter's pins or a pin's media types through the COM enumerator interfaces.
 * Each enumerator keeps its own list and position, so later changes to the source do not show, and
 * clones move independently.
 */
#ifndef N_DIRECT_SHOW_ENUMERATORS_H_INCLUDED
#define N_DIRECT_SHOW_ENUMERATORS_H_INCLUDED

// Enumerators over a snapshot taken when they are made.

#include "NDirectShowBaseClasses.h"

#include <new>

class PinEnumerator final : public NComObject<IEnumPins>
{
public:
	explicit PinEnumerator(std::vector<IPin *> pins) : pins_(std::move(pins))
	{
		// The snapshot holds a reference to each pin until the destructor releases it; Next adds
		// another for the caller.
		for (IPin *pin : pins_) pin->AddRef();
	}
	HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin **ppPins, ULONG *pFetched) override
	{
		if (!ppPins) return E_POINTER;
		ULONG fetched = 0;
		while (fetched < count && next_ < pins_.size())
		{
			ppPins[fetched] = pins_[next_++];
			ppPins[fetched++]->AddRef();
		}
		if (pFetched) *pFetched = fetched;
		// S_FALSE means fewer than asked for, so callers go by the fetched count: asking for 3
		// with 2 left stores 2.
		return fetched == count ? S_OK : S_FALSE;
	}
	HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
	{
		next_ += count;
		return next_ <= pins_.size() ? S_OK : S_FALSE;
	}
	HRESULT STDMETHODCALLTYPE Reset() override
	{
		next_ = 0;
		return S_OK;
	}
	HRESULT STDMETHODCALLTYPE Clone(IEnumPins **ppEnum) override
	{
		if (!ppEnum) return E_POINTER;
		// The constructor takes the copy's own references, so either enumerator may go first.
		auto *copy = new (std::nothrow) PinEnumerator(pins_);
		if (!copy) return E_OUTOFMEMORY;
		copy->next_ = next_;
		*ppEnum = copy;
		return S_OK;
	}

private:
	~PinEnumerator() override
	{
		for (IPin *pin : pins_) pin->Release();
	}
	std::vector<IPin *> pins_;
	size_t next_ = 0;
};

class MediaTypeEnumerator final : public NComObject<IEnumMediaTypes>
{
public:
	explicit MediaTypeEnumerator(std::vector<CMediaType> types) : types_(std::move(types)) {}
	HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE **ppTypes, ULONG *pFetched) override
	{
		if (!ppTypes) return E_POINTER;
		ULONG fetched = 0;
		while (fetched < count && next_ < types_.size())
		{
			AM_MEDIA_TYPE *type = CreateMediaType(&types_[next_]);
			// The position moves only after a successful copy, so a type that could not be
			// allocated is offered again by the next call.
			if (!type) break;
			++next_;
			// The caller owns this copy and frees it with DeleteMediaType.
			ppTypes[fetched++] = type;
		}
		if (pFetched) *pFetched = fetched;
		return fetched == count ? S_OK : S_FALSE;
	}
	HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
	{
		next_ += count;
		return next_ <= types_.size() ? S_OK : S_FALSE;
	}
	HRESULT STDMETHODCALLTYPE Reset() override
	{
		next_ = 0;
		return S_OK;
	}
	HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes **ppEnum) override
	{
		if (!ppEnum) return E_POINTER;
		auto *copy = new (std::nothrow) MediaTypeEnumerator(types_);
		if (!copy) return E_OUTOFMEMORY;
		copy->next_ = next_;
		*ppEnum = copy;
		return S_OK;
	}

private:
	std::vector<CMediaType> types_;
	size_t next_ = 0;
};

#endif
