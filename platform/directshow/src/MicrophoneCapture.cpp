/*
 * Presents an audio device as a DirectShow capture filter with one output pin. Listed formats are
 * first turned into ones the pin can deliver, and a connection must match the one currently
 * chosen. Samples come from a clip, decoded in a loop by Play, or from a live device read by
 * Capture. Both paths end in Stamp, which counts frames in delivered_, derives the times from that
 * count and sends the sample downstream.
 */
#include "CaptureFilter.h"

#include <cstring>

namespace
{

constexpr CLSID CLSID_AudioCapture = {0x7D3A4F36, 0x3C5E, 0x4C61, {0xA0, 0xF1, 0x2B, 0x7E, 0x0C, 0x4D, 0x9E, 0x07}};

// What the pin delivers of a listed type: its own samples when they are
// PCM or float of a size sound buffers hold, else 16-bit PCM; mono or
// stereo.
NMediaBackend::AudioType Deliverable(const NMediaBackend::AudioType &listed)
{
	// The sample rate passes through unchanged: 24-bit PCM with 6 channels at 48000 Hz becomes
	// 16-bit stereo at 48000 Hz.
	NMediaBackend::AudioType type = listed;
	bool floating = listed.subtype == WAVE_FORMAT_IEEE_FLOAT &&
		(listed.bitsPerSample == 32 || listed.bitsPerSample == 64);
	bool integer = listed.subtype == WAVE_FORMAT_PCM &&
		(listed.bitsPerSample == 8 || listed.bitsPerSample == 16 || listed.bitsPerSample == 32);
	if (!floating && !integer) type.subtype = WAVE_FORMAT_PCM, type.bitsPerSample = 16;
	type.channels = listed.channels > 1 ? 2 : 1;
	return type;
}

bool SameType(const NMediaBackend::AudioType &a, const NMediaBackend::AudioType &b)
{
	return a.subtype == b.subtype && a.channels == b.channels && a.sampleRate == b.sampleRate &&
		a.bitsPerSample == b.bitsPerSample;
}

// A microphone's one output pin: 16-bit (or the clip's own) samples,
// stamped by their place in the stream.
class MicrophonePin final : public CaptureStreamPin
{
public:
	MicrophonePin(CBaseFilter *filter, const NMediaBackend::Device &device) : CaptureStreamPin(filter, device) {}

	HRESULT CheckMediaType(const AM_MEDIA_TYPE *pmt) override
	{
		NMediaBackend::AudioCodec asked;
		// The empty list is tested first because Chosen() indexes it.
		return !device_.audioTypes.empty() && AudioCodecOf(*pmt, asked) && SameType(asked.type, Chosen()) ? S_OK :
																											   S_FALSE;
	}

private:
	// A twentieth of a second to a sample.
	long BufferSize() override
	{
		// At 44100 Hz in 16-bit stereo this is 2205 frames of 4 bytes, 8820 bytes. The lower bound
		// of 1 keeps room for a frame at rates below 20.
		return static_cast<long>(FrameBytes() * std::max(Chosen().sampleRate / 20, 1u));
	}
	HRESULT Choose(const AM_MEDIA_TYPE &asked) override
	{
		NMediaBackend::AudioCodec codec;
		if (!AudioCodecOf(asked, codec)) return VFW_E_INVALIDMEDIATYPE;
		// Two listed types can turn into the same deliverable one; the first of them wins. Without
		// a match chosen_ stays as it was.
		for (size_t i = 0; i < device_.audioTypes.size(); ++i)
			if (SameType(Deliverable(device_.audioTypes[i]), codec.type))
			{
				chosen_ = i;
				return S_OK;
			}
		return VFW_E_INVALIDMEDIATYPE;
	}
	HRESULT Current(CMediaType *pmt) override
	{
		if (device_.audioTypes.empty()) return VFW_E_NO_ACCEPTABLE_TYPES;
		return TypeOf(Chosen(), pmt);
	}
	int TypeCount() const override { return static_cast<int>(device_.audioTypes.size()); }
	int CapabilitiesSize() const override { return sizeof(AUDIO_STREAM_CONFIG_CAPS); }
	HRESULT Listed(int index, CMediaType *pmt, BYTE *pCaps) override
	{
		// index must lie below TypeCount(). Minimum and maximum are equal further down, since an
		// entry stands for one fixed format.
		const NMediaBackend::AudioType type = Deliverable(device_.audioTypes[static_cast<size_t>(index)]);
		HRESULT hr = TypeOf(type, pmt);
		if (FAILED(hr)) return hr;
		AUDIO_STREAM_CONFIG_CAPS caps{};
		caps.guid = MEDIATYPE_Audio;
		caps.MinimumChannels = caps.MaximumChannels = type.channels;
		caps.MinimumBitsPerSample = caps.MaximumBitsPerSample = type.bitsPerSample;
		caps.MinimumSampleFrequency = caps.MaximumSampleFrequency = type.sampleRate;
		caps.ChannelsGranularity = caps.BitsPerSampleGranularity = caps.SampleFrequencyGranularity = 1;
		std::memcpy(pCaps, &caps, sizeof caps);
		return S_OK;
	}
	static HRESULT TypeOf(const NMediaBackend::AudioType &type, CMediaType *pmt)
	{
		NMediaBackend::AudioCodec codec;
		codec.type = type;
		return WaveTypeOf(codec, pmt);
	}
	NMediaBackend::AudioType Chosen() const { return Deliverable(device_.audioTypes[chosen_]); }
	size_t FrameBytes() const
	{
		const NMediaBackend::AudioType type = Chosen();
		return type.channels * type.bitsPerSample / 8;
	}
	// Hands samples over in as many media samples as they fill, stamped by
	// the count delivered before them; false once delivery failed.
	bool DeliverRun(const uint8_t *samples, size_t bytes)
	{
		const uint32_t rate = Chosen().sampleRate;
		const size_t frame = FrameBytes();
		while (bytes > 0 && !stopping_)
		{
			IMediaSample *sample = nullptr;
			if (FAILED(GetDeliveryBuffer(&sample))) return false;
			BYTE *buffer = nullptr;
			sample->GetPointer(&buffer);
			// Rounded down to whole frames, so that no frame is split between samples: with a
			// buffer of 8820 bytes and 4-byte frames, a run of 10000 goes out as 8820 and 1180.
			size_t count = std::min(static_cast<size_t>(sample->GetSize()) / frame * frame, bytes);
			std::memcpy(buffer, samples, count);
			// Stamp gives up our reference even when delivery fails, so sample must not be touched
			// afterwards.
			if (!Stamp(sample, count, rate)) return false;
			samples += count;
			bytes -= count;
		}
		return !stopping_;
	}
	// Stamps and delivers a sample holding count bytes.
	bool Stamp(IMediaSample *sample, size_t count, uint32_t rate)
	{
		sample->SetActualDataLength(static_cast<long>(count));
		// Both times come from the total count, so rounding does not add up and one sample's stop
		// is the next one's start: at 44100 Hz, 2205 frames a sample give 0 to 500000, then 500000
		// to 1000000, in units of 100 ns.
		REFERENCE_TIME start = static_cast<REFERENCE_TIME>(delivered_ * 10000000 / rate);
		delivered_ += count / FrameBytes();
		REFERENCE_TIME stop = static_cast<REFERENCE_TIME>(delivered_ * 10000000 / rate);
		sample->SetTime(&start, &stop);
		sample->SetSyncPoint(TRUE);
		HRESULT hr = CBaseOutputPin::Deliver(sample);
		sample->Release();
		ReportDelivery(hr);
		return SUCCEEDED(hr);
	}

	void Play() override
	{
		delivered_ = 0;
		NMediaBackend::FileInfo info;
		std::unique_ptr<NMediaBackend::Decoder> clip;
		int stream = -1;
		if (NMediaBackend::ProbeFile(device_.path, info) != 0 ||
			NMediaBackend::Decoder::Open(device_.path, true, clip) != 0)
			return;
		for (const auto &entry : info.streams)
			if (!entry.video && stream < 0) stream = entry.index;
		const NMediaBackend::AudioType type = Chosen();
		NMediaBackend::AudioOutput output;
		output.floating = type.subtype == WAVE_FORMAT_IEEE_FLOAT;
		output.bitsPerSample = type.bitsPerSample;
		output.channels = type.channels;
		if (stream < 0 || clip->AddAudio(stream, output) != 0) return;
		// Paced on the graph's clock when it has one (the system clock counts
		// the steady clock's time), so that the samples are due when stamped.
		auto started = std::chrono::steady_clock::now();
		REFERENCE_TIME now = 0;
		// Stream time is in units of 100 ns, hence the division by 10. A graph already at 2000000
		// moves the start back by 200000 microseconds.
		if (capture_->StreamTime(&now) == S_OK && now > 0) started -= std::chrono::microseconds(now / 10);
		std::vector<uint8_t> samples;
		bool any = false;
		while (!stopping_)
		{
			int64_t time = 0, duration = 0;
			int result = clip->ReadAudio(stream, samples, time, duration);
			// At its end the clip starts over, with delivered_ counting on so that the stamps keep
			// rising. A pass that read nothing ends the loop instead of seeking forever.
			if (result == ENODATA && any && clip->Seek(0) == 0)
			{
				any = false;
				continue;
			}
			if (result != 0) break;
			any = true;
			// A run is due once the frames before it have had their time: after 22050 frames at
			// 44100 Hz, 500000 microseconds from the start.
			if (!capture_->WaitUntil(started + std::chrono::microseconds(delivered_ * 1000000 / type.sampleRate),
					stopping_) ||
				!DeliverRun(samples.data(), samples.size()))
				break;
		}
	}
	void Capture() override
	{
		delivered_ = 0;
		std::unique_ptr<NMediaBackend::AudioCapture> microphone;
		// A failed Open is not handled here; its result goes to CaptureFrom along with the two
		// callbacks, which borrow microphone and rate.
		int error = NMediaBackend::AudioCapture::Open(device_.path, Chosen(), microphone);
		const uint32_t rate = Chosen().sampleRate;
		CaptureFrom(error,
			[&](BYTE *buffer, size_t size, size_t *used) { return microphone->Read(buffer, size, used, 100); },
			[&](IMediaSample *sample, size_t used) { return Stamp(sample, used, rate); });
	}

	size_t chosen_ = 0;
	uint64_t delivered_ = 0;
};

}

HRESULT CreateMicrophoneFilter(const NMediaBackend::Device &device, IBaseFilter **ppFilter)
{
	*ppFilter = new (std::nothrow) CaptureFilter<MicrophonePin>(CLSID_AudioCapture, device);
	return *ppFilter ? S_OK : E_OUTOFMEMORY;
}
