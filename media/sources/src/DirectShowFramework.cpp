/*
 * Opens media through DirectShow: it lists capture devices, makes file, URL and device sources,
 * and lets each source add its own filter to a graph. Device listing runs on one worker thread
 * whose state sits in a process-wide record: GetDevices fills in a request there, sets the request
 * event and blocks until the worker sets done. Init builds that machinery and the destructor takes
 * it down, also when Init got only part of the way. A source is given the filter graph later, as
 * the context of CreateNativeSource, and hands back the filter it added.
 */
#include "DirectShowFramework.h"
#include "DirectShowErrors.h"
#include "DirectShowReader.h"

#include <NExternalErrors.h>
#include <NObject.h>
#include <NPlatformUser32.h>
#include <NScoped.hpp>
#include <NThreads.h>

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

namespace
{

// The enumeration machinery is process-wide: one framework at a time.
struct Enumeration
{
	// Serialises GetDevices calls: the fields below hold one request, and a second caller must not
	// overwrite them before done is set.
	std::mutex lock;
	HNSyncEvent started = nullptr;
	HNSyncEvent request = nullptr;
	HNSyncEvent done = nullptr;
	HNThread thread = nullptr;
	// Set before request, so that the woken worker can tell a shutdown from a listing.
	std::atomic<bool> stop{false};
	NMediaType mediaType = nmtVideo;
	IMediaFramework *framework = nullptr;
	// These point at the caller's own variables and are good only while GetDevices blocks on done.
	IMediaSource ***parSources = nullptr;
	NInt *pCount = nullptr;
	NResult errorCode = 0;
	// Errors belong to the thread that set them, so the worker's error travels to the caller
	// through this handle.
	HNError error = nullptr;
	bool classRegistered = false;
	HINSTANCE instance = nullptr;
};

Enumeration enumeration;

// Runs on the worker: takes the thread's current error and parks it with its code, freeing one
// that nobody collected.
NResult StoreThreadError(NResult result)
{
	enumeration.errorCode = result;
	if (enumeration.error) NObjectFree(enumeration.error);
	enumeration.error = NErrorRelease();
	return result;
}

// Collects one source per device and publishes the array only when the whole listing succeeded.
// After a failure the sources made so far are deleted, and the caller's variables stay null and 0
// as GetDevices set them. A category without devices yields S_FALSE and no enumerator, so the loop
// is skipped and the list is empty, without an error.
NResult Enumerate(ICreateDevEnum *devices)
{
	const CLSID &category =
		enumeration.mediaType == nmtVideo ? CLSID_VideoInputDeviceCategory : CLSID_AudioInputDeviceCategory;
	NComPtr<IEnumMoniker> monikers;
	HRESULT hr = devices->CreateClassEnumerator(category, monikers.Put(), 0);
	if (FAILED(hr)) return DirectShowSetError(hr, nullptr, u"   at ICreateDevEnum::CreateClassEnumerator");
	std::vector<IMediaSource *> sources;
	NResult result = N_OK;
	while (hr == S_OK && monikers)
	{
		NComPtr<IMoniker> moniker;
		hr = monikers->Next(1, moniker.Put(), nullptr);
		if (FAILED(hr))
		{
			result = DirectShowSetError(hr, nullptr, u"   at IEnumMoniker::Next");
			break;
		}
		// S_FALSE marks the end of the monikers and is no error.
		if (hr != S_OK) break;
		LPOLESTR displayName = nullptr;
		hr = moniker->GetDisplayName(nullptr, nullptr, &displayName);
		if (FAILED(hr))
		{
			result = DirectShowSetError(hr, nullptr, u"   at IMoniker::GetDisplayName");
			break;
		}
		// displayName belongs to the COM task allocator, so every way out of this iteration from
		// here on has to free it.
		NComPtr<IPropertyBag> bag;
		hr = moniker->BindToStorage(nullptr, nullptr, IPropertyBag::iid, reinterpret_cast<void **>(bag.Put()));
		if (FAILED(hr))
		{
			CoTaskMemFree(displayName);
			result = DirectShowSetError(hr, nullptr, u"   at IMoniker::BindToStorage");
			break;
		}
		VARIANT name;
		VariantInit(&name);
		// A device whose friendly name cannot be read is left out and the listing goes on; a name
		// that is not a string fails the whole listing.
		HRESULT read = bag->Read(u"FriendlyName", &name, nullptr);
		if (SUCCEEDED(read))
		{
			if (name.vt != VT_BSTR) result = NSetError(N_E_FAILED, "Retrieved FriendlyName value is not VT_BSTR");
			else
			{
				IMediaSource *source = nullptr;
				result = NWindowsMediaSourceBase::Create<DirectShowDeviceSource>(displayName, name.pwszVal, nullptr,
					nullptr, enumeration.framework, &source);
				if (result >= 0)
				{
					try
					{
						// Making room may throw, and the source has no owner until it is in the
						// vector, so the handler deletes it.
						if (sources.size() == sources.capacity()) sources.reserve(sources.size() + 16);
						sources.push_back(source);
					}
					catch (...)
					{
						delete source;
						result = NSetError(N_E_OUT_OF_MEMORY);
					}
				}
			}
		}
		HRESULT cleared = VariantClear(&name);
		if (FAILED(cleared))
		{
			// result may already carry an error; keeping it stops this report from replacing it.
			NKeptError kept;
			DirectShowReport(DirectShowSetError(cleared, nullptr, u"   at VariantClear"));
		}
		CoTaskMemFree(displayName);
		if (result < 0) break;
		// hr steers the loop condition: a success code other than S_OK from the binding above must
		// not end the listing.
		hr = S_OK;
	}
	IMediaSource **array = nullptr;
	if (result >= 0 && !sources.empty())
		result = NAlloc(sources.size() * sizeof(IMediaSource *), reinterpret_cast<void **>(&array));
	if (result < 0)
	{
		for (IMediaSource *source : sources) delete source;
		return result;
	}
	// Nothing can fail from here on, so ownership of the sources passes to the caller's array in
	// one go.
	for (size_t i = 0; i < sources.size(); ++i) array[i] = sources[i];
	*enumeration.parSources = array;
	*enumeration.pCount = static_cast<NInt>(sources.size());
	return N_OK;
}

// Keeps COM up from Init to FreeEnumeration and serves one request per turn. started is set even
// when COM or the device enumerator failed, because Init waits for it before reading errorCode.
void *EnumerationThread(void *)
{
	NComPtr<ICreateDevEnum> devices;
	HRESULT hr = CoInitializeEx(nullptr, 4);
	bool comUp = SUCCEEDED(hr);
	if (FAILED(hr)) StoreThreadError(DirectShowSetError(hr, nullptr, u"   at CoInitializeEx"));
	else
	{
		hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, ICreateDevEnum::iid,
			reinterpret_cast<void **>(devices.Put()));
		if (FAILED(hr)) StoreThreadError(DirectShowSetError(hr, nullptr, u"   at CoCreateInstance"));
	}
	NSyncEventSet(enumeration.started);
	for (;;)
	{
		NWaitObjectWaitFor(enumeration.request);
		if (enumeration.stop) break;
		NResult result = devices ? Enumerate(devices.Get()) : enumeration.errorCode;
		if (result < 0 && devices) StoreThreadError(result);
		NSyncEventSet(enumeration.done);
	}
	// The enumerator has to be released while COM is still up, hence ahead of CoUninitialize,
	// which balances only a CoInitializeEx that succeeded.
	devices = {};
	if (comUp) CoUninitialize();
	return nullptr;
}

// Registers the window class for the module that holds WindowProc. The allocation base of an
// address inside a loaded module is that module's HINSTANCE, so this works in an executable and in
// a library alike.
NResult RegisterReaderClass()
{
	MEMORY_BASIC_INFORMATION memory;
	if (VirtualQuery(reinterpret_cast<const void *>(&DirectShowReader::WindowProc), &memory, sizeof memory) <
		sizeof memory)
		return NSetError(N_E_FAILED, "Call of VirtualQuery failed");
	enumeration.instance = static_cast<HINSTANCE>(memory.AllocationBase);
	WNDCLASSEXW windowClass = {};
	windowClass.cbSize = sizeof windowClass;
	windowClass.lpfnWndProc = DirectShowReader::WindowProc;
	windowClass.hInstance = enumeration.instance;
	windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(6));
	windowClass.lpszClassName = DirectShowReaderManagerClass;
	if (!RegisterClassExW(&windowClass))
		return NErrorSetWin32W(GetLastError(), nullptr, nullptr, u"   at RegisterClassExW", NFalse);
	enumeration.classRegistered = true;
	return N_OK;
}

// Undoes Init from whatever point it reached, freeing each part only if it is there. The worker
// goes first, since it waits on the events freed below. stop and errorCode return to their initial
// values so that a later framework can start afresh.
void FreeEnumeration()
{
	if (enumeration.thread)
	{
		enumeration.stop = true;
		NSyncEventSet(enumeration.request);
		DirectShowReport(NThreadJoin(enumeration.thread));
		NObjectFree(enumeration.thread);
		enumeration.thread = nullptr;
	}
	// UnregisterClassW fails while a window of the class still exists; that is reported and the
	// cleanup goes on.
	if (enumeration.classRegistered && !UnregisterClassW(DirectShowReaderManagerClass, enumeration.instance))
		DirectShowReport(NErrorSetWin32W(GetLastError(), nullptr, nullptr, u"   at UnregisterClassW", NFalse));
	enumeration.classRegistered = false;
	for (HNSyncEvent *event : {&enumeration.started, &enumeration.request, &enumeration.done})
	{
		if (*event) NObjectFree(*event);
		*event = nullptr;
	}
	if (enumeration.error) NObjectFree(enumeration.error);
	enumeration.error = nullptr;
	enumeration.errorCode = 0;
	enumeration.stop = false;
}

// Shared by the Clone methods: the template argument fixes the concrete class of the copy, which
// the base reference does not name.
template <typename Source>
NResult CopyOf(const NWindowsMediaSourceBase &source, IMediaSource **ppSource)
{
	N_CHECK_NULL(ppSource);
	return NWindowsMediaSourceBase::CreateCopy<Source>(source, ppSource);
}

}

HINSTANCE DirectShowReaderManagerInstance()
{
	return enumeration.instance;
}

// On failure the half-built framework is deleted; its destructor keeps the current error, so the
// reason Init gave survives.
NResult DirectShowFrameworkCreate(IMediaFramework **ppFramework)
{
	N_CHECK_NULL(ppFramework);
	*ppFramework = nullptr;
	auto *framework = new (std::nothrow) DirectShowFramework;
	if (!framework) return NSetError(N_E_OUT_OF_MEMORY);
	NResult result = framework->Init();
	if (result < 0)
	{
		delete framework;
		return result;
	}
	*ppFramework = framework;
	return N_OK;
}

NResult DirectShowFramework::Init()
{
	// A started event marks a framework in being. A refused second one returns before initialised_
	// is set, so its destructor leaves the first one's machinery alone.
	if (enumeration.started || enumeration.thread)
		return NSetError(N_E_INVALID_OPERATION, "Only one DirectShow framework may exist at a time");
	// Set ahead of the first resource, so that the destructor cleans up after a failure in any
	// step below.
	initialised_ = true;
	N_CHECK(NSyncEventCreate(NTrue, NFalse, &enumeration.started));
	N_CHECK(NSyncEventCreate(NFalse, NFalse, &enumeration.request));
	N_CHECK(NSyncEventCreate(NFalse, NFalse, &enumeration.done));
	N_CHECK(RegisterReaderClass());
	N_CHECK(NThreadCreate(EnumerationThread, nullptr, &enumeration.thread));
	N_CHECK(NWaitObjectWaitFor(enumeration.started));
	if (enumeration.errorCode < 0)
	{
		// Sets the worker's error again on this thread, where the caller looks for it. The handle
		// is then dropped, so FreeEnumeration does not free it.
		NErrorSetAgain(enumeration.error);
		enumeration.error = nullptr;
		return enumeration.errorCode;
	}
	return N_OK;
}

DirectShowFramework::~DirectShowFramework()
{
	if (!initialised_) return;
	NKeptError kept;
	FreeEnumeration();
}

// Asks the worker for one listing and blocks until it answers. Enumerate tests for nmtVideo alone,
// so any other media type lists audio devices.
NResult DirectShowFramework::GetDevices(NMediaType mediaType, NUInt32, IMediaSource ***parSources, NInt *pCount)
{
	N_CHECK_NULL(parSources);
	N_CHECK_NULL(pCount);
	*parSources = nullptr;
	*pCount = 0;
	std::lock_guard<std::mutex> lock(enumeration.lock);
	enumeration.mediaType = mediaType;
	enumeration.framework = this;
	enumeration.parSources = parSources;
	enumeration.pCount = pCount;
	// Clears the code of an earlier request, since the worker stores one only on failure.
	enumeration.errorCode = 0;
	N_CHECK(NSyncEventSet(enumeration.request));
	N_CHECK(NWaitObjectWaitFor(enumeration.done));
	if (enumeration.errorCode < 0)
	{
		*parSources = nullptr;
		*pCount = 0;
		NResult result = enumeration.errorCode;
		NErrorSetAgain(enumeration.error);
		enumeration.error = nullptr;
		enumeration.errorCode = 0;
		return result;
	}
	return N_OK;
}

NResult DirectShowFramework::CreateSourceFromFileA(const NAChar *szFileName, NUInt32 flags, IMediaSource **ppSource)
{
	return NWithWideText(szFileName, [&](const NWChar *wide) { return CreateSourceFromFileW(wide, flags, ppSource); });
}

NResult DirectShowFramework::CreateSourceFromFileW(const NWChar *szFileName, NUInt32, IMediaSource **ppSource)
{
	N_CHECK_NULL(ppSource);
	return NWindowsMediaSourceBase::Create<DirectShowFileSource>(nullptr, nullptr, szFileName, nullptr, this, ppSource);
}

NResult DirectShowFramework::CreateSourceFromUrlA(const NAChar *szUrl, NUInt32 flags, IMediaSource **ppSource)
{
	return NWithWideText(szUrl, [&](const NWChar *wide) { return CreateSourceFromUrlW(wide, flags, ppSource); });
}

NResult DirectShowFramework::CreateSourceFromUrlW(const NWChar *szUrl, NUInt32, IMediaSource **ppSource)
{
	N_CHECK_NULL(ppSource);
	return NWindowsMediaSourceBase::Create<DirectShowUrlSource>(nullptr, nullptr, nullptr, szUrl, this, ppSource);
}

// The constructor cannot return a code and reports through result instead; a reader that failed is
// deleted here, with its error kept across the destructor.
NResult DirectShowFramework::CreateReader(IMediaSource *pSource, NMediaTypes mediaTypes, NUInt32 flags,
	IMediaReader **ppReader)
{
	if (ppReader) *ppReader = nullptr;
	N_CHECK_NULL(pSource);
	N_CHECK_NULL(ppReader);
	NResult result = N_OK;
	auto *reader = new (std::nothrow) DirectShowReader(pSource, mediaTypes, flags, &result);
	if (!reader) return NSetError(N_E_OUT_OF_MEMORY);
	if (result < 0)
	{
		NKeptError kept;
		delete reader;
		return result;
	}
	*ppReader = reader;
	return N_OK;
}

// Accepts every URL unseen; whether one can be opened shows only in CreateNativeSource.
NResult DirectShowFramework::IsUrlSupported(NBool *pResult)
{
	N_CHECK_NULL(pResult);
	*pResult = NTrue;
	return N_OK;
}

NResult DirectShowFileSource::Clone(IMediaSource **ppSource)
{
	return CopyOf<DirectShowFileSource>(*this, ppSource);
}

NResult DirectShowUrlSource::Clone(IMediaSource **ppSource)
{
	return CopyOf<DirectShowUrlSource>(*this, ppSource);
}

NResult DirectShowDeviceSource::Clone(IMediaSource **ppSource)
{
	return CopyOf<DirectShowDeviceSource>(*this, ppSource);
}

namespace
{

// Common precondition of the CreateNativeSource methods. It clears ppNode, so a later failure
// leaves the caller with null.
NResult CheckGraph(void *pContext, void **ppNode)
{
	if (!pContext) return NSetError(N_E_ARGUMENT_NULL, "pFilterGraph is NULL", "pFilterGraph");
	N_CHECK_NULL(ppNode);
	*ppNode = nullptr;
	return N_OK;
}

}

NResult DirectShowFileSource::CreateNativeSource(void *pContext, NMediaTypes, void **ppNode)
{
	N_CHECK(CheckGraph(pContext, ppNode));
	// The void pointer carries no type to check: the caller must pass an IFilterGraph2, as
	// DirectShowGraph::Build does.
	auto *graph = static_cast<IFilterGraph2 *>(pContext);
	IBaseFilter *filter = nullptr;
	HRESULT hr = graph->AddSourceFilter(FileName()->c_str(), u"Capture Source", &filter);
	if (FAILED(hr)) return DirectShowSetError(hr, nullptr, u"   at IFilterGraph2::AddSourceFilter");
	*ppNode = filter;
	return N_OK;
}

NResult DirectShowUrlSource::CreateNativeSource(void *pContext, NMediaTypes, void **ppNode)
{
	N_CHECK(CheckGraph(pContext, ppNode));
	auto *graph = static_cast<IFilterGraph2 *>(pContext);
	IBaseFilter *filter = nullptr;
	// A failure here is not recorded as an error; it only sends the URL on to the RTSP filter.
	if (SUCCEEDED(graph->AddSourceFilter(Url()->c_str(), u"Capture Source", &filter)))
	{
		*ppNode = filter;
		return N_OK;
	}
	N_CHECK(DirectShowRTSPSourceFilterCreate(Url()->c_str(), &filter));
	HRESULT hr = graph->AddFilter(filter, u"Capture Source");
	if (FAILED(hr))
	{
		// The graph refused the filter, so the reference from its creation is dropped here; on
		// success that reference goes to the caller.
		filter->Release();
		return DirectShowSetError(hr, nullptr, u"   at IFilterGraph2::AddFilter");
	}
	*ppNode = filter;
	return N_OK;
}

NResult DirectShowDeviceSource::CreateNativeSource(void *pContext, NMediaTypes, void **ppNode)
{
	N_CHECK(CheckGraph(pContext, ppNode));
	auto *graph = static_cast<IFilterGraph2 *>(pContext);
	NComPtr<IBindCtx> context;
	HRESULT hr = CreateBindCtx(0, context.Put());
	if (FAILED(hr)) return DirectShowSetError(hr, nullptr, u"   at CreateBindCtx");
	NComPtr<IMoniker> moniker;
	ULONG eaten = 0;
	// The device id is the display name that Enumerate read from the moniker; parsing it gives an
	// equivalent moniker back.
	hr = MkParseDisplayName(context.Get(), DeviceId()->c_str(), &eaten, moniker.Put());
	if (FAILED(hr)) return DirectShowSetError(hr, nullptr, u"   at MkParseDisplayName");
	IBaseFilter *filter = nullptr;
	hr = graph->AddSourceFilterForMoniker(moniker.Get(), context.Get(), u"Capture Source", &filter);
	if (FAILED(hr)) return DirectShowSetError(hr, nullptr, u"   at IFilterGraph2::AddSourceFilterForMoniker");
	*ppNode = filter;
	return N_OK;
}
