#ifndef N_VIDEO_FRAME_TIMING_H_INCLUDED
#define N_VIDEO_FRAME_TIMING_H_INCLUDED

#include <NValueTypes.h>

// A video format's rate as a video reader numbers frames by it.
struct VideoFrameTiming
{
	NDouble frameRate;
	NInt32 frameDuration; // 100-ns units, never 0
};

// A rate whose frame duration would not be a positive 32-bit count (no
// rate, or one too fast or too slow) counts as 30 frames a second, so the
// duration can always divide.
VideoFrameTiming VideoFrameTimingOf(NURational rate) noexcept;

#endif
