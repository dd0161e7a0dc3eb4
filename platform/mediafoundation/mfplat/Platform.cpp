/*
 * Counts how often the platform was started and hands out the objects through which callers reach
 * media sources. MFStartup and MFShutdown move the shared count, IsStarted reads it, and the
 * source resolver opens nothing while it is zero. A resolver turns a URL into a source at once,
 * while a device activate keeps a device description and makes the source when ActivateObject is
 * called.
 */
#include "MfObjects.h"

#include <atomic>

namespace NMf
{

namespace
{

std::atomic<int> startups{0};

class SourceResolver : public NComObject<IMFSourceResolver>
{
public:
	HRESULT CreateObjectFromURL(LPCWSTR pwszURL, DWORD dwFlags, IUnknown *, MF_OBJECT_TYPE *pObjectType,
		IUnknown **ppObject) override
	{
		if (!pwszURL || !pObjectType || !ppObject) return E_POINTER;
		*ppObject = nullptr;
		*pObjectType = MF_OBJECT_INVALID;
		// The resolver makes media sources and nothing else, so a call without this flag is
		// refused before a source is opened.
		if (!(dwFlags & MF_RESOLUTION_MEDIASOURCE)) return E_INVALIDARG;
		if (!IsStarted()) return MF_E_PLATFORM_NOT_INITIALIZED;
		IMFMediaSource *source = nullptr;
		HRESULT hr = CreateFileMediaSource(NWinUtf8(pwszURL), &source);
		if (FAILED(hr)) return hr;
		*ppObject = source;
		*pObjectType = MF_OBJECT_MEDIASOURCE;
		return S_OK;
	}
};

class DeviceActivate : public Attributes<IMFActivate>
{
public:
	explicit DeviceActivate(NMediaBackend::Device device) : device_(std::move(device)) {}

	HRESULT ActivateObject(const IID &riid, void **ppv) override
	{
		if (!ppv) return E_POINTER;
		NComPtr<IMFMediaSource> source;
		// Each call makes a new source from device_ and keeps none, which leaves ShutdownObject
		// and DetachObject with no source to act on. The caller gets the reference that
		// QueryInterface takes.
		HRESULT hr = CreateDeviceMediaSource(device_, source.Put());
		if (FAILED(hr)) return hr;
		return source->QueryInterface(riid, ppv);
	}
	HRESULT ShutdownObject() override { return S_OK; }
	HRESULT DetachObject() override { return S_OK; }

private:
	NMediaBackend::Device device_;
};

}

bool IsStarted()
{
	return startups.load() > 0;
}


HRESULT CreateDeviceActivate(const NMediaBackend::Device &device, IMFActivate **ppActivate)
{
	NComPtr<DeviceActivate> activate(new (std::nothrow) DeviceActivate(device));
	if (!activate) return E_OUTOFMEMORY;
	activate->SetString(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, device.name.c_str());
	activate->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, device.video ? MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID
																	   : MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_AUDCAP_GUID);
	activate->SetString(device.video ? MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK
									 : MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_AUDCAP_ENDPOINT_ID,
		device.id.c_str());
	*ppActivate = activate.Detach();
	return S_OK;
}

}

HRESULT MFStartup(ULONG Version, DWORD) noexcept
{
	if (Version != MF_VERSION) return (HRESULT)0xC00D36E3; // MF_E_BAD_STARTUP_VERSION
	++NMf::startups;
	return S_OK;
}

HRESULT MFShutdown(void) noexcept
{
	int current = NMf::startups.load();
	// A failed exchange reloads current, so the loop retries with the latest count and stops at
	// zero: from a count of 1, two calls leave 0, not -1.
	while (current > 0 && !NMf::startups.compare_exchange_weak(current, current - 1)) {}
	return S_OK;
}

HRESULT MFCreateSourceResolver(IMFSourceResolver **ppISourceResolver) noexcept
{
	if (!ppISourceResolver) return E_POINTER;
	*ppISourceResolver = new (std::nothrow) NMf::SourceResolver;
	return *ppISourceResolver ? S_OK : E_OUTOFMEMORY;
}
