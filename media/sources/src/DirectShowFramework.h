#ifndef N_DIRECT_SHOW_FRAMEWORK_H_INCLUDED
#define N_DIRECT_SHOW_FRAMEWORK_H_INCLUDED

#include "WindowsMediaSourceBase.h"

#include <NPlatformDirectShow.h>

// The framework over the filter-graph interface.  Capture devices are
// listed on a thread of its own that keeps COM initialised for its whole
// life, so any thread may ask; one framework exists at a time.
class DirectShowFramework final : public IMediaFramework
{
public:
	~DirectShowFramework() override;

	NResult GetDevices(NMediaType mediaType, NUInt32 flags, IMediaSource ***parSources, NInt *pCount) override;
	NResult CreateSourceFromFileA(const NAChar *szFileName, NUInt32 flags, IMediaSource **ppSource) override;
	NResult CreateSourceFromFileW(const NWChar *szFileName, NUInt32 flags, IMediaSource **ppSource) override;
	NResult CreateSourceFromUrlA(const NAChar *szUrl, NUInt32 flags, IMediaSource **ppSource) override;
	NResult CreateSourceFromUrlW(const NWChar *szUrl, NUInt32 flags, IMediaSource **ppSource) override;
	NResult CreateReader(IMediaSource *pSource, NMediaTypes mediaTypes, NUInt32 flags, IMediaReader **ppReader) override;
	NResult IsUrlSupported(NBool *pResult) override;

private:
	friend NResult DirectShowFrameworkCreate(IMediaFramework **ppFramework);
	DirectShowFramework() = default;
	NResult Init();
	bool initialised_ = false;
};

NResult DirectShowFrameworkCreate(IMediaFramework **ppFramework);

// A file: the graph's own source filter reads it.
class DirectShowFileSource final : public NWindowsMediaSourceBase
{
public:
	NResult Clone(IMediaSource **ppSource) override;
	NResult CreateNativeSource(void *pContext, NMediaTypes mediaTypes, void **ppNode) override;
};

// A URL: the graph's own source filter first, the RTSP push source when
// that cannot open it.
class DirectShowUrlSource final : public NWindowsMediaSourceBase
{
public:
	NResult Clone(IMediaSource **ppSource) override;
	NResult CreateNativeSource(void *pContext, NMediaTypes mediaTypes, void **ppNode) override;
};

// A capture device by its moniker display name.
class DirectShowDeviceSource final : public NWindowsMediaSourceBase
{
public:
	NResult Clone(IMediaSource **ppSource) override;
	NResult CreateNativeSource(void *pContext, NMediaTypes mediaTypes, void **ppNode) override;
};

// The module instance the reader window class is registered for.
HINSTANCE DirectShowReaderManagerInstance();

// The push source for an RTSP URL (a new filter with one reference).
NResult DirectShowRTSPSourceFilterCreate(const NWChar *szUrl, IBaseFilter **ppFilter);

#endif
