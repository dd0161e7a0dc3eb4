#include <gtest/gtest.h>

#include "api/VideoFrameCursor.h"
#include "api/VideoFrameTiming.h"

#include <cstdint>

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

// The count: the frames whose targets lie before the length less half a
// duration, so the length over the duration rounded to the nearest (half
// rounds down), whatever side a container rounded the length to; never
// more than a 32-bit count.
TEST(VideoFrameTiming, CountFromTheLength)
{
	struct Case
	{
		NLong length;
		NInt32 duration;
		NInt32 count;
	};
	const Case cases[] = {
		{40000000, 400000, 100}, // 100 pictures at 25/1
		{100000000, 400000, 250}, // 10 s at 25/1
		{39800001, 400000, 100}, // 99.5 frames and a bit
		{39800000, 400000, 99}, // 99.5 frames
		{39600000, 400000, 99},
		{33360000, 333666, 100}, // 100 pictures at 29.97, the length in milliseconds, rounded down
		{33370000, 333666, 100}, // rounded up
		{33363667, 333666, 100}, // where the last picture ends
		{16683333, 166833, 100}, // 100 pictures at 59.94
		{36000000000, 333666, 107892}, // an hour at 29.97
		{0, 400000, 0},
		{-1, 400000, 0},
		{200000, 400000, 0}, // half a frame
		{200001, 400000, 1},
		{INT64_MAX, 1, INT32_MAX},
		{INT64_MAX, INT32_MAX, INT32_MAX},
	};
	for (const Case &c : cases)
		EXPECT_EQ(VideoFrameCountOf(c.length, c.duration), c.count) << c.length << " / " << c.duration;
}

} // namespace VideoReaderTimingCases
