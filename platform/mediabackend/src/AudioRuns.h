#ifndef N_MEDIA_BACKEND_AUDIO_RUNS_H_INCLUDED
#define N_MEDIA_BACKEND_AUDIO_RUNS_H_INCLUDED

#include "NMediaBackend.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libswresample/swresample.h>
}

namespace NMediaBackend
{

// Turns the decoded frames of one audio stream into runs of interleaved
// samples in one output form and at one rate (libswresample), the form
// and rate the stream's readers were told of.  A run is timed by the first
// frame that has a time and then by the count of samples before it, so
// runs follow each other without gaps.
class AudioRuns
{
public:
	AudioRuns() = default;
	AudioRuns(const AudioRuns &) = delete;
	AudioRuns &operator=(const AudioRuns &) = delete;
	~AudioRuns();

	// Starts over for frames that come out as output at rate; samples
	// before dropBefore (100-ns units; -1 keeps all) are dropped.  EINVAL
	// for an output form or rate that cannot be made.
	int Open(int rate, const AudioOutput &output, int64_t dropBefore);
	// Starts over in the form and at the rate Open chose.
	void Restart(int64_t dropBefore);
	// The samples of frame (NULL: what the resampler still holds, after
	// which the runs are drained) into samples, the time of the first into
	// time; samples may come out empty.  EINVAL for a frame without
	// channels, rate or sample format, whose samples are left out.
	int Convert(const AVFrame *frame, int64_t frameTime, std::vector<uint8_t> &samples, int64_t &time);
	bool Drained() const { return drained_; }
	int64_t Duration(size_t bytes) const;
	size_t FrameBytes() const { return frameBytes_; }

private:
	int Prepare(const AVFrame &frame);
	int Take(const AVFrame *frame, std::vector<uint8_t> &samples);

	SwrContext *resampler_ = nullptr;
	// What the resampler was made for: a decoder may change all three
	// from one frame to the next (a stream without a header takes them
	// from its frames).
	AVSampleFormat inFormat_ = AV_SAMPLE_FMT_NONE;
	AVChannelLayout inLayout_ = {};
	int inRate_ = 0;
	AVSampleFormat format_ = AV_SAMPLE_FMT_NONE;
	uint32_t channels_ = 0;
	int rate_ = 0;
	size_t frameBytes_ = 0;
	int64_t nextTime_ = -1;
	int64_t dropBefore_ = -1;
	bool drained_ = false;
};

}

#endif
