/*
 * Supplies the video and audio forms of the sink's stream: which media types each accepts, and how
 * a delivered buffer becomes an image or a sound buffer. The base class's SetCurrentMediaType
 * calls IsMediaTypeSupported and then SetType, which stores the picture layout or sound format
 * while the stream's lock is held. ConvertBuffer copies those fields under the same lock and then
 * works without it, so a type has to be set before buffers are converted. The two functions at the
 * end make a stream, put a sink over it and initialise the stream with that sink.
 */
#include "WmfMediaStream.h"
#include "PicturePool.h"

#include <NImage.h>
#include <NSoundBuffer.h>

#include <cstdlib>

namespace WmfStream
{

namespace
{

// Takes progressive RGB24 only. The pictures come from a pool that is made with the first
// converted buffer and kept until the stream is destroyed.
class WmfVideoStream : public WmfMediaStream
{
public:
	WmfVideoStream(UINT32 aspectNumerator, UINT32 aspectDenominator)
		: aspectNumerator_(aspectNumerator), aspectDenominator_(aspectDenominator)
	{
	}
	~WmfVideoStream() override
	{
		if (pictures_) pictures_->Release();
	}

	// Never offers a closest match: ppMediaType is just set to null. A type without an interlace
	// mode fails with the attribute's own error, while one with another mode gives
	// MF_E_INVALIDTYPE.
	HRESULT IsMediaTypeSupported(IMFMediaType *pMediaType, IMFMediaType **ppMediaType) override
	{
		if (ppMediaType) *ppMediaType = nullptr;
		if (!pMediaType) return E_INVALIDARG;
		GUID major = {}, subtype = {};
		if (FAILED(pMediaType->GetGUID(MF_MT_MAJOR_TYPE, &major)) || major != MFMediaType_Video ||
			FAILED(pMediaType->GetGUID(MF_MT_SUBTYPE, &subtype)) || subtype != MFVideoFormat_RGB24)
			return MF_E_INVALIDTYPE;
		UINT32 interlace = 0;
		HRESULT hr = pMediaType->GetUINT32(MF_MT_INTERLACE_MODE, &interlace);
		if (FAILED(hr)) return hr;
		return interlace == MFVideoInterlace_Progressive ? S_OK : MF_E_INVALIDTYPE;
	}

	NResult ConvertBuffer(IMFMediaBuffer *pBuffer, HNObject *phSample) override
	{
		if (!pBuffer) return NSetError(N_E_ARGUMENT_NULL, "pBuffer is NULL", "pBuffer");
		if (!phSample) return NSetError(N_E_ARGUMENT_NULL, "phSample is NULL", "phSample");
		*phSample = nullptr;
		UINT32 width, height, stride;
		bool bottomUp;
		PicturePool *pictures;
		{
			// The layout is copied as a whole, so a type change on another thread cannot pair one
			// type's width with another's stride. The pool pointer stays good outside the lock
			// because it is not replaced once made.
			std::lock_guard<std::recursive_mutex> lock(lock_);
			if (!pictures_) N_CHECK(PicturePool::Create(&pictures_));
			width = width_, height = height_, stride = stride_, bottomUp = bottomUp_, pictures = pictures_;
		}
		// Media Foundation's RGB24 keeps blue first.
		NUInt32 flags = nifSrcReverseChannels;
		HNImage image = nullptr;
		NResult result;
		NComPtr<IMF2DBuffer> picture;
		// A 2D buffer reports its own pitch, so the stride and row order from the media type are
		// not used on this path.
		if (SUCCEEDED(pBuffer->QueryInterface(IID_IMF2DBuffer, reinterpret_cast<void **>(picture.Put()))))
		{
			BYTE *firstRow = nullptr;
			LONG pitch = 0;
			DWORD length = 0;
			HRESULT hr = picture->Lock2D(&firstRow, &pitch);
			if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at IMF2DBuffer::Lock2D");
			// From here the buffer is locked, so each way out has to unlock it.
			hr = picture->GetContiguousLength(&length);
			if (FAILED(hr))
			{
				picture->Unlock2D();
				return MediaFoundationSetError(hr, u"   at IMF2DBuffer::GetContiguousLength");
			}
			// The pitch tells the order of the rows: a negative one steps up
			// from the top row, so the block starts at the bottom row.
			const BYTE *block = firstRow;
			if (pitch < 0)
			{
				// With height 480 and pitch -1920 the block starts 479 * 1920 = 919680 bytes below
				// firstRow. The casts keep the product signed; multiplied by the unsigned height,
				// a negative pitch would become a huge positive offset.
				block = firstRow + static_cast<ptrdiff_t>(pitch) * (static_cast<ptrdiff_t>(height) - 1);
				flags |= nifSrcBottomToTop;
			}
			result = pictures->CreateImage(width, height, static_cast<NSizeType>(std::labs(pitch)), block, length, flags,
				&image);
			// Unlocked whether or not the image was made. An unlock error is reported only when
			// there is no earlier one to hide.
			hr = picture->Unlock2D();
			if (result >= 0 && FAILED(hr)) result = MediaFoundationSetError(hr, u"   at IMF2DBuffer::Unlock2D");
		}
		else
		{
			BYTE *data = nullptr;
			DWORD length = 0;
			HRESULT hr = pBuffer->Lock(&data, nullptr, &length);
			if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at IMFMediaBuffer::Lock");
			// A plain buffer has no pitch, so the row order and the stride come from what SetType
			// stored.
			if (bottomUp) flags |= nifSrcBottomToTop;
			result = pictures->CreateImage(width, height, stride, data, length, flags, &image);
			hr = pBuffer->Unlock();
			if (result >= 0 && FAILED(hr)) result = MediaFoundationSetError(hr, u"   at IMFMediaBuffer::Unlock");
		}
		// Both parts must be non-zero. With 16 and 9 the image gets resolutions 16 and 9, marked
		// as a ratio.
		if (result >= 0 && aspectNumerator_ && aspectDenominator_)
		{
			result = NImageSetResolutionIsAspectRatio(image, NTrue);
			if (result >= 0) result = NImageSetHorzResolution(image, static_cast<NFloat>(aspectNumerator_));
			if (result >= 0) result = NImageSetVertResolution(image, static_cast<NFloat>(aspectDenominator_));
		}
		// The image may already exist when the unlock or a resolution call fails, so it is freed
		// here and *phSample stays null.
		if (result < 0)
		{
			NObjectFree(image);
			return result;
		}
		*phSample = image;
		return N_OK;
	}

protected:
	DWORD TypeCount() override { return 1; }
	// The index can be ignored, as GetMediaTypeByIndex refuses anything from TypeCount up. The
	// three attributes set are the ones IsMediaTypeSupported tests.
	HRESULT PreferredType(DWORD, IMFMediaType *type) override
	{
		HRESULT hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
		if (SUCCEEDED(hr)) hr = type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB24);
		if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
		return hr;
	}
	GUID MajorType() override { return MFMediaType_Video; }
	// Runs with the stream's lock held by SetCurrentMediaType. It also needs a frame size and a
	// default stride, which IsMediaTypeSupported does not look at.
	NResult SetType(IMFMediaType *type) override
	{
		if (!type) return NSetError(N_E_ARGUMENT_NULL, "pMediaType is NULL", "pMediaType");
		HRESULT hr = MFGetAttributeSize(type, MF_MT_FRAME_SIZE, &width_, &height_);
		if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at MFGetAttributeSize");
		UINT32 stride = 0;
		hr = type->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride);
		if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at IMFMediaType::GetUINT32");
		// The attribute is a signed number kept in an unsigned one: 0xFFFFF880 is -1920, which
		// gives bottomUp_ true and stride_ 1920.
		auto signedStride = static_cast<int32_t>(stride);
		bottomUp_ = signedStride < 0;
		stride_ = static_cast<UINT32>(std::labs(signedStride));
		return N_OK;
	}

private:
	UINT32 width_ = 0, height_ = 0, stride_ = 0;
	bool bottomUp_ = false;
	UINT32 aspectNumerator_, aspectDenominator_;
	// The memory of the pictures handed out, made with the first.
	PicturePool *pictures_ = nullptr;
};

// Reads the sound format a media type describes.
NResult SoundFormatOf(IMFMediaType *type, NSoundFormat *pFormat)
{
	GUID subtype = {};
	UINT32 channels = 0, bits = 0, rate = 0;
	if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || FAILED(type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels)) ||
		FAILED(type->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits)) ||
		FAILED(type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate)))
		return MediaFoundationSetError(E_FAIL, nullptr);
	NChannelFormat channelFormat;
	// PCM of up to 8 bits is unsigned and wider PCM is signed, so 8 bits gives ncfUnsigned and 16
	// gives ncfSigned.
	if (subtype == MFAudioFormat_PCM) channelFormat = bits <= 8 ? ncfUnsigned : ncfSigned;
	else if (subtype == MFAudioFormat_Float) channelFormat = ncfFloatingPoint;
	else return MediaFoundationSetError(E_FAIL, nullptr);
	return NSoundFormatMake(channels == 1 ? nstMono : nstStereo, static_cast<NInt>(channels), channelFormat,
		static_cast<NInt>(bits), pFormat);
}

class WmfAudioStream : public WmfMediaStream
{
public:
	// Uses the conversion itself as the test, so the types accepted are those SoundFormatOf can
	// express. The error it leaves is cleared, because a refusal here is an answer and not a
	// failure.
	HRESULT IsMediaTypeSupported(IMFMediaType *pMediaType, IMFMediaType **ppMediaType) override
	{
		if (ppMediaType) *ppMediaType = nullptr;
		if (!pMediaType) return E_INVALIDARG;
		GUID major = {};
		if (FAILED(pMediaType->GetGUID(MF_MT_MAJOR_TYPE, &major)) || major != MFMediaType_Audio) return MF_E_INVALIDTYPE;
		NSoundFormat format = 0;
		NResult result = SoundFormatOf(pMediaType, &format);
		if (result < 0)
		{
			NErrorClear();
			return MF_E_INVALIDMEDIATYPE;
		}
		return S_OK;
	}

	NResult ConvertBuffer(IMFMediaBuffer *pBuffer, HNObject *phSample) override
	{
		if (!pBuffer) return NSetError(N_E_ARGUMENT_NULL, "pBuffer is NULL", "pBuffer");
		if (!phSample) return NSetError(N_E_ARGUMENT_NULL, "phSample is NULL", "phSample");
		*phSample = nullptr;
		NSoundFormat format;
		NInt rate;
		{
			std::lock_guard<std::recursive_mutex> lock(lock_);
			format = format_, rate = rate_;
		}
		// The size of one frame, all channels together: 4 bytes for 16-bit stereo, so a buffer of
		// 17640 bytes holds 4410 frames. Found before the lock, so that a failure has nothing to
		// unlock.
		NSizeType frameBytes = 0;
		NResult result = NSoundFormatGetSize(format, 1, &frameBytes);
		if (result < 0) return result;
		BYTE *data = nullptr;
		DWORD length = 0;
		HRESULT hr = pBuffer->Lock(&data, nullptr, &length);
		if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at IMFMediaBuffer::Lock");
		HNSoundBuffer sound = nullptr;
		result = NSoundBufferCreateFromData(format, rate, static_cast<NInt>(length / frameBytes), data, length, 0, &sound);
		hr = pBuffer->Unlock();
		if (result >= 0 && FAILED(hr)) result = MediaFoundationSetError(hr, u"   at IMFMediaBuffer::Unlock");
		if (result < 0)
		{
			NObjectFree(sound);
			return result;
		}
		*phSample = sound;
		return N_OK;
	}

protected:
	DWORD TypeCount() override { return 8; }
	// The index is not checked here; GetMediaTypeByIndex keeps it below TypeCount, which must
	// therefore match the table's length. For the first entry the block alignment is 2 * (16 / 8)
	// = 4.
	HRESULT PreferredType(DWORD index, IMFMediaType *type) override
	{
		static const struct
		{
			bool floating;
			UINT32 bits, channels;
		} types[8] = {{false, 16, 2}, {false, 8, 2}, {false, 16, 1}, {false, 8, 1}, {true, 32, 2}, {true, 64, 2},
			{true, 32, 1}, {true, 64, 1}};
		const auto &preferred = types[index];
		HRESULT hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
		if (SUCCEEDED(hr)) hr = type->SetGUID(MF_MT_SUBTYPE, preferred.floating ? MFAudioFormat_Float : MFAudioFormat_PCM);
		if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, preferred.channels);
		if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, preferred.channels * (preferred.bits / 8));
		if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, preferred.bits);
		if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, 1);
		return hr;
	}
	GUID MajorType() override { return MFMediaType_Audio; }
	NResult SetType(IMFMediaType *type) override
	{
		NResult result = SoundFormatOf(type, &format_);
		if (result < 0)
		{
			NErrorAppendW("IMFMediaType2NSoundFormat", nullptr, 0);
			return result;
		}
		// SoundFormatOf requires the rate to be present but does not hand it back, so it is read
		// again.
		UINT32 rate = 0;
		HRESULT hr = type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate);
		if (FAILED(hr)) return MediaFoundationSetError(hr, u"   at IMFMediaType::GetUINT32");
		rate_ = static_cast<NInt>(rate);
		return N_OK;
	}

private:
	NSoundFormat format_ = 0;
	NInt rate_ = 0;
};

// Takes over the new stream's first reference and drops it on return. A null stream means its
// allocation failed.
HRESULT CreateSink(WmfMediaStream *stream, WmfMediaSink **ppSink)
{
	if (!ppSink) return E_POINTER;
	*ppSink = nullptr;
	NComPtr<WmfMediaStream> owned(stream);
	if (!stream) return E_OUTOFMEMORY;
	auto *sink = new (std::nothrow) WmfMediaSink(stream);
	if (!sink) return E_OUTOFMEMORY;
	*ppSink = sink;
	// *ppSink is already set, so the caller has a sink to release even when Init fails.
	return stream->Init(sink);
}

}

}

using WmfStream::CreateSink;
using WmfStream::WmfAudioStream;
using WmfStream::WmfVideoStream;

HRESULT WmfCreateVideoSink(UINT32 aspectNumerator, UINT32 aspectDenominator, WmfMediaSink **ppSink)
{
	return CreateSink(new (std::nothrow) WmfVideoStream(aspectNumerator, aspectDenominator), ppSink);
}

HRESULT WmfCreateAudioSink(WmfMediaSink **ppSink)
{
	return CreateSink(new (std::nothrow) WmfAudioStream, ppSink);
}
