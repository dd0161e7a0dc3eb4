/*
 * Lists capture devices or opens one as a media source, with camera or microphone chosen by the
 * caller's attributes. Both entry points clear their outputs and require a started platform before
 * they ask the back end. Listing hands back one activation object per device, while opening looks
 * up a single device by its identifier.
 */
#include "MfObjects.h"

namespace
{

// Whether the attributes ask for cameras (else microphones).
HRESULT ReadSourceType(IMFAttributes *pAttributes, bool &video)
{
	GUID sourceType = {};
	HRESULT hr = pAttributes->GetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, &sourceType);
	if (FAILED(hr)) return hr;
	video = sourceType == MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID;
	// Any other source type is refused; a missing one has already returned GetGUID's error.
	return video || sourceType == MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_AUDCAP_GUID ? S_OK : E_INVALIDARG;
}

}

HRESULT MFEnumDeviceSources(IMFAttributes *pAttributes, IMFActivate ***pppSourceActivate,
	UINT32 *pcSourceActivate) noexcept
{
	if (!pAttributes || !pppSourceActivate || !pcSourceActivate) return E_POINTER;
	*pppSourceActivate = nullptr;
	*pcSourceActivate = 0;
	if (!NMf::IsStarted()) return MF_E_PLATFORM_NOT_INITIALIZED;
	bool video = false;
	HRESULT hr = ReadSourceType(pAttributes, video);
	if (FAILED(hr)) return hr;
	std::vector<NMediaBackend::Device> devices = NMediaBackend::ListDevices(video);
	// The extra slot keeps the size above zero, so finding no devices still gives an array, with a
	// count of 0.
	auto **activates = static_cast<IMFActivate **>(CoTaskMemAlloc(sizeof(IMFActivate *) * (devices.size() + 1)));
	if (!activates) return E_OUTOFMEMORY;
	for (size_t i = 0; i < devices.size(); ++i)
	{
		hr = NMf::CreateDeviceActivate(devices[i], &activates[i]);
		if (FAILED(hr))
		{
			// Entry i failed, so only those before it are released; the caller's outputs stay null
			// and 0.
			for (size_t j = 0; j < i; ++j) activates[j]->Release();
			CoTaskMemFree(activates);
			return hr;
		}
	}
	*pppSourceActivate = activates;
	*pcSourceActivate = static_cast<UINT32>(devices.size());
	return S_OK;
}

HRESULT MFCreateDeviceSource(IMFAttributes *pAttributes, IMFMediaSource **ppSource) noexcept
{
	if (!pAttributes || !ppSource) return E_POINTER;
	*ppSource = nullptr;
	if (!NMf::IsStarted()) return MF_E_PLATFORM_NOT_INITIALIZED;
	bool video = false;
	HRESULT hr = ReadSourceType(pAttributes, video);
	if (FAILED(hr)) return hr;
	LPWSTR id = nullptr;
	UINT32 length = 0;
	hr = pAttributes->GetAllocatedString(video ? MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK
											   : MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_AUDCAP_ENDPOINT_ID,
		&id, &length);
	if (FAILED(hr)) return hr;
	NMediaBackend::Device device;
	// The identifier is copied by its length, so id can be freed whether or not a device matches.
	bool found = NMediaBackend::FindDevice(video, std::u16string(id, length), device);
	CoTaskMemFree(id);
	if (!found) return MF_E_NOT_FOUND;
	return NMf::CreateDeviceMediaSource(device, ppSource);
}
