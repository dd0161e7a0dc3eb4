#ifndef N_MEDIA_FOUNDATION_FRAMEWORK_H_INCLUDED
#define N_MEDIA_FOUNDATION_FRAMEWORK_H_INCLUDED

#include "WindowsMediaSourceBase.h"

#include <NPlatformMediaFoundation.h>

// The functions bound from mfplat and mf, in the order they are bound.
struct MediaFoundationPlatformProcs
{
	MFStartupProc MFStartup;
	MFShutdownProc MFShutdown;
	MFCreateAttributesProc MFCreateAttributes;
	MFCreateMediaTypeProc MFCreateMediaType;
	MFCreateSourceResolverProc MFCreateSourceResolver;
	MFAllocateWorkQueueProc MFAllocateWorkQueue;
	MFCreateEventQueueProc MFCreateEventQueue;
	MFCreateAsyncResultProc MFCreateAsyncResult;
	MFUnlockWorkQueueProc MFUnlockWorkQueue;
	MFPutWorkItemProc MFPutWorkItem;
	MFInvokeCallbackProc MFInvokeCallback;
};

struct MediaFoundationProcs
{
	MFEnumDeviceSourcesProc MFEnumDeviceSources;
	MFCreateDeviceSourceProc MFCreateDeviceSource;
	MFCreateMediaSessionProc MFCreateMediaSession;
	MFCreateTopologyProc MFCreateTopology;
	MFCreateTopologyNodeProc MFCreateTopologyNode;
};

// Filled while a started framework exists (one at a time).
extern MediaFoundationPlatformProcs mfplatProcs;
extern MediaFoundationProcs mfProcs;

// The framework over the media framework stand-in, bound at run time so that
// the kit works without it.
class MediaFoundationFramework : public IMediaFramework
{
public:
	// A new framework from the libraries in szDirectory (NULL: the media
	// library's own folder).  When mfplat is missing (or has no source
	// resolver) *ppFramework stays NULL and the result is success.
	static NResult Create(const NWChar *szDirectory, IMediaFramework **ppFramework);
	~MediaFoundationFramework() override;

	NResult GetDevices(NMediaType mediaType, NUInt32 flags, IMediaSource ***parSources, NInt *pCount) override;
	NResult CreateSourceFromFileA(const NAChar *szFileName, NUInt32 flags, IMediaSource **ppSource) override;
	NResult CreateSourceFromFileW(const NWChar *szFileName, NUInt32 flags, IMediaSource **ppSource) override;
	NResult CreateSourceFromUrlA(const NAChar *szUrl, NUInt32 flags, IMediaSource **ppSource) override;
	NResult CreateSourceFromUrlW(const NWChar *szUrl, NUInt32 flags, IMediaSource **ppSource) override;
	NResult CreateReader(IMediaSource *pSource, NMediaTypes mediaTypes, NUInt32 flags, IMediaReader **ppReader) override;
	NResult IsUrlSupported(NBool *pResult) override;

private:
	MediaFoundationFramework() = default;
	NResult Init(const NWChar *szDirectory, bool *pAvailable);

	bool started_ = false;
	bool notificationRunning_ = false;
	HNDynamicBindings bindings_ = nullptr;
	HMODULE errorModule_ = nullptr;
};

// The file and device sources of the framework.
class MediaFoundationFileSource : public NWindowsMediaSourceBase
{
public:
	NResult Clone(IMediaSource **ppSource) override;
	NResult CreateNativeSource(void *pContext, NMediaTypes mediaTypes, void **ppNode) override;
};

class MediaFoundationDeviceSource : public NWindowsMediaSourceBase
{
public:
	NResult Clone(IMediaSource **ppSource) override;
	NResult CreateNativeSource(void *pContext, NMediaTypes mediaTypes, void **ppNode) override;
};

// Called on the notification thread, under the device lock, with the device
// interface name of a removed capture device.
typedef void (*MediaFoundationDeviceRemovedProc)(const NWChar *szDeviceName, void *pParam);
NResult MediaFoundationAddDeviceRemovedCallback(MediaFoundationDeviceRemovedProc pCallback, void *pParam);
NResult MediaFoundationRemoveDeviceRemovedCallback(MediaFoundationDeviceRemovedProc pCallback, void *pParam);

#endif
