#ifndef N_COMBINED_WINDOWS_FRAMEWORK_H_INCLUDED
#define N_COMBINED_WINDOWS_FRAMEWORK_H_INCLUDED

#include "WindowsMediaSourceBase.h"

#include <memory>

// Source flags of the combined framework.
enum : NUInt32
{
	N_COMBINED_NO_DIRECT_SHOW = 1,
	N_COMBINED_NO_MEDIA_FOUNDATION = 2,
	N_COMBINED_DIRECT_SHOW_PRIMARY = 4,
	N_COMBINED_NO_MERGE = 8
};

// The one framework the handle API sees: Media Foundation (when present) and
// DirectShow side by side, one device listed once, readers opened by the
// source's primary half and, failing that, by its secondary.
class NCombinedWindowsFramework : public IMediaFramework
{
public:
	// Takes both frameworks (Media Foundation may be NULL); on failure they
	// are deleted.
	static NResult Create(IMediaFramework *pMediaFoundation, IMediaFramework *pDirectShow,
		IMediaFramework **ppFramework);
	~NCombinedWindowsFramework() override;

	NResult GetDevices(NMediaType mediaType, NUInt32 flags, IMediaSource ***parSources, NInt *pCount) override;
	NResult CreateSourceFromFileA(const NAChar *szFileName, NUInt32 flags, IMediaSource **ppSource) override;
	NResult CreateSourceFromFileW(const NWChar *szFileName, NUInt32 flags, IMediaSource **ppSource) override;
	NResult CreateSourceFromUrlA(const NAChar *szUrl, NUInt32 flags, IMediaSource **ppSource) override;
	NResult CreateSourceFromUrlW(const NWChar *szUrl, NUInt32 flags, IMediaSource **ppSource) override;
	NResult CreateReader(IMediaSource *pSource, NMediaTypes mediaTypes, NUInt32 flags, IMediaReader **ppReader) override;
	NResult IsUrlSupported(NBool *pResult) override;

private:
	NCombinedWindowsFramework() = default;
	IMediaFramework *mediaFoundation_ = nullptr;
	IMediaFramework *directShow_ = nullptr;

	bool Holds(IMediaSource *source) const;
};

class NCombinedWindowsSource : public NWindowsMediaSourceBase
{
public:
	// A combined source over primary (taken) with no secondary.
	static NResult Create(IMediaSource *pPrimary, NCombinedWindowsSource **ppSource);
	~NCombinedWindowsSource() override;

	NResult Clone(IMediaSource **ppSource) override;
	NResult CreateNativeSource(void *pContext, NMediaTypes mediaTypes, void **ppNode) override;

	// Takes secondary, deleting one attached earlier; a device source's id
	// becomes "primary|secondary".
	NResult AttachSecondary(IMediaSource *pSecondary);
	IMediaSource *Primary() const { return primary_; }
	IMediaSource *Secondary() const { return secondary_; }

private:
	IMediaSource *primary_ = nullptr;
	IMediaSource *secondary_ = nullptr;
	std::u16string primaryDeviceId_;
};

class NCombinedWindowsReader : public IMediaReader
{
public:
	// Takes base (deleted on failure) and keeps a clone of source.
	static NResult Create(IMediaReader *pBaseReader, NCombinedWindowsSource *pOriginalSource, IMediaReader **ppReader);
	~NCombinedWindowsReader() override;

	NResult GetFormats(NMediaType mediaType, HNMediaFormat **parFormats, NInt *pCount) override;
	NResult GetCurrentFormat(NMediaType mediaType, HNMediaFormat *phFormat) override;
	NResult SetCurrentFormat(NMediaType mediaType, HNMediaFormat hFormat) override;
	NResult GetLength(NLong *pValue) override;
	NResult GetPosition(NLong *pValue) override;
	NResult SetPosition(NLong value) override;
	NResult Start() override;
	NResult ReadImage(HNImage *phImage, NLong *pTimeStamp, NLong *pDuration) override;
	NResult ReadSound(HNSoundBuffer *phSoundBuffer, NLong *pTimeStamp, NLong *pDuration) override;
	NResult Stop() override;
	NResult IsRunning(NBool *pValue) override;
	IMediaSource *GetSource() override;
	NMediaTypes GetMediaTypes() override;
	NUInt32 GetFlags() override;
	NResult GetPicturesStart(NLong *pValue) override;

private:
	NCombinedWindowsReader() = default;
	IMediaReader *base_ = nullptr;
	IMediaSource *source_ = nullptr;
};

#endif
