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
// samples in one output form (libswresample; the rate stays the stream's).
// A run is timed by the first frame that has a time and then by the count
// of samples before it, so runs follow each other without gaps.
class AudioRuns
{
public:
	AudioRuns() = default;
	AudioRuns(const AudioRuns &) = delete;
	AudioRuns &operator=(const AudioRuns &) = delete;
	~AudioRuns();

	// Starts over for the codec's frames; samples before dropBefore
	// (100-ns units; -1 keeps all) are dropped.  EINVAL for an output form
	// that cannot be made.
	int Open(const AVCodecContext &codec, const AudioOutput &output, int64_t dropBefore);
	// The samples of frame (NULL: what the resampler still holds, after
	// which the runs are drained) into samples, the time of the first into
	// time; samples may come out empty.
	int Convert(const AVFrame *frame, int64_t frameTime, std::vector<uint8_t> &samples, int64_t &time);
	bool Drained() const { return drained_; }
	int64_t Duration(size_t bytes) const;
	size_t FrameBytes() const { return frameBytes_; }

private:
	SwrContext *resampler_ = nullptr;
	int rate_ = 0;
	size_t frameBytes_ = 0;
	int64_t nextTime_ = -1;
	int64_t dropBefore_ = -1;
	bool drained_ = false;
};

}

#endif
