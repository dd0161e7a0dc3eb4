#include "TransformFilter.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr CLSID CLSID_AudioDecoder = {0x7D3A4F36, 0x3C5E, 0x4C61, {0xA0, 0xF1, 0x2B, 0x7E, 0x0C, 0x4D, 0x9E, 0x06}};

// Sound of any codec the back end decodes into 16-bit PCM or 32-bit float
// samples, a tenth of a second to an output sample at most.
class AudioDecoderFilter final : public DecoderFilter<NMediaBackend::AudioDecoder>
{
public:
	AudioDecoderFilter() : DecoderFilter(CLSID_AudioDecoder) {}

	bool AcceptsInput(const AM_MEDIA_TYPE &type) override
	{
		NMediaBackend::AudioCodec codec;
		std::unique_ptr<NMediaBackend::AudioDecoder> decoder;
		return AudioCodecOf(type, codec) && NMediaBackend::AudioDecoder::Open(codec, decoder) == 0;
	}
	HRESULT Start(const AM_MEDIA_TYPE &input) override
	{
		NMediaBackend::AudioCodec codec;
		decoder_.reset();
		if (!AudioCodecOf(input, codec) || NMediaBackend::AudioDecoder::Open(codec, decoder_) != 0)
			return VFW_E_TYPE_NOT_ACCEPTED;
		return S_OK;
	}
	// The splitter's word on the samples to drop goes with the packet.
	HRESULT Process(IMediaSample *pSample) override
	{
		NComPtr<IMediaSampleTrim> trim;
		DWORD skipStart = 0, discardEnd = 0;
		HRESULT hr = pSample->QueryInterface(IMediaSampleTrim::iid, reinterpret_cast<void **>(trim.Put()));
		if (decoder_ && SUCCEEDED(hr) && SUCCEEDED(trim->GetTrim(&skipStart, &discardEnd)))
			decoder_->TrimNext(skipStart, discardEnd);
		return DecoderFilter::Process(pSample);
	}
	// Sound is cut to the sample at the seek's time, not to a whole buffer.
	void StartSegment(REFERENCE_TIME start) override
	{
		if (decoder_) decoder_->DropBefore(start);
	}
	HRESULT OutputType(CMediaType *pmt) override
	{
		if (!decoder_) return E_UNEXPECTED;
		NMediaBackend::AudioCodec output;
		output.type = decoder_->OutputType();
		return WaveTypeOf(output, pmt);
	}
	// The rate a header declares may be anything from 1 to 2^32 - 1: the
	// sample counts of decoded runs (some hundreds to a few thousand) bound
	// a buffer's samples from both sides.
	long OutputBufferSize(const AM_MEDIA_TYPE &output) override
	{
		const NMediaBackend::AudioType &type = decoder_->OutputType();
		long frame = static_cast<long>(output.lSampleSize ? output.lSampleSize : 1);
		return frame * static_cast<long>(std::clamp<uint32_t>(type.sampleRate / 10, 1024, 65536));
	}
private:
	// Each run fills as many output samples as it needs.
	HRESULT Decode(const BYTE *data, size_t size, const NMediaBackend::PacketTimes &times) override
	{
		if (!decoder_) return E_UNEXPECTED;
		const NMediaBackend::AudioType &type = decoder_->OutputType();
		const size_t frame = type.channels * type.bitsPerSample / 8;
		HRESULT result = S_OK;
		const int error = decoder_->Decode(data, size, times,
			[&](int64_t runTime, const uint8_t *samples, size_t bytes) -> int {
				for (size_t done = 0; done < bytes;)
				{
					IMediaSample *out = nullptr;
					result = NewSample(&out);
					if (FAILED(result)) return 1;
					BYTE *buffer = nullptr;
					out->GetPointer(&buffer);
					size_t room = static_cast<size_t>(out->GetSize()) / frame * frame;
					if (room == 0)
					{
						out->Release();
						result = VFW_E_SIZENOTSET;
						return 1;
					}
					size_t count = std::min(room, bytes - done);
					std::memcpy(buffer, samples + done, count);
					out->SetActualDataLength(static_cast<long>(count));
					REFERENCE_TIME start = runTime + static_cast<REFERENCE_TIME>(done / frame * 10000000 / type.sampleRate);
					REFERENCE_TIME stop = runTime +
						static_cast<REFERENCE_TIME>((done + count) / frame * 10000000 / type.sampleRate);
					out->SetTime(runTime >= 0 ? &start : nullptr, runTime >= 0 ? &stop : nullptr);
					out->SetSyncPoint(TRUE);
					done += count;
					result = Deliver(out);
					out->Release();
					if (FAILED(result)) return 1;
				}
				return 0;
			});
		if (FAILED(result)) return result;
		if (error) return DecodingFailure(error);
		return result == S_FALSE ? S_OK : result;
	}
};

}

HRESULT CreateAudioDecoder(IBaseFilter **ppFilter)
{
	*ppFilter = new (std::nothrow) AudioDecoderFilter;
	return *ppFilter ? S_OK : E_OUTOFMEMORY;
}
