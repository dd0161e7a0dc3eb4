/*
 * Converts decoded frames to one sample form and rate and stamps each run with a time in 100-ns
 * units. Convert has Prepare build a resampler when the frame's form differs from the last, and
 * Take append its output. The clock, nextTime_, starts from a frame's time and then advances by
 * the samples produced, so later frame times do not move it. Open must succeed before Convert
 * accepts anything; Restart clears the clock and the resampler but keeps the output form.
 */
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
	av_channel_layout_uninit(&inLayout_);
}

int AudioRuns::Open(int rate, const AudioOutput &output, int64_t dropBefore)
{
	// Cleared first so that a refused Open leaves Convert answering EINVAL and Duration answering
	// 0.
	rate_ = 0;
	frameBytes_ = 0;
	switch (output.bitsPerSample)
	{
	case 8: format_ = AV_SAMPLE_FMT_U8; break;
	case 16: format_ = AV_SAMPLE_FMT_S16; break;
	case 32: format_ = output.floating ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S32; break;
	case 64: format_ = output.floating ? AV_SAMPLE_FMT_DBL : AV_SAMPLE_FMT_S64; break;
	default: return EINVAL;
	}
	if (output.floating && output.bitsPerSample < 32) return EINVAL;
	if (rate <= 0 || output.channels == 0) return EINVAL;
	channels_ = output.channels;
	rate_ = rate;
	frameBytes_ = output.channels * output.bitsPerSample / 8;
	Restart(dropBefore);
	return 0;
}

void AudioRuns::Restart(int64_t dropBefore)
{
	// The resampler is made for the first frame, whose form may differ
	// from what the decoder said before decoding.
	swr_free(&resampler_);
	av_channel_layout_uninit(&inLayout_);
	inFormat_ = AV_SAMPLE_FMT_NONE;
	inRate_ = 0;
	drained_ = false;
	nextTime_ = -1;
	dropBefore_ = dropBefore;
}

int AudioRuns::Prepare(const AVFrame &frame)
{
	swr_free(&resampler_);
	av_channel_layout_uninit(&inLayout_);
	AVChannelLayout out = {};
	av_channel_layout_default(&out, static_cast<int>(channels_));
	const AVSampleFormat in = static_cast<AVSampleFormat>(frame.format);
	int result = swr_alloc_set_opts2(&resampler_, &out, format_, rate_, const_cast<AVChannelLayout *>(&frame.ch_layout), in,
		frame.sample_rate, 0, nullptr);
	av_channel_layout_uninit(&out);
	if (result < 0 || swr_init(resampler_) < 0 || av_channel_layout_copy(&inLayout_, &frame.ch_layout) < 0)
	{
		// With no resampler left, the next frame Convert gets calls Prepare again, so one bad
		// frame does not end the stream.
		swr_free(&resampler_);
		return EINVAL;
	}
	inFormat_ = in;
	inRate_ = frame.sample_rate;
	return 0;
}

// Appends what the resampler gives of frame (NULL: of what it holds).
int AudioRuns::Take(const AVFrame *frame, std::vector<uint8_t> &samples)
{
	// This is an upper bound on the output, counting samples held from earlier frames; the buffer
	// is cut to the real count afterwards.
	int room = swr_get_out_samples(resampler_, frame ? frame->nb_samples : 0);
	if (room < 0) return EINVAL;
	const size_t before = samples.size();
	samples.resize(before + static_cast<size_t>(room) * frameBytes_);
	// Taken after the resize, which may move the buffer. One pointer is enough because the output
	// is interleaved.
	uint8_t *out = samples.data() + before;
	int count = swr_convert(resampler_, &out, room, frame ? const_cast<const uint8_t **>(frame->extended_data) : nullptr,
		frame ? frame->nb_samples : 0);
	if (count < 0)
	{
		samples.resize(before);
		return EINVAL;
	}
	samples.resize(before + static_cast<size_t>(count) * frameBytes_);
	return 0;
}

int AudioRuns::Convert(const AVFrame *frame, int64_t frameTime, std::vector<uint8_t> &samples, int64_t &time)
{
	samples.clear();
	if (rate_ <= 0) return EINVAL;
	if (frame)
	{
		if (frame->ch_layout.nb_channels <= 0 || frame->sample_rate <= 0 || frame->format < 0 ||
			frame->format >= AV_SAMPLE_FMT_NB || frame->nb_samples < 0)
			return EINVAL;
		if (!resampler_ || frame->format != inFormat_ || frame->sample_rate != inRate_ ||
			av_channel_layout_compare(&frame->ch_layout, &inLayout_) != 0)
		{
			// The samples of the old form come first.
			if (resampler_ && Take(nullptr, samples) != 0) return EINVAL;
			if (Prepare(*frame) != 0) return EINVAL;
		}
		// A form change does not reset the clock, so the old form's tail and the new samples make
		// one continuous run.
		if (nextTime_ < 0) nextTime_ = frameTime;
		if (Take(frame, samples) != 0) return EINVAL;
	}
	else
	{
		if (resampler_ && Take(nullptr, samples) != 0) return EINVAL;
		drained_ = true;
	}
	if (samples.empty()) return 0;
	const int64_t count = static_cast<int64_t>(samples.size() / frameBytes_);
	time = nextTime_;
	// At 48000 Hz, 1024 samples per channel advance the clock by 213333 units.
	nextTime_ += av_rescale(count, 10000000, rate_);
	if (dropBefore_ >= 0)
	{
		// Samples before the position the stream starts at.
		if (nextTime_ <= dropBefore_)
		{
			samples.clear();
			return 0;
		}
		// With dropBefore_ at 1000000 and a run starting at 900000, the 100000 units between are
		// 480 frames at 48000 Hz; they are erased and the run's time becomes 1000000.
		int64_t early = av_rescale(dropBefore_ - time, rate_, 10000000);
		if (early > 0)
		{
			samples.erase(samples.begin(), samples.begin() + static_cast<ptrdiff_t>(early * frameBytes_));
			time += av_rescale(early, 10000000, rate_);
		}
		// Once a run reaches past the position, later runs follow it in time, so the check is
		// switched off until the next Restart.
		dropBefore_ = -1;
	}
	return 0;
}

int64_t AudioRuns::Duration(size_t bytes) const
{
	return frameBytes_ ? av_rescale(static_cast<int64_t>(bytes / frameBytes_), 10000000, rate_) : 0;
}

}
