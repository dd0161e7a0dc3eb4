#include <gtest/gtest.h>

#include "api/VideoFrameTiming.h"

namespace VideoReaderTimingCases
{

namespace
{

// Frame durations in 100-ns units from a format's rate; a rate whose
// duration would be 0 or beyond 32 bits counts as 30/1, never as a divisor.
TEST(VideoFrameTiming, DurationFromTheRate)
{
	struct Case
	{
		NURational rate;
		NInt32 duration;
		NDouble frameRate;
	};
	const Case cases[] = {
		{{25, 1}, 400000, 25.0},
		{{30000, 1001}, 333666, 30000.0 / 1001.0},
		{{1, 1}, 10000000, 1.0},
		{{0, 0}, 333333, 30.0},
		{{0, 1}, 333333, 30.0},
		{{25, 0}, 333333, 30.0},
		{{20000001, 1}, 333333, 30.0},
		{{1, 215}, 333333, 30.0},
		{{1, 214}, 2140000000, 1.0 / 214.0},
	};
	for (const Case &c : cases)
	{
		const VideoFrameTiming timing = VideoFrameTimingOf(c.rate);
		EXPECT_EQ(timing.frameDuration, c.duration) << c.rate.Numerator << "/" << c.rate.Denominator;
		EXPECT_EQ(timing.frameRate, c.frameRate) << c.rate.Numerator << "/" << c.rate.Denominator;
	}
}

}

} // namespace VideoReaderTimingCases
