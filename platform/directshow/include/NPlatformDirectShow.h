#ifndef N_PLATFORM_DIRECT_SHOW_H_INCLUDED
#define N_PLATFORM_DIRECT_SHOW_H_INCLUDED

/* The filter-graph media interface the media library reads files, streams
   and cameras through: media types and their format blocks, pins, filters,
   samples and allocators, the filter graph manager with its control,
   seeking and event interfaces, the capture graph builder, stream
   configuration of capture pins, and the system device enumerator.
   Field orders and record sizes are the Windows ones. */

#include "NPlatformComObjects.h"
#include "NPlatformGdi.h"

typedef LONGLONG REFERENCE_TIME;
typedef long OAEvent;
typedef intptr_t LONG_PTR;
typedef intptr_t OAHWND;
typedef LONG OAFilterState;

#pragma pack(push, 1)
typedef struct tWAVEFORMATEX
{
	WORD wFormatTag;
	WORD nChannels;
	DWORD nSamplesPerSec;
	DWORD nAvgBytesPerSec;
	WORD nBlockAlign;
	WORD wBitsPerSample;
	WORD cbSize;
} WAVEFORMATEX;
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX keeps its Windows size");

typedef struct
{
	WAVEFORMATEX Format;
	union
	{
		WORD wValidBitsPerSample;
		WORD wSamplesPerBlock;
		WORD wReserved;
	} Samples;
	DWORD dwChannelMask;
	GUID SubFormat;
} WAVEFORMATEXTENSIBLE;
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40, "WAVEFORMATEXTENSIBLE keeps its Windows size");

#define WAVE_FORMAT_PCM 1
#define WAVE_FORMAT_IEEE_FLOAT 3
#define WAVE_FORMAT_EXTENSIBLE 0xFFFE

typedef struct tagVIDEOINFOHEADER
{
	RECT rcSource;
	RECT rcTarget;
	DWORD dwBitRate;
	DWORD dwBitErrorRate;
	REFERENCE_TIME AvgTimePerFrame;
	BITMAPINFOHEADER bmiHeader;
} VIDEOINFOHEADER;
static_assert(sizeof(VIDEOINFOHEADER) == 88, "VIDEOINFOHEADER keeps its Windows size");

typedef struct tagVIDEOINFOHEADER2
{
	RECT rcSource;
	RECT rcTarget;
	DWORD dwBitRate;
	DWORD dwBitErrorRate;
	REFERENCE_TIME AvgTimePerFrame;
	DWORD dwInterlaceFlags;
	DWORD dwCopyProtectFlags;
	DWORD dwPictAspectRatioX;
	DWORD dwPictAspectRatioY;
	DWORD dwControlFlags;
	DWORD dwReserved2;
	BITMAPINFOHEADER bmiHeader;
} VIDEOINFOHEADER2;
static_assert(sizeof(VIDEOINFOHEADER2) == 112, "VIDEOINFOHEADER2 keeps its Windows size");

// dwControlFlags: with colour information present, its bits 8 to 31 are
// those of an extended video format (nominal range in bits 12 to 14,
// transfer matrix in bits 15 to 17).
#define AMCONTROL_USED 0x00000001
#define AMCONTROL_COLORINFO_PRESENT 0x00000080

typedef struct _AMMediaType
{
	GUID majortype;
	GUID subtype;
	BOOL bFixedSizeSamples;
	BOOL bTemporalCompression;
	ULONG lSampleSize;
	GUID formattype;
	IUnknown *pUnk;
	ULONG cbFormat;
	BYTE *pbFormat;
} AM_MEDIA_TYPE;

typedef struct tagSIZE
{
	LONG cx;
	LONG cy;
} SIZE;

typedef struct _VIDEO_STREAM_CONFIG_CAPS
{
	GUID guid;
	ULONG VideoStandard;
	SIZE InputSize, MinCroppingSize, MaxCroppingSize;
	int CropGranularityX, CropGranularityY, CropAlignX, CropAlignY;
	SIZE MinOutputSize, MaxOutputSize;
	int OutputGranularityX, OutputGranularityY, StretchTapsX, StretchTapsY, ShrinkTapsX, ShrinkTapsY;
	LONGLONG MinFrameInterval, MaxFrameInterval;
	LONG MinBitsPerSecond, MaxBitsPerSecond;
} VIDEO_STREAM_CONFIG_CAPS;
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128, "VIDEO_STREAM_CONFIG_CAPS keeps its Windows size");

typedef struct _AUDIO_STREAM_CONFIG_CAPS
{
	GUID guid;
	ULONG MinimumChannels, MaximumChannels, ChannelsGranularity;
	ULONG MinimumBitsPerSample, MaximumBitsPerSample, BitsPerSampleGranularity;
	ULONG MinimumSampleFrequency, MaximumSampleFrequency, SampleFrequencyGranularity;
} AUDIO_STREAM_CONFIG_CAPS;
static_assert(sizeof(AUDIO_STREAM_CONFIG_CAPS) == 52, "AUDIO_STREAM_CONFIG_CAPS keeps its Windows size");

typedef struct _AllocatorProperties
{
	long cBuffers;
	long cbBuffer;
	long cbAlign;
	long cbPrefix;
} ALLOCATOR_PROPERTIES;

typedef enum _PinDirection { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 } PIN_DIRECTION;
typedef enum _FilterState { State_Stopped = 0, State_Paused = 1, State_Running = 2 } FILTER_STATE;

struct IBaseFilter;
struct IFilterGraph;

typedef struct _PinInfo
{
	IBaseFilter *pFilter;
	PIN_DIRECTION dir;
	WCHAR achName[128];
} PIN_INFO;

typedef struct _FilterInfo
{
	WCHAR achName[128];
	IFilterGraph *pGraph;
} FILTER_INFO;

/* Result codes of the interface. */
#define VFW_S_NO_STOP_TIME ((HRESULT)0x00040270)
#define VFW_E_INVALIDMEDIATYPE ((HRESULT)0x80040200)
#define VFW_E_NOT_CONNECTED ((HRESULT)0x80040209)
#define VFW_E_NO_ALLOCATOR ((HRESULT)0x8004020A)
#define VFW_E_NOT_COMMITTED ((HRESULT)0x80040211)
#define VFW_E_SIZENOTSET ((HRESULT)0x80040212)
#define VFW_E_ALREADY_CONNECTED ((HRESULT)0x80040204)
#define VFW_E_NO_ACCEPTABLE_TYPES ((HRESULT)0x80040207)
#define VFW_E_CANNOT_CONNECT ((HRESULT)0x80040217)
#define VFW_E_CANNOT_RENDER ((HRESULT)0x80040218)
#define VFW_E_NOT_FOUND ((HRESULT)0x80040216)
#define VFW_E_WRONG_STATE ((HRESULT)0x80040227)
#define VFW_E_NOT_STOPPED ((HRESULT)0x80040224)
#define VFW_E_SAMPLE_TIME_NOT_SET ((HRESULT)0x80040249)
#define VFW_E_UNSUPPORTED_STREAM ((HRESULT)0x80040265)
#define VFW_E_TYPE_NOT_ACCEPTED ((HRESULT)0x8004022A)
#define VFW_E_NOT_IN_GRAPH ((HRESULT)0x8004025F)
#define VFW_E_UNKNOWN_FILE_TYPE ((HRESULT)0x80040240)
#define VFW_E_CANNOT_LOAD_SOURCE_FILTER ((HRESULT)0x80040241)
#define VFW_E_NOT_ALLOWED_TO_SAVE ((HRESULT)0x8004022E)
/* This stand-in's own: the file source gave up on a stream that waited for
   its next packet while the samples of another stream, queued up to their
   bound before it, were not taken (one thread reading the streams in turn,
   too far from the order in which the file holds them). */
#define VFW_E_STREAM_STARVED ((HRESULT)0x800403F0)
/* Also this stand-in's own: a video decoder gave up on a picture whose size
   is not the one its output was connected with. */
#define VFW_E_PICTURE_SIZE_CHANGED ((HRESULT)0x800403F1)
/* Also its own: the file source could not read the file on (damaged), and
   gave up on every stream at that point. */
#define VFW_E_FILE_DAMAGED ((HRESULT)0x800403F2)
/* Also its own: a decoder or converter could not make a packet of its
   stream into samples (other than damaged bytes, which are passed over),
   and gave up on the stream. */
#define VFW_E_STREAM_UNDECODABLE ((HRESULT)0x800403F3)
/* Also its own: the file ended before what it says it holds (cut short);
   the file source gave up on every stream after all the file holds, or
   could not open the file without what it lost (an MP4 whose index was to
   come after the cut). */
#define VFW_E_FILE_CUT_SHORT ((HRESULT)0x800403F6)
/* Also its own: the file source was given a file without bytes, or a folder. */
#define VFW_E_FILE_EMPTY ((HRESULT)0x800403F4)
#define VFW_E_FILE_IS_FOLDER ((HRESULT)0x800403F5)

/* Graph events. */
#define EC_COMPLETE 0x01
#define EC_USERABORT 0x02
#define EC_ERRORABORT 0x03
#define EC_DEVICE_LOST 0x1F
/* One stream stopped on an error (param1) while the others play on; param2
   names it by its media type as NMediaType does: 1 sound, 2 pictures. */
#define EC_STREAM_ERROR_STOPPED 0x06

#define AM_SEEKING_NoPositioning 0x0
#define AM_SEEKING_AbsolutePositioning 0x1

/* Identifiers.  FOURCC subtypes are {XXXXXXXX-0000-0010-8000-00AA00389B71}. */
#define N_DS_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
	inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

N_DS_GUID(MEDIATYPE_Video, 0x73646976, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
N_DS_GUID(MEDIATYPE_Audio, 0x73647561, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
N_DS_GUID(MEDIATYPE_Stream, 0xE436EB83, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
N_DS_GUID(MEDIASUBTYPE_RGB1, 0xE436EB78, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
N_DS_GUID(MEDIASUBTYPE_RGB4, 0xE436EB79, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
N_DS_GUID(MEDIASUBTYPE_RGB8, 0xE436EB7A, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
N_DS_GUID(MEDIASUBTYPE_RGB565, 0xE436EB7B, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
N_DS_GUID(MEDIASUBTYPE_RGB555, 0xE436EB7C, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
N_DS_GUID(MEDIASUBTYPE_RGB24, 0xE436EB7D, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
N_DS_GUID(MEDIASUBTYPE_RGB32, 0xE436EB7E, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
N_DS_GUID(MEDIASUBTYPE_ARGB1555, 0x297C55AF, 0xE209, 0x4CB3, 0xB7, 0x57, 0xC7, 0x6D, 0x6B, 0x9C, 0x88, 0xA8);
N_DS_GUID(MEDIASUBTYPE_ARGB32, 0x773C9AC0, 0x3274, 0x11D0, 0xB7, 0x24, 0x00, 0xAA, 0x00, 0x6C, 0x1A, 0x01);
N_DS_GUID(MEDIASUBTYPE_ARGB4444, 0x6E6415E6, 0x5C24, 0x425F, 0x93, 0xCD, 0x80, 0x10, 0x2B, 0x3D, 0x1C, 0xCA);
N_DS_GUID(MEDIASUBTYPE_PCM, 0x00000001, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
N_DS_GUID(MEDIASUBTYPE_IEEE_FLOAT, 0x00000003, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
N_DS_GUID(KSDATAFORMAT_SUBTYPE_PCM, 0x00000001, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
N_DS_GUID(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, 0x00000003, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
N_DS_GUID(FORMAT_VideoInfo, 0x05589F80, 0xC356, 0x11CE, 0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
N_DS_GUID(FORMAT_VideoInfo2, 0xF72A76A0, 0xEB0A, 0x11D0, 0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
N_DS_GUID(FORMAT_MPEGVideo, 0x05589F82, 0xC356, 0x11CE, 0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
N_DS_GUID(FORMAT_MPEG2Video, 0xE06D80E3, 0xDB46, 0x11CF, 0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA);
N_DS_GUID(FORMAT_WaveFormatEx, 0x05589F81, 0xC356, 0x11CE, 0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
N_DS_GUID(CLSID_FilterGraph, 0xE436EBB3, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
N_DS_GUID(CLSID_CaptureGraphBuilder2, 0xBF87B6E1, 0x8C27, 0x11D0, 0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);
N_DS_GUID(CLSID_SystemDeviceEnum, 0x62BE5D10, 0x60EB, 0x11D0, 0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
N_DS_GUID(CLSID_VideoInputDeviceCategory, 0x860BB310, 0x5D01, 0x11D0, 0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
N_DS_GUID(CLSID_AudioInputDeviceCategory, 0x33D9A762, 0x90C8, 0x11D0, 0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
N_DS_GUID(PIN_CATEGORY_CAPTURE, 0xFB6C4281, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
N_DS_GUID(LOOK_UPSTREAM_ONLY, 0xAC798BE0, 0x98E3, 0x11D1, 0xB3, 0xF1, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);

/* The subtype of a four-character code. */
inline GUID FourCCGuid(DWORD fourcc)
{
	GUID guid = MEDIASUBTYPE_PCM;
	guid.Data1 = fourcc;
	return guid;
}
inline constexpr DWORD MakeFourCC(char a, char b, char c, char d)
{
	return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
		(static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}

struct IEnumMediaTypes;
struct IMediaSample;
struct IMemAllocator;
struct IReferenceClock;

struct IPin : IUnknown
{
	static constexpr IID iid = {0x56A86891, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
	virtual HRESULT STDMETHODCALLTYPE Connect(IPin *pReceivePin, const AM_MEDIA_TYPE *pmt) = 0;
	virtual HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin *pConnector, const AM_MEDIA_TYPE *pmt) = 0;
	virtual HRESULT STDMETHODCALLTYPE Disconnect() = 0;
	virtual HRESULT STDMETHODCALLTYPE ConnectedTo(IPin **pPin) = 0;
	virtual HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE *pmt) = 0;
	virtual HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO *pInfo) = 0;
	virtual HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION *pPinDir) = 0;
	virtual HRESULT STDMETHODCALLTYPE QueryId(LPWSTR *Id) = 0;
	virtual HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE *pmt) = 0;
	virtual HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes **ppEnum) = 0;
	virtual HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin **apPin, ULONG *nPin) = 0;
	virtual HRESULT STDMETHODCALLTYPE EndOfStream() = 0;
	virtual HRESULT STDMETHODCALLTYPE BeginFlush() = 0;
	virtual HRESULT STDMETHODCALLTYPE EndFlush() = 0;
	virtual HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) = 0;
};

struct IEnumPins : IUnknown
{
	static constexpr IID iid = {0x56A86892, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
	virtual HRESULT STDMETHODCALLTYPE Next(ULONG cPins, IPin **ppPins, ULONG *pcFetched) = 0;
	virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cPins) = 0;
	virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
	virtual HRESULT STDMETHODCALLTYPE Clone(IEnumPins **ppEnum) = 0;
};

struct IEnumMediaTypes : IUnknown
{
	static constexpr IID iid = {0x89C31040, 0x846B, 0x11CE, {0x97, 0xD3, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
	/* Each type comes from CreateMediaType; free it with DeleteMediaType. */
	virtual HRESULT STDMETHODCALLTYPE Next(ULONG cMediaTypes, AM_MEDIA_TYPE **ppMediaTypes, ULONG *pcFetched) = 0;
	virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cMediaTypes) = 0;
	virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
	virtual HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes **ppEnum) = 0;
};

struct IReferenceClock : IUnknown
{
	static constexpr IID iid = {0x56A86897, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
	virtual HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME *pTime) = 0;
};

struct IMediaFilter : IUnknown
{
	static constexpr IID iid = {0x56A86899, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
	virtual HRESULT STDMETHODCALLTYPE GetClassID(CLSID *pClassID) = 0;
	virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
	virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
	virtual HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) = 0;
	virtual HRESULT STDMETHODCALLTYPE GetState(DWORD dwMilliSecsTimeout, FILTER_STATE *State) = 0;
	virtual HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock *pClock) = 0;
	virtual HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock **pClock) = 0;
};

struct IBaseFilter : IMediaFilter
{
	static constexpr IID iid = {0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
	virtual HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins **ppEnum) = 0;
	virtual HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR Id, IPin **ppPin) = 0;
	virtual HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO *pInfo) = 0;
	virtual HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph *pGraph, LPCWSTR pName) = 0;
	virtual HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR *pVendorInfo) = 0;
};

struct IMediaSample : IUnknown
{
	static constexpr IID iid = {0x56A8689A, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
	virtual HRESULT STDMETHODCALLTYPE GetPointer(BYTE **ppBuffer) = 0;
	virtual long STDMETHODCALLTYPE GetSize() = 0;
	virtual HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME *pTimeStart, REFERENCE_TIME *pTimeEnd) = 0;
	virtual HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME *pTimeStart, REFERENCE_TIME *pTimeEnd) = 0;
	virtual HRESULT STDMETHODCALLTYPE IsSyncPoint() = 0;
	virtual HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL bIsSyncPoint) = 0;
	virtual HRESULT STDMETHODCALLTYPE IsPreroll() = 0;
	virtual HRESULT STDMETHODCALLTYPE SetPreroll(BOOL bIsPreroll) = 0;
	virtual long STDMETHODCALLTYPE GetActualDataLength() = 0;
	virtual HRESULT STDMETHODCALLTYPE SetActualDataLength(long length) = 0;
	/* S_FALSE and NULL when the type did not change. */
	virtual HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE **ppMediaType) = 0;
	virtual HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE *pMediaType) = 0;
	virtual HRESULT STDMETHODCALLTYPE IsDiscontinuity() = 0;
	virtual HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL bDiscontinuity) = 0;
};

struct IMemAllocator : IUnknown
{
	static constexpr IID iid = {0x56A8689C, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
	virtual HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES *pRequest, ALLOCATOR_PROPERTIES *pActual) = 0;
	virtual HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES *pProps) = 0;
	virtual HRESULT STDMETHODCALLTYPE Commit() = 0;
	/* Wakes every thread waiting in GetBuffer, which then fails. */
	virtual HRESULT STDMETHODCALLTYPE Decommit() = 0;
	virtual HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample **ppBuffer, REFERENCE_TIME *pStartTime,
		REFERENCE_TIME *pEndTime, DWORD dwFlags) = 0;
	virtual HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample *pBuffer) = 0;
};

struct IMemInputPin : IUnknown
{
	static constexpr IID iid = {0x56A8689D, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
	virtual HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator **ppAllocator) = 0;
	virtual HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator *pAllocator, BOOL bReadOnly) = 0;
	virtual HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES *pProps) = 0;
	virtual HRESULT STDMETHODCALLTYPE Receive(IMediaSample *pSample) = 0;
	virtual HRESULT STDMETHODCALLTYPE ReceiveCanBlock() = 0;
};

struct IFilterGraph : IUnknown
{
	static constexpr IID iid = {0x56A8689F, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
	virtual HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter *pFilter, LPCWSTR pName) = 0;
	virtual HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter *pFilter) = 0;
	virtual HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR pName, IBaseFilter **ppFilter) = 0;
	virtual HRESULT STDMETHODCALLTYPE ConnectDirect(IPin *ppinOut, IPin *ppinIn, const AM_MEDIA_TYPE *pmt) = 0;
	virtual HRESULT STDMETHODCALLTYPE Disconnect(IPin *ppin) = 0;
	virtual HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() = 0;
};

struct IGraphBuilder : IFilterGraph
{
	static constexpr IID iid = {0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
	/* Intelligent connect: directly, else through the decoding filters
	   the graph knows. */
	virtual HRESULT STDMETHODCALLTYPE Connect(IPin *ppinOut, IPin *ppinIn) = 0;
	virtual HRESULT STDMETHODCALLTYPE Render(IPin *ppinOut) = 0;
	virtual HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName,
		IBaseFilter **ppFilter) = 0;
	virtual HRESULT STDMETHODCALLTYPE Abort() = 0;
};

struct IFilterGraph2 : IGraphBuilder
{
	static constexpr IID iid = {0x36B73882, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
	virtual HRESULT STDMETHODCALLTYPE AddSourceFilterForMoniker(IMoniker *pMoniker, IBindCtx *pCtx,
		LPCWSTR lpcwstrFilterName, IBaseFilter **ppFilter) = 0;
};

/* What a filter tells its graph (the graph passes it to the application's
   event queue). */
struct IMediaEventSink : IUnknown
{
	static constexpr IID iid = {0x56A868A2, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
	virtual HRESULT STDMETHODCALLTYPE Notify(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) = 0;
};

struct IMediaControl : IUnknown
{
	static constexpr IID iid = {0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
	virtual HRESULT STDMETHODCALLTYPE Run() = 0;
	virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
	virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
	virtual HRESULT STDMETHODCALLTYPE GetState(LONG msTimeout, OAFilterState *pfs) = 0;
};

struct IMediaSeeking : IUnknown
{
	static constexpr IID iid = {0x36B73880, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
	virtual HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG *pDuration) = 0;
	virtual HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG *pCurrent) = 0;
	virtual HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG *pCurrent, DWORD dwCurrentFlags, LONGLONG *pStop,
		DWORD dwStopFlags) = 0;
	/* Earliest: where the pictures the graph delivers start, in the
	   duration's time (-1: it delivers none, or the file does not say);
	   latest: the duration. */
	virtual HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG *pEarliest, LONGLONG *pLatest) = 0;
};

struct IMediaEventEx : IUnknown
{
	static constexpr IID iid = {0x56A868C0, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
	/* E_ABORT when no event came within the time-out. */
	virtual HRESULT STDMETHODCALLTYPE GetEvent(long *lEventCode, LONG_PTR *lParam1, LONG_PTR *lParam2,
		long msTimeout) = 0;
	virtual HRESULT STDMETHODCALLTYPE FreeEventParams(long lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) = 0;
	/* Posts lMsg with lInstanceData to the window for every event queued. */
	virtual HRESULT STDMETHODCALLTYPE SetNotifyWindow(OAHWND hwnd, long lMsg, LONG_PTR lInstanceData) = 0;
};

struct ICaptureGraphBuilder2 : IUnknown
{
	static constexpr IID iid = {0x93E5A4E0, 0x2D50, 0x11D2, {0xAB, 0xFA, 0x00, 0xA0, 0xC9, 0xC6, 0xE3, 0x8D}};
	virtual HRESULT STDMETHODCALLTYPE SetFiltergraph(IGraphBuilder *pfg) = 0;
	virtual HRESULT STDMETHODCALLTYPE GetFiltergraph(IGraphBuilder **ppfg) = 0;
	virtual HRESULT STDMETHODCALLTYPE FindInterface(const GUID *pCategory, const GUID *pType, IBaseFilter *pf,
		const IID &riid, void **ppint) = 0;
	virtual HRESULT STDMETHODCALLTYPE RenderStream(const GUID *pCategory, const GUID *pType, IUnknown *pSource,
		IBaseFilter *pfCompressor, IBaseFilter *pfRenderer) = 0;
	virtual HRESULT STDMETHODCALLTYPE FindPin(IUnknown *pSource, PIN_DIRECTION pindir, const GUID *pCategory,
		const GUID *pType, BOOL fUnconnected, int num, IPin **ppPin) = 0;
};

struct IAMStreamConfig : IUnknown
{
	static constexpr IID iid = {0xC6E13340, 0x30AC, 0x11D0, {0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56}};
	virtual HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE *pmt) = 0;
	virtual HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE **ppmt) = 0;
	virtual HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int *piCount, int *piSize) = 0;
	virtual HRESULT STDMETHODCALLTYPE GetStreamCaps(int iIndex, AM_MEDIA_TYPE **ppmt, BYTE *pSCC) = 0;
};

/* Capture filters here have no crossbar; the interface exists for the
   look-up that finds none. */
struct IAMCrossbar : IUnknown
{
	static constexpr IID iid = {0xC6E13380, 0x30AC, 0x11D0, {0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56}};
};

struct IFileSourceFilter : IUnknown
{
	static constexpr IID iid = {0x56A868A6, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
	virtual HRESULT STDMETHODCALLTYPE Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE *pmt) = 0;
	/* The name is allocated with CoTaskMemAlloc. */
	virtual HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR *ppszFileName, AM_MEDIA_TYPE *pmt) = 0;
};

struct ICreateDevEnum : IUnknown
{
	static constexpr IID iid = {0x29840822, 0x5B84, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
	/* S_FALSE and no enumerator when the category has no device. */
	virtual HRESULT STDMETHODCALLTYPE CreateClassEnumerator(const CLSID &clsidDeviceClass,
		IEnumMoniker **ppEnumMoniker, DWORD dwFlags) = 0;
};

/* Media types: CreateMediaType copies into a new CoTaskMemAlloc'ed type,
   CopyMediaType into an existing one; FreeMediaType frees the format block
   and the object, DeleteMediaType also the type itself. */
N_WIN_API void FreeMediaType(AM_MEDIA_TYPE *pmt) N_WIN_NOEXCEPT;
N_WIN_API void DeleteMediaType(AM_MEDIA_TYPE *pmt) N_WIN_NOEXCEPT;
N_WIN_API HRESULT CopyMediaType(AM_MEDIA_TYPE *pmtTarget, const AM_MEDIA_TYPE *pmtSource) N_WIN_NOEXCEPT;
N_WIN_API AM_MEDIA_TYPE *CreateMediaType(const AM_MEDIA_TYPE *pSrc) N_WIN_NOEXCEPT;
N_WIN_API HRESULT CreateAudioMediaType(const WAVEFORMATEX *pwfx, AM_MEDIA_TYPE *pmt, BOOL bSetFormat) N_WIN_NOEXCEPT;
/* The text of a result code; the number of characters written. */
N_WIN_API DWORD AMGetErrorTextW(HRESULT hr, WCHAR *pbuffer, DWORD MaxLen) N_WIN_NOEXCEPT;

#endif
