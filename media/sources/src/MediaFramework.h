#ifndef N_MEDIA_FRAMEWORK_H_INCLUDED
#define N_MEDIA_FRAMEWORK_H_INCLUDED

// The three interfaces behind every media source and reader.  The order of
// the virtual functions is the slot order every implementation keeps.  Every
// function that can fail returns a result code after recording the error in
// the calling thread's error record; text getters return the character
// count.  Times are signed 100-nanosecond counts, -1 when unknown.

#include <NMediaFormat.h>
#include <NImage.h>
#include <NSoundBuffer.h>
#include <NCheck.h>
#include <NMemory.h>
#include <NStrings.h>

class IMediaSource;
class IMediaReader;

// Media-type sets: 1 audio, 2 video, 3 both.
typedef NUInt32 NMediaTypes;

class IMediaFramework
{
public:
	virtual ~IMediaFramework() = default;
	// New device sources of one media type in an array from NAlloc; the
	// array and its entries belong to the caller.
	virtual NResult GetDevices(NMediaType mediaType, NUInt32 flags, IMediaSource ***parSources, NInt *pCount) = 0;
	virtual NResult CreateSourceFromFileA(const NAChar *szFileName, NUInt32 flags, IMediaSource **ppSource) = 0;
	virtual NResult CreateSourceFromFileW(const NWChar *szFileName, NUInt32 flags, IMediaSource **ppSource) = 0;
	virtual NResult CreateSourceFromUrlA(const NAChar *szUrl, NUInt32 flags, IMediaSource **ppSource) = 0;
	virtual NResult CreateSourceFromUrlW(const NWChar *szUrl, NUInt32 flags, IMediaSource **ppSource) = 0;
	virtual NResult CreateReader(IMediaSource *pSource, NMediaTypes mediaTypes, NUInt32 flags, IMediaReader **ppReader) = 0;
	virtual NResult IsUrlSupported(NBool *pResult) = 0;
};

class IMediaSource
{
public:
	virtual ~IMediaSource() = default;
	virtual NResult Clone(IMediaSource **ppSource) = 0;
	// The framework's own source object for the context (a filter graph, or
	// nothing).
	virtual NResult CreateNativeSource(void *pContext, NMediaTypes mediaTypes, void **ppNode) = 0;
	virtual NResult Equals(IMediaSource *pOther, NBool *pValue) = 0;
	virtual NResult GetHashCode(NInt *pValue) = 0;
	virtual NResult GetIdA(NAChar *szValue, NInt valueSize) = 0;
	virtual NResult GetIdW(NWChar *szValue, NInt valueSize) = 0;
	virtual NResult GetDisplayNameA(NAChar *szValue, NInt valueSize) = 0;
	virtual NResult GetDisplayNameW(NWChar *szValue, NInt valueSize) = 0;
	virtual NResult GetFileNameA(NAChar *szValue, NInt valueSize) = 0;
	virtual NResult GetFileNameW(NWChar *szValue, NInt valueSize) = 0;
	virtual NResult GetUrlA(NAChar *szValue, NInt valueSize) = 0;
	virtual NResult GetUrlW(NWChar *szValue, NInt valueSize) = 0;
};

class IMediaReader
{
public:
	virtual ~IMediaReader() = default;
	virtual NResult GetFormats(NMediaType mediaType, HNMediaFormat **parFormats, NInt *pCount) = 0;
	virtual NResult GetCurrentFormat(NMediaType mediaType, HNMediaFormat *phFormat) = 0;
	virtual NResult SetCurrentFormat(NMediaType mediaType, HNMediaFormat hFormat) = 0;
	virtual NResult GetLength(NLong *pValue) = 0;
	virtual NResult GetPosition(NLong *pValue) = 0;
	virtual NResult SetPosition(NLong value) = 0;
	virtual NResult Start() = 0;
	virtual NResult ReadImage(HNImage *phImage, NLong *pTimeStamp, NLong *pDuration) = 0;
	virtual NResult ReadSound(HNSoundBuffer *phSoundBuffer, NLong *pTimeStamp, NLong *pDuration) = 0;
	virtual NResult Stop() = 0;
	virtual NResult IsRunning(NBool *pValue) = 0;
	virtual IMediaSource *GetSource() = 0;
	virtual NMediaTypes GetMediaTypes() = 0;
	virtual NUInt32 GetFlags() = 0;
	// Where the file's pictures start, in the time of the length: the
	// video stream's own first time as its container keeps it (a decode
	// time where it keeps no other), from which its frame slots count;
	// -1 for a reader of no pictures, or where the file does not say.
	virtual NResult GetPicturesStart(NLong *pValue)
	{
		N_CHECK_NULL(pValue);
		*pValue = -1;
		return N_OK;
	}
};

// Calls f with the wide form of a narrow text (NULL stays NULL): how every
// narrow slot reaches its wide twin.
template <typename F>
NResult NWithWideText(const NAChar *szText, F f)
{
	NWChar *wide = nullptr;
	if (szText) N_CHECK(NStrOrCharsWFromStrOrCharsA(szText, -1, &wide, NTrue));
	NResult result = f(wide);
	NFree(wide);
	return result;
}

#endif
