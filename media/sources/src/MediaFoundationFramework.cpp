/*
 * Binds the Media Foundation libraries at run time and uses them to list capture devices and to
 * open device and file sources. Create calls Init, which fills the two global function tables,
 * loads the error texts, starts the device notification and finally calls MFStartup; the
 * destructor goes by the flags and handles to see how far that came. GetDevices describes each
 * device by id and name, and the native IMFMediaSource is made later by CreateNativeSource. Those
 * calls go through the same tables, so a framework must have been set up first.
 */
#include "MediaFoundationFramework.h"
#include "MediaFoundationDeviceMonitor.h"
#include "MediaFoundationErrors.h"

#include <NDll.h>
#include <NErrors.h>
#include <NMemory.h>
#include <NScoped.hpp>
#include <NStrings.h>

#include <string>

// Global because the source classes below call through these tables without going through a
// framework object.
MediaFoundationPlatformProcs mfplatProcs;
MediaFoundationProcs mfProcs;

namespace
{

// Init passes each table as a plain array of pointers, so a member without a matching symbol would
// shift or miss its address.
static_assert(sizeof(MediaFoundationPlatformProcs) == 11 * sizeof(void *), "one pointer per bound function");
static_assert(sizeof(MediaFoundationProcs) == 5 * sizeof(void *), "one pointer per bound function");

// The order must be that of the members of MediaFoundationPlatformProcs, since the binder sees
// only void pointers. The entry marked NTrue may be missing without the binding failing; Init
// tests its pointer separately.
const NDynamicBindingsSymbolW mfplatSymbols[] = {
	{u"MFStartup", NFalse},
	{u"MFShutdown", NFalse},
	{u"MFCreateAttributes", NFalse},
	{u"MFCreateMediaType", NFalse},
	{u"MFCreateSourceResolver", NTrue},
	{u"MFAllocateWorkQueue", NFalse},
	{u"MFCreateEventQueue", NFalse},
	{u"MFCreateAsyncResult", NFalse},
	{u"MFUnlockWorkQueue", NFalse},
	{u"MFPutWorkItem", NFalse},
	{u"MFInvokeCallback", NFalse},
};

// Same rule for MediaFoundationProcs: swapped entries would pass the size check above and call the
// wrong function.
const NDynamicBindingsSymbolW mfSymbols[] = {
	{u"MFEnumDeviceSources", NFalse},
	{u"MFCreateDeviceSource", NFalse},
	{u"MFCreateMediaSession", NFalse},
	{u"MFCreateTopology", NFalse},
	{u"MFCreateTopologyNode", NFalse},
};

// The folder of the library holding this code.
NResult OwnDirectory(std::u16string &directory)
{
	NWChar *fileName = nullptr;
	N_CHECK(NDllGetFileNameOfAddressW(reinterpret_cast<const void *>(&MediaFoundationFramework::Create), &fileName));
	directory = fileName;
	NFree(fileName);
	// Keeps what stands before the last slash: "a/b/kit.dll" gives "a/b", and a name without a
	// slash gives an empty folder.
	size_t slash = directory.rfind(u'/');
	directory.resize(slash == std::u16string::npos ? 0 : slash);
	return N_OK;
}

// Reads a string attribute of an activation object.
NResult ReadActivateString(IMFActivate *activate, const GUID &key, std::u16string &value)
{
	LPWSTR text = nullptr;
	UINT32 length = 0;
	HRESULT hr = activate->GetAllocatedString(key, &text, &length);
	if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at IMFActivate::GetAllocatedString");
	try
	{
		// The assignment can throw, so the system's string is freed on both paths.
		value.assign(text, length);
	}
	catch (const std::bad_alloc &)
	{
		CoTaskMemFree(text);
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	CoTaskMemFree(text);
	return N_OK;
}

// Owns what MFEnumDeviceSources returns, a reference to each object and the block of pointers, so
// that an early return from GetDevices releases both.
struct ActivateArray
{
	IMFActivate **activates = nullptr;
	UINT32 count = 0;
	~ActivateArray()
	{
		for (UINT32 i = 0; i < count; ++i) activates[i]->Release();
		CoTaskMemFree(activates);
	}
};

// Owns the sources made so far until GetDevices hands over the block; a failure halfway deletes
// them. The block comes from NAlloc because it is itself passed to the caller.
struct SourceArray
{
	IMediaSource **sources = nullptr;
	NInt count = 0;
	NInt capacity = 0;
	~SourceArray()
	{
		for (NInt i = 0; i < count; ++i) delete sources[i];
		NFree(sources);
	}
	// Takes the source in any case: when the array cannot grow, the source is deleted and the old
	// entries stay. The capacity goes 16, 32, 64 and so on.
	NResult Append(IMediaSource *source)
	{
		if (count == capacity)
		{
			NInt newCapacity = capacity ? capacity * 2 : 16;
			void *block = nullptr;
			NResult result = NAlloc(sizeof(IMediaSource *) * static_cast<size_t>(newCapacity), &block);
			if (result < 0)
			{
				delete source;
				return NPassError(result);
			}
			auto *grown = static_cast<IMediaSource **>(block);
			for (NInt i = 0; i < count; ++i) grown[i] = sources[i];
			NFree(sources);
			sources = grown;
			capacity = newCapacity;
		}
		sources[count++] = source;
		return N_OK;
	}
};

}

NResult MediaFoundationFramework::Create(const NWChar *szDirectory, IMediaFramework **ppFramework)
{
	N_CHECK_NULL(ppFramework);
	*ppFramework = nullptr;
	auto *framework = new (std::nothrow) MediaFoundationFramework;
	if (!framework) return NSetError(N_E_OUT_OF_MEMORY);
	bool available = false;
	NResult result = framework->Init(szDirectory, &available);
	// There are three outcomes: an error, N_OK with a framework, and N_OK with a null pointer when
	// Media Foundation is not available. Callers have to test the pointer as well as the result.
	if (result < 0 || !available)
	{
		// The destructor undoes the steps Init had completed.
		delete framework;
		return result < 0 ? result : N_OK;
	}
	*ppFramework = framework;
	return N_OK;
}

NResult MediaFoundationFramework::Init(const NWChar *szDirectory, bool *pAvailable)
{
	std::u16string directory;
	if (szDirectory) directory = szDirectory;
	else N_CHECK(OwnDirectory(directory));
	N_CHECK(NDynamicBindingsCreate(&bindings_));
	NBool bound = NFalse;
	N_CHECK(NDynamicBindingsTryAddW(bindings_, u"mfplat", directory.c_str(), mfplatSymbols,
		static_cast<NInt>(std::size(mfplatSymbols)), reinterpret_cast<void **>(&mfplatProcs), &bound));
	// A library without MFCreateSourceResolver counts as absent too, since file sources are opened
	// through it.
	if (!bound || !mfplatProcs.MFCreateSourceResolver)
	{
		// Without the framework the kit works with the other one alone.
		NErrorClear();
		return N_OK;
	}
	// From here on the framework counts as present, and anything missing is an error rather than a
	// quiet N_OK.
	N_CHECK(NDynamicBindingsAddW(bindings_, u"mf", directory.c_str(), mfSymbols,
		static_cast<NInt>(std::size(mfSymbols)), reinterpret_cast<void **>(&mfProcs)));
	std::u16string errorLibrary = directory + u"/mferror.dll";
	// Loaded as data, which is enough for FormatMessageW to read its message table; none of its
	// code is run.
	errorModule_ = LoadLibraryExW(errorLibrary.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
	if (!errorModule_) return NSetError(N_E_FAILED, "Could not load mferror.dll");
	MediaFoundationSetErrorModule(errorModule_);
	N_CHECK(MediaFoundationStartDeviceNotification());
	// This flag and started_ are set only after their step has succeeded, so the destructor does
	// not undo a step that failed.
	notificationRunning_ = true;
	HRESULT hr = mfplatProcs.MFStartup(MF_VERSION, MFSTARTUP_FULL);
	if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at MFStartup");
	started_ = true;
	*pAvailable = true;
	return N_OK;
}

MediaFoundationFramework::~MediaFoundationFramework()
{
	// This also runs after a failed Init, when the error that Create returns is already recorded.
	NKeptError kept;
	if (started_)
	{
		HRESULT hr = mfplatProcs.MFShutdown();
		if (FAILED(hr))
		{
			NErrorSuppress(MediaFoundationSetError(hr, u"   at MFShutdown"));
			// When the shutdown fails nothing further is undone: the libraries stay loaded and the
			// notification thread goes on.
			return;
		}
	}
	if (notificationRunning_) MediaFoundationStopDeviceNotification();
	if (bindings_) NObjectFree(bindings_);
	if (errorModule_)
	{
		// Withdrawn before the library is freed; otherwise MediaFoundationSetError could look up a
		// text in an unloaded module.
		MediaFoundationSetErrorModule(nullptr);
		FreeLibrary(errorModule_);
	}
}

NResult MediaFoundationFramework::GetDevices(NMediaType mediaType, NUInt32, IMediaSource ***parSources, NInt *pCount)
{
	N_CHECK_NULL(parSources);
	N_CHECK_NULL(pCount);
	*parSources = nullptr;
	*pCount = 0;
	// Any other media type than nmtVideo is treated as audio here.
	bool video = mediaType == nmtVideo;
	NComPtr<IMFAttributes> attributes;
	HRESULT hr = mfplatProcs.MFCreateAttributes(attributes.Put(), 1);
	if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at MFCreateAttributes");
	hr = attributes->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE,
		video ? MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID : MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_AUDCAP_GUID);
	if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at IMFAttributes::SetGUID");
	ActivateArray activates;
	hr = mfProcs.MFEnumDeviceSources(attributes.Get(), &activates.activates, &activates.count);
	if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at MFEnumDeviceSources");
	SourceArray sources;
	for (UINT32 i = 0; i < activates.count; ++i)
	{
		std::u16string name, id;
		N_CHECK(ReadActivateString(activates.activates[i], MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, name));
		// Broadcast tuners are no cameras.
		if (name.find(u" BDA ") != std::u16string::npos) continue;
		// The id is the symbolic link of a camera or the endpoint id of a sound device.
		// CreateNativeSource sets the same attribute to find the device again, so the two choices
		// must agree.
		N_CHECK(ReadActivateString(activates.activates[i],
			video ? MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK
				  : MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_AUDCAP_ENDPOINT_ID,
			id));
		IMediaSource *source = nullptr;
		N_CHECK(NWindowsMediaSourceBase::Create<MediaFoundationDeviceSource>(id.c_str(), name.c_str(), nullptr, nullptr,
			this, &source));
		// Append has taken the source even if it fails, so there is nothing to delete here.
		N_CHECK(sources.Append(source));
	}
	*parSources = sources.sources;
	*pCount = sources.count;
	// Emptied so that the destructor does not delete what the caller now owns. Without devices the
	// caller gets a null array and a count of 0.
	sources.sources = nullptr;
	sources.count = 0;
	return N_OK;
}

NResult MediaFoundationFramework::CreateSourceFromFileA(const NAChar *szFileName, NUInt32 flags, IMediaSource **ppSource)
{
	return NWithWideText(szFileName, [&](const NWChar *wide) { return CreateSourceFromFileW(wide, flags, ppSource); });
}

NResult MediaFoundationFramework::CreateSourceFromFileW(const NWChar *szFileName, NUInt32, IMediaSource **ppSource)
{
	N_CHECK_NULL(ppSource);
	// The name is only passed on to the source; the resolver in CreateNativeSource is what opens
	// the file.
	return NWindowsMediaSourceBase::Create<MediaFoundationFileSource>(nullptr, nullptr, szFileName, nullptr, this,
		ppSource);
}

NResult MediaFoundationFramework::CreateSourceFromUrlA(const NAChar *szUrl, NUInt32 flags, IMediaSource **ppSource)
{
	return NWithWideText(szUrl, [&](const NWChar *wide) { return CreateSourceFromUrlW(wide, flags, ppSource); });
}

NResult MediaFoundationFramework::CreateSourceFromUrlW(const NWChar *, NUInt32, IMediaSource **ppSource)
{
	N_CHECK_NULL(ppSource);
	*ppSource = nullptr;
	NBool supported = NFalse;
	// The answer is NFalse for now, so a URL is refused here whatever it contains, and *ppSource
	// stays null.
	N_CHECK(IsUrlSupported(&supported));
	if (!supported) return NSetError(N_E_NOT_SUPPORTED, "Source creation from Url is not supported by Media Foundation");
	return NSetError(N_E_NOT_SUPPORTED);
}

NResult MediaFoundationFramework::IsUrlSupported(NBool *pResult)
{
	N_CHECK_NULL(pResult);
	*pResult = NFalse;
	return N_OK;
}

NResult MediaFoundationFileSource::Clone(IMediaSource **ppSource)
{
	N_CHECK_NULL(ppSource);
	return CreateCopy<MediaFoundationFileSource>(*this, ppSource);
}

NResult MediaFoundationFileSource::CreateNativeSource(void *, NMediaTypes, void **ppNode)
{
	if (!ppNode) return NSetError(N_E_ARGUMENT, "ppNode is invalid", "ppNode");
	*ppNode = nullptr;
	NComPtr<IMFSourceResolver> resolver;
	HRESULT hr = mfplatProcs.MFCreateSourceResolver(resolver.Put());
	if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at MFCreateSourceResolver");
	MF_OBJECT_TYPE type = MF_OBJECT_INVALID;
	NComPtr<IUnknown> object;
	// The call returns when the source has been resolved, so a slow file or share holds up the
	// calling thread.
	hr = resolver->CreateObjectFromURL(FileName()->c_str(), MF_RESOLUTION_MEDIASOURCE, nullptr, &type, object.Put());
	if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at IMFSourceResolver::CreateObjectFromURL");
	NComPtr<IMFMediaSource> source;
	// The resolver returns a plain IUnknown. The caller gets the IMFMediaSource pointer as void,
	// with a reference it has to release, and must cast it back to exactly that type.
	hr = object.As(source);
	if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at IUnknown::QueryInterface");
	*ppNode = source.Detach();
	return N_OK;
}

NResult MediaFoundationDeviceSource::Clone(IMediaSource **ppSource)
{
	N_CHECK_NULL(ppSource);
	return CreateCopy<MediaFoundationDeviceSource>(*this, ppSource);
}

NResult MediaFoundationDeviceSource::CreateNativeSource(void *, NMediaTypes mediaTypes, void **ppNode)
{
	if (!ppNode) return NSetError(N_E_ARGUMENT, "ppNode is invalid", "ppNode");
	*ppNode = nullptr;
	// One device source gives either sound or pictures, so a request for both at once is refused.
	if (mediaTypes != nmtAudio && mediaTypes != nmtVideo) return NSetError(N_E_NOT_IMPLEMENTED);
	bool video = mediaTypes == nmtVideo;
	NComPtr<IMFAttributes> attributes;
	HRESULT hr = mfplatProcs.MFCreateAttributes(attributes.Put(), 2);
	if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at MFCreateAttributes");
	hr = attributes->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE,
		video ? MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID : MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_AUDCAP_GUID);
	if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at IMFAttributes::SetGUID");
	hr = attributes->SetString(video ? MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK
									 : MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_AUDCAP_ENDPOINT_ID,
		DeviceId()->c_str());
	if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at IMFAttributes::SetString");
	NComPtr<IMFMediaSource> source;
	// The device is found by the two attributes set above, its kind and its id; the reference goes
	// to the caller as for a file source.
	hr = mfProcs.MFCreateDeviceSource(attributes.Get(), source.Put());
	if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at MFCreateDeviceSource");
	*ppNode = source.Detach();
	return N_OK;
}
