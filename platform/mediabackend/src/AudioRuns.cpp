#include "AudioRuns.h"

#include <cerrno>

extern "C"
{
#include <libavutil/channel_layout.h>
}

namespace NMediaBackend
{

AudioRuns::~AudioRuns()
{
	swr_free(&resampler_);
}

int AudioRuns::Open(const AVCodecContext &codec, const AudioOutput &output, int64_t dropBefore)
{
	swr_free(&resampler_);
	drained_ = false;
	nextTime_ = -1;
	dropBefore_ = dropBefore;
	AVSampleFormat format;
	switch (output.bitsPerSample)
	{
	case 8: format = AV_SAMPLE_FMT_U8; break;
	case 16: format = AV_SAMPLE_FMT_S16; break;
	case 32: format = output.floating ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S32; break;
	case 64: format = output.floating ? AV_SAMPLE_FMT_DBL : AV_SAMPLE_FMT_S64; break;
	default: return EINVAL;
	}
	if (output.floating && output.bitsPerSample < 32) return EINVAL;
	if (codec.sample_rate <= 0 || output.channels == 0) return EINVAL;
	AVChannelLayout out = {};
	av_channel_layout_default(&out, static_cast<int>(output.channels));
	int result = swr_alloc_set_opts2(&resampler_, &out, format, codec.sample_rate,
		const_cast<AVChannelLayout *>(&codec.ch_layout), codec.sample_fmt, codec.sample_rate, 0, nullptr);
	av_channel_layout_uninit(&out);
	if (result < 0 || swr_init(resampler_) < 0) return EINVAL;
	rate_ = codec.sample_rate;
	frameBytes_ = output.channels * output.bitsPerSample / 8;
	return 0;
}

int AudioRuns::Convert(const AVFrame *frame, int64_t frameTime, std::vector<uint8_t> &samples, int64_t &time)
{
	samples.clear();
	if (!resampler_) return EINVAL;
	if (frame && nextTime_ < 0) nextTime_ = frameTime;
	int room = swr_get_out_samples(resampler_, frame ? frame->nb_samples : 0);
	if (room < 0) return EINVAL;
	samples.resize(static_cast<size_t>(room) * frameBytes_);
	uint8_t *out = samples.data();
	int count = swr_convert(resampler_, &out, room, frame ? const_cast<const uint8_t **>(frame->extended_data) : nullptr,
		frame ? frame->nb_samples : 0);
	if (count < 0) return EINVAL;
	if (!frame) drained_ = true;
	samples.resize(static_cast<size_t>(count) * frameBytes_);
	if (count == 0) return 0;
	time = nextTime_;
	nextTime_ += av_rescale(count, 10000000, rate_);
	if (dropBefore_ >= 0)
	{
		// Samples before the position the stream starts at.
		if (nextTime_ <= dropBefore_)
		{
			samples.clear();
			return 0;
		}
		int64_t early = av_rescale(dropBefore_ - time, rate_, 10000000);
		if (early > 0)
		{
			samples.erase(samples.begin(), samples.begin() + static_cast<ptrdiff_t>(early * frameBytes_));
			time += av_rescale(early, 10000000, rate_);
		}
		dropBefore_ = -1;
	}
	return 0;
}

int64_t AudioRuns::Duration(size_t bytes) const
{
	return frameBytes_ ? av_rescale(static_cast<int64_t>(bytes / frameBytes_), 10000000, rate_) : 0;
}

}
