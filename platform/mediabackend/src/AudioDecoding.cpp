/*
 * Decodes the packets of one audio stream with libavcodec and delivers their samples as
 * interleaved PCM or float in an output type fixed at Init. Each decoded frame passes through
 * AudioRuns, which converts and times it before the caller's function gets it. A call without data
 * drains the decoder and then the resampler. Trims set by TrimNext wait for the next packet, and
 * Flush discards them and starts both stages afresh.
 */
#include "NMediaBackendDecoding.h"
#include "AudioRuns.h"
#include "Formats.h"

#include <cerrno>

namespace NMediaBackend
{

namespace
{

bool IsFloating(AVSampleFormat format)
{
	return format == AV_SAMPLE_FMT_FLT || format == AV_SAMPLE_FMT_FLTP || format == AV_SAMPLE_FMT_DBL ||
		format == AV_SAMPLE_FMT_DBLP;
}

class CodecAudioDecoder final : public AudioDecoder
{
public:
	~CodecAudioDecoder() override
	{
		av_frame_free(&frame_);
		av_packet_free(&packet_);
		avcodec_free_context(&context_);
	}
	int Init(const AudioCodec &codec)
	{
		const AudioType &type = codec.type;
		AVCodecID id = AudioCodecOfSubtype(type.subtype, type.bitsPerSample);
		if (id == AV_CODEC_ID_NONE || type.channels == 0 || type.channels > 8 || type.sampleRate == 0) return EINVAL;
		packet_ = av_packet_alloc();
		frame_ = av_frame_alloc();
		if (!packet_ || !frame_) return ENOMEM;
		// OpenContext reads codec_, both here and in each later Flush, so the copy must be made
		// before the first call.
		codec_ = codec;
		int error = OpenContext(id, &context_);
		if (error) return error;
		// What the codec says before decoding becomes the output type for
		// good: frames of another rate or layout are converted to it.
		AudioOutput output;
		// Double comes out as 32-bit float, and every integer form, 32-bit included, as 16-bit.
		// Mono stays mono; a 5.1 stream's six channels become two.
		output.floating = IsFloating(context_->sample_fmt);
		output.bitsPerSample = output.floating ? 32 : 16;
		output.channels = context_->ch_layout.nb_channels > 1 ? 2 : 1;
		outputType_ = AudioType{output.floating ? 3u : 1u, output.channels,
			static_cast<uint32_t>(context_->sample_rate), output.bitsPerSample};
		return runs_.Open(context_->sample_rate, output, 0);
	}
	const AudioType &OutputType() const override { return outputType_; }
	int Decode(const uint8_t *data, size_t size, const PacketTimes &times, const Deliver &deliver) override
	{
		int64_t runTime = -1;
		int answer = DecodePacket(context_, packet_, frame_, data, size, times,
			[&](AVFrame *frame)
			{
				int64_t frameTime = frame->best_effort_timestamp == AV_NOPTS_VALUE ? -1 : frame->best_effort_timestamp;
				// A frame that cannot be converted, or that yields no samples yet, is left out
				// without reporting an error.
				if (runs_.Convert(frame, frameTime, samples_, runTime) != 0 || samples_.empty()) return 0;
				return deliver(runTime, samples_.data(), samples_.size());
			},
			skipStart_, discardEnd_);
		// A trim belongs to one packet, so it is cleared even when that packet failed; a drain
		// call leaves it pending.
		if (data) skipStart_ = discardEnd_ = 0;
		// Drained keeps a repeated drain call from asking the resampler for its tail a second
		// time.
		if (answer != 0 || data || runs_.Drained()) return answer;
		// What the resampler still holds ends the stream.
		if (runs_.Convert(nullptr, -1, samples_, runTime) != 0 || samples_.empty()) return 0;
		return deliver(runTime, samples_.data(), samples_.size());
	}
	void TrimNext(uint32_t skipStart, uint32_t discardEnd) override
	{
		skipStart_ = skipStart;
		discardEnd_ = discardEnd;
	}
	// The decoder starts over as it first started (a flush leaves state
	// behind: AAC's window shapes, AC-3's), so that sound read again from
	// a time is what its first read gave.
	void Flush() override
	{
		skipStart_ = discardEnd_ = 0;
		AVCodecContext *fresh = nullptr;
		// The new context is opened before the old one is freed, so if opening fails there is
		// still a decoder to flush and go on with.
		if (OpenContext(context_->codec_id, &fresh) == 0)
		{
			avcodec_free_context(&context_);
			context_ = fresh;
		}
		else
		{
			avcodec_free_context(&fresh);
			avcodec_flush_buffers(context_);
		}
		runs_.Restart(0);
	}
	// Negative times become 0 because AudioRuns takes -1 as keeping everything. Call this after
	// Flush, whose own Restart(0) would replace the position.
	void DropBefore(int64_t time) override { runs_.Restart(time > 0 ? time : 0); }

private:
	int OpenContext(AVCodecID id, AVCodecContext **context) const
	{
		const AudioType &type = codec_.type;
		return OpenStreamCodec(id, AVMEDIA_TYPE_AUDIO, codec_.extradata,
			[&](AVCodecParameters &parameters)
			{
				av_channel_layout_default(&parameters.ch_layout, static_cast<int>(type.channels));
				parameters.sample_rate = static_cast<int>(type.sampleRate);
				parameters.block_align = static_cast<int>(codec_.blockAlign);
				parameters.bit_rate = static_cast<int64_t>(codec_.bytesPerSecond) * 8;
				parameters.bits_per_coded_sample = static_cast<int>(type.bitsPerSample);
			},
			context);
	}

	AudioCodec codec_;
	AVCodecContext *context_ = nullptr;
	AVPacket *packet_ = nullptr;
	AVFrame *frame_ = nullptr;
	AudioType outputType_;
	AudioRuns runs_;
	std::vector<uint8_t> samples_;
	uint32_t skipStart_ = 0, discardEnd_ = 0;
};

}

int AudioDecoder::Open(const AudioCodec &codec, std::unique_ptr<AudioDecoder> &decoder)
{
	auto made = std::make_unique<CodecAudioDecoder>();
	int result = made->Init(codec);
	if (result == 0) decoder = std::move(made);
	return result;
}

}
