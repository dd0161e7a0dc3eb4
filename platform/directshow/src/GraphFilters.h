#ifndef N_DIRECT_SHOW_GRAPH_FILTERS_H_INCLUDED
#define N_DIRECT_SHOW_GRAPH_FILTERS_H_INCLUDED

// The filters the graph makes by itself: the file source, the filters
// intelligent connect may insert between two pins (in the order it tries
// them), and capture filters for devices.

#include "NDirectShowBaseClasses.h"
#include "NMediaBackendDecoding.h"

#include <functional>

// A new file source for the name (HRESULT of the probe when the file
// cannot be read as media).
HRESULT CreateFileSourceFilter(LPCWSTR fileName, IBaseFilter **ppFilter);

using IntermediateFactory = HRESULT (*)(IBaseFilter **ppFilter);
// Splitter, video decoder, RGB converter, audio decoder.
const std::vector<IntermediateFactory> &IntermediateFilters();

// A capture filter for a camera (video) or microphone by its moniker
// display name.
HRESULT CreateCaptureFilter(bool video, const std::u16string &displayName, const IID &riid, void **ppv);

// A sound type with a WAVEFORMATEX block: the codec's tag, channels, rate
// and sample size, and its set-up bytes after the block; PCM and float
// types get their block and byte rate from the sample size.
HRESULT WaveTypeOf(const NMediaBackend::AudioCodec &codec, CMediaType *pmt);
// What a sound type with a WAVEFORMATEX (or WAVEFORMATEXTENSIBLE) block
// says of its codec; false for other types.
bool AudioCodecOf(const AM_MEDIA_TYPE &type, NMediaBackend::AudioCodec &codec);

// An uncompressed picture type with a VIDEOINFOHEADER.
HRESULT MakeVideoType(CMediaType *pmt, const GUID &subtype, DWORD compression, WORD bits, LONG width, LONG height,
	DWORD imageSize, REFERENCE_TIME frameDuration);

// The control flags of a VIDEOINFOHEADER2 that carry a stream's colour
// details, 0 when none is known; and the details a video type carries
// (unknown for types without them).
DWORD ColourControlFlags(const NMediaBackend::ColourDetails &colour);
NMediaBackend::ColourDetails ColourOfType(const AM_MEDIA_TYPE &type);

// The graph's clock: 100-ns units of a monotonic clock.
HRESULT CreateSystemClock(IReferenceClock **ppClock);

// What an output pin that feeds a stream learns of it from the filter
// downstream (a decoder): the end of the last sample that filter passed on,
// so that the splitter sees how far each stream's reader has come.
struct IStreamReach : IUnknown
{
	static constexpr IID iid = {0x6A1D63F1, 0x2B61, 0x4C83, {0x9B, 0x0E, 0x5C, 0x41, 0x21, 0x7E, 0x33, 0x11}};
	virtual void Reached(REFERENCE_TIME end) = 0;
};

// Why the end of a stream that a pin delivered is no whole end (its file
// was cut short), asked of the pin upstream by the renderer that the end
// reaches, after every filter between passed on what it held back (a
// decoder's last pictures): S_OK for a whole end.  A filter between
// answers for the pin upstream of it.
struct IStreamEnd : IUnknown
{
	static constexpr IID iid = {0x6A1D63F1, 0x2B61, 0x4C83, {0x9B, 0x0E, 0x5C, 0x41, 0x21, 0x7E, 0x33, 0x12}};
	virtual HRESULT EndFailure() = 0;
};

// What the pin upstream answers of its stream's end; S_OK for a pin that
// does not tell.
inline HRESULT StreamEndFailure(IPin *upstream)
{
	IStreamEnd *end = nullptr;
	if (!upstream || FAILED(upstream->QueryInterface(IStreamEnd::iid, reinterpret_cast<void **>(&end)))) return S_OK;
	const HRESULT why = end->EndFailure();
	end->Release();
	return why;
}

// Seeking and position of a filter that can seek (the splitter).
struct ISeekableFilter : IUnknown
{
	static constexpr IID iid = {0x6A1D63F1, 0x2B61, 0x4C83, {0x9B, 0x0E, 0x5C, 0x41, 0x21, 0x7E, 0x33, 0x10}};
	virtual HRESULT GetDuration(LONGLONG *pDuration) = 0;
	virtual HRESULT GetPosition(LONGLONG *pCurrent) = 0;
	virtual HRESULT SetPosition(LONGLONG current) = 0;
	// Where the pictures it delivers start (-1: none, or not known).
	virtual HRESULT GetPicturesStart(LONGLONG *pStart) = 0;
};

#endif
