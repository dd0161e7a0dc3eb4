/*
 * Translates the back end's video and audio descriptions into media types, which are plain
 * attribute stores with a getter for the major type. Values the back end does not know are left
 * out rather than stored as 0. The two functions at the end create an empty media type and an
 * empty attribute store.
 */
#include "MfObjects.h"

namespace NMf
{

namespace
{

class MediaType : public Attributes<IMFMediaType>
{
public:
	HRESULT GetMajorType(GUID *pguidMajorType) override
	{
		return GetGUID(MF_MT_MAJOR_TYPE, pguidMajorType);
	}
};

}

HRESULT CreateVideoMediaType(const NMediaBackend::VideoType &type, IMFMediaType **ppType)
{
	NComPtr<IMFMediaType> mediaType(new (std::nothrow) MediaType);
	if (!mediaType) return E_OUTOFMEMORY;
	mediaType->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
	mediaType->SetGUID(MF_MT_SUBTYPE, MFSubtypeFromFourCC(type.subtype));
	MFSetAttributeSize(mediaType.Get(), MF_MT_FRAME_SIZE, type.width, type.height);
	// A ratio with a 0 on either side says nothing useful, so the attribute is absent then.
	if (type.rateNumerator && type.rateDenominator)
		MFSetAttributeRatio(mediaType.Get(), MF_MT_FRAME_RATE, type.rateNumerator, type.rateDenominator);
	mediaType->SetUINT32(MF_MT_INTERLACE_MODE, type.interlaceMode);
	if (type.aspectNumerator && type.aspectDenominator)
		MFSetAttributeRatio(mediaType.Get(), MF_MT_PIXEL_ASPECT_RATIO, type.aspectNumerator, type.aspectDenominator);
	*ppType = mediaType.Detach();
	return S_OK;
}

HRESULT CreateAudioMediaType(const NMediaBackend::AudioType &type, IMFMediaType **ppType)
{
	NComPtr<IMFMediaType> mediaType(new (std::nothrow) MediaType);
	if (!mediaType) return E_OUTOFMEMORY;
	mediaType->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
	mediaType->SetGUID(MF_MT_SUBTYPE, MFSubtypeFromFourCC(type.subtype));
	mediaType->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, type.channels);
	mediaType->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, type.sampleRate);
	// Without a sample size the block alignment and byte rate cannot be worked out either, so all
	// three stay out.
	if (type.bitsPerSample)
	{
		mediaType->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, type.bitsPerSample);
		if (type.subtype == 1 || type.subtype == 3)
		{
			// Bytes for one sample of every channel: 16 bits and 2 channels give 16 * 2 / 8 = 4,
			// and at 48000 samples per second 4 * 48000 = 192000 bytes.
			UINT32 alignment = type.bitsPerSample * type.channels / 8;
			mediaType->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, alignment);
			mediaType->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, alignment * type.sampleRate);
		}
	}
	*ppType = mediaType.Detach();
	return S_OK;
}

}

HRESULT MFCreateMediaType(IMFMediaType **ppMFType) noexcept
{
	if (!ppMFType) return E_POINTER;
	*ppMFType = new (std::nothrow) NMf::MediaType;
	return *ppMFType ? S_OK : E_OUTOFMEMORY;
}

// The initial size is ignored, as the store is a map that grows item by item.
HRESULT MFCreateAttributes(IMFAttributes **ppMFAttributes, UINT32) noexcept
{
	if (!ppMFAttributes) return E_POINTER;
	*ppMFAttributes = new (std::nothrow) NMf::Attributes<IMFAttributes>;
	return *ppMFAttributes ? S_OK : E_OUTOFMEMORY;
}
