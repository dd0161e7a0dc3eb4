#ifndef N_PLATFORM_MEDIA_FOUNDATION_H_INCLUDED
#define N_PLATFORM_MEDIA_FOUNDATION_H_INCLUDED

/* The media framework the kit's Media Foundation layer binds at run time:
   attribute stores, media types, media sources over files (FFmpeg) and
   capture devices (V4L2, ALSA), with the Windows names, attribute keys and
   error numbers.  mfplat.so and mf.so export the functions below; mferror.so
   carries the error texts.  Interfaces are C++ classes with IUnknown's
   reference counting; interface identifiers are this platform's own. */

#include "NPlatformCom.h"

#define N_MF_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
	inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}};
// Interface identifiers of this platform: a running number in Data1.
#define N_MF_IID(name, n) N_MF_GUID(name, 0x4E4D4600u + (n), 0x4C56u, 0x4D46u, 0x80, 0, 0, 0, 0, 0, 0, 0)

typedef LONGLONG MFTIME;

#define MF_VERSION 0x00020070u
#define MFSTARTUP_FULL 0u

/* Media Foundation errors (facility 0xC00D). */
#define MF_E_PLATFORM_NOT_INITIALIZED ((HRESULT)0xC00D36B0)
#define MF_E_BUFFERTOOSMALL ((HRESULT)0xC00D36B1)
#define MF_E_INVALIDREQUEST ((HRESULT)0xC00D36B2)
#define MF_E_INVALIDSTREAMNUMBER ((HRESULT)0xC00D36B3)
#define MF_E_INVALIDMEDIATYPE ((HRESULT)0xC00D36B4)
#define MF_E_NOT_INITIALIZED ((HRESULT)0xC00D36B6)
#define MF_E_NO_MORE_TYPES ((HRESULT)0xC00D36B9)
#define MF_E_UNEXPECTED ((HRESULT)0xC00D36BB)
#define MF_E_INVALIDTYPE ((HRESULT)0xC00D36BD)
#define MF_E_INVALID_FILE_FORMAT ((HRESULT)0xC00D36BE)
#define MF_E_INVALIDINDEX ((HRESULT)0xC00D36BF)
#define MF_E_UNSUPPORTED_SCHEME ((HRESULT)0xC00D36C3)
#define MF_E_UNSUPPORTED_BYTESTREAM_TYPE ((HRESULT)0xC00D36C4)
#define MF_E_NOT_FOUND ((HRESULT)0xC00D36D5)
#define MF_E_NOT_AVAILABLE ((HRESULT)0xC00D36D6)
#define MF_E_NO_CLOCK ((HRESULT)0xC00D36D7)
#define MF_E_ATTRIBUTENOTFOUND ((HRESULT)0xC00D36E6)
#define MF_E_INVALIDTYPE_ATTRIBUTE ((HRESULT)0xC00D36E7)
#define MF_E_NO_EVENTS_AVAILABLE ((HRESULT)0xC00D3E80)
#define MF_E_INVALID_STATE_TRANSITION ((HRESULT)0xC00D3E82)
#define MF_E_END_OF_STREAM ((HRESULT)0xC00D3E84)
#define MF_E_SHUTDOWN ((HRESULT)0xC00D3E85)
#define MF_E_NOT_PLAYING ((HRESULT)0xC00D3E86)
/* This platform's own: the session gave up on a stream that waited while
   another stream's queue, at its bound, went untaken (sent with MEError). */
#define MF_E_STREAM_STARVED ((HRESULT)0xC00DFF01)
/* Also this platform's own: a picture of a video stream decoded to another
   size than the stream's type gives (sent with MEError). */
#define MF_E_PICTURE_SIZE_CHANGED ((HRESULT)0xC00DFF02)
/* Also its own: the file could not be read on (damaged); the
   session gave up on every stream at that point (sent with MEError). */
#define MF_E_FILE_DAMAGED ((HRESULT)0xC00DFF03)
/* Also its own: a packet or picture of one stream could not be decoded or
   converted (other than damaged bytes, which are passed over); the session
   gave up on that stream (sent with MEError). */
#define MF_E_STREAM_UNDECODABLE ((HRESULT)0xC00DFF04)
/* Also its own: the file ended before what it says it holds (cut short);
   the session gave up on each stream after all the file holds of it (sent
   with MEError); or, from the source resolver, the file cannot be opened
   without what it lost (an MP4 whose index was to come after the cut). */
#define MF_E_FILE_CUT_SHORT ((HRESULT)0xC00DFF07)
/* Also its own: a file source named a file without bytes, or a folder. */
#define MF_E_FILE_EMPTY ((HRESULT)0xC00DFF05)
#define MF_E_FILE_IS_FOLDER ((HRESULT)0xC00DFF06)

enum MF_ATTRIBUTE_TYPE
{
	MF_ATTRIBUTE_UINT32 = VT_UI4,
	MF_ATTRIBUTE_UINT64 = VT_UI8,
	MF_ATTRIBUTE_DOUBLE = VT_R8,
	MF_ATTRIBUTE_GUID = VT_CLSID,
	MF_ATTRIBUTE_STRING = VT_LPWSTR,
	MF_ATTRIBUTE_IUNKNOWN = VT_UNKNOWN
};

/* Attribute keys and values. */
N_MF_GUID(MF_MT_MAJOR_TYPE, 0x48eba18e, 0xf8c9, 0x4687, 0xbf, 0x11, 0x0a, 0x74, 0xc9, 0xf9, 0x6a, 0x8f)
N_MF_GUID(MF_MT_SUBTYPE, 0xf7e34c9a, 0x42e8, 0x4714, 0xb7, 0x4b, 0xcb, 0x29, 0xd7, 0x2c, 0x35, 0xe5)
N_MF_GUID(MF_MT_FRAME_SIZE, 0x1652c33d, 0xd6b2, 0x4012, 0xb8, 0x34, 0x72, 0x03, 0x08, 0x49, 0xa3, 0x7d)
N_MF_GUID(MF_MT_FRAME_RATE, 0xc459a2e8, 0x3d2c, 0x4e44, 0xb1, 0x32, 0xfe, 0xe5, 0x15, 0x6c, 0x7b, 0xb0)
N_MF_GUID(MF_MT_INTERLACE_MODE, 0xe2724bb8, 0xe676, 0x4806, 0xb4, 0xb2, 0xa8, 0xd6, 0xef, 0xb4, 0x4c, 0xcd)
N_MF_GUID(MF_MT_PIXEL_ASPECT_RATIO, 0xc6376a1e, 0x8d0a, 0x4027, 0xbe, 0x45, 0x6d, 0x9a, 0x0a, 0xd3, 0x9b, 0xb6)
N_MF_GUID(MF_MT_DEFAULT_STRIDE, 0x644b4e48, 0x1e02, 0x4516, 0xb0, 0xeb, 0xc0, 0x1c, 0xa9, 0xd4, 0x9a, 0xc6)
N_MF_GUID(MF_MT_AUDIO_NUM_CHANNELS, 0x37e48bf5, 0x645e, 0x4c5b, 0x89, 0xde, 0xad, 0xa9, 0xe2, 0x9b, 0x69, 0x6a)
N_MF_GUID(MF_MT_AUDIO_SAMPLES_PER_SECOND, 0x5faeeae7, 0x0290, 0x4c31, 0x9e, 0x8a, 0xc5, 0x34, 0xf6, 0x8d, 0x9d, 0xba)
N_MF_GUID(MF_MT_AUDIO_BITS_PER_SAMPLE, 0xf2deb57f, 0x40fa, 0x4764, 0xaa, 0x33, 0xed, 0x4f, 0x2d, 0x1f, 0xf6, 0x69)
N_MF_GUID(MF_MT_AUDIO_BLOCK_ALIGNMENT, 0x322de230, 0x9eeb, 0x43bd, 0xab, 0x7a, 0xff, 0x41, 0x22, 0x51, 0x54, 0x1d)
N_MF_GUID(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 0x1aab75c8, 0xcfef, 0x451c, 0xab, 0x95, 0xac, 0x03, 0x4b, 0x8e, 0x17, 0x31)
N_MF_GUID(MF_MT_ALL_SAMPLES_INDEPENDENT, 0xc9173739, 0x5e56, 0x461c, 0xb7, 0x13, 0x46, 0xfb, 0x99, 0x5c, 0xb9, 0x5f)
N_MF_GUID(MF_PD_DURATION, 0x6c990d33, 0xbb8e, 0x477a, 0x85, 0x98, 0x0d, 0x5d, 0x96, 0xfc, 0xd8, 0x8a)
// This platform's own key: where a file's stream ends (its last picture or
// sound, UINT64 in 100-ns units from the presentation's start, at most
// MF_PD_DURATION); a file's pictures may end long before its sound.
N_MF_GUID(MF_SD_STREAM_END, 0x4E4D4F01u, 0x4C56u, 0x4D46u, 0x81, 0, 0, 0, 0, 0, 0, 0)
// This platform's own key: where a file's stream starts (its first picture
// or sound, in MF_SD_STREAM_END's units); a file's sound may start long
// before its pictures.
N_MF_GUID(MF_SD_STREAM_START, 0x4E4D4F02u, 0x4C56u, 0x4D46u, 0x81, 0, 0, 0, 0, 0, 0, 0)
N_MF_GUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, 0xc60ac5fe, 0x252a, 0x478f, 0xa0, 0xef, 0xbc, 0x8f, 0xa5, 0xf7, 0xca, 0xd3)
N_MF_GUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID, 0x8ac3587a, 0x4ae7, 0x42d8, 0x99, 0xe0, 0x0a, 0x60, 0x13, 0xee, 0xf9, 0x0f)
N_MF_GUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_AUDCAP_GUID, 0x14dd9a1c, 0x7cff, 0x41be, 0xb1, 0xb9, 0xba, 0x1a, 0xc6, 0xec, 0xb5, 0x71)
N_MF_GUID(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, 0x60d0e559, 0x52f8, 0x4fa2, 0xbb, 0xce, 0xac, 0xdb, 0x34, 0xa8, 0xec, 0x01)
N_MF_GUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK, 0x58f0aad8, 0x22bf, 0x4f8a, 0xbb, 0x3d, 0xd2, 0xc4, 0x97, 0x8c, 0x6e, 0x2f)
N_MF_GUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_AUDCAP_ENDPOINT_ID, 0x30da9258, 0xfeb9, 0x47a7, 0xa4, 0x53, 0x76, 0x3a, 0x7a, 0x8e, 0x1c, 0x5f)

N_MF_GUID(MFMediaType_Audio, 0x73647561, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71)
N_MF_GUID(MFMediaType_Video, 0x73646976, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71)

/* A subtype from its first 32 bits: a four-character code, a surface format
   number (20 for RGB24, 22 for RGB32) or a WAVE format tag (1 PCM, 3 float). */
inline constexpr GUID MFSubtypeFromFourCC(DWORD code)
{
	return GUID{code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
inline constexpr GUID MFVideoFormat_RGB24 = MFSubtypeFromFourCC(20);
inline constexpr GUID MFVideoFormat_RGB32 = MFSubtypeFromFourCC(22);
inline constexpr GUID MFAudioFormat_PCM = MFSubtypeFromFourCC(1);
inline constexpr GUID MFAudioFormat_Float = MFSubtypeFromFourCC(3);

enum MFVideoInterlaceMode
{
	MFVideoInterlace_Unknown = 0,
	MFVideoInterlace_Progressive = 2,
	MFVideoInterlace_FieldInterleavedUpperFirst = 3,
	MFVideoInterlace_FieldInterleavedLowerFirst = 4,
	MFVideoInterlace_MixedInterlaceOrProgressive = 7
};

enum MF_OBJECT_TYPE
{
	MF_OBJECT_MEDIASOURCE = 0,
	MF_OBJECT_BYTESTREAM = 1,
	MF_OBJECT_INVALID = 2
};
#define MF_RESOLUTION_MEDIASOURCE 0x1u

#define MFMEDIASOURCE_IS_LIVE 0x1u
#define MFMEDIASOURCE_CAN_SEEK 0x2u

N_MF_IID(IID_IMFAttributes, 1)
N_MF_IID(IID_IMFMediaType, 2)
N_MF_IID(IID_IMFActivate, 3)
N_MF_IID(IID_IMFMediaTypeHandler, 4)
N_MF_IID(IID_IMFStreamDescriptor, 5)
N_MF_IID(IID_IMFPresentationDescriptor, 6)
N_MF_IID(IID_IMFMediaSource, 7)
N_MF_IID(IID_IMFSourceResolver, 8)
N_MF_IID(IID_IMFAsyncResult, 9)
N_MF_IID(IID_IMFAsyncCallback, 10)
N_MF_IID(IID_IMFMediaEvent, 11)
N_MF_IID(IID_IMFMediaEventQueue, 12)

enum MF_ATTRIBUTES_MATCH_TYPE
{
	MF_ATTRIBUTES_MATCH_OUR_ITEMS = 0,
	MF_ATTRIBUTES_MATCH_THEIR_ITEMS = 1,
	MF_ATTRIBUTES_MATCH_ALL_ITEMS = 2
};

struct IMFAttributes : IUnknown
{
	static constexpr const IID &iid = IID_IMFAttributes;
	virtual HRESULT GetItemType(const GUID &key, MF_ATTRIBUTE_TYPE *pType) = 0;
	virtual HRESULT GetUINT32(const GUID &key, UINT32 *punValue) = 0;
	virtual HRESULT GetUINT64(const GUID &key, UINT64 *punValue) = 0;
	virtual HRESULT GetDouble(const GUID &key, double *pfValue) = 0;
	virtual HRESULT GetGUID(const GUID &key, GUID *pguidValue) = 0;
	virtual HRESULT GetStringLength(const GUID &key, UINT32 *pcchLength) = 0;
	virtual HRESULT GetString(const GUID &key, LPWSTR pwszValue, UINT32 cchBufSize, UINT32 *pcchLength) = 0;
	/* The string in a CoTaskMemAlloc buffer. */
	virtual HRESULT GetAllocatedString(const GUID &key, LPWSTR *ppwszValue, UINT32 *pcchLength) = 0;
	virtual HRESULT GetUnknown(const GUID &key, const IID &riid, void **ppv) = 0;
	virtual HRESULT SetUINT32(const GUID &key, UINT32 unValue) = 0;
	virtual HRESULT SetUINT64(const GUID &key, UINT64 unValue) = 0;
	virtual HRESULT SetDouble(const GUID &key, double fValue) = 0;
	virtual HRESULT SetGUID(const GUID &key, const GUID &guidValue) = 0;
	virtual HRESULT SetString(const GUID &key, LPCWSTR wszValue) = 0;
	virtual HRESULT SetUnknown(const GUID &key, IUnknown *pUnknown) = 0;
	virtual HRESULT DeleteItem(const GUID &key) = 0;
	virtual HRESULT DeleteAllItems() = 0;
	virtual HRESULT GetCount(UINT32 *pcItems) = 0;
	virtual HRESULT CopyAllItems(IMFAttributes *pDest) = 0;
	/* Whether the items of one side (ours, theirs or both) are all on the
	   other side with equal values. */
	virtual HRESULT Compare(IMFAttributes *pTheirs, MF_ATTRIBUTES_MATCH_TYPE MatchType, BOOL *pbResult) = 0;
};

struct IMFMediaType : IMFAttributes
{
	static constexpr const IID &iid = IID_IMFMediaType;
	virtual HRESULT GetMajorType(GUID *pguidMajorType) = 0;
};

struct IMFActivate : IMFAttributes
{
	static constexpr const IID &iid = IID_IMFActivate;
	virtual HRESULT ActivateObject(const IID &riid, void **ppv) = 0;
	virtual HRESULT ShutdownObject() = 0;
	virtual HRESULT DetachObject() = 0;
};

struct IMFMediaTypeHandler : IUnknown
{
	static constexpr const IID &iid = IID_IMFMediaTypeHandler;
	virtual HRESULT IsMediaTypeSupported(IMFMediaType *pMediaType, IMFMediaType **ppMediaType) = 0;
	virtual HRESULT GetMediaTypeCount(DWORD *pdwTypeCount) = 0;
	virtual HRESULT GetMediaTypeByIndex(DWORD dwIndex, IMFMediaType **ppType) = 0;
	virtual HRESULT SetCurrentMediaType(IMFMediaType *pMediaType) = 0;
	virtual HRESULT GetCurrentMediaType(IMFMediaType **ppMediaType) = 0;
	virtual HRESULT GetMajorType(GUID *pguidMajorType) = 0;
};

struct IMFStreamDescriptor : IMFAttributes
{
	static constexpr const IID &iid = IID_IMFStreamDescriptor;
	virtual HRESULT GetStreamIdentifier(DWORD *pdwStreamIdentifier) = 0;
	virtual HRESULT GetMediaTypeHandler(IMFMediaTypeHandler **ppMediaTypeHandler) = 0;
};

struct IMFPresentationDescriptor : IMFAttributes
{
	static constexpr const IID &iid = IID_IMFPresentationDescriptor;
	virtual HRESULT GetStreamDescriptorCount(DWORD *pdwDescriptorCount) = 0;
	virtual HRESULT GetStreamDescriptorByIndex(DWORD dwIndex, BOOL *pfSelected, IMFStreamDescriptor **ppDescriptor) = 0;
	virtual HRESULT SelectStream(DWORD dwDescriptorIndex) = 0;
	virtual HRESULT DeselectStream(DWORD dwDescriptorIndex) = 0;
	virtual HRESULT Clone(IMFPresentationDescriptor **ppPresentationDescriptor) = 0;
};

struct IMFMediaSource : IUnknown
{
	static constexpr const IID &iid = IID_IMFMediaSource;
	virtual HRESULT GetCharacteristics(DWORD *pdwCharacteristics) = 0;
	virtual HRESULT CreatePresentationDescriptor(IMFPresentationDescriptor **ppPresentationDescriptor) = 0;
	virtual HRESULT Shutdown() = 0;
};

struct IMFSourceResolver : IUnknown
{
	static constexpr const IID &iid = IID_IMFSourceResolver;
	/* Only files: pwszURL is a file name, opened with the "file" protocol
	   alone, so a playlist cannot reach anything else. */
	virtual HRESULT CreateObjectFromURL(LPCWSTR pwszURL, DWORD dwFlags, IUnknown *pProps,
		MF_OBJECT_TYPE *pObjectType, IUnknown **ppObject) = 0;
};

/* Asynchronous work: a callback is invoked with a result that carries its
   state, an object and a status. */
struct IMFAsyncResult;
struct IMFAsyncCallback : IUnknown
{
	static constexpr const IID &iid = IID_IMFAsyncCallback;
	virtual HRESULT GetParameters(DWORD *pdwFlags, DWORD *pdwQueue) = 0;
	virtual HRESULT Invoke(IMFAsyncResult *pAsyncResult) = 0;
};

struct IMFAsyncResult : IUnknown
{
	static constexpr const IID &iid = IID_IMFAsyncResult;
	virtual HRESULT GetState(IUnknown **ppunkState) = 0;
	virtual HRESULT GetStatus() = 0;
	virtual HRESULT SetStatus(HRESULT hrStatus) = 0;
	virtual HRESULT GetObject(IUnknown **ppObject) = 0;
	virtual IUnknown *GetStateNoAddRef() = 0;
	/* The callback the result was made for (no reference is added). */
	virtual IMFAsyncCallback *GetCallbackNoAddRef() = 0;
};

/* Events: a type, an extended type, a status and a value. */
typedef DWORD MediaEventType;
#define MF_EVENT_FLAG_NO_WAIT 0x00000001u
#define MF_E_MULTIPLE_BEGIN ((HRESULT)0xC00D36B5)

struct IMFMediaEvent : IMFAttributes
{
	static constexpr const IID &iid = IID_IMFMediaEvent;
	virtual HRESULT GetType(MediaEventType *pmet) = 0;
	virtual HRESULT GetExtendedType(GUID *pguidExtendedType) = 0;
	virtual HRESULT GetStatus(HRESULT *phrStatus) = 0;
	virtual HRESULT GetValue(PROPVARIANT *pvValue) = 0;
};

struct IMFMediaEventQueue : IUnknown
{
	static constexpr const IID &iid = IID_IMFMediaEventQueue;
	/* Waits for the next event unless MF_EVENT_FLAG_NO_WAIT is given
	   (MF_E_NO_EVENTS_AVAILABLE); MF_E_SHUTDOWN once shut down. */
	virtual HRESULT GetEvent(DWORD dwFlags, IMFMediaEvent **ppEvent) = 0;
	/* One request at a time (MF_E_MULTIPLE_BEGIN): the callback is invoked on
	   a work-queue thread once an event is there, and takes it with EndGetEvent. */
	virtual HRESULT BeginGetEvent(IMFAsyncCallback *pCallback, IUnknown *punkState) = 0;
	virtual HRESULT EndGetEvent(IMFAsyncResult *pResult, IMFMediaEvent **ppEvent) = 0;
	virtual HRESULT QueueEvent(IMFMediaEvent *pEvent) = 0;
	virtual HRESULT QueueEventParamVar(MediaEventType met, const GUID &guidExtendedType, HRESULT hrStatus,
		const PROPVARIANT *pvValue) = 0;
	virtual HRESULT Shutdown() = 0;
};

/* Buffers and samples. */
N_MF_IID(IID_IMFMediaBuffer, 13)
N_MF_IID(IID_IMF2DBuffer, 14)
N_MF_IID(IID_IMFSample, 15)

struct IMFMediaBuffer : IUnknown
{
	static constexpr const IID &iid = IID_IMFMediaBuffer;
	virtual HRESULT Lock(BYTE **ppbBuffer, DWORD *pcbMaxLength, DWORD *pcbCurrentLength) = 0;
	virtual HRESULT Unlock() = 0;
	virtual HRESULT GetCurrentLength(DWORD *pcbCurrentLength) = 0;
	virtual HRESULT SetCurrentLength(DWORD cbCurrentLength) = 0;
	virtual HRESULT GetMaxLength(DWORD *pcbMaxLength) = 0;
};

/* A picture buffer: Lock2D gives the top row and the pitch, negative for a
   picture stored bottom-up. */
struct IMF2DBuffer : IUnknown
{
	static constexpr const IID &iid = IID_IMF2DBuffer;
	virtual HRESULT Lock2D(BYTE **ppbScanline0, LONG *plPitch) = 0;
	virtual HRESULT Unlock2D() = 0;
	virtual HRESULT GetScanline0AndPitch(BYTE **pbScanline0, LONG *plPitch) = 0;
	virtual HRESULT IsContiguousFormat(BOOL *pfIsContiguous) = 0;
	virtual HRESULT GetContiguousLength(DWORD *pcbLength) = 0;
	virtual HRESULT ContiguousCopyTo(BYTE *pbDestBuffer, DWORD cbDestBuffer) = 0;
	virtual HRESULT ContiguousCopyFrom(const BYTE *pbSrcBuffer, DWORD cbSrcBuffer) = 0;
};

struct IMFSample : IMFAttributes
{
	static constexpr const IID &iid = IID_IMFSample;
	virtual HRESULT GetSampleFlags(DWORD *pdwSampleFlags) = 0;
	virtual HRESULT SetSampleFlags(DWORD dwSampleFlags) = 0;
	/* MF_E_NO_SAMPLE_TIMESTAMP and MF_E_NO_SAMPLE_DURATION when not set. */
	virtual HRESULT GetSampleTime(LONGLONG *phnsSampleTime) = 0;
	virtual HRESULT SetSampleTime(LONGLONG hnsSampleTime) = 0;
	virtual HRESULT GetSampleDuration(LONGLONG *phnsSampleDuration) = 0;
	virtual HRESULT SetSampleDuration(LONGLONG hnsSampleDuration) = 0;
	virtual HRESULT GetBufferCount(DWORD *pdwBufferCount) = 0;
	virtual HRESULT GetBufferByIndex(DWORD dwIndex, IMFMediaBuffer **ppBuffer) = 0;
	/* One buffer is handed out as it is; several are joined into a new one. */
	virtual HRESULT ConvertToContiguousBuffer(IMFMediaBuffer **ppBuffer) = 0;
	virtual HRESULT AddBuffer(IMFMediaBuffer *pBuffer) = 0;
	virtual HRESULT RemoveAllBuffers() = 0;
	virtual HRESULT GetTotalLength(DWORD *pcbTotalLength) = 0;
};

#define MF_E_NO_SAMPLE_TIMESTAMP ((HRESULT)0xC00D36C9)
#define MF_E_NO_SAMPLE_DURATION ((HRESULT)0xC00D36CA)

/* Clocks.  A presentation clock tells its state sinks when it starts,
   stops, pauses and restarts. */
N_MF_IID(IID_IMFClock, 16)
N_MF_IID(IID_IMFPresentationClock, 17)
N_MF_IID(IID_IMFClockStateSink, 18)

#define PRESENTATION_CURRENT_POSITION 0x7FFFFFFFFFFFFFFFLL

enum MFCLOCK_STATE
{
	MFCLOCK_STATE_INVALID = 0,
	MFCLOCK_STATE_RUNNING = 1,
	MFCLOCK_STATE_STOPPED = 2,
	MFCLOCK_STATE_PAUSED = 3
};

struct IMFClock : IUnknown
{
	static constexpr const IID &iid = IID_IMFClock;
	virtual HRESULT GetState(DWORD dwReserved, MFCLOCK_STATE *peClockState) = 0;
};

struct IMFClockStateSink : IUnknown
{
	static constexpr const IID &iid = IID_IMFClockStateSink;
	virtual HRESULT OnClockStart(MFTIME hnsSystemTime, LONGLONG llClockStartOffset) = 0;
	virtual HRESULT OnClockStop(MFTIME hnsSystemTime) = 0;
	virtual HRESULT OnClockPause(MFTIME hnsSystemTime) = 0;
	virtual HRESULT OnClockRestart(MFTIME hnsSystemTime) = 0;
	virtual HRESULT OnClockSetRate(MFTIME hnsSystemTime, float flRate) = 0;
};

struct IMFPresentationClock : IMFClock
{
	static constexpr const IID &iid = IID_IMFPresentationClock;
	virtual HRESULT GetTime(MFTIME *phnsClockTime) = 0;
	virtual HRESULT AddClockStateSink(IMFClockStateSink *pStateSink) = 0;
	virtual HRESULT RemoveClockStateSink(IMFClockStateSink *pStateSink) = 0;
	/* PRESENTATION_CURRENT_POSITION goes on from the time the clock stands at. */
	virtual HRESULT Start(LONGLONG llClockStartOffset) = 0;
	virtual HRESULT Stop() = 0;
	virtual HRESULT Pause() = 0;
};

/* Media sinks and their stream sinks. */
N_MF_IID(IID_IMFMediaEventGenerator, 19)
N_MF_IID(IID_IMFStreamSink, 20)
N_MF_IID(IID_IMFMediaSink, 21)
N_MF_IID(IID_IMFFinalizableMediaSink, 22)

#define MEDIASINK_FIXED_STREAMS 0x1u
#define MEDIASINK_RATELESS 0x4u

#define MF_E_STREAMSINK_REMOVED ((HRESULT)0xC00D4A38)
#define MF_E_STREAMSINKS_FIXED ((HRESULT)0xC00D4A3B)

enum MFSTREAMSINK_MARKER_TYPE
{
	MFSTREAMSINK_MARKER_DEFAULT = 0,
	MFSTREAMSINK_MARKER_ENDOFSEGMENT = 1,
	MFSTREAMSINK_MARKER_TICK = 2,
	MFSTREAMSINK_MARKER_EVENT = 3
};

struct IMFMediaEventGenerator : IUnknown
{
	static constexpr const IID &iid = IID_IMFMediaEventGenerator;
	virtual HRESULT GetEvent(DWORD dwFlags, IMFMediaEvent **ppEvent) = 0;
	virtual HRESULT BeginGetEvent(IMFAsyncCallback *pCallback, IUnknown *punkState) = 0;
	virtual HRESULT EndGetEvent(IMFAsyncResult *pResult, IMFMediaEvent **ppEvent) = 0;
	virtual HRESULT QueueEvent(MediaEventType met, const GUID &guidExtendedType, HRESULT hrStatus,
		const PROPVARIANT *pvValue) = 0;
};

struct IMFMediaSink;
struct IMFStreamSink : IMFMediaEventGenerator
{
	static constexpr const IID &iid = IID_IMFStreamSink;
	virtual HRESULT GetMediaSink(IMFMediaSink **ppMediaSink) = 0;
	virtual HRESULT GetIdentifier(DWORD *pdwIdentifier) = 0;
	virtual HRESULT GetMediaTypeHandler(IMFMediaTypeHandler **ppHandler) = 0;
	virtual HRESULT ProcessSample(IMFSample *pSample) = 0;
	virtual HRESULT PlaceMarker(MFSTREAMSINK_MARKER_TYPE eMarkerType, const PROPVARIANT *pvarMarkerValue,
		const PROPVARIANT *pvarContextValue) = 0;
	virtual HRESULT Flush() = 0;
};

struct IMFMediaSink : IUnknown
{
	static constexpr const IID &iid = IID_IMFMediaSink;
	virtual HRESULT GetCharacteristics(DWORD *pdwCharacteristics) = 0;
	virtual HRESULT AddStreamSink(DWORD dwStreamSinkIdentifier, IMFMediaType *pMediaType,
		IMFStreamSink **ppStreamSink) = 0;
	virtual HRESULT RemoveStreamSink(DWORD dwStreamSinkIdentifier) = 0;
	virtual HRESULT GetStreamSinkCount(DWORD *pcStreamSinkCount) = 0;
	virtual HRESULT GetStreamSinkByIndex(DWORD dwIndex, IMFStreamSink **ppStreamSink) = 0;
	virtual HRESULT GetStreamSinkById(DWORD dwStreamSinkIdentifier, IMFStreamSink **ppStreamSink) = 0;
	virtual HRESULT SetPresentationClock(IMFPresentationClock *pPresentationClock) = 0;
	virtual HRESULT GetPresentationClock(IMFPresentationClock **ppPresentationClock) = 0;
	virtual HRESULT Shutdown() = 0;
};

struct IMFFinalizableMediaSink : IMFMediaSink
{
	static constexpr const IID &iid = IID_IMFFinalizableMediaSink;
	virtual HRESULT BeginFinalize(IMFAsyncCallback *pCallback, IUnknown *punkState) = 0;
	virtual HRESULT EndFinalize(IMFAsyncResult *pResult) = 0;
};

/* Event types. */
#define MEError 1u
#define MESessionTopologySet 101u
#define MESessionStarted 103u
#define MESessionPaused 104u
#define MESessionStopped 105u
#define MESessionClosed 106u
#define MESessionEnded 107u
#define MESessionNotifyPresentationTime 112u
#define MEStreamSinkStarted 301u
#define MEStreamSinkStopped 302u
#define MEStreamSinkPaused 303u
#define MEStreamSinkRequestSample 305u
#define MEStreamSinkMarker 306u
N_MF_GUID(MF_EVENT_START_PRESENTATION_TIME, 0x5ad914d0, 0x9b45, 0x4a8d, 0xa2, 0xc0, 0x81, 0xd1, 0xe5, 0x0b, 0xfb, 0x07)

/* Topologies: source-stream nodes connected to output nodes. */
N_MF_IID(IID_IMFTopologyNode, 23)
N_MF_IID(IID_IMFTopology, 24)
N_MF_IID(IID_IMFMediaSession, 25)

enum MF_TOPOLOGY_TYPE
{
	MF_TOPOLOGY_OUTPUT_NODE = 0,
	MF_TOPOLOGY_SOURCESTREAM_NODE = 1,
	MF_TOPOLOGY_TRANSFORM_NODE = 2,
	MF_TOPOLOGY_TEE_NODE = 3
};

N_MF_GUID(MF_TOPONODE_SOURCE, 0x835c58ec, 0xe075, 0x4bc7, 0xbc, 0xba, 0x4d, 0xe0, 0x00, 0xdf, 0x9a, 0xe6)
N_MF_GUID(MF_TOPONODE_PRESENTATION_DESCRIPTOR, 0x835c58ed, 0xe075, 0x4bc7, 0xbc, 0xba, 0x4d, 0xe0, 0x00, 0xdf, 0x9a, 0xe6)
N_MF_GUID(MF_TOPONODE_STREAM_DESCRIPTOR, 0x835c58ee, 0xe075, 0x4bc7, 0xbc, 0xba, 0x4d, 0xe0, 0x00, 0xdf, 0x9a, 0xe6)

struct IMFTopologyNode : IMFAttributes
{
	static constexpr const IID &iid = IID_IMFTopologyNode;
	virtual HRESULT SetObject(IUnknown *pObject) = 0;
	virtual HRESULT GetObject(IUnknown **ppObject) = 0;
	virtual HRESULT GetNodeType(MF_TOPOLOGY_TYPE *pType) = 0;
	virtual HRESULT ConnectOutput(DWORD dwOutputIndex, IMFTopologyNode *pDownstreamNode, DWORD dwInputIndexOnDownstreamNode) = 0;
	/* The node connected to output 0, or MF_E_NOT_FOUND. */
	virtual HRESULT GetOutput(DWORD dwOutputIndex, IMFTopologyNode **ppDownstreamNode, DWORD *pdwInputIndexOnDownstreamNode) = 0;
};

struct IMFTopology : IMFAttributes
{
	static constexpr const IID &iid = IID_IMFTopology;
	virtual HRESULT AddNode(IMFTopologyNode *pNode) = 0;
	virtual HRESULT GetNodeCount(WORD *pwNodes) = 0;
	virtual HRESULT GetNode(WORD wIndex, IMFTopologyNode **ppNode) = 0;
};

/* A media session plays a topology: it decodes the source streams into the
   media types the stream sinks accept, hands each stream sink one sample per
   request, and answers requests with session events (MESessionTopologySet,
   MESessionStarted, MESessionStopped, MESessionClosed) on its event queue.
   A stream whose sink asks while another stream's queue is at its bound
   waits for that stream to be taken; when it takes nothing for 5 s the
   session gives up (MF_E_STREAM_STARVED), as it does when a picture decodes
   to another size than its stream's (MF_E_PICTURE_SIZE_CHANGED): it sends
   MEError with that status and places on every stream sink whose stream
   has not ended an end-of-segment marker whose value is the status
   (VT_ERROR), after the samples it pushed; the streams end as their
   markers are answered. */
struct IMFMediaSession : IMFMediaEventGenerator
{
	static constexpr const IID &iid = IID_IMFMediaSession;
	virtual HRESULT SetTopology(DWORD dwSetTopologyFlags, IMFTopology *pTopology) = 0;
	/* A VT_I8 start position seeks there; VT_EMPTY goes on from where the
	   presentation stands.  The time format must be GUID_NULL. */
	virtual HRESULT Start(const GUID *pguidTimeFormat, const PROPVARIANT *pvarStartPosition) = 0;
	virtual HRESULT Pause() = 0;
	virtual HRESULT Stop() = 0;
	virtual HRESULT Close() = 0;
	virtual HRESULT Shutdown() = 0;
	virtual HRESULT GetClock(IMFClock **ppClock) = 0;
};

/* mfplat */
typedef HRESULT (*MFStartupProc)(ULONG Version, DWORD dwFlags);
typedef HRESULT (*MFShutdownProc)(void);
typedef HRESULT (*MFCreateAttributesProc)(IMFAttributes **ppMFAttributes, UINT32 cInitialSize);
typedef HRESULT (*MFCreateMediaTypeProc)(IMFMediaType **ppMFType);
typedef HRESULT (*MFCreateSourceResolverProc)(IMFSourceResolver **ppISourceResolver);
N_WIN_API HRESULT MFStartup(ULONG Version, DWORD dwFlags) N_WIN_NOEXCEPT;
N_WIN_API HRESULT MFShutdown(void) N_WIN_NOEXCEPT;
N_WIN_API HRESULT MFCreateAttributes(IMFAttributes **ppMFAttributes, UINT32 cInitialSize) N_WIN_NOEXCEPT;
N_WIN_API HRESULT MFCreateMediaType(IMFMediaType **ppMFType) N_WIN_NOEXCEPT;
N_WIN_API HRESULT MFCreateSourceResolver(IMFSourceResolver **ppISourceResolver) N_WIN_NOEXCEPT;

N_WIN_API HRESULT MFCreateSample(IMFSample **ppIMFSample) N_WIN_NOEXCEPT;
N_WIN_API HRESULT MFCreateMemoryBuffer(DWORD cbMaxLength, IMFMediaBuffer **ppBuffer) N_WIN_NOEXCEPT;
/* A picture buffer of width x height pixels of the format dwFourCC (20 for
   RGB24 is the only one known here), rows padded to 4 bytes. */
N_WIN_API HRESULT MFCreate2DMediaBuffer(DWORD dwWidth, DWORD dwHeight, DWORD dwFourCC, BOOL fBottomUp,
	IMFMediaBuffer **ppBuffer) N_WIN_NOEXCEPT;

typedef HRESULT (*MFAllocateWorkQueueProc)(DWORD *pdwWorkQueue);
typedef HRESULT (*MFCreateEventQueueProc)(IMFMediaEventQueue **ppMediaEventQueue);
typedef HRESULT (*MFCreateAsyncResultProc)(IUnknown *punkObject, IMFAsyncCallback *pCallback, IUnknown *punkState,
	IMFAsyncResult **ppAsyncResult);
typedef HRESULT (*MFUnlockWorkQueueProc)(DWORD dwWorkQueue);
typedef HRESULT (*MFPutWorkItemProc)(DWORD dwQueue, IMFAsyncCallback *pCallback, IUnknown *pState);
typedef HRESULT (*MFInvokeCallbackProc)(IMFAsyncResult *pAsyncResult);

/* Work queues run their items in order on a thread of their own;
   MFInvokeCallback runs the result's callback on the standard queue. */
N_WIN_API HRESULT MFAllocateWorkQueue(DWORD *pdwWorkQueue) N_WIN_NOEXCEPT;
N_WIN_API HRESULT MFUnlockWorkQueue(DWORD dwWorkQueue) N_WIN_NOEXCEPT;
N_WIN_API HRESULT MFPutWorkItem(DWORD dwQueue, IMFAsyncCallback *pCallback, IUnknown *pState) N_WIN_NOEXCEPT;
N_WIN_API HRESULT MFCreateAsyncResult(IUnknown *punkObject, IMFAsyncCallback *pCallback, IUnknown *punkState,
	IMFAsyncResult **ppAsyncResult) N_WIN_NOEXCEPT;
N_WIN_API HRESULT MFInvokeCallback(IMFAsyncResult *pAsyncResult) N_WIN_NOEXCEPT;
N_WIN_API HRESULT MFCreateEventQueue(IMFMediaEventQueue **ppMediaEventQueue) N_WIN_NOEXCEPT;
N_WIN_API HRESULT MFCreateMediaEvent(MediaEventType met, const GUID &guidExtendedType, HRESULT hrStatus,
	const PROPVARIANT *pvValue, IMFMediaEvent **ppEvent) N_WIN_NOEXCEPT;

/* mf */
typedef HRESULT (*MFEnumDeviceSourcesProc)(IMFAttributes *pAttributes, IMFActivate ***pppSourceActivate,
	UINT32 *pcSourceActivate);
typedef HRESULT (*MFCreateDeviceSourceProc)(IMFAttributes *pAttributes, IMFMediaSource **ppSource);
/* The activation objects of the capture devices of the source type named in
   pAttributes, in a CoTaskMemAlloc array. */
N_WIN_API HRESULT MFEnumDeviceSources(IMFAttributes *pAttributes, IMFActivate ***pppSourceActivate,
	UINT32 *pcSourceActivate) N_WIN_NOEXCEPT;
N_WIN_API HRESULT MFCreateDeviceSource(IMFAttributes *pAttributes, IMFMediaSource **ppSource) N_WIN_NOEXCEPT;

typedef HRESULT (*MFCreateMediaSessionProc)(IMFAttributes *pConfiguration, IMFMediaSession **ppMediaSession);
typedef HRESULT (*MFCreateTopologyProc)(IMFTopology **ppTopo);
typedef HRESULT (*MFCreateTopologyNodeProc)(MF_TOPOLOGY_TYPE NodeType, IMFTopologyNode **ppNode);
N_WIN_API HRESULT MFCreateMediaSession(IMFAttributes *pConfiguration, IMFMediaSession **ppMediaSession) N_WIN_NOEXCEPT;
N_WIN_API HRESULT MFCreateTopology(IMFTopology **ppTopo) N_WIN_NOEXCEPT;
N_WIN_API HRESULT MFCreateTopologyNode(MF_TOPOLOGY_TYPE NodeType, IMFTopologyNode **ppNode) N_WIN_NOEXCEPT;
/* The media session's clock: it runs in real time from its start offset,
   unless every state sink added to it is a rateless media sink: then it
   stands at the end of the last sample the presentation's reader took. */
N_WIN_API HRESULT MFCreatePresentationClock(IMFPresentationClock **ppPresentationClock) N_WIN_NOEXCEPT;

/* Helpers over 64-bit attributes that pack two 32-bit halves, high first. */
inline HRESULT MFGetAttribute2UINT32asUINT64(IMFAttributes *pAttributes, const GUID &key, UINT32 *punHigh32,
	UINT32 *punLow32)
{
	UINT64 value = 0;
	HRESULT hr = pAttributes->GetUINT64(key, &value);
	if (SUCCEEDED(hr))
	{
		*punHigh32 = static_cast<UINT32>(value >> 32);
		*punLow32 = static_cast<UINT32>(value);
	}
	return hr;
}
inline HRESULT MFSetAttribute2UINT32asUINT64(IMFAttributes *pAttributes, const GUID &key, UINT32 unHigh32,
	UINT32 unLow32)
{
	return pAttributes->SetUINT64(key, (static_cast<UINT64>(unHigh32) << 32) | unLow32);
}
inline HRESULT MFGetAttributeRatio(IMFAttributes *pAttributes, const GUID &key, UINT32 *punNumerator,
	UINT32 *punDenominator)
{
	return MFGetAttribute2UINT32asUINT64(pAttributes, key, punNumerator, punDenominator);
}
inline HRESULT MFGetAttributeSize(IMFAttributes *pAttributes, const GUID &key, UINT32 *punWidth, UINT32 *punHeight)
{
	return MFGetAttribute2UINT32asUINT64(pAttributes, key, punWidth, punHeight);
}
inline HRESULT MFSetAttributeRatio(IMFAttributes *pAttributes, const GUID &key, UINT32 unNumerator,
	UINT32 unDenominator)
{
	return MFSetAttribute2UINT32asUINT64(pAttributes, key, unNumerator, unDenominator);
}
inline HRESULT MFSetAttributeSize(IMFAttributes *pAttributes, const GUID &key, UINT32 unWidth, UINT32 unHeight)
{
	return MFSetAttribute2UINT32asUINT64(pAttributes, key, unWidth, unHeight);
}

#endif
